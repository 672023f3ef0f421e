// A straight-line complex polynomial, z := z*z*z + c*z + c, evaluated 1e6
// times (each step on the result of the one before) through machine code
// assembled from the inline SSE2 sequences, next to the same expression
// compiled by the C++ compiler in the same run. The generated routine loads
// its operands from memory as the value stack pushes them and stores z back;
// the C++ loop keeps z in registers. Both multiply complex numbers by the
// plain formula (no recovery of NaN products, unlike std::complex).
//
// Target: the generated routine at most 1.5 times the C++ loop.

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
  TSequenceRoutine() : FImage(&FConfiguration), A(*FImage.GetAssembler()) {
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
    A.Ret();
    FEntry = reinterpret_cast<void (*)(TBenchData*)>(FImage.GetCode());
  }

  void Run(TBenchData* Data) const { FEntry(Data); }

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
  void (*FEntry)(TBenchData*) = nullptr;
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

void BM_SSE2Sequences(benchmark::State& State) {
  const TSequenceRoutine Routine;
  for (auto _ : State) {
    TBenchData Data = Start;
    for (int64_t K = 0; K < Steps; ++K) Routine.Run(&Data);
    benchmark::DoNotOptimize(Data);
  }
  TBenchData Data = Start;
  for (int64_t K = 0; K < Steps; ++K) Routine.Run(&Data);
  const TComplexValue Expected = Iterate();
  if (Data.Z[0] != Expected.Re || Data.Z[1] != Expected.Im) State.SkipWithError("results differ from the C++ loop");
}
BENCHMARK(BM_SSE2Sequences)->Unit(benchmark::kMillisecond);

}  // namespace
