// A gradient curve in a shown window picking a colour for the eyedropper:
// the click that ends the pick comes through the toolkit, whether the
// curve's window is the active one or another window is.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "tests/fractal/GradientTestSupport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "ui/UiEyedropper.h"
#include "ui/UiGradientCtrls.h"

namespace {

class TCurveGuiPicks : public TObject {
public:
  void Color(TEyedropAction Action, TColor Color, void*) {
    Lines.push_back(std::to_string(Action) + " " + std::to_string(Color));
  }
  std::vector<std::string> Lines;
};

class UiGradientCtrlsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void TearDown() override {
    GetEyedropper()->Stop();
    Other.reset();
    Form.reset();
    PumpUntilIdle();
  }

  static GtkWindow* WindowOf(TForm* Window) { return OVWindowGetGtkWindow(Window->GetWindowHandle()); }

  // Shows Window at Bounds and waits until it is the active one.
  static void ShowActive(TForm* Window, const TRect& Bounds) {
    ObjectSetRectProp(Window->GetWindowHandle(), prWindowBounds, Bounds);
    Window->Show();
    gtk_window_present(WindowOf(Window));
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(WindowOf(Window)) != FALSE; }));
    PumpUntilIdle();
  }

  // A left click at (X, Y) of the curve, delivered.
  void Click(int32_t X, int32_t Y) {
    GtkWidget* View = OVControl::cast(Curve->GetHandle())->view();
    GtkAllocation A;
    gtk_widget_get_allocation(View, &A);
    const bool Own = gtk_widget_get_has_window(View) != FALSE;
    const double WX = X + (Own ? 0 : A.x), WY = Y + (Own ? 0 : A.y);
    PutButtonEvent(gtk_widget_get_window(View), GDK_BUTTON_PRESS, 1, WX, WY);
    PutButtonEvent(gtk_widget_get_window(View), GDK_BUTTON_RELEASE, 1, WX, WY, GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }

  TGradient Gradient{nullptr};
  std::unique_ptr<TForm> Form, Other;
  TGradientRedCurve* Curve = nullptr;
  TCurveGuiPicks Picks;
};

}  // namespace

// A red curve 426 x 260 points at scale 1: position p lies at x = 13 + p.
TEST_F(UiGradientCtrlsGuiTest, AClickOnTheCurveEndsAColourPickWhicheverWindowIsActive) {
  SetColorNodes(Gradient, {{100, 0xC8C8C8}, {200, 0x000050}, {300, 0x0000C8}}, false);
  Gradient.GetColorItems()->SetActive(true);
  Form.reset(CreateForm<TForm>(nullptr));
  Curve = new TGradientRedCurve(Form.get());
  Curve->SetBounds(10, 10, 426, 260);
  Curve->SetGradient(&Gradient);
  Curve->SetParent(Form.get());
  ShowActive(Form.get(), Rect(100, 100, 560, 400));

  GetEyedropper()->EyedropColor(TEyedropColorEvent(&Picks, &TCurveGuiPicks::Color), nullptr);
  Picks.Lines.clear();
  Click(213, 100);
  EXPECT_EQ(Picks.Lines, std::vector<std::string>{"2 80"}) << "the colour at position 200";
  EXPECT_EQ(Gradient.GetColorItems()->GetNode(1)->GetPosition(), 200) << "a pick edits nothing";
  EXPECT_FALSE(Gradient.GetColorItems()->GetNode(1)->GetSelected());

  // Another window active: the click on the curve's window still picks.
  Other.reset(CreateForm<TForm>(nullptr));
  ShowActive(Other.get(), Rect(600, 100, 800, 300));
  ASSERT_FALSE(gtk_window_is_active(WindowOf(Form.get())));
  GetEyedropper()->EyedropColor(TEyedropColorEvent(&Picks, &TCurveGuiPicks::Color), nullptr);
  Picks.Lines.clear();
  Click(313, 100);
  EXPECT_EQ(Picks.Lines, std::vector<std::string>{"2 200"}) << "the colour at position 300";
}
