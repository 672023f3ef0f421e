// The compiled colour routines: addition and subtraction, the merge modes,
// the helpers of the hand-written colour bodies and the arbitrary-precision
// colour handlers. Everything computes in single precision.

#include "compiler/CompRoutinesRunTime.h"

#include <cmath>
#include <cstring>

#include "compiler/CompExecutable.h"
#include "general/HugeFPU.h"

namespace {

TFloatRGB RGBOf(const TFloatColor& C) { return TFloatRGB{C.Red, C.Green, C.Blue}; }

// Each of the three colour channels of A and B through Channel; alpha from B.
template <class TChannel>
void MergeChannels(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result, TChannel Channel) {
  // Every channel is computed into a local before the store, so Result may point to the same
  // colour as A or B.
  const TFloatColor R{Channel(A->Red, B->Red), Channel(A->Green, B->Green), Channel(A->Blue, B->Blue), B->Alpha};
  *Result = R;
}

// Alpha is passed by value, so a caller can hand in a field of the very colour being overwritten,
// as kx_ColorHSLToRGB does.
void StoreRGB(const TFloatRGB& RGB, float Alpha, TFloatColor* Result) {
  *Result = TFloatColor{RGB.Red, RGB.Green, RGB.Blue, Alpha};
}

// The separate results of the two HSL helpers, kept by name so that the merge modes below can take
// each part from either colour.
struct THSLParts {
  float Hue;
  float Saturation;
  float Lightness;
};

THSLParts SplitHSL(const TFloatColor& C) {
  THSLParts P;
  GetFloatHue(RGBOf(C), P.Hue);
  GetFloatSaturationLightness(RGBOf(C), P.Saturation, P.Lightness);
  return P;
}

// A NaN fails both comparisons and is returned unchanged.
float Clamp01(float X) { return X < 0 ? 0 : (X > 1 ? 1 : X); }

// The processor's top value as single, popped.
float PopSingle(THugeProcessor* P) {
  // The value has to be read before Pop discards it. Each call consumes exactly one register, so
  // successive calls deliver the operands from the top downwards.
  const long double X = THugeProcessor::StoreExtended(P);
  THugeProcessor::Pop(P);
  return static_cast<float>(X);
}

// Any nonzero Outside selects the outside mapper. The result can be null, and both callers test it
// before use.
IGradientColorMapper* MapperOf(TCommonFractalVars* FractalVars, int32_t Outside) {
  return static_cast<IGradientColorMapper*>(Outside != 0 ? FractalVars->OutsideMapper : FractalVars->InsideMapper);
}

}  // namespace

// Unlike the merge modes, this also adds alpha, and nothing is clamped: 0.7 + 0.6 stays 1.3.
void ColorAdd(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  *Result = TFloatColor{A->Red + B->Red, A->Green + B->Green, A->Blue + B->Blue, A->Alpha + B->Alpha};
}

// Channels may go negative, and alpha is subtracted too, so the difference of two opaque colours
// has alpha 0.
void ColorSub(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  *Result = TFloatColor{A->Red - B->Red, A->Green - B->Green, A->Blue - B->Blue, A->Alpha - B->Alpha};
}

void MergeNormal(const TFloatColor*, const TFloatColor* B, TFloatColor* Result) { *Result = *B; }

void MergeMultiply(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) { return a * b; });
}

void MergeScreen(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  // Multiplies the inverted channels and inverts back: 0.5 with 0.5 gives 0.75, a 0 leaves the
  // other channel as it is, and a 1 gives 1.
  MergeChannels(A, B, Result, [](float a, float b) { return 1 - (1 - b) * (1 - a); });
}

void MergeOverlay(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) {
    // A's channel selects the formula. Both give b at a = 0.5, so there is no jump; with b = 0.25,
    // a = 0.25 yields 0.125 and a = 0.75 yields 0.625. The negated test sends a NaN in a to this
    // branch.
    if (!(a < 0.5f)) return 1 - (1 - a) * (2 * (1 - b));
    return 2 * b * a;
  });
}

void MergeSoftLight(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) {
    // Here B's channel selects the formula, and b = 0.5 leaves a unchanged from either side. For a
    // = 0.4, b = 0.75 gives 1 - 0.6 * 0.75 = 0.55 and b = 0.25 gives 0.75 * 0.4 = 0.3.
    if (!(b < 0.5f)) return 1 - (1 - a) * (1.5f - b);
    return (b + 0.5f) * a;
  });
}

void MergeHardLight(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) {
    // The overlay formulas with the choice made by b instead of a: for a = 0.4, b = 0.75 gives 0.7
    // and b = 0.25 gives 0.2.
    if (!(b < 0.5f)) return 1 - (1 - a) * (2 * (1 - b));
    return 2 * b * a;
  });
}

void MergeDarken(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  // The choice is made per channel, so the result can mix both colours: (0.2, 0.8, 0.5) with (0.6,
  // 0.3, 0.5) gives (0.2, 0.3, 0.5).
  MergeChannels(A, B, Result, [](float a, float b) { return b < a ? b : a; });
}

void MergeLighten(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) { return b > a ? b : a; });
}

void MergeDifference(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) { return std::fabs(b - a); });
}

void MergeAddition(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) {
    const float S = a + b;
    // Only the upper end is limited: 0.7 + 0.6 becomes 1, while a negative sum passes through.
    return S > 1 ? 1.0f : S;
  });
}

void MergeSubtraction(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  MergeChannels(A, B, Result, [](float a, float b) {
    const float D = a - b;
    // Only the lower end is limited: 0.2 - 0.5 becomes 0, while a difference above 1 passes
    // through.
    return D < 0 ? 0.0f : D;
  });
}

void MergeHue(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  const THSLParts PA = SplitHSL(*A), PB = SplitHSL(*B);
  // Only the hue and alpha come from B; its saturation and lightness are split off but not used.
  StoreRGB(FloatHSLToRGB(TFloatHSL{PB.Hue, PA.Saturation, PA.Lightness}), B->Alpha, Result);
}

void MergeSaturation(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  const THSLParts PA = SplitHSL(*A), PB = SplitHSL(*B);
  StoreRGB(FloatHSLToRGB(TFloatHSL{PA.Hue, PB.Saturation, PA.Lightness}), B->Alpha, Result);
}

void MergeColor(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  const THSLParts PA = SplitHSL(*A), PB = SplitHSL(*B);
  StoreRGB(FloatHSLToRGB(TFloatHSL{PB.Hue, PB.Saturation, PA.Lightness}), B->Alpha, Result);
}

void MergeLuminance(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  const THSLParts PA = SplitHSL(*A), PB = SplitHSL(*B);
  // Apart from alpha, this is MergeColor with A and B exchanged.
  StoreRGB(FloatHSLToRGB(TFloatHSL{PA.Hue, PA.Saturation, PB.Lightness}), B->Alpha, Result);
}

void MergeHSLAddition(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  const TFloatHSL HA = FloatRGBToHSL(RGBOf(*A)), HB = FloatRGBToHSL(RGBOf(*B));
  float Hue = HA.Hue + HB.Hue;
  // A full hue circle is 6 units, so 4.5 + 3 = 7.5 wraps to 1.5. One subtraction is enough as long
  // as both hues are below 6.
  if (Hue >= 6) Hue -= 6;
  // The offset makes 0.5 in B neutral: 0.7 + 0.5 - 0.5 stays 0.7, while 0.9 + 0.8 - 0.5 = 1.2 is
  // cut to 1.
  const float Saturation = Clamp01(HA.Saturation + HB.Saturation - 0.5f);
  const float Lightness = Clamp01(HA.Lightness + HB.Lightness - 0.5f);
  StoreRGB(FloatHSLToRGB(TFloatHSL{Hue, Saturation, Lightness}), B->Alpha, Result);
}

void MergeRed(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  *Result = TFloatColor{B->Red, A->Green, A->Blue, B->Alpha};
}

void MergeGreen(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  *Result = TFloatColor{A->Red, B->Green, A->Blue, B->Alpha};
}

void MergeBlue(const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  *Result = TFloatColor{A->Red, A->Green, B->Blue, B->Alpha};
}

// ---- Helpers of the hand-written bodies ----

extern "C" void kx_ColorHSLToRGB(TFloatColor* Color) {
  // On entry Red, Green and Blue carry hue, saturation and lightness; the conversion replaces them
  // in place and keeps alpha.
  StoreRGB(FloatHSLToRGB(TFloatHSL{Color->Red, Color->Green, Color->Blue}), Color->Alpha, Color);
}

extern "C" void kx_ColorHue(const TFloatColor* Color, TCommonFractalVars* FractalVars) {
  float Hue;
  GetFloatHue(RGBOf(*Color), Hue);
  // The bytes of the single are copied without conversion to the slot's own type, so the calling
  // body must load them as a single.
  std::memcpy(&FractalVars->Scratch[0], &Hue, sizeof Hue);
}

extern "C" void kx_ColorSaturationLightness(const TFloatColor* Color, TCommonFractalVars* FractalVars) {
  float Saturation, Lightness;
  GetFloatSaturationLightness(RGBOf(*Color), Saturation, Lightness);
  // This is the slot kx_ColorHue also writes, so a body that needs all three parts must fetch one
  // result before making the other call.
  std::memcpy(&FractalVars->Scratch[0], &Saturation, sizeof Saturation);
  std::memcpy(&FractalVars->Scratch[1], &Lightness, sizeof Lightness);
}

extern "C" void kx_ColorGradient(TCommonFractalVars* FractalVars, TFloatColor* Result, int32_t Outside) {
  IGradientColorMapper* Mapper = MapperOf(FractalVars, Outside);
  // Without a mapper Result stays untouched, with the index still in Red.
  if (Mapper == nullptr) return;
  // Result->Red is the gradient index on entry and is overwritten by the colour. The wrapper keeps
  // an exception from the mapper from unwinding into generated code.
  CallFromGeneratedCode([&] { *Result = Mapper->GradientColor(Result->Red); });
}

// ---- Arbitrary-precision handlers ----

void HugeColorRGB(THugeProcessor* P, TFloatColor* Result) {
  // Declarators are evaluated left to right, so red must be on top of the stack, then green, then
  // blue. Merging the pops into unordered function arguments would lose that order.
  const float Red = PopSingle(P), Green = PopSingle(P), Blue = PopSingle(P);
  *Result = TFloatColor{Red, Green, Blue, 1};
}

void HugeColorRGBA(THugeProcessor* P, TFloatColor* Result) {
  const float Red = PopSingle(P), Green = PopSingle(P), Blue = PopSingle(P), Alpha = PopSingle(P);
  *Result = TFloatColor{Red, Green, Blue, Alpha};
}

void HugeColorHSL(THugeProcessor* P, TFloatColor* Result) {
  // The three popped values are parked as hue, saturation and lightness in the colour fields until
  // the next call converts them.
  HugeColorRGB(P, Result);
  kx_ColorHSLToRGB(Result);
}

void HugeColorHSLA(THugeProcessor* P, TFloatColor* Result) {
  HugeColorRGBA(P, Result);
  kx_ColorHSLToRGB(Result);
}

void HugeColorRed(THugeProcessor* P, const TFloatColor* Color) { THugeProcessor::LoadExtended(P, Color->Red); }
void HugeColorGreen(THugeProcessor* P, const TFloatColor* Color) { THugeProcessor::LoadExtended(P, Color->Green); }
void HugeColorBlue(THugeProcessor* P, const TFloatColor* Color) { THugeProcessor::LoadExtended(P, Color->Blue); }
void HugeColorAlpha(THugeProcessor* P, const TFloatColor* Color) { THugeProcessor::LoadExtended(P, Color->Alpha); }

void HugeColorHue(THugeProcessor* P, const TFloatColor* Color) {
  float Hue;
  GetFloatHue(RGBOf(*Color), Hue);
  THugeProcessor::LoadExtended(P, Hue);
}

void HugeColorSat(THugeProcessor* P, const TFloatColor* Color) {
  float Saturation, Lightness;
  GetFloatSaturationLightness(RGBOf(*Color), Saturation, Lightness);
  THugeProcessor::LoadExtended(P, Saturation);
}

void HugeColorLum(THugeProcessor* P, const TFloatColor* Color) {
  float Saturation, Lightness;
  GetFloatSaturationLightness(RGBOf(*Color), Saturation, Lightness);
  THugeProcessor::LoadExtended(P, Lightness);
}

void HugeColorMul(THugeProcessor* P, const TFloatColor* Source, TFloatColor* Result) {
  const float F = PopSingle(P);
  *Result = TFloatColor{Source->Red * F, Source->Green * F, Source->Blue * F, Source->Alpha * F};
}

void HugeColorDiv(THugeProcessor* P, const TFloatColor* Source, TFloatColor* Result) {
  // One reciprocal serves all four channels. A zero divisor makes F infinite, which turns nonzero
  // channels infinite and zero channels into NaN.
  const float F = 1 / PopSingle(P);
  *Result = TFloatColor{Source->Red * F, Source->Green * F, Source->Blue * F, Source->Alpha * F};
}

void HugeColorBlend(THugeProcessor* P, const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  // T must be declared first because S is derived from it. T is not clamped: 0.25 between 0.8 and
  // 0.4 gives 0.7, and values outside 0 to 1 extrapolate.
  const float T = PopSingle(P), S = 1 - T;
  *Result = TFloatColor{A->Red * S + B->Red * T, A->Green * S + B->Green * T, A->Blue * S + B->Blue * T,
                        A->Alpha * S + B->Alpha * T};
}

void HugeColorCompose(THugeProcessor* P, const TFloatColor* A, const TFloatColor* B, TFloatColor* Result) {
  const float T = PopSingle(P);
  // D is B's alpha scaled by the weight. With T = 0.5 and alphas 0.5 for A and 0.8 for B, D is
  // 0.4, the combined alpha 0.5 + 0.4 - 0.2 = 0.7, and B's colour share M about 0.57.
  const float D = T * B->Alpha;
  const float Alpha = A->Alpha + D - D * A->Alpha;
  // When the combined alpha is 0 the division is skipped and A's colour is kept.
  const float M = Alpha > 0 ? D / Alpha : 0;
  const float S = 1 - M;
  *Result = TFloatColor{A->Red * S + B->Red * M, A->Green * S + B->Green * M, A->Blue * S + B->Blue * M, Alpha};
}

extern "C" void kx_ColorHugeGradient(THugeProcessor* P, TFloatColor* Result, TCommonFractalVars* FractalVars,
                                     int32_t Outside) {
  CallFromGeneratedCode([&] {
    // The index is popped whether or not a mapper exists, so the register stack has the same depth
    // afterwards.
    const float Index = PopSingle(P);
    // Stored before the mapper test, so without a mapper Red holds the index and the other fields
    // keep their values.
    Result->Red = Index;
    if (IGradientColorMapper* Mapper = MapperOf(FractalVars, Outside)) *Result = Mapper->GradientColorMasked(Index);
  });
}
