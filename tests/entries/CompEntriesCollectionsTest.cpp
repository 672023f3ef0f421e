/*
 * Checks entry collections by their exact bytes: entries are loaded, appended, deleted, copied and
 * retitled, and the result is compared with expected text. Tests on disk mostly write a file into
 * a temporary folder, open a TEntryFile on it, act, and read the file back, so the stored form and
 * the rescanned collection are both covered. Bodies go in and come out as UTF-8, while the stored
 * form is Windows-1252. TCountingOwner stands in for the current file owner during a test, so it
 * is constructed before the files it counts and outlives them. TFailingEntryFile supplies streams
 * that break off, for the tests of handles and guards.
 */
#include "entries/CompEntriesCollections.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "entries/CompEntries.h"
#include "entries/CompEntriesStream.h"
#include "entries/CompEntryCompression.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "tests/entries/EntryFilesTestSupport.h"
#include "tests/entries/PackedBodyTestSupport.h"

namespace {

// Whole seconds apart from anything a write in the test gives the file,
// and Nanoseconds within the second.
void SetFileTime(const std::string& Path, time_t Time, long Nanoseconds = 0) {
  // utimensat takes the access time first and the modification time second. Both get the same
  // value, so the age a test sees does not depend on when the write ran.
  const struct timespec Times[2] = {{Time, Nanoseconds}, {Time, Nanoseconds}};
  // A fatal assertion leaves only this helper, so the calling test still goes on after a failure
  // here.
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0);
}

void Append(TEntryCollection& Collection, const std::string& Name, const std::string& Body,
            TEntrySaveCompression Compression = ecUncompressed, TEntryKind Kind = ekEntry,
            const std::string& BaseClassName = "") {
  TMemoryStream Text;
  Text.WriteBuffer(Body.data(), static_cast<int64_t>(Body.size()));
  // Text is handed over with its position after the last byte written, so the expected bodies
  // depend on AppendEntry taking the text from its start and not from the current position.
  Collection.AppendEntry(Text, Name, BaseClassName, Compression, Kind);
}

// The mark is set when the body is loaded.
bool IsStoredCompressed(TEntryData& Entry) {
  (void)Entry.GetText();
  return Entry.GetCompressed();
}

// Returns a copy, so the text stays usable after a later change rescans the collection.
std::string BodyOf(TEntryCollection& Collection, int32_t Index) {
  return std::string(Collection.GetEntry(Index)->GetTextView());
}

// The file manager as the collections see it: counts what they report.
class TCountingOwner : public IEntryFileOwner {
public:
  // Installs itself here and puts the previous owner back in the destructor, so several owners
  // must end in the reverse order of their creation.
  TCountingOwner() : FPrevious(GetEntryFileOwner()) { SetEntryFileOwner(this); }
  ~TCountingOwner() override { SetEntryFileOwner(FPrevious); }
  void FileChanged(const std::string& FileName) override { Changes.push_back(FileName); }
  void EntryFileDestroyed(TEntryFile*) override { ++Destroyed; }

  // Filled without a lock of its own: a test that causes a report from another thread joins that
  // thread before it reads the list.
  std::vector<std::string> Changes;
  int Destroyed = 0;

private:
  // Borrowed, not owned: it is only put back, never deleted.
  IEntryFileOwner* FPrevious;
};

// ------------------------------------------------------------------ loading

TEST(EntryCollectionLoad, BodiesLoadLazilyAndUnpack) {
  // Long enough that the packed form is shorter than the body.
  const std::string Formula = ";note\r\nformula:\r\n" + std::string(400, 'z') + "\r\n";
  // CompressText works in place, so it gets a copy and Formula stays available as the expected
  // unpacked text.
  std::string Packed = Formula;
  CompressText(Packed);
  // Windows-1252 e-acute and the euro sign become UTF-8.
  const std::string Text = std::string("Plain {\r\ncaf\xC3\xA9 \xE2\x82\xAC\r\n}\r\n") + "Packed {\r\n" + Packed + "}\r\n";
  auto Reader = TEntryReader::CreateFromText(Text);
  ASSERT_EQ(Reader->GetCount(), 2);
  TEntryData* Plain = Reader->GetEntry(0);
  TEntryData* Compressed = Reader->GetEntry(1);
  // Has to be asked before the first GetTextView, because reading the text is what loads a lazy
  // body.
  EXPECT_FALSE(Plain->IsLoaded());
  EXPECT_EQ(Plain->GetTextView(), "caf\xC3\xA9 \xE2\x82\xAC\r\n");
  EXPECT_EQ(Plain->GetBodyLength(), 8);  // stored in Windows-1252
  EXPECT_FALSE(Plain->GetCompressed());
  EXPECT_EQ(Compressed->GetTextView(), Formula);
  EXPECT_TRUE(Compressed->GetCompressed());

  auto Loaded = TEntryReader::CreateFromText(Text, {elLoadContents});
  // Here the scan itself has loaded and unpacked the body, so both marks are set before the text
  // is asked for.
  EXPECT_TRUE(Loaded->GetEntry(1)->IsLoaded());
  EXPECT_TRUE(Loaded->GetEntry(1)->GetCompressed());
  EXPECT_EQ(Loaded->GetEntry(1)->GetTextView(), Compressed->GetTextView());
  EXPECT_EQ(Loaded->GetLoadOptions(), TEntryLoadOptions{elLoadContents});
}

TEST(EntryCollectionLoad, StreamsFromEntriesStartAtTheBody) {
  auto Reader = TEntryReader::CreateFromText("; file comment\r\n\r\nclass Shape(Base) {\r\nx\r\n}\r\nB {y}");
  auto Stream = TEntryStream::CreateFromEntry(*Reader->GetEntry(0));
  EXPECT_EQ(Stream->GetEntryName(), "Shape");
  EXPECT_EQ(Stream->GetBaseClassName(), "Base");
  EXPECT_EQ(Stream->GetLine(), 3);
  EXPECT_EQ(Stream->GetColumn(), 0);
  EXPECT_EQ(Stream->CurrentChar(), 'x');
  Stream = TEntryStream::CreateFromEntry(*Reader->GetEntry(1));
  // This body starts on its header's own line, the sixth of the text. The name, the blank and the
  // brace come before it, hence column 3.
  EXPECT_EQ(Stream->GetLine(), 5);
  EXPECT_EQ(Stream->GetColumn(), 3);
  EXPECT_EQ(Stream->CurrentChar(), 'y');
}

TEST(EntryCollectionLoad, StreamsFromTextAndStreamsTakeTheFirstEntry) {
  // Text holds stored bytes: the body is Windows-1252.
  auto Stream = TEntryStream::CreateFromText("free\r\nA(B) {\r\ncaf\xE9\r\n}\r\nC {\r\n}\r\n");
  EXPECT_EQ(Stream->GetEntryName(), "A");
  EXPECT_EQ(Stream->GetBaseClassName(), "B");
  EXPECT_EQ(Stream->GetLine(), 2);
  EXPECT_EQ(Stream->GetText(), "caf\xC3\xA9\r\n");

  TMemoryStream Source;
  const std::string Bytes = "Skipped {\r\n}\r\nTaken {x}";
  Source.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // The first entry takes 14 bytes: 9 for the header up to its brace, 1 for the closing brace and
  // 2 for each of two line ends. From there on, Taken is the first entry.
  Source.SetPosition(14);
  EXPECT_EQ(TEntryStream::CreateFromStream(Source)->GetEntryName(), "Taken");

  // Empty text, a header whose body is never closed, and text without a brace all count as holding
  // no entry. The unclosed one is not returned in part.
  for (const std::string& Text : {std::string(""), std::string("Open {\r\nx\r\n"), std::string("no entry")}) {
    try {
      (void)TEntryStream::CreateFromText(Text);
      FAIL() << "no complete entry in " << EscapeText(Text);
    } catch (const EEntryError& E) {
      EXPECT_EQ(E.GetMessage(), "No entries available on stream");
    }
  }
}

TEST(EntryCollectionLoad, SearchesFoldCaseAndIndexOfEntryKindSeesTheFirstOnly) {
  auto Reader = TEntryReader::CreateFromText(
      "Mandel {\r\nfractal:\r\n  title=\"Deep Zoom\"\r\n}\r\nclass Mandel {\r\n}\r\nclass Julia {\r\n}\r\n");
  EXPECT_EQ(Reader->IndexOfEntry("MANDEL"), 0);
  EXPECT_EQ(Reader->IndexOfEntry("Burning"), -1);
  EXPECT_EQ(Reader->IndexOfEntryKind("mandel", ekEntry), 0);
  // The name decides first and the kind is compared with that first match only. Entry 0 is a plain
  // Mandel, so the class of the same name at index 1 is not found.
  EXPECT_EQ(Reader->IndexOfEntryKind("mandel", ekClass), -1);
  EXPECT_EQ(Reader->IndexOfEntryKind("julia", ekClass), 2);
  EXPECT_EQ(Reader->IndexOfTitle("deep zoom"), 0);
  // Julia has no title item, so the title search matches its name.
  EXPECT_EQ(Reader->IndexOfTitle("Julia"), 2);
  EXPECT_THROW(Reader->GetEntry(3), EListError);
}

TEST(EntryCollectionLoad, FilesRescanOnlyWhenTheirAgeChanges) {
  TTempFolder Folder;
  const std::string Path = Folder / "Later.kxm";
  // With efOpenExisting a missing file is neither created nor an error: the collection is empty
  // and its age is marked missing until the file appears.
  TEntryFile File(Path, efOpenExisting);
  EXPECT_EQ(File.GetCount(), 0);
  EXPECT_TRUE(File.GetAge().IsMissing());
  WriteFile(Path, "A {\r\n}\r\n");
  SetFileTime(Path, 1000000000);
  // No explicit Scan comes before this: the query itself notices that the age has changed and
  // rescans.
  EXPECT_EQ(File.IndexOfEntry("A"), 0);
  EXPECT_EQ(File.GetAge().Seconds, 1000000000);

  // A rewrite of the same size within the same second is seen by its time
  // to the nanosecond, one of another size by its size.
  WriteFile(Path, "B {\r\n}\r\n");
  SetFileTime(Path, 1000000000, 250000000);
  EXPECT_EQ(File.IndexOfEntry("A"), -1);
  EXPECT_EQ(File.IndexOfEntry("B"), 0);
  WriteFile(Path, "BB {\r\n}\r\n");
  // The time is put back to the same nanosecond, so only the size, 9 bytes against 8, tells this
  // content from the one before.
  SetFileTime(Path, 1000000000, 250000000);
  EXPECT_EQ(File.IndexOfEntry("B"), -1);
  EXPECT_EQ(File.IndexOfEntry("BB"), 0);
  WriteFile(Path, "B {\r\n}\r\n");
  SetFileTime(Path, 1000000000, 250000000);
  EXPECT_EQ(File.IndexOfEntry("B"), 0);

  // Asking for contents rescans once, then keeps them.
  TEntryData* B = File.GetEntry(0);
  EXPECT_FALSE(B->IsLoaded());
  File.Scan({elLoadContents});
  // The scan may have replaced the entries, so the pointer is fetched again and the old one is no
  // longer used.
  B = File.GetEntry(0);
  EXPECT_TRUE(B->IsLoaded());
  File.Scan({elLoadContents});
  // The same address shows that the second request kept the entries instead of building them anew.
  EXPECT_EQ(File.GetEntry(0), B);
}

TEST(EntryCollectionLoad, UnreadableSourcesAndVanishedBodies) {
  TTempFolder Folder;
  // A folder cannot be read: no entries and no error.
  std::filesystem::create_directory(Folder / "Dir.kxm");
  TEntryFile Dir(Folder / "Dir.kxm", efOpenExisting);
  EXPECT_EQ(Dir.GetCount(), 0);
  EXPECT_EQ(TEntryReader::CreateFromFile(Folder / "Missing.kxm")->GetCount(), 0);

  const std::string Path = Folder / "Gone.kxm";
  WriteFile(Path, "A {\r\nbody\r\n}\r\n");
  TEntryFile File(Path, efOpenExisting);
  TEntryData* A = File.GetEntry(0);
  const std::string Message = "Could not open '" + Path + "'";
  // Replaced by a shorter file between scan and load.
  WriteFile(Path, "A {\r\n}");
  // A still has the positions of the first scan, a body of 6 bytes at offset 5, but the new file
  // is only 6 bytes long. The load has to raise instead of returning a piece of other text.
  try {
    (void)A->GetText();
    FAIL() << "a replaced file must not load";
  } catch (const EEntryError& E) {
    EXPECT_EQ(E.GetMessage(), Message);
  }
  std::filesystem::remove(Path);
  try {
    (void)A->GetText();
    FAIL() << "a deleted file must not load";
  } catch (const EEntryError& E) {
    EXPECT_EQ(E.GetMessage(), Message);
  }
}

// A packed body that would unpack beyond the limit is refused as unreadable;
// the other entries of its source stay readable.
TEST(EntryCollectionLoad, BodiesThatUnpackTooLargeAreRefused) {
  std::string Small = "a=1\r\n";
  CompressText(Small);
  const std::string Text =
      "Small {\r\n" + Small + "}\r\nHuge {\r\n" + PackedBodyOfZeros(MaxUnpackedBodySize + 1) + "}\r\n";
  TTempFolder Folder;
  const std::string Path = Folder / "Huge.kxm";
  WriteFile(Path, Text);
  // Make builds the collection inside the loop, so each case starts from a fresh one. Source is
  // the name expected in the error message: the path for a file, a fixed word for a reader made
  // from text. The lambdas capture Text and Path by reference, which both outlive the loop.
  struct TCase {
    const char* Name;
    std::function<std::unique_ptr<TEntryCollection>()> Make;
    std::string Source;
  };
  const TCase Cases[] = {
      {"reader", [&] { return TEntryReader::CreateFromText(Text); }, "stream"},
      {"file with contents",
       [&] { return std::make_unique<TEntryFile>(Path, efOpenExisting, TEntryLoadOptions{elLoadContents}); }, Path},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::unique_ptr<TEntryCollection> Collection = C.Make();
    ASSERT_EQ(Collection->GetCount(), 2);
    EXPECT_EQ(Collection->GetEntry(0)->GetTextView(), "a=1\r\n");
    TEntryData* Huge = Collection->GetEntry(1);
    // This holds even with elLoadContents: the scan passes over the body it refuses without
    // raising, and the error comes only when the text is asked for.
    EXPECT_FALSE(Huge->IsLoaded());
    try {
      (void)Huge->GetTextView();
      // ADD_FAILURE does not leave the test as FAIL would, so the remaining checks and the other
      // source still run.
      ADD_FAILURE() << "the body must be refused";
    } catch (const EEntryError& E) {
      EXPECT_EQ(E.GetMessage(), "Could not open '" + C.Source + "'");
    }
    EXPECT_FALSE(Huge->IsLoaded());
  }
}

TEST(EntryCollectionLoad, CodePageKeepsEveryByte) {
  std::string All;
  // The counter is an int because a char could not reach 256 to end the loop.
  for (int B = 0; B < 256; ++B) All += static_cast<char>(B);
  std::string Text = All;
  ConvertFromEntryCodePage(Text);
  EXPECT_NE(Text.find("\xE2\x82\xAC"), std::string::npos);  // 0x80 is the euro sign
  EXPECT_NE(Text.find("\xC2\x81"), std::string::npos);      // 0x81 stays U+0081
  ConvertToEntryCodePage(Text);
  // The round trip needs every byte to have a code point of its own, including those without a
  // Windows-1252 character: 0x81 becomes C2 81 and comes back as 0x81.
  EXPECT_EQ(Text, All);

  // A well-formed character that has no byte gives one question mark, however long its sequence:
  // four bytes beyond the code page give one. In malformed input each byte gives its own, so the
  // three bytes of a surrogate give three.
  const std::pair<std::string, std::string> Cases[] = {
      {"\xE4\xB8\xAD", "?"},          // no Windows-1252 byte
      {"\xC2\x80", "?"},              // U+0080 is not 0x80
      {"\xC5\x93\xC2\x9D", "\x9C\x9D"},
      {"a\xC3", "a?"},                // truncated sequence
      {"\xC0\xAF", "??"},             // overlong
      {"\xED\xA0\x80", "???"},        // surrogate
      {"\xF0\x9F\x98\x80!", "?!"},    // beyond the code page
  };
  for (const auto& [In, Out] : Cases) {
    std::string S = In;
    ConvertToEntryCodePage(S);
    EXPECT_EQ(S, Out) << EscapeText(In);
  }
}

// ------------------------------------------------------------------ writing

TEST(EntryCollectionWrite, AppendLayouts) {
  struct TCase {
    std::string Before, Name, Body, BaseClassName;
    TEntryKind Kind;
    std::string After;
  };
  // The expected bytes follow three rules: blanks at the end of the file are cut off, one empty
  // line separates the new entry from the one before, and a body without a line end gets one. So
  // an empty body is stored as a single line end, and a file of blanks only is treated like an
  // empty one, with no separating line.
  const TCase Cases[] = {
      {"", "Mandel", "a=1\r\n", "", ekEntry, "Mandel {\r\na=1\r\n}\r\n"},
      {"", "Mandel", "a=1", "", ekEntry, "Mandel {\r\na=1\r\n}\r\n"},
      {"", "Mandel", "", "", ekEntry, "Mandel {\r\n\r\n}\r\n"},
      {"A {\r\n}\r\n\r\n\r\n\r\n", "B", "x", "", ekEntry, "A {\r\n}\r\n\r\nB {\r\nx\r\n}\r\n"},
      {"A {\r\n}", "B", "x\r\n", "", ekEntry, "A {\r\n}\r\n\r\nB {\r\nx\r\n}\r\n"},
      // More than 16 trailing blanks and a file of nothing else.
      {"A {\r\n}" + std::string(40, ' ') + "\t\r\n", "B", "x\r\n", "", ekEntry, "A {\r\n}\r\n\r\nB {\r\nx\r\n}\r\n"},
      {std::string(37, ' ') + "\r\n\t\n", "B", "x\r\n", "", ekEntry, "B {\r\nx\r\n}\r\n"},
      {"", "Shape", "y\r\n", "Base", ekClass, "class Shape(Base) {\r\ny\r\n}\r\n"},
      {"", "Body", "caf\xC3\xA9", "", ekEntry, "Body {\r\ncaf\xE9\r\n}\r\n"},
  };
  TTempFolder Folder;
  for (const TCase& Case : Cases) {
    const std::string Path = Folder / "Append.kxm";
    // One file serves all cases. The TEntryFile of the previous round is already destroyed, so no
    // earlier scan carries over.
    WriteFile(Path, Case.Before);
    TEntryFile File(Path, efOpenExisting);
    Append(File, Case.Name, Case.Body, ecUncompressed, Case.Kind, Case.BaseClassName);
    EXPECT_EQ(ReadFile(Path), Case.After) << EscapeText(Case.Before);
    // The collection is rescanned at once.
    const int32_t Last = File.GetCount() - 1;
    EXPECT_EQ(File.GetEntry(Last)->GetName(), Case.Name);
    EXPECT_EQ(File.GetEntry(Last)->GetKind(), Case.Kind);
  }
}

TEST(EntryCollectionWrite, AppendCreatesAFileAndPacksOnRequest) {
  TTempFolder Folder;
  const std::string Path = Folder / "New.kxm";
  TEntryFile File(Path, efOpenExisting);
  const std::string Body = ";kept\r\nformula:\r\n" + std::string(300, 'z') + "\r\n";
  Append(File, "Packed", Body, ecCompressed);
  const std::string Bytes = ReadFile(Path);
  // rfind with position 0 can match only at the start, so this is a prefix test. The leading
  // comment line stays readable in the file, and the packed data after it begins with two colons.
  EXPECT_EQ(Bytes.rfind("Packed {\r\n;kept\r\n::", 0), 0u);
  EXPECT_EQ(Bytes.substr(Bytes.size() - 5), "\r\n}\r\n");
  // The whole file, header and closing brace included, is shorter than the body alone.
  EXPECT_LT(Bytes.size(), Body.size());
  ASSERT_EQ(File.GetCount(), 1);
  EXPECT_EQ(BodyOf(File, 0), Body);
  EXPECT_TRUE(File.GetEntry(0)->GetCompressed());

  // efCanCreate makes the file before anything is written.
  TEntryFile Created(Folder / "Made.kxm", efCanCreate);
  EXPECT_TRUE(std::filesystem::exists(Folder / "Made.kxm"));

  // Constructing the collection in a missing folder does not raise; the error comes with the first
  // write.
  TEntryFile Nowhere(Folder / "no/such/folder.kxm", efOpenExisting);
  try {
    Append(Nowhere, "A", "x");
    FAIL() << "a file that cannot be made must raise";
  } catch (const EEntryError& E) {
    EXPECT_EQ(E.GetMessage(), "Could not open '" + (Folder / "no/such/folder.kxm") + "'");
  }
}

TEST(EntryCollectionWrite, DeleteCutsToTheNextHeader) {
  // A deletion cuts from the entry's header to the next header, so the empty line after the entry
  // goes and the one before it stays. Without B, one empty line remains between A and C. C has no
  // next header, so the cut runs to the end and the empty line after B is left.
  const std::string Three = "A {\r\na\r\n}\r\n\r\nB {\r\nb\r\n}\r\n\r\nC {\r\nc\r\n}\r\n";
  const struct {
    std::string Before;
    int32_t Index;
    std::string After;
  } Cases[] = {
      {Three, 0, "B {\r\nb\r\n}\r\n\r\nC {\r\nc\r\n}\r\n"},
      {Three, 1, "A {\r\na\r\n}\r\n\r\nC {\r\nc\r\n}\r\n"},
      {Three, 2, "A {\r\na\r\n}\r\n\r\nB {\r\nb\r\n}\r\n\r\n"},
      // Text before the header on its line stays; so does a class header's
      // whole line start.
      {"A {\r\n}\r\nfree B {\r\n}\r\n", 1, "A {\r\n}\r\nfree "},
      {"A {\r\n} B {\r\n}\r\n", 0, "B {\r\n}\r\n"},
      {"A {\r\n}\r\n  class K {\r\n}\r\n", 1, "A {\r\n}\r\n"},
  };
  TTempFolder Folder;
  for (const auto& Case : Cases) {
    const std::string Path = Folder / "Delete.kxm";
    WriteFile(Path, Case.Before);
    TEntryFile File(Path, efOpenExisting);
    File.DeleteEntry(Case.Index);
    EXPECT_EQ(ReadFile(Path), Case.After) << EscapeText(Case.Before) << " index " << Case.Index;
  }
  WriteFile(Folder / "Delete.kxm", Three);
  TEntryFile File(Folder / "Delete.kxm", efOpenExisting);
  // Index 3 is one past the last entry. Comparing the file afterwards shows that nothing was cut
  // before the index was refused.
  EXPECT_THROW(File.DeleteEntry(3), EListError);
  EXPECT_EQ(ReadFile(Folder / "Delete.kxm"), Three);
}

TEST(EntryCollectionWrite, CopiesTakeUniqueNamesAndKeepCompression) {
  auto Source = TEntryReader::CreateFromText("Mandel(Base) {\r\nm\r\n}\r\n");
  TEntryWriter Writer;
  Append(Writer, "Mandel", "1\r\n");
  Append(Writer, "mandel1", "2\r\n");
  EXPECT_EQ(Writer.MakeUniqueName("Julia"), "Julia");
  // Names are compared without regard to case, so the plain name and number 1 are both taken and 2
  // is the first free one. The number is added to the spelling that was passed in.
  EXPECT_EQ(Writer.MakeUniqueName("MANDEL"), "MANDEL2");
  Writer.CopyEntry(*Source->GetEntry(0), ecKeepCompression);
  ASSERT_EQ(Writer.GetCount(), 3);
  TEntryData* Copy = Writer.GetEntry(2);
  EXPECT_EQ(Copy->GetName(), "Mandel2");
  EXPECT_EQ(Copy->GetBaseClassName(), "Base");
  EXPECT_EQ(Copy->GetTextView(), "m\r\n");
  EXPECT_FALSE(Copy->GetCompressed());

  // A packed source stays packed with ecKeepCompression, and is unpacked on
  // request; a copy within one collection reads its source first.
  Append(Writer, "Packed", ";c\r\n" + std::string(200, 'p') + "\r\n", ecCompressed);
  const int32_t Packed = Writer.IndexOfEntry("Packed");
  Writer.CopyEntryAsName(*Writer.GetEntry(Packed), "Kept", ecKeepCompression);
  // The entry is looked up by name again after each append, since an append rescans and earlier
  // pointers may no longer hold.
  EXPECT_TRUE(IsStoredCompressed(*Writer.GetEntry(Writer.IndexOfEntry("Kept"))));
  Writer.CopyEntryAs(*Writer.GetEntry(Writer.IndexOfEntry("Packed")), "Plain", ekClass, ecUncompressed);
  TEntryData* Plain = Writer.GetEntry(Writer.IndexOfEntry("Plain"));
  EXPECT_FALSE(IsStoredCompressed(*Plain));
  EXPECT_EQ(Plain->GetKind(), ekClass);
  // The stored bytes show what GetCompressed alone cannot: the copy has a class header without a
  // base and its body is written out in full.
  EXPECT_TRUE(Writer.GetText().ends_with("class Plain {\r\n;c\r\n" + std::string(200, 'p') + "\r\n}\r\n"));
}

// Before and After are bodies only, without header and closing brace; the test adds those itself
// when it compares the stored bytes. Label names the case in a failure message.
struct TTitleCase {
  const char* Label;
  std::string Before, After;
};

TEST(EntryCollectionWrite, TitleRewrites) {
  // The cases share one search order. A fractal label is preferred even behind another label,
  // otherwise the first label outside a comment counts. A quoted title in that section is
  // replaced, value and quotes only; without one a title line goes in right after the label, and
  // items that stood behind the label move to a line of their own. A body without a label gets a
  // default section at its end.
  const TTitleCase Cases[] = {
      {"quoted title in the label line, other items stay", "fractal: title=\"Old\" width=640\r\nlayer:\r\n",
       "fractal: title=\"New\" width=640\r\nlayer:\r\n"},
      {"quoted title on a later line", "fractal:\r\n  title=\"Old\" width=640\r\n",
       "fractal:\r\n  title=\"New\" width=640\r\n"},
      {"no title: inserted after the label, items split off", "gradient: smooth=yes\r\n  index=1\r\n",
       "gradient:\r\n  title=\"New\"\r\n smooth=yes\r\n  index=1\r\n"},
      {"no title before the next section", "fractal:\r\n  width=1\r\nlayer:\r\n  x=1\r\n",
       "fractal:\r\n  title=\"New\"\r\n  width=1\r\nlayer:\r\n  x=1\r\n"},
      {"no label at all", "a=1\r\n", "a=1\r\ndefault:\r\n  title=\"New\"\r\n"},
      // An empty body is stored as one line end: an empty line.
      {"empty body", "", "\r\ndefault:\r\n  title=\"New\"\r\n"},
      {"value continued over lines", "fractal:\r\n  title=\"My \\\r\n  \\\r\n   Fractal\" width=10\r\nx:\r\n",
       "fractal:\r\n  title=\"New\"\r\n width=10\r\nx:\r\n"},
      {"continued value ending its line", "fractal:\r\n  title=\"My \\\r\nFractal\"\r\n",
       "fractal:\r\n  title=\"New\"\r\n"},
      {"FRACTAL: first within a line", "gradient: fractal:\r\n", "gradient: fractal:\r\n  title=\"New\"\r\n"},
      {"a label in a comment does not count", "; fractal: here\r\nopacity:\r\n",
       "; fractal: here\r\nopacity:\r\n  title=\"New\"\r\n"},
      {"a title without quotes is kept", "fractal:\r\n  title=plain\r\n",
       "fractal:\r\n  title=\"New\"\r\n  title=plain\r\n"},
      // The body without CR LF at its end was closed with one of its own.
      {"LF line ends become CR LF", "alpha:\n  x=1\n", "alpha:\r\n  title=\"New\"\r\n  x=1\r\n\r\n"},
  };
  for (const TTitleCase& Case : Cases) {
    TEntryWriter Writer;
    Append(Writer, "E", Case.Before);
    Writer.SetEntryTitle(0, "New");
    // Retitling must leave one record, not an old and a new one.
    ASSERT_EQ(Writer.GetCount(), 1) << Case.Label;
    EXPECT_EQ(BodyOf(Writer, 0), Case.After) << Case.Label;
    // BodyOf goes through loading, while the writer's GetText gives the stored text, so this shows
    // that the new title was written out and not just changed in a loaded entry.
    EXPECT_EQ(Writer.GetText(), "E {\r\n" + Case.After + "}\r\n") << Case.Label;
  }
}

TEST(EntryCollectionWrite, RetitledEntriesMoveToTheEnd) {
  TTempFolder Folder;
  const struct {
    std::string Before;
    int32_t Index;
    std::string After;
  } Cases[] = {
      {"A {\r\nfractal:\r\n}\r\n\r\nB {\r\nb\r\n}\r\n", 0,
       "B {\r\nb\r\n}\r\n\r\nA {\r\nfractal:\r\n  title=\"T\"\r\n}\r\n"},
      // Three empty lines before the last header: one remains.
      {"A {\r\na\r\n}\r\n\r\n\r\n\r\nB {\r\nfractal:\r\n}\r\n", 1,
       "A {\r\na\r\n}\r\n\r\nB {\r\nfractal:\r\n  title=\"T\"\r\n}\r\n"},
      // Packed bodies are stored plain; the base class stays.
      {"", 0, ""},
  };
  for (const auto& Case : Cases) {
    const std::string Path = Folder / "Titles.kxm";
    WriteFile(Path, Case.Before);
    TEntryFile File(Path, efOpenExisting);
    // An empty Before marks the packed case. It builds its file with Append and has its expected
    // text here, so the Index and After of its row play no part.
    if (Case.Before.empty()) {
      Append(File, "K", "gradient:\r\n" + std::string(100, 'g') + "\r\n", ecCompressed, ekClass, "Base");
      File.SetEntryTitle(0, "T");
      EXPECT_EQ(ReadFile(Path), "class K(Base) {\r\ngradient:\r\n  title=\"T\"\r\n" + std::string(100, 'g') +
                                    "\r\n}\r\n");
      continue;
    }
    // The record is taken out and appended anew: of two entries, index 0 becomes 1 and the other
    // moves up to 0. Indexes and entry pointers from before the call must not be used after it.
    File.SetEntryTitle(Case.Index, "T");
    EXPECT_EQ(ReadFile(Path), Case.After);
    EXPECT_EQ(File.GetEntry(File.GetCount() - 1)->GetTitle(), "T");
  }
}

TEST(EntryCollectionWrite, TitlesThatCannotBeWrittenChangeNothing) {
  TTempFolder Folder;
  // The continued value runs into an empty line and the end of the body.
  const std::string Unclosed = "A {\r\nfractal:\r\n  title=\"abc \\\r\n\r\n}\r\n\r\nB {\r\n}\r\n";
  WriteFile(Folder / "Unclosed.kxm", Unclosed);
  TEntryFile File(Folder / "Unclosed.kxm", efOpenExisting);
  // The empty line has no backslash, so it ends the open string, and the brace after it closes A
  // as usual. Both entries are therefore found although the title has no closing quote.
  ASSERT_EQ(File.GetCount(), 2);
  // Returns without an error; only the unchanged file shows that the title was not written.
  File.SetEntryTitle(0, "T");
  EXPECT_EQ(ReadFile(Folder / "Unclosed.kxm"), Unclosed);

  const std::string Par = "A {\r\nfractal:\r\n}\r\n";
  WriteFile(Folder / "Set.PAR", Par);
  TEntryFile ParFile(Folder / "Set.PAR", efOpenExisting);
  // The entry has a label that could take a title, so it is the file's extension, here in
  // capitals, that keeps it unchanged.
  ParFile.SetEntryTitle(0, "T");
  EXPECT_EQ(ReadFile(Folder / "Set.PAR"), Par);
  EXPECT_THROW(File.SetEntryTitle(5, "T"), EListError);
}

TEST(EntryCollectionWrite, OnlyTheVirtualLockReportsChanges) {
  TCountingOwner Owner;
  TTempFolder Folder;
  const std::string Path = Folder / "Report.kxm";
  {
    TEntryFile File(Path, efCanCreate);
    (void)File.IndexOfEntry("A");
    (void)File.GetCount();
    // Creating the file and querying it report nothing.
    EXPECT_TRUE(Owner.Changes.empty());
    Append(File, "A", "fractal:\r\n");
    EXPECT_EQ(Owner.Changes, std::vector<std::string>{Path});
    File.SetEntryTitle(0, "T");
    EXPECT_EQ(Owner.Changes.size(), 2u);
    // Nested virtual locks report once, even when nothing was written.
    File.Lock();
    File.Lock();
    File.Unlock();
    EXPECT_EQ(Owner.Changes.size(), 2u);
    // The first Unlock only brought the depth from two to one; this one ends the outermost hold
    // and makes the single report.
    File.Unlock();
    EXPECT_EQ(Owner.Changes.size(), 3u);
    // lock() is Lock(); the read guard takes the same section silently.
    { std::lock_guard Guard(File); }
    EXPECT_EQ(Owner.Changes.size(), 4u);
    { TEntryReadGuard Guard(File); }
    EXPECT_EQ(Owner.Changes.size(), 4u);

    // The file name is put together from the second and third arguments; the path in the first
    // does not appear in it or in the reports.
    TVirtualEntryFile Memory("C:/Client/Formulas.kxm", "::00000001:", "0");
    EXPECT_EQ(Memory.GetFileName(), "::00000001:0");
    Append(Memory, "M", "fractal:\r\n");
    Memory.SetEntryTitle(0, "In memory");
    EXPECT_EQ(Owner.Changes.back(), "::00000001:0");
    const auto& Bytes = Memory.GetMemoryStream().GetBytes();
    EXPECT_EQ(std::string(Bytes.begin(), Bytes.end()), "M {\r\nfractal:\r\n  title=\"In memory\"\r\n}\r\n");
  }
  // File and Memory have both left the inner block, and a virtual file counts like one on disk.
  // Owner was declared outside the block and is still there to be told.
  EXPECT_EQ(Owner.Destroyed, 2);
}

TEST(EntryCollectionWrite, ConcurrentAppendsAndReadsSeeWholeRecords) {
  TTempFolder Folder;
  const std::string Path = Folder / "Shared.kxm";
  TEntryFile File(Path, efCanCreate);
  constexpr int Count = 60;
  std::atomic<bool> Done{false};
  std::atomic<int> Torn{0};
  std::thread Reader([&] {
    while (!Done.load()) {
      // The guard is held over the scan, the count and all the bodies, so they describe one state
      // of the file. An append in between could replace the entries that the loop is reading. It
      // ends with each pass, which lets the appending thread in.
      TEntryReadGuard Guard(File);
      File.Scan();
      const int32_t N = File.GetCount();
      for (int32_t I = 0; I < N; ++I) {
        TEntryData* Entry = File.GetEntry(I);
        // The body is predicted from the name, so E17 must hold "body 17". A mismatch means that a
        // header and a body of different records were put together.
        if (Entry->GetTextView() != "body " + Entry->GetName().substr(1) + "\r\n") ++Torn;
      }
    }
  });
  for (int I = 0; I < Count; ++I) Append(File, "E" + std::to_string(I), "body " + std::to_string(I) + "\r\n");
  // Set after the last append. The join then makes sure that the reader is done before Torn and
  // the final count are checked.
  Done = true;
  Reader.join();
  EXPECT_EQ(Torn.load(), 0);
  EXPECT_EQ(File.GetCount(), Count);
}

// ------------------------------------------------------------------ handles

// Bytes of an entry file whose stream fails after its first block; counts
// the streams it gives back.
class TFailingEntryFile : public TEntryFile {
public:
  class TFailingStream : public TMemoryStream {
  public:
    explicit TFailingStream(TFailingEntryFile& Owner) : FOwner(Owner) {}
    int64_t Read(void* Buffer, int64_t Count) override {
      // The count is kept in the file and not in the stream, so it runs on over all streams of one
      // file. The first read sees 0 and passes; the second sees 1 and raises, as does every later
      // one.
      if (FOwner.Reads++ >= 1) throw EReadError("Read error");
      return TMemoryStream::Read(Buffer, Count);
    }

  private:
    TFailingEntryFile& FOwner;
  };

  // While TEntryFile is being constructed, FBytes is not yet set and a virtual call does not reach
  // the GetStream below, so no scan may run from there.
  explicit TFailingEntryFile(std::string Bytes) : TEntryFile("Failing.kxm", TNoScan{}), FBytes(std::move(Bytes)) {}

  TEntrySourceStream GetStream(TEntryStreamAccess) override {
    auto Stream = std::make_unique<TFailingStream>(*this);
    Stream->WriteBuffer(FBytes.data(), static_cast<int64_t>(FBytes.size()));
    // Writing left the position at the end; without this the first read would find no data.
    Stream->SetPosition(0);
    // The unique_ptr covers the steps that may throw. From here on the source stream holds the
    // pointer and gives it back through ReleaseStream.
    return TEntrySourceStream(*this, Stream.release());
  }

  int Reads = 0;
  int Released = 0;

protected:
  // The counterpart of GetStream: streams are deleted here, so Released is the number freed. It
  // also runs while a read error unwinds the scan and therefore must not throw.
  void ReleaseStream(TStream* Stream) noexcept override {
    ++Released;
    delete Stream;
  }

private:
  std::string FBytes;
};

// An entry with a four-digit number takes 74 bytes: 5 for the name, 4 up to the body, 60 of body
// and 5 to close it. 4000 entries come to about 295 KB.
std::string ManyEntries(int Count) {
  std::string Text;
  for (int I = 0; I < Count; ++I) Text += "E" + std::to_string(I) + " {\r\n" + std::string(60, 'x') + "\r\n}\r\n";
  return Text;
}

TEST(EntryFileHandle, AScanFailingMidReadGivesBackTheStreamTheLocksAndTheUse) {
  TCountingOwner Owner;
  // Several blocks of entries: the second read fails.
  TFailingEntryFile File(ManyEntries(4000));
  // The handle does not add a use but takes over this one. The count goes from 1 to 2 here and
  // must be 1 again after the throw, the use that belongs to the local object.
  File.AddRef();
  auto ScanHeld = [&](TEntryFileHandle Held) {
    // On a throw the locals end before the parameter: first the read guard, then the write guard,
    // then Held. The use is thus kept until both locks are left.
    TEntryWriteGuard Write(*Held);
    TEntryReadGuard Read(*Held);
    Held->Scan();
  };
  EXPECT_THROW(ScanHeld(TEntryFileHandle(&File)), EReadError);
  EXPECT_GE(File.Reads, 2) << "the failure comes after a whole block was read";
  EXPECT_EQ(File.Released, 1);
  // The first block held complete entries, but a scan that fails keeps none of them: the
  // collection is empty, not half filled.
  EXPECT_EQ(File.GetCount(), 0);
  EXPECT_EQ(File.GetUseCount(), 1);
  // The write guard was the outermost hold: left once, reported once.
  EXPECT_EQ(Owner.Changes, std::vector<std::string>{"Failing.kxm"});

  // Nothing is left locked: another thread takes the section, and its hold is
  // again an outermost one.
  std::thread([&] { TEntryWriteGuard Guard(File); }).join();
  EXPECT_EQ(Owner.Changes.size(), 2u);
}

TEST(EntryFileHandle, GivesTheUseBackOnceWhereverItEnds) {
  TCountingOwner Owner;
  TTempFolder Folder;
  TEntryFile File(Folder / "Held.kxm", efCanCreate);
  TEntryFile Other(Folder / "Other.kxm", efCanCreate);
  ASSERT_EQ(File.GetUseCount(), 1);

  File.AddRef();
  {
    TEntryFileHandle First(&File);
    TEntryFileHandle Second(std::move(First));
    EXPECT_FALSE(First);
    EXPECT_EQ(Second.Get(), &File);
    // One use belongs to the local object and one to the handle; the move passed the second on
    // without changing the count.
    EXPECT_EQ(File.GetUseCount(), 2);
    First = std::move(Second);
    EXPECT_EQ(First.Get(), &File);
    EXPECT_EQ(File.GetUseCount(), 2);
    // Taking another file gives the first one's use back.
    Other.AddRef();
    First = TEntryFileHandle(&Other);
    EXPECT_EQ(File.GetUseCount(), 1);
    EXPECT_EQ(Other.GetUseCount(), 2);
  }
  EXPECT_EQ(Other.GetUseCount(), 1);

  File.AddRef();
  TEntryFileHandle Held(&File);
  Held.Reset();
  // The second Reset finds the handle empty and must not give back a use again, which would take
  // the one that File itself needs.
  Held.Reset();
  EXPECT_FALSE(Held);
  EXPECT_EQ(File.GetUseCount(), 1);

  File.AddRef();
  // The temporary handle ends with this statement but no longer has the use, so the count stays at
  // 2 until the caller releases it.
  TEntryFile* Detached = TEntryFileHandle(&File).Detach();
  EXPECT_EQ(File.GetUseCount(), 2);
  Detached->Release();
  // Only leaving a write hold reports a change; taking and returning uses does not.
  EXPECT_TRUE(Owner.Changes.empty());
}

TEST(EntryFileHandle, SourceStreamsAndGuardsLeaveOnceAfterAMove) {
  TCountingOwner Owner;
  TFailingEntryFile File("");
  {
    TEntrySourceStream Stream = File.GetStream(esRead);
    TEntrySourceStream Moved(std::move(Stream));
    EXPECT_FALSE(Stream);
    // Stream was emptied by the first move, so this assignment has nothing to give back and
    // Released stays at 0.
    Stream = std::move(Moved);
    EXPECT_EQ(File.Released, 0);
    Stream.Reset();
    EXPECT_EQ(File.Released, 1);
  }
  // Both objects have been destroyed by now, one emptied by the move and one by Reset, and neither
  // released the stream again.
  EXPECT_EQ(File.Released, 1);
  {
    TEntryWriteGuard Write(File);
    TEntryWriteGuard Moved(std::move(Write));
    // The hold went to Moved, so unlocking the emptied guard must do nothing; otherwise the
    // section would be left twice.
    Write.Unlock();
    TEntryReadGuard Read(File);
    TEntryReadGuard Other(std::move(Read));
  }
  EXPECT_EQ(Owner.Changes.size(), 1u);
  // Another thread is needed because the section can be entered again by the thread that already
  // has it. If a hold were left over, the join would never return.
  std::thread([&] { TEntryReadGuard Guard(File); }).join();
}

}  // namespace
