#include "ui/ToolTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "platform/vcl/Menus.h"
#include "tests/ui/UiShellTestSupport.h"
#include "tests/ui/UiTimelineTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiTimelineCtrls.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

// The Timeline window's rows: a string tree and a timeline view kept in
// step by the link as the window wires them, on documents read from
// parameter text; then the window itself without a display.

namespace {

// A tree whose events go to a link, as the window's do.
class TLinkedTree : public TVirtualStringTree {
public:
  TLinkedTree() {
    OnInitNode = TVTInitNodeEvent(this, &TLinkedTree::InitNodeEvent);
    OnInitChildren = TVTInitChildrenEvent(this, &TLinkedTree::InitChildrenEvent);
    OnChange = TVTChangeEvent(this, &TLinkedTree::ChangeEvent);
    OnExpanded = TVTChangeEvent(this, &TLinkedTree::ExpandedEvent);
    OnCollapsed = TVTChangeEvent(this, &TLinkedTree::CollapsedEvent);
  }
  TTimelineLink* Link = nullptr;

private:
  void InitNodeEvent(TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& States) {
    Link->InitNode(Parent, Node, States);
  }
  void InitChildrenEvent(TBaseVirtualTree*, PVirtualNode Node, uint32_t& Count) { Link->InitChildren(Node, Count); }
  void ChangeEvent(TBaseVirtualTree*, PVirtualNode) { Link->TreeChanged(); }
  void ExpandedEvent(TBaseVirtualTree*, PVirtualNode) { Link->RebuildRows(); }
  void CollapsedEvent(TBaseVirtualTree*, PVirtualNode Node) { Link->Collapsed(Node); }
};

// Two layers, "A" with keyed opacity, "B" without keys.
class ToolTimelineLink : public TTimelineDocumentFixture {
protected:
  void SetUp() override {
    TTimelineDocumentFixture::SetUp();
    StartControlSet();
    StartAnimCtrls();
    Tree.Link = &Link;
    View.SetBounds(0, 0, 400, 200);
    View.SetRowHeight(18);
    ReadTwoLayers();
  }
  void TearDown() override {
    Link.Refresh(nullptr);
    Other.reset();
    TTimelineDocumentFixture::TearDown();
  }
  TFractal& ReadTwoLayers() {
    return Read(2, LayerSection("A", "opacity=" + KeysAt({{"20", 10}, {"80", 40}})) + LayerSection("B"));
  }
  std::vector<TTimelineNode*> TreeRows() {
    std::vector<TTimelineNode*> Rows;
    for (PVirtualNode Node = Tree.GetFirstVisible(); Node != nullptr; Node = Tree.GetNextVisible(Node))
      Rows.push_back(Link.GetNodeOf(Node));
    return Rows;
  }
  std::vector<TTimelineNode*> ViewRows() const {
    std::vector<TTimelineNode*> Rows;
    for (int32_t I = 0; I < View.GetRowCount(); ++I) Rows.push_back(View.GetRow(I));
    return Rows;
  }
  std::vector<std::string> Captions() {
    std::vector<std::string> Result;
    for (TTimelineNode* Node : ViewRows()) Result.push_back(Node != nullptr ? Node->GetCaption() : "(none)");
    return Result;
  }
  // The visible node of the row captioned Caption.
  PVirtualNode NodeCaptioned(const std::string& Caption) {
    for (PVirtualNode Node = Tree.GetFirstVisible(); Node != nullptr; Node = Tree.GetNextVisible(Node))
      if (Link.GetNodeOf(Node)->GetCaption() == Caption) return Node;
    return nullptr;
  }
  // A press on a row: the tree focuses and selects it.
  void Press(PVirtualNode Node) {
    Tree.SetFocusedNode(Node);
    Tree.SetSelected(Node, true);
  }
  // Layer "A" is expanded; returns its "Opacity" node.
  PVirtualNode ExpandA() {
    PVirtualNode A = NodeCaptioned("A");
    EXPECT_NE(A, nullptr);
    if (A == nullptr) return nullptr;
    Tree.SetExpanded(A, true);
    return NodeCaptioned("Opacity");
  }

  TLinkedTree Tree;
  TTimelineView View;
  TFractalTimelineNode Root;
  TTimelineLink Link{Tree, View, Root};
  std::unique_ptr<TFractal> Other;
};

TEST_F(ToolTimelineLink, TheViewsRowsAreTheTreesVisibleNodesAndSurviveARefresh) {
  Link.Refresh(Document.get());
  // The document's row starts expanded and becomes current.
  EXPECT_EQ(Captions(), (std::vector<std::string>{Document->GetTitle(), "A", "B"}));
  EXPECT_EQ(ViewRows(), TreeRows());
  EXPECT_EQ(View.GetCurrentRow(), 0);
  EXPECT_EQ(View.GetFrameCount(), Document->GetAnimationController().GetFrameCount());

  PVirtualNode Opacity = ExpandA();
  ASSERT_NE(Opacity, nullptr);
  EXPECT_GT(View.GetRowCount(), 4);
  EXPECT_EQ(ViewRows(), TreeRows());
  Press(Opacity);
  const int32_t OpacityRow = View.GetCurrentRow();
  ASSERT_GT(OpacityRow, 1);
  EXPECT_EQ(View.GetRow(OpacityRow)->GetCaption(), "Opacity");

  // A change of the document refreshes the same rows: the branch stays
  // expanded and the current row is found again.
  const std::vector<std::string> Before = Captions();
  Link.Refresh(Document.get());
  EXPECT_EQ(Captions(), Before);
  EXPECT_EQ(ViewRows(), TreeRows());
  EXPECT_EQ(View.GetCurrentRow(), OpacityRow);
}

TEST_F(ToolTimelineLink, AnotherDocumentKeepsTheBranchesWhereTheSameRowsExist) {
  Link.Refresh(Document.get());
  ASSERT_NE(ExpandA(), nullptr);
  const std::vector<std::string> Expanded = Captions();
  Other = std::move(Document);
  // The same layers in a second document.
  ReadTwoLayers();
  Link.Refresh(Document.get());
  EXPECT_EQ(Captions(), Expanded);
  EXPECT_EQ(ViewRows(), TreeRows());
  // Nodes keep their place, not their object: the one layer left takes
  // the first place's expanded branch.
  Other = std::move(Document);
  Read(1, LayerSection("B"));
  Link.Refresh(Document.get());
  const std::vector<std::string> Rows = Captions();
  ASSERT_GT(Rows.size(), 3u);
  EXPECT_EQ(Rows[1], "B");
  EXPECT_EQ(std::count(Rows.begin(), Rows.end(), "Opacity"), 1);
  EXPECT_EQ(ViewRows(), TreeRows());
}

TEST_F(ToolTimelineLink, CollapsingClearsTheHiddenSelectionsAndTakesTheFocus) {
  Link.Refresh(Document.get());
  PVirtualNode Opacity = ExpandA();
  ASSERT_NE(Opacity, nullptr);
  Press(Opacity);
  TTimelineNode* OpacityRow = Link.GetNodeOf(Opacity);
  OpacityRow->SelectKey(1, true);
  ASSERT_TRUE(OpacityRow->IsKeySelected(1));

  PVirtualNode A = NodeCaptioned("A");
  Tree.SetExpanded(A, false);
  EXPECT_FALSE(OpacityRow->IsKeySelected(1));
  EXPECT_EQ(OpacityRow->GetSelection(), UiTimelineTree::tsNone);
  EXPECT_EQ(Tree.GetFocusedNode(), A);
  EXPECT_TRUE(Tree.GetSelected(A));
  EXPECT_EQ(Captions(), (std::vector<std::string>{Document->GetTitle(), "A", "B"}));
  EXPECT_EQ(View.GetCurrentRow(), 1);
}

TEST_F(ToolTimelineLink, AFocusOutsideTheCollapsedBranchStays) {
  Link.Refresh(Document.get());
  ASSERT_NE(ExpandA(), nullptr);
  PVirtualNode B = NodeCaptioned("B");
  Press(B);
  Tree.SetExpanded(NodeCaptioned("A"), false);
  EXPECT_EQ(Tree.GetFocusedNode(), B);
  EXPECT_EQ(View.GetCurrentRow(), 2);
}

TEST_F(ToolTimelineLink, TheViewsCurrentRowFocusesItsTreeNode) {
  Link.Refresh(Document.get());
  View.SetCurrentRow(2);
  Link.SyncTreeToView();
  EXPECT_EQ(Link.GetNodeOf(Tree.GetFocusedNode())->GetCaption(), "B");
  EXPECT_TRUE(Tree.GetSelected(Tree.GetFocusedNode()));
  EXPECT_EQ(View.GetCurrentRow(), 2);
}

TEST_F(ToolTimelineLink, WithoutADocumentTheTreeAndTheViewAreEmpty) {
  Link.Refresh(Document.get());
  ASSERT_NE(ExpandA(), nullptr);
  Link.Refresh(nullptr);
  EXPECT_EQ(Tree.GetRootNodeCount(), 0u);
  EXPECT_EQ(View.GetRowCount(), 0);
  EXPECT_EQ(Root.GetFractal(), nullptr);
}

TEST_F(ToolTimelineLink, ADragEndsTheGroupOfTheDocumentItBeganOn) {
  Other = std::move(Document);
  ReadTwoLayers();
  TFractal& First = *Other;
  TFractal& Second = *Document;
  struct TCase {
    const char* Name;
    bool FirstOpen;
    int32_t FirstGroups;
  };
  // Closed meanwhile: nothing is ended on it (here its group stays, as a
  // closed document would take it along).
  const TCase Cases[] = {{"still open", true, 0}, {"closed meanwhile", false, 1}};
  for (const TCase& Case : Cases) {
    TTimelineMoveGroup Group;
    Group.Start(&First);
    EXPECT_EQ(First.GetUndoGroupCount(), 1) << Case.Name;
    // The active window changed to the second document during the drag.
    std::vector<TCustomFractal*> Asked;
    Group.End([&](TCustomFractal* Fractal) {
      Asked.push_back(Fractal);
      return Case.FirstOpen;
    });
    EXPECT_EQ(Asked, (std::vector<TCustomFractal*>{&First})) << Case.Name;
    EXPECT_EQ(First.GetUndoGroupCount(), Case.FirstGroups) << Case.Name;
    EXPECT_EQ(Second.GetUndoGroupCount(), 0) << Case.Name;
    EXPECT_EQ(Group.GetFractal(), nullptr) << Case.Name;
    while (First.GetUndoGroupCount() > 0) First.EndUndoGroup();
  }
  // Without a document nothing begins.
  TTimelineMoveGroup Group;
  Group.Start(nullptr);
  Group.End([](TCustomFractal*) { return true; });
  EXPECT_EQ(Group.GetFractal(), nullptr);
}

// The window without a display, registered with a tool manager as the main
// window registers it.
class ToolTimelineWindow : public testing::Test, public TUiShellTestBase {
protected:
  ToolTimelineWindow() {
    StartControlSet();
    StartAnimCtrls();
  }
  ~ToolTimelineWindow() override { Tools.reset(); }
  TTimelineToolForm* MakeWindow() {
    Config = Tools->RegisterTool<TTimelineToolForm>();
    return dynamic_cast<TTimelineToolForm*>(Config->GetForm());
  }
  std::unique_ptr<TToolManager> Tools = std::make_unique<TToolManager>(nullptr);
  TToolConfig* Config = nullptr;
};

std::vector<bool> CommandsEnabled(const TTimelineToolForm& Window) {
  return {Window.InsertButton->GetEnabled(),    Window.InsertItem->GetEnabled(),
          Window.DeleteButton->GetEnabled(),    Window.DeleteItem->GetEnabled(),
          Window.ZoomInButton->GetEnabled(),    Window.ZoomInItem->GetEnabled(),
          Window.ZoomOutButton->GetEnabled(),   Window.ZoomOutItem->GetEnabled(),
          Window.ResetViewButton->GetEnabled(), Window.ResetViewItem->GetEnabled()};
}

TEST_F(ToolTimelineWindow, WithoutAFractalWindowEverythingIsEmptyAndDisabled) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->GetCaption(), "Timeline");
  EXPECT_EQ(Window->Tree->GetRootNodeCount(), 0u);
  EXPECT_EQ(Window->GetView()->GetRowCount(), 0);
  EXPECT_EQ(CommandsEnabled(*Window), std::vector<bool>(10, false));
  EXPECT_FALSE(Window->GetRuler()->GetVisible());
  EXPECT_EQ(Window->GetBar()->GetSelectedNodeCount(), 0);
  EXPECT_EQ(Window->GetBar()->GetEditor(), nullptr);
  // The menu: nine items, two of them separators, none with a shortcut.
  TMenuItem* Items = Window->PopupMenu->GetItems();
  ASSERT_EQ(Items->GetCount(), 9);
  int32_t Separators = 0;
  for (int32_t I = 0; I < Items->GetCount(); ++I) {
    Separators += Items->GetItem(I)->GetCaption() == "-";
    EXPECT_EQ(Items->GetItem(I)->GetShortCut(), 0) << I;
  }
  EXPECT_EQ(Separators, 2);
}

TEST_F(ToolTimelineWindow, TheActiveFractalWindowsDocumentFillsTheRows) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  TFractalForm* Form = NewFractalForm();
  GetFractalManager()->SetActiveForm(Form);
  TCustomFractal* Fractal = Form->GetFractal();
  ASSERT_NE(Fractal, nullptr);
  EXPECT_EQ(Window->GetRootNode()->GetFractal(), Fractal);
  const std::string Title = Fractal->GetTitle();
  EXPECT_EQ(Window->GetCaption(), Title.empty() ? "Timeline" : "Timeline - " + Title);
  EXPECT_EQ(CommandsEnabled(*Window), std::vector<bool>(10, true));
  EXPECT_TRUE(Window->GetRuler()->GetVisible());
  TBaseVirtualTree& Tree = *Window->Tree;
  ASSERT_EQ(Tree.GetRootNodeCount(), 1u);
  EXPECT_EQ(static_cast<int32_t>(Tree.GetVisibleCount()), Window->GetView()->GetRowCount());
  EXPECT_EQ(Window->GetView()->GetRow(0), Window->GetRootNode());
  EXPECT_EQ(Window->GetView()->GetCurrentRow(), 0);
  EXPECT_EQ(Window->GetView()->GetRowHeight(), Tree.GetDefaultNodeHeight());

  // Insert mode follows the button and the item.
  Window->InsertButtonClick(nullptr);
  EXPECT_TRUE(Window->GetView()->GetInsertMode());
  EXPECT_TRUE(Window->InsertButton->GetDown());
  EXPECT_TRUE(Window->InsertItem->GetChecked());
  Window->InsertButtonClick(nullptr);
  EXPECT_FALSE(Window->GetView()->GetInsertMode());
  EXPECT_FALSE(Window->InsertButton->GetDown());

  // The window closes with its fractal window gone.
  GetFractalManager()->SetActiveForm(nullptr);
  EXPECT_EQ(Window->GetCaption(), "Timeline");
  EXPECT_EQ(Window->GetView()->GetRowCount(), 0);
  EXPECT_EQ(CommandsEnabled(*Window), std::vector<bool>(10, false));
}

TEST_F(ToolTimelineWindow, StoredSettingsSetTheFrameScaleWithItsFloor) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  struct TCase {
    int32_t Stored, Scale;
  };
  for (const TCase& Case : {TCase{6144, 6144}, TCase{0, 1}, TCase{-5, 1}}) {
    {
      const auto Writer = GetUIConfigManager()->OpenFormWriter(Window);
      Writer->GetSerializer()->SerializeInteger("ViewFrameScale", Case.Stored, 0);
    }
    const auto Reader = GetUIConfigManager()->OpenFormReader(Window);
    Window->Serialize(Reader->GetSerializer());
    EXPECT_EQ(Window->GetView()->GetFrameScale(), Case.Scale) << Case.Stored;
  }
}

}  // namespace
