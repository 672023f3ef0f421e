// The export options dialog's decisions and its storing back into the
// settings, without a window.
#include "ui/FormExport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "render/FracExport.h"

namespace {

// Packs four characters into a number with the first in the lowest byte: "hvc1" becomes
// 0x31637668. Going through uint8_t keeps a character above 127 from spreading its sign into the
// higher bytes. The text needs at least four characters.
int32_t CompressorCode(const char* Text) {
  return int32_t(uint8_t(Text[0])) | int32_t(uint8_t(Text[1])) << 8 | int32_t(uint8_t(Text[2])) << 16 |
         int32_t(uint8_t(Text[3])) << 24;
}

}  // namespace

TEST(FormExportTest, EachFormatShowsItsOwnPanels) {
  struct TCase {
    TExportFormat Format;
    bool Compressor, Quality, Options, TransparencyEnabled, LayersEnabled;
  };
  const TCase Cases[] = {
      {efJPEG, false, true, false, false, false},  {efPNG, false, false, true, true, false},
      {efTarga, false, false, true, true, false},  {efTIFF, false, false, true, true, false},
      {efPhotoshop, false, false, true, true, true}, {efMovie, true, true, false, false, false},
  };
  // The fixed part of the dialog comes first, then the compressor, quality and options panels. The
  // heights differ so that a wrong panel changes the sum: a movie gives 40 + 60 + 50 = 150 and PNG
  // gives 40 + 45 = 85.
  const int32_t Heights[4] = {40, 60, 50, 45};
  for (const TCase& Case : Cases) {
    const TExportOptions Options = GetExportFormatInfo(Case.Format).Options;
    // Layers asked for where a format has none: they stay unchecked.
    const TExportLayout L = ExportDialogLayout(Options, 0, 80, Case.Format != efPhotoshop, false);
    const std::string Name = GetExportFormatInfo(Case.Format).Name;
    EXPECT_EQ(L.CompressorVisible, Case.Compressor) << Name;
    EXPECT_EQ(L.QualityVisible, Case.Quality) << Name;
    EXPECT_EQ(L.OptionsVisible, Case.Options) << Name;
    EXPECT_EQ(L.TransparencyEnabled, Case.TransparencyEnabled) << Name;
    EXPECT_EQ(L.LayersEnabled, Case.LayersEnabled) << Name;
    EXPECT_FALSE(L.LayersChecked) << Name;
    EXPECT_EQ(ExportDialogClientHeight(L, Heights),
              40 + (Case.Compressor ? 60 : 0) + (Case.Quality ? 50 : 0) + (Case.Options ? 45 : 0))
        << Name;
  }
}

// The layout function takes the current checks as arguments and returns the new ones. Feeding one
// result into the next call, as done here, plays through what a user's clicks would do.
TEST(FormExportTest, LayersHoldTheTransparencyCheckedAndDisabled) {
  const TExportOptions Psd = GetExportFormatInfo(efPhotoshop).Options;
  // Transparency is passed as unchecked, yet it comes back checked because layers are on.
  TExportLayout L = ExportDialogLayout(Psd, 0, 100, true, false);
  EXPECT_TRUE(L.LayersChecked);
  EXPECT_TRUE(L.TransparencyChecked);
  EXPECT_FALSE(L.TransparencyEnabled);
  // Unchecking the layers gives the check back, still checked.
  L = ExportDialogLayout(Psd, 0, 100, false, L.TransparencyChecked);
  EXPECT_TRUE(L.TransparencyEnabled);
  EXPECT_TRUE(L.TransparencyChecked);
  // Without transparency on offer the check is off whatever it was.
  L = ExportDialogLayout(GetExportFormatInfo(efJPEG).Options, 0, 100, true, true);
  EXPECT_FALSE(L.TransparencyChecked);
  EXPECT_FALSE(L.TransparencyEnabled);
}

TEST(FormExportTest, MoviesSetTheQualityOnlyForJpeg) {
  const TExportOptions Movie = GetExportFormatInfo(efMovie).Options;
  // Neither of these compressors uses the quality, so the 70 passed in is replaced by "Auto". The
  // entry at index 2 does use it.
  for (const int32_t Index : {0, 1}) {
    const TExportLayout L = ExportDialogLayout(Movie, Index, 70, false, false);
    EXPECT_FALSE(L.QualityEnabled) << GetExportCompressor(Index).Name;
    EXPECT_EQ(L.QualityText, "Auto") << GetExportCompressor(Index).Name;
  }
  const TExportLayout Jpeg = ExportDialogLayout(Movie, 2, 70, false, false);
  EXPECT_TRUE(Jpeg.QualityEnabled);
  EXPECT_EQ(Jpeg.QualityText, "70%");
  EXPECT_STREQ(GetExportCompressor(2).Name, "JPEG");
  // The compressor index matters only for movies: index 0 would mean "Auto" there, but the JPEG
  // format shows its quality regardless.
  EXPECT_EQ(ExportDialogLayout(GetExportFormatInfo(efJPEG).Options, 0, 5, false, false).QualityText, "5%");
}

TEST(FormExportTest, StoringBackKeepsTheEditedValuesAndMendsAnUnknownCompressor) {
  EXPECT_EQ(GetExportCompressor(0).Code, CompressorCode("hvc1"));
  EXPECT_EQ(GetExportCompressor(1).Code, CompressorCode("avc1"));
  EXPECT_EQ(GetExportCompressor(2).Code, CompressorCode("jpeg"));
  EXPECT_EQ(ExportCompressorIndex(CompressorCode("jpeg")), 2);

  TExportSettings Settings;
  // This code is not among the three on offer, so the lookup falls back to index 0, the entry the
  // dialog then shows.
  Settings.SetCompressor(CompressorCode("mp4v"));
  Settings.GetConfiguration().SetAsHex("010203");
  const int32_t Shown = ExportCompressorIndex(Settings.GetCompressor());
  EXPECT_EQ(Shown, 0);
  // Storing index 0 replaces the unknown code by another one. The configuration bytes belonged to
  // the old compressor, so they are cleared with the change.
  StoreExportControls(Settings, GetExportFormatInfo(efMovie).Options, Shown, 33, false, false);
  EXPECT_EQ(Settings.GetCompressor(), CompressorCode("hvc1"));
  EXPECT_EQ(Settings.GetConfiguration().GetSize(), 0);
  EXPECT_EQ(Settings.Quality, 33);

  // The same compressor keeps its configuration; other formats leave it.
  Settings.GetConfiguration().SetAsHex("04");
  StoreExportControls(Settings, GetExportFormatInfo(efMovie).Options, 0, 40, false, false);
  EXPECT_EQ(Settings.GetConfiguration().GetAsHex(), "04");
  // Index 2 would select JPEG, but this format has no compressor to choose, so the stored code
  // stays. Quality and both checks are stored all the same.
  StoreExportControls(Settings, GetExportFormatInfo(efPhotoshop).Options, 2, 90, true, true);
  EXPECT_EQ(Settings.GetCompressor(), CompressorCode("hvc1"));
  EXPECT_TRUE(Settings.SaveLayers);
  EXPECT_TRUE(Settings.SaveTransparency);
  EXPECT_EQ(Settings.Quality, 90);
}

TEST(FormExportTest, KeyFramesAreIntegersAboveZero) {
  // The last number is the largest a signed 32-bit integer holds. The eleven-digit one below
  // exceeds it and has to be refused, not wrapped around.
  for (const char* Text : {"1", "15", "2147483647"}) EXPECT_TRUE(IsValidKeyFramesInput(Text)) << Text;
  for (const char* Text : {"0", "-3", "", "1.5", "x", "99999999999"})
    EXPECT_FALSE(IsValidKeyFramesInput(Text)) << Text;
}
