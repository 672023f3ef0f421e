/*
 * Runs the constant evaluator end to end without a real code generator. A model generator keeps a
 * copy of the byte code and emits a small jump into its own interpreter, and a test image puts
 * that jump into executable memory. The evaluator calls the image, the interpreter works through
 * the kept instructions on a stack of constants, and the final pop writes the answer into the data
 * block for the evaluator to read. The fixture installs both classes for one test and puts the
 * previous ones back. Counters in the image class show whether memory was allocated or its
 * protection changed again.
 */
#include "compiler/CompEvaluator.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "compiler/CompCodeClasses.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "tests/compiler/ModelEvaluator.h"

namespace {

// A code generator that "translates" a list by keeping it and emitting a
// jump into an interpreter of it, which evaluates with the routines' plain
// evaluations: the evaluator runs its whole way (translation, image, data
// block, call, reading the result) on it.
class TModelCodeGenerator : public TPlatformCodeGenerator {
public:
  using TPlatformCodeGenerator::TPlatformCodeGenerator;

  // Has the signature that the class record expects, so the evaluator can create the model through
  // the record without knowing its type.
  static std::unique_ptr<TPlatformCodeGenerator> Make(TFloatConfiguration* Configuration, TStorageAllocator* Storage,
                                                      TColoringFormulaType Option) {
    return std::make_unique<TModelCodeGenerator>(Configuration, Storage, Option);
  }

  TRoutineAssembler* GetAssembler() override { return &FAssembler; }
  void Translate(TByteCodeList& List) override {
    // The code of an earlier translation is discarded first, in both forms: the emitted bytes and
    // the kept instructions.
    FAssembler.Reset();
    FCode.clear();
    // The instructions are copied because they are read only later, when the image is called.
    for (int32_t I = 0; I < List.GetCount(); ++I) FCode.push_back(List.GetInstruction(I));
    // mov rsi, rdi; movabs rdi, this; movabs rax, Run; jmp rax
    const void* Self = this;
    const void* Entry = reinterpret_cast<const void*>(&Run);
    // The record arrives in rdi and must move to rsi before rdi is overwritten with this. The move
    // takes 3 bytes and each movabs has 2 bytes before its 8-byte value, so the values lie at 5
    // and 15 and the jump at 23, which makes 25 bytes.
    uint8_t Code[25] = {0x48, 0x89, 0xFE, 0x48, 0xBF, 0, 0, 0, 0, 0, 0, 0, 0, 0x48, 0xB8};
    std::memcpy(Code + 5, &Self, 8);
    std::memcpy(Code + 15, &Entry, 8);
    Code[23] = 0xFF;
    Code[24] = 0xE0;
    FAssembler.Write(Code, sizeof(Code));
    FAssembler.MarkRegisterUsed(7);
    FAssembler.SetFrameSize(16);
  }

private:
  // Reached by a tail jump: no frame of the jumping code is on the stack, so
  // an exception passes straight back to the evaluator.
  static void Run(TModelCodeGenerator* Self, TCommonFractalVars* FractalVars) { Self->Interpret(FractalVars); }

  // Works as a stack machine: pushes load operands, operators and functions replace their operands
  // with a result, and a pop stores it. FractalVars is needed only for that store, to find the
  // data block.
  void Interpret(TCommonFractalVars* FractalVars) {
    TModelEvaluator Model(GetFloatConfiguration());
    std::vector<std::unique_ptr<TConstant>> Stack;
    // Takes the top constant over from the stack. The stack must not be empty, which holds as long
    // as the list pushes the operands before it uses them.
    auto Pop = [&] {
      std::unique_ptr<TConstant> Top = std::move(Stack.back());
      Stack.pop_back();
      return Top;
    };
    // The precision decides how the operand bytes are read: as doubles, or as long doubles with
    // their wider layout.
    const bool Double = GetFloatConfiguration()->GetPrecision() == fpDouble;
    for (const TByteCodeInstruction& I : FCode) {
      // For a push the offset is a complete address, whereas bcoPop below treats it as relative to
      // the formula instance.
      const auto* Address = reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(I.Location.Offset));
      switch (I.Operation) {
        case bcoPush: {
          // A type that is neither integer nor float is read as a complex number, that is, as two
          // parts lying one after the other.
          if (I.VarType == tyInt) {
            Stack.push_back(std::make_unique<TIntConstant>(*reinterpret_cast<const int32_t*>(Address)));
          } else if (I.VarType == tyFloat) {
            if (Double)
              Stack.push_back(std::make_unique<TDoubleFloatConstant>(*reinterpret_cast<const double*>(Address)));
            else
              Stack.push_back(std::make_unique<TExtendedFloatConstant>(*reinterpret_cast<const long double*>(Address)));
          } else if (Double) {
            const auto* Parts = reinterpret_cast<const double*>(Address);
            Stack.push_back(std::make_unique<TDoubleComplexConstant>(Parts[0], Parts[1]));
          } else {
            const auto* Parts = reinterpret_cast<const TExtendedComplex*>(Address);
            Stack.push_back(std::make_unique<TExtendedComplexConstant>(Parts->Re, Parts->Im));
          }
          break;
        }
        case bcoBinaryOperator: {
          // The left operand is on top, so the list must push the right one first. For 1.0 / 3.0
          // the pushes are 3.0 and then 1.0; with the two pops swapped the result would be 3.
          std::unique_ptr<TConstant> Left = Pop();
          std::unique_ptr<TConstant> Right = Pop();
          Stack.push_back(Model.EvaluateBinary(I.BinaryOperator, Left, Right, Result(I)));
          break;
        }
        case bcoUnaryOperator: {
          std::unique_ptr<TConstant> Operand = Pop();
          Stack.push_back(Model.EvaluateUnary(I.UnaryOperator, Operand, Result(I)));
          break;
        }
        case bcoFunction: {
          std::vector<std::unique_ptr<TConstant>> Arguments;
          // Exactly one argument is taken, so a function with two would leave its other argument
          // on the stack.
          Arguments.push_back(Pop());
          Stack.push_back(Model.EvaluateFunction(I.Func, Arguments, Result(I)));
          break;
        }
        case bcoPop: {
          uint8_t* Target = static_cast<uint8_t*>(FractalVars->FormulaInstance) + I.Location.Offset;
          std::unique_ptr<TConstant> Value = Pop();
          // The class of the computed value, not the type in the instruction, decides how many
          // bytes are written. Copying with memcpy asks nothing of the target's alignment.
          if (auto* Int = dynamic_cast<TIntConstant*>(Value.get())) {
            const int32_t V = Int->GetIntValue();
            std::memcpy(Target, &V, sizeof(V));
          } else if (auto* D = dynamic_cast<TDoubleFloatConstant*>(Value.get())) {
            const double V = D->GetDoubleValue();
            std::memcpy(Target, &V, sizeof(V));
          } else if (auto* E = dynamic_cast<TExtendedFloatConstant*>(Value.get())) {
            const long double V = E->GetExtendedValue();
            std::memcpy(Target, &V, sizeof(V));
          } else if (auto* DC = dynamic_cast<TDoubleComplexConstant*>(Value.get())) {
            const double V[2] = {DC->GetDoubleRe(), DC->GetDoubleIm()};
            std::memcpy(Target, V, sizeof(V));
          } else if (auto* EC = dynamic_cast<TExtendedComplexConstant*>(Value.get())) {
            // Both parts are copied as one record, in the same layout the push above reads.
            std::memcpy(Target, &EC->GetValue(), sizeof(TExtendedComplex));
          } else if (auto* B = dynamic_cast<TBoolConstant*>(Value.get())) {
            *Target = B->GetBoolValue() ? 1 : 0;
          }
          break;
        }
        // The exception leaves through the jump straight into the evaluator, as described at Run.
        default:
          throw EInternalCompilerError("the model cannot run this");
      }
    }
  }

  // The result types the list does not carry: those of the evaluation's pop.
  TVariableType Result(const TByteCodeInstruction&) const { return FCode.back().VarType; }

  TRoutineAssembler FAssembler;
  // Replaced by each translation, while the emitted jump holds only this and the address of Run. A
  // multiplication and a division of one generator therefore have the same bytes and differ only
  // in what stands here.
  std::vector<TByteCodeInstruction> FCode;
};

// An image in memory of its own: writable while it is built, executable
// (and no longer writable) once its code is asked for.
class TTestImage : public TExecutableCodeAssembler {
public:
  using TExecutableCodeAssembler::TExecutableCodeAssembler;
  // The block is released here and not left to the base, because in a base destructor the call
  // would no longer reach this class's FreeBlock, and FSizes would already be gone.
  ~TTestImage() override { FreeCode(); }

  static std::unique_ptr<TExecutableCodeAssembler> Make(TFloatConfiguration* Configuration) {
    return std::make_unique<TTestImage>(Configuration);
  }

  uint8_t* AllocateBlock(int32_t Size) override {
    // mmap reports failure with MAP_FAILED and not with null, so that is the value to test for.
    void* Block = mmap(nullptr, static_cast<size_t>(Size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (Block == MAP_FAILED) throw EOutOfMemory("no memory for code");
    // The length is noted under the block's address, since unmapping and changing the protection
    // both need it later.
    FSizes[static_cast<uint8_t*>(Block)] = static_cast<size_t>(Size);
    ++Blocks;
    return static_cast<uint8_t*>(Block);
  }
  void FreeBlock(uint8_t* Block) override {
    // Null is accepted and ignored. For an address that AllocateBlock did not return, at() below
    // would throw.
    if (Block == nullptr) return;
    munmap(Block, FSizes.at(Block));
    FSizes.erase(Block);
  }
  uint8_t* GetCode() override {
    // Only a request that finds the image unlinked changes the protection, so running a linked
    // image repeatedly costs no system call.
    if (!GetLinked() && GetBlock() != nullptr) {
      mprotect(GetBlock(), FSizes.at(GetBlock()), PROT_READ | PROT_EXEC);
      ++Protections;
    }
    return TExecutableCodeAssembler::GetCode();
  }
  void Reset() override {
    // The pages become writable again before the base empties the image, so that the next code can
    // be written into the same block. An unlinked image was not protected and needs no change.
    if (GetLinked() && GetBlock() != nullptr) {
      mprotect(GetBlock(), FSizes.at(GetBlock()), PROT_READ | PROT_WRITE);
      ++Protections;
    }
    TExecutableCodeAssembler::Reset();
  }

  // With nothing emitted around it, the image is the bare jump. A prologue that pushed something
  // would unbalance the stack, because control does not come back behind the jump to undo it.
  void EmitEpilogue() override {}
  void EmitLoadInstance(int32_t) override {}
  void EmitReturn() override {}
  void EmitPrologue(const void* const*, int32_t) override {}
  // The evaluator needs only the global routine's glue.
  void AppendLoopBody(TRoutineAssembler*, int32_t) override { ADD_FAILURE() << "not used by the evaluator"; }
  // From here on, the emitting methods report a test failure if they are called, whereas the size
  // queries simply answer.
  int32_t EmitNativeThunk(const void*, TFunctionDeclaration*, void*) override { return Unused(); }
  void EmitLocalEpilogue(TStorageAllocator*) override { Unused(); }
  void EmitLoopEntry() override { Unused(); }
  void EmitLoopCheck(int32_t) override { Unused(); }
  void EmitLoopExit() override { Unused(); }
  void EmitCopyDelta() override { Unused(); }
  void EmitSwapDeltas() override { Unused(); }
  void EmitPerturbationStep(int32_t) override { Unused(); }
  void EmitStoreOrbitPoint(bool) override { Unused(); }
  void EmitLoadHugeZ(bool) override { Unused(); }
  int32_t GetLoopCheckSize() const override { return 0; }
  int32_t GetPerturbationStepSize() const override { return 0; }
  int32_t GetStoreOrbitPointSize() const override { return 0; }
  int32_t GetLoadHugeZSize() const override { return 0; }
  int32_t EmitLocalPrologue(TStorageAllocator*, const void* const*, int32_t) override { return Unused(); }
  int32_t EmitConstructorRoutine(TStorageAllocator*, void*) override { return Unused(); }
  int32_t EmitDestructorRoutine(TStorageAllocator*, TFunctionDeclaration*) override { return Unused(); }
  int32_t GetLoadInstanceSize() const override { return 0; }
  int32_t GetLocalFrameOverhead() const override { return 40; }

  // Static because the evaluator creates the image and a test has no access to the instance. The
  // counters are not reset, so tests compare differences and not totals.
  static inline int32_t Blocks = 0;
  static inline int32_t Protections = 0;

private:
  static int32_t Unused() {
    // Records the failure and goes on, since the fatal form of GoogleTest works only in functions
    // that return nothing.
    ADD_FAILURE() << "not used by the evaluator";
    return 0;
  }

public:

private:
  // Holds an entry from AllocateBlock until FreeBlock. GetCode and Reset look up the length here
  // as well.
  std::map<uint8_t*, size_t> FSizes;
};

// No patch function is given: the model writes both addresses into its code itself and records no
// reference for the linker to fill in.
const TPlatformCodeGeneratorClass ModelGeneratorClass{&TModelCodeGenerator::Make, nullptr, [] { return 16; }};
const TExecutableCodeAssemblerClass TestImageClass{&TTestImage::Make, [] { return 40; }};

class CompEvaluatorTest : public ::testing::Test {
protected:
  // Both settings are global to the process, so the previous ones are kept and other tests find
  // them unchanged.
  void SetUp() override {
    FPreviousGenerator = SetPlatformCodeGeneratorClass(&ModelGeneratorClass);
    FPreviousImage = SetExecutableCodeAssemblerClass(&TestImageClass);
  }
  void TearDown() override {
    // Restores the saved pointers whatever the test did in between, including the one that sets
    // the generator class to null.
    SetPlatformCodeGeneratorClass(FPreviousGenerator);
    SetExecutableCodeAssemblerClass(FPreviousImage);
  }

  // Evaluators receive the address of a configuration, so tests store this result in a local
  // declared before the evaluator, which then outlives it.
  static TFloatConfiguration Configuration(TFloatPrecision Precision) {
    TFloatConfiguration Result;
    Result.SetPrecision(Precision);
    return Result;
  }

private:
  const TPlatformCodeGeneratorClass* FPreviousGenerator = nullptr;
  const TExecutableCodeAssemblerClass* FPreviousImage = nullptr;
};

TEST_F(CompEvaluatorTest, WithoutTheClassesNothingIsFolded) {
  // Replaces what SetUp installed. The maker answers with null, so callers can go on without
  // folding, while constructing an evaluator directly throws.
  SetPlatformCodeGeneratorClass(nullptr);
  TFloatConfiguration Double = Configuration(fpDouble);
  EXPECT_EQ(MakeConstantEvaluator(&Double), nullptr);
  EXPECT_THROW(TConstantEvaluator Evaluator(&Double), EInternalCompilerError);
  EXPECT_EQ(GetConstantEvaluatorMaker(), &MakeConstantEvaluator);
}

TEST_F(CompEvaluatorTest, FoldsByRunningTheTranslatedCode) {
  TFloatConfiguration Double = Configuration(fpDouble);
  TConstantEvaluator Evaluator(&Double);
  // The operands are handed over by reference and are taken on success, which leaves these
  // pointers null. They must therefore be made anew for each evaluation.
  std::unique_ptr<TConstant> Left = std::make_unique<TIntConstant>(2);
  std::unique_ptr<TConstant> Right = std::make_unique<TIntConstant>(3);
  // The result type decides the class of the answer.
  std::unique_ptr<TConstant> Product = Evaluator.EvaluateBinary(boMultiply, Left, Right, tyInt);
  EXPECT_TRUE(Product->IsEqual(TIntConstant(6)));
  EXPECT_EQ(Left, nullptr);
  EXPECT_EQ(Right, nullptr);
  // The same operation on other values runs the image made for the first.
  const int32_t BlocksAfterFirst = TTestImage::Blocks;
  const int32_t ProtectionsAfterFirst = TTestImage::Protections;
  for (int32_t I = 0; I < 20; ++I) {
    Left = std::make_unique<TIntConstant>(I);
    Right = std::make_unique<TIntConstant>(-7);
    // Goes from 0 down to -133 with new operands each time, which shows that the code does not
    // have the first values built in.
    EXPECT_TRUE(Evaluator.EvaluateBinary(boMultiply, Left, Right, tyInt)->IsEqual(TIntConstant(-7 * I)));
  }
  EXPECT_EQ(TTestImage::Blocks, BlocksAfterFirst) << "an image per fold";
  EXPECT_EQ(TTestImage::Protections, ProtectionsAfterFirst) << "a change of page protection per fold";
  Left = std::make_unique<TDoubleFloatConstant>(1.0);
  Right = std::make_unique<TDoubleFloatConstant>(3.0);
  // Division shows the order of the operands, which the multiplications above cannot: swapped,
  // this would give 3.
  EXPECT_TRUE(Evaluator.EvaluateBinary(boDivide, Left, Right, tyFloat)->IsEqual(TDoubleFloatConstant(1.0 / 3.0)));
  Left = std::make_unique<TDoubleFloatConstant>(1.0);
  Right = std::make_unique<TDoubleFloatConstant>(3.0);
  EXPECT_TRUE(Evaluator.EvaluateBinary(boBoolLess, Left, Right, tyBool)->IsEqual(TBoolConstant(true)));
  std::unique_ptr<TConstant> Operand = std::make_unique<TDoubleComplexConstant>(1.0, -2.0);
  EXPECT_TRUE(Evaluator.EvaluateUnary(uoNegate, Operand, tyComplex)->IsEqual(TDoubleComplexConstant(-1.0, 2.0)));
  EXPECT_EQ(Operand, nullptr);
  std::vector<std::unique_ptr<TConstant>> Arguments;
  Arguments.push_back(std::make_unique<TDoubleFloatConstant>(0.0));
  // The routines' own special cases hold (log 0).
  const std::unique_ptr<TConstant> Log = Evaluator.EvaluateFunction(fnLog, Arguments, tyFloat);
  // The expected value comes from the same routine and is rounded to double, so the test does not
  // fix what log 0 yields.
  EXPECT_TRUE(Log->IsEqual(TDoubleFloatConstant(static_cast<double>(Model_rtfLog(0.0L)))));
  EXPECT_EQ(Arguments[0], nullptr);
  // Empty between evaluations; the data block and the image were reused.
  EXPECT_EQ(Evaluator.GetByteCode()->GetCount(), 0);
  EXPECT_EQ(Evaluator.GetStorageAllocator()->GetCount(), 0);
  EXPECT_EQ(Evaluator.GetDataSize(), 1024);
  // The model's code is the same jump for every operation: one image serves
  // them all.
  EXPECT_EQ(TTestImage::Blocks, BlocksAfterFirst);
  // The data block stays attached between evaluations, as the base to which the pops add their
  // offset.
  EXPECT_EQ(Evaluator.GetFractalVars()->FormulaInstance != nullptr, true);
}

TEST_F(CompEvaluatorTest, ExtendedResultsKeepTheirTenBytes) {
  TFloatConfiguration Extended = Configuration(fpExtended);
  TConstantEvaluator Evaluator(&Extended);
  std::vector<std::unique_ptr<TConstant>> Arguments;
  Arguments.push_back(std::make_unique<TExtendedFloatConstant>(3.0L));
  // One third in extended precision differs from the nearest double, so a result that passed
  // through a double on its way would fail here.
  EXPECT_TRUE(Evaluator.EvaluateFunction(fnRecip, Arguments, tyFloat)->IsEqual(TExtendedFloatConstant(1.0L / 3.0L)));
  // The evaluation left a null pointer in the vector, which must go before the next argument is
  // added.
  Arguments.clear();
  Arguments.push_back(std::make_unique<TExtendedComplexConstant>(-4.0L, 0.0L));
  EXPECT_TRUE(Evaluator.EvaluateFunction(fnSqrt, Arguments, tyComplex)
                  ->IsEqual(TExtendedComplexConstant(Model_rtcSqrt({-4.0L, 0.0L}).Re, Model_rtcSqrt({-4.0L, 0.0L}).Im)));
}

TEST_F(CompEvaluatorTest, AFailedEvaluationLeavesItsOperandsAndCode) {
  TFloatConfiguration Double = Configuration(fpDouble);
  TConstantEvaluator Evaluator(&Double);
  // The model folds no gradient: translating works, running fails.
  std::vector<std::unique_ptr<TConstant>> Arguments;
  Arguments.push_back(std::make_unique<TDoubleFloatConstant>(1.0));
  EXPECT_THROW(Evaluator.EvaluateFunction(fnGradient, Arguments, tyColor), EInternalCompilerError);
  // Operands are given up only after success, so the caller can still use them when folding fails.
  // The byte code stays too, so the evaluator is not empty at this point.
  EXPECT_NE(Arguments[0], nullptr);
  EXPECT_GT(Evaluator.GetByteCode()->GetCount(), 0);
}

}  // namespace
