/*
 * Builds expression nodes by hand, without a parser, and checks the type, class, arguments and
 * error texts each one reports. Some nodes fix their return type by kind, some start without a
 * type and must be given one, and others read it from a declaration they point to. Later tests
 * follow ownership: arguments move out of one node into another, and a setting hands its name and
 * value to a context. The helpers supply a shared position, a dummy literal and an exact match of
 * error messages.
 */
#include "compiler/CompExpressions.h"

#include <gtest/gtest.h>

#include "compiler/CompObjects.h"

namespace {

const TSourcePosition P{4, 2};

// Smallest concrete literal: the tests need nothing from it but the type passed to the base
// constructor. CreateConstant throws, so a node that asked for the value while reporting its type
// would fail the test.
class TTestLiteral : public TLiteral {
public:
  explicit TTestLiteral(TVariableType Type) : TLiteral(Type) {}
  std::string GetText() const override { return "0"; }
  void SetText(const std::string&) override {}
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration*) override { throw ELiteralError("unused"); }
  void Invert() override {}
};

std::unique_ptr<TExpression> Variable(const std::string& Name) {
  return std::make_unique<TVariableExpression>(P, Name);
}

// Passes only if Action throws EExpressionError with exactly this message. A normal return is
// recorded as a failure without stopping the test, and an exception of another type is not caught
// here, so it fails the test as a whole.
void ExpectError(const std::function<void()>& Action, const std::string& Message) {
  try {
    Action();
    ADD_FAILURE() << "expected: " << Message;
  } catch (const EExpressionError& E) {
    EXPECT_EQ(E.GetMessage(), Message);
  }
}

}  // namespace

TEST(CompExpressions, PredefinedSymbolsHaveTheirFixedTypes) {
  const std::pair<TVariableType, std::vector<TPredefined>> Table[] = {
      {tyComplex, {prePixel, preRandom, preScreenMax, preScreenPixel, preCenter, preZ, preDZ, preDPixel, preSA1,
                   preSA2, preSA3}},
      {tyFloat, {preLastSqr, prePi, preE, preMagn, preAngle, preStretch, preSkew, preIndex, preRandomRange}},
      {tyInt, {preMaxIter, preNumIter, preWidth, preHeight, preX, preY, preCalculationPurpose}},
      {tyBool, {preWhiteSq, preSolid}},
      {tyColor, {preColor}},
  };
  // Counting the rows shows that the table is complete: 11 complex, 9 float, 7 int, 2 bool and 1
  // color make 30. A symbol added to the compiler without a row here makes the two numbers differ.
  int Count = 0;
  for (const auto& [Type, Symbols] : Table)
    for (TPredefined Symbol : Symbols) {
      EXPECT_EQ(GetPredefinedType(Symbol), Type) << int(Symbol);
      EXPECT_EQ(TPredefinedExpression(P, Symbol).GetReturnType(), Type);
      ++Count;
    }
  EXPECT_EQ(Count, PredefinedCount);
  EXPECT_EQ(PredefinedCount, 30);
  EXPECT_EQ(UserFunctionCount, 82);
  // Pins the numeric values of the enumerators, so inserting one ahead of fnRound or tyUnknown
  // shows up here.
  EXPECT_EQ(int(fnRound), 28);
  EXPECT_EQ(int(tyUnknown), 14);
}

TEST(CompExpressions, ReturnTypesAndMisuseAsTabled) {
  TStringExpression Text(P, "abc");
  EXPECT_EQ(Text.GetReturnType(), tyString);
  EXPECT_EQ(Text.GetSpecifier(), esString);
  ExpectError([&] { Text.SetReturnType(tyInt); }, "Cannot change the type of a simple expression");

  TLiteralExpression Literal(P, std::make_unique<TTestLiteral>(tyComplex));
  EXPECT_EQ(Literal.GetReturnType(), tyComplex);
  EXPECT_THROW(TLiteralExpression(P, nullptr), EExpressionError);

  TDirectiveExpression Directive(P, daDefine, "X");
  ExpectError([&] { Directive.GetReturnType(); }, "TAbstractExpression.GetReturnType: Cannot return value");
  ExpectError([&] { Directive.SetReturnType(tyInt); }, "TAbstractExpression.SetReturnType: Cannot set value");

  // The type of a keyword node depends on the keyword: the conditions if and until are bool, this
  // is an object, and else has no value, so asking for its type throws.
  TKeywordExpression If(P, kwIf, Variable("c"));
  TKeywordExpression Until(P, kwUntil, Variable("c"));
  TKeywordExpression This(P, kwThis, nullptr);
  TKeywordExpression Else(P, kwElse, nullptr);
  EXPECT_EQ(If.GetReturnType(), tyBool);
  EXPECT_EQ(Until.GetReturnType(), tyBool);
  EXPECT_EQ(This.GetReturnType(), tyObject);
  ExpectError([&] { Else.GetReturnType(); }, "TKeywordExpression.GetReturnType: Cannot return value");
  ExpectError([&] { This.SetReturnType(tyObject); }, "TKeywordExpression.SetReturnType: Cannot set value");
  auto* Class = reinterpret_cast<TClassDeclaration*>(&Else);  // any address will do: never dereferenced
  This.SetReturnClass(Class);
  EXPECT_EQ(This.GetReturnClass(), Class);

  TParameterExpression Param(P, "bailout");
  // A parameter node starts without a type, and reading it too early is an error rather than
  // tyUnknown. Once the type is tyFloat, a class set on the node is not reported back.
  ExpectError([&] { Param.GetReturnType(); }, "TCommonExpression.GetReturnType: Value not initialized");
  Param.SetReturnType(tyFloat);
  EXPECT_EQ(Param.GetReturnType(), tyFloat);
  Param.SetReturnClass(Class);
  EXPECT_EQ(Param.GetReturnClass(), nullptr);

  TBinaryOperatorExpression Member(P, boMember, Variable("a"), Variable("b"));
  // Class and type are set separately on a member access: giving it a class leaves its type
  // uninitialized, so the next read still throws.
  Member.SetReturnClass(Class);
  EXPECT_EQ(Member.GetReturnClass(), Class);
  ExpectError([&] { Member.GetReturnType(); }, "TCommonExpression.GetReturnType: Value not initialized");

  TNewExpression New(P, std::make_unique<TFunctionExpression>(P, ""), "");
  EXPECT_EQ(New.GetReturnType(), tyObject);
  ExpectError([&] { New.SetReturnType(tyObject); }, "TNewExpression.SetReturnType: Cannot set value");

  // A cast takes its target class from the constructor and is an object from the start, with no
  // setter called first.
  TCastExpression Cast(P, 3, Class, Variable("o"));
  EXPECT_EQ(Cast.GetReturnType(), tyObject);
  EXPECT_EQ(Cast.GetReturnClass(), Class);
  EXPECT_EQ(TIsClassExpression(P, Variable("o"), boBoolEqual, 1).GetReturnType(), tyBool);
  EXPECT_EQ(TClassExpression(P, Class).GetReturnType(), tyClass);
  EXPECT_EQ(TDeclarationExpression(P, "Thing", Variable("t")).GetDeclaredType(), tyClass);
}

TEST(CompExpressions, StorageAndCallNodesAnswerFromTheirDeclarations) {
  TVariableStorage Array("values", P, tyFloat);
  Array.SetDimensions(1);
  // Without arguments the node stands for the whole array. One argument for the one dimension
  // makes it an element, so the same declaration then answers tyFloat instead of tyArray.
  TStorageExpression Whole(P, &Array, -1);
  EXPECT_EQ(Whole.GetReturnType(), tyArray);
  EXPECT_EQ(Whole.GetReturnClass(), nullptr);
  TStorageExpression Element(P, &Array, -1);
  Element.AddArgument(Variable("i"));
  EXPECT_EQ(Element.GetReturnType(), tyFloat);
  Element.SetReturnType(tyInt);  // ignored
  EXPECT_EQ(Element.GetReturnType(), tyFloat);

  TFunctionDeclaration Function("f", P, tyComplex);
  EXPECT_EQ(TFunctionCallExpression(P, &Function, -1).GetReturnType(), tyComplex);
}

TEST(CompExpressions, ArgumentsMoveIntoABuiltInFunctionNode) {
  TFunctionExpression Source(P, "sin");
  EXPECT_EQ(Source.GetArgumentCount(), 0);
  EXPECT_THROW(Source.GetArgument(0), EListError);
  // Raw pointers kept for identity checks. The nodes themselves belong to Source at first and to
  // BuiltIn after the move.
  TExpression* Args[3];
  for (int I = 0; I < 3; ++I) {
    auto Arg = Variable("a" + std::to_string(I));
    Args[I] = Arg.get();
    Source.AddArgument(std::move(Arg));
  }
  auto BuiltIn = std::make_unique<TBuiltInFunctionExpression>(Source, fnSin);
  EXPECT_EQ(BuiltIn->GetPosition(), P);
  EXPECT_EQ(BuiltIn->GetSpecifier(), esBuiltInFunction);
  ASSERT_EQ(BuiltIn->GetArgumentCount(), 3);
  for (int I = 0; I < 3; ++I) {
    EXPECT_EQ(BuiltIn->GetArgument(I), Args[I]);
    // Source keeps its three slots, now empty: index 0 gives null here, whereas it threw
    // EListError before any argument was added.
    EXPECT_EQ(Source.GetArgument(I), nullptr);
  }

  // SetArgument hands the old argument back instead of freeing it.
  std::unique_ptr<TExpression> Old = BuiltIn->SetArgument(1, Variable("new"));
  EXPECT_EQ(Old.get(), Args[1]);
  // With three arguments the valid indexes are 0 to 2. SetArgument replaces an existing slot and
  // does not append, so index 3 throws.
  EXPECT_THROW(BuiltIn->SetArgument(3, nullptr), EListError);

  TBuiltInFunctionExpression One(P, fnSqr, Variable("x"));
  EXPECT_EQ(One.GetArgumentCount(), 1);
}

TEST(CompExpressions, SettingApplyGoesToTheContext) {
  // Records what Apply passes on, so the test can compare name and pointer without a real
  // parameter list.
  struct TContext : ISettingExpressionContext {
    std::string Name;
    TConstant* Value = nullptr;
    TParamList* GetParamList() override { return nullptr; }
    void ApplySetting(const std::string& N, TConstant* V) override {
      Name = N;
      Value = V;
    }
  } Context;
  // The position differs from P on purpose of the check below: a setting has no position argument
  // and reports that of its value expression. This is also why a null value is refused in the last
  // line of the test.
  TSettingExpression Setting("PRECISION", std::make_unique<TVariableExpression>(TSourcePosition{9, 1}, "p"), tyInt);
  EXPECT_EQ(Setting.GetPosition(), (TSourcePosition{9, 1}));
  EXPECT_TRUE(Setting.AllowsParameters());
  EXPECT_EQ(Setting.GetOrder(), 0);
  auto* Marker = reinterpret_cast<TConstant*>(&Setting);  // identity only
  Setting.Apply(&Context, Marker);
  EXPECT_EQ(Context.Name, "PRECISION");
  EXPECT_EQ(Context.Value, Marker);
  EXPECT_THROW(TSettingExpression("X", nullptr, tyInt), EExpressionError);
}
