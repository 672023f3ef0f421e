#include "ui/FormFindEntries.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/GenSetup.h"
#include "tests/ui/UiShellTestSupport.h"

// The entry search without a display: the derivation of classes through
// their base chains, the criteria, the folder walk over a temporary tree
// (links, filters, unreadable files, stops), and the columns of each
// layout.

namespace {

// A temporary folder, removed with everything in it.
class TFindEntriesTempTree {
public:
  TFindEntriesTempTree() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxfind.XXXXXX").string();
    Root = mkdtemp(Template.data());
  }
  ~TFindEntriesTempTree() {
    std::error_code Ignored;
    // An unreadable file is made readable again so that it can go.
    for (const std::string& Path : Locked) chmod(Path.c_str(), 0644);
    std::filesystem::remove_all(Root, Ignored);
  }
  TFindEntriesTempTree(const TFindEntriesTempTree&) = delete;
  TFindEntriesTempTree& operator=(const TFindEntriesTempTree&) = delete;

  std::string Write(const std::string& Name, const std::string& Text) {
    const std::filesystem::path Path = std::filesystem::path(Root) / Name;
    std::filesystem::create_directories(Path.parent_path());
    std::ofstream(Path, std::ios::binary) << Text;
    return Path.string();
  }
  std::string Root;
  std::vector<std::string> Locked;
};

class FormFindEntries : public testing::Test, public TUiShellTestBase {
protected:
  FormFindEntries() { GetConfigManager()->GetFolder()->SetSearchPathsText(Tree.Root); }
  // The class Name of File (opened through the file manager) derived from
  // BaseClass?
  bool Derived(const std::string& File, const std::string& Name, const std::string& BaseClass) {
    TEntryFileHandle Handle = FileManager()->OpenFile(File, efOpenExisting);
    for (int32_t I = 0; I < Handle->GetCount(); ++I)
      if (Handle->GetEntry(I)->GetName() == Name) return IsDerivedFromClass(Handle->GetEntry(I), File, BaseClass);
    ADD_FAILURE() << "no class " << Name;
    return false;
  }
  // The names of the hits of a search of the tree's folder.
  std::vector<std::string> Search(TEntriesSearch& Search, const std::string& Mask, const std::string& Filter) {
    std::vector<std::string> Names;
    Search.OnHit = [&Names](const TFindEntriesHit& Hit) { Names.push_back(Hit.Name); };
    Search.SearchFolder(Tree.Root, Mask, true, Filter);
    std::sort(Names.begin(), Names.end());
    return Names;
  }
  TFindEntriesTempTree Tree;
};

const char* const FindEntriesLibraryA =
    "class Base {\r\n"
    "default:\r\n  title=\"Base\"\r\n"
    "}\r\n"
    "class Loop1(Loop2) {\r\n"
    "default:\r\n  title=\"Loop one\"\r\n"
    "}\r\n"
    "class Loop2(Loop1) {\r\n"
    "default:\r\n  title=\"Loop two\"\r\n"
    "}\r\n"
    "class Untitled(Base) {\r\n"
    "}\r\n"
    "class Lost(Gone.klb:Base) {\r\n"
    "default:\r\n  title=\"Lost\"\r\n"
    "}\r\n";

const char* const FindEntriesLibraryB =
    "class Middle(A.klb:Base) {\r\n"
    "default:\r\n  title=\"Middle\"\r\n"
    "}\r\n"
    "class Leaf(Middle) {\r\n"
    "default:\r\n  title=\"Leaf\"\r\n"
    "}\r\n";

TEST_F(FormFindEntries, ClassesDeriveAlongTheirChainsAcrossFiles) {
  const std::string A = Tree.Write("A.klb", FindEntriesLibraryA);
  const std::string B = Tree.Write("lib/B.klb", FindEntriesLibraryB);
  struct TCase {
    const std::string* File;
    const char* Name;
    const char* BaseClass;
    bool Derived;
  };
  const TCase Cases[] = {
      {&A, "Base", "", true},             // no base class asked for
      {&A, "Base", "a.KLB:base", true},   // the class itself, without case
      {&B, "Leaf", "B.klb:Middle", true}, // one level in the same file
      {&B, "Leaf", "A.klb:Base", true},   // two levels, across files
      {&B, "Middle", "B.klb:Leaf", false},
      {&A, "Loop1", "A.klb:Base", false}, // a loop ends, with false
      {&A, "Untitled", "A.klb:Base", false},  // untitled classes are never listed
      {&A, "Lost", "A.klb:Base", false},  // a base in a file that is not there
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(Derived(*Case.File, Case.Name, Case.BaseClass), Case.Derived)
        << Case.Name << " from '" << Case.BaseClass << "'";
}

TEST(FormFindEntriesText, CriteriaMatchAnywhereWithoutCase) {
  EXPECT_TRUE(FindEntriesTextPasses("", "anything"));
  EXPECT_TRUE(FindEntriesTextPasses("MAND", "The Mandelbrot set"));
  EXPECT_FALSE(FindEntriesTextPasses("julia", "The Mandelbrot set"));
  EXPECT_FALSE(FindEntriesTextPasses("x", ""));
}

TEST_F(FormFindEntries, TheFileFilterMatchesAnywhereInTheNameWithoutCase) {
  Tree.Write("Spirals.kxm", "SpiralOne {\r\n}\r\n");
  Tree.Write("sub/MySPIRAL2.kxm", "SpiralTwo {\r\n}\r\n");
  Tree.Write("Other.kxm", "Other {\r\n}\r\n");
  Tree.Write("spiral.kcl", "NotAFormula {\r\n}\r\n");
  TEntriesSearch Entries;
  Entries.FileType = GetFileTypes().GetFileType(fiFormula);
  EXPECT_EQ(Search(Entries, "*.kxm", "*spiral*"), (std::vector<std::string>{"SpiralOne", "SpiralTwo"}));
  EXPECT_EQ(Search(Entries, "*.kxm", ""), (std::vector<std::string>{"Other", "SpiralOne", "SpiralTwo"}));
}

TEST_F(FormFindEntries, ALinkBackUpTheTreeIsNotEntered) {
  Tree.Write("deep/er/Deep.kxm", "Deep {\r\n}\r\n");
  // A link from the deepest folder to the root: followed, the walk would
  // recurse until the stack is gone.
  ASSERT_EQ(symlink(Tree.Root.c_str(), (Tree.Root + "/deep/er/up").c_str()), 0);
  TEntriesSearch Entries;
  Entries.FileType = GetFileTypes().GetFileType(fiFormula);
  EXPECT_EQ(Search(Entries, "*.kxm", ""), (std::vector<std::string>{"Deep"}));
}

TEST_F(FormFindEntries, AnUnreadableFileIsSkipped) {
  Tree.Write("Good.kxm", "Good {\r\n}\r\n");
  // A link to nothing reads as no file whoever runs the test; a file
  // without read permission only when not run as root.
  ASSERT_EQ(symlink((Tree.Root + "/Gone.kxm").c_str(), (Tree.Root + "/Dangling.kxm").c_str()), 0);
  const std::string Locked = Tree.Write("Locked.kxm", "Locked {\r\n}\r\n");
  ASSERT_EQ(chmod(Locked.c_str(), 0), 0);
  Tree.Locked.push_back(Locked);
  TEntriesSearch Entries;
  Entries.FileType = GetFileTypes().GetFileType(fiFormula);
  std::vector<std::string> Expected{"Good"};
  if (geteuid() == 0) Expected.push_back("Locked");
  EXPECT_EQ(Search(Entries, "*.kxm", ""), Expected);
}

TEST_F(FormFindEntries, AStopBetweenFilesKeepsTheHits) {
  for (const char* Name : {"A", "B", "C", "D"})
    Tree.Write(std::string(Name) + ".kxm", std::string(Name) + "x {\r\n}\r\n");
  TEntriesSearch Entries;
  Entries.FileType = GetFileTypes().GetFileType(fiFormula);
  int32_t Files = 0;
  // The user stops while the third file is announced.
  Entries.OnFile = [&](const std::string&) {
    if (++Files == 3) Entries.Stop = true;
  };
  EXPECT_EQ(Search(Entries, "*.kxm", "").size(), 2u);
  EXPECT_EQ(Files, 3);
}

TEST_F(FormFindEntries, ParameterCriteriaAndCommentEntries) {
  Tree.Write("Set.kpr",
             "comment {\r\n  not an entry\r\n}\r\n"
             "Spiral {\r\nfractal:\r\n  title=\"Golden spiral\" author=\"Ann Author\"\r\n"
             "formula:\r\n  filename=\"Standard.kxm\" entry=\"Mandelbrot\"\r\n}\r\n"
             "Other {\r\nfractal:\r\n  title=\"Other\" author=\"Bob\"\r\n}\r\n");
  TEntriesSearch Entries;
  Entries.FileType = GetFileTypes().GetFileType(fiParameters);
  EXPECT_EQ(Search(Entries, "*.kpr", ""), (std::vector<std::string>{"Other", "Spiral"}));
  Entries.Criteria.Author = "ann";
  EXPECT_EQ(Search(Entries, "*.kpr", ""), (std::vector<std::string>{"Spiral"}));
  Entries.Criteria = {};
  Entries.Criteria.FormulaFile = "standard";
  Entries.Criteria.FormulaEntry = "MANDEL";
  EXPECT_EQ(Search(Entries, "*.kpr", ""), (std::vector<std::string>{"Spiral"}));
  Entries.Criteria = {};
  Entries.Criteria.Title = "golden";
  EXPECT_EQ(Search(Entries, "*.kpr", ""), (std::vector<std::string>{"Spiral"}));
}

TEST(FormFindEntriesColumns, EachLayoutHasItsColumnsAndStoredWidths) {
  EXPECT_TRUE(FindEntriesExtraColumns(feEditor, fiFormula).empty());
  const std::vector<TFindEntriesColumn> Parameters = FindEntriesExtraColumns(feBrowser, fiParameters);
  ASSERT_EQ(Parameters.size(), 3u);
  EXPECT_STREQ(Parameters[0].Caption, "Author");
  EXPECT_EQ(Parameters[1].Width, 80);
  EXPECT_STREQ(Parameters[2].Caption, "Location");
  EXPECT_EQ(Parameters[2].Width, 200);
  ASSERT_EQ(FindEntriesExtraColumns(feBrowser, fiClass).size(), 1u);
  struct TCase {
    TFindEntriesMode Mode;
    TFileTypeId Type;
    int32_t Column;
    const char* Key;
  };
  const TCase Keys[] = {
      {feEditor, fiFormula, 2, "EditorColumn2"},
      {feBrowser, fiParameters, 3, "BrowserColumn3"},
      {feBrowser, fiParameters, 5, "BrowserColumn5"},
      // Location keeps the number it has among the parameter columns.
      {feBrowser, fiFormula, 3, "BrowserColumn5"},
      {feBrowser, fiFormula, 2, "BrowserColumn2"},
  };
  for (const TCase& Case : Keys) EXPECT_EQ(FindEntriesWidthKey(Case.Mode, Case.Type, Case.Column), Case.Key);
  EXPECT_EQ(FindEntriesLocationSubItem(fiParameters), 4);
  EXPECT_EQ(FindEntriesLocationSubItem(fiColoring), 2);
}

TEST(FormFindEntriesColumns, TypeDescriptionsListTheExtensionsWithoutStars) {
  const std::string Text = FindEntriesTypeDescription(GetFileTypes().GetFileType(fiFormula));
  EXPECT_EQ(Text.find('*'), std::string::npos) << Text;
  EXPECT_NE(Text.find(" files (.kxm"), std::string::npos) << Text;
  for (int32_t I = 0; I < 6; ++I) EXPECT_EQ(FindEntriesTypeIndex(GetFileTypes().GetFileType(FindEntriesTypes[I])), I);
}

}  // namespace
