#pragma once
// The program's half of the protocol with the framework, as far as the class
// library and everything above it need it: platform strings, geometry, and
// typed reads and writes of handle properties.
//
// Every accessor passes the byte count of its value kind (Cocoa/OVRecords.h);
// the framework refuses a transfer of any other size. Accessors belong to the
// main thread. The event binding is here too (the class library binds every
// control it attaches); component naming and binary property data of the
// port are in port/OrvaneUtils.h.

#include <cstdint>
#include <string>

#include "Cocoa/OVBase.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/ControlsBase.h"

// --- Strings ----------------------------------------------------------------

// A new platform string (the caller releases it): Text as UTF-8, or as
// Windows Latin-1 (code page 1252) when it is not valid UTF-8; nullptr when
// both fail. The empty text gives an empty string.
CFStringRef MakeCFString(const std::string& Text);
// The text of S as UTF-8; the empty text for nullptr.
std::string GetCFStringText(CFStringRef S);

// --- Geometry ---------------------------------------------------------------

inline CGPoint MakeCGPoint(int32_t X, int32_t Y) { return CGPoint{static_cast<double>(X), static_cast<double>(Y)}; }
inline CGPoint MakeCGPoint(const TPoint& P) { return MakeCGPoint(P.X, P.Y); }
// Each coordinate truncated toward zero; values beyond the 32-bit range are
// held at its ends and NaN gives 0.
TPoint CGPointToPoint(double X, double Y);
inline TPoint CGPointToPoint(const CGPoint& P) { return CGPointToPoint(P.x, P.y); }
// (Left, Top, Right, Bottom) -> origin (Left, Top), size (Right - Left,
// Bottom - Top).
CGRect RectToCGRect(const TRect& R);
// Left = trunc(x), Top = trunc(y), Right = trunc(x + width), Bottom =
// trunc(y + height), each held in range as CGPointToPoint does.
TRect CGRectToRect(const CGRect& R);

// --- Typed property access --------------------------------------------------

// Boolean (4 bytes): true is written as -1, any non-zero value reads true.
bool ObjectGetBoolProp(OVHandle Handle, int32_t Id, int32_t Index = 0);
void ObjectSetBoolProp(OVHandle Handle, int32_t Id, bool Value, int32_t Index = 0);
// Integer (8 bytes): written sign-extended, read as its low 32 bits.
int32_t ObjectGetIntegerProp(OVHandle Handle, int32_t Id);
void ObjectSetIntegerProp(OVHandle Handle, int32_t Id, int32_t Value);

// Sent as left 0, right 1, centre 2.
void ObjectSetAlignmentProp(OVHandle Handle, int32_t Id, TAlignment Value);

// 1 checked, 2 mixed, anything else unchecked.
TCheckBoxState ObjectGetCheckStateProp(OVHandle Handle, int32_t Id);

double ObjectGetRealProp(OVHandle Handle, int32_t Id);

// Pointers and handles (8 bytes).
void* ObjectGetPointerProp(OVHandle Handle, int32_t Id, int32_t Index = 0);
void ObjectSetPointerProp(OVHandle Handle, int32_t Id, const void* Value);
// An object reference, written as a pointer.
void ObjectSetObjectProp(OVHandle Handle, int32_t Id, const TObject* Value);

// Point (16 bytes): the two doubles truncated.
TPoint ObjectGetPointProp(OVHandle Handle, int32_t Id);
// Size (16 bytes): read unchanged; written from singles widened to doubles.
CGSize ObjectGetSizeProp(OVHandle Handle, int32_t Id);
void ObjectSetSizeProp(OVHandle Handle, int32_t Id, float Width, float Height);
// Rectangle (32 bytes), converted as RectToCGRect / CGRectToRect.
TRect ObjectGetRectProp(OVHandle Handle, int32_t Id, int32_t Index = 0);
void ObjectSetRectProp(OVHandle Handle, int32_t Id, const TRect& Value);

// String (an 8-byte platform string). Reading releases the string the
// framework returned retained (none reads as the empty text); writing sends
// MakeCFString's string and writes nothing when that is nullptr.
std::string ObjectGetStringProp(OVHandle Handle, int32_t Id);
void ObjectSetStringProp(OVHandle Handle, int32_t Id, const std::string& Value);

// A key equivalent: VirtualKey, character 0, and the shift state as
// Command 1 (ssCtrl), Shift 2 (ssShift), Option 4 (ssAlt).
void MakeKeyEvent(OVKeyEvent& Event, uint16_t VirtualKey, TShiftState Shift);

// The framework reports a toolkit version of at least 833.
bool AppKitVersionAtLeast833();

// --- Event binding ------------------------------------------------------------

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
// An event that comes by the thousand (an outline's data requests while a
// level loads) may bypass the bound method: its receiver gets the event's
// record as the framework passed it and answers the event, with no
// TEventData made. Receiver is what the binding's owner hands it (itself).
using TDirectEventReceiver = int64_t (*)(void* Receiver, void* Data);

class TEventHandler : public TObject {
public:
  explicit TEventHandler(const TEventMethod& Method) : FMethod(Method) {}
  const TEventMethod& GetMethod() const { return FMethod; }
  // The one event that goes to Receive instead of the method (Receive
  // nullptr: none).
  void SetDirectEvent(int32_t EventId, TDirectEventReceiver Receive, void* Receiver) {
    FDirectEventId = Receive != nullptr ? EventId : NoDirectEvent;
    FDirectReceive = Receive;
    FDirectReceiver = Receiver;
  }
  // One comparison: no receiver, or a released binding, has NoDirectEvent.
  bool IsDirectEvent(int32_t EventId) const { return EventId == FDirectEventId; }
  int64_t ReceiveDirectEvent(void* Data) const { return FDirectReceive(FDirectReceiver, Data); }
  void* GetDirectReceiver() const { return FDirectReceiver; }
  // The binding ended (the handle was bound again, or disposed): frees
  // Handler now, or when the dispatch of its own event that runs returns.
  static void Release(TEventHandler* Handler);
  bool IsReleased() const { return FReleased; }
  // Bracket one dispatch; the end frees a handler released during it.
  void BeginDispatch() { ++FDispatching; }
  static void EndDispatch(TEventHandler* Handler);

private:
  TEventMethod FMethod;
  // No event has this id.
  static constexpr int32_t NoDirectEvent = INT32_MIN;
  TDirectEventReceiver FDirectReceive = nullptr;
  void* FDirectReceiver = nullptr;
  int32_t FDirectEventId = NoDirectEvent;
  int32_t FDispatching = 0;
  bool FReleased = false;
};

// Makes Method the receiver of Handle's events: a new TEventHandler installed
// with FrameworkEventCallback. An earlier binding of the handle is replaced
// and its handler freed (it would never see the dispose event). Nothing for
// a nullptr handle.
void BindEventHandler(const TEventMethod& Method, OVHandle Handle);

// Sends EventId of Handle's present binding to Receive (see
// TDirectEventReceiver); Receive nullptr sends it to the method again.
// Nothing for an unbound handle or the dispose event. A later binding of the
// handle starts without it.
void SetDirectEvent(OVHandle Handle, int32_t EventId, TDirectEventReceiver Receive, void* Receiver);
// The same with Callback (FrameworkDirectEventCallback<Receive>) as the
// handle's framework callback; SetDirectEvent without it puts
// FrameworkEventCallback back.
void SetDirectEventCallback(OVHandle Handle, int32_t EventId, TDirectEventReceiver Receive, void* Receiver,
                            OVEventHandler Callback);

// The function whose address the framework holds: DispatchFrameworkEvent's
// answer sign-extended. Nothing escapes it into the framework's (C) frames:
// any exception that DispatchFrameworkEvent lets pass goes to the
// application's exception handling as well, and the answer is 0 then.
extern "C" int64_t FrameworkEventCallback(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data) noexcept;

// Event 0 frees Handler (answers 0). The direct event answers what its
// receiver answers. Any other event calls the bound method with a
// TEventData and answers its Result; an Exception escaping the method (or
// the receiver) goes to the application's exception handling
// (ApplicationHandleException: an abort is silent) and the answer is the
// Result set before it (0 for the receiver).
int32_t DispatchFrameworkEvent(TEventHandler* Handler, OVHandle Handle, int32_t EventId, void* Data);

// The handling of an exception caught from a direct event's receiver (call
// it inside the catch): as FrameworkEventCallback's, answer 0.
int64_t FrameworkDirectEventFailed() noexcept;

// FrameworkEventCallback for a handle whose direct event goes to Receive:
// the receiver is called in place (the compiler may inline it), so that an
// event that comes by the thousand costs the framework's one call through
// the handle, not two more through the binding. Same answers, same
// exception handling.
template <TDirectEventReceiver Receive>
int64_t FrameworkDirectEventCallback(OVHandle Handle, void* HandlerData, int64_t EventId, void* Data) noexcept {
  if (auto* Handler = static_cast<TEventHandler*>(HandlerData);
      Handler != nullptr && Handler->IsDirectEvent(int32_t(EventId))) [[likely]] {
    try {
      return int64_t(int32_t(Receive(Handler->GetDirectReceiver(), Data)));
    } catch (...) {
      return FrameworkDirectEventFailed();
    }
  }
  return FrameworkEventCallback(Handle, HandlerData, EventId, Data);
}

// SetDirectEvent with the handle's callback specialised to Receive.
template <TDirectEventReceiver Receive>
void SetDirectEvent(OVHandle Handle, int32_t EventId, void* Receiver) {
  SetDirectEventCallback(Handle, EventId, Receive, Receiver, &FrameworkDirectEventCallback<Receive>);
}

