// Dropping down the framework's own list of 100,000 entries beside showing a
// bare fixed-height GtkTreeView of as many rows in a pop-up window, in the
// same run (target: at most 1.5x). Each iteration opens the list, waits
// until its rows are drawn and closes it again; the "first" cases time the
// first drop-down of a new control (the list window and its rows are made
// then) against a new window and view over a filled store.
// The wall time of the repeated cases is paced by the frame clock (one
// frame each); their CPU time is the figure to compare.
// Needs a display (run it through scripts/gui-test-run); without one every
// case is skipped.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <string>

#include "Cocoa/OVOwnViews.h"

namespace {

constexpr int OwnBenchEntries = 100000;

bool OwnBenchDisplay() {
  static const bool Opened = [] {
    gdk_set_allowed_backends("x11");
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  return Opened;
}

void OwnBenchIdle() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Iterates the loop until the widget has drawn once after Arm.
struct TOwnBenchDrawn {
  bool Drawn = false;
  gulong Id = 0;
  GtkWidget* Widget = nullptr;
  explicit TOwnBenchDrawn(GtkWidget* W) : Widget(W) {
    Id = g_signal_connect_swapped(W, "draw", G_CALLBACK(+[](bool* D) {
                                    *D = true;
                                    return FALSE;
                                  }),
                                  &Drawn);
  }
  ~TOwnBenchDrawn() { g_signal_handler_disconnect(Widget, Id); }
  void Wait() {
    while (!Drawn) g_main_context_iteration(nullptr, TRUE);
    Drawn = false;
  }
};

GtkWidget* OwnBenchWindowWith(GtkWidget* Child) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), 300, 200);
  GtkWidget* Fixed = gtk_fixed_new();
  gtk_widget_set_size_request(Child, 180, 26);
  gtk_fixed_put(GTK_FIXED(Fixed), Child, 20, 20);
  gtk_container_add(GTK_CONTAINER(Window), Fixed);
  gtk_widget_show_all(Window);
  while (!gtk_widget_get_mapped(Child)) g_main_context_iteration(nullptr, TRUE);
  OwnBenchIdle();
  return Window;
}

GtkWidget* OwnBenchFilledPopUp() {
  GtkWidget* Combo = OVComboViewNew(true, false);
  for (int I = 0; I < OwnBenchEntries; ++I)
    OVComboViewInsert(Combo, I, ("Entry " + std::to_string(I)).c_str());
  OVComboViewSetIndex(Combo, OwnBenchEntries / 2);
  return Combo;
}

GtkListStore* OwnBenchFilledStore() {
  GtkListStore* Store = gtk_list_store_new(2, G_TYPE_STRING, GDK_TYPE_PIXBUF);
  for (int I = 0; I < OwnBenchEntries; ++I)
    gtk_list_store_insert_with_values(Store, nullptr, I, 0, ("Entry " + std::to_string(I)).c_str(), -1);
  return Store;
}

// The reference: a pop-up window with a scrolled fixed-height tree view of
// one fixed-width text column, without headers, as large as the list and
// placed where the list drops down: under a button of the pop-up button's
// size in a window like the control's (its window is uncovered when the
// list goes, as the control's is).
struct TOwnBenchBareList {
  GtkWidget* Owner = nullptr;
  GtkWidget* Button = nullptr;
  GtkWidget* Window = nullptr;
  GtkWidget* View = nullptr;
  explicit TOwnBenchBareList(GtkListStore* Store) {
    Button = gtk_button_new_with_label("Entry 50000");
    Owner = OwnBenchWindowWith(Button);
    GtkAllocation A;
    gtk_widget_get_allocation(Button, &A);
    Window = gtk_window_new(GTK_WINDOW_POPUP);
    GtkWidget* Scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(Scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(Scrolled), GTK_SHADOW_IN);
    View = gtk_tree_view_new();
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(View), FALSE);
    GtkTreeViewColumn* Column =
        gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    gtk_tree_view_column_set_sizing(Column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(Column, A.width - 2);
    gtk_tree_view_append_column(GTK_TREE_VIEW(View), Column);
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(View), TRUE);
    gtk_tree_view_set_model(GTK_TREE_VIEW(View), GTK_TREE_MODEL(Store));
    gtk_container_add(GTK_CONTAINER(Scrolled), View);
    gtk_container_add(GTK_CONTAINER(Window), Scrolled);
    gtk_widget_show_all(Scrolled);
    gtk_widget_set_size_request(Window, A.width, 20 * 23 + 2);
  }
  ~TOwnBenchBareList() {
    gtk_widget_destroy(Window);
    gtk_widget_destroy(Owner);
  }
  // (Placed each time: the window manager may move the owner.)
  void ShowAtMiddle() {
    GtkAllocation A;
    gtk_widget_get_allocation(Button, &A);
    int X = 0, Y = 0;
    gdk_window_get_root_coords(gtk_widget_get_window(Button), A.x, A.y, &X, &Y);
    gtk_window_move(GTK_WINDOW(Window), X, Y + A.height);
    GtkTreePath* Path = gtk_tree_path_new_from_indices(OwnBenchEntries / 2, -1);
    gtk_tree_view_set_cursor(GTK_TREE_VIEW(View), Path, nullptr, FALSE);
    gtk_tree_path_free(Path);
    gtk_widget_show(Window);
  }
};

void BM_DropDown100k(benchmark::State& State) {
  if (!OwnBenchDisplay()) {
    State.SkipWithError("needs a display (scripts/gui-test-run)");
    return;
  }
  GtkWidget* Combo = OwnBenchFilledPopUp();
  GtkWidget* Window = OwnBenchWindowWith(Combo);
  // The list window exists from the first drop-down on.
  OVComboViewDropDown(Combo);
  OwnBenchIdle();
  OVComboViewCloseUp(Combo);
  OwnBenchIdle();
  {
    TOwnBenchDrawn Drawn(GTK_WIDGET(OVComboViewGetListView(Combo)));
    for (auto _ : State) {
      OVComboViewDropDown(Combo);
      Drawn.Wait();
      OVComboViewCloseUp(Combo);
      OwnBenchIdle();
    }
  }
  gtk_widget_destroy(Window);
  OwnBenchIdle();
}
BENCHMARK(BM_DropDown100k)->Unit(benchmark::kMillisecond);

void BM_DropDown100k_BareTreeViewReference(benchmark::State& State) {
  if (!OwnBenchDisplay()) {
    State.SkipWithError("needs a display (scripts/gui-test-run)");
    return;
  }
  GtkListStore* Store = OwnBenchFilledStore();
  {
    TOwnBenchBareList List(Store);
    List.ShowAtMiddle();
    OwnBenchIdle();
    gtk_widget_hide(List.Window);
    OwnBenchIdle();
    TOwnBenchDrawn Drawn(List.View);
    for (auto _ : State) {
      List.ShowAtMiddle();
      Drawn.Wait();
      gtk_widget_hide(List.Window);
      OwnBenchIdle();
    }
  }
  g_object_unref(Store);
  OwnBenchIdle();
}
BENCHMARK(BM_DropDown100k_BareTreeViewReference)->Unit(benchmark::kMillisecond);

// The first drop-down of a new control with 100,000 entries (filling them is
// not timed).
void BM_FirstDropDown100k(benchmark::State& State) {
  if (!OwnBenchDisplay()) {
    State.SkipWithError("needs a display (scripts/gui-test-run)");
    return;
  }
  for (auto _ : State) {
    State.PauseTiming();
    GtkWidget* Combo = OwnBenchFilledPopUp();
    GtkWidget* Window = OwnBenchWindowWith(Combo);
    State.ResumeTiming();
    OVComboViewDropDown(Combo);
    {
      TOwnBenchDrawn Drawn(GTK_WIDGET(OVComboViewGetListView(Combo)));
      Drawn.Wait();
    }
    OVComboViewCloseUp(Combo);
    OwnBenchIdle();
    State.PauseTiming();
    gtk_widget_destroy(Window);
    OwnBenchIdle();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_FirstDropDown100k)->Unit(benchmark::kMillisecond);

void BM_FirstDropDown100k_BareTreeViewReference(benchmark::State& State) {
  if (!OwnBenchDisplay()) {
    State.SkipWithError("needs a display (scripts/gui-test-run)");
    return;
  }
  GtkListStore* Store = OwnBenchFilledStore();
  for (auto _ : State) {
    TOwnBenchBareList List(Store);
    List.ShowAtMiddle();
    {
      TOwnBenchDrawn Drawn(List.View);
      Drawn.Wait();
    }
    gtk_widget_hide(List.Window);
    OwnBenchIdle();
  }
  g_object_unref(Store);
  OwnBenchIdle();
}
BENCHMARK(BM_FirstDropDown100k_BareTreeViewReference)->Unit(benchmark::kMillisecond);

}  // namespace
