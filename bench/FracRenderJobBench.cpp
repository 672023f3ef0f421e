// A still rendered to disk in blocks of 64 rows next to its reference in the
// same run: the same document calculated interactively (one document, whole
// layers, no files). The render may take at most 1.3 times as long.
//
// Two layers of the built-in Mandelbrot set with the default colorings,
// Size x Size pixels.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompErrors.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracTimer.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracMain.h"
#include "general/GenSetup.h"
#include "render/FracRender.h"

namespace {

constexpr int32_t Size = 2048;
constexpr int32_t BlockRows = 64;

// The numbers arrive as text and are pasted in unchanged, so the caller must pass them as the
// parameter syntax expects them, such as "-0.6/0.25" for a center.
std::string LayerText(const std::string& FormulaFile, const std::string& Center, const std::string& Angle,
                      const std::string& Opacity) {
  return "layer:\r\n  caption=\"L\" opacity=" + Opacity + " method=linear\r\n"
         "mapping:\r\n  center=" + Center + " magn=1.2 angle=" + Angle + "\r\n"
         "formula:\r\n  filename=\"" + FormulaFile + "\" entry=\"Mandelbrot\" maxiter=100\r\n"
         "gradient:\r\n  smooth=yes index=0 color=8716288 index=200 color=46591\r\n"
         "opacity:\r\n  smooth=no index=0 opacity=255\r\n";
}

// The configuration, a formula folder with the built-in Mandelbrot set and a
// system folder, for the whole run.
class TBenchSetup {
public:
  // The steps build on each other: the folders exist before the configuration manager is pointed
  // at them, and the manager is installed before GetConfigManager is used.
  TBenchSetup() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxrenderbench_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so Template holds the real folder name only
    // after this call.
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Folder = Template + "/";
    std::filesystem::create_directories(Folder + "formulas");
    std::filesystem::create_directories(Folder + "system");
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.bench.render/"));
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Folder + "formulas/");
    GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder + "system/");
    SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    const std::string FormulaFile = Folder + "formulas/Builtin.kxm";
    // The temporary stream closes at the end of this statement, so the formula file is complete on
    // disk before a document refers to it.
    std::ofstream(FormulaFile, std::ios::binary)
        << MakeEntryHeader("Mandelbrot", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n";
    // The count in layers=2 has to match the number of LayerText calls that follow.
    Text = MakeEntryHeader("Bench", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(Size) +
           " height=" + std::to_string(Size) + " layers=2\r\n" + LayerText(FormulaFile, "-0.6/0.25", "30", "60") +
           LayerText(FormulaFile, "-0.7/-0.15", "-50", "100") + "}\r\n";
  }
  ~TBenchSetup() {
    SetConfigManager(nullptr);
    std::error_code Ignored;
    // The error_code overload reports a failed removal through Ignored instead of throwing out of
    // the destructor.
    std::filesystem::remove_all(Folder, Ignored);
  }

  std::string Folder;
  std::string Text;
};

// Built on first use and shared by both benchmarks, which call it ahead of their loops so that the
// setup is not timed.
TBenchSetup& Setup() {
  static TBenchSetup Instance;
  return Instance;
}

// Works out to 8 * 64 * 3 * 16 * 2048 = 50331648 bytes, or 48 MiB. The figure is meant to yield
// blocks of BlockRows rows, which BM_RenderJobStill checks after each render.
uint64_t BlockMemory() { return 8ull * BlockRows * 3 * 16 * Size; }

// Carries the end of a job to the waiting benchmark. Done sets the flag and IsDone polls it under
// the same lock, so the two may run on different threads.
class TFinished : public TObject {
public:
  void Done(TRenderEngine*) {
    std::lock_guard Guard(FLock);
    FDone = true;
  }
  bool IsDone() {
    std::lock_guard Guard(FLock);
    return FDone;
  }

private:
  std::mutex FLock;
  bool FDone = false;
};

// Polls about once a millisecond, which can add roughly that much to a measured time. There is no
// timeout: a condition that never comes true blocks the run.
void WaitUntil(const std::function<bool()>& Condition) {
  while (!Condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_RenderJobStill(benchmark::State& State) {
  TBenchSetup& S = Setup();
  // The memory source is replaced for the whole benchmark, and the previous one is put back after
  // the loop, also when a pass reported an error.
  const TRenderMemorySource Old = SetRenderMemorySource(&BlockMemory);
  for (auto _ : State) {
    // Declared before Job, so it is destroyed after it and the event's target outlives the job.
    TFinished Finished;
    TRenderJob Job;
    Job.SetFormat(efPNG);
    Job.SetRequestedWidth(Size);
    Job.SetRequestedHeight(Size);
    Job.SetRequestedPortion(TRenderPortion{0, 0, Size, Size});
    Job.SetParameterText(S.Text);
    Job.SetDestination(S.Folder + "Bench.png");
    Job.SetSource("Bench");
    // Must be connected before Start, or a job that ends quickly could finish unnoticed and the
    // wait would not return.
    Job.OnFinished = TRenderEngine::TFinishedEvent(&Finished, &TFinished::Done);
    Job.SetJobId(1);
    Job.Start();
    WaitUntil([&] { return Finished.IsDone(); });
    if (Job.GetRowsPerBlock() != BlockRows) State.SkipWithError("wrong block height");
  }
  SetRenderMemorySource(Old);
}
// Real time is what counts here, because the benchmark's own thread mostly sleeps in WaitUntil and
// its CPU time would say little.
BENCHMARK(BM_RenderJobStill)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The reference: the document calculated as a window calculates it.
void BM_InteractiveDocument(benchmark::State& State) {
  TBenchSetup& S = Setup();
  for (auto _ : State) {
    auto Document = MakeFractal<TFractal>(cpNormal);
    Document->SetConcurrency(ccMultiThreadedWithNetwork);
    auto Reader = TParReader::CreateFromText(S.Text);
    // Nothing else is called to begin the calculation; the loop goes straight from reading the
    // parameters to waiting.
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    WaitUntil([&] {
      int64_t Done = 0;
      int64_t Total = 0;
      TStatisticsEnumerator Statistics(Done, Total);
      Document->GetLayers().Enumerate(Statistics);
      // Total > 0 keeps a document whose statistics are still empty from passing as done, since 0
      // == 0 would satisfy the second test.
      return Total > 0 && Done == Total && Document->IsFinished();
    });
  }
}
BENCHMARK(BM_InteractiveDocument)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
