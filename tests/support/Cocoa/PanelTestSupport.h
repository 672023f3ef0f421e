#pragma once
// The fixture of GUI tests that run the framework's panels for real
// (alerts, file, folder, colour and font panels, each answered through
// OVPanelHookQueue, Cocoa/OVPanelHook.h): each test gets an empty folder of
// its own for the file panels, GTK records none of the chosen files among
// the user's recent files meanwhile, and the test leaves no answer queued
// and no modal window set.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <string>
#include <vector>

class TPanelTest : public testing::Test {
protected:
  void SetUp() override;
  // Checks that no answer is left and no window is modal, then removes the
  // folder and restores the recent-files setting.
  void TearDown() override;

  const std::string& GetFolder() const { return FFolder; }
  // Name in the test's folder.
  std::string Path(const std::string& Name) const { return FFolder + "/" + Name; }
  // A file of one byte in the test's folder.
  void MakeFile(const std::string& Name) const;

private:
  std::string FFolder;
  gboolean FRecentFiles = FALSE;
};

// The texts (column 0) of a combo box's entries, as a file panel's format
// pop-up lists them.
std::vector<std::string> ComboBoxTexts(GtkComboBox* Box);
