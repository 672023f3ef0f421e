// The PNG writer: the chunk layout byte by byte, and the written files read
// back through libpng and through our own reader.

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <random>

#include "general/CommonUtils.h"
#include "general/GenPNG.h"
#include "general/GenSetup.h"
#include "tests/general/ImageTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

using namespace ImageTestSupport;

namespace {

// Data leaves out the length, the type and the CRC; CrcOk tells whether the stored CRC matched the
// computed one.
struct TChunk {
  std::string Type;
  std::string Data;
  bool CrcOk;
};

uint32_t ReadBig32(const std::string& S, size_t At) {
  // The casts to uint8_t keep a byte such as 0xB1 from being sign-extended where char is signed,
  // which would set the bits above it.
  return uint32_t(uint8_t(S[At])) << 24 | uint32_t(uint8_t(S[At + 1])) << 16 | uint32_t(uint8_t(S[At + 2])) << 8 |
         uint32_t(uint8_t(S[At + 3]));
}

// The chunks after the signature, checked against the file's end.
std::vector<TChunk> SplitChunks(const std::string& File) {
  std::vector<TChunk> Chunks;
  EXPECT_EQ(File.substr(0, 8), PNGSignature);
  size_t At = 8;
  // Twelve is the size of an empty chunk: four bytes each for length, type and CRC. A length that
  // runs past the end stops the loop, and the check of At below then reports the bytes left over.
  while (At + 12 <= File.size()) {
    const uint32_t Length = ReadBig32(File, At);
    if (At + 12 + Length > File.size()) break;
    // The CRC covers the type and the data but not the length, so both are cut out together.
    const std::string Body = File.substr(At + 4, 4 + Length);
    const uint32_t Crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(Body.data()), uInt(Body.size())));
    Chunks.push_back({Body.substr(0, 4), Body.substr(4), Crc == ReadBig32(File, At + 8 + Length)});
    At += 12 + Length;
  }
  EXPECT_EQ(At, File.size()) << "bytes after the last chunk";
  return Chunks;
}

std::string Inflate(const std::string& Z, size_t Size) {
  // With 16 bytes to spare, a stream that holds a little more than Size still unpacks and comes
  // back longer, so the caller's comparison shows the surplus.
  std::string Out(Size + 16, '\0');
  uLongf Got = uLongf(Out.size());
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(Out.data()), &Got, reinterpret_cast<const Bytef*>(Z.data()),
                       uLong(Z.size())),
            Z_OK);
  Out.resize(Got);
  return Out;
}

std::string Software() {
  const TConfigManager* Manager = GetConfigManager();
  return Manager != nullptr ? Manager->GetProgramTitle() : std::string();
}

// Writes Height rows of the given pixels (Width x Height x (3 or 4) bytes);
// FinalPosition, when given, receives where Finish left the stream.
std::string WritePNG(const TPNGInfo& Info, const std::vector<uint8_t>& Pixels,
                     uint32_t MaxChunkLength = TPNGWriter::DefaultMaxChunkLength, int64_t* FinalPosition = nullptr) {
  TMemoryStream M;
  int64_t Position = 0;
  {
    TPNGWriter Writer(M, Info, MaxChunkLength);
    const size_t RowBytes = size_t(Info.Width) * (Info.HasAlpha ? 4 : 3);
    for (int32_t Y = 0; Y < Info.Height; ++Y) Writer.WriteScanLine(Pixels.data() + Y * RowBytes);
    Writer.Finish();
    Position = M.GetPosition();
  }
  const std::string File(reinterpret_cast<const char*>(M.GetMemory()), size_t(M.GetSize()));
  // Finish leaves the stream in the middle of the file, so a caller who wants to append must seek
  // to the end first. The search takes the first "IDAT" in the file, so the texts in Info must not
  // contain that word.
  if (FinalPosition != nullptr) *FinalPosition = Position;
  // A single IDAT chunk: left after its header, which was written last.
  else EXPECT_EQ(Position, int64_t(File.find("IDAT")) + 4);
  return File;
}

// The same seed gives the same pixels, and random bytes hardly compress, so the zlib data stays
// about as long as the raw rows.
std::vector<uint8_t> RandomPixels(int32_t Width, int32_t Height, int32_t Bpp, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> P(size_t(Width) * Height * Bpp);
  for (uint8_t& B : P) B = uint8_t(Random());
  return P;
}

TEST(GenPNGWriterTest, ChunkLayoutOfASmallImage) {
  TPNGInfo Info;
  Info.Width = 1;
  Info.Height = 2;
  Info.Author = "Ann";
  // Each line end becomes a single \r and the trailing one is dropped, as the Comment chunk below
  // shows. The empty title still gets its chunk, with nothing after the zero byte.
  Info.Comment = "one\r\ntwo\n";
  Info.Title = "";
  Info.CreationDate = EncodeDate(2021, 6, 15);
  const std::vector<uint8_t> Pixels = {1, 2, 3, 250, 251, 252};
  const std::string File = WritePNG(Info, Pixels);
  const std::vector<TChunk> Chunks = SplitChunks(File);
  const std::vector<std::string> Types = {"IHDR", "gAMA", "pHYs", "tEXt", "tEXt", "tEXt",
                                          "tEXt", "tEXt", "IDAT", "IEND"};
  ASSERT_EQ(Chunks.size(), Types.size());
  for (size_t I = 0; I < Chunks.size(); ++I) {
    EXPECT_EQ(Chunks[I].Type, Types[I]);
    EXPECT_TRUE(Chunks[I].CrcOk) << Types[I];
  }
  // Width 1, height 2, eight bits a sample and colour type 2 for RGB; the three zeros are the
  // compression, filter and interlace methods.
  EXPECT_EQ(Chunks[0].Data, std::string("\0\0\0\x01\0\0\0\x02\x08\x02\0\0\0", 13));
  // The default gamma of 2.2 gives 100000 / 2.2 = 45454.5, rounded up.
  EXPECT_EQ(Chunks[1].Data, BigEndian32(45455));
  // 300 pixels per inch: round(300 x 39.3701) = 11811 per metre.
  EXPECT_EQ(Chunks[2].Data, BigEndian32(11811) + BigEndian32(11811) + "\x01");
  EXPECT_EQ(Chunks[3].Data, std::string("Title\0", 6));
  EXPECT_EQ(Chunks[4].Data, std::string("Author\0Ann", 10));
  EXPECT_EQ(Chunks[5].Data, std::string("Creation Time\0June 15, 2021", 27));
  EXPECT_EQ(Chunks[6].Data, std::string("Software\0", 9) + Software());
  EXPECT_EQ(Chunks[7].Data, std::string("Comment\0one\rtwo", 15));
  // Two rows, each a filter byte 0 and three samples, make the 8 bytes.
  EXPECT_EQ(Inflate(Chunks[8].Data, 8), std::string("\0\x01\x02\x03\0\xFA\xFB\xFC", 8));
  // IEND carries no data, so its twelve bytes, CRC included, are the same in any PNG file.
  EXPECT_EQ(File.substr(File.size() - 12), std::string("\0\0\0\0IEND\xAE\x42\x60\x82", 12));
}

TEST(GenPNGWriterTest, GammaAndResolutionFields) {
  struct TCase {
    double Gamma, Resolution;
    uint32_t GammaField, PerMetre;
  };
  // 100000 / 1.6 = 62500 exactly; 100000 / 2.5 = 40000; 72 dpi = 2834.6472.
  const TCase Cases[] = {{2.2, 300, 45455, 11811}, {1.6, 72, 62500, 2835}, {2.5, 0, 40000, 0}, {1.0, 96, 100000, 3780}};
  // 96 dpi comes to 3779.53 and rounds to 3780. A resolution of 0 is written as 0 and not replaced
  // by the default of 300.
  for (const TCase& C : Cases) {
    TPNGInfo Info;
    Info.Width = 1;
    Info.Height = 1;
    Info.Gamma = C.Gamma;
    Info.Resolution = C.Resolution;
    const std::vector<TChunk> Chunks = SplitChunks(WritePNG(Info, {0, 0, 0}));
    ASSERT_GE(Chunks.size(), 3u);
    EXPECT_EQ(ReadBig32(Chunks[1].Data, 0), C.GammaField) << C.Gamma;
    EXPECT_EQ(ReadBig32(Chunks[2].Data, 0), C.PerMetre) << C.Resolution;
  }
}

// The whole image through libpng's reader, which checks every CRC and the
// zlib stream.
std::vector<uint8_t> ReadWithLibpng(const std::string& File, bool Alpha, png_uint_32& Width, png_uint_32& Height) {
  // libpng wants the structure zeroed and the version set before the first call.
  png_image Image;
  std::memset(&Image, 0, sizeof Image);
  Image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&Image, File.data(), File.size())) {
    ADD_FAILURE() << Image.message;
    return {};
  }
  Width = Image.width;
  Height = Image.height;
  // At this point the format still describes the file, so the alpha check has to come before the
  // next line asks for the output format. PNG_IMAGE_SIZE in turn depends on that choice.
  EXPECT_EQ((Image.format & PNG_FORMAT_FLAG_ALPHA) != 0, Alpha);
  Image.format = Alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  std::vector<uint8_t> Pixels(PNG_IMAGE_SIZE(Image));
  // A row stride of 0 means rows packed without gaps, the layout RandomPixels makes, so the two
  // vectors compare directly.
  if (!png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr)) ADD_FAILURE() << Image.message;
  return Pixels;
}

TEST(GenPNGWriterTest, ReadBackByLibpngAndOurReader) {
  const TTestSeed Seed;
  struct TCase {
    int32_t Width, Height;
    bool Alpha;
  };
  // Large enough for several compressed blocks between the CRC updates.
  const TCase Cases[] = {{1, 1, false}, {4, 1, true}, {1, 2, true}, {301, 197, false}, {256, 300, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Width) + " x " + std::to_string(C.Height));
    const int32_t Bpp = C.Alpha ? 4 : 3;
    const std::vector<uint8_t> Pixels = RandomPixels(C.Width, C.Height, Bpp, Seed);
    TPNGInfo Info;
    Info.Width = C.Width;
    Info.Height = C.Height;
    Info.HasAlpha = C.Alpha;
    const std::string File = WritePNG(Info, Pixels);
    png_uint_32 W = 0, H = 0;
    EXPECT_EQ(ReadWithLibpng(File, C.Alpha, W, H), Pixels);
    EXPECT_EQ(W, png_uint_32(C.Width));
    EXPECT_EQ(H, png_uint_32(C.Height));

    TTempFile Temp(File);
    auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(Temp.Name());
    ASSERT_TRUE(Reader->GetValid());
    // gAMA 45455 for 2.2 makes the reader's exponent almost exactly 1.
    EXPECT_NEAR(dynamic_cast<TPNGReader&>(*Reader).GetGammaExponent(), 1.0, 1e-4);
    std::vector<TAlphaColor> Row(size_t(C.Width));
    // Mismatches are gathered in one flag; a check for each pixel could print 76800 failures for
    // the largest image.
    bool Same = true;
    for (int32_t Y = 0; Y < C.Height; ++Y) {
      Reader->ReadScanLine(Row.data());
      for (int32_t X = 0; X < C.Width; ++X) {
        const uint8_t* P = Pixels.data() + (size_t(Y) * C.Width + X) * Bpp;
        // Plain equality works because the gamma table changes nothing at this exponent. RGB files
        // must come back with alpha 255.
        const TAlphaColor Expected =
            P[0] | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(C.Alpha ? P[3] : 255) << 24;
        Same = Same && Row[size_t(X)] == Expected;
      }
    }
    EXPECT_TRUE(Same);
  }
}

// More image data than one chunk may hold goes into consecutive IDAT chunks,
// all full but the last; together they hold the same zlib stream as one chunk.
TEST(GenPNGWriterTest, ImageDataSplitAtTheChunkLimit) {
  const TTestSeed Seed;
  TPNGInfo Info;
  Info.Width = 97;
  Info.Height = 61;
  Info.HasAlpha = true;
  const std::vector<uint8_t> Pixels = RandomPixels(Info.Width, Info.Height, 4, Seed);
  const std::vector<TChunk> Whole = SplitChunks(WritePNG(Info, Pixels));
  // Eight chunks stand before the image data, so index 8 is the first IDAT, and IEND follows the
  // last one.
  ASSERT_EQ(Whole.size(), 10u);
  const std::string Data = Whole[8].Data;
  // One byte a chunk; a limit that divides the data in odd parts; exactly the
  // data's size (one chunk, none empty after it); one byte less (two).
  const uint32_t Limits[] = {1, 1000, uint32_t(Data.size()), uint32_t(Data.size() - 1)};
  for (const uint32_t Limit : Limits) {
    SCOPED_TRACE("limit " + std::to_string(Limit));
    int64_t Position = 0;
    const std::string File = WritePNG(Info, Pixels, Limit, &Position);
    const std::vector<TChunk> Chunks = SplitChunks(File);
    // This rounds up: for N bytes a limit of N gives (2N - 1) / N = 1 chunk, and a limit of N - 1
    // gives (2N - 2) / (N - 1) = 2.
    const size_t Expected = (Data.size() + Limit - 1) / Limit;
    ASSERT_EQ(Chunks.size(), 9 + Expected);
    std::string Joined;
    bool Layout = true;
    for (size_t I = 8; I < 8 + Expected; ++I) {
      Layout = Layout && Chunks[I].Type == "IDAT" && Chunks[I].CrcOk && Chunks[I].Data.size() <= Limit &&
               (I + 1 == 8 + Expected || Chunks[I].Data.size() == Limit);
      Joined += Chunks[I].Data;
    }
    EXPECT_TRUE(Layout);
    EXPECT_EQ(Chunks.back().Type, "IEND");
    EXPECT_EQ(Joined, Data);
    // Left after the last IDAT's header, which was written last.
    EXPECT_EQ(Position, int64_t(File.size() - 12 - 4 - Chunks[7 + Expected].Data.size()));

    png_uint_32 W = 0, H = 0;
    EXPECT_EQ(ReadWithLibpng(File, true, W, H), Pixels);
    TTempFile Temp(File);
    auto Reader = TGenericImageReader::CreateFromFile<TPNGReader>(Temp.Name());
    ASSERT_TRUE(Reader->GetValid());
    std::vector<TAlphaColor> Row(size_t(Info.Width));
    bool Same = true;
    for (int32_t Y = 0; Y < Info.Height; ++Y) {
      Reader->ReadScanLine(Row.data());
      for (int32_t X = 0; X < Info.Width; ++X) {
        const uint8_t* P = Pixels.data() + (size_t(Y) * Info.Width + X) * 4;
        Same = Same && Row[size_t(X)] == (P[0] | uint32_t(P[1]) << 8 | uint32_t(P[2]) << 16 | uint32_t(P[3]) << 24);
      }
    }
    EXPECT_TRUE(Same);
  }
}

TEST(GenPNGWriterTest, StreamErrorsPass) {
  // A stream that takes the header and then nothing more.
  class TShortStream : public TMemoryStream {
  public:
    int64_t Write(const void* Buffer, int64_t Count) override {
      // The check adds Count to the size so far, so a write that would pass 120 bytes is refused
      // whole: it returns 0 and stores nothing.
      return GetSize() + Count > 120 ? 0 : TMemoryStream::Write(Buffer, Count);
    }
  };
  TShortStream M;
  TPNGInfo Info;
  Info.Width = 64;
  Info.Height = 64;
  const std::vector<uint8_t> Pixels = RandomPixels(64, 64, 3, 1);
  // The writer's whole life lies inside the statement because the test leaves open which call
  // raises. If the constructor got through, unwinding also destroys the writer, whose destructor
  // must not throw then.
  EXPECT_THROW(
      {
        TPNGWriter Writer(M, Info);
        for (int32_t Y = 0; Y < 64; ++Y) Writer.WriteScanLine(Pixels.data() + Y * 64 * 3);
        Writer.Finish();
      },
      EWriteError);
}

}  // namespace
