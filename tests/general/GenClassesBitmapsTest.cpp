/*
 * Checks where a backing bitmap lands on a scaled canvas and how a preview bitmap averages source
 * pixels over a checkerboard. The canvas tests draw onto a recording canvas, which keeps the
 * resulting rectangles instead of painting. The preview tests give a test preview its size, source
 * size and pixel function, call UpdatePreview, then read the finished pixels or the sampled
 * positions.
 */
#include "general/GenClassesBitmaps.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

// Records where bitmaps are drawn.
class TClassesBitmapsRecordingCanvas : public TCanvas {
public:
  explicit TClassesBitmapsRecordingCanvas(double Scale) : FScale(Scale) {}
  double GetBackingScaleFactor() const override { return FScale; }
  // Dests and Sources grow together, so equal indexes belong to the same draw call.
  void DrawImage(const TRect& Dest, const TBitmapImage&, const TRect& Source) override {
    Dests.push_back(Dest);
    Sources.push_back(Source);
  }
  std::vector<TRect> Dests, Sources;

private:
  double FScale;
};

class TTestPreview : public TPreviewBitmap {
public:
  int32_t SourceWidth = 0, SourceHeight = 0;
  std::function<TAlphaColor(int32_t, int32_t)> Pixel = [](int32_t, int32_t) { return TAlphaColor(0); };
  // Not cleared between updates, so positions add up over several UpdatePreview calls; repeats
  // collapse into one entry.
  std::set<std::pair<int32_t, int32_t>> Sampled;

protected:
  TAlphaColor GetSourcePixel(int32_t X, int32_t Y) override {
    Sampled.insert({X, Y});
    return Pixel(X, Y);
  }
  void GetSourceSize(int32_t& Width, int32_t& Height) override {
    Width = SourceWidth;
    Height = SourceHeight;
  }
};

class GenClassesBitmapsTest : public testing::Test {
protected:
  void SetUp() override { BuildGammaTables(); }
};

}  // namespace

TEST_F(GenClassesBitmapsTest, BackingBitmapAtItsOwnSizeOnDoubleScaleFillsHalf) {
  TBackingBitmap Bitmap;
  Bitmap.SetSize(200, 100);
  // Of these cases only the target of exactly 200 x 100 at scale 2 is halved, keeping its top left
  // corner: 10 + 200 / 2 = 110 and 20 + 100 / 2 = 70. One extra row or another scale leaves the
  // rectangle as given.
  const struct {
    double Scale;
    TRect Rect, Expected;
  } Cases[] = {
      {2, Rect(10, 20, 210, 120), Rect(10, 20, 110, 70)},
      {2, Rect(10, 20, 210, 121), Rect(10, 20, 210, 121)},
      {1, Rect(0, 0, 200, 100), Rect(0, 0, 200, 100)},
      {1.5, Rect(0, 0, 200, 100), Rect(0, 0, 200, 100)},
  };
  for (const auto& Case : Cases) {
    TClassesBitmapsRecordingCanvas Canvas(Case.Scale);
    Canvas.StretchDraw(Case.Rect, Bitmap);
    ASSERT_EQ(Canvas.Dests.size(), 1u);
    EXPECT_EQ(Canvas.Dests[0], Case.Expected) << Case.Scale;
    EXPECT_EQ(Canvas.Sources[0], Rect(0, 0, 200, 100));
  }
}

TEST_F(GenClassesBitmapsTest, BackingBitmapHalvesOddSizesTruncating) {
  TBackingBitmap Bitmap;
  Bitmap.SetSize(5, 3);
  TClassesBitmapsRecordingCanvas Canvas(2);
  // 5 / 2 is 2 and 3 / 2 is 1, so the far corner is (3, 2).
  Canvas.Draw(1, 1, Bitmap);
  EXPECT_EQ(Canvas.Dests.at(0), Rect(1, 1, 3, 2));
}

TEST_F(GenClassesBitmapsTest, PreviewSamplesThreePointsPerPixelStartingBeforeTheSource) {
  TTestPreview Preview;
  Preview.SetSize(10, 10);
  Preview.SourceWidth = 30;
  Preview.SourceHeight = 30;
  Preview.UpdatePreview();
  std::set<int32_t> ColumnsOfRow0, RowsOfColumn0;
  for (auto [X, Y] : Preview.Sampled) {
    // Pixel 0 covers columns -1, 0 and 1, pixel 1 covers 2, 3 and 4. The test X < 5 would let -1
    // in, so the expected set also proves that it is not requested.
    if (Y == 0 && X < 5) ColumnsOfRow0.insert(X);
    if (X == 0 && Y < 5) RowsOfColumn0.insert(Y);
  }
  EXPECT_EQ(ColumnsOfRow0, (std::set<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(RowsOfColumn0, (std::set<int32_t>{0, 1, 2, 3, 4}));

  // Which samples make one preview pixel: a source that is opaque white only
  // at the sampled columns of x = 1 shows white there and black at x = 0.
  Preview.Pixel = [](int32_t X, int32_t) { return X >= 2 && X <= 4 ? 0xFFFFFFFFu : 0xFF000000u; };
  Preview.UpdatePreview();
  EXPECT_EQ(Preview.GetScanLine(0)[0], 0xFF000000u);
  EXPECT_EQ(Preview.GetScanLine(0)[1], 0xFFFFFFFFu);
}

TEST_F(GenClassesBitmapsTest, PreviewOfTransparentSourceIsTheCheckerboard) {
  TTestPreview Preview;
  Preview.SetSize(8, 8);
  Preview.SourceWidth = 24;
  Preview.SourceHeight = 24;
  const int64_t Before = Preview.GetChangeCount();
  Preview.UpdatePreview();
  EXPECT_GT(Preview.GetChangeCount(), Before);
  // Squares are four pixels wide: column 3 is still white, column 4 is gray, and (4, 4) is white
  // again. 192 * 0x010101 is 0xC0C0C0; the mask leaves alpha out.
  const struct {
    int32_t X, Y;
    uint32_t Gray;
  } Cases[] = {{0, 0, 255}, {3, 3, 255}, {4, 0, 192}, {0, 4, 192}, {4, 4, 255}, {7, 7, 255}};
  for (const auto& Case : Cases)
    EXPECT_EQ(Preview.GetImage().Pixels[Case.Y * 8 + Case.X] & 0xFFFFFF, Case.Gray * 0x010101u)
        << Case.X << "," << Case.Y;
}

TEST_F(GenClassesBitmapsTest, PreviewAveragesInLinearLight) {
  // Half the samples black, half white, all opaque: the average is the gray of
  // half the linear range, not 128.
  TTestPreview Preview;
  Preview.SetSize(1, 1);
  Preview.SourceWidth = 2;
  Preview.SourceHeight = 1;
  Preview.Pixel = [](int32_t X, int32_t) { return X == 0 ? 0xFF000000u : 0xFFFFFFFFu; };
  Preview.UpdatePreview();
  // Positions -2/3, 0, 2/3 round to -1 (skipped), 0 and 1: one black, one white.
  EXPECT_EQ(Preview.GetScanLine(0)[0], 0xFFBABABAu);
}

TEST_F(GenClassesBitmapsTest, EmptyPreviewOrSourceDoesNothingHarmful) {
  TTestPreview Preview;
  Preview.UpdatePreview();
  EXPECT_TRUE(Preview.Sampled.empty());
  Preview.SetSize(3, 3);
  Preview.UpdatePreview();  // empty source: checkerboard only
  EXPECT_TRUE(Preview.Sampled.empty());
  // Pixel (2, 2) lies in the first four-pixel square, which is white.
  EXPECT_EQ(Preview.GetScanLine(2)[2] & 0xFFFFFF, 0xFFFFFFu);
}
