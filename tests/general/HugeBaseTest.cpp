/*
 * Tests the storage, conversions, comparison and small-integer arithmetic of a float made of
 * 32-bit limbs. Limbs are stored lowest first, and the exponent counts whole limbs, with 0 putting
 * the top limb in the units place; tests often set or read both directly. Where the right answer
 * cannot be written down, as for random extended values and long constants, it comes from MPFR.
 * Special long doubles are built and taken apart as raw bits, which relies on the 80-bit x87
 * layout.
 */
#include "general/HugeBase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

#include "tests/general/HugeMpfr.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// Meant for valid numbers: SetText raises EHugeError on a bad text, and nothing here catches it.
THugeFloatBase FromText(int32_t Precision, const std::string& Text) {
  THugeFloatBase V(Precision);
  V.SetText(Text);
  return THugeFloatBase(V);
}

// Puts the mantissa in the low eight bytes and the sign with the 15-bit exponent in the next two.
// This is the way to get unnormals and chosen NaN patterns, which no literal yields.
long double MakeExtended(uint16_t SignExp, uint64_t Mantissa) {
  long double X = 0;
  std::memcpy(&X, &Mantissa, 8);
  std::memcpy(reinterpret_cast<uint8_t*>(&X) + 8, &SignExp, 2);
  return X;
}

// The inverse of MakeExtended. It reads just the ten bytes that carry the value, since the rest of
// a long double is padding.
void ExtendedBits(long double X, uint16_t& SignExp, uint64_t& Mantissa) {
  std::memcpy(&Mantissa, &X, 8);
  std::memcpy(&SignExp, reinterpret_cast<const uint8_t*>(&X) + 8, 2);
}

}  // namespace

TEST(HugeBase, LimbCountAndPrecision) {
  struct TCase {
    int32_t Digits, Count, Precision;
  };
  // Precision is held between 2 and 16384 and the limb count is even. The top limb may be as small
  // as 1, so it cannot be counted on for digits: four limbs leave 96 bits, about 28.9 digits, so
  // 28 digits fit and 29 need six limbs.
  const TCase Cases[] = {{-7, 4, 2},    {1, 4, 2},      {2, 4, 2},        {28, 4, 28},     {29, 6, 29},
                         {48, 6, 48},   {49, 8, 49},    {67, 8, 67},      {68, 10, 68},    {100, 12, 100},
                         {1000, 106, 1000}, {16384, 1702, 16384}, {20000, 1702, 16384}};
  for (const TCase& C : Cases) {
    EXPECT_EQ(HugeLimbCount(C.Digits), C.Count) << C.Digits;
    THugeFloatBase V(C.Digits);
    EXPECT_EQ(V.GetCount(), C.Count) << C.Digits;
    EXPECT_EQ(V.GetPrecision(), C.Precision) << C.Digits;
    EXPECT_TRUE(V.IsZero());
  }
  THugeFloatBase V(20);
  V.SetPrecision(100);  // a second allocation replaces the first
  EXPECT_EQ(V.GetCount(), 12);
  EXPECT_TRUE(V.IsZero());
}

TEST(HugeBase, IntegersAndCopies) {
  THugeFloatBase V(20);
  // The magnitude, 2^31, does not fit an int32_t but does fit an unsigned limb, with the sign kept
  // apart.
  V.SetInteger(INT32_MIN);
  EXPECT_EQ(V.GetTopLimb(), 0x80000000u);
  EXPECT_TRUE(V.GetNegative());
  EXPECT_EQ(V.GetExponent(), 0);
  EXPECT_EQ(V.Round(), INT32_MIN);

  const THugeFloatBase I(20, -7);
  EXPECT_EQ(I.GetTopLimb(), 7u);
  EXPECT_TRUE(I.GetNegative());
  const THugeFloatBase C(I);
  EXPECT_TRUE(C.IsEqual(I));

  // Assign aligns at the most significant limb.
  THugeFloatBase Wide(60);  // 8 limbs
  // Each limb gets its own value, so a copy shifted by one limb would show. The narrow value must
  // receive 0x104 to 0x107, the upper half, under the same exponent.
  for (int32_t K = 0; K < 8; ++K) Wide.SetLimb(K, 0x100u + K);
  Wide.SetExponent(-3);
  THugeFloatBase Narrow(20);
  Narrow.Assign(Wide);
  EXPECT_EQ(Narrow.GetExponent(), -3);
  for (int32_t K = 0; K < 4; ++K) EXPECT_EQ(Narrow.GetLimb(K), 0x104u + K);
  Wide.Assign(Narrow);
  // Limbs the source does not have are cleared; the old 0x100 to 0x103 must not survive.
  for (int32_t K = 0; K < 4; ++K) EXPECT_EQ(Wide.GetLimb(K), 0u);
  for (int32_t K = 4; K < 8; ++K) EXPECT_EQ(Wide.GetLimb(K), 0x100u + K);
  EXPECT_EQ(Wide.GetCount(), 8);
}

TEST(HugeBase, ExtendedSpecialCases) {
  THugeFloatBase V(40);
  V.SetExtended(1.0L);
  EXPECT_EQ(V.GetExponent(), 0);
  EXPECT_EQ(V.GetTopLimb(), 1u);
  EXPECT_EQ(V.GetLimb(V.GetCount() - 2), 0u);
  V.SetExtended(0.5L);
  // The top limb of a nonzero value is nonzero, so 0.5 is stored as 2^31 one limb below the units.
  EXPECT_EQ(V.GetExponent(), -1);
  EXPECT_EQ(V.GetTopLimb(), 0x80000000u);

  V.SetExtended(-0.0L);
  EXPECT_TRUE(V.IsZero());
  // V keeps the sign of a negative zero, but GetExtended returns a plain zero for it. A value too
  // small for the format, at the end of this test, does keep its sign.
  EXPECT_TRUE(V.GetNegative());
  EXPECT_FALSE(std::signbit(V.GetExtended()));

  V.SetExtended(-std::numeric_limits<long double>::infinity());
  EXPECT_TRUE(V.IsInfinite());
  EXPECT_TRUE(V.GetNegative());
  EXPECT_EQ(V.GetExtended(), -std::numeric_limits<long double>::infinity());

  // Any NaN comes back as the one NaN with a clear sign.
  V.SetExtended(MakeExtended(0xFFFF, 0xC000000000000001ull));
  EXPECT_TRUE(V.IsNaN());
  uint16_t SignExp;
  uint64_t Mantissa;
  ExtendedBits(V.GetExtended(), SignExp, Mantissa);
  // Compared as bits, since a NaN is not equal even to itself.
  EXPECT_EQ(SignExp, 0x7FFF);
  EXPECT_EQ(Mantissa, 0xFFFFFFFFFFFFFFFFull);

  // Unnormals (integer bit clear with a nonzero exponent, also 7FFF) raise;
  // the sign is taken, the rest is left as it was.
  for (uint16_t Exp : {uint16_t(0x3FFF), uint16_t(0x7FFF)}) {
    // A known positive value, so that afterwards the new sign and the untouched limb can be told
    // apart.
    V.SetInteger(5);
    try {
      V.SetExtended(MakeExtended(0x8000 | Exp, 0x4000000000000000ull));
      FAIL() << "no error for an unnormal";
    } catch (const EHugeError& E) {
      EXPECT_EQ(E.GetMessage(), "Invalid floating point operation");
    }
    EXPECT_TRUE(V.GetNegative());
    EXPECT_EQ(V.GetTopLimb(), 5u);
  }

  // Out of the extended range: infinity with its sign, a signed zero.
  V.SetInteger(-1);
  // 4096 limbs are a factor of 2^131072, while an extended value ends below 2^16384.
  V.SetExponent(4096);
  EXPECT_EQ(V.GetExtended(), -std::numeric_limits<long double>::infinity());
  V.SetExponent(-4096);
  const long double Z = V.GetExtended();
  EXPECT_EQ(Z, 0.0L);
  EXPECT_TRUE(std::signbit(Z));
}

TEST(HugeBase, ExtendedRoundTrip) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (int32_t Precision : {20, 40, 1000}) {
    THugeFloatBase V(Precision);
    for (int Trial = 0; Trial < 3000; ++Trial) {
      // Every tenth trial is a denormal with exponent field 0. The others range from 1 to 0x7FFE,
      // so 0x7FFF, the field of infinities and NaNs, is not drawn.
      const uint16_t Exp = static_cast<uint16_t>(Trial % 10 == 0 ? 0 : 1 + Rng() % 0x7FFE);
      // The random shift also yields mantissas with few significant bits; for normal numbers the
      // integer bit is then set again.
      uint64_t Mantissa = Rng() >> (Rng() % 64);
      if (Exp != 0) Mantissa |= 0x8000000000000000ull;
      else Mantissa &= ~0x8000000000000000ull;  // a denormal proper
      // A zero mantissa with a zero exponent would be zero itself, so the smallest denormal is
      // used instead.
      if (Exp == 0 && Mantissa == 0) Mantissa = 1;
      const uint16_t SignExp = static_cast<uint16_t>(Exp | (Rng() % 2 ? 0x8000 : 0));
      const long double X = MakeExtended(SignExp, Mantissa);
      V.SetExtended(X);
      // No bit is lost: the value is exactly X.
      THugeMpfr Exact;
      mpfr_set_ld(Exact, X, MPFR_RNDN);
      THugeMpfr Got(V);
      ASSERT_EQ(mpfr_cmp(Got, Exact), 0) << V.GetHexText();
      const long double Back = V.GetExtended();
      if (Exp == 0) {
        // Below the normal range: a signed zero.
        EXPECT_EQ(Back, 0.0L);
        EXPECT_EQ(std::signbit(Back), std::signbit(X));
      } else {
        // Ten bytes, not sizeof, because the padding need not match.
        EXPECT_EQ(std::memcmp(&Back, &X, 10), 0);
      }
    }
  }
}

TEST(HugeBase, CompareMagnitudes) {
  const int32_t Unordered = INT32_MIN;
  auto Make = [](int32_t N, int32_t Exponent = 0) {
    auto V = std::make_unique<THugeFloatBase>(40);  // 6 limbs
    V->SetInteger(N);
    V->SetExponent(Exponent);
    return V;
  };
  auto Inf = [](bool Negative) {
    auto V = std::make_unique<THugeFloatBase>(40);
    V->SetKind(hkInfinity);
    V->SetNegative(Negative);
    return V;
  };
  auto NaN = std::make_unique<THugeFloatBase>(40);
  NaN->SetKind(hkNaN);
  auto One = Make(1), Two = Make(2), Big = Make(1, 1), Zero = Make(0), MinusOne = Make(-1), MinusTwo = Make(-2);
  auto NegZero = Make(0);
  NegZero->SetNegative(true);
  auto OneLow = Make(1);
  OneLow->SetLimb(0, 1);  // differs from 1 in the lowest limb
  auto OneSecond = Make(1);
  OneSecond->SetLimb(1, 1);  // differs in the second limb (the upper limb of the lowest pair)
  auto OneThird = Make(1);
  OneThird->SetLimb(2, 1);
  auto PInf = Inf(false), NInf = Inf(true), MinusBig = Make(-1, 1);

  struct TCase {
    const THugeFloatBase& A;
    const THugeFloatBase& B;
    int32_t Expected;
  };
  // The sign of the result gives the order, its size the place where the values part: 4096 for a
  // different sign, exponent or kind, otherwise K + 1 for the highest differing limb K. So 1
  // against 2 in six limbs gives -6. Counts end at 1702, so the two meanings cannot collide. Two
  // infinities of the same sign are unordered, not equal.
  const TCase Cases[] = {
      {*PInf, *PInf, Unordered},             {*NInf, *NInf, Unordered},           {*PInf, *NInf, 4096},
      {*NInf, *One, -4096},                  {*One, *PInf, -4096},                {*One, *NInf, 4096},
      {*NaN, *One, Unordered},               {*One, *NaN, Unordered},             {*NaN, *NaN, Unordered},
      {*Zero, *NegZero, 0},                  {*Zero, *One, -4096},                {*Zero, *MinusOne, 4096},
      {*One, *Zero, 4096},                   {*MinusOne, *Zero, -4096},           {*MinusOne, *One, -4096},
      {*One, *Big, -4096},                   {*Big, *One, 4096},                  {*MinusOne, *MinusBig, 4096},
      {*One, *Two, -6},                      {*Two, *One, 6},                     {*MinusOne, *MinusTwo, 6},
      {*OneLow, *One, 1},                    {*One, *OneLow, -1},                 {*OneSecond, *One, 2},
      {*OneThird, *One, 3},                  {*One, *One, 0},
  };
  for (size_t I = 0; I < std::size(Cases); ++I)
    EXPECT_EQ(Cases[I].A.Compare(Cases[I].B), Cases[I].Expected) << "case " << I;

  // Only the common top limbs count.
  THugeFloatBase Short(20);  // 4 limbs
  // Lined up at the top, Short's lowest limb faces limb 2 of the six. The difference in OneLow's
  // limb 0 falls below that and is not seen; the one in OneThird's limb 2 counts as the lowest
  // limb, hence 1.
  Short.SetInteger(1);
  EXPECT_EQ(OneLow->Compare(Short), 0);
  EXPECT_EQ(OneThird->Compare(Short), 1);
  EXPECT_EQ(One->CompareInt(2), -6);
  EXPECT_EQ(Big->CompareInt(-5), 4096);

  // IsEqual is stricter than Compare, which gives 0 for this pair: it also looks at the sign.
  EXPECT_FALSE(Zero->IsEqual(*NegZero));
  EXPECT_EQ(NaN->Sign(), Unordered);
  EXPECT_EQ(Zero->Sign(), 0);
  EXPECT_EQ(NegZero->Sign(), 0);
  EXPECT_EQ(NInf->Sign(), -1);
  EXPECT_EQ(Two->Sign(), 1);
}

TEST(HugeBase, IntegerConversions) {
  struct TCase {
    const char* Text;
    int32_t Round, Trunc, Ceil, Floor;
  };
  // Round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Results outside int32_t
  // stop at its ends. 3e9 still fits one limb and has to be caught by its size, while 5e12 exceeds
  // 2^32 and needs a second integer limb.
  const TCase Cases[] = {
      {"0.25", 0, 0, 1, 0},
      {"-0.25", 0, 0, 0, -1},
      {"-2.5", -3, -2, -2, -3},
      {"2.5", 3, 2, 3, 2},
      {"0.5", 1, 0, 1, 0},
      {"7", 7, 7, 7, 7},
      {"-7", -7, -7, -7, -7},
      {"1e-30", 0, 0, 1, 0},
      {"3e9", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {"-3e9", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {"5e12", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {"2147483647.5", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
      {"-2147483648.5", INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN},
      {"0", 0, 0, 0, 0},
  };
  for (const TCase& C : Cases) {
    const THugeFloatBase V = FromText(30, C.Text);
    EXPECT_EQ(V.Round(), C.Round) << C.Text;
    EXPECT_EQ(V.Trunc(), C.Trunc) << C.Text;
    EXPECT_EQ(V.Ceil(), C.Ceil) << C.Text;
    EXPECT_EQ(V.Floor(), C.Floor) << C.Text;
  }
  THugeFloatBase V(20);
  V.SetKind(hkNaN);
  // NaN gives the same number as negative infinity, so the result alone does not tell them apart.
  EXPECT_EQ(V.Round(), INT32_MIN);
  V.SetKind(hkInfinity);
  EXPECT_EQ(V.Round(), INT32_MAX);
  V.SetNegative(true);
  EXPECT_EQ(V.Floor(), INT32_MIN);
}

TEST(HugeBase, SmallIntegerArithmetic) {
  THugeFloatBase V(20);
  V.SetKind(hkInfinity);
  // Infinity times zero is the case that yields NaN; dividing by zero yields infinity, even for a
  // zero dividend.
  V.MulInt(0);
  EXPECT_TRUE(V.IsNaN());
  V.SetInteger(0);
  V.DivInt(0);
  EXPECT_TRUE(V.IsInfinite());
  V.SetInteger(6);
  V.MulInt(-7);
  EXPECT_EQ(V.CompareInt(-42), 0);
  V.DivInt(-4);
  EXPECT_EQ(V.GetText(), "10.5");
  V.SetInteger(3);
  V.MulInt(0);
  EXPECT_TRUE(V.IsZero());

  // Carry out of the top limb.
  V.SetInteger(0);
  // The largest top limb plus 1 is 2^32, so the value must move up a limb: exponent 1, top limb 1,
  // the next one 0.
  V.SetLimb(V.GetCount() - 1, 0xFFFFFFFFu);
  V.AddInt(1);
  EXPECT_EQ(V.GetExponent(), 1);
  EXPECT_EQ(V.GetTopLimb(), 1u);
  EXPECT_EQ(V.GetLimb(V.GetCount() - 2), 0u);
  V.SetText("0.5");
  // 0.5 has exponent -1, so its limbs must move down one place before 3 can go into the units
  // limb.
  V.AddInt(3);
  EXPECT_EQ(V.GetText(), "3.5");
  V.SetInteger(1);
  // Exponent 4096 is the last one allowed. The product 2^30 still fits the top limb; times 16 it
  // becomes 2^34, which would need exponent 4097 and so turns infinite.
  V.SetExponent(4096);
  V.MulInt(1 << 30);
  V.MulInt(16);
  EXPECT_TRUE(V.IsInfinite());
  V.SetInteger(1);
  V.SetExponent(-4096);
  // A third is below one unit of the top limb, so it would need exponent -4097 and becomes zero.
  V.DivInt(3);
  EXPECT_TRUE(V.IsZero());

  V.SetText("-2.5");
  V.Frac();
  EXPECT_EQ(V.GetText(), "-0.5");
  V.SetText("0.75");
  V.Int();
  EXPECT_TRUE(V.IsZero());
  V.SetText("3");
  V.Frac();
  EXPECT_TRUE(V.IsZero());
  // 5e15 lies above 2^32 and has no fraction, so Int must leave both integer limbs alone.
  V.SetText("-5e15");  // exponent 1
  V.Int();
  EXPECT_EQ(V.GetText(), "-5e15");
  V.SetInteger(1);
  V.SetExponent(1);  // 2^32
  // With exponent 1 the units are in the second limb from the top and the fraction starts in the
  // third: 2^30 / 2^32 = 0.25. Frac clears two integer limbs, so the rest moves up by two and the
  // exponent falls from 1 to -1.
  V.SetLimb(V.GetCount() - 3, 0x40000000u);  // + 0.25
  V.Frac();
  EXPECT_EQ(V.GetExponent(), -1);
  EXPECT_EQ(V.GetText(), "0.25");
}

TEST(HugeBase, Constants) {
  THugeMpfr Pi, E, Ln2, Log2E, One;
  mpfr_const_pi(Pi, MPFR_RNDN);
  mpfr_set_ui(One, 1, MPFR_RNDN);
  mpfr_exp(E, One, MPFR_RNDN);
  mpfr_const_log2(Ln2, MPFR_RNDN);
  mpfr_ui_div(Log2E, 1, Ln2, MPFR_RNDN);
  struct TCase {
    // A pointer to member, so the four loaders can share one loop.
    void (THugeFloatBase::*Load)();
    mpfr_ptr Exact;
    int32_t Exponent;
  };
  const TCase Cases[] = {{&THugeFloatBase::LoadPi, Pi, 0},
                         {&THugeFloatBase::LoadE, E, 0},
                         {&THugeFloatBase::LoadLn2, Ln2, -1},
                         {&THugeFloatBase::LoadLog2E, Log2E, 0}};
  for (const TCase& C : Cases) {
    // 16384 is the precision cap, so the check covers the longest constant a value can hold.
    for (int32_t Precision : {20, 100, 16384}) {
      THugeFloatBase V(Precision);
      // Set beforehand to show that loading a constant clears an old sign.
      V.SetNegative(true);
      (V.*C.Load)();
      EXPECT_FALSE(V.GetNegative());
      EXPECT_EQ(V.GetExponent(), C.Exponent);
      // Truncated: below the constant by less than one unit of the last limb.
      const double Short = HugeLimbShortfall(V, C.Exact);
      EXPECT_GE(Short, 0.0) << Precision;
      EXPECT_LT(Short, 1.0) << Precision;
    }
  }
  // The tables run from the most significant limb down, opposite to the limbs of a value. Pi
  // starts with its integer part 3; ln 2 is below 1, so its table starts with the first fraction
  // limb.
  EXPECT_EQ(HugePiTable[0], 3u);
  EXPECT_EQ(HugePiTable[1], 0x243F6A88u);
  EXPECT_EQ(HugeLn2Table[0], 0xB17217F7u);
}

TEST(HugeBase, RandomAndViews) {
  THugeFloatBase V(100);
  for (int I = 0; I < 50; ++I) {
    V.Random();
    // A nonzero top limb at exponent -1 keeps the random value at 2^-32 or more and below 1.
    EXPECT_EQ(V.GetExponent(), -1);
    EXPECT_NE(V.GetTopLimb(), 0u);
    EXPECT_LT(V.CompareInt(1), 0);
  }
  uint32_t* const Limbs = V.GetLimbs();
  try {
    THugeView View(&V);
    View.Narrow(4);
    EXPECT_EQ(V.GetCount(), 4);
    // Narrowing drops low limbs by moving the limb pointer up: from 12 limbs to 4 it moves by 8.
    // The next call, to 8 limbs, gives an offset of 4, so the width is counted from the full value
    // and a view can also widen again.
    EXPECT_EQ(V.GetLimbs(), Limbs + 8);
    View.Narrow(8);
    EXPECT_EQ(V.GetLimbs(), Limbs + 4);
    // Leaves the scope by an exception, so the view's destructor has to restore the count and the
    // pointer while the stack unwinds.
    throw EHugeError("passing");
  } catch (const EHugeError&) {
  }
  EXPECT_EQ(V.GetCount(), 12);
  EXPECT_EQ(V.GetLimbs(), Limbs);
}
