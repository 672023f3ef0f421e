/*
 * Gives the containers their painting, scrolling and OpenGL hosting, and passes help requests and
 * keyboard cues on to the controls inside them. A scrolling control paints through PaintHandler,
 * which lends the paint context to FCanvas, sends the erase message, calls Paint and then draws
 * the graphic children. The scrolled display answers that erase message with its surround, while
 * the group derives its vertical range from its children's positions. The panel ties one OpenGL
 * context to its view: AttachHandle creates it, DetachContentHandle frees it, and the drawing
 * calls check that it exists.
 */
#include "controls/AdvCtrlsPanels.h"

#include <algorithm>

#include "controls/FracOpenGLContext.h"
#include "engine/FracOpenGL.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/OpenGL.h"
#include "platform/vcl/Forms.h"

namespace {

// After a container's own handling: help requests go on to its graphic
// children (and its help text), keyboard cues to its graphic children.
void AdvPanelsContainerMessage(TWinControl* Container, TMessage& Message) {
  if (Message.Msg == WM_HELP)
    AdvContainerHelpRequest(Container, Message);
  else if (Message.Msg == WM_UPDATEUISTATE)
    AdvForwardKeyboardCues(Container, Message);
}

}  // namespace

// --- scrolling control

TAdvScrollControl::TAdvScrollControl(TComponent* Owner) : TScrollingWinControl(Owner) { FCanvas.SetControl(this); }

void TAdvScrollControl::PaintHandler(_cairo* Context) {
  // The canvas holds the paint's context for this call only, also when a
  // handler raises: a canvas kept past the paint would draw into a freed
  // context.
  FCanvas.SetPaintContext(Context);
  try {
    // The order sets what lies on top: background, then Paint, then the graphic children. WParam
    // carries the canvas handle, which TAdvScrollDisplay::WndProc turns back into a canvas.
    Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(FCanvas.GetHandle()), 0);
    Paint();
    PaintControls(FCanvas);
  } catch (...) {
    FCanvas.SetPaintContext(nullptr);
    throw;
  }
  FCanvas.SetPaintContext(nullptr);
}

// --- group

TAdvGroup::TAdvGroup(TComponent* Owner) : TAdvScrollControl(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Include(csAcceptsControls);
  SetControlStyle(Style);
  SetParentColor(true);
  SetBounds(GetLeft(), GetTop(), 65, 49);
  // UpdateScrollRange computes the range itself, so the automatic range stays off.
  SetAutoScroll(false);
  GetVertScrollBar().SetTracking(true);
}

void TAdvGroup::UpdateScrollRange() {
  TControlScrollBar& Bar = GetVertScrollBar();
  const int32_t Position = Bar.GetPosition();
  // 64 bits: positions and sizes of any value add up without overflow.
  int64_t Range = 0;
  // A child's Top is relative to the scrolled view, so the position is added back. With position
  // 30, a child at Top -10 and 50 high ends at 70 in the content.
  for (int32_t I = 0; I < GetControlCount(); ++I) {
    const TControl* Child = GetControl(I);
    Range = std::max<int64_t>(Range, int64_t(Position) + Child->GetTop() + Child->GetHeight());
  }
  // Range starts at 0, so the lower bound matters only for a negative margin; the upper one keeps
  // the cast below lossless.
  Range = std::clamp<int64_t>(Range + Bar.GetMargin(), 0, INT32_MAX);
  if (Bar.GetRange() != Range) Bar.SetRange(static_cast<int32_t>(Range));
}

void TAdvGroup::AlignControls(TControl* Control, TRect& Rect) {
  // While the group is being read from its stream, its children may not all be in place, so the
  // range waits for a later alignment or resize.
  if (!GetComponentState().Contains(csReading)) UpdateScrollRange();
  TAdvScrollControl::AlignControls(Control, Rect);
}

void TAdvGroup::Resize() {
  TAdvScrollControl::Resize();
  UpdateScrollRange();
}

void TAdvGroup::WndProc(TMessage& Message) {
  TAdvScrollControl::WndProc(Message);
  AdvPanelsContainerMessage(this, Message);
}

void TAdvGroup::AttachHandle(OVHandle Handle) {
  TAdvScrollControl::AttachHandle(Handle);
  AdvInitializeKeyboardCues(this);
}

// --- scrolled display

namespace {

constexpr TColor AdvScrollDisplaySurround = 0x929292;  // RGB (146, 146, 146)

}  // namespace

TAdvScrollDisplay::TAdvScrollDisplay(TComponent* Owner)
    : TAdvScrollControl(Owner), FDisplayRect(Rect(10, 10, 40, 30)), FBorderStyle(bsNone) {
  SetColor(AdvScrollDisplaySurround);
  // The display inside sets the ranges: a display larger than the box scrolls.
  SetAutoScroll(true);
}

void TAdvScrollDisplay::SetDisplayRect(const TRect& Value) {
  if (Value == FDisplayRect) return;
  FDisplayRect = Value;
  Invalidate();
}

void TAdvScrollDisplay::PaintBackground(TCanvas& Canvas) {
  const TColor Window = ColorToRGB(clWindow);
  // The sum of the three channels decides: a window colour of 0x202020 gives 96 and becomes the
  // surround, white gives 765 and leaves Color in use.
  const int32_t Darkness = (Window & 0xFF) + ((Window >> 8) & 0xFF) + ((Window >> 16) & 0xFF);
  const TColor Surround = Darkness < 192 ? TColor(clWindow) : GetColor();
  const int32_t W = GetClientWidth(), H = GetClientHeight();
  const TRect Client = Rect(0, 0, W, H);
  const int32_t L = FDisplayRect.Left, T = FDisplayRect.Top, R = FDisplayRect.Right, B = FDisplayRect.Bottom;
  Canvas.GetBrush().SetStyle(bsSolid);
  Canvas.GetBrush().SetColor(Surround);
  // The bands leave a one-pixel ring around the display for the frame drawn last. For the display
  // (10, 10, 40, 30) in a 100 x 80 client area they are (0, 0, 100, 9), (0, 9, 9, 31), (41, 9,
  // 100, 31) and (0, 31, 100, 80).
  for (const TRect& Band : {Rect(0, 0, W, T - 1), Rect(0, T - 1, L - 1, B + 1), Rect(R + 1, T - 1, W, B + 1),
                            Rect(0, B + 1, W, H)}) {
    TRect Clipped;
    if (IntersectRect(Clipped, Band, Client)) Canvas.FillRect(Clipped);
  }
  Canvas.GetBrush().SetColor(clBtnFace);
  Canvas.FillRect(FDisplayRect);
  Canvas.GetBrush().SetColor(clBlack);
  Canvas.FrameRect(Rect(L - 1, T - 1, R + 1, B + 1));
}

void TAdvScrollDisplay::WndProc(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    if (auto* Canvas = TCanvas::FindCanvas(reinterpret_cast<const void*>(Message.WParam))) PaintBackground(*Canvas);
    // Answered as erased, without the inherited handler, so no other background is drawn over the
    // surround.
    Message.Result = 1;
    return;
  }
  TAdvScrollControl::WndProc(Message);
  // Raised after the inherited handling, so that the handler finds the scroll already carried out.
  if ((Message.Msg == WM_HSCROLL || Message.Msg == WM_VSCROLL) && OnScroll) OnScroll(this);
}

void TAdvScrollDisplay::Resize() {
  TAdvScrollControl::Resize();
  Invalidate();
  if (OnResizing) OnResizing(this);
}

// --- panel

TAdvPanel::TAdvPanel(TComponent* Owner) : TPanel(Owner) { SetFullRepaint(false); }

TAdvPanel::~TAdvPanel() { FreeContext(); }

void TAdvPanel::CreateContext() {
  // Both SetOpenGL and AttachHandle come here; a context that already exists is kept.
  if (FContext == nullptr) {
    RegisterMacOpenGLContext();
    FContext = CreateOpenGLContext(&GetCanvas());
  }
}

void TAdvPanel::FreeContext() { FContext.reset(); }

void TAdvPanel::SetOpenGL(bool Value) {
  if (FOpenGL == Value) return;
  FOpenGL = Value;
  // Without a view only the flag changes, and AttachHandle creates the context later. A panel in
  // the designer gets none.
  if (!HandleAllocated() || Designing()) return;
  if (Value)
    CreateContext();
  else
    FreeContext();
}

bool TAdvPanel::OpenGLReady() {
  if (!FOpenGL) return false;
  if (!HandleAllocated()) {
    try {
      // Making the view runs AttachHandle, which creates the context, so FContext is tested only
      // after this.
      HandleNeeded();
    } catch (const EInvalidControlOperation&) {
      // No parent window yet: nothing to draw into.
      return false;
    }
  }
  return FContext != nullptr;
}

void TAdvPanel::SetPaintInterior(bool Value) {
  if (FPaintInterior == Value) return;
  FPaintInterior = Value;
  Invalidate();
}

void TAdvPanel::InvalidateRect(const TRect& R) {
  if (HandleAllocated()) TPanel::InvalidateRect(R);
}

// A true answer leaves the context current, and the caller ends its drawing with Deactivate. After
// false there is nothing to deactivate.
bool TAdvPanel::Activate() {
  if (!HandleAllocated()) {
    try {
      HandleNeeded();
    } catch (const EInvalidControlOperation&) {
      return false;
    }
  }
  if (FContext == nullptr || !FContext->Activate()) return false;
  // Whoever draws after a successful activation calls OpenGL at once: the
  // entry points are there before the first call (loaded once per process).
  try {
    OpenGL::LoadOpenGL();
  } catch (const EOpenGLLoadError&) {
    // Undoes the activation above, so a failed call does not leave this context current.
    FContext->Deactivate();
    return false;
  }
  return true;
}

void TAdvPanel::Deactivate() {
  if (FContext != nullptr) FContext->Deactivate();
}

// Unlike Activate, this makes no view: a panel whose view does not exist yet simply answers false.
bool TAdvPanel::IsDrawable() { return FOpenGL && FContext != nullptr && FContext->IsDrawable(); }

void TAdvPanel::FlushBuffer() {
  if (FContext != nullptr) FContext->FlushBuffer();
}

void TAdvPanel::WndProc(TMessage& Message) {
  TPanel::WndProc(Message);
  AdvPanelsContainerMessage(this, Message);
}

void TAdvPanel::AttachHandle(OVHandle Handle) {
  TPanel::AttachHandle(Handle);
  AdvInitializeKeyboardCues(this);
  // The context needs the view, so the inherited call that attaches it comes first.
  if (FOpenGL && !Designing()) CreateContext();
}

void TAdvPanel::DetachContentHandle() {
  // The context refers to the view: it goes first.
  FreeContext();
  TPanel::DetachContentHandle();
}

void TAdvPanel::PaintHandler(_cairo* Context) {
  if (OpenGLReady()) {
    // The inherited paint is skipped here, so the panel's face is not drawn over the OpenGL image.
    if (OnPaint) OnPaint(this);
    return;
  }
  TPanel::PaintHandler(Context);
}

void TAdvPanel::Paint() {
  if (FPaintInterior || Designing()) TPanel::Paint();
  if (OnPaint) OnPaint(this);
}

int32_t TAdvPanel::MouseActivate() {
  // Starts as true, so a panel without a handler gives the inherited answer.
  bool CanActivate = true;
  if (OnMouseActivate) OnMouseActivate(this, CanActivate);
  return CanActivate ? TPanel::MouseActivate() : 3;
}

// --- group box and page control

void TAdvGroupBox::WndProc(TMessage& Message) {
  TGroupBox::WndProc(Message);
  AdvPanelsContainerMessage(this, Message);
}

void TAdvGroupBox::AttachHandle(OVHandle Handle) {
  TGroupBox::AttachHandle(Handle);
  AdvInitializeKeyboardCues(this);
}

void TAdvPageControl::WndProc(TMessage& Message) {
  TPageControl::WndProc(Message);
  // Cues go to the active page alone; Change initializes them again when another page is shown.
  if (Message.Msg == WM_UPDATEUISTATE && GetActivePage() != nullptr) AdvForwardKeyboardCues(GetActivePage(), Message);
}

void TAdvPageControl::AttachHandle(OVHandle Handle) {
  TPageControl::AttachHandle(Handle);
  AdvInitializeKeyboardCues(this);
}

void TAdvPageControl::Change() {
  AdvInitializeKeyboardCues(this);
  TPageControl::Change();
}

void RegisterAdvCtrlsPanelsClasses() {
  // The properties are registered with their setters, so setting OpenGL by name also creates or
  // frees the context.
  RegisterClassInfo<TAdvScrollControl, TScrollingWinControl>("TAdvScrollControl");
  RegisterClassInfo<TAdvGroup, TAdvScrollControl>("TAdvGroup");
  RegisterClassInfo<TAdvScrollDisplay, TAdvScrollControl>("TAdvScrollDisplay");
  RegisterClassInfo<TAdvPanel, TPanel>("TAdvPanel")
      .AddProperty("HelpText", &TAdvPanel::GetHelpText, &TAdvPanel::SetHelpText)
      .AddProperty("OpenGL", &TAdvPanel::GetOpenGL, &TAdvPanel::SetOpenGL)
      .AddProperty("PaintInterior", &TAdvPanel::GetPaintInterior, &TAdvPanel::SetPaintInterior)
      .AddProperty("Scaled", &TAdvPanel::GetScaled, &TAdvPanel::SetScaled);
  RegisterClassInfo<TAdvGroupBox, TGroupBox>("TAdvGroupBox");
  RegisterClassInfo<TAdvPageControl, TPageControl>("TAdvPageControl");
}
