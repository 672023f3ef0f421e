#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Cocoa/OVWindow.h"
#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "fractal/FracGradient.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "port/PortStart.h"
#include "tests/support/port/ToolWindowGuiTestSupport.h"
#include "ui/ToolGradient.h"
#include "ui/UiGradientCtrls.h"

// The Gradient tool window loaded from its shipped interface file and
// definition, once for the suite: the curves' messages, the menu, Select
// Color on a gradient of the test's own and the rotation slider's keys.

namespace {

class ToolGradientGuiTest : public ToolWindowGuiSuite<TGradientToolForm> {
protected:
  static void SetUpTestSuite() { StartSuite("gradient"); }
  void TearDown() override {
    SetGradientColorDialogRun(nullptr);
    if (Form != nullptr) Form->SetGradient(nullptr);
    ToolWindowGuiSuite::TearDown();
  }
};

TEST_F(ToolGradientGuiTest, TheLoadedWindowShowsItsGradientAndRunsItsCommands) {
  ASSERT_NE(Form, nullptr);
  EXPECT_EQ(Form->GetName(), "GradientToolForm");
  // The definition's bars, curves and key panel are in place.
  EXPECT_EQ(Form->GetCurve(gctRed)->GetParent(), Form->RGBColorBar);
  EXPECT_EQ(Form->GetCurve(gctLuminance)->GetParent(), Form->HSLColorBar);
  EXPECT_EQ(Form->GetCurve(gctOpacity)->GetParent(), Form->OpacityBar);
  EXPECT_EQ(Form->RGBColorBar->GetCaption(), "Red/Green/Blue");
  EXPECT_EQ(Form->ControlBar->GetCaption(), "Controls");
  EXPECT_EQ(Form->RotationTrackBar->GetHelpContext(), 4219);
  EXPECT_EQ(Form->RedUpDown->GetAssociate(), Form->RedInput);
  EXPECT_EQ(Form->MoreButton->GetMenu(), Form->PopupMenu);
  EXPECT_EQ(Form->GetPopupMenu(), Form->PopupMenu);

  // Without a fractal window, with a gradient, in mask mode.
  EXPECT_EQ(Form->GetCurve(gctGreen)->GetMessage(), "(Disabled because there is no open fractal window)");
  TGradient Gradient(nullptr);
  Form->SetGradient(&Gradient);
  EXPECT_EQ(Form->GetCurve(gctSaturation)->GetMessage(), "");
  Form->SetMaskMode(true);
  EXPECT_EQ(Form->GetCurve(gctGreen)->GetMessage(),
            "(Disabled because mask layers only use the opacity part of the gradient)");
  EXPECT_FALSE(Form->GetCurve(gctRed)->GetEnabled());
  Form->SetMaskMode(false);
  EXPECT_TRUE(Form->GetCurve(gctRed)->GetEnabled());

  // The menu: 30 items; from the More button without insert and delete.
  ASSERT_EQ(Form->PopupMenu->GetItems()->GetCount(), 30);
  Form->PopupMenu->SetPopupComponent(Form->MoreButton);
  Form->PopupMenuPopup(Form->PopupMenu);
  EXPECT_FALSE(Form->InsertItem->GetVisible());
  EXPECT_FALSE(Form->InsertDeleteDivider->GetVisible());
  Form->PopupMenu->SetPopupComponent(Form);
  Form->PopupMenuPopup(Form->PopupMenu);
  EXPECT_TRUE(Form->DeleteItem->GetVisible());
  // The Insert button stays down until it is pressed again.
  Form->InsertButton->Click();
  EXPECT_TRUE(Form->InsertButton->GetDown());
  EXPECT_TRUE(Form->GetCurve(gctHue)->GetInsertMode());
  Form->InsertButton->Click();
  EXPECT_FALSE(Form->InsertButton->GetDown());

  // Select Color: cancelled, the gradient is as before; OK applies.
  TGradientColorItems* Colors = Gradient.GetColorItems();
  Colors->SetActive(true);
  Colors->SelectNone();
  Colors->GetNode(0)->SetSelected(true);
  const uint32_t Original = Colors->GetNode(0)->GetColor() & 0xFFFFFF;
  bool Confirm = false;
  SetGradientColorDialogRun([&](TColorDialogValues& Values, bool, const auto& Preview) {
    Values.Color = 0x00A0B0;
    Preview(Values);
    return Confirm;
  });
  Form->SelectItemClick(nullptr);
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, Original);
  Confirm = true;
  Form->SelectedBox->Click();
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, 0x00A0B0u);

  // The slider's keys: Page Up and Left are exchanged with Page Down and
  // Right before the slider steps (LineSize -1, PageSize 10).
  TTrackBar* Track = Form->RotationTrackBar;
  EXPECT_EQ(Track->GetPosition(), GradientActiveList(Gradient)->GetNormalRotation());
  const int32_t Start = Track->GetPosition();
  Track->Perform(WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(Track->GetPosition(), Start + 10);
  EXPECT_EQ(GradientActiveList(Gradient)->GetNormalRotation(), Start + 10) << "the gradient turned with it";
  Track->Perform(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(Track->GetPosition(), Start + 9);
  Form->SetGradient(nullptr);
}

// Shown where the main window puts it by default (a fraction of the work
// area, its frame smaller than the stored client size asks), every row of
// inputs lies inside the window's content as GTK allocates it, and the
// window lays itself out for that content.
TEST_F(ToolGradientGuiTest, ShownAtItsDefaultPlaceEveryInputRowLiesInsideTheWindow) {
  TToolConfig* Config = Tools->ConfigByClass<TGradientToolForm>();
  ASSERT_NE(Config, nullptr);
  Config->SetFloatingFractions(0, 0.3f, 0.25f, 0.65f);
  Config->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Form->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);
  PumpUntilIdle();
  GtkWidget* Content = gtk_bin_get_child(GTK_BIN(Toplevel));
  ASSERT_NE(Content, nullptr);
  const int ContentHeight = gtk_widget_get_allocated_height(Content);
  EXPECT_EQ(Form->GetClientHeight(), ContentHeight) << "laid out for a client the window does not have";
  EXPECT_LE(Form->ControlBar->GetTop() + Form->ControlBar->GetHeight(), ContentHeight);
  for (TWinControl* Input : {Form->OpacityInput, Form->BlueInput, Form->LuminanceInput}) {
    if (!Input->GetParent()->GetVisible()) continue;
    EXPECT_LE(Form->ControlBar->GetTop() + Input->GetParent()->GetTop() + Input->GetTop() + Input->GetHeight(),
              ContentHeight)
        << Input->GetName();
  }
  Config->Hide();
  PumpUntilIdle();
}

}  // namespace
