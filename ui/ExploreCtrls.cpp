/*
 * Plans, draws and caches a ruler strip, and turns mouse movement into distances for the owner.
 * Every setter and a resize drop the cache through InvalidateRuler. The next Paint fetches the
 * strip from GetRulerBitmap, which redraws a stale one by passing the geometry and the owner's
 * label texts to PlanExploreRuler and rendering the plan it returns. The mouse handlers share only
 * the dragging flag and the last position, and leave the offset alone: the ruler moves under the
 * mouse only if the owner answers OnDrag by setting a new one.
 */
#include "ui/ExploreCtrls.h"

#include <algorithm>
#include <cstdint>

#include "platform/rtl/Messages.h"

// --- the plan ------------------------------------------------------------------------

TExploreRulerPlan PlanExploreRuler(const TExploreRulerGeometry& G,
                                   const std::function<std::string(int32_t Pos)>& LabelText,
                                   const std::function<int32_t(const std::string& Text)>& TextWidth) {
  TExploreRulerPlan Plan;
  // Without units there is nothing to place, and the positions below divide by Units.
  if (G.Units <= 0) return Plan;
  const TRulerSteps Steps = CalculateRulerSteps(G.Length, G.Units);
  // At most one of M and First is above 0: a margin of -30 gives M 30 and First 0, a margin of 20
  // gives M 0 and First 20.
  const int32_t M = std::max(-G.Margin, 0);
  const int32_t First = std::max(G.Margin, 0);
  const int32_t C = G.ClientLength;
  // Centres Length pixels in the control.
  const int64_t Base = (int64_t(C) + M) / 2 - G.Length / 2 - M;
  // Length rounded down to even: the centre pixel of the units stays on a
  // whole pixel.
  const int64_t EvenLength = G.Length - G.Length % 2;
  // The first label may start right at the ruler's start.
  int64_t PreviousEnd = First;
  // Labels fall where U and Offset leave the same remainder by the label step. With steps 10, 50
  // and 100 and an offset of 230, U starts at 0 and the phase is 30: U = 30 gives K = 100, a
  // label, and U = 80 gives K = 150, a medium tick.
  const int64_t LabelPhase = G.Offset % Steps.Label;
  for (int64_t U = G.Offset % Steps.Minor; U < G.Units; U += Steps.Minor) {
    const int64_t P = U * EvenLength / G.Units + Base;
    // Skipped before a label is asked for, so the owner words only positions that are on the
    // ruler.
    if (P < First || P >= C) continue;
    const int64_t K = U + Steps.Label - LabelPhase;
    int32_t TickLength = 2;
    if (K % Steps.Label == 0) {
      TickLength = 8;
      std::string Text = LabelText ? LabelText(static_cast<int32_t>(P + M)) : std::string();
      if (!Text.empty()) {
        const int32_t W = TextWidth(Text);
        // A 30 pixel text at P = 100 takes 85 to 115 and moves PreviousEnd to 125, so the next
        // text of that width needs P of 140 or more. A rejected text leaves PreviousEnd alone and
        // its tick keeps the full 8 pixels.
        if (P - W / 2 >= PreviousEnd && P + W / 2 < C) {
          Plan.Labels.push_back({static_cast<int32_t>(P), static_cast<int32_t>(P - W / 2), W, std::move(Text)});
          PreviousEnd = P + W / 2 + 10;
        }
      }
    } else if (K % Steps.Medium == 0) {
      TickLength = 5;
    }
    Plan.Ticks.push_back({static_cast<int32_t>(P), TickLength});
  }
  return Plan;
}

// --- the ruler -----------------------------------------------------------------------

TExploreRuler::TExploreRuler(TComponent* Owner) : TCustomControl(Owner), FBitmap(std::make_unique<TBitmap>()) {
  SetTabStop(false);
}

TExploreRuler::~TExploreRuler() = default;

// Like the other setters, returns early on an unchanged value, so an owner may set everything on
// each update without causing a redraw.
void TExploreRuler::SetMargin(int32_t Value) {
  if (Value == FMargin) return;
  FMargin = Value;
  InvalidateRuler();
}

void TExploreRuler::SetOrientation(TExploreRulerOrientation Value) {
  if (Value == FOrientation) return;
  FOrientation = Value;
  InvalidateRuler();
}

void TExploreRuler::SetOffset(int32_t Value) {
  if (Value == FOffset) return;
  FOffset = Value;
  InvalidateRuler();
}

void TExploreRuler::SetUnits(int32_t Value) {
  if (Value == FUnits) return;
  FUnits = Value;
  InvalidateRuler();
}

void TExploreRuler::SetLength(int32_t Value) {
  if (Value == FLength) return;
  FLength = Value;
  InvalidateRuler();
}

// GetRulerBitmap checks only FValid and the scale, so the owner must also call this when OnLabel
// would answer differently.
void TExploreRuler::InvalidateRuler() {
  FValid = false;
  Invalidate();
}

TExploreRulerGeometry TExploreRuler::GetGeometry() const {
  TExploreRulerGeometry G;
  G.ClientLength = FOrientation == erHorizontal ? GetClientWidth() : GetClientHeight();
  G.Margin = FMargin;
  G.Offset = FOffset;
  G.Units = FUnits;
  G.Length = FLength;
  return G;
}

std::string TExploreRuler::AskLabel(int32_t Pos) {
  std::string S;
  if (OnLabel) OnLabel(this, Pos, S);
  return S;
}

TBitmap& TExploreRuler::GetRulerBitmap(double Scale) {
  if (!FValid || Scale != FScale) DrawRuler(Scale);
  return *FBitmap;
}

namespace {

// Copies Text's pixels, drawn horizontally, into Target turned by 90
// degrees counter-clockwise: the text reads upward with the top of its
// letters at X (the class library's font orientation of 900), its start at
// Y. All in points; the bitmaps share their scale.
void ExploreRulerDrawRotated(TBitmap& Target, int32_t X, int32_t Y, const std::string& Text, const TFont& Font) {
  const double Scale = Target.GetScaleFactor();
  TBitmap Horizontal;
  Horizontal.SetScaleFactor(Scale);
  TCanvas& HC = Horizontal.GetCanvas();
  HC.GetFont().Assign(Font);
  const TSize Size = HC.TextExtent(Text);
  // The extent is in points, the copy loop works in device pixels: 30 x 12 at scale 2 makes a 60 x
  // 24 bitmap that lands as a column 24 wide and 60 high.
  const int32_t W = static_cast<int32_t>(Size.cx * Scale), H = static_cast<int32_t>(Size.cy * Scale);
  if (W <= 0 || H <= 0) return;
  Horizontal.SetSize(W, H);
  // The copy below is opaque, so the background has to match the one DrawRuler fills.
  HC.FillRect(Rect(0, 0, Size.cx, Size.cy), clBtnFace);
  HC.GetBrush().SetStyle(bsClear);
  HC.TextOut(0, 0, Text);
  const int32_t X0 = static_cast<int32_t>(X * Scale), Y0 = static_cast<int32_t>(Y * Scale);
  for (int32_t Ty = 0; Ty < H; ++Ty) {
    const uint32_t* Row = Horizontal.GetScanLine(Ty);
    // Row Ty becomes column X0 + Ty, and pixel Tx of it goes to row Y0 - Tx - 1: with Y0 = 100 the
    // text's first pixel lands in row 99. Writing to scan lines bypasses the canvas, hence the
    // explicit bounds checks.
    const int32_t Tx0 = X0 + Ty;
    if (Tx0 < 0 || Tx0 >= Target.GetWidth()) continue;
    for (int32_t Tx = 0; Tx < W; ++Tx) {
      const int32_t Ty0 = Y0 - Tx - 1;
      if (Ty0 < 0 || Ty0 >= Target.GetHeight()) continue;
      Target.GetScanLine(Ty0)[Tx0] = Row[Tx];
    }
  }
  Target.Changed();
}

}  // namespace

void TExploreRuler::DrawRuler(double Scale) {
  const bool Horizontal = FOrientation == erHorizontal;
  const int32_t C = Horizontal ? GetClientWidth() : GetClientHeight();
  const int32_t Width = Horizontal ? C : ExploreRulerDepth;
  const int32_t Height = Horizontal ? ExploreRulerDepth : C;
  FBitmap->SetScaleFactor(Scale);
  FBitmap->SetSize(std::max(0, static_cast<int32_t>(Width * Scale)), std::max(0, static_cast<int32_t>(Height * Scale)));
  // Set before the empty check, so that a ruler without size is not redrawn on each request, and
  // before the labels are asked for, so that an InvalidateRuler call from OnLabel is kept.
  FScale = Scale;
  FValid = true;
  if (FBitmap->GetEmpty()) return;
  TCanvas& Canvas = FBitmap->GetCanvas();
  Canvas.GetFont().Assign(GetFont());
  Canvas.FillRect(Rect(0, 0, Width, Height), clBtnFace);
  Canvas.GetPen().SetColor(clBtnText);
  const int32_t First = std::max(FMargin, 0);
  // The base line along the inner edge.
  if (Horizontal) {
    Canvas.MoveTo(First, ExploreRulerDepth - 1);
    Canvas.LineTo(C, ExploreRulerDepth - 1);
  } else {
    Canvas.MoveTo(ExploreRulerDepth - 1, First);
    Canvas.LineTo(ExploreRulerDepth - 1, C);
  }
  const TExploreRulerPlan Plan = PlanExploreRuler(
      GetGeometry(), [this](int32_t Pos) { return AskLabel(Pos); },
      [&Canvas](const std::string& Text) { return Canvas.TextWidth(Text); });
  for (const TExploreRulerTick& Tick : Plan.Ticks) {
    // A label tick starts at 24 - 8 - 1 = 15, which leaves 8 pixels clear above the base line at
    // 23.
    const int32_t From = ExploreRulerDepth - Tick.Length - 1;
    if (Horizontal) {
      Canvas.MoveTo(Tick.Pos, From);
      Canvas.LineTo(Tick.Pos, ExploreRulerDepth);
    } else {
      Canvas.MoveTo(From, Tick.Pos);
      Canvas.LineTo(ExploreRulerDepth, Tick.Pos);
    }
  }
  Canvas.GetBrush().SetStyle(bsClear);
  for (const TExploreRulerLabel& Label : Plan.Labels) {
    // Turned text reads upward, so it starts half its width below the tick: position 100 and width
    // 30 run from 115 up to 85.
    if (Horizontal)
      Canvas.TextOut(Label.Start, 0, Label.Text);
    else
      ExploreRulerDrawRotated(*FBitmap, 0, Label.Pos + Label.Width / 2, Label.Text, Canvas.GetFont());
  }
  Canvas.GetBrush().SetStyle(bsSolid);
}

void TExploreRuler::Paint() {
  TCanvas& Canvas = GetCanvas();
  TBitmap& Bitmap = GetRulerBitmap(Canvas.GetBackingScaleFactor());
  const int32_t W = GetClientWidth(), H = GetClientHeight();
  const uint32_t Back = static_cast<uint32_t>(ColorToRGB(GetColor()));
  if (FOrientation == erHorizontal) {
    // In a control deeper than the strip the ruler keeps to the bottom or right edge. The rest
    // must be filled here, because WndProc suppresses the erasing.
    const int32_t Top = H - ExploreRulerDepth;
    if (Top > 0) Canvas.FillRect(Rect(0, 0, W, Top), Back);
    Canvas.StretchDraw(Rect(0, Top, W, H), Bitmap);
  } else {
    const int32_t Left = W - ExploreRulerDepth;
    if (Left > 0) Canvas.FillRect(Rect(0, 0, Left, H), Back);
    Canvas.StretchDraw(Rect(Left, 0, W, H), Bitmap);
  }
}

void TExploreRuler::Resize() {
  TCustomControl::Resize();
  InvalidateRuler();
}

void TExploreRuler::WndProc(TMessage& Message) {
  // The paint covers every pixel.
  if (Message.Msg == WM_ERASEBKGND) {
    Message.Result = 1;
    return;
  }
  TCustomControl::WndProc(Message);
}

void TExploreRuler::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  FDragging = true;
  FLastPos = Point(X, Y);
}

void TExploreRuler::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  // Measured from the previous move, not from the press: moves from 100 to 104 and then 110 report
  // 4 and 6, so the owner can simply add them up.
  const int32_t Distance = FOrientation == erHorizontal ? X - FLastPos.X : Y - FLastPos.Y;
  FLastPos = Point(X, Y);
  if (OnDrag) OnDrag(this, Distance);
}

void TExploreRuler::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  FDragging = false;
}
