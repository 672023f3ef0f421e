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
// definition, shown floating beside a fractal window: the tree's rows are
// the view's, as high as the view's, the ruler above the view.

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

}  // namespace

TEST_F(ToolTimelineGuiTest, TheTreesRowsAreTheViewsRowsAndTheRulerIsAboveTheView) {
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
  GtkScrolledWindow* Scroll = OVControl::cast(Tree.GetHandle())->scrolledWindow();
  ASSERT_NE(Scroll, nullptr);
  GtkPolicyType Horizontal = GTK_POLICY_NEVER, Vertical = GTK_POLICY_NEVER;
  gtk_scrolled_window_get_policy(Scroll, &Horizontal, &Vertical);
  EXPECT_EQ(Horizontal, GTK_POLICY_ALWAYS);
  EXPECT_EQ(Vertical, GTK_POLICY_EXTERNAL);
  // The outline takes the tree's row height (it had none before it had
  // rows).
  EXPECT_GE(Tree.GetDefaultNodeHeight(), 12);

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

  // The tree shows the same rows in the same order, each row as high as
  // the view's (the view follows the height the outline lays out).
  ASSERT_EQ(static_cast<int32_t>(Tree.GetVisibleCount()), View.GetRowCount());
  EXPECT_EQ(Tree.GetText(Window->GetLink()->VisibleNode(Row), NoColumn), "Opacity");
  EXPECT_EQ(ObjectGetRectProp(Tree.GetTableHandle(), prTableRowRect, Row).Top -
                ObjectGetRectProp(Tree.GetTableHandle(), prTableRowRect, 0).Top,
            View.RowTop(Row) - View.RowTop(0));
  // The ruler above the view.
  TTimelineRuler& Ruler = *Window->GetRuler();
  EXPECT_TRUE(Ruler.GetVisible());
  EXPECT_LE(Ruler.ClientToScreen(TPoint{0, Ruler.GetHeight()}).Y, View.ClientToScreen(TPoint{0, 0}).Y);
  EXPECT_EQ(Ruler.ClientToScreen(TPoint{0, 0}).X, View.ClientToScreen(TPoint{0, 0}).X);
}
