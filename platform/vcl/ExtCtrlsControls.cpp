// The extended controls (platform/vcl/ExtCtrls.h); the timer is in
// ExtCtrls.cpp.

#include <algorithm>
#include <cmath>

#include "Cocoa/OVControlExport.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

namespace {

// The single border style of a panel (bsSingle of the forms).
constexpr auto ExtCtrlsBorderSingle = static_cast<TBorderStyle>(1);

// An empty or inverted rectangle paints nothing, so callers may pass what is left after insetting.
// The solid style is set on every call because the same canvas brush may have been left clear, as
// the panel's caption drawing does.
void ExtCtrlsFill(TCanvas& Canvas, const TRect& R, TColor Color) {
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(Color);
  Canvas.FillRect(R);
}

}  // namespace

// Draws Width one-pixel rings from the outside in and shrinks Rect past each one, so the caller
// gets back the area inside the frame: (0, 0, 10, 10) with Width 2 comes back as (2, 2, 8, 8). It
// stops early once no area is left. Callers chain calls on the same rectangle to nest frames.
void Frame3D(TCanvas& Canvas, TRect& Rect, TColor TopColor, TColor BottomColor, int32_t Width) {
  for (; Width > 0; --Width) {
    if (Rect.Right - Rect.Left <= 0 || Rect.Bottom - Rect.Top <= 0) break;
    ExtCtrlsFill(Canvas, ::Rect(Rect.Left, Rect.Top, Rect.Right, Rect.Top + 1), TopColor);
    ExtCtrlsFill(Canvas, ::Rect(Rect.Left, Rect.Top, Rect.Left + 1, Rect.Bottom), TopColor);
    // Starting one pixel in leaves the bottom left corner in TopColor; the right line below does
    // the same for the top right corner.
    ExtCtrlsFill(Canvas, ::Rect(Rect.Left + 1, Rect.Bottom - 1, Rect.Right, Rect.Bottom), BottomColor);
    ExtCtrlsFill(Canvas, ::Rect(Rect.Right - 1, Rect.Top + 1, Rect.Right, Rect.Bottom), BottomColor);
    Rect = ::Rect(Rect.Left + 1, Rect.Top + 1, Rect.Right - 1, Rect.Bottom - 1);
  }
}

// --- TCustomPanel ----------------------------------------------------------------------------

TCustomPanel::TCustomPanel(TComponent* Owner) : TCustomControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csAcceptsControls);
  Style.Include(csOpaque);
  SetControlStyle(Style);
  SetBounds(0, 0, 185, 41);
}

// The thickness on each side that Paint covers with rings before it reaches the interior, so the
// two must change together. BorderWidth 2 with an outer bevel of width 1, no inner bevel and no
// border gives 3. A panel drawn by the framework has no edge of its own.
int32_t TCustomPanel::EdgeWidth() const {
  if (FFrameworkDrawn) return 0;
  int32_t Width = FBorderWidth;
  if (FBevelOuter != bvNone) Width += FBevelWidth;
  if (FBevelInner != bvNone) Width += FBevelWidth;
  if (FBorderStyle == ExtCtrlsBorderSingle) Width += 1;
  return Width;
}

// Common end of the setters that change EdgeWidth, and so the client area. While the panel is
// loading, the children's anchor rules are refreshed before the realign, so that it does not work
// from rules taken against the former client area.
void TCustomPanel::EdgeChanged() {
  if (GetComponentState().Contains(csLoading))
    for (int32_t I = 0; I < GetControlCount(); ++I) GetControl(I)->UpdateAnchorRules();
  Realign();
  Invalidate();
}

// For a framework box the result starts at 0, 0 and GetClientOrigin adds the content's offset; for
// a panel that paints itself the edge is inside the rectangle instead, and the origin stays the
// inherited one.
TRect TCustomPanel::GetClientRect() const {
  // A box of an interface file holds the children in its content area.
  if (FFrameworkDrawn && HandleAllocated()) {
    const TRect Content = ObjectGetRectProp(GetHandle(), prBoxClientRect);
    if (Content.Width() > 0 && Content.Height() > 0) return Rect(0, 0, Content.Width(), Content.Height());
  }
  const TRect R = TCustomControl::GetClientRect();
  const int32_t Edge = EdgeWidth();
  // The maximum keeps the rectangle from turning inside out: a panel 10 wide with an edge of 8
  // gives left 8 and right 8, not right 2.
  return Rect(R.Left + Edge, R.Top + Edge, std::max(R.Left + Edge, R.Right - Edge),
              std::max(R.Top + Edge, R.Bottom - Edge));
}

TPoint TCustomPanel::GetClientOrigin() const {
  const TPoint Origin = TCustomControl::GetClientOrigin();
  if (!FFrameworkDrawn || !HandleAllocated()) return Origin;
  const TRect Content = ObjectGetRectProp(GetHandle(), prBoxClientRect);
  return Point(Origin.X + Content.Left, Origin.Y + Content.Top);
}

// FCaption keeps the text with its hotkey mark; only what is shown has it stripped. The new text
// is stored before CM_TEXTCHANGED goes out, so whoever handles the message reads the new caption.
void TCustomPanel::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  // A box of an interface file shows it as its title.
  if (HandleAllocated() && FFrameworkDrawn) ObjectSetStringProp(GetHandle(), prButtonCaption, StripHotkey(Value));
  Invalidate();
  Perform(CM_TEXTCHANGED);
}

void TCustomPanel::SetAlignment(TAlignment Value) {
  FAlignment = Value;
  Invalidate();
}

void TCustomPanel::SetBevelOuter(TPanelBevel Value) {
  FBevelOuter = Value;
  EdgeChanged();
}

void TCustomPanel::SetBevelInner(TPanelBevel Value) {
  FBevelInner = Value;
  EdgeChanged();
}

void TCustomPanel::SetBevelWidth(int32_t Value) {
  // A bevel that is switched on is at least one pixel thick; bvNone is the way to have none.
  FBevelWidth = std::max(1, Value);
  EdgeChanged();
}

void TCustomPanel::SetBorderWidth(int32_t Value) {
  FBorderWidth = std::max(0, Value);
  EdgeChanged();
}

void TCustomPanel::SetBorderStyle(TBorderStyle Value) {
  FBorderStyle = Value;
  EdgeChanged();
}

void TCustomPanel::SetParentBackground(bool Value) {
  FParentBackground = Value;
  Invalidate();
}

void TCustomPanel::SetShowCaption(bool Value) {
  FShowCaption = Value;
  Invalidate();
}

void TCustomPanel::UpdateView() { TCustomControl::UpdateView(); }

void TCustomPanel::BindToView() {
  TCustomControl::BindToView();
  // A frame view or a box: the framework draws it, the bevels are its own.
  FFrameworkDrawn = !GetControlStyle().Contains(csCustomControl);
  // The title in the box replaces whatever caption was stored before.
  if (FFrameworkDrawn) FCaption = ObjectGetStringProp(GetHandle(), prButtonCaption);
}

// Works inwards on one rectangle: border, outer bevel, border width, inner bevel. Each Frame3D
// call shrinks R, so at the end R is inset by EdgeWidth, and the fill and the caption stay inside
// the edges.
void TCustomPanel::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  TRect R = Rect(0, 0, GetWidth(), GetHeight());
  if (FBorderStyle == ExtCtrlsBorderSingle) Frame3D(Canvas, R, clWindowFrame, clWindowFrame, 1);
  if (FBevelOuter != bvNone) {
    const bool Lowered = FBevelOuter == bvLowered;
    // A lowered bevel is a raised one with its two colours exchanged.
    Frame3D(Canvas, R, Lowered ? clBtnShadow : clBtnHighlight, Lowered ? clBtnHighlight : clBtnShadow, FBevelWidth);
  }
  if (FBorderWidth > 0) Frame3D(Canvas, R, GetColor(), GetColor(), FBorderWidth);
  if (FBevelInner != bvNone) {
    const bool Lowered = FBevelInner == bvLowered;
    Frame3D(Canvas, R, Lowered ? clBtnShadow : clBtnHighlight, Lowered ? clBtnHighlight : clBtnShadow, FBevelWidth);
  }
  // With ParentBackground the interior is left as it is; the rings above are painted either way.
  if (!FParentBackground) ExtCtrlsFill(Canvas, R, GetColor());
  if (FShowCaption && !FCaption.empty()) {
    Canvas.GetFont().Assign(GetFont());
    // A clear brush keeps the text from painting a box over the background.
    Canvas.GetBrush().SetStyle(bsClear);
    uint32_t Flags = DT_SINGLELINE | DT_VCENTER;
    Flags |= FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    Canvas.TextRect(R, StripHotkey(FCaption), Flags);
  }
}

// --- TImage --------------------------------------------------------------------------------

TImage::TImage(TComponent* Owner) : TCustomControl(Owner) {
  // Every reported change of the picture, from SetPicture or from outside, ends in PictureChanged,
  // which is why SetPicture itself neither resizes nor repaints.
  FPicture.OnChange = TNotifyEvent(this, &TImage::PictureChanged);
  SetBounds(0, 0, 105, 105);
}

// Copies the graphic and leaves Value with its owner. Null or a picture without a graphic clears
// the image; the image's own picture is left alone.
void TImage::SetPicture(TPicture* Value) {
  if (Value == &FPicture) return;
  if (Value == nullptr || Value->GetGraphic() == nullptr) {
    FPicture.SetGraphic(nullptr);
    return;
  }
  if (auto* Bitmap = dynamic_cast<TBitmap*>(Value->GetGraphic())) {
    FPicture.GetBitmap().Assign(Bitmap);
    return;
  }
  std::unique_ptr<TGraphic> Copy = TPicture::CreateGraphic(Value->GetGraphic()->ClassName());
  // When no graphic of that class can be made, the former picture stays.
  if (!Copy) return;
  Copy->Assign(Value->GetGraphic());
  FPicture.SetGraphic(std::move(Copy));
}

void TImage::PictureChanged(TObject*) {
  // The empty test also protects the scan line read below, which would ask for row -1 of a bitmap
  // without rows.
  if (auto* Bitmap = dynamic_cast<TBitmap*>(FPicture.GetGraphic()); Bitmap != nullptr && FTransparent &&
                                                                      !Bitmap->GetTransparent() && !Bitmap->GetEmpty()) {
    // Transparent first: each setter reports a change, which comes back
    // here, and must then find the bitmap done.
    const TColor Corner = Bitmap->GetScanLine(Bitmap->GetHeight() - 1)[0] & 0xFFFFFF;
    Bitmap->SetTransparent(true);
    Bitmap->SetTransparentColor(Corner);
  }
  // A cleared picture has no size to take, so the control keeps its last bounds.
  if (FAutoSize && FPicture.GetWidth() > 0 && FPicture.GetHeight() > 0)
    SetBounds(GetLeft(), GetTop(), FPicture.GetWidth(), FPicture.GetHeight());
  Invalidate();
}

void TImage::SetAutoSize(bool Value) {
  FAutoSize = Value;
  // Takes the picture's size at once; switching off leaves the bounds as they are.
  if (Value) PictureChanged(this);
}

void TImage::SetStretch(bool Value) {
  FStretch = Value;
  Invalidate();
}

void TImage::SetCenter(bool Value) {
  FCenter = Value;
  Invalidate();
}

void TImage::SetProportional(bool Value) {
  FProportional = Value;
  Invalidate();
}

void TImage::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  // Stored before the bitmap is touched: the bitmap's change report comes back to PictureChanged,
  // which would make it transparent again if the flag were still set.
  FTransparent = Value;
  if (auto* Bitmap = dynamic_cast<TBitmap*>(FPicture.GetGraphic()); Bitmap != nullptr && !Value)
    Bitmap->SetTransparent(false);
  PictureChanged(this);
}

// Where the picture goes in the client area. Stretch alone fills it; Proportional alone only
// shrinks a picture that does not fit; both together scale either way and keep the aspect.
TRect TImage::DestRect() const {
  int32_t W = FPicture.GetWidth(), H = FPicture.GetHeight();
  const int32_t CW = GetClientWidth(), CH = GetClientHeight();
  if (FStretch || (FProportional && (W > CW || H > CH))) {
    if (FProportional && W > 0 && H > 0) {
      const double Aspect = double(W) / double(H);
      // The longer side is fitted first, then the other is checked. A 200 x 100 picture in a 100 x
      // 40 client first becomes 100 x 50, which is too high, and then 80 x 40.
      if (W > H) {
        W = CW;
        H = static_cast<int32_t>(std::trunc(CW / Aspect));
        if (H > CH) {
          H = CH;
          W = static_cast<int32_t>(std::trunc(CH * Aspect));
        }
      } else {
        H = CH;
        W = static_cast<int32_t>(std::trunc(CH * Aspect));
        if (W > CW) {
          W = CW;
          H = static_cast<int32_t>(std::trunc(CW / Aspect));
        }
      }
    } else {
      W = CW;
      H = CH;
    }
  }
  TRect R = Rect(0, 0, W, H);
  // The far edges are derived from the near ones so that rounding never alters the size: width 50
  // in 101 runs from 25 to 75. A picture larger than the client gets negative near edges and is
  // cut on both sides.
  if (FCenter) R = Rect((CW - W) / 2, (CH - H) / 2, (CW - W) / 2 + W, (CH - H) / 2 + H);
  return R;
}

void TImage::Paint() {
  TGraphic* Graphic = FPicture.GetGraphic();
  if (Graphic != nullptr && !Graphic->GetEmpty()) Graphic->Draw(GetCanvas(), DestRect());
  // Runs last, and also without a picture, so a handler draws on top.
  if (OnPaint) OnPaint(this);
}

// --- TBevel -----------------------------------------------------------------------------------

TBevel::TBevel(TComponent* Owner) : TCustomControl(Owner) { SetBounds(0, 0, 50, 50); }

void TBevel::SetShape(TBevelShape Value) {
  FShape = Value;
  Invalidate();
}

void TBevel::SetStyle(TBevelStyle Value) {
  FStyle = Value;
  Invalidate();
}

void TBevel::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  TColor Dark = clBtnShadow, Light = clBtnHighlight;
  // The shapes below are written for the lowered look; exchanging the colours once makes each of
  // them raised.
  if (FStyle == bsRaised) std::swap(Dark, Light);
  const int32_t W = GetWidth(), H = GetHeight();
  TRect R = Rect(0, 0, W, H);
  switch (FShape) {
    case bsBox:
      Frame3D(Canvas, R, Dark, Light, 1);
      break;
    case bsFrame: {
      // Two rings: the groove (or ridge) of a frame.
      Frame3D(Canvas, R, Dark, Light, 1);
      // R was shrunk by the first call, so this ring lies directly inside it with the colours
      // reversed.
      Frame3D(Canvas, R, Light, Dark, 1);
      break;
    }
    case bsTopLine:
      ExtCtrlsFill(Canvas, Rect(0, 0, W, 1), Dark);
      ExtCtrlsFill(Canvas, Rect(0, 1, W, 2), Light);
      break;
    case bsBottomLine:
      ExtCtrlsFill(Canvas, Rect(0, H - 2, W, H - 1), Dark);
      ExtCtrlsFill(Canvas, Rect(0, H - 1, W, H), Light);
      break;
    case bsLeftLine:
      ExtCtrlsFill(Canvas, Rect(0, 0, 1, H), Dark);
      ExtCtrlsFill(Canvas, Rect(1, 0, 2, H), Light);
      break;
    case bsRightLine:
      ExtCtrlsFill(Canvas, Rect(W - 2, 0, W - 1, H), Dark);
      ExtCtrlsFill(Canvas, Rect(W - 1, 0, W, H), Light);
      break;
    case bsSpacer:
      break;
  }
}

// --- TShape ------------------------------------------------------------------------------------

TShape::TShape(TComponent* Owner) : TCustomControl(Owner) {
  // The pen and brush can be edited in place; their change reports are what repaints the shape.
  FPen.OnChange = TNotifyEvent(this, &TShape::StyleChanged);
  FBrush.OnChange = TNotifyEvent(this, &TShape::StyleChanged);
  SetBounds(0, 0, 65, 65);
}

void TShape::StyleChanged(TObject*) { Invalidate(); }

void TShape::SetShape(TShapeType Value) {
  FShape = Value;
  Invalidate();
}

void TShape::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  Canvas.GetPen().Assign(FPen);
  Canvas.GetBrush().Assign(FBrush);
  const int32_t PenWidth = FPen.GetWidth();
  const int32_t X = PenWidth / 2, Y = X;
  // Insets the outline by half the pen so that a thick line stays within the control. At 65 pixels
  // a pen of 4 starts at 2 and measures 62, ending at 64. A pen of 0 is corrected below to the
  // same 65 that a pen of 1 gives.
  int32_t W = GetWidth() - PenWidth + 1, H = GetHeight() - PenWidth + 1;
  if (PenWidth == 0) {
    --W;
    --H;
  }
  int32_t Left = X, Top = Y;
  // The equal-sided shapes use the shorter side and are centred: 65 x 41 gives a side of 41, moved
  // 12 to the right.
  if (FShape == stSquare || FShape == stRoundSquare || FShape == stCircle) {
    const int32_t S = std::min(W, H);
    Left += (W - S) / 2;
    Top += (H - S) / 2;
    W = H = S;
  }
  switch (FShape) {
    case stRectangle:
    case stSquare:
    case stRoundRect:
    case stRoundSquare:
      Canvas.Rectangle(Left, Top, Left + W, Top + H);
      break;
    case stEllipse:
    case stCircle:
      Canvas.Ellipse(Rect(Left, Top, Left + W, Top + H));
      break;
  }
}

// --- TPaintBox ------------------------------------------------------------------------------

TPaintBox::TPaintBox(TComponent* Owner) : TCustomControl(Owner) { SetBounds(0, 0, 105, 105); }

// --- TSplitter ------------------------------------------------------------------------------

TSplitter::TSplitter(TComponent* Owner) : TCustomControl(Owner) {
  SetAlign(alLeft);
  SetBounds(0, 0, 3, 100);
  SetCursor(crSizeWE);
  SetParentColor(true);
}

void TSplitter::SetBeveled(bool Value) {
  FBeveled = Value;
  Invalidate();
}

void TSplitter::Notification(TComponent* Component, TOperation Operation) {
  TCustomControl::Notification(Component, Operation);
  // The sized control can be freed in mid-drag. Without a control, the mouse methods and
  // UpdateControlSize do nothing more.
  if (Operation == opRemove && Component == FControl) FControl = nullptr;
}

// Looks one pixel beyond the splitter on the side it is aligned to, and takes the visible, enabled
// sibling with the same alignment that covers that point. A left-aligned splitter at 100 probes
// 99. Other alignments have no neighbour.
TControl* TSplitter::FindNeighbour() const {
  TWinControl* Parent = GetParent();
  if (Parent == nullptr) return nullptr;
  TPoint P = Point(GetLeft(), GetTop());
  switch (GetAlign()) {
    case alLeft:
      P.X -= 1;
      break;
    case alRight:
      P.X += GetWidth();
      break;
    case alTop:
      P.Y -= 1;
      break;
    case alBottom:
      P.Y += GetHeight();
      break;
    default:
      return nullptr;
  }
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I) {
    TControl* C = Parent->GetControl(I);
    if (C == this || !C->GetVisible() || !C->GetEnabled() || C->GetAlign() != GetAlign()) continue;
    TRect R = C->GetBoundsRect();
    // A collapsed neighbour still counts: its empty side reaches the point.
    if (R.Width() == 0) (GetAlign() == alTop || GetAlign() == alLeft) ? --R.Left : ++R.Right;
    if (R.Height() == 0) (GetAlign() == alTop || GetAlign() == alLeft) ? --R.Top : ++R.Bottom;
    if (PtInRectangle(R, P)) return C;
  }
  return nullptr;
}

bool TSplitter::CanResize(int32_t& NewSize) {
  bool Accept = true;
  // The handler may change the size as well as refuse it.
  if (OnCanResize) OnCanResize(this, NewSize, Accept);
  return Accept;
}

bool TSplitter::DoCanResize(int32_t& NewSize) {
  const bool Accepted = CanResize(NewSize);
  // The snap comes after the handler, which therefore sees the minimum and not 0. With MinSize 30,
  // a drag to 20 is first limited to 30 and then collapses the control to 0.
  if (Accepted && NewSize <= FMinSize && FAutoSnap) NewSize = 0;
  return Accepted;
}

void TSplitter::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || Shift.Contains(ssDouble)) return;
  TControl* Neighbour = FindNeighbour();
  if (Neighbour == nullptr) return;
  // A control held here means that a drag is running; StopSizing lets it go. The free notification
  // is paired with the removal there.
  FControl = Neighbour;
  FControl->FreeNotification(this);
  FDownPos = Point(X, Y);
  FMoved = false;
  TWinControl* Parent = GetParent();
  const bool Horizontal = GetAlign() == alLeft || GetAlign() == alRight;
  // What the other aligned controls of the axis leave, less MinSize.
  FMaxSize = (Horizontal ? Parent->GetClientWidth() : Parent->GetClientHeight()) - FMinSize;
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I) {
    TControl* C = Parent->GetControl(I);
    if (!C->GetVisible()) continue;
    if (Horizontal && (C->GetAlign() == alLeft || C->GetAlign() == alRight)) FMaxSize -= C->GetWidth();
    if (!Horizontal && (C->GetAlign() == alTop || C->GetAlign() == alBottom)) FMaxSize -= C->GetHeight();
  }
  // The loop took off the neighbour too, so its size is added back. Client 500, MinSize 30,
  // neighbour 100, splitter 3 and another side control of 50 give 317, then 417; at that size 30
  // pixels stay free.
  FMaxSize += Horizontal ? FControl->GetWidth() : FControl->GetHeight();
  FOldSize = Horizontal ? FControl->GetWidth() : FControl->GetHeight();
  FNewSize = FOldSize;
}

// Needs a control held by MouseDown. It starts from the present size, not FOldSize, because X and
// Y count from the splitter, which travels with the control when sizes apply during the drag.
// Width 100, pressed at 1 and now at 21, gives 120; on the right and bottom the movement counts
// the other way.
void TSplitter::CalcSplitSize(int32_t X, int32_t Y, int32_t& NewSize) {
  int32_t S = 0;
  switch (GetAlign()) {
    case alLeft:
      S = FControl->GetWidth() + X - FDownPos.X;
      break;
    case alRight:
      S = FControl->GetWidth() - (X - FDownPos.X);
      break;
    case alTop:
      S = FControl->GetHeight() + Y - FDownPos.Y;
      break;
    case alBottom:
      S = FControl->GetHeight() - (Y - FDownPos.Y);
      break;
    default:
      break;
  }
  // The minimum wins when the room left is smaller than it.
  NewSize = S < FMinSize ? FMinSize : std::min(S, std::max(FMinSize, FMaxSize));
}

void TSplitter::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (FControl == nullptr || !Shift.Contains(ssLeft)) return;
  int32_t NewSize = 0;
  CalcSplitSize(X, Y, NewSize);
  // A refused size leaves FNewSize at the last accepted one, which is what the release applies.
  if (!DoCanResize(NewSize)) return;
  FNewSize = NewSize;
  if (FResizeStyle == rsUpdate) UpdateControlSize();
}

void TSplitter::UpdateControlSize() {
  if (FControl == nullptr) return;
  const int32_t Current = GetAlign() == alLeft || GetAlign() == alRight ? FControl->GetWidth() : FControl->GetHeight();
  if (FNewSize == Current) return;
  TWinControl* Parent = GetParent();
  switch (GetAlign()) {
    case alLeft:
      FControl->SetWidth(FNewSize);
      break;
    case alTop:
      FControl->SetHeight(FNewSize);
      break;
    case alRight:
      // On the right and bottom the far edge has to stay, so position and size change together:
      // left 400 and width 100 sized to 150 gives left 350. Alignment is held off until the new
      // bounds are in place.
      Parent->DisableAlign();
      FControl->SetBounds(FControl->GetLeft() + FControl->GetWidth() - FNewSize, FControl->GetTop(), FNewSize,
                          FControl->GetHeight());
      Parent->EnableAlign();
      break;
    case alBottom:
      Parent->DisableAlign();
      FControl->SetBounds(FControl->GetLeft(), FControl->GetTop() + FControl->GetHeight() - FNewSize,
                          FControl->GetWidth(), FNewSize);
      Parent->EnableAlign();
      break;
    default:
      break;
  }
  FMoved = true;
}

void TSplitter::StopSizing() {
  if (FControl == nullptr) return;
  FControl->RemoveFreeNotification(this);
  FControl = nullptr;
  // Dragging away and back to the starting size is no move. The drag's state is cleared before
  // OnMoved, so the handler finds the splitter at rest.
  const bool Moved = FMoved && FNewSize != FOldSize;
  FMoved = false;
  if (Moved && OnMoved) OnMoved(this);
}

void TSplitter::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (FControl == nullptr || Button != mbLeft) return;
  // Must come before StopSizing, which lets go of the control and judges by FMoved whether
  // anything changed.
  if (FResizeStyle != rsUpdate) UpdateControlSize();
  StopSizing();
}

void TSplitter::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  const int32_t W = GetWidth(), H = GetHeight();
  ExtCtrlsFill(Canvas, Rect(0, 0, W, H), GetColor());
  if (!FBeveled) return;
  // The bevel lines follow the long sides, which depend on the alignment.
  if (GetAlign() == alLeft || GetAlign() == alRight) {
    ExtCtrlsFill(Canvas, Rect(0, 0, 1, H), clBtnHighlight);
    ExtCtrlsFill(Canvas, Rect(W - 1, 0, W, H), clBtnShadow);
  } else {
    ExtCtrlsFill(Canvas, Rect(0, 0, W, 1), clBtnHighlight);
    ExtCtrlsFill(Canvas, Rect(0, H - 1, W, H), clBtnShadow);
  }
}
