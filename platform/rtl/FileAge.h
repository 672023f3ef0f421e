#pragma once
// The version of a file as the up-to-date checks compare it (a formula file
// against the code compiled from it, an entry file against its scanned
// entries): the modification time to the nanosecond, the size, and the
// file's identity (device and inode, which a file replaced by a rename
// changes). A file rewritten within the same second keeps its whole-second
// time; saving in the formula editor and rendering at once is the ordinary
// case, so whole seconds are not enough. Two ages are the same version when
// every field is equal.

#include <cstdint>
#include <string>

struct TFileAge {
  // Seconds since 1970; the missing age (a missing file or a folder) is the
  // value of a new TFileAge, which no file has (its inode is never 0).
  int64_t Seconds = -1;
  int32_t Nanoseconds = 0;
  int64_t Size = 0;
  uint64_t Device = 0;
  uint64_t Inode = 0;

  bool IsMissing() const { return *this == TFileAge{}; }
  bool operator==(const TFileAge&) const = default;
};

// The age of the file as it is now; a missing file, one that cannot be
// examined and a folder answer the missing age (TFileAge{}).
TFileAge FileAge(const std::string& FileName);
