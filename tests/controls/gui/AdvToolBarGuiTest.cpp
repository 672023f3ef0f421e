// A document window's tool bar of labelled speed-button groups above a
// roll-up bar, on a display: both on the screen, then a real click on the
// bar's grip rolls it up to its grip and caption. (Grouping, menu, settings
// and rolling without a display: AdvToolBarTest.)

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

namespace {

// The window as the X server shows it, in RGB words (0xRRGGBB).
struct TToolBarGuiShot : TWindowShot {
  using TWindowShot::TWindowShot;
  // Some pixel of the rectangle differs clearly from Background.
  bool AnyDiffers(const TRect& R, uint32_t Background) const {
    for (int Y = R.Top; Y < R.Bottom; ++Y)
      for (int X = R.Left; X < R.Right; ++X) {
        if (!RgbNear(Pixel(X, Y), Background, 60)) return true;
      }
    return false;
  }
};

bool ToolBarGuiNear(uint32_t A, uint32_t B, int Tolerance = 12) { return RgbNear(A, B, Tolerance); }

class AdvToolBarGuiTest : public FormGuiTest {
protected:
  AdvToolBarGuiTest() : FormGuiTest("Tool bar", 360, 240) {}
  static void SetUpTestSuite() {
    StartControls();
    StartAdvButtons();
    RegisterAdvToolBarClasses();
  }
  static void TearDownTestSuite() {
    EndAdvButtons();
    EndAdvCtrls();
  }
};

TEST_F(AdvToolBarGuiTest, AToolBarOfGroupsAndARollUpBarShowAndTheGripRollsTheBarUp) {
  // The tool bar, loaded as a form loads it: two labelled groups.
  auto* ToolBar = new TAdvToolBar(Form);
  ToolBar->SetLoading(true);
  ToolBar->SetBounds(0, 0, 360, 64);
  ToolBar->SetParent(Form);
  std::vector<TAdvSpeedButton*> Buttons;
  const struct {
    const char* Caption;
    int32_t Left;
    int32_t Buttons;
  } Groups[] = {{"File", 8, 2}, {"Zoom", 120, 3}};
  for (const auto& G : Groups) {
    for (int32_t I = 0; I < G.Buttons; ++I) {
      auto* Button = new TAdvSpeedButton(Form);
      Button->SetBounds(G.Left + 28 * I, 4, 26, 26);
      Button->SetCaption(std::to_string(I + 1));
      Button->SetParent(ToolBar);
      Buttons.push_back(Button);
    }
    auto* Label = new TLabel(Form);
    Label->SetAutoSize(false);
    Label->SetCaption(G.Caption);
    Label->SetBounds(G.Left, 40, 28 * G.Buttons, 16);
    Label->SetParent(ToolBar);
  }
  ToolBar->NotifyLoaded();
  ASSERT_EQ(ToolBar->GetItemCount(), 2);
  EXPECT_EQ(ToolBar->GetItem(0)->GetItemControls().size(), 2U);
  EXPECT_EQ(ToolBar->GetItem(1)->GetItemControls().size(), 3U);

  // The roll-up bar: a red section beside the grip.
  auto* Bar = new TAdvBar(Form);
  Bar->SetBounds(0, 80, 360, 120);
  Bar->SetCaption("Colors");
  Bar->SetParent(Form);
  auto* Section = new TPanel(Form);
  Section->SetColor(clRed);
  Section->SetParentBackground(false);
  Section->SetBevelOuter(bvNone);
  Section->SetAlign(alClient);
  Section->SetParent(Bar);
  const int32_t GripWidth = Bar->GetGrip()->GetWidth();
  EXPECT_EQ(Section->GetBoundsRect(), Rect(GripWidth, 0, 360, 120));

  Form->Show();
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(Toplevel()) != FALSE; }));
  PumpUntilIdle();
  const TPoint Red = InWindow(Bar, 200, 60);
  ASSERT_TRUE(PumpUntil([&] {
    TToolBarGuiShot S(Toplevel());
    return S.Pixbuf != nullptr && ToolBarGuiNear(S.Pixel(Red.X, Red.Y), 0xFF0000);
  }));
  {
    TToolBarGuiShot Shot(Toplevel());
    ASSERT_NE(Shot.Pixbuf, nullptr);
    // The grip at the bar's left edge is not covered by the section.
    const TPoint Grip = InWindow(Bar->GetGrip(), 2, 2);
    EXPECT_FALSE(ToolBarGuiNear(Shot.Pixel(Grip.X, Grip.Y), 0xFF0000)) << std::hex << Shot.Pixel(Grip.X, Grip.Y);
    // The labels' captions (drawn by the bar) and the buttons' numbers.
    const uint32_t Face = Shot.Pixel(InWindow(ToolBar, 350, 60).X, InWindow(ToolBar, 350, 60).Y);
    for (int32_t Left : {8, 120}) {
      const TPoint A = InWindow(ToolBar, Left, 40), B = InWindow(ToolBar, Left + 40, 56);
      EXPECT_TRUE(Shot.AnyDiffers(Rect(A.X, A.Y, B.X, B.Y), Face)) << "label at " << Left;
    }
    const TPoint A = InWindow(ToolBar, 8, 4), B = InWindow(ToolBar, 34, 30);
    EXPECT_TRUE(Shot.AnyDiffers(Rect(A.X, A.Y, B.X, B.Y), Face)) << "a button's caption";
  }

  // A real click on the grip.
  GdkWindow* Window = gtk_widget_get_window(Toplevel());
  const TPoint Click = InWindow(Bar->GetGrip(), Bar->GetGrip()->GetWidth() / 2, Bar->GetGrip()->GetHeight() / 2);
  PutButtonEvent(Window, GDK_BUTTON_PRESS, 1, Click.X, Click.Y);
  PutButtonEvent(Window, GDK_BUTTON_RELEASE, 1, Click.X, Click.Y);
  PumpUntilIdle();
  EXPECT_TRUE(Bar->GetRolledUp());
  EXPECT_FALSE(Section->GetVisible());
  EXPECT_EQ(Bar->GetHeight(), Bar->GetGrip()->GetHeight());
  EXPECT_EQ(Bar->GetGrip()->GetHint(), "Show Colors|");
  Form->Invalidate();
  PumpUntilIdle();
  ASSERT_TRUE(PumpUntil([&] {
    TToolBarGuiShot S(Toplevel());
    return S.Pixbuf != nullptr && !ToolBarGuiNear(S.Pixel(Red.X, Red.Y), 0xFF0000);
  }));
  TToolBarGuiShot Shot(Toplevel());
  ASSERT_NE(Shot.Pixbuf, nullptr);
  // The caption beside the grip: the strip holds text right of the grip
  // and nothing red.
  const TPoint From = InWindow(Bar, GripWidth + 2, 0), To = InWindow(Bar, GripWidth + 60, Bar->GetHeight());
  const uint32_t Strip = Shot.Pixel(InWindow(Bar, 340, 1).X, InWindow(Bar, 340, 1).Y);
  EXPECT_FALSE(ToolBarGuiNear(Strip, 0xFF0000));
  EXPECT_TRUE(Shot.AnyDiffers(Rect(From.X, From.Y, To.X, To.Y), Strip)) << "the caption";
}

}  // namespace
