#include "platform/vcl/MessagesInput.h"

#include <gtest/gtest.h>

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

TEST(MessagesInputTest, APointTravelsAsTwoSignedWords) {
  for (const TPoint P : {Point(0, 0), Point(-1, -1), Point(1279, -5), Point(-32768, 32767)}) {
    SCOPED_TRACE(testing::Message() << P.X << "," << P.Y);
    EXPECT_EQ(LParamToPoint(PointToLParam(P)), P);
  }
  // x in the low word: (-1, -1), a context request from the keyboard, is
  // all ones in the low 32 bits.
  EXPECT_EQ(PointToLParam(Point(-1, -1)), LPARAM(0xFFFFFFFF));
  EXPECT_EQ(PointToLParam(Point(2, 1)), LPARAM(0x00010002));
  // Bits above 31 are no part of the point.
  EXPECT_EQ(LParamToPoint(LPARAM(0x7F00000000010002)), Point(2, 1));
}

// The same packing carries a tool window's grab offset in its dock request.
TEST(MessagesInputTest, EachWordIsSigned16Bit) {
  const struct {
    TPoint P;
    uint32_t Raw;
  } Cases[] = {{Point(0, 0), 0}, {Point(5, 7), 0x00070005}, {Point(-1, 2), 0x0002FFFF},
               {Point(3, -4), 0xFFFC0003}, {Point(32767, -32768), 0x80007FFF}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Raw);
    EXPECT_EQ(static_cast<uint32_t>(PointToLParam(Case.P)), Case.Raw);
    EXPECT_EQ(LParamToPoint(static_cast<LPARAM>(Case.Raw)), Case.P);
  }
}

}  // namespace
