/*
 * Converts colours between packed integers, float channels, HSL, HSV and text, and averages or
 * blends them. Packed colours hold red in the lowest byte, then green, blue and, where used,
 * alpha. Integer hues count degrees and float hues count sextants, but both go back to RGB through
 * the same sextant rows. Averages are summed in linear light (power 2.2) and returned to gamma
 * form at the end. The two lookup tables are filled once during static initialisation, and the
 * text conversion depends on a flag kept per thread.
 */
#include "general/GenColor.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/rtl/SysUtils.h"

// Maps a channel byte to linear light, 0 to 65280.
int32_t LinearTable[256];
// Maps linear light back to a byte. The index is a quarter of LinearTable's unit: 65280 / 4 =
// 16320, hence 16321 entries.
uint8_t GammaTable[16321];

namespace {

// Each thread has its own copy, which starts as false.
thread_local bool ExchangeRedBlue = false;

// Rounded to the nearest integer, ties to even (the default rounding mode).
int32_t RoundEven(long double X) { return static_cast<int32_t>(std::nearbyint(X)); }

// Both tables hold zeros until this object is constructed during static initialisation.
struct TGammaTablesInit {
  TGammaTablesInit() { BuildGammaTables(); }
} GammaTablesInit;

// Clamping that lets NaN through: a bound replaces the value only when the
// comparison is ordered.
float ClampUnit(float X) {
  if (X < 0) return 0;
  if (X > 1) return 1;
  return X;
}

// The minimum keeps its first operand and the maximum its second when a
// comparison involves NaN.
double MinOf(double A, double B) { return B < A ? B : A; }
double MaxOf(double A, double B) { return A > B ? A : B; }

// The sextant rows shared by the integer and the floating-point HSL.
template <class T>
void Sextant(int64_t I, T M1, T M2, T F, T& R, T& G, T& B) {
  // M1 is the lowest channel, M2 the highest and F the distance moved within the sextant. Row 0
  // runs from red to yellow and the default row from magenta back to red; the default also takes
  // negative and too large rows.
  switch (I) {
    case 0: R = M2; G = M1 + F; B = M1; break;
    case 1: R = M2 - F; G = M2; B = M1; break;
    case 2: R = M1; G = M2; B = M1 + F; break;
    case 3: R = M1; G = M2 - F; B = M2; break;
    case 4: R = M1 + F; G = M1; B = M2; break;
    default: R = M2; G = M1; B = M2 - F; break;
  }
}

// Hue in degrees, divisions truncating toward zero; 360 wraps to 0.
int32_t IntegerHue(int32_t R, int32_t G, int32_t B, int32_t Mn, int32_t Mx, int32_t D) {
  // D must not be 0, so callers handle grays first. Example: 255, 128, 0 gives 60 - 127 * 60 / 255
  // = 60 - 29 = 31. Pure red takes the first branch, reaches 360 and wraps to 0.
  int32_t H;
  if (Mx == R)
    H = Mn == G ? (R - B) * 60 / D + 300 : 60 - (R - G) * 60 / D;
  else if (Mx == G)
    H = Mn == B ? (G - R) * 60 / D + 60 : 180 - (G - B) * 60 / D;
  else
    H = Mn == R ? (B - G) * 60 / D + 180 : 300 - (B - R) * 60 / D;
  return H >= 360 ? 0 : H;
}

// Hue in sextants, single precision; 6 wraps to 0.
float FloatHue(float R, float G, float B, double Mn, double Mx, float D) {
  float H;
  // Mn and Mx are doubles but hold unchanged float channels, so these equality tests are exact.
  if (Mx == R) {
    if (Mn == G) {
      H = (R - B) / D + 5;
      if (H >= 6) H = 0;
    } else {
      H = 1 - (R - G) / D;
    }
  } else if (Mx == G) {
    H = Mn == B ? (G - R) / D + 1 : 3 - (G - B) / D;
  } else {
    H = Mn == R ? (B - G) / D + 3 : 5 - (B - R) / D;
  }
  return H;
}

void FloatMinMax(const TFloatRGB& C, double& Mn, double& Mx) {
  Mn = MinOf(MinOf(C.Red, C.Green), C.Blue);
  Mx = MaxOf(MaxOf(C.Red, C.Green), C.Blue);
}

// The channels are added, not masked, so each must lie in 0..255 or it would carry into its
// neighbour.
TColor PackRGB(int32_t R, int32_t G, int32_t B) {
  return static_cast<uint32_t>(R + G * 256 + B * 65536);
}

// Example: H 30, M1 0 and M2 255 give F = 30 * 255 / 60 = 127 in row 0, which is red 255, green
// 127, blue 0.
TColor HueToRGB(uint32_t H, int32_t M1, int32_t M2) {
  const int32_t F = static_cast<int32_t>(H % 60) * (M2 - M1) / 60;
  int32_t R, G, B;
  Sextant<int32_t>(H / 60, M1, M2, F, R, G, B);
  return PackRGB(R, G, B);
}

}  // namespace

void BuildGammaTables() {
  // Below 8 a straight line replaces the power curve, and it meets the curve at 8, where both give
  // 32.
  for (int32_t I = 0; I < 256; ++I)
    LinearTable[I] = I < 8 ? 4 * I : RoundEven(std::pow(I / 255.0L, 2.2L) * 65280);
  // Entries 1 to 8 become 5 to 33. Divided by 4 with truncation they still give 1 to 8, which
  // GammaTable maps to the same bytes; 0 stays 0.
  for (int32_t I = 1; I <= 8; ++I) ++LinearTable[I];
  for (int32_t I = 0; I < 16320; ++I)
    GammaTable[I] = static_cast<uint8_t>(
        I < 8 ? I : RoundEven(std::pow(I / 16320.0L, 0.4545454545454545L) * 255));
  GammaTable[16320] = 255;
}

void InitFloatColorSum(TFloatColorSum& Sum, TColorBlendMode Mode) {
  Sum = TFloatColorSum{0, 0, 0, 0, 0, Mode};
}

void AddFloatColor(TFloatColorSum& Sum, const TFloatColor& Color, double Weight) {
  const float A = ClampUnit(Color.Alpha);
  // Outside opaque mode a colour counts in proportion to its alpha, so a fully transparent one
  // does not tint the sum. Alpha and Weight are summed the same way in both cases.
  const long double W = Sum.Mode == cbOpaque ? Weight : Weight * A;
  Sum.Red = static_cast<float>(Sum.Red + std::pow(static_cast<long double>(ClampUnit(Color.Red)), 2.2L) * W);
  Sum.Green =
      static_cast<float>(Sum.Green + std::pow(static_cast<long double>(ClampUnit(Color.Green)), 2.2L) * W);
  Sum.Blue = static_cast<float>(Sum.Blue + std::pow(static_cast<long double>(ClampUnit(Color.Blue)), 2.2L) * W);
  Sum.Alpha = static_cast<float>(Sum.Alpha + Weight * A);
  Sum.Weight += Weight;
}

TFloatColor GetFloatColorAverage(const TFloatColorSum& Sum) {
  TFloatColor C{Sum.Red, Sum.Green, Sum.Blue, Sum.Alpha};
  // Colours were weighted by alpha here, so the alpha sum divides them. Opaque red plus a fully
  // transparent colour, each of weight 1, give red 1 / 1 = 1 and alpha 1 / 2 = 0.5. An empty sum
  // is not divided at all.
  if (Sum.Mode == cbTransparent) {
    if (Sum.Alpha > 0) {
      const double K = 1.0 / Sum.Alpha;
      C.Red = static_cast<float>(C.Red * K);
      C.Green = static_cast<float>(C.Green * K);
      C.Blue = static_cast<float>(C.Blue * K);
    }
    if (Sum.Weight > 0) C.Alpha = static_cast<float>(Sum.Alpha / Sum.Weight);
  } else if (Sum.Weight > 0) {
    const double K = 1.0 / Sum.Weight;
    C.Red = static_cast<float>(C.Red * K);
    C.Green = static_cast<float>(C.Green * K);
    C.Blue = static_cast<float>(C.Blue * K);
    C.Alpha = static_cast<float>(C.Alpha * K);
  }
  auto Gamma = [](float X) {
    return X == 0 ? 0.0f : static_cast<float>(std::pow(static_cast<double>(X), 0.4545454545454545));
  };
  C.Red = Gamma(C.Red);
  C.Green = Gamma(C.Green);
  C.Blue = Gamma(C.Blue);
  return C;
}

TRGBRec ColorToRGBRec(TColor Color) {
  return TRGBRec{static_cast<uint8_t>(Color), static_cast<uint8_t>(Color >> 8),
                 static_cast<uint8_t>(Color >> 16)};
}

TColor RGBRecToColor(const TRGBRec& Rec) { return PackRGB(Rec.Red, Rec.Green, Rec.Blue); }

// Packs hue into the low 16 bits, saturation into bits 16..23 and lightness into the top byte.
// Example: 255, 128, 0 gives hue 31, saturation 255 and lightness 127.
uint32_t RGBToHSL(TColor Color) {
  const int32_t R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  const int32_t Mn = std::min({R, G, B}), Mx = std::max({R, G, B});
  const int32_t L = (Mn + Mx) / 2;
  // Leaves early for black, and also for a sum of 1, which halves to 0. Together with the gray
  // test below this keeps both saturation divisors above 0.
  if (L == 0) return 0;
  const int32_t D = Mx - Mn;
  if (D == 0) return static_cast<uint32_t>(L) << 24;
  const int32_t H = IntegerHue(R, G, B, Mn, Mx, D);
  const int32_t S = L <= 127 ? D * 255 / (Mn + Mx) : D * 255 / (510 - Mx - Mn);
  return static_cast<uint32_t>(H) | (static_cast<uint32_t>(S) << 16) |
         (static_cast<uint32_t>(L) << 24);
}

// Same layout as RGBToHSL, with the largest channel in the top byte. Grays get hue and saturation
// 0.
uint32_t RGBToHSV(TColor Color) {
  const int32_t R = Color & 0xFF, G = (Color >> 8) & 0xFF, B = (Color >> 16) & 0xFF;
  const int32_t Mn = std::min({R, G, B}), Mx = std::max({R, G, B});
  const int32_t V = Mx;
  if (V == 0) return 0;
  const int32_t D = Mx - Mn;
  if (D == 0) return static_cast<uint32_t>(V) << 24;
  const int32_t H = IntegerHue(R, G, B, Mn, Mx, D);
  const int32_t S = D * 255 / V;
  return static_cast<uint32_t>(H) | (static_cast<uint32_t>(S) << 16) |
         (static_cast<uint32_t>(V) << 24);
}

TColor HSLToRGB(uint32_t HSL) {
  const uint32_t H = HSL & 0xFFFF;
  const int32_t S = (HSL >> 16) & 0xFF, L = HSL >> 24;
  // M2 is the highest channel, and the lowest mirrors it around L. Hue 31, saturation 255,
  // lightness 127 give M2 = 254, M1 = 0 and F = 131, so 255, 128, 0 comes back as 254, 131, 0:
  // integer steps lose a little.
  const int32_t M2 = L <= 127 ? L * (S + 255) / 255 : L + S - S * L / 255;
  if (M2 == 0) return 0;
  return HueToRGB(H, 2 * L - M2, M2);
}

TColor HSVToRGB(uint32_t HSV) {
  const uint32_t H = HSV & 0xFFFF;
  const int32_t S = (HSV >> 16) & 0xFF, V = HSV >> 24;
  return HueToRGB(H, V - S * V / 255, V);
}

float ClampFloatChannel(float Value) {
  // Unlike ClampUnit this turns NaN into 0, and positive infinity too, not into 1.
  if (!std::isfinite(Value) || Value <= 0) return 0;
  return Value < 1 ? Value : 1;
}

TFloatColor ClampFloatColor(const TFloatColor& Color) {
  return TFloatColor{ClampFloatChannel(Color.Red), ClampFloatChannel(Color.Green),
                     ClampFloatChannel(Color.Blue), ClampFloatChannel(Color.Alpha)};
}

TFloatColor AlphaColorToFloatColor(TAlphaColor Color) {
  auto Channel = [Color](int Shift) {
    return static_cast<float>(((Color >> Shift) & 0xFF) / 255.0);
  };
  return TFloatColor{Channel(0), Channel(8), Channel(16), Channel(24)};
}

TAlphaColor FloatColorToAlphaColor(const TFloatColor& Color) {
  // Clamping first keeps every scaled value within 0..255, so the cast is defined and no channel
  // spills into the next. A tie goes to the even byte: 0.5 gives 127.5 and then 128.
  const TFloatColor C = ClampFloatColor(Color);
  auto Byte = [](float X) {
    const float Scaled = X * 255.0f;  // single precision, 0..255
    return static_cast<uint32_t>(std::nearbyint(Scaled));
  };
  return Byte(C.Red) | (Byte(C.Green) << 8) | (Byte(C.Blue) << 16) | (Byte(C.Alpha) << 24);
}

TFloatHSL FloatRGBToHSL(const TFloatRGB& RGB) {
  double Mn, Mx;
  FloatMinMax(RGB, Mn, Mx);
  TFloatHSL Result{0, 0, 0};
  const float L = static_cast<float>(static_cast<float>(Mn + Mx) * 0.5f);
  Result.Lightness = L;
  // Written as a negated comparison so that NaN leaves here as well.
  if (!(L > 0)) return Result;
  const float D = static_cast<float>(Mx - Mn);
  if (!(D > 0)) {
    Result.Saturation = D;
    return Result;
  }
  Result.Hue = FloatHue(RGB.Red, RGB.Green, RGB.Blue, Mn, Mx, D);
  GetFloatSaturationLightness(RGB, Result.Saturation, Result.Lightness);
  return Result;
}

void GetFloatSaturationLightness(const TFloatRGB& RGB, float& Saturation, float& Lightness) {
  double Mn, Mx;
  FloatMinMax(RGB, Mn, Mx);
  const float L = static_cast<float>(static_cast<float>(Mn + Mx) * 0.5f);
  Lightness = L;
  if (!(L > 0)) {
    Saturation = 0;
    return;
  }
  const float D = static_cast<float>(Mx - Mn);
  if (!(D > 0)) {
    Saturation = D;
    return;
  }
  if (L > 0.5f) {
    // Channels above 1 can bring T to 0 or below; saturation is then 1. Example: 1, 0.75, 0.5
    // gives D = 0.5 and T = 0.5, hence 1.
    const float T = 2.0f - static_cast<float>(Mx) - static_cast<float>(Mn);
    Saturation = T > 0 ? D / T : 1;
  } else {
    Saturation = D / static_cast<float>(Mn + Mx);
  }
}

void GetFloatHue(const TFloatRGB& RGB, float& Hue) {
  double Mn, Mx;
  FloatMinMax(RGB, Mn, Mx);
  const float D = static_cast<float>(Mx - Mn);
  Hue = D > 0 ? FloatHue(RGB.Red, RGB.Green, RGB.Blue, Mn, Mx, D) : 0;
}

// Example: hue 1.5, saturation 1, lightness 0.5 give M2 = 1, M1 = 0 and F = 0.5 in row 1, which is
// red 0.5, green 1, blue 0.
TFloatRGB FloatHSLToRGB(const TFloatHSL& HSL) {
  const float S = HSL.Saturation, L = HSL.Lightness;
  const float M2 = L < 0.5f ? (1 + S) * L : L + S - L * S;
  if (!(M2 > 0)) return TFloatRGB{0, 0, 0};
  const float M1 = 2 * L - M2;
  // Truncated toward zero; a hue beyond the integers (or NaN) takes the last
  // row, as a negative sextant does.
  const float I = std::trunc(HSL.Hue);
  const float F = (HSL.Hue - I) * (M2 - M1);
  // The range is tested before the cast, because converting NaN or a huge float to an integer is
  // undefined.
  const int64_t Row = (I >= 0 && I <= 4) ? static_cast<int64_t>(I) : -1;
  TFloatRGB C;
  Sextant<float>(Row, M1, M2, F, C.Red, C.Green, C.Blue);
  return C;
}

// Mixes each channel by the source's alpha: 255 gives the source exactly, 0 the target. Source 255
// over target 0 at alpha 128 gives 128. The top byte of the result is 0.
TColor BlendAlphaColor(TAlphaColor Source, TColor Target) {
  const int32_t SA = Source >> 24;
  auto Channel = [&](int Shift) {
    const int32_t S = (Source >> Shift) & 0xFF, T = (Target >> Shift) & 0xFF;
    return static_cast<uint32_t>(T + SA * (S - T) / 255) << Shift;
  };
  return Channel(0) | Channel(8) | Channel(16);
}

std::string ColorToStr(uint32_t Color) { return std::to_string(SwapRedBlue(Color)); }

uint32_t StrToColor(const std::string& Text) {
  const int64_t V = StrToInt64(Text);
  // Signed and unsigned 32-bit spellings are both accepted: -1 and 4294967295 give the same bits.
  if (V < INT32_MIN || V > int64_t(UINT32_MAX))
    throw EConvertError(Format("'%s' is not a valid integer value", {Text}));
  const uint32_t Color = static_cast<uint32_t>(V);
  // With the flag set the number is taken as it stands; otherwise red and blue are swapped, as
  // ColorToStr does when writing.
  return ExchangeRedBlue ? Color : SwapRedBlue(Color);
}

// Affects later StrToColor calls on the calling thread only.
void SetExchangeRedBlue(bool Flag) { ExchangeRedBlue = Flag; }
