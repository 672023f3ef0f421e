#pragma once
// Doubles of the controller and the owner of animated values that record
// what the values tell them, in one log, so tests see the order of the
// notifications.

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"

class TRecordingController : public IAnimationController {
public:
  explicit TRecordingController(std::vector<std::string>& Log) : FLog(Log) {}

  void MarkKeyFrame(int32_t Frame) override { ++Marks[Frame]; }
  void UnmarkKeyFrame(int32_t Frame) override {
    // An entry vanishes when its count returns to zero. Unmarking a frame that was never marked
    // leaves -1 behind, so an imbalance stays visible.
    if (--Marks[Frame] == 0) Marks.erase(Frame);
  }
  void AddObserver(IAnimatedObject* Object) override { Observers.push_back(Object); }
  void RemoveObserver(IAnimatedObject* Object) override {
    auto It = std::find(Observers.begin(), Observers.end(), Object);
    if (It != Observers.end()) Observers.erase(It);
  }
  void BeginUpdate() override { FLog.push_back("Controller.BeginUpdate"); }
  void EndUpdate(const std::string&) override { FLog.push_back("Controller.EndUpdate"); }
  // Frame 1 starts at time 0. With a duration of 160, frame 3 starts at 320, and TimeToFrame takes
  // 320 through 479 back to 3.
  int32_t FrameToTime(int32_t Frame) override { return (Frame - 1) * Duration; }
  int32_t GetFrameCount() override { return 100; }
  int32_t GetCurrentFrame() override { return Frame; }
  int32_t GetFrameDuration() override { return Duration; }
  bool IsNotifying() override { return false; }
  bool IsRecording() override { return Recording; }
  void KeysChanged() override { FLog.push_back("Controller.KeysChanged"); }
  int32_t TimeToFrame(int32_t Time) override { return Time / Duration + 1; }
  void ResumeKeyChanges() override {}
  void ResumeRecording() override {}
  void SetCurrentFrame(int32_t F) override {
    // Stored before the loop so that observers asking for the current frame get the new one. They
    // must not register or unregister during the call, as that would disturb the iteration over
    // Observers.
    Frame = F;
    for (IAnimatedObject* O : Observers) O->ControllerChanged({afFrameChange});
  }
  void SuspendKeyChanges() override {}
  void SuspendRecording() override {}

  // Marks of listed keys by frame (frames without marks are absent).
  std::map<int32_t, int32_t> Marks;
  std::vector<IAnimatedObject*> Observers;
  int32_t Frame = 1;
  int32_t Duration = 160;
  bool Recording = false;

private:
  std::vector<std::string>& FLog;
};

class TRecordingOwner : public IAnimationOwner {
public:
  TRecordingOwner(IAnimationController* Controller, std::vector<std::string>& Log)
      : FController(Controller), FLog(Log) {}

  void AddChild(IAnimatedRange* Child) override { Children.push_back(Child); }
  IAnimationController* GetController() override { return FController; }
  // Counted instead of logged, so tests can compare the log exactly.
  void InvalidateKeyFrameRange() override { ++Invalidations; }
  void RemoveChild(IAnimatedRange* Child) override {
    auto It = std::find(Children.begin(), Children.end(), Child);
    if (It != Children.end()) Children.erase(It);
  }
  void ValueChanging(IAnimatedObject*) override { FLog.push_back("Owner.ValueChanging"); }
  void ValueChanged(IAnimatedObject*) override { FLog.push_back("Owner.ValueChanged"); }

  std::vector<IAnimatedRange*> Children;
  int Invalidations = 0;

private:
  IAnimationController* FController;
  std::vector<std::string>& FLog;
};

// A controller and an owner sharing one log.
struct TAnimationFixtureDoubles {
  // Must stay the first member: the two doubles below bind references to it, and members are built
  // in order of declaration and destroyed in reverse.
  std::vector<std::string> Log;
  TRecordingController Controller{Log};
  TRecordingOwner Owner{&Controller, Log};
};
