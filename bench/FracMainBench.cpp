// One processed change of a document of 20 layers (the credits upkeep writes
// the whole document once) next to one plain WritePar of the same document,
// its reference in the same run. The layers calculate nothing: their engine
// is a stand-in, so the figures are those of the document's own work.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "engine/FracThreads.h"
#include "entries/CompPersistent.h"
#include "fractal/FracEngine.h"
#include "fractal/FracMain.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int32_t LayerCount = 20;

// An engine that calculates nothing.
class TIdleEngine : public ICalculateEngine {
public:
  void LoadResumeState(TStream& /*Stream*/) override {}
  void ResetResumeState() override {}
  void SaveResumeState(TStream& /*Stream*/) override {}
  void CropResumeState(const TRect& /*Kept*/) override {}
  void Start(const TRect& /*Region1*/, const TRect& /*Region2*/, TCalculateOptions /*Options*/) override {}
  // Pieces are left: the layer counts as stopped, not as still running.
  bool Stop() override { return true; }
};

std::shared_ptr<ICalculateEngine> MakeIdleEngine(ICalculateEngineOwner* /*Owner*/, TLayerStatistics* /*Statistics*/) {
  return std::make_shared<TIdleEngine>();
}

// The configuration and the engine stand-in for one run.
class TBenchSetup {
public:
  TBenchSetup() {
    FPreviousMaker = SetCalculateEngineMaker(&MakeIdleEngine);
    if (GetConfigManager() == nullptr) {
      SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.bench.fracmain/"));
      FOwnsConfig = true;
    }
    GetConfigManager()->GetGeneral()->Owner = "Bench";
  }
  ~TBenchSetup() {
    if (FOwnsConfig) SetConfigManager(nullptr);
    SetCalculateEngineMaker(FPreviousMaker);
  }
  TBenchSetup(const TBenchSetup&) = delete;
  TBenchSetup& operator=(const TBenchSetup&) = delete;

private:
  TCalculateEngineMaker FPreviousMaker = nullptr;
  bool FOwnsConfig = false;
};

// A document of LayerCount layers that tracks its credits.
std::unique_ptr<TCustomFractal> MakeDocument() {
  auto Document = MakeFractal<TCustomFractal>(cpNormal);
  Document->ChangeImageSize(64, 48);
  for (int32_t I = 1; I < LayerCount; ++I) Document->NewLayer("Layer " + std::to_string(I));
  Document->SetComments("A document of twenty layers\r\nfor the benchmark");
  Document->SetCreditsTracking(true);
  return Document;
}

void BM_ProcessedChange(benchmark::State& State) {
  TBenchSetup Setup;
  auto Document = MakeDocument();
  bool Flip = false;
  for (auto _ : State) {
    Flip = !Flip;
    Document->SetTitle(Flip ? "Title one" : "Title two");
  }
}
BENCHMARK(BM_ProcessedChange);

// Reference: the same document written once.
void BM_WritePar(benchmark::State& State) {
  TBenchSetup Setup;
  auto Document = MakeDocument();
  for (auto _ : State) {
    TParWriter Writer;
    Document->WritePar(Writer, TFractalSaveOptions{fsSaveUIState});
    benchmark::DoNotOptimize(Writer.GetSize());
  }
}
BENCHMARK(BM_WritePar);

}  // namespace
