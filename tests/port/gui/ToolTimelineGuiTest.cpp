#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/VclStart.h"
#include "port/PortStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/ToolTimeline.h"
#include "ui/UiSetup.h"
#include "ui/UiTimelineCtrls.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

// The Timeline tool window loaded from its shipped interface file and
// definition, shown floating beside a fractal window: the tree's rows and
// the view's rows stand at the same heights on the screen.

namespace {

class ToolTimelineGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() {
    InstallBundleResources(std::string(KX_TEST_DATA_DIR) + "/../../controls/Resources");
    StartApplication();
    StartPort([] {
      StartAdvCtrls();
      StartAdvButtons();
    });
    Home = new TTempConfigHome();
    Engines = new TIdleCalculateEngines();
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.timeline.gui/", "Korvexalinth 2.0", 2, false));
    Tools = new TToolManager(nullptr);
  }
  static void TearDownTestSuite() {
    GetFractalManager()->SetActiveForm(nullptr);
    delete Tools;
    Tools = nullptr;
    PumpUntilIdle();
    SetConfigManager(nullptr);
    delete Engines;
    delete Home;
    EndPort([] {
      EndAdvButtons();
      EndAdvCtrls();
    });
  }
  void TearDown() override {
    GetFractalManager()->SetActiveForm(nullptr);
    Fractal.reset();
    PumpUntilIdle();
  }

  static inline TTempConfigHome* Home = nullptr;
  static inline TIdleCalculateEngines* Engines = nullptr;
  static inline TToolManager* Tools = nullptr;
  std::unique_ptr<TFractalForm> Fractal;
};

// The screen y of the top of the tree's visible row Row (the outline's row
// rectangle, in the document of its scroll view).
int32_t TimelineGuiTreeRowTop(TBaseVirtualTree& Tree, int32_t Row) {
  const TRect Rect = ObjectGetRectProp(Tree.GetTableHandle(), prTableRowRect, Row);
  return Tree.ClientToScreen(TPoint{0, Rect.Top + Tree.GetOffsetY()}).Y;
}

}  // namespace

TEST_F(ToolTimelineGuiTest, TheTreesOpacityRowStandsBesideTheViewsRow) {
  TToolConfig* Config = Tools->RegisterTool<TTimelineToolForm>();
  auto* Window = dynamic_cast<TTimelineToolForm*>(Config->GetForm());
  ASSERT_NE(Window, nullptr);
  Fractal.reset(CreateForm<TFractalForm>(nullptr));
  GetFractalManager()->SetActiveForm(Fractal.get());
  Config->SetFloatingBounds(Rect(100, 100, 700, 460));
  Config->Show();
  WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle())));
  PumpUntilIdle();

  TVirtualStringTree& Tree = *Window->Tree;
  TTimelineView& View = *Window->GetView();
  // As loaded: no header, no columns, one root node, the horizontal bar
  // always there and no vertical one.
  EXPECT_FALSE(ObjectGetBoolProp(Tree.GetTableHandle(), prTableShowHeader));
  EXPECT_EQ(Tree.GetHeader().GetColumns().GetCount(), 0);
  EXPECT_EQ(Tree.GetRootNodeCount(), 1u);
  EXPECT_EQ(ObjectGetIntegerProp(Tree.GetHandle(), prScrollBars), 1);
  EXPECT_FALSE(ObjectGetBoolProp(Tree.GetHandle(), prScrollAutoHide));

  // The first layer expanded, its opacity keyed through the window.
  PVirtualNode Layer = Tree.GetFirstChild(Tree.GetFirst());
  ASSERT_NE(Layer, nullptr);
  Tree.SetExpanded(Layer, true);
  int32_t Row = -1;
  for (int32_t I = 0; I < View.GetRowCount() && Row < 0; ++I)
    if (View.GetRow(I)->GetCaption() == "Opacity") Row = I;
  ASSERT_GE(Row, 0);
  Window->InsertButton->Click();
  const int32_t Y = View.RowTop(Row) + View.GetRowHeight() / 2;
  View.MouseDown(mbLeft, {}, View.FrameToClientX(2), Y);
  View.MouseUp(mbLeft, {}, View.FrameToClientX(2), Y);
  ASSERT_EQ(View.GetRow(Row)->GetCaption(), "Opacity");
  ASSERT_EQ(dynamic_cast<IAnimatedObject*>(View.GetRow(Row)->GetRange())->GetKeyCount(), 1);
  PumpUntilIdle();

  // The tree shows the same rows in the same order, at the same heights.
  ASSERT_EQ(static_cast<int32_t>(Tree.GetVisibleCount()), View.GetRowCount());
  EXPECT_EQ(Tree.GetText(Window->GetLink()->VisibleNode(Row), NoColumn), "Opacity");
  EXPECT_EQ(TimelineGuiTreeRowTop(Tree, Row), View.ClientToScreen(TPoint{0, View.RowTop(Row)}).Y);
  EXPECT_EQ(TimelineGuiTreeRowTop(Tree, 0), View.ClientToScreen(TPoint{0, View.RowTop(0)}).Y);
  // The ruler above the view.
  TTimelineRuler& Ruler = *Window->GetRuler();
  EXPECT_TRUE(Ruler.GetVisible());
  EXPECT_LE(Ruler.ClientToScreen(TPoint{0, Ruler.GetHeight()}).Y, View.ClientToScreen(TPoint{0, 0}).Y);
  EXPECT_EQ(Ruler.ClientToScreen(TPoint{0, 0}).X, View.ClientToScreen(TPoint{0, 0}).X);
}
