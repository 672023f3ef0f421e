// The control set's list controls without a display: the list box's press
// veto, the check list box's toggle veto, the tree view's refused drag start
// and the list view's sort indicator.

#include "controls/AdvCtrlsLists.h"

#include <gtest/gtest.h>

#include "Cocoa/OVRecords.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// One log serves three events. Allow is what both veto handlers write into their reference
// parameter, so a test permits or refuses an action by setting this one flag.
struct TListsPressLog : TObject {
  int32_t Asked = 0;
  int32_t Downs = 0;
  TPoint Where{};
  bool Allow = true;
  void MouseAllow(TObject*, TShiftState, int32_t X, int32_t Y, bool& Allowed) {
    ++Asked;
    Where = Point(X, Y);
    Allowed = Allow;
  }
  void MouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) { ++Downs; }
  void ClickingCheck(TObject*, bool& AllowClick) { AllowClick = Allow; }
};

LPARAM ListsPointParam(int32_t X, int32_t Y) { return PointToLParam(Point(X, Y)); }

}  // namespace

// Both answers run through the same steps, so the allowed press proves that the handler is wired
// and that a count of 0 in the other round really comes from the veto.
TEST(AdvListBoxTest, AVetoedPressIsAnsweredAndNeverReachesTheListBox) {
  for (const bool Allow : {true, false}) {
    SCOPED_TRACE(Allow);
    TAdvListBox List;
    TListsPressLog Log;
    Log.Allow = Allow;
    List.OnMouseAllow = TMouseAllowEvent(&Log, &TListsPressLog::MouseAllow);
    List.OnMouseDown = TMouseEvent(&Log, &TListsPressLog::MouseDown);
    const LRESULT Answer = List.Perform(WM_LBUTTONDOWN, 0x01, ListsPointParam(7, 12));
    // The release follows the vetoed press too, so Downs is read after a full click and would show
    // a press that was merely delayed.
    List.Perform(WM_LBUTTONUP, 0, ListsPointParam(7, 12));
    EXPECT_EQ(Log.Asked, 1);
    EXPECT_EQ(Log.Where, Point(7, 12));
    EXPECT_EQ(Log.Downs, Allow ? 1 : 0);
    // A non-zero answer keeps the press from the native view.
    EXPECT_EQ(Answer != 0, !Allow);
  }
}

TEST(AdvListBoxTest, DefaultColorIsStoredAndTheListIsNotOpaque) {
  TAdvListBox List;
  EXPECT_TRUE(List.GetDefaultColor());
  EXPECT_FALSE(List.GetControlStyle().Contains(csOpaque));
  List.SetDefaultColor(false);
  EXPECT_FALSE(List.GetDefaultColor());
}

// The result of ToggleCheck and the stored check must agree. From unchecked, a refusal gives false
// and leaves false, and the same call with Allow set gives true and checks the item.
TEST(AdvCheckListBoxTest, AVetoedToggleKeepsTheCheck) {
  TAdvCheckListBox List;
  List.GetItems().Add("one");
  TListsPressLog Log;
  List.OnClickingCheck = TClickingCheckEvent(&Log, &TListsPressLog::ClickingCheck);
  Log.Allow = false;
  EXPECT_FALSE(List.ToggleCheck(0));
  EXPECT_FALSE(List.GetChecked(0));
  Log.Allow = true;
  EXPECT_TRUE(List.ToggleCheck(0));
  EXPECT_TRUE(List.GetChecked(0));
}

// The tree holds a node, but none was pressed beforehand, so the refusal comes from the lack of a
// drag node and not from an empty tree.
TEST(AdvTreeViewTest, ADragStartWithoutANodeIsRefusedAndLeavesNoDragNode) {
  TAdvTreeView Tree;
  Tree.GetItems().Add(nullptr, "root");
  // Automatic mode lets the control begin drags by itself; in manual mode the event would prove
  // nothing about the node.
  Tree.SetDragMode(dmAutomatic);
  OVDragData Drag{};
  Drag.phase = 0;
  TEventData Event(&Drag, evControlDrag, nullptr);
  Tree.HandleEvent(Event);
  EXPECT_EQ(Event.Result, 1);
  EXPECT_EQ(Tree.GetDragNode(), nullptr);
  EXPECT_FALSE(Tree.GetDragging());
}

namespace {

struct TSortCase {
  const char* Name;
  TViewStyle Style;
  // The calls run in this order on one view, and the expectations describe the state after the
  // last of them.
  std::vector<std::pair<int32_t, TAdvSortOrder>> Calls;
  int32_t SortColumn;
  std::vector<TListSortIndicator> Indicators;  // of columns 0, 1, 2
};

}  // namespace

// A call stores its column whatever the view style, but the indicator needs report view and an
// existing column. With columns 0 to 2, a call for 7 after one for 1 stores 7 and clears column 1.
TEST(AdvListViewTest, SetSortColumnShowsOneIndicatorInReportViewOnly) {
  const TSortCase Cases[] = {
      {"flip on one column", vsReport, {{2, soAscending}, {2, soDescending}}, 2, {lsiNone, lsiNone, lsiDescending}},
      {"move to another column",
       vsReport,
       {{2, soAscending}, {2, soDescending}, {0, soAscending}},
       0,
       {lsiAscending, lsiNone, lsiNone}},
      {"none clears", vsReport, {{1, soAscending}, {-1, soDescending}}, -1, {lsiNone, lsiNone, lsiNone}},
      {"icon view stores only", vsIcon, {{1, soAscending}}, 1, {lsiNone, lsiNone, lsiNone}},
      {"a column beyond the columns", vsReport, {{1, soAscending}, {7, soAscending}}, 7, {lsiNone, lsiNone, lsiNone}},
  };
  for (const TSortCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TAdvListView View;
    for (int32_t I = 0; I < 3; ++I) View.GetColumns().Add();
    // The style comes before the calls, because the indicator is decided when SetSortColumn runs;
    // the next test covers the other order.
    View.SetViewStyle(Case.Style);
    for (const auto& [Column, Order] : Case.Calls) View.SetSortColumn(Column, Order);
    EXPECT_EQ(View.GetSortColumn(), Case.SortColumn);
    for (int32_t I = 0; I < 3; ++I) EXPECT_EQ(View.GetColumns()[I]->GetSortIndicator(), Case.Indicators[I]) << I;
  }
}

// The first call happens before report view, so it stores the column without an indicator.
// Switching the style does not make up for that, and a caller has to set the sort column again.
TEST(AdvListViewTest, SwitchingToReportShowsNoIndicatorUntilSetAgain) {
  TAdvListView View;
  for (int32_t I = 0; I < 3; ++I) View.GetColumns().Add();
  View.SetSortColumn(1, soAscending);
  View.SetViewStyle(vsReport);
  EXPECT_EQ(View.GetColumns()[1]->GetSortIndicator(), lsiNone);
  View.SetSortColumn(1, soDescending);
  EXPECT_EQ(View.GetColumns()[1]->GetSortIndicator(), lsiDescending);
}
