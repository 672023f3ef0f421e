/*
 * Follows the statistics window from numbers to pixels. The text tests start from one half-done
 * input record, change a few fields and compare the captions that StatisticsTexts makes of it. A
 * fixture with a real document counts pixels into a layer's statistics and reads them back both as
 * such a record and as a histogram. The histogram tests then check ticks, bar rectangles and hover
 * texts by calculation, and the drawing tests read single pixels from a bitmap under fixed system
 * colours.
 */
#include "ui/ToolStatistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FracStatistics.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "tests/ui/UiShellTestSupport.h"

// The Statistics window's logic without a display: its texts from what it
// reads of a document and its active layer, the histogram's bars, ticks and
// hover, and the histogram drawn onto a bitmap.

namespace {

// --- texts

TStatisticsInput HalfDoneLayer() {
  // The common starting record. Precision and Perturbation keep their defaults, which have to read
  // as plain "Double".
  TStatisticsInput Input;
  Input.HasDocument = true;
  Input.Title = "Spiral";
  Input.PercentDone = 50;
  Input.FractionDone = 0.5;
  Input.Elapsed = "0:00:02.00";
  Input.Remaining = "0:00:02.00";
  Input.Speed = 25.0;
  Input.HasLayer = true;
  Input.Digits = 17;
  // Computed is 40 of 100 while the progress is 50%, so a text that takes one for the other is
  // noticed.
  Input.Computed = 40;
  Input.Total = 100;
  Input.Inside = 10;
  Input.MinIterations = 3;
  Input.MaxIterations = 998;
  return Input;
}

TEST(ToolStatisticsTexts, AHalfDoneLayerShowsEveryValue) {
  const TStatisticsTexts Texts = StatisticsTexts(HalfDoneLayer());
  EXPECT_TRUE(Texts.DocumentRows);
  EXPECT_TRUE(Texts.LayerRows);
  EXPECT_EQ(Texts.Title, "Spiral");
  EXPECT_EQ(Texts.ProgressPosition, 50);
  EXPECT_EQ(Texts.Progress, "50.0%");
  EXPECT_EQ(Texts.Elapsed, "0:00:02.00");
  EXPECT_EQ(Texts.Remaining, "0:00:02.00");
  EXPECT_EQ(Texts.Pixels, "25.0");
  EXPECT_EQ(Texts.Precision, "Double");
  EXPECT_EQ(Texts.Decimals, "17") << "shown whatever the precision";
  EXPECT_EQ(Texts.Calculated, "40.0%");
  // A share of all 100 pixels; of the 40 computed ones it would be 25.0%.
  EXPECT_EQ(Texts.Inside, "10.0%");
  EXPECT_EQ(Texts.MinIterations, "3");
  EXPECT_EQ(Texts.MaxIterations, "998");
  EXPECT_EQ(Texts.PanelColor, clWindow);
}

TEST(ToolStatisticsTexts, PrecisionsPerturbationAndEmptyTotals) {
  struct TCase {
    const char* Name;
    TFloatPrecision Precision;
    bool Perturbation;
    // The perturbation share is 1 - ReferencePoints / Computed: 10 of 1000 gives 99.0%. With
    // nothing computed there is no divisor and the share is left out. A Total of 0 reads as "0%"
    // without a decimal, while 0 of 2000 reads as "0.0%".
    int32_t ReferencePoints, Computed, Total, Inside;
    const char* PrecisionText;
    const char* Calculated;
    const char* InsideText;
  };
  const TCase Cases[] = {
      {"perturbation", fpHuge, true, 10, 1000, 2000, 0, "Arbitrary (Perturbation: 99.0%)", "50.0%", "0.0%"},
      {"perturbation before any pixel", fpHuge, true, 0, 0, 2000, 0, "Arbitrary", "0.0%", "0.0%"},
      {"no perturbation", fpHuge, false, 10, 1000, 1000, 0, "Arbitrary", "100.0%", "0.0%"},
      {"extended", fpExtended, false, 0, 10, 10, 0, "Extended", "100.0%", "0.0%"},
      {"inside everywhere", fpDouble, false, 0, 640, 640, 640, "Double", "100.0%", "100.0%"},
      {"no pixels", fpDouble, false, 0, 0, 0, 0, "Double", "0%", "0%"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TStatisticsInput Input = HalfDoneLayer();
    Input.Precision = Case.Precision;
    // When this is false the reference points are ignored: the row with 10 of them shows
    // "Arbitrary" alone.
    Input.Perturbation = Case.Perturbation;
    Input.ReferencePoints = Case.ReferencePoints;
    Input.Computed = Case.Computed;
    Input.Total = Case.Total;
    Input.Inside = Case.Inside;
    const TStatisticsTexts Texts = StatisticsTexts(Input);
    EXPECT_EQ(Texts.Precision, Case.PrecisionText);
    EXPECT_EQ(Texts.Calculated, Case.Calculated);
    EXPECT_EQ(Texts.Inside, Case.InsideText);
  }
}

TEST(ToolStatisticsTexts, AGroupShowsTheProgressAloneAndNoDocumentNothing) {
  TStatisticsInput Group = HalfDoneLayer();
  // The layer's numbers stay filled in, so the empty texts below follow from this flag and not
  // from missing values.
  Group.HasLayer = false;
  const TStatisticsTexts GroupTexts = StatisticsTexts(Group);
  EXPECT_TRUE(GroupTexts.DocumentRows);
  EXPECT_FALSE(GroupTexts.LayerRows);
  EXPECT_EQ(GroupTexts.Progress, "50.0%");
  for (const std::string& Value : {GroupTexts.Precision, GroupTexts.Decimals, GroupTexts.Calculated,
                                   GroupTexts.Inside, GroupTexts.MinIterations, GroupTexts.MaxIterations})
    EXPECT_EQ(Value, "");

  const TStatisticsTexts None = StatisticsTexts(TStatisticsInput());
  EXPECT_FALSE(None.DocumentRows);
  EXPECT_FALSE(None.LayerRows);
  EXPECT_EQ(None.Title, "") << "the caption is Statistics alone";
  EXPECT_EQ(None.ProgressPosition, 0);
  for (const std::string& Value : {None.Progress, None.Elapsed, None.Remaining, None.Pixels}) EXPECT_EQ(Value, "");
  // Without a document the panel takes the button face colour; with one it has clWindow.
  EXPECT_EQ(None.PanelColor, clBtnFace);
}

TEST(ToolStatisticsTexts, StoredChoicesOutsideTheTwoItemsAreTheFirst) {
  // A value out of range falls back to 0 and not to the nearest choice: 2 gives 0, not 1.
  const std::pair<int32_t, int32_t> Cases[] = {{0, 0}, {1, 1}, {2, 0}, {-1, 0}, {2147483647, 0}};
  for (const auto& [Stored, Choice] : Cases) EXPECT_EQ(StatisticsChoice(Stored), Choice) << Stored;
}

// A real document whose active layer counted half of its pixels.
class ToolStatisticsDocument : public testing::Test, public TUiShellTestBase {};

TEST_F(ToolStatisticsDocument, TheTextsReadTheDocumentsTimerAndTheLayersStatistics) {
  TFractalForm* Window = NewFractalForm();
  TInteractiveFractal* Fractal = Window->GetFractal();
  Fractal->SetTitle("Spiral");
  TLayer* Layer = Fractal->GetActiveLayer();
  ASSERT_NE(Layer, nullptr);
  TLayerStatistics& Statistics = Layer->GetStatistics();
  Statistics.Reset(200, 1000);
  TComputeStatistics Compute(&Statistics);
  // One pixel each for the counts 5 to 64, which become the smallest and largest iterations shown.
  for (int32_t I = 0; I < 60; ++I) Compute.AddPixel(5 + I);
  // Pixels that reach the limit of 1000 are inside: 20 of 200 make 10.0%, and they do not raise
  // the largest count shown above 64.
  for (int32_t I = 0; I < 20; ++I) Compute.AddPixel(1000);
  // With these, 60 + 20 + 20 = 100 of 200 pixels are done, while the 80 computed ones give 40.0%.
  for (int32_t I = 0; I < 20; ++I) Compute.AddGuessedPixel();
  // Hands the counts gathered in Compute over to the layer's statistics, so it has to come before
  // they are read.
  Compute.Merge();

  const TStatisticsTexts Texts = StatisticsTexts(StatisticsInputOf(Fractal, Layer));
  EXPECT_EQ(Texts.Title, "Spiral");
  EXPECT_EQ(Texts.ProgressPosition, 50);
  EXPECT_EQ(Texts.Progress, "50.0%") << "100 of 200 pixels done";
  EXPECT_EQ(Texts.Calculated, "40.0%") << "guessed pixels are done, not calculated";
  EXPECT_EQ(Texts.Inside, "10.0%");
  EXPECT_EQ(Texts.MinIterations, "5");
  EXPECT_EQ(Texts.MaxIterations, "64");
  EXPECT_EQ(Texts.Precision, "Double");

  const TIterationHistogram Histogram = IterationHistogramOf(Statistics);
  EXPECT_EQ(Histogram.Shift, 2);
  ASSERT_EQ(Histogram.Buckets.size(), 249u);
  // Counts 5 .. 64 fall into buckets (n - 1) >> 2: 1 .. 15, four each but
  // the first (5, 6, 7, 8 -> 1 and 2) and so on.
  EXPECT_EQ(Histogram.Buckets[0], 0);
  EXPECT_EQ(Histogram.Buckets[1], 4) << "5 .. 8";
  EXPECT_EQ(Histogram.Buckets[15], 4) << "61 .. 64";
  EXPECT_EQ(Histogram.Buckets[16], 0);
}

// --- the histogram

TIterationHistogram Buckets(std::vector<int32_t> Counts, int32_t Shift = 0) {
  TIterationHistogram Histogram;
  Histogram.Buckets = std::move(Counts);
  Histogram.Shift = Shift;
  return Histogram;
}

TEST(ToolStatisticsHistogram, TicksFollowTheLargestCount) {
  std::vector<int32_t> Log;
  for (int32_t V = 0; V <= 9; ++V) Log.push_back(V);
  // Within a decade the logarithmic ticks step by its power of ten, and they end at the last one
  // that does not pass the largest count: 300 for 350.
  for (int32_t V = 10; V <= 90; V += 10) Log.push_back(V);
  for (int32_t V = 100; V <= 300; V += 100) Log.push_back(V);
  EXPECT_EQ(IterationHistogramTicks(350, true), Log);
  std::vector<int32_t> Linear;
  // Ends at 7 x 128 = 896, as 1024 would pass 1000.
  for (int32_t V = 0; V <= 1000; V += 128) Linear.push_back(V);
  EXPECT_EQ(IterationHistogramTicks(1000, false), Linear) << "the step 128: 10 x 64 < 1000 <= 10 x 128";
  // The step is 1, since 10 <= 10 x 1, and a tick that equals the largest count is kept.
  EXPECT_EQ(IterationHistogramTicks(10, false), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(IterationHistogramTicks(0, true), std::vector<int32_t>{0});
  // The largest count there is: the step 2^28, and the tick that would pass
  // it (and 32 bits) is left out.
  EXPECT_EQ(IterationHistogramTicks(2147483647, false).back(), 7 << 28);
}

TEST(ToolStatisticsHistogram, BarsShareTheWidthAndStandOnTheAxis) {
  // W - 34 = 100 over 3 buckets: 33, 33, 34 wide; heights of H - 40 = 100.
  const std::vector<TRect> Linear = IterationHistogramBars(134, 140, Buckets({50, 0, 100}), false);
  // The edges are 17 + 100 x I / 3 rounded down: 17, 50, 83 and 117, so neighbours touch and the
  // last bar takes the remainder. The axis is at y 140 - 24 = 116; a count of 50 out of 100
  // reaches up to 66, the largest to 16, and an empty bucket keeps a rectangle without height.
  EXPECT_EQ(Linear, (std::vector<TRect>{Rect(17, 66, 50, 116), Rect(50, 116, 83, 116), Rect(83, 16, 117, 116)}));
  // Logarithmic: ln(51) / ln(101) x 100 = 85.2 rounds to 85.
  const std::vector<TRect> Log = IterationHistogramBars(134, 140, Buckets({50, 0, 100}), true);
  // One is added to each count before the logarithm, so an empty bucket gets ln(1) = 0 and no
  // height. The top is 116 - 85 = 31.
  EXPECT_EQ(Log[0], Rect(17, 31, 50, 116));
  EXPECT_EQ(Log[2], Rect(83, 16, 117, 116));
}

TEST(ToolStatisticsHistogram, NothingButTheAxesForEmptyHistogramsAndNarrowPanels) {
  EXPECT_TRUE(IterationHistogramBars(300, 140, Buckets({0, 0, 0}), false).empty()) << "all buckets empty";
  EXPECT_TRUE(IterationHistogramBars(300, 140, Buckets({}), true).empty()) << "no buckets";
  // Width 34 leaves W - 34 = 0 pixels for bars, and the smaller widths would leave a negative
  // number.
  for (int32_t Width : {34, 20, 0})
    EXPECT_TRUE(IterationHistogramBars(Width, 140, Buckets({5, 9}), false).empty()) << Width;
}

TEST(ToolStatisticsHistogram, HoverNamesTheLowestCountOfTheBucketUnderThePointer) {
  // Maximum iterations 1000: shift 2, 249 buckets; a panel 283 wide gives
  // each bucket one pixel from x 17.
  TLayerStatistics Statistics;
  Statistics.Reset(100, 1000);
  ASSERT_EQ(Statistics.GetShift(), 2);
  ASSERT_EQ(Statistics.GetBucketCount(), 249);
  struct TCase {
    bool HasLayer;
    TPoint At;
    int32_t Width, Buckets;
    // Over and Text are separate answers: with no buckets or no room for bars the pointer is still
    // over the histogram, but there is no count to name.
    bool Over;
    const char* Text;
  };
  // Here the bucket is X - 17, held within 0 to 248, and the text names (bucket << 2) + 1: X 27 is
  // bucket 10 and gives 41, the last bucket gives 993.
  const TCase Cases[] = {
      {true, {17, 50}, 283, 249, true, "Iterations: 1"},
      {true, {27, 50}, 283, 249, true, "Iterations: 41"},
      {true, {2, 50}, 283, 249, true, "Iterations: 1"},      // left of the bars: bucket 0
      {true, {282, 50}, 283, 249, true, "Iterations: 993"},  // right of them: the last
      {true, {283, 50}, 283, 249, false, ""},                // outside the client area
      {true, {40, -1}, 283, 249, false, ""},
      {false, {27, 50}, 283, 249, false, ""},  // a group is active
      {true, {27, 50}, 283, 0, true, ""},      // no buckets
      {true, {20, 50}, 34, 249, true, ""},     // no room for bars
      {true, {20, 50}, 30, 249, true, ""},
  };
  for (const TCase& Case : Cases) {
    const THistogramHover Hover =
        IterationHistogramHover(Case.HasLayer, Case.At, Case.Width, 140, Case.Buckets, Statistics.GetShift());
    EXPECT_EQ(Hover.Over, Case.Over) << Case.At.X << "," << Case.At.Y << " in " << Case.Width;
    EXPECT_EQ(Hover.Text, Case.Text) << Case.At.X << "," << Case.At.Y << " in " << Case.Width;
  }
}

// Window text black, window white: the bars are 64/255 of the way from
// white to black.
TColor ToolStatisticsColours(TColor Color) { return Color == clWindowText ? 0x000000 : 0xFFFFFF; }

class ToolStatisticsDrawing : public testing::Test {
protected:
  // The colour source is global to the process, so the former one is kept and the destructor puts
  // it back for the tests that follow.
  ToolStatisticsDrawing() { FFormer = SetSystemColorSource(&ToolStatisticsColours); }
  ~ToolStatisticsDrawing() override { SetSystemColorSource(FFormer); }

  // Draws onto a white bitmap of W x H and answers pixel (X, Y), 0xRRGGBB.
  TBitmap Picture;
  void Draw(int32_t Width, int32_t Height, const TIterationHistogram& Histogram, bool Logarithmic) {
    Picture.SetSize(Width, Height);
    // A white ground makes every pixel that the drawing leaves alone read as 0xFFFFFF.
    Picture.GetCanvas().FillRect(Rect(0, 0, Width, Height), 0xFFFFFF);
    DrawIterationHistogram(Picture.GetCanvas(), Width, Height, Histogram, Logarithmic);
  }
  uint32_t Pixel(int32_t X, int32_t Y) {
    // The scan line keeps red in the lowest byte, so red and blue change places and the top byte
    // is dropped: 0x00332211 becomes 0x112233.
    const uint32_t P = Picture.GetScanLine(Y)[X];
    return ((P & 0xFF) << 16) | (P & 0xFF00) | ((P >> 16) & 0xFF);
  }

private:
  TSystemColorSource FFormer = nullptr;
};

TEST_F(ToolStatisticsDrawing, BarsInTheMixedColourStandOnTheAxis) {
  // 100 buckets over 200 pixels; the middle bucket the largest.
  std::vector<int32_t> Counts(100, 0);
  Counts[50] = 80;
  Counts[10] = 40;
  Draw(234, 140, Buckets(Counts), false);
  // 64/255 of the way from white to black is 255 - 64 = 191, or 0xBF, in each channel.
  constexpr uint32_t Bar = 0xBFBFBF, White = 0xFFFFFF;
  const int32_t Axis = 140 - 24;
  // Bucket 50 spans x 117 .. 118, 100 high; bucket 10 x 37 .. 38, 50 high.
  EXPECT_EQ(Pixel(117, Axis - 1), Bar);
  // A bar of height N fills the rows Axis - N to Axis - 1, so this is the top row of the largest
  // bar and the next one up must be white.
  EXPECT_EQ(Pixel(118, Axis - 100), Bar);
  EXPECT_EQ(Pixel(118, Axis - 101), White) << "nothing above the bar";
  EXPECT_EQ(Pixel(37, Axis - 50), Bar);
  EXPECT_EQ(Pixel(37, Axis - 51), White);
  EXPECT_EQ(Pixel(60, Axis - 1), White) << "an empty bucket";
  // The axes are dark where the bars stop and along the left.
  for (const TPoint& P : {Point(117, Axis), Point(16, 60), Point(200, Axis)})
    EXPECT_LT(Pixel(P.X, P.Y) & 0xFF, 0x80u) << P.X << "," << P.Y;
  // A tick at the largest count, left of the axis.
  EXPECT_LT(Pixel(14, Axis - 100) & 0xFF, 0x80u);
}

TEST_F(ToolStatisticsDrawing, AnEmptyHistogramOrANarrowPanelDrawsOnlyTheAxes) {
  Draw(234, 140, Buckets(std::vector<int32_t>(100, 0)), true);
  // Row 115 lies directly above the axis, where even a bar one pixel high would show.
  EXPECT_EQ(Pixel(60, 115), 0xFFFFFFu);
  EXPECT_EQ(Pixel(14, 115), 0xFFFFFFu) << "no tick either";
  // The vertical axis at x 16, directly left of the first bar column, is drawn without any counts
  // too.
  EXPECT_LT(Pixel(16, 60) & 0xFF, 0x80u);
  // Width 30 is below the 34 pixels that the margins take, so the counts 5 and 9 must leave no
  // trace from x 17 on.
  Draw(30, 140, Buckets({5, 9}), false);
  for (int32_t X = 17; X < 30; ++X) EXPECT_EQ(Pixel(X, 100), 0xFFFFFFu) << X;
}

}  // namespace
