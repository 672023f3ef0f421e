/*
 * Implements the visual controls as a tree of objects laid over native views. A bounds change
 * passes through StoreBounds, where handlers and constraints adjust it; BoundsChanged then carries
 * it to the view, and parent or children are aligned again. A size the platform changed comes back
 * through ReadBoundsBack. Native events arrive in HandleEvent or HandleViewEvent, while messages
 * go through WndProc, which calls the mouse and key methods before the message handlers of the
 * class. Windowed controls gain a view in HandleNeeded and lose it in DestroyHandle; a graphic
 * control has its own view where the parent's can hold one and otherwise paints in the parent's.
 */
#include "platform/vcl/Controls.h"

#include <algorithm>
#include <climits>

#include <cairo.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// The one control that has the mouse capture, or null. The pointer owns nothing, so ~TControl and
// RemoveControl clear it before it can dangle.
TControl* ControlsCapture = nullptr;

// Brings V into Min .. Max, 0 meaning no limit.
int32_t ControlsClamp(int32_t V, int32_t Min, int32_t Max) {
  // Min is applied last and so wins over a smaller Max: with V 40, Min 50 and Max 30 the value
  // goes to 30 and then to 50.
  if (Max > 0 && V > Max) V = Max;
  if (Min > 0 && V < Min) V = Min;
  return V;
}

// The autoresizing of a control's view: it follows what the alignment would
// do, so that a window resize moves the views as the class library then
// places them (its read-back finds the bounds unchanged).
int32_t ControlsViewAnchors(const TControl& Control) {
  switch (Control.GetAlign()) {
    case alTop:
      return OVAnchorLeft | OVAnchorTop | OVAnchorRight;
    case alBottom:
      return OVAnchorLeft | OVAnchorBottom | OVAnchorRight;
    case alLeft:
      return OVAnchorLeft | OVAnchorTop | OVAnchorBottom;
    case alRight:
      return OVAnchorRight | OVAnchorTop | OVAnchorBottom;
    case alClient:
      return OVAnchorLeft | OVAnchorTop | OVAnchorRight | OVAnchorBottom;
    default: {
      int32_t Mask = 0;
      if (Control.GetAnchors().Contains(akLeft)) Mask |= OVAnchorLeft;
      if (Control.GetAnchors().Contains(akTop)) Mask |= OVAnchorTop;
      if (Control.GetAnchors().Contains(akRight)) Mask |= OVAnchorRight;
      if (Control.GetAnchors().Contains(akBottom)) Mask |= OVAnchorBottom;
      return Mask;
    }
  }
}

}  // namespace

// The right and bottom edges lie outside, so two controls side by side never both claim a point: a
// control from 0 to 10 holds X 9, and X 10 belongs to its neighbour. An empty rectangle holds no
// point.
bool PtInRectangle(const TRect& R, const TPoint& P) {
  return P.X >= R.Left && P.X < R.Right && P.Y >= R.Top && P.Y < R.Bottom;
}

// --- TSizeConstraints

void TSizeConstraints::Set(int32_t& Field, int32_t Value) {
  // A negative limit is stored as 0, which means no limit. It is brought to 0 before the
  // comparison, so that setting -5 on a field already 0 raises no change.
  if (Value < 0) Value = 0;
  if (Field == Value) return;
  Field = Value;
  if (OnChange) OnChange(this);
}

// --- TControl

TControl::TControl(TComponent* Owner) : TComponent(Owner) {
  // Both sub-objects report their changes to the control, so editing the font or a limit in place
  // has the same effect as going through a method of the control.
  FFont.OnChange = TNotifyEvent(this, &TControl::FontChange);
  FConstraints.OnChange = TNotifyEvent(this, &TControl::ConstraintsChange);
}

// By now the parts of derived classes are gone. The control leaves the capture, the drag code and
// the parent's lists before its memory goes, and a view is disposed only if FOwnsBoundHandle says
// it belongs to the control.
TControl::~TControl() {
  if (ControlsCapture == this) ControlsCapture = nullptr;
  DragForget(this);
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (FOwnsBoundHandle && FHandle != nullptr) {
    // The back reference goes first, so that FindControl cannot return the dying control from
    // events raised during the disposal.
    ObjectSetObjectProp(FHandle, prReference, nullptr);
    OVObjectDispose(FHandle);
  }
}

void TControl::SetControlSize(int32_t Value) {
  FControlSize = Value;
  if (FHandle != nullptr) ObjectSetIntegerProp(FHandle, prControlSize, Value);
}

void TControl::SetParent(TWinControl* Value) {
  if (FParent == Value) return;
  if (Value != nullptr) {
    // Walks from the new parent up to the root. Meeting this control on the way means the move
    // would close a loop, on which every walk along FParent would run for ever.
    const TControl* Walk = Value;
    for (; Walk != nullptr && Walk != this; Walk = Walk->FParent) {
    }
    if (Walk == this) throw EInvalidOperation("Control cannot have itself or a child as its parent");
  }
  // RemoveControl also clears FParent and realigns the old parent. With a null Value the work ends
  // here, and the control is left without a parent.
  if (FParent != nullptr) FParent->RemoveControl(this);
  if (Value != nullptr) {
    Value->InsertControl(this);
    // Properties that follow the parent are taken over only once InsertControl has set FParent,
    // because these methods do nothing without one.
    if (FParentFont) ParentFontChanged();
    if (FParentColor) ParentColorChanged();
    if (FParentShowHint) ParentShowHintChanged();
    // The distances to the right and bottom edges are measured against the new parent's client
    // area before alignment, which would otherwise place the control by the old parent's
    // distances.
    UpdateAnchorRules();
    RequestAlign();
  }
}

// Puts a wanted size through the handlers and the limits, changing it in place. False means
// OnCanResize refused it; the two values may then hold whatever the handler left, so the caller
// has to replace them.
bool TControl::CheckNewSize(int32_t& NewWidth, int32_t& NewHeight) {
  // The flag keeps a handler that resizes this same control from being called again within itself.
  // The inner change then meets the constraints only.
  if (OnCanResize && !FInCanResize) {
    bool Resize = true;
    FInCanResize = true;
    try {
      OnCanResize(this, NewWidth, NewHeight, Resize);
    } catch (...) {
      FInCanResize = false;
      throw;
    }
    FInCanResize = false;
    if (!Resize) return false;
  }
  // OnConstrainedResize works on copies, so the limits it sets hold for this call and leave
  // FConstraints as it was. The limits come after OnCanResize and therefore also bind a size which
  // that handler chose.
  int32_t MinW = FConstraints.GetMinWidth(), MinH = FConstraints.GetMinHeight();
  int32_t MaxW = FConstraints.GetMaxWidth(), MaxH = FConstraints.GetMaxHeight();
  if (OnConstrainedResize) OnConstrainedResize(this, MinW, MinH, MaxW, MaxH);
  // The outer maximum turns a negative size into 0, which the clamp lets through when no minimum
  // is set.
  NewWidth = std::max(0, ControlsClamp(NewWidth, MinW, MaxW));
  NewHeight = std::max(0, ControlsClamp(NewHeight, MinH, MaxH));
  return true;
}

// Stores new bounds without telling anyone and returns what changed, so that AlignBounds and
// SetBounds can each decide whom to notify.
TControl::TBoundsChange TControl::StoreBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  if (!CheckNewSize(Width, Height)) {
    // A refused size keeps the old width and height, but the new position still counts: the
    // control may move without being resized.
    Width = FWidth;
    Height = FHeight;
  }
  if (Left == FLeft && Top == FTop && Width == FWidth && Height == FHeight) return TBoundsChange::None;
  const bool Resized = Width != FWidth || Height != FHeight;
  FLeft = Left;
  FTop = Top;
  FWidth = Width;
  FHeight = Height;
  return Resized ? TBoundsChange::Resized : TBoundsChange::Moved;
}

// The way in for bounds that alignment or the platform worked out. Unlike SetBounds it neither
// measures the anchor distances again nor asks the parent to align, which would disturb the
// distances and start the parent's alignment from within itself.
void TControl::AlignBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  const TBoundsChange Change = StoreBounds(Left, Top, Width, Height);
  if (Change == TBoundsChange::None) return;
  BoundsChanged();
  if (Change == TBoundsChange::Resized) Resize();
}

// The way in for bounds set by the program. The new place becomes the one the anchors keep, hence
// the distances are measured before the view and the parent's alignment react. OnResize comes
// last, when the layout has settled.
void TControl::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  const TBoundsChange Change = StoreBounds(Left, Top, Width, Height);
  if (Change == TBoundsChange::None) return;
  const bool Resized = Change == TBoundsChange::Resized;
  UpdateAnchorRules();
  BoundsChanged();
  RequestAlign();
  if (Resized) Resize();
}

void TControl::UpdateAnchorRules() {
  // Without a parent there are no edges to measure from; SetParent calls this again once there is
  // one.
  if (FParent == nullptr) return;
  const TRect Client = FParent->GetClientRect();
  // Holds the gaps from the control's right and bottom edges to those of the parent's client area.
  // In a client area of 200 by 100, a control at 150, 10 with size 40 by 20 gets 10 and 70.
  // AlignControls works back from these numbers.
  FAnchorDistance = Point(Client.Width() - (FLeft + FWidth), Client.Height() - (FTop + FHeight));
}

void TControl::Resize() {
  if (OnResize) OnResize(this);
}

void TControl::SetAlign(TAlign Value) {
  if (FAlign == Value) return;
  FAlign = Value;
  AnchorsChanged();
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value) {
  if (FAnchors == Value) return;
  FAnchors = Value;
  // The distances are taken from the present place, so changing the anchors does not move the
  // control; they take effect at the parent's next size change.
  UpdateAnchorRules();
  AnchorsChanged();
}

void TControl::RequestAlign() {
  if (FParent != nullptr) FParent->AlignControl(this);
}

void TControl::SetVisible(bool Value) {
  if (FVisible == Value) return;
  FVisible = Value;
  VisibleChanged();
  // Hidden children are left out of the aligned layout, so their aligned siblings take up the
  // space or give it back here.
  RequestAlign();
}

void TControl::VisibleChanged() {
  // Goes to the parent directly, because the control's own Invalidate does nothing once FVisible
  // is false and the place it leaves has to be repainted.
  if (FParent != nullptr) FParent->Invalidate();
}

// True only if this control and each ancestor are visible and none is held back by its parent
// through IsShownByParent.
bool TControl::IsShowing() const {
  for (const TControl* C = this; C != nullptr; C = C->FParent)
    if (!C->FVisible || !C->IsShownByParent()) return false;
  return true;
}

void TControl::SetEnabled(bool Value) {
  if (FEnabled == Value) return;
  FEnabled = Value;
  EnabledChanged();
  Perform(CM_ENABLEDCHANGED);
}

void TControl::FontChange(TObject*) {
  // A font changed by hand no longer follows the parent. While ParentFontChanged copies the
  // parent's font, FUpdatingFont is set and the link stays.
  if (!FUpdatingFont) FParentFont = false;
  FontChanged();
}

void TControl::FontChanged() {
  Perform(CM_FONTCHANGED);
  Invalidate();
}

// Sets the present bounds again so that StoreBounds applies the new limits. If the size already
// fits, nothing has changed and SetBounds returns at once.
void TControl::ConstraintsChange(TObject*) { SetBounds(FLeft, FTop, FWidth, FHeight); }

void TControl::SetParentFont(bool Value) {
  if (FParentFont == Value) return;
  FParentFont = Value;
  if (Value) ParentFontChanged();
}

void TControl::ParentFontChanged() {
  if (!FParentFont || FParent == nullptr) return;
  FUpdatingFont = true;
  FFont.Assign(FParent->FFont);
  FUpdatingFont = false;
}

void TControl::SetColor(TColor Value) {
  // An equal colour still goes on while the control follows its parent, because setting it has to
  // cut that link.
  if (FColor == Value && !FParentColor) return;
  FColor = Value;
  FParentColor = false;
  ColorChanged();
}

void TControl::ColorChanged() {
  Perform(CM_COLORCHANGED);
  Invalidate();
}

void TControl::SetParentColor(bool Value) {
  if (FParentColor == Value) return;
  FParentColor = Value;
  if (Value) ParentColorChanged();
}

void TControl::ParentColorChanged() {
  if (!FParentColor || FParent == nullptr) return;
  // Written to the field directly: SetColor would clear FParentColor and the control would stop
  // following after the first change.
  FColor = FParent->FColor;
  ColorChanged();
}

void TControl::SetHint(const std::string& Value) { FHint = Value; }

void TControl::SetShowHint(bool Value) {
  FShowHint = Value;
  // A value set by hand ends the following of the parent, even when it equals the parent's.
  FParentShowHint = false;
}

void TControl::SetParentShowHint(bool Value) {
  if (FParentShowHint == Value) return;
  FParentShowHint = Value;
  if (Value) ParentShowHintChanged();
}

void TControl::ParentShowHintChanged() {
  if (FParentShowHint && FParent != nullptr) FShowHint = FParent->FShowHint;
}

void TControl::SetPopupMenu(TComponent* Value) {
  if (FPopupMenu == Value) return;
  // The free notification lets Notification clear FPopupMenu when the menu is destroyed. It is
  // withdrawn from the former menu so that only the current one reports here.
  if (FPopupMenu != nullptr) FPopupMenu->RemoveFreeNotification(this);
  FPopupMenu = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TControl::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  if (Operation == opRemove && Component == FPopupMenu) FPopupMenu = nullptr;
}

// Messages take three steps: the mouse methods with their events, then the handlers registered for
// the class or DefaultHandler, and at last the pop-up menu for a context request. Only a handled
// wheel message ends the way early.
void TControl::WndProc(TMessage& Message) {
  if (Message.Msg >= WM_MOUSEMOVE && Message.Msg <= WM_MBUTTONDBLCLK) {
    const TPoint P = LParamToPoint(Message.LParam);
    TShiftState Shift = KeysToShiftState(Message.WParam);
    switch (Message.Msg) {
      case WM_MOUSEMOVE:
        MouseMove(Shift, P.X, P.Y);
        if (Dragging()) DragMoveTo(ClientToScreen(P));
        break;
      case WM_LBUTTONDOWN:
      case WM_LBUTTONDBLCLK:
        if (Message.Msg == WM_LBUTTONDBLCLK) Shift.Include(ssDouble);
        // Capture and button state are set before MouseDown, so that an event handler already
        // finds them in place.
        if (FControlStyle.Contains(csCaptureMouse)) SetMouseCapture(true);
        if (FControlStyle.Contains(csClickEvents)) FControlState.Include(csClicked);
        FControlState.Include(csLButtonDown);
        MouseDown(mbLeft, Shift, P.X, P.Y);
        if (Message.Msg == WM_LBUTTONDBLCLK && FControlStyle.Contains(csDoubleClicks)) DblClick();
        break;
      case WM_LBUTTONUP: {
        // The mark is read and cleared before any handler runs, since MouseUp may do anything,
        // even start another press. Capture is released before MouseUp for the same reason.
        const bool Clicked = FControlState.Contains(csClicked);
        FControlState.Exclude(csClicked);
        FControlState.Exclude(csLButtonDown);
        if (GetMouseCapture()) SetMouseCapture(false);
        MouseUp(mbLeft, Shift, P.X, P.Y);
        // A release that ends a drag is a drop and never a click. Otherwise a click needs both a
        // press that set csClicked and a release inside the client area, so sliding off the
        // control before letting go cancels it.
        if (Dragging()) {
          DragMoveTo(ClientToScreen(P));
          DragFinish(true);
        } else if (Clicked && PtInRectangle(GetClientRect(), P)) {
          Click();
        }
        break;
      }
      case WM_RBUTTONDOWN:
      case WM_RBUTTONDBLCLK:
        if (Message.Msg == WM_RBUTTONDBLCLK) Shift.Include(ssDouble);
        MouseDown(mbRight, Shift, P.X, P.Y);
        break;
      case WM_RBUTTONUP: {
        MouseUp(mbRight, Shift, P.X, P.Y);
        // The context request follows the right button's release and carries screen coordinates,
        // unlike the mouse messages, whose points are relative to the control.
        Perform(WM_CONTEXTMENU, 0, PointToLParam(ClientToScreen(P)));
        break;
      }
      case WM_MBUTTONDOWN:
      case WM_MBUTTONDBLCLK:
        if (Message.Msg == WM_MBUTTONDBLCLK) Shift.Include(ssDouble);
        MouseDown(mbMiddle, Shift, P.X, P.Y);
        break;
      case WM_MBUTTONUP:
        MouseUp(mbMiddle, Shift, P.X, P.Y);
        break;
      default:
        break;
    }
  } else if (Message.Msg == WM_MOUSEWHEEL || Message.Msg == WM_MOUSEHWHEEL) {
    const TShiftState Shift = KeysToShiftState(Message.WParam & 0xFFFF);
    // The wheel distance is the signed upper half of the low 32 bits: a WParam of 0xFF880000 gives
    // 0xFF88, which the 16-bit cast turns into -120. Without that cast it would read 65416.
    const auto Delta = static_cast<int32_t>(static_cast<int16_t>((Message.WParam >> 16) & 0xFFFF));
    const TPoint P = LParamToPoint(Message.LParam);
    // An unhandled wheel turn climbs to the parents until one takes it, so a scrolling container
    // reacts while the pointer is over a child. Once taken, the message does not reach the class's
    // handlers.
    for (TControl* Control = this; Control != nullptr; Control = Control->GetParent()) {
      const bool Handled = Message.Msg == WM_MOUSEWHEEL ? Control->DoMouseWheel(Shift, Delta, P)
                                                        : Control->DoMouseWheelHorz(Shift, Delta, P);
      if (Handled) {
        Message.Result = 1;
        return;
      }
    }
  }
  // Dispatch with the class looked up once per C++ class.
  const std::type_info& Type = typeid(*this);
  const uint64_t Generation = TClassInfo::GetHandlerGeneration();
  if (FClassType != &Type || FClassGeneration != Generation) {
    FClass = ClassType();
    FClassType = FClass != nullptr ? &Type : nullptr;
    FClassBits = FClass != nullptr ? FClass->GetChainHandledBits() : 0;
    FClassGeneration = Generation;
  }
  // FClassBits is a quick filter with one bit for each value of Msg modulo 64. A clear bit proves
  // that no class in the chain handles the message; a set bit may come from another number, 5 and
  // 69 sharing one, so DispatchMessage still decides. A null class has no bits, so FClass is not
  // touched then.
  if ((FClassBits & (uint64_t(1) << (Message.Msg & 63))) == 0 || !FClass->DispatchMessage(*this, Message))
    DefaultHandler(Message);
  // A context request nobody took pops up the pop-up menu (platform/vcl/Menus.h).
  if (Message.Msg == WM_CONTEXTMENU && Message.Result == 0 && ContextPopup(this, LParamToPoint(Message.LParam)))
    Message.Result = 1;
}

bool TControl::DeliverPostedEvent(TEventData& Event) {
  // False tells the event handlers to go on with their own cases; only evCustom carries a posted
  // message, which then goes through CallWindowProc.
  if (Event.EventId != evCustom) return false;
  DeliverPostedMessage(Event.Data, TWndMethod(this, &TControl::CallWindowProc));
  return true;
}

void TControl::Click() {
  if (OnClick) OnClick(this);
}

void TControl::DblClick() {
  if (OnDblClick) OnDblClick(this);
}

void TControl::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
  // Automatic dragging starts after OnMouseDown, and not if that handler has already begun a drag.
  if (Button == mbLeft && FDragMode == dmAutomatic && !Dragging())
    DragBeginAt(this, false, -1, ClientToScreen(Point(X, Y)));
}

void TControl::MouseUp(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TControl::MouseMove(TShiftState Shift, int32_t X, int32_t Y) {
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

bool TControl::DoMouseWheel(TShiftState Shift, int32_t WheelDelta, const TPoint& MousePos) {
  bool Handled = false;
  if (OnMouseWheel) OnMouseWheel(this, Shift, WheelDelta, MousePos, Handled);
  return Handled;
}

bool TControl::DoMouseWheelHorz(TShiftState Shift, int32_t WheelDelta, const TPoint& MousePos) {
  bool Handled = false;
  if (OnMouseWheelHorz) OnMouseWheelHorz(this, Shift, WheelDelta, MousePos, Handled);
  return Handled;
}

void TControl::Invalidate() {
  // A control without a view of its own is drawn by its parent, so the parent has to repaint.
  // While hidden it shows nothing and asks for nothing.
  if (FParent != nullptr && FVisible) FParent->Invalidate();
}

void TControl::InvalidateRect(const TRect& R) {
  // The rectangle is shifted from the control's coordinates to the parent's: X 0 to 5 in a control
  // at Left 30 becomes 30 to 35.
  if (FParent != nullptr && FVisible)
    FParent->InvalidateRect(Rect(R.Left + FLeft, R.Top + FTop, R.Right + FLeft, R.Bottom + FTop));
}

void TControl::Update() {
  if (FParent != nullptr) FParent->Update();
}

void TControl::Repaint() {
  Invalidate();
  Update();
}

// Adds up the positions along the parents to give the control's corner on the screen. With the
// parent's origin at 100, 50 and the control at 10, 20 the result is 110, 70. TWinControl
// overrides the end of the chain, where a window knows its own place.
TPoint TControl::GetClientOrigin() const {
  if (FParent == nullptr) return Point(FLeft, FTop);
  const TPoint P = FParent->GetClientOrigin();
  return Point(P.X + FLeft, P.Y + FTop);
}

TPoint TControl::ClientToScreen(const TPoint& P) const {
  const TPoint O = GetClientOrigin();
  return Point(P.X + O.X, P.Y + O.Y);
}

TPoint TControl::ScreenToClient(const TPoint& P) const {
  const TPoint O = GetClientOrigin();
  return Point(P.X - O.X, P.Y - O.Y);
}

TControl* TControl::GetCaptureControl() { return ControlsCapture; }

void TControl::SetCaptureControl(TControl* Control) { ControlsCapture = Control; }

void TControl::SetMouseCapture(bool Value) {
  if (Value)
    ControlsCapture = this;
  else if (ControlsCapture == this)
    ControlsCapture = nullptr;
}

void TControl::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
  // Without a handler a control refuses each drag. With one, acceptance is the default and the
  // handler has to clear Accept to refuse.
  Accept = false;
  if (OnDragOver) {
    Accept = true;
    OnDragOver(this, Source, X, Y, State, Accept);
  }
}

void TControl::DragDrop(TObject* Source, int32_t X, int32_t Y) {
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TControl::DoStartDrag(TDragObject*& DragObject) {
  if (OnStartDrag) OnStartDrag(this, DragObject);
}

void TControl::DoEndDrag(TObject* Target, int32_t X, int32_t Y) {
  if (OnEndDrag) OnEndDrag(this, Target, X, Y);
}

// --- TWinControl

TWinControl::TWinControl(TComponent* Owner) : TControl(Owner) {}

TWinControl::~TWinControl() {
  UnregisterDragRoot(this);
  // Children first (each leaves the list as it goes), then the view.
  while (!FControls.empty()) delete FControls.back();
  DestroyHandle();
}

void TWinControl::InsertControl(TControl* Control) {
  // A new control goes to the end of the list and so lies on top of its siblings. FParent is set
  // before any view is made, because creating and attaching a view looks at the parent.
  FControls.push_back(Control);
  Control->FParent = this;
  if (auto* Win = dynamic_cast<TWinControl*>(Control)) {
    FTabList.push_back(Win);
    // A view moves with its control, or goes when the new parent has none.
    if (Win->HandleAllocated()) {
      if (HandleAllocated())
        OVControlSetParent(Win->GetHandle(), GetHandle(), nullptr);
      else
        Win->DestroyHandle();
    }
    // Only a parent that already has a view makes one for the child now; otherwise the child's
    // comes with the parent's, in HandleNeeded.
    if (HandleAllocated()) Win->HandleNeeded();
  }
  Invalidate();
}

void TWinControl::RemoveControl(TControl* Control) {
  if (ControlsCapture == Control) ControlsCapture = nullptr;
  // By address: a control being freed is no TWinControl any more here.
  std::erase_if(FTabList, [Control](const TWinControl* Win) { return static_cast<const TControl*>(Win) == Control; });
  std::erase(FControls, Control);
  Control->FParent = nullptr;
  // FParent is cleared first, so the leaving control has no tie left when the remaining ones close
  // the gap.
  Realign();
  Invalidate();
}

// A control counts as containing itself; null gives false.
bool TWinControl::ContainsControl(const TControl* Control) const {
  for (; Control != nullptr; Control = Control->GetParent())
    if (Control == this) return true;
  return false;
}

TControl* TWinControl::ControlAtPos(const TPoint& P, bool AllowDisabled) const {
  // Goes from the end of the list, because the last control is the topmost and has to win where
  // siblings overlap.
  for (auto It = FControls.rbegin(); It != FControls.rend(); ++It) {
    TControl* C = *It;
    if (!C->GetVisible() || !C->IsShownByParent() || (!C->GetEnabled() && !AllowDisabled)) continue;
    if (PtInRectangle(C->GetBoundsRect(), P)) return C;
  }
  return nullptr;
}

// Goes down from ControlAtPos to the deepest control under the point. P is in this control's
// client coordinates, and where no child takes it the result is this control, never null.
TControl* TWinControl::FindControlAt(const TPoint& P, bool AllowDisabled) {
  TControl* Child = ControlAtPos(P, AllowDisabled);
  if (Child == nullptr) return this;
  if (auto* Win = dynamic_cast<TWinControl*>(Child)) {
    // The child's client area need not start at its top-left corner (a
    // group box's lies below its title).
    const TPoint Origin = GetClientOrigin(), ChildOrigin = Win->GetClientOrigin();
    // The point goes through screen coordinates: 50, 40 in a client area at 100, 100 becomes 40,
    // 15 in a child whose client area starts at 110, 125.
    return Win->FindControlAt(Point(P.X + Origin.X - ChildOrigin.X, P.Y + Origin.Y - ChildOrigin.Y), AllowDisabled);
  }
  return Child;
}

// Finds the view that Child's view has to lie below: that of the nearest later sibling which has
// one. Null means nothing lies above, or that Child is not in the list.
OVHandle TWinControl::ViewAbove(const TControl* Child) const {
  auto It = std::find(FControls.begin(), FControls.end(), Child);
  if (It == FControls.end()) return nullptr;
  for (++It; It != FControls.end(); ++It)
    if (OVHandle View = (*It)->GetHandle()) return View;
  return nullptr;
}

void TWinControl::AlignControl(TControl*) {
  // Requests raised while children are being placed are dropped, since the running pass would
  // otherwise start itself again through their bounds changes.
  if (FAligning) return;
  if (FAlignLevel > 0) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  Realign();
}

void TWinControl::EnableAlign() {
  // Leaving the outermost level runs a single Realign for all the requests noted in between. A
  // call at level 0 has no effect.
  if (FAlignLevel > 0 && --FAlignLevel == 0 && FControlState.Contains(csAlignmentNeeded)) Realign();
}

void TWinControl::Realign() {
  if (FAligning) return;
  if (FAlignLevel > 0) {
    FControlState.Include(csAlignmentNeeded);
    return;
  }
  FControlState.Exclude(csAlignmentNeeded);
  // AlignControls eats into this rectangle as it places the aligned children.
  TRect R = GetClientRect();
  FAligning = true;
  try {
    AlignControls(nullptr, R);
  } catch (...) {
    FAligning = false;
    throw;
  }
  FAligning = false;
}

// In a client area of 100 by 80 with a top child 20 high, a left one 30 wide and a client one, the
// top child gets 0, 0, 100, 20, the left one 0, 20, 30, 60, and the client one what remains: 30,
// 20, 70, 60.
void TWinControl::AlignControls(TControl*, TRect& R) {
  // Aligned children in the order top, bottom, left, right, client; within
  // one kind in the order of their places, so that a panel stays where it
  // was put.
  const TAlign Order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign Kind : Order) {
    std::vector<TControl*> List;
    for (TControl* C : FControls)
      if (C->GetAlign() == Kind && C->GetVisible()) List.push_back(C);
    auto Key = [Kind](const TControl* C) {
      switch (Kind) {
        case alTop:
          return C->GetTop();
        case alBottom:
          // Negated so that the child reaching furthest down sorts first and is given the
          // outermost place; alRight does the same with the right edge.
          return -(C->GetTop() + C->GetHeight());
        case alLeft:
          return C->GetLeft();
        case alRight:
          return -(C->GetLeft() + C->GetWidth());
        default:
          return 0;
      }
    };
    // The sort is stable, so children with equal places keep their order in the list and do not
    // swap from one pass to the next.
    std::stable_sort(List.begin(), List.end(), [&](const TControl* A, const TControl* B) { return Key(A) < Key(B); });
    for (TControl* C : List) {
      // The remaining space may be used up; children placed after that get size 0 and not a
      // negative one.
      const int32_t W = std::max(0, R.Width()), H = std::max(0, R.Height());
      switch (Kind) {
        case alTop:
          C->AlignBounds(R.Left, R.Top, W, C->GetHeight());
          // The height is read again after AlignBounds, because constraints or OnCanResize may
          // have changed it, and the next child has to start where this one really ends.
          R.Top += C->GetHeight();
          break;
        case alBottom:
          C->AlignBounds(R.Left, R.Bottom - C->GetHeight(), W, C->GetHeight());
          R.Bottom -= C->GetHeight();
          break;
        case alLeft:
          C->AlignBounds(R.Left, R.Top, C->GetWidth(), H);
          R.Left += C->GetWidth();
          break;
        case alRight:
          C->AlignBounds(R.Right - C->GetWidth(), R.Top, C->GetWidth(), H);
          R.Right -= C->GetWidth();
          break;
        default:
          C->AlignBounds(R.Left, R.Top, W, H);
          break;
      }
    }
  }
  // Anchored children keep their distances to the right and bottom edges.
  const TRect Client = GetClientRect();
  for (TControl* C : FControls) {
    if (C->GetAlign() != alNone) continue;
    const TAnchors A = C->GetAnchors();
    const TPoint D = C->GetAnchorDistances();
    int32_t L = C->GetLeft(), T = C->GetTop(), W = C->GetWidth(), H = C->GetHeight();
    // The distances come from UpdateAnchorRules. With a distance of 10, a control at 150 with
    // width 40 in a client area grown to 300 gets width 140 if both sides are anchored, or moves
    // to 250 with the right one alone. Without akRight it stays where it is.
    if (A.Contains(akRight)) {
      if (A.Contains(akLeft))
        W = Client.Width() - D.X - L;
      else
        L = Client.Width() - D.X - W;
    }
    if (A.Contains(akBottom)) {
      if (A.Contains(akTop))
        H = Client.Height() - D.Y - T;
      else
        T = Client.Height() - D.Y - H;
    }
    // AlignBounds leaves the distances untouched, so repeated passes work from the same numbers
    // and the control does not drift, even after the area was too small for it.
    C->AlignBounds(L, T, std::max(0, W), std::max(0, H));
  }
}

void TWinControl::SetBounds(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
  const int32_t OldW = GetWidth(), OldH = GetHeight();
  TControl::SetBounds(Left, Top, Width, Height);
  // The stored size is compared and not the arguments, because constraints may have altered or
  // refused what was asked for.
  if (GetWidth() != OldW || GetHeight() != OldH) Realign();
}

void TWinControl::BoundsChanged() {
  if (FWindow != nullptr) {
    // The window places and sizes itself once the window manager answers;
    // the bounds come back through ReadBoundsBack.
    if (!FReadingBack && !(ObjectGetRectProp(FWindow, prWindowBounds) == GetBoundsRect()))
      ObjectSetRectProp(FWindow, prWindowBounds, GetBoundsRect());
  } else if (HandleAllocated() && !FCreatingHandle) {
    const TRect Current = ObjectGetRectProp(GetHandle(), prControlBounds);
    // Bounds the view already has are not written again, which also spares the resize event that a
    // write could bring back.
    if (!(Current == GetBoundsRect())) ObjectSetRectProp(GetHandle(), prControlBounds, GetBoundsRect());
  }
  // A resize by alignment realigns the children too.
  if (!FAligning) Realign();
}

void TWinControl::VisibleChanged() {
  TControl::VisibleChanged();
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prControlVisible, GetVisible());
}

void TWinControl::EnabledChanged() {
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prControlEnabled, GetEnabled());
}

void TWinControl::FontChanged() {
  TControl::FontChanged();
  if (HandleAllocated()) {
    OVFontData Data{MakeCFString(GetFont().GetName()), GetFont().GetSize(), int64_t(ColorToRGB(GetFont().GetColor())),
                    (GetFont().GetStyle() & fsBold) != 0 ? 2 : 0};
    OVObjectSetProp(GetHandle(), prControlFont, 0, &Data, sizeof(Data));
    // The string made for this call is released once the property has been set.
    if (Data.name != nullptr) CFRelease(Data.name);
  }
  // Each child decides for itself: ParentFontChanged returns at once in one that does not follow
  // its parent's font.
  for (TControl* C : FControls) C->ParentFontChanged();
}

void TWinControl::ParentFontChanged() {
  TControl::ParentFontChanged();
  for (TControl* C : FControls) C->ParentFontChanged();
}

void TWinControl::ParentColorChanged() {
  TControl::ParentColorChanged();
  for (TControl* C : FControls) C->ParentColorChanged();
}

void TWinControl::ParentShowHintChanged() {
  TControl::ParentShowHintChanged();
  for (TControl* C : FControls) C->ParentShowHintChanged();
}

int32_t TWinControl::GetTabOrder() const {
  if (GetParent() == nullptr) return -1;
  const auto& List = GetParent()->FTabList;
  const auto It = std::find(List.begin(), List.end(), this);
  // The place is counted among the parent's windowed children only, from 0; -1 stands for no
  // parent or no entry.
  return It == List.end() ? -1 : static_cast<int32_t>(It - List.begin());
}

void TWinControl::SetTabOrder(int32_t Value) {
  if (GetParent() == nullptr) return;
  auto& List = GetParent()->FTabList;
  // Taken out before the clamp, so Value is a place among the others: in A, B, C, moving A to 5
  // leaves two entries, gives 2, and the order becomes B, C, A.
  std::erase(List, this);
  Value = std::clamp<int32_t>(Value, 0, static_cast<int32_t>(List.size()));
  List.insert(List.begin() + Value, this);
}

void TWinControl::SetTabStop(bool Value) {
  FTabStop = Value;
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prControlTabStop, Value);
}

// Each ancestor counts as well, since a control inside a hidden or disabled parent cannot take the
// keys.
bool TWinControl::CanFocus() const {
  for (const TControl* C = this; C != nullptr; C = C->GetParent())
    if (!C->GetVisible() || !C->GetEnabled()) return false;
  return true;
}

bool TWinControl::Focused() const {
  const TControl* Root = this;
  while (Root->GetParent() != nullptr) Root = Root->GetParent();
  // The cast holds because the root is either this control or somebody's parent, and both are
  // TWinControl.
  const auto* Top = static_cast<const TWinControl*>(Root);
  if (Top->FWindow == nullptr || !HandleAllocated()) return false;
  void* Active = nullptr;
  OVObjectGetProp(Top->FWindow, prWindowActiveControl, 0, &Active, sizeof(Active));
  // The focus may be in a part with a handle of its own (a table's rows),
  // which refers to the control as its handle does.
  return Active != nullptr && (Active == GetHandle() || FindControl(static_cast<OVHandle>(Active)) == this);
}

void TWinControl::SetFocus() {
  if (!CanFocus()) throw EInvalidOperation("Cannot focus a disabled or invisible window");
  // The window is given the control's view as its active one, so the view has to exist first.
  HandleNeeded();
  const TControl* Root = this;
  while (Root->GetParent() != nullptr) Root = Root->GetParent();
  const auto* Top = static_cast<const TWinControl*>(Root);
  if (Top->FWindow != nullptr) {
    OVHandle Handle = GetHandle();
    OVObjectSetProp(Top->FWindow, prWindowActiveControl, 0, &Handle, sizeof(Handle));
  }
}

void TWinControl::HandleNeeded() {
  if (HandleAllocated() || FCreatingHandle) return;
  if (GetParent() != nullptr) GetParent()->HandleNeeded();
  // While the view is being made, a nested call returns at once and BoundsChanged does not write
  // to a view that is not ready. The flag is also taken back on an exception, so that a later
  // attempt remains possible.
  FCreatingHandle = true;
  OVHandle Handle = nullptr;
  try {
    Handle = CreateNativeView(RectToCGRect(GetBoundsRect()));
  } catch (...) {
    FCreatingHandle = false;
    throw;
  }
  FCreatingHandle = false;
  if (Handle == nullptr) return;  // no window server: the control stays without a view
  AttachHandle(Handle);
  // Children follow once this control's view is attached, because theirs are put into it. Graphic
  // controls are not in FTabList and are reached through FControls.
  for (TWinControl* Child : FTabList) Child->HandleNeeded();
  for (TControl* Child : FControls)
    if (auto* Graphic = dynamic_cast<TGraphicControl*>(Child)) Graphic->UpdateGraphicView();
}

OVHandle TWinControl::CreateNativeView(const CGRect& Bounds) { return OVControlCreateBox(Bounds); }

void TWinControl::AttachHandle(OVHandle Handle) {
  // The handle is stored before events are bound, because handlers and UpdateView fetch it through
  // GetHandle.
  SetHandle(Handle);
  ObjectSetObjectProp(Handle, prReference, this);
  BindEventHandler(TEventMethod(this, &TWinControl::HandleEvent), Handle);
  // Passing the view above keeps the native stacking equal to the order in FControls, whatever
  // order the views are created in.
  if (GetParent() != nullptr && GetParent()->HandleAllocated())
    OVControlSetParent(Handle, GetParent()->GetHandle(), GetParent()->ViewAbove(this));
  // A window's content view has the window's size: the control takes it.
  if (FWindow != nullptr) ReadBoundsBack();
  AttachContentHandle();
  UpdateView();
}

void TWinControl::AnchorsChanged() {
  if (HandleAllocated()) ObjectSetIntegerProp(GetHandle(), prControlAnchors, ControlsViewAnchors(*this));
}

// Writes the control's state to a fresh view, since properties set before it existed have reached
// only the fields.
void TWinControl::UpdateView() {
  OVHandle Handle = GetHandle();
  // With a window the bounds are the window's frame and not a place inside a parent view, so they
  // are not written to the content view.
  if (FWindow == nullptr) ObjectSetRectProp(Handle, prControlBounds, GetBoundsRect());
  AnchorsChanged();
  ObjectSetBoolProp(Handle, prControlVisible, GetVisible());
  ObjectSetBoolProp(Handle, prControlEnabled, GetEnabled());
  ObjectSetBoolProp(Handle, prControlTabStop, FTabStop);
  if (!GetHint().empty()) ObjectSetStringProp(Handle, prControlHint, GetHint());
}

// Takes the native views down from the leaves up while the control objects stay, so that
// HandleNeeded can make views again later.
void TWinControl::DestroyHandle() {
  if (!HandleAllocated()) return;
  FControlState.Include(csDestroyingHandle);
  for (TWinControl* Child : FTabList) Child->DestroyHandle();
  for (TControl* Child : FControls)
    if (auto* Graphic = dynamic_cast<TGraphicControl*>(Child)) Graphic->DestroyGraphicView();
  DetachContentHandle();
  OVHandle Handle = GetHandle();
  // The control forgets the handle and the view forgets the control before the disposal, so events
  // raised by it find neither through the other.
  SetHandle(nullptr);
  ObjectSetObjectProp(Handle, prReference, nullptr);
  OVObjectDispose(Handle);
  FControlState.Exclude(csDestroyingHandle);
}

void TWinControl::Invalidate() {
  if (HandleAllocated())
    OVControlInvalidate(GetHandle(), nullptr);
  else
    TControl::Invalidate();
}

void TWinControl::InvalidateRect(const TRect& R) {
  if (!HandleAllocated()) {
    TControl::InvalidateRect(R);
    return;
  }
  const CGRect Area = RectToCGRect(R);
  OVControlInvalidate(GetHandle(), &Area);
}

void TWinControl::Update() {
  if (HandleAllocated()) OVControlUpdate(GetHandle());
}

TPoint TWinControl::GetClientOrigin() const {
  // Only a root with a window takes its origin from the window's client rectangle; the others add
  // their place to the parent's origin.
  if (GetParent() == nullptr && FWindow != nullptr) {
    const TRect Client = ObjectGetRectProp(FWindow, prWindowClientRect);
    return Point(Client.Left, Client.Top);
  }
  return TControl::GetClientOrigin();
}

TRect TWinControl::GetClientRect() const {
  if (FWindow == nullptr) return TControl::GetClientRect();
  // The content view's own size: the children are laid out in it (the
  // window's client rectangle may run ahead of it while a frame settles).
  const TRect Content = HandleAllocated() ? ObjectGetRectProp(GetHandle(), prControlBounds)
                                          : ObjectGetRectProp(FWindow, prWindowClientRect);
  // Client coordinates start at 0, 0, so only the size of the rectangle is used.
  return Rect(0, 0, Content.Width(), Content.Height());
}

void TWinControl::ReadBoundsBack() {
  // The view changed size by itself (autoresizing), or the window moved or
  // changed size (its frame is the root control's bounds); bounds beyond
  // 32 bits are held in range by the conversion.
  // While a frame set by the program is on its way, the window's present
  // frame is the one it is leaving: read back, it would undo the program's
  // size (and whatever follows the window's size would follow the old one).
  // The frame comes back with the window's move event once answered.
  if (FWindow != nullptr && ObjectGetBoolProp(FWindow, prWindowFramePending)) return;
  const TRect R = FWindow != nullptr ? ObjectGetRectProp(FWindow, prWindowBounds)
                                     : ObjectGetRectProp(GetHandle(), prControlBounds);
  if (R == GetBoundsRect()) return;  // never write unchanged bounds back
  // A size the constraints refuse stays the window's: writing it back would
  // start a contest with the window manager (a user's resize is limited
  // before it happens, by the window's resizing event).
  const bool Former = FReadingBack;
  FReadingBack = true;
  try {
    // AlignBounds keeps the program's anchor distances, and with FReadingBack set BoundsChanged
    // does not send the frame back to the window it came from.
    AlignBounds(R.Left, R.Top, R.Width(), R.Height());
  } catch (...) {
    FReadingBack = Former;
    throw;
  }
  FReadingBack = Former;
  Realign();
}

void TWinControl::PaintHandler(_cairo* Context) {
  // A plain windowed control draws nothing itself here; the canvas exists for this call and serves
  // the graphic children that have no view.
  TControlCanvas Canvas;
  Canvas.SetControl(this);
  Canvas.SetPaintContext(Context);
  PaintControls(Canvas);
  Canvas.SetPaintContext(nullptr);
}

void TWinControl::PaintControls(TCanvas& Canvas) {
  // Those with a view of their own paint there.
  for (TControl* C : FControls)
    if (auto* Graphic = dynamic_cast<TGraphicControl*>(C);
        Graphic != nullptr && Graphic->GetVisible() && Graphic->GetHandle() == nullptr)
      Graphic->PaintInParent(Canvas);
}

void TWinControl::HandleEvent(TEventData& Event) {
  // Posted messages share the view's event channel and are taken out first.
  if (DeliverPostedEvent(Event)) return;
  switch (Event.EventId) {
    case evControlAction:
      ActionEvent();
      break;
    case evControlResized:
      ReadBoundsBack();
      // A window's content view takes a new frame's size later than the
      // frame comes (the window manager answers first): the children align
      // to it again, even when the frame was known already.
      if (FWindow != nullptr) Realign();
      break;
    case evControlTextChanged:
      TextChanged();
      break;
    case evControlPaint: {
      int64_t Context = 0;
      OVObjectGetProp(GetHandle(), prControlGraphicsContext, 0, &Context, sizeof(Context));
      // Zero means there is no cairo context to draw on at present, and the paint is skipped.
      if (Context != 0) PaintHandler(reinterpret_cast<_cairo*>(Context));
      break;
    }
    case evControlDrag:
      if (Event.Data != nullptr) {
        auto& Drag = *static_cast<OVDragData*>(Event.Data);
        const TPoint Screen = ClientToScreen(CGPointToPoint(Drag.position));
        // While a drag runs the platform takes the keys and the pointer: the
        // modifiers a target reads (Ctrl for a copy) are the keyboard's now,
        // not those of the press that began the drag.
        RecordEventModifierFlags(OVGetKeyboardModifierFlags());
        switch (Drag.phase) {
          case 0:
            BeginDrag(true);
            break;
          case 1:
            // Without a running drag the result is left as it came; otherwise it tells the
            // platform whether the target under the pointer accepts.
            if (GetDragStatus().Source == nullptr) break;
            DragMoveTo(Screen);
            Drag.result = DragOperationAnswer(GetDragStatus().Accepted, Drag.operations);
            break;
          case 2: {
            // Kept in a local, because DragFinish ends the drag before the result is written.
            const bool Accepted = GetDragStatus().Source != nullptr && GetDragStatus().Accepted;
            if (GetDragStatus().Source != nullptr) {
              DragMoveTo(Screen);
              DragFinish(true);
            }
            Drag.result = Accepted ? 1 : 0;
            break;
          }
          default:
            // Any other phase ends the drag without a drop.
            if (GetDragStatus().Source != nullptr) DragFinish(false);
            break;
        }
      }
      break;
    case evControlMouseActivate:
      Event.Result = MouseActivate();
      break;
    default:
      break;
  }
}

void TWinControl::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TWinControl::KeyUp(uint16_t& Key, TShiftState Shift) {
  if (OnKeyUp) OnKeyUp(this, Key, Shift);
}

void TWinControl::KeyPress(char& Key) {
  if (OnKeyPress) OnKeyPress(this, Key);
}

void TWinControl::WndProc(TMessage& Message) {
  switch (Message.Msg) {
    case WM_KEYDOWN:
    case WM_KEYUP: {
      auto Key = static_cast<uint16_t>(Message.WParam);
      const TShiftState Shift = KeyDataToShiftState(Message.LParam);
      if (Message.Msg == WM_KEYDOWN)
        KeyDown(Key, Shift);
      else
        KeyUp(Key, Shift);
      // A handler swallows the key by setting it to 0. A key it replaced with another goes on in
      // WParam, and the handlers further along see the new one.
      if (Key == 0) {
        Message.Result = 1;
        return;
      }
      Message.WParam = Key;
      break;
    }
    case CM_INVALIDATE: {
      TRect R;
      // The parameters hold either a rectangle or a request for the whole area. The message ends
      // here and does not reach the class's handlers.
      if (InvalidateParamsToRect(Message.WParam, Message.LParam, R))
        InvalidateRect(R);
      else
        Invalidate();
      return;
    }
    case WM_CHAR: {
      char C = static_cast<char>(Message.WParam);
      KeyPress(C);
      if (C == 0) {
        Message.Result = 1;
        return;
      }
      // The cast through an unsigned byte stops sign extension: where char is signed, 0xE9 is -23
      // and would otherwise fill the upper bits of WParam.
      Message.WParam = static_cast<uint8_t>(C);
      break;
    }
    case CM_ENTER:
      DoEnter();
      break;
    case CM_EXIT:
      DoExit();
      break;
    case CM_SYSCOLORCHANGE:
      // This control's own handling first, then its controls', each of
      // which passes it further down.
      TControl::WndProc(Message);
      // The count is read again in each round, so a handler that removes controls does not lead
      // the loop past the end.
      for (int32_t I = 0; I < GetControlCount(); ++I) GetControl(I)->Perform(CM_SYSCOLORCHANGE);
      return;
    default:
      break;
  }
  TControl::WndProc(Message);
}

// --- TGraphicControl and TCustomControl

TGraphicControl::TGraphicControl(TComponent* Owner) : TControl(Owner) { FCanvas.SetControl(this); }

// Done here and not left to ~TControl, so that no paint event can reach the control after its
// Paint is gone.
TGraphicControl::~TGraphicControl() { DestroyGraphicView(); }

// The view belongs to the old parent's view, so it is dropped before the move and made anew under
// the new parent, if that one can hold it.
void TGraphicControl::SetParent(TWinControl* Value) {
  if (Value == GetParent()) return;
  DestroyGraphicView();
  TControl::SetParent(Value);
  UpdateGraphicView();
}

void TGraphicControl::BindToView() {
  TControl::BindToView();
  BindEventHandler(TEventMethod(this, &TGraphicControl::HandleViewEvent), GetHandle());
}

// Brings the view in line with the parent: makes one if the parent's view can hold it, drops it if
// not, and otherwise leaves things alone. It may therefore be called at any time, as HandleNeeded
// and SetParent do.
void TGraphicControl::UpdateGraphicView() {
  // A handle that was not made here came from outside, and is neither replaced nor disposed.
  if (GetHandle() != nullptr && !FOwnsView) return;
  TWinControl* Parent = GetParent();
  // An owner-drawn view holds no views: its paint paints the control.
  const bool Holds = Parent != nullptr && Parent->HandleAllocated() &&
                     ObjectGetIntegerProp(Parent->GetHandle(), prControlOwnerDrawn) == 0;
  if (!Holds) {
    DestroyGraphicView();
    return;
  }
  if (FOwnsView) return;
  // An owner-drawn view with a GdkWindow of its own: GTK stacks views with
  // GdkWindows by their windows' order and draws the others below them all,
  // so only such a view can lie between windowed siblings.
  OVHandle View = OVControlCreate(RectToCGRect(GetBoundsRect()));
  if (View == nullptr) return;  // no window server: the control stays without a view
  OVControlSetParent(View, Parent->GetHandle(), Parent->ViewAbove(this));
  if (ObjectGetPointerProp(View, prControlParent) == nullptr) {
    // A parent view that takes no views (a tab view): nothing shows the
    // control, as before it had one.
    OVObjectDispose(View);
    return;
  }
  // Nothing of the control refers to the view until the parent has taken it, so the early returns
  // above leave the control as it was, painted through PaintInParent.
  SetHandle(View);
  FOwnsView = true;
  ObjectSetObjectProp(View, prReference, this);
  BindEventHandler(TEventMethod(this, &TGraphicControl::HandleViewEvent), View);
  ObjectSetIntegerProp(View, prControlAnchors, ControlsViewAnchors(*this));
  ObjectSetBoolProp(View, prControlVisible, GetVisible());
}

// Only a view made by UpdateGraphicView is disposed; FOwnsView is cleared with the handle, so a
// second call does nothing.
void TGraphicControl::DestroyGraphicView() {
  if (!FOwnsView) return;
  OVHandle View = GetHandle();
  SetHandle(nullptr);
  FOwnsView = false;
  ObjectSetObjectProp(View, prReference, nullptr);
  OVObjectDispose(View);
}

void TGraphicControl::HandleViewEvent(TEventData& Event) {
  if (DeliverPostedEvent(Event)) return;
  switch (Event.EventId) {
    case evControlPaint: {
      int64_t Context = 0;
      OVObjectGetProp(GetHandle(), prControlGraphicsContext, 0, &Context, sizeof(Context));
      if (Context == 0) break;
      // The canvas holds the paint's context for the call only.
      FCanvas.SetPaintContext(reinterpret_cast<_cairo*>(Context));
      try {
        Paint();
      } catch (...) {
        FCanvas.SetPaintContext(nullptr);
        throw;
      }
      FCanvas.SetPaintContext(nullptr);
      break;
    }
    case evControlMouseActivate:
      if (GetParent() != nullptr) Event.Result = MouseActivate();
      break;
    default:
      break;
  }
}

void TGraphicControl::Invalidate() {
  if (GetHandle() != nullptr)
    OVControlInvalidate(GetHandle(), nullptr);
  else
    TControl::Invalidate();
}

void TGraphicControl::InvalidateRect(const TRect& R) {
  if (GetHandle() == nullptr) {
    TControl::InvalidateRect(R);
    return;
  }
  const CGRect Area = RectToCGRect(R);
  OVControlInvalidate(GetHandle(), &Area);
}

void TGraphicControl::BoundsChanged() {
  if (GetHandle() != nullptr && !(ObjectGetRectProp(GetHandle(), prControlBounds) == GetBoundsRect()))
    ObjectSetRectProp(GetHandle(), prControlBounds, GetBoundsRect());
}

void TGraphicControl::AnchorsChanged() {
  if (GetHandle() != nullptr) ObjectSetIntegerProp(GetHandle(), prControlAnchors, ControlsViewAnchors(*this));
}

void TGraphicControl::VisibleChanged() {
  // A view is shown or hidden by its own property. Without one, the parent has to repaint the
  // place.
  if (GetHandle() != nullptr)
    ObjectSetBoolProp(GetHandle(), prControlVisible, GetVisible());
  else
    TControl::VisibleChanged();
}

void TGraphicControl::PaintInParent(TCanvas& ParentCanvas) {
  auto* Parent = dynamic_cast<TControlCanvas*>(&ParentCanvas);
  // Only the canvas of a running paint has a cairo context to share.
  if (Parent == nullptr || !Parent->IsPainting()) return;
  // The same context, moved to the control's place and clipped to it.
  _cairo* Context = Parent->GetPaintContext();
  const TRect R = GetBoundsRect();
  // The save is matched by a restore on both ways out, so the shift and the clip of one child do
  // not reach the next one or the parent's own drawing.
  cairo_save(Context);
  // After the shift Paint works from 0, 0 as it does in a view of its own, so the same code serves
  // both cases.
  cairo_translate(Context, R.Left, R.Top);
  cairo_rectangle(Context, 0, 0, R.Width(), R.Height());
  cairo_clip(Context);
  FCanvas.SetPaintContext(Context, Parent->GetBackingScaleFactor());
  try {
    Paint();
  } catch (...) {
    FCanvas.SetPaintContext(nullptr);
    cairo_restore(Context);
    throw;
  }
  FCanvas.SetPaintContext(nullptr);
  cairo_restore(Context);
}

// The style is changed on a copy and written back, which keeps whatever the base constructors put
// in it.
TCustomControl::TCustomControl(TComponent* Owner) : TWinControl(Owner) {
  FCanvas.SetControl(this);
  TControlStyle Style = GetControlStyle();
  Style.Include(csCustomControl);
  SetControlStyle(Style);
}

OVHandle TCustomControl::CreateNativeView(const CGRect& Bounds) { return OVControlCreate(Bounds); }

void TCustomControl::PaintHandler(_cairo* Context) {
  // The canvas holds the paint's context for the call only.
  FCanvas.SetPaintContext(Context);
  try {
    Paint();
    // Children without a view are painted after Paint and so lie over what the control draws
    // itself.
    PaintControls(FCanvas);
  } catch (...) {
    FCanvas.SetPaintContext(nullptr);
    throw;
  }
  FCanvas.SetPaintContext(nullptr);
}

// --- lookups and hooks

TControl* FindControl(OVHandle Handle) {
  if (Handle == nullptr) return nullptr;
  return static_cast<TControl*>(ObjectGetPointerProp(Handle, prReference));
}

// Sizes are used unscaled: this and its inverse give the value back as it is, and the control
// plays no part.
int32_t ScaleDpiValue(int32_t Value, TControl*) { return Value; }

int32_t UnscaleDpiValue(int32_t Value, TControl*) { return Value; }

// Makes the classes known by name, each with its base, so that properties can be reached by name.
// A value set that way goes through the listed setter and has the same effects as one set in code.
void RegisterControlsClasses() {
  RegisterClassInfo<TControl, TComponent>("TControl")
      .AddProperty("Left", &TControl::GetLeft, &TControl::SetLeft)
      .AddProperty("Top", &TControl::GetTop, &TControl::SetTop)
      .AddProperty("Width", &TControl::GetWidth, &TControl::SetWidth)
      .AddProperty("Height", &TControl::GetHeight, &TControl::SetHeight)
      .AddProperty("Visible", &TControl::GetVisible, &TControl::SetVisible)
      .AddProperty("Enabled", &TControl::GetEnabled, &TControl::SetEnabled)
      .AddProperty("Hint", &TControl::GetHint, &TControl::SetHint)
      .AddProperty("HelpContext", &TControl::GetHelpContext, &TControl::SetHelpContext);
  RegisterClassInfo<TWinControl, TControl>("TWinControl")
      .AddProperty("TabStop", &TWinControl::GetTabStop, &TWinControl::SetTabStop)
      .AddProperty("TabOrder", &TWinControl::GetTabOrder, &TWinControl::SetTabOrder);
  RegisterClassInfo<TGraphicControl, TControl>("TGraphicControl");
  RegisterClassInfo<TCustomControl, TWinControl>("TCustomControl");
  RegisterClassInfo<TScrollingWinControl, TWinControl>("TScrollingWinControl");
}
