// A straight-line complex polynomial, z := z*z*z + c*z + c, evaluated 1e6
// times (each step on the result of the one before) through machine code
// assembled from the inline SSE2 sequences, next to the same expression
// compiled by the C++ compiler in the same run. The machine code loads its
// operands from memory as the value stack pushes them and stores z back,
// either in a loop of its own or once per call; the C++ loop keeps z in
// registers. Both multiply complex numbers by the
// plain formula (no recovery of NaN products, unlike std::complex).
//
// Target: the generated routine at most 1.5 times the C++ loop.
//
// Baseline (Release build, no sanitizers, 8 shared cores under heavy load,
// CPU times): C++ 6.4 ms; the sequences 10.6 ms in their own loop (1.65x),
// 10.7 ms called once per evaluation.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>

#include "compiler/CompGeneral.h"
#include "compiler/CompX86Executable.h"
#include "compiler/CompX86SSE2.h"

namespace {

constexpr int64_t Steps = 1000000;

struct TBenchData {
  double Z[2];
  double C[2];
};

class TPoolRegisters : public IX86SSE2Registers {
public:
  TX86Register NewSSE() override {
    for (TX86Register R = 0; R < 16; ++R)
      if (!FHeld[R]) {
        FHeld[R] = true;
        return R;
      }
    return 0;
  }
  void FreeSSE(TX86Register R) override { FHeld[R] = false; }
  TX86Register NewGeneral() override { return xrRax; }

private:
  bool FHeld[16] = {};
};

// The value stack of the expression, in the order a code generator walks it.
class TSequenceRoutine {
public:
  // InLoop: the code repeats the evaluation rsi times (rsi > 0).
  explicit TSequenceRoutine(bool InLoop) : FImage(&FConfiguration), A(*FImage.GetAssembler()) {
    const int32_t Top = A.GetPosition();
    // ((z*z)*z + c*z) + c: the right operand is pushed first.
    Push(offsetof(TBenchData, C));
    Push(offsetof(TBenchData, Z));
    Push(offsetof(TBenchData, C));
    Binary(rtcMul);
    Push(offsetof(TBenchData, Z));
    Push(offsetof(TBenchData, Z));
    Push(offsetof(TBenchData, Z));
    Binary(rtcMul);
    Binary(rtcMul);
    Binary(rtcAdd);
    Binary(rtcAdd);
    const TX86SSE2Value Z = FStack[--FCount];
    A.Mov(xsDouble, MakeMemRef(xrRdi, offsetof(TBenchData, Z)), Z.Re);
    A.Mov(xsDouble, MakeMemRef(xrRdi, offsetof(TBenchData, Z) + 8), Z.Im);
    FRegisters.FreeSSE(Z.Re);
    FRegisters.FreeSSE(Z.Im);
    if (InLoop) {
      A.Dec(xsNative, xrRsi);
      // jnz rel32 back to the top (6 bytes).
      A.JccNear(ccNotEqual, Top - (A.GetPosition() + 6));
    }
    A.Ret();
    FEntry = reinterpret_cast<void (*)(TBenchData*, int64_t)>(FImage.GetCode());
  }

  void Run(TBenchData* Data, int64_t Count = 1) const { FEntry(Data, Count); }

private:
  void Push(int64_t Offset) {
    TX86SSE2Value& V = FStack[FCount++];
    V = TX86SSE2Value{tyComplex, FRegisters.NewSSE(), FRegisters.NewSSE()};
    A.Mov(xsDouble, V.Re, MakeMemRef(xrRdi, Offset));
    A.Mov(xsDouble, V.Im, MakeMemRef(xrRdi, Offset + 8));
  }
  void Binary(TRoutine Routine) {
    const TX86SSE2Value Left = FStack[--FCount];
    const TX86SSE2Value Right = FStack[--FCount];
    FStack[FCount++] = EmitSSE2Sequence(A, FRegisters, Routine, Left, &Right);
  }

  TFloatConfiguration FConfiguration;
  TX86ExecutableCodeAssembler FImage;
  TX86Assembler& A;
  TPoolRegisters FRegisters;
  TX86SSE2Value FStack[8];
  int32_t FCount = 0;
  void (*FEntry)(TBenchData*, int64_t) = nullptr;
};

struct TComplexValue {
  double Re, Im;
};
inline TComplexValue operator*(TComplexValue X, TComplexValue Y) {
  return {X.Re * Y.Re - X.Im * Y.Im, X.Im * Y.Re + X.Re * Y.Im};
}
inline TComplexValue operator+(TComplexValue X, TComplexValue Y) { return {X.Re + Y.Re, X.Im + Y.Im}; }

constexpr TBenchData Start{{0.0, 0.0}, {0.1, 0.1}};

TComplexValue Iterate() {
  TComplexValue Z{Start.Z[0], Start.Z[1]};
  TComplexValue C{Start.C[0], Start.C[1]};
  benchmark::DoNotOptimize(C);
  for (int64_t K = 0; K < Steps; ++K) Z = Z * Z * Z + C * Z + C;
  return Z;
}

void BM_CompiledCpp(benchmark::State& State) {
  for (auto _ : State) {
    TComplexValue Z = Iterate();
    benchmark::DoNotOptimize(Z);
  }
}
BENCHMARK(BM_CompiledCpp)->Unit(benchmark::kMillisecond);

// Arg 1: the loop in the machine code; 0: one call per evaluation.
void BM_SSE2Sequences(benchmark::State& State) {
  const bool InLoop = State.range(0) != 0;
  const TSequenceRoutine Routine(InLoop);
  TBenchData Data = Start;
  auto Evaluate = [&] {
    Data = Start;
    if (InLoop) {
      Routine.Run(&Data, Steps);
    } else {
      for (int64_t K = 0; K < Steps; ++K) Routine.Run(&Data);
    }
    benchmark::DoNotOptimize(Data);
  };
  for (auto _ : State) Evaluate();
  const TComplexValue Expected = Iterate();
  if (Data.Z[0] != Expected.Re || Data.Z[1] != Expected.Im) State.SkipWithError("results differ from the C++ loop");
}
BENCHMARK(BM_SSE2Sequences)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
