// A 1024 x 1024 layer of the built-in Mandelbrot formula (the whole set,
// 256 iterations at most, the default drawing method) calculated through the
// layer engine's StartCalculation on one worker thread, up to its end
// notification, next to the same layer's compute run directly over the
// whole rectangle on the calling thread. The difference is what the layer
// and its calculate engine add: clearing the image, preparing the formulas,
// handing the piece to the worker thread and the end notification. Target:
// the layer at most 1.05 times the direct compute. Both report the process's
// CPU time (the layer's work runs on the worker thread).
//
// Baseline (Release build, 8 shared cores at a load average of about 20,
// medians of five): process CPU 54.1 ms through the layer against 52.0 ms
// direct (1.04x). Wall time was 93 ms against 60 ms: the worker thread runs
// at the lowered priority of calculation threads, which a loaded machine
// makes wait.

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "fractal/FracColoring.h"
#include "fractal/FracEngine.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "tests/support/engine/LayerEngineTestSupport.h"

namespace {

constexpr int32_t Side = 1024, MaxIterations = 256;

// The document around one layer; waits for the layer's end notifications.
struct TRig {
  TRig() {
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    Layer = std::make_unique<TTestLayerEngine>(&Owner, &Parent, &Policy, cpNormal);
    Layer->OnCalculationEnd = TNotifyEvent(this, &TRig::Ended);
    Layer->GetFormula()->SelectDefaultBuiltIn();
    Layer->GetFormula()->GetMaxIterations()->SetValue(MaxIterations);
    Layer->GetMapping()->GetCenter()->SetText("-0.5", "0");
    Layer->SetSize(Side, Side);
    Layer->EndUpdate("");
    Wait();
  }
  ~TRig() { Layer->StopCalculation(); }

  void Ended(TObject*) {
    {
      std::lock_guard Lock(Mutex);
      ++Ends;
    }
    Signal.notify_all();
  }
  void Wait() {
    std::unique_lock Lock(Mutex);
    Signal.wait(Lock, [&] { return Ends >= Expected; });
    ++Expected;
  }

  TAnimationController Controller;
  TAnimationContainer Owner{&Controller};
  TTestCalculatePolicy Policy;
  TUpdateRectList Parent;
  std::unique_ptr<TTestLayerEngine> Layer;
  std::mutex Mutex;
  std::condition_variable Signal;
  int32_t Ends = 0;
  int32_t Expected = 1;
};

TRig& Rig() {
  static TRig* Instance = new TRig;
  return *Instance;
}

void BM_LayerStartCalculation(benchmark::State& State) {
  TRig& R = Rig();
  for (auto _ : State) {
    R.Layer->MarkForRecalculation();
    R.Wait();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_LayerStartCalculation)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DirectCompute(benchmark::State& State) {
  TRig& R = Rig();
  R.Layer->StopCalculation();
  TLayerImage Image;
  Image.SetSize(Side, Side);
  TUpdateRectList Updates;
  TLayerStatistics Statistics;
  for (auto _ : State) {
    Statistics.Reset(Side * Side, MaxIterations);
    std::unique_ptr<TCompute> Compute =
        CreateComputeForMethod(R.Layer->GetMethod(), R.Layer->GetMapping(), R.Layer->GetFormula(),
                               R.Layer->GetInsideColoring(), R.Layer->GetOutsideColoring(), &Image, &Updates,
                               &Statistics);
    Compute->SetRect(Rect(0, 0, Side, Side));
    Compute->Calculate();
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Side) * Side);
}
BENCHMARK(BM_DirectCompute)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace
