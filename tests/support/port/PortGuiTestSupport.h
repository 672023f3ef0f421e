#pragma once
// The fixture of GUI tests of the program's windows: the suite starts the
// class library and the windowing port, with the interface files in the
// bundle; each test gets a fresh home and a user-interface configuration
// manager of its own, named after the suite ("com.korvexalinth.<Id>.gui/"),
// and with WithApplication an application object (made for the test when
// there is none, freed after it). After each test the events are processed
// and every panel answer a test queued must have been taken.
// A suite that needs more modules (the control set) hands their start and
// end to StartPort and EndPort in its own SetUpTestSuite and
// TearDownTestSuite; a suite's SetUp and TearDown call the fixture's first
// and last.

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Cocoa/OVPanelHook.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiSetup.h"

// A suite's start and end (also for suites that keep their own settings).
// Modules (the control set) start after the class library, before the
// windowing port, and end in between too.
inline void StartPort(void (*StartModules)() = nullptr) {
  StartClassLibrary();
  if (StartModules != nullptr) StartModules();
  StartWindowingPort();
  InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../port/Resources");
}
inline void EndPort(void (*EndModules)() = nullptr) {
  EndWindowingPort();
  if (EndModules != nullptr) EndModules();
  EndClassLibrary();
}

class PortWindowGuiTest : public testing::Test {
protected:
  explicit PortWindowGuiTest(std::string Id, bool WithApplication = false)
      : FId(std::move(Id)), FWithApplication(WithApplication) {}

  static void SetUpTestSuite() { StartPort(); }
  static void TearDownTestSuite() { EndPort(); }

  void SetUp() override {
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth." + FId + ".gui/", "Korvexalinth 2.0", 2, false));
    // Fractal windows draw through the processor's display: the test
    // program is no bundle with the OpenGL display's shaders, and a window
    // that tried would tell the user so in an alert. A test of the OpenGL
    // display switches it on with its bundle in place.
    GetUIConfigManager()->GetFractalConfig()->OpenGL = false;
    FMadeApplication = FWithApplication && Application == nullptr;
    if (FMadeApplication) CreateApplication();
  }
  void TearDown() override {
    PumpUntilIdle();
    EXPECT_EQ(OVPanelHookPendingCount(), 0u) << "a queued panel answer was never taken";
    OVPanelHookClear();
    if (FMadeApplication) {
      FreeApplication();
      PumpUntilIdle();
    }
    SetConfigManager(nullptr);
  }

  TTempConfigHome Home;

private:
  std::string FId;
  bool FWithApplication;
  bool FMadeApplication = false;
};
