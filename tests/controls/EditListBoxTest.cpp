/*
 * Drives the edit list box with mouse, key and drag messages and checks what it selects, marks,
 * edits and reports. The fixture puts a list of eight items into a parent control and connects its
 * events to an owner object that keeps the button states and a log, so that the order of events
 * can be compared. A mouse message sets the replaced cursor position as well, because the list's
 * timers read the pointer from there and not from the last message. Timers are fired by hand, so
 * no test waits for real time. After each fixture test the parent is destroyed, and both shared
 * timers must then be free.
 */
#include "controls/EditListBox.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVServices.h"
#include "controls/AdvButtons.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "tests/support/FontLeakSuppressions.h"
#include "platform/vcl/MessagesInput.h"

// The edit list box without a display (no table view: the list's own row
// geometry, rows of 24 from the top): presses, releases and the delayed
// edit (the list timer ticked by hand), the button protocol, drags through
// the class library's drag with the cursor source moved by hand, drop
// points, the in-place editor and the right release with a menu.

namespace {

// Starts outside the list, so nothing is under the pointer until a test moves it.
TPoint EditListTestCursor{-100, -100};
TPoint EditListTestCursorSource() { return EditListTestCursor; }

LPARAM EditListTestPoint(int32_t X, int32_t Y) {
  return PointToLParam(Point(X, Y));
}

// A list that has the keyboard focus (no window gives it one here).
class TEditListTestBox : public TEditListBox {
public:
  using TEditListBox::TEditListBox;
  using TEditListBox::TableDragEvent;
  // On by default, because a click without the focus starts no edit; tests of that case switch it
  // off.
  bool Focus = true;

protected:
  bool ListHasFocus() const override { return Focus; }
};

// Records the place and the moment of the call and does not call the base class, so no real menu
// opens. Log must be set before the menu can pop up, since it is used without a check.
class TEditListTestMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  std::vector<std::string>* Log = nullptr;
  TPoint At;
  void Popup(int32_t X, int32_t Y) override {
    At = Point(X, Y);
    Log->push_back("popup");
  }
};

// The owner's side: three buttons per item, the events' log.
class TEditListTestOwner : public TObject {
public:
  // One row of three states per item. Access goes through at(), so a request for an item or button
  // outside the table throws.
  std::vector<std::array<bool, 3>> States;
  std::vector<std::string> Log;
  // -2 means that no event came; -1 is a real answer, the one for a point below the last item.
  int32_t AdvancedItem = -2;
  TEditListPart AdvancedPart = lpAuto;
  bool AdvancedDropped = false;

  // Answers from the table on each request, so a state changed by ButtonSet is what the list gets
  // the next time it asks.
  void ButtonGet(TObject*, int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled) {
    ImageIndex = Button;
    Enabled = States.at(Item).at(Button);
  }
  // The log entry names the item but not the button; tests that care about the button look into
  // States.
  void ButtonSet(TObject*, int32_t Item, int32_t Button, bool Enabled) {
    States.at(Item).at(Button) = Enabled;
    Log.push_back("set " + std::to_string(Item) + (Enabled ? " on" : " off"));
  }
  void BeginUpdate(TObject*) { Log.push_back("begin"); }
  void EndUpdate(TObject*) { Log.push_back("end"); }
  void Click(TObject*) { Log.push_back("click"); }
  // The text comes by reference and is left unchanged, so the list stores what was typed.
  void Edited(TObject*, std::string& S) { Log.push_back("edited " + S); }
  void Accept(TObject*, TObject*, int32_t, int32_t, TDragState, bool& Accept) { Accept = true; }
  void Dropped(TObject*, TObject*, int32_t X, int32_t Y) {
    Log.push_back("drop " + std::to_string(X) + "," + std::to_string(Y));
  }
  void Advanced(TObject*, TObject*, int32_t Item, TEditListPart& Part, bool Dropped, bool& Accept) {
    AdvancedItem = Item;
    AdvancedPart = Part;
    AdvancedDropped = Dropped;
    Accept = true;
  }
};

class EditListBoxTest : public testing::Test {
protected:
  void SetUp() override {
    StartAdvButtons();
    PreviousCursor = SetAdvCursorSource(&EditListTestCursorSource);
    EditListTestCursor = Point(-100, -100);
    Parent = std::make_unique<TWinControl>(nullptr);
    Parent->SetBounds(0, 0, 300, 300);
    List = new TEditListTestBox(Parent.get());
    List->SetParent(Parent.get());
    List->SetBounds(0, 0, 200, 240);  // ten rows of 24
    // The buttons lie in this strip: the tests use x = 12 for button 0 and x = 32 for button 1,
    // while x = 100 is on the item's text.
    List->SetGutter(65);
    List->SetButtonCount(3);
    for (int32_t I = 0; I < 8; ++I) List->GetItems().Add("Item " + std::to_string(I));
    // Eight rows for the eight items, filled before the handlers are connected, since the handlers
    // index this table.
    Owner.States.assign(8, {false, false, false});
    List->OnButtonGet = TEditListButtonGetEvent(&Owner, &TEditListTestOwner::ButtonGet);
    List->OnButtonSet = TEditListButtonSetEvent(&Owner, &TEditListTestOwner::ButtonSet);
    List->OnButtonBeginUpdate = TNotifyEvent(&Owner, &TEditListTestOwner::BeginUpdate);
    List->OnButtonEndUpdate = TNotifyEvent(&Owner, &TEditListTestOwner::EndUpdate);
    List->OnClick = TNotifyEvent(&Owner, &TEditListTestOwner::Click);
    // Lets the class library's drag find its targets below the parent; undone in TearDown before
    // the parent goes.
    RegisterDragRoot(Parent.get());
  }
  void TearDown() override {
    // A test that stopped at a failed ASSERT may leave a drag running. It is ended without a drop
    // while its source still exists.
    if (GetDragStatus().Source != nullptr) DragFinish(false);
    UnregisterDragRoot(Parent.get());
    Parent.reset();
    // Checked after the parent is gone, and the list with it: a timer still held here would reach
    // into the next test.
    EXPECT_EQ(EditListTimer(), nullptr);
    EXPECT_FALSE(HoverTimer()->GetOnTimer());
    TControl::SetCaptureControl(nullptr);
    SetAdvCursorSource(PreviousCursor);
  }

  // The mouse at (X, Y) of the list (the list sits at the screen's origin).
  void Message(uint32_t Msg, int32_t X, int32_t Y, WPARAM Keys = 0) {
    // The cursor source and the message must name the same point, as a later timer tick looks at
    // the cursor. Keys holds the usual mouse flags: 0x01 left button, 0x02 right button, 0x04
    // Shift, 0x08 Control.
    EditListTestCursor = Point(X, Y);
    List->Perform(Msg, Keys, EditListTestPoint(X, Y));
  }
  void TimerTicks() {
    // A failed ASSERT leaves just this helper; the calling test goes on with its next line.
    ASSERT_NE(EditListTimer(), nullptr);
    EditListTimer()->Fire();
    // Lets queued work run before the test looks at the result of the tick.
    OVApplicationProcessMessages();
  }
  // The middle of the row: item 2 spans 48 to 71 and gives 60, which is the first line of its
  // lower half.
  static int32_t RowY(int32_t Item) { return Item * 24 + 12; }

  TAdvCursorSource PreviousCursor = nullptr;
  std::unique_ptr<TWinControl> Parent;
  TEditListTestBox* List = nullptr;
  TEditListTestOwner Owner;
};

TEST(EditListRegistration, TheListIsPublishedWithItsProperties) {
  RegisterAdvCtrlsListsClasses();
  RegisterEditListBoxClasses();
  ASSERT_NE(GetClass("TEditListBox"), nullptr);
  TEditListBox List;
  for (const char* Name : {"ButtonBevels", "ButtonCount", "Gutter", "GutterBevel", "Images", "ItemHeight",
                           "ItemSeparators", "Margin"})
    EXPECT_NE(GetPropInfo(List, Name), nullptr) << Name;
  EXPECT_EQ(List.GetItemHeight(), 24);
  EXPECT_TRUE(List.GetButtonBevels());
}

// A centre part goes to the edge on its own side, an edge stays itself, and lpAuto counts as the
// bottom edge.
TEST(EditListParts, CenterAndEdgeParts) {
  const struct {
    TEditListPart Part;
    bool Center;
    TEditListPart Edge;
  } Cases[] = {{lpTop, false, lpTop},
               {lpCenterTop, true, lpTop},
               {lpCenterBottom, true, lpBottom},
               {lpBottom, false, lpBottom},
               {lpAuto, false, lpBottom}};
  for (const auto& Case : Cases) {
    EXPECT_EQ(IsCenterPart(Case.Part), Case.Center) << int(Case.Part);
    EXPECT_EQ(EdgePart(Case.Part), Case.Edge) << int(Case.Part);
  }
}

// A row of 24 has quarters of 6. Row 2 starts at 48, so its parts begin at 48, 54, 60 and 66, and
// the cases take the first and last line of each quarter. At y = 220 the point would be in row 9,
// past the eight items, hence -1.
TEST_F(EditListBoxTest, DropPointsGoByQuartersOfTheRow) {
  const struct {
    TPoint P;
    int32_t Item;
    TEditListPart Part;
  } Cases[] = {
      {{100, 48}, 2, lpTop},          {{100, 53}, 2, lpTop},          {{100, 54}, 2, lpCenterTop},
      {{100, 59}, 2, lpCenterTop},    {{100, 60}, 2, lpCenterBottom}, {{100, 65}, 2, lpCenterBottom},
      {{100, 66}, 2, lpBottom},       {{100, 71}, 2, lpBottom},       {{100, 220}, -1, lpBottom},
      {{-5, 2}, 0, lpTop},  // outside the client area, above the first quarter
      {{-5, 30}, -1, lpBottom},
  };
  for (const auto& Case : Cases) {
    // Neither start value is an expected answer, so a result that DropPoint did not write shows
    // up.
    int32_t Item = -7;
    TEditListPart Part = lpAuto;
    List->DropPoint(Case.P, Item, Part);
    EXPECT_EQ(Item, Case.Item) << Case.P.X << "," << Case.P.Y;
    EXPECT_EQ(Part, Case.Part) << Case.P.X << "," << Case.P.Y;
  }
}

TEST_F(EditListBoxTest, AnAdvancedDragBelowTheLastItemGetsItemMinusOneAndMarksTheEnd) {
  List->OnAdvancedDrag = TEditListAdvancedDragEvent(&Owner, &TEditListTestOwner::Advanced);
  bool Accept = false;
  List->DragOver(nullptr, 100, 220, dsDragMove, Accept);
  EXPECT_EQ(Owner.AdvancedItem, -1);
  EXPECT_EQ(Owner.AdvancedPart, lpBottom);
  EXPECT_FALSE(Owner.AdvancedDropped);
  EXPECT_EQ(List->GetDropTarget(), 8) << "the item count: append";
  // 57 is 9 lines into row 2 (48 to 71), which is the second quarter.
  List->DragOver(nullptr, 100, 57, dsDragMove, Accept);
  EXPECT_EQ(Owner.AdvancedPart, lpCenterTop);
  EXPECT_EQ(List->GetDropTarget(), 2);
  EXPECT_EQ(List->GetDropPart(), lpCenterTop);
  List->DragOver(nullptr, 100, 57, dsDragLeave, Accept);
  // Leaving clears the mark, so nothing stays drawn in a list that the drag has left.
  EXPECT_EQ(List->GetDropTarget(), -1);
  // Row 3 starts at 72; 86 is 14 lines into it, in the third quarter. The drop goes through the
  // same event as the moves, with Dropped set.
  List->DragDrop(nullptr, 100, 86);
  EXPECT_TRUE(Owner.AdvancedDropped);
  EXPECT_EQ(Owner.AdvancedItem, 3);
  EXPECT_EQ(Owner.AdvancedPart, lpCenterBottom);
}

// An item drag along the program's path: press, move beyond the threshold
// (the class library's drag starts), move over the target.
TEST_F(EditListBoxTest, AnItemDragMarksAfterTheTargetDownwardsAndBeforeItUpwards) {
  List->OnDragOver = TDragOverEvent(&Owner, &TEditListTestOwner::Accept);
  List->OnDragDrop = TDragDropEvent(&Owner, &TEditListTestOwner::Dropped);
  const struct {
    int32_t From;
    int32_t OverY;
    int32_t Target;
    TEditListPart Part;
  } Cases[] = {
      {2, RowY(5), 5, lpBottom},
      {5, RowY(2), 2, lpTop},
      {2, 220, 8, lpTop},  // below the last item: the mark after the last item
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.From);
    // The pressed item is the selected one beforehand, so the press starts from the same state in
    // each case.
    List->SetItemIndex(Case.From);
    Message(WM_LBUTTONDOWN, 100, RowY(Case.From), 0x01);
    EXPECT_EQ(List->GetPressedItem(), Case.From);
    // Ten pixels pass the drag threshold and still end inside the pressed row.
    Message(WM_MOUSEMOVE, 100, RowY(Case.From) + 10, 0x01);
    ASSERT_TRUE(List->Dragging());
    Message(WM_MOUSEMOVE, 100, Case.OverY, 0x01);
    EXPECT_EQ(List->GetDropTarget(), Case.Target);
    // The mark shows where the item would land: from 2 down to 5 it is below the target, from 5 up
    // to 2 above it. Past the end the target is the item count, 8, and the mark is at its top.
    EXPECT_EQ(List->GetDropPart(), Case.Part);
    // Cleared just before the release, so the log can hold nothing but the drop.
    Owner.Log.clear();
    Message(WM_LBUTTONUP, 100, Case.OverY);
    EXPECT_FALSE(List->Dragging());
    EXPECT_EQ(Owner.Log, std::vector<std::string>{"drop 100," + std::to_string(Case.OverY)});
    EXPECT_EQ(List->GetDropTarget(), -1);
  }
}

// A program busy with a press (the selection it changed) reads it when the
// pointer has moved on already: the drag is measured from the press's own
// place to the moves' places, not from where the pointer is when it reads.
TEST_F(EditListBoxTest, ADragIsMeasuredFromThePressNotFromThePointerReadLate) {
  List->SetItemIndex(2);
  // The messages go straight to Perform, because the helper Message would move the cursor along.
  // The press is at y = 60 and the move at 84, 24 apart; read from the resting cursor, both places
  // would be 132 and the distance 0.
  EditListTestCursor = Point(100, RowY(5));  // where the drag's moves end
  List->Perform(WM_LBUTTONDOWN, 0x01, EditListTestPoint(100, RowY(2)));
  List->Perform(WM_MOUSEMOVE, 0x01, EditListTestPoint(100, RowY(3)));
  EXPECT_TRUE(List->Dragging()) << "a move past the threshold started no drag";
}

// The platform's own drag of the list's view (a press that the view saw,
// moved past the platform's threshold) is refused, whether the view is
// bound to the list or is its scroll view's document: the list's drags are
// the class library's, begun from its press, and a platform drag beside
// one takes the pointer from it, so that its drop never comes.
TEST_F(EditListBoxTest, ThePlatformsOwnDragOfTheViewIsRefused) {
  const struct {
    const char* Name;
    // A pointer to the member function lets one loop send the same event along both paths.
    void (TEditListTestBox::*Deliver)(TEventData&);
  } Paths[] = {{"bound view", &TEditListTestBox::HandleEvent},
               {"scroll view's document", &TEditListTestBox::TableDragEvent}};
  for (const auto& Path : Paths) {
    SCOPED_TRACE(Path.Name);
    List->SetItemIndex(2);
    OVDragData Drag{};
    Drag.phase = 0;
    TEventData Event(&Drag, evControlDrag, nullptr);
    (List->*Path.Deliver)(Event);
    // A result of 1 tells the caller that the list has dealt with the event, so no platform drag
    // begins.
    EXPECT_EQ(Event.Result, 1) << "the platform's drag was let start";
    EXPECT_FALSE(List->Dragging());
  }
}

TEST_F(EditListBoxTest, ADragFromOutsideInsertsBeforeTheTarget) {
  List->OnDragOver = TDragOverEvent(&Owner, &TEditListTestOwner::Accept);
  List->SetItemIndex(1);
  // With the focus, a click on the selected item would start the edit timer, and the check at the
  // end expects none.
  List->Focus = false;
  Message(WM_LBUTTONDOWN, 100, RowY(1), 0x01);  // a press of the list, no drag of it
  Message(WM_LBUTTONUP, 100, RowY(1));
  bool Accept = false;
  // The source is the parent, not the list. Item 5 lies below the pressed item 1, so an own drag
  // would mark the bottom; a foreign one must mark the top in spite of the earlier press.
  List->DragOver(Parent.get(), 100, RowY(5), dsDragEnter, Accept);
  EXPECT_EQ(List->GetDropTarget(), 5);
  EXPECT_EQ(List->GetDropPart(), lpTop);
  List->DragOver(Parent.get(), 100, RowY(5), dsDragLeave, Accept);
  EXPECT_EQ(EditListTimer(), nullptr);
}

TEST_F(EditListBoxTest, AButtonDragCopiesThePressedStateOverTheRows) {
  List->SetItemIndex(0);
  // The press switches the state from off to on, and that new state is what the drag then copies.
  Message(WM_LBUTTONDOWN, 12, RowY(1), 0x01);  // button 0 of item 1
  EXPECT_EQ(List->GetPressedButton(), 0);
  EXPECT_TRUE(Owner.States[1][0]) << "toggled at once";
  Message(WM_MOUSEMOVE, 12, RowY(1) + 10, 0x01);
  ASSERT_TRUE(List->Dragging());
  EXPECT_EQ(List->GetDragCursor(), crDefault);
  Owner.Log.clear();
  Message(WM_MOUSEMOVE, 12, RowY(4), 0x01);
  // The pointer jumps from row 1 to row 4 in one move, yet the rows between are set too. Row 1 is
  // written again although it is on already, and one begin and end pair encloses the whole run.
  EXPECT_EQ(Owner.Log, (std::vector<std::string>{"begin", "set 1 on", "set 2 on", "set 3 on", "set 4 on", "end"}));
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(Owner.States[I][0], I >= 1 && I <= 4) << I;
  // Connected just before the release, so a drop would leave an entry in the log.
  List->OnDragDrop = TDragDropEvent(&Owner, &TEditListTestOwner::Dropped);
  Owner.Log.clear();
  Message(WM_LBUTTONUP, 12, RowY(4));
  EXPECT_FALSE(List->Dragging());
  // rfind with position 0 tests for a prefix: 0 would mean that the entry starts with "drop".
  for (const std::string& Entry : Owner.Log) EXPECT_NE(Entry.rfind("drop", 0), 0u) << "a button drag drops nothing";
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(Owner.States[I][0], I >= 1 && I <= 4) << I;
}

// The result depends on whether the clicked item is the sole one switched on: if so, all go on; in
// the other cases it alone stays on, even if it was off before.
TEST_F(EditListBoxTest, ShiftClickingAButtonMakesItSoloOrSwitchesAllOn) {
  const struct {
    const char* Name;
    std::vector<int32_t> On;        // items whose button 1 is on before
    std::vector<int32_t> OnAfter;   // after the Shift click on item 2
  } Cases[] = {
      {"solo already: every item on", {2}, {0, 1, 2, 3, 4, 5, 6, 7}},
      {"others on too: solo", {2, 5}, {2}},
      {"off: solo", {5}, {2}},
      {"none on: solo", {}, {2}},
  };
  List->SetItemIndex(0);
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Resets just the column of button 1, the one at x = 32 that the cases click.
    for (auto& Row : Owner.States) Row[1] = false;
    for (int32_t I : Case.On) Owner.States[I][1] = true;
    Owner.Log.clear();
    Message(WM_LBUTTONDOWN, 32, RowY(2), 0x01 | 0x04);
    Message(WM_LBUTTONUP, 32, RowY(2));
    for (int32_t I = 0; I < 8; ++I)
      EXPECT_EQ(Owner.States[I][1], std::find(Case.OnAfter.begin(), Case.OnAfter.end(), I) != Case.OnAfter.end())
          << I;
    // Begin, eight sets and end: each item is written once, also where its state stays the same.
    ASSERT_EQ(Owner.Log.size(), 10u);
    EXPECT_EQ(Owner.Log.front(), "begin");
    EXPECT_EQ(Owner.Log.back(), "end");
  }
}

TEST_F(EditListBoxTest, ClickingTheOnlySelectedItemEditsAfterTheDoubleClickTime) {
  List->SetItemIndex(2);
  Message(WM_LBUTTONDOWN, 100, RowY(2), 0x01);
  Message(WM_LBUTTONUP, 100, RowY(2));
  // The release does not open the editor but starts the timer, which leaves time for a second
  // click to turn this into a double click.
  ASSERT_NE(EditListTimer(), nullptr);
  EXPECT_EQ(EditListTimer()->GetInterval(), 500u);
  EXPECT_FALSE(List->GetEditing());
  TimerTicks();
  EXPECT_EQ(EditListTimer(), nullptr);
  EXPECT_TRUE(List->GetEditing());
  EXPECT_EQ(List->GetEditor().GetText(), "Item 2");
  // The editor starts 4 to the right of the gutter, at 69.
  EXPECT_EQ(List->GetEditor().GetLeft(), 65 + 4);
  // A press in the list while editing ends the edit and nothing else.
  Message(WM_LBUTTONDOWN, 100, RowY(4), 0x01);
  EXPECT_FALSE(List->GetEditing());
  // The press landed on item 4, but it was used up by ending the edit, so the selection stays.
  EXPECT_EQ(List->GetItemIndex(), 2);
  Message(WM_LBUTTONUP, 100, RowY(4));
}

// Each case breaks one condition of the delayed edit and keeps the others, so a failure points to
// the condition that is no longer checked.
TEST_F(EditListBoxTest, ADoubleClickShiftControlAnotherItemOrNoFocusNeverEdit) {
  const struct {
    const char* Name;
    int32_t Item;
    WPARAM Keys;
    bool Focus;
    bool DoubleClick;
  } Cases[] = {
      {"double click", 2, 0, true, true},
      {"shift", 2, 0x04, true, false},
      {"control", 2, 0x08, true, false},
      {"another item", 3, 0, true, false},
      {"no focus", 2, 0, false, false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // Restores the starting selection, which the case before may have changed.
    List->SetItemIndex(2);
    List->Focus = Case.Focus;
    Message(WM_LBUTTONDOWN, 100, RowY(Case.Item), 0x01 | Case.Keys);
    Message(WM_LBUTTONUP, 100, RowY(Case.Item), Case.Keys);
    if (Case.DoubleClick) {
      // The first click is an ordinary one and does start the timer. The double click must stop
      // it, and the release that follows must not start it again.
      EXPECT_NE(EditListTimer(), nullptr);
      Message(WM_LBUTTONDBLCLK, 100, RowY(Case.Item), 0x01);
      Message(WM_LBUTTONUP, 100, RowY(Case.Item));
    }
    EXPECT_EQ(EditListTimer(), nullptr);
    EXPECT_FALSE(List->GetEditing());
  }
}

TEST_F(EditListBoxTest, TheEditorCommitsOnReturnOrTabAndCancelsOnEscapeOrEmptyText) {
  List->OnEdited = TEditListEditedEvent(&Owner, &TEditListTestOwner::Edited);
  const struct {
    const char* Name;
    std::string Text;
    uint16_t Key;
    std::string Result;
    bool Edited;
  } Cases[] = {
      {"return", "Renamed", VK_RETURN, "Renamed", true},
      {"tab", "Tabbed", VK_TAB, "Tabbed", true},
      {"escape", "Dropped", VK_ESCAPE, "Item 3", false},
      {"empty", "", VK_RETURN, "Item 3", false},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The cases before this one may have renamed the item, so its text is put back first.
    List->GetItems().Put(3, "Item 3");
    List->SetItemIndex(3);
    Owner.Log.clear();
    List->BeginEdit();
    ASSERT_TRUE(List->GetEditing());
    List->GetEditor().SetText(Case.Text);
    // The key goes to the editor, not to the list, as it would while the editor has the focus.
    List->GetEditor().Perform(WM_KEYDOWN, Case.Key, 0);
    EXPECT_FALSE(List->GetEditing());
    EXPECT_FALSE(List->GetEditor().GetVisible());
    EXPECT_EQ(List->GetItems()[3], Case.Result);
    // The event comes once for a stored text. Escape and an empty text leave the old item and
    // raise no event.
    EXPECT_EQ(Owner.Log.size(), Case.Edited ? 1u : 0u);
  }
}

TEST_F(EditListBoxTest, TheEditorsWidthFollowsItsTextWithinTheList) {
  List->SetItemIndex(1);
  List->BeginEdit();
  List->GetEditor().SetText("a");
  // One letter needs far less, but the editor stays wide enough to type in.
  EXPECT_EQ(List->GetEditor().GetWidth(), 48) << "the lower bound";
  List->GetEditor().SetText(std::string(200, 'W'));
  // The editor starts at 69 and keeps 2 free at the right: 200 - 69 - 2 = 129.
  EXPECT_EQ(List->GetEditor().GetWidth(), 200 - (65 + 4) - 2) << "up to the list's right edge";
  List->CancelEdit();
  // Cancelling drops the 200 letters still in the editor and leaves the item as it was.
  EXPECT_EQ(List->GetItems()[1], "Item 1");
}

TEST_F(EditListBoxTest, ReturnInTheListStartsEditing) {
  List->SetItemIndex(4);
  // Return is sent to the list itself here; inside the editor the same key would end the edit.
  List->Perform(WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_TRUE(List->GetEditing());
  EXPECT_EQ(List->GetEditor().GetText(), "Item 4");
  List->CancelEdit();
}

// The press cannot yet know whether a drag of the whole group follows, so narrowing the selection
// waits for the release, and so does the click event.
TEST_F(EditListBoxTest, APressOnASelectedItemOfAMultiSelectionSelectsItAloneOnRelease) {
  List->SetMultiSelect(true);
  List->SetItemIndex(1);
  List->SetSelected(1, true);
  List->SetSelected(2, true);
  Owner.Log.clear();
  Message(WM_LBUTTONDOWN, 100, RowY(2), 0x01);
  EXPECT_TRUE(List->GetSelected(1)) << "kept for a drag of the group";
  EXPECT_TRUE(Owner.Log.empty());
  Message(WM_LBUTTONUP, 100, RowY(2));
  EXPECT_FALSE(List->GetSelected(1));
  EXPECT_TRUE(List->GetSelected(2));
  EXPECT_EQ(List->GetItemIndex(), 2);
  EXPECT_EQ(Owner.Log, std::vector<std::string>{"click"});
  // Item 2 was selected when pressed, but not as the only one, so its release starts no edit.
  EXPECT_EQ(EditListTimer(), nullptr);
}

TEST_F(EditListBoxTest, ARightReleaseSelectsTheItemUnderThePointBeforeTheMenuOpens) {
  auto* Menu = new TEditListTestMenu(Parent.get());
  // Menu and list events share one log, which makes their order visible.
  Menu->Log = &Owner.Log;
  List->SetPopupMenu(Menu);
  List->SetMultiSelect(true);
  List->SetItemIndex(1);
  List->SetSelected(1, true);
  Owner.Log.clear();
  Message(WM_RBUTTONDOWN, 100, RowY(5), 0x02);
  Message(WM_RBUTTONUP, 100, RowY(5));
  // The selection and its click event come first, so a menu built for the current item finds the
  // right one.
  EXPECT_EQ(Owner.Log, (std::vector<std::string>{"click", "popup"}));
  EXPECT_EQ(List->GetItemIndex(), 5);
  EXPECT_FALSE(List->GetSelected(1));
  EXPECT_TRUE(List->GetSelected(5));
  // The list sits at the screen's origin, so the popup's place equals the point of the message.
  EXPECT_EQ(Menu->At, Point(100, RowY(5)));
  // Over the item index itself: only the menu.
  Owner.Log.clear();
  Message(WM_RBUTTONUP, 100, RowY(5));
  EXPECT_EQ(Owner.Log, std::vector<std::string>{"popup"});
}

TEST_F(EditListBoxTest, HoverHoldsTheSharedTimerOnlyOverAButtonWithBevels) {
  // Sent without a button flag: a plain hover. x = 32 is over button 1 of the row.
  Message(WM_MOUSEMOVE, 32, RowY(3));
  EXPECT_EQ(List->GetHotItem(), 3);
  EXPECT_EQ(List->GetHotButton(), 1);
  EXPECT_TRUE(HoverTimer()->GetOnTimer());
  // No message tells the list that the pointer left. The next timer tick finds it outside the 200
  // by 240 area, clears the hot button and gives the timer back.
  EditListTestCursor = Point(250, 280);  // left the list
  HoverTimer()->Fire();
  OVApplicationProcessMessages();
  EXPECT_EQ(List->GetHotButton(), -1);
  EXPECT_FALSE(HoverTimer()->GetOnTimer());
  List->SetButtonBevels(false);
  Message(WM_MOUSEMOVE, 32, RowY(3));
  // Without bevels there is nothing to highlight, so the same move neither sets a hot button nor
  // takes the timer.
  EXPECT_EQ(List->GetHotButton(), -1);
  EXPECT_FALSE(HoverTimer()->GetOnTimer());
  List->SetButtonBevels(true);
  Message(WM_MOUSEMOVE, 32, RowY(3));
  EXPECT_TRUE(HoverTimer()->GetOnTimer());
  // Deleted while it holds the timer. TearDown works through the parent and does not use List
  // again.
  delete List;  // released on destruction
  EXPECT_FALSE(HoverTimer()->GetOnTimer());
}

TEST_F(EditListBoxTest, ADragNearTheBottomScrollsARowEachTickUntilItLeavesTheZone) {
  // Fourteen rows of 24 need 336, more than the 240 of the list, so there is something to scroll.
  for (int32_t I = 8; I < 14; ++I) List->GetItems().Add("Item " + std::to_string(I));
  List->OnDragOver = TDragOverEvent(&Owner, &TEditListTestOwner::Accept);
  bool Accept = false;
  EditListTestCursor = Point(100, 236);
  // 236 is 4 above the lower edge, inside the scroll zone, and the move starts the timer.
  List->DragOver(Parent.get(), 100, 236, dsDragMove, Accept);
  ASSERT_NE(EditListTimer(), nullptr);
  EXPECT_EQ(EditListTimer()->GetInterval(), 250u);
  TimerTicks();
  EXPECT_EQ(List->GetTopIndex(), 1);
  // Just the cursor moves, without a drag event: the tick itself must notice that the pointer is
  // out of the zone, stop the timer and leave the rows alone.
  EditListTestCursor = Point(100, 120);
  TimerTicks();
  EXPECT_EQ(EditListTimer(), nullptr);
  EXPECT_EQ(List->GetTopIndex(), 1);
  // And back up from the top zone.
  EditListTestCursor = Point(100, 3);
  List->DragOver(Parent.get(), 100, 3, dsDragMove, Accept);
  TimerTicks();
  EXPECT_EQ(List->GetTopIndex(), 0);
  // The pointer is still in the top zone, but the first row is already shown, so the timer ends by
  // itself.
  TimerTicks();  // at the top: nothing more to scroll
  EXPECT_EQ(EditListTimer(), nullptr);
}

TEST_F(EditListBoxTest, ScalingScalesTheItemHeightAndTheGutter) {
  List->SetItemHeight(20);
  List->ChangeScale(3, 2);
  EXPECT_EQ(List->GetItemHeight(), 30);
  // 65 * 3 / 2 is 97.5, and the fraction is cut off.
  EXPECT_EQ(List->GetGutter(), 97);
}

}  // namespace
