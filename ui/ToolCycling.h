#pragma once
// The "Color Cycling" tool window (module ToolCycling): two toggle buttons
// start and stop colour cycling of the active fractal window backward or
// forward, and a slider sets the cycling speed. The cycling itself belongs
// to the animation manager (ui/UiAnimation.h); the window only drives it and
// mirrors its state, keeping none of its own.
//
// What the window shows is a function of the manager, the fractal window and
// the speed setting (CyclingToolState); the window applies it to its
// controls. Main thread only.

#include <cstdint>
#include <string>

#include "ui/UiAnimation.h"
#include "ui/UiFracManager.h"

class TAdvPanel;
class TAdvSpeedButton;
class TTrackBar;

// The slider position P and the setting "ColorCyclingSpeed" (gradient
// rotation steps per cycling step) map onto each other exponentially:
// speed = e^(0.03 P) and position = ln(speed) / 0.03, each rounded to the
// nearest integer. Over the slider's range 0 .. 200 the speeds are 1 .. 403;
// speeds below 1 count as 1.
int32_t CyclingSpeedOfPosition(int32_t Position);
int32_t CyclingPositionOfSpeed(int32_t Speed);

// Everything the window shows.
struct TCyclingToolState {
  std::string Caption;
  // The two buttons and the slider, together.
  bool Enabled = false;
  bool BackwardDown = false;
  bool ForwardDown = false;
  // The slider's new position; -1 leaves it where it is (the position it
  // has already maps to the speed, which a position of its own may do
  // without being the one the speed maps back to).
  int32_t Position = -1;
};

// Fractal: the window's document (nullptr without one); HasFractalForm:
// whether the window has a fractal window; Position: the slider's current
// position.
TCyclingToolState CyclingToolState(const TCustomFractal* Fractal, bool HasFractalForm,
                                   TAnimationManagerStatus Status, int32_t Speed, int32_t Position);

// A cycling button was clicked: Down (its state after the click) starts
// cycling in Direction (amCycleBackward or amCycleForward), up stops.
void CyclingButtonClicked(TAnimationManager& Manager, TAnimationManagerStatus Direction, bool Down);

class TCyclingToolForm : public TContextualToolForm {
public:
  TCyclingToolForm(TToolConfig* Config, TCustomToolPanel* Panel);
  // FormDestroy while the components still exist.
  ~TCyclingToolForm() override;

  // Brings caption, buttons and slider in line with the managers.
  void RefreshCycling();

  // The published components, in the form definition's order.
  TAdvPanel* Panel = nullptr;
  TAdvSpeedButton* BackwardButton = nullptr;
  TAdvSpeedButton* ForwardButton = nullptr;
  TTrackBar* SpeedTrackBar = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void BackwardButtonClick(TObject* Sender);
  void ForwardButtonClick(TObject* Sender);
  void SpeedTrackBarChange(TObject* Sender);

private:
  // The two managers' notifications.
  void ManagerChanged(TObject* Sender);
  bool FListening = false;
};
