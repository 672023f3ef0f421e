// The arbitrary-precision handlers against the native routines' model (on
// well-conditioned operands), against their deliberate differences, and
// against MPFR at the processor's own precision.

#include "compiler/CompRoutinesHuge.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "compiler/CompRoutinesModel.h"
#include "general/HugeFPU.h"
#include "tests/compiler/RoutineHarness.h"
#include "tests/general/HugeMpfr.h"

namespace {

// Runs arbitrary-precision routine handlers on a huge-number FPU stack and judges what they leave
// there. THandlerRunner loads sentinels and operands, calls the handler under the signature its
// routine needs, and returns the stack results and the integer answer. One group of tests compares
// these as extended values with ModelRoutine or with a table of expected answers. The TMpfrFormula
// tests instead read the runner's processor after Run and compare its registers with formulas
// evaluated in MPFR, so they must look before the next Run, which initialises the stack again.
constexpr long double RoutinesHugeInf = std::numeric_limits<long double>::infinity();
constexpr long double RoutinesHugeNaN = std::numeric_limits<long double>::quiet_NaN();
constexpr int32_t Int32Min = std::numeric_limits<int32_t>::min();
constexpr int32_t Int32Max = std::numeric_limits<int32_t>::max();
// Sentinels are SentinelBase + I, small whole numbers that survive the trip through the processor
// exactly, so they can be checked with plain equality.
constexpr long double SentinelBase = 1000;

// These predicates choose the function type through which Run calls a handler. A routine sorted
// into the wrong group would be called with the wrong signature, so a handler with a new return
// type or argument needs an entry here.
bool ReturnsInteger(TRoutine R) {
  return R == rtfFloor || R == rtfCeil || R == rtfRound || R == rtfTrunc || R == rtfCompare || R == rtfCompareRev ||
         R == rtcCompare;
}
bool ReturnsBoolean(TRoutine R) { return R == rtfIsInf || R == rtfIsNaN; }
// Relies on the order of TRoutine: each routine between the two bounds is called with an extra
// integer argument.
bool TakesInteger(TRoutine R) { return R >= rtxIntToComplex && R <= rtxBoolToFloat; }

// Eax stays 0 for routines that answer only on the stack; a boolean answer is stored as 0 or 1.
struct THugeRun {
  std::vector<long double> Results;  // Results[0] = ST(0)
  int32_t Eax = 0;
};

// Runs the handler of Routine on Operands (Operands[0] on top) with only the
// registers it declares free above its operands and result: the rest of the
// stack holds sentinels, which must come out unchanged.
class THandlerRunner {
public:
  explicit THandlerRunner(int32_t Digits = 40) : FProcessor(Digits) {}
  THugeProcessor* Processor() { return &FProcessor; }

  // Leaves the results on the processor's stack (for reading at full
  // precision) and answers them as extended values.
  THugeRun Run(TRoutine Routine, const std::vector<long double>& Operands, int32_t Esi = 0) {
    THugeProcessor* P = &FProcessor;
    const TRoutineShape Shape = GetRoutineShape(Routine);
    EXPECT_EQ(static_cast<int32_t>(Operands.size()), Shape.In);
    // The second term covers a routine that leaves more values than it takes. With one operand,
    // two results and a declared usage of 0, one register must still be free for the extra result.
    const int32_t Free = std::max(GetHugeRoutineFPUUsage(Routine), Shape.Out - Shape.In);
    FSentinels = THugeProcessor::RegisterCount - Shape.In - Free;
    THugeProcessor::Init(P);
    // Each sentinel has its own value, so a shifted or swapped register shows up as well as an
    // overwritten one.
    for (int32_t I = 0; I < FSentinels; ++I) THugeProcessor::LoadExtended(P, SentinelBase + I);
    // Loads from the last operand to the first, because the value loaded last becomes ST(0). The
    // decrement inside the condition lets the unsigned index stop after 0 without wrapping.
    for (size_t I = Operands.size(); I-- > 0;) THugeProcessor::LoadExtended(P, Operands[I]);

    const THugeRoutineProc Handler = GetHugeRoutineAddress(Routine);
    EXPECT_NE(Handler, nullptr);
    THugeRun Result;
    // EXPECT_NE records the failure but does not leave the function, so the null handler has to be
    // kept from being called here.
    if (Handler == nullptr) return Result;
    // The handlers share one pointer type but differ in signature. The detour through a plain
    // function pointer is only a carrier; the call is valid only when the second cast names the
    // handler's real type. Boolean handlers get their own branch because a bool result need not
    // fill the whole integer register.
    const auto Generic = reinterpret_cast<void (*)()>(Handler);
    if (ReturnsInteger(Routine))
      Result.Eax = reinterpret_cast<int32_t (*)(THugeProcessor*)>(Generic)(P);
    else if (ReturnsBoolean(Routine))
      Result.Eax = reinterpret_cast<bool (*)(THugeProcessor*)>(Generic)(P);
    else if (TakesInteger(Routine))
      reinterpret_cast<void (*)(THugeProcessor*, int32_t)>(Generic)(P, Esi);
    else
      reinterpret_cast<void (*)(THugeProcessor*)>(Generic)(P);

    // The stack grows downwards from RegisterCount, so this counts the occupied registers and
    // takes off the sentinels. With 8 registers, 5 sentinels and top at 1, the depth is 2.
    const int32_t Depth = THugeProcessor::RegisterCount - P->GetTop() - FSentinels;
    EXPECT_EQ(Depth, Shape.Out) << "values left above the sentinels";
    for (int32_t I = 0; I < Depth; ++I) Result.Results.push_back(P->ST(I).GetExtended());
    // The sentinel loaded last lies nearest the results, hence the descending expected values. A
    // handler that popped too much makes Depth negative, and the extra condition then prevents a
    // negative register index.
    for (int32_t I = 0; I < FSentinels && Depth >= 0; ++I)
      EXPECT_EQ(P->ST(Depth + I).GetExtended(), SentinelBase + (FSentinels - 1 - I)) << "sentinel " << I;
    EXPECT_EQ(P->GetTempIndex(), 0) << "work values given back";
    return Result;
  }

private:
  THugeProcessor FProcessor;
  int32_t FSentinels = 0;
};

// Within a few units in the last place of a double result.
void ExpectNear(long double Actual, long double Expected) {
  // NaN compares unequal to everything, itself included, so it needs its own test.
  if (std::isnan(Expected)) {
    EXPECT_TRUE(std::isnan(Actual)) << Actual;
    return;
  }
  // The difference of two equal infinities is NaN, which would fail the tolerance check below.
  if (std::isinf(Expected)) {
    EXPECT_EQ(Actual, Expected);
    return;
  }
  // The tolerance is relative: for an expected 3 it is about 2.7e-15. The tiny constant keeps it
  // above zero when 0 is expected. A NaN in Actual fails, since the comparison is then false.
  EXPECT_LE(std::fabs(Actual - Expected), 4 * DBL_EPSILON * std::fabs(Expected) + 1e-300L)
      << Actual << " against " << Expected;
}

// Operand sets (top first) by the number of stack values a routine takes;
// the mixed routines take three and differ only in which is the real value.
const std::vector<std::vector<long double>>& OperandSets(int32_t In) {
  // Indexed directly by the operand count, so In must lie in 0 to 4. The entry for 0 holds one
  // empty set rather than no set, so a routine without operands still runs once.
  static const std::vector<std::vector<long double>> Sets[5] = {
      {{}},
      {{0.7L}, {-0.35L}},
      {{0.7L, 0.3L}, {-0.45L, 1.2L}},
      {{0.7L, 0.3L, 1.3L}, {-0.45L, 1.2L, 0.9L}},
      {{0.7L, 0.3L, 1.3L, -0.4L}, {-2.6L, 1.2L, 0.9L, 0.25L}}};
  return Sets[In];
}

bool IsNumericHandler(TRoutine R) {
  // The ranges depend on the order of TRoutine; a routine inserted between two bounds counts as
  // numeric and is then expected to have a handler.
  return R == rtReset || (R >= rtcAdd && R <= rtfIsNaN && R != rtfPushZero) || (R >= rtcfMul && R <= rtfcDivRev) ||
         (R >= rtxFloatToComplex && R <= rtxBoolToFloat);
}

TEST(CompRoutinesHugeTest, NumericRoutinesWithAHandlerHaveOne) {
  for (int32_t I = 0; I < RoutineCount; ++I) {
    const auto R = static_cast<TRoutine>(I);
    SCOPED_TRACE(I);
    if (IsNumericHandler(R)) {
      EXPECT_TRUE(RoutinesWithHugeHandler.Contains(R));
      EXPECT_NE(GetNumericHugeRoutineAddress(R), nullptr);
      EXPECT_EQ(GetHugeRoutineAddress(R), GetNumericHugeRoutineAddress(R));
    } else {
      EXPECT_EQ(GetNumericHugeRoutineAddress(R), nullptr);
    }
  }
}

// The formulas of the native bodies, in the processor's precision, agree
// with the double result wherever the operands keep them well conditioned.
TEST(CompRoutinesHugeTest, HandlersAgreeWithTheNativeRoutines) {
  THandlerRunner Runner;
  for (int32_t I = 0; I < RoutineCount; ++I) {
    const auto R = static_cast<TRoutine>(I);
    // Reset is left out because Run demands that the sentinels survive, while reset clears the
    // whole stack. It has a test of its own.
    if (!IsNumericHandler(R) || R == rtReset) continue;
    const TRoutineShape Shape = GetRoutineShape(R);
    // Operands is a copy, so the shift for the inverse hyperbolic cosine leaves the shared static
    // sets alone. It turns 0.7 and -0.35 into 2.7 and 1.65.
    for (std::vector<long double> Operands : OperandSets(Shape.In)) {
      // The inverse hyperbolic cosine is real only from 1 on.
      if (R == rtfArcCosHyp) Operands[0] += 2;
      for (const int32_t Esi : {5, -7}) {
        // The integer argument matters only to the routines that take one; the others run once,
        // with 5.
        if (!TakesInteger(R) && Esi != 5) continue;
        SCOPED_TRACE(testing::Message() << "routine " << I << ", x " << (Operands.empty() ? 0 : Operands[0])
                                        << ", ESI " << Esi);
        const THugeRun Run = Runner.Run(R, Operands, Esi);
        const TModelResult Model = ModelRoutine(R, Operands, Esi);
        // Must be an ASSERT: the loop after it indexes both lists by the model's size.
        ASSERT_EQ(Run.Results.size(), Model.Stack.size());
        for (size_t K = 0; K < Model.Stack.size(); ++K) ExpectNear(Run.Results[K], Model.Stack[K]);
        if (R == rtfCompare || R == rtfCompareRev) {
          // The handler answers with a signed number, the model with flags: zero corresponds to
          // ZF, a negative answer to CF.
          EXPECT_EQ(Run.Eax == 0, Model.Flags.ZF);
          EXPECT_EQ(Run.Eax < 0, Model.Flags.CF);
        } else if (R == rtcCompare) {
          // Only zero against nonzero is compared, as the two sides need not use the same nonzero
          // value.
          EXPECT_EQ(Run.Eax != 0, Model.Eax != 0);
        } else if (ReturnsInteger(R) || ReturnsBoolean(R)) {
          EXPECT_EQ(Run.Eax, Model.Eax);
        }
      }
    }
  }
}

TEST(CompRoutinesHugeTest, ResetEmptiesTheStack) {
  THugeProcessor P(30);
  THugeProcessor::LoadOne(&P);
  THugeProcessor::LoadOne(&P);
  reinterpret_cast<void (*)(THugeProcessor*)>(reinterpret_cast<void (*)()>(GetHugeRoutineAddress(rtReset)))(&P);
  EXPECT_EQ(P.GetTop(), THugeProcessor::RegisterCount);
}

// Where arbitrary precision answers otherwise than the native bodies, and the
// edge cases both share.
struct TDifferenceRow {
  const char* What;
  TRoutine Routine;
  std::vector<long double> Operands;
  std::vector<long double> Results;  // empty for an answer in EAX
  // Looked at only when Results is empty. For the two real comparisons only its sign counts.
  int32_t Eax = 0;
};

TEST(CompRoutinesHugeTest, DifferencesFromTheNativeRoutines) {
  const long double HalfPi = ModelHalfPi;
  // Operands are listed top first. For the remainder of -7 by 2 the quotient -3.5 is truncated to
  // -3, leaving -7 + 6 = -1; rtfModRev has the divisor on top and gives the same. The power of -8
  // to 1/3 is taken from 8 and gives 2. 1e10 and 3e9 exceed the 32-bit range and end at its
  // limits, while NaN becomes the minimum.
  const TDifferenceRow Rows[] = {
      {"halves away from zero", rtfRound, {2.5L}, {}, 3},
      {"halves away from zero", rtfRound, {-2.5L}, {}, -3},
      {"halves away from zero", rtcRound, {2.5L, -2.5L}, {3, -3}},
      {"saturated", rtfFloor, {1e10L}, {}, Int32Max},
      {"saturated", rtfCeil, {-1e10L}, {}, Int32Min},
      {"saturated", rtfRound, {3e9L}, {}, Int32Max},
      {"NaN", rtfTrunc, {RoutinesHugeNaN}, {}, Int32Min},
      {"saturated and NaN", rtcFloor, {1e10L, RoutinesHugeNaN}, {Int32Max, Int32Min}},
      {"signed compare", rtfCompare, {1, 2}, {}, -1},
      {"signed compare", rtfCompare, {2, 1}, {}, 1},
      {"signed compare", rtfCompare, {2, 2}, {}, 0},
      {"signed compare", rtfCompareRev, {1, 2}, {}, 1},
      {"complex compare", rtcCompare, {1, 2, 1, 2}, {}, 0},
      {"infinity unchanged", rtfSin, {RoutinesHugeInf}, {RoutinesHugeInf}},
      {"infinity unchanged", rtfSin, {-RoutinesHugeInf}, {-RoutinesHugeInf}},
      {"infinity unchanged", rtfCos, {RoutinesHugeInf}, {RoutinesHugeInf}},
      {"infinity unchanged", rtfCos, {-RoutinesHugeInf}, {-RoutinesHugeInf}},
      {"infinity unchanged", rtfArcTan, {RoutinesHugeInf}, {RoutinesHugeInf}},
      {"infinity unchanged", rtfArcTan, {-RoutinesHugeInf}, {-RoutinesHugeInf}},
      {"infinity unchanged", rtfExp, {RoutinesHugeInf}, {RoutinesHugeInf}},
      {"infinity unchanged", rtfExp, {-RoutinesHugeInf}, {-RoutinesHugeInf}},
      {"infinity unchanged", rtfSqrt, {-RoutinesHugeInf}, {-RoutinesHugeInf}},
      {"logarithm of NaN", rtfLog, {RoutinesHugeNaN}, {RoutinesHugeNaN}},
      {"logarithm of 0", rtfLog, {0}, {0}},
      {"absolute value first", rtfLog, {-RoutinesHugeInf}, {RoutinesHugeInf}},
      {"no absolute value", rtfArcCosHyp, {-2}, {RoutinesHugeNaN}},
      {"no absolute value", rtfArcTanHyp, {2}, {RoutinesHugeNaN}},
      {"truncated quotient", rtfMod, {-7, 2}, {-1}},
      {"truncated quotient", rtfMod, {7, -2}, {1}},
      {"truncated quotient", rtfModRev, {2, -7}, {-1}},
      {"imaginary axis", rtcArcTan2, {0, 0}, {HalfPi}},
      {"imaginary axis", rtcArcTan2, {0, 2}, {HalfPi}},
      {"imaginary axis", rtcArcTan2, {0, -2}, {-HalfPi}},
      {"zero base", rtfPower, {0, -2}, {0}},
      {"zero base", rtfPower, {0, 0}, {0}},
      {"sign of the base dropped", rtfPower, {-8, 1.0L / 3}, {2}},
      {"zero base", rtcPower, {0, 0, -1, 3}, {0, 0}},
  };
  THandlerRunner Runner;
  for (const TDifferenceRow& Row : Rows) {
    SCOPED_TRACE(testing::Message() << Row.What << ", routine " << int(Row.Routine) << ", x " << Row.Operands[0]);
    const THugeRun Run = Runner.Run(Row.Routine, Row.Operands);
    ASSERT_EQ(Run.Results.size(), Row.Results.size());
    for (size_t K = 0; K < Row.Results.size(); ++K) ExpectNear(Run.Results[K], Row.Results[K]);
    if (Row.Results.empty()) {
      // Reduces the answer to -1, 0 or 1, so a comparison handler may return any magnitude.
      if (Row.Routine == rtfCompare || Row.Routine == rtfCompareRev)
        EXPECT_EQ((Run.Eax > 0) - (Run.Eax < 0), Row.Eax);
      else
        EXPECT_EQ(Run.Eax, Row.Eax);
    }
  }
  // The logarithm of 0 + 0i has the real part -infinity (its angle is the
  // processor's angle of the origin).
  EXPECT_EQ(Runner.Run(rtcLog, {0, 0}).Results.at(0), -RoutinesHugeInf);
  // Values that differ only in sign differ; an unordered part is different,
  // where the native comparison takes it as equal.
  for (const std::vector<long double>& Operands :
       {std::vector<long double>{1, 2, -1, 2}, {1, 2, 1, -2}, {RoutinesHugeNaN, 2, RoutinesHugeNaN, 2}}) {
    // The first two operands form one complex number and the last two the other; the first two
    // sets flip the sign of the real and of the imaginary part.
    EXPECT_NE(Runner.Run(rtcCompare, Operands).Eax, 0);
  }
}

// ---- Against MPFR at the processor's precision

class TMpfrFormula : public testing::Test {
protected:
  static constexpr int32_t Digits = 60;

  // Takes 32 bits for each limb the processor uses at this digit count, so the reference values
  // carry a mantissa of matching size.
  TMpfrFormula() : FBits(32L * HugeLimbCount(Digits)) {}

  // A fresh value at the processor's precision.
  struct TValue {
    explicit TValue(mpfr_prec_t Bits) { mpfr_init2(V, Bits); }
    ~TValue() { mpfr_clear(V); }
    // A copy would share the limbs of mpfr_t and clear them twice, which is also why Make hands
    // out a unique_ptr.
    TValue(const TValue&) = delete;
    TValue& operator=(const TValue&) = delete;
    operator mpfr_ptr() { return V; }
    mpfr_t V;
  };
  std::unique_ptr<TValue> Make(long double X = 0) {
    auto Result = std::make_unique<TValue>(FBits);
    // Exact, since 60 digits need about 200 bits and an extended mantissa has 64. Reference and
    // handler therefore start from the same operand.
    mpfr_set_ld(*Result, X, MPFR_RNDN);
    return Result;
  }

  // ST(I) agrees with Expected to all but the last two decimal digits.
  void ExpectAgrees(THugeProcessor* P, int32_t I, mpfr_ptr Expected) {
    // The relative error below divides by Expected, so an expected zero must be met exactly.
    if (mpfr_zero_p(Expected)) {
      EXPECT_TRUE(P->ST(I).IsZero()) << "register " << I;
      return;
    }
    THugeMpfr Actual(P->ST(I));
    THugeMpfr Error;
    mpfr_sub(Error, Actual, Expected, MPFR_RNDN);
    mpfr_div(Error, Error, Expected, MPFR_RNDN);
    // The subtraction was done in MPFR, so a double is enough for the small quotient that remains;
    // the limit is 1e-58.
    const double Relative = std::fabs(mpfr_get_d(Error, MPFR_RNDN));
    EXPECT_LE(Relative, std::pow(10.0, -(Digits - 2))) << "register " << I;
  }

  // e^(w0) (cos w1, sin w1) into Re, Im.
  void ComplexExp(mpfr_ptr Re, mpfr_ptr Im, mpfr_ptr W0, mpfr_ptr W1) {
    auto E = Make();
    mpfr_exp(*E, W0, MPFR_RNDN);
    mpfr_cos(Re, W1, MPFR_RNDN);
    // W1 is read again after Re has been written, so Re must not be the same variable as W1.
    mpfr_sin(Im, W1, MPFR_RNDN);
    mpfr_mul(Re, Re, *E, MPFR_RNDN);
    mpfr_mul(Im, Im, *E, MPFR_RNDN);
  }

  mpfr_prec_t FBits;
  THandlerRunner FRunner{Digits};
};

TEST_F(TMpfrFormula, ComplexPower) {
  FRunner.Run(rtcPower, {0.7L, 0.3L, 1.3L, -0.4L});
  auto X0 = Make(0.7L), X1 = Make(0.3L), Y0 = Make(1.3L), Y1 = Make(-0.4L);
  auto L = Make(), A = Make(), W0 = Make(), W1 = Make(), T = Make(), Re = Make(), Im = Make();
  // Computes x^y as e^(y ln x), with ln x = L + iA. Here L is about -0.2724 and A about 0.4049, so
  // W0 = 1.3 L + 0.4 A is about -0.192 and W1 = -0.4 L + 1.3 A about 0.635.
  mpfr_hypot(*L, *X0, *X1, MPFR_RNDN);
  mpfr_log(*L, *L, MPFR_RNDN);
  mpfr_atan2(*A, *X1, *X0, MPFR_RNDN);
  mpfr_mul(*W0, *L, *Y0, MPFR_RNDN);
  mpfr_mul(*T, *A, *Y1, MPFR_RNDN);
  mpfr_sub(*W0, *W0, *T, MPFR_RNDN);
  mpfr_mul(*W1, *L, *Y1, MPFR_RNDN);
  mpfr_mul(*T, *A, *Y0, MPFR_RNDN);
  mpfr_add(*W1, *W1, *T, MPFR_RNDN);
  ComplexExp(*Re, *Im, *W0, *W1);
  // Complex results lie with the real part in ST(0) and the imaginary part in ST(1).
  ExpectAgrees(FRunner.Processor(), 0, *Re);
  ExpectAgrees(FRunner.Processor(), 1, *Im);
}

TEST_F(TMpfrFormula, ComplexSine) {
  FRunner.Run(rtcSin, {0.7L, 0.3L});
  auto X0 = Make(0.7L), X1 = Make(0.3L), S = Make(), C = Make(), Re = Make(), Im = Make();
  // Uses sin(a + bi) = sin a cosh b + i cos a sinh b.
  mpfr_sin(*Re, *X0, MPFR_RNDN);
  mpfr_cosh(*C, *X1, MPFR_RNDN);
  mpfr_mul(*Re, *Re, *C, MPFR_RNDN);
  mpfr_cos(*Im, *X0, MPFR_RNDN);
  mpfr_sinh(*S, *X1, MPFR_RNDN);
  mpfr_mul(*Im, *Im, *S, MPFR_RNDN);
  ExpectAgrees(FRunner.Processor(), 0, *Re);
  ExpectAgrees(FRunner.Processor(), 1, *Im);
}

TEST_F(TMpfrFormula, ComplexSquareRoot) {
  FRunner.Run(rtcSqrt, {-0.45L, 1.2L});
  auto X0 = Make(-0.45L), X1 = Make(1.2L), M = Make(), A = Make(), Re = Make(), Im = Make();
  mpfr_hypot(*M, *X0, *X1, MPFR_RNDN);
  mpfr_sqrt(*M, *M, MPFR_RNDN);
  // The operand lies in the second quadrant, where atan2 gives about 110.6 degrees; half of that,
  // 55.3, makes both parts of the root positive. An arctangent of the plain quotient would lose
  // the quadrant.
  mpfr_atan2(*A, *X1, *X0, MPFR_RNDN);
  mpfr_div_2ui(*A, *A, 1, MPFR_RNDN);
  mpfr_cos(*Re, *A, MPFR_RNDN);
  mpfr_sin(*Im, *A, MPFR_RNDN);
  mpfr_mul(*Re, *Re, *M, MPFR_RNDN);
  mpfr_mul(*Im, *Im, *M, MPFR_RNDN);
  ExpectAgrees(FRunner.Processor(), 0, *Re);
  ExpectAgrees(FRunner.Processor(), 1, *Im);
}

// (ln|q| / 2, arg q / 2) with q = (1 + x) / (1 - x).
TEST_F(TMpfrFormula, ComplexInverseHyperbolicTangent) {
  FRunner.Run(rtcArcTanHyp, {0.4L, 0.3L});
  // The imaginary part of 1 - x is -0.3. The values given here to N0 and D0 are replaced below.
  auto N0 = Make(1.4L), N1 = Make(0.3L), D0 = Make(0.6L), D1 = Make(-0.3L);
  auto Q0 = Make(), Q1 = Make(), T = Make(), R2 = Make(), Re = Make(), Im = Make();
  // 1.4 and 0.6 are not the sums of the rounded operands; take them exactly.
  mpfr_set_ld(*N0, 0.4L, MPFR_RNDN);
  mpfr_add_ui(*N0, *N0, 1, MPFR_RNDN);
  mpfr_set_ld(*D0, 0.4L, MPFR_RNDN);
  mpfr_ui_sub(*D0, 1, *D0, MPFR_RNDN);
  // Divides by multiplying with the conjugate of the denominator: R2 = 0.36 + 0.09 = 0.45, Q0 =
  // (0.84 - 0.09) / 0.45, about 1.667, and Q1 = (0.18 + 0.42) / 0.45, about 1.333.
  mpfr_mul(*R2, *D0, *D0, MPFR_RNDN);
  mpfr_mul(*T, *D1, *D1, MPFR_RNDN);
  mpfr_add(*R2, *R2, *T, MPFR_RNDN);
  mpfr_mul(*Q0, *N0, *D0, MPFR_RNDN);
  mpfr_mul(*T, *N1, *D1, MPFR_RNDN);
  mpfr_add(*Q0, *Q0, *T, MPFR_RNDN);
  mpfr_div(*Q0, *Q0, *R2, MPFR_RNDN);
  mpfr_mul(*Q1, *N1, *D0, MPFR_RNDN);
  mpfr_mul(*T, *N0, *D1, MPFR_RNDN);
  mpfr_sub(*Q1, *Q1, *T, MPFR_RNDN);
  mpfr_div(*Q1, *Q1, *R2, MPFR_RNDN);
  mpfr_hypot(*Re, *Q0, *Q1, MPFR_RNDN);
  mpfr_log(*Re, *Re, MPFR_RNDN);
  mpfr_div_2ui(*Re, *Re, 1, MPFR_RNDN);
  mpfr_atan2(*Im, *Q1, *Q0, MPFR_RNDN);
  mpfr_div_2ui(*Im, *Im, 1, MPFR_RNDN);
  ExpectAgrees(FRunner.Processor(), 0, *Re);
  ExpectAgrees(FRunner.Processor(), 1, *Im);
}

TEST_F(TMpfrFormula, RealFunctions) {
  struct TRow {
    TRoutine Routine;
    long double X;
    // Null marks the logarithm, whose reference is built by hand in the loop.
    int (*Reference)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);
  };
  const TRow Rows[] = {{rtfArcSinHyp, 0.7L, mpfr_asinh}, {rtfArcCosHyp, 1.7L, mpfr_acosh},
                       {rtfArcTanHyp, 0.35L, mpfr_atanh}, {rtfTanHyp, 0.7L, mpfr_tanh},
                       {rtfCoTanHyp, 0.7L, mpfr_coth},    {rtfSinHyp, -1.3L, mpfr_sinh},
                       {rtfTan, 0.7L, mpfr_tan},          {rtfCoTan, 0.7L, mpfr_cot},
                       {rtfLog, -0.7L, nullptr}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(int(Row.Routine));
    FRunner.Run(Row.Routine, {Row.X});
    auto X = Make(Row.X), Expected = Make();
    if (Row.Reference) {
      Row.Reference(*Expected, *X, MPFR_RNDN);
    } else {
      // The handler takes the logarithm of the absolute value, so -0.7 is expected to give ln 0.7,
      // about -0.357.
      mpfr_abs(*X, *X, MPFR_RNDN);
      mpfr_log(*Expected, *X, MPFR_RNDN);
    }
    ExpectAgrees(FRunner.Processor(), 0, *Expected);
  }
}

// x - y trunc(x / y): exact while the quotient's integer part fits the
// precision.
TEST_F(TMpfrFormula, RealRemainder) {
  FRunner.Run(rtfMod, {1e30L, 3});
  // 1e30 is not exact as an extended value, so the reference starts from the same rounded number.
  // The quotient has 30 digits, well within the 60 available, and mpfr_fmod truncates it in the
  // same way.
  auto X = Make(1e30L), Y = Make(3), Expected = Make();
  mpfr_fmod(*Expected, *X, *Y, MPFR_RNDN);
  ExpectAgrees(FRunner.Processor(), 0, *Expected);
}

}  // namespace
