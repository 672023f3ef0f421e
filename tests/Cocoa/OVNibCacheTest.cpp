/*
 * Checks the interface-file cache against real files in a temporary folder that each test gets for
 * itself. A test writes a file, loads it through the cache and compares the returned pointer, text
 * and top-level ids with an earlier load or a direct scan. Pointer equality is the evidence that a
 * load was served from the cache. The cache outlives a single test, so the fixture empties it on
 * both sides of each one.
 */
#include "Cocoa/OVNibCache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Interface files read once: a second load is served from the cache with
// the same text and top-level ids; a changed or vanished file is not.

namespace {

namespace fs = std::filesystem;

// The expected ids come from this text: the window gives "window", the menu without an id gets the
// made-up "___object_1___", and the nested label is not listed because it is not top-level.
const char* const NibCacheTestWindow = R"(<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <object class="GtkWindow" id="window">
    <child>
      <object class="GtkLabel" id="label"/>
    </child>
  </object>
  <object class="GtkMenu"/>
</interface>
)";

class TNibCacheTest : public testing::Test {
protected:
  void SetUp() override {
    OVNibCacheClear();
    // mkdtemp writes the final name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char Template[] = "/tmp/kx-nib-cache-XXXXXX";
    ASSERT_NE(mkdtemp(Template), nullptr);
    FFolder = Template;
  }
  void TearDown() override {
    OVNibCacheClear();
    // With an error code, remove_all reports a failure here instead of throwing out of the
    // teardown.
    std::error_code Ignored;
    fs::remove_all(FFolder, Ignored);
  }
  std::string Write(const std::string& Name, const std::string& Text) {
    const fs::path Path = FFolder / Name;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the path is handed back.
    std::ofstream(Path, std::ios::binary | std::ios::trunc) << Text;
    return Path.string();
  }
  fs::path FFolder;
};

TEST_F(TNibCacheTest, ASecondLoadIsTheFirstOnesFileWithTheScannedTopLevelIds) {
  const std::string Path = Write("Window.ui", NibCacheTestWindow);
  const std::shared_ptr<const OVNibFile> First = OVNibCachedFile(Path);
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->Text, NibCacheTestWindow);
  EXPECT_EQ(First->TopLevel, (std::vector<std::string>{"window", "___object_1___"}));
  const std::shared_ptr<const OVNibFile> Second = OVNibCachedFile(Path);
  EXPECT_EQ(Second, First) << "the second load read the file again";
  // What a fresh read and scan gives.
  const std::shared_ptr<const OVNibFile> Fresh = OVNibScanText(NibCacheTestWindow);
  ASSERT_NE(Fresh, nullptr);
  EXPECT_EQ(Second->Text, Fresh->Text);
  EXPECT_EQ(Second->TopLevel, Fresh->TopLevel);
}

TEST_F(TNibCacheTest, AChangedFileIsReadAgainAndAVanishedOneIsNoLongerServed) {
  const std::string Path = Write("Window.ui", NibCacheTestWindow);
  const std::shared_ptr<const OVNibFile> First = OVNibCachedFile(Path);
  ASSERT_NE(First, nullptr);
  // Another size: a new content whatever the clock's granularity.
  const std::string Changed = "<interface><object class=\"GtkWindow\" id=\"other\"/></interface>";
  // Same path, shorter text: the cached entry must be recognised as stale although the name still
  // matches.
  Write("Window.ui", Changed);
  const std::shared_ptr<const OVNibFile> Again = OVNibCachedFile(Path);
  ASSERT_NE(Again, nullptr);
  EXPECT_EQ(Again->Text, Changed);
  EXPECT_EQ(Again->TopLevel, std::vector<std::string>{"other"});
  EXPECT_EQ(First->Text, NibCacheTestWindow) << "a caller's copy stays as it was read";
  fs::remove(Path);
  EXPECT_EQ(OVNibCachedFile(Path), nullptr);
}

TEST_F(TNibCacheTest, FilesThatDoNotScanAreRefusedAndNotKept) {
  struct TCase {
    const char* Name;
    const char* Text;
  };
  const TCase Cases[] = {
      {"not well-formed", "<interface><object class=\"GtkWindow\"></interface>"},
      {"an object inside a property",
       "<interface><object class=\"GtkWindow\"><property name=\"child\"><object class=\"GtkLabel\"/>"
       "</property></object></interface>"},
      {"empty", ""},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(OVNibScanText(C.Text), nullptr) << C.Name;
    const std::string Path = Write("Bad.ui", C.Text);
    EXPECT_EQ(OVNibCachedFile(Path), nullptr) << C.Name;
  }
  // Mended, the file loads at once: nothing of the refusal was kept.
  const std::string Path = Write("Bad.ui", NibCacheTestWindow);
  ASSERT_NE(OVNibCachedFile(Path), nullptr);
  EXPECT_EQ(OVNibCachedFile(fs::path(FFolder / "Missing.ui").string()), nullptr);
}

TEST_F(TNibCacheTest, TheLeastRecentlyUsedFileGoesWhenTheCacheIsFull) {
  std::vector<std::string> Paths;
  // The bound is inclusive, so there is one file more than the cache holds; the last is kept back
  // to force the eviction.
  for (size_t I = 0; I <= OVNibCacheCapacity; ++I)
    Paths.push_back(Write("Form" + std::to_string(I) + ".ui", NibCacheTestWindow));
  const std::shared_ptr<const OVNibFile> Oldest = OVNibCachedFile(Paths[0]);
  const std::shared_ptr<const OVNibFile> Used = OVNibCachedFile(Paths[1]);
  for (size_t I = 2; I < OVNibCacheCapacity; ++I) OVNibCachedFile(Paths[I]);
  // Paths[0] used again: Paths[1] is now the least recent.
  EXPECT_EQ(OVNibCachedFile(Paths[0]), Oldest);
  OVNibCachedFile(Paths[OVNibCacheCapacity]);
  EXPECT_EQ(OVNibCachedFile(Paths[0]), Oldest) << "a recently used file was dropped";
  // Used still owns the old object, so a file read again cannot land at the same address and the
  // pointers must differ.
  EXPECT_NE(OVNibCachedFile(Paths[1]), Used) << "the full cache kept its least recently used file";
}

}  // namespace
