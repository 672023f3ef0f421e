#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/vcl/CheckLst.h"
#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/StdCtrlsListBox.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"

// The list controls on real tables, outlines and image browsers: what the
// views ask (only the visible rows, children only when opened), owner
// drawing, selection both ways, the check box veto, style switches, the
// sort indicator, and what the user sees.

namespace {

class TListsGuiForm : public TGuiWindowControl {
public:
  TListsGuiForm() : TGuiWindowControl(400, 300) {}
};

GtkWidget* ListsGuiView(const TCustomTableControl& Control) {
  return OVControl::cast(Control.GetTableHandle())->view();
}

// Pumps until the table control's view painted after Change.
template <class F>
void ListsGuiPaintAfter(const TCustomTableControl& Control, F Change) {
  PaintAfter(ListsGuiView(Control), Change);
}

void ListsGuiRepaint(const TCustomTableControl& Control) {
  ListsGuiPaintAfter(Control, [&] { gtk_widget_queue_draw(ListsGuiView(Control)); });
}

// The tree view's widget drawn into an RGB image (0xRRGGBB words).
std::vector<uint32_t> ListsGuiShot(GtkWidget* View, int& W, int& H) {
  const TWidgetShot Shot(View);
  Shot.SaveIfAsked("KX_LISTS_SHOT");
  W = Shot.W;
  H = Shot.H;
  return Shot.Pixels();
}

// Row Row's rectangle in the tree view's widget coordinates.
GdkRectangle ListsGuiRowInWidget(GtkTreeView* View, int Row) {
  GtkTreePath* Path = gtk_tree_path_new_from_indices(Row, -1);
  GdkRectangle Area{};
  gtk_tree_view_get_background_area(View, Path, nullptr, &Area);
  gtk_tree_path_free(Path);
  gint WX = 0, WY = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(View, Area.x, Area.y, &WX, &WY);
  Area.x = WX;
  Area.y = WY;
  return Area;
}

// A press and release of button 1 at X of row Row (widget coordinates).
void ListsGuiClickRow(GtkTreeView* View, int Row, int X, guint State) {
  const GdkRectangle Area = ListsGuiRowInWidget(View, Row);
  gint BX = 0, BY = 0;
  gtk_tree_view_convert_widget_to_bin_window_coords(View, Area.x + X, Area.y + Area.height / 2, &BX, &BY);
  GdkWindow* Bin = gtk_tree_view_get_bin_window(View);
  PutButtonEvent(Bin, GDK_BUTTON_PRESS, 1, BX, BY, State);
  PutButtonEvent(Bin, GDK_BUTTON_RELEASE, 1, BX, BY, State | GDK_BUTTON1_MASK);
  PumpUntilIdle();
}

class TListsGuiLog : public TObject {
public:
  std::vector<int32_t> DataRows;
  std::vector<std::string> Seen;
  std::vector<int32_t> Drawn;
  std::vector<TRect> DrawnRects;
  bool AllowCheck = true;
  int32_t Clicks = 0;
  void Data(TObject*, TListItem* Item) {
    DataRows.push_back(Item->GetIndex());
    Item->SetCaption("row " + std::to_string(Item->GetIndex()));
    Item->GetSubItems().Add("sub " + std::to_string(Item->GetIndex()));
  }
  void Expanding(TObject*, TTreeNode* Node, bool& Allow) {
    Seen.push_back("expanding " + Node->GetText());
    if (Node->GetCount() == 0)
      for (const char* S : {"child 1", "child 2"}) Node->GetOwner()->AddChild(Node, S);
    Allow = true;
  }
  void Changed(TObject*, TTreeNode* Node) { Seen.push_back("change " + (Node ? Node->GetText() : std::string("-"))); }
  void DrawItem(TWinControl* Control, int32_t Index, const TRect& R, TOwnerDrawState State) {
    Drawn.push_back(Index);
    DrawnRects.push_back(R);
    TCanvas& Canvas = static_cast<TListBox*>(Control)->GetCanvas();
    Canvas.GetBrush().SetColor(Index == 1 ? TColor(0x0000FF) : State.Contains(odSelected) ? clHighlight : clWindow);
    Canvas.FillRect(R);
  }
  void Click(TObject*) { ++Clicks; }
  void ColumnClick(TObject*, TListColumn* Column) { Seen.push_back("column " + Column->GetCaption()); }
  void Editing(TObject*, TListItem* Item, bool& Allow) {
    Seen.push_back("editing " + Item->GetCaption());
    Allow = Item->GetCaption() != "locked";
  }
  void Edited(TObject*, TListItem* Item, std::string& S) {
    Seen.push_back("edited " + Item->GetCaption() + " to " + S);
    S += "!";
  }
  void ClickingCheck(TObject*, bool& Allow) {
    Seen.push_back("clicking");
    Allow = AllowCheck;
  }
};

// A list box that paints a strip of its own over the standard background,
// as a list with a gutter does.
class TListsGuiGutterBox : public TListBox {
public:
  using TListBox::TListBox;
  int32_t Erased = 0;

protected:
  void WMEraseBkgnd(TMessage& Message) override {
    TListBox::WMEraseBkgnd(Message);
    ++Erased;
    auto* Canvas = TCanvas::FindCanvas(reinterpret_cast<const void*>(Message.WParam));
    ASSERT_NE(Canvas, nullptr);
    Canvas->FillRect(Rect(0, 0, 6, 2000), TColor(0x00FF00));
  }
};

class ListsGuiTest : public testing::Test {
protected:
  static void SetUpTestSuite() { StartClassLibrary(); }
  static void TearDownTestSuite() { EndClassLibrary(); }

  void SetUp() override { Form = std::make_unique<TListsGuiForm>(); }
  void TearDown() override { Form.reset(); }

  template <class T>
  T* Make(int32_t Left, int32_t Top, int32_t Width, int32_t Height) {
    auto* Control = new T(nullptr);
    Control->SetBounds(Left, Top, Width, Height);
    Control->SetParent(Form.get());
    return Control;
  }

  TListsGuiLog Log;
  std::unique_ptr<TListsGuiForm> Form;
};

TEST_F(ListsGuiTest, OwnerDataListAsksOnlyItsVisibleRowsOnce) {
  auto* View = Make<TListView>(10, 10, 360, 220);
  View->SetViewStyle(vsReport);
  View->GetColumns().BeginUpdate();
  View->GetColumns().Add()->SetCaption("Name");
  TListColumn* Second = View->GetColumns().Add();
  Second->SetCaption("Detail");
  Second->SetAutoSize(true);
  View->GetColumns().EndUpdate();
  View->SetOwnerData(true);
  View->OnData = TLVOwnerDataEvent(&Log, &TListsGuiLog::Data);
  View->GetItems().SetCount(100000);
  Form->ShowActive();
  ListsGuiRepaint(*View);
  ASSERT_FALSE(Log.DataRows.empty());
  const int32_t RowHeight = ObjectGetIntegerProp(View->GetTableHandle(), prTableRowHeight);
  ASSERT_GT(RowHeight, 0);
  // The rows the view shows, those it cuts, and the few it paints beyond.
  const int32_t Visible = 220 / RowHeight + 5;
  EXPECT_LT(*std::max_element(Log.DataRows.begin(), Log.DataRows.end()), Visible);
  EXPECT_EQ(std::set<int32_t>(Log.DataRows.begin(), Log.DataRows.end()).size(), Log.DataRows.size())
      << "a row was asked twice";
  // A repaint asks every cell again, and gets them from memory.
  const size_t Asked = Log.DataRows.size();
  ListsGuiRepaint(*View);
  EXPECT_EQ(Log.DataRows.size(), Asked);
  // Rows the program changed are asked again when drawn.
  View->UpdateItems(0, 1);
  ListsGuiRepaint(*View);
  EXPECT_EQ(Log.DataRows.size(), Asked + 2);
  EXPECT_EQ(View->GetItems()[3]->GetSubItems()[0], "sub 3");
  // Scrolling to the bottom asks the rows there, not those between.
  Log.DataRows.clear();
  ListsGuiPaintAfter(*View, [&] { View->GetItems()[99999]->MakeVisible(false); });
  ASSERT_FALSE(Log.DataRows.empty());
  EXPECT_GT(*std::min_element(Log.DataRows.begin(), Log.DataRows.end()), 99999 - Visible - 5);
  View->ScrollToTop();
  PumpUntilIdle();
  EXPECT_EQ(View->GetScrollOffset().Y, 0);
}

TEST_F(ListsGuiTest, TheSortIndicatorFollowsTheSortColumn) {
  auto* View = Make<TListView>(10, 10, 360, 200);
  View->SetViewStyle(vsReport);
  for (const char* S : {"A", "B", "C"}) View->GetColumns().Add()->SetCaption(S);
  View->GetItems().Add()->SetCaption("x");
  Form->ShowActive();
  auto* Tree = GTK_TREE_VIEW(ListsGuiView(*View));
  ASSERT_EQ(gtk_tree_view_get_n_columns(Tree), 3U);
  EXPECT_TRUE(gtk_tree_view_get_headers_visible(Tree));
  EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(Tree, 2)), "C");
  // The indicator of each column: 0 none, 1 ascending, 2 descending.
  auto Indicators = [&] {
    std::vector<int> Result;
    for (int I = 0; I < 3; ++I) {
      GtkTreeViewColumn* Column = gtk_tree_view_get_column(Tree, I);
      Result.push_back(!gtk_tree_view_column_get_sort_indicator(Column)                        ? 0
                       : gtk_tree_view_column_get_sort_order(Column) == GTK_SORT_ASCENDING ? 1
                                                                                               : 2);
    }
    return Result;
  };
  View->SetSortColumn(2, lsiAscending);
  EXPECT_EQ(Indicators(), (std::vector<int>{0, 0, 1}));
  View->SetSortColumn(2, lsiDescending);
  EXPECT_EQ(Indicators(), (std::vector<int>{0, 0, 2}));
  View->SetSortColumn(0, lsiAscending);
  EXPECT_EQ(Indicators(), (std::vector<int>{1, 0, 0}));
  EXPECT_EQ(ObjectGetIntegerProp(View->GetTableHandle(), prTableHighlightedColumn), 0);
  View->SetSortColumn(-1, lsiAscending);
  EXPECT_EQ(Indicators(), (std::vector<int>{0, 0, 0}));
  // A click on a header reaches OnColumnClick with its column.
  View->OnColumnClick = TLVColumnClickEvent(&Log, &TListsGuiLog::ColumnClick);
  gtk_tree_view_column_clicked(gtk_tree_view_get_column(Tree, 1));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"column B"}));
  // Headers hidden and shown again.
  View->SetShowColumnHeaders(false);
  EXPECT_FALSE(gtk_tree_view_get_headers_visible(Tree));
}

TEST_F(ListsGuiTest, SwitchingBetweenReportAndIconStyleKeepsTheItems) {
  auto* View = Make<TListView>(10, 10, 360, 240);
  TImageList Images(nullptr);
  Images.SetSize(32, 32);
  TBitmap Strip;
  Strip.SetSize(64, 32);
  Strip.GetCanvas().FillRect(Rect(0, 0, 64, 32), TColor(0x00AA00));
  Images.Add(Strip, nullptr);
  View->SetLargeImages(&Images);
  View->SetViewStyle(vsReport);
  View->SetMultiSelect(true);
  View->GetColumns().Add()->SetCaption("Name");
  for (const char* S : {"one", "two", "three"}) {
    TListItem* Item = View->GetItems().Add();
    Item->SetCaption(S);
    Item->SetImageIndex(1);
  }
  View->GetItems()[1]->SetSelected(true);
  Form->ShowActive();
  ListsGuiRepaint(*View);
  EXPECT_TRUE(GTK_IS_TREE_VIEW(ListsGuiView(*View)));
  View->SetViewStyle(vsIcon);
  ASSERT_NE(View->GetTableHandle(), nullptr);
  GtkWidget* Grid = ListsGuiView(*View);
  ASSERT_TRUE(OVImageGridIsGrid(Grid));
  ListsGuiRepaint(*View);
  EXPECT_EQ(View->GetItems().GetCount(), 3);
  EXPECT_EQ(OVImageGridSelection(Grid), (std::vector<int64_t>{1}));
  EXPECT_EQ(OVControlTableItemAtPos(View->GetTableHandle(), 5, 5), 0);
  EXPECT_GT(OVImageGridConversionCount(Grid), 0U);  // the images came
  // A click on the third item in icon style selects it for the list view.
  View->SetItemIndex(2);
  EXPECT_EQ(OVImageGridSelection(Grid), (std::vector<int64_t>{2}));
  View->SetViewStyle(vsReport);
  auto* Tree = GTK_TREE_VIEW(ListsGuiView(*View));
  ListsGuiRepaint(*View);
  EXPECT_EQ(View->GetItems()[2]->GetCaption(), "three");
  EXPECT_TRUE(ObjectGetBoolProp(View->GetTableHandle(), prTableRowSelected, 2));
  EXPECT_FALSE(ObjectGetBoolProp(View->GetTableHandle(), prTableRowSelected, 1));
  EXPECT_EQ(gtk_tree_view_get_n_columns(Tree), 1U);
  View->SetLargeImages(nullptr);
}

TEST_F(ListsGuiTest, TreeChildrenAreAskedOnlyWhenTheUserOpensTheNode) {
  auto* Tree = Make<TTreeView>(10, 10, 300, 240);
  Tree->OnExpanding = TTVExpandingEvent(&Log, &TListsGuiLog::Expanding);
  Tree->OnChange = TTVChangedEvent(&Log, &TListsGuiLog::Changed);
  TTreeNode* Lazy = Tree->GetItems().Add(nullptr, "lazy");
  Lazy->SetHasChildren(true);
  TTreeNode* Plain = Tree->GetItems().Add(nullptr, "plain");
  Form->ShowActive();
  ListsGuiRepaint(*Tree);
  // (Focusing the outline may select its first row: that is no expansion.)
  EXPECT_EQ(std::count(Log.Seen.begin(), Log.Seen.end(), "expanding lazy"), 0);
  Log.Seen.clear();
  EXPECT_EQ(Lazy->GetCount(), 0);
  EXPECT_EQ(OVControlOutlineGetItemRow(Tree->GetTableHandle(), Plain), 1);
  // The user opens the node (the outline's own expansion).
  auto* View = GTK_TREE_VIEW(ListsGuiView(*Tree));
  GtkTreePath* Path = gtk_tree_path_new_from_indices(0, -1);
  gtk_tree_view_expand_row(View, Path, FALSE);
  gtk_tree_path_free(Path);
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"expanding lazy"}));
  ASSERT_EQ(Lazy->GetCount(), 2);
  EXPECT_TRUE(Lazy->GetExpanded());
  EXPECT_EQ(OVControlOutlineGetItemRow(Tree->GetTableHandle(), Lazy->GetItem(1)), 2);
  EXPECT_EQ(OVControlOutlineGetItemRow(Tree->GetTableHandle(), Plain), 3);
  // The node at a point, selection, and deleting an open node.
  GtkTreePath* ChildPath = gtk_tree_path_new_from_indices(0, 1, -1);
  GdkRectangle Row{};
  gtk_tree_view_get_background_area(View, ChildPath, nullptr, &Row);
  gtk_tree_path_free(ChildPath);
  EXPECT_EQ(Tree->GetNodeAt(20, Row.y + Row.height / 2), Lazy->GetItem(1));
  Tree->SetSelected(Lazy->GetItem(0));
  EXPECT_EQ(Tree->GetSelected(), Lazy->GetItem(0));
  EXPECT_EQ(Log.Seen.back(), "change child 1");
  Tree->GetItems().Delete(Lazy);
  PumpUntilIdle();
  EXPECT_EQ(Tree->GetItems().GetCount(), 1);
  EXPECT_EQ(OVControlOutlineGetItemRow(Tree->GetTableHandle(), Plain), 0);
  ListsGuiRepaint(*Tree);
}

TEST_F(ListsGuiTest, OwnerDrawnListBoxAndMultipleSelection) {
  auto* List = Make<TListsGuiGutterBox>(10, 10, 200, 200);
  List->SetStyle(lbOwnerDrawFixed);
  List->SetItemHeight(24);
  List->SetMultiSelect(true);
  List->OnDrawItem = TDrawItemEvent(&Log, &TListsGuiLog::DrawItem);
  List->OnClick = TNotifyEvent(&Log, &TListsGuiLog::Click);
  for (const char* S : {"zero", "one", "two", "three"}) List->GetItems().Add(S);
  Form->ShowActive();
  ListsGuiRepaint(*List);
  EXPECT_GT(List->Erased, 0);
  ASSERT_FALSE(Log.Drawn.empty());
  EXPECT_EQ(std::set<int32_t>(Log.Drawn.begin(), Log.Drawn.end()), (std::set<int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Log.DrawnRects.front().Height(), 24);
  // Rows are the item height apart, with the theme's separator between.
  const int32_t Pitch = List->ItemRect(1).Top;
  EXPECT_GE(Pitch, 24);
  EXPECT_LE(Pitch, 28);
  EXPECT_EQ(List->ItemRect(2).Top, 2 * Pitch);
  EXPECT_EQ(List->GetItemHeight(), 24);
  // The program selects two rows: the view follows, no click is reported.
  List->SetSelected(0, true);
  List->SetSelected(2, true);
  auto* Tree = GTK_TREE_VIEW(ListsGuiView(*List));
  EXPECT_EQ(gtk_tree_selection_count_selected_rows(gtk_tree_view_get_selection(Tree)), 2);
  EXPECT_EQ(Log.Clicks, 0);
  // The user adds a third with Ctrl.
  ListsGuiClickRow(Tree, 3, 60, GDK_CONTROL_MASK);
  EXPECT_TRUE(List->GetSelected(3));
  EXPECT_EQ(List->GetSelCount(), 3);
  EXPECT_GE(Log.Clicks, 1);
  EXPECT_EQ(List->ItemAtPos(TPoint{50, Pitch + 5}, true), 1);
  EXPECT_EQ(List->ItemAtPos(TPoint{50, 190}, true), -1);
  EXPECT_EQ(List->ItemAtPos(TPoint{50, 190}, false), 4);
  // What the user sees: the handler's colour in row 1, the gutter strip.
  int W = 0, H = 0;
  const std::vector<uint32_t> Shot = ListsGuiShot(GTK_WIDGET(Tree), W, H);
  const GdkRectangle One = ListsGuiRowInWidget(Tree, 1);
  EXPECT_EQ(Shot[size_t(One.y + One.height / 2) * W + W / 2], 0xFF0000U);
  const int Below = ListsGuiRowInWidget(Tree, 3).y + Pitch + 20;
  ASSERT_LT(Below, H);
  EXPECT_EQ(Shot[size_t(Below) * W + 2], 0x00FF00U);
}

TEST_F(ListsGuiTest, CheckListBoxAsksBeforeAClickTogglesTheCheck) {
  auto* List = Make<TCheckListBox>(10, 10, 200, 160);
  List->OnClickingCheck = TClickingCheckEvent(&Log, &TListsGuiLog::ClickingCheck);
  for (const char* S : {"alpha", "beta", "gamma"}) List->GetItems().Add(S);
  List->SetChecked(1, true);
  Form->ShowActive();
  ListsGuiRepaint(*List);
  auto* Tree = GTK_TREE_VIEW(ListsGuiView(*List));
  // A click on the box: refused, the check stays.
  Log.AllowCheck = false;
  ListsGuiClickRow(Tree, 0, 8, 0);
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"clicking"}));
  EXPECT_FALSE(List->GetChecked(0));
  Log.AllowCheck = true;
  ListsGuiClickRow(Tree, 0, 8, 0);
  EXPECT_TRUE(List->GetChecked(0));
  // A click on the text selects without asking.
  ListsGuiClickRow(Tree, 2, 80, 0);
  EXPECT_EQ(Log.Seen.size(), 2U);
  EXPECT_FALSE(List->GetChecked(2));
  EXPECT_EQ(List->GetItemIndex(), 2);
  // What the user sees: ticks in the boxes of rows 0 and 1, none in row 2.
  ListsGuiRepaint(*List);
  int W = 0, H = 0;
  const std::vector<uint32_t> Shot = ListsGuiShot(GTK_WIDGET(Tree), W, H);
  // The boxes' frames are dark in every row: a tick adds its strokes.
  auto DarkInBox = [&](int Row) {
    const GdkRectangle Area = ListsGuiRowInWidget(Tree, Row);
    int Dark = 0;
    for (int Y = Area.y; Y < Area.y + Area.height; ++Y)
      for (int X = 0; X < TCheckListBox::CheckWidth + 2; ++X) {
        const uint32_t P = Shot[size_t(Y) * W + X];
        if (((P >> 16) & 0xFF) < 80 && ((P >> 8) & 0xFF) < 80 && (P & 0xFF) < 80) ++Dark;
      }
    return Dark;
  };
  EXPECT_GT(DarkInBox(0), DarkInBox(2) + 8);
  EXPECT_GT(DarkInBox(1), DarkInBox(2) + 8);
  EXPECT_GT(DarkInBox(2), 8);  // the frame
}

TEST_F(ListsGuiTest, CaptionEditingAsksOnEditingAndReportsOnEdited) {
  auto* View = Make<TListView>(10, 10, 360, 200);
  View->SetViewStyle(vsReport);
  View->GetColumns().Add()->SetCaption("Name");
  for (const char* S : {"free", "locked"}) View->GetItems().Add()->SetCaption(S);
  View->OnEditing = TLVEditingEvent(&Log, &TListsGuiLog::Editing);
  View->OnEdited = TLVEditedEvent(&Log, &TListsGuiLog::Edited);
  Form->ShowActive();
  ListsGuiRepaint(*View);
  GtkWindow* Top = GTK_WINDOW(Form->Toplevel());
  // Refused: no editor.
  EXPECT_TRUE(View->EditCaption(1));
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"editing locked"}));
  EXPECT_FALSE(GTK_IS_ENTRY(gtk_window_get_focus(Top)));
  // Allowed: the editor opens on the caption; its text comes back through
  // OnEdited, which may change it.
  EXPECT_TRUE(View->EditCaption(0));
  PumpUntilIdle();
  GtkWidget* Editor = gtk_window_get_focus(Top);
  ASSERT_TRUE(GTK_IS_ENTRY(Editor));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Editor)), "free");
  gtk_entry_set_text(GTK_ENTRY(Editor), "renamed");
  gtk_cell_editable_editing_done(GTK_CELL_EDITABLE(Editor));
  PumpUntilIdle();
  EXPECT_EQ(Log.Seen.back(), "edited free to renamed");
  EXPECT_EQ(View->GetItems()[0]->GetCaption(), "renamed!");
  // Not in read-only lists, nor outside report style.
  View->SetReadOnly(true);
  EXPECT_FALSE(View->EditCaption(0));
  View->SetReadOnly(false);
  View->SetViewStyle(vsList);
  EXPECT_FALSE(View->EditCaption(0));
}

TEST_F(ListsGuiTest, ListBoxTopIndexScrolls) {
  auto* List = Make<TListBox>(10, 10, 200, 120);
  List->GetItems().BeginUpdate();
  for (int I = 0; I < 100; ++I) List->GetItems().Add("item " + std::to_string(I));
  List->GetItems().EndUpdate();
  Form->ShowActive();
  ListsGuiRepaint(*List);
  EXPECT_EQ(List->GetTopIndex(), 0);
  ListsGuiPaintAfter(*List, [&] { List->SetTopIndex(50); });
  EXPECT_EQ(List->GetTopIndex(), 50);
  // Selecting a row out of view brings it in.
  ListsGuiPaintAfter(*List, [&] { List->SetItemIndex(5); });
  EXPECT_EQ(List->GetTopIndex(), 5);
  EXPECT_EQ(List->GetItemIndex(), 5);
  // New rows, a selection and the top row set at once, before the table
  // laid the rows out: the top row holds once it has.
  ListsGuiPaintAfter(*List, [&] {
    List->GetItems().BeginUpdate();
    List->GetItems().Clear();
    for (int I = 0; I < 200; ++I) List->GetItems().Add("row " + std::to_string(I));
    List->GetItems().EndUpdate();
    List->SetItemIndex(140);
    List->SetTopIndex(150);
  });
  EXPECT_EQ(List->GetTopIndex(), 150);
}

TEST_F(ListsGuiTest, TreeChangeDelayPostponesOnChange) {
  auto* Tree = Make<TTreeView>(10, 10, 300, 200);
  TTreeNode* A = Tree->GetItems().Add(nullptr, "a");
  TTreeNode* B = Tree->GetItems().Add(nullptr, "b");
  Form->ShowActive();
  ListsGuiRepaint(*Tree);
  Tree->SetSelected(A);
  PumpUntilIdle();
  Tree->SetChangeDelay(30);
  Tree->OnChange = TTVChangedEvent(&Log, &TListsGuiLog::Changed);
  Tree->SetSelected(B);
  EXPECT_TRUE(Log.Seen.empty());
  ASSERT_TRUE(PumpUntil([&] { return !Log.Seen.empty(); }));
  EXPECT_EQ(Log.Seen, (std::vector<std::string>{"change b"}));
  EXPECT_EQ(Tree->GetSelected(), B);
}

}  // namespace

// The bounding box of the pixels near Rgb in a shot's Pixels (W wide) within
// rows Top .. Bottom - 1; empty (Left > Right) when there are none.
struct TListsGuiBox {
  int Left = INT32_MAX, Top = INT32_MAX, Right = -1, Bottom = -1;
  bool Empty() const { return Right < Left; }
  bool Holds(const TListsGuiBox& Other) const {
    return !Other.Empty() && Other.Left >= Left && Other.Right <= Right && Other.Top >= Top && Other.Bottom <= Bottom;
  }
};

TListsGuiBox ListsGuiFind(const std::vector<uint32_t>& Pixels, int W, int Top, int Bottom, uint32_t Rgb) {
  TListsGuiBox Box;
  for (int Y = std::max(Top, 0); Y < Bottom && size_t(Y) * size_t(W) < Pixels.size(); ++Y)
    for (int X = 0; X < W; ++X)
      if (RgbNear(Pixels[size_t(Y) * size_t(W) + size_t(X)], Rgb, 24)) {
        Box.Left = std::min(Box.Left, X);
        Box.Right = std::max(Box.Right, X);
        Box.Top = std::min(Box.Top, Y);
        Box.Bottom = std::max(Box.Bottom, Y);
      }
  return Box;
}

TEST_F(ListsGuiTest, OverlaysAreDrawnOverTheImagesOfTreesAndImageBrowsers) {
  // Image 0 red all over; image 1 (overlay 0) a magenta square in the lower
  // left quarter, transparent elsewhere.
  constexpr uint32_t Red = 0xFF0000, Magenta = 0xFF00FF;
  auto MakeList = [](TImageList& List, int32_t Size) {
    List.SetSize(Size, Size);
    TBitmap Strip;
    Strip.SetPixelFormat(pf32bit);
    Strip.SetSize(2 * Size, Size);
    for (int32_t Y = 0; Y < Size; ++Y)
      for (int32_t X = 0; X < 2 * Size; ++X)
        Strip.GetScanLine(Y)[X] = X < Size                          ? 0xFF0000FFu
                                  : X - Size < Size / 2 && Y >= Size / 2 ? 0xFFFF00FFu
                                                                         : 0x00000000u;
    Strip.Changed();
    ASSERT_EQ(List.Add(Strip, nullptr), 0);
    ASSERT_TRUE(List.Overlay(1, 0));
  };
  TImageList Small(nullptr), Large(nullptr);
  MakeList(Small, 16);
  MakeList(Large, 32);

  auto* Tree = Make<TTreeView>(10, 10, 180, 200);
  Tree->SetImages(&Small);
  TTreeNode* Marked = Tree->GetItems().Add(nullptr, "marked");
  Marked->SetImageIndex(0);
  Marked->SetOverlayIndex(0);
  TTreeNode* Plain = Tree->GetItems().Add(nullptr, "plain");
  Plain->SetImageIndex(0);
  auto* Browser = Make<TListView>(200, 10, 190, 200);
  Browser->SetLargeImages(&Large);
  Browser->SetViewStyle(vsIcon);
  TListItem* Item = Browser->GetItems().Add();
  Item->SetCaption("marked");
  Item->SetImageIndex(0);
  Item->SetOverlayIndex(0);
  Form->ShowActive();
  ListsGuiRepaint(*Tree);
  ListsGuiRepaint(*Browser);

  // The tree: the overlay inside the image of its row only.
  auto* TreeView = GTK_TREE_VIEW(ListsGuiView(*Tree));
  int W = 0, H = 0;
  const std::vector<uint32_t> TreeShot = ListsGuiShot(GTK_WIDGET(TreeView), W, H);
  const GdkRectangle Row0 = ListsGuiRowInWidget(TreeView, 0), Row1 = ListsGuiRowInWidget(TreeView, 1);
  const TListsGuiBox Image0 = ListsGuiFind(TreeShot, W, Row0.y, Row0.y + Row0.height, Red);
  const TListsGuiBox Overlay0 = ListsGuiFind(TreeShot, W, Row0.y, Row0.y + Row0.height, Magenta);
  ASSERT_FALSE(Image0.Empty());
  EXPECT_TRUE(Image0.Holds(Overlay0)) << "the overlay lies over the image";
  EXPECT_EQ(Overlay0.Right - Overlay0.Left + 1, 8);
  EXPECT_EQ(Overlay0.Bottom, Image0.Bottom);
  EXPECT_FALSE(ListsGuiFind(TreeShot, W, Row1.y, Row1.y + Row1.height, Red).Empty());
  EXPECT_TRUE(ListsGuiFind(TreeShot, W, Row1.y, Row1.y + Row1.height, Magenta).Empty());

  // The image browser: the overlay inside the icon, gone with the index.
  GtkWidget* Grid = ListsGuiView(*Browser);
  {
    const std::vector<uint32_t> Shot = ListsGuiShot(Grid, W, H);
    const TListsGuiBox Icon = ListsGuiFind(Shot, W, 0, H, Red);
    const TListsGuiBox Overlay = ListsGuiFind(Shot, W, 0, H, Magenta);
    ASSERT_FALSE(Icon.Empty());
    EXPECT_TRUE(Icon.Holds(Overlay)) << "the overlay lies over the icon";
    EXPECT_EQ(Overlay.Bottom, Icon.Bottom);
  }
  ListsGuiPaintAfter(*Browser, [&] { Item->SetOverlayIndex(-1); });
  const std::vector<uint32_t> Shot = ListsGuiShot(Grid, W, H);
  EXPECT_FALSE(ListsGuiFind(Shot, W, 0, H, Red).Empty());
  EXPECT_TRUE(ListsGuiFind(Shot, W, 0, H, Magenta).Empty());
  Tree->SetImages(nullptr);
  Browser->SetLargeImages(nullptr);
}

// Sets Images to Size × Size and adds one opaque red square as image 0.
void ListsGuiAddRedSquare(TImageList& Images, int32_t Size) {
  Images.SetSize(Size, Size);
  TBitmap Square;
  Square.SetPixelFormat(pf32bit);
  Square.SetSize(Size, Size);
  for (int32_t Y = 0; Y < Size; ++Y) std::fill_n(Square.GetScanLine(Y), Size, 0xFF0000FFu);
  Square.Changed();
  ASSERT_EQ(Images.Add(Square, nullptr), 0);
}

// The colour halfway between two (0xRRGGBB), as a half-covered image shows.
uint32_t ListsGuiHalfway(uint32_t A, uint32_t B) {
  return ((((A >> 16) + (B >> 16)) / 2) << 16) | (((((A >> 8) & 0xFF) + ((B >> 8) & 0xFF)) / 2) << 8) |
         (((A & 0xFF) + (B & 0xFF)) / 2);
}

TEST_F(ListsGuiTest, CutNodesAreDimmedAndTheDropTargetIsHighlighted) {
  constexpr uint32_t Red = 0xFF0000;
  TImageList Images(nullptr);
  ListsGuiAddRedSquare(Images, 16);
  auto* Tree = Make<TTreeView>(10, 10, 200, 200);
  Tree->SetImages(&Images);
  // The first row takes the outline's selection when it gets the focus:
  // the marks are looked at below it.
  Tree->GetItems().Add(nullptr, "first");
  TTreeNode* Nodes[3];
  for (int I = 0; I < 3; ++I) {
    Nodes[I] = Tree->GetItems().Add(nullptr, "node " + std::to_string(I));
    Nodes[I]->SetImageIndex(0);
  }
  Form->ShowActive();
  ListsGuiRepaint(*Tree);
  ListsGuiPaintAfter(*Tree, [&] {
    Nodes[1]->SetCut(true);
    Nodes[2]->SetDropTarget(true);
  });

  auto* View = GTK_TREE_VIEW(ListsGuiView(*Tree));
  int W = 0, H = 0;
  std::vector<uint32_t> Shot = ListsGuiShot(GTK_WIDGET(View), W, H);
  GdkRectangle Rows[3];
  for (int I = 0; I < 3; ++I) Rows[I] = ListsGuiRowInWidget(View, I + 1);
  auto In = [&](int Row, uint32_t Rgb) { return ListsGuiFind(Shot, W, Rows[Row].y, Rows[Row].y + Rows[Row].height, Rgb); };
  const uint32_t Highlight = ShotColor(ColorToRGB(clHighlight));

  ASSERT_FALSE(In(0, Red).Empty()) << "a plain node's image";
  EXPECT_TRUE(In(0, Highlight).Empty());
  // The cut node's image is half covered by the row's background.
  EXPECT_TRUE(In(1, Red).Empty()) << "a cut node's image is dimmed";
  const TListsGuiBox Image = In(0, Red);
  const int Middle = Rows[1].y + Rows[1].height / 2;
  const uint32_t Background = Shot[size_t(Middle) * size_t(W) + size_t(W - 8)];
  const uint32_t Dimmed = ListsGuiHalfway(Red, Background);
  const TListsGuiBox Faint = In(1, Dimmed);
  EXPECT_FALSE(Faint.Empty()) << std::hex << Dimmed;
  EXPECT_EQ(Faint.Left, Image.Left) << "in the image's place";
  // The drop target's row is the highlight colour beyond its image.
  const TListsGuiBox Target = In(2, Highlight);
  ASSERT_FALSE(Target.Empty());
  EXPECT_GT(Target.Right - Target.Left, 100);
  EXPECT_FALSE(In(2, Red).Empty()) << "its image stays as it is";

  ListsGuiPaintAfter(*Tree, [&] {
    Nodes[1]->SetCut(false);
    Nodes[0]->SetDropTarget(true);
  });
  Shot = ListsGuiShot(GTK_WIDGET(View), W, H);
  EXPECT_FALSE(In(1, Red).Empty()) << "uncut, the image is whole again";
  EXPECT_TRUE(In(2, Highlight).Empty()) << "the target moved on";
  EXPECT_FALSE(In(0, Highlight).Empty());
  Tree->SetImages(nullptr);
}

TEST_F(ListsGuiTest, ListViewsDrawTheirDropTargetAndCutItemsInBothStyles) {
  constexpr uint32_t Red = 0xFF0000;
  TImageList Images(nullptr);
  ListsGuiAddRedSquare(Images, 32);
  // The image browser: four red items in a row, the first selected (the
  // selected look, in every shot as the window shows it then).
  auto* Browser = Make<TListView>(10, 10, 380, 120);
  Browser->SetLargeImages(&Images);
  Browser->SetViewStyle(vsIcon);
  for (const char* S : {"one", "two", "three", "four"}) {
    TListItem* Item = Browser->GetItems().Add();
    Item->SetCaption(S);
    Item->SetImageIndex(0);
  }
  Browser->SetItemState(0, isSelected, true);
  // The report: rows of text only, which the table would draw by itself.
  auto* Report = Make<TListView>(10, 140, 380, 150);
  Report->SetViewStyle(vsReport);
  Report->GetColumns().Add()->SetCaption("Name");
  for (const char* S : {"first", "second", "third"}) Report->GetItems().Add()->SetCaption(S);
  Form->ShowActive();
  ListsGuiRepaint(*Browser);
  ListsGuiRepaint(*Report);

  GtkWidget* Grid = ListsGuiView(*Browser);
  const int CellWidth = int(ObjectGetSizeProp(Browser->GetTableHandle(), prTableItemSize).width);
  ASSERT_GE(4 * CellWidth, 0);
  ASSERT_LE(4 * CellWidth, 370) << "one row of cells";
  int W = 0, H = 0;
  // A cell's background inside its frame and focus ring, left of its image.
  auto CellCorner = [&](const std::vector<uint32_t>& Shot, int Item) {
    return Shot[size_t(8) * size_t(W) + size_t(Item * CellWidth + 8)];
  };
  auto ColourIn = [&](const std::vector<uint32_t>& Shot, int Item, uint32_t Rgb) {
    for (int Y = 0; Y < H; ++Y)
      for (int X = Item * CellWidth; X < (Item + 1) * CellWidth && X < W; ++X)
        if (Shot[size_t(Y) * size_t(W) + size_t(X)] == Rgb) return true;
    return false;
  };
  ListsGuiPaintAfter(*Browser, [&] {
    Browser->SetItemState(2, isDropHilited, true);
    Browser->SetItemState(3, isCut, true);
  });
  std::vector<uint32_t> Shot = ListsGuiShot(Grid, W, H);
  const uint32_t Background = CellCorner(Shot, 1);
  ASSERT_NE(CellCorner(Shot, 0), Background);
  EXPECT_EQ(CellCorner(Shot, 2), CellCorner(Shot, 0)) << "the drop target looks selected";
  EXPECT_TRUE(ColourIn(Shot, 2, Red)) << "its image stays as it is";
  const uint32_t Half = ListsGuiHalfway(Red, Background);
  auto Near = [](uint32_t A, uint32_t B) {
    for (int Shift : {0, 8, 16})
      if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 1) return false;
    return true;
  };
  const uint32_t Middle = Shot[size_t(H / 3) * size_t(W) + size_t(3 * CellWidth + CellWidth / 2)];
  EXPECT_FALSE(ColourIn(Shot, 3, Red)) << "a cut item's image is dimmed";
  EXPECT_TRUE(Near(Middle, Half)) << std::hex << Middle << " " << Half;
  // One drop target: moving it clears the old cell.
  ListsGuiPaintAfter(*Browser, [&] { Browser->SetItemState(1, isDropHilited, true); });
  Shot = ListsGuiShot(Grid, W, H);
  EXPECT_EQ(CellCorner(Shot, 1), CellCorner(Shot, 0));
  EXPECT_NE(CellCorner(Shot, 2), CellCorner(Shot, 0));

  auto* Table = GTK_TREE_VIEW(ListsGuiView(*Report));
  const uint32_t Highlight = ShotColor(ColorToRGB(clHighlight));
  auto HighlightIn = [&](const std::vector<uint32_t>& Rows, int Row) {
    const GdkRectangle Area = ListsGuiRowInWidget(Table, Row);
    return !ListsGuiFind(Rows, W, Area.y, Area.y + Area.height, Highlight).Empty();
  };
  ListsGuiPaintAfter(*Report, [&] { Report->SetItemState(2, isDropHilited, true); });
  Shot = ListsGuiShot(GTK_WIDGET(Table), W, H);
  EXPECT_TRUE(HighlightIn(Shot, 2));
  EXPECT_FALSE(HighlightIn(Shot, 1));
  ListsGuiPaintAfter(*Report, [&] { Report->SetItemState(1, isDropHilited, true); });
  Shot = ListsGuiShot(GTK_WIDGET(Table), W, H);
  EXPECT_TRUE(HighlightIn(Shot, 1));
  EXPECT_FALSE(HighlightIn(Shot, 2)) << "the old target is drawn again";
  Browser->SetLargeImages(nullptr);
}

TEST_F(ListsGuiTest, TheTopItemScrollsTheTreeByNodes) {
  auto* Tree = Make<TTreeView>(10, 10, 200, 120);
  std::vector<TTreeNode*> Nodes;
  for (int I = 0; I < 60; ++I) Nodes.push_back(Tree->GetItems().Add(nullptr, "node " + std::to_string(I)));
  TTreeNode* Child = Tree->GetItems().AddChild(Nodes[30], "child");
  Form->ShowActive();
  ListsGuiRepaint(*Tree);
  EXPECT_EQ(Tree->GetTopItem(), Nodes[0]);
  ListsGuiPaintAfter(*Tree, [&] { Tree->SetTopItem(Nodes[20]); });
  EXPECT_EQ(Tree->GetTopItem(), Nodes[20]);
  // One node on, as a drag near the edge scrolls.
  ListsGuiPaintAfter(*Tree, [&] { Tree->SetTopItem(Tree->GetTopItem()->GetNextVisible()); });
  EXPECT_EQ(Tree->GetTopItem(), Nodes[21]);
  // A node under a closed parent opens the parent to come to the top.
  ListsGuiPaintAfter(*Tree, [&] { Tree->SetTopItem(Child); });
  EXPECT_TRUE(Nodes[30]->GetExpanded());
  EXPECT_EQ(Tree->GetTopItem(), Child);
  EXPECT_EQ(Tree->GetTopItem()->GetPrevVisible(), Nodes[30]);
}
