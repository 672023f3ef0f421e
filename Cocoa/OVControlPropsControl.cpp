#include "Cocoa/OVControlProps.h"

#include <algorithm>

// The properties of the platform controls (the kinds OVControlKindIsControl
// names): enabled, the cell's line break, sizes and alignment. The kinds
// extend this set (directly or through the button or edit sets) with their
// own values; the cell font is shared here as entries the kinds name.

namespace {

void CellPropsGetEnabled(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeBoolean(gtk_widget_get_sensitive(Control.view()) != FALSE);
}

void CellPropsSetEnabled(OVControl& Control, int32_t, const PropReader& Reader) {
  bool Enabled = true;
  if (Reader.readBoolean(Enabled)) gtk_widget_set_sensitive(Control.view(), Enabled);
}

// The mode is kept; the label applies it (OVControlPropsLabel.cpp).
void CellPropsSetLineBreak(OVControl& Control, int32_t, const PropReader& Reader) {
  Reader.readInteger(Control.values().LineBreak);
}

void CellPropsSetAlignment(OVControl& Control, int32_t, const PropReader& Reader) {
  Reader.readInteger(Control.values().Alignment);
}

CGPoint CellPropsNaturalSize(GtkWidget* View) {
  GtkRequisition Natural{};
  gtk_widget_get_preferred_size(View, nullptr, &Natural);
  return CGPoint{double(Natural.width), double(Natural.height)};
}

// Also the spacing of views that are not tables: their cell size.
void CellPropsGetCellSize(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writePoint(CellPropsNaturalSize(Control.view()));
}

// The natural size for the current width (and the height it needs there,
// at most 10000).
void CellPropsGetFittingSize(OVControl& Control, int32_t, const PropWriter& Writer) {
  const CGPoint Natural = CellPropsNaturalSize(Control.view());
  const int Width = std::max(1, static_cast<int>(Control.bounds().size.width));
  int Minimum = 0, Tall = 0;
  gtk_widget_get_preferred_height_for_width(Control.view(), Width, &Minimum, &Tall);
  Writer.writePoint(CGPoint{std::min(Natural.x, double(Width)), double(std::min(Tall, 10000))});
}

constexpr OVControlProp CellProps[] = {
    {prControlEnabled, CellPropsGetEnabled, CellPropsSetEnabled},
    {prControlLineBreak, OVControlGetLineBreak, CellPropsSetLineBreak},
    {prControlCellSize, CellPropsGetCellSize, nullptr},
    {prControlFittingSize, CellPropsGetFittingSize, nullptr},
    {prControlAlignment, OVControlGetAlignment, CellPropsSetAlignment},
    {prTableSpacing, CellPropsGetCellSize, nullptr},
};

}  // namespace

constinit const OVControlPropTable OVPropsPlatformControl{CellProps, &OVPropsEveryView};

void OVControlGetLineBreak(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().LineBreak);
}

void OVControlGetAlignment(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().Alignment);
}

float OVControlAlignmentX(int64_t Alignment) { return Alignment == 1 ? 1.0f : Alignment == 2 ? 0.5f : 0.0f; }

void OVControlGetCellFont(OVControl&, GtkWidget* Source, const PropWriter& Writer) {
  OVFontData Font{};
  std::string Family;
  OVControlWidgetFont(Source, Font, Family);
  OVPropWriteFont(Writer, Font, Family);
}

void OVControlSetCellFont(OVControl& Control, GtkWidget* Source, bool TextField, const PropReader& Reader) {
  OVFontData Font{};
  if (!Reader.readFont(Font)) return;
  const bool Bold = Font.bold != 0;
  const double Size = std::clamp<double>(static_cast<double>(Font.size), 1, 1000);
  OVControlValues& Values = Control.values();
  OVFontData Now{};
  std::string Family;
  OVControlWidgetFont(Source, Now, Family);
  bool Changed = false;
  if (Now.size != static_cast<int64_t>(Size) || (Now.bold != 0) != Bold) {
    // The system font of that size: the record's name is not used.
    double Ignored = 0;
    OVControlSystemFont(Values.FontFamily, Ignored);
    Values.FontSize = Size;
    Values.FontBold = Bold;
    Values.FontSet = true;
    Changed = true;
  }
  if (TextField && Font.color != (Values.TextColorSet ? Values.TextColor : 0)) {
    Values.TextColor = Font.color;
    Values.TextColorSet = true;
    Changed = true;
  }
  if (Changed) Control.applyStyle();
}

void OVControlGetViewFont(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVControlGetCellFont(Control, Control.view(), Writer);
}

void OVControlSetViewFont(OVControl& Control, int32_t, const PropReader& Reader) {
  OVControlSetCellFont(Control, Control.view(), false, Reader);
}
