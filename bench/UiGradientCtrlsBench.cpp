// The paint of a gradient curve 1000 x 120 points at backing scale 2 with 64
// nodes, next to its reference: writing the same bitmap's pixels row by row
// once. The paint's target is a canvas double that counts the drawing calls
// the control makes on it (one image: the off-screen bitmap).
//
// A repaint while the gradient's colours stay (a selection, an expose)
// writes the background again only where the former curve and markers were;
// "AfterAColourChange" paints after one node's colour changed each time (a
// drag), which writes the whole background (the change itself untimed).

#include <benchmark/benchmark.h>

#include <vector>

#include "general/GenBitmap.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "ui/UiGradientCtrls.h"

namespace {

double BenchScale(TControl*) { return 2; }

class TCountingCanvas : public TCanvas {
public:
  void DrawImage(const TRect&, const TBitmapImage&, const TRect&) override { ++Calls; }
  int64_t Calls = 0;
};

void PaintCurve1000x120Scale2With64Nodes(benchmark::State& State, bool ColourChanges) {
  const TBackingScaleSource Former = SetBackingScaleSource(&BenchScale);
  {
    TGradient Gradient(nullptr);
    Gradient.BeginUpdate();
    TGradientColorItems* Items = Gradient.GetColorItems();
    Items->Clear();
    for (int32_t I = 0; I < 64; ++I)
      Items->GetNode(Items->InsertNode(I * 6 + 3))->SetColor(uint32_t(I * 4) | uint32_t(255 - I * 4) << 8 | 0x400000u);
    Items->SetSmooth(true);
    Items->SetActive(true);
    for (int32_t I = 0; I < 64; I += 3) Items->GetNode(I)->SetSelected(true);
    Gradient.EndUpdate("");
    TGradientRedCurve Curve;
    Curve.SetBounds(0, 0, 1000, 120);
    Curve.SetGradient(&Gradient);
    TCountingCanvas Canvas;
    Curve.PaintTo(Canvas);
    const int64_t Before = Canvas.Calls;
    uint32_t Tint = 0;
    for (auto _ : State) {
      if (ColourChanges) {
        State.PauseTiming();
        Items->GetNode(32)->SetColor(0x808000u | (++Tint & 0xFF));
        State.ResumeTiming();
      }
      Curve.PaintTo(Canvas);
    }
    State.counters["calls_per_paint"] = double(Canvas.Calls - Before) / double(State.iterations());
    State.counters["pixels"] = double(Curve.GetBitmap().GetWidth()) * Curve.GetBitmap().GetHeight();
  }
  SetBackingScaleSource(Former);
}

void BM_PaintCurve1000x120Scale2With64Nodes(benchmark::State& State) {
  PaintCurve1000x120Scale2With64Nodes(State, false);
}
BENCHMARK(BM_PaintCurve1000x120Scale2With64Nodes)->Unit(benchmark::kMicrosecond);

void BM_PaintCurve1000x120Scale2With64NodesAfterAColourChange(benchmark::State& State) {
  PaintCurve1000x120Scale2With64Nodes(State, true);
}
BENCHMARK(BM_PaintCurve1000x120Scale2With64NodesAfterAColourChange)->Unit(benchmark::kMicrosecond);

// The reference: every row of a bitmap of the same size written once.
void BM_WriteTheSameBitmapRowByRow(benchmark::State& State) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(2000, 240);
  std::vector<TAlphaColor> Row(2000, 0xFF808080u);
  for (auto _ : State) {
    for (int32_t Y = 0; Y < 240; ++Y) Bitmap.WritePixels(0, Y, 2000, Row.data());
    Bitmap.FlushChanges();
    benchmark::DoNotOptimize(Bitmap.GetPixels());
  }
}
BENCHMARK(BM_WriteTheSameBitmapRowByRow)->Unit(benchmark::kMicrosecond);

}  // namespace
