// The paint of a gradient curve 1000 x 120 points at backing scale 2 with 64
// nodes, next to its reference: writing the same bitmap's pixels row by row
// once. The paint's target is what a window's paint hands the control: a
// canvas over a cairo context in cairo's own pixel order at 2 device pixels
// a point (here an image surface of the window's size), which counts the
// drawing operations the control makes on it (one: the off-screen bitmap).
//
// Four repaints, the change before each untimed: an expose (nothing
// changed: the bitmap stays as the last paint left it); after a selection
// change (the columns of the markers that differ are drawn again); after one
// node's colour changed (a drag: the columns where the colours, the curve or
// the markers differ); after every node's colour changed (all columns: the
// cost of a whole paint, which need not keep to the bound of the others).

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <vector>

#include "general/GenBitmap.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "ui/UiGradientCtrls.h"

namespace {

double BenchScale(TControl*) { return 2; }

// Every drawing operation of a canvas acquires its context once.
class TCountingCairoCanvas : public TCairoCanvas {
public:
  using TCairoCanvas::TCairoCanvas;
  int64_t Calls = 0;

protected:
  _cairo* AcquireContext() override {
    ++Calls;
    return TCairoCanvas::AcquireContext();
  }
};

enum TBenchChange { bcNothing, bcSelection, bcColour, bcAllColours };

void PaintCurve1000x120Scale2With64Nodes(benchmark::State& State, TBenchChange Change) {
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
    cairo_surface_t* Window = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2000, 240);
    cairo_surface_set_device_scale(Window, 2, 2);
    cairo_t* Context = cairo_create(Window);
    {
      TCountingCairoCanvas Canvas(Context, 2);
      Curve.PaintTo(Canvas);
      const int64_t Before = Canvas.Calls;
      uint32_t Tint = 0;
      for (auto _ : State) {
        if (Change != bcNothing) {
          State.PauseTiming();
          if (Change == bcColour) {
            Items->GetNode(32)->SetColor(0x808000u | (++Tint & 0xFF));
          } else if (Change == bcAllColours) {
            ++Tint;
            Gradient.BeginUpdate();
            for (int32_t I = 0; I < 64; ++I) {
              const uint32_t Red = (uint32_t(I) * 4 + Tint * 16) & 0xFF;
              Items->GetNode(I)->SetColor(Red | uint32_t(255 - I * 4) << 8 | 0x400000u);
            }
            Gradient.EndUpdate("");
          } else {
            Items->GetNode(1)->SetSelected(!Items->GetNode(1)->GetSelected());
          }
          State.ResumeTiming();
        }
        Curve.PaintTo(Canvas);
      }
      State.counters["calls_per_paint"] = double(Canvas.Calls - Before) / double(State.iterations());
      State.counters["pixels"] = double(Curve.GetBitmap().GetWidth()) * Curve.GetBitmap().GetHeight();
    }
    cairo_surface_flush(Window);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(Window)[0]);
    cairo_destroy(Context);
    cairo_surface_destroy(Window);
  }
  SetBackingScaleSource(Former);
}

void BM_PaintCurve1000x120Scale2With64Nodes(benchmark::State& State) {
  PaintCurve1000x120Scale2With64Nodes(State, bcNothing);
}
BENCHMARK(BM_PaintCurve1000x120Scale2With64Nodes)->Unit(benchmark::kMicrosecond);

void BM_PaintCurve1000x120Scale2With64NodesAfterASelectionChange(benchmark::State& State) {
  PaintCurve1000x120Scale2With64Nodes(State, bcSelection);
}
BENCHMARK(BM_PaintCurve1000x120Scale2With64NodesAfterASelectionChange)->Unit(benchmark::kMicrosecond);

void BM_PaintCurve1000x120Scale2With64NodesAfterAColourChange(benchmark::State& State) {
  PaintCurve1000x120Scale2With64Nodes(State, bcColour);
}
BENCHMARK(BM_PaintCurve1000x120Scale2With64NodesAfterAColourChange)->Unit(benchmark::kMicrosecond);

void BM_PaintCurve1000x120Scale2With64NodesAfterEveryNodesColourChanged(benchmark::State& State) {
  PaintCurve1000x120Scale2With64Nodes(State, bcAllColours);
}
BENCHMARK(BM_PaintCurve1000x120Scale2With64NodesAfterEveryNodesColourChanged)->Unit(benchmark::kMicrosecond);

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
