#include "Cocoa/OVKeys.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVRecords.h"

namespace {

struct TKeyvalVirtualKey {
  guint Keyval;
  int32_t VirtualKey;
};

// Each key of the program's key table under the keyval of its base level on a
// PC keyboard. The keyboard's Ctrl keys are the program's Command keys (17),
// Super its Control key (91); Print, Scroll Lock and Pause sit where F13 to
// F15 are and give their virtual keys; Insert is the Help key's place (45);
// Num Lock is the keypad's Clear key (144). The keypad keys give their keypad
// keys whatever Num Lock says, so both of their keyvals are here.
// Letters and digits are their ASCII codes and are not listed.
constexpr TKeyvalVirtualKey KeysVirtualKeys[] = {
    {GDK_KEY_equal, 187},        {GDK_KEY_minus, 189},        {GDK_KEY_bracketright, 221},
    {GDK_KEY_bracketleft, 219},  {GDK_KEY_apostrophe, 222},   {GDK_KEY_semicolon, 186},
    {GDK_KEY_backslash, 220},    {GDK_KEY_comma, 188},        {GDK_KEY_slash, 191},
    {GDK_KEY_period, 190},       {GDK_KEY_grave, 192},        {GDK_KEY_Return, 13},
    {GDK_KEY_Tab, 9},            {GDK_KEY_ISO_Left_Tab, 9},   {GDK_KEY_space, 32},
    {GDK_KEY_BackSpace, 8},      {GDK_KEY_Escape, 27},        {GDK_KEY_Control_L, 17},
    {GDK_KEY_Control_R, 17},     {GDK_KEY_Shift_L, 16},       {GDK_KEY_Shift_R, 16},
    {GDK_KEY_Caps_Lock, 20},     {GDK_KEY_Alt_L, 18},         {GDK_KEY_Alt_R, 18},
    {GDK_KEY_Meta_L, 18},        {GDK_KEY_Meta_R, 18},        {GDK_KEY_ISO_Level3_Shift, 18},
    {GDK_KEY_Super_L, 91},       {GDK_KEY_Super_R, 91},       {GDK_KEY_KP_Decimal, 110},
    {GDK_KEY_KP_Delete, 110},    {GDK_KEY_KP_Separator, 110}, {GDK_KEY_KP_Multiply, 106},
    {GDK_KEY_KP_Add, 107},       {GDK_KEY_Num_Lock, 144},     {GDK_KEY_Clear, 144},
    {GDK_KEY_KP_Divide, 111},    {GDK_KEY_KP_Enter, 13},      {GDK_KEY_KP_Subtract, 109},
    {GDK_KEY_KP_Equal, 187},     {GDK_KEY_KP_0, 96},          {GDK_KEY_KP_Insert, 96},
    {GDK_KEY_KP_1, 97},          {GDK_KEY_KP_End, 97},        {GDK_KEY_KP_2, 98},
    {GDK_KEY_KP_Down, 98},       {GDK_KEY_KP_3, 99},          {GDK_KEY_KP_Page_Down, 99},
    {GDK_KEY_KP_4, 100},         {GDK_KEY_KP_Left, 100},      {GDK_KEY_KP_5, 101},
    {GDK_KEY_KP_Begin, 101},     {GDK_KEY_KP_6, 102},         {GDK_KEY_KP_Right, 102},
    {GDK_KEY_KP_7, 103},         {GDK_KEY_KP_Home, 103},      {GDK_KEY_KP_8, 104},
    {GDK_KEY_KP_Up, 104},        {GDK_KEY_KP_9, 105},         {GDK_KEY_KP_Page_Up, 105},
    {GDK_KEY_F1, 112},           {GDK_KEY_F2, 113},           {GDK_KEY_F3, 114},
    {GDK_KEY_F4, 115},           {GDK_KEY_F5, 116},           {GDK_KEY_F6, 117},
    {GDK_KEY_F7, 118},           {GDK_KEY_F8, 119},           {GDK_KEY_F9, 120},
    {GDK_KEY_F10, 121},          {GDK_KEY_F11, 122},          {GDK_KEY_F12, 123},
    {GDK_KEY_F13, 44},           {GDK_KEY_F14, 145},          {GDK_KEY_F15, 19},
    {GDK_KEY_Print, 44},         {GDK_KEY_Sys_Req, 44},       {GDK_KEY_Scroll_Lock, 145},
    {GDK_KEY_Pause, 19},         {GDK_KEY_Break, 19},         {GDK_KEY_Menu, 93},
    {GDK_KEY_Help, 45},          {GDK_KEY_Insert, 45},        {GDK_KEY_Home, 36},
    {GDK_KEY_Page_Up, 33},       {GDK_KEY_Delete, 46},        {GDK_KEY_End, 35},
    {GDK_KEY_Page_Down, 34},     {GDK_KEY_Left, 37},          {GDK_KEY_Right, 39},
    {GDK_KEY_Down, 40},          {GDK_KEY_Up, 38},
};

struct TCharacterVirtualKey {
  uint32_t Character;
  int32_t VirtualKey;
};

// Key equivalents: looked up in this order, so the first pair of a key gives
// its character (187 is '+').
constexpr TCharacterVirtualKey KeysCharacterPairs[] = {
    {8, 8},     {10, 10},   {13, 13},   {16, 16},   {17, 17},   {18, 18},   {27, 27},
    {32, 32},   {OVDeleteFunctionKey, 46},          {OVF1FunctionKey, 112}, {0xF705, 113},
    {0xF706, 114},          {0xF707, 115},          {0xF708, 116},          {0xF709, 117},
    {0xF70A, 118},          {0xF70B, 119},          {'+', 187}, {'=', 187}, {'-', 189},
};

bool KeysIsAsciiLetter(uint32_t C) { return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z'); }

bool KeysIsAsciiDigit(uint32_t C) { return C >= '0' && C <= '9'; }

}  // namespace

int32_t OVVirtualKeyFromKeyval(guint Keyval) {
  if (Keyval >= GDK_KEY_a && Keyval <= GDK_KEY_z) return static_cast<int32_t>(Keyval - GDK_KEY_a + 'A');
  if (Keyval >= GDK_KEY_A && Keyval <= GDK_KEY_Z) return static_cast<int32_t>(Keyval);
  if (Keyval >= GDK_KEY_0 && Keyval <= GDK_KEY_9) return static_cast<int32_t>(Keyval);
  for (const TKeyvalVirtualKey& Entry : KeysVirtualKeys)
    if (Entry.Keyval == Keyval) return Entry.VirtualKey;
  return 0;
}

int32_t OVVirtualKeyFromEvent(const GdkEventKey* Event) {
  if (Event == nullptr) return 0;
  // The base level of the physical key: group 0 with no modifier.
  GdkDisplay* Display = nullptr;
  if (Event->window != nullptr)
    Display = gdk_window_get_display(Event->window);
  else if (OVHasDisplay())
    Display = gdk_display_get_default();
  if (Display != nullptr) {
    guint Keyval = 0;
    if (gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(Display), Event->hardware_keycode,
                                            GdkModifierType(0), 0, &Keyval, nullptr, nullptr, nullptr))
      return OVVirtualKeyFromKeyval(Keyval);
  }
  // A key the keymap does not know (a synthesized event without a keycode):
  // its keyval is all there is; shifted symbols of it give 0.
  return OVVirtualKeyFromKeyval(Event->keyval);
}

int64_t OVShiftStateFromModifiers(GdkModifierType State) {
  guint Virtual = State;
  if (OVHasDisplay() && OVIsMainThread()) {
    GdkModifierType Expanded = State;
    gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()), &Expanded);
    Virtual = Expanded;
  } else if ((State & GDK_MOD4_MASK) != 0) {
    Virtual |= GDK_SUPER_MASK;
  }
  int64_t ShiftState = 0;
  if ((Virtual & GDK_CONTROL_MASK) != 0) ShiftState |= OVShiftCommand;
  if ((Virtual & GDK_SHIFT_MASK) != 0) ShiftState |= OVShiftShift;
  if ((Virtual & GDK_MOD1_MASK) != 0) ShiftState |= OVShiftOption;
  if ((Virtual & GDK_SUPER_MASK) != 0) ShiftState |= OVShiftControl;
  return ShiftState;
}

GdkModifierType OVModifiersFromShiftState(int64_t ShiftState) {
  guint State = 0;
  if ((ShiftState & OVShiftCommand) != 0) State |= GDK_CONTROL_MASK;
  if ((ShiftState & OVShiftShift) != 0) State |= GDK_SHIFT_MASK;
  if ((ShiftState & OVShiftOption) != 0) State |= GDK_MOD1_MASK;
  if ((ShiftState & OVShiftControl) != 0) State |= GDK_SUPER_MASK;
  return GdkModifierType(State);
}

int64_t OVShiftStateFromKeyEvent(const GdkEventKey* Event) {
  if (Event == nullptr) return 0;
  int64_t ShiftState = OVShiftStateFromModifiers(GdkModifierType(Event->state));
  int64_t Own = 0;
  switch (OVVirtualKeyFromEvent(Event)) {
    case 17: Own = OVShiftCommand; break;
    case 16: Own = OVShiftShift; break;
    case 18: Own = OVShiftOption; break;
    case 91: Own = OVShiftControl; break;
    default: return ShiftState;
  }
  // A modifier's own event: the state after it. (With both keys of a pair
  // held, releasing one still leaves the bit clear: GDK's state does not say
  // which of the two set it.)
  return Event->type == GDK_KEY_PRESS ? ShiftState | Own : ShiftState & ~Own;
}

int64_t OVShiftStateFromModifierFlags(uint64_t Flags) {
  int64_t ShiftState = 0;
  if ((Flags & OVFlagCommand) != 0) ShiftState |= OVShiftCommand;
  if ((Flags & OVFlagShift) != 0) ShiftState |= OVShiftShift;
  if ((Flags & OVFlagOption) != 0) ShiftState |= OVShiftOption;
  if ((Flags & OVFlagControl) != 0) ShiftState |= OVShiftControl;
  return ShiftState;
}

uint32_t OVModifierFlagsFromShiftState(int64_t ShiftState) {
  uint32_t Flags = 0;
  if ((ShiftState & OVShiftCommand) != 0) Flags |= OVFlagCommand;
  if ((ShiftState & OVShiftShift) != 0) Flags |= OVFlagShift;
  if ((ShiftState & OVShiftOption) != 0) Flags |= OVFlagOption;
  if ((ShiftState & OVShiftControl) != 0) Flags |= OVFlagControl;
  return Flags;
}

void OVTranslateKey(uint32_t& Character, int64_t& VirtualKey) {
  if (Character != 0) {
    if (VirtualKey != 0) OVReportAssertion("translateKey", __FILE__, __LINE__, "virtualKeyCode == 0");
    for (const TCharacterVirtualKey& Pair : KeysCharacterPairs)
      if (Pair.Character == Character) {
        VirtualKey = Pair.VirtualKey;
        return;
      }
    // Only ASCII: the upper-case code of another letter is no virtual key.
    if (KeysIsAsciiLetter(Character) || KeysIsAsciiDigit(Character))
      VirtualKey = (Character >= 'a' && Character <= 'z') ? Character - 'a' + 'A' : Character;
    return;
  }
  for (const TCharacterVirtualKey& Pair : KeysCharacterPairs)
    if (Pair.VirtualKey == VirtualKey) {
      Character = Pair.Character;
      return;
    }
  if (VirtualKey >= 'A' && VirtualKey <= 'Z')
    Character = static_cast<uint32_t>(VirtualKey - 'A' + 'a');
  else if (VirtualKey >= '0' && VirtualKey <= '9')
    Character = static_cast<uint32_t>(VirtualKey);
}

uint32_t OVCharacterFromVirtualKey(int64_t VirtualKey) {
  uint32_t Character = 0;
  OVTranslateKey(Character, VirtualKey);
  return Character;
}

int64_t OVVirtualKeyFromCharacter(uint32_t Character) {
  int64_t VirtualKey = 0;
  if (Character != 0) OVTranslateKey(Character, VirtualKey);
  return VirtualKey;
}

guint OVAcceleratorKeyvalFromCharacter(uint32_t Character) {
  // gdk_unicode_to_keyval would give these keyvals no key press produces
  // (0x1000008 for backspace, 0x100F704 for F1): the accelerator would never fire.
  if (Character >= OVF1FunctionKey && Character <= OVF1FunctionKey + 7) return GDK_KEY_F1 + (Character - OVF1FunctionKey);
  switch (Character) {
    case OVDeleteFunctionKey: return GDK_KEY_Delete;
    case 8: return GDK_KEY_BackSpace;
    case 13: return GDK_KEY_Return;
    case 27: return GDK_KEY_Escape;
    case 32: return GDK_KEY_space;
    default: break;
  }
  if (Character >= 'A' && Character <= 'Z') return GDK_KEY_a + (Character - 'A');
  // Other control characters and the rest of the private-use area (other
  // function keys) have no key of their own.
  if (Character < 32 || (Character >= 0x7F && Character < 0xA0)) return 0;
  if (Character >= 0xE000 && Character <= 0xF8FF) return 0;
  if (Character > 0x10FFFF || (Character >= 0xD800 && Character <= 0xDFFF)) return 0;
  return gdk_keyval_to_lower(gdk_unicode_to_keyval(Character));
}

bool OVKeyMatchesKeyEquivalent(guint ItemKeyval, GdkModifierType ItemModifiers, guint Keyval, guint Shifted,
                               GdkModifierType State) {
  if (ItemKeyval == 0) return false;
  if (ItemKeyval == Keyval && ItemModifiers == State) return true;
  // A function key, a cursor key or Return types no character: its Shift
  // makes another shortcut.
  if (!g_unichar_isgraph(gdk_keyval_to_unicode(Shifted))) return false;
  return ItemKeyval == Shifted && (State & GDK_SHIFT_MASK) != 0 &&
         ItemModifiers == GdkModifierType(State & ~GDK_SHIFT_MASK);
}

bool OVKeyIsTextFieldEditing(guint Keyval, GdkModifierType State) {
  const auto Held = GdkModifierType(State & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK));
  if (Held != GDK_CONTROL_MASK) return false;
  switch (gdk_keyval_to_lower(Keyval)) {
    case GDK_KEY_a:  // select all
    case GDK_KEY_c:  // copy, cut and paste of the field's text
    case GDK_KEY_x:
    case GDK_KEY_v:
      return true;
    default:
      // Ctrl+Z stays the document's: a GTK entry keeps no undo of its own.
      return false;
  }
}

OVMenuBarKey OVKeyMenuBarRoute(guint Keyval, GdkModifierType State, guint BarKeyval, GdkModifierType BarModifiers) {
  constexpr auto Counted = GdkModifierType(GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK);
  const auto Held = GdkModifierType(State & Counted);
  if (BarKeyval != 0 && gdk_keyval_to_lower(Keyval) == gdk_keyval_to_lower(BarKeyval) &&
      Held == (BarModifiers & Counted))
    return mbkFirstMenu;
  if (Held != GDK_MOD1_MASK) return mbkNone;
  const gunichar Character = gdk_keyval_to_unicode(gdk_keyval_to_lower(Keyval));
  return Character != 0 && g_unichar_isalnum(Character) ? mbkMnemonic : mbkNone;
}

OVMenuBarKey OVKeyMenuBarRoute(const GdkEventKey* Event) {
  if (Event == nullptr || Event->type != GDK_KEY_PRESS) return mbkNone;
  guint BarKeyval = GDK_KEY_F10;
  GdkModifierType BarModifiers = GdkModifierType(0);
  if (GtkSettings* Settings = gtk_settings_get_default()) {
    gchar* Accel = nullptr;
    g_object_get(Settings, "gtk-menu-bar-accel", &Accel, nullptr);
    // An empty setting turns the key off, as it does in GTK's own windows.
    BarKeyval = 0;
    if (Accel != nullptr) gtk_accelerator_parse(Accel, &BarKeyval, &BarModifiers);
    g_free(Accel);
  }
  GdkModifierType State = GdkModifierType(Event->state);
  gdk_keymap_add_virtual_modifiers(gdk_keymap_get_for_display(gdk_display_get_default()), &State);
  return OVKeyMenuBarRoute(Event->keyval, State, BarKeyval, BarModifiers);
}

int32_t OVMenuBarMnemonicIndex(const OVMenuBarTitle* Titles, size_t Count, uint32_t Character) {
  if (Character == 0) return -1;
  for (size_t I = 0; I < Count; ++I)
    if (Titles[I].Mnemonic == Character) return static_cast<int32_t>(I);
  for (size_t I = 0; I < Count; ++I) {
    const char* Title = Titles[I].Title;
    if (Titles[I].Mnemonic != 0 || Title == nullptr || *Title == 0) continue;
    if (g_unichar_tolower(g_utf8_get_char_validated(Title, -1)) == Character) return static_cast<int32_t>(I);
  }
  return -1;
}

bool OVKeyGoesToTextField(const GdkEventKey* Event) {
  if (Event == nullptr || Event->type != GDK_KEY_PRESS ||
      !OVKeyIsTextFieldEditing(Event->keyval, GdkModifierType(Event->state)))
    return false;
  gpointer Data = nullptr;
  if (Event->window != nullptr) gdk_window_get_user_data(Event->window, &Data);
  if (Data == nullptr || !GTK_IS_WIDGET(Data)) return false;
  GtkWidget* Toplevel = gtk_widget_get_toplevel(GTK_WIDGET(Data));
  if (!GTK_IS_WINDOW(Toplevel)) return false;
  GtkWidget* Focus = gtk_window_get_focus(GTK_WINDOW(Toplevel));
  if (Focus == nullptr || !gtk_widget_has_focus(Focus)) return false;
  if (GTK_IS_EDITABLE(Focus)) return gtk_editable_get_editable(GTK_EDITABLE(Focus));
  if (GTK_IS_TEXT_VIEW(Focus)) return gtk_text_view_get_editable(GTK_TEXT_VIEW(Focus));
  return false;
}

bool OVViewTakesTextInput(GtkWidget* View) {
  for (GtkWidget* W = View; W != nullptr; W = gtk_widget_get_parent(W))
    if (g_object_get_data(G_OBJECT(W), OVTextInputKey) != nullptr) return true;
  return false;
}
