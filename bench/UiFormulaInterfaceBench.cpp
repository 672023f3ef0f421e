// A layout pass of the formula parameter panel (200 pixels high, rows of 24)
// after scrolling by one row, with 500 parameters next to its reference, the
// same with 20: editors exist only for the rows in view, so the pass costs
// about the same whatever the list's length. Each case counts the editors a
// pass makes (one per row that entered the view).

#include <benchmark/benchmark.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompParameters.h"
#include "compiler/CompParametersValues.h"
#include "controls/ControlSet.h"
#include "general/OrvaneSystem.h"
#include "general/windowing/OrvaneSystemWindowing.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/vcl/Forms.h"
#include "ui/AnimCtrls.h"
#include "ui/UiFormulaInterface.h"

namespace {

class TBenchPanel : public TFormulaInterface {
public:
  using TFormulaInterface::TFormulaInterface;
  TParamList* List = nullptr;

protected:
  std::vector<TParamList*> SlotParamLists() const override { return {List}; }
};

void StartBenchModules() {
  static bool Started = false;
  if (Started) return;
  Started = true;
  StartPlatformModules();
  if (GetMainInstance() == nullptr) CreateApplicationWithBundleId("org.korvexalinth.bench");
  StartControlSet();
  StartAnimCtrls();
}

void LayoutAfterScrolling(benchmark::State& State, int32_t Count) {
  StartBenchModules();
  TParamInfoList Infos;
  for (int32_t I = 0; I < Count; ++I) {
    auto Info = std::make_unique<TFloatParamInfo>("f" + std::to_string(I), TSourcePosition{});
    Info->SetCaption("Parameter " + std::to_string(I));
    Infos.Add(std::move(Info));
  }
  TAnimationContainer Container(GetDummyAnimationController());
  TParamList List(&Container);
  List.Build(&Infos);
  TForm Form(nullptr);
  auto* Panel = new TBenchPanel(&Form);
  Panel->SetParent(&Form);
  Panel->SetBounds(0, 0, 300, 200);
  Panel->List = &List;
  Panel->RequestLayout(umValues, nullptr);
  Panel->DoLayout();
  int64_t Made = 0, Passes = 0;
  int32_t Scroll = 0;
  for (auto _ : State) {
    std::set<TParamInterface*> Before;
    for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I) Before.insert(Panel->GetInterface(I));
    // One row down, or back up: a row leaves the view and one enters it.
    Scroll = Scroll == 0 ? 30 : 0;
    Panel->GetVertScrollBar().SetPosition(Scroll);
    Panel->RequestLayout(umLayout, nullptr);
    Panel->DoLayout();
    for (int32_t I = 0; I < Panel->GetInterfaceCount(); ++I) Made += Before.count(Panel->GetInterface(I)) == 0;
    ++Passes;
  }
  State.counters["editors_made_per_pass"] = double(Made) / double(Passes);
  State.counters["editors"] = Panel->GetInterfaceCount();
}

void BM_LayoutAfterScrollingOneRowWith500Parameters(benchmark::State& State) { LayoutAfterScrolling(State, 500); }
BENCHMARK(BM_LayoutAfterScrollingOneRowWith500Parameters)->Unit(benchmark::kMicrosecond);

// The reference: the same pass over 20 parameters.
void BM_LayoutAfterScrollingOneRowWith20Parameters(benchmark::State& State) { LayoutAfterScrolling(State, 20); }
BENCHMARK(BM_LayoutAfterScrollingOneRowWith20Parameters)->Unit(benchmark::kMicrosecond);

}  // namespace
