#include "Cocoa/OVControlProps.h"

#include <cstdlib>

// Labels: their text (also as an integer, or with a mnemonic), wrapping,
// alignment and colour.

namespace {

GtkLabel* LblPropsLabel(OVControl& Control) { return GTK_LABEL(Control.view()); }

void LblPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVPropWriteString(Writer, gtk_label_get_text(LblPropsLabel(Control)));
}

void LblPropsSetText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (OVPropReadString(Reader, Text)) gtk_label_set_text(LblPropsLabel(Control), Text.c_str());
}

// The text with "&" marks, read back from GTK's underscores.
void LblPropsGetMnemonicText(OVControl& Control, int32_t, const PropWriter& Writer) {
  GtkLabel* Label = LblPropsLabel(Control);
  const std::string Shown = gtk_label_get_label(Label);
  if (!gtk_label_get_use_underline(Label)) {
    std::string Text;
    for (const char C : Shown) Text += C == '&' ? std::string("&&") : std::string(1, C);
    OVPropWriteString(Writer, Text);
    return;
  }
  std::string Text;
  for (size_t I = 0; I < Shown.size(); ++I) {
    if (Shown[I] == '&') {
      Text += "&&";
    } else if (Shown[I] == '_' && I + 1 < Shown.size()) {
      Text += Shown[I + 1] == '_' ? "_" : "&" + std::string(1, Shown[I + 1]);
      ++I;
    } else {
      Text += Shown[I];
    }
  }
  OVPropWriteString(Writer, Text);
}

// "&" marks become GTK's underscores (an underscore of the text doubled);
// the first single "&" before a character marks the mnemonic. A text
// without one gets none: GTK would look for a target among the label's
// parents.
void LblPropsSetMnemonicText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (!OVPropReadString(Reader, Text)) return;
  std::string Marked, Plain;
  bool Marks = false;
  for (size_t I = 0; I < Text.size(); ++I) {
    const char C = Text[I];
    if (C == '&' && I + 1 < Text.size()) {
      const char Next = Text[++I];
      if (Next != '&' && !Marks && Next != '_') {
        Marks = true;
        Marked += '_';
      }
      Marked += Next == '_' ? "__" : std::string(1, Next);
      Plain += Next;
    } else if (C != '&') {  // a last "&" marks nothing
      Marked += C == '_' ? "__" : std::string(1, C);
      Plain += C;
    }
  }
  GtkLabel* Label = LblPropsLabel(Control);
  if (Marks)
    gtk_label_set_text_with_mnemonic(Label, Marked.c_str());
  else
    gtk_label_set_text(Label, Plain.c_str());
}

// The text's leading integer (0 when there is none).
void LblPropsGetIntValue(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(static_cast<int32_t>(std::strtol(gtk_label_get_text(LblPropsLabel(Control)), nullptr, 10)));
}

void LblPropsSetIntValue(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (OVPropReadInt32(Reader, Value)) gtk_label_set_text(LblPropsLabel(Control), std::to_string(Value).c_str());
}

// 0 word wrap, 1 character wrap, 2 clip, 3 head, 4 tail, 5 middle truncation.
void LblPropsSetLineBreak(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Mode = 0;
  if (!Reader.readInteger(Mode)) return;
  Control.values().LineBreak = Mode;
  GtkLabel* Label = LblPropsLabel(Control);
  gtk_label_set_line_wrap(Label, Mode == 0 || Mode == 1);
  gtk_label_set_line_wrap_mode(Label, Mode == 1 ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD);
  PangoEllipsizeMode Ellipsize = PANGO_ELLIPSIZE_NONE;
  if (Mode == 3) Ellipsize = PANGO_ELLIPSIZE_START;
  if (Mode == 4) Ellipsize = PANGO_ELLIPSIZE_END;
  if (Mode == 5) Ellipsize = PANGO_ELLIPSIZE_MIDDLE;
  gtk_label_set_ellipsize(Label, Ellipsize);
}

void LblPropsSetAlignment(OVControl& Control, int32_t, const PropReader& Reader) {
  int64_t Alignment = 0;
  if (!Reader.readInteger(Alignment)) return;
  Control.values().Alignment = Alignment;
  gtk_label_set_xalign(LblPropsLabel(Control), OVControlAlignmentX(Alignment));
}

// A label is a text field: it takes the record's colour too.
void LblPropsSetFont(OVControl& Control, int32_t, const PropReader& Reader) {
  OVControlSetCellFont(Control, Control.view(), true, Reader);
}

constexpr OVControlProp LabelProps[] = {
    {prControlText, LblPropsGetText, LblPropsSetText},
    {prControlLineBreak, OVControlGetLineBreak, LblPropsSetLineBreak},
    {prControlAlignment, OVControlGetAlignment, LblPropsSetAlignment},
    {prControlIntValue, LblPropsGetIntValue, LblPropsSetIntValue},
    {prControlFont, OVControlGetViewFont, LblPropsSetFont},
    {prLabelMnemonicText, LblPropsGetMnemonicText, LblPropsSetMnemonicText},
};

}  // namespace

constinit const OVControlPropTable OVPropsLabel{LabelProps, &OVPropsPlatformControl};
