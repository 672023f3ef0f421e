#pragma once
// Framework-internal: keys and modifiers between GDK and the program's
// virtual keys and shift-state bits (Cocoa/OVRecords.h).
//
// A virtual key names the physical key, never the symbol it types: Shift,
// Caps Lock and Num Lock do not change it (Shift+1 is 49, keypad 1 is 97 with
// Num Lock on or off). The Command keys of the program are the keyboard's
// Ctrl keys (17) and its Control key is Super (91).

#include <gdk/gdk.h>

#include <cstdint>

// The virtual key of the physical key of a key event: the keyval of the key's
// base level (no Shift, Caps Lock or Num Lock), mapped to the program's
// numbering; 0 for a key without one. Main thread.
int32_t OVVirtualKeyFromEvent(const GdkEventKey* Event);
// The table under it: the virtual key of a key whose base-level keyval is
// Keyval, 0 for keyvals no key of the table has. Upper-case letters and the
// keypad's Num Lock keyvals (KP_1) answer like their base levels.
int32_t OVVirtualKeyFromKeyval(guint Keyval);

// GDK modifier state to shift-state bits and back (mouse-button bits are never
// mapped): Ctrl is Command (1), Shift (2), Alt is Option (4), Super is Control (8).
// X reports Super as a real modifier (usually Mod4); with a display the
// keymap says which (main thread), without one Mod4 counts as Super.
int64_t OVShiftStateFromModifiers(GdkModifierType State);
// The virtual modifiers (GDK_SUPER_MASK, not Mod4), as accelerators use them.
GdkModifierType OVModifiersFromShiftState(int64_t ShiftState);
// The shift state after a key event: GDK gives the state before it, so a
// modifier key's own press lacks its bit and its release still has it.
int64_t OVShiftStateFromKeyEvent(const GdkEventKey* Event);

// The platform's modifier flag bits (what OVGetKeyboardModifierFlags answers).
enum : uint32_t {
  OVFlagShift = 1u << 17,
  OVFlagControl = 1u << 18,
  OVFlagOption = 1u << 19,
  OVFlagCommand = 1u << 20
};
// Flags to shift-state bits (Command 1, Shift 2, Option 4, Control 8; other
// flags dropped) and back.
int64_t OVShiftStateFromModifierFlags(uint64_t Flags);
uint32_t OVModifierFlagsFromShiftState(int64_t ShiftState);

// Characters of the platform's function keys, as key equivalents carry them.
enum : uint32_t {
  OVF1FunctionKey = 0xF704,  // ... F8 is 0xF70B
  OVDeleteFunctionKey = 0xF728
};

// A key equivalent's character and its virtual key, one from the other.
// When Character is not 0 it gives VirtualKey, which must then be 0 (a
// caller's mistake is reported, "virtualKeyCode == 0", and the key is still
// translated): the first pair of the key table with that character, else an
// ASCII letter or digit gives its upper-case code, else VirtualKey stays.
// When Character is 0, VirtualKey gives it: the first pair with that key,
// else an upper-case letter its lower-case letter and a digit itself, else 0.
// So 187 gives '+', 65 gives 'a', F9 .. F12 give no character.
void OVTranslateKey(uint32_t& Character, int64_t& VirtualKey);
uint32_t OVCharacterFromVirtualKey(int64_t VirtualKey);
int64_t OVVirtualKeyFromCharacter(uint32_t Character);

// The GTK accelerator keyval of a key equivalent's character: the function
// keys' characters give GDK_KEY_F1 .. GDK_KEY_F8 and GDK_KEY_Delete, 8, 13,
// 27 and 32 BackSpace, Return, Escape and space, a letter its lower-case
// keyval, other printable characters theirs; 0 (no accelerator) for other
// control characters and other private-use characters.
guint OVAcceleratorKeyvalFromCharacter(uint32_t Character);

// Whether a key press is a menu item's key equivalent (ItemKeyval, with
// exactly ItemModifiers): Keyval is the press's keyval in lower case,
// Shifted as typed, State its held Ctrl, Shift, Alt and Super. The same key
// with the same modifiers matches; so does a printable character that Shift
// types ("+" of Shift+=) without the Shift it took. Keys that type no
// character keep their Shift: Shift+F6 is not F6.
bool OVKeyMatchesKeyEquivalent(guint ItemKeyval, GdkModifierType ItemModifiers, guint Keyval, guint Shifted,
                               GdkModifierType State);

// Whether a focused, editable text field binds the key to its own editing
// (Ctrl+A, select all; Ctrl+C, Ctrl+X and Ctrl+V, the clipboard), so that the
// field takes it before the windows' shortcuts and the menus' key
// equivalents: Ctrl+A in a box selects its text rather than choosing a
// command of the same key (Save Parameters), and Ctrl+C copies the box's text
// rather than the document. Ctrl+Z stays the window's: the toolkit's entries
// keep no undo. State is the event's modifier state; Keyval either case.
bool OVKeyIsTextFieldEditing(guint Keyval, GdkModifierType State);

// What a key press that neither its window nor a key equivalent took does to
// the menu bar, which lives in a window of its own that never has the focus:
// the menu-bar key (GTK's gtk-menu-bar-accel, F10 unless the user changed
// it: BarKeyval with exactly BarModifiers) opens the first menu; Alt with a
// letter or digit and no other modifier opens the menu of that mnemonic.
// Caps Lock and Num Lock don't count.
enum OVMenuBarKey : uint8_t { mbkNone, mbkFirstMenu, mbkMnemonic };
OVMenuBarKey OVKeyMenuBarRoute(guint Keyval, GdkModifierType State, guint BarKeyval, GdkModifierType BarModifiers);
// The same with the display's own menu-bar key. Main thread.
OVMenuBarKey OVKeyMenuBarRoute(const GdkEventKey* Event);

// One item of the menu bar as mnemonics see it: its title and the character
// its program gave as mnemonic (0 for none), lower case.
struct OVMenuBarTitle {
  const char* Title;
  uint32_t Mnemonic;
};
// The index of the item that Alt with Character (lower case) opens, -1 for
// none: the first item whose mnemonic it is; else the first item without a
// mnemonic whose title begins with it (either case) where no item has it as
// its mnemonic, so that items of the platform's own file (the application
// menu) are reached by their first letter without taking a program menu's.
int32_t OVMenuBarMnemonicIndex(const OVMenuBarTitle* Titles, size_t Count, uint32_t Character);

// Whether a key press is such a key and its window has an editable text
// field (an entry or a text view) in focus: the window's shortcuts and the
// menus' key equivalents leave it to the field. Main thread.
bool OVKeyGoesToTextField(const GdkEventKey* Event);

// The mark of a view that takes its text through its window's input method
// (prControlTextInput), and whether View or a view around it carries it.
inline constexpr const char* OVTextInputKey = "ov-text-input";
bool OVViewTakesTextInput(struct _GtkWidget* View);
