/*
 * Runs the animation manager without real time: a fake clock supplies its step timer, so ticks
 * come only when a test advances the clock. The fixture gives the manager an active fractal window
 * and logs its status at each notification. Tests start playing, jumping or colour cycling,
 * advance by whole intervals and compare frames, rotation, status and log. A second fixture adds
 * an application whose message handler is already set, to show which input ends a run.
 */
#include "ui/UiAnimation.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/TrackBar.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "fractal/FracLayer.h"
#include "platform/vcl/StdCtrls.h"
#include "tests/ui/UiShellTestSupport.h"

namespace {

// A fake clock: the manager's timer ticks when the test advances the time.
class TFakeAnimationClock {
public:
  class TTimer : public IAnimationStepTimer {
  public:
    // The newest timer becomes the one the clock ticks, and its first tick falls a full interval
    // after the clock's present time.
    TTimer(uint32_t Interval, const TNotifyEvent& OnTimer) : FInterval(Interval), FOnTimer(OnTimer) {
      Clock->FTimer = this;
      FNext = Clock->FNow + Interval;
    }
    // A timer that was already replaced must not unregister its successor, as happens when the new
    // one is made before the old one is freed.
    ~TTimer() override {
      if (Clock->FTimer == this) Clock->FTimer = nullptr;
    }
    uint32_t GetInterval() const override { return FInterval; }

  private:
    friend class TFakeAnimationClock;
    uint32_t FInterval;
    TNotifyEvent FOnTimer;
    uint64_t FNext = 0;
  };

  TFakeAnimationClock() {
    Clock = this;
    FFormer = SetAnimationStepTimerMaker(&Make);
  }
  ~TFakeAnimationClock() {
    SetAnimationStepTimerMaker(FFormer);
    Clock = nullptr;
  }

  // Every tick due within the next Milliseconds, in order; a tick may free
  // the timer.
  void Advance(uint64_t Milliseconds) {
    // A tick due exactly at End counts: an interval of 50 advanced from 0 by 100 ticks at 50 and
    // at 100.
    const uint64_t End = FNow + Milliseconds;
    while (FTimer != nullptr && FTimer->FNext <= End) {
      // The time stands at the tick being served, so a timer made in the callback counts from
      // there. The next due time is set before the callback, since the timer may be gone after it.
      FNow = FTimer->FNext;
      FTimer->FNext += FTimer->FInterval;
      FTimer->FOnTimer(nullptr);
    }
    FNow = End;
  }

private:
  static std::unique_ptr<IAnimationStepTimer> Make(uint32_t Interval, const TNotifyEvent& OnTimer) {
    return std::make_unique<TTimer>(Interval, OnTimer);
  }
  static inline TFakeAnimationClock* Clock = nullptr;
  TAnimationStepTimerMaker FFormer = nullptr;
  TTimer* FTimer = nullptr;
  uint64_t FNow = 0;
};

// A handler of the application's messages that was there before a run.
class TMessageRecorder : public TObject {
public:
  void Heard(TMessage& Message, bool& /*Handled*/) { Messages.push_back(Message.Msg); }
  std::vector<uint32_t> Messages;
};

class UiAnimation : public testing::Test, public TUiShellTestBase {
protected:
  UiAnimation() {
    Window = NewFractalForm();
    GetFractalManager()->SetActiveForm(Window);
    Manager.AddListener(TNotifyEvent(this, &UiAnimation::Heard));
  }
  // Stops while Statuses still exists, because the listener writes to it and it is destroyed
  // before Manager.
  ~UiAnimation() override { Manager.Stop(); }
  void Heard(TObject* /*Sender*/) { Statuses.push_back(Manager.GetStatus()); }

  TAnimationController& Controller() { return Window->GetFractal()->GetAnimationController(); }
  // The frames shown at each of Ticks ticks of the running timer.
  std::vector<int32_t> FramesOfTicks(int32_t Ticks) {
    // Needs a run that lasts for all the ticks, as GetTimer() is null once a run has ended.
    std::vector<int32_t> Frames;
    for (int32_t I = 0; I < Ticks; ++I) {
      Clock.Advance(Manager.GetTimer()->GetInterval());
      Frames.push_back(Controller().GetCurrentFrame());
    }
    return Frames;
  }
  void SetPreviewRate(double Rate) { GetUIConfigManager()->GetFractalConfig()->PreviewFramesPerSecond = Rate; }

  // Declared before Manager so that it is destroyed after it: a timer freed by the manager still
  // reaches its clock through the static pointer.
  TFakeAnimationClock Clock;
  TFractalForm* Window = nullptr;
  TAnimationManager Manager;
  std::vector<TAnimationManagerStatus> Statuses;
};

// 30 document frames a second shown at 10 a second make a step of 3. After frame 100 comes 103,
// which wraps to 3. The log holds only the start and the stop, so ticks and looping notify nobody.
TEST_F(UiAnimation, PlayShowsTwoFramesAtOnceThenAdvancesByTheRateRatioAndLoops) {
  Controller().SetFrameCount(100);
  Controller().SetFramesPerSecond(30);
  SetPreviewRate(10);
  Manager.Play();
  EXPECT_EQ(Controller().GetCurrentFrame(), 4) << "frame 1, then frame 4 at once";
  EXPECT_EQ(Manager.GetStatus(), amPlay);
  ASSERT_NE(Manager.GetTimer(), nullptr);
  EXPECT_EQ(Manager.GetTimer()->GetInterval(), 100u);
  std::vector<int32_t> Expected;
  for (int32_t F = 7; F <= 100; F += 3) Expected.push_back(F);
  Expected.push_back(3);
  Expected.push_back(6);
  EXPECT_EQ(FramesOfTicks(static_cast<int32_t>(Expected.size())), Expected);
  Manager.Stop();
  EXPECT_EQ(Statuses, (std::vector<TAnimationManagerStatus>{amPlay, amIdle}));
}

// The ratio is 200, but the step is held at 10: 1 + 10 = 11 at once, then 21, 31 and 41.
TEST_F(UiAnimation, AFastDocumentAtASlowPreviewSkipsAtMostTenFramesATick) {
  Controller().SetFrameCount(100);
  Controller().SetFramesPerSecond(200);
  SetPreviewRate(1);
  Manager.Play();
  EXPECT_EQ(Manager.GetTimer()->GetInterval(), 1000u);
  EXPECT_EQ(Controller().GetCurrentFrame(), 11);
  EXPECT_EQ(FramesOfTicks(3), (std::vector<int32_t>{21, 31, 41}));
}

// 1000 / 6 = 166.67 and 1000 / 16 = 62.5: the interval rounds half to even.
TEST_F(UiAnimation, ThePlaybackIntervalRoundsHalvesToEven) {
  Controller().SetFrameCount(10);
  // A rate of 0.5 would give 2000 ms, but the interval is held at 1000.
  for (auto [Rate, Interval] : {std::pair{6.0, 167u}, std::pair{16.0, 62u}, std::pair{0.5, 1000u}}) {
    SCOPED_TRACE(Rate);
    SetPreviewRate(Rate);
    Manager.Play();
    EXPECT_EQ(Manager.GetTimer()->GetInterval(), Interval);
    Manager.Stop();
  }
}

TEST_F(UiAnimation, ABurstOfJumpsMakesOneMoreChangeAndEndsOneTickLater) {
  Controller().SetFrameCount(100);
  Manager.GoToFrame(20);
  EXPECT_EQ(Controller().GetCurrentFrame(), 20) << "idle: at once";
  EXPECT_EQ(Manager.GetStatus(), amGoToFrame);
  int32_t Changes = 0;
  for (int32_t Frame : {30, 45, 60}) Manager.GoToFrame(Frame);
  EXPECT_EQ(Controller().GetCurrentFrame(), 20) << "running: only the target moves";
  // Read before the loop, because the second tick ends the run and leaves no timer to ask. The
  // first tick goes from 20 straight to 60, passing over 30 and 45.
  const int32_t Interval = static_cast<int32_t>(Manager.GetTimer()->GetInterval());
  for (int32_t Tick = 0; Tick < 2; ++Tick) {
    const int32_t Before = Controller().GetCurrentFrame();
    Clock.Advance(Interval);
    Changes += Controller().GetCurrentFrame() != Before;
  }
  EXPECT_EQ(Changes, 1);
  EXPECT_EQ(Controller().GetCurrentFrame(), 60);
  EXPECT_EQ(Manager.GetStatus(), amIdle) << "the tick after the target was reached";
  EXPECT_EQ(Manager.GetTimer(), nullptr);
}

TEST_F(UiAnimation, CyclingTurnsEveryEditableGradientByTheSpeedEachStep) {
  Manager.SetCycleSpeed(5);
  EXPECT_EQ(Manager.GetCycleSpeed(), 5);
  Manager.SetCycleSpeed(5);
  EXPECT_EQ(Statuses.size(), 1u) << "the same speed again is no change";
  TLayer* Layer = Window->GetFractal()->GetActiveLayer();
  ASSERT_NE(Layer, nullptr);
  ASSERT_TRUE(Layer->GetEditable());
  IOrdinalValue* Rotation = Layer->GetGradient()->GetColorItems()->GetRotation();
  const int32_t Start = Rotation->GetValue();
  Manager.CycleForward();
  EXPECT_EQ(Manager.GetTimer()->GetInterval(), 50u);
  // Two ticks of 50 ms turn the gradient by 2 * 5 = 10; after the reversal one tick gives 5 back.
  Clock.Advance(100);
  EXPECT_EQ(Rotation->GetValue(), Start - 10);
  Manager.CycleBackward();
  Clock.Advance(50);
  EXPECT_EQ(Rotation->GetValue(), Start - 5);
  // A layer not selected for editing keeps its colours.
  Layer->SetEditable(false);
  Clock.Advance(50);
  EXPECT_EQ(Rotation->GetValue(), Start - 5);
}

TEST_F(UiAnimation, CyclingWhilePlayingKeepsThePlaybackInterval) {
  Controller().SetFrameCount(100);
  Manager.Play();
  // Cycling alone ticks every 50 ms, but here it joins a running playback and keeps that interval.
  Manager.CycleForward();
  EXPECT_EQ(Manager.GetStatus(), amCycleForward);
  EXPECT_EQ(Manager.GetTimer()->GetInterval(), 100u);
}

TEST_F(UiAnimation, WithoutAnActiveWindowPlayDoesNothingAndATickStops) {
  GetFractalManager()->SetActiveForm(nullptr);
  Manager.Play();
  Manager.GoToFrame(3);
  EXPECT_EQ(Manager.GetStatus(), amIdle);
  // Cycling starts even without a window, and its first tick ends it. The later Stop finds the
  // manager idle and adds nothing to the log.
  Manager.CycleForward();
  Clock.Advance(50);
  EXPECT_EQ(Manager.GetStatus(), amIdle);
  Manager.Stop();
  EXPECT_EQ(Statuses, (std::vector<TAnimationManagerStatus>{amCycleForward, amIdle}));
}

TEST_F(UiAnimation, ADocumentOfOneFrameLoopsOnItsOnlyFrame) {
  Controller().SetFrameCount(1);
  Manager.Play();
  Clock.Advance(1000);
  EXPECT_EQ(Controller().GetCurrentFrame(), 1);
}

// The application's messages while cycling: what stops the run and what
// does not, through the application's own offering of a window's input.
class UiAnimationMessages : public UiAnimation {
protected:
  // The recorder is installed before any run, so it is the handler a run has to set aside and give
  // back. Button is registered twice on purpose: one removal must be enough. Slider is not
  // registered itself and counts only through its parent.
  UiAnimationMessages() {
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    FFormerOnMessage = Application->OnMessage;
    Application->OnMessage = TMessageEvent(&Recorder, &TMessageRecorder::Heard);
    Tool = std::make_unique<TForm>(nullptr);
    Button = new TButton(Tool.get());
    Button->SetParent(Tool.get());
    Slider = new TAdvTrackBar(Tool.get());
    Slider->SetParent(Tool.get());
    Manager.AddControl(Tool.get());
    Manager.AddControl(Button);
    Manager.AddControl(Button);
  }
  ~UiAnimationMessages() override {
    // Stopping comes first, while the application and its handler are still there; an application
    // made by this fixture is freed last.
    Manager.Stop();
    Tool.reset();
    Application->OnMessage = FFormerOnMessage;
    if (FMadeApplication) FreeApplication();
  }
  // Offers Msg for Target as a window's input is offered; Handled must stay
  // false.
  void Offer(uint32_t Msg, TControl* Target) {
    TMessage Message{Msg, 0, 0, 0};
    EXPECT_FALSE(Application->OfferMessage(Message, Target));
  }

  TMessageRecorder Recorder;
  std::unique_ptr<TForm> Tool;
  TButton* Button = nullptr;
  TAdvTrackBar* Slider = nullptr;

private:
  bool FMadeApplication = false;
  TMessageEvent FFormerOnMessage;
};

TEST_F(UiAnimationMessages, PressesOnRegisteredControlsKeepCyclingAndOthersStopIt) {
  struct TCase {
    const char* Name;
    uint32_t Msg;
    TControl* Target;
    bool Stops;
  };
  // A key ends the run even when its target is registered, while a mouse move over an unregistered
  // window does not.
  const TCase Cases[] = {
      {"press on a registered control", WM_LBUTTONDOWN, Button, false},
      {"right press on the registered window", WM_RBUTTONDOWN, Tool.get(), false},
      {"press on a windowless child of a registered control", WM_MBUTTONDOWN, Slider, false},
      {"mouse move elsewhere", WM_MOUSEMOVE, Window, false},
      {"press into another window", WM_LBUTTONDOWN, Window, true},
      {"title-bar press on another window", WM_NCLBUTTONDOWN, Window, true},
      {"right title-bar press on another window", WM_NCRBUTTONDOWN, Window, true},
      {"key down", WM_KEYDOWN, Button, true},
      {"press on no control", WM_LBUTTONDOWN, nullptr, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Manager.CycleForward();
    Offer(C.Msg, C.Target);
    EXPECT_EQ(Manager.GetStatus(), C.Stops ? amIdle : amCycleForward);
    Manager.Stop();
  }
  Manager.RemoveControl(Button);
  Manager.CycleForward();
  Offer(WM_LBUTTONDOWN, Button);
  EXPECT_EQ(Manager.GetStatus(), amIdle) << "a removed control is listed once only";
}

TEST_F(UiAnimationMessages, TheFormerHandlerHearsNothingDuringARunAndEverythingAfterIt) {
  Manager.CycleForward();
  Offer(WM_MOUSEMOVE, Window);
  Offer(WM_LBUTTONDOWN, Button);
  EXPECT_TRUE(Recorder.Messages.empty());
  // The key press that ends the run is not passed on either: the recorder ends up with only the
  // later mouse move.
  Offer(WM_KEYDOWN, Window);
  EXPECT_EQ(Manager.GetStatus(), amIdle);
  Offer(WM_MOUSEMOVE, Window);
  EXPECT_EQ(Recorder.Messages, (std::vector<uint32_t>{WM_MOUSEMOVE}));
  EXPECT_EQ(Application->GetMessageTarget(), nullptr) << "set only while a message is offered";
}

}  // namespace
