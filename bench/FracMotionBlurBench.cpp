// Motion blur of a 512 x 512 float image with vectors of length 8 (25
// bilinear samples a pixel): the engine against a plain loop that does the
// same sampling and averaging in linear light with std::pow per channel.
// Target: at most 1.2x the plain loop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/FracLayerImage.h"
#include "engine/FracMotionBlur.h"

namespace {

// Both benchmarks blur the same pseudo-random pixels from MakePixels with the same vector. Engine
// copies them into a layer image and times only Process, while PlainLoop gathers samples along the
// vector into a TSum for each pixel. The pixel array is one row and column larger than the blurred
// area, and its stride of Size + 1 must be used wherever it is indexed.
constexpr int32_t Size = 512;
// Length 8 at 30 degrees, so that samples fall between pixels.
const double VX = 8 * std::cos(M_PI / 6), VY = 8 * std::sin(M_PI / 6);

std::vector<TFloatColor> MakePixels() {
  std::mt19937 Random(512);
  std::uniform_real_distribution<float> Unit(0, 1);
  std::vector<TFloatColor> P(size_t(Size + 1) * (Size + 1));
  for (TFloatColor& C : P) C = {Unit(Random), Unit(Random), Unit(Random), Unit(Random)};
  return P;
}

void Engine(benchmark::State& State) {
  const std::vector<TFloatColor> Pixels = MakePixels();
  TLayerImage Image;
  Image.SetFormat(lfFloatColor);
  Image.SetSize(Size + 1, Size + 1);
  for (int32_t Y = 0; Y <= Size; ++Y)
    for (int32_t X = 0; X <= Size; ++X) Image.SetPixelColor(X, Y, Pixels[size_t(Y) * (Size + 1) + X]);
  Image.NeedAntiAliasingData();
  TMotionBlurEngine E;
  E.SetWidth(Size);
  E.SetHeight(Size);
  E.SetBlendMode(cbTransparent);
  E.SetMotionScale(1);
  // The same vector at every corner matches the single direction of the plain loop.
  for (int32_t C = 0; C < MotionCornerCount; ++C) E.SetCornerMotion(TMotionCorner(C), TMotionVector{VX, VY});
  for (auto _ : State) {
    E.Process(Image);
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Size * Size);
}

// Linear light with std::pow, alpha-weighted (cbTransparent).
struct TSum {
  // R, G, B and A are weighted by alpha, W is not. An opaque and a fully transparent pixel of
  // equal weight thus keep the opaque colour, with alpha 1 / 2.
  double R = 0, G = 0, B = 0, A = 0, W = 0;
  void Add(const TFloatColor& C, double Weight) {
    const double A1 = std::clamp(C.Alpha, 0.0f, 1.0f), Wt = Weight * A1;
    R += std::pow(std::clamp(C.Red, 0.0f, 1.0f), 2.2) * Wt;
    G += std::pow(std::clamp(C.Green, 0.0f, 1.0f), 2.2) * Wt;
    B += std::pow(std::clamp(C.Blue, 0.0f, 1.0f), 2.2) * Wt;
    A += Wt;
    W += Weight;
  }
  TFloatColor Average() const {
    // Without any visible pixel the colour would be 0 / 0.
    if (A <= 0) return {0, 0, 0, 0};
    return {float(std::pow(R / A, 1 / 2.2)), float(std::pow(G / A, 1 / 2.2)), float(std::pow(B / A, 1 / 2.2)),
            float(A / W)};
  }
};

void PlainLoop(benchmark::State& State) {
  const std::vector<TFloatColor> Pixels = MakePixels();
  std::vector<TFloatColor> Out(size_t(Size) * Size);
  auto At = [&](int32_t X, int32_t Y) -> const TFloatColor& { return Pixels[size_t(Y) * (Size + 1) + X]; };
  auto Sample = [&](double X, double Y, TFloatColor& C) {
    // Samples off the area are skipped and add no weight, so pixels near the border average fewer
    // samples without darkening. The negated form also rejects NaN.
    if (!(X >= 0 && X <= Size - 1 && Y >= 0 && Y <= Size - 1)) return false;
    const int32_t IX = int32_t(X), IY = int32_t(Y);
    const double FX = X - IX, FY = Y - IY;
    // At X = 511 the fraction is 0, so the clamped neighbour has no weight and the extra column is
    // not read.
    const int32_t NX = std::min(IX + 1, Size - 1), NY = std::min(IY + 1, Size - 1);
    TSum S;
    S.Add(At(IX, IY), (1 - FX) * (1 - FY));
    S.Add(At(NX, IY), FX * (1 - FY));
    S.Add(At(IX, NY), (1 - FX) * FY);
    S.Add(At(NX, NY), FX * FY);
    C = S.Average();
    return true;
  };
  const double L = std::sqrt(VX * VX + VY * VY), Sigma = L / 2, DX = VX / L, DY = VY / L;
  // Sigma is 4, so N is min(12, 128) = 12: twelve steps each way plus the centre make the 25
  // samples.
  const int32_t N = int32_t(std::nearbyint(std::min(3 * Sigma, Size * 0.25)));
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Size; ++Y)
      for (int32_t X = 0; X < Size; ++X) {
        TSum S;
        // The centre always counts, so W is never zero even if every other sample is skipped.
        S.Add(At(X, Y), 1);
        TFloatColor C;
        for (int32_t I = 1; I <= N; ++I) {
          // Gaussian falloff, about 0.61 at step 4 and 0.011 at step 12.
          const double W = std::exp(-double(I) * I / (2 * Sigma * Sigma));
          if (Sample(X + I * DX, Y + I * DY, C)) S.Add(C, W);
          if (Sample(X - I * DX, Y - I * DY, C)) S.Add(C, W);
        }
        Out[size_t(Y) * Size + X] = S.Average();
      }
    benchmark::DoNotOptimize(Out.data());
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * Size * Size);
}

}  // namespace

BENCHMARK(Engine)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(PlainLoop)->Unit(benchmark::kMillisecond)->MinTime(2);
