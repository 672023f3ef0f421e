// The animation-aware track bar, check box and colour selector
// (ui/AnimCtrlsControls.h) and the module's class registration.

#include "ui/AnimCtrls.h"

#include <random>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// The menu at the request's screen point as it came.
void AnimCtrlsControlPopup(TControl* Control, LPARAM L) {
  const TPoint P = LParamToPoint(L);
  // Outside the module's life there is no handler, and the request ends here without a menu.
  if (TAnimationPopupMenuHandler* Handler = GetAnimationPopupMenuHandler()) Handler->PopupFor(Control, P.X, P.Y);
}

// As the edits: (4, 4) of the control for a request from the keyboard.
void AnimCtrlsCheckBoxPopup(TControl* Control, LPARAM L) {
  TPoint P = LParamToPoint(L);
  if (P.X == -1 && P.Y == -1) P = Control->ClientToScreen(Point(4, 4));
  if (TAnimationPopupMenuHandler* Handler = GetAnimationPopupMenuHandler()) Handler->PopupFor(Control, P.X, P.Y);
}

// Text that is no integer reads as 0, which the check box shows as unchecked.
int64_t AnimCtrlsIntegerOrZero(const std::string& Text) {
  int64_t Value = 0;
  return TryStrToInt64(Text, Value) ? Value : 0;
}

// Seeded once, at the first randomised colour; later calls continue the same sequence. There is no
// lock, in keeping with the module's main thread rule.
std::mt19937& AnimCtrlsRandom() {
  static std::mt19937 Generator{std::random_device{}()};
  return Generator;
}

}  // namespace

// --- TAnimationTrackBar -------------------------------------------------------------------

TAnimationTrackBar::TAnimationTrackBar(TComponent* Owner) : TAdvTrackBar(Owner) {
  FIndicator = new TAnimationIndicator(this);
  // A negative offset raises the mark, here by 2 pixels before scaling.
  FIndicator->SetVerticalOffset(ScaleDpiValue(-2, nullptr));
}

TAnimationIndicatorPosition TAnimationTrackBar::GetIndicatorPosition() const { return FIndicator->GetPosition(); }
void TAnimationTrackBar::SetIndicatorPosition(TAnimationIndicatorPosition Value) { FIndicator->SetPosition(Value); }
int32_t TAnimationTrackBar::GetIndicatorSpacing() const { return FIndicator->GetSpacing(); }
void TAnimationTrackBar::SetIndicatorSpacing(int32_t Value) { FIndicator->SetSpacing(Value); }

std::shared_ptr<IAnimationSubject> TAnimationTrackBar::GetAdapter() const { return FSubject; }

// The indicator is updated before the test for nullptr, so unbinding switches the mark off while
// the slider keeps its last position.
void TAnimationTrackBar::SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) {
  FSubject = std::move(Subject);
  FIndicator->UpdateFromSubject(FSubject.get());
  if (FSubject == nullptr) return;
  AnimationUpdateControlState(this, *FSubject, false);
  int32_t Value = 0;
  // Text that is no integer, such as 2.5, puts the slider at its minimum.
  SetPosition(TryStrToInt(FSubject->GetText(), Value) ? Value : GetMin());
}

void TAnimationTrackBar::DoChange() {
  TAdvTrackBar::DoChange();
  // The scalar subject deals in text only, so the position travels as a decimal string, the form
  // that SetAdapter parses again.
  if (FSubject != nullptr) FSubject->SetText(IntToStr(GetPosition()));
}

void TAnimationTrackBar::SetParent(TWinControl* Value) {
  TAdvTrackBar::SetParent(Value);
  // During destruction the indicator may already be gone, so it is not touched then.
  if (!GetComponentState().Contains(csDestroying)) FIndicator->OwnerParentChanged();
}

void TAnimationTrackBar::BoundsChanged() {
  TAdvTrackBar::BoundsChanged();
  // The indicator is a sibling on the same parent, not a child of the track bar, so it does not
  // move along by itself.
  FIndicator->UpdatePosition();
}

void TAnimationTrackBar::WndProc(TMessage& Message) {
  // A control that was given a popup menu of its own keeps the inherited handling. Otherwise the
  // message is answered here, and the return keeps the base class from handling it a second time.
  if (Message.Msg == WM_CONTEXTMENU && GetPopupMenu() == nullptr) {
    AnimCtrlsControlPopup(this, Message.LParam);
    Message.Result = 1;
    return;
  }
  TAdvTrackBar::WndProc(Message);
}

// --- TAnimationCheckBox --------------------------------------------------------------------

TAnimationCheckBox::TAnimationCheckBox(TComponent* Owner) : TAdvCheckBox(Owner) {
  FIndicator = new TAnimationIndicator(this);
}

TAnimationIndicatorPosition TAnimationCheckBox::GetIndicatorPosition() const { return FIndicator->GetPosition(); }
void TAnimationCheckBox::SetIndicatorPosition(TAnimationIndicatorPosition Value) { FIndicator->SetPosition(Value); }
int32_t TAnimationCheckBox::GetIndicatorSpacing() const { return FIndicator->GetSpacing(); }
void TAnimationCheckBox::SetIndicatorSpacing(int32_t Value) { FIndicator->SetSpacing(Value); }

std::shared_ptr<IAnimationSubject> TAnimationCheckBox::GetAdapter() const { return FSubject; }

void TAnimationCheckBox::SetAdapter(std::shared_ptr<IAnimationScalarSubject> Subject) {
  FSubject = std::move(Subject);
  FIndicator->UpdateFromSubject(FSubject.get());
  if (FSubject == nullptr) return;
  AnimationUpdateControlState(this, *FSubject, true);
  // Click writes to the subject, so clicks are held off until the method ends; otherwise merely
  // showing a value could count as an edit by the user.
  const TClicksDisabledGuard Guard(*this);
  // Values that differ have no single state to show, so the text is not even read. Otherwise any
  // integer but 0 checks the box, 2 as well as 1.
  if (FSubject->GetState().Contains(ssAmbiguous))
    SetState(cbGrayed);
  else
    SetChecked(AnimCtrlsIntegerOrZero(FSubject->GetText()) != 0);
}

void TAnimationCheckBox::Click() {
  // The subject is written before the inherited Click, so whatever that call sets off already
  // finds the new value in place.
  if (FSubject != nullptr) FSubject->SetText(GetChecked() ? "1" : "0");
  TAdvCheckBox::Click();
}

void TAnimationCheckBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  // Key is a virtual key code, so 'K' stands for the key itself, whatever the case of the letter.
  // Setting Key to 0 marks it as used up, and the base class never sees it.
  if (Key == 'K' && AnimationCommandShift(Shift)) {
    AnimationToggleKey(FSubject.get());
    Key = 0;
    return;
  }
  TAdvCheckBox::KeyDown(Key, Shift);
}

void TAnimationCheckBox::SetParent(TWinControl* Value) {
  TAdvCheckBox::SetParent(Value);
  FIndicator->OwnerParentChanged();
}

void TAnimationCheckBox::BoundsChanged() {
  TAdvCheckBox::BoundsChanged();
  FIndicator->UpdatePosition();
}

void TAnimationCheckBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CONTEXTMENU && GetPopupMenu() == nullptr) {
    AnimCtrlsCheckBoxPopup(this, Message.LParam);
    Message.Result = 1;
    return;
  }
  TAdvCheckBox::WndProc(Message);
}

// --- TAnimationColorSelector --------------------------------------------------------------

TAnimationColorSelector::TAnimationColorSelector(TComponent* Owner) : TAdvCustomColorBox(Owner) {
  // Left and top are kept; only the nominal size of 105 x 21 pixels is scaled and applied.
  SetBounds(GetLeft(), GetTop(), ScaleDpiValue(105, nullptr), ScaleDpiValue(21, nullptr));
  SetDualView(true);
  SetCheckerSize(ScaleDpiValue(6, nullptr));
  FIndicator = new TAnimationIndicator(this);
}

TAnimationIndicatorPosition TAnimationColorSelector::GetIndicatorPosition() const {
  return FIndicator->GetPosition();
}
void TAnimationColorSelector::SetIndicatorPosition(TAnimationIndicatorPosition Value) {
  FIndicator->SetPosition(Value);
}
int32_t TAnimationColorSelector::GetIndicatorSpacing() const { return FIndicator->GetSpacing(); }
void TAnimationColorSelector::SetIndicatorSpacing(int32_t Value) { FIndicator->SetSpacing(Value); }

std::shared_ptr<IAnimationSubject> TAnimationColorSelector::GetAdapter() const { return FSubject; }

void TAnimationColorSelector::SetAdapter(std::shared_ptr<IAnimationColorSubject> Subject) {
  FSubject = std::move(Subject);
  FIndicator->UpdateFromSubject(FSubject.get());
  if (FSubject == nullptr) return;
  AnimationUpdateControlState(this, *FSubject, false);
  // The values are not set through SetColorAndOpacity, whose call of Changed would write them
  // straight back into the subject that has just supplied them.
  SetColor(FSubject->GetColor());
  SetOpacity(FSubject->GetOpacity());
}

// Both parts are in place before Changed runs, so the subject receives a matching pair in one
// edit, and an equal pair causes no edit at all. With preview off, a call from within DoSelect
// only alters what the box shows, while pasting or randomising outside it reaches the subject at
// once.
void TAnimationColorSelector::SetColorAndOpacity(TColor Color, int32_t Opacity) {
  if (Color == GetColor() && Opacity == GetOpacity()) return;
  SetColor(Color);
  SetOpacity(Opacity);
  // Without preview the document sees only the colour the dialog confirms
  // (which calls Changed itself).
  if (FPreviewEnabled || !FSelecting) Changed();
}

void TAnimationColorSelector::Changed() {
  // The subject comes first, so an OnChange handler finds it up to date. A selector without a
  // subject still raises the event.
  if (FSubject != nullptr) FSubject->SetColor(GetColor(), GetOpacity());
  if (OnChange) OnChange(this);
}

// FSelecting covers exactly the OnSelect call, so the handler has to finish the selection before
// it returns.
void TAnimationColorSelector::DoSelect() {
  FSelecting = true;
  try {
    if (OnSelect) OnSelect(this);
  } catch (...) {
    // Left set after an exception, the flag would keep later pasted or randomised colours from the
    // subject while preview is off.
    FSelecting = false;
    throw;
  }
  FSelecting = false;
}

// The inherited Click is not called: opening the selection is all that a click does.
void TAnimationColorSelector::Click() { DoSelect(); }

void TAnimationColorSelector::ToggleEyedropper() {
  // The flag turns before the subject is called, so code that calls back from there sees the new
  // mode. It turns without a subject too, and OnEyedropper is raised in either case.
  FEyedropping = !FEyedropping;
  if (FSubject != nullptr) {
    if (FEyedropping)
      FSubject->StartEyedropper();
    else
      FSubject->StopEyedropper();
  }
  if (OnEyedropper) OnEyedropper(this);
}

// Opacity takes the bits from 24 upwards and the colour the 24 below; the mask keeps a colour's
// high byte from adding to the opacity. Opacity 255 with colour 0xFF gives 4278190335, which is
// more than a signed 32-bit number holds.
void TAnimationColorSelector::CopyColor() {
  // 64 bits: full opacity stays positive.
  const int64_t Value = (int64_t{GetOpacity()} << 24) + (int64_t{GetColor()} & 0xFFFFFF);
  WriteAnimationClipboardText(IntToStr(Value));
  // The manager is told after the text is written, so it finds the new content if it looks.
  // Without a manager the copy still takes place.
  if (IAnimationClipboardManager* Manager = AnimationClipboardManager()) Manager->ColorCopied();
}

// Reverses CopyColor: 4278190335 gives colour 0xFF and opacity 255. The same bits written as a
// signed 32-bit number, -16776961, give the same result because of the masks. A plain 255 carries
// no opacity bits and pastes as opacity 0. Text that is no integer changes nothing.
void TAnimationColorSelector::PasteColor() {
  int64_t Value = 0;
  if (!TryStrToInt64(ReadAnimationClipboardText(), Value)) return;
  SetColorAndOpacity(static_cast<TColor>(Value & 0xFFFFFF), static_cast<int32_t>((Value >> 24) & 255));
}

void TAnimationColorSelector::RandomizeColor() {
  std::mt19937& Random = AnimCtrlsRandom();
  // Both ends of the distributions are included, so 0 and 255, like colours 0 and 0xFFFFFF, can
  // come up.
  const auto Opacity = static_cast<int32_t>(std::uniform_int_distribution<int32_t>(0, 255)(Random));
  const auto Color = static_cast<TColor>(std::uniform_int_distribution<int32_t>(0, 0xFFFFFF)(Random));
  SetColorAndOpacity(Color, Opacity);
}

void TAnimationColorSelector::SetParent(TWinControl* Value) {
  TAdvCustomColorBox::SetParent(Value);
  if (!GetComponentState().Contains(csDestroying)) FIndicator->OwnerParentChanged();
}

void TAnimationColorSelector::BoundsChanged() {
  TAdvCustomColorBox::BoundsChanged();
  // The constructor sizes the box before the indicator exists.
  if (FIndicator != nullptr) FIndicator->UpdatePosition();
}

void TAnimationColorSelector::WndProc(TMessage& Message) {
  if (Message.Msg == WM_CONTEXTMENU && GetPopupMenu() == nullptr) {
    AnimCtrlsControlPopup(this, Message.LParam);
    Message.Result = 1;
    return;
  }
  TAdvCustomColorBox::WndProc(Message);
}

// --- registration ---------------------------------------------------------------------

namespace {

// T has to offer the four accessors under these names. Info is returned so that a caller can chain
// further properties, as the colour selector does.
template <class T>
TClassInfo& AnimCtrlsIndicatorProperties(TClassInfo& Info) {
  return Info.AddProperty("IndicatorPosition", &T::GetIndicatorPosition, &T::SetIndicatorPosition)
      .AddProperty("IndicatorSpacing", &T::GetIndicatorSpacing, &T::SetIndicatorSpacing);
}

}  // namespace

// TAnimationEdit stands for the whole set: once it is known, the others are not looked at. A class
// registered here must therefore not depend on a second call, and StartAnimCtrls can pass through
// again after a restart.
void RegisterAnimCtrlsClasses() {
  // Once: a second registration would list the properties twice.
  if (GetClassInfo(typeid(TAnimationEdit)) != nullptr) return;
  AnimCtrlsIndicatorProperties<TAnimationEdit>(RegisterClassInfo<TAnimationEdit, TAdvEdit>("TAnimationEdit"));
  AnimCtrlsIndicatorProperties<TAnimationRealEdit>(RegisterClassInfo<TAnimationRealEdit, TAdvEdit>("TAnimationRealEdit"));
  AnimCtrlsIndicatorProperties<TAnimationImagEdit>(RegisterClassInfo<TAnimationImagEdit, TAdvEdit>("TAnimationImagEdit"));
  AnimCtrlsIndicatorProperties<TAnimationComboBox>(RegisterClassInfo<TAnimationComboBox, TAdvComboBox>("TAnimationComboBox"));
  AnimCtrlsIndicatorProperties<TAnimationTrackBar>(RegisterClassInfo<TAnimationTrackBar, TAdvTrackBar>("TAnimationTrackBar"));
  AnimCtrlsIndicatorProperties<TAnimationCheckBox>(RegisterClassInfo<TAnimationCheckBox, TAdvCheckBox>("TAnimationCheckBox"));
  // The extra property is the preview switch that SetColorAndOpacity consults while a selection
  // runs.
  AnimCtrlsIndicatorProperties<TAnimationColorSelector>(
      RegisterClassInfo<TAnimationColorSelector, TAdvCustomColorBox>("TAnimationColorSelector"))
      .AddProperty("PreviewEnabled", &TAnimationColorSelector::GetPreviewEnabled,
                   &TAnimationColorSelector::SetPreviewEnabled);
}
