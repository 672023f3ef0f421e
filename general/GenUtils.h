#pragma once
// Small services the whole program shares: floating-point unit state,
// alignment, comparisons and clamps, angles, CRC-32, text transforms, the
// display form of paths, recursive deletion and search of folders, the
// processor description, byte swapping, the no-idle-sleep request and the
// report of exceptions that end a thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>

#include "general/CommonUtils.h"  // MaxExtended, MinExtended
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"
#include "platform/rtl/UITypes.h"

// --- Floating-point unit ----------------------------------------------------

struct TFPUState {
  uint32_t MXCSR;
  uint16_t ControlWord;  // x87
};

// Saves both control registers, then masks every floating-point exception
// with a 64-bit mantissa and rounding to nearest (x87 137F hex, SSE 1F80 hex).
void SaveAndMaskFPU(TFPUState& State);
// Clears pending x87 exceptions and restores both saved registers.
void RestoreFPU(const TFPUState& State);

// Masks every floating-point exception for its lifetime and puts the
// caller's control registers back however the scope ends.
class TMaskedFPU {
public:
  TMaskedFPU() { SaveAndMaskFPU(FState); }
  ~TMaskedFPU() { RestoreFPU(FState); }
  TMaskedFPU(const TMaskedFPU&) = delete;
  TMaskedFPU& operator=(const TMaskedFPU&) = delete;

private:
  TFPUState FState;
};

// --- Numbers and angles -----------------------------------------------------

// Alignment is a power of two; the result's top bit is always clear, so a
// value near the top of the range wraps to a small one instead of overflowing.
int32_t AlignUp(int32_t Value, int32_t Alignment);
int64_t AlignUp64(int64_t Value, int64_t Alignment);
// The lowest address at or above Address that is a multiple of Alignment
// (any alignment; 0 and 1 leave the address as it is).
void* AlignPointer(void* Address, size_t Alignment);

// -1, 0 or 1; 0 also when unordered.
int32_t CompareDouble(double A, double B);
int32_t CompareCardinal(uint32_t A, uint32_t B);
// Abs(A - B) <= Tolerance; false when anything is a NaN.
bool WithinTolerance(double A, double B, double Tolerance);
// Min when Value < Min, then Max when Value > Max; a NaN stays.
double LimitDouble(double Value, double Min, double Max);
long double LimitExtended(long double Value, long double Min, long double Max);
// The second when unordered.
double MaxDouble(double A, double B);
// The first when unordered.
double MinDouble(double A, double B);
// X - Trunc(X).
long double FractionalPart(long double X);
// The largest integer not above X, saturated to the 32-bit range (a NaN gives 0).
int32_t FloorInt(long double X);
// True with Exponent = n when Value = 2^n (n 0..30); Exponent is 0 otherwise.
bool IsPowerOfTwo(int32_t Value, int32_t& Exponent);
// Width x height, in 64 bits so that no rectangle overflows.
int64_t RectArea(const TRect& R);
// X reduced to [0, 2 pi); an exact negative multiple of 2 pi gives 2 pi.
double NormalizeAngle(double X);
// The direction of (Dx, Dy) measured from +y toward +x, in [0, 2 pi).
double VectorAngle(int32_t Dx, int32_t Dy);
// Extended arctangent of the point (X, Y); X = 0 gives +-pi/2, never pi.
long double ArcTan2Ext(long double Y, long double X);

uint32_t SwapCardinal(uint32_t V);
int32_t SwapInteger(int32_t V);
uint16_t SwapWord(uint16_t W);

// CRC-32 (reflected, polynomial EDB88320 hex, the zlib checksum) continued
// from Crc over Count bytes; Data nullptr gives 0.
uint32_t UpdateCrc32(uint32_t Crc, const void* Data, size_t Count);

enum TProcessorFeature : uint8_t {
  pfMMX,
  pfSSE,
  pfSSE2,
  pfSSE3,
  pfCompareExtensions,
  pfFloatCompareExtensions,
};
constexpr int32_t ProcessorFeatureCount = pfFloatCompareExtensions + 1;
using TProcessorFeatures = TSet<TProcessorFeature, ProcessorFeatureCount>;

// Fixed, without a processor test: everything but pfSSE3 (the value 55).
TProcessorFeatures GetProcessorFeatures();
int32_t GetProcessorCount();
// Milliseconds since Start (a timeGetTime value), wrapping in 32 bits.
uint32_t TickCountSince(uint32_t Start);

// Both the code and the object are equal.
template <class Sig>
bool SameMethod(const TMethod<Sig>& M1, const TMethod<Sig>& M2) {
  return M1 == M2;
}

constexpr uint16_t fmShareDenyWrite = 0x0020;
// The low 16 bits of Mode with fmShareDenyWrite added.
uint16_t ShareDenyWriteMode(uint32_t Mode);
// Empty, or not starting with "/" or "\".
bool IsRelativePath(const std::string& Path);

// --- Text ---------------------------------------------------------------------

// CR becomes "/n", "/" becomes "//", LF is dropped: one line of text.
std::string EscapeText(const std::string& Text);
// The reverse: "//" is "/", "/n" is CR LF; "/" with any other character, and
// a "/" at the end, are dropped.
std::string UnescapeText(const std::string& Text);
// Line breaks (CR, CR LF) become one space and the next line's leading spaces
// go; no space is added at the start or after a space. A lone LF is copied.
std::string JoinLines(const std::string& Text);
std::string RemoveBracesAndQuotes(const std::string& Text);
// Each of " * / : < > ? \ | becomes a space.
std::string MakeValidFileName(const std::string& Text);
// The general number text, cut (not rounded) to three digits after the point.
std::string FloatToShortStr(long double X);
// "Copy of X", then "Copy (2) of X", "Copy (3) of X", ...
std::string GetCopyName(const std::string& Name);
// "file" / "files"; "one entry|%d entries" chooses a part and fills in Count.
std::string PluralText(const std::string& Text, int32_t Count);
// Exactly Length bytes, or the stream's read error.
std::string ReadStreamText(TStream& Stream, int32_t Length);
void WriteStreamText(TStream& Stream, const std::string& Text);

// A path below one of the user's Documents, Application Support, Desktop or
// Library folders shown under that folder's display name ("Application
// Data/X"), and back. Other texts stay as they are.
std::string PathToDisplay(const std::string& Path);
std::string DisplayToPath(const std::string& Text);

// --- Files, folders and the system -------------------------------------------

// Deletes a file, or a folder with everything in it. A symbolic link is
// removed as a link: the folder it points to is never touched. Raises
// Exception "Could not delete '%s'." on the first removal that fails; what
// was deleted before stays deleted.
void DeletePath(const std::string& Path);
// Folder + Name when that file exists, else the first hit of a depth-first
// search of the subfolders in listing order; empty when there is none.
// Symbolic links to folders are not followed, so link cycles end.
std::string FindFileInTree(const std::string& Folder, const std::string& Name);

// The wait-cursor stack. The screen cursor is the class library's
// Screen.Cursor (crDefault 0, crHourGlass -11; the framework has no
// hourglass cursor, so the screen shows the arrow for -11), reached through
// the windowing services (general/OrvaneSystem.h); without the screen, the
// services or a window server it is a value that nothing draws. On the main thread only (the thread that started the
// program); elsewhere both calls do nothing. Push saves the screen cursor and
// shows the hourglass; Pop restores the cursor saved last, nothing when none
// is saved.
// TCursor and the cursor constants are the run-time layer's
// (platform/rtl/UITypes.h).
TCursor GetScreenCursor();
void SetScreenCursor(TCursor Cursor);
void PushWaitCursor();
void PopWaitCursor();
// Cursors saved on the stack.
int32_t WaitCursorDepth();

// Nested requests that the system not sleep while idle, from any thread. The
// first Begin takes the request, the matching last End gives it back; an End
// without a Begin does nothing.
void BeginNoIdleSleep();
void EndNoIdleSleep();
// Whether the request is held.
bool NoIdleSleepActive();

// Writes "Thread exception at address <16 hex digits> with message: <text>"
// and a line end to the error output. C++ exceptions carry no address, so it
// reads as 16 zeros.
void ReportThreadException(const std::exception& E);
