/*
 * Keeps the animation bar and the document's animation controller in step. AfterConstruction
 * registers with the two managers; their notifications reach UpdateControls, which copies one
 * snapshot from AnimationBarState into the controls, and AnimationStatusChanged, which sets the
 * play button. Input goes the other way: the click, slider and text handlers call the animation
 * manager or the controller and leave redrawing the bar to the notifications. The destructor
 * undoes the registrations, guarded by FListening.
 */
#include "ui/FrameAnimation.h"

#include <charconv>

#include "animation/AnimController.h"
#include "controls/AdvBars.h"
#include "engine/FracTimer.h"
#include "fractal/FracInteractive.h"
#include "platform/rtl/SysUtils.h"
#include "ui/FormFractal.h"
#include "ui/FormMain.h"
#include "ui/FormTimeSettings.h"
#include "ui/UiAnimation.h"
#include "ui/UiFracManager.h"

const char* const TimelineToolClassName = "TTimelineToolForm";

// Frames count from 1 here, and the two key buttons follow the position alone, not whether a key
// lies that way. With 100 frames, frame 1 disables previous and enables next, frame 100 does the
// reverse, and a single frame disables both.
TAnimationBarState AnimationBarState(TAnimationController& Controller) {
  TAnimationBarState S;
  S.FrameCount = Controller.GetFrameCount();
  S.FrameIndex = Controller.GetCurrentFrame();
  for (int32_t I = 0; I < Controller.GetGlobalKeyCount(); ++I) S.Keys.push_back(Controller.GetGlobalKey(I)->Frame);
  S.Animate = Controller.GetAnimate();
  S.PreviousKeyEnabled = S.FrameIndex > 1;
  S.NextKeyEnabled = S.FrameIndex < S.FrameCount;
  S.TimelineEnabled = FindToolWindowClass(TimelineToolClassName) != nullptr;
  S.FrameText = IntToStr(S.FrameIndex);
  S.TimeText = FormatCalculationTime(Controller.FrameToDateTime(S.FrameIndex));
  return S;
}

bool IsValidFrameInput(const std::string& Text) {
  if (Text.empty()) return false;
  // Checked before parsing because from_chars accepts a leading minus for a signed type. A plus
  // sign or a space is refused here too.
  for (const char C : Text)
    if (C < '0' || C > '9') return false;
  int32_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // A value beyond int32_t, such as 2147483648, sets Error and is refused, so text that passes
  // fits the number FrameInputInput makes of it. "007" passes as 7, "0" fails.
  return Error == std::errc() && End == Text.data() + Text.size() && Value > 0;
}

TAnimationFrame::TAnimationFrame(TComponent* Owner) : TFrame(Owner) {}

TAnimationFrame::~TAnimationFrame() {
  // Before AfterConstruction has run there is nothing to remove. The events are built anew from
  // the same object and method that were registered.
  if (FListening) {
    GetFractalManager()->RemoveListener(TNotifyEvent(this, &TAnimationFrame::UpdateControls));
    GetAnimationManager()->RemoveControl(this);
    GetAnimationManager()->RemoveListener(TNotifyEvent(this, &TAnimationFrame::AnimationStatusChanged));
  }
}

TFractalForm* TAnimationFrame::GetFractalForm() const {
  auto* Form = dynamic_cast<TFractalForm*>(GetOwner());
  // Also raised without an owner, since casting a null pointer yields null.
  if (Form == nullptr) throw EInvalidCast("Invalid class typecast");
  return Form;
}

TInteractiveFractal* TAnimationFrame::GetFractal() const { return GetFractalForm()->GetFractal(); }

void TAnimationFrame::AfterConstruction() {
  TFrame::AfterConstruction();
  // 1. Listeners; presses on the bar do not stop playback. The window is
  // the filter: the frame has no parent yet, and hears only its own window.
  GetAnimationManager()->AddListener(TNotifyEvent(this, &TAnimationFrame::AnimationStatusChanged));
  GetAnimationManager()->AddControl(this);
  GetFractalManager()->AddListener(TNotifyEvent(this, &TAnimationFrame::UpdateControls), {feChange},
                                   GetFractalForm());
  FListening = true;
  // 2. The slider, left of the buttons.
  FTimeSlider = new TAnimationTimeSlider(this);
  FTimeSlider->SetParent(this);
  // Right serves as a width although the slider starts at 4: with the button at 300 it is 292, so
  // the slider ends at 296 and a gap of 4 stays. std::max keeps a very narrow bar from asking for
  // a negative size.
  const int32_t Right = AnimateButton != nullptr ? AnimateButton->GetLeft() - 8 : GetWidth() - 8;
  FTimeSlider->SetBounds(4, 4, std::max(Right, 0), std::max(GetClientHeight() - 8, 0));
  FTimeSlider->SetAnchors({akLeft, akTop, akRight, akBottom});
  FTimeSlider->SetHelpContext(4500);
  FTimeSlider->OnChange = TNotifyEvent(this, &TAnimationFrame::TimeSliderChange);
  // 3.
  if (Screen != nullptr) GetFont().Assign(Screen->GetSmallFont());
  // 4. A line along the top and right edges, each a shape of its own one
  // pixel thick: a shape is a view that takes the pointer, so none may lie
  // over the slider, the buttons or the frame input.
  auto Line = [this](int32_t Left, int32_t Top, int32_t Width, int32_t Height, TAnchors Anchors) {
    auto* Shape = new TShape(this);
    Shape->SetParent(this);
    Shape->GetBrush().SetStyle(bsClear);
    Shape->GetPen().SetColor(clBtnShadow);
    Shape->SetBounds(Left, Top, Width, Height);
    Shape->SetAnchors(Anchors);
    return Shape;
  };
  FTopBorder = Line(0, 0, GetWidth(), 1, {akLeft, akTop, akRight});
  FRightBorder = Line(GetWidth() - 1, 0, 1, GetHeight(), {akTop, akRight, akBottom});
  // The listeners report later changes, so the first state is fetched here; both methods ignore
  // their sender.
  UpdateControls(nullptr);
  AnimationStatusChanged(nullptr);
}

void TAnimationFrame::UpdateControls(TObject*) {
  TInteractiveFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return;
  const TAnimationBarState S = AnimationBarState(Fractal->GetAnimationController());
  if (FTimeSlider != nullptr) {
    FTimeSlider->SetFrameCount(S.FrameCount);
    FTimeSlider->SetFrameIndex(S.FrameIndex);
    FTimeSlider->SetKeyCount(static_cast<int32_t>(S.Keys.size()));
    for (size_t I = 0; I < S.Keys.size(); ++I) FTimeSlider->SetKey(static_cast<int32_t>(I), S.Keys[I]);
  }
  if (AnimateButton != nullptr) AnimateButton->SetDown(S.Animate);
  if (PreviousKeyButton != nullptr) PreviousKeyButton->SetEnabled(S.PreviousKeyEnabled);
  if (NextKeyButton != nullptr) NextKeyButton->SetEnabled(S.NextKeyEnabled);
  if (TimelineButton != nullptr) TimelineButton->SetEnabled(S.TimelineEnabled);
  // Replaces what stands in the input, so text typed but not accepted is lost at the next update.
  if (FrameInput != nullptr) FrameInput->SetText(S.FrameText);
  if (TimeLabel != nullptr) TimeLabel->SetCaption(S.TimeText);
}

void TAnimationFrame::AnimationStatusChanged(TObject*) {
  // Colour cycling is a status of the same manager and leaves the button up.
  if (PlayButton != nullptr) PlayButton->SetDown(GetAnimationManager()->GetStatus() == amPlay);
}

void TAnimationFrame::AnimateButtonClick(TObject*) {
  if (TInteractiveFractal* Fractal = GetFractal())
    Fractal->GetAnimationController().SetAnimate(AnimateButton != nullptr && AnimateButton->GetDown());
}

void TAnimationFrame::PreviousKeyButtonClick(TObject*) {
  if (TInteractiveFractal* Fractal = GetFractal())
    GetAnimationManager()->GoToFrame(Fractal->GetAnimationController().PreviousKeyFrame());
}

void TAnimationFrame::PlayButtonClick(TObject*) {
  TAnimationManager* Manager = GetAnimationManager();
  // Decided by the manager's status and not by the button, so a click while colours cycle starts
  // playback.
  if (Manager->GetStatus() == amPlay)
    Manager->Stop();
  else
    Manager->Play();
}

void TAnimationFrame::NextKeyButtonClick(TObject*) {
  if (TInteractiveFractal* Fractal = GetFractal())
    GetAnimationManager()->GoToFrame(Fractal->GetAnimationController().NextKeyFrame());
}

void TAnimationFrame::TimelineButtonClick(TObject*) {
  const TToolFormClass* ToolClass = FindToolWindowClass(TimelineToolClassName);
  auto* DockBar = dynamic_cast<TAdvDockBar*>(GetFractalForm()->GetDockBar());
  if (ToolClass == nullptr || DockBar == nullptr) return;
  // Raises "Tool class not found" when the bar holds no timeline panel;
  // the event handler's exception display shows it.
  DockBar->PanelByClass(ToolClass)->SetToolVisible(true);
}

void TAnimationFrame::TimeSettingsButtonClick(TObject*) {
  GetAnimationManager()->Stop();
  ShowTimeSettings(GetFractal());
}

void TAnimationFrame::FrameInputInput(TObject*) {
  TInteractiveFractal* Fractal = GetFractal();
  // Unfinished text, such as an empty input while a number is retyped, leaves the current frame
  // alone.
  if (Fractal == nullptr || FrameInput == nullptr || !IsValidFrameInput(FrameInput->GetText())) return;
  Fractal->GetAnimationController().SetCurrentFrame(StrToInt(FrameInput->GetText()));
}

void TAnimationFrame::FrameInputValidate(TObject*, bool& IsValid) {
  // The same test as in FrameInputInput, so text marked invalid is text that was not applied.
  IsValid = FrameInput != nullptr && IsValidFrameInput(FrameInput->GetText());
}

void TAnimationFrame::TimeSliderChange(TObject*) { GetAnimationManager()->GoToFrame(FTimeSlider->GetFrameIndex()); }

namespace {

// Window becomes the frame's owner, which GetFractalForm depends on.
TControl* MakeAnimationBar(TFractalForm* Window) { return CreateForm<TAnimationFrame>(Window); }

}  // namespace

void RegisterAnimationBar() { SetFractalAnimationFrameMaker(&MakeAnimationBar); }
