// The list box's press veto on a display: a press its owner refuses never
// reaches the native table (no selection, no OnMouseDown), while keyboard
// selection still reaches the refused item.

#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrlsLists.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"
#include "tests/support/platform/vcl/WindowControlTestSupport.h"

namespace {

class TListsVetoGuiForm : public TGuiWindowControl {
public:
  TListsVetoGuiForm() : TGuiWindowControl(300, 200) {}
};

struct TListsVetoLog : TObject {
  TAdvListBox* List = nullptr;
  int32_t Refused = 0;
  int32_t Downs = 0;
  void MouseAllow(TObject*, TShiftState, int32_t X, int32_t Y, bool& Allowed) {
    // Presses on item 1 are refused.
    if (List->ItemAtPos(Point(X, Y), true) == 1) {
      Allowed = false;
      ++Refused;
    }
  }
  void MouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++Downs; }
};

GtkTreeView* ListsVetoTree(const TAdvListBox& List) {
  return GTK_TREE_VIEW(OVControl::cast(List.GetTableHandle())->view());
}

void ListsVetoClickRow(GtkTreeView* View, int Row) {
  GtkTreePath* Path = gtk_tree_path_new_from_indices(Row, -1);
  GdkRectangle Area{};
  gtk_tree_view_get_background_area(View, Path, nullptr, &Area);
  gtk_tree_path_free(Path);
  GdkWindow* Bin = gtk_tree_view_get_bin_window(View);
  const double X = Area.x + 40, Y = Area.y + Area.height / 2.0;
  PutButtonEvent(Bin, GDK_BUTTON_PRESS, 1, X, Y);
  PutButtonEvent(Bin, GDK_BUTTON_RELEASE, 1, X, Y, GDK_BUTTON1_MASK);
  PumpUntilIdle();
}

// The row's middle line as drawn: how many pixels differ from Background
// (Sample: a pixel near its right end).
int32_t ListsVetoRowInk(GtkTreeView* View, int Row, uint32_t Background, uint32_t& Sample) {
  const TWidgetShot Shot(GTK_WIDGET(View));
  GtkTreePath* Path = gtk_tree_path_new_from_indices(Row, -1);
  GdkRectangle Area{};
  gtk_tree_view_get_background_area(View, Path, nullptr, &Area);
  gtk_tree_path_free(Path);
  gint WX = 0, WY = 0;
  gtk_tree_view_convert_bin_window_to_widget_coords(View, Area.x, Area.y + Area.height / 2, &WX, &WY);
  int32_t Ink = 0;
  for (int X = 0; X < Shot.W; ++X) Ink += Shot.Pixel(X, WY) != Background ? 1 : 0;
  Sample = Shot.Pixel(Shot.W - 5, WY);
  return Ink;
}

TEST(AdvCtrlsListsGuiTest, ARefusedPressSelectsNothingWhileTheKeyboardStillSelects) {
  auto Form = std::make_unique<TListsVetoGuiForm>();
  auto* List = new TAdvListBox(nullptr);
  List->SetBounds(10, 10, 200, 150);
  List->SetParent(Form.get());
  for (const char* S : {"zero", "one", "two"}) List->GetItems().Add(S);
  TListsVetoLog Log;
  Log.List = List;
  List->OnMouseAllow = TMouseAllowEvent(&Log, &TListsVetoLog::MouseAllow);
  List->OnMouseDown = TMouseEvent(&Log, &TListsVetoLog::MouseDown);
  Form->ShowActive();
  GtkTreeView* Tree = ListsVetoTree(*List);
  // The table may have selected its first row when it took the focus.
  const int32_t Before = List->GetItemIndex();
  ListsVetoClickRow(Tree, 1);
  EXPECT_EQ(Log.Refused, 1);
  EXPECT_EQ(Log.Downs, 0);
  EXPECT_EQ(List->GetItemIndex(), Before);
  EXPECT_FALSE(List->GetSelected(1));
  ListsVetoClickRow(Tree, 2);
  EXPECT_EQ(Log.Downs, 1);
  EXPECT_EQ(List->GetItemIndex(), 2);
  // The keyboard moves the selection onto the refused item.
  GdkWindow* Keys = gtk_widget_get_window(Form->Toplevel());
  PutKeyEvent(Keys, GDK_KEY_Up, true);
  PutKeyEvent(Keys, GDK_KEY_Up, false);
  PumpUntilIdle();
  EXPECT_EQ(List->GetItemIndex(), 1);
  GtkTreePath* One = gtk_tree_path_new_from_indices(1, -1);
  EXPECT_TRUE(gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(Tree), One));
  gtk_tree_path_free(One);
  // What the user sees: the texts of the rows that are not selected.
  uint32_t Sample = 0;
  for (int Row : {0, 2}) EXPECT_GT(ListsVetoRowInk(Tree, Row, 0xFFFFFF, Sample), 10) << Row;
  delete List;
  Form.reset();
  PumpUntilIdle();
}

}  // namespace
