/*
 * Checks the formula editor, from its free helper functions up to whole windows. The tracking and
 * rule tests hand text or numbers to plain functions and compare what comes back. The window tests
 * write real files into a temporary folder, drive TEditForm objects through load, edit, save, copy
 * and drop, then compare the window's state and the bytes on disk. One fixture holds the folder
 * and the windows, and a second builds on it to swap the global drop reader. Many tests carry
 * state from step to step, such as the tracking record, the caret or the modified mark, so their
 * calls cannot be reordered.
 */
#include "ui/FormEditor.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "controls/AdvCtrlsEdit.h"
#include "compiler/CompErrors.h"
#include "controls/AdvCtrlsStatus.h"
#include "tests/ui/UiShellTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Makes one list item per string, without line ends, so an index in the vector is also the 0-based
// line number that the tracker expects as its caret.
TSynEditStringList LinesOf(const std::vector<std::string>& Text) {
  TSynEditStringList Lines;
  for (const std::string& Line : Text) Lines.Add(Line);
  return Lines;
}

// ------------------------------------------------------------ entry tracking

struct TTrackCase {
  // Only labels the case in a failure message; the tracker does not see it.
  const char* Name;
  std::vector<std::string> Text;
  int32_t Caret;  // 0-based line
  // Empty means that no entry surrounds the caret. The tracker still has to report a result then,
  // so that a name shown earlier gets cleared.
  std::string Expected;
};

// Every case starts with a fresh tracking state, so nothing is known yet and the answer has to
// come from the text alone. That is why Show is expected to be true throughout, even where the
// name is empty.
TEST(FormEditorTracking, AFullScanShowsTheEntryAroundTheCaret) {
  const std::vector<std::string> Two = {"First {", "init:", "  z = 0", "}", "", "Second {", "loop:", "}"};
  const TTrackCase Cases[] = {
      {"inside the first", Two, 2, "First"},
      {"on a header", Two, 5, "Second"},
      {"inside the second", Two, 6, "Second"},
      {"below a closing brace", Two, 4, ""},
      {"before any entry", {"; notes", "", "A {", "}"}, 1, ""},
      {"a brace after a comment mark is ignored", {"A {", "x = 1 ; }", "y = 2"}, 2, "A"},
      {"a class entry", {"class X(Base) {", "  int f;", "}"}, 1, "class X"},
      {"comment entries do not stop the scan", {"Outer {", "comment {", "  text"}, 2, "Outer"},
      {"an unparsable header does not stop it", {"Outer {", "  {", "  z"}, 2, "Outer"},
  };
  for (const TTrackCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TSynEditStringList Lines = LinesOf(Case.Text);
    // Declared inside the loop on purpose: a state kept from the case before would describe
    // another text and could turn the full scan into a partial one.
    TEditorEntryTracking State;
    const TEditorTrackResult Result = TrackEditorEntry(Lines, Case.Caret, State);
    EXPECT_TRUE(Result.Show);
    EXPECT_EQ(Result.Name, Case.Expected);
  }
}

TEST(FormEditorTracking, ScansOnlyWhatTheCaretLeftAndForgetsAtAClosingBrace) {
  TSynEditStringList Lines = LinesOf({"A {", "a1", "a2", "a3", "}", "x", "B {", "b1", "b2"});
  TEditorEntryTracking State;
  ASSERT_EQ(TrackEditorEntry(Lines, 2, State).Name, "A");
  // After a full scan from caret 2 the state remembers the header's line, 0, and the line the scan
  // began at, 2. Together they bound the stretch in which later calls have nothing to do.
  EXPECT_EQ(State.EntryLine, 0);
  EXPECT_EQ(State.ScanLine, 2);
  // Between the header and the line scanned last: nothing to do.
  EXPECT_FALSE(TrackEditorEntry(Lines, 1, State).Show);
  // Further down inside the same entry: the scan stops at the line scanned
  // last, finds no header and leaves the shown name alone.
  EXPECT_FALSE(TrackEditorEntry(Lines, 3, State).Show);
  // The mark moves down with the caret even though no name was reported, so the next partial scan
  // has to look only at lines below 3.
  EXPECT_EQ(State.ScanLine, 3);
  // Below the closing brace the partial scan only forgets what it knew...
  EXPECT_FALSE(TrackEditorEntry(Lines, 5, State).Show);
  EXPECT_EQ(State.ScanLine, -1);
  // ...so that the next one scans the whole text.
  const TEditorTrackResult Outside = TrackEditorEntry(Lines, 5, State);
  EXPECT_TRUE(Outside.Show);
  // Show with an empty name is how the tracker says "outside any entry", unlike the earlier
  // results without Show, which mean "leave the name alone".
  EXPECT_EQ(Outside.Name, "");
  EXPECT_EQ(TrackEditorEntry(Lines, 8, State).Name, "B");
  // Above the entry found last: a full scan again.
  EXPECT_EQ(TrackEditorEntry(Lines, 1, State).Name, "A");
}

// The function compares positions: in "a } ; b" the brace at index 2 comes before the semicolon at
// index 4 and counts, while in "a ; } b" it comes after it and does not.
TEST(FormEditorTracking, TextOutsideACommentHasNoSemicolonBeforeIt) {
  EXPECT_TRUE(ContainsOutsideComment("a } ; b", "}"));
  EXPECT_FALSE(ContainsOutsideComment("a ; } b", "}"));
  // Only the first occurrence counts.
  EXPECT_FALSE(ContainsOutsideComment("; } }", "}"));
  EXPECT_FALSE(ContainsOutsideComment("", "}"));
}

// ------------------------------------------------------------ plain rules

TEST(FormEditorRules, FileTypesTheirHighlightingAndFilterIndex) {
  // Where Known is false, the root type is expected to be null and the Root column is not
  // compared. The other two columns still are: null has to give formula highlighting and filter
  // index 7, one past the six known types.
  struct TCase {
    const char* Extension;
    bool Known;
    TFileTypeId Root;
    TSynKxFileType Kind;
    int32_t FilterIndex;
  };
  const TCase Cases[] = {
      {".kxf", true, fiTransform, ftFormula, 1},   {".kxm", true, fiFormula, ftFormula, 2},
      {".kcl", true, fiColoring, ftFormula, 3},    {".klb", true, fiClass, ftFormula, 4},
      {".kpr", true, fiParameters, ftParameters, 5}, {".kgr", true, fiGradient, ftParameters, 6},
      {".kxr", false, fiFractal, ftFormula, 7},    {".krj", false, fiRenderJob, ftFormula, 7},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Extension);
    // The lookup goes from extension to file type to root type. Its result goes into both
    // functions below without a null check, so they have to accept null.
    const TFileType* Root = EditorRootFileType(GetFileTypes().FindByExtension(Case.Extension));
    ASSERT_EQ(Root != nullptr, Case.Known);
    if (Root != nullptr) {
      EXPECT_EQ(Root->Id, Case.Root);
    }
    EXPECT_EQ(EditorHighlightKind(Root), Case.Kind);
    EXPECT_EQ(EditorSaveFilterIndex(Root), Case.FilterIndex);
  }
  EXPECT_EQ(EditorRootFileType(nullptr), nullptr);
  // Inside and outside colorings count as colorings.
  EXPECT_EQ(EditorRootFileType(GetFileTypes().GetFileType(fiInside))->Id, fiColoring);
}

// The second pair differs in a single byte of a two-byte UTF-8 letter, 0x89 against 0xC3's other
// partner 0xA9, which is a capital and a small accented E. Folding by ASCII leaves these bytes
// alone, so the names stay different. The third pair shows that a common beginning is not enough.
TEST(FormEditorRules, NamesCompareWithoutAsciiCaseOnly) {
  EXPECT_TRUE(SameEditorFileName("/a/Formulas/My.KXM", "/a/formulas/my.kxm"));
  EXPECT_FALSE(SameEditorFileName("/a/\xC3\x89t\xC3\xA9.kxm", "/a/\xC3\xA9t\xC3\xA9.kxm"));
  EXPECT_FALSE(SameEditorFileName("/a/b.kxm", "/a/b.kxm2"));
}

TEST(FormEditorRules, PositionsPackLineLowAndColumnHigh) {
  const int32_t P = PackEditorPosition(41, 7);
  EXPECT_EQ(P, (7 << 16) | 41);
  EXPECT_EQ(EditorPositionLine(P), 41);
  EXPECT_EQ(EditorPositionColumn(P), 7);
}

TEST(FormEditorRules, EntryPositionsAndTheEntryList) {
  // The lines count from 0: the comment entry is on 0, Mandel on 3 with two blanks before it, and
  // the class on 5.
  const std::string Text = "comment {\r\n}\r\n\r\n  Mandel {\r\n}\r\nclass Shape(Base) {\r\n}\r\n";
  int32_t P = -1;
  // The entry's name matches whatever its ASCII case, and the column is that of the name's first
  // letter, here 2 because of the indentation.
  ASSERT_TRUE(FindEditorEntry(Text, "mandel", P));
  EXPECT_EQ(EditorPositionLine(P), 3);
  EXPECT_EQ(EditorPositionColumn(P), 2);
  ASSERT_TRUE(FindEditorEntry(Text, "class Shape", P));
  EXPECT_EQ(EditorPositionLine(P), 5);
  EXPECT_EQ(EditorPositionColumn(P), 0);
  // The prefix is dropped only as written in lower case.
  EXPECT_FALSE(FindEditorEntry(Text, "Class Shape", P));
  // The comment entry is left out, hence two names. A class keeps its "class " prefix but loses
  // the base in parentheses, which gives the same form that the search above accepts.
  const std::vector<TEditorEntryName> Names = EditorEntryNames(Text);
  ASSERT_EQ(Names.size(), 2u);
  EXPECT_EQ(Names[0].Name, "Mandel");
  EXPECT_EQ(Names[0].Line, 3);
  EXPECT_EQ(Names[1].Name, "class Shape");
  EXPECT_EQ(Names[1].Line, 5);
}

// The coordinate holds the column first and the row second, so {3, 12} is row 12. The two flags
// are "modified" and "insert mode", in that order; swapping them would still compile.
TEST(FormEditorRules, StatusTexts) {
  EXPECT_EQ(EditorStatusTexts({3, 12}, true, false),
            (std::vector<std::string>{" Row: 12", " Column: 3", " Modified", " Overwrite"}));
  EXPECT_EQ(EditorStatusTexts({1, 1}, false, true),
            (std::vector<std::string>{" Row: 1", " Column: 1", " Saved", " Insert"}));
}

// ---------------------------------------------------------------- windows

std::string ReadBytes(const std::string& Path) {
  // Binary mode keeps CR and LF as they are on disk, which the tests on line ends depend on. A
  // file that cannot be opened reads as an empty string.
  std::ifstream In(Path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(In), {});
}
void WriteBytes(const std::string& Path, const std::string& Bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before the caller goes on. An existing file is replaced.
  std::ofstream(Path, std::ios::binary) << Bytes;
}

// Editor windows built in code (no display) in a folder of their own.
class FormEditorWindows : public testing::Test, public TUiShellTestBase {
protected:
  FormEditorWindows() {
    // mkdtemp writes the folder's real name over the six X characters, so the template has to be a
    // string that can be changed. The unique name keeps tests running side by side out of each
    // other's files.
    std::string Template = (fs::temp_directory_path() / "kxeditor.XXXXXX").string();
    Folder = mkdtemp(Template.data());
  }
  ~FormEditorWindows() override {
    // The windows go before their folder does. Write permission is then added back, because a test
    // that took it away may have ended early and the files inside could not be deleted without it.
    // The error code versions are used so that nothing is thrown out of a destructor.
    Editors.clear();
    std::error_code Ignored;
    fs::permissions(Folder, fs::perms::owner_all, fs::perm_options::add, Ignored);
    fs::remove_all(Folder, Ignored);
  }
  // The fixture owns the window and the caller gets a plain pointer, valid until Editors is
  // cleared or the fixture ends. Adding more windows does not move the earlier ones, since the
  // vector holds pointers to them.
  TEditForm* NewEditor() {
    Editors.emplace_back(CreateForm<TEditForm>(nullptr));
    return Editors.back().get();
  }
  std::string Path(const std::string& Name) const { return Folder + "/" + Name; }

  std::string Folder;
  std::vector<std::unique_ptr<TEditForm>> Editors;
};

TEST_F(FormEditorWindows, TheExtensionChoosesTypeHighlightingAndEntryBox) {
  TEditForm* Editor = NewEditor();
  // rfind with position 0 can match only at the very start, so this tests for a prefix and leaves
  // open what follows it.
  EXPECT_EQ(Editor->GetCaption().rfind("File", 0), 0u);
  EXPECT_TRUE(Editor->GetUntitled());
  EXPECT_FALSE(Editor->FormulaInput->GetEnabled());
  // The extension is in capitals to show that the type is found regardless of case, while the
  // caption and file name keep the spelling given.
  WriteBytes(Path("Warm.KGR"), "Warm {\r\n}\r\n");
  Editor->LoadFile(Path("Warm.KGR"));
  ASSERT_NE(Editor->GetFileType(), nullptr);
  EXPECT_EQ(Editor->GetFileType()->Id, fiGradient);
  EXPECT_EQ(Editor->Edit->GetHighlighter(), Editor->GetHighlighter());
  EXPECT_EQ(Editor->GetHighlighter()->GetFileKind(), ftParameters);
  EXPECT_TRUE(Editor->FormulaInput->GetEnabled());
  EXPECT_EQ(Editor->GetCaption(), "Warm.KGR");
  EXPECT_EQ(Editor->GetFileName(), Path("Warm.KGR"));
  EXPECT_FALSE(Editor->GetUntitled());
  // Loading tracked the entry at the caret.
  ASSERT_EQ(Editor->FormulaInput->GetItems().GetCount(), 1);
  EXPECT_EQ(Editor->FormulaInput->GetItems().Get(0), "Warm");
  // The same window is used again, so this also shows that a type and highlighter set by an
  // earlier load are taken away when the new extension is unknown.
  WriteBytes(Path("notes.txt"), "text\r\n");
  Editor->LoadFile(Path("notes.txt"));
  EXPECT_EQ(Editor->GetFileType(), nullptr);
  EXPECT_EQ(Editor->Edit->GetHighlighter(), nullptr);
  EXPECT_FALSE(Editor->FormulaInput->GetEnabled());
}

// Setting a type renames a window that has no file yet. The search has to return the window that
// loaded the file although the untitled one is open as well, and null when no window has the name.
TEST_F(FormEditorWindows, AnUntitledWindowIsNamedAfterItsTypeAndFoundByNameWithoutAsciiCase) {
  TEditForm* A = NewEditor();
  A->SetFileType(GetFileTypes().GetFileType(fiFormula));
  EXPECT_EQ(A->GetCaption(), GetFileTypes().GetFileType(fiFormula)->Name + "1");
  TEditForm* B = NewEditor();
  WriteBytes(Path("Mine.kxm"), "");
  B->LoadFile(Path("Mine.kxm"));
  EXPECT_EQ(TEditForm::FindEditWindow(Folder + "/MINE.KXM"), B);
  EXPECT_EQ(TEditForm::FindEditWindow(Path("Other.kxm")), nullptr);
}

TEST_F(FormEditorWindows, GoToEntryDropsOnlyALowerCaseClassPrefix) {
  TEditForm* Editor = NewEditor();
  std::string Text;
  for (int I = 0; I < 30; ++I) Text += "; line\r\n";
  Text += "class X {\r\n}\r\n";
  Editor->Edit->SetText(Text);
  ASSERT_TRUE(Editor->GoToEntry("class X"));
  EXPECT_EQ(Editor->Edit->GetCaretXY(), (TBufferCoord{1, 31}));
  EXPECT_EQ(Editor->GetCaretPosition(), PackEditorPosition(30, 0));
  EXPECT_EQ(Editor->Edit->GetTopLine(), 29);
  EXPECT_FALSE(Editor->Edit->GetSelAvail());
  // The caret is moved away first; otherwise a failed search that left it alone would look the
  // same as one that found the entry again.
  Editor->GoToPosition(PackEditorPosition(0, 0));
  EXPECT_FALSE(Editor->GoToEntry("Class X"));
  EXPECT_EQ(Editor->Edit->GetCaretXY(), (TBufferCoord{1, 1}));
}

// Saving is made to fail in two ways at once, by a folder that takes no new files and by a file
// size limit, so that the test works for ordinary users and for root. Limit, signal handler and
// permissions are process or disk state and have to be put back before the checks.
TEST_F(FormEditorWindows, AFailedSaveKeepsTheTargetAndTheModifiedMark) {
  TEditForm* Editor = NewEditor();
  const std::string Target = Path("Keep.kxm");
  WriteBytes(Target, "Old {\r\n}\r\n");
  Editor->LoadFile(Target);
  // The 4096 bytes are far more than the 64 allowed below, so the write cannot fit.
  Editor->Edit->SetText(std::string(4096, 'x'));
  Editor->Edit->SetModified(true);
  fs::permissions(Folder, fs::perms::owner_read | fs::perms::owner_exec);
  // A user whom permissions do not stop finds no room to write instead.
  rlimit Before{};
  getrlimit(RLIMIT_FSIZE, &Before);
  rlimit Small = Before;
  // Only the soft limit is lowered. An unprivileged process may raise that again up to the hard
  // limit, which the restore further down needs.
  Small.rlim_cur = 64;
  // By default SIGXFSZ ends the process when a write crosses the limit. With the signal ignored,
  // the write fails with an error instead, which the save can report.
  const auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &Small);
  // The outcome is only noted here and checked after the limit is lifted, since a failure message
  // written to a log file would fall under the same limit.
  bool Raised = false;
  try {
    Editor->SaveTo(Target, false);
  } catch (const Exception&) {
    Raised = true;
  }
  setrlimit(RLIMIT_FSIZE, &Before);
  std::signal(SIGXFSZ, OldSignal);
  fs::permissions(Folder, fs::perms::owner_all);
  EXPECT_TRUE(Raised);
  EXPECT_EQ(ReadBytes(Target), "Old {\r\n}\r\n");
  EXPECT_TRUE(Editor->Edit->GetModified());
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 1);
}

TEST_F(FormEditorWindows, SavingACopyKeepsCaptionFileNameAndModifiedState) {
  TEditForm* Editor = NewEditor();
  const std::string Source = Path("Main.kxm");
  WriteBytes(Source, "A {\r\n}\r\n");
  Editor->LoadFile(Source);
  // The text has no line end after the last brace, yet the saved file has one: saving ends every
  // line with CR LF, the last included.
  Editor->Edit->SetText("B {\r\n}");
  Editor->Edit->SetModified(true);
  // True marks the save as a copy: the bytes go to the new path while the window stays tied to the
  // file it was loaded from.
  Editor->SaveTo(Path("Copy of Main.kxm"), true);
  EXPECT_EQ(ReadBytes(Path("Copy of Main.kxm")), "B {\r\n}\r\n");
  EXPECT_EQ(ReadBytes(Source), "A {\r\n}\r\n");
  EXPECT_EQ(Editor->GetCaption(), "Main.kxm");
  EXPECT_EQ(Editor->GetEditFileName(), Source);
  EXPECT_TRUE(Editor->Edit->GetModified());
  // A plain save takes the new name and counts as saved.
  Editor->SaveTo(Path("Other.kxm"), false);
  EXPECT_EQ(Editor->GetCaption(), "Other.kxm");
  EXPECT_FALSE(Editor->Edit->GetModified());
}

TEST_F(FormEditorWindows, BinaryBytesAndLongLinesComeBackWithCrLfLineEnds) {
  TEditForm* Editor = NewEditor();
  const std::string Long(100000, 'q');
  // The length 4 is needed because the text contains a zero byte, at which a plain string
  // constructor would stop. The three lines end in a lone LF, a lone CR and nothing at all.
  const std::string Bytes = std::string("a\0\xff\x01", 4) + "\n" + Long + "\rz";
  WriteBytes(Path("odd.bin"), Bytes);
  Editor->LoadFile(Path("odd.bin"));
  ASSERT_EQ(Editor->Edit->GetLines().GetCount(), 3);
  EXPECT_EQ(Editor->Edit->GetLines().Get(1).size(), Long.size());
  Editor->SaveTo(Path("odd.bin"), false);
  EXPECT_EQ(ReadBytes(Path("odd.bin")), std::string("a\0\xff\x01", 4) + "\r\n" + Long + "\r\nz\r\n");
}

// A file with comments in UTF-8 and a stray Latin-1 byte: edits by
// characters change only the bytes of the characters they touch.
TEST_F(FormEditorWindows, AnEditedFileWithCharactersBeyondAsciiKeepsEveryUntouchedByte) {
  TEditForm* Editor = NewEditor();
  // The literals are split after some bytes because a hex escape takes in all hex digits that
  // follow: without the break, the letter e would become part of the escape before it.
  const std::string Original =
      "; Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 f\xC3\xBCr Ren\xC3\xA9" "e\r\n"
      "Bulb {\r\n"
      "  z = z^2 + #pixel ; caf\xE9 (Latin-1)\r\n"
      "}\r\n";
  WriteBytes(Path("Bulb.kxm"), Original);
  Editor->LoadFile(Path("Bulb.kxm"));
  TSynEdit& E = *Editor->Edit;
  // After the dash on line 1 (character 10) a word, and the Latin-1 byte
  // and the letter before it on line 3 go.
  E.SetCaretXY({10, 1});
  // Columns count characters, not bytes: the nine characters before the caret take up 13 bytes.
  // The word lands between the dash and the blank that followed it.
  E.TypeText(" \xC3\xA0 la");
  // The stray byte is character 25 of this line and counts as one character, although it is no
  // valid UTF-8. From column 26 the first backspace removes it and the second removes the f, which
  // leaves "ca".
  E.SetCaretXY({26, 3});
  uint16_t Back = VK_BACK;
  E.KeyDown(Back, {});
  // The key variable is filled anew, so the second press does not depend on what the first call
  // left in it.
  Back = VK_BACK;
  E.KeyDown(Back, {});
  Editor->SaveTo(Path("Bulb.kxm"), false);
  EXPECT_EQ(ReadBytes(Path("Bulb.kxm")),
            "; Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 \xC3\xA0 la f\xC3\xBCr Ren\xC3\xA9" "e\r\n"
            "Bulb {\r\n"
            "  z = z^2 + #pixel ; ca (Latin-1)\r\n"
            "}\r\n");
}

// Reading has to fail before the window gives up anything: the text stays, and the window does not
// take the missing file's name.
TEST_F(FormEditorWindows, AFileThatCannotBeReadLeavesTheWindowAsItWas) {
  TEditForm* Editor = NewEditor();
  Editor->Edit->SetText("kept");
  EXPECT_THROW(Editor->LoadFile(Path("missing.kxm")), Exception);
  EXPECT_EQ(Editor->Edit->GetText(), "kept");
  EXPECT_TRUE(Editor->GetUntitled());
}

// What the editor refuses is refused before anything is read, each with
// the file's name and the reason; a file at the limit opens whole.
TEST_F(FormEditorWindows, TheEditorReadsWholeFilesUpToItsLimitAndRefusesTheRestSaying) {
  WriteBytes(Path("small.kxm"), "a {\r\n}\r\n");
  fs::create_directory(Path("folder.kxm"));
  // Opening a pipe for reading normally blocks until someone opens it for writing, so the test
  // would hang if the refusal came after the open.
  ASSERT_EQ(mkfifo(Path("pipe.kxm").c_str(), 0600), 0);
  for (const auto& [Name, Size] : {std::pair{"limit.kxm", EditorFileSizeLimit}, {"over.kxm", EditorFileSizeLimit + 1}}) {
    WriteBytes(Path(Name), "x");
    // Resizing extends the one-byte file to the exact size without writing megabytes. The two
    // sizes, the limit and one byte more, pin down on which side the limit itself falls.
    fs::resize_file(Path(Name), static_cast<uintmax_t>(Size));
  }
  struct TCase {
    const char* Name;
    const char* Reason;  // empty: read whole
  };
  const TCase Cases[] = {
      {"small.kxm", ""},
      {"limit.kxm", ""},
      {"over.kxm", "larger than the formula editor's limit of 16 MB"},
      {"missing.kxm", "No such file or directory"},
      {"folder.kxm", "It is a folder, not a file."},
      {"pipe.kxm", "It is not a file but a device, pipe or socket."},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    if (*Case.Reason == '\0') {
      EXPECT_EQ(ReadEditorFile(Path(Case.Name)).size(), fs::file_size(Path(Case.Name)));
      continue;
    }
    try {
      ReadEditorFile(Path(Case.Name));
      // Reached only if the read returned. An exception of another type is not caught below and
      // fails the test too.
      ADD_FAILURE() << "read";
    } catch (const EFOpenError& E) {
      EXPECT_EQ(E.GetMessage().rfind("Cannot open file \"" + Path(Case.Name) + "\". ", 0), 0u) << E.GetMessage();
      EXPECT_NE(E.GetMessage().find(Case.Reason), std::string::npos) << E.GetMessage();
    }
  }
  // A read that fails is an error, not a shorter text (the kernel's
  // memory file of this process cannot be read at its start).
  EXPECT_THROW(ReadEditorFile("/proc/self/mem"), EReadError);
}

TEST_F(FormEditorWindows, ACopyTakesTextTypeInsertModeAndCaretAndStaysUntitled) {
  TEditForm* Source = NewEditor();
  WriteBytes(Path("S.kcl"), "C {\r\n  x\r\n}\r\n");
  Source->LoadFile(Path("S.kcl"));
  // Overwrite mode and a caret away from the start are set so that the copy cannot match by merely
  // having a new window's defaults.
  Source->Edit->SetInsertMode(false);
  Source->GoToPosition(PackEditorPosition(1, 2));
  TEditForm* Copy = NewEditor();
  Copy->Assign(Source);
  EXPECT_EQ(Copy->Edit->GetText(), Source->Edit->GetText());
  EXPECT_EQ(Copy->GetFileType(), Source->GetFileType());
  EXPECT_FALSE(Copy->Edit->GetInsertMode());
  // The copy counts as modified and has no file name of its own, so its text is not yet stored
  // under anything that belongs to this window.
  EXPECT_TRUE(Copy->Edit->GetModified());
  EXPECT_EQ(Copy->GetCaretPosition(), PackEditorPosition(1, 2));
  EXPECT_TRUE(Copy->GetUntitled());
  EXPECT_TRUE(Copy->GetEditFileName().empty());
}

}  // namespace

namespace {

// A drag object of the browser as the drop reader sees it.
struct TFakeBrowseDrag : public TObject {
  TEditorDrop Drop;
};
// Recognises the drag object by its dynamic type. For null or any other object the cast gives
// null, and the function returns false with Drop untouched.
bool ReadFakeBrowseDrag(TObject* Source, TEditorDrop& Drop) {
  auto* Drag = dynamic_cast<TFakeBrowseDrag*>(Source);
  if (Drag == nullptr) return false;
  Drop = Drag->Drop;
  return true;
}

class FormEditorDrops : public FormEditorWindows {
protected:
  // The reader is one setting shared by all editors. The setter returns the reader that was in
  // place, which is kept so that the destructor can put it back for later tests.
  FormEditorDrops() { FFormer = SetEditorDropReader(&ReadFakeBrowseDrag); }
  ~FormEditorDrops() override { SetEditorDropReader(FFormer); }

private:
  TEditorDropReader FFormer;
};

TEST_F(FormEditorDrops, ADroppedEntryReplacesAModifiedTextWithoutAQuestion) {
  TEditForm* Editor = NewEditor();
  Editor->Edit->SetText("unsaved");
  Editor->Edit->SetModified(true);
  // Entry B starts on the fourth row, so the caret expected after the drop shows that the entry
  // was looked up and not just the file loaded.
  WriteBytes(Path("Lib.kxm"), "A {\r\n}\r\n\r\nB {\r\n}\r\n");
  TFakeBrowseDrag Drag;
  Drag.Drop = {Path("Lib.kxm"), "B", GetFileTypes().GetFileType(fiFormula)};
  bool Accept = false;
  // Dragging over only asks whether the object would be taken; loading happens in the drop call
  // that follows.
  Editor->EditDragOver(Editor->Edit, &Drag, 0, 0, dsDragMove, Accept);
  EXPECT_TRUE(Accept);
  Editor->EditDragDrop(Editor->Edit, &Drag, 0, 0);
  EXPECT_EQ(Editor->GetEditFileName(), Path("Lib.kxm"));
  EXPECT_FALSE(Editor->Edit->GetModified());
  EXPECT_EQ(Editor->Edit->GetCaretXY(), (TBufferCoord{1, 4}));
  // Class libraries are not taken, nor other objects.
  Drag.Drop.FileType = GetFileTypes().GetFileType(fiClass);
  // Accept still holds true from the first call, so the handler has to write false itself to
  // refuse.
  Editor->EditDragOver(Editor->Edit, &Drag, 0, 0, dsDragMove, Accept);
  EXPECT_FALSE(Accept);
  TObject Other;
  Editor->EditDragOver(Editor->Edit, &Other, 0, 0, dsDragMove, Accept);
  EXPECT_FALSE(Accept);
}

// The exception reaches the caller, and the unsaved text survives because the file is found
// missing before anything in the window is replaced.
TEST_F(FormEditorDrops, AnEntryWhoseFileIsGoneLeavesTheText) {
  TEditForm* Editor = NewEditor();
  Editor->Edit->SetText("unsaved");
  Editor->Edit->SetModified(true);
  TFakeBrowseDrag Drag;
  Drag.Drop = {Path("Gone.kxm"), "A", GetFileTypes().GetFileType(fiFormula)};
  EXPECT_THROW(Editor->EditDragDrop(Editor->Edit, &Drag, 0, 0), Exception);
  EXPECT_EQ(Editor->Edit->GetText(), "unsaved");
  EXPECT_TRUE(Editor->Edit->GetModified());
  EXPECT_TRUE(Editor->GetUntitled());
}

}  // namespace

namespace {

TEST_F(FormEditorWindows, TheClassCheckSavesFirstAndReportsAnUndeclaredBaseForTheWindow) {
  TEditForm* Editor = NewEditor();
  const std::string File = Path("Shapes.klb");
  // The file starts out empty while the faulty class exists only in the window's text. An error
  // can therefore be found only if the text was saved before the check read the file.
  WriteBytes(File, "");
  Editor->LoadFile(File);
  Editor->Edit->SetText("class Fine {\r\n}\r\n\r\nclass Broken(Missing) {\r\n}");
  Editor->Edit->SetModified(true);
  Editor->CheckClassSyntaxItemClick(nullptr);
  // Saved before the check, so the check reads what the window shows.
  EXPECT_FALSE(Editor->Edit->GetModified());
  EXPECT_EQ(ReadBytes(File), "class Fine {\r\n}\r\n\r\nclass Broken(Missing) {\r\n}\r\n");
  TErrorManager* Errors = GetErrorManager();
  EXPECT_EQ(Errors->GetSource(), Editor);
  EXPECT_EQ(Errors->GetSourceDescription(), "all classes in 'Shapes.klb'");
  ASSERT_GE(Errors->GetMessageCount(), 1);
  EXPECT_EQ(Errors->GetMessage(0).GetKind(), cmError);
  EXPECT_EQ(Errors->GetMessage(0).GetDescription(), File);
  // The window leaves the error manager when it goes.
  Editors.clear();
  // The manager outlives the window and holds a pointer to it, which would point to freed memory
  // if it were not reset.
  EXPECT_EQ(Errors->GetSource(), nullptr);
}

}  // namespace
