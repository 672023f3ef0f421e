/*
 * Builds small byte-code lists, has the x86 generator translate them, and then either compares the
 * emitted machine code as hexadecimal text or runs it and reads the results back. A harness class
 * owns the whole chain: storage allocator, generator, executable image and a block of instance
 * data that the code reads and writes. A test allocates its variables, emits its list, translates,
 * stores the input values and then runs, in that order. Binary operators take the left operand
 * from the top of the stack, so the lists push the right operand first. The parameterised tests
 * repeat the same list for double precision with and without SSE2, extended and arbitrary
 * precision.
 */
#include "compiler/CompX86CodeGenerator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompConstants.h"
#include "compiler/CompErrors.h"
#include "compiler/CompEvaluator.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompObjects.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "general/HugeBase.h"
#include "general/OrvaneSystem.h"
#include "tests/compiler/ModelEvaluator.h"

namespace {

// The ways real values are computed.
enum TMode { mSSE2, mX87Double, mExtended, mHuge };

const char* ModeName(TMode Mode) {
  // Indexed by the enumerator's value, so the order must follow the declaration of TMode.
  static const char* const Names[] = {"SSE2 double", "x87 double", "extended", "arbitrary precision"};
  return Names[Mode];
}

// One byte-code list translated by the generator, wrapped as a global
// routine of an image and run on instance data whose variables the test
// places with the storage allocator.
class TJit {
public:
  // The precision is chosen before the allocator, the generator and the image are given the
  // address of the configuration. SSE2 and x87 double share one precision and differ in the switch
  // on the generator alone. Nothing here forces SSE2 on, which is why tests that depend on it ask
  // GetSSE2Code first.
  explicit TJit(TMode Mode) : FMode(Mode) {
    FConfiguration.SetPrecision(Mode == mExtended ? fpExtended : Mode == mHuge ? fpHuge : fpDouble);
    FStorage = std::make_unique<TStorageAllocator>(&FConfiguration);
    FGenerator = std::make_unique<TX86CodeGenerator>(&FConfiguration, FStorage.get(), cftNone);
    if (Mode == mX87Double) FGenerator->SetSSE2Code(false);
    FPositions = GetErrorManager()->NewPosList("Test formula");
    FGenerator->SetPositionList(FPositions.get());
    FImage = std::make_unique<TX86ExecutableCodeAssembler>(&FConfiguration);
    FVars = CreateFractalVars(&FConfiguration);
    // 65536 / 16 = 4096 blocks. The vector is not resized afterwards, because FormulaInstance
    // keeps the address of its first element.
    FData.assign(DataSize / sizeof(TBlock), TBlock{});
    FVars->FormulaInstance = FData.data();
  }
  ~TJit() {
    // Finalising pairs with InitializeData, so it is left out when nothing was translated. It
    // comes first, while the allocator, the image and the common variables still exist.
    if (FInitialized) FStorage->FinalizeData(FData.data());
    FImage.reset();
    DestroyFractalVars(FVars);
  }

  TMode GetMode() const { return FMode; }
  TByteCodeList& List() { return FList; }
  TX86CodeGenerator& Generator() { return *FGenerator; }
  TCommonFractalVars* Vars() const { return FVars; }

  // A variable of the instance data.
  TMemoryLocation Var(TVariableType Type) {
    // Places a new variable with every call and returns its offset from the start of the instance
    // data. Variables belong before the first translation, because InitializeData runs once, at
    // that point, and would not cover a variable allocated later.
    return MakeLocation(FStorage->GetOffset(FStorage->AllocateTemporary(Type)), msInstanceData);
  }
  int32_t Position(int32_t Line) { return FPositions->AddPosition(TSourcePosition{Line, 1}); }

  // Turns the list into a complete routine: translated body, then prologue, instance load, body,
  // epilogue and return in the image. It may be called again after the list has changed, since the
  // image is reset each time while the instance data keeps its values.
  void Translate() {
    FGenerator->Translate(FList);
    TRoutineAssembler* Routine = FGenerator->GetAssembler();
    FImage->Reset();
    // The prologue depends on the registers and the frame size the body turned out to need, so it
    // can be emitted only after the generator has run.
    static_cast<TExecutableCodeAssembler*>(FImage.get())->EmitPrologue(Routine->GetUsedRegisters(),
                                                                     Routine->GetFrameSize());
    // Passes the offset of FormulaInstance inside the common variables, from which the code
    // fetches the address of FData. The expected bytes in the tests show r15 as the base of the
    // instance data.
    FImage->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
    FImage->AppendCode(Routine);
    FImage->EmitEpilogue();
    FImage->EmitReturn();
    // Comes behind the return, so the main routine cannot fall into the added code; it is reached
    // by calls.
    if (FMoreCode) FMoreCode(*FImage);
    // Checked before InitializeData writes, as the variables have to fit into the fixed block.
    ASSERT_LE(FStorage->GetDataSize(), DataSize);
    // Done for the first translation alone, so that a second one does not overwrite values or
    // initialise variables twice.
    if (!FInitialized) {
      FStorage->InitializeData(FData.data(), nullptr);
      FInitialized = true;
    }
  }
  // Code appended behind the routine before the image is linked.
  void SetMoreCode(std::function<void(TX86ExecutableCodeAssembler&)> More) { FMoreCode = std::move(More); }
  TFloatConfiguration* Configuration() { return &FConfiguration; }
  // Translates on first use.
  void Run() {
    // A linked image runs as it stands: changes made to the list after that have no effect until
    // Translate is called.
    if (!FImage->GetLinked()) Translate();
    FImage->RunUnguarded(FVars);
  }
  // Differs from Run in the entry of the image it uses. The tests that expect a fault or a
  // run-time error to arrive as a message go through this one.
  void Execute() {
    if (!FImage->GetLinked()) Translate();
    FImage->Execute(FVars);
  }

  // Valid for locations made by Var, whose offsets count bytes from the start of FData.
  uint8_t* At(const TMemoryLocation& L) { return reinterpret_cast<uint8_t*>(FData.data()) + L.Offset; }
  template <class T>
  T Get(const TMemoryLocation& L) {
    // Copies raw bytes without conversion, so T must have the width of the variable: int32_t for
    // tyInt, int64_t for tyInt64. Using memcpy avoids aliasing the byte block through another
    // type.
    T Value;
    std::memcpy(&Value, At(L), sizeof Value);
    return Value;
  }
  template <class T>
  void Set(const TMemoryLocation& L, T Value) {
    std::memcpy(At(L), &Value, sizeof Value);
  }
  // Reals in the working precision.
  void SetReal(const TMemoryLocation& L, long double Value, int32_t Part = 0) {
    // Part 0 is the real part and part 1 the imaginary part, which lies one value size further on.
    uint8_t* P = At(L) + Part * FConfiguration.GetValueSize();
    // In arbitrary precision the slot holds a pointer to a number object, and the value is written
    // through it. The pointer has to be there already, so a test calls Prepare before it sets
    // reals.
    if (FMode == mHuge) {
      THugeFloatBase* Number;
      std::memcpy(&Number, P, sizeof Number);
      Number->SetExtended(Value);
    } else if (FMode == mExtended) {
      // An x87 extended value has ten significant bytes; the rest of a long double is padding and
      // is not written.
      std::memcpy(P, &Value, 10);
    } else {
      const double D = static_cast<double>(Value);
      std::memcpy(P, &D, sizeof D);
    }
  }
  long double GetReal(const TMemoryLocation& L, int32_t Part = 0) {
    uint8_t* P = At(L) + Part * FConfiguration.GetValueSize();
    if (FMode == mHuge) {
      THugeFloatBase* Number;
      std::memcpy(&Number, P, sizeof Number);
      return Number->GetExtended();
    }
    if (FMode == mExtended) {
      // Cleared first because just ten bytes are copied in, which leaves the padding defined.
      long double Value = 0;
      std::memcpy(&Value, P, 10);
      return Value;
    }
    double D;
    std::memcpy(&D, P, sizeof D);
    return D;
  }
  // Reals and integers are set before the data is initialised in
  // arbitrary precision: the run is prepared here.
  void Prepare() {
    if (!FImage->GetLinked()) Translate();
  }

private:
  // Size in bytes of the instance data, a multiple of the 16-byte block.
  static constexpr int64_t DataSize = 64 * 1024;

  TMode FMode;
  TFloatConfiguration FConfiguration;
  std::unique_ptr<TStorageAllocator> FStorage;
  std::unique_ptr<TX86CodeGenerator> FGenerator;
  std::unique_ptr<TErrorPosList> FPositions;
  std::unique_ptr<TX86ExecutableCodeAssembler> FImage;
  // Owned through a raw pointer: made in the constructor and given back with DestroyFractalVars in
  // the destructor.
  TCommonFractalVars* FVars = nullptr;
  // Zero-filled, 16-byte aligned.
  struct alignas(16) TBlock {
    uint8_t Bytes[16];
  };
  std::vector<TBlock> FData;
  TByteCodeList FList;
  // Set once the variables in FData have been initialised; it guards against a second
  // initialisation and tells the destructor whether there is anything to finalise.
  bool FInitialized = false;
  std::function<void(TX86ExecutableCodeAssembler&)> FMoreCode;
};

class X86CodeGeneratorTest : public ::testing::Test {
protected:
  void SetUp() override {
    InstallSignalHandlers();
    // The error manager is shared by the tests, so old messages are dropped to let the message
    // counts start from zero.
    GetErrorManager()->ClearMessages();
  }
};

// Adds the mode as the test parameter. The value comes from the instantiation at the end.
class X86CodeGeneratorModes : public X86CodeGeneratorTest, public ::testing::WithParamInterface<TMode> {};

// Writes two upper-case digits for each byte, high half first, so 0x41 becomes "41" and byte
// offset N is at text position 2 * N. It shows the generator's own routine, without the prologue
// and epilogue that Translate adds in the image.
std::string Bytes(TRoutineAssembler* Code) {
  std::string Text;
  const uint8_t* B = Code->GetBlock();
  for (int32_t I = 0; I < Code->GetLength(); ++I) {
    static const char Hex[] = "0123456789ABCDEF";
    Text += Hex[B[I] >> 4];
    Text += Hex[B[I] & 15];
  }
  return Text;
}

// ---------------------------------------------------------------------------

TEST_F(X86CodeGeneratorTest, TheClassIsInstalledAtStartUp) {
  const TPlatformCodeGeneratorClass* Class = GetPlatformCodeGeneratorClass();
  // Asserted rather than expected, since the checks below read through the pointer.
  ASSERT_EQ(Class, X86CodeGeneratorClass());
  EXPECT_EQ(Class->GetStubSize(), 16);
  EXPECT_EQ(Class->PatchCall, &X86PatchCall);
  EXPECT_NE(GetExecutableCodeAssemblerClass()->Create, nullptr);
}

// Operands and result are kept in 64 bits for both integer types and narrowed when a tyInt case is
// stored.
struct TIntCase {
  TBinaryOperator Operator;
  TVariableType Type;
  int64_t Left, Right, Result;
};

TEST_F(X86CodeGeneratorTest, IntegerArithmeticFromMemoryRegistersAndImmediates) {
  // The remainder takes the sign of the left operand: -3 mod 8 is -3, not 5, and -17 mod 5 is -2.
  // The divisor 8 is a power of two and 5 is not, so both ways of computing a modulus are covered.
  // The 64-bit values lie beyond 32 bits, so a result cut to the low half would show in the sums
  // and products.
  const TIntCase Cases[] = {
      {boAdd, tyInt, 5, 7, 12},
      {boSubtract, tyInt, 5, 7, -2},
      {boMultiply, tyInt, -6, 7, -42},
      {boMultiply, tyInt, 3, 8, 24},
      {boModulus, tyInt, -3, 8, -3},
      {boModulus, tyInt, 13, 8, 5},
      {boModulus, tyInt, -16, 8, 0},
      {boModulus, tyInt, 17, 5, 2},
      {boModulus, tyInt, -17, 5, -2},
      {boModulus, tyInt64, (int64_t{1} << 32) + 5, 8, 5},
      {boModulus, tyInt64, -((int64_t{1} << 32) + 5), 8, -5},
      {boAdd, tyInt64, int64_t{1} << 40, 3, (int64_t{1} << 40) + 3},
      {boMultiply, tyInt64, int64_t{1} << 33, 4, int64_t{1} << 35},
  };
  // The right operand as an immediate and from memory; the left one from
  // memory and as an immediate.
  for (const TIntCase& C : Cases) {
    // Two independent bits: bit 0 takes the right operand from memory instead of as an immediate,
    // and bit 1 makes the left one an immediate. Form 0 is memory op immediate, form 1 memory op
    // memory, form 2 immediate op immediate and form 3 immediate op memory.
    for (int32_t Form = 0; Form < 4; ++Form) {
      // A modulus that is not an immediate power of two calls the 32-bit routine.
      if (C.Type == tyInt64 && C.Operator == boModulus && (Form & 1)) continue;
      TJit J(mX87Double);
      const TMemoryLocation L = J.Var(C.Type), R = J.Var(C.Type), Out = J.Var(C.Type);
      TByteCodeList& B = J.List();
      // The right operand goes first and ends up below the left one.
      if (Form & 1)
        B.EmitPush(C.Type, R);
      else
        B.EmitPushInt(C.Right, C.Type);
      if (Form & 2)
        B.EmitPushInt(C.Left, C.Type);
      else
        B.EmitPush(C.Type, L);
      B.EmitBinaryOperator(C.Operator, C.Type, C.Type, C.Type);
      B.EmitPop(C.Type, Out);
      J.Prepare();
      if (C.Type == tyInt64) {
        // Both variables are filled in every form, even where the list uses an immediate and does
        // not read them.
        J.Set<int64_t>(L, C.Left);
        J.Set<int64_t>(R, C.Right);
      } else {
        J.Set<int32_t>(L, static_cast<int32_t>(C.Left));
        J.Set<int32_t>(R, static_cast<int32_t>(C.Right));
      }
      J.Run();
      // A 32-bit result is widened with its sign, so that -2 compares equal to the 64-bit
      // expectation.
      const int64_t Result = C.Type == tyInt64 ? J.Get<int64_t>(Out) : J.Get<int32_t>(Out);
      EXPECT_EQ(C.Result, Result) << C.Left << " op " << static_cast<int>(C.Operator) << " " << C.Right
                                  << " form " << Form;
    }
  }
}

TEST_F(X86CodeGeneratorTest, ModulusOfAnInt64ByAPowerOfTwoLoadsTheWideMask) {
  TJit J(mX87Double);
  const TMemoryLocation X = J.Var(tyInt64), Out = J.Var(tyInt64);
  // The divisor is the right operand and is pushed first.
  J.List().EmitPushInt(8, tyInt64);
  J.List().EmitPush(tyInt64, X);
  J.List().EmitBinaryOperator(boModulus, tyInt64, tyInt64, tyInt64);
  J.List().EmitPop(tyInt64, Out);
  J.Translate();
  // mov r, 0x8000000000000007 (REX.W B8+r imm64).
  EXPECT_NE(Bytes(J.Generator().GetAssembler()).find("0700000000000080"), std::string::npos)
      << Bytes(J.Generator().GetAssembler());
}

TEST_F(X86CodeGeneratorTest, IfLessOnIntsIsOneCompareAndOneConditionalJump) {
  TJit J(mX87Double);
  const TMemoryLocation A = J.Var(tyInt), B = J.Var(tyInt), Out = J.Var(tyInt);
  TByteCodeList& L = J.List();
  const int32_t T = L.NewLabel(), F = L.NewLabel();
  L.EmitPush(tyInt, B);
  L.EmitPush(tyInt, A);
  L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
  // No label is given for the true case, so a true condition falls through to the code that stores
  // 1 and a false one jumps to F.
  L.EmitConditionalJump(NoLabel, F);
  L.EmitLabel(T);
  L.EmitPushInt(1, tyInt);
  L.EmitPop(tyInt, Out);
  L.EmitLabel(F);
  J.Translate();
  const std::string Code = Bytes(J.Generator().GetAssembler());
  // Both in memory: b is loaded and compared with a (the condition mirrored
  // to greater, negated to jle): mov edi, [r15+4]; cmp edi, [r15]; jle rel32.
  ASSERT_EQ(A.Offset, 0);
  ASSERT_EQ(B.Offset, 4);
  // Ends with the opcode 0F 8E; the four displacement bytes that follow are left out because they
  // depend on the length of the code jumped over. a < b is tested as b > a, so the jump to the
  // false label is taken when b <= a.
  const std::string Expected = "418B7F04413B3F0F8E";
  EXPECT_EQ(Code.substr(0, Expected.size()), Expected) << Code;
  // The setcc instructions have the opcodes 0F 90 to 0F 9F, so this prefix finds whichever
  // condition was used.
  EXPECT_EQ(Code.find("0F9"), std::string::npos) << "no setcc: " << Code;
  for (const auto& [AValue, BValue, Want] : {std::tuple{1, 2, 1}, {2, 1, 0}, {2, 2, 0}, {-5, 3, 1}}) {
    J.Set<int32_t>(A, AValue);
    J.Set<int32_t>(B, BValue);
    // The code writes Out just when the condition holds. Without the reset, the 1 from the first
    // pair would still be there for 2 < 1.
    J.Set<int32_t>(Out, 0);
    J.Run();
    EXPECT_EQ(Want, J.Get<int32_t>(Out)) << AValue << " < " << BValue;
  }
}

TEST_F(X86CodeGeneratorTest, ComparisonsOfIntsWithImmediatesAndExchangedOperands) {
  // x < 5 compares x with 5; 5 < x exchanges the operands and tests greater.
  for (const bool ImmediateLeft : {false, true}) {
    TJit J(mX87Double);
    const TMemoryLocation X = J.Var(tyInt), Out = J.Var(tyBool);
    TByteCodeList& L = J.List();
    if (ImmediateLeft) {
      L.EmitPush(tyInt, X);
      L.EmitPushInt(5, tyInt);
    } else {
      L.EmitPushInt(5, tyInt);
      L.EmitPush(tyInt, X);
    }
    L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
    L.EmitPop(tyBool, Out);
    J.Translate();
    const std::string Code = Bytes(J.Generator().GetAssembler());
    if (!ImmediateLeft) {
      // 83 is the compare with a sign-extended 8-bit immediate, which is enough for 5.
      EXPECT_EQ(Code.substr(0, 8), "41833F05") << "cmp dword [r15], 5: " << Code;
    }
    // 4, 5 and 6 surround the limit and tell "less" from "less or equal"; -100 would come out
    // wrong with an unsigned comparison.
    for (const int32_t XValue : {4, 5, 6, -100}) {
      J.Set<int32_t>(X, XValue);
      J.Run();
      const bool Want = ImmediateLeft ? 5 < XValue : XValue < 5;
      EXPECT_EQ(Want, J.Get<bool>(Out)) << XValue << (ImmediateLeft ? " 5 < x" : " x < 5");
    }
  }
}

// Subtraction cannot exchange its operands, so the immediate on the left has to be loaded into a
// register first. The comparison covers the whole routine, which means an extra instruction fails
// the test too.
TEST_F(X86CodeGeneratorTest, FiveMinusXLoadsFiveAndSubtractsFromMemory) {
  TJit J(mX87Double);
  const TMemoryLocation X = J.Var(tyInt), Out = J.Var(tyInt);
  J.List().EmitPush(tyInt, X);
  J.List().EmitPushInt(5, tyInt);
  J.List().EmitBinaryOperator(boSubtract, tyInt, tyInt, tyInt);
  J.List().EmitPop(tyInt, Out);
  J.Translate();
  // mov edi, 5; sub edi, [r15]; mov [r15+4], edi.
  EXPECT_EQ(Bytes(J.Generator().GetAssembler()), "BF05000000412B3F41897F04");
  // 5 - 12 = -7; with the operands exchanged it would be 7.
  J.Set<int32_t>(X, 12);
  J.Run();
  EXPECT_EQ(-7, J.Get<int32_t>(Out));
}

// The label stands directly behind the jump, so the displacement is zero, yet the jump must stay
// in its form with four displacement bytes. The position recorded for it lets that displacement be
// found again afterwards.
TEST_F(X86CodeGeneratorTest, ConditionalJumpsKeepTheirLongFormAndRecordTheExit) {
  struct TCase {
    int Value;  // -1: a comparison, else the folded boolean
    bool ExitRecorded;
    const char* Tail;
  };
  // x < 3 leaves through the negated condition, jge (0F 8D). A condition folded to true falls
  // through and needs no jump, and one folded to false becomes an unconditional jmp (E9).
  for (const TCase C : {TCase{-1, true, "0F8D00000000"}, {1, false, ""}, {0, true, "E900000000"}}) {
    TJit J(mX87Double);
    const TMemoryLocation X = J.Var(tyInt);
    TByteCodeList& L = J.List();
    const int32_t End = L.NewLabel();
    if (C.Value < 0) {
      L.EmitPushInt(3, tyInt);
      L.EmitPush(tyInt, X);
      L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
    } else {
      L.EmitPushBool(C.Value != 0);
    }
    L.EmitConditionalJump(NoLabel, End);
    L.EmitLabel(End);
    J.Translate();
    TRoutineAssembler* Code = J.Generator().GetAssembler();
    const std::string Text = Bytes(Code);
    // Looks at the end of the text alone, since the comparison in front of the jump is not the
    // subject here.
    EXPECT_EQ(Text.substr(Text.size() - std::strlen(C.Tail)), C.Tail) << Text;
    // The jump is the last instruction, so its four displacement bytes begin at length - 4. Where
    // no jump is emitted the position is -1.
    if (C.ExitRecorded)
      EXPECT_EQ(Code->GetExitJumpPosition(), Code->GetLength() - 4);
    else
      EXPECT_EQ(Code->GetExitJumpPosition(), -1);
  }
}

TEST_F(X86CodeGeneratorTest, JumpsToTheNextLabelAndReturnsAtTheEndEmitNothing) {
  TJit J(mX87Double);
  const TMemoryLocation X = J.Var(tyInt);
  TByteCodeList& L = J.List();
  const int32_t Next = L.NewLabel();
  // The target is the next item of the list, so falling through has the same effect as jumping.
  L.EmitJump(Next);
  L.EmitLabel(Next);
  L.EmitPush(tyInt, X);
  // The value still on the stack is the result of the routine. The jump to the end is the last
  // item and adds no code of its own.
  L.EmitJump(EndOfCodeLabel);
  J.Translate();
  // Only the load of the result into eax.
  EXPECT_EQ(Bytes(J.Generator().GetAssembler()), "418B07");
}

// Both branches leave exactly one value on the stack when they reach E, and a single pop takes it.
// The generator therefore has to bring the two values to the same place before the paths meet,
// whichever register each branch would have picked.
TEST_P(X86CodeGeneratorModes, ASelectCarriesItsValueToTheLabel) {
  // out = c ? a : b, for ints and reals.
  for (const TVariableType Type : {tyInt, tyFloat}) {
    if (GetParam() == mHuge && Type == tyFloat) continue;
    TJit J(GetParam());
    const TMemoryLocation C = J.Var(tyBool), A = J.Var(Type), B = J.Var(Type), Out = J.Var(Type);
    TByteCodeList& L = J.List();
    const int32_t F = L.NewLabel(), E = L.NewLabel();
    L.EmitPush(tyBool, C);
    L.EmitConditionalJump(NoLabel, F);
    L.EmitPush(Type, A);
    L.EmitJump(E);
    // Only the false path arrives here; the true path has already jumped to E with A on the stack.
    L.EmitLabel(F);
    L.EmitPush(Type, B);
    L.EmitLabel(E);
    L.EmitPop(Type, Out);
    J.Prepare();
    // Both conditions run the same image, so both paths of one translation are tested.
    for (const bool Condition : {true, false}) {
      J.Set<bool>(C, Condition);
      if (Type == tyInt) {
        J.Set<int32_t>(A, 11);
        J.Set<int32_t>(B, 22);
      } else {
        // 1.5 and -2.25 are exact in binary, which allows the comparison without a tolerance.
        J.SetReal(A, 1.5L);
        J.SetReal(B, -2.25L);
      }
      J.Run();
      if (Type == tyInt)
        EXPECT_EQ(Condition ? 11 : 22, J.Get<int32_t>(Out)) << ModeName(GetParam());
      else
        EXPECT_EQ(Condition ? 1.5L : -2.25L, J.GetReal(Out)) << ModeName(GetParam());
    }
  }
}

struct TX86CodeGeneratorRealCase {
  const char* Name;
  long double X, Y;
  long double Expected;
};

TEST_P(X86CodeGeneratorModes, RealArithmeticThroughRoutinesAndSequences) {
  // out = (x op y) op2 x, a value carried through the floating-point stack.
  const TBinaryOperator Operators[] = {boAdd, boSubtract, boMultiply, boDivide};
  // A new harness for each operator, so that neither code nor variables carry over from the one
  // before.
  for (const TBinaryOperator Op : Operators) {
    TJit J(GetParam());
    const TMemoryLocation X = J.Var(tyFloat), Y = J.Var(tyFloat), Out = J.Var(tyFloat);
    TByteCodeList& L = J.List();
    L.EmitPush(tyFloat, Y);
    L.EmitPush(tyFloat, X);
    L.EmitBinaryOperator(Op, tyFloat, tyFloat, tyFloat);
    // The value of x op y goes straight from the operator into the square root without being
    // stored, so the two have to agree on where it is held.
    L.EmitFunction(fnSqrt, 1, tyFloat, tyFloat);
    L.EmitPop(tyFloat, Out);
    J.Prepare();
    J.SetReal(X, 12.0L);
    J.SetReal(Y, 3.0L);
    J.Run();
    // 12 op 3 for add, subtract, multiply and divide. Indexing with Op - boAdd relies on these
    // four enumerators being consecutive and in this order.
    const long double Values[] = {15.0L, 9.0L, 36.0L, 4.0L};
    // The root of 15 is irrational and rounds differently in each precision, so the results are
    // compared as doubles within a small tolerance.
    EXPECT_NEAR(static_cast<double>(std::sqrt(Values[Op - boAdd])), static_cast<double>(J.GetReal(Out)), 1e-15)
        << ModeName(GetParam()) << " operator " << static_cast<int>(Op);
  }
}

TEST_P(X86CodeGeneratorModes, ComplexProductAndComparisons) {
  TJit J(GetParam());
  const TMemoryLocation Z = J.Var(tyComplex), W = J.Var(tyComplex), Out = J.Var(tyComplex);
  const TMemoryLocation Less = J.Var(tyBool), Equal = J.Var(tyBool), X = J.Var(tyFloat), Y = J.Var(tyFloat);
  TByteCodeList& L = J.List();
  // out = z * w + z
  L.EmitPush(tyComplex, Z);
  // The Z pushed before this stays underneath while w and z are multiplied, and then serves as the
  // right operand of the sum.
  L.EmitPush(tyComplex, W);
  L.EmitPush(tyComplex, Z);
  L.EmitBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
  L.EmitBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
  L.EmitPop(tyComplex, Out);
  // less = x < y; equal = z == w
  L.EmitPush(tyFloat, Y);
  L.EmitPush(tyFloat, X);
  L.EmitBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  L.EmitPop(tyBool, Less);
  L.EmitPush(tyComplex, W);
  L.EmitPush(tyComplex, Z);
  L.EmitBinaryOperator(boBoolEqual, tyComplex, tyComplex, tyBool);
  L.EmitPop(tyBool, Equal);
  J.Prepare();
  J.SetReal(Z, 1.0L, 0);
  J.SetReal(Z, 2.0L, 1);
  J.SetReal(W, 3.0L, 0);
  J.SetReal(W, -1.0L, 1);
  J.SetReal(X, -1.0L);
  J.SetReal(Y, 2.0L);
  J.Run();
  // (1 + 2i)(3 - i) = 5 + 5i; plus z: 6 + 7i.
  EXPECT_EQ(6.0L, J.GetReal(Out, 0)) << ModeName(GetParam());
  EXPECT_EQ(7.0L, J.GetReal(Out, 1)) << ModeName(GetParam());
  EXPECT_TRUE(J.Get<bool>(Less));
  EXPECT_FALSE(J.Get<bool>(Equal));
  // Now w equals z, and x = 3 is no longer below y = 2. Both flags have to change, so values left
  // over from the first run cannot pass.
  J.SetReal(W, 1.0L, 0);
  J.SetReal(W, 2.0L, 1);
  J.SetReal(X, 3.0L);
  J.Run();
  EXPECT_FALSE(J.Get<bool>(Less));
  EXPECT_TRUE(J.Get<bool>(Equal));
}

TEST_P(X86CodeGeneratorModes, RoundingFunctionsGiveIntegers) {
  // Rounding takes halves up in machine precisions and away from zero in
  // arbitrary precision.
  struct TCase {
    TUserFunction Function;
    long double X;
    int32_t Expected;
    int32_t ExpectedHuge;
  };
  // -2.5 is the telling case: halves up gives -2, away from zero gives -3. For 2.5 both rules give
  // 3. Floor and truncation are told apart by -1.5, which becomes -2 and -1.
  const TCase Cases[] = {{fnRound, 2.5L, 3, 3},    {fnRound, -2.5L, -2, -3}, {fnFloor, -1.5L, -2, -2},
                         {fnCeil, -1.5L, -1, -1},  {fnTrunc, -1.5L, -1, -1}, {fnTrunc, 1.75L, 1, 1}};
  for (const TCase& C : Cases) {
    TJit J(GetParam());
    const TMemoryLocation X = J.Var(tyFloat), Out = J.Var(tyInt);
    J.List().EmitPush(tyFloat, X);
    J.List().EmitFunction(C.Function, 1, tyFloat, tyInt);
    J.List().EmitPop(tyInt, Out);
    J.Prepare();
    // Set after Prepare, because in arbitrary precision the slot must hold its number first.
    J.SetReal(X, C.X);
    J.Run();
    EXPECT_EQ(GetParam() == mHuge ? C.ExpectedHuge : C.Expected, J.Get<int32_t>(Out))
        << ModeName(GetParam()) << " " << static_cast<double>(C.X);
  }
}

TEST_P(X86CodeGeneratorModes, IntToFloatFromMemoryAndFromARegister) {
  TJit J(GetParam());
  const TMemoryLocation I = J.Var(tyInt), F = J.Var(tyFloat), C = J.Var(tyComplex);
  TByteCodeList& L = J.List();
  L.EmitPush(tyInt, I);
  L.EmitFunction(fnToFloat, 1, tyInt, tyFloat);
  L.EmitPop(tyFloat, F);
  // The product 2 * i is computed before the conversion, so the integer comes from a register here
  // and not from memory as in the conversion above.
  L.EmitPushInt(2, tyInt);
  L.EmitPush(tyInt, I);
  L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  L.EmitFunction(fnToComplex, 1, tyInt, tyComplex);
  L.EmitPop(tyComplex, C);
  J.Prepare();
  // -7 becomes -7.0 and, doubled, -14.0. The negative value also shows that the sign survives the
  // conversion, and the imaginary part has to be set to zero.
  J.Set<int32_t>(I, -7);
  J.Run();
  EXPECT_EQ(-7.0L, J.GetReal(F));
  EXPECT_EQ(-14.0L, J.GetReal(C, 0));
  EXPECT_EQ(0.0L, J.GetReal(C, 1));
}

TEST_P(X86CodeGeneratorModes, RealMovesAndComparisonsWithAValueInMemory) {
  // Copies and a comparison that every precision does without routines of
  // its own (arbitrary precision: the software unit's moves and compare).
  TJit J(GetParam());
  const TMemoryLocation X = J.Var(tyFloat), Y = J.Var(tyFloat), Copy = J.Var(tyFloat), Kept = J.Var(tyFloat);
  const TMemoryLocation Less = J.Var(tyBool), Equal = J.Var(tyBool);
  TByteCodeList& L = J.List();
  L.EmitPush(tyFloat, X);
  // Stores the top of the stack into Kept and leaves it there, so that the following pop can store
  // the same value into Copy.
  L.EmitMemOp(moSaveTop, tyFloat, Kept);
  L.EmitPop(tyFloat, Copy);
  L.EmitPush(tyFloat, Y);
  L.EmitPush(tyFloat, X);
  L.EmitBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  L.EmitPop(tyBool, Less);
  L.EmitPush(tyFloat, Y);
  L.EmitPush(tyFloat, X);
  L.EmitBinaryOperator(boBoolEqual, tyFloat, tyFloat, tyBool);
  L.EmitPop(tyBool, Equal);
  J.Prepare();
  // One pair for each outcome: less, equal and greater. With -3 and -4 a comparison of the
  // magnitudes alone would wrongly answer "less".
  for (const auto& [XValue, YValue] : {std::pair{1.25L, 2.0L}, {2.0L, 2.0L}, {-3.0L, -4.0L}}) {
    J.SetReal(X, XValue);
    J.SetReal(Y, YValue);
    J.Run();
    EXPECT_EQ(XValue, J.GetReal(Copy)) << ModeName(GetParam());
    EXPECT_EQ(XValue, J.GetReal(Kept)) << ModeName(GetParam());
    EXPECT_EQ(XValue < YValue, J.Get<bool>(Less)) << ModeName(GetParam()) << " " << static_cast<double>(XValue);
    EXPECT_EQ(XValue == YValue, J.Get<bool>(Equal)) << ModeName(GetParam()) << " " << static_cast<double>(XValue);
  }
}

TEST_F(X86CodeGeneratorTest, HugeEqualityMasksTheSignAndOrderingsTestEax) {
  TJit J(mHuge);
  const TMemoryLocation X = J.Var(tyFloat), Y = J.Var(tyFloat), Out = J.Var(tyBool);
  for (const TBinaryOperator Op : {boBoolEqual, boBoolLess}) {
    // The same harness translates twice, so the list is emptied first; otherwise the second
    // translation would contain the equality as well.
    J.List().Clear();
    J.List().EmitPush(tyFloat, Y);
    J.List().EmitPush(tyFloat, X);
    J.List().EmitBinaryOperator(Op, tyFloat, tyFloat, tyBool);
    J.List().EmitPop(tyBool, Out);
    J.Translate();
    // The code is inspected and not run. Masking bit 31 makes 0 and 0x80000000 both count as
    // equal, whereas an ordering needs the sign and tests eax unchanged. The 40 in front of 0F is
    // a REX prefix, which makes the low bytes of registers such as edi addressable.
    const std::string Code = Bytes(J.Generator().GetAssembler());
    // and eax, 0x7FFFFFFF then sete, or test eax, eax then setl.
    if (Op == boBoolEqual)
      EXPECT_NE(Code.find("81E0FFFFFF7F400F94"), std::string::npos) << Code;
    else
      EXPECT_NE(Code.find("85C0400F9C"), std::string::npos) << Code;
  }
}

TEST_P(X86CodeGeneratorModes, BoundsChecksClampAnIndexOutsideToZero) {
  // a[i] of an array of 10 ints: a static one (count 10) and a dynamic one
  // (the length in the header in front of the elements).
  struct TDynamic {
    TDynamicArrayHeader Header;
    int32_t Elements[10];
  } Dynamic{};
  // The length is read from the header in front of the elements, so the two have to be adjacent in
  // the struct. It is declared outside the loop because its address is built into the code.
  Dynamic.Header.ArrayLength = 10;
  for (int32_t K = 0; K < 10; ++K) Dynamic.Elements[K] = 100 + K;
  // A count of -1 stands for a dynamic array, whose length the code must fetch at run time.
  for (const int32_t Count : {10, -1}) {
    TJit J(GetParam());
    const TMemoryLocation I = J.Var(tyInt), Out = J.Var(tyInt);
    TByteCodeList& L = J.List();
    TMemoryLocation Element = MakeLocation(0, msIndirect);
    // An indexed location takes two things from the stack: the base pointer pushed first and,
    // above it, an offset in bytes.
    Element.Flags.Include(maIndexed);
    L.EmitPushPointer(Dynamic.Elements);
    L.EmitPush(tyInt, I);
    // Works on the index before it is scaled, and leaves either that index or zero on the stack.
    // The last argument is false here and true in the test that expects a message.
    L.EmitCheckArrayBounds(Count, TCodePosition{1, 1}, false);
    // The index becomes a byte offset: four bytes for each int32_t, so index 9 gives 36.
    L.EmitPushInt(4, tyInt);
    L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
    L.EmitPush(tyInt, Element);
    L.EmitPop(tyInt, Out);
    J.Prepare();
    // 9 is the last valid index and 10 the first beyond it; -1 and 1000000 lie far outside on
    // either side. Element K holds 100 + K, so a clamped access is seen as 100.
    for (const auto& [Index, Want] : {std::pair{1, 101}, {9, 109}, {0, 100}, {-1, 100}, {10, 100}, {1000000, 100}}) {
      J.Set<int32_t>(I, Index);
      J.Run();
      EXPECT_EQ(Want, J.Get<int32_t>(Out)) << "index " << Index << " count " << Count;
    }
  }
}

TEST_P(X86CodeGeneratorModes, CopiesOfMemoryAndOfRealValues) {
  TJit J(GetParam());
  const TMemoryLocation From = J.Var(tyComplex), To = J.Var(tyComplex), IntFrom = J.Var(tyInt64),
                        IntTo = J.Var(tyInt64);
  TByteCodeList& L = J.List();
  // The source reference is pushed first and the destination second.
  L.EmitMemOp(moPushRef, tyComplex, From);
  L.EmitMemOp(moPushRef, tyComplex, To);
  // Counts reals, not bytes: a complex value is two of them, so the list need not know the size of
  // a real in the current precision.
  L.EmitFloatCopy(2);
  L.EmitMemOp(moPushRef, tyInt64, IntFrom);
  L.EmitMemOp(moPushRef, tyInt64, IntTo);
  // Counts bytes, eight for one tyInt64.
  L.EmitMemCopy(8);
  J.Prepare();
  J.SetReal(From, 1.5L, 0);
  J.SetReal(From, -2.5L, 1);
  // The set bit lies in the upper half, so a copy of just four bytes would give 0.
  J.Set<int64_t>(IntFrom, int64_t{1} << 40);
  J.Run();
  EXPECT_EQ(1.5L, J.GetReal(To, 0)) << ModeName(GetParam());
  EXPECT_EQ(-2.5L, J.GetReal(To, 1)) << ModeName(GetParam());
  EXPECT_EQ(int64_t{1} << 40, J.Get<int64_t>(IntTo));
}

TEST_F(X86CodeGeneratorTest, ObjectStoresCountReferencesAndReleaseTheOldValue) {
  TJit J(mX87Double);
  const TMemoryLocation A = J.Var(tyObject), B = J.Var(tyObject);
  TByteCodeList& L = J.List();
  // b = a; then a = nil.
  L.EmitPush(tyObject, A);
  L.EmitPop(tyObject, B);
  L.EmitPushNull();
  L.EmitPop(tyObject, A);
  J.Prepare();
  // The object starts with one reference, which the test hands over to A by storing the plain
  // pointer.
  void* Object = AllocObject(16, J.Vars());
  J.Set<void*>(A, Object);
  // The header lies directly in front of the address that AllocObject returns.
  const auto Count = [Object] {
    return reinterpret_cast<TObjectHeader*>(static_cast<uint8_t*>(Object) - sizeof(TObjectHeader))->RefCount;
  };
  EXPECT_EQ(1, Count());
  J.Run();
  EXPECT_EQ(Object, J.Get<void*>(B));
  EXPECT_EQ(nullptr, J.Get<void*>(A));
  // The copy into b raises the count to 2 and the store of nil into a releases one again. A count
  // of 2 would mean the old value was not released, and 0 that the copy was not counted.
  EXPECT_EQ(1, Count());
  // The test gives up the last reference itself. B is cleared first, so that finalising the data
  // in the destructor does not find the object again.
  J.Set<void*>(B, nullptr);
  ReleaseObject(J.Vars(), Object);
}

TEST_F(X86CodeGeneratorTest, AMemberReadThroughNullFaultsAtTheCheckedStatement) {
  TJit J(mX87Double);
  const TMemoryLocation Obj = J.Var(tyObject), Out = J.Var(tyInt);
  TByteCodeList& L = J.List();
  L.EmitStatement(TCodePosition{7, 1});
  L.EmitPush(tyObject, Obj);
  // Reads four bytes at offset 8 from the object pointer on the stack.
  L.EmitPush(tyInt, MakeLocation(8, msIndirect));
  L.EmitPop(tyInt, Out);
  J.Translate();
  // The check: cmp R, [R] at an error address.
  TRoutineAssembler* Code = J.Generator().GetAssembler();
  // The offset of the checking instruction is recorded, which allows a fault at that address to be
  // told from other faults and turned into a message.
  ASSERT_EQ(1, Code->GetErrorAddresses()->GetCount());
  const int32_t At = Code->GetErrorAddresses()->GetItem(0).CodeOffset;
  // The first byte is a prefix, so the opcode of the compare is at the next one.
  EXPECT_EQ(0x3B, Code->GetBlock()[At + 1]) << Bytes(Code);
  J.Set<void*>(Obj, nullptr);
  // A value the run must leave alone: the fault comes before the store, so 5 is still there
  // afterwards.
  J.Set<int32_t>(Out, 5);
  J.Execute();
  ASSERT_EQ(1, GetErrorManager()->GetMessageCount());
  const TCompilerMessage Message = GetErrorManager()->GetMessage(0);
  EXPECT_EQ("Null object reference access", Message.GetText());
  EXPECT_EQ(7, Message.GetPosition().Line);
  EXPECT_EQ(5, J.Get<int32_t>(Out));
  // A real object reads.
  void* Object = AllocObject(16, J.Vars());
  // 0x2A is 42, stored low byte first at the offset that the member read uses. The write ends at
  // byte 12 of the 16 allocated.
  std::memcpy(static_cast<uint8_t*>(Object) + 8, "\x2A\0\0\0", 4);
  J.Set<void*>(Obj, Object);
  J.Execute();
  EXPECT_EQ(42, J.Get<int32_t>(Out));
  // Still the one message from the first run, so the good access has added none.
  EXPECT_EQ(1, GetErrorManager()->GetMessageCount());
  // As the variable was filled without counting, it is cleared before the object is released.
  J.Set<void*>(Obj, nullptr);
  ReleaseObject(J.Vars(), Object);
}

TEST_P(X86CodeGeneratorModes, RunTimeErrorsAndPrintedLinesReachTheErrorManagerAtTheirPositions) {
  TJit J(GetParam());
  // The first word of the instance data names the source of the messages.
  const TMemoryLocation Owner = J.Var(tyInt64);
  // Owner has to be the first variable allocated, since the messages are attributed by the word at
  // offset 0.
  ASSERT_EQ(0, Owner.Offset);
  const TMemoryLocation I = J.Var(tyInt), Out = J.Var(tyInt), Value = J.Var(tyInt);
  // The code contains the address of this array, which therefore has to live as long as the runs.
  int32_t Elements[4] = {10, 11, 12, 13};
  TByteCodeList& L = J.List();
  // out = elements[i], reported out of bounds at line 4; print("v = ", value)
  // at line 6; an incompatible copy reported at line 8.
  TMemoryLocation Element = MakeLocation(0, msIndirect);
  Element.Flags.Include(maIndexed);
  L.EmitStatement(TCodePosition{4, 1});
  L.EmitPushPointer(Elements);
  L.EmitPush(tyInt, I);
  L.EmitCheckArrayBounds(4, TCodePosition{4, 9}, true);
  L.EmitPushInt(4, tyInt);
  L.EmitBinaryOperator(boMultiply, tyInt, tyInt, tyInt);
  L.EmitPush(tyInt, Element);
  L.EmitPop(tyInt, Out);
  L.EmitStatement(TCodePosition{6, 1});
  L.EmitPushString("v = ");
  // Each print adds a piece of text, and the end of the print turns the pieces into one message at
  // its position.
  L.EmitFunction(fnPrint, 1, tyString, tyUnknown);
  L.EmitPush(tyInt, Value);
  L.EmitFunction(fnPrint, 1, tyInt, tyUnknown);
  L.EmitPrintEnd(TCodePosition{6, 1});
  L.EmitRunTimeError(reIncompatibleArrays, TCodePosition{8, 3});
  J.Prepare();
  J.Set<int32_t>(Value, -3);
  // 2 is inside and reads 12. 7 is outside, so it is reported, clamped to zero and reads 10, and
  // execution goes on to the print.
  for (const int32_t Index : {2, 7}) {
    SCOPED_TRACE(Index);
    GetErrorManager()->ClearMessages();
    J.Set<int32_t>(I, Index);
    J.Execute();
    const bool Outside = Index >= 4;
    EXPECT_EQ(Outside ? 10 : 12, J.Get<int32_t>(Out)) << ModeName(GetParam());
    // The printed line and the incompatible copy are reported in both runs; the bounds error comes
    // on top for index 7.
    ASSERT_EQ(Outside ? 3 : 2, GetErrorManager()->GetMessageCount()) << ModeName(GetParam());
    // Walks through the messages in the order in which the statements ran.
    int32_t K = 0;
    if (Outside) {
      const TCompilerMessage Bounds = GetErrorManager()->GetMessage(K++);
      EXPECT_EQ(reArrayIndexOutOfBounds, Bounds.GetRunTimeError());
      EXPECT_EQ(4, Bounds.GetPosition().Line);
      EXPECT_EQ(9, Bounds.GetPosition().Column);
    }
    const TCompilerMessage Line = GetErrorManager()->GetMessage(K++);
    EXPECT_EQ("v = -3", Line.GetText());
    EXPECT_EQ(reNone, Line.GetRunTimeError());
    EXPECT_EQ(6, Line.GetPosition().Line);
    const TCompilerMessage Copy = GetErrorManager()->GetMessage(K++);
    EXPECT_EQ(reIncompatibleArrays, Copy.GetRunTimeError());
    EXPECT_EQ(8, Copy.GetPosition().Line);
    EXPECT_EQ(3, Copy.GetPosition().Column);
  }
  // The line starts afresh, and messages of another source are not taken.
  GetErrorManager()->ClearMessages();
  J.Set<int32_t>(I, 1);
  // Another value in the first word makes the messages belong to a different source, so none are
  // taken although the same code runs.
  J.Set<int64_t>(Owner, 0x1000);
  J.Execute();
  EXPECT_EQ(0, GetErrorManager()->GetMessageCount());
  // With the old owner back, the text must be exactly "v = -3" again: nothing of the line refused
  // in the run before may be left in it.
  J.Set<int64_t>(Owner, 0);
  J.Execute();
  ASSERT_EQ(2, GetErrorManager()->GetMessageCount());
  EXPECT_EQ("v = -3", GetErrorManager()->GetMessage(0).GetText());
}

// Resolves the calls of one compiled user function in the same image.
class TLocalFunctionLink : public ICodeLinkContext {
public:
  // Offset of the function from the start of the image. It stays at -1 until the code appended
  // behind the main routine has been emitted.
  int32_t Entry = -1;
  // Called for the references left open in the code. The function sits in the same image, so its
  // address is the run address of the image plus Entry; the address being written to may be a
  // different one.
  void ResolveExternalRef(uint8_t* Code, uint8_t* Stub, const TExternalRef& Ref) override {
    ASSERT_EQ(erFunction, Ref.RefType);
    // The entry where the code runs: Code is where it is written.
    X86PatchCall(Code, Ref.Position, X86RunAddress(Code) + Entry, Stub);
  }
  // The calls in this test use no parent, storage, class or method table, so the remaining members
  // answer null.
  ICodeLinkContext* GetParentContext() override { return nullptr; }
  TStorageAllocator* GetStorageAllocator() override { return nullptr; }
  TClassDeclaration* GetClassCompiler() override { return nullptr; }
  void* GetMethodTable() override { return nullptr; }
};

TEST_P(X86CodeGeneratorModes, UserFunctionReceivesItsArgumentsWhereItsFrameHasThem) {
  // f (b: bool, i: int, x: float, z: complex, k: int64) stores its
  // parameters in the instance; the caller passes them from the stack.
  TFunctionDeclaration Function("f", TSourcePosition(), tyUnknown);
  // Types of different sizes and kinds, so that a parameter passed or looked up in the wrong place
  // changes at least one result.
  const TVariableType Types[] = {tyBool, tyInt, tyFloat, tyComplex, tyInt64};
  for (const TVariableType Type : Types)
    Function.GetVariables()->Add(std::make_unique<TVariableStorage>(std::string(), TSourcePosition(), Type));
  // Comes after the last parameter has been added and before the frame is laid out from the
  // variables.
  Function.FinishParameters();
  const int32_t Count = static_cast<int32_t>(std::size(Types));

  TJit J(GetParam());
  std::vector<TMemoryLocation> Arguments, Results;
  for (const TVariableType Type : Types) Arguments.push_back(J.Var(Type));
  for (const TVariableType Type : Types) Results.push_back(J.Var(Type));
  TLocalFunctionLink Link;
  TByteCodeList& L = J.List();
  // Runs from the last argument to the first, which leaves the first one on top of the stack.
  for (int32_t K = Count; K-- > 0;) L.EmitPush(Types[K], Arguments[static_cast<size_t>(K)]);
  L.EmitCall(&Function, static_cast<ICodeLinkContext*>(&Link), {cfStatic});

  TStorageAllocator Frame(J.Configuration());
  // Lays out the frame from the declaration, treating all Count variables as parameters. The body
  // below reads its values at these offsets.
  Frame.Reset(Function.GetVariables(), Count);
  TX86CodeGenerator Generator(J.Configuration(), &Frame, cftNone);
  // The caller and the function have to be generated in the same mode, as they must agree on how
  // reals are passed.
  if (GetParam() == mX87Double) Generator.SetSSE2Code(false);
  TByteCodeList Body;
  for (int32_t K = 0; K < Count; ++K) {
    Body.EmitPush(Types[K], MakeLocation(Frame.GetOffset(K), msLocalData));
    // Results is in the instance data of the caller, so the function also shows that it can reach
    // the instance.
    Body.EmitPop(Types[K], Results[static_cast<size_t>(K)]);
  }
  // Has to be finished before Prepare, because the callback takes the code and the frame size from
  // this generator's assembler.
  Generator.Translate(Body);
  J.SetMoreCode([&](TX86ExecutableCodeAssembler& Image) {
    TRoutineAssembler* Routine = Generator.GetAssembler();
    // Entry is set while the image is being assembled, before it is linked and the call is
    // resolved.
    Link.Entry = Image.EmitLocalPrologue(&Frame, nullptr, Routine->GetFrameSize());
    Image.AppendCode(Routine);
    Image.EmitLocalEpilogue(&Frame);
  });
  J.Prepare();
  J.Set<bool>(Arguments[0], true);
  J.Set<int32_t>(Arguments[1], -123456);
  J.SetReal(Arguments[2], 2.75L);
  J.SetReal(Arguments[3], -1.5L, 0);
  J.SetReal(Arguments[3], 0.125L, 1);
  // Needs more than 32 bits and is negative, so a lost upper half would show.
  J.Set<int64_t>(Arguments[4], -(int64_t{3} << 40));
  J.Execute();
  EXPECT_TRUE(J.Get<bool>(Results[0])) << ModeName(GetParam());
  EXPECT_EQ(-123456, J.Get<int32_t>(Results[1])) << ModeName(GetParam());
  EXPECT_EQ(2.75L, J.GetReal(Results[2])) << ModeName(GetParam());
  EXPECT_EQ(-1.5L, J.GetReal(Results[3], 0)) << ModeName(GetParam());
  EXPECT_EQ(0.125L, J.GetReal(Results[3], 1)) << ModeName(GetParam());
  EXPECT_EQ(-(int64_t{3} << 40), J.Get<int64_t>(Results[4])) << ModeName(GetParam());
}

TEST_F(X86CodeGeneratorTest, TranslateStartsFromACleanStateAndLeavesTheStackBalanced) {
  TJit J(mExtended);
  const TMemoryLocation X = J.Var(tyFloat), Out = J.Var(tyFloat);
  TByteCodeList& L = J.List();
  // Ten values on the floating-point stack at once: the deepest are stored.
  for (int32_t K = 0; K < 10; ++K) L.EmitPush(tyFloat, X);
  // Each round squares the top value and adds the one below it, so nine rounds reduce ten values
  // to one.
  for (int32_t K = 0; K < 9; ++K) {
    L.EmitFunction(fnSqr, 1, tyFloat, tyFloat);
    L.EmitBinaryOperator(boAdd, tyFloat, tyFloat, tyFloat);
  }
  L.EmitPop(tyFloat, Out);
  J.Prepare();
  J.SetReal(X, 2.0L);
  J.Run();
  // x + 9 squares folded right to left: the innermost is 2 + 4 = 6, ...
  long double Want = 2.0L;
  // Gives 6, 38, 1446 and so on. From the sixth step the exact value no longer fits 64 bits of
  // mantissa, so the expectation has to be computed as long double in the same order to round
  // alike.
  for (int32_t K = 0; K < 9; ++K) Want = 2.0L + Want * Want;
  EXPECT_EQ(Want, J.GetReal(Out));
  uint16_t Status;
  asm volatile("fnstsw %0" : "=m"(Status));
  uint16_t Tag[14];
  // The environment takes 28 bytes, which are these 14 words, and the tag word is at byte 8, hence
  // index 4. Two set bits mark a register as empty, so 0xFFFF means all eight are. Storing the
  // environment masks the exceptions, which is why it is loaded back at once.
  asm volatile("fnstenv %0; fldenv %0" : "=m"(Tag));
  EXPECT_EQ(0xFFFF, Tag[4]) << "an empty x87 stack after the run";
  (void)Status;
}

TEST_F(X86CodeGeneratorTest, SSE2ArithmeticStaysInSSERegisters) {
  TJit J(mSSE2);
  // The mode does not guarantee SSE2 code, so the generator is asked and the test skipped where
  // there is none.
  if (!J.Generator().GetSSE2Code()) GTEST_SKIP() << "no SSE2 code on this machine or configuration";
  const TMemoryLocation X = J.Var(tyFloat), Y = J.Var(tyFloat), Out = J.Var(tyFloat);
  J.List().EmitPush(tyFloat, Y);
  J.List().EmitPush(tyFloat, X);
  J.List().EmitBinaryOperator(boSubtract, tyFloat, tyFloat, tyFloat);
  J.List().EmitPop(tyFloat, Out);
  J.Translate();
  // movsd xmm, [r15]; subsd xmm, [r15+8] or from a register; movsd [r15+16], xmm; no x87.
  const std::string Code = Bytes(J.Generator().GetAssembler());
  // F2 0F 5C is subsd, the scalar double subtraction.
  EXPECT_NE(Code.find("F20F5C"), std::string::npos) << Code;
  // DD is the opcode byte of the x87 loads and stores of doubles in memory.
  EXPECT_EQ(Code.find("DD"), std::string::npos) << Code;
  J.SetReal(X, 1.0L);
  J.SetReal(Y, 0.25L);
  J.Run();
  EXPECT_EQ(0.75L, J.GetReal(Out));
}

TEST_F(X86CodeGeneratorTest, SSE2ComparisonOfARoutineResultUsesTheRoutine) {
  TJit J(mSSE2);
  if (!J.Generator().GetSSE2Code()) GTEST_SKIP() << "no SSE2 code on this machine or configuration";
  const TMemoryLocation X = J.Var(tyFloat), Y = J.Var(tyFloat), Less = J.Var(tyBool), More = J.Var(tyBool);
  TByteCodeList& L = J.List();
  // sin(x) < y, sin(x) is on the x87 stack: rtfCompare or its twin, no comisd.
  L.EmitPush(tyFloat, Y);
  L.EmitPush(tyFloat, X);
  L.EmitFunction(fnSin, 1, tyFloat, tyFloat);
  L.EmitBinaryOperator(boBoolLess, tyFloat, tyFloat, tyBool);
  L.EmitPop(tyBool, Less);
  L.EmitPush(tyFloat, X);
  // The second comparison has the routine's result as the right operand and y as the left one, so
  // both positions are covered.
  L.EmitFunction(fnSin, 1, tyFloat, tyFloat);
  L.EmitPush(tyFloat, Y);
  L.EmitBinaryOperator(boBoolMore, tyFloat, tyFloat, tyBool);
  L.EmitPop(tyBool, More);
  J.Translate();
  const std::string Code = Bytes(J.Generator().GetAssembler());
  EXPECT_EQ(Code.find("660F2F"), std::string::npos) << "no comisd: " << Code;
  EXPECT_NE(Code.find("DFF1"), std::string::npos) << "fcomip: " << Code;
  // sin(0.5) is about 0.479, which lies above 0.25 and below 0.75; sin(-1) is about -0.841. The
  // limits are far enough from the sines for a difference in the last bit not to matter.
  for (const auto& [XValue, YValue] : {std::pair{0.5L, 0.25L}, {0.5L, 0.75L}, {-1.0L, 0.0L}}) {
    J.SetReal(X, XValue);
    J.SetReal(Y, YValue);
    J.Run();
    const double S = std::sin(static_cast<double>(XValue));
    EXPECT_EQ(S < YValue, J.Get<bool>(Less)) << static_cast<double>(XValue);
    EXPECT_EQ(YValue > S, J.Get<bool>(More)) << static_cast<double>(XValue);
  }
}

// The constant evaluator folding on the generated code answers what the
// plain evaluation of the routines answers (values that every precision
// holds exactly).
TEST_F(X86CodeGeneratorTest, TheConstantEvaluatorFoldsOnTheGeneratedCode) {
  struct TCase {
    TBinaryOperator Operator;
    // The second text is the imaginary part and is used for complex operands alone.
    const char* Left[2];
    const char* Right[2];
    TVariableType Type;  // of the operands
    TVariableType Result;
  };
  const TCase Cases[] = {
      {boAdd, {"1.5"}, {"2.25"}, tyFloat, tyFloat},
      {boSubtract, {"1.5"}, {"2.25"}, tyFloat, tyFloat},
      {boMultiply, {"-1.5"}, {"2.25"}, tyFloat, tyFloat},
      {boDivide, {"3"}, {"-0.5"}, tyFloat, tyFloat},
      {boBoolLess, {"1"}, {"2"}, tyFloat, tyBool},
      {boBoolMoreEqual, {"1"}, {"2"}, tyFloat, tyBool},
      {boBoolEqual, {"2"}, {"2"}, tyFloat, tyBool},
      {boAdd, {"1", "2"}, {"3", "-4"}, tyComplex, tyComplex},
      {boSubtract, {"1", "2"}, {"3", "-4"}, tyComplex, tyComplex},
      {boMultiply, {"1", "2"}, {"3", "-4"}, tyComplex, tyComplex},
      {boDivide, {"5", "5"}, {"1", "2"}, tyComplex, tyComplex},
      {boBoolEqual, {"1", "2"}, {"1", "2"}, tyComplex, tyBool},
      {boBoolNotEqual, {"1", "2"}, {"1", "3"}, tyComplex, tyBool},
      {boModulus, {"-3"}, {"8"}, tyInt, tyInt},
      {boModulus, {"17"}, {"-5"}, tyInt, tyInt},
      {boMultiply, {"-7"}, {"6"}, tyInt, tyInt},
      {boBoolLessEqual, {"-7"}, {"6"}, tyInt, tyBool},
  };
  for (const TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Precision);
    TConstantEvaluator Jit(&Configuration);
    TModelEvaluator Model(&Configuration);
    // Builds the operands from text, so that each constant is created in the precision of the
    // current configuration.
    auto Make = [&Configuration](const char* const* Parts, TVariableType Type) -> std::unique_ptr<TConstant> {
      if (Type == tyInt) return std::make_unique<TIntConstant>(std::stoi(Parts[0]));
      if (Type == tyComplex) return CreateComplexConstantFromText(&Configuration, Parts[0], Parts[1]);
      return CreateFloatConstantFromText(&Configuration, Parts[0]);
    };
    // The second round swaps the operands: each operation runs the image
    // linked in the first round, on the new values.
    int32_t ImagesAfterFirstRound = 0;
    for (const bool Swapped : {false, true}) {
      for (const TCase& C : Cases) {
        // Arbitrary precision folds what needs no handler of the routine
        // table: integers, a comparison of floats, complex sums and differences.
        if (Precision == fpHuge && C.Type != tyInt &&
            !(C.Type == tyFloat && C.Result == tyBool) &&
            !(C.Type == tyComplex && (C.Operator == boAdd || C.Operator == boSubtract)))
          continue;
        // Swapping gives new values for the same operation: 3 / -0.5 becomes -0.5 / 3, and -3 mod
        // 8 becomes 8 mod -3.
        const char* const* Left = Swapped ? C.Right : C.Left;
        const char* const* Right = Swapped ? C.Left : C.Right;
        std::unique_ptr<TConstant> L = Make(Left, C.Type), R = Make(Right, C.Type);
        // The second evaluator gets operands of its own, because EvaluateBinary is handed the
        // owning pointers.
        std::unique_ptr<TConstant> ML = Make(Left, C.Type), MR = Make(Right, C.Type);
        const std::unique_ptr<TConstant> Folded = Jit.EvaluateBinary(C.Operator, L, R, C.Result);
        const std::unique_ptr<TConstant> Expected = Model.EvaluateBinary(C.Operator, ML, MR, C.Result);
        EXPECT_TRUE(Folded->IsEqual(*Expected))
            << "precision " << static_cast<int>(Precision) << " operator " << static_cast<int>(C.Operator) << " "
            << Left[0] << " " << Right[0];
      }
      if (!Swapped) ImagesAfterFirstRound = Jit.GetImageCount();
    }
    // Shows that images were really built; without it the next check would also hold for an
    // evaluator that never made one.
    EXPECT_GT(ImagesAfterFirstRound, 1) << "precision " << static_cast<int>(Precision);
    EXPECT_EQ(Jit.GetImageCount(), ImagesAfterFirstRound) << "precision " << static_cast<int>(Precision);
  }
}

// Evaluators are lent from a pool: a later generation folding the same
// operation on other values runs the image linked for an earlier one.
TEST_F(X86CodeGeneratorTest, LaterGenerationsFoldWithoutLinkingAgain) {
  TFloatConfiguration Configuration;
  auto Fold = [&Configuration](double A, double B) {
    // The evaluator lives until the end of the lambda and is then given back, so the next fold can
    // be lent the same one.
    const std::unique_ptr<IConstantEvaluator> Evaluator = MakeConstantEvaluator(&Configuration);
    ASSERT_NE(Evaluator, nullptr);
    std::unique_ptr<TConstant> L = std::make_unique<TDoubleFloatConstant>(A);
    std::unique_ptr<TConstant> R = std::make_unique<TDoubleFloatConstant>(B);
    EXPECT_TRUE(Evaluator->EvaluateBinary(boMultiply, L, R, tyFloat)->IsEqual(TDoubleFloatConstant(A * B)));
  };
  Fold(1.5, 2.25);
  // Counted after the first fold, which may have to link an image. The two folds that follow use
  // the same operator on other values and must not add one.
  const int32_t Live = GetLiveImageCount();
  Fold(-3, 0.125);
  Fold(7, 1e-300);
  EXPECT_EQ(GetLiveImageCount(), Live);
}

std::string ModeTestName(const ::testing::TestParamInfo<TMode>& Info) {
  // A separate table from the names used in messages, because GoogleTest allows no spaces in the
  // names of parameterised tests. It follows the order of TMode too.
  static const char* const Names[] = {"SSE2", "X87Double", "Extended", "Huge"};
  return Names[Info.param];
}

INSTANTIATE_TEST_SUITE_P(Precisions, X86CodeGeneratorModes, ::testing::Values(mSSE2, mX87Double, mExtended, mHuge),
                         ModeTestName);

}  // namespace
