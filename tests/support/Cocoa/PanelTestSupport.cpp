/*
 * A temporary folder and a switched-off recent-files setting bracket each test: SetUp saves the
 * setting's value before changing it, and TearDown writes the saved value back and deletes the
 * folder. MakeFile and ComboBoxTexts serve the test body in between.
 */
#include "tests/support/Cocoa/PanelTestSupport.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVPanelHook.h"
#include "tests/support/Cocoa/GuiTestSupport.h"

void TPanelTest::SetUp() {
  gchar* Made = g_dir_make_tmp("kx-panels-XXXXXX", nullptr);
  ASSERT_NE(Made, nullptr);
  FFolder = Made;
  g_free(Made);
  g_object_get(gtk_settings_get_default(), "gtk-recent-files-enabled", &FRecentFiles, nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FALSE, nullptr);
}

void TPanelTest::TearDown() {
  EXPECT_EQ(OVPanelHookPendingCount(), 0u) << "answers left unused";
  OVPanelHookClear();
  EXPECT_EQ(OVAppGetModalWindow(), nullptr);
  g_object_set(gtk_settings_get_default(), "gtk-recent-files-enabled", FRecentFiles, nullptr);
  std::error_code Error;
  // FFolder is empty when SetUp could not make the folder. The error_code overload keeps a failed
  // removal from throwing.
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder, Error);
  PumpUntilIdle();
}

std::vector<std::string> ComboBoxTexts(GtkComboBox* Box) {
  std::vector<std::string> Texts;
  GtkTreeModel* Model = gtk_combo_box_get_model(Box);
  GtkTreeIter Iter;
  for (bool More = gtk_tree_model_get_iter_first(Model, &Iter) != FALSE; More;
       More = gtk_tree_model_iter_next(Model, &Iter) != FALSE) {
    gchar* Text = nullptr;
    // The model hands out a copy of the string, freed below.
    gtk_tree_model_get(Model, &Iter, 0, &Text, -1);
    Texts.emplace_back(Text != nullptr ? Text : "");
    g_free(Text);
  }
  return Texts;
}

void TPanelTest::MakeFile(const std::string& Name) const { std::ofstream(Path(Name)) << "x"; }
