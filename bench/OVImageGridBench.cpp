// An image browser of 100,000 items beside one holding only as many items as
// its view shows, in the same run: a paint must cost the same and ask the
// same number of items (the counter "asks" is the items asked per paint,
// "visible" the cells meeting the view). "Middle" paints the large browser
// scrolled half-way down. Every item has a title and a 64 x 64 image whose
// unique id is its index, so repaints use the converted-image cache.
// Needs a display (run it through scripts/gui-test-run); without one every
// case is skipped.

#include <benchmark/benchmark.h>
#include <cairo.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <string>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVTableExport.h"
#include "bench/BenchGui.h"

namespace {

// The program: a count, a title and one shared image for every item.
struct TGridBenchProgram {
  int64_t Count = 0;
  int64_t Asks = 0;
  cairo_surface_t* Image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64);
  TGridBenchProgram() {
    cairo_t* Cr = cairo_create(Image);
    cairo_set_source_rgb(Cr, 0.2, 0.5, 0.8);
    cairo_paint(Cr);
    cairo_destroy(Cr);
  }
  ~TGridBenchProgram() { cairo_surface_destroy(Image); }
  static int64_t Handle(OVHandle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TGridBenchProgram*>(Data);
    if (Id == evTableCount) {
      *static_cast<int64_t*>(Info) = Self->Count;
    } else if (Id == evTableGetValue) {
      ++Self->Asks;
      auto* Item = static_cast<OVTableData*>(Info);
      char Text[32];
      std::snprintf(Text, sizeof Text, "item %ld", long(Item->row));
      Item->value = CFStringCreateWithBytes(Text, std::string(Text).size(), kCFStringEncodingUTF8);
      Item->image = Self->Image;
      Item->imageSize = CGSize{64, 64};
      Item->uid = Item->row;
    }
    return 0;
  }
};

struct TGridBenchBrowser {
  OVHandle Scroll = nullptr;
  OVHandle Browser = nullptr;
  GtkWidget* Window = nullptr;
  GtkWidget* Grid = nullptr;
  explicit TGridBenchBrowser(TGridBenchProgram& Program) {
    Scroll = OVControlCreateTable(1, CGRect{{0, 0}, {400, 300}});
    Browser = OVControlCreateFromScrollContent(Scroll);
    OVObjectSetEventHandler(Browser, &TGridBenchProgram::Handle, &Program);
    Grid = OVControl::cast(Browser)->view();
    Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(Window), 400, 300);
    gtk_container_add(GTK_CONTAINER(Window), OVControl::cast(Scroll)->view());
    gtk_widget_show_all(Window);
    BenchGuiWaitDrawn(Grid);
    BenchGuiIdle();
  }
  ~TGridBenchBrowser() {
    OVObjectSetEventHandler(Browser, nullptr, nullptr);
    OVObjectDispose(Browser);
    OVObjectDispose(Scroll);
    gtk_widget_destroy(Window);
    BenchGuiIdle();
  }
  // The cells meeting the view.
  int64_t Visible(int64_t Count) const {
    const CGPoint Offset = OVImageGridScrollOffset(Grid);
    const int Width = gtk_widget_get_allocated_width(Grid);
    const CGRect View{Offset, {double(Width), double(gtk_widget_get_allocated_height(Grid))}};
    const int64_t Columns = OVImageGridColumns(Width, OVImageGridDefaultCell);
    const OVImageGridSpan Span =
        OVImageGridVisibleSpan(View, Columns, CGSize{OVImageGridDefaultCell, OVImageGridDefaultCell}, Count);
    int64_t Cells = 0;
    for (int64_t Row = Span.FirstRow; Row <= Span.LastRow; ++Row)
      for (int64_t Column = Span.FirstColumn; Column <= Span.LastColumn; ++Column) Cells += Row * Columns + Column < Count;
    return Cells;
  }
};

// Paints of a browser of State.range(0) items; with State.range(1) the view
// is scrolled half-way down first.
void BM_ImageBrowserPaint(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TGridBenchProgram Program;
  Program.Count = State.range(0);
  TGridBenchBrowser Browser(Program);
  if (State.range(1) != 0) {
    GtkAdjustment* V = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(Browser.Grid));
    gtk_adjustment_set_value(V, (gtk_adjustment_get_upper(V) - gtk_adjustment_get_page_size(V)) / 2);
    BenchGuiWaitDrawn(Browser.Grid);
    BenchGuiIdle();
  }
  int64_t Paints = 0;
  Program.Asks = 0;
  for (auto _ : State) {
    gtk_widget_queue_draw(Browser.Grid);
    BenchGuiWaitDrawn(Browser.Grid);
    ++Paints;
  }
  State.counters["asks"] = Paints > 0 ? double(Program.Asks) / double(Paints) : 0;
  State.counters["visible"] = double(Browser.Visible(Program.Count));
  State.counters["conversions"] = double(OVImageGridConversionCount(Browser.Grid));
}
// 100,000 items; the reference of 12 items (a little more than the view
// shows); 100,000 scrolled to the middle.
BENCHMARK(BM_ImageBrowserPaint)->Args({100000, 0})->Args({12, 0})->Args({100000, 1})->Unit(benchmark::kMicrosecond);

// A reload of 100,000 items (count asked again, cache dropped) and the
// paint after it, beside the same for the small browser.
void BM_ImageBrowserReload(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TGridBenchProgram Program;
  Program.Count = State.range(0);
  TGridBenchBrowser Browser(Program);
  int64_t Paints = 0;
  Program.Asks = 0;
  for (auto _ : State) {
    OVControlTableUpdate(Browser.Browser, 0, 0);
    BenchGuiWaitDrawn(Browser.Grid);
    ++Paints;
  }
  State.counters["asks"] = Paints > 0 ? double(Program.Asks) / double(Paints) : 0;
}
BENCHMARK(BM_ImageBrowserReload)->Arg(100000)->Arg(12)->Unit(benchmark::kMicrosecond);

}  // namespace
