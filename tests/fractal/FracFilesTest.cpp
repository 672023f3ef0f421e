/*
 * Compresses byte patterns into a memory stream and reads them back, whole, cut short or changed,
 * to pin down where a stream ends and how a damaged one fails. A header that fits a 300-byte file
 * is then altered and checked case by case. Last, whole files are written to a temporary folder
 * and their entries read back, with a null result expected for bad files.
 */
#include "fractal/FracFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "entries/CompEntries.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// Every seventh byte is random and the others are I / 97 cut to eight bits, so the data holds both
// noise and repeats. The same size and seed give the same bytes again.
std::vector<uint8_t> Pattern(size_t Size, uint32_t Seed) {
  std::mt19937 Random(Seed);
  std::vector<uint8_t> Bytes(Size);
  for (size_t I = 0; I < Size; ++I) Bytes[I] = static_cast<uint8_t>(I % 7 == 0 ? Random() : I / 97);
  return Bytes;
}

// Pieces grow as 1, 4, 13, 40 and so on, the last cut to what is left: 1000 bytes go out as 1, 4,
// 13, 40, 121, 364 and 457. With no bytes the loop is skipped, and Finish alone must still write a
// complete empty stream.
void Compress(TStream& Dest, const std::vector<uint8_t>& Bytes) {
  TZCompressionStream Z(Dest);
  // In uneven pieces, as rows are written.
  size_t Done = 0;
  for (size_t Piece = 1; Done < Bytes.size(); Piece = Piece * 3 + 1) {
    const size_t N = std::min(Piece, Bytes.size() - Done);
    Z.WriteBuffer(Bytes.data() + Done, static_cast<int64_t>(N));
    Done += N;
  }
  Z.Finish();
}

// Size has to be the exact uncompressed length. Finish follows the read so that the end of the
// stream is dealt with too, and Source is left at the first byte after it.
std::vector<uint8_t> Decompress(TStream& Source, size_t Size) {
  std::vector<uint8_t> Bytes(Size);
  TZDecompressionStream Z(Source);
  Z.ReadBuffer(Bytes.data(), static_cast<int64_t>(Size));
  Z.Finish();
  return Bytes;
}

// Streams of several sizes back to back, each with zlib's own bytes, are
// read one after the other from where the last one ended.
TEST(FractalFileStreams, BackToBackStreamsReadFromWhereTheLastEnded) {
  const TTestSeed Seed;
  const std::vector<size_t> Sizes = {0, 1, 1000, 300000, 17};
  std::vector<std::vector<uint8_t>> Data;
  TMemoryStream File;
  for (size_t I = 0; I < Sizes.size(); ++I) {
    Data.push_back(Pattern(Sizes[I], Seed + static_cast<uint32_t>(I)));
    const int64_t Start = File.GetPosition();
    Compress(File, Data.back());
    // The same bytes as zlib's own one-shot compression.
    std::vector<uint8_t> Reference(compressBound(static_cast<uLong>(Sizes[I])));
    uLongf Length = static_cast<uLongf>(Reference.size());
    ASSERT_EQ(compress2(Reference.data(), &Length, Data.back().data(), static_cast<uLong>(Sizes[I]),
                        Z_DEFAULT_COMPRESSION),
              Z_OK);
    ASSERT_EQ(File.GetPosition() - Start, static_cast<int64_t>(Length));
    EXPECT_EQ(std::memcmp(File.GetMemory() + Start, Reference.data(), Length), 0);
  }
  // Plain bytes follow the last stream, so a reader that took input beyond its stream without
  // giving it back would lose them.
  File.Write("tail", 4);
  File.SetPosition(0);
  for (size_t I = 0; I < Sizes.size(); ++I) EXPECT_EQ(Decompress(File, Sizes[I]), Data[I]) << I;
  char Tail[4];
  File.ReadBuffer(Tail, 4);
  EXPECT_EQ(std::string(Tail, 4), "tail");
}

TEST(FractalFileStreams, DamagedStreamsFailWithTheirErrors) {
  const std::vector<uint8_t> Data = Pattern(50000, 7);
  TMemoryStream Good;
  Compress(Good, Data);
  const std::vector<uint8_t> Bytes = Good.GetBytes();

  // Cut short: the read ends early.
  for (const size_t Keep : {size_t(0), size_t(2), Bytes.size() / 2, Bytes.size() - 1}) {
    TMemoryStream Cut;
    Cut.WriteBuffer(Bytes.data(), static_cast<int64_t>(Keep));
    Cut.SetPosition(0);
    EXPECT_THROW(Decompress(Cut, Data.size()), EReadError) << Keep;
  }
  // A changed byte: damaged data or a wrong checksum.
  for (const size_t At : {size_t(0), size_t(1), Bytes.size() / 3, Bytes.size() - 2}) {
    std::vector<uint8_t> Flipped = Bytes;
    // Bytes 0 and 1 are the zlib header and the last four the checksum, so the kind of error
    // depends on the place and only a throw is asked for.
    Flipped[At] ^= 0x5A;
    TMemoryStream Bad;
    Bad.WriteBuffer(Flipped.data(), static_cast<int64_t>(Flipped.size()));
    Bad.SetPosition(0);
    EXPECT_ANY_THROW(Decompress(Bad, Data.size())) << At;
  }
  {
    std::vector<uint8_t> Flipped = Bytes;
    Flipped[Bytes.size() - 2] ^= 0x5A;
    TMemoryStream Bad;
    Bad.WriteBuffer(Flipped.data(), static_cast<int64_t>(Flipped.size()));
    Bad.SetPosition(0);
    EXPECT_THROW(Decompress(Bad, Data.size()), EZlibError) << "checksum";
  }
  // More data in the stream than the reader takes.
  TMemoryStream Longer;
  Longer.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Longer.SetPosition(0);
  EXPECT_THROW(Decompress(Longer, Data.size() - 1), EZlibError);
}

// Fits a file of 300 bytes: 64 of header, text from 64 to 164, resume data from 164 to 200, images
// from there to the end.
TFractalFileHeader ValidHeader() {
  TFractalFileHeader H = NewFractalFileHeader();
  H.TextLength = 100;
  H.ResumeOffset = 164;
  H.ResumeLength = 36;
  H.ImageOffset = 200;
  return H;
}

TEST(FractalFileHeader, UntrustedFieldsAreCheckedAgainstTheFileSize) {
  const struct {
    const char* Name;
    void (*Change)(TFractalFileHeader&);
    bool Valid;
  } Cases[] = {
      {"as written", [](TFractalFileHeader&) {}, true},
      {"upper-case magic, version 7", [](TFractalFileHeader& H) { std::memcpy(H.Magic, "KORVEXALINTH", 12), H.Version = 7; }, true},
      {"version 2", [](TFractalFileHeader& H) { H.Version = 2; }, false},
      {"other magic", [](TFractalFileHeader& H) { H.Magic[0] = 'k'; }, false},
      {"text past the end", [](TFractalFileHeader& H) { H.TextLength = 1000; }, false},
      {"huge text", [](TFractalFileHeader& H) { H.TextLength = INT32_MAX; }, false},
      {"negative text", [](TFractalFileHeader& H) { H.TextLength = -1; }, false},
      {"negative text offset", [](TFractalFileHeader& H) { H.HeaderSize = -64; }, false},
      {"resume past the end", [](TFractalFileHeader& H) { H.ResumeOffset = INT32_MAX; }, false},
      {"images past the end", [](TFractalFileHeader& H) { H.ImageOffset = 301; }, false},
      {"images at the end", [](TFractalFileHeader& H) { H.ImageOffset = 300; }, true},
  };
  for (const auto& C : Cases) {
    // Each case starts from a fresh valid header, so only its own change decides. INT32_MAX plus
    // the 64 header bytes does not fit 32 bits, and a narrow sum would wrap to a negative end. An
    // image offset equal to the size, 300, is allowed; 301 is not.
    TFractalFileHeader H = ValidHeader();
    C.Change(H);
    if (C.Valid) EXPECT_NO_THROW(CheckFractalFileHeader(H, 300)) << C.Name;
    else EXPECT_THROW(CheckFractalFileHeader(H, 300), EReadError) << C.Name;
  }
}

class FractalFileEntries : public testing::Test {
protected:
  std::string Write(const std::string& Name, const std::string& Bytes) {
    const std::string Path = Home.Folder + "/" + Name;
    std::ofstream(Path, std::ios::binary) << Bytes;
    return Path;
  }
  // Builds the whole file as a string. The bytes after the text hold an opening brace, so reading
  // beyond TextLength would bring in what looks like another entry. Magic must have at least
  // twelve characters.
  static std::string FileOf(const std::string& Text, const char* Magic = "Korvexalinth") {
    TFractalFileHeader H = NewFractalFileHeader();
    std::memcpy(H.Magic, Magic, 12);
    H.Version = 9;
    H.TextLength = static_cast<int32_t>(Text.size());
    H.ResumeOffset = 64 + H.TextLength;
    H.ImageOffset = H.ResumeOffset;
    return std::string(reinterpret_cast<const char*>(&H), sizeof H) + Text + "binary after the text {\r\n";
  }
  TTempConfigHome Home;
};

TEST_F(FractalFileEntries, TheTextIsReadAndTitledByTheFileName) {
  // The single byte E9 is expected back as the UTF-8 pair C3 A9. The title inside the text, Old,
  // must give way to the file name, which loses only its last extension.
  const std::string Text = "Some_Name {\r\n; caf\xE9\r\nfractal:\r\n  title=\"Old\" width=640\r\n}\r\n";
  for (const char* Magic : {"Korvexalinth", "KORVEXALINTH"}) {
    const std::string Path = Write("My Picture.v2.kxr", FileOf(Text, Magic));
    auto Entries = ReadFractalFileEntries(Path);
    ASSERT_NE(Entries, nullptr) << Magic;
    ASSERT_EQ(Entries->GetCount(), 1);
    EXPECT_EQ(Entries->GetEntry(0)->GetName(), "Some_Name");
    EXPECT_EQ(Entries->GetEntry(0)->GetTitle(), "My Picture.v2");
    EXPECT_EQ(Entries->GetEntry(0)->GetComment(), "caf\xC3\xA9");
  }
}

TEST_F(FractalFileEntries, AnyFailureGivesNothing) {
  const std::string Text = "Name {\r\nfractal:\r\n}\r\n";
  std::string WrongMagic = FileOf(Text);
  WrongMagic[0] = 'X';
  std::string Overlong = FileOf(Text);
  Overlong[20] = '\x7F';
  const struct {
    const char* Name;
    std::string Path;
  } Cases[] = {
      {"wrong magic", Write("a.kxr", WrongMagic)},
      {"missing", Home.Folder + "/none.kxr"},
      {"short", Write("b.kxr", FileOf(Text).substr(0, 63))},
      {"empty", Write("c.kxr", "")},
      {"text past the end", Write("d.kxr", Overlong)},
      {"no entry", Write("e.kxr", FileOf("no entry here"))},
      {"a folder", Home.Folder},
  };
  for (const auto& C : Cases) EXPECT_EQ(ReadFractalFileEntries(C.Path), nullptr) << C.Name;
}

}  // namespace
