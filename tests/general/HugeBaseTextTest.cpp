#include "general/HugeBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "tests/general/HugeMpfr.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

THugeFloatBase HugeBaseTextFromText(int32_t Precision, const std::string& Text) {
  THugeFloatBase V(Precision);
  V.SetText(Text);
  return THugeFloatBase(V);
}

}  // namespace

TEST(HugeBase, TextOut) {
  struct TCase {
    int32_t Precision;
    const char* In;
    const char* Out;
  };
  const TCase Cases[] = {
      {20, "1234.5", "1234.5"},
      {20, "1e10", "1e10"},
      {20, "0.000123", "0.000123"},
      {20, "1.5e-7", "1.5e-7"},
      {20, "-2", "-2"},
      {20, "1000000000", "1000000000"},
      {20, "0.00001", "0.00001"},
      {20, "0.000001", "1e-6"},
      {20, "9.99999999999999999999", "10"},
      {20, "0", "0"},
      {20, "-0", "0"},
      {20, "123456789012345678901234", "1.234567890123456789e23"},
      {4, "1234", "1234"},
      {4, "0.5", "0.5"},
      {4, "-0.00012344", "-0.0001234"},
      {40, "3.14159265358979323846264338327950288419", "3.14159265358979323846264338327950288419"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(HugeBaseTextFromText(C.Precision, C.In).GetText(), C.Out) << C.In;

  // Exact integers (text input divides by ten and so is not exact).
  THugeFloatBase V(4);
  V.SetInteger(12345);
  EXPECT_EQ(V.GetText(), "1.235e4");
  V.SetInteger(-1234);
  EXPECT_EQ(V.GetText(), "-1234");
  V.SetPrecision(20);
  V.SetInteger(1000000000);
  EXPECT_EQ(V.GetText(), "1000000000");
  V.MulInt(10);
  EXPECT_EQ(V.GetText(), "1e10");
  V.SetKind(hkNaN);
  EXPECT_EQ(V.GetText(), "NAN");
  V.SetKind(hkInfinity);
  EXPECT_EQ(V.GetText(), "+INF");
  V.SetNegative(true);
  EXPECT_EQ(V.GetText(), "-INF");
  V.SetInteger(1);
  EXPECT_EQ(V.GetHexText(), "+ 00000001 . 00000000  00000000  00000000   E 0");
}

TEST(HugeBase, TextIn) {
  struct TCase {
    const char* Text;
    const char* Value;
  };
  const TCase Valid[] = {{"  -12.5e2", "-1250"}, {"12 ", "12"},  {".", "0"},       {"\t+3", "3"},
                         {"1E3", "1000"},        {"-0", "0"},    {"0.0e5", "0"},   {"250e-2", "2.5"},
                         {"1e+2", "100"},        {"-.5", "-0.5"}, {"7.", "7"}};
  for (const TCase& C : Valid) {
    THugeFloatBase V(20);
    V.SetText(C.Text);
    EXPECT_EQ(V.GetText(), C.Value) << C.Text;
  }
  THugeFloatBase Exact(20);
  Exact.SetText("  -12.5e2");  // halves are exact in binary
  EXPECT_EQ(Exact.CompareInt(-1250), 0);

  // Huge decimal exponents end as soon as the value cannot change.
  THugeFloatBase V(20);
  V.SetText("1e2000000000");
  EXPECT_TRUE(V.IsInfinite());
  EXPECT_FALSE(V.GetNegative());
  V.SetText("-1e2000000000");
  EXPECT_TRUE(V.IsInfinite());
  EXPECT_TRUE(V.GetNegative());
  V.SetText("1e-2147483648");
  EXPECT_TRUE(V.IsZero());
  V.SetText("123e2147483647");
  EXPECT_TRUE(V.IsInfinite());

  for (const char* Bad : {"1e", "1.2.3", "", "-", "+", "1e99999999999", "   ", "abc", "1x", "e5", "1 e5", "1e2 ", "..",
                          "--1", "1e2.5"}) {
    THugeFloatBase W(20);
    W.SetInteger(77);
    try {
      W.SetText(Bad);
      ADD_FAILURE() << "no error for '" << Bad << "'";
    } catch (const EHugeError& E) {
      EXPECT_EQ(E.GetMessage(), "'" + std::string(Bad) + "' is not a valid floating point value");
    }
    EXPECT_TRUE(W.IsZero()) << Bad;
  }
}

TEST(HugeBase, TextAgainstMpfr) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (int32_t Precision : {10, 20, 30, 100}) {
    THugeFloatBase V(Precision);
    for (int Trial = 0; Trial < 300; ++Trial) {
      HugeRandomValue(V, Rng, 20);
      const std::string Text = V.GetText();
      // The text holds P significant digits, the last one rounded.
      THugeMpfr Written, Exact(V), Diff;
      ASSERT_EQ(mpfr_set_str(Written, Text.c_str(), 10, MPFR_RNDN), 0) << Text;
      mpfr_sub(Diff, Written, Exact, MPFR_RNDN);
      mpfr_div(Diff, Diff, Exact, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(Diff, MPFR_RNDN)), 0.51 * std::pow(10.0, 1 - Precision)) << Text;
      // Reading it back lands within the written digits.
      THugeFloatBase R(Precision);
      R.SetText(Text);
      THugeMpfr Read(R);
      mpfr_sub(Diff, Read, Written, MPFR_RNDN);
      mpfr_div(Diff, Diff, Written, MPFR_RNDN);
      EXPECT_LE(std::fabs(mpfr_get_d(Diff, MPFR_RNDN)), std::pow(2.0, -32.0 * (R.GetCount() - 2))) << Text;
    }
  }
}
