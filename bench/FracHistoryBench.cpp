// The undo history's layer data. Adding a step below the capacity shares the
// current step's data (each new stream only links to its predecessor), so it
// costs the same over 20 streams of 8 MiB as over 20 empty ones, its
// reference in the same run. Adding at the capacity copies the streams of
// step 1 that read through the step that goes, next to a plain copy of the
// same bytes. Trimming 250 steps of 20 streams walks the manager's list twice,
// next to summing as many sizes from a vector.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

#include "fractal/FracHistory.h"

namespace {

constexpr int32_t Streams = 20;

// A manager whose budget discards nothing, installed for one run.
class TBenchManager {
public:
  TBenchManager() : FManager(int64_t(64) << 30) { FSaved = SetHistoryDataManager(&FManager); }
  ~TBenchManager() { SetHistoryDataManager(FSaved); }
  THistoryDataManager& Get() { return FManager; }

private:
  THistoryDataManager FManager;
  THistoryDataManager* FSaved;
};

// The current (only) step with Streams streams of Size bytes of its own.
void FillFirstStep(THistoryList& History, int64_t Size) {
  History.Add("first", "");
  THistoryDataList& Data = *History.GetCurrent().GetData();
  const std::vector<uint8_t> Bytes(static_cast<size_t>(Size), 0x5A);
  for (int32_t I = 0; I < Streams; ++I) {
    Data.InsertStream(I);
    Data.GetStream(I).SetSize(0);
    Data.GetStream(I).WriteBuffer(Bytes.data(), Size);
  }
}

void BM_AddSharing(benchmark::State& State) {
  TBenchManager Manager;
  THistoryList History(250, true);
  FillFirstStep(History, State.range(0));
  for (auto _ : State) {
    History.Add("next", "");
    State.PauseTiming();
    History.Undo();
    History.TruncateAfterCurrent();
    State.ResumeTiming();
  }
}
BENCHMARK(BM_AddSharing)->Arg(0)->Arg(8 << 20);

void BM_AddAtCapacity(benchmark::State& State) {
  TBenchManager Manager;
  THistoryList History(250, true);
  FillFirstStep(History, State.range(0));
  while (History.GetCount() < 250) History.Add("shared", "");
  for (auto _ : State) History.Add("at capacity", "");
  State.SetBytesProcessed(State.iterations() * Streams * State.range(0));
}
BENCHMARK(BM_AddAtCapacity)->Arg(1 << 20);

// Reference of the capacity case: the same bytes copied into fresh memory.
void BM_CopyStreamBytes(benchmark::State& State) {
  const std::vector<uint8_t> Source(static_cast<size_t>(State.range(0)), 0x5A);
  for (auto _ : State) {
    for (int32_t I = 0; I < Streams; ++I) {
      std::vector<uint8_t> Copy(Source.size());
      std::memcpy(Copy.data(), Source.data(), Source.size());
      benchmark::DoNotOptimize(Copy.data());
    }
  }
  State.SetBytesProcessed(State.iterations() * Streams * State.range(0));
}
BENCHMARK(BM_CopyStreamBytes)->Arg(1 << 20);

void BM_Trim250Steps(benchmark::State& State) {
  TBenchManager Manager;
  THistoryList History(250, true);
  FillFirstStep(History, 1024);
  // Every step writes its own data, so that each data object is kept.
  const std::vector<uint8_t> Bytes(1024, 0x33);
  while (History.GetCount() < 250) {
    History.Add("step", "");
    for (int32_t I = 0; I < Streams; ++I) {
      THistoryDataStream& S = History.GetCurrent().GetData()->GetStream(I);
      S.SetSize(0);
      S.WriteBuffer(Bytes.data(), static_cast<int64_t>(Bytes.size()));
    }
  }
  for (auto _ : State) Manager.Get().Trim();
  State.SetItemsProcessed(State.iterations() * Manager.Get().GetCount());
}
BENCHMARK(BM_Trim250Steps);

// Reference of the trim: summing as many sizes held in a vector.
void BM_SumSizes(benchmark::State& State) {
  const std::vector<int64_t> Sizes(250 * Streams, 1024);
  for (auto _ : State) {
    int64_t Total = std::accumulate(Sizes.begin(), Sizes.end(), int64_t(0));
    benchmark::DoNotOptimize(Total);
  }
  State.SetItemsProcessed(State.iterations() * static_cast<int64_t>(Sizes.size()));
}
BENCHMARK(BM_SumSizes);

}  // namespace
