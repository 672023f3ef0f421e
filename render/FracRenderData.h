#pragma once
// The render job's data files: their names, the records they hold, the
// slot-directory container every file but the header file uses, the dither
// that turns float rows into bytes, and the restore scan that finds where a
// stored job continues. The job's own operations on these files
// (TRenderJob, render/FracRender.h) are built on what is declared here.
//
// Every file is untrusted when it is read back: files survive the program,
// and backups bring them from other machines. Each reader here checks sizes,
// counts and offsets against the file before it allocates or writes a pixel.
// All records are little-endian.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "general/GenColor.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/Types.h"
#include "render/FracExport.h"

// --- File names and indexes ---------------------------------------------------

// File indexes: the header file, block n, layer block n, whole layer of item
// i, post block n.
constexpr int32_t RenderHeaderFileIndex = 0xFFFFF;
constexpr int32_t RenderLayerBlockFileBase = 0x40000;
constexpr int32_t RenderWholeLayerFileBase = 0x80000;
constexpr int32_t RenderPostBlockFileBase = 0xC0000;

// The system folder of the folder settings, with its trailing "/" (empty
// without a configuration).
std::string GetRenderDataFolder();
// Folder + JobId as four and Index as five upper-case hexadecimal digits:
// "<folder>00A1-FFFFF.kdr".
std::string MakeDataFileName(int32_t JobId, int32_t Index);
// The same with Suffix in place of the index ("*" gives the pattern of
// every file of the job).
std::string MakeDataFileName(int32_t JobId, const std::string& Suffix);
// Deletes every file of the folder that matches the job's pattern; the
// files of other jobs stay.
void DeleteRenderDataFiles(int32_t JobId);

// --- Records --------------------------------------------------------------------

#pragma pack(push, 1)

// The fixed part of the header file; four strings (JobName, Destination,
// ParameterText, Source) and the export settings follow it.
struct TRenderJobHeaderRecord {
  char Magic[4];
  int32_t Version;
  int32_t EntryIndex;
  int32_t Width;
  int32_t Height;
  int32_t RowsPerBlock;
  int32_t BlockCount;
  int32_t FirstFrame;
  int32_t LastFrame;
  // RenderPostNoBlockLayers, RenderPostNeeded or 0.
  int32_t PostMode;
  double PostShare;
  int32_t AntiAliasingDepth;
  // TAntiAliasingSubdivisions ordinal.
  int32_t AntiAliasingSubdivisions;
  double AntiAliasingThreshold;
  int32_t JobNameLength;
  int32_t DestinationLength;
  // TExportFormat ordinal in the low byte.
  int32_t Format;
  int32_t RequestedHeight;
  // TRenderMode ordinal in the low byte.
  int32_t Mode;
  double MotionBlur;
  // The 16-bit option set in the low bits.
  int32_t Options;
  int32_t ParameterTextLength;
  int32_t CustomFirstFrame;
  int32_t CustomLastFrame;
  double Resolution;
  int32_t SourceLength;
  int32_t RequestedWidth;
  int32_t RequestedPortionLeft;
  int32_t RequestedPortionTop;
  int32_t RequestedPortionRight;
  int32_t RequestedPortionBottom;
};
static_assert(sizeof(TRenderJobHeaderRecord) == 140, "the header file's record");
static_assert(offsetof(TRenderJobHeaderRecord, PostShare) == 40 &&
                  offsetof(TRenderJobHeaderRecord, AntiAliasingThreshold) == 56 &&
                  offsetof(TRenderJobHeaderRecord, MotionBlur) == 84 &&
                  offsetof(TRenderJobHeaderRecord, Resolution) == 108 &&
                  offsetof(TRenderJobHeaderRecord, RequestedPortionLeft) == 124,
              "header fields at their offsets");

// The 12 bytes in front of the slot directory of every other file.
struct TRenderDirectoryHeader {
  char Magic[4];
  int32_t Version;
  int32_t SlotCount;
};
static_assert(sizeof(TRenderDirectoryHeader) == 12, "directory header");

// The header of one frame's slot in a block file.
struct TRenderBlockSlotHeader {
  // Bytes of the whole slot, this header included.
  int32_t Size;
  // The job's current item when the slot was written.
  int32_t Item;
  // rbsFirstPass, rbsAntiAliasPass or rbsComplete.
  int32_t State;
  // The job timer's elapsed time in days.
  double Elapsed;
};
static_assert(sizeof(TRenderBlockSlotHeader) == 20, "block slot header");

// The header of one item's slot in a post block file.
struct TRenderPostSlotHeader {
  int32_t Size;
  double Elapsed;
};
static_assert(sizeof(TRenderPostSlotHeader) == 12, "post block slot header");

#pragma pack(pop)

constexpr int32_t RenderDirectoryHeaderSize = 12;

// Magic and version of each kind of file.
constexpr char RenderJobHeaderMagic[] = "KXRJ";
constexpr int32_t RenderJobHeaderVersion = 5;
constexpr char RenderBlockFileMagic[] = "KXRB";
constexpr int32_t RenderBlockFileVersion = 2;
constexpr char RenderLayerBlockFileMagic[] = "KXRL";
constexpr int32_t RenderLayerBlockFileVersion = 1;
// Whole-layer and post block files.
constexpr char RenderPostFileMagic[] = "KXRP";
constexpr int32_t RenderPostFileVersion = 2;

// The header record's post mode.
constexpr int32_t RenderPostNeeded = 1;
constexpr int32_t RenderPostNoBlockLayers = 2;

// The State of a block slot: interrupted in the first pass, interrupted in
// the anti-aliasing pass, or the merged block.
enum : int32_t { rbsFirstPass = 0, rbsAntiAliasPass = 1, rbsComplete = 2 };

// Limits of a stored job's geometry.
constexpr int32_t MaxRenderImageSize = 100000;
constexpr int32_t MaxAntiAliasingDepth = 4;
// The most memory a job's blocks may take: the layers' rows of one block.
constexpr int64_t MaxRenderBlockMemory = 134217728;

// --- Header file ------------------------------------------------------------------

// Everything the header file holds.
struct TRenderJobHeader {
  TRenderJobHeader();
  TRenderJobHeader(const TRenderJobHeader&) = delete;
  TRenderJobHeader& operator=(const TRenderJobHeader&) = delete;

  // The string lengths are filled in by WriteRenderJobHeader.
  TRenderJobHeaderRecord Record;
  std::string JobName;
  std::string Destination;
  std::string ParameterText;
  std::string Source;
  TExportSettings ExportSettings;
};

// A record with the magic and version set and every other field 0.
TRenderJobHeaderRecord NewRenderJobHeaderRecord();
// Writes the record (its string lengths taken from the strings), the four
// strings and the export settings. Stream errors pass.
void WriteRenderJobHeader(TStream& Stream, const TRenderJobHeader& Header);
// Why the record cannot be a job's, or empty when it can: a wrong magic or
// version, Format outside 0..6, Mode or subdivisions outside 0..1 (the low
// byte of the widened fields), an anti-aliasing depth above 4, a negative
// entry index, string lengths negative or longer than StringBytes (the bytes
// after the record) together; and once the job was prepared (BlockCount
// above 0) Width or Height outside 1..100000, RowsPerBlock outside
// 1..Height, BlockCount other than the blocks of RowsPerBlock rows that
// Height needs, FirstFrame below 1 or LastFrame below FirstFrame.
std::string CheckRenderJobHeaderRecord(const TRenderJobHeaderRecord& Record, int64_t StringBytes);
// Reads a whole header file from the stream's start into Header. Answers
// false, with Header unchanged, when the file is short, the record fails
// CheckRenderJobHeaderRecord or the export settings do not read; Reason
// then says why. No string is allocated before its length was checked
// against the file.
bool ReadRenderJobHeader(TStream& Stream, TRenderJobHeader& Header, std::string* Reason = nullptr);

// The low byte or bits of the widened fields.
inline int32_t HeaderFormat(const TRenderJobHeaderRecord& R) { return R.Format & 0xFF; }
inline int32_t HeaderMode(const TRenderJobHeaderRecord& R) { return R.Mode & 0xFF; }
inline int32_t HeaderOptions(const TRenderJobHeaderRecord& R) { return R.Options & 0xFFFF; }

// The block layout a job keeps from its header when it resumes: true when
// RowsPerBlock is at most what the largest memory allowed for (Clamp(128 MiB
// div ((LayerCount + 1) x 16) div Width, 1, Height)) and BlockCount is the
// count of blocks that layout gives for Height rows.
bool StoredBlockLayoutFits(int32_t RowsPerBlock, int32_t BlockCount, int32_t LayerCount, int32_t Width,
                           int32_t Height);

// --- Slot directories ---------------------------------------------------------------

// The 12 bytes a data file starts with.
TRenderDirectoryHeader MakeRenderDirectoryHeader(const char* Magic, int32_t Version, int32_t SlotCount);
bool SameRenderDirectoryHeader(const TRenderDirectoryHeader& A, const TRenderDirectoryHeader& B);

// Reads a data file's header and directory from the stream's start. False
// when the 12 bytes are short, the header differs from Expected (compared
// before the directory is read; an Expected slot count below 0 accepts any
// count whose directory fits in the file), or the directory is short.
// Offsets are checked by whoever reads a slot.
bool ReadRenderDirectory(TStream& Stream, const TRenderDirectoryHeader& Expected, TRenderDirectoryHeader& Header,
                         std::vector<int64_t>& Offsets);

// The last filled slot of a data file, opened for reading with writing
// denied to others: nullptr when the file is missing, its header does not
// match (a slot count checked only when ExpectedSlotCount is 0 or more),
// the directory is short or empty, or the slot's offset lies outside the
// file. LastSlot is the entry before the first empty one (the last entry
// when none is). The stream stands at the slot's data.
std::unique_ptr<TFileStream> OpenRenderLastSlot(const std::string& FileName, const char* Magic, int32_t Version,
                                                int32_t ExpectedSlotCount, TRenderDirectoryHeader& Header,
                                                int32_t& LastSlot);

// --- Restore scan -----------------------------------------------------------------

// Where a stored job continues.
struct TRenderRestorePoint {
  int32_t CurrentBlock = 0;
  int32_t CurrentFrame = 0;
  int32_t CurrentItem = 0;
  bool PostPhase = false;
  // The TRenderResumeStatus ordinal: 0 new, 1 resumable, 2 calculated.
  int32_t ResumeStatus = 0;
  double Elapsed = 0.0;
};

// The last slot of block file Block of a job whose frames run from
// FirstFrame to LastFrame: true when its header (20 bytes) reads, Size is
// above 0 and within the file and State is 0..2; Elapsed, the frame reached
// (FirstFrame + the slot, + 1 for a complete one) and whether the slot is
// partial come from it.
bool ReadRenderBlockState(int32_t JobId, int32_t Block, int32_t FirstFrame, int32_t LastFrame, double& Elapsed,
                          int32_t& Frame, bool& Partial);
// The last slot of post block file Block: true when its 12-byte header
// reads with Size above 0 and within the file; Items = the slot + 1.
bool ReadRenderPostBlockState(int32_t JobId, int32_t Block, double& Elapsed, int32_t& Items);

// Scans the block files (and, in the post phase, the post block files) of
// the job JobId whose header record is Record (checked already) and finds
// the block, frame and item the job continues with. A job whose every block
// is complete stands at its last frame, whose blocks its save reads. A missing, foreign or
// damaged file counts as missing data; nothing is allocated beyond what
// the files hold.
TRenderRestorePoint ScanRenderJobFiles(int32_t JobId, const TRenderJobHeaderRecord& Record);

// --- Dither -------------------------------------------------------------------------

constexpr int32_t DitherLevels = 4081;
// The 4 x 4 x 4081 table, made on first use: entry (row r, column c, level
// k) at (r x 4 + c) x 4081 + k.
const uint8_t* GetDitherTable();
// Makes the table ahead of the first dithered row (the render manager does it
// when it is created; calling again changes nothing).
void BuildDitherTable();
// Count float pixels to bytes, channel by channel in the float pixel's
// order, ordered-dithered for image row Row: level k = Clamp(v x 4080
// rounded to nearest (halves to even), 0, 4080), a NaN level 0; the byte is
// the table's entry (Row mod 4, x mod 4, k).
void DitherRow(const TFloatColor* Floats, uint8_t* Bytes, int32_t Count, int32_t Row);
