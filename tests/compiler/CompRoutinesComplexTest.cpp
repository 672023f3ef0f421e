// The complex and the mixed complex/real routine bodies against their plain
// evaluations, called and copied inline, with the harness checking that each
// body keeps its promises (stack shape, free registers, untouched registers,
// memory, control word).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compiler/CompRoutines.h"
#include "compiler/CompRoutinesModel.h"
#include "tests/compiler/RoutineHarness.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

constexpr long double Inf = std::numeric_limits<long double>::infinity();
constexpr long double RoutinesComplexNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr int32_t Indefinite = std::numeric_limits<int32_t>::min();

// Arithmetic rounds the same operations in the same order as the model: the
// results are identical. The functions go through the x87 kernels (F2XM1,
// FSINCOS, FPATAN, FYL2X), where the model's kernels may differ in the last
// places; a part is then compared in units of the larger part.
constexpr int32_t Exact = 0;
constexpr int32_t Kernel = 64;
// Tangents and cotangents divide a sine by a cosine: near a zero of either,
// a kernel's last-place difference in the divisor grows by the size of the
// quotient, or of its inverse.
constexpr int32_t Quotient = 65;

TModelComplex C(long double Re, long double Im) {
  return TModelComplex{Re, Im};
}

std::string RoutinesComplexText(long double X) {
  char Buffer[48];
  std::snprintf(Buffer, sizeof(Buffer), "%.21Lg", X);
  return Buffer;
}

std::string RoutinesComplexText(TModelComplex X) {
  char Buffer[100];
  std::snprintf(Buffer, sizeof(Buffer), "(%.21Lg, %.21Lg)", X.Re, X.Im);
  return Buffer;
}

// Both ways a body runs: through a call, and copied inline when the table
// copies it.
std::vector<bool> Modes(TRoutine Routine) {
  if (GetRoutineInlineSize(Routine) >= 0)
    return {false, true};
  return {false};
}

// A part agrees when it is within Ulps units of the last place of the model's
// part, or of the larger part of the model's result (a part that comes out of
// cancellation is only as exact as the value as a whole). Ulps 0 asks for the
// identical value.
bool Agrees(long double Body, long double Model, long double Scale, int32_t Ulps) {
  if (UlpDistance(Body, Model) <= Ulps)
    return true;
  if (Ulps == 0 || !std::isfinite(Body) || !std::isfinite(Model) || !std::isfinite(Scale) || Scale == 0)
    return false;
  return std::fabs(Body - Model) <= Ulps * std::ldexp(1.0L, std::ilogb(Scale) - 63);
}

void ExpectComplex(const TRoutineRun& Run, TModelComplex Expected, int32_t Ulps) {
  EXPECT_EQ(Run.Faults, "");
  ASSERT_EQ(Run.Results.size(), 2u);
  const long double Scale = std::fmax(std::fabs(Expected.Re), std::fabs(Expected.Im));
  EXPECT_TRUE(Agrees(Run.Results[0], Expected.Re, Scale, Ulps) && Agrees(Run.Results[1], Expected.Im, Scale, Ulps))
      << "body " << RoutinesComplexText(C(Run.Results[0], Run.Results[1])) << ", expected " << RoutinesComplexText(Expected);
}

void ExpectReal(const TRoutineRun& Run, long double Expected, int32_t Ulps) {
  EXPECT_EQ(Run.Faults, "");
  ASSERT_EQ(Run.Results.size(), 1u);
  EXPECT_TRUE(Agrees(Run.Results[0], Expected, std::fabs(Expected), Ulps))
      << "body " << RoutinesComplexText(Run.Results[0]) << ", expected " << RoutinesComplexText(Expected);
}

// A part of the body's result has the model's class: both RoutinesComplexNaN, both
// infinite, or both finite. (The sign of an infinity can come from the sine
// of a huge argument.)
bool SameClass(long double Body, long double Model) {
  return std::isnan(Body) == std::isnan(Model) && std::isinf(Body) == std::isinf(Model);
}

// Operands for the comparisons with the model. Ordinary values (parts up to
// a few units, zeros, denormal parts) are compared within the case's
// tolerance. For extreme values (large parts, infinities, NaNs) the
// x87 sine and cosine reduce the argument with the unit's own 66-bit pi,
// which the model's kernels do not imitate; there the model gives the class
// of each part, and the arithmetic-only routines still agree exactly.
struct TSample {
  TModelComplex Value;
  bool Extreme;
};

std::vector<TSample> Samples(int32_t RandomCount) {
  const long double Denormal = std::numeric_limits<long double>::denorm_min() * 12345;
  std::vector<TSample> Values;
  for (TModelComplex Value : {C(0.5L, 0.25L), C(-1.5L, 2), C(3, -0.75L), C(-0.2L, -4), C(1, 0), C(-1, 0), C(0, 1),
                              C(0, -1), C(0, 0), C(-0.0L, 0), C(2, 0), C(0, 3), C(1e-30L, -1e-30L), C(Denormal, 1),
                              C(1, -Denormal), C(2.5L, -2.5L), C(0.7L, 0.7L), C(-0.3L, 5)})
    Values.push_back({Value, false});
  for (TModelComplex Value : {C(1e-3L, 1e3L), C(-7e2L, 1e-2L), C(1e20L, 0.5L), C(0.5L, 1e20L), C(1e4000L, -1),
                              C(-3, 1e-4000L), C(Inf, 0), C(-Inf, 0), C(0, Inf), C(1, -Inf), C(RoutinesComplexNaN, 0), C(0, RoutinesComplexNaN),
                              C(RoutinesComplexNaN, RoutinesComplexNaN), C(3e9L, -0.5L)})
    Values.push_back({Value, true});
  // Random values; the seed is printed with the results.
  const TTestSeed Seed;
  std::mt19937_64 Generator(Seed);
  std::uniform_real_distribution<long double> Mantissa(-1, 1);
  std::uniform_int_distribution<int> Exponent(-12, 3);
  std::uniform_int_distribution<int> LargeExponent(4, 40);
  for (int32_t I = 0; I < RandomCount; ++I) {
    const bool Extreme = I % 4 == 3;
    std::uniform_int_distribution<int>& Range = Extreme ? LargeExponent : Exponent;
    const long double Re = std::ldexp(Mantissa(Generator), Range(Generator));
    const long double Im = std::ldexp(Mantissa(Generator), Exponent(Generator));
    Values.push_back({I % 2 ? C(Re, Im) : C(Im, Re), Extreme});
  }
  return Values;
}

// Exponentials, sines and cosines are only as exact relative to their result
// as their argument is absolutely: a kernel's last-place difference in an
// argument t grows by |t|. The kernel tolerance grows with the size of the
// argument the body hands to them.
int32_t KernelUlps(int32_t Ulps, long double ArgumentSize) {
  if (Ulps == Exact || !std::isfinite(ArgumentSize))
    return Ulps;
  return static_cast<int32_t>(Ulps * std::fmax(1.0L, std::fmin(ArgumentSize, 1e6L)));
}

long double Size(TModelComplex X) {
  return std::fabs(X.Re) + std::fabs(X.Im);
}

void ExpectAgreement(const TRoutineRun& Run, TModelComplex Expected, int32_t Ulps, bool Extreme) {
  if (Ulps == Exact || !Extreme)
    return ExpectComplex(Run, Expected, Ulps);
  EXPECT_EQ(Run.Faults, "");
  ASSERT_EQ(Run.Results.size(), 2u);
  EXPECT_TRUE(SameClass(Run.Results[0], Expected.Re) && SameClass(Run.Results[1], Expected.Im))
      << "body " << RoutinesComplexText(C(Run.Results[0], Run.Results[1])) << ", expected " << RoutinesComplexText(Expected);
}

// ---- Complex to complex ----

#define CASE(Type, Routine, Ulps) Type{Routine, Model_##Routine, Ulps, #Routine}

// Test names after the routines.
auto CaseName = [](const auto& Info) { return std::string(Info.param.Name); };

struct TUnaryCase {
  TRoutine Routine;
  TModelComplex (*Model)(TModelComplex);
  int32_t Ulps;
  const char* Name;
};

void PrintTo(const TUnaryCase& Case, std::ostream* Stream) {
  *Stream << Case.Name;
}

class ComplexUnaryRoutine : public testing::TestWithParam<TUnaryCase> {};

// How much a quotient's kernel differences grow: by its size or the inverse
// of it, whichever is larger (capped like the argument's growth).
long double QuotientGrowth(TModelComplex Result) {
  const long double Magnitude = std::hypot(Result.Re, Result.Im);
  if (!std::isfinite(Magnitude) || Magnitude == 0)
    return 1;
  return std::fmin(std::fmax(Magnitude, 1 / Magnitude), 1e6L);
}

TEST_P(ComplexUnaryRoutine, AgreesWithModel) {
  const TUnaryCase& Case = GetParam();
  for (const TSample& X : Samples(40))
    for (bool Inline : Modes(Case.Routine)) {
      SCOPED_TRACE("x = " + RoutinesComplexText(X.Value) + (Inline ? " inline" : " called"));
      const TModelComplex Expected = Case.Model(X.Value);
      int32_t Ulps = KernelUlps(Case.Ulps == Quotient ? Kernel : Case.Ulps, 2 * Size(X.Value));
      if (Case.Ulps == Quotient)
        Ulps = static_cast<int32_t>(std::fmin(Ulps * QuotientGrowth(Expected), 1e9L));
      ExpectAgreement(RunRoutine(Case.Routine, ComplexOperands(X.Value), 0, 0, Inline), Expected, Ulps, X.Extreme);
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, ComplexUnaryRoutine,
    testing::Values(
        CASE(TUnaryCase, rtcNegate, Exact), CASE(TUnaryCase, rtcSin, Kernel), CASE(TUnaryCase, rtcArcSin, Kernel),
        CASE(TUnaryCase, rtcSinHyp, Kernel), CASE(TUnaryCase, rtcArcSinHyp, Kernel), CASE(TUnaryCase, rtcCos, Kernel),
        CASE(TUnaryCase, rtcArcCos, Kernel), CASE(TUnaryCase, rtcCosHyp, Kernel),
        CASE(TUnaryCase, rtcArcCosHyp, Kernel), CASE(TUnaryCase, rtcTan, Quotient), CASE(TUnaryCase, rtcArcTan, Kernel),
        CASE(TUnaryCase, rtcTanHyp, Quotient), CASE(TUnaryCase, rtcArcTanHyp, Kernel), CASE(TUnaryCase, rtcCoTan, Quotient),
        CASE(TUnaryCase, rtcCoTanHyp, Quotient),
        CASE(TUnaryCase, rtcSqr, Exact), CASE(TUnaryCase, rtcMul2, Exact), CASE(TUnaryCase, rtcMul_i, Exact),
        CASE(TUnaryCase, rtcMul_mi, Exact), CASE(TUnaryCase, rtcPow3, Exact), CASE(TUnaryCase, rtcPow4, Exact),
        CASE(TUnaryCase, rtcSqrt, Kernel), CASE(TUnaryCase, rtcLog, Kernel), CASE(TUnaryCase, rtcExp, Kernel),
        CASE(TUnaryCase, rtcAbs, Exact), CASE(TUnaryCase, rtcCAbs_User, Exact), CASE(TUnaryCase, rtcRecip, Exact),
        CASE(TUnaryCase, rtcConj, Exact), CASE(TUnaryCase, rtcFlip, Exact), CASE(TUnaryCase, rtcZero, Exact),
        CASE(TUnaryCase, rtcFloor, Exact), CASE(TUnaryCase, rtcCeil, Exact), CASE(TUnaryCase, rtcTrunc, Exact),
        CASE(TUnaryCase, rtcRound, Exact)),
    CaseName);

// ---- Complex to real ----

struct TToRealCase {
  TRoutine Routine;
  long double (*Model)(TModelComplex);
  int32_t Ulps;
  const char* Name;
};

void PrintTo(const TToRealCase& Case, std::ostream* Stream) {
  *Stream << Case.Name;
}

class ComplexToRealRoutine : public testing::TestWithParam<TToRealCase> {};

TEST_P(ComplexToRealRoutine, AgreesWithModel) {
  const TToRealCase& Case = GetParam();
  for (const TSample& X : Samples(40))
    for (bool Inline : Modes(Case.Routine)) {
      SCOPED_TRACE("x = " + RoutinesComplexText(X.Value) + (Inline ? " inline" : " called"));
      const TRoutineRun Run = RunRoutine(Case.Routine, ComplexOperands(X.Value), 0, 0, Inline);
      const long double Expected = Case.Model(X.Value);
      if (Case.Ulps == Exact || !X.Extreme) {
        ExpectReal(Run, Expected, Case.Ulps);
      } else {
        EXPECT_EQ(Run.Faults, "");
        ASSERT_EQ(Run.Results.size(), 1u);
        EXPECT_TRUE(SameClass(Run.Results[0], Expected)) << RoutinesComplexText(Run.Results[0]) << ", expected " << RoutinesComplexText(Expected);
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Bodies, ComplexToRealRoutine,
    testing::Values(
        CASE(TToRealCase, rtcCAbs, Exact), CASE(TToRealCase, rtcSqrMod, Exact), CASE(TToRealCase, rtcReal, Exact),
        CASE(TToRealCase, rtcImag, Exact), CASE(TToRealCase, rtcArcTan2, Kernel)),
    CaseName);

// ---- Two complex operands ----

struct TBinaryCase {
  TRoutine Routine;
  TModelComplex (*Model)(TModelComplex, TModelComplex);
  int32_t Ulps;
  const char* Name;
};

void PrintTo(const TBinaryCase& Case, std::ostream* Stream) {
  *Stream << Case.Name;
}

class ComplexBinaryRoutine : public testing::TestWithParam<TBinaryCase> {};

TEST_P(ComplexBinaryRoutine, AgreesWithModel) {
  const TBinaryCase& Case = GetParam();
  const std::vector<TSample> Values = Samples(12);
  for (const TSample& X : Values)
    for (const TSample& Y : Values)
      for (bool Inline : Modes(Case.Routine)) {
        SCOPED_TRACE("x = " + RoutinesComplexText(X.Value) + ", y = " + RoutinesComplexText(Y.Value) + (Inline ? " inline" : " called"));
        // The power's exponential takes w = y * log x (or x * log y).
        const TModelComplex W = Case.Routine == rtcPowerRev ? Model_rtcMul(Model_rtcLog(Y.Value), X.Value)
                                                            : Model_rtcMul(Model_rtcLog(X.Value), Y.Value);
        ExpectAgreement(RunRoutine(Case.Routine, ComplexOperands(X.Value, Y.Value), 0, 0, Inline),
                        Case.Model(X.Value, Y.Value), KernelUlps(Case.Ulps, Size(W)), X.Extreme || Y.Extreme);
      }
}

INSTANTIATE_TEST_SUITE_P(Bodies, ComplexBinaryRoutine,
    testing::Values(
        CASE(TBinaryCase, rtcAdd, Exact), CASE(TBinaryCase, rtcSub, Exact), CASE(TBinaryCase, rtcSubRev, Exact),
        CASE(TBinaryCase, rtcMul, Exact), CASE(TBinaryCase, rtcDiv, Exact), CASE(TBinaryCase, rtcDivRev, Exact),
        CASE(TBinaryCase, rtcPower, Kernel), CASE(TBinaryCase, rtcPowerRev, Kernel)),
    CaseName);

TEST(ComplexCompare, AgreesWithModelInAlAndZeroFlag) {
  const std::vector<TModelComplex> Values = {C(1, 2),   C(1, -2),  C(-1, 2), C(0, 0),   C(-0.0L, 0),
                                             C(RoutinesComplexNaN, 2), C(1, RoutinesComplexNaN), C(Inf, 2), C(1, -Inf), C(RoutinesComplexNaN, RoutinesComplexNaN)};
  for (TModelComplex X : Values)
    for (TModelComplex Y : Values)
      for (bool Inline : Modes(rtcCompare)) {
        SCOPED_TRACE("x = " + RoutinesComplexText(X) + ", y = " + RoutinesComplexText(Y) + (Inline ? " inline" : " called"));
        const TRoutineRun Run = RunRoutine(rtcCompare, ComplexOperands(X, Y), 0, 0, Inline);
        EXPECT_EQ(Run.Faults, "");
        EXPECT_TRUE(Run.Results.empty());
        const bool Differs = Model_rtcCompare(X, Y);
        EXPECT_EQ(Run.Eax & 0xFF, Differs ? 1u : 0u);
        EXPECT_EQ(Run.ZF, !Differs);
      }
}

// ---- Mixed complex and real ----

struct TMixedCase {
  TRoutine Routine;
  bool ComplexOnTop;
  TModelComplex (*ComplexReal)(TModelComplex, long double);
  TModelComplex (*RealComplex)(long double, TModelComplex);
  const char* Name;
};

void PrintTo(const TMixedCase& Case, std::ostream* Stream) {
  *Stream << Case.Name;
}

#define MIXED_CF(Routine) TMixedCase{Routine, true, Model_##Routine, nullptr, #Routine}
#define MIXED_FC(Routine) TMixedCase{Routine, false, nullptr, Model_##Routine, #Routine}

class MixedRoutine : public testing::TestWithParam<TMixedCase> {};

TEST_P(MixedRoutine, AgreesWithModel) {
  const TMixedCase& Case = GetParam();
  const std::vector<long double> Reals = {0.5L, -3, 0, -0.0L, 1e-4000L, 7e3000L, Inf, -Inf, RoutinesComplexNaN, 1.0L / 3};
  for (const TSample& Sample : Samples(8))
    for (long double Real : Reals)
      for (bool Inline : Modes(Case.Routine)) {
        const TModelComplex Complex = Sample.Value;
        SCOPED_TRACE("c = " + RoutinesComplexText(Complex) + ", r = " + RoutinesComplexText(Real) + (Inline ? " inline" : " called"));
        std::vector<long double> Operands = {Complex.Re, Complex.Im};
        if (Case.ComplexOnTop)
          Operands.push_back(Real);
        else
          Operands.insert(Operands.begin(), Real);
        const TModelComplex Expected =
            Case.ComplexOnTop ? Case.ComplexReal(Complex, Real) : Case.RealComplex(Real, Complex);
        ExpectComplex(RunRoutine(Case.Routine, Operands, 0, 0, Inline), Expected, Exact);
      }
}

INSTANTIATE_TEST_SUITE_P(Bodies, MixedRoutine,
    testing::Values(
        MIXED_CF(rtcfMul), MIXED_FC(rtfcMul), MIXED_CF(rtcfAdd), MIXED_FC(rtfcAdd), MIXED_CF(rtcfSub),
        MIXED_FC(rtfcSub), MIXED_CF(rtcfSubRev), MIXED_FC(rtfcSubRev), MIXED_CF(rtcfDiv), MIXED_FC(rtfcDivRev)),
    CaseName);

// ---- Values the bodies must give exactly ----

TEST(ComplexRoutines, PushZeroPushesTwoPositiveZeros) {
  for (bool Inline : Modes(rtcPushZero)) {
    const TRoutineRun Run = RunRoutine(rtcPushZero, {}, 0, 0, Inline);
    EXPECT_EQ(Run.Faults, "");
    ASSERT_EQ(Run.Results.size(), 2u);
    EXPECT_EQ(UlpDistance(Run.Results[0], 0), 0);
    EXPECT_EQ(UlpDistance(Run.Results[1], 0), 0);
  }
}

TEST(ComplexRoutines, ZeroToAnyPowerIsZeroAndNaNBaseStays) {
  for (TModelComplex Y : {C(0, 0), C(2, 0), C(-2, 0), C(-0.5L, 0), C(1.5L, -2), C(RoutinesComplexNaN, 1), C(Inf, 0)}) {
    SCOPED_TRACE("y = " + RoutinesComplexText(Y));
    const TRoutineRun Run = RunRoutine(rtcPower, ComplexOperands(C(0, 0), Y));
    ExpectComplex(Run, C(0, 0), Exact);
    // y ^ x with y = 0 is the reversed routine with the zero beneath.
    ExpectComplex(RunRoutine(rtcPowerRev, ComplexOperands(Y, C(0, 0))), C(0, 0), Exact);
  }
  const TRoutineRun Run = RunRoutine(rtcPower, ComplexOperands(C(RoutinesComplexNaN, 3), C(2, 1)));
  EXPECT_EQ(Run.Faults, "");
  ASSERT_EQ(Run.Results.size(), 2u);
  EXPECT_TRUE(std::isnan(Run.Results[0]));
  EXPECT_EQ(Run.Results[1], 3);
}

TEST(ComplexRoutines, PowerOfOrdinaryValues) {
  // (1 + i)^2 = 2i, 4^0.5 = 2, (-1)^0.5 = i, i^i = e^(-pi/2)
  struct TCase {
    TModelComplex X, Y, Expected;
  };
  const TCase Cases[] = {{C(1, 1), C(2, 0), C(0, 2)},
                         {C(4, 0), C(0.5L, 0), C(2, 0)},
                         {C(-1, 0), C(0.5L, 0), C(0, 1)},
                         {C(0, 1), C(0, 1), C(std::exp(-ModelHalfPi), 0)}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("x = " + RoutinesComplexText(Case.X) + ", y = " + RoutinesComplexText(Case.Y));
    ExpectComplex(RunRoutine(rtcPower, ComplexOperands(Case.X, Case.Y)), Case.Expected, Kernel);
    ExpectComplex(RunRoutine(rtcPowerRev, ComplexOperands(Case.Y, Case.X)), Case.Expected, Kernel);
  }
}

TEST(ComplexRoutines, ExponentialOfInfinityIsNaN) {
  for (long double Re : {Inf, -Inf}) {
    const TRoutineRun Run = RunRoutine(rtcExp, ComplexOperands(C(Re, 0)));
    EXPECT_EQ(Run.Faults, "");
    ASSERT_EQ(Run.Results.size(), 2u);
    EXPECT_TRUE(std::isnan(Run.Results[0]));
    EXPECT_TRUE(std::isnan(Run.Results[1]));
  }
}

TEST(ComplexRoutines, LogOfZeroIsMinusInfinity) {
  const TRoutineRun Run = RunRoutine(rtcLog, ComplexOperands(C(0, 0)));
  ExpectComplex(Run, C(-Inf, 0), Exact);
}

TEST(ComplexRoutines, ArcTan2Quadrants) {
  struct TCase {
    TModelComplex X;
    long double Expected;
  };
  const TCase Cases[] = {{C(0, 0), -ModelHalfPi},       {C(-1, 0), -ModelPi},
                         {C(0, 2), ModelHalfPi},        {C(0, -2), -ModelHalfPi},
                         {C(1, 1), ModelPi / 4},        {C(-1, 1), 3 * ModelPi / 4},
                         {C(-1, -1), -3 * ModelPi / 4}, {C(RoutinesComplexNaN, 1), ModelHalfPi},
                         {C(RoutinesComplexNaN, -1), -ModelHalfPi},    {C(0, RoutinesComplexNaN), -ModelHalfPi},
                         {C(RoutinesComplexNaN, RoutinesComplexNaN), -ModelHalfPi},   {C(-Inf, 1), ModelPi},
                         {C(Inf, Inf), ModelPi / 4},    {C(-0.0L, 1), ModelHalfPi}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE("x = " + RoutinesComplexText(Case.X));
    ExpectReal(RunRoutine(rtcArcTan2, ComplexOperands(Case.X)), Case.Expected, 2);
  }
  const TRoutineRun Near = RunRoutine(rtcArcTan2, ComplexOperands(C(-1, 0.0001L)));
  ASSERT_EQ(Near.Results.size(), 1u);
  EXPECT_NEAR(static_cast<double>(Near.Results[0]), static_cast<double>(ModelPi - 0.0001L), 1e-12);
  for (TModelComplex X : {C(-1, RoutinesComplexNaN), C(1, RoutinesComplexNaN)}) {
    const TRoutineRun Run = RunRoutine(rtcArcTan2, ComplexOperands(X));
    ASSERT_EQ(Run.Results.size(), 1u);
    EXPECT_TRUE(std::isnan(Run.Results[0])) << RoutinesComplexText(X);
  }
}

TEST(ComplexRoutines, CompareTreatsNaNPartsAsEqual) {
  for (bool Inline : Modes(rtcCompare)) {
    EXPECT_EQ(RunRoutine(rtcCompare, ComplexOperands(C(RoutinesComplexNaN, 1), C(2, 1)), 0, 0, Inline).Eax & 0xFF, 0u);
    EXPECT_EQ(RunRoutine(rtcCompare, ComplexOperands(C(1, RoutinesComplexNaN), C(1, 5)), 0, 0, Inline).Eax & 0xFF, 0u);
    EXPECT_EQ(RunRoutine(rtcCompare, ComplexOperands(C(RoutinesComplexNaN, 1), C(2, 2)), 0, 0, Inline).Eax & 0xFF, 1u);
    EXPECT_EQ(RunRoutine(rtcCompare, ComplexOperands(C(1, 2), C(1, 2)), 0, 0, Inline).Eax & 0xFF, 0u);
    EXPECT_EQ(RunRoutine(rtcCompare, ComplexOperands(C(1, 2), C(1, 3)), 0, 0, Inline).Eax & 0xFF, 1u);
  }
}

TEST(ComplexRoutines, DivisionByZeroGivesNaNInBothParts) {
  for (bool Inline : Modes(rtcDiv)) {
    for (const std::vector<long double>& Operands :
         {ComplexOperands(C(3, -2), C(0, 0)), ComplexOperands(C(0, 0), C(3, -2))}) {
      const TRoutine Routine = Operands[2] == 0 ? rtcDiv : rtcDivRev;
      const TRoutineRun Run = RunRoutine(Routine, Operands, 0, 0, Inline);
      EXPECT_EQ(Run.Faults, "");
      ASSERT_EQ(Run.Results.size(), 2u);
      EXPECT_TRUE(std::isnan(Run.Results[0]) && std::isnan(Run.Results[1]));
    }
    const TRoutineRun Run = RunRoutine(rtcRecip, ComplexOperands(C(0, 0)), 0, 0, Inline);
    ASSERT_EQ(Run.Results.size(), 2u);
    EXPECT_TRUE(std::isnan(Run.Results[0]) && std::isnan(Run.Results[1]));
  }
}

TEST(ComplexRoutines, RoundingThroughIntegers) {
  ExpectComplex(RunRoutine(rtcRound, ComplexOperands(C(2.5L, -2.5L))), C(3, -2), Exact);
  ExpectComplex(RunRoutine(rtcFloor, ComplexOperands(C(2.5L, -2.5L))), C(2, -3), Exact);
  ExpectComplex(RunRoutine(rtcCeil, ComplexOperands(C(2.5L, -2.5L))), C(3, -2), Exact);
  ExpectComplex(RunRoutine(rtcTrunc, ComplexOperands(C(2.5L, -2.5L))), C(2, -2), Exact);
  // Out of the 32-bit range, and RoutinesComplexNaN, give the integer indefinite.
  for (TRoutine Routine : {rtcFloor, rtcCeil, rtcTrunc, rtcRound})
    ExpectComplex(RunRoutine(Routine, ComplexOperands(C(3e9L, RoutinesComplexNaN))), C(Indefinite, Indefinite), Exact);
}

// FSINCOS leaves an operand of magnitude 2^63 or more in place without
// pushing: the bodies take it as both the sine and the cosine so that the
// stack keeps its shape.
TEST(ComplexRoutines, SineAndCosineOfHugeOperandsKeepTheStack) {
  ExpectComplex(RunRoutine(rtcExp, ComplexOperands(C(0, 1e20L))), C(1e20L, 1e20L), Exact);
  for (TRoutine Routine : {rtcSin, rtcCos, rtcSinHyp, rtcCosHyp, rtcTan, rtcCoTan, rtcTanHyp, rtcCoTanHyp}) {
    SCOPED_TRACE(static_cast<int>(Routine));
    for (TModelComplex X : {C(1e20L, 0.5L), C(0.5L, 1e20L), C(-0x1p63L, 1), C(1, -0x1p63L)})
      EXPECT_EQ(RunRoutine(Routine, ComplexOperands(X)).Faults, "") << RoutinesComplexText(X);
  }
  ExpectComplex(RunRoutine(rtcPower, ComplexOperands(C(0, 1), C(4e19L, 0))),
                Model_rtcPower(C(0, 1), C(4e19L, 0)), Kernel);
}

TEST(ComplexRoutines, OrdinaryFunctionValues) {
  // Values known in closed form, against the mathematics rather than the model.
  struct TCase {
    TRoutine Routine;
    TModelComplex X, Expected;
  };
  const long double Pi = ModelPi;
  const TCase Cases[] = {
      {rtcExp, C(0, Pi), C(-1, 0)},
      {rtcLog, C(-1, 0), C(0, Pi)},
      {rtcSqrt, C(-4, 0), C(0, 2)},
      {rtcSqrt, C(0, 2), C(1, 1)},
      {rtcSin, C(Pi / 2, 0), C(1, 0)},
      {rtcCos, C(0, 1), C((std::exp(1.0L) + std::exp(-1.0L)) / 2, 0)},
      {rtcSinHyp, C(0, Pi / 2), C(0, 1)},
      {rtcCosHyp, C(1, 0), C((std::exp(1.0L) + std::exp(-1.0L)) / 2, 0)},
      {rtcTan, C(Pi / 4, 0), C(1, 0)},
      {rtcCoTan, C(Pi / 4, 0), C(1, 0)},
      {rtcTanHyp, C(0, Pi / 4), C(0, 1)},
      {rtcCoTanHyp, C(0, Pi / 4), C(0, -1)},
      {rtcArcSin, C(1, 0), C(Pi / 2, 0)},
      {rtcArcCos, C(0, 0), C(Pi / 2, 0)},
      {rtcArcSinHyp, C(0, 0), C(0, 0)},
      {rtcArcCosHyp, C(1, 0), C(0, 0)},
      {rtcArcTan, C(1, 0), C(Pi / 4, 0)},
      {rtcArcTanHyp, C(0, 1), C(0, Pi / 4)},
      {rtcPow3, C(1, 1), C(-2, 2)},
      {rtcPow4, C(1, 1), C(-4, 0)},
      {rtcRecip, C(0, 2), C(0, -0.5L)},
      {rtcCAbs_User, C(3, -4), C(5, 0)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::to_string(Case.Routine) + " of " + RoutinesComplexText(Case.X));
    ExpectComplex(RunRoutine(Case.Routine, ComplexOperands(Case.X)), Case.Expected, Kernel);
  }
}

}  // namespace
