#include "Cocoa/OVControlProps.h"

#include <cstdlib>

// Labels: their text (also as an integer), wrapping, alignment and colour.

namespace {

GtkLabel* LblPropsLabel(OVControl& Control) { return GTK_LABEL(Control.view()); }

void LblPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVPropWriteString(Writer, gtk_label_get_text(LblPropsLabel(Control)));
}

void LblPropsSetText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (OVPropReadString(Reader, Text)) gtk_label_set_text(LblPropsLabel(Control), Text.c_str());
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
};

}  // namespace

constinit const OVControlPropTable OVPropsLabel{LabelProps, &OVPropsPlatformControl};
