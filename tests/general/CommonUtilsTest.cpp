/*
 * Checks conversion between the 80-bit extended type and text, date texts, clamping, searching and
 * small formatting helpers. Tables fix the exact text for chosen values, odd encodings and
 * rounding cases. Loops over the whole exponent range and over random bits then test general
 * rules: the text reads back closely enough, or its digits agree with those of the C library. The
 * random tests print their seed on failure, so a failing run can be repeated. The code relies on
 * long double having a 64-bit mantissa followed by two bytes of sign and exponent.
 */
#include "general/CommonUtils.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

constexpr long double Inf = std::numeric_limits<long double>::infinity();
constexpr long double NaN = std::numeric_limits<long double>::quiet_NaN();

// Turns the exception into its message, so one comparison checks both that it was raised and what
// it says. If nothing is thrown, the fixed text returned matches no expected message; exceptions
// of other types pass through and fail the test.
template <class F>
std::string ConvertErrorOf(F&& Fn) {
  try {
    Fn();
  } catch (const EConvertError& E) {
    return E.GetMessage();
  }
  return "(no EConvertError)";
}

// Significant digits of X correctly rounded to 18 by the C library, without
// trailing zeros, and the decimal exponent in the 0.ddd x 10^E sense.
void ReferenceDigits(long double X, std::string& Digits, int& Exponent) {
  char Buffer[64];
  // One digit before the point and 17 after it make 18: 2.5 prints as 2.50000000000000000e+00.
  std::snprintf(Buffer, sizeof Buffer, "%.17Le", std::fabs(X));
  Digits.assign(1, Buffer[0]);
  Digits.append(Buffer + 2, 17);
  // The printed form has one digit before the point and the 0.ddd form has none, so the exponent
  // goes up by one: 2.5e+00 is 0.25 x 10^1.
  Exponent = std::atoi(std::strchr(Buffer, 'e') + 1) + 1;
  while (!Digits.empty() && Digits.back() == '0') Digits.pop_back();
}

}  // namespace

TEST(CommonUtils, ExtendedToStrTexts) {
  struct Case {
    long double Value;
    const char* Text;
  };
  // Plain notation is kept from 0.0001 up to 18 integer digits, so 1e17 is written out while 1e18
  // and 0.00001 take an exponent. Zero keeps its minus sign and NaN loses it. The double 0.1 shows
  // its own error in the 18th digit.
  const Case Cases[] = {
      {0.1L, "0.1"},
      {1.0L / 3, "0.333333333333333333"},
      {2.0L / 3, "0.666666666666666667"},
      {-2.5L, "-2.5"},
      {123456789012345678.0L, "123456789012345678"},
      {1e17L, "100000000000000000"},
      {1e18L, "1E18"},
      {1000, "1000"},
      {12.5L, "12.5"},
      {0.001L, "0.001"},
      {0.0001L, "0.0001"},
      {0.00001L, "1E-5"},
      {1.25e-10L, "1.25E-10"},
      {1.5e-7L, "1.5E-7"},
      {-1e300L, "-1E300"},
      {1e4000L, "1E4000"},
      {0.0L, "0"},
      {-0.0L, "-0"},
      {Inf, "INF"},
      {-Inf, "-INF"},
      {NaN, "NAN"},
      {-NaN, "NAN"},
      {static_cast<long double>(0.1), "0.100000000000000006"},
      {std::numeric_limits<long double>::min(), "3.36210314311209351E-4932"},
      {std::numeric_limits<long double>::denorm_min(), "3.6451995318824746E-4951"},
  };
  for (const Case& C : Cases) EXPECT_EQ(ExtendedToStr(C.Value), C.Text) << ExtendedToHex(C.Value);
}

TEST(CommonUtils, ExtendedToStrOfInvalidEncodings) {
  // Bytes as a file may hold them: an unnormal (exponent without integer bit)
  // and a pseudo-infinity are no numbers.
  struct Case {
    uint64_t Mantissa;
    uint16_t SignExp;
    const char* Text;
  };
  // With exponent 0x7FFF the integer bit alone means infinity, and one more bit makes it NaN. The
  // last entry has exponent 0 but the integer bit set, which gives it the value of the smallest
  // normal number and so the same text.
  const Case Cases[] = {{uint64_t(1) << 62, 0x3FFF, "NAN"},
                        {0, 0x7FFF, "NAN"},
                        {uint64_t(1) << 63, 0xFFFF, "-INF"},
                        {(uint64_t(1) << 63) | 1, 0x7FFF, "NAN"},
                        {uint64_t(1) << 63, 0x0000, "3.36210314311209351E-4932"}};  // pseudo-denormal
  for (const Case& C : Cases) {
    long double X = 0;
    // Mantissa first, then sign and exponent: writing the bytes directly gives encodings that
    // arithmetic would not produce.
    std::memcpy(&X, &C.Mantissa, 8);
    std::memcpy(reinterpret_cast<char*>(&X) + 8, &C.SignExp, 2);
    EXPECT_EQ(ExtendedToStr(X), C.Text) << ExtendedToHex(X);
  }
}

TEST(CommonUtils, ExtendedToStrPrecRoundsHalfUpAtThePrecision) {
  struct Case {
    long double Value;
    int Precision;
    const char* Text;
  };
  // Ties go up, not to even: 12345 at four digits gives 1.235E4, not 1.234E4. The exponent appears
  // because five integer digits exceed the precision of four. Likewise 99999.5 at five digits
  // carries to 100000, which has six, and becomes 1E5.
  const Case Cases[] = {
      {2.0L / 3, 4, "0.6667"},
      {0.99996L, 4, "1"},  // the carry reaches the first digit
      {12345, 4, "1.235E4"},
      {12345, 5, "12345"},
      {99999.5L, 5, "1E5"},
      {1.25L, 1, "1.3"},  // precision held at 2
      {1.0L / 3, 50, "0.333333333333333333"},  // and at 18
      {-0.00012345L, 3, "-0.000123"},
      {-0.000012345L, 3, "-1.23E-5"},
  };
  for (const Case& C : Cases)
    EXPECT_EQ(ExtendedToStrPrec(C.Value, C.Precision), C.Text) << C.Precision;
  TFormatSettings Comma;
  Comma.DecimalSeparator = ',';
  EXPECT_EQ(ExtendedToStrFmt(-1.5e-7L, Comma), "-1,5E-7");
  EXPECT_EQ(ExtendedToStrFmt(2.25L, Comma), "2,25");
}

TEST(CommonUtils, ExtendedToDecimalRoundsToDecimals) {
  TDecimalRecord R;
  ExtendedToDecimal(-0.004L, 18, 2, R);  // rounds to zero: the sign goes too
  EXPECT_STREQ(R.Digits, "");
  EXPECT_FALSE(R.Negative);
  ExtendedToDecimal(0.005L, 18, 2, R);
  EXPECT_STREQ(R.Digits, "1");
  // One digit with exponent -1 is 0.1 x 10^-1, that is 0.01, the tie rounded up at two decimals.
  EXPECT_EQ(R.Exponent, -1);
  ExtendedToDecimal(-1e-30L, 18, 2, R);
  EXPECT_STREQ(R.Digits, "");
  EXPECT_EQ(R.Exponent, 0);
  EXPECT_FALSE(R.Negative);
  ExtendedToDecimal(-0.0L, 18, 2, R);
  // A real negative zero keeps its sign, unlike a value that only became zero by rounding.
  EXPECT_TRUE(R.Negative);
  ExtendedToDecimal(-Inf, 18, 0, R);
  // Infinity is marked by a reserved exponent, so Exponent has to be checked before the digits are
  // used as a number.
  EXPECT_EQ(R.Exponent, TDecimalRecord::ExponentInfinity);
  EXPECT_TRUE(R.Negative);
}

TEST(CommonUtils, ExtendedToStrKeepsEighteenDigitsAtEveryBinaryExponent) {
  // Each power of two and its neighbours just above and below, across the
  // whole range including subnormals: the text has a non-zero first digit
  // and reads back within the 18-digit rounding.
  for (int E = -16445; E <= 16383; ++E) {
    const long double P = std::ldexp(1.0L, E);
    for (long double X : {P, std::nextafter(P, 0.0L), P * 1.0000001L}) {
      // The neighbour below the smallest subnormal is 0, which has no first digit to check.
      if (X == 0 || std::isinf(X)) continue;
      TDecimalRecord R;
      // With 9999 decimals only the limit of 18 digits rounds, even for values near 1E-4951.
      ExtendedToDecimal(X, 18, 9999, R);
      ASSERT_NE(R.Digits[0], '0') << E;
      ASSERT_LE(std::strlen(R.Digits), 18u);
      long double Back;
      ASSERT_TRUE(TextToExtended(ExtendedToStr(X), Back, FormatSettings)) << ExtendedToStr(X);
      // Subnormals have fewer mantissa bits, down to a single one, so the relative bound is not
      // asked of them. At -16382 the neighbour below is already subnormal, so the check starts one
      // exponent higher.
      if (E > -16382) {
        ASSERT_LE(std::fabs(Back - X) / X, 1e-17L) << ExtendedToStr(X);
      }
    }
  }
}

TEST(CommonUtils, ExtendedToStrAgreesWithCorrectRounding) {
  // The engine rounds a product of powers of ten; against the correctly
  // rounded digits it may differ by one unit of the 18th digit, no more.
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  std::uniform_int_distribution<int> Exp(-4900, 4900);
  for (int I = 0; I < 20000; ++I) {
    // The top bit puts the integer between 2^63 and 2^64, and the -63 brings it back to between 1
    // and 2 before the random power of two applies.
    const long double X =
        std::ldexp(static_cast<long double>(Rng() | (uint64_t(1) << 63)), Exp(Rng) - 63);
    TDecimalRecord R;
    ExtendedToDecimal(X, 18, 9999, R);
    std::string Want;
    int WantExp;
    ReferenceDigits(X, Want, WantExp);
    if (R.Digits == Want && R.Exponent == WantExp) continue;
    // Compare as 18-digit integers at the same exponent.
    std::string Got(R.Digits);
    // Trailing zeros were cut from both texts; without padding, "1" and "100000000000000001" would
    // not be on the same scale.
    Got.resize(18, '0');
    Want.resize(18, '0');
    long long G = std::stoll(Got), W = std::stoll(Want);
    // The results may lie on either side of a power of ten. Digits 1 with exponent 1 against
    // eighteen nines with exponent 0 become 10^18 and 10^18 - 1, which differ by one.
    if (R.Exponent == WantExp + 1) G *= 10;  // 0.1000.. vs 0.999..
    if (R.Exponent + 1 == WantExp) W *= 10;
    ASSERT_LE(std::llabs(G - W), 10) << "seed " << Seed << " " << ExtendedToHex(X) << " got "
                                     << R.Digits << "E" << R.Exponent;
  }
}

TEST(CommonUtils, RandomDoublesRoundTripThroughText) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (int I = 0; I < 200000; ++I) {
    // Random bits, unlike random values, reach every exponent, subnormals included. Infinities and
    // NaNs come up too and are skipped.
    uint64_t Bits = Rng();
    double X;
    std::memcpy(&X, &Bits, 8);
    if (!std::isfinite(X)) continue;
    const std::string Text = ExtendedToStr(X);
    // 17 digits are enough to tell any two doubles apart; the 18th leaves room for the small error
    // of the conversion.
    ASSERT_EQ(static_cast<double>(StrToExtended(Text)), X) << "seed " << Seed << " " << Text;
  }
}

TEST(CommonUtils, TextToExtendedAcceptsAndRefuses) {
  struct Case {
    const char* Text;
    bool Valid;
    long double Value;
  };
  // Blanks around the number are ignored, but a tab is not. Digits may be missing on either side
  // of the point or altogether, so "." and "E5" give 0, yet a bare sign is refused. Too large a
  // value is an error, while too small a one becomes zero.
  const Case Cases[] = {
      {"12", true, 12},
      {" 1.5e3 ", true, 1500},
      {"  -1.5E-3", true, -0.0015L},
      {"-.5", true, -0.5L},
      {".", true, 0},
      {"E5", true, 0},
      {"1e", true, 1},
      {"1.", true, 1},
      {"+3e-7", true, 3e-7L},
      {"0.1", true, 0.1L},
      {"1e4932", true, 1e4932L},
      {"1e-5000", true, 0},  // held at -4999, underflows to zero
      {"", false, 0},
      {"   ", false, 0},
      {"-", false, 0},
      {"+", false, 0},
      {"12a", false, 0},
      {"1,5", false, 0},
      {"1.5 2", false, 0},
      {"1.5.2", false, 0},
      {"--1", false, 0},
      {"1e5000", false, 0},
      {"1e4999", false, 0},
      {"1e4933", false, 0},
      {"\t1", false, 0},
  };
  for (const Case& C : Cases) {
    // A call that reports success without writing V is caught, since -42 is none of the expected
    // values.
    long double V = -42;
    EXPECT_EQ(TextToExtended(C.Text, V, FormatSettings), C.Valid) << '"' << C.Text << '"';
    // Scaling by a power of ten may be off by an ulp of the extended.
    if (C.Valid) {
      // The tolerance scales with the expected value, so where that is 0 the result must be
      // exactly 0.
      EXPECT_LE(std::fabs(V - C.Value), std::fabs(C.Value) * 1e-18L) << '"' << C.Text << '"';
    }
  }
  long double V;
  // Both limits are reached here by digits alone, without an exponent: 5000 nines exceed the
  // largest extended, about 1.19E4932, and a 1 after 6000 zeros lies below the smallest subnormal.
  EXPECT_FALSE(TextToExtended(std::string(5000, '9'), V, FormatSettings));
  EXPECT_TRUE(TextToExtended("0." + std::string(6000, '0') + "1", V, FormatSettings));
  EXPECT_EQ(V, 0);
  EXPECT_TRUE(TextToExtended("1e-4940", V, FormatSettings));
  EXPECT_GT(V, 0);  // subnormal
  TFormatSettings Comma;
  Comma.DecimalSeparator = ',';
  EXPECT_TRUE(TextToExtended("1,5", V, Comma));
  EXPECT_EQ(V, 1.5L);
  EXPECT_FALSE(TextToExtended("1.5", V, Comma));
}

TEST(CommonUtils, StrToExtendedRaisesConvertError) {
  EXPECT_EQ(StrToExtended("  -1.5E-3"), -0.0015L);
  EXPECT_EQ(ConvertErrorOf([] { StrToExtended("12a"); }), "\"12a\" is an invalid float");
  EXPECT_EQ(ConvertErrorOf([] { StrToExtended("1e4999"); }), "\"1e4999\" is an invalid float");
  TFormatSettings Comma;
  Comma.DecimalSeparator = ',';
  EXPECT_EQ(StrToExtendedFmt("2,5", Comma), 2.5L);
  EXPECT_THROW(StrToExtendedFmt("2.5", Comma), EConvertError);
}

TEST(CommonUtils, TextToExtendedKeepsTheCallersFloatingPointState) {
  std::feclearexcept(FE_ALL_EXCEPT);
  const int Saved = std::fegetround();
  // The nearest extended to 0.1 lies above it, so reading under truncation would land one unit
  // lower and the comparison with 0.1L would fail.
  std::fesetround(FE_TOWARDZERO);
  long double V;
  ASSERT_TRUE(TextToExtended("0.1", V, FormatSettings));
  EXPECT_EQ(std::fegetround(), FE_TOWARDZERO);
  std::fesetround(Saved);
  EXPECT_EQ(V, 0.1L);  // read with round to nearest
  EXPECT_FALSE(TextToExtended("1e4999", V, FormatSettings));
  // The overflow is reported by the result alone. The flags were cleared at the start, so anything
  // found here would have been left behind by the calls.
  EXPECT_EQ(std::fetestexcept(FE_OVERFLOW | FE_INVALID), 0);
}

TEST(CommonUtils, DatesAsText) {
  const TDateTime D = EncodeDate(2024, 1, 5);
  EXPECT_EQ(DateToMDY(D), "1/5/2024");
  // Half a day is noon; the time of day must not show in the text.
  EXPECT_EQ(DateToEnglishText(D + 0.5), "January 5, 2024");
  EXPECT_EQ(DateToMDY(EncodeDate(1999, 12, 31)), "12/31/1999");
  EXPECT_EQ(StrToDateMDY("1/5/2024"), D);
  for (int32_t M = 1; M <= 12; ++M) {
    // Every month has a 28th, so the loop needs no special case for February.
    const TDateTime X = EncodeDate(2010, M, 28);
    EXPECT_EQ(EnglishTextToDate(DateToEnglishText(X)), X) << DateToEnglishText(X);
    EXPECT_EQ(StrToDateMDY(DateToMDY(X)), X);
  }
  const TDateTime March3 = EncodeDate(2010, 3, 3);
  for (const char* Text : {"march 3,2010", "March 3 2010", "MARCH\t3, ,\t2010", "March3,2010x"})
    EXPECT_EQ(EnglishTextToDate(Text), March3) << Text;
  // Out of the calendar: no month name, no fault.
  EXPECT_EQ(DateToEnglishText(std::numeric_limits<double>::quiet_NaN()), " 0, 0");
}

TEST(CommonUtils, DateTextErrors) {
  // Nothing may follow the year here, whereas EnglishTextToDate accepts "2010x".
  for (const char* Text : {"2/30/2024", "1-5-2024", "1/5", "a/5/2024", "1/5/", "", "1/5/2024x"})
    EXPECT_EQ(ConvertErrorOf([&] { StrToDateMDY(Text); }),
              std::string("'") + Text + "' is not a valid date");
  // The text itself can be read, so the error names the numbers that the calendar refused.
  // StrToDateMDY quotes its input for the same date instead.
  EXPECT_EQ(ConvertErrorOf([] { EnglishTextToDate("February 30, 2024"); }),
            "2024-2-30 is not a valid date specification");
  for (const char* Text : {"3 March 2010", "Smarch 3, 2010", "March 2010", "March 3,", "Mar 3, 2010", ""})
    EXPECT_EQ(ConvertErrorOf([&] { EnglishTextToDate(Text); }),
              std::string("'") + Text + "' is not a valid date");
  // A year far beyond 32 bits must raise and not wrap round to some valid one.
  EXPECT_THROW(EnglishTextToDate("March 3, 99999999999999"), EConvertError);
}

TEST(CommonUtils, Clamping) {
  EXPECT_EQ(ClampInteger(5, 10, 0), 0);  // Max wins when Min > Max
  EXPECT_EQ(ClampInteger(15, 0, 10), 10);
  EXPECT_EQ(ClampInteger(-5, 0, 10), 0);
  EXPECT_EQ(ClampInteger(5, 0, 10), 5);
  EXPECT_TRUE(std::isnan(ClampExtended(NaN, 0, 1)));
  // With the bounds reversed, 5 is not above 7, so only the lower bound acts and gives 10; in the
  // next case 5 is above 0, so Max wins.
  EXPECT_EQ(ClampExtended(5, 10, 7), 10);  // Max compares with the value given
  EXPECT_EQ(ClampExtended(5, 10, 0), 0);
  EXPECT_EQ(ClampExtended(-1, 0, 1), 0);
  EXPECT_EQ(ClampExtended(2, 0, 1), 1);
  EXPECT_EQ(ClampExtended(0.5L, 0, 1), 0.5L);
  // With a NaN the order of arguments matters: MaxExtended falls back to its second argument and
  // MinExtended to its first.
  EXPECT_EQ(MaxExtended(NaN, 1), 1);
  EXPECT_TRUE(std::isnan(MaxExtended(1, NaN)));
  EXPECT_TRUE(std::isnan(MinExtended(NaN, 1)));
  EXPECT_EQ(MinExtended(1, NaN), 1);
  EXPECT_EQ(MaxExtended(1, 2), 2);
  EXPECT_EQ(MinExtended(1, 2), 1);
  EXPECT_EQ(ToExtended(1.25L), 1.25L);
  EXPECT_EQ(SmoothStep(0.5), 0.5);
  // The polynomial 3x^2 - 2x^3 gives 12 - 16 = -4 at 2 and 0.75 - 0.25 = 0.5 at 0.5.
  EXPECT_EQ(SmoothStep(2), -4);  // not clamped
}

TEST(CommonUtils, LastPosAndSplitAt) {
  // Positions count from 1 and 0 means not found; the second "::" starts at the fifth character.
  EXPECT_EQ(LastPos("::", "a::b::c"), 5);
  EXPECT_EQ(LastPos(":", "abc"), 0);
  EXPECT_EQ(LastPos("abcd", "abc"), 0);
  EXPECT_EQ(LastPos("c", "abc"), 3);
  // The limit applies to where a match starts: up to 4 only the one at 2 qualifies, while 5 just
  // admits the later one. A limit past the end does no harm, and one below 1 finds nothing.
  EXPECT_EQ(LastPosFrom("::", "a::b::c", 4), 2);
  EXPECT_EQ(LastPosFrom("::", "a::b::c", 5), 5);
  EXPECT_EQ(LastPosFrom("::", "a::b::c", 1000), 5);
  EXPECT_EQ(LastPosFrom("a", "abc", 0), 0);
  EXPECT_EQ(LastPosFrom("a", "abc", -3), 0);

  std::string L, R;
  EXPECT_TRUE(SplitAt("a=b=c", '=', L, R));
  EXPECT_EQ(L, "a");
  EXPECT_EQ(R, "b=c");
  EXPECT_FALSE(SplitAt("abc", '=', L, R));
  EXPECT_EQ(L, "abc");
  EXPECT_EQ(R, "");
  L = "key=value";
  // The right part must be taken before Left is overwritten, or the text would be cut while it is
  // still being read.
  EXPECT_TRUE(SplitAt(L, '=', L, R));  // Text aliases Left
  EXPECT_EQ(L, "key");
  EXPECT_EQ(R, "value");
}

TEST(CommonUtils, SmallTexts) {
  EXPECT_EQ(ShowHideCaption("Layers", false), "Show Layers");
  EXPECT_EQ(ShowHideCaption("Layers", true), "Hide Layers");
  // Bytes appear lowest first: eight of mantissa with only the top bit set, then 0x3FFF as FF 3F.
  // For -2.0 the exponent is 0x4000, and the sign bit makes it 0xC000.
  EXPECT_EQ(ExtendedToHex(1.0L), "00 00 00 00 00 00 00 80 FF 3F");
  EXPECT_EQ(ExtendedToHex(-2.0L), "00 00 00 00 00 00 00 80 00 C0");
  EXPECT_EQ(RectToStr(TRect{1, -2, 30, 40}), "(1, -2 - 30, 40)");
}
