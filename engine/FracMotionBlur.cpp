#include "engine/FracMotionBlur.h"

#include <algorithm>
#include <cmath>

#include "engine/FracLayerImage.h"
#include "platform/rtl/SysUtils.h"

// A pixel as the float accumulator takes it in: the channels raised to 2.2
// (extended precision, as AddFloatColor computes them) and the alpha limited
// to 0..1. Adding it gives exactly what AddFloatColor gives for the pixel.
struct TMotionBlurEngine::TLinearPixel {
  long double Red;
  long double Green;
  long double Blue;
  float Alpha;
};

namespace {

// The accumulator's limit: NaN stays NaN.
float ClampUnit(float X) {
  if (X < 0) return 0;
  if (X > 1) return 1;
  return X;
}

long double Linear(float X) { return std::pow(static_cast<long double>(ClampUnit(X)), 2.2L); }

}  // namespace

TMotionBlurEngine::TMotionBlurEngine() = default;
TMotionBlurEngine::~TMotionBlurEngine() = default;

void TMotionBlurEngine::AddPixel(TFloatColorSum& Sum, int32_t X, int32_t Y, double Weight) {
  if (!FLinear) {
    AddFloatColor(Sum, FImage->GetFloatPixel(X, Y), Weight);
    return;
  }
  const TLinearPixel& P = FLinear[int64_t(FWidth) * Y + X];
  const long double W = Sum.Mode == cbOpaque ? Weight : Weight * P.Alpha;
  Sum.Red = static_cast<float>(Sum.Red + P.Red * W);
  Sum.Green = static_cast<float>(Sum.Green + P.Green * W);
  Sum.Blue = static_cast<float>(Sum.Blue + P.Blue * W);
  Sum.Alpha = static_cast<float>(Sum.Alpha + Weight * P.Alpha);
  Sum.Weight += Weight;
}

bool TMotionBlurEngine::SampleBilinear(double X, double Y, TFloatColor& Colour) {
  if (!(X >= 0 && X <= FWidth - 1 && Y >= 0 && Y <= FHeight - 1)) return false;
  const int32_t IX = static_cast<int32_t>(X), IY = static_cast<int32_t>(Y);
  const double FX = X - IX, FY = Y - IY;
  const int32_t NX = std::min(IX + 1, FWidth - 1), NY = std::min(IY + 1, FHeight - 1);
  TFloatColorSum Sum;
  InitFloatColorSum(Sum, FBlendMode);
  // A corner of weight 0 adds nothing to any part of the sum: it is skipped.
  AddPixel(Sum, IX, IY, (1 - FX) * (1 - FY));
  if (FX != 0) AddPixel(Sum, NX, IY, FX * (1 - FY));
  if (FY != 0) {
    AddPixel(Sum, IX, NY, (1 - FX) * FY);
    if (FX != 0) AddPixel(Sum, NX, NY, FX * FY);
  }
  Colour = GetFloatColorAverage(Sum);
  return true;
}

TFloatColor TMotionBlurEngine::BlurPixel(int32_t X, int32_t Y, double VX, double VY) {
  const double L = std::sqrt(VX * VX + VY * VY);
  const double Sigma = L / 2;
  const double Radius = std::nearbyint(std::min(3 * Sigma, FMaxRadius));
  TFloatColorSum Sum;
  InitFloatColorSum(Sum, FBlendMode);
  AddPixel(Sum, X, Y, 1);
  if (Radius > 0) {
    const int32_t N = static_cast<int32_t>(Radius);
    const double DX = VX / L, DY = VY / L;
    const double Spread = 2 * Sigma * Sigma;
    TFloatColor Sample;
    for (int32_t I = 1; I <= N; ++I) {
      const double W = std::exp(-double(I) * I / Spread);
      if (SampleBilinear(X + I * DX, Y + I * DY, Sample)) AddFloatColor(Sum, Sample, W);
      if (SampleBilinear(X - I * DX, Y - I * DY, Sample)) AddFloatColor(Sum, Sample, W);
    }
  }
  return GetFloatColorAverage(Sum);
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
