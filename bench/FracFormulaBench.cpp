// One frame of a compiled Mandelbrot entry through the fractal formula slot
// (CalculatePixel per pixel: 640 x 480, at most 1000 iterations) next to a
// plain C++ loop of the same formula: in double precision against double,
// in extended precision against long double. Targets: at most 1.25 times
// the plain loop in double, 1.5 times in extended.
//
// Measured (Release build, cores shared with other builds, CPU time, medians
// of five): double 313 ms with the loop registers, 541 ms without, the plain
// loop 206 ms (1.52x, was 2.63x); extended 996 ms either way against 424 ms
// (2.35x: x87 code keeps no loop registers). What remains in double is the
// fixed templates' work per iteration (the periodicity limit and the stop
// byte compared in memory, three branches) and the frame of each pixel.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86Executable.h"
#include "entries/CompEntries.h"
#include "fractal/FracFormula.h"
#include "tests/support/MandelbrotTestSupport.h"

namespace {

constexpr int32_t Width = 640;
constexpr int32_t Height = 480;
constexpr int32_t MaxIterations = 1000;

// The view: -2.2 .. 0.8 wide, centred on the real axis.
double PixelRe(int32_t X) { return -2.2 + X * (3.0 / Width); }
double PixelIm(int32_t Y) { return -1.125 + Y * (2.25 / Height); }

struct TVarsDeleter {
  void operator()(TCommonFractalVars* V) const { DestroyFractalVars(V); }
};

class TMandelbrotSlot {
public:
  explicit TMandelbrotSlot(TFloatPrecision Precision) {
    std::string Template = (std::filesystem::temp_directory_path() / "FracFormulaBench_XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FFolder = Template;
    const std::string FileName = FFolder + "/Mandel.kxm";
    std::ofstream(FileName, std::ios::binary)
        << MakeEntryHeader("Mandel", "", ekEntry)
        << "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| < 4\r\n}\r\n";
    (void)X86CodeGeneratorClass();
    Formula = std::make_unique<TFormula>(&Parent, nullptr, nullptr);
    Formula->GetFloatConfiguration()->SetPrecision(Precision);
    Formula->SelectFormula(FileName, "Mandel");
    if (Formula->GetHasError()) throw std::runtime_error(Formula->GetErrorDescription());
    Formula->GetMaxIterations()->SetValue(MaxIterations);
    Vars.reset(CreateFractalVars(Formula->GetFloatConfiguration()));
    for (void** Entry :
         {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry, &Vars->OutsideFinalEntry})
      *Entry = GetEmptyColoringEntry();
    Formula->PrepareInstance(Vars.get());
    // Periodicity checking stays off, as in the plain loop.
    Vars->PeriodicityLimit = 0;
  }
  ~TMandelbrotSlot() {
    Formula->FinalizeInstance(Vars.get());
    Vars.reset();
    Formula.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
  }
  TMandelbrotSlot(const TMandelbrotSlot&) = delete;
  TMandelbrotSlot& operator=(const TMandelbrotSlot&) = delete;

  TAnimationContainer Parent{GetDummyAnimationController()};
  std::unique_ptr<TFormula> Formula;
  std::unique_ptr<TCommonFractalVars, TVarsDeleter> Vars;

private:
  std::string FFolder;
};

// Argument 1: the loop sections keep z and the pixel in registers (the
// default); 0: the same code with every access through the record.
template <class TFloat, class TVars>
void RunCompiledFrame(benchmark::State& State, TFloatPrecision Precision) {
  SetX86LoopRegisters(State.range(0) != 0);
  TMandelbrotSlot Slot(Precision);
  SetX86LoopRegisters(true);
  auto* Fields = &reinterpret_cast<TVars*>(Slot.Vars.get())->Fields;
  int64_t Total = 0;
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y) {
      for (int32_t X = 0; X < Width; ++X) {
        Fields->Pixel.Re = static_cast<TFloat>(PixelRe(X));
        Fields->Pixel.Im = static_cast<TFloat>(PixelIm(Y));
        Slot.Formula->CalculatePixel(Slot.Vars.get());
        Total += Slot.Vars->IterationCount;
      }
    }
  }
  benchmark::DoNotOptimize(Total);
  State.counters["iterations/frame"] = static_cast<double>(Total) / static_cast<double>(State.iterations());
}

template <class TFloat>
void RunPlainFrame(benchmark::State& State) {
  int64_t Total = 0;
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X)
        Total += MandelbrotEscapeCount<TFloat>(PixelRe(X), PixelIm(Y), MaxIterations);
  }
  benchmark::DoNotOptimize(Total);
  State.counters["iterations/frame"] = static_cast<double>(Total) / static_cast<double>(State.iterations());
}

void BM_CompiledMandelbrotFrame(benchmark::State& State) { RunCompiledFrame<double, TDoubleFractalVars>(State, fpDouble); }
BENCHMARK(BM_CompiledMandelbrotFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PlainMandelbrotFrame(benchmark::State& State) { RunPlainFrame<double>(State); }
BENCHMARK(BM_PlainMandelbrotFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_CompiledMandelbrotFrameExtended(benchmark::State& State) {
  RunCompiledFrame<long double, TExtendedFractalVars>(State, fpExtended);
}
BENCHMARK(BM_CompiledMandelbrotFrameExtended)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_PlainMandelbrotFrameLongDouble(benchmark::State& State) { RunPlainFrame<long double>(State); }
BENCHMARK(BM_PlainMandelbrotFrameLongDouble)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();


}  // namespace
