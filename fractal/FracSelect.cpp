/*
 * Lets the user place, size, turn and skew a selection box over a fractal window and turns the box
 * into a view change. Mouse presses choose a drag status, moves alter the center, half height,
 * aspect, angle or skew, and the release returns to the static status; keys alter the same values
 * directly. UpdateGeometry then derives the local rectangle and the window points that hit tests
 * and painting read, so it has to follow a change of the box values. Show begins a selection and
 * creates its scroll timer, Cancel ends it. GetCorners and GetZoomFactor express the finished box
 * relative to the window.
 */
#include "fractal/FracSelect.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "fractal/FracMain.h"
#include "general/OrvaneSystem.h"

namespace {

constexpr double SelectPi = std::numbers::pi;
// 81 degrees either way: the tangent stays near 6.3 at most, while at 90 degrees the sheared
// points would run off to infinity.
constexpr double SelectSkewLimit = 0.45 * SelectPi;
constexpr TColor White = 0xFFFFFF;
constexpr TColor Black = 0x000000;
// Measured in the box's own coordinates, after rotation and skew are undone, so the grip zones
// turn with the box.
constexpr int32_t HitDistance = 8;
constexpr int32_t HandleDistance = 20;
constexpr int32_t ScrollBorder = 25;
constexpr int32_t ScrollStep = 20;
constexpr int32_t ScrollInterval = 200;

const char* const HintMove = " Drag to move the selection box. Use Esc to cancel.";
const char* const HintCancel = " Click or press Esc to cancel.";
const char* const HintRotate = " Drag to rotate the selection box. Use Ctrl to skew, Esc to cancel.";
const char* const HintResize = " Drag to resize the selection box. Use Ctrl to stretch, Esc to cancel.";

// Rounds to the nearest integer, halves to even, saturated to +-(2^31 - 1)
// so that the result always has a magnitude (a NaN gives 0).
int32_t RoundInt(double X) {
  if (std::isnan(X)) return 0;
  if (X >= 2147483647.0) return INT32_MAX;
  if (X <= -2147483647.0) return -INT32_MAX;
  // nearbyint follows the current rounding mode; under the default one 2.5 gives 2 and 3.5 gives
  // 4.
  return static_cast<int32_t>(std::nearbyint(X));
}

// Value brought into Min .. Max, the lower bound tested first.
template <class T>
T Limit(T Value, T Min, T Max) {
  // Crossed bounds are defined here, unlike in std::clamp: Limit(5, 12, 10) gives 12 and Limit(20,
  // 12, 10) gives 10. Very low windows do produce such bounds in ClampAfterKey.
  if (Value < Min) return Min;
  if (Value > Max) return Max;
  return Value;
}

int32_t SelectSaturate(int64_t Value) { return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX)); }

// The direction of the difference of two positions.
double SelectAngleOf(int64_t DX, int64_t DY) { return VectorAngle(SelectSaturate(DX), SelectSaturate(DY)); }

// The difference is taken in 64 bits, since two far apart 32-bit positions could overflow. A
// distance of exactly 8 still counts as near.
bool Near(int32_t A, int32_t B) { return std::abs(static_cast<int64_t>(A) - B) <= HitDistance; }

// A timer that never fires: without the application there is no message
// loop to drive it.
class TIdleTimer : public ISelectTimer {
public:
  void SetInterval(int32_t /*Milliseconds*/) override {}
  void SetEnabled(bool Value) override { FEnabled = Value; }
  bool GetEnabled() override { return FEnabled; }

private:
  bool FEnabled = false;
};

// Stands in while no environment is installed. It keeps the selection mode between two selections,
// so that Cancel can store it and the next Show finds it.
class TBuiltInSelectEnvironment : public ISelectEnvironment {
public:
  void NotifySelectionChanged(ISelectWindow* /*Form*/) override {}
  TSelectMode GetSelectMode() override { return FMode; }
  void SetSelectMode(TSelectMode Mode) override { FMode = Mode; }
  int32_t GetDragThreshold() override { return 5; }
  std::unique_ptr<ISelectTimer> CreateTimer() override { return std::make_unique<TIdleTimer>(); }

private:
  TSelectMode FMode = smResize;
};

// A plain pointer that is never deleted here: whoever installs an environment keeps it alive until
// it is replaced.
ISelectEnvironment* InstalledEnvironment = nullptr;

}  // namespace

// Gives null for a null fractal, for an update manager that is no selection display, and for a
// display that declines the selection; the dynamic_cast passes a null manager through as null.
ISelectionDisplay* FindSelectionDisplay(TFractal* Fractal) {
  if (Fractal == nullptr) return nullptr;
  ISelectionDisplay* Display = dynamic_cast<ISelectionDisplay*>(Fractal->GetUpdateManager());
  return Display != nullptr && Display->TakesSelection() ? Display : nullptr;
}

// The return value lets a caller put the former environment back. Passing null brings the built-in
// one into use again.
ISelectEnvironment* SetSelectEnvironment(ISelectEnvironment* Environment) {
  ISelectEnvironment* Previous = InstalledEnvironment;
  InstalledEnvironment = Environment;
  return Previous;
}

// Looked up afresh at each use, so a newly installed environment counts from the next call on; a
// timer that Show already created stays until the next Show or Cancel.
ISelectEnvironment& GetSelectEnvironment() {
  if (InstalledEnvironment != nullptr) return *InstalledEnvironment;
  return GetModuleObject<TBuiltInSelectEnvironment>();
}

TSelectArea& GetSelectArea() { return GetModuleObject<TSelectArea>(); }

// ---------------------------------------------------------------- TSelectArea

TSelectArea::TSelectArea() = default;
TSelectArea::~TSelectArea() = default;

// Converts image pixels to window units, rounding up so that a partly covered unit counts: 1001
// pixels at scale 2 give 501. A scale that is not positive leaves the pixel count as it is.
int32_t TSelectArea::GetWindowWidth() const {
  if (FForm == nullptr) return 0;
  const double Scale = FForm->GetBackingScaleFactor();
  const int32_t Width = FForm->GetImageWidth();
  return Scale > 0 ? static_cast<int32_t>(std::ceil(Width / Scale)) : Width;
}

int32_t TSelectArea::GetWindowHeight() const {
  if (FForm == nullptr) return 0;
  const double Scale = FForm->GetBackingScaleFactor();
  const int32_t Height = FForm->GetImageHeight();
  return Scale > 0 ? static_cast<int32_t>(std::ceil(Height / Scale)) : Height;
}

int32_t TSelectArea::GetMinimumSize() const {
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  // Keeps the half width at about 16 units when the window is narrower than 4:3. A window of 600 x
  // 900 gives 16 * 900 / 600 = 24, and 600 * 24 / 900 is 16 again; at exactly 4:3 the plain 12
  // gives the same 16.
  if (WW > 0 && 3LL * WW < 4LL * WH) return static_cast<int32_t>(16LL * WH / WW);
  return 12;
}

// Shears first, then rotates, then moves to the center; WindowToLocal undoes these in reverse, so
// both must change together. Y runs downwards, so a positive angle turns the box clockwise on
// screen: at 90 degrees the local point (10, 0) lies 10 below the center.
TPoint TSelectArea::LocalToWindow(int32_t X, int32_t Y) const {
  const double C = std::cos(FBoxAngle), S = std::sin(FBoxAngle);
  const double L = X + std::tan(FBoxSkew) * Y;
  return TPoint{SelectSaturate(int64_t{RoundInt(C * L - S * Y)} + FBoxCenterX),
                SelectSaturate(int64_t{RoundInt(S * L + C * Y)} + FBoxCenterY)};
}

TPoint TSelectArea::WindowToLocal(int32_t X, int32_t Y) const {
  const double C = std::cos(FBoxAngle), S = std::sin(FBoxAngle);
  const double DX = static_cast<double>(X) - FBoxCenterX, DY = static_cast<double>(Y) - FBoxCenterY;
  const int32_t LY = RoundInt(C * DY - S * DX);
  // The shear is taken off with the LY just rounded, so LY has to be calculated first.
  const int32_t LX = RoundInt(S * DY + C * DX - std::tan(FBoxSkew) * LY);
  return TPoint{LX, LY};
}

void TSelectArea::UpdateGeometry() {
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  // FBoxSize is half the box's height, and the half width follows the window's proportions: in 800
  // x 600, size 100 with aspect 1 gives 133. A window without height gets a box without width
  // instead of a division by zero.
  const int32_t Right = WH > 0 ? RoundInt(static_cast<double>(WW) * FBoxSize * FBoxAspect / WH) : 0;
  FLocalRect = TRect{-Right, -FBoxSize, Right, FBoxSize};
  // The X offset cancels the extra shear that LocalToWindow applies 20 units above the edge, so
  // the stem stands at right angles to the top edge under any skew. At 45 degrees and size 100 the
  // handle shears to 20 - 120 = -100, just as the edge's middle does.
  FHandlePoint = TPoint{RoundInt(std::tan(FBoxSkew) * HandleDistance), FLocalRect.Top - HandleDistance};
  // The order matters to the drawing: 0 to 3 run around the outline, 4 is the rotation handle and
  // 5 the foot of its stem.
  FScreenPoints[0] = LocalToWindow(FLocalRect.Left, FLocalRect.Top);
  FScreenPoints[1] = LocalToWindow(FLocalRect.Right, FLocalRect.Top);
  FScreenPoints[2] = LocalToWindow(FLocalRect.Right, FLocalRect.Bottom);
  FScreenPoints[3] = LocalToWindow(FLocalRect.Left, FLocalRect.Bottom);
  FScreenPoints[4] = LocalToWindow(FHandlePoint.X, FHandlePoint.Y);
  FScreenPoints[5] = LocalToWindow(0, FLocalRect.Top);
  if (FForm != nullptr) {
    // A display that takes the selection receives the whole shape; otherwise the window is asked
    // to repaint itself.
    if (ISelectionDisplay* Display = FForm->GetSelectionDisplay()) {
      TSelectionShape Shape;
      Shape.Rect = FLocalRect;
      Shape.Center = TPoint{FBoxCenterX, FBoxCenterY};
      Shape.Angle = FBoxAngle;
      Shape.Skew = FBoxSkew;
      Shape.WindowWidth = WW;
      Shape.WindowHeight = WH;
      Shape.Visible = IsActive();
      Display->SetSelection(Shape);
    } else {
      FForm->InvalidateDisplay();
    }
  }
  // FForm can be null here, as Show and CenterDefault also run without a window.
  GetSelectEnvironment().NotifySelectionChanged(FForm);
}

void TSelectArea::SetForm(ISelectWindow* Form) {
  if (Form == FForm) return;
  FForm = Form;
  if (IsActive() && FForm != nullptr) FForm->InvalidateDisplay();
}

// Size is half the height of the box. The timer is made anew for each selection and starts
// disabled; StartAutoScroll enables it when a drag nears the border.
void TSelectArea::Show(const TPoint& Center, int32_t Size) {
  FBoxCenterX = Center.X;
  FBoxCenterY = Center.Y;
  FBoxSize = Size;
  FBoxAngle = 0;
  FBoxAspect = 1;
  FBoxSkew = 0;
  ISelectEnvironment& Environment = GetSelectEnvironment();
  FScrollTimer = Environment.CreateTimer();
  FScrollTimer->SetEnabled(false);
  FScrollTimer->SetInterval(ScrollInterval);
  FScrollTimer->OnTimer = TNotifyEvent(this, &TSelectArea::AutoScroll);
  // Set before the geometry is updated, because the shape handed to the display takes its
  // visibility from IsActive.
  FStatus = selStatic;
  UpdateGeometry();
  if (FForm != nullptr) FForm->SetMode(MouseModeSelect);
  FBoxMode = Environment.GetSelectMode();
}

void TSelectArea::ShowDefault() {
  if (FForm == nullptr || IsActive()) return;
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  // Half a height of WH / 6 makes the box a third of the window: at 600 the size is 100 and
  // GetZoomFactor gives 600 / 200 = 3.
  Show(TPoint{WW / 2, WH / 2}, WH / 6);
}

// Resets the geometry alone; status, timer and mode stay as they are.
void TSelectArea::CenterDefault() {
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  FBoxSize = WW / 6;
  FBoxAngle = 0;
  FBoxAspect = 1;
  FBoxSkew = 0;
  FBoxCenterX = WW / 2;
  FBoxCenterY = WH / 2;
  UpdateGeometry();
}

// Leaves center, size, aspect, angle and skew untouched, so GetCorners and GetZoomFactor still
// describe the box afterwards. MouseDown relies on this order when a double click cancels before
// it zooms.
void TSelectArea::Cancel() {
  if (!IsActive()) return;
  if (FForm != nullptr) FForm->InvalidateDisplay();
  FStatus = selIdle;
  FScrollTimer.reset();
  ISelectEnvironment& Environment = GetSelectEnvironment();
  if (FForm != nullptr) {
    FForm->SetDisplayCursor(FForm->GetDefaultCursor());
    FForm->SetMode(MouseModeNormal);
  }
  // Hands the mode back to the environment, from which the next Show takes it.
  Environment.SetSelectMode(FBoxMode);
  if (FForm != nullptr) {
    if (ISelectionDisplay* Display = FForm->GetSelectionDisplay()) {
      TSelectionShape Hidden;
      Hidden.Visible = false;
      Display->SetSelection(Hidden);
    }
  }
}

void TSelectArea::SetMode(TSelectMode Mode) {
  if (Mode == FBoxMode) return;
  FBoxMode = Mode;
  GetSelectEnvironment().NotifySelectionChanged(FForm);
}

void TSelectArea::GetCorners(TAnimatedCorners& Corners, bool StretchToAspect) const {
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  Corners.Reset();
  if (WH <= 0) return;
  // Lengths are in window heights from here on: size 100 in a window of 600 scales by 1/3. Skew,
  // rotation and translation follow in the order of LocalToWindow; another order would describe a
  // different box.
  Corners.Scale(2.0 * FBoxSize / WH);
  if (StretchToAspect) Corners.Stretch(FBoxAspect);
  Corners.Skew(FBoxSkew);
  Corners.Rotate(FBoxAngle);
  // The halves are cut to integers exactly as ShowDefault cuts them, so a default box gives no
  // shift at all, even in a window of odd size.
  Corners.Translate(static_cast<double>(FBoxCenterX - WW / 2) / WH, static_cast<double>(FBoxCenterY - WH / 2) / WH);
  Corners.Invert();
}

double TSelectArea::GetZoomFactor() const {
  // An empty box has no zoom to offer; 1 avoids the division by zero.
  if (FBoxSize == 0) return 1;
  return GetWindowHeight() / (2.0 * FBoxSize);
}

// ------------------------------------------------------------------ hit tests

TSelectControl TSelectArea::HitTest(int32_t X, int32_t Y) const {
  const TPoint P = WindowToLocal(X, Y);
  const TRect& R = FLocalRect;
  // The handle's zone reaches from 28 to 12 units above the top edge and the edge's own zone ends
  // 8 above it, so the two never compete.
  const bool OnHandle = Near(P.X, FHandlePoint.X) && Near(P.Y, FHandlePoint.Y);
  const bool WithinX = R.Left <= P.X && P.X <= R.Right;
  const bool WithinY = R.Top <= P.Y && P.Y <= R.Bottom;
  const bool OnTop = Near(P.Y, R.Top) && WithinX;
  const bool OnBottom = Near(P.Y, R.Bottom) && WithinX;
  const bool OnLeft = Near(P.X, R.Left) && WithinY;
  const bool OnRight = Near(P.X, R.Right) && WithinY;
  // Corners come before edges, since a point at a corner lies on two edges. Both ranges must hold,
  // so (Left + 3, Top + 3) is the corner but (Left - 3, Top + 3) only the left edge. Opposite
  // corners share a result because resizing is symmetric about the center.
  if ((OnTop && OnLeft) || (OnBottom && OnRight)) return scNWSE;
  if ((OnBottom && OnLeft) || (OnTop && OnRight)) return scNESW;
  if (OnLeft || OnRight) return scWE;
  if (OnTop || OnBottom) return scNS;
  if (OnHandle) return scTop;
  return scNowhere;
}

bool TSelectArea::Contains(int32_t X, int32_t Y) const {
  const TPoint P = WindowToLocal(X, Y);
  return FLocalRect.Left <= P.X && P.X <= FLocalRect.Right && FLocalRect.Top <= P.Y && P.Y <= FLocalRect.Bottom;
}

void TSelectArea::UpdateCursor(int32_t X, int32_t Y) {
  if (FForm == nullptr) return;
  const TSelectControl Control = HitTest(X, Y);
  // DX and DY become the drag direction of the control, turned by the box's angle, so that the
  // arrow suits a rotated box. The skew is left out.
  const double C = std::cos(FBoxAngle), S = std::sin(FBoxAngle);
  double DX = 0, DY = 0;
  switch (Control) {
    case scNowhere:
      if (Contains(X, Y)) {
        FHint = HintMove;
        FForm->SetDisplayCursor(crSizeAll);
      } else {
        FHint = HintCancel;
        FForm->SetDisplayCursor(FForm->GetDefaultCursor());
      }
      return;
    case scTop:
      FHint = HintRotate;
      DX = C;
      DY = S;
      break;
    case scNS:
      FHint = HintResize;
      DX = -S;
      DY = C;
      break;
    case scWE:
      FHint = HintResize;
      DX = C;
      DY = S;
      break;
    case scNWSE:
      FHint = HintResize;
      DX = C - S;
      DY = S + C;
      break;
    case scNESW:
      FHint = HintResize;
      DX = S + C;
      DY = S - C;
      break;
  }
  TCursor Cursor;
  // A direction steeper than 2:1 counts as vertical, one flatter than 1:2 as horizontal, and the
  // rest are diagonal, falling to the right when both signs agree because Y runs downwards. The
  // right edge of a box turned by 45 degrees has (0.71, 0.71) and gets the NWSE arrow.
  if (2 * std::fabs(DX) < std::fabs(DY))
    Cursor = crSizeNS;
  else if (2 * std::fabs(DY) < std::fabs(DX))
    Cursor = crSizeWE;
  else if (DX * DY >= 0)
    Cursor = crSizeNWSE;
  else
    Cursor = crSizeNESW;
  FForm->SetDisplayCursor(Cursor);
}

// -------------------------------------------------------------------- mouse

void TSelectArea::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button != mbLeft || FForm == nullptr) return;
  if (Shift.Contains(ssDouble)) {
    // When the first click fell outside the box it has already cancelled the selection, and the
    // second press must not start anything.
    if (FStatus != selStatic) return;
    Cancel();
    if (Shift.Contains(ssCtrl))
      FForm->SelectZoomOutItem();
    else
      FForm->SelectZoomInItem();
    return;
  }
  FDownPosition = TPoint{X, Y};
  // What the pointer's direction exceeds the box's angle by. MouseMove subtracts it again, so the
  // box does not jump when gripped: pressed at 1.2 with angle 0.2 the grip is 1.0, and a pointer
  // at 1.5 turns the box to 0.5.
  FGripAngle = SelectAngleOf(int64_t{X} - FBoxCenterX, int64_t{FBoxCenterY} - Y) - FBoxAngle;
  FDragPending = true;
  switch (FStatus) {
    case selIdle:
      Show(TPoint{X, Y}, GetMinimumSize());
      // Has to follow Show, which leaves the static status; the same press then goes on sizing the
      // new box.
      FStatus = selSizing;
      UpdateCursor(X, Y);
      break;
    case selStatic: {
      const TSelectControl Control = HitTest(X, Y);
      if (Shift.Contains(ssCtrl)) {
        switch (Control) {
          case scNS:
            FStatus = selYSizing;
            break;
          case scWE:
            FStatus = selXSizing;
            break;
          case scNWSE:
          case scNESW:
            FStatus = selFreeSizing;
            break;
          case scTop:
            FStatus = selSkewing;
            break;
          // With Ctrl held, a press off the grips neither moves the box nor cancels it.
          case scNowhere:
            break;
        }
      } else if (Control == scTop) {
        FStatus = selRotating;
      } else if (Control != scNowhere) {
        FStatus = selSizing;
      } else if (Contains(X, Y)) {
        FStatus = selMoving;
        // Keeps the grabbed spot under the pointer: with the center at 400 and a press at 430 the
        // offset is 30, so moving to 450 puts the center at 420.
        FMoveOffset = TPoint{SelectSaturate(int64_t{X} - FBoxCenterX), SelectSaturate(int64_t{Y} - FBoxCenterY)};
      } else {
        Cancel();
      }
      break;
    }
    default:
      break;
  }
}

void TSelectArea::MouseMove(TShiftState /*Shift*/, int32_t X, int32_t Y) {
  if (FForm == nullptr) return;
  if (FDragPending) {
    const int64_t Threshold = GetSelectEnvironment().GetDragThreshold();
    // The drag begins once either axis exceeds the threshold, so a slightly shaky click does not
    // alter the box. With the built-in threshold, 5 units are ignored and 6 start it.
    if (std::abs(static_cast<int64_t>(X) - FDownPosition.X) <= Threshold &&
        std::abs(static_cast<int64_t>(Y) - FDownPosition.Y) <= Threshold)
      return;
    FDragPending = false;
  }
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  if (WW <= 0 || WH <= 0) return;
  const int32_t M = GetMinimumSize();
  bool Changed = false;
  // Both setters record whether a value really changed, which spares the redraw and the
  // notification when clamping leaves the box as it was.
  auto SetInt = [&Changed](int32_t& Field, int32_t Value) {
    if (Field != Value) Changed = true;
    Field = Value;
  };
  auto SetFloat = [&Changed](double& Field, double Value) {
    if (Field != Value) Changed = true;
    Field = Value;
  };
  switch (FStatus) {
    case selIdle:
      return;
    case selStatic:
      UpdateCursor(X, Y);
      return;
    case selMoving:
      StartAutoScroll();
      SetInt(FBoxCenterX, Limit<int32_t>(RoundInt(static_cast<double>(X) - FMoveOffset.X), 0, WW - 1));
      SetInt(FBoxCenterY, Limit<int32_t>(RoundInt(static_cast<double>(Y) - FMoveOffset.Y), 0, WH - 1));
      break;
    case selSizing: {
      StartAutoScroll();
      const TPoint P = WindowToLocal(X, Y);
      // The pointer's distance sideways turned into a half height, the reverse of the width
      // formula in UpdateGeometry: 133 * 600 / 800 gives 100. Taking the larger of both distances
      // keeps the aspect while the box reaches out to the pointer.
      const int32_t Across = std::abs(RoundInt(P.X * static_cast<double>(WH) / (WW * FBoxAspect)));
      const int32_t Size = std::max(std::abs(P.Y), Across);
      SetInt(FBoxSize, Limit(Size, M, WH));
      break;
    }
    case selRotating:
      SetFloat(FBoxAngle, SelectAngleOf(int64_t{X} - FBoxCenterX, int64_t{FBoxCenterY} - Y) - FGripAngle);
      break;
    case selXSizing: {
      StartAutoScroll();
      const TPoint P = WindowToLocal(X, Y);
      const double Size = FBoxSize;
      // Solves the width formula for the aspect: in 800 x 600 with size 100, a pointer 200 units
      // across gives 200 * 600 / (800 * 100) = 1.5. The lower bound M / Size keeps the width from
      // falling below that of the smallest box.
      SetFloat(FBoxAspect, Limit(std::abs(P.X) * static_cast<double>(WH) / (WW * Size), M / Size, WW / Size));
      break;
    }
    case selYSizing: {
      StartAutoScroll();
      const TPoint P = WindowToLocal(X, Y);
      const int32_t H = Limit(std::abs(P.Y), M, WH);
      // Must come before the size is replaced, as it needs the old one. It keeps the width: going
      // from size 100 to 200 turns aspect 1 into 0.5, and the product is unchanged.
      SetFloat(FBoxAspect, FBoxSize * FBoxAspect / H);
      SetInt(FBoxSize, H);
      break;
    }
    case selFreeSizing: {
      StartAutoScroll();
      const TPoint P = WindowToLocal(X, Y);
      const int32_t H = Limit(std::abs(P.Y), M, WH);
      // The aspect is worked out against the new height, not FBoxSize, so that the width follows
      // the pointer independently.
      const double Size = H;
      SetFloat(FBoxAspect, Limit(std::abs(P.X) * static_cast<double>(WH) / (WW * Size), M / Size, WW / Size));
      SetInt(FBoxSize, H);
      break;
    }
    case selSkewing: {
      const double Top = -FBoxSize;
      // The pointer's offset from the center along the box's own X axis. The top edge's middle
      // shears to tan(skew) * Top, so dividing by Top yields the tangent: 100 to the right at size
      // 100 gives -45 degrees.
      const double Along = (static_cast<double>(Y) - FBoxCenterY) * std::sin(FBoxAngle) +
                           (static_cast<double>(X) - FBoxCenterX) * std::cos(FBoxAngle);
      SetFloat(FBoxSkew, Limit(std::atan(Along / Top), -SelectSkewLimit, SelectSkewLimit));
      break;
    }
  }
  if (Changed) UpdateGeometry();
}

void TSelectArea::MouseUp() {
  // An idle status stays idle, as after a press outside that cancelled the box.
  if (FStatus != selIdle) FStatus = selStatic;
}

// --------------------------------------------------------------------- keys

bool TSelectArea::KeyDown(uint16_t Key, TShiftState Shift) {
  if (FForm == nullptr) return false;
  // Ctrl selects fine steps: 1 unit, 1 degree and 2 percent instead of 5 units, 5 degrees and 10
  // percent.
  const bool Fine = Shift.Contains(ssCtrl);
  const int32_t Step = Fine ? 1 : 5;
  const double AngleStep = Fine ? 0.01745329252 : 0.0872664626;
  const double Factor = Fine ? 1.02 : 1.1;
  switch (Key) {
    case VK_RETURN:
      if (Fine)
        FForm->SelectZoomOutItem();
      else
        FForm->SelectZoomInItem();
      break;
    case VK_ESCAPE:
      Cancel();
      break;
    case VK_PRIOR:
      FBoxSize -= Step;
      break;
    case VK_NEXT:
      FBoxSize += Step;
      break;
    case VK_END:
      FBoxSkew -= AngleStep;
      break;
    case VK_HOME:
      FBoxSkew += AngleStep;
      break;
    case VK_LEFT:
      FBoxCenterX -= Step;
      break;
    case VK_RIGHT:
      FBoxCenterX += Step;
      break;
    case VK_UP:
      // Shift turns the vertical arrows into the equivalents of Insert and Delete: the height
      // stays and the width shrinks or grows.
      if (Shift.Contains(ssShift))
        FBoxAspect /= Factor;
      else
        FBoxCenterY -= Step;
      break;
    case VK_DOWN:
      if (Shift.Contains(ssShift))
        FBoxAspect *= Factor;
      else
        FBoxCenterY += Step;
      break;
    case VK_INSERT:
      FBoxAspect /= Factor;
      break;
    case VK_DELETE:
      FBoxAspect *= Factor;
      break;
    case VK_ADD:
      FBoxAngle += AngleStep;
      break;
    case VK_SUBTRACT:
      FBoxAngle -= AngleStep;
      break;
    default:
      // Leaves before the clamping, so an unhandled key changes nothing and the caller learns that
      // it was not used.
      return false;
  }
  ClampAfterKey();
  return true;
}

void TSelectArea::ClampAfterKey() {
  const int32_t WW = GetWindowWidth(), WH = GetWindowHeight();
  FBoxAngle = NormalizeAngle(FBoxAngle);
  // Keys allow a box as high as the window, half of what dragging allows, so a box dragged to size
  // 500 in a window of 600 drops to 300 at the next key handled here.
  FBoxSize = Limit(FBoxSize, GetMinimumSize(), WH / 2);
  FBoxCenterX = Limit(FBoxCenterX, 0, WW);
  FBoxCenterY = Limit(FBoxCenterY, 0, WH);
  FBoxAspect = Limit(FBoxAspect, 0.1, 10.0);
  FBoxSkew = Limit(FBoxSkew, -SelectSkewLimit, SelectSkewLimit);
  UpdateGeometry();
}

// ---------------------------------------------------------------- scrolling

TSelectMouseBorder TSelectArea::GetMouseBorder() const {
  if (FForm == nullptr) return sbNowhere;
  const TPoint P = FForm->GetMousePosition();
  const int32_t Width = FForm->GetClientWidth(), Height = FForm->GetClientHeight();
  // The upper and lower borders are tested first, so in a corner the view scrolls vertically. The
  // test uses the pointer's place in the client area, not its place in the image.
  if (P.Y >= 0 && P.Y < ScrollBorder) return sbTop;
  if (P.Y >= Height - ScrollBorder && P.Y <= Height - 1) return sbBottom;
  if (P.X >= 0 && P.X < ScrollBorder) return sbLeft;
  if (P.X >= Width - ScrollBorder && P.X <= Width - 1) return sbRight;
  return sbNowhere;
}

void TSelectArea::StartAutoScroll() {
  if (FScrollTimer == nullptr || FScrollTimer->GetEnabled()) return;
  if (GetMouseBorder() == sbNowhere) return;
  // Enabled before the first step, which runs at once instead of after 200 ms: AutoScroll disables
  // the timer again when that step moves nothing.
  FScrollTimer->SetEnabled(true);
  AutoScroll(this);
}

void TSelectArea::AutoScroll(TObject* /*Sender*/) {
  if (FForm == nullptr) return;
  const int32_t Horizontal = FForm->GetScrollPosition(ssbHorizontal);
  const int32_t Vertical = FForm->GetScrollPosition(ssbVertical);
  switch (GetMouseBorder()) {
    case sbTop:
      FForm->SetScrollPosition(ssbVertical, Vertical - ScrollStep);
      break;
    case sbBottom:
      FForm->SetScrollPosition(ssbVertical, Vertical + ScrollStep);
      break;
    case sbLeft:
      FForm->SetScrollPosition(ssbHorizontal, Horizontal - ScrollStep);
      break;
    case sbRight:
      FForm->SetScrollPosition(ssbHorizontal, Horizontal + ScrollStep);
      break;
    case sbNowhere:
      break;
  }
  // Unchanged positions mean that the pointer has left the border or the view is at its end, so
  // the timer stops. A later drag move near the border starts it again.
  if (FForm->GetScrollPosition(ssbHorizontal) == Horizontal && FForm->GetScrollPosition(ssbVertical) == Vertical &&
      FScrollTimer != nullptr)
    FScrollTimer->SetEnabled(false);
}

// ------------------------------------------------------------------ drawing

void TSelectArea::Paint() {
  if (!IsActive() || FForm == nullptr) return;
  ISelectCanvas* Canvas = FForm->GetDisplayCanvas();
  if (Canvas == nullptr) return;
  DrawFrame(*Canvas);
  // The four corners and the rotation handle get a square; the foot of the stem, point 5, gets
  // none.
  for (int32_t I = 0; I < 5; ++I) DrawHandle(*Canvas, FScreenPoints[I]);
}

void TSelectArea::DrawFrame(ISelectCanvas& Canvas) {
  // Shadow and pen are set between SaveState and RestoreState so that they end with the frame and
  // do not carry over to the handles.
  Canvas.SaveState();
  Canvas.SetShadow(2, 2, 3);
  Canvas.SetPen(White, true);
  // The first corner is repeated to close the outline.
  const TPoint Outline[5] = {FScreenPoints[0], FScreenPoints[1], FScreenPoints[2], FScreenPoints[3],
                             FScreenPoints[0]};
  Canvas.Polyline(Outline, 5);
  const TPoint Stem[2] = {FScreenPoints[4], FScreenPoints[5]};
  Canvas.Polyline(Stem, 2);
  Canvas.SetPen(White, false);
  Canvas.RestoreState();
}

void TSelectArea::DrawHandle(ISelectCanvas& Canvas, const TPoint& Point) {
  // The square reaches 2 units from its point, while HitTest accepts up to 8, so a grip is easier
  // to catch than it looks.
  Canvas.FilledSquare(TRect{Point.X - 2, Point.Y - 2, Point.X + 2, Point.Y + 2}, White, Black);
}
