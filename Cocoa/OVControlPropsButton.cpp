/*
 * Supplies the property entries of the three button kinds and the parts of OVControl behind them:
 * key equivalents and radio groups. The entries work on the GTK widget directly where GTK holds
 * the state, and on the control's stored values or its methods where it does not. A key equivalent
 * becomes either the window's default button or an accelerator, and it is removed and applied
 * afresh whenever it changes. A radio group with no button on is represented by a hidden extra
 * member that is on instead. Turning a radio button off or moving it between containers relies on
 * that member.
 */
#include "Cocoa/OVControlProps.h"

#include "Cocoa/OVKeys.h"

// Push buttons, check boxes and radio buttons: their title, key equivalent,
// state, and the radio groups.

namespace {

const int32_t BtnPropsVirtualReturn = 13;

// Text (1006) and caption (1200) are both the title.
void BtnPropsGetTitle(OVControl& Control, int32_t, const PropWriter& Writer) {
  // The label can be null, and a std::string must not be built from a null pointer.
  const char* Label = gtk_button_get_label(GTK_BUTTON(Control.view()));
  OVPropWriteString(Writer, Label != nullptr ? Label : "");
}

void BtnPropsSetTitle(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  // A failed read keeps the old title, while a value that is not a string arrives as empty text
  // and clears it.
  if (!OVPropReadString(Reader, Text)) return;
  gtk_button_set_label(GTK_BUTTON(Control.view()), Text.c_str());
  // The new label widget takes the stylesheet too.
  if (Control.hasStyle()) Control.applyStyle();
}

// Reads back the normalized key of keyEquivalent, which can differ from the record that was
// written.
void BtnPropsGetKey(OVControl& Control, int32_t, const PropWriter& Writer) { Writer.writeKey(Control.keyEquivalent()); }

void BtnPropsSetKey(OVControl& Control, int32_t, const PropReader& Reader) {
  OVKeyEvent Key{};
  if (Reader.readKey(Key)) Control.setKeyEquivalent(Key);
}

// The font of the title's label.
void BtnPropsGetFont(OVControl& Control, int32_t, const PropWriter& Writer) {
  // A button without a child widget has no label to ask, so the button itself serves as the
  // source.
  GtkWidget* Child = gtk_bin_get_child(GTK_BIN(Control.view()));
  OVControlGetCellFont(Control, Child != nullptr ? Child : Control.view(), Writer);
}

void BtnPropsGetAllowMixed(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(Control.values().AllowMixed);
}

// Only stores the flag, which is enough for push buttons. Check boxes and radio buttons replace
// this entry with one that also updates a mixed button.
void BtnPropsSetAllowMixed(OVControl& Control, int32_t, const PropReader& Reader) {
  Reader.readBoolean(Control.values().AllowMixed);
}

constexpr OVControlProp ButtonProps[] = {
    {prControlText, BtnPropsGetTitle, BtnPropsSetTitle},
    {prControlFont, BtnPropsGetFont, OVControlSetViewFont},
    {prButtonCaption, BtnPropsGetTitle, BtnPropsSetTitle},
    {prButtonKey, BtnPropsGetKey, BtnPropsSetKey},
    {prButtonAllowMixed, BtnPropsGetAllowMixed, BtnPropsSetAllowMixed},
};

// --- check boxes and radio buttons ---

GtkToggleButton* BtnPropsToggle(OVControl& Control) { return GTK_TOGGLE_BUTTON(Control.view()); }

// Reports only the active flag, which is separate from the mixed one. Just after state 2 has been
// set on a check box that allows it, this reads 0 while the state reads 2.
void BtnPropsGetOn(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(gtk_toggle_button_get_active(BtnPropsToggle(Control)) ? 1 : 0);
}

// 0 off, 1 on, 2 mixed.
void BtnPropsGetState(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkToggleButton* Toggle = BtnPropsToggle(Control);
  // Mixed is tested first because GTK keeps it apart from the active flag, and a mixed button may
  // have either value there.
  Writer.writeInteger(gtk_toggle_button_get_inconsistent(Toggle) ? 2 : gtk_toggle_button_get_active(Toggle) ? 1 : 0);
}

// Forbidding the mixed state turns a mixed button on.
void BtnPropsSetToggleAllowMixed(OVControl& Control, int32_t, const PropReader& Reader) {
  // Read into a local first, so that a failed read changes neither the stored flag nor the button.
  // Allowing the mixed state does not alter what the button shows now.
  bool Allow = false;
  if (!Reader.readBoolean(Allow)) return;
  Control.values().AllowMixed = Allow;
  GtkToggleButton* Toggle = BtnPropsToggle(Control);
  if (!Allow && gtk_toggle_button_get_inconsistent(Toggle)) {
    gtk_toggle_button_set_inconsistent(Toggle, FALSE);
    gtk_toggle_button_set_active(Toggle, TRUE);
  }
}

// Mixed only where allowed; any other non-zero state is on. Answers whether
// the button shows mixed.
bool BtnPropsSetMixed(OVControl& Control, int64_t State) {
  // State 2 without permission yields false, and the callers then treat it as on. Any other state
  // also yields false, which removes a mixed look left from before.
  const bool Mixed = State == 2 && Control.values().AllowMixed;
  gtk_toggle_button_set_inconsistent(BtnPropsToggle(Control), Mixed);
  return Mixed;
}

void BtnPropsCheckSetOn(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (OVPropReadInt32(Reader, Value)) gtk_toggle_button_set_active(BtnPropsToggle(Control), Value != 0);
}

// Sets both GTK flags from one number: 0 gives off, 1 gives on, 2 gives mixed and inactive where
// allowed and on where not, and -1 gives on.
void BtnPropsCheckSetState(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t State = 0;
  if (!Reader.readInteger(State)) return;
  const bool Mixed = BtnPropsSetMixed(Control, State);
  gtk_toggle_button_set_active(BtnPropsToggle(Control), State != 0 && !Mixed);
}

// A radio button turned off leaves its group without a button on.
void BtnPropsRadioSetOn(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  // GTK does not let the active button of a group be switched off directly, so off has to go
  // through clearRadio.
  if (Value != 0)
    gtk_toggle_button_set_active(BtnPropsToggle(Control), TRUE);
  else
    Control.clearRadio();
}

void BtnPropsRadioSetState(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t State = 0;
  if (!Reader.readInteger(State)) return;
  // The mixed flag is settled before the branch, so state 0 also removes a mixed look, even when
  // clearRadio finds the button already off and returns early.
  const bool Mixed = BtnPropsSetMixed(Control, State);
  if (State == 0)
    Control.clearRadio();
  else
    gtk_toggle_button_set_active(BtnPropsToggle(Control), !Mixed);
}

// These entries are found before those of ButtonProps, so the allow-mixed setter here hides the
// plain one there.
constexpr OVControlProp CheckBoxProps[] = {
    {prControlIntValue, BtnPropsGetOn, BtnPropsCheckSetOn},
    {prButtonAllowMixed, BtnPropsGetAllowMixed, BtnPropsSetToggleAllowMixed},
    {prButtonState, BtnPropsGetState, BtnPropsCheckSetState},
};

constexpr OVControlProp RadioButtonProps[] = {
    {prControlIntValue, BtnPropsGetOn, BtnPropsRadioSetOn},
    {prButtonAllowMixed, BtnPropsGetAllowMixed, BtnPropsSetToggleAllowMixed},
    {prButtonState, BtnPropsGetState, BtnPropsRadioSetState},
};

}  // namespace

// The tables point at each other across source files. Constant initialization makes the links
// valid before any code runs, whatever the order of the files.
constinit const OVControlPropTable OVPropsButton{ButtonProps, &OVPropsPlatformControl};
// Has no entries of its own; it gives OVControlPropsOfKind a table for the kind, and the lookup
// goes straight on to the shared set.
constinit const OVControlPropTable OVPropsPushButton{{}, &OVPropsButton};
constinit const OVControlPropTable OVPropsCheckBox{CheckBoxProps, &OVPropsButton};
constinit const OVControlPropTable OVPropsRadioButton{RadioButtonProps, &OVPropsButton};

// --- key equivalents and radio groups ------------------------------------------------------

void OVControl::removeKeyEquivalent() {
  // fAccelGroup is non-null only while an accelerator is installed. Removal needs the same group,
  // key and modifiers as the installation, so fAccelKey and fAccelMods must not change before this
  // has run.
  if (fAccelGroup != nullptr) {
    gtk_widget_remove_accelerator(fView, fAccelGroup, fAccelKey, fAccelMods);
    g_object_unref(fAccelGroup);
    fAccelGroup = nullptr;
  }
  if (fDefaultButton) {
    fDefaultButton = false;
    GtkWindow* Window = toplevel();
    // Another widget may have become the default since, or the view may now be in another window;
    // a default that is not this view is left alone.
    if (Window != nullptr && gtk_window_get_default_widget(Window) == fView) gtk_window_set_default(Window, nullptr);
  }
}

// Removes the old key before any of the early returns, so calling it again never stacks
// accelerators, and a key that cannot be applied still takes the previous one away.
void OVControl::applyKeyEquivalent() {
  removeKeyEquivalent();
  if (fKind != OVControlKind::PushButton && fKind != OVControlKind::CheckBox && fKind != OVControlKind::RadioButton)
    return;
  const uint32_t Character = OVCharacterFromVirtualKey(fKey.virtualKey);
  if (Character == 0) return;
  GtkWindow* Window = toplevel();
  if (Window == nullptr) return;  // applied again when the view goes into a window
  // Other bits of the shift state are dropped, so they cannot keep a plain Return from being
  // recognized below. Return with Command, say, goes on to the accelerator path.
  const int64_t Modifiers = fKey.shiftState & (OVShiftCommand | OVShiftShift | OVShiftOption | OVShiftControl);
  if (Character == 13 && Modifiers == 0) {
    // Return: the window's default button, which a focused entry activates.
    gtk_widget_set_can_default(fView, TRUE);
    // GTK accepts only a widget already marked as able to be the default, hence the order of these
    // two calls.
    gtk_window_set_default(Window, fView);
    fDefaultButton = true;
    return;
  }
  const guint Keyval = OVAcceleratorKeyvalFromCharacter(Character);
  if (Keyval == 0) return;
  // The controls of a window share one accelerator group, kept as data on the window. The
  // reference from its creation belongs to that data and is released with it.
  auto* Group = static_cast<GtkAccelGroup*>(g_object_get_data(G_OBJECT(Window), "ov-control-accelerators"));
  if (Group == nullptr) {
    Group = gtk_accel_group_new();
    gtk_window_add_accel_group(Window, Group);
    g_object_set_data_full(G_OBJECT(Window), "ov-control-accelerators", Group, g_object_unref);
  }
  // The control takes a reference of its own, so the group still exists when removeKeyEquivalent
  // needs it, even if the window has dropped its own.
  fAccelGroup = GTK_ACCEL_GROUP(g_object_ref(Group));
  fAccelKey = Keyval;
  fAccelMods = OVModifiersFromShiftState(Modifiers);
  gtk_widget_add_accelerator(fView, "clicked", fAccelGroup, fAccelKey, fAccelMods, GtkAccelFlags(0));
}

void OVControl::setKeyEquivalent(const OVKeyEvent& Key) {
  fKey = Key;
  // Everything after this works from the virtual key. The character is used only when no virtual
  // key is given; if both are set, the virtual key wins.
  if (fKey.virtualKey == 0 && fKey.character != 0)
    fKey.virtualKey = OVVirtualKeyFromCharacter(static_cast<uint32_t>(fKey.character));
  applyKeyEquivalent();
}

OVKeyEvent OVControl::keyEquivalent() const {
  GtkWindow* Window = toplevel();
  // The window's actual default widget decides, so a button made the default by other means also
  // reads as Return, whatever fKey holds.
  if (Window != nullptr && gtk_window_get_default_widget(Window) == fView)
    return OVKeyEvent{BtnPropsVirtualReturn, 13, 0};
  OVKeyEvent Key{};
  const uint32_t Character = OVCharacterFromVirtualKey(fKey.virtualKey);
  if (Character == 0) return Key;
  // The virtual key is derived again from the character, and a character of 256 or above is
  // reported as 0, leaving the virtual key to identify it.
  Key.virtualKey = OVVirtualKeyFromCharacter(Character);
  Key.character = Character < 256 ? Character : 0;
  Key.shiftState = fKey.shiftState & (OVShiftCommand | OVShiftShift | OVShiftOption | OVShiftControl);
  return Key;
}

void OVControl::clearRadio() {
  if (fKind != OVControlKind::RadioButton) return;
  // Turning off a button that is off leaves the group as it is: the group's
  // button that is on stays on.
  if (!gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fView))) return;
  // Switching buttons emits toggle signals; the guard marks them as the program's doing and not
  // the user's.
  beginProgramWrite();
  // The group's hidden member that holds "none".
  GtkWidget* None = nullptr;
  // The hidden member may have been created by another button of the group, so the group is
  // searched for the mark before one is made.
  for (GSList* Item = gtk_radio_button_get_group(GTK_RADIO_BUTTON(fView)); Item != nullptr; Item = Item->next)
    if (g_object_get_data(G_OBJECT(Item->data), "ov-radio-none") != nullptr) None = GTK_WIDGET(Item->data);
  if (None == nullptr) {
    if (fRadioNone == nullptr) {
      fRadioNone = gtk_radio_button_new(nullptr);
      // The hidden button never gets a parent to own it, so the control takes over its floating
      // reference.
      g_object_ref_sink(fRadioNone);
      g_object_set_data(G_OBJECT(fRadioNone), "ov-radio-none", GINT_TO_POINTER(1));
    }
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(fRadioNone), GTK_RADIO_BUTTON(fView));
    None = fRadioNone;
  }
  // Turning this member on makes GTK turn off the one that was on. With A on and B off, clearing A
  // leaves both off.
  gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(None), TRUE);
  endProgramWrite();
}

void OVControl::joinRadioGroup(GtkWidget* Container) {
  if (fKind != OVControlKind::RadioButton || !GTK_IS_RADIO_BUTTON(fView)) return;
  // Taken before any regrouping, because GTK changes the active flag when a button leaves or joins
  // a group.
  const bool WasOn = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(fView)) != FALSE;
  beginProgramWrite();
  GtkWidget* Partner = nullptr;
  if (Container != nullptr && GTK_IS_CONTAINER(Container)) {
    GList* Children = gtk_container_get_children(GTK_CONTAINER(Container));
    for (GList* Item = Children; Item != nullptr; Item = Item->next) {
      auto* Child = GTK_WIDGET(Item->data);
      // Only direct children count, and the first match is enough, since joining one member joins
      // its whole group. The kind check skips radio widgets that are not controls of this kind.
      if (Child != fView && GTK_IS_RADIO_BUTTON(Child) && OVControlKindOfView(Child) == OVControlKind::RadioButton) {
        Partner = Child;
        break;
      }
    }
    // Frees the list alone; the widgets in it belong to the container.
    g_list_free(Children);
  }
  // Out of the old group first: its other members keep their states.
  gtk_radio_button_join_group(GTK_RADIO_BUTTON(fView), nullptr);
  // Without a partner the button starts a group of its own, and its hidden member comes along so
  // that the group can be cleared later.
  if (fRadioNone != nullptr && Partner == nullptr)
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(fRadioNone), GTK_RADIO_BUTTON(fView));
  if (Partner != nullptr) {
    // The partner's group has its own "none" member; joining turns this one off.
    gtk_radio_button_join_group(GTK_RADIO_BUTTON(fView), GTK_RADIO_BUTTON(Partner));
    // Turning it on again switches off whichever member of the new group was on. A button that was
    // off leaves that choice as it is.
    if (WasOn) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), TRUE);
  } else if (WasOn) {
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(fView), TRUE);
  } else {
    // GTK turns a button on when it is left without a group, so one that was off has to be cleared
    // again. This guard is closed first because clearRadio opens its own.
    endProgramWrite();
    clearRadio();
    return;
  }
  endProgramWrite();
}

