#include "general/GenClassesStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>

#include "platform/rtl/SysUtils.h"

namespace {

// The temporary names live safe streams of this process are writing. A name
// enters before its file is created and leaves after the file was renamed or
// deleted, both under the lock, so the stale-name sweep of a concurrent save
// of the same target never deletes a file that is being written.
// Never destroyed: a stream may be freed while statics go.
std::mutex& TemporariesLock() {
  static auto* Lock = new std::mutex;
  return *Lock;
}
std::set<std::string>& LiveTemporaries() {
  static auto* Names = new std::set<std::string>;
  return *Names;
}

std::string TemporaryName(const std::string& Target, int I) {
  return Target + ".$" + IntToHex(static_cast<uint64_t>(I), 2);
}

}  // namespace

int32_t DeleteStaleSafeTemporaries(const std::string& Target) {
  if (Target.empty()) return 0;
  int32_t Deleted = 0;
  std::lock_guard Guard(TemporariesLock());
  for (int I = 0; I < 256; ++I) {
    const std::string Name = TemporaryName(Target, I);
    // unlink removes a link itself, never what it points to; a folder of
    // that name stays (EISDIR).
    if (LiveTemporaries().count(Name) == 0 && ::unlink(Name.c_str()) == 0) ++Deleted;
  }
  return Deleted;
}

struct TSafeFileStream::TOpened {
  std::string FileName;
  int Handle;
  std::string TargetName;
  std::string TempName;
};

TSafeFileStream::TOpened TSafeFileStream::Open(const std::string& FileName, uint16_t Mode) {
  if (Mode != fmCreate) {
    // An ordinary open, with the file stream's own checks and errors; the
    // duplicate shares the file position (0) and outlives the helper stream.
    TFileStream Plain(FileName, Mode);
    const int Handle = ::fcntl(Plain.GetHandle(), F_DUPFD_CLOEXEC, 0);
    if (Handle < 0) throw EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, SysErrorMessage(errno)}));
    return {FileName, Handle, std::string(), std::string()};
  }
  // The temporary name is taken by creating it exclusively, so an existing
  // file, a dangling link or a name another writer took at the same moment is
  // never written through; the next name is tried instead.
  std::lock_guard Guard(TemporariesLock());
  for (int I = 0; I < 256; ++I) {
    const std::string TempName = TemporaryName(FileName, I);
    const int Handle = ::open(TempName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (Handle >= 0) {
      LiveTemporaries().insert(TempName);
      return {TempName, Handle, FileName, TempName};
    }
    if (errno != EEXIST)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", {TempName, SysErrorMessage(errno)}));
  }
  throw EFCreateError(
      Format("Cannot create file \"%s\". %s", {FileName + ".$FF", "All temporary file names are in use"}));
}

TSafeFileStream::TSafeFileStream(const std::string& FileName, uint16_t Mode)
    : TSafeFileStream(Open(FileName, Mode)) {}

TSafeFileStream::TSafeFileStream(TOpened Opened)
    : TFileStream(Opened.FileName, Opened.Handle),
      FTargetName(std::move(Opened.TargetName)),
      FTempName(std::move(Opened.TempName)),
      FUncaughtAtCreate(std::uncaught_exceptions()) {}

TSafeFileStream::~TSafeFileStream() {
  if (FClosed || FTempName.empty()) return;
  // Only Commit replaces the target, since only Commit can report a failed
  // replace. Reaching here otherwise keeps the old file; outside unwinding
  // it means the writer forgot to Commit, which would lose its save silently.
  [[maybe_unused]] const bool Unwinding = std::uncaught_exceptions() > FUncaughtAtCreate;
  Abandon();
  assert(Unwinding && "TSafeFileStream destroyed without Commit or Abandon: the save was dropped");
}

int64_t TSafeFileStream::Write(const void* Buffer, int64_t Count) {
  if (FClosed) {
    FWriteFailed = true;
    return 0;
  }
  int64_t Written = 0;
  try {
    Written = TFileStream::Write(Buffer, Count);
  } catch (...) {
    FWriteFailed = true;
    throw;
  }
  if (Written < Count) FWriteFailed = true;
  return Written;
}

void TSafeFileStream::Commit() {
  if (FClosed || FTempName.empty()) return;
  if (FWriteFailed) {
    Abandon();
    throw EStreamError(Format("Could not save file: %s", {FTargetName}));
  }
  FClosed = true;
  // The new content reaches the disk before it takes the target's name, so a
  // crash leaves either the old or the new file, never an empty one. rename
  // replaces the target in one step.
  bool Replaced = ::fsync(GetHandle()) == 0;
  {
    // Renamed and released in one step: once the name is free, a new stream
    // may take it, and its entry must not be dropped by this one.
    std::lock_guard Guard(TemporariesLock());
    Replaced = Replaced && ::rename(FTempName.c_str(), FTargetName.c_str()) == 0;
    // After a failed replace the temporary file stays with the new content;
    // no stream writes it any more, so the next successful save sweeps it.
    LiveTemporaries().erase(FTempName);
  }
  if (!Replaced) throw EStreamError(Format("Could not save file: %s", {FTargetName}));
  DeleteStaleSafeTemporaries(FTargetName);
}

void TSafeFileStream::Abandon() {
  if (FClosed || FTempName.empty()) return;
  FClosed = true;
  std::lock_guard Guard(TemporariesLock());
  ::unlink(FTempName.c_str());
  LiveTemporaries().erase(FTempName);
}

TAccessMemoryStream::TAccessMemoryStream(void* Memory, int64_t Size)
    : FMemory(static_cast<uint8_t*>(Memory)), FSize(std::max<int64_t>(Size, 0)) {}

int64_t TAccessMemoryStream::Read(void* Buffer, int64_t Count) {
  // A position outside the block (a seek may put it there) reads nothing.
  if (FPosition < 0 || FPosition >= FSize || Count <= 0) return 0;
  const int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TAccessMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (FPosition < 0 || FPosition >= FSize || Count <= 0) return 0;
  const int64_t N = std::min(Count, FSize - FPosition);
  std::memmove(FMemory + FPosition, Buffer, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TAccessMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int64_t Base = Origin == soBeginning ? 0 : (Origin == soCurrent ? FPosition : FSize);
  int64_t Pos;
  // A position beyond the int64 range stays where it was rather than wrap.
  if (!__builtin_add_overflow(Base, Offset, &Pos)) FPosition = Pos;
  return FPosition;
}
