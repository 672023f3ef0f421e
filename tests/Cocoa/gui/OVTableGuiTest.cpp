/*
 * Drives a real GTK table inside a window and checks what it asks its program, what it paints and
 * which selection events it raises. A recording handler stands in for the program: it answers the
 * row count, the cell texts and the draw requests, and notes each ask and event in the object the
 * fixture handed over as handler data. A test sets the answers there, shows or updates the table,
 * waits for a paint, and then compares the records, the GTK widget's state or the pixels of a
 * shot. Records keep growing over paints and events, so a test clears them just before the step it
 * measures.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "platform/corefoundation/CFArray.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/WindowShotTestSupport.h"

// Tables in a window: cells asked at paint time, owner-drawn cells in
// document coordinates, columns, selection events and bad input.

namespace {

// The program side of a table: answers the count and the cells, records
// what it was asked and told.
struct TTblGuiProgram {
  // Read when the table asks for its count, so a change made while the table is up takes effect
  // through OVControlTableUpdate.
  int64_t Rows = 0;
  // Counts repeats too, while AskedCells keeps each cell once; the two agree only if no cell was
  // asked twice.
  int64_t ValueAsks = 0;
  std::set<int64_t> AskedRows;
  std::set<std::pair<int64_t, int64_t>> AskedCells;
  // Both kinds of event share one list so that a test can check their order, with the closing 1402
  // after the rows it sums up.
  std::vector<std::pair<int64_t, int64_t>> Selection;  // (row, selected) of 1404; (-1, -1) for 1402
  // 1405: the answer for cells (the background always gets 0).
  int64_t DrawAnswer = 0;
  // The default matches no row, because negative rows are answered as background before this is
  // compared.
  int64_t PaintRow = -1;  // painted red at the itemRect given, when answering 1
  CGRect PaintRect{};
  std::set<int64_t> FocusRows;  // rows that got 1409 for their focus ring
  int64_t EditAsks = 0;
  // Takes precedence over NoText when both are set.
  bool WrongType = false;
  bool NoText = false;  // cells answer empty text (the program draws them)
  // Any value but 0 makes the handler draw the background itself and return this value.
  int64_t BackgroundAnswer = 0;
  int64_t BackgroundAsks = 0;
  OVHandle Table = nullptr;

  // Static, since the table calls it as a plain function; Data is the address of fProgram given in
  // SetUp. The return value matters for evTableDraw, where it says who draws; the other events
  // return 0 and answer through Info.
  static int64_t Handle(OVHandle Handle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TTblGuiProgram*>(Data);
    switch (Id) {
      case evTableCount:
        *static_cast<int64_t*>(Info) = Self->Rows;
        return 0;
      case evTableGetValue: {
        auto* Cell = static_cast<OVTableData*>(Info);
        // The table has to hand over an empty record, or a value left from another cell could pass
        // for this cell's answer.
        EXPECT_EQ(Cell->value, nullptr);
        ++Self->ValueAsks;
        Self->AskedCells.emplace(Cell->row, Cell->column);
        Self->AskedRows.insert(Cell->row);
        if (Self->WrongType) {
          // An array is a CoreFoundation object but no string, so the table must look at the type
          // before it reads text from it.
          Cell->value = CFArrayCreateMutable();
        } else if (Self->NoText) {
          Cell->value = CFStringCreateWithBytes("", 0, kCFStringEncodingUTF8);
        } else {
          char Text[48];
          // Row 50000, column 1 becomes "row 50000 col 1", 15 characters; snprintf bounds the
          // write and ends the text with a null.
          std::snprintf(Text, sizeof Text, "row %ld col %ld", long(Cell->row), long(Cell->column));
          Cell->value = CFStringCreateWithBytes(Text, std::string(Text).size(), kCFStringEncodingUTF8);
        }
        return 0;
      }
      case evTableDraw: {
        auto* Draw = static_cast<OVTableDrawInfo*>(Info);
        // A negative row asks for the table's background, which belongs to no cell, so column and
        // state are expected to be 0.
        if (Draw->row < 0) {
          EXPECT_EQ(Draw->column, 0);
          EXPECT_EQ(Draw->itemState, 0);
          ++Self->BackgroundAsks;
          if (Self->BackgroundAnswer != 0) OVControlTableDrawBackground(Handle, Draw->itemRect);
          return Self->BackgroundAnswer;
        }
        // The other rows also answer 1 but draw nothing, so red in the shot can come only from the
        // target row.
        if (Self->DrawAnswer == 1 && Draw->row == Self->PaintRow) {
          Self->PaintRect = Draw->itemRect;
          int64_t Context = 0;
          // The cairo context arrives as an integer. Starting from 0 shows whether the property
          // was filled, and as EXPECT_NE does not stop the test, the condition below keeps a null
          // context from being drawn on.
          OVObjectGetProp(Handle, prControlGraphicsContext, 0, &Context, sizeof Context);
          EXPECT_NE(Context, 0);
          if (Context != 0) {
            auto* Cr = reinterpret_cast<cairo_t*>(Context);
            cairo_set_source_rgb(Cr, 1, 0, 0);
            // The rectangle is used as it was given, without subtracting the scroll position; the
            // context must therefore be set up for the same document coordinates.
            cairo_rectangle(Cr, Draw->itemRect.origin.x, Draw->itemRect.origin.y, Draw->itemRect.size.width,
                            Draw->itemRect.size.height);
            cairo_fill(Cr);
          }
        }
        // 0 leaves the cell's standard text to the table, 1 says the handler took care of the
        // drawing.
        return Self->DrawAnswer;
      }
      case evTableEditFrame:
        // A set, so a row that raises this in several paints still counts once.
        Self->FocusRows.insert(static_cast<OVTableDrawInfo*>(Info)->row);
        return 0;
      case evTableCanEdit:
        // Info stays untouched, and the edit test still expects an entry to open: the table's own
        // default permits editing.
        ++Self->EditAsks;
        return 0;
      case evTableRowChanged: {
        auto* Change = static_cast<OVTableRowChange*>(Info);
        Self->Selection.emplace_back(Change->row, Change->selected);
        return 0;
      }
      case evTableSelectionChanged:
        Self->Selection.emplace_back(-1, -1);
        return 0;
      default:
        return 0;
    }
  }
};

// Builds a hidden window with a table in it, wired to fProgram. The helpers wrap property access,
// painting, pixel shots and mouse clicks, so that each test only sets answers and compares
// results.
class OVTableGuiTest : public testing::Test {
protected:
  // The window stays hidden here, so a test can set rows, columns and selection mode before
  // calling Show. A failed ASSERT leaves SetUp early and the test body is not run.
  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{60, 60}, {420, 320}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    // Creation returns the scroll view; the table inside it gets a handle of its own below. Row
    // and selection properties go to fTable, hiding the table goes through fScroll.
    fScroll = OVControlCreateTable(0, CGRect{{10, 10}, {400, 300}});
    ASSERT_NE(fScroll, nullptr);
    OVControlSetParent(fScroll, fRoot, nullptr);
    fTable = OVControlCreateFromScrollContent(fScroll);
    ASSERT_NE(fTable, nullptr);
    ASSERT_EQ(OVControl::cast(fTable)->kind(), OVControlKind::Table);
    fProgram.Table = fTable;
    // fProgram is a member of the fixture, so it outlives the handler, which TearDown detaches.
    OVObjectSetEventHandler(fTable, &TTblGuiProgram::Handle, &fProgram);
  }

  // Works from the inside out: columns before their table, the table before its scroll view, the
  // window last. The handler goes before the table so that events raised while disposing do not
  // reach the records, and the final pump lets GTK finish pending work before the next test.
  void TearDown() override {
    for (OVHandle Column : fColumns) OVObjectDispose(Column);
    OVObjectSetEventHandler(fTable, nullptr, nullptr);
    OVObjectDispose(fTable);
    OVObjectDispose(fScroll);
    OVObjectDispose(fRoot);
    OVObjectDispose(fWindow);
    PumpUntilIdle();
  }

  // Returns once the window is up, so sizes read afterwards are those of a laid out table.
  void Show() {
    const int32_t Visible = 1;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Visible, sizeof Visible);
    WaitForFramedWindow(GTK_WIDGET(OVWindowGetGtkWindow(fWindow)));
  }

  GtkTreeView* View() const { return GTK_TREE_VIEW(OVControl::cast(fTable)->view()); }

  // The odd start value shows up in a failing comparison if the property was not written.
  int64_t Integer(int32_t Id, int32_t Index = 0) {
    int64_t V = -12345;
    OVObjectGetProp(fTable, Id, Index, &V, sizeof V);
    return V;
  }
  // Starts at -1, which is neither true nor false, so an unwritten answer fails a check for
  // either.
  int32_t Boolean(int32_t Id, int32_t Index = 0) {
    int32_t V = -1;
    OVObjectGetProp(fTable, Id, Index, &V, sizeof V);
    return V;
  }
  void SetInteger(int32_t Id, int64_t V, int32_t Index = 0) { OVObjectSetProp(fTable, Id, Index, &V, sizeof V); }
  void SetBoolean(int32_t Id, bool B, int32_t Index = 0) {
    // Boolean properties travel as 32-bit integers, not as a C++ bool, whose size would not match.
    const int32_t V = B ? 1 : 0;
    OVObjectSetProp(fTable, Id, Index, &V, sizeof V);
  }

  // Does Change, then waits until the table painted.
  template <class F>
  void PaintAfter(F Change) {
    ::PaintAfter(GTK_WIDGET(View()), Change);
  }

  // Paints the whole table again.
  void Repaint() {
    PaintAfter([&] { gtk_widget_queue_draw(GTK_WIDGET(View())); });
  }

  // The tree view as gtk_widget_draw paints it (RGB, 0xRRGGBB pixels).
  std::vector<uint32_t> Shot(int& W, int& H) {
    Repaint();  // laid out: nothing waits for an allocation
    const TWidgetShot Shot(GTK_WIDGET(View()));
    Shot.SaveIfAsked("KX_TABLE_SHOT");
    W = Shot.W;
    H = Shot.H;
    // Row after row from the top left: the pixel at X, Y is element Y * W + X.
    return Shot.Pixels();
  }

  // Row Row's rectangle in the tree view's widget coordinates.
  GdkRectangle RowInWidget(int64_t Row) {
    GtkTreePath* Path = gtk_tree_path_new_from_indices(int(Row), -1);
    GdkRectangle Area{};
    // Without a column GTK fills in only y and height; x and width stay 0, which is why the width
    // is set from the widget below.
    gtk_tree_view_get_background_area(View(), Path, nullptr, &Area);
    gtk_tree_path_free(Path);
    gint WX = 0, WY = 0;
    // Bin window coordinates start below the column headers, widget coordinates at the widget's
    // top. Pixels of a shot are counted from the widget's top, so the header's height has to be
    // added.
    gtk_tree_view_convert_bin_window_to_widget_coords(View(), Area.x, Area.y, &WX, &WY);
    Area.x = WX;
    Area.y = WY;
    Area.width = gtk_widget_get_allocated_width(GTK_WIDGET(View()));
    return Area;
  }

  int VisibleRows() {
    // EXPECT_GT lets the test go on after a bad height, so the division below also guards against
    // 0. A table 300 high with rows of 20 gives 15 + 5 = 20.
    const int64_t Height = Integer(prTableRowHeight);
    EXPECT_GT(Height, 0);
    // Rows cut at the top and the bottom edge, and the three rows past the
    // bottom edge that GtkTreeView paints too.
    return int(gtk_widget_get_allocated_height(GTK_WIDGET(View())) / std::max<int64_t>(Height, 1)) + 5;
  }

  // Presses and releases the first button in a row, 20 pixels from the left and halfway down, and
  // returns when the events have been handled. The row has to be scrolled into view.
  void Click(int64_t Row, guint State) {
    const GdkRectangle Area = RowInWidget(Row);
    gint BX = 0, BY = 0;
    // The events are put on the bin window, so the point goes back from widget coordinates to that
    // window's own.
    gtk_tree_view_convert_widget_to_bin_window_coords(View(), Area.x + 20, Area.y + Area.height / 2, &BX, &BY);
    GdkWindow* Bin = gtk_tree_view_get_bin_window(View());
    PutButtonEvent(Bin, GDK_BUTTON_PRESS, 1, BX, BY, State);
    // GDK's state tells what was held just before the event: the button counts as down on release,
    // but not yet on press.
    PutButtonEvent(Bin, GDK_BUTTON_RELEASE, 1, BX, BY, State | GDK_BUTTON1_MASK);
    PumpUntilIdle();
  }

  OVHandle fWindow = nullptr;
  OVHandle fRoot = nullptr;
  OVHandle fScroll = nullptr;
  OVHandle fTable = nullptr;
  // TearDown disposes what is in here, so a test that disposes a column itself must also take it
  // out.
  std::vector<OVHandle> fColumns;
  TTblGuiProgram fProgram;
};

TEST_F(OVTableGuiTest, OnlyVisibleCellsAreAskedPerPaintAlsoAfterScrolling) {
  fProgram.Rows = 100000;
  fColumns.push_back(OVControlTableColumnCreate(fTable, 1));
  fColumns.push_back(OVControlTableColumnCreate(fTable, 2));
  Show();
  ASSERT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(View()), nullptr), 100000);
  const int Visible = VisibleRows();
  // Show has already painted, so its asks are dropped before the paint that is measured.
  fProgram.ValueAsks = 0;
  fProgram.AskedRows.clear();
  fProgram.AskedCells.clear();
  Repaint();
  // Each shown cell once: nothing is asked twice in a paint, nothing far below.
  EXPECT_GT(fProgram.ValueAsks, 0);
  EXPECT_EQ(fProgram.ValueAsks, int64_t(fProgram.AskedCells.size()));
  // Three columns: the one a table starts with and the two created above.
  EXPECT_LE(fProgram.ValueAsks, Visible * 3);
  EXPECT_EQ(*fProgram.AskedRows.begin(), 0);
  EXPECT_LE(*fProgram.AskedRows.rbegin(), Visible);

  // Scrolled to the middle: only rows around it are asked.
  GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(View()));
  fProgram.ValueAsks = 0;
  fProgram.AskedRows.clear();
  fProgram.AskedCells.clear();
  // Half of the scrollable range puts the view near row 50000, and the limits of 40000 and 60000
  // leave wide room around it.
  PaintAfter([&] { gtk_adjustment_set_value(V, (gtk_adjustment_get_upper(V) - gtk_adjustment_get_page_size(V)) / 2); });
  EXPECT_GT(fProgram.ValueAsks, 0);
  EXPECT_LE(fProgram.ValueAsks, Visible * 3);
  ASSERT_FALSE(fProgram.AskedRows.empty());
  EXPECT_GT(*fProgram.AskedRows.begin(), 40000);
  EXPECT_LT(*fProgram.AskedRows.rbegin(), 60000);
}

TEST_F(OVTableGuiTest, OwnerDrawnCellInTheMiddleGetsDocumentCoordinatesAndLandsInTheCell) {
  fProgram.Rows = 100000;
  Show();
  const int64_t Target = 50000;
  SetInteger(prTableSelectedIndex, Target);  // selects and scrolls to it
  PumpUntilIdle();
  EXPECT_EQ(Integer(prTableSelectedIndex), Target);
  GtkTreePath* Middle = gtk_tree_path_new_from_indices(int(Target), -1);
  // 0.5 centres the row, so there are painted neighbours above and below it to compare with.
  gtk_tree_view_scroll_to_cell(View(), Middle, nullptr, TRUE, 0.5f, 0);
  gtk_tree_path_free(Middle);
  PumpUntilIdle();
  fProgram.DrawAnswer = 1;
  fProgram.PaintRow = Target;
  Repaint();
  const int64_t Height = Integer(prTableRowHeight);
  CGRect RowRect{};
  OVObjectGetProp(fTable, prTableRowRect, int32_t(Target), &RowRect, sizeof RowRect);
  // Document coordinates do not depend on scrolling: with rows of 20, row 50000 starts at 1000000.
  EXPECT_DOUBLE_EQ(RowRect.origin.y, double(Target * Height));
  // The cell frame is the row's, less the theme's separator.
  EXPECT_GE(fProgram.PaintRect.origin.y, RowRect.origin.y);
  EXPECT_LE(fProgram.PaintRect.origin.y + fProgram.PaintRect.size.height, RowRect.origin.y + RowRect.size.height);
  // One unit below the row's top is inside the row; 50 past the end of the last row belongs to
  // none and gives -1.
  EXPECT_EQ(OVControlTableItemAtPos(fTable, 5, RowRect.origin.y + 1), Target);
  EXPECT_EQ(OVControlTableItemAtPos(fTable, 5, double(fProgram.Rows * Height + 50)), -1);

  int W = 0, H = 0;
  const std::vector<uint32_t> Pixels = Shot(W, H);
  const GdkRectangle Row = RowInWidget(Target);
  // The two asserts also keep the pixel indexes below inside the shot.
  ASSERT_GE(Row.y, 0);
  ASSERT_LT(Row.y + Row.height, H);
  EXPECT_EQ(Pixels[size_t(Row.y + Row.height / 2) * W + W / 2], 0xFF0000u);
  // Nothing red outside the cell's rows.
  EXPECT_NE(Pixels[size_t(std::max(0, Row.y - 3)) * W + W / 2], 0xFF0000u);
  // The probes lie three pixels above the row and three below its last line, clamped to the shot's
  // edges.
  EXPECT_NE(Pixels[size_t(std::min(H - 1, Row.y + Row.height + 2)) * W + W / 2], 0xFF0000u);
}

TEST_F(OVTableGuiTest, CellsShowTextOrWhatTheHandlerDrewWithAFocusRingWhenFocused) {
  fProgram.Rows = 6;
  Show();
  GtkWidget* Window = GTK_WIDGET(OVWindowGetGtkWindow(fWindow));
  PresentWindow(GTK_WINDOW(Window));
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(GTK_WINDOW(Window)) != FALSE; }));
  // GTK draws focus rings only in a window whose focus is marked visible, on top of the window
  // being active and the table having the focus.
  gtk_window_set_focus_visible(GTK_WINDOW(Window), TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(View()));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_has_focus(GTK_WIDGET(View())) != FALSE; }));
  GtkTreePath* Cursor = gtk_tree_path_new_from_indices(1, -1);
  gtk_tree_view_set_cursor(View(), Cursor, nullptr, FALSE);
  gtk_tree_path_free(Cursor);
  // Setting the cursor also selects its row, and a selection background would count as marked
  // pixels. Unselecting leaves the cursor where it is.
  gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(View()));
  PumpUntilIdle();

  struct TCase {
    const char* Name;
    int64_t Answer;
    int64_t Row;
    bool Marked;  // pixels other than the background in the row
  };
  // Row 3 is an ordinary row, and row 1 holds the cursor. With answer 1 the handler draws nothing
  // as PaintRow is unset, so marks in row 1 can only come from the focus ring.
  const TCase Cases[] = {{"standard text", 0, 3, true},
                         {"drawn by the handler as nothing", 1, 3, false},
                         {"nothing, but the focused cursor row", 1, 1, true}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    fProgram.DrawAnswer = Case.Answer;
    fProgram.FocusRows.clear();
    int W = 0, H = 0;
    const std::vector<uint32_t> Pixels = Shot(W, H);
    const GdkRectangle Row = RowInWidget(Case.Row);
    // Six rows leave the table's lower part empty, so a pixel near the bottom shows the plain
    // background.
    const uint32_t Background = Pixels[size_t(H - 2) * W + W / 2];  // below the last row
    int Marked = 0;
    for (int Y = Row.y; Y < Row.y + Row.height; ++Y)
      for (int X = 0; X < W; ++X) Marked += Pixels[size_t(Y) * W + X] != Background;
    EXPECT_EQ(Marked > 0, Case.Marked) << Marked;
    if (Case.Answer == 1) {
      // Of all rows only the cursor's may get the ring, although each was answered as drawn by the
      // handler.
      EXPECT_EQ(fProgram.FocusRows, std::set<int64_t>{1});
    }
  }
}

// Inserts columns at position 1, at 0 and far out of range, and follows the count and order in
// GTK's own column list.
TEST_F(OVTableGuiTest, ColumnNumberedZeroGoesFirstAndOutOfRangeIsAppendedOrAnswersNothing) {
  fProgram.Rows = 3;
  fColumns.push_back(OVControlTableColumnCreate(fTable, 1));
  ASSERT_EQ(gtk_tree_view_get_n_columns(View()), 2u);
  // Kept as a pointer, so that the check below can follow this very column from position 1 to 2
  // when another goes in front.
  GtkTreeViewColumn* Second = gtk_tree_view_get_column(View(), 1);
  fColumns.push_back(OVControlTableColumnCreate(fTable, 0));
  ASSERT_EQ(gtk_tree_view_get_n_columns(View()), 3u);
  EXPECT_EQ(gtk_tree_view_get_column(View(), 2), Second);
  CFStringRef Title = CFStringCreateWithBytes("first", 5, kCFStringEncodingUTF8);
  OVObjectSetProp(fColumns.back(), prColumnTitle, 0, &Title, sizeof Title);
  CFRelease(Title);
  EXPECT_STREQ(gtk_tree_view_column_get_title(gtk_tree_view_get_column(View(), 0)), "first");
  // The low 32 bits of this number are all zero: cut to 32 bits it would read as 0 and name the
  // first place.
  fColumns.push_back(OVControlTableColumnCreate(fTable, int64_t(1) << 40));
  EXPECT_EQ(gtk_tree_view_get_n_columns(View()), 4u);
  // Four columns have the positions 0 to 3, so 4 is the first one past the end.
  EXPECT_EQ(OVControlTableColumnCreateFromTable(fTable, 4), nullptr);
  EXPECT_EQ(OVControlTableColumnCreateFromTable(fTable, -1), nullptr);

  // Column properties: maximum 0 is unlimited; disposing removes the column.
  const int64_t Max = 0;
  OVObjectSetProp(fColumns.back(), prColumnMaxWidth, 0, &Max, sizeof Max);
  // GTK writes an unlimited width as -1.
  EXPECT_EQ(gtk_tree_view_column_get_max_width(gtk_tree_view_get_column(View(), 3)), -1);
  const int64_t Sort = 2;
  OVObjectSetProp(fColumns.back(), prColumnSortIndicator, 0, &Sort, sizeof Sort);
  int64_t Read = -1;
  OVObjectGetProp(fColumns.back(), prColumnSortIndicator, 0, &Read, sizeof Read);
  EXPECT_EQ(Read, 2);
  Show();
  fProgram.ValueAsks = 0;
  Repaint();
  EXPECT_GT(fProgram.ValueAsks, 0);
  OVObjectDispose(fColumns.back());
  // Taken out at once, or TearDown would dispose the same handle again.
  fColumns.pop_back();
  EXPECT_EQ(gtk_tree_view_get_n_columns(View()), 3u);
}

TEST_F(OVTableGuiTest, UpdateThatRemovesSelectedRowsReportsOnceAfterwards) {
  fProgram.Rows = 10;
  // Set first, since a table for single selection could not hold three selected rows.
  SetBoolean(prTableMultiSelect, true);
  Show();
  for (int Row : {7, 8, 9}) SetBoolean(prTableRowSelected, true, Row);
  EXPECT_EQ(Integer(prTableSelectedCount), 3);
  // Selecting the rows raised events of its own, which do not belong to the update measured next.
  fProgram.Selection.clear();
  fProgram.Rows = 7;
  OVControlTableUpdate(fTable, -1, 0);
  // Each lost row is reported as unselected under its old number, though it no longer exists, and
  // one 1402 closes the list instead of one per row.
  const std::vector<std::pair<int64_t, int64_t>> Expected = {{7, 0}, {8, 0}, {9, 0}, {-1, -1}};
  EXPECT_EQ(fProgram.Selection, Expected);
  EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(View()), nullptr), 7);

  // A reload of a table with nothing selected leaves nothing selected.
  fProgram.Selection.clear();
  fProgram.Rows = 100;
  OVControlTableUpdate(fTable, -1, 0);
  EXPECT_EQ(Integer(prTableSelectedCount), 0);
  EXPECT_TRUE(fProgram.Selection.empty());
}

TEST_F(OVTableGuiTest, MultipleSelectionThatMayNotBeEmptyKeepsTheLastRowOnCtrlClick) {
  fProgram.Rows = 10;
  SetBoolean(prTableMultiSelect, true);
  SetBoolean(prTableAllowEmpty, false);
  Show();
  Click(2, 0);
  EXPECT_EQ(Integer(prTableSelectedIndex), 2);
  fProgram.Selection.clear();
  // A click with Ctrl toggles the row and would leave nothing selected. The refusal is silent: the
  // expectations below want the same row and no events at all.
  Click(2, GDK_CONTROL_MASK);
  EXPECT_EQ(Integer(prTableSelectedIndex), 2);
  EXPECT_EQ(Integer(prTableSelectedCount), 1);
  EXPECT_TRUE(fProgram.Selection.empty());
  // A plain click elsewhere still moves the selection.
  Click(4, 0);
  EXPECT_EQ(Integer(prTableSelectedIndex), 4);
  EXPECT_EQ(Integer(prTableSelectedCount), 1);
  // The old row is reported off before the new one is reported on, then a single 1402 follows.
  const std::vector<std::pair<int64_t, int64_t>> Expected = {{2, 0}, {4, 1}, {-1, -1}};
  EXPECT_EQ(fProgram.Selection, Expected);
}

TEST_F(OVTableGuiTest, BackgroundHandlerDecidesWhetherTheThemeBackgroundIsPainted) {
  fProgram.Rows = 3;
  Show();
  GtkStyleContext* Style = gtk_widget_get_style_context(GTK_WIDGET(View()));
  // 1 comes first, so the second pass also shows that the style class is taken away again.
  for (int64_t Answer : {1, 0}) {
    SCOPED_TRACE(Answer);
    fProgram.BackgroundAnswer = Answer;
    fProgram.BackgroundAsks = 0;
    Repaint();
    EXPECT_GT(fProgram.BackgroundAsks, 0);
    EXPECT_EQ(gtk_style_context_has_class(Style, "ov-table-clear") != FALSE, Answer != 0);
    // The selected row keeps the theme's selection background either way:
    // its text is drawn in the selection's colour, unreadable on the
    // program's background. Read at the row's right end, past its text.
    SetInteger(prTableSelectedIndex, 1);
    int W = 0, H = 0;
    const std::vector<uint32_t> Pixels = Shot(W, H);
    const GdkRectangle Row = RowInWidget(1);
    ASSERT_GT(W, 2);
    ASSERT_LT(Row.y + Row.height / 2, H);
    GdkRGBA Selected{};
    gtk_style_context_lookup_color(Style, "theme_selected_bg_color", &Selected);
    // Packs the theme colour like a pixel of the shot: a red of 0.2 is 51 of 255, 0x33, and lands
    // in 0x330000.
    const uint32_t Expected = (uint32_t(std::lround(Selected.red * 255)) << 16) |
                              (uint32_t(std::lround(Selected.green * 255)) << 8) |
                              uint32_t(std::lround(Selected.blue * 255));
    EXPECT_EQ(Pixels[size_t(Row.y + Row.height / 2) * size_t(W) + size_t(W - 2)], Expected);
  }
}

TEST_F(OVTableGuiTest, BadCountsWrongValuesAndAnUpdateDuringAnEdit) {
  // Fetched once and used after each update, so updates must change the rows of this model and not
  // put another in its place.
  GtkTreeModel* Model = gtk_tree_view_get_model(View());
  Show();
  fProgram.Rows = -5;
  OVControlTableUpdate(fTable, -1, 0);
  EXPECT_EQ(gtk_tree_model_iter_n_children(Model, nullptr), 0);
  // Far more than GTK's int row numbers can hold, so the count is expected to be cut to
  // OVTableMaxRows.
  fProgram.Rows = int64_t(1) << 50;
  OVControlTableUpdate(fTable, -1, 0);
  EXPECT_EQ(gtk_tree_model_iter_n_children(Model, nullptr), int(OVTableMaxRows));
  fProgram.Rows = 5;
  OVControlTableUpdate(fTable, -1, 0);
  EXPECT_EQ(gtk_tree_model_iter_n_children(Model, nullptr), 5);

  // A value that is not a string shows as empty text.
  fProgram.WrongType = true;
  // Nothing is compared here: the step passes when the paint finishes with arrays in place of
  // strings.
  Repaint();
  fProgram.WrongType = false;

  // An edit, then an update: the edit is cancelled, the table has the focus.
  OVControlTableEdit(fTable, 2, 0);
  PumpUntilIdle();
  EXPECT_GT(fProgram.EditAsks, 0);
  GtkWidget* Focus = gtk_window_get_focus(GTK_WINDOW(OVWindowGetGtkWindow(fWindow)));
  ASSERT_NE(Focus, nullptr);
  // An open edit shows as a text entry holding the window's focus.
  EXPECT_TRUE(GTK_IS_ENTRY(Focus));
  OVControlTableUpdate(fTable, 2, 1);
  PumpUntilIdle();
  Focus = gtk_window_get_focus(GTK_WINDOW(OVWindowGetGtkWindow(fWindow)));
  EXPECT_EQ(Focus, GTK_WIDGET(View()));
  // There are only five rows, and the test asks no more than that both calls return without harm.
  OVControlTableEdit(fTable, 99, 0);  // no such row
  OVControlTableEdit(fTable, -1, 0);  // nothing to cancel
  PumpUntilIdle();
}

// A row height set while the table cannot be measured (its window not shown
// yet, or the table hidden after it was shown) is the height its rows are
// drawn at once it shows, for the rows it had and the rows added since.
struct TRowHeightCase {
  // Becomes part of the test's name, so it has to be unique and made of letters and digits.
  const char* Name;
  bool ShownBefore;  // the window and the table shown and painted before the change
  int64_t RowsBefore;
  // Read only when ShownBefore is set; a window not shown yet hides the table anyway.
  bool Hide = true;    // the table hidden while the height changes (once shown before)
  bool NoText = false;  // cells without text, drawn by the program
};

class OVTableRowHeightGuiTest : public OVTableGuiTest, public testing::WithParamInterface<TRowHeightCase> {};

// Brings the table into the state of the case, sets the height and then the rows, shows it, and
// measures the rows as GTK laid them out.
TEST_P(OVTableRowHeightGuiTest, RowsShowAtTheHeightSetWhileHidden) {
  const TRowHeightCase& Case = GetParam();
  const int32_t Hidden = 0;
  const int32_t Visible = 1;
  fProgram.Rows = Case.RowsBefore;
  fProgram.NoText = Case.NoText;
  OVControlTableUpdate(fTable, -1, 0);
  if (Case.ShownBefore) {
    Show();
    Repaint();
    if (Case.RowsBefore > 0) {
      // Makes sure the rows start lower than 60, or the change below would prove nothing. With no
      // rows there is no row 0 to measure.
      ASSERT_LT(RowInWidget(0).height, 60);
    }
    if (Case.Hide) OVObjectSetProp(fScroll, prControlVisible, 0, &Hidden, sizeof Hidden);
    PumpUntilIdle();
  }
  SetInteger(prTableRowHeight, 60);
  fProgram.Rows = 6;
  // Comes after the height, so both the rows already there and the ones added now must take it.
  OVControlTableUpdate(fTable, -1, 0);
  if (Case.ShownBefore) {
    OVObjectSetProp(fScroll, prControlVisible, 0, &Visible, sizeof Visible);
  } else {
    Show();
  }
  Repaint();
  EXPECT_EQ(Integer(prTableRowHeight), 60);
  // Each row is the cells' height and the theme's separator below them.
  const GdkRectangle First = RowInWidget(0);
  EXPECT_GE(First.height, 60);
  // Up to 8 pixels are allowed for the separator, whose size is the theme's choice.
  EXPECT_LE(First.height, 60 + 8);
  for (int64_t Row : {1, 2, 5}) {
    SCOPED_TRACE(Row);
    const GdkRectangle Area = RowInWidget(Row);
    EXPECT_EQ(Area.height, First.height);
    // Rows follow each other without gaps: at a height of 62, row 5 starts 310 below row 0. That
    // is past the visible part, so rows out of view are covered too.
    EXPECT_EQ(Area.y - First.y, Row * First.height);
  }
}

// Fields left out take their defaults, so a short entry hides the table where that applies and has
// cells with text.
const TRowHeightCase RowHeightCases[] = {
    {"WindowNotShownYet", false, 3},
    {"WindowNotShownYetNoRowsYet", false, 0},
    {"TableHiddenAfterItShowed", true, 3},
    {"TableHiddenAfterItShowedEmpty", true, 0},
    {"ShownEmptyThenRows", true, 0, false},
    {"ShownWithRows", true, 3, false},
    {"ShownEmptyThenRowsWithoutText", true, 0, false, true},
    {"WindowNotShownYetRowsWithoutText", false, 3, true, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, OVTableRowHeightGuiTest, testing::ValuesIn(RowHeightCases),
                         [](const testing::TestParamInfo<TRowHeightCase>& Info) { return Info.param.Name; });

}  // namespace
