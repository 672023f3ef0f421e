#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "Cocoa/OVWindow.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "fractal/FracHistory.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/UiSetup.h"

// A fractal window loaded from its interface file and definition, shown,
// computing its document's built-in default.

namespace {

class FormFractalGuiTest : public testing::Test {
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
        MakeConfigManager<TUIConfigManager>("com.korvexalinth.fractalform.gui/", "Korvexalinth 2.0", 2, false));
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    // A small image that the window does not follow: the display takes it.
    TFractalConfiguration* Config = GetConfigManager()->GetFractal();
    Config->DefaultWidth = 320;
    Config->DefaultHeight = 240;
    GetUIConfigManager()->GetFractalConfig()->ResizeWithWindow = false;
  }
  void TearDown() override {
    PumpUntilIdle();
    if (FMadeApplication) FreeApplication();
    SetConfigManager(nullptr);
  }
  TTempConfigHome Home;

private:
  bool FMadeApplication = false;
};

TEST_F(FormFractalGuiTest, ANewWindowComputesItsDefaultAfterTheOpenedMessageLeftNoUndoStep) {
  std::unique_ptr<TFractalForm> Form(CreateForm<TFractalForm>(nullptr));
  TInteractiveFractal* Fractal = Form->GetFractal();
  ASSERT_NE(Fractal, nullptr);
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  // The document-opened message was posted by the creation and comes now.
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo(); }));
  EXPECT_FALSE(Form->UndoItem->GetEnabled());
  EXPECT_FALSE(Fractal->GetModified());
  ASSERT_TRUE(PumpUntil([&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; },
                        std::chrono::seconds(60)));
  Fractal->GetAnimationController().SetAnimate(true);
  PumpUntilIdle();
  Form->UpdateStatusBar();
  EXPECT_EQ(Form->StatusBar->GetPanels()[0]->GetText(), " Completed");
  EXPECT_EQ(Form->DefaultDisplay->GetWidth(), 320);
  EXPECT_EQ(Form->DefaultDisplay->GetHeight(), 240);
  EXPECT_EQ(Form->GetCaption(), Fractal->GetTitle() + " (Animating)");
  Fractal->GetAnimationController().SetAnimate(false);
  Form.reset();
}

}  // namespace
