// The real, integer and conversion bodies against their semantic model, and
// the promises every body keeps (stack depth, registers, memory, control
// word), both called and copied in place.

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "compiler/CompRoutines.h"
#include "compiler/CompRoutinesModel.h"
#include "tests/compiler/RoutineHarness.h"

namespace {

// These serve both as operands and as expected results. RunReal also returns the NaN when a body
// leaves no result.
constexpr long double RoutinesRealInf = std::numeric_limits<long double>::infinity();
constexpr long double RoutinesRealNaN = std::numeric_limits<long double>::quiet_NaN();
// This lies below the smallest normal 80-bit value, about 3.4e-4932, yet is not zero. It reaches
// the bodies as a true denormal, whereas a double would flush it to 0.
constexpr long double Denormal = 1e-4940L;

// What a body leaves: x87 results, and EAX (or AL) and the flags where it
// answers there.
struct TExpected {
  std::vector<long double> Results;
  // Kind says which of the other members CheckAgainstModel reads. It defaults to the x87 stack so
  // that the adaptors for real results can fill Results alone.
  enum { rkStack, rkEax, rkAl, rkFlags } Kind = rkStack;
  uint32_t Eax = 0;
  TModelFlags Flags{};
};

using TModel = std::function<TExpected(const std::vector<long double>&, int32_t, int32_t)>;

// The lambda holds the function pointer by value, so it stays usable after this call returns. O[0]
// is read without a check, so the caller must supply as many operands as the model takes.
TModel Real1(long double (*F)(long double)) {
  return [F](const std::vector<long double>& O, int32_t, int32_t) { return TExpected{{F(O[0])}}; };
}
TModel Real2(long double (*F)(long double, long double)) {
  return [F](const std::vector<long double>& O, int32_t, int32_t) { return TExpected{{F(O[0], O[1])}}; };
}
// A complex answer becomes two stack results, the real part before the imaginary one, and is
// compared in that order.
TModel RealToComplex(TModelComplex (*F)(long double)) {
  return [F](const std::vector<long double>& O, int32_t, int32_t) {
    const TModelComplex C = F(O[0]);
    return TExpected{{C.Re, C.Im}};
  };
}
TModel RealToInt(int32_t (*F)(long double)) {
  return [F](const std::vector<long double>& O, int32_t, int32_t) {
    TExpected E;
    E.Kind = TExpected::rkEax;
    // The cast keeps the bit pattern, so INT32_MIN becomes 0x80000000 and can be compared directly
    // with the register.
    E.Eax = static_cast<uint32_t>(F(O[0]));
    return E;
  };
}
TModel RealToBool(bool (*F)(long double)) {
  return [F](const std::vector<long double>& O, int32_t, int32_t) {
    TExpected E;
    E.Kind = TExpected::rkAl;
    // The bool becomes exactly 0 or 1. It is matched against the low byte of EAX, so the upper
    // bytes do not count against the model.
    E.Eax = F(O[0]);
    return E;
  };
}
TModel Compare(TModelFlags (*F)(long double, long double)) {
  return [F](const std::vector<long double>& O, int32_t, int32_t) {
    TExpected E;
    E.Kind = TExpected::rkFlags;
    E.Flags = F(O[0], O[1]);
    return E;
  };
}
TModel PushReal(long double (*F)()) {
  return [F](const std::vector<long double>&, int32_t, int32_t) { return TExpected{{F()}}; };
}

// Ulps: 0 where body and model take the same roundings (exact), else the
// tolerance of the 80-bit result on the ordinary operands.
struct TRealCase {
  TRoutine Routine;
  // Zero has a second effect in the main test: the values are then compared on the special
  // operands too, not just on the ordinary ones.
  double Ulps;
  TModel Model;
};

const std::vector<TRealCase>& RealCases() {
  // The table is built on the first call and then shared, so the returned reference stays valid
  // for the rest of the run. Pairing a routine with another routine's model here would make
  // correct code fail.
  static const std::vector<TRealCase> Cases = {
      {rtfPushZero, 0, PushReal(Model_rtfPushZero)},
      {rtfAdd, 0, Real2(Model_rtfAdd)},
      {rtfSub, 0, Real2(Model_rtfSub)},
      {rtfSubRev, 0, Real2(Model_rtfSubRev)},
      {rtfMul, 0, Real2(Model_rtfMul)},
      {rtfDiv, 0, Real2(Model_rtfDiv)},
      {rtfDivRev, 0, Real2(Model_rtfDivRev)},
      {rtfMod, 0, Real2(Model_rtfMod)},
      {rtfModRev, 0, Real2(Model_rtfModRev)},
      {rtfPower, 64, Real2(Model_rtfPower)},
      {rtfPowerRev, 64, Real2(Model_rtfPowerRev)},
      {rtfNegate, 0, Real1(Model_rtfNegate)},
      {rtfSin, 8, Real1(Model_rtfSin)},
      {rtfArcSin, 4, Real1(Model_rtfArcSin)},
      {rtfSinHyp, 8, Real1(Model_rtfSinHyp)},
      {rtfArcSinHyp, 4, Real1(Model_rtfArcSinHyp)},
      {rtfCos, 8, Real1(Model_rtfCos)},
      {rtfArcCos, 4, Real1(Model_rtfArcCos)},
      {rtfCosHyp, 8, Real1(Model_rtfCosHyp)},
      {rtfArcCosHyp, 4, Real1(Model_rtfArcCosHyp)},
      {rtfTan, 8, Real1(Model_rtfTan)},
      {rtfArcTan, 4, Real1(Model_rtfArcTan)},
      {rtfTanHyp, 16, Real1(Model_rtfTanHyp)},
      {rtfArcTanHyp, 4, Real1(Model_rtfArcTanHyp)},
      {rtfCoTan, 8, Real1(Model_rtfCoTan)},
      {rtfCoTanHyp, 16, Real1(Model_rtfCoTanHyp)},
      {rtfSqr, 0, Real1(Model_rtfSqr)},
      {rtfMul2, 0, Real1(Model_rtfMul2)},
      {rtfMul_i, 0, RealToComplex(Model_rtfMul_i)},
      {rtfMul_mi, 0, RealToComplex(Model_rtfMul_mi)},
      {rtfPow3, 0, Real1(Model_rtfPow3)},
      {rtfPow4, 0, Real1(Model_rtfPow4)},
      {rtfSqrt, 0, Real1(Model_rtfSqrt)},
      {rtfLog, 4, Real1(Model_rtfLog)},
      {rtfExp, 8, Real1(Model_rtfExp)},
      {rtfAbs, 0, Real1(Model_rtfAbs)},
      {rtfRecip, 0, Real1(Model_rtfRecip)},
      {rtfFloor, 0, RealToInt(Model_rtfFloor)},
      {rtfCeil, 0, RealToInt(Model_rtfCeil)},
      {rtfRound, 0, RealToInt(Model_rtfRound)},
      {rtfTrunc, 0, RealToInt(Model_rtfTrunc)},
      {rtfCompare, 0, Compare(Model_rtfCompare)},
      {rtfCompareRev, 0, Compare(Model_rtfCompareRev)},
      {rtfIsInf, 0, RealToBool(Model_rtfIsInf)},
      {rtfIsNaN, 0, RealToBool(Model_rtfIsNaN)},
  };
  return Cases;
}

// Ordinary operands, where every model agrees within its tolerance.
const std::vector<long double> Ordinary = {0.5L, -0.75L, 1.25L, 2.0L, -3.5L, 7.25L, 0.3L, -13.6L};
// Operands at the edges: the exact routines agree with the model on these
// too, and every body keeps its promises.
const std::vector<long double> Special = {0.0L,  -0.0L, 1.0L,     -1.0L,  RoutinesRealInf,     -RoutinesRealInf,   RoutinesRealNaN,
                                          Denormal, 1e4000L, -1e4000L, 1e20L, 3e9L, -2.5L, 2.5L,
                                          1e30L, 9223372036854775808.0L};

// Operands are narrowed to double for the text, so 1e4000L reads as inf and Denormal as 0.000000.
// The routine appears as its enumeration number.
std::string RoutinesRealDescribe(TRoutine Routine, const std::vector<long double>& Operands, bool Inline) {
  std::string Text = std::string("routine ").append(std::to_string(Routine));
  Text += Inline ? " (copied) operands" : " (called) operands";
  for (long double O : Operands) Text.append(" ").append(std::to_string(static_cast<double>(O)));
  return Text;
}

// Runs the body by call and, where it may be copied, a second time in place. Broken promises are
// reported for both runs whatever CompareValues says; the model is consulted only when it is true.
// At the end the two runs are compared with each other, which needs no model.
void CheckAgainstModel(const TRealCase& Case, const std::vector<long double>& Operands, bool CompareValues) {
  // A negative inline size marks a body that is called and not copied, so the loop below runs once
  // instead of twice.
  const bool Copied = GetRoutineInlineSize(Case.Routine) >= 0;
  TRoutineRun Runs[2];
  for (int32_t Inline = 0; Inline <= (Copied ? 1 : 0); ++Inline) {
    SCOPED_TRACE(RoutinesRealDescribe(Case.Routine, Operands, Inline));
    TRoutineRun& Run = Runs[Inline];
    Run = RunRoutine(Case.Routine, Operands, 0, 0, Inline);
    EXPECT_EQ(Run.Faults, "");
    // The fault check has to come before this, since it is the whole test for operands on which
    // model and body may differ.
    if (!CompareValues) continue;
    const TExpected Expected = Case.Model(Operands, 0, 0);
    switch (Expected.Kind) {
      case TExpected::rkStack:
        // A wrong count leaves this function at once, before the loop could index past the end of
        // the shorter list. The calling test goes on with its next operands.
        ASSERT_EQ(Run.Results.size(), Expected.Results.size());
        // The tolerance comes from the table: a result of rtfSin may be up to 8 ulps away, while
        // rtfAdd must be at distance 0.
        for (size_t I = 0; I < Expected.Results.size(); ++I)
          EXPECT_LE(UlpDistance(Run.Results[I], Expected.Results[I]), Case.Ulps)
              << "result " << I << ": " << static_cast<double>(Run.Results[I]) << " expected "
              << static_cast<double>(Expected.Results[I]);
        break;
      case TExpected::rkEax: EXPECT_EQ(Run.Eax, Expected.Eax); break;
      // The body answers in AL, so the other 24 bits of EAX are masked off.
      case TExpected::rkAl: EXPECT_EQ(Run.Eax & 0xFF, Expected.Eax); break;
      case TExpected::rkFlags:
        EXPECT_EQ(Run.ZF, Expected.Flags.ZF);
        EXPECT_EQ(Run.CF, Expected.Flags.CF);
        EXPECT_EQ(Run.PF, Expected.Flags.PF);
        break;
    }
  }
  if (Copied) {
    // The copy behaves as the body, bit for bit.
    ASSERT_EQ(Runs[0].Results.size(), Runs[1].Results.size());
    // An 80-bit value fills 10 bytes of a long double and the rest is padding, which may differ
    // between runs. Comparing bytes also lets a NaN match itself and tells -0 from +0, neither of
    // which == would do.
    for (size_t I = 0; I < Runs[0].Results.size(); ++I)
      EXPECT_EQ(std::memcmp(&Runs[0].Results[I], &Runs[1].Results[I], 10), 0);
    // Here all 32 bits must agree, even for a body that answers in AL or on the stack.
    EXPECT_EQ(Runs[0].Eax, Runs[1].Eax);
  }
}

// The operand count in the routine's shape decides what is run: once with nothing, with each of
// the 24 values, or with all 24 * 24 = 576 ordered pairs.
TEST(CompRoutinesRealTest, BodiesFollowTheModelAndKeepTheirPromises) {
  std::vector<long double> All = Ordinary;
  All.insert(All.end(), Special.begin(), Special.end());
  for (const TRealCase& Case : RealCases()) {
    const int32_t In = GetRoutineShape(Case.Routine).In;
    if (In == 0) {
      CheckAgainstModel(Case, {}, true);
    } else if (In == 1) {
      // For an inexact routine the values are compared here only at zero, the infinities and NaN.
      // At 1e20, for example, rtfSin has just its promises checked, whereas rtfSqr is compared as
      // well.
      for (long double X : All) CheckAgainstModel(Case, {X}, Case.Ulps == 0 || !std::isfinite(X) || X == 0);
      // The loop above leaves out the values of inexact routines for ordinary operands, so these
      // are run again with the comparison switched on.
      for (long double X : Ordinary) CheckAgainstModel(Case, {X}, true);
    } else {
      for (long double X : All)
        for (long double Y : All) {
          // Both operands have to be ordinary. A NaN equals nothing, so the search can never take
          // it for one.
          const bool OrdinaryPair = std::find(Ordinary.begin(), Ordinary.end(), X) != Ordinary.end() &&
                                    std::find(Ordinary.begin(), Ordinary.end(), Y) != Ordinary.end();
          // This matters for rtfPower and rtfPowerRev, the two-operand routines with a tolerance.
          // The others have 0 and are compared on every pair.
          CheckAgainstModel(Case, {X, Y}, Case.Ulps == 0 || OrdinaryPair);
        }
    }
  }
}

// Returns the first result. If there is none it returns NaN, which no EXPECT_EQ accepts, so the
// check fails without reading an empty vector.
long double RunReal(TRoutine Routine, const std::vector<long double>& Operands) {
  const TRoutineRun Run = RunRoutine(Routine, Operands);
  EXPECT_EQ(Run.Faults, "");
  return Run.Results.empty() ? RoutinesRealNaN : Run.Results[0];
}

// Returns all of EAX as a signed number. For a body that answers in AL the caller must mask it
// with 0xFF, as the rtfIsInf checks do.
int32_t RunInt(TRoutine Routine, const std::vector<long double>& Operands, int32_t Edi = 0, int32_t Esi = 0) {
  const TRoutineRun Run = RunRoutine(Routine, Operands, Edi, Esi);
  EXPECT_EQ(Run.Faults, "");
  return static_cast<int32_t>(Run.Eax);
}

// Pins exact answers at the points where the bodies part from textbook mathematics, independently
// of the model.
TEST(CompRoutinesRealTest, EdgeCases) {
  // 0^y = 0 for every y; a RoutinesRealNaN base stays; the sign of the base is dropped.
  for (long double Y : {2.0L, 0.0L, -1.0L, RoutinesRealNaN}) {
    EXPECT_EQ(RunReal(rtfPower, {0.0L, Y}), 0.0L);
    // The Rev form takes the exponent first, hence the swapped operands. As -0 equals 0, either
    // sign of zero would pass.
    EXPECT_EQ(RunReal(rtfPowerRev, {Y, 0.0L}), 0.0L);
  }
  EXPECT_TRUE(std::isnan(RunReal(rtfPower, {RoutinesRealNaN, 2.0L})));
  // The exponent is the double nearest to 1/3, slightly too small, so the 80-bit power falls just
  // short of 2. Narrowing it to double rounds that difference away. The base counts as 8.
  EXPECT_EQ(static_cast<double>(RunReal(rtfPower, {-8.0L, 1.0 / 3.0})), 2.0);
  // The exponential kernel: infinity - infinity.
  EXPECT_TRUE(std::isnan(RunReal(rtfExp, {RoutinesRealInf})));
  // The mathematical limit here is 0, but the body yields NaN, so code using rtfExp cannot rely on
  // underflow to zero at minus infinity.
  EXPECT_TRUE(std::isnan(RunReal(rtfExp, {-RoutinesRealInf})));
  EXPECT_EQ(RunReal(rtfExp, {0.0L}), 1.0L);
  // ln |x|, 0 for 0 and RoutinesRealNaN.
  EXPECT_EQ(RunReal(rtfLog, {0.0L}), 0.0L);
  EXPECT_EQ(RunReal(rtfLog, {RoutinesRealNaN}), 0.0L);
  EXPECT_LE(UlpDistance(RunReal(rtfLog, {-1.0L}), 0.0L), 0);
  // x / y with x on top.
  EXPECT_EQ(RunReal(rtfDiv, {1.0L, 0.0L}), RoutinesRealInf);
  EXPECT_EQ(RunReal(rtfDiv, {-1.0L, 0.0L}), -RoutinesRealInf);
  EXPECT_TRUE(std::isnan(RunReal(rtfDiv, {0.0L, 0.0L})));
  EXPECT_EQ(RunReal(rtfDiv, {6.0L, 3.0L}), 2.0L);
  EXPECT_EQ(RunReal(rtfSub, {6.0L, 3.0L}), 3.0L);
  // Conversions to 32 bits: out of range and RoutinesRealNaN give the integer indefinite.
  EXPECT_EQ(RunInt(rtfFloor, {3e9L}), INT32_MIN);
  EXPECT_EQ(RunInt(rtfFloor, {RoutinesRealNaN}), INT32_MIN);
  // Rounding is towards minus infinity here, towards plus infinity in the rtfCeil line and towards
  // zero for rtfTrunc, so -1.75 gives -1.
  EXPECT_EQ(RunInt(rtfFloor, {-0.5L}), -1);
  EXPECT_EQ(RunInt(rtfCeil, {-0.5L}), 0);
  EXPECT_EQ(RunInt(rtfTrunc, {-1.75L}), -1);
  // Halves go upwards, as in floor(x + 0.5): -2.5 gives -2 and 2.5 gives 3. Rounding half to even
  // would give 2 for the second.
  EXPECT_EQ(RunInt(rtfRound, {-2.5L}), -2);
  EXPECT_EQ(RunInt(rtfRound, {2.5L}), 3);
  // In double arithmetic, adding 0.5 to this value would round up to 1. The 80-bit sum stays below
  // 1, so the answer is 0.
  EXPECT_EQ(RunInt(rtfRound, {0.49999999999999994L}), 0);
  // The exact remainder: 1e30 as a double is not a multiple of 3.
  EXPECT_EQ(RunReal(rtfMod, {1e30, 3.0L}), 1.0L);
  // Without the L suffix 1e30 is the double 1000000000000000019884624838656. Its digits add up to
  // 79, which leaves 1 when divided by 3. The Rev form takes the divisor first.
  EXPECT_EQ(RunReal(rtfModRev, {3.0L, 1e30}), 1.0L);
  // The remainder has the sign of the dividend: -7 = -3 * 2 - 1.
  EXPECT_EQ(RunReal(rtfMod, {-7.0L, 2.0L}), -1.0L);
  // Out-of-range operands of the trigonometric instructions stay.
  for (TRoutine R : {rtfSin, rtfCos, rtfTan, rtfCoTan}) EXPECT_EQ(RunReal(R, {1e20L}), 1e20L) << int(R);
  // Flags: ZF equal, CF x below y, PF (with the other two) unordered.
  const TRoutineRun Below = RunRoutine(rtfCompare, {1.0L, 2.0L});
  EXPECT_TRUE(!Below.ZF && Below.CF && !Below.PF);
  // The reversed form compares 2 with 1, so the operands that were below in the previous check are
  // now above and all three flags are clear.
  const TRoutineRun Above = RunRoutine(rtfCompareRev, {1.0L, 2.0L});
  EXPECT_TRUE(!Above.ZF && !Above.CF && !Above.PF);
  // ZF is set for a NaN as well, so code that tests ZF alone would take unordered operands for
  // equal; PF has to be looked at too.
  const TRoutineRun Unordered = RunRoutine(rtfCompare, {RoutinesRealNaN, 2.0L});
  EXPECT_TRUE(Unordered.ZF && Unordered.CF && Unordered.PF);
  EXPECT_EQ(RunInt(rtfIsInf, {-RoutinesRealInf}) & 0xFF, 1);
  EXPECT_EQ(RunInt(rtfIsInf, {RoutinesRealNaN}) & 0xFF, 0);
  EXPECT_EQ(RunInt(rtfIsNaN, {RoutinesRealNaN}) & 0xFF, 1);
  EXPECT_EQ(RunInt(rtfIsNaN, {Denormal}) & 0xFF, 0);
}

// Each row holds a result worked out by hand. The called body, the copied body and the model must
// all give it, so an error shared by body and model still shows.
TEST(CompRoutinesRealTest, IntegerEdgeCases) {
  struct TCase {
    TRoutine Routine;
    int32_t Edi, Esi, Result;
  };
  // A divisor of 0 gives 0, and INT32_MIN with -1 gives 0 where a plain IDIV would trap. Otherwise
  // the sign follows the dividend: INT32_MIN = 3 * -715827882 - 2. The absolute value of INT32_MIN
  // wraps to itself. The rtiRandom rows fit X * 134775813 + 1, and the rtxBoolToInt rows fit
  // keeping the lowest bit.
  const TCase Cases[] = {
      {rtiMod, 7, -2, 1},          {rtiMod, -7, 2, -1},         {rtiMod, 7, 0, 0},
      {rtiMod, INT32_MIN, 0, 0},   {rtiMod, INT32_MIN, -1, 0},  {rtiMod, INT32_MAX, -1, 0},
      {rtiMod, INT32_MIN, 3, -2},  {rtiMod, 5, INT32_MIN, 5},   {rtiAbs, -5, 0, 5},
      {rtiAbs, INT32_MIN, 0, INT32_MIN}, {rtiAbs, 0, 0, 0},     {rtiRandom, 0, 0, 1},
      {rtiRandom, 1, 0, 134775814}, {rtiRandom, -1, 0, -134775812}, {rtxBoolToInt, 3, 0, 1},
      {rtxBoolToInt, -2, 0, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Routine) + " " + std::to_string(C.Edi) + " " + std::to_string(C.Esi));
    for (bool Inline : {false, true}) {
      const TRoutineRun Run = RunRoutine(C.Routine, {}, C.Edi, C.Esi, Inline);
      EXPECT_EQ(Run.Faults, "");
      EXPECT_EQ(static_cast<int32_t>(Run.Eax), C.Result);
    }
    // Whatever is not named in this chain falls through to rtxBoolToInt, so a row for another
    // routine needs a branch of its own.
    const int32_t Model = C.Routine == rtiMod   ? Model_rtiMod(C.Edi, C.Esi)
                          : C.Routine == rtiAbs ? Model_rtiAbs(C.Edi)
                          : C.Routine == rtiRandom ? Model_rtiRandom(C.Edi)
                                                   : Model_rtxBoolToInt(C.Edi);
    EXPECT_EQ(Model, C.Result);
  }
}

TEST(CompRoutinesRealTest, IntegerBodiesFollowTheModel) {
  // All 13 * 13 pairs are tried. The zero must stay, because the one-operand routines below are
  // run only when Y is 0.
  const int32_t Values[] = {0, 1, -1, 2, -2, 3, 7, -7, 100, -12345, INT32_MAX, INT32_MIN, INT32_MIN + 1};
  for (int32_t X : Values)
    for (int32_t Y : Values)
      for (bool Inline : {false, true}) {
        SCOPED_TRACE(std::to_string(X) + " " + std::to_string(Y));
        const TRoutineRun Mod = RunRoutine(rtiMod, {}, X, Y, Inline);
        EXPECT_EQ(Mod.Faults, "");
        EXPECT_EQ(static_cast<int32_t>(Mod.Eax), Model_rtiMod(X, Y));
        if (Y != 0) continue;
        EXPECT_EQ(static_cast<int32_t>(RunRoutine(rtiAbs, {}, X, Y, Inline).Eax), Model_rtiAbs(X));
        EXPECT_EQ(static_cast<int32_t>(RunRoutine(rtiRandom, {}, X, Y, Inline).Eax), Model_rtiRandom(X));
      }
}

TEST(CompRoutinesRealTest, ConversionsFollowTheModel) {
  for (int32_t X : {0, 1, -1, 2, 3, -2, INT32_MAX, INT32_MIN})
    for (bool Inline : {false, true}) {
      SCOPED_TRACE(X);
      // ASSERT_EQ leaves just this lambda, so a wrong result count in one conversion does not keep
      // the next ones from running.
      const auto Check = [&](TRoutine R, std::vector<long double> Expected) {
        const TRoutineRun Run = RunRoutine(R, {}, X, 0, Inline);
        EXPECT_EQ(Run.Faults, "") << int(R);
        ASSERT_EQ(Run.Results.size(), Expected.size());
        // Plain equality is enough, since every 32-bit integer fits exactly into the 64-bit
        // significand.
        for (size_t I = 0; I < Expected.size(); ++I) EXPECT_EQ(Run.Results[I], Expected[I]) << int(R);
      };
      const TModelComplex IC = Model_rtxIntToComplex(X), BC = Model_rtxBoolToComplex(X);
      Check(rtxIntToComplex, {IC.Re, IC.Im});
      Check(rtxIntToFloat, {Model_rtxIntToFloat(X)});
      Check(rtxBoolToComplex, {BC.Re, BC.Im});
      Check(rtxBoolToFloat, {Model_rtxBoolToFloat(X)});
      // This answer arrives in EAX and not on the x87 stack, so it bypasses Check.
      const TRoutineRun Int = RunRoutine(rtxBoolToInt, {}, X, 0, Inline);
      EXPECT_EQ(static_cast<int32_t>(Int.Eax), Model_rtxBoolToInt(X));
    }
  for (long double X : {1.5L, -0.0L, RoutinesRealNaN, RoutinesRealInf}) {
    const TModelComplex C = Model_rtxFloatToComplex(X);
    const TRoutineRun Run = RunRoutine(rtxFloatToComplex, {X}, 0, 0, true);
    EXPECT_EQ(Run.Faults, "");
    ASSERT_EQ(Run.Results.size(), 2u);
    // A NaN operand would fail ==, so the real part is measured by distance. The imaginary part
    // can be compared directly.
    EXPECT_EQ(UlpDistance(Run.Results[0], C.Re), 0);
    EXPECT_EQ(Run.Results[1], C.Im);
  }
}

TEST(CompRoutinesRealTest, ResetEmptiesTheStackAndLoadsTheDefaultControlWord) {
  for (bool Inline : {false, true}) {
    const TRoutineRun Run = RunRoutine(rtReset, {}, 0, 0, Inline);
    EXPECT_EQ(Run.Faults, "");
    // The state after FINIT: all exceptions masked, 64-bit precision and rounding to nearest.
    EXPECT_EQ(Run.ControlWord, 0x037F);
    EXPECT_TRUE(Run.Results.empty());
  }
}

}  // namespace

namespace {

// Turns the harness on code that breaks one promise on purpose. Without this, an empty fault text
// in the other tests would prove nothing.
TEST(RoutineHarnessTest, NoticesEveryBrokenPromise) {
  struct TCase {
    const uint8_t* Code;
    const char* Fault;
  };
  const TCase Cases[] = {
      {HarnessBreaksRbx, "RBX changed"},
      {HarnessBreaksXmm, "XMM3 changed"},
      {HarnessBreaksRecord, "record changed outside Scratch"},
      {HarnessBreaksControlWord, "control word not restored"},
  };
  for (const TCase& C : Cases) {
    const TRoutineRun Run = RunCode(C.Code, {0, 0, 0}, 0, {});
    // The expected text need only occur somewhere in the report, so further faults may accompany
    // it.
    EXPECT_NE(Run.Faults.find(C.Fault), std::string::npos) << Run.Faults;
  }
  // A push onto a full stack only gives RoutinesRealNaN: the stack-fault bit tells.
  EXPECT_NE(RunCode(HarnessBreaksStack, {0, 0, 0}, 0, {}).Faults.find("x87 stack overflow"), std::string::npos);
  // With a free register it is one value too many.
  EXPECT_NE(RunCode(HarnessBreaksStack, {0, 0, 0}, 1, {}).Faults.find("x87 stack depth 8, expected 7"),
            std::string::npos);
  // Declared as a result, the same push keeps every promise.
  const TRoutineRun Pushed = RunCode(HarnessBreaksStack, {0, 1, 0}, 0, {});
  // The same code passes once the shape announces one result: the harness leaves room for the push
  // and expects the extra value.
  EXPECT_EQ(Pushed.Faults, "");
  ASSERT_EQ(Pushed.Results.size(), 1u);
  EXPECT_EQ(Pushed.Results[0], 0.0L);
}

}  // namespace
