/*
 * Calls the select-folder dialog with an answer already queued in the panel hook, once cancelled
 * and once with a folder chosen, and compares the path it returns. The answer's Inspect callback
 * checks the GTK dialog itself while the call is running.
 */
#include "general/ShellUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "general/windowing/ShellUtilsPanels.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/PanelTestSupport.h"

// The select-folder panel runs for real; the panel hook answers it.

namespace {

class ShellUtilsGuiTest : public TPanelTest {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }
  void SetUp() override {
    TPanelTest::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so the folder is made
    // only if the base got through.
    if (!HasFatalFailure()) std::filesystem::create_directory(Path("sub"));
  }
};

TEST_F(ShellUtilsGuiTest, SelectFolderDialogCancelledAnswersTheInitialFolder) {
  bool Inspected = false;
  OVPanelAnswer Cancel;
  Cancel.Kind = pkFolderPanel;
  Cancel.Button = OVPanelCancel;
  Cancel.Inspect = [&](GtkDialog* Dialog) {
    Inspected = true;
    EXPECT_EQ(gtk_file_chooser_get_action(GTK_FILE_CHOOSER(Dialog)), GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Dialog)), "Browse Destination Folder");
    gchar* Current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(Dialog));
    EXPECT_STREQ(Current, GetFolder().c_str());
    g_free(Current);
  };
  OVPanelHookQueue(std::move(Cancel));
  EXPECT_EQ(SelectFolderDialog(nullptr, "Browse Destination Folder", GetFolder()), GetFolder());
  // The initial folder alone would not show that a panel came up; the flag does.
  EXPECT_TRUE(Inspected);
}

TEST_F(ShellUtilsGuiTest, SelectFolderDialogAnswersTheChosenFolderAsASheetOfItsOwnerForm) {
  TForm* Owner = CreateForm<TForm>(nullptr);
  ASSERT_NE(Owner->GetWindowHandle(), nullptr);
  OVPanelAnswer Choose;
  Choose.Kind = pkFolderPanel;
  Choose.Button = OVPanelOK;
  Choose.Paths = {GetFolder() + "/sub"};
  Choose.Inspect = [&](GtkDialog* Dialog) {
    EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(Dialog)), OVWindowGetGtkWindow(Owner->GetWindowHandle()));
  };
  OVPanelHookQueue(std::move(Choose));
  // The panel starts at the folder itself, so an answer ending in /sub has to come from the chosen
  // path.
  EXPECT_EQ(SelectFolderDialog(Owner, "Choose", GetFolder()), GetFolder() + "/sub");
  delete Owner;
}

}  // namespace
