#include "platform/vcl/MessagesInput.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "Cocoa/OVRecords.h"

namespace {

TEST(MessagesInputTest, TheFrameworksCommandIsCtrlAndButtonsArePartOfMouseStatesOnly) {
  struct TCase {
    const char* Name;
    int64_t Bits;
    TShiftState Mouse;  // through a mouse message's MK_ bits
    TShiftState Key;    // through a key message's LParam
  } const Cases[] = {
      {"none", 0, {}, {}},
      {"command", OVShiftCommand, {ssCtrl}, {ssCtrl}},
      {"option and shift", OVShiftOption | OVShiftShift, {ssAlt, ssShift}, {ssAlt, ssShift}},
      {"buttons", OVShiftLeftButton | OVShiftRightButton | OVShiftOtherButton, {ssLeft, ssRight, ssMiddle}, {}},
      {"shift with the left button", OVShiftShift | OVShiftLeftButton, {ssShift, ssLeft}, {ssShift}},
      // The framework's Control key and a double click have no place in either.
      {"control and double click", OVShiftControl | OVShiftDoubleClick, {}, {}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(KeysToShiftState(ShiftBitsToKeys(Case.Bits)), Case.Mouse);
    EXPECT_EQ(KeyDataToShiftState(ShiftBitsToKeyData(Case.Bits)), Case.Key);
    EXPECT_EQ(ShiftBitsToShiftState(Case.Bits), Case.Key);
  }
  // A key message's low half is the key's own: the shift bits leave it alone.
  EXPECT_EQ(ShiftBitsToKeyData(OVShiftCommand) & 0xFFFFFFFF, 0);
}

// x in the low half, y in the high half, each a signed 32-bit word: a
// point of a control past 32767 pixels does not wrap; (-1, -1), a context
// request from the keyboard, is all ones.
TEST(MessagesInputTest, APointTravelsAsTwoSigned32BitHalves) {
  const struct {
    TPoint P;
    uint64_t Raw;
  } Cases[] = {{Point(0, 0), 0},
               {Point(5, 7), 0x0000000700000005},
               {Point(-1, 2), 0x00000002FFFFFFFF},
               {Point(3, -4), 0xFFFFFFFC00000003},
               {Point(-1, -1), 0xFFFFFFFFFFFFFFFF},
               {Point(40000, 40001), 0x00009C4100009C40},
               {Point(-40000, 32768), 0x00008000FFFF63C0},
               {Point(INT32_MAX, INT32_MIN), 0x800000007FFFFFFF}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.P.X << "," << Case.P.Y);
    EXPECT_EQ(static_cast<uint64_t>(PointToLParam(Case.P)), Case.Raw);
    EXPECT_EQ(LParamToPoint(static_cast<LPARAM>(Case.Raw)), Case.P);
  }
}

}  // namespace
