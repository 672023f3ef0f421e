#pragma once
// Backups of render jobs: one ".krj" file that carries a job's header file
// and its block and layer block files under their indexes, so that the job
// can be restored later, also on another machine, under a new id.
//
// The file: "KXBJ", int32 version 2, int32 record count N (above 0), then N
// records of int32 Index, int64 Size and Size bytes of the data file's
// content. Index is the header file's (0xFFFFF), a block's (0..0x3FFFF) or a
// layer block's (0x40000..0x7FFFF).

#include <cstdint>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

constexpr char RenderBackupMagic[] = "KXBJ";
constexpr int32_t RenderBackupVersion = 2;

// A backup file that cannot be restored.
KX_DECLARE_EXCEPTION(ERenderBackupError, Exception);

class TRenderBackup : public TObject {
public:
  explicit TRenderBackup(int32_t JobId) : FJobId(JobId) {}

  // Writes the backup of JobId's data files: the header file when it exists,
  // then block n and (when it exists) layer block n for n = 0, 1, ... up to
  // the first missing block. The file replaces an older one only when
  // complete; stream errors pass.
  void Save(const std::string& FileName);
  // Writes every file of the backup as a data file of JobId (an existing
  // file is replaced). The whole backup is walked first: a file shorter than
  // 12 bytes, another magic, a version other than 2, a count not above 0, a
  // record or its Size past the end of the file, a negative Size or an index
  // outside the three ranges raise ERenderBackupError "Could not read backup
  // job" with nothing written. A failure while copying deletes the files
  // already written under JobId and passes on.
  void Load(const std::string& FileName);

  int32_t GetJobId() const { return FJobId; }

private:
  int32_t FJobId;
};

// Whether Index is one a backup may carry.
bool IsRenderBackupIndex(int32_t Index);
