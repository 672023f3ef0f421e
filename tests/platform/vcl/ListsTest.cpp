/*
 * Exercises list boxes, check list boxes, list views and tree views through their methods alone,
 * with no window shown. Handlers on one logging object note which events arrive, in what order and
 * with which item, and also steer the controls by allowing a check, supplying a row or adding a
 * child. Most checks change the items first and then ask whether selection, checks, focus and
 * other marks are still on the same item. Indices out of range are tried as well, since some calls
 * ignore them and others raise an exception.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/rtl/TypInfo.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/StdCtrlsListBox.h"

// The list controls' bookkeeping without views: item indices and per-item
// states as items come and go, the OwnerData cache, sorting, and tree nodes.

namespace {

class TListsLog : public TObject {
public:
  std::vector<std::string> Seen;
  bool AllowCheck = true;
  int32_t DataAsked = 0;
  // Logs before answering, so a refused click also leaves an entry.
  void ClickingCheck(TObject*, bool& Allow) {
    Seen.push_back("clicking");
    Allow = AllowCheck;
  }
  void ClickCheck(TObject*) { Seen.push_back("clickcheck"); }
  // Builds the caption from the row's index and counts the request, which shows whether a row came
  // from the handler again or from the cache.
  void Data(TObject*, TListItem* Item) {
    ++DataAsked;
    Item->SetCaption("row " + std::to_string(Item->GetIndex()));
  }
  // Answers with Start + 2 without looking at any caption, so a result two rows on can have come
  // from nowhere but this handler.
  void DataFind(TObject*, TItemFind, const std::string& S, const TPoint&, void*, int32_t Start, TSearchDirection, bool,
                int32_t& Index) {
    Seen.push_back("find " + S + " from " + std::to_string(Start));
    Index = Start + 2;
  }
  // Reverses the order by negating the comparison of the captions.
  void ReverseCompare(TObject*, TListItem* A, TListItem* B, int32_t, int32_t& Compare) {
    Compare = -CompareText(A->GetCaption(), B->GetCaption());
  }
  void Deletion(TObject*, TTreeNode* Node) { Seen.push_back("deleted " + Node->GetText()); }
  // Adds a child to the node named \"lazy\" while it is being expanded; other nodes get none.
  // Expanding is allowed for both.
  void Expanding(TObject*, TTreeNode* Node, bool& Allow) {
    Seen.push_back("expanding " + Node->GetText());
    if (Node->GetText() == "lazy") Node->GetOwner()->AddChild(Node, "late child");
    Allow = true;
  }
};

TEST(ListsTest, ListBoxItemIndexOutOfRangeSelectsNothing) {
  TListBox List;
  for (const char* S : {"a", "b", "c"}) List.GetItems().Add(S);
  // With three items, 3 is the first index past the end. Each value follows another in the same
  // list, so a bad index must also drop the selection made before it.
  const struct {
    int32_t Set;
    int32_t Read;
  } Cases[] = {{1, 1}, {3, -1}, {-5, -1}, {1000000, -1}, {0, 0}, {-1, -1}, {2, 2}};
  for (const auto& Case : Cases) {
    List.SetItemIndex(Case.Set);
    EXPECT_EQ(List.GetItemIndex(), Case.Read) << "ItemIndex set to " << Case.Set;
  }
  // Unlike ItemIndex, which turns a bad index into -1, the selection of a single item raises on
  // one.
  EXPECT_THROW(List.GetSelected(3), EListError);
  EXPECT_THROW(List.SetSelected(-1, true), EListError);
  List.Clear();
  EXPECT_EQ(List.GetItemIndex(), -1);
  // In an empty list even index 0 is out of range.
  List.SetItemIndex(0);
  EXPECT_EQ(List.GetItemIndex(), -1);
}

// Traces two selected items by position: b and d start at 1 and 3, move to 2 and 4 after the
// insertion, and deleting b brings d back to 3.
TEST(ListsTest, ListBoxSelectionFollowsItsItemsThroughInsertDeleteAndMove) {
  TListBox List;
  List.SetMultiSelect(true);
  for (const char* S : {"a", "b", "c", "d"}) List.GetItems().Add(S);
  List.SetSelected(1, true);
  List.SetSelected(3, true);
  EXPECT_EQ(List.GetSelCount(), 2);
  List.GetItems().Insert(0, "first");  // b and d move down one
  EXPECT_TRUE(List.GetSelected(2));
  EXPECT_TRUE(List.GetSelected(4));
  List.GetItems().Delete(2);  // b goes with its selection
  EXPECT_EQ(List.GetSelCount(), 1);
  EXPECT_TRUE(List.GetSelected(3));
  List.GetItems().Move(3, 0);  // d to the top, still selected
  EXPECT_EQ(List.GetItems()[0], "d");
  EXPECT_TRUE(List.GetSelected(0));
  List.SetMultiSelect(false);  // the first selected item stays alone
  EXPECT_EQ(List.GetItemIndex(), 0);
  // Without multiple selection the count is -1, not 1.
  EXPECT_EQ(List.GetSelCount(), -1);
  // In single selection, selecting another item takes the selection away from the first.
  List.SetSelected(2, true);
  EXPECT_FALSE(List.GetSelected(0));
  EXPECT_EQ(List.GetItemIndex(), 2);
}

TEST(ListsTest, CheckListBoxChecksFollowItemsAndAVetoKeepsTheCheck) {
  TListsLog Log;
  TCheckListBox List;
  List.OnClickingCheck = TClickingCheckEvent(&Log, &TListsLog::ClickingCheck);
  List.OnClickCheck = TNotifyEvent(&Log, &TListsLog::ClickCheck);
  for (const char* S : {"a", "b", "c"}) List.GetItems().Add(S);
  // Set by the program, not the user. Both handlers are attached, yet the log compared below holds
  // no entry for it.
  List.SetChecked(2, true);
  // Item 2 moves to index 1 and has to bring its check along.
  List.GetItems().Delete(0);
  EXPECT_TRUE(List.GetChecked(1));
  EXPECT_FALSE(List.GetChecked(0));
  EXPECT_THROW(List.GetChecked(2), EListError);
  // The user's toggle: refused, then allowed.
  Log.AllowCheck = false;
  EXPECT_FALSE(List.ToggleCheck(0));
  EXPECT_FALSE(List.GetChecked(0));
  Log.AllowCheck = true;
  EXPECT_TRUE(List.ToggleCheck(0));
  EXPECT_TRUE(List.GetChecked(0));
  // The refused toggle logged just the question; the allowed one logged the question and then the
  // notification.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"clicking", "clicking", "clickcheck"}));
  // A disabled item is not toggled and nobody is asked.
  List.SetItemEnabled(1, false);
  EXPECT_FALSE(List.ToggleCheck(1));
  // An index past the end is refused quietly here, whereas GetChecked raises for one.
  EXPECT_FALSE(List.ToggleCheck(7));
  EXPECT_EQ(Log.Seen.size(), 3U);
}

TEST(ListsTest, ListViewStatesMoveWithTheirItems) {
  TListView View;
  View.SetMultiSelect(true);
  for (const char* S : {"c", "a", "b"}) View.GetItems().Add()->SetCaption(S);
  View.GetItems()[1]->SetSelected(true);
  View.GetItems()[2]->SetCut(true);
  View.GetItems()[2]->SetFocused(true);
  // The order is now z, c, a, b, so the selected a is at 2 and the cut and focused b at 3.
  View.GetItems().Insert(0)->SetCaption("z");
  EXPECT_TRUE(View.GetItems()[2]->GetSelected());
  EXPECT_TRUE(View.GetItems()[3]->GetCut());
  EXPECT_EQ(View.GetItemFocused(), View.GetItems()[3]);
  // Sorting keeps each state on its item.
  TListItem* A = View.GetItems()[2];
  EXPECT_TRUE(View.AlphaSort());
  EXPECT_EQ(View.GetItems()[0], A);
  EXPECT_TRUE(A->GetSelected());
  EXPECT_EQ(View.GetSelected(), A);
  TListsLog Log;
  View.OnCompare = TLVCompareEvent(&Log, &TListsLog::ReverseCompare);
  View.AlphaSort();
  EXPECT_EQ(View.GetItems()[0]->GetCaption(), "z");
  EXPECT_EQ(View.GetItems()[3], A);
  EXPECT_EQ(View.GetItemIndex(), 3);
  // The selected item takes its selection with it, and z, c, b remain.
  A->Delete();
  EXPECT_EQ(View.GetSelCount(), 0);
  EXPECT_EQ(View.GetItems().GetCount(), 3);
  EXPECT_THROW(View.GetItems()[3], EListError);
  // The last three arguments are partial match, including the start item, and wrapping round.
  // \"B\" finds b, so case does not matter.
  EXPECT_EQ(View.FindCaption(0, "B", false, true, false)->GetCaption(), "b");
  // The search begins after index 2 and finds z at 0 because it may wrap; the next search, from 1
  // without wrapping, cannot reach it.
  EXPECT_EQ(View.FindCaption(2, "z", true, false, true)->GetCaption(), "z");
  EXPECT_EQ(View.FindCaption(1, "z", true, false, false), nullptr);
}

TEST(ListsTest, OwnerDataAsksEachRowOnceUntilTheRowsChange) {
  TListsLog Log;
  TListView View;
  View.SetOwnerData(true);
  View.OnData = TLVOwnerDataEvent(&Log, &TListsLog::Data);
  View.OnDataFind = TLVOwnerDataFindEvent(&Log, &TListsLog::DataFind);
  // With OwnerData the rows are a count supplied by the program, so single items cannot be added.
  EXPECT_THROW(View.GetItems().Add(), EInvalidOperation);
  View.GetItems().SetCount(100000);
  EXPECT_EQ(View.GetItems().GetCount(), 100000);
  // Setting the count asks for no rows; a row is requested when it is first used.
  EXPECT_EQ(Log.DataAsked, 0);
  EXPECT_EQ(View.GetItems()[99999]->GetCaption(), "row 99999");
  EXPECT_EQ(View.GetItems()[99999]->GetCaption(), "row 99999");
  EXPECT_EQ(Log.DataAsked, 1);
  // Marks these rows as out of date. The next access, even one whose result is not used, asks the
  // handler again.
  View.UpdateItems(99990, 99999);
  View.GetItems()[99999];
  EXPECT_EQ(Log.DataAsked, 2);
  View.GetItems()[5]->SetSelected(true);
  EXPECT_TRUE(View.GetItems()[5]->GetSelected());
  View.GetItems().SetCount(10);  // a new count forgets items and states
  EXPECT_EQ(View.GetSelCount(), 0);
  EXPECT_THROW(View.GetItems()[10], EListError);
  // OwnerData leaves the search to OnDataFind, which returns 3 + 2 = 5. The item for row 5 is then
  // filled by the data handler like any other.
  TListItem* Found = View.FindCaption(3, "row", true, true, true);
  ASSERT_NE(Found, nullptr);
  EXPECT_EQ(Found->GetIndex(), 5);
  EXPECT_EQ(Found->GetCaption(), "row 5");
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"find row from 3"}));
}

// Add puts a node at the end of the given node's level, Insert places it just before the given
// node, and AddChild goes one level deeper. Nodes are then numbered depth first, each followed by
// its descendants before its next sibling.
TEST(ListsTest, TreeNodesAddInsertAndDepthFirstOrder) {
  TTreeView Tree;
  TTreeNodes& Nodes = Tree.GetItems();
  TTreeNode* B = Nodes.Add(nullptr, "b");
  TTreeNode* A = Nodes.Insert(B, "a");
  TTreeNode* B1 = Nodes.AddChild(B, "b1");
  // B1 is the sibling here, so b2 becomes the second child of B.
  Nodes.Add(B1, "b2");
  Nodes.AddChildObject(A, "a1", &Tree);
  Nodes.Add(nullptr, "c");
  std::vector<std::string> Order;
  for (int32_t I = 0; I < Nodes.GetCount(); ++I) Order.push_back(Nodes[I]->GetText());
  EXPECT_EQ(Order, (std::vector<std::string>{"a", "a1", "b", "b1", "b2", "c"}));
  EXPECT_EQ(Nodes[1]->GetData(), &Tree);
  EXPECT_EQ(Nodes[1]->GetLevel(), 1);
  EXPECT_EQ(B1->GetParent(), B);
  EXPECT_EQ(B1->GetNextSibling()->GetText(), "b2");
  EXPECT_TRUE(B->GetHasChildren());
  EXPECT_THROW(Nodes[6], EListError);
  // B has two children, numbered 0 and 1.
  EXPECT_THROW(B->GetItem(2), EListError);
}

TEST(ListsTest, DeletingANodeWithChildrenFreesTheSubtreeAndItsSelection) {
  TListsLog Log;
  TTreeView Tree;
  Tree.OnDeletion = TTVChangedEvent(&Log, &TListsLog::Deletion);
  TTreeNodes& Nodes = Tree.GetItems();
  TTreeNode* Top = Nodes.Add(nullptr, "top");
  TTreeNode* Mid = Nodes.AddChild(Top, "mid");
  TTreeNode* Leaf = Nodes.AddChild(Mid, "leaf");
  TTreeNode* Other = Nodes.Add(nullptr, "other");
  Tree.SetSelected(Leaf);
  EXPECT_EQ(Tree.GetSelected(), Leaf);
  Nodes.Delete(Top);
  EXPECT_EQ(Nodes.GetCount(), 1);
  EXPECT_EQ(Nodes.GetFirstNode(), Other);
  // Leaf's node is gone by now, so its pointer may be compared but no longer followed.
  EXPECT_FALSE(Nodes.IsLive(Leaf));
  EXPECT_EQ(Tree.GetSelected(), nullptr);
  // Children are reported before their parent, so a handler hears of the deepest node first.
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"deleted leaf", "deleted mid", "deleted top"}));
  // Deleting a freed node, or nullptr, does nothing.
  Nodes.Delete(Mid);
  Nodes.Delete(nullptr);
  Nodes.BeginUpdate();
  Nodes.AddChild(Other, "x");
  Nodes.AddChild(Other, "y");
  // Removes x and y but keeps Other itself, hence the count of 1.
  Other->DeleteChildren();
  Nodes.EndUpdate();
  EXPECT_EQ(Nodes.GetCount(), 1);
  Nodes.Clear();
  EXPECT_EQ(Nodes.GetCount(), 0);
}

TEST(ListsTest, LazyChildrenComeFromOnExpanding) {
  TListsLog Log;
  TTreeView Tree;
  Tree.OnExpanding = TTVExpandingEvent(&Log, &TListsLog::Expanding);
  TTreeNode* Lazy = Tree.GetItems().Add(nullptr, "lazy");
  TTreeNode* Empty = Tree.GetItems().Add(nullptr, "empty");
  // Claims children that do not exist yet. This alone neither creates a node nor raises
  // OnExpanding.
  Lazy->SetHasChildren(true);
  Empty->SetHasChildren(true);
  EXPECT_EQ(Lazy->GetCount(), 0);
  EXPECT_TRUE(Log.Seen.empty());
  // The handler runs before the node opens, and the child it adds is what allows the node to open.
  Lazy->Expand(false);
  EXPECT_TRUE(Lazy->GetExpanded());
  ASSERT_EQ(Lazy->GetCount(), 1);
  EXPECT_EQ(Lazy->GetFirstChild()->GetText(), "late child");
  // A node whose OnExpanding adds nothing has no children after all.
  Empty->Expand(false);
  EXPECT_FALSE(Empty->GetExpanded());
  EXPECT_FALSE(Empty->GetHasChildren());
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"expanding lazy", "expanding empty"}));
}

TEST(ListsTest, TreeMarksHoldOneDropTargetAndLeaveWithTheirNodes) {
  TTreeView Tree;
  TTreeNodes& Nodes = Tree.GetItems();
  TTreeNode* A = Nodes.Add(nullptr, "a");
  TTreeNode* A1 = Nodes.AddChild(A, "a1");
  TTreeNode* B = Nodes.Add(nullptr, "b");
  A1->SetCut(true);
  EXPECT_TRUE(A1->GetCut());
  EXPECT_FALSE(A->GetCut()) << "a cut node marks no other";

  A1->SetDropTarget(true);
  B->SetDropTarget(true);
  EXPECT_EQ(Tree.GetDropTarget(), B) << "one drop target per tree";
  EXPECT_FALSE(A1->GetDropTarget());
  // A1 is no longer the target, so clearing its mark must not touch the one on B.
  A1->SetDropTarget(false);
  EXPECT_EQ(Tree.GetDropTarget(), B) << "clearing another node leaves the target";
  Tree.SetDropTarget(A1);
  // Deletes the parent of the target, not the target itself.
  Nodes.Delete(A);
  EXPECT_EQ(Tree.GetDropTarget(), nullptr) << "a target below a deleted node goes with it";
  Tree.SetDropTarget(B);
  B->SetDropTarget(false);
  EXPECT_EQ(Tree.GetDropTarget(), nullptr);
}

TEST(ListsTest, VisibleNodesSkipTheChildrenOfClosedNodes) {
  TTreeView Tree;
  TTreeNodes& Nodes = Tree.GetItems();
  TTreeNode* A = Nodes.Add(nullptr, "a");
  TTreeNode* A1 = Nodes.AddChild(A, "a1");
  TTreeNode* A11 = Nodes.AddChild(A1, "a11");
  TTreeNode* A2 = Nodes.AddChild(A, "a2");
  TTreeNode* B = Nodes.Add(nullptr, "b");
  Nodes.AddChild(B, "b1");
  // Collects the visible nodes downwards, then upwards from the last one. The upward walk puts
  // each name in front, so both strings read from top to bottom and can be compared directly.
  auto Walk = [&] {
    std::string Down, Up;
    for (TTreeNode* N = A; N != nullptr; N = N->GetNextVisible()) Down += N->GetText() + " ";
    TTreeNode* Last = A;
    while (Last->GetNextVisible() != nullptr) Last = Last->GetNextVisible();
    for (TTreeNode* N = Last; N != nullptr; N = N->GetPrevVisible()) Up = N->GetText() + " " + Up;
    EXPECT_EQ(Down, Up) << "the two directions agree";
    return Down;
  };
  // New nodes start closed, so just the two top nodes are visible.
  EXPECT_EQ(Walk(), "a b ");
  A->Expand(false);
  EXPECT_EQ(Walk(), "a a1 a2 b ");
  A1->Expand(false);
  EXPECT_EQ(Walk(), "a a1 a11 a2 b ") << "the deepest open child comes before the next sibling";
  // Going up from a2 leads into the open subtree of a1, to its last visible node, and not to a1
  // itself.
  EXPECT_EQ(A2->GetPrevVisible(), A11);
  EXPECT_EQ(A11->GetNextVisible(), A2);
  // A closed parent hides its open children.
  A->Collapse(false);
  // A1 is still open at this point; visibility depends on the ancestors as well as on the direct
  // parent.
  EXPECT_EQ(Walk(), "a b ");
}

TEST(ListsTest, ListClassesAreRegistered) {
  for (const char* Name : {"TListBox", "TCheckListBox", "TListView", "TTreeView"})
    EXPECT_NE(GetClass(Name), nullptr) << Name;
  TListView View;
  // Finding the property by name shows that the class also publishes its type information.
  ASSERT_NE(GetPropInfo(View, "ViewStyle"), nullptr);
}

// One image list fills three roles. Giving up one of them must not end the view's watch on the
// list, or the other two would be left pointing at freed memory after the delete.
TEST(ListsTest, ListViewForgetsAFreedImageListServingSeveralRoles) {
  TListView View;
  auto* Images = new TImageList(nullptr);
  View.SetLargeImages(Images);
  View.SetSmallImages(Images);
  View.SetStateImages(Images);
  View.SetStateImages(nullptr);  // still the large and small list
  delete Images;
  EXPECT_EQ(View.GetLargeImages(), nullptr);
  EXPECT_EQ(View.GetSmallImages(), nullptr);
  EXPECT_EQ(View.GetStateImages(), nullptr);
}

}  // namespace
