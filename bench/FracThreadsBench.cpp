// A 1024 x 1024 layer of the built-in Mandelbrot set (the whole set, at most
// 256 iterations, double precision, an index image) calculated through a
// calculate engine and its document's calculation manager, with every
// hardware thread (ccMultiThreaded with the default thread limits: as many
// threads as processors) next to the reference with one thread
// (ccSingleThreaded). Argument: the drawing method (0 guessing, 2 linear).
//
// The multi-threaded case reports "speedup" (the reference's time over its
// own, both wall-clock) beside "cores" and "aim" (0.75 x cores). The aim is
// not asserted: the machine may be shared or small. Both report
// "parallelism", the process's CPU time over the wall-clock time of the
// calculations: near the thread count when the threads run side by side, near
// 1 (or below) when they wait for each other or for a loaded machine (the
// workers run at a lowered priority, so other processes take precedence). An
// image that differs from its reference's is reported as an error: guessing
// compares only pixels of its own tile, wherever the strips end.
//
// Run the reference first (the order below): the speed-up needs its time.
//
// Baseline (Release build, 8 cores shared with other builds, load 16): the
// session got about one core in all (a plain loop of 8 spinning threads shows
// parallelism 1.04 there), so no speed-up could be measured: one thread
// 83 ms guessing, 505-653 ms linear; all threads 104 ms and 416-525 ms, with
// parallelism 0.9-1.0 in both. Measure on an idle machine.

#include <benchmark/benchmark.h>

#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "general/GenUtils.h"
#include "tests/support/engine/LayerEngineTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"

namespace {

constexpr int32_t Side = 1024;
constexpr int32_t MaxIterations = 256;

// One layer: the formula slots, mapping, image and statistics of the built-in
// Mandelbrot set, the engine's owner making computes of one drawing method.
class TBenchLayer : public ICalculateEngineOwner {
public:
  TBenchLayer(TTestCalculatePolicy& Document, FracFormula::TMethod Method) : FDocument(Document), FMethod(Method) {
    RegisterComputeDrivers();
    (void)X86CodeGeneratorClass();
    MakeBuiltInSlots(&Owner, Mapping, MaxIterations, Inside, Outside, Formula);
    Mapping.SetImageWidth(Side);
    Mapping.SetImageHeight(Side);
    Image.SetSize(Side, Side);
    Engine = CreateCalculateEngine(this, &Statistics);
  }
  ~TBenchLayer() {
    // The engine stops and waits for its threads before the slots go.
    Engine.reset();
  }

  void CalculationFinished() override {
    std::lock_guard<std::mutex> Guard(FLock);
    FFinished = true;
    FChanged.notify_all();
  }
  ICalculatePolicy* GetCalculatePolicy() override { return &FDocument; }
  int32_t GetCalculatePriority() override { return 0; }
  std::unique_ptr<TCompute> CreateCompute() override {
    return CreateComputeForMethod(FMethod, &Mapping, Formula.get(), Inside.get(), Outside.get(), &Image, &Updates,
                                  &Statistics);
  }

  // One fresh calculation of the whole layer, to its finish.
  void Calculate() {
    {
      std::lock_guard<std::mutex> Guard(FLock);
      FFinished = false;
    }
    Statistics.Reset(Side * Side, MaxIterations);
    Engine->ResetResumeState();
    Engine->Start(Rect(0, 0, Side, Side), TRect{}, {});
    std::unique_lock<std::mutex> Guard(FLock);
    FChanged.wait(Guard, [this] { return FFinished; });
  }

  uint64_t Checksum() const {
    uint64_t Sum = 1469598103934665603ull;
    for (int32_t Y = 0; Y < Side; ++Y)
      for (int32_t X = 0; X < Side; ++X) Sum = (Sum ^ Image.GetPixelIndex(X, Y)) * 1099511628211ull;
    return Sum;
  }

  TAnimationContainer Owner{GetDummyAnimationController()};
  TMapping Mapping{&Owner};
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  TLayerImage Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};
  std::shared_ptr<ICalculateEngine> Engine;

private:
  TTestCalculatePolicy& FDocument;
  FracFormula::TMethod FMethod;
  std::mutex FLock;
  std::condition_variable FChanged;
  bool FFinished = false;
};

// Per method: the reference's seconds per image and its image.
struct TReference {
  double Seconds = 0;
  uint64_t Checksum = 0;
};
std::map<int64_t, TReference> References;

double ProcessSeconds() {
  timespec T{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &T);
  return static_cast<double>(T.tv_sec) + static_cast<double>(T.tv_nsec) * 1e-9;
}

// Wall-clock seconds per image.
double Run(benchmark::State& State, TCalculateConcurrency Concurrency, uint64_t& Checksum) {
  TTestCalculatePolicy Document(Concurrency);
  TBenchLayer Layer(Document, static_cast<FracFormula::TMethod>(State.range(0)));
  double Seconds = 0, Cpu = 0;
  for (auto _ : State) {
    const double CpuStart = ProcessSeconds();
    const auto Start = std::chrono::steady_clock::now();
    Layer.Calculate();
    Seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
    Cpu += ProcessSeconds() - CpuStart;
  }
  Checksum = Layer.Checksum();
  State.SetItemsProcessed(State.iterations() * Side * Side);
  State.counters["parallelism"] = Cpu / Seconds;
  return Seconds / static_cast<double>(State.iterations());
}

void BM_MandelbrotLayer_OneThread(benchmark::State& State) {
  TReference& R = References[State.range(0)];
  R.Seconds = Run(State, ccSingleThreaded, R.Checksum);
}
BENCHMARK(BM_MandelbrotLayer_OneThread)
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_MandelbrotLayer_AllThreads(benchmark::State& State) {
  uint64_t Checksum = 0;
  const double Seconds = Run(State, ccMultiThreaded, Checksum);
  const int32_t Cores = GetProcessorCount();
  State.counters["cores"] = Cores;
  State.counters["aim"] = 0.75 * Cores;
  auto It = References.find(State.range(0));
  if (It == References.end()) return;
  State.counters["speedup"] = It->second.Seconds / Seconds;
  if (Checksum != It->second.Checksum)
    State.SkipWithError("the image differs from the one-thread image");
}
BENCHMARK(BM_MandelbrotLayer_AllThreads)
    ->Arg(FracFormula::fmGuessing)
    ->Arg(FracFormula::fmLinear)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
