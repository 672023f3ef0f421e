#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "controls/AdvCtrls.h"
#include "general/GenSetup.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/platform/vcl/MenuBarTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormMain.h"
#include "ui/UiSetup.h"

// The main window loaded from its shipped interface file and definition
// (not shown: it stays hidden), its menus before and after its creation,
// and the program's first window putting its menus into the menu bar.

namespace {

// The captions of Item's items, "-" for a separator, hidden ones left out
// when VisibleOnly.
std::vector<std::string> MainGuiCaptions(const TMenuItem* Item, bool VisibleOnly) {
  std::vector<std::string> Captions;
  for (int32_t I = 0; I < Item->GetCount(); ++I)
    if (!VisibleOnly || Item->GetItem(I)->GetVisible()) Captions.push_back(Item->GetItem(I)->GetCaption());
  return Captions;
}

class MainFormGuiTest : public PortWindowGuiTest {
protected:
  MainFormGuiTest() : PortWindowGuiTest("mainform", true) {}
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    Application->SetTitle("Korvexalinth Test");
  }
  void TearDown() override {
    Main.reset();
    PortWindowGuiTest::TearDown();
  }
  std::unique_ptr<TMainForm> Main;
};

}  // namespace

TEST_F(MainFormGuiTest, TheMenusAsLoaded) {
  Main.reset(CreateForm<TMainForm>(nullptr));
  const TMenuItem* Bar = Main->MainMenu->GetItems();
  ASSERT_EQ(MainGuiCaptions(Bar, false), (std::vector<std::string>{"&File", "&View", "&Window", "&Help"}));
  const int Groups[] = {1, 3, 6, 7};
  for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(Bar->GetItem(I)->GetGroupIndex(), Groups[I]) << I;

  // The Tool Windows submenu: ten items from their actions, Shift+F2 on.
  EXPECT_EQ(MainGuiCaptions(Main->WindowMenu, false), (std::vector<std::string>{"&Tool Windows", "-"}));
  const char* const Tools[] = {"&Layer Properties",  "&Fractal Properties", "&Gradient", "Fractal &Mode",
                               "&Timeline",          "&Statistics",         "&Network",  "&Render to Disk",
                               "&Compiler Messages", "C&olor Cycling"};
  ASSERT_EQ(Main->ToolsItem->GetCount(), 10);
  for (int32_t I = 0; I < 10; ++I) {
    EXPECT_EQ(Main->ToolsItem->GetItem(I)->GetCaption(), Tools[I]);
    EXPECT_EQ(Main->ToolsItem->GetItem(I)->GetShortCut(), scShift | (0x71 + I)) << Tools[I];
  }

  // View: the two bar items read their actions' captions; all four share
  // group 4, also the two taken out at creation.
  EXPECT_EQ(Main->ToolBarItem->GetCaption(), "&Toolbar");
  EXPECT_EQ(Main->StatusBarItem->GetCaption(), "&Status Bar");
  for (TMenuItem* Item : {Main->ToolBarItem, Main->StatusBarItem, Main->N3, Main->OptionsItem})
    EXPECT_EQ(Item->GetGroupIndex(), 4) << Item->GetName();

  // The lists of pictures every other window reads.
  EXPECT_EQ(Main->MenuImages->GetCount(), 111);
  EXPECT_EQ(Main->MenuImages->GetWidth(), 16);
  EXPECT_EQ(Main->ToolbarImages->GetCount(), 16);
  EXPECT_EQ(Main->ToolbarImages->GetHeight(), 32);
  EXPECT_EQ(Main->ToolbarImages->GetWidth(), 32);
  EXPECT_EQ(Main->ToolbarSmallImages->GetCount(), 16);
  EXPECT_EQ(Main->ToolbarSmallImages->GetHeight(), 16);
  EXPECT_EQ(Main->GetMenu(), Main->MainMenu);
  EXPECT_EQ(Main->MainMenu->GetImages(), Main->MenuImages);
}

TEST_F(MainFormGuiTest, CreationHandsAboutAndPreferencesToTheApplicationMenuAndDropsExit) {
  Main.reset(CreateForm<TMainForm>(nullptr));
  EXPECT_EQ(MainGuiCaptions(Main->FileMenu, true).back(), "&Update Public Formulas...");
  EXPECT_EQ(MainGuiCaptions(Main->OptionsMenu, true), (std::vector<std::string>{"&Toolbar", "&Status Bar"}));
  EXPECT_EQ(MainGuiCaptions(Main->HelpMenu, true).back(), "Online Formula Reference");
  EXPECT_EQ(Main->ExitItem->GetParent(), nullptr);
  EXPECT_EQ(Main->GetCaption(), "Korvexalinth Test");
}

// A fresh application: the main window is its first form.
TEST(MainFormStartGuiTest, TheFirstWindowPutsTheProgramsMenusIntoTheMenuBar) {
  TTempConfigHome Home;
  StartClassLibrary();
  StartWindowingPort();
  InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
  SetConfigManager(
      MakeConfigManager<TUIConfigManager>("com.korvexalinth.mainform.start/", "Korvexalinth 2.0", 2, false));
  CreateApplication();
  Application->SetTitle("Korvexalinth");
  auto* Main = Application->CreateForm<TMainForm>();
  Main->SetupToolWindows();
  ASSERT_EQ(Application->GetMainMenuNibName(), "FormMainMenu");
  ASSERT_NE(OVAppGetMainMenuBar(), nullptr) << "the menu-bar file";
  ASSERT_TRUE(WaitForMenuBarMenu(Main->MainMenu));
  EXPECT_EQ(MenuBarTitles(), (std::vector<std::string>{"Korvexalinth", "File", "Edit", "View", "Window", "Help"}));
  delete Main;
  PumpUntilIdle();
  SetConfigManager(nullptr);
  EndWindowingPort();
  EndClassLibrary();
}
