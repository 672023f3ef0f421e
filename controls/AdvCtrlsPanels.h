#pragma once
// The control set's containers: the scrolling control with a canvas of its
// own and a paint hook (base of the group panel, the scrolled display, the
// credits list and the animation timeline), the panel that can host an
// OpenGL context (the fractal windows draw their image into one), and the
// thin group box and page control.

#include <cstdint>
#include <memory>
#include <string>

#include "controls/AdvCtrls.h"
#include "general/CommonClasses.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/StdCtrls.h"

class TOpenGLContext;

// The kinds of a control's edge (TAdvScrollDisplay stores it).
enum TBevelKind : uint8_t { bkNone, bkTile, bkSoft, bkFlat };

// Paint runs on Canvas while the framework draws the control; the canvas
// holds the paint's context only for that call (also when Paint raises).
// The background-erase message (WParam the canvas) comes first: the
// scrolled display answers it with its surround.
class TAdvScrollControl : public TScrollingWinControl {
public:
  explicit TAdvScrollControl(TComponent* Owner = nullptr);
  TControlCanvas& GetCanvas() { return FCanvas; }

protected:
  void PaintHandler(_cairo* Context) override;
  // Draws the control on Canvas; empty here.
  void Paint() override {}

private:
  TControlCanvas FCanvas;
};

// A panel that scrolls its children vertically: the vertical range follows
// the lowest child at every alignment and size change.
class TAdvGroup : public TAdvScrollControl {
public:
  explicit TAdvGroup(TComponent* Owner = nullptr);

  // Range := the largest (vertical position + child's top + child's height)
  // over the children (0 without), plus the vertical bar's margin; the bar
  // is told only a new range.
  virtual void UpdateScrollRange();
  void AlignControls(TControl* Control, TRect& Rect) override;
  void WndProc(TMessage& Message) override;

protected:
  void Resize() override;
  void AttachHandle(OVHandle Handle) override;
};

// A scrolling area with a display rectangle on a surround: the owner draws
// the display's content over what the background erase leaves.
class TAdvScrollDisplay : public TAdvScrollControl {
public:
  explicit TAdvScrollDisplay(TComponent* Owner = nullptr);

  TRect GetDisplayRect() const { return FDisplayRect; }
  // An equal rectangle changes nothing; a new one repaints.
  void SetDisplayRect(const TRect& Value);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  // Stored only.
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }
  // The edges of the design's scroll box, stored only: the framework draws
  // the scrolled area's frame itself.
  TPanelBevel GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TPanelBevel Value) { FBevelInner = Value; }
  TBevelKind GetBevelKind() const { return FBevelKind; }
  void SetBevelKind(TBevelKind Value) { FBevelKind = Value; }

  // The surround and the display's face and frame, on Canvas (the
  // background erase). The surround is the window colour when the
  // platform's window colour is dark (red + green + blue below 192), else
  // Color; four bands around the display clipped to the client area, the
  // display in the button face colour, framed in black one pixel outside.
  void PaintBackground(TCanvas& Canvas);

  // After every change of the control's size (the owner places the display
  // in the new area).
  TNotifyEvent OnResizing;
  // After the content scrolled, once for each bar that moved (WM_HSCROLL,
  // WM_VSCROLL).
  TNotifyEvent OnScroll;

  void WndProc(TMessage& Message) override;

protected:
  void Resize() override;

private:
  TRect FDisplayRect;
  TBorderStyle FBorderStyle{};
  TPanelBevel FBevelInner = bvNone;
  TBevelKind FBevelKind = bkNone;
};

using TMouseActivateEvent = TMethod<void(TObject* Sender, bool& CanActivate)>;

// A panel that may host an OpenGL context on its own view: made when the
// view is made (or when OpenGL is switched on while it exists), freed when
// OpenGL is switched off, before the view goes and when the panel goes.
class TAdvPanel : public TPanel, public TAdvHelpTextHolder, public IOpenGLSurface {
public:
  explicit TAdvPanel(TComponent* Owner = nullptr);
  // The context goes before the view.
  ~TAdvPanel() override;

  bool GetOpenGL() const { return FOpenGL; }
  void SetOpenGL(bool Value);
  // False without OpenGL; otherwise makes the view (when the panel can have
  // one) and answers whether the context exists.
  bool OpenGLReady();
  bool GetPaintInterior() const { return FPaintInterior; }
  void SetPaintInterior(bool Value);
  // Stored: the class library scales nothing on this platform.
  bool GetScaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  // The context (nullptr without one).
  TOpenGLContext* GetOpenGLContext() const { return FContext.get(); }

  // Only while the view exists.
  void InvalidateRect(const TRect& R) override;

  // IOpenGLSurface. Activate makes the view first and, once the context is
  // current, loads the OpenGL entry points; false without a context or
  // without the OpenGL library.
  bool Activate() override;
  // Nothing without a context.
  void Deactivate() override;
  bool IsDrawable() override;
  void FlushBuffer() override;

  TMouseActivateEvent OnMouseActivate;

  // Help requests and keyboard cues of a container.
  void WndProc(TMessage& Message) override;

protected:
  void AttachHandle(OVHandle Handle) override;
  // Frees the context before the view is disposed of.
  void DetachContentHandle() override;
  // With OpenGL ready only OnPaint runs; otherwise the face (PaintInterior
  // or designing), then OnPaint.
  void PaintHandler(_cairo* Context) override;
  void Paint() override;
  // OnMouseActivate may refuse: answered 3 (no activation). On GTK only a
  // window's root control keeps its window from activating; a panel inside
  // a window still lets the click through without activation of its own.
  int32_t MouseActivate() override;

private:
  bool Designing() const { return GetComponentState().Contains(csDesigning); }
  void CreateContext();
  void FreeContext();
  bool FOpenGL = false;
  bool FPaintInterior = true;
  bool FScaled = true;
  std::unique_ptr<TOpenGLContext> FContext;
};

class TAdvGroupBox : public TGroupBox {
public:
  explicit TAdvGroupBox(TComponent* Owner = nullptr) : TGroupBox(Owner) {}
  void WndProc(TMessage& Message) override;

protected:
  void AttachHandle(OVHandle Handle) override;
};

class TAdvPageControl : public TPageControl {
public:
  explicit TAdvPageControl(TComponent* Owner = nullptr) : TPageControl(Owner) {}
  void WndProc(TMessage& Message) override;

protected:
  void AttachHandle(OVHandle Handle) override;
  void Change() override;
};

// Registers the containers' classes and published additions (the control
// set's module start calls it).
void RegisterAdvCtrlsPanelsClasses();
