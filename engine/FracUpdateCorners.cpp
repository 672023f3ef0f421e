// The animated corners and the animation settings of the display.

#include "engine/FracUpdate.h"

#include <algorithm>
#include <cmath>

#include "general/CommonUtils.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"

TFloatPoint MakeFloatPoint(double X, double Y) { return TFloatPoint{X, Y}; }

TAnimatedCorners::TAnimatedCorners(double Aspect) : FAspect(Aspect) {
  FCorners[0] = MakeFloatPoint(-Aspect / 2, -0.5);
  FCorners[1] = MakeFloatPoint(Aspect / 2, -0.5);
  FCorners[2] = MakeFloatPoint(Aspect / 2, 0.5);
}

std::unique_ptr<TAnimatedCorners> TAnimatedCorners::CreateCopy(const TAnimatedCorners& Other) {
  auto Copy = std::make_unique<TAnimatedCorners>(Other.FAspect);
  for (int32_t I = 0; I < 3; ++I) Copy->FCorners[I] = Other.FCorners[I];
  return Copy;
}

void TAnimatedCorners::Changed() {
  if (OnChange) OnChange(this);
}

void TAnimatedCorners::Assign(const TAnimatedCorners& Other) {
  FAspect = Other.FAspect;
  for (int32_t I = 0; I < 3; ++I) FCorners[I] = Other.FCorners[I];
  Changed();
}

TFloatPoint TAnimatedCorners::GetCorner(int32_t Index) const {
  if (Index < 0 || Index > 2) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FCorners[Index];
}

void TAnimatedCorners::SetCorner(int32_t Index, double X, double Y) {
  if (Index < 0 || Index > 2) throw EListError(Format("List index out of bounds (%d)", {Index}));
  FCorners[Index] = MakeFloatPoint(X, Y);
  Changed();
}

void TAnimatedCorners::Reset() {
  FCorners[0] = MakeFloatPoint(-FAspect / 2, -0.5);
  FCorners[1] = MakeFloatPoint(FAspect / 2, -0.5);
  FCorners[2] = MakeFloatPoint(FAspect / 2, 0.5);
  Changed();
}

void TAnimatedCorners::Scale(double F) {
  for (TFloatPoint& C : FCorners) C = MakeFloatPoint(C.X * F, C.Y * F);
  Changed();
}

void TAnimatedCorners::Translate(double DX, double DY) {
  for (TFloatPoint& C : FCorners) C = MakeFloatPoint(C.X + DX, C.Y + DY);
  Changed();
}

void TAnimatedCorners::Rotate(double A) {
  const double S = std::sin(A), C = std::cos(A);
  for (TFloatPoint& P : FCorners) P = MakeFloatPoint(P.X * C - P.Y * S, P.Y * C + P.X * S);
  Changed();
}

void TAnimatedCorners::Skew(double A) {
  const double T = std::tan(A);
  for (TFloatPoint& C : FCorners) C.X += T * C.Y;
  Changed();
}

void TAnimatedCorners::Stretch(double F) {
  for (TFloatPoint& C : FCorners) C.X *= F;
  Changed();
}

bool TAnimatedCorners::IsIdentity() const {
  const TFloatPoint Rest[3] = {{-FAspect / 2, -0.5}, {FAspect / 2, -0.5}, {FAspect / 2, 0.5}};
  for (int32_t I = 0; I < 3; ++I)
    if (!(std::fabs(FCorners[I].X - Rest[I].X) <= 0.001) || !(std::fabs(FCorners[I].Y - Rest[I].Y) <= 0.001))
      return false;
  return true;
}

TCornerDecomposition TAnimatedCorners::Decompose() const {
  // Works on a copy without an event, undoing translation, rotation and
  // stretch in that order so that what is left is the skew.
  TAnimatedCorners Work(FAspect);
  for (int32_t I = 0; I < 3; ++I) Work.FCorners[I] = FCorners[I];
  TCornerDecomposition D;
  const TFloatPoint* P = Work.FCorners;
  D.CenterX = (P[0].X + P[2].X) / 2;
  D.CenterY = (P[0].Y + P[2].Y) / 2;
  Work.Translate(-D.CenterX, -D.CenterY);
  D.Angle = std::atan2(P[1].Y - P[0].Y, P[1].X - P[0].X);
  Work.Rotate(-D.Angle);
  D.Size = P[2].Y - P[1].Y;
  D.Stretch = (P[1].X - P[0].X) / (D.Size * FAspect);
  Work.Stretch(1 / D.Stretch);
  D.Skew = M_PI / 2 - std::atan2(P[2].Y - P[1].Y, P[2].X - P[1].X);
  return D;
}

void TAnimatedCorners::Invert() {
  const TCornerDecomposition D = Decompose();
  Reset();
  Translate(-D.CenterX, -D.CenterY);
  Rotate(-D.Angle);
  Stretch(1 / D.Stretch);
  Skew(-D.Skew);
  Scale(1 / D.Size);
}

TZoomAnimationSettings GetZoomAnimationSettings() {
  TZoomAnimationSettings Settings;
  TConfigManager* Manager = GetConfigManager();
  if (Manager == nullptr) return Settings;
  std::lock_guard Guard(*Manager);
  const TFractalConfiguration* Fractal = Manager->GetFractal();
  Settings.Animation = Fractal->Animation;
  // The limits of the settings hold whatever was stored.
  Settings.Duration = ClampInteger(Fractal->AnimationDuration, 100, 10000);
  Settings.LimitSize = Fractal->AnimationLimitSize;
  Settings.MaxWidth = std::max(Fractal->AnimationMaxWidth, 160);
  Settings.MaxHeight = std::max(Fractal->AnimationMaxHeight, 120);
  return Settings;
}
