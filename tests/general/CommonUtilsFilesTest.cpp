/*
 * Checks path helpers, moving and copying of files and folders, large buffer transfers and fitting
 * rectangles to screens. The move tests build small trees under the fixture's folder, act on them
 * and then look at both source and target, since a move must remove the source and a copy must
 * keep it. Later steps often use files left by earlier ones, so their order within a test matters.
 * The buffer test uses a stream that only records sizes, so gigabytes can be requested without
 * being touched.
 */
#include "general/CommonUtilsFiles.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <filesystem>

#include "Cocoa/OVBase.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "tests/general/UtilsTestSupport.h"

namespace {

using namespace utils_test;

TEST(CommonUtilsFilesPaths, CombineAndTitle) {
  // A slash is added only if the folder is not empty and does not already end in a delimiter; a
  // backslash counts as one. An empty folder adds nothing, so a relative name stays relative.
  const struct {
    const char* Folder;
    const char* Name;
    const char* Expected;
  } Combine[] = {
      {"", "x", "x"}, {"a/", "x", "a/x"}, {"a", "x", "a/x"}, {"a\\", "x", "a\\x"}, {"/", "x", "/x"}, {"a", "", "a/"},
  };
  for (const auto& C : Combine) EXPECT_EQ(CombinePath(C.Folder, C.Name), C.Expected) << C.Folder << "+" << C.Name;
  EXPECT_EQ(AddPathDelimiter(""), "");
  EXPECT_EQ(CombinePath3("a", "b", "c"), "a/b/c");
  EXPECT_EQ(CombinePath3("", "", "c"), "c");

  // The folder goes first, then everything from the last dot on: "a/b.c.kxr" gives "b.c". Dots in
  // the folder part do not count, and a name whose only dot comes first has an empty title.
  const struct {
    const char* Path;
    const char* Title;
  } Titles[] = {
      {"a/b.c.kxr", "b.c"}, {".hidden", ""}, {"dir/.hidden", ""}, {"plain", "plain"}, {"a/b.", "b"},
      {"a.b/c", "c"},       {"", ""},        {"a/", ""},
  };
  for (const auto& C : Titles) EXPECT_EQ(ExtractFileTitle(C.Path), C.Title) << C.Path;

  EXPECT_EQ(AddRetinaSuffix("Logo"), "Logo_2x");
  EXPECT_GT(GetPhysicalMemorySize(), 0u);
}

// The bundle is the executable's folder; the application folder holds it,
// before and after the application object exists.
TEST(CommonUtilsFilesPaths, ApplicationFolderHoldsTheBundle) {
  const std::filesystem::path Bundle = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  const std::string Expected = Bundle.parent_path().string() + "/";
  // The root is its own parent, so Expected would come out as "//" there.
  ASSERT_NE(Bundle, Bundle.root_path()) << "the test executable lies in the root folder";
  // Another test in the same process may have created the application already, so the answer
  // without one can be checked only while there is none.
  if (GetMainInstance() == nullptr) {
    EXPECT_EQ(GetApplicationFolder(), Expected);
    CreateApplicationWithBundleId("org.korvexalinth.tests");
  }
  ASSERT_NE(GetMainInstance(), nullptr);
  EXPECT_EQ(CFStringToString(OVModuleGetPath(GetMainInstance())), Bundle.string());
  EXPECT_EQ(GetApplicationFolder(), Expected);
  EXPECT_EQ(CombinePath(GetApplicationFolder(), Bundle.filename().string()), Bundle.string());
}

class CommonUtilsFilesMove : public testing::Test {
protected:
  TTempFolder T;
};

TEST_F(CommonUtilsFilesMove, FolderMoveBuildsTreeAndRemovesSource) {
  MakeFolder(T / "src");
  MakeFolder(T / "src/sub");
  WriteFile(T / "src/a.txt", "a");
  WriteFile(T / "src/sub/b.txt", "b");
  // The target does not exist yet, so the move has to create it together with its subfolder.
  MoveFileOrFolder(T / "src", T / "dst", {});
  EXPECT_FALSE(Exists(T / "src"));
  EXPECT_EQ(ReadFile(T / "dst/a.txt"), "a");
  EXPECT_EQ(ReadFile(T / "dst/sub/b.txt"), "b");

  MoveFileOrFolder(T / "dst", T / "copy", {mfCopy});
  EXPECT_EQ(ReadFile(T / "dst/sub/b.txt"), "b");
  EXPECT_EQ(ReadFile(T / "copy/sub/b.txt"), "b");
}

TEST_F(CommonUtilsFilesMove, IntoItselfDoesNothing) {
  MakeFolder(T / "src");
  MakeFolder(T / "src/sub");
  WriteFile(T / "src/a.txt", "a");
  // Each target is the source or lies inside it. "SRC/sub" counts too, so names are compared
  // without regard to case; on a case-sensitive file system that path has no parent folder and the
  // call would otherwise throw.
  for (const std::string& Dest : {T / "src/sub/inner", T / "src", T / "SRC/sub", T / "src/sub/../sub/x"}) {
    MoveFileOrFolder(T / "src", Dest, {mfCopy});
    MoveFileOrFolder(T / "src", Dest, {});
  }
  EXPECT_EQ(ReadFile(T / "src/a.txt"), "a");
  EXPECT_FALSE(Exists(T / "src/sub/inner"));
  EXPECT_FALSE(Exists(T / "src/sub/x"));
  // The same place reached through a link.
  ASSERT_EQ(::symlink((T / "src").c_str(), (T / "alias").c_str()), 0);
  // The texts "alias" and "src" have nothing in common; only resolving the link shows that the
  // target lies inside the source.
  MoveFileOrFolder(T / "src", T / "alias/sub/y", {mfCopy});
  EXPECT_FALSE(Exists(T / "src/sub/y"));
}

TEST_F(CommonUtilsFilesMove, ExistingTargetFiles) {
  WriteFile(T / "new.txt", "new");
  WriteFile(T / "old.txt", "old");
  // A copy over an existing file without mfOverwrite is skipped silently.
  MoveFileOrFolder(T / "new.txt", T / "old.txt", {mfCopy});
  EXPECT_EQ(ReadFile(T / "old.txt"), "old");
  MoveFileOrFolder(T / "new.txt", T / "old.txt", {mfCopy, mfOverwrite});
  EXPECT_EQ(ReadFile(T / "old.txt"), "new");
  // A move never replaces unless asked to.
  WriteFile(T / "old.txt", "old");
  // A skipped copy leaves both files as they were, but a move that did nothing in silence would
  // let the caller believe the file had gone to its new place.
  EXPECT_THROW(MoveFileOrFolder(T / "new.txt", T / "old.txt", {}), EFileMoveError);
  // Relies on the refused move having left new.txt where it was.
  MoveFileOrFolder(T / "new.txt", T / "old.txt", {mfOverwrite});
  EXPECT_EQ(ReadFile(T / "old.txt"), "new");
  EXPECT_FALSE(Exists(T / "new.txt"));
}

TEST_F(CommonUtilsFilesMove, Errors) {
  // Caught by hand because the message is compared too; FAIL is reached only if nothing was
  // thrown.
  try {
    MoveFileOrFolder(T / "missing", T / "x", {});
    FAIL() << "no exception";
  } catch (const EFileMoveError& E) {
    EXPECT_EQ(E.GetMessage(), "Could not move '" + (T / "missing") + "' to '" + (T / "x") + "'.");
  }
  try {
    MoveFileOrFolder(T / "missing", T / "x", {mfCopy});
    FAIL() << "no exception";
  } catch (const EFileMoveError& E) {
    EXPECT_EQ(E.GetMessage(), "Could not copy '" + (T / "missing") + "' to '" + (T / "x") + "'.");
  }
  MakeFolder(T / "src");
  WriteFile(T / "src/a", "a");
  try {
    // The folder "no" is missing and is not created on the way. The error comes before the source
    // is touched, so its file can still be read below.
    MoveFileOrFolder(T / "src", T / "no/parent", {});
    FAIL() << "no exception";
  } catch (const EFileMoveError& E) {
    EXPECT_EQ(E.GetMessage(), "Could not create the folder '" + (T / "no/parent") + "'.");
  }
  EXPECT_EQ(ReadFile(T / "src/a"), "a");
}

TEST_F(CommonUtilsFilesMove, LinksMoveAndCopyAsLinks) {
  MakeFolder(T / "outside");
  WriteFile(T / "outside/keep.txt", "keep");
  MakeFolder(T / "src");
  // The three links point to a folder, to a file and to nothing. Following them would copy content
  // from outside the tree, or fail on the dangling one.
  ASSERT_EQ(::symlink((T / "outside").c_str(), (T / "src/dirlink").c_str()), 0);
  ASSERT_EQ(::symlink((T / "outside/keep.txt").c_str(), (T / "src/filelink").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (T / "src/dangling").c_str()), 0);

  MoveFileOrFolder(T / "src", T / "copy", {mfCopy});
  for (const char* Name : {"dirlink", "filelink", "dangling"}) {
    EXPECT_TRUE(IsLink(T / "copy/" + Name)) << Name;
    EXPECT_TRUE(IsLink(T / "src/" + Name)) << Name;
  }
  MoveFileOrFolder(T / "src", T / "moved", {});
  EXPECT_FALSE(Exists(T / "src"));
  for (const char* Name : {"dirlink", "filelink", "dangling"}) EXPECT_TRUE(IsLink(T / "moved/" + Name)) << Name;
  // The linked folder was neither emptied nor copied.
  EXPECT_EQ(ReadFile(T / "outside/keep.txt"), "keep");
  // Reading through the moved link shows that it still points to the same place.
  EXPECT_EQ(ReadFile(T / "moved/dirlink/keep.txt"), "keep");

  // A link given directly moves as a link too.
  MoveFileOrFolder(T / "moved/dirlink", T / "top-link", {});
  EXPECT_TRUE(IsLink(T / "top-link"));
  EXPECT_EQ(ReadFile(T / "outside/keep.txt"), "keep");
}

// Counts the pieces handed to the exact read and write without touching the
// buffer.
class TCountingStream : public TStream {
public:
  std::vector<int64_t> Pieces;
  int64_t Read(void*, int64_t Count) override {
    Pieces.push_back(Count);
    // Claiming the full count finishes each piece in one call, so the list shows how the caller
    // splits the buffer, with no repeats after short transfers.
    return Count;
  }
  int64_t Write(const void*, int64_t Count) override {
    Pieces.push_back(Count);
    return Count;
  }
  int64_t Seek(int64_t, TSeekOrigin) override { return 0; }
};

TEST(CommonUtilsFilesLarge, PiecesOfOneGiB) {
  constexpr int64_t GiB = 1073741824;
  // Reserved address space only: the stream never touches it.
  void* Block = ::mmap(nullptr, size_t(3 * GiB + 5), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                       -1, 0);
  ASSERT_NE(Block, MAP_FAILED);
  TCountingStream S;
  ReadLargeBuffer(S, Block, 3 * GiB);
  EXPECT_EQ(S.Pieces, (std::vector<int64_t>{GiB, GiB, GiB}));
  S.Pieces.clear();
  // Three full pieces and a rest of 5. An exact multiple, as in the read before, must not end with
  // an empty piece.
  WriteLargeBuffer(S, Block, 3 * GiB + 5);
  EXPECT_EQ(S.Pieces, (std::vector<int64_t>{GiB, GiB, GiB, 5}));
  S.Pieces.clear();
  // A count of zero must not reach the stream at all.
  ReadLargeBuffer(S, Block, 0);
  WriteLargeBuffer(S, Block, 0);
  EXPECT_TRUE(S.Pieces.empty());
  ::munmap(Block, size_t(3 * GiB + 5));

  TMemoryStream M;
  char Small[4] = {};
  // The stream is still empty, so the exact read has to raise and may not return with fewer bytes.
  EXPECT_THROW(ReadLargeBuffer(M, Small, 4), EReadError);
  WriteLargeBuffer(M, "abcd", 4);
  // Writing left the position behind the four bytes, so it goes back to the start before they are
  // read.
  M.SetPosition(0);
  ReadLargeBuffer(M, Small, 4);
  EXPECT_EQ(std::string(Small, 4), "abcd");
}

TEST(CommonUtilsFilesScreen, FitRectToWorkArea) {
  const TRect Screen = Rect(0, 0, 1920, 1080);
  const TRect Right = Rect(1920, 0, 3840, 1200);
  // A rectangle that fits is moved and keeps its size: 1620 to 2020 becomes 1520 to 1920, still
  // 400 wide. With several monitors the shortest move wins; for 1760 to 2080 both moves are 160,
  // so the first in the list is taken. Without monitors nothing changes.
  const struct {
    TRect In;
    std::vector<TRect> Monitors;
    TRect Expected;
  } Cases[] = {
      {Rect(100, 100, 500, 400), {Screen}, Rect(100, 100, 500, 400)},
      {Rect(1620, 100, 2020, 400), {Screen}, Rect(1520, 100, 1920, 400)},  // 100 beyond the right edge
      {Rect(-50, -20, 350, 280), {Screen}, Rect(0, 0, 400, 300)},
      {Rect(-100, -100, 3000, 2000), {Screen}, Rect(0, 0, 1920, 1080)},      // larger: top-left wins, clipped
      {Rect(100, 100, 500, 400), {}, Rect(100, 100, 500, 400)},
      {Rect(3000, 100, 3400, 400), {Screen, Right}, Rect(3000, 100, 3400, 400)},
      {Rect(1800, 100, 2200, 400), {Screen, Right}, Rect(1920, 100, 2320, 400)},  // 120 right beats 280 left
      {Rect(1760, 100, 2080, 400), {Screen, Right}, Rect(1600, 100, 1920, 400)},  // a tie: the first monitor
      {Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), {Screen}, Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)},
      {Rect(2000000000, 0, 2100000000, 100), {Screen}, Rect(0, 0, 1920, 100)},
      // A move of 2^31 or more is never taken (and must not overflow on the way).
      {Rect(2000000000, 2000000000, 2000000100, 2000000100), {Screen},
       Rect(2000000000, 2000000000, 2000000100, 2000000100)},
  };
  // The limit of 2^31 applies to both directions together. Nearly 2000000000 to the left alone is
  // below 2147483648 and is done, but the same distance left and up at once is refused.
  for (const auto& C : Cases) {
    TRect R = C.In;
    FitRectToWorkArea(R, C.Monitors);
    EXPECT_EQ(R, C.Expected) << C.In.Left << "," << C.In.Top << "," << C.In.Right << "," << C.In.Bottom;
  }
}

TEST(CommonUtilsFilesScreen, InputWithoutWindowServer) {
  EXPECT_EQ(GetCursorPosition(), Point(0, 0));
  EXPECT_FALSE(IsControlKeyDown());
  EXPECT_FALSE(IsShiftKeyDown());
  EXPECT_EQ(ScaleDpiValue(96), 96);
}

}  // namespace
