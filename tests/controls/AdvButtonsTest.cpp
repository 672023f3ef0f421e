#include "controls/AdvButtons.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVServices.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MessagesInput.h"

// Speed buttons and the shared timers without a display: groups, the
// press-and-hold menu through the menu delay timer (ticked by hand), the
// hover timer's hand-over, the tool bar's item routing and mirroring (the
// framework's setter replaced by a recorder).

namespace {

LPARAM AdvButtonsTestPoint(int32_t X, int32_t Y) {
  return PointToLParam(Point(X, Y));
}

// The cursor the buttons read (screen coordinates; the test parent sits at
// the screen's origin).
TPoint AdvButtonsTestCursor{-100, -100};
// Tests move the cursor by assigning the global. The starting point (-100, -100) lies outside the
// parent's 300 by 100 area, so no button begins under the cursor.
TPoint AdvButtonsTestCursorSource() { return AdvButtonsTestCursor; }

struct TAdvButtonsToolbarCall {
  std::string Identifier;
  int32_t Index;
  // The mirroring tests expect 1 for the down state and 0 for the enabled state, both carried in
  // Flag, and 3 for the hint, carried in Text.
  int32_t Property;
  bool Flag;
  std::string Text;
};
std::vector<TAdvButtonsToolbarCall> AdvButtonsToolbarCalls;

void AdvButtonsRecordToolbar(OVHandle, const std::string& Identifier, int32_t Index, int32_t Property, bool Flag,
                             const std::string& Text) {
  AdvButtonsToolbarCalls.push_back({Identifier, Index, Property, Flag, Text});
}

// A drop-down menu that records where it would open.
class TAdvButtonsTestMenu : public TPopupMenu {
public:
  using TPopupMenu::TPopupMenu;
  // Does not call the inherited method, so no real menu opens and the call returns at once. The
  // popup component is read during the call, which shows that the button set it beforehand.
  void Popup(int32_t X, int32_t Y) override {
    ++Popups;
    At = Point(X, Y);
    Component = GetPopupComponent();
  }
  int32_t Popups = 0;
  TPoint At;
  TComponent* Component = nullptr;
};

// Handlers for the buttons and timers. It keeps the senders, so one log can serve several buttons
// and still tell which one clicked. A log must outlive every button or timer that holds one of its
// methods.
class TAdvButtonsLog : public TObject {
public:
  void Click(TObject* Sender) { Clicks.push_back(Sender); }
  void TickA(TObject* Sender) {
    ++ACount;
    LastSender = Sender;
  }
  void TickB(TObject*) { ++BCount; }
  std::vector<TObject*> Clicks;
  int32_t ACount = 0, BCount = 0;
  TObject* LastSender = nullptr;
};

class AdvButtonsTest : public testing::Test {
protected:
  void SetUp() override {
    StartAdvButtons();
    // Both setters return what they replace. TearDown hands it back, so the replacements last for
    // one test only.
    PreviousCursor = SetAdvCursorSource(&AdvButtonsTestCursorSource);
    PreviousSetter = SetToolbarItemPropertySetter(&AdvButtonsRecordToolbar);
    AdvButtonsToolbarCalls.clear();
    // The cursor is a global and would otherwise keep the position the previous test gave it.
    AdvButtonsTestCursor = Point(-100, -100);
    Parent = std::make_unique<TWinControl>(nullptr);
    Parent->SetBounds(0, 0, 300, 100);
  }
  void TearDown() override {
    // Must come first: freeing the parent frees its buttons, and their release of the shared
    // timers is what the next two checks look at. The recorder and the test cursor are still
    // installed while the buttons go.
    Parent.reset();
    // What a test left behind would reach the next one.
    EXPECT_FALSE(HoverTimer()->GetOnTimer());
    EXPECT_FALSE(MenuDelayTimer()->GetOnTimer());
    SetAdvCursorSource(PreviousCursor);
    SetToolbarItemPropertySetter(PreviousSetter);
  }

  // A button owned and parented by Parent (freed with it).
  TAdvSpeedButton* Make(int32_t Left, int32_t GroupIndex = 0, TWinControl* Host = nullptr) {
    // Host replaces Parent as both owner and parent, so a button made for a form is freed with
    // that form.
    TWinControl* P = Host != nullptr ? Host : Parent.get();
    auto* Button = new TAdvSpeedButton(P);
    Button->SetBounds(Left, 0, 24, 24);
    Button->SetGroupIndex(GroupIndex);
    Button->SetParent(P);
    return Button;
  }
  // X and Y are relative to the control, unlike the test cursor, which is in screen coordinates.
  // The first message parameter is the Windows mask of held buttons: 0x01 for left, 0x02 for
  // right.
  void Press(TControl* C, uint32_t Msg = WM_LBUTTONDOWN, int32_t X = 5, int32_t Y = 5) {
    C->Perform(Msg, Msg == WM_RBUTTONDOWN ? 0x02 : 0x01, AdvButtonsTestPoint(X, Y));
  }
  void Release(TControl* C, uint32_t Msg = WM_LBUTTONUP, int32_t X = 5, int32_t Y = 5) {
    C->Perform(Msg, 0, AdvButtonsTestPoint(X, Y));
  }
  void ClickOn(TControl* C) {
    Press(C);
    Release(C);
  }
  // Fire alone is not enough: the tick is delivered by the message loop, so the loop has to run
  // before anything is checked.
  void MenuTimerTicks() {
    MenuDelayTimer()->Fire();
    OVApplicationProcessMessages();
  }

  TAdvCursorSource PreviousCursor = nullptr;
  TToolbarItemPropertySetter PreviousSetter = nullptr;
  std::unique_ptr<TWinControl> Parent;
  TAdvButtonsLog Log;
};

// --- press-and-hold menu

TEST_F(AdvButtonsTest, AShortClickClicksAndHoldingOpensTheMenuWithoutAClick) {
  // Each row gives the setup of one press and the number of clicks and popups it must end with. A
  // press leads to one or the other, never both.
  struct TCase {
    const char* Name;
    bool WithOnClick;
    bool Right;
    bool Hold;  // the delay timer ticks before the release
    int32_t Clicks;
    int32_t Popups;
  };
  const TCase Cases[] = {
      {"short left click", true, false, false, 1, 0},
      {"left held 350 ms", true, false, true, 0, 1},
      {"right press opens at once", true, true, false, 0, 1},
      {"no OnClick opens at once", false, false, false, 0, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TAdvButtonsLog CaseLog;
    TAdvSpeedButton* Button = Make(40);
    auto* Menu = new TAdvButtonsTestMenu(Parent.get());
    Button->SetMenu(Menu);
    if (Case.WithOnClick) Button->OnClick = TNotifyEvent(&CaseLog, &TAdvButtonsLog::Click);
    Press(Button, Case.Right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN);
    // Mirrors the expected rule: a right press, or a button without OnClick, opens the menu during
    // the press itself, so no handler may be waiting on the delay timer.
    const bool Immediate = Case.Right || !Case.WithOnClick;
    // Without an immediate menu, the press waits on the delay timer.
    EXPECT_EQ(static_cast<bool>(MenuDelayTimer()->GetOnTimer()), !Immediate);
    if (Case.Hold) MenuTimerTicks();
    if (Case.Popups != 0) {
      // The menu's own mouse-up ended the press already.
      EXPECT_FALSE(Button->GetPressed());
      EXPECT_EQ(Button->GetMenuState(), msNoMenu);
    }
    // The release is sent even when the menu has already opened. It must then add no click, which
    // the expected count of 0 checks.
    Release(Button, Case.Right ? WM_RBUTTONUP : WM_LBUTTONUP);
    EXPECT_EQ(static_cast<int32_t>(CaseLog.Clicks.size()), Case.Clicks);
    EXPECT_EQ(Menu->Popups, Case.Popups);
    if (Case.Popups != 0) {
      // The button sits at Left 40 and is 24 high, and the parent is at the screen's origin. The
      // menu therefore opens at x 40 and y 28, four below the bottom edge.
      EXPECT_EQ(Menu->At, Point(40, 28));
      EXPECT_EQ(Menu->Component, Button);
    }
    EXPECT_FALSE(MenuDelayTimer()->GetOnTimer());
    EXPECT_EQ(Button->GetState(), bsNormal);
    // Both belong to Parent and would otherwise stay until TearDown, leaving the next case's
    // button on top of this one.
    delete Button;
    delete Menu;
  }
}

TEST_F(AdvButtonsTest, AButtonFreedWhileItsMenuIsPendingLeavesNoTimerHandler) {
  TAdvSpeedButton* Button = Make(0);
  auto* Menu = new TAdvButtonsTestMenu(Parent.get());
  Button->SetMenu(Menu);
  Button->OnClick = TNotifyEvent(&Log, &TAdvButtonsLog::Click);
  Press(Button);
  // Without a pending handler here the check after the delete would prove nothing, so the test
  // stops if it is missing.
  ASSERT_TRUE(MenuDelayTimer()->GetOnTimer());
  delete Button;
  EXPECT_FALSE(MenuDelayTimer()->GetOnTimer());
  MenuTimerTicks();  // nothing to run
  EXPECT_EQ(Menu->Popups, 0);
  // No release follows this press because the button is gone, so the test drops the mouse capture
  // itself to keep it from reaching the next test.
  TControl::SetCaptureControl(nullptr);
}

// Both objects are deleted while the button still refers to them. The getters must then return
// null instead of a dangling pointer.
TEST_F(AdvButtonsTest, FreedMenuAndImagesAreForgotten) {
  TAdvSpeedButton* Button = Make(0);
  auto* Menu = new TAdvButtonsTestMenu(Parent.get());
  auto* Images = new TAdvImageList(Parent.get());
  Button->SetMenu(Menu);
  Button->SetImages(Images);
  delete Menu;
  delete Images;
  EXPECT_EQ(Button->GetMenu(), nullptr);
  EXPECT_EQ(Button->GetImages(), nullptr);
}

// --- groups

TEST_F(AdvButtonsTest, AGroupWithoutAllowAllUpKeepsOneButtonDownAndStillClicks) {
  TAdvSpeedButton* A = Make(0, 1);
  TAdvSpeedButton* B = Make(24, 1);
  A->OnClick = TNotifyEvent(&Log, &TAdvButtonsLog::Click);
  ClickOn(A);
  EXPECT_TRUE(A->GetDown());
  EXPECT_EQ(A->GetState(), AdvButtons::bsExclusive);
  ClickOn(A);  // the down button cannot be raised directly, but clicks
  EXPECT_TRUE(A->GetDown());
  EXPECT_EQ(Log.Clicks.size(), 2u);
  ClickOn(B);
  EXPECT_FALSE(A->GetDown());
  EXPECT_EQ(A->GetState(), bsNormal);
  EXPECT_TRUE(B->GetDown());
  // A is already up, so this changes nothing. B is the only button down when the next line tries
  // to raise it.
  A->SetDown(false);
  B->SetDown(false);  // refused: nothing raises the group's last button
  EXPECT_TRUE(B->GetDown());
}

TEST_F(AdvButtonsTest, AllowAllUpTravelsWithTheGroupMessageAndPlainSpeedButtonsStayApart) {
  TAdvSpeedButton* A = Make(0, 1);
  TAdvSpeedButton* B = Make(24, 1);
  TAdvSpeedButton* Other = Make(48, 2);
  // Same parent and same group index as A and B, so only its class keeps it out of their group.
  auto* Plain = new TSpeedButton(Parent.get());
  Plain->SetParent(Parent.get());
  Plain->SetGroupIndex(1);
  Plain->SetAllowAllUp(true);
  Plain->SetDown(true);
  Other->SetDown(true);

  A->SetAllowAllUp(true);  // told to the group
  EXPECT_TRUE(B->GetAllowAllUp());
  // AllowAllUp permits no button down, but still not two: pressing B down must raise A.
  A->SetDown(true);
  B->SetDown(true);
  EXPECT_FALSE(A->GetDown());
  EXPECT_TRUE(Plain->GetDown()) << "a plain speed button of the same index is not raised";
  EXPECT_TRUE(Other->GetDown()) << "another group is not raised";
  B->SetDown(false);  // AllowAllUp: every button may be up
  EXPECT_FALSE(B->GetDown());
  // The list contains the asking button itself, ordered by Left (0, then 24), and leaves out Plain
  // and the button of group 2.
  EXPECT_EQ(B->GetGroupButtons(), (std::vector<TAdvSpeedButton*>{A, B}));
}

TEST_F(AdvButtonsTest, AButtonWithoutGroupIsNeverDownOutsideLoading) {
  TAdvSpeedButton* Button = Make(0);
  Button->SetDown(true);
  EXPECT_FALSE(Button->GetDown());
  // While loading, Down is accepted although GroupIndex is 0. NotifyLoaded then applies the rule
  // again and clears it, since the button still has no group.
  Button->SetLoading(true);
  Button->SetDown(true);
  EXPECT_TRUE(Button->GetDown());
  Button->NotifyLoaded();
  EXPECT_FALSE(Button->GetDown());
}

// Disabling hides the latched state without losing it: Down stays set, so enabling again yields
// bsExclusive and not bsNormal.
TEST_F(AdvButtonsTest, ADisabledButtonShowsDisabledAndComesBackLatched) {
  TAdvSpeedButton* Button = Make(0, 3);
  Button->SetDown(true);
  Button->SetEnabled(false);
  EXPECT_EQ(Button->GetState(), AdvButtons::bsDisabled);
  Button->SetEnabled(true);
  EXPECT_EQ(Button->GetState(), AdvButtons::bsExclusive);
}

// --- hover timer

TEST_F(AdvButtonsTest, TimerCallbacksHandOverOnceAndCancelOnlyTheExactMethod) {
  TAdvButtonsLog Other;
  SetTimerCallback(TNotifyEvent(&Log, &TAdvButtonsLog::TickA));
  EXPECT_EQ(Log.ACount, 0);
  // Installing a handler calls the one it displaces straight away, with the timer as sender. That
  // takes ACount from 0 to 1 without any tick.
  SetTimerCallback(TNotifyEvent(&Other, &TAdvButtonsLog::TickA));
  EXPECT_EQ(Log.ACount, 1) << "the previous handler is called once";
  EXPECT_EQ(Log.LastSender, HoverTimer());
  // A handler is matched by object and method together. Each of these two calls differs in one of
  // them, so the installed handler stays.
  CancelTimerCallback(TNotifyEvent(&Log, &TAdvButtonsLog::TickA));    // another object
  CancelTimerCallback(TNotifyEvent(&Other, &TAdvButtonsLog::TickB));  // another method
  EXPECT_EQ(HoverTimer()->GetOnTimer(), TNotifyEvent(&Other, &TAdvButtonsLog::TickA));
  HoverTimer()->Fire();
  OVApplicationProcessMessages();
  EXPECT_EQ(Other.ACount, 1);
  // Other is local to this test, so its handler has to leave the shared timer before the test
  // returns.
  CancelTimerCallback(TNotifyEvent(&Other, &TAdvButtonsLog::TickA));
  EXPECT_FALSE(HoverTimer()->GetOnTimer());
}

TEST_F(AdvButtonsTest, MovingOntoAnotherButtonCoolsTheFirstAtOnceAndTheTickCoolsTheLast) {
  TAdvSpeedButton* A = Make(0);
  TAdvSpeedButton* B = Make(30);
  AdvButtonsTestCursor = Point(5, 5);
  A->Perform(WM_MOUSEMOVE, 0, AdvButtonsTestPoint(5, 5));
  EXPECT_TRUE(A->GetHot());
  // B starts at 30, so screen x 35 is x 5 inside B, the same point its mouse message carries. The
  // two must agree, because the hover check reads the cursor and not the message.
  AdvButtonsTestCursor = Point(35, 5);
  B->Perform(WM_MOUSEMOVE, 0, AdvButtonsTestPoint(5, 5));
  // No tick has run since A became hot, so A must have cooled during B's mouse move.
  EXPECT_FALSE(A->GetHot());
  EXPECT_TRUE(B->GetHot());
  HoverTimer()->Fire();
  OVApplicationProcessMessages();
  EXPECT_TRUE(B->GetHot()) << "still inside";
  // Inside the parent but outside both buttons. The next tick must cool B and also take its
  // handler off the timer.
  AdvButtonsTestCursor = Point(200, 50);
  HoverTimer()->Fire();
  OVApplicationProcessMessages();
  EXPECT_FALSE(B->GetHot());
  EXPECT_FALSE(HoverTimer()->GetOnTimer());
}

TEST_F(AdvButtonsTest, AHotButtonFreedLeavesNoHoverHandler) {
  TAdvSpeedButton* A = Make(0);
  AdvButtonsTestCursor = Point(5, 5);
  A->Perform(WM_MOUSEMOVE, 0, AdvButtonsTestPoint(5, 5));
  ASSERT_TRUE(HoverTimer()->GetOnTimer());
  delete A;
  EXPECT_FALSE(HoverTimer()->GetOnTimer());
}

TEST_F(AdvButtonsTest, AnAcceptedDragHighlightsUntilItLeaves) {
  TAdvSpeedButton* A = Make(0);
  // An unset handler. Accept goes in as true, so the missing highlight shows that the refusal does
  // not depend on the value passed in.
  A->OnDragOver = TDragOverEvent(nullptr);
  bool Accept = true;
  A->DragOver(nullptr, 5, 5, dsDragEnter, Accept);
  // Without OnDragOver the class library refuses.
  EXPECT_FALSE(A->GetDragHighlight());
  struct TAccepting : TObject {
    void Over(TObject*, TObject*, int32_t, int32_t, TDragState, bool& Accept) { Accept = true; }
  } Accepting;
  A->OnDragOver = TDragOverEvent(&Accepting, &TAccepting::Over);
  A->DragOver(nullptr, 5, 5, dsDragEnter, Accept);
  EXPECT_TRUE(A->GetDragHighlight());
  A->DragOver(nullptr, 6, 6, dsDragMove, Accept);
  EXPECT_TRUE(A->GetDragHighlight());
  // The handler still accepts here, so it is the leave state alone that ends the highlight.
  A->DragOver(nullptr, 6, 6, dsDragLeave, Accept);
  EXPECT_FALSE(A->GetDragHighlight());
}

// --- native tool bar

class AdvButtonsToolbarTest : public AdvButtonsTest {
public:
  void SetUp() override {
    AdvButtonsTest::SetUp();
    Form.reset(CreateForm<TForm>(nullptr));
    Single = Make(0, 0, Form.get());
    Single->SetName("Single");
    First = Make(100, 5, Form.get());
    First->SetName("First");
    // Made before Second but placed after it: the group is ordered by Left.
    Third = Make(148, 5, Form.get());
    Third->SetName("Third");
    Second = Make(124, 5, Form.get());
    Second->SetName("Second");
    for (TAdvSpeedButton* B : {Single, First, Second, Third}) B->OnClick = TNotifyEvent(&Log, &TAdvButtonsLog::Click);
  }
  void TearDown() override {
    // The form goes before the base TearDown, whose timer checks must also cover the buttons it
    // owned.
    Form.reset();
    AdvButtonsTest::TearDown();
  }
  // The framework's announcement of a tool bar item (event 1010, kind 2,
  // as the form hands it on; the form's own event path runs in the GUI
  // test).
  void Announce(const std::string& Name) { FormToolbarItemEvent(Form.get(), 2, Name, 0); }
  void Choose(const std::string& Name, int64_t Kind, int64_t Index) {
    FormToolbarItemEvent(Form.get(), Kind, Name, Index);
  }

  std::unique_ptr<TForm> Form;
  TAdvSpeedButton *Single = nullptr, *First = nullptr, *Second = nullptr, *Third = nullptr;
};

TEST_F(AdvButtonsToolbarTest, ItemActionsReachTheNamedButton) {
  struct TCase {
    const char* Name;
    const char* Item;
    int64_t Kind;
    int64_t Index;
    // A pointer to a fixture member, resolved through this when the result is checked.
    TAdvSpeedButton* AdvButtonsToolbarTest::*Clicked;  // nullptr: no click
    bool SecondDown;
  };
  // A group's item carries the name of its leftmost button, and the index counts by Left: First at
  // 100 is 0, Second at 124 is 1, Third at 148 is 2. Index 3 is thus the first one out of range.
  const TCase Cases[] = {
      {"ungrouped, segment 0", "Single", 0, 0, &AdvButtonsToolbarTest::Single, false},
      {"ungrouped, segment 1", "Single", 0, 1, nullptr, false},
      {"grouped, in range", "First", 0, 1, &AdvButtonsToolbarTest::Second, true},
      {"grouped, out of range", "First", 0, 3, nullptr, false},
      {"grouped, negative", "First", 0, -1, nullptr, false},
      {"kind 1 (menu opens)", "Single", 1, 0, nullptr, false},
      {"unknown identifier", "Nobody", 0, 0, nullptr, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Log.Clicks.clear();
    // Has to precede SetDown(false): the in-range case leaves Second down, and without AllowAllUp
    // the group's last down button refuses to be raised.
    Second->SetAllowAllUp(true);
    Second->SetDown(false);
    Choose(Case.Item, Case.Kind, Case.Index);
    if (Case.Clicked == nullptr) {
      EXPECT_TRUE(Log.Clicks.empty());
    } else {
      EXPECT_EQ(Log.Clicks, std::vector<TObject*>{this->*Case.Clicked});
    }
    EXPECT_EQ(Second->GetDown(), Case.SecondDown);
  }
}

TEST_F(AdvButtonsToolbarTest, AHostedButtonMirrorsItsStatesOnItsGroupsItem) {
  Second->SetDown(true);
  EXPECT_TRUE(AdvButtonsToolbarCalls.empty()) << "nothing is sent before the window has the item";
  // Raises Second again before the item is announced, so that the later SetDown(true) is a real
  // change and gets sent.
  Second->SetAllowAllUp(true);
  Second->SetDown(false);
  Announce("First");
  EXPECT_EQ(Second->GetToolbarItemName(), "First");
  EXPECT_EQ(Second->GetToolbarSegment(), 1);
  EXPECT_EQ(Third->GetToolbarSegment(), 2);
  Second->SetDown(true);
  Third->SetEnabled(false);
  Second->SetShowHint(true);
  Second->SetHint("Zoom|Zooms in");
  Single->SetEnabled(false);  // its item "Single" is not in the tool bar
  // One call each for Down, Enabled and the hint. SetShowHint and SetHint together add only one,
  // and Single adds none because its item was not announced.
  ASSERT_EQ(AdvButtonsToolbarCalls.size(), 3u);
  const TAdvButtonsToolbarCall& Down = AdvButtonsToolbarCalls[0];
  EXPECT_EQ(Down.Identifier, "First");
  EXPECT_EQ(Down.Index, 1);
  EXPECT_EQ(Down.Property, 1);
  EXPECT_TRUE(Down.Flag);
  EXPECT_EQ(AdvButtonsToolbarCalls[1].Index, 2);
  EXPECT_EQ(AdvButtonsToolbarCalls[1].Property, 0);
  EXPECT_FALSE(AdvButtonsToolbarCalls[1].Flag);
  EXPECT_EQ(AdvButtonsToolbarCalls[2].Property, 3);
  // The hint is passed on whole, with the separator and both of its parts.
  EXPECT_EQ(AdvButtonsToolbarCalls[2].Text, "Zoom|Zooms in");
}

// The toolkit reports a toggle item's new selection as the item chosen: the
// echo of a button's own mirroring clicks nothing.
TForm* AdvButtonsEchoForm = nullptr;
// Reports the item as chosen from inside the setter call, so the button is re-entered while its
// own SetDown is still running. The reported index 0 is First's segment.
void AdvButtonsEchoToolbar(OVHandle, const std::string& Identifier, int32_t, int32_t, bool, const std::string&) {
  AdvButtonsToolbarCalls.push_back({Identifier, 0, 0, false, ""});
  FormToolbarItemEvent(AdvButtonsEchoForm, 0, Identifier, 0);
}

TEST_F(AdvButtonsToolbarTest, TheEchoOfTheItemsOwnSelectionClicksNothing) {
  Announce("First");
  AdvButtonsEchoForm = Form.get();
  SetToolbarItemPropertySetter(&AdvButtonsEchoToolbar);
  First->SetDown(true);
  EXPECT_TRUE(First->GetDown());
  EXPECT_TRUE(Log.Clicks.empty());
  // Exactly one call: the echo must not make the button send its state again, which would echo
  // once more.
  EXPECT_EQ(AdvButtonsToolbarCalls.size(), 1u);
  // The recorder returns before the form pointer is cleared, since the echoing setter would
  // otherwise pass a null form if it were called during TearDown.
  SetToolbarItemPropertySetter(&AdvButtonsRecordToolbar);
  AdvButtonsEchoForm = nullptr;
}

}  // namespace
