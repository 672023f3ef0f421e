#include "general/HugeBase.h"

#include <gtest/gtest.h>

#include <gmpxx.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <tuple>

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

namespace {

// The text form one multiplication by ten at a time: scale to one integer
// digit with single MulInt(10) or DivInt(10) steps, then take each digit from
// the top limb. The plain definition of the digits the fast conversion must
// give character for character.
std::string HugeBaseTextOneDigitAtATime(const THugeFloatBase& V) {
  if (V.IsNaN()) return "NAN";
  if (V.IsInfinite()) return V.GetNegative() ? "-INF" : "+INF";
  if (V.IsZero()) return "0";
  const int32_t P = V.GetPrecision();
  THugeFloatBase T(V);
  const int32_t N = T.GetCount();
  uint32_t* L = T.GetLimbs();
  int32_t D = 0;
  if (T.GetExponent() < 0) {
    for (; T.GetExponent() < 0; --D) T.MulInt(10);
  } else {
    for (; T.GetExponent() > 0 || L[N - 1] >= 10; ++D) T.DivInt(10);
    uint64_t Carry = static_cast<uint64_t>(D);
    for (int32_t I = 0; I < N - 1 && Carry != 0; ++I) {
      const uint64_t S = L[I] + Carry;
      L[I] = static_cast<uint32_t>(S);
      Carry = S >> 32;
    }
    if (Carry != 0 && L[N - 1] + Carry < 10) L[N - 1] += static_cast<uint32_t>(Carry);
  }
  std::string Digits;
  bool Raised = false;
  for (int32_t I = 0; I <= P; ++I) {
    if (Raised) L[N - 1] -= 10;
    Raised = false;
    uint32_t Digit = 0;
    if (T.GetExponent() == 0) {
      Digit = L[N - 1];
      std::memmove(L + 1, L, sizeof(uint32_t) * (N - 1));
      L[0] = 0;
      T.SetExponent(-1);
    }
    Digits += static_cast<char>('0' + Digit);
    if (L[N - 1] == 0) {
      L[N - 1] = 1;
      Raised = true;
    }
    T.MulInt(10);
  }
  if (Digits[P] > '4') {
    int32_t I = P - 1;
    for (; I >= 0 && Digits[I] == '9'; --I) Digits[I] = '0';
    if (I >= 0) {
      ++Digits[I];
    } else {
      Digits.insert(Digits.begin(), '1');
      ++D;
    }
  }
  Digits.resize(P);
  const bool Scientific = D > 9 || D >= P || D < -5;
  std::string Body;
  if (Scientific) Body = Digits.substr(0, 1) + "." + Digits.substr(1);
  else if (D < 0) Body = "0." + std::string(static_cast<size_t>(-D - 1), '0') + Digits;
  else Body = Digits.substr(0, D + 1) + "." + Digits.substr(D + 1);
  while (Body.back() == '0') Body.pop_back();
  if (Body.back() == '.') Body.pop_back();
  if (Scientific) Body += "e" + std::to_string(D);
  return (V.GetNegative() ? "-" : "") + Body;
}

// Count limbs of Z (its value as the limbs' integer; Z must fit them and
// fill the top one) at an exponent.
void HugeBaseTextSetLimbs(THugeFloatBase& V, const mpz_class& Z, int32_t Exponent) {
  const int32_t N = V.GetCount();
  V.SetInteger(1);
  std::memset(V.GetLimbs(), 0, sizeof(uint32_t) * N);
  size_t Written = 0;
  mpz_export(V.GetLimbs(), &Written, -1, sizeof(uint32_t), 0, 0, Z.get_mpz_t());
  ASSERT_LE(Written, static_cast<size_t>(N));
  ASSERT_NE(V.GetTopLimb(), 0u) << Z.get_str(16);
  V.SetExponent(Exponent);
}

// The values compared: plain precisions, and narrowed ones whose precision
// asks for more digits than the limbs hold (33 per limb), so that every bit
// the scaling leaves in the limbs reaches the text.
struct THugeBaseTextShape {
  int32_t Precision;
  int32_t Count;  // 0: the precision's own
};

constexpr THugeBaseTextShape HugeBaseTextShapes[] = {
    {2, 0},  {10, 0}, {19, 0},  {20, 0},  {29, 0},   {40, 0},   {77, 0},   {310, 0},
    {132, 4}, {198, 6}, {396, 12}, {1122, 34},
};

void HugeBaseTextApplyShape(THugeFloatBase& V, const THugeBaseTextShape& Shape) {
  if (Shape.Count != 0) V.SetCount(Shape.Count);
}

}  // namespace

// Limbs just around 2^(32 (Count + m)) / 10^j, where a product by ten
// carries or not after j steps, and around 10^j 2^(32 (Count - 1)), where a
// quotient by ten moves up a limb; decimal texts whose limbs repeat
// (0.1 is 1999...9 hex); runs of zero and all-one limbs.
TEST(HugeBase, TextMatchesOneDigitAtATimeOnEdges) {
  for (const THugeBaseTextShape& Shape : HugeBaseTextShapes) {
    THugeFloatBase V(Shape.Precision);
    HugeBaseTextApplyShape(V, Shape);
    const int32_t N = V.GetCount();
    const auto Expect = [&V, &Shape](const std::string& What) {
      EXPECT_EQ(V.GetText(), HugeBaseTextOneDigitAtATime(V))
          << What << " " << V.GetHexText() << " at " << Shape.Precision << " digits, " << V.GetCount() << " limbs";
    };
    for (int32_t J = 1; J <= 20; ++J) {
      mpz_class Ten;
      mpz_ui_pow_ui(Ten.get_mpz_t(), 10, static_cast<unsigned long>(J));
      // The least m at which 2^(32 (Count + m)) / 10^j fills the top limb.
      mpz_class Carrying = (mpz_class(1) << (32 * N)) / Ten;
      for (int32_t M = 1; mpz_sizeinbase(Carrying.get_mpz_t(), 2) <= static_cast<size_t>(32 * (N - 1)); ++M)
        Carrying = (mpz_class(1) << (32 * (N + M))) / Ten;
      const mpz_class MovingUp = Ten << (32 * (N - 1));
      for (int32_t Delta = -2; Delta <= 2; ++Delta) {
        for (int32_t Exponent : {-1, -2, -3, -40}) {
          HugeBaseTextSetLimbs(V, Carrying + Delta, Exponent);
          Expect("carrying");
        }
        if (mpz_sizeinbase(MovingUp.get_mpz_t(), 2) > static_cast<size_t>(32 * N)) continue;
        for (int32_t Exponent : {0, 1, 2, 40}) {
          HugeBaseTextSetLimbs(V, MovingUp + Delta, Exponent);
          Expect("moving up");
        }
      }
    }
    for (const char* Text : {"0.1", "1e-5", "0.3", "1e-300", "-7e-123", "1e300", "12345", "9.999999999999999999999e-7",
                             "99999999999999999999999", "4294967296", "4294967295", "1e9", "1e10", "0.5", "1e-10"}) {
      V.SetText(Text);
      Expect(Text);
    }
    for (const uint32_t Fill : {0u, 0xFFFFFFFFu, 0x99999999u}) {
      for (int32_t I = 0; I < N; ++I) V.SetLimb(I, Fill);
      V.SetLimb(N - 1, Fill == 0 ? 1u : Fill);
      for (int32_t Exponent : {-5, -1, 0, 3}) {
        V.SetExponent(Exponent);
        Expect("fill");
      }
    }
  }
}

TEST(HugeBase, TextMatchesOneDigitAtATimeOnRandomValues) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (const THugeBaseTextShape& Shape : HugeBaseTextShapes) {
    THugeFloatBase V(Shape.Precision);
    HugeBaseTextApplyShape(V, Shape);
    for (int Trial = 0; Trial < 200; ++Trial) {
      // Mostly near one, where the explorer's values are, sometimes far out.
      HugeRandomValue(V, Rng, Trial % 4 == 0 ? 60 : 2);
      EXPECT_EQ(V.GetText(), HugeBaseTextOneDigitAtATime(V))
          << V.GetHexText() << " at " << Shape.Precision << " digits, " << V.GetCount() << " limbs";
    }
  }
  // A long text, and the whole exponent range.
  for (const auto& [Precision, Count, ExponentRange] : {std::tuple{4000, 0, 60}, std::tuple{12, 0, HugeMaxExponent},
                                                       std::tuple{132, 4, HugeMaxExponent}}) {
    THugeFloatBase V(Precision);
    HugeBaseTextApplyShape(V, {Precision, Count});
    for (int Trial = 0; Trial < 20; ++Trial) {
      HugeRandomValue(V, Rng, ExponentRange);
      EXPECT_EQ(V.GetText(), HugeBaseTextOneDigitAtATime(V)) << V.GetHexText();
    }
  }
}
