#include <tiffio.h>

#include <gtest/gtest.h>

#include "platform/rtl/DateUtils.h"
#include "render/FracExportFormats.h"
#include "tests/render/FracExportFormatsTestSupport.h"

namespace {

using namespace ExportFormatsTest;

enum : uint16_t { Ascii = 2, Short = 3, Long = 4, Rational = 5 };

TExportFields GoldenFields() {
  TExportFields Fields;
  Fields.CreationDate = EncodeDate(2021, 6, 15) + EncodeTime(13, 5, 9, 0);
  return Fields;
}

TEST(ExportTIFF, OneRowKeepsItsStripInsideTheEntries) {
  // 1 x 1 without transparency, an empty author (count 1, the zero byte in
  // the value field) and a comment of three characters stored in its entry.
  TPictureProvider Provider;
  Provider.Image = {1, 1, {{0x11, 0x22, 0x33, 0x44}}};
  TExportFields Fields = GoldenFields();
  Fields.Comment = "abc";
  TExpected E;
  E.Text("II").Le16(42).Le32(8).Le16(16);
  E.Entry(256, Long, 1, 1).Entry(257, Long, 1, 1).Entry(258, Short, 3, 206);
  E.Entry(259, Short, 1, 32773).Entry(262, Short, 1, 2).Entry(273, Long, 1, 248);
  E.Entry(277, Short, 1, 3).Entry(278, Long, 1, 1).Entry(279, Long, 1, 4);
  E.Entry(282, Rational, 1, 212).Entry(283, Rational, 1, 220).Entry(296, Short, 1, 2);
  E.Entry(305, Ascii, 1, 0).Entry(306, Ascii, 20, 228).Entry(315, Ascii, 1, 0);
  E.Entry(33432, Ascii, 4, 'a' | 'b' << 8 | 'c' << 16);
  E.Le32(0);
  ASSERT_EQ(E.Size(), 206u);
  E.Le16(8).Le16(8).Le16(8);
  E.Le32(300000).Le32(1000).Le32(300000).Le32(1000);
  E.Text("2021:06:15 13:05:09").U8(0);
  ASSERT_EQ(E.Size(), 248u);
  E.Bytes({0x02, 0x11, 0x22, 0x33});
  EXPECT_EQ(ExportBytes<TExportTIFFImage>(Provider, Fields), E.Get());
}

TEST(ExportTIFF, TransparencyAddsAlphaAndExtraSamples) {
  // 1 x 2 with transparency: 17 entries, the strip tables after the IFD, an
  // author of odd length padded, odd strips padded.
  TPictureProvider Provider;
  Provider.Image = {1, 2, {{1, 2, 3, 4}, {9, 9, 9, 255}}};
  TExportFields Fields = GoldenFields();
  Fields.SaveTransparency = true;
  Fields.Author = "Anna";
  Fields.Resolution = 72.0004;
  TExpected E;
  E.Text("II").Le16(42).Le32(8).Le16(17);
  E.Entry(256, Long, 1, 1).Entry(257, Long, 1, 2).Entry(258, Short, 4, 218);
  E.Entry(259, Short, 1, 32773).Entry(262, Short, 1, 2).Entry(273, Long, 2, 226);
  E.Entry(277, Short, 1, 4).Entry(278, Long, 1, 1).Entry(279, Long, 2, 234);
  E.Entry(282, Rational, 1, 242).Entry(283, Rational, 1, 250).Entry(296, Short, 1, 2);
  E.Entry(305, Ascii, 1, 0).Entry(306, Ascii, 20, 258).Entry(315, Ascii, 5, 278);
  E.Entry(338, Short, 1, 2).Entry(33432, Ascii, 1, 0);
  E.Le32(0);
  ASSERT_EQ(E.Size(), 218u);
  E.Le16(8).Le16(8).Le16(8).Le16(8);
  E.Le32(284).Le32(290).Le32(5).Le32(4);
  // round(72.0004 x 1000) / 1000.
  E.Le32(72000).Le32(1000).Le32(72000).Le32(1000);
  E.Text("2021:06:15 13:05:09").U8(0);
  E.Text("Anna").U8(0).U8(0);
  ASSERT_EQ(E.Size(), 284u);
  E.Bytes({0x03, 1, 2, 3, 4, 0}).Bytes({0xFE, 9, 0x00, 255});
  EXPECT_EQ(ExportBytes<TExportTIFFImage>(Provider, Fields), E.Get());
}

// The file decoded by libtiff, strip by strip, as RGBA rows (alpha 255 for
// three samples); empty when libtiff refused it.
TBytes ReadWithLibTIFF(const std::string& Name, uint16_t& Samples, std::string& Artist) {
  TIFFSetWarningHandler(nullptr);
  TIFF* Tiff = TIFFOpen(Name.c_str(), "r");
  if (Tiff == nullptr) return {};
  uint32_t Width = 0, Height = 0;
  uint16_t Compression = 0, ExtraCount = 0;
  uint16_t* Extra = nullptr;
  char* Text = nullptr;
  TIFFGetField(Tiff, TIFFTAG_IMAGEWIDTH, &Width);
  TIFFGetField(Tiff, TIFFTAG_IMAGELENGTH, &Height);
  TIFFGetField(Tiff, TIFFTAG_SAMPLESPERPIXEL, &Samples);
  TIFFGetField(Tiff, TIFFTAG_COMPRESSION, &Compression);
  EXPECT_EQ(Compression, COMPRESSION_PACKBITS);
  if (TIFFGetField(Tiff, TIFFTAG_EXTRASAMPLES, &ExtraCount, &Extra)) {
    EXPECT_EQ(ExtraCount, 1);
    EXPECT_EQ(Extra[0], EXTRASAMPLE_UNASSALPHA);
  }
  Artist = TIFFGetField(Tiff, TIFFTAG_ARTIST, &Text) ? Text : "(none)";
  TBytes Out;
  std::vector<uint8_t> Row(static_cast<size_t>(TIFFScanlineSize(Tiff)));
  for (uint32_t Y = 0; Y < Height; ++Y) {
    if (TIFFReadScanline(Tiff, Row.data(), Y, 0) < 0) {
      TIFFClose(Tiff);
      return {};
    }
    for (uint32_t X = 0; X < Width; ++X) {
      const uint8_t* P = Row.data() + X * Samples;
      Out.insert(Out.end(), {P[0], P[1], P[2], Samples == 4 ? P[3] : uint8_t(255)});
    }
  }
  TIFFClose(Tiff);
  return Out;
}

TEST(ExportTIFF, LibTIFFReadsTheSourcePixels) {
  struct TCase {
    int32_t Width, Height;
    bool Transparency;
    const char* Author;
  };
  const TCase Cases[] = {
      {37, 5, false, "Anna Maria"},
      {37, 5, true, ""},
      {300, 1, true, "Al"},
      {1, 9, false, "Bob"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Width << " x " << Case.Height << (Case.Transparency ? " alpha" : ""));
    TPictureProvider Provider;
    Provider.Image = PatternPicture(Case.Width, Case.Height);
    TExportFields Fields;
    Fields.SaveTransparency = Case.Transparency;
    Fields.Author = Case.Author;
    Fields.Comment = "Line one\rline two";
    TTempFile File(ExportBytes<TExportTIFFImage>(Provider, Fields), ".tif");
    uint16_t Samples = 0;
    std::string Artist;
    EXPECT_EQ(ReadWithLibTIFF(File.Name(), Samples, Artist), RGBABytes(Provider.Image, Case.Transparency));
    EXPECT_EQ(Samples, Case.Transparency ? 4 : 3);
    EXPECT_EQ(Artist, Case.Author);
    // tiffinfo walks every tag and strip without a complaint.
    bool Ok;
    std::string Info = RunCommand("tiffinfo -D '" + File.Name() + "' 2>&1", Ok);
    EXPECT_TRUE(Ok) << Info;
    EXPECT_EQ(Info.find("arning"), std::string::npos) << Info;
    EXPECT_EQ(Info.find("rror"), std::string::npos) << Info;
  }
}

TEST(ExportTIFF, RefusesAnOffsetPastFourGiB) {
  TPictureProvider Provider;
  Provider.Image = PatternPicture(100, 50);
  // Where the first strip of this image begins (no transparency, empty texts
  // but the date): header and IFD, BitsPerSample, both tables, resolutions,
  // the date.
  const int64_t FirstStrip = 206 + 6 + 2 * 50 * 4 + 16 + 20;
  // Room left below 4 GiB when the strips begin; 50 strips need about 15000.
  for (int64_t Room : {int64_t{0}, int64_t{10}, int64_t{5000}}) {
    SCOPED_TRACE(Room);
    TFarStream Stream;
    Stream.JumpAt = FirstStrip;
    Stream.Jump = 0xFFFFFFFF - FirstStrip - Room;
    Provider.RowsRead = 0;
    EXPECT_THROW(ExportBytes<TExportTIFFImage>(Provider, {}, &Stream), EExportError);
    // The writer stops at the first strip that would pass the limit.
    EXPECT_LT(Provider.RowsRead, 50);
  }
  TFarStream Stream;
  Stream.JumpAt = FirstStrip;
  Stream.Jump = 0xFFFFFFFF - FirstStrip - 20000;
  EXPECT_NO_THROW(ExportBytes<TExportTIFFImage>(Provider, {}, &Stream));
}

}  // namespace
