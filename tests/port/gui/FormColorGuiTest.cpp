#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVPanelHook.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/TrackBar.h"
#include "general/GenSetup.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/FormColor.h"
#include "ui/UiSetup.h"

// The colour dialog loaded from its shipped interface file and definition:
// its state after loading, the ramps on the screen, the deferred repaint
// while it shows, the opacity row's two heights, and the plain chooser run
// modally with the colour panel answered.

namespace {

// A class-library colour (red in the low byte) as a screenshot's RGB word.
uint32_t ColorGuiRgb(TColor Color) { return ((Color & 0xFF) << 16) | (Color & 0xFF00) | ((Color >> 16) & 0xFF); }

// Records the interior each ramp was last painted in, then paints it as the
// dialog does.
struct TColorGuiRamps : TObject {
  TColorForm* Form = nullptr;
  TRect Red, Opacity;
  void PaintRed(TObject* Sender, TCanvas& Canvas, const TRect& R) {
    Red = R;
    Form->RGBTrackBarPaintInterior(Sender, Canvas, R);
  }
  void PaintOpacity(TObject* Sender, TCanvas& Canvas, const TRect& R) {
    Opacity = R;
    Form->OpacityTrackBarPaintInterior(Sender, Canvas, R);
  }
};

// The plain chooser's run: once its window is active, Choose with the panel
// queued to answer Answer, then Return.
struct TColorGuiChooser : TObject {
  TTimer* Timer = nullptr;
  int32_t Answer = 0;
  bool OpacityRowShown = true;
  bool Previewing = true;
  void Tick(TObject*) {
    auto* Form = dynamic_cast<TColorForm*>(Screen->GetActiveForm());
    if (Form == nullptr || !gtk_window_is_active(OVWindowGetGtkWindow(Form->GetWindowHandle()))) return;
    Timer->SetEnabled(false);
    OpacityRowShown = Form->OpacityTrackBar->GetVisible();
    Previewing = Form->GetPreview();
    OVPanelAnswer Panel;
    Panel.Kind = pkColorPanel;
    Panel.Button = OVPanelOK;
    Panel.Color = Answer;
    OVPanelHookQueue(std::move(Panel));
    Form->ChooseButton->Click();
    GdkWindow* Input = gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle())));
    PutKeyEvent(Input, GDK_KEY_Return, true);
    PutKeyEvent(Input, GDK_KEY_Return, false);
  }
};

class FormColorGuiTest : public PortWindowGuiTest {
protected:
  FormColorGuiTest() : PortWindowGuiTest("color") {}
};

}  // namespace

TEST_F(FormColorGuiTest, LoadsPaintsItsRampsAndChoosesWithOrWithoutTheOpacityRow) {
  std::unique_ptr<TColorForm> Form(CreateForm<TColorForm>(nullptr));
  EXPECT_EQ(Form->GetName(), "ColorForm");
  for (TAdvTrackBar* Slider : {Form->RedTrackBar, Form->GreenTrackBar, Form->BlueTrackBar, Form->HueTrackBar,
                               Form->SatTrackBar, Form->LumTrackBar})
    EXPECT_EQ(Slider->GetPosition(), 0) << Slider->GetName();
  EXPECT_EQ(Form->OpacityTrackBar->GetPosition(), 255);
  EXPECT_EQ(Form->HueTrackBar->GetMax(), 359);
  EXPECT_EQ(Form->GetOpacity(), 255);
  EXPECT_TRUE(Form->PreviewButton->GetDown());
  EXPECT_TRUE(Form->PreviewItem->GetChecked());
  EXPECT_EQ(Form->PopupMenu->GetItems()->GetCount(), 8);
  EXPECT_EQ(Form->GetClientHeight(), 254);

  TColorGuiRamps Ramps;
  Ramps.Form = Form.get();
  Form->RedTrackBar->OnPaintInterior = TPaintInteriorEvent(&Ramps, &TColorGuiRamps::PaintRed);
  Form->OpacityTrackBar->OnPaintInterior = TPaintInteriorEvent(&Ramps, &TColorGuiRamps::PaintOpacity);
  // Before showing the sliders follow at once.
  Form->SetColor(0x808080);
  EXPECT_EQ(Form->RedTrackBar->GetPosition(), 128);
  EXPECT_EQ(Form->LumTrackBar->GetPosition(), Form->GetHSLValue() >> 24);

  Form->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Toplevel)) != FALSE; }));
  ASSERT_TRUE(PumpUntil([&] { return Ramps.Red.Width() > 0 && Ramps.Opacity.Width() > 0; }));
  PumpUntilIdle();
  const auto InWindow = [&](TAdvTrackBar* Slider, int32_t X, int32_t Y) {
    int WX = 0, WY = 0;
    gtk_widget_translate_coordinates(OVControl::cast(Form->Panel->GetHandle())->view(), Toplevel, Slider->GetLeft() + X,
                                     Slider->GetTop() + Y, &WX, &WY);
    return Point(WX, WY);
  };
  {
    TWindowShot Shot(Toplevel);
    Shot.SaveIfAsked("KX_COLOR_SHOT");
    ASSERT_NE(Shot.Pixbuf, nullptr);
    // Red ramp: the leftmost and rightmost interior columns differ in red
    // only (the thumb stands in the middle).
    const TRect& R = Ramps.Red;
    const int32_t Y = (R.Top + R.Bottom) / 2;
    const TPoint Left = InWindow(Form->RedTrackBar, R.Left, Y), Right = InWindow(Form->RedTrackBar, R.Right - 1, Y);
    EXPECT_TRUE(RgbNear(Shot.Pixel(Left.X, Left.Y), 0x008080, 8)) << std::hex << Shot.Pixel(Left.X, Left.Y);
    EXPECT_TRUE(RgbNear(Shot.Pixel(Right.X, Right.Y), 0xFE8080, 8)) << std::hex << Shot.Pixel(Right.X, Right.Y);
    // Opacity ramp: its first columns show the checker's grey band, then
    // its white one, with the colour mixed in by the column's opacity (the
    // thumb stands at the right end).
    const TRect& O = Ramps.Opacity;
    TColorChannels Grey;
    Grey.SetColor(0x808080);
    const int32_t OY = (O.Top + O.Bottom) / 2;
    for (int32_t Column : {O.Left + 2, O.Left + 10, O.Left + 18}) {
      const TPoint P = InWindow(Form->OpacityTrackBar, Column, OY);
      const uint32_t Want = ColorGuiRgb(ColorRampColor(Grey, ccOpacity, Column, O.Left, O.Right));
      EXPECT_TRUE(RgbNear(Shot.Pixel(P.X, P.Y), Want, 8)) << Column << ": " << std::hex << Shot.Pixel(P.X, P.Y);
    }
    const TPoint GreyBand = InWindow(Form->OpacityTrackBar, O.Left + 2, OY);
    const TPoint WhiteBand = InWindow(Form->OpacityTrackBar, O.Left + 10, OY);
    EXPECT_FALSE(RgbNear(Shot.Pixel(GreyBand.X, GreyBand.Y), Shot.Pixel(WhiteBand.X, WhiteBand.Y), 24));
  }

  // While showing, the sliders follow only once the redraw timer fired.
  Form->SetColor(0x0000FF);
  EXPECT_EQ(Form->RedTrackBar->GetPosition(), 128);
  EXPECT_EQ(Form->ColorBox->GetColor(), 0x0000FFu);
  EXPECT_TRUE(PumpUntil([&] { return Form->RedTrackBar->GetPosition() == 255; }));
  EXPECT_EQ(Form->GreenTrackBar->GetPosition(), 0);

  // Without the opacity row: 203 high, and randomize keeps the opacity.
  Form->SetOpacity(77);
  Form->SetOpacityEnabled(false);
  EXPECT_EQ(Form->GetClientHeight(), 203);
  EXPECT_FALSE(Form->OpacityTrackBar->GetVisible());
  EXPECT_EQ(Form->GetConstraints().GetMinHeight(), Form->GetHeight());
  EXPECT_EQ(Form->GetConstraints().GetMaxHeight(), Form->GetHeight());
  GtkWidget* Content = OVControl::cast(Form->GetHandle())->view();
  EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_height(Content) == 203; }));
  bool Handled = false;
  Form->FormShortCut(ShortCut('R', TShiftState{ssCtrl}), Handled);
  EXPECT_TRUE(Handled);
  Form->RandomizeButton->Click();
  EXPECT_EQ(Form->GetOpacity(), 77);
  Form->SetOpacityEnabled(true);
  EXPECT_EQ(Form->GetClientHeight(), 254);
  EXPECT_TRUE(PumpUntil([&] { return gtk_widget_get_allocated_height(Content) == 254; }));
  Form->Hide();
  Form.reset();

  // The plain chooser: no opacity row, no preview; the panel's colour taken
  // and confirmed with Return.
  TColorGuiChooser Chooser;
  TTimer Timer(nullptr);
  Chooser.Timer = &Timer;
  Chooser.Answer = 0x336699;
  Timer.SetInterval(5);
  Timer.SetOnTimer(TNotifyEvent(&Chooser, &TColorGuiChooser::Tick));
  EXPECT_EQ(ChooseColor(0x102030), 0x336699u);
  EXPECT_FALSE(Chooser.OpacityRowShown);
  EXPECT_FALSE(Chooser.Previewing);
}
