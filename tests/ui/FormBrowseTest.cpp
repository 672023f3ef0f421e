#include "ui/FormBrowse.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "controls/AdvCtrlsLists.h"
#include "platform/vcl/Menus.h"
#include "tests/platform/rtl/TestSeed.h"

// The browser's tree and navigation rules without a display: the merge of
// a folder of the program's files into a tree made in code (nodes kept
// across changes, one refill per update), the walk of a path to its node
// with case correction, library-only mode and failures, the kinds, the
// collation and the key table.

namespace {

class TBrowseTempTree {
public:
  TBrowseTempTree() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxbrowse.XXXXXX").string();
    Root = mkdtemp(Template.data());
    Root += "/";
  }
  ~TBrowseTempTree() {
    std::error_code Ignored;
    std::filesystem::remove_all(Root, Ignored);
  }
  TBrowseTempTree(const TBrowseTempTree&) = delete;
  TBrowseTempTree& operator=(const TBrowseTempTree&) = delete;

  void File(const std::string& Name, const std::string& Text = "comment {\n}\n") {
    const std::filesystem::path Path = std::filesystem::path(Root + Name);
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
  }
  void Folder(const std::string& Name) { std::filesystem::create_directories(Root + Name); }
  void Remove(const std::string& Name) { std::filesystem::remove_all(Root + Name); }
  void Rename(const std::string& From, const std::string& To) {
    std::filesystem::rename(Root + From, Root + To);
  }

  std::string Root;
};

// The children's texts of Node, in order.
std::vector<std::string> Texts(const TTreeNode* Node) {
  std::vector<std::string> Result;
  for (int32_t I = 0; I < Node->GetCount(); ++I) Result.push_back(Node->GetItem(I)->GetText());
  return Result;
}

TTreeNode* Child(const TTreeNode* Node, const std::string& Text) {
  for (int32_t I = 0; I < Node->GetCount(); ++I)
    if (Node->GetItem(I)->GetText() == Text) return Node->GetItem(I);
  return nullptr;
}

// A folder of the program's files and a tree made in code whose root
// stands for it.
struct TBrowseTreeFixture {
  TBrowseTreeFixture() {
    Files.Folder("Formulas");
    Files.File("Formulas/Nested.kxm");
    Files.Folder("Gradients");
    Files.File("zeta.kxm");
    Files.File("alpha.kxm");
    Files.File("mid.kcl");
    Files.File("set.kpr");
    Files.File("picture.kxr");
    Files.File("colors.kgr");
    Files.File("notes.txt", "not a program file");
    // The root stands for the temporary folder as a library does.
    Root = Tree.GetItems().Add(nullptr, "Library");
    Root->SetImageIndex(bkLibrary);
    Rules.LibraryFolder = Files.Root;
    Rules.Rating = [this](const std::string& Name) {
      const auto Found = Ratings.find(Name);
      return Found != Ratings.end() ? Found->second : frUnrated;
    };
  }

  void Update() { UpdateBrowseTreeNode(Tree, Root, Files.Root, Rules); }

  TBrowseTempTree Files;
  TAdvTreeView Tree;
  TTreeNode* Root = nullptr;
  TBrowseTreeRules Rules;
  std::map<std::string, TFormulaRating> Ratings;
};

class FormBrowseTree : public testing::Test, public TBrowseTreeFixture {};

TEST_F(FormBrowseTree, AFolderGivesItsFoldersFirstThenTheProgramsFilesByNameWithKindsAndDummies) {
  Update();
  EXPECT_EQ(Texts(Root), (std::vector<std::string>{"Formulas", "Gradients", "alpha.kxm", "colors.kgr", "mid.kcl",
                                                   "picture.kxr", "set.kpr", "zeta.kxm"}));
  TTreeNode* Formulas = Child(Root, "Formulas");
  EXPECT_EQ(Formulas->GetImageIndex(), bkFolder);
  EXPECT_EQ(Formulas->GetSelectedIndex(), bkFolderOpen);
  // Not read yet: one dummy child, also for the empty folder.
  EXPECT_TRUE(HasDummyChild(Formulas));
  EXPECT_TRUE(HasDummyChild(Child(Root, "Gradients")));
  const std::map<std::string, int32_t> Kinds = {{"alpha.kxm", bkFormula},   {"colors.kgr", bkGradient},
                                                {"mid.kcl", bkColoring},    {"picture.kxr", bkFractal},
                                                {"set.kpr", bkParameters}};
  for (const auto& [Name, Kind] : Kinds) {
    EXPECT_EQ(Child(Root, Name)->GetImageIndex(), Kind) << Name;
    EXPECT_EQ(Child(Root, Name)->GetCount(), 0) << Name;
  }
  EXPECT_EQ(BrowseNodePath(Child(Root, "set.kpr"), Files.Root), Files.Root + "set.kpr");
}

TEST_F(FormBrowseTree, TheFilterKeepsFoldersAndTheFilesOfItsRootType) {
  Rules.FileTypeFilter = GetFileTypes().GetFileType(fiInside);
  Update();
  // An inside coloring filters by its root type, the coloring files.
  EXPECT_EQ(Texts(Root), (std::vector<std::string>{"Formulas", "Gradients", "mid.kcl"}));
}

// Each change to the folder, then one update: the nodes whose names stay
// are the same nodes, the expanded folder stays expanded and read, and the
// selected node stays selected.
TEST_F(FormBrowseTree, TheMergeKeepsTheNodesThatStillExist) {
  struct TCase {
    const char* Name;
    std::function<void(TBrowseTreeFixture&)> Change;
    std::vector<std::string> Expected;
    // A file that moves to another rating group gets a new node: the
    // merge keeps the nodes that stay in order.
    bool KeepsFileNodes = true;
  };
  const std::vector<TCase> Cases = {
      {"added",
       [](TBrowseTreeFixture& T) { T.Files.File("beta.kxm"); },
       {"Formulas", "Gradients", "alpha.kxm", "beta.kxm", "colors.kgr", "mid.kcl", "picture.kxr", "set.kpr",
        "zeta.kxm"}},
      {"removed",
       [](TBrowseTreeFixture& T) { T.Files.Remove("colors.kgr"); },
       {"Formulas", "Gradients", "alpha.kxm", "mid.kcl", "picture.kxr", "set.kpr", "zeta.kxm"}},
      {"renamed",
       [](TBrowseTreeFixture& T) { T.Files.Rename("zeta.kxm", "omega.kxm"); },
       {"Formulas", "Gradients", "alpha.kxm", "colors.kgr", "mid.kcl", "omega.kxm", "picture.kxr", "set.kpr"}},
      {"regrouped",
       [](TBrowseTreeFixture& T) {
         T.Rules.GroupByRating = true;
         T.Ratings["zeta.kxm"] = frRecommended;
         T.Ratings["alpha.kxm"] = frNotRecommended;
       },
       {"Formulas", "Gradients", "zeta.kxm", "colors.kgr", "mid.kcl", "picture.kxr", "set.kpr", "alpha.kxm"},
       false},
      {"a case twin added",
       [](TBrowseTreeFixture& T) { T.Files.File("Alpha.kxm"); },
       {"Formulas", "Gradients", "Alpha.kxm", "alpha.kxm", "colors.kgr", "mid.kcl", "picture.kxr", "set.kpr",
        "zeta.kxm"}},
      {"many at once",
       [](TBrowseTreeFixture& T) {
         T.Files.File("beta.kxm");
         T.Files.Remove("mid.kcl");
         T.Files.Folder("Added");
         T.Files.Rename("set.kpr", "Set2.kpr");
       },
       {"Added", "Formulas", "Gradients", "alpha.kxm", "beta.kxm", "colors.kgr", "picture.kxr", "Set2.kpr",
        "zeta.kxm"}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TBrowseTreeFixture T;
    T.Update();
    TTreeNode* Formulas = Child(T.Root, "Formulas");
    Formulas->Expand(false);
    ASSERT_TRUE(HasDummyChild(Formulas));
    // Expanding reads the folder's level in place of its dummy.
    UpdateBrowseTreeNode(T.Tree, Formulas, T.Files.Root + "Formulas/", T.Rules);
    Formulas->Expand(false);
    ASSERT_EQ(Texts(Formulas), std::vector<std::string>{"Nested.kxm"});
    TTreeNode* Picture = Child(T.Root, "picture.kxr");
    TTreeNode* Gradients = Child(T.Root, "Gradients");
    T.Tree.SetSelected(Case.KeepsFileNodes ? Picture : Gradients);
    T.Files.File("Formulas/Later.kxm");
    Case.Change(T);
    T.Update();
    EXPECT_EQ(Texts(T.Root), Case.Expected);
    EXPECT_EQ(Child(T.Root, "Formulas"), Formulas);
    EXPECT_TRUE(Formulas->GetExpanded());
    // The expanded folder was brought in line as well.
    EXPECT_EQ(Texts(Formulas), (std::vector<std::string>{"Later.kxm", "Nested.kxm"}));
    EXPECT_EQ(Child(T.Root, "Gradients"), Gradients);
    if (Case.KeepsFileNodes) {
      EXPECT_EQ(Child(T.Root, "picture.kxr"), Picture);
    }
    EXPECT_EQ(T.Tree.GetSelected(), Case.KeepsFileNodes ? Picture : Gradients);
    // New and kept file nodes carry their kinds.
    EXPECT_EQ(Child(T.Root, "alpha.kxm")->GetImageIndex(), bkFormula);
  }
}

// Which entries of a folder the tree shows, read from the folder's
// listing: folders and the program's files (extensions without case), not
// hidden names, links or other entries.
TEST_F(FormBrowseTree, OnlyFoldersAndTheProgramsFilesAreShown) {
  Files.File("LOUD.KXM");
  Files.File("quiet.Kxm");
  Files.File(".hidden.kxm");
  Files.Folder(".Hidden");
  std::filesystem::create_symlink(Files.Root + "alpha.kxm", Files.Root + "link.kxm");
  std::filesystem::create_directory_symlink(Files.Root + "Formulas", Files.Root + "FolderLink");
  ASSERT_EQ(::mkfifo((Files.Root + "pipe.kxm").c_str(), 0644), 0);
  struct TCase {
    const char* Name;
    int32_t Kind;  // -1: not shown
  };
  const TCase Cases[] = {
      {"Formulas", bkFolder},  {"LOUD.KXM", bkFormula}, {"quiet.Kxm", bkFormula}, {"alpha.kxm", bkFormula},
      {"notes.txt", -1},       {".hidden.kxm", -1},     {".Hidden", -1},          {"link.kxm", -1},
      {"FolderLink", -1},      {"pipe.kxm", -1},
  };
  Update();
  for (const TCase& C : Cases) {
    const TTreeNode* Node = Child(Root, C.Name);
    if (C.Kind == -1) {
      EXPECT_EQ(Node, nullptr) << C.Name;
    } else {
      ASSERT_NE(Node, nullptr) << C.Name;
      EXPECT_EQ(Node->GetImageIndex(), C.Kind) << C.Name;
    }
  }
}

// Random changes to the folder and the rules, each followed by one update:
// the children always stand in the order of the folder's keys sorted in
// full, whether the update could keep the order of the nodes it kept or had
// to sort all keys again (a new rating, grouping or filter).
TEST_F(FormBrowseTree, AfterRandomChangesTheChildrenFollowTheSortedKeys) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  // Names without "." become folders; case twins, blanks, digits and a
  // name that is no UTF-8 meet each other.
  const std::vector<std::string> Names = {"a.kxm",  "A.kxm",   "b.kcl", "B.KCL",  "z z.kpr",
                                          "zz.kpr", "10.kxm",  "9.kxm", "Sub",    "sub",
                                          "S b",    "m.kgr",   "M.kxr", std::string("caf\xE9.kxm")};
  const auto Pick = [&](size_t Count) { return std::uniform_int_distribution<size_t>(0, Count - 1)(Random); };
  for (int32_t Step = 0; Step < 200; ++Step) {
    const std::string& Name = Names[Pick(Names.size())];
    switch (Pick(5)) {
      case 0:
        if (Name.find('.') == std::string::npos)
          Files.Folder(Name);
        else
          Files.File(Name);
        break;
      case 1:
        Files.Remove(Name);
        break;
      case 2:
        // A file of the fixture or of the changes: a new group moves it.
        Ratings[Pick(2) == 0 ? Name : std::string(Pick(2) == 0 ? "alpha.kxm" : "zeta.kxm")] =
            static_cast<TFormulaRating>(Pick(4));
        break;
      case 3:
        Rules.GroupByRating = !Rules.GroupByRating;
        break;
      default:
        Rules.FileTypeFilter = Rules.FileTypeFilter != nullptr ? nullptr : GetFileTypes().GetFileType(fiFormula);
        break;
    }
    Update();
    std::vector<std::string> Expected;
    for (const TBrowseTreeKey& Key : ReadBrowseTreeKeys(Files.Root, Rules)) Expected.push_back(Key.Key.substr(1));
    ASSERT_EQ(Texts(Root), Expected) << "step " << Step;
  }
}

TEST_F(FormBrowseTree, ANameThatIsNoUtf8IsListedAndItsPathLeadsBackToTheFile) {
  const std::string Latin = std::string("caf\xE9.kxm");
  Files.File(Latin);
  Update();
  TTreeNode* Node = Child(Root, Latin);
  ASSERT_NE(Node, nullptr);
  EXPECT_EQ(Node->GetImageIndex(), bkFormula);
  EXPECT_TRUE(std::filesystem::exists(BrowseNodePath(Node, Files.Root)));
  // A second update keeps the node.
  Update();
  EXPECT_EQ(Child(Root, Latin), Node);
}

TEST_F(FormBrowseTree, ManyNodeChangesInOneUpdateShowOnce) {
  std::vector<TTreeNode*> Shown;
  TBrowseNodeChanges Changes([&](TTreeNode* Node) { Shown.push_back(Node); });
  Update();
  Changes.Begin();
  Changes.Begin();
  for (int32_t I = 0; I < Root->GetCount(); ++I) Changes.Selected(Root->GetItem(I));
  Changes.End();
  EXPECT_TRUE(Shown.empty());
  EXPECT_TRUE(Changes.GetChangePending());
  Changes.End();
  ASSERT_EQ(Shown.size(), 1u);
  EXPECT_EQ(Shown[0], Root->GetItem(Root->GetCount() - 1));
  // Outside an update a change shows at once; an update without changes
  // shows nothing.
  Changes.Selected(Root);
  Changes.Begin();
  Changes.End();
  EXPECT_EQ(Shown, (std::vector<TTreeNode*>{Root->GetItem(Root->GetCount() - 1), Root}));
}

TEST_F(FormBrowseTree, AFolderLinkedToItsParentIsReadOneLevelPerExpansion) {
  Files.Folder("Loop");
  std::filesystem::create_directory_symlink(Files.Root, Files.Root + "Loop/Back");
  Update();
  TTreeNode* Loop = Child(Root, "Loop");
  ASSERT_NE(Loop, nullptr);
  UpdateBrowseTreeNode(Tree, Loop, Files.Root + "Loop/", Rules);
  Loop->Expand(false);
  // Updates of the whole tree read only what was expanded: a link back up
  // is never followed by itself.
  Update();
  Update();
  for (int32_t I = 0; I < Loop->GetCount(); ++I) {
    TTreeNode* Back = Loop->GetItem(I);
    EXPECT_TRUE(Back->GetCount() == 0 || HasDummyChild(Back)) << Back->GetText();
  }
}

// --- the walk of a path

class FormBrowseWalk : public FormBrowseTree {
protected:
  FormBrowseWalk() {
    Files.Folder("Lib/Sub");
    Files.File("Lib/Sub/deep.kpr");
    Files.Folder("Twin");
    Files.Folder("twin");
    ReadFolder = [this](TTreeNode* Node, const std::string& Folder) {
      ++Reads;
      UpdateBrowseTreeNode(Tree, Node, Folder, Rules);
    };
    // The computer's root stands for "/", not read yet: the walk reads the
    // temporary folder's parents on its way (hidden system folders show
    // because the library lies below them).
    Root->SetText("Computer");
    Root->SetImageIndex(bkComputer);
    Tree.GetItems().AddChild(Root, "");
  }

  // Walks Path from a "Computer" root; the node, or nullptr when it failed.
  TTreeNode* Walk(std::string& Path, bool LibraryOnly = false) {
    TTreeNode* Node = nullptr;
    Result = WalkBrowsePath(Root, LibraryOnly, Path, Rules, ReadFolder, Node);
    return Node;
  }

  std::function<void(TTreeNode*, const std::string&)> ReadFolder;
  TBrowseWalkResult Result = bwFound;
  int32_t Reads = 0;
};

TEST_F(FormBrowseWalk, APathIsWalkedWithEachComponentAsWrittenOnDisk) {
  struct TCase {
    std::string Typed;
    std::string OnDisk;
  };
  const std::vector<TCase> Cases = {
      {Files.Root + "lib/SUB/Deep.KPR", Files.Root + "Lib/Sub/deep.kpr"},
      // The exact name stays beside its case twin.
      {Files.Root + "twin", Files.Root + "twin"},
      {Files.Root + "Twin", Files.Root + "Twin"},
      // A trailing "/" ends the walk at the folder.
      {Files.Root + "Lib/", Files.Root + "Lib/"},
      // A doubled "/", "." and ".." are resolved before the walk.
      {Files.Root + "lib//Sub/deep.kpr", Files.Root + "Lib/Sub/deep.kpr"},
      {Files.Root + "Lib/./Sub//deep.kpr", Files.Root + "Lib/Sub/deep.kpr"},
      {Files.Root + "Twin/../Lib/Sub/deep.kpr", Files.Root + "Lib/Sub/deep.kpr"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Typed);
    std::string Path = Case.Typed;
    TTreeNode* Node = Walk(Path);
    ASSERT_NE(Node, nullptr);
    EXPECT_EQ(Path, Case.OnDisk);
    std::string Expected = Case.OnDisk;
    if (Expected.back() == '/') Expected.pop_back();
    EXPECT_EQ(BrowseNodePath(Node, ""), Expected);
  }
}

TEST_F(FormBrowseWalk, TheRootsAreReachedByNameAndPathsThatCannotBeFollowedFail) {
  for (const std::string& Name : {std::string("Computer"), std::string("computer"), std::string("/"), std::string()}) {
    std::string Path = Name;
    EXPECT_EQ(Walk(Path), Root) << Name;
  }
  for (const std::string& Bad : {Files.Root + "Missing/deep.kpr", Files.Root + "Lib/Sub/notes.txt",
                                 std::string("relative/path"), Files.Root + "Lib/Sub/deep.kpr/more"}) {
    std::string Path = Bad;
    try {
      Walk(Path);
      ADD_FAILURE() << Bad << " was found";
    } catch (const EBrowseException& E) {
      EXPECT_EQ(E.GetMessage(), "Cannot find the file or folder '" + Path + "'.\rMake sure the path is correct.");
    }
  }
}

TEST_F(FormBrowseWalk, LibraryOnlyWalksFromTheLibraryAndReportsPathsOutsideIt) {
  Rules.LibraryFolder = Files.Root + "Lib/";
  Root->SetText("Library");
  Root->SetImageIndex(bkLibrary);
  std::string Path = Files.Root + "LIB/sub/deep.kpr";
  TTreeNode* Node = Walk(Path, true);
  ASSERT_EQ(Result, bwFound);
  EXPECT_EQ(Node->GetText(), "deep.kpr");
  EXPECT_EQ(BrowseNodePath(Node, Rules.LibraryFolder), Files.Root + "Lib/Sub/deep.kpr");
  for (const std::string& Root_ : {std::string("Library"), std::string("LIBRARY"), Files.Root + "Lib"}) {
    std::string Same = Root_;
    EXPECT_EQ(Walk(Same, true), Root) << Root_;
  }
  std::string Outside = Files.Root + "Twin";
  Walk(Outside, true);
  EXPECT_EQ(Result, bwOutsideLibrary);
}

TEST_F(FormBrowseWalk, AFolderIsReadOnlyWhenTheWalkPassesThroughIt) {
  std::string Path = Files.Root + "Lib/Sub";
  Walk(Path);
  const int32_t First = Reads;
  EXPECT_GT(First, 0);
  // Walked again, every folder on the way has been read already.
  Walk(Path);
  EXPECT_EQ(Reads, First);
}

// --- rules

TEST(FormBrowseRules, KindsAndFileTypesMapBothWays) {
  const std::map<TFileTypeId, int32_t> Kinds = {
      {fiFractal, bkFractal},     {fiParameters, bkParameters}, {fiGradient, bkGradient}, {fiTransform, bkTransform},
      {fiFormula, bkFormula},     {fiColoring, bkColoring},     {fiInside, bkColoring},   {fiOutside, bkColoring},
      {fiClass, bkClass},         {fiMapPalette, bkGradient},    {fiRenderJob, bkAnyFile}};
  for (const auto& [Id, Kind] : Kinds) EXPECT_EQ(KindOfFileType(GetFileTypes().GetFileType(Id)), Kind) << Id;
  EXPECT_EQ(KindOfFileType(nullptr), bkAnyFile);
  for (int32_t Kind = bkFractal; Kind <= bkClass; ++Kind) EXPECT_EQ(KindOfFileType(FileTypeOfKind(Kind)), Kind);
  for (int32_t Kind : {int32_t(bkAnyFile), int32_t(bkFolder), int32_t(bkComputer), int32_t(bkLibrary), -1, 99}) EXPECT_EQ(FileTypeOfKind(Kind), nullptr);
}

TEST(FormBrowseRules, LibraryShownItemsAndAcceptedFiles) {
  TBrowseTreeRules Rules;
  Rules.LibraryFolder = "/home/u/.lib/Formulas/";
  EXPECT_TRUE(Rules.IsInLibrary("library"));
  EXPECT_TRUE(Rules.IsInLibrary("/home/u/.lib/Formulas"));
  EXPECT_TRUE(Rules.IsInLibrary("/HOME/u/.lib/formulas/a/b.kxm"));
  EXPECT_FALSE(Rules.IsInLibrary("/home/u/.lib/Form"));
  EXPECT_FALSE(Rules.IsInLibrary("/home/u"));
  const TFileExtendedAttributes Invisible{faInvisible};
  EXPECT_TRUE(Rules.IsShownItem("/home/u/x", {}));
  EXPECT_FALSE(Rules.IsShownItem("/home/u/.other", Invisible));
  // Hidden folders on the way to the library stay.
  EXPECT_TRUE(Rules.IsShownItem("/home/u/.lib", Invisible));
  EXPECT_TRUE(Rules.IsShownItem("/Volumes", Invisible));
  EXPECT_FALSE(Rules.IsShownItem("/Volumes/x", Invisible));
  const TFileType* Type = nullptr;
  int32_t Kind = -1;
  EXPECT_TRUE(Rules.AcceptsFile(".KPR", Type, Kind));
  EXPECT_EQ(Kind, bkParameters);
  EXPECT_FALSE(Rules.AcceptsFile(".txt", Type, Kind));
  EXPECT_EQ(Kind, 0);
  EXPECT_FALSE(Rules.AcceptsFile("", Type, Kind));
  Rules.FileTypeFilter = GetFileTypes().GetFileType(fiParameters);
  EXPECT_FALSE(Rules.AcceptsFile(".kxm", Type, Kind));
  EXPECT_EQ(Kind, 0);
}

TEST(FormBrowseRules, CollationFoldsCaseAndSortsBlanksFirst) {
  EXPECT_EQ(CompareCollated("ABC", "abc"), 0);
  EXPECT_LT(CompareCollated(" zfolder", "Afile"), 0);
  EXPECT_LT(CompareCollated("a", "B"), 0);
  EXPECT_LT(CompareCollated("ab", "abc"), 0);
  EXPECT_NE(CompareCollatedStrict("ABC", "abc"), 0);
  // Invalid UTF-8 orders consistently and after valid text.
  const std::string Bad = std::string("a\xFF") + "b";
  EXPECT_EQ(CompareCollated(Bad, Bad), 0);
  EXPECT_GT(CompareCollated(Bad, "a\xC3\xA9"), 0);
  EXPECT_LT(CompareCollated("a\xC3\xA9", Bad), 0);
}

TEST(FormBrowseRules, TheKeyTableFollowsTheFocusAndTheCaptionEditor) {
  TBrowseKeyState Tree;
  Tree.TreeActive = true;
  TBrowseKeyState List;
  List.ListActive = true;
  TBrowseKeyState Other;
  TBrowseKeyState Nothing;
  Nothing.NoActiveControl = true;
  TBrowseKeyState Editing = Tree;
  Editing.Editing = true;
  TBrowseKeyState Save = Tree;
  Save.ModalStyle = bmSave;
  TBrowseKeyState Open = List;
  Open.ModalStyle = bmOpen;
  struct TCase {
    uint16_t Key;
    const TBrowseKeyState& State;
    TBrowseKeyAction Action;
  };
  const TCase Cases[] = {
      {scCtrl | 'C', Tree, bkaCopy},       {scCtrl | 'F', Other, bkaFind},      {scCtrl | 'L', List, bkaLibraryOnly},
      {scCtrl | 'V', Tree, bkaPaste},      {scCtrl | 'X', List, bkaCut},        {scCtrl | 'R', Tree, bkaRender},
      {scCtrl | 'T', Tree, bkaFileTypes},  {scCtrl | 'Q', Tree, bkaNone},       {scCtrl | 'C', Editing, bkaCopy},
      {8, Tree, bkaUp},                    {8, List, bkaUp},                    {8, Other, bkaNone},
      {13, Tree, bkaFocusList},            {13, List, bkaOpen},                 {13, Save, bkaOpen},
      {13, Nothing, bkaNone},              {27, Other, bkaCancel},              {46, List, bkaDelete},
      {46, Other, bkaNone},                {112, Tree, bkaNone},                {112, Open, bkaHelp},
      {113, Tree, bkaRename},              {116, Other, bkaRefresh},            {8, Editing, bkaNone},
      {13, Editing, bkaNone},              {46, Editing, bkaNone},              {'A', Tree, bkaNone},
  };
  for (const TCase& Case : Cases) EXPECT_EQ(BrowseKeyAction(Case.Key, Case.State), Case.Action) << Case.Key;
}

}  // namespace
