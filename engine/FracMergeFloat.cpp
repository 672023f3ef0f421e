#include "engine/FracMergeFloat.h"

#include <algorithm>
#include <cmath>

namespace {

// a / 255 in double, used in single precision.
inline float Fraction255(int32_t Value) { return static_cast<float>(Value / 255.0); }

template <class F>
void MergeFloatForChannels(const TFloatColor* B, TFloatColor* L, int32_t Count, F Merge) {
  for (int32_t I = 0; I < Count; ++I) {
    L[I].Red = Merge(L[I].Red, B[I].Red);
    L[I].Green = Merge(L[I].Green, B[I].Green);
    L[I].Blue = Merge(L[I].Blue, B[I].Blue);
  }
}

// The floating-point HSL conversions of the colour helpers (FloatRGBToHSL,
// GetFloatHue, GetFloatSaturationLightness, FloatHSLToRGB), step for step in
// the same precisions, written here so that the row loop inlines them: the
// results are the helpers' to the bit (the merge tests compare them).
// The helpers keep the extremes in double; a float widened to double and back
// is exact, so they are kept here as floats, and only the sums and the
// difference are formed in double as the helpers form them.
struct TAnalysis {
  float Mn, Mx;
  float D;
};

inline TAnalysis Analyse(float R, float G, float B) {
  // The minimum keeps its first operand and the maximum its second when a
  // comparison involves NaN.
  auto MinOf = [](float X, float Y) { return Y < X ? Y : X; };
  auto MaxOf = [](float X, float Y) { return X > Y ? X : Y; };
  TAnalysis A;
  A.Mn = MinOf(MinOf(R, G), B);
  A.Mx = MaxOf(MaxOf(R, G), B);
  A.D = static_cast<float>(double(A.Mx) - double(A.Mn));
  return A;
}

inline float ExtremeSum(const TAnalysis& A) { return static_cast<float>(double(A.Mn) + double(A.Mx)); }

inline float Lightness(const TAnalysis& A) { return ExtremeSum(A) * 0.5f; }

inline float Hue(float R, float G, float B, const TAnalysis& A) {
  if (!(A.D > 0)) return 0;
  float H;
  if (A.Mx == R) {
    if (A.Mn == G) {
      H = (R - B) / A.D + 5;
      if (H >= 6) H = 0;
    } else {
      H = 1 - (R - G) / A.D;
    }
  } else if (A.Mx == G) {
    H = A.Mn == B ? (G - R) / A.D + 1 : 3 - (G - B) / A.D;
  } else {
    H = A.Mn == R ? (B - G) / A.D + 3 : 5 - (B - R) / A.D;
  }
  return H;
}

inline float Saturation(const TAnalysis& A, float L) {
  if (!(L > 0)) return 0;
  if (!(A.D > 0)) return A.D;
  if (L > 0.5f) {
    const float T = 2.0f - A.Mx - A.Mn;
    return T > 0 ? A.D / T : 1;
  }
  return A.D / ExtremeSum(A);
}

inline void FromHSL(float H, float S, float L, TFloatColor& C) {
  const float M2 = L < 0.5f ? (1 + S) * L : L + S - L * S;
  if (!(M2 > 0)) {
    C.Red = C.Green = C.Blue = 0;
    return;
  }
  const float M1 = 2 * L - M2;
  // Truncated toward zero; a hue beyond the sextants (or NaN) takes the last.
  // std::trunc, without the library call: floats of 2^23 and more (and NaN
  // and the infinities) are their own truncation.
  const float I = std::fabs(H) < 8388608.0f ? static_cast<float>(static_cast<int32_t>(H)) : H;
  const float F = (H - I) * (M2 - M1);
  const int Row = (I >= 0 && I <= 4) ? static_cast<int>(I) : -1;
  switch (Row) {
    case 0: C.Red = M2, C.Green = M1 + F, C.Blue = M1; break;
    case 1: C.Red = M2 - F, C.Green = M2, C.Blue = M1; break;
    case 2: C.Red = M1, C.Green = M2, C.Blue = M1 + F; break;
    case 3: C.Red = M1, C.Green = M2 - F, C.Blue = M2; break;
    case 4: C.Red = M1 + F, C.Green = M1, C.Blue = M2; break;
    default: C.Red = M2, C.Green = M1, C.Blue = M2 - F; break;
  }
}

template <TMergeMode Mode>
void MergeFloatMergeHSLRow(const TFloatColor* B, TFloatColor* L, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) {
    // Only the parts of the pixel below that the mode keeps are computed.
    float H = 0, S, Lt;
    const TAnalysis Below = Analyse(B[I].Red, B[I].Green, B[I].Blue);
    Lt = Lightness(Below);
    if constexpr (Mode != mmColor) S = Saturation(Below, Lt);
    if constexpr (Mode != mmHue && Mode != mmColor)
      H = Lt > 0 ? Hue(B[I].Red, B[I].Green, B[I].Blue, Below) : 0;
    const TFloatColor& Up = L[I];
    const TAnalysis A = Analyse(Up.Red, Up.Green, Up.Blue);
    if constexpr (Mode == mmHue) {
      H = Hue(Up.Red, Up.Green, Up.Blue, A);
    } else if constexpr (Mode == mmSaturation) {
      S = Saturation(A, Lightness(A));
    } else if constexpr (Mode == mmColor) {
      const float UL = Lightness(A);
      S = Saturation(A, UL);
      H = UL > 0 ? Hue(Up.Red, Up.Green, Up.Blue, A) : 0;
    } else if constexpr (Mode == mmLuminance) {
      Lt = Lightness(A);
    } else {  // mmHSLAddition
      const float UL = Lightness(A);
      H += UL > 0 ? Hue(Up.Red, Up.Green, Up.Blue, A) : 0;
      if (H >= 6) H -= 6;
      S = std::clamp(Saturation(A, UL) + S - 0.5f, 0.0f, 1.0f);
      Lt = std::clamp(UL + Lt - 0.5f, 0.0f, 1.0f);
    }
    FromHSL(H, S, Lt, L[I]);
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
  MergeFloatForChannels(B, L, Count, [W, R](float Lc, float Bc) { return Bc * R + Lc * W; });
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
    case mmMultiply: MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) { return Lc * Bc; }); break;
    case mmScreen: MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) { return 1 - (1 - Bc) * (1 - Lc); }); break;
    case mmOverlay:
      MergeFloatForChannels(B, L, Count,
                  [](float Lc, float Bc) { return Bc >= 0.5f ? 1 - (1 - Bc) * (2 * (1 - Lc)) : 2 * Lc * Bc; });
      break;
    case mmSoftLight:
      MergeFloatForChannels(B, L, Count,
                  [](float Lc, float Bc) {
                    // 1 - (1 - B)(1.5 - L) written so that L = 0.5 gives B exactly.
                    return Lc >= 0.5f ? Bc + (1 - Bc) * (Lc - 0.5f) : (Lc + 0.5f) * Bc;
                  });
      break;
    case mmHardLight:
      MergeFloatForChannels(B, L, Count,
                  [](float Lc, float Bc) { return Lc >= 0.5f ? 1 - (1 - Bc) * (2 * (1 - Lc)) : 2 * Lc * Bc; });
      break;
    case mmDarken: MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) { return Bc < Lc ? Bc : Lc; }); break;
    case mmLighten: MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) { return Bc > Lc ? Bc : Lc; }); break;
    case mmDifference: MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) { return std::fabs(Lc - Bc); }); break;
    case mmHue: MergeFloatMergeHSLRow<mmHue>(B, L, Count); break;
    case mmSaturation: MergeFloatMergeHSLRow<mmSaturation>(B, L, Count); break;
    case mmColor: MergeFloatMergeHSLRow<mmColor>(B, L, Count); break;
    case mmLuminance: MergeFloatMergeHSLRow<mmLuminance>(B, L, Count); break;
    case mmHSLAddition: MergeFloatMergeHSLRow<mmHSLAddition>(B, L, Count); break;
    case mmAddition:
      MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) {
        const float S = Lc + Bc;
        return S > 1 ? 1.0f : S;
      });
      break;
    case mmSubtraction:
      MergeFloatForChannels(B, L, Count, [](float Lc, float Bc) {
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
