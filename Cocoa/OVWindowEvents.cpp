// The offering: key, mouse and gesture events of a window handed to the
// program as records before GTK dispatches them.
#include "Cocoa/OVWindow.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVKeys.h"

// --- pure rules -----------------------------------------------------------------

OVModifierChange OVModifierChangeFor(uint32_t Previous, uint32_t Current) {
  static constexpr struct {
    uint32_t Mask;
    int64_t VirtualKey;
  } Order[] = {{GDK_SHIFT_MASK, 16}, {GDK_CONTROL_MASK, 17}, {GDK_MOD1_MASK, 18}};
  for (const auto& M : Order)
    if (((Previous ^ Current) & M.Mask) != 0) return {(Current & M.Mask) != 0 ? evKeyDown : evKeyUp, M.VirtualKey};
  return {};
}

uint32_t OVModifierMaskOfKey(guint Keyval) {
  switch (Keyval) {
    case GDK_KEY_Shift_L:
    case GDK_KEY_Shift_R:
      return GDK_SHIFT_MASK;
    case GDK_KEY_Control_L:
    case GDK_KEY_Control_R:
      return GDK_CONTROL_MASK;
    case GDK_KEY_Alt_L:
    case GDK_KEY_Alt_R:
    case GDK_KEY_Meta_L:
    case GDK_KEY_Meta_R:
      return GDK_MOD1_MASK;
    case GDK_KEY_Super_L:
    case GDK_KEY_Super_R:
    case GDK_KEY_Hyper_L:
    case GDK_KEY_Hyper_R:
      return GDK_SUPER_MASK | GDK_MOD4_MASK;
    case GDK_KEY_Caps_Lock:
      return GDK_LOCK_MASK;
    default:
      return 0;
  }
}

int64_t OVWindows1252FromKeyval(guint Keyval) {
  // Windows-1252 0x80..0x9F; 0 where the code page has no character.
  static constexpr uint16_t High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                        0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  const gunichar C = gdk_keyval_to_unicode(Keyval);
  if (C == 0) return 0;
  if (C < 0x80 || (C >= 0xA0 && C <= 0xFF)) return static_cast<int64_t>(C);
  for (int I = 0; I < 32; ++I)
    if (High[I] != 0 && High[I] == C) return 0x80 + I;
  return 0;
}

int OVMouseTracker::countClick(const OVMouseInput& Input) {
  const bool Near = std::fabs(Input.Position.x - fLastPosition.x) <= fDoubleClickDistance &&
                    std::fabs(Input.Position.y - fLastPosition.y) <= fDoubleClickDistance;
  const bool Soon = Input.Time >= fLastTime && Input.Time - fLastTime < fDoubleClickTime;
  fClickCount = fClickCount > 0 && Input.Button == fLastButton && Near && Soon ? fClickCount + 1 : 1;
  fLastButton = Input.Button;
  fLastTime = Input.Time;
  fLastPosition = Input.Position;
  return fClickCount;
}

bool OVMouseTracker::offer(const OVMouseInput& Input, OVMouseEvent& Record) {
  Record = OVMouseEvent{};
  const int64_t Bit = Input.Button == 0 ? OVShiftLeftButton : Input.Button == 1 ? OVShiftRightButton : OVShiftOtherButton;
  int64_t Extra = 0;
  switch (Input.Kind) {
    case OVMouseInput::MultiPress:
      // GDK's own double and triple presses follow a press that was counted.
      return false;
    case OVMouseInput::Press: {
      const int Count = countClick(Input);
      if (Input.Button == 0) {
        // Decided from the state before the press: the window manager
        // activates the window after it.
        if (!Input.WindowIsKey && !Input.AcceptsFirstClick) {
          fIgnoredFirstMouse = true;
          return false;
        }
        if (fIgnoredFirstMouse) {
          fIgnoredFirstMouse = false;
          if (Count > 1) return false;
        }
      }
      fButtonState |= Bit;
      Record.kind = 0;
      if (Count > 1) Extra = OVShiftDoubleClick;
      break;
    }
    case OVMouseInput::Release:
      if (Input.Button == 0 && fIgnoredFirstMouse) return false;
      fButtonState &= ~Bit;
      Record.kind = 1;
      break;
    case OVMouseInput::Motion:
      if (!Input.ButtonsHeld) fButtonState = 0;
      Record.kind = 2;
      break;
    case OVMouseInput::Wheel:
      Record.kind = 3;
      Record.delta = Input.Delta;
      break;
  }
  Record.button = Input.Button;
  Record.shiftState = Input.Modifiers | fButtonState | Extra;
  Record.position = Input.Position;
  return true;
}

// --- the offering -------------------------------------------------------------------

namespace {

const GdkEvent* PostedEvent = nullptr;

// The widget a press lands on. GDK names the GdkWindow under the pointer,
// whose owner is the event's widget; widgets without a GdkWindow of their own
// draw into their parent's, so below the owner the topmost mapped one of
// those under (X, Y) (Top's coordinates) is taken, as far down as they go.
// Widgets with a GdkWindow of their own are left out there: one under the
// point would have been named by the event itself.
GtkWidget* OVWindowEventsHitView(GtkWidget* Top, GtkWidget* Widget, int X, int Y) {
  if (!GTK_IS_CONTAINER(Widget)) return Widget;
  struct THit {
    GtkWidget* Top;
    int X, Y;
    GtkWidget* Found;  // the last one found: containers list their children bottom first
  } Hit{Top, X, Y, nullptr};
  gtk_container_forall(
      GTK_CONTAINER(Widget),
      [](GtkWidget* Child, gpointer Data) {
        auto* H = static_cast<THit*>(Data);
        if (!gtk_widget_get_mapped(Child) || gtk_widget_get_has_window(Child)) return;
        int CX = 0, CY = 0;
        if (!gtk_widget_translate_coordinates(H->Top, Child, H->X, H->Y, &CX, &CY)) return;
        if (CX >= 0 && CY >= 0 && CX < gtk_widget_get_allocated_width(Child) &&
            CY < gtk_widget_get_allocated_height(Child))
          H->Found = Child;
      },
      &Hit);
  return Hit.Found != nullptr ? OVWindowEventsHitView(Top, Hit.Found, X, Y) : Widget;
}

bool OVWindowEventsIsMouse(GdkEventType Type) {
  switch (Type) {
    case GDK_BUTTON_PRESS:
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
    case GDK_BUTTON_RELEASE:
    case GDK_MOTION_NOTIFY:
    case GDK_SCROLL:
      return true;
    default:
      return false;
  }
}

int OVWindowEventsButton(guint Button) { return Button == 1 ? 0 : Button == 3 ? 1 : 2; }

// Same event: the same object with the same content, seen again while it is
// dispatched. Events without a time (made by a program) are never taken for
// an earlier one.
bool OVWindowEventsSame(const GdkEvent* A, const GdkEvent* B) {
  if (A == nullptr || B == nullptr || A->type != B->type) return false;
  const guint32 Time = gdk_event_get_time(A);
  if (Time == GDK_CURRENT_TIME || Time != gdk_event_get_time(B) || A->any.window != B->any.window) return false;
  double AX = 0, AY = 0, BX = 0, BY = 0;
  gdk_event_get_root_coords(A, &AX, &AY);
  gdk_event_get_root_coords(B, &BX, &BY);
  if (AX != BX || AY != BY) return false;
  if (A->type == GDK_KEY_PRESS || A->type == GDK_KEY_RELEASE)
    return A->key.hardware_keycode == B->key.hardware_keycode && A->key.keyval == B->key.keyval;
  if (A->type == GDK_BUTTON_PRESS || A->type == GDK_BUTTON_RELEASE) return A->button.button == B->button.button;
  return true;
}

}  // namespace

bool OVWindow::isPostedEvent(const GdkEvent* Event) { return Event != nullptr && Event == PostedEvent; }

bool OVWindow::windowDidReceiveEvent(GdkEvent* Event) {
  if (Event == nullptr || fClosed || isPostedEvent(Event)) return false;
  const GdkEventType Type = Event->type;
  const bool Key = Type == GDK_KEY_PRESS || Type == GDK_KEY_RELEASE;
  const bool Gesture = Type == GDK_TOUCHPAD_PINCH;
  if (!Key && !Gesture && !OVWindowEventsIsMouse(Type)) return false;
  if (OVWindowEventsSame(Event, fLastEvent)) return false;
  if (fLastEvent != nullptr) gdk_event_free(fLastEvent);
  fLastEvent = gdk_event_copy(Event);
  // The handler may dispose of the handle; it lives to the end of the offer.
  retain();
  bool Handled;
  if (Key)
    Handled = offerKey(&Event->key);
  else if (Gesture)
    Handled = offerGesture(Event);
  else
    Handled = offerMouse(Event);
  release();
  return Handled;
}

bool OVWindow::offerKey(GdkEventKey* Event) {
  const bool Press = Event->type == GDK_KEY_PRESS;
  const uint32_t Mask = OVModifierMaskOfKey(Event->keyval);
  if (Mask != 0) {
    // A modifier key: which of Shift, Command and Option changed.
    constexpr uint32_t Relevant = GDK_SHIFT_MASK | GDK_CONTROL_MASK | GDK_MOD1_MASK | GDK_SUPER_MASK | GDK_MOD4_MASK;
    uint32_t Current = Event->state & Relevant;
    Current = Press ? (Current | Mask) : (Current & ~Mask);
    const OVModifierChange Change = OVModifierChangeFor(fCurrentModifierFlags, Current);
    fCurrentModifierFlags = Current;
    if (Change.EventId == 0) return false;
    OVKeyEvent Record{Change.VirtualKey, 0, OVShiftStateFromModifiers(GdkModifierType(Current))};
    return sendEvent(Change.EventId, &Record) == 1;
  }
  // A focused text field's own editing keys (Ctrl+A selects its text) come
  // before the window's shortcuts.
  if (OVKeyGoesToTextField(Event)) return false;
  OVKeyEvent Record{OVVirtualKeyFromEvent(Event), OVWindows1252FromKeyval(Event->keyval),
                    OVShiftStateFromModifiers(GdkModifierType(Event->state))};
  if (syncInputMethod() && (Event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) == 0) {
    // A view that takes text input: the key goes to the program first (its
    // shortcuts, the editing keys), then to the input method, whose
    // committed text comes as event 1014, whole (a dead key and its letter,
    // a composed character); control characters (Return, Tab, Backspace)
    // still come with the key.
    const bool Printable = Record.character >= 32 && Record.character != 127;
    if (Printable) Record.character = 0;
    if (Record.virtualKey != 0 && sendEvent(Press ? evKeyDown : evKeyUp, &Record) == 1) return true;
    if (gtk_im_context_filter_keypress(fInputMethod, Event) != FALSE) return true;
    if (!Press || !Printable) return false;
    // An input method that lets a printable key pass: the key's character.
    char Text[8] = {};
    g_unichar_to_utf8(gdk_keyval_to_unicode(Event->keyval), Text);
    sendEvent(evWindowTextInput, Text);
    return true;
  }
  if (Record.virtualKey == 0) return false;
  return sendEvent(Press ? evKeyDown : evKeyUp, &Record) == 1;
}

bool OVWindow::syncInputMethod() {
  const bool Wants = OVViewTakesTextInput(activeView());
  if (Wants && fInputMethod == nullptr) {
    fInputMethod = gtk_im_multicontext_new();
    // The views draw no preedit text: the input method shows what is being
    // composed in a window of its own.
    gtk_im_context_set_use_preedit(fInputMethod, FALSE);
    g_signal_connect(fInputMethod, "commit", G_CALLBACK(inputMethodCommit), this);
  }
  if (Wants != fInputMethodFocused) {
    fInputMethodFocused = Wants;
    if (Wants) {
      gtk_im_context_set_client_window(fInputMethod, gtk_widget_get_window(GTK_WIDGET(fWindow)));
      gtk_im_context_focus_in(fInputMethod);
    } else {
      // A half-composed character does not follow the focus elsewhere.
      gtk_im_context_reset(fInputMethod);
      gtk_im_context_focus_out(fInputMethod);
    }
  }
  return Wants;
}

void OVWindow::inputMethodCommit(GtkIMContext*, gchar* Text, gpointer Self) {
  auto* Window = static_cast<OVWindow*>(Self);
  if (Text == nullptr || *Text == 0 || Window->fClosed) return;
  Window->retain();
  Window->sendEvent(evWindowTextInput, Text);
  Window->release();
}

CGPoint OVWindow::inToplevel(const GdkEvent* Event) const {
  CGPoint Position{};
  OVAppGetEventPosition(Event, fWindow, Position);
  return Position;
}

CGPoint OVWindow::toContent(CGPoint InToplevel) const {
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(fContent, GTK_WIDGET(fWindow), 0, 0, &X, &Y);
  return CGPoint{InToplevel.x - X, InToplevel.y - Y};
}

bool OVWindow::offerMouse(GdkEvent* Event) {
  OVMouseInput Input;
  GdkModifierType State = GdkModifierType(0);
  gdk_event_get_state(Event, &State);
  Input.Modifiers = OVShiftStateFromModifiers(State);
  Input.Time = gdk_event_get_time(Event);
  const CGPoint InToplevel = inToplevel(Event);
  Input.Position = toContent(InToplevel);
  switch (Event->type) {
    case GDK_BUTTON_PRESS: {
      Input.Kind = OVMouseInput::Press;
      Input.Button = OVWindowEventsButton(Event->button.button);
      Input.WindowIsKey = gtk_window_is_active(fWindow) != FALSE;
      if (Input.Button == 0 && !Input.WindowIsKey) {
        // The view under the press takes a first click when its control
        // lets a click activate the window and passes it on (1 or 3).
        Input.AcceptsFirstClick = false;
        GtkWidget* Named = gtk_get_event_widget(Event);
        GtkWidget* Hit =
            Named != nullptr ? OVWindowEventsHitView(GTK_WIDGET(fWindow), Named, static_cast<int>(InToplevel.x),
                                                     static_cast<int>(InToplevel.y))
                             : nullptr;
        for (GtkWidget* W = Hit; W != nullptr; W = gtk_widget_get_parent(W)) {
          if (OVHandle Control = OVAppGetWrapperForView(W)) {
            // Owner-drawn views are asked once per press and remember it.
            const int64_t Answer = OVCustomControlCast(W) != nullptr
                                       ? OVCustomControlClickActivateResult(W, Event)
                                       : Control->sendEvent(evControlMouseActivate);
            Input.AcceptsFirstClick = Answer == 1 || Answer == 3;
            break;
          }
        }
      }
      break;
    }
    case GDK_2BUTTON_PRESS:
    case GDK_3BUTTON_PRESS:
      Input.Kind = OVMouseInput::MultiPress;
      break;
    case GDK_BUTTON_RELEASE:
      Input.Kind = OVMouseInput::Release;
      Input.Button = OVWindowEventsButton(Event->button.button);
      break;
    case GDK_MOTION_NOTIFY:
      Input.Kind = OVMouseInput::Motion;
      Input.ButtonsHeld = (State & (GDK_BUTTON1_MASK | GDK_BUTTON2_MASK | GDK_BUTTON3_MASK | GDK_BUTTON4_MASK |
                                    GDK_BUTTON5_MASK)) != 0;
      break;
    case GDK_SCROLL: {
      Input.Kind = OVMouseInput::Wheel;
      // Positive deltas scroll toward the top and the left.
      double DX = 0, DY = 0;
      switch (Event->scroll.direction) {
        case GDK_SCROLL_UP:
          DY = 1;
          break;
        case GDK_SCROLL_DOWN:
          DY = -1;
          break;
        case GDK_SCROLL_LEFT:
          DX = 1;
          break;
        case GDK_SCROLL_RIGHT:
          DX = -1;
          break;
        case GDK_SCROLL_SMOOTH:
          DX = -Event->scroll.delta_x;
          DY = -Event->scroll.delta_y;
          break;
      }
      Input.Delta = CGPoint{DX, DY};
      break;
    }
    default:
      return false;
  }
  OVMouseEvent Record;
  if (!fMouse.offer(Input, Record)) return false;
  return sendEvent(evWindowMouse, &Record) == 1;
}

bool OVWindow::offerGesture(GdkEvent* Event) {
  const GdkEventTouchpadPinch& Pinch = Event->touchpad_pinch;
  OVGestureEvent Record{};
  GdkModifierType State = GdkModifierType(Pinch.state);
  Record.shiftState = OVShiftStateFromModifiers(State) | fMouse.buttonState();
  Record.position = toContent(inToplevel(Event));
  bool Handled = false;
  switch (Pinch.phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      fPinchScale = 1;
      Record.kind = 0;
      return sendEvent(evWindowGesture, &Record) == 1;
    case GDK_TOUCHPAD_GESTURE_PHASE_END:
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL:
      Record.kind = 1;
      return sendEvent(evWindowGesture, &Record) == 1;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      // GDK reports the scale since the begin and the angle step; records
      // carry the magnification step and the rotation in degrees.
      if (Pinch.scale != fPinchScale) {
        Record.kind = 2;
        Record.value = Pinch.scale - fPinchScale;
        fPinchScale = Pinch.scale;
        Handled = sendEvent(evWindowGesture, &Record) == 1;
      }
      if (Pinch.angle_delta != 0) {
        Record.kind = 3;
        Record.value = Pinch.angle_delta * 180 / G_PI;
        Handled = (sendEvent(evWindowGesture, &Record) == 1) || Handled;
      }
      return Handled;
  }
  return false;
}

void OVWindow::postMouseEvent(const OVMouseEvent& Record) {
  GdkWindow* Target = gtk_widget_get_window(GTK_WIDGET(fWindow));
  if (Target == nullptr) return;
  GdkEventType Type;
  const guint Button = Record.button == 0 ? 1 : Record.button == 1 ? 3 : 2;
  guint State = OVModifiersFromShiftState(Record.shiftState);
  if (Record.kind == 0)
    Type = GDK_BUTTON_PRESS;
  else if (Record.kind == 1)
    Type = GDK_BUTTON_RELEASE;
  else
    Type = GDK_MOTION_NOTIFY;
  if ((Record.shiftState & OVShiftLeftButton) != 0) State |= GDK_BUTTON1_MASK;
  if ((Record.shiftState & OVShiftRightButton) != 0) State |= GDK_BUTTON3_MASK;
  if ((Record.shiftState & OVShiftOtherButton) != 0) State |= GDK_BUTTON2_MASK;
  // The content position in the toplevel's coordinates.
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(fContent, GTK_WIDGET(fWindow), 0, 0, &X, &Y);
  const double WX = Record.position.x + X, WY = Record.position.y + Y;
  int OriginX = 0, OriginY = 0;
  gdk_window_get_origin(Target, &OriginX, &OriginY);
  // The innermost visible child window under the point receives it, as
  // the window server would choose.
  double TX = WX, TY = WY;
  for (bool Descended = true; Descended;) {
    Descended = false;
    for (GList* L = gdk_window_peek_children(Target); L != nullptr; L = L->next) {
      GdkWindow* Child = GDK_WINDOW(L->data);
      if (!gdk_window_is_visible(Child)) continue;
      int CX = 0, CY = 0, CW = 0, CH = 0;
      gdk_window_get_geometry(Child, &CX, &CY, &CW, &CH);
      if (TX >= CX && TY >= CY && TX < CX + CW && TY < CY + CH) {
        Target = Child;
        TX -= CX;
        TY -= CY;
        Descended = true;
        break;
      }
    }
  }
  GdkEvent* Event = gdk_event_new(Type);
  Event->any.window = GDK_WINDOW(g_object_ref(Target));
  Event->any.send_event = TRUE;
  GdkSeat* Seat = gdk_display_get_default_seat(gdk_window_get_display(Target));
  gdk_event_set_device(Event, gdk_seat_get_pointer(Seat));
  if (Type == GDK_MOTION_NOTIFY) {
    Event->motion.time = 0;
    Event->motion.x = TX;
    Event->motion.y = TY;
    Event->motion.x_root = WX + OriginX;
    Event->motion.y_root = WY + OriginY;
    Event->motion.state = State;
  } else {
    Event->button.time = 0;
    Event->button.x = TX;
    Event->button.y = TY;
    Event->button.x_root = WX + OriginX;
    Event->button.y_root = WY + OriginY;
    Event->button.state = State;
    Event->button.button = Button;
  }
  // A high-priority source runs ahead of the display's queued input. The
  // event goes straight to GTK: the offering never sees it.
  struct TPost {
    GdkEvent* Event;
    bool DoubleClick;
  };
  auto* Post = new TPost{Event, Record.kind == 0 && (Record.shiftState & OVShiftDoubleClick) != 0};
  g_idle_add_full(
      G_PRIORITY_HIGH,
      [](gpointer Data) -> gboolean {
        auto* P = static_cast<TPost*>(Data);
        const GdkEvent* Outer = PostedEvent;
        PostedEvent = P->Event;
        gtk_main_do_event(P->Event);
        if (P->DoubleClick) {
          // A double click as GTK's views expect it: the press, then GDK's
          // double press.
          GdkEvent* Second = gdk_event_copy(P->Event);
          Second->type = GDK_2BUTTON_PRESS;
          PostedEvent = Second;
          gtk_main_do_event(Second);
          gdk_event_free(Second);
        }
        PostedEvent = Outer;
        return G_SOURCE_REMOVE;
      },
      Post,
      [](gpointer Data) {
        auto* P = static_cast<TPost*>(Data);
        gdk_event_free(P->Event);
        delete P;
      });
}
