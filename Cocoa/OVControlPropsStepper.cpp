/*
 * Carries a stepper's properties between a property reader or writer and the OVStepper functions
 * that work on the control's view. Nothing is kept here: a getter asks the view afresh, and a
 * setter leaves the view alone when its read fails. The three range properties share one pair of
 * templates, because minimum, maximum and increment are read and set together.
 */
#include "Cocoa/OVControlProps.h"

#include <cstdlib>

#include "Cocoa/OVOwnViews.h"

// Steppers: the value (also as text) and its range and increment.

namespace {

void StpPropsGetText(OVControl& Control, int32_t, const PropWriter& Writer) {
  OVPropWriteString(Writer, std::to_string(OVStepperGetValue(Control.view())));
}

void StpPropsSetText(OVControl& Control, int32_t, const PropReader& Reader) {
  std::string Text;
  // strtol takes the leading number and drops the rest: "12abc" sets 12, and text without a
  // leading number sets 0.
  if (OVPropReadString(Reader, Text))
    OVStepperSetValue(Control.view(), static_cast<int32_t>(std::strtol(Text.c_str(), nullptr, 10)));
}

void StpPropsGetValue(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(OVStepperGetValue(Control.view()));
}

void StpPropsSetValue(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (OVPropReadInt32(Reader, Value)) OVStepperSetValue(Control.view(), Value);
}

// The range as minimum, maximum, increment.
struct TStpRange {
  int32_t Values[3] = {0, 0, 0};
};

TStpRange StpPropsRange(OVControl& Control) {
  TStpRange Range;
  OVStepperGetRange(Control.view(), &Range.Values[0], &Range.Values[1], &Range.Values[2]);
  return Range;
}

template <int Slot>
void StpPropsGetRange(OVControl& Control, int32_t, const PropWriter& Writer) {
  Writer.writeInteger(StpPropsRange(Control).Values[Slot]);
}

template <int Slot>
void StpPropsSetRange(OVControl& Control, int32_t, const PropReader& Reader) {
  int32_t Value = 0;
  if (!OVPropReadInt32(Reader, Value)) return;
  // The whole range is read first so that the other two numbers go back unchanged: writing 5 to
  // slot 1 of 0, 10, 1 sets 0, 5, 1.
  TStpRange Range = StpPropsRange(Control);
  Range.Values[Slot] = Value;
  OVStepperSetRange(Control.view(), Range.Values[0], Range.Values[1], Range.Values[2]);
}

constexpr OVControlProp StepperProps[] = {
    {prControlText, StpPropsGetText, StpPropsSetText},
    {prControlIntValue, StpPropsGetValue, StpPropsSetValue},
    {prControlFont, OVControlGetViewFont, OVControlSetViewFont},
    {prStepperMin, StpPropsGetRange<0>, StpPropsSetRange<0>},
    {prStepperMax, StpPropsGetRange<1>, StpPropsSetRange<1>},
    {prStepperIncrement, StpPropsGetRange<2>, StpPropsSetRange<2>},
};

}  // namespace

constinit const OVControlPropTable OVPropsStepper{StepperProps, &OVPropsPlatformControl};
