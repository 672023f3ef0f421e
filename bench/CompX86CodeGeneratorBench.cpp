// A straight-line complex polynomial, z := z*z*z + c*z + c, translated from
// byte code by the code generator into a global routine (prologue, loading
// the instance, the code, epilogue) and run 1e6 times, each run on the z of
// the one before; next to the same expression compiled by the C++ compiler in
// the same run (z kept in registers, complex products by the plain formula,
// unlike std::complex). The routine is entered directly, as a calculating
// thread does, without the fault guard of CallGeneratedCode.
//
// Target: the generated routine at most 1.5 times the C++ loop.
//
// Baseline (Release build, no sanitizers, 8 shared cores under heavy load,
// CPU-time medians of 5): C++ 6.7 ms; the loop in the routine 11.2 ms in SSE
// registers (1.67x), 21.7 ms on the x87 stack; one routine run per
// evaluation about 210 ms, nearly all of it the global routine's frame. The
// loop stores z at the end of each step and loads it again at the start of
// the next (values meet at a label in memory), which the C++ loop does not.
//
// KX_DUMP_CODE=<file> writes each routine's linked code to the file (for
// objdump -D -b binary -m i386:x86-64).

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <memory>
#include <vector>

#include "compiler/CompErrors.h"
#include "compiler/CompExecutable.h"
#include "compiler/CompGeneralVars.h"
#include "compiler/CompStorage.h"
#include "compiler/CompX86CodeGenerator.h"
#include "compiler/CompX86Executable.h"

namespace {

constexpr int64_t Steps = 1000000;
constexpr double StartZ[2] = {0.0, 0.0};
constexpr double StartC[2] = {0.1, 0.1};

// The polynomial as one global routine on instance data holding z and c.
class TPolynomialRoutine {
public:
  // InLoop: the routine itself evaluates the polynomial Steps times (an
  // integer counter and a conditional jump); else once per run.
  TPolynomialRoutine(bool SSE2Code, bool InLoop) {
    FConfiguration.SetPrecision(fpDouble);
    FStorage = std::make_unique<TStorageAllocator>(&FConfiguration);
    FGenerator = std::make_unique<TX86CodeGenerator>(&FConfiguration, FStorage.get(), cftNone);
    FGenerator->SetSSE2Code(SSE2Code && FGenerator->GetSSE2Code());
    FPositions = GetErrorManager()->NewPosList("Benchmark formula");
    FGenerator->SetPositionList(FPositions.get());
    FImage = std::make_unique<TX86ExecutableCodeAssembler>(&FConfiguration);
    FVars = CreateFractalVars(&FConfiguration);
    const TMemoryLocation Z = MakeLocation(FStorage->GetOffset(FStorage->AllocateTemporary(tyComplex)), msInstanceData);
    const TMemoryLocation C = MakeLocation(FStorage->GetOffset(FStorage->AllocateTemporary(tyComplex)), msInstanceData);
    const TMemoryLocation I = MakeLocation(FStorage->GetOffset(FStorage->AllocateTemporary(tyInt)), msInstanceData);
    FZ = Z.Offset;
    FC = C.Offset;
    FI = I.Offset;
    TByteCodeList& L = FList;
    const int32_t Top = L.NewLabel();
    if (InLoop) L.EmitLabel(Top);
    // ((z*z)*z + c*z) + c: the right operand is pushed first.
    L.EmitPush(tyComplex, C);
    L.EmitPush(tyComplex, Z);
    L.EmitPush(tyComplex, C);
    L.EmitBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
    L.EmitPush(tyComplex, Z);
    L.EmitPush(tyComplex, Z);
    L.EmitPush(tyComplex, Z);
    L.EmitBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
    L.EmitBinaryOperator(boMultiply, tyComplex, tyComplex, tyComplex);
    L.EmitBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
    L.EmitBinaryOperator(boAdd, tyComplex, tyComplex, tyComplex);
    L.EmitPop(tyComplex, Z);
    if (InLoop) {
      L.EmitPushInt(1, tyInt);
      L.EmitPush(tyInt, I);
      L.EmitBinaryOperator(boAdd, tyInt, tyInt, tyInt);
      L.EmitPop(tyInt, I);
      L.EmitPushInt(Steps, tyInt);
      L.EmitPush(tyInt, I);
      L.EmitBinaryOperator(boBoolLess, tyInt, tyInt, tyBool);
      L.EmitConditionalJump(Top, NoLabel);
    }
    FGenerator->Translate(FList);
    TRoutineAssembler* Routine = FGenerator->GetAssembler();
    TExecutableCodeAssembler& Image = *FImage;
    Image.EmitPrologue(Routine->GetUsedRegisters(), Routine->GetFrameSize());
    Image.EmitLoadInstance(static_cast<int32_t>(offsetof(TCommonFractalVars, FormulaInstance)));
    Image.AppendCode(Routine);
    Image.EmitEpilogue();
    Image.EmitReturn();
    FData.assign((static_cast<size_t>(FStorage->GetDataSize()) + 15) / 16 + 1, TBlock{});
    FStorage->InitializeData(FData.data(), nullptr);
    FVars->FormulaInstance = FData.data();
    FEntry = reinterpret_cast<TGeneratedCodeEntry>(Image.GetCode());
    if (const char* Dump = std::getenv("KX_DUMP_CODE")) {
      if (FILE* F = std::fopen(Dump, "wb")) {
        std::fwrite(Image.GetCode(), 1, static_cast<size_t>(Image.GetLength()), F);
        std::fclose(F);
      }
    }
    Reset();
  }
  ~TPolynomialRoutine() {
    FStorage->FinalizeData(FData.data());
    FImage.reset();
    DestroyFractalVars(FVars);
  }
  TPolynomialRoutine(const TPolynomialRoutine&) = delete;
  TPolynomialRoutine& operator=(const TPolynomialRoutine&) = delete;

  void Reset() {
    std::memcpy(At(FZ), StartZ, sizeof StartZ);
    std::memcpy(At(FC), StartC, sizeof StartC);
    std::memset(At(FI), 0, sizeof(int32_t));
  }
  void Run() const { FEntry(FVars); }
  double Z(int32_t Part) {
    double Value;
    std::memcpy(&Value, At(FZ) + 8 * Part, sizeof Value);
    return Value;
  }

private:
  struct alignas(16) TBlock {
    uint8_t Bytes[16];
  };
  uint8_t* At(int64_t Offset) { return reinterpret_cast<uint8_t*>(FData.data()) + Offset; }

  TFloatConfiguration FConfiguration;
  std::unique_ptr<TStorageAllocator> FStorage;
  std::unique_ptr<TX86CodeGenerator> FGenerator;
  std::unique_ptr<TErrorPosList> FPositions;
  std::unique_ptr<TX86ExecutableCodeAssembler> FImage;
  TCommonFractalVars* FVars = nullptr;
  std::vector<TBlock> FData;
  TByteCodeList FList;
  int64_t FZ = 0;
  int64_t FC = 0;
  int64_t FI = 0;
  TGeneratedCodeEntry FEntry = nullptr;
};

struct TComplexValue {
  double Re, Im;
};
inline TComplexValue operator*(TComplexValue X, TComplexValue Y) {
  return {X.Re * Y.Re - X.Im * Y.Im, X.Im * Y.Re + X.Re * Y.Im};
}
inline TComplexValue operator+(TComplexValue X, TComplexValue Y) { return {X.Re + Y.Re, X.Im + Y.Im}; }

TComplexValue Iterate() {
  TComplexValue Z{StartZ[0], StartZ[1]};
  TComplexValue C{StartC[0], StartC[1]};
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

// The result of the routine against the C++ loop.
void Check(benchmark::State& State, TPolynomialRoutine& Routine) {
  // The x87 stack computes the products in 80 bits: only the SSE2 code
  // must agree exactly.
  const TComplexValue Expected = Iterate();
  const double Tolerance = State.range(0) != 0 ? 0.0 : 1e-12;
  if (!(std::abs(Routine.Z(0) - Expected.Re) <= Tolerance && std::abs(Routine.Z(1) - Expected.Im) <= Tolerance))
    State.SkipWithError("the result differs from the C++ loop");
}

// Arg 1: real values in SSE registers; 0: on the x87 stack.
void BM_GeneratedLoop(benchmark::State& State) {
  TPolynomialRoutine Routine(State.range(0) != 0, true);
  for (auto _ : State) {
    Routine.Reset();
    Routine.Run();
  }
  Check(State, Routine);
}
BENCHMARK(BM_GeneratedLoop)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The routine entered once per evaluation: its frame (saving registers,
// setting the x87 and SSE modes and restoring them) comes with each.
void BM_GeneratedRoutineCalls(benchmark::State& State) {
  TPolynomialRoutine Routine(State.range(0) != 0, false);
  for (auto _ : State) {
    Routine.Reset();
    for (int64_t K = 0; K < Steps; ++K) Routine.Run();
  }
  Check(State, Routine);
}
BENCHMARK(BM_GeneratedRoutineCalls)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
