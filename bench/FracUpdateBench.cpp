// The display's two hot paths, each beside its reference in the same run:
// - drawing an index layer through the corners (a zoom with and without a
//   rotation) against converting the same rows through the colour table
//   (ConvertIndexRow); target at most 1.5x;
// - a whole-image merge of three index layers (normal, multiply, screen) at
//   1920 x 1080 by the display thread's merge against the bare merges of the
//   same rows with a row source that converts without locking or writing the
//   display; target at most 1.2x.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "engine/FracMergeEngine.h"
#include "bench/BenchIndexImage.h"
#include "engine/FracUpdate.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

constexpr int32_t Width = 1920;
constexpr int32_t Height = 1080;

void FillImage(TLayerImage& Image, uint32_t Seed) { FillBenchIndexImage(Image, Width, Height, Seed); }

TLayerImage& SourceImage() {
  static TLayerImage* Image = [] {
    auto* I = new TLayerImage;
    FillImage(*I, 1);
    return I;
  }();
  return *Image;
}

// --- transformed rows

void BM_ConvertIndexRows(benchmark::State& State) {
  const TLayerImage& Image = SourceImage();
  std::vector<TAlphaColor> Row(Width);
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y)
      ConvertIndexRow(reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(0, Y)), Row.data(), Width,
                      Image.GetColorTable());
    benchmark::DoNotOptimize(Row.data());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BM_ConvertIndexRows)->Unit(benchmark::kMillisecond);

void DrawTransformed(benchmark::State& State, double Angle) {
  const TLayerImage& Image = SourceImage();
  TAnimatedCorners Corners(double(Width) / Height);
  Corners.Scale(0.8);
  Corners.Rotate(Angle);
  TProjectedCorner Quad[4];
  TUpdateManager::ProjectCorners(Corners, Width, Height, Width, Height, 1, Quad);
  TUpdateManager::SortQuadCorners(Quad);
  const TTransformTarget Target{Quad, Width, Height};
  std::vector<TAlphaColor> Row(Width);
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y) TUpdateManager::DrawImageRow(Target, Image, Y, Row.data(), uaUpdate, true);
    benchmark::DoNotOptimize(Row.data());
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}

void BM_DrawTransformedRowsZoom(benchmark::State& State) { DrawTransformed(State, 0); }
BENCHMARK(BM_DrawTransformedRowsZoom)->Unit(benchmark::kMillisecond);

void BM_DrawTransformedRowsRotated(benchmark::State& State) { DrawTransformed(State, 0.3); }
BENCHMARK(BM_DrawTransformedRowsRotated)->Unit(benchmark::kMillisecond);

// --- the display merge

struct TThreeLayers {
  TThreeLayers() {
    const TMergeMode Modes[3] = {mmNormal, mmMultiply, mmScreen};
    for (int32_t I = 0; I < 3; ++I) {
      TTestLayer* Layer = Tree.AddLayer(Tree.Layers, 0, "Layer");
      Layer->SetSize(Width, Height);
      Layer->GetMergeMode()->SetValue(Modes[I]);
      FillImage(Layer->Image, 10 + I);
      Images.push_back(&Layer->Image);
    }
    Display.SetSize(Width, Height);
  }
  TTestTree Tree;
  TDirectBitmap Display;
  std::vector<TLayerImage*> Images;
};

TThreeLayers& Layers() {
  static TThreeLayers* Result = new TThreeLayers;
  return *Result;
}

// The plain row source: straight conversion, no lock.
struct TPlainSource {
  void Read(TFractalMergeEngine*, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, TAlphaColor* Row,
            TMergeOptions) {
    const TLayerImage& Image = dynamic_cast<ILayer*>(Item)->GetImage();
    ConvertIndexRow(reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(X, Y)), Row, Count, Image.GetColorTable());
  }
};

void BM_BareMergeItems(benchmark::State& State) {
  TThreeLayers& L = Layers();
  TFractalMergeEngine Engine;
  Engine.SetRowWidth(Width);
  TPlainSource Source;
  Engine.OnReadLayerRow = TReadLayerRowEvent(&Source, &TPlainSource::Read);
  TMergeOptions Options;
  Options.Include(moUseMaskOnly);
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y) {
      void* Row = nullptr;
      Engine.MergeItems(L.Tree.Layers, 0, Y, Width, Row, mbBlocks, Options);
      benchmark::DoNotOptimize(Row);
    }
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BM_BareMergeItems)->Unit(benchmark::kMillisecond);

void BM_DisplayMerge(benchmark::State& State) {
  TThreeLayers& L = Layers();
  auto Manager = MakeThread<TUpdateManager>(nullptr, &L.Tree.Layers, &L.Display);
  for (auto _ : State) Manager->MergeWholeImage();
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BM_DisplayMerge)->Unit(benchmark::kMillisecond);

}  // namespace
