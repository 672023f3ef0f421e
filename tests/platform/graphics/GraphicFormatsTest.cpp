/*
 * Checks how bitmaps, icons, cursors and pictures read and write their file formats, with input
 * built byte by byte in memory. FmtPut16 and FmtPut32 write the fields, FmtInfoHeader and FmtRows
 * build the parts that BMP files and icon images share, and FmtBmp and FmtIcon assemble whole
 * files. FmtLoad feeds such bytes to a graphic, and FmtMessage turns an expected failure into
 * text. Several damaged inputs patch bytes of a sound file at fixed offsets, so a change of layout
 * in the builders must move those offsets too.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"

namespace {

using TFormatBytes = std::vector<uint8_t>;

// Low byte first, as both formats store numbers; bits above the lowest 16 are dropped, which lets
// callers pass wider values.
void FmtPut16(TFormatBytes& B, uint32_t V) {
  B.push_back(uint8_t(V));
  B.push_back(uint8_t(V >> 8));
}
void FmtPut32(TFormatBytes& B, uint32_t V) {
  FmtPut16(B, V & 0xFFFF);
  FmtPut16(B, V >> 16);
}

// An info header of 40 bytes.
void FmtInfoHeader(TFormatBytes& B, int32_t W, int32_t H, int Bits, uint32_t Compression, uint32_t Colors) {
  FmtPut32(B, 40);
  FmtPut32(B, uint32_t(W));
  // A negative height becomes its two's complement here, which is how a BMP marks rows stored
  // top-down.
  FmtPut32(B, uint32_t(H));
  FmtPut16(B, 1);
  FmtPut16(B, uint32_t(Bits));
  FmtPut32(B, Compression);
  FmtPut32(B, 0);
  FmtPut32(B, 0);
  FmtPut32(B, 0);
  FmtPut32(B, Colors);
  FmtPut32(B, 0);
}

// The rows of Pixels (TAlphaColor words, or palette indexes for <= 8 bits)
// as stored: bottom-up unless TopDown, each padded to 4 bytes.
void FmtRows(TFormatBytes& B, const std::vector<std::vector<uint32_t>>& Rows, int Bits, bool TopDown) {
  for (size_t I = 0; I < Rows.size(); ++I) {
    const auto& Row = Rows[TopDown ? I : Rows.size() - 1 - I];
    // Rounds the bits up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, so 3 words or 12
    // bytes, the last 3 of them zero padding.
    TFormatBytes Line((Row.size() * size_t(Bits) + 31) / 32 * 4, 0);
    for (size_t X = 0; X < Row.size(); ++X) {
      const uint32_t V = Row[X];
      if (Bits <= 8) {
        const size_t Bit = X * size_t(Bits);
        // The leftmost pixel takes the highest bits: at 4 bits, pixel 0 shifts by 4 and pixel 1 by
        // 0. An index must fit in Bits, or it spills into its neighbour.
        Line[Bit / 8] |= uint8_t(V << (8 - Bits - Bit % 8));
      } else {
        uint8_t* Q = Line.data() + X * size_t(Bits / 8);
        // TAlphaColor keeps red in its low byte while the file wants blue, green, red, so FmtRed
        // (0xFF0000FF) is stored as 00 00 FF. Alpha is kept at 32 bits only.
        Q[0] = uint8_t(V >> 16);
        Q[1] = uint8_t(V >> 8);
        Q[2] = uint8_t(V);
        if (Bits == 32) Q[3] = uint8_t(V >> 24);
      }
    }
    B.insert(B.end(), Line.begin(), Line.end());
  }
}

// Builds everything after the 14-byte file header first, because that header needs the total size
// and the pixel offset. Rows must not be empty, and its first row sets the width.
TFormatBytes FmtBmp(const std::vector<std::vector<uint32_t>>& Rows, int Bits, const std::vector<uint32_t>& Palette,
                    bool TopDown = false) {
  TFormatBytes Body;
  const int32_t W = int32_t(Rows[0].size()), H = int32_t(Rows.size());
  FmtInfoHeader(Body, W, TopDown ? -H : H, Bits, 0, uint32_t(Palette.size()));
  // Swaps red and blue and drops alpha, so the fourth byte of an entry is 0: FmtRed goes out as 00
  // 00 FF 00.
  for (uint32_t C : Palette) FmtPut32(Body, (C & 0xFF) << 16 | (C & 0xFF00) | ((C >> 16) & 0xFF));
  // Must be taken before the rows are appended, while Body holds just the header and palette: with
  // two colours it is 14 + 40 + 8 = 62.
  const uint32_t PixelsAt = uint32_t(14 + Body.size());
  FmtRows(Body, Rows, Bits, TopDown);
  TFormatBytes B = {'B', 'M'};
  FmtPut32(B, uint32_t(14 + Body.size()));
  FmtPut32(B, 0);
  FmtPut32(B, PixelsAt);
  B.insert(B.end(), Body.begin(), Body.end());
  return B;
}

// Copies row by row, since a row in memory can be longer than its pixels, and gives one top-down
// list without the padding.
std::vector<uint32_t> FmtPixels(TBitmap& B) {
  std::vector<uint32_t> R;
  for (int32_t Y = 0; Y < B.GetHeight(); ++Y) R.insert(R.end(), B.GetScanLine(Y), B.GetScanLine(Y) + B.GetWidth());
  return R;
}

template <class TGraphicClass>
void FmtLoad(TGraphicClass& G, const TFormatBytes& Bytes) {
  TMemoryStream S;
  S.WriteBuffer(Bytes.data(), int64_t(Bytes.size()));
  // Writing leaves the position at the end, so without this the graphic would find nothing to
  // read.
  S.SetPosition(0);
  G.LoadFromStream(S);
}

// Catches TException alone: another exception type escapes and fails the test, and a load that
// succeeds gives a text that matches no expected message.
template <class TException>
std::string FmtMessage(TGraphic& G, const TFormatBytes& Bytes) {
  try {
    FmtLoad(G, Bytes);
  } catch (const TException& E) {
    return E.what();
  }
  return "no error";
}

// Alpha is the top byte, then blue, green and red, so FmtBlue has its FF just below the alpha.
constexpr uint32_t FmtRed = 0xFF0000FFu, FmtGreen = 0xFF00FF00u, FmtBlue = 0xFFFF0000u;
constexpr uint32_t FmtWhite = 0xFFFFFFFFu, FmtBlack = 0xFF000000u;

}  // namespace

TEST(GraphicFormatsTest, BmpOfEveryDepthReadsAndSurvivesAWriteAndRead) {
  // Stored and Expected both list the top row first, whatever order the file uses. Up to 8 bits
  // Stored holds palette indexes, so {0, 1, 2} at 4 bits must come back as red, green, blue. The
  // 32-bit case has alpha 0x80 and 0 to show that alpha survives.
  const struct {
    int Bits;
    TPixelFormat Format;
    std::vector<uint32_t> Palette;
    std::vector<std::vector<uint32_t>> Stored;
    bool TopDown;
    std::vector<uint32_t> Expected;
  } Cases[] = {
      {1, pf1bit, {FmtBlack, FmtWhite}, {{0, 1, 1}, {1, 0, 0}}, false, {FmtBlack, FmtWhite, FmtWhite, FmtWhite, FmtBlack, FmtBlack}},
      {4, pf4bit, {FmtRed, FmtGreen, FmtBlue}, {{0, 1, 2}, {2, 1, 0}}, false, {FmtRed, FmtGreen, FmtBlue, FmtBlue, FmtGreen, FmtRed}},
      {8, pf8bit, {FmtRed, FmtGreen, FmtBlue}, {{2, 2, 1}, {0, 1, 2}}, true, {FmtBlue, FmtBlue, FmtGreen, FmtRed, FmtGreen, FmtBlue}},
      {24, pf24bit, {}, {{FmtRed, 0xFF123456u, FmtBlue}, {FmtGreen, FmtWhite, FmtBlack}}, false,
       {FmtRed, 0xFF123456u, FmtBlue, FmtGreen, FmtWhite, FmtBlack}},
      {32, pf32bit, {}, {{0x80123456u, FmtBlue, FmtRed}, {FmtGreen, 0x00FFFFFFu, FmtBlack}}, false,
       {0x80123456u, FmtBlue, FmtRed, FmtGreen, 0x00FFFFFFu, FmtBlack}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Bits);
    TBitmap B;
    FmtLoad(B, FmtBmp(Case.Stored, Case.Bits, Case.Palette, Case.TopDown));
    EXPECT_EQ(B.GetWidth(), 3);
    EXPECT_EQ(B.GetHeight(), 2);
    EXPECT_EQ(B.GetPixelFormat(), Case.Format);
    EXPECT_EQ(FmtPixels(B), Case.Expected);
    // The image shows the loaded pixels although the test never calls Changed, so loading has to
    // do the announcing itself.
    EXPECT_EQ(B.GetImage().Pixels, Case.Expected);  // announced
    TMemoryStream Saved;
    B.SaveToStream(Saved);
    Saved.SetPosition(0);
    TBitmap Again;
    Again.LoadFromStream(Saved);
    EXPECT_EQ(Again.GetPixelFormat(), Case.Format);
    EXPECT_EQ(FmtPixels(Again), Case.Expected);
  }
}

TEST(GraphicFormatsTest, BmpOfTooManyColoursForItsDepthSavesAs24Bit) {
  TBitmap B;
  B.SetSize(3, 1);
  // One bit allows two palette entries and the row gets three colours, so keeping this format
  // would lose one. The writer has to choose a deeper format rather than change a pixel.
  B.SetPixelFormat(pf1bit);
  B.GetScanLine(0)[0] = FmtRed;
  B.GetScanLine(0)[1] = FmtGreen;
  B.GetScanLine(0)[2] = FmtBlue;
  TMemoryStream S;
  B.SaveToStream(S);
  S.SetPosition(0);
  TBitmap Again;
  Again.LoadFromStream(S);
  EXPECT_EQ(Again.GetPixelFormat(), pf24bit);
  EXPECT_EQ(FmtPixels(Again), (std::vector<uint32_t>{FmtRed, FmtGreen, FmtBlue}));
}

TEST(GraphicFormatsTest, BrokenBmpFailsAndKeepsTheBitmap) {
  // 62 bytes: 54 of headers, then one row of 6 pixel bytes and 2 of padding. The offsets patched
  // below count from the file's start, with the info header at 14.
  const TFormatBytes Good = FmtBmp({{FmtRed, FmtGreen}}, 24, {});
  TFormatBytes NoMagic = Good;
  NoMagic[0] = 'X';
  TFormatBytes Huge;  // 100000 x 100000 with no pixels behind it
  {
    Huge = {'B', 'M'};
    FmtPut32(Huge, 0);
    FmtPut32(Huge, 0);
    FmtPut32(Huge, 54);
    FmtInfoHeader(Huge, 100000, 100000, 32, 0, 0);
  }
  TFormatBytes Wide = Huge;  // sides allowed, pixels more than the data
  // Width is the four bytes from 18 and height the four from 22, low byte first, so 00 40 00 00
  // reads as 0x4000. The pixels would need 1 GiB, which the reader has to refuse by comparing with
  // the data present.
  Wide[18] = 0x00;
  Wide[19] = 0x40;  // width 16384
  Wide[20] = Wide[21] = 0;
  Wide[22] = 0x00;
  Wide[23] = 0x40;  // height 16384
  Wide[24] = Wide[25] = 0;
  TFormatBytes Short = Good;
  // Two bytes would take only the row's padding; the third cuts into the last pixel.
  Short.resize(Short.size() - 3);
  TFormatBytes BadDepth = Good;
  // The depth field, at 14 + 14; 16 is not among the depths the reader accepts.
  BadDepth[28] = 16;
  TFormatBytes ManyColours = FmtBmp({{0, 1}}, 1, {FmtBlack, FmtWhite});
  // The count of palette colours, at 14 + 32; one bit can address no more than two.
  ManyColours[46] = 3;  // three colours in a 1-bit palette
  TFormatBytes Rle = Good;
  // The compression field, at 14 + 16; anything but uncompressed rows is refused here.
  Rle[30] = 1;
  for (const TFormatBytes* Bad : {&NoMagic, &Huge, &Wide, &Short, &BadDepth, &ManyColours, &Rle}) {
    TBitmap B;
    B.SetSize(1, 1);
    // A known pixel, so that the checks below can tell an untouched bitmap from one cleared or
    // resized before the failure.
    B.GetScanLine(0)[0] = 7;
    EXPECT_EQ(FmtMessage<EInvalidGraphic>(B, *Bad), "Bitmap image is not valid") << (Bad - &NoMagic);
    EXPECT_EQ(B.GetWidth(), 1);
    EXPECT_EQ(B.GetScanLine(0)[0], 7u);
  }
  TBitmap B;
  // Ten bytes end inside the 14-byte file header and twenty inside the info header. Running out
  // there is a read error, unlike missing pixels, which make the image invalid.
  EXPECT_EQ(FmtMessage<EReadError>(B, TFormatBytes(Good.begin(), Good.begin() + 10)), "Stream read error");
  EXPECT_EQ(FmtMessage<EReadError>(B, TFormatBytes(Good.begin(), Good.begin() + 20)), "Stream read error");
}

namespace {

// One icon image: info header with doubled height, palette, colour rows, AND mask.
TFormatBytes FmtIconImage(int32_t Size, int Bits, const std::vector<uint32_t>& Palette,
                          const std::vector<std::vector<uint32_t>>& Rows,
                          const std::vector<std::vector<uint32_t>>& Mask) {
  TFormatBytes B;
  // The height counts the colour rows and the mask rows together, so a 32-pixel image states 64.
  FmtInfoHeader(B, Size, Size * 2, Bits, 0, uint32_t(Palette.size()));
  for (uint32_t C : Palette) FmtPut32(B, (C & 0xFF) << 16 | (C & 0xFF00) | ((C >> 16) & 0xFF));
  FmtRows(B, Rows, Bits, false);
  FmtRows(B, Mask, 1, false);
  return B;
}

// Lays out a 6-byte header, one 16-byte directory entry per image, then the images back to back.
// Spots is either empty or holds one point for each image.
TFormatBytes FmtIcon(uint16_t Type, const std::vector<TFormatBytes>& Images, const std::vector<TPoint>& Spots = {}) {
  TFormatBytes B;
  FmtPut16(B, 0);
  FmtPut16(B, Type);
  FmtPut16(B, uint32_t(Images.size()));
  // The first image starts right after the directory, at 6 + 32 = 38 for two images; each later
  // one starts where the one before ends.
  uint32_t Offset = uint32_t(6 + 16 * Images.size());
  for (size_t I = 0; I < Images.size(); ++I) {
    // The entry's side and colour fields stay 0, so the sizes the tests expect have to come from
    // each image's own info header.
    B.insert(B.end(), {0, 0, 0, 0});
    // These two fields hold planes and depth in an icon but the hot spot in a cursor.
    FmtPut16(B, Spots.empty() ? 1 : uint32_t(Spots[I].X));
    FmtPut16(B, Spots.empty() ? 32 : uint32_t(Spots[I].Y));
    FmtPut32(B, uint32_t(Images[I].size()));
    FmtPut32(B, Offset);
    Offset += uint32_t(Images[I].size());
  }
  for (const auto& Image : Images) B.insert(B.end(), Image.begin(), Image.end());
  return B;
}

// The form definitions' icon: 32 x 32 at 8 bits (left half masked out) and
// 64 x 64 at 32 bits (alpha 0x80 everywhere, its mask all set and ignored).
TFormatBytes FmtFormIcon() {
  // Each pixel is index 1, green, and a mask bit of 1 leaves the background showing, here in
  // columns 0 to 15.
  std::vector<std::vector<uint32_t>> Rows8(32, std::vector<uint32_t>(32, 1)), Mask8(32, std::vector<uint32_t>(32, 0));
  for (auto& Row : Mask8)
    for (int X = 0; X < 16; ++X) Row[size_t(X)] = 1;
  std::vector<std::vector<uint32_t>> Rows32(64, std::vector<uint32_t>(64, 0x800000FFu)),
      Mask32(64, std::vector<uint32_t>(64, 1));
  return FmtIcon(1, {FmtIconImage(32, 8, {FmtBlack, FmtGreen}, Rows8, Mask8),
                     FmtIconImage(64, 32, {}, Rows32, Mask32)});
}

}  // namespace

TEST(GraphicFormatsTest, IconWithAn8BitAndA32BitImage) {
  TIcon Icon;
  FmtLoad(Icon, FmtFormIcon());
  ASSERT_EQ(Icon.GetImages().size(), 2u);
  EXPECT_FALSE(Icon.IsCursor());
  // The second argument is the scale: 32 at scale 2 asks for 64 pixels. A size above both images,
  // such as 200, gets the larger one.
  EXPECT_EQ(Icon.FindImage(32, 1)->Bitmap->GetWidth(), 32);
  EXPECT_EQ(Icon.FindImage(32, 2)->Bitmap->GetWidth(), 64);
  EXPECT_EQ(Icon.FindImage(200, 1)->Bitmap->GetWidth(), 64);
  EXPECT_EQ(Icon.GetWidth(), 32);

  // Scale 1: the 8-bit image, its masked half leaves the white alone.
  TBitmap Target;
  Target.SetSize(32, 32);
  Target.GetCanvas().FillRect(Rect(0, 0, 32, 32), clWhite);
  Icon.Draw(Target.GetCanvas(), Rect(0, 0, 32, 32));
  EXPECT_EQ(Target.GetScanLine(5)[3], FmtWhite);
  EXPECT_EQ(Target.GetScanLine(5)[20], FmtGreen);
  // Scale 2: the 32-bit image at half alpha over white.
  TBitmap Retina;
  Retina.SetSize(64, 64);
  Retina.GetCanvas().FillRect(Rect(0, 0, 64, 64), clWhite);
  // Now the 32-unit rectangle below covers all 64 pixels, which makes the icon pick its 64-pixel
  // image.
  Retina.SetScaleFactor(2);
  Icon.Draw(Retina.GetCanvas(), Rect(0, 0, 32, 32));
  // Red at alpha 128 over white keeps red at 255 and leaves green at 255 - 128 = 127; the
  // tolerance of 2 allows for rounding.
  const uint32_t P = Retina.GetScanLine(10)[10];
  EXPECT_EQ(P & 0xFF, 0xFFu);
  EXPECT_NEAR(double((P >> 8) & 0xFF), 127, 2);

  TMemoryStream Saved;
  Icon.SaveToStream(Saved);
  // Byte for byte the same, including the zero side fields of the directory.
  EXPECT_EQ(Saved.GetBytes(), FmtFormIcon());
}

namespace {

// Keeps one entry per call, so a test can check both the number and the order of the
// notifications.
struct TFmtChangeLog : public TObject {
  std::vector<TObject*> Senders;
  void Changed(TObject* Sender) { Senders.push_back(Sender); }
};

}  // namespace

// Whoever holds an icon (a picture, the tray) hears of a new content: a load
// that succeeded, a copy; a failed load keeps the content and is silent.
TEST(GraphicFormatsTest, IconTellsLoadsAndCopies) {
  TFmtChangeLog Log;
  TIcon Icon;
  Icon.OnChange = TNotifyEvent(&Log, &TFmtChangeLog::Changed);
  FmtLoad(Icon, FmtFormIcon());
  EXPECT_EQ(Log.Senders, std::vector<TObject*>{&Icon});
  // A directory with no images is refused; the log and the two images loaded before must stay as
  // they were.
  EXPECT_EQ(FmtMessage<EInvalidGraphic>(Icon, FmtIcon(1, {})), "Icon image is not valid");
  EXPECT_EQ(Log.Senders.size(), 1u);
  EXPECT_EQ(Icon.GetImages().size(), 2u);

  TIcon Copy;
  Copy.OnChange = TNotifyEvent(&Log, &TFmtChangeLog::Changed);
  Copy.Assign(&Icon);
  EXPECT_EQ(Log.Senders, (std::vector<TObject*>{&Icon, &Copy}));
  EXPECT_TRUE(Copy.Equals(&Icon));
  ASSERT_EQ(Copy.GetImages().size(), 2u);
  EXPECT_EQ(Copy.FindImage(200, 1)->Bitmap->GetScanLine(3)[3], Icon.FindImage(200, 1)->Bitmap->GetScanLine(3)[3]);
  // A copy of an empty icon empties it.
  Copy.Assign(std::make_unique<TIcon>().get());
  // The source was destroyed at the end of the statement above, so the copy cannot lean on it.
  // That assignment also accounts for the third notification.
  EXPECT_TRUE(Copy.GetEmpty());
  EXPECT_EQ(Log.Senders.size(), 3u);
}

TEST(GraphicFormatsTest, CursorKeepsItsHotSpot) {
  std::vector<std::vector<uint32_t>> Rows(2, std::vector<uint32_t>(2, 0)), Mask(2, std::vector<uint32_t>(2, 0));
  TIcon Cursor;
  // Type 2 makes it a cursor, and the point replaces the 1 and 32 that FmtIcon would otherwise
  // write.
  FmtLoad(Cursor, FmtIcon(2, {FmtIconImage(2, 1, {FmtBlack, FmtWhite}, Rows, Mask)}, {Point(1, 0)}));
  EXPECT_TRUE(Cursor.IsCursor());
  EXPECT_EQ(Cursor.GetHotSpot(), Point(1, 0));
}

TEST(GraphicFormatsTest, BrokenIconsAreNotValid) {
  const TFormatBytes Good = FmtFormIcon();
  TFormatBytes NoImages = FmtIcon(1, {});
  TFormatBytes WrongType = Good;
  WrongType[2] = 3;
  TFormatBytes ManyEntries = Good;
  ManyEntries[4] = ManyEntries[5] = 0xFF;
  TFormatBytes OffsetBeyond = Good;
  // The top byte of the first entry's offset, turning 38 into 0x7F000026, far past the end.
  OffsetBeyond[6 + 12 + 3] = 0x7F;
  TFormatBytes HugeImage = Good;
  // The first image claims 40000 x 40000.
  const size_t First = 6 + 32;
  // Width 0x9C40 is 40000, and height 0x013880 is 80000 because it includes the mask rows.
  HugeImage[First + 4] = 0x40;
  HugeImage[First + 5] = 0x9C;
  HugeImage[First + 8] = 0x80;
  HugeImage[First + 9] = 0x38;
  HugeImage[First + 10] = 0x01;
  // Keeps the whole directory and ends inside the first image, which runs from 38 to 1238.
  TFormatBytes Truncated(Good.begin(), Good.begin() + 100);
  for (const TFormatBytes* Bad : {&NoImages, &WrongType, &OffsetBeyond, &HugeImage, &Truncated}) {
    TIcon Icon;
    EXPECT_EQ(FmtMessage<EInvalidGraphic>(Icon, *Bad), "Icon image is not valid") << (Bad - &NoImages);
  }
  TIcon Icon;
  EXPECT_EQ(FmtMessage<EInvalidGraphic>(Icon, {}), "Icon image is not valid");
  // A count beyond the directory present reads entries out of the first
  // image's bytes (one more) or past the end (65535), as a short stream does.
  TFormatBytes OneMore = Good;
  // The third entry then overlays the first image's info header: its height 64 is read as the
  // size, and its planes and depth, 1 and 8, as the offset 0x00080001, or 524289, in a file of
  // 18174 bytes.
  OneMore[4] = 3;
  for (const TFormatBytes* Bad : {&ManyEntries, &OneMore})
    EXPECT_EQ(FmtMessage<EReadError>(Icon, *Bad), "Stream read error") << (Bad == &OneMore);
  EXPECT_TRUE(Icon.GetImages().empty());
}

namespace {

// A graphic registered for the test: remembers what it was given.
class TFmtTestGraphic : public TGraphic {
public:
  int32_t GetWidth() const override { return 1; }
  int32_t GetHeight() const override { return 1; }
  void Draw(TCanvas&, const TRect&) override {}
  // Takes just the first byte, so after loading a BMP file Tag is 'B', which proves that this
  // class did the reading.
  void LoadFromStream(TStream& Stream) override { Tag = Stream.ReadValue<uint8_t>(); }
  void SaveToStream(TStream& Stream) override { Stream.WriteValue(Tag); }
  uint8_t Tag = 0;
};

}  // namespace

TEST(GraphicFormatsTest, PictureFindsFormatsByExtensionAndClassName) {
  // The process id keeps test processes running at the same time out of each other's files.
  const std::filesystem::path Dir = std::filesystem::temp_directory_path() / ("kx_vcl_picture_" + std::to_string(getpid()));
  std::filesystem::create_directories(Dir);
  const TFormatBytes Bmp = FmtBmp({{FmtRed}}, 24, {});
  {
    TMemoryStream S;
    S.WriteBuffer(Bmp.data(), int64_t(Bmp.size()));
    S.SaveToFile((Dir / "a.BMP").string());
    // Sound BMP bytes under an unknown extension: the refusal below shows that the name decides,
    // not the content. The upper-case name beside it shows that case does not matter.
    S.SaveToFile((Dir / "a.xyz").string());
    S.SaveToFile((Dir / "b.bmp").string());
  }
  TPicture Picture;
  Picture.LoadFromFile((Dir / "a.BMP").string());
  ASSERT_NE(dynamic_cast<TBitmap*>(Picture.GetGraphic()), nullptr);
  EXPECT_EQ(Picture.GetBitmap().GetScanLine(0)[0], FmtRed);
  try {
    Picture.LoadFromFile((Dir / "a.xyz").string());
    ADD_FAILURE();
  } catch (const EInvalidGraphic& E) {
    EXPECT_STREQ(E.what(), "Unknown picture file extension (.xyz)");
  }
  EXPECT_NE(dynamic_cast<TBitmap*>(Picture.GetGraphic()), nullptr);

  // The last registered format for an extension wins; class names are exact.
  TPicture::RegisterFileFormat("bmp", "Test", "TFmtTestGraphic", [] { return std::unique_ptr<TGraphic>(new TFmtTestGraphic); });
  Picture.LoadFromFile((Dir / "b.bmp").string());
  ASSERT_NE(dynamic_cast<TFmtTestGraphic*>(Picture.GetGraphic()), nullptr);
  EXPECT_EQ(static_cast<TFmtTestGraphic*>(Picture.GetGraphic())->Tag, 'B');
  EXPECT_EQ(TPicture::CreateGraphic("tfmttestgraphic"), nullptr);
  // Gives "bmp" back to TBitmap, as the next load shows; left registered, the test class would
  // also take the .bmp files of later tests in this process.
  TPicture::UnregisterGraphicClass("TFmtTestGraphic");
  Picture.LoadFromFile((Dir / "b.bmp").string());
  EXPECT_NE(dynamic_cast<TBitmap*>(Picture.GetGraphic()), nullptr);
  std::filesystem::remove_all(Dir);

  // "Data": the class name, then a bitmap's byte count and its BMP file.
  TMemoryStream Data;
  Picture.WriteData(Data);
  // One length byte and 7 letters put the count at 8, and its 4 bytes put the BMP file at 12.
  EXPECT_EQ(Data.GetBytes()[0], 7);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data.GetMemory()) + 1, 7), "TBitmap");
  uint32_t Count = 0;
  std::memcpy(&Count, Data.GetMemory() + 8, 4);
  EXPECT_EQ(int64_t(Count), Data.GetSize() - 12);
  EXPECT_EQ(Data.GetBytes()[12], 'B');
  Data.SetPosition(0);
  TPicture Copy;
  Copy.ReadData(Data);
  EXPECT_EQ(Copy.GetBitmap().GetScanLine(0)[0], FmtRed);
  TMemoryStream Unknown;
  // Only a length and a name, with nothing after them. Copy still holds a bitmap, so the read has
  // to drop it.
  Unknown.WriteValue(uint8_t(3));
  Unknown.WriteBuffer("TXy", 3);
  Unknown.SetPosition(0);
  // A class name that no format has leaves the picture empty.
  Copy.ReadData(Unknown);
  EXPECT_EQ(Copy.GetGraphic(), nullptr);
}
