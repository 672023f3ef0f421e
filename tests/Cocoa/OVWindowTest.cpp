/*
 * Feeds hand-made input to the window layer's decision rules. The modifier and character mappings
 * are stateless functions, whereas OVMouseTracker carries held buttons, the click count and the
 * mark of an ignored press from one offer to the next, so its steps must run in time order. An
 * offer's return value says whether the program sees the input, and the record is what it would
 * see. The remaining tests cover the binder registry, which is shared by name, and window calls
 * made with no display or a null handle.
 */
#include "Cocoa/OVWindow.h"

#include <gtest/gtest.h>

#include <vector>

#include "Cocoa/OVEventLoop.h"

// The offering's rules without a display: which key event a modifier change
// raises, and which mouse events reach the program with which records.

namespace {

struct TModifierCase {
  const char* What;
  // Both are complete GDK modifier masks, before and after the change; an expected EventId of 0
  // means that no event is raised.
  uint32_t Previous, Current;
  int64_t EventId, VirtualKey;
};

TEST(OVWindowTest, ModifierChangesRaiseShiftCommandOptionInThatOrder) {
  const TModifierCase Cases[] = {
      {"Shift pressed", 0, GDK_SHIFT_MASK, evKeyDown, 16},
      {"Shift released", GDK_SHIFT_MASK, 0, evKeyUp, 16},
      {"Ctrl (Command) pressed", 0, GDK_CONTROL_MASK, evKeyDown, 17},
      {"Ctrl released with Shift held", GDK_SHIFT_MASK | GDK_CONTROL_MASK, GDK_SHIFT_MASK, evKeyUp, 17},
      {"Alt (Option) pressed", GDK_SHIFT_MASK, GDK_SHIFT_MASK | GDK_MOD1_MASK, evKeyDown, 18},
      {"Shift wins over Option when both change", GDK_MOD1_MASK, GDK_SHIFT_MASK, evKeyDown, 16},
      {"Command wins over Option", GDK_MOD1_MASK, GDK_CONTROL_MASK, evKeyDown, 17},
      {"Super (Control) alone", 0, GDK_SUPER_MASK | GDK_MOD4_MASK, 0, 0},
      {"Super released", GDK_MOD4_MASK, 0, 0, 0},
      {"Caps Lock alone", 0, GDK_LOCK_MASK, 0, 0},
      {"nothing changed", GDK_SHIFT_MASK, GDK_SHIFT_MASK, 0, 0},
  };
  for (const auto& C : Cases) {
    // A change yields at most one event. Going from Option held to Shift held alters two
    // modifiers, yet just the Shift press (16) is reported and Option's release is not.
    const OVModifierChange Change = OVModifierChangeFor(C.Previous, C.Current);
    EXPECT_EQ(Change.EventId, C.EventId) << C.What;
    EXPECT_EQ(Change.VirtualKey, C.VirtualKey) << C.What;
  }
  EXPECT_EQ(OVModifierMaskOfKey(GDK_KEY_Shift_R), uint32_t(GDK_SHIFT_MASK));
  EXPECT_EQ(OVModifierMaskOfKey(GDK_KEY_Control_L), uint32_t(GDK_CONTROL_MASK));
  EXPECT_EQ(OVModifierMaskOfKey(GDK_KEY_Alt_L), uint32_t(GDK_MOD1_MASK));
  // A key that is no modifier answers an empty mask.
  EXPECT_EQ(OVModifierMaskOfKey(GDK_KEY_a), 0u);
}

TEST(OVWindowTest, CharactersAreWindows1252Bytes) {
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_a), 'a');
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_A), 'A');
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_Return), 13);
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_udiaeresis), 0xFC);
  // The euro sign shows that this is a code page lookup and not a cut-down Unicode value: U+20AC
  // becomes 0x80. A result of 0 stands for no character, as for F1 below.
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_EuroSign), 0x80);
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_Cyrillic_a), 0);  // not in the code page
  EXPECT_EQ(OVWindows1252FromKeyval(GDK_KEY_F1), 0);
}

// One step of a mouse table: the input and what must reach the program.
struct TMouseStep {
  const char* What;
  OVMouseInput::TKind Kind;
  int Button;
  uint32_t Time;
  // This is the window's state when the step arrives; after an ignored press it is true, as that
  // click has made the window key.
  bool WindowIsKey;
  bool AcceptsFirstClick;
  bool Offered;
  int64_t ShiftState;  // of the record, when offered
};

TEST(OVWindowTest, FirstClickAndClickCounts) {
  using K = OVMouseInput;
  struct TCase {
    const char* Name;
    std::vector<TMouseStep> Steps;
  };
  // In the first case the press at 1100 continues the ignored one at 1000 and is withheld too;
  // otherwise the program would get the second half of a double click without its first. A press
  // at 3000 is too late to continue it and counts as a new click. GDK sends its double and triple
  // presses in addition to the ordinary press, so offering them would report one press twice.
  const TCase Cases[] = {
      {"a double click begun by an ignored press reports neither press",
       {{"first press into the inactive window", K::Press, 0, 1000, false, false, false, 0},
        {"its release", K::Release, 0, 1050, true, false, false, 0},
        {"second press, click count 2", K::Press, 0, 1100, true, false, false, 0},
        {"GDK's double press", K::MultiPress, 0, 1100, true, false, false, 0},
        {"second release: the mark is gone", K::Release, 0, 1150, true, false, true, 0}}},
      {"an ignored first click, then a slow second click is offered",
       {{"ignored", K::Press, 0, 1000, false, false, false, 0},
        {"release", K::Release, 0, 1050, true, false, false, 0},
        {"a new single click", K::Press, 0, 3000, true, false, true, OVShiftLeftButton},
        {"its release", K::Release, 0, 3050, true, false, true, 0}}},
      {"a view that takes the first click gets it",
       {{"press", K::Press, 0, 1000, false, true, true, OVShiftLeftButton},
        {"release", K::Release, 0, 1050, true, true, true, 0}}},
      {"a right press into an inactive window is offered",
       {{"right press", K::Press, 1, 1000, false, false, true, OVShiftRightButton}}},
      {"a double click in a key window",
       {{"press", K::Press, 0, 1000, true, false, true, OVShiftLeftButton},
        {"release", K::Release, 0, 1050, true, false, true, 0},
        {"second press", K::Press, 0, 1100, true, false, true, OVShiftLeftButton | OVShiftDoubleClick},
        {"GDK's double press is never a press", K::MultiPress, 0, 1100, true, false, false, 0},
        {"release", K::Release, 0, 1150, true, false, true, 0},
        {"third press", K::Press, 0, 1200, true, false, true, OVShiftLeftButton | OVShiftDoubleClick},
        {"GDK's triple press", K::MultiPress, 0, 1200, true, false, false, 0}}},
      {"another button breaks the count",
       {{"left", K::Press, 0, 1000, true, false, true, OVShiftLeftButton},
        {"right", K::Press, 1, 1010, true, false, true, OVShiftLeftButton | OVShiftRightButton}}},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Each case gets a new tracker because state left from an earlier case would change the
    // answers.
    OVMouseTracker Tracker(400, 5);
    for (const auto& S : C.Steps) {
      OVMouseInput In;
      In.Kind = S.Kind;
      In.Button = S.Button;
      In.Time = S.Time;
      // The position stays fixed, so time and button alone decide the click counts in this table.
      In.Position = CGPoint{10, 20};
      In.WindowIsKey = S.WindowIsKey;
      In.AcceptsFirstClick = S.AcceptsFirstClick;
      OVMouseEvent Record{};
      // A wrong answer stops the test here, since the following steps depend on the state this one
      // leaves behind.
      ASSERT_EQ(Tracker.offer(In, Record), S.Offered) << S.What;
      if (S.Offered) {
        EXPECT_EQ(Record.shiftState, S.ShiftState) << S.What;
        EXPECT_EQ(Record.button, S.Button) << S.What;
        EXPECT_EQ(Record.position.x, 10);
        EXPECT_EQ(Record.position.y, 20);
      }
    }
  }
}

TEST(OVWindowTest, ButtonBitsFollowPressesAndAPlainMoveClearsThem) {
  OVMouseTracker Tracker(400, 5);
  OVMouseEvent Record;
  // One input is reused throughout: every step sets the fields that change and inherits the rest
  // from the step before.
  OVMouseInput In;
  In.Kind = OVMouseInput::Press;
  In.Button = 2;
  In.Modifiers = OVShiftShift;
  ASSERT_TRUE(Tracker.offer(In, Record));
  EXPECT_EQ(Record.kind, 0);
  EXPECT_EQ(Record.shiftState, OVShiftShift | OVShiftOtherButton);
  In.Kind = OVMouseInput::Motion;
  // The held button's bit comes from the earlier press that the tracker remembers; ButtonsHeld
  // merely confirms that it is still valid.
  In.ButtonsHeld = true;
  In.Modifiers = 0;
  ASSERT_TRUE(Tracker.offer(In, Record));
  EXPECT_EQ(Record.kind, 2);
  EXPECT_EQ(Record.shiftState, OVShiftOtherButton);  // a drag
  In.ButtonsHeld = false;
  ASSERT_TRUE(Tracker.offer(In, Record));
  EXPECT_EQ(Record.shiftState, 0);  // the release was missed: a plain move clears
  In.Kind = OVMouseInput::Wheel;
  In.Delta = CGPoint{0, -1};
  ASSERT_TRUE(Tracker.offer(In, Record));
  EXPECT_EQ(Record.kind, 3);
  EXPECT_EQ(Record.delta.y, -1);
  // A press far from the last one starts a new count.
  In.Kind = OVMouseInput::Press;
  In.Button = 0;
  In.Time = 10;
  ASSERT_TRUE(Tracker.offer(In, Record));
  // The two presses are just 10 apart in time, so the distance alone must keep the second from
  // counting as a double click.
  In.Position = CGPoint{40, 0};
  In.Time = 20;
  ASSERT_TRUE(Tracker.offer(In, Record));
  EXPECT_EQ(Tracker.clickCount(), 1);
  EXPECT_EQ(Record.shiftState & OVShiftDoubleClick, 0);
}

TEST(OVWindowTest, BinderClassesAreLookedUpByName) {
  // The number after each name is the Visual flag checked below.
  const OVBinderOutlet Outlets[] = {{"OkButton", 1}, {"MainMenu", 0}, {"Missing", 1}};
  OVFormBinderRegister("OVFormBinder_TestForm", Outlets, 3);
  // The caller owns the binder and deletes it; unregistering the name just stops further lookups.
  OVFormBinder* Binder = OVFormBinderCreate("OVFormBinder_TestForm");
  ASSERT_NE(Binder, nullptr);
  ASSERT_EQ(Binder->outlets().size(), 3u);
  EXPECT_EQ(Binder->outlets()[0].Name, "OkButton");
  EXPECT_TRUE(Binder->outlets()[0].Visual);
  EXPECT_FALSE(Binder->outlets()[1].Visual);
  EXPECT_TRUE(Binder->hasOutlet("MainMenu"));
  // A null outlet can mean declared but unconnected, or unknown, as in the next line; hasOutlet is
  // what tells the two apart.
  EXPECT_EQ(Binder->outlet("OkButton"), nullptr);  // not connected to a file
  EXPECT_EQ(Binder->outlet("Nothing"), nullptr);
  delete Binder;
  OVFormBinderUnregister("OVFormBinder_TestForm");
  EXPECT_EQ(OVFormBinderCreate("OVFormBinder_TestForm"), nullptr);
}

TEST(OVWindowTest, WithoutAWindowServerWindowsAreNotMade) {
  // With a display the calls below could make real windows, so the test stops at once if one is
  // present.
  ASSERT_FALSE(OVHasDisplay());
  EXPECT_EQ(OVWindowCreate(15, CGRect{{0, 0}, {100, 100}}), nullptr);
  const OVBinderOutlet Outlet{"X", 1};
  // The binder is registered so that the name is known, leaving the absent display as the reason
  // for the null below.
  OVFormBinderRegister("OVFormBinder_Headless", &Outlet, 1);
  CFStringHolder Name(CFStringCreateWithBytes("Headless", 8, kCFStringEncodingUTF8));
  EXPECT_EQ(OVWindowCreateFromNib(Name.get()), nullptr);
  OVFormBinderUnregister("OVFormBinder_Headless");
  EXPECT_EQ(OVWindowGetGtkWindow(nullptr), nullptr);
  OVWindowClose(nullptr);
  // For a null window the hit test answers -1, which keeps it apart from a result of 0.
  EXPECT_EQ(OVWindowHitTest(nullptr, 0, 0), -1);
  EXPECT_FALSE(OVWindowSetDirectToolbar(nullptr, nullptr, nullptr));
}

}  // namespace
