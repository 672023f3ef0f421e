// A deep view (64 x 48 pixels, 4e-100 wide, at most 1000 iterations) through
// the document's own threaded calculation: the Mandelbrot set written in
// formula code with its perturbation step, next to the built-in formula's
// perturbation and to the same formula code iterated in full precision, all
// in the same run. CPU time of the whole process. Goal: formula-code
// perturbation at least 50 times faster than full precision.
//
// Arguments: 0 formula code by perturbation, 1 the same with the loop
// registers off (code as before they were kept), 2 the built-in formula by
// perturbation without series approximation, 3 formula code in full
// precision, 4 formula code by perturbation with the loosest glitch
// tolerance (perturbprecision=2).
//
// Measured (Release build, loaded machine, CPU time, one run of three
// iterations each): formula code 488 ms (460 ms without the loop registers),
// the built-in formula 17 ms, full precision 403 ms, formula code with the
// loosest glitch tolerance 471 ms. The formula code takes the time of full
// precision: a profile of its run is dominated by arbitrary-precision
// arithmetic, so most of its pixels end up iterated in full precision. The
// glitch test is not the cause (the loosest tolerance changes nothing): the
// perturbation routine's loop check compares z with the saved z for
// periodicity, and near c = i the pixels shadow the repelling cycle -i,
// -1 + i for hundreds of iterations, closer than the single-precision
// distance can tell, so the check ends them "inside" at the reference's
// length, no reference serves them and they are iterated in full precision.
// With the periodicity limit at 0 for the perturbation runs (a trial, not
// part of the code) the formula code took 85 ms against 404 ms.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompObjectsCache.h"
#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86Executable.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracTimer.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "general/GenSetup.h"

namespace {

class TPerturbationBenchSetup {
public:
  TPerturbationBenchSetup() {
    std::string Template = (std::filesystem::temp_directory_path() / "kxperturbbench_XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Folder = Template + "/";
    std::filesystem::create_directories(Folder + "formulas");
    std::filesystem::create_directories(Folder + "system");
    SetConfigManager(MakeConfigManager<TConfigManager>("com.korvexalinth.bench.perturbation/"));
    GetConfigManager()->GetFolder()->SetFolder(foFormula, Folder + "formulas/");
    GetConfigManager()->GetFolder()->SetFolder(foSystem, Folder + "system/");
    GetConfigManager()->GetFractal()->ArbitraryPrecision = apUseWhenNecessary;
    SetClassCompilerClass(&TClassCompiler::Make);
    (void)X86CodeGeneratorClass();
    RegisterComputeDrivers();
    std::ofstream(Folder + "formulas/Deep.kfm", std::ios::binary)
        << MakeEntryHeader("Builtin", "", ekEntry) + "builtin:\r\ntype = 1\r\n}\r\n" +
               MakeEntryHeader("Code", "", ekEntry) +
               "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n"
               "perturbinit:\r\n#dz = 0\r\nperturbloop:\r\n#dz = (2 * z + #dz) * #dz + #dpixel\r\n}\r\n";
    // No per-iteration coloring code: the built-in loop keeps its own path.
    std::ofstream(Folder + "formulas/Count.kcl", std::ios::binary)
        << MakeEntryHeader("Count", "", ekEntry) + "final:\r\n#index = #numiter / 1024\r\n}\r\n";
  }
  ~TPerturbationBenchSetup() {
    SetConfigManager(nullptr);
    std::error_code Ignored;
    std::filesystem::remove_all(Folder, Ignored);
  }

  // Just off c = i, so that the counts vary across the view.
  static std::string Text(const std::string& Entry, const std::string& PerturbPrecision = "0") {
    const std::string Zeros(100, '0');
    return MakeEntryHeader("Deep", "", ekEntry) +
           "fractal:\r\n  width=64 height=48 layers=1\r\n"
           "layer:\r\n  caption=\"Deep\" method=linear precision=20\r\n"
           "mapping:\r\n  center=0." + Zeros + "0828125/1." + Zeros + "0421875 magn=4e100\r\n"
           "formula:\r\n  filename=\"Deep.kfm\" entry=\"" + Entry + "\" maxiter=1000 perturbprecision=" + PerturbPrecision +
           " p_bailout=4\r\n"
           "inside:\r\n  transfer=0\r\n"
           "outside:\r\n  filename=\"Count.kcl\" entry=\"Count\" transfer=1\r\n"
           "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
           "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
  }

  std::string Folder;
};

TPerturbationBenchSetup& Setup() {
  static TPerturbationBenchSetup Instance;
  return Instance;
}

void WaitUntil(const std::function<bool()>& Condition) {
  while (!Condition()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void BM_DeepView(benchmark::State& State) {
  (void)Setup();
  const int64_t Kind = State.range(0);
  TFractalConfiguration* Config = GetConfigManager()->GetFractal();
  Config->EnablePerturbation = Kind != 3;
  Config->EnableSeriesApproximation = false;
  SetX86LoopRegisters(Kind != 1);
  const std::string Text = TPerturbationBenchSetup::Text(Kind == 2 ? "Builtin" : "Code", Kind == 4 ? "2" : "0");
  bool Perturbed = false;
  for (auto _ : State) {
    auto Document = MakeFractal<TCustomFractal>(cpNormal);
    Document->SetConcurrency(ccMultiThreaded);
    auto Reader = TParReader::CreateFromText(Text);
    Document->ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    WaitUntil([&] {
      int64_t Done = 0;
      int64_t Total = 0;
      TStatisticsEnumerator Statistics(Done, Total);
      Document->GetLayers().Enumerate(Statistics);
      return Total > 0 && Done == Total && !Document->IsCalculating();
    });
    if (auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0)))
      Perturbed = Layer->GetFormula()->UsesPerturbation();
  }
  SetX86LoopRegisters(true);
  Config->EnablePerturbation = true;
  Config->EnableSeriesApproximation = true;
  if (Perturbed != (Kind != 3)) State.SkipWithError("the view did not take the expected path");
}
BENCHMARK(BM_DeepView)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(3);

}  // namespace
