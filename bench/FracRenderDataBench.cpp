// The ordered dither of render blocks beside the plain clamp-and-round of
// float rows to bytes (the target: at most 1.5 times the reference).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "render/FracRenderData.h"

namespace {

constexpr int32_t Width = 2048;

std::vector<TFloatColor> MakeRow() {
  std::vector<TFloatColor> Row(Width);
  for (int32_t X = 0; X < Width; ++X) {
    // T runs from 0 to 2047/2048 and never reaches 1. Halfway, at X = 1024, red, green and blue
    // are all 0.5.
    const float T = static_cast<float>(X) / Width;
    Row[static_cast<size_t>(X)] = TFloatColor{T, 1.0f - T, 0.5f * T + 0.25f, 1.0f};
  }
  return Row;
}

void ClampAndRound(const TFloatColor* Floats, uint8_t* Bytes, int32_t Count) {
  // Each color is read as four consecutive floats, so the cast holds only while TFloatColor is
  // exactly that, without padding.
  const float* V = reinterpret_cast<const float*>(Floats);
  for (int32_t I = 0; I < Count * 4; ++I) {
    const double Level = double(V[I]) * 255.0;
    // The upper bound is tested first, and NaN fails both comparisons and becomes 0. In the
    // default rounding mode ties go to the even number: 0.5 gives 127.5 and is stored as 128.
    Bytes[I] = static_cast<uint8_t>(Level >= 255.0 ? 255 : Level > 0.0 ? std::nearbyint(Level) : 0);
  }
}

void BM_DitherRow(benchmark::State& State) {
  const std::vector<TFloatColor> Row = MakeRow();
  std::vector<uint8_t> Bytes(static_cast<size_t>(Width) * 4);
  int32_t Y = 0;
  for (auto _ : State) {
    // Y advances with each pass, so the passes go through successive row numbers instead of
    // repeating one.
    DitherRow(Row.data(), Bytes.data(), Width, Y++);
    benchmark::DoNotOptimize(Bytes.data());
  }
  State.SetItemsProcessed(State.iterations() * Width);
}
BENCHMARK(BM_DitherRow);

void BM_ClampAndRoundReference(benchmark::State& State) {
  const std::vector<TFloatColor> Row = MakeRow();
  std::vector<uint8_t> Bytes(static_cast<size_t>(Width) * 4);
  for (auto _ : State) {
    ClampAndRound(Row.data(), Bytes.data(), Width);
    benchmark::DoNotOptimize(Bytes.data());
  }
  State.SetItemsProcessed(State.iterations() * Width);
}
BENCHMARK(BM_ClampAndRoundReference);

}  // namespace
