/*
 * Implements the streams and the two hooks that higher layers install. TStream builds its
 * whole-count operations on the virtual Read, Write and Seek: those may move fewer bytes than
 * asked, and ReadBuffer and WriteBuffer loop until the count is met or raise. The memory and
 * resource streams keep their own position and copy from a block, while the file stream leaves the
 * position to the descriptor. The resource manager and the exception hook are atomic pointers, and
 * installing one swaps it for the previous one in a single step.
 */
#include "platform/rtl/Classes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <cerrno>
#include <cstring>
#include <limits>

std::string SysErrorMessage(int ErrorCode) {
  char Buffer[256];
  // GNU strerror_r returns the message pointer (which may not be Buffer).
  return std::string(strerror_r(ErrorCode, Buffer, sizeof Buffer));
}

int64_t TStream::GetSize() {
  // The size is found by seeking to the end, so the position is noted first and put back
  // afterwards; a descendant that cannot seek has to override this.
  const int64_t Pos = Seek(0, soCurrent);
  const int64_t Size = Seek(0, soEnd);
  Seek(Pos, soBeginning);
  return Size;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t N = Read(P, Count);
    // Read answers 0 at the end of the data, which is an error here because bytes are still owed.
    // Bytes already copied stay in Buffer, and the position stays past them.
    if (N <= 0) throw EReadError("Stream read error");
    P += N;
    Count -= N;
  }
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  auto* P = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t N = Write(P, Count);
    if (N <= 0) throw EWriteError("Stream write error");
    P += N;
    Count -= N;
  }
}

int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.GetSize();
  }
  const int64_t Total = Count;
  // The block is at most 1 MiB however much is copied: 2.5 MiB goes in rounds of 1, 1 and 0.5 MiB.
  std::vector<uint8_t> Buffer(static_cast<size_t>(std::min<int64_t>(Count, 1 << 20)));
  while (Count > 0) {
    const int64_t N = std::min<int64_t>(Count, static_cast<int64_t>(Buffer.size()));
    // A source that ends early raises here, after the earlier blocks have already been written to
    // this stream.
    Source.ReadBuffer(Buffer.data(), N);
    WriteBuffer(Buffer.data(), N);
    Count -= N;
  }
  return Total;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  const int64_t Size = GetSize();
  // Seek accepts a position past the end, so the position is compared with the size before the
  // remainder is computed.
  if (Count <= 0 || FPosition >= Size) return 0;
  const int64_t N = std::min(Count, Size - FPosition);
  std::memcpy(Buffer, FData.data() + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  const int64_t End = FPosition + Count;
  // Writing past the end fills the gap with zeros: with 4 bytes held and the position at 10,
  // writing 2 bytes grows the data to 12 and leaves bytes 4 to 9 zero.
  if (End > GetSize()) FData.resize(static_cast<size_t>(End));
  std::memcpy(FData.data() + FPosition, Buffer, static_cast<size_t>(Count));
  FPosition = End;
  return Count;
}

int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == soCurrent) Base = FPosition;
  else if (Origin == soEnd) Base = GetSize();
  const int64_t Pos = Base + Offset;
  if (Pos < 0) throw EStreamError("Invalid stream position");
  FPosition = Pos;
  return FPosition;
}

void TMemoryStream::SetSize(int64_t NewSize) {
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  FData.resize(static_cast<size_t>(NewSize));
  // After shrinking, the position is pulled back to the new end, so that the next write appends
  // there and leaves no gap.
  if (FPosition > NewSize) FPosition = NewSize;
}

void TMemoryStream::Clear() {
  FData.clear();
  FPosition = 0;
}

void TMemoryStream::LoadFromStream(TStream& Source) {
  // The whole source is taken, wherever its position stood. The old contents are replaced before
  // reading starts, so a read that raises does not bring them back.
  Source.SetPosition(0);
  const int64_t Size = Source.GetSize();
  SetSize(Size);
  if (Size > 0) Source.ReadBuffer(FData.data(), Size);
  FPosition = 0;
}

void TMemoryStream::SaveToStream(TStream& Dest) {
  if (!FData.empty()) Dest.WriteBuffer(FData.data(), GetSize());
}

void TMemoryStream::LoadFromFile(const std::string& FileName) {
  TFileStream F(FileName, fmOpenRead);
  LoadFromStream(F);
}

void TMemoryStream::SaveToFile(const std::string& FileName) {
  TFileStream F(FileName, fmCreate);
  SaveToStream(F);
}

TFileStream::TFileStream(const std::string& FileName, uint16_t Mode) : FFileName(FileName) {
  if (Mode == fmCreate) {
    FHandle = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (FHandle < 0)
      throw EFCreateError(Format("Cannot create file \"%s\". %s", {FileName, SysErrorMessage(errno)}));
    return;
  }
  int Flags = O_RDONLY;
  if ((Mode & 3) == fmOpenWrite) Flags = O_WRONLY;
  else if ((Mode & 3) == fmOpenReadWrite) Flags = O_RDWR;
  FHandle = ::open(FileName.c_str(), Flags | O_CLOEXEC);
  if (FHandle >= 0) {
    // POSIX lets a directory be opened for reading, so it is turned away here. The descriptor is
    // closed by hand because the destructor does not run when a constructor throws, and errno is
    // set so that the common throw below has a reason to report.
    struct stat St;
    if (::fstat(FHandle, &St) == 0 && S_ISDIR(St.st_mode)) {
      ::close(FHandle);
      FHandle = -1;
      errno = EISDIR;
    }
  }
  if (FHandle < 0) throw EFOpenError(Format("Cannot open file \"%s\". %s", {FileName, SysErrorMessage(errno)}));
}

TFileStream::TFileStream(const std::string& FileName, int Handle) : FFileName(FileName), FHandle(Handle) {}

TFileStream::~TFileStream() {
  if (FHandle >= 0) ::close(FHandle);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    // One call asks for at most 1 GiB. The shorter count this can return is within the contract of
    // Read, and ReadBuffer carries on from there.
    const ssize_t N = ::read(FHandle, Buffer, static_cast<size_t>(std::min<int64_t>(Count, 1 << 30)));
    // A signal that interrupted the call before any data moved is no error, so the call is
    // repeated.
    if (N < 0 && errno == EINTR) continue;
    // A system error gives the same answer as the end of the file; through ReadBuffer both become
    // EReadError.
    return N < 0 ? 0 : N;
  }
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  for (;;) {
    const ssize_t N = ::write(FHandle, Buffer, static_cast<size_t>(std::min<int64_t>(Count, 1 << 30)));
    if (N < 0 && errno == EINTR) continue;
    return N < 0 ? 0 : N;
  }
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  const int Whence = Origin == soBeginning ? SEEK_SET : (Origin == soCurrent ? SEEK_CUR : SEEK_END);
  const off_t Pos = ::lseek(FHandle, Offset, Whence);
  if (Pos < 0) throw EStreamError(Format("Cannot seek in \"%s\". %s", {FFileName, SysErrorMessage(errno)}));
  return Pos;
}

void TFileStream::SetSize(int64_t NewSize) {
  if (::ftruncate(FHandle, NewSize) != 0)
    throw EStreamError(Format("Cannot resize \"%s\". %s", {FFileName, SysErrorMessage(errno)}));
  // ftruncate does not move the descriptor's offset, so a position beyond the new end is brought
  // back to it.
  if (GetPosition() > NewSize) SetPosition(NewSize);
}

// --- Resources --------------------------------------------------------------

namespace {
std::atomic<const TResourceManager*> InstalledResourceManager{nullptr};
}  // namespace

const TResourceManager* SetResourceManager(const TResourceManager* Manager) {
  return InstalledResourceManager.exchange(Manager);
}

const TResourceManager* GetResourceManager() { return InstalledResourceManager.load(); }

TResourceStream::TResourceStream(TResourceModule Instance, const std::string& ResName, int32_t ResType)
    : FManager(GetResourceManager()) {
  // The manager found at construction is kept in FManager, so the destructor releases the block
  // through the same functions even if another manager has been installed since. The manager must
  // therefore outlive the stream.
  if (FManager == nullptr) throw EResNotFound(Format("Resource %s not found", {ResName}));
  if (Instance == nullptr) Instance = FManager->GetModuleHandle();
  const TResourceHandle Resource = FManager->FindResource(Instance, ResName, ResType);
  if (Resource == nullptr) throw EResNotFound(Format("Resource %s not found", {ResName}));
  FData = FManager->LoadResource(Instance, Resource);
  FMemory = static_cast<const uint8_t*>(FManager->LockResource(FData));
  FSize = FManager->SizeofResource(Instance, Resource);
}

TResourceStream::~TResourceStream() {
  // The release mirrors the constructor: the block is unlocked before it is freed.
  if (FData != nullptr) {
    FManager->UnlockResource(FData);
    FManager->FreeResource(FData);
  }
}

int64_t TResourceStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPosition >= FSize) return 0;
  const int64_t N = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<size_t>(N));
  FPosition += N;
  return N;
}

int64_t TResourceStream::Write(const void*, int64_t) { throw EStreamError("Can't write to a read-only resource stream"); }

int64_t TResourceStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = 0;
  if (Origin == soCurrent) Base = FPosition;
  else if (Origin == soEnd) Base = FSize;
  const int64_t Pos = Base + Offset;
  if (Pos < 0) throw EStreamError("Invalid stream position");
  FPosition = Pos;
  return FPosition;
}

// --- The application's exception handling ----------------------------------

namespace {

void ClassesStderrExceptionHook(TObject*, const Exception& E) {
  std::fprintf(stderr, "%s\n", E.GetMessage().c_str());
  std::fflush(stderr);
}

std::atomic<TApplicationExceptionHook> ApplicationExceptionHook{nullptr};

}  // namespace

TApplicationExceptionHook SetApplicationExceptionHook(TApplicationExceptionHook Hook) {
  return ApplicationExceptionHook.exchange(Hook);
}

void ApplicationHandleException(TObject* Sender) {
  TApplicationExceptionHook Hook = ApplicationExceptionHook.load();
  if (Hook == nullptr) Hook = &ClassesStderrExceptionHook;
  // A bare throw with no exception in flight ends the program through std::terminate, so a call
  // from outside a catch block returns here.
  if (!std::current_exception()) return;
  try {
    // Rethrowing lets the handlers below sort the exception by its type. EAbort is caught first
    // and dropped without reaching the hook.
    throw;
  } catch (const EAbort&) {
  } catch (const Exception& E) {
    Hook(Sender, E);
  } catch (const std::exception& E) {
    Hook(Sender, Exception(E.what()));
  } catch (...) {
    Hook(Sender, Exception("Unknown exception"));
  }
}
