#pragma once
// Colour values: plain, alpha and floating-point layouts and the conversions
// between them, integer and floating-point HSL (and an integer HSV pair),
// averaging of many colours in linear light, blending of an alpha colour over
// a colour, and the decimal text form of colours in parameter text.
//
// Everything here is pure apart from the two read-only gamma tables and the
// per-thread red-blue exchange flag, and is called from calculation, display
// and preview threads at once. The floating-point HSL arithmetic shows in
// images (colour functions and merge modes), so it keeps its single-precision
// steps exactly.

#include <cstdint>
#include <string>

// TColor and TAlphaColor are the run-time layer's.
#include "platform/rtl/UITypes.h"

struct TRGBRec {
  uint8_t Red;
  uint8_t Green;
  uint8_t Blue;
};
static_assert(sizeof(TRGBRec) == 3, "three bytes red, green, blue");

// Channels nominally 0..1.
struct TFloatColor {
  float Red;
  float Green;
  float Blue;
  float Alpha;
};
static_assert(sizeof(TFloatColor) == 16, "four singles");

struct TFloatRGB {
  float Red;
  float Green;
  float Blue;
};

// Hue from 0 up to 6, one unit per sextant: red 0, yellow 1, green 2, cyan 3,
// blue 4, magenta 5.
struct TFloatHSL {
  float Hue;
  float Saturation;
  float Lightness;
};

// cbTransparent weights each colour by its alpha, so transparent samples do
// not darken the average; cbOpaque counts every sample with its weight alone.
enum TColorBlendMode : uint8_t { cbTransparent, cbOpaque };

struct TColorSum {
  int32_t Red;
  int32_t Green;
  int32_t Blue;
  int32_t Alpha;
  int32_t Weight;
  TColorBlendMode Mode;
};

struct TFloatColorSum {
  float Red;
  float Green;
  float Blue;
  float Alpha;
  double Weight;
  TColorBlendMode Mode;
};

// A channel byte in linear light, 0..65280 (255 x 256).
extern int32_t LinearTable[256];
// A quarter of the linear range (0..16320) back to a channel byte. With both
// tables a single colour averaged with weight 256 comes back unchanged.
extern uint8_t GammaTable[16321];
// Fills both tables; done once at start-up (repeating it changes nothing).
void BuildGammaTables();

inline void InitColorSum(TColorSum& Sum, TColorBlendMode Mode) { Sum = TColorSum{0, 0, 0, 0, 0, Mode}; }
void InitFloatColorSum(TFloatColorSum& Sum, TColorBlendMode Mode);

inline void AddColor(TColorSum& Sum, TAlphaColor Color, int32_t Weight) {
  const int64_t Alpha = Color >> 24;
  // Alpha x Weight / 255 truncated: exact integer division gives the same.
  const int64_t W = Sum.Mode == cbOpaque ? Weight : Alpha * Weight / 255;
  // 32-bit sums that wrap rather than overflow.
  auto Add = [](int32_t& Target, int64_t Value) {
    Target = static_cast<int32_t>(static_cast<uint32_t>(Target) + static_cast<uint32_t>(Value));
  };
  Add(Sum.Red, LinearTable[Color & 0xFF] * W / 256);
  Add(Sum.Green, LinearTable[(Color >> 8) & 0xFF] * W / 256);
  Add(Sum.Blue, LinearTable[(Color >> 16) & 0xFF] * W / 256);
  Add(Sum.Alpha, Alpha * Weight);
  Add(Sum.Weight, Weight);
}

inline TAlphaColor GetColorAverage(const TColorSum& Sum) {
  // Indexes are kept inside the table: only sums that no set of non-negative
  // weights produces would leave it.
  auto Gamma = [](int64_t Index) -> uint32_t {
    if (Index < 0) Index = 0;
    if (Index > 16320) Index = 16320;
    return GammaTable[Index];
  };
  uint32_t R = 0, G = 0, B = 0, A = 0;
  if (Sum.Mode == cbTransparent) {
    if (Sum.Weight > 0) A = static_cast<uint32_t>(Sum.Alpha / Sum.Weight);
    if (Sum.Alpha > 0) {
      R = Gamma(int64_t(Sum.Red) * 16320 / Sum.Alpha);
      G = Gamma(int64_t(Sum.Green) * 16320 / Sum.Alpha);
      B = Gamma(int64_t(Sum.Blue) * 16320 / Sum.Alpha);
    }
  } else if (Sum.Weight > 0) {
    R = Gamma(int64_t(Sum.Red) * 64 / Sum.Weight);
    G = Gamma(int64_t(Sum.Green) * 64 / Sum.Weight);
    B = Gamma(int64_t(Sum.Blue) * 64 / Sum.Weight);
    A = static_cast<uint32_t>(Sum.Alpha / Sum.Weight);
  }
  return R | (G << 8) | (B << 16) | ((A & 0xFF) << 24);
}

void AddFloatColor(TFloatColorSum& Sum, const TFloatColor& Color, double Weight);
TFloatColor GetFloatColorAverage(const TFloatColorSum& Sum);

TRGBRec ColorToRGBRec(TColor Color);
TColor RGBRecToColor(const TRGBRec& Rec);

// Packed HSL: hue 0..359 in bits 0-15, saturation 0..255 in bits 16-23,
// lightness 0..255 in bits 24-31; packed HSV likewise with the value on top.
uint32_t RGBToHSL(TColor Color);
TColor HSLToRGB(uint32_t HSL);
uint32_t RGBToHSV(TColor Color);
TColor HSVToRGB(uint32_t HSV);

inline TAlphaColor MakeAlphaColor(TColor Color, uint8_t Alpha) {
  return (Color & 0xFFFFFF) | (uint32_t(Alpha) << 24);
}
inline TAlphaColor MakeGrayAlphaColor(uint8_t Gray, uint8_t Alpha) {
  return uint32_t(Gray) * 0x010101u | (uint32_t(Alpha) << 24);
}
// Color (its opacity in the top byte) over the opaque Background, per channel
// Background - opacity x (Background - Color) / 255, truncating toward zero;
// the result has no opacity byte.
inline TColor BlendColorOver(TAlphaColor Color, TColor Background) {
  const int32_t Opacity = static_cast<int32_t>(Color >> 24);
  TColor Result = 0;
  for (int32_t Shift = 0; Shift <= 16; Shift += 8) {
    const int32_t C = static_cast<int32_t>((Color >> Shift) & 0xFF), B = static_cast<int32_t>((Background >> Shift) & 0xFF);
    Result |= static_cast<uint32_t>(B - Opacity * (B - C) / 255) << Shift;
  }
  return Result;
}
inline TColor AlphaColorToColor(TAlphaColor Color) { return Color & 0xFFFFFF; }
inline uint8_t GetAlphaValue(TAlphaColor Color) { return static_cast<uint8_t>(Color >> 24); }

TFloatColor AlphaColorToFloatColor(TAlphaColor Color);
// Clamped, then x 255 in single precision, halves to even.
TAlphaColor FloatColorToAlphaColor(const TFloatColor& Color);
// NaN and both infinities give 0; 0..1 otherwise.
float ClampFloatChannel(float Value);
TFloatColor ClampFloatColor(const TFloatColor& Color);

TFloatHSL FloatRGBToHSL(const TFloatRGB& RGB);
void GetFloatSaturationLightness(const TFloatRGB& RGB, float& Saturation, float& Lightness);
void GetFloatHue(const TFloatRGB& RGB, float& Hue);
TFloatRGB FloatHSLToRGB(const TFloatHSL& HSL);

// The source over the target by the source's alpha, truncated toward zero;
// a plain colour.
TColor BlendAlphaColor(TAlphaColor Source, TColor Target);

inline uint32_t SwapRedBlue(uint32_t Color) {
  return (Color & 0xFF00FF00u) | ((Color & 0xFF) << 16) | ((Color >> 16) & 0xFF);
}

// The stored text of a colour: red and blue exchanged, written unsigned, so an
// alpha of 128 or more gives texts above 2147483647.
std::string ColorToStr(uint32_t Color);
// Reads signed and unsigned 32-bit texts (-2147483648 .. 4294967295); raises
// EConvertError for anything else. While this thread's exchange flag is set
// the number comes back as read, without exchanging red and blue.
uint32_t StrToColor(const std::string& Text);
void SetExchangeRedBlue(bool Flag);

inline bool SameColor(uint32_t A, uint32_t B) { return A == B; }
