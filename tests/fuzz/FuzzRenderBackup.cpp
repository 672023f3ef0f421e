// The render-job backup reader: a ".krj" file restored as the data files of
// a job, which are then read as a resuming job reads them (its header file,
// then the restore scan of its block files).
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include "platform/rtl/Classes.h"
#include "render/FracRenderBackup.h"
#include "render/FracRenderData.h"

namespace {

constexpr int32_t FuzzBackupJob = 0x0B;

}  // namespace

void FuzzRenderBackup(const uint8_t* Data, size_t Size) {
  TFuzzFile File("input.krj", Data, Size);
  try {
    TRenderBackup(FuzzBackupJob).Load(File.Path());
    TRenderJobHeader Header;
    bool Read = false;
    {
      TFileStream Stream(MakeDataFileName(FuzzBackupJob, RenderHeaderFileIndex), fmOpenRead);
      Read = ReadRenderJobHeader(Stream, Header);
    }
    if (Read) ScanRenderJobFiles(FuzzBackupJob, Header.Record);
  } catch (const Exception&) {
  }
  DeleteRenderDataFiles(FuzzBackupJob);
}
