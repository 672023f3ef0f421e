/*
 * Checks text formatting, integer parsing and the text helpers, mostly through tables of input and
 * expected output. Bad input takes two routes: Format and StrToInt raise EConvertError, while
 * TryStrToInt returns false and StrToIntDef its default.
 */
#include "platform/rtl/SysUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// The type of an argument matters as well as its value: -1 under %x gives 8 digits as an int but
// 16 as an int64_t. With "%*d" the width comes from the arguments, so {4, 3} prints 3 in four
// columns.
TEST(Format, Table) {
  struct Case {
    std::string Got, Want;
  } Cases[] = {
      {Format("%s_%.3d", {"Item", 7}), "Item_007"},
      {Format("%d%%", {-5}), "-5%"},
      {Format("%.3d", {-7}), "-007"},
      {Format("%5d|%-5d|", {42, 42}), "   42|42   |"},
      {Format("%x", {-1}), "FFFFFFFF"},
      {Format("%x", {int64_t(-1)}), "FFFFFFFFFFFFFFFF"},
      {Format("%.4x", {255}), "00FF"},
      {Format("%u", {-1}), "4294967295"},
      {Format("%1:s %0:s", {"a", "b"}), "b a"},
      {Format("%*d", {4, 3}), "   3"},
      {Format("%.2s", {"abc"}), "ab"},
      {Format("%f", {1.5}), "1.50"},
      {Format("%.0f", {2.5}), "2"},
      {Format("%n", {1234567.891}), "1,234,567.89"},
      {Format("%e", {1234.5}), "1.23450000000000E+003"},
      {Format("%.3e", {-0.00012345}), "-1.23E-004"},
      {Format("%g", {0.1}), "0.1"},
      {Format("%g", {1e20}), "1E20"},
      {Format("%g", {123456.0}), "123456"},
      {Format("%g", {0.0001}), "0.0001"},
      {Format("%g", {0.00001}), "1E-5"},
      {Format("%p", {reinterpret_cast<const void*>(0xABCDEF)}), "0000000000ABCDEF"},
      {Format("%g", {std::numeric_limits<double>::infinity()}), "INF"},
  };
  for (const Case& C : Cases) EXPECT_EQ(C.Got, C.Want);
}

TEST(Format, MismatchesRaiseConvertError) {
  EXPECT_THROW(Format("%d", {"text"}), EConvertError);
  EXPECT_THROW(Format("%s", {1}), EConvertError);
  EXPECT_THROW(Format("%d %d", {1}), EConvertError);
  EXPECT_THROW(Format("%", {}), EConvertError);
  EXPECT_THROW(Format("%q", {1}), EConvertError);
}

TEST(IntegerText, ParsesAndRejects) {
  int32_t V = 0;
  EXPECT_TRUE(TryStrToInt("-2147483648", V));
  EXPECT_EQ(V, std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(TryStrToInt("$FF", V));
  EXPECT_EQ(V, 255);
  // Hexadecimal digits fill the 32 bits directly, so this is -1, while the decimal 2147483648
  // below is out of range.
  EXPECT_TRUE(TryStrToInt("$FFFFFFFF", V));
  EXPECT_EQ(V, -1);
  EXPECT_TRUE(TryStrToInt(" 12", V));
  EXPECT_EQ(V, 12);
  // A blank is accepted before the number but not after it.
  for (const char* Bad : {"", "-", "2147483648", "12 ", "1.5", "0x", "$"}) EXPECT_FALSE(TryStrToInt(Bad, V)) << Bad;
  try {
    StrToInt("abc");
    FAIL();
  } catch (const EConvertError& E) {
    EXPECT_EQ(E.GetMessage(), "'abc' is not a valid integer value");
  }
  EXPECT_EQ(StrToIntDef("x", 9), 9);
}

TEST(Text, CaseAndTrim) {
  EXPECT_EQ(CompareText("abc", "ABD"), -1);
  EXPECT_TRUE(SameText("Mandel", "mANDEL"));
  EXPECT_FALSE(SameText("a", "ab"));
  // Only ASCII letters change case, so the "ä" stays as it is.
  EXPECT_EQ(UpperCase("aäz"), "AäZ");
  EXPECT_EQ(Trim(" \t x y \r\n"), "x y");
  EXPECT_EQ(StringReplaceAll("a.b.c", ".", "::"), "a::b::c");
}
