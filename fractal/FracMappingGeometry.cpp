// The arithmetic of a mapping: scale and digit counts from the magnification,
// pixel positions to plane points and back, location to corners and back,
// and the helpers for angles and their text. Angles are stored in degrees and
// converted with the 80-bit value of pi.
#include "fractal/FracMapping.h"

#include <cmath>
#include <memory>
#include <string>

#include "general/CommonUtils.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

constexpr long double MappingGeometryPi = 3.14159265358979323846264338327950288L;
constexpr long double DegToRad = MappingGeometryPi / 180.0L;

// The smallest and largest multiple of a turn that SetNearestAngle keeps.
constexpr long double MaxTurns = 1e9L;

long double ValueOf(IFloatValue* Value) { return Value->GetValue(); }

// A number of Digits decimal digits holding an 80-bit value; a value that
// is no number becomes zero (no point of a location can use it).
void SetHugeExtended(THugeFloatBase& Target, long double X) {
  if (std::isfinite(X))
    Target.SetExtended(X);
  else
    Target.Clear();
}

// Text of a location value as held; a text that the arbitrary-precision
// reader refuses (it cannot: the values accept number texts only) is zero.
void MappingGeometrySetHugeText(THugeFloatBase& Target, const std::string& Text) {
  try {
    Target.SetText(Text);
  } catch (const EHugeError&) {
    Target.Clear();
  }
}

// Trigonometry of the location, in 80 bits.
struct TLocationTrig {
  long double C;  // cos(angle)
  long double S;  // sin(angle)
  long double T;  // tan(-skew)
  long double Stretch;
  long double RecipStretch;
};

TLocationTrig GetLocationTrig(TMapping* Mapping) {
  TLocationTrig R;
  const long double Angle = ValueOf(Mapping->GetAngle()) * DegToRad;
  R.C = std::cos(Angle);
  R.S = std::sin(Angle);
  R.T = std::tan(-ValueOf(Mapping->GetSkew()) * DegToRad);
  R.Stretch = ValueOf(Mapping->GetStretch());
  R.RecipStretch = 1.0L / R.Stretch;
  return R;
}

// |A - B| < Epsilon, with the difference at the digits of Epsilon.
bool IsCloser(const std::string& A, const std::string& B, const THugeFloatMath& Epsilon) {
  THugeFloatMath D(Epsilon.GetPrecision());
  THugeFloatMath E(Epsilon.GetPrecision());
  MappingGeometrySetHugeText(D, A);
  MappingGeometrySetHugeText(E, B);
  D.Sub(E);
  D.Abs();
  return D.Compare(Epsilon) < 0;
}

// W div 2 and H div 2 as the pixel origin; integer halves, so an odd size
// puts the origin on the left or upper of the two middle pixels.
int32_t HalfOf(int32_t Size) { return Size / 2; }

}  // namespace

int32_t MagnificationToDigits(long double Magnification) {
  const long double Digits = std::nearbyint(std::log10(Magnification) + 10.0L);
  if (!(Digits > 10.0L)) return 10;
  if (Digits > static_cast<long double>(HugeMaxPrecision)) return HugeMaxPrecision;
  return static_cast<int32_t>(Digits);
}

std::string FormatTrimmedFloat(long double X) {
  if (!std::isfinite(X)) return ExtendedToStrPrec(X, 8);
  TDecimalRecord R;
  ExtendedToDecimal(X, 8, 4, R);
  // More integer digits than the precision: the fixed format gives way to
  // the general one, as the run-time library's does.
  if (R.Exponent > 8) return ExtendedToStrPrec(X, 8);
  std::string Digits = R.Digits;
  if (Digits.empty()) return "0";
  std::string Int, Frac;
  if (R.Exponent <= 0) {
    Int = "0";
    Frac = std::string(static_cast<size_t>(-R.Exponent), '0') + Digits;
  } else if (static_cast<size_t>(R.Exponent) >= Digits.size()) {
    Int = Digits + std::string(static_cast<size_t>(R.Exponent) - Digits.size(), '0');
  } else {
    Int = Digits.substr(0, static_cast<size_t>(R.Exponent));
    Frac = Digits.substr(static_cast<size_t>(R.Exponent));
  }
  // The digits carry no trailing zeros, so the fraction needs no trimming.
  std::string Result = R.Negative ? "-" : "";
  Result += Int;
  if (!Frac.empty()) Result += "." + Frac;
  return Result;
}

// ---------------------------------------------------------------- mappers

void TDoubleMapper::Map(TCommonFractalVars* Context) {
  auto& F = reinterpret_cast<TDoubleFractalVars*>(Context)->Fields;
  const double X = F.ScreenPixel.Re + FOriginX;
  const double V = FOriginY - F.ScreenPixel.Im;
  const double A = (V * FTanSkew + X) * FRecipStretch;
  F.Pixel.Re = (A * FCos - V * FSin) * FScale + FCenterRe;
  F.Pixel.Im = (A * FSin + V * FCos) * FScale + FCenterIm;
}

void TDoubleMapper::Prepare(TMapping* Mapping) {
  const TLocationTrig Trig = GetLocationTrig(Mapping);
  FCenterRe = static_cast<double>(Mapping->GetCenter()->GetReal());
  FCenterIm = static_cast<double>(Mapping->GetCenter()->GetImag());
  FCos = static_cast<double>(Trig.C);
  FScale = static_cast<double>(Mapping->GetScale());
  FSin = static_cast<double>(Trig.S);
  FRecipStretch = static_cast<double>(Trig.RecipStretch);
  FTanSkew = static_cast<double>(Trig.T);
  FOriginX = -HalfOf(Mapping->GetImageWidth());
  FOriginY = HalfOf(Mapping->GetImageHeight());
}

void TExtendedMapper::Map(TCommonFractalVars* Context) {
  auto& F = reinterpret_cast<TExtendedFractalVars*>(Context)->Fields;
  const long double X = F.ScreenPixel.Re + FOriginX;
  const long double V = FOriginY - F.ScreenPixel.Im;
  const long double A = (V * FTanSkew + X) * FRecipStretch;
  F.Pixel.Re = (A * FCos - V * FSin) * FScale + FCenterRe;
  F.Pixel.Im = (A * FSin + V * FCos) * FScale + FCenterIm;
}

void TExtendedMapper::Prepare(TMapping* Mapping) {
  const TLocationTrig Trig = GetLocationTrig(Mapping);
  FCenterRe = Mapping->GetCenter()->GetReal();
  FCenterIm = Mapping->GetCenter()->GetImag();
  FCos = Trig.C;
  FScale = Mapping->GetScale();
  FSin = Trig.S;
  FRecipStretch = Trig.RecipStretch;
  FTanSkew = Trig.T;
  FOriginX = -HalfOf(Mapping->GetImageWidth());
  FOriginY = HalfOf(Mapping->GetImageHeight());
}

THugeMapper::THugeMapper(int32_t Digits)
    : FDigits(Digits),
      FCenter(Digits),
      FCos(Digits),
      FScale(Digits),
      FSin(Digits),
      FRecipStretch(Digits),
      FTanSkew(Digits),
      FOriginX(Digits),
      FOriginY(Digits) {}

void THugeMapper::Map(TCommonFractalVars* Context) {
  auto* H = reinterpret_cast<THugeFractalVars*>(Context);
  THugeProcessor* P = Context->Processor;
  // Stack after each step in brackets, top first.
  THugeProcessor::Load(P, H->HugeScreenPixel[1]);     // [py]
  THugeProcessor::SubRevValue(P, 0, &FOriginY);       // [v]
  THugeProcessor::Load(P, H->HugeScreenPixel[0]);     // [px, v]
  THugeProcessor::AddValue(P, 0, &FOriginX);          // [x, v]
  if (FUpright) {
    // a = x, a c - v s = x and a s + v c = v, bit for bit: a product with
    // an exact 1 is the other factor, one with an exact 0 a zero, and a sum
    // with a zero (of either sign) the other term. Saves six of the eight
    // products, most of a pixel's mapping.
    THugeProcessor::MulValue(P, 0, &FScale);
    THugeProcessor::AddValue(P, 0, FCenter.GetRe());
    THugeProcessor::StorePop(P, H->HugePixel[0]);     // [v]
    THugeProcessor::MulValue(P, 0, &FScale);
    THugeProcessor::AddValue(P, 0, FCenter.GetIm());
    THugeProcessor::StorePop(P, H->HugePixel[1]);     // []
    return;
  }
  THugeProcessor::LoadRegister(P, 1);                 // [v, x, v]
  THugeProcessor::MulValue(P, 0, &FTanSkew);          // [v t, x, v]
  THugeProcessor::AddPop(P, 1);                       // [v t + x, v]
  THugeProcessor::MulValue(P, 0, &FRecipStretch);     // [a, v]
  THugeProcessor::LoadRegister(P, 0);                 // [a, a, v]
  THugeProcessor::MulValue(P, 0, &FCos);              // [a c, a, v]
  THugeProcessor::LoadRegister(P, 2);                 // [v, a c, a, v]
  THugeProcessor::MulValue(P, 0, &FSin);              // [v s, a c, a, v]
  THugeProcessor::SubPop(P, 1);                       // [a c - v s, a, v]
  THugeProcessor::MulValue(P, 0, &FScale);
  THugeProcessor::AddValue(P, 0, FCenter.GetRe());
  THugeProcessor::StorePop(P, H->HugePixel[0]);       // [a, v]
  THugeProcessor::MulValue(P, 0, &FSin);              // [a s, v]
  THugeProcessor::MulValue(P, 1, &FCos);              // [a s, v c]
  THugeProcessor::AddPop(P, 1);                       // [v c + a s]
  THugeProcessor::MulValue(P, 0, &FScale);
  THugeProcessor::AddValue(P, 0, FCenter.GetIm());
  THugeProcessor::StorePop(P, H->HugePixel[1]);       // []
}

void THugeMapper::Prepare(TMapping* Mapping) {
  const TLocationTrig Trig = GetLocationTrig(Mapping);
  MappingGeometrySetHugeText(*FCenter.GetRe(), Mapping->GetCenter()->GetRealText());
  MappingGeometrySetHugeText(*FCenter.GetIm(), Mapping->GetCenter()->GetImagText());
  SetHugeExtended(FCos, Trig.C);
  SetHugeExtended(FScale, Mapping->GetScale());
  SetHugeExtended(FSin, Trig.S);
  MappingGeometrySetHugeText(FRecipStretch, Mapping->GetStretch()->GetText());
  FRecipStretch.Recip();
  SetHugeExtended(FTanSkew, Trig.T);
  FOriginX.SetInteger(-HalfOf(Mapping->GetImageWidth()));
  FOriginY.SetInteger(HalfOf(Mapping->GetImageHeight()));
  FUpright = FCos.CompareInt(1) == 0 && FSin.IsZero() && FTanSkew.IsZero() && FRecipStretch.CompareInt(1) == 0;
}

// ---------------------------------------------------------------- mapping

void TMapping::UpdateScale() {
  if (FWidth < 1 || FHeight < 1) return;
  const long double Magn = ValueOf(FMagnification.get());
  const long double Largest = static_cast<long double>(FWidth > FHeight ? FWidth : FHeight);
  const long double Digits = std::nearbyint(std::log10(Magn * Largest)) + 2.0L;
  FPrecisionDigits = Digits > 5.0L ? static_cast<int32_t>(std::fmin(Digits, 1e9L)) : 5;
  if (3LL * FWidth <= 4LL * FHeight)
    FScale = 4.0L / (Magn * FWidth);
  else
    FScale = 3.0L / (Magn * FHeight);
  FMapper->Prepare(this);
}

void TMapping::PixelToPoint(IComplexValue* Target, double X, double Y) {
  const TLocationTrig Trig = GetLocationTrig(this);
  const double PX = X + FOffsetX - HalfOf(FWidth);
  const double V = HalfOf(FHeight) - Y - FOffsetY;
  const double A = (V * static_cast<double>(Trig.T) + PX) * static_cast<double>(Trig.RecipStretch);
  const double C = static_cast<double>(Trig.C), S = static_cast<double>(Trig.S);
  const double Re = A * C - V * S;
  const double Im = A * S + V * C;
  const int32_t Digits = MagnificationToDigits(ValueOf(FMagnification.get()));
  THugeFloatMath Scale(Digits), R(Digits), I(Digits), Center(Digits);
  SetHugeExtended(Scale, FScale);
  SetHugeExtended(R, Re);
  R.Mul(Scale);
  MappingGeometrySetHugeText(Center, FCenter->GetRealText());
  R.Add(Center);
  SetHugeExtended(I, Im);
  I.Mul(Scale);
  MappingGeometrySetHugeText(Center, FCenter->GetImagText());
  I.Add(Center);
  Target->SetText(R.GetText(), I.GetText());
}

void TMapping::PointToPixel(IComplexValue* Point, double& X, double& Y) {
  const TLocationTrig Trig = GetLocationTrig(this);
  const int32_t Digits = MagnificationToDigits(ValueOf(FMagnification.get()));
  THugeFloatMath RecipScale(Digits), D(Digits), Center(Digits);
  SetHugeExtended(RecipScale, FScale);
  RecipScale.Recip();
  MappingGeometrySetHugeText(D, Point->GetRealText());
  MappingGeometrySetHugeText(Center, FCenter->GetRealText());
  D.Sub(Center);
  D.Mul(RecipScale);
  const double DRe = static_cast<double>(D.GetExtended());
  MappingGeometrySetHugeText(D, Point->GetImagText());
  MappingGeometrySetHugeText(Center, FCenter->GetImagText());
  D.Sub(Center);
  D.Mul(RecipScale);
  const double DIm = static_cast<double>(D.GetExtended());
  const double C = static_cast<double>(Trig.C), S = static_cast<double>(Trig.S);
  const double A = C * DRe + S * DIm;
  const double V = C * DIm - S * DRe;
  const double PX = static_cast<double>(Trig.Stretch) * A - static_cast<double>(Trig.T) * V;
  X = HalfOf(FWidth) + PX - FOffsetX;
  Y = HalfOf(FHeight) - V - FOffsetY;
}

void TMapping::LocationToCorners() {
  FCornersStale = false;
  if (FWidth == 0 || FHeight == 0) return;
  // The corners set here are the mapping's own: they ask for no later
  // recomputation of the location.
  const bool WasPending = FCornerChangePending;
  const TLocationTrig Trig = GetLocationTrig(this);
  const long double Magn = ValueOf(FMagnification.get());
  long double HX, HY;
  if (4LL * FHeight >= 3LL * FWidth) {
    HX = 2.0L / Magn;
    HY = HX * FHeight / FWidth;
  } else {
    HY = 1.5L / Magn;
    HX = HY * FWidth / FHeight;
  }
  const int32_t Digits = MagnificationToDigits(Magn);
  THugeFloatMath CenterRe(Digits), CenterIm(Digits);
  MappingGeometrySetHugeText(CenterRe, FCenter->GetRealText());
  MappingGeometrySetHugeText(CenterIm, FCenter->GetImagText());
  auto SetCorner = [&](TComplexValue* Corner, long double A, long double V) {
    THugeFloatMath R(Digits), I(Digits);
    SetHugeExtended(R, A * Trig.C - V * Trig.S);
    R.Add(CenterRe);
    SetHugeExtended(I, A * Trig.S + V * Trig.C);
    I.Add(CenterIm);
    Corner->SetText(R.GetText(), I.GetText());
  };
  TLocationLockGuard Lock(this);
  SetCorner(FLeftTop.get(), (HY * Trig.T - HX) * Trig.RecipStretch, HY);
  SetCorner(FRightTop.get(), (HY * Trig.T + HX) * Trig.RecipStretch, HY);
  SetCorner(FRightBottom.get(), (HX - HY * Trig.T) * Trig.RecipStretch, -HY);
  FCornerChangePending = WasPending;
}

int32_t TMapping::GetCornerDigits() {
  const std::string LTRe = FLeftTop->GetRealText(), LTIm = FLeftTop->GetImagText();
  const std::string RTRe = FRightTop->GetRealText(), RTIm = FRightTop->GetImagText();
  const std::string RBRe = FRightBottom->GetRealText(), RBIm = FRightBottom->GetImagText();
  int32_t D = 40;
  for (;;) {
    THugeFloatMath Epsilon(D, 1);
    Epsilon.ScaleByPowerOfTwo(-static_cast<int32_t>(D * 3.32192809488));
    const bool TooClose = (IsCloser(LTRe, RBRe, Epsilon) && IsCloser(RTRe, RBRe, Epsilon)) ||
                          (IsCloser(LTIm, RBIm, Epsilon) && IsCloser(RTIm, RBIm, Epsilon));
    if (!TooClose || D + 40 >= 4000) break;
    D += 40;
  }
  return D + 40;
}

bool TMapping::CornersToLocation() {
  if (FWidth == 0 || FHeight == 0) return true;
  const int32_t Digits = GetCornerDigits();
  THugeFloatMath LTRe(Digits), LTIm(Digits), RTRe(Digits), RTIm(Digits), RBRe(Digits), RBIm(Digits);
  MappingGeometrySetHugeText(LTRe, FLeftTop->GetRealText());
  MappingGeometrySetHugeText(LTIm, FLeftTop->GetImagText());
  MappingGeometrySetHugeText(RTRe, FRightTop->GetRealText());
  MappingGeometrySetHugeText(RTIm, FRightTop->GetImagText());
  MappingGeometrySetHugeText(RBRe, FRightBottom->GetRealText());
  MappingGeometrySetHugeText(RBIm, FRightBottom->GetImagText());

  // 1. The center halfway along the diagonal.
  THugeFloatMath CenterRe(LTRe), CenterIm(LTIm);
  CenterRe.Add(RBRe);
  CenterRe.Half();
  CenterIm.Add(RBIm);
  CenterIm.Half();

  // 2. The angle of the top edge.
  THugeFloatMath TopRe(RTRe), TopIm(RTIm);
  TopRe.Sub(LTRe);
  TopIm.Sub(LTIm);
  THugeFloatMath AngleRad(TopIm);
  AngleRad.ArcTan2(TopRe);
  const long double Angle = AngleRad.GetExtended() / DegToRad;

  // 3. Edge lengths: top, right, diagonal; the squares stay for step 4.
  auto SquaredLength = [](const THugeFloatMath& A1, const THugeFloatMath& B1, const THugeFloatMath& A2,
                          const THugeFloatMath& B2) {
    auto X = std::make_unique<THugeFloatMath>(A1);
    THugeFloatMath Y(B1);
    X->Sub(A2);
    Y.Sub(B2);
    X->Sqr();
    Y.Sqr();
    X->Add(Y);
    return X;
  };
  auto W2 = SquaredLength(RTRe, RTIm, LTRe, LTIm);
  auto H2 = SquaredLength(RTRe, RTIm, RBRe, RBIm);
  auto D2 = SquaredLength(LTRe, LTIm, RBRe, RBIm);
  THugeFloatMath W(*W2), H(*H2);
  W.Sqrt();
  H.Sqrt();

  // 4. The angle between the two edges at the top right corner.
  THugeFloatMath K(*W2);
  K.Add(*H2);
  K.Sub(*D2);
  THugeFloatMath TwoWH(W);
  TwoWH.Mul(H);
  TwoWH.Mul2();
  if (TwoWH.Sign() > 0) K.Div(TwoWH);
  THugeFloatMath Theta(K);
  Theta.ArcCos();
  THugeFloatMath HPerp(Theta);
  HPerp.Sin();
  HPerp.Mul(H);
  THugeFloatMath HalfPi(Digits);
  HalfPi.LoadPi();
  HalfPi.Half();
  THugeFloatMath Q(Theta);
  Q.Sub(HalfPi);

  // 5. The stretch as it will be stored.
  std::string StretchText = "1";
  if (!W.IsZero()) {
    THugeFloatMath S(HPerp);
    THugeFloatMath Den(W);
    S.MulInt(FWidth);
    Den.MulInt(FHeight);
    S.Div(Den);
    long double Stretch = S.GetExtended();
    if (!(Stretch >= 0.0001L)) Stretch = 0.0001L;
    StretchText = FormatTrimmedFloat(Stretch);
  }
  const long double NewStretch =
      FStretch->IsValidText(StretchText) ? StrToExtended(StretchText) : ValueOf(FStretch.get());

  // 6. The magnification; the location stays as it is when the corners
  // are too close for it.
  std::string MagnText = "1";
  if (3LL * FWidth < 4LL * FHeight) {
    if (!W.IsZero()) {
      THugeFloatMath M(Digits, 4), Den(W);
      THugeFloatMath S(Digits);
      SetHugeExtended(S, NewStretch);
      Den.Mul(S);
      M.Div(Den);
      MagnText = ExtendedToStrPrec(M.GetExtended(), 8);
    }
  } else if (!HPerp.IsZero()) {
    THugeFloatMath M(Digits, 3);
    M.Div(HPerp);
    MagnText = ExtendedToStrPrec(M.GetExtended(), 8);
  }
  if (!FMagnification->IsValidText(MagnText)) {
    FCornersStale = true;
    return false;
  }

  FCenter->SetRealText(CenterRe.GetText());
  FCenter->SetImagText(CenterIm.GetText());
  SetNearestAngle(FAngle.get(), Angle);
  FStretch->SetText(StretchText);
  FMagnification->SetText(MagnText);
  // 7. The skew from the stretch just stored.
  const long double Stored = ValueOf(FStretch.get());
  const long double Skew = std::atan(Stored * std::tan(Q.GetExtended())) / DegToRad;
  SetNearestAngle(FSkew.get(), Skew);
  return true;
}

void TMapping::SetNearestAngle(IFloatValue* Value, long double Angle) {
  const long double Current = Value->GetValue();
  const long double K = std::floor(ClampExtended(Current / 360.0L, -MaxTurns, MaxTurns));
  long double A = K * 360.0L + Angle;
  if (std::fabs(A + 360.0L - Current) < std::fabs(A - Current)) A += 360.0L;
  Value->SetText(FormatTrimmedFloat(A));
}

void TMapping::GetCornerMotion(const TRect& Rect, TMappingMotionField& Motion) {
  static constexpr double Fx[MappingMotionCornerCount] = {0, 1, 1, 0};
  static constexpr double Fy[MappingMotionCornerCount] = {0, 0, 1, 1};
  std::array<TComplexValue, 2 * MappingMotionCornerCount> Points;
  IAnimationController* Controller = GetController();
  const int32_t Frame = Controller->GetCurrentFrame();
  auto TakePoints = [&](int32_t First) {
    for (int32_t I = 0; I < MappingMotionCornerCount; ++I)
      PixelToPoint(&Points[First + I], Rect.Left + Fx[I] * (Rect.Right - Rect.Left),
                   Rect.Top + Fy[I] * (Rect.Bottom - Rect.Top));
  };
  Controller->SetCurrentFrame(Frame - 1);
  TakePoints(0);
  Controller->SetCurrentFrame(Frame + 1);
  TakePoints(MappingMotionCornerCount);
  Controller->SetCurrentFrame(Frame);
  for (int32_t I = 0; I < MappingMotionCornerCount; ++I) {
    double X0, Y0, X1, Y1;
    PointToPixel(&Points[I], X0, Y0);
    PointToPixel(&Points[MappingMotionCornerCount + I], X1, Y1);
    Motion[I].X = (X1 - X0) / 2;
    Motion[I].Y = (Y1 - Y0) / 2;
  }
}
