// The formula parameter panel in a shown form: requests made while one
// event is handled come back as posted passes of which only the first reads
// the values, a scroll lays out the rows that entered the view, and a named
// heading shows its bold caption, its line to the right edge and its arrow.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/ControlSet.h"
#include "platform/vcl/ExtCtrls.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/controls/FormGuiTestSupport.h"
#include "ui/AnimCtrls.h"
#include "ui/UiFormulaInterface.h"
#include "ui/UiFormulaInterfaceEditors.h"

namespace {

// Records the request mode each pass found.
class TGuiListsPanel : public TFormulaInterface {
public:
  using TFormulaInterface::TFormulaInterface;
  TParamList* List = nullptr;
  mutable std::vector<uint8_t> Passes;

protected:
  std::vector<TParamList*> SlotParamLists() const override {
    Passes.push_back(GetUpdateMode());
    return {List};
  }
};

class FormulaInterfaceGuiTest : public FormGuiTest {
protected:
  FormulaInterfaceGuiTest() : FormGuiTest("Parameters", 320, 200) {}
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../ui/Resources");
    StartControls();
    StartControlSet();
    StartAnimCtrls();
    StartFormulaInterface();
  }
  static void TearDownTestSuite() {
    EndFormulaInterface();
    EndAnimCtrls();
    FormGuiTest::TearDownTestSuite();
  }
};

}  // namespace

TEST_F(FormulaInterfaceGuiTest, PostedPassesScrollingAndANamedHeading) {
  // A named heading, then 20 floats.
  TParamInfoList Infos;
  auto Heading = std::make_unique<THeadingParamInfo>("h", TSourcePosition{});
  Heading->SetCaption("Bailout");
  Infos.Add(std::move(Heading));
  for (int32_t I = 0; I < 20; ++I) {
    auto Info = std::make_unique<TFloatParamInfo>("f" + std::to_string(I), TSourcePosition{});
    Info->SetCaption("F" + std::to_string(I));
    Infos.Add(std::move(Info));
  }
  TAnimationContainer Container(GetDummyAnimationController());
  TParamList List(&Container);
  List.Build(&Infos);

  auto* Panel = new TGuiListsPanel(Form);
  Panel->List = &List;
  Panel->SetAlign(alClient);
  Panel->SetParent(Form);
  ShowActive();
  PumpUntilIdle();
  Panel->Passes.clear();

  // Three requests in one event: the first pass reads the values, the
  // others only place the rows again.
  Panel->RequestLayout(umValues, nullptr);
  Panel->RequestLayout(umLayout, nullptr);
  Panel->RequestLayout(umLayout, nullptr);
  EXPECT_TRUE(Panel->Passes.empty()) << "nothing before the posted messages arrive";
  ASSERT_TRUE(PumpUntil([&] { return Panel->Passes.size() >= 3; }));
  PumpUntilIdle();
  // The first three passes are the requests'; a window that settles its
  // size afterwards (the scroll bar appearing) may ask for one more layout,
  // never for the values again.
  ASSERT_GE(Panel->Passes.size(), 3u);
  EXPECT_EQ(std::vector<uint8_t>(Panel->Passes.begin(), Panel->Passes.begin() + 3),
            (std::vector<uint8_t>{umValues, umNone, umNone}));
  EXPECT_EQ(std::count(Panel->Passes.begin(), Panel->Passes.end(), uint8_t(umValues)), 1);
  const int32_t Shown = Panel->GetInterfaceCount();
  TParam* LastShown = Panel->GetInterface(Shown - 1)->Current();

  // A scroll by three rows: the rows that entered the view get editors.
  Panel->GetVertScrollBar().SetPosition(72);
  Panel->Perform(WM_VSCROLL, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Panel->GetInterface(Panel->GetInterfaceCount() - 1)->Current() != LastShown; }));
  PumpUntilIdle();
  // The heading's row (of no fixed height) keeps its editor; F0 left.
  EXPECT_EQ(Panel->GetInterface(0)->Current(), List.GetParam(0));
  EXPECT_NE(Panel->GetInterface(1)->Current(), List.GetParam(1));
  Panel->GetVertScrollBar().SetPosition(0);
  Panel->Perform(WM_VSCROLL, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return Panel->GetInterface(0)->Current() == List.GetParam(0); }));
  PumpUntilIdle();

  // The heading: bold caption, the line from the caption to the right edge,
  // the arrow (expanded: pointing down).
  auto* Row = dynamic_cast<THeadingInterface*>(Panel->GetInterface(0));
  ASSERT_NE(Row, nullptr);
  EXPECT_EQ(Row->CaptionLabel->GetFont().GetStyle() & fsBold, fsBold);
  EXPECT_EQ(Row->CaptionLabel->GetCaption(), "Bailout");
  EXPECT_EQ(Row->Bevel->GetLeft() + Row->Bevel->GetWidth(), Panel->GetClientWidth() - 4);
  EXPECT_EQ(Row->GetFoldButton()->GetImageIndex(), 1);
  Form->Invalidate();
  PumpUntilIdle();
  TWindowShot Shot(Toplevel());
  Shot.SaveIfAsked("KX_FORMULA_INTERFACE_SHOT");
  ASSERT_NE(Shot.Pixbuf, nullptr);
  const TPoint Ground = InWindow(Panel, Panel->GetClientWidth() - 10, Row->Bevel->GetTop() + 4);
  const uint32_t Background = Shot.Pixel(Ground.X, Ground.Y);
  const auto InkIn = [&](TControl* Control, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
    for (int32_t Y = Y0; Y < Y1; ++Y)
      for (int32_t X = X0; X < X1; ++X) {
        const TPoint P = InWindow(Panel, Control->GetLeft() + X, Control->GetTop() + Y);
        if (!RgbNear(Shot.Pixel(P.X, P.Y), Background, 24)) return true;
      }
    return false;
  };
  EXPECT_TRUE(InkIn(Row->GetFoldButton(), 2, 2, 14, 14)) << "the arrow";
  EXPECT_TRUE(InkIn(Row->CaptionLabel, 0, 0, Row->CaptionLabel->GetWidth(), Row->CaptionLabel->GetHeight()))
      << "the caption";
  const int32_t Middle = Row->Bevel->GetWidth() / 2;
  EXPECT_TRUE(InkIn(Row->Bevel, Middle - 2, 0, Middle + 2, 2)) << "the line";
}
