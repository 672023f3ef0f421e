/*
 * Checks the helpers a layer is built from: the size of its thumbnail, the preview of masks and
 * normal layers, the background colour entry, and the reading and writing of the keys in a
 * "layer:" section. The key tests put a text through a TParReader and hand each name to
 * TLayerSectionKeys, which takes its own keys and refuses the rest. The tests share no state; each
 * builds its own reader, keys or layer tree.
 */
#include "fractal/FracLayerParts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "entries/CompPersistent.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

std::unique_ptr<TParReader> LayerPartsReaderOf(const std::string& Text) {
  return TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
}

// The layer keys of "layer:" followed by Items, read like the layer does.
TLayerSectionKeys ReadKeys(const std::string& Items, std::string* Others = nullptr) {
  auto Reader = LayerPartsReaderOf("layer:\n  " + Items + "\n");
  TLayerSectionKeys Keys;
  // ReadItem gives an empty name for a section label and at the end of the text, so the first call
  // must return "" and the loop stops at the next empty name. EXPECT is used because ASSERT works
  // only in functions that return void.
  EXPECT_EQ(Reader->ReadItem(), "");
  for (std::string Name = Reader->ReadItem(); !Name.empty(); Name = Reader->ReadItem())
    if (!Keys.ReadKey(*Reader, Name) && Others != nullptr) *Others += Name + " ";
  return Keys;
}

}  // namespace

TEST(LayerThumbnailSize, KeepsTheLongerSideOrTheShorterOneOfNarrowImages) {
  struct TCase {
    int32_t Width, Height, Ppi;
    TLayerThumbnailSize Expected;
  };
  // At 96 ppi the box is 36 by 27. For 1000 x 100 at 192 ppi, 36 * 100 / 1000 gives 3, doubled to
  // 6; scaling first would give 72 * 100 / 1000 = 7. For 500 x 400, 27 * 500 / 400 gives 33. A
  // side of zero or less empties both sides.
  const TCase Cases[] = {
      {800, 600, 96, {36, 27}},   // exactly 4:3 counts as wide
      {600, 800, 96, {27, 36}},
      {1000, 100, 192, {72, 6}},  // scaled after the division
      {500, 400, 96, {33, 27}},   // narrower than 4:3: the short side is 27
      {400, 500, 96, {27, 33}},
      {100, 100, 96, {27, 27}},
      {1000, 1, 96, {36, 0}},
      {800, 600, 144, {54, 40}},  // 40.5 truncated
      {0, 600, 96, {0, 0}},
      {800, 0, 96, {0, 0}},
      {-5, 600, 96, {0, 0}},
      {2000000000, 1999999999, 96, {27, 27}},  // no overflow in 4 x width
  };
  for (const TCase& C : Cases) {
    const TLayerThumbnailSize Size = GetLayerThumbnailSize(C.Width, C.Height, C.Ppi);
    EXPECT_EQ(Size.Width, C.Expected.Width) << C.Width << " x " << C.Height << " at " << C.Ppi;
    EXPECT_EQ(Size.Height, C.Expected.Height) << C.Width << " x " << C.Height << " at " << C.Ppi;
  }
}

TEST(LayerPreviewBitmap, AMaskShowsItsAlphaAsOpaqueGrey) {
  TTestTree Tree;
  TTestLayer* Layer = Tree.AddLayer(Tree.Layers, 0, "a");
  TLayerImage& Image = Layer->GetImage();
  Image.SetFormat(lfColor);
  Image.SetSize(3, 1);
  Image.SetPixelColor(0, 0, TFloatColor{1, 1, 1, 0});
  Image.SetPixelColor(1, 0, TFloatColor{0, 0, 0, 1});
  Image.SetPixelColor(2, 0, TFloatColor{1, 0, 0, 1});

  TLayerPreviewBitmap Bitmap(*Layer);
  Bitmap.SetSize(3, 1);
  Layer->Mask = lmMask;
  Bitmap.UpdatePreview();
  EXPECT_EQ(Bitmap.GetScanLine(0)[0], 0xFF000000u) << "alpha 0 is black";
  EXPECT_EQ(Bitmap.GetScanLine(0)[1], 0xFFFFFFFFu) << "alpha 255 is white, whatever the colour";
  EXPECT_EQ(Bitmap.GetScanLine(0)[2], 0xFFFFFFFFu);

  Layer->Mask = lmNormal;
  Bitmap.UpdatePreview();
  EXPECT_NE(Bitmap.GetScanLine(0)[0], 0xFF000000u) << "a normal layer shows the checkerboard";
  EXPECT_EQ(Bitmap.GetScanLine(0)[1], 0xFF000000u);
  // Red is in the lowest byte and alpha in the highest, so opaque red reads 0xFF0000FF.
  EXPECT_EQ(Bitmap.GetScanLine(0)[2], 0xFF0000FFu);
}

TEST(LayerColorTable, TheBackgroundEntryHasNoAlphaWhateverTheSetting) {
  EXPECT_EQ(BackgroundColorEntry(0x123456), 0x00123456u);
  EXPECT_EQ(BackgroundColorEntry(static_cast<int32_t>(0xFF123456u)), 0x00123456u);
  // -1 has all 32 bits set; only the top byte is cleared.
  EXPECT_EQ(BackgroundColorEntry(-1), 0x00FFFFFFu);
}

TEST(LayerSectionKeys, ReadsTheLayersOwnKeysAndLeavesOthers) {
  std::string Others;
  const TLayerSectionKeys Keys =
      ReadKeys("caption=\"x\" insolid=255 inalpha=128 outalpha=0 outsolid=65280 mapsolid=16711680 mapalpha=7 "
               "method=Linear alpha=yes mask=MaskOnly precision=12 opacity=50",
               &Others);
  EXPECT_EQ(Others, "caption opacity ");
  // Colour and alpha come from separate keys and are joined: 0x80 (128) above 0x0000FF (255).
  // Neither may wipe out the other, whichever is read first.
  EXPECT_EQ(Keys.InsideSolidColor, 0x800000FFu);
  EXPECT_EQ(Keys.OutsideSolidColor, 0x0000FF00u) << "the colour keeps an alpha read before it";
  EXPECT_EQ(Keys.MapSolidColor, 0x07FF0000u);
  EXPECT_EQ(Keys.Method, FracFormula::fmLinear);
  EXPECT_TRUE(Keys.Transparent) << "the older key alpha";
  EXPECT_EQ(Keys.Mask, lmMaskOnly);
  EXPECT_EQ(Keys.PrecisionText, "12");

  const TLayerSectionKeys Defaults = ReadKeys("caption=\"x\"");
  EXPECT_EQ(Defaults.InsideSolidColor, 0xFF000000u);
  EXPECT_EQ(Defaults.PrecisionText, "0");
  EXPECT_EQ(Defaults.Mask, lmNormal);
  EXPECT_FALSE(Defaults.Transparent);
}

TEST(LayerSectionKeys, AnUnknownMethodLeavesTheValueReadSoFar) {
  struct TCase {
    const char* Items;
    FracFormula::TMethod Expected;
  };
  // The unknown onepass leaves the linear read before it, while of two known methods the last one
  // wins. Names match in upper or lower case.
  const TCase Cases[] = {
      {"method=guessing", FracFormula::fmGuessing},
      {"method=MULTIPASS", FracFormula::fmMultiPass},
      {"method=linear method=onepass", FracFormula::fmLinear},
      {"method=multipass method=linear", FracFormula::fmLinear},
  };
  for (const TCase& C : Cases) EXPECT_EQ(ReadKeys(C.Items).Method, C.Expected) << C.Items;
}

TEST(LayerSectionKeys, BadValuesAreInvalidText) {
  // Flags and masks are words, so 1 and true are refused. Numbers must be whole and valid to their
  // last character: 12a fails although it starts with 12.
  for (const char* Items : {"mask=maybe", "mask=1", "insolid=red", "inalpha=1.5", "outsolid=12a", "mapalpha=x",
                            "transparent=1", "alpha=true"}) {
    auto Reader = LayerPartsReaderOf(std::string("layer:\n  ") + Items + "\n");
    TLayerSectionKeys Keys;
    // Steps over the section label, so that the next item is the key under test.
    Reader->ReadItem();
    const std::string Name = Reader->ReadItem();
    EXPECT_THROW(Keys.ReadKey(*Reader, Name), EInvalidParFile) << Items;
  }
}

TEST(LayerSectionKeys, TextsOfMethodAndMask) {
  EXPECT_EQ(LayerMethodText(FracFormula::fmGuessing), "");
  EXPECT_EQ(LayerMethodText(FracFormula::fmMultiPass), "multipass");
  EXPECT_EQ(LayerMethodText(FracFormula::fmLinear), "linear");
  EXPECT_EQ(LayerMaskText(lmMask, true), "yes");
  EXPECT_EQ(LayerMaskText(lmMaskOnly, true), "maskonly");
  EXPECT_EQ(LayerMaskText(lmMaskOnly, false), "yes") << "without the UI state a mask-only layer is a mask";
}
