/*
 * Runs the loaders for bitmaps, cursors and JPEG pictures against an in-memory resource table. The
 * fixture installs a resource manager whose callbacks look names up in that table, so a test first
 * files bytes under a name and type and then calls a loader by name. Each load hands out a heap
 * block, and a counter of freed blocks shows whether a loader gave back what it took. The test of
 * the shared font and the canvas scale needs no resources and runs without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "general/windowing/CommonClassesGraphics.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "tests/support/platform/vcl/JpegTestSupport.h"

namespace {

// A resource manager over a table of (name, type) -> bytes.
std::map<std::pair<std::string, int32_t>, std::vector<uint8_t>> ResTable;
// SetUp does not reset this; a test that checks it has to zero it first.
int ResFreed = 0;

// A copy of one resource's bytes, made on load and deleted on free. The handle, in contrast,
// belongs to the table and is never freed.
struct TResBlock {
  std::vector<uint8_t> Bytes;
};

// The lambdas are bound to the manager's fields by position, so their order must follow that of
// the struct. The lookup ignores the module, which is why the tests can pass nullptr for it.
const TResourceManager ResManager = {
    [] { return TResourceModule(nullptr); },
    [](TResourceModule) {},
    [](TResourceModule) { return false; },
    [](TResourceModule, int32_t) { return false; },
    [](TResourceModule, int32_t, const std::string&) { return false; },
    [](TResourceModule, const std::string& Name, int32_t Type) -> TResourceHandle {
      // The handle is the address of the map's own entry. std::map keeps it valid while other
      // entries are added, but not after the entry is erased or the table cleared.
      auto It = ResTable.find({Name, Type});
      return It == ResTable.end() ? nullptr : &*It;
    },
    [](TResourceModule, int32_t, const std::string&, uint16_t) -> TResourceHandle { return nullptr; },
    [](TResourceModule, TResourceHandle R) -> TResourceData {
      // The cast has to name the map's exact element type, const key included, because the handle
      // itself carries no type.
      return new TResBlock{static_cast<const std::pair<const std::pair<std::string, int32_t>, std::vector<uint8_t>>*>(R)->second};
    },
    [](TResourceModule, TResourceHandle R) -> int64_t {
      return int64_t(static_cast<const std::pair<const std::pair<std::string, int32_t>, std::vector<uint8_t>>*>(R)->second.size());
    },
    [](TResourceData D) -> const void* { return static_cast<TResBlock*>(D)->Bytes.data(); },
    [](TResourceData) { return true; },
    [](TResourceData D) {
      // The cast back to the block type is needed so that the vector's destructor runs.
      delete static_cast<TResBlock*>(D);
      ++ResFreed;
      return true;
    },
};

// A stored 24-bit pixel has no alpha, so the tests use colours whose top byte is FF and expect
// that byte back after loading.
std::vector<uint8_t> ResBmp(uint32_t Colour) {
  TBitmap B;
  B.SetPixelFormat(pf24bit);
  B.SetSize(1, 1);
  B.GetScanLine(0)[0] = Colour;
  TMemoryStream S;
  B.SaveToStream(S);
  return S.GetBytes();
}

// A 2 x 2 one-bit cursor with its hot spot at (1, 0).
std::vector<uint8_t> ResCursor() {
  std::vector<uint8_t> B = {0, 0, 2, 0, 1, 0, 2, 2, 2, 0, 1, 0, 0, 0, 0, 0, 0, 0, 22, 0, 0, 0};
  // The sum of the four pieces appended below, 64. It fits the single byte written at index 14.
  const uint32_t Size = 40 + 8 + 8 + 8;
  B[14] = uint8_t(Size);
  const uint8_t Header[40] = {40, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0, 1, 0, 1, 0};
  B.insert(B.end(), Header, Header + 40);
  B.insert(B.end(), {0, 0, 0, 0, 255, 255, 255, 0});  // palette
  B.insert(B.end(), {0x40, 0, 0, 0, 0x80, 0, 0, 0});  // colour rows
  B.insert(B.end(), {0, 0, 0, 0, 0, 0, 0, 0});        // AND mask
  return B;
}

class GraphicResourcesTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResTable.clear();
    // The previous manager is kept so that TearDown can put it back; googletest calls TearDown
    // even when an assertion ended the test early.
    FOld = SetResourceManager(&ResManager);
  }
  void TearDown() override { SetResourceManager(FOld); }
  const TResourceManager* FOld = nullptr;
};

}  // namespace

TEST_F(GraphicResourcesTest, RetinaVariantsAndResourceGraphics) {
  ResTable[{"Logo", RT_BITMAP}] = ResBmp(0xFF0000FFu);
  ResTable[{"Logo_2x", RT_RCDATA}] = ResBmp(0xFF00FF00u);
  ResTable[{"Plain", RT_RCDATA}] = ResBmp(0xFFFF0000u);
  std::string Name;
  int32_t Scale = 0;
  // "Logo" has a "_2x" entry, so that name comes back with scale 2; "Plain" has none and comes
  // back unchanged with scale 1.
  FindRetinaResource("Logo", Name, Scale);
  EXPECT_EQ(Name, "Logo_2x");
  EXPECT_EQ(Scale, 2);
  FindRetinaResource("Plain", Name, Scale);
  EXPECT_EQ(Name, "Plain");
  EXPECT_EQ(Scale, 1);
  EXPECT_EQ(FindRetinaResource("Logo"), "Logo_2x");

  TBitmap Bitmap;
  // Loading by name does not look for the variant: the pixel is that of "Logo", not the 0xFF00FF00
  // of "Logo_2x".
  LoadGraphicFromResource(Bitmap, nullptr, "Logo");
  EXPECT_EQ(Bitmap.GetScanLine(0)[0], 0xFF0000FFu);
  // "Plain" exists as raw data only, so the bitmap has to fall back from RT_BITMAP to RT_RCDATA.
  LoadGraphicFromResource(Bitmap, nullptr, "Plain");
  EXPECT_EQ(Bitmap.GetScanLine(0)[0], 0xFFFF0000u);
  EXPECT_THROW(LoadGraphicFromResource(Bitmap, nullptr, "Missing"), EResNotFound);
  TIcon Icon;
  EXPECT_THROW(LoadGraphicFromResource(Icon, nullptr, "Logo"), EResNotFound);  // an icon reads raw data only
}

TEST_F(GraphicResourcesTest, LoadCursorFreesWhatItLoadedAlsoOnFailure) {
  ResTable[{"Hand", RT_CURSOR}] = ResCursor();
  ResTable[{"Broken", RT_CURSOR}] = {1, 2, 3};
  ResFreed = 0;
  HCURSOR Cursor = LoadCursor(nullptr, "Hand");
  EXPECT_EQ(ResFreed, 1);
  // Whether a handle comes back is not checked, only that the block was freed; a handle that did
  // come back is destroyed.
  if (Cursor) DestroyCursor(Cursor);
  // The block is loaded before its three bytes are rejected, so it must be freed on the way out
  // and the count goes from 1 to 2.
  EXPECT_THROW(LoadCursor(nullptr, "Broken"), EInvalidGraphic);
  EXPECT_EQ(ResFreed, 2);
  EXPECT_THROW(LoadCursor(nullptr, "None"), EResNotFound);
}

TEST(GraphicHelpersTest, SharedFontAndDoubleScale) {
  TFont Font;
  Font.SetName("DejaVu Serif");
  Font.SetSize(17);
  SetSharedFont(Font);
  EXPECT_EQ(GetSharedFont().GetName(), "DejaVu Serif");
  EXPECT_EQ(GetSharedFont().GetSize(), 17);
  TBitmap B;
  EXPECT_FALSE(IsDoubleScaleCanvas(B.GetCanvas()));
  B.SetScaleFactor(2);
  EXPECT_TRUE(IsDoubleScaleCanvas(B.GetCanvas()));
}

TEST_F(GraphicResourcesTest, RetinaPicturesAreHalftoneJpegResources) {
  const std::vector<uint8_t> Jpeg = EncodeTestJpeg(40, 20, false, [](int32_t, int32_t) { return 0xFF2040C0u; });
  ResTable[{"Splash", RT_BITMAP}] = ResBmp(0xFF0000FFu);
  ResTable[{"Splash_2x", RT_RCDATA}] = Jpeg;
  ResTable[{"Plain", RT_BITMAP}] = ResBmp(0xFF0000FFu);
  ResTable[{"Broken", RT_BITMAP}] = ResBmp(0xFF0000FFu);
  ResTable[{"Broken_2x", RT_BITMAP}] = ResBmp(0xFF0000FFu);  // no raw-data twin

  TPicture Picture;
  // Called for its effect: the picture now holds a bitmap, which the load must replace with a JPEG
  // image.
  Picture.GetBitmap();
  LoadRetinaPicture(Picture, "Splash");
  auto* Image = dynamic_cast<THalftoneJPEGImage*>(Picture.GetGraphic());
  ASSERT_NE(Image, nullptr);
  EXPECT_EQ(Image->GetDisplayScale(), 2.0f);
  // 40 x 20 pixels at display scale 2 measure 20 x 10.
  EXPECT_EQ(Picture.GetWidth(), 20);
  EXPECT_EQ(Picture.GetHeight(), 10);
  TMemoryStream Saved;
  Image->SaveToStream(Saved);
  // Saving gives back the very bytes loaded, so the image must not encode its pixels anew.
  EXPECT_EQ(Saved.GetBytes(), Jpeg);

  // Without a variant the picture stays as it is.
  TPicture Other;
  // The address is compared later, so an equal but newly made bitmap would not pass for the kept
  // one.
  TBitmap& Kept = Other.GetBitmap();
  LoadRetinaPicture(Other, "Plain");
  EXPECT_EQ(Other.GetGraphic(), &Kept);
  // A bitmap variant without raw data: the resource's error passes.
  EXPECT_THROW(LoadRetinaPicture(Other, "Broken"), EResNotFound);
  EXPECT_EQ(Other.GetGraphic(), &Kept);

  // Any scale; a new halftone image has scale 2 of its own.
  LoadHalftoneJPEGResource(Other, "Splash_2x", 4.0f);
  // 40 pixels at scale 4 are 10 wide. The scale belongs to the one image: a new one still starts
  // at 2.
  EXPECT_EQ(Other.GetWidth(), 10);
  EXPECT_EQ(THalftoneJPEGImage().GetDisplayScale(), 2.0f);
}
