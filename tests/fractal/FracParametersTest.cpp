/*
 * Tests how a parameter set is read back together with the formulas and classes embedded in it.
 * The DocumentParReaders fixture builds a set in memory with MakeSet, adds copies with Embed or
 * EmbedAs, and only then takes a reader from ReaderOfSet. The reader is driven through a slot's
 * LoadFromPar or directly through FindEmbeddedEntry and ResolveFileName, and the tests then look
 * at what appeared in the formula folder. Later tests cover the collected messages and the making
 * of readers from files, the clipboard and streams. The clipboard function and the reader class
 * are shared settings, so a test that replaces one puts the former one back.
 */
#include "fractal/FracParameters.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "entries/CompEntriesManager.h"
#include "fractal/FracTransform.h"
#include "tests/fractal/FormulaSlotTestSupport.h"

namespace {

namespace fs = std::filesystem;

// The embedding writer of saved parameter sets, as far as the readers care:
// keys made by MakeEmbeddedEntryKey.
class TKeyWriter : public TEmbeddedEntryWriter {
public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;
  // The kind alone decides about the class mark: ekClass gives "Shapes.klb:class:Circle", any
  // other kind "Shapes.klb:Circle".
  void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                    TEntryKind Kind) override {
    Key = MakeEmbeddedEntryKey(FileName, EntryName, Kind == ekClass);
  }
};

const char* const ParametersShapesLibrary =
    "class Form {\r\npublic:\r\nfloat func area()\r\nreturn @size\r\nendfunc\r\ndefault:\r\nfloat param size\r\n"
    "default = 1.0\r\nendparam\r\n}\r\n"
    "class Circle(Form) {\r\npublic:\r\ndefault:\r\nfloat param radius\r\ndefault = 2.0\r\nendparam\r\n}\r\n";

// Has neither header nor closing brace; the test that writes Uses.kxf adds both. The Form
// parameter with the default Circle makes compiling depend on both classes of the library.
const char* const UsesBody =
    "global:\r\nimport \"Shapes.klb\"\r\ntransform:\r\npixel = pixel\r\ndefault:\r\ntitle = \"Uses\"\r\n"
    "Form param Shape\r\ndefault = Circle\r\nendparam\r\n";

// A bare body, so the same text can be embedded as it stands or written to a file between a header
// and a closing brace.
const char* const ShiftBody = "transform:\r\npixel = pixel + 1\r\ndefault:\r\ntitle = \"Shift\"\r\n";

// Binary mode keeps the \r\n line ends, so contents can be compared byte for byte. A file that
// cannot be opened gives an empty string, not an error.
std::string ParametersReadFile(const std::string& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::stringstream S;
  S << In.rdbuf();
  return S.str();
}

// What ReadTestClipboard hands out; a test sets both variables before it asks for a reader.
std::string ClipboardText;
bool ClipboardHasText = false;
// Fills Text even when it returns false, so the result alone says whether there is text.
bool ReadTestClipboard(std::string& Text) {
  Text = ClipboardText;
  return ClipboardHasText;
}

// Owns the set the readers are made from. A second MakeSet destroys the first collection, so a
// test takes a new reader after it.
class DocumentParReaders : public TSlotFixture {
protected:
  DocumentParReaders() : TSlotFixture("com.korvexalinth.fracparameters.1/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    // Lies beside the formula folder below the same home folder, so FilesOutsideFormulaFolder sees
    // whatever lands in it.
    Outside = Home.Folder + "/outside/";
    fs::create_directories(Outside);
  }
  void TearDown() override {
    // The set goes while the environment of the base fixture still stands.
    Set.reset();
    TSlotFixture::TearDown();
  }

  // A parameter set in memory: the entry "Set" with Section, then the
  // embedded entries.
  TEntryCollection& MakeSet(const std::string& Section) {
    // A new writer replaces the former set with all its entries, which lets a test build several
    // sets in turn.
    Set = std::make_unique<TEntryWriter>();
    TMemoryStream Body;
    Body.WriteBuffer(Section.data(), static_cast<int64_t>(Section.size()));
    Set->AppendEntry(Body, "Set", "", ecUncompressed, ekEntry);
    return *Set;
  }
  // Embeds the entry's text under the key of FileName as the writer of
  // saved parameter sets does.
  void Embed(const std::string& FileName, const std::string& EntryName, const std::string& Text, TEntryKind Kind,
             const std::string& BaseClass = std::string()) {
    // The writer is gone when this returns, but the entry stays in Set. It is stored compressed,
    // unlike the entries of MakeSet and EmbedAs, so reading it back also covers unpacking.
    TKeyWriter Writer(Set.get(), ecCompressed);
    Writer.AddEntry(FileName, EntryName, Text, BaseClass, Kind);
  }
  // Takes the key as given, without MakeEntryKey; the tests use it for "FRM:Shift".
  void EmbedAs(const std::string& Key, const std::string& Text) {
    TMemoryStream Body;
    Body.WriteBuffer(Text.data(), static_cast<int64_t>(Text.size()));
    Set->AppendEntry(Body, Key, "", ecUncompressed, ekEntry);
  }
  std::unique_ptr<TReportingParReader> ReaderOfSet() {
    // Found by name, so the reader gets the right entry wherever the embedded copies stand in the
    // collection.
    return TReportingParReader::Create(*Set, Set->IndexOfEntry("Set"));
  }
  // fs::canonical throws for a path that does not exist, so the tests call it on the formula
  // folder and append the file name themselves.
  std::string Canonical(const std::string& Path) { return fs::canonical(Path).string(); }
  // Every regular file below the home folder, outside the formula folder.
  std::vector<std::string> FilesOutsideFormulaFolder() {
    std::vector<std::string> Files;
    // The iterator does not enter linked folders by default, so a link in the formula folder adds
    // no second path to a file. rfind with position 0 can only match at the start, which makes
    // both conditions prefix tests.
    for (const auto& E : fs::recursive_directory_iterator(Home.Folder))
      if (E.is_regular_file() && E.path().string().rfind(Home.Folder + "/config", 0) != 0 &&
          E.path().string().rfind(Folder, 0) != 0)
        Files.push_back(E.path().string());
    return Files;
  }

  std::string Outside;
  std::unique_ptr<TEntryWriter> Set;
};

TEST(EmbeddedEntryKeys, BlanksBecomeUnderscoresAndClassesAreMarked) {
  const struct {
    const char* File;
    const char* Entry;
    bool IsClass;
    const char* Key;
  } Cases[] = {
      {"My Formulas.kxm", "Spiral Arm", false, "My_Formulas.kxm:Spiral Arm"},
      {"lib/Shapes.klb", "Circle", true, "lib/Shapes.klb:class:Circle"},
      {"Shapes.klb", "", true, "Shapes.klb:class:"},
      {"", "X", false, ":X"},
  };
  // Blanks change in the file part only: "My Formulas.kxm" becomes "My_Formulas.kxm", while
  // "Spiral Arm" keeps its blank. An empty file or entry name still leaves its colon, as in ":X".
  for (const auto& C : Cases) EXPECT_EQ(MakeEmbeddedEntryKey(C.File, C.Entry, C.IsClass), C.Key);
}

// A formula that imports a class library missing from the formula folder:
// reading the set installs the embedded classes there and the slot compiles.
TEST_F(DocumentParReaders, AnEmbeddedClassLibraryIsInstalledAndTheSetReads) {
  // The formula file itself exists; only the library it imports is missing, so the install must
  // come from the import or the parameter value.
  const std::string Uses = Write("Uses.kxf", MakeEntryHeader("Uses", "", ekEntry) + UsesBody + "}\r\n");
  MakeSet("transform:\r\n  filename=\"Uses.kxf\" entry=\"Uses\" p_Shape=\"Shapes.klb:Circle\"\r\n");
  // Form goes in before Circle, which names it as its base class; the installed library is
  // expected to keep this order.
  Embed("Shapes.klb", "Form", "public:\r\nfloat func area()\r\nreturn @size\r\nendfunc\r\ndefault:\r\n"
                              "float param size\r\ndefault = 1.0\r\nendparam\r\n", ekClass);
  Embed("Shapes.klb", "Circle", "public:\r\ndefault:\r\nfloat param radius\r\ndefault = 2.0\r\nendparam\r\n",
        ekClass, "Form");
  // A library already there would let the rest pass without any install.
  ASSERT_FALSE(fs::exists(Folder + "Shapes.klb"));

  auto Reader = ReaderOfSet();
  TTransformList List(&Owner);
  auto Slot = std::make_unique<TTransform>(&List);
  Slot->LoadFromPar(*Reader);
  EXPECT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
  EXPECT_EQ(Slot->GetFileName(), Uses);
  // The reader collects messages apart from the slot's error state, so both of its lists are
  // checked as well.
  EXPECT_EQ(Reader->GetCompileErrors().GetCount(), 0);
  EXPECT_EQ(Reader->GetMissingParameters().GetCount(), 0);

  // Opening the file again shows that the installed text reads as a library, with the class kind
  // and the base class intact.
  TEntryFileHandle Library = FileManager()->OpenFile(Folder + "Shapes.klb", efOpenExisting);
  ASSERT_EQ(Library->GetCount(), 2);
  EXPECT_EQ(Library->GetEntry(0)->GetName(), "Form");
  EXPECT_EQ(Library->GetEntry(0)->GetKind(), ekClass);
  EXPECT_EQ(Library->GetEntry(1)->GetName(), "Circle");
  EXPECT_EQ(Library->GetEntry(1)->GetBaseClassName(), "Form");
}

// A missing formula file: the copy under the file's key, else under
// "FRM:" and the entry name, lands in the formula folder, and the caller
// sees the file it went into.
TEST_F(DocumentParReaders, AMissingEntryIsInstalledUnderItsKeyOrTheFractintKey) {
  for (const bool UnderKey : {true, false}) {
    SCOPED_TRACE(UnderKey ? "key" : "FRM");
    // Each round has its own file name. With a shared one the second round would find the file
    // installed by the first and never need the "FRM:" copy.
    const std::string Name = UnderKey ? "Lost.kxf" : "Frm.kxf";
    MakeSet("transform:\r\n  filename=\"" + Name + "\" entry=\"Shift\"\r\n");
    // The key holds the full path while the parameter text says only "Lost.kxf", so the lookup has
    // to bring the two together.
    if (UnderKey) Embed(Folder + Name, "Shift", ShiftBody, ekEntry);
    else EmbedAs("FRM:Shift", ShiftBody);

    auto Reader = ReaderOfSet();
    TTransformList List(&Owner);
    auto Slot = std::make_unique<TTransform>(&List);
    Slot->LoadFromPar(*Reader);
    EXPECT_FALSE(Slot->GetHasError()) << Slot->GetErrorDescription();
    EXPECT_EQ(Slot->GetFileName(), Folder + Name);
    EXPECT_EQ(FileManager()->OpenFile(Folder + Name, efOpenExisting)->IndexOfEntry("Shift"), 0);
  }
}

TEST_F(DocumentParReaders, AnEntryTheTargetAlreadyHasIsNotCopied) {
  // The entry on disk is spelled SHIFT and has a line of its own. A copy written over it, or added
  // beside it because of the letter case, would show in the comparison of the bytes.
  const std::string Existing = MakeEntryHeader("SHIFT", "", ekEntry) + "; mine\r\n" + ShiftBody + "}\r\n";
  Write("Have.kxf", Existing);
  MakeSet("transform:\r\n");
  Embed(Folder + "Have.kxf", "Shift", ShiftBody, ekEntry);
  Embed("Have.klb", "Circle", "public:\r\n", ekClass);
  // Again only the letter case differs: circle on disk, Circle in the set.
  Write("Have.klb", "class circle {\r\npublic:\r\n}\r\n");
  const std::string Library = ParametersReadFile(Folder + "Have.klb");
  auto Reader = ReaderOfSet();

  std::string File = "Have.kxf";
  std::string Entry = "Shift";
  // The result is true although nothing is copied, because the entry can be used; File still comes
  // back as the full path.
  EXPECT_TRUE(Reader->FindEmbeddedEntry(File, Entry, nullptr, std::string()));
  EXPECT_EQ(File, Folder + "Have.kxf");
  EXPECT_EQ(ParametersReadFile(Folder + "Have.kxf"), Existing);
  std::string LibraryName = "Have.klb";
  // ResolveFileName leaves the short name as it is, unlike FindEmbeddedEntry above.
  Reader->ResolveFileName(LibraryName);
  EXPECT_EQ(LibraryName, "Have.klb");
  EXPECT_EQ(ParametersReadFile(Folder + "Have.klb"), Library);
}

// File names from the parameter text that lead out of the formula folder
// install nothing and are reported missing; a ".." that stays inside is
// fine.
TEST_F(DocumentParReaders, OnlyTargetsInsideTheFormulaFolderAreWritten) {
  // The link lies inside the formula folder but leads out of it, which the text of
  // "away/linked.kxf" does not show.
  fs::create_directory_symlink(Outside, Folder + "away");
  // The target does not exist, so writing through this link would create a file outside.
  fs::create_symlink(Outside + "dangling.kxf", Folder + "dangling.kxf");
  // "real" exists while the "sub" of the cases does not, so ".." is tried behind both kinds of
  // folder.
  fs::create_directories(Folder + "real");
  MakeSet("transform:\r\n");
  // This copy fits every case below, so a refusal can only be due to the target.
  EmbedAs("FRM:Shift", ShiftBody);
  Embed("../Up.klb", "Circle", "public:\r\n", ekClass);
  Embed(Outside + "Abs.klb", "Circle", "public:\r\n", ekClass);
  Embed("away/Linked.klb", "Circle", "public:\r\n", ekClass);
  Embed("real/../In.klb", "Circle", "public:\r\n", ekClass);
  auto Reader = ReaderOfSet();

  // "real/../../x.kxf" goes down one folder and up two, which ends above the formula folder and is
  // refused. "real/../y.kxf" goes down one and up one, so it stays inside and is installed.
  const struct {
    std::string File;
    std::string Installed;  // empty: refused
  } Cases[] = {
      {"../x.kxf", ""},
      {Outside + "abs.kxf", ""},
      {"away/linked.kxf", ""},
      {"dangling.kxf", ""},
      {Folder + "real/../../x.kxf", ""},
      {"sub/../x.kxf", Canonical(Folder) + "/x.kxf"},
      {"real/../y.kxf", Canonical(Folder) + "/y.kxf"},
      {"real/z.kxf", Canonical(Folder) + "/real/z.kxf"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.File);
    // The call rewrites File, so it gets a copy and the case stays as written.
    std::string File = C.File;
    std::string Entry = "Shift";
    const bool Found = Reader->FindEmbeddedEntry(File, Entry, nullptr, std::string());
    EXPECT_EQ(Found, !C.Installed.empty());
    if (Found) {
      // The caller receives the resolved path, without ".." in it.
      EXPECT_EQ(File, C.Installed);
      EXPECT_EQ(FileManager()->OpenFile(File, efOpenExisting)->IndexOfEntry("Shift"), 0);
    }
  }
  // Libraries go through ResolveFileName, and the outcome is read from the disk: of the four only
  // In.klb is expected in the formula folder.
  for (const std::string& Library : std::vector<std::string>{"../Up.klb", Outside + "Abs.klb", "away/Linked.klb", "real/../In.klb"}) {
    std::string Name = Library;
    Reader->ResolveFileName(Name);
  }
  EXPECT_TRUE(fs::exists(Folder + "In.klb"));
  EXPECT_EQ(FilesOutsideFormulaFolder(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(Outside + "dangling.kxf"));

  // Through a slot: the reference stays missing.
  MakeSet("transform:\r\n  filename=\"../Gone.kxf\" entry=\"Shift\"\r\n");
  // A fitting copy is there again, so the slot fails because of the target and not for want of a
  // copy.
  EmbedAs("FRM:Shift", ShiftBody);
  auto SlotReader = ReaderOfSet();
  TTransformList List(&Owner);
  auto Slot = std::make_unique<TTransform>(&List);
  // The refusal reaches the caller as an exception, not as an error state of the slot.
  EXPECT_THROW(Slot->LoadFromPar(*SlotReader), EAbortException);
  EXPECT_EQ(FilesOutsideFormulaFolder(), std::vector<std::string>{});
}

TEST_F(DocumentParReaders, AnEmptyEntryNameOrNoCopyFindsNothing) {
  MakeSet("transform:\r\n");
  auto Reader = ReaderOfSet();
  // The first call has an empty entry name and must leave File as it is. The second has a name no
  // key holds, and no file may appear under the requested name.
  std::string File = "image.png";
  std::string Entry;
  EXPECT_FALSE(Reader->FindEmbeddedEntry(File, Entry, nullptr, std::string()));
  EXPECT_EQ(File, "image.png");
  Entry = "Nothing";
  EXPECT_FALSE(Reader->FindEmbeddedEntry(File, Entry, nullptr, std::string()));
  EXPECT_FALSE(fs::exists(Folder + "image.png"));
}

TEST_F(DocumentParReaders, EachMessageIsCollectedOnceWithTheDisplayedFileName) {
  fs::create_directories(Home.Folder + "/Documents");
  TReportingParReader Reader;
  // A file below the home folder is shown without that part, as "Documents/F.kxm";
  // "/elsewhere/G.kxm" keeps its whole path.
  const std::string File = Home.Folder + "/Documents/F.kxm";
  Reader.ReportMissingParameter(File, "Spiral", "p_arms");
  Reader.ReportMissingParameter(File, "Spiral", "p_arms");
  // Same file and entry but another parameter, so it is no repetition: three reports leave two
  // messages.
  Reader.ReportMissingParameter(File, "Spiral", "p_turns");
  Reader.ReportCompileError("/elsewhere/G.kxm", "Broken");
  Reader.ReportCompileError("/elsewhere/G.kxm", "Broken");
  ASSERT_EQ(Reader.GetMissingParameters().GetCount(), 2);
  EXPECT_EQ(Reader.GetMissingParameters()[0], "Could not locate parameter 'p_arms' in 'Spiral' in 'Documents/F.kxm'.");
  EXPECT_EQ(Reader.GetMissingParameters()[1], "Could not locate parameter 'p_turns' in 'Spiral' in 'Documents/F.kxm'.");
  ASSERT_EQ(Reader.GetCompileErrors().GetCount(), 1);
  EXPECT_EQ(Reader.GetCompileErrors()[0], "Error compiling 'Broken' in '/elsewhere/G.kxm'.");
}

TEST_F(DocumentParReaders, ReadersFromFilesKeepTheFileAndNumberEntriesFromOne) {
  const std::string File =
      Write("Set.kpr", "First {\r\nfractal:\r\n  title=\"one\"\r\n}\r\nSecond {\r\nfractal:\r\n  title=\"two\"\r\n}\r\n");
  // The index counts from 0, so 1 opens "Second". The reader opened the file itself and therefore
  // owns the collection.
  auto ByIndex = TInteractiveParReaderBase::CreateFromFileIndex(File, 1);
  EXPECT_EQ(ByIndex->GetEntryName(), "Second");
  EXPECT_TRUE(ByIndex->GetOwnsCollection());
  EXPECT_EQ(ByIndex->GetCollection()->GetCount(), 2);
  // The first item of the entry is its section line: ReadItem returns an empty string, and
  // GetSection then tells the name.
  EXPECT_EQ(ByIndex->ReadItem(), "");
  EXPECT_EQ(ByIndex->GetSection(), "fractal");

  // The lookup ignores letter case, and the reader reports the spelling of the file.
  auto ByName = TInteractiveParReaderBase::CreateFromEntry(File, "first");
  EXPECT_EQ(ByName->GetEntryName(), "First");
  EXPECT_TRUE(ByName->GetOwnsCollection());

  // Two entries make 2 the first index past the end and -1 the one before the start. The message
  // counts from one, so it names entries 3 and 0.
  for (const int32_t Index : {2, -1}) {
    try {
      TInteractiveParReaderBase::CreateFromFileIndex(File, Index);
      // Without this line a call that does not throw would pass unnoticed; the try block is needed
      // to check the text of the message too.
      ADD_FAILURE() << "no error for index " << Index;
    } catch (const EEntryError& E) {
      EXPECT_EQ(E.GetMessage(), "Could not open entry " + std::to_string(Index + 1) + " in '" + File + "'");
    }
  }
  EXPECT_THROW(TInteractiveParReaderBase::CreateFromEntry(File, "Third"), EEntryError);
}

TEST_F(DocumentParReaders, ClipboardAndStreamTextsWithoutAnEntryAreInvalid) {
  const TClipboardTextReader Old = SetClipboardTextReader(&ReadTestClipboard);
  // The destructor puts the former function back however the test is left, so later tests do not
  // read the test's clipboard.
  struct TRestore {
    TClipboardTextReader Old;
    ~TRestore() { SetClipboardTextReader(Old); }
  } Restore{Old};

  ClipboardHasText = true;
  ClipboardText = "Pasted {\r\nfractal:\r\n  title=\"caf\xC3\xA9\"\r\n}\r\n";
  auto Pasted = TInteractiveParReaderBase::CreateFromClipboard();
  EXPECT_EQ(Pasted->GetEntryName(), "Pasted");
  EXPECT_TRUE(Pasted->GetOwnsCollection());
  // Steps over the section line, so that the next item is the title.
  Pasted->ReadItem();
  EXPECT_EQ(Pasted->ReadItem(), "title");
  EXPECT_EQ(Pasted->GetValue(), "caf\xC3\xA9");

  // No entry in the text, no text at all, and an empty text reported as present: each must be
  // refused with the same exception.
  for (const auto& [HasText, Text] : {std::pair{true, std::string("just words")}, std::pair{false, std::string()},
                                      std::pair{true, std::string()}}) {
    ClipboardHasText = HasText;
    ClipboardText = Text;
    EXPECT_THROW(TInteractiveParReaderBase::CreateFromClipboard(), EInvalidParFile) << Text;
  }

  TMemoryStream Stream;
  // Text before the first entry is skipped, and of two entries the first is taken.
  const std::string Bytes = "junk before\r\nStreamed {\r\nfractal:\r\n}\r\nOther {\r\n}\r\n";
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
  // Writing leaves the position at the end, so the stream is rewound before it is read.
  Stream.SetPosition(0);
  auto FromStream = TInteractiveParReaderBase::CreateFromStream(Stream);
  EXPECT_EQ(FromStream->GetEntryName(), "Streamed");
  TMemoryStream Empty;
  // 8 is the length of the text without its closing zero.
  Empty.WriteBuffer("no entry", 8);
  Empty.SetPosition(0);
  EXPECT_THROW(TInteractiveParReaderBase::CreateFromStream(Empty), EInvalidParFile);
}

class TShellReader : public TInteractiveParReaderBase {
public:
  // Counts its calls, which shows that a call through the base pointer arrives here.
  void HandleMissingFormulas() override { ++Handled; }
  int32_t Handled = 0;
};

TEST_F(DocumentParReaders, TheInstalledReaderClassMakesTheReaders) {
  TMemoryStream Stream;
  const std::string Bytes = "Streamed {\r\nfractal:\r\n}\r\n";
  Stream.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));

  Stream.SetPosition(0);
  auto Base = GetInteractiveParReaderClass().CreateFromStream(Stream);
  // Compares the exact type; a dynamic_cast would accept a derived reader as well.
  EXPECT_EQ(typeid(*Base), typeid(TInteractiveParReaderBase));
  Base->HandleMissingFormulas();

  // Setting returns the class installed before, which is kept so it can be put back.
  const TInteractiveParReaderClass* Old = SetInteractiveParReaderClass(InteractiveParReaderClassOf<TShellReader>());
  Stream.SetPosition(0);
  auto Shell = GetInteractiveParReaderClass().CreateFromStream(Stream);
  // Puts the old class back and checks in the same step that the shell's was installed. It stands
  // before the ASSERT, which could leave the test early.
  EXPECT_EQ(SetInteractiveParReaderClass(Old), InteractiveParReaderClassOf<TShellReader>());
  ASSERT_NE(dynamic_cast<TShellReader*>(Shell.get()), nullptr);
  EXPECT_EQ(Shell->GetEntryName(), "Streamed");
  Shell->HandleMissingFormulas();
  EXPECT_EQ(dynamic_cast<TShellReader*>(Shell.get())->Handled, 1);
}

}  // namespace
