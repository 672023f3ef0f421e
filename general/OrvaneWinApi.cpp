/*
 * Carries out Windows-style calls on the host: files, memory blocks, clocks and volume data
 * through POSIX calls, thread priority and user or module names through the windowing services,
 * and text through the canvas found for a device context. CopyFile and MoveFile share one routine
 * that checks both paths, does the work and turns the errno result into the last error. That error
 * is kept per thread, and RaiseLastOSError turns it into an exception. VirtualAlloc puts a small
 * header in front of the block it hands out, and VirtualProtect and VirtualFree read it back, so
 * those two accept only addresses that came from VirtualAlloc.
 */
#include "general/OrvaneWinApi.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/SysUtils.h"

namespace {

// One value per thread, so a failure on another thread cannot overwrite the code between a call
// and its GetLastError.
thread_local DWORD LastError = 0;

// Bytes 0 to 7 hold the mapped length, bytes 8 to 11 the current protection. As mmap returns
// page-aligned memory, the address handed out is aligned to 32 bytes.
constexpr size_t ExecutableHeaderSize = 32;
constexpr size_t ProtectionOffset = 8;

struct timespec MonotonicNow() {
  struct timespec Now {};
  clock_gettime(CLOCK_MONOTONIC, &Now);
  return Now;
}

// A code not listed gives an empty text, so for code 5 the message of RaiseLastOSError ends after
// "Code: 5." and its line break.
std::string WindowsErrorText(DWORD Code) {
  switch (Code) {
    case ERROR_FILE_NOT_FOUND:
      return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
      return "The system cannot find the path specified.";
    case ERROR_FILE_EXISTS:
      return "The file exists.";
    case ERROR_INSUFFICIENT_BUFFER:
      return "The data area passed to a system call is too small.";
    default:
      return "";
  }
}

// --- copying and moving files ---------------------------------------------

enum TCopyMode : uint8_t { cmMove = 0, cmCopyKeep = 1, cmCopyReplace = 2 };

// Renames Source to Dest unless Dest exists; answers 0 or an errno value.
int RenameNoReplace(const std::string& Source, const std::string& Dest) {
  // The flag makes the existence check and the rename one step; a separate check would leave a gap
  // in which another process could create Dest.
  if (renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Dest.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // EINVAL and ENOSYS are taken to mean that the flag is not supported. Other errors go to the
  // caller, which acts on EXDEV and EEXIST.
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a hard link never replaces either.
  if (link(Source.c_str(), Dest.c_str()) != 0) return errno;
  // Between link and unlink both names lead to the same file, so at no moment is the data without
  // a name.
  unlink(Source.c_str());
  return 0;
}

// Loops because write may accept fewer bytes than asked: if the first call takes 40000 of 65536,
// the next one is given the remaining 25536. A call interrupted by a signal is repeated.
int WriteAll(int Fd, const char* Data, size_t Count) {
  while (Count > 0) {
    const ssize_t N = write(Fd, Data, Count);
    if (N < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    Data += N;
    Count -= static_cast<size_t>(N);
  }
  return 0;
}

// Copies the bytes, permissions and times of Source into a new temporary
// file in Folder, then puts it in place as Dest, so that Dest is never seen
// half written. Answers 0 or an errno value (EEXIST when Dest exists and
// Replace is false).
int CopyFileContents(const std::string& Source, const std::string& Folder, const std::string& Dest, bool Replace) {
  const int In = open(Source.c_str(), O_RDONLY | O_CLOEXEC);
  if (In < 0) return errno;
  // Taken from the open descriptor and not from the path, so mode and times belong to the very
  // file being read, even if the path is renamed meanwhile.
  struct stat St {};
  if (fstat(In, &St) != 0) {
    const int Error = errno;
    close(In);
    return Error;
  }
  // The temporary file lies in the target's folder because rename cannot cross file systems.
  // mkostemp writes the chosen name over the six X characters in place.
  std::string Temp = Folder + "/.kxcopy.XXXXXX";
  const int Out = mkostemp(Temp.data(), O_CLOEXEC);
  if (Out < 0) {
    const int Error = errno;
    close(In);
    return Error;
  }
  int Error = 0;
  char Buffer[65536];
  for (;;) {
    const ssize_t N = read(In, Buffer, sizeof Buffer);
    if (N < 0) {
      if (errno == EINTR) continue;
      Error = errno;
      break;
    }
    if (N == 0) break;
    if ((Error = WriteAll(Out, Buffer, static_cast<size_t>(N))) != 0) break;
  }
  // mkostemp creates the file with mode 0600, so the mode has to be set explicitly. The mask drops
  // the file type bits: 0100644 becomes 0644.
  if (Error == 0 && fchmod(Out, St.st_mode & 07777) != 0) Error = errno;
  if (Error == 0) {
    // Set after the last write, since a later write would move the modification time again. The
    // access time was noted before reading began.
    const struct timespec Times[2] = {St.st_atim, St.st_mtim};
    futimens(Out, Times);
  }
  close(In);
  // Some file systems report a failed write only at close, so this result is checked before the
  // copy gets its final name. An earlier error is kept.
  if (close(Out) != 0 && Error == 0) Error = errno;
  if (Error == 0) {
    if (Replace)
      Error = rename(Temp.c_str(), Dest.c_str()) == 0 ? 0 : errno;
    else
      Error = RenameNoReplace(Temp, Dest);
  }
  if (Error != 0) unlink(Temp.c_str());
  return Error;
}

// EXDEV is the one error that leads to copying; EEXIST, for instance, ends the move with both
// files untouched.
int MoveFileTo(const std::string& Source, const std::string& Folder, const std::string& Dest) {
  const int Error = RenameNoReplace(Source, Dest);
  if (Error != EXDEV) return Error;
  // Another volume: copy, then remove the original, or undo the copy.
  if (const int CopyError = CopyFileContents(Source, Folder, Dest, false)) return CopyError;
  // If the original cannot be removed, the new copy is deleted, so that a failed move does not
  // leave two files. The error is saved first because the second unlink may change errno.
  if (unlink(Source.c_str()) != 0) {
    const int UnlinkError = errno;
    unlink(Dest.c_str());
    return UnlinkError;
  }
  return 0;
}

// The last error is set before each check, so that an early return already carries the code for
// the step that failed.
BOOL CopyOrMoveFile(const std::string& Source, const std::string& Dest, TCopyMode Mode) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  struct stat St {};
  if (stat(Source.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return BOOL_FALSE;

  SetLastError(ERROR_PATH_NOT_FOUND);
  const size_t Slash = Dest.rfind('/');
  // The folder is "." for "a.txt", "/" for "/a.txt" and "/tmp" for "/tmp/a.txt".
  const std::string Folder = Slash == std::string::npos ? "." : Slash == 0 ? "/" : Dest.substr(0, Slash);
  if (stat(Folder.c_str(), &St) != 0 || !S_ISDIR(St.st_mode)) return BOOL_FALSE;

  // Set again for the steps that follow. It covers an empty name, as in "/tmp/", and remains for
  // errors other than EEXIST, so a full disk is also reported as code 2.
  SetLastError(ERROR_FILE_NOT_FOUND);
  const std::string Name = Slash == std::string::npos ? Dest : Dest.substr(Slash + 1);
  if (Name.empty()) return BOOL_FALSE;
  const int Error = Mode == cmMove ? MoveFileTo(Source, Folder, Dest)
                                   : CopyFileContents(Source, Folder, Dest, Mode == cmCopyReplace);
  if (Error == 0)
    SetLastError(0);
  else if (Error == EEXIST)
    SetLastError(ERROR_FILE_EXISTS);
  return GetLastError() == 0 ? BOOL_TRUE : BOOL_FALSE;
}

// The PROT_ flags are not negative, so -1 can stand for a protection that is not supported.
int ProtectionFlags(DWORD Protect) {
  switch (Protect) {
    case PAGE_READONLY:
      return PROT_READ;
    case PAGE_READWRITE:
      return PROT_READ | PROT_WRITE;
    case PAGE_EXECUTE_READ:
      return PROT_READ | PROT_EXEC;
    case PAGE_EXECUTE_READWRITE:
      return PROT_READ | PROT_WRITE | PROT_EXEC;
    default:
      return -1;
  }
}

bool IsWritable(DWORD Protect) { return Protect == PAGE_READWRITE || Protect == PAGE_EXECUTE_READWRITE; }

}  // namespace

// --- values and rectangles --------------------------------------------------

int32_t MulDiv(int32_t A, int32_t B, int32_t C) {
  if (C == 0) throw EDivByZero("Division by zero");
  // The product of two 32-bit values fits in 64 bits, so only the quotient needs a range check.
  // 100000 x 100000 / 3 gives 3333333333, above 2147483647, and raises; -7 x 1 / 2 gives -3.
  const int64_t Quotient = static_cast<int64_t>(A) * B / C;
  if (Quotient < std::numeric_limits<int32_t>::min() || Quotient > std::numeric_limits<int32_t>::max())
    throw EIntOverflow("Integer overflow");
  return static_cast<int32_t>(Quotient);
}

BOOL EqualRect(const TRect& R1, const TRect& R2) { return R1 == R2 ? BOOL_TRUE : BOOL_FALSE; }

BOOL IsRectEmpty(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top ? BOOL_TRUE : BOOL_FALSE; }

bool PtInRect(const TRect& R, const TPoint& P) {
  return R.Left <= P.X && P.X < R.Right && R.Top <= P.Y && P.Y < R.Bottom;
}

bool IntersectRect(TRect& Dst, const TRect& R1, const TRect& R2) {
  // Built completely before Dst is written, which is what lets Dst be R1 or R2. (0,0,10,10) and
  // (5,5,20,20) give (5,5,10,10); rectangles that merely touch at an edge have an empty overlap.
  const TRect Overlap{std::max(R1.Left, R2.Left), std::max(R1.Top, R2.Top), std::min(R1.Right, R2.Right),
                      std::min(R1.Bottom, R2.Bottom)};
  if (IsRectEmpty(Overlap)) {
    Dst = TRect{};
    return false;
  }
  Dst = Overlap;
  return true;
}

BOOL UnionRect(TRect& Dst, const TRect& R1, const TRect& R2) {
  // An empty source still counts with its coordinates: (0,0,0,0) and (10,10,20,20) give
  // (0,0,20,20).
  const TRect Union{std::min(R1.Left, R2.Left), std::min(R1.Top, R2.Top), std::max(R1.Right, R2.Right),
                    std::max(R1.Bottom, R2.Bottom)};
  if (IsRectEmpty(Union)) {
    Dst = TRect{};
    return BOOL_FALSE;
  }
  Dst = Union;
  return BOOL_TRUE;
}

BOOL OffsetRect(TRect* R, int32_t Dx, int32_t Dy) {
  if (R == nullptr) return BOOL_FALSE;
  R->Left += Dx;
  R->Right += Dx;
  R->Top += Dy;
  R->Bottom += Dy;
  return BOOL_TRUE;
}

// Moves both sides outward, so the width grows by twice Dx. Negative values shrink the rectangle,
// and nothing stops it from becoming empty or inverted.
BOOL InflateRect(TRect& R, int32_t Dx, int32_t Dy) {
  R.Left -= Dx;
  R.Top -= Dy;
  R.Right += Dx;
  R.Bottom += Dy;
  return BOOL_TRUE;
}

BOOL SetRectEmpty(TRect& R) {
  R = TRect{};
  return BOOL_TRUE;
}

void ZeroMemory(void* P, size_t Size) {
  // The test allows a null P with Size 0, which memset itself does not permit.
  if (Size > 0) std::memset(P, 0, Size);
}

// --- system services --------------------------------------------------------

bool CheckWin32Version(int32_t, int32_t) { return true; }

DWORD GetTickCount() {
  const struct timespec Now = MonotonicNow();
  // Adding half a millisecond before the division rounds to the nearest: 1 s and 499600000 ns give
  // 1000 + 500 = 1500. The cast keeps the low 32 bits, so callers should compare two ticks by
  // unsigned subtraction, which stays right across one wrap.
  const uint64_t Milliseconds =
      static_cast<uint64_t>(Now.tv_sec) * 1000 + (static_cast<uint64_t>(Now.tv_nsec) + 500000) / 1000000;
  return static_cast<DWORD>(Milliseconds);
}

BOOL QueryPerformanceCounter(int64_t& Count) {
  const struct timespec Now = MonotonicNow();
  Count = static_cast<int64_t>(Now.tv_sec) * 1000000 + (static_cast<int64_t>(Now.tv_nsec) + 500) / 1000;
  return BOOL_TRUE;
}

BOOL QueryPerformanceFrequency(int64_t& Frequency) {
  // Must match the unit of QueryPerformanceCounter, which counts microseconds; change both
  // together.
  Frequency = 1000000;
  return BOOL_TRUE;
}

void GetSystemInfo(TSystemInfo& Info) {
  std::memset(&Info, 0, sizeof Info);
  const long Count = sysconf(_SC_NPROCESSORS_ONLN);
  // sysconf answers -1 when the count is unknown; 1 is reported then, so callers can divide by it.
  Info.dwNumberOfProcessors = Count > 0 ? static_cast<uint32_t>(Count) : 1;
  Info.dwProcessorType = 586;
}

BOOL GlobalMemoryStatusEx(TMemoryStatusEx& Status) {
  std::memset(&Status, 0, sizeof Status);
  const long Pages = sysconf(_SC_PHYS_PAGES);
  const long PageSize = sysconf(_SC_PAGE_SIZE);
  // Multiplied in 64 bits. If either figure is unknown the total stays 0, and the call still
  // succeeds.
  if (Pages > 0 && PageSize > 0) Status.ullTotalPhys = static_cast<uint64_t>(Pages) * static_cast<uint64_t>(PageSize);
  return BOOL_TRUE;
}

uint64_t GetCurrentThreadId() { return static_cast<uint64_t>(pthread_self()); }

int32_t GetThreadPriority(pthread_t) { return 0; }

BOOL SetThreadPriority(pthread_t Thread, int32_t Priority) {
  const auto SetPriority = GetWindowingService(&TWindowingServices::SetThreadPriority);
  return SetPriority != nullptr && SetPriority(Thread, Priority) ? BOOL_TRUE : BOOL_FALSE;
}

int64_t InterlockedIncrement(int64_t& Value) {
  // fetch_add answers the old value, hence the + 1. While threads share Value, their other
  // accesses to it must be atomic too.
  return std::atomic_ref<int64_t>(Value).fetch_add(1, std::memory_order_seq_cst) + 1;
}

void* InterlockedExchangePointer(void*& Target, void* Value) {
  return std::atomic_ref<void*>(Target).exchange(Value, std::memory_order_seq_cst);
}

DWORD GetLastError() { return LastError; }

void SetLastError(DWORD Code) { LastError = Code; }

void RaiseLastOSError() {
  const DWORD Code = GetLastError();
  if (Code == 0) throw EOSError("A call to an OS function failed");
  throw EOSError(Format("System Error.  Code: %d.\n%s", {Code, WindowsErrorText(Code)}));
}

BOOL Win32Check(BOOL Value) {
  // Tests for zero and not for BOOL_TRUE, so any other value passes and is handed back unchanged.
  if (Value == 0) RaiseLastOSError();
  return Value;
}

DWORD GetModuleFileName(HMODULE Module, char* Buffer, DWORD Size) {
  const auto ModulePath = GetWindowingService(&TWindowingServices::GetModulePath);
  const std::string Path = ModulePath != nullptr ? CFStringToString(ModulePath(Module)) : "";
  // Strictly less, to leave room for the closing zero: a path of 10 bytes needs Size 11. With Size
  // 10 the caller gets 9 bytes and a zero, and the answer 10, so an answer equal to Size means the
  // path was cut. The cut counts bytes and may split a UTF-8 character.
  if (Path.size() < Size) {
    std::memcpy(Buffer, Path.c_str(), Path.size() + 1);
    return static_cast<DWORD>(Path.size());
  }
  if (Size > 0) {
    std::memcpy(Buffer, Path.data(), Size);
    Buffer[Size - 1] = '\0';
  }
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return Size;
}

BOOL GetUserName(char* Buffer, DWORD& Size) {
  const auto FullUserName = GetWindowingService(&TWindowingServices::GetFullUserName);
  const std::string Name = FullUserName != nullptr ? CFStringToString(FullUserName()) : "";
  const size_t Needed = Name.size() + 1;
  if (Size < Needed) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return BOOL_FALSE;
  }
  Size = static_cast<DWORD>(Needed);
  std::memcpy(Buffer, Name.c_str(), Needed);
  return BOOL_TRUE;
}

BOOL GetDiskFreeSpaceEx(const std::string& Path, uint64_t& FreeAvailable, uint64_t& TotalBytes, uint64_t* TotalFree) {
  struct statvfs Volume {};
  if (statvfs(Path.c_str(), &Volume) != 0) return BOOL_FALSE;
  // f_bavail leaves out blocks reserved for privileged users, and both free figures use it. The
  // block counts are in units of f_frsize.
  const uint64_t Free = static_cast<uint64_t>(Volume.f_bavail) * Volume.f_frsize;
  FreeAvailable = Free;
  TotalBytes = static_cast<uint64_t>(Volume.f_blocks) * Volume.f_frsize;
  if (TotalFree != nullptr) *TotalFree = Free;
  return BOOL_TRUE;
}

BOOL CopyFile(const std::string& ExistingName, const std::string& NewName, bool FailIfExists) {
  return CopyOrMoveFile(ExistingName, NewName, FailIfExists ? cmCopyKeep : cmCopyReplace);
}

BOOL MoveFile(const std::string& ExistingName, const std::string& NewName) {
  return CopyOrMoveFile(ExistingName, NewName, cmMove);
}

void* VirtualAlloc(void* Address, size_t Size, DWORD, DWORD Protect) {
  // Without this test a huge Size would wrap round to a tiny Length, and the caller would get far
  // less memory than it asked for.
  if (Size > std::numeric_limits<size_t>::max() - ExecutableHeaderSize) return nullptr;
  const size_t Length = Size + ExecutableHeaderSize;
  const bool Executable = Protect == PAGE_EXECUTE_READWRITE;
  // The mapping starts out readable and writable whatever Protect says, because the header is
  // written just below. A stricter protection takes a later VirtualProtect.
  const int Protection = PROT_READ | PROT_WRITE | (Executable ? PROT_EXEC : 0);
  void* Base;
  if (Address == nullptr) {
    Base = mmap(nullptr, Length, Protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  } else {
    // The header goes in front of the address handed out.
    const auto Wanted = static_cast<uintptr_t>(reinterpret_cast<uintptr_t>(Address) - ExecutableHeaderSize) &
                        ~uintptr_t(4095);
    // MAP_FIXED_NOREPLACE fails when the range is in use, where plain MAP_FIXED would silently
    // replace the mappings there.
    Base = mmap(reinterpret_cast<void*>(Wanted), Length, Protection,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    // A kernel without MAP_FIXED_NOREPLACE takes the address as a hint only.
    if (Base != MAP_FAILED && reinterpret_cast<uintptr_t>(Base) != Wanted) {
      munmap(Base, Length);
      return nullptr;
    }
  }
  if (Base == MAP_FAILED) return nullptr;
  auto* const Header = static_cast<uint8_t*>(Base);
  const uint64_t StoredLength = Length;
  // Records what the mapping really has, not what was asked for: a PAGE_READONLY request is stored
  // as PAGE_READWRITE. VirtualProtect relies on this to know whether it can write the header.
  const DWORD StoredProtection = Executable ? PAGE_EXECUTE_READWRITE : PAGE_READWRITE;
  std::memcpy(Header, &StoredLength, sizeof StoredLength);
  std::memcpy(Header + ProtectionOffset, &StoredProtection, sizeof StoredProtection);
  return Header + ExecutableHeaderSize;
}

BOOL VirtualFree(void* Address, size_t, DWORD) {
  if (Address == nullptr) return BOOL_FALSE;
  auto* const Header = static_cast<uint8_t*>(Address) - ExecutableHeaderSize;
  uint64_t Length;
  // Copied to a local because the header disappears with the block. It can be read under each
  // protection VirtualProtect accepts, as all four include PROT_READ.
  std::memcpy(&Length, Header, sizeof Length);
  return munmap(Header, Length) == 0 ? BOOL_TRUE : BOOL_FALSE;
}

BOOL VirtualProtect(void* Address, size_t, DWORD NewProtect, DWORD* OldProtect) {
  // An unsupported protection is refused before the header or the mapping is touched.
  const int Flags = ProtectionFlags(NewProtect);
  if (Address == nullptr || Flags < 0) return BOOL_FALSE;
  auto* const Header = static_cast<uint8_t*>(Address) - ExecutableHeaderSize;
  uint64_t Length;
  DWORD Old;
  std::memcpy(&Length, Header, sizeof Length);
  std::memcpy(&Old, Header + ProtectionOffset, sizeof Old);
  // The header shares the first page with the code, so it can only be written
  // while the block is writable; it is never writable and executable at once
  // unless PAGE_EXECUTE_READWRITE asks for it.
  if (!IsWritable(Old) && !IsWritable(NewProtect) && mprotect(Header, Length, PROT_READ | PROT_WRITE) != 0)
    return BOOL_FALSE;
  if (IsWritable(NewProtect)) {
    // Here the protection comes first: after PAGE_EXECUTE_READ, for example, the header cannot be
    // written until the block is writable again.
    if (mprotect(Header, Length, Flags) != 0) return BOOL_FALSE;
    std::memcpy(Header + ProtectionOffset, &NewProtect, sizeof NewProtect);
  } else {
    // Here the header comes first, because once the block is no longer writable this store would
    // fault. From PAGE_READONLY to PAGE_EXECUTE_READ the block is made writable above, noted here,
    // then made executable.
    std::memcpy(Header + ProtectionOffset, &NewProtect, sizeof NewProtect);
    if (mprotect(Header, Length, Flags) != 0) return BOOL_FALSE;
  }
  if (OldProtect != nullptr) *OldProtect = Old;
  return BOOL_TRUE;
}

// --- Device contexts

int32_t DrawText(HDC DC, const std::string& Text, int32_t Count, TRect& Rect, uint32_t Format) {
  TCanvas* Canvas = TCanvas::FindCanvas(DC);
  if (!Canvas) return 0;
  // Count is limited to the text's length, so 50 for a text of 12 bytes uses 12, and a negative
  // Count uses all of it.
  const size_t Length = Count < 0 ? Text.size() : std::min(Text.size(), size_t(Count));
  return Canvas->TextRect(Rect, Text.substr(0, Length), Format);
}

COLORREF GetTextColor(HDC DC) {
  TCanvas* Canvas = TCanvas::FindCanvas(DC);
  return Canvas ? ColorToRGB(Canvas->GetFont().GetColor()) : CLR_INVALID;
}

COLORREF SetTextColor(HDC DC, COLORREF Color) {
  TCanvas* Canvas = TCanvas::FindCanvas(DC);
  if (!Canvas) return CLR_INVALID;
  // Read before the new colour is set, since the font keeps only one.
  const COLORREF Old = ColorToRGB(Canvas->GetFont().GetColor());
  Canvas->GetFont().SetColor(Color);
  return Old;
}

BOOL SetBrushOrgEx(HDC /*DC*/, int32_t /*X*/, int32_t /*Y*/, TPoint* /*Old*/) { return BOOL_TRUE; }

BOOL ExtTextOut(HDC /*DC*/, int32_t /*X*/, int32_t /*Y*/, uint32_t /*Options*/, const TRect* /*Rect*/,
                const std::string& /*Text*/, const int32_t* /*Dx*/) {
  return 0;
}
