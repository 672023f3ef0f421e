// Merging four opaque layers (normal at the bottom, then multiply, screen at
// opacity 70 and hue) over 1920-pixel rows: the merge engines' walk with
// their row routines against naive per-pixel loops over the same layer
// images, the 8-bit one dividing by 255 (and by 60 in the HSL conversion),
// the float one in plain float arithmetic. Targets: the 8-bit engine at
// most 1.0x, the float engine at most 1.3x its naive loop.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <random>
#include <vector>

#include "engine/FracLayerImage.h"
#include "engine/FracMergeEngine.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

// Merge8 and MergeFloat each build one TStack of random opaque pixels and then time either an
// engine's MergeItems or a naive row function over the same rows. The naive functions take their
// pixels straight from TStack::Images, bottom layer first, while the engines are handed the layer
// list, which is top first. Both naive loops have the four blend steps written out in the order of
// Modes, so a change to Modes or LayerCount must be repeated in NaiveRow and NaiveFloatRow, or the
// two sides no longer do the same work.
constexpr int32_t RowLength = 1920;
constexpr int32_t Rows = 32;
// In percent. Both naive loops turn it into 70 * 255 / 100 = 178 steps of 255.
constexpr int32_t ScreenOpacity = 70;
// The layers from the bottom up.
constexpr TMergeMode Modes[] = {mmNormal, mmMultiply, mmScreen, mmHue};
constexpr int32_t LayerCount = 4;

// The stack, top first in the list, its images in one format.
class TStack {
public:
  explicit TStack(TLayerImageFormat Format) {
    // The fixed seed gives every stack the same pixel sequence, whichever format it is built in.
    std::mt19937 Random(1920);
    // Counting down while adding at the end of the list puts the hue layer at list index 0 and the
    // normal layer last, whereas Images[I] keeps the bottom-first index of Modes.
    for (int32_t I = LayerCount - 1; I >= 0; --I) {
      TTestLayer* Layer = Tree.AddLayer(Tree.Layers, Tree.Layers.GetCount(), "Layer");
      Layer->Image.SetFormat(Format);
      Layer->Image.SetSize(RowLength, Rows);
      for (int32_t Y = 0; Y < Rows; ++Y)
        for (int32_t X = 0; X < RowLength; ++X)
          Layer->Image.SetPixelColor(X, Y, AlphaColorToFloatColor(Random() | 0xFF000000u));
      Layer->GetMergeMode()->SetValue(Modes[I]);
      if (Modes[I] == mmScreen) Layer->GetOpacity()->SetValue(ScreenOpacity);
      Images[I] = &Layer->Image;
    }
  }

  // What the display's direct row source does for a colour image.
  void Read(TFractalMergeEngine*, TLayerItem* Item, int32_t X, int32_t Y, int32_t Count, TAlphaColor* Row,
            TMergeOptions) {
    // The reference cast throws std::bad_cast if the item is not a layer.
    TLayerImage& Image = dynamic_cast<ILayer&>(*Item).GetImage();
    std::lock_guard Guard(Image);
    // Holds only for images with 4-byte pixels, so this handler is attached in Merge8 and not for
    // the float stack.
    std::memcpy(Row, Image.GetPixelPtr(X, Y), size_t(Count) * sizeof(TAlphaColor));
  }

  // Owns the layers that Images points into, so those pointers are good only as long as the tree
  // keeps its layers.
  TTestTree Tree;
  // Bottom first.
  TLayerImage* Images[LayerCount] = {};
};

// --- the naive 8-bit loop --------------------------------------------------------

inline int32_t Mul(int32_t A, int32_t B) { return (A * B + 127) / 255; }

// H is in whole degrees from 0 to 359, S and L run from 0 to 255.
struct THSL {
  int32_t H, S, L;
};

THSL NaiveToHSL(int32_t R, int32_t G, int32_t B) {
  const int32_t Mn = std::min({R, G, B}), Mx = std::max({R, G, B});
  THSL Result{0, 0, (Mn + Mx) / 2};
  const int32_t D = Mx - Mn;
  // Greys leave here with H and S zero, which also keeps D out of the divisions below as a zero. A
  // grey hue layer therefore passes on hue 0, red.
  if (Result.L == 0 || D == 0) return Result;
  if (R == Mx)
    Result.H = G == Mn ? (300 + 60 * (R - B) / D) % 360 : 60 - 60 * (R - G) / D;
  else if (G == Mx)
    Result.H = B == Mn ? 60 + 60 * (G - R) / D : 180 - 60 * (G - B) / D;
  else
    Result.H = R == Mn ? 180 + 60 * (B - G) / D : 300 - 60 * (B - R) / D;
  // For 200, 100, 50: L is 125, D is 150, H is 60 - 40 = 20 and S is 255 * 150 / 250 = 153.
  Result.S = Result.L <= 127 ? 255 * D / (Mx + Mn) : 255 * D / (510 - Mx - Mn);
  return Result;
}

void NaiveFromHSL(const THSL& C, uint8_t* Out) {
  // V is the largest channel and M below the smallest. H 20, S 153, L 125 gives V = 125 * 408 /
  // 255 = 200, M = 50 and F = 150 * 20 / 60 = 50, so case 0 returns 200, 100, 50.
  const int32_t V = C.L <= 127 ? C.L * (255 + C.S) / 255 : C.L + C.S - Mul(C.L, C.S);
  if (V == 0) {
    Out[0] = Out[1] = Out[2] = 0;
    return;
  }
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
  Out[0] = uint8_t(R), Out[1] = uint8_t(G), Out[2] = uint8_t(B);
}

void NaiveRow(const TStack& Stack, int32_t Y, uint8_t* Out) {
  const uint8_t* Layer[LayerCount];
  for (int32_t I = 0; I < LayerCount; ++I) Layer[I] = Stack.Images[I]->GetPixelPtr(0, Y);
  const int32_t Op = ScreenOpacity * 255 / 100;
  for (int32_t X = 0; X < RowLength; ++X, Out += 4) {
    const int32_t P = 4 * X;
    // The fourth byte stays 255 to the end, since each later step writes only the first three.
    uint8_t C[4] = {Layer[0][P], Layer[0][P + 1], Layer[0][P + 2], 255};
    for (int32_t K = 0; K < 3; ++K) C[K] = uint8_t(Mul(Layer[1][P + K], C[K]));
    for (int32_t K = 0; K < 3; ++K) {
      const int32_t Screen = 255 - Mul(255 - Layer[2][P + K], 255 - C[K]);
      // The two weights, 77 and 178, add up to 255, so the sum cannot overflow a byte. With 100
      // below and 200 in the layer, Screen is 222 and the result 30 + 155 = 185.
      C[K] = uint8_t(Mul(C[K], 255 - Op) + Mul(Screen, Op));
    }
    const THSL Up = NaiveToHSL(Layer[3][P], Layer[3][P + 1], Layer[3][P + 2]);
    THSL Down = NaiveToHSL(C[0], C[1], C[2]);
    // Only the hue comes from the top layer; saturation and lightness stay those of the merged
    // layers below.
    Down.H = Up.H;
    NaiveFromHSL(Down, C);
    std::memcpy(Out, C, 4);
  }
}

void Merge8(benchmark::State& State, bool Naive) {
  // Static, so the pixels are made once, outside the timed loop, and shared by the engine and
  // naive runs.
  static TStack Stack(lfColor);
  TFractalMergeEngine Engine;
  Engine.SetRowWidth(RowLength);
  Engine.OnReadLayerRow = TReadLayerRowEvent(&Stack, &TStack::Read);
  std::vector<TAlphaColor> Out(RowLength);
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Rows; ++Y) {
      if (Naive) {
        NaiveRow(Stack, Y, reinterpret_cast<uint8_t*>(Out.data()));
        benchmark::DoNotOptimize(Out.data());
      } else {
        void* Row = nullptr;
        Engine.MergeItems(Stack.Tree.Layers, 0, Y, RowLength, Row, mbBlocks, {moUseMaskOnly});
        // Keeps the compiler from dropping the merge as unused work.
        benchmark::DoNotOptimize(Row);
      }
    }
    benchmark::ClobberMemory();
  }
  // Counts pixels, 61440 an iteration, so the rates of both variants compare directly.
  State.SetItemsProcessed(State.iterations() * RowLength * Rows);
}

// --- the naive float loop --------------------------------------------------------

void NaiveHue(const TFloatColor& Up, TFloatColor& Down) {
  auto ToHSL = [](float R, float G, float B, float& H, float& S, float& L) {
    const float Mn = std::min({R, G, B}), Mx = std::max({R, G, B}), D = Mx - Mn;
    L = (Mn + Mx) / 2;
    H = S = 0;
    if (L <= 0 || D <= 0) return;
    if (R == Mx)
      H = G == Mn ? 5 + (R - B) / D : 1 - (R - G) / D;
    else if (G == Mx)
      H = B == Mn ? 1 + (G - R) / D : 3 - (G - B) / D;
    else
      H = R == Mn ? 3 + (B - G) / D : 5 - (B - R) / D;
    // Pure red gives 5 + 1 = 6, which must wrap to 0 to reach case 0 and not the default.
    if (H >= 6) H -= 6;
    // The inner test matters for channels above 1, where the divisor can reach zero or less.
    S = L <= 0.5f ? D / (Mn + Mx) : (2 - Mx - Mn > 0 ? D / (2 - Mx - Mn) : 1);
  };
  float HU, SU, LU, H, S, L;
  ToHSL(Up.Red, Up.Green, Up.Blue, HU, SU, LU);
  ToHSL(Down.Red, Down.Green, Down.Blue, H, S, L);
  H = HU;
  const float V = L < 0.5f ? (1 + S) * L : L + S - L * S;
  if (V <= 0) {
    Down.Red = Down.Green = Down.Blue = 0;
    return;
  }
  const float M = 2 * L - V;
  const int Sector = int(H);
  // For 0.8, 0.4, 0.2 the hue is 1/3, V - M is 0.6 and F is 0.2, which gives green back as 0.4.
  const float F = (H - Sector) * (V - M);
  switch (Sector) {
    case 0: Down.Red = V, Down.Green = M + F, Down.Blue = M; break;
    case 1: Down.Red = V - F, Down.Green = V, Down.Blue = M; break;
    case 2: Down.Red = M, Down.Green = V, Down.Blue = M + F; break;
    case 3: Down.Red = M, Down.Green = V - F, Down.Blue = V; break;
    case 4: Down.Red = M + F, Down.Green = M, Down.Blue = V; break;
    default: Down.Red = V, Down.Green = M, Down.Blue = V - F; break;
  }
}

void NaiveFloatRow(const TStack& Stack, int32_t Y, TFloatColor* Out) {
  const TFloatColor* Layer[LayerCount];
  for (int32_t I = 0; I < LayerCount; ++I)
    Layer[I] = reinterpret_cast<const TFloatColor*>(Stack.Images[I]->GetPixelPtr(0, Y));
  // 178 / 255, about 0.698 and not 0.7, to match the opacity step of the 8-bit loop.
  const float Op = float((ScreenOpacity * 255 / 100) / 255.0);
  for (int32_t X = 0; X < RowLength; ++X) {
    TFloatColor C = Layer[0][X];
    C.Red *= Layer[1][X].Red, C.Green *= Layer[1][X].Green, C.Blue *= Layer[1][X].Blue;
    const TFloatColor& S = Layer[2][X];
    C.Red = C.Red * (1 - Op) + (1 - (1 - C.Red) * (1 - S.Red)) * Op;
    C.Green = C.Green * (1 - Op) + (1 - (1 - C.Green) * (1 - S.Green)) * Op;
    C.Blue = C.Blue * (1 - Op) + (1 - (1 - C.Blue) * (1 - S.Blue)) * Op;
    NaiveHue(Layer[3][X], C);
    C.Alpha = 1;
    Out[X] = C;
  }
}

void MergeFloat(benchmark::State& State, bool Naive) {
  static TStack Stack(lfFloatColor);
  TRenderMergeEngine Engine;
  Engine.SetRowWidth(RowLength);
  std::vector<TFloatColor> Out(RowLength);
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Rows; ++Y) {
      if (Naive) {
        NaiveFloatRow(Stack, Y, Out.data());
        benchmark::DoNotOptimize(Out.data());
      } else {
        void* Row = nullptr;
        Engine.MergeItems(Stack.Tree.Layers, 0, Y, RowLength, Row, mbTransparent, {});
        benchmark::DoNotOptimize(Row);
      }
    }
    benchmark::ClobberMemory();
  }
  State.SetItemsProcessed(State.iterations() * RowLength * Rows);
}

}  // namespace

BENCHMARK_CAPTURE(Merge8, Engine, false);
BENCHMARK_CAPTURE(Merge8, Naive, true);
BENCHMARK_CAPTURE(MergeFloat, Engine, false);
BENCHMARK_CAPTURE(MergeFloat, Naive, true);
