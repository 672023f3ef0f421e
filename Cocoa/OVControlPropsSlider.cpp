#include "Cocoa/OVControlProps.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Sliders: the value (a real, read as an integer truncated toward zero, or
// as text), the range and the tick marks.

namespace {

GtkRange* SldPropsRange(OVControl& Control) { return GTK_RANGE(Control.view()); }

// Count marks spread over the range, on the side that Position names
// (0 below or right, 1 above or left).
void SldPropsApplyTicks(OVControl& Control) {
  GtkScale* Scale = GTK_SCALE(Control.view());
  const int32_t Count = Control.values().TickCount;
  gtk_scale_clear_marks(Scale);
  if (Count <= 0) return;
  GtkAdjustment* Range = gtk_range_get_adjustment(SldPropsRange(Control));
  const double Low = gtk_adjustment_get_lower(Range), High = gtk_adjustment_get_upper(Range);
  const GtkPositionType Side = Control.values().TickPosition == 1 ? GTK_POS_TOP : GTK_POS_BOTTOM;
  // The theme gives every mark at least a pixel of the scale's width, and
  // the scale asks for the sum: many marks would widen it past its frame
  // (and its window). Closer than a few pixels they only draw a band, which
  // 64 marks draw too on any scale of the program.
  const int32_t Marks = std::min(Count, 64);
  for (int32_t I = 0; I < Marks; ++I) {
    const double At = Marks == 1 ? (Low + High) / 2 : Low + (High - Low) * I / (Marks - 1);
    gtk_scale_add_mark(Scale, At, Side, nullptr);
  }
}

void SldPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  char Buffer[64];
  std::snprintf(Buffer, sizeof Buffer, "%g", gtk_range_get_value(SldPropsRange(Control)));
  OVPropWriteString(Writer, Buffer);
}

void SldPropsSetText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  if (OVPropReadString(Reader, Text)) gtk_range_set_value(SldPropsRange(Control), std::strtod(Text.c_str(), nullptr));
}

// Also the position (2300).
void SldPropsGetValue(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(OVPropTruncate(gtk_range_get_value(SldPropsRange(Control))));
}

void SldPropsSetValue(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (OVPropReadInt32(Reader, Value)) gtk_range_set_value(SldPropsRange(Control), Value);
}

void SldPropsGetMin(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(OVPropTruncate(gtk_adjustment_get_lower(gtk_range_get_adjustment(SldPropsRange(Control)))));
}

void SldPropsGetMax(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(OVPropTruncate(gtk_adjustment_get_upper(gtk_range_get_adjustment(SldPropsRange(Control)))));
}

// A new minimum above the maximum (or maximum below the minimum) moves the
// other end with it.
template <bool Minimum>
void SldPropsSetLimit(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  GtkAdjustment* Range = gtk_range_get_adjustment(SldPropsRange(Control));
  double Low = gtk_adjustment_get_lower(Range), High = gtk_adjustment_get_upper(Range);
  (Minimum ? Low : High) = Value;
  if (High < Low) (Minimum ? High : Low) = Value;
  gtk_range_set_range(SldPropsRange(Control), Low, High);
  SldPropsApplyTicks(Control);
}

void SldPropsGetTickCount(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().TickCount);
}

void SldPropsGetTickPosition(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().TickPosition);
}

// Negative values are 0.
template <int32_t OVControlValues::*Field>
void SldPropsSetTicks(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  Control.values().*Field = std::max(0, Value);
  SldPropsApplyTicks(Control);
}

constexpr OVControlProp SliderProps[] = {
    {prControlText, SldPropsGetText, SldPropsSetText},
    {prControlIntValue, SldPropsGetValue, SldPropsSetValue},
    {prControlFont, OVControlGetViewFont, OVControlSetViewFont},
    {prSliderPosition, SldPropsGetValue, SldPropsSetValue},
    {prSliderMin, SldPropsGetMin, SldPropsSetLimit<true>},
    {prSliderMax, SldPropsGetMax, SldPropsSetLimit<false>},
    {prSliderTickCount, SldPropsGetTickCount, SldPropsSetTicks<&OVControlValues::TickCount>},
    {prSliderTickPosition, SldPropsGetTickPosition, SldPropsSetTicks<&OVControlValues::TickPosition>},
};

}  // namespace

constinit const OVControlPropTable OVPropsSlider{SliderProps, &OVPropsPlatformControl};
