/*
 * Covers the parts of the missing formula dialog that need no window: the message, the action
 * chosen on closing, and the search for files that hold an entry. The search tests write small
 * formula files under a temporary home, name the folders to look in and compare the paths found,
 * relative to that home. Their order matters, since a search can be stopped after any match.
 */
#include "ui/FormMissingFormula.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/Forms.h"
#include "tests/support/SettingsTestSupport.h"

// The texts, the search and the closing choice of the missing formula
// dialog; the window itself runs in tests/ui/gui/.

namespace {

namespace fs = std::filesystem;

TEST(MissingFormula, MessageNamesTheEntryAndTheFileWithoutFolder) {
  EXPECT_EQ(MissingFormulaMessage("/home/u/Formulas/Lost.kxm", "Spiral", false),
            "Korvexalinth was unable to find 'Spiral' in 'Lost.kxm'.");
  EXPECT_EQ(MissingFormulaMessage("Shapes.klb", "Star", true),
            "Korvexalinth was unable to find plug-in 'Star' in 'Shapes.klb'.");
  EXPECT_STREQ(MissingPlugInTexts.Caption, "Missing Plug-In");
  EXPECT_STREQ(MissingPlugInTexts.FirstColumn, "Plug-In");
}

// Cancel wins over whatever radio is checked. OK on "use selected" without a row yields mfCancel
// together with Refused, which tells this case from a real Cancel; the other choices do not need a
// row.
TEST(MissingFormula, CloseActionByResultAndRadio) {
  struct TCase {
    int32_t Result;
    bool UseSelected, Browse, Download, HasRow;
    TMissingFormulaAction Action;
    bool Refused;
  };
  const TCase Cases[] = {
      {mrCancel, true, false, false, true, mfCancel, false},
      {mrOk, true, false, false, true, mfUseSelected, false},
      {mrOk, true, false, false, false, mfCancel, true},
      {mrOk, false, true, false, false, mfBrowse, false},
      {mrOk, false, false, true, true, mfDownload, false},
      // No radio checked (a remembered Cancel): OK tries again.
      {mrOk, false, false, false, false, mfTryAgain, false},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(testing::Message() << C.Result << C.UseSelected << C.Browse << C.Download << C.HasRow);
    // Starts as the opposite of the expected value, so a call that forgets to set Refused fails in
    // either direction.
    bool Refused = !C.Refused;
    EXPECT_EQ(MissingFormulaCloseAction(C.Result, C.UseSelected, C.Browse, C.Download, C.HasRow, Refused), C.Action);
    EXPECT_EQ(Refused, C.Refused);
  }
}

// Two search folders with formula files, classes and a linked loop.
class MissingFormulaSearch : public ::testing::Test {
protected:
  // Binary mode keeps the \r\n line ends as written. The temporary stream is closed at the end of
  // the statement, so the file is complete before a search reads it.
  void Write(const std::string& Name, const std::string& Text) {
    fs::create_directories(fs::path(Home.Folder + "/" + Name).parent_path());
    std::ofstream(Home.Folder + "/" + Name, std::ios::binary) << Text;
  }
  // Returns paths relative to the home folder, in the order reported. The second callback tells
  // the search whether to go on: with StopAt 1 it answers no as soon as one file is in Found, and
  // the default is too large to be reached.
  std::vector<std::string> Search(const std::string& Extension, const std::string& Entry, TEntryKind Kind,
                                  size_t StopAt = SIZE_MAX) {
    std::vector<std::string> Found;
    SearchMissingEntry(
        Folders, *GetFileTypes().FindByExtension(Extension), Entry, Kind,
        [&](const std::string& File) { Found.push_back(File.substr(Home.Folder.size() + 1)); },
        [&] { return Found.size() < StopAt; });
    return Found;
  }

  TTempConfigHome Home;
  TStringList Folders;
};

TEST_F(MissingFormulaSearch, ListsEveryFileHoldingTheEntrySubfoldersFirst) {
  Write("A/Top.kxm", "Spiral {\r\n}\r\n");
  Write("A/Sub/Deep.KXM", "Other {\r\n}\r\nspiral {\r\n}\r\n");
  Write("A/Sub/None.kxm", "Other {\r\n}\r\n");
  Write("A/Sub/Spiral.kcl", "Spiral {\r\n}\r\n");
  Write("B/Also.kxm", "Spiral {\r\n}\r\n");
  // A file that cannot be read (a link to nothing) is passed over.
  fs::create_symlink(Home.Folder + "/Nowhere.kxm", Home.Folder + "/B/Broken.kxm");
  // A link back up the tree is not entered.
  fs::create_directory_symlink(Home.Folder + "/A", Home.Folder + "/A/Sub/Loop");
  // The list mixes in a folder that does not exist, an empty one and one with a trailing slash.
  // The first two are passed over, and the slash must not be doubled in the path reported.
  Folders.Add(Home.Folder + "/A");
  Folders.Add(Home.Folder + "/Missing");
  Folders.Add("");
  Folders.Add(Home.Folder + "/B/");
  const std::vector<std::string> Expected = {"A/Sub/Deep.KXM", "A/Top.kxm", "B/Also.kxm"};
  // Case is ignored in the entry name and in the extension, so "SPIRAL" finds "spiral" in
  // Deep.KXM. Spiral.kcl holds the entry as well but is of another file type.
  EXPECT_EQ(Search(".kxm", "SPIRAL", ekEntry), Expected);
  // Stopped once the first match came.
  EXPECT_EQ(Search(".kxm", "Spiral", ekEntry, 1), std::vector<std::string>{"A/Sub/Deep.KXM"});
}

// The kind decides what counts as a match: with ekClass the plain entry "Star" in Shapes.klb is
// skipped and just the "class Star" header is found.
TEST_F(MissingFormulaSearch, APlugInIsAClassOfTheLibraryType) {
  Write("L/Shapes.klb", "Star {\r\n}\r\n");
  Write("L/More.klb", "class Star {\r\n}\r\n");
  Folders.Add(Home.Folder + "/L");
  EXPECT_TRUE(IsPlugInFileType(GetFileTypes().FindByExtension(".klb")));
  EXPECT_EQ(Search(".klb", "star", ekClass), std::vector<std::string>{"L/More.klb"});
}

}  // namespace
