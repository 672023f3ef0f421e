/*
 * Runs and paints a button that can latch: FDown is the lasting state, FState the look that Paint
 * reads. A left press starts a drag, moves only change the look, and the release decides whether
 * the latch flips and Click runs. Groups keep no shared list. A button stores its own new state
 * first, then UpdateExclusive sends it through the parent's children, and each sibling's
 * CMButtonPressed drops its own latch. Setters end in Invalidate or UpdateExclusive, so drawing is
 * done later, from the fields alone.
 */
#include "platform/vcl/Buttons.h"

#include <algorithm>

#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

TSpeedButton::TSpeedButton(TComponent* Owner) : TCustomControl(Owner), FGlyph(std::make_unique<TBitmap>()) {
  FGlyph->OnChange = TNotifyEvent(this, &TSpeedButton::GlyphChanged);
  // The button clicks itself on the release (not the control's click).
  SetControlStyle(TControlStyle{csCaptureMouse, csDoubleClicks, csCustomControl});
  SetBounds(0, 0, 23, 22);
}

// Unhooks the handler first, so that the bitmap cannot call back into a button whose members are
// being destroyed.
TSpeedButton::~TSpeedButton() { FGlyph->OnChange = TNotifyEvent(); }

void TSpeedButton::GlyphChanged(TObject*) {
  // Square images side by side count themselves.
  const int32_t W = FGlyph->GetWidth(), H = FGlyph->GetHeight();
  // A 64 x 16 glyph counts 4 images and a 16 x 16 one counts 1; 80 x 16 would give 5, which is out
  // of range, so it counts as 1. A width that is no multiple of the height, such as 40 x 16,
  // leaves the count as it was.
  if (W > 0 && H > 0 && W % H == 0) {
    const int32_t Count = W / H;
    FNumGlyphs = Count >= 1 && Count <= 4 ? Count : 1;
  }
  Invalidate();
}

void TSpeedButton::SetGlyph(TBitmap* Value) {
  if (Value == nullptr) {
    FGlyph->SetSize(0, 0);
  } else if (Value != FGlyph.get()) {
    FGlyph->Assign(Value);
  }
  // This recounts the images, so a count that differs from the derived one has to be set after the
  // glyph: SetNumGlyphs(1) on a 32 x 16 glyph holds only until the glyph changes again.
  GlyphChanged(this);
}

void TSpeedButton::SetNumGlyphs(int32_t Value) {
  if (Value < 1 || Value > 4) return;
  FNumGlyphs = Value;
  Invalidate();
}

void TSpeedButton::SetFlat(bool Value) {
  FFlat = Value;
  Invalidate();
}

void TSpeedButton::SetTransparent(bool Value) {
  FTransparent = Value;
  Invalidate();
}

void TSpeedButton::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  FCaption = Value;
  Invalidate();
  Perform(CM_TEXTCHANGED);
}

void TSpeedButton::SetLayout(TButtonLayout Value) {
  FLayout = Value;
  Invalidate();
}

void TSpeedButton::SetGroupIndex(int32_t Value) {
  if (Value == FGroupIndex) return;
  FGroupIndex = Value;
  UpdateExclusive();
}

void TSpeedButton::SetAllowAllUp(bool Value) {
  if (Value == FAllowAllUp) return;
  FAllowAllUp = Value;
  UpdateExclusive();
}

void TSpeedButton::SetDown(bool Value) {
  if (FGroupIndex == 0) Value = false;
  if (Value == FDown) return;
  // Value differs from FDown here, so a down button is being asked to go up. Only AllowAllUp
  // permits that; otherwise the latch is released by a sibling through CMButtonPressed.
  if (FDown && !FAllowAllUp) return;
  FDown = Value;
  FState = Value ? bsExclusive : bsUp;
  Invalidate();
  // FDown must already be set: the siblings read it from the sender to decide whether to go up.
  if (Value) UpdateExclusive();
}

void TSpeedButton::UpdateExclusive() {
  TWinControl* Parent = GetParent();
  // An up button in a group sends the message too: no sibling goes up for it, but they still take
  // its AllowAllUp.
  if (FGroupIndex == 0 || Parent == nullptr) return;
  // The parent's children hear it in turn until one answers.
  for (int32_t I = 0; I < Parent->GetControlCount(); ++I) {
    TControl* Sibling = Parent->GetControl(I);
    if (Sibling->Perform(CM_BUTTONPRESSED, static_cast<WPARAM>(FGroupIndex), reinterpret_cast<LPARAM>(this)) != 0)
      break;
  }
}

void TSpeedButton::CMButtonPressed(TMessage& Message) {
  if (FGroupIndex == 0 || Message.WParam != static_cast<WPARAM>(FGroupIndex)) return;
  auto* Sender = dynamic_cast<TSpeedButton*>(reinterpret_cast<TObject*>(Message.LParam));
  if (Sender == nullptr || Sender == this) return;
  // Writes the fields directly, since SetDown would refuse to raise a down button without
  // AllowAllUp.
  if (Sender->FDown && FDown) {
    FDown = false;
    FState = bsUp;
    Invalidate();
  }
  FAllowAllUp = Sender->FAllowAllUp;
}

void TSpeedButton::EnabledChanged() {
  TCustomControl::EnabledChanged();
  if (!GetEnabled()) {
    FState = bsDisabled;
    // Ends a press in progress, so that a release after disabling neither flips the latch nor
    // clicks.
    FDragging = false;
  } else {
    // FDown survives the disabled time, and the look is rebuilt from it.
    FState = FDown ? bsExclusive : bsUp;
  }
  Invalidate();
}

void TSpeedButton::Click() { TCustomControl::Click(); }

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !GetEnabled()) return;
  if (!FDown) {
    FState = bsDown;
    Invalidate();
  }
  FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseMove(Shift, X, Y);
  if (!FDragging) return;
  const bool Inside = PtInRectangle(GetClientRect(), Point(X, Y));
  // A latched button looks the same wherever the mouse is; any other follows the pointer in and
  // out while the drag lasts.
  const TButtonState Shown = FDown ? bsExclusive : Inside ? bsDown : bsUp;
  if (Shown != FState) {
    FState = Shown;
    Invalidate();
  }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  TCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FDragging) return;
  FDragging = false;
  const bool DoClick = PtInRectangle(GetClientRect(), Point(X, Y));
  if (FGroupIndex == 0) {
    FState = bsUp;
  } else if (DoClick) {
    // SetDown may refuse: clicking the down button of a group without AllowAllUp leaves it down.
    // The look is therefore taken from FDown afterwards, and Click still runs.
    SetDown(!FDown);
    FState = FDown ? bsExclusive : bsUp;
  } else {
    FState = FDown ? bsExclusive : bsUp;
  }
  Invalidate();
  // Comes last, so that the click handler finds FDown and FState settled.
  if (DoClick) Click();
}

void TSpeedButton::Paint() {
  TControlCanvas& Canvas = GetCanvas();
  const int32_t W = GetWidth(), H = GetHeight();
  TRect R = Rect(0, 0, W, H);
  const bool Pressed = FState == bsDown || FState == bsExclusive;
  if (!FFlat || !FTransparent) {
    Canvas.GetBrush().SetStyle(bsSolid);
    if (FState == bsExclusive && !FFlat) {
      // A latched button shows the dotted face.
      Canvas.GetBrush().SetDotPattern(clBtnFace, clBtnHighlight);
    } else {
      Canvas.GetBrush().SetColor(clBtnFace);
    }
    Canvas.FillRect(R);
    Canvas.GetBrush().SetBitmap(nullptr);
  }
  TRect Edge = R;
  // Pressed swaps the light and dark edges, also on a flat button, which has no edge while up.
  if (Pressed)
    Frame3D(Canvas, Edge, clBtnShadow, clBtnHighlight, 1);
  else if (!FFlat)
    Frame3D(Canvas, Edge, clBtnHighlight, clBtnShadow, 1);
  const int32_t Shift = Pressed ? 1 : 0;
  int32_t GlyphWidth = 0, GlyphHeight = 0;
  if (!FGlyph->GetEmpty()) {
    GlyphWidth = FGlyph->GetWidth() / std::max(1, FNumGlyphs);
    GlyphHeight = FGlyph->GetHeight();
  }
  // Measured without the hotkey mark, just as it is drawn below, so that the centring fits the
  // visible text.
  const TSize Text = FCaption.empty() ? TSize{} : Canvas.TextExtent(StripHotkey(FCaption));
  const int32_t Spacing = GlyphWidth > 0 && Text.cx > 0 ? 4 : 0;
  const bool Across = FLayout == blGlyphLeft || FLayout == blGlyphRight;
  // Glyph and text are centred as one block. With a 16 x 16 glyph left of a 30 x 13 text in an 80
  // x 22 button, the block is 50 x 16 and starts at 15, 3; the text starts at 35, 4. A pressed
  // button moves all of it by one pixel.
  const int32_t TotalW = Across ? GlyphWidth + Spacing + Text.cx : std::max(GlyphWidth, Text.cx);
  const int32_t TotalH = Across ? std::max(GlyphHeight, Text.cy) : GlyphHeight + Spacing + Text.cy;
  const int32_t X0 = (W - TotalW) / 2 + Shift, Y0 = (H - TotalH) / 2 + Shift;
  int32_t GlyphX = X0, GlyphY = Y0 + (TotalH - GlyphHeight) / 2, TextX = X0 + GlyphWidth + Spacing,
          TextY = Y0 + (TotalH - Text.cy) / 2;
  // The starting values already fit blGlyphLeft, which falls to the default case.
  switch (FLayout) {
    case blGlyphRight:
      TextX = X0;
      GlyphX = X0 + Text.cx + Spacing;
      break;
    case blGlyphTop:
      GlyphX = X0 + (TotalW - GlyphWidth) / 2;
      GlyphY = Y0;
      TextX = X0 + (TotalW - Text.cx) / 2;
      TextY = Y0 + GlyphHeight + Spacing;
      break;
    case blGlyphBottom:
      TextX = X0 + (TotalW - Text.cx) / 2;
      TextY = Y0;
      GlyphX = X0 + (TotalW - GlyphWidth) / 2;
      GlyphY = Y0 + Text.cy + Spacing;
      break;
    default:
      break;
  }
  const bool Disabled = !GetEnabled();
  if (GlyphWidth > 0) {
    // Image 0 up, 1 disabled, 2 pressed, 3 down, where the glyph has them.
    int32_t Index = 0;
    if (Disabled && FNumGlyphs > 1) Index = 1;
    // An image the glyph lacks falls back to image 0: with three images, a latched button shows
    // the up image, not the pressed one.
    if (FState == bsDown && FNumGlyphs > 2) Index = 2;
    if (FState == bsExclusive && FNumGlyphs > 3) Index = 3;
    TBitmap Image;
    Image.SetSize(GlyphWidth, GlyphHeight);
    // Cuts one image out row by row: image 2 of a 64 x 16 glyph with four images starts at column
    // 32.
    for (int32_t Y = 0; Y < GlyphHeight; ++Y)
      std::copy_n(FGlyph->GetScanLine(Y) + Index * GlyphWidth, GlyphWidth, Image.GetScanLine(Y));
    // Taken from the whole glyph's bottom-left pixel, so image 0 sets the transparent colour for
    // the other images too.
    Image.SetTransparentColor(FGlyph->GetScanLine(GlyphHeight - 1)[0] & 0xFFFFFF);
    Image.SetTransparent(true);
    Image.Changed();
    // Without an image of its own, a disabled glyph shows faded.
    const bool Faded = Disabled && Index == 0;
    if (Faded) Canvas.SetOpacity(0.4);
    Canvas.Draw(GlyphX, GlyphY, Image);
    // Restored before the caption, which shows its disabled state by colour instead.
    if (Faded) Canvas.SetOpacity(1);
  }
  if (Text.cx > 0) {
    Canvas.GetFont().Assign(GetFont());
    Canvas.GetFont().SetColor(Disabled ? clGrayText : clBtnText);
    Canvas.GetBrush().SetStyle(bsClear);
    Canvas.TextOut(TextX, TextY, StripHotkey(FCaption));
  }
}
