/*
 * Exercises the byte-code interpreter on hand-made lists and on generated programs. The hand-made
 * tests share a fixture: a test emits instructions into one list, stores inputs at fixed offsets
 * of a byte block, runs the list and reads the results back from that block. Operators go onto the
 * stack right operand first, so the left one is on top. The random-program tests instead let a
 * program build its own list and prepare its data, then run it, and must finalize the data
 * afterwards.
 */
#include "ByteCodeInterpreter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "RandomPrograms.h"
#include "compiler/CompGeneralVars.h"

namespace {

// Lets a unique_ptr give the record back through DestroyFractalVars, the counterpart of
// CreateFractalVars, instead of a plain delete.
struct TFractalVarsDeleter {
  void operator()(TCommonFractalVars* Vars) const { DestroyFractalVars(Vars); }
};
using TFractalVarsPtr = std::unique_ptr<TCommonFractalVars, TFractalVarsDeleter>;

// Instance data of hand-made lists: ints at 16.., doubles at 64.., a complex
// at 128, an int array of 10 at 160, a pointer at 208.
struct alignas(16) TData {
  // Starts as zeros, and tests rely on it: the while loop counts from an i that nobody sets, and
  // the copy test expects untouched bytes to be 0.
  uint8_t Bytes[256] = {};
  template <class T>
  T Get(int64_t Offset) const {
    // Copying through memcpy allows any offset and type without alignment or aliasing trouble. The
    // offset is not checked, so Offset + sizeof(T) must stay within the 256 bytes.
    T Value;
    std::memcpy(&Value, Bytes + Offset, sizeof Value);
    return Value;
  }
  template <class T>
  void Set(int64_t Offset, T Value) {
    std::memcpy(Bytes + Offset, &Value, sizeof Value);
  }
};

// Holds what a run needs. GoogleTest builds a new fixture for each test, so nothing carries over
// between tests, but within one test the list, the data and the fractal variables keep their
// contents from run to run.
class ByteCodeInterpreterTest : public ::testing::Test {
protected:
  ByteCodeInterpreterTest() : FVars(CreateFractalVars(&FConfiguration)) {}

  // Uses a new interpreter each time, so nudges or step limits cannot be set through this helper,
  // and of its counters only the decisions outlive the call. If the list is refused, the exception
  // passes through and FDecisions keeps its former contents.
  void Run(TInterpreterArithmetic Arithmetic = iaExtended) {
    TByteCodeInterpreter Interpreter(&FConfiguration, Arithmetic);
    Interpreter.Run(L, D.Bytes, FVars.get());
    FDecisions = Interpreter.GetDecisions();
  }
  static TMemoryLocation At(int64_t Offset, TMemorySegment Segment = msInstanceData) {
    return MakeLocation(Offset, Segment);
  }

  // Must stay declared before FVars: members are initialized in this order, and the constructor
  // hands this object's address to CreateFractalVars.
  TFloatConfiguration FConfiguration;
  TFractalVarsPtr FVars;
  TByteCodeList L;
  TData D;
  std::vector<bool> FDecisions;
};

// Wrapping keeps the low 32 bits of an int: 65536 * 65536 is 2^32, which leaves 0, and 2147483647
// + 1 becomes the smallest int. A remainder by zero gives 0 instead of trapping.
TEST_F(ByteCodeInterpreterTest, IntegerArithmeticWrapsAndRemaindersKeepTheDividendSign) {
  struct TCase {
    TVariableType Type;
    int64_t Left, Right;
    TBinaryOperator Operator;
    int64_t Expected;
  } const Cases[] = {
      {tyInt, -3, 8, boModulus, -3},
      {tyInt, 7, 0, boModulus, 0},
      {tyInt, 2147483647, 1, boAdd, -2147483647 - 1},
      {tyInt, 5, 7, boSubtract, -2},
      {tyInt, 65536, 65536, boMultiply, 0},
      {tyInt64, (int64_t{1} << 32) + 5, 8, boModulus, 5},
      {tyInt64, -(int64_t{1} << 32) - 5, 8, boModulus, -5},
      {tyInt64, int64_t{1} << 40, 3, boMultiply, int64_t{3} << 40},
  };
  for (const TCase& C : Cases) {
    // The list would otherwise still hold the instructions of the previous case, which would run
    // first.
    L.Clear();
    L.EmitPushInt(C.Right, C.Type);
    L.EmitPushInt(C.Left, C.Type);
    L.EmitBinaryOperator(C.Operator, C.Type, C.Type, C.Type);
    L.EmitPop(C.Type, At(16));
    Run();
    // An int is read back as four bytes only; eight would take in the neighbouring bytes at offset
    // 20 as well.
    const int64_t Got = C.Type == tyInt ? D.Get<int32_t>(16) : D.Get<int64_t>(16);
    EXPECT_EQ(C.Expected, Got) << C.Left << " op " << C.Right;
  }
  // An int operand of a 64-bit operation is sign-extended.
  L.Clear();
  // The int -1 is the right operand here. Extended with its sign it gives 2^33 - 1; extended with
  // zeros it would add 4294967295 instead.
  L.EmitPushInt(-1, tyInt);
  L.EmitPushInt(int64_t{1} << 33, tyInt64);
  L.EmitBinaryOperator(boAdd, tyInt64, tyInt, tyInt64);
  L.EmitPop(tyInt64, At(16));
  Run();
  EXPECT_EQ((int64_t{1} << 33) - 1, D.Get<int64_t>(16));
}

// if i < 5 then j := 1 else j := 2 with labels, and 2 * (b ? 1.5 : 2.5)
// carried to its end label.
TEST_F(ByteCodeInterpreterTest, ConditionalJumpsAndValuesCarriedToLabels) {
  for (const int32_t I : {3, 9}) {
    L.Clear();
    D.Set<int32_t>(16, I);
    const int32_t T = L.NewLabel(), F = L.NewLabel(), E = L.NewLabel();
    L.EmitPushInt(5, tyInt);
    L.EmitPush(tyInt, At(16));
    L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
    // The first label is taken when the value is true, the second when it is false, and NoLabel
    // means falling through. With I = 9 the test 9 < 5 fails and control goes to F; with I = 3 it
    // runs on into T.
    L.EmitConditionalJump(NoLabel, F);
    L.EmitLabel(T);
    L.EmitPushInt(1, tyInt);
    L.EmitPop(tyInt, At(20));
    L.EmitJump(E);
    L.EmitLabel(F);
    L.EmitPushInt(2, tyInt);
    L.EmitPop(tyInt, At(20));
    L.EmitLabel(E);
    const int32_t T2 = L.NewLabel(), F2 = L.NewLabel(), E2 = L.NewLabel();
    L.EmitPush(tyBool, At(24));
    L.EmitConditionalJump(NoLabel, F2);
    L.EmitLabel(T2);
    // Each branch leaves exactly one real on the stack, so the depth at E2 is the same whichever
    // way control arrives, and fnMul2 finds its operand there: 2 * 1.5 = 3 or 2 * 2.5 = 5.
    L.EmitPush(tyFloat, At(64));
    L.EmitJump(E2);
    L.EmitLabel(F2);
    L.EmitPush(tyFloat, At(72));
    L.EmitLabel(E2);
    L.EmitFunction(fnMul2, 1, tyFloat, tyFloat);
    L.EmitPop(tyFloat, At(80));
    // Setting the data after emitting is fine, because the list names locations and the values are
    // read only when it runs.
    D.Set<uint8_t>(24, I < 5);
    D.Set<double>(64, 1.5);
    D.Set<double>(72, 2.5);
    Run();
    EXPECT_EQ(I < 5 ? 1 : 2, D.Get<int32_t>(20));
    EXPECT_EQ(I < 5 ? 3.0 : 5.0, D.Get<double>(80));
    EXPECT_EQ((std::vector<bool>{I < 5, I < 5}), FDecisions);
  }
}

// while i < 4 do i := i + 1: the loop leaves as soon as Terminated is set,
// before its condition is tested again.
TEST_F(ByteCodeInterpreterTest, WhileLoopEndsWhenTerminatedIsSet) {
  const int32_t T = L.NewLabel(), B = L.NewLabel(), X = L.NewLabel();
  // Enters the loop at its test, so that a condition false from the start would skip the body
  // altogether.
  L.EmitJump(T);
  L.EmitLabel(B);
  L.EmitPushInt(1, tyInt);
  L.EmitPush(tyInt, At(16));
  L.EmitBinaryOperator(boAdd, tyInt, tyInt, tyInt);
  L.EmitPop(tyInt, At(16));
  // Sits between the body and the test. With Terminated set the first pass still happens, since
  // the entry jump goes straight to the test: i goes from 0 to 1, then control leaves through X.
  L.EmitPush(tyBool, At(offsetof(TCommonFractalVars, Terminated), msFractalVars));
  L.EmitConditionalJump(X, NoLabel);
  L.EmitLabel(T);
  L.EmitPushInt(4, tyInt);
  L.EmitPush(tyInt, At(16));
  L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
  L.EmitConditionalJump(B, NoLabel);
  L.EmitLabel(X);
  Run();
  EXPECT_EQ(4, D.Get<int32_t>(16));
  // The first run left 4 here, with which the second would never enter the body.
  D.Set<int32_t>(16, 0);
  SetTerminated(*FVars, true);
  Run();
  EXPECT_EQ(1, D.Get<int32_t>(16));
}

// Static arrays clamp an index outside 0 .. Count - 1 to 0 (-1 compares as
// too large); a dynamic array checks against its length.
TEST_F(ByteCodeInterpreterTest, OutOfBoundsIndexesReadElementZero) {
  for (int32_t E = 0; E < 10; ++E) D.Set<int32_t>(160 + 4 * E, 100 + E);
  void* Dynamic = EmptyArray;
  SetDynamicArrayLength(Dynamic, GetElementInfo(&FConfiguration, tyInt), 3);
  for (int32_t E = 0; E < 3; ++E) static_cast<int32_t*>(Dynamic)[E] = 200 + E;
  // Stored after the resize, so that the instance data holds the address of the array with its
  // three elements.
  D.Set<void*>(208, Dynamic);
  struct TCase {
    int32_t Index;
    bool DynamicArray;
    int32_t Expected;
  } const Cases[] = {{-1, false, 100}, {10, false, 100}, {9, false, 109}, {-2147483647 - 1, false, 100},
                     {2, true, 202},   {3, true, 200},   {-1, true, 200}};
  for (const TCase& C : Cases) {
    L.Clear();
    // The base address goes below the index, where it stays untouched through the check and the
    // scaling until the indirect, indexed push uses both.
    if (C.DynamicArray) L.EmitPush(tyPointer, At(208));
    L.EmitPushInt(C.Index, tyInt);
    // A count of -1 selects the dynamic check against the array's own length. The check must
    // precede the multiplication, since it compares an element index and not a byte offset: static
    // index 9 passes, becomes 36 and reads 160 + 36 = 196, which holds 109; dynamic index 3 is not
    // below 3, becomes 0 and reads 200.
    L.EmitCheckArrayBounds(C.DynamicArray ? -1 : 10, TCodePosition{1, 1}, false);
    L.EmitPushInt(4, tyInt);
    L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    L.EmitPush(tyInt, C.DynamicArray ? MakeLocation(0, msIndirect, {maIndexed})
                                     : MakeLocation(160, msInstanceData, {maIndexed}));
    L.EmitPop(tyInt, At(16));
    Run();
    EXPECT_EQ(C.Expected, D.Get<int32_t>(16)) << C.Index << " " << C.DynamicArray;
  }
  // The block holds a bare pointer and has no destructor that would look after the array, so the
  // test itself cuts it back to length 0.
  SetDynamicArrayLength(Dynamic, GetElementInfo(&FConfiguration, tyInt), 0);
}

// The two copies count differently: EmitFloatCopy(2) moves two reals, here 16 bytes, while
// EmitMemCopy(4) moves four bytes. The check at offset 100 proves the latter stops in time, as the
// upper half of 1.25 is not zero and would show up there.
TEST_F(ByteCodeInterpreterTest, CopiesMemoryFromTheAddressBelowToTheOneOnTop) {
  D.Set<double>(64, 1.25);
  D.Set<double>(72, -3.5);
  L.EmitMemOp(moPushRef, tyPointer, At(64));
  L.EmitMemOp(moPushRef, tyPointer, At(128));
  L.EmitFloatCopy(2);
  L.EmitMemOp(moPushRef, tyPointer, At(64));
  L.EmitMemOp(moPushRef, tyPointer, At(96));
  L.EmitMemCopy(4);
  Run();
  EXPECT_EQ(1.25, D.Get<double>(128));
  EXPECT_EQ(-3.5, D.Get<double>(136));
  EXPECT_EQ(D.Get<uint32_t>(64), D.Get<uint32_t>(96));
  EXPECT_EQ(0u, D.Get<uint32_t>(100));
}

// (a * a) - b with a = 1 + 2^-30, b = 1 + 2^-29: double rounding loses the
// 2^-60 that 80 bits keep.
TEST_F(ByteCodeInterpreterTest, SSE2ArithmeticRoundsEachResultToDouble) {
  // The exact square is 1 + 2^-29 + 2^-60. A double near 1 has steps of 2^-52, so the last term
  // vanishes and the difference is 0; the 64-bit mantissa of the extended format reaches down to
  // 2^-63 and keeps it.
  const double A = 1 + std::ldexp(1.0, -30);
  D.Set<double>(64, A);
  D.Set<double>(72, 1 + std::ldexp(1.0, -29));
  L.EmitPush(tyFloat, At(72));
  L.EmitPush(tyFloat, At(64));
  L.EmitFunction(fnSqr, 1, tyFloat, tyFloat);
  L.EmitBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
  L.EmitPop(tyFloat, At(80));
  Run(iaSSE2);
  EXPECT_EQ(0.0, D.Get<double>(80));
  Run(iaExtended);
  EXPECT_EQ(std::ldexp(1.0, -60), D.Get<double>(80));
}

// Calls the evaluation methods directly, without a list or a stack, so the left operand is simply
// the first argument.
TEST_F(ByteCodeInterpreterTest, EvaluatesOperatorsAndFunctionsAsTheRoutinesDo) {
  TByteCodeInterpreter SSE(&FConfiguration, iaSSE2);
  TInterpreterValue X;
  X.Type = tyFloat;
  // 0.5 - 2^-54 plus 0.5 is just below 1.
  const long double BelowHalf = 0.5L - std::ldexp(1.0L, -54);
  // Rounding acts as floor(x + 0.5), hence -2.5 gives -2. BelowHalf shows that the sum is kept in
  // 80 bits: in double it would round up to 1 and give 1, not 0. 1e10 does not fit an int and
  // yields the smallest int.
  for (const auto& [Value, Rounded] :
       {std::pair{2.5L, 3}, {-2.5L, -2}, {BelowHalf, 0}, {1e10L, -2147483647 - 1}}) {
    X.Re = Value;
    EXPECT_EQ(Rounded, SSE.Function(fnRound, X).Int) << static_cast<double>(Value);
  }
  TInterpreterValue Z;
  Z.Type = tyComplex;
  Z.Re = 1;
  Z.Im = 2;
  // (1 + 2i) squared is 1 - 4 + 4i, that is -3 + 4i.
  const TInterpreterValue Product = SSE.Binary(boMultiply, Z, Z);
  EXPECT_EQ(-3, Product.Re);
  EXPECT_EQ(4, Product.Im);
  // An unordered comparison sets the flags as equal and below.
  TInterpreterValue NaN = X;
  NaN.Re = std::nanl("");
  EXPECT_EQ(1, SSE.Binary(boBoolEqual, NaN, X).Int);
  EXPECT_EQ(1, SSE.Binary(boBoolLess, NaN, X).Int);
  EXPECT_EQ(0, SSE.Binary(boBoolMoreEqual, NaN, X).Int);
  // A routine without an inline sequence leaves its result on the x87 stack.
  X.Re = 0.5L;
  EXPECT_TRUE(SSE.Function(fnSin, X).X87);
  EXPECT_FALSE(SSE.Function(fnSqrt, X).X87);
}

// 1.5 * 3 nudged by 2^-52 of itself: upward the whole step, at random half
// of it to all of it either way.
TEST_F(ByteCodeInterpreterTest, NudgesMoveEveryRealResult) {
  D.Set<double>(64, 1.5);
  D.Set<double>(72, 3);
  L.EmitPush(tyFloat, At(72));
  L.EmitPush(tyFloat, At(64));
  L.EmitBinaryOperator(boMultiply, tyFloat, tyFloat, tyFloat);
  L.EmitPop(tyFloat, At(80));
  // The nudge is relative to the result, 4.5, not to the operands. The expected value is rounded
  // to double just as the store to offset 80 rounds it.
  const long double Step = 4.5L * 0x1p-52L;
  TByteCodeInterpreter Upward(&FConfiguration, iaExtended);
  Upward.SetNudge(0x1p-52L, 0);
  Upward.Run(L, D.Bytes, FVars.get());
  EXPECT_EQ(static_cast<double>(4.5L + Step), D.Get<double>(80));
  for (uint64_t Seed = 1; Seed <= 20; ++Seed) {
    TByteCodeInterpreter Random(&FConfiguration, iaExtended);
    // A larger nudge than above, so that the store's rounding hardly blurs it: 4.5 * 2^-44 is 288
    // steps of a double near 4.5, and rounding moves the value by at most half a step. The limits
    // 0.49 and 1.01 leave room for that.
    Random.SetNudge(0x1p-44L, Seed);
    Random.Run(L, D.Bytes, FVars.get());
    const long double Moved = std::fabs(D.Get<double>(80) - 4.5L) / (4.5L * 0x1p-44L);
    EXPECT_TRUE(Moved >= 0.49L && Moved <= 1.01L) << "seed " << Seed << ": " << static_cast<double>(Moved);
  }
}

// A remainder or a rounding whose result jumps within a few hundred units
// of the last place of its operand.
TEST_F(ByteCodeInterpreterTest, CountsRemaindersAndRoundingsAtAJump) {
  // A remainder jumps where the quotient is a whole number: 6 / 2 = 3 counts, 7 / 2 = 3.5 does
  // not. A rounding jumps where x + 0.5 is whole, as for 2.5 and -0.5. For 1e30 / 3 a relative
  // change of 2^-44 spans a vast number of whole quotients, so it is not counted.
  struct TCase {
    const char* Name;
    double X, Y;  // X % Y, or round(X) when Y is 0
    int32_t Edges;
  } const Cases[] = {
      {"x % x", 2.25, 2.25, 1},       {"7 % 2", 7, 2, 0},          {"6 % 2", 6, 2, 1},
      {"1e30 % 3 (noise)", 1e30, 3, 0}, {"round(2.5)", 2.5, 0, 1},   {"round(2.4)", 2.4, 0, 0},
      {"round(-0.5)", -0.5, 0, 1},
  };
  for (const TCase& C : Cases) {
    L.Clear();
    D.Set<double>(64, C.X);
    D.Set<double>(72, C.Y);
    if (C.Y != 0) {
      L.EmitPush(tyFloat, At(72));
      L.EmitPush(tyFloat, At(64));
      L.EmitBinaryOperator(boModulus, tyFloat, tyFloat, tyFloat);
      L.EmitPop(tyFloat, At(80));
    } else {
      L.EmitPush(tyFloat, At(64));
      L.EmitFunction(fnRound, 1, tyFloat, tyInt);
      L.EmitPop(tyInt, At(16));
    }
    // Made here and not through the fixture's Run, which does not keep the edge count.
    TByteCodeInterpreter Interpreter(&FConfiguration, iaExtended);
    Interpreter.Run(L, D.Bytes, FVars.get());
    EXPECT_EQ(C.Edges, Interpreter.GetEdges()) << C.Name;
  }
}

TEST_F(ByteCodeInterpreterTest, RefusesListsOutsideWhatItCovers) {
  L.EmitPushInt(1, tyInt);
  EXPECT_THROW(Run(), EInterpreterError);  // left on the stack
  L.Clear();
  L.EmitPushString("text");
  L.EmitFunction(fnPrint, 1, tyString, tyUnknown);
  EXPECT_THROW(Run(), EInterpreterError);
  L.Clear();
  // The label is created but never placed in the list, so the jump has no target.
  L.EmitJump(L.NewLabel());
  EXPECT_THROW(Run(), EInterpreterError);
}

// ---- Random programs ----

TEST(RandomProgramsTest, SameSeedGivesTheSameProgram) {
  TFloatConfiguration Configuration;
  const TRandomProgram A(&Configuration, 42, pfGeneral);
  const TRandomProgram B(&Configuration, 42, pfGeneral);
  const TRandomProgram C(&Configuration, 43, pfGeneral);
  EXPECT_EQ(A.GetListing(), B.GetListing());
  EXPECT_NE(A.GetListing(), C.GetListing());
}

// The listing and the data listing read back give the same program: the
// same listing, and the same results when interpreted.
TEST(RandomProgramsTest, ListingsReadBackAsTheSameProgram) {
  for (const TFloatPrecision Precision : {fpDouble, fpExtended}) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Precision);
    for (uint64_t S = 300; S < 310; ++S) {
      const TRandomProgram Program(&Configuration, S, pfGeneral);
      // This constructor parses text instead of drawing from a seed; the data listing comes first,
      // followed by the instructions.
      const TRandomProgram Read(&Configuration, Program.GetDataListing() + Program.GetListing(), pfGeneral);
      EXPECT_EQ(Program.GetListing(), Read.GetListing()) << "seed " << S;
      // An array of long double gives the instance data suitable alignment and starts it as zeros.
      // Where a long double takes 16 bytes, the division plus one covers the whole size: 40 bytes
      // need 2 + 1 = 3 elements.
      std::vector<long double> A(static_cast<size_t>(Program.GetDataSize() / 16 + 1)),
          B(static_cast<size_t>(Program.GetDataSize() / 16 + 1));
      TFractalVarsPtr VarsA(CreateFractalVars(&Configuration)), VarsB(CreateFractalVars(&Configuration));
      auto* InstanceA = reinterpret_cast<uint8_t*>(A.data());
      auto* InstanceB = reinterpret_cast<uint8_t*>(B.data());
      Program.InitializeData(InstanceA, VarsA.get());
      Read.InitializeData(InstanceB, VarsB.get());
      TByteCodeInterpreter(&Configuration, iaExtended).Run(Program.GetList(), InstanceA, VarsA.get());
      TByteCodeInterpreter(&Configuration, iaExtended).Run(Read.GetList(), InstanceB, VarsB.get());
      // The variables that the data listing gives (the others the program
      // never names: zero in the program read back).
      const std::string Data = Program.GetDataListing();
      for (const TProgramVariable& V : Program.GetVariables()) {
        // Pointers are left out because the two programs run on separate buffers, so equal
        // programs still hold different addresses.
        if (V.Kind == pvPointer || Data.find("set " + V.Name + " =") == std::string::npos) continue;
        for (int32_t E = 0; E < V.Count; ++E)
          EXPECT_EQ(0, std::memcmp(Program.ElementAddress(V, E, InstanceA, VarsA.get()),
                                   Read.ElementAddress(V, E, InstanceB, VarsB.get()),
                                   static_cast<size_t>(GetTypeSize(&Configuration, V.Type))))
              << "seed " << S << ", " << V.Name << "[" << E << "]";
      }
      // Comes after the comparison, which still looks up elements through the instance data.
      Program.FinalizeData(InstanceA);
      Read.FinalizeData(InstanceB);
    }
  }
  TFloatConfiguration Configuration;
  // Malformed text must be refused, not partly accepted: here a surplus word after a complete
  // instruction, then a value for an unknown variable.
  EXPECT_THROW(TRandomProgram(&Configuration, "push float inst[8] extra", pfGeneral), std::invalid_argument);
  EXPECT_THROW(TRandomProgram(&Configuration, "set nothing = 1", pfGeneral), std::invalid_argument);
}

// Each simplification of a reduction leaves a program that runs to its end
// with the stack balanced (or one whose loop no longer ends).
TEST(RandomProgramsTest, EditsKeepProgramsWellFormed) {
  TFloatConfiguration Configuration;
  for (uint64_t S = 400; S < 403; ++S) {
    TRandomProgram Program(&Configuration, S, pfGeneral);
    // The edits are listed once for the original program, so each one has to be applied to that
    // state; Restore at the end of the pass brings it back. Without it the edits would pile up and
    // later ones might no longer fit.
    const TRandomProgram::TSnapshot Original = Program.Save();
    const std::vector<TProgramEdit> Edits = Program.GetEdits();
    EXPECT_FALSE(Edits.empty());
    // Tries every fourth edit only, which shortens the test.
    for (size_t K = 0; K < Edits.size(); K += 4) {
      Program.ApplyEdit(Edits[K]);
      // Sized after the edit, from the program as it now stands.
      std::vector<long double> Buffer(static_cast<size_t>(Program.GetDataSize() / 16 + 1));
      auto* Instance = reinterpret_cast<uint8_t*>(Buffer.data());
      TFractalVarsPtr Vars(CreateFractalVars(&Configuration));
      Program.InitializeData(Instance, Vars.get());
      TByteCodeInterpreter Interpreter(&Configuration, iaExtended);
      // Far below the default of 10^7, so that a loop made endless by an edit is given up quickly.
      Interpreter.SetStepLimit(100000);
      try {
        Interpreter.Run(Program.GetList(), Instance, Vars.get());
      } catch (const EInterpreterError& E) {
        // The step limit is the one acceptable failure. An unbalanced stack or a bad jump raises
        // the same exception type, so the message has to tell them apart.
        EXPECT_STREQ("the step limit was reached", E.what()) << "seed " << S << ", edit " << K;
      }
      Program.FinalizeData(Instance);
      Program.Restore(Original);
    }
  }
}

// Every program runs to its end with the stack balanced; together they keep
// more than 16 values and more than 8 reals live, and the SSE2 family holds
// nothing on the x87 stack.
TEST(RandomProgramsTest, ProgramsAreWellFormedAndCoverThePressureCases) {
  // Fixed, so that a failure can be repeated; each case below uses this seed and the 59 that
  // follow.
  const uint64_t Seed = 20261214;
  std::printf("random programs: seeds %llu..\n", static_cast<unsigned long long>(Seed));
  struct TCase {
    TFloatPrecision Precision;
    TProgramFamily Family;
    TInterpreterArithmetic Arithmetic;
  } const Cases[] = {{fpDouble, pfGeneral, iaSSE2},
                     {fpDouble, pfExactSSE2, iaSSE2},
                     {fpExtended, pfGeneral, iaExtended},
                     {fpDouble, pfInteger, iaExtended}};
  for (const TCase& C : Cases) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(C.Precision);
    // Gathered over all 60 programs of a case, because a single program need not reach the
    // required depths or contain a loop.
    int32_t MaxDepth = 0, MaxRealDepth = 0, X87 = 0, Loops = 0;
    for (uint64_t S = Seed; S < Seed + 60; ++S) {
      const TRandomProgram Program(&Configuration, S, C.Family);
      std::vector<long double> Buffer(static_cast<size_t>(Program.GetDataSize() / 16 + 1));
      auto* Instance = reinterpret_cast<uint8_t*>(Buffer.data());
      TFractalVarsPtr Vars(CreateFractalVars(&Configuration));
      Program.InitializeData(Instance, Vars.get());
      TByteCodeInterpreter Interpreter(&Configuration, C.Arithmetic);
      EXPECT_NO_THROW(Interpreter.Run(Program.GetList(), Instance, Vars.get())) << "seed " << S;
      Program.FinalizeData(Instance);
      MaxDepth = std::max(MaxDepth, Interpreter.GetMaxDepth());
      MaxRealDepth = std::max(MaxRealDepth, Interpreter.GetMaxRealDepth());
      X87 += Interpreter.GetX87Count();
      // Adds 1 for a program with more than 20 conditional jumps executed, taken as a sign that it
      // looped.
      Loops += Interpreter.GetDecisions().size() > 20;
    }
    EXPECT_GT(MaxDepth, 16);
    if (C.Family != pfInteger) {
      EXPECT_GT(MaxRealDepth, 8);
    }
    if (C.Family == pfExactSSE2) {
      EXPECT_EQ(0, X87);
    }
    // Guards the zero expected above: the general family must show x87 results under the same
    // arithmetic, so a counter that never moved would be noticed.
    if (C.Family == pfGeneral && C.Arithmetic == iaSSE2) {
      EXPECT_GT(X87, 0);
    }
    EXPECT_GT(Loops, 0);
  }
}

}  // namespace
