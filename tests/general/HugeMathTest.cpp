#include "general/HugeMath.h"

#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "tests/general/HugeMpfr.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

const int32_t PrecisionsByCount[] = {20, 40, 100, 1000};  // 4, 6, 12 and 106 limbs

std::unique_ptr<THugeFloatMath> Value(int32_t Precision, const char* Text) {
  auto V = std::make_unique<THugeFloatMath>(Precision);
  V->SetText(Text);
  return V;
}

std::unique_ptr<THugeFloatMath> Special(int32_t Precision, THugeKind Kind, bool Negative) {
  auto V = std::make_unique<THugeFloatMath>(Precision);
  V->SetKind(Kind);
  V->SetNegative(Negative);
  return V;
}

// |Got - Ref| in units of the last limb of a value at the scale of max(|Scale|, 1).
double ScaledError(const THugeFloatBase& Got, mpfr_srcptr Ref, mpfr_srcptr Scale, int32_t Count) {
  THugeMpfr D;
  THugeMpfr V(Got);
  mpfr_sub(D, V, Ref, MPFR_RNDN);
  mpfr_abs(D, D, MPFR_RNDN);
  int64_t E = 0;
  if (mpfr_cmpabs_ui(Scale, 1) > 0) E = (mpfr_get_exp(Scale) - 1) / 32;  // limb exponent of the scale
  mpfr_mul_2si(D, D, -32L * (E - Count + 1), MPFR_RNDN);
  return mpfr_get_d(D, MPFR_RNDN);
}

// |Got - Ref| / |Ref| in units of 2^(-32 (Count - 1)), the relative weight of
// the last limb of a value whose top limb is 1.
double RelativeError(const THugeFloatBase& Got, mpfr_srcptr Ref, int32_t Count) {
  THugeMpfr D;
  THugeMpfr V(Got);
  mpfr_sub(D, V, Ref, MPFR_RNDN);
  mpfr_div(D, D, Ref, MPFR_RNDN);
  mpfr_abs(D, D, MPFR_RNDN);
  mpfr_mul_2si(D, D, 32L * (Count - 1), MPFR_RNDN);
  return mpfr_get_d(D, MPFR_RNDN);
}

// A random nonzero value with |x| <= 2^10.
void RandomArgument(THugeFloatBase& V, std::mt19937_64& Rng) {
  HugeRandomValue(V, Rng, 2);
  if (V.GetExponent() > 0) V.SetExponent(0);
  if (V.GetExponent() == 0) {
    const uint32_t Top = V.GetTopLimb() % 1024;
    V.SetLimb(V.GetCount() - 1, Top == 0 ? 1 : Top);
  }
}

// ---------------------------------------------------------------- against MPFR

enum TDomain { dmAny, dmPositive, dmUnit };

struct TFunctionCase {
  const char* Name;
  void (*Huge)(THugeFloatMath&);
  int (*Ref)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  TDomain Domain;
  // Allowed error in units of the last limb at the scale max(|x|, |f(x)|, 1),
  // per unit of that magnitude: the limb-granular normalisation gives a value
  // near 1 (x y^2 in the square root, x e^-y in the logarithm) and the reduced
  // angle of a large argument only Count - 1 limbs below the units limb, so the
  // error grows with the magnitude of the argument or the result.
  double Tolerance;
};

const TFunctionCase FunctionCases[] = {
    {"Sqrt", [](THugeFloatMath& X) { X.Sqrt(); }, mpfr_sqrt, dmPositive, 2},
    {"Sin", [](THugeFloatMath& X) { X.Sin(); }, mpfr_sin, dmAny, 2},
    {"Cos", [](THugeFloatMath& X) { X.Cos(); }, mpfr_cos, dmAny, 2},
    {"ArcTan", [](THugeFloatMath& X) { X.ArcTan(); }, mpfr_atan, dmAny, 2},
    {"ArcSin", [](THugeFloatMath& X) { X.ArcSin(); }, mpfr_asin, dmUnit, 2},
    {"ArcCos", [](THugeFloatMath& X) { X.ArcCos(); }, mpfr_acos, dmUnit, 2},
    // The Newton step inherits the exponential's rounding, which at 106
    // limbs reaches about 10 units (seeds 1914763685 and 1150078332 gave
    // 9.0 and 10.1 for arguments just below 1).
    {"Log", [](THugeFloatMath& X) { X.Log(); }, mpfr_log, dmPositive, 16},
};

void PrintTo(const TFunctionCase& F, std::ostream* Os) { *Os << F.Name; }

// One test per function, so that they run side by side.
class HugeMathFunction : public testing::TestWithParam<TFunctionCase> {};

TEST_P(HugeMathFunction, AgreesWithMpfr) {
  const TFunctionCase& F = GetParam();
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (int32_t Precision : PrecisionsByCount) {
    const int Samples = Precision >= 1000 ? 6 : 60;
    for (int K = 0; K < Samples; ++K) {
      THugeFloatMath X(Precision);
      RandomArgument(X, Rng);
      if (F.Domain == dmPositive) X.SetNegative(false);
      if (F.Domain == dmUnit && X.GetExponent() >= 0) X.SetExponent(-1);
      THugeMpfr Arg(X);
      THugeMpfr Ref;
      F.Ref(Ref, Arg, MPFR_RNDN);
      const std::string Text = X.GetHexText();
      F.Huge(X);
      THugeMpfr Scale;
      mpfr_abs(Scale, Arg, MPFR_RNDN);
      if (mpfr_cmpabs(Ref, Scale) > 0) mpfr_abs(Scale, Ref, MPFR_RNDN);
      double Magnitude = std::max(1.0, mpfr_get_d(Scale, MPFR_RNDN));
      if (F.Domain == dmUnit) {
        // Arc sine and cosine go through sqrt(1 - x^2): near +-1 the rounding
        // of 1 - x^2 in its last limb grows by 1 / sqrt(1 - x^2).
        const double A = mpfr_get_d(Arg, MPFR_RNDN);
        Magnitude /= std::sqrt(std::max(1e-300, 1 - A * A));
      }
      EXPECT_LE(ScaledError(X, Ref, Scale, X.GetCount()), F.Tolerance * Magnitude)
          << F.Name << " of " << Text << " at " << X.GetCount() << " limbs gives " << X.GetHexText();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(HugeMathTest, HugeMathFunction, testing::ValuesIn(FunctionCases),
                         [](const testing::TestParamInfo<TFunctionCase>& Info) { return std::string(Info.param.Name); });

// The exponential multiplies the argument by log2 e before it splits off the
// power of two, so its relative error grows with |x|.
TEST(HugeMathTest, ExpAgreesWithMpfr) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (int32_t Precision : PrecisionsByCount) {
    const int Samples = Precision >= 1000 ? 6 : 60;
    for (int K = 0; K < Samples; ++K) {
      THugeFloatMath X(Precision);
      RandomArgument(X, Rng);
      THugeMpfr Arg(X);
      THugeMpfr Ref;
      mpfr_exp(Ref, Arg, MPFR_RNDN);
      const std::string Text = X.GetHexText();
      X.Exp();
      const double Magnitude = std::max(1.0, std::fabs(mpfr_get_d(Arg, MPFR_RNDN)));
      EXPECT_LE(RelativeError(X, Ref, X.GetCount()), 16 * Magnitude)
          << "Exp of " << Text << " at " << X.GetCount() << " limbs";
    }
  }
}

TEST(HugeMathTest, ArcTan2AgreesWithMpfr) {
  const TTestSeed Seed;
  std::mt19937_64 Rng(Seed);
  for (int32_t Precision : PrecisionsByCount) {
    const int Samples = Precision >= 1000 ? 6 : 60;
    for (int K = 0; K < Samples; ++K) {
      THugeFloatMath Y(Precision), X(Precision);
      RandomArgument(Y, Rng);
      RandomArgument(X, Rng);
      THugeMpfr YR(Y), XR(X), Ref;
      mpfr_atan2(Ref, YR, XR, MPFR_RNDN);
      const std::string Text = Y.GetHexText() + " / " + X.GetHexText();
      Y.ArcTan2(X);
      // Y / X is formed first: its rounding counts at the scale of the quotient.
      THugeMpfr Quotient;
      mpfr_div(Quotient, YR, XR, MPFR_RNDN);
      mpfr_abs(Quotient, Quotient, MPFR_RNDN);
      const double Magnitude = std::max(1.0, std::min(4.0, mpfr_get_d(Quotient, MPFR_RNDN)));
      EXPECT_LE(ScaledError(Y, Ref, Ref, Y.GetCount()), 2 * Magnitude) << "ArcTan2 of " << Text;
    }
  }
}

TEST(HugeMathTest, ExpOfLogReturnsTheArgument) {
  for (int32_t Precision : PrecisionsByCount) {
    for (const char* Text : {"2", "0.001", "12345.678"}) {
      THugeFloatMath X(Precision);
      X.SetText(Text);
      THugeFloatMath Original(X);
      X.Log();
      const double Magnitude = std::max(1.0, std::fabs(static_cast<double>(X.GetExtended())));
      X.Exp();
      THugeMpfr Ref(Original);
      EXPECT_LE(RelativeError(X, Ref, X.GetCount()), 16 * Magnitude) << Text << " at " << X.GetCount() << " limbs";
    }
  }
}

// ---------------------------------------------------------------- special values

enum TExpect { exUnchanged, exNaN, exPlusInf, exMinusInf, exOne, exZero };

struct TSpecialCase {
  const char* Name;
  void (*Apply)(THugeFloatMath&);
  THugeKind Kind;
  bool Negative;
  TExpect Expect;
};

const TSpecialCase SpecialCases[] = {
    {"Scale", [](THugeFloatMath& X) { X.ScaleByPowerOfTwo(5); }, hkNaN, false, exUnchanged},
    {"Scale", [](THugeFloatMath& X) { X.ScaleByPowerOfTwo(5); }, hkInfinity, false, exUnchanged},
    {"Scale", [](THugeFloatMath& X) { X.ScaleByPowerOfTwo(-5); }, hkInfinity, true, exUnchanged},
    {"Scale", [](THugeFloatMath& X) { X.ScaleByPowerOfTwo(5); }, hkFinite, false, exUnchanged},
    {"Sqrt", [](THugeFloatMath& X) { X.Sqrt(); }, hkNaN, false, exUnchanged},
    {"Sqrt", [](THugeFloatMath& X) { X.Sqrt(); }, hkInfinity, false, exUnchanged},
    {"Sqrt", [](THugeFloatMath& X) { X.Sqrt(); }, hkInfinity, true, exUnchanged},
    {"Sqrt", [](THugeFloatMath& X) { X.Sqrt(); }, hkFinite, true, exUnchanged},  // -0
    {"Sin", [](THugeFloatMath& X) { X.Sin(); }, hkNaN, false, exUnchanged},
    {"Sin", [](THugeFloatMath& X) { X.Sin(); }, hkInfinity, false, exUnchanged},
    {"Sin", [](THugeFloatMath& X) { X.Sin(); }, hkInfinity, true, exUnchanged},
    {"Sin", [](THugeFloatMath& X) { X.Sin(); }, hkFinite, false, exUnchanged},
    {"Cos", [](THugeFloatMath& X) { X.Cos(); }, hkNaN, false, exUnchanged},
    {"Cos", [](THugeFloatMath& X) { X.Cos(); }, hkInfinity, false, exUnchanged},
    {"Cos", [](THugeFloatMath& X) { X.Cos(); }, hkInfinity, true, exUnchanged},
    {"Cos", [](THugeFloatMath& X) { X.Cos(); }, hkFinite, true, exOne},
    {"ArcTan", [](THugeFloatMath& X) { X.ArcTan(); }, hkNaN, false, exUnchanged},
    {"ArcTan", [](THugeFloatMath& X) { X.ArcTan(); }, hkInfinity, false, exUnchanged},
    {"ArcTan", [](THugeFloatMath& X) { X.ArcTan(); }, hkInfinity, true, exUnchanged},
    {"ArcTan", [](THugeFloatMath& X) { X.ArcTan(); }, hkFinite, false, exUnchanged},
    {"Log", [](THugeFloatMath& X) { X.Log(); }, hkNaN, false, exUnchanged},
    {"Log", [](THugeFloatMath& X) { X.Log(); }, hkInfinity, false, exUnchanged},
    {"Log", [](THugeFloatMath& X) { X.Log(); }, hkInfinity, true, exNaN},
    {"Log", [](THugeFloatMath& X) { X.Log(); }, hkFinite, false, exMinusInf},
    {"Log", [](THugeFloatMath& X) { X.Log(); }, hkFinite, true, exMinusInf},  // -0
    {"Exp", [](THugeFloatMath& X) { X.Exp(); }, hkNaN, false, exUnchanged},
    {"Exp", [](THugeFloatMath& X) { X.Exp(); }, hkInfinity, false, exUnchanged},
    {"Exp", [](THugeFloatMath& X) { X.Exp(); }, hkInfinity, true, exUnchanged},
    {"Exp", [](THugeFloatMath& X) { X.Exp(); }, hkFinite, false, exOne},
    {"ArcSin", [](THugeFloatMath& X) { X.ArcSin(); }, hkNaN, false, exNaN},
    {"ArcCos", [](THugeFloatMath& X) { X.ArcCos(); }, hkNaN, false, exNaN},
};

TEST(HugeMathTest, SpecialValues) {
  for (const TSpecialCase& C : SpecialCases) {
    SCOPED_TRACE(testing::Message() << C.Name << " kind " << int(C.Kind) << (C.Negative ? " negative" : ""));
    auto X = Special(20, C.Kind, C.Negative);  // a finite special value is a zero
    THugeFloatMath Before(*X);
    C.Apply(*X);
    switch (C.Expect) {
      case exUnchanged:
        EXPECT_TRUE(X->IsEqual(Before));
        break;
      case exNaN:
        EXPECT_TRUE(X->IsNaN());
        break;
      case exPlusInf:
      case exMinusInf:
        EXPECT_TRUE(X->IsInfinite());
        EXPECT_EQ(X->GetNegative(), C.Expect == exMinusInf);
        break;
      case exOne:
        EXPECT_EQ(X->CompareInt(1), 0);
        EXPECT_FALSE(X->GetNegative());
        break;
      case exZero:
        EXPECT_TRUE(X->IsZero());
        break;
    }
  }
}

// Negative finite arguments: the odd functions mirror, Cos ignores the sign,
// Exp takes the reciprocal, Sqrt and Log give a NaN.
TEST(HugeMathTest, NegativeArguments) {
  for (int32_t Precision : {20, 100}) {
    for (const char* Text : {"0.3", "2.5", "100.75"}) {
      auto Run = [&](void (THugeFloatMath::*F)(), bool Negative) {
        auto X = Value(Precision, Text);
        X->SetNegative(Negative);
        ((*X).*F)();
        return X;
      };
      auto S = Run(&THugeFloatMath::Sin, true);
      S->Negate();
      EXPECT_TRUE(S->IsEqual(*Run(&THugeFloatMath::Sin, false))) << Text;
      EXPECT_TRUE(Run(&THugeFloatMath::Cos, true)->IsEqual(*Run(&THugeFloatMath::Cos, false))) << Text;
      auto A = Run(&THugeFloatMath::ArcTan, true);
      A->Negate();
      EXPECT_TRUE(A->IsEqual(*Run(&THugeFloatMath::ArcTan, false))) << Text;
      auto E = Run(&THugeFloatMath::Exp, false);
      E->Recip();
      EXPECT_TRUE(Run(&THugeFloatMath::Exp, true)->IsEqual(*E)) << Text;
      EXPECT_TRUE(Run(&THugeFloatMath::Sqrt, true)->IsNaN()) << Text;
      EXPECT_TRUE(Run(&THugeFloatMath::Log, true)->IsNaN()) << Text;
    }
  }
}

// ---------------------------------------------------------------- exact cases

void ExpectSame(const THugeFloatBase& Got, const THugeFloatBase& Expected, const char* What) {
  EXPECT_EQ(Got.Compare(Expected), 0) << What << ": " << Got.GetHexText() << " expected " << Expected.GetHexText();
}

TEST(HugeMathTest, ExactCases) {
  for (int32_t Precision : PrecisionsByCount) {
    SCOPED_TRACE(testing::Message() << "precision " << Precision);
    THugeFloatMath Pi(Precision), HalfPi(Precision), Zero(Precision), One(Precision, 1), MinusOne(Precision, -1);
    Pi.LoadPi();
    HalfPi.LoadPi();
    HalfPi.Half();
    THugeFloatMath MinusPi(Pi), MinusHalfPi(HalfPi);
    MinusPi.Negate();
    MinusHalfPi.Negate();

    THugeFloatMath X(Precision);
    X.SetText("4");
    X.Sqrt();
    ExpectSame(X, THugeFloatMath(Precision, 2), "Sqrt(4)");

    X.LoadPi();
    X.Sin();
    EXPECT_TRUE(X.IsZero()) << "Sin(pi) " << X.GetHexText();
    X.LoadPi();
    X.Cos();
    ExpectSame(X, MinusOne, "Cos(pi)");
    X.Clear();
    X.Cos();
    ExpectSame(X, One, "Cos(0)");

    // Beyond 1 the arctangent runs on the reciprocal: pi/2 - ArcTan(1/2).
    X.SetText("2");
    X.ArcTan();
    THugeFloatMath Inner(Precision);
    Inner.SetText("0.5");
    Inner.ArcTan();
    THugeFloatMath Expected(HalfPi);
    Expected.Sub(Inner);
    ExpectSame(X, Expected, "ArcTan(2)");

    struct {
      const char* Y;
      const char* X;
      const THugeFloatBase* Expected;
    } const Points[] = {
        {"0", "-1", &MinusPi}, {"-0", "-1", &MinusPi}, {"5", "0", &HalfPi}, {"-5", "0", &MinusHalfPi},
        {"0", "0", &HalfPi},   {"-0", "0", &MinusHalfPi}, {"0", "1", &Zero},
    };
    for (const auto& P : Points) {
      THugeFloatMath Y(Precision);
      Y.SetText(P.Y);
      Y.ArcTan2(*Value(Precision, P.X));
      ExpectSame(Y, *P.Expected, (std::string("ArcTan2 ") + P.Y + " " + P.X).c_str());
      EXPECT_EQ(Y.GetNegative(), P.Expected->GetNegative() && !P.Expected->IsZero()) << P.Y << " " << P.X;
    }

    X.Assign(One);
    X.ArcSin();
    ExpectSame(X, HalfPi, "ArcSin(1)");
    X.Assign(MinusOne);
    X.ArcSin();
    ExpectSame(X, MinusHalfPi, "ArcSin(-1)");
    X.Assign(One);
    X.ArcCos();
    EXPECT_TRUE(X.IsZero()) << "ArcCos(1)";
    X.Clear();
    X.ArcCos();
    ExpectSame(X, HalfPi, "ArcCos(0)");
    // The arccosine lies in [0, pi]: -1 gives +pi, not the -pi of ArcTan2(0, -1).
    X.Assign(MinusOne);
    X.ArcCos();
    ExpectSame(X, Pi, "ArcCos(-1)");
    EXPECT_FALSE(X.GetNegative());

    X.Assign(One);
    X.Log();
    EXPECT_TRUE(X.IsZero()) << "Log(1) " << X.GetHexText();
    X.Assign(One);
    X.Exp();
    THugeFloatMath E(Precision);
    E.LoadE();
    THugeMpfr Ref(E);
    EXPECT_LE(RelativeError(X, Ref, X.GetCount()), 16) << "Exp(1)";
  }
}

TEST(HugeMathTest, DomainErrorsAndOverflow) {
  for (const char* Text : {"2", "-1.5", "1.0000001"}) {
    THugeFloatMath X(40);
    X.SetText(Text);
    X.ArcSin();
    EXPECT_TRUE(X.IsNaN()) << "ArcSin " << Text;
    X.SetText(Text);
    X.ArcCos();
    EXPECT_TRUE(X.IsNaN()) << "ArcCos " << Text;
  }
  THugeFloatMath X(20);
  X.SetText("-1");
  X.Log();
  EXPECT_TRUE(X.IsNaN());
  X.SetText("1e10");
  X.Exp();
  EXPECT_TRUE(X.IsInfinite());
  EXPECT_FALSE(X.GetNegative());
  X.SetText("-1e10");
  X.Exp();
  EXPECT_TRUE(X.IsZero());
  // Beyond the extended range the first estimate is infinite: the iteration ends in a NaN.
  X.SetText("1e10000");
  X.Log();
  EXPECT_TRUE(X.IsNaN());
  // A NaN X makes the angle a NaN; a NaN Y stays one whatever X is (except X = 0,
  // which gives pi/2 with Y's sign).
  X.SetText("1");
  X.ArcTan2(*Special(20, hkNaN, false));
  EXPECT_TRUE(X.IsNaN());
  for (const char* Left : {"-2", "2"}) {
    auto Y = Special(20, hkNaN, false);
    Y->ArcTan2(*Value(20, Left));
    EXPECT_TRUE(Y->IsNaN()) << Left;
  }
  // Large arguments of the trigonometric functions are reduced, not rejected.
  X.SetText("1e30");
  X.Sin();
  EXPECT_TRUE(X.IsFinite());
  EXPECT_LE(X.CompareInt(1), 0);
}

TEST(HugeMathTest, ScaleByPowerOfTwo) {
  struct {
    int32_t N;
    uint32_t Top;
    int32_t Exponent;
  } const Cases[] = {
      {31, 0x80000000u, 0}, {32, 1, 1}, {-1, 0x80000000u, -1}, {33, 2, 1}, {-32, 1, -1}, {-33, 0x80000000u, -2}, {0, 1, 0},
  };
  for (const auto& C : Cases) {
    THugeFloatMath X(20, 1);
    X.ScaleByPowerOfTwo(C.N);
    EXPECT_EQ(X.GetTopLimb(), C.Top) << C.N;
    EXPECT_EQ(X.GetExponent(), C.Exponent) << C.N;
    for (int32_t I = 0; I < X.GetCount() - 1; ++I) EXPECT_EQ(X.GetLimb(I), 0u) << C.N;
  }
  // Bits shifted out at either end: nothing is lost on the way down.
  const TTestSeed ShiftSeed(7);
  std::mt19937_64 Rng(ShiftSeed);
  for (int K = 0; K < 200; ++K) {
    THugeFloatMath X(100);
    HugeRandomValue(X, Rng);
    const int32_t N = static_cast<int32_t>(Rng() % 200) - 100;
    THugeMpfr Ref(X);
    mpfr_mul_2si(Ref, Ref, N, MPFR_RNDN);
    X.ScaleByPowerOfTwo(N);
    // Only right shifts within the top limb and a new top limb drop bits: below one unit.
    EXPECT_LT(HugeLimbError(X, Ref), 1.0) << N;
  }
  THugeFloatMath X(20, 1);
  X.ScaleByPowerOfTwo(INT32_MAX);
  EXPECT_TRUE(X.IsInfinite());
  X.SetInteger(-1);
  X.ScaleByPowerOfTwo(INT32_MIN);
  EXPECT_TRUE(X.IsZero());
  X.SetInteger(1);
  X.ScaleByPowerOfTwo(32 * 4096);
  EXPECT_EQ(X.GetExponent(), 4096);
  X.ScaleByPowerOfTwo(32);
  EXPECT_TRUE(X.IsInfinite());
}

// ---------------------------------------------------------------- work values

// Work values that record their acquisition order: releases must undo the
// latest acquisition, the depth stays within the floating-point unit's pool of
// 12, and an injected allocation failure must pass without leaking a work
// value or leaving a narrowed view behind.
struct TFactoryLog {
  std::vector<const THugeFloatBase*> Live;
  size_t MaxDepth = 0;
  int FailAt = -1;  // acquisition number that throws
  int Acquired = 0;
  bool OutOfOrder = false;
};

class TLoggingMath : public THugeFloatMath {
public:
  TLoggingMath(int32_t Precision, TFactoryLog* Log) : THugeFloatMath(Precision), FLog(Log) {}

  THugeFloatOper* AcquireOperTemporary() override { return Acquire(); }
  THugeFloatMath* AcquireMathTemporary() override { return Acquire(); }
  void ReleaseOperTemporary(THugeFloatOper* Value) override { Release(Value); }
  void ReleaseMathTemporary(THugeFloatMath* Value) override { Release(Value); }

private:
  TLoggingMath* Acquire() {
    if (FLog->Acquired++ == FLog->FailAt) throw std::bad_alloc();
    auto Result = std::make_unique<TLoggingMath>(FPrecision, FLog);
    Result->SetCount(FCount);
    FLog->Live.push_back(Result.get());
    FLog->MaxDepth = std::max(FLog->MaxDepth, FLog->Live.size());
    return Result.release();
  }
  void Release(THugeFloatBase* Value) {
    if (FLog->Live.empty() || FLog->Live.back() != Value) FLog->OutOfOrder = true;
    if (!FLog->Live.empty()) FLog->Live.pop_back();
    delete Value;
  }

  TFactoryLog* FLog;
};

struct TNamedFunction {
  const char* Name;
  const char* Argument;
  void (*Apply)(THugeFloatMath&);
};

const TNamedFunction NamedFunctions[] = {
    {"Sqrt", "2", [](THugeFloatMath& X) { X.Sqrt(); }},
    {"Sin", "100", [](THugeFloatMath& X) { X.Sin(); }},
    {"Cos", "100", [](THugeFloatMath& X) { X.Cos(); }},
    {"ArcTan", "3", [](THugeFloatMath& X) { X.ArcTan(); }},
    {"ArcTan2", "2", [](THugeFloatMath& X) {
       THugeFloatMath Left(40, -3);
       X.ArcTan2(Left);
     }},
    {"ArcSin", "-0.5", [](THugeFloatMath& X) { X.ArcSin(); }},
    {"ArcCos", "-0.5", [](THugeFloatMath& X) { X.ArcCos(); }},
    {"Log", "3", [](THugeFloatMath& X) { X.Log(); }},
    {"Exp", "-3", [](THugeFloatMath& X) { X.Exp(); }},
};

TEST(HugeMathTest, WorkValuesNestWithinTheProcessorPool) {
  for (const TNamedFunction& F : NamedFunctions) {
    TFactoryLog Log;
    TLoggingMath X(40, &Log);
    X.SetText(F.Argument);
    uint32_t* const Limbs = X.GetLimbs();
    F.Apply(X);
    EXPECT_TRUE(Log.Live.empty()) << F.Name;
    EXPECT_FALSE(Log.OutOfOrder) << F.Name;
    EXPECT_LE(Log.MaxDepth, 12u) << F.Name;
    EXPECT_EQ(X.GetLimbs(), Limbs) << F.Name;
    EXPECT_EQ(X.GetCount(), 6) << F.Name;
    if (F.Name == std::string("ArcCos")) {
      EXPECT_EQ(Log.MaxDepth, 12u);
    }
  }
}

TEST(HugeMathTest, AllocationFailureRestoresViewsAndReleasesWorkValues) {
  for (const TNamedFunction& F : NamedFunctions) {
    TFactoryLog Probe;
    {
      TLoggingMath X(40, &Probe);
      X.SetText(F.Argument);
      F.Apply(X);
    }
    // Fail at a spread of acquisitions, from the first to the last.
    const int Total = Probe.Acquired;
    for (int FailAt = 0; FailAt < Total; FailAt += std::max(1, Total / 17)) {
      TFactoryLog Log;
      Log.FailAt = FailAt;
      TLoggingMath X(40, &Log);
      X.SetText(F.Argument);
      uint32_t* const Limbs = X.GetLimbs();
      EXPECT_THROW(F.Apply(X), std::bad_alloc) << F.Name << " " << FailAt;
      EXPECT_TRUE(Log.Live.empty()) << F.Name << " " << FailAt;
      EXPECT_FALSE(Log.OutOfOrder) << F.Name << " " << FailAt;
      EXPECT_EQ(X.GetLimbs(), Limbs) << F.Name << " " << FailAt;
      EXPECT_EQ(X.GetCount(), 6) << F.Name << " " << FailAt;
    }
  }
}

}  // namespace
