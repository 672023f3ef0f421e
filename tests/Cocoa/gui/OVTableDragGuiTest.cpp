#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVDrag.h"
#include "Cocoa/OVRecords.h"
#include "Cocoa/OVTableExport.h"
#include "Cocoa/OVWindow.h"
#include "Cocoa/OVWindowExport.h"
#include "tests/support/Cocoa/GuiTestSupport.h"
#include "tests/support/Cocoa/XTestSupport.h"

// Drags inside the application with the server's own pointer (XTest): press,
// small moves past the threshold, release, through GTK's grabs and its drop
// protocol, as a user's drag goes. Two tables side by side above an empty
// part of the window's root control.

namespace {

// One drag event as a program saw it.
struct TDrgGuiEvent {
  std::string Who;
  OVDragData Data;
  OVHandle Dragged;  // property 2101 inside the handler
};

struct TDrgGuiLog {
  std::vector<TDrgGuiEvent> Events;
  std::string Text() const {
    std::string Out;
    for (const TDrgGuiEvent& E : Events)
      Out += E.Who + ":" + std::to_string(E.Data.phase) + "@" + std::to_string(int(E.Data.position.x)) + "," +
             std::to_string(int(E.Data.position.y)) + " ";
    return Out;
  }
  std::vector<std::string> Phases() const {
    std::vector<std::string> Out;
    for (const TDrgGuiEvent& E : Events) {
      const std::string Step = E.Who + ":" + std::to_string(E.Data.phase);
      // Runs of phase 1 on one view count once.
      if (E.Data.phase == 1 && !Out.empty() && Out.back() == Step) continue;
      Out.push_back(Step);
    }
    return Out;
  }
  std::string Last() const {
    const std::vector<std::string> P = Phases();
    return P.empty() ? std::string() : P.back();
  }
  std::vector<OVDragData> Of(const std::string& Who, int64_t Phase) const {
    std::vector<OVDragData> Out;
    for (const TDrgGuiEvent& E : Events)
      if (E.Who == Who && E.Data.phase == Phase) Out.push_back(E.Data);
    return Out;
  }
};

// A table's or the root's program: answers the count and the cells, logs
// every 1004 and answers it.
struct TDrgGuiProgram {
  std::string Name;
  TDrgGuiLog* Log = nullptr;
  int64_t Rows = 0;
  int64_t Answer0 = 0;       // phase 0's answer: non-zero refuses
  int64_t Result = ovDragMove;  // phases 1 and 2
  // Inside phase 1: the tree view's drop mark (row, -1 for none).
  std::vector<int64_t> MarkedRows;
  std::function<void(const OVDragData&)> During;
  // An outline's program: flat items (their addresses are the items).
  std::vector<int> Items;

  static int64_t Handle(OVHandle Handle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TDrgGuiProgram*>(Data);
    switch (Id) {
      case evOutlineData: {
        auto* Ask = static_cast<OVOutlineData*>(Info);
        if (Ask->request == 1) Ask->count = Ask->item == nullptr ? int64_t(Self->Items.size()) : 0;
        if (Ask->request == 2 && Ask->item == nullptr && Ask->index >= 0 && size_t(Ask->index) < Self->Items.size())
          Ask->child = &Self->Items[size_t(Ask->index)];
        if (Ask->request == 4) {
          char Text[32];
          std::snprintf(Text, sizeof Text, "item %d", *static_cast<int*>(Ask->item));
          Ask->text = CFStringCreateWithBytes(Text, std::strlen(Text), kCFStringEncodingUTF8);
        }
        if (Ask->request == 8) Ask->expandable = 0;
        return 0;
      }
      case evTableCount:
        *static_cast<int64_t*>(Info) = Self->Rows;
        return 0;
      case evTableGetValue: {
        auto* Cell = static_cast<OVTableData*>(Info);
        char Text[32];
        std::snprintf(Text, sizeof Text, "%s %ld", Self->Name.c_str(), long(Cell->row));
        Cell->value = CFStringCreateWithBytes(Text, std::strlen(Text), kCFStringEncodingUTF8);
        return 0;
      }
      case evControlDrag: {
        auto* Drag = static_cast<OVDragData*>(Info);
        OVHandle Dragged = nullptr;
        OVObjectGetProp(Handle, prOutlineDraggedItem, 0, &Dragged, sizeof Dragged);
        EXPECT_EQ(Drag->result, 0);
        Self->Log->Events.push_back({Self->Name, *Drag, Dragged});
        OVControl* Control = OVControl::cast(Handle);
        if (Drag->phase == 1 && Control != nullptr && GTK_IS_TREE_VIEW(Control->view())) {
          GtkTreePath* Path = nullptr;
          GtkTreeViewDropPosition Position = GTK_TREE_VIEW_DROP_BEFORE;
          gtk_tree_view_get_drag_dest_row(GTK_TREE_VIEW(Control->view()), &Path, &Position);
          Self->MarkedRows.push_back(Path != nullptr ? gtk_tree_path_get_indices(Path)[0] : -1);
          if (Path != nullptr) {
            EXPECT_EQ(Position, GTK_TREE_VIEW_DROP_INTO_OR_BEFORE);
            gtk_tree_path_free(Path);
          }
        }
        if (Self->During) Self->During(*Drag);
        if (Drag->phase == 1 || Drag->phase == 2) Drag->result = Self->Result;
        return Drag->phase == 0 ? Self->Answer0 : 0;
      }
      default:
        return 0;
    }
  }
};

_XDisplay* XDisplay() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }

class OVDragGuiTest : public testing::Test {
protected:
  void SetUp() override {
    fWindow = OVWindowCreate(15, CGRect{{60, 60}, {540, 420}});
    ASSERT_NE(fWindow, nullptr);
    fRoot = OVControlCreateFromWindowRoot(fWindow);
    fRootProgram.Name = "root";
    fRootProgram.Log = &fLog;
    fRootProgram.Result = ovDragCopy;
    OVObjectSetEventHandler(fRoot, &TDrgGuiProgram::Handle, &fRootProgram);
    MakeTable(fLeftScroll, fLeft, fLeftProgram, "left", CGRect{{10, 10}, {250, 200}});
    MakeTable(fRightScroll, fRight, fRightProgram, "right", CGRect{{280, 10}, {250, 200}});
  }

  void MakeTable(OVHandle& Scroll, OVHandle& Table, TDrgGuiProgram& Program, const char* Name, CGRect Frame) {
    Scroll = OVControlCreateTable(0, Frame);
    ASSERT_NE(Scroll, nullptr);
    OVControlSetParent(Scroll, fRoot, nullptr);
    Table = OVControlCreateFromScrollContent(Scroll);
    ASSERT_NE(Table, nullptr);
    Program.Name = Name;
    Program.Log = &fLog;
    Program.Rows = 10;
    OVObjectSetEventHandler(Table, &TDrgGuiProgram::Handle, &Program);
  }

  void TearDown() override {
    // Nothing may stay pressed for the next test.
    XTestFakeButtonEvent(XDisplay(), 1, 0, 0);
    PumpUntilIdle();
    EXPECT_FALSE(OVDragIsRunning());
    for (OVHandle* Handle : {&fLeft, &fLeftScroll, &fRight, &fRightScroll, &fRoot, &fWindow}) {
      if (*Handle == nullptr) continue;
      OVObjectSetEventHandler(*Handle, nullptr, nullptr);
      OVObjectDispose(*Handle);
      *Handle = nullptr;
    }
    PumpUntilIdle();
  }

  // Shows the window and makes it the active one (a first click into an
  // inactive window would only activate it).
  void Show() {
    const int32_t Visible = 1;
    OVObjectSetProp(fWindow, prWindowVisible, 0, &Visible, sizeof Visible);
    GtkWindow* Window = OVWindowGetGtkWindow(fWindow);
    ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(GTK_WIDGET(Window)) != FALSE; }));
    OVControlTableUpdate(fLeft, -1, 0);
    OVControlTableUpdate(fRight, -1, 0);
    PresentWindow(Window);
    ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(Window) != FALSE; }));
    OVWindow* Handle = dynamic_cast<OVWindow*>(static_cast<OVObject*>(fWindow));
    ASSERT_TRUE(PumpUntil([&] { return Handle->frameSettled(); }));
    WaitForFrame();
  }

  static GtkTreeView* Tree(OVHandle Table) { return GTK_TREE_VIEW(OVControl::cast(Table)->view()); }

  // A point of Widget on the screen.
  static GdkPoint Screen(GtkWidget* Widget, int X, int Y) {
    GtkWidget* Top = gtk_widget_get_toplevel(Widget);
    gint TX = 0, TY = 0;
    EXPECT_TRUE(gtk_widget_translate_coordinates(Widget, Top, X, Y, &TX, &TY));
    gint OX = 0, OY = 0;
    gdk_window_get_origin(gtk_widget_get_window(Top), &OX, &OY);
    return GdkPoint{OX + TX, OY + TY};
  }

  // The middle of Row's left part on the screen (the row must be shown).
  static GdkPoint RowOnScreen(OVHandle Table, int64_t Row) {
    GtkTreePath* Path = gtk_tree_path_new_from_indices(int(Row), -1);
    GdkRectangle Area{};
    gtk_tree_view_get_background_area(Tree(Table), Path, nullptr, &Area);
    gtk_tree_path_free(Path);
    gint WX = 0, WY = 0;
    gtk_tree_view_convert_bin_window_to_widget_coords(Tree(Table), 30, Area.y + Area.height / 2, &WX, &WY);
    return Screen(GTK_WIDGET(Tree(Table)), WX, WY);
  }

  GdkPoint ContentOnScreen(int X, int Y) {
    OVWindow* Window = dynamic_cast<OVWindow*>(static_cast<OVObject*>(fWindow));
    return Screen(Window->contentView(), X, Y);
  }

  // GDK holds the last motion event of its queue until the next frame
  // flushes it (motion compression), and input that comes while a frame
  // runs waits for the next one: each step waits for a frame, as a user's
  // moves spread over frames.
  void WaitForFrame() {
    PumpUntilIdle();
    GdkFrameClock* Clock = gdk_window_get_frame_clock(gtk_widget_get_window(GTK_WIDGET(OVWindowGetGtkWindow(fWindow))));
    ASSERT_NE(Clock, nullptr);
    bool Painted = false;
    const gulong Id = g_signal_connect(Clock, "after-paint", G_CALLBACK(+[](GdkFrameClock*, gpointer Data) {
                                         *static_cast<bool*>(Data) = true;
                                       }),
                                       &Painted);
    gdk_frame_clock_request_phase(
        Clock, GdkFrameClockPhase(GDK_FRAME_CLOCK_PHASE_FLUSH_EVENTS | GDK_FRAME_CLOCK_PHASE_AFTER_PAINT));
    EXPECT_TRUE(PumpUntil([&] { return Painted; }));
    g_signal_handler_disconnect(Clock, Id);
    PumpUntilIdle();
  }
  void MovePointer(GdkPoint P) {
    XTestFakeMotionEvent(XDisplay(), -1, P.x, P.y, 0);
    WaitForFrame();
  }
  void Press(bool Down) {
    XTestFakeButtonEvent(XDisplay(), 1, Down ? 1 : 0, 0);
    WaitForFrame();
  }
  // A click on Row of Table; waits until the table selected it.
  void Click(OVHandle Table, int64_t Row) {
    MovePointer(RowOnScreen(Table, Row));
    Press(true);
    Press(false);
    EXPECT_TRUE(PumpUntil([&] { return SelectedIndex(Table) == Row; })) << SelectedIndex(Table);
  }

  // Press at From, 20 small moves to To, release; then waits for whatever
  // the release finishes (the drop, the end of the drag and its icon).
  void Drag(GdkPoint From, GdkPoint To) {
    MovePointer(From);
    Press(true);
    for (int Step = 1; Step <= 20; ++Step)
      MovePointer(GdkPoint{From.x + (To.x - From.x) * Step / 20, From.y + (To.y - From.y) * Step / 20});
    Press(false);
    ASSERT_TRUE(PumpUntil([] { return !DragUnderWay() && !DragIconShown(); }));
    PumpUntilIdle();
    if (HasFailure() || g_getenv("KX_DRAG_LOG") != nullptr) std::printf("drag log: %s\n", fLog.Text().c_str());
  }

  // GDK slides the icon of a drag that was not dropped back to where the
  // drag began, for half a second after its end: until then the icon lies
  // over the source and takes the presses there.
  static bool DragIconShown() {
    GList* Windows = gdk_screen_get_toplevel_windows(gdk_screen_get_default());
    bool Shown = false;
    for (GList* L = Windows; L != nullptr; L = L->next)
      Shown = Shown || (gdk_window_get_type_hint(GDK_WINDOW(L->data)) == GDK_WINDOW_TYPE_HINT_DND &&
                        gdk_window_is_visible(GDK_WINDOW(L->data)));
    g_list_free(Windows);
    return Shown;
  }

  // GTK holds a pointer grab while a drag runs.
  static bool DragUnderWay() {
    GdkSeat* Seat = gdk_display_get_default_seat(gdk_display_get_default());
    return gdk_display_device_is_grabbed(gdk_display_get_default(), gdk_seat_get_pointer(Seat)) != FALSE;
  }

  int64_t SelectedIndex(OVHandle Table) {
    int64_t V = -12345;
    OVObjectGetProp(Table, prTableSelectedIndex, 0, &V, sizeof V);
    return V;
  }
  int64_t SelectedCount(OVHandle Table) {
    int64_t V = -12345;
    OVObjectGetProp(Table, prTableSelectedCount, 0, &V, sizeof V);
    return V;
  }

  TDrgGuiLog fLog;
  TDrgGuiProgram fRootProgram, fLeftProgram, fRightProgram;
  OVHandle fWindow = nullptr, fRoot = nullptr;
  OVHandle fLeftScroll = nullptr, fLeft = nullptr, fRightScroll = nullptr, fRight = nullptr;
};

TEST_F(OVDragGuiTest, TableToTableRaisesStartOverDropEndInOrderWithTheRowUnderThePointer) {
  Show();
  // Row 5 selected before: the drag of row 2 selects exactly row 2.
  const int64_t Five = 5;
  OVObjectSetProp(fLeft, prTableSelectedIndex, 0, &Five, sizeof Five);
  ASSERT_EQ(SelectedIndex(fLeft), 5);
  Drag(RowOnScreen(fLeft, 2), RowOnScreen(fRight, 4));

  const std::vector<std::string> Expected = {"left:0", "right:1", "right:2", "left:3"};
  std::vector<std::string> Phases = fLog.Phases();
  // The pointer passes over the left table's own rows and the gap between
  // the tables (the root) on its way: only the order of the sides matters.
  std::vector<std::string> Sides;
  for (const std::string& P : Phases)
    if (P != "left:1" && P != "root:1") Sides.push_back(P);
  EXPECT_EQ(Sides, Expected);
  ASSERT_FALSE(Phases.empty());
  EXPECT_EQ(Phases.front(), "left:0");
  EXPECT_EQ(Phases.back(), "left:3");

  EXPECT_EQ(SelectedIndex(fLeft), 2);
  EXPECT_EQ(SelectedCount(fLeft), 1);
  for (const char* Who : {"left", "right", "root"})
    for (const OVDragData& Over : fLog.Of(Who, 1)) EXPECT_EQ(Over.operations, 14);
  const std::vector<OVDragData> Drops = fLog.Of("right", 2);
  ASSERT_EQ(Drops.size(), 1u);
  EXPECT_EQ(Drops[0].operations, 14);
  EXPECT_EQ(OVControlTableItemAtPos(fRight, Drops[0].position.x, Drops[0].position.y), 4);
  // Over the right table, row 4 was the drop target when it was reached.
  ASSERT_FALSE(fRightProgram.MarkedRows.empty());
  EXPECT_EQ(fRightProgram.MarkedRows.back(), 4);
  for (const TDrgGuiEvent& E : fLog.Events) {
    if (E.Data.phase == 0 || E.Data.phase == 3) {
      EXPECT_EQ(E.Data.position.x, 0);
      EXPECT_EQ(E.Data.position.y, 0);
      EXPECT_EQ(E.Data.operations, 0);
    }
  }
  // The mark goes when the drag does.
  GtkTreePath* Path = nullptr;
  gtk_tree_view_get_drag_dest_row(Tree(fRight), &Path, nullptr);
  EXPECT_EQ(Path, nullptr);
  if (Path != nullptr) gtk_tree_path_free(Path);
}

TEST_F(OVDragGuiTest, EmptySpaceBelowTheLastRowIsReportedWithoutATarget) {
  fRightProgram.Rows = 2;
  Show();
  const GdkPoint EmptySpace = Screen(GTK_WIDGET(Tree(fRight)), 40, 150);
  Drag(RowOnScreen(fLeft, 1), EmptySpace);
  const std::vector<OVDragData> Drops = fLog.Of("right", 2);
  ASSERT_EQ(Drops.size(), 1u);
  EXPECT_GT(Drops[0].position.y, 100);
  EXPECT_EQ(OVControlTableItemAtPos(fRight, Drops[0].position.x, Drops[0].position.y), -1);
  ASSERT_FALSE(fRightProgram.MarkedRows.empty());
  EXPECT_EQ(fRightProgram.MarkedRows.back(), -1);
}

TEST_F(OVDragGuiTest, RefusalAtStartStillLetsClicksSelectAndTheNextDragRun) {
  fLeftProgram.Answer0 = 1;
  Show();
  Drag(RowOnScreen(fLeft, 2), RowOnScreen(fRight, 4));
  EXPECT_EQ(fLog.Phases(), (std::vector<std::string>{"left:0"}));
  EXPECT_EQ(SelectedIndex(fLeft), 2);  // the press selected its row
  // A plain click selects.
  Click(fLeft, 6);
  EXPECT_EQ(SelectedCount(fLeft), 1);
  EXPECT_EQ(fLog.Phases(), (std::vector<std::string>{"left:0"}));
  // Allowed again, the next drag runs to its end.
  fLeftProgram.Answer0 = 0;
  fLog.Events.clear();
  Drag(RowOnScreen(fLeft, 3), RowOnScreen(fRight, 1));
  const std::vector<std::string> Phases = fLog.Phases();
  ASSERT_GE(Phases.size(), 3u);
  EXPECT_EQ(Phases.front(), "left:0");
  EXPECT_EQ(Phases.back(), "left:3");
  EXPECT_EQ(fLog.Of("right", 2).size(), 1u);
}

TEST_F(OVDragGuiTest, APressOnOneOfSeveralSelectedRowsDragsThemAllAndAClickThereSelectsItAlone) {
  const int32_t Multi = 1;
  OVObjectSetProp(fLeft, prTableMultiSelect, 0, &Multi, sizeof Multi);
  Show();
  auto SelectTwoAndFive = [&] {
    const int64_t NoRow = -1;
    OVObjectSetProp(fLeft, prTableSelectedIndex, 0, &NoRow, sizeof NoRow);
    const int32_t Yes = 1;
    for (int32_t Row : {2, 5}) OVObjectSetProp(fLeft, prTableRowSelected, Row, &Yes, sizeof Yes);
    ASSERT_EQ(SelectedCount(fLeft), 2);
  };
  SelectTwoAndFive();
  bool StartSawBoth = false;
  fLeftProgram.During = [&](const OVDragData& Drag) {
    if (Drag.phase == 0) StartSawBoth = SelectedCount(fLeft) == 2;
  };
  Drag(RowOnScreen(fLeft, 5), RowOnScreen(fRight, 4));
  EXPECT_TRUE(StartSawBoth) << "the press kept the selection";
  EXPECT_EQ(fLog.Of("right", 2).size(), 1u);
  EXPECT_EQ(SelectedCount(fLeft), 2);
  // Without a drag the press is a click on its row.
  fLeftProgram.During = nullptr;
  SelectTwoAndFive();
  Click(fLeft, 5);
  EXPECT_EQ(SelectedCount(fLeft), 1);
  EXPECT_EQ(SelectedIndex(fLeft), 5);
}

TEST_F(OVDragGuiTest, DragOntoTheWindowsEmptyAreaReachesItsRootControl) {
  Show();
  Drag(RowOnScreen(fLeft, 1), ContentOnScreen(300, 330));
  const std::vector<OVDragData> Drops = fLog.Of("root", 2);
  ASSERT_EQ(Drops.size(), 1u) << fLog.Text();
  EXPECT_EQ(Drops[0].position.x, 300);
  EXPECT_EQ(Drops[0].position.y, 330);
  EXPECT_EQ(Drops[0].operations, 14);
  const std::vector<OVDragData> Overs = fLog.Of("root", 1);
  ASSERT_FALSE(Overs.empty());
  EXPECT_EQ(Overs.back().position.x, 300);
  EXPECT_EQ(Overs.back().position.y, 330);
  EXPECT_EQ(fLog.Last(), "left:3");
  EXPECT_TRUE(fLog.Of("right", 1).empty());

  // A window without a root control refuses: only the source hears of it.
  OVHandle Bare = OVWindowCreate(15, CGRect{{700, 100}, {200, 200}});
  const int32_t Visible = 1;
  OVObjectSetProp(Bare, prWindowVisible, 0, &Visible, sizeof Visible);
  GtkWidget* BareWidget = GTK_WIDGET(OVWindowGetGtkWindow(Bare));
  ASSERT_TRUE(PumpUntil([&] { return gtk_widget_get_mapped(BareWidget) != FALSE; }));
  PresentWindow(OVWindowGetGtkWindow(fWindow));
  ASSERT_TRUE(PumpUntil([&] { return gtk_window_is_active(OVWindowGetGtkWindow(fWindow)) != FALSE; }));
  PumpUntilIdle();
  fLog.Events.clear();
  OVWindow* BareWindow = dynamic_cast<OVWindow*>(static_cast<OVObject*>(Bare));
  Drag(RowOnScreen(fLeft, 1), Screen(BareWindow->contentView(), 100, 100));
  EXPECT_TRUE(fLog.Of("root", 2).empty());
  EXPECT_EQ(fLog.Last(), "left:3");
  OVObjectDispose(Bare);
  PumpUntilIdle();
}

TEST_F(OVDragGuiTest, OnAScrolledTableTheDropPositionNamesTheRowUnderThePointer) {
  fRightProgram.Rows = 1000;
  Show();
  GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(Tree(fRight)));
  gtk_adjustment_set_value(V, (gtk_adjustment_get_upper(V) - gtk_adjustment_get_page_size(V)) / 2);
  PumpUntilIdle();
  // The row shown 60 pixels into the visible part.
  GtkTreePath* Path = nullptr;
  ASSERT_TRUE(gtk_tree_view_get_path_at_pos(Tree(fRight), 30, 60, &Path, nullptr, nullptr, nullptr));
  const int64_t Row = gtk_tree_path_get_indices(Path)[0];
  gtk_tree_path_free(Path);
  ASSERT_GT(Row, 300);
  Drag(RowOnScreen(fLeft, 0), RowOnScreen(fRight, Row));
  const std::vector<OVDragData> Drops = fLog.Of("right", 2);
  ASSERT_EQ(Drops.size(), 1u);
  EXPECT_GT(Drops[0].position.y, 300 * 10);  // the whole document's coordinates
  EXPECT_EQ(OVControlTableItemAtPos(fRight, Drops[0].position.x, Drops[0].position.y), Row);
  EXPECT_EQ(fRightProgram.MarkedRows.back(), Row);
}

TEST_F(OVDragGuiTest, ARefusedOverOrDropIsNotAcceptedAndTheEndStillComes) {
  fRightProgram.Result = 0;
  Show();
  Drag(RowOnScreen(fLeft, 2), RowOnScreen(fRight, 3));
  // GTK drops only where the last answer accepted: no drop reaches the right
  // table, the source still ends.
  EXPECT_TRUE(fLog.Of("right", 2).empty());
  EXPECT_FALSE(fLog.Of("right", 1).empty());
  EXPECT_EQ(fLog.Last(), "left:3");
  // An answer with unknown bits only counts as copy: the drop is offered.
  fRightProgram.Result = 1 << 12;
  fLog.Events.clear();
  Drag(RowOnScreen(fLeft, 5), RowOnScreen(fRight, 3));
  EXPECT_EQ(fLog.Of("right", 2).size(), 1u) << fLog.Text();
}

TEST_F(OVDragGuiTest, ViewsDisposedMidDragGetNothingAfterwards) {
  Show();
  // The target's first phase 1 disposes the source: no end reaches it.
  fRightProgram.During = [&](const OVDragData& Data) {
    if (Data.phase != 1 || fLeft == nullptr) return;
    OVObjectSetEventHandler(fLeft, nullptr, nullptr);
    OVObjectDispose(fLeft);
    fLeft = nullptr;
    OVObjectDispose(fLeftScroll);
    fLeftScroll = nullptr;
  };
  Drag(RowOnScreen(fLeft, 2), RowOnScreen(fRight, 3));
  EXPECT_EQ(fLeft, nullptr);
  EXPECT_TRUE(fLog.Of("left", 3).empty());
  EXPECT_EQ(fLog.Of("right", 2).size(), 1u);

  // The target disposed in its own phase 1 hears nothing more; the drag
  // falls through to the root below it.
  MakeTable(fLeftScroll, fLeft, fLeftProgram, "left", CGRect{{10, 10}, {250, 200}});
  OVControlTableUpdate(fLeft, -1, 0);
  PumpUntilIdle();
  fLog.Events.clear();
  int Overs = 0;
  fRightProgram.During = [&](const OVDragData& Data) {
    if (Data.phase != 1 || fRight == nullptr) return;
    ++Overs;
    OVObjectSetEventHandler(fRight, nullptr, nullptr);
    OVObjectDispose(fRight);
    fRight = nullptr;
    OVObjectDispose(fRightScroll);
    fRightScroll = nullptr;
  };
  Drag(RowOnScreen(fLeft, 2), ContentOnScreen(400, 100));
  EXPECT_EQ(Overs, 1);
  EXPECT_EQ(fLog.Of("right", 1).size(), 1u);
  EXPECT_TRUE(fLog.Of("right", 2).empty());
  EXPECT_EQ(fLog.Last(), "left:3");
}

TEST_F(OVDragGuiTest, OnlyThePrivateTargetOfThisProgramIsRegistered) {
  Show();
  for (GtkWidget* Widget : {GTK_WIDGET(Tree(fLeft)), GTK_WIDGET(OVWindowGetGtkWindow(fWindow))}) {
    GtkTargetList* List = gtk_drag_dest_get_target_list(Widget);
    ASSERT_NE(List, nullptr);
    gint Count = 0;
    GtkTargetEntry* Table = gtk_target_table_new_from_list(List, &Count);
    ASSERT_EQ(Count, 1);
    EXPECT_STREQ(Table[0].target, cOVPrivateDragType);
    EXPECT_EQ(Table[0].flags, guint(GTK_TARGET_SAME_APP));
    gtk_target_table_free(Table, Count);
  }
}

TEST_F(OVDragGuiTest, AnOutlineRemembersTheFirstDraggedItemUntilItsEnd) {
  TDrgGuiProgram Program;
  Program.Name = "outline";
  Program.Log = &fLog;
  Program.Items = {0, 1, 2, 3};
  OVHandle Scroll = OVControlCreateOutline(1, CGRect{{10, 230}, {250, 150}});
  ASSERT_NE(Scroll, nullptr);
  OVControlSetParent(Scroll, fRoot, nullptr);
  OVHandle Outline = OVControlCreateFromScrollContent(Scroll);
  ASSERT_NE(Outline, nullptr);
  ASSERT_EQ(OVControl::cast(Outline)->kind(), OVControlKind::Outline);
  OVObjectSetEventHandler(Outline, &TDrgGuiProgram::Handle, &Program);
  OVControlOutlineReload(Outline, nullptr, 1);
  Show();
  PumpUntilIdle();
  Drag(RowOnScreen(Outline, 2), RowOnScreen(fRight, 1));
  void* Second = &Program.Items[2];
  const std::vector<std::string> Phases = fLog.Phases();
  ASSERT_FALSE(Phases.empty());
  EXPECT_EQ(Phases.front(), "outline:0");
  EXPECT_EQ(fLog.Last(), "outline:3");
  EXPECT_EQ(fLog.Of("right", 2).size(), 1u);
  for (const TDrgGuiEvent& E : fLog.Events) {
    if (E.Who == "outline" && (E.Data.phase == 0 || E.Data.phase == 3)) {
      EXPECT_EQ(static_cast<void*>(E.Dragged), Second) << E.Data.phase;
    }
  }
  OVHandle After = Outline;  // anything but 0
  OVObjectGetProp(Outline, prOutlineDraggedItem, 0, &After, sizeof After);
  EXPECT_EQ(After, nullptr);
  OVObjectSetEventHandler(Outline, nullptr, nullptr);
  OVObjectDispose(Outline);
  OVObjectDispose(Scroll);
}

// A point of an image browser's widget (unscrolled: widget and document
// coordinates agree) that lies on Item.
GdkPoint DrgGuiBrowserPoint(OVHandle Browser, int64_t Item) {
  GtkWidget* Grid = OVControl::cast(Browser)->view();
  const int W = gtk_widget_get_allocated_width(Grid);
  const int H = gtk_widget_get_allocated_height(Grid);
  for (int Y = 10; Y < H; Y += 5)
    for (int X = 10; X < W; X += 5)
      if (OVControlTableItemAtPos(Browser, X, Y) == Item && OVControlTableItemAtPos(Browser, X + 10, Y + 10) == Item)
        return GdkPoint{X + 5, Y + 5};
  ADD_FAILURE() << "item " << Item << " is not shown";
  return GdkPoint{0, 0};
}

TEST_F(OVDragGuiTest, AnImageBrowserDragsItsSelectedItemsAndTakesDropsOnItsItems) {
  TDrgGuiProgram Program;
  Program.Name = "browser";
  Program.Log = &fLog;
  Program.Rows = 6;
  OVHandle Scroll = OVControlCreateTable(1, CGRect{{10, 230}, {520, 160}});
  ASSERT_NE(Scroll, nullptr);
  OVControlSetParent(Scroll, fRoot, nullptr);
  OVHandle Browser = OVControlCreateFromScrollContent(Scroll);
  ASSERT_NE(Browser, nullptr);
  ASSERT_EQ(OVControl::cast(Browser)->kind(), OVControlKind::ImageBrowser);
  OVObjectSetEventHandler(Browser, &TDrgGuiProgram::Handle, &Program);
  OVControlTableUpdate(Browser, -1, 0);
  Show();
  GtkWidget* Grid = OVControl::cast(Browser)->view();

  // Out of the browser: the pressed item becomes the selection and is dragged.
  const GdkPoint One = DrgGuiBrowserPoint(Browser, 1);
  Drag(Screen(Grid, One.x, One.y), RowOnScreen(fRight, 2));
  std::vector<std::string> Phases = fLog.Phases();
  ASSERT_FALSE(Phases.empty());
  EXPECT_EQ(Phases.front(), "browser:0");
  EXPECT_EQ(fLog.Last(), "browser:3");
  EXPECT_EQ(SelectedIndex(Browser), 1);
  EXPECT_EQ(SelectedCount(Browser), 1);
  ASSERT_EQ(fLog.Of("right", 2).size(), 1u);
  EXPECT_EQ(fLog.Of("right", 2)[0].operations, 14);

  // Into the browser: the drop's position is in its document and names the
  // item under the pointer; the browser is not retargeted.
  fLog.Events.clear();
  const GdkPoint Four = DrgGuiBrowserPoint(Browser, 4);
  Drag(RowOnScreen(fLeft, 3), Screen(Grid, Four.x, Four.y));
  const std::vector<OVDragData> Drops = fLog.Of("browser", 2);
  ASSERT_EQ(Drops.size(), 1u);
  EXPECT_EQ(Drops[0].position.x, Four.x);
  EXPECT_EQ(Drops[0].position.y, Four.y);
  EXPECT_EQ(OVControlTableItemAtPos(Browser, Drops[0].position.x, Drops[0].position.y), 4);
  EXPECT_FALSE(fLog.Of("browser", 1).empty());
  EXPECT_EQ(fLog.Last(), "left:3");

  // Refused at the start: nothing more than phase 0.
  fLog.Events.clear();
  Program.Answer0 = 1;
  const GdkPoint Two = DrgGuiBrowserPoint(Browser, 2);
  Drag(Screen(Grid, Two.x, Two.y), RowOnScreen(fRight, 2));
  EXPECT_EQ(fLog.Phases(), (std::vector<std::string>{"browser:0"}));
  EXPECT_FALSE(OVDragIsRunning());
  OVObjectSetEventHandler(Browser, nullptr, nullptr);
  OVObjectDispose(Browser);
  OVObjectDispose(Scroll);
}

}  // namespace
