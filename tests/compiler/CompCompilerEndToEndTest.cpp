// Formula entries compiled from text to code by the compiler object and the
// registered back end. They run once a code generator registers its back
// end; until then they are skipped.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompErrors.h"
#include "entries/CompEntries.h"
#include "tests/compiler/CompilerTestSupport.h"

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
      Write("Mandel.kfm", MakeEntryHeader("Main", "", ekEntry) +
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
  const std::string Path = Write("Uses.kfm", MakeEntryHeader("Scaler", "", ekClass) +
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
