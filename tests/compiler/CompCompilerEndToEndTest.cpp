// Formula entries compiled from text to code by the compiler object and the
// registered back end. They run once a code generator registers its back
// end; until then they are skipped.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompInternalObjects.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86Executable.h"
#include "entries/CompEntries.h"
#include "tests/compiler/CompilerTestSupport.h"
#include "tests/support/MandelbrotTestSupport.h"

namespace {

class CompilerEndToEnd : public TFrontEndFixture {
protected:
  CompilerEndToEnd() : TFrontEndFixture("com.korvexalinth.compilerendtoend.1/") {}

  void SetUp() override {
    TFrontEndFixture::SetUp();
    SetClassCompilerClass(&TClassCompiler::Make);
  }

  static TCompilerConfiguration* Formulas() {
    static const std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaConfiguration();
    return Configuration.get();
  }

  TAnimationContainer Parent{GetDummyAnimationController()};
};

#define SKIP_WITHOUT_BACK_END()                                                                  \
  if (GetCompilerBackEndMaker() == nullptr || GetPlatformCodeGeneratorClass() == nullptr)       \
  GTEST_SKIP() << "no platform code generator is registered yet: the x86-64 code generator " \
                  "registers it, and these tests run from then on"

}  // namespace

TEST_F(CompilerEndToEnd, AFormulaEntryCompilesToTheCodeOfItsSections) {
  SKIP_WITHOUT_BACK_END();
  const std::string Path =
      Write("Mandel.kxm", MakeEntryHeader("Main", "", ekEntry) +
                              "global:\r\nfloat limit = 4\r\ninit:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\n"
                              "bailout:\r\n|z| < limit\r\n}\r\n");
  TCompiler C(&Parent, Formulas());
  C.SelectFormula(Path, "Main");
  ASSERT_FALSE(C.GetHasError()) << C.GetErrorDescription();
  TCompilerBackEnd* BackEnd = C.GetBackEnd();
  for (const char* Name : {"GLOBAL", "init", "Loop", "BAILOUT"}) {
    TRoutineAssembler* Code = BackEnd->FindSectionCode(Name);
    ASSERT_NE(Code, nullptr) << Name;
    EXPECT_GT(Code->GetLength(), 0) << Name;
  }
  EXPECT_EQ(BackEnd->FindSectionCode("FINAL"), nullptr);

  // The empty program leaves no sections.
  C.ClearFormula();
  EXPECT_EQ(BackEnd->FindSectionCode("LOOP"), nullptr);
}

TEST_F(CompilerEndToEnd, AClassThatAFormulaCallsGetsSharedCodeInTheLinkContext) {
  SKIP_WITHOUT_BACK_END();
  // A class derives from the built-in Object, whose code the code generator
  // makes once it installs its maker.
  const TSystemClassCodeMaker SystemCode = SetSystemClassCodeMaker(nullptr);
  SetSystemClassCodeMaker(SystemCode);
  if (SystemCode == nullptr) GTEST_SKIP() << "no code maker for built-in classes is installed yet";
  const std::string Path = Write("Uses.kxm", MakeEntryHeader("Scaler", "", ekClass) +
                                                 "public:\r\nfloat func scaled(float x)\r\nreturn 2 * x\r\nendfunc\r\n}\r\n" +
                                                 MakeEntryHeader("Main", "", ekEntry) +
                                                 "init:\r\nScaler s = new Scaler\r\nz = 0\r\nloop:\r\n"
                                                 "z = z * z + s.scaled(real(pixel))\r\nbailout:\r\n|z| < 4\r\n}\r\n");
  TCompiler C(&Parent, Formulas());
  C.SelectFormula(Path, "Main");
  ASSERT_FALSE(C.GetHasError()) << C.GetErrorDescription();
  TClassDeclarationList* Linked = C.GetLinkContext()->GetClasses();
  ASSERT_NE(Linked->FindByName("Scaler"), nullptr);
  const int32_t Index = Linked->IndexOfName("Scaler");
  ASSERT_NE(C.GetLinkContext()->GetClassBackEnd(Index), nullptr);
  EXPECT_NE(C.GetLinkContext()->GetClassBackEnd(Index)->GetContext(), nullptr);
}

namespace {

struct TVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};

void NoColoring(void*) {}

// The instance data of a compiled formula: zero-filled, 16-aligned.
struct TInstanceData {
  explicit TInstanceData(int64_t Size) : Words(static_cast<size_t>(Size / 16 + 2)) {}
  void* Get() { return Words.data(); }
  struct alignas(16) TWord {
    uint8_t Bytes[16] = {};
  };
  std::vector<TWord> Words;
};

// A section block wrapped as a global routine of its own.
std::unique_ptr<TExecutableCodeAssembler> WrapSection(TFloatConfiguration* Configuration, TRoutineAssembler* Code) {
  auto Image = GetExecutableCodeAssemblerClass()->Create(Configuration);
  Image->EmitPrologue(Code->GetUsedRegisters(), 0);
  Image->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
  Image->AppendCode(Code);
  Image->EmitEpilogue();
  Image->EmitReturn();
  return Image;
}

}  // namespace

// GLOBAL runs once on the record; INIT, LOOP and BAILOUT make the iteration
// routine with the loop templates, as a formula slot assembles it.
TEST_F(CompilerEndToEnd, CompiledSectionsRunAsTheIterationRoutine) {
  SKIP_WITHOUT_BACK_END();
  const std::string Path =
      Write("Run.kxm", MakeEntryHeader("Main", "", ekEntry) +
                           "global:\r\nfloat limit = 2 * 2\r\ninit:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\n"
                           "bailout:\r\n|z| < limit\r\n}\r\n");
  TCompiler C(&Parent, Formulas());
  C.SelectFormula(Path, "Main");
  ASSERT_FALSE(C.GetHasError()) << C.GetErrorDescription();
  TCompilerBackEnd* BackEnd = C.GetBackEnd();
  TFloatConfiguration* Configuration = BackEnd->GetFloatConfiguration();
  ASSERT_EQ(Configuration->GetPrecision(), fpDouble);

  auto Global = WrapSection(Configuration, BackEnd->FindSectionCode("GLOBAL"));
  auto Image = GetExecutableCodeAssemblerClass()->Create(Configuration);
  Image->EmitPrologue(nullptr, 0);
  Image->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
  Image->AppendCode(BackEnd->FindSectionCode("INIT"));
  Image->EmitLoopEntry();
  const int32_t BodyStart = Image->GetSize();
  Image->AppendCode(BackEnd->FindSectionCode("LOOP"));
  Image->AppendLoopBody(BackEnd->FindSectionCode("BAILOUT"), 0);
  Image->EmitLoopCheck(Image->GetSize() - BodyStart);
  Image->EmitLoopExit();
  Image->EmitEpilogue();
  Image->EmitReturn();

  TInstanceData Instance(BackEnd->GetStorageAllocator()->GetDataSize());
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars(CreateFractalVars(Configuration));
  Vars->FormulaInstance = Instance.Get();
  for (void** Entry : {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry,
                       &Vars->OutsideFinalEntry})
    *Entry = reinterpret_cast<void*>(&NoColoring);
  Global->Execute(Vars.get());
  constexpr int32_t MaxIterations = 200;
  Vars->MaxIterations = MaxIterations;
  int32_t Different = 0, Inside = 0;
  for (int32_t Y = 0; Y < 20; ++Y) {
    for (int32_t X = 0; X < 30; ++X) {
      const double CRe = -2.1 + X * 2.8 / 29, CIm = -1.2 + Y * 2.4 / 19;
      reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields.Pixel = {CRe, CIm};
      Image->Execute(Vars.get());
      const int32_t Expected = MandelbrotEscapeCount(CRe, CIm, MaxIterations);
      Inside += Expected == MaxIterations;
      // The generated arithmetic may round z * z in another order than the
      // reference: a count may differ near the boundary, no more.
      if (Vars->IterationCount != Expected) ++Different;
    }
  }
  EXPECT_GT(Inside, 50);
  EXPECT_LE(Different, 6) << "of 600 points";
}

// The back end keeps its code generator while the compiler's precision
// changes: code made after a change to extended precision holds extended
// values whole.
TEST_F(CompilerEndToEnd, CodeFollowsAPrecisionChangeAfterTheFirstCompile) {
  SKIP_WITHOUT_BACK_END();
  const std::string Path = Write("Shift.kxm", MakeEntryHeader("Main", "", ekEntry) +
                                                  "init:\r\nz = pixel + (5, 1)\r\nloop:\r\nz = z * z + pixel\r\n"
                                                  "bailout:\r\n|z| < 4\r\n}\r\n");
  TCompiler C(&Parent, Formulas());
  C.SelectFormula(Path, "Main");
  ASSERT_FALSE(C.GetHasError()) << C.GetErrorDescription();
  for (TFloatPrecision Precision : {fpExtended, fpDouble}) {
    C.GetFloatConfiguration()->SetPrecision(Precision);
    ASSERT_FALSE(C.GetHasError()) << C.GetErrorDescription();
    auto Init = WrapSection(C.GetFloatConfiguration(), C.GetBackEnd()->FindSectionCode("INIT"));
    TInstanceData Instance(C.GetBackEnd()->GetStorageAllocator()->GetDataSize());
    std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars(CreateFractalVars(C.GetFloatConfiguration()));
    Vars->FormulaInstance = Instance.Get();
    if (Precision == fpExtended) {
      auto* Fields = &reinterpret_cast<TExtendedFractalVars*>(Vars.get())->Fields;
      Fields->Pixel = {0.25L, -2.0L};
      Init->Execute(Vars.get());
      EXPECT_EQ(Fields->Z.Re, 5.25L);
      EXPECT_EQ(Fields->Z.Im, -1.0L);
    } else {
      auto* Fields = &reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
      Fields->Pixel = {0.25, -2.0};
      Init->Execute(Vars.get());
      EXPECT_EQ(Fields->Z.Re, 5.25);
      EXPECT_EQ(Fields->Z.Im, -1.0);
    }
  }
}

// Divisions where neither operand, or only the dividend, is a constant stay
// divisions (only a constant divisor becomes a multiplication by its
// reciprocal); 0/0 of variables is a NaN at run time, not a failure of the
// compile.
TEST_F(CompilerEndToEnd, DivisionsOfVariablesAndOfConstantsRun) {
  SKIP_WITHOUT_BACK_END();
  const std::string Path =
      Write("Divide.kxm", MakeEntryHeader("Main", "", ekEntry) +
                              "init:\r\nfloat a = real(pixel)\r\nfloat b = imag(pixel)\r\nfloat n = 0\r\n"
                              "z = a / b + 3 / a + b / 4 + flip(n / n)\r\nloop:\r\nz = z / pixel\r\n"
                              "bailout:\r\n|z| < 4\r\n}\r\n");
  TCompiler C(&Parent, Formulas());
  C.SelectFormula(Path, "Main");
  ASSERT_FALSE(C.GetHasError()) << C.GetErrorDescription();
  auto Init = WrapSection(C.GetFloatConfiguration(), C.GetBackEnd()->FindSectionCode("INIT"));
  TInstanceData Instance(C.GetBackEnd()->GetStorageAllocator()->GetDataSize());
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars(CreateFractalVars(C.GetFloatConfiguration()));
  Vars->FormulaInstance = Instance.Get();
  auto* Fields = &reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
  Fields->Pixel = {1.5, -2.0};
  Init->Execute(Vars.get());
  EXPECT_DOUBLE_EQ(Fields->Z.Re, 1.5 / -2.0 + 3 / 1.5 + -2.0 / 4);
  EXPECT_TRUE(std::isnan(Fields->Z.Im));
}

namespace {

// The iteration routine of a compiled formula, assembled as a formula slot
// does: INIT, the loop entry, LOOP and BAILOUT as the loop body, the check.
struct TEndToEndLoop {
  std::unique_ptr<TExecutableCodeAssembler> Image;
  // Where LOOP begins in the image, and where the loop check sends the next
  // iteration.
  int32_t BodyStart = 0;
  int32_t BackEdgeTarget = 0;
};

TEndToEndLoop LinkLoop(TCompilerBackEnd* BackEnd) {
  TEndToEndLoop Result;
  TFloatConfiguration* Configuration = BackEnd->GetFloatConfiguration();
  Result.Image = GetExecutableCodeAssemblerClass()->Create(Configuration);
  TExecutableCodeAssembler* Image = Result.Image.get();
  Image->EmitPrologue(nullptr, 0);
  Image->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
  Image->AppendCode(BackEnd->FindSectionCode("INIT"));
  Image->EmitLoopEntry();
  Result.BodyStart = Image->GetSize();
  Image->AppendCode(BackEnd->FindSectionCode("LOOP"));
  Image->AppendLoopBody(BackEnd->FindSectionCode("BAILOUT"), 0);
  Image->EmitLoopCheck(Image->GetSize() - Result.BodyStart);
  // The check ends with the back edge's displacement.
  int32_t Displacement = 0;
  std::memcpy(&Displacement, Image->GetBlock() + Image->GetSize() - 4, 4);
  Result.BackEdgeTarget = Image->GetSize() + Displacement;
  Image->EmitLoopExit();
  Image->EmitEpilogue();
  Image->EmitReturn();
  return Result;
}

struct TLoopRun {
  std::vector<int32_t> Counts;
  std::vector<TDoubleComplex> Z;
};

// Every pixel of a small grid through the routine, with periodicity checking
// on, so that the check reads z from the record.
TLoopRun RunLoopGrid(TCompilerBackEnd* BackEnd, TExecutableCodeAssembler* Image) {
  TFloatConfiguration* Configuration = BackEnd->GetFloatConfiguration();
  TInstanceData Instance(BackEnd->GetStorageAllocator()->GetDataSize());
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars(CreateFractalVars(Configuration));
  Vars->FormulaInstance = Instance.Get();
  for (void** Entry : {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry,
                       &Vars->OutsideFinalEntry})
    *Entry = reinterpret_cast<void*>(&NoColoring);
  if (TRoutineAssembler* Global = BackEnd->FindSectionCode("GLOBAL"))
    WrapSection(Configuration, Global)->Execute(Vars.get());
  Vars->MaxIterations = 300;
  TLoopRun Run;
  auto* Fields = &reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
  for (int32_t Y = 0; Y < 12; ++Y) {
    for (int32_t X = 0; X < 16; ++X) {
      Vars->PeriodicityLimit = 280;
      Vars->PeriodicityMask = 0;
      Vars->PeriodicityCountdown = 4;
      Vars->PeriodicityInterval = 4;
      Vars->PeriodicityTolerance = 1e-9f;
      Fields->Pixel = {-2.1 + X * 2.8 / 15, -1.2 + Y * 2.4 / 11};
      Image->Execute(Vars.get());
      Run.Counts.push_back(Vars->IterationCount);
      Run.Z.push_back(Fields->Z);
    }
  }
  return Run;
}

}  // namespace

// The loop sections keep z and the pixel in registers across iterations
// (stored to the record for the loop check, loaded again only after calls
// of run-time routines): the counts and every bit of the
// final z equal those of the same formula compiled without them. In the
// plain Mandelbrot nothing between the end of BAILOUT and the next LOOP
// changes the registers, so the image jumps over LOOP's loads.
TEST_F(CompilerEndToEnd, LoopRegistersLeaveEveryResultUnchanged) {
  SKIP_WITHOUT_BACK_END();
  struct TCase {
    const char* Name;
    const char* Sections;
    bool SkipsLoads;
  };
  const TCase Cases[] = {
      {"Plain", "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n", true},
      {"Calls",
       "init:\r\nz = pixel\r\nloop:\r\nz = z * z + pixel + 0.001 * exp(z) - 0.01 * sin(real(z))\r\n"
       "bailout:\r\n|z| < 4 && real(cos(z)) < 1e10\r\n",
       true},
      {"Branches",
       "global:\r\nfloat limit = 4\r\nint n = 0\r\ninit:\r\nz = 0\r\ncomplex w = pixel\r\nloop:\r\n"
       "if real(z) > 0.5\r\n  z = z * z + w + atan(imag(z)) * 0.01\r\nelse\r\n  z = z * z + pixel\r\nendif\r\n"
       "w = w * 0.99\r\nbailout:\r\n|z| < limit\r\n",
       true},
      {"Loops",
       "init:\r\nz = 0\r\nloop:\r\nint k = 0\r\nwhile k < 2\r\n  z = z * z * 0.5 + pixel + log(z + 3) * 0.001\r\n"
       "  k = k + 1\r\nendwhile\r\nbailout:\r\n|z| < 4\r\n",
       true},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    const std::string Path = Write(std::string(Case.Name) + ".kxm",
                                   MakeEntryHeader("Main", "", ekEntry) + Case.Sections + "}\r\n");
    TCompiler With(&Parent, Formulas());
    With.SelectFormula(Path, "Main");
    ASSERT_FALSE(With.GetHasError()) << With.GetErrorDescription();
    SetX86LoopRegisters(false);
    TCompiler Without(&Parent, Formulas());
    Without.SelectFormula(Path, "Main");
    SetX86LoopRegisters(true);
    ASSERT_FALSE(Without.GetHasError()) << Without.GetErrorDescription();
    ASSERT_EQ(With.GetFloatConfiguration()->GetPrecision(), fpDouble);
    EXPECT_GT(With.GetBackEnd()->FindSectionCode("LOOP")->GetLoopRegisterLoadSize(), 0);
    EXPECT_EQ(Without.GetBackEnd()->FindSectionCode("LOOP")->GetLoopRegisterLoadSize(), 0);

    TEndToEndLoop Fast = LinkLoop(With.GetBackEnd());
    // The back edge goes past LOOP's loads, which only the first iteration
    // runs.
    const int32_t Loads = With.GetBackEnd()->FindSectionCode("LOOP")->GetLoopRegisterLoadSize();
    EXPECT_EQ(Fast.BackEdgeTarget, Fast.BodyStart + (Case.SkipsLoads ? Loads : 0));
    TEndToEndLoop Plain = LinkLoop(Without.GetBackEnd());
    const TLoopRun B = RunLoopGrid(Without.GetBackEnd(), Plain.Image.get());
    const TLoopRun A = RunLoopGrid(With.GetBackEnd(), Fast.Image.get());
    ASSERT_EQ(A.Counts.size(), B.Counts.size());
    int32_t Inside = 0;
    for (size_t I = 0; I < A.Counts.size(); ++I) {
      EXPECT_EQ(A.Counts[I], B.Counts[I]) << "pixel " << I;
      EXPECT_EQ(std::memcmp(&A.Z[I], &B.Z[I], sizeof(TDoubleComplex)), 0)
          << "pixel " << I << ": " << A.Z[I].Re << " " << A.Z[I].Im << " against " << B.Z[I].Re << " "
          << B.Z[I].Im;
      Inside += A.Counts[I] == 300;
    }
    EXPECT_GT(Inside, 0);
    EXPECT_LT(Inside, static_cast<int32_t>(A.Counts.size()));
  }
}
