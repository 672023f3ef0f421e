// The iteration routine of z = z^2 + c (bailout 4, 1000 iterations,
// periodicity off) assembled from the loop templates around hand-encoded
// sections, over a 640 x 480 grid of the main cardioid, next to the same
// loop in C++ (g++ -O2 in this binary): SSE2 double against double, x87
// double against double, x87 extended against long double. The counter
// "ns/iteration" is per iteration of the loop.
//
// Targets: SSE2 double at most 1.5 times the C++ time, x87 double and
// extended at most 2 times their C++ loops.
//
// Also Generate with linking of a formula of about 100 statements (what
// every parameter change costs), next to the full compile that includes it.
// Target: at most 5 ms.
//
// Baseline (Release build, 8 shared cores under a load of about 25, CPU
// times per loop iteration): C++ double 3.5 ns, generated SSE2 double 8.4 to
// 8.8 ns (2.4x), generated x87 double 14.5 ns (4.1x), C++ long double 7.5 ns,
// generated extended 18.1 ns (2.4x): the hand-encoded sections keep z in the
// record, so every iteration goes through memory. Generate and link 14 ms,
// the full compile 12 ms. The targets are not met yet.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "animation/AnimGeneral.h"
#include "compiler/CompBackEnd.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompEvaluator.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompX86Executable.h"
#include "entries/CompEntries.h"
#include "bench/BenchFormulaFile.h"

namespace {

constexpr int32_t Width = 640, Height = 480, MaxIterations = 1000;

// The grid covers the main cardioid (and a little around it).
double GridRe(int32_t X) { return -0.7 + 0.95 * X / (Width - 1); }
double GridIm(int32_t Y) { return -0.5 + 1.0 * Y / (Height - 1); }

#define FIELD(Record, Name) static_cast<int64_t>(offsetof(Record, Fields.Name))

struct alignas(16) TInstance {
  double Four = 4.0;
  double Pad = 0;
  long double FourExtended = 4.0L;
};

void NoColoring(void*) {}

// Sections: SSE2 double (Sse), or x87 in the record's precision.
std::unique_ptr<TExecutableCodeAssembler> BuildRoutine(TFloatConfiguration* Configuration, bool Sse) {
  const bool Extended = Configuration->GetPrecision() == fpExtended;
  auto F = [&](int64_t DoubleOffset, int64_t ExtendedOffset) { return Extended ? ExtendedOffset : DoubleOffset; };
  const int64_t ZRe = F(FIELD(TDoubleFractalVars, Z.Re), FIELD(TExtendedFractalVars, Z.Re));
  const int64_t ZIm = F(FIELD(TDoubleFractalVars, Z.Im), FIELD(TExtendedFractalVars, Z.Im));
  const int64_t CRe = F(FIELD(TDoubleFractalVars, Pixel.Re), FIELD(TExtendedFractalVars, Pixel.Re));
  const int64_t CIm = F(FIELD(TDoubleFractalVars, Pixel.Im), FIELD(TExtendedFractalVars, Pixel.Im));
  TRoutineAssembler Init, Loop, Bailout;
  {
    TX86Assembler A(&Init);
    if (Sse) {
      A.XorPD(0, 0);
      A.Mov(xsDouble, MakeMemRef(xrR14, ZRe), 0);
      A.Mov(xsDouble, MakeMemRef(xrR14, ZIm), 0);
    } else {
      A.AppendBytes("\xD9\xEE", 2);  // fldz
      A.FLdSt(0);
      if (Extended) {
        A.FStP80(MakeMemRef(xrR14, ZRe));
        A.FStP80(MakeMemRef(xrR14, ZIm));
      } else {
        A.FStP64(MakeMemRef(xrR14, ZRe));
        A.FStP64(MakeMemRef(xrR14, ZIm));
      }
    }
  }
  auto Load = [&](TX86Assembler& A, int64_t Offset) {
    if (Extended)
      A.FLd80(MakeMemRef(xrR14, Offset));
    else
      A.FLd64(MakeMemRef(xrR14, Offset));
  };
  auto StoreP = [&](TX86Assembler& A, int64_t Offset) {
    if (Extended)
      A.FStP80(MakeMemRef(xrR14, Offset));
    else
      A.FStP64(MakeMemRef(xrR14, Offset));
  };
  {
    TX86Assembler A(&Loop);
    if (Sse) {
      A.Mov(xsDouble, 0, MakeMemRef(xrR14, ZRe));
      A.Mov(xsDouble, 1, MakeMemRef(xrR14, ZIm));
      A.Mov(xsDouble, 2, MakeMemRef(xrR14, ZRe));
      A.MulSD(2, TX86Operand(0));
      A.Mov(xsDouble, 3, MakeMemRef(xrR14, ZIm));
      A.MulSD(3, TX86Operand(1));
      A.SubSD(2, TX86Operand(3));
      A.AddSD(2, MakeMemRef(xrR14, CRe));
      A.MulSD(1, TX86Operand(0));
      A.AddSD(1, TX86Operand(1));
      A.AddSD(1, MakeMemRef(xrR14, CIm));
      A.Mov(xsDouble, MakeMemRef(xrR14, ZRe), 2);
      A.Mov(xsDouble, MakeMemRef(xrR14, ZIm), 1);
    } else {
      Load(A, ZIm);
      Load(A, ZRe);
      A.FLdSt(0);
      A.AppendBytes("\xD8\xC8", 2);  // fmul st, st
      A.FLdSt(2);
      A.AppendBytes("\xD8\xC8", 2);
      A.AppendBytes("\xDE\xE9", 2);  // fsubp
      Load(A, CRe);
      A.AppendBytes("\xDE\xC1", 2);  // faddp
      StoreP(A, ZRe);
      A.AppendBytes("\xDE\xC9", 2);  // fmulp
      A.AppendBytes("\xD8\xC0", 2);  // fadd st, st
      Load(A, CIm);
      A.AppendBytes("\xDE\xC1", 2);
      StoreP(A, ZIm);
    }
  }
  {
    TX86Assembler A(&Bailout);
    if (Sse) {
      A.Mov(xsDouble, 0, MakeMemRef(xrR14, ZRe));
      A.MulSD(0, TX86Operand(0));
      A.Mov(xsDouble, 1, MakeMemRef(xrR14, ZIm));
      A.MulSD(1, TX86Operand(1));
      A.AddSD(0, TX86Operand(1));
      A.Mov(xsDouble, 1, MakeMemRef(xrR15, offsetof(TInstance, Four)));
      A.ComISD(0, 1);
    } else {
      Load(A, ZRe);
      A.AppendBytes("\xD8\xC8", 2);
      Load(A, ZIm);
      A.AppendBytes("\xD8\xC8", 2);
      A.AppendBytes("\xDE\xC1", 2);
      A.FLd80(MakeMemRef(xrR15, offsetof(TInstance, FourExtended)));
      A.FXch(1);
      A.AppendBytes("\xDF\xF1", 2);  // fcomip
      A.FStPSt(0);
    }
    Bailout.SetExitJumpPosition(A.JccNear(ccAbove, 0) - 4);
  }
  auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration);
  Image->EmitPrologue(nullptr, 0);
  Image->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
  Image->AppendCode(&Init);
  Image->EmitLoopEntry();
  const int32_t BodyStart = Image->GetSize();
  Image->AppendCode(&Loop);
  Image->AppendLoopBody(&Bailout, 0);
  Image->EmitLoopCheck(Image->GetSize() - BodyStart);
  Image->EmitLoopExit();
  Image->EmitEpilogue();
  Image->EmitReturn();
  return Image;
}

void RunGenerated(benchmark::State& State, TFloatPrecision Precision, bool Sse) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(Precision);
  auto Image = BuildRoutine(&Configuration, Sse);
  TInstance Instance;
  TCommonFractalVars* Vars = CreateFractalVars(&Configuration);
  Vars->FormulaInstance = &Instance;
  for (void** Entry : {&Vars->InsideInitEntry, &Vars->OutsideInitEntry, &Vars->InsideFinalEntry,
                       &Vars->OutsideFinalEntry})
    *Entry = reinterpret_cast<void*>(&NoColoring);
  Vars->MaxIterations = MaxIterations;
  Vars->PeriodicityLimit = 0;
  int64_t Iterations = 0;
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y) {
      for (int32_t X = 0; X < Width; ++X) {
        if (Precision == fpExtended)
          reinterpret_cast<TExtendedFractalVars*>(Vars)->Fields.Pixel = {GridRe(X), GridIm(Y)};
        else
          reinterpret_cast<TDoubleFractalVars*>(Vars)->Fields.Pixel = {GridRe(X), GridIm(Y)};
        Image->Execute(Vars);
        Iterations += Vars->IterationCount + 1;
      }
    }
  }
  DestroyFractalVars(Vars);
  State.counters["ns/iteration"] =
      benchmark::Counter(static_cast<double>(Iterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class TFloat>
__attribute__((noinline)) int32_t ReferencePoint(TFloat CRe, TFloat CIm) {
  TFloat Re = 0, Im = 0;
  int32_t Counter = MaxIterations;
  for (;;) {
    const TFloat NewRe = (Re * Re - Im * Im) + CRe;
    const TFloat T = Re * Im;
    Im = (T + T) + CIm;
    Re = NewRe;
    if (Re * Re + Im * Im > 4) break;
    if (--Counter == 0) break;
  }
  return MaxIterations - Counter;
}

template <class TFloat>
void RunReference(benchmark::State& State) {
  int64_t Iterations = 0;
  for (auto _ : State) {
    for (int32_t Y = 0; Y < Height; ++Y) {
      for (int32_t X = 0; X < Width; ++X) {
        const int32_t Count = ReferencePoint<TFloat>(GridRe(X), GridIm(Y));
        benchmark::DoNotOptimize(Count);
        Iterations += Count + 1;
      }
    }
  }
  State.counters["ns/iteration"] =
      benchmark::Counter(static_cast<double>(Iterations), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_ReferenceDouble(benchmark::State& State) { RunReference<double>(State); }
void BM_GeneratedSse2Double(benchmark::State& State) { RunGenerated(State, fpDouble, true); }
void BM_GeneratedX87Double(benchmark::State& State) { RunGenerated(State, fpDouble, false); }
void BM_ReferenceLongDouble(benchmark::State& State) { RunReference<long double>(State); }
void BM_GeneratedExtended(benchmark::State& State) { RunGenerated(State, fpExtended, false); }

BENCHMARK(BM_ReferenceDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedSse2Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedX87Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLongDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedExtended)->Unit(benchmark::kMillisecond);

// A formula of about 100 statements in a file of its own.
using TFormulaFile = TBenchFormulaFile;

TFormulaFile& Formula() {
  static TFormulaFile Made("loops_bench", 60, 40, 10);
  return Made;
}

void BM_FullCompileWithCode(benchmark::State& State) {
  TCompiler Compiler(&Formula().Parent, Formula().Configuration.get());
  Compiler.SelectFormula(Formula().FileName, "Bench");
  if (Compiler.GetHasError()) State.SkipWithError("the formula does not compile");
  for (auto _ : State) Compiler.Reload();
}
BENCHMARK(BM_FullCompileWithCode)->Unit(benchmark::kMicrosecond);

// Arg 1: constants folded as always; Arg 0 (the reference): the same
// generation with no evaluator, so that operations on constants become code
// and the difference is what folding costs. Target: at most 0.5 ms with
// folding, no change of page protection per folded constant.
void BM_GenerateAndLink(benchmark::State& State) {
  const bool Fold = State.range(0) != 0;
  TCompiler Compiler(&Formula().Parent, Formula().Configuration.get());
  Compiler.SelectFormula(Formula().FileName, "Bench");
  if (Compiler.GetHasError()) State.SkipWithError("the formula does not compile");
  TCompilerBackEnd* BackEnd = Compiler.GetBackEnd();
  const TConstantEvaluatorMaker Previous =
      SetConstantEvaluatorMaker(Fold ? GetConstantEvaluatorMaker()
                                     : [](TFloatConfiguration*) -> std::unique_ptr<IConstantEvaluator> { return nullptr; });
  for (auto _ : State) {
    BackEnd->Generate(Compiler.GetFrontEnd(), Compiler.GetParams(), nullptr, 0);
    // Linking: a formula slot links its image from the section blocks.
    auto Image = GetExecutableCodeAssemblerClass()->Create(BackEnd->GetFloatConfiguration());
    for (const char* Name : {"INIT", "LOOP", "BAILOUT"}) Image->AppendCode(BackEnd->FindSectionCode(Name));
    Image->EmitReturn();
    benchmark::DoNotOptimize(Image->GetCode());
  }
  SetConstantEvaluatorMaker(Previous);
}
BENCHMARK(BM_GenerateAndLink)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

}  // namespace
