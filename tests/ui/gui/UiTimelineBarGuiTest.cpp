// The timeline bar in a shown window with a float key selected: the curve
// boxes show their pictures, the value edit stands between them and the
// out-curve box keeps 4 pixels off the right edge.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "Cocoa/OVControl.h"
#include "controls/ControlSet.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"
#include "tests/ui/UiTimelineTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiTimelineCtrls.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

namespace {

class UiTimelineBarGuiTest : public TTimelineDocumentFixture {
protected:
  static void SetUpTestSuite() {
    StartApplication();
    StartClassLibrary();
  }
  void TearDown() override {
    Form.reset();
    PumpUntilIdle();
    TTimelineDocumentFixture::TearDown();
  }

  std::unique_ptr<TGuiWindowControl> Form = std::make_unique<TGuiWindowControl>(500, 100);
};

}  // namespace

TEST_F(UiTimelineBarGuiTest, AFloatKeyShowsItsCurvesAroundTheValue) {
  StartControlSet();
  StartAnimCtrls();
  StartTimelineCtrls();
  ASSERT_NE(GetTimelineCurveImages(), nullptr);
  Read(1, LayerSection("L"));
  TFractalTimelineNode Root;
  Root.Bind(Document.get());
  TTimelineNode* Bailout = Root.GetChild(0)->GetChild(4)->GetChild(2);
  ASSERT_EQ(Bailout->GetCaption(), "Bailout");
  auto* Value = dynamic_cast<IAnimatedObject*>(Bailout->GetRange());
  Value->GetKey(Value->AddKey(10))->SetCurveIn(acLinear);
  Bailout->SelectKey(0, true);
  TTimelineView View;
  View.SetRowCount(1);
  View.SetRow(0, Bailout);

  auto* Bar = new TTimelineBar(nullptr);
  Bar->SetParent(Form.get());
  Bar->SetBounds(0, 0, 500, 28);
  Form->ShowActive();
  Bar->Update(View);
  auto* Editor = dynamic_cast<TTimelineFloatEditor*>(Bar->GetEditor());
  ASSERT_NE(Editor, nullptr);
  PumpUntilIdle();

  TAnimationComboBox* In = Editor->GetInCurveBox();
  TAnimationComboBox* Out = Editor->GetOutCurveBox();
  TWinControl* Edit = Editor->GetValueControl();
  EXPECT_EQ(In->GetItemIndex(), acLinear);
  EXPECT_EQ(Out->GetLeft() + Out->GetWidth(), 496);
  EXPECT_EQ(Edit->GetLeft(), In->GetLeft() + In->GetWidth() + 8);
  EXPECT_EQ(Edit->GetLeft() + Edit->GetWidth(), Out->GetLeft() - 8);

  // The in-curve box shows picture 1: somewhere in it the blue of the
  // picture's key mark.
  // The window paints when the server has it: look until it has.
  int32_t WX = -1, WY = -1;
  bool Mark = false;
  int ShotW = 0, ShotH = 0;
  EXPECT_TRUE(PumpUntil([&] {
    // The box has its place in the window once the window laid it out.
    if (!gtk_widget_translate_coordinates(OVControl::cast(In->GetHandle())->view(), Form->Toplevel(), 0, 0, &WX,
                                          &WY))
      return false;
    const TWindowShot Shot(Form->Toplevel());
    Shot.SaveIfAsked("KX_TIMELINE_BAR_SHOT");
    if (Shot.Pixbuf == nullptr) return false;
    ShotW = Shot.W;
    ShotH = Shot.H;
    for (int32_t Y = std::max(0, WY); Y < std::min(Shot.H, WY + In->GetHeight()) && !Mark; ++Y)
      for (int32_t X = std::max(0, WX); X < std::min(Shot.W, WX + In->GetWidth()) && !Mark; ++X)
        Mark = RgbNear(Shot.Pixel(X, Y), 0x0000A0, 24);
    return Mark;
  })) << "box at " << WX << ", " << WY << " in " << ShotW << " x " << ShotH;
  delete Bar;
}
