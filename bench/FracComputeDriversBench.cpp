// The built-in Mandelbrot driver in double precision over 1M pixels of a
// fixed view (1000 x 1000, 256 iterations at most, bailout 4, periodicity
// off, colorings without code), next to a
// hand-written z = z^2 + c loop with the same bailout and the same counts.
// "Driver" calls the driver for every pixel inside one guard, "Execute"
// goes through TBuiltInFormula::Execute (one guard a pixel), as a
// calculation does. Target: the driver at most 1.25 times the hand-written
// loop. Two views: the whole set ([-2, 1] x [-1.5, 1.5], argument 0; most
// pixels escape, many after a few iterations) and a square across the
// boundary near -0.75 + 0.1i (argument 1; long orbits).
//
// Baseline (Release build, 8 shared cores under load, CPU time, medians of
// three): whole set: driver 183 ms, hand-written 167 ms (1.10x); boundary
// view: 759 ms against 727 ms (1.04x). Through Execute the guard of every
// pixel (a signal-mask save) costs about 1.4 us a pixel: 1.7 s for the
// whole set.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "engine/FracComputeDrivers.h"
#include "fractal/FracBuiltIn.h"
#include "general/HugeMath.h"

namespace {

constexpr int32_t Side = 1000, MaxIterations = 256;

struct TView {
  double Re, Im, Width;
};
const TView Views[] = {{-2.0, -1.5, 3.0}, {-0.8, 0.05, 0.1}};
thread_local const TView* View = &Views[0];

double GridRe(int32_t X) { return View->Re + View->Width * X / (Side - 1); }
double GridIm(int32_t Y) { return View->Im + View->Width * Y / (Side - 1); }

void NoColoring(void*) {}

struct TVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};

struct alignas(16) TDataBlock {
  uint8_t Bytes[BuiltInDataSize] = {};
};

struct TRig {
  TRig() {
    RegisterComputeDrivers();
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(fpDouble);
    Vars.reset(CreateFractalVars(&Configuration));
    auto* Data = reinterpret_cast<TBuiltInDoubleData*>(Block.Bytes);
    Data->Bailout = 4;
    Vars->FormulaInstance = Block.Bytes;
    Vars->MaxIterations = MaxIterations;
    for (void** Entry : {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry,
                         &Vars->OutsideFinalEntry})
      *Entry = reinterpret_cast<void*>(&NoColoring);
  }
  TDoubleComplex& Pixel() { return reinterpret_cast<TDoubleFractalVars*>(Vars.get())->Fields.Pixel; }

  TDataBlock Block;
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars;
  int64_t Iterations = 0;
};

void RunImage(void* Argument) {
  auto* Rig = static_cast<TRig*>(Argument);
  // The table's Mandelbrot entries by precision: double, then extended.
  const int32_t Extended = Rig->Vars->PerturbationPrecision == fpExtended ? 1 : 0;
  const TGeneratedCodeEntry Driver = GetComputeDriver(ComputeDriverMandelbrot + Extended);
  for (int32_t Y = 0; Y < Side; ++Y) {
    for (int32_t X = 0; X < Side; ++X) {
      Rig->Pixel() = {GridRe(X), GridIm(Y)};
      Driver(Rig->Vars.get());
      Rig->Iterations += Rig->Vars->IterationCount;
    }
  }
}

void BM_BuiltInMandelbrotDouble_Driver(benchmark::State& State) {
  View = &Views[State.range(0)];
  TRig Rig;
  for (auto _ : State) {
    Rig.Iterations = 0;
    CallGeneratedCode(&RunImage, &Rig);
    benchmark::DoNotOptimize(Rig.Iterations);
  }
  State.counters["iterations"] = static_cast<double>(Rig.Iterations);
}
BENCHMARK(BM_BuiltInMandelbrotDouble_Driver)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_BuiltInMandelbrotDouble_Execute(benchmark::State& State) {
  View = &Views[State.range(0)];
  TRig Rig;
  TBuiltInFormula* Formula = BuiltInManager().GetItem(BuiltInMandelbrot);
  for (auto _ : State) {
    int64_t Iterations = 0;
    for (int32_t Y = 0; Y < Side; ++Y) {
      for (int32_t X = 0; X < Side; ++X) {
        Rig.Pixel() = {GridRe(X), GridIm(Y)};
        Formula->Execute(Rig.Vars.get(), fpDouble);
        Iterations += Rig.Vars->IterationCount;
      }
    }
    benchmark::DoNotOptimize(Iterations);
    Rig.Iterations = Iterations;
  }
  State.counters["iterations"] = static_cast<double>(Rig.Iterations);
}
BENCHMARK(BM_BuiltInMandelbrotDouble_Execute)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The reference: z = z^2 + c from z = 0 with a test after every step,
// counted as the driver counts (the escaping step is not an iteration).
[[gnu::noinline]] int32_t HandWritten(double CRe, double CIm) {
  double Re = 0, Im = 0;
  for (int32_t N = 0; N < MaxIterations; ++N) {
    const double T = Re * Re - Im * Im + CRe;
    Im = 2 * Re * Im + CIm;
    Re = T;
    if (N > 0 && Re * Re + Im * Im > 4) return N;
  }
  return MaxIterations;
}

void BM_HandWrittenMandelbrotDouble(benchmark::State& State) {
  View = &Views[State.range(0)];
  int64_t Iterations = 0;
  for (auto _ : State) {
    Iterations = 0;
    for (int32_t Y = 0; Y < Side; ++Y)
      for (int32_t X = 0; X < Side; ++X) Iterations += HandWritten(GridRe(X), GridIm(Y));
    benchmark::DoNotOptimize(Iterations);
  }
  State.counters["iterations"] = static_cast<double>(Iterations);
}
BENCHMARK(BM_HandWrittenMandelbrotDouble)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The perturbation step alone: the built-in Mandelbrot's perturbation loop
// over a reference orbit of 1000 points, in double deltas (argument 0) and
// extended deltas (argument 1), with no colorings' per-iteration code. The
// orbit stays at 1/4 and the pixel's offset is 1e-20 (1e-400 in extended,
// where doubles would underflow): the delta settles near twice the offset,
// no step is a glitch and the pixel runs to its limit. "ns/iteration" is the
// cost of one step (its two copies of the delta, the disturbance of the
// probe, the glitch test, the escape test and z).
//
// Measured (Release build, 8 shared cores under a load of about 25, medians
// of five): before, double 8.0 ns, extended 22.8 ns (2.85x); with the x87
// values kept on the stack, the orbit and offset read where they lie,
// dz = (2 Z + dz) dz + d and the glitch test without a divide, double
// 6.4 ns, extended 15.6 ns (2.43x). Those extended figures were the double
// driver's: the rig ran the table's first entry for both arguments. The
// extended driver itself took 33 ns a step (double 6.1 ns, 5.4x): its
// compiled loop kept most 80-bit values in memory, and an x87 load or store
// of one costs several additions.
//
// Since the loop without routines runs in assembly with its values on the
// x87 stack (FracComputeDriversSteps.S; Release build, 8 shared cores under
// a load of about 10, medians of five to seven): double 5.5 to 6.0 ns,
// extended 15.0 to 16.2 ns (2.6 to 2.7x). What the algorithm fixes: every
// step iterates the probe with the delta's formula and re-rounds it by
// (3v) - 2v, so that from one step's probe to the next lie six dependent
// operations (2 Z + p, the product, its difference, the offset, 3v beside
// 2v, their difference); extended deltas are x87 values, whose additions
// and multiplications take six cycles each on this machine (three for a
// double multiplication, two for an addition), so the probe's chain alone
// is 36 cycles, 12 ns at 3 GHz, twice the double step. The x87 unit does
// one addition or multiplication a cycle, and the step has 43 of them (the
// escape test and both parts' glitch tests with the two iterations): that
// is the rest.
struct THugeStepRig {
  static constexpr int32_t Steps = 1000;

  explicit THugeStepRig(TFloatPrecision Deltas) {
    RegisterComputeDrivers();
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(fpHuge);
    Configuration.SetDigits(40);
    Vars.reset(CreateFractalVars(&Configuration));
    auto* Data = reinterpret_cast<TBuiltInHugeData*>(Block.Bytes);
    Data->Bailout = 4;
    Vars->FormulaInstance = Block.Bytes;
    Vars->MaxIterations = Steps;
    Vars->PerturbationPrecision = Deltas;
    Vars->PerturbationTolerance = 1e-5;
    for (void** Entry : {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry,
                         &Vars->OutsideFinalEntry})
      *Entry = reinterpret_cast<void*>(&NoColoring);
    auto& H = *reinterpret_cast<THugeFractalVars*>(Vars.get());
    if (Deltas == fpExtended) {
      H.Fields.Extended.DPixel = {1e-400L, -2e-400L};
    } else {
      H.Fields.Double.DPixel = {1e-20, -2e-20};
    }
  }
  void* OrbitStart() {
    return Vars->PerturbationPrecision == fpExtended ? static_cast<void*>(ExtendedOrbit.data())
                                                      : static_cast<void*>(DoubleOrbit.data());
  }

  TDataBlock Block;
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars;
  std::vector<TDoubleComplex> DoubleOrbit = std::vector<TDoubleComplex>(Steps + 1, TDoubleComplex{0.25, 0});
  std::vector<TExtendedComplex> ExtendedOrbit = std::vector<TExtendedComplex>(Steps + 1, TExtendedComplex{0.25L, 0});
};

void RunSteps(void* Argument) {
  auto* Rig = static_cast<THugeStepRig*>(Argument);
  // The table's Mandelbrot entries by precision: double, then extended.
  const int32_t Extended = Rig->Vars->PerturbationPrecision == fpExtended ? 1 : 0;
  const TGeneratedCodeEntry Driver = GetComputeDriver(ComputeDriverMandelbrot + Extended);
  Rig->Vars->OrbitCursor = Rig->OrbitStart();
  Rig->Vars->PerturbationValid = true;
  Driver(Rig->Vars.get());
}

void BM_PerturbationStep(benchmark::State& State) {
  THugeStepRig Rig(State.range(0) == 0 ? fpDouble : fpExtended);
  int64_t Done = 0;
  for (auto _ : State) {
    CallGeneratedCode(&RunSteps, &Rig);
    Done += Rig.Vars->IterationCount;
  }
  if (!Rig.Vars->PerturbationValid || Rig.Vars->IterationCount != THugeStepRig::Steps)
    State.SkipWithError("the pixel did not run to its limit");
  State.counters["ns/iteration"] =
      benchmark::Counter(static_cast<double>(Done), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PerturbationStep)->Arg(0)->Arg(1);

}  // namespace
