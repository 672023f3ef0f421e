/*
 * Checks the linked list of statements, above all where it places statements and section labels
 * that are inserted later, and then the stack of open constructs and the description of a section.
 * The placement tests build a short list, insert into it and compare the complete order through
 * Words, which gives one word per node. Labels carry only a pointer to their section, so the
 * fixture owns the sections and the list owns the expressions.
 */
#include "compiler/CompClassesStatements.h"

#include <gtest/gtest.h>

#include "compiler/CompClassesSections.h"

namespace {

// A setting whose order the test chooses freely, since InsertAtStart sorts settings by GetOrder.
// The variable "v" is only there to give the base class a value expression.
class TOrderedSetting : public TSettingExpression {
public:
  TOrderedSetting(const std::string& Name, int32_t Order)
      : TSettingExpression(Name, std::make_unique<TVariableExpression>(TSourcePosition{}, "v"), tyInt),
        FOrder(Order) {}
  int32_t GetOrder() const override { return FOrder; }

private:
  int32_t FOrder;
};

std::unique_ptr<TExpression> Statement(const std::string& Name) {
  return std::make_unique<TVariableExpression>(TSourcePosition{}, Name);
}

// One word per node: the section's name, the setting's or variable's name,
// "$" + directive name, "<array>" for an array initialisation.
std::vector<std::string> Words(const TExpressionList& List) {
  std::vector<std::string> Result;
  for (TExpressionNode* Node = List.GetFirst(); Node != nullptr; Node = Node->Next) {
    TExpression* E = Node->Expression.get();
    // Tested first because dynamic_cast of a null pointer gives null in each branch below, and an
    // empty node would then vanish from the result. An expression of a type not listed here adds
    // no word at all.
    if (E == nullptr)
      Result.push_back("-");
    else if (auto* S = dynamic_cast<TSectionExpression*>(E))
      Result.push_back(S->GetSection()->GetName());
    else if (auto* Set = dynamic_cast<TSettingExpression*>(E))
      Result.push_back(Set->GetName());
    else if (auto* V = dynamic_cast<TVariableExpression*>(E))
      Result.push_back(V->GetName());
    else if (auto* D = dynamic_cast<TDirectiveExpression*>(E))
      Result.push_back("$" + D->GetName());
    else if (dynamic_cast<TArrayInitExpression*>(E))
      Result.push_back("<array>");
  }
  return Result;
}

using TWords = std::vector<std::string>;

class StatementListTest : public ::testing::Test {
protected:
  // Declared before List, so the sections are destroyed after it and the labels' pointers stay
  // valid for the list's whole life.
  TFormulaSection Global{"GLOBAL", stGlobalCode};
  TFormulaSection Init{"INIT", stCode};
  TFormulaSection Loop{"LOOP", stCode};
  TFormulaSection Default{"DEFAULT", stParamSettings};
  TExpressionList List;

  void AddLabel(TFormulaSection& Section, int32_t Line = 0) {
    List.Add(std::make_unique<TSectionExpression>(TSourcePosition{Line, 0}, &Section));
  }
};

}  // namespace

// The list begins with a plain statement, so the insertion goes to the very front and does not
// look ahead to INIT.
TEST_F(StatementListTest, InsertAtStartWithoutALabelGoesToTheHead) {
  List.Add(Statement("a"));
  AddLabel(Init);
  List.InsertAtStart(Statement("new"), spAfterGlobal);
  EXPECT_EQ(Words(List), (TWords{"new", "a", "INIT"}));
}

// The directive and the empty node at the front are passed over to reach the GLOBAL label. With
// spAfterGlobal the search goes on to the next label, INIT, and then past its array initialisation
// and setting, so "new" lands just before "i".
TEST_F(StatementListTest, InsertAtStartAfterGlobalSkipsToTheNextLabelAndItsSettings) {
  List.Add(std::make_unique<TDirectiveExpression>(TSourcePosition{}, daDefine, "D"));
  List.Add(nullptr);
  AddLabel(Global);
  List.Add(Statement("g"));
  AddLabel(Init);
  List.Add(std::make_unique<TArrayInitExpression>(Statement("arr"), nullptr));
  List.Add(std::make_unique<TOrderedSetting>("s0", 0));
  List.Add(Statement("i"));
  List.InsertAtStart(Statement("new"), spAfterGlobal);
  EXPECT_EQ(Words(List), (TWords{"$D", "-", "GLOBAL", "g", "INIT", "<array>", "s0", "new", "i"}));

  // With spBeforeGlobal the first label is the target even though it is GLOBAL, so the statement
  // becomes the first one of that section.
  List.InsertAtStart(Statement("before"), spBeforeGlobal);
  EXPECT_EQ(Words(List), (TWords{"$D", "-", "GLOBAL", "before", "g", "INIT", "<array>", "s0", "new", "i"}));
}

// With no later label to move on to, spAfterGlobal falls back to the start of the global section.
TEST_F(StatementListTest, GlobalWithoutALaterSectionKeepsTheStatement) {
  AddLabel(Global);
  List.Add(Statement("g"));
  List.InsertAtStart(Statement("new"), spAfterGlobal);
  EXPECT_EQ(Words(List), (TWords{"GLOBAL", "new", "g"}));
}

// A setting goes in front of the first one whose order is not higher: "another1" with order 1
// passes "two" and stops before "one". A plain statement goes behind all settings but before the
// code, hence "plain" before "x".
TEST_F(StatementListTest, SettingsOfHigherOrderFirstNewestFirstAmongEquals) {
  AddLabel(Default);
  List.Add(Statement("x"));
  List.InsertAtStart(std::make_unique<TOrderedSetting>("first0", 0), spAfterGlobal);
  List.InsertAtStart(std::make_unique<TOrderedSetting>("second0", 0), spAfterGlobal);
  List.InsertAtStart(std::make_unique<TOrderedSetting>("one", 1), spAfterGlobal);
  List.InsertAtStart(std::make_unique<TOrderedSetting>("two", 2), spAfterGlobal);
  List.InsertAtStart(std::make_unique<TOrderedSetting>("another1", 1), spAfterGlobal);
  List.InsertAtStart(Statement("plain"), spAfterGlobal);
  EXPECT_EQ(Words(List), (TWords{"DEFAULT", "two", "another1", "one", "second0", "first0", "plain", "x"}));
}

TEST_F(StatementListTest, FindOrInsertSectionCreatesOneLabelBeforeTheGivenOne) {
  AddLabel(Init, 1);
  List.Add(Statement("i"));
  AddLabel(Default, 7);
  // GLOBAL has no label in the list, so there is no place for LOOP: the answer is null and nothing
  // is inserted.
  EXPECT_EQ(List.FindOrInsertSection(&Loop, &Global), nullptr);

  TExpressionNode* Node = List.FindOrInsertSection(&Loop, &Default);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Node->Expression->GetPosition(), (TSourcePosition{7, 0}));
  // LOOP is present now, so the same call finds that node and adds no second label.
  EXPECT_EQ(List.FindOrInsertSection(&Loop, &Default), Node);
  EXPECT_EQ(Words(List), (TWords{"INIT", "i", "LOOP", "DEFAULT"}));

  // Before the very first label: the new label becomes the head.
  List.FindOrInsertSection(&Global, &Init);
  EXPECT_EQ(Words(List), (TWords{"GLOBAL", "INIT", "i", "LOOP", "DEFAULT"}));
}

TEST_F(StatementListTest, RemoveKeepsTheLastNodeRight) {
  TExpressionNode* A = List.Add(Statement("a"));
  TExpressionNode* B = List.Add(Statement("b"));
  // Remove takes the predecessor and the node itself. Taking out the tail must move the last
  // pointer back to A, or the next Add would append behind a freed node.
  List.Remove(A, B);
  EXPECT_EQ(List.GetLast(), A);
  List.Add(Statement("c"));
  EXPECT_EQ(Words(List), (TWords{"a", "c"}));
  // A null node is ignored; a null predecessor with a node, as in the next call, removes the head.
  List.Remove(nullptr, nullptr);
  List.Remove(nullptr, List.GetFirst());
  EXPECT_EQ(Words(List), (TWords{"c"}));
  List.InsertAfter(nullptr, Statement("head"));
  List.InsertAfter(List.GetLast(), Statement("tail"));
  EXPECT_EQ(Words(List), (TWords{"head", "c", "tail"}));
  EXPECT_EQ(List.GetLast()->Expression->GetSpecifier(), esVariable);
  List.Clear();
  EXPECT_EQ(List.GetFirst(), nullptr);
  EXPECT_EQ(List.GetLast(), nullptr);
}

TEST(CompConstructList, PushPopAndTopKind) {
  TConstructList Stack;
  EXPECT_EQ(Stack.GetTop(), nullptr);
  // Pop on an empty stack does nothing.
  Stack.Pop();
  Stack.Push(kwIf);
  Stack.Push(kwWhile);
  EXPECT_EQ(Stack.GetTop()->Kind, kwWhile);
  EXPECT_EQ(Stack.GetTop()->Value1, 0);
  Stack.Pop();
  // GetTop gives access to the entry itself, so an open construct can change its kind in place
  // without a pop and push.
  Stack.GetTop()->Kind = kwElse;
  EXPECT_EQ(Stack.GetTop()->Kind, kwElse);
  Stack.Push(kwRepeat);
  Stack.Clear();
  EXPECT_EQ(Stack.GetTop(), nullptr);
}

TEST(CompFormulaSection, ChildrenSetsAndSettings) {
  TFormulaSection Section("DEFAULT", stParamSettings);
  TFormulaSection Next("SWITCH", stSettings);
  // Only the address is kept: Next is a local object here, so the section must not delete its
  // children.
  Section.AddChild(&Next);
  EXPECT_EQ(Section.GetChild(0), &Next);
  EXPECT_THROW(Section.GetChild(1), EListError);
  // Readable and writable symbols are separate sets; preZ is added to the second only and must not
  // show up in the first.
  Section.AddReadable(TPredefinedSet{prePi, preSA3});
  Section.AddWritable(TPredefinedSet{preZ});
  EXPECT_TRUE(Section.IsReadable(preSA3));
  EXPECT_FALSE(Section.IsReadable(preZ));
  EXPECT_TRUE(Section.IsWritable(preZ));
  Section.AddSetting("PRECISION", tyInt);
  Section.AddStringSetting("TYPE");
  // Settings are found without regard to case, and an unknown name gives null. A string setting
  // has no value type, so it reports tyUnknown next to its kind.
  ASSERT_NE(Section.FindSetting("precision"), nullptr);
  EXPECT_EQ(Section.FindSetting("Precision")->GetValueType(), tyInt);
  EXPECT_EQ(Section.FindSetting("type")->GetKind(), fssString);
  EXPECT_EQ(Section.FindSetting("type")->GetValueType(), tyUnknown);
  EXPECT_EQ(Section.FindSetting("PERTURB"), nullptr);
}
