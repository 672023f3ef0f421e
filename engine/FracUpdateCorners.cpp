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

// The copy takes the corners and the aspect but not OnChange, so changing it notifies nobody.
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
  // The comparisons are negated so that a NaN coordinate counts as not at rest instead of slipping
  // through.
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
  // P points into Work, so the values read below already reflect the steps undone so far; moving a
  // read across a step changes what it measures.
  const TFloatPoint* P = Work.FCorners;
  D.CenterX = (P[0].X + P[2].X) / 2;
  D.CenterY = (P[0].Y + P[2].Y) / 2;
  Work.Translate(-D.CenterX, -D.CenterY);
  D.Angle = std::atan2(P[1].Y - P[0].Y, P[1].X - P[0].X);
  Work.Rotate(-D.Angle);
  // With the rotation undone the top edge is horizontal, so the height left is the size and the
  // width is size times stretch times aspect: an aspect of 2, a width of 3 and a height of 0.5
  // give Size 0.5 and Stretch 3.
  D.Size = P[2].Y - P[1].Y;
  D.Stretch = (P[1].X - P[0].X) / (D.Size * FAspect);
  Work.Stretch(1 / D.Stretch);
  D.Skew = M_PI / 2 - std::atan2(P[2].Y - P[1].Y, P[2].X - P[1].X);
  return D;
}

void TAnimatedCorners::Invert() {
  // Decomposes first, because Reset overwrites the corners. The parts are then undone in the
  // reverse of the order that builds them (scale, skew, stretch, rotate, translate); these steps
  // do not commute, so another order gives another transformation.
  const TCornerDecomposition D = Decompose();
  Reset();
  Translate(-D.CenterX, -D.CenterY);
  Rotate(-D.Angle);
  Stretch(1 / D.Stretch);
  Skew(-D.Skew);
  Scale(1 / D.Size);
}

// --- composing corners

TCornerMap CornerMap(const TAnimatedCorners& Corners) {
  const double A = Corners.GetAspect();
  const TFloatPoint C0 = Corners.GetCorner(0), C1 = Corners.GetCorner(1), C2 = Corners.GetCorner(2);
  TCornerMap M;
  // U is the top edge per unit of width; V is the right edge, undivided because the display is 1
  // high. An aspect of 0 gives U = 0, a map that CornerMapInvertible rejects.
  M.Ux = A != 0 ? (C1.X - C0.X) / A : 0;
  M.Uy = A != 0 ? (C1.Y - C0.Y) / A : 0;
  M.Vx = C2.X - C1.X;
  M.Vy = C2.Y - C1.Y;
  // The centre of the rest rectangle (the origin) goes to the middle of the
  // diagonal.
  M.Ox = (C0.X + C2.X) / 2;
  M.Oy = (C0.Y + C2.Y) / 2;
  return M;
}

TFloatPoint CornerMapApply(const TCornerMap& M, TFloatPoint P) {
  return MakeFloatPoint(M.Ox + M.Ux * P.X + M.Vx * P.Y, M.Oy + M.Uy * P.X + M.Vy * P.Y);
}

// The determinant is the factor by which M scales areas. The tiny bound rejects zero yet accepts
// extreme zooms: a scale of 1e-10 still gives 1e-20. NaN fails the comparison too.
bool CornerMapInvertible(const TCornerMap& M) { return std::fabs(M.Ux * M.Vy - M.Vx * M.Uy) > 1e-300; }

TCornerMap CornerMapInverse(const TCornerMap& M) {
  if (!CornerMapInvertible(M)) return TCornerMap{1, 0, 0, 1, 0, 0};
  const double Det = M.Ux * M.Vy - M.Vx * M.Uy;
  TCornerMap I;
  I.Ux = M.Vy / Det;
  I.Vx = -M.Vx / Det;
  I.Uy = -M.Uy / Det;
  I.Vy = M.Ux / Det;
  // The offset is the old one sent back through the inverse linear part. A scale of 2 with Ox = 3
  // takes x = 1 to 5; the inverse has Ux = 0.5 and Ox = -1.5 and takes 5 back to 1.
  I.Ox = -(I.Ux * M.Ox + I.Vx * M.Oy);
  I.Oy = -(I.Uy * M.Ox + I.Vy * M.Oy);
  return I;
}

TCornerMap CornerMapThen(const TCornerMap& First, const TCornerMap& Second) {
  TCornerMap R;
  // First's offset is a point and goes through the whole of Second; its U and V are directions and
  // skip Second's offset.
  R.Ox = Second.Ox + Second.Ux * First.Ox + Second.Vx * First.Oy;
  R.Oy = Second.Oy + Second.Uy * First.Ox + Second.Vy * First.Oy;
  R.Ux = Second.Ux * First.Ux + Second.Vx * First.Uy;
  R.Uy = Second.Uy * First.Ux + Second.Vy * First.Uy;
  R.Vx = Second.Ux * First.Vx + Second.Vx * First.Vy;
  R.Vy = Second.Uy * First.Vx + Second.Vy * First.Vy;
  return R;
}

namespace {

// Corners (of Corners' aspect) that M puts where the rest corners were
// moved by Before first.
void SetCornersThrough(TAnimatedCorners& Corners, const TCornerMap& M, const TCornerMap& Before) {
  const double A = Corners.GetAspect();
  const TFloatPoint Rest[3] = {{-A / 2, -0.5}, {A / 2, -0.5}, {A / 2, 0.5}};
  TFloatPoint Moved[3];
  for (int32_t I = 0; I < 3; ++I) Moved[I] = CornerMapApply(M, CornerMapApply(Before, Rest[I]));
  TAnimatedCorners Work(A);
  Work.Reset();
  // One change event for the three corners together.
  Work.SetCorner(0, Moved[0].X, Moved[0].Y);
  Work.SetCorner(1, Moved[1].X, Moved[1].Y);
  Work.SetCorner(2, Moved[2].X, Moved[2].Y);
  Corners.Assign(Work);
}

}  // namespace

TFloatPoint MapThroughCorners(const TAnimatedCorners& Corners, TFloatPoint P) { return CornerMapApply(CornerMap(Corners), P); }

void ComposeCorners(const TAnimatedCorners& First, const TAnimatedCorners& Second, TAnimatedCorners& Result) {
  // Both maps are taken before Result is written, which is what lets Result be First or Second.
  const TCornerMap F = CornerMap(First), S = CornerMap(Second);
  Result.SetAspect(First.GetAspect());
  SetCornersThrough(Result, S, F);
}

// --- the path of an animated zoom

void TZoomAnimationPath::Begin(const TAnimatedCorners& Start, const TAnimatedCorners& Target, uint32_t Now,
                               int32_t Duration) {
  FStart = TAnimatedCorners::CreateCopy(Start);
  // The move that takes the picture from Start to Target.
  TAnimatedCorners Move(Target.GetAspect());
  // Undoes Start, then applies Target, so this move applied after Start gives Target. A degenerate
  // Start is inverted to the map at rest, and the move is then Target itself.
  SetCornersThrough(Move, CornerMap(Target), CornerMapInverse(CornerMap(Start)));
  FMove = Move.Decompose();
  FBegin = Now;
  FDuration = Duration;
}

void TZoomAnimationPath::CornersAt(uint32_t Now, TAnimatedCorners& Corners) const {
  if (FStart == nullptr) return;
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it gives
  // 32.
  const uint32_t Elapsed = Now - FBegin;
  // A tick count before the beginning (the clock read before Begin) is the
  // beginning.
  double T = 1;
  if (FDuration > 0) T = Elapsed > 0x7FFFFFFFu ? 0.0 : std::min(1.0, double(Elapsed) / FDuration);
  const double S = SmoothStep(T);
  const TCornerDecomposition& D = FMove;
  // Interpolates the logarithm, so equal steps of S multiply the size equally: on the way from 1
  // to 4, S = 0.5 gives 2, not 2.5.
  const double M = std::exp(std::log(D.Size) * S);
  double PX, PY;
  // Near a size of 1 the quotient below approaches 0/0, so the centre moves linearly instead.
  // Otherwise it is tied to M: with Size 4, CenterX 3 and M 2, PX is 1, and the fixed point -1
  // stays at 1 + 2 * -1 = -1.
  if (std::fabs(D.Size - 1) <= 0.01) {
    PX = D.CenterX * S, PY = D.CenterY * S;
  } else {
    // Keeps the fixed point of the zoom in place.
    PX = D.CenterX * (M - 1) / (D.Size - 1), PY = D.CenterY * (M - 1) / (D.Size - 1);
  }
  const double Cos = std::cos(D.Angle), Sin = std::sin(D.Angle);
  TAnimatedCorners Step(FStart->GetAspect());
  Step.Scale(M);
  Step.Skew(D.Skew * S);
  Step.Stretch(std::exp(std::log(D.Stretch) * S));
  // The offset is turned back by the full angle because the rotation comes after it: at S = 1,
  // turning by Angle restores (PX, PY) and the step equals the whole move.
  Step.Translate(PX * Cos + PY * Sin, PY * Cos - PX * Sin);
  Step.Rotate(D.Angle * S);
  // The step moves the picture from where it stood at the beginning.
  Corners.SetAspect(FStart->GetAspect());
  SetCornersThrough(Corners, CornerMap(Step), CornerMap(*FStart));
}

bool TZoomAnimationPath::Finished(uint32_t Now) const {
  if (FStart == nullptr || FDuration <= 0) return true;
  const uint32_t Elapsed = Now - FBegin;
  // A tick count before the beginning wraps around: not finished.
  return Elapsed <= 0x7FFFFFFFu && Elapsed > uint32_t(FDuration);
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
  // Lower bounds alone: a stored size of 0 by 0 becomes 160 by 120, larger sizes stay as they are.
  Settings.MaxWidth = std::max(Fractal->AnimationMaxWidth, 160);
  Settings.MaxHeight = std::max(Fractal->AnimationMaxHeight, 120);
  return Settings;
}
