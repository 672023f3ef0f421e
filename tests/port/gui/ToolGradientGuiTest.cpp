#include <gtest/gtest.h>

#include <memory>
#include <string>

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
#include "tests/support/port/PortGuiTestSupport.h"
#include "ui/ToolGradient.h"
#include "ui/UiGradientCtrls.h"

// The Gradient tool window loaded from its shipped interface file and
// definition, once for the suite: the curves' messages, the menu, Select
// Color on a gradient of the test's own and the rotation slider's keys.

namespace {

class ToolGradientGuiTest : public PortWindowGuiTest {
protected:
  ToolGradientGuiTest() : PortWindowGuiTest("gradient") {}
  static void SetUpTestSuite() {
    // The resource manager and the application: the roll-up bars load their
    // grips from the bundle.
    StartApplication();
    StartPort();
  }
  void SetUp() override {
    PortWindowGuiTest::SetUp();
    Tools = std::make_unique<TToolManager>(nullptr);
    Window = dynamic_cast<TGradientToolForm*>(Tools->RegisterTool<TGradientToolForm>()->GetForm());
  }
  void TearDown() override {
    SetGradientColorDialogRun(nullptr);
    if (Window != nullptr) Window->SetGradient(nullptr);
    PumpUntilIdle();
    Tools.reset();
    PortWindowGuiTest::TearDown();
  }
  std::unique_ptr<TToolManager> Tools;
  TGradientToolForm* Window = nullptr;
};

TEST_F(ToolGradientGuiTest, TheLoadedWindowShowsItsGradientAndRunsItsCommands) {
  ASSERT_NE(Window, nullptr);
  EXPECT_EQ(Window->GetName(), "GradientToolForm");
  // The definition's bars, curves and key panel are in place.
  EXPECT_EQ(Window->GetCurve(gctRed)->GetParent(), Window->RGBColorBar);
  EXPECT_EQ(Window->GetCurve(gctLuminance)->GetParent(), Window->HSLColorBar);
  EXPECT_EQ(Window->GetCurve(gctOpacity)->GetParent(), Window->OpacityBar);
  EXPECT_EQ(Window->RGBColorBar->GetCaption(), "Red/Green/Blue");
  EXPECT_EQ(Window->ControlBar->GetCaption(), "Controls");
  EXPECT_EQ(Window->RotationTrackBar->GetHelpContext(), 4219);
  EXPECT_EQ(Window->RedUpDown->GetAssociate(), Window->RedInput);
  EXPECT_EQ(Window->MoreButton->GetMenu(), Window->PopupMenu);
  EXPECT_EQ(Window->GetPopupMenu(), Window->PopupMenu);

  // Without a fractal window, with a gradient, in mask mode.
  EXPECT_EQ(Window->GetCurve(gctGreen)->GetMessage(), "(Disabled because there is no open fractal window)");
  TGradient Gradient(nullptr);
  Window->SetGradient(&Gradient);
  EXPECT_EQ(Window->GetCurve(gctSaturation)->GetMessage(), "");
  Window->SetMaskMode(true);
  EXPECT_EQ(Window->GetCurve(gctGreen)->GetMessage(),
            "(Disabled because mask layers only use the opacity part of the gradient)");
  EXPECT_FALSE(Window->GetCurve(gctRed)->GetEnabled());
  Window->SetMaskMode(false);
  EXPECT_TRUE(Window->GetCurve(gctRed)->GetEnabled());

  // The menu: 30 items; from the More button without insert and delete.
  ASSERT_EQ(Window->PopupMenu->GetItems()->GetCount(), 30);
  Window->PopupMenu->SetPopupComponent(Window->MoreButton);
  Window->PopupMenuPopup(Window->PopupMenu);
  EXPECT_FALSE(Window->InsertItem->GetVisible());
  EXPECT_FALSE(Window->InsertDeleteDivider->GetVisible());
  Window->PopupMenu->SetPopupComponent(Window);
  Window->PopupMenuPopup(Window->PopupMenu);
  EXPECT_TRUE(Window->DeleteItem->GetVisible());
  // The Insert button stays down until it is pressed again.
  Window->InsertButton->Click();
  EXPECT_TRUE(Window->InsertButton->GetDown());
  EXPECT_TRUE(Window->GetCurve(gctHue)->GetInsertMode());
  Window->InsertButton->Click();
  EXPECT_FALSE(Window->InsertButton->GetDown());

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
  Window->SelectItemClick(nullptr);
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, Original);
  Confirm = true;
  Window->SelectedBox->Click();
  EXPECT_EQ(Colors->GetNode(0)->GetColor() & 0xFFFFFF, 0x00A0B0u);

  // The slider's keys: Page Up and Left are exchanged with Page Down and
  // Right before the slider steps (LineSize -1, PageSize 10).
  TTrackBar* Track = Window->RotationTrackBar;
  EXPECT_EQ(Track->GetPosition(), GradientActiveList(Gradient)->GetNormalRotation());
  const int32_t Start = Track->GetPosition();
  Track->Perform(WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(Track->GetPosition(), Start + 10);
  EXPECT_EQ(GradientActiveList(Gradient)->GetNormalRotation(), Start + 10) << "the gradient turned with it";
  Track->Perform(WM_KEYDOWN, VK_LEFT, 0);
  EXPECT_EQ(Track->GetPosition(), Start + 9);
  Window->SetGradient(nullptr);
}

}  // namespace
