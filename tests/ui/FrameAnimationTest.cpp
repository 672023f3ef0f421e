/*
 * Checks the animation bar in two ways: its input check and button states as functions of a text
 * or a controller, and real bars inside two fractal windows. In the window test a change goes from
 * the controller through the manager's notification, which names the changed window, to the time
 * slider of that window's bar.
 */
#include "ui/FrameAnimation.h"

#include <gtest/gtest.h>

#include "animation/AnimController.h"
#include "fractal/FracInteractive.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/FormMain.h"
#include "ui/UiFracManager.h"

namespace {

TEST(AnimationBarTest, TheFrameInputTakesAnyFrameAboveZero) {
  // The animation's length sets no limit here: 100000 passes, while 99999999999 fits no 32-bit
  // frame number.
  const struct {
    const char* Text;
    bool Valid;
  } Cases[] = {{"1", true},  {"250", true}, {"100000", true}, {"0", false},           {"-1", false},
               {"x", false}, {"", false},   {"1.5", false},   {"99999999999", false}, {" 2", false}};
  for (const auto& C : Cases) EXPECT_EQ(IsValidFrameInput(C.Text), C.Valid) << C.Text;
}

TEST(AnimationBarTest, TheKeyButtonsFollowTheFrame) {
  // TimelineEnabled is expected to be false below, which holds only while no timeline tool is
  // registered, so that is checked first.
  ASSERT_EQ(FindToolWindowClass(TimelineToolClassName), nullptr);
  TAnimationController C;
  C.SetFrameCount(100);
  C.SetFramesPerSecond(30);
  // Frame 51 begins after 50 / 30 = 1.666 s, which is cut to 1.66 and not rounded. A null time
  // skips that check.
  const struct {
    int32_t Frame;
    bool Previous, Next;
    const char* Time;
  } Cases[] = {{1, false, true, "0:00:00.00"}, {51, true, true, "0:00:01.66"}, {100, true, false, nullptr}};
  for (const auto& Case : Cases) {
    C.SetCurrentFrame(Case.Frame);
    const TAnimationBarState S = AnimationBarState(C);
    EXPECT_EQ(S.FrameIndex, Case.Frame);
    EXPECT_EQ(S.FrameCount, 100);
    EXPECT_EQ(S.PreviousKeyEnabled, Case.Previous) << Case.Frame;
    EXPECT_EQ(S.NextKeyEnabled, Case.Next) << Case.Frame;
    EXPECT_EQ(S.FrameText, std::to_string(Case.Frame));
    if (Case.Time != nullptr) {
      EXPECT_EQ(S.TimeText, Case.Time);
    }
    EXPECT_FALSE(S.TimelineEnabled) << "no timeline tool registered";
  }
}

class AnimationBarWindowTest : public testing::Test, public TUiShellTestBase {
protected:
  // Registration comes before a test makes its windows, so that they get a bar; the destructor
  // clears the frame maker so that it does not stay set for later tests.
  AnimationBarWindowTest() { RegisterAnimationBar(); }
  ~AnimationBarWindowTest() override { SetFractalAnimationFrameMaker(nullptr); }
  static TAnimationFrame* BarOf(TFractalForm* Window) {
    for (int32_t I = 0; I < Window->GetComponentCount(); ++I)
      if (auto* Bar = dynamic_cast<TAnimationFrame*>(Window->GetComponent(I))) return Bar;
    return nullptr;
  }
};

TEST_F(AnimationBarWindowTest, TheBarShowsItsOwnWindowsDocument) {
  TFractalForm* First = NewFractalForm();
  TFractalForm* Second = NewFractalForm();
  TAnimationFrame* Bar = BarOf(First);
  ASSERT_NE(Bar, nullptr);
  ASSERT_NE(BarOf(Second), nullptr);
  TAnimationTimeSlider* Slider = Bar->GetTimeSlider();
  ASSERT_NE(Slider, nullptr);
  TAnimationController& C = First->GetFractal()->GetAnimationController();
  EXPECT_EQ(Slider->GetFrameCount(), C.GetFrameCount());
  const int32_t SecondCount = Second->GetFractal()->GetAnimationController().GetFrameCount();
  // If the second window already had 40 frames, a wrong update of its bar would go unnoticed.
  ASSERT_NE(SecondCount, 40);
  C.SetFrameCount(40);
  C.SetCurrentFrame(7);
  GetFractalManager()->NotifyListeners(feChange, First);
  EXPECT_EQ(BarOf(Second)->GetTimeSlider()->GetFrameCount(), SecondCount) << "another window's change";
  EXPECT_EQ(Slider->GetFrameCount(), 40);
  EXPECT_EQ(Slider->GetFrameIndex(), 7);
}

}  // namespace
