#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "general/GenSetup.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Forms.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/port/BrowseGuiTestSupport.h"
#include "ui/FormBrowse.h"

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

// The rows (top to bottom) of Shot inside the columns From..To that show
// Colour.
std::vector<int> RowsWithColour(const TWindowShot& Shot, int From, int To, uint32_t Colour) {
  std::vector<int> Rows;
  for (int Y = 0; Y < Shot.H; ++Y)
    for (int X = std::max(0, From); X < std::min(Shot.W, To); ++X)
      if (Shot.Pixel(X, Y) == Colour) {
        Rows.push_back(Y);
        break;
      }
  return Rows;
}

// Separate bands of rows.
int Bands(const std::vector<int>& Rows) {
  int Count = 0;
  for (size_t I = 0; I < Rows.size(); ++I)
    if (I == 0 || Rows[I] > Rows[I - 1] + 1) ++Count;
  return Count;
}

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
  const std::vector<int> Rows =
      RowsWithColour(Shot, TreeLeft, TreeLeft + Browser->Tree->GetWidth(), 0xF4CC50);
  EXPECT_EQ(Bands(Rows), 2) << Rows.size() << " rows";

  Browser->Close();
  PumpUntilIdle();
}

}  // namespace
