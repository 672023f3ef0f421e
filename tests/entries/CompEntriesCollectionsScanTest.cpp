#include "entries/CompEntriesCollectionsScan.h"

#include "entries/CompEntriesCollections.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "entries/CompEntries.h"
#include "entries/CompEntriesStream.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/entries/EntryFilesTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

struct TExpectedEntry {
  const char* Name;
  TEntryKind Kind;
  const char* BaseClassName;
  int32_t HeaderStart, BodyStart, BodyLength, BodyLine, BodyColumn;
};

struct TScanCase {
  const char* Fixture;
  std::vector<TExpectedEntry> Entries;
};

void ExpectEntries(TEntryCollection& Collection, const std::vector<TExpectedEntry>& Expected,
                   const std::string& Label) {
  ASSERT_EQ(Collection.GetCount(), static_cast<int32_t>(Expected.size())) << Label;
  for (size_t I = 0; I < Expected.size(); ++I) {
    const TExpectedEntry& E = Expected[I];
    TEntryData* D = Collection.GetEntry(static_cast<int32_t>(I));
    SCOPED_TRACE(Label + " entry " + std::to_string(I));
    EXPECT_EQ(D->GetName(), E.Name);
    EXPECT_EQ(D->GetKind(), E.Kind);
    EXPECT_EQ(D->GetBaseClassName(), E.BaseClassName);
    EXPECT_EQ(D->GetHeaderStart(), E.HeaderStart);
    EXPECT_EQ(D->GetBodyStart(), E.BodyStart);
    EXPECT_EQ(D->GetBodyLength(), E.BodyLength);
    EXPECT_EQ(D->GetBodyLine(), E.BodyLine);
    EXPECT_EQ(D->GetBodyColumn(), E.BodyColumn);
    EXPECT_EQ(D->GetIndex(), static_cast<int32_t>(I));
  }
}
// ------------------------------------------------------------------ scanning

TEST(EntryCollectionScan, FixturesGiveExactPositions) {
  const std::vector<TScanCase> Cases = {
      // The second header follows the first entry's "}" on one line.
      {"TwoOnOneLine.kxm", {{"A", ekEntry, "", 0, 5, 3, 1, 0}, {"B", ekEntry, "", 10, 15, 3, 3, 0}}},
      // A quoted "}", a "}" after ";", a string that ends at its line end, a
      // string continued by a backslash with "}" inside; then a header and
      // body on one line.
      {"QuotedBrace.kxm", {{"Q", ekEntry, "", 0, 5, 28, 1, 0}, {"R", ekEntry, "", 36, 39, 1, 6, 3}}},
      // LF-only lines; a valid class header inside a body restarts the entry.
      {"NestedRestart.kxm", {{"Inner", ekClass, "Base", 14, 36, 2, 3, 0}}},
      // A lone "{" in free text is no header; the unclosed last entry is dropped.
      {"UnclosedLast.kxm", {{"A", ekEntry, "", 11, 16, 0, 2, 0}}},
  };
  for (const TScanCase& Case : Cases) {
    auto Reader = TEntryReader::CreateFromFile(FixturePath(Case.Fixture));
    ExpectEntries(*Reader, Case.Entries, Case.Fixture);
    TEntryFile File(FixturePath(Case.Fixture), efOpenExisting);
    ExpectEntries(File, Case.Entries, std::string(Case.Fixture) + " as file");
  }
}

TEST(EntryCollectionScan, InlineEdgeCases) {
  const std::vector<std::pair<std::string, std::vector<TExpectedEntry>>> Cases = {
      // Only one line end after "{" leaves the body; CR CR is two.
      {"A {\r\r}\r\n", {{"A", ekEntry, "", 0, 4, 1, 1, 0}}},
      {"A {\n\r}", {{"A", ekEntry, "", 0, 5, 0, 1, 0}}},
      // Tabs count one column; the column includes the "{".
      {"\tA\t{x}", {{"A", ekEntry, "", 1, 4, 1, 0, 4}}},
      // A class header must stand alone: after "}" it is an ordinary one.
      {"} class Foo {\r\n}", {{"Foo", ekEntry, "", 8, 15, 0, 1, 0}}},
      {"comment {\r\n}", {{"comment", ekEntry, "", 0, 11, 0, 1, 0}}},
      // A "{" in a comment or string is no header candidate.
      {"A {\r\n; B {\r\n\"C {\"\r\n}", {{"A", ekEntry, "", 0, 5, 14, 1, 0}}},
      // Semicolons and quotes mean nothing outside entries.
      {"\" ; \r\nA {\r\n}", {{"A", ekEntry, "", 6, 11, 0, 2, 0}}},
      // An unclosed string at the end of a body line does not swallow "}".
      {"A {\r\nx=\"open\r\n}", {{"A", ekEntry, "", 0, 5, 9, 1, 0}}},
      // A backslash followed by blanks still continues the string.
      {"A {\r\nx=\"a\\ \t\r\n}\"\r\n}", {{"A", ekEntry, "", 0, 5, 13, 1, 0}}},
      // The backslash must be the last byte but blanks: here it is not.
      {"A {\r\nx=\"a\\b\r\n}", {{"A", ekEntry, "", 0, 5, 8, 1, 0}}},
      {"", {}},
      // "}" then "{": a header with an empty name.
      {"{}{}", {{"", ekEntry, "", 2, 3, 0, 0, 3}}},
      {"{", {}},
  };
  for (const auto& [Text, Expected] : Cases) {
    auto Reader = TEntryReader::CreateFromText(Text);
    ExpectEntries(*Reader, Expected, "text " + EscapeText(Text));
  }
}

// Long lines of braces used to be scanned in quadratic time (every "{"
// looked back over the whole line); a downloaded file could stall the scan.
TEST(EntryCollectionScan, LongLinesOfBracesScanInLinearTime) {
  const size_t Count = size_t(1) << 18;
  std::string Repeated;
  for (const char* Unit : {"{", "){", "a {", "(a){"}) {
    Repeated.clear();
    while (Repeated.size() < Count) Repeated += Unit;
    auto Reader = TEntryReader::CreateFromText(Repeated + "}\r\n");
    EXPECT_LE(Reader->GetCount(), 1) << Unit;
  }
}

TEST(EntryCollectionScan, LineEndConventionsGiveTheSameLines) {
  const std::string Lf = ReadFile(FixturePath("NestedRestart.kxm"));
  for (const std::string& Break : {std::string("\r\n"), std::string("\n\r"), std::string("\r")}) {
    std::string Text;
    for (char C : Lf) Text += C == '\n' ? Break : std::string(1, C);
    auto Reader = TEntryReader::CreateFromText(Text);
    ASSERT_EQ(Reader->GetCount(), 1);
    EXPECT_EQ(Reader->GetEntry(0)->GetBodyLine(), 3) << EscapeText(Break);
    EXPECT_EQ(Reader->GetEntry(0)->GetBodyColumn(), 0);
    EXPECT_EQ(Reader->GetEntry(0)->GetTextView(), "b" + Break);
  }
}

// Header lines across block boundaries (the reader's first blocks and much
// longer lines), and bodies spanning blocks: a contents scan gathers the
// same bodies that lazy loading reads back.
TEST(EntryCollectionScan, HeadersAndBodiesAcrossBlocks) {
  std::string Text;
  std::vector<std::pair<std::string, int32_t>> Expected;  // name, header start
  const auto PadTo = [&](size_t Offset) {
    while (Text.size() + 2 < Offset) Text += std::string(std::min<size_t>(Offset - Text.size() - 2, 70), 'x') + "\r\n";
    Text.resize(Offset, ' ');
  };
  for (size_t Boundary : {size_t(4096), size_t(65536)}) {
    PadTo(Boundary - 5);
    const std::string Name = "Straddle" + std::to_string(Boundary);
    Expected.push_back({Name, static_cast<int32_t>(Text.size())});
    // The last body spans several blocks.
    Text += Name + " {\r\n" + std::string(Boundary == 4096 ? 20000 : 150000, 'b') + "\r\n}\r\n";
  }
  // A header at the end of a line longer than any block.
  Text += std::string(200000, 'q');
  Expected.push_back({"AfterLongLine", static_cast<int32_t>(Text.size() + 1)});
  Text += " AfterLongLine {\"}\"\r\n}\r\n";

  auto Lazy = TEntryReader::CreateFromText(Text);
  auto Loaded = TEntryReader::CreateFromText(Text, {elLoadContents});
  ASSERT_EQ(Lazy->GetCount(), static_cast<int32_t>(Expected.size()));
  ASSERT_EQ(Loaded->GetCount(), static_cast<int32_t>(Expected.size()));
  for (size_t I = 0; I < Expected.size(); ++I) {
    TEntryData* L = Lazy->GetEntry(static_cast<int32_t>(I));
    TEntryData* C = Loaded->GetEntry(static_cast<int32_t>(I));
    EXPECT_EQ(L->GetName(), Expected[I].first);
    EXPECT_EQ(L->GetHeaderStart(), Expected[I].second);
    EXPECT_FALSE(L->IsLoaded());
    EXPECT_TRUE(C->IsLoaded());
    EXPECT_EQ(L->GetTextView(), Text.substr(static_cast<size_t>(L->GetBodyStart()),
                                            static_cast<size_t>(L->GetBodyLength())));
    EXPECT_EQ(C->GetTextView(), L->GetTextView()) << Expected[I].first;
  }
}

// The state machine of the format, byte by byte over the whole text: the
// obviously correct form that the block scanner must agree with.
std::vector<TExpectedEntry> ReferenceScan(const std::string& T, std::vector<std::string>& Names,
                                          std::vector<std::string>& Bases) {
  enum { Outside, Body, Comment, String } State = Outside;
  std::vector<TExpectedEntry> Result;
  Names.clear();
  Bases.clear();
  std::string Name, Base;
  TExpectedEntry Open{};
  int32_t Line = 0;
  size_t LineStart = 0, I = 0;
  bool AfterBrace = false;
  while (I < T.size()) {
    const char C = T[I];
    if (C == '\r' || C == '\n') {
      size_t K = I;
      while (K > LineStart && (T[K - 1] == ' ' || T[K - 1] == '\t')) --K;
      const bool Continued = K > LineStart && T[K - 1] == '\\';
      size_t Next = I + 1;
      if (Next < T.size() && (T[Next] == '\r' || T[Next] == '\n') && T[Next] != C) ++Next;
      ++Line;
      if (AfterBrace) {
        Open.BodyStart = static_cast<int32_t>(Next);
        Open.BodyLine = Line;
        Open.BodyColumn = 0;
      }
      AfterBrace = false;
      LineStart = I = Next;
      if (State == Comment || (State == String && !Continued)) State = Body;
      continue;
    }
    AfterBrace = false;
    if (State == Body && C == '"') State = String;
    else if (State == String && C == '"') State = Body;
    else if (State == Body && C == ';') State = Comment;
    else if ((State == Outside || State == Body) && C == '{') {
      std::string N, B;
      int32_t HeaderPos = 0;
      const auto R = IdentifyEntryHeader(std::string_view(T).substr(LineStart, I + 1 - LineStart),
                                         static_cast<int32_t>(I + 1 - LineStart), N, B, HeaderPos);
      if (R != eiInvalid) {
        State = Body;
        Name = N;
        Base = B;
        Open = {nullptr, R == eiClass ? ekClass : ekEntry, nullptr,
                static_cast<int32_t>(LineStart) + HeaderPos - 1, static_cast<int32_t>(I + 1), 0, Line,
                static_cast<int32_t>(I + 1 - LineStart)};
        AfterBrace = true;
      }
    } else if (State == Body && C == '}') {
      State = Outside;
      Open.BodyLength = static_cast<int32_t>(I) - Open.BodyStart;
      Result.push_back(Open);
      Names.push_back(Name);
      Bases.push_back(Base);
    }
    ++I;
  }
  return Result;
}

TEST(EntryCollectionScan, AgreesWithTheByteByByteFormOnRandomText) {
  static const char* const Pieces[] = {"{", "}", "\"", ";", "\\", "\r", "\n", "\r\n", " ", "\t", "a",
                                       "Name", "class ", "comment", "(", ")", "x=1", "} "};
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  size_t Total = 0;
  for (int Round = 0; Round < 300; ++Round) {
    // Now and then long enough to cross blocks.
    const size_t Tokens = Round % 50 == 0 ? 40000 : Random() % 200;
    std::string Text;
    for (size_t K = 0; K < Tokens; ++K) Text += Pieces[Random() % std::size(Pieces)];
    std::vector<std::string> Names, Bases;
    const std::vector<TExpectedEntry> Expected = ReferenceScan(Text, Names, Bases);
    Total += Expected.size();
    TMemoryStream Source;
    Source.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    Source.SetPosition(0);
    auto Reader = TEntryReader::CreateFromStream(Source, {elLoadContents});
    ASSERT_EQ(Reader->GetCount(), static_cast<int32_t>(Expected.size())) << EscapeText(Text.substr(0, 400));
    for (size_t I = 0; I < Expected.size(); ++I) {
      TEntryData* D = Reader->GetEntry(static_cast<int32_t>(I));
      const TExpectedEntry& E = Expected[I];
      ASSERT_EQ(D->GetName(), Names[I]);
      ASSERT_EQ(D->GetBaseClassName(), Bases[I]);
      ASSERT_EQ(D->GetKind(), E.Kind);
      ASSERT_EQ(D->GetHeaderStart(), E.HeaderStart);
      ASSERT_EQ(D->GetBodyStart(), E.BodyStart);
      ASSERT_EQ(D->GetBodyLength(), E.BodyLength);
      ASSERT_EQ(D->GetBodyLine(), E.BodyLine);
      ASSERT_EQ(D->GetBodyColumn(), E.BodyColumn);
      ASSERT_LT(D->GetHeaderStart(), D->GetBodyStart());
      ASSERT_EQ(Text[static_cast<size_t>(E.BodyStart + E.BodyLength)], '}');
      std::string Body = Text.substr(static_cast<size_t>(E.BodyStart), static_cast<size_t>(E.BodyLength));
      ConvertFromEntryCodePage(Body);
      ASSERT_EQ(D->GetTextView(), Body);
    }
  }
  EXPECT_GT(Total, 300u) << "the random texts should hold entries";
}

TEST(EntryCollectionScan, ReaderStartsAtTheStreamPosition) {
  std::string Bytes = "Early {\r\n}\r\n";
  Bytes.resize(100, ' ');
  Bytes += "Late {\r\nx\r\n}\r\n";
  TMemoryStream Stream;
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  Stream.SetPosition(100);
  auto Reader = TEntryReader::CreateFromStream(Stream);
  ASSERT_EQ(Reader->GetCount(), 1);
  TEntryData* Entry = Reader->GetEntry(0);
  EXPECT_EQ(Entry->GetName(), "Late");
  EXPECT_EQ(Entry->GetHeaderStart(), 100);
  EXPECT_EQ(Entry->GetBodyStart(), 108);
  EXPECT_EQ(Entry->GetBodyLine(), 1);
  EXPECT_EQ(Entry->GetTextView(), "x\r\n");
}

TEST(EntryCollectionScan, SourcesOfTwoGigabytesScanAsEmpty) {
  TTempFolder Folder;
  const std::string Path = Folder / "Huge.kxm";
  WriteFile(Path, "A {\r\n}\r\n");
  // Sparse: no data is written.
  ASSERT_EQ(::truncate(Path.c_str(), int64_t(1) << 31), 0);
  TEntryFile File(Path, efOpenExisting);
  EXPECT_EQ(File.GetCount(), 0);
  auto Reader = TEntryReader::CreateFromFile(Path);
  EXPECT_EQ(Reader->GetCount(), 0);
}

}  // namespace
