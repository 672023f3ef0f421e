/*
 * Checks that PNG data decodes to the right pixels and that bad input is refused. Nearly every
 * test builds a PNG from hand-written chunks, stores it in a temporary file and opens a reader on
 * that file. Opening goes no further than the header chunks, so a wrong header shows as an invalid
 * reader, while damaged image data raises when a row is read. The reader hands out rows from the
 * top, one for each call.
 */
#include "general/GenPNG.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/general/ImageTestSupport.h"

using namespace ImageTestSupport;

namespace {

// Reads every row of a PNG made of Contents.
std::vector<TAlphaColor> ReadAll(const std::string& Contents, int32_t* Width = nullptr) {
  TTempFile File(Contents);
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(File.Name());
  EXPECT_TRUE(Reader->GetValid());
  // EXPECT_TRUE only records the failure and goes on, so this return is what keeps an invalid
  // reader from being read. The caller then gets an empty vector and Width stays untouched.
  if (!Reader->GetValid()) return {};
  std::vector<TAlphaColor> Pixels(size_t(Reader->GetWidth()) * size_t(Reader->GetHeight()));
  for (int32_t Y = 0; Y < Reader->GetHeight(); ++Y) Reader->ReadScanLine(Pixels.data() + Y * Reader->GetWidth());
  if (Width) *Width = Reader->GetWidth();
  return Pixels;
}

bool IsValid(const std::string& Contents) {
  TTempFile File(Contents);
  return TGenericImageReader::CreateFromFile<TPNGReader>(File.Name())->GetValid();
}

// Red sits in the lowest byte and alpha in the highest: (10, 20, 30, 40) gives 0x281E140A. Shifts
// bind tighter than |, so no parentheses are needed.
TAlphaColor PNGRGBA(uint32_t R, uint32_t G, uint32_t B, uint32_t A) { return R | G << 8 | B << 16 | A << 24; }

}  // namespace

TEST(GenPNGTest, ReadsAnRGBAFixture) {
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(DataFile("rgba2x2.png"));
  ASSERT_TRUE(Reader->GetValid());
  EXPECT_EQ(Reader->GetWidth(), 2);
  EXPECT_EQ(Reader->GetHeight(), 2);
  TAlphaColor Row[2];
  Reader->ReadScanLine(Row);
  EXPECT_EQ(Row[0], PNGRGBA(255, 0, 0, 255));
  EXPECT_EQ(Row[1], PNGRGBA(0, 255, 0, 128));
  Reader->ReadScanLine(Row);
  EXPECT_EQ(Row[0], PNGRGBA(0, 0, 255, 0));
  EXPECT_EQ(Row[1], PNGRGBA(10, 20, 30, 40));
  // The image data has ended; what follows is IEND.
  EXPECT_THROW(
      try { Reader->ReadScanLine(Row); } catch (const Exception& E) {
        // The inner handler checks the text and throws again; without the second throw
        // EXPECT_THROW would see no exception and fail.
        EXPECT_EQ(E.GetMessage(), "Invalid PNG file");
        throw;
      },
      Exception);
}

TEST(GenPNGTest, RGBHasOpaqueAlphaAndDataMaySpanChunks) {
  const std::string Raw = std::string("\0", 1) + "\x01\x02\x03\x04\x05\x06" + std::string("\0", 1) + "\x07\x08\x09\x0A\x0B\x0C";
  const std::string Z = Deflate(Raw);
  // A text chunk stands before IHDR and must be skipped. The zlib data is cut after three bytes
  // with an empty IDAT in the middle, so an empty chunk must not be taken for the end of the data.
  const std::string File = PNGSignature + Chunk("tEXt", std::string("Title\0x", 7)) + IHDR(2, 2, 2) +
                           Chunk("pHYs", std::string(9, '\0')) + Chunk("IDAT", Z.substr(0, 3)) +
                           Chunk("IDAT", "") + Chunk("IDAT", Z.substr(3)) + Chunk("IEND", "");
  EXPECT_EQ(ReadAll(File), (std::vector<TAlphaColor>{PNGRGBA(1, 2, 3, 255), PNGRGBA(4, 5, 6, 255), PNGRGBA(7, 8, 9, 255),
                                                      PNGRGBA(10, 11, 12, 255)}));
}

TEST(GenPNGTest, ChunkBetweenImageDataChunksIsInvalid) {
  const std::string Raw = std::string("\0", 1) + "\x01\x02\x03" + std::string("\0", 1) + "\x04\x05\x06";
  const std::string Z = Deflate(Raw);
  // The first IDAT holds just the two bytes of the zlib header, so not even the first row can be
  // decoded without moving on, and the reader then meets tEXt where it needs IDAT.
  const std::string File = PNGSignature + IHDR(1, 2, 2) + Chunk("IDAT", Z.substr(0, 2)) +
                           Chunk("tEXt", std::string("a\0b", 3)) + Chunk("IDAT", Z.substr(2)) + Chunk("IEND", "");
  TTempFile Temp(File);
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(Temp.Name());
  ASSERT_TRUE(Reader->GetValid());
  TAlphaColor Row[1];
  try {
    Reader->ReadScanLine(Row);
    FAIL();
  } catch (const Exception& E) {
    EXPECT_EQ(E.GetMessage(), "Invalid PNG file");
  }
}

// Left and above count as 0 outside the image, and sums wrap at 256. For the second red byte
// Average gives 1 + 10 / 2 = 6, Sub gives 0xFF + 10 = 265, so 9, and Paeth picks the left 10 and
// gives 11.
TEST(GenPNGTest, RowFiltersIncludingTheFirstRow) {
  // Two RGB pixels a row; the filtered bytes and the restored ones.
  const struct {
    const char* Name;
    std::string Raw;
    std::vector<TAlphaColor> Expected;
  } Cases[] = {
      {"Up in the first row is unchanged", std::string("\x02\x0A\x14\x1E\x01\x02\x03", 7),
       {PNGRGBA(10, 20, 30, 255), PNGRGBA(1, 2, 3, 255)}},
      {"Average in the first row adds half the left byte", std::string("\x03\x0A\x14\x1E\x01\x02\x03", 7),
       {PNGRGBA(10, 20, 30, 255), PNGRGBA(6, 12, 18, 255)}},
      {"Sub adds the left byte", std::string("\x01\x0A\x14\x1E\xFF\x02\x03", 7),
       {PNGRGBA(10, 20, 30, 255), PNGRGBA(9, 22, 33, 255)}},
      {"Paeth in the first row takes the left byte", std::string("\x04\x0A\x14\x1E\x01\x02\x03", 7),
       {PNGRGBA(10, 20, 30, 255), PNGRGBA(11, 22, 33, 255)}},
      {"unknown filter types leave the row", std::string("\x07\x0A\x14\x1E\x01\x02\x03", 7),
       {PNGRGBA(10, 20, 30, 255), PNGRGBA(1, 2, 3, 255)}},
  };
  for (const auto& Case : Cases) {
    const std::string File = PNGSignature + IHDR(2, 1, 2) + Chunk("IDAT", Deflate(Case.Raw)) + Chunk("IEND", "");
    EXPECT_EQ(ReadAll(File), Case.Expected) << Case.Name;
  }
  // Second rows against the previous row (10,20,30 / 1,2,3 restored): Up,
  // Average (sum in a wider integer) and Paeth.
  const std::string First("\x00\x0A\x14\x1E\x01\x02\x03", 7);
  const struct {
    std::string Row;
    TAlphaColor P0, P1;
  } Second[] = {
      {std::string("\x02\x01\x01\x01\xFF\xFF\xFF", 7), PNGRGBA(11, 21, 31, 255), PNGRGBA(0, 1, 2, 255)},
      {std::string("\x03\xFB\xF6\xF1\x00\x00\x00", 7), PNGRGBA(0, 0, 0, 255), PNGRGBA(0, 1, 1, 255)},
      {std::string("\x04\x01\x01\x01\x01\x01\x01", 7), PNGRGBA(11, 21, 31, 255), PNGRGBA(2, 3, 4, 255)},
  };
  // Average gives 0xFB + (0 + 10) / 2 = 256, so 0, and for the last blue byte (0 + 3) / 2 = 1,
  // rounded down. Paeth has left 11, above 1 and upper left 10 for the second red byte; the
  // estimate 11 + 1 - 10 = 2 lies nearest to above, so 1 + 1 = 2.
  for (const auto& Case : Second) {
    const std::string File =
        PNGSignature + IHDR(2, 2, 2) + Chunk("IDAT", Deflate(First + Case.Row)) + Chunk("IEND", "");
    const auto Pixels = ReadAll(File);
    ASSERT_EQ(Pixels.size(), 4u);
    EXPECT_EQ(Pixels[2], Case.P0) << int(Case.Row[0]);
    EXPECT_EQ(Pixels[3], Case.P1) << int(Case.Row[0]);
  }
}

TEST(GenPNGTest, GammaChunkSetsTheTableOfTheColourChannels) {
  const std::string Raw("\x00\x80\x40\xFF\x80", 5);
  for (uint32_t Gamma : {45455u, 100000u}) {
    const std::string File = PNGSignature + IHDR(1, 1, 6) + Chunk("gAMA", BigEndian32(Gamma)) +
                             Chunk("IDAT", Deflate(Raw)) + Chunk("IEND", "");
    // For 45455 the exponent is about 0.99999 and the bytes stay as they are; for 100000 it is 1 /
    // 2.2, which turns 0x80 into 186 and 0x40 into 136. Alpha stays 0x80 both times.
    const double Exponent = 1 / ((Gamma / 100000.0) * 2.2);
    auto Expect = [Exponent](int V) { return uint32_t(std::nearbyint(255 * std::pow(V / 255.0, Exponent))); };
    const auto Pixels = ReadAll(File);
    ASSERT_EQ(Pixels.size(), 1u);
    EXPECT_EQ(Pixels[0], PNGRGBA(Expect(0x80), Expect(0x40), 255, 0x80)) << Gamma;
    if (Gamma == 45455) {
      EXPECT_EQ(Pixels[0], PNGRGBA(0x80, 0x40, 255, 0x80));
    }
  }
  EXPECT_EQ(PNGRGBA(std::nearbyint(255 * std::pow(128 / 255.0, 1 / 2.2)), 0, 0, 0), 186u);
}

TEST(GenPNGTest, UnsupportedFilesAreNotValid) {
  const std::string Data = Chunk("IDAT", Deflate(std::string(4, '\0'))) + Chunk("IEND", "");
  const struct {
    const char* Name;
    std::string File;
  } Cases[] = {
      {"short", PNGSignature.substr(0, 7)},
      {"signature", "\x89PNG\r\n\x1a\x0b" + IHDR(1, 1, 2) + Data},
      {"grey", PNGSignature + IHDR(1, 1, 0) + Data},
      {"palette", PNGSignature + IHDR(1, 1, 3) + Data},
      {"16-bit", PNGSignature + IHDR(1, 1, 2, 16) + Data},
      {"interlaced", PNGSignature + IHDR(1, 1, 2, 8, 1) + Data},
      {"IEND first", PNGSignature + IHDR(1, 1, 2) + Chunk("IEND", "") + Data},
      {"no IHDR", PNGSignature + Data},
      {"cut in IHDR", (PNGSignature + IHDR(1, 1, 2)).substr(0, 20)},
      {"width beyond 31 bits", PNGSignature + IHDR(0x80000000u, 1, 2) + Data},
  };
  // The refusal has to come as GetValid() returning false; an exception from opening would fail
  // the test too. The signature case differs in its last byte alone, and the cut file ends after
  // the width field.
  for (const auto& Case : Cases) EXPECT_FALSE(IsValid(Case.File)) << Case.Name;
}

TEST(GenPNGTest, DamagedImageDataRaises) {
  const std::string File = PNGSignature + IHDR(2, 1, 2) + Chunk("IDAT", "not zlib at all") + Chunk("IEND", "");
  TTempFile Temp(File);
  auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(Temp.Name());
  ASSERT_TRUE(Reader->GetValid());
  TAlphaColor Row[2];
  EXPECT_THROW(Reader->ReadScanLine(Row), EZDecompressionError);
}

TEST(GenPNGTest, ChunkStreamJoinsChunksIntoOneLogicalStream) {
  TMemoryStream Source;
  Source.WriteBuffer("xxABCyyyDE", 10);
  Source.SetPosition(2);
  TPNGChunkStream Chunks(Source, 3);
  char Buffer[8] = {};
  EXPECT_EQ(Chunks.Read(Buffer, 8), 3);
  EXPECT_EQ(std::string(Buffer, 3), "ABC");
  EXPECT_EQ(Chunks.Read(Buffer, 8), 0);
  Source.SetPosition(8);
  Chunks.NextChunk(2);
  EXPECT_EQ(Chunks.Read(Buffer, 8), 2);
  EXPECT_EQ(std::string(Buffer, 2), "DE");
  // The position counts chunk data alone, 3 + 2 = 5, although the data ends at offset 10 of the
  // source. Writing is refused with a count of 0.
  EXPECT_EQ(Chunks.Seek(0, soCurrent), 5);
  EXPECT_EQ(Chunks.Write("z", 1), 0);
}

TEST(GenPNGTest, MissingFileRaisesTheOpenError) {
  EXPECT_THROW(TGenericImageReader::CreateFromFile<TPNGReader>("/nonexistent/x.png"), EFOpenError);
  EXPECT_THROW(TGenericImageReader::CreateFromResource<TPNGReader>(nullptr, "NoSuchImage_png"), EResNotFound);
}
