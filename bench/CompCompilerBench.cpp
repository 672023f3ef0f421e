// The compiler object's decision how much work a selection needs: selecting
// an unchanged entry again (an age check, no parse) and a second compiler
// taking over the analysed program of a first one, each next to a full
// compile of the same entry (read, tokenize, parse, check, parameters).
// Code generation is left out of all three: the back end here generates
// nothing, so the ratios show the compile cycle alone.
//
// Targets: the unchanged selection at most 1% of the full compile, the
// take-over at most 10%.
//
// Baseline (Release build, no sanitizers, 8 shared cores under heavy load,
// CPU times): full compile 797 us, unchanged selection 2.8 us (0.35%),
// take-over 27 us (3.4%).

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "entries/CompEntries.h"
#include "bench/BenchFormulaFile.h"
#include "tests/support/compiler/NullBackEndTestSupport.h"

namespace {

// A formula of about 250 lines with 20 parameters, in a file of its own.
class TBenchSetting : public TBenchFormulaFile {
public:
  TBenchSetting() : TBenchFormulaFile("compiler_bench", 100, 60, 20) {
    SetCompilerBackEndMaker(&TNullBackEnd::Make);
  }
};

TBenchSetting& Setting() {
  static TBenchSetting Made;
  return Made;
}

// The reference: every Reload reads, parses and checks the entry again.
void BM_FullCompile(benchmark::State& State) {
  TCompiler Compiler(&Setting().Parent, Setting().Configuration.get());
  Compiler.SelectFormula(Setting().FileName, "Bench");
  for (auto _ : State) Compiler.Reload();
  benchmark::DoNotOptimize(Compiler.GetParams());
}
BENCHMARK(BM_FullCompile)->Unit(benchmark::kMicrosecond);

void BM_SelectUnchangedEntry(benchmark::State& State) {
  TCompiler Compiler(&Setting().Parent, Setting().Configuration.get());
  Compiler.SelectFormula(Setting().FileName, "Bench");
  for (auto _ : State) Compiler.SelectFormula(Setting().FileName, "Bench");
  benchmark::DoNotOptimize(Compiler.GetParams());
}
BENCHMARK(BM_SelectUnchangedEntry)->Unit(benchmark::kMicrosecond);

// A second compiler of the entry compiles without parsing: it takes the
// first one's analysed program and builds its own parameters.
void BM_SharedFrontEndTakeOver(benchmark::State& State) {
  TCompiler First(&Setting().Parent, Setting().Configuration.get());
  TCompiler Second(&Setting().Parent, Setting().Configuration.get());
  First.SelectFormula(Setting().FileName, "Bench");
  Second.SelectFormula(Setting().FileName, "Bench");
  if (Second.GetFrontEnd() != First.GetFrontEnd()) State.SkipWithError("the program was not shared");
  for (auto _ : State) Second.Reload();
  benchmark::DoNotOptimize(Second.GetParams());
}
BENCHMARK(BM_SharedFrontEndTakeOver)->Unit(benchmark::kMicrosecond);

}  // namespace
