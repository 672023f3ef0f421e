// The fractal window's paint without OpenGL: a 1920 x 1080 display bitmap
// drawn into an off-screen canvas, next to a plain copy of its pixels (the
// paint should stay within twice the copy).

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "general/GenBitmap.h"
#include "platform/graphics/Graphics.h"
#include "ui/FormFractal.h"

namespace {

constexpr int32_t FormFractalBenchWidth = 1920;
constexpr int32_t FormFractalBenchHeight = 1080;

void BM_FormFractalPaintDisplay(benchmark::State& State) {
  TDirectBitmap Source;
  Source.SetSize(FormFractalBenchWidth, FormFractalBenchHeight);
  std::vector<TAlphaColor> Row(FormFractalBenchWidth);
  for (int32_t Y = 0; Y < FormFractalBenchHeight; ++Y) {
    for (int32_t X = 0; X < FormFractalBenchWidth; ++X) Row[X] = 0xFF000000u | uint32_t(X * 7 + Y * 13);
    Source.WritePixels(0, Y, FormFractalBenchWidth, Row.data());
  }
  Source.FlushChanges();
  TBitmap Target;
  Target.SetSize(FormFractalBenchWidth, FormFractalBenchHeight);
  TFractalPaint Paint;
  Paint.Source = &Source;
  Paint.Client = TRect{0, 0, FormFractalBenchWidth, FormFractalBenchHeight};
  Paint.Clip = Paint.Client;
  Paint.AnimateMarks = true;
  for (auto _ : State) {
    PaintFractalDisplay(Target.GetCanvas(), Paint, nullptr);
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * FormFractalBenchWidth * FormFractalBenchHeight * 4);
}
BENCHMARK(BM_FormFractalPaintDisplay);

// The reference: the same pixels copied once.
void BM_FormFractalMemcpyReference(benchmark::State& State) {
  const size_t Bytes = size_t(FormFractalBenchWidth) * FormFractalBenchHeight * 4;
  std::vector<uint8_t> From(Bytes, 0x5A), To(Bytes);
  for (auto _ : State) {
    std::memcpy(To.data(), From.data(), Bytes);
    benchmark::DoNotOptimize(To.data());
    benchmark::ClobberMemory();
  }
  State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Bytes));
}
BENCHMARK(BM_FormFractalMemcpyReference);

}  // namespace
