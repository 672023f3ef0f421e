/*
 * Emits SSE2 sequences, singly and in random chains, runs the generated code and compares its
 * results bit for bit, NaNs aside, with the same operations done in C++ doubles. The table of
 * routine cases ties a routine and its operand types to a formula for the expected result; the
 * sequence test, the existence test and the chains all draw on it. A register pool that tracks
 * what is held and freed is passed to the emitter, so that register handling can be checked too.
 * Generated code reads its operands through rdi, so a sequence must leave that register alone.
 */
#include "compiler/CompX86SSE2.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "compiler/CompRoutinesModel.h"
#include "compiler/CompX86Executable.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

constexpr double X86SSE2Inf = std::numeric_limits<double>::infinity();
const double X86SSE2NaN = std::numeric_limits<double>::quiet_NaN();

// Hands out SSE registers from a pool and records what a sequence does with
// them; a register freed while not held fails the test at once.
class TRecordingRegisters : public IX86SSE2Registers {
public:
  void Hold(TX86Register R) { FHeld[R] = true; }
  bool IsHeld(TX86Register R) const { return FHeld[R]; }

  // Hands out the lowest free register. With all 16 held it records a failure and returns 0, since
  // ADD_FAILURE does not stop the caller, which still needs a register.
  TX86Register NewSSE() override {
    for (TX86Register R = 0; R < 16; ++R)
      if (!FHeld[R]) {
        FHeld[R] = true;
        return R;
      }
    ADD_FAILURE() << "no SSE register left";
    return 0;
  }
  void FreeSSE(TX86Register R) override {
    EXPECT_TRUE(R >= 0 && R < 16 && FHeld[R]) << "xmm" << R << " freed while not held";
    if (R >= 0 && R < 16) FHeld[R] = false;
    // Recorded even for a bad or repeated release, so that the tests can demand exactly one entry
    // per operand.
    Freed.push_back(R);
  }
  // Every request gets rax and nothing tracks its release; the count lets the sequence test demand
  // one request for an integer result and none otherwise.
  TX86Register NewGeneral() override {
    ++GeneralCount;
    return xrRax;
  }

  std::vector<TX86Register> Freed;
  int32_t GeneralCount = 0;

private:
  bool FHeld[16] = {};
};

// The memory the harness loads the operands from and stores the result to.
struct THarnessData {
  // Must stay the first member: the operands are loaded from fixed offsets from the record's
  // start, 0 for the left and 16 for the right.
  double In[4] = {0, 0, 0, 0};  // left re, left im, right re, right im
  double Out[2] = {0, 0};
  int32_t Int = 0;
  // seta, setae, setb, setbe, sete, setne after a comparison.
  uint8_t Flags[6] = {};
};

// The order must match THarnessData::Flags and the arrays in X86SSE2Compare, which are tied to it
// by index alone.
constexpr TX86ConditionCode FlagConditions[6] = {ccAbove, ccAboveEqual, ccBelow, ccBelowEqual, ccEqual, ccNotEqual};

// rdi holds the first argument, the THarnessData pointer, in the System V calling convention. It
// is used again after the sequence to store the result.
TX86MemRef Field(int64_t Offset) { return MakeMemRef(xrRdi, Offset); }

// Loads the operands into their registers, runs the sequence and stores the
// result; the image's code is called with the harness data.
void LoadOperand(TX86Assembler& A, const TX86SSE2Value& V, int64_t Offset) {
  A.Mov(xsDouble, V.Re, Field(Offset));
  if (V.Type == tyComplex) A.Mov(xsDouble, V.Im, Field(Offset + 8));
}

void StoreResult(TX86Assembler& A, const TX86SSE2Value& V) {
  switch (V.Type) {
    case tyFloat: A.Mov(xsDouble, Field(offsetof(THarnessData, Out)), V.Re); break;
    case tyComplex:
      A.Mov(xsDouble, Field(offsetof(THarnessData, Out)), V.Re);
      A.Mov(xsDouble, Field(offsetof(THarnessData, Out) + 8), V.Im);
      break;
    case tyInt: A.Mov(xs32Bit, Field(offsetof(THarnessData, Int)), V.Re); break;
    case tyBool:
      // A comparison leaves its result in the flags alone. Neither setcc nor mov changes them, so
      // six conditions can be read in turn from one comparison, with rax as scratch.
      for (int32_t K = 0; K < 6; ++K) {
        A.SetCC(FlagConditions[K], xrRax);
        A.Mov(xs8Bit, Field(offsetof(THarnessData, Flags) + K), xrRax);
      }
      break;
    default: ADD_FAILURE() << "unexpected result type"; break;
  }
}

using TRunCode = void (*)(THarnessData*);

struct TValue {
  double Re = 0;
  double Im = 0;
};

// What a routine must produce.
struct TX86SSE2Expected {
  TVariableType Type = tyUnknown;
  TValue Value;
  int32_t Int = 0;
  bool Flags[6] = {};
};

TX86SSE2Expected X86SSE2Float(double X) { return TX86SSE2Expected{tyFloat, {X, 0}, 0, {}}; }
TX86SSE2Expected X86SSE2Complex(double Re, double Im) { return TX86SSE2Expected{tyComplex, {Re, Im}, 0, {}}; }
TX86SSE2Expected X86SSE2Int(int32_t X) { return TX86SSE2Expected{tyInt, {}, X, {}}; }
TX86SSE2Expected X86SSE2Compare(double L, double R) {
  TX86SSE2Expected E{tyBool, {}, 0, {}};
  // Unordered operands count as below and equal at once: setb, setbe and sete give 1, while seta,
  // setae and setne give 0. The C++ operators would give true only for !=, hence the separate
  // branch.
  if (std::isnan(L) || std::isnan(R)) {
    // comisd of unordered operands sets ZF, PF and CF.
    const bool Unordered[6] = {false, false, true, true, true, false};
    std::copy(Unordered, Unordered + 6, E.Flags);
  } else {
    const bool Ordered[6] = {L > R, L >= R, L < R, L <= R, L == R, L != R};
    std::copy(Ordered, Ordered + 6, E.Flags);
  }
  return E;
}

// The half is added in long double, because 0.49999999999999994 + 0.5 rounds to 1.0 in double and
// rounding down would then give 1; the wider x87 sum stays below 1 and gives 0.
int32_t RoundInt(double X, TModelRounding Mode, bool AddHalf) {
  return ModelToInt32(static_cast<long double>(X) + (AddHalf ? 0.5L : 0.0L), Mode);
}
// Going through int32_t drops the sign of a zero: rounding -0.5 up gives the integer 0 and so 0.0,
// not -0.0.
double RoundPart(double X, TModelRounding Mode, bool AddHalf) { return RoundInt(X, Mode, AddHalf); }

// The C++ forms of the sequences, operation for operation.
TValue Sqr(TValue V) {
  const double T = V.Re * V.Im;
  return {V.Re * V.Re - V.Im * V.Im, T + T};
}
TValue Mul(TValue X, TValue Y) { return {X.Re * Y.Re - X.Im * Y.Im, X.Im * Y.Re + X.Re * Y.Im}; }
TValue Div(TValue X, TValue Y) {
  // One reciprocal is shared by both parts, which can round differently from a direct division: 7
  // / 7 becomes 49 * (1 / 49), just below 1. A formula with two divisions could therefore fail the
  // bitwise comparison.
  const double T = 1.0 / (Y.Re * Y.Re + Y.Im * Y.Im);
  return {(X.Re * Y.Re + X.Im * Y.Im) * T, (X.Im * Y.Re - X.Re * Y.Im) * T};
}

struct TRoutineCase {
  TRoutine Routine;
  TVariableType Left;
  TVariableType Right;  // tyUnknown: unary
  // Also called with two zero values just to learn the result type, so the type must not depend on
  // the operands. Unary routines ignore the second value.
  std::function<TX86SSE2Expected(TValue, TValue)> Expected;
};

const std::vector<TRoutineCase>& RoutineCases() {
  // Built once and never changed, so pointers to its rows stay valid. Each formula has to keep the
  // rounding steps of its sequence: (x * x) * (x * x) and ((x * x) * x) * x may differ in the last
  // bit.
  static const std::vector<TRoutineCase> Cases = {
      {rtfAdd, tyFloat, tyFloat, [](TValue L, TValue R) { return X86SSE2Float(L.Re + R.Re); }},
      {rtfSub, tyFloat, tyFloat, [](TValue L, TValue R) { return X86SSE2Float(L.Re - R.Re); }},
      {rtfMul, tyFloat, tyFloat, [](TValue L, TValue R) { return X86SSE2Float(L.Re * R.Re); }},
      {rtfDiv, tyFloat, tyFloat, [](TValue L, TValue R) { return X86SSE2Float(L.Re / R.Re); }},
      {rtfCompare, tyFloat, tyFloat, [](TValue L, TValue R) { return X86SSE2Compare(L.Re, R.Re); }},
      {rtfNegate, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(-L.Re); }},
      {rtfAbs, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(std::fabs(L.Re)); }},
      {rtfSqr, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(L.Re * L.Re); }},
      {rtfMul2, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(L.Re + L.Re); }},
      {rtfPow3, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float((L.Re * L.Re) * L.Re); }},
      {rtfPow4, tyFloat, tyUnknown,
       [](TValue L, TValue) { return X86SSE2Float((L.Re * L.Re) * (L.Re * L.Re)); }},
      {rtfSqrt, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(std::sqrt(L.Re)); }},
      {rtfRecip, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(1.0 / L.Re); }},
      {rtfMul_i, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(0.0, L.Re); }},
      {rtfMul_mi, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(0.0, -L.Re); }},
      {rtfFloor, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Int(RoundInt(L.Re, mrDown, false)); }},
      {rtfCeil, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Int(RoundInt(L.Re, mrUp, false)); }},
      {rtfRound, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Int(RoundInt(L.Re, mrDown, true)); }},
      {rtfTrunc, tyFloat, tyUnknown, [](TValue L, TValue) { return X86SSE2Int(RoundInt(L.Re, mrTrunc, false)); }},
      {rtcAdd, tyComplex, tyComplex, [](TValue L, TValue R) { return X86SSE2Complex(L.Re + R.Re, L.Im + R.Im); }},
      {rtcSub, tyComplex, tyComplex, [](TValue L, TValue R) { return X86SSE2Complex(L.Re - R.Re, L.Im - R.Im); }},
      {rtcMul, tyComplex, tyComplex,
       [](TValue L, TValue R) {
         const TValue V = Mul(L, R);
         return X86SSE2Complex(V.Re, V.Im);
       }},
      {rtcDiv, tyComplex, tyComplex,
       [](TValue L, TValue R) {
         const TValue V = Div(L, R);
         return X86SSE2Complex(V.Re, V.Im);
       }},
      {rtcNegate, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(-L.Re, -L.Im); }},
      {rtcConj, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(L.Re, -L.Im); }},
      {rtcMul_i, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(-L.Im, L.Re); }},
      {rtcMul_mi, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(L.Im, -L.Re); }},
      {rtcFlip, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(L.Im, L.Re); }},
      {rtcZero, tyComplex, tyUnknown, [](TValue, TValue) { return X86SSE2Complex(0.0, 0.0); }},
      {rtcMul2, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(L.Re + L.Re, L.Im + L.Im); }},
      {rtcSqr, tyComplex, tyUnknown,
       [](TValue L, TValue) {
         const TValue V = Sqr(L);
         return X86SSE2Complex(V.Re, V.Im);
       }},
      {rtcPow3, tyComplex, tyUnknown,
       [](TValue L, TValue) {
         // (1, 1) is squared to (0, 2) and multiplied by (1, 1) again, giving (-2, 2).
         const TValue V = Mul(Sqr(L), L);
         return X86SSE2Complex(V.Re, V.Im);
       }},
      {rtcPow4, tyComplex, tyUnknown,
       [](TValue L, TValue) {
         const TValue V = Sqr(Sqr(L));
         return X86SSE2Complex(V.Re, V.Im);
       }},
      {rtcAbs, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Complex(std::fabs(L.Re), std::fabs(L.Im)); }},
      {rtcCAbs_User, tyComplex, tyUnknown,
       [](TValue L, TValue) { return X86SSE2Complex(std::sqrt(L.Re * L.Re + L.Im * L.Im), 0.0); }},
      {rtcRecip, tyComplex, tyUnknown,
       [](TValue L, TValue) {
         // Both parts are divided by the squared modulus itself, unlike in Div, where a rounded
         // reciprocal is multiplied in.
         const double D = L.Re * L.Re + L.Im * L.Im;
         return X86SSE2Complex(L.Re / D, -L.Im / D);
       }},
      {rtcFloor, tyComplex, tyUnknown,
       [](TValue L, TValue) { return X86SSE2Complex(RoundPart(L.Re, mrDown, false), RoundPart(L.Im, mrDown, false)); }},
      {rtcCeil, tyComplex, tyUnknown,
       [](TValue L, TValue) { return X86SSE2Complex(RoundPart(L.Re, mrUp, false), RoundPart(L.Im, mrUp, false)); }},
      {rtcTrunc, tyComplex, tyUnknown,
       [](TValue L, TValue) { return X86SSE2Complex(RoundPart(L.Re, mrTrunc, false), RoundPart(L.Im, mrTrunc, false)); }},
      {rtcRound, tyComplex, tyUnknown,
       [](TValue L, TValue) { return X86SSE2Complex(RoundPart(L.Re, mrDown, true), RoundPart(L.Im, mrDown, true)); }},
      {rtcCAbs, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(std::sqrt(L.Re * L.Re + L.Im * L.Im)); }},
      {rtcSqrMod, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(L.Re * L.Re + L.Im * L.Im); }},
      {rtcReal, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(L.Re); }},
      {rtcImag, tyComplex, tyUnknown, [](TValue L, TValue) { return X86SSE2Float(L.Im); }},
      {rtcfAdd, tyComplex, tyFloat, [](TValue L, TValue R) { return X86SSE2Complex(L.Re + R.Re, L.Im); }},
      {rtcfSub, tyComplex, tyFloat, [](TValue L, TValue R) { return X86SSE2Complex(L.Re - R.Re, L.Im); }},
      {rtcfMul, tyComplex, tyFloat, [](TValue L, TValue R) { return X86SSE2Complex(L.Re * R.Re, L.Im * R.Re); }},
      {rtcfDiv, tyComplex, tyFloat,
       [](TValue L, TValue R) {
         const double T = 1.0 / R.Re;
         return X86SSE2Complex(L.Re * T, L.Im * T);
       }},
      {rtfcAdd, tyFloat, tyComplex, [](TValue L, TValue R) { return X86SSE2Complex(R.Re + L.Re, R.Im); }},
      {rtfcMul, tyFloat, tyComplex, [](TValue L, TValue R) { return X86SSE2Complex(R.Re * L.Re, R.Im * L.Re); }},
      {rtfcSub, tyFloat, tyComplex, [](TValue L, TValue R) { return X86SSE2Complex(L.Re - R.Re, -R.Im); }},
  };
  return Cases;
}

// Operand pairs: ordinary values, halves for the roundings (2.5 rounds to 3,
// -2.5 to -2), the double just below 0.5, signed zeros, large, tiny and
// special values.
const std::vector<std::pair<TValue, TValue>>& Inputs() {
  // A float operand takes just the real part of its value. Squaring 1e300 overflows to infinity,
  // 1e-310 is subnormal, and 3.0e9 is beyond int32_t, so these limits are compared as well.
  static const std::vector<std::pair<TValue, TValue>> Values = {
      {{1.5, -2.25}, {0.75, 3.0}},
      {{2.5, -2.5}, {-2.5, 2.5}},
      {{0.49999999999999994, -0.5}, {-1.5, 1.5}},
      {{-0.0, 0.0}, {0.0, -0.0}},
      {{1e300, -3e200}, {1e-300, 7.0}},
      {{3.0e9, -3.0e9}, {1e-310, -1e-310}},
      {{0.1, 0.2}, {0.3, -0.7}},
      {{X86SSE2Inf, -X86SSE2Inf}, {X86SSE2NaN, 1.0}},
      {{-7.25, X86SSE2NaN}, {X86SSE2Inf, 0.0}},
      {{2.0, 2.0}, {2.0, 2.0}},
  };
  return Values;
}

// Registers of the operands' parts: low ones and ones that need REX.
struct TLayout {
  TX86Register LRe, LIm, RRe, RIm;
};
// Within a layout all four registers differ, and none is xmm4, which the sequence test reserves as
// a bystander.
constexpr TLayout Layouts[] = {{0, 1, 2, 3}, {12, 9, 15, 8}, {5, 14, 1, 10}};

// The byte comparison tells -0.0 from 0.0, which == would not. Two NaNs count as equal whatever
// their sign and payload.
bool SameDouble(double A, double B) {
  if (std::isnan(A) && std::isnan(B)) return true;
  return std::memcmp(&A, &B, sizeof(double)) == 0;
}

// std::to_string prints six decimals, so 1e-310 shows as 0.000000 in a failure message.
std::string X86SSE2Describe(TValue V) { return "(" + std::to_string(V.Re) + ", " + std::to_string(V.Im) + ")"; }

class X86SSE2SequenceTest : public ::testing::TestWithParam<TRoutineCase> {};

TEST_P(X86SSE2SequenceTest, AgreesWithDoubleArithmeticAndHandsBackOperands) {
  const TRoutineCase& C = GetParam();
  ASSERT_TRUE(HasSSE2Sequence(C.Routine, C.Left, C.Right));
  for (const TLayout& Layout : Layouts) {
    TFloatConfiguration Configuration;
    TX86ExecutableCodeAssembler Image(&Configuration);
    TX86Assembler& A = *Image.GetAssembler();
    TRecordingRegisters Registers;
    const TX86SSE2Value Left{C.Left, Layout.LRe, C.Left == tyComplex ? Layout.LIm : xrNone};
    const TX86SSE2Value Right{C.Right, Layout.RRe, C.Right == tyComplex ? Layout.RIm : xrNone};
    std::vector<TX86Register> Operands;
    for (TX86Register R : {Left.Re, Left.Im}) Operands.push_back(R);
    if (C.Right != tyUnknown)
      for (TX86Register R : {Right.Re, Right.Im}) Operands.push_back(R);
    std::erase(Operands, xrNone);
    // Held before emitting, so that the sequence cannot be given an operand's register as scratch.
    for (TX86Register R : Operands) Registers.Hold(R);
    // A bystander keeps its register.
    Registers.Hold(4);

    LoadOperand(A, Left, 0);
    if (C.Right != tyUnknown) LoadOperand(A, Right, 16);
    const TX86SSE2Value Result =
        EmitSSE2Sequence(A, Registers, C.Routine, Left, C.Right != tyUnknown ? &Right : nullptr);
    StoreResult(A, Result);
    A.Ret();

    const TX86SSE2Expected Shape = C.Expected({}, {});
    ASSERT_EQ(Shape.Type, Result.Type);
    EXPECT_EQ(Result.Type == tyInt ? 1 : 0, Registers.GeneralCount);
    // Comparison and integer results live in the flags or a general register, so no SSE register
    // may be kept for them.
    std::vector<TX86Register> Kept;
    if (Result.Type == tyFloat || Result.Type == tyComplex) Kept.push_back(Result.Re);
    if (Result.Type == tyComplex) Kept.push_back(Result.Im);
    for (TX86Register R : Kept) {
      EXPECT_TRUE(Registers.IsHeld(R)) << "xmm" << R << " returned but not held";
      EXPECT_EQ(0, std::count(Registers.Freed.begin(), Registers.Freed.end(), R)) << "xmm" << R << " freed and returned";
    }
    if (Kept.size() == 2) {
      EXPECT_NE(Kept[0], Kept[1]);
    }
    // An operand is either reused for the result or freed exactly once. If rtfAdd in the first
    // layout returns its sum in xmm0, xmm2 must appear once in Freed, and just xmm0 and xmm4 stay
    // held.
    for (TX86Register R : Operands) {
      if (std::count(Kept.begin(), Kept.end(), R) == 0) {
        EXPECT_EQ(1, std::count(Registers.Freed.begin(), Registers.Freed.end(), R)) << "operand xmm" << R;
      }
    }
    // Nothing but the bystander and the result is still held: scratch
    // registers came back.
    for (TX86Register R = 0; R < 16; ++R)
      EXPECT_EQ(R == 4 || std::count(Kept.begin(), Kept.end(), R) > 0, Registers.IsHeld(R)) << "xmm" << R;

    const TRunCode Run = reinterpret_cast<TRunCode>(Image.GetCode());
    for (const auto& [L, R] : Inputs()) {
      THarnessData Data;
      Data.In[0] = L.Re;
      Data.In[1] = L.Im;
      Data.In[2] = R.Re;
      Data.In[3] = R.Im;
      Run(&Data);
      // The mask leaves out the six low bits, the sticky exception flags, which operands such as
      // infinity and NaN may set. What remains must equal the default, so a sequence that changes
      // the rounding mode has to put it back.
      EXPECT_EQ(0x1F80u, _mm_getcsr() & 0xFFC0u) << "the rounding mode is restored";
      const TX86SSE2Expected E = C.Expected(L, R);
      const std::string Where = "left " + X86SSE2Describe(L) + " right " + X86SSE2Describe(R) + " xmm" +
                                std::to_string(Layout.LRe);
      switch (E.Type) {
        case tyFloat: EXPECT_PRED2(SameDouble, E.Value.Re, Data.Out[0]) << Where; break;
        case tyComplex:
          EXPECT_PRED2(SameDouble, E.Value.Re, Data.Out[0]) << Where;
          EXPECT_PRED2(SameDouble, E.Value.Im, Data.Out[1]) << Where;
          break;
        case tyInt: EXPECT_EQ(E.Int, Data.Int) << Where; break;
        default:
          for (int32_t K = 0; K < 6; ++K) EXPECT_EQ(E.Flags[K], Data.Flags[K] != 0) << Where << " flag " << K;
          break;
      }
    }
  }
}

// GoogleTest wants names of letters, digits and underscores, hence the routine's number; the index
// keeps names unique even if a routine had two rows.
std::string RoutineName(const ::testing::TestParamInfo<TRoutineCase>& Info) {
  return std::to_string(static_cast<int>(Info.param.Routine)) + "_" + std::to_string(Info.index);
}

INSTANTIATE_TEST_SUITE_P(Routines, X86SSE2SequenceTest, ::testing::ValuesIn(RoutineCases()), RoutineName);

TEST(X86SSE2, SequencesExistExactlyForTheirOperandTypes) {
  struct TCase {
    TRoutine Routine;
    TVariableType Left, Right;
    bool Has;
  };
  // The rejected rows include a routine given the wrong types (rtfAdd on complex values), operands
  // in the wrong order (rtcfMul with the float on the left), a unary routine with a second operand
  // (rtfSqrt) and routines that get no sequence even for fitting operands, such as rtfSin.
  const TCase Cases[] = {
      {rtfAdd, tyFloat, tyFloat, true},        {rtfAdd, tyComplex, tyComplex, false},
      {rtfAdd, tyInt, tyInt, false},           {rtfSqrt, tyFloat, tyUnknown, true},
      {rtfSqrt, tyFloat, tyFloat, false},      {rtcMul, tyComplex, tyComplex, true},
      {rtcfMul, tyComplex, tyFloat, true},     {rtcfMul, tyFloat, tyComplex, false},
      {rtfcSub, tyFloat, tyComplex, true},     {rtfSubRev, tyFloat, tyFloat, false},
      {rtcDivRev, tyComplex, tyComplex, false}, {rtcfSubRev, tyComplex, tyFloat, false},
      {rtfcDivRev, tyFloat, tyComplex, false}, {rtcCompare, tyComplex, tyComplex, false},
      {rtcSqrt, tyComplex, tyUnknown, false},  {rtfSin, tyFloat, tyUnknown, false},
      {rtxIntToFloat, tyInt, tyUnknown, false}, {rtiAdd, tyInt, tyInt, false},
  };
  for (const TCase& C : Cases) EXPECT_EQ(C.Has, HasSSE2Sequence(C.Routine, C.Left, C.Right)) << int(C.Routine);
  for (const TRoutineCase& C : RoutineCases())
    EXPECT_TRUE(HasSSE2Sequence(C.Routine, C.Left, C.Right)) << int(C.Routine);
}

TEST(X86SSE2, ConstantsAreAlignedAndHoldTheirValues) {
  const TX86CodeConstants& K = GetX86CodeConstants();
  // Generated code can embed the addresses of these constants, so each call has to return the same
  // object.
  EXPECT_EQ(&K, &GetX86CodeConstants());
  // Packed SSE instructions such as xorpd and andpd fault on a memory operand that is not 16-byte
  // aligned.
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(K.SignMask) % 16);
  EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(K.AbsMask) % 16);
  EXPECT_EQ(UINT64_C(0x8000000000000000), K.SignMask[0]);
  EXPECT_EQ(UINT64_C(0x7FFFFFFFFFFFFFFF), K.AbsMask[0]);
  EXPECT_EQ(0u, K.SignMask[1]);
  EXPECT_EQ(0u, K.AbsMask[1]);
  EXPECT_EQ(0.0, K.Zero);
  EXPECT_EQ(0.5, K.Half);
  EXPECT_EQ(1.0, K.One);
  // The rounding mode sits in bits 13 and 14: 0x1F80 plus 0x2000 rounds down, plus 0x4000 up and
  // plus 0x6000 toward zero. The exception masks stay set in all four.
  EXPECT_EQ(0x1F80u, K.MxcsrDefault);
  EXPECT_EQ(0x3F80u, K.MxcsrDown);
  EXPECT_EQ(0x5F80u, K.MxcsrUp);
  EXPECT_EQ(0x7F80u, K.MxcsrTrunc);
  const TX86MemRef M = X86ConstantMem(&K.One);
  // Absolute addressing: with neither base nor index, the displacement is the whole address.
  EXPECT_EQ(xrNone, M.Base);
  EXPECT_EQ(xrNone, M.Index);
  EXPECT_EQ(reinterpret_cast<intptr_t>(&K.One), M.Displacement);
}

// Random chains of + - * / and square roots on floats and complex values
// that stay in SSE registers: the generated code rounds exactly as double
// arithmetic does.
TEST(X86SSE2, RandomArithmeticChainsAreBitExact) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Number(-4.0, 4.0);
  constexpr int32_t InputCount = 6;
  // Both lists need exactly eight entries, as the steps pick with Random() % 8. The results of
  // each list have the chain's own type, so a chain stays float or complex throughout.
  const TRoutine FloatOps[] = {rtfAdd, rtfSub, rtfMul, rtfDiv, rtfSqrt, rtfNegate, rtfAbs, rtfSqr};
  const TRoutine ComplexOps[] = {rtcAdd, rtcSub, rtcMul, rtcDiv, rtcSqr, rtcMul2, rtcfMul, rtfcAdd};
  for (int32_t Round = 0; Round < 20; ++Round) {
    TFloatConfiguration Configuration;
    TX86ExecutableCodeAssembler Image(&Configuration);
    TX86Assembler& A = *Image.GetAssembler();
    TRecordingRegisters Registers;
    double In[InputCount];
    for (double& X : In) X = Number(Random);
    // The program works on a stack of values, as the code generator does;
    // the C++ side mirrors each step.
    struct TItem {
      TX86SSE2Value Reg;
      TValue Value;
    };
    std::vector<TItem> Stack;
    auto Push = [&](bool AsComplex) {
      // Stops at InputCount - 2, because a complex value also reads In[K + 1]: K is at most 4, its
      // neighbour 5.
      const int32_t K = std::uniform_int_distribution<int32_t>(0, InputCount - 2)(Random);
      TItem Item;
      Item.Reg.Type = AsComplex ? tyComplex : tyFloat;
      Item.Reg.Re = Registers.NewSSE();
      A.Mov(xsDouble, Item.Reg.Re, MakeMemRef(xrRdi, 8 * K));
      Item.Value.Re = In[K];
      if (AsComplex) {
        Item.Reg.Im = Registers.NewSSE();
        A.Mov(xsDouble, Item.Reg.Im, MakeMemRef(xrRdi, 8 * (K + 1)));
        Item.Value.Im = In[K + 1];
      }
      Stack.push_back(Item);
    };
    const bool ComplexChain = Round % 2 == 1;
    Push(ComplexChain);
    for (int32_t Step = 0; Step < 40; ++Step) {
      const TRoutine Op = ComplexChain ? ComplexOps[Random() % 8] : FloatOps[Random() % 8];
      const TRoutineCase* Case = nullptr;
      for (const TRoutineCase& C : RoutineCases())
        if (C.Routine == Op) Case = &C;
      ASSERT_NE(nullptr, Case);
      const bool Binary = Case->Right != tyUnknown;
      TItem Left = Stack.back();
      Stack.pop_back();
      TItem Right;
      if (Binary) {
        // The value so far is the operand of its type; a new input is the
        // other one.
        const bool KeepLeft = Case->Left == Left.Reg.Type;
        Push(KeepLeft ? Case->Right == tyComplex : Case->Left == tyComplex);
        Right = Stack.back();
        Stack.pop_back();
        if (!KeepLeft) std::swap(Left, Right);
      }
      // The sequence frees the operands it does not reuse, so the pool does not run dry over 40
      // steps.
      const TX86SSE2Value Result = EmitSSE2Sequence(A, Registers, Op, Left.Reg, Binary ? &Right.Reg : nullptr);
      Stack.push_back(TItem{Result, Case->Expected(Left.Value, Right.Value).Value});
      // Stop before the magnitudes run away.
      const TValue V = Stack.back().Value;
      // Written as a negated condition so that a NaN, for which each comparison is false, ends the
      // chain too. The step that went too far is still part of the checked result.
      if (!(std::fabs(V.Re) < 1e100 && std::fabs(V.Im) < 1e100)) break;
    }
    const TItem Last = Stack.back();
    // The second argument, the output array, arrives in rsi, which like rdi must survive all the
    // emitted steps.
    A.Mov(xsDouble, MakeMemRef(xrRsi, 0), Last.Reg.Re);
    if (Last.Reg.Type == tyComplex) A.Mov(xsDouble, MakeMemRef(xrRsi, 8), Last.Reg.Im);
    A.Ret();
    auto Run = reinterpret_cast<void (*)(const double*, double*)>(Image.GetCode());
    double Out[2] = {0, 0};
    Run(In, Out);
    EXPECT_PRED2(SameDouble, Last.Value.Re, Out[0]) << "round " << Round;
    if (Last.Reg.Type == tyComplex) {
      EXPECT_PRED2(SameDouble, Last.Value.Im, Out[1]) << "round " << Round;
    }
  }
}

}  // namespace
