#include "general/GenClassesStreams.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace {

namespace fs = std::filesystem;

class SafeFileStreamTest : public ::testing::Test {
protected:
  void SetUp() override {
    char Template[] = "/tmp/kx_safe_XXXXXX";
    ASSERT_NE(::mkdtemp(Template), nullptr);
    FDir = Template;
    FTarget = FDir + "/doc.txt";
  }
  void TearDown() override { fs::remove_all(FDir); }

  static void WriteText(const std::string& Name, const std::string& Text) { std::ofstream(Name) << Text; }
  static std::string ReadText(const std::string& Name) {
    std::ifstream In(Name);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  static void Put(TStream& S, const std::string& Text) { S.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size())); }

  std::string FDir, FTarget;
};

TEST_F(SafeFileStreamTest, WritesTheFirstFreeTemporaryNameAndReplacesTheTarget) {
  WriteText(FTarget, "old");
  WriteText(FTarget + ".$00", "zero");
  WriteText(FTarget + ".$01", "one");
  {
    TSafeFileStream S(FTarget, fmCreate);
    EXPECT_EQ(S.GetTempName(), FTarget + ".$02");
    Put(S, "new");
    EXPECT_EQ(ReadText(FTarget), "old");  // untouched until the end
    EXPECT_EQ(ReadText(FTarget + ".$02"), "new");
    S.Commit();
  }
  EXPECT_EQ(ReadText(FTarget), "new");
  EXPECT_FALSE(fs::exists(FTarget + ".$02"));
  // The temporaries of earlier saves that were killed midway go with it.
  EXPECT_FALSE(fs::exists(FTarget + ".$00"));
  EXPECT_FALSE(fs::exists(FTarget + ".$01"));
}

// A successful save sweeps exactly the names "<target>.$NN" its kind of
// stream creates, and none that a live stream of the same target writes.
TEST_F(SafeFileStreamTest, ACommitSweepsOnlyStaleTemporariesOfItsTarget) {
  const std::vector<std::string> Stale = {".$00", ".$3A", ".$FF"};
  const std::vector<std::string> Kept = {".$0", ".$000", ".$3a", ".$G0", ".$0F.bak", ".bak", "$00", ".$$00"};
  for (const std::string& Suffix : Stale) WriteText(FTarget + Suffix, "stale");
  for (const std::string& Suffix : Kept) WriteText(FTarget + Suffix, "other");
  WriteText(FDir + "/other.txt.$00", "another target's");
  WriteText(FDir + "/outside", "keep");
  fs::create_symlink(FDir + "/outside", FTarget + ".$10");
  fs::create_directory(FTarget + ".$11");
  {
    // Two saves of the same target at once: the first to finish must leave
    // the other's temporary file alone.
    TSafeFileStream Slow(FTarget, fmCreate);
    EXPECT_EQ(Slow.GetTempName(), FTarget + ".$01");
    Put(Slow, "slow");
    {
      TSafeFileStream Fast(FTarget, fmCreate);
      Put(Fast, "fast");
      Fast.Commit();
    }
    EXPECT_EQ(ReadText(FTarget), "fast");
    EXPECT_EQ(ReadText(FTarget + ".$01"), "slow");
    Slow.Commit();
  }
  EXPECT_EQ(ReadText(FTarget), "slow");
  for (const std::string& Suffix : Stale) EXPECT_FALSE(fs::exists(FTarget + Suffix)) << Suffix;
  for (const std::string& Suffix : Kept) EXPECT_EQ(ReadText(FTarget + Suffix), "other") << Suffix;
  EXPECT_EQ(ReadText(FDir + "/other.txt.$00"), "another target's");
  // A link of that name goes, what it points to stays; a folder stays.
  EXPECT_FALSE(fs::is_symlink(FTarget + ".$10"));
  EXPECT_EQ(ReadText(FDir + "/outside"), "keep");
  EXPECT_TRUE(fs::is_directory(FTarget + ".$11"));
  // Nothing left to sweep.
  EXPECT_EQ(DeleteStaleSafeTemporaries(FTarget), 0);
}

TEST_F(SafeFileStreamTest, CreatesAMissingTargetAndCommitsExplicitly) {
  TSafeFileStream S(FTarget, fmCreate);
  Put(S, "abc");
  S.Commit();
  EXPECT_EQ(ReadText(FTarget), "abc");
  EXPECT_FALSE(fs::exists(FTarget + ".$00"));
  // Nothing more reaches the file once it is committed.
  EXPECT_THROW(Put(S, "x"), EWriteError);
  EXPECT_EQ(ReadText(FTarget), "abc");
}

TEST_F(SafeFileStreamTest, ExceptionWhileWritingKeepsTheOldTarget) {
  WriteText(FTarget, "old");
  try {
    TSafeFileStream S(FTarget, fmCreate);
    Put(S, "half");
    throw std::runtime_error("writer failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadText(FTarget), "old");
  EXPECT_FALSE(fs::exists(FTarget + ".$00"));
}

TEST_F(SafeFileStreamTest, StreamMadeDuringUnwindingStillCommits) {
  // A stream made and committed inside a handler that runs while another
  // exception passes must not count that exception as its own failure.
  struct TSaveOnUnwind {
    std::string Target;
    ~TSaveOnUnwind() {
      TSafeFileStream S(Target, fmCreate);
      S.WriteBuffer("saved", 5);
      S.Commit();
    }
  };
  try {
    TSaveOnUnwind Guard{FTarget};
    throw std::runtime_error("unwind");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(ReadText(FTarget), "saved");
}

TEST_F(SafeFileStreamTest, AbandonKeepsTheTarget) {
  WriteText(FTarget, "old");
  TSafeFileStream S(FTarget, fmCreate);
  Put(S, "new");
  S.Abandon();
  EXPECT_EQ(ReadText(FTarget), "old");
  EXPECT_FALSE(fs::exists(FTarget + ".$00"));
  S.Commit();  // does nothing after Abandon
  EXPECT_EQ(ReadText(FTarget), "old");
}

TEST_F(SafeFileStreamTest, FailedReplaceRaisesAndKeepsBothFiles) {
  // A folder that is not empty cannot be replaced by a file.
  fs::create_directory(FTarget);
  WriteText(FTarget + "/inner.txt", "inner");
  {
    TSafeFileStream S(FTarget, fmCreate);
    Put(S, "new");
    try {
      S.Commit();
      FAIL() << "no exception";
    } catch (const EStreamError& E) {
      EXPECT_EQ(E.GetMessage(), "Could not save file: " + FTarget);
    }
  }
  EXPECT_EQ(ReadText(FTarget + ".$00"), "new");
  EXPECT_EQ(ReadText(FTarget + "/inner.txt"), "inner");
}

TEST_F(SafeFileStreamTest, DestroyedWithoutCommitKeepsTheTarget) {
  // A forgotten Commit asserts where asserts are on; the target keeps its old
  // content either way, so the lost save cannot pass for a saved file.
  WriteText(FTarget, "old");
  EXPECT_DEBUG_DEATH(
      {
        TSafeFileStream S(FTarget, fmCreate);
        Put(S, "new");
      },
      "without Commit");
  EXPECT_EQ(ReadText(FTarget), "old");
  EXPECT_FALSE(fs::exists(FTarget + ".$00"));
}

TEST_F(SafeFileStreamTest, TakenNamesAndLinksAreNeverWrittenThrough) {
  const std::string Outside = FDir + "/outside";
  WriteText(Outside, "keep");
  fs::create_symlink(Outside, FTarget + ".$00");
  fs::create_symlink(FDir + "/nowhere", FTarget + ".$01");  // dangling
  {
    TSafeFileStream S(FTarget, fmCreate);
    EXPECT_EQ(S.GetTempName(), FTarget + ".$02");
    Put(S, "new");
    S.Commit();
  }
  EXPECT_EQ(ReadText(Outside), "keep");
  EXPECT_FALSE(fs::exists(FDir + "/nowhere"));
  EXPECT_EQ(ReadText(FTarget), "new");
}

TEST_F(SafeFileStreamTest, AllTemporaryNamesTakenRaisesUntilTheStaleOnesAreSwept) {
  for (int I = 0; I < 256; ++I) {
    char Suffix[8];
    std::snprintf(Suffix, sizeof Suffix, ".$%02X", I);
    WriteText(FTarget + Suffix, "x");
  }
  WriteText(FTarget, "old");
  EXPECT_THROW({ TSafeFileStream S(FTarget, fmCreate); }, EFCreateError);
  EXPECT_EQ(ReadText(FTarget + ".$FF"), "x");
  EXPECT_EQ(ReadText(FTarget), "old");
  EXPECT_EQ(DeleteStaleSafeTemporaries(FTarget), 256);
  TSafeFileStream S(FTarget, fmCreate);
  Put(S, "new");
  S.Commit();
  EXPECT_EQ(ReadText(FTarget), "new");
}

TEST_F(SafeFileStreamTest, OtherModesWriteDirectly) {
  WriteText(FTarget, "abcdef");
  {
    TSafeFileStream S(FTarget, fmOpenReadWrite);
    EXPECT_TRUE(S.GetTempName().empty());
    Put(S, "XY");
    S.Commit();
  }
  EXPECT_EQ(ReadText(FTarget), "XYcdef");
  EXPECT_FALSE(fs::exists(FTarget + ".$00"));
  EXPECT_THROW({ TSafeFileStream S(FDir + "/missing", fmOpenRead); }, EFOpenError);
  EXPECT_THROW({ TSafeFileStream S(FDir + "/no/such/folder", fmCreate); }, EFCreateError);
}

TEST(AccessMemoryStream, ReadsAndWritesStopAtTheEndOfTheBlock) {
  uint8_t Block[10] = {};
  const uint8_t Data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  TAccessMemoryStream S(Block, sizeof Block);
  EXPECT_EQ(S.Write(Data, 8), 8);
  EXPECT_EQ(S.Write(Data, 8), 2);
  EXPECT_EQ(S.GetPosition(), 10);
  uint8_t Out[4];
  EXPECT_EQ(S.Read(Out, 4), 0);
  EXPECT_EQ(Block[8], 1);
  EXPECT_EQ(Block[9], 2);

  S.SetSize(100);
  EXPECT_EQ(S.GetSize(), 10);
  S.Seek(-3, soEnd);
  EXPECT_EQ(S.Read(Out, 4), 3);
  EXPECT_EQ(Out[0], 8);

  // Positions outside the block read and write nothing.
  for (int64_t Pos : {int64_t(-5), int64_t(11), int64_t(1) << 40}) {
    S.SetPosition(Pos);
    EXPECT_EQ(S.Write(Data, 8), 0) << Pos;
    EXPECT_EQ(S.Read(Out, 4), 0) << Pos;
  }
  S.SetPosition(0);
  EXPECT_EQ(S.Write(Data, -1), 0);
  EXPECT_EQ(S.Read(Out, 0), 0);
}

}  // namespace
