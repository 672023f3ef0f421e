/*
 * Maps frames, counted from 1, to pixels and back, and builds on that a slider with a ruler, key
 * marks and a draggable thumb. Mouse input goes through XToFrame to ChangeFrameIndex, which
 * repaints and calls OnChange; SetFrameIndex, the way in from outside, stays silent and is ignored
 * during a drag. The ruler is costly to draw, so it is kept in a bitmap that is redrawn only when
 * the frame count, size, scale or text colour changes. Each paint lays the current frame's line,
 * the thumb and the key marks over it.
 */
#include "ui/AnimTrackBar.h"

#include <algorithm>
#include <cstdlib>

#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/AnimCtrls.h"
#include "ui/ExploreCtrlsSteps.h"

namespace {

// The pixel constants of the design; the port's scaling is the identity.
constexpr int32_t TimeSliderMargin = 8;
// The bottom strip for the frame numbers; presses there are ignored.
constexpr int32_t TimeSliderLabelStrip = 14;
constexpr int32_t TimeSliderKeyStrip = 7;
// A key is hit at a distance below this, so at most 6 pixels away.
constexpr int32_t TimeSliderKeyReach = 7;

// The mapping divides by FrameCount - 1: a document from elsewhere may
// hold fewer than 2 frames, which the slider lays out as 2.
int32_t TimeSliderMappedCount(int32_t FrameCount) { return std::max(FrameCount, 2); }

// A dotted vertical line: every other pixel in the button-text colour, the
// others left as they are.
void TimeSliderDottedLine(TCanvas& Canvas, int32_t X, int32_t Top, int32_t Bottom) {
  for (int32_t Y = Top; Y < Bottom; Y += 2) Canvas.FillRect(Rect(X, Y, X + 1, Y + 1), clBtnText);
}

}  // namespace

// The 17 is the thumb's width: it reaches from X - 8 to X + 9, so at the last frame, X =
// ClientWidth - 9, it ends exactly at the right edge. With width 217 and 11 frames, 200 pixels
// hold 10 steps, and frame 2 lies at 8 + 200 * 1 / 10 = 28. Frames out of range are placed at the
// ends.
int32_t AnimationSliderFrameToX(int32_t ClientWidth, int32_t FrameCount, int32_t F) {
  const int32_t N = TimeSliderMappedCount(FrameCount);
  const int64_t Clamped = std::clamp(F, 1, N);
  return TimeSliderMargin + static_cast<int32_t>(int64_t(ClientWidth - 17) * (Clamped - 1) / (N - 1));
}

// The inverse of AnimationSliderFrameToX. With width 217 and 11 frames half a step is 200 / 20 =
// 10, so X from 18 to 37 gives frame 2, whose own place is 28.
int32_t AnimationSliderXToFrame(int32_t ClientWidth, int32_t FrameCount, int32_t X) {
  const int64_t N = TimeSliderMappedCount(FrameCount);
  const int64_t W = ClientWidth - 17;
  // No room for a track; this also keeps the division below from a zero W.
  if (W <= 0) return 1;
  // Half a frame step added: the nearest frame wins.
  const int64_t Frame = (N - 1) * (W / (2 * (N - 1)) + X - TimeSliderMargin) / W + 1;
  // A drag may leave the control on either side; such positions end at frame 1 or N.
  return static_cast<int32_t>(std::clamp<int64_t>(Frame, 1, N));
}

std::vector<TAnimationSliderTick> PlanAnimationSliderTicks(int32_t ClientWidth, int32_t FrameCount) {
  const int32_t N = TimeSliderMappedCount(FrameCount);
  const TRulerSteps Steps = CalculateRulerSteps(ClientWidth - 16, N);
  std::vector<int32_t> Frames{1};
  // Starts at 2 or later and stops before N, because both ends are added separately and must not
  // appear twice. A minor step of 5 with 23 frames gives 1, 5, 10, 15, 20, 23.
  for (int32_t D = std::max(Steps.Minor, 2); D < N; D += Steps.Minor)
    if (D % Steps.Minor == 0) Frames.push_back(D);
  Frames.push_back(N);
  std::vector<TAnimationSliderTick> Ticks;
  for (const int32_t D : Frames) {
    TAnimationSliderTick Tick{D, AnimationSliderFrameToX(ClientWidth, N, D), D % Steps.Medium == 0, false, slNone};
    Tick.Dotted = D == 1 || D == N || D % Steps.Label == 0;
    if (Tick.Dotted) {
      // The last frame keeps its label, and a label too near to it is dropped. With label step 10
      // and 24 frames, 10 + 5 < 24 is labelled, while 20 + 5 is not below 24, so frame 20 gets
      // only its dotted line.
      if (D == N)
        Tick.Label = slRightAligned;
      else if (D + Steps.Label / 2 < N)
        Tick.Label = slCentred;
    }
    Ticks.push_back(Tick);
  }
  return Ticks;
}

TAnimationTimeSlider::TAnimationTimeSlider(TComponent* Owner)
    : TCustomControl(Owner), FBitmap(std::make_unique<TBitmap>()) {
  TControlStyle Style = GetControlStyle();
  // PaintTo fills the whole client area, so the background need not be erased first, which would
  // flicker.
  Style.Include(csOpaque);
  SetControlStyle(Style);
}

TAnimationTimeSlider::~TAnimationTimeSlider() = default;

void TAnimationTimeSlider::SetFrameCount(int32_t Value) {
  if (Value == FFrameCount) return;
  FFrameCount = Value;
  // GetRulerBitmap does not compare the frame count, so the ruler has to be dropped here.
  FValid = false;
  Invalidate();
}

void TAnimationTimeSlider::SetFrameIndex(int32_t Value) {
  // During a drag the mouse decides: a position reported back from outside must not pull the thumb
  // away.
  if (FDragging || Value == FFrameIndex) return;
  FFrameIndex = Value;
  Invalidate();
}

void TAnimationTimeSlider::SetKeyCount(int32_t Count) {
  Count = std::max(Count, 0);
  if (Count == GetKeyCount()) return;
  // A changed count puts all keys on frame 1, so the caller has to set each one again with SetKey.
  // Their order does not matter.
  FKeys.assign(static_cast<size_t>(Count), 1);
  Invalidate();
}

void TAnimationTimeSlider::SetKey(int32_t Index, int32_t Frame) {
  // A bad index, negative ones included, throws std::out_of_range.
  FKeys.at(static_cast<size_t>(Index)) = Frame;
  Invalidate();
}

void TAnimationTimeSlider::ChangeFrameIndex(int32_t Frame) {
  if (Frame == FFrameIndex) return;
  FFrameIndex = Frame;
  // Paints at once, before the handler, so the thumb follows the mouse even when OnChange takes
  // long.
  Repaint();
  if (OnChange) OnChange(this);
}

int32_t TAnimationTimeSlider::FrameToX(int32_t F) const {
  return AnimationSliderFrameToX(GetClientWidth(), FFrameCount, F);
}

int32_t TAnimationTimeSlider::XToFrame(int32_t X) const {
  return AnimationSliderXToFrame(GetClientWidth(), FFrameCount, X);
}

TRect TAnimationTimeSlider::GetThumbRect() const {
  const int32_t X = FrameToX(FFrameIndex);
  return Rect(X - 8, 8, X + 9, 24);
}

// Returns an index into FKeys, or -1. The comparison is strict, so of two keys equally near the
// first in the list wins.
int32_t TAnimationTimeSlider::KeyAt(int32_t X, int32_t Y) const {
  if (Y >= TimeSliderKeyStrip) return -1;
  int32_t Best = -1, BestDistance = TimeSliderKeyReach;
  for (size_t I = 0; I < FKeys.size(); ++I) {
    const int32_t Distance = std::abs(X - FrameToX(FKeys[I]));
    if (Distance < BestDistance) {
      Best = static_cast<int32_t>(I);
      BestDistance = Distance;
    }
  }
  return Best;
}

TBitmap& TAnimationTimeSlider::GetRulerBitmap(double Scale) {
  const uint32_t TextColor = static_cast<uint32_t>(ColorToRGB(clBtnText));
  // The size is compared in bitmap pixels, that is the client size times Scale.
  if (!FValid || Scale != FScale || TextColor != FTextColor ||
      FBitmap->GetWidth() != std::max(0, static_cast<int32_t>(GetClientWidth() * Scale)) ||
      FBitmap->GetHeight() != std::max(0, static_cast<int32_t>(GetClientHeight() * Scale)))
    DrawRuler(Scale);
  return *FBitmap;
}

void TAnimationTimeSlider::DrawRuler(double Scale) {
  const int32_t W = GetClientWidth(), H = GetClientHeight();
  FScale = Scale;
  FTextColor = static_cast<uint32_t>(ColorToRGB(clBtnText));
  FValid = true;
  FBitmap->SetScaleFactor(Scale);
  FBitmap->SetAlphaFormat(TBitmap::afDefined);
  // Cleared to transparent: a new size starts at 0, the old pixels go.
  FBitmap->SetSize(0, 0);
  FBitmap->SetSize(std::max(0, static_cast<int32_t>(W * Scale)), std::max(0, static_cast<int32_t>(H * Scale)));
  if (FBitmap->GetEmpty()) return;
  TCanvas& Canvas = FBitmap->GetCanvas();
  // The groove.
  TRect Groove = Rect(TimeSliderMargin, 15, W - TimeSliderMargin, 17);
  Frame3D(Canvas, Groove, clBtnShadow, clBtnHighlight, 1);
  Canvas.FillRect(Groove, clBtnFace);
  Canvas.GetPen().SetColor(clBtnText);
  Canvas.GetFont().Assign(GetFont());
  // Without this the text would paint a filled box into the transparent bitmap.
  Canvas.GetBrush().SetStyle(bsClear);
  // A height of 40 gives a base at 26, with short ticks from 22 and long ones from 18.
  const int32_t Base = H - TimeSliderLabelStrip, ShortTop = Base - 4, LongTop = Base - 8;
  for (const TAnimationSliderTick& Tick : PlanAnimationSliderTicks(W, FFrameCount)) {
    if (Tick.Dotted) {
      TimeSliderDottedLine(Canvas, Tick.X, 0, ShortTop);
      const std::string Text = IntToStr(Tick.Frame);
      const int32_t Top = H - Canvas.TextHeight(Text);
      if (Tick.Label == slCentred)
        Canvas.TextOut(Tick.X - Canvas.TextWidth(Text) / 2, Top, Text);
      else if (Tick.Label == slRightAligned)
        Canvas.TextOut(W - 2 - Canvas.TextWidth(Text), Top, Text);
    }
    Canvas.MoveTo(Tick.X, Tick.Long ? LongTop : ShortTop);
    Canvas.LineTo(Tick.X, Base);
  }
  Canvas.GetBrush().SetStyle(bsSolid);
}

void TAnimationTimeSlider::PaintTo(TCanvas& Canvas) {
  const double Scale = Canvas.GetBackingScaleFactor() > 0 ? Canvas.GetBackingScaleFactor() : 1;
  TBitmap& Ruler = GetRulerBitmap(Scale);
  const int32_t W = GetClientWidth(), H = GetClientHeight();
  // Needed under the ruler, whose bitmap is transparent between its marks.
  Canvas.FillRect(Rect(0, 0, W, H), GetColor());
  if (!Ruler.GetEmpty()) Canvas.StretchDraw(Rect(0, 0, W, H), Ruler);
  const int32_t X = FrameToX(FFrameIndex);
  TimeSliderDottedLine(Canvas, X, 0, H - TimeSliderLabelStrip);
  // The thumb: a raised face with a sunken frame inside and a dark mark.
  TRect Thumb = GetThumbRect();
  Frame3D(Canvas, Thumb, clBtnHighlight, clBtnShadow, 1);
  Canvas.FillRect(Thumb, clBtnFace);
  // Fetched again because Frame3D has shrunk Thumb.
  TRect Inner = GetThumbRect();
  Inner = Rect(Inner.Left + 2, Inner.Top + 2, Inner.Right - 2, Inner.Bottom - 2);
  Frame3D(Canvas, Inner, clBtnShadow, clBtnHighlight, 1);
  Canvas.FillRect(Rect(X - 1, 12, X + 2, 20), clBtnText);
  TAdvImageList* Images = GetAnimationIndicatorImages();
  if (Images == nullptr) return;
  // Centres the marks on row 3: an image 7 pixels high fills rows 0 to 6, the strip in which KeyAt
  // finds keys.
  const int32_t Top = 3 - Images->GetHeight() / 2;
  const int32_t Half = Images->GetWidth() / 2;
  bool AtCurrent = false;
  for (const int32_t Key : FKeys) {
    if (Key == FFrameIndex)
      AtCurrent = true;
    else
      Images->Draw(Canvas, FrameToX(Key) - Half, Top, 0);
  }
  // Drawn after the other keys so that a near neighbour cannot cover the current frame's mark.
  if (AtCurrent) Images->Draw(Canvas, X - Half, Top, 1);
}

void TAnimationTimeSlider::Paint() { PaintTo(GetCanvas()); }

void TAnimationTimeSlider::DragStep(int32_t X) { ChangeFrameIndex(XToFrame(X - FGrabOffset)); }

void TAnimationTimeSlider::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || Y >= GetClientHeight() - TimeSliderLabelStrip) return;
  const int32_t Key = KeyAt(X, Y);
  if (Key >= 0) {
    // Jumps to the key's exact frame, which the pixel alone might miss, and starts no drag.
    ChangeFrameIndex(FKeys[static_cast<size_t>(Key)]);
    return;
  }
  const TRect Thumb = GetThumbRect();
  const bool OnThumb = X >= Thumb.Left && X < Thumb.Right && Y >= Thumb.Top && Y < Thumb.Bottom;
  // Keeps the thumb from jumping when it is gripped off centre: pressed at 112 with its middle at
  // 108, the offset 4 makes DragStep look up 108 again. Elsewhere the offset is 0 and the thumb
  // comes to the mouse.
  FGrabOffset = OnThumb ? X - FrameToX(FFrameIndex) : 0;
  // Set before the first step, so that a handler of OnChange that calls SetFrameIndex is already
  // ignored.
  FDragging = true;
  DragStep(X);
}

void TAnimationTimeSlider::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FDragging) DragStep(X);
}

void TAnimationTimeSlider::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FDragging) return;
  // The final position is taken while FDragging still holds; after that SetFrameIndex works again.
  DragStep(X);
  FDragging = false;
}
