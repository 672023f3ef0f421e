// The timeline view and its ruler in a shown window: the paint follows the
// scrolled document (bars where the geometry puts them after scrolling both
// ways), and the ruler above repaints with the view's horizontal scroll.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVControl.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

namespace {

// A container row whose keys span frames 20 .. 60.
class TGuiSpanNode : public TTimelineNode, public IAnimatedRange {
public:
  TGuiSpanNode() : TTimelineNode(0) {}
  std::string GetCaption() override { return "span"; }
  IAnimatedRange* GetRange() override { return this; }
  void ClearKeys() override {}
  int32_t GetFirstKeyFrame() override { return 20; }
  int32_t GetLastKeyFrame() override { return 60; }
  void ScaleKeys(int32_t, int32_t, int32_t, int32_t) override {}
};

// The screenshot's 0xRRGGBB of a colour of the class library.
uint32_t ShotRgb(TColor Color) {
  const uint32_t C = static_cast<uint32_t>(ColorToRGB(Color));
  return ((C & 0xFF) << 16) | (C & 0xFF00) | ((C >> 16) & 0xFF);
}

class UiTimelineViewGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void TearDown() override {
    Form.reset();
    PumpUntilIdle();
  }

  // Where client point (X, Y) of Control lies in the window.
  static TPoint InWindow(GtkWidget* Toplevel, TControl* Control, int32_t X, int32_t Y) {
    int32_t WX = 0, WY = 0;
    gtk_widget_translate_coordinates(OVControl::cast(Control->GetHandle())->view(), Toplevel, X, Y, &WX, &WY);
    return TPoint{WX, WY};
  }

  std::unique_ptr<TGuiWindowControl> Form = std::make_unique<TGuiWindowControl>(400, 300);
};

}  // namespace

TEST_F(UiTimelineViewGuiTest, BarsAndRulerFollowTheScrolledAxis) {
  auto* View = new TTimelineView(nullptr);
  View->SetParent(Form.get());
  auto* Ruler = new TTimelineRuler(View);
  Ruler->SetParent(Form.get());
  Ruler->SetBounds(0, 0, 400, 30);
  View->SetBounds(0, 30, 400, 240);
  std::vector<std::unique_ptr<TGuiSpanNode>> Rows;
  View->SetRowHeight(18);
  View->SetFrameCount(100);
  View->SetRowCount(40);
  for (int32_t I = 0; I < 40; ++I) {
    Rows.push_back(std::make_unique<TGuiSpanNode>());
    View->SetRow(I, Rows.back().get());
  }
  Form->ShowActive();
  GtkWidget* Toplevel = Form->Toplevel();
  PaintAfter(Toplevel, [&] {
    View->SetHorizontalPosition(90);
    View->SetVerticalPosition(5 * 18);
  });
  ASSERT_EQ(View->GetHorizontalPosition(), 90);
  ASSERT_EQ(View->GetVerticalPosition(), 90);

  const TWindowShot Shot(Toplevel);
  Shot.SaveIfAsked("KX_TIMELINE_SHOT");
  ASSERT_NE(Shot.Pixbuf, nullptr);
  const auto At = [&](TControl* Control, int32_t X, int32_t Y) {
    const TPoint P = InWindow(Toplevel, Control, X, Y);
    return Shot.Pixel(P.X, P.Y);
  };
  // Row 6 starts at client y 18 after the vertical scroll: its bar from
  // y 22 to 31, frame 20 at client x 120 + 57 - 90.
  const int32_t X20 = View->FrameToClientX(20), X60 = View->FrameToClientX(60);
  ASSERT_EQ(X20, 87);
  EXPECT_TRUE(RgbNear(At(View, X20 - 3, 26), ShotRgb(clBtnShadow), 2)) << "left handle";
  EXPECT_TRUE(RgbNear(At(View, X60 + 1 + 3, 26), ShotRgb(clBtnShadow), 2)) << "right handle";
  EXPECT_TRUE(RgbNear(At(View, (X20 + X60) / 2 + 1, 26), ShotRgb(clBtnFace), 2)) << "body";
  // Frame 1 at client x 30: left of it the outside colour.
  const uint32_t Outside = static_cast<uint32_t>(MixColors(ColorToRGB(clBtnFace), ColorToRGB(clWindow), 128));
  EXPECT_TRUE(RgbNear(At(View, 20, 26), ShotRgb(static_cast<TColor>(Outside)), 2));
  // The same far down and right of the former view, where the toolkit
  // keeps nothing from before the scroll: row 16 at client y 198, right of
  // frame 100 the outside colour again.
  EXPECT_TRUE(RgbNear(At(View, X20 - 3, 206), ShotRgb(clBtnShadow), 2)) << "left handle, row 16";
  EXPECT_TRUE(RgbNear(At(View, X60 + 1 + 3, 206), ShotRgb(clBtnShadow), 2)) << "right handle, row 16";
  const int32_t X100 = View->FrameToClientX(100);
  ASSERT_GT(X100, 310);
  EXPECT_TRUE(RgbNear(At(View, X100 + 10, 206), ShotRgb(static_cast<TColor>(Outside)), 2));
  EXPECT_TRUE(RgbNear(At(View, X100 - 4, 206), ShotRgb(clWindow), 2));
  // The ruler's long tick under frame 1's label, at the same x.
  const uint32_t RulerGround = At(Ruler, 5, 5);
  EXPECT_NE(At(Ruler, View->FrameToClientX(1), 27), RulerGround);
  EXPECT_EQ(At(Ruler, View->FrameToClientX(1) + 1, 27), RulerGround);
}
