/*
 * Checks that a string tree and a timeline view show the same rows while a TTimelineLink stands
 * between them, then checks the tool window built from these parts. In the first half a document
 * goes into Link.Refresh, tree events flow back into the link, and the view's rows are compared
 * with the tree's visible nodes. In the second half a tool manager creates the window, the active
 * fractal form supplies the document, and the tests drive clicks, keys, mouse moves and stored
 * settings by hand. The link has to be known to the tree before the first event, and is refreshed
 * with nullptr before the documents are freed.
 */
#include "ui/ToolTimeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "fractal/FracPersistent.h"
#include "general/Serializers.h"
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
  // Binds the events to this object's own handlers. These use Link without a null test, so Link
  // must be set before the tree gets its first node.
  TLinkedTree() {
    OnInitNode = TVTInitNodeEvent(this, &TLinkedTree::InitNodeEvent);
    OnInitChildren = TVTInitChildrenEvent(this, &TLinkedTree::InitChildrenEvent);
    OnChange = TVTChangeEvent(this, &TLinkedTree::ChangeEvent);
    OnExpanded = TVTChangeEvent(this, &TLinkedTree::ExpandedEvent);
    OnCollapsed = TVTChangeEvent(this, &TLinkedTree::CollapsedEvent);
  }
  // Borrowed, not owned. The fixture destroys its link before this tree, so the tree has to be
  // empty by then; the refresh with nullptr in TearDown sees to that.
  TTimelineLink* Link = nullptr;

private:
  // States is a reference, so the link can hand flags for the new node back to the tree.
  void InitNodeEvent(TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& States) {
    Link->InitNode(Parent, Node, States);
  }
  void InitChildrenEvent(TBaseVirtualTree*, PVirtualNode Node, uint32_t& Count) { Link->InitChildren(Node, Count); }
  // The changed node is dropped here, so the link has to read the new focus or selection from the
  // tree itself.
  void ChangeEvent(TBaseVirtualTree*, PVirtualNode) { Link->TreeChanged(); }
  // Expanding just brings rows in, so rebuilding the row list is enough. Collapsing passes its
  // node on, because key selections inside that branch are cleared and a focus hidden in it moves
  // up to the node.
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
    // Set before any Refresh, since filling the tree already calls the handlers that go through
    // this pointer.
    Tree.Link = &Link;
    View.SetBounds(0, 0, 400, 200);
    View.SetRowHeight(18);
    ReadTwoLayers();
  }
  void TearDown() override {
    // Unbinds the rows while both documents still exist. Freeing Other or the base fixture's
    // document first would leave the link bound to a document that is gone.
    Link.Refresh(nullptr);
    Other.reset();
    TTimelineDocumentFixture::TearDown();
  }
  // Reads a fresh document into Document, so a test that needs two moves the old one into Other
  // first. Opacity of "A" gets two keys; the collapsing test selects the second.
  TFractal& ReadTwoLayers() {
    return Read(2, LayerSection("A", "opacity=" + KeysAt({{"20", 10}, {"80", 40}})) + LayerSection("B"));
  }
  // Collects the expected rows: the walk passes over nodes under a collapsed parent, and the link
  // maps each tree node to its timeline node. Comparing the result with ViewRows compares
  // pointers, so equal captions on different objects would not pass.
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
    // A row without a node becomes "(none)", so a mismatch shows up as a readable failure instead
    // of a null access.
    for (TTimelineNode* Node : ViewRows()) Result.push_back(Node != nullptr ? Node->GetCaption() : "(none)");
    return Result;
  }
  // The visible node of the row captioned Caption.
  PVirtualNode NodeCaptioned(const std::string& Caption) {
    // The first match from the top wins, so with two branches open a repeated caption such as
    // "Opacity" gives the upper one. A node under a collapsed parent is not found.
    for (PVirtualNode Node = Tree.GetFirstVisible(); Node != nullptr; Node = Tree.GetNextVisible(Node))
      if (Link.GetNodeOf(Node)->GetCaption() == Caption) return Node;
    return nullptr;
  }
  // A press on a row: the tree focuses and selects it.
  void Press(PVirtualNode Node) {
    // Focus goes first, so that the change event raised by the selection finds the new focused
    // node in place.
    Tree.SetFocusedNode(Node);
    Tree.SetSelected(Node, true);
  }
  // Layer "A" is expanded; returns its "Opacity" node.
  PVirtualNode ExpandA() {
    PVirtualNode A = NodeCaptioned("A");
    // EXPECT with an explicit return, because gtest's ASSERT macros need a function returning
    // void. Callers test the result for nullptr themselves.
    EXPECT_NE(A, nullptr);
    if (A == nullptr) return nullptr;
    Tree.SetExpanded(A, true);
    return NodeCaptioned("Opacity");
  }

  TLinkedTree Tree;
  TTimelineView View;
  TFractalTimelineNode Root;
  // Takes references to the three members above, so it must stay declared after them: they are
  // then built before it and destroyed after it.
  TTimelineLink Link{Tree, View, Root};
  // Keeps a first document alive when a test needs two at once.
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
  // Title, "A" and "B" make three rows, so more than four means that the branch of "A" brought at
  // least two.
  EXPECT_GT(View.GetRowCount(), 4);
  EXPECT_EQ(ViewRows(), TreeRows());
  Press(Opacity);
  const int32_t OpacityRow = View.GetCurrentRow();
  // Row 0 is the document and row 1 is "A", so a row of the branch must lie below 1.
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
  // The first document stays alive in Other, because the link is still bound to it until the next
  // Refresh.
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
  // A collapsed tree would have two rows here, the title and "B". More than three shows that the
  // branch stayed open, and the single "Opacity" below shows that the second layer's rows went.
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
  // Fetched before the collapse, because the view no longer lists this row afterwards; the object
  // itself stays and can still be asked about its selection.
  TTimelineNode* OpacityRow = Link.GetNodeOf(Opacity);
  // Key indexes start at 0, so 1 is the second of the two keys.
  OpacityRow->SelectKey(1, true);
  ASSERT_TRUE(OpacityRow->IsKeySelected(1));

  PVirtualNode A = NodeCaptioned("A");
  // Raises the collapsed event, which hands node A to the link; the checks below see what the link
  // did with the hidden row.
  Tree.SetExpanded(A, false);
  EXPECT_FALSE(OpacityRow->IsKeySelected(1));
  EXPECT_EQ(OpacityRow->GetSelection(), UiTimelineTree::tsNone);
  EXPECT_EQ(Tree.GetFocusedNode(), A);
  EXPECT_TRUE(Tree.GetSelected(A));
  EXPECT_EQ(Captions(), (std::vector<std::string>{Document->GetTitle(), "A", "B"}));
  // The focus was on the hidden "Opacity" row, so the current row falls back to "A", which is row
  // 1 under the title.
  EXPECT_EQ(View.GetCurrentRow(), 1);
}

TEST_F(ToolTimelineLink, AFocusOutsideTheCollapsedBranchStays) {
  Link.Refresh(Document.get());
  ASSERT_NE(ExpandA(), nullptr);
  // "B" sits below the open branch at this point. Its row number drops to 2 once "A" is closed, so
  // the current row has to be worked out again even though the focus does not move.
  PVirtualNode B = NodeCaptioned("B");
  Press(B);
  Tree.SetExpanded(NodeCaptioned("A"), false);
  EXPECT_EQ(Tree.GetFocusedNode(), B);
  EXPECT_EQ(View.GetCurrentRow(), 2);
}

TEST_F(ToolTimelineLink, TheViewsCurrentRowFocusesItsTreeNode) {
  Link.Refresh(Document.get());
  View.SetCurrentRow(2);
  // The tree's reaction to the new focus comes back through TreeChanged, so the last check makes
  // sure that this round trip leaves row 2 current.
  Link.SyncTreeToView();
  EXPECT_EQ(Link.GetNodeOf(Tree.GetFocusedNode())->GetCaption(), "B");
  EXPECT_TRUE(Tree.GetSelected(Tree.GetFocusedNode()));
  EXPECT_EQ(View.GetCurrentRow(), 2);
}

TEST_F(ToolTimelineLink, WithoutADocumentTheTreeAndTheViewAreEmpty) {
  Link.Refresh(Document.get());
  // Opens a branch first, so that the empty refresh has to clear child rows as well as the three
  // top ones.
  ASSERT_NE(ExpandA(), nullptr);
  Link.Refresh(nullptr);
  EXPECT_EQ(Tree.GetRootNodeCount(), 0u);
  EXPECT_EQ(View.GetRowCount(), 0);
  EXPECT_EQ(Root.GetFractal(), nullptr);
}

TEST_F(ToolTimelineLink, ADragEndsTheGroupOfTheDocumentItBeganOn) {
  Other = std::move(Document);
  ReadTwoLayers();
  // Both references stay valid for the whole test, since neither pointer is assigned again after
  // this.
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
    // End asks the callback whether the fractal it started on is still open. On true it ends the
    // group, so the count goes from 1 to 0; on false it leaves the fractal alone and the count
    // stays 1.
    Group.End([&](TCustomFractal* Fractal) {
      Asked.push_back(Fractal);
      return Case.FirstOpen;
    });
    // Asked once, and about the first document, although another one became current in between.
    EXPECT_EQ(Asked, (std::vector<TCustomFractal*>{&First})) << Case.Name;
    EXPECT_EQ(First.GetUndoGroupCount(), Case.FirstGroups) << Case.Name;
    EXPECT_EQ(Second.GetUndoGroupCount(), 0) << Case.Name;
    // The group forgets its fractal in both cases. The loop after this check closes the undo group
    // which the second case leaves open.
    EXPECT_EQ(Group.GetFractal(), nullptr) << Case.Name;
    while (First.GetUndoGroupCount() > 0) First.EndUndoGroup();
  }
  // Without a document nothing begins.
  TTimelineMoveGroup Group;
  // The callback below answers true, so a missing document alone must be enough to make End do
  // nothing.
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
  // Destroys the tool manager in the destructor body, while the shell base class is still whole.
  // Config points at a tool registered with that manager and must not be used afterwards.
  ~ToolTimelineWindow() override { Tools.reset(); }
  TTimelineToolForm* MakeWindow() {
    Config = Tools->RegisterTool<TTimelineToolForm>();
    // The cast gives nullptr when the form has another type, which is why each test asserts on the
    // result before using it.
    return dynamic_cast<TTimelineToolForm*>(Config->GetForm());
  }
  std::unique_ptr<TToolManager> Tools = std::make_unique<TToolManager>(nullptr);
  TToolConfig* Config = nullptr;
};

// Lists each command as a pair, button then menu item. Comparing with ten equal flags therefore
// also checks that no button disagrees with its item.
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
    // The comparison adds 1 for a separator and 0 otherwise; VCL marks a separator with the
    // caption "-".
    Separators += Items->GetItem(I)->GetCaption() == "-";
    // Insert, Delete and Ctrl+T reach the window through FormKeyDown, as the key test below shows,
    // so the items themselves carry no shortcut.
    EXPECT_EQ(Items->GetItem(I)->GetShortCut(), 0) << I;
  }
  EXPECT_EQ(Separators, 2);
}

TEST_F(ToolTimelineWindow, TheActiveFractalWindowsDocumentFillsTheRows) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  TFractalForm* Form = NewFractalForm();
  // Activating the form is enough to fill the window; the test never refreshes it itself.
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
  // Equal heights keep each tree node level with its row in the view.
  EXPECT_EQ(Window->GetView()->GetRowHeight(), Tree.GetDefaultNodeHeight());

  // Insert mode follows the button and the item.
  Window->InsertButtonClick(nullptr);
  EXPECT_TRUE(Window->GetView()->GetInsertMode());
  EXPECT_TRUE(Window->InsertButton->GetDown());
  EXPECT_TRUE(Window->InsertItem->GetChecked());
  // The handler toggles, so a second call switches insert mode off. The key test uses this to
  // reset the mode between its cases.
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
  // 6144 comes back unchanged, while 0 and -5 are both raised to the floor of 1.
  for (const TCase& Case : {TCase{6144, 6144}, TCase{0, 1}, TCase{-5, 1}}) {
    {
      // The writer lives in its own block, so it is released before a reader is opened for the
      // same form.
      const auto Writer = GetUIConfigManager()->OpenFormWriter(Window);
      Writer->GetSerializer()->SerializeInteger("ViewFrameScale", Case.Stored, 0);
    }
    const auto Reader = GetUIConfigManager()->OpenFormReader(Window);
    Window->Serialize(Reader->GetSerializer());
    EXPECT_EQ(Window->GetView()->GetFrameScale(), Case.Scale) << Case.Stored;
  }
}

// Records the window's closing and refuses it (the window stays).
struct TTimelineCloseRecorder {
  int32_t Closes = 0;
  void Close(TObject*, TCloseAction& Action) {
    ++Closes;
    // caNone cancels a VCL close, so one window can serve all the cases of the key test.
    Action = caNone;
  }
};

// The key count of the view's row Row (0 for a row without a value).
int32_t TimelineKeyCount(const TTimelineView& View, int32_t Row) {
  // A dynamic_cast of nullptr gives nullptr, so a row without a range ends at 0 just like a row
  // whose range has no keys interface. Row itself must be a valid index.
  auto* Value = dynamic_cast<IAnimatedObject*>(View.GetRow(Row)->GetRange());
  return Value != nullptr ? Value->GetKeyCount() : 0;
}

// The first value row of the document's first layer, expanded for it; -1
// when there is none.
int32_t TimelineFirstValueRow(TTimelineToolForm& Window) {
  TBaseVirtualTree& Tree = *Window.Tree;
  // The first node is the document's row, so its first child is the first layer.
  PVirtualNode Layer = Tree.GetFirstChild(Tree.GetFirst());
  if (Layer == nullptr) return -1;
  // Must come before the search, because the view lists just the rows that are visible in the
  // tree.
  Tree.SetExpanded(Layer, true);
  for (int32_t Row = 0; Row < Window.GetView()->GetRowCount(); ++Row)
    if (Window.GetView()->IsValueRow(Row)) return Row;
  return -1;
}

TEST_F(ToolTimelineWindow, InsertAndDeleteActOnTheRowsAndExactlyCtrlTCloses) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  GetFractalManager()->SetActiveForm(NewFractalForm());
  TTimelineCloseRecorder Recorder;
  Window->OnClose = TCloseEvent(&Recorder, &TTimelineCloseRecorder::Close);
  TWinControl* const Tree = Window->Tree;
  TWinControl* const View = Window->GetView();
  // Stands for a control that is neither the tree nor the view: Insert and Delete are left alone
  // there, but Ctrl+T still closes.
  TWinControl* const Elsewhere = Window->BottomPanel;
  struct TCase {
    const char* Name;
    TWinControl* Active;
    uint16_t Key;
    TShiftState Shift;
    // Taken expects the handler to set Key to 0, the VCL sign that a key was used up. The other
    // two describe the window after the key.
    bool Taken, Inserting, Closed;
  };
  const TCase Cases[] = {
      {"Insert on the tree", Tree, VK_INSERT, {}, true, true, false},
      {"Insert on the view", View, VK_INSERT, {}, true, true, false},
      {"Insert elsewhere", Elsewhere, VK_INSERT, {}, false, false, false},
      {"Delete on the tree", Tree, VK_DELETE, {}, true, false, false},
      {"Delete on the view", View, VK_DELETE, {}, true, false, false},
      {"Delete elsewhere", Elsewhere, VK_DELETE, {}, false, false, false},
      {"Ctrl+T", Elsewhere, 'T', {ssCtrl}, true, false, true},
      {"Ctrl+T on the tree", Tree, 'T', {ssCtrl}, true, false, true},
      {"T", Tree, 'T', {}, false, false, false},
      {"Ctrl+Shift+T", Tree, 'T', {ssCtrl, ssShift}, false, false, false},
      {"Alt+T", Tree, 'T', {ssAlt}, false, false, false},
  };
  for (const TCase& Case : Cases) {
    // Without this reset the mode would leak between cases: "Insert on the view" leaves it on, and
    // "Insert elsewhere" expects it off.
    if (Window->GetView()->GetInsertMode()) Window->InsertButtonClick(nullptr);
    Recorder.Closes = 0;
    Window->SetActiveControl(Case.Active);
    // A copy, because FormKeyDown takes the key by reference and may set it to 0.
    uint16_t Key = Case.Key;
    Window->FormKeyDown(Window, Key, Case.Shift);
    EXPECT_EQ(Key == 0, Case.Taken) << Case.Name;
    EXPECT_EQ(Window->GetView()->GetInsertMode(), Case.Inserting) << Case.Name;
    EXPECT_EQ(Window->InsertButton->GetDown(), Case.Inserting) << Case.Name;
    EXPECT_EQ(Recorder.Closes, Case.Closed ? 1 : 0) << Case.Name;
  }
}

TEST_F(ToolTimelineWindow, AKeyInsertedByTheButtonThenDraggedAndDeleted) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  TFractalForm* Form = NewFractalForm();
  GetFractalManager()->SetActiveForm(Form);
  auto* Fractal = dynamic_cast<TPersistentFractal*>(Form->GetFractal());
  ASSERT_NE(Fractal, nullptr);
  TTimelineView& View = *Window->GetView();
  View.SetBounds(0, 0, 400, 300);
  const int32_t Row = TimelineFirstValueRow(*Window);
  ASSERT_GE(Row, 0);
  const int32_t Keys = TimelineKeyCount(View, Row);
  // The middle of the row: a row starting at 36 with height 18 is hit at 45.
  const int32_t Y = View.RowTop(Row) + View.GetRowHeight() / 2;
  const int32_t X = View.FrameToClientX(3);

  // Insert by the button, then a press in the view: one key, the button up.
  Window->InsertButton->Click();
  ASSERT_TRUE(View.GetInsertMode());
  ASSERT_TRUE(Window->InsertButton->GetDown());
  View.MouseDown(mbLeft, {}, X, Y);
  View.MouseUp(mbLeft, {}, X, Y);
  // One press and release at the same spot adds a single key and also ends insert mode, so the
  // next press at that spot grabs the key instead of adding another.
  EXPECT_EQ(TimelineKeyCount(View, Row), Keys + 1);
  EXPECT_FALSE(View.GetInsertMode());
  EXPECT_FALSE(Window->InsertButton->GetDown());
  EXPECT_FALSE(Window->InsertItem->GetChecked());

  // A drag of the new key across many frames: one undo step.
  const int32_t Steps = Fractal->GetHistory()->GetCurrentIndex();
  View.MouseDown(mbLeft, {}, X, Y);
  // Twenty moves, from 3 to 60 pixels. They may change the key many times, yet the history has to
  // grow by one step, which needs them all inside one undo group.
  for (int32_t Offset = 3; Offset <= 60; Offset += 3) View.MouseMove(TShiftState{ssLeft}, X + Offset, Y);
  View.MouseUp(mbLeft, {}, X + 60, Y);
  EXPECT_EQ(Fractal->GetHistory()->GetCurrentIndex(), Steps + 1);
  EXPECT_EQ(Fractal->GetUndoGroupCount(), 0);
  EXPECT_EQ(TimelineKeyCount(View, Row), Keys + 1);

  // Delete while the view is active: the selected key goes.
  Window->SetActiveControl(&View);
  // The dragged key is still selected, so Delete brings the count back to what it was before the
  // insert.
  uint16_t Key = VK_DELETE;
  Window->FormKeyDown(Window, Key, {});
  EXPECT_EQ(TimelineKeyCount(View, Row), Keys);
}

TEST_F(ToolTimelineWindow, ADocumentSwitchedDuringADragClosesTheFirstGroupOnly) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  TFractalForm* First = NewFractalForm();
  TFractalForm* Second = NewFractalForm();
  GetFractalManager()->SetActiveForm(First);
  TTimelineView& View = *Window->GetView();
  View.SetBounds(0, 0, 400, 300);
  const int32_t Row = TimelineFirstValueRow(*Window);
  ASSERT_GE(Row, 0);
  const int32_t Y = View.RowTop(Row) + View.GetRowHeight() / 2;
  const int32_t X = View.FrameToClientX(3);
  Window->InsertButton->Click();
  View.MouseDown(mbLeft, {}, X, Y);
  View.MouseUp(mbLeft, {}, X, Y);
  ASSERT_EQ(TimelineKeyCount(View, Row), 1);

  View.MouseDown(mbLeft, {}, X, Y);
  for (int32_t Offset = 3; Offset <= 30; Offset += 3) View.MouseMove(TShiftState{ssLeft}, X + Offset, Y);
  // The group stays open while the button is held, which is what makes the switch on the next line
  // interesting.
  ASSERT_EQ(First->GetFractal()->GetUndoGroupCount(), 1);
  GetFractalManager()->SetActiveForm(Second);
  // The drag goes on after the switch, although the view's rows now belong to the second document.
  // The release must still end the group on the first and must not touch the second's count.
  View.MouseMove(TShiftState{ssLeft}, X + 33, Y);
  View.MouseUp(mbLeft, {}, X + 33, Y);
  EXPECT_EQ(First->GetFractal()->GetUndoGroupCount(), 0);
  EXPECT_EQ(Second->GetFractal()->GetUndoGroupCount(), 0);
}

TEST_F(ToolTimelineWindow, AStoredTreeWidthIsRescaledAndLeavesTheViewRoom) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  Window->SetClientWidth(600);
  // The reader is a temporary that is gone after this statement; just the number is kept.
  const int32_t Dpi = GetUIConfigManager()->OpenFormReader(Window)->GetSerializer()->GetCurrentDpi();
  struct TCase {
    const char* Name;
    int32_t StoredDpi, Stored, Width;
  };
  // The expected width is Stored * Dpi / StoredDpi, then limited. At twice the resolution 360
  // becomes 180, and at half of it 90 becomes 180. 5000 is cut to leave the view its minimum
  // width, and -40 becomes 0.
  const TCase Cases[] = {
      {"this resolution", Dpi, 180, 180},
      {"twice this resolution", 2 * Dpi, 360, 180},
      {"half this resolution", Dpi / 2, 90, 180},
      {"wider than the window", Dpi, 5000, 600 - TimelineMinViewWidth},
      {"negative", Dpi, -40, 0},
  };
  for (const TCase& Case : Cases) {
    {
      const auto Writer = GetUIConfigManager()->OpenFormWriter(Window);
      TStructuredSerializer* Serializer = Writer->GetSerializer();
      // Stores the resolution next to the width; the reader needs it to scale TreeWidth when the
      // window loads.
      Serializer->SerializeInteger(Serializer->GetDpiValueName(), Case.StoredDpi, 0);
      Serializer->SerializeInteger("TreeWidth", Case.Stored, 0);
    }
    const auto Reader = GetUIConfigManager()->OpenFormReader(Window);
    Window->Serialize(Reader->GetSerializer());
    EXPECT_EQ(Window->Tree->GetWidth(), Case.Width) << Case.Name;
  }
  // After loading: no header, no columns, the horizontal bar always there.
  TBaseVirtualTree& Tree = *Window->Tree;
  EXPECT_FALSE(Tree.GetHeader().GetOptions().Contains(hoVisible));
  EXPECT_EQ(Tree.GetHeader().GetColumns().GetCount(), 0);
  EXPECT_EQ(Tree.GetHeader().GetMainColumn(), NoColumn);
  EXPECT_EQ(Tree.GetScrollBarOptions().GetScrollBars(), ssHorizontal);
  EXPECT_TRUE(Tree.GetScrollBarOptions().GetAlwaysVisible());
  GetFractalManager()->SetActiveForm(NewFractalForm());
  EXPECT_EQ(Tree.GetRootNodeCount(), 1u);
}

TEST_F(ToolTimelineWindow, TheTreeAndTheViewShareTheirTopAndScrollTogether) {
  TTimelineToolForm* Window = MakeWindow();
  ASSERT_NE(Window, nullptr);
  Window->SetClientWidth(600);
  Window->SetClientHeight(300);
  GetFractalManager()->SetActiveForm(NewFractalForm());
  TBaseVirtualTree& Tree = *Window->Tree;
  TTimelineView& View = *Window->GetView();
  // The rows of both start at the same height, the ruler above them over
  // the view alone.
  EXPECT_EQ(Tree.ClientToScreen(TPoint{0, 0}).Y, View.ClientToScreen(TPoint{0, 0}).Y);
  TTimelineRuler& Ruler = *Window->GetRuler();
  // Compared in screen coordinates, so the check does not depend on the controls having the same
  // parent.
  EXPECT_LE(Ruler.ClientToScreen(TPoint{0, Ruler.GetHeight()}).Y, View.ClientToScreen(TPoint{0, 0}).Y);
  EXPECT_EQ(Ruler.ClientToScreen(TPoint{0, 0}).X, View.ClientToScreen(TPoint{0, 0}).X);
  EXPECT_EQ(Ruler.GetWidth(), View.GetClientWidth());
  // A moved splitter takes the ruler along.
  Tree.SetWidth(Tree.GetWidth() + 40);
  // Stands in for the splitter: the tree is made wider directly, then the resize handler is called
  // to line the ruler up again.
  Window->FormResize(nullptr);
  EXPECT_EQ(Ruler.ClientToScreen(TPoint{0, 0}).X, View.ClientToScreen(TPoint{0, 0}).X);

  // Either side scrolled by the program takes the other along, back to
  // the top as well.
  for (const int32_t Position : {37, 0}) {
    // The two sides count in opposite directions: the view at 37 means the tree at -37. Each side
    // answers the other's scrolling, so both must settle on the same place.
    View.SetVerticalPosition(Position);
    EXPECT_EQ(Tree.GetOffsetY(), -Position) << Position;
  }
  for (const int32_t Position : {18, 0}) {
    Tree.SetOffsetY(-Position);
    EXPECT_EQ(View.GetVerticalPosition(), Position) << Position;
  }
}

}  // namespace
