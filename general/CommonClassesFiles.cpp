#include "general/CommonClassesFiles.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/rtl/Classes.h"
#include "platform/rtl/DateUtils.h"

namespace {

// Folders that the platform's file manager hides at the top of the disk.
bool IsHiddenSystemFolder(const std::string& Path) {
  static const char* const Folders[] = {"/dev", "/etc", "/home", "/net", "/tmp", "/var"};
  for (const char* F : Folders)
    if (Path == F) return true;
  return false;
}

bool FileExists(const std::string& FileName) {
  struct stat St;
  return ::stat(FileName.c_str(), &St) == 0 && !S_ISDIR(St.st_mode);
}

}  // namespace

TFileEnumerator::TFileEnumerator(const std::string& Mask, int32_t Attributes) {
  FFindResult = FindFirst(Mask, Attributes, FSearchRec);
  FActive = FFindResult == 0;
  const size_t Slash = Mask.rfind('/');
  FFolder = Slash == std::string::npos ? std::string() : Mask.substr(0, Slash + 1);
}

TFileEnumerator::~TFileEnumerator() {
  if (FActive) FindClose(FSearchRec);
}

bool TFileEnumerator::Next() {
  if (FFindResult != 0) return false;
  if (FFirst)
    FFirst = false;
  else
    FFindResult = FindNext(FSearchRec);
  return FFindResult == 0;
}

std::string TFileEnumerator::GetName() const { return HasEntry() ? FSearchRec.Name : std::string(); }

std::string TFileEnumerator::GetPath() const { return FFolder + GetName(); }

int32_t TFileEnumerator::GetAttributes() const { return HasEntry() ? FSearchRec.Attr : 0; }

int32_t TFileEnumerator::GetSize() const {
  return HasEntry() ? static_cast<int32_t>(static_cast<uint32_t>(FSearchRec.Size)) : 0;
}

int32_t TFileEnumerator::GetTime() const { return HasEntry() ? FSearchRec.Time : 0; }

void TFileEnumerator::GetSearchRec(TSearchRec& Rec) const {
  Rec = FSearchRec;
  // The search stays with the enumerator; the copy must not close it.
  Rec.FindHandle = nullptr;
}

bool TFileEnumerator::HasAttribute(int32_t Bits) const { return HasEntry() && (FSearchRec.Attr & Bits) != 0; }

bool TFileEnumerator::IsFile() const {
  return HasEntry() && (FSearchRec.Attr & (faDirectory | faSymLink)) == 0;
}

bool TFileEnumerator::IsSubFolder() const {
  return HasAttribute(faDirectory) && FSearchRec.Name != "." && FSearchRec.Name != "..";
}

TFileExtendedAttributes GetFileExtendedAttributes(const std::string& Path) {
  TFileExtendedAttributes Result;
  if (IsHiddenSystemFolder(Path)) Result.Include(faInvisible);
  // This platform knows no packages or alias files; the file manager reports
  // names starting with "." as invisible ("." and ".." themselves too).
  const size_t Slash = Path.rfind('/');
  const size_t NameStart = Slash == std::string::npos ? 0 : Slash + 1;
  if (NameStart < Path.size() && Path[NameStart] == '.') Result.Include(faInvisible);
  return Result;
}

TFileExtendedAttributes TFileEnumerator::GetExtendedAttributes() const {
  return HasEntry() ? GetFileExtendedAttributes(GetPath()) : TFileExtendedAttributes();
}

namespace {

// Appends all of Text; false on any file error.
bool AppendToFile(const std::string& FileName, const std::string& Text) {
  const int Handle = ::open(FileName.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (Handle < 0) return false;
  const char* P = Text.data();
  size_t Left = Text.size();
  bool Ok = true;
  while (Left > 0) {
    const ssize_t N = ::write(Handle, P, Left);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) {
      Ok = false;
      break;
    }
    P += N;
    Left -= static_cast<size_t>(N);
  }
  return ::close(Handle) == 0 && Ok;
}

}  // namespace

TLogFile::TLogFile(const std::string& FileName) : FFileName(FileName) {}

void TLogFile::Add(const std::string& Text) {
  if (!FEnabled || FFileName.empty()) return;
  std::string Line = Text + "\r\n";
  if (FShowThread) Line = Format("Thread %p: %s", {reinterpret_cast<const void*>(::pthread_self()), Line});
  if (FTimeFormat == lfTimeAndDate)
    Line = Format("%s: %s", {DateTimeToStr(Now()), Line});
  else if (FTimeFormat == lfTimePrecise)
    Line = Format("%s: %s", {FormatDateTime("h:nn:ss.zzz", Now()), Line});
  std::lock_guard<TLogFile> Guard(*this);
  // Appending (rather than seeking to the end) keeps a line whole when
  // another log object or process writes the same file. A line that cannot
  // be written is lost without an error: logging must not stop the work.
  AppendToFile(FFileName, Line);
}

void TLogFile::AddFmt(std::string_view Pattern, std::initializer_list<TVarRec> Args) { Add(Format(Pattern, Args)); }

void TLogFile::AddBlankLine() {
  if (!FEnabled || FFileName.empty()) return;
  std::lock_guard<TLogFile> Guard(*this);
  if (!FileExists(FFileName)) return;
  TFileStream Stream(FFileName, fmOpenWrite);
  Stream.Seek(0, soEnd);
  Stream.WriteBuffer("\r\n", 2);
}

void TLogFile::Clear() {
  if (!FEnabled || FFileName.empty()) return;
  if (::unlink(FFileName.c_str()) != 0 && errno != ENOENT)
    throw EOSError(Format("Cannot delete file \"%s\". %s", {FFileName, SysErrorMessage(errno)}));
}
