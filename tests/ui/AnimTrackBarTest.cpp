/*
 * Drives the animation time slider with synthetic mouse input and checks its frame and pixel
 * mapping, key marks, tick plan and painted pixels. The mouse tests go through a fixture that owns
 * the slider and records the frame index at each change event, so a user's change can be told from
 * a silent write. The layout functions that need no slider are called directly with their own
 * width and count. The paint test compares bitmaps of one slider in different states instead of
 * stored pictures.
 */
#include "ui/AnimTrackBar.h"

#include <gtest/gtest.h>

#include <vector>

#include "controls/ControlSet.h"
#include "ui/AnimCtrls.h"
#include "ui/ExploreCtrlsSteps.h"

namespace {

// A slider 417 wide over 100 frames: 400 pixels between frames 1 and 100.
class TSliderFixture : public TObject {
public:
  // 417 less the 17 pixels of the thumb leaves 400 for its travel, so the centre of frame 1 lies
  // at x 8. No frame count is set here: the tests rely on the slider starting with 100 frames, at
  // frame 1.
  TSliderFixture() {
    Slider.SetBounds(0, 0, 417, 38);
    Slider.OnChange = TNotifyEvent(this, &TSliderFixture::Changed);
  }
  // Reads the index back from the slider, so the recorded values also show that the new frame is
  // already set when the event fires.
  void Changed(TObject*) { Changes.push_back(Slider.GetFrameIndex()); }
  TAnimationTimeSlider Slider;
  std::vector<int32_t> Changes;
};

TEST(AnimTimeSliderTest, FramesAndPixelsMapBothWays) {
  TSliderFixture F;
  TAnimationTimeSlider& S = F.Slider;
  EXPECT_EQ(S.FrameToX(1), 8);
  EXPECT_EQ(S.FrameToX(100), 408);
  EXPECT_EQ(S.FrameToX(0), 8) << "clamped";
  EXPECT_EQ(S.FrameToX(500), 408);
  // The round trip holds for every frame because neighbours lie about 4 pixels apart, and rounding
  // to a whole pixel moves a frame by less than half of that.
  for (int32_t Frame = 1; Frame <= 100; ++Frame) EXPECT_EQ(S.XToFrame(S.FrameToX(Frame)), Frame) << Frame;
  // Frames lie 400/99 pixels apart: the nearest one wins.
  EXPECT_EQ(S.XToFrame(S.FrameToX(50) + 1), 50);
  EXPECT_EQ(S.XToFrame(S.FrameToX(51) - 1), 51);
  EXPECT_EQ(S.XToFrame(-40), 1);
  EXPECT_EQ(S.XToFrame(1000), 100);
  EXPECT_EQ(S.GetThumbRect(), Rect(0, 8, 17, 24));
}

TEST(AnimTimeSliderTest, FewerThanTwoFramesAreLaidOutAsTwo) {
  for (const int32_t Count : {1, 0, -3}) {
    EXPECT_EQ(AnimationSliderFrameToX(417, Count, 2), 408) << Count;
    // Laid out as two frames, the only positions are 8 and 408, and x 400 is nearer to the second.
    EXPECT_EQ(AnimationSliderXToFrame(417, Count, 400), 2) << Count;
    EXPECT_EQ(PlanAnimationSliderTicks(417, Count).size(), 2u) << Count;
  }
  EXPECT_EQ(AnimationSliderXToFrame(10, 100, 5), 1) << "no width";
}

TEST(AnimTimeSliderTest, AClickNearAKeyJumpsWithoutDrag) {
  TSliderFixture F;
  TAnimationTimeSlider& S = F.Slider;
  S.SetKeyCount(2);
  S.SetKey(0, 20);
  S.SetKey(1, 50);
  // 6 pixels is the furthest a mark still catches a click: the frame becomes the key's 20, not the
  // later one under the pointer.
  S.MouseDown(mbLeft, {}, S.FrameToX(20) + 6, 3);
  EXPECT_EQ(S.GetFrameIndex(), 20);
  EXPECT_FALSE(S.IsDragging());
  EXPECT_EQ(F.Changes, (std::vector<int32_t>{20}));
  // 7 pixels off every mark: the frame under the pointer, and a drag.
  const int32_t X = S.FrameToX(50) + 7;
  S.MouseDown(mbLeft, {}, X, 3);
  EXPECT_EQ(S.GetFrameIndex(), S.XToFrame(X));
  EXPECT_NE(S.GetFrameIndex(), 50);
  EXPECT_TRUE(S.IsDragging());
  S.MouseUp(mbLeft, {}, X, 3);
  EXPECT_FALSE(S.IsDragging());
  // Below the key strip the marks are not hit.
  S.MouseDown(mbLeft, {}, S.FrameToX(50) + 12, 7);
  EXPECT_NE(S.GetFrameIndex(), 50);
}

TEST(AnimTimeSliderTest, KeyAtTakesTheFirstOfTheNearest) {
  TSliderFixture F;
  TAnimationTimeSlider& S = F.Slider;
  S.SetKeyCount(3);
  S.SetKey(0, 30);
  S.SetKey(1, 31);
  S.SetKey(2, 31);
  const int32_t Middle = (S.FrameToX(30) + S.FrameToX(31) + 1) / 2;
  // Keys 1 and 2 share frame 31, so both are at distance 0 and the lower index wins. Row 6 is the
  // last one of the key strip: the same kind of hit in row 7 finds nothing. Middle + 20 is more
  // than 6 pixels from every mark.
  EXPECT_EQ(S.KeyAt(S.FrameToX(31), 0), 1);
  EXPECT_EQ(S.KeyAt(S.FrameToX(30) - 1, 6), 0);
  EXPECT_EQ(S.KeyAt(S.FrameToX(31), 7), -1);
  EXPECT_EQ(S.KeyAt(Middle + 20, 0), -1);
  S.SetKeyCount(-2);
  EXPECT_EQ(S.GetKeyCount(), 0);
}

TEST(AnimTimeSliderTest, AGrabbedThumbKeepsItsOffset) {
  TSliderFixture F;
  TAnimationTimeSlider& S = F.Slider;
  S.SetFrameIndex(50);
  const int32_t Grab = S.FrameToX(50) + 5;
  S.MouseDown(mbLeft, {}, Grab, 16);
  EXPECT_EQ(S.GetFrameIndex(), 50) << "the frame does not jump by the offset";
  EXPECT_TRUE(F.Changes.empty());
  // The pointer travels exactly the distance between the two frames, so the grab offset of 5 stays
  // and the thumb's centre lands on frame 60.
  S.MouseMove({}, Grab + S.FrameToX(60) - S.FrameToX(50), 16);
  EXPECT_EQ(S.GetFrameIndex(), 60);
  // A press at y 30 would fall into the label strip and be ignored, but a running drag follows x
  // there as well.
  S.MouseUp(mbLeft, {}, Grab + S.FrameToX(70) - S.FrameToX(50), 30);
  EXPECT_EQ(S.GetFrameIndex(), 70) << "the last step on release";
  EXPECT_EQ(F.Changes, (std::vector<int32_t>{60, 70}));
  S.MouseMove({}, 10, 16);
  EXPECT_EQ(S.GetFrameIndex(), 70) << "no drag after the release";
}

TEST(AnimTimeSliderTest, TheLabelStripAndOtherButtonsIgnoreClicks) {
  TSliderFixture F;
  TAnimationTimeSlider& S = F.Slider;
  S.MouseDown(mbLeft, {}, 200, 38 - 14);
  S.MouseDown(mbRight, {}, 200, 16);
  S.MouseDown(mbMiddle, {}, 200, 16);
  EXPECT_EQ(S.GetFrameIndex(), 1);
  EXPECT_FALSE(S.IsDragging());
  EXPECT_TRUE(F.Changes.empty());
}

TEST(AnimTimeSliderTest, TheDocumentsFrameWaitsForTheDragButItsCountDoesNot) {
  TSliderFixture F;
  TAnimationTimeSlider& S = F.Slider;
  S.SetFrameIndex(30);
  EXPECT_TRUE(F.Changes.empty()) << "a written frame is silent";
  S.MouseDown(mbLeft, {}, S.FrameToX(40), 16);
  S.SetFrameIndex(80);
  EXPECT_EQ(S.GetFrameIndex(), 40);
  S.SetFrameCount(200);
  EXPECT_EQ(S.GetFrameCount(), 200);
  // FrameToX(40) is computed anew for 200 frames here, so the release maps back to frame 40 and
  // adds no second change.
  S.MouseUp(mbLeft, {}, S.FrameToX(40), 16);
  S.SetFrameIndex(80);
  EXPECT_EQ(S.GetFrameIndex(), 80);
  S.ChangeFrameIndex(80);
  EXPECT_EQ(F.Changes, (std::vector<int32_t>{40})) << "the user's change to the same frame is none";
}

TEST(AnimTimeSliderTest, LabelsLeaveRoomForTheLastOne) {
  // 400 pixels: minor step 2, labels every 20 frames.
  const struct {
    int32_t Count;
    std::vector<int32_t> Centred, Dotted;
  } Cases[] = {
      {100, {1, 20, 40, 60, 80}, {1, 20, 40, 60, 80, 100}},
      // 80 lies only half a label step before 90: its label would collide.
      {90, {1, 20, 40, 60}, {1, 20, 40, 60, 80, 90}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Count);
    // 401 counts the pixel positions from 8 to 408, both included, which is the length the tick
    // plan has to agree with.
    const TRulerSteps Steps = CalculateRulerSteps(401, Case.Count);
    ASSERT_EQ(Steps.Minor, 2);
    ASSERT_EQ(Steps.Label, 20);
    std::vector<int32_t> Centred, Right, Dotted;
    int32_t Previous = 0;
    for (const TAnimationSliderTick& Tick : PlanAnimationSliderTicks(417, Case.Count)) {
      EXPECT_GT(Tick.Frame, Previous);
      EXPECT_TRUE(Tick.Frame == 1 || Tick.Frame == Case.Count || Tick.Frame % 2 == 0) << Tick.Frame;
      Previous = Tick.Frame;
      EXPECT_EQ(Tick.X, AnimationSliderFrameToX(417, Case.Count, Tick.Frame));
      // Frame 1 gets a tick although it is on no step, so it is a short one; the last frame is
      // long only when it is a multiple of the medium step.
      EXPECT_EQ(Tick.Long, Tick.Frame % Steps.Medium == 0) << Tick.Frame;
      if (Tick.Dotted) Dotted.push_back(Tick.Frame);
      if (Tick.Label == slCentred) Centred.push_back(Tick.Frame);
      if (Tick.Label == slRightAligned) Right.push_back(Tick.Frame);
    }
    EXPECT_EQ(Previous, Case.Count);
    EXPECT_EQ(Centred, Case.Centred);
    EXPECT_EQ(Right, (std::vector<int32_t>{Case.Count}));
    EXPECT_EQ(Dotted, Case.Dotted);
  }
}

// --- pixels

bool SliderDark(TBitmap& Bitmap, int32_t X, int32_t Y) {
  const uint32_t P = Bitmap.GetScanLine(Y)[X];
  return (P & 0xFF) + ((P >> 8) & 0xFF) + ((P >> 16) & 0xFF) < 3 * 100;
}

// Right and Bottom are exclusive, and only the lower 24 bits are compared, so a different top byte
// is no difference.
bool SliderDiffers(TBitmap& A, TBitmap& B, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  for (int32_t Y = Top; Y < Bottom; ++Y)
    for (int32_t X = Left; X < Right; ++X)
      if ((A.GetScanLine(Y)[X] & 0xFFFFFF) != (B.GetScanLine(Y)[X] & 0xFFFFFF)) return true;
  return false;
}

class AnimTimeSliderPaintTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartControlSet();
    StartAnimCtrls();
  }
  void Paint(TAnimationTimeSlider& Slider, TBitmap& Bitmap) {
    Bitmap.SetSize(417, 38);
    Slider.PaintTo(Bitmap.GetCanvas());
  }
};

TEST_F(AnimTimeSliderPaintTest, GrooveThumbAndKeyMarks) {
  TAnimationTimeSlider S;
  S.SetBounds(0, 0, 417, 38);
  S.SetFrameIndex(50);
  TBitmap Plain, Keyed;
  // Painted at frame 50 without keys; the second bitmap differs only in the keys set, so any
  // differing pixel belongs to a key mark.
  Paint(S, Plain);
  S.SetKeyCount(2);
  S.SetKey(0, 20);
  S.SetKey(1, 50);
  Paint(S, Keyed);
  const int32_t X = S.FrameToX(50);
  // The thumb's dark mark, centred on the frame.
  for (int32_t Y = 12; Y < 20; ++Y) {
    EXPECT_TRUE(SliderDark(Plain, X - 1, Y) && SliderDark(Plain, X + 1, Y)) << Y;
  }
  EXPECT_FALSE(SliderDark(Plain, X - 4, 16));
  // The groove's shadow line, away from the thumb and the ticks.
  EXPECT_NE(Plain.GetScanLine(15)[250] & 0xFFFFFF, Plain.GetScanLine(16)[250] & 0xFFFFFF);
  // Both key marks in the top strip; nothing else changed.
  const int32_t K = S.FrameToX(20);
  EXPECT_TRUE(SliderDiffers(Plain, Keyed, K - 3, 0, K + 4, 8));
  EXPECT_TRUE(SliderDiffers(Plain, Keyed, X - 3, 0, X + 4, 8));
  EXPECT_FALSE(SliderDiffers(Plain, Keyed, 0, 9, 417, 38));
  // The mark at the current frame is image 1, the others image 0 (the
  // current frame's dotted line left out of the comparison).
  TBitmap Elsewhere;
  S.SetFrameIndex(70);
  Paint(S, Elsewhere);
  // Column X itself is skipped: the range left of it ends before X and the other starts at X + 1.
  EXPECT_TRUE(SliderDiffers(Keyed, Elsewhere, X - 3, 0, X, 8) || SliderDiffers(Keyed, Elsewhere, X + 1, 0, X + 4, 8));
}

}  // namespace
