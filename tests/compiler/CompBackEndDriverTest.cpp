// The generating back end over a stand-in platform code generator, which
// turns every byte-code list into direct calls of the functions it calls
// (call rel32, an erFunction reference each) and a nop: enough to follow
// sections, function offsets, method tables and the patching of calls.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompBackEndDriver.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompInternalObjects.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "entries/CompEntries.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

class TCallingGenerator : public TPlatformCodeGenerator {
public:
  using TPlatformCodeGenerator::TPlatformCodeGenerator;

  static std::unique_ptr<TPlatformCodeGenerator> Make(TFloatConfiguration* Configuration,
                                                      TStorageAllocator* Storage, TColoringFormulaType Option) {
    return std::make_unique<TCallingGenerator>(Configuration, Storage, Option);
  }

  TRoutineAssembler* GetAssembler() override { return &FAssembler; }
  // Works on one list at a time: the assembler is reset first, so code and references of an
  // earlier list do not mix with this one. Instructions other than calls, and calls without a
  // callee, add no bytes. A list with two calls therefore gives 5 + 5 + 1 = 11 bytes.
  void Translate(TByteCodeList& List) override {
    FAssembler.Reset();
    for (int32_t I = 0; I < List.GetCount(); ++I) {
      const TByteCodeInstruction Instruction = List.GetInstruction(I);
      if (Instruction.Operation != bcoCall || Instruction.Callee == nullptr) continue;
      const uint8_t Call[5] = {0xE8, 0, 0, 0, 0};
      FAssembler.Write(Call, 5);
      // No position is passed, so the reference belongs to whatever was written last; it has to
      // follow the five bytes of its own call before anything else is written.
      FAssembler.AddExternalRef(erFunction, const_cast<void*>(Instruction.Pointer), Instruction.Callee->GetIndex());
    }
    // Code runs inline between the frames of the image (the constant
    // evaluator runs it): a nop keeps every block non-empty.
    const uint8_t Nop = 0x90;
    FAssembler.Write(&Nop, 1);
  }

private:
  TRoutineAssembler FAssembler;
};

// SetUp registers the address of this record, so it lives at namespace scope and not in a fixture
// that ends with each test. The real x86 patching fits because Translate writes real x86 calls.
const TPlatformCodeGeneratorClass CallingGeneratorClass{&TCallingGenerator::Make, &X86PatchCall, &X86GetStubSize};

// The glue code of system classes: fields laid out, nothing to call.
class TPlainSystemCode : public ISystemClassCode {
public:
  TPlainSystemCode(TFloatConfiguration* Configuration, TVariableList* Variables) : FStorage(Configuration) {
    FStorage.Reset(Variables, -1);
  }
  static std::unique_ptr<ISystemClassCode> Make(TFloatConfiguration* Configuration, TVariableList* Variables) {
    return std::make_unique<TPlainSystemCode>(Configuration, Variables);
  }
  TStorageAllocator* GetStorageAllocator() override { return &FStorage; }
  int32_t GetPrecisionIndex() override { return 0; }
  int32_t EmitNativeThunk(TNativeRoutine, TFunctionDeclaration*, ICodeLinkContext*) override { return 0; }
  int32_t EmitConstructorRoutine(void*) override { return 0; }
  int32_t EmitDestructorRoutine(TFunctionDeclaration*) override { return 0; }
  uint8_t* GetCode() override { return FCode; }
  void PatchCall(uint8_t* Code, int32_t Position, const void* Target, uint8_t* Stub) override {
    X86PatchCall(Code, Position, const_cast<void*>(Target), Stub);
  }

private:
  TStorageAllocator FStorage;
  // 0xC3 is the x86 near return, so code entered at the start of this buffer comes back at once.
  // The emit methods above write nothing into it and answer 0.
  uint8_t FCode[16] = {0xC3};
};

class BackEndDriver : public TFrontEndFixture {
protected:
  BackEndDriver() : TFrontEndFixture("com.korvexalinth.backenddriver.1/") {}

  // The base fixture is set up first and torn down last. The three setters that follow the class
  // compiler answer the value they replace; TearDown puts those values back in reverse order, so
  // tests that run later in the process find their own makers again.
  void SetUp() override {
    TFrontEndFixture::SetUp();
    SetClassCompilerClass(&TClassCompiler::Make);
    FOldGenerator = SetPlatformCodeGeneratorClass(&CallingGeneratorClass);
    FOldSystemCode = SetSystemClassCodeMaker(&TPlainSystemCode::Make);
    FOldMaker = SetCompilerBackEndMaker(&MakeCodeBackEnd);
  }
  void TearDown() override {
    SetCompilerBackEndMaker(FOldMaker);
    SetSystemClassCodeMaker(FOldSystemCode);
    SetPlatformCodeGeneratorClass(FOldGenerator);
    TFrontEndFixture::TearDown();
  }

  // Built on first use and then shared by the tests of the process. A compiler gets only the raw
  // pointer, so the configuration has to outlive each compiler made with it, which the static
  // ensures.
  static TCompilerConfiguration* Formulas() {
    static const std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaConfiguration();
    return Configuration.get();
  }

  static TCompilerConfiguration* Colorings() {
    static const std::unique_ptr<TCompilerConfiguration> Configuration = CreateColoringConfiguration(cftOutside);
    return Configuration.get();
  }

  // Goes through a real file, as SelectFormula takes a path; the counter gives Driver1.kxm,
  // Driver2.kxm and so on, so two compiles in one test do not share a file. A failed compile is
  // reported with its messages but does not stop the test: the compiler is returned all the same.
  std::unique_ptr<TCompiler> Compile(const std::string& Text, TCompilerConfiguration* Configuration = Formulas(),
                                     const std::string& Entry = "Main") {
    const std::string Path = Write("Driver" + std::to_string(++FFileCount) + ".kxm", Text);
    auto C = std::make_unique<TCompiler>(&Parent, Configuration);
    C->SelectFormula(Path, Entry);
    if (C->GetHasError()) {
      std::string Messages;
      for (int32_t I = 0; I < GetErrorManager()->GetMessageCount(); ++I)
        Messages += GetErrorManager()->GetMessage(I).GetText() + "\n";
      ADD_FAILURE() << C->GetErrorDescription() << " " << C->GetErrorPosition().Line << ":"
                    << C->GetErrorPosition().Column << "\n"
                    << Messages;
    }
    return C;
  }

  // The generating back end of a class linked for the compiler.
  static TCodeBackEnd* ClassBackEnd(TCompiler& C, const std::string& Name) {
    // One index serves both the list of linked classes and their back ends. The answer is null
    // when the class was not linked or when its context is not a generating back end. The pointer
    // is not handed over to the caller and must not be used once the compiler is gone.
    TClassDeclarationList* Linked = C.GetLinkContext()->GetClasses();
    const int32_t Index = Linked->IndexOfName(Name);
    if (Index < 0) return nullptr;
    TCodeContextProvider* Provider = C.GetLinkContext()->GetClassBackEnd(Index);
    return Provider != nullptr ? dynamic_cast<TCodeBackEnd*>(Provider->GetContext()) : nullptr;
  }

  static int32_t FunctionIndex(TCodeBackEnd* BackEnd, const std::string& Name) {
    TFunctionDeclaration* F = BackEnd->GetClassCompiler()->GetFunctions()->Find(Name);
    return F != nullptr ? F->GetIndex() : -1;
  }

  // Each compiler is given the address of this container. Being a fixture member, it outlives the
  // compilers, which are locals of the test bodies.
  TAnimationContainer Parent{GetDummyAnimationController()};

private:
  int32_t FFileCount = 0;
  const TPlatformCodeGeneratorClass* FOldGenerator = nullptr;
  TSystemClassCodeMaker FOldSystemCode = nullptr;
  TCompilerBackEndMaker FOldMaker = nullptr;
};

const char* const BackEndMandelBody =
    "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n}\r\n";

TEST_F(BackEndDriver, SectionsByNameAndTheEmptyProgram) {
  auto C = Compile(MakeEntryHeader("Main", "", ekEntry) + BackEndMandelBody);
  TCompilerBackEnd* BackEnd = C->GetBackEnd();
  // The body calls no function, so the nop of the calling generator is what gives these sections a
  // length. The three spellings show that letter case does not matter, while LOOPS below shows
  // that a longer name does not match.
  for (const char* Name : {"init", "LOOP", "Bailout"}) {
    TRoutineAssembler* Code = BackEnd->FindSectionCode(Name);
    ASSERT_NE(Code, nullptr) << Name;
    EXPECT_GT(Code->GetLength(), 0) << Name;
  }
  EXPECT_EQ(BackEnd->FindSectionCode("FINAL"), nullptr);
  EXPECT_EQ(BackEnd->FindSectionCode("LOOPS"), nullptr);

  // Clearing the formula empties the back end but keeps the object: the pointer taken before is
  // still the one asked afterwards.
  C->ClearFormula();
  auto* Driver = static_cast<TCodeBackEnd*>(BackEnd);
  EXPECT_EQ(BackEnd->FindSectionCode("LOOP"), nullptr);
  EXPECT_EQ(Driver->GetSectionCount(), 0);
  EXPECT_TRUE(Driver->GetFunctionOffsets().empty());
  EXPECT_EQ(C->GetLinkContext()->GetClasses()->GetCount(), 0);
}

TEST_F(BackEndDriver, FinalFoundInAnyCase) {
  auto C = Compile(MakeEntryHeader("Main", "", ekEntry) + "final:\r\n#index = 0.5\r\n}\r\n", Colorings());
  EXPECT_NE(C->GetBackEnd()->FindSectionCode("final"), nullptr);
  EXPECT_EQ(C->GetBackEnd()->FindSectionCode("FINAL"), C->GetBackEnd()->FindSectionCode("final"));
}

// The order matters: twice calls helper before helper is declared, so helper has no code yet while
// twice is generated. With the two swapped, the test of the patched call would no longer meet a
// forward call.
const char* const ClassA =
    "public:\r\nfloat func twice(float x)\r\nreturn helper(x) + helper(x)\r\nendfunc\r\n"
    "float func helper(float x)\r\nreturn x\r\nendfunc\r\n";

std::string UsesClass(const std::string& ClassName) {
  return MakeEntryHeader("Main", "", ekEntry) + "init:\r\n" + ClassName + " s = new " + ClassName +
         "\r\nz = 0\r\nloop:\r\nz = z * z + s.twice(real(pixel))\r\nbailout:\r\n|z| < 4\r\n}\r\n";
}

std::string UsesClass2(const std::string& ClassName) {
  return MakeEntryHeader("Main", "", ekEntry) + "init:\r\n" + ClassName + " s = new " + ClassName +
         "\r\nz = 0\r\nloop:\r\nz = z * z + pixel + s.get()\r\nbailout:\r\n|z| < 4\r\n}\r\n";
}

// The call of helper inside twice is met while the class image links during
// generation; it reaches helper once generation is over.
TEST_F(BackEndDriver, ASiblingCallIsPatchedAfterGeneration) {
  auto C = Compile(MakeEntryHeader("A", "", ekClass) + ClassA + "}\r\n" + UsesClass("A"));
  TCodeBackEnd* A = ClassBackEnd(*C, "A");
  ASSERT_NE(A, nullptr);
  const int32_t Twice = FunctionIndex(A, "twice"), Helper = FunctionIndex(A, "helper");
  // Checked before use as subscripts: FunctionIndex answers -1 for a function it does not find.
  ASSERT_GE(Twice, 2);
  ASSERT_GE(Helper, 2);
  const std::vector<int32_t>& Offsets = A->GetFunctionOffsets();
  ASSERT_NE(Offsets[static_cast<size_t>(Twice)], -1);
  uint8_t* const Code = A->GetExecutable()->GetCode();
  // The first call in twice's code (behind its prologue).
  uint8_t* Call = Code + Offsets[static_cast<size_t>(Twice)];
  while (*Call != 0xE8) ++Call;
  // A near call holds the distance from the end of its five bytes to the target. With the call at
  // offset 100 and helper at 160 it is 55, since 100 + 5 + 55 = 160. The field may lie at an odd
  // address, hence the copy.
  int32_t Displacement;
  std::memcpy(&Displacement, Call + 1, 4);
  EXPECT_EQ(Call + 5 + Displacement, Code + Offsets[static_cast<size_t>(Helper)]);
  // Both are virtual: their entries are in the method table.
  auto* Table = static_cast<void**>(A->GetMethodTable());
  TFunctionList* Functions = A->GetClassCompiler()->GetFunctions();
  EXPECT_EQ(Table[Functions->GetFunction(Helper)->GetSlot()], Code + Offsets[static_cast<size_t>(Helper)]);
  // The table pointer points behind a header: entry -1 is the class id and entry -2, checked in
  // the next test, the table of the ancestor. Method slots count up from the pointer.
  EXPECT_EQ(Table[-1], A->GetClassCompiler()->GetClassId().get());
}

TEST_F(BackEndDriver, AnOverrideReplacesOneSlot) {
  auto C = Compile(MakeEntryHeader("A", "", ekClass) + ClassA + "}\r\n" +
                   MakeEntryHeader("B", "A", ekClass) +
                   "public:\r\nfloat func helper(float x)\r\nreturn 3 * x\r\nendfunc\r\n}\r\n" + UsesClass("B"));
  TCodeBackEnd* B = ClassBackEnd(*C, "B");
  ASSERT_NE(B, nullptr);
  ICodeLinkContext* AContext = B->GetParentContext();
  ASSERT_NE(AContext, nullptr);
  auto* ATable = static_cast<void**>(AContext->GetMethodTable());
  auto* BTable = static_cast<void**>(B->GetMethodTable());
  EXPECT_EQ(BTable[-2], ATable);
  TFunctionList* Functions = B->GetClassCompiler()->GetFunctions();
  // Slots found through B's functions are used on A's table as well, because an inherited or
  // overridden method keeps its slot. B redefines helper only, so the entry of twice still points
  // into the code of A.
  const int32_t HelperSlot = Functions->Find("helper")->GetSlot();
  const int32_t TwiceSlot = Functions->Find("twice")->GetSlot();
  EXPECT_EQ(BTable[TwiceSlot], ATable[TwiceSlot]);
  EXPECT_NE(BTable[HelperSlot], ATable[HelperSlot]);
  EXPECT_EQ(BTable[HelperSlot],
            B->GetExecutable()->GetCode() +
                B->GetFunctionOffsets()[static_cast<size_t>(Functions->Find("helper")->GetIndex())]);
}

// The method get returns a parameter, so its code depends on the parameter's value. Code made for
// n = 1 serves a descendant that leaves n alone, but not one whose default is 2; only the second B
// therefore has a parent back end of its own.
TEST_F(BackEndDriver, PrivateAncestorOnlyForRedefinedParameters) {
  const std::string A = MakeEntryHeader("A", "", ekClass) + "public:\r\nint func get()\r\nreturn @n\r\nendfunc\r\n" +
                        "default:\r\nint param n\r\ncaption = \"N\"\r\ndefault = 1\r\nendparam\r\n}\r\n";
  {
    // Shared code: the class's own shared back end keeps its parameters
    // and asks for its ancestor's shared code.
    auto C = Compile(A + MakeEntryHeader("B", "A", ekClass) + "}\r\n" + UsesClass2("B"));
    TCodeBackEnd* B = ClassBackEnd(*C, "B");
    ASSERT_NE(B, nullptr);
    EXPECT_EQ(B->GetParentBackEnd(), nullptr);
    EXPECT_EQ(B->GetParentContext(), static_cast<ICodeLinkContext*>(ClassBackEnd(*C, "A")));
  }
  {
    auto C = Compile(A + MakeEntryHeader("B", "A", ekClass) +
                     "default:\r\nint param n\r\ncaption = \"N\"\r\ndefault = 2\r\nendparam\r\n}\r\n" + UsesClass2("B"));
    TCodeBackEnd* B = ClassBackEnd(*C, "B");
    ASSERT_NE(B, nullptr);
    ASSERT_NE(B->GetParentBackEnd(), nullptr);
    EXPECT_EQ(B->GetParentContext(), B->GetParentBackEnd()->GetContext());
  }
}

// B derives from A (no ancestor of its own besides the root) and uses D:
// the chain ends, and D's shared code answers.
TEST_F(BackEndDriver, FindClassContextFallsBackToTheSharedCode) {
  // Main names only B. D gets linked because viaD creates one, which is what puts shared code of D
  // within reach of the search.
  auto C = Compile(MakeEntryHeader("D", "", ekClass) + "public:\r\nint func one()\r\nreturn 1\r\nendfunc\r\n}\r\n" +
                   MakeEntryHeader("A", "", ekClass) + ClassA + "}\r\n" + MakeEntryHeader("B", "A", ekClass) +
                   "public:\r\nint func viaD()\r\nD d = new D\r\nreturn d.one()\r\nendfunc\r\n}\r\n" + UsesClass("B"));
  TCodeBackEnd* B = ClassBackEnd(*C, "B");
  TCodeBackEnd* D = ClassBackEnd(*C, "D");
  ASSERT_NE(B, nullptr);
  ASSERT_NE(D, nullptr);
  EXPECT_EQ(B->FindClassContext(D->GetClassCompiler()), static_cast<ICodeLinkContext*>(D));
  EXPECT_EQ(B->FindClassContext(B->GetClassCompiler()), static_cast<ICodeLinkContext*>(B));
}

}  // namespace
