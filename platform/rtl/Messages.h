#pragma once
// The class library's window messages: the message record that window
// procedures receive (also the record that PostMessage queues), the one set
// of message numbers, and the modifier flags of the event being handled.
// Posting records to framework handles is the class library's
// (platform/vcl/Messages.h).
//
// Numbers: those of the Windows programming interface that windows handle
// (WM_*), the class library's control messages from 0xB000 (CM_*), and the
// program's own messages from 0x8000 (WM_APP + n).

#include <cstddef>
#include <cstdint>

#include "platform/rtl/Types.h"

using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

// The message record, handed to window procedures as it is; a posted message
// is this record on the heap, freed after delivery (DeliverPostedMessage).
struct TMessage {
  uint32_t Msg;
  WPARAM WParam;
  LPARAM LParam;
  LRESULT Result;
};
static_assert(sizeof(TMessage) == 32 && offsetof(TMessage, WParam) == 8 && offsetof(TMessage, Result) == 24,
              "the posted message record");

using TWndMethod = TMethod<void(TMessage&)>;

// Numbers of the Windows programming interface that windows handle.
enum : uint32_t {
  WM_SETFOCUS = 0x0007,
  WM_KILLFOCUS = 0x0008,
  WM_PAINT = 0x000F,
  WM_CANCELMODE = 0x001F,
  WM_CHILDACTIVATE = 0x0022,
  WM_WINDOWPOSCHANGING = 0x0046,
  WM_WINDOWPOSCHANGED = 0x0047,
  WM_NCMOUSEMOVE = 0x00A0,
  WM_NCLBUTTONDOWN = 0x00A1,
  WM_NCRBUTTONDOWN = 0x00A4,
  WM_NCMBUTTONDOWN = 0x00A7,
  WM_KEYDOWN = 0x0100,
  WM_KEYUP = 0x0101,
  WM_CHAR = 0x0102,
  // A character beyond ASCII that the input method committed: WParam its
  // code point (ASCII comes as WM_CHAR). Only controls that take text input
  // get it.
  WM_UNICHAR = 0x0109,
  // A command of the window's system menu: WParam's bits 4-15 the command
  // (SC_MINIMIZE: the window manager minimized the window; unhandled it
  // stays so).
  WM_SYSCOMMAND = 0x0112,
  WM_TIMER = 0x0113,
  // The content of a scrolling control moved: WParam's low word SB_THUMBPOSITION,
  // its high word the bar's new position.
  WM_HSCROLL = 0x0114,
  WM_VSCROLL = 0x0115,
  WM_MOUSEMOVE = 0x0200,
  WM_LBUTTONDOWN = 0x0201,
  WM_LBUTTONUP = 0x0202,
  WM_LBUTTONDBLCLK = 0x0203,
  WM_RBUTTONDOWN = 0x0204,
  WM_RBUTTONUP = 0x0205,
  WM_RBUTTONDBLCLK = 0x0206,
  WM_MBUTTONDOWN = 0x0207,
  WM_MBUTTONUP = 0x0208,
  WM_MBUTTONDBLCLK = 0x0209,
  // The wheels: WParam's low word the key flags, its high word the signed
  // delta (120 a notch; vertical positive away from the user, horizontal
  // positive to the left), LParam the pointer's screen point.
  WM_MOUSEWHEEL = 0x020A,
  WM_MOUSEHWHEEL = 0x020E,
  // A touchpad gesture of a window, sent to its form: LParam points to a
  // TGestureMessage; a handler that uses it answers 1.
  WM_GESTURE = 0x0119,
  // The user begins and ends dragging the window's edge (a live resize),
  // sent to its form.
  WM_ENTERSIZEMOVE = 0x0231,
  WM_EXITSIZEMOVE = 0x0232,
  WM_DROPFILES = 0x0233,
  // The window's backing scale factor changed: WParam the resolution it
  // means (96 times the factor, rounded) in its low and its high word.
  WM_DPICHANGED = 0x02E0,
  // A palette query; a window that takes it answers 1.
  WM_QUERYNEWPALETTE = 0x030F,
  WM_ERASEBKGND = 0x0014,
  // A context request: LParam the screen point, (-1, -1) from the keyboard.
  WM_CONTEXTMENU = 0x007B,
  // A help request (the help key, or a tool asking about the control under
  // the pointer): LParam the pointer's screen point, packed as for
  // WM_CONTEXTMENU (x in bits 0-15, y in bits 16-31, signed); a handler that
  // takes it answers non-zero (a help context, or 1).
  WM_HELP = 0x0053,
  // Keyboard cues (focus rectangles, accelerator underlines): WParam's low
  // word the action (UIS_SET, UIS_CLEAR, UIS_INITIALIZE), its high word the
  // cues (UISF_HIDEFOCUS, UISF_HIDEACCEL). A control asks its window to
  // change the state with WM_CHANGEUISTATE; WM_UPDATEUISTATE tells controls
  // that it changed.
  WM_CHANGEUISTATE = 0x0127,
  WM_UPDATEUISTATE = 0x0128,
  // The first of the program's own messages (0x8000 + n).
  WM_APP = 0x8000,
};

// The system commands of WM_SYSCOMMAND.
enum : uint32_t { SC_MINIMIZE = 0xF020 };

// The kinds of a touchpad gesture (WM_GESTURE).
enum TGestureKind : uint8_t { gkBegin, gkEnd, gkMagnify, gkRotate };
struct TGestureMessage {
  TGestureKind Kind = gkBegin;
  // In the form's client coordinates.
  TPoint Position{0, 0};
  // Magnify: the step of the magnification (0 keeps the size); rotate:
  // the step in degrees, as the framework reports it.
  double Value = 0;
};

// The flags of a window position (SetWindowPos, and the record that
// WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED carry in LParam).
// SWP_STATECHANGED: the window state (normal, minimized, maximized) changed.
enum : uint32_t {
  SWP_NOSIZE = 0x01,
  SWP_NOMOVE = 0x02,
  SWP_NOZORDER = 0x04,
  SWP_NOACTIVATE = 0x10,
  SWP_SHOWWINDOW = 0x40,
  SWP_HIDEWINDOW = 0x80,
  SWP_STATECHANGED = 0x8000
};
// A window's position as WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED hand
// it over (a pointer in LParam); a handler of the first may add flags.
struct TWindowPos {
  int32_t X = 0;
  int32_t Y = 0;
  int32_t CX = 0;
  int32_t CY = 0;
  uint32_t Flags = 0;
};

// The class library's control messages.
enum : uint32_t {
  CM_BASE = 0xB000,
  CM_PARENTFONTCHANGED = CM_BASE + 8,
  CM_PARENTCOLORCHANGED = CM_BASE + 9,
  CM_VISIBLECHANGED = CM_BASE + 11,
  CM_ENABLEDCHANGED = CM_BASE + 12,
  CM_COLORCHANGED = CM_BASE + 13,
  CM_FONTCHANGED = CM_BASE + 14,
  // The system colours changed (the desktop's theme or its dark
  // preference): sent to every form, and by each windowed control to its
  // controls after its own handling, so that cached brushes and pictures of
  // system colours are made again.
  CM_SYSCOLORCHANGE = CM_BASE + 21,
  CM_PARENTSHOWHINTCHANGED = CM_BASE + 28,
  // The keyboard focus came to a control / left it (sent by its form after
  // the form recorded the new focused control).
  CM_ENTER = CM_BASE + 26,
  CM_EXIT = CM_BASE + 27,
  // An invalidation posted from another thread: the rectangle in WParam
  // and LParam, both 0 for the whole control (the class library's
  // RectToInvalidateParams, platform/vcl/Messages.h).
  CM_INVALIDATE = CM_BASE + 37,
  // A character that may be a dialog key (an accelerator of a label or button).
  CM_DIALOGCHAR = CM_BASE + 6,
  // A key that may be a dialog key (Return for the default button, Escape
  // for the cancel button), offered to the form's controls; a non-zero
  // Result takes it.
  CM_DIALOGKEY = CM_BASE + 5,
  // A speed button of a group went down: WParam the group, LParam the button.
  CM_BUTTONPRESSED = CM_BASE + 24,
  // Frees the form it is posted to (TCustomForm::Release).
  CM_RELEASE = CM_BASE + 33,
  // The program gave a control a new text or caption.
  CM_TEXTCHANGED = CM_BASE + 18,
  // A window's native full-screen transition, sent to its form: WParam the
  // stage (0 will enter, 1 did enter, 2 will exit, 3 did exit).
  CM_FULLSCREENTRANSITION = CM_BASE + 64,
};
// The scroll request of WM_HSCROLL and WM_VSCROLL that the class library
// sends: the content was moved to the position in WParam's high word.
enum : uint16_t { SB_THUMBPOSITION = 4 };
// The actions and cues of WM_CHANGEUISTATE and WM_UPDATEUISTATE.
enum : uint16_t { UIS_SET = 1, UIS_CLEAR = 2, UIS_INITIALIZE = 3 };
enum : uint16_t { UISF_HIDEFOCUS = 1, UISF_HIDEACCEL = 2 };

static_assert(CM_DIALOGCHAR == 0xB006 && CM_SYSCOLORCHANGE == 0xB015 && CM_BUTTONPRESSED == 0xB018,
              "the control message numbers");

// The framework's modifier flags (1 Command, 2 Shift, 4 Option, 8 Control) of
// the event being handled: the event handling records them for each event,
// GetKeyState reads them.
void RecordEventModifierFlags(uint32_t Flags);
uint32_t GetEventModifierFlags();
