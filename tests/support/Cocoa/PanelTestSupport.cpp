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
  if (!FFolder.empty()) std::filesystem::remove_all(FFolder, Error);
  PumpUntilIdle();
}

void TPanelTest::MakeFile(const std::string& Name) const { std::ofstream(Path(Name)) << "x"; }
