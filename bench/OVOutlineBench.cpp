// An outline of 100,000 top-level items, each asked through a counting
// handler (the child and its expandability: 2 requests per row of a loaded
// level), beside a bare fixed-height GtkTreeView over a bare tree model of
// the same shape (rows without children, not flagged list-only) that emits the same row signals and calls
// the same handler twice per row, in the same run (target: at most 1.5x).
// "Show" makes a window with the outline, shows it and waits until its rows
// are in and painted (the outline fills an empty view without row signals:
// the view walks the model once); "ReloadUnchanged" reloads the shown outline when
// nothing changed (counter "row_signals" must stay 0) against one walk of
// the bare model with the handler's two calls per row; "Append" grows a shown
// outline of one row to 100,000 (a row signal per row) against the same
// signals of the bare model.
// Needs a display (run it through scripts/gui-test-run); without one every
// case is skipped.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"
#include "bench/BenchGui.h"

namespace {

constexpr int64_t OlnBenchRows = 100000;

// The program: 100,000 top-level leaves (items are the addresses of one
// array), one constant text; it counts what it is asked.
struct TOlnBenchProgram {
  std::vector<char> Items = std::vector<char>(OlnBenchRows);
  int64_t Asks = 0;
  int64_t Rows = OlnBenchRows;  // top-level items now
  CFStringRef Text = CFStringCreateWithBytes("item text", 9, kCFStringEncodingUTF8);
  ~TOlnBenchProgram() { CFRelease(Text); }
  static int64_t Handle(OVHandle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TOlnBenchProgram*>(Data);
    if (Id != evOutlineData) return 0;
    ++Self->Asks;
    auto* Ask = static_cast<OVOutlineData*>(Info);
    switch (Ask->request) {
      case 1:
        Ask->count = Ask->item == nullptr ? Self->Rows : 0;
        break;
      case 2:
        Ask->child = Ask->item == nullptr && Ask->index >= 0 && Ask->index < Self->Rows ? &Self->Items[size_t(Ask->index)] : nullptr;
        break;
      case 4:
        Ask->text = static_cast<CFStringRef>(CFRetain(Self->Text));
        break;
      case 8:
        Ask->expandable = 0;
        break;
      default:
        break;
    }
    return 0;
  }
};

GtkWidget* OlnBenchWindow(GtkWidget* Child) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), 400, 300);
  gtk_container_add(GTK_CONTAINER(Window), Child);
  return Window;
}

struct TOlnBenchOutline {
  OVHandle Scroll = nullptr;
  OVHandle Outline = nullptr;
  GtkWidget* Window = nullptr;
  GtkWidget* View = nullptr;
  int64_t RowSignals = 0;
  explicit TOlnBenchOutline(TOlnBenchProgram& Program) {
    Scroll = OVControlCreateOutline(1, CGRect{{0, 0}, {400, 300}});
    Outline = OVControlCreateFromScrollContent(Scroll);
    OVObjectSetEventHandler(Outline, &TOlnBenchProgram::Handle, &Program);
    View = OVControl::cast(Outline)->view();
    GtkTreeModel* Model = gtk_tree_view_get_model(GTK_TREE_VIEW(View));
    for (const char* Signal : {"row-inserted", "row-changed", "row-has-child-toggled", "row-deleted"})
      g_signal_connect_swapped(Model, Signal, G_CALLBACK(+[](int64_t* N) { ++*N; }), &RowSignals);
    Window = OlnBenchWindow(OVControl::cast(Scroll)->view());
  }
  int64_t Rows() const { return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(View)), nullptr); }
  ~TOlnBenchOutline() {
    OVObjectSetEventHandler(Outline, nullptr, nullptr);
    OVObjectDispose(Outline);
    OVObjectDispose(Scroll);
    gtk_widget_destroy(Window);
    BenchGuiIdle();
  }
};

// The bare tree model: rows 0..n-1 at the top level, no children, and no
// list-only flag (the view treats it as a tree, as it does the outline's).
struct TOlnBareModel {
  GObject Parent;
  int64_t Count;
};
struct TOlnBareModelClass {
  GObjectClass Parent;
};
constexpr gint OlnBareStamp = 0x4f42544d;

int64_t& OlnBareCount(GtkTreeModel* Model) { return reinterpret_cast<TOlnBareModel*>(Model)->Count; }
int64_t OlnBareRow(const GtkTreeIter* Iter) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(Iter->user_data)); }
gboolean OlnBareSet(GtkTreeModel* Model, GtkTreeIter* Iter, int64_t Row) {
  if (Row < 0 || Row >= OlnBareCount(Model)) {
    Iter->stamp = 0;
    return FALSE;
  }
  Iter->stamp = OlnBareStamp;
  Iter->user_data = reinterpret_cast<gpointer>(static_cast<intptr_t>(Row));
  return TRUE;
}

void OlnBareInterfaceInit(gpointer Interface, gpointer) {
  auto* Face = static_cast<GtkTreeModelIface*>(Interface);
  Face->get_flags = [](GtkTreeModel*) { return GTK_TREE_MODEL_ITERS_PERSIST; };
  Face->get_n_columns = [](GtkTreeModel*) -> gint { return 1; };
  Face->get_column_type = [](GtkTreeModel*, gint) -> GType { return G_TYPE_INT64; };
  Face->get_iter = [](GtkTreeModel* M, GtkTreeIter* I, GtkTreePath* P) -> gboolean {
    return gtk_tree_path_get_depth(P) == 1 && OlnBareSet(M, I, gtk_tree_path_get_indices(P)[0]);
  };
  Face->get_path = [](GtkTreeModel*, GtkTreeIter* I) {
    return gtk_tree_path_new_from_indices(static_cast<gint>(OlnBareRow(I)), -1);
  };
  Face->get_value = [](GtkTreeModel*, GtkTreeIter* I, gint, GValue* V) {
    g_value_init(V, G_TYPE_INT64);
    g_value_set_int64(V, OlnBareRow(I));
  };
  Face->iter_next = [](GtkTreeModel* M, GtkTreeIter* I) { return OlnBareSet(M, I, OlnBareRow(I) + 1); };
  Face->iter_children = [](GtkTreeModel* M, GtkTreeIter* I, GtkTreeIter* P) {
    return P == nullptr ? OlnBareSet(M, I, 0) : OlnBareSet(M, I, -1);
  };
  Face->iter_has_child = [](GtkTreeModel*, GtkTreeIter*) -> gboolean { return FALSE; };
  Face->iter_n_children = [](GtkTreeModel* M, GtkTreeIter* I) -> gint {
    return I == nullptr ? static_cast<gint>(OlnBareCount(M)) : 0;
  };
  Face->iter_nth_child = [](GtkTreeModel* M, GtkTreeIter* I, GtkTreeIter* P, gint N) {
    return P == nullptr ? OlnBareSet(M, I, N) : OlnBareSet(M, I, -1);
  };
  Face->iter_parent = [](GtkTreeModel*, GtkTreeIter* I, GtkTreeIter*) -> gboolean {
    I->stamp = 0;
    return FALSE;
  };
}

GtkTreeModel* OlnBareModelNew() {
  static GType Type = [] {
    const GTypeInfo Info = {sizeof(TOlnBareModelClass), nullptr, nullptr, nullptr, nullptr, nullptr,
                            sizeof(TOlnBareModel),      0,       nullptr, nullptr};
    const GType T = g_type_register_static(G_TYPE_OBJECT, "OVOutlineBenchBareModel", &Info, GTypeFlags(0));
    const GInterfaceInfo Face = {OlnBareInterfaceInit, nullptr, nullptr};
    g_type_add_interface_static(T, GTK_TYPE_TREE_MODEL, &Face);
    return T;
  }();
  return GTK_TREE_MODEL(g_object_new(Type, nullptr));
}

// Appends rows with one row-inserted each, as a model does.
void OlnBareSetCount(GtkTreeModel* Model, int64_t Count) {
  GtkTreeIter Iter;
  GtkTreePath* Path = gtk_tree_path_new_from_indices(0, -1);
  while (OlnBareCount(Model) < Count) {
    const int64_t Row = OlnBareCount(Model)++;
    gtk_tree_path_get_indices(Path)[0] = static_cast<gint>(Row);
    OlnBareSet(Model, &Iter, Row);
    gtk_tree_model_row_inserted(Model, Path, &Iter);
  }
  gtk_tree_path_free(Path);
}

void OlnBenchConstantText(GtkTreeViewColumn*, GtkCellRenderer* Cell, GtkTreeModel*, GtkTreeIter*, gpointer) {
  g_object_set(Cell, "text", "item text", nullptr);
}

struct TOlnBenchBare {
  GtkTreeModel* Model = OlnBareModelNew();
  GtkWidget* View = gtk_tree_view_new_with_model(Model);
  GtkWidget* Window = nullptr;
  TOlnBenchBare() {
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(View), TRUE);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(View), FALSE);
    GtkTreeViewColumn* Column = gtk_tree_view_column_new();
    gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(Column, 400);
    GtkCellRenderer* Cell = gtk_cell_renderer_text_new();
    gtk_tree_view_column_pack_start(Column, Cell, TRUE);
    gtk_tree_view_column_set_cell_data_func(Column, Cell, OlnBenchConstantText, nullptr, nullptr);
    gtk_tree_view_append_column(GTK_TREE_VIEW(View), Column);
    GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(Scrolled), View);
    Window = OlnBenchWindow(Scrolled);
  }
  ~TOlnBenchBare() {
    gtk_widget_destroy(Window);
    g_object_unref(Model);
    BenchGuiIdle();
  }
};

// The two requests of one row, made of the bare model's row through the
// same handler (not inlined: it is called through a pointer, as events are).
OVEventHandler volatile OlnBenchHandler = &TOlnBenchProgram::Handle;

void OlnBenchAskRow(TOlnBenchProgram& Program, OVOutlineData& Data, int64_t Row) {
  Data.item = nullptr;
  Data.request = 2;
  Data.index = Row;
  Data.child = nullptr;
  OlnBenchHandler(nullptr, &Program, evOutlineData, &Data);
  Data.item = Data.child;
  Data.request = 8;
  Data.expandable = 0;
  OlnBenchHandler(nullptr, &Program, evOutlineData, &Data);
}

void BM_OutlineShow(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TOlnBenchProgram Program;
  int64_t Asks = 0;
  for (auto _ : State) {
    TOlnBenchOutline Outline(Program);
    Program.Asks = 0;
    gtk_widget_show_all(Outline.Window);
    while (Outline.Rows() < OlnBenchRows) g_main_context_iteration(nullptr, TRUE);
    BenchGuiWaitDrawn(Outline.View);
    Asks = Program.Asks;
  }
  State.counters["asks"] = double(Asks);
}
BENCHMARK(BM_OutlineShow)->Unit(benchmark::kMillisecond);

void BM_BareTreeModelShow(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TOlnBenchProgram Program;
  for (auto _ : State) {
    TOlnBenchBare Bare;
    gtk_widget_show_all(Bare.Window);
    OVOutlineData Data{};
    for (int64_t Row = 0; Row < OlnBenchRows; ++Row) OlnBenchAskRow(Program, Data, Row);
    OlnBareSetCount(Bare.Model, OlnBenchRows);
    BenchGuiWaitDrawn(Bare.View);
  }
}
BENCHMARK(BM_BareTreeModelShow)->Unit(benchmark::kMillisecond);

void BM_OutlineReloadUnchanged(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TOlnBenchProgram Program;
  TOlnBenchOutline Outline(Program);
  gtk_widget_show_all(Outline.Window);
  while (Outline.Rows() < OlnBenchRows) g_main_context_iteration(nullptr, TRUE);
  BenchGuiWaitDrawn(Outline.View);
  Outline.RowSignals = 0;
  for (auto _ : State) OVControlOutlineReload(Outline.Outline, nullptr, 1);
  State.counters["row_signals"] = double(Outline.RowSignals);
  BenchGuiIdle();
}
BENCHMARK(BM_OutlineReloadUnchanged)->Unit(benchmark::kMillisecond);

void BM_BareTreeModelWalk(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TOlnBenchProgram Program;
  TOlnBenchBare Bare;
  OlnBareSetCount(Bare.Model, OlnBenchRows);
  gtk_widget_show_all(Bare.Window);
  BenchGuiWaitDrawn(Bare.View);
  for (auto _ : State) {
    OVOutlineData Data{};
    GtkTreeIter Iter;
    for (bool More = gtk_tree_model_iter_children(Bare.Model, &Iter, nullptr); More;
         More = gtk_tree_model_iter_next(Bare.Model, &Iter)) {
      GValue Value = G_VALUE_INIT;
      gtk_tree_model_get_value(Bare.Model, &Iter, 0, &Value);
      OlnBenchAskRow(Program, Data, g_value_get_int64(&Value));
      g_value_unset(&Value);
    }
    benchmark::DoNotOptimize(Data.child);
  }
}
BENCHMARK(BM_BareTreeModelWalk)->Unit(benchmark::kMillisecond);

// Rows appended to a shown outline that has one: a row signal per row,
// beside the same signals of the bare model (and the same requests).
void BM_OutlineAppend(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TOlnBenchProgram Program;
  Program.Rows = 1;
  TOlnBenchOutline Outline(Program);
  gtk_widget_show_all(Outline.Window);
  while (Outline.Rows() < 1) g_main_context_iteration(nullptr, TRUE);
  BenchGuiWaitDrawn(Outline.View);
  for (auto _ : State) {
    Program.Rows = OlnBenchRows;
    OVControlOutlineReload(Outline.Outline, nullptr, 1);
    BenchGuiWaitDrawn(Outline.View);
    State.PauseTiming();
    Program.Rows = 1;
    OVControlOutlineReload(Outline.Outline, nullptr, 1);
    BenchGuiIdle();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_OutlineAppend)->Unit(benchmark::kMillisecond);

void BM_BareTreeModelAppend(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TOlnBenchProgram Program;
  TOlnBenchBare Bare;
  OlnBareSetCount(Bare.Model, 1);
  gtk_widget_show_all(Bare.Window);
  BenchGuiWaitDrawn(Bare.View);
  for (auto _ : State) {
    OVOutlineData Data{};
    for (int64_t Row = 0; Row < OlnBenchRows; ++Row) OlnBenchAskRow(Program, Data, Row);
    OlnBareSetCount(Bare.Model, OlnBenchRows);
    gtk_widget_queue_draw(Bare.View);
    BenchGuiWaitDrawn(Bare.View);
    State.PauseTiming();
    GtkTreePath* Path = gtk_tree_path_new_from_indices(0, -1);
    while (OlnBareCount(Bare.Model) > 1) {
      gtk_tree_path_get_indices(Path)[0] = static_cast<gint>(--OlnBareCount(Bare.Model));
      gtk_tree_model_row_deleted(Bare.Model, Path);
    }
    gtk_tree_path_free(Path);
    BenchGuiIdle();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_BareTreeModelAppend)->Unit(benchmark::kMillisecond);

}  // namespace
