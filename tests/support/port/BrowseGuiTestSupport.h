#pragma once
// The fixture of the file browser's window tests: PortWindowGuiTest with an
// application object, and a temporary folder, Library, for the test's files
// (with its trailing "/"), made before each test and removed with
// everything in it after the test's windows and application have gone. By
// default Library is the parameter files' folder, so a new browser starts
// in it with its default settings.

#include <gtk/gtk.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <utility>

#include "Cocoa/OVWindow.h"
#include "general/GenSetup.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormBrowse.h"

class BrowseWindowGuiTest : public PortWindowGuiTest {
protected:
  // Id names the settings ("com.korvexalinth.<Id>.gui/") and the temporary
  // folder ("kx<Id>.XXXXXX").
  explicit BrowseWindowGuiTest(const std::string& Id, bool ParameterLibrary = true)
      : PortWindowGuiTest(Id, true), FFolderPrefix("kx" + Id), FParameterLibrary(ParameterLibrary) {}

  void SetUp() override {
    PortWindowGuiTest::SetUp();
    std::string Template = (std::filesystem::temp_directory_path() / (FFolderPrefix + ".XXXXXX")).string();
    Library = std::string(mkdtemp(Template.data())) + "/";
    if (FParameterLibrary) GetUIConfigManager()->GetFolder()->SetFolder(foParameters, Library);
  }
  void TearDown() override {
    PortWindowGuiTest::TearDown();
    std::error_code Ignored;
    std::filesystem::remove_all(Library, Ignored);
  }

  // The top-level GTK window of a browser.
  static GtkWidget* Toplevel(const TBrowseForm& Browser) {
    return GTK_WIDGET(OVWindowGetGtkWindow(Browser.GetWindowHandle()));
  }

  std::string Library;

private:
  std::string FFolderPrefix;
  bool FParameterLibrary;
};
