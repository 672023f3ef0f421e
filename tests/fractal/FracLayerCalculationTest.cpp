// Real layers calculated by the real scheduler (one worker thread) with the
// built-in Mandelbrot formula.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "FracLayerTestSupport.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracLayerImage.h"
#include "fractal/FracColoring.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

// Failure guard only: every wait ends by an event long before.
constexpr auto LayerCalculationPatience = std::chrono::seconds(120);

class RealLayerCalculation : public TSlotFixture {
protected:
  RealLayerCalculation() : TSlotFixture("com.korvexalinth.fraclayer.calc/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
  }

  // A float-colour layer of the built-in Mandelbrot (linear passes, so that
  // no pixel depends on the order of the pieces) whose first calculation
  // has started.
  std::unique_ptr<TLayer> NewLayer(uint32_t InsideColor) {
    auto Layer = std::make_unique<TLayer>(&Owner, &Parent, &Policy, cpNormal);
    Layer->OnCalculationEnd = TNotifyEvent(this, &RealLayerCalculation::CalculationEnded);
    Layer->GetFormula()->SelectDefaultBuiltIn();
    Layer->GetFormula()->GetMaxIterations()->SetValue(60);
    Layer->GetDrawingMethod()->SetValue(FracFormula::fmLinear);
    Layer->GetMapping()->GetCenter()->SetText("-0.6", "0.1");
    Layer->GetInsideColoring()->GetSolidColor()->SetValue(InsideColor);
    Layer->SetSize(Width, Height);
    Layer->GetImage().SetFormat(lfFloatColor);
    Layer->EndUpdate("");
    return Layer;
  }

  // On the finishing thread: a calculation ended or was stopped.
  void CalculationEnded(TObject* /*Sender*/) {
    {
      std::lock_guard Lock(FMutex);
      ++FEnds;
    }
    FSignal.notify_all();
  }
  // Until the layer's calculation has ended (not just stopped), then no
  // part of it runs any more.
  bool WaitUntilIdle(TLayer& Layer) {
    std::unique_lock Lock(FMutex);
    const bool Idle = FSignal.wait_for(Lock, LayerCalculationPatience, [&] { return Layer.GetStatus() == lsIdle; });
    Lock.unlock();
    Layer.StopCalculation();
    return Idle;
  }

  static std::string Difference(const TLayerImage& A, const TLayerImage& B) {
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X)
        if (A.GetPixelColor(X, Y) != B.GetPixelColor(X, Y))
          return std::to_string(X) + "," + std::to_string(Y);
    return std::string();
  }

  static constexpr int32_t Width = 64;
  static constexpr int32_t Height = 40;

  TTestCalculatePolicy Policy;
  TUpdateRectList Parent;

private:
  std::mutex FMutex;
  std::condition_variable FSignal;
  int32_t FEnds = 0;
};

}  // namespace

// The solid colour of a colour image is part of its pixels: changing it
// while the calculation runs rewrites the colour-table entry under the
// worker and calculates again, ending with the picture of the new colour.
TEST_F(RealLayerCalculation, ASolidColourChangedDuringTheCalculationEndsInThePictureOfTheNewColour) {
  auto Changed = NewLayer(0xFF0000FFu);
  for (const uint32_t Color : {0xFF00FF00u, 0x80FF0000u, 0xFF336699u})
    Changed->GetInsideColoring()->GetSolidColor()->SetValue(Color);
  ASSERT_TRUE(WaitUntilIdle(*Changed));
  EXPECT_EQ(Changed->GetColorTable()[InsideColorIndex], 0xFF336699u);

  auto Fresh = NewLayer(0xFF336699u);
  ASSERT_TRUE(WaitUntilIdle(*Fresh));
  EXPECT_EQ(Difference(Changed->GetImage(), Fresh->GetImage()), "");
  bool InsideSeen = false;
  for (int32_t Y = 0; Y < Height && !InsideSeen; ++Y)
    for (int32_t X = 0; X < Width && !InsideSeen; ++X) InsideSeen = Fresh->GetImage().GetPixelColor(X, Y) == 0xFF336699u;
  EXPECT_TRUE(InsideSeen) << "the view shows inside pixels";
}

// The thumbnail of a calculated layer shows the image.
TEST_F(RealLayerCalculation, TheThumbnailShowsTheCalculatedImage) {
  auto Layer = NewLayer(0xFF336699u);
  ASSERT_TRUE(WaitUntilIdle(*Layer));
  struct TNullCanvas : TCanvas {
    void DrawImage(const TRect&, const TBitmapImage&, const TRect&) override {}
  } Canvas;
  Layer->DrawThumbnail(Canvas, 0, 0);
  TLayerPreviewBitmap& Thumbnail = Layer->GetThumbnail();
  ASSERT_EQ(Thumbnail.GetWidth(), 36);
  ASSERT_EQ(Thumbnail.GetHeight(), 22);
  // Averaging in linear light may move a channel by a step.
  auto Near = [](uint32_t A, uint32_t B) {
    for (int Shift = 0; Shift < 32; Shift += 8)
      if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 1) return false;
    return true;
  };
  bool Inside = false, Other = false;
  for (int32_t Y = 0; Y < Thumbnail.GetHeight(); ++Y)
    for (int32_t X = 0; X < Thumbnail.GetWidth(); ++X)
      (Near(Thumbnail.GetScanLine(Y)[X], 0xFF336699u) ? Inside : Other) = true;
  EXPECT_TRUE(Inside);
  EXPECT_TRUE(Other);
}
