#include "platform/rtl/FileSearch.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

int32_t FindMatchingFile(TSearchRec& F) {
  for (;;) {
    errno = 0;
    const dirent* Entry = ::readdir(F.FindHandle);
    if (Entry == nullptr) return errno != 0 ? errno : -1;
    const char* Name = Entry->d_name;
    if (::fnmatch(F.Pattern.c_str(), Name, 0) != 0) continue;
    const std::string Path = F.PathOnly + Name;
    struct stat St;
    // An entry that vanished since readdir is skipped.
    if (::lstat(Path.c_str(), &St) != 0) continue;
    int32_t Attr = 0;
    if (S_ISDIR(St.st_mode)) {
      Attr |= faDirectory;
    } else if (!S_ISREG(St.st_mode)) {
      if (S_ISLNK(St.st_mode)) {
        Attr |= faSymLink;
        struct stat Target;
        if (::stat(Path.c_str(), &Target) == 0 && S_ISDIR(Target.st_mode)) Attr |= faDirectory;
      }
      Attr |= faSysFile;
    }
    if (Name[0] == '.' && Name[1] != 0 && !(Name[1] == '.' && Name[2] == 0)) Attr |= faHidden;
    if (::faccessat(AT_FDCWD, Path.c_str(), W_OK, AT_EACCESS) != 0) Attr |= faReadOnly;
    if ((Attr & F.ExcludeAttr) != 0) continue;
    F.Size = St.st_size;
    F.Attr = Attr;
    F.Name = Name;
    F.Time = static_cast<int32_t>(St.st_mtime);
    return 0;
  }
}

}  // namespace

int32_t FindFirst(const std::string& Path, int32_t Attr, TSearchRec& F) {
  FindClose(F);
  const size_t Slash = Path.rfind('/');
  F.PathOnly = Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
  F.Pattern = Slash == std::string::npos ? Path : Path.substr(Slash + 1);
  if (F.Pattern == "*.*") F.Pattern = "*";
  F.ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  F.FindHandle = ::opendir(F.PathOnly.empty() ? "." : F.PathOnly.c_str());
  if (F.FindHandle == nullptr) return errno != 0 ? errno : -1;
  const int32_t Result = FindMatchingFile(F);
  if (Result != 0) FindClose(F);
  return Result;
}

int32_t FindNext(TSearchRec& F) {
  if (F.FindHandle == nullptr) return -1;
  return FindMatchingFile(F);
}

void FindClose(TSearchRec& F) {
  if (F.FindHandle != nullptr) ::closedir(F.FindHandle);
  F.FindHandle = nullptr;
}
