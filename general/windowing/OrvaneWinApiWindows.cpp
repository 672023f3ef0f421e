/*
 * Provides Windows-style input, message and window calls on top of the class library's controls
 * and the framework's handles, and runs the first start-up steps. Window calls first turn the
 * handle into a control, then act on that control or, for a top-level form's placement, on its
 * framework window. The handle versions of the placement calls only resolve the control and leave
 * the work to the control versions. StartPlatformModules has to come before the application object
 * is created, and StartApplication keeps that order.
 */
#include "general/windowing/OrvaneWinApiWindows.h"

#include <algorithm>
#include <mutex>
#include <thread>

#include "Cocoa/OVServices.h"
#include "Cocoa/OVWindowExport.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"

namespace {

// Left and right variants share one bit, so they cannot be told apart: 160 and 161 both give 2, as
// the general code 16 does. A key outside the table gives 0, which no flags can match, so it reads
// as not held.
uint32_t ModifierBitOfKey(int32_t Key) {
  switch (Key) {
    case 16:
    case 160:
    case 161:
      return 2;
    case 17:
    case 162:
    case 163:
      return 1;
    case 18:
    case 164:
    case 165:
      return 4;
    case 91:
    case 92:
      return 8;
    default:
      return 0;
  }
}

// As a 16-bit value -2 is 0xFFFE: the high bit, which callers test through the sign, is set and
// the low bit is clear. Key 160 with Flags 3 tests 3 & 2 and gives -2.
int16_t KeyStateFromFlags(int32_t Key, uint32_t Flags) { return (Flags & ModifierBitOfKey(Key)) != 0 ? -2 : 0; }

}  // namespace

// --- input and messages -----------------------------------------------------

int32_t GetSystemMetrics(int32_t Index) {
  switch (Index) {
    case 2:
    case 3:
    case 20:
    case 21:
      return OVScreenGetMetric(0);
    case 45:
    case 46:
      return 1;
    default:
      return 0;
  }
}

// A fixed number of milliseconds, not a system setting.
DWORD GetDoubleClickTime() { return 500; }

BOOL GetCursorPos(TPoint& P) {
  CGPoint Position;
  OVScreenGetCursorPos(&Position);
  P = CGPointToPoint(Position);
  return BOOL_TRUE;
}

int16_t GetAsyncKeyState(int32_t Key) { return KeyStateFromFlags(Key, OVGetKeyboardModifierFlags()); }

int16_t GetKeyState(int32_t Key) { return KeyStateFromFlags(Key, GetEventModifierFlags()); }

DWORD GetClipboardSequenceNumber() { return static_cast<DWORD>(OVClipboardGetChangeCount()); }

BOOL DestroyCursor(HCURSOR Cursor) {
  if (Cursor == nullptr) return BOOL_FALSE;
  OVObjectDispose(Cursor);
  return BOOL_TRUE;
}

BOOL PostMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  // The class library keeps the record with Wnd until delivery, and frees
  // it when Wnd goes first.
  return PostMessageRecord(Wnd, Msg, WParam, LParam) ? BOOL_TRUE : BOOL_FALSE;
}

// --- Windows

namespace {

// Static initialisation runs on the main thread.
const std::thread::id OrvaneWinApiMainThread = std::this_thread::get_id();

}  // namespace

// The result covers the client area only, without a window frame. A client origin at (100, 50) on
// the screen and a client size of 300 by 200 give (100, 50, 400, 250).
BOOL GetWindowRect(HWND Wnd, TRect& R) {
  TControl* Control = FindControl(Wnd);
  if (Control == nullptr) return BOOL_FALSE;
  const TPoint Origin = Control->ClientToScreen(Point(0, 0));
  const TRect Client = Control->GetClientRect();
  R = Rect(Origin.X, Origin.Y, Origin.X + Client.Width(), Origin.Y + Client.Height());
  return BOOL_TRUE;
}

BOOL InvalidateRect(HWND Wnd, const TRect* Rect, BOOL) {
  // Decided before FindControl, so that another thread does not touch the control at all.
  if (std::this_thread::get_id() != OrvaneWinApiMainThread) {
    // The control is the main thread's: the request travels as a message.
    // An empty rectangle asks for nothing.
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    // A null Rect skips the packing and leaves both parameters 0, the posted form of a request for
    // the whole control.
    if (Rect != nullptr && !RectToInvalidateParams(*Rect, WParam, LParam))
      return Wnd != nullptr ? BOOL_TRUE : BOOL_FALSE;
    return PostMessageRecord(Wnd, CM_INVALIDATE, WParam, LParam) ? BOOL_TRUE : BOOL_FALSE;
  }
  TControl* Control = FindControl(Wnd);
  if (Control == nullptr) return BOOL_FALSE;
  if (Rect != nullptr)
    Control->InvalidateRect(*Rect);
  else
    Control->Invalidate();
  return BOOL_TRUE;
}

LRESULT SendMessage(HWND Wnd, uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  TControl* Control = FindControl(Wnd);
  return Control != nullptr ? Control->Perform(Msg, WParam, LParam) : 0;
}

HWND SetCapture(HWND Wnd) {
  // Read before the next line replaces it, since the caller is told the former holder.
  TControl* Former = TControl::GetCaptureControl();
  TControl::SetCaptureControl(FindControl(Wnd));
  return Former != nullptr ? Former->GetHandle() : nullptr;
}

BOOL ReleaseCapture() {
  TControl::SetCaptureControl(nullptr);
  return BOOL_TRUE;
}

namespace {

// The control of a window handle: the one attached to it (a view), else the
// form whose window it is.
TControl* OrvaneWinApiWindowControl(HWND Wnd) {
  if (Wnd == nullptr) return nullptr;
  if (TControl* Control = FindControl(Wnd)) return Control;
  // Needed because a form's window is a different handle from its view, and FindControl may know
  // only the latter.
  if (Screen != nullptr)
    for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
      if (Screen->GetForm(I)->GetWindowHandle() == Wnd) return Screen->GetForm(I);
  return nullptr;
}

// A top-level form's place is its window's frame (in screen coordinates);
// the form's own bounds are its content's. nullptr for other controls and
// without a window.
OVHandle OrvaneWinApiFrameWindow(TControl* Control) {
  // The cast of a null Control is null, so callers need no check of their own. A form placed
  // inside a parent is treated like an ordinary control.
  auto* Form = dynamic_cast<TCustomForm*>(Control);
  return Form != nullptr && Form->GetParent() == nullptr ? Form->GetWindowHandle() : nullptr;
}

}  // namespace

BOOL GetWindowPlacement(HWND Wnd, TWindowPlacement& Placement) {
  return GetControlPlacement(OrvaneWinApiWindowControl(Wnd), Placement);
}

BOOL GetControlPlacement(TControl* Control, TWindowPlacement& Placement) {
  // Checked before the first write, which keeps a refused record unchanged.
  if (Placement.length != sizeof(TWindowPlacement) || Control == nullptr) return BOOL_FALSE;
  Placement.flags = 0;
  TRect Normal = Control->GetBoundsRect();
  if (OVHandle Window = OrvaneWinApiFrameWindow(Control)) {
    Normal = ObjectGetRectProp(Window, prWindowBounds);
  } else if (TWinControl* Parent = Control->GetParent()) {
    // Bounds are relative to the parent's client area. Bounds (10, 20, 110, 70) in a parent whose
    // client origin is (300, 200) become (310, 220, 410, 270); SetControlPlacement subtracts the
    // same origin.
    const TPoint Origin = Parent->GetClientOrigin();
    OffsetRect(&Normal, Origin.X, Origin.Y);
  }
  Placement.rcNormalPosition = Normal;
  Placement.ptMinPosition = Point(Normal.Left, Normal.Top);
  Placement.ptMaxPosition = Placement.ptMinPosition;
  Placement.showCmd = SW_SHOWNORMAL;
  if (auto* Form = dynamic_cast<TCustomForm*>(Control)) {
    if (Form->GetWindowState() == wsMinimized) Placement.showCmd = SW_SHOWMINIMIZED;
    if (Form->GetWindowState() == wsMaximized) Placement.showCmd = SW_SHOWMAXIMIZED;
  }
  // Comes last so that invisibility overrides the minimised and maximised commands set above.
  if (!Control->GetVisible()) Placement.showCmd = SW_HIDE;
  return BOOL_TRUE;
}

BOOL SetWindowPlacement(HWND Wnd, const TWindowPlacement& Placement) {
  return SetControlPlacement(OrvaneWinApiWindowControl(Wnd), Placement);
}

// Only the length, the normal position and the show command are used; the flags and the minimised
// and maximised points are ignored.
BOOL SetControlPlacement(TControl* Control, const TWindowPlacement& Placement) {
  if (Placement.length != sizeof(TWindowPlacement) || Control == nullptr) return BOOL_FALSE;
  // A copy, because the offset below must not change the caller's record.
  TRect Normal = Placement.rcNormalPosition;
  if (OVHandle Window = OrvaneWinApiFrameWindow(Control)) {
    ObjectSetRectProp(Window, prWindowBounds, Normal);
  } else {
    if (TWinControl* Parent = Control->GetParent()) {
      const TPoint Origin = Parent->GetClientOrigin();
      OffsetRect(&Normal, -Origin.X, -Origin.Y);
    }
    Control->SetBoundsRect(Normal);
  }
  // Any command but SW_HIDE makes the control visible, SW_SHOWMINIMIZED included. For a form the
  // window state is then set even when hiding, and SW_HIDE maps to wsNormal.
  Control->SetVisible(Placement.showCmd != SW_HIDE);
  if (auto* Form = dynamic_cast<TCustomForm*>(Control))
    Form->SetWindowState(Placement.showCmd == SW_SHOWMINIMIZED   ? wsMinimized
                         : Placement.showCmd == SW_SHOWMAXIMIZED ? wsMaximized
                                                                 : wsNormal);
  return BOOL_TRUE;
}

BOOL ShowWindow(HWND Wnd, int32_t Command) {
  TControl* Control = OrvaneWinApiWindowControl(Wnd);
  auto* Form = dynamic_cast<TCustomForm*>(Control);
  // Covers both a handle without a control and a control that is no form, as the cast gives null
  // for either.
  if (Form == nullptr) TypInfoDetail::RaiseInvalidCast();
  if (Command == 0) {
    Form->Hide();
  } else if (Command == SW_SHOWNOACTIVATE) {
    // The window shows without taking the focus; the property is back on
    // afterwards, also when showing raises.
    Form->HandleNeeded();
    // Fetched only after HandleNeeded, so that the property below has a window to be set on.
    const OVHandle Window = Form->GetWindowHandle();
    ObjectSetBoolProp(Window, prWindowActivateOnShow, false);
    try {
      Form->Show();
    } catch (...) {
      ObjectSetBoolProp(Window, prWindowActivateOnShow, true);
      throw;
    }
    ObjectSetBoolProp(Window, prWindowActivateOnShow, true);
  } else {
    Form->Show();
  }
  return BOOL_TRUE;
}

// With neither show nor hide in Flags nothing happens and Wnd is not examined. With both, the
// window is shown and then hidden, so it ends hidden.
BOOL SetWindowPos(HWND Wnd, HWND, int32_t, int32_t, int32_t, int32_t, uint32_t Flags) {
  if (Flags & SWP_SHOWWINDOW) ShowWindow(Wnd, (Flags & SWP_NOACTIVATE) ? SW_SHOWNOACTIVATE : SW_SHOW);
  if (Flags & SWP_HIDEWINDOW) ShowWindow(Wnd, SW_HIDE);
  return BOOL_TRUE;
}

HDC BeginPaint(HWND, void*) { return nullptr; }

BOOL EndPaint(HWND, const void*) { return BOOL_TRUE; }

// Copies the handle as it is at this moment; a main module set afterwards is not carried over by
// this call.
void InitializeOrvaneWinApi() { SetHInstance(GetMainInstance()); }

void StartPlatformModules() {
  static std::once_flag Started;
  // Callers on other threads wait until the steps are done. If a step raises, the flag stays unset
  // and the next call begins again from the first step. No step may call StartPlatformModules
  // itself, as it would wait for its own completion.
  std::call_once(Started, [] {
    StartClassLibrary();
    AddModuleFinalization(&EndClassLibrary);
    // The windows go first at the program end, before any module that they
    // use is finalised.
    SetWindowsEnd(&EndClassLibraryWindows);
    InstallWindowingServices();
    InitializeOrvaneSystem();
    InitializeOrvaneWinApi();
  });
}

void StartApplication() {
  StartPlatformModules();
  CreateApplication();
}

HCURSOR LoadCursor(void* Instance, const std::string& Name) {
  // Stream and icon free themselves, also when reading fails.
  TResourceStream Stream(Instance, Name, RT_CURSOR);
  TIcon Icon;
  Icon.LoadFromStream(Stream);
  // Only the first image is used. Image and Pixels refer into Icon, which must therefore live
  // until the cursor has been created from the pixel data.
  const TIcon::TIconImage& Image = Icon.GetImages().front();
  const TBitmapImage& Pixels = Image.Bitmap->GetImage();
  // The caller owns the returned cursor and gives it up through DestroyCursor.
  return OVCursorCreateCustom(Pixels.Pixels.data(), Pixels.Width, Pixels.Height, double(Image.HotSpot.X),
                              double(Image.HotSpot.Y));
}
