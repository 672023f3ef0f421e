/*
 * Builds zip archives in memory, some of them damaged, and checks how the reader lists and
 * extracts them. Constructing a TZipReader walks the entries, so a header it cannot use is
 * reported there; the data itself is checked when an entry is extracted. Running out of entry
 * headers just ends the list, while a complete header with unusable values throws.
 */
#include "ui/GenZip.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/support/ZipTestSupport.h"

namespace {

class TZipStream : public TMemoryStream {
public:
  explicit TZipStream(const std::string& Bytes) {
    WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    // Writing leaves the position at the end, so it is put back for the reader.
    SetPosition(0);
  }
};

// Extracts into memory and returns all the bytes; an exception from ExtractTo passes through to
// the caller.
std::string Extract(const TZipEntry& Entry) {
  TMemoryStream Out;
  Entry.ExtractTo(Out);
  std::string Text(static_cast<size_t>(Out.GetSize()), '\0');
  Out.SetPosition(0);
  Out.ReadBuffer(Text.data(), Out.GetSize());
  return Text;
}

std::string Sample(size_t Size) {
  std::string S;
  // The number varies the lines (0, 919, 838 and so on) but is the same on each run. The resize
  // afterwards cuts the last line to give exactly Size bytes.
  for (size_t I = 0; S.size() < Size; ++I) S += "z := sqr(z) + pixel; " + std::to_string(I * 7919 % 1000) + "\n";
  S.resize(Size);
  return S;
}

TEST(ZipReader, ListsAndExtractsEntriesUpToTheCentralDirectory) {
  const std::string Big = Sample(200000);
  TZipStream Stream(MakeZip({{"Formulas/Public/Mandel.kxm", Big},
                             {"Formulas/Public/", ""},
                             {"Stored.kcl", "stored text", false},
                             {"Back\\slash.kxf", "x"}}));
  TZipReader Reader(Stream);
  // The folder entry counts too; its file name is empty.
  ASSERT_EQ(Reader.GetCount(), 4);
  const TZipEntry* Mandel = Reader.GetEntries(0);
  EXPECT_EQ(Mandel->GetFolder(), "Formulas/Public/");
  EXPECT_EQ(Mandel->GetFileName(), "Mandel.kxm");
  EXPECT_TRUE(Mandel->GetCompressed());
  EXPECT_EQ(Mandel->GetSize(), Big.size());
  // Zip times count in steps of two seconds, so the even 44 comes back exactly.
  EXPECT_DOUBLE_EQ(Mandel->GetDate(), EncodeDate(2021, 6, 12) + EncodeTime(10, 30, 44, 0));
  EXPECT_EQ(Reader.GetEntries(1)->GetFileName(), "");
  EXPECT_EQ(Reader.GetEntries(1)->GetFolder(), "Formulas/Public/");
  EXPECT_FALSE(Reader.GetEntries(2)->GetCompressed());
  // A backslash splits folder from name as a slash does, and stays in the folder as written.
  EXPECT_EQ(Reader.GetEntries(3)->GetFolder(), "Back\\");
  EXPECT_EQ(Reader.GetEntries(3)->GetFileName(), "slash.kxf");
  // Extraction in any order: each entry finds its own data.
  EXPECT_EQ(Extract(*Reader.GetEntries(2)), "stored text");
  EXPECT_EQ(Extract(*Reader.GetEntries(0)), Big);
  EXPECT_EQ(Extract(*Reader.GetEntries(1)), "");
  EXPECT_THROW(Reader.GetEntries(4), EListError);
}

TEST(ZipReader, EndOfEntriesKeepsTheEarlierOnes) {
  const std::string Two = MakeZip({{"a.kxm", "first"}, {"b.kxm", "second"}}, false);
  const std::string OneOnly = MakeZip({{"a.kxm", "first"}}, false);
  // A local header has 30 bytes, so 29 bytes of the second one are not enough and only the first
  // entry counts. The junk is longer than a header, so it is the signature that fails, not the
  // length.
  const struct {
    const char* Name;
    std::string Bytes;
    int32_t Count;
  } Cases[] = {
      {"empty", "", 0},
      {"header cut", Two.substr(0, OneOnly.size() + 29), 1},
      {"other signature", OneOnly + "PK\x05\x06" + std::string(40, '\0'), 1},
      {"junk", "not a zip at all, but more than thirty bytes long", 0},
  };
  for (const auto& Case : Cases) {
    TZipStream Stream(Case.Bytes);
    TZipReader Reader(Stream);
    EXPECT_EQ(Reader.GetCount(), Case.Count) << Case.Name;
  }
}

TEST(ZipReader, RefusesWhatItCannotRead) {
  using TChange = std::function<void(TTestZipEntry&)>;
  // 0x80000000 is the first size beyond signed 32 bits, and 0xFFFFFFFF is the mark that sends a
  // reader to zip64 fields. The packed date holds years since 1980, month and day: 41, 13 and 1
  // give 2021-13-1.
  const struct {
    const char* Name;
    TChange Change;
    std::string Message;
  } Cases[] = {
      {"data descriptor", [](TTestZipEntry& E) { E.Flags = 8; }, SZipInvalidFileSize},
      // The flag is checked before the method, the method before encryption.
      {"descriptor and method 12", [](TTestZipEntry& E) { E.Flags = 8, E.Method = 12; }, SZipInvalidFileSize},
      {"method 12", [](TTestZipEntry& E) { E.Method = 12; }, SZipCompressionNotSupported},
      {"method 14", [](TTestZipEntry& E) { E.Method = 14; }, SZipCompressionNotSupported},
      {"method 99 encrypted", [](TTestZipEntry& E) { E.Method = 99, E.Flags = 1; }, SZipCompressionNotSupported},
      {"encrypted", [](TTestZipEntry& E) { E.Flags = 1; }, SZipEncryptionNotSupported},
      {"month 13", [](TTestZipEntry& E) { E.DosDate = (41 << 9) | (13 << 5) | 1; }, "2021-13-1 is not a valid date specification"},
      {"hour 25", [](TTestZipEntry& E) { E.DosTime = 25 << 11; }, "25:0:0.0 is not a valid time specification"},
      {"past the end", [](TTestZipEntry& E) { E.CompressedSize = 100000; }, SZipInvalidFileSize},
      {"2^31 compressed", [](TTestZipEntry& E) { E.CompressedSize = 0x80000000; }, SZipInvalidFileSize},
      {"zip64 compressed", [](TTestZipEntry& E) { E.CompressedSize = 0xFFFFFFFF; }, SZipInvalidFileSize},
      {"zip64 size", [](TTestZipEntry& E) { E.Size = 0xFFFFFFFF; }, SZipInvalidFileSize},
  };
  for (const auto& Case : Cases) {
    TTestZipEntry Entry{"bad.kxm", Sample(3000)};
    Case.Change(Entry);
    // The readable first entry does not save the list: the constructor throws, so the caller gets
    // no reader at all.
    TZipStream Stream(MakeZip({{"good.kxm", "fine"}, Entry}));
    try {
      TZipReader Reader(Stream);
      ADD_FAILURE() << Case.Name << ": read " << Reader.GetCount() << " entries";
    } catch (const Exception& E) {
      EXPECT_EQ(E.GetMessage(), Case.Message) << Case.Name;
    }
  }
}

TEST(ZipReader, ShortNameIsAReadError) {
  const std::string Bytes = MakeZip({{"long-name-of-a-formula.kxm", "x"}}, false);
  // 40 bytes hold the 30-byte header and 10 of the name's 26 characters. Unlike a cut header, a
  // cut name throws.
  TZipStream Stream(Bytes.substr(0, 40));
  EXPECT_THROW(TZipReader{Stream}, EReadError);
}

TEST(ZipReader, DamagedDataFailsToExtract) {
  const std::string Text = Sample(100000);
  using TChange = std::function<void(TTestZipEntry&)>;
  const struct {
    const char* Name;
    TChange Change;
  } Cases[] = {
      {"deflate cut short", [](TTestZipEntry& E) { E.CutData = 100; }},
      {"crc mismatch", [](TTestZipEntry& E) { E.Crc = 0x12345678; }},
      {"stored crc mismatch", [](TTestZipEntry& E) { E.Deflate = false, E.Crc = 1; }},
      {"stored size above data", [](TTestZipEntry& E) { E.Deflate = false, E.Size = 200000; }},
      // A size in a header never sizes an allocation: the data ends first.
      {"huge size", [](TTestZipEntry& E) { E.Size = 0x7FFFFFF0; }},
      {"not deflate data", [](TTestZipEntry& E) { E.Deflate = false, E.Method = 8, E.Data = std::string(500, '\xFF'); }},
  };
  for (const auto& Case : Cases) {
    TTestZipEntry Entry{"bad.kxm", Text};
    Case.Change(Entry);
    TZipStream Stream(MakeZip({Entry}, false));
    TZipReader Reader(Stream);
    // The entry is still listed, as its header can be read; the damage shows only on extraction.
    ASSERT_EQ(Reader.GetCount(), 1) << Case.Name;
    try {
      Extract(*Reader.GetEntries(0));
      ADD_FAILURE() << Case.Name << ": extracted";
    } catch (const EZipError& E) {
      // Cut data, a wrong checksum and a wrong size all give the same message.
      EXPECT_EQ(E.GetMessage(), SZipDecompressError) << Case.Name;
    }
  }
}

}  // namespace
