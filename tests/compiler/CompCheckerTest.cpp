/*
 * Feeds short formula and class sources through the tokenizer, the parser and the checker, then
 * compares the first error, its position, the warnings and the rewritten statement tree with what
 * is expected. One context object serves the parser and the checker: parsing fills its statement,
 * variable, function and parameter lists, and the check that must follow reads and changes those
 * same lists. Warnings collect in the context's listener in the order they are reported. Trees are
 * compared as compact strings, so an inserted conversion or a generated statement shows up as
 * text. Some tests fill the lists by hand before parsing, or split parsing from checking where
 * something has to happen in between.
 */
#include "compiler/CompChecker.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "compiler/CompClassesKinds.h"
#include "compiler/CompClassesSettings.h"
#include "compiler/CompLiteralsKinds.h"
#include "compiler/CompObjects.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParser.h"
#include "compiler/CompParserListener.h"
#include "compiler/CompTokenizer.h"
#include "entries/CompEntriesStream.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

// Kept in reporting order, because several tests look at warnings by index.
struct TWarning {
  TCompileWarning Code;
  TSourcePosition Position;
};

class TTestListener : public IParserListener {
public:
  std::vector<TWarning> Warnings;
  // The warnings provoked here carry no extra text. The check does not abort, so a warning with
  // text fails the test but is still recorded for the later comparisons.
  void ReportWarning(TCompileWarning Code, const TSourcePosition& Position, const std::string& Text) override {
    EXPECT_EQ(Text, "");
    Warnings.push_back({Code, Position});
  }
};


// The compile state of one entry, as the front end would keep it; classes
// come from the class list alone (no resolver).
class TTestContext : public ICompilerContext, public TObject {
public:
  // Members are initialised in declaration order, not in the order of this list. FConfiguration is
  // declared before FAnalyzer, so it already holds the configuration when the analyzer is created
  // from it; swapping the two declarations would dereference an empty pointer.
  explicit TTestContext(std::unique_ptr<TCompilerConfiguration> Configuration, TTestClass* Class = nullptr)
      : FConfiguration(std::move(Configuration)),
        FAnalyzer(FConfiguration->CreateSectionAnalyzer()),
        FClass(Class),
        Listener(std::make_shared<TTestListener>()) {}

  TClassDeclaration* GetParentClass() override { return FClass != nullptr ? FClass->Parent : nullptr; }
  TClassDeclarationList* GetClassList() override { return &Classes; }
  // With no resolver, a class name can only be found in Classes. A test that mentions another
  // class therefore has to add its declaration first.
  TClassResolver* GetClassResolver() override { return nullptr; }
  TCompilerConfiguration* GetConfiguration() override { return FConfiguration.get(); }
  TExpressionList* GetExpressionList() override { return &Statements; }
  // When a class is compiled, its functions, parameters and variables land in the class itself,
  // and the context's own lists stay unused. Tests of formulas read Context.Variables and
  // Context.Params; tests of classes must look in the TTestClass.
  TFunctionList* GetFunctionList() override { return FClass != nullptr ? &FClass->Functions : &Functions; }
  std::shared_ptr<IParserListener> GetListener() override { return Listener; }
  TParamInfoList* GetParamInfoList() override { return FClass != nullptr ? &FClass->Params : &Params; }
  TFormulaSection* GetCurrentSection() override { return FAnalyzer->GetCurrentSection(); }
  TClassDeclaration* GetClassDeclaration() override { return FClass; }
  TVariableList* GetVariableList() override { return FClass != nullptr ? &FClass->Variables : &Variables; }
  // Needs the parser that Parse creates, so it must not be called on a context that has not parsed
  // anything. The parser stays alive after Parse returns, which lets a later stage still ask for
  // expressions.
  std::unique_ptr<TExpression> ParseExpression(TToken* FirstToken) override { return FParser->ParseExpression(FirstToken); }
  void AddUsedCustomFunction(const std::string&) override {}
  bool IsPredefinedUsed(TPredefined Symbol) override { return Used.Contains(Symbol); }
  void MarkPredefinedUsed(TPredefined Symbol) override { Used.Include(Symbol); }

  // Labels enter sections, everything else goes to the parser.
  void Parse(const std::string& Text) {
    TConditionalDefineList Defines;
    TTokenizer Tokenizer(FConfiguration.get(), &Defines);
    // Must exist before Tokenize runs, since the tokenizer calls HandleStatement for its
    // statements and that uses FParser at once.
    FParser = std::make_unique<TParser>(this, nullptr);
    Tokenizer.SetOnStatement(TStatementEvent(this, &TTestContext::HandleStatement));
    auto Stream = TEntryStream::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
    Tokenizer.Tokenize(*Stream);
  }

  // Gets the first token of a statement. A label is handled here completely and does not reach
  // ParseStatement.
  void HandleStatement(TObject*, TToken* First) {
    if (First->GetKind() == tsLabel) {
      // Asked before the analyzer moves on, so a function left open is dealt with while its own
      // section is still current, using the label's position.
      FParser->CheckFuncClosed(First->GetPosition());
      if (FAnalyzer->EnterSection(static_cast<TIdentifierToken*>(First)->GetName()) == stUnknown)
        throw ECompileError(ceInvalidLabel, First->GetPosition());
      // Leaves a marker in the flat statement list where the section begins. It has to follow
      // EnterSection, because GetCurrentSection must already return the new section. Tests find
      // the start of INIT through this marker.
      Statements.Add(std::make_unique<TSectionExpression>(First->GetPosition(), FAnalyzer->GetCurrentSection()));
    } else {
      FParser->ParseStatement(First);
    }
  }

  TExpressionList Statements;
  TFunctionList Functions;
  TVariableList Variables;
  TParamInfoList Params;
  TClassDeclarationList Classes;
  TPredefinedSet Used;

private:
  std::unique_ptr<TCompilerConfiguration> FConfiguration;
  std::unique_ptr<TFormulaSectionAnalyzer> FAnalyzer;
  std::unique_ptr<TParser> FParser;
  // Not owned, so the class must outlive the context; tests declare it first. Null means that a
  // formula is compiled, not a class.
  TTestClass* FClass;

public:
  // Shared with whoever asks through GetListener; tests read its Warnings once the check is done.
  std::shared_ptr<TTestListener> Listener;
};

// The defaults describe success: Code stays ceNone unless an exception fills in all three fields.
struct TOutcome {
  TCompileError Code = ceNone;
  TSourcePosition Position;
  std::string Message;
};

// Parses and checks; the first error, or ceNone.
TOutcome ParseAndCheck(TTestContext& Context, const std::string& Text) {
  TOutcome Outcome;
  try {
    Context.Parse(Text);
    TChecker Checker(&Context);
    Checker.Check(TSourcePosition{99, 0});
  } catch (const ECompileError& E) {
    Outcome.Code = E.GetCode();
    Outcome.Position = E.GetPosition();
    Outcome.Message = E.GetMessage();
  }
  return Outcome;
}

// Declared ahead because DescribeArguments and Describe call each other.
std::string Describe(const TExpression* E);

// Joins the arguments with commas and no blanks, as in "(c,c)"; an empty list gives "()".
std::string DescribeArguments(const TCompoundExpression& E) {
  std::string S = "(";
  for (int32_t I = 0; I < E.GetArgumentCount(); ++I) S += (I > 0 ? "," : "") + Describe(E.GetArgument(I));
  return S + ")";
}

// A compact form of a checked tree: conversions show as C(), F(), I() and
// re(), other built-in functions by number, binary nodes with their type.
std::string Describe(const TExpression* E) {
  if (E == nullptr) return "-";
  switch (E->GetSpecifier()) {
    case esLiteral: return static_cast<const TLiteralExpression*>(E)->GetLiteral()->GetText();
    // Predefined symbols print by enum value, so the expected strings depend on the enum's order:
    // z shows as #20 and pixel as #0.
    case esPredefined: return "#" + std::to_string(static_cast<const TPredefinedExpression*>(E)->GetPredefined());
    case esStorage: {
      const auto* S = static_cast<const TStorageExpression*>(E);
      // Array indices print like call arguments, in round brackets, and a plain variable prints as
      // its bare name.
      return S->GetStorage()->GetName() + (S->GetArgumentCount() > 0 ? DescribeArguments(*S) : "");
    }
    // The copy made for a written parameter is a variable whose own name starts with "@", so it
    // prints exactly like the parameter. A string such as "(@p=@p)" does not tell which side is
    // which.
    case esParameter: return "@" + static_cast<const TParameterExpression*>(E)->GetName();
    case esBuiltInFunction: {
      const auto* B = static_cast<const TBuiltInFunctionExpression*>(E);
      switch (B->GetFunction()) {
        case fnToComplex: return "C" + DescribeArguments(*B);
        case fnToFloat: return "F" + DescribeArguments(*B);
        case fnToInt: return "I" + DescribeArguments(*B);
        case fnReal: return "re" + DescribeArguments(*B);
        default: return "f" + std::to_string(B->GetFunction()) + DescribeArguments(*B);
      }
    }
    case esUnaryOperator: {
      const auto* U = static_cast<const TUnaryOperatorExpression*>(E);
      // Operators appear by number; in the expected strings u1 is the minus sign, u2 the |z| form
      // and u3 the logical not.
      return "u" + std::to_string(U->GetOperator()) + "(" + Describe(U->GetOperand()) + ")";
    }
    case esBinaryOperator: {
      const auto* B = static_cast<const TBinaryOperatorExpression*>(E);
      // Indexed by the operator's enum value, so the order must follow the enum: value 2 is "+",
      // value 18 is ";". An operator added to the enum needs its entry at the same place here.
      static const char* const Names[] = {"?", "?", "+", "-", "*", "/", "^", "=", "%", "==", "!=",
                                          "<", "<=", ">", ">=", "&&", "||", ".", ";"};
      // The type after the colon is that of the node itself, not of its operands: comparing two
      // complex values gives "(#20==C(1)):bool".
      return "(" + Describe(B->GetLeft()) + Names[B->GetOperator()] + Describe(B->GetRight()) +
             "):" + GetTypeName(B->GetReturnType());
    }
    case esFunctionCall: return "call" + DescribeArguments(*static_cast<const TFunctionCallExpression*>(E));
    // Kinds without a case of their own print as a bare number, for instance node22 for a string
    // and node11 for the keyword this.
    default: return "node" + std::to_string(E->GetSpecifier());
  }
}

// Declares and sets one variable each of type float, int, bool and color, so a case can read them
// without a warning about missing values. It ends inside the loop section, so the text of the case
// becomes the last statement. z needs no declaration because it is predefined.
const char* const Prelude =
    "init:\n"
    "float x = 1.5\n"
    "int i = 2\n"
    "bool b = true\n"
    "color c = rgb(1, 0, 0)\n"
    "loop:\n";

// The statement that the last line of the loop section became.
const TExpression* LastStatement(TTestContext& Context) {
  // Nodes without an expression are skipped, so the result is the last real statement, or null
  // when there is none. Checking may insert statements, but the tests that use this rely on those
  // standing earlier in the list.
  const TExpression* Last = nullptr;
  for (TExpressionNode* N = Context.Statements.GetFirst(); N != nullptr; N = N->Next)
    if (N->Expression) Last = N->Expression.get();
  return Last;
}

bool HasWarning(const TTestContext& Context, TCompileWarning Code) {
  for (const TWarning& W : Context.Listener->Warnings)
    if (W.Code == Code) return true;
  return false;
}

// For the tests where a warning must come a certain number of times; HasWarning does not notice a
// duplicate.
int CountWarnings(const TTestContext& Context, TCompileWarning Code) {
  int N = 0;
  for (const TWarning& W : Context.Listener->Warnings) N += W.Code == Code ? 1 : 0;
  return N;
}

}  // namespace

// ---------------------------------------------------------------------------
// Types, conversions, operators and built-in functions

TEST(CompChecker, TypeTable) {
  // An empty Detail leaves the message unchecked, Tree is ignored when an error is expected, and
  // cwNone means that none of the three conversion warnings may appear.
  struct TCase {
    const char* Text;
    const char* Tree;  // of the statement (an assignment: of its value)
    TCompileError Error;
    const char* Detail;
    TCompileWarning Warning;
  };
  // Some pairs show rules that are easy to break. A color may be multiplied by a float on its
  // right, but "0.5 * c" is refused. "2.5 * z" keeps the float operand while "2.5 / z" converts it
  // to complex. The target type reaches into the value: "x = 2 ^ 3" converts both operands to
  // float, whereas the undeclared w is complex, so "w = 2 ^ 3" converts both to complex instead of
  // wrapping a float result. sqrt behaves the same way for x and z.
  const TCase Cases[] = {
      {"1 + 2", "(1+2):int", ceNone, "", cwNone},
      {"1 / 2", "(F(1)/F(2)):float", ceNone, "", cwNone},
      {"1 % 2", "(1%2):int", ceNone, "", cwNone},
      {"1.5 % 2", "(1.5%F(2)):float", ceNone, "", cwNone},
      {"z % 2", "", ceTypeError, "Incompatible types: expected 'float', found 'complex'", cwNone},
      {"z * 2.5", "(#20*2.5):complex", ceNone, "", cwNone},
      {"2.5 * z", "(2.5*#20):complex", ceNone, "", cwNone},
      {"2.5 / z", "(C(2.5)/#20):complex", ceNone, "", cwNone},
      {"i / 2", "(F(i)/F(2)):float", ceNone, "", cwNone},
      {"round(z)", "f28(#20)", ceNone, "", cwNone},
      {"round(x)", "f28(x)", ceNone, "", cwNone},
      {"c * 0.5", "(c*0.5):color", ceNone, "", cwNone},
      {"c + c", "(c+c):color", ceNone, "", cwNone},
      {"0.5 * c", "", ceTypeError, "Incompatible types: expected 'float', found 'color'", cwNone},
      {"c == c", "", ceTypeError, "Incompatible types: expected 'bool', found 'color'", cwNone},
      {"rgb(1, 2)", "", ceInvalidArguments, "", cwNone},
      {"b + 1", "(I(b)+1):int", ceNone, "", cwBoolConversion},
      {"z < 1", "(re(#20)<F(1)):bool", ceNone, "", cwComplexCompare},
      {"z == 1", "(#20==C(1)):bool", ceNone, "", cwNone},
      {"x = 2 ^ 3", "(F(2)^F(3)):float", ceNone, "", cwNone},
      {"w = 2 ^ 3", "(C(2)^C(3)):complex", ceNone, "", cwNone},
      {"x = sqrt(-1)", "f15(F(u1(1)))", ceNone, "", cwNone},
      {"z = sqrt(x)", "f15(C(x))", ceNone, "", cwNone},
      {"i = round(x)", "f28(x)", ceNone, "", cwNone},
      {"x = i", "F(i)", ceNone, "", cwNone},
      {"i = x", "", ceTypeError, "Incompatible types: expected 'int', found 'float'", cwNone},
      {"b = x", "(x!=0):bool", ceNone, "", cwConvertToBool},
      {"b = z", "(re(#20)!=0):bool", ceNone, "", cwConvertToBool},
      {"print(\"a\", c, z)", "f53(node22,c,#20)", ceNone, "", cwNone},
      {"x = -c", "", ceTypeError, "Incompatible types", cwNone},
      {"x = |z|", "u2(#20)", ceNone, "", cwNone},
      {"b = !x", "u3((x!=0):bool)", ceNone, "", cwConvertToBool},
      {"c = mergenormal(c, c)", "f29(c,c)", ceNone, "", cwNone},
      {"x = real(x)", "re(C(x))", ceNone, "", cwNone},
      {"x = abs(i)", "F(f18(i))", ceNone, "", cwNone},
      {"c = gradient(0.5)", "f71(0.5)", ceNone, "", cwNone},
      {"x = length(x)", "", ceDynArrayExpected, "", cwNone},
      {"i = isnan(x)", "I(f57(x))", ceNone, "", cwBoolConversion},
      {"x = sin(1, 2)", "", ceInvalidArguments, "", cwNone},
      {"x = foo(1)", "", ceInvalidFunction, "", cwNone},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    // A new context for each case keeps declared variables and warnings from leaking into the next
    // one.
    TTestContext Context(CreateFormulaConfiguration());
    const TOutcome Outcome = ParseAndCheck(Context, std::string(Prelude) + Case.Text + "\n");
    // A failed ASSERT leaves the whole test function, so the remaining cases do not run. Without
    // it, the tree comparison below would work on statements that were never fully checked.
    ASSERT_EQ(Outcome.Code, Case.Error) << Outcome.Message;
    if (Case.Error != ceNone) {
      if (*Case.Detail) {
        EXPECT_EQ(Outcome.Message, Case.Detail);
      }
      continue;
    }
    const TExpression* Last = LastStatement(Context);
    // Only the assigned value is compared, so the row "x = i" expects just "F(i)". Tests that call
    // Describe on the whole statement see the target and its type as well.
    if (Last->GetSpecifier() == esBinaryOperator &&
        static_cast<const TBinaryOperatorExpression*>(Last)->GetOperator() == boAssign)
      Last = static_cast<const TBinaryOperatorExpression*>(Last)->GetRight();
    EXPECT_EQ(Describe(Last), Case.Tree);
    if (Case.Warning != cwNone) {
      EXPECT_TRUE(HasWarning(Context, Case.Warning));
    }
    // Limited to the conversion warnings, because the prelude declares variables that most cases
    // leave unread, and warnings about those are of no interest here.
    for (TCompileWarning Other : {cwBoolConversion, cwConvertToBool, cwComplexCompare}) {
      if (Other != Case.Warning) {
        EXPECT_FALSE(HasWarning(Context, Other)) << Other;
      }
    }
  }
}

TEST(CompChecker, ConversionsAndCommonType) {
  EXPECT_EQ(TChecker::CommonType(tyInt, tyObject), tyObject);
  EXPECT_EQ(TChecker::CommonType(tyFloat, tyComplex), tyComplex);
  EXPECT_EQ(TChecker::CommonType(tyInt, tyFloat), tyFloat);
  EXPECT_EQ(TChecker::CommonType(tyBool, tyInt), tyInt);
  // Types that have nothing in common fall back to bool. This explains the message for "c == c" in
  // the type table, which expects 'bool' although no bool is written.
  EXPECT_EQ(TChecker::CommonType(tyColor, tyString), tyBool);
  EXPECT_EQ(GetTypeName(tyUnknown), "no type");
  EXPECT_EQ(GetTypeName(tyFunction), "no type");
  TTestClass Foo("Foo");
  EXPECT_EQ(GetTypeName(tyObject, &Foo), "object Foo");
  EXPECT_EQ(GetTypeName(tyClass, &Foo), "class Foo");

  TTestContext Context(CreateFormulaConfiguration());
  // No source is parsed: ConvertTo is called directly on nodes made by hand.
  TChecker Checker(&Context);
  const TSourcePosition P{3, 4};
  // An integer zero becomes the null object; any other int is refused.
  auto Null = Checker.ConvertTo(std::make_unique<TLiteralExpression>(P, std::make_unique<TIntLiteral>(0)), tyObject, &Foo);
  EXPECT_EQ(Null->GetReturnType(), tyObject);
  // The converted node keeps the position of the literal it replaces, so a later error still
  // points into the source.
  EXPECT_EQ(Null->GetPosition(), P);
  try {
    Checker.ConvertTo(std::make_unique<TLiteralExpression>(P, std::make_unique<TIntLiteral>(1)), tyObject, &Foo);
    // Reached only if the conversion did not throw.
    FAIL();
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), ceTypeError);
    EXPECT_EQ(E.GetPosition(), P);
    EXPECT_EQ(E.GetMessage(), "Incompatible types: expected 'object Foo', found 'int'");
  }
  // An object in a condition compares with null without warning.
  auto Object = std::make_unique<TKeywordExpression>(P, kwThis, nullptr);
  auto Condition = Checker.ConvertTo(std::move(Object), tyBool);
  // The object becomes the left side of a comparison with 0. The same rewriting of a float, as in
  // "b = x", does warn.
  EXPECT_EQ(Describe(Condition.get()), "(node11!=0):bool");
  EXPECT_TRUE(Context.Listener->Warnings.empty());
  // Strings and classes pass unchanged.
  auto Text = std::make_unique<TStringExpression>(P, "t");
  // Taken before the move, since Text is empty afterwards. Equal pointers show that the same node
  // came back and was not wrapped in a new one.
  TExpression* Raw = Text.get();
  EXPECT_EQ(Checker.ConvertTo(std::move(Text), tyString).get(), Raw);
}

TEST(CompChecker, IfConditionConvertsWithWarning) {
  TTestContext Context(CreateFormulaConfiguration());
  ASSERT_EQ(ParseAndCheck(Context, std::string(Prelude) + "if x\nx = 1\nendif\n").Code, ceNone);
  // The assignment "x = 1" in the body converts an int to float, which must not add to the count;
  // the single warning belongs to the condition.
  EXPECT_EQ(CountWarnings(Context, cwConvertToBool), 1);
}

// ---------------------------------------------------------------------------
// Statements

TEST(CompChecker, StatementErrors) {
  struct TCase {
    const char* Text;
    TCompileError Error;
    int32_t Line;
    int32_t Column;
  };
  const TCase Cases[] = {
      {"init:\nz = 0\nloop:\nz = z*z\nbailout:\n|z| < 4\n|z| < 5\n", ceLabelExpected, 6, 4},
      {"init:\nif #x > 0\nendwhile\n", ceEndIfExpected, 2, 0},
      {"init:\nendwhile\n", ceEndWhileMisplaced, 1, 0},
      {"init:\nwhile #x > 0\nloop:\n", ceEndWhileExpected, 2, 0},
      {"init:\nrepeat\n", ceUntilExpected, 99, 0},
      {"init:\nelse\n", ceElseMisplaced, 1, 0},
      {"init:\nif #x > 0\nelse\nelseif #x > 1\n", ceElseAfterElse, 3, 0},
      {"init:\nuntil #x > 0\n", ceUntilMisplaced, 1, 0},
      {"init:\nendif\n", ceEndIfMisplaced, 1, 0},
      {"init:\nfloat func f(float a)\nif a > 0\nreturn 1\nendif\nendfunc\n", ceReturnExprExpected, 5, 0},
      {"init:\nfunc f()\nreturn 1\nendfunc\n", ceReturnExprMisplaced, 2, 0},
      {"init:\nfloat func f()\nreturn\nendfunc\n", ceReturnExprExpected, 2, 0},
      {"init:\nfloat x\nfloat x\n", ceVariableAlreadyDeclared, 2, 6},
      {"init:\nfloat x\nint x = 1\n", ceVariableAlreadyDeclared, 2, 4},
      {"init:\nx = 1\nfloat x\n", ceVariableAlreadyDeclared, 2, 6},
      {"global:\n@p = 1\n", ceGlobalWriteToParameter, 1, 0},
      {"init:\nfunc f()\n@p = 1\nendfunc\n", ceFuncWriteToParameter, 2, 0},
      {"init:\nfunc f()\ny = q\nendfunc\n", ceVariableNotDeclared, 2, 4},
      {"init:\n#pixel = 1\n", ceWritePredefined, 1, 0},
      {"global:\nx = #pixel\n", ceReadPredefined, 1, 4},
      {"global:\nfloat g = 1\ninit:\ng = 2\n", ceLocalWriteToGlobal, 3, 0},
      {"global:\nfunc g()\nendfunc\ninit:\ng()\n", ceLocalCallToGlobal, 4, 0},
      {"init:\n\"text\"\n", ceExprExpected, 1, 0},
      {"init:\nfloat a[2]\nx = a[1, 1]\n", ceInvalidArrayReference, 2, 4},
      {"init:\nint n = 2\nfloat a[n]\n", ceConstantExpected, 2, 8},
      {"init:\nfloat a[]\nx = length(a) + length(x)\n", ceDynArrayExpected, 2, 23},
      {"init:\nfloat func f(float &a)\nreturn a\nendfunc\nx = f(1)\n", ceCannotAssign, 4, 6},
      {"init:\nfloat func f(float &a)\nreturn a\nendfunc\nint k = 1\nx = f(k)\n", ceTypeError, 5, 6},
      {"init:\nfloat func f(float a)\nreturn a\nendfunc\nx = f(1, 2)\n", ceInvalidArguments, 4, 4},
      {"init:\nx = 1 + (2 + foo(3))\n", ceInvalidFunction, 1, 13},
      {"init:\nx = this\n", ceNone, 0, 0},
      {"init:\nfunc f()\nx = this\nendfunc\n", ceKeywordMisplaced, 2, 4},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TTestContext Context(CreateFormulaConfiguration());
    const TOutcome Outcome = ParseAndCheck(Context, Case.Text);
    EXPECT_EQ(Outcome.Code, Case.Error) << Outcome.Message;
    // A case that is accepted has no position to compare.
    if (Case.Error != ceNone) {
      EXPECT_EQ(Outcome.Position, (TSourcePosition{Case.Line, Case.Column}));
    }
  }
}

TEST(CompChecker, AcceptedStatements) {
  // Counterparts to the rejected statements. Declaring x again with the same type passes when the
  // second declaration has a value. A function returning a value passes when both branches of the
  // if return. After the global section a global variable may be read, and a global function may
  // be called if it is const. The last text also covers carriage returns at line ends.
  const char* const Texts[] = {
      "init:\nfloat x\nfloat x = 1\n",
      "init:\nfloat func f(float a)\nif a > 0\nreturn 1\nelse\nreturn 2\nendif\nendfunc\nx = f(1)\n",
      "init:\nfloat func f(float &a)\na = 2\nreturn a\nendfunc\nfloat k = 1\nx = f(k)\n",
      "init:\nfloat a[2, 3]\na[1, 2] = 1\nx = a[0, 0]\n",
      "init:\nfloat a[]\nsetlength(a, 4)\nx = length(a)\n",
      "init:\nrepeat\nx = 1\nuntil x > 0\ny = x\n",
      "global:\nfloat g = 1\nfunc h() const\nendfunc\ninit:\nx = g\nh()\n",
      "global:\r\nfloat func shadow(float a) const\r\nreturn a\r\nendfunc\r\ninit:\r\nz = shadow(3)\r\n",
  };
  for (const char* Text : Texts) {
    SCOPED_TRACE(Text);
    TTestContext Context(CreateFormulaConfiguration());
    const TOutcome Outcome = ParseAndCheck(Context, Text);
    EXPECT_EQ(Outcome.Code, ceNone) << Outcome.Message << " at " << Outcome.Position.Line << ":"
                                    << Outcome.Position.Column;
  }
}

TEST(CompChecker, UndeclaredNameWarnsOnceAndStartsAtZeroAfterGlobal) {
  // Runs once with a global section and once without, because the place of the generated start
  // value is looked up differently: behind the INIT label, or behind the very first node.
  for (const bool WithGlobal : {true, false}) {
    SCOPED_TRACE(WithGlobal);
    TTestContext Context(CreateColoringConfiguration(cftOutside));
    const std::string Text = std::string(WithGlobal ? "global:\nfloat g = 1\n" : "") +
                             "init:\nx = 1\nloop:\ny = x + q\ny = y + q\nfinal:\n#index = real(y)\n";
    const TOutcome Outcome = ParseAndCheck(Context, Text);
    ASSERT_EQ(Outcome.Code, ceNone) << Outcome.Message << " " << Outcome.Position.Line;
    // q is read in two statements, but the first read already declares it. x and y give no such
    // warning, as both are assigned before they are read.
    EXPECT_EQ(CountWarnings(Context, cwUndeclaredVariable), 1);
    // q = 0 right after the label of the first section after GLOBAL.
    TExpressionNode* Node = Context.Statements.GetFirst();
    if (WithGlobal) {
      // The specifier is tested first, so the cast happens only on a real section node. The
      // section's name is in capitals although the source writes "init:".
      while (!(Node->Expression && Node->Expression->GetSpecifier() == esSection &&
               static_cast<TSectionExpression*>(Node->Expression.get())->GetSection()->GetName() == "INIT"))
        Node = Node->Next;
    }
    ASSERT_EQ(Node->Expression->GetSpecifier(), esSection);
    // The assignment belongs to INIT although q first occurs in the loop section.
    EXPECT_EQ(Describe(Node->Next->Expression.get()), "(q=(0,0)):complex");
    // x = 1 declares a complex x without warning.
    EXPECT_EQ(Context.Variables.Find("x")->GetVarType(), tyComplex);
  }
}

TEST(CompChecker, UninitialisedReads) {
  TTestContext Context(CreateFormulaConfiguration());
  ASSERT_EQ(ParseAndCheck(Context,
                          "global:\nfloat g\ninit:\nfloat a\nx = a + a\n"
                          "func f()\nfloat l\ny = l + l + g\nendfunc\n")
                .Code,
            ceNone);
  // Once for a (which then starts at 0), once per read of the local l; the
  // global g read inside the function gives none.
  EXPECT_EQ(CountWarnings(Context, cwUninitializedVariable), 3);
  // Only the presence of the generated assignment is tested, not its place, so the whole list is
  // searched.
  bool Generated = false;
  for (TExpressionNode* N = Context.Statements.GetFirst(); N != nullptr; N = N->Next)
    Generated = Generated || (N->Expression && Describe(N->Expression.get()) == "(a=0):float");
  EXPECT_TRUE(Generated);
}

TEST(CompChecker, ResultIgnoredAndUnusedVariables) {
  TTestContext Context(CreateFormulaConfiguration());
  // print(x) counts as a read, so x gives no warning. The ignored result is reported at the "+" in
  // column 2, and the unused y at its name; the warning about the variable comes second.
  ASSERT_EQ(ParseAndCheck(Context, "init:\nx = 1\nx + 1\nfloat y\nprint(x)\n").Code, ceNone);
  ASSERT_EQ(Context.Listener->Warnings.size(), 2u);
  EXPECT_EQ(Context.Listener->Warnings[0].Code, cwResultIgnored);
  EXPECT_EQ(Context.Listener->Warnings[0].Position, (TSourcePosition{2, 2}));
  EXPECT_EQ(Context.Listener->Warnings[1].Code, cwVariableNeverUsed);
  EXPECT_EQ(Context.Listener->Warnings[1].Position, (TSourcePosition{3, 6}));

  // A variable that is written but not read gets a different warning from one that is not touched
  // at all.
  TTestContext Written(CreateFormulaConfiguration());
  ASSERT_EQ(ParseAndCheck(Written, "init:\nx = 1\n").Code, ceNone);
  ASSERT_EQ(Written.Listener->Warnings.size(), 1u);
  EXPECT_EQ(Written.Listener->Warnings[0].Code, cwVariableNeverRead);
}

TEST(CompChecker, ParameterWriteGoesToCopy) {
  TTestContext Context(CreateFormulaConfiguration());
  // The parameter is read before it is written, so the copy has to be filled ahead of both uses.
  // Writing to @p then changes the variable named "@p" and leaves the parameter alone.
  ASSERT_EQ(ParseAndCheck(Context, "init:\nx = @p\nloop:\n@p = 2\nz = @p\n").Code, ceNone);
  EXPECT_TRUE(HasWarning(Context, cwWriteToParameter));
  TVariableStorage* Copy = Context.Variables.Find("@p");
  ASSERT_NE(Copy, nullptr);
  EXPECT_EQ(Copy->GetVarType(), tyComplex);
  // The parameter list starts out empty; using @p is enough to enter p as its first item.
  EXPECT_EQ(Context.Params.IndexOf("p", {pcParameter}), 0);
  // The copy statement stands after the INIT label, the later read reads the copy.
  TExpressionNode* First = Context.Statements.GetFirst();
  // The left side is the variable and the right side the parameter; they only print alike.
  EXPECT_EQ(Describe(First->Next->Expression.get()), "(@p=@p):complex");
  EXPECT_EQ(Describe(LastStatement(Context)), "(#20=@p):complex");
}

TEST(CompChecker, NumberedParametersAndBareNames) {
  TTestContext Context(CreateFormulaConfiguration());
  ASSERT_EQ(ParseAndCheck(Context, "init:\nz = p1 + pixel\n").Code, ceNone);
  // Without their prefix, p1 is still taken as a parameter and pixel as a predefined symbol,
  // instead of becoming undeclared variables. p1 enters the parameter list by itself, unlike the
  // unknown name @none, which is an error.
  EXPECT_EQ(Describe(LastStatement(Context)), "(#20=(@p1+#0):complex):complex");
  EXPECT_EQ(Context.Params.GetCount(), 1);
  // z is only assigned here, and that already counts as used.
  EXPECT_TRUE(Context.Used.Contains(preZ));
  EXPECT_TRUE(Context.Used.Contains(prePixel));
}

TEST(CompChecker, EnumeratedParameterComparison) {
  TTestContext Context(CreateFormulaConfiguration());
  auto Choice = std::make_unique<TIntParamInfo>("choice", TSourcePosition{});
  TStringList Names;
  Names.Add("first");
  Names.Add("second");
  Choice->SetEnum(Names);
  // Has to be in the list before parsing, because the source refers to @choice without declaring
  // it.
  Context.Params.Add(std::move(Choice));
  ASSERT_EQ(ParseAndCheck(Context, "init:\nbool b = @choice == \"second\"\n").Code, ceNone);
  // The string is replaced by its index among the enum names, counted from 0: "first" would be 0
  // and "second" is 1, which leaves a plain int comparison.
  EXPECT_EQ(Describe(LastStatement(Context)), "(b=(@choice==1):bool):bool");

  TTestContext Wrong(CreateFormulaConfiguration());
  auto Other = std::make_unique<TIntParamInfo>("choice", TSourcePosition{});
  Other->SetEnum(Names);
  Wrong.Params.Add(std::move(Other));
  // Three different failures follow: a string that is not among the names, a string compared with
  // a parameter that has no names, and a parameter that does not exist.
  EXPECT_EQ(ParseAndCheck(Wrong, "init:\nbool b = @choice == \"third\"\n").Code, ceInvalidEnumValue);
  TTestContext Plain(CreateFormulaConfiguration());
  Plain.Params.Add(std::make_unique<TFloatParamInfo>("f", TSourcePosition{}));
  EXPECT_EQ(ParseAndCheck(Plain, "init:\nbool b = @f == \"x\"\n").Code, ceEnumParamExpected);
  TTestContext Missing(CreateFormulaConfiguration());
  EXPECT_EQ(ParseAndCheck(Missing, "init:\nbool b = @none == 1\n").Code, ceInvalidParameter);
}

TEST(CompChecker, ExclusivePredefinedPair) {
  TTestContext Context(CreateColoringConfiguration(cftOutside));
  const TOutcome Outcome = ParseAndCheck(Context, "final:\n#index = 1\n#color = rgb(1, 1, 1)\n");
  EXPECT_EQ(Outcome.Code, ceInvalidPredefined);
  EXPECT_EQ(Outcome.Position, (TSourcePosition{2, 0}));
}

// ---------------------------------------------------------------------------
// Errors and custom functions: everything taken out is freed once (the
// sanitizers watch these).

namespace {

// twice(a) is a * 2; loop() expands to itself.
class TTwiceHandler : public TCustomFunctionHandler {
public:
  // Returns the tree that replaces the call. An argument reused in it must be taken out with
  // TakeArgument, which hands its ownership to the new node; otherwise both the call and the
  // replacement would free it.
  std::unique_ptr<TExpression> Expand(TFunctionExpression& Call, TFormulaSection*) override {
    // Returning a call of the same name means that expansion can never finish, so the checker has
    // to stop it.
    if (Call.GetName() == "loop") return std::make_unique<TFunctionExpression>(Call.GetPosition(), "loop");
    const TSourcePosition P = Call.GetPosition();
    // The literal is a plain int and nothing is converted here. The checker treats the replacement
    // like written code, so twice(1.5) ends up as 1.5*F(2).
    return std::make_unique<TBinaryOperatorExpression>(
        P, boMultiply, Call.TakeArgument(0), std::make_unique<TLiteralExpression>(P, std::make_unique<TIntLiteral>(2)));
  }
};

std::unique_ptr<TCompilerConfiguration> ConfigurationWithHandler() {
  auto Configuration = CreateFormulaConfiguration();
  Configuration->AddCustomFunction("twice", std::make_unique<TTwiceHandler>());
  // Each name gets a handler object of its own, because the configuration takes ownership. Both
  // objects are of the same class, which tells the calls apart by name.
  Configuration->AddCustomFunction("loop", std::make_unique<TTwiceHandler>());
  return Configuration;
}

}  // namespace

TEST(CompChecker, CustomFunctions) {
  TTestContext Context(ConfigurationWithHandler());
  ASSERT_EQ(ParseAndCheck(Context, "init:\nfloat x = twice(1.5)\n").Code, ceNone);
  EXPECT_EQ(Describe(LastStatement(Context)), "(x=(1.5*F(2)):float):float");

  TTestContext Failing(ConfigurationWithHandler());
  const TOutcome Outcome = ParseAndCheck(Failing, "global:\nfloat x = twice(#pixel)\n");
  EXPECT_EQ(Outcome.Code, ceReadPredefined);
  // The error lies in the argument of the expanded call, yet its position is still that of #pixel
  // in the source, column 16.
  EXPECT_EQ(Outcome.Position, (TSourcePosition{1, 16}));

  TTestContext Endless(ConfigurationWithHandler());
  // Parsed separately, so that the expected exception can only come from the check.
  Endless.Parse("init:\nx = loop()\n");
  TChecker Checker(&Endless);
  EXPECT_THROW(Checker.Check(TSourcePosition{}), EInternalCompilerError);
}

namespace {


std::string Repeat(const std::string& Text, int32_t Count) {
  std::string Result;
  for (int32_t I = 0; I < Count; ++I) Result += Text;
  return Result;
}

// The deepest trees the parser lets through, checked.
void CheckDeepestStatements() {
  // Each nested parenthesis costs the parser several levels, so the count is a third of its limit
  // with some room to spare. If the limit were 3000, this would give 990 calls of sin, or 495
  // pairs of parenthesis and minus.
  const int32_t Parens = MaxParserDepth / 3 - 10;
  // Three shapes of deep tree: a chain of additions leaning to the left, nested unary operators,
  // and nested function calls.
  const std::string Texts[] = {
      "init:\nx = 1" + Repeat(" + 1", MaxParserDepth - 20) + "\n",
      "init:\nx = " + Repeat("(-", Parens / 2) + "1" + Repeat(")", Parens / 2) + "\n",
      "init:\nx = " + Repeat("sin(", Parens) + "1" + Repeat(")", Parens) + "\n",
  };
  for (const std::string& Text : Texts) {
    TTestContext Context(CreateFormulaConfiguration());
    // Kept outside the expectation below: if a text were too deep for the parser, the test would
    // fail here and not blame the checker.
    Context.Parse(Text);
    TChecker Checker(&Context);
    EXPECT_NO_THROW(Checker.Check(TSourcePosition{}));
  }
}

}  // namespace

// The checker recurses once per tree level and no further, so the deepest
// trees fit the 4 MiB stack of a compiling thread.
TEST(CompChecker, DeepestTreesLeaveMostOfAThreadStack) {
  const size_t ThreadStack = 0x400000;
  // The size passed in is 64 MiB, sixteen times ThreadStack, leaving room to measure a result that
  // is over the limit.
  const size_t Used = MeasureStack(0x4000000, CheckDeepestStatements);
  std::printf("stack used by checking the deepest statements: %zu bytes (%zu per level)\n", Used,
              Used / static_cast<size_t>(MaxParserDepth));
#if defined(__SANITIZE_ADDRESS__)
  // Instrumented frames say nothing about the program's.
  (void)ThreadStack;
#else
  // The bound is 2 MiB, half of the thread's stack. A larger frame in the recursive part of the
  // checker is multiplied by the depth of the tree and shows up here.
  EXPECT_LT(Used, ThreadStack / 2);
#endif
}

// ---------------------------------------------------------------------------
// Classes

TEST(CompChecker, ClassFieldsAfterMethodsAndUnusedFields) {
  TTestClass Class("Shape");
  TTestContext Context(CreateClassConfiguration(), &Class);
  // Set and Get use fields that are declared only after them, so their bodies cannot be judged
  // until the whole class is known.
  const TOutcome Outcome = ParseAndCheck(Context,
                                         "public:\n"
                                         "func Set(float v)\n"
                                         "  written = v\n"
                                         "  seen = v + shown\n"
                                         "endfunc\n"
                                         "float func Get()\n"
                                         "  return seen\n"
                                         "endfunc\n"
                                         "float shown\n"
                                         "float unread\n"
                                         "private:\n"
                                         "float written\n"
                                         "float seen\n"
                                         "float idle\n");
  ASSERT_EQ(Outcome.Code, ceNone) << Outcome.Message << " " << Outcome.Position.Line;
  // Only private fields are reported. The public field unread is not used here either, but it
  // gives no warning. written is assigned and not read, idle is not touched, and seen is both
  // written and read.
  ASSERT_EQ(Context.Listener->Warnings.size(), 2u);
  EXPECT_EQ(Context.Listener->Warnings[0].Code, cwVariableNeverRead);
  EXPECT_EQ(Context.Listener->Warnings[0].Position, (TSourcePosition{11, 6}));
  EXPECT_EQ(Context.Listener->Warnings[1].Code, cwVariableNeverUsed);
  EXPECT_EQ(Context.Listener->Warnings[1].Position, (TSourcePosition{13, 6}));
}

TEST(CompChecker, ClassErrors) {
  struct TCase {
    const char* Text;
    TCompileError Error;
  };
  // The constructor case fails because the function bears the class name Shape and yet has a
  // return type. A field read by its bare name in a static function is refused, while this.field
  // is fine in an ordinary one. A class name before the dot reaches static functions only, and a
  // class name used as a cast takes exactly one argument.
  const TCase Cases[] = {
      {"public:\nx = 1\n", ceMemberDeclExpected},
      {"public:\nfloat func Shape()\nreturn 1\nendfunc\n", ceInvalidConstructor},
      {"public:\nfunc f()\nx = @undeclared\nendfunc\n", ceInvalidParameter},
      {"public:\nstatic func f()\nx = field\nendfunc\nfloat field\n", ceMemberNotAccessible},
      {"public:\nfunc f()\nx = this.field\nendfunc\nfloat field\n", ceNone},
      {"public:\nfunc f()\nx = Other.field\nendfunc\n", ceStaticFuncExpected},
      {"public:\nfunc f()\nOther.g()\nendfunc\n", ceStaticFuncExpected},
      {"public:\nfunc f()\nOther.s()\nendfunc\n", ceNone},
      {"public:\nfunc f()\nOther o = new Other(1)\nendfunc\n", ceInvalidArguments},
      {"public:\nfunc f()\nOther o = new Other\no.g()\nx = o.hidden\nendfunc\n", ceMemberNotAccessible},
      {"public:\nfunc f()\nOther o = new Other\nx = o.nothing()\nendfunc\n", ceMemberExpected},
      {"public:\nfunc f()\nOther o = new Other\nfloat y = o.v\nendfunc\n", ceNone},
      {"public:\nfunc f()\nOther o = new Other\no = Other(o)\nendfunc\n", ceNone},
      {"public:\nfunc f()\nOther o = new Other\no = Other(o, o)\nendfunc\n", ceInvalidCastArgument},
      {"public:\nfunc f()\nMissing m\nendfunc\n", ceClassNotDeclared},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TTestClass Other("Other");
    // The type tyUnknown stands for a function that returns no value.
    auto G = std::make_unique<TFunctionDeclaration>("g", TSourcePosition{}, tyUnknown);
    G->FinishParameters();
    Other.Functions.Add(std::move(G));
    auto S = std::make_unique<TFunctionDeclaration>("s", TSourcePosition{}, tyUnknown);
    S->SetFlags({ffStatic});
    S->FinishParameters();
    Other.Functions.Add(std::move(S));
    Other.Variables.Add(std::make_unique<TVariableStorage>("v", TSourcePosition{}, tyFloat));
    auto Hidden = std::make_unique<TVariableStorage>("hidden", TSourcePosition{}, tyFloat);
    // Makes the field unreachable from Shape, while v, with its default visibility, can be read
    // there.
    Hidden->SetVisibility(mvPrivate);
    Other.Variables.Add(std::move(Hidden));
    TTestClass Class("Shape");
    TTestContext Context(CreateClassConfiguration(), &Class);
    // Makes the name Other known. Missing is not in the list, and so its case fails.
    Context.Classes.AddDeclaration(&Other);
    const TOutcome Outcome = ParseAndCheck(Context, Case.Text);
    EXPECT_EQ(Outcome.Code, Case.Error) << Outcome.Message;
  }
}

TEST(CompChecker, OverrideMatching) {
  struct TCase {
    const char* Text;
    TCompileError Error;
  };
  // The parent's method takes one float named A. An override must agree in return type, number of
  // parameters, and each parameter's type and name. Case does not matter in the name: a matches A,
  // but b does not.
  const TCase Cases[] = {
      {"public:\nfloat func m(float a)\nreturn a\nendfunc\n", ceNone},
      {"public:\nfloat func m(float b)\nreturn b\nendfunc\n", ceInvalidOverride},
      {"public:\nfloat func m(int a)\nreturn a\nendfunc\n", ceInvalidOverride},
      {"public:\nfunc m(float a)\nendfunc\n", ceInvalidOverride},
      {"public:\nfloat func m(float a, float b)\nreturn a\nendfunc\n", ceInvalidOverride},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    TTestClass Parent("Base");
    auto M = std::make_unique<TFunctionDeclaration>("m", TSourcePosition{}, tyFloat);
    M->GetVariables()->Add(std::make_unique<TVariableStorage>("A", TSourcePosition{}, tyFloat));
    // Called once the variable A has been added, so that A counts as a parameter and not as a
    // local variable.
    M->FinishParameters();
    Parent.Functions.Add(std::move(M));
    TTestClass Class("Shape");
    Class.Parent = &Parent;
    Class.Variables.SetParent(&Parent.Variables);
    TTestContext Context(CreateClassConfiguration(), &Class);
    Context.Parse(Case.Text);
    // Has to stand between parsing and checking: the class has its own functions only after Parse,
    // and the check needs the parent's functions to compare them with. For this reason the test
    // cannot use ParseAndCheck.
    Class.Functions.InheritFrom(&Parent.Functions);
    TOutcome Outcome;
    try {
      TChecker(&Context).Check(TSourcePosition{});
    } catch (const ECompileError& E) {
      Outcome.Code = E.GetCode();
    }
    EXPECT_EQ(Outcome.Code, Case.Error);
  }
}

TEST(CompChecker, CircularPluginParameters) {
  TTestClass Other("Other");
  TTestClass Class("Shape");
  // Other has a plug-in parameter of the class being compiled.
  auto Back = std::make_unique<TClassParamInfo>("back", "Shape", TSourcePosition{});
  // Linked by hand, because Other is not compiled here and nothing else would connect its
  // parameter to Shape. Together with plug this closes the circle from Shape to Other and back.
  Back->SetDeclaredClass(&Class);
  Other.Params.Add(std::move(Back));
  TTestContext Context(CreateClassConfiguration(), &Class);
  Context.Classes.AddDeclaration(&Class);
  Context.Classes.AddDeclaration(&Other);
  Class.Params.Add(std::make_unique<TClassParamInfo>("plug", "Other", TSourcePosition{4, 2}));
  // The source has no members at all; the parameters already in the class are enough to cause the
  // error, which is reported at the position given to plug.
  const TOutcome Outcome = ParseAndCheck(Context, "public:\n");
  EXPECT_EQ(Outcome.Code, ceCircularParams);
  EXPECT_EQ(Outcome.Position, (TSourcePosition{4, 2}));
}

TEST(CompChecker, PluginParameterInFormula) {
  TTestClass Other("Other");
  TTestContext Context(CreateFormulaConfiguration());
  Context.Classes.AddDeclaration(&Other);
  // Names its class only as text. That GetDeclaredClass returns Other afterwards shows that the
  // link was made during the compilation.
  Context.Params.Add(std::make_unique<TClassParamInfo>("plug", "Other", TSourcePosition{}));
  ASSERT_EQ(ParseAndCheck(Context, "init:\nOther o = new @plug\nbool b = @plug == Other\n").Code, ceNone);
  // The class has no constructor: selecting one is pointless.
  EXPECT_TRUE(HasWarning(Context, cwPluginParamNeedsConstructor));
  auto* Info = static_cast<TClassParamInfo*>(Context.Params.GetItem(0));
  EXPECT_EQ(Info->GetDeclaredClass(), &Other);
  ASSERT_NE(Info->GetDefaultReference(), nullptr);
  EXPECT_EQ(Info->GetDefaultReference()->GetClass(), &Other);
  const TExpression* Last = LastStatement(Context);
  // Compared with a plug-in parameter, a bare class name becomes a node of its own kind and is not
  // looked up as a variable.
  EXPECT_EQ(static_cast<const TBinaryOperatorExpression*>(Last)->GetRight()->GetSpecifier(), esIsClass);
}
