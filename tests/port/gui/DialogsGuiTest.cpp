#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindow.h"
#include "fractal/FracGradient.h"
#include "general/GenSetup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/platform/vcl/ModalRunTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "controls/AdvCtrls.h"
#include "ui/FormAbout.h"
#include "ui/FormExport.h"
#include "ui/FormFullScreen.h"
#include "ui/FormGradientAdjust.h"
#include "ui/FormRandomize.h"
#include "ui/UiSetup.h"

// The gradient adjust, randomize and export options dialogs, the about box
// and the full-screen window loaded from their shipped interface files and
// definitions: what they show after loading, read back from the toolkit, a
// modal run that Escape ends, and the full screen as the server shows it.

namespace {

GtkWidget* DialogsGuiView(TControl* Control) { return OVControl::cast(Control->GetHandle())->view(); }

// Runs Form modally; once its window is the active one, Look runs and
// Escape is put on the window's queue.
class TDialogsGuiEscape : public TModalRunWhenActive {
public:
  TDialogsGuiEscape(TCustomForm* Form, std::function<void()> Look)
      : TModalRunWhenActive(Form, [Form, Look = std::move(Look)] {
          Look();
          GdkWindow* Input = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle())));
          PutKeyEvent(Input, GDK_KEY_Escape, true);
          PutKeyEvent(Input, GDK_KEY_Escape, false);
        }) {}
};

class DialogsGuiTest : public PortWindowGuiTest {
protected:
  DialogsGuiTest() : PortWindowGuiTest("dialogs") {}
};

}  // namespace

TEST_F(DialogsGuiTest, TheAdjustDialogOpensOnItsFirstPageAndEscapeCancels) {
  TGradient Gradient(nullptr);
  const std::string Before = Gradient.SaveToText("Default");
  std::unique_ptr<TGradientAdjustForm> Form(CreateForm<TGradientAdjustForm>(nullptr, &Gradient));
  GtkNotebook* Pages = GTK_NOTEBOOK(DialogsGuiView(Form->PageControl));
  EXPECT_EQ(gtk_notebook_get_nth_page(Pages, gtk_notebook_get_current_page(Pages)), DialogsGuiView(Form->RGBTab));
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(DialogsGuiView(Form->PreserveCheck))));
  EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(DialogsGuiView(Form->SelectCheck))));
  struct TRange {
    TUpDown* UpDown;
    int32_t Min, Max;
  };
  for (const TRange& R : {TRange{Form->RedUpDown, -100, 100}, TRange{Form->HueUpDown, -180, 180},
                          TRange{Form->LumUpDown, -100, 100}, TRange{Form->BrightnessUpDown, -100, 100}}) {
    EXPECT_EQ(R.UpDown->GetMin(), R.Min) << R.UpDown->GetName();
    EXPECT_EQ(R.UpDown->GetMax(), R.Max) << R.UpDown->GetName();
  }
  EXPECT_EQ(Form->GammaTrackBar->GetMax(), 100);
  EXPECT_EQ(Form->GammaTrackBar->GetPosition(), 50);

  TDialogsGuiEscape Run(Form.get(), [&] {
    // A change in the preview, which the cancel takes back.
    Form->BrightnessTrackBar->SetPosition(-100);
    EXPECT_EQ(Gradient.GetColorItems()->GetNode(0)->GetColor() & 0xFFFFFF, 0u);
  });
  EXPECT_EQ(Run.Run(), mrCancel);
  EXPECT_EQ(Gradient.SaveToText("Default"), Before);
  EXPECT_FALSE(Gradient.IsPreviewing());
}

TEST_F(DialogsGuiTest, TheRandomizeDialogsRangesHoldTheirWholeDefaults) {
  TGradient Gradient(nullptr);
  std::unique_ptr<TRandomizeForm> Form(CreateForm<TRandomizeForm>(nullptr, &Gradient));
  EXPECT_EQ(Form->MaximumNumberUpDown->GetMax(), 400);
  EXPECT_EQ(Form->MinimumNumberUpDown->GetMin(), 1);
  EXPECT_EQ(Form->HueMaximumUpDown->GetMax(), 359);
  EXPECT_EQ(Form->HueMaximumUpDown->GetPosition(), 359);
  EXPECT_EQ(Form->OpacMaximumUpDown->GetPosition(), 255);
  EXPECT_EQ(Form->HueMaximumInput->GetText(), "359");
  // Opened already randomized, within the default count.
  const int32_t Count = Gradient.GetColorItems()->GetCount();
  EXPECT_GE(Count, 4);
  EXPECT_LE(Count, 10);
  EXPECT_TRUE(Gradient.IsPreviewing());
  EXPECT_FALSE(Form->OpacMinimumInput->GetEnabled()) << "the opacity list is inactive";
  Form->Close();
}

TEST_F(DialogsGuiTest, ThePanelsOfAPhotoshopExportStackWithoutAGapAboveTheButtons) {
  std::unique_ptr<TExportForm> Form(CreateForm<TExportForm>(nullptr));
  ASSERT_EQ(Form->CompressorInput->GetItems().GetCount(), 1);
  EXPECT_EQ(Form->CompressorInput->GetItems()[0], "(Uncompressed)");
  Form->SetOptions(GetExportFormatInfo(efPhotoshop).Options);
  Form->GetSettings()->SaveLayers = true;
  Form->GetSettings()->SaveTransparency = false;
  TDialogsGuiEscape Run(Form.get(), [&] {
    GtkAllocation Buttons, Options;
    gtk_widget_get_allocation(DialogsGuiView(Form->ButtonPanel), &Buttons);
    gtk_widget_get_allocation(DialogsGuiView(Form->OptionsPanel), &Options);
    EXPECT_EQ(Options.y, 0);
    EXPECT_EQ(Buttons.y, Options.y + Options.height) << "OK and Cancel right below the options";
    EXPECT_EQ(Buttons.y + Buttons.height, Form->GetClientHeight()) << "at the window's bottom";
    GtkWidget* Transparency = DialogsGuiView(Form->TransparencyCheck);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Transparency)));
    EXPECT_FALSE(gtk_widget_get_sensitive(Transparency));
  });
  EXPECT_EQ(Run.Run(), mrCancel);
  // A cancelled run still stores what the controls showed.
  EXPECT_TRUE(Form->GetSettings()->SaveTransparency);
}

TEST_F(DialogsGuiTest, TheAboutBoxIsADialogWithItsTimerAndTheServersCaption) {
  SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.dialogs.gui/", "Korvexalinth 2.0", 2, true));
  std::unique_ptr<TAboutForm> Form(CreateForm<TAboutForm>(nullptr));
  // The definition's borderless window became a dialog's inside the
  // construction: its create handler runs right after loading.
  EXPECT_EQ(Form->GetBorderStyle(), bsDialog);
  EXPECT_EQ(Form->GetFormStyle(), fsStayOnTop);
  EXPECT_EQ(Form->GetPosition(), poScreenCenter);
  const std::string Caption = Form->GetCaption();
  ASSERT_GE(Caption.size(), 7u);
  EXPECT_EQ(Caption.substr(Caption.size() - 7), " Server");
  EXPECT_TRUE(Form->CloseTimer->GetEnabled());
  EXPECT_EQ(Form->CloseTimer->GetInterval(), 1500u);
  // The picture fills the window with one pixel cut at each edge.
  EXPECT_EQ(Form->Image->GetLeft(), -1);
  EXPECT_EQ(Form->GetClientWidth(), Form->Image->GetPicture().GetWidth() - 2);
}

TEST_F(DialogsGuiTest, TheFullScreenShowsTheImageCentredInBlack) {
  TMonitor* Monitor = Screen->GetMonitor(0);
  ASSERT_NE(Monitor, nullptr);
  const TRect Bounds = Monitor->GetBoundsRect();
  ASSERT_EQ(Bounds.Width(), 1280) << "the kit's display";
  ASSERT_EQ(Bounds.Height(), 1024);
  std::unique_ptr<TFullScreenForm> Form(CreateForm<TFullScreenForm>(nullptr));
  // Over the whole monitor, as the fractal window's command makes it: the
  // window's frame and the form's size.
  ObjectSetRectProp(Form->GetWindowHandle(), prWindowBounds, Bounds);
  Form->SetBounds(Bounds.Left, Bounds.Top, Bounds.Width(), Bounds.Height());
  // The picture a fractal window would lend: left half red, right half blue.
  const uint32_t Red = 0x2020D0, Blue = 0xD02020;  // the class library's 0xBBGGRR
  auto* Image = new TImage(Form.get());
  Image->SetParent(Form->Display);
  Image->SetAlign(alClient);
  TBitmap& Picture = Image->GetPicture().GetBitmap();
  Picture.SetSize(640, 480);
  Picture.GetCanvas().FillRect(Rect(0, 0, 320, 480), Red);
  Picture.GetCanvas().FillRect(Rect(320, 0, 640, 480), Blue);
  Form->SetImageSize(640, 480);
  EXPECT_EQ(Form->Display->GetBoundsRect(), Rect(320, 272, 960, 752));
  Form->Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Window);
  TWindowShot Shot(Window);
  Shot.SaveIfAsked("KX_FULLSCREEN_SHOT");
  ASSERT_EQ(Shot.W, 1280);
  ASSERT_EQ(Shot.H, 1024);
  // Black all round the image, up to its edges.
  for (const auto& [X, Y] : {std::pair{2, 2}, {1277, 1021}, {319, 500}, {960, 500}, {640, 271}, {640, 752}})
    EXPECT_TRUE(RgbNear(Shot.Pixel(X, Y), 0x000000, 8)) << X << "," << Y << ": " << std::hex << Shot.Pixel(X, Y);
  // The image's own pixels inside, each half where it belongs.
  for (const auto& [X, Y] : {std::pair{320, 272}, {500, 500}, {639, 751}})
    EXPECT_TRUE(RgbNear(Shot.Pixel(X, Y), ShotColor(Red), 8)) << X << "," << Y << ": " << std::hex << Shot.Pixel(X, Y);
  for (const auto& [X, Y] : {std::pair{640, 272}, {800, 500}, {959, 751}})
    EXPECT_TRUE(RgbNear(Shot.Pixel(X, Y), ShotColor(Blue), 8)) << X << "," << Y << ": " << std::hex << Shot.Pixel(X, Y);
  Form->Hide();
}
