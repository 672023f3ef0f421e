/*
 * Checks the arithmetic that ties frame count, frame rate and length together, then the dialog and
 * the undo history on a real fractal window. Time is counted in ticks, 4800 to the second, so a
 * frame lasts 4800 / rate ticks. The value tests work on plain copies; the dialog test needs the
 * shell fixture, whose window supplies the fractal and its animation controller.
 */
#include "ui/FormTimeSettings.h"

#include <gtest/gtest.h>

#include <string>

#include "animation/AnimController.h"
#include "fractal/FracHistory.h"
#include "fractal/FracInteractive.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormFractal.h"

namespace {

TEST(TimeSettingsValuesTest, CountsAndRatesAreCheckedBeforeTheyCount) {
  // At 30 fps a frame lasts 4800 / 30 = 160 ticks. This sets the count limit below: 13421772 x 160
  // = 2147483520 still fits, one frame more gives 2147483680.
  const TTimeSettingsValues V = TTimeSettingsValues::Make(100, 30);
  const struct {
    const char* Text;
    bool Valid;
  } Counts[] = {{"2", true}, {"100", true}, {"1", false}, {"0", false}, {"x", false}, {"-5", false},
                {"", false}, {" 5", false}, {"5 ", false}, {"$10", false}, {"99999999999", false},
                // The last frame at (count - 1) x 160 ticks must stay within 32 bits.
                {"13421773", true}, {"13421774", false}};
  for (const auto& C : Counts) EXPECT_EQ(V.IsValidFrameCount(C.Text), C.Valid) << C.Text;
  // The bounds 0.001 and 10000 are themselves refused. For this short animation the answer is the
  // same whether the time is locked or not.
  const struct {
    const char* Text;
    bool Valid;
  } Rates[] = {{"0.001", false}, {"10000", false}, {"-5", false},    {"0", false},   {"x", false},
               {"", false},      {"nan", false},   {"inf", false},   {"30 ", false}, {"0.0011", true},
               {"9999.99", true}, {"29.97", true}, {"1e1", true}};
  for (const auto& C : Rates) {
    EXPECT_EQ(V.IsValidFrameRate(C.Text, false), C.Valid) << C.Text;
    EXPECT_EQ(V.IsValidFrameRate(C.Text, true), C.Valid) << C.Text;
  }
  // Locking the time at a tiny rate keeps few frames, each very long.
  const TTimeSettingsValues Long = TTimeSettingsValues::Make(1000000, 30);
  EXPECT_FALSE(Long.IsValidFrameRate("0.0011", false)) << "a million frames of 4363636 ticks";
  // The locked length of 160000000 ticks holds only about 37 such frames, so the last one still
  // starts within 32 bits.
  EXPECT_TRUE(Long.IsValidFrameRate("0.0011", true));
}

TEST(TimeSettingsValuesTest, ANewRateKeepsTheLockedQuantity) {
  TTimeSettingsValues V = TTimeSettingsValues::Make(100, 30);
  EXPECT_EQ(V.Length, 16000);
  EXPECT_EQ(V.TimeText(), "0:00:03.33");
  EXPECT_EQ(V.FrameRateText(), "30");
  TTimeSettingsValues Time = V;
  // A frame now lasts 4800 / 25 = 192 ticks, and 16000 / 192 = 83.33 gives 83 frames. The length
  // stays 16000 and does not become 83 x 192 = 15936.
  Time.SetFrameRate(25, true);
  EXPECT_EQ(Time.FrameCount, 83);
  EXPECT_EQ(Time.Length, 16000);
  TTimeSettingsValues Frames = V;
  Frames.SetFrameRate(25, false);
  EXPECT_EQ(Frames.FrameCount, 100);
  EXPECT_EQ(Frames.Length, 19200);
  EXPECT_EQ(Frames.TimeText(), "0:00:04.00");
  Frames.SetFrameCount(50);
  EXPECT_EQ(Frames.Length, 9600);
  Frames.SetFrameRate(29.97, false);
  EXPECT_EQ(Frames.FrameRateText(), "29.97");
}

TEST(TimeSettingsValuesTest, RoundingTakesHalvesToEven) {
  EXPECT_EQ(RoundTimeSettings(2.5), 2);
  EXPECT_EQ(RoundTimeSettings(3.5), 4);
  EXPECT_EQ(RoundTimeSettings(83.33), 83);
  EXPECT_EQ(RoundTimeSettings(-2.5), -2);
  EXPECT_EQ(RoundTimeSettings(1e300), 2147483647);
  // A length of 3750 ticks at 3.2 fps is 2.5 frames.
  TTimeSettingsValues V = TTimeSettingsValues::Make(2, 1.92);
  // Set by hand, because Make gives whole frames: 2 x 2500 = 5000 ticks.
  V.Length = 3750;
  V.SetFrameRate(3.2, true);
  EXPECT_EQ(V.FrameCount, 2);
}

TEST(TimeSettingsValuesTest, KeysFollowTheChosenEnd) {
  // 100 frames at 30 fps (old end 15840 ticks) become 200 at the same rate.
  const struct {
    TTimeSettingsKeys Keys;
    TTimeSettingsKeyRange Range;
  } Cases[] = {{tkScale, {0, 15840, 0, 31840}}, {tkFirst, {0, 15840, 0, 15840}}, {tkLast, {0, 15840, 16000, 31840}}};
  for (const auto& C : Cases) {
    // The old end is 99 x 160. tkScale stretches the range to the new end, 199 x 160; tkFirst
    // leaves it alone; tkLast shifts both ends by the 100 added frames, 16000 ticks.
    const TTimeSettingsKeyRange R = TimeSettingsKeyRange(C.Keys, 15840, 100, 200, 160);
    EXPECT_EQ(R.OldFirst, C.Range.OldFirst);
    EXPECT_EQ(R.OldLast, C.Range.OldLast);
    EXPECT_EQ(R.NewFirst, C.Range.NewFirst) << int(C.Keys);
    EXPECT_EQ(R.NewLast, C.Range.NewLast) << int(C.Keys);
  }
  // Shorter: keys kept from the last frame move before the first.
  EXPECT_EQ(TimeSettingsKeyRange(tkLast, 15840, 100, 50, 160).NewFirst, -8000);
}

class TimeSettingsDialogTest : public testing::Test, public TUiShellTestBase {
protected:
  // Fractal is bound through Window, so Window must stay declared first: members are initialised
  // in declaration order.
  TimeSettingsDialogTest() : Window(NewFractalForm()), Fractal(*Window->GetFractal()) {}
  TFractalForm* Window;
  TInteractiveFractal& Fractal;
};

TEST_F(TimeSettingsDialogTest, OkAppliesOneStepAndCancelNothing) {
  TAnimationController& C = Fractal.GetAnimationController();
  ASSERT_NE(Fractal.GetHistory(), nullptr);
  const int32_t Steps = Fractal.GetHistory()->GetCount();
  const int32_t Count = C.GetFrameCount();
  const int32_t Duration = C.GetFrameDuration();
  std::unique_ptr<TTimeSettingsForm> Form(CreateForm<TTimeSettingsForm>(nullptr));
  Form->SetFractal(&Fractal);
  EXPECT_EQ(Form->GetValues().FrameCount, Count);
  EXPECT_EQ(Form->GetValues().FrameRate, 4800.0 / Duration);
  // Starts false so that a true can only come from the close query.
  bool CanClose = false;
  Form->SetModalResult(mrCancel);
  Form->FormCloseQuery(nullptr, CanClose);
  EXPECT_TRUE(CanClose);
  EXPECT_EQ(C.GetFrameCount(), Count);
  EXPECT_EQ(Fractal.GetHistory()->GetCount(), Steps);

  TTimeSettingsValues Values = TTimeSettingsValues::Make(250, 24);
  ApplyTimeSettings(Fractal, Values, tkScale);
  EXPECT_EQ(C.GetFrameCount(), 250);
  EXPECT_EQ(C.GetFrameDuration(), 200);
  ASSERT_EQ(Fractal.GetHistory()->GetCount(), Steps + 1) << "one undoable step";
  // Items count from zero, so index Steps is the entry just added.
  EXPECT_EQ(Fractal.GetHistory()->GetItem(Steps).GetCaption(), "Time Settings");
}

}  // namespace
