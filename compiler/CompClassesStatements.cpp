/*
 * Keeps statements in a singly linked list whose nodes own their expressions; section labels are
 * ordinary nodes standing in front of their statements. New nodes are all linked in by
 * InsertAfter, which keeps FLast right. Nodes don't know their predecessor, so removal needs it
 * from the caller. A separate stack of constructs follows at the end.
 */
#include "compiler/CompClassesStatements.h"

#include "compiler/CompClassesSections.h"

TExpressionList::~TExpressionList() { Clear(); }

// In an empty list FLast is null, which InsertAfter takes as the front.
TExpressionNode* TExpressionList::Add(std::unique_ptr<TExpression> Expression) {
  return InsertAfter(FLast, std::move(Expression));
}

TExpressionNode* TExpressionList::InsertAfter(TExpressionNode* Node, std::unique_ptr<TExpression> Expression) {
  auto* NewNode = new TExpressionNode{std::move(Expression), nullptr};
  if (Node == nullptr) {
    NewNode->Next = FFirst;
    FFirst = NewNode;
  } else {
    NewNode->Next = Node->Next;
    Node->Next = NewNode;
  }
  if (NewNode->Next == nullptr) FLast = NewNode;
  return NewNode;
}

namespace {

bool Holds(const TExpressionNode* Node, TExpressionSpecifier Specifier) {
  return Node != nullptr && Node->Expression && Node->Expression->GetSpecifier() == Specifier;
}

}  // namespace

TExpressionNode* TExpressionList::InsertAtStart(std::unique_ptr<TExpression> Expression,
                                                TExpressionAddStartPosition Start) {
  TExpressionNode* Node = FFirst;
  while (Node != nullptr && (!Node->Expression || Node->Expression->GetSpecifier() == esDirective))
    Node = Node->Next;
  // Without a section label the expression goes to the very front, even before the directives just
  // skipped.
  if (!Holds(Node, esSection)) return InsertAfter(nullptr, std::move(Expression));

  auto* Section = static_cast<TSectionExpression*>(Node->Expression.get())->GetSection();
  if (Start == spAfterGlobal && Section != nullptr && Section->GetSectionType() == stGlobalCode) {
    TExpressionNode* Later = Node->Next;
    while (Later != nullptr && !Holds(Later, esSection)) Later = Later->Next;
    // With no section after the global one, the insertion stays in the global section.
    if (Later != nullptr) Node = Later;
  }

  // Settings stand in descending order: 4 added to 5, 3 passes 5 and stops at 3. Among equals the
  // newest comes first. Other expressions go behind the array initialisations and settings.
  if (Expression && Expression->GetSpecifier() == esSetting) {
    const int32_t Order = static_cast<TSettingExpression*>(Expression.get())->GetOrder();
    while (Holds(Node->Next, esSetting) &&
           static_cast<TSettingExpression*>(Node->Next->Expression.get())->GetOrder() > Order)
      Node = Node->Next;
  } else {
    while (Holds(Node->Next, esArrayInit) || Holds(Node->Next, esSetting)) Node = Node->Next;
  }
  return InsertAfter(Node, std::move(Expression));
}

// The scan stops at whichever label comes first, so Section is found only if it stands before
// BeforeSection. Null means neither label exists.
TExpressionNode* TExpressionList::FindOrInsertSection(TFormulaSection* Section, TFormulaSection* BeforeSection) {
  TExpressionNode* Previous = nullptr;
  for (TExpressionNode* Node = FFirst; Node != nullptr; Previous = Node, Node = Node->Next) {
    if (!Holds(Node, esSection)) continue;
    auto* Label = static_cast<TSectionExpression*>(Node->Expression.get());
    if (Label->GetSection() == Section) return Node;
    if (Label->GetSection() == BeforeSection)
      return InsertAfter(Previous, std::make_unique<TSectionExpression>(Label->GetPosition(), Section));
  }
  return nullptr;
}

// Previous must be the direct predecessor, and null only for the first node; otherwise the nodes
// between are lost.
void TExpressionList::Remove(TExpressionNode* Previous, TExpressionNode* Node) {
  if (Node == nullptr) return;
  if (Previous == nullptr)
    FFirst = Node->Next;
  else
    Previous->Next = Node->Next;
  if (FLast == Node) FLast = Previous;
  delete Node;
}

void TExpressionList::Clear() {
  while (FFirst != nullptr) {
    TExpressionNode* Node = FFirst;
    FFirst = Node->Next;
    delete Node;
  }
  FLast = nullptr;
}

void TConstructList::Push(int32_t Kind) { FTop = new TConstructNode{FTop, Kind, 0, 0}; }

void TConstructList::Pop() {
  if (FTop == nullptr) return;
  TConstructNode* Node = FTop;
  FTop = Node->Next;
  delete Node;
}

void TConstructList::Clear() {
  while (FTop != nullptr) Pop();
}
