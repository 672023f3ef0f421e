#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "controls/ControlSet.h"
#include "tests/ui/UiTimelineTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiClipboard.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"
#include "tests/support/ui/PasteboardTestSupport.h"

// Selecting and editing keys in the timeline view, made without a window
// over a document read from parameter text: presses, drags, keys and the
// clipboard as the user drives them, the document's keys checked after.

namespace {

// Two layers with keyed opacities; the rows: 0 the document, 1 layer "A",
// 2 its opacity (keys at 10, 20, 40), 3 layer "B", 4 its opacity (keys at
// 10, 25, 30, 40). Like the tool window, the tree is bound again after
// every edit.
class UiTimelineEdit : public TTimelineDocumentFixture {
protected:
  void SetUp() override {
    TTimelineDocumentFixture::SetUp();
    StartControlSet();
    StartAnimCtrls();
    Read(2, LayerSection("A", "opacity=" + KeysAt({{"20", 10}, {"40", 20}, {"80", 40}})) +
                LayerSection("B", "opacity=" + KeysAt({{"30", 10}, {"50", 25}, {"60", 30}, {"90", 40}})));
    Root.Bind(Document.get());
    View.SetBounds(0, 0, 400, 5 * 18 + 10);
    View.SetRowHeight(18);
    View.SetFrameCount(Document->GetAnimationController().GetFrameCount());
    ASSERT_GE(View.GetFrameCount(), 40);
    const std::vector<TTimelineNode*> Nodes = {&Root, Root.GetChild(0), Root.GetChild(0)->GetChild(1),
                                               Root.GetChild(1), Root.GetChild(1)->GetChild(1)};
    View.SetRowCount(5);
    for (int32_t I = 0; I < 5; ++I) View.SetRow(I, Nodes[I]);
    ASSERT_TRUE(View.IsValueRow(2) && View.IsValueRow(4) && !View.IsValueRow(1));
    View.OnBeginUpdate = TNotifyEvent(this, &UiTimelineEdit::BeginUpdate);
    View.OnEndUpdate = TNotifyEvent(this, &UiTimelineEdit::EndUpdate);
    View.OnClick = TNotifyEvent(this, &UiTimelineEdit::Clicked);
    View.OnMoveStart = TNotifyEvent(this, &UiTimelineEdit::MoveStarted);
    View.OnMoveEnd = TNotifyEvent(this, &UiTimelineEdit::MoveEnded);
  }

  void BeginUpdate(TObject*) { ++Begins; }
  void EndUpdate(TObject*) {
    ++Ends;
    Root.Bind(Document.get());
  }
  void Clicked(TObject*) { ++Clicks; }
  void MoveStarted(TObject*) { ++MoveStarts; }
  void MoveEnded(TObject*) { ++MoveEnds; }

  TTimelineNode* Row(int32_t Index) { return View.GetRow(Index); }
  IAnimatedObject* Value(int32_t Row) { return dynamic_cast<IAnimatedObject*>(View.GetRow(Row)->GetRange()); }
  std::vector<int32_t> Frames(int32_t Row) {
    std::vector<int32_t> Result;
    for (int32_t I = 0; I < Value(Row)->GetKeyCount(); ++I) Result.push_back(Value(Row)->GetKey(I)->GetFrame());
    return Result;
  }
  // The indexes of the row's selected keys; {-1} for the whole row, {} for
  // none.
  std::vector<int32_t> Selected(int32_t Index) {
    TTimelineNode* Node = Row(Index);
    if (Node->GetSelection() == tsRow) return {-1};
    std::vector<int32_t> Result;
    if (Node->GetSelection() == tsKeys)
      for (int32_t I = 0; I < Value(Index)->GetKeyCount(); ++I)
        if (Node->IsKeySelected(I)) Result.push_back(I);
    return Result;
  }
  int32_t X(int32_t Frame) const { return View.FrameToClientX(Frame); }
  static int32_t Y(int32_t Row) { return Row * 18 + 9; }
  void Press(int32_t Row, int32_t X, TShiftState Shift = TShiftState()) {
    View.MouseDown(mbLeft, Shift, X, Y(Row));
  }
  void Click(int32_t Row, int32_t X, TShiftState Shift = TShiftState()) {
    Press(Row, X, Shift);
    View.MouseUp(mbLeft, Shift, X, Y(Row));
  }
  void Key(uint16_t Key, TShiftState Shift = TShiftState()) { View.KeyDown(Key, Shift); }

  TFractalTimelineNode Root;
  TTimelineView View;
  int32_t Begins = 0, Ends = 0, Clicks = 0, MoveStarts = 0, MoveEnds = 0;
};

const TShiftState TimelineEditCtrl{ssCtrl};
const TShiftState TimelineEditShift{ssShift};

}  // namespace

TEST_F(UiTimelineEdit, KeysAndHandlesAreHitWithinTheirReach) {
  struct TCase {
    const char* Name;
    int32_t Row, Frame, Offset, Key;
    TTimelineRangeHit Hit;
  };
  const TCase Cases[] = {
      {"on a marker", 2, 20, 0, 1, trBody},
      {"4 px right of it", 2, 20, 4, 1, trBody},
      {"4 px left of it", 2, 20, -4, 1, trBody},
      {"5 px beside it", 2, 20, 5, -1, trBody},
      {"a container has no keys to hit", 1, 20, 0, -1, trBody},
      {"4 px past the span", 1, 40, 4, -1, trBody},
      {"5 px past it: the right handle", 1, 40, 5, -1, trRightHandle},
      {"12 px past it", 1, 40, 12, -1, trRightHandle},
      {"13 px past it", 1, 40, 13, -1, trNothing},
      {"5 px before it: the left handle", 1, 10, -5, -1, trLeftHandle},
      {"12 px before it", 1, 10, -12, -1, trLeftHandle},
      {"13 px before it", 1, 10, -13, -1, trNothing},
      {"a value row's span", 4, 40, 10, -1, trRightHandle},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(View.KeyAt(Case.Row, X(Case.Frame) + Case.Offset), Case.Key) << Case.Name;
    EXPECT_EQ(View.RangeHitAt(Case.Row, X(Case.Frame) + Case.Offset), Case.Hit) << Case.Name;
  }
  // Two keys 3 pixels apart (frames 9 and 10 of row 4), the press between
  // them: nearer to the first, and on a tie the first.
  Value(4)->AddKey(9);
  EXPECT_EQ(View.KeyAt(4, X(9) + 1), 0);
  EXPECT_EQ(View.KeyAt(4, X(10)), 1);
  View.SetFrameScale(2 * TimelineScaleUnit);
  EXPECT_EQ(View.KeyAt(4, X(9) + 1), 0) << "a tie";
}

TEST_F(UiTimelineEdit, TheCursorFollowsWhatAPressWouldDo) {
  struct TCase {
    const char* Name;
    bool InsertMode;
    TShiftState Shift;
    int32_t Row, X;
    TCursor Cursor;
  };
  const TCase Cases[] = {
      {"10 px right of a bar: the right handle", false, {}, 1, X(40) + 10, crHSplit},
      {"on the body", false, {}, 1, X(30), crDefault},
      {"on no row", false, {}, 0, -500, crDefault},
      {"insert mode on an empty spot", true, {}, 2, X(30), crInsert},
      {"insert mode over a container", true, {}, 1, X(40) + 10, crHSplit},
      {"Ctrl on a key with nothing selected", false, TimelineEditCtrl, 2, X(20), TimelineDeleteCursor},
      {"Ctrl beside the keys", false, TimelineEditCtrl, 2, X(30), crInsert},
  };
  for (const TCase& Case : Cases) {
    View.SetInsertMode(Case.InsertMode);
    View.MouseMove(Case.Shift, Case.X, Case.X == -500 ? -50 : Y(Case.Row));
    EXPECT_EQ(View.GetCursor(), Case.Cursor) << Case.Name;
  }
  // The modifiers count as soon as they go down and up.
  View.SetInsertMode(false);
  View.MouseMove({}, X(20), Y(2));
  EXPECT_EQ(View.GetCursor(), crDefault);
  uint16_t Control = VK_CONTROL;
  View.KeyDown(Control, TimelineEditCtrl);
  EXPECT_EQ(View.GetCursor(), TimelineDeleteCursor);
  View.KeyUp(Control, {});
  EXPECT_EQ(View.GetCursor(), crDefault);
}

TEST_F(UiTimelineEdit, DraggingMovesByWholeFramesPastTheThreshold) {
  ASSERT_EQ(View.GetFrameScale(), 3 * TimelineScaleUnit);
  const int32_t Start = X(20);
  Press(2, Start);
  EXPECT_EQ(Selected(2), std::vector<int32_t>{1});
  EXPECT_EQ(View.GetCurrentKey(), 1);
  EXPECT_EQ(View.GetDragMode(), tdBodyPressed);
  EXPECT_EQ(Clicks, 1);
  struct TStep {
    int32_t Offset, Frame;
  };
  // 5 px make the first frame and advance the start by 3 px only; every
  // further 3 px one more frame; back to the press, back to frame 20.
  const TStep Steps[] = {{4, 20}, {5, 21}, {6, 22}, {8, 22}, {9, 23}, {0, 20}, {-2, 20}, {-3, 19}};
  for (const TStep& Step : Steps) {
    View.MouseMove(TShiftState{ssLeft}, Start + Step.Offset, Y(2));
    EXPECT_EQ(Frames(2), (std::vector<int32_t>{10, Step.Frame, 40})) << Step.Offset;
    EXPECT_EQ(MoveStarts, Step.Offset == 4 ? 0 : 1) << Step.Offset;
  }
  EXPECT_EQ(View.GetDragMode(), tdBodyDragging);
  EXPECT_EQ(Begins, Ends);
  View.MouseUp(mbLeft, {}, Start - 3, Y(2));
  EXPECT_EQ(MoveEnds, 1);
  EXPECT_EQ(View.GetDragMode(), tdIdle);
  EXPECT_EQ(Selected(2), std::vector<int32_t>{1}) << "the key moved stays selected";
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 40}));
}

TEST_F(UiTimelineEdit, ALayerRowMovesTheKeysBelowItOnce) {
  Click(1, X(30));
  EXPECT_EQ(Selected(1), std::vector<int32_t>{-1});
  // Its opacity row joins the selection.
  Click(2, X(30), TimelineEditCtrl);
  EXPECT_EQ(Selected(2), std::vector<int32_t>{-1});
  EXPECT_EQ(Selected(1), std::vector<int32_t>{-1});
  // A press on the selected layer, then a drag of 6 px: two frames.
  Press(1, X(30));
  EXPECT_TRUE(View.GetPendingClick());
  View.MouseMove(TShiftState{ssLeft}, X(30) + 6, Y(1));
  EXPECT_FALSE(View.GetPendingClick());
  View.MouseUp(mbLeft, {}, X(30) + 6, Y(1));
  EXPECT_EQ(Frames(2), (std::vector<int32_t>{12, 22, 42}));
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 40}));
  EXPECT_EQ(Selected(2), std::vector<int32_t>{-1}) << "a drag keeps the selection";

  // A release without a drag selects the pressed row alone.
  Click(1, X(30));
  EXPECT_EQ(Selected(1), std::vector<int32_t>{-1});
  EXPECT_EQ(Selected(2), std::vector<int32_t>{});

  // Far past frame 1: the axis's origin moves, frame 1 stays on screen.
  const int32_t X1 = X(1);
  View.MoveSelection(0, 0, -30, 0);
  EXPECT_EQ(Frames(2), (std::vector<int32_t>{-18, -8, 12}));
  EXPECT_EQ(View.GetOriginFrame(), -18);
  EXPECT_EQ(X(1), X1);
}

TEST_F(UiTimelineEdit, HandlesStretchTheSelectionAboutItsOtherEnd) {
  // Layer A's right handle 90 px (30 frames) to the right: its span 10 ..
  // 40 becomes 10 .. 70, the key between scaling with it.
  Click(1, X(30));
  Press(1, X(40) + 10);
  EXPECT_EQ(View.GetDragMode(), tdRightPressed);
  View.MouseMove(TShiftState{ssLeft}, X(40) + 100, Y(1));
  View.MouseUp(mbLeft, {}, X(40) + 100, Y(1));
  EXPECT_EQ(Frames(2), (std::vector<int32_t>{10, 30, 70}));
  // Its left handle from 10 to 40, the end at 70 kept.
  Press(1, X(10) - 8);
  EXPECT_EQ(View.GetDragMode(), tdLeftPressed);
  View.MouseMove(TShiftState{ssLeft}, X(10) + 82, Y(1));
  View.MouseUp(mbLeft, {}, X(10) + 82, Y(1));
  EXPECT_EQ(Frames(2), (std::vector<int32_t>{40, 50, 70}));
  EXPECT_EQ(Selected(1), std::vector<int32_t>{-1});
  EXPECT_EQ(MoveStarts, 2);
  EXPECT_EQ(MoveEnds, 2);

  // Selected keys of a value row: a handle keeps them and stretches only
  // them, from the first selected key (25) to the row's last key (40 to
  // 50); the key at 30 lands at frame 33 (ticks truncated).
  Click(4, X(25));
  Click(4, X(30), TimelineEditCtrl);
  EXPECT_EQ(Selected(4), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(View.GetCurrentKey(), 2);
  Press(4, X(40) + 10);
  EXPECT_EQ(View.GetDragMode(), tdRightPressed);
  EXPECT_EQ(Selected(4), (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(View.GetCurrentKey(), 2);
  View.MouseMove(TShiftState{ssLeft}, X(40) + 40, Y(4));
  View.MouseUp(mbLeft, {}, X(40) + 40, Y(4));
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 33, 40}));
  EXPECT_EQ(Selected(4), (std::vector<int32_t>{1, 2}));
}

TEST_F(UiTimelineEdit, InsertModeAddsOneKeyAndCtrlDeletesTheOnlySelectedOne) {
  View.SetInsertMode(true);
  Press(4, X(34));
  View.MouseUp(mbLeft, {}, X(34), Y(4));
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 34, 40}));
  EXPECT_EQ(Selected(4), std::vector<int32_t>{3});
  EXPECT_EQ(View.GetCurrentKey(), 3);
  EXPECT_FALSE(View.GetInsertMode()) << "one key only";
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);
  EXPECT_EQ(Clicks, 1);

  // Ctrl on that key, the only thing selected: it goes, the row stays
  // selected.
  Click(4, X(34), TimelineEditCtrl);
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 40}));
  EXPECT_EQ(Selected(4), std::vector<int32_t>{-1});
  EXPECT_EQ(View.GetCurrentKey(), -1);
  EXPECT_EQ(Ends, 2);

  // With another row selected too, the same press only toggles.
  Click(4, X(25));
  EXPECT_EQ(Selected(4), std::vector<int32_t>{1});
  Click(2, X(30), TimelineEditCtrl);
  EXPECT_EQ(Selected(2), std::vector<int32_t>{-1});
  Click(4, X(25), TimelineEditCtrl);
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 40}));
  EXPECT_EQ(Selected(4), std::vector<int32_t>{});
  Click(4, X(25), TimelineEditCtrl);
  EXPECT_EQ(Selected(4), std::vector<int32_t>{1});
  EXPECT_EQ(Ends, 2) << "no edit";
}

TEST_F(UiTimelineEdit, ShiftSelectsFromTheAnchorToThePress) {
  Click(2, X(20));
  EXPECT_EQ(View.GetAnchorRow(), 2);
  EXPECT_EQ(View.GetAnchorKey(), 1);
  // Key 3 of row 4 (frame 40).
  Click(4, X(40), TimelineEditShift);
  const std::vector<std::vector<int32_t>> Expected = {{}, {}, {1, 2}, {-1}, {1, 2, 3}};
  for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(Selected(I), Expected[I]) << "row " << I;
  EXPECT_EQ(View.GetAnchorRow(), 2) << "Shift keeps the anchor";
  // Back to row 3 without a key: whole rows from 2 to 3.
  Click(3, X(30), TimelineEditShift);
  const std::vector<std::vector<int32_t>> Rows = {{}, {}, {-1}, {-1}, {}};
  for (int32_t I = 0; I < 5; ++I) EXPECT_EQ(Selected(I), Rows[I]) << "row " << I;

  // The selection's frames: row 2 as a whole (10 .. 40), row 3 (10 .. 40).
  EXPECT_EQ(View.MinSelectedFrame(), 10);
  EXPECT_EQ(View.MaxSelectedFrame(), 40);
  View.ClearSelection();
  EXPECT_EQ(View.MinSelectedFrame(), INT32_MAX);
  EXPECT_EQ(View.MaxSelectedFrame(), -INT32_MAX);
  Row(4)->SelectKey(1, true);
  Row(4)->SelectKey(2, true);
  EXPECT_EQ(View.MinSelectedFrame(), 25);
  EXPECT_EQ(View.MaxSelectedFrame(), 30);
}

TEST_F(UiTimelineEdit, ArrowKeysWalkRowsAndKeys) {
  View.SetCurrentRow(4);
  Row(2)->SetSelection(tsRow);
  struct TStep {
    uint16_t Key;
    TShiftState Shift;
    int32_t Row, CurrentKey, Clicks;
    std::vector<int32_t> Selected4;
  };
  // Right without a current key: the last key; Left stops at the first;
  // Up and Down fire only when the row changes.
  const TStep Steps[] = {
      {VK_RIGHT, {}, 4, 3, 1, {3}},  {VK_LEFT, {}, 4, 2, 2, {2}},   {VK_LEFT, {}, 4, 1, 3, {1}},
      {VK_LEFT, {}, 4, 0, 4, {0}},   {VK_LEFT, {}, 4, 0, 4, {0}},   {VK_DOWN, {}, 4, 0, 4, {0}},
      {VK_UP, {}, 3, -1, 5, {}},     {VK_LEFT, {}, 3, -1, 5, {}},
  };
  for (const TStep& Step : Steps) {
    Key(Step.Key, Step.Shift);
    EXPECT_EQ(View.GetCurrentRow(), Step.Row) << Step.Key;
    EXPECT_EQ(View.GetCurrentKey(), Step.CurrentKey) << Step.Key;
    EXPECT_EQ(Clicks, Step.Clicks) << Step.Key;
    EXPECT_EQ(Selected(4), Step.Selected4) << Step.Key;
    if (Step.Row == 4) {
      EXPECT_EQ(Selected(2), std::vector<int32_t>{-1}) << "other rows keep theirs";
    }
  }
  // Ctrl+Left and Ctrl+Right move the selection by a frame.
  View.SetCurrentRow(2);
  Row(4)->SelectKey(1, true);
  Key(VK_RIGHT, TimelineEditCtrl);
  Key(VK_RIGHT, TimelineEditCtrl);
  Key(VK_LEFT, TimelineEditCtrl);
  EXPECT_EQ(Frames(2), (std::vector<int32_t>{11, 21, 41}));
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 26, 30, 40}));
  View.SetCurrentRow(0);
  Key(VK_UP);
  EXPECT_EQ(View.GetCurrentRow(), 0);
}

TEST_F(UiTimelineEdit, DeletingClearsWholeRowsAndSelectedKeys) {
  Click(1, X(30));
  Row(4)->SelectKey(0, true);
  Row(4)->SelectKey(2, true);
  View.DeleteSelectedKeys();
  EXPECT_EQ(Value(2)->GetKeyCount(), 0) << "everything below the layer";
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{25, 40}));
  EXPECT_EQ(Begins, 1);
  EXPECT_EQ(Ends, 1);
}

namespace {

// The program's clipboard manager over a stand-in clipboard; the
// registrations it makes on first use are put back.
class UiTimelineEditClipboard : public UiTimelineEdit {
protected:
  void SetUp() override {
    FRegistered = SetAnimationClipboardManager(nullptr);
    FRegisteredAdv = SetAdvClipboardManager(nullptr);
    GetClipboardManager();
    UiTimelineEdit::SetUp();
  }
  void TearDown() override {
    UiTimelineEdit::TearDown();
    SetAnimationClipboardManager(FRegistered);
    SetAdvClipboardManager(FRegisteredAdv);
  }
  int32_t ControllerUpdates() {
    return Document->GetAnimationController().GetUpdateCount();
  }

  TFakePasteboard Pasteboard;

private:
  std::shared_ptr<IAnimationClipboardManager> FRegistered;
  std::shared_ptr<IAdvClipboardManager> FRegisteredAdv;
};

}  // namespace

TEST_F(UiTimelineEditClipboard, KeysAndSingleValuesTravelThroughTheClipboard) {
  const TPoint Empty2{X(30), Y(2)}, Empty4{X(34), Y(4)};
  EXPECT_FALSE(View.CanCopy(TPoint{X(30), Y(1)})) << "a container";
  ASSERT_TRUE(View.CanCopy(Empty2));
  // The whole value, keys with their frames: it replaces every key.
  View.Copy(Empty2);
  EXPECT_EQ(Pasteboard.Content, Value(2)->GetAsText());
  EXPECT_EQ(GetClipboardManager()->GetFormat(), cfText);
  ASSERT_TRUE(View.CanPaste(Empty4));
  View.Paste(Empty4);
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 20, 40}));
  EXPECT_EQ(Value(4)->GetAsText(), Value(2)->GetAsText());

  // One key's value alone: a whole number copied as plain text (the
  // format current already) stays plain text, so it goes onto another
  // whole-number value.
  View.Copy(TPoint{X(20) + 3, Y(2)});
  EXPECT_EQ(Pasteboard.Content, Value(2)->GetKey(1)->GetValueText());
  EXPECT_EQ(GetClipboardManager()->GetFormat(), cfText);
  EXPECT_TRUE(View.CanPaste(Empty4));

  // A real value: layer B's bailout, without keys, in row 4. A plain value
  // onto an empty spot adds a key there; onto a key, that key takes it.
  View.SetRow(4, Root.GetChild(1)->GetChild(4)->GetChild(2));
  ASSERT_EQ(Row(4)->GetCaption(), "Bailout");
  ASSERT_EQ(Value(4)->GetKeyCount(), 0);
  Pasteboard.Put("2.5");
  ASSERT_TRUE(View.CanPaste(Empty4));
  View.Paste(Empty4);
  EXPECT_EQ(Frames(4), std::vector<int32_t>{34});
  EXPECT_EQ(Value(4)->GetKey(0)->GetValueText(), "2.5");
  Pasteboard.Put("0.75");
  View.Paste(TPoint{X(34) + 2, Y(4)});
  EXPECT_EQ(Frames(4), std::vector<int32_t>{34});
  EXPECT_EQ(Value(4)->GetKey(0)->GetValueText(), "0.75");
  EXPECT_EQ(ControllerUpdates(), 0);
}

TEST_F(UiTimelineEditClipboard, UnsuitableClipboardTextIsRefused) {
  // Another program's whole number reads as a colour: no paste onto a
  // real value.
  Pasteboard.Put("16711680");
  EXPECT_EQ(GetClipboardManager()->GetFormat(), cfColor);
  EXPECT_FALSE(View.CanPaste(TPoint{X(34), Y(4)}));
  View.Paste(TPoint{X(34), Y(4)});
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 40})) << "Paste does nothing then";

  // Text that is neither a value nor keys: the value's error, the
  // controller's update closed, no key left behind.
  Pasteboard.Put("no number");
  ASSERT_TRUE(View.CanPaste(TPoint{X(34), Y(4)}));
  EXPECT_THROW(View.Paste(TPoint{X(34), Y(4)}), Exception);
  EXPECT_EQ(ControllerUpdates(), 0);
  EXPECT_EQ(Frames(4), (std::vector<int32_t>{10, 25, 30, 40}));
}
