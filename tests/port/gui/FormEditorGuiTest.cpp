#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/GenSetup.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormEditor.h"
#include "ui/UiSetup.h"

// A formula editor loaded from its interface file and definition, opening a
// formula file.

namespace {

class FormEditorGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartClassLibrary();
    StartWindowingPort();
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
  }
  static void TearDownTestSuite() {
    EndWindowingPort();
    EndClassLibrary();
  }
  void SetUp() override {
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth.editorform.gui/", "Korvexalinth 2.0", 2, false));
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    std::string Template = (std::filesystem::temp_directory_path() / "kxeditorgui.XXXXXX").string();
    Folder = mkdtemp(Template.data());
  }
  void TearDown() override {
    PumpUntilIdle();
    EXPECT_EQ(OVPanelHookPendingCount(), 0u);
    OVPanelHookClear();
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
    if (FMadeApplication) FreeApplication();
    SetConfigManager(nullptr);
  }
  TTempConfigHome Home;
  std::string Folder;

private:
  bool FMadeApplication = false;
};

// The editor's four panels (the document base adds a filler after them).
std::vector<std::string> EditorGuiPanelTexts(TAdvStatusBar* Bar) {
  std::vector<std::string> Texts;
  for (int32_t I = 0; I < std::min(Bar->GetPanels().GetCount(), 4); ++I)
    Texts.push_back(Bar->GetPanels()[I]->GetText());
  return Texts;
}

std::vector<std::string> EditorGuiMenuTitles(TMainMenu* Menu) {
  std::vector<std::string> Titles;
  for (int32_t I = 0; I < Menu->GetItems()->GetCount(); ++I)
    if (Menu->GetItems()->GetItem(I)->GetVisible()) Titles.push_back(Menu->GetItems()->GetItem(I)->GetCaption());
  return Titles;
}

TEST_F(FormEditorGuiTest, AFormulaFileOpensShowsItsStatusAndRevertsOnlyWhenAsked) {
  const std::string File = Folder + "/Test.kxm";
  const std::string Saved = "Mandel {\r\ninit:\r\n  z = 0\r\n}\r\n";
  std::ofstream(File, std::ios::binary) << Saved;
  auto* Editor = CreateForm<TEditForm>(Application);
  // Made visible by its definition: no separate call shows it.
  EXPECT_TRUE(Editor->GetVisible());
  Editor->LoadFile(File);
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Editor->GetWindowHandle()));
  WaitForFramedWindow(Window);

  EXPECT_EQ(EditorGuiPanelTexts(Editor->StatusBar),
            (std::vector<std::string>{" Row: 1", " Column: 1", " Saved", " Insert"}));
  EXPECT_EQ(EditorGuiMenuTitles(Editor->MainMenu), (std::vector<std::string>{"&File", "&Edit", "&Insert"}));
  // The definition's pieces the window's code relies on.
  EXPECT_EQ(Editor->UpdateFormulaTimer->GetInterval(), 300u);
  EXPECT_EQ(Editor->FindDialog->GetOptions(), (TFindOptions{frDown, frHideUpDown, frDisableUpDown}));
  EXPECT_EQ(Editor->PIXEL_Item->OnClick, TNotifyEvent(Editor, &TEditForm::PIXEL_ItemClick));
  EXPECT_FALSE(Editor->ASSIGN_Item->OnClick);
  EXPECT_EQ(Editor->ATAN2_Item->GetParent(), Editor->FnGonioItem);
  EXPECT_EQ(Editor->PopupReplaceItem->GetShortCut(), 0);
  EXPECT_FALSE(Editor->PrintItem->GetVisible());
  EXPECT_FALSE(Editor->CutLabel->GetVisible());
  EXPECT_TRUE(Editor->FormulaLabel->GetVisible());
  EXPECT_EQ(Editor->Edit->GetPopupMenu(), Editor->PopupMenu);
  ASSERT_EQ(Editor->FormulaInput->GetItems().GetCount(), 1);
  EXPECT_EQ(Editor->FormulaInput->GetItems().Get(0), "Mandel");

  // An unsaved edit survives a No and goes with a Yes.
  Editor->Edit->SetCaretXY({1, 3});
  Editor->Edit->SetSelText("; edited\r\n");
  ASSERT_TRUE(Editor->Edit->GetModified());
  EXPECT_EQ(EditorGuiPanelTexts(Editor->StatusBar)[2], " Modified");
  OVPanelAnswer No;
  No.Button = 1;
  OVPanelHookQueue(No);
  EXPECT_EQ(TEditForm::OpenEditWindowChecked(Folder + "/TEST.KXM"), Editor);
  EXPECT_NE(Editor->Edit->GetText() + "\r\n", Saved);
  EXPECT_TRUE(Editor->Edit->GetModified());
  OVPanelAnswer Yes;
  Yes.Button = 0;
  OVPanelHookQueue(Yes);
  EXPECT_EQ(TEditForm::OpenEditWindowChecked(File), Editor);
  EXPECT_EQ(Editor->Edit->GetText() + "\r\n", Saved);
  EXPECT_FALSE(Editor->Edit->GetModified());

  // Unmodified, the window closes without a question and frees itself.
  Editor->Close();
  PumpUntilIdle();
  EXPECT_EQ(TEditForm::FindEditWindow(File), nullptr);
}

}  // namespace
