/*
 * Runs short source texts through a test front end and compares what the parser leaves behind: the
 * printed statements, the declared functions, the recorded imports and custom function calls, or
 * the code and position of the error. Two tables drive the grouping and error tests, while the
 * other tests look into single nodes and declarations. Each text gets a front end of its own, so
 * declarations and statements of one case cannot affect the next. The last part nests statements
 * around the parser's depth cap and runs them on a thread whose stack use is measured.
 */
#include "compiler/CompParser.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstring>
#include <string>
#include <vector>

#include "ParserTestSupport.h"
#include "tests/compiler/CompilerTestSupport.h"

namespace {

// Count must not be negative: the cast would turn it into a huge size and reserve would throw.
// Zero gives an empty string.
std::string ParserRepeat(const std::string& Text, int32_t Count) {
  std::string Result;
  Result.reserve(Text.size() * static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) Result += Text;
  return Result;
}

// Streamed into the assertions so that a failing table row shows what the parser really reported.
// Line and column are printed as stored, counted from zero.
std::string ParserDescribe(const TParseRun& Run) {
  if (!Run.Failed) return "no error";
  return "code " + std::to_string(Run.Code) + " at " + std::to_string(Run.Position.Line) + ":" +
         std::to_string(Run.Position.Column) + " (" + Run.Message + ")";
}

// Tree is the exact text that Program() prints, where the added parentheses show how operators
// group. "a || b && c" must print "((a || b) && c)", so && does not bind tighter than || as it
// does in C++. Operators of one kind group from the left, but assignment groups from the right.
// Parentheses in the source and a prefix plus leave no node of their own, so "+a" prints as "a".
struct TGroupingCase {
  const char* Text;
  const char* Tree;
};

// The formula's start section (INIT) is opened without a label, so each text
// is one code statement.
const TGroupingCase GroupingCases[] = {
    {"a - b + c", "((a - b) + c)"},
    {"a + b * c - d", "((a + (b * c)) - d)"},
    {"a ^ b ^ c", "((a ^ b) ^ c)"},
    {"a || b && c", "((a || b) && c)"},
    {"a == b || !c", "((a == b) || (!c))"},
    {"a < b + 1 && c", "((a < (b + 1)) && c)"},
    {"a % b / c * d", "(((a % b) / c) * d)"},
    {"a = b = c", "(a = (b = c))"},
    {"a && b = c", "((a && b) = c)"},
    {"a = b * c + d", "(a = ((b * c) + d))"},
    {"x = -y * 2", "(x = ((-y) * 2))"},
    {"-a ^ 2", "((-a) ^ 2)"},
    {"-a.b", "(-(a . b))"},
    {"- -a", "(-(-a))"},
    {"+a", "a"},
    {"a.b.c(1)", "((a . b) . c(1))"},
    {"(a + b) * c", "((a + b) * c)"},
    {"x = |a + b| * 2", "(x = (|(a + b)| * 2))"},
    {"|(|a|) + 1|", "|(|a| + 1)|"},
    {"f()", "f()"},
    {"f(a, (b + c) * d)", "f(a,((b + c) * d))"},
    {"x[i + 1, j] = 2", "(x[(i + 1),j] = 2)"},
    {"float x[]", "<float x[_]>"},
    {"int x[3, n]", "<int x[3,n]>"},
    {"float #z", "<float #20>"},
    {"Foo f", "<class Foo f>"},
    {"x y", "<class x y>"},
    {"Foo f[]", "<class Foo f[_]>"},
    {"new Foo", "new Foo()"},
    {"new Foo(1, 2)", "new Foo(1,2)"},
    {"new @obj", "new () @obj"},
    {"x = @p1 + fn1(z)", "(x = (@p1 + @fn1(z)))"},
    {"return x", "<class return x>"},
    {"this = 1", "(this = 1)"},
    {"x = \"text\"", "(x = \"text\")"},
    {"b = true || false", "(b = (True || False))"},
    {"z = z ^ 2 + #pixel", "(z = ((z ^ 2) + #0))"},
    {"if a < b", "if (a < b)"},
    {"while a", "while a"},
    {"else", "else"},
    {"repeat", "repeat"},
};

TEST(TParserTest, GroupingAndNodes) {
  for (const TGroupingCase& Case : GroupingCases) {
    TTestFrontEnd FrontEnd;
    const TParseRun Run = FrontEnd.Run(Case.Text);
    // EXPECT instead of ASSERT lets the remaining rows run after one has failed.
    EXPECT_FALSE(Run.Failed) << Case.Text << ": " << ParserDescribe(Run);
    EXPECT_EQ(FrontEnd.Program(), Case.Tree) << Case.Text;
  }
}

// An operator node carries the position of its operator token, not that of its left operand. In "x
// = -a + |b|" the assignment therefore stands at column 2, the sum at 7, the minus at 4 and the
// opening pipe at 9.
TEST(TParserTest, NodesKeepTheirTokensPositions) {
  TTestFrontEnd FrontEnd;
  ASSERT_FALSE(FrontEnd.Run("x = -a + |b|").Failed);
  // The unchecked casts in this test rely on the grouping: assignment binds weakest, so it is the
  // root and the sum is its right side. The ASSERT before them keeps a failed parse from reaching
  // an empty statement list.
  const auto* Assign = static_cast<const TBinaryOperatorExpression*>(FrontEnd.Statements.GetFirst()->Expression.get());
  EXPECT_EQ(Assign->GetPosition(), (TSourcePosition{0, 2}));
  const auto* Sum = static_cast<const TBinaryOperatorExpression*>(Assign->GetRight());
  EXPECT_EQ(Sum->GetPosition(), (TSourcePosition{0, 7}));
  EXPECT_EQ(Sum->GetLeft()->GetPosition(), (TSourcePosition{0, 4}));
  EXPECT_EQ(Sum->GetRight()->GetPosition(), (TSourcePosition{0, 9}));
  // The pipes form a unary node whose operand is b, at column 10.
  EXPECT_EQ(static_cast<const TUnaryOperatorExpression*>(Sum->GetRight())->GetOperand()->GetPosition(),
            (TSourcePosition{0, 10}));
}

struct TErrorCase {
  const char* Text;
  TCompileError Code;
  int32_t Line;
  int32_t Column;
};

// A statement's end token stands where its last token stands.
const TErrorCase ErrorCases[] = {
    {"x 3", ceOperatorExpected, 0, 2},
    {"x = (a 3)", ceOperatorExpected, 0, 7},
    {"x = *a", ceOperatorExpected, 0, 4},
    {"x +", ceExprExpected, 0, 2},
    {"x[]", ceExprExpected, 0, 2},
    {"x[1,]", ceExprExpected, 0, 4},
    {"float x[,]", ceExprExpected, 0, 8},
    {"x[1", ceCloseBracketExpected, 0, 2},
    {"f(a,)", ceExprExpected, 0, 4},
    {"f(,a)", ceExprExpected, 0, 2},
    {"f(a", ceCloseParExpected, 0, 2},
    {"(a", ceCloseParExpected, 0, 1},
    {"()", ceExprExpected, 0, 1},
    {"|a", cePipeExpected, 0, 1},
    {"|(a|", ceCloseParExpected, 0, 3},
    {"|a)|", cePipeExpected, 0, 2},
    {"x = param", ceKeywordMisplaced, 0, 4},
    {"heading", ceKeywordMisplaced, 0, 0},
    {"float 3", ceVariableExpected, 0, 6},
    {"Foo g(1)", ceVariableExpected, 0, 4},
    {"Foo @p", ceVariableExpected, 0, 4},
    {"if", ceExprExpected, 0, 0},
    {"else x", ceCommaExpected, 0, 5},
    {"endif 1", ceCommaExpected, 0, 6},
    {"endfunc", ceEndFuncMisplaced, 0, 0},
    {"func f(3)", ceArgTypeExpected, 0, 7},
    {"func f(a)", ceIdentifierExpected, 0, 8},
    {"func f(float)", ceIdentifierExpected, 0, 12},
    {"func f(float a float b)", ceCloseParExpected, 0, 15},
    {"func f(float a", ceCloseParExpected, 0, 13},
    {"func f(bool &a, if b)", ceKeywordMisplaced, 0, 16},
    {"func f(int a) x", ceCommaExpected, 0, 14},
    {"func 3", ceIdentifierExpected, 0, 5},
    {"func x", ceIdentifierExpected, 0, 5},
    {"static func f()", ceKeywordMisplaced, 0, 0},
    {"func f()\nfunc g()", ceFuncNested, 1, 0},
    {"func f()\nendfunc\nfunc F()", ceFunctionAlreadyDeclared, 2, 5},
    {"func f()\nendfunc x", ceCommaExpected, 1, 8},
    {"func f()\nx = 1", ceEndFuncExpected, 1, 5},
    {"func f()\nloop:\nx = 1", ceEndFuncExpected, 1, 0},
};

// A missing endfunc is reported where the section ends. After "func f()\nx = 1" that is 1:5, just
// past the last character, while a following label "loop:" ends the section at the label itself,
// 1:0.
TEST(TParserTest, ErrorsAtTheOffendingToken) {
  for (const TErrorCase& Case : ErrorCases) {
    TTestFrontEnd FrontEnd;
    const TParseRun Run = FrontEnd.Run(Case.Text);
    EXPECT_TRUE(Run.Failed && Run.Code == Case.Code && Run.Position == (TSourcePosition{Case.Line, Case.Column}))
        << Case.Text << ": " << ParserDescribe(Run);
  }
}

TEST(TParserTest, FailedStatementAddsNothingButEarlierOnesStay) {
  TTestFrontEnd FrontEnd;
  const TParseRun Run = FrontEnd.Run("a = 1\nb = (2 +\nc = 3");
  // The code names the missing parenthesis, not a missing operand as for "x +", so the plus has
  // taken c from the next line as its operand.
  EXPECT_EQ(Run.Code, ceCloseParExpected);
  EXPECT_EQ(FrontEnd.Program(), "(a = 1)");
}

// Inside a function "return" takes the expression after it as a statement. Outside, "return(1)" is
// an ordinary call and "this" an ordinary variable, which is why both still parse after endfunc.
TEST(TParserTest, ReturnAndThisOnlyInsideFunctions) {
  TTestFrontEnd FrontEnd;
  ASSERT_FALSE(FrontEnd.Run("float func f(float a)\nthis = a\nreturn a * 2\nreturn\nendfunc\nreturn(1)\nthis").Failed);
  EXPECT_EQ(FrontEnd.Program(), "func f; (this = a); return (a * 2); return; endfunc; return(1); this");
  // The first statement is the function header, so the assignment to this is the second one.
  const auto* Assign = static_cast<const TBinaryOperatorExpression*>(FrontEnd.Statements.GetFirst()->Next->Expression.get());
  // Both uses print as "this"; only the specifier tells the keyword from the variable.
  EXPECT_EQ(Assign->GetLeft()->GetSpecifier(), esKeyword);
  EXPECT_EQ(FrontEnd.Statements.GetLast()->Expression->GetSpecifier(), esVariable);
}

TEST(TParserTest, FunctionDeclarationsOfAFormula) {
  TTestFrontEnd FrontEnd;
  ASSERT_FALSE(FrontEnd.Run("float func f(const float &a, Bar b) const\nendfunc\nBar func g()\nendfunc").Failed);
  // Declared as f and found as F: the lookup ignores case, in line with the error table, where a
  // second "func F()" counts as already declared.
  TFunctionDeclaration* F = FrontEnd.Functions.Find("F");
  ASSERT_NE(F, nullptr);
  EXPECT_EQ(F->GetReturnType(), tyFloat);
  // A formula's function is static without saying so. Writing "static" there is an error, as the
  // table above has it.
  EXPECT_TRUE(F->GetFlags().Contains(ffStatic));
  EXPECT_TRUE(F->GetFlags().Contains(ffConst));
  EXPECT_FALSE(F->GetFlags().Contains(ffUserConstructor));
  // The declaration stands at its name, column 11, not at the return type or at "func".
  EXPECT_EQ(F->GetPosition(), (TSourcePosition{0, 11}));
  ASSERT_EQ(F->GetParamCount(), 2);
  TVariableStorage* A = F->GetVariables()->GetVariable(0);
  EXPECT_EQ(A->GetName(), "a");
  EXPECT_EQ(A->GetVarType(), tyFloat);
  EXPECT_EQ(A->GetScope(), vsLocal);
  EXPECT_TRUE(A->GetFlags().Contains(vfConst));
  EXPECT_TRUE(A->GetFlags().Contains(vfByReference));
  TVariableStorage* B = F->GetVariables()->GetVariable(1);
  EXPECT_EQ(B->GetName(), "b");
  // A parameter of a class type has the general type tyObject, and the class is told apart by its
  // name alone.
  EXPECT_EQ(B->GetVarType(), tyObject);
  EXPECT_EQ(B->GetVarClassName(), "Bar");
  EXPECT_FALSE(B->GetFlags().Contains(vfConst));

  TFunctionDeclaration* G = FrontEnd.Functions.Find("g");
  ASSERT_NE(G, nullptr);
  EXPECT_EQ(G->GetReturnType(), tyObject);
  EXPECT_EQ(G->GetReturnClassName(), "Bar");
  EXPECT_EQ(G->GetParamCount(), 0);
  EXPECT_EQ(FrontEnd.Program(), "func f; endfunc; func g; endfunc");
}

// With a class name given, the functions are read from the class's own list. Here they are static
// only when declared so, and a function named like the class, in whatever case, becomes the user
// constructor: "foo" does so in Foo.
TEST(TParserTest, FunctionDeclarationsOfAClass) {
  TTestFrontEnd FrontEnd("Foo");
  ASSERT_FALSE(FrontEnd.Run("func foo(int n)\nendfunc\nstatic func bar()\nendfunc\nfunc baz()\nendfunc\n"
                            "private:\nfunc hidden()\nendfunc")
                   .Failed);
  TFunctionList* Functions = FrontEnd.Class->GetFunctions();
  TFunctionDeclaration* Constructor = Functions->Find("FOO");
  ASSERT_NE(Constructor, nullptr);
  EXPECT_EQ(Functions->GetUserConstructor(), Constructor);
  EXPECT_TRUE(Constructor->GetFlags().Contains(ffUserConstructor));
  EXPECT_FALSE(Constructor->GetFlags().Contains(ffStatic));
  EXPECT_TRUE(Functions->Find("bar")->GetFlags().Contains(ffStatic));
  EXPECT_FALSE(Functions->Find("baz")->GetFlags().Contains(ffStatic));
  EXPECT_EQ(Functions->Find("baz")->GetVisibility(), mvPublic);
  // The label "private:" applies to the functions after it; those before it keep public
  // visibility.
  EXPECT_EQ(Functions->Find("hidden")->GetVisibility(), mvPrivate);
}

TEST(TParserTest, ImportCallsTheResolverAndIgnoresTheRest) {
  TTestFrontEnd FrontEnd;
  // "3 + )" would be a syntax error in a statement. The run passes because the tokens behind the
  // file name are dropped, and the import itself adds no statement to the program.
  ASSERT_FALSE(FrontEnd.Run("import \"lib/Shapes.klb\" 3 + )\nx = 1").Failed);
  ASSERT_EQ(FrontEnd.Importer.Imports.size(), 1u);
  EXPECT_EQ(FrontEnd.Importer.Imports[0].first, "lib/Shapes.klb");
  EXPECT_EQ(FrontEnd.Importer.Imports[0].second, (TSourcePosition{0, 7}));
  EXPECT_EQ(FrontEnd.Program(), "(x = 1)");
}

// The word is not reserved: only a string right after it makes an import.
TEST(TParserTest, ImportWithoutAStringIsAnExpression) {
  TTestFrontEnd FrontEnd;
  ASSERT_FALSE(FrontEnd.Run("import = 2").Failed);
  EXPECT_TRUE(FrontEnd.Importer.Imports.empty());
  EXPECT_EQ(FrontEnd.Program(), "(import = 2)");
}

TEST(TParserTest, ImportNamesThatClimbOutOfTheFoldersAreNotFound) {
  // A name is refused as soon as one whole path component is "..", with either slash as separator.
  // It does not matter where the path ends up: "a\..\x.klb" would lead back to x.klb and is
  // refused all the same.
  const char* const Refused[] = {"../x.klb", "a/../../x.klb", "a\\..\\x.klb", ".."};
  for (const char* Name : Refused) {
    TTestFrontEnd FrontEnd;
    const TParseRun Run = FrontEnd.Run(std::string("import \"") + Name + "\"");
    EXPECT_TRUE(Run.Failed && Run.Code == ceImportFileNotFound && Run.Position == (TSourcePosition{0, 7}))
        << Name << ": " << ParserDescribe(Run);
  }
  // Two dots pass when they are only part of a longer component, as in "a..b.klb" or "..x", or
  // follow a leading "::".
  const char* const Accepted[] = {"a..b.klb", "dir/..x/y.klb", "::../memory"};
  for (const char* Name : Accepted) {
    TTestFrontEnd FrontEnd;
    EXPECT_FALSE(FrontEnd.Run(std::string("import \"") + Name + "\"").Failed) << Name;
  }
}

// The check applies to the listener's answer, not to the name in the source. A climbing name
// mapped to "::embedded" passes and reaches the importer under the new name, while a plain "x.klb"
// mapped to a climbing one fails.
TEST(TParserTest, ImportNameIsCheckedAfterTheListenerResolvesIt) {
  TTestFrontEnd Mapped;
  Mapped.Listener->ResolvedName = "::embedded";
  EXPECT_FALSE(Mapped.Run("import \"../x.klb\"").Failed);
  EXPECT_EQ(Mapped.Importer.Imports.at(0).first, "::embedded");

  TTestFrontEnd Climbing;
  Climbing.Listener->ResolvedName = "../x.klb";
  EXPECT_EQ(Climbing.Run("import \"x.klb\"").Code, ceImportFileNotFound);
}

TEST(TParserTest, WithoutResolverAnImportIsNotFound) {
  TTestFrontEnd FrontEnd;
  // The parser is built by hand to pass a null resolver, and the tokens are chained by hand as
  // well. Each token owns its successor, so Import has to outlive the ParseStatement call.
  TParser Parser(&FrontEnd, nullptr);
  TVariableToken Import({0, 0}, "IMPORT");
  Import.SetNext(std::make_unique<TStringToken>(TSourcePosition{0, 7}, "lib.klb"));
  Import.GetNext()->SetNext(std::make_unique<TEndToken>(TSourcePosition{0, 16}));
  try {
    Parser.ParseStatement(&Import);
    // FAIL returns from the test and throws no ECompileError, so the handler below does not
    // swallow it.
    FAIL() << "import without resolver passed";
  } catch (const ECompileError& E) {
    EXPECT_EQ(E.GetCode(), ceImportFileNotFound);
  }
}

class TParserTwiceHandler : public TCustomFunctionHandler {
public:
  // Parsing only needs the name to be registered, so no expansion is supplied.
  std::unique_ptr<TExpression> Expand(TFunctionExpression&, TFormulaSection*) override { return nullptr; }
};

TEST(TParserTest, CustomFunctionCallsAreRecorded) {
  TTestFrontEnd FrontEnd;
  FrontEnd.Configuration->AddCustomFunction("TWICE", std::make_unique<TParserTwiceHandler>());
  ASSERT_FALSE(FrontEnd.Run("x = twice(1) + other(2)").Failed);
  // The name is registered as TWICE but recorded as the source spells it. The call to other is not
  // listed, since no handler is registered for it.
  EXPECT_EQ(FrontEnd.UsedCustomFunctions, std::vector<std::string>{"twice"});
}

// ---------------------------------------------------------------------------
// Depth of the descent


bool FailsTooDeep(const TParseRun& Run) {
  // The depth error shares its code with a plain missing expression, so only the message text
  // tells the two apart.
  return Run.Failed && Run.Code == ceExprExpected && Run.Message.find(NestingTooDeepText) != std::string::npos;
}

// The deep cases run on a thread with a large stack: the instrumented test
// build takes several times the stack per level that the program takes.
constexpr size_t LargeStack = 0x4000000;

void HostileNesting() {
  // Well past the cap: a few times it fails the same way as any depth beyond.
  const int32_t Levels = 4 * MaxParserDepth;
  // The third text never closes its parentheses. It must still fail as too deep, because the cap
  // is reached on the way down, before a closing parenthesis is looked for.
  const std::string Cases[] = {
      "x = a" + ParserRepeat(" + a", Levels),
      "x = " + ParserRepeat("(", Levels) + "a" + ParserRepeat(")", Levels),
      "x = " + ParserRepeat("(", Levels) + "a",
      "x = " + ParserRepeat("-", Levels) + "a",
      "x = a" + ParserRepeat(".a", Levels),
      "x = " + ParserRepeat("f(", Levels) + "a" + ParserRepeat(")", Levels),
      "x = " + ParserRepeat("a[", Levels) + "1" + ParserRepeat("]", Levels),
      "x = " + ParserRepeat("|(", Levels) + "a" + ParserRepeat(")|", Levels),
  };
  for (const std::string& Text : Cases) {
    TTestFrontEnd FrontEnd;
    const TParseRun Run = FrontEnd.Run(Text);
    // Only the start of the text is shown, since its length grows with the cap.
    EXPECT_TRUE(FailsTooDeep(Run)) << Text.substr(0, 12) << "...: " << ParserDescribe(Run);
    EXPECT_EQ(FrontEnd.Statements.GetFirst(), nullptr);
  }
}

TEST(TParserTest, HostileNestingFailsCleanly) { MeasureStack(LargeStack, HostileNesting); }

void NestingBelowTheCap() {
  // Each parenthesis costs three levels of the descent.
  const int32_t Parens = MaxParserDepth / 3 - 10;
  TTestFrontEnd Deep;
  EXPECT_FALSE(Deep.Run("x = " + ParserRepeat("(", Parens) + "a" + ParserRepeat(")", Parens)).Failed);
  EXPECT_EQ(Deep.Program(), "(x = a)");

  TTestFrontEnd TooDeep;
  EXPECT_TRUE(FailsTooDeep(TooDeep.Run("x = " + ParserRepeat("(", Parens + 20) + "a" + ParserRepeat(")", Parens + 20))));

  // An operator chain costs one level per operator.
  TTestFrontEnd Chain;
  // A chain groups from the left, so each further operator puts the tree one level deeper even
  // without parentheses. The margin of 20 on both sides keeps the test independent of the few
  // levels the statement itself takes.
  EXPECT_FALSE(Chain.Run("x = a" + ParserRepeat(" + a", MaxParserDepth - 20)).Failed);
  TTestFrontEnd LongChain;
  EXPECT_TRUE(FailsTooDeep(LongChain.Run("x = a" + ParserRepeat(" + a", MaxParserDepth + 20))));
}

TEST(TParserTest, NestingBelowTheCapParses) { MeasureStack(LargeStack, NestingBelowTheCap); }

// The deepest statements the cap lets through, parsed and freed.
void ParseDeepestStatements() {
  const int32_t Parens = MaxParserDepth / 3 - 10;
  {
    TTestFrontEnd FrontEnd;
    // Bare parentheses leave no nodes, so a minus goes into each pair to build a deep tree that
    // also has to be freed. The pairs are halved to make room for the levels of the minus.
    FrontEnd.Run("x = " + ParserRepeat("(-", Parens / 2) + "a" + ParserRepeat(")", Parens / 2));
  }
  {
    TTestFrontEnd FrontEnd;
    FrontEnd.Run("x = a" + ParserRepeat(" + a", MaxParserDepth - 20));
  }
  {
    TTestFrontEnd FrontEnd;
    // This chain goes past the cap, so the measurement also covers giving up and freeing what was
    // built until then.
    FrontEnd.Run("x = a" + ParserRepeat(" + a", 3 * MaxParserDepth));
  }
}

TEST(TParserTest, DeepestStatementsLeaveMostOfAThreadStack) {
  // A compiling thread has 4 MiB; parsing and freeing the deepest trees must
  // leave most of it to the checker and the code generator, which walk the
  // same trees.
  const size_t ThreadStack = 0x400000;
  // Measured on the large stack, so that too high a use shows up as a number in the check below
  // instead of a crash.
  const size_t Used = MeasureStack(LargeStack, ParseDeepestStatements);
  // The figure per level spreads the whole use over the cap, fixed costs included, so it is an
  // average and not the size of one frame.
  std::printf("stack used by the deepest statements: %zu bytes (%zu per level)\n", Used,
              Used / static_cast<size_t>(MaxParserDepth));
#if defined(__SANITIZE_ADDRESS__)
  // Instrumented frames say nothing about the program's.
  (void)ThreadStack;
#else
  // A quarter of 4 MiB, so parsing and freeing must stay below 1 MiB.
  EXPECT_LT(Used, ThreadStack / 4);
#endif
}

}  // namespace
