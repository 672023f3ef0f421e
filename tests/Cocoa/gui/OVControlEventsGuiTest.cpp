/*
 * Builds controls in a real GTK window through the OV handle API and checks which events reach a
 * registered handler. Most tests share a fixture: Keep parents a control, sets its frame and hooks
 * it to the recorder, and Show then presents the window and empties the event list, so counts
 * start there. Actions are synthesized GDK input, property writes or direct GTK calls, with the
 * main loop pumped where an effect can arrive later. Assertions read the recorder by handle and
 * event id, and counts add up until the test ends. One test has no fixture and takes its window
 * from an interface file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

// Control events in a window: one user action raises one event, program
// writes raise none, tab changes can be refused, frame changes are reported
// once, and nothing reaches a disposed handle.

namespace {

// One raised event. The handle is kept for comparison and may name a control that is disposed by
// the time a test looks at it.
struct TCtlEvEvent {
  OVHandle Control;
  int64_t Id;
};

// Handlers reach this object through a bare data pointer, so it has to outlive every registration
// made with it.
struct TCtlEvRecorder {
  std::vector<TCtlEvEvent> Events;
  std::vector<std::string> Texts;  // an entry's text at each of its text changes
  // The handler's reply to evTabChanging: 1 refuses the change, 0 lets it go ahead.
  int64_t TabAnswer = 0;
  bool ScrollNotified = true;  // every 1600 came inside a scroll notification
  size_t Count(OVHandle Control, int64_t Id) const {
    return static_cast<size_t>(std::count_if(Events.begin(), Events.end(), [&](const TCtlEvEvent& E) {
      return E.Control == Control && E.Id == Id;
    }));
  }
  // Counts an id over all controls, for asserting that none of them raised it.
  size_t Count(int64_t Id) const {
    return static_cast<size_t>(
        std::count_if(Events.begin(), Events.end(), [&](const TCtlEvEvent& E) { return E.Id == Id; }));
  }
};

// Runs inside the raising call, so an entry's text is read at the moment of the event, before
// later edits replace it. The id is tested before the handle is cast, so evDisposed never looks
// into a control that is going away.
int64_t CtlEvRecord(OVHandle Handle, void* Data, int64_t Id, void*) {
  auto* R = static_cast<TCtlEvRecorder*>(Data);
  R->Events.push_back({Handle, Id});
  if (Id == evControlTextChanged && GTK_IS_ENTRY(OVControl::cast(Handle)->view()))
    R->Texts.emplace_back(gtk_entry_get_text(GTK_ENTRY(OVControl::cast(Handle)->view())));
  // One scroll outside a notification clears the flag for good. It also stays true when no scroll
  // came, so a test has to check the evScrolled count as well.
  if (Id == evScrolled && !OVAppIsScrollEvent()) R->ScrollNotified = false;
  return Id == evTabChanging ? R->TabAnswer : 0;
}

// The holder owns the created string. Where a caller passes get() of the temporary, the string
// lives until the end of that full expression, which covers the call.
CFStringHolder CtlEvString(const std::string& Text) {
  return CFStringHolder(CFStringCreateWithBytes(Text.data(), Text.size(), kCFStringEncodingUTF8));
}

class OVControlEventsGuiTest : public testing::Test {
protected:
  // A fatal failure here makes gtest skip the test body, but TearDown still runs.
  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{80, 80}, {480, 360}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    ASSERT_NE(fRoot, nullptr);
  }

  void TearDown() override {
    // Newest first, so a control kept after its parent is disposed before it, as with a button
    // inside a box. The handler goes first so that disposal records nothing.
    for (auto It = fControls.rbegin(); It != fControls.rend(); ++It) {
      OVObjectSetEventHandler(*It, nullptr, nullptr);
      OVObjectDispose(*It);
    }
    OVObjectDispose(fRoot);
    OVObjectDispose(fWindow);
    PumpUntilIdle();
  }

  // Registers a control for disposal in TearDown and returns it, or records a failure and returns
  // null. The handler is set last, so parenting and the first frame are not recorded. Without a
  // Parent the control goes under the window's root.
  OVHandle Keep(OVHandle Control, CGRect Frame, OVHandle Parent = nullptr) {
    EXPECT_NE(Control, nullptr);
    if (Control == nullptr) return nullptr;
    fControls.push_back(Control);
    OVControlSetParent(Control, Parent != nullptr ? Parent : fRoot, nullptr);
    OVObjectSetProp(Control, prControlBounds, 0, &Frame, sizeof Frame);
    OVObjectSetEventHandler(Control, &CtlEvRecord, &R);
    return Control;
  }

  void Show() {
    const int32_t Visible = 1;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Visible, sizeof Visible);
    GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(fWindow));
    WaitForFramedWindow(Window);
    // Key input and focus depend on the window being active, which the window manager grants some
    // time after mapping.
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Window)) != FALSE; }));
    PumpUntilIdle();
    // Drops whatever setup and mapping raised, such as text set after Keep. Only Events is
    // emptied; Texts and the flags keep their values.
    R.Events.clear();
  }

  static GtkWidget* View(OVHandle H) { return OVControl::cast(H)->view(); }
  // GTK gives a widget its GdkWindow on realization, so this, and Key with it, needs Show first.
  GdkWindow* Top() const { return gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(fWindow))); }

  // A click in the middle of a button, through GDK.
  static void Click(GtkWidget* Button) {
    // A GtkButton takes pointer input on a separate event window, so the coordinates are relative
    // to that one and not to the toplevel.
    GdkWindow* Input = gtk_button_get_event_window(GTK_BUTTON(Button));
    ASSERT_NE(Input, nullptr);
    const double X = gdk_window_get_width(Input) / 2.0, Y = gdk_window_get_height(Input) / 2.0;
    // The motion puts the pointer over the button before the press, since GTK clicks only if the
    // pointer is inside at release. The release carries the button 1 mask because an event's state
    // describes the moment just before it. An input window of 120 by 20 is hit at 60, 10.
    PutMotionEvent(Input, X, Y);
    PutButtonEvent(Input, GDK_BUTTON_PRESS, 1, X, Y);
    PutButtonEvent(Input, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }

  // Sent to the toplevel, from where GTK passes the key to the widget that has the focus.
  void Key(guint Keyval, guint State = 0) { TypeKey(Top(), Keyval, State); }

  static void SetInteger(OVHandle H, int32_t Id, int64_t V) { OVObjectSetProp(H, Id, 0, &V, sizeof V); }
  static int64_t Integer(OVHandle H, int32_t Id) {
    // An unlikely start value, so that a getter that writes nothing does not pass for one that
    // returned 0.
    int64_t V = -12345;
    OVObjectGetProp(H, Id, 0, &V, sizeof V);
    return V;
  }
  static void SetText(OVHandle H, int32_t Id, const std::string& Text) {
    CFStringHolder S = CtlEvString(Text);
    // Object properties take the address of a reference, not the reference itself. S keeps the
    // string alive during the call.
    CFTypeRef Object = S.get();
    OVObjectSetProp(H, Id, 0, &Object, sizeof Object);
  }

  OVHandle fWindow = nullptr;
  OVHandle fRoot = nullptr;
  std::vector<OVHandle> fControls;
  TCtlEvRecorder R;
};

TEST_F(OVControlEventsGuiTest, ARadioOrCheckClickRaisesOneActionForItAlone) {
  OVHandle First = Keep(OVControlCreateButton(2, {}), CGRect{{10, 10}, {120, 20}});
  OVHandle Second = Keep(OVControlCreateButton(2, {}), CGRect{{10, 40}, {120, 20}});
  OVHandle Check = Keep(OVControlCreateButton(1, {}), CGRect{{10, 70}, {120, 20}});
  SetText(First, prControlText, "First");
  SetText(Second, prControlText, "Second");
  SetText(Check, prControlText, "Check");
  // New radio buttons are off, also in one group.
  EXPECT_EQ(Integer(First, prButtonState), 0);
  EXPECT_EQ(Integer(Second, prButtonState), 0);
  Show();
  Click(View(First));
  EXPECT_EQ(R.Count(First, evControlAction), 1u);
  // The total catches a stray event of any id on any control, which a count for one handle and id
  // would miss.
  EXPECT_EQ(R.Events.size(), 1u);
  // GTK also clicks the one that goes off: not an action of it.
  Click(View(Second));
  EXPECT_EQ(R.Count(Second, evControlAction), 1u);
  EXPECT_EQ(R.Count(First, evControlAction), 1u);
  EXPECT_EQ(Integer(First, prButtonState), 0);
  EXPECT_EQ(Integer(Second, prButtonState), 1);
  EXPECT_EQ(R.Events.size(), 2u);
  Click(View(Check));
  EXPECT_EQ(R.Count(Check, evControlAction), 1u);
  EXPECT_EQ(Integer(Check, prButtonState), 1);
  EXPECT_EQ(R.Events.size(), 3u);
}

// Turning off a button that is already off (as a radio button does to its
// siblings when it is turned on) keeps the one that is on.
TEST_F(OVControlEventsGuiTest, TurningOffARadioThatIsOffKeepsTheGroupsButtonOn) {
  OVHandle First = Keep(OVControlCreateButton(2, {}), CGRect{{10, 10}, {120, 20}});
  OVHandle Second = Keep(OVControlCreateButton(2, {}), CGRect{{10, 40}, {120, 20}});
  Show();
  SetInteger(First, prButtonState, 1);
  SetInteger(Second, prButtonState, 0);
  EXPECT_EQ(Integer(First, prButtonState), 1);
  EXPECT_EQ(Integer(Second, prButtonState), 0);
  // Turning off the button that is on leaves both at 0. A GTK radio group does not allow that by
  // itself, as it ignores switching off its active member.
  SetInteger(First, prButtonState, 0);
  EXPECT_EQ(Integer(First, prButtonState), 0);
  EXPECT_EQ(Integer(Second, prButtonState), 0);
  EXPECT_EQ(R.Events.size(), 0u);
}

TEST_F(OVControlEventsGuiTest, ProgramWritesRaiseNoActionOrTextEvent) {
  OVHandle Check = Keep(OVControlCreateButton(1, {}), CGRect{{10, 10}, {120, 20}});
  OVHandle Radio = Keep(OVControlCreateButton(2, {}), CGRect{{10, 40}, {120, 20}});
  OVHandle Edit = Keep(OVControlCreateEdit(0, {}), CGRect{{10, 70}, {120, 22}});
  OVHandle Combo = Keep(OVControlCreateCombo(0, {}), CGRect{{10, 100}, {120, 22}});
  OVHandle PopUp = Keep(OVControlCreateCombo(1, {}), CGRect{{10, 130}, {120, 22}});
  OVHandle Slider = Keep(OVControlCreateSlider({}), CGRect{{150, 10}, {120, 20}});
  OVHandle Stepper = Keep(OVControlCreateStepper({}), CGRect{{150, 40}, {20, 24}});
  OVHandle Progress = Keep(OVControlCreateProgressBar({}), CGRect{{150, 70}, {120, 12}});
  OVHandle Text = Keep(OVControlCreateTextView({}), CGRect{{150, 100}, {200, 100}});
  for (OVHandle H : {Combo, PopUp}) {
    OVControlComboInsert(H, 0, CtlEvString("one").get());
    // Two entries make index 1 valid for the selection writes below.
    OVControlComboInsert(H, 1, CtlEvString("two").get());
  }
  Show();
  SetInteger(Check, prButtonState, 1);
  SetInteger(Radio, prButtonState, 1);
  SetInteger(Radio, prButtonState, 0);
  // Written through a different property than the 1 above, yet prButtonState has to read 0
  // afterwards: both reach the same state.
  SetInteger(Check, prControlIntValue, 0);
  SetText(Edit, prControlText, "typed by the program");
  SetText(Combo, prControlText, "combo text");
  SetText(Text, prControlText, "a text view's text");
  SetInteger(Combo, prComboIndex, 1);
  SetInteger(PopUp, prComboIndex, 1);
  // The maximum goes first so that position 7 is in range when it is written.
  SetInteger(Slider, prSliderMax, 10);
  SetInteger(Slider, prSliderPosition, 7);
  SetInteger(Stepper, prControlIntValue, 5);
  SetInteger(Progress, prProgressPosition, 40);
  // Lets anything queued for the main loop arrive, so the zero counts cover delayed events too.
  PumpUntilIdle();
  EXPECT_EQ(R.Count(evControlAction), 0u);
  EXPECT_EQ(R.Count(evControlTextChanged), 0u);
  EXPECT_EQ(R.Count(evComboSelect), 0u);
  // And the values are there.
  EXPECT_EQ(Integer(Slider, prSliderPosition), 7);
  EXPECT_EQ(Integer(Check, prButtonState), 0);
  EXPECT_EQ(Integer(Radio, prButtonState), 0);
  EXPECT_EQ(Integer(PopUp, prComboIndex), 1);
  EXPECT_EQ(Integer(Progress, prProgressPosition), 40);
}

TEST_F(OVControlEventsGuiTest, APopUpChoiceRaisesSelectNeverAction) {
  OVHandle PopUp = Keep(OVControlCreateCombo(1, {}), CGRect{{10, 10}, {150, 24}});
  for (int I = 0; I < 3; ++I) OVControlComboInsert(PopUp, I, CtlEvString("entry " + std::to_string(I)).get());
  Show();
  OVComboViewDropDown(View(PopUp));
  GtkWindow* List = OVComboViewGetListWindow(View(PopUp));
  ASSERT_NE(List, nullptr);
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(List)) != FALSE; }));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(PopUp, evComboDropDown), 1u);
  // The list is a toplevel of its own, so the keys go to its GdkWindow and not through Key, which
  // targets the main window.
  GdkWindow* ListWindow = gtk_widget_get_window(GTK_WIDGET(List));
  // Down moves to a row and Return chooses it. The row reached depends on where the list starts,
  // so the test only asks for an index of at least 0 at the end.
  PutKeyEvent(ListWindow, GDK_KEY_Down, true);
  PutKeyEvent(ListWindow, GDK_KEY_Down, false);
  PutKeyEvent(ListWindow, GDK_KEY_Return, true);
  PutKeyEvent(ListWindow, GDK_KEY_Return, false);
  // The list may close after the key call has returned, so this waits for it before counting
  // select and close-up.
  ASSERT_TRUE(PumpUntil([&] { return !OVComboViewIsDroppedDown(View(PopUp)); }));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(PopUp, evComboSelect), 1u);
  EXPECT_EQ(R.Count(PopUp, evControlAction), 0u);
  EXPECT_EQ(R.Count(PopUp, evComboCloseUp), 1u);
  EXPECT_GE(Integer(PopUp, prComboIndex), 0);
}

// The program drops a list down as the user's press does (the drop-down
// event, the list taking the keys) and closes it without a choice.
TEST_F(OVControlEventsGuiTest, TheProgramDropsAListDownAndClosesIt) {
  OVHandle Combo = Keep(OVControlCreateCombo(0, {}), CGRect{{10, 10}, {150, 24}});
  OVHandle PopUp = Keep(OVControlCreateCombo(1, {}), CGRect{{10, 50}, {150, 24}});
  for (OVHandle H : {Combo, PopUp})
    for (int I = 0; I < 3; ++I) OVControlComboInsert(H, I, CtlEvString("entry " + std::to_string(I)).get());
  Show();
  auto DroppedDown = [](OVHandle H) {
    // Starting at -1 makes a getter that writes nothing read as dropped down, which fails the
    // first check below.
    int32_t V = -1;
    OVObjectGetProp(H, prComboDroppedDown, 0, &V, sizeof V);
    return V != 0;
  };
  auto SetDroppedDown = [](OVHandle H, bool Down) {
    const int32_t V = Down ? 1 : 0;
    OVObjectSetProp(H, prComboDroppedDown, 0, &V, sizeof V);
  };
  for (OVHandle H : {Combo, PopUp}) {
    SCOPED_TRACE(H == Combo ? "combo box" : "pop-up button");
    // Index 1 is the mark for the last check of the loop: closing without a choice has to leave it
    // at 1.
    SetInteger(H, prComboIndex, 1);
    EXPECT_FALSE(DroppedDown(H));
    SetDroppedDown(H, true);
    GtkWindow* List = OVComboViewGetListWindow(View(H));
    ASSERT_NE(List, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(List)) != FALSE; }));
    PumpUntilIdle();
    EXPECT_TRUE(DroppedDown(H));
    EXPECT_EQ(R.Count(H, evComboDropDown), 1u);
    // Writing it again does not open it twice.
    SetDroppedDown(H, true);
    EXPECT_EQ(R.Count(H, evComboDropDown), 1u);
    // The list view has to hold the focus in its own window, or arrow keys would not reach the
    // rows.
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(OVComboViewGetListView(View(H)))));
    SetDroppedDown(H, false);
    PumpUntilIdle();
    EXPECT_FALSE(DroppedDown(H));
    EXPECT_EQ(R.Count(H, evComboCloseUp), 1u);
    EXPECT_EQ(R.Count(H, evComboSelect), 0u);
    EXPECT_EQ(Integer(H, prComboIndex), 1);
  }
}

TEST_F(OVControlEventsGuiTest, ARefusedPageChangeKeepsThePageAndAnAllowedOneReportsIt) {
  OVHandle Tab = Keep(OVControlCreateTabView({}), CGRect{{10, 10}, {300, 200}});
  OVControlTabViewPerform(Tab, 0, 0, CtlEvString("One").get(), nullptr);
  OVControlTabViewPerform(Tab, 0, 1, CtlEvString("Two").get(), nullptr);
  // Stands outside the tab view, so it can take the focus whichever page is selected.
  OVHandle Edit = Keep(OVControlCreateEdit(0, {}), CGRect{{10, 250}, {120, 22}});
  Show();
  // Inserting and removing pages is the program's: nothing was raised.
  EXPECT_TRUE(R.Events.empty());
  // A refused change still asks once: evTabChanging counts 1, evTabChanged 0, and the index stays
  // at 0.
  R.TabAnswer = 1;
  SetInteger(Tab, prTabIndex, 1);
  PumpUntilIdle();
  EXPECT_EQ(Integer(Tab, prTabIndex), 0);
  EXPECT_EQ(R.Count(Tab, evTabChanging), 1u);
  EXPECT_EQ(R.Count(Tab, evTabChanged), 0u);
  // Counts run on from the refused try, so one allowed change makes evTabChanging 2 and
  // evTabChanged 1.
  R.TabAnswer = 0;
  SetInteger(Tab, prTabIndex, 1);
  PumpUntilIdle();
  EXPECT_EQ(Integer(Tab, prTabIndex), 1);
  EXPECT_EQ(R.Count(Tab, evTabChanging), 2u);
  EXPECT_EQ(R.Count(Tab, evTabChanged), 1u);
  // The window's focus changes work again once the page is selected.
  gtk_widget_grab_focus(View(Edit));
  EXPECT_EQ(gtk_window_get_focus(OVWindowGetGtkWindow(fWindow)), View(Edit));
}

TEST_F(OVControlEventsGuiTest, MovingAParentRaisesNoFrameEventForItsChildren) {
  OVHandle Box = Keep(OVControlCreateBox({}), CGRect{{10, 10}, {200, 150}});
  OVHandle Inside = Keep(OVControlCreateButton(0, {}), CGRect{{10, 10}, {80, 24}}, Box);
  Show();
  EXPECT_TRUE(R.Events.empty());
  // Only the origin differs, from 10, 10 to 40, 30, so evControlResized also reports a plain move.
  const CGRect Moved{{40, 30}, {200, 150}};
  OVObjectSetProp(Box, prControlBounds, 0, &Moved, sizeof Moved);
  PumpUntilIdle();
  EXPECT_EQ(R.Count(Box, evControlResized), 1u);
  // The button shifts by 30, 20 in the window, but its frame inside the box is the same, and that
  // frame is what counts.
  EXPECT_EQ(R.Count(Inside, evControlResized), 0u);
  // A frame written as it is raises nothing.
  OVObjectSetProp(Box, prControlBounds, 0, &Moved, sizeof Moved);
  EXPECT_EQ(R.Count(Box, evControlResized), 1u);
}

TEST_F(OVControlEventsGuiTest, FrameChangesWhileSuspendedAreReportedOnceOnTheLastResume) {
  OVHandle Label = Keep(OVControlCreateLabel({}), CGRect{{10, 10}, {80, 20}});
  Show();
  OVControl* Control = OVControl::cast(Label);
  // Suspending nests: two calls here need two resumes before anything is reported.
  Control->suspendResizeEvents();
  Control->suspendResizeEvents();
  for (int I = 1; I <= 3; ++I) {
    // Origin and height change on each round, ending at 13, 10 with size 80 by 23. Three real
    // changes have to come out as one event.
    const CGRect Frame{{10.0 + I, 10}, {80, 20.0 + I}};
    OVObjectSetProp(Label, prControlBounds, 0, &Frame, sizeof Frame);
  }
  // Pumping while suspended shows that the event is held back and not merely late.
  PumpUntilIdle();
  EXPECT_EQ(R.Count(Label, evControlResized), 0u);
  Control->resumeResizeEvents();
  EXPECT_EQ(R.Count(Label, evControlResized), 0u);
  Control->resumeResizeEvents();
  EXPECT_EQ(R.Count(Label, evControlResized), 1u);
  // A second pump would bring out a duplicate left in the queue.
  PumpUntilIdle();
  EXPECT_EQ(R.Count(Label, evControlResized), 1u);
  // A resume too many does nothing.
  Control->resumeResizeEvents();
  EXPECT_EQ(R.Count(Label, evControlResized), 1u);
}

TEST_F(OVControlEventsGuiTest, ReturnInAFocusedEntryClicksTheDefaultButtonAndEscapeItsOwn) {
  OVHandle Edit = Keep(OVControlCreateEdit(0, {}), CGRect{{10, 10}, {150, 22}});
  OVHandle Ok = Keep(OVControlCreateButton(0, {}), CGRect{{10, 50}, {80, 24}});
  OVHandle Cancel = Keep(OVControlCreateButton(0, {}), CGRect{{100, 50}, {80, 24}});
  SetText(Ok, prButtonCaption, "OK");
  SetText(Cancel, prButtonCaption, "Cancel");
  // 13 and 27 are the character codes of carriage return and escape.
  const OVKeyEvent Return{13, 13, 0}, Escape{27, 27, 0};
  OVObjectSetProp(Ok, prButtonKey, 0, &Return, sizeof Return);
  OVObjectSetProp(Cancel, prButtonKey, 0, &Escape, sizeof Escape);
  Show();
  // With the focus in the entry, Return arrives there first and has to do two things: end the
  // editing and click the default button.
  gtk_widget_grab_focus(View(Edit));
  PumpUntilIdle();
  int32_t Editing = 0;
  OVObjectGetProp(Edit, prControlEditing, 0, &Editing, sizeof Editing);
  EXPECT_EQ(Editing, 1);
  // The typed letter matters beyond its text event: an entry whose text the user left unchanged
  // reports no action when editing ends.
  Key(GDK_KEY_a);
  EXPECT_EQ(R.Count(Edit, evControlTextChanged), 1u);
  Key(GDK_KEY_Return);
  // A default button shows its press before it clicks.
  EXPECT_TRUE(PumpUntil([&] { return R.Count(Ok, evControlAction) == 1; }));
  // The field's editing ended too.
  EXPECT_EQ(R.Count(Edit, evControlAction), 1u);
  Key(GDK_KEY_Escape);
  EXPECT_EQ(R.Count(Cancel, evControlAction), 1u);
  // Still the one click from Return, so Escape did not touch the default button.
  EXPECT_EQ(R.Count(Ok, evControlAction), 1u);
  // The default button reads as Return without modifiers.
  OVKeyEvent Read{};
  OVObjectGetProp(Ok, prButtonKey, 0, &Read, sizeof Read);
  EXPECT_EQ(Read.virtualKey, 13);
  EXPECT_EQ(Read.shiftState, 0);
  OVObjectGetProp(Cancel, prButtonKey, 0, &Read, sizeof Read);
  EXPECT_EQ(Read.virtualKey, 27);
}

TEST_F(OVControlEventsGuiTest, AnEditReportsItsActionWhenEditingEnds) {
  OVHandle Edit = Keep(OVControlCreateEdit(0, {}), CGRect{{10, 10}, {150, 22}});
  OVHandle Other = Keep(OVControlCreateEdit(0, {}), CGRect{{10, 50}, {150, 22}});
  Show();
  gtk_widget_grab_focus(View(Edit));
  PumpUntilIdle();
  // Its selection while focused; none for the other.
  SetText(Edit, prControlText, "hello");
  // Start 1 and length 3 pick "ell" out of "hello".
  const OVEditSelection Select{1, 3};
  OVObjectSetProp(Edit, prEditSelection, 0, &Select, sizeof Select);
  OVEditSelection Read{};
  OVObjectGetProp(Edit, prEditSelection, 0, &Read, sizeof Read);
  EXPECT_EQ(Read.start, 1);
  EXPECT_EQ(Read.length, 3);
  OVObjectSetProp(Other, prEditSelection, 0, &Select, sizeof Select);
  // Read still holds 1 and 3 from the first entry, so the zeros show that the getter wrote them.
  OVObjectGetProp(Other, prEditSelection, 0, &Read, sizeof Read);
  EXPECT_EQ(Read.start, 0);
  EXPECT_EQ(Read.length, 0);
  // Focus leaving without a change: no action; after a change (typing over
  // the text selected on focus): one, and one text change for the one key,
  // which reads the text the key left (not the selection deleted).
  gtk_widget_grab_focus(View(Other));
  PumpUntilIdle();
  // The text did change, but through SetText: a program write does not count as the user's edit
  // when the focus leaves.
  EXPECT_EQ(R.Count(Edit, evControlAction), 0u);
  gtk_widget_grab_focus(View(Edit));
  // The key replaces the selected "hello", which GTK does as a deletion and then an insertion.
  // Only the result "b" may be reported, not the empty text in between.
  Key(GDK_KEY_b);
  gtk_widget_grab_focus(View(Other));
  PumpUntilIdle();
  EXPECT_EQ(R.Count(Edit, evControlTextChanged), 1u);
  EXPECT_EQ(R.Texts, std::vector<std::string>{"b"});
  EXPECT_EQ(R.Count(Edit, evControlAction), 1u);
}

TEST_F(OVControlEventsGuiTest, AUsersScrollIsReportedInsideAScrollNotification) {
  OVHandle Scroll = Keep(OVControlCreateScrollingControl(1, {}), CGRect{{10, 10}, {200, 150}});
  // Content 1000 high in a frame of 150 leaves room to scroll, so the values 100 and 40 are not
  // clamped.
  SetInteger(Scroll, prScrollHeight, 1000);
  Show();
  GtkAdjustment* Vertical = gtk_scrolled_window_get_vadjustment(OVControl::cast(Scroll)->scrolledWindow());
  // Stands in for the user's scroll. The adjustment emits its change signal inside this call, so
  // the count is checked without pumping.
  gtk_adjustment_set_value(Vertical, 100);
  EXPECT_EQ(R.Count(Scroll, evScrolled), 1u);
  EXPECT_TRUE(R.ScrollNotified);
  EXPECT_FALSE(OVAppIsScrollEvent());
  EXPECT_EQ(Integer(Scroll, prScrollY), 100);
  // A program's scroll is reported too, unlike its writes to buttons and texts, so the count goes
  // from 1 to 2.
  SetInteger(Scroll, prScrollY, 40);
  EXPECT_EQ(R.Count(Scroll, evScrolled), 2u);
  EXPECT_EQ(gtk_adjustment_get_value(Vertical), 40);
}

TEST_F(OVControlEventsGuiTest, NoEventReachesADisposedHandle) {
  // Created without Keep because the test disposes it itself, and TearDown must not do so again.
  OVHandle Button = OVControlCreateButton(0, CGRect{{10, 10}, {80, 24}});
  ASSERT_NE(Button, nullptr);
  OVControlSetParent(Button, fRoot, nullptr);
  OVObjectSetEventHandler(Button, &CtlEvRecord, &R);
  Show();
  // The extra reference keeps the widget valid after its control is gone, so the checks below can
  // still use it.
  GtkWidget* Kept = GTK_WIDGET(g_object_ref(View(Button)));
  OVObjectDispose(Button);
  // The handler is still set during disposal and receives evDisposed as the last event.
  ASSERT_EQ(R.Events.size(), 1u);
  EXPECT_EQ(R.Events[0].Id, evDisposed);
  // Out of its window, out of the registry, and its signals reach nobody.
  EXPECT_EQ(gtk_widget_get_parent(Kept), nullptr);
  EXPECT_EQ(OVAppGetWrapperForView(Kept), nullptr);
  // A signal handler left connected would run here with the disposed handle and add a second
  // event.
  gtk_button_clicked(GTK_BUTTON(Kept));
  gtk_widget_set_size_request(Kept, 30, 30);
  PumpUntilIdle();
  EXPECT_EQ(R.Events.size(), 1u);
  g_object_unref(Kept);
}

// --- views of interface files ------------------------------------------------------------------

// The test's bundle holds the interface file in its Resources/.
void CtlEvInstallForm() { InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/nib-controls"); }

TEST(OVControlFormGuiTest, AnOutletsViewGetsAHandleAndAMissingOneNone) {
  CtlEvInstallForm();
  const OVBinderOutlet Outlets[] = {{"OkButton", 1}, {"NameEdit", 1}, {"Missing", 1}};
  // The registered name is "OVFormBinder_" followed by the interface file's name, and it is in
  // place before the window is created from that file.
  OVFormBinderRegister("OVFormBinder_CtlTestForm", Outlets, 3);
  OVHandle Window = OVWindowCreateFromNib(CtlEvString("CtlTestForm").get());
  ASSERT_NE(Window, nullptr);
  OVHandle Ok = OVControlCreateFromWindow(Window, CtlEvString("OkButton").get());
  OVHandle Edit = OVControlCreateFromWindow(Window, CtlEvString("NameEdit").get());
  // Two ways to get null: "Missing" is a registered outlet that has no view, while "Nowhere" was
  // never registered.
  EXPECT_EQ(OVControlCreateFromWindow(Window, CtlEvString("Missing").get()), nullptr);
  EXPECT_EQ(OVControlCreateFromWindow(Window, CtlEvString("Nowhere").get()), nullptr);
  ASSERT_NE(Ok, nullptr);
  ASSERT_NE(Edit, nullptr);
  OVHandle Root = OVControlCreateFromWindowRoot(Window);
  EXPECT_EQ(OVControl::cast(Ok)->kind(), OVControlKind::PushButton);
  EXPECT_EQ(OVControl::cast(Edit)->kind(), OVControlKind::Edit);
  // The file's frame and anchors (autoresize 18: flexible width and height).
  CGRect Frame{};
  OVObjectGetProp(Edit, prControlBounds, 0, &Frame, sizeof Frame);
  EXPECT_EQ(Frame.origin.y, 50);
  EXPECT_EQ(Frame.size.width, 150);
  int64_t Anchors = 0;
  OVObjectGetProp(Edit, prControlAnchors, 0, &Anchors, sizeof Anchors);
  // The mask 18 is 2 for width plus 16 for height. A view that stretches both ways keeps its
  // distance to all four edges, hence all four anchors.
  EXPECT_EQ(Anchors, OVAnchorLeft | OVAnchorTop | OVAnchorRight | OVAnchorBottom);
  OVHandle Parent = nullptr;
  OVObjectGetProp(Ok, prControlParent, 0, &Parent, sizeof Parent);
  // The parent comes back as the very handle made for the root above, not as a second wrapper for
  // the same view.
  EXPECT_EQ(Parent, Root);
  CFTypeRef Caption = nullptr;
  OVObjectGetProp(Ok, prButtonCaption, 0, &Caption, sizeof Caption);
  EXPECT_EQ(CFStringGetUTF8Text(static_cast<CFStringRef>(Caption)), "OK");
  // The getter hands over a reference that the caller has to release.
  if (Caption != nullptr) CFRelease(Caption);
  TCtlEvRecorder R;
  OVObjectSetEventHandler(Ok, &CtlEvRecord, &R);
  // Emits the click directly, so this window need not be shown.
  gtk_button_clicked(GTK_BUTTON(OVControl::cast(Ok)->view()));
  EXPECT_EQ(R.Count(Ok, evControlAction), 1u);
  // Unhooks the local recorder first, then disposes the controls before their root and the root
  // before the window.
  OVObjectSetEventHandler(Ok, nullptr, nullptr);
  OVObjectDispose(Ok);
  OVObjectDispose(Edit);
  OVObjectDispose(Root);
  OVObjectDispose(Window);
  // Takes the name out again, so later tests in the same process do not find this form.
  OVFormBinderUnregister("OVFormBinder_CtlTestForm");
  PumpUntilIdle();
}

}  // namespace
