#pragma once
// Folder search of the run-time layer: the entries of one folder whose names
// match a wildcard mask, with the attribute bits the POSIX run-time library
// derives from each entry; and a listing of a folder's names and types alone.

#include <dirent.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

enum : int32_t {
  faReadOnly = 0x00000001,
  faHidden = 0x00000002,  // a name starting with "." (but not "." or "..")
  faSysFile = 0x00000004,  // neither a regular file nor a folder
  faVolumeID = 0x00000008,
  faDirectory = 0x00000010,
  faArchive = 0x00000020,
  faNormal = 0x00000080,
  faTemporary = 0x00000100,
  faSymLink = 0x00000400,
  faAnyFile = 0x000001FF,
};

struct TSearchRec {
  // Modification time in seconds since 1970 (the run-time library's file
  // date on this platform).
  int32_t Time = 0;
  int64_t Size = 0;
  int32_t Attr = 0;
  std::string Name;
  // Search state.
  int32_t ExcludeAttr = 0;
  DIR* FindHandle = nullptr;
  // Whether the owner's write bit may stand for the kernel's write check
  // in this folder (a local, writable mount), and the effective user.
  bool OwnerBitsDecide = false;
  uint32_t EffectiveUser = 0;
  std::string PathOnly;
  std::string Pattern;
};

// Starts a search for Path ("folder/mask"; the mask takes "*" and "?", and
// "*.*" means every name). Entries with faHidden, faSysFile, faVolumeID or
// faDirectory are reported only when Attr asks for that bit. Returns 0 with
// the first match in F, otherwise an error code (and F needs no FindClose).
int32_t FindFirst(const std::string& Path, int32_t Attr, TSearchRec& F);
// The next match: 0, or non-zero when there is none.
int32_t FindNext(TSearchRec& F);
void FindClose(TSearchRec& F);

// Calls Found with the name and the type bits (faDirectory, faSysFile,
// faSymLink, faHidden; never faReadOnly) of each entry of Folder (with or
// without its "/") that FindFirst(Folder + "/*", Attr) reports, with the
// same bits FindFirst gives it, in the folder's order. Sizes, times and
// write rights are not read: an entry costs a system call only when its
// directory entry does not give its type, or when a link that Attr lets
// through must be followed to tell whether it leads to a folder. The name
// is valid during the call. Returns 0, or the error of opening or reading
// the folder (the entries read before a read error have been reported).
int32_t ListFolder(const std::string& Folder, int32_t Attr,
                   const std::function<void(std::string_view Name, int32_t Attr)>& Found);
