// A list view with OwnerData and 100,000 rows in report style, two
// columns, beside the bare framework table of the same size answering every
// cell from a constant, in the same run (target: at most 1.5x). Each case
// makes its view in a window, shows it and waits for its first paint. The
// list view's counter "asks" is the number of OnData calls per first paint
// (only the rows on screen); the table's is the number of cells asked.
// Needs a display (run it through scripts/gui-test-run); without one every
// case is skipped.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "bench/BenchGui.h"
#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/VclStart.h"

namespace {

constexpr int32_t ListViewBenchRows = 100000;

bool ListViewBenchReady() {
  static const bool Ready = [] {
    if (!BenchGuiDisplay()) return false;
    StartClassLibrary();  // kept for the whole run
    return true;
  }();
  return Ready;
}

GtkWidget* ListViewBenchWindow(GtkWidget* Child) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), 400, 300);
  gtk_container_add(GTK_CONTAINER(Window), Child);
  return Window;
}

// The bare table's program: the count and one constant string per cell.
struct TListViewBenchProgram {
  int64_t Asks = 0;
  CFStringRef Text = CFStringCreateWithBytes("cell text", 9, kCFStringEncodingUTF8);
  ~TListViewBenchProgram() { CFRelease(Text); }
  static int64_t Handle(OVHandle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TListViewBenchProgram*>(Data);
    if (Id == evTableCount) {
      *static_cast<int64_t*>(Info) = ListViewBenchRows;
    } else if (Id == evTableGetValue) {
      ++Self->Asks;
      static_cast<OVTableData*>(Info)->value = CFRetain(Self->Text);
    }
    return 0;
  }
};

void BM_BareTableFirstPaint(benchmark::State& State) {
  if (!ListViewBenchReady()) return State.SkipWithError("no display");
  TListViewBenchProgram Program;
  int64_t Asks = 0;
  for (auto _ : State) {
    OVHandle Scroll = OVControlCreateTable(0, CGRect{{0, 0}, {400, 300}});
    OVHandle Table = OVControlCreateFromScrollContent(Scroll);
    OVObjectSetEventHandler(Table, &TListViewBenchProgram::Handle, &Program);
    OVHandle Column = OVControlTableColumnCreate(Table, 1);
    GtkWidget* Window = ListViewBenchWindow(OVControl::cast(Scroll)->view());
    Program.Asks = 0;
    gtk_widget_show_all(Window);
    BenchGuiWaitDrawn(OVControl::cast(Table)->view());
    Asks = Program.Asks;
    State.PauseTiming();
    OVObjectDispose(Column);
    OVObjectSetEventHandler(Table, nullptr, nullptr);
    OVObjectDispose(Table);
    OVObjectDispose(Scroll);
    gtk_widget_destroy(Window);
    BenchGuiIdle();
    State.ResumeTiming();
  }
  State.counters["asks"] = double(Asks);
}
BENCHMARK(BM_BareTableFirstPaint)->Unit(benchmark::kMillisecond);

// The list view's program: OnData fills a caption and one sub-item.
class TListViewBenchData : public TObject {
public:
  int64_t Asks = 0;
  void Data(TObject*, TListItem* Item) {
    ++Asks;
    Item->SetCaption("cell text");
    Item->GetSubItems().Add("cell text");
  }
};

void BM_ListViewOwnerDataFirstPaint(benchmark::State& State) {
  if (!ListViewBenchReady()) return State.SkipWithError("no display");
  TListViewBenchData Data;
  int64_t Asks = 0;
  for (auto _ : State) {
    auto* View = new TListView(nullptr);
    View->SetBounds(0, 0, 400, 300);
    View->SetViewStyle(vsReport);
    View->GetColumns().Add()->SetCaption("Name");
    View->GetColumns().Add()->SetCaption("Detail");
    View->SetOwnerData(true);
    View->OnData = TLVOwnerDataEvent(&Data, &TListViewBenchData::Data);
    View->GetItems().SetCount(ListViewBenchRows);
    View->HandleNeeded();
    GtkWidget* Window = ListViewBenchWindow(OVControl::cast(View->GetHandle())->view());
    Data.Asks = 0;
    gtk_widget_show_all(Window);
    BenchGuiWaitDrawn(OVControl::cast(View->GetTableHandle())->view());
    Asks = Data.Asks;
    State.PauseTiming();
    // The window holds the view: the control's handle goes first.
    delete View;
    gtk_widget_destroy(Window);
    BenchGuiIdle();
    State.ResumeTiming();
  }
  State.counters["asks"] = double(Asks);
}
BENCHMARK(BM_ListViewOwnerDataFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
