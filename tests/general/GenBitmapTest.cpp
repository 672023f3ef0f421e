/*
 * Checks a bitmap whose pixels are written straight into memory and announced later: writes stay
 * pending until a flush raises the backing bitmap's change count by one, and drawing flushes
 * first. A canvas that only records its calls stands in for real output. The resource tests build
 * bitmap files in memory, store them in the main module's Resources folder and load them by name.
 */
#include "general/GenBitmap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "Cocoa/OVBase.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"

namespace fs = std::filesystem;

namespace {

// Records draws.
class TRecordingCanvas : public TCanvas {
public:
  // Adds one entry to each list per call, so the same index in all three belongs to the same draw.
  // An empty image is recorded as pixel 0.
  void DrawImage(const TRect& Dest, const TBitmapImage& Image, const TRect& Source) override {
    Dests.push_back(Dest);
    Sources.push_back(Source);
    FirstPixels.push_back(Image.Pixels.empty() ? 0 : Image.Pixels[0]);
  }
  std::vector<TRect> Dests, Sources;
  std::vector<uint32_t> FirstPixels;
};

}  // namespace

TEST(GenBitmapTest, UnpackPixels24WidensWithOpaqueAlpha) {
  const uint8_t Source[] = {1, 2, 3, 4, 5, 6};
  // Bytes go from low to high: 1, 2, 3 become 0x030201 below the alpha byte. The third destination
  // word is a sentinel that a count of 2 must leave alone.
  uint32_t Dest[3] = {0, 0, 7};
  UnpackPixels24(Source, Dest, 2);
  EXPECT_EQ(Dest[0], 0xFF030201u);
  EXPECT_EQ(Dest[1], 0xFF060504u);
  EXPECT_EQ(Dest[2], 7u);
}

TEST(GenBitmapTest, RowsAreTopDownWithSixteenByteStride) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(5, 3);
  // 5 pixels x 4 bytes = 20, rounded up to the next multiple of 16; 4 pixels fill 16 exactly.
  EXPECT_EQ(Bitmap.GetRowStride(), 32);
  Bitmap.SetWidth(4);
  EXPECT_EQ(Bitmap.GetRowStride(), 16);
  const TAlphaColor Pixel = 0x11223344;
  Bitmap.WritePixels(3, 2, 1, &Pixel);
  EXPECT_EQ(Bitmap.GetPixel(3, 2), Pixel);
  TAlphaColor Stored;
  // Row 2, column 3 lies at 2 x 16 + 3 x 4 = 44 bytes, counted from the top row.
  std::memcpy(&Stored, Bitmap.GetPixels() + 2 * 16 + 3 * 4, 4);
  EXPECT_EQ(Stored, Pixel);
}

TEST(GenBitmapTest, SameSizeKeepsPixelsAndEmptyMakesWritesNoOps) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(2, 2);
  const TAlphaColor Pixel = 5;
  Bitmap.WritePixels(1, 1, 1, &Pixel);
  TBitmap* Backing = &Bitmap.GetBitmap();
  Bitmap.SetSize(2, 2);
  // The address is compared as well as the pixel: setting the same size must not make a new
  // backing bitmap.
  EXPECT_EQ(&Bitmap.GetBitmap(), Backing);
  EXPECT_EQ(Bitmap.GetPixel(1, 1), Pixel);

  // Announces the earlier write first; left pending, it could raise the count at the last flush
  // and hide what the empty writes do.
  Bitmap.FlushChanges();
  Bitmap.SetSize(0, 0);
  EXPECT_EQ(Bitmap.GetPixels(), nullptr);
  Bitmap.WritePixels(0, 0, 1, &Pixel);
  Bitmap.WritePixelsDoubled(0, 0, 1, &Pixel);
  const int64_t Before = Bitmap.GetBitmap().GetChangeCount();
  Bitmap.FlushChanges();
  EXPECT_EQ(Bitmap.GetBitmap().GetChangeCount(), Before);
}

TEST(GenBitmapTest, AFillCoversTheRectangleOnlyAndCountsAsAWrite) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(4, 3);
  Bitmap.FlushChanges();
  const int64_t Before = Bitmap.GetBitmap().GetChangeCount();
  // Right and bottom are exclusive, so columns 1 and 2 of rows 1 and 2 are filled.
  Bitmap.FillPixels(Rect(1, 1, 3, 3), 7);
  Bitmap.FillPixels(Rect(2, 0, 2, 3), 9);  // empty: nothing
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X)
      EXPECT_EQ(Bitmap.GetPixel(X, Y), X >= 1 && X < 3 && Y >= 1 ? 7u : 0u) << X << "," << Y;
  Bitmap.FlushChanges();
  EXPECT_EQ(Bitmap.GetBitmap().GetChangeCount(), Before + 1);
}

TEST(GenBitmapTest, DoubledWritesFillBlocksAndStayInTheLastRow) {
  TDirectBitmap Bitmap;
  // Three rows, so a doubled write at row 2 has no second row to go to.
  Bitmap.SetSize(4, 3);
  const TAlphaColor Source[] = {1, 2};
  Bitmap.WritePixelsDoubled(0, 0, 2, Source);
  for (int32_t Y = 0; Y < 2; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Bitmap.GetPixel(X, Y), Source[X / 2]) << X << "," << Y;
  const TAlphaColor Last = 9;
  // One source pixel still covers two columns here, but only the one row that is left.
  Bitmap.WritePixelsDoubled(2, 2, 1, &Last);
  EXPECT_EQ(Bitmap.GetPixel(2, 2), Last);
  EXPECT_EQ(Bitmap.GetPixel(3, 2), Last);
  EXPECT_EQ(Bitmap.GetPixel(1, 2), 0u);
  EXPECT_EQ(Bitmap.GetPixel(2, 1), 1u + 1u);  // the row above is untouched
}

TEST(GenBitmapTest, WritesAreAnnouncedOncePerFlush) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  const TAlphaColor Pixel = 0xFF0000FF;
  const int64_t Before = Bitmap.GetBitmap().GetChangeCount();
  Bitmap.WritePixels(0, 0, 1, &Pixel);
  Bitmap.WritePixels(1, 0, 1, &Pixel);
  EXPECT_EQ(Bitmap.GetBitmap().GetChangeCount(), Before);  // not announced before the flush
  TRecordingCanvas Canvas;
  // Draw flushes before it hands over the image, so the canvas already sees the written pixel.
  Bitmap.Draw(Canvas);
  EXPECT_EQ(Bitmap.GetBitmap().GetChangeCount(), Before + 1);
  EXPECT_EQ(Canvas.FirstPixels.at(0), Pixel);
  // Nothing was written since, so a second draw leaves the count as it is.
  Bitmap.Draw(Canvas);
  EXPECT_EQ(Bitmap.GetBitmap().GetChangeCount(), Before + 1);
}

TEST(GenBitmapTest, WriteDuringFlushIsAnnouncedByTheNextFlush) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  const TAlphaColor First = 1;
  Bitmap.WritePixels(0, 0, 1, &First);
  // Runs inside the flush and writes while it is under way; that write must not be lost with the
  // pending mark of the first.
  Bitmap.SetFlushHook([](TDirectBitmap* Self) {
    const TAlphaColor Late = 2;
    Self->WritePixels(1, 0, 1, &Late);
  });
  Bitmap.FlushChanges();
  // Removed so that the next flush has only the late write to announce and does not add another.
  Bitmap.SetFlushHook(nullptr);
  // The late write is still pending: the next flush announces it.
  const int64_t Before = Bitmap.GetBitmap().GetChangeCount();
  Bitmap.FlushChanges();
  EXPECT_EQ(Bitmap.GetBitmap().GetChangeCount(), Before + 1);
  EXPECT_EQ(Bitmap.GetImage().Pixels[1], 2u);
}

TEST(GenBitmapTest, AssignCopiesSizeAndPixels) {
  TDirectBitmap Source, Target;
  Source.SetSize(3, 2);
  const TAlphaColor Pixel = 77;
  Source.WritePixels(2, 1, 1, &Pixel);
  Target.Assign(Source);
  EXPECT_EQ(Target.GetWidth(), 3);
  EXPECT_EQ(Target.GetHeight(), 2);
  EXPECT_EQ(Target.GetPixel(2, 1), Pixel);
  // The image is packed without row padding: row 1, column 2 is word 1 x 3 + 2 = 5, although a row
  // in memory takes 16 bytes.
  EXPECT_EQ(Target.GetImage().Pixels[5], Pixel);
}

TEST(GenBitmapTest, DrawVariantsPlaceSourceAndDestination) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(10, 8);
  TRecordingCanvas Canvas;
  // The rectangle picks the source, and the same rectangle moved by 10, 20 is the destination: 1 +
  // 10 = 11, 2 + 20 = 22.
  Bitmap.DrawOffset(Canvas, Rect(1, 2, 5, 6), 10, 20);
  Bitmap.Draw(Canvas, 3, 4);
  EXPECT_EQ(Canvas.Dests.at(0), Rect(11, 22, 15, 26));
  EXPECT_EQ(Canvas.Sources.at(0), Rect(1, 2, 5, 6));
  EXPECT_EQ(Canvas.Dests.at(1), Rect(3, 4, 13, 12));
  EXPECT_EQ(Canvas.Sources.at(1), Rect(0, 0, 10, 8));
  try {
    TDirectBitmap::RaiseDIBRangeError();
  } catch (const EDIBError& E) {
    EXPECT_EQ(E.GetMessage(), "DIB coordinates outside supported range");
  }
}

// --- bitmap resources -------------------------------------------------------

namespace {

// Low byte first, the order bitmap files use on any machine.
void Put16(std::string& S, uint16_t V) { S.append({char(V & 0xFF), char(V >> 8)}); }
void Put32(std::string& S, uint32_t V) {
  for (int I = 0; I < 4; ++I) S.push_back(char((V >> (8 * I)) & 0xFF));
}

// A bitmap information header (40 bytes).
std::string InfoHeader(int32_t Width, int32_t Height, uint16_t Planes, uint16_t BitCount) {
  std::string S;
  Put32(S, 40);
  Put32(S, uint32_t(Width));
  Put32(S, uint32_t(Height));
  Put16(S, Planes);
  Put16(S, BitCount);
  // The fields so far take 16 bytes; 24 zeros fill the header up to the 40 it announces, which
  // also makes the compression field 0, meaning uncompressed.
  S.append(24, '\0');
  return S;
}

class GenBitmapResourceTest : public testing::Test {
protected:
  void SetUp() override {
    // The resource path comes from the main module, so one is created if the process has none yet.
    if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.tests");
    FResources = CFStringToString(OVModuleGetPath(GetMainInstance())) + "/Resources";
    fs::create_directories(FResources);
    // The process id ends each file name, so processes sharing the folder do not overwrite or
    // remove each other's files.
    FId = std::to_string(getpid());
  }
  void TearDown() override {
    for (const std::string& Name : FCreated) fs::remove(FResources + "/" + Name + ".bmp");
    // The folder stays: test processes running side by side share it, and one
    // that removed it could do so between another's SetUp and its writes.
  }
  // Stores the resource and answers its name.
  std::string Resource(const std::string& Name, const std::string& Data) {
    const std::string Full = Name + FId;
    std::ofstream(FResources + "/" + Full + ".bmp", std::ios::binary) << Data;
    FCreated.push_back(Full);
    return Full;
  }
  std::string FResources, FId;
  std::vector<std::string> FCreated;
};

}  // namespace

TEST_F(GenBitmapResourceTest, ReadsBottomUpRowsPaddedToFourBytes) {
  // 3 x 2 pixels: rows of 9 bytes padded to 12, the first row the bottom one.
  std::string Rows;
  for (int Row = 0; Row < 2; ++Row) {
    // Stored as blue, green, red. Blue is 10 x row + column, so every pixel shows where it came
    // from.
    for (int X = 0; X < 3; ++X) Rows.append({char(10 * Row + X), char(20), char(30)});
    // Padding that is not zero, so reading it as pixels would show up in the colours.
    Rows.append(3, '\xEE');
  }
  for (bool WithFileHeader : {false, true}) {
    std::string Data = InfoHeader(3, 2, 1, 24) + Rows;
    if (WithFileHeader) {
      std::string File = "BM";
      Put32(File, uint32_t(14 + Data.size()));
      Put32(File, 0);
      // Offset of the pixels: 14 bytes of file header + 40 of information header.
      Put32(File, 14 + 40);
      Data = File + Data;
    }
    TDirectBitmap Bitmap;
    Bitmap.LoadFromResource(Resource(WithFileHeader ? "File" : "Raw", Data));
    ASSERT_EQ(Bitmap.GetWidth(), 3);
    ASSERT_EQ(Bitmap.GetHeight(), 2);
    EXPECT_EQ(Bitmap.GetPixel(0, 1), 0xFF1E1400u);
    EXPECT_EQ(Bitmap.GetPixel(2, 1), 0xFF1E1402u);
    // The second stored row is the top one: its blue is 10 + 1 = 11 = 0x0B.
    EXPECT_EQ(Bitmap.GetPixel(1, 0), 0xFF1E140Bu);
    EXPECT_EQ(Bitmap.GetImage().Pixels[1], 0xFF1E140Bu);
  }
}

TEST_F(GenBitmapResourceTest, MissingOrInvalidResourcesRaiseAndKeepTheBitmap) {
  // One padded row of 3 pixels: 9 bytes rounded up to 12. The "Short" case announces two rows but
  // has one, while "Bits" has data to spare, so only its bit count can be the reason. In "Huge"
  // the byte count does not fit in 32 bits.
  const std::string Row(12, '\0');
  const struct {
    const char* Name;
    std::string Data;
  } Invalid[] = {
      {"Top", InfoHeader(3, -1, 1, 24) + Row},
      {"Planes", InfoHeader(3, 1, 2, 24) + Row},
      {"Bits", InfoHeader(3, 1, 1, 32) + Row + Row},
      {"Short", InfoHeader(3, 2, 1, 24) + Row},
      {"Header", std::string(20, '\0')},
      {"Huge", InfoHeader(0x7FFFFFFF, 0x7FFFFFFF, 1, 24) + Row},
      {"Wide", InfoHeader(-3, 1, 1, 24) + Row},
  };
  TDirectBitmap Bitmap;
  Bitmap.SetSize(1, 1);
  const TAlphaColor Pixel = 3;
  Bitmap.WritePixels(0, 0, 1, &Pixel);
  for (const auto& Case : Invalid) {
    const std::string Name = Resource(Case.Name, Case.Data);
    try {
      Bitmap.LoadFromResource(Name);
      ADD_FAILURE() << Case.Name;
    } catch (const EDIBError& E) {
      EXPECT_EQ(E.GetMessage(), "Invalid bitmap resource '" + Name + "'");
    }
    // Checked after each case: a failed load must not have touched the pixel written before the
    // loop.
    EXPECT_EQ(Bitmap.GetPixel(0, 0), Pixel) << Case.Name;
  }
  try {
    // No file has this name, and the message differs from the one for a file with bad contents.
    Bitmap.LoadFromResource("Nothing" + FId);
    ADD_FAILURE();
  } catch (const EDIBError& E) {
    EXPECT_EQ(E.GetMessage(), "Could not load bitmap resource 'Nothing" + FId + "'");
  }
  EXPECT_EQ(Bitmap.GetWidth(), 1);
}
