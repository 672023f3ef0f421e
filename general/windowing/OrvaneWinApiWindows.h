#pragma once
// The windowing part of OrvaneWinApi (general/OrvaneWinApi.h): input, posted
// messages and windows under their Windows names, over the class library and
// the framework, and the first steps of the program's ordered start-up.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Cocoa/OVBase.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/Messages.h"

class TControl;

using HCURSOR = OVHandle;

// --- Input and messages -----------------------------------------------------

// 2, 3, 20, 21: the scroll bar width; 45, 46: 1; others 0.
int32_t GetSystemMetrics(int32_t Index);
DWORD GetDoubleClickTime();
BOOL GetCursorPos(TPoint& P);
// Only modifier keys are known: shift (16, 160, 161), control (17, 162, 163;
// the Command key), alternate (18, 164, 165) and the system keys (91, 92; the
// Control key). -2 when held, else 0. GetAsyncKeyState asks the framework now;
// GetKeyState uses the flags recorded for the event being handled
// (RecordEventModifierFlags, platform/rtl/Messages.h).
int16_t GetAsyncKeyState(int32_t Key);
int16_t GetKeyState(int32_t Key);
DWORD GetClipboardSequenceNumber();
// Disposes of a cursor; FALSE for nullptr.
BOOL DestroyCursor(HCURSOR Cursor);
// The cursor resource Name of Instance (nullptr: the resource module) made a
// framework cursor from its first image and hot spot. EResNotFound without
// such a resource, EInvalidGraphic when it is no cursor image.
HCURSOR LoadCursor(void* Instance, const std::string& Name);

// From any thread: a new message record (TMessage, platform/rtl/Messages.h)
// for Wnd, delivered later on the main thread as Wnd's custom event, whose
// handler gives it to DeliverPostedMessage. FALSE (and nothing queued) when
// Wnd is nullptr. The record is kept with Wnd (PostMessageRecord,
// platform/vcl/Messages.h): when Wnd is disposed before delivery, its
// class-library binding frees the record there.
BOOL PostMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam);

// --- Windows -----------------------------------------------------------------
// A window handle is a framework handle; the control it belongs to is the
// handle's prReference (FindControl, platform/vcl/Controls.h). Main thread,
// but InvalidateRect, which forwards itself.

// The control's client rectangle at its place on the screen; FALSE (R
// untouched) when Wnd has no control.
BOOL GetWindowRect(HWND Wnd, TRect& R);
// The control's Rect (client coordinates), or all of it for nullptr, needs
// drawing. From another thread the request is posted to the control
// (rectangles held in 16-bit coordinates). FALSE when Wnd has no control.
BOOL InvalidateRect(HWND Wnd, const TRect* Rect, BOOL Erase);
// A message record handed at once to the window procedure of Wnd's control;
// its result, 0 when Wnd has no control.
LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam);
// Makes Wnd's control the class library's mouse-capture control (none for a
// handle without control); answers the handle of the former one, nullptr
// when there was none or it has no handle.
HWND SetCapture(HWND Wnd);
BOOL ReleaseCapture();
// The placement of a window (the Windows record, 44 bytes): the length
// field must be 44. The normal position is in screen coordinates.
struct TWindowPlacement {
  uint32_t length;
  uint32_t flags;
  uint32_t showCmd;
  TPoint ptMinPosition;
  TPoint ptMaxPosition;
  TRect rcNormalPosition;
};
static_assert(sizeof(TWindowPlacement) == 44 && offsetof(TWindowPlacement, ptMinPosition) == 12 &&
                  offsetof(TWindowPlacement, rcNormalPosition) == 28,
              "the Windows window placement record");

enum : uint32_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5 };
// SWP_* and the position record: platform/rtl/Messages.h.

// FALSE (Placement untouched) when its length is not 44 or Wnd has no
// control. Otherwise flags 0, the normal position the control's bounds
// (moved to the screen by its parent's client origin; a top-level form's
// window frame, the form's own bounds being its content's), the minimised and
// maximised positions its top-left corner, and the show command 1, for a
// minimised form 2, a maximised one 3, for an invisible control 0.
BOOL GetWindowPlacement(HWND Wnd, TWindowPlacement& Placement);
// The same for a control itself (one without a handle too).
BOOL GetControlPlacement(TControl* Control, TWindowPlacement& Placement);
// FALSE when the length is not 44 or Wnd has no control. Otherwise the
// control takes the normal position (in its parent's client coordinates;
// a top-level form's window frame takes it) and is visible exactly when the show command is not 0; a form's window
// state follows the show command (2 minimised, 3 maximised, else normal).
BOOL SetWindowPlacement(HWND Wnd, const TWindowPlacement& Placement);
BOOL SetControlPlacement(TControl* Control, const TWindowPlacement& Placement);
// On the form of Wnd (its view or its window): 0 hides it, 4 shows it
// without taking the focus (the window's activate-on-show property off for
// the while), anything else (negative commands too) shows it. EInvalidCast
// "Invalid class typecast" when Wnd belongs to no form.
BOOL ShowWindow(HWND Wnd, int32_t Command);
// Position, size and order are not used: SWP_SHOWWINDOW shows the window
// (without activation with SWP_NOACTIVATE), SWP_HIDEWINDOW hides it.
BOOL SetWindowPos(HWND Wnd, HWND InsertAfter, int32_t X, int32_t Y, int32_t Cx, int32_t Cy, uint32_t Flags);
// Painting goes through the controls' canvases: no device context here.
HDC BeginPaint(HWND Wnd, void* PaintStruct);
BOOL EndPaint(HWND Wnd, const void* PaintStruct);

// The module's initialisation, a step of the program's ordered start-up:
// copies the main-module handle (GetMainInstance, nil unless the application
// was created with CreateApplicationWithBundleId) into the class library's
// module-handle variable (SetHInstance, platform/vcl/VclStart.h).
void InitializeOrvaneWinApi();

// The first steps of the program's ordered start-up, for the layers below
// the general library's other modules, in this order: the class library's
// start (StartClassLibrary, its end added as a module finalisation and its
// windows' end, EndClassLibraryWindows, installed as the program end's first
// step), the
// windowing services (InstallWindowingServices,
// general/windowing/OrvaneSystemWindowing.h), then the initialisations of
// OrvaneSystem (the resource manager) and of this module (the class
// library's module handle). The program's start-up runs it
// before anything else; test programs that use these modules run it in
// their main (tests/general/GeneralTestMain.cpp). Once per process: later
// calls do nothing.
void StartPlatformModules();
// The step after StartPlatformModules in the program's ordered start-up (it
// runs StartPlatformModules first when that has not run): makes the
// application object (CreateApplication, platform/vcl/Forms.h), which
// creates the framework's application, opening the display, and makes its
// module the resource module, so that the modules started after it find
// their resources with a nil instance. Plain test programs never call it
// (they open no display); GUI test programs that need the application
// object do. Later calls do nothing more.
void StartApplication();

