#pragma once
// Paths, moving and copying whole folders, large stream transfers, the
// machine's memory size, keys held down, and keeping a window rectangle on a
// monitor.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TMoveFileOption : uint8_t { mfOverwrite, mfCopy };
constexpr int32_t MoveFileOptionCount = mfCopy + 1;
using TMoveFileOptions = TSet<TMoveFileOption, MoveFileOptionCount>;

KX_DECLARE_EXCEPTION(EFileMoveError, Exception);

// --- Paths and files ----------------------------------------------------------

// Folder with "/" appended unless it is empty or ends in "/" or "\".
std::string AddPathDelimiter(const std::string& Folder);
std::string CombinePath(const std::string& Folder, const std::string& Name);
std::string CombinePath3(const std::string& Folder, const std::string& Sub, const std::string& Name);
// The file name without its folder and without everything from its last "."
// on: "a/b.c.kxr" gives "b.c", ".hidden" the empty text.
std::string ExtractFileTitle(const std::string& Path);
// The folder that contains the application bundle, ending in "/". The bundle
// is the folder of the executable and its Resources/ (see the bundle layout
// in docs/CONVENTIONS.md), so this is the folder above the executable's.
std::string GetApplicationFolder();

// Moves (or with mfCopy copies) a file or a whole folder tree. A folder moved
// into itself or below itself is left alone. Symbolic links are moved or
// copied as links, never followed. Without mfOverwrite an existing target
// file is kept (a copy is skipped without an error). Raises EFileMoveError on
// the first failure; work done before it stays done.
void MoveFileOrFolder(const std::string& Source, const std::string& Dest, TMoveFileOptions Options);

// Count bytes in pieces of at most 1 GiB through the stream's exact read or
// write, whose errors pass.
void ReadLargeBuffer(TStream& Stream, void* Buffer, int64_t Count);
void WriteLargeBuffer(TStream& Stream, const void* Buffer, int64_t Count);

// The machine's physical memory in bytes.
uint64_t GetPhysicalMemorySize();

// --- Resources ----------------------------------------------------------------

// Name followed by "_2x", the double-density variant of a picture resource.
std::string AddRetinaSuffix(const std::string& Name);

// --- Screen and input -----------------------------------------------------------

// Design-time and stored sizes are screen sizes on this platform.
inline int32_t ScaleDpiValue(int32_t Value) { return Value; }

// The mouse position and the modifier keys are the windowing part's
// (general/windowing/CommonUtilsWindows.h).

// Moves Rect onto the work area (of WorkAreas, in the screen's order) that
// needs the shortest move, then clips it to that work area; the top-left
// corner stays visible when Rect is larger. The first monitor wins ties;
// without monitors Rect stays as it is.
void FitRectToWorkArea(TRect& Rect, const std::vector<TRect>& WorkAreas);
