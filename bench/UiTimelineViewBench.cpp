// The paint of the timeline view, 600 x 720 points showing 40 rows of 18,
// over 2000 rows next to its reference over exactly the 40 rows it shows:
// only the rows that meet the client area are drawn, so the long tree costs
// about what the short one does (the target: at most 1.5 times).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "ui/UiTimelineTree.h"
#include "ui/UiTimelineView.h"

namespace {

// A container row whose keys span First .. Last.
class TBenchSpanNode : public TTimelineNode, public IAnimatedRange {
public:
  TBenchSpanNode(int32_t First, int32_t Last) : TTimelineNode(0), FFirst(First), FLast(Last) {}
  std::string GetCaption() override { return "span"; }
  IAnimatedRange* GetRange() override { return this; }
  void ClearKeys() override {}
  int32_t GetFirstKeyFrame() override { return FFirst; }
  int32_t GetLastKeyFrame() override { return FLast; }
  void ScaleKeys(int32_t, int32_t, int32_t, int32_t) override {}

private:
  int32_t FFirst, FLast;
};

void PaintTimelineView(benchmark::State& State, int32_t RowCount) {
  std::vector<std::unique_ptr<TBenchSpanNode>> Rows;
  TTimelineView View;
  View.SetBounds(0, 0, 600, 40 * 18);
  View.SetRowHeight(18);
  View.SetFrameCount(200);
  View.SetRowCount(RowCount);
  for (int32_t I = 0; I < RowCount; ++I) {
    Rows.push_back(std::make_unique<TBenchSpanNode>(1 + I % 50, 100 + I % 80));
    View.SetRow(I, Rows.back().get());
  }
  // Rows of the middle of the long tree.
  if (RowCount > 40) View.SetVerticalPosition(900 * 18);
  TBitmap Target;
  Target.SetSize(600, 40 * 18);
  for (auto _ : State) {
    View.PaintTo(Target.GetCanvas());
    benchmark::DoNotOptimize(Target.GetScanLine(0));
  }
  State.counters["rows_painted"] = View.GetPaintedRowCount();
}

void BM_TimelineView40Of40Rows(benchmark::State& State) { PaintTimelineView(State, 40); }
void BM_TimelineView40Of2000Rows(benchmark::State& State) { PaintTimelineView(State, 2000); }

}  // namespace

BENCHMARK(BM_TimelineView40Of40Rows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TimelineView40Of2000Rows)->Unit(benchmark::kMicrosecond);
