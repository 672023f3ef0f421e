#include "platform/rtl/FileSearch.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace {

bool IsHiddenName(const char* Name) {
  return Name[0] == '.' && Name[1] != 0 && !(Name[1] == '.' && Name[2] == 0);
}

// The type bits (faDirectory, faSysFile, faSymLink) certain from a
// directory entry alone, or -1 when the entry must be looked at. A link's
// target only ever adds faDirectory, so its known bits may exclude it.
int32_t KnownTypeAttributes(unsigned char Type) {
  switch (Type) {
    case DT_DIR:
      return faDirectory;
    case DT_REG:
      return 0;
    case DT_LNK:
      return faSymLink | faSysFile;
    case DT_UNKNOWN:
      return -1;
    default:
      return faSysFile;
  }
}

int32_t TypeAttributes(mode_t Mode, bool LeadsToFolder) {
  if (S_ISDIR(Mode)) return faDirectory;
  if (S_ISREG(Mode)) return 0;
  if (S_ISLNK(Mode)) return faSymLink | faSysFile | (LeadsToFolder ? faDirectory : 0);
  return faSysFile;
}

bool LeadsToFolder(int FolderHandle, const char* Name) {
  struct stat Target;
  return ::fstatat(FolderHandle, Name, &Target, 0) == 0 && S_ISDIR(Target.st_mode);
}

// Local file systems whose write check for a file's owner is the owner's
// write bit (after the read-only mount and immutable tests that the search
// makes itself). Elsewhere (network and user-space file systems) the
// server decides, so the kernel is asked.
bool OwnerBitsDecideOn(int FolderHandle) {
  struct statfs Fs;
  if (::fstatfs(FolderHandle, &Fs) != 0 || (Fs.f_flags & ST_RDONLY) != 0) return false;
  switch (static_cast<unsigned long>(Fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // also ext2 and ext3
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
      return true;
    default:
      return false;
  }
}

constexpr unsigned StatxWanted = STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME;

// faReadOnly is the kernel's verdict on writing the entry (its target, for
// a link). For the owner of an entry on a local writable mount that is no
// mount point of its own and not immutable, the verdict is the owner's
// write bit when that bit is set, so the second system call is saved for
// the common case; everything else is asked.
bool IsReadOnly(const TSearchRec& F, int FolderHandle, const char* Name, const struct statx& St) {
  const uint64_t Known = St.stx_attributes_mask;
  if (F.OwnerBitsDecide && !S_ISLNK(St.stx_mode) && St.stx_uid == F.EffectiveUser && (St.stx_mode & S_IWUSR) != 0 &&
      (Known & STATX_ATTR_IMMUTABLE) != 0 && (St.stx_attributes & STATX_ATTR_IMMUTABLE) == 0 &&
      (Known & STATX_ATTR_MOUNT_ROOT) != 0 && (St.stx_attributes & STATX_ATTR_MOUNT_ROOT) == 0)
    return false;
  return ::faccessat(FolderHandle, Name, W_OK, AT_EACCESS) != 0;
}

// Every look-up is relative to the open folder (one name to resolve, not
// the whole path), and an entry whose directory entry already excludes it
// is not looked at at all.
int32_t FindMatchingFile(TSearchRec& F) {
  const int FolderHandle = ::dirfd(F.FindHandle);
  for (;;) {
    errno = 0;
    const dirent* Entry = ::readdir(F.FindHandle);
    if (Entry == nullptr) return errno != 0 ? errno : -1;
    const char* Name = Entry->d_name;
    if (::fnmatch(F.Pattern.c_str(), Name, 0) != 0) continue;
    const int32_t NameAttr = IsHiddenName(Name) ? faHidden : 0;
    if ((NameAttr & F.ExcludeAttr) != 0) continue;
    const int32_t Known = KnownTypeAttributes(Entry->d_type);
    if (Known != -1 && (Known & F.ExcludeAttr) != 0) continue;
    struct statx St;
    // An entry that vanished since readdir is skipped.
    if (::statx(FolderHandle, Name, AT_SYMLINK_NOFOLLOW, StatxWanted, &St) != 0) continue;
    int32_t Attr = TypeAttributes(St.stx_mode, S_ISLNK(St.stx_mode) && LeadsToFolder(FolderHandle, Name)) | NameAttr;
    if ((Attr & F.ExcludeAttr) != 0) continue;
    if (IsReadOnly(F, FolderHandle, Name, St)) Attr |= faReadOnly;
    F.Size = static_cast<int64_t>(St.stx_size);
    F.Attr = Attr;
    F.Name = Name;
    F.Time = static_cast<int32_t>(St.stx_mtime.tv_sec);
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
  F.OwnerBitsDecide = OwnerBitsDecideOn(::dirfd(F.FindHandle));
  F.EffectiveUser = ::geteuid();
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

int32_t ListFolder(const std::string& Folder, int32_t Attr,
                   const std::function<void(std::string_view Name, int32_t Attr)>& Found) {
  // Closed also when Found raises.
  const std::unique_ptr<DIR, int (*)(DIR*)> Owned(::opendir(Folder.empty() ? "." : Folder.c_str()), ::closedir);
  DIR* Handle = Owned.get();
  if (Handle == nullptr) return errno != 0 ? errno : -1;
  const int FolderHandle = ::dirfd(Handle);
  const int32_t ExcludeAttr = ~Attr & (faHidden | faSysFile | faVolumeID | faDirectory);
  int32_t Result = 0;
  for (;;) {
    errno = 0;
    const dirent* Entry = ::readdir(Handle);
    if (Entry == nullptr) {
      Result = errno;
      break;
    }
    const char* Name = Entry->d_name;
    int32_t EntryAttr = IsHiddenName(Name) ? faHidden : 0;
    if ((EntryAttr & ExcludeAttr) != 0) continue;
    int32_t Type = KnownTypeAttributes(Entry->d_type);
    if (Type == -1) {
      // The file system keeps no types in its folders: the one look-up
      // asks for the type alone.
      struct statx St;
      if (::statx(FolderHandle, Name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &St) != 0) continue;
      Type = TypeAttributes(St.stx_mode, false);
    }
    if ((Type & ExcludeAttr) != 0) continue;
    // Only a link's target adds faDirectory, and that bit may exclude it.
    if ((Type & faSymLink) != 0 && LeadsToFolder(FolderHandle, Name)) {
      Type |= faDirectory;
      if ((Type & ExcludeAttr) != 0) continue;
    }
    Found(Name, EntryAttr | Type);
  }
  return Result;
}
