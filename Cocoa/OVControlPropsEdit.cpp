/*
 * Reads and writes the state of a text entry through property getters and setters, gathered in one
 * table that extends the platform controls' set. The handlers fetch the GtkEntry from the control
 * on every call and check it for null, as a control may have none. Text, selection and editability
 * live in the entry itself, while alignment and background colour are kept in the control's
 * values. Combo boxes build on this table, so a change here reaches them too.
 */
#include "Cocoa/OVControlProps.h"

#include <algorithm>
#include <cstdlib>

// Edits and the entry of combo boxes: text, selection, editability and
// colours. (A kind whose view has lost its entry answers neutral values.)

namespace {

void EdtPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkEntry* Entry = Control.entry();
  OVPropWriteString(Writer, Entry != nullptr ? gtk_entry_get_text(Entry) : "");
}

void EdtPropsSetText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  GtkEntry* Entry = Control.entry();
  // The text is replaced only when the read succeeds and there is an entry; otherwise the write is
  // dropped silently.
  if (OVPropReadString(Reader, Text) && Entry != nullptr) gtk_entry_set_text(Entry, Text.c_str());
}

// The text's leading integer (0 when there is none).
void EdtPropsGetIntValue(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkEntry* Entry = Control.entry();
  // Parsing stops at the first character that is no digit, so "12abc" gives 12 and "abc" gives 0.
  Writer.writeInteger(Entry != nullptr ? static_cast<int32_t>(std::strtol(gtk_entry_get_text(Entry), nullptr, 10)) : 0);
}

void EdtPropsSetIntValue(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  GtkEntry* Entry = Control.entry();
  if (OVPropReadInt32(Reader, Value) && Entry != nullptr) gtk_entry_set_text(Entry, std::to_string(Value).c_str());
}

void EdtPropsSetAlignment(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Alignment = 0;
  if (!Reader.readInteger(Alignment)) return;
  // The value is kept even without an entry, because OVControlGetAlignment answers from it. With
  // an entry, 1 puts the text at the right (1.0), 2 centres it (0.5) and anything else gives 0.0.
  Control.values().Alignment = Alignment;
  if (GtkEntry* Entry = Control.entry()) gtk_entry_set_alignment(Entry, OVControlAlignmentX(Alignment));
}

// The entry has the keyboard focus (GTK's field editor is the entry itself).
GtkEntry* EdtPropsEditing(OVControl& Control) {
  GtkEntry* Entry = Control.entry();
  return Entry != nullptr && gtk_widget_has_focus(GTK_WIDGET(Entry)) ? Entry : nullptr;
}

void EdtPropsGetEditing(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(EdtPropsEditing(Control) != nullptr);
}

// Without an entry the font is read from the control's view, so the font getter and setter have a
// widget to ask in either case.
GtkWidget* EdtPropsFontSource(OVControl& Control) {
  GtkEntry* Entry = Control.entry();
  return Entry != nullptr ? GTK_WIDGET(Entry) : Control.view();
}

void EdtPropsGetFont(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVControlGetCellFont(Control, EdtPropsFontSource(Control), Writer);
}

// An edit is a text field: it takes the record's colour too.
void EdtPropsSetFont(OVControl& Control, int32_t, const PropReader& Reader) {
  OVControlSetCellFont(Control, EdtPropsFontSource(Control), Control.entry() != nullptr, Reader);
}

// The selection exists while the entry is being edited; (0, 0) otherwise.
void EdtPropsGetSelection(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVEditSelection Selection{0, 0};
  if (GtkEntry* Entry = EdtPropsEditing(Control)) {
    int Start = 0, End = 0;
    // GTK returns false when nothing is selected; the caret then stands for both ends, so a caret
    // at 4 reads as start 4, length 0.
    if (!gtk_editable_get_selection_bounds(GTK_EDITABLE(Entry), &Start, &End))
      Start = End = gtk_editable_get_position(GTK_EDITABLE(Entry));
    Selection.start = std::min(Start, End);
    Selection.length = std::abs(End - Start);
  }
  Writer.writeSelection(Selection);
}

void EdtPropsSetSelection(OVControl& Control, int32_t, const PropReader& Reader) {
  OVEditSelection Selection{};
  if (!Reader.readSelection(Selection)) return;
  GtkEntry* Entry = EdtPropsEditing(Control);
  if (Entry == nullptr) return;
  // Negative numbers become 0, since GTK takes a negative position as the end of the text: start
  // -3 with length 5 selects 0 to 5. The sum is made in 64 bits and capped only when narrowed to
  // GTK's int.
  const int64_t Start = std::max<int64_t>(0, Selection.start);
  const int64_t Stop = Start + std::max<int64_t>(0, Selection.length);
  auto Int = [](int64_t V) { return static_cast<int>(std::min<int64_t>(V, INT32_MAX)); };
  gtk_editable_select_region(GTK_EDITABLE(Entry), Int(Start), Int(Stop));
}

void EdtPropsGetReadOnly(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkEntry* Entry = Control.entry();
  // A control without an entry reads as not read-only.
  Writer.writeBoolean(Entry != nullptr && !gtk_editable_get_editable(GTK_EDITABLE(Entry)));
}

void EdtPropsSetReadOnly(OVControl& Control, int32_t, const PropReader& Reader) {
  bool ReadOnly = false;
  GtkEntry* Entry = Control.entry();
  if (Reader.readBoolean(ReadOnly) && Entry != nullptr) gtk_editable_set_editable(GTK_EDITABLE(Entry), !ReadOnly);
}

// The background colour written (0 while the theme's shows).
void EdtPropsGetColor(OVControl& Control, int32_t, const PropWriter& Writer) {
  const OVControlValues& Values = Control.values();
  Writer.writeInteger(Control.entry() != nullptr && Values.BackColorSet ? Values.BackColor : 0);
}

void EdtPropsSetColor(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Color = 0;
  if (!Reader.readInteger(Color) || Control.entry() == nullptr) return;
  Control.values().BackColor = Color;
  // The flag makes the getter answer the stored colour rather than 0, so it is set along with the
  // colour, before the restyle.
  Control.values().BackColorSet = true;
  Control.applyStyle();
}

// A null setter marks a property without a write handler: editing follows the keyboard focus.
constexpr OVControlProp EditProps[] = {
    {prControlText, EdtPropsGetText, EdtPropsSetText},
    {prControlAlignment, OVControlGetAlignment, EdtPropsSetAlignment},
    {prControlIntValue, EdtPropsGetIntValue, EdtPropsSetIntValue},
    {prControlEditing, EdtPropsGetEditing, nullptr},
    {prControlFont, EdtPropsGetFont, EdtPropsSetFont},
    {prEditSelection, EdtPropsGetSelection, EdtPropsSetSelection},
    {prEditReadOnly, EdtPropsGetReadOnly, EdtPropsSetReadOnly},
    {prEditColor, EdtPropsGetColor, EdtPropsSetColor},
};

}  // namespace

constinit const OVControlPropTable OVPropsEdit{EditProps, &OVPropsPlatformControl};
