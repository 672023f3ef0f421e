#pragma once
// Operating-system functions under their Windows names, with the Windows
// calling shapes and record layouts, implemented over the host system and the
// framework. BOOL results are BOOL_TRUE (-1) or BOOL_FALSE (0); failures set
// the calling thread's last error: 2 file not found, 3 path not found,
// 80 file exists, 122 buffer too small.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "Cocoa/OVBase.h"
#include "general/OrvaneSystem.h"
#include "platform/rtl/Types.h"
#include "platform/vcl/Messages.h"

class TControl;

using BOOL = int32_t;
constexpr BOOL BOOL_TRUE = -1;
constexpr BOOL BOOL_FALSE = 0;
using DWORD = uint32_t;
using COLORREF = uint32_t;
using HWND = OVHandle;
using HDC = void*;
using HCURSOR = OVHandle;

enum : DWORD {
  ERROR_FILE_NOT_FOUND = 2,
  ERROR_PATH_NOT_FOUND = 3,
  ERROR_FILE_EXISTS = 80,
  ERROR_INSUFFICIENT_BUFFER = 122,
};

enum : DWORD {
  PAGE_READONLY = 0x02,
  PAGE_READWRITE = 0x04,
  PAGE_EXECUTE_READ = 0x20,
  PAGE_EXECUTE_READWRITE = 0x40,
};

static_assert(sizeof(TPoint) == 8 && offsetof(TPoint, X) == 0, "a TPoint travels as one 64-bit value, x low");

// --- Values and rectangles --------------------------------------------------

constexpr COLORREF RGB(uint32_t R, uint32_t G, uint32_t B) {
  return (R & 0xFF) | ((G & 0xFF) << 8) | ((B & 0xFF) << 16);
}
constexpr uint8_t GetRValue(COLORREF C) { return static_cast<uint8_t>(C); }
constexpr uint8_t GetGValue(COLORREF C) { return static_cast<uint8_t>(C >> 8); }
constexpr uint8_t GetBValue(COLORREF C) { return static_cast<uint8_t>(C >> 16); }
constexpr uint16_t HiWord(uint32_t V) { return static_cast<uint16_t>(V >> 16); }
constexpr uint8_t HiByte(uint16_t W) { return static_cast<uint8_t>(W >> 8); }
constexpr int32_t MakeLong(uint32_t Lo, uint32_t Hi) {
  return static_cast<int32_t>(((Hi & 0xFFFF) << 16) | (Lo & 0xFFFF));
}
constexpr LPARAM MakeLParam(uint32_t Lo, uint32_t Hi) { return MakeLong(Lo, Hi); }
constexpr WPARAM MakeWParam(uint32_t Lo, uint32_t Hi) { return static_cast<WPARAM>(static_cast<int64_t>(MakeLong(Lo, Hi))); }
constexpr int32_t PointToSmallPoint(const TPoint& P) { return MakeLong(static_cast<uint32_t>(P.X), static_cast<uint32_t>(P.Y)); }
constexpr TPoint SmallPointToPoint(int32_t V) {
  return TPoint{static_cast<int16_t>(V & 0xFFFF), static_cast<int16_t>((static_cast<uint32_t>(V) >> 16) & 0xFFFF)};
}

// A x B in 64 bits divided by C, truncated toward zero. Raises EDivByZero for
// C = 0 and EIntOverflow when the quotient leaves the 32-bit range (where the
// processor's divide would trap).
int32_t MulDiv(int32_t A, int32_t B, int32_t C);

BOOL EqualRect(const TRect& R1, const TRect& R2);
// Right <= Left or Bottom <= Top.
BOOL IsRectEmpty(const TRect& R);
// Left <= x < Right and Top <= y < Bottom.
bool PtInRect(const TRect& R, const TPoint& P);
// Dst may be one of the sources. An empty overlap zeroes Dst and answers false.
bool IntersectRect(TRect& Dst, const TRect& R1, const TRect& R2);
// The smallest rectangle holding both; an empty one zeroes Dst and answers FALSE.
BOOL UnionRect(TRect& Dst, const TRect& R1, const TRect& R2);
// FALSE when R is nullptr.
BOOL OffsetRect(TRect* R, int32_t Dx, int32_t Dy);
BOOL InflateRect(TRect& R, int32_t Dx, int32_t Dy);
BOOL SetRectEmpty(TRect& R);
void ZeroMemory(void* P, size_t Size);

// --- System services --------------------------------------------------------

struct TSystemInfo {
  uint16_t wProcessorArchitecture;
  uint16_t wReserved;
  uint32_t dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  uint32_t dwActiveProcessorMask;
  uint32_t dwNumberOfProcessors;
  uint32_t dwProcessorType;
  uint32_t dwAllocationGranularity;
  uint16_t wProcessorLevel;
  uint16_t wProcessorRevision;
};
static_assert(sizeof(TSystemInfo) == 48 && offsetof(TSystemInfo, dwNumberOfProcessors) == 28 &&
                  offsetof(TSystemInfo, wProcessorRevision) == 42,
              "the Windows system information record");

struct TMemoryStatusEx {
  uint32_t dwLength;
  uint32_t dwMemoryLoad;
  uint64_t ullTotalPhys;
  uint64_t ullAvailPhys;
  uint64_t ullTotalPageFile;
  uint64_t ullAvailPageFile;
  uint64_t ullTotalVirtual;
  uint64_t ullAvailVirtual;
  uint64_t ullAvailExtendedVirtual;
};
static_assert(sizeof(TMemoryStatusEx) == 64 && offsetof(TMemoryStatusEx, ullTotalPhys) == 8,
              "the Windows extended memory status record");

bool CheckWin32Version(int32_t Major, int32_t Minor);
// Milliseconds of the monotonic clock (time since start-up), rounded; wraps at 2^32.
DWORD GetTickCount();
// Microseconds of the same clock, rounded.
BOOL QueryPerformanceCounter(int64_t& Count);
// Always 1000000.
BOOL QueryPerformanceFrequency(int64_t& Frequency);
// The record zeroed, then the processor count and processor type 586.
void GetSystemInfo(TSystemInfo& Info);
// The record zeroed (its length too), then the total physical memory.
BOOL GlobalMemoryStatusEx(TMemoryStatusEx& Status);

uint64_t GetCurrentThreadId();
// The run-time layer keeps no thread priorities: 0 for every thread.
int32_t GetThreadPriority(pthread_t Thread);
BOOL SetThreadPriority(pthread_t Thread, int32_t Priority);
// Atomic, with a full barrier; answers the new value.
int64_t InterlockedIncrement(int64_t& Value);
// Atomic; answers the value replaced.
void* InterlockedExchangePointer(void*& Target, void* Value);

// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD Code);
// Raises EOSError for the last error.
[[noreturn]] void RaiseLastOSError();
// Value, or for 0 raises EOSError for the last error.
BOOL Win32Check(BOOL Value);

// The module's bundle path as UTF-8, n bytes: when n < Size copies it with its
// zero and answers n; otherwise copies Size bytes with a zero in the last one,
// sets 122 and answers Size (Size 0 copies nothing).
DWORD GetModuleFileName(HMODULE Module, char* Buffer, DWORD Size);
// The user's full name with its zero (n bytes): when Size < n sets 122 and
// answers FALSE, leaving Buffer and Size; otherwise Size := n.
BOOL GetUserName(char* Buffer, DWORD& Size);
// The free bytes (both free counts) and the total bytes of Path's volume.
BOOL GetDiskFreeSpaceEx(const std::string& Path, uint64_t& FreeAvailable, uint64_t& TotalBytes, uint64_t* TotalFree);

// Copies the file; FALSE with 80 when NewName exists and FailIfExists. The
// target appears complete or not at all.
BOOL CopyFile(const std::string& ExistingName, const std::string& NewName, bool FailIfExists);
// Moves (renames) the file; never replaces NewName (80 when it exists).
BOOL MoveFile(const std::string& ExistingName, const std::string& NewName);

// Size bytes of fresh memory behind a 32-byte header whose first 8 bytes hold
// Size + 32: readable and writable, and executable for PAGE_EXECUTE_READWRITE.
// With a non-nil Address the block starts in the page of Address (its header
// in front) or not at all: nullptr when that range is taken. The allocation
// type is not used; nullptr when mapping fails.
void* VirtualAlloc(void* Address, size_t Size, DWORD AllocationType, DWORD Protect);
// Releases the whole block VirtualAlloc returned at Address (Size and FreeType
// are not used). FALSE for nullptr.
BOOL VirtualFree(void* Address, size_t Size, DWORD FreeType);
// Gives the whole block VirtualAlloc returned at Address (Size is not used) a
// new protection: PAGE_READONLY, PAGE_READWRITE, PAGE_EXECUTE_READ or
// PAGE_EXECUTE_READWRITE. Code is written while the block is writable and run
// after it was made PAGE_EXECUTE_READ, so it is never writable and executable
// at once. OldProtect, when given, receives the previous protection.
BOOL VirtualProtect(void* Address, size_t Size, DWORD NewProtect, DWORD* OldProtect);

// --- Input and messages -----------------------------------------------------

// 2, 3, 20, 21: the scroll bar width; 45, 46: 1; others 0.
int32_t GetSystemMetrics(int32_t Index);
DWORD GetDoubleClickTime();
BOOL GetCursorPos(TPoint& P);
// Only modifier keys are known: shift (16, 160, 161), control (17, 162, 163;
// the Command key), alternate (18, 164, 165) and the system keys (91, 92; the
// Control key). -2 when held, else 0. GetAsyncKeyState asks the framework now;
// GetKeyState uses the flags recorded for the event being handled
// (RecordEventModifierFlags, platform/vcl/Messages.h).
int16_t GetAsyncKeyState(int32_t Key);
int16_t GetKeyState(int32_t Key);
DWORD GetClipboardSequenceNumber();
// Disposes of a cursor; FALSE for nullptr.
BOOL DestroyCursor(HCURSOR Cursor);
// The cursor resource Name of Instance (nullptr: the resource module) made a
// framework cursor from its first image and hot spot. EResNotFound without
// such a resource, EInvalidGraphic when it is no cursor image.
HCURSOR LoadCursor(void* Instance, const std::string& Name);

// From any thread: a new message record (TMessage, platform/vcl/Messages.h)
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
enum : uint32_t {
  SWP_NOSIZE = 0x01,
  SWP_NOMOVE = 0x02,
  SWP_NOACTIVATE = 0x10,
  SWP_SHOWWINDOW = 0x40,
  SWP_HIDEWINDOW = 0x80
};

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
// start (StartClassLibrary, its end added as a module finalisation), then
// the initialisations of OrvaneSystem (the resource manager) and of this
// module (the class library's module handle). The program's start-up runs it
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

// --- Device contexts --------------------------------------------------------
// A device context is the handle of a class-library canvas (TCanvas::GetHandle)
// and is looked up in the list of live canvases: a handle that is unknown or
// whose canvas is gone makes each function answer its failure value.
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
// Text (Count bytes, or up to its end when Count < 0) placed in Rect by the
// DT_ flags with the canvas's font; answers the text's height, 0 on failure.
int32_t DrawText(HDC DC, const std::string& Text, int32_t Count, TRect& Rect, uint32_t Format);
// The canvas font's colour; CLR_INVALID on failure.
COLORREF GetTextColor(HDC DC);
// Sets the canvas font's colour; answers the former one, CLR_INVALID on failure.
COLORREF SetTextColor(HDC DC, COLORREF Color);
// The canvases keep their own brush origin: nothing to do (BOOL_TRUE).
BOOL SetBrushOrgEx(HDC DC, int32_t X, int32_t Y, TPoint* Old);
// Not used for drawing: does nothing and answers 0.
BOOL ExtTextOut(HDC DC, int32_t X, int32_t Y, uint32_t Options, const TRect* Rect, const std::string& Text,
                const int32_t* Dx);
