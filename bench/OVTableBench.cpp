// A table of 100,000 rows and 3 columns asking the program for every cell,
// beside a bare fixed-height GtkTreeView over the same index model with a
// constant cell-data function, in the same run (target: at most 1.5x).
// "FirstPaint" makes a window with the table, shows it and waits for its
// first paint; "CountChange" grows a shown table from 0 to 100,000 rows and
// back (row signals on both sides). The counter "asks" is the number of
// cell values asked per first paint.
// Needs a display (run it through scripts/gui-test-run); without one every
// case is skipped.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"
#include "bench/BenchGui.h"

namespace {

constexpr int64_t TblBenchRows = 100000;

GtkWidget* TblBenchWindow(GtkWidget* Child) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), 400, 300);
  gtk_container_add(GTK_CONTAINER(Window), Child);
  return Window;
}

// The program: a row count and one constant string for every cell.
struct TTblBenchProgram {
  int64_t Rows = TblBenchRows;
  int64_t Asks = 0;
  CFStringRef Text = CFStringCreateWithBytes("cell text", 9, kCFStringEncodingUTF8);
  ~TTblBenchProgram() { CFRelease(Text); }
  static int64_t Handle(OVHandle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TTblBenchProgram*>(Data);
    if (Id == evTableCount) {
      *static_cast<int64_t*>(Info) = Self->Rows;
    } else if (Id == evTableGetValue) {
      ++Self->Asks;
      static_cast<OVTableData*>(Info)->value = CFRetain(Self->Text);
    }
    return 0;
  }
};

struct TTblBenchTable {
  OVHandle Scroll = nullptr;
  OVHandle Table = nullptr;
  OVHandle Columns[2] = {nullptr, nullptr};
  GtkWidget* Window = nullptr;
  GtkWidget* View = nullptr;
  explicit TTblBenchTable(TTblBenchProgram& Program) {
    Scroll = OVControlCreateTable(0, CGRect{{0, 0}, {400, 300}});
    Table = OVControlCreateFromScrollContent(Scroll);
    OVObjectSetEventHandler(Table, &TTblBenchProgram::Handle, &Program);
    Columns[0] = OVControlTableColumnCreate(Table, 1);
    Columns[1] = OVControlTableColumnCreate(Table, 2);
    View = OVControl::cast(Table)->view();
    Window = TblBenchWindow(OVControl::cast(Scroll)->view());
  }
  ~TTblBenchTable() {
    for (OVHandle Column : Columns) OVObjectDispose(Column);
    OVObjectSetEventHandler(Table, nullptr, nullptr);
    OVObjectDispose(Table);
    OVObjectDispose(Scroll);
    gtk_widget_destroy(Window);
    BenchGuiIdle();
  }
};

void TblBenchConstantText(GtkTreeViewColumn*, GtkCellRenderer* Cell, GtkTreeModel*, GtkTreeIter*, gpointer) {
  g_object_set(Cell, "text", "cell text", nullptr);
}

struct TTblBenchBare {
  GtkTreeModel* Model = OVListModelNew();
  GtkWidget* View = gtk_tree_view_new_with_model(Model);
  GtkWidget* Window = nullptr;
  TTblBenchBare() {
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(View), TRUE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(View), FALSE);
    for (int I = 0; I < 3; ++I) {
      GtkTreeViewColumn* Column = gtk_tree_view_column_new();
      gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
      gtk_tree_view_column_set_fixed_width(Column, 100);
      GtkCellRenderer* Cell = gtk_cell_renderer_text_new();
      gtk_tree_view_column_pack_start(Column, Cell, TRUE);
      gtk_tree_view_column_set_cell_data_func(Column, Cell, TblBenchConstantText, nullptr, nullptr);
      gtk_tree_view_append_column(GTK_TREE_VIEW(View), Column);
    }
    GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(Scrolled), View);
    Window = TblBenchWindow(Scrolled);
  }
  ~TTblBenchBare() {
    gtk_widget_destroy(Window);
    g_object_unref(Model);
    BenchGuiIdle();
  }
};

void BM_TableFirstPaint(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TTblBenchProgram Program;
  int64_t Asks = 0;
  for (auto _ : State) {
    TTblBenchTable Table(Program);
    Program.Asks = 0;
    gtk_widget_show_all(Table.Window);
    BenchGuiWaitDrawn(Table.View);
    Asks = Program.Asks;
  }
  State.counters["asks"] = double(Asks);
}
BENCHMARK(BM_TableFirstPaint)->Unit(benchmark::kMillisecond);

void BM_BareTreeViewFirstPaint(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  for (auto _ : State) {
    TTblBenchBare Bare;
    OVListModelSetCount(Bare.Model, TblBenchRows);
    gtk_widget_show_all(Bare.Window);
    BenchGuiWaitDrawn(Bare.View);
  }
}
BENCHMARK(BM_BareTreeViewFirstPaint)->Unit(benchmark::kMillisecond);

void BM_TableCountChange(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TTblBenchProgram Program;
  TTblBenchTable Table(Program);
  gtk_widget_show_all(Table.Window);
  BenchGuiWaitDrawn(Table.View);
  for (auto _ : State) {
    Program.Rows = 0;
    OVControlTableUpdate(Table.Table, -1, 0);
    Program.Rows = TblBenchRows;
    OVControlTableUpdate(Table.Table, -1, 0);
    BenchGuiWaitDrawn(Table.View);
  }
}
BENCHMARK(BM_TableCountChange)->Unit(benchmark::kMillisecond);

void BM_BareTreeViewCountChange(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TTblBenchBare Bare;
  OVListModelSetCount(Bare.Model, TblBenchRows);
  gtk_widget_show_all(Bare.Window);
  BenchGuiWaitDrawn(Bare.View);
  for (auto _ : State) {
    OVListModelSetCount(Bare.Model, 0);
    OVListModelSetCount(Bare.Model, TblBenchRows);
    gtk_widget_queue_draw(Bare.View);
    BenchGuiWaitDrawn(Bare.View);
  }
}
BENCHMARK(BM_BareTreeViewCountChange)->Unit(benchmark::kMillisecond);

}  // namespace
