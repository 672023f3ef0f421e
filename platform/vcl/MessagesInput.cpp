/*
 * Translates the shift state and the point of input messages between packed integers and the class
 * library's types. The shift conversions walk one table, so an entry added there reaches both
 * directions. The key data pair only moves the framework's bits into place and leaves their
 * decoding to ShiftBitsToShiftState.
 */
#include "platform/vcl/MessagesInput.h"

#include "Cocoa/OVRecords.h"

namespace {

struct TMessagesShiftBit {
  WPARAM Key;
  int64_t Bit;
  TShiftStateItem Item;
  // A modifier key rather than a mouse button.
  bool Modifier;
};

constexpr TMessagesShiftBit MessagesShiftBits[] = {
    {MK_LBUTTON, OVShiftLeftButton, ssLeft, false}, {MK_RBUTTON, OVShiftRightButton, ssRight, false},
    {MK_SHIFT, OVShiftShift, ssShift, true},         {MK_CONTROL, OVShiftCommand, ssCtrl, true},
    {MK_MBUTTON, OVShiftOtherButton, ssMiddle, false}, {MK_ALT, OVShiftOption, ssAlt, true},
};

}  // namespace

TShiftState KeysToShiftState(WPARAM Keys) {
  TShiftState Shift;
  for (const TMessagesShiftBit& B : MessagesShiftBits)
    if (Keys & B.Key) Shift.Include(B.Item);
  return Shift;
}

WPARAM ShiftBitsToKeys(int64_t Bits) {
  WPARAM Keys = 0;
  for (const TMessagesShiftBit& B : MessagesShiftBits)
    if (Bits & B.Bit) Keys |= B.Key;
  return Keys;
}

TShiftState ShiftBitsToShiftState(int64_t Bits) {
  TShiftState Shift;
  for (const TMessagesShiftBit& B : MessagesShiftBits)
    if (B.Modifier && (Bits & B.Bit)) Shift.Include(B.Item);
  return Shift;
}

// The mask keeps the low eight bits: 0x105 is stored as 0x500000000 and comes back as 0x05.
LPARAM ShiftBitsToKeyData(int64_t Bits) {
  return static_cast<LPARAM>(static_cast<uint64_t>(Bits & 0xFF) << 32);
}

TShiftState KeyDataToShiftState(LPARAM KeyData) {
  return ShiftBitsToShiftState(static_cast<int64_t>((static_cast<uint64_t>(KeyData) >> 32) & 0xFF));
}

TPoint LParamToPoint(LPARAM Param) {
  const auto Bits = static_cast<uint64_t>(Param);
  return Point(static_cast<int32_t>(static_cast<uint32_t>(Bits)),
               static_cast<int32_t>(static_cast<uint32_t>(Bits >> 32)));
}

// X passes through uint32_t so that its sign does not spill into Y's half: (-1, 2) packs to
// 0x00000002FFFFFFFF.
LPARAM PointToLParam(const TPoint& P) {
  return static_cast<LPARAM>(static_cast<uint64_t>(static_cast<uint32_t>(P.X)) |
                             (static_cast<uint64_t>(static_cast<uint32_t>(P.Y)) << 32));
}
