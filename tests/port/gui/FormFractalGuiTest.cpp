#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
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
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/FormFractalMouse.h"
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


// The display's pixels as the window shows them, row by row.
std::vector<uint32_t> DisplayPixels(GtkWidget* Toplevel, TControl* Display) {
  GtkWidget* View = OVControl::cast(Display->GetHandle())->view();
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(View, Toplevel, 0, 0, &X, &Y);
  TWindowShot Shot(Toplevel);
  Shot.SaveIfAsked("KX_FRACTAL_WINDOW_SHOT");
  std::vector<uint32_t> Pixels;
  for (int J = 0; J < Display->GetHeight(); ++J)
    for (int I = 0; I < Display->GetWidth(); ++I) Pixels.push_back(Shot.Pixel(X + I, Y + J));
  return Pixels;
}

TEST_F(FormFractalGuiTest, AShiftDragZoomsAndCtrlZShowsTheFirstImageAgain) {
  std::unique_ptr<TFractalForm> Form(CreateForm<TFractalForm>(nullptr));
  TInteractiveFractal* Fractal = Form->GetFractal();
  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  PresentWindow(GTK_WINDOW(Toplevel));
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel)) != FALSE; }));
  auto Done = [&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; };
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo() && Done(); }, std::chrono::seconds(60)));
  PumpUntilIdle();
  TControl* Display = Form->GetDisplay();
  const std::vector<uint32_t> First = DisplayPixels(Toplevel, Display);

  // Upwards with Shift held: a zoom in about the press, at the display's
  // middle where the class library finds it (the content view's
  // coordinates, then the toplevel's).
  GtkWidget* Content = OVControl::cast(Form->GetHandle())->view();
  const TPoint Middle =
      Form->ScreenToClient(Display->ClientToScreen(TPoint{Display->GetWidth() / 2, Display->GetHeight() / 2}));
  int X = 0, Y = 0;
  gtk_widget_translate_coordinates(Content, Toplevel, Middle.X, Middle.Y, &X, &Y);
  GdkWindow* Window = gtk_widget_get_window(Toplevel);
  PutMotionEvent(Window, X, Y, GDK_SHIFT_MASK);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, X, Y, GDK_SHIFT_MASK);
  PutMotionEvent(Window, X, Y - 10, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  PutMotionEvent(Window, X, Y - 40, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(GetMouseMode(), adjPerformingAction);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, X, Y - 40, GDK_SHIFT_MASK | GDK_BUTTON1_MASK);
  PumpUntilIdle();
  EXPECT_EQ(GetMouseMode(), adjNone);
  ASSERT_TRUE(Fractal->GetHistory()->CanUndo());
  EXPECT_EQ(Fractal->GetHistory()->GetCurrent().GetCaption(), "Zoom In");
  ASSERT_TRUE(PumpUntil(Done, std::chrono::seconds(60)));

  PutKeyEvent(Window, GDK_KEY_Control_L, true);
  PutKeyEvent(Window, GDK_KEY_z, true, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_z, false, GDK_CONTROL_MASK);
  PutKeyEvent(Window, GDK_KEY_Control_L, false, GDK_CONTROL_MASK);
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo(); }));
  ASSERT_TRUE(PumpUntil(Done, std::chrono::seconds(60)));
  PumpUntilIdle();
  const std::vector<uint32_t> Again = DisplayPixels(Toplevel, Display);
  ASSERT_EQ(Again.size(), First.size());
  int32_t Different = 0;
  for (size_t I = 0; I < First.size(); ++I)
    if (!RgbNear(Again[I], First[I], 2)) ++Different;
  EXPECT_EQ(Different, 0);
  Form.reset();
}

}  // namespace
