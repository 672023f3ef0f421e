// The data-file operations of the render job: writing, reading and deleting
// the header, block, layer block, whole-layer and post block files, the
// restore from them, and the rows the export reads back.

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <zlib.h>

#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "engine/FracMergeFloat.h"
#include "fractal/FracFiles.h"
#include "fractal/FracLayer.h"
#include "general/GenClassesStreams.h"
#include "general/GenUtils.h"
#include "render/FracRender.h"
#include "render/FracRenderData.h"

namespace {

// Count bytes or false; nothing raises.
bool RenderDataJobReadExactly(TStream& Stream, void* Buffer, int64_t Count) { return Stream.Read(Buffer, Count) == Count; }

// Marked noreturn so that callers can use it as the last branch of a check without returning a
// value after it.
[[noreturn]] void RaiseNoData() { throw ERenderError("No data found in directory"); }

// The count of the job's saves that failed in a row, kept beside its data
// files (and deleted with them) so that a restored job counts on. One
// record; a file that does not read counts 0.
constexpr int32_t RenderFailedSavesFileIndex = 0xFFFFE;
struct TRenderFailedSavesRecord {
  char Magic[4];
  int32_t Version;
  int32_t Count;
};
static_assert(sizeof(TRenderFailedSavesRecord) == 12, "failed-saves record");
constexpr char RenderFailedSavesMagic[] = "KXRF";
constexpr int32_t RenderFailedSavesVersion = 1;

// Cuts the slots from Slot on off a slot-directory file whose header is
// Expected: their entries become 0 and the file ends where the first of
// them began, as if they had never been written. False when the file was
// missing or its directory did not read: it is then rewritten as an empty
// directory, every slot gone.
bool CutSlots(const std::string& Name, const TRenderDirectoryHeader& Expected, int32_t Slot) {
  const int64_t Count = Expected.SlotCount;
  // For 3 slots the data begins at 12 + 3 x 8 = 36; a smaller offset would point into the header
  // or directory.
  const int64_t DataStart = RenderDirectoryHeaderSize + Count * 8;
  if (access(Name.c_str(), F_OK) == 0) {
    TFileStream Stream(Name, ShareDenyWriteMode(fmOpenReadWrite));
    TRenderDirectoryHeader Header;
    std::vector<int64_t> Offsets;
    if (ReadRenderDirectory(Stream, Expected, Header, Offsets) && static_cast<int64_t>(Offsets.size()) == Count) {
      // With offsets 36, 500 and 900 and Slot 1, End becomes 500. The minimum over the entries is
      // taken so that the cut does not depend on the order the slots were written in. Empty
      // entries are 0, below DataStart, and do not count.
      int64_t End = Stream.GetSize();
      for (int64_t I = Slot; I < Count; ++I)
        if (Offsets[static_cast<size_t>(I)] >= DataStart) End = std::min(End, Offsets[static_cast<size_t>(I)]);
      const std::vector<int64_t> Empty(static_cast<size_t>(Count - Slot), 0);
      Stream.SetPosition(RenderDirectoryHeaderSize + int64_t(Slot) * 8);
      Stream.WriteBuffer(Empty.data(), (Count - Slot) * 8);
      // If none of the cut slots held data, End is still the old file size and nothing is removed.
      // The lower bound keeps the directory itself in the file.
      Stream.SetSize(std::max(End, DataStart));
      return true;
    }
  }
  // Reached with the stream above already closed by its scope. The new file carries the expected
  // header and zero entries, so later saves can open it and append their slots.
  TFileStream Stream(Name, fmCreate);
  Stream.WriteBuffer(&Expected, sizeof Expected);
  const std::vector<int64_t> Empty(static_cast<size_t>(Count), 0);
  Stream.WriteBuffer(Empty.data(), Count * 8);
  return false;
}

}  // namespace

// ---------------------------------------------------------------- names

std::string TRenderJob::MakeDataFileName(int32_t Index) const { return ::MakeDataFileName(FJobId, Index); }

std::string TRenderJob::MakeDataFilePattern() const { return ::MakeDataFileName(FJobId, "*"); }

// ---------------------------------------------------------------- containers

std::unique_ptr<TStream> TRenderJob::OpenDataFile(const std::string& Name, const char* Magic, int32_t Version,
                                                  int32_t SlotCount, int32_t Slot, uint16_t Mode) {
  // Checked before the file is touched. The wrappers below pass frame and item numbers straight
  // through, so a frame outside the job's range or a bad item index is refused here and cannot
  // index past the directory.
  if (SlotCount < 1 || Slot < 0 || Slot >= SlotCount) throw ERenderError("Invalid directory header");
  const int64_t DataStart = RenderDirectoryHeaderSize + int64_t(SlotCount) * 8;
  // Creating drops every slot the file held before: the new directory has this slot at DataStart
  // and zeros elsewhere. No seek is needed, since the header and directory just written end
  // exactly at DataStart.
  if (Mode == RenderFileCreate) {
    auto Stream = std::make_unique<TFileStream>(Name, fmCreate);
    const TRenderDirectoryHeader Header = MakeRenderDirectoryHeader(Magic, Version, SlotCount);
    Stream->WriteBuffer(&Header, sizeof Header);
    std::vector<int64_t> Directory(static_cast<size_t>(SlotCount), 0);
    Directory[static_cast<size_t>(Slot)] = DataStart;
    Stream->WriteBuffer(Directory.data(), int64_t(SlotCount) * 8);
    return Stream;
  }
  auto Stream = std::make_unique<TFileStream>(Name, ShareDenyWriteMode(Mode));
  TRenderDirectoryHeader Header;
  // The slot count is part of the comparison, so a file made for another number of frames or items
  // is refused, even with the right magic and version.
  if (!RenderDataJobReadExactly(*Stream, &Header, sizeof Header) ||
      !SameRenderDirectoryHeader(Header, MakeRenderDirectoryHeader(Magic, Version, SlotCount)))
    throw ERenderError("Invalid directory header");
  const int64_t EntryPosition = RenderDirectoryHeaderSize + int64_t(Slot) * 8;
  int64_t Offset = 0;
  Stream->SetPosition(EntryPosition);
  if (!RenderDataJobReadExactly(*Stream, &Offset, sizeof Offset)) throw ERenderError("Invalid directory header");
  const int64_t Size = Stream->GetSize();
  // An entry of 0 means the slot was not written. Reading then fails, while a writing mode
  // reserves a place at the end of the file. The low two bits of Mode hold the access kind, so
  // sharing flags do not disturb the test.
  if (Offset == 0) {
    if ((Mode & 3) == fmOpenRead) RaiseNoData();
    // A new slot: appended.
    Offset = std::max(Size, DataStart);
    // The entry is stored before the slot's data exists. Until the caller has written its data,
    // the entry points at the end of the file, so readers must still check what they find there.
    Stream->SetPosition(EntryPosition);
    Stream->WriteBuffer(&Offset, sizeof Offset);
  } else if (Offset < DataStart || Offset > Size) {
    // The entry points outside the file's data: nothing readable is there.
    RaiseNoData();
  }
  // An entry that was already filled keeps its offset, so saving the same slot again overwrites
  // the old data in place.
  Stream->SetPosition(Offset);
  return Stream;
}

// The slot is the frame's distance from the first frame. For frames 10 to 19, frame 12 is slot 2
// of 10, and the data area begins at 12 + 10 x 8 = 92.
std::unique_ptr<TStream> TRenderJob::OpenBlockFile(int32_t Block, int32_t Frame, uint16_t Mode) {
  return OpenDataFile(MakeDataFileName(Block), RenderBlockFileMagic, RenderBlockFileVersion,
                      FLastFrame - FFirstFrame + 1, Frame - FFirstFrame, Mode);
}

// There is one slot per document item, groups included, so an item's index is its slot. If the
// number of items changes, existing files no longer match and are refused.
std::unique_ptr<TStream> TRenderJob::OpenLayerBlockFile(int32_t Block, int32_t Item, uint16_t Mode) {
  return OpenDataFile(MakeDataFileName(RenderLayerBlockFileBase + Block), RenderLayerBlockFileMagic,
                      RenderLayerBlockFileVersion, FDocument->GetItems().GetCount(), Item, Mode);
}

std::unique_ptr<TStream> TRenderJob::OpenPostBlockFile(int32_t Block, int32_t Item, uint16_t Mode) {
  return OpenDataFile(MakeDataFileName(RenderPostBlockFileBase + Block), RenderPostFileMagic, RenderPostFileVersion,
                      FDocument->GetItems().GetCount(), Item, Mode);
}

// The file holds one slot, so the item is chosen by the file name and not by the directory. Magic
// and version are shared with the post block files.
std::unique_ptr<TStream> TRenderJob::OpenWholeLayerFile(int32_t Item, uint16_t Mode) {
  return OpenDataFile(MakeDataFileName(RenderWholeLayerFileBase + Item), RenderPostFileMagic, RenderPostFileVersion, 1,
                      0, Mode);
}

// Works on a data file of whichever kind: the file's own magic and version are read first and then
// handed back as the expected ones, which leaves the directory and offset checks to decide.
// Answers nullptr when there is no usable slot.
std::unique_ptr<TStream> TRenderJob::OpenLastSlot(int32_t Index, uint8_t (&Header)[12], int32_t& LastSlot) {
  const std::string Name = MakeDataFileName(Index);
  TRenderDirectoryHeader Found{};
  {
    // The file's own magic and version; the directory is then bounded by
    // the file's size.
    if (access(Name.c_str(), F_OK) != 0) return nullptr;
    TFileStream Probe(Name, ShareDenyWriteMode(fmOpenRead));
    if (!RenderDataJobReadExactly(Probe, &Found, sizeof Found)) return nullptr;
  }
  // The four magic bytes in the file have no terminator, so one is added for the const char*
  // parameter.
  char Magic[5] = {Found.Magic[0], Found.Magic[1], Found.Magic[2], Found.Magic[3], 0};
  TRenderDirectoryHeader Read{};
  auto Stream = OpenRenderLastSlot(Name, Magic, Found.Version, -1, Read, LastSlot);
  if (!Stream) return nullptr;
  // Header is a reference to an array, so sizeof gives its 12 bytes and not the size of a pointer.
  std::memcpy(Header, &Read, sizeof Header);
  return Stream;
}

// ---------------------------------------------------------------- header

void TRenderJob::SaveHeader() {
  TRenderJobHeader H;
  TRenderJobHeaderRecord& R = H.Record;
  R.EntryIndex = FEntryIndex.load();
  R.Width = FWidth;
  R.Height = FHeight;
  R.RowsPerBlock = FRowsPerBlock;
  R.BlockCount = FBlockCount;
  R.FirstFrame = FFirstFrame;
  R.LastFrame = FLastFrame;
  // Two flags share one field and FNoBlockLayers wins. ReadHeader turns either nonzero value back
  // into FNeedsPostPhase, so a job with FNoBlockLayers set comes back with both flags set.
  R.PostMode = FNoBlockLayers ? RenderPostNoBlockLayers : FNeedsPostPhase ? RenderPostNeeded : 0;
  R.PostShare = FPostShare;
  R.AntiAliasingDepth = FAntiAliasing->GetDepth();
  R.AntiAliasingSubdivisions = FAntiAliasing->GetSubdivisions();
  R.AntiAliasingThreshold = FAntiAliasing->GetThreshold();
  R.Format = FFormat;
  R.RequestedHeight = FRequestedHeight;
  R.Mode = FMode;
  R.MotionBlur = FMotionBlur;
  R.Options = static_cast<int32_t>(FOptions.ToBits() & 0xFFFF);
  R.CustomFirstFrame = FCustomFirstFrame;
  R.CustomLastFrame = FCustomLastFrame;
  R.Resolution = FResolution;
  R.RequestedWidth = FRequestedWidth;
  R.RequestedPortionLeft = FRequestedPortion.Left;
  R.RequestedPortionTop = FRequestedPortion.Top;
  R.RequestedPortionRight = FRequestedPortion.Right;
  R.RequestedPortionBottom = FRequestedPortion.Bottom;
  H.JobName = FJobName;
  H.Destination = FDestination;
  H.ParameterText = FParameterText;
  H.Source = FSource;
  H.ExportSettings.Assign(*FExportSettings);
  TSafeFileStream Stream(MakeDataFileName(RenderHeaderFileIndex), fmCreate);
  WriteRenderJobHeader(Stream, H);
  // Commit comes last, after the whole header has been written, because it is what puts the safe
  // stream's temporary in place of the header file.
  Stream.Commit();
}

// Reads into a separate header object first and raises if that fails, so the job's fields are
// assigned only from a header that passed its checks.
void TRenderJob::ReadHeader() {
  const std::string Name = MakeDataFileName(RenderHeaderFileIndex);
  if (access(Name.c_str(), F_OK) != 0) throw ERenderError(Format("Missing header file '%s'", {Name}));
  TFileStream Stream(Name, ShareDenyWriteMode(fmOpenRead));
  TRenderJobHeader H;
  std::string Reason;
  if (!ReadRenderJobHeader(Stream, H, &Reason))
    throw ERenderError(Format("Invalid header file '%s' (%s)", {Name, Reason}));
  const TRenderJobHeaderRecord& R = H.Record;
  FEntryIndex = R.EntryIndex;
  FWidth = R.Width;
  FHeight = R.Height;
  FRowsPerBlock = R.RowsPerBlock;
  FBlockCount = R.BlockCount;
  FFirstFrame = R.FirstFrame;
  FLastFrame = R.LastFrame;
  FNeedsPostPhase = R.PostMode != 0;
  FNoBlockLayers = R.PostMode == RenderPostNoBlockLayers;
  FPostShare = R.PostShare;
  FAntiAliasing->SetDepth(R.AntiAliasingDepth);
  FAntiAliasing->SetSubdivisions(static_cast<TAntiAliasingSubdivisions>(R.AntiAliasingSubdivisions));
  FAntiAliasing->SetThreshold(R.AntiAliasingThreshold);
  // The same low byte that the record check limits to 0..6 is cast here; the upper bytes of the
  // field are ignored, as they are for the mode below.
  FFormat = static_cast<TExportFormat>(HeaderFormat(R));
  FRequestedHeight = R.RequestedHeight;
  FMode = static_cast<TRenderMode>(HeaderMode(R));
  FMotionBlur = R.MotionBlur;
  // Bits above the known options are dropped, so the set cannot contain an option this program has
  // no name for.
  FOptions = TRenderOptions::FromBits(static_cast<uint64_t>(HeaderOptions(R)) & ((1u << RenderOptionCount) - 1));
  FCustomFirstFrame = R.CustomFirstFrame;
  FCustomLastFrame = R.CustomLastFrame;
  FResolution = R.Resolution;
  FRequestedWidth = R.RequestedWidth;
  FRequestedPortion = TRenderPortion{R.RequestedPortionLeft, R.RequestedPortionTop, R.RequestedPortionRight,
                                     R.RequestedPortionBottom};
  FJobName = std::move(H.JobName);
  FDestination = std::move(H.Destination);
  FParameterText = std::move(H.ParameterText);
  FSource = std::move(H.Source);
  FExportSettings->Assign(H.ExportSettings);
}

// ---------------------------------------------------------------- restore

bool TRenderJob::ReadBlockState(int32_t Block, double& Elapsed, int32_t& Frame, bool& Partial) {
  return ReadRenderBlockState(FJobId, Block, FFirstFrame, FLastFrame, Elapsed, Frame, Partial);
}

bool TRenderJob::ReadPostBlockState(int32_t Block, double& Elapsed, int32_t& Item) {
  return ReadRenderPostBlockState(FJobId, Block, Elapsed, Item);
}

void TRenderJob::LoadFromFiles(int32_t Id) {
  // The order matters: the id forms the file names, the header supplies the block count, frame
  // range and post mode, and the scan needs those to interpret the block files.
  FJobId = Id;
  ReadHeader();
  TRenderJobHeaderRecord R = NewRenderJobHeaderRecord();
  R.BlockCount = FBlockCount;
  R.FirstFrame = FFirstFrame;
  R.LastFrame = FLastFrame;
  R.PostMode = FNoBlockLayers ? RenderPostNoBlockLayers : FNeedsPostPhase ? RenderPostNeeded : 0;
  const TRenderRestorePoint P = ScanRenderJobFiles(Id, R);
  // A missing or unreadable record leaves the count at 0. A stored count is clamped below
  // MaxFailedRenderSaves, so a restored job starts under the limit whatever number the file holds.
  FFailedSaves = 0;
  const std::string Failures = MakeDataFileName(RenderFailedSavesFileIndex);
  if (access(Failures.c_str(), F_OK) == 0) {
    TFileStream Stream(Failures, ShareDenyWriteMode(fmOpenRead));
    TRenderFailedSavesRecord Record{};
    if (ReadExactly(Stream, &Record, sizeof Record) && std::memcmp(Record.Magic, RenderFailedSavesMagic, 4) == 0 &&
        Record.Version == RenderFailedSavesVersion)
      FFailedSaves = std::clamp(Record.Count, 0, MaxFailedRenderSaves - 1);
  }
  FPostPhase = P.PostPhase;
  FCurrentBlock = P.CurrentBlock;
  FCurrentFrame = P.CurrentFrame;
  FCurrentItem = P.CurrentItem;
  FResumeStatus = static_cast<TRenderResumeStatus>(P.ResumeStatus);
  FTimer->SetElapsed(P.Elapsed);
}

// ---------------------------------------------------------------- layers

bool TRenderJob::IsFirstLayer(int32_t Item) const {
  // Items that are not layers, such as groups, are passed over. For a list of group, layer, layer
  // the answer is true for item 1 and false for 0 and 2. SavePostBlock uses it to decide when to
  // start a new file.
  const TLayerRefList& Items = FDocument->GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I)
    if (dynamic_cast<TLayer*>(Items.GetItem(I)) != nullptr) return I == Item;
  return false;
}

// Y is the row of the layer's image where the rows go, not a row of the file. The same stored rows
// can therefore land at the top of a block-sized image or at their place in a full-height one.
void TRenderJob::ReadLayerRect(TStream& Stream, TLayer& Layer, int32_t Y, int32_t Rows) {
  TZDecompressionStream Z(Stream);
  Layer.GetImage().ReadRectChecked(Z, TRect{0, Y, FWidth, Y + Rows});
  Z.Finish();
}

void TRenderJob::WriteLayerRect(TStream& Stream, TLayer& Layer, int32_t Y, int32_t Rows, int Level) {
  TZCompressionStream Z(Stream, Level);
  Layer.GetImage().WriteRect(Z, TRect{0, Y, FWidth, Y + Rows});
  // Finish writes out what the compressor still holds. Callers that take the stream position
  // afterwards to compute a slot size depend on it.
  Z.Finish();
}

// ---------------------------------------------------------------- blocks

void TRenderJob::SaveBlock(int32_t Block) {
  // A slot takes one of two forms. An interrupted block stores the image data of its layers, for
  // LoadBlockState to resume from; a finished one stores merged, dithered rows, for ReadBlockRows
  // to hand to the export.
  const int32_t Frame = FCurrentFrame.load();
  const int32_t Item = FCurrentItem.load();
  const int32_t Rows = BlockRows(Block);
  // The first frame starts the file anew, which discards slots left from earlier; later frames add
  // theirs to it. The first frame of a block must therefore be saved before the others.
  auto Stream = OpenBlockFile(Block, Frame, Frame == FFirstFrame ? RenderFileCreate : uint16_t(fmOpenReadWrite));
  const int64_t Start = Stream->GetPosition();
  // Size stays 0 until the slot is finished. A save that breaks off in between leaves a header
  // that the readers refuse, because they require a Size above 0.
  TRenderBlockSlotHeader Header{0, Item, rbsComplete, FTimer->GetElapsed()};
  if (FResumeStatus.load() == rrResumable) {
    TLayer* Current = LayerAt(Item);
    Header.State = Current != nullptr && Current->GetImage().HasAntiAliasingData() ? rbsAntiAliasPass : rbsFirstPass;
  }
  Stream->WriteBuffer(&Header, sizeof Header);
  const TLayerRefList& Items = FDocument->GetItems();
  if (Header.State != rbsComplete) {
    for (int32_t I = 0; I < Items.GetCount(); ++I)
      if (TLayer* Layer = LayerAt(I)) Layer->SaveImageData(*Stream);
  } else {
    const bool Transparency = FExportSettings->SaveTransparency;
    const std::vector<int32_t> Unmasked = UnmaskedItems();
    // The table has one entry for the merged picture plus one per unmasked item when layers are
    // saved. With 3 such items T is 4 and the first entry is 16, which is both the table's length
    // and the offset of the merged stream.
    const int32_t T = 1 + (FExportSettings->SaveLayers ? static_cast<int32_t>(Unmasked.size()) : 0);
    const int64_t TableStart = Stream->GetPosition();
    std::vector<int32_t> Table(static_cast<size_t>(T), 0);
    Table[0] = 4 * T;
    Stream->WriteBuffer(Table.data(), 4 * int64_t(T));
    std::vector<uint8_t> Bytes(static_cast<size_t>(FWidth) * 4);
    std::vector<uint8_t> Packed(static_cast<size_t>(FWidth) * 3);
    {
      FMergeEngine->SetRowWidth(FWidth);
      TZCompressionStream Z(*Stream);
      for (int32_t J = 0; J < Rows; ++J) {
        void* Row = nullptr;
        FMergeEngine->MergeItems(FDocument->GetLayers(), 0, J, FWidth, Row, Transparency ? mbTransparent : mbWhite,
                                 TMergeOptions());
        // Dithering uses the row of the whole image, so the pattern runs on across block borders.
        // With 50 rows per block, row 0 of block 1 is image row 50 and takes table row 2, not 0.
        DitherRow(static_cast<const TFloatColor*>(Row), Bytes.data(), FWidth, J + Block * FRowsPerBlock);
        if (Transparency) {
          Z.WriteBuffer(Bytes.data(), int64_t(FWidth) * 4);
        } else {
          PackPixels24(reinterpret_cast<const TAlphaColor*>(Bytes.data()), Packed.data(), FWidth);
          Z.WriteBuffer(Packed.data(), int64_t(FWidth) * 3);
        }
      }
      // The compressor must be finished before the position is read below, or the next table entry
      // would fall inside this stream.
      Z.Finish();
    }
    if (T > 1) {
      for (size_t K = 0; K < Unmasked.size(); ++K) {
        // Offsets count from the start of the table. With T = 3 and a merged stream of 1000 bytes,
        // the first layer's entry is 12 + 1000 = 1012.
        Table[K + 1] = static_cast<int32_t>(Stream->GetPosition() - TableStart);
        TZCompressionStream Z(*Stream);
        for (int32_t J = 0; J < Rows; ++J) {
          BuildLayerRow(Unmasked[K], Block, J, Bytes.data());
          Z.WriteBuffer(Bytes.data(), int64_t(FWidth) * 4);
        }
        Z.Finish();
      }
      const int64_t End = Stream->GetPosition();
      // The table was written with zeros for the layers, as their offsets depend on compressed
      // lengths. It is now filled in, and the position goes back to the end because the slot size
      // is measured from there.
      Stream->SetPosition(TableStart);
      Stream->WriteBuffer(Table.data(), 4 * int64_t(T));
      Stream->SetPosition(End);
    }
  }
  const int64_t End = Stream->GetPosition();
  Header.Size = static_cast<int32_t>(End - Start);
  Stream->SetPosition(Start);
  Stream->WriteBuffer(&Header, sizeof Header);
}

// Produces one row of a single layer with its masks applied, as four bytes per pixel. Row counts
// within the block, since the images hold one block's rows; the block's first row is added for the
// dither alone.
void TRenderJob::BuildLayerRow(int32_t Item, int32_t Block, int32_t Row, uint8_t* Bytes) {
  // Starting from zeros means that a group, or a layer without a float image for this row, comes
  // out fully transparent instead of failing.
  std::vector<TFloatColor> Floats(static_cast<size_t>(FWidth), TFloatColor{0, 0, 0, 0});
  // Rows of the layer's float image, or nothing for a group or a row the
  // image does not hold.
  auto ReadRow = [&](TLayer* Layer, TFloatColor* Dest) {
    if (Layer == nullptr) return false;
    const TLayerImage& Image = Layer->GetImage();
    if (Image.GetFormat() != lfFloatColor || Row < 0 || Row >= Image.GetHeight() || Image.GetWidth() < FWidth)
      return false;
    std::memcpy(Dest, Image.GetPixelPtr(0, Row), static_cast<size_t>(FWidth) * sizeof(TFloatColor));
    return true;
  };
  if (TLayer* Layer = LayerAt(Item)) {
    // The alpha of an opaque layer is replaced before the masks are multiplied in; done
    // afterwards, it would wipe out their effect.
    if (ReadRow(Layer, Floats.data()) && Layer->IsOpaque()) SetAlphaFloatColorRow(Floats.data(), FWidth, 255);
  }
  std::vector<TFloatColor> Mask(static_cast<size_t>(FWidth));
  const TLayerRefList& Items = FDocument->GetItems();
  // NextMask walks from one mask to the next until it answers a negative index, and several masks
  // multiply together. A mask that is not transparent, or has no float row here, leaves the pixels
  // as they are.
  for (int32_t M = Items.NextMask(Item); M >= 0; M = Items.NextMask(M)) {
    TLayer* MaskLayer = LayerAt(M);
    if (MaskLayer != nullptr && MaskLayer->IsTransparent() && ReadRow(MaskLayer, Mask.data()))
      MultiplyAlphaFloatColorRow(Floats.data(), Mask.data(), FWidth);
  }
  DitherRow(Floats.data(), Bytes, FWidth, Row + Block * FRowsPerBlock);
}

// Reads back an interrupted block as SaveBlock stored it. A complete slot answers false, since it
// has merged rows and no layer images. The current item and pass are set before the layers load,
// so false does not promise that the job's state is unchanged.
bool TRenderJob::LoadBlockState() {
  try {
    auto Stream = OpenBlockFile(FCurrentBlock.load(), FCurrentFrame.load(), fmOpenRead);
    const int64_t Start = Stream->GetPosition();
    TRenderBlockSlotHeader Header;
    if (!RenderDataJobReadExactly(*Stream, &Header, sizeof Header)) return false;
    if (Header.Size <= 0 || Header.Size > Stream->GetSize() - Start) return false;
    if (Header.State != rbsFirstPass && Header.State != rbsAntiAliasPass) return false;
    if (Header.Item < 0 || Header.Item >= FDocument->GetItems().GetCount()) return false;
    const bool Pass = Header.State == rbsAntiAliasPass;
    FCurrentItem = Header.Item;
    FAntiAliasPass = Pass;
    FAntiAliasing->SetAntiAliasPass(Pass);
    const TLayerRefList& Items = FDocument->GetItems();
    // The layers must be visited in item order, skipping items that are not layers, exactly as
    // SaveBlock does: the data is read in sequence and no item number is checked between layers.
    for (int32_t I = 0; I < Items.GetCount(); ++I) {
      TLayer* Layer = LayerAt(I);
      if (Layer == nullptr) continue;
      // The item that was being anti-aliased gets the job's settings and its anti-aliasing data
      // before its image loads. Other layers are set to the first pass, so they do not carry over
      // a pass from earlier work.
      if (Pass && I == Header.Item) {
        Layer->GetAntiAliasing()->Assign(*FAntiAliasing);
        Layer->GetImage().NeedAntiAliasingData();
      } else {
        Layer->GetAntiAliasing()->SetAntiAliasPass(false);
      }
      Layer->LoadImageData(*Stream);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void TRenderJob::SaveLayerBlocks() {
  const int32_t Block = FCurrentBlock.load();
  const int32_t Rows = BlockRows(Block);
  // The first stored layer recreates the file, dropping the layers of the block's previous save,
  // and the rest append to it.
  bool First = true;
  for (int32_t I : LayerBlocksToStore()) {
    auto Stream = OpenLayerBlockFile(Block, I, First ? RenderFileCreate : uint16_t(fmOpenReadWrite));
    First = false;
    WriteLayerRect(*Stream, *LayerAt(I), 0, Rows, Z_DEFAULT_COMPRESSION);
  }
}

// The block was stored from row 0 of a block-sized image. Y places it in the current image, so a
// full-height layer can be assembled block by block.
void TRenderJob::ReadLayerBlock(int32_t Block, int32_t Item, int32_t Y) {
  TLayer* Layer = LayerAt(Item);
  if (Layer == nullptr) throw ERenderError("No data found in directory");
  auto Stream = OpenLayerBlockFile(Block, Item, fmOpenRead);
  ReadLayerRect(*Stream, *Layer, Y, BlockRows(Block));
}

// The reverse of ReadLayerBlock: takes the block's rows at Y out of a taller image, and
// ReadPostBlock later puts them at row 0. The first layer recreates the file, so it must be saved
// before the other items of the block. Items that are not layers are ignored.
void TRenderJob::SavePostBlock(int32_t Block, int32_t Item, int32_t Y) {
  TLayer* Layer = LayerAt(Item);
  if (Layer == nullptr) return;
  auto Stream = OpenPostBlockFile(Block, Item, IsFirstLayer(Item) ? RenderFileCreate : uint16_t(fmOpenReadWrite));
  const int64_t Start = Stream->GetPosition();
  TRenderPostSlotHeader Header{0, FTimer->GetElapsed()};
  Stream->WriteBuffer(&Header, sizeof Header);
  WriteLayerRect(*Stream, *Layer, Y, BlockRows(Block), Z_BEST_SPEED);
  const int64_t End = Stream->GetPosition();
  Header.Size = static_cast<int32_t>(End - Start);
  Stream->SetPosition(Start);
  Stream->WriteBuffer(&Header, sizeof Header);
}

void TRenderJob::ReadPostBlock(int32_t Block, int32_t Item) {
  TLayer* Layer = LayerAt(Item);
  if (Layer == nullptr) throw ERenderError("No data found in directory");
  auto Stream = OpenPostBlockFile(Block, Item, fmOpenRead);
  const int64_t Start = Stream->GetPosition();
  TRenderPostSlotHeader Header;
  // Size includes the 12-byte header, so a slot with no compressed data behind it is refused, as
  // is one that claims more than the file has left.
  if (!RenderDataJobReadExactly(*Stream, &Header, sizeof Header) || Header.Size <= int32_t(sizeof Header) ||
      Header.Size > Stream->GetSize() - Start)
    RaiseNoData();
  ReadLayerRect(*Stream, *Layer, 0, BlockRows(Block));
}

void TRenderJob::SaveWholeLayer() {
  if (!StoresWholeLayer()) return;
  const int32_t Item = FCurrentItem.load();
  TLayer* Layer = LayerAt(Item);
  if (Layer == nullptr) return;
  auto Stream = OpenWholeLayerFile(Item, RenderFileCreate);
  WriteLayerRect(*Stream, *Layer, 0, FHeight, Z_BEST_SPEED);
}

// Failures, from a missing file to data that does not decompress, answer false instead of raising.
bool TRenderJob::LoadWholeLayer() {
  try {
    const int32_t Item = FCurrentItem.load();
    TLayer* Layer = LayerAt(Item);
    if (Layer == nullptr) return false;
    auto Stream = OpenWholeLayerFile(Item, fmOpenRead);
    ReadLayerRect(*Stream, *Layer, 0, FHeight);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// ---------------------------------------------------------------- rows for the export

const uint8_t* TRenderJob::ReadBlockRows(int32_t Block, int32_t Frame, int32_t Layer) {
  if (FCacheBlock == Block && FCacheFrame == Frame && FCacheLayer == Layer) return FCacheBuffer.data();
  // The key is cleared before reading, because a failed read may leave the buffer half
  // overwritten. The layer is reset to -2, as -1 is a real value: the merged picture.
  FCacheBlock = -1;
  FCacheFrame = -1;
  FCacheLayer = -2;
  if (Block < 0 || Block >= FBlockCount) throw ERenderError("No data found in directory");
  try {
    ReadBlockRowsToCache(Block, Frame, Layer);
  } catch (const std::exception&) {
    // The restore scan checks containers and slot headers only: a missing
    // slot, a foreign directory or a stream that does not decompress shows
    // here. The save's caller calculates the block again.
    if (Frame >= FFirstFrame && Frame <= FLastFrame) {
      FDamagedBlock = Block;
      FDamagedFrame = Frame;
    }
    throw;
  }
  FCacheBlock = Block;
  FCacheFrame = Frame;
  FCacheLayer = Layer;
  return FCacheBuffer.data();
}

// Layer is -1 for the merged picture, otherwise a position in the list of unmasked items as it was
// at saving, not an item index.
void TRenderJob::ReadBlockRowsToCache(int32_t Block, int32_t Frame, int32_t Layer) {
  const int32_t Rows = BlockRows(Block);
  // The slot does not record its pixel size. The merged rows have 4 or 3 bytes depending on
  // SaveTransparency, so that setting must be the same here as when the block was saved.
  const int32_t BytesPerPixel = Layer >= 0 || FExportSettings->SaveTransparency ? 4 : 3;
  // Sized for a full block at 4 bytes per pixel, so shorter blocks and 3-byte rows fit too. A
  // width of 1920 with 64 rows takes 1920 x 64 x 4 = 491520 bytes.
  const size_t CacheSize = static_cast<size_t>(FWidth) * static_cast<size_t>(FRowsPerBlock) * 4;
  if (FCacheBuffer.size() < CacheSize) FCacheBuffer.resize(CacheSize);
  auto Stream = OpenBlockFile(Block, Frame, fmOpenRead);
  const int64_t Start = Stream->GetPosition();
  TRenderBlockSlotHeader Header;
  if (!RenderDataJobReadExactly(*Stream, &Header, sizeof Header) || Header.Size <= int32_t(sizeof Header) ||
      Header.Size > Stream->GetSize() - Start || Header.State != rbsComplete)
    RaiseNoData();
  // The table of stream offsets: its first entry is its own length.
  const int64_t TableStart = Start + int64_t(sizeof Header);
  const int64_t SlotData = Header.Size - int64_t(sizeof Header);
  int32_t First = 0, Offset = 0;
  if (!RenderDataJobReadExactly(*Stream, &First, 4) || First < 4 || First % 4 != 0 || First > SlotData) RaiseNoData();
  // A first entry of 16 means 4 entries, so layers -1 to 2 exist and 3 is refused. Layer -1 reads
  // the entry at the table's start, and layer 2 the one 12 bytes further.
  if (Layer + 1 >= First / 4 || Layer < -1) RaiseNoData();
  Stream->SetPosition(TableStart + 4 + 4 * int64_t(Layer));
  // An offset below First would point into the table itself; this also catches an entry left at 0
  // by a save that did not finish.
  if (!RenderDataJobReadExactly(*Stream, &Offset, 4) || Offset < First || Offset >= SlotData) RaiseNoData();
  Stream->SetPosition(TableStart + Offset);
  TZDecompressionStream Z(*Stream);
  Z.ReadBuffer(FCacheBuffer.data(), int64_t(FWidth) * BytesPerPixel * Rows);
  Z.Finish();
}

void TRenderJob::FreeBlockCache() {
  FCacheBlock = -1;
  FCacheFrame = -1;
  FCacheLayer = -2;
  // Swapping with an empty vector gives the memory back, whereas clear would keep the capacity.
  std::vector<uint8_t>().swap(FCacheBuffer);
}

// ---------------------------------------------------------------- deleting

void TRenderJob::DeleteFrameBlocks() {
  // Requires the current frame to be the last one stored in the block files, since each file is
  // cut at the start of its slot and anything behind it goes too. If a file had no such slot,
  // opening it reserves an entry at the end, which is cleared again below.
  const int32_t Frame = FCurrentFrame.load();
  for (int32_t Block = 0; Block < FBlockCount; ++Block) {
    auto Stream = OpenBlockFile(Block, Frame, fmOpenReadWrite);
    Stream->SetSize(Stream->GetPosition());
    const int64_t Empty = 0;
    Stream->SetPosition(RenderDirectoryHeaderSize + 8 * int64_t(Frame - FFirstFrame));
    Stream->WriteBuffer(&Empty, sizeof Empty);
  }
}

void TRenderJob::DeleteDataFiles() {
  DeleteRenderDataFiles(FJobId);
  DeleteStaleTemporaries();
}

void TRenderJob::DeleteStaleTemporaries() {
  // The files the job writes through safe streams; the others are written
  // in place and leave no temporaries.
  for (int32_t Index : {RenderHeaderFileIndex, RenderFailedSavesFileIndex})
    DeleteStaleSafeTemporaries(MakeDataFileName(Index));
}

// Forgets the blocks from Frame on, for one block or, with a negative Block, for the whole job,
// and answers the first frame whose data is gone. With frames 10 to 19 and Frame 13 that is 13, or
// 10 if a block file had to be rewritten as empty.
int32_t TRenderJob::DiscardBlockData(int32_t Block, int32_t Frame) {
  // The cache may hold rows of a slot about to be cut, and would go on answering for it.
  FreeBlockCache();
  const int32_t Slots = FLastFrame - FFirstFrame + 1;
  const int32_t Slot = std::clamp(Frame - FFirstFrame, 0, Slots - 1);
  const TRenderDirectoryHeader Expected =
      MakeRenderDirectoryHeader(RenderBlockFileMagic, RenderBlockFileVersion, Slots);
  int32_t Gone = FFirstFrame + Slot;
  const int32_t From = Block < 0 ? 0 : Block;
  const int32_t To = Block < 0 ? FBlockCount - 1 : Block;
  for (int32_t B = From; B <= To; ++B)
    if (!CutSlots(MakeDataFileName(B), Expected, Slot)) Gone = FFirstFrame;
  // Discarding the whole job also removes the layer, whole-layer and post block files; for a
  // single block they stay.
  if (Block < 0) {
    for (int32_t B = 0; B < FBlockCount; ++B) unlink(MakeDataFileName(RenderLayerBlockFileBase + B).c_str());
    for (int32_t I = 0; I < ItemCount(); ++I) unlink(MakeDataFileName(RenderWholeLayerFileBase + I).c_str());
    DeletePostBlockFiles();
  }
  return Gone;
}

void TRenderJob::SaveFailedSaves() {
  const std::string Name = MakeDataFileName(RenderFailedSavesFileIndex);
  // A count of zero is stored as no file at all, which LoadFromFiles reads as 0.
  if (FFailedSaves <= 0) {
    unlink(Name.c_str());
    return;
  }
  // These letters must stay equal to RenderFailedSavesMagic, which LoadFromFiles compares with.
  TRenderFailedSavesRecord Record{{'K', 'X', 'R', 'F'}, RenderFailedSavesVersion, FFailedSaves};
  TSafeFileStream Stream(Name, fmCreate);
  Stream.WriteBuffer(&Record, sizeof Record);
  Stream.Commit();
}

void TRenderJob::DeletePostBlockFiles() {
  // A file that does not exist makes unlink fail without raising, so this can run whether or not
  // the post phase has written anything.
  for (int32_t Block = 0; Block < FBlockCount; ++Block)
    unlink(MakeDataFileName(RenderPostBlockFileBase + Block).c_str());
}
