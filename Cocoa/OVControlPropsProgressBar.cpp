/*
 * Keeps a progress bar's three numbers as written and redraws the filled fraction after each
 * successful write.
 */
#include "Cocoa/OVControlProps.h"

#include <algorithm>

// Progress bars: value, minimum and maximum (OVControlValues::Progress, in
// that order), shown as the filled fraction.

namespace {

template <int Slot>
void PrgPropsGet(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(Control.values().Progress[Slot]);
}

template <int Slot>
void PrgPropsSet(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  int32_t* Values = Control.values().Progress;
  Values[Slot] = Value;
  // Doubles keep the subtraction from overflowing int32. Value 30 in 20 to 60 gives 10 / 40 =
  // 0.25; an empty or reversed range shows 0. Only the fraction is clamped, so the limits may be
  // written in any order.
  const double Span = double(Values[2]) - Values[1];
  const double Fraction = Span > 0 ? (double(Values[0]) - Values[1]) / Span : 0;
  gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(Control.view()), std::clamp(Fraction, 0.0, 1.0));
}

constexpr OVControlProp ProgressBarProps[] = {
    {prProgressPosition, PrgPropsGet<0>, PrgPropsSet<0>},
    {prProgressMin, PrgPropsGet<1>, PrgPropsSet<1>},
    {prProgressMax, PrgPropsGet<2>, PrgPropsSet<2>},
};

}  // namespace

constinit const OVControlPropTable OVPropsProgressBar{ProgressBarProps, &OVPropsEveryView};
