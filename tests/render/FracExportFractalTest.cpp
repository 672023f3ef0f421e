// The exporter of an open document: image fields, progress, merged rows and
// the rows of single layers, over layer images filled by the test.

#include <gtest/gtest.h>

#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "engine/FracProgress.h"
#include "general/GenPNG.h"
#include "render/FracExport.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/render/ExportTestSupport.h"

using namespace export_test;

namespace {

// Drives TFractalExporter over a 4 x 2 document whose pixels the tests write themselves. The
// fixture builds the document and stops its layers; later changes of anti-aliasing or layer
// structure are followed by another stop before pixels are written. Results are read back through
// the exporter's row callbacks, its image fields, or a finished PNG. Tests that ask for single
// layer rows run Export first, while merged rows are also read without it. Colours are packed with
// red in the lowest byte and alpha in the highest, so 200, 100, 50, 255 is 0xFF3264C8.
TAlphaColor RGBA(uint32_t R, uint32_t G, uint32_t B, uint32_t A) { return R | G << 8 | B << 16 | A << 24; }

TFloatColor Float(TAlphaColor C) { return AlphaColorToFloatColor(C); }

// A display document of Width x Height whose layers hold colour images the
// test writes.
class FracExportFractalTest : public ::testing::Test {
protected:
  void SetUp() override {
    Fractal = MakeFractal<TRecordingDisplayFractal>();
    // Fill, LayerRow and the row buffers in the tests repeat this 4 x 2 size as plain numbers, so
    // they have to change together.
    Fractal->ChangeImageSize(4, 2);
    Fractal->StopLayers();
  }

  // The item must be a layer, since the cast gives null for a group. Index 0 is the top item, so
  // the same index means another layer once one is added above.
  TLayer& LayerAt(int32_t FlatIndex) { return *dynamic_cast<TLayer*>(Fractal->GetItems().GetItem(FlatIndex)); }

  // The layer's image as a colour image of the document's size (times the
  // anti-aliasing factor), every pixel Color.
  void Fill(TLayer& Layer, TAlphaColor Color) {
    TLayerImage& Image = Layer.GetImage();
    Image.SetFormat(lfColor);
    // A factor of 1 gives a 4 x 2 image, a factor of 2 gives 8 x 4. Anti-aliasing therefore has to
    // be set before Fill is called.
    const int32_t F = Fractal->GetAntiAliasingFactor();
    Image.SetSize(4 * F, 2 * F);
    for (int32_t Y = 0; Y < 2 * F; ++Y)
      for (int32_t X = 0; X < 4 * F; ++X) Image.SetPixelColor(X, Y, Float(Color));
  }

  std::vector<TAlphaColor> LayerRow(TFractalExporter& Exporter, int32_t Index, int32_t Row) {
    // Four spare pixels follow the row and are cut off again below. The filler value makes a pixel
    // that was not written stand out in a comparison.
    std::vector<TAlphaColor> Pixels(4 + 4, 0xDEADBEEF);
    Exporter.GetLayerRow(Index, Row, Pixels.data());
    Pixels.resize(4);
    return Pixels;
  }

  // Declared before the document so that it is destroyed after it: members go in reverse order,
  // and the fake engines stay installed while the document is torn down.
  TFakeEngineInstaller Engines;
  std::unique_ptr<TRecordingDisplayFractal> Fractal;
};

TEST_F(FracExportFractalTest, ImageFieldsComeFromTheDocument) {
  Fractal->SetTitle("The Title");
  Fractal->SetComments("line 1\r\nline 2");
  Fractal->GetResolution()->SetText("72");
  Fractal->GetGamma()->SetText("1.8");
  // Credit 0 is used next, so the test stops here if the document has none.
  ASSERT_GT(Fractal->GetCreditCount(), 0);
  Fractal->GetCredit(0)->SetName("Ann Author");
  Fractal->GetCredit(0)->SetDate(EncodeDate(2021, 6, 15));
  Fill(LayerAt(0), RGBA(10, 20, 30, 255));

  TMemoryStream M;
  TFractalExporter Exporter(*Fractal, M, efPNG);
  TExportSettings Settings;
  Settings.SaveTransparency = true;
  Exporter.Export(Settings);
  // A reference into the exporter, valid only while Exporter lives.
  const TExportImage& Image = Exporter.GetImage();
  EXPECT_EQ(Image.GetWidth(), 4);
  EXPECT_EQ(Image.GetHeight(), 2);
  EXPECT_EQ(Image.GetLayerCount(), 1);
  EXPECT_EQ(Image.GetResolution(), 72.0);
  EXPECT_DOUBLE_EQ(Image.GetGamma(), 1.8);
  EXPECT_EQ(Image.GetTitle(), "The Title");
  EXPECT_EQ(Image.GetComment(), "line 1\r\nline 2");
  EXPECT_EQ(Image.GetAuthor(), "Ann Author");
  EXPECT_EQ(Image.GetCreationDate(), EncodeDate(2021, 6, 15));
  EXPECT_TRUE(Image.GetSettings().SaveTransparency);
  EXPECT_EQ(Image.GetProgress(), 1.0);
  // Only shows that a file was written; the pixels are compared in
  // ExportedFileHoldsTheMergedImage.
  EXPECT_GT(M.GetSize(), 100);
}

// Records the progress reports of the application's manager.
class TProgressRecorder : public TObject {
public:
  // The manager is shared by the whole process and now holds a pointer to this object, so the
  // destructor has to take the handler out again. It installs an empty one and does not bring back
  // an earlier handler.
  TProgressRecorder() { ProgressManager().SetOnProgress(TProgressEvent(this, &TProgressRecorder::Report)); }
  ~TProgressRecorder() override { ProgressManager().SetOnProgress(TProgressEvent()); }
  void Report(TObject*, TProgressState State, int32_t Percent, const std::string& Text) {
    States.push_back(State);
    Percents.push_back(Percent);
    Texts.push_back(Text);
  }
  // The three vectors run in parallel: one index is one report.
  std::vector<TProgressState> States;
  std::vector<int32_t> Percents;
  std::vector<std::string> Texts;
};

TEST_F(FracExportFractalTest, ProgressBracketNamesTheFormat) {
  Fill(LayerAt(0), RGBA(1, 2, 3, 255));
  for (const auto& [Format, Name] : {std::pair{efPNG, "PNG"}, std::pair{efJPEG, "JPEG"}}) {
    // A new recorder for each format keeps the reports apart; it must exist before Export to catch
    // the start.
    TProgressRecorder Recorder;
    TMemoryStream M;
    TFractalExporter Exporter(*Fractal, M, Format);
    Exporter.Export(TExportSettings());
    // front and back are undefined on an empty vector, so the test has to stop here.
    ASSERT_FALSE(Recorder.States.empty());
    EXPECT_EQ(Recorder.States.front(), psStart);
    EXPECT_EQ(Recorder.States.back(), psEnd);
    EXPECT_NE(Recorder.Texts.front().find(std::string("Exporting ") + Name + " image"), std::string::npos)
        << Recorder.Texts.front();
    // After each of the two rows: 0 (the row is fetched before the writer
    // counts it), then 50.
    EXPECT_EQ(Recorder.Percents, (std::vector<int32_t>{0, 0, 50, 100}));
    EXPECT_EQ(ProgressManager().GetDepth(), 0);
  }
}

TEST_F(FracExportFractalTest, AFailedExportClosesTheBracket) {
  TTempFolder Folder;
  // Made outside EXPECT_THROW: naming a file in a missing folder must not fail yet, only Export
  // may.
  TFractalExporter Exporter(*Fractal, Folder / "missing/a.png", efPNG);
  EXPECT_THROW(Exporter.Export(TExportSettings()), EExportError);
  // Depth 0 shows that the bracket was closed even though an exception left Export.
  EXPECT_EQ(ProgressManager().GetDepth(), 0);
}

TEST_F(FracExportFractalTest, MergedRowsOnWhiteOrTransparent) {
  TLayer& Layer = LayerAt(0);
  Layer.SetTransparent(true);
  Fill(Layer, RGBA(0, 0, 0, 0));
  // One opaque pixel in a clear layer, so the same row shows both the layer's colour and what lies
  // behind it.
  Layer.GetImage().SetPixelColor(1, 0, Float(RGBA(200, 100, 50, 255)));
  TMemoryStream M;
  TFractalExporter Exporter(*Fractal, M, efPNG);
  uint8_t Rgb[4 * 3 + 16];
  Exporter.GetImageRow(0, Rgb, false);
  EXPECT_EQ(Bytes(std::string(reinterpret_cast<char*>(Rgb), 12)),
            (std::vector<uint8_t>{255, 255, 255, 200, 100, 50, 255, 255, 255, 255, 255, 255}));
  TAlphaColor Rgba[4 + 4];
  Exporter.GetImageRow(0, Rgba, true);
  // Only alpha is compared, as the colour under alpha 0 is not part of the check.
  EXPECT_EQ(Rgba[0] >> 24, 0u);
  EXPECT_EQ(Rgba[1], RGBA(200, 100, 50, 255));
}

TEST_F(FracExportFractalTest, LayerRowsWithTransparencyAndMasks) {
  // Taken before other layers are added, while index 0 still means the background.
  TLayer& Background = LayerAt(0);
  Fill(Background, RGBA(10, 20, 30, 0));
  Fractal->BeginUpdate();
  Fractal->NewGroup("Group");
  TLayer* Mask = Fractal->NewLayer("Mask");
  TLayer* Top = Fractal->NewLayer("Top");
  Mask->SetMask(lmMask);
  Mask->SetTransparent(true);
  Top->SetTransparent(true);
  Fractal->EndUpdate();
  Fractal->StopLayers();
  // The layer indices below rest on this order from the top.
  ASSERT_EQ(DescribeItems(*Fractal), "Top*! Mask Group[ Background");
  Fill(*Top, RGBA(100, 110, 120, 200));
  Fill(*Mask, RGBA(0, 0, 0, 128));
  // Column 3 of row 1 is the one place where the mask is fully opaque, so the row read below holds
  // both a cut and an uncut pixel.
  Mask->GetImage().SetPixelColor(3, 1, Float(RGBA(0, 0, 0, 255)));

  TMemoryStream M;
  TFractalExporter Exporter(*Fractal, M, efPNG);
  Exporter.Export(TExportSettings());
  // Four items but three exported layers: the mask is not exported by itself and acts on the layer
  // above it.
  EXPECT_EQ(Exporter.GetImage().GetLayerCount(), 3);
  EXPECT_EQ(Exporter.GetLayer(0), Top);
  EXPECT_EQ(Exporter.GetLayer(1)->GetCaption(), "Group");
  EXPECT_EQ(Exporter.GetLayer(2), &Background);
  const TExportLayerInfo Info = Exporter.GetImage().ReadLayerInfo(0);
  EXPECT_EQ(Info.Name, "Top");
  EXPECT_TRUE(Info.Transparent);

  // The layer's alpha times the transparent mask's.
  std::vector<TAlphaColor> Expected(4, RGBA(100, 110, 120, 200));
  std::vector<TAlphaColor> MaskRow(4, RGBA(0, 0, 0, 128));
  MaskRow[3] = RGBA(0, 0, 0, 255);
  MultiplyAlphaColorRow(Expected.data(), MaskRow.data(), 4);
  // Pins the helper's result to a fixed number: 200 x 128 / 255 is about 100.4, so 100. Column 3
  // keeps its 200.
  EXPECT_EQ(Expected[0] >> 24, 100u);
  EXPECT_EQ(LayerRow(Exporter, 0, 1), Expected);
  // Without its transparent flag the layer is opaque before the mask.
  Top->SetTransparent(false);
  // Alpha starts from 255 instead of the stored 200, giving 128 under the mask. There is no new
  // Export, so the flags are read when the row is asked for.
  Expected.assign(4, RGBA(100, 110, 120, 255));
  MultiplyAlphaColorRow(Expected.data(), MaskRow.data(), 4);
  EXPECT_EQ(LayerRow(Exporter, 0, 1), Expected);
  // An opaque mask does not cut the layer.
  Mask->SetTransparent(false);
  EXPECT_EQ(LayerRow(Exporter, 0, 1), std::vector<TAlphaColor>(4, RGBA(100, 110, 120, 255)));
  EXPECT_FALSE(Exporter.GetImage().ReadLayerInfo(0).Transparent);
  // A group alone is transparent black; the background is opaque.
  EXPECT_EQ(LayerRow(Exporter, 1, 0), std::vector<TAlphaColor>(4, 0));
  // The background was filled with alpha 0 yet comes out as 255, because the layer is not
  // transparent.
  EXPECT_EQ(LayerRow(Exporter, 2, 0), std::vector<TAlphaColor>(4, RGBA(10, 20, 30, 255)));
}

TEST_F(FracExportFractalTest, AntiAliasedLayersAreAveragedInBlocks) {
  Fractal->SetAntiAliasing(true);
  Fractal->StopLayers();
  TLayer& Layer = LayerAt(0);
  Layer.SetTransparent(true);
  Fill(Layer, 0);
  TLayerImage& Image = Layer.GetImage();
  // Proves that the factor of 2 took effect; the loops below write all 8 x 4 pixels.
  ASSERT_EQ(Image.GetWidth(), 8);
  // Each channel changes with X or Y, so a wrong block shows up. The values stay within 0 to 255
  // (alpha falls to 115 at X = 7), so none spills into the next channel of RGBA.
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 8; ++X) Image.SetPixelColor(X, Y, Float(RGBA(X * 30, Y * 60, 255 - X * Y, 255 - X * 20)));
  TMemoryStream M;
  TFractalExporter Exporter(*Fractal, M, efPNG);
  Exporter.Export(TExportSettings());
  for (int32_t Row = 0; Row < 2; ++Row) {
    std::vector<TAlphaColor> Expected(4);
    // Output row 1 averages image rows 2 and 3, and its pixel 3 covers columns 6 and 7.
    AverageColorRows(reinterpret_cast<const TAlphaColor*>(Image.GetPixelPtr(0, 2 * Row)),
                     reinterpret_cast<const TAlphaColor*>(Image.GetPixelPtr(0, 2 * Row + 1)), Expected.data(), 4);
    EXPECT_EQ(LayerRow(Exporter, 0, Row), Expected);
  }
}

TEST_F(FracExportFractalTest, IndexImagesGoThroughTheColourTable) {
  TLayer& Layer = LayerAt(0);
  TLayerImage& Image = Layer.GetImage();
  Image.SetFormat(lfIndex);
  Image.SetSize(4, 2);
  Image.SetSpecialPixel(0, 0, InsideColorIndex);
  Image.SetSpecialPixel(1, 0, OutsideColorIndex);
  // The index 0.25 must be looked up at table entry 12800. Pixel 3 is left unwritten after SetSize
  // and must read as the background entry.
  Image.SetPixelIndex(2, 0, 0.25);
  TMemoryStream M;
  TFractalExporter Exporter(*Fractal, M, efPNG);
  Exporter.Export(TExportSettings());
  const uint32_t* Table = Layer.GetColorTable();
  const std::vector<TAlphaColor> Row = LayerRow(Exporter, 0, 0);
  EXPECT_EQ(Row[0], Table[InsideColorIndex] | 0xFF000000u);
  EXPECT_EQ(Row[1], Table[OutsideColorIndex] | 0xFF000000u);
  EXPECT_EQ(Row[2], Table[12800] | 0xFF000000u);
  EXPECT_EQ(Row[3], Table[BackgroundColorIndex] | 0xFF000000u);
}

// A whole file: the PNG holds the merged rows the provider gives.
TEST_F(FracExportFractalTest, ExportedFileHoldsTheMergedImage) {
  TLayer& Layer = LayerAt(0);
  Layer.SetTransparent(true);
  Fill(Layer, 0);
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 4; ++X) Layer.GetImage().SetPixelColor(X, Y, Float(RGBA(X * 60, Y * 99, 7, 60 * X + Y)));
  TTempFolder Folder;
  TFractalExporter Exporter(*Fractal, Folder / "Out.png", efPNG);
  TExportSettings Settings;
  // Needed for the four bytes per pixel that the reading loop expects in FromFile.
  Settings.SaveTransparency = true;
  Exporter.Export(Settings);
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(Folder / "Out.png");
  ASSERT_TRUE(Reader->GetValid());
  ASSERT_EQ(Reader->GetWidth(), 4);
  for (int32_t Y = 0; Y < 2; ++Y) {
    TAlphaColor FromFile[4], Merged[4 + 4];
    // ReadScanLine takes no row number and moves on by itself, so the file's rows have to be read
    // in order from the top.
    Reader->ReadScanLine(FromFile);
    // The merged row is asked for again after the export, so the exporter must still be alive and
    // the layer unchanged.
    Exporter.GetImageRow(Y, Merged, true);
    EXPECT_EQ(std::vector<TAlphaColor>(FromFile, FromFile + 4), std::vector<TAlphaColor>(Merged, Merged + 4));
  }
}

}  // namespace
