#include "platform/vcl/VirtualTrees.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"

// The string tree's outline binding without a display: the tree's handle is
// a stand-in outline that answers the selected row and the items by row,
// events reach the tree through the framework's callback as the outline
// sends them, and the tree's reloads of the outline are counted.

namespace {

class TTreesFakeOutline : public OVObject {
public:
  static TTreesFakeOutline* Create() { return new TTreesFakeOutline; }
  std::vector<void*> Rows;  // prOutlineItem by row
  int64_t SelectedRow = -1;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override {
    if (Id == prReference) {
      OVObject::getProp(Id, Index, Writer);
    } else if (Id == prOutlineItem) {
      auto* Item = static_cast<OVHandle>(Index >= 0 && size_t(Index) < Rows.size() ? Rows[size_t(Index)] : nullptr);
      Writer.writeHandle(Item);
    } else if (Id == prTableSelectedIndex) {
      Writer.writeInteger(SelectedRow);
    }
    // Every other property reads as the reader's neutral value.
  }
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override {
    if (Id == prReference) OVObject::setProp(Id, Index, Reader);
    if (Id == prTableSelectedIndex) Reader.readInteger(SelectedRow);
  }

protected:
  ~TTreesFakeOutline() override = default;
};

class TTreesTestTree : public TVirtualStringTree {
public:
  TTreesTestTree() {
    OnGetText = TVSTGetTextEvent(this, &TTreesTestTree::Text);
    OnInitNode = TVTInitNodeEvent(this, &TTreesTestTree::InitNode);
    OnInitChildren = TVTInitChildrenEvent(this, &TTreesTestTree::InitChildren);
  }
  TTreesFakeOutline* Outline = nullptr;
  int32_t Reloads = 0;
  std::vector<std::string> Seen;
  // Top-level nodes get this many children (through OnInitChildren).
  uint32_t Children = 0;
  std::function<void()> DuringText;
  std::function<void()> DuringInit;  // in OnInitNode and OnInitChildren

  // What the outline sends, through the framework's callback.
  int64_t Send(int64_t Id, void* Data) { return Outline->sendEvent(Id, Data); }
  OVOutlineData Ask(void* Item, int64_t Request, int64_t Index = 0) {
    OVOutlineData Data{};
    Data.item = Item;
    Data.request = Request;
    Data.index = Index;
    Send(evOutlineData, &Data);
    return Data;
  }
  void* Item(PVirtualNode Node) { return ItemOf(Node); }
  // The node at Index of Parent's children, walked without the cursor.
  PVirtualNode Child(PVirtualNode Parent, uint32_t Index) {
    PVirtualNode N = GetFirstChild(Parent);
    while (N != nullptr && Index-- > 0) N = GetNextSibling(N);
    return N;
  }

protected:
  OVHandle CreateNativeView(const CGRect&) override { return Outline = TTreesFakeOutline::Create(); }
  void ReloadOutline() override {
    ++Reloads;
    TVirtualStringTree::ReloadOutline();
  }

private:
  void Text(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, TVSTTextType, std::string& S) {
    if (DuringText) DuringText();
    S = "node " + std::to_string(Node->Index) + " column " + std::to_string(Column);
  }
  void InitNode(TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& States) {
    Seen.push_back("init " + std::to_string(Node->Index) + (Parent == nullptr ? " top" : " child"));
    if (DuringInit) DuringInit();
    if (Parent == nullptr && Children > 0) States.Include(ivsHasChildren);
  }
  void InitChildren(TBaseVirtualTree*, PVirtualNode Node, uint32_t& Count) {
    Seen.push_back("children " + std::to_string(Node->Index));
    if (DuringInit) DuringInit();
    Count = Children;
  }
};

int64_t TreesAddress(const void* Item) {
  return Item == nullptr ? 0 : CFNumberGetSInt64Value(static_cast<CFNumberRef>(Item));
}

}  // namespace

TEST(VirtualTreesTest, TheChildCursorStepsOnFromTheLastChildAndRestartsForAnotherParentOrALowerIndex) {
  TTreesTestTree Tree;
  Tree.Children = 8;
  Tree.SetRootNodeCount(2);
  Tree.HandleNeeded();
  ASSERT_NE(Tree.Outline, nullptr);
  PVirtualNode A = Tree.Child(Tree.GetRootNode(), 0);
  PVirtualNode B = Tree.Child(Tree.GetRootNode(), 1);
  struct TCase {
    char Parent;
    int64_t Index;
    int64_t Steps;  // sibling steps this request costs
  };
  const TCase Cases[] = {
      {'A', 0, 0}, {'A', 1, 1}, {'A', 2, 1},  // in order: one step each
      {'A', 5, 3},                            // forward from the cursor
      {'A', 5, 0},                            // the same child again
      {'A', 2, 2},                            // lower: from the first child
      {'B', 3, 3},                            // another parent: from its first
      {'A', 3, 3},  {'A', 8, 5},              // past the end: nothing, walked to it
      {'A', 7, 7},  {'A', 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(1, Case.Parent) + " child " + std::to_string(Case.Index));
    PVirtualNode Parent = Case.Parent == 'A' ? A : B;
    const int64_t Before = Tree.GetCursorSteps();
    const OVOutlineData Answer = Tree.Ask(Tree.Item(Parent), 2, Case.Index);
    EXPECT_EQ(Tree.GetCursorSteps() - Before, Case.Steps);
    PVirtualNode Expected = Tree.Child(Parent, uint32_t(Case.Index));
    EXPECT_EQ(TreesAddress(Answer.child), reinterpret_cast<intptr_t>(Expected));
    // One number object per node for its whole life.
    if (Expected != nullptr) {
      EXPECT_EQ(Answer.child, Tree.Item(Expected));
    }
  }
}

TEST(VirtualTreesTest, AHundredThousandChildrenOfOneNodeAreHandedOutInOneWalk) {
  constexpr uint32_t Count = 100000;
  TTreesTestTree Tree;
  Tree.Children = Count;
  Tree.SetRootNodeCount(1);
  Tree.HandleNeeded();
  void* Parent = Tree.Ask(nullptr, 2, 0).child;
  ASSERT_EQ(Tree.Ask(Parent, 1).count, Count);
  const int64_t Before = Tree.GetCursorSteps();
  void* Last = nullptr;
  for (uint32_t I = 0; I < Count; ++I) Last = Tree.Ask(Parent, 2, I).child;
  EXPECT_EQ(Tree.GetCursorSteps() - Before, Count - 1);
  EXPECT_EQ(TreesAddress(Last), reinterpret_cast<intptr_t>(Tree.GetRootNode()->FirstChild->LastChild));
  // Freed all at once (the outline is reloaded: it lets go of the items).
  Tree.SetRootNodeCount(0);
  EXPECT_EQ(Tree.Ask(nullptr, 1).count, 0);
}

// Nodes are made in blocks of several thousand and freed one by one: a level
// thinned out in the middle, cut at the end and grown again keeps its order
// and indices (the sanitizers see any node used after its block went, or a
// block never freed).
TEST(VirtualTreesTest, ALevelMadeInBlocksThinsOutShrinksAndGrowsInOrder) {
  TTreesTestTree Tree;
  Tree.SetRootNodeCount(10000);
  PVirtualNode Root = Tree.GetRootNode();
  // Every third node of the first 9000 goes (3000 nodes, across blocks).
  std::vector<PVirtualNode> Doomed;
  for (PVirtualNode N = Tree.GetFirstChild(Root); N != nullptr && N->Index < 9000; N = Tree.GetNextSibling(N))
    if (N->Index % 3 == 1) Doomed.push_back(N);
  for (PVirtualNode N : Doomed) Tree.DeleteNode(N);
  ASSERT_EQ(Root->ChildCount, 7000u);
  Tree.SetRootNodeCount(4000);  // the last 3000 go
  Tree.SetRootNodeCount(9000);  // 5000 new ones
  uint32_t Expected = 0;
  PVirtualNode Previous = nullptr;
  for (PVirtualNode N = Tree.GetFirstChild(Root); N != nullptr; N = Tree.GetNextSibling(N)) {
    ASSERT_EQ(N->Index, Expected);
    ASSERT_EQ(N->Parent, Root);
    ASSERT_EQ(N->PrevSibling, Previous);
    Previous = N;
    ++Expected;
  }
  EXPECT_EQ(Expected, 9000u);
  EXPECT_EQ(Root->LastChild, Previous);
  Tree.SetRootNodeCount(0);
  EXPECT_EQ(Root->FirstChild, nullptr);
}

TEST(VirtualTreesTest, ANodeFreedWhileTheOutlineHoldsItsItemIsAnsweredEmptyAndLeavesNoCursor) {
  TTreesTestTree Tree;
  Tree.SetRootNodeCount(6);
  Tree.HandleNeeded();
  EXPECT_EQ(TreesAddress(Tree.Ask(nullptr, 2, 4).child), reinterpret_cast<intptr_t>(Tree.Child(Tree.GetRootNode(), 4)));
  void* Held = Tree.Ask(nullptr, 2, 5).child;  // the cursor is node 5
  ASSERT_NE(Held, nullptr);
  // Freed inside an outline event (as a handler may do): nothing reloads,
  // so the outline still shows the items of the freed nodes.
  Tree.DuringText = [&] { Tree.SetRootNodeCount(3); };
  const int32_t Reloads = Tree.Reloads;
  const OVOutlineData Text = Tree.Ask(Tree.Item(Tree.Child(Tree.GetRootNode(), 0)), 4);
  ASSERT_NE(Text.text, nullptr);
  CFRelease(Text.text);
  Tree.DuringText = nullptr;
  EXPECT_EQ(Tree.Reloads, Reloads);
  EXPECT_EQ(Tree.GetRootNodeCount(), 3u);
  // The released item is nobody's: asked about, it answers nothing.
  const OVOutlineData Count = Tree.Ask(Held, 1);
  EXPECT_EQ(Count.count, 0);
  EXPECT_EQ(Tree.Ask(Held, 8).expandable, 0);
  // The cursor went with its node: the next child is walked to afresh.
  const int64_t Before = Tree.GetCursorSteps();
  EXPECT_EQ(TreesAddress(Tree.Ask(nullptr, 2, 2).child), reinterpret_cast<intptr_t>(Tree.Child(Tree.GetRootNode(), 2)));
  EXPECT_EQ(Tree.GetCursorSteps() - Before, 2);
  EXPECT_EQ(Tree.Ask(nullptr, 2, 4).child, nullptr);
}

TEST(VirtualTreesTest, ANodeMarkedWithChildrenIsInitialisedWithItsChildrenOnTheFirstQuestion) {
  TTreesTestTree Tree;
  Tree.Children = 3;
  Tree.SetRootNodeCount(2);
  Tree.HandleNeeded();
  EXPECT_EQ(Tree.Ask(nullptr, 1).count, 2);
  void* Second = Tree.Ask(nullptr, 2, 1).child;
  EXPECT_TRUE(Tree.Seen.empty());  // handing out an item initialises nothing
  EXPECT_EQ(Tree.Ask(Second, 8).expandable, -1);
  EXPECT_EQ(Tree.Seen, (std::vector<std::string>{"init 1 top", "children 1"}));
  EXPECT_EQ(Tree.Ask(Second, 1).count, 3);
  OVOutlineData Text = Tree.Ask(Tree.Ask(Second, 2, 2).child, 4);
  ASSERT_NE(Text.text, nullptr);
  EXPECT_EQ(GetCFStringText(Text.text), "node 2 column -1");
  CFRelease(Text.text);
  EXPECT_EQ(Tree.Seen, (std::vector<std::string>{"init 1 top", "children 1", "init 2 child"}));
  // A leaf: not expandable, no children asked.
  EXPECT_EQ(Tree.Ask(Tree.Ask(Second, 2, 0).child, 8).expandable, 0);
}

TEST(VirtualTreesTest, ARepaintRequestReloadsTheOutlineOnlyOutsideItsQuestions) {
  TTreesTestTree Tree;
  Tree.SetRootNodeCount(2);
  Tree.Invalidate();
  EXPECT_EQ(Tree.Reloads, 0);  // no outline yet
  Tree.HandleNeeded();
  const int32_t Attached = Tree.Reloads;
  EXPECT_EQ(Attached, 1);
  Tree.DuringText = [&] {
    EXPECT_EQ(Tree.GetOutlineEventDepth(), 1);
    Tree.Invalidate();
  };
  OVOutlineData Text = Tree.Ask(Tree.Ask(nullptr, 2, 0).child, 4);
  CFRelease(Text.text);
  EXPECT_EQ(Tree.Reloads, Attached);
  EXPECT_EQ(Tree.GetOutlineEventDepth(), 0);
  // The same in the tree's events that a question runs (a node and its
  // children initialised on the way).
  Tree.Children = 2;
  Tree.Seen.clear();
  Tree.DuringInit = [&] {
    EXPECT_EQ(Tree.GetOutlineEventDepth(), 1);
    Tree.Invalidate();
  };
  EXPECT_EQ(Tree.Ask(Tree.Ask(nullptr, 2, 1).child, 8).expandable, -1);
  Tree.DuringInit = nullptr;
  EXPECT_EQ(Tree.Seen, (std::vector<std::string>{"init 1 top", "children 1"}));
  EXPECT_EQ(Tree.Reloads, Attached);
  EXPECT_EQ(Tree.GetOutlineEventDepth(), 0);
  // The class library's repaint message, as a post from another thread
  // delivers it.
  Tree.Perform(CM_INVALIDATE);
  EXPECT_EQ(Tree.Reloads, Attached + 1);
  // Inside an update the outline hears once, at its end.
  Tree.BeginUpdate();
  Tree.SetRootNodeCount(5);
  Tree.DeleteNode(Tree.Child(Tree.GetRootNode(), 1));
  EXPECT_EQ(Tree.Reloads, Attached + 1);
  Tree.EndUpdate();
  EXPECT_EQ(Tree.Reloads, Attached + 2);
  EXPECT_EQ(Tree.GetRootNodeCount(), 4u);
}

namespace {

struct TTreesStateLog : TObject {
  std::vector<std::string> Seen;
  bool AllowExpand = true;
  bool AllowEdit = true;
  void Expanding(TBaseVirtualTree*, PVirtualNode Node, bool& Allowed) {
    Seen.push_back("expanding " + std::to_string(Node->Index));
    Allowed = AllowExpand;
  }
  void Expanded(TBaseVirtualTree*, PVirtualNode Node) { Seen.push_back("expanded " + std::to_string(Node->Index)); }
  void Collapsed(TBaseVirtualTree*, PVirtualNode Node) { Seen.push_back("collapsed " + std::to_string(Node->Index)); }
  void Change(TBaseVirtualTree*, PVirtualNode Node) {
    Seen.push_back(Node != nullptr ? "change " + std::to_string(Node->Index) : "change none");
  }
  void Editing(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex Column, bool& Allowed) {
    Seen.push_back("editing " + std::to_string(Node->Index) + " column " + std::to_string(Column));
    Allowed = AllowEdit;
  }
};

}  // namespace

TEST(VirtualTreesTest, TheOutlinesExpansionSelectionAndEditingReachTheTree) {
  TTreesTestTree Tree;
  TTreesStateLog Log;
  Tree.OnExpanding = TVTChangingEvent(&Log, &TTreesStateLog::Expanding);
  Tree.OnExpanded = TVTChangeEvent(&Log, &TTreesStateLog::Expanded);
  Tree.OnCollapsed = TVTChangeEvent(&Log, &TTreesStateLog::Collapsed);
  Tree.OnChange = TVTChangeEvent(&Log, &TTreesStateLog::Change);
  Tree.OnEditing = TVTEditChangingEvent(&Log, &TTreesStateLog::Editing);
  Tree.Children = 2;
  Tree.SetRootNodeCount(3);
  Tree.HandleNeeded();
  void* Item = Tree.Ask(nullptr, 2, 1).child;
  PVirtualNode Node = Tree.Child(Tree.GetRootNode(), 1);

  // A refused expansion answers 1 and leaves the node collapsed.
  Log.AllowExpand = false;
  EXPECT_EQ(Tree.Send(evOutlineExpanding, Item), 1);
  EXPECT_FALSE(Tree.GetExpanded(Node));
  Log.AllowExpand = true;
  EXPECT_EQ(Tree.Send(evOutlineExpanding, Item), 0);
  // The outline's expansion is the tree's state; a repeat, or the root,
  // changes nothing.
  Tree.Send(evOutlineExpanded, Item);
  Tree.Send(evOutlineExpanded, Item);
  Tree.Send(evOutlineExpanded, nullptr);
  EXPECT_TRUE(Tree.GetExpanded(Node));
  Tree.Send(evOutlineCollapsed, Item);
  EXPECT_FALSE(Tree.GetExpanded(Node));
  EXPECT_EQ(Log.Seen,
            (std::vector<std::string>{"expanding 1", "expanding 1", "expanded 1", "collapsed 1"}));

  // Selection: the node at the selected row becomes focused and selected,
  // then OnChange; row -1 leaves none.
  Log.Seen.clear();
  Tree.Outline->Rows = {Tree.Ask(nullptr, 2, 0).child, Item};
  Tree.Outline->SelectedRow = 1;
  Tree.Send(evOutlineSelectionChanged, nullptr);
  EXPECT_EQ(Tree.GetFocusedNode(), Node);
  EXPECT_TRUE(Tree.GetSelected(Node));
  Tree.Outline->SelectedRow = -1;
  Tree.Send(evOutlineSelectionChanged, nullptr);
  EXPECT_EQ(Tree.GetFocusedNode(), nullptr);
  EXPECT_FALSE(Tree.GetSelected(Node));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"change 1", "change none"}));

  // Editing: the node at the row, column as sent; a refusal answers 1.
  Log.Seen.clear();
  OVTableData Edit{};
  Edit.row = 1;
  Edit.column = -1;
  EXPECT_EQ(Tree.Send(evTableCanEdit, &Edit), 0);
  Log.AllowEdit = false;
  EXPECT_EQ(Tree.Send(evTableCanEdit, &Edit), 1);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"editing 1 column -1", "editing 1 column -1"}));
}

namespace {

std::vector<std::string>* TreesShown = nullptr;
void TreesCapture(TObject*, const Exception& E) { TreesShown->push_back(E.GetMessage()); }

}  // namespace

TEST(VirtualTreesTest, AnExceptionInAHandlerIsShownByTheDispatchAndLowersTheCounter) {
  std::vector<std::string> Shown;
  TreesShown = &Shown;
  const TApplicationExceptionHook Previous = SetApplicationExceptionHook(&TreesCapture);
  {
    TTreesTestTree Tree;
    Tree.SetRootNodeCount(1);
    Tree.HandleNeeded();
    void* Item = Tree.Ask(nullptr, 2, 0).child;
    Tree.DuringText = [] { throw Exception("no text"); };
    const OVOutlineData Text = Tree.Ask(Item, 4);
    EXPECT_EQ(Text.text, nullptr);
    EXPECT_EQ(Shown, std::vector<std::string>{"no text"});
    EXPECT_EQ(Tree.GetOutlineEventDepth(), 0);
    const int32_t Reloads = Tree.Reloads;
    Tree.Invalidate();
    EXPECT_EQ(Tree.Reloads, Reloads + 1);
  }
  SetApplicationExceptionHook(Previous);
  TreesShown = nullptr;
}

TEST(VirtualTreesTest, WalksAndReinitialisationFollowTheExpandedBranches) {
  TTreesTestTree Tree;
  Tree.Children = 2;
  Tree.SetRootNodeCount(2);
  PVirtualNode A = Tree.GetFirst();
  PVirtualNode B = Tree.GetNextSibling(A);
  Tree.SetExpanded(B, true);
  std::vector<std::string> Visible;
  for (PVirtualNode N = Tree.GetFirstVisible(); N != nullptr; N = Tree.GetNextVisible(N))
    Visible.push_back(std::string(N->Parent == Tree.GetRootNode() ? "top " : "child ") + std::to_string(N->Index));
  EXPECT_EQ(Visible, (std::vector<std::string>{"top 0", "top 1", "child 0", "child 1"}));
  EXPECT_EQ(Tree.GetVisibleCount(), 4u);
  EXPECT_TRUE(Tree.GetFullyVisible(B->FirstChild));
  EXPECT_FALSE(Tree.GetFullyVisible(Tree.GetFirstChild(A)));  // A's children exist now, hidden
  // Every initialised node in depth-first order, collapsed branches too.
  std::vector<PVirtualNode> Initialised;
  for (PVirtualNode N = Tree.GetNextInitialized(Tree.GetRootNode()); N != nullptr; N = Tree.GetNextInitialized(N))
    Initialised.push_back(N);
  EXPECT_EQ(Initialised, (std::vector<PVirtualNode>{A, A->FirstChild, B, B->FirstChild, B->LastChild}));

  // Not recursive: the node, or its children, asked again; OnInitNode sees
  // what the node has.
  Tree.Seen.clear();
  Tree.Children = 3;
  Tree.ReinitNode(B, false);
  Tree.ReinitChildren(B, false);
  EXPECT_EQ(Tree.Seen, (std::vector<std::string>{"init 1 top", "children 1", "init 0 child", "init 1 child"}));
  EXPECT_EQ(Tree.GetChildCount(B), 3u);
  EXPECT_TRUE(Tree.GetExpanded(B));
}

namespace {

// Every node has one child: a chain as deep as it is walked.
struct TTreesChain : TObject {
  uint32_t Inits = 0;
  void InitNode(TBaseVirtualTree*, PVirtualNode, PVirtualNode, TVirtualNodeInitStates& States) {
    ++Inits;
    States.Include(ivsHasChildren);
  }
  void InitChildren(TBaseVirtualTree*, PVirtualNode, uint32_t& Count) { Count = 1; }
};

}  // namespace

TEST(VirtualTreesTest, ADeepChainIsReinitialisedAndFreedWithoutRecursion) {
  // Deeper than a call stack takes one frame per level of.
  constexpr uint32_t Depth = 200000;
  TTreesChain Chain;
  TTreesTestTree Tree;
  Tree.OnInitNode = TVTInitNodeEvent(&Chain, &TTreesChain::InitNode);
  Tree.OnInitChildren = TVTInitChildrenEvent(&Chain, &TTreesChain::InitChildren);
  Tree.SetRootNodeCount(1);
  uint32_t Level = 0;
  for (PVirtualNode N = Tree.GetFirst(); N != nullptr && Level < Depth; N = Tree.GetFirstChild(N)) ++Level;
  ASSERT_EQ(Level, Depth);
  // The walk initialised one node below the last it counted.
  EXPECT_EQ(Chain.Inits, Depth + 1);
  Chain.Inits = 0;
  Tree.ReinitNode(nullptr, true);
  EXPECT_EQ(Chain.Inits, Depth + 1);
}

TEST(VirtualTreesTest, TheHeadersColumnsGiveTheShownWidthsAndTheColumnOfTheTexts) {
  TTreesTestTree Tree;
  Tree.SetBounds(0, 0, 200, 100);
  Tree.SetRootNodeCount(1);
  Tree.HandleNeeded();
  TVTHeader& Header = Tree.GetHeader();
  TVirtualTreeColumns& Columns = Header.GetColumns();
  const int32_t Client = Tree.GetClientWidth();
  ASSERT_GT(Client, 100);
  auto Text = [&] {
    OVOutlineData Data = Tree.Ask(Tree.Item(Tree.GetFirst()), 4);
    std::string S = Data.text != nullptr ? GetCFStringText(Data.text) : "(none)";
    if (Data.text != nullptr) CFRelease(Data.text);
    return S;
  };
  // Without columns: the outline's one column fills the client area, the
  // texts are the tree's own.
  EXPECT_EQ(Tree.GetShownColumnWidths(), std::vector<int32_t>{Client});
  EXPECT_EQ(Header.GetMainColumn(), NoColumn);
  EXPECT_EQ(Text(), "node 0 column -1");

  Columns.BeginUpdate();
  Columns.Add()->SetWidth(60);
  Columns.Add()->SetWidth(0);  // at least 1
  Columns.Add()->SetWidth(50);
  EXPECT_EQ(Columns.GetUpdateCount(), 1);
  Columns.EndUpdate();
  ASSERT_EQ(Columns.GetCount(), 3);
  EXPECT_EQ(Columns.GetItem(1)->GetIndex(), 1);
  EXPECT_EQ(Columns.GetItem(3), nullptr);
  struct TCase {
    const char* Name;
    TVTHeaderOptions Options;
    TColumnIndex AutoSize;
    int32_t FirstWidth;
    std::vector<int32_t> Shown;
  };
  const TCase Cases[] = {
      {"as set", {hoVisible}, 0, 60, {60, 1, 50}},
      {"auto-sized first", {hoAutoResize}, 0, 60, {Client - 51, 1, 50}},
      {"auto-sized last", {hoAutoResize}, 2, 60, {60, 1, Client - 61}},
      {"auto-size past the columns", {hoAutoResize}, 3, 60, {60, 1, 50}},
      {"wider than the client", {hoAutoResize}, 0, 2 * Client, {2 * Client, 1, 50}},
  };
  for (const TCase& Case : Cases) {
    Header.SetOptions(Case.Options);
    Header.SetAutoSizeIndex(Case.AutoSize);
    Columns.GetItem(0)->SetWidth(Case.FirstWidth);
    EXPECT_EQ(Tree.GetShownColumnWidths(), Case.Shown) << Case.Name;
  }
  // The main column lies within the columns; the texts asked by the outline
  // are its texts.
  struct TMainCase {
    TColumnIndex Stored, Main;
  };
  for (const TMainCase& Case : {TMainCase{-1, 0}, TMainCase{1, 1}, TMainCase{7, 2}}) {
    Header.SetMainColumn(Case.Stored);
    EXPECT_EQ(Header.GetMainColumn(), Case.Main) << Case.Stored;
  }
  Header.SetMainColumn(0);
  EXPECT_EQ(Text(), "node 0 column 0");

  // Cleared inside an update: no columns again.
  Columns.BeginUpdate();
  Columns.Clear();
  Columns.EndUpdate();
  EXPECT_EQ(Columns.GetCount(), 0);
  EXPECT_EQ(Header.GetMainColumn(), NoColumn);
  EXPECT_EQ(Tree.GetShownColumnWidths(), std::vector<int32_t>{Client});
}
