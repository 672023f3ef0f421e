/*
 * Checks that the age of a file works as a fingerprint of its version: equal while the file is
 * untouched, different after a change. The test stores the age of a first version, then varies one
 * property at a time against it, using SetTime to force the clock back so that the time alone
 * cannot explain a difference.
 */
#include "platform/rtl/FileAge.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Sets access and modification time alike. ASSERT_EQ returns from the function it stands in, so
// this one must return void.
void SetTime(const std::string& Path, time_t Seconds, long Nanoseconds) {
  const struct timespec Times[2] = {{Seconds, Nanoseconds}, {Seconds, Nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
}

}  // namespace

// Every change of a file's content that a check could miss within one
// second shows in its age: the nanoseconds, the size, a replacement by
// rename (another inode).
TEST(FileAge, TellsVersionsWithinOneSecondApart) {
  namespace fs = std::filesystem;
  const fs::path Folder = fs::temp_directory_path() / ("kxfileage" + std::to_string(::getpid()));
  fs::create_directories(Folder);
  const std::string Path = (Folder / "A.kxm").string();
  EXPECT_TRUE(FileAge(Path).IsMissing());
  EXPECT_TRUE(FileAge(Folder.string()).IsMissing()) << "a folder is no file";
  EXPECT_TRUE(FileAge("").IsMissing());

  std::ofstream(Path) << "one";
  SetTime(Path, 1000000000, 0);
  const TFileAge First = FileAge(Path);
  EXPECT_FALSE(First.IsMissing());
  EXPECT_EQ(First.Seconds, 1000000000);
  EXPECT_EQ(First.Size, 3);
  EXPECT_EQ(FileAge(Path), First);

  std::ofstream(Path) << "two";
  SetTime(Path, 1000000000, 1);
  EXPECT_NE(FileAge(Path), First) << "the nanoseconds";
  std::ofstream(Path) << "three";
  SetTime(Path, 1000000000, 0);
  EXPECT_NE(FileAge(Path), First) << "the size";
  const std::string Other = (Folder / "B.kxm").string();
  // Written while the first file still exists, so the two cannot share an inode; size and time
  // equal those of First.
  std::ofstream(Other) << "one";
  SetTime(Other, 1000000000, 0);
  fs::rename(Other, Path);
  EXPECT_NE(FileAge(Path), First) << "another file under the name";

  fs::remove_all(Folder);
}
