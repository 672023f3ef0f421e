#pragma once
// The animation bar (module FrameAnimation) that every fractal window
// carries along the bottom of its client area: the frame slider, buttons
// for animation mode, previous key, play, next key, the timeline and the
// time settings, the current frame's input and its time. It shows the
// document's animation controller and changes it, directly or through the
// animation manager.
//
// What the controls show is a plain function of the controller
// (AnimationBarState), reached without a window.

#include <cstdint>
#include <string>
#include <vector>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/AnimTrackBar.h"

class TAnimationController;
class TFractalForm;
class TInteractiveFractal;

// The name under which the timeline tool window's class is registered.
extern const char* const TimelineToolClassName;

struct TAnimationBarState {
  int32_t FrameCount = 0;
  int32_t FrameIndex = 0;
  // The frames of the controller's global keys, in its order.
  std::vector<int32_t> Keys;
  bool Animate = false;
  bool PreviousKeyEnabled = false;
  bool NextKeyEnabled = false;
  // While the timeline tool's class is registered.
  bool TimelineEnabled = false;
  std::string FrameText;
  std::string TimeText;
};
TAnimationBarState AnimationBarState(TAnimationController& Controller);

// A decimal integer above 0 (the controller clamps it to its frames).
bool IsValidFrameInput(const std::string& Text);

class TAnimationFrame : public TFrame {
public:
  // Owner must be a fractal window.
  explicit TAnimationFrame(TComponent* Owner);
  ~TAnimationFrame() override;
  // The listeners, the slider, the font and the border.
  void AfterConstruction() override;

  TFractalForm* GetFractalForm() const;
  TInteractiveFractal* GetFractal() const;
  TAnimationTimeSlider* GetTimeSlider() const { return FTimeSlider; }

  // The fractal manager's feChange of the bar's own window.
  void UpdateControls(TObject* Sender);
  // The animation manager's status changes.
  void AnimationStatusChanged(TObject* Sender);

  // Events bound by the form definition.
  void AnimateButtonClick(TObject* Sender);
  void PreviousKeyButtonClick(TObject* Sender);
  void PlayButtonClick(TObject* Sender);
  void NextKeyButtonClick(TObject* Sender);
  void TimelineButtonClick(TObject* Sender);
  void TimeSettingsButtonClick(TObject* Sender);
  void FrameInputInput(TObject* Sender);
  void FrameInputValidate(TObject* Sender, bool& IsValid);
  void TimeSliderChange(TObject* Sender);

  // The components, in the form definition's order.
  TAdvSpeedButton* TimeSettingsButton = nullptr;
  TAdvSpeedButton* NextKeyButton = nullptr;
  TAdvSpeedButton* PlayButton = nullptr;
  TAdvSpeedButton* PreviousKeyButton = nullptr;
  TAdvSpeedButton* AnimateButton = nullptr;
  TAdvBevel* Bevel1 = nullptr;
  TAdvBevel* Bevel2 = nullptr;
  TAdvLabel* TimeLabel = nullptr;
  TAdvSpeedButton* TimelineButton = nullptr;
  TAdvBevel* Bevel3 = nullptr;
  TAdvEdit* FrameInput = nullptr;

private:
  TAnimationTimeSlider* FTimeSlider = nullptr;
  TShape* FTopBorder = nullptr;
  TShape* FRightBorder = nullptr;
  bool FListening = false;
};

// The fractal windows made from now on carry the bar.
void RegisterAnimationBar();
