/*
 * Tests the render data files of a job: their names, the dithered rows, the job header, the slot
 * directories and the scan that finds where a stopped job resumes. Containers and header bytes are
 * built in memory, then damaged at fixed byte offsets, so the tests pin the stored layout as well
 * as the behaviour. The header tests go through a pair of helpers that write a header to bytes and
 * read it back. The scan test builds on the directory rules tested before it, since a slot that
 * cannot be trusted must count as not stored.
 */
#include "render/FracRenderData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "general/GenClassesStreams.h"
#include "tests/render/RenderDataTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

using namespace render_data_test;

namespace {

// Only the tests that name or write files use this fixture; the dither, header and block layout
// tests work in memory under plain TEST.
class FracRenderDataTest : public TRenderFolderTest {};

// The job id takes four hexadecimal digits and the file index five, so index 0x2B above the layer
// block base becomes 4002B. A string in place of the index is put in as it stands, which gives a
// wildcard pattern for one job.
TEST_F(FracRenderDataTest, FileNamesAreUpperCaseHexadecimalInTheSystemFolder) {
  const std::string F = Folder.Path() + "/";
  EXPECT_EQ(MakeDataFileName(0xA1, RenderHeaderFileIndex), F + "00A1-FFFFF.kdr");
  EXPECT_EQ(MakeDataFileName(0xFFFF, 3), F + "FFFF-00003.kdr");
  EXPECT_EQ(MakeDataFileName(0, RenderLayerBlockFileBase + 0x2B), F + "0000-4002B.kdr");
  EXPECT_EQ(MakeDataFileName(0x1c, "*"), F + "001C-*.kdr");
}

TEST_F(FracRenderDataTest, DeletingAJobsFilesLeavesOtherJobs) {
  // One index from each of several ranges, including the header and the first post block, so that
  // a deletion limited to the low block numbers would fail.
  for (int32_t Index : {0, 1, RenderHeaderFileIndex, RenderPostBlockFileBase}) {
    WriteFile(MakeDataFileName(0x12, Index), "x");
    WriteFile(MakeDataFileName(0x13, Index), "y");
  }
  // Same job number but another extension: it has to survive, because only .kdr files belong to
  // the job.
  WriteFile(Folder / "0012-00000.txt", "other");
  DeleteRenderDataFiles(0x12);
  EXPECT_EQ(FolderFiles(), (std::vector<std::string>{"0012-00000.txt", "0013-00000.kdr", "0013-00001.kdr",
                                                      "0013-C0000.kdr", "0013-FFFFF.kdr"}));
}

// --- dither

uint8_t DitherOne(float V, int32_t X, int32_t Y) {
  // The row reaches just up to column X, since the dither depends on the pixel's position in the
  // row. All four components are V, so the first byte of the pixel answers for the value whatever
  // the component order.
  std::vector<TFloatColor> Row(static_cast<size_t>(X + 1), TFloatColor{V, V, V, V});
  std::vector<uint8_t> Bytes(Row.size() * 4);
  DitherRow(Row.data(), Bytes.data(), static_cast<int32_t>(Row.size()), Y);
  return Bytes[static_cast<size_t>(X) * 4];
}

// 0.5 is level 2040 of 4080, or 127 * 16 + 8, so its byte is 127 or 128 depending on the position.
// The pattern repeats every four pixels both ways: (4, 4) gives the byte of (0, 0), and (5, 8)
// that of (1, 0). Values outside 0 to 1 are clamped, infinities included, and NaN gives 0.
TEST(FracRenderDither, Values) {
  struct TCase {
    float V;
    int32_t X, Y;
    uint8_t Byte;
  };
  const float NaN = std::numeric_limits<float>::quiet_NaN();
  const float Inf = std::numeric_limits<float>::infinity();
  const TCase Cases[] = {
      {0.5f, 0, 0, 128}, {0.5f, 1, 0, 127}, {0.5f, 4, 4, 128}, {0.5f, 5, 8, 127}, {0.0f, 3, 3, 0},
      {1.0f, 2, 1, 255}, {2.0f, 0, 0, 255}, {-1.0f, 0, 0, 0},  {NaN, 0, 0, 0},    {Inf, 1, 1, 255},
      {-Inf, 1, 1, 0},
  };
  for (const TCase& C : Cases) EXPECT_EQ(DitherOne(C.V, C.X, C.Y), C.Byte) << C.V << " at " << C.X << "," << C.Y;
}

// Over any 4 x 4 tile of one value the bytes add up to the level exactly:
// the dither spreads the level's remainder over the tile.
TEST(FracRenderDither, TilesAddUpToTheLevel) {
  // The seed is printed with each failure, because the random values and offsets can only be
  // repeated with it.
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Value(-0.1f, 1.1f);
  for (int32_t N = 0; N < 500; ++N) {
    // The first 256 rounds visit every byte value with a varying remainder: N = 18 gives level 18
    // * 16 + 2 = 290. N = 255 gives 4095, which is above the top level and must clamp to 4080.
    // Later rounds draw values that also fall slightly below 0 and above 1.
    const float V = N < 256 ? float(N * 16 + N % 16) / 4080.0f : Value(Random);
    // The tile may start at any offset, not just at a multiple of four, because every 4 x 4 window
    // of a repeating pattern holds each of its entries once.
    const int32_t OffsetX = static_cast<int32_t>(Random() % 7), OffsetY = static_cast<int32_t>(Random() % 7);
    const double Level = std::clamp(std::nearbyint(double(V) * 4080.0), 0.0, 4080.0);
    // The first and third components are equal, so the sum does not depend on which of them is
    // stored first. The fourth is 0 and its byte must come out as 0.
    const TFloatColor Pixel{V, 1.0f - V, V, 0.0f};
    std::vector<TFloatColor> Row(static_cast<size_t>(OffsetX + 4), Pixel);
    std::vector<uint8_t> Bytes(Row.size() * 4);
    int32_t Sum = 0;
    for (int32_t Y = OffsetY; Y < OffsetY + 4; ++Y) {
      DitherRow(Row.data(), Bytes.data(), static_cast<int32_t>(Row.size()), Y);
      for (int32_t X = OffsetX; X < OffsetX + 4; ++X) {
        Sum += Bytes[static_cast<size_t>(X) * 4];
        EXPECT_EQ(Bytes[static_cast<size_t>(X) * 4 + 3], 0);
      }
    }
    // Level 290, for example, needs two bytes of 19 and fourteen of 18: 38 + 252 = 290.
    EXPECT_EQ(Sum, static_cast<int32_t>(Level)) << "value " << V << ", seed " << Seed;
  }
}

TEST(FracRenderDither, TableEntries) {
  // The table holds one run of DitherLevels bytes for each of the 16 positions, indexed by level.
  // A level rounds up only where its remainder exceeds the position's threshold: with threshold
  // 14, level 94 (5 * 16 + 14) stays at 5 and level 95 becomes 6. The top level 4080 has remainder
  // 0 and gives 255 without overflowing.
  const uint8_t* T = GetDitherTable();
  // Entry (row 2, column 1, level k): M[1][2] = 14.
  EXPECT_EQ(T[(2 * 4 + 1) * DitherLevels + 16 * 5 + 14], 5);
  EXPECT_EQ(T[(2 * 4 + 1) * DitherLevels + 16 * 5 + 15], 6);
  EXPECT_EQ(T[(3 * 4 + 3) * DitherLevels + 4080], 255);
}

// --- header file

void FillHeader(TRenderJobHeader& H) {
  // The geometry has to agree with itself or the reader refuses the header: 48 rows in blocks of 7
  // make 7 blocks, the last with 6 rows. The string lengths are not set here; the writer puts them
  // into the stored record.
  TRenderJobHeaderRecord& R = H.Record;
  R.EntryIndex = 2;
  R.Width = 64;
  R.Height = 48;
  R.RowsPerBlock = 7;
  R.BlockCount = 7;
  R.FirstFrame = 1;
  R.LastFrame = 3;
  R.PostMode = RenderPostNeeded;
  R.PostShare = 0.25;
  R.AntiAliasingDepth = 1;
  R.AntiAliasingSubdivisions = 1;
  R.AntiAliasingThreshold = 0.1;
  R.Format = 2;
  R.RequestedHeight = 48;
  R.Mode = 1;
  R.MotionBlur = 0.5;
  R.Options = 0x101;
  R.CustomFirstFrame = 1;
  R.CustomLastFrame = 3;
  R.Resolution = 300;
  R.RequestedWidth = 64;
  R.RequestedPortionRight = 64;
  R.RequestedPortionBottom = 48;
  H.JobName = "Job";
  H.Destination = "/Out/Image.png";
  H.ParameterText = "Entry {\r\n}\r\n";
  H.Source = "Sets.kpr";
  H.ExportSettings.Quality = 77;
  H.ExportSettings.SaveLayers = true;
}

std::string HeaderBytes(const TRenderJobHeader& H) {
  TMemoryStream S;
  WriteRenderJobHeader(S, H);
  return std::string(reinterpret_cast<const char*>(S.GetMemory()), static_cast<size_t>(S.GetSize()));
}

bool ReadBytes(const std::string& Bytes, TRenderJobHeader& H) {
  TMemoryStream S;
  // Nothing rewinds the stream after this write, so the reader must not depend on the position it
  // is left at.
  S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  return ReadRenderJobHeader(S, H);
}

TEST(FracRenderHeader, RoundTripAndLayout) {
  TRenderJobHeader H;
  FillHeader(H);
  const std::string Bytes = HeaderBytes(H);
  ASSERT_EQ(Bytes.substr(0, 4), "KXRJ");
  int32_t Version, NameLength, SourceLength;
  // Fixed offsets on purpose: comparing only through the reader would miss a layout change made in
  // reader and writer alike, which would make existing files unreadable.
  std::memcpy(&Version, Bytes.data() + 4, 4);
  std::memcpy(&NameLength, Bytes.data() + 64, 4);
  std::memcpy(&SourceLength, Bytes.data() + 116, 4);
  EXPECT_EQ(Version, 5);
  EXPECT_EQ(NameLength, 3);
  EXPECT_EQ(SourceLength, 8);
  // The strings follow the record from byte 140 on, back to back without terminators; the lengths
  // in the record are what separates them.
  EXPECT_EQ(Bytes.substr(140, 3 + 14), "Job/Out/Image.png");
  TRenderJobHeader Back;
  ASSERT_TRUE(ReadBytes(Bytes, Back));
  // The comparison stops at byte 64, where the stored name length begins. The writer gets H as
  // const, so the lengths it stores never reach H.Record and the later bytes differ.
  EXPECT_EQ(std::memcmp(&Back.Record, &H.Record, 64), 0);
  EXPECT_EQ(Back.Record.Options, 0x101);
  EXPECT_EQ(Back.Record.RequestedPortionBottom, 48);
  EXPECT_EQ(Back.JobName, "Job");
  EXPECT_EQ(Back.Destination, "/Out/Image.png");
  EXPECT_EQ(Back.ParameterText, "Entry {\r\n}\r\n");
  EXPECT_EQ(Back.Source, "Sets.kpr");
  EXPECT_EQ(Back.ExportSettings.Quality, 77);
  EXPECT_TRUE(Back.ExportSettings.SaveLayers);
}

// Each case changes one field of an otherwise valid record, so a refusal can only come from that
// field. A refused read must leave the target as it was, which the marker name and the default
// width of 0 show.
TEST(FracRenderHeader, DamagedHeadersAreRefusedWithNothingChanged) {
  struct TCase {
    const char* Name;
    void (*Change)(TRenderJobHeaderRecord&);
  };
  const TCase Cases[] = {
      {"magic", [](TRenderJobHeaderRecord& R) { R.Magic[3] = 'X'; }},
      {"version", [](TRenderJobHeaderRecord& R) { R.Version = 4; }},
      {"format", [](TRenderJobHeaderRecord& R) { R.Format = 7; }},
      {"mode", [](TRenderJobHeaderRecord& R) { R.Mode = 2; }},
      {"subdivisions", [](TRenderJobHeaderRecord& R) { R.AntiAliasingSubdivisions = 2; }},
      {"negative subdivisions", [](TRenderJobHeaderRecord& R) { R.AntiAliasingSubdivisions = -1; }},
      {"depth", [](TRenderJobHeaderRecord& R) { R.AntiAliasingDepth = 5; }},
      {"entry index", [](TRenderJobHeaderRecord& R) { R.EntryIndex = -1; }},
      {"negative length", [](TRenderJobHeaderRecord& R) { R.SourceLength = -1; }},
      {"length past the end", [](TRenderJobHeaderRecord& R) { R.ParameterTextLength = 0x7FFFFFFF; }},
      {"width 0", [](TRenderJobHeaderRecord& R) { R.Width = 0; }},
      {"width", [](TRenderJobHeaderRecord& R) { R.Width = 100001; }},
      {"height", [](TRenderJobHeaderRecord& R) { R.Height = -48; }},
      {"rows 0", [](TRenderJobHeaderRecord& R) { R.RowsPerBlock = 0; }},
      {"rows above height", [](TRenderJobHeaderRecord& R) { R.RowsPerBlock = 49; }},
      {"block count", [](TRenderJobHeaderRecord& R) { R.BlockCount = 6; }},
      {"negative block count", [](TRenderJobHeaderRecord& R) { R.BlockCount = -1; }},
      {"first frame", [](TRenderJobHeaderRecord& R) { R.FirstFrame = 0; }},
      {"last frame", [](TRenderJobHeaderRecord& R) { R.LastFrame = 0; }},
  };
  TRenderJobHeader Good;
  FillHeader(Good);
  for (const TCase& C : Cases) {
    TRenderJobHeaderRecord R = Good.Record;
    // The lengths of FillHeader's four strings, needed because Good.Record lacks them and the
    // whole record is copied over the written one below. They are set before the change, as some
    // cases damage a length.
    R.JobNameLength = 3;
    R.DestinationLength = 14;
    R.ParameterTextLength = 12;
    R.SourceLength = 8;
    C.Change(R);
    std::string Bytes = HeaderBytes(Good);
    std::memcpy(Bytes.data(), &R, sizeof R);
    TRenderJobHeader Target;
    Target.JobName = "kept";
    EXPECT_FALSE(ReadBytes(Bytes, Target)) << C.Name;
    EXPECT_EQ(Target.JobName, "kept") << C.Name;
    EXPECT_EQ(Target.Record.Width, 0) << C.Name;
  }
  const std::string Bytes = HeaderBytes(Good);
  // An empty file, one byte short of the record, the record without its strings, and everything
  // but the last byte.
  for (size_t Length : {size_t(0), size_t(139), size_t(140), Bytes.size() - 1}) {
    TRenderJobHeader Target;
    EXPECT_FALSE(ReadBytes(Bytes.substr(0, Length), Target)) << Length;
  }
}

TEST(FracRenderHeader, AJobNeverStartedHasNoGeometryAndWidenedFieldsUseTheirLowBits) {
  TRenderJobHeader H;
  FillHeader(H);
  // A width of 0 alone is refused above; it is accepted here because the whole geometry and the
  // frame range are 0 together, the state of a job that has not started.
  H.Record.Width = H.Record.Height = H.Record.RowsPerBlock = H.Record.BlockCount = 0;
  H.Record.FirstFrame = H.Record.LastFrame = 0;
  // The high bits must be ignored both by the reader's range checks and by the accessors: 0x7702
  // reads as format 2, 0x100 as mode 0, and the options keep their low 16 bits.
  H.Record.Format = 0x7702;
  H.Record.Mode = 0x100;
  H.Record.Options = 0x7FFF0101;
  TRenderJobHeader Back;
  ASSERT_TRUE(ReadBytes(HeaderBytes(H), Back));
  EXPECT_EQ(HeaderFormat(Back.Record), 2);
  EXPECT_EQ(HeaderMode(Back.Record), 0);
  EXPECT_EQ(HeaderOptions(Back.Record), 0x0101);
}

TEST(FracRenderHeader, StoredBlockLayout) {
  struct TCase {
    int32_t Rows, Blocks, Layers, Width, Height;
    bool Fits;
  };
  // The blocks must cover the height with none to spare: 7 * 6 = 42 rows fall short of 48. Heights
  // of 2796 and 2797 both need 36 blocks for 100000 rows, since 35 * 2797 = 97895, so only the
  // larger block itself can be the reason for refusing the second.
  const TCase Cases[] = {
      {7, 7, 2, 64, 48, true},          {48, 1, 2, 64, 48, true},
      {7, 6, 2, 64, 48, false},         {0, 1, 2, 64, 48, false},
      {49, 1, 2, 64, 48, false},        {2796, 36, 2, 1000, 100000, true},
      {2797, 36, 2, 1000, 100000, false}, {1, 100000, 1000, 100000, 100000, true},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(StoredBlockLayoutFits(C.Rows, C.Blocks, C.Layers, C.Width, C.Height), C.Fits)
        << C.Rows << " " << C.Blocks << " " << C.Width;
}

// --- directories

TEST_F(FracRenderDataTest, LastSlotOfHandMadeFiles) {
  struct TCase {
    const char* Name;
    std::string Data;
    int32_t Expected;  // slot count expected, -1 any
    int32_t LastSlot;  // -1: no stream
  };
  // The slot count is at byte 8, after magic and version, and the directory starts at byte 12.
  // With an expected count of -1 the count comparison is off, so the count itself has to be found
  // impossible for the file's size.
  std::string Huge = MakeContainer("KXRB", 2, 0, {});
  const int32_t HugeCount = 0x7FFFFFFF;
  std::memcpy(Huge.data() + 8, &HugeCount, 4);
  std::string Negative = MakeContainer("KXRB", 2, 0, {});
  const int32_t NegativeCount = -3;
  std::memcpy(Negative.data() + 8, &NegativeCount, 4);
  std::string Past = MakeContainer("KXRB", 2, 2, {{0, "abc"}});
  const int64_t PastOffset = 1000;
  std::memcpy(Past.data() + 12, &PastOffset, 8);
  // Offset 12 lies within the file but points at the directory itself, so a check against the file
  // size alone would let it pass.
  std::string Inside = MakeContainer("KXRB", 2, 2, {{0, "abc"}});
  const int64_t InsideOffset = 12;
  std::memcpy(Inside.data() + 12, &InsideOffset, 8);
  // The last slot is the highest filled index, not the one listed last: slots 1 and then 0 give 1.
  // A directory of four slots needs at least 12 + 4 * 8 = 44 bytes, so cutting it to 30 must
  // refuse it. The short header passes its length explicitly to keep the zero bytes.
  const TCase Cases[] = {
      {"three of four filled", MakeContainer("KXRB", 2, 4, {{0, "a"}, {1, "b"}, {2, "c"}}), 4, 2},
      {"all filled", MakeContainer("KXRB", 2, 2, {{1, "a"}, {0, "b"}}), 2, 1},
      {"any count", MakeContainer("KXRB", 2, 3, {{0, "a"}}), -1, 0},
      {"none filled", MakeContainer("KXRB", 2, 3, {}), 3, -1},
      {"other count", MakeContainer("KXRB", 2, 3, {{0, "a"}}), 2, -1},
      {"other magic", MakeContainer("KXRL", 2, 1, {{0, "a"}}), 1, -1},
      {"other version", MakeContainer("KXRB", 1, 1, {{0, "a"}}), 1, -1},
      {"short header", std::string("KXRB\2\0\0", 7), 1, -1},
      {"short directory", MakeContainer("KXRB", 2, 4, {}).substr(0, 30), 4, -1},
      {"directory larger than the file", Huge, -1, -1},
      {"negative count", Negative, -1, -1},
      {"offset past the end", Past, 2, -1},
      {"offset inside the directory", Inside, 2, -1},
  };
  for (const TCase& C : Cases) {
    const std::string Name = Folder / "file.kdr";
    WriteFile(Name, C.Data);
    TRenderDirectoryHeader Header{};
    // A value no case expects, so a stream returned without setting the slot would be noticed.
    int32_t LastSlot = -7;
    auto Stream = OpenRenderLastSlot(Name, "KXRB", 2, C.Expected, Header, LastSlot);
    EXPECT_EQ(Stream != nullptr, C.LastSlot >= 0) << C.Name;
    if (Stream && C.LastSlot >= 0) {
      EXPECT_EQ(LastSlot, C.LastSlot) << C.Name;
    }
  }
  TRenderDirectoryHeader Header{};
  int32_t LastSlot = 0;
  EXPECT_EQ(OpenRenderLastSlot(Folder / "missing.kdr", "KXRB", 2, 1, Header, LastSlot), nullptr);
}

// --- restore scan

struct TScanCase {
  const char* Name;
  int32_t FirstFrame, LastFrame, BlockCount, PostMode;
  // Block files and post block files by block; empty: missing.
  std::vector<std::string> Blocks;
  std::vector<std::string> PostBlocks;
  // In the post phase CurrentItem is the first item that not every post block has stored, and
  // CurrentBlock is the last block in these cases.
  TRenderRestorePoint Expected;
};

TEST_F(FracRenderDataTest, RestoreScan) {
  // One slot per frame, so this file fits only a job of a single frame; for a job of two frames
  // the scan must ignore it.
  const std::string Complete1 = MakeContainer("KXRB", 2, 1, {{0, BlockSlot(rbsComplete, 0.5)}});
  const auto Frames3 = [](std::vector<std::pair<int32_t, std::string>> Slots) {
    return MakeContainer("KXRB", 2, 3, Slots);
  };
  // The slot's leading size field is raised to 1000, beyond the end of the file. The state is
  // still complete, so only the size check can reject it.
  std::string Oversized = BlockSlot(rbsComplete, 0.5);
  const int32_t TooLarge = 1000;
  std::memcpy(Oversized.data(), &TooLarge, 4);
  // The frame furthest behind decides: with block 0 stored to frame 2 and block 1 only to frame 1,
  // work resumes at block 1, frame 2, and the elapsed time is the 0.3 of block 1. Likewise post
  // block 0 has items 0 and 1 but post block 1 only item 0, so the post phase resumes at item 1. A
  // damaged slot counts as nothing stored.
  const TScanCase Cases[] = {
      {"never started", 1, 1, 0, 0, {}, {}, {0, 1, 0, false, 0, 0.0}},
      {"nothing stored", 1, 1, 2, 0, {}, {}, {0, 1, 0, false, 1, 0.0}},
      {"block 1 missing", 1, 1, 2, 0, {Complete1}, {}, {1, 1, 0, false, 1, 0.5}},
      {"block 0 interrupted in its anti-aliasing pass",
       1, 1, 2, 0, {MakeContainer("KXRB", 2, 1, {{0, BlockSlot(rbsAntiAliasPass, 0.25)}})}, {},
       {0, 1, 0, false, 1, 0.25}},
      {"all blocks complete", 1, 1, 2, 0, {Complete1, Complete1}, {}, {0, 1, 0, false, 2, 0.5}},
      {"movie: every frame of every block complete",
       1, 3, 1, 0,
       {Frames3({{0, BlockSlot(rbsComplete, 0.1)}, {1, BlockSlot(rbsComplete, 0.2)}, {2, BlockSlot(rbsComplete, 0.3)}})},
       {},
       {0, 3, 0, false, 2, 0.3}},
      {"animation: block 1 behind",
       1, 3, 2, 0,
       {Frames3({{0, BlockSlot(rbsComplete, 0.1)}, {1, BlockSlot(rbsComplete, 0.2)}}),
        Frames3({{0, BlockSlot(rbsComplete, 0.3)}})},
       {},
       {1, 2, 0, false, 1, 0.3}},
      {"post phase: items done in every post block",
       1, 1, 2, RenderPostNeeded, {Complete1, Complete1},
       {MakeContainer("KXRP", 2, 3, {{0, PostSlot(0.7)}, {1, PostSlot(0.8)}}),
        MakeContainer("KXRP", 2, 3, {{0, PostSlot(0.9)}})},
       {1, 1, 1, true, 1, 0.9}},
      {"post phase: post block 0 missing", 1, 1, 2, RenderPostNeeded, {Complete1, Complete1}, {},
       {1, 1, 0, true, 1, 0.5}},
      {"no block layers, nothing merged", 1, 1, 2, RenderPostNoBlockLayers, {}, {}, {1, 1, 0, true, 1, 0.0}},
      {"slot count of another frame range", 1, 2, 1, 0, {Complete1}, {}, {0, 1, 0, false, 1, 0.0}},
      {"slot past the end of the file", 1, 1, 1, 0, {MakeContainer("KXRB", 2, 1, {{0, Oversized}})}, {},
       {0, 1, 0, false, 1, 0.0}},
      {"unknown state", 1, 1, 1, 0, {MakeContainer("KXRB", 2, 1, {{0, BlockSlot(7, 0.5)}})}, {},
       {0, 1, 0, false, 1, 0.0}},
      {"short slot header", 1, 1, 1, 0, {MakeContainer("KXRB", 2, 1, {{0, "short"}})}, {},
       {0, 1, 0, false, 1, 0.0}},
  };
  int32_t JobId = 0x100;
  for (const TScanCase& C : Cases) {
    // A new id for every case, because the files of earlier cases stay in the folder and would
    // otherwise be scanned too.
    ++JobId;
    for (size_t I = 0; I < C.Blocks.size(); ++I)
      if (!C.Blocks[I].empty()) WriteFile(MakeDataFileName(JobId, static_cast<int32_t>(I)), C.Blocks[I]);
    for (size_t I = 0; I < C.PostBlocks.size(); ++I)
      WriteFile(MakeDataFileName(JobId, RenderPostBlockFileBase + static_cast<int32_t>(I)), C.PostBlocks[I]);
    // The record goes straight to the scan without passing the header reader, so the image size
    // can stay at its default.
    TRenderJobHeaderRecord R = NewRenderJobHeaderRecord();
    R.FirstFrame = C.FirstFrame;
    R.LastFrame = C.LastFrame;
    R.BlockCount = C.BlockCount;
    R.PostMode = C.PostMode;
    const TRenderRestorePoint P = ScanRenderJobFiles(JobId, R);
    EXPECT_EQ(P.CurrentBlock, C.Expected.CurrentBlock) << C.Name;
    EXPECT_EQ(P.CurrentFrame, C.Expected.CurrentFrame) << C.Name;
    EXPECT_EQ(P.CurrentItem, C.Expected.CurrentItem) << C.Name;
    EXPECT_EQ(P.PostPhase, C.Expected.PostPhase) << C.Name;
    EXPECT_EQ(P.ResumeStatus, C.Expected.ResumeStatus) << C.Name;
    EXPECT_DOUBLE_EQ(P.Elapsed, C.Expected.Elapsed) << C.Name;
  }
}

}  // namespace
