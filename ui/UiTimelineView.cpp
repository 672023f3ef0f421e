/*
 * Draws the timeline's rows, keys and ruler and turns mouse and keyboard input into selections and
 * key edits. One origin and one scale turn frames into content pixels, and the scroll position
 * turns those into client pixels; painting, hit tests and drags share this mapping. The view holds
 * borrowed node pointers, one per row, and keeps no keys or row selection states itself, so the
 * rows have to be set again after the tree changes. A press sets a drag mode, a move past the
 * threshold starts the drag, and the release ends it.
 */
#include "ui/UiTimelineView.h"

#include <cairo.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "animation/AnimClasses.h"
#include "animation/AnimGeneral.h"
#include "general/GenValues.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/AnimCtrls.h"
#include "ui/ExploreCtrlsSteps.h"
#include "ui/UiAutoSetup.h"
#include "ui/UiClipboard.h"
#include "ui/UiTimelineTree.h"

namespace {

// Frames are kept 16 pixels off the client edges when they fit.
constexpr int32_t TimelineFramesInset = 16;
// Bars start 4 pixels below the row's top and leave 9 pixels of the row's
// height; value rows' bars are 2 pixels higher at both ends.
constexpr int32_t TimelineBarInset = 4;
constexpr int32_t TimelineBarShortening = 9;
constexpr int32_t TimelineValueBarGrowth = 2;
constexpr int32_t TimelineHandleWidth = 6;
// Odd, so that the box has a middle pixel: half of 11 is 5, and a key at pixel 100 gets a box over
// pixels 95 to 105.
constexpr int32_t TimelineKeyBox = 11;
// The ruler's ticks and where its labels stand.
constexpr int32_t TimelineShortTick = 5;
constexpr int32_t TimelineLongTick = 8;
constexpr int32_t TimelineLabelRise = 24;

// The index of the key marker among the animation indicator images.
constexpr int32_t TimelineKeyMarkerImage = 1;

// Saturates instead of wrapping: a pixel or frame far outside 32 bits stays on its own side, so
// comparisons with the client edges still come out right.
int32_t TimelineClamp(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// A x B / C with a 64-bit product, truncated toward zero, C > 0 (MulDiv
// without its overflow trap: frames far out give pixels far out, clamped).
int64_t TimelineMulDiv(int64_t A, int64_t B, int64_t C) { return A * B / C; }

// Resolves system colours such as clWindow to plain RGB.
TColor TimelineRgb(TColor Color) { return ColorToRGB(Color); }

TColor TimelineOutsideColor() { return MixColors(TimelineRgb(clBtnFace), TimelineRgb(clWindow), 128); }

}  // namespace

// The row under client pixel Y, or -1 outside the rows and near a row's border. With rows of 20
// pixels and no scrolling, Y 17 is row 0, Y 18 to 21 give -1 and Y 22 is row 1. The first two
// pixels of row 0 count as a border too.
int32_t TimelineRowAt(int32_t Y, int32_t VerticalPosition, int32_t RowHeight, int32_t RowCount) {
  if (RowHeight <= 0) return -1;
  const int64_t Content = static_cast<int64_t>(Y) + VerticalPosition;
  if (Content < 0) return -1;
  const int64_t Row = Content / RowHeight;
  if (Row >= RowCount) return -1;
  // Within 2 pixels of a border between rows.
  if ((Content + 2) % RowHeight < 4) return -1;
  return static_cast<int32_t>(Row);
}

// --- view

TTimelineView::TTimelineView(TComponent* Owner) : TAdvScrollControl(Owner), FBuffer(std::make_unique<TBitmap>()) {
  // Capturing the mouse keeps the moves and the release coming while a drag leaves the control.
  // Opaque tells the toolkit that the control paints its whole area itself.
  TControlStyle Style = GetControlStyle();
  Style.Include(csCaptureMouse);
  Style.Include(csOpaque);
  SetControlStyle(Style);
  SetTabStop(true);
  UpdateTickSteps();
}

TTimelineView::~TTimelineView() {
  // A ruler that outlives this body, as one owned by the view does, must find no view to paint
  // from or to unlink from.
  if (FRuler != nullptr) FRuler->FView = nullptr;
}

// A changed count empties every row, so the caller sets the count first and then each row with
// SetRow. The current row and key indexes are dropped, but the current node and key serial stay,
// which lets SetRow find the current row again at its new index.
void TTimelineView::SetRowCount(int32_t Count) {
  Count = std::max(0, Count);
  if (Count != FRowCount) {
    const bool WasEmpty = FRowCount == 0;
    FRows.assign(static_cast<size_t>(Count), nullptr);
    FRowCount = Count;
    UpdateVerticalRange();
    Invalidate();
    // Without rows the horizontal range is 0, so it has to be computed anew when the view turns
    // from empty to filled or back; only then are the frames centred again.
    if (WasEmpty != (Count == 0)) {
      UpdateHorizontalRange();
      if (Count > 0) CenterFrames();
      InvalidateRuler();
    }
  }
  FCurrentRow = -1;
  FCurrentKey = -1;
}

// Stores a borrowed node. When it is the node that was current before the rows were refilled, its
// index becomes the current row again.
void TTimelineView::SetRow(int32_t Index, TTimelineNode* Node) {
  if (Index < 0 || Index >= FRowCount) return;
  FRows[Index] = Node;
  if (Node != nullptr && Node == FCurrentNode) {
    FCurrentRow = Index;
    // The key is looked up by serial because an edit may have changed its index. If no key carries
    // the serial any longer, the row stays current without a current key.
    if (FCurrentKeySerial != 0)
      if (auto* Value = dynamic_cast<IAnimatedObject*>(Node->GetRange()))
        for (int32_t I = 0; I < Value->GetKeyCount(); ++I)
          if (Value->GetKey(I)->GetSerial() == FCurrentKeySerial) {
            FCurrentKey = I;
            break;
          }
  }
  // Row 0 is the root, whose span decides the first and last frame of the axis.
  if (Index == 0) UpdateHorizontalRange();
  Invalidate();
}

TTimelineNode* TTimelineView::GetRow(int32_t Index) const {
  return Index >= 0 && Index < FRowCount ? FRows[Index] : nullptr;
}

void TTimelineView::SetRowHeight(int32_t Value) {
  if (Value == FRowHeight) return;
  // At least 1, since hit tests and painting divide by the row height.
  FRowHeight = std::max(1, Value);
  UpdateVerticalRange();
  Invalidate();
}

// Makes a row current and selects it alone, as a whole; an index outside the rows means no current
// row. Does not call Click, which is left to the caller.
void TTimelineView::SetCurrentRow(int32_t Row) {
  if (Row < 0 || Row >= FRowCount) Row = -1;
  if (Row == FCurrentRow) return;
  ClearSelection();
  FCurrentRow = Row;
  FCurrentNode = GetRow(Row);
  // Has to follow the new FCurrentRow, because SetCurrentKey looks its value up through that row.
  SetCurrentKey(-1);
  if (FCurrentNode != nullptr) FCurrentNode->SetSelection(tsRow);
  Invalidate();
}

void TTimelineView::ClearSelection() {
  for (TTimelineNode* Node : FRows)
    if (Node != nullptr) Node->SetSelection(UiTimelineTree::tsNone);
}

// Keeps index and serial in step: both are reset first and set only for a key that exists in the
// current row. Serial 0 stands for no current key.
void TTimelineView::SetCurrentKey(int32_t Key) {
  FCurrentKey = -1;
  FCurrentKeySerial = 0;
  TTimelineNode* Node = GetRow(FCurrentRow);
  auto* Value = Node != nullptr ? dynamic_cast<IAnimatedObject*>(Node->GetRange()) : nullptr;
  if (Key < 0 || Value == nullptr || Key >= Value->GetKeyCount()) return;
  FCurrentKey = Key;
  FCurrentKeySerial = Value->GetKey(Key)->GetSerial();
}

void TTimelineView::SetFrameCount(int32_t Value) {
  if (Value == FFrameCount) return;
  FFrameCount = Value;
  // The range comes before the centring, since the scroll bar limits a position to its range.
  UpdateHorizontalRange();
  CenterFrames();
  UpdateTickSteps();
}

// Changes the scale around the middle of the view. The middle is taken as a whole frame, so the
// picture can shift by less than one frame.
void TTimelineView::SetFrameScale(int32_t Value) {
  // A scale of 0 would make every frame one pixel and divide by zero.
  Value = std::max(1, Value);
  const int32_t Width = GetClientWidth();
  if (Width <= 0) {
    // No middle to keep.
    FFrameScale = Value;
    UpdateHorizontalRange();
    UpdateTickSteps();
    return;
  }
  // Read at the old scale, before FFrameScale changes.
  const int32_t Middle = ClientXToFrame(Width / 2);
  FFrameScale = Value;
  UpdateHorizontalRange();
  SetHorizontalPosition(FrameToContentX(Middle) - Width / 2);
  UpdateTickSteps();
}

void TTimelineView::ZoomIn() {
  // At the smallest scales 4/3 rounds back to the same scale.
  const int32_t Scale = std::max(FFrameScale + 1, MulDiv(FFrameScale, 4, 3));
  const int64_t Length = TimelineMulDiv(static_cast<int64_t>(GetLastFrame()) - GetOriginFrame(), Scale, TimelineScaleUnit);
  // Refuses a step that would make the content longer than a 32-bit scroll range can hold.
  if (Length + TimelineRangeMargin > INT32_MAX) return;
  SetFrameScale(Scale);
}

// The counterpart of ZoomIn: a scale of 1200 goes to 900, and ZoomIn takes 900 back to 1200.
void TTimelineView::ZoomOut() { SetFrameScale(MulDiv(FFrameScale, 3, 4)); }

// Fits the frames between the two insets. Without room, or with fewer than two frames, there is
// nothing to fit and the smallest scale is used. Centring comes last, since SetFrameScale only
// keeps the former middle.
void TTimelineView::ResetView() {
  const int32_t Room = GetClientWidth() - 2 * ScaleDpiValue(TimelineFramesInset, this);
  SetFrameScale(Room > 0 && FFrameCount >= 2 ? MulDiv(Room, TimelineScaleUnit, FFrameCount) : 1);
  CenterFrames();
}

// Centres frames 1 to FFrameCount when they fit between the insets; otherwise frame 1 goes to the
// left inset. In a view 400 pixels wide, frames from content pixel 500 to 700 give position (500 +
// 700 - 400) / 2 = 400, so they appear at 100 to 300.
void TTimelineView::CenterFrames() {
  const int32_t A = FrameToContentX(1), B = FrameToContentX(FFrameCount);
  const int32_t Width = GetClientWidth(), Inset = ScaleDpiValue(TimelineFramesInset, this);
  if (static_cast<int64_t>(B) - A > Width - 2 * Inset)
    SetHorizontalPosition(A - Inset);
  else
    SetHorizontalPosition(TimelineClamp((static_cast<int64_t>(A) + B - Width) / 2));
}

// The frame that stands at the left margin. It is 1 unless the root's first key lies earlier: a
// first key at -5 gives -5, one at 10 gives 1. Moving keys can therefore shift the whole axis.
int32_t TTimelineView::GetOriginFrame() const {
  TTimelineNode* Root = GetRow(0);
  IAnimatedRange* Range = Root != nullptr ? Root->GetRange() : nullptr;
  if (Range == nullptr) return 1;
  const int32_t First = Range->GetFirstKeyFrame();
  return First < 2 ? First : 1;
}

// Keys behind the last frame lengthen the axis, so that they can be scrolled to.
int32_t TTimelineView::GetLastFrame() const {
  TTimelineNode* Root = GetRow(0);
  IAnimatedRange* Range = Root != nullptr ? Root->GetRange() : nullptr;
  return Range != nullptr ? std::max(FFrameCount, Range->GetLastKeyFrame()) : FFrameCount;
}

// Content pixels, independent of scrolling. The subtraction is done in 64 bits because two far
// frames can differ by more than 32 bits hold.
int32_t TTimelineView::FrameToContentX(int32_t Frame) const {
  return TimelineClamp(TimelineMulDiv(static_cast<int64_t>(Frame) - GetOriginFrame(), FFrameScale, TimelineScaleUnit) +
                      TimelineLeftMargin);
}

// The reverse of FrameToContentX plus the scroll position, cut to whole frames. At 10 pixels a
// frame, with origin 1 and no scrolling, 25 pixels right of the margin give frame 3, which itself
// stands 20 pixels right of it.
int32_t TTimelineView::ClientXToFrame(int32_t X) const {
  const int64_t Content = static_cast<int64_t>(X) + GetHorizontalPosition() - TimelineLeftMargin;
  return TimelineClamp(GetOriginFrame() + TimelineMulDiv(Content, TimelineScaleUnit, FFrameScale));
}

int64_t TTimelineView::GetHorizontalRange() const {
  if (FRowCount == 0) return 0;
  const int64_t Length =
      TimelineMulDiv(static_cast<int64_t>(GetLastFrame()) - GetOriginFrame(), FFrameScale, TimelineScaleUnit);
  // At least one pixel wider than the client area, so the horizontal bar has something to scroll
  // even when all frames fit.
  return std::max<int64_t>(Length + TimelineRangeMargin, static_cast<int64_t>(GetClientWidth()) + 1);
}

int32_t TTimelineView::GetHorizontalPosition() const {
  // The cast is needed because the scroll bar's accessor is not const; only the position is read.
  return const_cast<TTimelineView*>(this)->GetHorzScrollBar().GetPosition();
}

void TTimelineView::SetHorizontalPosition(int32_t Value) {
  TControlScrollBar& Bar = GetHorzScrollBar();
  const int32_t Former = Bar.GetPosition();
  Bar.SetPosition(Value);
  // Compared after the set, because the bar may have limited the value to the position it already
  // had; then nothing needs painting.
  if (Bar.GetPosition() == Former) return;
  Invalidate();
  InvalidateRuler();
}

int32_t TTimelineView::GetVerticalPosition() const {
  return const_cast<TTimelineView*>(this)->GetVertScrollBar().GetPosition();
}

void TTimelineView::SetVerticalPosition(int32_t Value) {
  TControlScrollBar& Bar = GetVertScrollBar();
  const int32_t Former = Bar.GetPosition();
  if (Former == Value) return;
  Bar.SetPosition(Value);
  // No event without a real move. Together with the test above, this also ends the round when a
  // handler of OnVerticalScroll sets the same position again.
  if (Bar.GetPosition() == Former) return;
  Invalidate();
  // The platform's scroll event, raised while the bar moves, finds the
  // position already stored and sends no WM_VSCROLL: a scroll by the
  // program is told here, or the tree beside the view would stay where it
  // was.
  if (OnVerticalScroll) OnVerticalScroll(this);
}

void TTimelineView::UpdateHorizontalRange() { GetHorzScrollBar().SetRange(TimelineClamp(GetHorizontalRange())); }

void TTimelineView::UpdateVerticalRange() {
  GetVertScrollBar().SetRange(TimelineClamp(static_cast<int64_t>(FRowCount) * FRowHeight));
}

// Derives the tick distances from the pixel length of the frames and their number; needed after
// each change of scale or frame count. At 10 pixels a frame, 101 frames are 100 x 10 + 1 = 1001
// pixels long. Labels stand ten minor steps apart.
void TTimelineView::UpdateTickSteps() {
  const int32_t Count = std::max(1, FFrameCount);
  const int32_t Length =
      TimelineClamp(TimelineMulDiv(static_cast<int64_t>(Count) - 1, FFrameScale, TimelineScaleUnit) + 1);
  const TRulerSteps Steps = CalculateRulerSteps(Length, Count);
  FMinorTickStep = Steps.Minor;
  FMajorTickStep = Steps.Medium;
  FLabelStep = TimelineClamp(static_cast<int64_t>(Steps.Minor) * 10);
  Invalidate();
  InvalidateRuler();
}

// Puts the ruler exactly over the client area, on which the ruler's painting relies. The two may
// have different parents, so the position goes through screen coordinates. The ruler's top and
// height are left alone.
void TTimelineView::AlignRuler() {
  if (FRuler == nullptr) return;
  // The range is never less than the client width plus one, so it has to follow a resize.
  UpdateHorizontalRange();
  TWinControl* Parent = FRuler->GetParent();
  if (Parent == nullptr) return;
  const TPoint Origin = Parent->ScreenToClient(GetClientOrigin());
  FRuler->SetBounds(Origin.X, FRuler->GetTop(), GetClientWidth(), FRuler->GetHeight());
}

void TTimelineView::InvalidateRuler() {
  if (FRuler != nullptr) FRuler->Invalidate();
}

// Repaints because the selection colours and focus rectangles depend on the focus.
void TTimelineView::SetFocused(bool Value) {
  if (Value == FFocused) return;
  FFocused = Value;
  Invalidate();
}

void TTimelineView::DoEnter() {
  TAdvScrollControl::DoEnter();
  SetFocused(true);
}

void TTimelineView::DoExit() {
  TAdvScrollControl::DoExit();
  SetFocused(false);
}

void TTimelineView::Resize() {
  TAdvScrollControl::Resize();
  AlignRuler();
  Invalidate();
}

void TTimelineView::WndProc(TMessage& Message) {
  // The base class goes first, so that the bars already hold the new position when the view, the
  // ruler and the handler read it.
  TAdvScrollControl::WndProc(Message);
  if (Message.Msg == WM_HSCROLL) {
    Invalidate();
    InvalidateRuler();
  } else if (Message.Msg == WM_VSCROLL) {
    Invalidate();
    if (OnVerticalScroll) OnVerticalScroll(this);
  }
}

// --- painting

void TTimelineView::Paint() {
  // The canvas draws into the scrolled document, in its coordinates; the
  // toolkit asks for more than the visible part (it keeps a margin around
  // it for scrolling), so the area comes from the paint's clip.
  TPaintArea Area{GetHorizontalPosition(), GetVerticalPosition(), GetClientWidth(), GetClientHeight()};
  GetCanvas().DrawWithContext([&Area](_cairo* Context) {
    double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
    // The clip can have fractional edges, so the area is widened to whole pixels: a clip from 10.4
    // to 20.2 becomes Left 10 and Width 11. With an empty clip the visible area set above is kept.
    cairo_clip_extents(Context, &X1, &Y1, &X2, &Y2);
    if (X2 <= X1 || Y2 <= Y1) return;
    Area.Left = static_cast<int32_t>(std::floor(X1));
    Area.Top = static_cast<int32_t>(std::floor(Y1));
    Area.Width = static_cast<int32_t>(std::ceil(X2)) - Area.Left;
    Area.Height = static_cast<int32_t>(std::ceil(Y2)) - Area.Top;
  });
  PaintArea(GetCanvas(), Area, Area.Left, Area.Top);
}

// Draws the visible part at the canvas's own origin instead of at its place in the scrolled
// document.
void TTimelineView::PaintTo(TCanvas& Canvas) {
  PaintArea(Canvas, TPaintArea{GetHorizontalPosition(), GetVerticalPosition(), GetClientWidth(), GetClientHeight()},
            0, 0);
}

// Draws one area of the content at X, Y of the canvas, by way of the buffer. FPaintedRows counts
// the rows visited by this call and stays 0 without rows.
void TTimelineView::PaintArea(TCanvas& Canvas, const TPaintArea& Area, int32_t X, int32_t Y) {
  FPaintedRows = 0;
  if (FRowCount == 0) {
    Canvas.FillRect(Rect(X, Y, X + Area.Width, Y + Area.Height), TimelineRgb(clBtnFace));
    return;
  }
  const double Scale = Canvas.GetBackingScaleFactor() > 0 ? Canvas.GetBackingScaleFactor() : 1;
  PaintBuffer(Area, Scale);
  if (!FBuffer->GetEmpty()) Canvas.StretchDraw(Rect(X, Y, X + Area.Width, Y + Area.Height), *FBuffer);
}

void TTimelineView::PaintBuffer(const TPaintArea& Area, double Scale) {
  FBuffer->SetScaleFactor(Scale);
  // The buffer is sized in device pixels while all drawing below uses unscaled coordinates; the
  // scale factor set above joins the two and keeps the picture sharp.
  FBuffer->SetSize(std::max(0, static_cast<int32_t>(Area.Width * Scale)),
                   std::max(0, static_cast<int32_t>(Area.Height * Scale)));
  if (FBuffer->GetEmpty()) return;
  TCanvas& Canvas = FBuffer->GetCanvas();
  Canvas.ResetClip();
  PaintBackground(Canvas, Area);
  if (FRowHeight <= 0) return;
  // Only the rows that meet the area.
  const int32_t First = std::max(0, Area.Top / FRowHeight);
  // Example with rows of 20 pixels: an area from 50 with height 40 covers rows 2 to 4, as (50 + 40
  // - 1) / 20 is 4. The minus 1 leaves out a row that only begins at the area's lower edge.
  const int32_t Last =
      std::min(FRowCount - 1, TimelineClamp((static_cast<int64_t>(Area.Top) + Area.Height - 1) / FRowHeight));
  for (int32_t Row = First; Row <= Last; ++Row) {
    PaintRow(Canvas, Area, Row);
    ++FPaintedRows;
  }
  Canvas.GetBrush().SetStyle(bsSolid);
}

int32_t TTimelineView::AreaX(const TPaintArea& Area, int32_t Frame) const {
  return TimelineClamp(static_cast<int64_t>(FrameToContentX(Frame)) - Area.Left);
}

// Fills the area in three parts, before, within and after the frames, then draws the grid and the
// rows' bottom lines on top.
void TTimelineView::PaintBackground(TCanvas& Canvas, const TPaintArea& Area) {
  const int32_t Width = Area.Width, Height = Area.Height;
  const TColor Outside = TimelineOutsideColor(), Window = TimelineRgb(clWindow), Face = TimelineRgb(clBtnFace), Shadow = TimelineRgb(clBtnShadow);
  // A and B in the area's bounds (frames far out give far pixels).
  const int32_t A = std::clamp(AreaX(Area, 1), 0, Width);
  // One past the last frame's pixel, so that its column belongs to the window part; never below A,
  // so a part can be empty but not reversed.
  const int32_t B1 = std::clamp(TimelineClamp(static_cast<int64_t>(AreaX(Area, FFrameCount)) + 1), A, Width);
  struct TPart {
    int32_t Left, Right;
    TColor Color;
  };
  const TPart Parts[] = {{0, A, Outside}, {A, B1, Window}, {B1, Width, Outside}};
  for (const TPart& Part : Parts)
    if (Part.Right > Part.Left) Canvas.FillRect(Rect(Part.Left, 0, Part.Right, Height), Part.Color);

  // Grid lines at the major steps, clamped to the frames; frame 1 and the
  // last frame in the face colour.
  if (FFrameCount >= 1 && FMajorTickStep > 0)
    for (int64_t K = 0; K < static_cast<int64_t>(FFrameCount) + FMajorTickStep; K += FMajorTickStep) {
      // Clamping gives the first and last frame a line even when they are no multiple of the step:
      // 25 frames at step 10 run through K 0, 10, 20 and 30 and draw frames 1, 10, 20 and 25.
      const int32_t Frame = static_cast<int32_t>(std::clamp<int64_t>(K, 1, FFrameCount));
      const int32_t X = AreaX(Area, Frame);
      if (X < A || X >= B1) continue;
      Canvas.FillRect(Rect(X, 0, X + 1, Height), Frame == 1 || Frame == FFrameCount ? Face : Outside);
    }

  // The rows' bottom lines: checkered in each part's colour and the shadow,
  // the pattern fixed to the content so that it does not crawl when
  // scrolled.
  Canvas.SetBrushOrigin(TPoint{-Area.Left, -Area.Top});
  for (const TPart& Part : Parts) {
    if (Part.Right <= Part.Left) continue;
    Canvas.GetBrush().SetDotPattern(Part.Color, Shadow);
    for (int32_t Row = std::max(0, Area.Top / std::max(1, FRowHeight)); Row < FRowCount; ++Row) {
      // The last pixel line of the row, in the area's coordinates.
      const int32_t Y = (Row + 1) * FRowHeight - Area.Top - 1;
      if (Y >= Height) break;
      if (Y >= 0) Canvas.FillRect(Rect(Part.Left, Y, Part.Right, Y + 1));
    }
  }
  // The pattern and its origin must not stay on the canvas, or the rows painted next would be
  // filled with dots.
  Canvas.GetBrush().SetBitmap(nullptr);
  Canvas.SetBrushOrigin(TPoint{0, 0});
}

// Draws from back to front: the bar, its two handles, the boxes of selected keys and last the key
// markers. Row must be a valid index. A container's span has no keys of its own and ends after the
// bar.
void TTimelineView::PaintRow(TCanvas& Canvas, const TPaintArea& Area, int32_t Row) {
  TTimelineNode* Node = FRows[Row];
  IAnimatedRange* Range = Node != nullptr ? Node->GetRange() : nullptr;
  if (Range == nullptr) return;
  const int32_t FirstFrame = Range->GetFirstKeyFrame(), LastFrame = Range->GetLastKeyFrame();
  // Rows without keys show nothing.
  if (LastFrame < FirstFrame) return;
  auto* Value = dynamic_cast<IAnimatedObject*>(Range);
  const bool Current = Row == FCurrentRow;
  // X2 is one past the last key's pixel, so a row with a single key still has a body.
  const int32_t X1 = AreaX(Area, FirstFrame), X2 = TimelineClamp(static_cast<int64_t>(AreaX(Area, LastFrame)) + 1);
  // Without DPI scaling, in a row 20 pixels high at the area's top, a container's bar gets T 4 and
  // B 15, a value's bar T 2 and B 17.
  int32_t T = Row * FRowHeight - Area.Top + ScaleDpiValue(TimelineBarInset, this);
  int32_t B = T + FRowHeight - ScaleDpiValue(TimelineBarShortening, this);
  if (Value != nullptr) {
    T -= ScaleDpiValue(TimelineValueBarGrowth, this);
    B += ScaleDpiValue(TimelineValueBarGrowth, this);
  }
  const TColor Face = TimelineRgb(clBtnFace), Shadow = TimelineRgb(clBtnShadow), Highlight = TimelineRgb(clHighlight);
  const TColor PenColor = MixColors(Shadow, TimelineRgb(clWindowText), 100);
  Canvas.GetBrush().SetBitmap(nullptr);
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetPen().SetColor(PenColor);
  Canvas.GetPen().SetStyle(psSolid);
  Canvas.GetPen().SetWidth(1);
  // Only a row selected as a whole is coloured; a row with single keys selected keeps the face
  // colour and shows its boxes instead. Without focus, just the current row keeps the highlight.
  Canvas.GetBrush().SetColor(Node->GetSelection() != tsRow ? Face : FFocused || Current ? Highlight : Shadow);
  Canvas.Rectangle(X1, T, X2, B);
  const int32_t Handle = ScaleDpiValue(TimelineHandleWidth, this);
  Canvas.GetBrush().SetColor(Shadow);
  // Each handle overlaps the bar by one pixel, so that they share a border line instead of showing
  // two side by side.
  Canvas.Rectangle(X1 - Handle, T, X1 + 1, B);
  Canvas.Rectangle(X2 - 1, T, X2 + Handle, B);
  // The focus rectangle goes round the whole row only while no key is current; a current key gets
  // its own below.
  if (Current && FCurrentKey < 0 && FFocused) Canvas.DrawFocusRect(Rect(X1 - Handle - 1, T - 1, X2 + Handle + 1, B + 1));
  if (Value == nullptr) return;

  const int32_t Count = Value->GetKeyCount();
  if (Current || Node->GetSelection() == tsKeys) {
    const int32_t Box = ScaleDpiValue(TimelineKeyBox, this), Half = Box / 2;
    const int32_t Top = (T + B - Box) / 2;
    for (int32_t I = 0; I < Count; ++I) {
      if (!Node->IsKeySelected(I)) continue;
      const int32_t X = AreaX(Area, Value->GetKey(I)->GetFrame());
      const bool CurrentKey = Current && I == FCurrentKey;
      const TRect R = Rect(X - Half, Top, X - Half + Box, Top + Box);
      Canvas.GetBrush().SetColor(FFocused || CurrentKey ? Highlight : Shadow);
      Canvas.Rectangle(R);
      if (CurrentKey && FFocused) {
        const TRect Around = Rect(R.Left - 1, R.Top - 1, R.Right + 1, R.Bottom + 1);
        Canvas.GetBrush().SetColor(TimelineRgb(clWindow));
        Canvas.FrameRect(Around);
        Canvas.DrawFocusRect(Rect(Around.Left - 1, Around.Top - 1, Around.Right + 1, Around.Bottom + 1));
      }
    }
  }
  TAdvImageList* Images = GetAnimationIndicatorImages();
  if (Images == nullptr) return;
  const int32_t Y = (T + B - Images->GetHeight()) / 2;
  const int32_t HalfImage = Images->GetWidth() / 2;
  for (int32_t I = 0; I < Count; ++I)
    Images->Draw(Canvas, AreaX(Area, Value->GetKey(I)->GetFrame()) - HalfImage, Y, TimelineKeyMarkerImage);
}

// --- ruler

TTimelineRuler::TTimelineRuler(TTimelineView* View) : TAdvHelpControl(View), FView(View) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csCaptureMouse);
  Style.Include(csOpaque);
  SetControlStyle(Style);
  SetCursor(TimelineRulerCursor);
  SetHelpContext(TimelineRulerHelpContext);
  // Links both ways: the view repaints and aligns the ruler, and the ruler reads frames, steps and
  // positions from the view. A later ruler takes the place of an earlier one.
  if (View != nullptr) View->FRuler = this;
}

TTimelineRuler::~TTimelineRuler() {
  // Unlinks only itself, as the view may already point to another ruler.
  if (FView != nullptr && FView->FRuler == this) FView->FRuler = nullptr;
}

void TTimelineRuler::Paint() { PaintTo(GetCanvas()); }

void TTimelineRuler::PaintTo(TCanvas& Canvas) {
  const int32_t Width = GetClientWidth(), Height = GetClientHeight();
  Canvas.FillRect(Rect(0, 0, Width, Height), TimelineRgb(GetColor()));
  if (FView == nullptr || FView->FFrameCount < 1) return;
  const TTimelineView& View = *FView;
  Canvas.GetFont().Assign(FView->GetFont());
  Canvas.GetPen().SetColor(Canvas.GetFont().GetColor());
  Canvas.GetPen().SetStyle(psSolid);
  Canvas.GetBrush().SetStyle(bsClear);
  const int32_t Minor = std::max(1, View.FMinorTickStep), Major = std::max(1, View.FMajorTickStep);
  const int32_t Label = std::max(1, View.FLabelStep);
  const int32_t Short = ScaleDpiValue(TimelineShortTick, this), Long = ScaleDpiValue(TimelineLongTick, this);
  const int32_t TextTop = Height - ScaleDpiValue(TimelineLabelRise, this);
  // Running one minor step past the end yields exactly one K at or behind the last frame. With 23
  // frames and step 5 that is K 25, clamped to frame 23, so the last frame gets a tick and a label
  // too.
  for (int64_t K = 0; K < static_cast<int64_t>(View.FFrameCount) + Minor; K += Minor) {
    const int32_t Frame = static_cast<int32_t>(std::clamp<int64_t>(K, 1, View.FFrameCount));
    // The ruler lies exactly above the view's client area, as wide.
    const int32_t X = View.FrameToClientX(Frame);
    if (X < 0 || X >= Width) continue;
    int32_t Length = Long;
    // A label goes to each multiple of the label step and to the last frame. Of the other ticks,
    // those on a major step are long and the rest short. K is tested rather than Frame, so K 0
    // labels frame 1.
    if (K % Label != 0 && K < View.FFrameCount) {
      if (K % Major != 0) Length = Short;
    } else {
      const std::string Text = IntToStr(Frame);
      const int32_t TextWidth = Canvas.TextWidth(Text);
      const int32_t Left = X - TextWidth / 2;
      // A label that would be cut at either end is left out; its tick is still drawn.
      if (Left >= 0 && Left + TextWidth <= Width) Canvas.TextOut(Left, TextTop, Text);
    }
    Canvas.MoveTo(X, Height - Length);
    Canvas.LineTo(X, Height);
  }
  Canvas.GetBrush().SetStyle(bsSolid);
}

void TTimelineRuler::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TAdvHelpControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft) return;
  FPanning = true;
  FLastX = X;
}

void TTimelineRuler::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TAdvHelpControl::MouseMove(Shift, X, Y);
  if (!FPanning || FView == nullptr) return;
  // Dragging right by 10 pixels lowers the scroll position by 10, so the frames follow the
  // pointer.
  FView->SetHorizontalPosition(
      TimelineClamp(static_cast<int64_t>(FView->GetHorizontalPosition()) + FLastX - X));
  FLastX = X;
  Invalidate();
}

void TTimelineRuler::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TAdvHelpControl::MouseUp(Button, Shift, X, Y);
  FPanning = false;
}

// --- selection and key editing

namespace {

// Pixels around a key marker that still hit it, and the width of a span's
// handles beyond its body.
constexpr int32_t TimelineKeyReach = 4;
// Measured from the body's end, not from the end of the key reach.
constexpr int32_t TimelineHandleReach = 12;
// A moving key closer than this to a client edge scrolls the view so that
// it lands this much further inside.
constexpr int32_t TimelineScrollEdge = 12;
constexpr int32_t TimelineScrollInset = 36;

// The animated value of a row, or nullptr for no node, an unbound node or a container's span. Code
// that touches single keys goes through this test.
IAnimatedObject* TimelineValueOf(TTimelineNode* Node) {
  return Node != nullptr ? dynamic_cast<IAnimatedObject*>(Node->GetRange()) : nullptr;
}

// The clipboard kind of a value's text: complex numbers and colours have
// their own, every other value is plain text.
TClipboardFormat TimelineValueFormat(IAnimatedObject* Value) {
  if (dynamic_cast<IComplexValue*>(Value) != nullptr) return cfComplex;
  if (dynamic_cast<IColorValue*>(Value) != nullptr) return cfColor;
  return cfText;
}

bool TimelineCtrl(TShiftState Shift) { return Shift.Contains(ssCtrl); }

// The class library's drag threshold (its value before a screen exists).
int32_t TimelineDragThreshold() { return Screen != nullptr ? Screen->GetDragThreshold() : 5; }

}  // namespace

bool TTimelineView::IsValueRow(int32_t Row) const { return TimelineValueOf(GetRow(Row)) != nullptr; }

// The key nearest to X, or -1 when even that one is out of reach. On equal distance the lower
// index wins: with keys at pixels 100 and 106, X 103 gives the first and X 104 the second.
int32_t TTimelineView::KeyAt(int32_t Row, int32_t X) const {
  IAnimatedObject* Value = TimelineValueOf(GetRow(Row));
  if (Value == nullptr) return -1;
  int32_t Best = -1;
  int64_t BestDistance = 0;
  for (int32_t I = 0; I < Value->GetKeyCount(); ++I) {
    const int64_t Distance = std::abs(static_cast<int64_t>(FrameToClientX(Value->GetKey(I)->GetFrame())) - X);
    if (Best < 0 || Distance < BestDistance) {
      Best = I;
      BestDistance = Distance;
    }
  }
  return Best >= 0 && BestDistance <= ScaleDpiValue(TimelineKeyReach, const_cast<TTimelineView*>(this)) ? Best : -1;
}

// The body reaches a little past both end keys, so that they can be grabbed as keys. Without DPI
// scaling, keys at pixels 100 and 200 give the body 96 to 204, the left handle 88 to 95 and the
// right handle 205 to 212.
TTimelineRangeHit TTimelineView::RangeHitAt(int32_t Row, int32_t X) const {
  TTimelineNode* Node = GetRow(Row);
  IAnimatedRange* Range = Node != nullptr ? Node->GetRange() : nullptr;
  if (Range == nullptr) return trNothing;
  const int32_t First = Range->GetFirstKeyFrame(), Last = Range->GetLastKeyFrame();
  if (Last < First) return trNothing;
  const int64_t X1 = FrameToClientX(First), X2 = FrameToClientX(Last);
  auto* Self = const_cast<TTimelineView*>(this);
  const int32_t Reach = ScaleDpiValue(TimelineKeyReach, Self), Handle = ScaleDpiValue(TimelineHandleReach, Self);
  if (X1 - Reach <= X && X <= X2 + Reach) return trBody;
  if (X2 + Reach < X && X <= X2 + Handle) return trRightHandle;
  if (X1 - Handle <= X && X < X1 - Reach) return trLeftHandle;
  return trNothing;
}

// Whether a press here edits keys instead of selecting. The insert tool allows it on any value
// row. With Ctrl no other row may be selected, and a hit key in a row with selected keys must be
// the only one selected; an unselected row without keys passes at once.
bool TTimelineView::CanInsertOrDelete(int32_t Row, int32_t Key, TShiftState Shift) const {
  if (!FInsertMode && !TimelineCtrl(Shift)) return false;
  TTimelineNode* Node = GetRow(Row);
  IAnimatedObject* Value = TimelineValueOf(Node);
  if (Value == nullptr) return false;
  if (FInsertMode) return true;
  // Ctrl: delete (or add) only where a toggle would leave nothing selected.
  if (Node->GetSelection() == UiTimelineTree::tsNone && Value->GetKeyCount() == 0) return true;
  if (Node->GetSelection() == tsKeys && Key >= 0) {
    if (!Node->IsKeySelected(Key)) return false;
    for (int32_t I = 0; I < Value->GetKeyCount(); ++I)
      if (I != Key && Node->IsKeySelected(I)) return false;
  }
  for (int32_t I = 0; I < FRowCount; ++I)
    if (I != Row && FRows[I] != nullptr && FRows[I]->GetSelection() != UiTimelineTree::tsNone) return false;
  return true;
}

// Selects the block between the anchor and the given place, in either direction, and deselects all
// rows outside it. From row 2, key 1 to row 4, key 3, each value row between gets its keys 1 to 3
// as far as it has them. If either end is no key, whole rows are selected; containers always are.
void TTimelineView::SelectRange(int32_t Row, int32_t Key) {
  const int32_t RowLow = std::min(FAnchorRow, Row), RowHigh = std::max(FAnchorRow, Row);
  const int32_t KeyLow = std::min(FAnchorKey, Key), KeyHigh = std::max(FAnchorKey, Key);
  for (int32_t I = 0; I < FRowCount; ++I) {
    TTimelineNode* Node = FRows[I];
    if (Node == nullptr) continue;
    if (I < RowLow || I > RowHigh) {
      Node->SetSelection(UiTimelineTree::tsNone);
      continue;
    }
    IAnimatedObject* Value = TimelineValueOf(Node);
    if (Key >= 0 && FAnchorKey >= 0 && Value != nullptr) {
      // Selecting before deselecting: a row whose keys all lie outside the
      // indexes ends up with none selected, not as a whole row.
      Node->SetSelection(UiTimelineTree::tsNone);
      for (int32_t J = KeyLow; J <= KeyHigh && J < Value->GetKeyCount(); ++J) Node->SelectKey(J, true);
    } else {
      Node->SetSelection(tsRow);
    }
  }
}

void TTimelineView::DoBeginUpdate() {
  if (OnBeginUpdate) OnBeginUpdate(this);
}

void TTimelineView::DoEndUpdate() {
  if (OnEndUpdate) OnEndUpdate(this);
}

// Rescales the frames of everything selected. Callers pass 0, 0, n, 0 to move by n frames, and the
// two old ends followed by the two new ends to stretch. The end of the update is told on failure
// too, so begin and end stay paired.
void TTimelineView::MoveSelection(int32_t A, int32_t B, int32_t C, int32_t D) {
  const int32_t X1 = FrameToClientX(1);
  DoBeginUpdate();
  try {
    // Every selected row's span is recorded before anything moves: a row
    // below an enclosing selected row has moved with it once its span
    // differs, and must not move again.
    struct TRecord {
      int32_t Row, First, Last;
    };
    std::vector<TRecord> Records;
    for (int32_t I = 0; I < FRowCount; ++I) {
      TTimelineNode* Node = FRows[I];
      if (Node == nullptr || Node->GetSelection() == UiTimelineTree::tsNone || Node->GetRange() == nullptr) continue;
      Records.push_back({I, Node->GetRange()->GetFirstKeyFrame(), Node->GetRange()->GetLastKeyFrame()});
    }
    for (const TRecord& Record : Records) {
      TTimelineNode* Node = FRows[Record.Row];
      IAnimatedRange* Range = Node->GetRange();
      // Example: a layer spanning 10 to 50 and its opacity row with the same span are both
      // selected. Moving the layer by 5 makes the opacity row read 15 to 55, which no longer
      // matches its record, so it is skipped.
      if (Range->GetFirstKeyFrame() != Record.First || Range->GetLastKeyFrame() != Record.Last) continue;
      IAnimatedObject* Value = TimelineValueOf(Node);
      if (Node->GetSelection() == tsKeys && Value != nullptr) {
        // The flags are collected by key index before any key of this value moves.
        std::vector<bool> Selected(static_cast<size_t>(Value->GetKeyCount()));
        for (int32_t K = 0; K < Value->GetKeyCount(); ++K) Selected[K] = Node->IsKeySelected(K);
        Value->ScaleKeyFrames(A, B, C, D, Selected);
      } else {
        Range->ScaleKeys(A, B, C, D);
      }
    }
  } catch (...) {
    DoEndUpdate();
    throw;
  }
  DoEndUpdate();
  // Keys crossing frame 1 move the axis's origin; the view follows so
  // that frame 1 stays put on screen.
  UpdateHorizontalRange();
  // If the origin goes from 1 to -4 at 10 pixels a frame, frame 1 moves 50 pixels to the right and
  // the position grows by 50. The range is updated first, or the old one could limit the new
  // position.
  SetHorizontalPosition(GetHorizontalPosition() + FrameToClientX(1) - X1);
  Invalidate();
}

void TTimelineView::DeleteSelectedKeys() {
  DoBeginUpdate();
  try {
    for (int32_t I = 0; I < FRowCount; ++I) {
      TTimelineNode* Node = FRows[I];
      if (Node == nullptr || Node->GetRange() == nullptr) continue;
      if (Node->GetSelection() == tsRow) {
        // A row selected as a whole loses all keys of its range, not only those shown as markers.
        Node->GetRange()->ClearKeys();
      } else if (Node->GetSelection() == tsKeys) {
        if (IAnimatedObject* Value = TimelineValueOf(Node))
          // From the highest index down: the lower indexes stay valid.
          for (int32_t K = Value->GetKeyCount() - 1; K >= 0; --K)
            if (Node->IsKeySelected(K)) Value->DeleteKey(K);
      }
    }
  } catch (...) {
    DoEndUpdate();
    throw;
  }
  DoEndUpdate();
  Invalidate();
}

// The lowest selected frame, or INT32_MAX when nothing is selected. Stopping at the first selected
// key of a row relies on the keys being in frame order.
int32_t TTimelineView::MinSelectedFrame() const {
  int32_t Result = INT32_MAX;
  for (TTimelineNode* Node : FRows) {
    if (Node == nullptr || Node->GetRange() == nullptr) continue;
    if (Node->GetSelection() == tsRow) {
      Result = std::min(Result, Node->GetRange()->GetFirstKeyFrame());
    } else if (Node->GetSelection() == tsKeys) {
      if (IAnimatedObject* Value = TimelineValueOf(Node))
        for (int32_t K = 0; K < Value->GetKeyCount(); ++K)
          if (Node->IsKeySelected(K)) {
            Result = std::min(Result, Value->GetKey(K)->GetFrame());
            break;
          }
    }
  }
  return Result;
}

// Mirrors MinSelectedFrame from the other end; -INT32_MAX when nothing is selected.
int32_t TTimelineView::MaxSelectedFrame() const {
  int32_t Result = -INT32_MAX;
  for (TTimelineNode* Node : FRows) {
    if (Node == nullptr || Node->GetRange() == nullptr) continue;
    if (Node->GetSelection() == tsRow) {
      Result = std::max(Result, Node->GetRange()->GetLastKeyFrame());
    } else if (Node->GetSelection() == tsKeys) {
      if (IAnimatedObject* Value = TimelineValueOf(Node))
        for (int32_t K = Value->GetKeyCount() - 1; K >= 0; --K)
          if (Node->IsKeySelected(K)) {
            Result = std::max(Result, Value->GetKey(K)->GetFrame());
            break;
          }
    }
  }
  return Result;
}

// Asks the same questions as MouseDown, so the cursor shows what a press would do. It works from
// the stored mouse position because key events, which can change the answer through Ctrl, carry
// none.
void TTimelineView::UpdateCursor(TShiftState Shift) {
  const int32_t Row = RowAt(FMousePos.Y);
  TCursor Cursor = crDefault;
  if (Row >= 0) {
    const int32_t Key = KeyAt(Row, FMousePos.X);
    const TTimelineRangeHit Hit = RangeHitAt(Row, FMousePos.X);
    if (CanInsertOrDelete(Row, Key, Shift))
      Cursor = TimelineCtrl(Shift) && Key >= 0 ? TimelineDeleteCursor : crInsert;
    else if (Hit == trLeftHandle || Hit == trRightHandle)
      Cursor = crHSplit;
  }
  SetCursor(Cursor);
}

// Runs in three stages: the press edits keys or changes the selection, then it prepares a drag and
// the anchor, and last it updates the current row and key and calls Click. An update begun for an
// edit stays open through Click, so handlers run inside it.
void TTimelineView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TAdvScrollControl::MouseDown(Button, Shift, X, Y);
  FMousePos = TPoint{X, Y};
  if (Button != mbLeft) return;
  // A view outside any window (a test's) has no focus to take.
  if (GetParent() != nullptr && !Focused() && CanFocus()) SetFocus();
  const int32_t Row = RowAt(Y);
  TTimelineNode* Node = GetRow(Row);
  if (Node == nullptr) return;
  int32_t Key = KeyAt(Row, X);
  const TTimelineRangeHit Hit = RangeHitAt(Row, X);
  bool Changed = false;
  if (CanInsertOrDelete(Row, Key, Shift)) {
    Changed = true;
    DoBeginUpdate();
    try {
      // Not null here, as CanInsertOrDelete accepts value rows only.
      IAnimatedObject* Value = TimelineValueOf(Node);
      if (Key < 0) {
        Key = Value->AddKey(ClientXToFrame(X));
        // The insert tool works once.
        FInsertMode = false;
        ClearSelection();
        Node->SelectKey(Key, true);
      } else if (TimelineCtrl(Shift)) {
        Value->DeleteKey(Key);
        Key = -1;
        ClearSelection();
        Node->SetSelection(tsRow);
      }
    } catch (...) {
      DoEndUpdate();
      throw;
    }
  } else if (TimelineCtrl(Shift)) {
    if (Key >= 0)
      Node->SelectKey(Key, !Node->IsKeySelected(Key));
    else
      Node->SetSelection(Node->GetSelection() == tsRow ? UiTimelineTree::tsNone : tsRow);
    Invalidate();
  } else if (Shift.Contains(ssShift)) {
    SelectRange(Row, Key);
    Invalidate();
  } else if (Key >= 0 && !Node->IsKeySelected(Key)) {
    // An unselected key is selected alone at once, so a drag that follows moves just this key.
    ClearSelection();
    Node->SelectKey(Key, true);
  } else if (Key < 0 && Node->GetSelection() == tsKeys && (Hit == trLeftHandle || Hit == trRightHandle)) {
    // Stretching by a handle keeps the selected keys.
    Key = FCurrentKey;
  } else if (Key < 0 && (Node->GetSelection() == UiTimelineTree::tsNone || Node->GetSelection() == tsKeys)) {
    ClearSelection();
    Node->SetSelection(tsRow);
  } else {
    // Pressed on what is selected already: it may be the start of a drag
    // of the whole selection; a release without a drag selects it alone.
    FPendingClick = true;
  }
  FDragStartX = X;
  if (Hit == trBody)
    FDragMode = tdBodyPressed;
  else if (Hit == trLeftHandle)
    FDragMode = tdLeftPressed;
  else if (Hit == trRightHandle)
    FDragMode = tdRightPressed;
  // Shift leaves the anchor where it is, so that repeated Shift presses span from the same place.
  if (!Shift.Contains(ssShift)) {
    FAnchorRow = Row;
    FAnchorKey = Key;
  }
  try {
    // Click is called only when the current row or key changes or keys were edited; pressing the
    // same place again is silent.
    if (Row != FCurrentRow || Key != FCurrentKey || Changed) {
      FCurrentRow = Row;
      FCurrentNode = Node;
      SetCurrentKey(Key);
      Invalidate();
      Click();
    }
  } catch (...) {
    if (Changed) DoEndUpdate();
    throw;
  }
  if (Changed) DoEndUpdate();
}

void TTimelineView::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TAdvScrollControl::MouseMove(Shift, X, Y);
  FMousePos = TPoint{X, Y};
  switch (FDragMode) {
    case tdIdle:
      UpdateCursor(Shift);
      return;
    case tdBodyPressed:
    case tdLeftPressed:
    case tdRightPressed:
      // Until the pointer has moved this far the press still counts as a click, so a small tremble
      // moves no keys.
      if (std::abs(static_cast<int64_t>(X) - FDragStartX) < TimelineDragThreshold()) return;
      // Relies on each dragging mode following its pressed mode directly in the enumeration.
      FDragMode = static_cast<TTimelineDragMode>(FDragMode + 1);
      // A drag moves the whole selection, so the release must not reduce it to the pressed row or
      // key.
      FPendingClick = false;
      if (OnMoveStart) OnMoveStart(this);
      break;
    default:
      break;
  }
  // Whole frames only: the pixels short of a frame stay in the distance
  // from the drag start and count toward the next move.
  const int32_t Frames = TimelineClamp(TimelineMulDiv(static_cast<int64_t>(X) - FDragStartX, TimelineScaleUnit, FFrameScale));
  if (Frames == 0) return;
  DragBy(Frames);
  // At 10 pixels a frame, a drag from 100 to 127 moves 2 frames and sets the start to 120. The 7
  // pixels left over count next time: at 131 the distance is 11 and gives one more frame.
  FDragStartX = TimelineClamp(FDragStartX + TimelineMulDiv(Frames, FFrameScale, TimelineScaleUnit));
}

// A body drag shifts the selection; a handle drag stretches it while the far end stays. With a
// first frame of 10, a highest selected frame of 50 and -3 frames, 10 goes to 7 and 50 remains.
void TTimelineView::DragBy(int32_t Frames) {
  TTimelineNode* Current = GetRow(FCurrentRow);
  IAnimatedRange* Range = Current != nullptr ? Current->GetRange() : nullptr;
  if (FDragMode == tdBodyDragging) {
    MoveSelection(0, 0, Frames, 0);
  } else if (Range != nullptr && FDragMode == tdLeftDragging) {
    const int32_t First = Range->GetFirstKeyFrame(), Max = MaxSelectedFrame();
    MoveSelection(First, Max, First + Frames, Max);
  } else if (Range != nullptr && FDragMode == tdRightDragging) {
    const int32_t Last = Range->GetLastKeyFrame(), Min = MinSelectedFrame();
    MoveSelection(Min, Last, Min, Last + Frames);
  }
  // The moving end stays in view.
  Current = GetRow(FCurrentRow);
  // Read again because the handler run at the end of MoveSelection's update may have refilled the
  // rows.
  Range = Current != nullptr ? Current->GetRange() : nullptr;
  if (Range == nullptr) return;
  IAnimatedObject* Value = TimelineValueOf(Current);
  int32_t Frame;
  if (FCurrentKey >= 0 && Value != nullptr && FCurrentKey < Value->GetKeyCount())
    Frame = Value->GetKey(FCurrentKey)->GetFrame();
  else
    Frame = Frames <= 0 ? Range->GetFirstKeyFrame() : Range->GetLastKeyFrame();
  // In a view 400 pixels wide, without DPI scaling, a key at pixel 395 lies past 388, so the view
  // scrolls by 395 - 400 + 36 = 31 and the key lands at 364. On the left, a key at 5 lands at 36
  // in the same way.
  const int32_t X = FrameToClientX(Frame), Width = GetClientWidth();
  const int32_t Edge = ScaleDpiValue(TimelineScrollEdge, this), Inset = ScaleDpiValue(TimelineScrollInset, this);
  if (X > Width - Edge)
    SetHorizontalPosition(TimelineClamp(static_cast<int64_t>(GetHorizontalPosition()) + X - Width + Inset));
  else if (X < Edge)
    SetHorizontalPosition(TimelineClamp(static_cast<int64_t>(GetHorizontalPosition()) + X - Inset));
}

void TTimelineView::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TAdvScrollControl::MouseUp(Button, Shift, X, Y);
  FMousePos = TPoint{X, Y};
  // The press hit something already selected and no drag came of it, so now the current row or key
  // alone stays selected.
  if (FPendingClick) {
    FPendingClick = false;
    ClearSelection();
    if (TTimelineNode* Node = GetRow(FCurrentRow)) {
      if (FCurrentKey < 0)
        Node->SetSelection(tsRow);
      else
        Node->SelectKey(FCurrentKey, true);
    }
    Invalidate();
  }
  // Noted before the mode is reset: OnMoveEnd answers only a drag that started, and its handler
  // already finds the view idle.
  const bool Dragging = FDragMode == tdBodyDragging || FDragMode == tdLeftDragging || FDragMode == tdRightDragging;
  FDragMode = tdIdle;
  if (Dragging && OnMoveEnd) OnMoveEnd(this);
}

void TTimelineView::StepKey(int32_t Direction) {
  TTimelineNode* Node = GetRow(FCurrentRow);
  IAnimatedObject* Value = TimelineValueOf(Node);
  if (Value == nullptr || Value->GetKeyCount() == 0) return;
  const int32_t Count = Value->GetKeyCount();
  // With no current key, stepping left begins at the first key and stepping right at the last.
  // Otherwise the step stops at the ends, where the unchanged key returns below without a Click.
  const int32_t Key = FCurrentKey < 0 ? (Direction < 0 ? 0 : Count - 1) : std::clamp(FCurrentKey + Direction, 0, Count - 1);
  if (Key == FCurrentKey) return;
  // Only this key of the row; the other rows keep their selection.
  Node->SetSelection(tsRow);
  // Needs the row selected as a whole just before: that drops the keys selected so far, and
  // SelectKey then starts over with this one.
  Node->SelectKey(Key, true);
  SetCurrentKey(Key);
  Invalidate();
  Click();
}

void TTimelineView::KeyDown(uint16_t& Key, TShiftState Shift) {
  UpdateCursor(Shift);
  // Key is passed by reference, so a handler run by the base class can clear it and keep the view
  // from acting on it.
  TAdvScrollControl::KeyDown(Key, Shift);
  const bool Plain = !Shift.Contains(ssCtrl) && !Shift.Contains(ssShift) && !Shift.Contains(ssAlt);
  if ((Key == VK_LEFT || Key == VK_RIGHT) && Shift.Contains(ssCtrl)) {
    MoveSelection(0, 0, Key == VK_LEFT ? -1 : 1, 0);
  } else if ((Key == VK_UP || Key == VK_DOWN) && Plain) {
    if (FRowCount == 0) return;
    // With no current row, at -1, both Up and Down clamp to row 0.
    const int32_t Row = std::clamp(FCurrentRow + (Key == VK_UP ? -1 : 1), 0, FRowCount - 1);
    if (Row == FCurrentRow) return;
    SetCurrentRow(Row);
    Click();
  } else if ((Key == VK_LEFT || Key == VK_RIGHT) && Plain) {
    StepKey(Key == VK_LEFT ? -1 : 1);
  }
}

void TTimelineView::KeyUp(uint16_t& Key, TShiftState Shift) {
  UpdateCursor(Shift);
  TAdvScrollControl::KeyUp(Key, Shift);
}

void TTimelineView::Copy(const TPoint& P) {
  const int32_t Row = RowAt(P.Y);
  IAnimatedObject* Value = TimelineValueOf(GetRow(Row));
  if (Value == nullptr) return;
  const int32_t Key = KeyAt(Row, P.X);
  // On a key, only that key's value is copied; elsewhere on the row it is the text of the whole
  // value, which Paste can take back with its keys.
  const std::string Text = Key < 0 ? Value->GetAsText() : Value->GetKey(Key)->GetValueText();
  GetClipboardManager()->CopyText(Text, TimelineValueFormat(Value));
}

bool TTimelineView::CanCopy(const TPoint& P) const { return IsValueRow(RowAt(P.Y)); }

bool TTimelineView::CanPaste(const TPoint& P) const {
  IAnimatedObject* Value = TimelineValueOf(GetRow(RowAt(P.Y)));
  return Value != nullptr && GetClipboardManager()->GetFormat() == TimelineValueFormat(Value);
}

// The text goes to the value under P, and the clipboard must hold that value's own kind.
// Everything happens in one controller update, which is ended on failure as well.
void TTimelineView::Paste(const TPoint& P) {
  const int32_t Row = RowAt(P.Y);
  IAnimatedObject* Value = TimelineValueOf(GetRow(Row));
  if (Value == nullptr || GetClipboardManager()->GetFormat() != TimelineValueFormat(Value)) return;
  const std::string Text = GetClipboardManager()->PasteText();
  IAnimationController* Controller = Value->GetController();
  Controller->BeginUpdate();
  try {
    std::string First;
    int32_t Position = 1;
    // Position counts from 1 and is moved behind the first value. If it ends up past the text
    // there was a single value, which goes into the key under the pointer or into a new key at
    // that frame.
    ScanAnimatedValueText(First, Text, Position, static_cast<int32_t>(Text.size()));
    if (Position <= static_cast<int32_t>(Text.size())) {
      // A frame mark follows the first value: the text carries keys.
      Value->SetAsText(Text);
    } else {
      int32_t Key = KeyAt(Row, P.X);
      const bool Added = Key < 0;
      if (Added) Key = Value->AddKey(ClientXToFrame(P.X));
      try {
        Value->GetKey(Key)->SetValueText(Text);
      } catch (...) {
        // A text the value refuses leaves no new key behind.
        if (Added) Value->DeleteKey(Key);
        throw;
      }
    }
  } catch (...) {
    Controller->EndUpdate("Paste Key");
    throw;
  }
  Controller->EndUpdate("Paste Key");
  Invalidate();
}
