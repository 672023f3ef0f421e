/*
 * Checks the operations behind the file browser: the clipboard text for files, the rules for paste
 * targets, copying, moving, dropping, deleting and renaming, and the checks made before saving.
 * Most tests build real files in a temporary tree, queue the answers to the questions an operation
 * will ask, run it, and then compare the questions asked, the files on disk and the changes
 * announced by the file manager. Answers must be queued before the call that asks. The save tests
 * add the shell's test base, and one of them runs a whole save through a fractal window.
 */
#include "ui/FormBrowseActions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/CodePages.h"
#include "platform/vcl/Forms.h"
#include "tests/ui/UiShellTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/FormFractalCommands.h"
#include "ui/UiClipboard.h"
#include "ui/UiFileHistory.h"
#include "ui/UiShellHooks.h"
#include "tests/support/ui/PasteboardTestSupport.h"

namespace {

namespace fs = std::filesystem;

// A temporary folder of the program's files, removed with everything in it.
class TActionsTempTree {
public:
  // mkdtemp replaces the X characters in place, so it needs the writable buffer of a local string.
  // Root takes its own copy of the result before that string goes away.
  TActionsTempTree() {
    std::string Template = (fs::temp_directory_path() / "kxbrowse.XXXXXX").string();
    Root = mkdtemp(Template.data());
  }
  // The error_code overload is used because a destructor must not throw: a folder that can't be
  // removed is left behind without failing the test.
  ~TActionsTempTree() {
    std::error_code Ignored;
    fs::remove_all(Root, Ignored);
  }
  // Each object removes its folder when destroyed, so a copy would delete the tree while the other
  // one still uses it.
  TActionsTempTree(const TActionsTempTree&) = delete;
  TActionsTempTree& operator=(const TActionsTempTree&) = delete;

  // Joins the two parts as text without normalizing them, so a name such as "../x" goes through
  // unchanged.
  std::string Path(const std::string& Name) const { return Root + "/" + Name; }
  // Creates missing parent folders, so "src/set/b.kpr" needs no preparation. Binary mode keeps CR
  // LF as written, and the temporary stream is closed at the end of its statement, so the content
  // is in the file before the path is returned.
  std::string Write(const std::string& Name, const std::string& Text) const {
    const fs::path P = Path(Name);
    fs::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Text;
    return P.string();
  }
  std::string Folder(const std::string& Name) const {
    fs::create_directories(Path(Name));
    return Path(Name);
  }
  // A missing file reads as an empty string, just like an empty one; tests that care about the
  // difference ask Exists.
  std::string Read(const std::string& Name) const {
    std::ifstream In(Path(Name), std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }
  bool Exists(const std::string& Name) const { return fs::exists(Path(Name)); }

  std::string Root;
};

// An entry of a parameter file with only its title.
std::string ActionsTitledEntry(const std::string& Name, const std::string& Title) {
  // Entries end in an empty line and use CR LF, so several results can be joined with + to make a
  // file of many entries, in that order.
  return Name + " {\r\nfractal:\r\n  title=\"" + Title + "\"\r\n}\r\n\r\n";
}

// A list of names written in place.
struct TActionsNames : TStringList {
  // The constructor is implicit and takes a braced list, so a test can write the names directly in
  // the call. The temporary list lives until the end of that call's statement.
  TActionsNames(std::initializer_list<const char*> List) {
    for (const char* N : List) Add(N);
  }
};

// Name and title are compared together, because the operations may change one without the other: a
// duplicate gets a new name and a new title, while a replaced entry keeps its old name. The
// defaulted comparison and the stream operator let vectors of entries be compared and printed by
// the test macros.
struct TActionsEntry {
  std::string Name;
  std::string Title;
  bool operator==(const TActionsEntry&) const = default;
};
std::ostream& operator<<(std::ostream& Out, const TActionsEntry& E) { return Out << E.Name << "/" << E.Title; }

// The entries of a file as read from disk now.
std::vector<TActionsEntry> ActionsEntriesOf(const std::string& FileName) {
  // Opens a new reader at each call instead of asking an open file handle, so a test can see what
  // has reached the disk while its handles are still open. The order of the entries in the file is
  // kept, and the tests depend on it.
  std::vector<TActionsEntry> Result;
  auto Reader = TEntryReader::CreateFromFile(FileName);
  for (int32_t I = 0; I < Reader->GetCount(); ++I)
    Result.push_back({Reader->GetEntry(I)->GetName(), Reader->GetEntry(I)->GetTitle()});
  return Result;
}

// The browser operations' questions answered from a queue, and the changes
// they announced to the file manager.
class FormBrowseActions : public testing::Test {
protected:
  // The handler is subscribed after the members exist and removed before they are destroyed.
  // Unsubscribing takes an equal handler, made from the same object and method; without it the
  // file manager would go on calling a fixture that is gone.
  FormBrowseActions() { FileManager()->Subscribe(TFileChangeHandler(this, &FormBrowseActions::Changed)); }
  ~FormBrowseActions() override { FileManager()->Unsubscribe(TFileChangeHandler(this, &FormBrowseActions::Changed)); }
  // Joins the files of all notifications into one list, so tests see the order of the announced
  // paths but not how they were grouped into calls.
  void Changed(TObject*, const TStringList& Files) {
    for (int32_t I = 0; I < Files.GetCount(); ++I) Announced.push_back(Files[I]);
  }

  TActionsTempTree Tree;
  TShellAlertRecorder Alerts;
  std::vector<std::string> Announced;
};

const TFileType* ActionsFileType(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

// Characters of UTF-8 Text (every byte that does not continue a sequence).
size_t ActionsCharacters(const std::string& Text) {
  // Continuation bytes have the form 10xxxxxx, so masking with C0 gives 80 for them. The two bytes
  // C3 A9 count once: C3 is counted and A9 is not.
  size_t Count = 0;
  for (unsigned char C : Text) Count += (C & 0xC0) != 0x80;
  return Count;
}

// --- the "files" clipboard text ----------------------------------------------

TEST_F(FormBrowseActions, TheFilesTextIsOneParameterEntryThatReadsBack) {
  EXPECT_EQ(MakeFilesClipboardText("/a", TActionsNames{"b.kpr"}, false),
            "fileinfo {\r\nfiles:\r\n  cut=no container=\"/a\" item=\"b.kpr\"\r\n}\r\n");

  TStringList Items;
  for (int32_t I = 0; I < 40; ++I) Items.Add(Format("Spiral set %d.kpr", {I}));
  Items.Add("Caf\xC3\xA9 \"quoted\".kgr");
  // The container is given with a trailing slash and comes back without one. The 41 names are far
  // too long for one line, so this text has to be broken into several.
  const std::string Text = MakeFilesClipboardText("/Users/me/Fractals/", Items, true);
  // The limit of 70 is in characters, not bytes, and leaves out the line end. Start moves past
  // both bytes of each CR LF, and the loop ends when no further one is found.
  for (size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2)
    EXPECT_LE(ActionsCharacters(Text.substr(Start, End - Start)), 70u) << Text.substr(Start, End - Start);
  EXPECT_EQ(Text.find('\n', 0), Text.find("\r\n") + 1) << "lines end in CR LF";

  TFilesClipboard Clip;
  ReadFilesClipboardText(Text, Clip);
  EXPECT_TRUE(Clip.Cut);
  EXPECT_EQ(Clip.Container, "/Users/me/Fractals");
  ASSERT_EQ(Clip.Items.GetCount(), 41);
  EXPECT_EQ(Clip.Items[7], "Spiral set 7.kpr");
  EXPECT_EQ(Clip.Items[40], "Caf\xC3\xA9 quoted.kgr") << "double quotes are dropped by the writer";
}

TEST_F(FormBrowseActions, ReadingTheFilesTextKeepsOnlyPlainNamesAndRefusesABadCut) {
  // Only the names that could lead out of the container or name nothing are dropped; the rest of
  // the text is still read. "..hidden" stays, since it merely begins with two dots, and the
  // unknown colour parameter is passed over.
  const std::string Outside =
      "fileinfo {\r\nfiles:\r\n  cut=yes container=\"/a\" item=\"../x\" item=\"b/../../c\" item=\".\" "
      "item=\"..\" item=\"\" item=\"ok.kpr\" colour=\"red\" item=\"..hidden\"\r\n}\r\n";
  TFilesClipboard Clip;
  ReadFilesClipboardText(Outside, Clip);
  EXPECT_EQ(Clip.Container, "/a");
  ASSERT_EQ(Clip.Items.GetCount(), 2);
  EXPECT_EQ(Clip.Items[0], "ok.kpr");
  EXPECT_EQ(Clip.Items[1], "..hidden");

  // The bad cut value comes after a valid container and item, and Clip still holds two names from
  // the call before. Finding it empty afterwards shows that neither the old nor the newly read
  // values survive the exception.
  EXPECT_THROW(ReadFilesClipboardText("fileinfo {\r\nfiles:\r\n  container=\"/a\" item=\"b.kpr\" cut=maybe\r\n}\r\n", Clip),
               EInvalidParFile);
  EXPECT_EQ(Clip.Items.GetCount(), 0) << "a refused text leaves nothing behind";
  EXPECT_TRUE(Clip.Container.empty());

  // A different section, text that is no entry and an empty text are not errors: they just give no
  // items.
  for (const char* Other : {"fileinfo {\r\nlayer:\r\n  item=\"b.kpr\"\r\n}\r\n", "just text", ""}) {
    ReadFilesClipboardText(Other, Clip);
    EXPECT_EQ(Clip.Items.GetCount(), 0) << Other;
  }
}

TEST_F(FormBrowseActions, TenThousandItemsTravelWhole) {
  TStringList Items;
  for (int32_t I = 0; I < 10000; ++I) Items.Add(Format("file %d.kxm", {I}));
  TFilesClipboard Clip;
  ReadFilesClipboardText(MakeFilesClipboardText("/lib", Items, false), Clip);
  ASSERT_EQ(Clip.Items.GetCount(), 10000);
  EXPECT_EQ(Clip.Items[9999], "file 9999.kxm");
}

// --- paste targets ---------------------------------------------------------------

struct TActionsPasteCase {
  // One paste or drop. What names the case in a failure; Tree picks the rule for tree nodes over
  // the one for list rows; Entries means entries of a parameter file instead of files; Copy false
  // is a move. Target is checked for refused cases too, so it holds the path that was examined,
  // not a promise that pasting there is allowed.
  const char* What;
  bool Tree;
  bool Entries;
  bool Copy;
  // List: the row (empty: none; a trailing "/" makes it a folder row).
  // Tree: the node's path, its kind in NodeKind.
  const char* At;
  int32_t NodeKind;
  bool Allowed;
  const char* Target;
};

// Copying into the place of origin is allowed, since duplicates get new names, while moving there
// is refused. A folder can go neither into itself nor below itself, and that check ignores case:
// "LIB2/deep" counts as inside "lib2". It also respects whole names, so "lib2x" is a different
// folder although it begins with "lib2".
TEST_F(FormBrowseActions, PasteTargetsFollowThePasteRules) {
  // Files of the folder /r/lib (lib.kpr, lib, sub ...), listed in /r/lib or
  // in /r; entries of /r/lib/a.kpr.
  const TActionsPasteCase Cases[] = {
      {"files into their own folder, copied", false, false, true, "", 0, true, "/r/lib"},
      {"files into their own folder, moved", false, false, false, "", 0, false, "/r/lib"},
      {"files onto a file row drop the row", false, false, false, "x.kpr", 0, false, "/r/lib"},
      {"files onto a sub-folder row", false, false, false, "sub/", 0, true, "/r/lib/sub"},
      {"a folder onto itself", false, false, true, "lib2/", 0, false, "/r/lib/lib2"},
      {"a folder into a longer-named sibling", false, false, false, "lib2x/", 0, true, "/r/lib/lib2x"},
      {"tree: files into their own folder, copied", true, false, true, "/r/lib/", 8, true, "/r/lib"},
      {"tree: files into their own folder, moved", true, false, false, "/r/lib/", 8, false, "/r/lib"},
      {"tree: a folder onto itself", true, false, true, "/r/lib/lib2", 8, false, "/r/lib/lib2"},
      {"tree: a folder into its child", true, false, true, "/r/lib/LIB2/deep", 8, false, "/r/lib/LIB2/deep"},
      {"tree: a folder into a longer-named sibling", true, false, false, "/r/lib/lib2x", 8, true, "/r/lib/lib2x"},
      {"tree: files onto a file node", true, false, true, "/r/lib/x.kpr", 2, false, "/r/lib/x.kpr"},
      {"tree: files onto the Library root", true, false, false, "/r/other/", 14, true, "/r/other"},
      {"entries within their file, copied", false, true, true, "", 0, true, "/r/lib/a.kpr"},
      {"entries within their file, moved", false, true, false, "", 0, false, "/r/lib/a.kpr"},
      {"tree: entries onto their own file, moved", true, true, false, "/r/lib/a.kpr", 2, false, "/r/lib/a.kpr"},
      {"tree: entries onto another parameter file", true, true, false, "/r/lib/b.kpr", 2, true, "/r/lib/b.kpr"},
      {"tree: entries onto a gradient file", true, true, true, "/r/lib/g.kgr", 3, false, "/r/lib/g.kgr"},
  };
  const TFileType* Parameters = ActionsFileType(fiParameters);
  for (const TActionsPasteCase& C : Cases) {
    SCOPED_TRACE(C.What);
    const std::string Container = C.Entries ? "/r/lib/a.kpr" : "/r/lib";
    // The file cases drag a folder and a file together, so one refused item is enough to refuse
    // the whole paste: for "/r/lib/lib2" it is the folder lib2.
    const TActionsNames Dragged = C.Entries ? TActionsNames{"Spiral", "Arm"} : TActionsNames{"lib2", "x.kpr"};
    std::string Target;
    bool Allowed;
    if (C.Tree) {
      Allowed = GetTreePasteTarget(C.NodeKind, C.At, Container, &Dragged, C.Entries, C.Copy,
                                   C.Entries ? Parameters : nullptr, Target);
    } else {
      TBrowsePasteList List;
      // An entry listing still has the folder as its Location, but its target is the open file:
      // with no row the entry cases expect "/r/lib/a.kpr", the file cases "/r/lib".
      List.ListStyle = C.Entries ? lsParameters : lsFolder;
      List.Location = "/r/lib";
      List.CurrentFileName = C.Entries ? "/r/lib/a.kpr" : "";
      List.CurrentFileType = C.Entries ? Parameters : nullptr;
      TBrowsePasteRow Row;
      std::string At = C.At;
      Row.Present = !At.empty();
      // The test for an empty name has to come first, as back() on an empty string is undefined.
      // "sub/" becomes a folder row "sub" with image 8; "x.kpr" becomes a file row whose type
      // comes from its name.
      if (!At.empty() && At.back() == '/') {
        Row.Caption = At.substr(0, At.size() - 1);
        Row.ImageIndex = 8;
      } else {
        Row.Caption = At;
        Row.ImageIndex = 2;
        Row.FileType = BrowseFileTypeOfName(At);
      }
      Allowed = GetListPasteTarget(List, Container, &Dragged, C.Entries, C.Copy, C.Entries ? Parameters : nullptr,
                                   Row, Target);
    }
    EXPECT_EQ(Allowed, C.Allowed);
    EXPECT_EQ(Target, C.Target);
  }
}

TEST_F(FormBrowseActions, EntriesFollowTheirTypeAndEmptyNameListsGoNowhere) {
  TBrowsePasteList Formulas;
  Formulas.ListStyle = lsFormula;
  Formulas.CurrentFileName = "/f/a.kxm";
  Formulas.CurrentFileType = ActionsFileType(fiFormula);
  std::string Target;
  // A row that isn't present stands for a paste into the listing itself.
  const TBrowsePasteRow NoRow;
  // Entries from the clipboard: no container and no names.
  EXPECT_TRUE(GetListPasteTarget(Formulas, "", nullptr, true, true, ActionsFileType(fiFormula), NoRow, Target));
  EXPECT_FALSE(GetListPasteTarget(Formulas, "", nullptr, true, true, ActionsFileType(fiParameters), NoRow, Target));
  EXPECT_TRUE(GetListPasteTarget(Formulas, "", nullptr, true, true, nullptr, NoRow, Target))
      << "code without a type goes into any formula listing";
  // A null list and an empty one mean different things: null stands for entries whose names aren't
  // known, which may be pasted, while an empty list says there is nothing to paste and is refused.
  const TStringList None;
  EXPECT_FALSE(GetListPasteTarget(Formulas, "/f/b.kxm", &None, true, true, ActionsFileType(fiFormula), NoRow, Target));
  EXPECT_FALSE(GetTreePasteTarget(8, "/f", "/g", &None, false, true, nullptr, Target));

  TBrowsePasteList Folder;
  Folder.ListStyle = lsFolder;
  Folder.Location = "/f/";
  // Entries dropped on a file row go into that file, unlike files, which ignore the row and go
  // into the folder. The location "/f/" and the caption give "/f/g.kgr", with no doubled slash.
  TBrowsePasteRow GradientRow{true, "g.kgr", 3, ActionsFileType(fiGradient)};
  EXPECT_TRUE(GetListPasteTarget(Folder, "", nullptr, true, true, ActionsFileType(fiMapPalette), GradientRow, Target))
      << "a MAP palette's gradient goes into a gradient file";
  EXPECT_EQ(Target, "/f/g.kgr");
  EXPECT_FALSE(GetListPasteTarget(Folder, "", nullptr, true, true, ActionsFileType(fiFormula), GradientRow, Target));
  EXPECT_TRUE(GetTreePasteTarget(3, "/f/g.kgr", "", nullptr, true, true, ActionsFileType(fiMapPalette), Target));
  EXPECT_TRUE(GetTreePasteTarget(6, "/f/c.kcl", "", nullptr, true, true, nullptr, Target))
      << "code without a type goes onto any formula kind";
  EXPECT_FALSE(GetTreePasteTarget(2, "/f/p.kpr", "", nullptr, true, true, nullptr, Target));
}

// --- copying and moving files -----------------------------------------------------------

TEST_F(FormBrowseActions, YesToAllOverwritesTheRestWithoutAsking) {
  for (const char* N : {"a.kpr", "b.kgr", "c.kxm"}) {
    Tree.Write(std::string("src/") + N, std::string("new ") + N);
    Tree.Write(std::string("dst/") + N, "old");
  }
  Alerts.Answers = {mrYesToAll};
  // Only one answer is queued for three files that all exist in the target, so the first question
  // has to settle the other two.
  ASSERT_TRUE(CopyBrowseFiles(Tree.Path("src"), Tree.Path("dst"), TActionsNames{"a.kpr", "b.kgr", "c.kxm"}, true));
  ASSERT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_EQ(Alerts.Questions[0], "The file '" + Tree.Path("dst/a.kpr") + "' already exists. Do you want to overwrite it?");
  EXPECT_EQ(Tree.Read("dst/c.kxm"), "new c.kxm");
  EXPECT_EQ(Announced, std::vector<std::string>{Tree.Path("dst")}) << "a copy announces only its target";
}

TEST_F(FormBrowseActions, NoToAllKeepsEveryExistingFileAndFoldersStillMerge) {
  Tree.Write("src/a.kpr", "new a");
  Tree.Write("src/set/b.kpr", "new b");
  Tree.Write("src/set/c.kpr", "new c");
  Tree.Write("dst/a.kpr", "old a");
  Tree.Write("dst/set/b.kpr", "old b");
  Alerts.Answers = {mrNoToAll};
  // Three items exist on both sides: a.kpr, the folder set and set/b.kpr. The one answer, given
  // for a.kpr, reaches down into the folder, where b.kpr is kept and the new c.kpr is still added.
  // Skipped files don't make the call fail: it returns true.
  ASSERT_TRUE(CopyBrowseFiles(Tree.Path("src"), Tree.Path("dst"), TActionsNames{"a.kpr", "set"}, true));
  EXPECT_EQ(Alerts.Questions.size(), 1u) << "the folder is not asked about after No to All";
  EXPECT_EQ(Tree.Read("dst/a.kpr"), "old a");
  EXPECT_EQ(Tree.Read("dst/set/b.kpr"), "old b");
  EXPECT_EQ(Tree.Read("dst/set/c.kpr"), "new c") << "folders merge";
}

TEST_F(FormBrowseActions, CancelStopsAtOnceAndAnnouncesNothing) {
  Tree.Write("src/a.kpr", "new a");
  Tree.Write("src/b.kpr", "new b");
  Tree.Write("dst/b.kpr", "old b");
  Tree.Write("src/c.kpr", "new c");
  Alerts.Answers = {mrCancel};
  // a.kpr has no counterpart in dst and moves without a question; the cancel answers the question
  // about b.kpr. The call then returns false without undoing the first move and without reaching
  // c.kpr. A caller that gets false must therefore not assume that the folders are unchanged.
  EXPECT_FALSE(CopyBrowseFiles(Tree.Path("src"), Tree.Path("dst"), TActionsNames{"a.kpr", "b.kpr", "c.kpr"}, false));
  EXPECT_TRUE(Announced.empty());
  EXPECT_EQ(Tree.Read("dst/a.kpr"), "new a") << "what was moved before stays moved";
  EXPECT_FALSE(Tree.Exists("src/a.kpr"));
  EXPECT_EQ(Tree.Read("dst/b.kpr"), "old b");
  EXPECT_TRUE(Tree.Exists("src/c.kpr"));
}

TEST_F(FormBrowseActions, AMoveAnsweredNoOntoAFileFailsWithTheEnginesError) {
  Tree.Write("src/a.kpr", "new a");
  Tree.Write("dst/a.kpr", "old a");
  Alerts.Answers = {mrNo};
  // A single No to a move isn't passed over in silence: the call throws, and both files keep their
  // content.
  EXPECT_THROW(CopyBrowseFiles(Tree.Path("src"), Tree.Path("dst"), TActionsNames{"a.kpr"}, false), Exception);
  EXPECT_EQ(Tree.Read("dst/a.kpr"), "old a");
  EXPECT_EQ(Tree.Read("src/a.kpr"), "new a");
}

TEST_F(FormBrowseActions, AMissingItemStopsWithAnErrorAfterTheEarlierOnes) {
  Tree.Write("src/a.kpr", "a");
  Tree.Folder("dst");
  // Items are handled in list order with no check in advance, so a.kpr is already copied when
  // gone.kpr turns out to be missing.
  EXPECT_THROW(CopyBrowseFiles(Tree.Path("src"), Tree.Path("dst"), TActionsNames{"a.kpr", "gone.kpr"}, true), Exception);
  EXPECT_EQ(Tree.Read("dst/a.kpr"), "a");
  EXPECT_FALSE(Tree.Exists("dst/gone.kpr")) << "no half-written file";
}

TEST_F(FormBrowseActions, CopiesInTheSameFolderTakeCopyNames) {
  Tree.Write("lib/a.kpr", "a");
  Tree.Write("lib/set/b.kgr", "b");
  // The target is written with a trailing slash and the source without, yet both count as the same
  // folder. The second call finds "Copy of a.kpr" taken and goes on to "Copy (2) of a.kpr". A
  // folder is renamed only at its top: the files inside keep their names.
  ASSERT_TRUE(CopyBrowseFiles(Tree.Path("lib"), Tree.Path("lib/"), TActionsNames{"a.kpr", "set"}, true));
  ASSERT_TRUE(CopyBrowseFiles(Tree.Path("lib"), Tree.Path("lib"), TActionsNames{"a.kpr"}, true));
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_EQ(Tree.Read("lib/Copy of a.kpr"), "a");
  EXPECT_EQ(Tree.Read("lib/Copy (2) of a.kpr"), "a");
  EXPECT_EQ(Tree.Read("lib/Copy of set/b.kgr"), "b");
}

TEST_F(FormBrowseActions, NamesThatLeaveTheFolderAreNeverCopied) {
  Tree.Write("secret.kpr", "secret");
  Tree.Write("src/a.kpr", "a");
  Tree.Folder("dst");
  // This is a move, so following "../secret.kpr" would take the file out of its folder as well as
  // put it into dst; both places are checked. The two bad names are skipped rather than refused:
  // the call returns true and a.kpr still moves.
  ASSERT_TRUE(CopyBrowseFiles(Tree.Path("src"), Tree.Path("dst"), TActionsNames{"../secret.kpr", "..", "a.kpr"}, false));
  EXPECT_TRUE(Tree.Exists("secret.kpr"));
  EXPECT_FALSE(Tree.Exists("dst/secret.kpr"));
  EXPECT_EQ(Tree.Read("dst/a.kpr"), "a");
}

// --- copying and moving entries -----------------------------------------------------------

TEST_F(FormBrowseActions, OneAnswerReplacesEveryEntryOfTheTitleAfterTheCopyIsWritten) {
  // Titles are compared without regard to case, so the target holds three entries that match
  // "Spiral": Spiral, Spiral1 and X. One Yes removes all three, and only the unrelated Other keeps
  // its place before the two new entries.
  const std::string Source = Tree.Write("a.kpr", ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Arm", "Arm"));
  const std::string Target = Tree.Write("b.kpr", ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Other", "Other") +
                                                     ActionsTitledEntry("Spiral1", "SPIRAL") + ActionsTitledEntry("X", "spiral"));
  Alerts.Answers = {mrYes};
  {
    // The handles live only in this block, so both are released before the files are read again.
    TEntryFileHandle S = FileManager()->OpenFile(Source, efOpenExisting);
    TEntryFileHandle T = FileManager()->OpenFile(Target, efOpenExisting);
    ASSERT_TRUE(CopyBrowseEntries(*S, *T, TActionsNames{"Spiral", "Arm"}, true));
  }
  ASSERT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_EQ(Alerts.Questions[0], "The entry 'Spiral' already exists in '" + Target + "'.\rDo you want to overwrite it?");
  EXPECT_EQ(ActionsEntriesOf(Target), (std::vector<TActionsEntry>{{"Other", "Other"}, {"Spiral", "Spiral"}, {"Arm", "Arm"}}))
      << "the replaced entry's name is free again";
  EXPECT_EQ(ActionsEntriesOf(Source).size(), 2u);
}

TEST_F(FormBrowseActions, NoToAllSkipsAndCancelEndsQuietly) {
  const std::string Source = Tree.Write("a.kpr", ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Arm", "Arm") +
                                                     ActionsTitledEntry("Leaf", "Leaf"));
  const std::string Target = Tree.Write("b.kpr", ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Arm", "Arm"));
  TEntryFileHandle S = FileManager()->OpenFile(Source, efOpenExisting);
  TEntryFileHandle T = FileManager()->OpenFile(Target, efOpenExisting);
  Alerts.Answers = {mrNoToAll};
  // A moved entry leaves its source only when it was written to the target. Spiral and Arm are
  // skipped because of the answer and stay; Leaf has no counterpart, so it moves.
  ASSERT_TRUE(CopyBrowseEntries(*S, *T, TActionsNames{"Spiral", "Arm", "Leaf"}, false));
  EXPECT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_EQ(ActionsEntriesOf(Target), (std::vector<TActionsEntry>{{"Spiral", "Spiral"}, {"Arm", "Arm"}, {"Leaf", "Leaf"}}));
  EXPECT_EQ(ActionsEntriesOf(Source), (std::vector<TActionsEntry>{{"Spiral", "Spiral"}, {"Arm", "Arm"}})) << "the move took Leaf";

  // No to All lasts for one call only: the second call asks again, and its Cancel gives false with
  // both files as they were.
  Alerts.Answers = {mrCancel};
  EXPECT_FALSE(CopyBrowseEntries(*S, *T, TActionsNames{"Spiral", "Arm"}, false));
  EXPECT_EQ(ActionsEntriesOf(Source).size(), 2u);
  EXPECT_EQ(ActionsEntriesOf(Target).size(), 3u);
}

TEST_F(FormBrowseActions, EntriesCopiedWithinTheirFileAreDuplicatedUnderNewNamesAndTitles) {
  const std::string File = Tree.Write("a.kpr", ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Copy", "Copy of Spiral"));
  // Both handles are opened on the same path, which is how the copy is known to stay within one
  // file. It then makes a duplicate instead of asking to overwrite.
  TEntryFileHandle S = FileManager()->OpenFile(File, efOpenExisting);
  TEntryFileHandle T = FileManager()->OpenFile(File, efOpenExisting);
  ASSERT_TRUE(CopyBrowseEntries(*S, *T, TActionsNames{"Spiral"}, true));
  EXPECT_TRUE(Alerts.Questions.empty());
  // The name and the title are made unique separately. The name Spiral is taken, so the copy is
  // Spiral1; the title "Copy of Spiral" already belongs to the second entry, so the copy gets
  // "Copy (2) of Spiral".
  EXPECT_EQ(ActionsEntriesOf(File), (std::vector<TActionsEntry>{
                                 {"Spiral", "Spiral"}, {"Copy", "Copy of Spiral"}, {"Spiral1", "Copy (2) of Spiral"}}));
}

TEST_F(FormBrowseActions, CutFilesTravelThroughTheClipboardManagerAndArePastedOnce) {
  // Declared before the clipboard manager, so it is there for the manager's whole life and is
  // destroyed after it.
  TFakePasteboard Pasteboard;
  TClipboardManager Clipboard;
  Tree.Write("src/a.kpr", ActionsTitledEntry("Spiral", "Spiral"));
  Tree.Write("src/lib/b.kxm", "Mandel {\r\n}\r\n");
  Tree.Folder("dst");
  Clipboard.CopyText(MakeFilesClipboardText(Tree.Path("src"), TActionsNames{"a.kpr", "lib"}, true), cfFiles);

  // What a paste does: read the section, move the items, clear the clipboard.
  ASSERT_EQ(Clipboard.GetFormat(), cfFiles);
  TFilesClipboard Clip;
  ReadFilesClipboardText(Clipboard.PasteText(), Clip);
  ASSERT_TRUE(Clip.Cut);
  // The last argument has the same sense here and in the copy below: false means move, as the text
  // was written with cut=yes. The rule is asked first, with the container and names that were read
  // from the clipboard.
  ASSERT_TRUE(CanPasteInto(Clip.Container, Tree.Path("dst"), &Clip.Items, false));
  ASSERT_TRUE(CopyBrowseFiles(Clip.Container, Tree.Path("dst"), Clip.Items, false));
  Clipboard.Clear();

  EXPECT_EQ(ActionsEntriesOf(Tree.Path("dst/a.kpr")), (std::vector<TActionsEntry>{{"Spiral", "Spiral"}}));
  EXPECT_TRUE(Tree.Exists("dst/lib/b.kxm"));
  EXPECT_FALSE(Tree.Exists("src/a.kpr"));
  // A move changes two folders and announces the source before the target, where a copy announces
  // the target alone.
  EXPECT_EQ(Announced, (std::vector<std::string>{Tree.Path("src"), Tree.Path("dst")}));
  EXPECT_EQ(Clipboard.GetFormat(), cfNothing) << "a second paste finds nothing";
}

TEST_F(FormBrowseActions, NamesOutsideTheEntryCodePageTravelWholeThroughTheClipboard) {
  TFakePasteboard Pasteboard;
  TClipboardManager Clipboard;
  // Greek, Japanese and the euro sign (a Windows-1252 character that is no
  // Latin-1 one), in the folder's name and in the items; one item long
  // enough that its line is broken by characters, not bytes.
  const std::string Folder = "src \xCE\xA3";
  // The last name has 61 characters in 62 bytes. With item="" around it and an indent of two it
  // fills exactly 70 characters but 71 bytes, so a limit counted in bytes would break it.
  const std::vector<std::string> Names = {"\xCE\xA9mega.kpr", "\xE6\x97\xA5\xE6\x9C\xAC.kxm", "\xE2\x82\xAC 5.kgr",
                                          std::string(30, 'x') + std::string("\xC3\xA9", 2) + std::string(30, 'y')};
  TStringList Items;
  for (const std::string& Name : Names) {
    Tree.Write(Folder + "/" + Name, "content of " + Name);
    Items.Add(Name);
  }
  Tree.Folder("dst");
  Clipboard.CopyText(MakeFilesClipboardText(Tree.Path(Folder), Items, false), cfFiles);
  EXPECT_TRUE(IsValidUTF8(Pasteboard.Content)) << "the clipboard holds text";
  for (size_t Start = 0, End; (End = Pasteboard.Content.find("\r\n", Start)) != std::string::npos; Start = End + 2)
    EXPECT_LE(ActionsCharacters(Pasteboard.Content.substr(Start, End - Start)), 70u);

  ASSERT_EQ(Clipboard.GetFormat(), cfFiles);
  TFilesClipboard Clip;
  ReadFilesClipboardText(Clipboard.PasteText(), Clip);
  EXPECT_EQ(Clip.Container, Tree.Path(Folder));
  ASSERT_EQ(Clip.Items.GetCount(), static_cast<int32_t>(Names.size()));
  for (size_t I = 0; I < Names.size(); ++I) EXPECT_EQ(Clip.Items[static_cast<int32_t>(I)], Names[I]);
  ASSERT_TRUE(CopyBrowseFiles(Clip.Container, Tree.Path("dst"), Clip.Items, true));
  for (const std::string& Name : Names) EXPECT_EQ(Tree.Read("dst/" + Name), "content of " + Name) << Name;

  // A name that is no UTF-8 (bytes from disk) cannot travel as it is: it
  // comes back as the list shows it, and the text stays text for the rest.
  Clipboard.CopyText(MakeFilesClipboardText("/a", TActionsNames{"b\xFF.kpr", "\xCE\xA9.kpr"}, true), cfFiles);
  EXPECT_TRUE(IsValidUTF8(Pasteboard.Content));
  ReadFilesClipboardText(Clipboard.PasteText(), Clip);
  ASSERT_EQ(Clip.Items.GetCount(), 2);
  // The lone byte FF is no UTF-8 and is taken as the character U+00FF, which is written as C3 BF.
  // The valid name next to it is not converted a second time.
  EXPECT_EQ(Clip.Items[0], "b\xC3\xBF.kpr");
  EXPECT_EQ(Clip.Items[1], "\xCE\xA9.kpr");
}

TEST_F(FormBrowseActions, EntriesTakeTheirFilesClipboardFormat) {
  // Several file types share one format: gradients and MAP palettes, fractal and parameter files,
  // and both kinds of coloring. Pasting between the types of such a group therefore needs no
  // conversion of the format.
  const std::pair<TFileTypeId, TClipboardFormat> Cases[] = {
      {fiFractal, cfFractal},        {fiParameters, cfFractal},   {fiGradient, cfGradient},
      {fiMapPalette, cfGradient},    {fiTransform, cfTransformCode}, {fiFormula, cfFormulaCode},
      {fiClass, cfCode},             {fiColoring, cfColoringCode}, {fiInside, cfColoringCode}};
  for (const auto& [Type, Format] : Cases) EXPECT_EQ(BrowseEntriesClipboardFormat(ActionsFileType(Type)), Format) << Type;
}

TEST_F(FormBrowseActions, CutEntriesLeaveTheirFileAtOnceAndArePastedElsewhere) {
  TFakePasteboard Pasteboard;
  TClipboardManager Clipboard;
  const std::string Source = Tree.Write("a.kpr", ActionsTitledEntry("Spiral", "Spiral") +
                                                     ActionsTitledEntry("Arm", "Long arm") + ActionsTitledEntry("Leaf", "Leaf"));
  const std::string Target = Tree.Write("b.kpr", ActionsTitledEntry("Other", "Other"));
  {
    TEntryFileHandle File = FileManager()->OpenFile(Source, efOpenExisting);
    CopyBrowseEntriesToClipboard(Clipboard, *File, {"Leaf"}, cfFractal, false);
    EXPECT_EQ(ActionsEntriesOf(Source).size(), 3u) << "a copy leaves the file as it is";
    // "Gone" is no entry of the file and is passed over without an error. The names are given in
    // another order than the file has them, and the target below shows Arm before Spiral: the
    // order of the list is kept. This call also replaces the Leaf copied before.
    CopyBrowseEntriesToClipboard(Clipboard, *File, {"Arm", "Gone", "Spiral"}, cfFractal, true);
  }
  EXPECT_EQ(ActionsEntriesOf(Source), (std::vector<TActionsEntry>{{"Leaf", "Leaf"}})) << "cut entries leave at once";
  ASSERT_EQ(Clipboard.GetFormat(), cfFractal);

  // What a paste of entries does: the clipboard's entries into the target.
  std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromText(Clipboard.PasteText());
  TStringList Names;
  for (int32_t I = 0; I < Entries->GetCount(); ++I) Names.Add(Entries->GetEntry(I)->GetName());
  TEntryFileHandle File = OpenBrowseTargetFile(Target);
  ASSERT_TRUE(CopyBrowseEntries(*Entries, *File, Names, true));
  EXPECT_EQ(ActionsEntriesOf(Target),
            (std::vector<TActionsEntry>{{"Other", "Other"}, {"Arm", "Long arm"}, {"Spiral", "Spiral"}}));
  EXPECT_TRUE(Alerts.Questions.empty());
}

// --- dropping --------------------------------------------------------------------------------

TEST_F(FormBrowseActions, AMapPalettesGradientIsCopiedNeverMoved) {
  std::string Map;
  for (int32_t I = 0; I < 256; ++I) Map += Format("%d %d %d\r\n", {I, 255 - I, I / 2});
  const std::string Palette = Tree.Write("pal.map", Map);
  const std::string Target = Tree.Write("g.kgr", "");
  // The target is an existing but empty file, which is accepted as a file without entries. The
  // palette must keep its text unchanged, and only the target is announced, as for a copy.
  ASSERT_TRUE(DropBrowseItems(Palette, TActionsNames{"pal"}, true, true, Target, false));
  EXPECT_EQ(Tree.Read("pal.map"), Map);
  ASSERT_EQ(ActionsEntriesOf(Target).size(), 1u);
  EXPECT_EQ(Announced, std::vector<std::string>{Target});
}

TEST_F(FormBrowseActions, ADropOntoAVanishedFileClosesTheUpdateAndMakesNothing) {
  const std::string Source = Tree.Write("a.kpr", ActionsTitledEntry("Spiral", "Spiral"));
  EXPECT_THROW(DropBrowseItems(Source, TActionsNames{"Spiral"}, true, false, Tree.Path("gone.kpr"), false), Exception);
  EXPECT_FALSE(Tree.Exists("gone.kpr"));
  // Announcements are held back while an update is open. This change can only arrive at once if
  // the failed drop ended its update on the way out, and the list shows that the drop itself
  // announced nothing.
  FileManager()->FileChanged("/after");
  EXPECT_EQ(Announced, std::vector<std::string>{"/after"}) << "the update bracket was closed";
}

// --- deleting, renaming, creating ---------------------------------------------------------

TEST_F(FormBrowseActions, DeleteQuestionsNameOneItemOrCountThem) {
  EXPECT_EQ(DeleteItemText("a.kpr", false), "'a.kpr'");
  EXPECT_EQ(DeleteItemText("lib", true), "'lib' and all the files and folders it contains");
  EXPECT_EQ(DeleteItemsText({"a.kpr"}), "'a.kpr'");
  EXPECT_EQ(DeleteItemsText({"a.kpr", "b", "c"}), "these 3 items");
  // The answers are used up in the order they are queued: No for the first question, Yes for the
  // second.
  Alerts.Answers = {mrNo, mrYes};
  EXPECT_FALSE(ConfirmBrowseDelete("these 3 items"));
  EXPECT_TRUE(ConfirmBrowseDelete("'a'"));
  EXPECT_EQ(Alerts.Questions[0], "Are you sure you want to permanently delete these 3 items?");
}

// Another extension than the old one, or none, is asked about; No puts the old one back, so
// "b.kgr" becomes "b.kpr". A change of case only, as in "b.KPR", is no change of type. Slashes and
// other characters not allowed in names turn into spaces, which keeps "../../x.kpr" in its folder
// as ".. .. x.kpr". An empty result means that the text gives no usable name.
TEST_F(FormBrowseActions, RenamedNamesStayInTheirFolder) {
  struct TCase {
    const char* Old;
    const char* Text;
    bool IsFile;
    int32_t Answer;  // to the extension question; 0 when none is asked
    const char* Expected;
  } const Cases[] = {
      {"a.kpr", "b.kpr", true, 0, "b.kpr"},
      {"a.kpr", "b.KPR", true, 0, "b.KPR"},
      {"a.kpr", "b.kgr", true, mrNo, "b.kpr"},
      {"a.kpr", "b.kgr", true, mrYes, "b.kgr"},
      {"a.kpr", "b", true, mrNo, "b.kpr"},
      {"a.kpr", "../../x.kpr", true, 0, ".. .. x.kpr"},
      {"lib", "a/b:c?", false, 0, "a b c "},
      {"lib", "..", false, 0, ""},
      {"lib", "", false, 0, ""},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    // The lists are emptied for each case, so an unused answer can't serve the next one and the
    // count below belongs to this case alone.
    Alerts.Questions.clear();
    Alerts.Answers.clear();
    if (C.Answer != 0) Alerts.Answers.push_back(C.Answer);
    EXPECT_EQ(RenamedFileName(C.Old, C.Text, C.IsFile), C.Expected);
    EXPECT_EQ(Alerts.Questions.size(), C.Answer != 0 ? 1u : 0u);
  }
}

TEST_F(FormBrowseActions, NewItemsTakeTheFirstFreeNumber) {
  // The plain name comes first and the numbers start at 2. For files the number goes before the
  // extension, and each name is counted for itself: the parameter file that exists doesn't affect
  // the library file's name.
  EXPECT_EQ(NewFolderName(Tree.Root), "New Folder");
  Tree.Folder("New Folder");
  EXPECT_EQ(NewFolderName(Tree.Root + "/"), "New Folder (2)");
  Tree.Folder("New Folder (2)");
  EXPECT_EQ(NewFolderName(Tree.Root), "New Folder (3)");
  Tree.Write("New Parameter File.kpr", "");
  EXPECT_EQ(NewFileName(Tree.Root, "New Parameter File.kpr"), "New Parameter File (2).kpr");
  EXPECT_EQ(NewFileName(Tree.Root, "New Plug-In Library File.klb"), "New Plug-In Library File.klb");
}

// The pop-up menu's items as words, in the order of the struct.
std::string ActionsPopupWords(const TBrowsePopupItems& I) {
  // Gives the flags as one string with single spaces and a fixed order, so a case can be compared
  // with a literal and a failure shows the whole menu. The words of an expected string must follow
  // the order of the table below.
  std::string Words;
  const std::pair<bool, const char*> Flags[] = {{I.Open, "Open"},   {I.OpenText, "Text"},   {I.Rating, "Rating"},
                                                {I.Render, "Render"}, {I.New, "New"},         {I.View, "View"},
                                                {I.FileTypes, "Types"}, {I.ClipboardRow, "Row"}};
  for (const auto& [On, Word] : Flags)
    if (On) Words += Words.empty() ? Word : std::string(" ") + Word;
  return Words;
}

TEST_F(FormBrowseActions, ThePopupMenuShowsWhatTheNodeOrRowOffers) {
  // A browser that isn't modeless loses the items that open or render something from the tree: a
  // parameter file goes from "Text Render Row" to "Row". Rating and New remain in both kinds.
  const struct {
    int32_t Kind;
    bool Modeless;
    const char* Items;
  } Nodes[] = {
      {bkFolder, true, "New Row"},           {bkLibrary, false, "New Row"},         {bkComputer, true, "Row"},
      {bkFractal, true, "Render Row"},       {bkParameters, true, "Text Render Row"}, {bkParameters, false, "Row"},
      {bkGradient, true, "Text Row"},        {bkFormula, true, "Text Rating Row"},   {bkClass, false, "Rating Row"},
  };
  for (const auto& C : Nodes)
    EXPECT_EQ(ActionsPopupWords(BrowsePopupItemsForNode(C.Kind, C.Modeless)), C.Items) << C.Kind << C.Modeless;

  const TFileType* Parameters = ActionsFileType(fiParameters);
  const TFileType* Fractal = ActionsFileType(fiFractal);
  // The row's type and the selected file's type are separate inputs. A folder row has neither, and
  // a coloring row has a type while nothing is selected. In a modal browser a parameter file keeps
  // only "Open View Row".
  const struct {
    const char* What;
    bool HasRow;
    TFileTypeId RowType;  // fiAlpha: none
    const TFileType* Selected;
    bool FolderListing, Modeless;
    const char* Items;
  } Rows[] = {
      {"no row in a folder", false, fiAlpha, nullptr, true, true, "New View Types"},
      {"no row among entries", false, fiAlpha, Parameters, false, true, "View Types"},
      {"no row, modal", false, fiAlpha, nullptr, true, false, "New View"},
      {"a parameter file", true, fiParameters, Parameters, true, true, "Open Text Render View Types Row"},
      {"a parameter file, modal", true, fiParameters, Parameters, true, false, "Open View Row"},
      {"a fractal file", true, fiFractal, Fractal, true, true, "Open Render View Types Row"},
      {"a folder", true, fiAlpha, nullptr, true, true, "Open View Types Row"},
      {"a coloring", true, fiColoring, nullptr, false, true, "Open Text Rating View Types Row"},
      {"a plug-in library", true, fiClass, nullptr, true, true, "Open Text Rating View Types Row"},
  };
  for (const auto& C : Rows)
    EXPECT_EQ(ActionsPopupWords(BrowsePopupItemsForList(C.HasRow, C.RowType == fiAlpha ? nullptr : ActionsFileType(C.RowType),
                                                        C.Selected, C.FolderListing, C.Modeless)),
              C.Items)
        << C.What;
}

// --- drag decisions ----------------------------------------------------------------------------

TEST_F(FormBrowseActions, TheDragCursorTellsRefusalCopyAndMove) {
  // Refusal (-13) wins over everything else, even with Control held and a forced copy. An accepted
  // drag is a move (-12) only over a browser, without Control and without a forced copy; each of
  // the other accepted cases gives the copy cursor (-23).
  struct TCase {
    bool Accepted, ControlDown, OverBrowser, AlwaysCopy;
    TCursor Cursor;
  } const Cases[] = {
      {false, true, true, true, -13},  {true, false, true, false, -12}, {true, true, true, false, -23},
      {true, false, false, false, -23}, {true, false, true, true, -23},
  };
  for (const TCase& C : Cases)
    EXPECT_EQ(BrowseDragCursor(C.Accepted, C.ControlDown, C.OverBrowser, C.AlwaysCopy), C.Cursor)
        << C.Accepted << C.ControlDown << C.OverBrowser << C.AlwaysCopy;
}

TEST_F(FormBrowseActions, DragsScrollWithin24PixelsOfAnEdge) {
  // The area is 100 wide and 200 high. Rows 0 to 23 scroll up and rows 176 to 199 scroll down,
  // since 200 - 24 = 176. A point outside the area, on any side, doesn't scroll, and x near an
  // edge has no effect of its own: x is 10 in the cases that give 0 at y 24 and 175.
  struct TCase {
    int32_t X, Y, Direction;
  } const Cases[] = {{10, 0, -1}, {10, 23, -1}, {10, 24, 0}, {10, 175, 0}, {10, 176, 1}, {10, 199, 1},
                     {10, 200, 0}, {-1, 5, 0},  {100, 5, 0}, {10, -3, 0}};
  for (const TCase& C : Cases)
    EXPECT_EQ(BrowseDragScrollDirection(C.X, C.Y, 100, 200), C.Direction) << C.X << "," << C.Y;
}

// --- the Save mode --------------------------------------------------------------------------

class FormBrowseSave : public FormBrowseActions, public TUiShellTestBase {
protected:
  // Fills in only what each check needs; the remaining fields keep the defaults of the struct, and
  // a test changes single ones afterwards. The location is the temporary tree, so relative names
  // end up there.
  TBrowseSaveInput Input(const char* FileName, const char* Title, TFileTypeId Type = fiParameters) {
    TBrowseSaveInput I;
    I.FileType = ActionsFileType(Type);
    I.Location = Tree.Root;
    I.FileNameText = FileName;
    I.TitleText = Title;
    return I;
  }
};

TEST_F(FormBrowseSave, TheChecksRefuseWithTheirMessagesAndFocus) {
  Tree.Folder("folder.kpr");
  // Each case breaks one rule, and the result has to name the field that needs attention. The "%s"
  // of a message is filled with the temporary folder when compared. "folder" fails only because
  // the extension is added before the test, which makes it the existing folder "folder.kpr"; an
  // empty name gets no extension.
  struct TCase {
    const char* What;
    TBrowseSaveInput In;
    TBrowseSaveFocus Focus;
    const char* Message;
  } const Cases[] = {
      {"both gradient boxes off",
       [&] {
         TBrowseSaveInput I = Input("g", "Blue", fiGradient);
         I.SaveColorChecked = I.SaveOpacityChecked = false;
         return I;
       }(),
       sfSaveColor,
       "It is not possible to save no color and no opacity information.\rPlease enable at least one of the Save "
       "Color and Save Opacity check boxes."},
      {"a folder's name", Input("folder", "Blue"), sfFileName, "The file name '%s/folder.kpr' is invalid.\rPlease enter a valid file name."},
      {"a missing folder", Input("no/such/x", "Blue"), sfFileName, "The file name '%s/no/such/x.kpr' is invalid.\rPlease enter a valid file name."},
      {"no name", Input("", "Blue"), sfFileName, "The file name '%s/' is invalid.\rPlease enter a valid file name."},
      {"no title", Input("set", ""), sfTitle, "Please enter a title first."},
      {"a title of braces", Input("set", "{\"}"), sfTitle, "Please enter a title first."},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.What);
    Alerts.Questions.clear();
    const TBrowseSaveResult R = BrowseSaveAccept(C.In);
    EXPECT_FALSE(R.Accepted);
    EXPECT_EQ(R.Focus, C.Focus);
    EXPECT_EQ(Alerts.Questions, std::vector<std::string>{Format(C.Message, {Tree.Root})});
  }
  EXPECT_FALSE(Tree.Exists("set.kpr")) << "the name test leaves no file";
}

TEST_F(FormBrowseSave, TheFileTakesTheTypesExtensionAndANewFileTheTitlesName) {
  const struct {
    const char* Typed;
    TFileTypeId Type;
    const char* File;
  } Cases[] = {{"set", fiParameters, "set.kpr"}, {"set.txt", fiParameters, "set.kpr"}, {"Blue.map", fiGradient, "Blue.kgr"}};
  for (const auto& C : Cases) {
    // The title loses its braces and quotes and becomes "My Spiral set"; the entry name joins its
    // words, each with a capital: "MySpiralSet".
    TBrowseSaveInput In = Input(C.Typed, "My {\"Spiral\"} set", C.Type);
    // Ticked for every type on purpose of the comparison below: the result reports formulas only
    // for parameter files, and colour only for gradients, whatever the input says.
    In.SaveFormulasChecked = true;
    const TBrowseSaveResult R = BrowseSaveAccept(In);
    ASSERT_TRUE(R.Accepted) << C.Typed;
    EXPECT_EQ(R.FileName, Tree.Path(C.File));
    EXPECT_EQ(R.Title, "My Spiral set");
    EXPECT_EQ(R.EntryName, "MySpiralSet");
    EXPECT_TRUE(R.ReplaceTitle.empty());
    EXPECT_EQ(R.SaveFormulas, C.Type == fiParameters);
    EXPECT_EQ(R.SaveColor, C.Type == fiGradient);
    // An accepted name is remembered for its file type, although no file has been written yet.
    EXPECT_EQ(GetUIConfigManager()->GetBrowserConfig()->GetLastFileName(ActionsFileType(C.Type)), Tree.Path(C.File));
  }
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_FALSE(Tree.Exists("set.kpr"));
}

TEST_F(FormBrowseSave, ASameTitledEntryIsAskedAboutAndLeftForTheCaller) {
  const std::string Original = ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Spiral1", "spiral") +
                               ActionsTitledEntry("Other", "Other") + ActionsTitledEntry("Spiral2", "SPIRAL");
  const std::string File = Tree.Write("set.kpr", Original);
  Alerts.Answers = {mrCancel};
  // The file name is typed as a full path here and as a plain name further down; both reach the
  // same file.
  TBrowseSaveResult R = BrowseSaveAccept(Input(File.c_str(), "Spiral"));
  EXPECT_FALSE(R.Accepted);
  // Cancel isn't a mistake in a field, so no field is given the focus.
  EXPECT_EQ(R.Focus, sfNone);
  ASSERT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_EQ(Alerts.Questions[0], "The entry 'Spiral' already exists in '" + File + "'.\rDo you want to overwrite it?");

  Alerts.Answers = {mrYes};
  R = BrowseSaveAccept(Input("set.kpr", "Spiral"));
  ASSERT_TRUE(R.Accepted);
  // The matching entries are only reported, by title. The caller has to write the new entry first
  // and remove the old ones after that, so a failed write loses nothing.
  EXPECT_EQ(R.ReplaceTitle, "Spiral");
  EXPECT_EQ(R.EntryName, "Spiral") << "the replaced entries' names are free";
  EXPECT_EQ(Tree.Read("set.kpr"), Original) << "nothing is deleted before the caller's write";

  Alerts.Questions.clear();
  R = BrowseSaveAccept(Input("set.kpr", "Other things"));
  ASSERT_TRUE(R.Accepted);
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_EQ(R.EntryName, "OtherThings");
  // The title "(Other)" differs from "Other", so there is no question about overwriting. The entry
  // name made from it is Other, though, which belongs to an entry that stays, so a number is
  // added.
  R = BrowseSaveAccept(Input("set.kpr", "(Other)"));
  EXPECT_TRUE(Alerts.Questions.empty());
  EXPECT_EQ(R.EntryName, "Other1") << "a name taken by an entry that stays";
}

// The fractal window's Save Parameters, its save browser answered by the
// browser's own Save checks: the entries of the title go only once the new
// one is written, and it reads back as the document.
TEST_F(FormBrowseSave, SavingParametersThroughTheSaveChecksReplacesTheTitledEntriesAfterTheWrite) {
  // The library operations and the file history are shared by the whole program, so their former
  // state is kept here and put back at the end. The checks below use EXPECT, which goes on after a
  // failure; an ASSERT would leave the test before the state is restored.
  const TFormulaLibraryOperations FormerLibrary = FormulaLibraryOperations();
  const std::vector<TFileHistoryItem> FormerHistory = GetFileHistoryManager()->GetItems();
  GetFileHistoryManager()->SetItems({});
  const std::string File = Tree.Write("set.kpr", ActionsTitledEntry("Spiral", "Spiral") + ActionsTitledEntry("Other", "Other") +
                                                     ActionsTitledEntry("Spiral1", "SPIRAL"));
  // Takes the place of the save browser: no window opens, but the same checks run on the window's
  // title and their result is handed back through the references. The function captures locals of
  // this test by reference, so it must not stay installed after the test ends.
  FormulaLibraryOperations().BrowseForSaveParameters = [&](std::string& FileName, std::string& Entry,
                                                           std::string& Title, bool& Formulas,
                                                           std::string& ReplaceTitle) {
    const TBrowseSaveResult R = BrowseSaveAccept(Input("set", Title.c_str()));
    if (!R.Accepted) return false;
    FileName = R.FileName;
    Entry = R.EntryName;
    Title = R.Title;
    Formulas = R.SaveFormulas;
    ReplaceTitle = R.ReplaceTitle;
    return true;
  };
  TFractalForm* Window = NewFractalForm();
  Window->Perform(WM_FRACTALDOCUMENTOPENED, 0, 0);
  GetFileHistoryManager()->AddUntitled();
  GetFileHistoryManager()->RestoreFormState(Window);
  Window->GetFractal()->SetTitle("Spiral");
  Window->GetFractal()->BeginUpdate();
  Window->GetFractal()->SetComments("saved through the browser");
  Window->GetFractal()->EndUpdate("Comments");
  Alerts.Answers = {mrYes};

  // The one queued Yes answers the question about the title. Both Spiral and Spiral1 carry it, so
  // they are replaced together, and the saved entry takes the freed name Spiral.
  Window->SaveParametersItemClick(nullptr);

  EXPECT_EQ(Alerts.Questions.size(), 1u);
  EXPECT_EQ(ActionsEntriesOf(File), (std::vector<TActionsEntry>{{"Other", "Other"}, {"Spiral", "Spiral"}}));
  EXPECT_EQ(Window->GetParEntry(), "Spiral");
  // A second window reads the entry back from the file, so the comment is compared with what was
  // saved, not with what the first window still holds.
  TFractalForm* Reader = NewFractalForm();
  auto Par = TParReader::CreateFromFile(File, "Spiral");
  Reader->GetFractal()->ReadPar(*Par, {}, nullptr, nullptr);
  EXPECT_EQ(Reader->GetFractal()->GetComments(), "saved through the browser");

  // Emptied while the test's history and save function are still in place; the former ones come
  // back only after that.
  Forms.clear();
  GetFileHistoryManager()->SetItems(FormerHistory);
  FormulaLibraryOperations() = FormerLibrary;
}

TEST_F(FormBrowseSave, ATypedFolderIsOpenedAndTheCurrentOneAsksForAFile) {
  Tree.Folder("sub");
  Tree.Write("set.kpr", "");
  const std::string Here = Tree.Root + "/";
  // A name that leads to another folder gives stNavigate and the folder without a trailing slash,
  // except for the root. Names that lead back to the current folder, such as "sub/.." or an empty
  // one, ask for a file instead. Anything else is a file to save, whether it exists or not.
  const struct {
    const char* Typed;
    TBrowseSaveTyped Result;
    std::string Folder;
  } Cases[] = {
      {"sub", stNavigate, Tree.Path("sub")},
      {"sub/", stNavigate, Tree.Path("sub")},
      {"/", stNavigate, "/"},
      {"", stClickFirst, ""},
      {"sub/..", stClickFirst, ""},
      {"..", stNavigate, fs::path(Tree.Root).parent_path().string()},
      {"set", stSave, ""},
      {"set.kpr", stSave, ""},
      {"new name", stSave, ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Typed);
    Alerts.Questions.clear();
    // Starts empty for each case, so the comparison also shows that only navigation fills it.
    std::string Folder;
    EXPECT_EQ(BrowseSaveTypedName(Here, C.Typed, Folder), C.Result);
    EXPECT_EQ(Folder, C.Folder);
    EXPECT_EQ(Alerts.Questions.size(), C.Result == stClickFirst ? 1u : 0u);
  }
  // The current folder typed out, with or without its "/".
  for (const std::string& Typed : {Tree.Root, Here}) {
    Alerts.Questions.clear();
    std::string Folder;
    EXPECT_EQ(BrowseSaveTypedName(Here, Typed, Folder), stClickFirst) << Typed;
    EXPECT_EQ(Alerts.Questions, std::vector<std::string>{"Please click a file first, or type a file name."});
  }
}

}  // namespace
