#pragma once
// Operating-system functions under their Windows names, with the Windows
// calling shapes and record layouts, implemented over the host system (and,
// through the windowing services of general/OrvaneSystem.h, the framework).
// BOOL results are BOOL_TRUE (-1) or BOOL_FALSE (0); failures set the calling
// thread's last error: 2 file not found, 3 path not found, 80 file exists,
// 122 buffer too small. The functions of windows, input and messages are the
// windowing part's (general/windowing/OrvaneWinApiWindows.h).

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "general/OrvaneSystem.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/Types.h"

using BOOL = int32_t;
constexpr BOOL BOOL_TRUE = -1;
constexpr BOOL BOOL_FALSE = 0;
using DWORD = uint32_t;
using COLORREF = uint32_t;
// A window handle is a framework handle (OVHandle), as a module handle is.
using HWND = OVObject*;
using HDC = void*;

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
// Through the windowing services; FALSE without them (every thread then runs
// at the system's normal priority).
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

// The module's bundle path as UTF-8 (empty without the windowing services), n bytes: when n < Size copies it with its
// zero and answers n; otherwise copies Size bytes with a zero in the last one,
// sets 122 and answers Size (Size 0 copies nothing).
DWORD GetModuleFileName(HMODULE Module, char* Buffer, DWORD Size);
// The user's full name (empty without the windowing services) with its zero (n bytes): when Size < n sets 122 and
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
