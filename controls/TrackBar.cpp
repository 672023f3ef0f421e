#include "controls/TrackBar.h"

#include <algorithm>
#include <limits>

#include "controls/AdvCtrls.h"
#include "general/OrvaneWinApi.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Themes.h"

namespace {

// Design pixels of the painting.
constexpr int32_t TrackInsetX = 3;
constexpr int32_t TrackInsetBottom = 6;
constexpr int32_t ThumbWidth = 16;
constexpr int32_t ThumbHeight = 14;

bool FitsInt32(int64_t Value) {
  return Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max();
}

// A x B / C truncating toward zero, through MulDiv; the differences of an
// extreme range (Max - Min beyond 32 bits) take the same arithmetic in 64
// bits (|A|, |B| < 2^32 keeps the product inside 64 bits). C is not 0.
int64_t ScaleOffset(int64_t A, int64_t B, int64_t C) {
  if (FitsInt32(A) && FitsInt32(B) && FitsInt32(C)) {
    const int64_t Wide = A * B / C;
    if (FitsInt32(Wide))
      return MulDiv(static_cast<int32_t>(A), static_cast<int32_t>(B), static_cast<int32_t>(C));
  }
  return A * B / C;
}

}  // namespace

TAdvTrackBar::TAdvTrackBar(TComponent* Owner) : TGraphicControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csOpaque);
  // A drag that leaves the control keeps tracking until the release.
  Style.Include(csCaptureMouse);
  SetControlStyle(Style);
  SetBounds(GetLeft(), GetTop(), ScaleDpiValue(65, this), ScaleDpiValue(17, this));
}

void TAdvTrackBar::SetMin(int32_t Value) {
  if (Value == FMin) return;
  FMin = Value;
  if (FMax < FMin) FMax = FMin;
  if (FPosition < FMin) SetPosition(FMin);
  Invalidate();
}

void TAdvTrackBar::SetMax(int32_t Value) {
  if (Value == FMax) return;
  FMax = Value;
  if (FMax < FMin) FMin = FMax;
  if (FPosition > FMax) SetPosition(FMax);
  Invalidate();
}

void TAdvTrackBar::SetPosition(int32_t Value) {
  Value = std::max(Value, FMin);
  Value = std::min(Value, FMax);
  if (Value == FPosition) return;
  FPosition = Value;
  PositionToThumb();
  Invalidate();
}

void TAdvTrackBar::Redraw() {
  if (FInChange) return;
  Invalidate();
  Update();
}

void TAdvTrackBar::DoChange() {
  FInChange = true;
  try {
    if (OnChange) OnChange(this);
  } catch (...) {
    FInChange = false;
    throw;
  }
  FInChange = false;
}

int32_t TAdvTrackBar::TrackSpan() const {
  return static_cast<int32_t>(std::max<int64_t>(int64_t(GetWidth()) - 2 * int64_t(FTrackMargin) - 1, 0));
}

void TAdvTrackBar::PositionToThumb() {
  if (FTrackMargin <= 0) return;
  const int32_t Span = TrackSpan();
  // An empty range or a track narrower than two margins has no scale: the
  // thumb rests at the margin.
  if (FMax == FMin || Span <= 0) {
    FThumbX = FTrackMargin;
    return;
  }
  FThumbX = static_cast<int32_t>(
      ScaleOffset(int64_t(FPosition) - FMin, Span, int64_t(FMax) - FMin) + FTrackMargin);
}

void TAdvTrackBar::ThumbToPosition(int32_t X) {
  const int32_t Span = TrackSpan();
  // Nothing to map: every place is Min (an empty range) or the track has
  // no usable width (no division by zero; Position stays, no OnChange).
  if (FMax == FMin || Span <= 0) return;
  X = std::max(X, FTrackMargin);
  X = std::min(X, GetWidth() - FTrackMargin - 1);
  if (X == FThumbX) return;
  FThumbX = X;
  FPosition = static_cast<int32_t>(ScaleOffset(int64_t(X) - FTrackMargin, int64_t(FMax) - FMin, Span) + FMin);
  // The thumb is repainted even when OnChange drops Redraw calls.
  Invalidate();
  Update();
  DoChange();
}

void TAdvTrackBar::MouseDown(TMouseButton Button, TShiftState, int32_t X, int32_t) {
  if (Button != mbLeft) return;
  FTracking = true;
  ThumbToPosition(X);
}

void TAdvTrackBar::MouseMove(TShiftState, int32_t X, int32_t) {
  if (FTracking) ThumbToPosition(X);
}

void TAdvTrackBar::MouseUp(TMouseButton, TShiftState, int32_t, int32_t) { FTracking = false; }

void TAdvTrackBar::Resize() {
  PositionToThumb();
  Invalidate();
  TGraphicControl::Resize();
}

void TAdvTrackBar::Paint() { PaintTo(GetCanvas()); }

void TAdvTrackBar::PaintTo(TCanvas& Canvas) {
  const int32_t W = GetWidth(), H = GetHeight();
  TThemeServices& Themes = ThemeServices();
  {
    std::unique_ptr<TBitmap> Bitmap = CreateBackingBitmap(this);
    Bitmap->SetSize(W, H);
    TCanvas& Back = Bitmap->GetCanvas();
    // The control is opaque: what the track leaves shows its colour.
    Back.GetBrush().SetColor(GetColor());
    Back.GetBrush().SetStyle(bsSolid);
    Back.FillRect(Rect(0, 0, W, H));
    TRect R = Rect(ScaleDpiValue(TrackInsetX, this), 0, W - ScaleDpiValue(TrackInsetX, this),
                   H - ScaleDpiValue(TrackInsetBottom, this));
    const TThemedElementDetails Track = Themes.GetElementDetails(ttbTrack);
    Themes.DrawElement(Back, Track, R);
    R = Themes.GetElementContentRect(Back, Track, R);
    FTrackMargin = R.Left + 1;
    if (OnPaintInterior) OnPaintInterior(this, Back, R);
    Canvas.Draw(0, 0, *Bitmap);
  }
  if (FThumbX == 0) PositionToThumb();
  const int32_t ThumbW = ScaleDpiValue(ThumbWidth, this), ThumbH = ScaleDpiValue(ThumbHeight, this);
  const TRect Thumb = Rect(FThumbX - ThumbW / 2, H - ThumbH, FThumbX - ThumbW / 2 + ThumbW, H);
  Themes.DrawElement(Canvas, Themes.GetElementDetails(GetEnabled() ? ttbThumbTopNormal : ttbThumbTopDisabled), Thumb);
}

void TAdvTrackBar::WndProc(TMessage& Message) {
  if (Message.Msg == WM_HELP) {
    AdvHelpRequestWithContext(this, Message);
    return;
  }
  TGraphicControl::WndProc(Message);
}

void RegisterTrackBarClasses() {
  if (GetClassInfo(typeid(TAdvTrackBar)) != nullptr) return;
  RegisterClassInfo<TAdvTrackBar, TGraphicControl>("TAdvTrackBar")
      .AddProperty("Min", &TAdvTrackBar::GetMin, &TAdvTrackBar::SetMin)
      .AddProperty("Max", &TAdvTrackBar::GetMax, &TAdvTrackBar::SetMax)
      .AddProperty("Position", &TAdvTrackBar::GetPosition, &TAdvTrackBar::SetPosition);
}
