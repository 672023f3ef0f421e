#include "ui/ToolCycling.h"

#include <gtest/gtest.h>

#include <memory>

#include "fractal/FracInteractive.h"
#include "tests/ui/UiShellTestSupport.h"

// The Color Cycling window's logic without a display: the slider's speed
// mapping, and what the window shows for the animation manager's states
// and the clicks of its buttons.

namespace {

// A step timer that never ticks: the tests only look at the status.
class TStillCyclingTimer : public IAnimationStepTimer {
public:
  uint32_t GetInterval() const override { return 50; }
};
std::unique_ptr<IAnimationStepTimer> MakeStillCyclingTimer(uint32_t, const TNotifyEvent&) {
  return std::make_unique<TStillCyclingTimer>();
}

class ToolCycling : public testing::Test, public TUiShellTestBase {
protected:
  ToolCycling() { FFormerMaker = SetAnimationStepTimerMaker(&MakeStillCyclingTimer); }
  ~ToolCycling() override {
    Manager.reset();
    SetAnimationStepTimerMaker(FFormerMaker);
  }
  TCyclingToolState StateAt(int32_t Position) const {
    return CyclingToolState(nullptr, false, Manager->GetStatus(), Manager->GetCycleSpeed(), Position);
  }
  std::unique_ptr<TAnimationManager> Manager = std::make_unique<TAnimationManager>();

private:
  TAnimationStepTimerMaker FFormerMaker = nullptr;
};

TEST(ToolCyclingSpeed, PositionsAndSpeedsMapExponentially) {
  struct TCase {
    int32_t Position, Speed;
  };
  // e^0.69 = 1.99 rounds to 2; e^6 = 403.4.
  const TCase PositionToSpeed[] = {{0, 1}, {23, 2}, {100, 20}, {199, 392}, {200, 403}};
  for (const TCase& Case : PositionToSpeed)
    EXPECT_EQ(CyclingSpeedOfPosition(Case.Position), Case.Speed) << "position " << Case.Position;
  // ln(400) / 0.03 = 199.7; below 1 counts as 1.
  const TCase SpeedToPosition[] = {{23, 2}, {0, 1}, {200, 400}, {200, 403}, {0, 0}, {0, -5}};
  for (const TCase& Case : SpeedToPosition)
    EXPECT_EQ(CyclingPositionOfSpeed(Case.Speed), Case.Position) << "speed " << Case.Speed;
}

TEST_F(ToolCycling, TheSliderMovesOnlyWhenItsSpeedIsNotTheSetting) {
  // The default speed 2 puts a slider at 0 to 23; position 22 maps to 2 as
  // well (e^0.66 = 1.93) and stays.
  EXPECT_EQ(StateAt(0).Position, 23);
  EXPECT_EQ(StateAt(23).Position, -1);
  EXPECT_EQ(StateAt(22).Position, -1);
  // The highest setting 400 puts it at 200, whose own speed 403 is stored
  // back; 403 then leaves it there.
  Manager->SetCycleSpeed(400);
  EXPECT_EQ(StateAt(23).Position, 200);
  Manager->SetCycleSpeed(CyclingSpeedOfPosition(200));
  EXPECT_EQ(StateAt(200).Position, -1);
}

TEST_F(ToolCycling, WithoutAFractalWindowEverythingIsDisabled) {
  const TCyclingToolState Empty = CyclingToolState(nullptr, false, amIdle, 2, 23);
  EXPECT_EQ(Empty.Caption, "Color Cycling");
  EXPECT_FALSE(Empty.Enabled);

  TFractalForm* Window = NewFractalForm();
  Window->GetFractal()->SetTitle("Spiral");
  const TCyclingToolState Shown = CyclingToolState(Window->GetFractal(), true, amIdle, 2, 23);
  EXPECT_EQ(Shown.Caption, "Color Cycling - Spiral");
  EXPECT_TRUE(Shown.Enabled);
}

TEST_F(ToolCycling, TheButtonsFollowTheManagerWhoeverStartsOrStopsIt) {
  // A click on Forward, then on Backward: the manager switches direction.
  CyclingButtonClicked(*Manager, amCycleForward, true);
  EXPECT_EQ(Manager->GetStatus(), amCycleForward);
  EXPECT_TRUE(StateAt(23).ForwardDown);
  EXPECT_FALSE(StateAt(23).BackwardDown);
  CyclingButtonClicked(*Manager, amCycleBackward, true);
  EXPECT_EQ(Manager->GetStatus(), amCycleBackward);
  EXPECT_TRUE(StateAt(23).BackwardDown);
  EXPECT_FALSE(StateAt(23).ForwardDown);
  // The down button clicked again comes up: cycling stops, both are up.
  CyclingButtonClicked(*Manager, amCycleBackward, false);
  EXPECT_EQ(Manager->GetStatus(), amIdle);
  EXPECT_FALSE(StateAt(23).BackwardDown);
  EXPECT_FALSE(StateAt(23).ForwardDown);
  // Started elsewhere (the fractal window's menu): the matching button.
  Manager->CycleForward();
  EXPECT_TRUE(StateAt(23).ForwardDown);
  Manager->Stop();
}

}  // namespace
