// Allocating a form of 300 controls (labels, entries, buttons at exact
// frames, 100 rows) in an OVFrameView against the same widgets in a GtkFixed,
// each child sized by its size request (target: at most 1.5x).
//
// Each iteration marks every child as needing a new size and allocates the
// container once, so that both measure and allocate all 300 children (a
// container whose children did not change skips them). The window holding
// the container is never shown: nothing is drawn. Needs a display (run under
// Xvfb); without one each case is skipped with an error.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <vector>

#include "Cocoa/OVFrameView.h"

namespace {

constexpr int FormRows = 100;  // three controls a row

bool FrameBenchDisplay() {
  static const bool Opened = gtk_init_check(nullptr, nullptr) != FALSE;
  return Opened;
}

struct TFormChild {
  GtkWidget* Widget;
  CGRect Frame;
};

std::vector<TFormChild> FrameBenchForm() {
  std::vector<TFormChild> Form;
  for (int Row = 0; Row < FormRows; ++Row) {
    const double Y = 10 + 26.0 * Row;
    Form.push_back({gtk_label_new("Name:"), CGRect{{10, Y}, {80, 20}}});
    Form.push_back({gtk_entry_new(), CGRect{{100, Y}, {200, 22}}});
    Form.push_back({gtk_button_new_with_label("Choose"), CGRect{{310, Y}, {80, 24}}});
  }
  for (const TFormChild& C : Form) gtk_widget_show(C.Widget);
  return Form;
}

// Runs the allocation loop over Container (already holding Form) inside an
// unshown window, then destroys the window.
void FrameBenchAllocate(benchmark::State& State, GtkWidget* Container, const std::vector<TFormChild>& Form) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_container_add(GTK_CONTAINER(Window), Container);
  gtk_widget_show(Container);
  GtkAllocation Allocation{0, 0, 400, 10 + 26 * FormRows};
  gtk_widget_get_preferred_size(Container, nullptr, nullptr);
  gtk_widget_size_allocate(Container, &Allocation);
  for (auto _ : State) {
    for (const TFormChild& C : Form) gtk_widget_queue_resize(C.Widget);
    gtk_widget_get_preferred_size(Container, nullptr, nullptr);
    gtk_widget_size_allocate(Container, &Allocation);
  }
  GtkAllocation Last;
  gtk_widget_get_allocation(Form.back().Widget, &Last);
  if (Last.width <= 1) State.SkipWithError("the children were not allocated");
  State.SetItemsProcessed(State.iterations() * int64_t(Form.size()));
  gtk_widget_destroy(Window);
}

void BM_AllocateFormInFrameView(benchmark::State& State) {
  if (!FrameBenchDisplay()) {
    State.SkipWithError("no display");
    return;
  }
  GtkWidget* View = OVFrameViewNew();
  const std::vector<TFormChild> Form = FrameBenchForm();
  for (const TFormChild& C : Form) OVFrameViewPut(View, C.Widget, C.Frame);
  FrameBenchAllocate(State, View, Form);
}
BENCHMARK(BM_AllocateFormInFrameView)->Unit(benchmark::kMicrosecond);

void BM_AllocateFormInFrameView_GtkFixedReference(benchmark::State& State) {
  if (!FrameBenchDisplay()) {
    State.SkipWithError("no display");
    return;
  }
  GtkWidget* Fixed = gtk_fixed_new();
  const std::vector<TFormChild> Form = FrameBenchForm();
  for (const TFormChild& C : Form) {
    gtk_widget_set_size_request(C.Widget, int(C.Frame.size.width), int(C.Frame.size.height));
    gtk_fixed_put(GTK_FIXED(Fixed), C.Widget, int(C.Frame.origin.x), int(C.Frame.origin.y));
  }
  FrameBenchAllocate(State, Fixed, Form);
}
BENCHMARK(BM_AllocateFormInFrameView_GtkFixedReference)->Unit(benchmark::kMicrosecond);

}  // namespace
