/*
 * Draws and places a status bar's progress bar, paints the colour swatch and runs the splitter's
 * own drag. The status bar keeps a real progress bar object for its values and bounds, but paints
 * it itself: a change of value invalidates the rectangle, and Paint draws it from the current
 * state. PlaceProgressBar is the common step after panel, size, visibility and view changes. The
 * splitter's mouse methods share FShape and FDragState, from the press that creates the shape to
 * the release that deletes it. Notification in both classes clears pointers to owned controls that
 * are freed elsewhere.
 */
#include "controls/AdvCtrlsStatus.h"

#include <algorithm>
#include <cstdlib>

#include "general/OrvaneWinApi.h"

// --- status bar

namespace {

// The status bar's progress bar: a new state repaints the bar's rectangle in
// its status bar, which draws it.
class TAdvStatusProgressBar : public TProgressBar {
public:
  using TProgressBar::TProgressBar;

protected:
  // The bounds are in the parent's coordinates, so they can be handed to the parent unchanged.
  void ValuesChanged() override {
    if (GetParent() != nullptr) GetParent()->InvalidateRect(GetBoundsRect());
  }
};

}  // namespace

// Gives the first Resize a width to compare with.
TAdvStatusBar::TAdvStatusBar(TComponent* Owner) : TStatusBar(Owner) { FLastWidth = GetWidth(); }

void TAdvStatusBar::SetProgressPanel(int32_t Value) {
  if (Value < -1) Value = -1;
  if (Value == FProgressPanel) return;
  delete FProgressBar;
  FProgressBar = nullptr;
  // Assigned after the delete, because a removal notification for the old bar sets the panel to
  // -1.
  FProgressPanel = Value;
  if (Value == -1) return;
  FProgressBar = new TAdvStatusProgressBar(this);
  FProgressBar->SetParent(this);
  PlaceProgressBar();
}

void TAdvStatusBar::PlaceProgressBar() {
  // Without a view nothing is placed yet; AttachHandle calls again once it exists.
  if (!HandleAllocated() || FProgressBar == nullptr) return;
  // Panels may have been deleted since the choice: index 2 with two panels left removes the bar.
  // The nested call returns before placing anything, so it does not come back here.
  if (FProgressPanel >= GetPanels().GetCount()) {
    SetProgressPanel(-1);
    return;
  }
  TRect R = GetPanelRect(FProgressPanel);
  R.Top += 2;
  R.Bottom += 1;
  FProgressBar->SetBounds(R.Left, R.Top, std::max(0, R.Width()), std::max(0, R.Height()));
}

void TAdvStatusBar::UpdatePanels() {
  TStatusBar::UpdatePanels();
  PlaceProgressBar();
}

void TAdvStatusBar::ChangeScale(int32_t M, int32_t D) {
  if (D == 0) return;
  TStatusPanels& Panels = GetPanels();
  // Groups the width changes into one update. Scaling by 3 / 2 turns a width of 100 into 150.
  Panels.BeginUpdate();
  for (int32_t I = 0; I < Panels.GetCount(); ++I) Panels[I]->SetWidth(MulDiv(Panels[I]->GetWidth(), M, D));
  Panels.EndUpdate();
}

void TAdvStatusBar::Notification(TComponent* Component, TOperation Operation) {
  TStatusBar::Notification(Component, Operation);
  // Covers a progress bar freed by someone else; a pointer kept here would be deleted again by
  // SetProgressPanel.
  if (Operation == opRemove && Component == FProgressBar) {
    FProgressBar = nullptr;
    FProgressPanel = -1;
  }
}

void TAdvStatusBar::VisibleChanged() {
  TStatusBar::VisibleChanged();
  if (GetVisible()) PlaceProgressBar();
}

void TAdvStatusBar::AttachHandle(OVHandle Handle) {
  TStatusBar::AttachHandle(Handle);
  PlaceProgressBar();
}

void TAdvStatusBar::Paint() {
  TStatusBar::Paint();
  if (FProgressBar == nullptr || !FProgressBar->GetVisible()) return;
  const TRect R = FProgressBar->GetBoundsRect();
  // The frame takes one pixel on each side, so a smaller rectangle has no inside to fill.
  if (R.Width() <= 2 || R.Height() <= 2) return;
  TCanvas& Canvas = GetCanvas();
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(clBtnShadow);
  Canvas.FrameRect(R);
  const TRect Inner = Rect(R.Left + 1, R.Top + 1, R.Right - 1, R.Bottom - 1);
  Canvas.GetBrush().SetColor(clWindow);
  Canvas.FillRect(Inner);
  // 64 bits: any range and width multiply without overflow.
  const int64_t Range = int64_t(FProgressBar->GetMax()) - FProgressBar->GetMin();
  // An empty range shows an empty bar and keeps the division below from dividing by zero.
  if (Range <= 0) return;
  const int64_t Done = int64_t(FProgressBar->GetPosition()) - FProgressBar->GetMin();
  // The share of the range becomes pixels: range 0 to 200, position 50 and an inner width of 120
  // fill 30. The clamp keeps a position outside the range within the frame.
  const auto Filled = static_cast<int32_t>(std::clamp<int64_t>(Done * Inner.Width() / Range, 0, Inner.Width()));
  if (Filled <= 0) return;
  Canvas.GetBrush().SetColor(clHighlight);
  Canvas.FillRect(Rect(Inner.Left, Inner.Top, Inner.Left + Filled, Inner.Bottom));
}

void TAdvStatusBar::Resize() {
  TStatusBar::Resize();
  const int32_t W = GetWidth(), H = GetHeight();
  // With height 20, growing from 300 to 340 repaints 280 to 300, where the old grip stood;
  // shrinking from 340 to 300 repaints the same strip for the new grip.
  if (W > FLastWidth)
    InvalidateRect(Rect(FLastWidth - H, 0, FLastWidth, H));
  else if (W < FLastWidth)
    InvalidateRect(Rect(W - H, 0, W, H));
  FLastWidth = W;
  // The panels' rectangles end at the bar's edge: a new width moves them.
  PlaceProgressBar();
}

// --- colour box

TAdvCustomColorBox::TAdvCustomColorBox(TComponent* Owner) : TAdvHelpControl(Owner) {
  TControlStyle Style = GetControlStyle();
  // The swatch covers its whole area itself, so what lies behind it need not be drawn first.
  Style.Include(csOpaque);
  SetControlStyle(Style);
}

void TAdvCustomColorBox::SetColor(TColor Value) {
  if (FColor == Value) return;
  FColor = Value;
  Invalidate();
}

void TAdvCustomColorBox::SetOpacity(int32_t Value) {
  Value = std::clamp(Value, 0, 255);
  if (FOpacity == Value) return;
  FOpacity = Value;
  Invalidate();
}

void TAdvCustomColorBox::SetCheckerSize(int32_t Value) {
  if (FCheckerSize == Value) return;
  FCheckerSize = Value;
  Invalidate();
}

void TAdvCustomColorBox::SetDualView(bool Value) {
  if (FDualView == Value) return;
  FDualView = Value;
  Invalidate();
}

void TAdvCustomColorBox::SetBorderStyle(TBorderStyle Value) {
  if (FBorderStyle == Value) return;
  FBorderStyle = Value;
  Invalidate();
}

void TAdvCustomColorBox::Paint() { PaintTo(GetCanvas()); }

void TAdvCustomColorBox::PaintTo(TCanvas& Canvas) {
  const int32_t W = GetWidth(), H = GetHeight();
  if (W <= 0 || H <= 0) return;
  TRect R = Rect(0, 0, W, H);
  DrawSwatchFrame(Canvas, R, GetEnabled() ? 0 : SwatchFrameFill);
  // A disabled swatch ends with its filled frame and shows no colour.
  if (!GetEnabled() || R.Width() <= 0 || R.Height() <= 0) return;
  // Resolves system colours to RGB; the mask clears the top byte, which the scan lines use for
  // alpha.
  const TColor Color = ColorToRGB(FColor) & 0xFFFFFF;
  if (FDualView) {
    // The middle is taken from the full width, then clamped so that the opaque half stays inside
    // R.
    const int32_t Half = std::clamp(W / 2, R.Left, R.Right);
    Canvas.GetBrush().SetStyle(bsSolid);
    Canvas.GetBrush().SetColor(Color);
    Canvas.FillRect(Rect(R.Left, R.Top, Half, R.Bottom));
    R.Left = Half;
    if (R.Width() <= 0) return;
  }
  const TColor Light = MixColors(Color, clWhite, FOpacity);
  const TColor Dark = MixColors(Color, clSilver, FOpacity);
  // A size of 0 or below would never end the rows: one pixel instead.
  const int32_t Size = std::max(1, FCheckerSize);
  TBitmap Board;
  Board.SetSize(R.Width(), R.Height());
  for (int32_t Y = 0; Y < Board.GetHeight(); ++Y) {
    uint32_t* Row = Board.GetScanLine(Y);
    for (int32_t X = 0; X < Board.GetWidth(); ++X) {
      // Squares alternate by the parity of column plus row. At size 32 the pixel (40, 10) gives 1
      // + 0 and is dark, (40, 40) gives 1 + 1 and is light. Counting starts at the board's own
      // corner, in dual view the middle of the swatch.
      const bool Even = (X / Size + Y / Size) % 2 == 0;
      // Scan lines hold red in the low byte, as TColor does.
      Row[X] = 0xFF000000u | (Even ? Light : Dark);
    }
  }
  // The pixels were written directly, so the bitmap is told before it is drawn.
  Board.Changed();
  Canvas.Draw(R.Left, R.Top, Board);
}

// --- splitter

TAdvSplitter::TAdvSplitter(TComponent* Owner) : TSplitter(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csDoubleClicks);
  SetControlStyle(Style);
}

TAdvSplitter::~TAdvSplitter() { delete FShape; }

// With MinSize 30 a proposed size of 12 becomes 31 and is accepted without asking the inherited
// check.
bool TAdvSplitter::CanResize(int32_t& NewSize) {
  if (!FCanDisappear && NewSize <= GetMinSize()) {
    NewSize = GetMinSize() + 1;
    return true;
  }
  return TSplitter::CanResize(NewSize);
}

void TAdvSplitter::Notification(TComponent* Component, TOperation Operation) {
  TSplitter::Notification(Component, Operation);
  // The shape is a child of the splitter's parent and can be freed with it during a drag. Going
  // back to idle lets the later mouse calls find no shape and a new press start afresh.
  if (Operation == opRemove && Component == FShape) {
    FShape = nullptr;
    FDragState = 0;
  }
}

void TAdvSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Presses that do not start an own drag go to the inherited splitter. The state test keeps a
  // second press from replacing a shape that still exists.
  if (GetAlign() != alNone || Button != mbLeft || Shift.Contains(ssDouble) || FDragState != 0 ||
      GetParent() == nullptr) {
    TSplitter::MouseDown(Button, Shift, X, Y);
    return;
  }
  FPressX = X;
  FLastX = X;
  FDragState = 1;
  FShape = new TShape(this);
  FShape->SetParent(GetParent());
  FShape->GetBrush().SetColor(clHighlight);
  FShape->SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
}

void TAdvSplitter::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TSplitter::MouseMove(Shift, X, Y);
  if (FShape == nullptr) return;
  const int32_t Threshold = Screen != nullptr ? Screen->GetDragThreshold() : 5;
  // Measured from the press, so a slight tremble during a click moves nothing. Once dragging, the
  // state holds even if the pointer returns to its start.
  if (FDragState == 1 && std::abs(X - FPressX) > Threshold) FDragState = 2;
  if (FDragState != 2) return;
  // Low and High are the farthest steps left and right. With MinSize 30, a shape at 100 of width 5
  // and a parent 300 wide, they are -70 and 165, so a pointer step of 200 puts the shape at 265.
  // If the parent is too narrow for both, High wins.
  const int32_t Low = GetMinSize() - FShape->GetLeft();
  const int32_t High = GetParent()->GetClientWidth() - GetMinSize() - (FShape->GetLeft() + FShape->GetWidth());
  const int32_t Delta = std::min(std::max(X - FLastX, Low), High);
  FShape->SetLeft(FShape->GetLeft() + Delta);
  // Advances by the step really taken, not to X: after running past a limit, the pointer must come
  // back to its grip point before the shape moves again.
  FLastX += Delta;
}

void TAdvSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TSplitter::MouseUp(Button, Shift, X, Y);
  if (FShape == nullptr) return;
  // Read before the shape is deleted. A press released without dragging passes here too, with the
  // shape still on the splitter's own place.
  const int32_t Left = FShape->GetLeft(), Top = FShape->GetTop();
  delete FShape;
  FShape = nullptr;
  FDragState = 0;
  SetBounds(Left, Top, GetWidth(), GetHeight());
  if (OnMoved) OnMoved(this);
}

void TAdvSplitter::Paint() {
  // A flat splitter in its parent's colour has nothing to show at run time; in the designer it is
  // still painted.
  if (!GetBeveled() && GetParentColor() && !GetComponentState().Contains(csDesigning)) return;
  TSplitter::Paint();
}

void RegisterAdvCtrlsStatusClasses() {
  RegisterClassInfo<TAdvStatusBar, TStatusBar>("TAdvStatusBar");
  RegisterClassInfo<TAdvCustomColorBox, TAdvHelpControl>("TAdvCustomColorBox")
      .AddProperty("Color", &TAdvCustomColorBox::GetColor, &TAdvCustomColorBox::SetColor)
      .AddProperty("Opacity", &TAdvCustomColorBox::GetOpacity, &TAdvCustomColorBox::SetOpacity)
      .AddProperty("CheckerSize", &TAdvCustomColorBox::GetCheckerSize, &TAdvCustomColorBox::SetCheckerSize)
      .AddProperty("DualView", &TAdvCustomColorBox::GetDualView, &TAdvCustomColorBox::SetDualView)
      .AddProperty("BorderStyle", &TAdvCustomColorBox::GetBorderStyle, &TAdvCustomColorBox::SetBorderStyle);
  RegisterClassInfo<TAdvColorBox, TAdvCustomColorBox>("TAdvColorBox");
  RegisterClassInfo<TAdvSplitter, TSplitter>("TAdvSplitter")
      .AddProperty("CanDisappear", &TAdvSplitter::GetCanDisappear, &TAdvSplitter::SetCanDisappear);
  RegisterClassInfo<TAdvResizableDialog, TForm>("TAdvResizableDialog");
}
