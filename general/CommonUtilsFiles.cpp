/*
 * Joins and splits paths, moves or copies files and folder trees, passes large buffers through a
 * stream in pieces, and fits a stored window rectangle to a monitor. MoveFileOrFolder does the
 * tree work: it calls itself for each name in a folder, hands links to CopyLink or MoveLink, and
 * leaves plain files to CopyFile or MoveFile. An EFileMoveError ends the recursion at once, with
 * the entries handled so far left where they are. The functions share no state between calls.
 */
#include "general/CommonUtilsFiles.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <vector>

#include "general/CommonClassesFiles.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/FileSearch.h"

// --- Paths and files ----------------------------------------------------------

std::string AddPathDelimiter(const std::string& Folder) {
  // An empty folder stays empty, so CombinePath("", "a") gives the relative "a" and not "/a" at
  // the root.
  if (Folder.empty() || Folder.back() == '/' || Folder.back() == '\\') return Folder;
  return Folder + "/";
}

std::string CombinePath(const std::string& Folder, const std::string& Name) { return AddPathDelimiter(Folder) + Name; }

std::string CombinePath3(const std::string& Folder, const std::string& Sub, const std::string& Name) {
  return CombinePath(CombinePath(Folder, Sub), Name);
}

std::string ExtractFileTitle(const std::string& Path) {
  const size_t Slash = Path.find_last_of('/');
  std::string Name = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  // The dot is looked for after the folder is cut off, so "a.b/c" gives "c" and not "a".
  const size_t Dot = Name.find_last_of('.');
  if (Dot != std::string::npos) Name.resize(Dot);
  return Name;
}

namespace {

// The folder that holds Path (a file or a folder, with or without a trailing
// "/"), ending in "/"; the root holds itself.
std::string HoldingFolder(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  // "a/b/" is first trimmed to "a/b" and gives "a/". The trimming stops at one character, so "/"
  // keeps its slash and gives "/".
  const size_t Slash = Path.find_last_of('/');
  if (Slash == std::string::npos) return Path == "." || Path.empty() ? "../" : "./";
  return Path.substr(0, Slash + 1);
}

// The bundle of the application that would be created now: the folder of the
// executable, as the framework takes it.
std::string ExecutableBundle() {
  std::vector<char> Buffer(PATH_MAX);
  for (;;) {
    const ssize_t N = ::readlink("/proc/self/exe", Buffer.data(), Buffer.size());
    if (N < 0) return ".";
    // readlink cuts a long target without an error and adds no terminator. Only a result shorter
    // than the buffer is known to be whole; one that fills it is read again with twice the room.
    if (static_cast<size_t>(N) < Buffer.size()) return HoldingFolder(std::string(Buffer.data(), static_cast<size_t>(N)));
    Buffer.resize(Buffer.size() * 2);
  }
}

}  // namespace

std::string GetApplicationFolder() {
  const HMODULE Main = GetMainInstance();
  const auto ModulePath = GetWindowingService(&TWindowingServices::GetModulePath);
  if (Main != nullptr && ModulePath != nullptr) return HoldingFolder(CFStringToString(ModulePath(Main)));
  // Two steps up: for the executable "/opt/app/prog" ExecutableBundle gives "/opt/app/", and the
  // folder holding that is "/opt/".
  return HoldingFolder(ExecutableBundle());
}

namespace {

std::string WithSlash(const std::string& Path) {
  return !Path.empty() && Path.back() == '/' ? Path : Path + "/";
}

// lstat looks at the link itself, so a link whose target is gone still counts.
bool IsLink(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0 && S_ISLNK(St.st_mode);
}

bool ExistsNoFollow(const std::string& Path) {
  struct stat St;
  return ::lstat(Path.c_str(), &St) == 0;
}

// stat follows links, so a link to a folder is a folder here. Callers that must tell the two apart
// also ask IsLink.
bool IsFolder(const std::string& Path) {
  struct stat St;
  return ::stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// Empty when the path cannot be resolved, for instance because it does not exist. realpath
// allocates the text, which is freed here.
std::string RealPath(const std::string& Path) {
  char* Resolved = ::realpath(Path.c_str(), nullptr);
  if (Resolved == nullptr) return {};
  std::string Result = Resolved;
  std::free(Resolved);
  return Result;
}

// Whether Dest names Source or a place below it once links and "." / ".."
// are resolved: a spelling the text comparison misses must not start a copy
// that feeds on itself.
bool LiesWithin(const std::string& Source, const std::string& Dest) {
  const std::string RealSource = RealPath(Source);
  if (RealSource.empty()) return false;
  std::string Trimmed = Dest;
  while (Trimmed.size() > 1 && Trimmed.back() == '/') Trimmed.pop_back();
  const size_t Slash = Trimmed.find_last_of('/');
  // Dest may not exist yet and realpath would then fail, so only its parent is resolved and the
  // last name is put back behind it.
  const std::string Parent = Slash == std::string::npos ? "." : (Slash == 0 ? "/" : Trimmed.substr(0, Slash));
  const std::string RealParent = RealPath(Parent);
  if (RealParent.empty()) return false;
  const std::string RealDest = WithSlash(RealParent) + Trimmed.substr(Slash + 1) + "/";
  const std::string S = WithSlash(RealSource);
  // Both texts end in "/", so "/a/bc/" does not count as lying within "/a/b/".
  return RealDest.compare(0, S.size(), S) == 0;
}

std::string ReadLinkTarget(const std::string& Path, bool& Ok) {
  std::vector<char> Buffer(256);
  for (;;) {
    const ssize_t N = ::readlink(Path.c_str(), Buffer.data(), Buffer.size());
    if (N < 0) {
      Ok = false;
      return {};
    }
    if (static_cast<size_t>(N) < Buffer.size()) {
      Ok = true;
      return std::string(Buffer.data(), static_cast<size_t>(N));
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

[[noreturn]] void RaiseCopyError(const std::string& Source, const std::string& Dest) {
  throw EFileMoveError(Format("Could not copy '%s' to '%s'.", {Source, Dest}));
}

[[noreturn]] void RaiseMoveError(const std::string& Source, const std::string& Dest) {
  throw EFileMoveError(Format("Could not move '%s' to '%s'.", {Source, Dest}));
}

// A copy of the link itself, pointing where the source points. An existing
// target is kept without an error unless Overwrite, as for files.
void CopyLink(const std::string& Source, const std::string& Dest, bool Overwrite) {
  bool Ok;
  const std::string Target = ReadLinkTarget(Source, Ok);
  if (!Ok) RaiseCopyError(Source, Dest);
  if (ExistsNoFollow(Dest)) {
    if (!Overwrite) return;
    // A real folder at Dest is refused, while a link to a folder may be replaced like a file.
    if (IsFolder(Dest) && !IsLink(Dest)) RaiseCopyError(Source, Dest);
    ::unlink(Dest.c_str());
  }
  if (::symlink(Target.c_str(), Dest.c_str()) != 0 && errno != EEXIST) RaiseCopyError(Source, Dest);
}

// The link itself moves; across file systems it is made anew at Dest. An
// existing Dest is never replaced here (Overwrite deleted it before).
void MoveLink(const std::string& Source, const std::string& Dest) {
  // rename would silently replace an existing file, so the check has to come first.
  if (ExistsNoFollow(Dest)) RaiseMoveError(Source, Dest);
  if (::rename(Source.c_str(), Dest.c_str()) == 0) return;
  if (errno != EXDEV) RaiseMoveError(Source, Dest);
  bool Ok;
  const std::string Target = ReadLinkTarget(Source, Ok);
  if (!Ok || ::symlink(Target.c_str(), Dest.c_str()) != 0) RaiseMoveError(Source, Dest);
  // The source goes only after the new link exists; a failure before this leaves it in place.
  if (::unlink(Source.c_str()) != 0) RaiseMoveError(Source, Dest);
}

}  // namespace

void MoveFileOrFolder(const std::string& Source, const std::string& Dest, TMoveFileOptions Options) {
  const bool Overwrite = Options.Contains(mfOverwrite);
  const bool SourceIsLink = IsLink(Source);
  // The link test comes first because IsFolder follows links, and the recursion would otherwise
  // walk into the link's target.
  if (!SourceIsLink && IsFolder(Source)) {
    const std::string S = WithSlash(Source);
    const std::string D = WithSlash(Dest);
    if ((D.size() >= S.size() && SameText(std::string_view(D).substr(0, S.size()), S)) || LiesWithin(Source, Dest))
      return;
    // The names are collected before anything changes, because moving the entries alters the
    // folder that is being listed.
    std::vector<std::string> Names;
    {
      TFileEnumerator E(S + "*", faAnyFile);
      while (E.Next()) {
        const std::string Name = E.GetName();
        if (Name != "." && Name != "..") Names.push_back(Name);
      }
    }
    // An existing folder is merged into and keeps its mode. A new one asks for the source's
    // permission bits, which the process's umask may narrow.
    if (!IsFolder(Dest)) {
      struct stat St;
      const mode_t Mode = ::stat(Source.c_str(), &St) == 0 ? (St.st_mode & 07777) : 0777;
      if (::mkdir(Dest.c_str(), Mode) != 0) throw EFileMoveError(Format("Could not create the folder '%s'.", {Dest}));
    }
    for (const std::string& Name : Names) MoveFileOrFolder(S + Name, D + Name, Options);
    // rmdir removes only an empty folder, so it has to follow the loop that moved the entries out.
    if (!Options.Contains(mfCopy) && ::rmdir(Source.c_str()) != 0)
      throw EFileMoveError(Format("Could not remove the folder '%s'.", {Source}));
  } else if (Options.Contains(mfCopy)) {
    if (SourceIsLink) {
      CopyLink(Source, Dest, Overwrite);
    } else if (!CopyFile(Source, Dest, !Overwrite) && GetLastError() != ERROR_FILE_EXISTS) {
      RaiseCopyError(Source, Dest);
    }
  } else {
    if (Overwrite) ::unlink(Dest.c_str());
    if (SourceIsLink)
      MoveLink(Source, Dest);
    else if (!MoveFile(Source, Dest))
      RaiseMoveError(Source, Dest);
  }
}

namespace {
constexpr int64_t LargePiece = 1073741824;
}  // namespace

void ReadLargeBuffer(TStream& Stream, void* Buffer, int64_t Count) {
  auto* P = static_cast<uint8_t*>(Buffer);
  // 2.5 GiB passes as pieces of 1, 1 and 0.5 GiB; a zero or negative Count transfers nothing.
  while (Count > 0) {
    const int64_t N = std::min(Count, LargePiece);
    Stream.ReadBuffer(P, N);
    P += N;
    Count -= N;
  }
}

void WriteLargeBuffer(TStream& Stream, const void* Buffer, int64_t Count) {
  const auto* P = static_cast<const uint8_t*>(Buffer);
  while (Count > 0) {
    const int64_t N = std::min(Count, LargePiece);
    Stream.WriteBuffer(P, N);
    P += N;
    Count -= N;
  }
}

uint64_t GetPhysicalMemorySize() {
  TMemoryStatusEx Status;
  GlobalMemoryStatusEx(Status);
  return Status.ullTotalPhys;
}

// --- Resources ----------------------------------------------------------------

std::string AddRetinaSuffix(const std::string& Name) { return Name + "_2x"; }

// --- Screen and input -----------------------------------------------------------

namespace {
int32_t ClampToInt32(int64_t V) {
  return static_cast<int32_t>(std::clamp<int64_t>(V, INT32_MIN, INT32_MAX));
}
}  // namespace

void FitRectToWorkArea(TRect& Rect, const std::vector<TRect>& WorkAreas) {
  // 64-bit arithmetic: a stored placement may hold any coordinates.
  const TRect Original = Rect;
  // Also the limit for a match: a work area that needs a move this long or longer is passed over,
  // and Rect stays unchanged if that holds for all of them.
  int64_t BestDistance = 2147483647;
  for (const TRect& W : WorkAreas) {
    // Each work area starts from Original, since Rect may already hold the result for an earlier
    // one.
    int64_t L = Original.Left, T = Original.Top, R = Original.Right, B = Original.Bottom;
    // Right and bottom are corrected before left and top, so the later steps win when Rect is too
    // large. For a work area from 0 to 1000, 900..1200 moves to 700..1000, while -100..1300
    // becomes -400..1000, then 0..1400, and is clipped to 0..1000.
    int64_t Shift = R - W.Right;
    if (Shift > 0) L -= Shift, R -= Shift;
    Shift = B - W.Bottom;
    if (Shift > 0) T -= Shift, B -= Shift;
    Shift = W.Left - L;
    if (Shift > 0) L += Shift, R += Shift;
    Shift = W.Top - T;
    if (Shift > 0) T += Shift, B += Shift;
    const int64_t Distance = std::abs(L - Original.Left) + std::abs(T - Original.Top);
    if (Distance < BestDistance) {
      // Clamping a coordinate that lies beyond the work area does not change
      // the intersection.
      const TRect Moved{ClampToInt32(L), ClampToInt32(T), ClampToInt32(R), ClampToInt32(B)};
      IntersectRect(Rect, Moved, W);
      BestDistance = Distance;
    }
  }
}
