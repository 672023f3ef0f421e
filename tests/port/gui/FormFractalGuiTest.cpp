#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "fractal/FracHistory.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/LoopTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormDocument.h"
#include "ui/FormFractal.h"
#include "ui/UiSetup.h"

// A fractal window loaded from its interface file and definition, shown,
// computing its document's built-in default, and its screenshot.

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
  // Placed in the first place of the cascade on its monitor: the form's
  // bounds are the window's frame.
  TMonitor* Monitor = Form->GetMonitor();
  ASSERT_NE(Monitor, nullptr);
  const TRect Cascade = CascadeDocumentRect(Monitor->GetBoundsRect(), Monitor->GetWorkareaRect(), nullptr);
  const auto Framed = [&] { return ObjectGetRectProp(Form->GetWindowHandle(), prWindowBounds) == Form->GetBoundsRect(); };
  ASSERT_TRUE(PumpUntil([&] { return Framed() && Form->GetBoundsRect() == Cascade; }))
      << Form->GetLeft() << ", " << Form->GetTop() << " " << Form->GetWidth() << " x " << Form->GetHeight();
  // The document-opened message was posted by the creation and comes now.
  ASSERT_TRUE(PumpUntil([&] { return !Fractal->GetHistory()->CanUndo(); }));
  EXPECT_FALSE(Form->UndoItem->GetEnabled());
  EXPECT_FALSE(Fractal->GetModified());
  EXPECT_FALSE(ObjectGetBoolProp(Form->GetWindowHandle(), prWindowModified)) << "no edited mark";
  ASSERT_TRUE(PumpUntil([&] { return Fractal->IsFinished() && Form->GetDrawingProgress() == -1; },
                        std::chrono::seconds(60)));
  Fractal->GetAnimationController().SetAnimate(true);
  PumpUntilIdle();
  Form->UpdateStatusBar();
  EXPECT_EQ(Form->StatusBar->GetPanels()[0]->GetText(), " Completed");
  EXPECT_EQ(Form->DefaultDisplay->GetWidth(), 320);
  EXPECT_EQ(Form->DefaultDisplay->GetHeight(), 240);
  EXPECT_EQ(Form->GetCaption(), Fractal->GetTitle() + " (Animating)");
  // The scroll box fills the client panel (the dock bar on its right).
  EXPECT_EQ(Form->ScrollBox->GetBoundsRect(),
            Rect(0, 0, Form->ClientPanel->GetWidth(), Form->ClientPanel->GetHeight()));

  // The screenshot: the document's image lies exactly on the display
  // control, the scroll box's surround around it, the red marks of animate
  // mode in its corners. The window scale is 1: an image pixel a point.
  PaintAfter(Window, [&] { gtk_widget_queue_draw(Window); });
  const TWindowShot Shot(Window);
  Shot.SaveIfAsked("KX_FRACTALFORM_SHOT");
  ASSERT_NE(Shot.Pixbuf, nullptr);
  int32_t ContentX = 0, ContentY = 0;
  gtk_widget_translate_coordinates(OVControl::cast(Form->GetHandle())->view(), Window, 0, 0, &ContentX, &ContentY);
  const TPoint Origin = Form->DefaultDisplay->ClientToScreen(Point(0, 0));
  const TPoint Content = Form->ClientToScreen(Point(0, 0));
  const int32_t Left = ContentX + Origin.X - Content.X, Top = ContentY + Origin.Y - Content.Y;
  const int32_t Width = 320, Height = 240;
  ASSERT_LE(Top + Height + 3, Shot.H);
  TDirectBitmap* Image = Fractal->GetBitmap();
  for (int32_t Y = 4; Y < Height - 4; Y += 7)
    for (int32_t X = 4; X < Width - 4; X += 7)
      ASSERT_TRUE(RgbNear(ShotColor(Shot.Pixel(Left + X, Top + Y)), Image->GetPixel(X, Y) & 0xFFFFFF, 2))
          << "image pixel " << X << ", " << Y;
  const uint32_t Surround = 0x929292, Red = 0xFF0000;
  for (const TPoint& P : {Point(Left - 3, Top + Height / 2), Point(Left + Width + 2, Top + Height / 2),
                          Point(Left + Width / 2, Top - 3), Point(Left + Width / 2, Top + Height + 2)})
    EXPECT_TRUE(RgbNear(Shot.Pixel(P.X, P.Y), Surround, 2)) << "surround at " << P.X << ", " << P.Y;
  // Each corner's two legs, 48 long and 2 thick, near their far ends.
  for (const TPoint& P :
       {Point(Left + 45, Top), Point(Left + 1, Top + 45), Point(Left + Width - 46, Top + 1),
        Point(Left + Width - 1, Top + 45), Point(Left + 45, Top + Height - 1), Point(Left, Top + Height - 46),
        Point(Left + Width - 46, Top + Height - 2), Point(Left + Width - 2, Top + Height - 46)})
    EXPECT_TRUE(RgbNear(Shot.Pixel(P.X, P.Y), Red, 2)) << "mark at " << P.X << ", " << P.Y;
  Fractal->GetAnimationController().SetAnimate(false);

  // The image following the window with its aspect kept: the window takes
  // the image's aspect, then the image the window's area.
  Form->SetMaintainAspect(true);
  Form->SetResizeWithWindow(true);
  const auto Follows = [&] {
    const TPoint Area = Form->GetClientArea();
    return Framed() && Fractal->GetImageWidth() == Area.X && Fractal->GetImageHeight() == Area.Y;
  };
  ASSERT_TRUE(PumpUntil(Follows));
  EXPECT_LE(std::abs(Fractal->GetImageWidth() * 3 - Fractal->GetImageHeight() * 4), 4)
      << Fractal->GetImageWidth() << " x " << Fractal->GetImageHeight();
  // A new image size: the window fits itself around it, and the image
  // keeps its size in the window's new area.
  Fractal->BeginUpdate();
  Fractal->ChangeImageSize(640, 480);
  Fractal->EndUpdate("Image Size");
  ASSERT_TRUE(PumpUntil([&] {
    return Follows() && Fractal->GetImageWidth() == 640 && Fractal->GetImageHeight() == 480 &&
           Form->DefaultDisplay->GetWidth() == 640 && Form->DefaultDisplay->GetHeight() == 480;
  })) << Fractal->GetImageWidth() << " x " << Fractal->GetImageHeight() << " in " << Form->GetClientArea().X
      << " x " << Form->GetClientArea().Y;
  EXPECT_EQ(Form->GetLeft(), Cascade.Left) << "the place stays";
  EXPECT_EQ(Form->GetTop(), Cascade.Top);
  EXPECT_TRUE(Form->GetResizeWithWindow());
  Form.reset();
}

}  // namespace
