/*
 * Runs one timed animation at a time on whichever fractal window is active. Leaving amIdle makes
 * SetStatus create the step timer and hook AppMessage into the application; Stop takes both down
 * again. In between, each tick enters TimerStep, which looks the active window up anew and
 * branches on FStatus. Playback and jumps share FPosition, a double so that playback can advance
 * by fractions of a frame.
 */
#include "ui/UiAnimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "fractal/FracInteractive.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/FormFractal.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"

namespace {

// The settings' defaults stand in while no user-interface settings exist.
constexpr int32_t UiAnimationDefaultCycleSpeed = 2;
constexpr double UiAnimationDefaultPreviewRate = 10;

double UiAnimationPreviewRate() {
  const TUIConfigManager* Config = GetUIConfigManager();
  return Config != nullptr ? Config->GetFractalConfig()->PreviewFramesPerSecond : UiAnimationDefaultPreviewRate;
}

// Halves go to even (the default rounding mode), as the frame arithmetic
// of playback expects; positions beyond the frame range saturate.
int32_t UiAnimationRound(double Value) {
  const double R = std::nearbyint(Value);
  // The negated comparison also catches NaN, which compares false with everything and so yields
  // the lowest value; casting it or an out-of-range value to int32_t would be undefined.
  if (!(R > std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (!(R < std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(R);
}

class TClassLibraryStepTimer : public IAnimationStepTimer {
public:
  TClassLibraryStepTimer(uint32_t Interval, const TNotifyEvent& OnTimer) {
    FTimer.SetInterval(Interval);
    FTimer.SetOnTimer(OnTimer);
    FTimer.SetEnabled(true);
  }
  uint32_t GetInterval() const override { return FTimer.GetInterval(); }

private:
  TTimer FTimer;
};

std::unique_ptr<IAnimationStepTimer> UiAnimationClassLibraryTimer(uint32_t Interval, const TNotifyEvent& OnTimer) {
  return std::make_unique<TClassLibraryStepTimer>(Interval, OnTimer);
}

TAnimationStepTimerMaker UiAnimationTimerMaker = nullptr;

}  // namespace

TAnimationStepTimerMaker SetAnimationStepTimerMaker(TAnimationStepTimerMaker Maker) {
  const TAnimationStepTimerMaker Former = UiAnimationTimerMaker;
  UiAnimationTimerMaker = Maker;
  return Former;
}

void TStepColorsAction::VisitLayer(ILayer& Layer) {
  TGradient* Gradient = Layer.GetGradient();
  if (Gradient == nullptr) return;
  IOrdinalValue* Rotation = Gradient->GetColorItems()->GetRotation();
  // The step is subtracted: with a step of 2 a rotation of 10 becomes 8, while backward cycling
  // passes -2 and gets 12.
  Rotation->SetValue(Rotation->GetValue() - FStep);
}

// The hook in Application->OnMessage points at this object, so it must not outlive it.
TAnimationManager::~TAnimationManager() { Stop(); }

void TAnimationManager::SetStatus(TAnimationManagerStatus Status) {
  if (Status == FStatus) return;
  const TAnimationManagerStatus Former = FStatus;
  FStatus = Status;
  Notify();
  // Switching between running statuses keeps the timer, its interval and
  // the installed hook.
  if (Former != amIdle) return;
  // Colour cycling steps every 50 ms. Otherwise the preview rate decides: 10 per second gives 100
  // ms, 30 gives 33 ms, and the floor of 1 avoids a division by zero and caps the interval at 1000
  // ms.
  const uint32_t Interval =
      Status == amCycleBackward || Status == amCycleForward
          ? 50
          : static_cast<uint32_t>(std::nearbyint(1000.0 / std::max(1.0, UiAnimationPreviewRate())));
  const TNotifyEvent OnTimer(this, &TAnimationManager::TimerStep);
  FTimer = UiAnimationTimerMaker != nullptr ? UiAnimationTimerMaker(Interval, OnTimer)
                                            : UiAnimationClassLibraryTimer(Interval, OnTimer);
  if (Application != nullptr) {
    FSavedOnMessage = Application->OnMessage;
    Application->OnMessage = TMessageEvent(this, &TAnimationManager::AppMessage);
  }
}

void TAnimationManager::Play() {
  TFractalForm* Form = GetFractalManager()->GetActiveForm();
  if (Form == nullptr) return;
  FPosition = Form->GetFractal()->GetAnimationController().GetCurrentFrame();
  // The first step sets the current frame again, the second moves on without waiting for a tick.
  // From frame 5, at 25 document frames and 10 previews a second, they set 5 and 8 (7.5 rounded)
  // and leave FPosition at 10.
  PlayStep();
  PlayStep();
  SetStatus(amPlay);
}

void TAnimationManager::GoToFrame(int32_t Frame) {
  // Stored even while running: a tick reads only the latest value, so several calls between two
  // ticks cause a single jump.
  FPosition = Frame;
  if (FStatus != amIdle) return;
  TFractalForm* Form = GetFractalManager()->GetActiveForm();
  if (Form == nullptr) return;
  Form->GetFractal()->GetAnimationController().SetCurrentFrame(Frame);
  SetStatus(amGoToFrame);
}

void TAnimationManager::Stop() {
  if (FStatus == amIdle) return;
  // Freed first, so that no further tick comes while the run is taken down.
  FTimer.reset();
  if (Application != nullptr) Application->OnMessage = FSavedOnMessage;
  FSavedOnMessage = TMessageEvent();
  // Set before Notify, so a listener that calls Stop again returns at the first check.
  FStatus = amIdle;
  Notify();
}

int32_t TAnimationManager::GetCycleSpeed() const {
  const TUIConfigManager* Config = GetUIConfigManager();
  return Config != nullptr ? Config->GetFractalConfig()->ColorCyclingSpeed : UiAnimationDefaultCycleSpeed;
}

void TAnimationManager::SetCycleSpeed(int32_t Speed) {
  TUIConfigManager* Config = GetUIConfigManager();
  if (Config == nullptr || Speed == Config->GetFractalConfig()->ColorCyclingSpeed) return;
  Config->GetFractalConfig()->ColorCyclingSpeed = Speed;
  Notify();
}

void TAnimationManager::AddControl(TControl* Control) {
  if (std::find(FControls.begin(), FControls.end(), Control) == FControls.end()) FControls.push_back(Control);
}

void TAnimationManager::RemoveControl(TControl* Control) {
  FControls.erase(std::remove(FControls.begin(), FControls.end(), Control), FControls.end());
}

void TAnimationManager::TimerStep(TObject* /*Sender*/) {
  TFractalForm* Form = GetFractalManager()->GetActiveForm();
  if (Form == nullptr) {
    Stop();
    return;
  }
  TInteractiveFractal& Fractal = *Form->GetFractal();
  switch (FStatus) {
    case amCycleForward:
    case amCycleBackward: {
      // The speed is read on every tick, so a changed setting takes effect without restarting the
      // timer.
      TStepColorsAction Action(FStatus == amCycleForward ? GetCycleSpeed() : -GetCycleSpeed());
      Fractal.GetLayers().Enumerate(Action);
      break;
    }
    case amGoToFrame: {
      TAnimationController& Controller = Fractal.GetAnimationController();
      // A tick that finds the target already current ends the run; a target moved since the last
      // tick causes another jump and keeps it going.
      const int32_t Target = UiAnimationRound(FPosition);
      if (Target != Controller.GetCurrentFrame())
        Controller.SetCurrentFrame(Target);
      else
        Stop();
      break;
    }
    case amPlay:
      PlayStep();
      break;
    case amIdle:
      break;
  }
}

void TAnimationManager::PlayStep() {
  TFractalForm* Form = GetFractalManager()->GetActiveForm();
  if (Form == nullptr) return;
  TAnimationController& Controller = Form->GetFractal()->GetAnimationController();
  int32_t Frame = UiAnimationRound(FPosition);
  // Playback loops: one frame count back once it ran past the end.
  if (const int32_t Count = Controller.GetFrameCount(); Frame > Count) {
    // Subtracting rather than resetting keeps the fraction: with 100 frames, 101.5 rounds to 102
    // and goes on at 1.5, shown as frame 2. Frame 100 itself is still shown.
    FPosition -= Count;
    Frame = UiAnimationRound(FPosition);
  }
  Controller.SetCurrentFrame(Frame);
  // The document's own speed while a preview frame is at most ten document
  // frames apart; beyond that frames are skipped.
  FPosition += std::min(Controller.GetFramesPerSecond() / UiAnimationPreviewRate(), 10.0);
}

bool TAnimationManager::IsRegisteredPress(TControl* Target) const {
  // A control without a window of its own is pressed through its parent's.
  if (Target != nullptr && dynamic_cast<TWinControl*>(Target) == nullptr && Target->GetParent() != nullptr)
    Target = Target->GetParent();
  // A null target answers false. Only one parent level is climbed, so a windowed child of a
  // registered control needs its own registration.
  return Target != nullptr && std::find(FControls.begin(), FControls.end(), Target) != FControls.end();
}

void TAnimationManager::AppMessage(TMessage& Message, bool& /*Handled*/) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
      Stop();
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
    case WM_NCMBUTTONDOWN:
      // A press that belongs to no control counts as one outside them.
      if (!IsRegisteredPress(Application->GetMessageTarget())) Stop();
      break;
    default:
      break;
  }
}

TAnimationManager* GetAnimationManager() {
  static TAnimationManager Manager;
  return &Manager;
}
