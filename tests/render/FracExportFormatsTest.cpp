/*
 * Runs the image writers on small pictures and checks the bytes, size limits, progress and files
 * they leave. A test fills a provider, gives the writer its size and options and calls Run, which
 * pulls the rows back through the provider's callbacks. Output goes to a memory stream, where
 * bytes are compared, or to a file, where the folder's contents matter too. Size and settings have
 * to be in place before Run, and the provider must outlive it. Special providers report unwanted
 * rows, record progress or abort partway.
 */
#include "render/FracExportFormats.h"

#include <gtest/gtest.h>

#include "render/FracExportMakers.h"
#include "tests/general/UtilsTestSupport.h"
#include "tests/render/FracExportFormatsTestSupport.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

using namespace ExportFormatsTest;

// Pixels must hold Width x Height entries from the top row down, because At indexes them without a
// check.
TTestPicture Picture(int32_t Width, int32_t Height, std::vector<TPixel> Pixels) { return {Width, Height, std::move(Pixels)}; }

// Stride is the row length after padding. The 54 is 14 bytes of file header plus 40 of info
// header, so 1 x 2 pixels at stride 4 give a data size of 8 and a file size of 62.
TExpected BitmapHeader(int32_t Width, int32_t Height, uint32_t Stride) {
  TExpected E;
  E.Text("BM").Le32(Height * Stride + 54).Le16(0).Le16(0).Le32(54);
  // 300 pixels per inch are round(300 x 39.3701) = 11811 per metre.
  E.Le32(40).Le32(Width).Le32(Height).Le16(1).Le16(24).Le32(0).Le32(Height * Stride).Le32(11811).Le32(11811).Le32(0).Le32(0);
  return E;
}

TEST(ExportBitmap, WritesBottomUpBlueGreenRedRowsPaddedToFourBytes) {
  struct TCase {
    const char* Name;
    TTestPicture Image;
    TBytes Expected;
  };
  // One pixel takes 3 bytes and needs one zero to reach 4; four pixels take 12 and need none. The
  // two-row case shows that the last row is stored first.
  const TCase Cases[] = {
      {"1 x 1, stride 4", Picture(1, 1, {{0x11, 0x22, 0x33, 0x44}}),
       BitmapHeader(1, 1, 4).Bytes({0x33, 0x22, 0x11, 0}).Get()},
      {"1 x 2, bottom row first", Picture(1, 2, {{1, 2, 3, 0}, {4, 5, 6, 0}}),
       BitmapHeader(1, 2, 4).Bytes({6, 5, 4, 0, 3, 2, 1, 0}).Get()},
      {"4 x 1, stride 12", Picture(4, 1, {{1, 2, 3, 0}, {4, 5, 6, 0}, {7, 8, 9, 0}, {10, 11, 12, 0}}),
       BitmapHeader(4, 1, 12).Bytes({3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}).Get()},
  };
  for (const TCase& Case : Cases) {
    TPictureProvider Provider;
    Provider.Image = Case.Image;
    // The default fields carry a resolution of 300, which the 11811 in BitmapHeader relies on.
    EXPECT_EQ(ExportBytes<TExportBitmapImage>(Provider, {}), Case.Expected) << Case.Name;
  }
}

TEST(ExportTarga, WritesBottomUpRowsWithAlphaOnlyWithTransparency) {
  TPictureProvider Provider;
  Provider.Image = Picture(1, 2, {{1, 2, 3, 4}, {5, 6, 7, 8}});
  TExpected Opaque;
  // The header is 18 bytes and ends with 24 bits per pixel and a descriptor of 0. Row 1 follows
  // first, as blue, green, red.
  Opaque.Bytes({0, 0, 2}).Zeros(5).Le16(0).Le16(0).Le16(1).Le16(2).Bytes({24, 0}).Bytes({7, 6, 5, 3, 2, 1});
  EXPECT_EQ(ExportBytes<TExportTargaImage>(Provider, {}), Opaque.Get());

  TExpected Transparent;
  // Now 32 bits per pixel, and the descriptor's 8 counts the alpha bits. Alpha comes after red in
  // each pixel.
  Transparent.Bytes({0, 0, 2}).Zeros(5).Le16(0).Le16(0).Le16(1).Le16(2).Bytes({32, 8}).Bytes({7, 6, 5, 8, 3, 2, 1, 4});
  TExportFields Options;
  Options.SaveTransparency = true;
  EXPECT_EQ(ExportBytes<TExportTargaImage>(Provider, Options), Transparent.Get());
}

// A provider that claims a size but must never be asked for a row.
class TNoRowsProvider : public TPictureProvider {
public:
  void GetImageRow(int32_t, void*, bool) override { ADD_FAILURE() << "a row was read"; }
};

TEST(ExportFormats, RefusesSizesTheirHeadersCannotHoldBeforeWriting) {
  struct TCase {
    const char* Name;
    int32_t Width, Height;
    // A function pointer carries no default arguments, so callers have to pass the stream
    // explicitly, even when it is null.
    TBytes (*Export)(TPictureProvider&, const TExportFields&, TStream*);
  };
  // Each size is the first one past its limit. For the bitmap, 35791 rows would take 4294920000
  // bytes and still fit in 32 bits, while 35792 take 4295040000.
  const TCase Cases[] = {
      {"Targa wider than 65535", 65536, 1, &ExportBytes<TExportTargaImage>},
      {"Targa higher than 65535", 1, 65536, &ExportBytes<TExportTargaImage>},
      {"Photoshop wider than 30000", 30001, 1, &ExportBytes<TExportPhotoshopImage>},
      {"Photoshop higher than 30000", 1, 30001, &ExportBytes<TExportPhotoshopImage>},
      // 3 x 40000 rounds to a stride of 120000 bytes; 35792 rows pass 4 GiB.
      {"bitmap past 4 GiB", 40000, 35792, &ExportBytes<TExportBitmapImage>},
  };
  for (const TCase& Case : Cases) {
    TNoRowsProvider Provider;
    // Only the numbers are set and no pixels exist, so the refusal has to come from the size alone
    // and the test needs no large buffers.
    Provider.Image.Width = Case.Width;
    Provider.Image.Height = Case.Height;
    TMemoryStream Stream;
    EXPECT_THROW(Case.Export(Provider, {}, &Stream), EExportError) << Case.Name;
    // An empty stream proves that the check came before the first header byte.
    EXPECT_EQ(Stream.GetSize(), 0) << Case.Name;
  }
}

TEST(ExportFormats, KeepsTheLargestSizesTheirHeadersHold) {
  // The limits themselves are accepted (one-row images keep the test small).
  TPictureProvider Provider;
  Provider.Image = PatternPicture(30000, 1);
  EXPECT_FALSE(ExportBytes<TExportPhotoshopImage>(Provider, {}).empty());
  Provider.Image = PatternPicture(65535, 1);
  TBytes Targa = ExportBytes<TExportTargaImage>(Provider, {});
  // 18 header bytes and 3 per pixel: 196623, an odd number, so Targa rows carry no padding.
  EXPECT_EQ(Targa.size(), 18u + 65535u * 3);
}

TEST(ExportFormats, TheFormatTableMakesTheWriters) {
  TPictureProvider Provider;
  TMemoryStream Stream;
  // dynamic_cast gives null for an unrelated class, so this checks the concrete type. The
  // temporary owner lives until the end of the statement, so the pointer must not be kept.
  EXPECT_NE(dynamic_cast<TExportBitmapImage*>(CreateExportImageForStream(&Provider, Stream, efBitmap).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportPhotoshopImage*>(CreateExportImageForStream(&Provider, Stream, efPhotoshop).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportTargaImage*>(CreateExportImageForStream(&Provider, Stream, efTarga).get()), nullptr);
  EXPECT_NE(dynamic_cast<TExportTIFFImage*>(CreateExportImageForStream(&Provider, Stream, efTIFF).get()), nullptr);
}

TEST(ExportFormats, AnImageTooLargeForItsFormatLeavesAnEarlierFileAlone) {
  utils_test::TTempFolder Folder;
  const std::string Name = Folder / "Image.tga";
  utils_test::WriteFile(Name, "old");
  TNoRowsProvider Provider;
  std::unique_ptr<TExportImage> Image = CreateExportImage(&Provider, Name, efTarga);
  Image->SetWidth(70000);
  Image->SetHeight(2);
  EXPECT_THROW(Image->Run(), EExportError);
  EXPECT_EQ(utils_test::ReadFile(Name), "old");
  // A single entry means that no temporary file was left beside the old one.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
}

// Records the export's progress at every row it is asked for, and can abort
// at a given row request.
class TProgressProvider : public TPictureProvider {
public:
  // Not owned. It is set after the writer exists, since the writer needs the provider first; while
  // null, Record notes 0.
  const TExportImage* Export = nullptr;
  std::vector<double> Seen;
  // The number of rows let through before the abort: 2 serves two requests and throws on the
  // third.
  size_t AbortAt = SIZE_MAX;

  void GetImageRow(int32_t Row, void* Buffer, bool WithAlpha) override {
    // Recording comes before the row is delivered, so the progress seen does not yet include this
    // row.
    Record();
    TPictureProvider::GetImageRow(Row, Buffer, WithAlpha);
  }
  void GetLayerRow(int32_t Index, int32_t Row, void* Buffer) override {
    Record();
    TPictureProvider::GetLayerRow(Index, Row, Buffer);
  }

private:
  void Record() {
    // The check precedes the push, so after an abort Seen holds exactly AbortAt entries.
    if (Seen.size() == AbortAt) throw EAbort();
    Seen.push_back(Export != nullptr ? Export->GetProgress() : 0.0);
  }
};

struct TFormatCase {
  TExportFormat Format;
  bool SaveTransparency;
  bool SaveLayers;
};

// Shared by the progress, empty size and abort tests. TIFF and Photoshop appear twice because
// their options change what is written.
const TFormatCase FormatCases[] = {
    {efBitmap, false, false}, {efTarga, true, false},    {efTIFF, false, false},
    {efTIFF, true, false},    {efPhotoshop, true, true}, {efPhotoshop, false, false},
};

TEST(ExportFormats, FileProgressRisesByOneStepPerRow) {
  for (const TFormatCase& Case : FormatCases) {
    SCOPED_TRACE(testing::Message() << GetExportFormatInfo(Case.Format).Name << (Case.SaveLayers ? " layers" : ""));
    TProgressProvider Provider;
    Provider.Image = PatternPicture(9, 4);
    Provider.Layers.push_back({nullptr, PatternPicture(9, 4)});
    TMemoryStream Stream;
    std::unique_ptr<TExportImage> Image = CreateExportImageForStream(&Provider, Stream, Case.Format);
    Provider.Export = Image.get();
    Image->SetWidth(9);
    Image->SetHeight(4);
    Image->GetSettings().SaveTransparency = Case.SaveTransparency;
    Image->GetSettings().SaveLayers = Case.SaveLayers;
    // One layer whose properties come from a test layer.
    TTestTree Tree;
    if (Case.SaveLayers) {
      Provider.Layers[0].Item = Tree.AddLayer(Tree.Layers, 0, "Layer");
      Image->SetLayerCount(1);
    }
    Image->Run();
    // The total is taken from the requests themselves, so merged rows and layer rows count alike.
    // Four requests must see 0, 0.25, 0.5 and 0.75.
    const size_t Rows = Provider.Seen.size();
    ASSERT_GT(Rows, 0u);
    for (size_t K = 0; K < Rows; ++K) EXPECT_DOUBLE_EQ(Provider.Seen[K], double(K) / double(Rows)) << K;
    EXPECT_EQ(Image->GetProgress(), 1.0);
  }
}

TEST(ExportFormats, EmptyAndNegativeSizesAskForNoRows) {
  for (const TFormatCase& Case : FormatCases) {
    for (int32_t Size : {0, -5}) {
      SCOPED_TRACE(testing::Message() << GetExportFormatInfo(Case.Format).Name << " " << Size);
      TNoRowsProvider Provider;
      TMemoryStream Stream;
      std::unique_ptr<TExportImage> Image = CreateExportImageForStream(&Provider, Stream, Case.Format);
      Image->SetWidth(Size);
      Image->SetHeight(Size);
      // The layer count goes to 0 and -5 as well; the provider has no layers to index.
      Image->SetLayerCount(Size);
      Image->GetSettings().SaveLayers = Case.SaveLayers;
      EXPECT_NO_THROW(Image->Run());
    }
  }
}

TEST(ExportFormats, AnAbortMidFileLeavesNoNewFileAndAnEarlierOneAlone) {
  for (const TFormatCase& Case : FormatCases) {
    SCOPED_TRACE(GetExportFormatInfo(Case.Format).Name);
    utils_test::TTempFolder Folder;
    const std::string Fresh = Folder / (std::string("New") + GetExportFormatInfo(Case.Format).Extension);
    const std::string Earlier = Folder / (std::string("Old") + GetExportFormatInfo(Case.Format).Extension);
    utils_test::WriteFile(Earlier, "old");
    for (const std::string& Name : {Fresh, Earlier}) {
      TProgressProvider Provider;
      Provider.Image = PatternPicture(9, 4);
      Provider.AbortAt = 2;
      std::unique_ptr<TExportImage> Image = CreateExportImage(&Provider, Name, Case.Format);
      Image->SetWidth(9);
      Image->SetHeight(4);
      Image->GetSettings().SaveTransparency = Case.SaveTransparency;
      // EAbort must end inside Run, unlike EExportError, which reaches the caller.
      EXPECT_NO_THROW(Image->Run());
      // Two recorded rows of a four-row picture prove that the abort struck partway and that the
      // export did not simply finish.
      EXPECT_EQ(Provider.Seen.size(), 2u);
    }
    EXPECT_FALSE(utils_test::Exists(Fresh));
    EXPECT_EQ(utils_test::ReadFile(Earlier), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.Path()), {}), 1);
  }
}

struct TReaderCase {
  const char* Name;
  const char* Extension;
  bool Transparency;
  TBytes (*Export)(TPictureProvider&, const TExportFields&, TStream*);
};

class ExportFormatsThroughImageMagick : public testing::TestWithParam<TReaderCase> {};

TEST_P(ExportFormatsThroughImageMagick, ReadsTheSourcePixels) {
  const TReaderCase& Case = GetParam();
  TPictureProvider Provider;
  // A width of 37 gives 111 bytes of RGB per row, so the bitmap case also exercises row padding.
  Provider.Image = PatternPicture(37, 5);
  TExportFields Options;
  Options.SaveTransparency = Case.Transparency;
  // The null stream matters: ExportBytes returns bytes only from its own memory stream, not from
  // one passed in.
  TTempFile File(Case.Export(Provider, Options, nullptr), Case.Extension);
  EXPECT_EQ(ReadWithImageMagick(File.Name(), 0), RGBABytes(Provider.Image, Case.Transparency));
}

// The last argument turns Name into part of the test's name, so names must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Formats, ExportFormatsThroughImageMagick,
    testing::Values(TReaderCase{"Bitmap", ".bmp", false, &ExportBytes<TExportBitmapImage>},
                    TReaderCase{"Targa", ".tga", false, &ExportBytes<TExportTargaImage>},
                    TReaderCase{"TargaTransparent", ".tga", true, &ExportBytes<TExportTargaImage>}),
    [](const testing::TestParamInfo<TReaderCase>& Info) { return std::string(Info.param.Name); });

}  // namespace
