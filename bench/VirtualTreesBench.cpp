// The string tree over the framework's outline.
//
// "ChildWalk": the outline asks children 0 ... n - 1 of one node with
// n = 100,000 children, as it does when it loads that level: each request
// goes through the outline handle's event callback, as the framework sends
// it (the handle is a stand-in outline: the framework's own work around the
// call is not the tree's). The tree answers through its child cursor
// (counter "steps_per_child": sibling steps per request, 1 when the list is
// walked once), beside a plain loop over the same sibling list that reads
// each node's item, in the same run (target: at most 2x; compare CPU times
// on a loaded machine). No display needed.
//
// "FirstPaint": a tree of 100,000 top-level nodes is shown in a window and
// painted once; the tree counts the outline's requests by kind: children
// (2) and expandability (8) are asked for every row of the loaded level (the
// framework's outline mirrors it), texts (4) only for the rows drawn
// (counter "texts"). Beside it the bare outline answering from an array
// with the same requests. Needs a display (scripts/gui-test-run); without
// one those cases are skipped.

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVControl.h"
#include "Cocoa/OVTableExport.h"
#include "bench/BenchGui.h"
#include "platform/vcl/VclStart.h"
#include "platform/vcl/VirtualTrees.h"

namespace {

constexpr uint32_t VirtualTreesBenchCount = 100000;

bool VirtualTreesBenchStarted() {
  static const bool Started = [] {
    StartClassLibrary();  // kept for the whole run
    return true;
  }();
  return Started;
}

// An outline without a display: it only sends what the framework's outline
// sends, through the handle's event callback. Every property reads as the
// reader's neutral value.
class TVirtualTreesBenchOutline : public OVObject {
public:
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override {
    if (Id == prReference) OVObject::getProp(Id, Index, Writer);
  }
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override {
    if (Id == prReference) OVObject::setProp(Id, Index, Reader);
  }

protected:
  ~TVirtualTreesBenchOutline() override = default;
};

// A string tree shown by the stand-in outline (StandIn) or the framework's.
class TVirtualTreesBenchTree : public TVirtualStringTree {
public:
  explicit TVirtualTreesBenchTree(bool StandIn) : TVirtualStringTree(nullptr), FStandIn(StandIn) {}
  // A data request as the outline sends it.
  void Ask(OVOutlineData& Data) { FOutline->sendEvent(evOutlineData, &Data); }
  void* Item(PVirtualNode Node) { return ItemOf(Node); }

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override {
    if (!FStandIn) return TVirtualStringTree::CreateNativeView(Bounds);
    return FOutline = new TVirtualTreesBenchOutline;
  }

private:
  bool FStandIn;
  OVObject* FOutline = nullptr;
};

// One top-level node with Count leaves under it, or Count top-level leaves.
struct TVirtualTreesBenchShape : TObject {
  uint32_t Children = 0;
  std::string Text = "node text";
  void InitNode(TBaseVirtualTree*, PVirtualNode Parent, PVirtualNode, TVirtualNodeInitStates& States) {
    if (Parent == nullptr && Children > 0) States.Include(ivsHasChildren);
  }
  void InitChildren(TBaseVirtualTree*, PVirtualNode, uint32_t& Count) { Count = Children; }
  void GetText(TBaseVirtualTree*, PVirtualNode, TColumnIndex, TVSTTextType, std::string& S) { S = Text; }
  void Attach(TVirtualTreesBenchTree& Tree) {
    Tree.OnInitNode = TVTInitNodeEvent(this, &TVirtualTreesBenchShape::InitNode);
    Tree.OnInitChildren = TVTInitChildrenEvent(this, &TVirtualTreesBenchShape::InitChildren);
    Tree.OnGetText = TVSTGetTextEvent(this, &TVirtualTreesBenchShape::GetText);
  }
};

void BM_VirtualTreeChildWalk(benchmark::State& State) {
  VirtualTreesBenchStarted();
  TVirtualTreesBenchShape Shape;
  Shape.Children = VirtualTreesBenchCount;
  // On the heap, as a program's tree is.
  auto Owned = std::make_unique<TVirtualTreesBenchTree>(true);
  TVirtualTreesBenchTree& Tree = *Owned;
  Shape.Attach(Tree);
  Tree.SetRootNodeCount(1);
  Tree.HandleNeeded();
  void* Parent = Tree.Item(Tree.GetFirst());
  auto AskAll = [&] {
    OVOutlineData Data{};
    Data.item = Parent;
    Data.request = 2;
    for (uint32_t I = 0; I < VirtualTreesBenchCount; ++I) {
      Data.index = I;
      Data.child = nullptr;
      Tree.Ask(Data);
      benchmark::DoNotOptimize(Data.child);
    }
  };
  AskAll();  // the children and their items exist from here on
  const int64_t Before = Tree.GetCursorSteps();
  int64_t Rounds = 0;
  for (auto _ : State) {
    AskAll();
    ++Rounds;
  }
  State.counters["steps_per_child"] =
      double(Tree.GetCursorSteps() - Before) / double(Rounds * int64_t(VirtualTreesBenchCount));
  State.SetItemsProcessed(Rounds * int64_t(VirtualTreesBenchCount));
}
BENCHMARK(BM_VirtualTreeChildWalk)->Unit(benchmark::kMicrosecond);

// The reference: the same sibling list walked by a plain loop that reads
// each node's item.
void BM_PlainSiblingLoop(benchmark::State& State) {
  VirtualTreesBenchStarted();
  TVirtualTreesBenchShape Shape;
  Shape.Children = VirtualTreesBenchCount;
  TVirtualTreesBenchTree Tree(true);
  Shape.Attach(Tree);
  Tree.SetRootNodeCount(1);
  PVirtualNode Parent = Tree.GetFirst();
  for (PVirtualNode N = Tree.GetFirstChild(Parent); N != nullptr; N = N->NextSibling) Tree.Item(N);
  int64_t Rounds = 0;
  for (auto _ : State) {
    for (PVirtualNode N = Parent->FirstChild; N != nullptr; N = N->NextSibling)
      benchmark::DoNotOptimize(N->OutlineItem);
    ++Rounds;
  }
  State.SetItemsProcessed(Rounds * int64_t(VirtualTreesBenchCount));
}
BENCHMARK(BM_PlainSiblingLoop)->Unit(benchmark::kMicrosecond);

GtkWidget* VirtualTreesBenchWindow(GtkWidget* Child) {
  GtkWidget* Window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(Window), 400, 300);
  gtk_container_add(GTK_CONTAINER(Window), Child);
  return Window;
}

void BM_VirtualTreeFirstPaint(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  VirtualTreesBenchStarted();
  TVirtualTreesBenchShape Shape;
  int64_t Texts = 0, Children = 0, Expandables = 0;
  for (auto _ : State) {
    auto* Tree = new TVirtualTreesBenchTree(false);
    Shape.Attach(*Tree);
    Tree->SetBounds(0, 0, 400, 300);
    Tree->SetRootNodeCount(VirtualTreesBenchCount);
    Tree->HandleNeeded();
    GtkWidget* Window = VirtualTreesBenchWindow(OVControl::cast(Tree->GetHandle())->view());
    gtk_widget_show_all(Window);
    BenchGuiWaitDrawn(OVControl::cast(Tree->GetTableHandle())->view());
    Texts = Tree->GetOutlineRequests(4);
    Children = Tree->GetOutlineRequests(2);
    Expandables = Tree->GetOutlineRequests(8);
    State.PauseTiming();
    // The window holds the view: the control's handle goes first.
    delete Tree;
    gtk_widget_destroy(Window);
    BenchGuiIdle();
    State.ResumeTiming();
  }
  State.counters["texts"] = double(Texts);
  State.counters["children"] = double(Children);
  State.counters["expandables"] = double(Expandables);
}
BENCHMARK(BM_VirtualTreeFirstPaint)->Unit(benchmark::kMillisecond);

// The reference: the bare outline of as many top-level items, answered
// from an array with one constant text.
struct TVirtualTreesBenchBare {
  std::vector<char> Items = std::vector<char>(VirtualTreesBenchCount);
  int64_t Texts = 0;
  CFStringRef Text = CFStringCreateWithBytes("node text", 9, kCFStringEncodingUTF8);
  ~TVirtualTreesBenchBare() { CFRelease(Text); }
  static int64_t Handle(OVHandle, void* Data, int64_t Id, void* Info) {
    auto* Self = static_cast<TVirtualTreesBenchBare*>(Data);
    if (Id != evOutlineData) return 0;
    auto* Ask = static_cast<OVOutlineData*>(Info);
    switch (Ask->request) {
      case 1:
        Ask->count = Ask->item == nullptr ? int64_t(Self->Items.size()) : 0;
        break;
      case 2:
        Ask->child = Ask->item == nullptr && Ask->index >= 0 && size_t(Ask->index) < Self->Items.size()
                         ? &Self->Items[size_t(Ask->index)]
                         : nullptr;
        break;
      case 4:
        ++Self->Texts;
        Ask->text = static_cast<CFStringRef>(CFRetain(Self->Text));
        break;
      default:
        break;
    }
    return 0;
  }
};

void BM_BareOutlineFirstPaint(benchmark::State& State) {
  if (!BenchGuiDisplay()) return State.SkipWithError("no display");
  TVirtualTreesBenchBare Program;
  int64_t Texts = 0;
  for (auto _ : State) {
    OVHandle Scroll = OVControlCreateOutline(1, CGRect{{0, 0}, {400, 300}});
    OVHandle Outline = OVControlCreateFromScrollContent(Scroll);
    OVObjectSetEventHandler(Outline, &TVirtualTreesBenchBare::Handle, &Program);
    OVControlOutlineReload(Outline, nullptr, 1);
    GtkWidget* Window = VirtualTreesBenchWindow(OVControl::cast(Scroll)->view());
    Program.Texts = 0;
    gtk_widget_show_all(Window);
    BenchGuiWaitDrawn(OVControl::cast(Outline)->view());
    Texts = Program.Texts;
    State.PauseTiming();
    OVObjectSetEventHandler(Outline, nullptr, nullptr);
    OVObjectDispose(Outline);
    OVObjectDispose(Scroll);
    gtk_widget_destroy(Window);
    BenchGuiIdle();
    State.ResumeTiming();
  }
  State.counters["texts"] = double(Texts);
}
BENCHMARK(BM_BareOutlineFirstPaint)->Unit(benchmark::kMillisecond);

}  // namespace
