#pragma once
// The fixture of GUI tests of tool windows that live for a whole suite: the
// suite starts the program as far as tool windows need it (the bundle's
// resources, the application, the control set and the windowing port), a
// fresh home, engines that calculate nothing, an animation step timer that
// never ticks, a user-interface configuration manager named after the suite
// ("com.korvexalinth.<Id>.gui/"), optionally the main window (whose image
// lists the tool windows borrow) and the tool manager. ToolWindowGuiSuite
// also makes the suite's one window of class T there. After each test the
// animation stops, no fractal window is active any more and the test's own
// fractal window is freed.
//
// A suite declares its own SetUpTestSuite that calls StartToolWindowSuite
// (or ToolWindowGuiSuite's StartSuite); the fixture's TearDownTestSuite
// ends what that made.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvTools.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/FormMain.h"
#include "ui/UiAnimation.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"

// A step timer that never ticks: the tests look at the statuses only.
class TToolWindowGuiStillTimer : public IAnimationStepTimer {
public:
  uint32_t GetInterval() const override { return 50; }
};
inline std::unique_ptr<IAnimationStepTimer> MakeToolWindowGuiStillTimer(uint32_t, const TNotifyEvent&) {
  return std::make_unique<TToolWindowGuiStillTimer>();
}

class ToolWindowGuiTest : public testing::Test {
protected:
  // Id names the settings' domain; with MainWindow the main window is made
  // before the tool manager.
  static void StartToolWindowSuite(const std::string& Id, bool MainWindow = false) {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartPort([] {
      StartAdvCtrls();
      StartAdvButtons();
    });
    Home = new TTempConfigHome();
    Engines = new TIdleCalculateEngines();
    FormerTimer = SetAnimationStepTimerMaker(&MakeToolWindowGuiStillTimer);
    SetConfigManager(
        MakeConfigManager<TUIConfigManager>("com.korvexalinth." + Id + ".gui/", "Korvexalinth 2.0", 2, false));
    if (MainWindow) Main = Application->CreateForm<TMainForm>();
    Tools = new TToolManager(nullptr);
  }
  static void TearDownTestSuite() {
    GetAnimationManager()->Stop();
    GetFractalManager()->SetActiveForm(nullptr);
    delete Tools;
    Tools = nullptr;
    delete Main;
    Main = nullptr;
    PumpUntilIdle();
    SetConfigManager(nullptr);
    SetAnimationStepTimerMaker(FormerTimer);
    FormerTimer = nullptr;
    delete Engines;
    Engines = nullptr;
    delete Home;
    Home = nullptr;
    EndPort([] {
      EndAdvButtons();
      EndAdvCtrls();
    });
  }
  void TearDown() override {
    GetAnimationManager()->Stop();
    GetFractalManager()->SetActiveForm(nullptr);
    Fractal.reset();
    PumpUntilIdle();
  }

  // A fractal window titled Title, made the active one; with a Caption its
  // active layer is named so first.
  TFractalForm* ActivateFractal(const std::string& Title, const std::string& Caption = std::string()) {
    Fractal.reset(CreateForm<TFractalForm>(nullptr));
    TInteractiveFractal* Document = Fractal->GetFractal();
    Document->SetTitle(Title);
    if (!Caption.empty()) {
      Document->BeginUpdate();
      Document->GetActiveItem()->SetCaption(Caption);
      Document->EndUpdate();
    }
    GetFractalManager()->SetActiveForm(Fractal.get());
    return Fractal.get();
  }

  static inline TTempConfigHome* Home = nullptr;
  static inline TIdleCalculateEngines* Engines = nullptr;
  static inline TAnimationStepTimerMaker FormerTimer = nullptr;
  static inline TMainForm* Main = nullptr;
  static inline TToolManager* Tools = nullptr;
  std::unique_ptr<TFractalForm> Fractal;
};

// The suite's one window of class T, made by StartSuite after the start.
template <class T>
class ToolWindowGuiSuite : public ToolWindowGuiTest {
protected:
  static void StartSuite(const std::string& Id, bool MainWindow = false) {
    StartToolWindowSuite(Id, MainWindow);
    Form = static_cast<T*>(Tools->RegisterTool<T>()->GetForm());
  }
  static void TearDownTestSuite() {
    Form = nullptr;
    ToolWindowGuiTest::TearDownTestSuite();
  }

  static inline T* Form = nullptr;
};
