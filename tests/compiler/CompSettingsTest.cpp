/*
 * Feeds short pieces of source text to a test front end and checks what the settings parser leaves
 * behind: parameter descriptions, section settings, setting statements, warnings, or one error
 * with its position. A run appends to the front end's lists, so the tests read results from there
 * rather than from a return value, which reports just failure, code, position and message. Tables
 * of cases build a fresh front end per row to keep declarations from leaking between rows. The
 * last test goes a step further and applies parsed settings to a parameter list built from the
 * parsed descriptions.
 */
#include "compiler/CompSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "ParserTestSupport.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompConstants.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompParametersValues.h"

namespace {

// Turns a run into text for failure messages, so that a mismatch in a table shows the code and
// position that were actually produced. The message fields are read only when the run failed.
std::string SettingsDescribe(const TParseRun& Run) {
  if (!Run.Failed) return "no error";
  return "code " + std::to_string(Run.Code) + " at " + std::to_string(Run.Position.Line) + ":" +
         std::to_string(Run.Position.Column) + " (" + Run.Message + ")";
}

class TSettingsParserTest : public ::testing::Test {
protected:
  TTestFrontEnd FrontEnd;

  // Text below the label "default:", which stands on line 0.
  TParseRun Run(const std::string& Text) { return FrontEnd.Run("default:\n" + Text); }

  // Looks a name up within one category, since a parameter and a function may share a name. A
  // missing name gives nullptr, and dynamic_cast of nullptr is again nullptr, so one ASSERT_NE
  // after the cast catches both a missing entry and an entry of the wrong class.
  TParamInfo* Param(const std::string& Name, TParamCategory Category = pcParameter) {
    const int32_t Index = FrontEnd.Params.IndexOf(Name, TParamCategories{Category});
    return Index < 0 ? nullptr : FrontEnd.Params.GetItem(Index);
  }

  // Counts by code so that a test can pin one kind of warning without fixing the total number of
  // warnings.
  int32_t WarningCount(TCompileWarning Code) const {
    int32_t Count = 0;
    for (const auto& Warning : FrontEnd.Listener->Warnings)
      if (Warning.Code == Code) ++Count;
    return Count;
  }
};

// The word before "param" decides how the default is kept. With a type, the default becomes a
// statement that sets the parameter; without one, the literal itself selects the type and is
// stored in the description, here 2.5 giving a float.
TEST_F(TSettingsParserTest, TypedDefaultIsAnExpressionUntypedALiteral) {
  ASSERT_FALSE(Run("float param x\ndefault = 2.5\nendparam\nparam y\ndefault = 2.5\nendparam").Failed);
  auto* X = dynamic_cast<TFloatParamInfo*>(Param("x"));
  ASSERT_NE(X, nullptr);
  // The description of the typed parameter still holds 0, as its 2.5 lives in the statement
  // checked below.
  EXPECT_EQ(X->GetDefault().GetText(), "0");
  auto* Y = dynamic_cast<TFloatParamInfo*>(Param("y"));
  ASSERT_NE(Y, nullptr);
  EXPECT_EQ(Y->GetDefault().GetText(), "2.5");

  // Just x appears in the program: the default of y produced no statement.
  EXPECT_EQ(FrontEnd.Program(), "setting x 2.5");
  auto* Default = dynamic_cast<TDefaultSettingExpression*>(FrontEnd.Statements.GetFirst()->Expression.get());
  ASSERT_NE(Default, nullptr);
  EXPECT_EQ(Default->GetInfo(), X);
  EXPECT_EQ(Default->GetRequiredType(), tyFloat);
  EXPECT_FALSE(Default->AllowsParameters());
  EXPECT_EQ(Default->GetOrder(), 1);
}

// The type of an untyped parameter follows from its block: an enum list or an integer literal
// gives an integer, true gives a boolean, and an empty block gives a complex parameter.
TEST_F(TSettingsParserTest, UntypedKinds) {
  ASSERT_FALSE(Run("param e\nenum = \"a\" \"b\" \"c\"\nendparam\nparam c\nendparam\n"
                   "param b\ndefault = true\nendparam\nparam i\ndefault = -3\nendparam")
                   .Failed);
  auto* E = dynamic_cast<TIntParamInfo*>(Param("e"));
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->GetEnum().GetCount(), 3);
  EXPECT_NE(dynamic_cast<TComplexParamInfo*>(Param("c")), nullptr);
  auto* B = dynamic_cast<TBoolParamInfo*>(Param("b"));
  ASSERT_NE(B, nullptr);
  EXPECT_TRUE(B->GetDefault());
  auto* I = dynamic_cast<TIntParamInfo*>(Param("i"));
  ASSERT_NE(I, nullptr);
  EXPECT_EQ(I->GetDefault(), -3);
  EXPECT_TRUE(FrontEnd.Listener->Warnings.empty());
}

// One block body with the bounds expected from it. A bound that the lines do not set is expected
// at the integer default, -2147483647 or 2147483647; the lower one is one above the smallest
// 32-bit value.
struct TBoundCase {
  const char* Lines;
  int32_t Min;
  int32_t Max;
};

// Bounds of an integer parameter may be written as real or complex numbers. Halves go to the even
// neighbour, so 2.5 gives 2, 3.5 gives 4 and 0.5 gives 0, while 2.6 rounds normally to 3. Of a
// complex value the real part counts: (1.5, 9) gives 2. A boolean sets no bound.
TEST_F(TSettingsParserTest, IntegerBoundsRoundHalvesToEven) {
  const TBoundCase Cases[] = {
      {"max = 2.5", -2147483647, 2},  {"max = 3.5", -2147483647, 4}, {"max = -2.5", -2147483647, -2},
      {"max = 2.6", -2147483647, 3},  {"min = 0.5\nmax = 7", 0, 7},   {"min = -1\nmax = (1.5, 9)", -1, 2},
      {"max = true", -2147483647, 2147483647},
  };
  for (const TBoundCase& Case : Cases) {
    // A new front end per case makes item 0 the parameter of this case.
    TTestFrontEnd Fresh;
    ASSERT_FALSE(Fresh.Run(std::string("default:\nint param n\n") + Case.Lines + "\nendparam").Failed) << Case.Lines;
    auto* N = dynamic_cast<TIntParamInfo*>(Fresh.Params.GetItem(0));
    ASSERT_NE(N, nullptr);
    EXPECT_EQ(N->GetMin(), Case.Min) << Case.Lines;
    EXPECT_EQ(N->GetMax(), Case.Max) << Case.Lines;
  }
}

// Real and complex parameters record whether a bound was given, unlike the integer ones above,
// which are checked against extreme values. A boolean leaves the bound unset here too. The default
// (5, -5) lies outside the range of z, and the parse still succeeds.
TEST_F(TSettingsParserTest, RealAndComplexBounds) {
  ASSERT_FALSE(Run("float param x\nmin = -1\nmax = true\nendparam\nparam z\ndefault = (5, -5)\n"
                   "min = (0, -1)\nmax = (2, 3)\nendparam")
                   .Failed);
  auto* X = dynamic_cast<TFloatParamInfo*>(Param("x"));
  ASSERT_NE(X, nullptr);
  EXPECT_TRUE(X->GetMinValid());
  EXPECT_EQ(X->GetMin(), -1);
  EXPECT_FALSE(X->GetMaxValid());
  auto* Z = dynamic_cast<TComplexParamInfo*>(Param("z"));
  ASSERT_NE(Z, nullptr);
  EXPECT_TRUE(Z->GetMinValid() && Z->GetMaxValid());
  EXPECT_EQ(Z->GetMinReal(), 0);
  EXPECT_EQ(Z->GetMinImag(), -1);
  EXPECT_EQ(Z->GetMaxReal(), 2);
  EXPECT_EQ(Z->GetMaxImag(), 3);
}

struct TSettingsErrorCase {
  const char* Lines;
  TCompileError Code;
  int32_t Line;
  int32_t Column;
};

// Line numbers count the "default:" label as line 0.
const TSettingsErrorCase SettingsErrorCases[] = {
    {"int param n\nmin = 10\nmax = 5\nendparam", ceMinExceedsMax, 2, 6},
    {"float param x\nmin = 3\nmax = 1\nendparam", ceMinExceedsMax, 2, 6},
    {"param z\nmin = (0, 4)\nmax = (1, 3)\nendparam", ceMinExceedsMax, 2, 6},
    {"int param n\nmax = 1e20\nendparam", ceInvalidSetting, 2, 6},
    {"int param n\nmin = 1e20\nendparam", ceInvalidSetting, 2, 6},
    {"bool param b\nmax = 1\nendparam", ceInvalidSetting, 2, 6},
    {"float param a = b", ceCommaExpected, 1, 14},
    {"Shape param a = b", ceCommaExpected, 1, 14},
    {"param x y", ceCommaExpected, 1, 8},
    {"param 3", ceIdentifierExpected, 1, 6},
    {"param a = b.\"s\"", ceIdentifierExpected, 1, 12},
    {"param a = b c", ceCommaExpected, 1, 12},
    {"float x", ceParamKeywordExpected, 1, 6},
    {"int func f", ceParamKeywordExpected, 1, 4},
    {"endparam", ceEndParamMisplaced, 1, 0},
    {"param x\nendfunc", ceEndFuncMisplaced, 2, 0},
    {"param x\nparam y", ceParamNested, 2, 0},
    {"param x\nfunc f", ceEndParamExpected, 2, 0},
    {"func f\nfunc g", ceFuncNested, 2, 0},
    {"heading\nheading", ceHeadingNested, 2, 0},
    {"heading\nparam x", ceEndHeadingExpected, 2, 0},
    {"heading x", ceCommaExpected, 1, 8},
    {"param x\nendparam 1", ceCommaExpected, 2, 9},
    {"param x\nswitch:", ceEndParamExpected, 2, 0},
    {"func f\nswitch:", ceEndFuncExpected, 2, 0},
    {"heading\nswitch:", ceEndHeadingExpected, 2, 0},
    {"param x", ceEndParamExpected, 1, 7},
    {"color func f\ndefault = sin()\nendfunc", ceInvalidSetting, 2, 10},
    {"func f\ndefault = mergered()\nendfunc", ceInvalidSetting, 2, 10},
    {"func f\ndefault = nosuch()\nendfunc", ceInvalidFunction, 2, 10},
    {"func f\ndefault = sin(1)\nendfunc", ceCloseParExpected, 2, 14},
    {"func f\ndefault = sin() 2\nendfunc", ceCommaExpected, 2, 16},
    {"func f\ndefault = 1\nendfunc", ceInvalidSetting, 2, 10},
    {"param x\nfoo = 1\nendparam", ceInvalidSetting, 2, 6},
    {"param x\ndefault = \"s\"\nendparam", ceInvalidSetting, 2, 10},
    {"param x\ntext = \"s\"\nendparam", ceInvalidSetting, 2, 7},
    {"param x\nmin = abc\nendparam", ceInvalidSetting, 2, 6},
    {"param x\ndefault = -abc\nendparam", ceLiteralExpected, 2, 11},
    {"param x\ndefault = *\nendparam", ceLiteralExpected, 2, 10},
    {"param x\ndefault = if\nendparam", ceLiteralExpected, 2, 10},
    {"param x\ndefault = 1 2\nendparam", ceCommaExpected, 2, 12},
    {"param x\nexponential = 1\nendparam", ceTypeError, 2, 14},
    {"int param n\nexponential = true\nendparam", ceInvalidSetting, 2, 14},
    {"param x\nselectable = false\nendparam", ceInvalidSetting, 2, 13},
    {"Shape param s\ndefault = 1\nendparam", ceInvalidSetting, 2, 10},
    {"param x\ndefault = true\nenum = \"a\"\nendparam", ceTypeError, 3, 7},
    {"param x\nenum = \"a\" b\nendparam", ceStringExpected, 2, 11},
    {"heading\nexpanded = 1\nendheading", ceTypeError, 2, 11},
    {"foo 3", ceAssignExpected, 1, 0},
};

// Parsing stops at an error, so each row can hold one fault and needs its own front end. The rows
// also pin where a line turns bad: "float param a = b" fails at the equals sign in column 14,
// because a parameter with a type cannot be an alias.
TEST_F(TSettingsParserTest, ErrorsAtTheOffendingToken) {
  for (const TSettingsErrorCase& Case : SettingsErrorCases) {
    TTestFrontEnd Fresh;
    const TParseRun Result = Fresh.Run(std::string("default:\n") + Case.Lines);
    // Code and position are tested in one expectation, so a failing row prints a single line with
    // the text and the actual outcome, and the loop goes on to the next row.
    EXPECT_TRUE(Result.Failed && Result.Code == Case.Code &&
                Result.Position == (TSourcePosition{Case.Line, Case.Column}))
        << Case.Lines << ": " << SettingsDescribe(Result);
  }
}

TEST_F(TSettingsParserTest, BlocksOnlyInParameterSettingsSections) {
  for (const char* Text : {"switch:\nfunc f", "switch:\nheading", "switch:\nparam x"}) {
    TTestFrontEnd Fresh;
    const TParseRun Result = Fresh.Run(Text);
    EXPECT_TRUE(Result.Failed && Result.Code == ceKeywordMisplaced && Result.Position == (TSourcePosition{1, 0}))
        << Text << ": " << SettingsDescribe(Result);
  }
}

// A line that starts with something other than a setting name costs a warning and is passed over,
// so the good line after it still takes effect. This differs from "foo 3" in the error table,
// which starts like a setting and then fails for want of an assignment.
TEST_F(TSettingsParserTest, LinesOfTheWrongShapeWarnAndAreSkipped) {
  ASSERT_FALSE(Run("3 = 4\nif x\n#pixel = 2\nprecision = 10").Failed);
  ASSERT_EQ(FrontEnd.Listener->Warnings.size(), 3u);
  EXPECT_EQ(FrontEnd.Listener->Warnings[0].Code, cwInvalidSetting);
  EXPECT_EQ(FrontEnd.Listener->Warnings[0].Position, (TSourcePosition{1, 0}));
  EXPECT_EQ(FrontEnd.Listener->Warnings[1].Code, cwKeywordMisplaced);
  EXPECT_EQ(FrontEnd.Listener->Warnings[2].Code, cwInvalidSetting);
  // The precision setting becomes a statement with its name in capitals and an integer type
  // required of its value. It is therefore absent from the section's settings list, whose count
  // stays 0.
  EXPECT_EQ(FrontEnd.Program(), "setting PRECISION 10");
  EXPECT_EQ(static_cast<TSettingExpression*>(FrontEnd.Statements.GetFirst()->Expression.get())->GetRequiredType(),
            tyInt);
  EXPECT_EQ(FrontEnd.Settings.GetCount(), 0);
}

// "param a = ..." is complete on its line. If it opened a block, the following "param" would be
// reported as nested; instead x is the single description in the list. The target is kept as text,
// including the dot, and a leading @ is dropped.
TEST_F(TSettingsParserTest, AliasesOpenNoBlock) {
  ASSERT_FALSE(Run("param a = obj.amount\nparam b = @c\nparam x\nendparam").Failed);
  EXPECT_EQ(FrontEnd.Params.GetAlias("a"), "obj.amount");
  EXPECT_EQ(FrontEnd.Params.GetAlias("b"), "c");
  EXPECT_EQ(FrontEnd.Params.GetCount(), 1);
}

// The alias is recorded despite the clash with the declared x. The warning points at the target, y
// in column 10, not at the repeated name.
TEST_F(TSettingsParserTest, AliasOfADeclaredNameWarns) {
  ASSERT_FALSE(Run("param x\nendparam\nparam x = y.z").Failed);
  ASSERT_EQ(WarningCount(cwDuplicateParameter), 1);
  EXPECT_EQ(FrontEnd.Listener->Warnings[0].Position, (TSourcePosition{3, 10}));
  EXPECT_EQ(FrontEnd.Params.GetAlias("x"), "y.z");
}

// A second declaration of x replaces the description of the first, and the statements tied to that
// first description must go with it; otherwise they would refer to a parameter that is no longer
// in the list. So a, b and the default 1 vanish, while d remains. Two entries are left, the new
// parameter x and the function x, because names clash only within a category.
TEST_F(TSettingsParserTest, DuplicateParameterDropsTheFirstOnesExpressions) {
  FrontEnd.AddLabels = true;
  ASSERT_FALSE(Run("float param x\nenabled = a\nvisible = b\ndefault = 1\nendparam\n"
                   "func x\nenabled = c\nendfunc\n"
                   "float param x\ncaption = \"Second\"\nvisible = d\nendparam")
                   .Failed);
  ASSERT_EQ(WarningCount(cwDuplicateParameter), 1);
  EXPECT_EQ(FrontEnd.Listener->Warnings[0].Position, (TSourcePosition{9, 12}));
  ASSERT_EQ(FrontEnd.Params.GetCount(), 2);
  EXPECT_EQ(Param("x")->GetCaption(), "Second");
  // The function of the same name keeps its expression.
  EXPECT_EQ(FrontEnd.Program(), "setting x d; setting x c");
  // The visible setting is the second node of the list, although Program() prints it first. Its
  // info must be the description now in the list, not the one that was replaced.
  auto* Visible = dynamic_cast<TVisibleSettingExpression*>(FrontEnd.Statements.GetFirst()->Next->Expression.get());
  ASSERT_NE(Visible, nullptr);
  EXPECT_EQ(Visible->GetInfo(), Param("x"));
}

// The default is written between the two other settings but has to come first in the program. The
// visible setting also ends up ahead of the enabled one, contrary to the source, so the program
// order must not be taken for the source order.
TEST_F(TSettingsParserTest, DefaultsComeBeforeOtherSettings) {
  FrontEnd.AddLabels = true;
  ASSERT_FALSE(Run("int param n\nenabled = a\ndefault = 2\nvisible = b\nendparam").Failed);
  EXPECT_EQ(FrontEnd.Program(), "setting n 2; setting n b; setting n a");
}

TEST_F(TSettingsParserTest, DuplicateSettingsKeepTheLaterOne) {
  ASSERT_FALSE(Run("title = \"a\"\ntitle = \"b\"\nrating = 1\nrating = 2").Failed);
  EXPECT_EQ(WarningCount(cwDuplicateSetting), 2);
  ASSERT_EQ(FrontEnd.Settings.GetCount(), 2);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(0)->GetText(), "b");
  EXPECT_EQ(FrontEnd.Settings.GetSetting(1)->GetLiteral()->GetText(), "2");
  EXPECT_EQ(FrontEnd.Listener->Warnings[0].Position, (TSourcePosition{2, 0}));
}

// For this setting a string and a non-string value count as different entries, so b does not
// displace "a", but "c" does. The survivor of the strings stands after b, which shows that the
// earlier string was removed and the new one added at the end, rather than overwritten in place.
TEST_F(TSettingsParserTest, StringSettingKeepsOneStringAndOneOtherValue) {
  ASSERT_FALSE(FrontEnd.Run("switch:\ntype = \"a\"\ntype = b\ntype = \"c\"").Failed);
  EXPECT_EQ(WarningCount(cwDuplicateSetting), 1);
  ASSERT_EQ(FrontEnd.Settings.GetCount(), 2);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(0)->GetSpecifier(), fssIdentifier);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(0)->GetText(), "b");
  EXPECT_EQ(FrontEnd.Settings.GetSetting(1)->GetSpecifier(), fssString);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(1)->GetText(), "c");
}

// The form of the value selects the specifier. A predefined name is recognised with or without #,
// a parameter loses its @, and a minus sign becomes part of the literal's text. A name that is
// none of these stays an identifier.
TEST_F(TSettingsParserTest, SectionSettingKinds) {
  ASSERT_FALSE(Run("a = -1.5\nb = pixel\nc = #z\nd = @p\ne = name\nf = \"text\"\ng = true").Failed);
  ASSERT_EQ(FrontEnd.Settings.GetCount(), 7);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(0)->GetLiteral()->GetText(), "-1.5");
  EXPECT_EQ(FrontEnd.Settings.GetSetting(1)->GetSpecifier(), fssPredefined);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(1)->GetPredefined(), prePixel);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(2)->GetPredefined(), preZ);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(3)->GetSpecifier(), fssParameter);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(3)->GetText(), "p");
  EXPECT_EQ(FrontEnd.Settings.GetSetting(4)->GetSpecifier(), fssIdentifier);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(5)->GetSpecifier(), fssString);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(6)->GetLiteral()->GetType(), tyBool);
  EXPECT_EQ(FrontEnd.Settings.GetSetting(0)->GetPosition(), (TSourcePosition{1, 0}));
}

TEST_F(TSettingsParserTest, EnumeratedDefaultOutOfRangeWarnsAndClamps) {
  ASSERT_FALSE(Run("param e\ndefault = 7\nmin = 9\nenum = \"a\" \"b\" \"c\"\nendparam").Failed);
  ASSERT_EQ(WarningCount(cwInvalidSetting), 1);
  EXPECT_EQ(FrontEnd.Listener->Warnings[0].Position, (TSourcePosition{2, 10}));
  auto* E = dynamic_cast<TIntParamInfo*>(Param("e"));
  ASSERT_NE(E, nullptr);
  EXPECT_EQ(E->GetDefault(), 2);
  // MIN is not applied to an enumeration.
  EXPECT_EQ(E->GetMin(), -2147483647);
}

// The type before "func" selects the description class and with it the default functions allowed.
// With no type the result is a complex function, and a block without a default gets fnSin.
TEST_F(TSettingsParserTest, FunctionBlocks) {
  ASSERT_FALSE(Run("func fn1\ndefault = cabs()\nhint = \"h\"\nendfunc\ncolor func mix\ndefault = mergescreen()\n"
                   "caption = \"Mix\"\nendfunc\ncomplex func f2\nendfunc")
                   .Failed);
  auto* F = dynamic_cast<TComplexFuncParamInfo*>(Param("fn1", pcFunction));
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->GetDefault(), fnCAbs_User);
  // No caption was written for fn1, so this one is supplied from the name.
  EXPECT_EQ(F->GetCaption(), "Function 1");
  EXPECT_EQ(F->GetHint(), "h");
  auto* Mix = dynamic_cast<TColorFuncParamInfo*>(Param("mix", pcFunction));
  ASSERT_NE(Mix, nullptr);
  EXPECT_EQ(Mix->GetDefault(), fnMergeScreen);
  EXPECT_EQ(Mix->GetCaption(), "Mix");
  EXPECT_EQ(dynamic_cast<TComplexFuncParamInfo*>(Param("f2", pcFunction))->GetDefault(), fnSin);
}

// Headings have no name in the source and receive generated ones, numbered from 0 in order of
// appearance. A parameter whose type is a class name takes another class name as its default,
// stored with its position.
TEST_F(TSettingsParserTest, HeadingsAndPluginParameters) {
  ASSERT_FALSE(Run("heading\nfoo = false\ntext = \"About\"\nendheading\nheading\ncaption = \"Two\"\nendheading\n"
                   "Shape param obj\ndefault = Circle\nselectable = false\nexpanded = false\nendparam\n"
                   "float param x\nexponential = true\nendparam")
                   .Failed);
  auto* First = dynamic_cast<THeadingParamInfo*>(Param("~~0"));
  ASSERT_NE(First, nullptr);
  // The first heading has no expanded line; "foo = false" is the boolean in its block, and the
  // heading ends up collapsed. Without such a line a heading is expanded, as the second one shows.
  EXPECT_FALSE(First->GetExpanded());
  EXPECT_EQ(First->GetText(), "About");
  EXPECT_EQ(First->GetCaption(), "");
  auto* Second = dynamic_cast<THeadingParamInfo*>(Param("~~1"));
  ASSERT_NE(Second, nullptr);
  EXPECT_TRUE(Second->GetExpanded());
  EXPECT_EQ(Second->GetCaption(), "Two");

  auto* Obj = dynamic_cast<TClassParamInfo*>(Param("obj"));
  ASSERT_NE(Obj, nullptr);
  EXPECT_EQ(Obj->GetDeclaredClassName(), "Shape");
  EXPECT_EQ(Obj->GetDefaultClassName(), "Circle");
  EXPECT_EQ(Obj->GetDefaultPosition(), (TSourcePosition{9, 10}));
  EXPECT_FALSE(Obj->GetSelectable());
  EXPECT_FALSE(Obj->GetExpanded());
  EXPECT_TRUE(dynamic_cast<TFloatParamInfo*>(Param("x"))->GetExponential());
}

// Inside a class the generated heading names get the class name as a suffix, so heading 0 of Foo
// differs from a heading 0 declared elsewhere. The descriptions are then found in the class's own
// list.
TEST(TSettingsParserClassTest, HeadingsOfAClassCarryItsName) {
  TTestFrontEnd FrontEnd("Foo");
  ASSERT_FALSE(FrontEnd.Run("default:\nheading\nendheading\nheading\nendheading").Failed);
  TParamInfoList* Params = FrontEnd.Class->GetParamInfoList();
  ASSERT_EQ(Params->GetCount(), 2);
  EXPECT_EQ(Params->GetItem(0)->GetName(), "~~0~Foo");
  EXPECT_EQ(Params->GetItem(1)->GetName(), "~~1~Foo");
}

}  // namespace

namespace {

// The parameter list that compiled code reaches through its setting context.
class TListContext : public ISettingExpressionContext {
public:
  explicit TListContext(TParamList* List) : FList(List) {}
  TParamList* GetParamList() override { return FList; }
  // Settings of a parameter must reach it through GetParamList(); arriving here would mean one was
  // handled as a plain setting, and the test fails.
  void ApplySetting(const std::string&, TConstant*) override { ADD_FAILURE() << "a plain setting"; }

private:
  TParamList* FList;
};

// Returns the first statement whose expression is of the given class, or nullptr when there is
// none. Searching by class keeps the test independent of the statement order.
template <class TSetting>
TSetting* FindSetting(TExpressionList& Statements) {
  for (auto* Node = Statements.GetFirst(); Node != nullptr; Node = Node->Next)
    if (auto* Setting = dynamic_cast<TSetting*>(Node->Expression.get())) return Setting;
  return nullptr;
}

}  // namespace

// A setting finds its target through the description it was parsed with, not through the name. The
// test applies false to both settings, then offers a list in which another n exists, and expects
// that one to be left alone.
TEST_F(TSettingsParserTest, ParameterSettingsActOnTheirOwnParameter) {
  ASSERT_FALSE(Run("int param n\nenabled = a\nvisible = b\nendparam").Failed);
  auto* Enabled = FindSetting<TEnabledSettingExpression>(FrontEnd.Statements);
  auto* Visible = FindSetting<TVisibleSettingExpression>(FrontEnd.Statements);
  ASSERT_NE(Enabled, nullptr);
  ASSERT_NE(Visible, nullptr);
  TAnimationContainer Container(GetDummyAnimationController());
  TParamList List(&Container);
  List.Build(&FrontEnd.Params);
  TListContext Context(&List);
  // The list was built from the same descriptions the settings refer to, so the lookup must
  // succeed before anything is applied.
  ASSERT_NE(Enabled->FindParam(&Context), nullptr);
  TBoolConstant False(false);
  Enabled->Apply(&Context, &False);
  Visible->Apply(&Context, &False);
  EXPECT_FALSE(Enabled->FindParam(&Context)->GetEnabled());
  EXPECT_FALSE(Visible->FindParam(&Context)->GetVisible());

  // A later compile's description of the same name is another parameter.
  TTestFrontEnd Later;
  ASSERT_FALSE(Later.Run("default:\nint param n\nendparam").Failed);
  TParamList LaterList(&Container);
  LaterList.Build(&Later.Params);
  TListContext LaterContext(&LaterList);
  EXPECT_EQ(Enabled->FindParam(&LaterContext), nullptr);
  // Applying without a matching parameter must do nothing: n in the later list keeps its enabled
  // state.
  Enabled->Apply(&LaterContext, &False);
  EXPECT_TRUE(LaterList.GetParam(0)->GetEnabled());
  // A context may have no parameter list at all, in which case the lookup gives nullptr.
  TListContext NoList(nullptr);
  EXPECT_EQ(Enabled->FindParam(&NoList), nullptr);
}
