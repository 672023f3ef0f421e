// The built-in Mandelbrot driver in double precision over 1M pixels of a
// fixed view (1000 x 1000 of [-2, 1] x [-1.5, 1.5], 256 iterations at most,
// bailout 4, periodicity off, colorings without code), next to a
// hand-written z = z^2 + c loop with the same bailout and the same counts.
// "Driver" calls the driver for every pixel inside one guard, "Execute"
// goes through TBuiltInFormula::Execute (one guard a pixel), as a
// calculation does. Target: the driver at most 1.25 times the hand-written
// loop.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "compiler/CompExecutable.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "engine/FracComputeDrivers.h"
#include "fractal/FracBuiltIn.h"

namespace {

constexpr int32_t Side = 1000, MaxIterations = 256;

double GridRe(int32_t X) { return -2.0 + 3.0 * X / (Side - 1); }
double GridIm(int32_t Y) { return -1.5 + 3.0 * Y / (Side - 1); }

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
  const TGeneratedCodeEntry Driver = GetComputeDriver(ComputeDriverMandelbrot);
  for (int32_t Y = 0; Y < Side; ++Y) {
    for (int32_t X = 0; X < Side; ++X) {
      Rig->Pixel() = {GridRe(X), GridIm(Y)};
      Driver(Rig->Vars.get());
      Rig->Iterations += Rig->Vars->IterationCount;
    }
  }
}

void BM_BuiltInMandelbrotDouble_Driver(benchmark::State& State) {
  TRig Rig;
  for (auto _ : State) {
    Rig.Iterations = 0;
    CallGeneratedCode(&RunImage, &Rig);
    benchmark::DoNotOptimize(Rig.Iterations);
  }
  State.counters["iterations"] = static_cast<double>(Rig.Iterations);
}
BENCHMARK(BM_BuiltInMandelbrotDouble_Driver)->Unit(benchmark::kMillisecond);

void BM_BuiltInMandelbrotDouble_Execute(benchmark::State& State) {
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
BENCHMARK(BM_BuiltInMandelbrotDouble_Execute)->Unit(benchmark::kMillisecond);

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
  int64_t Iterations = 0;
  for (auto _ : State) {
    Iterations = 0;
    for (int32_t Y = 0; Y < Side; ++Y)
      for (int32_t X = 0; X < Side; ++X) Iterations += HandWritten(GridRe(X), GridIm(Y));
    benchmark::DoNotOptimize(Iterations);
  }
  State.counters["iterations"] = static_cast<double>(Iterations);
}
BENCHMARK(BM_HandWrittenMandelbrotDouble)->Unit(benchmark::kMillisecond);

}  // namespace
