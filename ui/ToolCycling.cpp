/*
 * Drives the animation manager's colour cycling from two direction buttons and a speed slider. The
 * handlers change the manager and do not touch the controls; its notifications lead to
 * RefreshCycling, which computes a fresh state with CyclingToolState and writes it into the
 * controls. Listening lasts from FormCreate to FormDestroy.
 */
#include "ui/ToolCycling.h"

#include <algorithm>
#include <cmath>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrlsPanels.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracMain.h"
#include "platform/vcl/ComCtrls.h"

namespace {

// The slider's exponent per position step.
constexpr double CyclingSpeedRate = 0.03;

// Round to nearest; far beyond any slider the result saturates.
int32_t CyclingRound(double Value) {
  // The comparisons are negated so that a NaN, for which each comparison is false, also ends here
  // and never reaches lround.
  if (!(Value < 2147483647.0)) return 2147483647;
  if (!(Value > -2147483648.0)) return -2147483647 - 1;
  return static_cast<int32_t>(std::lround(Value));
}

}  // namespace

// Each step multiplies the speed by about 1.03: position 0 gives 1, 50 gives 4 and 100 gives 20.
// Low positions share a speed, as 0 to 13 all round to 1.
int32_t CyclingSpeedOfPosition(int32_t Position) { return CyclingRound(std::exp(CyclingSpeedRate * Position)); }

int32_t CyclingPositionOfSpeed(int32_t Speed) {
  // Speeds below 1 have no usable logarithm and count as 1, which is position 0.
  return CyclingRound(std::log(static_cast<double>(std::max(Speed, 1))) / CyclingSpeedRate);
}

TCyclingToolState CyclingToolState(const TCustomFractal* Fractal, bool HasFractalForm,
                                   TAnimationManagerStatus Status, int32_t Speed, int32_t Position) {
  TCyclingToolState State;
  State.Caption = Fractal != nullptr ? "Color Cycling - " + Fractal->GetTitle() : "Color Cycling";
  State.Enabled = HasFractalForm;
  State.BackwardDown = Status == amCycleBackward;
  State.ForwardDown = Status == amCycleForward;
  // Several positions round to one speed, so the slider is moved only when its own speed differs.
  // At position 50 the speed is 4, whose computed position is 46; without this test the slider
  // would jump back while being dragged.
  if (CyclingSpeedOfPosition(Position) != Speed) State.Position = CyclingPositionOfSpeed(Speed);
  return State;
}

void CyclingButtonClicked(TAnimationManager& Manager, TAnimationManagerStatus Direction, bool Down) {
  if (!Down)
    Manager.Stop();
  else if (Direction == amCycleBackward)
    Manager.CycleBackward();
  else
    Manager.CycleForward();
}

// --- the window ------------------------------------------------------------------

TCyclingToolForm::TCyclingToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TContextualToolForm(Config, Panel) {}

// Called while this class's part still exists; from a base destructor a virtual call would no
// longer reach it.
TCyclingToolForm::~TCyclingToolForm() { BeforeDestruction(); }

void TCyclingToolForm::RefreshCycling() {
  if (BackwardButton == nullptr || ForwardButton == nullptr || SpeedTrackBar == nullptr) return;
  TAnimationManager* Manager = GetAnimationManager();
  const TCyclingToolState State = CyclingToolState(GetFractal(), HasFractalForm(), Manager->GetStatus(),
                                                   Manager->GetCycleSpeed(), SpeedTrackBar->GetPosition());
  SetCaption(State.Caption);
  BackwardButton->SetEnabled(State.Enabled);
  ForwardButton->SetEnabled(State.Enabled);
  SpeedTrackBar->SetEnabled(State.Enabled);
  BackwardButton->SetDown(State.BackwardDown);
  ForwardButton->SetDown(State.ForwardDown);
  if (State.Position >= 0) SpeedTrackBar->SetPosition(State.Position);
}

void TCyclingToolForm::FormCreate(TObject*) {
  TAnimationManager* Animation = GetAnimationManager();
  Animation->AddListener(TNotifyEvent(this, &TCyclingToolForm::ManagerChanged));
  GetFractalManager()->AddListener(TNotifyEvent(this, &TCyclingToolForm::ManagerChanged), {feFormChange}, nullptr);
  FListening = true;
  // Presses on the window do not stop the cycling it drives.
  Animation->AddControl(this);
  Animation->AddControl(Panel);
  Animation->AddControl(SpeedTrackBar);
  RefreshCycling();
}

void TCyclingToolForm::FormDestroy(TObject*) {
  // Makes a second call harmless, and skips the removal when FormCreate never ran.
  if (!FListening) return;
  FListening = false;
  TAnimationManager* Animation = GetAnimationManager();
  GetFractalManager()->RemoveListener(TNotifyEvent(this, &TCyclingToolForm::ManagerChanged));
  Animation->RemoveControl(SpeedTrackBar);
  Animation->RemoveControl(Panel);
  Animation->RemoveControl(this);
  Animation->RemoveListener(TNotifyEvent(this, &TCyclingToolForm::ManagerChanged));
}

void TCyclingToolForm::ManagerChanged(TObject*) { RefreshCycling(); }

void TCyclingToolForm::BackwardButtonClick(TObject*) {
  CyclingButtonClicked(*GetAnimationManager(), amCycleBackward, BackwardButton->GetDown());
}

void TCyclingToolForm::ForwardButtonClick(TObject*) {
  CyclingButtonClicked(*GetAnimationManager(), amCycleForward, ForwardButton->GetDown());
}

void TCyclingToolForm::SpeedTrackBarChange(TObject*) {
  // The resulting refresh finds speed and position in agreement and leaves the slider where it is.
  GetAnimationManager()->SetCycleSpeed(CyclingSpeedOfPosition(SpeedTrackBar->GetPosition()));
}
