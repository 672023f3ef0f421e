/*
 * Packs the data files of one job into a single file and unpacks them again. Records carry an
 * index but no name; both directions build the name from the index and the object's own job id, so
 * another id can receive the files. Load first walks the records into a list of offsets, then
 * copies in a second pass.
 */
#include "render/FracRenderBackup.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "general/GenClassesStreams.h"
#include "general/GenUtils.h"
#include "platform/rtl/Classes.h"
#include "render/FracRenderData.h"

namespace {

#pragma pack(push, 1)
struct TBackupHeader {
  char Magic[4];
  int32_t Version;
  int32_t Count;
};
// Without the packing, Size would be aligned to 8 bytes and the record would take 16 bytes instead
// of 12.
struct TBackupRecordHeader {
  int32_t Index;
  int64_t Size;
};
#pragma pack(pop)
static_assert(sizeof(TBackupHeader) == 12 && sizeof(TBackupRecordHeader) == 12, "backup records");

struct TBackupRecord {
  int32_t Index;
  int64_t Offset;  // of the data
  int64_t Size;
};

[[noreturn]] void RaiseUnreadable() { throw ERenderBackupError("Could not read backup job"); }

bool FileExists(const std::string& Name) {
  std::error_code Error;
  return std::filesystem::is_regular_file(Name, Error);
}

}  // namespace

bool IsRenderBackupIndex(int32_t Index) {
  return Index == RenderHeaderFileIndex || (Index >= 0 && Index < RenderWholeLayerFileBase);
}

void TRenderBackup::Save(const std::string& FileName) {
  TSafeFileStream Out(FileName, fmCreate);
  TBackupHeader Header;
  std::memcpy(Header.Magic, RenderBackupMagic, 4);
  Header.Version = RenderBackupVersion;
  Header.Count = 0;
  Out.WriteBuffer(&Header, sizeof Header);
  auto AddFile = [&](int32_t Index) {
    const std::string Name = MakeDataFileName(FJobId, Index);
    if (!FileExists(Name)) return false;
    TFileStream In(Name, ShareDenyWriteMode(fmOpenRead));
    const TBackupRecordHeader Record{Index, In.GetSize()};
    Out.WriteBuffer(&Record, sizeof Record);
    if (Record.Size > 0) Out.CopyFrom(In, Record.Size);
    ++Header.Count;
    return true;
  };
  AddFile(RenderHeaderFileIndex);
  // A missing block ends the loop before its layer block is looked at, while the result for a
  // layer block is ignored.
  for (int32_t N = 0; N < RenderLayerBlockFileBase && AddFile(N); ++N) AddFile(RenderLayerBlockFileBase + N);
  // The count is known only after the last file, so the header written first with 0 is overwritten
  // here, before Commit.
  Out.SetPosition(0);
  Out.WriteBuffer(&Header, sizeof Header);
  Out.Commit();
}

void TRenderBackup::Load(const std::string& FileName) {
  TFileStream In(FileName, ShareDenyWriteMode(fmOpenRead));
  const int64_t FileSize = In.GetSize();
  TBackupHeader Header;
  if (In.Read(&Header, sizeof Header) != int64_t(sizeof Header)) RaiseUnreadable();
  if (std::memcmp(Header.Magic, RenderBackupMagic, 4) != 0 || Header.Version != RenderBackupVersion ||
      Header.Count <= 0)
    RaiseUnreadable();
  // Every record is checked before the first file is written; each takes at
  // least 12 bytes of the file, so the list stays as small as the file.
  std::vector<TBackupRecord> Records;
  int64_t Position = sizeof Header;
  for (int32_t I = 0; I < Header.Count; ++I) {
    TBackupRecordHeader R;
    In.SetPosition(Position);
    if (In.Read(&R, sizeof R) != int64_t(sizeof R)) RaiseUnreadable();
    Position += sizeof R;
    // Position already stands behind the record header. Subtracting it avoids the overflow that
    // adding a huge Size could cause: in a 100-byte file the first record may hold at most 100 -
    // 24 = 76 bytes.
    if (!IsRenderBackupIndex(R.Index) || R.Size < 0 || R.Size > FileSize - Position) RaiseUnreadable();
    Records.push_back({R.Index, Position, R.Size});
    Position += R.Size;
  }
  std::vector<std::string> Written;
  try {
    for (const TBackupRecord& R : Records) {
      const std::string Name = MakeDataFileName(FJobId, R.Index);
      TFileStream Out(Name, fmCreate);
      // Noted only once the file is open, so one that could not be created is not deleted below.
      Written.push_back(Name);
      if (R.Size > 0) {
        In.SetPosition(R.Offset);
        Out.CopyFrom(In, R.Size);
      }
    }
  } catch (...) {
    for (const std::string& Name : Written) unlink(Name.c_str());
    throw;
  }
}
