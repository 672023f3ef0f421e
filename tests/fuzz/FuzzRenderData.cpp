// The render job's data-file readers: the input as a header file, and as
// block file 0, layer block file 0 and post block file 0 of a job of one
// block and two frames, read by the slot readers and the restore scan.
#include "tests/fuzz/FuzzSupport.h"
#include "tests/fuzz/FuzzTargets.h"

#include "platform/rtl/Classes.h"
#include "render/FracRenderData.h"

namespace {

constexpr int32_t FuzzDataJob = 0x0D;

// The header record of the job whose files the input plays.
TRenderJobHeaderRecord FuzzJobRecord() {
  TRenderJobHeaderRecord Record = NewRenderJobHeaderRecord();
  Record.Width = 8;
  Record.Height = 8;
  Record.RowsPerBlock = 8;
  Record.BlockCount = 1;
  Record.FirstFrame = 1;
  Record.LastFrame = 2;
  Record.PostMode = RenderPostNeeded;
  return Record;
}

}  // namespace

void FuzzRenderData(const uint8_t* Data, size_t Size) {
  {
    TMemoryStream Stream;
    Stream.WriteBuffer(Data, static_cast<int64_t>(Size));
    Stream.SetPosition(0);
    try {
      TRenderJobHeader Header;
      ReadRenderJobHeader(Stream, Header);
    } catch (const Exception&) {
    }
  }
  const struct {
    int32_t Index;
    const char* Magic;
    int32_t Version;
  } Files[] = {
      {0, RenderBlockFileMagic, RenderBlockFileVersion},
      {RenderLayerBlockFileBase, RenderLayerBlockFileMagic, RenderLayerBlockFileVersion},
      {RenderPostBlockFileBase, RenderPostFileMagic, RenderPostFileVersion},
  };
  for (const auto& F : Files) {
    TFuzzFile File(Data, Size, MakeDataFileName(FuzzDataJob, F.Index));
    try {
      TRenderDirectoryHeader Header;
      int32_t LastSlot = 0;
      OpenRenderLastSlot(File.Path(), F.Magic, F.Version, -1, Header, LastSlot);
    } catch (const Exception&) {
    }
    try {
      double Elapsed = 0;
      int32_t Frame = 0, Items = 0;
      bool Partial = false;
      if (F.Index == 0) ReadRenderBlockState(FuzzDataJob, 0, 1, 2, Elapsed, Frame, Partial);
      if (F.Index == RenderPostBlockFileBase) ReadRenderPostBlockState(FuzzDataJob, 0, Elapsed, Items);
      ScanRenderJobFiles(FuzzDataJob, FuzzJobRecord());
    } catch (const Exception&) {
    }
  }
}
