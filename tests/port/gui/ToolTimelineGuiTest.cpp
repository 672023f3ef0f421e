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
#include "tests/support/port/ToolWindowGuiTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/ToolTimeline.h"
#include "ui/UiSetup.h"
#include "ui/UiTimelineCtrls.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

// The Timeline tool window loaded from its shipped interface file and
// definition, shown floating beside a fractal window: the tree's rows are
// the view's, at the same heights on screen however either is scrolled,
// the ruler above the view.

namespace {

class ToolTimelineGuiTest : public ToolWindowGuiTest {
protected:
  static void SetUpTestSuite() { StartToolWindowSuite("timeline"); }
};

}  // namespace

TEST_F(ToolTimelineGuiTest, TheTreesRowsStandBesideTheViewsAndScrollWithThem) {
  TToolConfig* Config = Tools->RegisterTool<TTimelineToolForm>();
  auto* Window = dynamic_cast<TTimelineToolForm*>(Config->GetForm());
  ASSERT_NE(Window, nullptr);
  Fractal.reset(CreateForm<TFractalForm>(nullptr));
  GetFractalManager()->SetActiveForm(Fractal.get());
  // Low enough that the expanded rows do not fit.
  Config->SetFloatingBounds(Rect(100, 100, 700, 330));
  Config->Show();
  GtkWidget* Toplevel = GTK_WIDGET(OVWindowGetGtkWindow(Window->GetWindowHandle()));
  WaitForFramedWindow(Toplevel);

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
  ASSERT_EQ(static_cast<int32_t>(Tree.GetVisibleCount()), View.GetRowCount());
  EXPECT_EQ(Tree.GetText(Window->GetLink()->VisibleNode(Row), NoColumn), "Opacity");

  // Where a row's top stands in the window: the outline's row rectangle is
  // in its content (the tree view's tree coordinates), the view's row top
  // in its client area (the scroll view's visible part).
  GtkWidget* Outline = gtk_bin_get_child(GTK_BIN(Scroll));
  ASSERT_TRUE(GTK_IS_TREE_VIEW(Outline));
  GtkScrolledWindow* ViewScroll = OVControl::cast(View.GetHandle())->scrolledWindow();
  ASSERT_NE(ViewScroll, nullptr);
  auto InWindow = [Toplevel](GtkWidget* Widget, int32_t Top) {
    int X = 0, Y = 0;
    EXPECT_TRUE(gtk_widget_translate_coordinates(Widget, Toplevel, 0, Top, &X, &Y));
    return Y;
  };
  auto TreeRowTop = [&](int32_t I) {
    int X = 0, Y = 0;
    gtk_tree_view_convert_tree_to_widget_coords(GTK_TREE_VIEW(Outline), 0,
                                                ObjectGetRectProp(Tree.GetTableHandle(), prTableRowRect, I).Top, &X, &Y);
    return InWindow(Outline, Y);
  };
  auto ViewRowTop = [&](int32_t I) { return InWindow(GTK_WIDGET(ViewScroll), View.RowTop(I)); };
  EXPECT_EQ(TreeRowTop(0), ViewRowTop(0));
  EXPECT_EQ(TreeRowTop(Row), ViewRowTop(Row));
  // The ruler above the view, over its client area.
  TTimelineRuler& Ruler = *Window->GetRuler();
  EXPECT_TRUE(Ruler.GetVisible());
  EXPECT_LE(Ruler.ClientToScreen(TPoint{0, Ruler.GetHeight()}).Y, View.ClientToScreen(TPoint{0, 0}).Y);
  EXPECT_EQ(Ruler.ClientToScreen(TPoint{0, 0}).X, View.ClientToScreen(TPoint{0, 0}).X);
  EXPECT_EQ(Ruler.GetWidth(), View.GetClientWidth());

  // The layer collapsed and laid out, then expanded again and at once,
  // before the outline's next frame, the view scrolled by the program to
  // its last row: the tree goes there too, on screen.
  Tree.SetExpanded(Layer, false);
  PumpUntilIdle();
  Tree.SetExpanded(Layer, true);
  const int32_t Last = View.GetRowCount() - 1;
  ASSERT_GT(View.RowTop(Last) + View.GetRowHeight(), View.GetClientHeight()) << "the rows all fit";
  View.SetVerticalPosition(View.RowTop(Last));
  const int32_t Position = View.GetVerticalPosition();
  // The two show as much of their rows (each has its horizontal bar), so
  // the end of the view's range is the end of the tree's.
  EXPECT_EQ(gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(Scroll)),
            gtk_adjustment_get_page_size(gtk_scrolled_window_get_vadjustment(ViewScroll)));
  EXPECT_EQ(Tree.GetOffsetY(), -Position);
  EXPECT_EQ(ObjectGetIntegerProp(Tree.GetHandle(), prScrollY), Position);
  PumpUntilIdle();
  EXPECT_EQ(View.GetVerticalPosition(), Position);
  EXPECT_EQ(TreeRowTop(Row), ViewRowTop(Row));
  EXPECT_EQ(TreeRowTop(Last), ViewRowTop(Last));

  // The tree scrolled as the user does (its scroll view moves, the scroll
  // event follows) takes the view along.
  ObjectSetIntegerProp(Tree.GetHandle(), prScrollY, View.GetRowHeight());
  PumpUntilIdle();
  ASSERT_EQ(Tree.GetOffsetY(), -View.GetRowHeight());
  EXPECT_EQ(View.GetVerticalPosition(), View.GetRowHeight());
  EXPECT_EQ(TreeRowTop(Row), ViewRowTop(Row));
}
