#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVOwnViews.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Messages.h"
#include "platform/vcl/VclStart.h"
#include "platform/vcl/VirtualTrees.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"

// A string tree on a real outline and a path control in one window: what
// the user sees of a selected cell with and without the focus, the
// repaint posted from another thread, and the path control's writes and
// clicks.

namespace {

// A tree whose outline reloads are counted.
class TTreesGuiTree : public TVirtualStringTree {
public:
  using TVirtualStringTree::TVirtualStringTree;
  using TVirtualStringTree::ItemOf;
  int32_t Reloads = 0;

protected:
  void ReloadOutline() override {
    ++Reloads;
    TVirtualStringTree::ReloadOutline();
  }
};

struct TTreesGuiLog : TObject {
  int32_t Clicks = 0;
  void Text(TBaseVirtualTree*, PVirtualNode Node, TColumnIndex, TVSTTextType, std::string& S) {
    S = "node " + std::to_string(Node->Index);
  }
  // Image 0 normal, 1 selected; no overlay.
  void Image(TBaseVirtualTree*, PVirtualNode, TVTImageKind Kind, TColumnIndex, bool&, int32_t& Index) {
    Index = Kind == ikNormal ? 0 : Kind == ikSelected ? 1 : -1;
  }
  void Click(TObject*) { ++Clicks; }
  // Top-level node 2 starts expanded with two children.
  void InitNode(TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& States) {
    if (Parent == nullptr && Node->Index == 2) {
      States.Include(ivsHasChildren);
      States.Include(ivsExpanded);
    }
  }
  void InitChildren(TBaseVirtualTree*, PVirtualNode, uint32_t& Count) { Count = 2; }
  int32_t Expandings = 0;
  void Expanding(TBaseVirtualTree*, PVirtualNode, bool&) { ++Expandings; }
  std::vector<int32_t> Scrolls;
  void Scroll(TBaseVirtualTree*, int32_t DeltaX, int32_t DeltaY) {
    EXPECT_EQ(DeltaX, 0);
    Scrolls.push_back(DeltaY);
  }
};

// Whether a pixel of the shot in [Left, Right) x [Top, Bottom) is near Rgb.
bool TreesGuiShows(const TWindowShot& Shot, int Left, int Top, int Right, int Bottom, uint32_t Rgb) {
  for (int Y = std::max(Top, 0); Y < std::min(Bottom, Shot.H); ++Y)
    for (int X = std::max(Left, 0); X < std::min(Right, Shot.W); ++X)
      if (RgbNear(Shot.Pixel(X, Y), Rgb, 40)) return true;
  return false;
}

GtkLabel* TreesGuiLabelOf(GtkWidget* Widget) {
  for (GtkWidget* W : WidgetTree(Widget))
    if (GTK_IS_LABEL(W)) return GTK_LABEL(W);
  return nullptr;
}

class VirtualTreesGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }
};

}  // namespace

TEST_F(VirtualTreesGuiTest, ATreeOnAnOutlineAndAPathControlInOneWindow) {
  TTreesGuiLog Log;
  TImageList Images(nullptr);
  Images.SetSize(16, 16);
  for (TColor Color : {clLime, clFuchsia}) {
    TBitmap Cell;
    Cell.SetSize(16, 16);
    Cell.GetCanvas().FillRect(Rect(0, 0, 16, 16), Color);
    Images.Add(Cell, nullptr);
  }
  auto Form = std::make_unique<TGuiWindowControl>(420, 300);
  auto* Tree = new TTreesGuiTree(nullptr);
  Tree->SetBounds(10, 10, 260, 200);
  Tree->SetParent(Form.get());
  Tree->GetFont().SetColor(clRed);
  Tree->SetImages(&Images);
  Tree->OnGetText = TVSTGetTextEvent(&Log, &TTreesGuiLog::Text);
  Tree->OnGetImageIndex = TVTGetImageEvent(&Log, &TTreesGuiLog::Image);
  Tree->OnScroll = TVTScrollEvent(&Log, &TTreesGuiLog::Scroll);
  Tree->OnInitNode = TVTInitNodeEvent(&Log, &TTreesGuiLog::InitNode);
  Tree->OnInitChildren = TVTInitChildrenEvent(&Log, &TTreesGuiLog::InitChildren);
  Tree->OnExpanding = TVTChangingEvent(&Log, &TTreesGuiLog::Expanding);
  Tree->OnCollapsing = TVTChangingEvent(&Log, &TTreesGuiLog::Expanding);
  Tree->SetRootNodeCount(30);
  auto* Path = new TPathControl(nullptr);
  Path->SetBounds(10, 230, 260, 30);
  Path->SetParent(Form.get());
  Path->SetPath("/usr/share");  // before the view exists
  Path->OnClick = TNotifyEvent(&Log, &TTreesGuiLog::Click);
  Form->ShowActive();

  // --- the tree: a selected cell of the focused outline is highlighted and
  // shows the selected image; unfocused, the font's colour and the normal
  // image.
  GtkWidget* Outline = OVControl::cast(Tree->GetTableHandle())->view();
  GtkWidget* Top = Form->Toplevel();
  gtk_widget_grab_focus(Outline);
  Tree->SetSelected(Tree->GetFirst(), true);
  PaintAfter(Outline, [&] { gtk_widget_queue_draw(Outline); });
  ASSERT_TRUE(gtk_widget_has_focus(Outline));
  // Row 0's cell in the window's pixels.
  GdkRectangle Cell{};
  GtkTreePath* Row0 = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_view_get_cell_area(GTK_TREE_VIEW(Outline), Row0, gtk_tree_view_get_column(GTK_TREE_VIEW(Outline), 0), &Cell);
  gtk_tree_path_free(Row0);
  gint BinX = 0, BinY = 0, TopX = 0, TopY = 0;
  gdk_window_get_origin(gtk_tree_view_get_bin_window(GTK_TREE_VIEW(Outline)), &BinX, &BinY);
  gdk_window_get_origin(gtk_widget_get_window(Top), &TopX, &TopY);
  const int Left = BinX - TopX + Cell.x, Y0 = BinY - TopY + Cell.y, Y1 = Y0 + Cell.height;
  // The image sits from 7 points in (|font height| x 7 / 12), the text
  // from 16 + 4 points after it.
  const int ImageEnd = Left + 25, Right = Left + Cell.width;
  const uint32_t HighlightText = ShotColor(ColorToRGB(clHighlightText));
  const uint32_t Red = ShotColor(clRed), Green = ShotColor(clLime), Magenta = ShotColor(clFuchsia);
  {
    const TWindowShot Shot(Top);
    Shot.SaveIfAsked("KX_TREES_SHOT_FOCUSED");
    EXPECT_TRUE(TreesGuiShows(Shot, Left, Y0, ImageEnd, Y1, Magenta));
    EXPECT_FALSE(TreesGuiShows(Shot, Left, Y0, ImageEnd, Y1, Green));
    EXPECT_TRUE(TreesGuiShows(Shot, ImageEnd, Y0, Right, Y1, HighlightText));
    EXPECT_FALSE(TreesGuiShows(Shot, ImageEnd, Y0, Right, Y1, Red));
  }
  PaintAfter(Outline, [&] { gtk_window_set_focus(GTK_WINDOW(Top), nullptr); });
  ASSERT_FALSE(gtk_widget_has_focus(Outline));
  {
    const TWindowShot Shot(Top);
    Shot.SaveIfAsked("KX_TREES_SHOT_UNFOCUSED");
    EXPECT_TRUE(TreesGuiShows(Shot, Left, Y0, ImageEnd, Y1, Green));
    EXPECT_FALSE(TreesGuiShows(Shot, Left, Y0, ImageEnd, Y1, Magenta));
    EXPECT_TRUE(TreesGuiShows(Shot, ImageEnd, Y0, Right, Y1, Red));
    EXPECT_FALSE(TreesGuiShows(Shot, ImageEnd, Y0, Right, Y1, HighlightText));
  }

  // A node that starts expanded is shown open, and the program's collapse
  // closes it, each checked once (starting expanded is no change to check).
  PVirtualNode Open = Tree->GetNextSibling(Tree->GetNextSibling(Tree->GetFirst()));
  ASSERT_TRUE(Tree->GetExpanded(Open));
  EXPECT_NE(OVControlOutlineIsItemExpanded(Tree->GetTableHandle(), Tree->ItemOf(Open)), 0);
  Tree->SetExpanded(Open, false);
  EXPECT_EQ(OVControlOutlineIsItemExpanded(Tree->GetTableHandle(), Tree->ItemOf(Open)), 0);
  EXPECT_FALSE(Tree->GetExpanded(Open));
  EXPECT_EQ(Log.Expandings, 1);

  // A repaint request of another thread arrives as the class library's
  // posted repaint and reloads the outline on the main thread.
  const int32_t Reloads = Tree->Reloads;
  std::thread Other([&] { EXPECT_TRUE(PostMessageRecord(Tree->GetHandle(), CM_INVALIDATE, 0, 0)); });
  Other.join();
  EXPECT_TRUE(PumpUntil([&] { return Tree->Reloads > Reloads; }));

  // The vertical offset is the outline's scroll position (negative below
  // the top); each change runs OnScroll.
  Tree->SetOffsetY(-40);
  EXPECT_TRUE(PumpUntil([&] { return Tree->GetOffsetY() == -40; }));
  EXPECT_EQ(Log.Scrolls, std::vector<int32_t>{-40});

  // --- the path control: the path set before the view was written at its
  // set-up; writes show as the view's rebuilt label.
  GtkWidget* PathView = OVControl::cast(Path->GetHandle())->view();
  EXPECT_EQ(OVPathControlGetPath(PathView), "/usr/share");
  GtkLabel* Label = TreesGuiLabelOf(PathView);
  ASSERT_NE(Label, nullptr);
  gtk_label_set_text(Label, "untouched");
  Path->SetPath("/usr/share");
  EXPECT_STREQ(gtk_label_get_text(Label), "untouched");
  // A component chosen becomes the whole path, then one click.
  OVPathControlChoose(PathView, 1);
  EXPECT_EQ(Path->GetPath(), "/usr");
  EXPECT_EQ(OVPathControlGetPath(PathView), "/usr");
  EXPECT_EQ(Log.Clicks, 1);
  // An action while the view reads no path: the stored path is emptied,
  // nothing is written, still one click.
  OVPathControlSetPath(PathView, "");
  gtk_label_set_text(Label, "untouched");
  Path->GetHandle()->sendEvent(evControlAction);
  EXPECT_EQ(Path->GetPath(), "");
  EXPECT_STREQ(gtk_label_get_text(Label), "untouched");
  EXPECT_EQ(Log.Clicks, 2);

  Form.reset();
}
