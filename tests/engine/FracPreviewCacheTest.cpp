// The preview cache file: its byte layout, the least-recently-used
// replacement, restarts, configuration changes and damaged files.

#include "engine/FracPreview.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

// A deterministic pixel of the image stored under a key number.
uint8_t PixelByte(int32_t Key, int32_t X, int32_t Y, int32_t Channel) {
  // The sum wraps at 256. Key 2 at pixel (3, 2), channel 1, gives 74 + 33 + 10 + 3 + 1 = 121. Keys
  // that are 256 apart share the same image, so key 1024 looks like key 0 and has to be told apart
  // by its hash.
  return uint8_t(Key * 37 + X * 11 + Y * 5 + Channel * 3 + 1);
}

// Runs preview managers on cache files in a temporary home folder. Tests compare the raw bytes on
// disk with what a manager reports, often while it is still open. Clearing Managers destroys the
// managers and so plays the end of the program; the next Open is the restart.
class PreviewCache : public testing::Test {
protected:
  // The configuration manager is installed first, because the folder and the browser settings are
  // reached through it. The sizes are set before a test opens a manager; at 96 dpi they apply
  // unscaled.
  void SetUp() override {
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.previewcache.test/"));
    System = Home.Folder + "/system/";
    std::filesystem::create_directories(System);
    GetConfigManager()->GetFolder()->SetFolder(foSystem, System);
    Browser().PreviewWidth = 4;
    Browser().PreviewHeight = 3;
    Browser().PreviewCacheSize = 1024;
  }
  void TearDown() override {
    // The managers react to configuration changes, so they are destroyed while the configuration
    // manager still exists.
    Managers.clear();
    SetConfigManager(nullptr);
  }

  static TBrowserConfiguration& Browser() { return *GetConfigManager()->GetBrowser(); }

  // The reference stays valid while further managers are added, since the vector holds pointers,
  // but it dangles after Managers.clear().
  TPreviewManager& Open(int32_t Dpi = 96) {
    Managers.push_back(std::make_unique<TPreviewManager>(Dpi, false));
    Managers.back()->Open();
    return *Managers.back();
  }
  std::string FileName(int32_t Dpi = 96) const {
    return System + "Browser Preview Cache " + std::to_string(Dpi) + ".dat";
  }
  // Gives an empty vector when the file does not exist.
  std::vector<uint8_t> FileBytes(int32_t Dpi = 96) const {
    std::ifstream In(FileName(Dpi), std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(In), {});
  }
  // Replaces the whole file. The temporary stream closes at the end of the statement, so a manager
  // opened next sees all the bytes. The tests call it with no manager open on that file.
  void WriteFile(const std::vector<uint8_t>& Bytes, int32_t Dpi = 96) const {
    std::ofstream(FileName(Dpi), std::ios::binary).write(reinterpret_cast<const char*>(Bytes.data()),
                                                           std::streamsize(Bytes.size()));
  }

  static std::string Key(int32_t N) { return "key " + std::to_string(N); }
  // Stores the image of key number N at W x H.
  static void Store(TPreviewManager& Manager, int32_t N, int32_t W = 4, int32_t H = 3) {
    Manager.StorePreviewRows(Key(N), W, H, [&](int32_t Y, uint8_t* Row) {
      for (int32_t X = 0; X < W; ++X)
        for (int32_t C = 0; C < 3; ++C) Row[X * 3 + C] = PixelByte(N, X, Y, C);
    });
  }
  // The cached image of key number N is there, at W x H, with its pixels.
  static void ExpectCached(TPreviewManager& Manager, int32_t N, int32_t W = 4, int32_t H = 3) {
    std::unique_ptr<TDirectBitmap> Bitmap = Manager.LoadPreview(Key(N));
    ASSERT_NE(Bitmap, nullptr) << "key " << N;
    ASSERT_EQ(Bitmap->GetWidth(), W);
    ASSERT_EQ(Bitmap->GetHeight(), H);
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        // Channel 0 sits in the lowest byte, and alpha, which the file does not hold, comes back
        // as 255. Key 2 at pixel (0, 0) has the bytes 75, 78 and 81, so the pixel reads
        // 0xFF514E4B.
        const TAlphaColor Expected = PixelByte(N, X, Y, 0) | uint32_t(PixelByte(N, X, Y, 1)) << 8 |
                                     uint32_t(PixelByte(N, X, Y, 2)) << 16 | 0xFF000000u;
        ASSERT_EQ(Bitmap->GetPixel(X, Y), Expected) << "key " << N << " pixel " << X << "," << Y;
      }
  }

  // Copies in the machine's own byte order and works at unaligned offsets. The four bytes must lie
  // inside Bytes.
  static uint32_t Int32At(const std::vector<uint8_t>& Bytes, int64_t Offset) {
    uint32_t V;
    std::memcpy(&V, &Bytes[size_t(Offset)], 4);
    return V;
  }
  // Grows the buffer when the value would end past it, so a header can be patched at any offset.
  static void PutInt32(std::vector<uint8_t>& Bytes, int64_t Offset, uint32_t Value) {
    if (Bytes.size() < size_t(Offset + 4)) Bytes.resize(size_t(Offset + 4));
    std::memcpy(&Bytes[size_t(Offset)], &Value, 4);
  }
  // A header of the current layout.
  static std::vector<uint8_t> Header(int32_t Count, int32_t W = 4, int32_t H = 3) {
    std::vector<uint8_t> Bytes(24);
    std::memcpy(Bytes.data(), "KXPRVCACHE/2", 12);
    PutInt32(Bytes, 12, uint32_t(Count));
    PutInt32(Bytes, 16, uint32_t(W));
    PutInt32(Bytes, 20, uint32_t(H));
    return Bytes;
  }

  TTempConfigHome Home;
  std::string System;
  std::vector<std::unique_ptr<TPreviewManager>> Managers;
};

// R = 4 x 3 x 3 + 8.
constexpr int64_t RecordBytes = 44;

// A render server keeps no system folder: the cache then has no file, and
// none appears in the current folder.
TEST_F(PreviewCache, WithoutASystemFolderNoFileIsMade) {
  GetConfigManager()->GetFolder()->SetFolder(foSystem, "");
  const std::filesystem::path Before = std::filesystem::current_path();
  // A file created under a relative name would now land in the test's home folder, where the last
  // check looks for it. The old folder is restored before the expectations.
  std::filesystem::current_path(Home.Folder);
  TPreviewManager& Manager = Open();
  Store(Manager, 1);
  std::filesystem::current_path(Before);
  EXPECT_EQ(Manager.GetFileName(), "");
  EXPECT_FALSE(Manager.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(Home.Folder + "/Browser Preview Cache 96.dat"));
}

TEST_F(PreviewCache, StoredPreviewsFollowTheFileLayoutAndReadBack) {
  TPreviewManager& Manager = Open();
  ASSERT_TRUE(Manager.IsOpen());
  EXPECT_EQ(Manager.GetFileName(), FileName());
  Store(Manager, 1);
  Store(Manager, 2);

  const std::vector<uint8_t> Bytes = FileBytes();
  // The first store brings a whole index block of 1024 records of 8 bytes, so the file has 24 +
  // 8192 + 88 = 8304 bytes with just two entries.
  ASSERT_EQ(Bytes.size(), size_t(24 + 8192 + 2 * RecordBytes));
  EXPECT_EQ(std::string(Bytes.begin(), Bytes.begin() + 12), "KXPRVCACHE/2");
  EXPECT_EQ(Int32At(Bytes, 12), 2u);
  EXPECT_EQ(Int32At(Bytes, 16), 4u);
  EXPECT_EQ(Int32At(Bytes, 20), 3u);
  // Index records: hash and use number.
  EXPECT_EQ(Int32At(Bytes, 24), TPreviewManager::HashKey(Key(1)));
  EXPECT_EQ(Int32At(Bytes, 28), 0u);
  EXPECT_EQ(Int32At(Bytes, 32), TPreviewManager::HashKey(Key(2)));
  EXPECT_EQ(Int32At(Bytes, 36), 1u);
  // Image record of slot 1: w, h, then the rows.
  const int64_t Image = 24 + 8192 + RecordBytes;
  EXPECT_EQ(Int32At(Bytes, Image), 4u);
  EXPECT_EQ(Int32At(Bytes, Image + 4), 3u);
  // Row 2, pixel 3, middle channel: byte (2 x 4 + 3) x 3 + 1 = 34 after the 8 size bytes. The
  // value is 121.
  EXPECT_EQ(Bytes[size_t(Image + 8 + (2 * 4 + 3) * 3 + 1)], PixelByte(2, 3, 2, 1));

  // The two stores took the use numbers 0 and 1, so this load takes 2, which is checked in the
  // file below.
  ExpectCached(Manager, 1);
  ExpectCached(Manager, 2);
  EXPECT_EQ(Manager.LoadPreview(Key(3)), nullptr);
  // The hit wrote the next use number into the entry's index record.
  EXPECT_EQ(Int32At(FileBytes(), 28), 2u);
}

TEST_F(PreviewCache, KeysAreHashedWithTheStandardCrc32) {
  EXPECT_EQ(TPreviewManager::HashKey(""), 0u);
  // 0xCBF43926 is the well-known check value of CRC-32 for these nine digits. The hashes are kept
  // in the files, so another function would no longer find the entries already stored.
  EXPECT_EQ(TPreviewManager::HashKey("123456789"), 0xCBF43926u);
}

TEST_F(PreviewCache, The1025thEntryLandsAfterTheSecondIndexBlock) {
  // Above 1025, so that no entry is replaced and the last one has to open a second group.
  Browser().PreviewCacheSize = 2000;
  TPreviewManager& Manager = Open();
  for (int32_t N = 0; N <= 1024; ++N) Store(Manager, N);
  EXPECT_EQ(Manager.GetCount(), 1025);

  const std::vector<uint8_t> Bytes = FileBytes();
  // A group is an index block followed by its 1024 image records. The second one starts at 24 +
  // 8192 + 45056 = 53272.
  const int64_t SecondGroup = 24 + 8192 + 1024 * RecordBytes;
  EXPECT_EQ(TPreviewManager::IndexOffset(1024, RecordBytes), SecondGroup);
  EXPECT_EQ(TPreviewManager::ImageOffset(1024, RecordBytes), SecondGroup + 8192);
  ASSERT_EQ(Bytes.size(), size_t(SecondGroup + 8192 + RecordBytes));
  EXPECT_EQ(Int32At(Bytes, SecondGroup), TPreviewManager::HashKey(Key(1024)));
  EXPECT_EQ(Int32At(Bytes, SecondGroup + 4), 1024u);
  EXPECT_EQ(Int32At(Bytes, SecondGroup + 8192), 4u);
  // The byte is 1 for key 0 as well; the hash checked above is what identifies key 1024.
  EXPECT_EQ(Bytes[size_t(SecondGroup + 8192 + 8)], PixelByte(1024, 0, 0, 0));
  ExpectCached(Manager, 1024);
  ExpectCached(Manager, 0);
  ExpectCached(Manager, 1023);
  // The last slot of a full cache of a million previews at 192 dpi lies
  // beyond 4 GB.
  const int64_t Large = 240 * 180 * 3 + 8;
  // Slot 999999 is in group 976 at position 575, since 976 x 1024 + 575 = 999999. Its image
  // therefore has 977 index blocks before it, and its index record 976 complete groups. With
  // records of 129608 bytes the offset is near 130 * 10^9, so the calculation has to be done in 64
  // bits.
  EXPECT_EQ(TPreviewManager::ImageOffset(999999, Large), 24 + 977 * 8192 + 999999 * Large);
  EXPECT_EQ(TPreviewManager::IndexOffset(999999, Large), 24 + 976 * (8192 + 1024 * Large) + 575 * 8);
}

TEST_F(PreviewCache, AFullCacheReplacesTheLeastRecentlyUsedEntryInItsSlot) {
  Browser().PreviewCacheSize = 3;
  TPreviewManager& Manager = Open();
  Store(Manager, 0);
  Store(Manager, 1);
  Store(Manager, 2);
  ExpectCached(Manager, 0);  // now the newest: key 1 is the oldest
  Store(Manager, 3);
  EXPECT_EQ(Manager.GetCount(), 3);
  EXPECT_EQ(Manager.LoadPreview(Key(1)), nullptr);
  ExpectCached(Manager, 3);
  // In key 1's slot.
  const std::vector<uint8_t> Bytes = FileBytes();
  // Index records are 8 bytes each, so slot 1 begins 8 bytes into the index.
  EXPECT_EQ(Int32At(Bytes, 24 + 8), TPreviewManager::HashKey(Key(3)));
  EXPECT_EQ(Bytes[size_t(24 + 8192 + RecordBytes + 8)], PixelByte(3, 0, 0, 0));
  ExpectCached(Manager, 0);
  ExpectCached(Manager, 2);
  // Storing a present key again keeps its slot.
  Store(Manager, 2);
  EXPECT_EQ(Manager.GetCount(), 3);
  // An equal length shows that the image was rewritten in place and not appended.
  EXPECT_EQ(FileBytes().size(), Bytes.size());
}

TEST_F(PreviewCache, ARestartKeepsTheUseOrder) {
  Browser().PreviewCacheSize = 3;
  {
    TPreviewManager& Manager = Open();
    Store(Manager, 0);
    Store(Manager, 1);
    Store(Manager, 2);
    ExpectCached(Manager, 1);
    ExpectCached(Manager, 0);  // order now 2, 1, 0
    // Destroys the manager and ends its hold on the file, so the Open below acts as a restart.
    // Manager must not be used after this.
    Managers.clear();
  }
  TPreviewManager& Manager = Open();
  EXPECT_EQ(Manager.GetCount(), 3);
  // The index is rewritten with the use numbers renumbered from 0.
  const std::vector<uint8_t> Bytes = FileBytes();
  // The stores took 0, 1 and 2, then the loads gave key 1 the number 3 and key 0 the number 4.
  // Slots 0 to 2 thus held 4, 3, 2, which become 2, 1, 0: the order stays and the gaps go.
  EXPECT_EQ(Int32At(Bytes, 24 + 4), 2u);
  EXPECT_EQ(Int32At(Bytes, 24 + 12), 1u);
  EXPECT_EQ(Int32At(Bytes, 24 + 20), 0u);
  // Key 2 has the lowest number and is replaced first, then key 1. The misses checked in between
  // do not change the order.
  Store(Manager, 3);
  EXPECT_EQ(Manager.LoadPreview(Key(2)), nullptr);
  Store(Manager, 4);
  EXPECT_EQ(Manager.LoadPreview(Key(1)), nullptr);
  ExpectCached(Manager, 0);
  ExpectCached(Manager, 3);
  ExpectCached(Manager, 4);
}

TEST_F(PreviewCache, CacheSizeZeroStoresNothing) {
  Browser().PreviewCacheSize = 0;
  TPreviewManager& Manager = Open();
  ASSERT_TRUE(Manager.IsOpen());
  Store(Manager, 1);
  EXPECT_EQ(Manager.GetCount(), 0);
  EXPECT_EQ(Manager.LoadPreview(Key(1)), nullptr);
  // Just the header: the index block is not written until an entry is stored.
  EXPECT_EQ(FileBytes().size(), 24u);
}

TEST_F(PreviewCache, SmallerImagesReadBackAtTheirOwnSizeAndLargerOnesAreRefused) {
  TPreviewManager& Manager = Open();
  Store(Manager, 1, 2, 3);
  Store(Manager, 2, 4, 1);
  // Width 5 exceeds 4 here, and height 4 exceeds 3 in the next call. Either one is enough to
  // refuse the image, and no slot is used for it.
  Store(Manager, 3, 5, 3);
  Store(Manager, 4, 4, 4);
  ExpectCached(Manager, 1, 2, 3);
  ExpectCached(Manager, 2, 4, 1);
  EXPECT_EQ(Manager.LoadPreview(Key(3)), nullptr);
  EXPECT_EQ(Manager.LoadPreview(Key(4)), nullptr);
  EXPECT_EQ(Manager.GetCount(), 2);
}

TEST_F(PreviewCache, APreviewSizeChangeEmptiesAllThreeFiles) {
  TMultiPreviewManager Multi(false);
  for (int32_t I = 0; I < 3; ++I) {
    Multi.GetManager(I).Open();
    // Each manager scales the configured size by its dpi over 96 with integer division: 4 x 3, 6 x
    // 4 and 8 x 6. The image is made in the manager's full size.
    Store(Multi.GetManager(I), I, 4 * PreviewDpis[I] / 96, 3 * PreviewDpis[I] / 96);
    EXPECT_EQ(Multi.GetManager(I).GetCount(), 1);
  }
  EXPECT_EQ(Multi.GetManager(2).GetWidth(), 8);
  EXPECT_EQ(Multi.GetManager(1).GetHeight(), 4);  // 3 x 144 / 96 truncated
  Browser().PreviewWidth = 10;
  // Setting the fields alone is not announced to anyone; Changed is what makes the managers
  // compare their sizes. The new ones are 10 x 3, 15 x 4 and 20 x 6.
  GetConfigManager()->Changed();
  for (int32_t I = 0; I < 3; ++I) {
    const int32_t Dpi = PreviewDpis[I];
    EXPECT_EQ(Multi.GetManager(I).GetCount(), 0);
    EXPECT_EQ(FileBytes(Dpi), Header(0, 10 * Dpi / 96, 3 * Dpi / 96)) << Dpi;
  }
}

TEST_F(PreviewCache, ACacheSizeBelowTheCountEmptiesTheCacheAndALargerOneKeepsIt) {
  Browser().PreviewCacheSize = 4;
  TPreviewManager& Manager = Open();
  for (int32_t N = 0; N < 3; ++N) Store(Manager, N);
  Browser().PreviewCacheSize = 10;
  GetConfigManager()->Changed();
  EXPECT_EQ(Manager.GetCount(), 3);
  // Three entries do not fit in two slots. The cache is emptied as a whole instead of dropping the
  // oldest entry, because slots are fixed places in the file.
  Browser().PreviewCacheSize = 2;
  GetConfigManager()->Changed();
  EXPECT_EQ(Manager.GetCount(), 0);
  EXPECT_EQ(FileBytes(), Header(0));
  Store(Manager, 7);
  ExpectCached(Manager, 7);
}

TEST_F(PreviewCache, ClearCutsTheFileToAHeader) {
  TPreviewManager& Manager = Open();
  Store(Manager, 1);
  // The index block goes too: the file is back to 24 bytes.
  Manager.Clear();
  EXPECT_EQ(Manager.GetCount(), 0);
  EXPECT_EQ(FileBytes(), Header(0));
  EXPECT_EQ(Manager.LoadPreview(Key(1)), nullptr);
}

// Files that do not hold up are emptied when they are opened.
TEST_F(PreviewCache, DamagedFilesAreEmptiedAtStart) {
  // A good file of two entries to damage.
  {
    TPreviewManager& Manager = Open();
    Store(Manager, 1);
    Store(Manager, 2);
    Managers.clear();
  }
  const std::vector<uint8_t> Good = FileBytes();
  struct TCase {
    const char* Name;
    std::vector<uint8_t> Bytes;
  };
  std::vector<TCase> Cases;
  // Each case starts from a new copy of the good file, so it carries a single kind of damage.
  auto Damaged = [&](const char* Name, auto Change) {
    std::vector<uint8_t> Bytes = Good;
    Change(Bytes);
    Cases.push_back({Name, Bytes});
  };
  Damaged("older magic", [](auto& B) { B[11] = '1'; });
  // All twelve bytes count: a comparison that stopped at the zero would see no more than the first
  // five letters.
  Damaged("magic cut by a zero byte", [](auto& B) { B[5] = 0; });
  Damaged("other width", [](auto& B) { PutInt32(B, 16, 5); });
  Damaged("other height", [](auto& B) { PutInt32(B, 20, 2); });
  Damaged("count -1", [](auto& B) { PutInt32(B, 12, 0xFFFFFFFFu); });
  // Far above both the configured 1024 entries and what the file holds, so the count has to be
  // checked before anything is sized by it.
  Damaged("count 10^9", [](auto& B) { PutInt32(B, 12, 1000000000u); });
  // Offset 24 is the hash of slot 0 and 32 that of slot 1. Two slots with one hash would make the
  // lookup ambiguous.
  Damaged("duplicate hash", [](auto& B) { PutInt32(B, 32, Int32At(B, 24)); });
  // The 100 bytes still cover both index records in use, but not the whole block, and no image
  // record is left.
  Damaged("index cut short", [](auto& B) { B.resize(24 + 100); });
  Damaged("header cut short", [](auto& B) { B.resize(20); });
  Damaged("empty file", [](auto& B) { B.clear(); });
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteFile(Case.Bytes);
    TPreviewManager& Manager = Open();
    EXPECT_TRUE(Manager.IsOpen());
    EXPECT_EQ(Manager.GetCount(), 0);
    EXPECT_EQ(FileBytes(), Header(0));
    EXPECT_EQ(Manager.LoadPreview(Key(1)), nullptr);
    // An emptied file is a working cache again, not one that is switched off.
    Store(Manager, 3);
    ExpectCached(Manager, 3);
    Managers.clear();
  }
}

// A damaged image record is a miss that costs only its own entry: the
// others stay, and it is the next to be replaced.
TEST_F(PreviewCache, ADamagedImageRecordCostsOnlyItsEntry) {
  // Two slots for two entries, so the next store has to replace one of them and shows which is the
  // oldest.
  Browser().PreviewCacheSize = 2;
  {
    TPreviewManager& Manager = Open();
    Store(Manager, 1);
    Store(Manager, 2);
    Managers.clear();
  }
  const std::vector<uint8_t> Good = FileBytes();
  // The image record of slot 1, key 2: its width is at this offset and its height 4 bytes further
  // on.
  const int64_t Second = 24 + 8192 + RecordBytes;
  struct TCase {
    const char* Name;
    int64_t Offset;
    uint32_t Value;
  };
  const TCase Cases[] = {
      {"w above Width", Second, 5}, {"h above Height", Second + 4, 4},         {"w 0", Second, 0},
      {"h 0", Second + 4, 0},       {"h negative", Second + 4, 0xFFFFFFFEu}, {"huge w", Second, 0x7FFFFFFFu},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<uint8_t> Bytes = Good;
    // The sizes from the file need checking before they are multiplied: 0x7FFFFFFF x 3 does not
    // fit in 32 bits, and 0xFFFFFFFE is -2 when read as signed.
    PutInt32(Bytes, Case.Offset, Case.Value);
    WriteFile(Bytes);
    TPreviewManager& Manager = Open();
    // Opening does not look at the sizes inside the records, so the damage stays unnoticed until
    // the entry is loaded.
    ASSERT_EQ(Manager.GetCount(), 2);
    // Key 2 was used last; the damaged record makes it the oldest.
    EXPECT_EQ(Manager.LoadPreview(Key(2)), nullptr);
    // The entry is not removed, since that would leave a hole among the slots; it just becomes the
    // first to be replaced.
    EXPECT_EQ(Manager.GetCount(), 2);
    EXPECT_EQ(FileBytes().size(), Good.size());
    // Without that change of order key 1, stored first, would be the one to go.
    Store(Manager, 3);
    ExpectCached(Manager, 1);
    ExpectCached(Manager, 3);
    EXPECT_EQ(Manager.LoadPreview(Key(2)), nullptr);
    // The replaced entry took the damaged slot.
    EXPECT_EQ(Int32At(FileBytes(), 32), TPreviewManager::HashKey(Key(3)));
    Managers.clear();
  }
}

// A file cut short keeps the entries whose image records it still holds;
// the header is brought to their count, and the lost previews are stored
// again as they are calculated again.
TEST_F(PreviewCache, AFileCutShortKeepsTheRecordsItHolds) {
  {
    TPreviewManager& Manager = Open();
    for (int32_t N = 1; N <= 3; ++N) Store(Manager, N);
    // The last record is of a smaller image and ends early.
    Store(Manager, 4, 2, 1);
    Managers.clear();
  }
  const std::vector<uint8_t> Good = FileBytes();
  const int64_t Records = 24 + 8192;
  // The last slot is written no further than its image needs: 8 bytes of size and 2 x 3 of pixels,
  // 14 instead of 44.
  ASSERT_EQ(Good.size(), size_t(Records + 3 * RecordBytes + 8 + 2 * 3));
  struct TCase {
    const char* Name;
    int64_t Length;
    int32_t Kept;
  };
  // An entry is kept when the file reaches the end of its image, as given by the record's own
  // width and height. One byte less than the whole leaves 13 of the 14 bytes of the last record,
  // so 3 entries stay. The third record's 20 bytes are its size and one row of 12, so 2 stay.
  // Ending exactly after the first record keeps 1.
  const TCase Cases[] = {
      {"whole", int64_t(Good.size()), 4},
      {"last record one byte short", int64_t(Good.size()) - 1, 3},
      {"last record's size only", Records + 3 * RecordBytes + 8, 3},
      {"third record cut in its rows", Records + 2 * RecordBytes + 20, 2},
      {"after the first record", Records + RecordBytes, 1},
      {"in the first record's size", Records + 4, 0},
      {"in the index", 24 + 8, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<uint8_t> Bytes = Good;
    Bytes.resize(size_t(Case.Length));
    WriteFile(Bytes);
    {
      TPreviewManager& Manager = Open();
      ASSERT_EQ(Manager.GetCount(), Case.Kept);
      // The count is corrected in the file on opening, before any store.
      EXPECT_EQ(Int32At(FileBytes(), 12), uint32_t(Case.Kept));
      // Kept entries are the first ones, as slots were filled in key order. The lost ones are
      // stored again behind them, key 4 now in full size, which is why its expected size after the
      // restart depends on the case.
      for (int32_t N = 1; N <= 4; ++N) {
        if (N <= Case.Kept) {
          if (N == 4)
            ExpectCached(Manager, 4, 2, 1);
          else
            ExpectCached(Manager, N);
        } else {
          EXPECT_EQ(Manager.LoadPreview(Key(N)), nullptr) << "key " << N;
          Store(Manager, N);
        }
      }
      if (Case.Kept == 0) {
        // With nothing kept the file was cut to its header and all four entries were written anew
        // in full size: 24 + 8192 + 176 = 8392 bytes.
        EXPECT_EQ(FileBytes().size(), size_t(24 + 8192 + 4 * RecordBytes));
      }
      // Ends the first manager's hold on the file before the second one opens it.
      Managers.clear();
    }
    // What was kept and stored again is there after a restart.
    TPreviewManager& Manager = Open();
    ASSERT_EQ(Manager.GetCount(), 4);
    for (int32_t N = 1; N <= 3; ++N) ExpectCached(Manager, N);
    if (Case.Kept == 4)
      ExpectCached(Manager, 4, 2, 1);
    else
      ExpectCached(Manager, 4);
    Managers.clear();
  }
}

TEST_F(PreviewCache, AFileThatCannotBeOpenedTurnsTheCacheOff) {
  // The folder does not exist and is not created, so opening the file fails. Storing, loading and
  // clearing must then do nothing and raise no exception.
  GetConfigManager()->GetFolder()->SetFolder(foSystem, Home.Folder + "/missing/folder/");
  TPreviewManager& Manager = Open();
  EXPECT_FALSE(Manager.IsOpen());
  Store(Manager, 1);
  EXPECT_EQ(Manager.LoadPreview(Key(1)), nullptr);
  Manager.Clear();
}

// A file that another copy of the program holds is neither used nor
// truncated.
TEST_F(PreviewCache, AFileHeldByAnotherCopyIsLeftAlone) {
  TPreviewManager& First = Open();
  Store(First, 1);
  const std::vector<uint8_t> Before = FileBytes();
  // Changed is not called, so the first manager keeps its own size and its file.
  Browser().PreviewWidth = 5;  // the second copy would empty a file of another size
  // A local object, so it is gone before TearDown destroys the first manager.
  TPreviewManager Second(96, false);
  Second.Open();
  EXPECT_FALSE(Second.IsOpen());
  Store(Second, 2, 5, 3);
  EXPECT_EQ(Second.LoadPreview(Key(1)), nullptr);
  // Compared byte by byte: neither the different width nor the store of key 2 has reached the
  // file.
  EXPECT_EQ(FileBytes(), Before);
}

}  // namespace
