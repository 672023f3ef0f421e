#include "entries/CompEntryCompression.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "general/GenUtils.h"
#include "tests/entries/PackedBodyTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

std::string ReadDataFile(const std::string& Name) {
  std::ifstream F(std::string(KX_TEST_DATA_DIR) + "/entries/" + Name, std::ios::binary);
  std::ostringstream S;
  S << F.rdbuf();
  return S.str();
}

std::string Packed(std::string Body) {
  CompressText(Body);
  return Body;
}

std::string Unpacked(std::string Body) {
  DecompressText(Body);
  return Body;
}

std::string Encode(const std::vector<uint8_t>& Data) {
  return TEntryCompressor().EncodeBody(Data.data(), static_cast<int32_t>(Data.size()));
}

// The data lines of a packed body with the CRC and the zlib stream given.
std::string PackData(const std::string& Stream, uint32_t Crc) {
  std::vector<uint8_t> Data = {static_cast<uint8_t>(Crc), static_cast<uint8_t>(Crc >> 8),
                               static_cast<uint8_t>(Crc >> 16), static_cast<uint8_t>(Crc >> 24)};
  Data.insert(Data.end(), Stream.begin(), Stream.end());
  return Encode(Data);
}

uint32_t CrcOf(const std::string& S) { return UpdateCrc32(0, S.data(), S.size()); }

TEST(EntryCompression, EncodesTheLowestSixBitsFirst) {
  struct TCase {
    std::vector<uint8_t> Data;
    const char* Text;
  };
  const TCase Cases[] = {
      {{0x01, 0x00, 0x00}, "::BAAA\r\n"},
      {{0x00, 0x00, 0x01}, "::AAQA\r\n"},
      {{0xFF, 0xFF, 0xFF}, "::////\r\n"},
      {{0x3E, 0x00, 0x00}, "::+AAA\r\n"},
      {{0x01, 0x02}, "::BIA=\r\n"},
      {{0x3F}, "::/A==\r\n"},
      {{}, ""},
  };
  for (const TCase& C : Cases) {
    EXPECT_EQ(Encode(C.Data), C.Text);
    std::string Decoded;
    const std::string Text = C.Text;
    if (Text.empty()) continue;
    ASSERT_TRUE(TEntryDecompressor().DecodeBody(Text.data(), static_cast<int32_t>(Text.size()), Decoded));
    EXPECT_EQ(Decoded, std::string(C.Data.begin(), C.Data.end())) << C.Text;
  }
}

TEST(EntryCompression, FiftyFiveBytesFillOneLineAndOneGroup) {
  std::vector<uint8_t> Data(55);
  for (size_t I = 0; I < Data.size(); ++I) Data[I] = static_cast<uint8_t>(I * 37 + 5);
  const std::string Text = Encode(Data);
  const size_t FirstEnd = Text.find("\r\n");
  ASSERT_EQ(FirstEnd, 74u);
  EXPECT_EQ(Text.substr(0, 2), "::");
  EXPECT_EQ(Text.substr(76, 2), "  ");
  EXPECT_EQ(Text.size(), 76u + 2 + 4 + 2);
  EXPECT_EQ(Text.substr(Text.size() - 4), "==\r\n");
  std::string Decoded;
  ASSERT_TRUE(TEntryDecompressor().DecodeBody(Text.data(), static_cast<int32_t>(Text.size()), Decoded));
  EXPECT_EQ(Decoded, std::string(Data.begin(), Data.end()));
}

TEST(EntryCompression, SkipLeadingComment) {
  struct TCase {
    std::string Body;
    int32_t Expected;
  };
  const TCase Cases[] = {
      {"", 0},
      {";x\r\na=1", 4},
      {"\r\n;x\r\na=1", 6},
      {"  ;a\n\r\t;b\r\r\nrest", 10},  // LF CR is one end; CR CR are two
      {";a\r\n\r\n;b\r\n\r\nrest", 10},  // the blank line after the last comment is not in it
      {"a=1\r\n;x\r\n", 0},
      {";only", 5},
      {"\r\n  \t", 0},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(SkipLeadingComment(C.Body.data(), static_cast<int32_t>(C.Body.size())), C.Expected) << C.Body;
}

TEST(EntryCompression, RoundTrips) {
  const std::string Bodies[] = {
      "abc",
      "",
      ";x\r\n",
      ";x\r\na=1\r\n",
      "\r\na=1\r\n",
      std::string("codes\0\x01\x08 are ordinary\r\n\xE9", 24),
      std::string(100000, 'z'),
  };
  for (const std::string& Body : Bodies) {
    const std::string P = Packed(Body);
    EXPECT_NE(P.find("::"), std::string::npos);
    EXPECT_EQ(Unpacked(P), Body);
  }
}

TEST(EntryCompression, RandomBodiesRoundTrip) {
  const TTestSeed Seed;
  std::mt19937 Rng(Seed);
  for (int Round = 0; Round < 50; ++Round) {
    std::string Body(Rng() % 3000, '\0');
    for (char& C : Body) C = static_cast<char>(Rng() % (Round % 2 == 0 ? 256 : 4) + (Round % 2 == 0 ? 0 : 'a'));
    EXPECT_EQ(Unpacked(Packed(Body)), Body);
  }
}

TEST(EntryCompression, KeepsTheCommentBlockReadable) {
  EXPECT_EQ(Packed(";x\r\na=1").substr(0, 6), ";x\r\n::");
  EXPECT_EQ(Packed("\r\na=1").substr(0, 2), "::");
  const std::string P = Packed(std::string(5000, 'q') + "abcdefghijklmnopqrstuvwxyz0123456789" + std::string(500, 'w'));
  // Every line but the last holds 72 data characters after its two-character lead.
  size_t Start = 0;
  for (;;) {
    const size_t End = P.find("\r\n", Start);
    ASSERT_NE(End, std::string::npos);
    if (End + 2 == P.size()) break;
    EXPECT_EQ(End - Start, 74u);
    EXPECT_EQ(P.substr(Start, 2), Start == 0 ? "::" : "  ");
    Start = End + 2;
  }
}

TEST(EntryCompression, RewrappedLinesStillUnpack) {
  const std::string Body = ";c\r\nfractal:\r\n  title=\"Rewrapped\"\r\n";
  const std::string P = Packed(Body);
  const size_t S = SkipLeadingComment(P.data(), static_cast<int32_t>(P.size()));
  std::string Chars;
  for (size_t I = S; I < P.size(); ++I)
    if (P[I] != '\r' && P[I] != '\n' && P[I] != ' ') Chars += P[I];
  std::string Rewrapped = P.substr(0, S) + "\t";
  for (size_t I = 0; I < Chars.size(); ++I) {
    Rewrapped += Chars[I];
    if (I % 10 == 9) Rewrapped += "\n\t ";
  }
  EXPECT_EQ(Unpacked(Rewrapped), Body);
}

TEST(EntryCompression, DamagedBodiesLoadAsStored) {
  const std::string Body = "fractal:\r\n  title=\"Damaged\"\r\n";
  const std::string Good = Packed(Body);
  std::string Changed = Good;
  Changed[10] = Changed[10] == 'A' ? 'B' : 'A';
  const std::string Zlib("\x78\xDA\x4B\x4C\x4A\x06\x00\x02\x4D\x01\x27", 11);  // "abc" at level 9
  const std::string Bad[] = {
      Changed,                                  // CRC fails
      "::junk and more junk",                   // decodes to bytes without a valid CRC
      "::",                                     // no data
      ":",                                      // fewer than two characters
      ";c\r\n:",                                // the same after a comment block
      "x::BAAA",                                // no mark at the start
      PackData("not a zlib stream", CrcOf("not a zlib stream")),  // CRC right, inflate fails
      PackData(Zlib.substr(0, 6), CrcOf(Zlib.substr(0, 6))),      // stream cut short
  };
  for (const std::string& B : Bad) EXPECT_EQ(Unpacked(B), B) << B;
  EXPECT_EQ(Unpacked(PackData(Zlib, CrcOf(Zlib))), "abc");
}

TEST(EntryCompression, CheckedInFixtureUnpacks) {
  const std::string Plain = ReadDataFile("PlainBody.txt");
  const std::string PackedFixture = ReadDataFile("PackedBody.txt");
  ASSERT_FALSE(Plain.empty());
  ASSERT_FALSE(PackedFixture.empty());
  EXPECT_EQ(Unpacked(PackedFixture), Plain);
  // The lines of the fixture are what EncodeBody makes of its data.
  const int32_t S = SkipLeadingComment(PackedFixture.data(), static_cast<int32_t>(PackedFixture.size()));
  std::string Data;
  ASSERT_TRUE(TEntryDecompressor().DecodeBody(PackedFixture.data() + S,
                                              static_cast<int32_t>(PackedFixture.size()) - S, Data));
  EXPECT_EQ(TEntryCompressor().EncodeBody(Data.data(), static_cast<int32_t>(Data.size())), PackedFixture.substr(S));
  // This zlib's own deflate of the same body need not give the same bytes,
  // but its form is the same.
  const std::string Repacked = Packed(Plain);
  EXPECT_EQ(Repacked.substr(0, static_cast<size_t>(S) + 2), PackedFixture.substr(0, static_cast<size_t>(S) + 2));
  EXPECT_EQ(Unpacked(Repacked), Plain);
}

// The peak resident size of the process so far.
// The process's peak resident size. The tests share their process, so the
// peak is set back to the present size first where the system allows it
// (writing 5 to /proc/self/clear_refs); otherwise an earlier test's peak may
// hide this one's.
void ResetPeakBytes() { std::ofstream("/proc/self/clear_refs") << "5"; }

int64_t PeakBytes() {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("VmHWM:", 0) == 0) return std::stoll(Line.substr(6)) * 1024;
  struct rusage Usage {};
  getrusage(RUSAGE_SELF, &Usage);
  return static_cast<int64_t>(Usage.ru_maxrss) * 1024;
}

TEST(EntryCompression, BodiesUnpackToTheLimitAtMost) {
  struct TCase {
    uint64_t Count;
    bool Accepted;
  };
  // The refusals first, while the peak is still low: a body that asks for
  // gigabytes must not get them.
  const TCase Cases[] = {
      {uint64_t(3) << 30, false},
      {MaxUnpackedBodySize + 1, false},
      {MaxUnpackedBodySize, true},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Count);
    const std::string Body = ";c\r\n" + PackedBodyOfZeros(C.Count);
    std::string Buffer = Body;
    ResetPeakBytes();
    const int64_t PeakBefore = PeakBytes();
    EXPECT_EQ(TEntryDecompressor().Decompress(Buffer), C.Accepted);
    if (C.Accepted) {
      EXPECT_EQ(Buffer.size(), 4 + C.Count);
      EXPECT_EQ(Buffer.substr(0, 4), ";c\r\n");
      EXPECT_EQ(Buffer.find_first_not_of('\0', 4), std::string::npos);
    } else {
      EXPECT_EQ(Buffer, Body);
      EXPECT_LT(PeakBytes() - PeakBefore, int64_t(1) << 30);
    }
  }
}

}  // namespace
