#pragma once
// The port's binding to the framework: the event dispatch through which the
// framework calls into the program, unique names for new windows, and the
// binary property data (pictures, image lists) that form definitions carry.
// Strings, geometry and typed property access are the class library's half
// of the protocol (platform/vcl/OrvaneUtils.h), included here.
//
// Main thread only: the framework raises events on the main thread, and all
// callers are window code.

#include <cstdint>
#include <string>

#include "Cocoa/OVBase.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Components.h"
#include "platform/vcl/OrvaneUtils.h"

// One event as the bound method sees it. The method may set Result, which is
// the framework's answer (0 unless it does).
class TEventData : public TObject {
public:
  TEventData(void* Data, int32_t EventId, OVHandle Sender) : Data(Data), EventId(EventId), Sender(Sender) {}
  // The event's record as the framework passed it, or nullptr; it lives for
  // the call only.
  void* Data;
  int32_t EventId;
  int32_t Result = 0;
  OVHandle Sender;
};

// The form in which every control's event method is bound.
using TEventMethod = TMethod<void(TEventData& Event)>;

// One per bound handle: the framework hands it back with every event of the
// handle as the handler data of FrameworkEventCallback. It is freed by the
// handle's dispose event (event 0), or when the handle is bound again; while
// one of its own events is being dispatched the freeing waits until that
// dispatch returns, and nothing more is dispatched to it.
class TEventHandler : public TObject {
public:
  explicit TEventHandler(const TEventMethod& Method) : FMethod(Method) {}
  const TEventMethod& GetMethod() const { return FMethod; }
  // The binding ended (the handle was bound again, or disposed): frees
  // Handler now, or when the dispatch of its own event that runs returns.
  static void Release(TEventHandler* Handler);
  bool IsReleased() const { return FReleased; }
  // Bracket one dispatch; the end frees a handler released during it.
  void BeginDispatch() { ++FDispatching; }
  static void EndDispatch(TEventHandler* Handler);

private:
  TEventMethod FMethod;
  int32_t FDispatching = 0;
  bool FReleased = false;
};

// Makes Method the receiver of Handle's events: a new TEventHandler installed
// with FrameworkEventCallback. An earlier binding of the handle is replaced
// and its handler freed (it would never see the dispose event). Nothing for
// a nullptr handle.
void BindEventHandler(const TEventMethod& Method, OVHandle Handle);

// The function whose address the framework holds: DispatchFrameworkEvent's
// answer sign-extended. Nothing escapes it into the framework's (C) frames:
// any exception that DispatchFrameworkEvent lets pass goes to the
// application's exception handling as well, and the answer is 0 then.
extern "C" int64_t FrameworkEventCallback(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data) noexcept;

// Event 0 frees Handler (answers 0). Any other event calls the bound method
// with a TEventData and answers its Result; an Exception escaping the method
// goes to the application's exception handling (ApplicationHandleException:
// an abort is silent) and the answer is the Result set before it.
int32_t DispatchFrameworkEvent(TEventHandler* Handler, OVHandle Handle, int32_t EventId, void* Data);

// Name itself when no component of that name lives where Component does (its
// owner's components, or without owner the global lookup), else the first
// free of Name + "_1", "_2", ... Component itself does not count.
std::string UniqueComponentName(const TComponent* Component, const std::string& Name);

// A filer that serves exactly one binary property: the one whose name equals
// its own without case reads Data from a memory stream. Ordinary properties
// and other binary properties are ignored.
class TBinaryFiler : public TFiler {
public:
  TBinaryFiler(std::string Data, std::string PropName) : FData(std::move(Data)), FPropName(std::move(PropName)) {}
  void DefineProperty(const std::string& Name, const TReaderProc& ReadData, const TWriterProc& WriteData,
                      bool HasData) override;
  void DefineBinaryProperty(const std::string& Name, const TStreamProc& ReadData, const TStreamProc& WriteData,
                            bool HasData) override;
  void FlushBuffer() override {}

private:
  std::string FData;
  std::string FPropName;
};

// Loads Data into the binary property at Path ("Picture.Data", "Bitmap") of
// Instance. Each segment but the last is a published property of the current
// object (found without case; else EReadError "Unknown property: \"X\"")
// whose value must be a TPersistent (else EReadError "Invalid property
// path", also for a nil value); the last names the binary property, which the
// object defines to a TBinaryFiler. An object that defines no binary property
// of that name is left alone. The readers' errors propagate.
void SetBinaryProperty(TPersistent* Instance, const std::string& Path, const std::string& Data);
