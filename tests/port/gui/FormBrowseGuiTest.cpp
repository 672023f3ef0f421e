#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "general/GenSetup.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/port/BrowseGuiTestSupport.h"
#include "ui/FormBrowse.h"
#include "ui/UiOpenDocument.h"

// A modeless browser loaded from its interface file and definition and
// shown with the default settings over a library of parameter files.

namespace {

class FormBrowseGuiTest : public BrowseWindowGuiTest {
protected:
  FormBrowseGuiTest() : BrowseWindowGuiTest("browseform") {}
  void SetUp() override {
    BrowseWindowGuiTest::SetUp();
    for (const char* Folder : {"Landscapes", "Spirals"}) std::filesystem::create_directories(Library + Folder);
    for (const char* File : {"one.kpr", "two.kpr", "formula.kxm"}) std::ofstream(Library + File) << "comment {\n}\n";
  }
};

TEST_F(FormBrowseGuiTest, ANewBrowserShowsTheLibraryOfParameterFilesWithTheFoldersPictures) {
  TBrowseForm* Browser = TBrowseForm::NewBrowseWindow();
  GtkWidget* Window = Toplevel(*Browser);
  WaitForFramedWindow(Window);
  PumpUntilIdle();

  EXPECT_EQ(Browser->GetFileTypeFilter(), GetFileTypes().GetFileType(fiParameters));
  EXPECT_TRUE(Browser->GetLibraryOnly());
  TTreeNode* Top = Browser->Tree->GetItems().GetFirstNode();
  ASSERT_NE(Top, nullptr);
  EXPECT_EQ(Top->GetText(), "Library");
  std::vector<std::string> Texts;
  for (int32_t I = 0; I < Top->GetCount(); ++I) Texts.push_back(Top->GetItem(I)->GetText());
  EXPECT_EQ(Texts, (std::vector<std::string>{"Landscapes", "Spirals", "one.kpr", "two.kpr"}));
  EXPECT_TRUE(Top->GetExpanded());
  EXPECT_EQ(Browser->Tree->GetSelected(), Top);
  // The path bar in place of the location box, at the current folder.
  ASSERT_NE(Browser->GetPathControl(), nullptr);
  EXPECT_EQ(Browser->GetPathControl()->GetPath(), Library);
  EXPECT_TRUE(Browser->GetPathControl()->GetVisible());
  EXPECT_EQ(Browser->GetCaption(), "Browsing - Library");

  // Each folder row shows the closed folder's picture in the tree.
  TWindowShot Shot(Window);
  Shot.SaveIfAsked("KX_BROWSER_SHOT");
  const TPoint TreeAt = Browser->Tree->ClientToScreen(Point(0, 0));
  const TPoint WindowAt = Browser->ClientToScreen(Point(0, 0));
  const int TreeLeft = TreeAt.X - WindowAt.X;
  // The folder picture's most frequent opaque colour, as the screen shows
  // it (red in the high byte), leaving out the selection's (the selected
  // top row's ground may share the folder's blue).
  const uint32_t Selection = uint32_t(ColorToRGB(clHighlight));
  const uint32_t SelectionOnScreen = (Selection & 0xFF) << 16 | (Selection & 0xFF00) | ((Selection >> 16) & 0xFF);
  std::map<uint32_t, int> Colours;
  TBitmap* Folder = Browser->SmallImages->GetImage(bkFolder);
  for (int32_t Y = 0; Y < Folder->GetHeight(); ++Y)
    for (int32_t X = 0; X < Folder->GetWidth(); ++X)
      if (const uint32_t P = Folder->GetScanLine(Y)[X]; (P >> 24) == 0xFF) {
        const uint32_t OnScreen = (P & 0xFF) << 16 | (P & 0xFF00) | ((P >> 16) & 0xFF);
        if (!RgbNear(OnScreen, SelectionOnScreen, 24)) ++Colours[OnScreen];
      }
  ASSERT_FALSE(Colours.empty());
  const auto Most =
      std::max_element(Colours.begin(), Colours.end(), [](auto& A, auto& B) { return A.second < B.second; });
  // Two folder rows: twice the picture's pixels of that colour in the tree.
  int Found = 0;
  for (int Y = 0; Y < Shot.H; ++Y)
    for (int X = std::max(0, TreeLeft); X < std::min(Shot.W, TreeLeft + Browser->Tree->GetWidth()); ++X)
      Found += Shot.Pixel(X, Y) == Most->first ? 1 : 0;
  EXPECT_NEAR(Found, 2 * Most->second, Most->second / 2) << "pixels of the folder's colour " << std::hex << Most->first;

  Browser->Close();
  PumpUntilIdle();
}

// A parameter file outside the library, opened as File > Open opens it:
// the browser leaves library-only mode and shows the file's node in its
// folder with the file's entries listed.
TEST_F(FormBrowseGuiTest, AParameterFileOpenedOutsideTheLibraryShowsItsEntriesInItsFolder) {
  RegisterBrowserOperations();
  std::string Template = (std::filesystem::temp_directory_path() / "kxbrowseopen.XXXXXX").string();
  const std::string Folder = std::string(mkdtemp(Template.data())) + "/";
  const std::string File = Folder + "Mine.par";
  std::ofstream(File) << "first {\n  reset=2004 type=mandel\n}\nsecond {\n  reset=2004 type=julia\n}\n";

  ASSERT_TRUE(UiOpenDocument::OpenDocument(File));
  TBrowseForm* Browser = nullptr;
  for (int32_t I = 0; I < Screen->GetFormCount() && Browser == nullptr; ++I)
    Browser = dynamic_cast<TBrowseForm*>(Screen->GetForm(I));
  ASSERT_NE(Browser, nullptr);
  WaitForFramedWindow(Toplevel(*Browser));

  EXPECT_FALSE(Browser->GetLibraryOnly());
  EXPECT_EQ(Browser->GetLocation(), File);
  TTreeNode* Selected = Browser->Tree->GetSelected();
  ASSERT_NE(Selected, nullptr);
  EXPECT_EQ(Selected->GetText(), "Mine.par");
  EXPECT_EQ(Browser->GetCurrentFileName(), File);
  EXPECT_EQ(Browser->GetCaption(), "Browsing - Mine.par");
  std::vector<std::string> Entries;
  for (int32_t I = 0; I < Browser->GetListModel()->GetCount(); ++I)
    Entries.push_back((*Browser->GetListModel())[I]->Caption);
  EXPECT_EQ(Entries, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(Browser->List->GetItems().GetCount(), 2);
  // With the tree's node selected, the file can be copied and deleted
  // from the tree.
  Browser->Tree->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Browser->Tree->Focused(); }));
  PumpUntilIdle();
  EXPECT_TRUE(Browser->CopyItem->GetEnabled());
  EXPECT_TRUE(Browser->DeleteItem->GetEnabled());

  Browser->Close();
  PumpUntilIdle();
  std::error_code Ignored;
  std::filesystem::remove_all(Folder, Ignored);
}

// Ctrl+T drops the file types' list down; closed unchosen, the filter stays.
TEST_F(FormBrowseGuiTest, CtrlTDropsTheFileTypesListDown) {
  TBrowseForm* Browser = TBrowseForm::NewBrowseWindow();
  GtkWidget* Toplevel = FormBrowseGuiTest::Toplevel(*Browser);
  WaitForFramedWindow(Toplevel);
  Browser->Tree->SetFocus();
  ASSERT_TRUE(PumpUntil([&] { return Browser->Tree->Focused(); }));
  GdkWindow* Window = gtk_widget_get_window(Toplevel);
  PutKeyEvent(Window, GDK_KEY_Control_L, true);
  PutKeyEvent(Window, GDK_KEY_t, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_t, false, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_Control_L, false, GDK_CONTROL_MASK);
  ASSERT_TRUE(PumpUntil([&] { return Browser->FileTypeInput->GetDroppedDown(); })) << "the list did not drop down";
  PumpUntilIdle();
  Browser->FileTypeInput->SetDroppedDown(false);
  ASSERT_TRUE(PumpUntil([&] { return !Browser->FileTypeInput->GetDroppedDown(); }));
  PumpUntilIdle();
  EXPECT_EQ(Browser->GetFileTypeFilter(), GetFileTypes().GetFileType(fiParameters));

  Browser->Close();
  PumpUntilIdle();
}

}  // namespace
