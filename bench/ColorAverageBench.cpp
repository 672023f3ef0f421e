// Averaging 3 x 3 samples per pixel (as the preview and anti-aliasing do)
// through AddColor and GetColorAverage, against a hand-written loop that
// reads the same gamma tables with the sums in locals; both modes.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "general/GenColor.h"

namespace {

constexpr int PixelCount = 1 << 16;
constexpr int Samples = 9;
// At 256 the weight cancels the division by 256 in the hand-written loop, so an opaque sample adds
// its table value unchanged.
constexpr int32_t Weight = 256;

// Built on the first call, which both loops make before their timed part, so generating the
// colours is not measured. The fixed seed gives every benchmark the same input.
const std::vector<TAlphaColor>& Source() {
  static const std::vector<TAlphaColor> Result = [] {
    std::mt19937 Random(2024);
    std::vector<TAlphaColor> Colors(size_t(PixelCount) * Samples);
    // Setting the top bit keeps alpha within 128 to 255, so the alpha sum that the transparent
    // mode divides by cannot be zero.
    for (TAlphaColor& C : Colors) C = Random() | 0x80000000u;
    return Colors;
  }();
  return Result;
}

void AverageWithAccumulator(benchmark::State& State, TColorBlendMode Mode) {
  const std::vector<TAlphaColor>& In = Source();
  std::vector<TAlphaColor> Out(PixelCount);
  for (auto _ : State) {
    const TAlphaColor* P = In.data();
    for (int I = 0; I < PixelCount; ++I, P += Samples) {
      TColorSum Sum;
      InitColorSum(Sum, Mode);
      for (int S = 0; S < Samples; ++S) AddColor(Sum, P[S], Weight);
      Out[I] = GetColorAverage(Sum);
    }
    // Makes the stores into Out count as used; otherwise the compiler could drop the averaging.
    benchmark::DoNotOptimize(Out.data());
    benchmark::ClobberMemory();
  }
  // An item is one averaged pixel, not one of its nine samples.
  State.SetItemsProcessed(State.iterations() * PixelCount);
}

// The same arithmetic written out by hand for one mode each.
void AverageByHand(benchmark::State& State, TColorBlendMode Mode) {
  const std::vector<TAlphaColor>& In = Source();
  std::vector<TAlphaColor> Out(PixelCount);
  for (auto _ : State) {
    const TAlphaColor* P = In.data();
    for (int I = 0; I < PixelCount; ++I, P += Samples) {
      int64_t R = 0, G = 0, B = 0, A = 0, W = 0;
      for (int S = 0; S < Samples; ++S) {
        const uint32_t C = P[S];
        const int64_t Alpha = C >> 24;
        // Transparent samples count by their alpha, rounded down: 255 gives 256, 128 gives 128.
        const int64_t Eff = Mode == cbOpaque ? Weight : Alpha * Weight / 255;
        R += LinearTable[C & 0xFF] * Eff / 256;
        G += LinearTable[(C >> 8) & 0xFF] * Eff / 256;
        B += LinearTable[(C >> 16) & 0xFF] * Eff / 256;
        // Takes the plain weight, not Eff, so that A / W is the mean alpha.
        A += Alpha * Weight;
        W += Weight;
      }
      uint32_t Result;
      // Both scales lead to the same table index. For nine equal samples of linear value L, opaque
      // gives 9L * 64 / 2304 = L / 4; transparent at alpha 255 gives 9L * 16320 / 587520, also L /
      // 4.
      if (Mode == cbOpaque)
        Result = GammaTable[R * 64 / W] | (GammaTable[G * 64 / W] << 8) |
                 (GammaTable[B * 64 / W] << 16) | (uint32_t(A / W) << 24);
      else
        Result = GammaTable[R * 16320 / A] | (GammaTable[G * 16320 / A] << 8) |
                 (GammaTable[B * 16320 / A] << 16) | (uint32_t(A / W) << 24);
      Out[I] = Result;
    }
    benchmark::DoNotOptimize(Out.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * PixelCount);
}

void BM_ColorAverageOpaque(benchmark::State& State) { AverageWithAccumulator(State, cbOpaque); }
void BM_ColorAverageOpaqueByHand(benchmark::State& State) { AverageByHand(State, cbOpaque); }
void BM_ColorAverageTransparent(benchmark::State& State) {
  AverageWithAccumulator(State, cbTransparent);
}
void BM_ColorAverageTransparentByHand(benchmark::State& State) {
  AverageByHand(State, cbTransparent);
}

}  // namespace

// Each accumulator run is registered next to its hand-written counterpart, so the pairs are
// adjacent in the report.
BENCHMARK(BM_ColorAverageOpaque);
BENCHMARK(BM_ColorAverageOpaqueByHand);
BENCHMARK(BM_ColorAverageTransparent);
BENCHMARK(BM_ColorAverageTransparentByHand);
