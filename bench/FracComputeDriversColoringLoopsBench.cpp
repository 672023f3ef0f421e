// The built-in Mandelbrot formula with colorings that have loop code, next to
// the same fractal written in formula code (INIT z = 0, LOOP z = z * z +
// pixel, BAILOUT |z| <= 4), whose compiled loop carries the colorings' loop
// code: a 320 x 240 view of the whole set, at most 1000 iterations, double
// precision, computed linearly by the calculation engine on the calling
// thread (a TCompute over the slots, as a layer's worker runs it). Both give
// the same pixels (checked once per run).
// Argument 0: the built-in formula (0) or the formula in code (1); argument
// 1: the colorings with loop code, 1 the outside one only (the periodicity
// check stays on), 2 both (the inside one's gradient turns the check off,
// so every inside pixel runs all its iterations).
// Target: the built-in formula at most 1.5 times the formula in code.
//
// Baseline (Release build, 8 cores shared with other builds at a load
// average of about 22, CPU time, medians of five): outside loop only, the
// formula in code 106 ms, the built-in formula 93 ms (0.88x); both loops,
// 146 ms against 153 ms (1.05x). Before the built-in loops called the framed
// routines with the compiled loop's periodicity check (two stand-alone
// routines an iteration, each with the full entry of generated code, and no
// periodicity check), the built-in formula took 1943 ms (19.6x) and
// 4059 ms (27x).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86Executable.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "entries/CompEntries.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"

namespace {

constexpr int32_t Width = 320;
constexpr int32_t Height = 240;
constexpr int32_t MaxIterations = 1000;

// The slots of one layer over a mapping, with the entries read from a
// temporary folder.
class TColoringLoopsLayer {
public:
  TColoringLoopsLayer(bool Code, int32_t Loops) {
    std::string Template =
        (std::filesystem::temp_directory_path() / "FracComputeDriversColoringLoopsBench_XXXXXX").string();
    if (::mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FFolder = Template;
    const std::string FormulaFile = FFolder + "/Loop.kxm";
    const std::string ColoringFile = FFolder + "/Loop.kcl";
    std::ofstream(FormulaFile, std::ios::binary)
        << MakeEntryHeader("Code", "", ekEntry)
        << "init:\r\nz = 0\r\nloop:\r\nz = z * z + pixel\r\nbailout:\r\n|z| <= 4\r\n}\r\n";
    std::ofstream(ColoringFile, std::ios::binary)
        << MakeEntryHeader("Sum", "", ekEntry)
        << "init:\r\nfloat s = 0\r\nloop:\r\ns = s + 0.01 * |#z|\r\nfinal:\r\n#index = s + 0.001 * |#z|\r\n}\r\n"
        << MakeEntryHeader("Calls", "", ekEntry)
        << "init:\r\nfloat n = 0\r\nloop:\r\nn = n + 1\r\nfinal:\r\n#index = 0.001 * n\r\n}\r\n";

    RegisterComputeDrivers();
    (void)X86CodeGeneratorClass();
    Mapping.SetImageWidth(Width);
    Mapping.SetImageHeight(Height);
    Inside = std::make_unique<TInsideColoring>(&Owner);
    Outside = std::make_unique<TOutsideColoring>(&Owner);
    Formula = std::make_unique<TFormula>(&Owner, Inside.get(), Outside.get());
    for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(Formula.get()),
                                   static_cast<TAbstractFormula*>(Inside.get()),
                                   static_cast<TAbstractFormula*>(Outside.get())})
      Slot->AssignConfiguration(Mapping.GetFloatConfiguration(), Mapping.GetConstants());
    // The colorings first: the formula links their loop code when it is
    // selected.
    Outside->SelectFormula(ColoringFile, "Sum");
    if (Loops == 2) Inside->SelectFormula(ColoringFile, "Calls");
    // The built-in Mandelbrot with bailout 4.
    if (Code)
      Formula->SelectFormula(FormulaFile, "Code");
    else
      Formula->SelectDefaultBuiltIn();
    for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(Formula.get()),
                                   static_cast<TAbstractFormula*>(Inside.get()),
                                   static_cast<TAbstractFormula*>(Outside.get())})
      if (Slot->GetHasError()) throw std::runtime_error(Slot->GetErrorDescription());
    Formula->GetMaxIterations()->SetValue(MaxIterations);
    Image.SetSize(Width, Height);
  }
  ~TColoringLoopsLayer() {
    Formula.reset();
    Inside.reset();
    Outside.reset();
    std::error_code Ignored;
    std::filesystem::remove_all(FFolder, Ignored);
  }
  TColoringLoopsLayer(const TColoringLoopsLayer&) = delete;
  TColoringLoopsLayer& operator=(const TColoringLoopsLayer&) = delete;

  void Calculate() {
    Statistics.Reset(Width * Height, MaxIterations);
    std::unique_ptr<TCompute> Compute = CreateComputeForMethod(FracFormula::fmLinear, &Mapping, Formula.get(),
                                                               Inside.get(), Outside.get(), &Image, &Updates,
                                                               &Statistics);
    Compute->SetRect(Rect(0, 0, Width, Height));
    Compute->Calculate();
  }
  std::vector<uint16_t> Indexes() const {
    std::vector<uint16_t> Result;
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) Result.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }

  TAnimationContainer Owner{GetDummyAnimationController()};
  TMapping Mapping{&Owner};
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  TLayerImage Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};

private:
  std::string FFolder;
};

// The formula in code's image of each coloring setting, for the check.
std::vector<uint16_t> CodeImages[3];

void BM_ColoringLoops(benchmark::State& State) {
  const bool Code = State.range(0) == 1;
  const int32_t Loops = static_cast<int32_t>(State.range(1));
  // Argument 2 (regs): 0 compiles without the loop registers.
  SetX86LoopRegisters(State.range(2) != 0);
  TColoringLoopsLayer Layer(Code, Loops);
  SetX86LoopRegisters(true);
  for (auto _ : State) Layer.Calculate();
  if (Code) {
    CodeImages[Loops] = Layer.Indexes();
  } else {
    if (CodeImages[Loops].empty()) {
      TColoringLoopsLayer Reference(true, Loops);
      Reference.Calculate();
      CodeImages[Loops] = Reference.Indexes();
    }
    if (Layer.Indexes() != CodeImages[Loops]) State.SkipWithError("the built-in formula's image differs");
  }
  State.SetItemsProcessed(State.iterations() * int64_t(Width) * Height);
}
BENCHMARK(BM_ColoringLoops)
    ->ArgNames({"code", "loops", "regs"})
    ->Args({1, 1, 1})
    ->Args({0, 1, 1})
    ->Args({1, 2, 1})
    ->Args({0, 2, 1})
    ->Args({1, 2, 0})
    ->Args({0, 2, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
