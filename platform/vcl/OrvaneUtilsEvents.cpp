// The event binding of the framework protocol (platform/vcl/OrvaneUtils.h).

#include <unordered_map>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/OrvaneUtils.h"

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

// The direct event: the receiver's answer, or 0 after an Exception went to
// the application's handling. Nothing of Handler is read after the receiver
// returns: it may have released the binding (so no dispatch scope).
int64_t PortReceiveDirect(const TEventHandler* Handler, void* Data) {
  try {
    return int64_t(int32_t(Handler->ReceiveDirectEvent(Data)));
  } catch (const Exception&) {
    ApplicationHandleException(nullptr);
    return 0;
  }
}

}  // namespace

void TEventHandler::Release(TEventHandler* Handler) {
  if (Handler->FDispatching > 0) {
    Handler->FReleased = true;
    // Nothing more reaches it, the direct event neither.
    Handler->FDirectEventId = NoDirectEvent;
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

void SetDirectEvent(OVHandle Handle, int32_t EventId, TDirectEventReceiver Receive, void* Receiver) {
  SetDirectEventCallback(Handle, EventId, Receive, Receiver, nullptr);
}

void SetDirectEventCallback(OVHandle Handle, int32_t EventId, TDirectEventReceiver Receive, void* Receiver,
                            OVEventHandler Callback) {
  // The dispose event always ends the binding.
  if (Handle == nullptr || EventId == evDisposed) return;
  auto& Bindings = PortBindings();
  auto It = Bindings.find(Handle);
  if (It == Bindings.end()) return;
  It->second->SetDirectEvent(EventId, Receive, Receiver);
  // A specialised callback only while the receiver is the one it calls.
  if (Receive == nullptr || Callback == nullptr) Callback = &FrameworkEventCallback;
  OVObjectSetEventHandler(Handle, Callback, It->second);
}

int32_t DispatchFrameworkEvent(TEventHandler* Handler, OVHandle Handle, int32_t EventId, void* Data) {
  if (Handler == nullptr) return 0;
  if (EventId == evDisposed) {
    auto& Bindings = PortBindings();
    if (auto It = Bindings.find(Handle); It != Bindings.end() && It->second == Handler) Bindings.erase(It);
    TEventHandler::Release(Handler);
    // Messages posted to the handle and never delivered go with it.
    DiscardPostedMessages(Handle);
    return 0;
  }
  if (Handler->IsReleased()) return 0;
  if (Handler->IsDirectEvent(EventId)) return int32_t(PortReceiveDirect(Handler, Data));
  if (!Handler->GetMethod()) return 0;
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

int64_t FrameworkDirectEventFailed() noexcept {
  // As PortReceiveDirect and FrameworkEventCallback together.
  try {
    throw;
  } catch (...) {
    try {
      ApplicationHandleException(nullptr);
    } catch (...) {
      // The handling itself failed (out of memory): nothing can be shown.
    }
  }
  return 0;
}

int64_t FrameworkEventCallback(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data) noexcept {
  try {
    // The direct event before the dispatch's other checks: it comes by the
    // thousand.
    if (auto* Handler = static_cast<TEventHandler*>(HandlerData);
        Handler != nullptr && Handler->IsDirectEvent(int32_t(EventId)) && !Handler->IsReleased())
      return PortReceiveDirect(Handler, Data);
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

