#include "engine/FracMergeFloat.h"

#include <algorithm>
#include <cmath>

namespace {

// a / 255 in double, used in single precision.
inline float Fraction255(int32_t Value) { return static_cast<float>(Value / 255.0); }

template <class F>
void ForChannels(const TFloatColor* B, TFloatColor* L, int32_t Count, F Merge) {
  for (int32_t I = 0; I < Count; ++I) {
    L[I].Red = Merge(L[I].Red, B[I].Red);
    L[I].Green = Merge(L[I].Green, B[I].Green);
    L[I].Blue = Merge(L[I].Blue, B[I].Blue);
  }
}

void MergeHSLRow(const TFloatColor* B, TFloatColor* L, int32_t Count, TMergeMode Mode) {
  for (int32_t I = 0; I < Count; ++I) {
    const TFloatRGB Up{L[I].Red, L[I].Green, L[I].Blue};
    const TFloatRGB Down{B[I].Red, B[I].Green, B[I].Blue};
    TFloatHSL R = FloatRGBToHSL(Down);
    switch (Mode) {
      case mmHue: GetFloatHue(Up, R.Hue); break;
      case mmSaturation: {
        float Lightness;
        GetFloatSaturationLightness(Up, R.Saturation, Lightness);
        break;
      }
      case mmColor: {
        const TFloatHSL U = FloatRGBToHSL(Up);
        R.Hue = U.Hue;
        R.Saturation = U.Saturation;
        break;
      }
      case mmLuminance: {
        float Saturation;
        GetFloatSaturationLightness(Up, Saturation, R.Lightness);
        break;
      }
      default: {  // mmHSLAddition
        const TFloatHSL U = FloatRGBToHSL(Up);
        R.Hue = U.Hue + R.Hue;
        if (R.Hue >= 6) R.Hue -= 6;
        R.Saturation = std::clamp(U.Saturation + R.Saturation - 0.5f, 0.0f, 1.0f);
        R.Lightness = std::clamp(U.Lightness + R.Lightness - 0.5f, 0.0f, 1.0f);
        break;
      }
    }
    const TFloatRGB C = FloatHSLToRGB(R);
    L[I].Red = C.Red;
    L[I].Green = C.Green;
    L[I].Blue = C.Blue;
  }
}

}  // namespace

void MultiplyAlphaFloatColorRow(TFloatColor* L, const TFloatColor* K, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) L[I].Alpha = L[I].Alpha * K[I].Alpha;
}

void BlendWithMaskFloatColorRow(const TFloatColor* P, TFloatColor* L, const TFloatColor* K, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) {
    const float A = K[I].Alpha, R = 1 - A;
    L[I].Red = L[I].Red * A + P[I].Red * R;
    L[I].Green = L[I].Green * A + P[I].Green * R;
    L[I].Blue = L[I].Blue * A + P[I].Blue * R;
  }
}

void BlendOverFloatColorRow(const TFloatColor* B, TFloatColor* L, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) {
    // LA + BA - LA BA, in the order that keeps an opaque layer exactly opaque.
    const float LA = L[I].Alpha;
    const float A = LA + B[I].Alpha * (1 - LA);
    const float W = A > 0 ? LA / A : 0.0f, R = 1 - W;
    L[I].Red = L[I].Red * W + B[I].Red * R;
    L[I].Green = L[I].Green * W + B[I].Green * R;
    L[I].Blue = L[I].Blue * W + B[I].Blue * R;
    L[I].Alpha = A;
  }
}

void ApplyOpacityFloatColorRow(TFloatColor* L, int32_t Count, int32_t Opacity) {
  const float Op = Fraction255(Opacity);
  for (int32_t I = 0; I < Count; ++I) L[I].Alpha = L[I].Alpha * Op;
}

void CrossFadeFloatColorRow(const TFloatColor* B, TFloatColor* L, int32_t Count, int32_t Weight) {
  const float W = Fraction255(Weight), R = 1 - W;
  ForChannels(B, L, Count, [W, R](float Lc, float Bc) { return Bc * R + Lc * W; });
}

void AlphaToGrayFloatColorRow(TFloatColor* L, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) L[I] = TFloatColor{L[I].Alpha, L[I].Alpha, L[I].Alpha, 1};
}

void FillCheckerFloatColorRow(TFloatColor* L, int32_t X, int32_t Y, int32_t Count, bool Fast) {
  constexpr TFloatColor Light{1, 1, 1, 0}, Grey{0.75f, 0.75f, 0.75f, 0};
  const uint32_t Start = static_cast<uint32_t>(X);
  const uint32_t Cell = Fast ? 4 : 8;
  const uint32_t RowBit = Fast ? static_cast<uint32_t>(Y / 2) & 4 : static_cast<uint32_t>(Y) & 8;
  for (int32_t I = 0; I < Count; ++I) L[I] = ((Start + I + RowBit) & Cell) == 0 ? Light : Grey;
}

void MergeFloatColorRow(const TFloatColor* B, TFloatColor* L, int32_t Count, TMergeMode Mode) {
  if (Count <= 0) return;
  switch (Mode) {
    case mmPassThrough:
    case mmNormal: break;
    case mmMultiply: ForChannels(B, L, Count, [](float Lc, float Bc) { return Lc * Bc; }); break;
    case mmScreen: ForChannels(B, L, Count, [](float Lc, float Bc) { return 1 - (1 - Bc) * (1 - Lc); }); break;
    case mmOverlay:
      ForChannels(B, L, Count,
                  [](float Lc, float Bc) { return Bc >= 0.5f ? 1 - (1 - Bc) * (2 * (1 - Lc)) : 2 * Lc * Bc; });
      break;
    case mmSoftLight:
      ForChannels(B, L, Count,
                  [](float Lc, float Bc) {
                    // 1 - (1 - B)(1.5 - L) written so that L = 0.5 gives B exactly.
                    return Lc >= 0.5f ? Bc + (1 - Bc) * (Lc - 0.5f) : (Lc + 0.5f) * Bc;
                  });
      break;
    case mmHardLight:
      ForChannels(B, L, Count,
                  [](float Lc, float Bc) { return Lc >= 0.5f ? 1 - (1 - Bc) * (2 * (1 - Lc)) : 2 * Lc * Bc; });
      break;
    case mmDarken: ForChannels(B, L, Count, [](float Lc, float Bc) { return Bc < Lc ? Bc : Lc; }); break;
    case mmLighten: ForChannels(B, L, Count, [](float Lc, float Bc) { return Bc > Lc ? Bc : Lc; }); break;
    case mmDifference: ForChannels(B, L, Count, [](float Lc, float Bc) { return std::fabs(Lc - Bc); }); break;
    case mmHue:
    case mmSaturation:
    case mmColor:
    case mmLuminance:
    case mmHSLAddition: MergeHSLRow(B, L, Count, Mode); break;
    case mmAddition:
      ForChannels(B, L, Count, [](float Lc, float Bc) {
        const float S = Lc + Bc;
        return S > 1 ? 1.0f : S;
      });
      break;
    case mmSubtraction:
      ForChannels(B, L, Count, [](float Lc, float Bc) {
        const float D = Bc - Lc;
        return D < 0 ? 0.0f : D;
      });
      break;
    case mmRed:
      for (int32_t I = 0; I < Count; ++I) L[I].Green = B[I].Green, L[I].Blue = B[I].Blue;
      break;
    case mmGreen:
      for (int32_t I = 0; I < Count; ++I) L[I].Red = B[I].Red, L[I].Blue = B[I].Blue;
      break;
    case mmBlue:
      for (int32_t I = 0; I < Count; ++I) L[I].Red = B[I].Red, L[I].Green = B[I].Green;
      break;
  }
}

void SetAlphaFloatColorRow(TFloatColor* L, int32_t Count, int32_t Alpha) {
  const float A = Fraction255(Alpha);
  for (int32_t I = 0; I < Count; ++I) L[I].Alpha = A;
}

void FillFloatColorRow(TFloatColor* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A) {
  const TFloatColor C{Fraction255(R), Fraction255(G), Fraction255(B), Fraction255(A)};
  for (int32_t I = 0; I < Count; ++I) L[I] = C;
}
