#pragma once
// What the mouse and key messages carry (platform/vcl/Messages.h): the
// modifier keys and mouse buttons as the MK_ bits of a mouse message's
// WParam or as the framework's shift bits (OVShift*, Cocoa/OVRecords.h) in a
// key message's LParam, and the point packed into LParam. One table relates
// the three forms of the shift state: the framework's Command is the class
// library's Ctrl, its Option the class library's Alt (MK_ALT).

#include <cstdint>

#include "platform/rtl/Types.h"
#include "platform/vcl/ControlsBase.h"
#include "platform/vcl/Messages.h"

// The MK_ bits of a mouse message's WParam; 0x20 carries Alt.
enum : WPARAM { MK_LBUTTON = 0x01, MK_RBUTTON = 0x02, MK_SHIFT = 0x04, MK_CONTROL = 0x08, MK_MBUTTON = 0x10, MK_ALT = 0x20 };

// The shift state of MK_ bits.
TShiftState KeysToShiftState(WPARAM Keys);
// The MK_ bits of the framework's shift bits (modifier keys and buttons).
WPARAM ShiftBitsToKeys(int64_t Bits);
// The modifier keys (Shift, Ctrl, Alt) of the framework's shift bits; the
// buttons held meanwhile are no part of a key's shift state.
TShiftState ShiftBitsToShiftState(int64_t Bits);
// The key data (LParam) of a key message: the framework's shift bits stand
// in its bits 32-39.
LPARAM ShiftBitsToKeyData(int64_t Bits);
TShiftState KeyDataToShiftState(LPARAM KeyData);

// The point of a mouse, context or help message: x in bits 0-31 and y in
// bits 32-63 of LParam, both signed 32-bit, so that a point of a control
// wider or higher than 32767 pixels keeps its place.
TPoint LParamToPoint(LPARAM Param);
LPARAM PointToLParam(const TPoint& P);
