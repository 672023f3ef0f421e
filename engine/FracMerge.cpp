/*
 * Combines a row of layer pixels with the row below it, writing the result over the layer row. The
 * arithmetic on channels is mostly done by lookup in tables that are filled during static
 * initialisation. MergeColorRow applies a merge mode to the three colour channels and leaves alpha
 * alone; the blend routines then mix colours by weight. BlendOverColorRow takes its weight from
 * the layer's alpha, so opacity and masks have to be worked into that alpha before it runs.
 */
#include "engine/FracMerge.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdlib>

uint8_t MultiplyTable[256][256];
// Indexed by the alpha below, then the layer's alpha; gives the layer's share of the mixed colour.
// Over an opaque pixel it is the layer's alpha itself, over a fully transparent one 255, and for
// 128 over 128 it is 170.
uint8_t AlphaBlendTable[256][256];
uint8_t Mod60Table[512];
// MergeHSLToRGB looks up at most 255 x 59 = 15045 here, whose quotient 250 still fits a byte.
uint8_t Div60Table[16384];

void InitMergeTables() {
  for (int32_t I = 0; I < 256; ++I)
    for (int32_t J = 0; J < 256; ++J)
      MultiplyTable[I][J] = static_cast<uint8_t>(std::lround(I * J / 255.0));
  for (int32_t J = 0; J < 256; ++J) {
    // A transparent layer pixel has no share. Setting this apart also avoids 0 / 0 when both
    // alphas are 0; from K = 1 on the divisor is at least K.
    AlphaBlendTable[J][0] = 0;
    for (int32_t K = 1; K < 256; ++K)
      AlphaBlendTable[J][K] = static_cast<uint8_t>(std::lround(K / (J + K - J * K / 255.0) * 255.0));
  }
  for (int32_t K = 0; K < 512; ++K) Mod60Table[K] = static_cast<uint8_t>(K % 60);
  for (int32_t K = 0; K < 16384; ++K) Div60Table[K] = static_cast<uint8_t>(K / 60);
}

namespace {

// The tables exist before any thread that merges.
const bool MergeTablesReady = (InitMergeTables(), true);

// Channel bytes of a row pixel: 0 red, 1 green, 2 blue, 3 alpha.
inline uint8_t* Bytes(TAlphaColor* Row) { return reinterpret_cast<uint8_t*>(Row); }
inline const uint8_t* Bytes(const TAlphaColor* Row) { return reinterpret_cast<const uint8_t*>(Row); }

// Opacity, weight and alpha arguments index the tables: a value outside a byte
// would read beyond them.
inline int32_t ByteArgument(int32_t Value) {
  assert(Value >= 0 && Value <= 255 && "opacity, weight and alpha arguments are 0..255");
  return std::clamp(Value, 0, 255);
}

// Picks one factor's row of the table, so that M(I)[x] is x scaled by I / 255.
inline const uint8_t* M(int32_t I) { return MultiplyTable[I]; }

// Merge receives the layer's byte first and the one below second, which matters for modes that are
// not symmetric. Byte 3, alpha, is not touched.
template <class F>
void ForChannels(const TAlphaColor* B, TAlphaColor* L, int32_t Count, F Merge) {
  const uint8_t* Below = Bytes(B);
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I, Below += 4, Layer += 4) {
    Layer[0] = Merge(Layer[0], Below[0]);
    Layer[1] = Merge(Layer[1], Below[1]);
    Layer[2] = Merge(Layer[2], Below[2]);
  }
}

enum THSLPart : uint8_t { hpHue, hpSaturation, hpLightness };

// The HSL modes: each part from the layer or from below, or the sum rule of
// mmHSLAddition.
void MergeHSLRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count, TMergeMode Mode) {
  const uint8_t* Below = Bytes(B);
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I, Below += 4, Layer += 4) {
    const TMergeHSL Up = MergeRGBToHSL(Layer[0], Layer[1], Layer[2]);
    const TMergeHSL Down = MergeRGBToHSL(Below[0], Below[1], Below[2]);
    TMergeHSL R = Down;
    switch (Mode) {
      case mmHue: R.Hue = Up.Hue; break;
      case mmSaturation: R.Saturation = Up.Saturation; break;
      case mmColor:
        R.Hue = Up.Hue;
        R.Saturation = Up.Saturation;
        break;
      case mmLuminance: R.Lightness = Up.Lightness; break;
      default:  // mmHSLAddition
        R.Hue = Up.Hue + Down.Hue;
        // Both hues are below 360, so one subtraction is enough: 300 + 100 becomes 40.
        if (R.Hue >= 360) R.Hue -= 360;
        // 128 is neutral: a layer value of 128 leaves the one below unchanged, and 200 with 100
        // gives 172.
        R.Saturation = std::clamp(Up.Saturation + Down.Saturation - 128, 0, 255);
        R.Lightness = std::clamp(Up.Lightness + Down.Lightness - 128, 0, 255);
        break;
    }
    const TAlphaColor C = MergeHSLToRGB(R);
    Layer[0] = static_cast<uint8_t>(C);
    Layer[1] = static_cast<uint8_t>(C >> 8);
    Layer[2] = static_cast<uint8_t>(C >> 16);
  }
}

}  // namespace

// Hue comes out as 0..359, saturation and lightness as 0..255, in integer arithmetic. For (200,
// 100, 50) the lightness is 125, the hue 60 - 60 x 100 / 150 = 20 and the saturation 255 x 150 /
// 250 = 153.
TMergeHSL MergeRGBToHSL(int32_t R, int32_t G, int32_t B) {
  const int32_t Mn = std::min({R, G, B}), Mx = std::max({R, G, B});
  TMergeHSL Result{0, 0, (Mn + Mx) / 2};
  const int32_t D = Mx - Mn;
  // Greys and near-black have hue and saturation 0; returning here also keeps D and the divisors
  // below from being 0.
  if (Result.Lightness == 0 || D == 0) return Result;
  if (R == Mx) {
    if (G == Mn) {
      Result.Hue = 300 + 60 * (R - B) / D;
      // Pure red, with G and B both smallest, arrives here as 360, which is outside the six
      // sectors.
      if (Result.Hue == 360) Result.Hue = 0;
    } else {
      Result.Hue = 60 - 60 * (R - G) / D;
    }
  } else if (G == Mx) {
    Result.Hue = B == Mn ? 60 + 60 * (G - R) / D : 180 - 60 * (G - B) / D;
  } else {
    Result.Hue = R == Mn ? 180 + 60 * (B - G) / D : 300 - 60 * (B - R) / D;
  }
  Result.Saturation = Result.Lightness <= 127 ? 255 * D / (Mx + Mn) : 255 * D / (510 - Mx - Mn);
  return Result;
}

// Rebuilds the largest channel V and the smallest Mn, then places the third by the hue, which has
// to be 0..359. Hue 20, saturation 153, lightness 125 give V = 200, Mn = 50 and F = 150 x 20 / 60
// = 50, so (200, 100, 50) again. The alpha byte of the result is 0.
TAlphaColor MergeHSLToRGB(const TMergeHSL& HSL) {
  const int32_t Lt = HSL.Lightness, S = HSL.Saturation;
  const int32_t V = Lt <= 127 ? Lt * (255 + S) / 255 : Lt + S - MultiplyTable[Lt][S];
  if (V == 0) return 0;
  // Lightness is the midpoint of the largest and smallest channel.
  const int32_t Mn = 2 * Lt - V;
  const int32_t F = Div60Table[(V - Mn) * Mod60Table[HSL.Hue]];
  int32_t R, G, B;
  switch (Div60Table[HSL.Hue]) {
    case 0: R = V, G = Mn + F, B = Mn; break;
    case 1: R = V - F, G = V, B = Mn; break;
    case 2: R = Mn, G = V, B = Mn + F; break;
    case 3: R = Mn, G = V - F, B = V; break;
    case 4: R = Mn + F, G = Mn, B = V; break;
    default: R = V, G = Mn, B = V - F; break;
  }
  return static_cast<uint32_t>(R) | (static_cast<uint32_t>(G) << 8) | (static_cast<uint32_t>(B) << 16);
}

void MultiplyAlphaColorRow(TAlphaColor* L, const TAlphaColor* K, int32_t Count) {
  uint8_t* Layer = Bytes(L);
  const uint8_t* Mask = Bytes(K);
  for (int32_t I = 0; I < Count; ++I) Layer[4 * I + 3] = MultiplyTable[Layer[4 * I + 3]][Mask[4 * I + 3]];
}

void BlendUnderColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count) {
  const uint8_t* Below = Bytes(B);
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I, Below += 4, Layer += 4) {
    const uint8_t* Up = M(Layer[3]);
    const uint8_t* Down = M(255 - Layer[3]);
    // The two weights add up to 255 and a product never exceeds its weight, so the sum fits a
    // byte. With alpha 64, 200 over 100 gives 50 + 75 = 125.
    for (int C = 0; C < 3; ++C) Layer[C] = static_cast<uint8_t>(Up[Layer[C]] + Down[Below[C]]);
  }
}

// A mask alpha of 255 keeps the layer's colour and 0 takes the plain one; the layer's own alpha
// stays.
void BlendWithMaskColorRow(const TAlphaColor* P, TAlphaColor* L, const TAlphaColor* K, int32_t Count) {
  const uint8_t* Plain = Bytes(P);
  const uint8_t* Mask = Bytes(K);
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I, Plain += 4, Mask += 4, Layer += 4) {
    const uint8_t* Up = M(Mask[3]);
    const uint8_t* Down = M(255 - Mask[3]);
    for (int C = 0; C < 3; ++C) Layer[C] = static_cast<uint8_t>(Up[Layer[C]] + Down[Plain[C]]);
  }
}

void BlendOverColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count) {
  const uint8_t* Below = Bytes(B);
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I, Below += 4, Layer += 4) {
    const int32_t LA = Layer[3], BA = Below[3];
    const int32_t W = AlphaBlendTable[BA][LA];
    const uint8_t* Up = M(W);
    const uint8_t* Down = M(255 - W);
    Layer[0] = static_cast<uint8_t>(Up[Layer[0]] + Down[Below[0]]);
    Layer[1] = static_cast<uint8_t>(Up[Layer[1]] + Down[Below[1]]);
    Layer[2] = static_cast<uint8_t>(Up[Layer[2]] + Down[Below[2]]);
    // Alphas combine as a + b - a x b / 255: 128 over 128 gives 192.
    Layer[3] = static_cast<uint8_t>(BA + LA - MultiplyTable[LA][BA]);
  }
}

void ApplyOpacityColorRow(TAlphaColor* L, int32_t Count, int32_t Opacity) {
  const uint8_t* Op = M(ByteArgument(Opacity));
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I) Layer[4 * I + 3] = Op[Layer[4 * I + 3]];
}

// Weight 255 keeps the layer's colours, 0 takes those below; alpha is not faded.
void CrossFadeColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count, int32_t Weight) {
  const int32_t W = ByteArgument(Weight);
  const uint8_t* Up = M(W);
  const uint8_t* Down = M(255 - W);
  ForChannels(B, L, Count, [&](uint8_t Lc, uint8_t Bc) { return static_cast<uint8_t>(Down[Bc] + Up[Lc]); });
}

void AlphaToGrayColorRow(TAlphaColor* L, int32_t Count) {
  // Multiplying by 0x010101 repeats the alpha in all three colour bytes: 0x80 becomes 0x808080,
  // then made opaque.
  for (int32_t I = 0; I < Count; ++I) L[I] = (L[I] >> 24) * 0x010101u | 0xFF000000u;
}

void FillCheckerColorRow(TAlphaColor* L, int32_t X, int32_t Y, int32_t Count, bool Fast) {
  constexpr TAlphaColor Light = 0x00FFFFFF, Grey = 0x00C0C0C0;
  // The column arithmetic wraps like the machine's: no overflow for any X.
  const uint32_t Start = static_cast<uint32_t>(X);
  if (Fast) {
    // Here a square is 4 columns wide and 8 values of Y high. Adding RowBit shifts every second
    // band by one square.
    const uint32_t RowBit = static_cast<uint32_t>(Y / 2) & 4;
    for (int32_t I = 0; I < Count; ++I) L[I] = ((Start + I + RowBit) & 4) == 0 ? Light : Grey;
  } else {
    const uint32_t RowBit = static_cast<uint32_t>(Y) & 8;
    for (int32_t I = 0; I < Count; ++I) L[I] = ((Start + I + RowBit) & 8) == 0 ? Light : Grey;
  }
}

void MergeColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count, TMergeMode Mode) {
  if (Count <= 0) return;
  switch (Mode) {
    case mmPassThrough:
    // The layer's colours already are the result.
    case mmNormal: break;
    case mmMultiply: ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) { return MultiplyTable[Lc][Bc]; }); break;
    case mmScreen:
      ForChannels(B, L, Count,
                  [](uint8_t Lc, uint8_t Bc) { return static_cast<uint8_t>(255 - MultiplyTable[255 - Lc][255 - Bc]); });
      break;
    case mmOverlay:
      ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) {
        // Testing for 128 keeps both doubled indices at 254 or less.
        return Bc < 128 ? MultiplyTable[Lc][2 * Bc]
                        : static_cast<uint8_t>(255 - MultiplyTable[255 - Lc][2 * (255 - Bc)]);
      });
      break;
    case mmSoftLight:
      ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) {
        // Both indices run between 127 and 254, so a mid-grey layer leaves the pixel below almost
        // unchanged.
        return Lc < 128 ? MultiplyTable[Lc + 127][Bc] : static_cast<uint8_t>(255 - MultiplyTable[382 - Lc][255 - Bc]);
      });
      break;
    case mmHardLight:
      // The overlay rule with the roles swapped: the layer's value chooses the branch.
      ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) {
        return Lc < 128 ? MultiplyTable[2 * Lc][Bc]
                        : static_cast<uint8_t>(255 - MultiplyTable[2 * (255 - Lc)][255 - Bc]);
      });
      break;
    case mmDarken: ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) { return std::min(Lc, Bc); }); break;
    case mmLighten: ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) { return std::max(Lc, Bc); }); break;
    case mmDifference:
      ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) { return static_cast<uint8_t>(std::abs(Lc - Bc)); });
      break;
    case mmHue:
    case mmSaturation:
    case mmColor:
    case mmLuminance:
    case mmHSLAddition: MergeHSLRow(B, L, Count, Mode); break;
    case mmAddition:
      ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) { return static_cast<uint8_t>(std::min(Lc + Bc, 255)); });
      break;
    case mmSubtraction:
      ForChannels(B, L, Count, [](uint8_t Lc, uint8_t Bc) { return static_cast<uint8_t>(std::max(Bc - Lc, 0)); });
      break;
    case mmRed:
    case mmGreen:
    case mmBlue: {
      // The chosen channel stays from the layer; the other two come from below.
      const int Keep = Mode - mmRed;
      const uint8_t* Below = Bytes(B);
      uint8_t* Layer = Bytes(L);
      for (int32_t I = 0; I < Count; ++I, Below += 4, Layer += 4)
        for (int C = 0; C < 3; ++C)
          if (C != Keep) Layer[C] = Below[C];
      break;
    }
  }
}

// Replaces the alpha, where ApplyOpacityColorRow scales it.
void SetAlphaColorRow(TAlphaColor* L, int32_t Count, int32_t Alpha) {
  const uint8_t A = static_cast<uint8_t>(ByteArgument(Alpha));
  uint8_t* Layer = Bytes(L);
  for (int32_t I = 0; I < Count; ++I) Layer[4 * I + 3] = A;
}

void FillColorRow(TAlphaColor* L, int32_t Count, TAlphaColor Color) {
  for (int32_t I = 0; I < Count; ++I) L[I] = Color;
}
