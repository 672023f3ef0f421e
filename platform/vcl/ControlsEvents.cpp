// The window events of the class library's controls (platform/vcl/
// Controls.h): mouse and key records of a window become message records
// under the Windows numbers, offered to the message hook first, then sent to
// the control under the pointer (or the capture control) or to the focused
// control; and the scroll bars of a scrolling control, whose scroll event
// becomes WM_HSCROLL and WM_VSCROLL.

#include <algorithm>
#include <cmath>
#include <utility>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/rtl/CodePages.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/MessagesInput.h"

namespace {

TMessageHook ControlsMessageHook = nullptr;
TControl* ControlsOfferedTarget = nullptr;

}  // namespace

TMessageHook SetMessageHook(TMessageHook Hook) {
  const TMessageHook Former = ControlsMessageHook;
  ControlsMessageHook = Hook;
  return Former;
}

TControl* GetOfferedMessageTarget() { return ControlsOfferedTarget; }

void TWinControl::AttachWindow(OVHandle Window) {
  FWindow = Window;
  if (Window != nullptr) {
    BindEventHandler(TEventMethod(this, &TWinControl::HandleWindowEvent), Window);
    RegisterDragRoot(this);
  } else {
    UnregisterDragRoot(this);
  }
}

bool TWinControl::DeliverInputMessage(TControl* Target, TMessage& Message, OVHandle) {
  const bool Offered = Message.Msg == WM_KEYDOWN || Message.Msg == WM_MOUSEMOVE || Message.Msg == WM_NCMOUSEMOVE ||
                       Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_RBUTTONDOWN ||
                       Message.Msg == WM_MBUTTONDOWN || Message.Msg == WM_NCLBUTTONDOWN ||
                       Message.Msg == WM_NCRBUTTONDOWN || Message.Msg == WM_NCMBUTTONDOWN;
  if (Offered && ControlsMessageHook != nullptr) {
    // Restored, not cleared: a hook may run a nested loop that offers more.
    TControl* const Former = ControlsOfferedTarget;
    ControlsOfferedTarget = Target;
    bool Taken = false;
    try {
      Taken = ControlsMessageHook(Message, Target);
    } catch (...) {
      ControlsOfferedTarget = Former;
      throw;
    }
    ControlsOfferedTarget = Former;
    if (Taken) return true;
  }
  if (Target != nullptr) Target->CallWindowProc(Message);
  return false;
}

void TWinControl::HandleWindowEvent(TEventData& Event) {
  if (DeliverPostedEvent(Event)) return;
  switch (Event.EventId) {
    case evKeyDown:
    case evKeyUp:
      if (Event.Data != nullptr) WindowKey(*static_cast<const OVKeyEvent*>(Event.Data), Event.EventId == evKeyDown, Event);
      break;
    case evWindowMouse:
      if (Event.Data != nullptr) WindowMouse(*static_cast<const OVMouseEvent*>(Event.Data), Event);
      break;
    case evWindowGesture:
      if (Event.Data != nullptr) WindowGesture(*static_cast<const OVGestureEvent*>(Event.Data), Event);
      break;
    case evWindowTextInput:
      if (Event.Data != nullptr) WindowTextInput(static_cast<const char*>(Event.Data));
      Event.Result = 1;
      break;
    case evWindowMoved:
      // The frame, and the content's size that comes with it (also when
      // only the content changed: a frame guessed before the window manager
      // framed the window).
      if (HandleAllocated()) {
        ReadBoundsBack();
        Realign();
      }
      break;
    default:
      break;
  }
}

void TWinControl::WindowMouse(const OVMouseEvent& Mouse, TEventData& Event) {
  RecordEventModifierFlags(static_cast<uint32_t>(Mouse.shiftState & 0xF));
  const TPoint P = CGPointToPoint(Mouse.position);
  const WPARAM Keys = ShiftBitsToKeys(Mouse.shiftState);
  const auto Button = static_cast<uint32_t>(std::clamp<int64_t>(Mouse.button, 0, 2));
  TMessage Message{0, Keys, 0, 0};
  // The capture control gets every mouse message as a client message, also
  // over the title bar and from another window (a tool window's own move
  // goes on while the pointer is over a document window or the window that
  // took its place).
  TControl* Target = TControl::GetCaptureControl();
  if (P.Y < 0 && Target == nullptr) {
    // The title bar of a tool window: non-client messages at screen
    // coordinates with the caption hit-test. A handler that answers a
    // non-zero Result consumes the press (the toolkit's own title-bar drag
    // does not start).
    if (Mouse.kind != 0 && Mouse.kind != 2) return;
    Message.Msg = Mouse.kind == 0 ? WM_NCLBUTTONDOWN + 3 * Button : WM_NCMOUSEMOVE;
    Message.WParam = 2;  // HTCAPTION
    Message.LParam = PointToLParam(ClientToScreen(P));
    if (DeliverInputMessage(this, Message, FWindow) || Message.Result != 0) Event.Result = 1;
    return;
  }
  if (Target == nullptr) Target = FindControlAt(P);
  if (TControl* Drag = GetDragStatus().Source; Drag != nullptr && ContainsControl(Drag)) Target = Drag;
  const TPoint Local = Target->ScreenToClient(ClientToScreen(P));
  switch (Mouse.kind) {
    case 0:
      Message.Msg = ((Mouse.shiftState & OVShiftDoubleClick) != 0 ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN) + 3 * Button;
      break;
    case 1:
      Message.Msg = WM_LBUTTONUP + 3 * Button;
      break;
    case 2:
      Message.Msg = WM_MOUSEMOVE;
      break;
    default: {
      // One message per wheel that moved; a handler that answers non-zero
      // keeps the framework from scrolling.
      for (const auto& [Msg, Amount] : {std::pair{uint32_t(WM_MOUSEWHEEL), Mouse.delta.y},
                                        std::pair{uint32_t(WM_MOUSEHWHEEL), Mouse.delta.x}}) {
        const auto Delta = static_cast<int32_t>(std::lround(std::clamp(Amount * 120, -32768.0, 32767.0)));
        if (Delta == 0) continue;
        TMessage Wheel{Msg, (Keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(Delta)) << 16),
                       PointToLParam(ClientToScreen(P)), 0};
        if (DeliverInputMessage(Target, Wheel, FWindow) || Wheel.Result != 0) Event.Result = 1;
      }
      return;
    }
  }
  Message.LParam = PointToLParam(Local);
  if (DeliverInputMessage(Target, Message, FWindow)) Event.Result = 1;
  // A press its control answered non-zero is swallowed: the view under it
  // never sees it (a list box's owner vetoed it).
  if (Mouse.kind == 0 && Message.Result != 0) Event.Result = 1;
}

void TWinControl::WindowGesture(const OVGestureEvent& Gesture, TEventData& Event) {
  RecordEventModifierFlags(static_cast<uint32_t>(Gesture.shiftState & 0xF));
  if (Gesture.kind < gkBegin || Gesture.kind > gkRotate) return;
  TGestureMessage Info;
  Info.Kind = static_cast<TGestureKind>(Gesture.kind);
  Info.Position = CGPointToPoint(Gesture.position);
  Info.Value = Gesture.value;
  if (Perform(WM_GESTURE, 0, reinterpret_cast<LPARAM>(&Info)) != 0) Event.Result = 1;
}

TWinControl* TWinControl::FocusedTarget() {
  if (FWindow != nullptr) {
    OVHandle Active = nullptr;
    OVObjectGetProp(FWindow, prWindowActiveControl, 0, &Active, sizeof(Active));
    if (auto* Focused = dynamic_cast<TWinControl*>(FindControl(Active)); Focused != nullptr && ContainsControl(Focused))
      return Focused;
  }
  return this;
}

void TWinControl::WindowTextInput(const char* Text) {
  TWinControl* Target = FocusedTarget();
  const std::string_view All(Text);
  for (size_t I = 0; I < All.size();) {
    uint32_t C = 0;
    if (!DecodeUTF8(All, I, C)) continue;
    TMessage Char{C < 0x80 ? uint32_t(WM_CHAR) : uint32_t(WM_UNICHAR), static_cast<WPARAM>(C), 0, 0};
    DeliverInputMessage(Target, Char, FWindow);
  }
}

void TWinControl::WindowKey(const OVKeyEvent& Key, bool Down, TEventData& Event) {
  RecordEventModifierFlags(static_cast<uint32_t>(Key.shiftState & 0xF));
  TWinControl* Target = FocusedTarget();
  // The shift state rides in LParam's upper half (the framework's bits).
  const LPARAM Flags = ShiftBitsToKeyData(Key.shiftState);
  TMessage Message{Down ? uint32_t(WM_KEYDOWN) : uint32_t(WM_KEYUP), static_cast<WPARAM>(Key.virtualKey), Flags, 0};
  if (DeliverInputMessage(Target, Message, FWindow) || Message.Result != 0) {
    Event.Result = 1;
    return;
  }
  if (Down && Key.character != 0) {
    TMessage Char{WM_CHAR, static_cast<WPARAM>(Key.character & 0xFF), Flags, 0};
    DeliverInputMessage(Target, Char, FWindow);
    if (Char.Result != 0) Event.Result = 1;
  }
}

// --- scroll bars

TScrollingWinControl::TScrollingWinControl(TComponent* Owner)
    : TWinControl(Owner), FHorzScrollBar(this, sbHorizontal), FVertScrollBar(this, sbVertical) {}

OVHandle TScrollingWinControl::CreateNativeView(const CGRect& Bounds) {
  return OVControlCreateScrollingControl(0, Bounds);
}

void TScrollingWinControl::AttachHandle(OVHandle Handle) {
  TWinControl::AttachHandle(Handle);
  FHorzScrollBar.Apply();
  FVertScrollBar.Apply();
  UpdateScrollBars();
}

void TScrollingWinControl::SetAutoScroll(bool Value) {
  if (Value == FAutoScroll) return;
  FAutoScroll = Value;
  CalcAutoRange();
}

void TScrollingWinControl::AlignControls(TControl* Control, TRect& Rect) {
  TWinControl::AlignControls(Control, Rect);
  CalcAutoRange();
}

void TScrollingWinControl::CalcAutoRange() {
  if (!FAutoScroll) return;
  // 64 bits: places and sizes of any value add up without overflow.
  int64_t Width = 0, Height = 0, RightMargin = 0, BottomMargin = 0;
  for (int32_t I = 0; I < GetControlCount(); ++I) {
    const TControl* C = GetControl(I);
    if (!C->GetVisible()) continue;
    const TAnchors A = C->GetAnchors();
    switch (C->GetAlign()) {
      case alNone:
        // A control anchored to the right (bottom) edge follows the
        // client's size, which the range would make grow without end.
        if (!A.Contains(akRight)) Width = std::max<int64_t>(Width, int64_t(C->GetLeft()) + C->GetWidth());
        if (!A.Contains(akBottom)) Height = std::max<int64_t>(Height, int64_t(C->GetTop()) + C->GetHeight());
        break;
      case alLeft:
        Width = std::max<int64_t>(Width, int64_t(C->GetLeft()) + C->GetWidth());
        break;
      case alTop:
        Height = std::max<int64_t>(Height, int64_t(C->GetTop()) + C->GetHeight());
        break;
      case alRight:
        RightMargin += C->GetWidth();
        break;
      case alBottom:
        BottomMargin += C->GetHeight();
        break;
      default:
        break;
    }
  }
  auto Apply = [](TControlScrollBar& Bar, int64_t Extent) {
    const auto Range = static_cast<int32_t>(std::clamp<int64_t>(Extent + Bar.GetMargin(), 0, INT32_MAX));
    if (Bar.GetRange() != Range) Bar.SetRange(Range);
  };
  Apply(FHorzScrollBar, Width + RightMargin);
  Apply(FVertScrollBar, Height + BottomMargin);
}

void TScrollingWinControl::AttachContentHandle() {
  if (FContentHandle != nullptr || !HandleAllocated()) return;
  FContentHandle = OVControlCreateFromScrollContent(GetHandle());
  if (FContentHandle == nullptr) return;
  ObjectSetObjectProp(FContentHandle, prReference, this);
  BindEventHandler(TEventMethod(this, &TScrollingWinControl::HandleContentEvent), FContentHandle);
}

void TScrollingWinControl::DetachContentHandle() {
  if (FContentHandle == nullptr) return;
  OVHandle Content = FContentHandle;
  FContentHandle = nullptr;
  ObjectSetObjectProp(Content, prReference, nullptr);
  OVObjectDispose(Content);
}

void TScrollingWinControl::HandleContentEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evControlPaint: {
      int64_t Context = 0;
      OVObjectGetProp(FContentHandle, prControlGraphicsContext, 0, &Context, sizeof(Context));
      if (Context != 0) PaintHandler(reinterpret_cast<_cairo*>(Context));
      break;
    }
    case evControlMouseActivate:
      Event.Result = MouseActivate();
      break;
    default:
      break;
  }
}

void TScrollingWinControl::HandleEvent(TEventData& Event) {
  if (Event.EventId != evScrolled || !HandleAllocated()) {
    TWinControl::HandleEvent(Event);
    return;
  }
  // Both positions are taken before either message goes, so that a handler
  // reading the other bar finds it current.
  const bool Horizontal = FHorzScrollBar.TakeViewPosition();
  const bool Vertical = FVertScrollBar.TakeViewPosition();
  auto Request = [](const TControlScrollBar& Bar) {
    const auto Position = static_cast<uint16_t>(Bar.GetPosition());
    return static_cast<WPARAM>(SB_THUMBPOSITION) | (static_cast<WPARAM>(Position) << 16);
  };
  if (Horizontal) Perform(WM_HSCROLL, Request(FHorzScrollBar));
  if (Vertical && HandleAllocated()) Perform(WM_VSCROLL, Request(FVertScrollBar));
}

void TScrollingWinControl::UpdateScrollBars() {
  if (!HandleAllocated()) return;
  const int32_t Bars = (FHorzScrollBar.GetVisible() ? 1 : 0) | (FVertScrollBar.GetVisible() ? 2 : 0);
  ObjectSetIntegerProp(GetHandle(), prScrollBars, Bars);
}

// The range as set: the view's document is at least 1 pixel (GTK's size
// request turns 0 into 1) and may be larger than the range, as large as
// the clip, while the range stays what the control asked for.
int32_t TControlScrollBar::GetRange() const { return FRange; }

void TControlScrollBar::SetRange(int32_t Value) {
  FRange = std::max(0, Value);
  if (FControl->HandleAllocated())
    ObjectSetIntegerProp(FControl->GetHandle(), FKind == sbHorizontal ? prScrollWidth : prScrollHeight, FRange);
}

int32_t TControlScrollBar::GetPosition() const {
  if (FControl->HandleAllocated())
    return ObjectGetIntegerProp(FControl->GetHandle(), FKind == sbHorizontal ? prScrollX : prScrollY);
  return FPosition;
}

void TControlScrollBar::SetPosition(int32_t Value) {
  FPosition = std::max(0, Value);
  if (FControl->HandleAllocated())
    ObjectSetIntegerProp(FControl->GetHandle(), FKind == sbHorizontal ? prScrollX : prScrollY, FPosition);
}

void TControlScrollBar::SetVisible(bool Value) {
  FVisible = Value;
  FControl->UpdateScrollBars();
}

bool TControlScrollBar::TakeViewPosition() {
  if (!FControl->HandleAllocated()) return false;
  const int32_t Now = GetPosition();
  if (Now == FPosition) return false;
  FPosition = Now;
  return true;
}

void TControlScrollBar::Apply() {
  SetRange(FRange);
  SetPosition(FPosition);
}
