/*
 * Turns drags, clicks, gestures and selection rectangles into a changed view of the layers. An
 * action starts from three corner points of the unchanged view, given in units of the image height
 * from the image centre, and scales, moves, turns or skews them. A preview hands these corners to
 * the display only. A commit checks that they and the resulting magnifications are usable, then
 * stops the layers, sends pixel positions through each layer's mapping to get its new corners, and
 * closes the update under a caption. Cropping goes its own way: it sets centre, magnification and
 * image size directly and restores them itself on a failure.
 */
#include "fractal/FracInteractive.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "engine/FracThreads.h"
#include "fractal/FracEngine.h"
#include "fractal/FracMainUtils.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/Classes.h"

using FracMainUtils::WithFinally;

namespace {

constexpr double Pi = std::numbers::pi;
// The largest magnification a location holds.
constexpr long double MaxMagnification = 1e4000L;
// 81 degrees. The tangent of a skew angle grows without bound towards 90 degrees, so drags are
// held below that.
constexpr double SkewLimit = 0.45 * Pi;

// NaN, infinity, zero and negative values are out of range; the limit itself is still in range.
bool MagnificationInRange(long double Value) {
  return std::isfinite(Value) && Value > 0 && Value <= MaxMagnification;
}

// Three corners are enough, as the fourth of a parallelogram follows from them.
bool CornersFinite(const TAnimatedCorners& Corners) {
  for (int32_t I = 0; I < 3; ++I) {
    const TFloatPoint P = Corners.GetCorner(I);
    if (!std::isfinite(P.X) || !std::isfinite(P.Y)) return false;
  }
  return true;
}

// A difference of positions, saturated to 32 bits: positions far outside
// the window keep their direction closely enough.
int32_t Saturate(int64_t Value) { return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX)); }

// The differences arrive in 64 bits, so that subtracting two 32-bit positions cannot overflow, and
// are narrowed only here.
double AngleOf(int64_t DX, int64_t DY) { return VectorAngle(Saturate(DX), Saturate(DY)); }

// Rounds to the nearest multiple of 45 degrees: 50 degrees becomes 45, 70 becomes 90.
double SnapToEighthTurn(double Angle) { return std::round(Angle / (Pi / 4)) * (Pi / 4); }

// The height of the parallelogram of three corner points over the edge
// from the first to the second: the quantity the mapping divides by when it
// turns corners into a magnification.
double EdgeHeight(const TFloatPoint (&P)[3]) {
  // The cross product of two edges is the area, and area over base length is the height: (0,0),
  // (4,0), (5,3) give 12 / 4 = 3. If the first two points coincide this is 0 / 0, a NaN that the
  // later range check refuses.
  const double AX = P[1].X - P[0].X, AY = P[1].Y - P[0].Y;
  const double BX = P[2].X - P[1].X, BY = P[2].Y - P[1].Y;
  const double Top = std::hypot(AX, AY);
  return std::fabs(AX * BY - AY * BX) / Top;
}

// Every visited layer would keep its magnification in range.
class TMagnificationCheck : public TLayerEnumerator {
public:
  // The flag belongs to the caller and starts as true, so a document without a matching layer
  // counts as in range.
  TMagnificationCheck(TZoomOutAction& Action, bool EditableOnly, bool& InRange)
      : TLayerEnumerator(EditableOnly ? LayerEnumEditableOnly : 0), FAction(Action), FInRange(InRange) {
    FInRange = true;
  }
  // Only asks for the magnification the action would give and changes no layer. A layer without an
  // answer does not count as a failure, and one failure is not undone by later layers.
  void VisitLayer(ILayer& Layer) override {
    long double Magnification = 0;
    if (FAction.NewMagnification(Layer, Magnification) && !MagnificationInRange(Magnification)) FInRange = false;
  }

private:
  TZoomOutAction& FAction;
  bool& FInRange;
};

// Every layer's magnification times Factor stays in range.
class TCropMagnificationCheck : public TLayerEnumerator {
public:
  TCropMagnificationCheck(long double Factor, bool& InRange) : FFactor(Factor), FInRange(InRange) { FInRange = true; }
  void VisitLayer(ILayer& Layer) override {
    auto* Engine = dynamic_cast<TLayerEngine*>(&Layer);
    if (Engine == nullptr) return;
    if (!MagnificationInRange(Engine->GetMapping()->GetMagnification()->GetValue() * FFactor)) FInRange = false;
  }

private:
  long double FFactor;
  bool& FInRange;
};

}  // namespace

// ------------------------------------------------------------ TZoomOutAction

TZoomOutAction::TZoomOutAction(TCustomFractal& Document, const TAnimatedCorners& Corners, bool EditableOnly)
    : TLayerEnumerator(EditableOnly ? LayerEnumEditableOnly : 0) {
  const int32_t W = Document.GetImageWidth(), H = Document.GetImageHeight();
  const double F = Document.GetAntiAliasingFactor();
  for (int32_t I = 0; I < 3; ++I) {
    // From height units around the centre to layer pixels, which are F times finer than document
    // pixels. For 800 x 600 and F = 2 the corner (0.5, -0.5) becomes ((400 + 300) * 2, (300 - 300)
    // * 2) = (1400, 0). W / 2 and H / 2 are whole-number divisions here as in ScaleAbout, so both
    // agree on the centre of an odd size.
    const TFloatPoint C = Corners.GetCorner(I);
    FPositions[I] = MakeFloatPoint((W / 2 + H * C.X) * F, (H / 2 + H * C.Y) * F);
    FPoints[I] = std::make_unique<TComplexValue>();
  }
  // The view as it stands, for the comparison of magnifications.
  TAnimatedCorners Unchanged(H != 0 ? static_cast<double>(W) / H : 1);
  // The same conversion as for the new positions, so that only the change of the corners is left
  // when NewMagnification compares the two.
  for (int32_t I = 0; I < 3; ++I) {
    const TFloatPoint C = Unchanged.GetCorner(I);
    FUnchanged[I] = MakeFloatPoint((W / 2 + H * C.X) * F, (H / 2 + H * C.Y) * F);
  }
}

TZoomOutAction::~TZoomOutAction() = default;

// Moves a layer's view to the stored pixel positions; items that are no layer engine are passed
// over. The corner order is left top, right top, right bottom.
void TZoomOutAction::VisitLayer(ILayer& Layer) {
  auto* Engine = dynamic_cast<TLayerEngine*>(&Layer);
  if (Engine == nullptr) return;
  Engine->SetClearOnStart(false);
  TMapping* Mapping = Engine->GetMapping();
  // All three points are computed before the first is assigned: PixelToPoint reads the mapping
  // that the assignments change, and a half-changed mapping would give wrong points for the rest.
  for (int32_t I = 0; I < 3; ++I) Mapping->PixelToPoint(FPoints[I].get(), FPositions[I].X, FPositions[I].Y);
  // From here the end call must follow even when an assignment throws, hence WithFinally.
  Mapping->BeginCornerUpdate();
  WithFinally(
      [&] {
        Mapping->GetLeftTop()->Assign(FPoints[0].get());
        Mapping->GetRightTop()->Assign(FPoints[1].get());
        Mapping->GetRightBottom()->Assign(FPoints[2].get());
      },
      [&] { Mapping->EndCornerUpdate(); });
}

// Predicts the magnification VisitLayer would lead to without touching the layer: the old height
// of the view over the new one, times the present magnification. A view half as high turns 100
// into 200. On false, Result is left as it was.
bool TZoomOutAction::NewMagnification(ILayer& Layer, long double& Result) {
  auto* Engine = dynamic_cast<TLayerEngine*>(&Layer);
  if (Engine == nullptr) return false;
  TMapping* Mapping = Engine->GetMapping();
  if (Mapping->GetImageWidth() == 0 || Mapping->GetImageHeight() == 0) return false;
  // The linear part of the mapping from pixels to points, without its
  // scale (which cancels out).
  const double DegToRad = Pi / 180;
  const double Angle = static_cast<double>(Mapping->GetAngle()->GetValue()) * DegToRad;
  const double T = std::tan(static_cast<double>(Mapping->GetSkew()->GetValue()) * DegToRad);
  const double R = 1 / static_cast<double>(Mapping->GetStretch()->GetValue());
  const double C = std::cos(Angle), S = std::sin(Angle);
  auto Map = [&](const TFloatPoint(&Pixels)[3], TFloatPoint(&Points)[3]) {
    for (int32_t I = 0; I < 3; ++I) {
      // Pixel rows count downwards and the imaginary axis upwards, so the sign turns. Then come
      // skew, stretch and rotation in this order. With no angle or skew and a stretch of 2, pixel
      // (10, 4) becomes (5, -4). The centre is left out because EdgeHeight uses differences only.
      const double V = -Pixels[I].Y;
      const double A = (V * T + Pixels[I].X) * R;
      Points[I] = MakeFloatPoint(A * C - V * S, A * S + V * C);
    }
  };
  TFloatPoint Old[3], New[3];
  Map(FUnchanged, Old);
  Map(FPositions, New);
  // A new height of zero makes this infinite or NaN, and MagnificationInRange refuses both.
  const long double Ratio = static_cast<long double>(EdgeHeight(Old)) / EdgeHeight(New);
  Result = Mapping->GetMagnification()->GetValue() * Ratio;
  return true;
}

// ------------------------------------------------------- TInteractiveFractal

TInteractiveFractal::TInteractiveFractal(TCalculationPurpose Purpose) : TPersistentFractal(Purpose) {
  SetConcurrency(ccMultiThreadedWithNetwork);
  SetDocumentKind(DocumentKindWindow);
}

TInteractiveFractal::~TInteractiveFractal() = default;

// Only the address matters, not the character: it is the same on each call and differs from that
// of any other object, so a change made by PanBy can be recognised by comparing pointers.
const void* TInteractiveFractal::PanSource() {
  static const char Tag = 0;
  return &Tag;
}

void TInteractiveFractal::SetForeground(bool Value) {
  if (Value == FForeground) return;
  FForeground = Value;
  // The new state is stored before the manager is told, and the local shared pointer keeps the
  // manager alive during the call.
  if (std::shared_ptr<ICalculatePolicyManager> Manager = GetCalculateManager()) Manager->PolicyChanged();
}

// The starting point of the view changes here: corners of the view as it stands, for its aspect
// ratio. An image without height gets the ratio 1 instead of a division by zero.
std::unique_ptr<TAnimatedCorners> TInteractiveFractal::NewCorners() const {
  const int32_t W = GetImageWidth(), H = GetImageHeight();
  return std::make_unique<TAnimatedCorners>(H != 0 ? static_cast<double>(W) / H : 1);
}

void TInteractiveFractal::ScaleAbout(TAnimatedCorners& Corners, int32_t X, int32_t Y, bool KeepPoint,
                                     double Factor) const {
  const int32_t W = GetImageWidth(), H = GetImageHeight();
  if (H == 0) return;
  const double E = (static_cast<double>(X) - W / 2) / H;
  const double F = (static_cast<double>(Y) - H / 2) / H;
  for (int32_t I = 0; I < 3; ++I) {
    const TFloatPoint C = Corners.GetCorner(I);
    if (KeepPoint)
      Corners.SetCorner(I, (C.X - E) * Factor + E, (C.Y - F) * Factor + F);
    else
      Corners.SetCorner(I, (C.X - E) * Factor, (C.Y - F) * Factor);
  }
}

// ------------------------------------------------------------------- drags

void TInteractiveFractal::BeginAction(TFractalAction Action, const TPoint& Position) {
  FAction = Action;
  FStartPosition = Position;
  // Measured around the image centre, as in the rotate drag, which subtracts the current angle
  // from it.
  FStartAngle = AngleOf(int64_t{Position.X} - GetImageWidth() / 2, int64_t{Position.Y} - GetImageHeight() / 2);
  // The layers rest during the drag. A committing CommitView or ResumePendingCalculation starts
  // them again.
  StopLayers();
}

void TInteractiveFractal::MoveAction(const TPoint& Position, TShiftState Shift) {
  if (Position == FLastPosition) return;
  FLastPosition = Position;
  RunAction(Position, Shift, false);
}

void TInteractiveFractal::EndAction(const TPoint& Position, TShiftState Shift) {
  // Runs the drag once more at the final position, now as a commit. The action ends even if that
  // throws, so later moves do nothing.
  WithFinally([&] { RunAction(Position, Shift, true); }, [&] { FAction = faNone; });
}

// Computes the whole change anew from the start position and fresh corners on each move, so
// rounding does not build up during a long drag. Preview and commit differ only in the Commit flag
// passed on.
void TInteractiveFractal::RunAction(const TPoint& Position, TShiftState Shift, bool Commit) {
  if (FAction == faNone) return;
  const int32_t W = GetImageWidth(), H = GetImageHeight();
  if (H == 0) return;
  const int64_t X = Position.X, Y = Position.Y;
  const int64_t SX = FStartPosition.X, SY = FStartPosition.Y;
  std::unique_ptr<TAnimatedCorners> Corners = NewCorners();
  std::string Caption;
  switch (FAction) {
    case faZoom: {
      const double Distance = static_cast<double>(SY) - Y;
      // Dragging up zooms in. 100 pixels give a factor of about 2.72, with Ctrl about 1.28. The
      // exponential keeps the factor positive and makes equal ways up and down cancel out.
      FDragZoomFactor = std::exp(Distance / (Shift.Contains(ssCtrl) ? 400 : 100));
      ScaleAbout(*Corners, FStartPosition.X, FStartPosition.Y, true, FDragZoomFactor);
      Caption = FDragZoomFactor >= 1 ? "Zoom In" : "Zoom Out";
      break;
    }
    case faPan: {
      // Differences in 64 bits: positions far outside the window stay exact.
      int64_t DX = X - SX, DY = Y - SY;
      // Ctrl pans at a quarter of the speed, cut towards zero: 7 pixels become 1, and -7 become
      // -1.
      if (Shift.Contains(ssCtrl)) {
        DX /= 4;
        DY /= 4;
      }
      FPanDX = Saturate(DX);
      FPanDY = Saturate(DY);
      Corners->Translate(static_cast<double>(FPanDX) / H, static_cast<double>(FPanDY) / H);
      Caption = "Pan";
      break;
    }
    case faRotate: {
      FRotateAngle = FStartAngle - AngleOf(X - W / 2, Y - H / 2);
      // The turn is snapped, not the pointer's angle, so the steps count from the present view.
      if (Shift.Contains(ssShift)) FRotateAngle = SnapToEighthTurn(FRotateAngle);
      Corners->Rotate(FRotateAngle);
      Caption = "Rotate";
      break;
    }
    case faStretch: {
      const double DX = static_cast<double>(X) - SX, DY = static_cast<double>(Y) - SY;
      // The length of the drag alone sets the strength, starting at 1. A drag of 240 by 320 pixels
      // is 400 long and stretches by about 2.72; Alt turns this into a squeeze to about 0.37.
      FStretchFactor = std::exp(std::sqrt(DX * DX + DY * DY) / 400);
      if (Shift.Contains(ssAlt)) FStretchFactor = 1 / FStretchFactor;
      FStretchAngle = AngleOf(Y - SY, X - SX);
      if (Shift.Contains(ssShift)) FStretchAngle = SnapToEighthTurn(FStretchAngle);
      // Stretch works along a fixed axis, so the corners are turned to it and back again. This
      // leaves the view stretched along the chosen direction but not rotated.
      Corners->Rotate(-FStretchAngle);
      Corners->Stretch(FStretchFactor);
      Corners->Rotate(FStretchAngle);
      Caption = "Stretch";
      break;
    }
    case faSkew: {
      // The angle comes from the sideways way of the drag and the pointer's distance from the
      // middle row. Each case passes differences that are not negative and sets the sign
      // afterwards, reversed below the middle.
      const int64_t C = H / 2;
      if (Y <= C)
        FSkewAngle = SX < X ? AngleOf(X - SX, C - Y) : -AngleOf(SX - X, C - Y);
      else
        FSkewAngle = SX < X ? -AngleOf(X - SX, Y - C) : AngleOf(SX - X, Y - C);
      FSkewAngle = std::clamp(FSkewAngle, -SkewLimit, SkewLimit);
      Corners->Skew(-FSkewAngle);
      Caption = "Skew";
      break;
    }
    case faNone:
      return;
  }
  ApplyView(*Corners, Commit, false, Caption);
}

// Drops a drag that was not finished: the display goes back to the unchanged view and the layers
// that BeginAction stopped go on. Without a drag it does nothing.
void TInteractiveFractal::ResumePendingCalculation() {
  if (FAction == faNone) return;
  if (TUpdateManager* Display = GetUpdateManager()) Display->GetCorners().Reset();
  RequestDisplayUpdate();
  ResumeLayers();
  FAction = faNone;
}

// ------------------------------------------------------- committing a view

void TInteractiveFractal::ApplyView(const TAnimatedCorners& Corners, bool Commit, bool Animate,
                                    const std::string& Caption) {
  CommitView(Corners, Commit, Animate, Caption, nullptr);
}

// A preview changes the display only and may be repeated freely. A commit changes the editable
// layers inside one update; Source, if given, marks who caused it.
void TInteractiveFractal::CommitView(const TAnimatedCorners& Corners, bool Commit, bool Animate,
                                     const std::string& Caption, const void* Source) {
  if (!HasEditableLayer()) return;
  TUpdateManager* Display = GetUpdateManager();
  if (!Commit) {
    // An unusable preview is skipped, and the display keeps the corners it had.
    if (!CornersFinite(Corners)) return;
    if (Display != nullptr) Display->GetCorners().Assign(Corners);
    RequestDisplayUpdate();
    return;
  }
  std::unique_ptr<TAnimatedCorners> Inverted = TAnimatedCorners::CreateCopy(Corners);
  // Corners say where the old picture moves on the screen; the layers need the reverse, the old
  // pixels that become the new corners. Zooming in by 2 doubles the picture, so the new view spans
  // half of it. The inverse is checked too, since corners squeezed to a line can be finite without
  // having a usable inverse.
  Inverted->Invert();
  if (!CornersFinite(Corners) || !CornersFinite(*Inverted) || !MagnificationsInRange(*Inverted, true)) {
    // The view stays: the display shows it unchanged and the layers go on.
    if (Display != nullptr) Display->GetCorners().Reset();
    RequestDisplayUpdate();
    ResumeLayers();
    return;
  }
  // The layers resume before the update ends, and both steps happen on an exception as well.
  BeginUpdate();
  WithFinally(
      [&] {
        if (Source != nullptr) SetChangeSource(Source);
        StopLayers();
        WithFinally(
            [&] {
              if (Display != nullptr) Display->AnimateTo(Corners, Animate);
              ApplyCorners(Corners, false);
            },
            [&] { ResumeLayers(); });
      },
      [&] { EndUpdate(Caption); });
}

// Does no checks of its own: the callers test the range first and call this with the layers
// stopped. AllLayers includes the layers that are not editable.
void TInteractiveFractal::ApplyCorners(const TAnimatedCorners& Corners, bool AllLayers) {
  std::unique_ptr<TAnimatedCorners> Inverted = TAnimatedCorners::CreateCopy(Corners);
  Inverted->Invert();
  TZoomOutAction Action(*this, *Inverted, !AllLayers);
  GetLayers().Enumerate(Action);
}

// A trial run of TZoomOutAction, which is asked but never enumerated itself. Corners must be those
// the real action will get, so callers that go through ApplyCorners pass the inverse.
bool TInteractiveFractal::MagnificationsInRange(const TAnimatedCorners& Corners, bool EditableOnly) {
  TZoomOutAction Action(*this, Corners, EditableOnly);
  bool InRange = true;
  TMagnificationCheck Check(Action, EditableOnly, InRange);
  GetLayers().Enumerate(Check);
  return InRange;
}

// ------------------------------------------------ zoom clicks, pans, gestures

void TInteractiveFractal::ZoomBy(int32_t X, int32_t Y, bool KeepPoint, bool Commit, bool Animate, double Factor) {
  std::unique_ptr<TAnimatedCorners> Corners = NewCorners();
  ScaleAbout(*Corners, X, Y, KeepPoint, Factor);
  ApplyView(*Corners, Commit, Animate, Factor >= 1 ? "Zoom In" : "Zoom Out");
}

namespace {

void ZoomSettings(bool Alternate, int32_t& Steps, bool& KeepPoint) {
  TFractalConfiguration Defaults;
  const TConfigManager* Manager = GetConfigManager();
  // Without a configuration manager the default settings apply. The results are copied out before
  // the local defaults end.
  const TFractalConfiguration& Config = Manager != nullptr ? *Manager->GetFractal() : Defaults;
  Steps = Alternate ? Config.ZoomShiftFactor : Config.ZoomFactor;
  KeepPoint = Config.ZoomDestination == zoomToMouse;
}

}  // namespace

void TInteractiveFractal::ZoomIn(const TPoint& Position, bool Alternate) {
  int32_t Steps;
  bool KeepPoint;
  ZoomSettings(Alternate, Steps, KeepPoint);
  // The setting counts from a factor of 2: 0 zooms by 2, 3 zooms by 5.
  ZoomBy(Position.X, Position.Y, KeepPoint, true, true, Steps + 2);
}

void TInteractiveFractal::ZoomOut(const TPoint& Position, bool Alternate) {
  int32_t Steps;
  bool KeepPoint;
  ZoomSettings(Alternate, Steps, KeepPoint);
  // The reciprocal of ZoomIn's factor, so 3 gives 0.2 and both cancel out. 1.0 avoids a
  // whole-number division, which would give 0.
  ZoomBy(Position.X, Position.Y, KeepPoint, true, true, 1.0 / (Steps + 2));
}

void TInteractiveFractal::PanBy(int32_t DX, int32_t DY) {
  const int32_t H = GetImageHeight();
  if (H == 0) return;
  std::unique_ptr<TAnimatedCorners> Corners = NewCorners();
  Corners->Translate(static_cast<double>(DX) / H, static_cast<double>(DY) / H);
  // Commits at once, without drag state, and marks the change with PanSource.
  CommitView(*Corners, true, false, "Pan", PanSource());
}

// Unlike a drag, a gesture adds up: fgBegin creates the corners, each step changes and previews
// them, and fgEnd commits the sum. Steps outside such a pair are ignored.
void TInteractiveFractal::HandleGesture(TFractalGesture Gesture, const TPoint& Position, double Value) {
  if (Gesture == fgBegin) {
    FGestureCorners = NewCorners();
    FGestureFlags = TFractalGestures();
    FGesturePanX = 0;
    FGesturePanY = 0;
    return;
  }
  if (Gesture == fgEnd) {
    // Taking the corners out ends the gesture whatever follows. If they are still those of the
    // unchanged view, nothing is committed.
    std::unique_ptr<TAnimatedCorners> Corners = std::move(FGestureCorners);
    if (Corners == nullptr || Corners->IsIdentity()) return;
    std::string Caption;
    if (FGestureFlags.Contains(fgMagnify) && FGestureFlags.Contains(fgRotate))
      Caption = "Zoom and Rotate";
    else if (FGestureFlags.Contains(fgRotate))
      Caption = "Rotate";
    else if (FGestureFlags.Contains(fgMagnify))
      Caption = "Zoom";
    else
      Caption = "Pan";
    ApplyView(*Corners, true, false, Caption);
    return;
  }
  if (FGestureCorners == nullptr || !std::isfinite(Value)) return;
  const int32_t H = GetImageHeight();
  if (H == 0) return;
  // A step that would leave the corners unusable is dropped.
  std::unique_ptr<TAnimatedCorners> Before = TAnimatedCorners::CreateCopy(*FGestureCorners);
  switch (Gesture) {
    case fgMagnify:
      ScaleAbout(*FGestureCorners, Position.X, Position.Y, true, Value);
      break;
    case fgRotate:
      FGestureCorners->Rotate(Value);
      break;
    case fgPanHor:
    case fgPanVer: {
      double& Pan = Gesture == fgPanHor ? FGesturePanX : FGesturePanY;
      Pan += Value;
      // Only whole pixels move the view and the fraction waits for the next step: two steps of 0.6
      // give 0 and then 1, leaving 0.2.
      const double N = std::trunc(Pan);
      if (N == 0) return;
      Pan -= N;
      if (Gesture == fgPanHor)
        FGestureCorners->Translate(N / H, 0);
      else
        FGestureCorners->Translate(0, N / H);
      break;
    }
    default:
      return;
  }
  if (!CornersFinite(*FGestureCorners)) {
    FGestureCorners->Assign(*Before);
    return;
  }
  ApplyView(*FGestureCorners, false, false, std::string());
  // Reached only by steps that took effect, so dropped ones do not influence the caption.
  FGestureFlags.Include(Gesture);
}

// -------------------------------------------------------- selection zoom

void TInteractiveFractal::ZoomInUpdate(const TAnimatedCorners& AnimateTo, bool Animate, const std::string& Caption,
                                       const std::function<void()>& Apply) {
  BeginUpdate();
  WithFinally(
      [&] {
        StopLayers();
        WithFinally(
            [&] {
              // AnimateTo may differ from what Apply gives the layers, because the display needs
              // the movement of the old picture. Apply runs with the layers stopped.
              if (Animate) {
                if (TUpdateManager* Display = GetUpdateManager()) Display->AnimateTo(AnimateTo, true);
              }
              Apply();
            },
            [&] { ResumeLayers(); });
      },
      [&] { EndUpdate(Caption); });
}

void TInteractiveFractal::ZoomToCorners(const TAnimatedCorners& Corners, bool Animate, bool AllLayers) {
  std::unique_ptr<TAnimatedCorners> Inverted = TAnimatedCorners::CreateCopy(Corners);
  Inverted->Invert();
  // Refused before an update is open or a layer is stopped, so there is nothing to take back.
  if (!CornersFinite(Corners) || !CornersFinite(*Inverted) || !MagnificationsInRange(*Inverted, !AllLayers)) return;
  ZoomInUpdate(Corners, Animate, "Zoom In", [&] { ApplyCorners(Corners, AllLayers); });
}

void TInteractiveFractal::ZoomOutToCorners(const TAnimatedCorners& Corners, bool Animate) {
  std::unique_ptr<TAnimatedCorners> Inverted = TAnimatedCorners::CreateCopy(Corners);
  Inverted->Invert();
  // The roles are swapped compared with ZoomToCorners: the layers get Corners as they are and the
  // display animates to the inverse. The range check therefore takes Corners too.
  if (!CornersFinite(Corners) || !CornersFinite(*Inverted) || !MagnificationsInRange(Corners, true)) return;
  ZoomInUpdate(*Inverted, Animate, "Zoom Out", [&] {
    TZoomOutAction Action(*this, Corners, true);
    GetLayers().Enumerate(Action);
  });
}

// -------------------------------------------------------------------- crop

bool TInteractiveFractal::CropMagnificationsInRange(long double Factor) {
  bool InRange = true;
  TCropMagnificationCheck Check(Factor, InRange);
  GetLayers().Enumerate(Check);
  return InRange;
}

namespace {

// The width of the plane a mapping shows, per unit of magnification and in
// units of one pixel: 4 / W for an image at most 4:3 wide, else 3 / H.
long double PixelUnit(int64_t Width, int64_t Height) {
  // Both branches meet at 4:3: 800 x 600 gives 4 / 800 = 3 / 600 = 0.005. A wider 1000 x 500 gives
  // 3 / 500 = 0.006. The 64-bit sizes keep the products from overflowing.
  return 3 * Width <= 4 * Height ? 4.0L / Width : 3.0L / Height;
}

// What a crop changes of one layer, as it was.
struct TCropLocation {
  // Not owned: the document's item list holds the layer.
  TLayerEngine* Layer;
  std::string Real;
  std::string Imag;
  std::string Magnification;
};

}  // namespace

long double TInteractiveFractal::CropFactor(int32_t Width, int32_t Height, int64_t CropWidth, int64_t CropHeight) {
  // The magnification must grow by this factor for a pixel to keep its size in the plane. Cropping
  // 800 x 600 to 400 x 300 gives 0.01 / 0.005 = 2.
  return PixelUnit(CropWidth, CropHeight) / PixelUnit(Width, Height);
}

void TInteractiveFractal::Crop(const TPoint& TopLeft, const TPoint& BottomRight) {
  const int32_t Left = TopLeft.X, Top = TopLeft.Y, Right = BottomRight.X, Bottom = BottomRight.Y;
  // An empty or inverted rectangle has no size to take.
  if (Right <= Left || Bottom <= Top) return;
  // In 64 bits, because the difference of two 32-bit positions may not fit into 32.
  const int64_t CropWidth = static_cast<int64_t>(Right) - Left, CropHeight = static_cast<int64_t>(Bottom) - Top;
  if (CropWidth > INT32_MAX || CropHeight > INT32_MAX) return;
  const int32_t W = GetImageWidth(), H = GetImageHeight();
  if (W <= 0 || H <= 0) return;
  const int32_t F = GetAntiAliasingFactor();
  // Asked before StopLayers, which would change the answer.
  const bool WasCalculating = IsCalculating();
  StopLayers();
  // Finished pixels can be reused only if the rectangle lies wholly inside the image and no
  // calculation was interrupted.
  const bool Keep = Left >= 0 && Top >= 0 && Right <= W && Bottom <= H && !WasCalculating;
  const long double Factor = CropFactor(W, H, CropWidth, CropHeight);
  // Tested before the update opens, so a refusal only has to let the layers go on.
  if (!CropMagnificationsInRange(Factor)) {
    ResumeLayers();
    return;
  }
  // The new centre is the layer pixel that becomes the centre of the
  // cropped layer image, so that every kept pixel keeps its point.
  const double CX = static_cast<double>(int64_t{Left} * F + CropWidth * F / 2);
  const double CY = static_cast<double>(int64_t{Top} * F + CropHeight * F / 2);
  TLayerRefList& Items = GetItems();
  std::vector<TCropLocation> Before;
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    auto* Layer = dynamic_cast<TLayerEngine*>(Items.GetItem(I));
    if (Layer == nullptr) continue;
    TMapping* Mapping = Layer->GetMapping();
    Before.push_back({Layer, Mapping->GetCenter()->GetRealText(), Mapping->GetCenter()->GetImagText(),
                      Mapping->GetMagnification()->GetText()});
  }
  // Read before the update begins, as AbandonUpdate needs the earlier state on a failure.
  const bool WasModified = GetModified();
  BeginUpdate();
  TUpdateManager* Display = GetUpdateManager();
  // Locations and image size change one after the other, so the display pauses until they fit
  // together again.
  if (Display != nullptr) Display->PauseUpdates();
  try {
    // Must come before the first change, so that undo holds the old state.
    StoreAllLayerUndoData();
    for (const TCropLocation& Item : Before) {
      TLayerEngine* Layer = Item.Layer;
      TMapping* Mapping = Layer->GetMapping();
      TComplexValue Center;
      // Uses the old mapping, so it has to precede the new centre and magnification.
      Mapping->PixelToPoint(&Center, CX, CY);
      Mapping->GetCenter()->SetText(Center.GetRealText(), Center.GetImagText());
      IFloatValue* Magnification = Mapping->GetMagnification();
      Magnification->SetValue(Magnification->GetValue() * Factor);
      // After the location: the layer goes on with the calculation its
      // kept pixels belong to. Its image holds F x F pixels per document
      // pixel.
      if (Keep) Layer->CropImage(Rect(Left * F, Top * F, Right * F, Bottom * F));
    }
    // The casts lose nothing, as larger sizes were refused at the start.
    ChangeImageSize(static_cast<int32_t>(CropWidth), static_cast<int32_t>(CropHeight));
  } catch (...) {
    // The failure path: the locations and the size come back, the layers
    // take back their images, and no undo step is left.
    try {
      // A second library exception while restoring is swallowed, so that the caller gets the first
      // one from the throw below.
      for (const TCropLocation& Item : Before) {
        TMapping* Mapping = Item.Layer->GetMapping();
        Mapping->GetCenter()->SetText(Item.Real, Item.Imag);
        Mapping->GetMagnification()->SetText(Item.Magnification);
      }
      SetImageSize(W, H);
    } catch (const Exception&) {
    }
    if (Display != nullptr) Display->ResumeUpdates();
    AbandonUpdate(WasModified);
    ResumeLayers();
    throw;
  }
  if (Display != nullptr) Display->ResumeUpdates();
  EndUpdate("Crop");
}
