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
//
// What the record costs the extended loop (Release, CPU time, medians of
// five, same run): long double 6.3 ns per iteration, the hand-encoded
// sections 13.6 ns, with z kept on the FPU stack from the loop into the
// bailout and the bailout value loaded as a double 13.7 ns (no gain), with z
// kept on the FPU stack across the loop check as well 7.4 ns (1.18x). The
// difference is z's trip through the record between iterations (stored
// with fstp m80 for the loop check, loaded again with fld m80 after it),
// which the fixed check and exit templates make necessary: their exits call
// the colorings with the FPU stack as they find it.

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

// Extended precision, measuring what the record costs the x87 loop. Kept 0:
// the sections above but for z, which the bailout takes from the FPU stack
// where the loop left it (stored for the record all the same), and the
// bailout value, loaded as a double (the same value): what generated code
// could do within the body. Kept 1: besides, z stays on the FPU stack across
// the loop check and the back edge, so that no iteration loads it from the
// record. That form only measures the limit: the check's exits reach the
// exit template, which calls the colorings' final entries with z still on the
// FPU stack (harmless for the empty entries here, not for a coloring that
// needs the whole stack), so generated code cannot keep it there.
std::unique_ptr<TExecutableCodeAssembler> BuildExtendedStackRoutine(TFloatConfiguration* Configuration, bool Kept) {
  const int64_t ZRe = FIELD(TExtendedFractalVars, Z.Re), ZIm = FIELD(TExtendedFractalVars, Z.Im);
  const int64_t CRe = FIELD(TExtendedFractalVars, Pixel.Re), CIm = FIELD(TExtendedFractalVars, Pixel.Im);
  constexpr char Square[] = "\xD8\xC8", SubP[] = "\xDE\xE9", AddP[] = "\xDE\xC1", MulP[] = "\xDE\xC9",
                 Double[] = "\xD8\xC0", ComIP[] = "\xDF\xF1";
  TRoutineAssembler Init, Head, Loop, Bailout, Drop;
  {
    TX86Assembler A(&Init);
    A.AppendBytes("\xD9\xEE", 2);  // fldz
    A.FLdSt(0);
    A.FStP80(MakeMemRef(xrR14, ZRe));
    A.FStP80(MakeMemRef(xrR14, ZIm));
  }
  {
    // [im, re] at the head of the body.
    TX86Assembler A(Kept ? &Head : &Loop);
    A.FLd80(MakeMemRef(xrR14, ZRe));
    A.FLd80(MakeMemRef(xrR14, ZIm));
  }
  {
    TX86Assembler A(&Loop);
    A.FXch(1);  // [re, im]
    A.FLdSt(0);
    A.AppendBytes(Square, 2);
    A.FLdSt(2);
    A.AppendBytes(Square, 2);
    A.AppendBytes(SubP, 2);
    A.FLd80(MakeMemRef(xrR14, CRe));
    A.AppendBytes(AddP, 2);  // [new re, re, im]
    A.FXch(2);
    A.AppendBytes(MulP, 2);
    A.AppendBytes(Double, 2);
    A.FLd80(MakeMemRef(xrR14, CIm));
    A.AppendBytes(AddP, 2);  // [new im, new re]
    A.FLdSt(0);
    A.FStP80(MakeMemRef(xrR14, ZIm));
    A.FLdSt(1);
    A.FStP80(MakeMemRef(xrR14, ZRe));
  }
  {
    TX86Assembler A(&Bailout);
    if (Kept) {
      A.FLdSt(0);
      A.AppendBytes(Square, 2);
      A.FLdSt(2);
    } else {
      A.AppendBytes(Square, 2);
      A.FXch(1);
    }
    A.AppendBytes(Square, 2);
    A.AppendBytes(AddP, 2);
    A.FLd64(MakeMemRef(xrR15, offsetof(TInstance, Four)));
    A.FXch(1);
    A.AppendBytes(ComIP, 2);
    A.FStPSt(0);
    Bailout.SetExitJumpPosition(A.JccNear(ccAbove, 0) - 4);
  }
  {
    TX86Assembler A(&Drop);
    A.FStPSt(0);
    A.FStPSt(0);
  }
  auto Image = X86ExecutableCodeAssemblerClass()->Create(Configuration);
  Image->EmitPrologue(nullptr, 0);
  Image->EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
  Image->AppendCode(&Init);
  Image->EmitLoopEntry();
  if (Kept) Image->AppendCode(&Head);
  const int32_t BodyStart = Image->GetSize();
  Image->AppendCode(&Loop);
  Image->AppendLoopBody(&Bailout, 0);
  Image->EmitLoopCheck(Image->GetSize() - BodyStart);
  Image->EmitLoopExit();
  if (Kept) Image->AppendCode(&Drop);
  Image->EmitEpilogue();
  Image->EmitReturn();
  return Image;
}

// Variant -1: the sections of BuildRoutine; 0 and 1: those of
// BuildExtendedStackRoutine (extended precision only).
void RunGenerated(benchmark::State& State, TFloatPrecision Precision, bool Sse, int Variant = -1) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(Precision);
  auto Image = Variant < 0 ? BuildRoutine(&Configuration, Sse) : BuildExtendedStackRoutine(&Configuration, Variant == 1);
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
void BM_GeneratedExtendedZOnStack(benchmark::State& State) {
  RunGenerated(State, fpExtended, false, static_cast<int>(State.range(0)));
}

BENCHMARK(BM_ReferenceDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedSse2Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedX87Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceLongDouble)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedExtended)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GeneratedExtendedZOnStack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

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
//
// Measured (Release, CPU time, medians of 9, 8 shared cores under load,
// three alternating runs): with code blocks whose protection changes at
// link and at free (2.6 mprotect calls per Generate), 561 to 648 us (the
// reference 401 to 420 us); with two views of each block (no mprotect per
// Generate once the kept blocks serve), 272 to 395 us (the reference 147 to
// 223 us).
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
