/*
 * Converts between the program's own types and the fixed-size values that the framework's handle
 * properties carry. Two small templates make the property transfers and take the byte count from
 * the type they are given, so the type of the local variable in each accessor decides the size
 * that is sent. A read fills such a local and then converts it; a write converts first and then
 * passes the local's address. Nothing is remembered between calls.
 */
#include "platform/vcl/OrvaneUtils.h"

#include <cmath>

#include "Cocoa/OVServices.h"

namespace {

int32_t OrvaneUtilsTrunc(double V) {
  if (std::isnan(V)) return 0;
  if (V <= -2147483648.0) return INT32_MIN;
  if (V >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(V);
}

// T must be the property's exact wire type: changing a caller's local from int64_t to int32_t
// would change the transfer from 8 bytes to 4.
template <class T>
void OrvaneUtilsGet(OVHandle Handle, int32_t Id, int32_t Index, T& Value) {
  OVObjectGetProp(Handle, Id, Index, &Value, static_cast<int32_t>(sizeof(T)));
}

template <class T>
void OrvaneUtilsSet(OVHandle Handle, int32_t Id, int32_t Index, const T& Value) {
  OVObjectSetProp(Handle, Id, Index, &Value, static_cast<int32_t>(sizeof(T)));
}

}  // namespace

CFStringRef MakeCFString(const std::string& Text) { return CFStringCreateWithText(Text); }

std::string GetCFStringText(CFStringRef S) { return CFStringGetUTF8Text(S); }

TPoint CGPointToPoint(double X, double Y) { return TPoint{OrvaneUtilsTrunc(X), OrvaneUtilsTrunc(Y)}; }

CGRect RectToCGRect(const TRect& R) {
  // The edges are widened before the subtraction, so a rectangle that spans more than the 32-bit
  // range does not overflow.
  return CGRect{CGPoint{double(R.Left), double(R.Top)},
                CGSize{double(R.Right) - double(R.Left), double(R.Bottom) - double(R.Top)}};
}

TRect CGRectToRect(const CGRect& R) {
  // The far edges are truncated as sums, so the width can differ from the truncated width: x 10.6
  // with width 20.6 gives Left 10 and Right 31, which is 21 wide.
  return TRect{OrvaneUtilsTrunc(R.origin.x), OrvaneUtilsTrunc(R.origin.y),
               OrvaneUtilsTrunc(R.origin.x + R.size.width), OrvaneUtilsTrunc(R.origin.y + R.size.height)};
}

// Values are zero-initialised before a read: a refused transfer (a null
// handle, an unknown property) copies nothing and reads as 0.

bool ObjectGetBoolProp(OVHandle Handle, int32_t Id, int32_t Index) {
  int32_t Value = 0;
  OrvaneUtilsGet(Handle, Id, Index, Value);
  return Value != 0;
}

void ObjectSetBoolProp(OVHandle Handle, int32_t Id, bool Value, int32_t Index) {
  const int32_t Raw = Value ? -1 : 0;
  OrvaneUtilsSet(Handle, Id, Index, Raw);
}

int32_t ObjectGetIntegerProp(OVHandle Handle, int32_t Id) {
  int64_t Value = 0;
  OrvaneUtilsGet(Handle, Id, 0, Value);
  // Going through the unsigned types keeps just the low half: 4294967295 reads as -1.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Value)));
}

void ObjectSetIntegerProp(OVHandle Handle, int32_t Id, int32_t Value) {
  const int64_t Raw = Value;
  OrvaneUtilsSet(Handle, Id, 0, Raw);
}

void ObjectSetAlignmentProp(OVHandle Handle, int32_t Id, TAlignment Value) {
  int64_t Raw = 0;
  // The numbers are spelled out so that the order of TAlignment's values does not matter to the
  // framework.
  switch (Value) {
    case taLeftJustify: Raw = 0; break;
    case taRightJustify: Raw = 1; break;
    case taCenter: Raw = 2; break;
  }
  OrvaneUtilsSet(Handle, Id, 0, Raw);
}

TCheckBoxState ObjectGetCheckStateProp(OVHandle Handle, int32_t Id) {
  int64_t Value = 0;
  OrvaneUtilsGet(Handle, Id, 0, Value);
  // The whole 64-bit value is compared, so 4294967297 reads as unchecked although its low half is
  // 1.
  if (Value == 1) return cbChecked;
  if (Value == 2) return cbGrayed;
  return cbUnchecked;
}

double ObjectGetRealProp(OVHandle Handle, int32_t Id) {
  double Value = 0;
  OrvaneUtilsGet(Handle, Id, 0, Value);
  return Value;
}

void* ObjectGetPointerProp(OVHandle Handle, int32_t Id, int32_t Index) {
  void* Value = nullptr;
  OrvaneUtilsGet(Handle, Id, Index, Value);
  return Value;
}

void ObjectSetPointerProp(OVHandle Handle, int32_t Id, const void* Value) { OrvaneUtilsSet(Handle, Id, 0, Value); }

// The address sent is that of the TObject part, so whoever reads it back must cast it to TObject*
// first.
void ObjectSetObjectProp(OVHandle Handle, int32_t Id, const TObject* Value) {
  ObjectSetPointerProp(Handle, Id, static_cast<const void*>(Value));
}

TPoint ObjectGetPointProp(OVHandle Handle, int32_t Id) {
  CGPoint Value;
  OrvaneUtilsGet(Handle, Id, 0, Value);
  return CGPointToPoint(Value);
}

CGSize ObjectGetSizeProp(OVHandle Handle, int32_t Id) {
  CGSize Value;
  OrvaneUtilsGet(Handle, Id, 0, Value);
  return Value;
}

void ObjectSetSizeProp(OVHandle Handle, int32_t Id, float Width, float Height) {
  const CGSize Value{double(Width), double(Height)};
  OrvaneUtilsSet(Handle, Id, 0, Value);
}

TRect ObjectGetRectProp(OVHandle Handle, int32_t Id, int32_t Index) {
  CGRect Value;
  OrvaneUtilsGet(Handle, Id, Index, Value);
  return CGRectToRect(Value);
}

void ObjectSetRectProp(OVHandle Handle, int32_t Id, const TRect& Value) {
  OrvaneUtilsSet(Handle, Id, 0, RectToCGRect(Value));
}

std::string ObjectGetStringProp(OVHandle Handle, int32_t Id) {
  CFStringRef Value = nullptr;
  OrvaneUtilsGet(Handle, Id, 0, Value);
  // The holder takes over the returned reference and releases it on every way out, also when
  // making the text throws.
  const CFStringHolder Held(Value);
  return GetCFStringText(Held.get());
}

void ObjectSetStringProp(OVHandle Handle, int32_t Id, const std::string& Value) {
  const CFStringHolder Text(MakeCFString(Value));
  if (Text == nullptr) return;
  // The property's value is the reference itself, so the address of this local is passed; Text
  // must stay alive until the write returns.
  const CFStringRef Raw = Text.get();
  OrvaneUtilsSet(Handle, Id, 0, Raw);
}

void MakeKeyEvent(OVKeyEvent& Event, uint16_t VirtualKey, TShiftState Shift) {
  Event.virtualKey = VirtualKey;
  Event.character = 0;
  // The bits add up: ssCtrl with ssAlt gives 5.
  Event.shiftState = (Shift.Contains(ssCtrl) ? 1 : 0) | (Shift.Contains(ssShift) ? 2 : 0) | (Shift.Contains(ssAlt) ? 4 : 0);
}

bool AppKitVersionAtLeast833() { return OVGetAppKitVersion() >= 833; }
