/*
 * Names, writes, reads and checks the files a render job keeps on disk, and turns float colours
 * into dithered bytes. Stored lengths and counts are checked against the file size before memory
 * is allocated for them, and the readers report bad content by returning false or null.
 * ScanRenderJobFiles takes a header record, looks at the last used slot of the block files through
 * OpenRenderLastSlot and works out where the job continues. Dithering stands apart: it shares one
 * table that is built on first use and only read afterwards.
 */
#include "render/FracRenderData.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/FileSearch.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- names

std::string GetRenderDataFolder() {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return std::string();
  return Config->GetFolder()->GetFolder(foSystem);
}

// The folder is joined without a separator, so it has to end with one. Job 18 with index 0x40000
// gives "0012-40000.kdr" behind the folder.
std::string MakeDataFileName(int32_t JobId, const std::string& Suffix) {
  return Format("%s%.4x-%s.kdr", {GetRenderDataFolder(), JobId, Suffix});
}

std::string MakeDataFileName(int32_t JobId, int32_t Index) { return MakeDataFileName(JobId, Format("%.5x", {Index})); }

void DeleteRenderDataFiles(int32_t JobId) {
  const std::string Folder = GetRenderDataFolder();
  std::vector<std::string> Names;
  TSearchRec F;
  // The names are collected first and deleted after FindClose, so the folder does not change under
  // the running search. F.Name comes without the folder, which is why it is put in front again
  // below.
  if (FindFirst(MakeDataFileName(JobId, "*"), faAnyFile & ~faDirectory, F) == 0) {
    do Names.push_back(F.Name);
    while (FindNext(F) == 0);
    FindClose(F);
  }
  for (const std::string& Name : Names) unlink((Folder + Name).c_str());
}

// ---------------------------------------------------------------- header file

TRenderJobHeader::TRenderJobHeader() : Record(NewRenderJobHeaderRecord()) {}

// Clearing the whole record leaves BlockCount at 0, which means no blocks yet: the size and frame
// checks are skipped and a scan yields ResumeStatus 0.
TRenderJobHeaderRecord NewRenderJobHeaderRecord() {
  TRenderJobHeaderRecord R;
  std::memset(&R, 0, sizeof R);
  std::memcpy(R.Magic, RenderJobHeaderMagic, 4);
  R.Version = RenderJobHeaderVersion;
  return R;
}

namespace {

bool Fits32(size_t Length) { return Length <= static_cast<size_t>(INT32_MAX); }

// Count bytes or false; nothing raises.
bool ReadExactly(TStream& Stream, void* Buffer, int64_t Count) { return Stream.Read(Buffer, Count) == Count; }

}  // namespace

// Writes at the stream's current position, whereas ReadRenderJobHeader rewinds to 0, so the caller
// has to start at the beginning. The lengths are tested before the first write, so a string too
// long for an int32 leaves the stream untouched.
void WriteRenderJobHeader(TStream& Stream, const TRenderJobHeader& Header) {
  if (!Fits32(Header.JobName.size()) || !Fits32(Header.Destination.size()) || !Fits32(Header.ParameterText.size()) ||
      !Fits32(Header.Source.size()))
    throw EWriteError("Stream write error");
  // Magic, version and lengths are set in a copy; whatever Header.Record holds in those fields is
  // ignored, so the lengths match the strings that follow.
  TRenderJobHeaderRecord R = Header.Record;
  std::memcpy(R.Magic, RenderJobHeaderMagic, 4);
  R.Version = RenderJobHeaderVersion;
  R.JobNameLength = static_cast<int32_t>(Header.JobName.size());
  R.DestinationLength = static_cast<int32_t>(Header.Destination.size());
  R.ParameterTextLength = static_cast<int32_t>(Header.ParameterText.size());
  R.SourceLength = static_cast<int32_t>(Header.Source.size());
  Stream.WriteBuffer(&R, sizeof R);
  // The order of the strings must match the Lengths array in ReadRenderJobHeader, since nothing in
  // the stream marks which string is which.
  for (const std::string* S : {&Header.JobName, &Header.Destination, &Header.ParameterText, &Header.Source})
    Stream.WriteBuffer(S->data(), static_cast<int64_t>(S->size()));
  Header.ExportSettings.SaveToStream(Stream);
}

// Returns an empty string for an acceptable record, otherwise a short reason. StringBytes is the
// number of bytes behind the record; the export settings lie there too, so the strings may take
// less than that.
std::string CheckRenderJobHeaderRecord(const TRenderJobHeaderRecord& R, int64_t StringBytes) {
  if (std::memcmp(R.Magic, RenderJobHeaderMagic, 4) != 0) return "wrong magic";
  if (R.Version != RenderJobHeaderVersion) return "wrong version";
  if (HeaderFormat(R) >= ExportFormatCount) return "format";
  if (HeaderMode(R) > 1) return "mode";
  if (R.AntiAliasingSubdivisions < 0 || R.AntiAliasingSubdivisions > 1) return "subdivisions";
  if (R.AntiAliasingDepth > MaxAntiAliasingDepth) return "anti-aliasing depth";
  // The job continues with this entry of its parameter text.
  if (R.EntryIndex < 0) return "entry index";
  const int32_t Lengths[] = {R.JobNameLength, R.DestinationLength, R.ParameterTextLength, R.SourceLength};
  // Summed in 64 bits, because four lengths near the int32 limit would overflow a 32-bit total and
  // could then pass the comparison.
  int64_t Total = 0;
  for (int32_t L : Lengths) {
    if (L < 0) return "string length";
    Total += L;
  }
  if (Total > StringBytes) return "string length";
  if (R.BlockCount < 0) return "block count";
  if (R.BlockCount > 0) {
    if (R.Width < 1 || R.Width > MaxRenderImageSize || R.Height < 1 || R.Height > MaxRenderImageSize) return "size";
    if (R.RowsPerBlock < 1 || R.RowsPerBlock > R.Height) return "rows per block";
    // The block count is the height divided by the rows per block, rounded up: 1080 rows at 100
    // per block give 1179 / 100 = 11, the last block being shorter. The check above keeps the
    // divisor from being 0.
    if (R.BlockCount != (R.Height + R.RowsPerBlock - 1) / R.RowsPerBlock) return "block count";
    if (R.FirstFrame < 1 || R.LastFrame < R.FirstFrame) return "frames";
  }
  return std::string();
}

bool ReadRenderJobHeader(TStream& Stream, TRenderJobHeader& Header, std::string* Reason) {
  auto Fail = [&](const std::string& Why) {
    if (Reason != nullptr) *Reason = Why;
    return false;
  };
  // Everything is read into locals and moved to Header at the end, so a false return leaves Header
  // as it was.
  TRenderJobHeaderRecord R;
  Stream.SetPosition(0);
  if (!ReadExactly(Stream, &R, sizeof R)) return Fail("short header");
  const int64_t Rest = Stream.GetSize() - Stream.GetPosition();
  const std::string Why = CheckRenderJobHeaderRecord(R, Rest);
  if (!Why.empty()) return Fail(Why);
  std::array<std::string, 4> Strings;
  const int32_t Lengths[] = {R.JobNameLength, R.DestinationLength, R.ParameterTextLength, R.SourceLength};
  for (size_t I = 0; I < Strings.size(); ++I) {
    // The record check has already held the lengths against the rest of the file, so this cannot
    // allocate more than the file could fill.
    Strings[I].resize(static_cast<size_t>(Lengths[I]));
    if (!ReadExactly(Stream, Strings[I].data(), Lengths[I])) return Fail("short header");
  }
  TExportSettings Settings;
  try {
    Settings.LoadFromStream(Stream);
  } catch (const Exception& E) {
    return Fail(std::string("export settings: ") + E.what());
  }
  Header.Record = R;
  Header.JobName = std::move(Strings[0]);
  Header.Destination = std::move(Strings[1]);
  Header.ParameterText = std::move(Strings[2]);
  Header.Source = std::move(Strings[3]);
  Header.ExportSettings.Assign(Settings);
  return true;
}

bool StoredBlockLayoutFits(int32_t RowsPerBlock, int32_t BlockCount, int32_t LayerCount, int32_t Width,
                           int32_t Height) {
  // These tests come first because the next line divides by Width and clamps to the range 1 to
  // Height, which must not be empty.
  if (Width <= 0 || Height <= 0 || LayerCount < 0 || RowsPerBlock < 1 || RowsPerBlock > Height) return false;
  // A row takes Width * (LayerCount + 1) * 16 bytes, for example 64000 for 1000 pixels and 3
  // layers, and the limit is how many such rows fit the memory budget. A single row is accepted
  // even when it exceeds the budget.
  const int64_t Largest = std::clamp<int64_t>(MaxRenderBlockMemory / ((int64_t(LayerCount) + 1) * 16) / Width, 1, Height);
  if (RowsPerBlock > Largest) return false;
  return BlockCount == (Height + RowsPerBlock - 1) / RowsPerBlock;
}

// ---------------------------------------------------------------- directories

TRenderDirectoryHeader MakeRenderDirectoryHeader(const char* Magic, int32_t Version, int32_t SlotCount) {
  TRenderDirectoryHeader H;
  std::memcpy(H.Magic, Magic, 4);
  H.Version = Version;
  H.SlotCount = SlotCount;
  return H;
}

bool SameRenderDirectoryHeader(const TRenderDirectoryHeader& A, const TRenderDirectoryHeader& B) {
  return std::memcmp(A.Magic, B.Magic, 4) == 0 && A.Version == B.Version && A.SlotCount == B.SlotCount;
}

// A negative Expected.SlotCount accepts whatever count the file has; otherwise the counts must be
// equal. Header and Offsets are set only on success.
bool ReadRenderDirectory(TStream& Stream, const TRenderDirectoryHeader& Expected, TRenderDirectoryHeader& Header,
                         std::vector<int64_t>& Offsets) {
  Stream.SetPosition(0);
  TRenderDirectoryHeader H;
  if (!ReadExactly(Stream, &H, sizeof H)) return false;
  if (std::memcmp(H.Magic, Expected.Magic, 4) != 0 || H.Version != Expected.Version) return false;
  if (Expected.SlotCount >= 0 && H.SlotCount != Expected.SlotCount) return false;
  if (H.SlotCount < 0) return false;
  // The directory must lie in the file before anything is allocated for it.
  if (int64_t(H.SlotCount) * 8 > Stream.GetSize() - RenderDirectoryHeaderSize) return false;
  std::vector<int64_t> D(static_cast<size_t>(H.SlotCount));
  if (!ReadExactly(Stream, D.data(), int64_t(H.SlotCount) * 8)) return false;
  Header = H;
  Offsets = std::move(D);
  return true;
}

// Returns the stream positioned at the start of the last used slot, or null when the file is
// missing, does not match or has no used slot. Header may already be filled when null is returned;
// LastSlot is set only on success.
std::unique_ptr<TFileStream> OpenRenderLastSlot(const std::string& FileName, const char* Magic, int32_t Version,
                                                int32_t ExpectedSlotCount, TRenderDirectoryHeader& Header,
                                                int32_t& LastSlot) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(FileName, Error)) return nullptr;
  auto Stream = std::make_unique<TFileStream>(FileName, ShareDenyWriteMode(fmOpenRead));
  std::vector<int64_t> Offsets;
  if (!ReadRenderDirectory(*Stream, MakeRenderDirectoryHeader(Magic, Version, ExpectedSlotCount), Header, Offsets))
    return nullptr;
  // Slots count as used up to the first zero offset, and anything behind it is ignored: with
  // offsets 500, 900, 0, 1300 the last slot is 1.
  int32_t Last = -1;
  while (Last + 1 < Header.SlotCount && Offsets[static_cast<size_t>(Last + 1)] != 0) ++Last;
  if (Last < 0) return nullptr;
  const int64_t Offset = Offsets[static_cast<size_t>(Last)];
  const int64_t DataStart = RenderDirectoryHeaderSize + int64_t(Header.SlotCount) * 8;
  // An offset inside the directory is refused. One equal to the file size passes here, and the
  // caller's read of the slot header then fails.
  if (Offset < DataStart || Offset > Stream->GetSize()) return nullptr;
  if (Stream->Seek(Offset, soBeginning) != Offset) return nullptr;
  LastSlot = Last;
  return Stream;
}

// ---------------------------------------------------------------- restore scan

bool ReadRenderBlockState(int32_t JobId, int32_t Block, int32_t FirstFrame, int32_t LastFrame, double& Elapsed,
                          int32_t& Frame, bool& Partial) {
  TRenderDirectoryHeader Header;
  int32_t LastSlot = 0;
  // The file has one slot per frame, so a file made for a different number of frames is refused.
  // LastFrame must not lie below FirstFrame, as a negative count would switch that check off.
  auto Stream = OpenRenderLastSlot(MakeDataFileName(JobId, Block), RenderBlockFileMagic, RenderBlockFileVersion,
                                   LastFrame - FirstFrame + 1, Header, LastSlot);
  if (!Stream) return false;
  const int64_t Start = Stream->GetPosition();
  TRenderBlockSlotHeader Slot;
  if (!ReadExactly(*Stream, &Slot, sizeof Slot)) return false;
  // Start was taken before the slot header was read, so Size is compared with the bytes from the
  // slot's beginning, header included.
  if (Slot.Size <= 0 || Slot.Size > Stream->GetSize() - Start) return false;
  if (Slot.State < rbsFirstPass || Slot.State > rbsComplete) return false;
  Elapsed = Slot.Elapsed;
  Partial = Slot.State != rbsComplete;
  // Frame is the next one this block has to work on. With FirstFrame 10 and last slot 2, a partial
  // slot gives 12 again and a complete one gives 13.
  Frame = FirstFrame + LastSlot + (Partial ? 0 : 1);
  return true;
}

bool ReadRenderPostBlockState(int32_t JobId, int32_t Block, double& Elapsed, int32_t& Items) {
  TRenderDirectoryHeader Header;
  int32_t LastSlot = 0;
  auto Stream = OpenRenderLastSlot(MakeDataFileName(JobId, RenderPostBlockFileBase + Block), RenderPostFileMagic,
                                   RenderPostFileVersion, -1, Header, LastSlot);
  if (!Stream) return false;
  const int64_t Start = Stream->GetPosition();
  TRenderPostSlotHeader Slot;
  if (!ReadExactly(*Stream, &Slot, sizeof Slot)) return false;
  if (Slot.Size <= 0 || Slot.Size > Stream->GetSize() - Start) return false;
  Elapsed = Slot.Elapsed;
  // Slots count from 0, so last slot 2 means 3 items. Their number is not known here, hence the -1
  // for the expected slot count.
  Items = LastSlot + 1;
  return true;
}

// Expects a record that passed CheckRenderJobHeaderRecord. The first loop finds the first block
// with the lowest next frame: next frames 5, 5, 4, 4 give block 2 and frame 4. PostPhase starts as
// a possibility and is dropped as soon as a block is partial or behind the ones before it.
TRenderRestorePoint ScanRenderJobFiles(int32_t JobId, const TRenderJobHeaderRecord& R) {
  const bool NeedsPostPhase = R.PostMode != 0;
  const bool NoBlockLayers = R.PostMode == RenderPostNoBlockLayers;
  TRenderRestorePoint P;
  P.PostPhase = R.BlockCount > 0 && NeedsPostPhase;
  P.CurrentFrame = R.FirstFrame;
  for (int32_t I = 0; I < R.BlockCount; ++I) {
    double Elapsed = 0;
    int32_t Frame = 0;
    bool Partial = false;
    if (ReadRenderBlockState(JobId, I, R.FirstFrame, R.LastFrame, Elapsed, Frame, Partial)) {
      if (Partial || P.CurrentFrame > Frame) P.PostPhase = false;
      if (I == 0 || P.CurrentFrame > Frame) {
        P.CurrentBlock = I;
        P.CurrentFrame = Frame;
      }
      // Overwritten by each readable block, so the value of the last one stays; it is not a sum.
      P.Elapsed = Elapsed;
    } else {
      // Without a file, this block has not finished even the first frame. It becomes the current
      // one unless an earlier block is itself still at the first frame, in which case that block
      // stays current.
      if (P.CurrentFrame > R.FirstFrame) P.CurrentBlock = I;
      P.CurrentFrame = R.FirstFrame;
      // In this mode a missing block file does not rule out the post phase. The added frame makes
      // up for the decrement below, so the post phase lands on FirstFrame.
      if (NoBlockLayers)
        ++P.CurrentFrame;
      else
        P.PostPhase = false;
      break;
    }
  }
  if (P.PostPhase) {
    P.CurrentBlock = R.BlockCount - 1;
    // The scan stands one past the frame the blocks have finished, and the post phase works on
    // that finished frame.
    --P.CurrentFrame;
    P.CurrentItem = 0;
    double PostElapsed = 0;
    for (int32_t I = 0; I < R.BlockCount; ++I) {
      double Elapsed = 0;
      int32_t Items = 0;
      if (ReadRenderPostBlockState(JobId, I, Elapsed, Items)) {
        // The block with the fewest items decides: 3, 2, 3 give item 2. A block without a readable
        // post file sets it back to 0, and Elapsed then keeps the value from the block scan.
        if (I == 0 || P.CurrentItem > Items) P.CurrentItem = Items;
        PostElapsed = Elapsed;
      } else {
        P.CurrentItem = 0;
        break;
      }
    }
    if (P.CurrentItem > 0) P.Elapsed = PostElapsed;
  }
  if (R.BlockCount == 0)
    P.ResumeStatus = 0;
  else if (P.CurrentFrame <= R.LastFrame || P.PostPhase)
    P.ResumeStatus = 1;
  else {
    // Only the save is left: it reads the last frame's blocks (the scan
    // stands one frame past it).
    P.ResumeStatus = 2;
    P.CurrentFrame = R.LastFrame;
  }
  return P;
}

// ---------------------------------------------------------------- dither

namespace {

// Each threshold from 0 to 15 occurs once, so a remainder of n sixteenths raises exactly n of the
// 16 cells.
constexpr uint8_t DitherMatrix[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

}  // namespace

// Holds the output byte for each cell and level, a level being a sixteenth of a byte step. Level
// 100 is 6 remainder 4, so the four cells with thresholds 0 to 3 give 7 and the others 6,
// averaging 6.25. The static is initialised once, even when several threads call this first.
const uint8_t* GetDitherTable() {
  static const std::array<uint8_t, 4 * 4 * DitherLevels> Table = [] {
    std::array<uint8_t, 4 * 4 * DitherLevels> T{};
    for (int32_t R = 0; R < 4; ++R)
      for (int32_t C = 0; C < 4; ++C)
        for (int32_t K = 0; K < DitherLevels; ++K)
          T[static_cast<size_t>((R * 4 + C) * DitherLevels + K)] =
              static_cast<uint8_t>(K / 16 + (K % 16 > DitherMatrix[C][R] ? 1 : 0));
    return T;
  }();
  return Table.data();
}

// Optional: calling it early only moves the cost of building the table out of the first DitherRow.
void BuildDitherTable() { (void)GetDitherTable(); }

// Handles four channels per pixel, with the same threshold for each of them. Row should be the row
// within the image, not within a block, or the 4 by 4 pattern breaks where blocks meet.
// TFloatColor has to be four adjacent floats, as the pointer walks them as a plain array.
void DitherRow(const TFloatColor* Floats, uint8_t* Bytes, int32_t Count, int32_t Row) {
  const uint8_t* Table = GetDitherTable();
  const uint8_t* RowTable = Table + (Row & 3) * 4 * DitherLevels;
  const float* V = reinterpret_cast<const float*>(Floats);
  for (int32_t X = 0; X < Count; ++X) {
    const uint8_t* Entry = RowTable + (X & 3) * DitherLevels;
    for (int32_t C = 0; C < 4; ++C) {
      // Exact in double; the comparisons send NaN to level 0.
      const double Level = double(V[C]) * 4080.0;
      // K stays within 0 to 4080, and 4080 gives 255 in every cell. A value of 0.5 becomes level
      // 2040, which is 127 remainder 8, so half the cells give 128 and half 127.
      int32_t K = 0;
      if (Level >= 4080.0)
        K = 4080;
      else if (Level > 0.0)
        K = static_cast<int32_t>(std::nearbyint(Level));
      Bytes[C] = Entry[K];
    }
    V += 4;
    Bytes += 4;
  }
}
