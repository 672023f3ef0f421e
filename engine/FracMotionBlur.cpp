#include "engine/FracMotionBlur.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/FracLayerImage.h"
#include "platform/rtl/SysUtils.h"

// A pixel in linear light: the channels limited to 0..1 and raised to 2.2,
// the alpha limited to 0..1 (NaN channels stay NaN, as in the accumulator).
struct TMotionBlurEngine::TLinearPixel {
  double Red;
  double Green;
  double Blue;
  double Alpha;
};

namespace {

// The accumulator's limit: NaN stays NaN.
float ClampUnit(float X) {
  if (X < 0) return 0;
  if (X > 1) return 1;
  return X;
}

}  // namespace

// Sums of the accumulator in linear light, kept in double.
struct TMotionBlurEngine::TLinearSum {
  double Red = 0, Green = 0, Blue = 0, Alpha = 0, Weight = 0;
};

TMotionBlurEngine::TMotionBlurEngine() = default;
TMotionBlurEngine::~TMotionBlurEngine() = default;

void TMotionBlurEngine::AddPixel(TFloatColorSum& Sum, int32_t X, int32_t Y, double Weight) {
  AddFloatColor(Sum, FImage->GetFloatPixel(X, Y), Weight);
}

bool TMotionBlurEngine::SampleBilinear(double X, double Y, TFloatColor& Colour) {
  if (!(X >= 0 && X <= FWidth - 1 && Y >= 0 && Y <= FHeight - 1)) return false;
  const int32_t IX = static_cast<int32_t>(X), IY = static_cast<int32_t>(Y);
  const double FX = X - IX, FY = Y - IY;
  const int32_t NX = std::min(IX + 1, FWidth - 1), NY = std::min(IY + 1, FHeight - 1);
  TFloatColorSum Sum;
  InitFloatColorSum(Sum, FBlendMode);
  AddPixel(Sum, IX, IY, (1 - FX) * (1 - FY));
  AddPixel(Sum, NX, IY, FX * (1 - FY));
  AddPixel(Sum, IX, NY, (1 - FX) * FY);
  AddPixel(Sum, NX, NY, FX * FY);
  Colour = GetFloatColorAverage(Sum);
  return true;
}

// What adding a bilinear sample to the pixel's accumulator amounts to. The
// sample, averaged by an accumulator of its own and added with weight W,
// contributes W x (its colour sums / its weight) to the colour sums and W x
// (its alpha sum / its weight) to the alpha, in either blend mode: the gamma
// of its average and the linearisation of the addition cancel. So the sample
// is added in linear light directly, which equals the two conversions up to
// single-precision rounding.
bool TMotionBlurEngine::AddLinearSample(TLinearSum& Sum, double X, double Y, double Weight) const {
  if (!(X >= 0 && X <= FWidth - 1 && Y >= 0 && Y <= FHeight - 1)) return false;
  const int32_t IX = static_cast<int32_t>(X), IY = static_cast<int32_t>(Y);
  const double FX = X - IX, FY = Y - IY;
  const int32_t NX = std::min(IX + 1, FWidth - 1), NY = std::min(IY + 1, FHeight - 1);
  const TLinearPixel* Row = &FLinear[int64_t(FWidth) * IY];
  const TLinearPixel* Next = &FLinear[int64_t(FWidth) * NY];
  const TLinearPixel* Corner[4] = {&Row[IX], &Row[NX], &Next[IX], &Next[NX]};
  const double W[4] = {(1 - FX) * (1 - FY), FX * (1 - FY), (1 - FX) * FY, FX * FY};
  TLinearSum S;
  for (int32_t K = 0; K < 4; ++K) {
    const TLinearPixel& P = *Corner[K];
    const double CW = FBlendMode == cbOpaque ? W[K] : W[K] * P.Alpha;
    S.Red += P.Red * CW;
    S.Green += P.Green * CW;
    S.Blue += P.Blue * CW;
    S.Alpha += W[K] * P.Alpha;
    S.Weight += W[K];
  }
  const double K = Weight / S.Weight;
  Sum.Red += S.Red * K;
  Sum.Green += S.Green * K;
  Sum.Blue += S.Blue * K;
  Sum.Alpha += S.Alpha * K;
  Sum.Weight += Weight;
  return true;
}

TFloatColor TMotionBlurEngine::BlurPixel(int32_t X, int32_t Y, double VX, double VY) {
  const double L = std::sqrt(VX * VX + VY * VY);
  const double Sigma = L / 2;
  const double Radius = std::nearbyint(std::min(3 * Sigma, FMaxRadius));
  assert(FLinear && "pixels are blurred while Process runs");
  // The pixel itself with weight 1, then the samples.
  const TLinearPixel& P = FLinear[int64_t(FWidth) * Y + X];
  const double CW = FBlendMode == cbOpaque ? 1 : P.Alpha;
  TLinearSum Sum{P.Red * CW, P.Green * CW, P.Blue * CW, P.Alpha, 1};
  if (Radius > 0) {
    const int32_t N = static_cast<int32_t>(Radius);
    const double DX = VX / L, DY = VY / L;
    const double Spread = 2 * Sigma * Sigma;
    for (int32_t I = 1; I <= N; ++I) {
      const double W = std::exp(-double(I) * I / Spread);
      AddLinearSample(Sum, X + I * DX, Y + I * DY, W);
      AddLinearSample(Sum, X - I * DX, Y - I * DY, W);
    }
  }
  TFloatColorSum Result;
  InitFloatColorSum(Result, FBlendMode);
  Result.Red = static_cast<float>(Sum.Red);
  Result.Green = static_cast<float>(Sum.Green);
  Result.Blue = static_cast<float>(Sum.Blue);
  Result.Alpha = static_cast<float>(Sum.Alpha);
  Result.Weight = Sum.Weight;
  return GetFloatColorAverage(Result);
}

void TMotionBlurEngine::Process(TLayerImage& Image) {
  if (FWidth <= 0 || FHeight <= 0) return;
  if (!Image.HasAntiAliasingData() || Image.GetWidth() < int64_t(FWidth) + 1 ||
      Image.GetHeight() < int64_t(FHeight) + 1)
    throw EInvalidOperation("Motion blur needs anti-aliasing cells for the whole frame");
  FImage = &Image;
  FMaxRadius = std::min(FWidth, FHeight) * 0.25;
  const int64_t Total = int64_t(FWidth) * FHeight;
  FLinear.reset(new TLinearPixel[Total]);
  auto Linear = [](float X) { return std::pow(static_cast<double>(ClampUnit(X)), 2.2); };
  for (int32_t Y = 0; Y < FHeight; ++Y)
    for (int32_t X = 0; X < FWidth; ++X) {
      const TFloatColor C = Image.GetFloatPixel(X, Y);
      FLinear[int64_t(FWidth) * Y + X] = TLinearPixel{Linear(C.Red), Linear(C.Green), Linear(C.Blue), ClampUnit(C.Alpha)};
    }
  const TMotionVector& TL = FCornerMotion[mcTopLeft];
  const TMotionVector& TR = FCornerMotion[mcTopRight];
  const TMotionVector& BR = FCornerMotion[mcBottomRight];
  const TMotionVector& BL = FCornerMotion[mcBottomLeft];
  int64_t Done = 0;
  try {
    for (int32_t Y = 0; Y < FHeight; ++Y) {
      const double V = double(Y) / FHeight;
      for (int32_t X = 0; X < FWidth; ++X) {
        const double U = double(X) / FWidth;
        const double VX = ((1 - V) * ((1 - U) * TL.X + U * TR.X) + V * ((1 - U) * BL.X + U * BR.X)) * FMotionScale;
        const double VY = ((1 - V) * ((1 - U) * TL.Y + U * TR.Y) + V * ((1 - U) * BL.Y + U * BR.Y)) * FMotionScale;
        Image.SetCell(X, Y, BlurPixel(X, Y, VX, VY));
        if (FOnProgress) FOnProgress(this, ++Done, Total);
      }
    }
  } catch (...) {
    FLinear.reset();
    throw;
  }
  FLinear.reset();
}
