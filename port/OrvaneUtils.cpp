#include "port/OrvaneUtils.h"

#include <unordered_map>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/TypInfo.h"

namespace {

// The handler bound to each handle, so that binding a handle again frees the
// former one. Entries go with the dispose event. Main thread; never freed
// (handles still bound at the program's end keep their handlers).
std::unordered_map<OVHandle, TEventHandler*>& PortBindings() {
  static auto* Bindings = new std::unordered_map<OVHandle, TEventHandler*>();
  return *Bindings;
}

// One dispatch of a handler, ended also when an exception passes.
class TPortDispatchScope {
public:
  explicit TPortDispatchScope(TEventHandler* Handler) : FHandler(Handler) { FHandler->BeginDispatch(); }
  ~TPortDispatchScope() { TEventHandler::EndDispatch(FHandler); }
  TPortDispatchScope(const TPortDispatchScope&) = delete;
  TPortDispatchScope& operator=(const TPortDispatchScope&) = delete;

private:
  TEventHandler* FHandler;
};

}  // namespace

void TEventHandler::Release(TEventHandler* Handler) {
  if (Handler->FDispatching > 0) {
    Handler->FReleased = true;
    return;
  }
  delete Handler;
}

void TEventHandler::EndDispatch(TEventHandler* Handler) {
  if (--Handler->FDispatching == 0 && Handler->FReleased) delete Handler;
}

void BindEventHandler(const TEventMethod& Method, OVHandle Handle) {
  if (Handle == nullptr) return;
  auto* Handler = new TEventHandler(Method);
  TEventHandler*& Slot = PortBindings()[Handle];
  TEventHandler* const Former = Slot;
  Slot = Handler;
  OVObjectSetEventHandler(Handle, &FrameworkEventCallback, Handler);
  if (Former != nullptr) TEventHandler::Release(Former);
}

int32_t DispatchFrameworkEvent(TEventHandler* Handler, OVHandle Handle, int32_t EventId, void* Data) {
  if (Handler == nullptr) return 0;
  if (EventId == evDisposed) {
    auto& Bindings = PortBindings();
    if (auto It = Bindings.find(Handle); It != Bindings.end() && It->second == Handler) Bindings.erase(It);
    TEventHandler::Release(Handler);
    return 0;
  }
  if (Handler->IsReleased() || !Handler->GetMethod()) return 0;
  TEventData Event(Data, EventId, Handle);
  {
    // The scope ends before Result is read: Handler may be gone then.
    const TPortDispatchScope Scope(Handler);
    try {
      Handler->GetMethod()(Event);
    } catch (const Exception&) {
      ApplicationHandleException(nullptr);
    }
  }
  return Event.Result;
}

int64_t FrameworkEventCallback(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data) noexcept {
  try {
    return int64_t(DispatchFrameworkEvent(static_cast<TEventHandler*>(HandlerData), Handle, int32_t(EventId), Data));
  } catch (...) {
    try {
      ApplicationHandleException(nullptr);
    } catch (...) {
      // The handling itself failed (out of memory): nothing can be shown.
    }
    return 0;
  }
}

std::string UniqueComponentName(const TComponent* Component, const std::string& Name) {
  const TComponent* const Owner = Component != nullptr ? Component->GetOwner() : nullptr;
  auto Taken = [&](const std::string& Candidate) {
    const TComponent* Found = Owner != nullptr ? Owner->FindComponent(Candidate) : FindGlobalComponent(Candidate);
    return Found != nullptr && Found != Component;
  };
  if (!Taken(Name)) return Name;
  for (int32_t I = 1;; ++I) {
    std::string Candidate = Format("%s_%d", {Name, I});
    if (!Taken(Candidate)) return Candidate;
  }
}

void TBinaryFiler::DefineProperty(const std::string&, const TReaderProc&, const TWriterProc&, bool) {}

void TBinaryFiler::DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc&,
                                        bool) {
  if (!SameText(Name, FPropName) || !ReadData) return;
  TMemoryStream Stream;
  Stream.WriteBuffer(FData.data(), int64_t(FData.size()));
  Stream.SetPosition(0);
  ReadData(Stream);
}

void SetBinaryProperty(TPersistent* Instance, const std::string& Path, const std::string& Data) {
  if (Instance == nullptr) throw EReadError("Invalid property path");
  TPersistent* Current = Instance;
  size_t Start = 0;
  for (size_t Dot = Path.find('.'); Dot != std::string::npos; Dot = Path.find('.', Start)) {
    const std::string Segment = Path.substr(Start, Dot - Start);
    Start = Dot + 1;
    const TPropInfo* Info = GetPropInfo(*Current, Segment);
    if (Info == nullptr) throw EReadError(Format("Unknown property: \"%s\"", {Segment}));
    TPersistent* Next = nullptr;
    if (Info->GetKind() == tkClass) {
      const TPropertyValue Value = Info->GetValue(*Current);
      if (const auto* Object = std::get_if<TObject*>(&Value)) Next = dynamic_cast<TPersistent*>(*Object);
    }
    if (Next == nullptr) throw EReadError("Invalid property path");
    Current = Next;
  }
  TBinaryFiler Filer(Data, Path.substr(Start));
  Current->DefineProperties(Filer);
}
