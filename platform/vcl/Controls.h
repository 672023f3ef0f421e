#pragma once
// The class library's controls over framework handles.
//
// TControl: a rectangle in its parent's client area with alignment, anchors,
// size constraints, visibility, font, colour, hint, mouse and key events and
// a message procedure (Perform). TWinControl: a control with a framework
// handle of its own (a view), made lazily (HandleNeeded) by an overridable
// native-view creation (CreateNativeView); attaching the handle stores the
// control in the handle's prReference and binds the control's event method
// (BindEventHandler), so framework events reach it. TGraphicControl: a
// control that is no window of the class library's: it takes no focus and
// its parent hit-tests it. Where the parent's view holds views it paints in
// an owner-drawn view of its own, stacked with its siblings' views in z
// order; in an owner-drawn parent (which holds none) the parent's paint
// paints it. TCustomControl: an owner-drawn view painted through Canvas.
// TScrollingWinControl: a scroll view with two scroll bars.
//
// The views of a parent's children are stacked as the children are
// (GetControl order, the last on top), whatever order they are made in.
//
// Ownership: a parent frees its child controls when it is freed (before
// their owner would); a child freed first leaves its parent's list.
// Everything belongs to the main thread.

#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "Cocoa/OVBase.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Components.h"
#include "platform/vcl/ControlsBase.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/OrvaneUtils.h"

class TControl;
class TWinControl;

// Left <= x < Right and Top <= y < Bottom.
bool PtInRectangle(const TRect& R, const TPoint& P);

enum TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient };

enum TAnchorKind : uint8_t { akLeft, akTop, akRight, akBottom };
constexpr int32_t AnchorKindCount = akBottom + 1;
using TAnchors = TSet<TAnchorKind, AnchorKindCount>;

// What a control class is: csCustomControl marks an owner-drawn view;
// csMapActionToClicks a control whose view's action event (1000) is a click.
enum TControlStyleItem : uint8_t {
  csAcceptsControls,
  csCaptureMouse,
  csClickEvents,
  csOpaque,
  csDoubleClicks,
  csReplicatable,
  csNoStdEvents,
  csCustomControl,
  csMapActionToClicks
};
constexpr int32_t ControlStyleItemCount = csMapActionToClicks + 1;
using TControlStyle = TSet<TControlStyleItem, ControlStyleItemCount>;

// What a control is doing: csCreating while a loader builds it.
enum TControlStateItem : uint8_t {
  csLButtonDown,
  csClicked,
  csAlignmentNeeded,
  csFocusing,
  csCreating,
  csCustomPaint,
  csDestroyingHandle
};
constexpr int32_t ControlStateItemCount = csDestroyingHandle + 1;
using TControlState = TSet<TControlStateItem, ControlStateItemCount>;

using TMouseEvent = TMethod<void(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y)>;
using TMouseMoveEvent = TMethod<void(TObject* Sender, TShiftState Shift, int32_t X, int32_t Y)>;
// WheelDelta: 120 a notch; MousePos on the screen. Handled stops the
// message (the framework does not scroll).
using TMouseWheelEvent =
    TMethod<void(TObject* Sender, TShiftState Shift, int32_t WheelDelta, TPoint MousePos, bool& Handled)>;
using TKeyEvent = TMethod<void(TObject* Sender, uint16_t& Key, TShiftState Shift)>;
using TKeyPressEvent = TMethod<void(TObject* Sender, char& Key)>;
using TCanResizeEvent = TMethod<void(TObject* Sender, int32_t& NewWidth, int32_t& NewHeight, bool& Resize)>;
using TConstrainedResizeEvent =
    TMethod<void(TObject* Sender, int32_t& MinWidth, int32_t& MinHeight, int32_t& MaxWidth, int32_t& MaxHeight)>;

// Size limits; 0 is no limit.
class TSizeConstraints : public TPersistent {
public:
  int32_t GetMinWidth() const { return FMinWidth; }
  int32_t GetMinHeight() const { return FMinHeight; }
  int32_t GetMaxWidth() const { return FMaxWidth; }
  int32_t GetMaxHeight() const { return FMaxHeight; }
  void SetMinWidth(int32_t Value) { Set(FMinWidth, Value); }
  void SetMinHeight(int32_t Value) { Set(FMinHeight, Value); }
  void SetMaxWidth(int32_t Value) { Set(FMaxWidth, Value); }
  void SetMaxHeight(int32_t Value) { Set(FMaxHeight, Value); }
  TNotifyEvent OnChange;

private:
  void Set(int32_t& Field, int32_t Value);
  int32_t FMinWidth = 0, FMinHeight = 0, FMaxWidth = 0, FMaxHeight = 0;
};

// The canvas of a control. During a paint it draws into the paint's
// context (set for the call only); otherwise it draws nothing.
class TControlCanvas : public TCanvas {
public:
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* Value) { FControl = Value; }
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override {
    if (FContext != nullptr) DrawImageWithContext(Dest, Image, Source);
  }
  double GetBackingScaleFactor() const override { return FScale; }
  // The paint's context and scale, nullptr after the paint.
  void SetPaintContext(_cairo* Context, double Scale = 1) {
    FContext = Context;
    FScale = Scale;
  }
  bool IsPainting() const { return FContext != nullptr; }
  _cairo* GetPaintContext() const { return FContext; }

protected:
  _cairo* AcquireContext() override { return FContext; }

private:
  TControl* FControl = nullptr;
  _cairo* FContext = nullptr;
  double FScale = 1;
};

// The answer of a control's drag-over handler: the states in order enter,
// move (repeated), leave.
enum TDragState : uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode : uint8_t { dmManual, dmAutomatic };
enum TBiDiMode : uint8_t { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
class TDragObject;
using TDragOverEvent =
    TMethod<void(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept)>;
using TDragDropEvent = TMethod<void(TObject* Sender, TObject* Source, int32_t X, int32_t Y)>;
using TEndDragEvent = TMethod<void(TObject* Sender, TObject* Target, int32_t X, int32_t Y)>;
using TStartDragEvent = TMethod<void(TObject* Sender, TDragObject*& DragObject)>;

class TControl : public TComponent {
public:
  explicit TControl(TComponent* Owner = nullptr);
  ~TControl() override;

  // The framework handle of the control: a windowed control's view once it
  // is made, or one set from outside (SetHandle); nullptr otherwise.
  virtual OVHandle GetHandle() const { return FHandle; }
  void SetHandle(OVHandle Value) { FHandle = Value; }

  TWinControl* GetParent() const { return FParent; }
  // EInvalidOperation for the control itself or one of its descendants.
  virtual void SetParent(TWinControl* Value);

  int32_t GetLeft() const { return FLeft; }
  int32_t GetTop() const { return FTop; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  void SetLeft(int32_t Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int32_t Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int32_t Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int32_t Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // The size passes OnCanResize (refused: the old size) and the
  // constraints; the parent realigns, an aligned or anchored control keeps
  // its new distances.
  virtual void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);
  TRect GetBoundsRect() const { return Rect(FLeft, FTop, FLeft + FWidth, FTop + FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  // (0, 0, width, height).
  virtual TRect GetClientRect() const { return Rect(0, 0, FWidth, FHeight); }
  int32_t GetClientWidth() const { return GetClientRect().Width(); }
  int32_t GetClientHeight() const { return GetClientRect().Height(); }

  TAlign GetAlign() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors GetAnchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TSizeConstraints& GetConstraints() { return FConstraints; }

  bool GetVisible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible and shown by its parent, and every parent too.
  bool IsShowing() const;
  // Whether the parent shows the control inside its bounds (a page control
  // shows one of its pages). A point over a control its parent does not show
  // reaches the controls below it.
  virtual bool IsShownByParent() const { return true; }
  bool GetEnabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);

  TFont& GetFont() { return FFont; }
  bool GetParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  TColor GetColor() const { return FColor; }
  void SetColor(TColor Value);
  bool GetParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // Stored only: the framework lays out every control left to right.
  TBiDiMode GetBiDiMode() const { return FBiDiMode; }
  void SetBiDiMode(TBiDiMode Value) { FBiDiMode = Value; }
  bool GetParentBiDiMode() const { return FParentBiDiMode; }
  void SetParentBiDiMode(bool Value) { FParentBiDiMode = Value; }
  const std::string& GetHint() const { return FHint; }
  virtual void SetHint(const std::string& Value);
  bool GetShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool GetParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor GetCursor() const { return FCursor; }
  void SetCursor(TCursor Value) { FCursor = Value; }
  // The help topic of the control (0 for none); stored for the program's
  // help requests (WM_HELP), which the class library itself does not answer.
  int32_t GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int32_t Value) { FHelpContext = Value; }
  // A reference (the menu belongs to its owner); cleared when it is freed.
  TComponent* GetPopupMenu() const { return FPopupMenu; }
  void SetPopupMenu(TComponent* Value);

  TControlStyle GetControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  TControlState GetControlState() const { return FControlState; }
  void SetControlState(TControlState Value) { FControlState = Value; }

  // The platform's control size: 0 regular, 1 small, 2 mini (the view's
  // prControlSize once the control has one).
  int32_t GetControlSize() const { return FControlSize; }
  void SetControlSize(int32_t Value);

  // Binds a control that a form loader has just created, named and given a
  // loadable window as owner to the view of its name in the owner's
  // interface file, takes its state from the view and makes the view's
  // superview's control its parent (platform/vcl/OrvaneLoader.cpp).
  // EInvalidOperation when it has a handle already, when its owner is no
  // loadable window, when the file has no view of its name, and when the
  // superview's control is not windowed; every check comes before anything
  // is bound, so a refused control is left as it was.
  virtual void BindToView();

  // The window procedure: WndProc unless replaced (subclassing; an empty
  // method restores WndProc).
  TWndMethod GetWindowProc() { return FWindowProcReplaced ? FWindowProc : TWndMethod(this, &TControl::WndProc); }
  void SetWindowProc(const TWndMethod& Value) {
    FWindowProc = Value;
    FWindowProcReplaced = static_cast<bool>(Value);
  }
  // Hands Message to the window procedure.
  void CallWindowProc(TMessage& Message) {
    if (FWindowProcReplaced)
      FWindowProc(Message);
    else
      WndProc(Message);
  }
  // Builds a message record, hands it to the window procedure, answers its
  // Result.
  LRESULT Perform(uint32_t Msg, WPARAM WParam = 0, LPARAM LParam = 0) {
    TMessage Message{Msg, WParam, LParam, 0};
    CallWindowProc(Message);
    return Message.Result;
  }
  // Mouse messages become the mouse events, then every message is
  // dispatched to the class's handlers (Dispatch).
  virtual void WndProc(TMessage& Message);

  virtual void Invalidate();
  // R in client coordinates needs drawing.
  virtual void InvalidateRect(const TRect& R);
  virtual void Update();
  void Repaint();

  // Client coordinates to the screen's and back.
  TPoint ClientToScreen(const TPoint& P) const;
  TPoint ScreenToClient(const TPoint& P) const;
  // The client area's top-left corner in screen coordinates.
  virtual TPoint GetClientOrigin() const;

  // Mouse capture (the class library's own): the control that gets every
  // mouse message until released; nullptr when none.
  static TControl* GetCaptureControl();
  static void SetCaptureControl(TControl* Control);
  bool GetMouseCapture() const { return GetCaptureControl() == this; }
  void SetMouseCapture(bool Value);

  // Drag and drop of the class library.
  TDragMode GetDragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TCursor GetDragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  // Starts a drag from this control: at once, or once the pointer moved
  // beyond Threshold (< 0: the default 5) in x or y.
  void BeginDrag(bool Immediate, int32_t Threshold = -1);
  bool Dragging() const;
  void EndDrag(bool Drop);
  // The drag-over answer (OnDragOver; refused without a handler).
  virtual void DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  virtual void DragDrop(TObject* Source, int32_t X, int32_t Y);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TNotifyEvent OnResize;
  TMouseEvent OnMouseDown;
  TMouseEvent OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  // WM_MOUSEWHEEL and WM_MOUSEHWHEEL: the control under the pointer hears
  // them first, then its parents, until one handles them.
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelEvent OnMouseWheelHorz;
  TCanResizeEvent OnCanResize;
  TConstrainedResizeEvent OnConstrainedResize;
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  TStartDragEvent OnStartDrag;

  // Called by the parent's alignment: bounds without asking for a
  // realignment (and without recording new anchor distances).
  void AlignBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

private:
  // Takes the constrained bounds; says what changed.
  enum class TBoundsChange : uint8_t { None, Moved, Resized };
  TBoundsChange StoreBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height);

public:
  // The distances to the parent's right and bottom edges that anchors keep.
  void UpdateAnchorRules();
  TPoint GetAnchorDistances() const { return FAnchorDistance; }

  virtual void Click();
  virtual void DblClick();
  // The mouse events of the class library, from the mouse messages.
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  virtual void MouseMove(TShiftState Shift, int32_t X, int32_t Y);
  // The wheel events' answers (Handled).
  virtual bool DoMouseWheel(TShiftState Shift, int32_t WheelDelta, const TPoint& MousePos);
  virtual bool DoMouseWheelHorz(TShiftState Shift, int32_t WheelDelta, const TPoint& MousePos);
  virtual void DoStartDrag(TDragObject*& DragObject);
  virtual void DoEndDrag(TObject* Target, int32_t X, int32_t Y);

protected:
  void Notification(TComponent* Component, TOperation Operation) override;
  // The size passes OnCanResize and the constraints (OnConstrainedResize
  // may change them); false when the size may not change.
  virtual bool CheckNewSize(int32_t& NewWidth, int32_t& NewHeight);
  virtual void Resize();
  // A property changed that the parent's or the view's state follows.
  virtual void BoundsChanged() {}
  virtual void AnchorsChanged() {}
  virtual void VisibleChanged();
  virtual void EnabledChanged() {}
  virtual void FontChanged();
  virtual void ColorChanged();
  virtual void ParentFontChanged();
  virtual void ParentColorChanged();
  virtual void ParentShowHintChanged();
  void RequestAlign();
  // Paints a graphic control; the parent's paint calls it.
  virtual void Paint() {}
  // A message posted to one of the control's handles (its view, its window,
  // a graphic control's view) goes to its window procedure: true when Event
  // was one, which the handle's event method then leaves.
  bool DeliverPostedEvent(TEventData& Event);
  friend class TWinControl;

private:
  void FontChange(TObject* Sender);
  void ConstraintsChange(TObject* Sender);
  TWinControl* FParent = nullptr;
  OVHandle FHandle = nullptr;
  TWndMethod FWindowProc;
  bool FWindowProcReplaced = false;
  int32_t FLeft = 0, FTop = 0, FWidth = 0, FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  TPoint FAnchorDistance;
  TSizeConstraints FConstraints;
  bool FVisible = true;
  bool FEnabled = true;
  TFont FFont;
  bool FParentFont = true;
  TBiDiMode FBiDiMode = bdLeftToRight;
  bool FParentBiDiMode = true;
  bool FUpdatingFont = false;
  TColor FColor = clBtnFace;
  bool FParentColor = false;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  int32_t FHelpContext = 0;
  TComponent* FPopupMenu = nullptr;
  TControlStyle FControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks};
  TControlState FControlState;
  int32_t FControlSize = 0;
  // A non-windowed control bound to a view owns that view's handle.
  bool FOwnsBoundHandle = false;
  TDragMode FDragMode = dmManual;
  TCursor FDragCursor = crDrag;
  bool FInCanResize = false;
  // The registered class of the control, for the C++ class it had when it
  // was looked up (a control's class changes while it is constructed).
  const std::type_info* FClassType = nullptr;
  TClass FClass = nullptr;
  uint64_t FClassBits = 0;
  uint64_t FClassGeneration = 0;
};

// A handle was asked of a control that cannot have one now (no parent
// window): "Control '%s' has no parent window".
KX_DECLARE_EXCEPTION(EInvalidControlOperation, EInvalidOperation);

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* Owner = nullptr);
  // Frees the child controls, then the handle.
  ~TWinControl() override;

  int32_t GetControlCount() const { return static_cast<int32_t>(FControls.size()); }
  TControl* GetControl(int32_t Index) const { return FControls.at(static_cast<size_t>(Index)); }
  // Whether Control is this one or below it.
  bool ContainsControl(const TControl* Control) const;
  // The child at P (client coordinates) that is visible and enabled (or
  // AllowDisabled), the topmost first; nullptr when none.
  TControl* ControlAtPos(const TPoint& P, bool AllowDisabled = false) const;
  // The deepest control at P: children of windowed children too; this
  // control itself when no child is there. Disabled children count only
  // with AllowDisabled (as in ControlAtPos).
  TControl* FindControlAt(const TPoint& P, bool AllowDisabled = false);

  // Alignment: the children's places follow their Align and Anchors.
  virtual void AlignControls(TControl* Control, TRect& Rect);
  void Realign();
  // Suspends alignment; the last EnableAlign realigns once if something
  // asked for it meanwhile.
  void DisableAlign() { ++FAlignLevel; }
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }
  // Asked by a child whose place matters to the alignment.
  void AlignControl(TControl* Control);

  // The framework handle, made when it is first needed: the parent's
  // first. HandleNeeded raises EInvalidControlOperation when a parent is
  // missing and the control cannot make a window of its own.
  void HandleNeeded();
  bool HandleAllocated() const { return GetHandle() != nullptr; }
  // Disposes of the handle (children's first); the control keeps its state.
  void DestroyHandle();

  int32_t GetTabOrder() const;
  void SetTabOrder(int32_t Value);
  bool GetTabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  bool GetDoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }
  // The view's focus-ring setting as a bound view had it (0 default).
  int32_t GetFocusRing() const { return FFocusRing; }
  bool GetParentDoubleBuffered() const { return FParentDoubleBuffered; }
  void SetParentDoubleBuffered(bool Value) { FParentDoubleBuffered = Value; }

  virtual bool CanFocus() const;
  bool Focused() const;
  virtual void SetFocus();
  void BindToView() override;

  // The root control of a window (AttachWindow): its bounds are the
  // window's frame, written to the window (shown or not) and read back from
  // it once the window manager has answered; its client rectangle is the
  // content view's size.
  void SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) override;
  TRect GetClientRect() const override;
  void Invalidate() override;
  void InvalidateRect(const TRect& R) override;
  void Update() override;
  TPoint GetClientOrigin() const override;

  // The framework's events of the handle (bound on attach).
  virtual void HandleEvent(TEventData& Event);
  // The events of a window whose content view is this control (a form
  // binds its window so): mouse and key events become messages.
  void HandleWindowEvent(TEventData& Event);
  // Binds Window's events to HandleWindowEvent; the control does not own
  // the window.
  void AttachWindow(OVHandle Window);
  OVHandle GetWindowHandle() const { return FWindow; }

  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TNotifyEvent OnChange;
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  virtual void KeyDown(uint16_t& Key, TShiftState Shift);
  virtual void KeyUp(uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  void WndProc(TMessage& Message) override;

protected:
  // The focus came to the control / left it (CM_ENTER / CM_EXIT, sent by
  // its form): OnEnter / OnExit.
  virtual void DoEnter() {
    if (OnEnter) OnEnter(this);
  }
  virtual void DoExit() {
    if (OnExit) OnExit(this);
  }
  // Makes the view of the control (a new handle the control owns). Plain
  // windowed controls make a box; owner-drawn ones a drawing view; loadable
  // windows and controls bound to a view of an interface file override it.
  virtual OVHandle CreateNativeView(const CGRect& Bounds);
  // Stores the handle, the control in its prReference, binds the event
  // method, then brings the view in step with the control.
  virtual void AttachHandle(OVHandle Handle);
  // The view takes the control's bounds, anchors, visibility, state and
  // font.
  virtual void UpdateView();
  // Event 1003: the paint of the view (the context is the paint's).
  virtual void PaintHandler(_cairo* Context);
  // Paints the graphic children over the view.
  void PaintControls(TCanvas& Canvas);
  // The answer to event 1005: 1 activate and pass the click; 3 (do not
  // activate) for a disabled control.
  virtual int32_t MouseActivate() { return GetEnabled() ? 1 : 3; }
  // A view with a scroll content view gets a second handle for the content
  // (scrolling controls): made once the handle is attached or bound,
  // disposed of before the handle.
  virtual void AttachContentHandle() {}
  virtual void DetachContentHandle() {}
  // Event 1000 of the view: a click for a control with csMapActionToClicks;
  // controls whose action means something else override it.
  virtual void ActionEvent() {
    if (GetControlStyle().Contains(csMapActionToClicks)) Click();
  }
  virtual void TextChanged() {
    if (OnChange) OnChange(this);
  }
  void BoundsChanged() override;
  void AnchorsChanged() override;
  void VisibleChanged() override;
  void EnabledChanged() override;
  void FontChanged() override;
  void ParentFontChanged() override;
  void ParentColorChanged() override;
  void ParentShowHintChanged() override;
  // A message of a window event for the control under the point: first to
  // the message hook, then to the control.
  bool DeliverInputMessage(TControl* Target, TMessage& Message, OVHandle Window);
  friend class TControl;
  friend class TGraphicControl;

private:
  // The view a new view of Child goes directly below: that of the nearest
  // child above Child that has one (nullptr: on top).
  OVHandle ViewAbove(const TControl* Child) const;
  void InsertControl(TControl* Control);
  void RemoveControl(TControl* Control);
  void WindowMouse(const struct OVMouseEvent& Mouse, TEventData& Event);
  void WindowKey(const struct OVKeyEvent& Key, bool Down, TEventData& Event);
  // Event 1014: the committed text to the focused control, WM_CHAR for each
  // ASCII character and WM_UNICHAR for each other one.
  void WindowTextInput(const char* Text);
  // The window's focused control, or this when none of its own is.
  TWinControl* FocusedTarget();
  // Event 1011: WM_GESTURE to the window's control.
  void WindowGesture(const struct OVGestureEvent& Gesture, TEventData& Event);
  void ReadBoundsBack();
  std::vector<TControl*> FControls;
  std::vector<TWinControl*> FTabList;
  int32_t FAlignLevel = 0;
  bool FAligning = false;
  bool FTabStop = false;
  int32_t FFocusRing = 0;
  bool FDoubleBuffered = false;
  bool FParentDoubleBuffered = true;
  bool FCreatingHandle = false;
  // Bounds being taken from the window: they are the window's already.
  bool FReadingBack = false;
  OVHandle FWindow = nullptr;
};

class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* Owner = nullptr);
  // Disposes of the view it made.
  ~TGraphicControl() override;
  TCanvas& GetCanvas() { return FCanvas; }
  // The view goes with the former parent; the new parent's view, when it
  // holds views, gets one on top of the siblings'.
  void SetParent(TWinControl* Value) override;
  // A view of an interface file paints the control (and stays its view).
  void BindToView() override;
  // Paints the control into its parent's paint, through Canvas: a control
  // without a view of its own, in an owner-drawn parent.
  void PaintInParent(TCanvas& ParentCanvas);
  void Invalidate() override;
  void InvalidateRect(const TRect& R) override;
  TNotifyEvent OnPaint;

protected:
  void Paint() override {
    if (OnPaint) OnPaint(this);
  }
  void BoundsChanged() override;
  void AnchorsChanged() override;
  void VisibleChanged() override;
  // The answer to a click's activation question (event 1005) for the
  // control's view: by default the parent's, since a click on a graphic
  // control is a click on its parent.
  virtual int32_t MouseActivate() { return GetParent()->MouseActivate(); }

private:
  friend class TWinControl;
  // Makes the control's view when the parent's view holds views and the
  // control has none, or disposes of the view it made when the parent has
  // no view (or one that holds none). A view bound from an interface file
  // is left as it is.
  void UpdateGraphicView();
  void DestroyGraphicView();
  // The events of the control's view: its paint, and the first-click
  // question, which the parent answers.
  void HandleViewEvent(TEventData& Event);
  TControlCanvas FCanvas;
  // GetHandle() is a view this control made (and disposes of).
  bool FOwnsView = false;
};

class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* Owner = nullptr);
  // The canvas draws only during Paint.
  TControlCanvas& GetCanvas() { return FCanvas; }
  TNotifyEvent OnPaint;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void PaintHandler(_cairo* Context) override;
  void Paint() override {
    if (OnPaint) OnPaint(this);
  }

private:
  TControlCanvas FCanvas;
};

// One scroll bar of a scrolling control: Range (the document's extent),
// Position, Margin, Tracking and Visible, kept in the view's properties
// 1600-1606 once the control has a handle.
class TScrollingWinControl;
enum TScrollBarKind : uint8_t { sbHorizontal, sbVertical };

class TControlScrollBar : public TPersistent {
public:
  TControlScrollBar(TScrollingWinControl* Control, TScrollBarKind Kind) : FControl(Control), FKind(Kind) {}
  TScrollBarKind GetKind() const { return FKind; }
  int32_t GetRange() const;
  void SetRange(int32_t Value);
  int32_t GetPosition() const;
  void SetPosition(int32_t Value);
  int32_t GetMargin() const { return FMargin; }
  void SetMargin(int32_t Value) { FMargin = Value; }
  bool GetTracking() const { return FTracking; }
  void SetTracking(bool Value) { FTracking = Value; }
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  // Writes the stored values to the view.
  void Apply();
  // The view scrolled: the bar takes the view's position and answers
  // whether it moved from the one stored.
  bool TakeViewPosition();

private:
  TScrollingWinControl* FControl;
  TScrollBarKind FKind;
  int32_t FRange = 0;
  int32_t FPosition = 0;
  int32_t FMargin = 0;
  bool FTracking = false;
  bool FVisible = true;
};

class TScrollingWinControl : public TWinControl {
public:
  explicit TScrollingWinControl(TComponent* Owner = nullptr);
  TControlScrollBar& GetHorzScrollBar() { return FHorzScrollBar; }
  TControlScrollBar& GetVertScrollBar() { return FVertScrollBar; }
  // With AutoScroll each bar's range follows the controls inside: the
  // farthest right (bottom) edge of a visible control that is placed or
  // aligned from the left (top), plus the widths (heights) of the controls
  // aligned to the right (bottom), plus the bar's margin. The controls keep
  // their places in the document, which the view scrolls, so a scroll
  // moves none of them and the extent needs no scroll position. Off, the
  // ranges are the ones set (a control that lays out its own document).
  bool GetAutoScroll() const { return FAutoScroll; }
  void SetAutoScroll(bool Value);
  // Sets both ranges from the controls when AutoScroll is on; runs after
  // every alignment (a control placed, resized, shown or hidden).
  void CalcAutoRange();
  // Both bars' visibility as property 1606 (0 none, 1 horizontal, 2
  // vertical, 3 both).
  void UpdateScrollBars();
  // The view's scroll event (1600) becomes WM_HSCROLL and WM_VSCROLL
  // (SB_THUMBPOSITION, the new position in WParam's high word), one for each
  // bar whose position moved; a scroll that moved neither (a new range)
  // sends nothing.
  void HandleEvent(TEventData& Event) override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void AttachHandle(OVHandle Handle) override;
  void AlignControls(TControl* Control, TRect& Rect) override;
  // The document's handle: its prReference is this control, so that views
  // inside the document find it as their parent; its paint paints this
  // control.
  void AttachContentHandle() override;
  void DetachContentHandle() override;

public:
  // The handle of the scroll view's content; nullptr when there is none.
  OVHandle GetContentHandle() const { return FContentHandle; }

private:
  void HandleContentEvent(TEventData& Event);

  OVHandle FContentHandle = nullptr;
  TControlScrollBar FHorzScrollBar;
  TControlScrollBar FVertScrollBar;
  // Off until a control asks for it: most scrolling controls of the class
  // library (the text control, the outlines, bars and panels built on it)
  // size their documents themselves.
  bool FAutoScroll = false;
};

// The control of a framework handle (its prReference); nullptr for a
// nullptr handle or one no control attached.
TControl* FindControl(OVHandle Handle);

// The seam of the application's OnMessage: every input message of a window
// (mouse presses and moves, keys) is offered first; answering true keeps it
// from its control. Answers the hook installed before.
using TMessageHook = bool (*)(TMessage& Message, TControl* Target);
TMessageHook SetMessageHook(TMessageHook Hook);
// The control of the input message being offered to the hook (its client
// coordinates are the message's point; a title-bar message's point is on
// the screen); nullptr outside the offer.
TControl* GetOfferedMessageTarget();

// Drag and drop of the class library.
class TDragObject : public TObject {
public:
  // The cursor shown over Target: the control's drag cursor while it
  // accepts, the no-drop cursor otherwise.
  virtual TCursor GetDragCursor(bool Accepted, int32_t X, int32_t Y);
  // Freed by the drag's end when it made it itself.
  bool GetAutoFree() const { return FAutoFree; }
  void SetAutoFree(bool Value) { FAutoFree = Value; }

private:
  bool FAutoFree = false;
};

class TDragControlObject : public TDragObject {
public:
  explicit TDragControlObject(TControl* Control) : FControl(Control) {}
  TControl* GetControl() const { return FControl; }
  TCursor GetDragCursor(bool Accepted, int32_t X, int32_t Y) override;

private:
  TControl* FControl;
};

// Freed by the drag's end in any case.
class TDragControlObjectEx : public TDragControlObject {
public:
  explicit TDragControlObjectEx(TControl* Control) : TDragControlObject(Control) { SetAutoFree(true); }
};

// The class library's drag in progress: the source, the pending threshold,
// the target under the pointer and the cursor shown.
struct TDragStatus {
  TControl* Source = nullptr;
  TDragObject* Object = nullptr;
  bool Pending = false;
  TPoint Start;
  int32_t Threshold = 5;
  TControl* Target = nullptr;
  bool Accepted = false;
  TCursor Cursor = crDefault;
  // The pointer's last place (screen coordinates).
  TPoint Pos;
};
// Starts a drag from Source with the pointer at Screen (BeginDrag takes the
// pointer's place; a press of dmAutomatic its own).
void DragBeginAt(TControl* Source, bool Immediate, int32_t Threshold, const TPoint& Screen);
// The drag in progress (Source nullptr when none).
const TDragStatus& GetDragStatus();
// The pointer moved to Screen (screen coordinates) during a drag: a pending
// drag starts beyond the threshold; the target under the point hears
// DragOver (leave for the former one, enter and move for the new).
void DragMoveTo(const TPoint& Screen);
// The drag's end at the pointer's last place: a drop on an accepting
// target, else a cancel.
void DragFinish(bool Drop);
// Control is being freed: a drag it is the source of ends without events,
// one over it loses its target.
void DragForget(TControl* Control);
// The top-level controls that DragMoveTo searches, the last added first
// (forms register themselves; tests too).
void RegisterDragRoot(TWinControl* Root);
void UnregisterDragRoot(TWinControl* Root);
// The deepest visible, enabled control under Screen (screen coordinates)
// in the showing top-level control that was registered last among those
// whose client area holds the point; nullptr over none.
TControl* DragFindTarget(const TPoint& Screen);
// The framework's drag operations (GDK action bits) a drag-over answers: an
// accepting target takes MOVE when offered, else COPY; a refusal 0.
int64_t DragOperationAnswer(bool Accepted, int64_t Offered);

// Values in points of Control's window and back: identities (the
// framework draws in points; the backing scale factor applies below it).
int32_t ScaleDpiValue(int32_t Value, TControl* Control);
int32_t UnscaleDpiValue(int32_t Value, TControl* Control);

// Registers the controls' classes (the class library's start).
void RegisterControlsClasses();
