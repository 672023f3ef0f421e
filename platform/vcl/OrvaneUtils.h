#pragma once
// The program's half of the protocol with the framework, as far as the class
// library and everything above it need it: platform strings, geometry, and
// typed reads and writes of handle properties.
//
// Every accessor passes the byte count of its value kind (Cocoa/OVRecords.h);
// the framework refuses a transfer of any other size. Accessors belong to the
// main thread. The event binding, component naming and binary property data
// of the port are in port/OrvaneUtils.h.

#include <cstdint>
#include <string>

#include "Cocoa/OVBase.h"
#include "platform/corefoundation/CFString.h"
#include "platform/corefoundation/CGGeometry.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Controls.h"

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
