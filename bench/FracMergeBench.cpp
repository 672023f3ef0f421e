// Merging 1920-pixel rows with a merge mode (multiply, screen, hue) and then
// compositing over the row below, as a merge engine does per layer: the table
// routines against a naive per-pixel loop that divides by 255 (and by 60 in
// the HSL conversion), and the float routines against a naive float loop.
// Targets: 8-bit at most 1.0x, float at most 1.3x the naive loop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/FracMerge.h"
#include "engine/FracMergeFloat.h"

namespace {

constexpr int32_t RowLength = 1920;
constexpr int32_t Rows = 64;

struct TRows {
  std::vector<TAlphaColor> Below, Layer;
  std::vector<TFloatColor> FBelow, FLayer;
};

const TRows& Source() {
  // Built once, on the first call, and shared by all benchmarks. The fixed seed gives each run the
  // same pixels, and the callers fetch the data before their timed loops.
  static const TRows Result = [] {
    std::mt19937 Random(1920);
    TRows R;
    const size_t N = size_t(RowLength) * Rows;
    R.Below.resize(N);
    R.Layer.resize(N);
    R.FBelow.resize(N);
    R.FLayer.resize(N);
    for (size_t I = 0; I < N; ++I) {
      // One 32-bit random number fills all four channels, so alpha varies as much as the colours
      // and the compositing sees partly transparent pixels on both sides.
      R.Below[I] = Random();
      R.Layer[I] = Random();
      R.FBelow[I] = AlphaColorToFloatColor(R.Below[I]);
      R.FLayer[I] = AlphaColorToFloatColor(R.Layer[I]);
    }
    return R;
  }();
  return Result;
}

// --- the naive 8-bit loop --------------------------------------------------------

inline int32_t Mul(int32_t A, int32_t B) { return (A * B + 127) / 255; }

struct THSL {
  int32_t H, S, L;
};

// H runs from 0 to 359, S and L from 0 to 255. For (200, 100, 50): D = 150, L = 125, H = 60 - 40 =
// 20 and S = 255 * 150 / 250 = 153. NaiveFromHSL turns these back into the same colour.
THSL NaiveToHSL(int32_t R, int32_t G, int32_t B) {
  const int32_t Mn = std::min({R, G, B}), Mx = std::max({R, G, B});
  THSL Result{0, 0, (Mn + Mx) / 2};
  const int32_t D = Mx - Mn;
  // Greys have no spread, and D is a divisor in the hue below. They leave with hue 0 and
  // saturation 0, so a grey layer pixel passes on hue 0 in hue mode.
  if (Result.L == 0 || D == 0) return Result;
  // The largest channel picks a third of the circle and the smallest picks the half of it. The
  // remainder is needed for G = B under a larger R, where 300 + 60 = 360 has to become 0.
  if (R == Mx)
    Result.H = G == Mn ? (300 + 60 * (R - B) / D) % 360 : 60 - 60 * (R - G) / D;
  else if (G == Mx)
    Result.H = B == Mn ? 60 + 60 * (G - R) / D : 180 - 60 * (G - B) / D;
  else
    Result.H = R == Mn ? 180 + 60 * (B - G) / D : 300 - 60 * (B - R) / D;
  Result.S = Result.L <= 127 ? 255 * D / (Mx + Mn) : 255 * D / (510 - Mx - Mn);
  return Result;
}

uint32_t NaiveFromHSL(const THSL& C) {
  // V is the largest channel and M, below, the smallest. H = 20, S = 153, L = 125 gives V = 125 *
  // 408 / 255 = 200, M = 50 and F = 150 * 20 / 60 = 50.
  const int32_t V = C.L <= 127 ? C.L * (255 + C.S) / 255 : C.L + C.S - Mul(C.L, C.S);
  if (V == 0) return 0;
  const int32_t M = 2 * C.L - V, F = (V - M) * (C.H % 60) / 60;
  int32_t R, G, B;
  switch (C.H / 60) {
    case 0: R = V, G = M + F, B = M; break;
    case 1: R = V - F, G = V, B = M; break;
    case 2: R = M, G = V, B = M + F; break;
    case 3: R = M, G = V - F, B = V; break;
    case 4: R = M + F, G = M, B = V; break;
    default: R = V, G = M, B = V - F; break;
  }
  // Red goes in the low byte, the order in which NaiveRow unpacks it.
  return uint32_t(R) | uint32_t(G) << 8 | uint32_t(B) << 16;
}

void NaiveRow(const uint8_t* B, uint8_t* L, int32_t Count, TMergeMode Mode) {
  for (int32_t I = 0; I < Count; ++I, B += 4, L += 4) {
    if (Mode == mmHue) {
      const THSL Up = NaiveToHSL(L[0], L[1], L[2]);
      THSL Down = NaiveToHSL(B[0], B[1], B[2]);
      // Hue comes from the layer; saturation and lightness stay those of the row below.
      Down.H = Up.H;
      const uint32_t C = NaiveFromHSL(Down);
      L[0] = uint8_t(C), L[1] = uint8_t(C >> 8), L[2] = uint8_t(C >> 16);
    } else {
      // Any mode other than hue and multiply is treated as screen: invert both, multiply, invert
      // back. 200 over 100 gives 255 - Mul(55, 155) = 222.
      for (int C = 0; C < 3; ++C)
        L[C] = uint8_t(Mode == mmMultiply ? Mul(L[C], B[C]) : 255 - Mul(255 - L[C], 255 - B[C]));
    }
    // Over the row below.
    const int32_t LA = L[3], BA = B[3], A = BA + LA - Mul(LA, BA);
    // W is the layer's share of the combined alpha, in 255ths. Two alphas of 128 give A = 192 and
    // W = 170, leaving 85 for the row below. A is 0 when both pixels are fully transparent, and
    // the test avoids that division.
    const int32_t W = A == 0 ? 0 : (255 * LA + A / 2) / A;
    for (int C = 0; C < 3; ++C) L[C] = uint8_t(Mul(L[C], W) + Mul(B[C], 255 - W));
    L[3] = uint8_t(A);
  }
}

void Merge8(benchmark::State& State, TMergeMode Mode, bool Naive) {
  const TRows& R = Source();
  std::vector<TAlphaColor> Work(RowLength);
  for (auto _ : State) {
    for (int32_t Row = 0; Row < Rows; ++Row) {
      const TAlphaColor* Below = R.Below.data() + size_t(Row) * RowLength;
      // Merging overwrites the layer row, so each pass starts from a fresh copy; otherwise later
      // iterations would merge their own results. Both variants pay for the copy inside the timed
      // loop.
      std::memcpy(Work.data(), R.Layer.data() + size_t(Row) * RowLength, RowLength * sizeof(TAlphaColor));
      if (Naive) {
        NaiveRow(reinterpret_cast<const uint8_t*>(Below), reinterpret_cast<uint8_t*>(Work.data()), RowLength, Mode);
      } else {
        // The routines take two passes over the row, merge and then composite, where NaiveRow does
        // both per pixel.
        MergeColorRow(Below, Work.data(), RowLength, Mode);
        BlendOverColorRow(Below, Work.data(), RowLength);
      }
      benchmark::DoNotOptimize(Work.data());
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * RowLength * Rows);
}

// --- the naive float loop --------------------------------------------------------

void NaiveHue(const TFloatColor& Up, TFloatColor& Out, const TFloatColor& Down) {
  auto ToHSL = [](float R, float G, float B, float& H, float& S, float& L) {
    const float Mn = std::min({R, G, B}), Mx = std::max({R, G, B}), D = Mx - Mn;
    // Hue here counts sectors from 0 up to 6 instead of degrees. H and S are cleared before the
    // early return, so greys and black come out with defined values.
    L = (Mn + Mx) / 2;
    H = S = 0;
    if (L <= 0 || D <= 0) return;
    if (R == Mx)
      H = G == Mn ? 5 + (R - B) / D : 1 - (R - G) / D;
    else if (G == Mx)
      H = B == Mn ? 1 + (G - R) / D : 3 - (G - B) / D;
    else
      H = R == Mn ? 3 + (B - G) / D : 5 - (B - R) / D;
    if (H >= 6) H -= 6;
    // The inner test keeps the divisor positive should Mn + Mx reach 2; S is then 1.
    S = L <= 0.5f ? D / (Mn + Mx) : (2 - Mx - Mn > 0 ? D / (2 - Mx - Mn) : 1);
  };
  float HU, SU, LU, H, S, L;
  // Up and Out are the same object when called from NaiveFloatRow, so both conversions must finish
  // before the first write to Out.
  ToHSL(Up.Red, Up.Green, Up.Blue, HU, SU, LU);
  ToHSL(Down.Red, Down.Green, Down.Blue, H, S, L);
  H = HU;
  const float V = L < 0.5f ? (1 + S) * L : L + S - L * S;
  if (V <= 0) {
    Out.Red = Out.Green = Out.Blue = 0;
    return;
  }
  const float M = 2 * L - V;
  // Truncation gives the sector, the rest the position in it. H = 1.25 with V = 0.8 and M = 0.2
  // gives sector 1 and F = 0.15, so red falls to 0.65.
  const int Sector = int(H);
  const float F = (H - Sector) * (V - M);
  switch (Sector) {
    case 0: Out.Red = V, Out.Green = M + F, Out.Blue = M; break;
    case 1: Out.Red = V - F, Out.Green = V, Out.Blue = M; break;
    case 2: Out.Red = M, Out.Green = V, Out.Blue = M + F; break;
    case 3: Out.Red = M, Out.Green = V - F, Out.Blue = V; break;
    case 4: Out.Red = M + F, Out.Green = M, Out.Blue = V; break;
    default: Out.Red = V, Out.Green = M, Out.Blue = V - F; break;
  }
}

void NaiveFloatRow(const TFloatColor* B, TFloatColor* L, int32_t Count, TMergeMode Mode) {
  for (int32_t I = 0; I < Count; ++I) {
    if (Mode == mmHue) {
      NaiveHue(L[I], L[I], B[I]);
    } else if (Mode == mmMultiply) {
      L[I].Red *= B[I].Red, L[I].Green *= B[I].Green, L[I].Blue *= B[I].Blue;
    } else {
      L[I].Red = 1 - (1 - B[I].Red) * (1 - L[I].Red);
      L[I].Green = 1 - (1 - B[I].Green) * (1 - L[I].Green);
      L[I].Blue = 1 - (1 - B[I].Blue) * (1 - L[I].Blue);
    }
    // The float form of the 8-bit compositing: two alphas of 0.5 give A = 0.75 and W = 2/3. W is 0
    // when A is 0, which avoids dividing by it.
    const float LA = L[I].Alpha, A = LA + B[I].Alpha - LA * B[I].Alpha, W = A > 0 ? LA / A : 0;
    L[I].Red = L[I].Red * W + B[I].Red * (1 - W);
    L[I].Green = L[I].Green * W + B[I].Green * (1 - W);
    L[I].Blue = L[I].Blue * W + B[I].Blue * (1 - W);
    L[I].Alpha = A;
  }
}

void MergeFloat(benchmark::State& State, TMergeMode Mode, bool Naive) {
  const TRows& R = Source();
  std::vector<TFloatColor> Work(RowLength);
  for (auto _ : State) {
    for (int32_t Row = 0; Row < Rows; ++Row) {
      const TFloatColor* Below = R.FBelow.data() + size_t(Row) * RowLength;
      std::memcpy(Work.data(), R.FLayer.data() + size_t(Row) * RowLength, RowLength * sizeof(TFloatColor));
      if (Naive) {
        NaiveFloatRow(Below, Work.data(), RowLength, Mode);
      } else {
        MergeFloatColorRow(Below, Work.data(), RowLength, Mode);
        BlendOverFloatColorRow(Below, Work.data(), RowLength);
      }
      benchmark::DoNotOptimize(Work.data());
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * RowLength * Rows);
}

}  // namespace

// The last argument selects the naive loop, so each pair runs the same mode on the same pixels and
// its items per second compare directly.
BENCHMARK_CAPTURE(Merge8, Multiply_Tables, mmMultiply, false);
BENCHMARK_CAPTURE(Merge8, Multiply_Naive, mmMultiply, true);
BENCHMARK_CAPTURE(Merge8, Screen_Tables, mmScreen, false);
BENCHMARK_CAPTURE(Merge8, Screen_Naive, mmScreen, true);
BENCHMARK_CAPTURE(Merge8, Hue_Tables, mmHue, false);
BENCHMARK_CAPTURE(Merge8, Hue_Naive, mmHue, true);
BENCHMARK_CAPTURE(MergeFloat, Multiply_Routines, mmMultiply, false);
BENCHMARK_CAPTURE(MergeFloat, Multiply_Naive, mmMultiply, true);
BENCHMARK_CAPTURE(MergeFloat, Screen_Routines, mmScreen, false);
BENCHMARK_CAPTURE(MergeFloat, Screen_Naive, mmScreen, true);
BENCHMARK_CAPTURE(MergeFloat, Hue_Routines, mmHue, false);
BENCHMARK_CAPTURE(MergeFloat, Hue_Naive, mmHue, true);
