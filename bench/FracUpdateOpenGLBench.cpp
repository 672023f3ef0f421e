// The OpenGL display's redraw of a 1024 x 768 document of three index layers
// (normal, multiply, screen), beside the processor's whole-image merge of the
// same layers in the same run. Informative (Mesa's software rasteriser, with
// LIBGL_ALWAYS_SOFTWARE=1): the card's pass draws the checkerboard, uploads
// nothing (no rectangle changed), renders the stack below the multiply layer
// into a texture and merges the three layers with their programs.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "Cocoa/OVOpenGL.h"
#include "bench/BenchIndexImage.h"
#include "engine/FracLayerImage.h"
#include "engine/FracUpdate.h"
#include "engine/FracUpdateOpenGL.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "tests/support/engine/OpenGLContextTestSupport.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

constexpr int32_t Width = 1024;
constexpr int32_t Height = 768;

struct TThreeLayers {
  TThreeLayers() {
    const TMergeMode Modes[3] = {mmNormal, mmMultiply, mmScreen};
    for (int32_t I = 0; I < 3; ++I) {
      TTestLayer* Layer = Tree.AddLayer(Tree.Layers, 0, "Layer");
      Layer->SetSize(Width, Height);
      Layer->GetMergeMode()->SetValue(Modes[I]);
      FillBenchIndexImage(Layer->Image, Width, Height, 10 + I);
    }
  }
  TTestTree Tree;
};

TThreeLayers& Layers() {
  static TThreeLayers* Result = new TThreeLayers;
  return *Result;
}

class TBenchSurface : public IOpenGLSurface {
public:
  TBenchSurface() { OVOpenGLContextSetDrawableSize(Context.GetHandle(), Width, Height); }
  bool Activate() override { return Context.Activate(); }
  void Deactivate() override { Context.Deactivate(); }
  bool IsDrawable() override { return Context.IsDrawable(); }
  void FlushBuffer() override { Context.FlushBuffer(); }
  TTestOpenGLContext Context;
};

void BM_ProcessorRedraw(benchmark::State& State) {
  TDirectBitmap Display;
  Display.SetSize(Width, Height);
  auto Manager = MakeThread<TUpdateManager>(nullptr, &Layers().Tree.Layers, &Display);
  Manager->PauseUpdates();
  for (auto _ : State) Manager->MergeWholeImage();
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BM_ProcessorRedraw)->Unit(benchmark::kMillisecond);

void BM_CardRedraw(benchmark::State& State) {
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.bench");
  TDirectBitmap Display;
  Display.SetSize(Width, Height);
  TBenchSurface Surface;
  auto Manager = MakeThread<TAcceleratedUpdateManager>(nullptr, &Layers().Tree.Layers, &Display);
  Manager->SetSurface(&Surface);
  if (Manager->GetSurface() == nullptr) {
    State.SkipWithError("no OpenGL surface");
    return;
  }
  Manager->PauseUpdates();
  // The first pass uploads the images and the tables.
  Manager->Render(adScreen);
  for (auto _ : State) Manager->Render(adScreen);
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
  Manager->ResumeUpdates();
  Manager->SetSurface(nullptr);
}
BENCHMARK(BM_CardRedraw)->Unit(benchmark::kMillisecond);

}  // namespace
