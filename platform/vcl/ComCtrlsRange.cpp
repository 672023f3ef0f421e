// The controls of a value in a range (platform/vcl/ComCtrls.h): the up-down
// over the framework's stepper, the track bar over a slider, the progress
// bar. The class library keeps each value; the views show it.

#include <algorithm>
#include <cstdlib>

#include "Cocoa/OVControlExport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"

namespace {

// Clamping is done in 64 bits, so callers can pass a sum that would overflow int32_t. The bounds
// may come in either order: with A = 10 and B = 0, a Value of 12 gives 10 and 5 stays 5.
// std::clamp needs its low bound first, hence the min and max.
int32_t RangeClamp(int64_t Value, int32_t A, int32_t B) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, std::min(A, B), std::max(A, B)));
}

// The separator of thousands that the up-down writes and reads.
constexpr char RangeThousandSeparator = ',';

}  // namespace

// --- TUpDown

TUpDown::TUpDown(TComponent* Owner) : TWinControl(Owner) { SetBounds(0, 0, 17, 24); }

// Withdraws the registration made in SetAssociate, so the associate does not keep a pointer to a
// freed control.
TUpDown::~TUpDown() {
  if (FAssociate != nullptr) FAssociate->RemoveFreeNotification(this);
}

// The associate is not owned, only watched through its free notification. Attaching one overwrites
// its text with the current position; the text it had is not read here.
void TUpDown::SetAssociate(TWinControl* Value) {
  if (Value == this) throw EInvalidOperation("An up-down control cannot be its own associate");
  if (FAssociate == Value) return;
  if (FAssociate != nullptr) FAssociate->RemoveFreeNotification(this);
  FAssociate = Value;
  if (Value != nullptr) {
    Value->FreeNotification(this);
    UpdateAssociate();
  }
}

void TUpDown::Notification(TComponent* Component, TOperation Operation) {
  TWinControl::Notification(Component, Operation);
  // Clears the pointer when the associate is being destroyed, since UpdateAssociate and
  // ReadAssociate would otherwise use it afterwards.
  if (Operation == opRemove && Component == FAssociate) FAssociate = nullptr;
}

// FMin may be set above FMax, because the clamp and the stepper both order the two. The
// associate's text is rewritten only if the position no longer fits and SetPosition has to move
// it.
void TUpDown::SetMin(int32_t Value) {
  if (FMin == Value) return;
  FMin = Value;
  const int32_t Clamped = RangeClamp(FPosition, FMin, FMax);
  WriteStepper();
  if (Clamped != FPosition) SetPosition(Clamped);
}

void TUpDown::SetMax(int32_t Value) {
  if (FMax == Value) return;
  FMax = Value;
  const int32_t Clamped = RangeClamp(FPosition, FMin, FMax);
  WriteStepper();
  if (Clamped != FPosition) SetPosition(Clamped);
}

// There is no early return for an unchanged value: setting the same position again still replaces
// whatever text the associate shows. OnChanging and OnClick belong to StepBy and do not run here.
void TUpDown::SetPosition(int32_t Value) {
  FPosition = RangeClamp(Value, FMin, FMax);
  WriteStepper();
  UpdateAssociate();
}

void TUpDown::SetIncrement(int32_t Value) {
  if (FIncrement == Value) return;
  FIncrement = Value;
  WriteStepper();
}

void TUpDown::SetThousands(bool Value) {
  if (FThousands == Value) return;
  FThousands = Value;
  UpdateAssociate();
}

std::string TUpDown::FormatPosition(int32_t Value) const {
  // Widened before taking the absolute value, because the lowest int32_t has no positive
  // counterpart in 32 bits.
  std::string Digits = std::to_string(std::llabs(static_cast<long long>(Value)));
  // Separators go in from the right, so the positions still to come are not shifted. For -1234567
  // the digits have length 7: At = 4 gives 1234,567, then At = 1 gives 1,234,567, and the sign is
  // added last. Three digits start at At = 0 and get none.
  if (FThousands)
    for (int64_t At = static_cast<int64_t>(Digits.size()) - 3; At > 0; At -= 3)
      Digits.insert(static_cast<size_t>(At), 1, RangeThousandSeparator);
  return Value < 0 ? "-" + Digits : Digits;
}

// On false, Value is left as it was; StepBy relies on this to fall back to its own position. A
// number outside the range still counts as read, but is clamped.
bool TUpDown::ReadAssociate(int32_t& Value) const {
  if (FAssociate == nullptr) return false;
  std::string Text;
  if (const TPropInfo* Info = GetPropInfo(*FAssociate, "Text"); Info != nullptr && Info->GetKind() == tkString) {
    const TPropertyValue Read = Info->GetValue(*FAssociate);
    if (!std::holds_alternative<std::string>(Read)) return false;
    Text = std::get<std::string>(Read);
  } else if (FAssociate->HandleAllocated()) {
    Text = ObjectGetStringProp(FAssociate->GetHandle(), prControlText);
  } else {
    return false;
  }
  // Separators are dropped wherever they stand and whether or not FThousands is set, so text
  // written before SetThousands changed still parses.
  Text.erase(std::remove(Text.begin(), Text.end(), RangeThousandSeparator), Text.end());
  int64_t Number = 0;
  if (!TryStrToInt64(Trim(Text), Number)) return false;
  Value = RangeClamp(Number, FMin, FMax);
  return true;
}

void TUpDown::UpdateAssociate() {
  if (FAssociate == nullptr) return;
  const std::string Text = FormatPosition(FPosition);
  // The associate's own text property when it publishes one (its state and
  // change event follow), else its view's text.
  if (const TPropInfo* Info = GetPropInfo(*FAssociate, "Text");
      Info != nullptr && Info->GetKind() == tkString && Info->IsWritable()) {
    Info->SetValue(*FAssociate, TPropertyValue(Text));
  } else if (FAssociate->HandleAllocated()) {
    ObjectSetStringProp(FAssociate->GetHandle(), prControlText, Text);
  }
}

OVHandle TUpDown::CreateNativeView(const CGRect& Bounds) { return OVControlCreateStepper(Bounds); }

void TUpDown::UpdateView() {
  TWinControl::UpdateView();
  WriteStepper();
  // An associate given before the views existed shows the position now.
  UpdateAssociate();
}

void TUpDown::WriteStepper() {
  if (!HandleAllocated()) return;
  OVHandle Handle = GetHandle();
  // The stepper's own steps only tell the direction: the step itself is
  // this control's (from the associate's number).
  ObjectSetIntegerProp(Handle, prStepperMin, std::min(FMin, FMax));
  ObjectSetIntegerProp(Handle, prStepperMax, std::max(FMin, FMax));
  ObjectSetIntegerProp(Handle, prStepperIncrement, 1);
  ObjectSetIntegerProp(Handle, prControlIntValue, FPosition);
}

void TUpDown::BindToView() {
  TWinControl::BindToView();
  OVHandle Handle = GetHandle();
  FMin = ObjectGetIntegerProp(Handle, prStepperMin);
  FMax = ObjectGetIntegerProp(Handle, prStepperMax);
  // The increment has to be read before WriteStepper below sets the view's own increment to 1. The
  // lower limit of 1 keeps btNext moving upward.
  FIncrement = std::max(1, ObjectGetIntegerProp(Handle, prStepperIncrement));
  FPosition = RangeClamp(ObjectGetIntegerProp(Handle, prControlIntValue), FMin, FMax);
  WriteStepper();
}

bool TUpDown::CanChange() {
  bool Allow = true;
  if (OnChanging) OnChanging(this, Allow);
  return Allow;
}

// The view has already moved by its own step of 1, and only the direction of that move is used.
// With FPosition 10, FIncrement 5 and no associate, the view shows 11, StepBy goes to 15 and
// WriteStepper puts 15 into the view.
void TUpDown::ActionEvent() {
  const int32_t Shown = ObjectGetIntegerProp(GetHandle(), prControlIntValue);
  if (Shown == FPosition) return;
  StepBy(Shown > FPosition ? btNext : btPrev);
}

void TUpDown::StepBy(TUDBtnType Button) {
  if (!CanChange()) {
    // A refused step has already changed the number in the native stepper; writing FPosition back
    // keeps the next comparison in ActionEvent right.
    WriteStepper();
    return;
  }
  int32_t Base = FPosition;
  // Steps start from what the associate shows, so a number typed there counts: with FPosition 5,
  // typed text 40 and an increment of 1, btNext gives 41 if the range allows it.
  ReadAssociate(Base);
  const int64_t Step = Button == btNext ? int64_t(FIncrement) : -int64_t(FIncrement);
  FPosition = RangeClamp(int64_t(Base) + Step, FMin, FMax);
  WriteStepper();
  UpdateAssociate();
  if (OnClick) OnClick(this, Button);
}

// --- TTrackBar

TTrackBar::TTrackBar(TComponent* Owner) : TWinControl(Owner) {
  SetBounds(0, 0, 150, 45);
  SetTabStop(true);
}

// A minimum above FMax is ignored, which keeps FMin <= FMax. To move a range from 0..10 to 20..30,
// set the maximum first; SetMin(20) would have no effect while FMax is 10. OnChange runs only if
// the position had to move, after the view is written.
void TTrackBar::SetMin(int32_t Value) {
  if (Value > FMax || Value == FMin) return;
  FMin = Value;
  const bool Moved = FPosition < FMin;
  if (Moved) FPosition = FMin;
  WriteRange();
  if (Moved) Changed();
}

// The mirror of SetMin: a maximum below FMin is ignored, so a range that moves down needs its
// minimum set first.
void TTrackBar::SetMax(int32_t Value) {
  if (Value < FMin || Value == FMax) return;
  FMax = Value;
  const bool Moved = FPosition > FMax;
  if (Moved) FPosition = FMax;
  WriteRange();
  if (Moved) Changed();
}

void TTrackBar::SetPosition(int32_t Value) {
  Value = RangeClamp(Value, FMin, FMax);
  if (Value == FPosition) return;
  FPosition = Value;
  WriteRange();
  Changed();
}

void TTrackBar::SetFrequency(int32_t Value) {
  if (FFrequency == Value) return;
  FFrequency = Value;
  WriteRange();
}

void TTrackBar::SetTickMarks(TTickMark Value) {
  if (FTickMarks == Value) return;
  FTickMarks = Value;
  WriteRange();
}

void TTrackBar::SetTickStyle(TTickStyle Value) {
  if (FTickStyle == Value) return;
  FTickStyle = Value;
  WriteRange();
}

int32_t TTrackBar::GetTickCount() const {
  switch (FTickStyle) {
    case tsAuto: {
      // Also keeps the division below from dividing by zero. A range of 0..10 with a frequency of
      // 3 gives 10 / 3 + 1 = 4 marks.
      if (FFrequency <= 0) return 0;
      // Beyond a mark per point more marks draw nothing more.
      return static_cast<int32_t>(std::min<int64_t>((int64_t(FMax) - FMin) / FFrequency + 1, 10000));
    }
    case tsManual:
      // One mark for each end, or a single one when both ends coincide.
      return FMax > FMin ? 2 : 1;
    default:
      return 0;
  }
}

OVHandle TTrackBar::CreateNativeView(const CGRect& Bounds) {
  // The slider's orientation follows its first frame's shape.
  CGRect Shape = Bounds;
  const bool Vertical = FOrientation == trVertical;
  // Square bounds count as horizontal, so a vertical bar with square bounds also gets the 1 by 2
  // shape.
  if (Vertical != (Shape.size.height > Shape.size.width)) {
    Shape.size = Vertical ? CGSize{1, 2} : CGSize{2, 1};
  }
  return OVControlCreateSlider(Shape);
}

void TTrackBar::UpdateView() {
  TWinControl::UpdateView();
  WriteRange();
}

void TTrackBar::WriteRange() {
  if (!HandleAllocated()) return;
  OVHandle Handle = GetHandle();
  // Maximum first: the slider keeps its minimum below its maximum, so the
  // minimum then lands wherever the old range was.
  ObjectSetIntegerProp(Handle, prSliderMax, FMax);
  ObjectSetIntegerProp(Handle, prSliderMin, FMin);
  ObjectSetIntegerProp(Handle, prSliderPosition, FPosition);
  ObjectSetIntegerProp(Handle, prSliderTickPosition, FTickMarks == tmTopLeft ? 1 : 0);
  ObjectSetIntegerProp(Handle, prSliderTickCount, GetTickCount());
}

void TTrackBar::BindToView() {
  TWinControl::BindToView();
  OVHandle Handle = GetHandle();
  FMin = ObjectGetIntegerProp(Handle, prSliderMin);
  FMax = std::max(FMin, ObjectGetIntegerProp(Handle, prSliderMax));
  FPosition = RangeClamp(ObjectGetIntegerProp(Handle, prSliderPosition), FMin, FMax);
  // Uses the same rule as CreateNativeView: only a frame taller than wide is vertical.
  FOrientation = GetHeight() > GetWidth() ? trVertical : trHorizontal;
  WriteRange();
}

void TTrackBar::ActionEvent() {
  const int32_t Value = RangeClamp(ObjectGetIntegerProp(GetHandle(), prSliderPosition), FMin, FMax);
  // A drag can report the same whole number repeatedly; OnChange runs only when it differs.
  if (Value == FPosition) return;
  FPosition = Value;
  Changed();
}

void TTrackBar::Changed() {
  if (OnChange) OnChange(this);
}

void TTrackBar::KeyDown(uint16_t& Key, TShiftState Shift) {
  // The inherited call comes first and takes Key by reference, so the switch acts on whatever
  // value it leaves there.
  TWinControl::KeyDown(Key, Shift);
  int64_t Target = FPosition;
  switch (Key) {
    case VK_LEFT:
    case VK_UP:
      Target -= FLineSize;
      break;
    case VK_RIGHT:
    case VK_DOWN:
      Target += FLineSize;
      break;
    case VK_PRIOR:
      Target -= FPageSize;
      break;
    case VK_NEXT:
      Target += FPageSize;
      break;
    case VK_HOME:
      Target = FMin;
      break;
    case VK_END:
      Target = FMax;
      break;
    default:
      return;
  }
  // The key is consumed even when the position is already at its end and SetPosition does nothing.
  Key = 0;
  SetPosition(RangeClamp(Target, FMin, FMax));
}

// --- TProgressBar

TProgressBar::TProgressBar(TComponent* Owner) : TWinControl(Owner) { SetBounds(0, 0, 150, 16); }

// Unlike the track bar, a minimum above FMax is accepted, and the position is held between the two
// in either order. From 0..10 at position 0, SetMin(20) moves it to 10, and SetMax(30) then moves
// it to 20.
void TProgressBar::SetMin(int32_t Value) {
  FMin = Value;
  FPosition = RangeClamp(FPosition, FMin, FMax);
  WriteValues();
}

void TProgressBar::SetMax(int32_t Value) {
  FMax = Value;
  FPosition = RangeClamp(FPosition, FMin, FMax);
  WriteValues();
}

void TProgressBar::SetPosition(int32_t Value) {
  FPosition = RangeClamp(Value, FMin, FMax);
  WriteValues();
}

void TProgressBar::StepBy(int32_t Delta) {
  // The sum is formed in 64 bits and stops at the ends without wrapping: 95 plus 10 in 0..100
  // gives 100.
  FPosition = RangeClamp(int64_t(FPosition) + Delta, FMin, FMax);
  WriteValues();
}

OVHandle TProgressBar::CreateNativeView(const CGRect& Bounds) { return OVControlCreateProgressBar(Bounds); }

void TProgressBar::UpdateView() {
  TWinControl::UpdateView();
  WriteValues();
}

void TProgressBar::WriteValues() {
  // Called before the handle check, so it runs without a view too. Callers must have updated the
  // fields by then.
  ValuesChanged();
  if (!HandleAllocated()) return;
  OVHandle Handle = GetHandle();
  ObjectSetIntegerProp(Handle, prProgressMin, FMin);
  ObjectSetIntegerProp(Handle, prProgressMax, FMax);
  ObjectSetIntegerProp(Handle, prProgressPosition, FPosition);
}

void TProgressBar::BindToView() {
  TWinControl::BindToView();
  OVHandle Handle = GetHandle();
  FMin = ObjectGetIntegerProp(Handle, prProgressMin);
  FMax = ObjectGetIntegerProp(Handle, prProgressMax);
  FPosition = RangeClamp(ObjectGetIntegerProp(Handle, prProgressPosition), FMin, FMax);
  WriteValues();
}
