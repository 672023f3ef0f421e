/*
 * Checks how tokens own each other and their literals. A token owns the one after it, so freeing
 * the first frees the chain; a literal token owns its literal until TakeLiteral hands it over. A
 * counting literal makes the frees visible.
 */
#include "compiler/CompTokens.h"

#include <gtest/gtest.h>

namespace {

// Counts live instances so that a test sees what a chain frees.
class TCountedLiteral : public TLiteral {
public:
  // Shared by the whole test program, so a test sets it to zero before counting.
  static inline int Alive = 0;
  TCountedLiteral() : TLiteral(tyInt) { ++Alive; }
  ~TCountedLiteral() override { --Alive; }
  std::string GetText() const override { return "1"; }
  void SetText(const std::string&) override {}
  std::unique_ptr<TConstant> CreateConstant(TFloatConfiguration*) override { throw ELiteralError("no constants here"); }
  void Invert() override {}
};

}  // namespace

TEST(CompTokens, FreeingTheFirstTokenFreesTheChainButNotATakenLiteral) {
  TCountedLiteral::Alive = 0;
  std::unique_ptr<TLiteral> Taken;
  {
    auto First = std::make_unique<TVariableToken>(TSourcePosition{2, 4}, "Zeta");
    auto Literal = std::make_unique<TLiteralToken>(TSourcePosition{2, 9}, std::make_unique<TCountedLiteral>());
    auto Second = std::make_unique<TLiteralToken>(TSourcePosition{2, 11}, std::make_unique<TCountedLiteral>());
    // Built from the back, since SetNext takes its argument over and Second can no longer be
    // reached through its own pointer once moved.
    Second->SetNext(std::make_unique<TEndToken>(TSourcePosition{2, 12}));
    Literal->SetNext(std::move(Second));
    // Moving the unique_ptr leaves the token where it is, so this pointer stays valid.
    TLiteralToken* LiteralToken = Literal.get();
    First->SetNext(std::move(Literal));
    EXPECT_EQ(TCountedLiteral::Alive, 2);

    // The token keeps pointing at the literal after giving it away, and a second take throws.
    Taken = LiteralToken->TakeLiteral();
    EXPECT_FALSE(LiteralToken->GetOwnsLiteral());
    EXPECT_EQ(LiteralToken->GetLiteral(), Taken.get());
    EXPECT_THROW(LiteralToken->TakeLiteral(), EInternalCompilerError);

    EXPECT_EQ(First->GetName(), "Zeta");
    EXPECT_EQ(First->GetKind(), tsVariable);
    EXPECT_EQ(First->GetPosition(), (TSourcePosition{2, 4}));
    EXPECT_EQ(First->GetNext()->GetNext()->GetNext()->GetKind(), tsEnd);
  }
  // The chain is gone: the literal of Second died with it, the other one lives on in Taken.
  EXPECT_EQ(TCountedLiteral::Alive, 1);
  EXPECT_EQ(Taken->GetText(), "1");
  Taken.reset();
  EXPECT_EQ(TCountedLiteral::Alive, 0);
}

TEST(CompTokens, EachClassSetsItsKind) {
  const TSourcePosition P{0, 0};
  struct TCase {
    std::unique_ptr<TToken> Token;
    TTokenSpecifier Kind;
  };
  TCase Cases[] = {
      {std::make_unique<TEndToken>(P), tsEnd},
      {std::make_unique<TLabelToken>(P, "LOOP"), tsLabel},
      {std::make_unique<TLiteralToken>(P, nullptr), tsLiteral},
      {std::make_unique<TSymbolToken>(P, symDot), tsSymbol},
      {std::make_unique<TKeywordToken>(P, kwEndHeading), tsKeyword},
      {std::make_unique<TFunctionToken>(P, "sin"), tsFunction},
      {std::make_unique<TVariableToken>(P, "z"), tsVariable},
      {std::make_unique<TPredefinedToken>(P, preSA3), tsPredefined},
      {std::make_unique<TParameterToken>(P, "bailout"), tsParameter},
      {std::make_unique<TUserFunctionToken>(P, "fn1"), tsUserFunction},
      {std::make_unique<TStringToken>(P, "a b"), tsString},
      {std::make_unique<TDirectiveToken>(P, dvEndIf), tsDirective},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(C.Token->GetKind(), C.Kind);
    EXPECT_EQ(C.Token->GetNext(), nullptr);
  }
}

TEST(CompTokens, AVeryLongChainIsFreedWithoutRecursion) {
  auto First = std::make_unique<TEndToken>(TSourcePosition{});
  TToken* Last = First.get();
  for (int I = 0; I < 200000; ++I) {
    Last->SetNext(std::make_unique<TSymbolToken>(TSourcePosition{0, I}, symPlus));
    Last = Last->GetNext();
  }
  // Nested unique_ptr destructors would recurse once per token and could exhaust the stack at
  // 200000, so reaching SUCCEED is the result.
  First.reset();
  SUCCEED();
}
