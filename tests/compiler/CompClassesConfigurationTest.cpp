/*
 * Checks the section rules, settings and name tables that the formula, coloring, transform and
 * class configurations give the compiler. A section analyzer starts at a configuration's root
 * section and moves on with each accepted label, while a refused one yields stUnknown. The tests
 * feed it label sequences, inspect the sections it reaches, build a small section tree by hand,
 * and query names, constants and functions directly. The last test drives the OLDZ handler of a
 * coloring configuration, whose Expand depends on the section the call stands in.
 */
#include "compiler/CompClassesConfiguration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesStatements.h"
#include "compiler/CompErrors.h"
#include "compiler/CompExpressions.h"
#include "compiler/CompLiteralsKinds.h"

namespace {

// Enters the labels in order; answers the index of the first refused label,
// -1 when all are accepted.
int32_t FirstRefused(const TCompilerConfiguration& Configuration, const std::vector<std::string>& Labels) {
  // A new analyzer per call, because the position in the section tree lives in the analyzer; one
  // configuration can thus serve many label sequences.
  auto Analyzer = Configuration.CreateSectionAnalyzer();
  for (size_t I = 0; I < Labels.size(); ++I)
    if (Analyzer->EnterSection(Labels[I]) == stUnknown) return static_cast<int32_t>(I);
  return -1;
}

TEST(CompilerConfiguration, SectionOrderPerKind) {
  auto Formula = CreateFormulaConfiguration();
  auto Coloring = CreateColoringConfiguration(cftInside);
  auto Transform = CreateTransformConfiguration();
  auto Class = CreateClassConfiguration();
  struct TCase {
    TCompilerConfiguration* Configuration;
    std::vector<std::string> Labels;
    // An index, not a count: in LOOP, INIT the first label is accepted and INIT cannot come after
    // it, which gives 1. In DEFAULT, SWITCH, DEFAULT the first two may stand in either order, but
    // the repeat is refused at 2.
    int32_t Refused;
  };
  const TCase Cases[] = {
      {Formula.get(), {"INIT", "LOOP", "DEFAULT"}, -1},
      {Formula.get(), {"LOOP", "INIT"}, 1},
      {Formula.get(), {"INIT", "INIT"}, 1},
      {Formula.get(), {"INIT", "BAILOUT", "SWITCH", "DEFAULT"}, -1},
      {Formula.get(), {"INIT", "BAILOUT", "DEFAULT", "SWITCH"}, -1},
      {Formula.get(), {"DEFAULT", "SWITCH", "DEFAULT"}, 2},
      {Formula.get(),
       {"GLOBAL", "INIT", "LOOP", "BAILOUT", "PERTURBINIT", "PERTURBLOOP", "SAINIT", "SALOOP", "SWITCH", "DEFAULT"},
       -1},
      {Formula.get(), {"SALOOP", "PERTURBLOOP"}, 1},
      {Formula.get(), {"BUILTIN", "DEFAULT"}, -1},
      {Formula.get(), {"BUILTIN", "SWITCH", "DEFAULT"}, -1},
      {Formula.get(), {"BUILTIN", "INIT"}, 1},
      {Formula.get(), {"INIT", "BUILTIN"}, 1},
      {Formula.get(), {"Init", "Loop", "bailout"}, -1},
      {Formula.get(), {"FINAL"}, 0},
      // After a refused label nothing is entered any more.
      {Formula.get(), {"NOSUCH", "INIT"}, 0},
      {Coloring.get(), {"GLOBAL", "INIT", "LOOP", "FINAL", "DEFAULT"}, -1},
      {Coloring.get(), {"FINAL", "LOOP"}, 1},
      {Coloring.get(), {"BAILOUT"}, 0},
      {Transform.get(), {"GLOBAL", "TRANSFORM", "DEFAULT"}, -1},
      {Transform.get(), {"DEFAULT", "TRANSFORM"}, 1},
      {Class.get(), {"PUBLIC", "PRIVATE"}, -1},
      {Class.get(), {"PUBLIC", "PROTECTED", "PRIVATE", "DEFAULT"}, -1},
      {Class.get(), {"PRIVATE", "PUBLIC"}, 1},
      {Class.get(), {"GLOBAL"}, 0},
  };
  for (const TCase& Case : Cases) {
    std::string Text;
    for (const std::string& L : Case.Labels) Text += L + " ";
    EXPECT_EQ(FirstRefused(*Case.Configuration, Case.Labels), Case.Refused) << Text;
  }
}

TEST(CompilerConfiguration, EnteredSectionTypesAndRules) {
  auto Formula = CreateFormulaConfiguration();
  auto Analyzer = Formula->CreateSectionAnalyzer();
  EXPECT_EQ(Analyzer->GetCurrentSection(), Formula->GetRootSection());
  EXPECT_EQ(Analyzer->EnterSection("global"), stGlobalCode);
  EXPECT_EQ(Analyzer->EnterSection("bailout"), stBoolExpr);
  EXPECT_TRUE(Analyzer->GetCurrentSection()->IsWritable(preZ));
  EXPECT_TRUE(Analyzer->GetCurrentSection()->IsReadable(preScreenPixel));
  EXPECT_EQ(Analyzer->EnterSection("perturbloop"), stCode);
  // PERTURBLOOP has access rules of its own: preDZ may be written and preZ may not, while
  // preScreenPixel, readable in BAILOUT just before, is refused.
  TFormulaSection* Perturb = Analyzer->GetCurrentSection();
  EXPECT_EQ(Perturb->GetPerturbation(), 1);
  EXPECT_TRUE(Perturb->IsReadable(preDPixel));
  EXPECT_FALSE(Perturb->IsReadable(preRandom));
  EXPECT_FALSE(Perturb->IsReadable(preScreenPixel));
  EXPECT_TRUE(Perturb->IsWritable(preDZ));
  EXPECT_FALSE(Perturb->IsWritable(preZ));
  EXPECT_EQ(Analyzer->EnterSection("default"), stParamSettings);
  EXPECT_NE(Analyzer->GetCurrentSection()->FindSetting("Perturb"), nullptr);
  EXPECT_EQ(Analyzer->GetCurrentSection()->FindSetting("precision")->GetValueType(), tyInt);
  EXPECT_EQ(Analyzer->EnterSection("switch"), stSettings);
  EXPECT_EQ(Analyzer->GetCurrentSection()->FindSetting("TYPE")->GetKind(), fssString);
  // DEFAULT was already entered before SWITCH, so a second one is refused. The refusal also clears
  // the current section, which must not be dereferenced afterwards.
  EXPECT_EQ(Analyzer->EnterSection("default"), stUnknown);
  EXPECT_EQ(Analyzer->GetCurrentSection(), nullptr);

  // The built-in formula's TYPE is a literal that the slot reads itself.
  auto BuiltInAnalyzer = Formula->CreateSectionAnalyzer();
  // Needs an analyzer of its own, since the first one has no current section left and BUILTIN
  // cannot follow sections such as INIT.
  EXPECT_EQ(BuiltInAnalyzer->EnterSection("builtin"), stSettings);
  TFormulaSettingInfo* Type = BuiltInAnalyzer->GetCurrentSection()->FindSetting("type");
  ASSERT_NE(Type, nullptr);
  EXPECT_EQ(Type->GetKind(), fssLiteral);
  EXPECT_EQ(Type->GetValueType(), tyInt);
  EXPECT_EQ(BuiltInAnalyzer->GetCurrentSection()->GetSettingCount(), 1);

  EXPECT_EQ(Formula->GetStartSectionName(), "INIT");
  EXPECT_EQ(Formula->GetColonSectionName(), "LOOP");
  EXPECT_EQ(Formula->GetBailoutSectionName(), "BAILOUT");
  EXPECT_EQ(Formula->GetColoringFormulaType(), cftNone);
  EXPECT_TRUE(Formula->IsConstantPredefined(preMagn));
  EXPECT_TRUE(Formula->IsConstantPredefined(preRandomRange));
  EXPECT_FALSE(Formula->IsConstantPredefined(prePixel));

  auto Coloring = CreateColoringConfiguration(cftOutside);
  EXPECT_EQ(Coloring->GetColoringFormulaType(), cftOutside);
  EXPECT_EQ(CreateColoringConfiguration(cftInside)->GetColoringFormulaType(), cftInside);
  auto ColoringAnalyzer = Coloring->CreateSectionAnalyzer();
  // The result is not checked, yet FINAL must be accepted straight from the root: a refusal would
  // leave a null section for the next line to dereference.
  ColoringAnalyzer->EnterSection("FINAL");
  EXPECT_TRUE(ColoringAnalyzer->GetCurrentSection()->IsReadable(preNumIter));
  EXPECT_TRUE(ColoringAnalyzer->GetCurrentSection()->IsWritable(preColor));

  auto Class = CreateClassConfiguration();
  auto ClassAnalyzer = Class->CreateSectionAnalyzer();
  ClassAnalyzer->EnterSection("PROTECTED");
  EXPECT_EQ(ClassAnalyzer->GetCurrentSection()->GetVisibility(), mvProtected);
  EXPECT_TRUE(Class->IsConstantPredefined(preWidth));
}

// B is given no parent and goes under A, the last one added. C names A and becomes its second
// child. D then goes under C, because naming a parent also moves the point where the next section
// is attached; B stays without children.
TEST(CompilerConfiguration, AddSectionWithoutParentFollowsTheLastAdded) {
  TCompilerConfiguration Configuration;
  EXPECT_EQ(Configuration.GetSectionCount(), 1);
  EXPECT_EQ(Configuration.GetRootSection()->GetName(), "");
  TFormulaSection* A = Configuration.AddSection(std::make_unique<TFormulaSection>("A", stCode));
  TFormulaSection* B = Configuration.AddSection(std::make_unique<TFormulaSection>("B", stCode));
  TFormulaSection* C = Configuration.AddSection(std::make_unique<TFormulaSection>("C", stCode), A);
  TFormulaSection* D = Configuration.AddSection(std::make_unique<TFormulaSection>("D", stCode));
  ASSERT_EQ(Configuration.GetRootSection()->GetChildCount(), 1);
  EXPECT_EQ(Configuration.GetRootSection()->GetChild(0), A);
  ASSERT_EQ(A->GetChildCount(), 2);
  EXPECT_EQ(A->GetChild(0), B);
  EXPECT_EQ(A->GetChild(1), C);
  ASSERT_EQ(C->GetChildCount(), 1);
  EXPECT_EQ(C->GetChild(0), D);
  EXPECT_EQ(B->GetChildCount(), 0);
}

TEST(CompilerConfiguration, Lookups) {
  auto Formula = CreateFormulaConfiguration();
  auto Coloring = CreateColoringConfiguration(cftOutside);
  auto Transform = CreateTransformConfiguration();

  // GLOBAL, BUILTIN and the unknown NOSUCH get the same answer, so a caller cannot tell a section
  // without a leading one from a label that does not exist.
  EXPECT_EQ(Formula->LeadingSectionFor("LOOP"), "INIT");
  EXPECT_EQ(Formula->LeadingSectionFor("GLOBAL"), "");
  EXPECT_EQ(Formula->LeadingSectionFor("BUILTIN"), "");
  EXPECT_EQ(Coloring->LeadingSectionFor("FINAL"), "INIT");
  EXPECT_EQ(Transform->LeadingSectionFor("TRANSFORM"), "");
  EXPECT_EQ(Transform->LeadingSectionFor("NOSUCH"), "");

  TUserFunction Function;
  for (const char* Name : {"sin", "Sin", "SIN"}) {
    ASSERT_TRUE(Formula->LookupBuiltInFunction(Name, Function)) << Name;
    EXPECT_EQ(Function, fnSin);
  }
  struct TCase {
    const char* Name;
    TUserFunction Function;
  };
  // Names and enumerators need not resemble each other: SRAND maps to fnIdent, so the table cannot
  // be derived from the enumerator names.
  for (const TCase& Case : {TCase{"SRAND", fnIdent}, TCase{"CABS", fnCAbs}, TCase{"cotanh", fnCoTanHyp},
                            TCase{"atan2", fnArcTan2}, TCase{"MergeBlue", fnMergeBlue}, TCase{"gradient", fnGradient},
                            TCase{"isnan", fnIsNaN}, TCase{"ceil", fnCeil}}) {
    ASSERT_TRUE(Formula->LookupBuiltInFunction(Case.Name, Function)) << Case.Name;
    EXPECT_EQ(Function, Case.Function) << Case.Name;
  }
  // SINX shows that starting with a known name is not enough; the whole name has to match.
  for (const char* Name : {"SELECT", "CAST", "TOINT", "MUL2", "POW3", "SINX", ""})
    EXPECT_FALSE(Formula->LookupBuiltInFunction(Name, Function)) << Name;

  TPredefined Partner;
  // The pairing can be looked up from either side, preIndex to preColor and back. It exists in the
  // coloring configuration but not in the formula one.
  ASSERT_TRUE(Coloring->FindExclusivePartner(preIndex, Partner));
  EXPECT_EQ(Partner, preColor);
  ASSERT_TRUE(Coloring->FindExclusivePartner(preColor, Partner));
  EXPECT_EQ(Partner, preIndex);
  EXPECT_FALSE(Formula->FindExclusivePartner(preIndex, Partner));

  TPredefined Symbol;
  ASSERT_TRUE(Formula->LookupName("z", Symbol));
  EXPECT_EQ(Symbol, preZ);
  // Symbols belong to a configuration: z is known to formulas and not to colorings, and for the
  // OLDZ handler it is the other way round.
  EXPECT_FALSE(Coloring->LookupName("Z", Symbol));

  EXPECT_NE(Coloring->GetCustomFunctionHandler("oldz"), nullptr);
  EXPECT_EQ(Formula->GetCustomFunctionHandler("OLDZ"), nullptr);
}

TEST(CompilerConfiguration, OldZIsGivenTheColoringSectionsAndRefusesCallsOutsideFinal) {
  auto Coloring = CreateColoringConfiguration(cftOutside);
  auto* Handler = dynamic_cast<TOldZHandler*>(Coloring->GetCustomFunctionHandler("OLDZ"));
  ASSERT_NE(Handler, nullptr);
  EXPECT_EQ(Handler->GetInitSection()->GetName(), "INIT");
  EXPECT_EQ(Handler->GetLoopSection()->GetName(), "LOOP");
  EXPECT_EQ(Handler->GetFinalSection()->GetName(), "FINAL");
  // True just when Body throws an ECompileError with the expected code. A Body that returns
  // normally gives false, and an exception of another type passes through and fails the test.
  auto CodeOf = [](TCompileError Expected, auto&& Body) {
    try {
      Body();
    } catch (const ECompileError& E) {
      return E.GetCode() == Expected;
    }
    return false;
  };
  TFunctionExpression Call({1, 2}, "oldz");
  Call.AddArgument(std::make_unique<TLiteralExpression>(TSourcePosition{1, 7}, std::make_unique<TIntLiteral>(1)));
  // The argument count is right here, so the section is the reason for the refusal. Call is used
  // again in FINAL below, so a refused Expand has to leave its argument in place.
  EXPECT_TRUE(CodeOf(ceInvalidFunction, [&] { Handler->Expand(Call, Handler->GetLoopSection()); }));
  EXPECT_TRUE(CodeOf(ceInvalidFunction, [&] { Handler->Expand(Call, Handler->GetInitSection()); }));
  TFunctionExpression Two({1, 2}, "oldz");
  Two.AddArgument(std::make_unique<TLiteralExpression>(TSourcePosition{1, 7}, std::make_unique<TIntLiteral>(1)));
  Two.AddArgument(std::make_unique<TLiteralExpression>(TSourcePosition{1, 9}, std::make_unique<TIntLiteral>(2)));
  // FINAL is the permitted section, so the count is to blame: 2 arguments here and 0 below are
  // refused, while 1 is accepted.
  EXPECT_TRUE(CodeOf(ceInvalidArguments, [&] { Handler->Expand(Two, Handler->GetFinalSection()); }));
  TFunctionExpression None({1, 2}, "oldz");
  EXPECT_TRUE(CodeOf(ceInvalidArguments, [&] { Handler->Expand(None, Handler->GetFinalSection()); }));
  // In FINAL the argument moves into the replacement.
  std::unique_ptr<TExpression> Replacement = Handler->Expand(Call, Handler->GetFinalSection());
  ASSERT_NE(Replacement, nullptr);
  // The argument slot remains but holds null after the move, so Call is spent once Expand has
  // succeeded.
  EXPECT_EQ(Call.GetArgument(0), nullptr);
}

}  // namespace
