/*
 * Exercises packing a render job's data files into one backup file and unpacking them under
 * another job id. The tests write small text files under the job's data file names, save them, and
 * then either parse the backup by hand or load it back. Parsing by hand pins down the byte layout
 * independently of the loader. The failure tests compare folder contents, because a load that
 * throws must leave no data file behind.
 */
#include "render/FracRenderBackup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>

#include "render/FracRenderData.h"
#include "tests/render/RenderDataTestSupport.h"

using namespace render_data_test;

namespace {

class FracRenderBackupTest : public TRenderFolderTest {
protected:
  // The record indexes and contents of a backup file.
  std::vector<std::pair<int32_t, std::string>> Records(const std::string& FileName) {
    // Twelve bytes of magic, version and count come first. Each record is a 4-byte index, an
    // 8-byte size and then the contents.
    const std::string Data = ReadFile(FileName);
    EXPECT_EQ(Data.substr(0, 4), "KXBJ");
    int32_t Version = 0, Count = 0;
    std::memcpy(&Version, Data.data() + 4, 4);
    std::memcpy(&Count, Data.data() + 8, 4);
    EXPECT_EQ(Version, 2);
    std::vector<std::pair<int32_t, std::string>> Result;
    size_t Position = 12;
    for (int32_t I = 0; I < Count; ++I) {
      int32_t Index = 0;
      int64_t Size = 0;
      std::memcpy(&Index, Data.data() + Position, 4);
      std::memcpy(&Size, Data.data() + Position + 4, 8);
      Result.emplace_back(Index, Data.substr(Position + 12, static_cast<size_t>(Size)));
      // A record holding "file 1048575" takes 12 + 12 bytes, so the one after it starts at 12 + 24
      // = 36.
      Position += 12 + static_cast<size_t>(Size);
    }
    // Catches bytes left over after the last counted record.
    EXPECT_EQ(Position, Data.size());
    return Result;
  }

  void WriteJob(int32_t JobId, const std::vector<int32_t>& Indexes) {
    // The index in the text shows which file a record came from.
    for (int32_t Index : Indexes) WriteFile(MakeDataFileName(JobId, Index), "file " + std::to_string(Index));
  }

  std::string Backup() const { return Folder / "Job.krj"; }
};

using TRecords = std::vector<std::pair<int32_t, std::string>>;

TEST_F(FracRenderBackupTest, HoldsTheHeaderThenBlocksWithTheirLayerBlocksUpToTheFirstMissingBlock) {
  // Block 2 is absent, so block 3 and its layer file must stay out although they exist.
  WriteJob(7, {RenderHeaderFileIndex, 0, 1, RenderLayerBlockFileBase + 0, 3, RenderLayerBlockFileBase + 3,
               RenderWholeLayerFileBase, RenderPostBlockFileBase});
  // An empty file still counts as present: it gets a record of size 0 and does not end the run of
  // blocks.
  WriteFile(MakeDataFileName(7, 1), "");
  TRenderBackup(7).Save(Backup());
  EXPECT_EQ(Records(Backup()), (TRecords{{RenderHeaderFileIndex, "file 1048575"},
                                         {0, "file 0"},
                                         {RenderLayerBlockFileBase, "file 262144"},
                                         {1, ""}}));
}

TEST_F(FracRenderBackupTest, AJobWithoutHeaderKeepsItsBlocks) {
  WriteJob(7, {0, 1});
  TRenderBackup(7).Save(Backup());
  EXPECT_EQ(Records(Backup()), (TRecords{{0, "file 0"}, {1, "file 1"}}));
}

TEST_F(FracRenderBackupTest, RestoresUnderTheNewIdAndTwiceUnderTwoIds) {
  WriteJob(7, {RenderHeaderFileIndex, 0, RenderLayerBlockFileBase, 1});
  TRenderBackup(7).Save(Backup());
  TRenderBackup(0x2A).Load(Backup());
  TRenderBackup(0x2B).Load(Backup());
  for (int32_t Id : {0x2A, 0x2B})
    for (int32_t Index : {RenderHeaderFileIndex, 0, RenderLayerBlockFileBase, 1})
      EXPECT_EQ(ReadFile(MakeDataFileName(Id, Index)), ReadFile(MakeDataFileName(7, Index))) << Id << " " << Index;
  // Four files for each of the ids 7, 0x2A and 0x2B, plus the backup itself: 3 * 4 + 1 = 13.
  EXPECT_EQ(FolderFiles().size(), 13u);
}

TEST_F(FracRenderBackupTest, DamagedBackupsWriteNothing) {
  WriteJob(7, {RenderHeaderFileIndex, 0});
  TRenderBackup(7).Save(Backup());
  const std::string Good = ReadFile(Backup());
  // Patches a copy of the good backup. The type of Value sets how many bytes change, so the casts
  // below must match the field: 4 bytes for an index, 8 for a size.
  auto With = [&](size_t Offset, auto Value) {
    std::string Data = Good;
    std::memcpy(Data.data() + Offset, &Value, sizeof Value);
    return Data;
  };
  // The records: header at 12 (size 12 + 12), block 0 at 36.
  struct TCase {
    const char* Name;
    std::string Data;
  };
  const TCase Cases[] = {
      {"empty", ""},
      {"short", Good.substr(0, 11)},
      {"magic", "KXBX" + Good.substr(4)},
      {"version", With(4, int32_t(1))},
      {"no records", With(8, int32_t(0))},
      {"negative count", With(8, int32_t(-1))},
      {"more records than the file holds", With(8, int32_t(3))},
      {"huge count", With(8, int32_t(0x7FFFFFFF))},
      {"record header cut", Good.substr(0, 40)},
      {"size past the end", With(16, int64_t(1000))},
      {"size far past the end", With(16, int64_t(0x7FFFFFFFFFFFFFFF))},
      {"negative size", With(16, int64_t(-1))},
      {"whole-layer index", With(36, int32_t(RenderWholeLayerFileBase))},
      {"post block index", With(36, int32_t(RenderPostBlockFileBase))},
      {"negative index", With(36, int32_t(-1))},
      {"index above the header's", With(12, int32_t(0x100000))},
  };
  // Taken while the backup exists, so rewriting it for each case does not alter the list.
  const std::vector<std::string> Before = FolderFiles();
  for (const TCase& C : Cases) {
    WriteFile(Backup(), C.Data);
    try {
      TRenderBackup(0x55).Load(Backup());
      ADD_FAILURE() << C.Name << ": no error";
    } catch (const ERenderBackupError& E) {
      EXPECT_STREQ(E.what(), "Could not read backup job") << C.Name;
    }
    // The cases patched at 36 have a valid header record first, and even that one must not be
    // written.
    EXPECT_EQ(FolderFiles(), Before) << C.Name;
  }
}

TEST_F(FracRenderBackupTest, AFailedCopyLeavesNoFileOfTheNewId) {
  // The header and block 0 precede block 1 in the backup, so neither may remain once block 1
  // fails.
  WriteJob(7, {RenderHeaderFileIndex, 0, 1});
  TRenderBackup(7).Save(Backup());
  // Block 1 cannot be created: a folder stands in its place.
  ASSERT_EQ(::mkdir(MakeDataFileName(0x66, 1).c_str(), 0777), 0);
  EXPECT_THROW(TRenderBackup(0x66).Load(Backup()), Exception);
  EXPECT_FALSE(Exists(MakeDataFileName(0x66, RenderHeaderFileIndex)));
  EXPECT_FALSE(Exists(MakeDataFileName(0x66, 0)));
}

TEST_F(FracRenderBackupTest, AMissingBackupFileRaises) {
  EXPECT_THROW(TRenderBackup(1).Load(Folder / "none.krj"), Exception);
  // The failed load must not create the backup file either.
  EXPECT_TRUE(FolderFiles().empty());
}

}  // namespace
