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
// Measured before the perturbation ran without the periodicity check
// (Release build, loaded machine, one run of three iterations each): formula
// code 488 ms, the built-in formula 17 ms, full precision 403 ms: near
// c = i the pixels shadow the repelling cycle -i, -1 + i for hundreds of
// iterations, closer than a double can tell, so the check ended them
// "inside" and they were iterated again in full precision.
//
// Measured since (Release build, 8 shared cores under a load of about 7.5,
// medians of 5 runs of three iterations, process CPU time, wall time in
// brackets): formula code 44.1 ms (39.4), without the loop registers
// 39.7 ms (31.6), the built-in formula 22.5 ms (20.5), full precision
// 450 ms (252), the loosest glitch tolerance 35.8 ms (22.8). Formula code is
// 10 times faster than full precision by CPU time, short of 50. Each run
// also holds what any render of the view costs (the document, the compile,
// the threads, the reference orbits in full precision): the built-in
// formula, with all of that, takes half the time of the formula code.
//
// Since the delta is stored with one 16-byte store (Release build, loaded
// machine, medians of 5, process CPU time, two alternating runs): formula
// code 34.8 and 37.6 ms, was 45.7 and 42.3 ms; the built-in formula 17.9 and
// 22.3 ms; full precision 551 and 580 ms: 15 to 16 times faster than full
// precision (the built-in formula 25 to 30 times). Two 8-byte stores of the
// delta followed by the templates' 16-byte loads of it (swap-deltas and the
// perturbation step) made each load wait for both stores, about a fifth of
// the run's samples. What is left per iteration is mostly the perturbation
// step's divide (a tenth of the samples, the largest single instruction);
// the rest of the run is what every render of the view costs: the reference
// orbits in full precision, the document, the compile, the threads and their
// page faults, which keep the built-in formula itself under 50 times.
//
// The templates per iteration (BM_PerturbationTemplates, same machine,
// medians of 5): in double, the loop frame with its check 0.86 ns,
// swap-deltas 2.2 ns, the perturbation step 5.0 ns (its divide and its
// cursor kept in memory); copy-delta adds nothing measurable beside the
// frame and runs once per pixel in the perturbation routine, before the
// loop. In extended: the frame 1.2 ns, copy-delta 5.4 ns, swap-deltas
// 11.6 ns, the perturbation step 19 ns (x87 loads and stores of 80-bit
// values).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <vector>
#include <stdexcept>
#include <string>
#include <thread>

#include "compiler/CompClassCompiler.h"
#include "compiler/CompGeneralVars.h"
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
    std::ofstream(Folder + "formulas/Deep.kxm", std::ios::binary)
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
           "formula:\r\n  filename=\"Deep.kxm\" entry=\"" + Entry + "\" maxiter=1000 perturbprecision=" + PerturbPrecision +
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

// A deep view 4e-300 wide at 640 x 480 pixels (at most 1000 iterations,
// just off c = i, where the pixels escape after about 800), as the document
// renders it with its own threads: full precision (argument 0), the
// built-in formula by perturbation with the series (1) and without (2), and
// formula code by perturbation (#dz, 3). One run each; CPU time of the
// process. The second argument divides the image's sides (full precision
// at 640 x 480 takes tens of minutes: its time at a sixteenth of the pixels
// times 16 stands for it). Goal: the built-in formula with the series at
// least 300 times faster than full precision.
//
// Measured (Release build, 8 shared cores under a load of about 25, one run
// each, process CPU time): full precision 15.2 s at 160 x 120, so about
// 243 s at 640 x 480; the built-in formula with the series 1.17 s (about
// 208 times faster), without it 10.7 s (23 times), formula code 18.1 s (13
// times). Each perturbation run includes the check of every reference
// orbit in ten more digits.
//
// Since the extended loop runs in assembly, the per-pixel x87 control word
// loads are gone and the upright mapping leaves out its products with 1
// and 0 (same build, a load of 8 to 10, three runs of all four): full
// precision 12.0 to 12.6 s, so 192 to 202 s at 640 x 480; with the series
// 0.81 to 1.13 s (179 to 238 times), without it 3.8 to 4.4 s (46 to 52
// times), formula code 15.0 to 16.2 s (12 to 13 times); 14 to 24
// references. With the series a pixel takes some 20 steps of the loop;
// the rest of its time is the work around it, and the largest part of that
// (a fifth of the process's time when the machine is less loaded, less
// under load: the figures swing with it) is the shared list of reference
// points, whose lock every thread's view takes twice a pixel (to count the
// use of the first point and to hold it). Under a load of about 12, runs of
// the series case alone took 0.59 to 0.76 s.
//
// Since a view takes the point it holds again without the lock (its use
// counted by a relaxed atomic add) and a pixel's offset from its reference
// is taken on the record's processor instead of two work values allocated
// for each pixel (same build, a load of 15 to 22, three repetitions in one
// process, "speed-up" the counter): full precision 14.6 to 15.5 s at
// 160 x 120, so 234 to 247 s at 640 x 480; with the series 0.50 to 0.55 s
// (430 to 473 times), without it 4.3 to 4.4 s (53 to 54 times), formula
// code 16.0 to 17.4 s (13 to 15 times). Left around the loop with the
// series: the mapping of each pixel in full precision (about a tenth of
// the samples) and its offset from the reference (about a twentieth).
// Process CPU time per pixel of the last full precision run of
// BM_DeepView300; 0 before one.
double FullPrecisionPerPixel = 0;

double ProcessSeconds() {
  timespec Now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &Now);
  return static_cast<double>(Now.tv_sec) + 1e-9 * static_cast<double>(Now.tv_nsec);
}

void BM_DeepView300(benchmark::State& State) {
  (void)Setup();
  const int64_t Kind = State.range(0);
  const int64_t Divisor = State.range(1);
  TFractalConfiguration* Config = GetConfigManager()->GetFractal();
  Config->EnablePerturbation = Kind != 0;
  Config->EnableSeriesApproximation = Kind == 1;
  const std::string Zeros(300, '0');
  const std::string Text =
      MakeEntryHeader("Deep", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(640 / Divisor) +
      " height=" + std::to_string(480 / Divisor) + " layers=1\r\n"
      "layer:\r\n  caption=\"Deep\" method=linear\r\n"
      "mapping:\r\n  center=0." + Zeros + "0828125/1." + Zeros + "0421875 magn=4e300\r\n"
      "formula:\r\n  filename=\"Deep.kxm\" entry=\"" + (Kind == 3 ? "Code" : "Builtin") +
      "\" maxiter=1000 p_bailout=4\r\n"
      "inside:\r\n  transfer=0\r\n"
      "outside:\r\n  filename=\"Count.kcl\" entry=\"Count\" transfer=1\r\n"
      "gradient:\r\n  smooth=no index=0 color=0 index=399 color=16777215\r\n"
      "opacity:\r\n  smooth=no index=0 opacity=255\r\n}\r\n";
  bool Perturbed = false;
  int64_t References = 0;
  const double Start = ProcessSeconds();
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
    if (auto* Layer = dynamic_cast<TLayer*>(Document->GetItems().GetItem(0))) {
      Perturbed = Layer->GetFormula()->UsesPerturbation();
      References = Layer->GetFormula()->GetReferencesMade();
    }
  }
  const int64_t Pixels = (640 / Divisor) * (480 / Divisor);
  const double PerPixel = (ProcessSeconds() - Start) / static_cast<double>(Pixels * State.iterations());
  Config->EnablePerturbation = true;
  Config->EnableSeriesApproximation = true;
  // The pixels iterated in full precision as references (with perturbation).
  State.counters["references"] = static_cast<double>(References);
  State.counters["pixels"] = static_cast<double>(Pixels);
  // How many times faster than full precision a pixel is, by process CPU
  // time, against the full precision run before it in the same process.
  if (Kind == 0) FullPrecisionPerPixel = PerPixel;
  else if (FullPrecisionPerPixel > 0) State.counters["speed-up"] = FullPrecisionPerPixel / PerPixel;
  if (Perturbed != (Kind != 0)) State.SkipWithError("the view did not take the expected path");
}
BENCHMARK(BM_DeepView300)
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({3, 1})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Iterations(1);

// The perturbation templates alone: a loop of 1000 iterations whose body is
// only the templates under test, in the delta precision of the argument
// (0 double, 1 extended), with periodicity off. Arguments: precision, then
// the body: 0 nothing (the loop check alone), 1 copy-delta, 2 swap-deltas,
// 3 swap-deltas and the perturbation step. The difference of two bodies is
// what a template costs per iteration ("ns/iteration").
void TemplatesNoColoring(void*) {}

void BM_PerturbationTemplates(benchmark::State& State) {
  constexpr int32_t Iterations = 1000;
  const TFloatPrecision Precision = State.range(0) == 0 ? fpDouble : fpExtended;
  const int64_t Body = State.range(1);
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(Precision);
  auto Image = X86ExecutableCodeAssemblerClass()->Create(&Configuration);
  Image->EmitPrologue(nullptr, 0);
  Image->EmitLoopEntry();
  const int32_t BodyStart = Image->GetSize();
  if (Body == 1) Image->EmitCopyDelta();
  if (Body >= 2) Image->EmitSwapDeltas();
  if (Body == 3) Image->EmitPerturbationStep(0);
  Image->EmitLoopCheck(Image->GetSize() - BodyStart);
  Image->EmitLoopExit();
  Image->EmitEpilogue();
  Image->EmitReturn();

  std::unique_ptr<TCommonFractalVars, void (*)(TCommonFractalVars*)> Vars(CreateFractalVars(&Configuration),
                                                                          &DestroyFractalVars);
  for (void** Entry : {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry,
                       &Vars->OutsideFinalEntry})
    *Entry = reinterpret_cast<void*>(&TemplatesNoColoring);
  Vars->MaxIterations = Iterations;
  Vars->PeriodicityLimit = 0;
  Vars->PerturbationTolerance = 1e-3;
  // An orbit of small values and deltas far below them: every step stays
  // valid and the loop runs to its limit.
  std::vector<TExtendedComplex> Orbit(Iterations + 2, TExtendedComplex{0.25L, -0.5L});
  std::vector<TDoubleComplex> DoubleOrbit(Iterations + 2, TDoubleComplex{0.25, -0.5});
  int64_t Done = 0;
  for (auto _ : State) {
    Vars->PerturbationValid = true;
    if (Precision == fpDouble) {
      Vars->OrbitCursor = DoubleOrbit.data();
      auto& F = reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields;
      F.MainDelta = F.ShadowDelta = {1e-20, -2e-20};
    } else {
      Vars->OrbitCursor = Orbit.data();
      auto& F = reinterpret_cast<TExtendedFractalVars*>(Vars.get())->Fields;
      F.MainDelta = F.ShadowDelta = {1e-20L, -2e-20L};
    }
    Image->Execute(Vars.get());
    Done += Vars->IterationCount;
  }
  if (!Vars->PerturbationValid || Vars->IterationCount != Iterations)
    State.SkipWithError("the loop did not run to its limit");
  State.counters["ns/iteration"] =
      benchmark::Counter(static_cast<double>(Done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PerturbationTemplates)->ArgsProduct({{0, 1}, {0, 1, 2, 3}})->MeasureProcessCPUTime();

}  // namespace
