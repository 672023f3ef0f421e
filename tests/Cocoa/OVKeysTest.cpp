#include "Cocoa/OVKeys.h"

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVRecords.h"

// Keys and modifiers without a display: the keyval table, the modifier maps,
// the key equivalents and their accelerators. The keycode path (Shift,
// Num Lock and the keymap's base level) is tested on a display
// (tests/Cocoa/gui/OVKeysGuiTest.cpp).

namespace {

TEST(OVKeysTest, EachKeyGivesTheVirtualKeyOfItsPlace) {
  struct TCase {
    guint Keyval;
    int32_t VirtualKey;
  } Cases[] = {
      {GDK_KEY_a, 65}, {GDK_KEY_A, 65}, {GDK_KEY_z, 90}, {GDK_KEY_m, 77}, {GDK_KEY_0, 48}, {GDK_KEY_1, 49},
      {GDK_KEY_9, 57}, {GDK_KEY_equal, 187}, {GDK_KEY_minus, 189}, {GDK_KEY_bracketleft, 219},
      {GDK_KEY_bracketright, 221}, {GDK_KEY_apostrophe, 222}, {GDK_KEY_semicolon, 186}, {GDK_KEY_backslash, 220},
      {GDK_KEY_comma, 188}, {GDK_KEY_slash, 191}, {GDK_KEY_period, 190}, {GDK_KEY_grave, 192},
      {GDK_KEY_Return, 13}, {GDK_KEY_Tab, 9}, {GDK_KEY_space, 32}, {GDK_KEY_BackSpace, 8}, {GDK_KEY_Escape, 27},
      // Ctrl is the program's Command key (17), Super its Control key (91).
      {GDK_KEY_Control_L, 17}, {GDK_KEY_Control_R, 17}, {GDK_KEY_Super_L, 91}, {GDK_KEY_Super_R, 91},
      {GDK_KEY_Shift_L, 16}, {GDK_KEY_Shift_R, 16}, {GDK_KEY_Caps_Lock, 20}, {GDK_KEY_Alt_L, 18},
      {GDK_KEY_Alt_R, 18},
      // The keypad: its keys whatever Num Lock says; Num Lock is the Clear key.
      {GDK_KEY_KP_0, 96}, {GDK_KEY_KP_Insert, 96}, {GDK_KEY_KP_1, 97}, {GDK_KEY_KP_End, 97}, {GDK_KEY_KP_5, 101},
      {GDK_KEY_KP_Begin, 101}, {GDK_KEY_KP_9, 105}, {GDK_KEY_KP_Page_Up, 105}, {GDK_KEY_KP_Decimal, 110},
      {GDK_KEY_KP_Delete, 110}, {GDK_KEY_KP_Multiply, 106}, {GDK_KEY_KP_Add, 107}, {GDK_KEY_KP_Subtract, 109},
      {GDK_KEY_KP_Divide, 111}, {GDK_KEY_KP_Enter, 13}, {GDK_KEY_KP_Equal, 187}, {GDK_KEY_Num_Lock, 144},
      {GDK_KEY_F1, 112}, {GDK_KEY_F9, 120}, {GDK_KEY_F12, 123},
      // Print, Scroll Lock and Pause stand where F13 to F15 are.
      {GDK_KEY_F13, 44}, {GDK_KEY_F14, 145}, {GDK_KEY_F15, 19}, {GDK_KEY_Print, 44}, {GDK_KEY_Scroll_Lock, 145},
      {GDK_KEY_Pause, 19}, {GDK_KEY_Insert, 45}, {GDK_KEY_Help, 45}, {GDK_KEY_Delete, 46}, {GDK_KEY_Menu, 93},
      {GDK_KEY_Home, 36}, {GDK_KEY_End, 35}, {GDK_KEY_Page_Up, 33}, {GDK_KEY_Page_Down, 34}, {GDK_KEY_Left, 37},
      {GDK_KEY_Up, 38}, {GDK_KEY_Right, 39}, {GDK_KEY_Down, 40},
      // Symbols of shifted levels name no key, nor do keys the table lacks.
      {GDK_KEY_exclam, 0}, {GDK_KEY_plus, 0}, {GDK_KEY_underscore, 0}, {GDK_KEY_less, 0}, {GDK_KEY_F16, 0},
      {GDK_KEY_Cyrillic_a, 0}, {GDK_KEY_VoidSymbol, 0}, {0, 0}, {0xFFFFFFFFu, 0},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(OVVirtualKeyFromKeyval(C.Keyval), C.VirtualKey) << gdk_keyval_name(C.Keyval) << " " << C.Keyval;
}

GdkEventKey KeysTestEvent(GdkEventType Type, guint Keyval, guint State) {
  GdkEventKey Event{};
  Event.type = Type;
  Event.keyval = Keyval;
  Event.state = State;
  return Event;
}

TEST(OVKeysTest, AnEventWithoutAKnownKeycodeFallsBackToItsKeyval) {
  GdkEventKey Event = KeysTestEvent(GDK_KEY_PRESS, GDK_KEY_q, 0);
  EXPECT_EQ(OVVirtualKeyFromEvent(&Event), 81);
  Event.keyval = GDK_KEY_exclam;
  EXPECT_EQ(OVVirtualKeyFromEvent(&Event), 0);
  EXPECT_EQ(OVVirtualKeyFromEvent(nullptr), 0);
}

TEST(OVKeysTest, ModifiersMapBothWaysAndMouseBitsNever) {
  struct TCase {
    guint State;
    int64_t ShiftState;
  } Cases[] = {
      {GDK_CONTROL_MASK, OVShiftCommand}, {GDK_SHIFT_MASK, OVShiftShift},   {GDK_MOD1_MASK, OVShiftOption},
      {GDK_SUPER_MASK, OVShiftControl},   {GDK_MOD4_MASK, OVShiftControl},  // X's real bit for Super
      {GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK, 15},
      // Caps Lock, Num Lock and the buttons are no shift-state bits.
      {GDK_LOCK_MASK | GDK_MOD2_MASK | GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK, 0},
  };
  for (const TCase& C : Cases) EXPECT_EQ(OVShiftStateFromModifiers(GdkModifierType(C.State)), C.ShiftState) << C.State;
  for (int64_t ShiftState = 0; ShiftState < 16; ++ShiftState)
    EXPECT_EQ(OVShiftStateFromModifiers(OVModifiersFromShiftState(ShiftState)), ShiftState);
  EXPECT_EQ(OVModifiersFromShiftState(OVShiftControl), GDK_SUPER_MASK);
  EXPECT_EQ(OVModifiersFromShiftState(OVShiftLeftButton | OVShiftRightButton | OVShiftOtherButton |
                                      OVShiftDoubleClick),
            GdkModifierType(0));

  // The platform's flag bits: Command 20, Shift 17, Option 19, Control 18.
  EXPECT_EQ(OVShiftStateFromModifierFlags(1u << 20), OVShiftCommand);
  EXPECT_EQ(OVShiftStateFromModifierFlags(1u << 17), OVShiftShift);
  EXPECT_EQ(OVShiftStateFromModifierFlags(1u << 19), OVShiftOption);
  EXPECT_EQ(OVShiftStateFromModifierFlags(1u << 18), OVShiftControl);
  // Caps Lock (16), numeric pad (21), help (22), function (23) and the
  // device-dependent low bits are dropped.
  EXPECT_EQ(OVShiftStateFromModifierFlags((1u << 16) | (1u << 21) | (1u << 22) | (1u << 23) | 0xFFFFu), 0);
  for (int64_t ShiftState = 0; ShiftState < 256; ++ShiftState)
    EXPECT_EQ(OVShiftStateFromModifierFlags(OVModifierFlagsFromShiftState(ShiftState)), ShiftState & 15);
}

TEST(OVKeysTest, AModifierKeyEventCarriesTheStateAfterIt) {
  struct TCase {
    GdkEventType Type;
    guint Keyval;
    guint State;
    int64_t ShiftState;
  } Cases[] = {
      {GDK_KEY_PRESS, GDK_KEY_Control_L, 0, OVShiftCommand},
      {GDK_KEY_RELEASE, GDK_KEY_Control_L, GDK_CONTROL_MASK, 0},
      {GDK_KEY_PRESS, GDK_KEY_Shift_R, GDK_CONTROL_MASK, OVShiftCommand | OVShiftShift},
      {GDK_KEY_PRESS, GDK_KEY_Super_L, 0, OVShiftControl},
      {GDK_KEY_RELEASE, GDK_KEY_Super_L, GDK_MOD4_MASK, 0},
      {GDK_KEY_PRESS, GDK_KEY_Alt_L, GDK_SHIFT_MASK, OVShiftShift | OVShiftOption},
      // Other keys: the state as it is.
      {GDK_KEY_PRESS, GDK_KEY_a, GDK_SHIFT_MASK, OVShiftShift},
      {GDK_KEY_RELEASE, GDK_KEY_a, GDK_MOD1_MASK, OVShiftOption},
  };
  for (const TCase& C : Cases) {
    const GdkEventKey Event = KeysTestEvent(C.Type, C.Keyval, C.State);
    EXPECT_EQ(OVShiftStateFromKeyEvent(&Event), C.ShiftState) << gdk_keyval_name(C.Keyval) << " " << C.Type;
  }
}

// Captures what the framework reports through the assertion handler.
struct TKeysAssertions {
  static inline std::vector<std::string> Reported;
  OVAssertionHandler Previous;
  TKeysAssertions() : Previous(OVSetAssertionHandler(&Capture)) { Reported.clear(); }
  ~TKeysAssertions() {
    OVSetAssertionHandler(Previous);
    Reported.clear();
  }
  static void Capture(const char*, const char*, int32_t, const char* Description) { Reported.push_back(Description); }
};

TEST(OVKeysTest, KeyEquivalentsTranslateThroughThePairTable) {
  TKeysAssertions Assertions;
  struct TFromKey {
    int64_t VirtualKey;
    uint32_t Character;
  } FromKeys[] = {
      {187, '+'}, {189, '-'}, {65, 'a'}, {90, 'z'}, {48, '0'}, {57, '9'}, {8, 8}, {10, 10}, {13, 13}, {27, 27},
      {32, 32}, {46, 0xF728}, {112, 0xF704}, {113, 0xF705}, {118, 0xF70A}, {119, 0xF70B},
      // F9 to F12, the keypad and keys without a pair have no character.
      {120, 0}, {123, 0}, {96, 0}, {9, 0}, {37, 0}, {0, 0}, {-65, 0}, {65 + 256, 0},
  };
  for (const TFromKey& C : FromKeys) EXPECT_EQ(OVCharacterFromVirtualKey(C.VirtualKey), C.Character) << C.VirtualKey;

  struct TFromCharacter {
    uint32_t Character;
    int64_t VirtualKey;
  } FromCharacters[] = {
      {'+', 187}, {'=', 187}, {'-', 189}, {'a', 65}, {'A', 65}, {'z', 90}, {'5', 53}, {8, 8}, {13, 13},
      {0xF728, 46}, {0xF704, 112}, {0xF70B, 119},
      // Not in the table, not an ASCII letter or digit: no key.
      {0xF70C, 0}, {'/', 0}, {0xE9, 0}, {0x410, 0}, {0xFFFFFFFFu, 0},
  };
  for (const TFromCharacter& C : FromCharacters)
    EXPECT_EQ(OVVirtualKeyFromCharacter(C.Character), C.VirtualKey) << C.Character;
  EXPECT_TRUE(TKeysAssertions::Reported.empty());

  // Both given: reported, and the character still gives the key (or leaves it).
  uint32_t Character = 'b';
  int64_t VirtualKey = 7;
  OVTranslateKey(Character, VirtualKey);
  EXPECT_EQ(VirtualKey, 66);
  Character = '/';
  VirtualKey = 7;
  OVTranslateKey(Character, VirtualKey);
  EXPECT_EQ(VirtualKey, 7);
  EXPECT_EQ(Character, uint32_t('/'));
  EXPECT_EQ(TKeysAssertions::Reported, (std::vector<std::string>{"virtualKeyCode == 0", "virtualKeyCode == 0"}));
}

TEST(OVKeysTest, AcceleratorsUseKeyvalsThatKeysProduce) {
  struct TCase {
    uint32_t Character;
    guint Keyval;
  } Cases[] = {
      {0xF704, GDK_KEY_F1}, {0xF705, GDK_KEY_F2}, {0xF70B, GDK_KEY_F8}, {0xF728, GDK_KEY_Delete},
      {8, GDK_KEY_BackSpace}, {13, GDK_KEY_Return}, {27, GDK_KEY_Escape}, {32, GDK_KEY_space},
      {'a', GDK_KEY_a}, {'A', GDK_KEY_a}, {'Z', GDK_KEY_z}, {'7', GDK_KEY_7}, {'+', GDK_KEY_plus},
      {'=', GDK_KEY_equal}, {'-', GDK_KEY_minus}, {0xE9, GDK_KEY_eacute}, {0xC9, GDK_KEY_eacute},
      // No key of their own.
      {0, 0}, {10, 0}, {16, 0}, {17, 0}, {0x7F, 0}, {0xF70C, 0}, {0xF8FF, 0}, {0xD800, 0}, {0x110000, 0},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(OVAcceleratorKeyvalFromCharacter(C.Character), C.Keyval)
        << C.Character << " gives " << gdk_keyval_name(OVAcceleratorKeyvalFromCharacter(C.Character));

  // Virtual key -> key equivalent -> accelerator: the accelerator's keyval is
  // the base level of the same key (a key press can match it).
  for (int64_t VirtualKey : {8, 13, 27, 32, 46, 48, 53, 57, 65, 77, 90, 112, 115, 119, 189}) {
    const guint Keyval = OVAcceleratorKeyvalFromCharacter(OVCharacterFromVirtualKey(VirtualKey));
    EXPECT_EQ(OVVirtualKeyFromKeyval(Keyval), VirtualKey) << VirtualKey << " " << gdk_keyval_name(Keyval);
  }
}

TEST(OVKeysTest, TextFieldsKeepTheirEditingKeys) {
  const auto Ctrl = GDK_CONTROL_MASK;
  struct TCase {
    guint Keyval;
    GdkModifierType State;
    bool Field;
  } Cases[] = {
      {GDK_KEY_a, Ctrl, true}, {GDK_KEY_A, Ctrl, true},
      // The clipboard's keys: the field's text, not the document.
      {GDK_KEY_c, Ctrl, true}, {GDK_KEY_v, Ctrl, true}, {GDK_KEY_x, Ctrl, true}, {GDK_KEY_C, Ctrl, true},
      {GDK_KEY_c, GdkModifierType(Ctrl | GDK_MOD1_MASK), false}, {GDK_KEY_v, GdkModifierType(Ctrl | GDK_SHIFT_MASK), false},
      // Caps Lock and Num Lock don't change the key.
      {GDK_KEY_a, GdkModifierType(Ctrl | GDK_LOCK_MASK | GDK_MOD2_MASK), true},
      // The menus' keys: other letters, other modifiers, no modifier.
      // Undo stays the window's (an entry keeps none).
      {GDK_KEY_s, Ctrl, false}, {GDK_KEY_q, Ctrl, false}, {GDK_KEY_z, Ctrl, false},
      {GDK_KEY_a, GdkModifierType(Ctrl | GDK_SHIFT_MASK), false}, {GDK_KEY_a, GdkModifierType(Ctrl | GDK_MOD1_MASK), false},
      {GDK_KEY_a, GDK_MOD1_MASK, false}, {GDK_KEY_a, GdkModifierType(0), false}, {GDK_KEY_F1, Ctrl, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(OVKeyIsTextFieldEditing(C.Keyval, C.State), C.Field) << gdk_keyval_name(C.Keyval) << " " << C.State;
}

// A key press as the menus' key equivalents see it: its keyval in lower
// case and as typed, and its modifiers; against an item's key and modifiers.
TEST(OVKeysTest, AKeyEquivalentMatchesItsKeyAndModifiersAndAShiftedCharacterWithoutItsShift) {
  const auto None = GdkModifierType(0), Ctrl = GDK_CONTROL_MASK, Shift = GDK_SHIFT_MASK;
  const auto CtrlShift = GdkModifierType(Ctrl | Shift);
  struct TCase {
    const char* What;
    guint ItemKey;
    GdkModifierType ItemModifiers;
    guint Keyval, Shifted;
    GdkModifierType State;
    bool Matches;
  } Cases[] = {
      {"F6 is F6", GDK_KEY_F6, None, GDK_KEY_F6, GDK_KEY_F6, None, true},
      {"Shift+F6 is not F6", GDK_KEY_F6, None, GDK_KEY_F6, GDK_KEY_F6, Shift, false},
      {"Shift+F6 is Shift+F6", GDK_KEY_F6, Shift, GDK_KEY_F6, GDK_KEY_F6, Shift, true},
      {"F6 is not Shift+F6", GDK_KEY_F6, Shift, GDK_KEY_F6, GDK_KEY_F6, None, false},
      {"Ctrl+Shift+F2 is not Ctrl+F2", GDK_KEY_F2, Ctrl, GDK_KEY_F2, GDK_KEY_F2, CtrlShift, false},
      {"Shift+Return is not Return", GDK_KEY_Return, None, GDK_KEY_Return, GDK_KEY_Return, Shift, false},
      {"Shift+Delete is not Delete", GDK_KEY_Delete, None, GDK_KEY_Delete, GDK_KEY_Delete, Shift, false},
      {"Shift+Left is not Left", GDK_KEY_Left, Ctrl, GDK_KEY_Left, GDK_KEY_Left, CtrlShift, false},
      {"Shift+space is not space", GDK_KEY_space, None, GDK_KEY_space, GDK_KEY_space, Shift, false},
      // "+" takes Shift on most keyboards: Ctrl+Shift+= types Ctrl and "+".
      {"Ctrl+ typed with Shift", GDK_KEY_plus, Ctrl, GDK_KEY_plus, GDK_KEY_plus, CtrlShift, true},
      {"Ctrl+ without Shift", GDK_KEY_plus, Ctrl, GDK_KEY_plus, GDK_KEY_plus, Ctrl, true},
      {"the Shift is not the Ctrl", GDK_KEY_plus, Ctrl, GDK_KEY_plus, GDK_KEY_plus, Shift, false},
      // Letters come in lower case; Shift with a letter is another key.
      {"Ctrl+N", GDK_KEY_n, Ctrl, GDK_KEY_n, GDK_KEY_n, Ctrl, true},
      {"Ctrl+Shift+N is not Ctrl+N", GDK_KEY_n, Ctrl, GDK_KEY_n, GDK_KEY_N, CtrlShift, false},
      {"Ctrl+Shift+N", GDK_KEY_n, CtrlShift, GDK_KEY_n, GDK_KEY_N, CtrlShift, true},
      {"another key", GDK_KEY_F7, None, GDK_KEY_F6, GDK_KEY_F6, None, false},
      {"an item without a key", 0, None, 0, 0, None, false},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(OVKeyMatchesKeyEquivalent(C.ItemKey, C.ItemModifiers, C.Keyval, C.Shifted, C.State), C.Matches)
        << C.What;
}

TEST(OVKeysTest, TheMenuBarKeyAndAltWithAMnemonicOpenTheMenus) {
  const auto Alt = GDK_MOD1_MASK, Ctrl = GDK_CONTROL_MASK, Shift = GDK_SHIFT_MASK;
  const auto Locks = GdkModifierType(GDK_LOCK_MASK | GDK_MOD2_MASK);
  const auto None = GdkModifierType(0);
  struct TCase {
    guint Keyval;
    GdkModifierType State;
    OVMenuBarKey Route;
  } Cases[] = {
      // F10, GTK's menu-bar key, alone; Caps Lock and Num Lock don't count.
      {GDK_KEY_F10, None, mbkFirstMenu}, {GDK_KEY_F10, Locks, mbkFirstMenu},
      // Shift+F10 and Ctrl+F10 are other keys (the program's shortcuts).
      {GDK_KEY_F10, Shift, mbkNone}, {GDK_KEY_F10, Ctrl, mbkNone}, {GDK_KEY_F9, None, mbkNone},
      // Alt with a letter or digit, either case, and nothing else held.
      {GDK_KEY_f, Alt, mbkMnemonic}, {GDK_KEY_F, Alt, mbkMnemonic}, {GDK_KEY_3, Alt, mbkMnemonic},
      {GDK_KEY_f, GdkModifierType(Alt | Locks), mbkMnemonic},
      {GDK_KEY_f, GdkModifierType(Alt | Shift), mbkNone}, {GDK_KEY_f, GdkModifierType(Alt | Ctrl), mbkNone},
      {GDK_KEY_f, None, mbkNone}, {GDK_KEY_f, Ctrl, mbkNone},
      {GDK_KEY_Left, Alt, mbkNone}, {GDK_KEY_space, Alt, mbkNone}, {GDK_KEY_Alt_L, Alt, mbkNone},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(OVKeyMenuBarRoute(C.Keyval, C.State, GDK_KEY_F10, None), C.Route)
        << gdk_keyval_name(C.Keyval) << " " << C.State;
  // A user's own menu-bar key replaces F10; none turns it off.
  EXPECT_EQ(OVKeyMenuBarRoute(GDK_KEY_F12, Shift, GDK_KEY_F12, Shift), mbkFirstMenu);
  EXPECT_EQ(OVKeyMenuBarRoute(GDK_KEY_F10, None, GDK_KEY_F12, Shift), mbkNone);
  EXPECT_EQ(OVKeyMenuBarRoute(GDK_KEY_F10, None, 0, None), mbkNone);
}

TEST(OVKeysTest, AltOpensTheMenuOfItsMnemonicElseOfAFileItemsFirstLetter) {
  // The bar as the fractal window merges it: the application menu and Edit
  // and Window of the platform's file carry no mnemonic.
  const OVMenuBarTitle Bar[] = {{"Korvexalinth", 0}, {"File", 'f'}, {"Edit", 0},   {"View", 'v'},
                                {"Fractal", 'c'},    {"Animation", 'a'}, {"Window", 0}, {"Help", 'h'}};
  const struct {
    uint32_t Character;
    int32_t Index;
  } Cases[] = {
      {'f', 1}, {'c', 4},  // a mnemonic that is not the first letter
      {'k', 0}, {'e', 2}, {'w', 6},  // file items by their first letter
      {'r', -1}, {'x', -1}, {0, -1},
  };
  for (const auto& C : Cases)
    EXPECT_EQ(OVMenuBarMnemonicIndex(Bar, std::size(Bar), C.Character), C.Index) << char(C.Character);
  // A program item's mnemonic wins over a file item's first letter.
  const OVMenuBarTitle Taken[] = {{"Window", 0}, {"Wonders", 'w'}, {"Édition", 0}};
  EXPECT_EQ(OVMenuBarMnemonicIndex(Taken, std::size(Taken), 'w'), 1);
  EXPECT_EQ(OVMenuBarMnemonicIndex(Taken, std::size(Taken), g_unichar_tolower(0xC9)), 2);
  EXPECT_EQ(OVMenuBarMnemonicIndex(nullptr, 0, 'f'), -1);
}

}  // namespace
