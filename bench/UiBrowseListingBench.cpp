// The browser list's model with 50,000 rows: filling it and sorting it by
// caption with the browser's order (the model's partition sort), beside
// std::sort of the same captions with the same comparator in the same run
// (target: at most 1.5x). And the row answer of the owner-data list, the
// model item copied into a list item, rows asked one after the other as the
// list draws them, at 1,000 and at 50,000 rows: the same time per row
// (constant in the row count).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/vcl/ComCtrlsLists.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiBrowseListing.h"

namespace {

constexpr int32_t BrowseBenchRows = 50000;

// Captions like entry titles: a few words from a small vocabulary and a
// number, so that many share their first characters.
const std::vector<std::string>& BrowseBenchCaptions() {
  static const std::vector<std::string> Captions = [] {
    static const char* const Words[] = {"Spiral", "Julia", "Mandel", "Nova", "Phoenix", "Orbit", "Trap", "Newton"};
    std::mt19937 Random(20261217);
    std::vector<std::string> Result;
    for (int32_t I = 0; I < BrowseBenchRows; ++I)
      Result.push_back(std::string(Words[Random() % 8]) + " " + Words[Random() % 8] + " " +
                       std::to_string(Random() % 100000));
    return Result;
  }();
  return Captions;
}

class TBrowseBenchOrder : public TObject {
public:
  void Compare(TObject*, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Result) {
    Result = CompareBrowseItems(Order, *Item1, *Item2);
  }
  TBrowseListOrder Order{lsFormula, 0, true, true};
};

void FillModel(TVirtualListItems& Model) {
  Model.SetCapacity(BrowseBenchRows);
  for (const std::string& Caption : BrowseBenchCaptions()) {
    TVirtualListItem* Item = Model.Add(nullptr);
    Item->Caption = Caption;
    Item->ImageIndex = 5;
    Item->SubItems->Add(Caption);
    Item->SubItems->Add("Formula");
    Item->SubItems->Add("");
  }
}

void BM_BrowseModelFillAndSort(benchmark::State& State) {
  TBrowseBenchOrder Order;
  for (auto _ : State) {
    TVirtualListItems Model(nullptr);
    Model.OnCompare = TVirtualListCompareEvent(&Order, &TBrowseBenchOrder::Compare);
    FillModel(Model);
    Model.Sort();
    benchmark::DoNotOptimize(Model.GetItem(0));
  }
  State.SetItemsProcessed(State.iterations() * BrowseBenchRows);
}
BENCHMARK(BM_BrowseModelFillAndSort)->Unit(benchmark::kMillisecond);

// The reference: the same items made the same way, sorted with std::sort.
void BM_BrowseStdSortReference(benchmark::State& State) {
  const TBrowseListOrder Order{lsFormula, 0, true, true};
  for (auto _ : State) {
    TVirtualListItems Model(nullptr);
    FillModel(Model);
    std::vector<TVirtualListItem*> Items;
    Items.reserve(BrowseBenchRows);
    for (int32_t I = 0; I < Model.GetCount(); ++I) Items.push_back(Model.GetItem(I));
    std::sort(Items.begin(), Items.end(), [&Order](TVirtualListItem* A, TVirtualListItem* B) {
      return CompareBrowseItems(Order, *A, *B) < 0;
    });
    benchmark::DoNotOptimize(Items.front());
  }
  State.SetItemsProcessed(State.iterations() * BrowseBenchRows);
}
BENCHMARK(BM_BrowseStdSortReference)->Unit(benchmark::kMillisecond);

// A row's answer: what the window's ListData copies from the model.
void BM_BrowseRowData(benchmark::State& State) {
  const int32_t Rows = static_cast<int32_t>(State.range(0));
  TVirtualListItems Model(nullptr);
  for (int32_t I = 0; I < Rows; ++I) {
    TVirtualListItem* Item = Model.Add(nullptr);
    Item->Caption = BrowseBenchCaptions()[static_cast<size_t>(I)];
    Item->SubItems->Add("id");
    Item->SubItems->Add("Formula");
  }
  TListView View;
  TListItem Target(&View.GetItems());
  // The list asks for the rows it draws, one after the other.
  int32_t Next = 0;
  for (auto _ : State) {
    const TVirtualListItem* Row = Model.GetItem(Next);
    Next = Next + 1 < Rows ? Next + 1 : 0;
    Target.SetCaption(Row->Caption);
    Target.SetImageIndex(Row->ImageIndex);
    Target.SetOverlayIndex(Row->OverlayIndex);
    Target.GetSubItems().Clear();
    for (int32_t I = 0; I < Row->SubItems->GetCount(); ++I) Target.GetSubItems().Add((*Row->SubItems)[I]);
    benchmark::DoNotOptimize(Target.GetCaption().data());
  }
}
BENCHMARK(BM_BrowseRowData)->Arg(1000)->Arg(BrowseBenchRows);

}  // namespace
