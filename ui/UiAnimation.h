#pragma once
// The animation manager (module UiAnimation): the one application-wide
// runner of timed animation on the active fractal window. It turns the
// layers' gradients step by step (colour cycling, forward or backward),
// plays the document's keyframe animation, and jumps to a frame at most once
// a step however many jumps were asked meanwhile. While it runs, any key
// press and any mouse press outside the controls registered with it stop it.
// Listeners hear every status change and every change of the cycling speed.
//
// Main thread only; no lock.

#include <cstdint>
#include <memory>
#include <vector>

#include "fractal/FracLayerGroups.h"
#include "general/GenClasses.h"
#include "platform/vcl/Forms.h"

class TControl;

enum TAnimationManagerStatus : uint8_t { amIdle, amCycleBackward, amCycleForward, amGoToFrame, amPlay };

// One colour step on a layer tree: every editable layer's gradient rotation
// becomes rotation - Step.
class TStepColorsAction : public TLayerEnumerator {
public:
  explicit TStepColorsAction(int32_t Step) : TLayerEnumerator(LayerEnumEditableOnly), FStep(Step) {}
  void VisitLayer(ILayer& Layer) override;

private:
  int32_t FStep;
};

// The manager's step timer: a class-library timer unless a test installs a
// clock of its own. The timer ticks every Interval milliseconds from when it
// is made until it is freed.
class IAnimationStepTimer {
public:
  virtual ~IAnimationStepTimer() = default;
  virtual uint32_t GetInterval() const = 0;
};
using TAnimationStepTimerMaker = std::unique_ptr<IAnimationStepTimer> (*)(uint32_t Interval,
                                                                          const TNotifyEvent& OnTimer);
// Installs Maker (nullptr restores the class library's timer); answers the
// maker installed before.
TAnimationStepTimerMaker SetAnimationStepTimerMaker(TAnimationStepTimerMaker Maker);

class TAnimationManager : public TNotificationManager {
public:
  TAnimationManager() = default;
  // Stops a run (the application's message handler goes back).
  ~TAnimationManager() override;

  TAnimationManagerStatus GetStatus() const { return FStatus; }
  void CycleForward() { SetStatus(amCycleForward); }
  void CycleBackward() { SetStatus(amCycleBackward); }
  // Plays the active window's animation from its current frame: two steps
  // at once, the next ones on the timer. Nothing without an active window.
  void Play();
  // Idle: jumps at once (with an active window) and keeps following the
  // target. Running: only the target moves (playback goes on from it,
  // cycling ignores it).
  void GoToFrame(int32_t Frame);
  // Nothing when idle.
  void Stop();
  // The setting "ColorCyclingSpeed"; a different value is stored there and
  // the listeners hear of it.
  int32_t GetCycleSpeed() const;
  void SetCycleSpeed(int32_t Speed);
  // Presses on these controls do not stop a run (each listed once).
  void AddControl(TControl* Control);
  void RemoveControl(TControl* Control);

  // The playback position or the jump target, in frames.
  double GetPosition() const { return FPosition; }
  // The running step timer; nullptr while idle.
  IAnimationStepTimer* GetTimer() const { return FTimer.get(); }

private:
  void SetStatus(TAnimationManagerStatus Status);
  void TimerStep(TObject* Sender);
  void PlayStep();
  // The application's OnMessage while a run goes on; never sets Handled.
  void AppMessage(TMessage& Message, bool& Handled);
  bool IsRegisteredPress(TControl* Target) const;

  TMessageEvent FSavedOnMessage;
  std::vector<TControl*> FControls;
  double FPosition = 0;
  TAnimationManagerStatus FStatus = amIdle;
  std::unique_ptr<IAnimationStepTimer> FTimer;
};

// The program's manager, made on first use and freed at the process's end.
TAnimationManager* GetAnimationManager();
