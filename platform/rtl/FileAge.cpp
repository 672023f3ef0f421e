/*
 * Reads the fields from one stat call, so they describe the same file; a symbolic link is
 * followed, and the age is its target's.
 */
#include "platform/rtl/FileAge.h"

#include <sys/stat.h>

TFileAge FileAge(const std::string& FileName) {
  struct stat St;
  if (FileName.empty() || ::stat(FileName.c_str(), &St) != 0 || S_ISDIR(St.st_mode)) return TFileAge{};
  TFileAge Age;
  Age.Seconds = static_cast<int64_t>(St.st_mtim.tv_sec);
  Age.Nanoseconds = static_cast<int32_t>(St.st_mtim.tv_nsec);
  Age.Size = static_cast<int64_t>(St.st_size);
  Age.Device = static_cast<uint64_t>(St.st_dev);
  Age.Inode = static_cast<uint64_t>(St.st_ino);
  return Age;
}
