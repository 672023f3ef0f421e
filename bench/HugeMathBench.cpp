// Elementary functions and the floating-point unit's Mandelbrot step, each next
// to MPFR at the same bit count (32 x limbs).

#include <benchmark/benchmark.h>
#include <gmp.h>
#include <mpfr.h>

#include <string>

#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// Times Sqrt, Exp, Log and Sin on the plain number, the stack-based processor and MPFR, and a
// Mandelbrot step on the last two. RegisterFunction adds three cases per function, all fed by
// ArgumentOf, and each iteration starts from that same operand. The Mandelbrot cases instead carry
// z from one iteration to the next. This wrapper owns one mpfr_t and cannot be copied, since a
// second owner would clear the same limbs again.
class TMpfrValue {
public:
  explicit TMpfrValue(mpfr_prec_t Bits) { mpfr_init2(FValue, Bits); }
  TMpfrValue(const TMpfrValue&) = delete;
  TMpfrValue& operator=(const TMpfrValue&) = delete;
  ~TMpfrValue() { mpfr_clear(FValue); }
  operator mpfr_ptr() { return FValue; }

private:
  mpfr_t FValue;
};

mpfr_prec_t BitsOf(int32_t Digits) { return 32 * HugeLimbCount(Digits); }

// Only the first letter counts: Sqrt and Sin both reach the default, and a new name starting with
// E or L would get the operand of Exp or Log.
const char* ArgumentOf(const char* Name) {
  switch (Name[0]) {
    case 'L':
      return "2.718";  // Log
    case 'E':
      return "1.375";  // Exp
    default:
      return "0.7";    // Sqrt, Sin
  }
}

template <void (THugeFloatMath::*F)()>
void BM_Huge(benchmark::State& State, const char* Name) {
  const int32_t Digits = static_cast<int32_t>(State.range(0));
  THugeFloatMath Arg(Digits), X(Digits);
  Arg.SetText(ArgumentOf(Name));
  for (auto _ : State) {
    // F overwrites X with its result, so X is reloaded from Arg; repeated square roots would
    // otherwise drift towards 1.
    X.Assign(Arg);
    (X.*F)();
    benchmark::DoNotOptimize(X.GetLimbs());
  }
}

// The same function through the floating-point unit: pooled work values, no allocation.
template <void (*Entry)(THugeProcessor*)>
void BM_Fpu(benchmark::State& State, const char* Name) {
  const int32_t Digits = static_cast<int32_t>(State.range(0));
  THugeProcessor Fpu(Digits);
  THugeFloatMath Arg(Digits);
  Arg.SetText(ArgumentOf(Name));
  for (auto _ : State) {
    THugeProcessor::Load(&Fpu, &Arg);
    Entry(&Fpu);
    // Drops the result, so that the stack does not grow from one iteration to the next.
    THugeProcessor::Pop(&Fpu);
  }
}

template <int (*F)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
void BM_Mpfr(benchmark::State& State, const char* Name) {
  const mpfr_prec_t Bits = BitsOf(static_cast<int32_t>(State.range(0)));
  TMpfrValue Arg(Bits), X(Bits);
  mpfr_set_str(Arg, ArgumentOf(Name), 10, MPFR_RNDN);
  for (auto _ : State) {
    F(X, Arg, MPFR_RNDN);
    benchmark::DoNotOptimize(mpfr_get_exp(X));
  }
}

// Registered in name order: the function, then the plain number, the
// floating-point unit and MPFR next to each other.
template <void (THugeFloatMath::*Method)(), void (*Entry)(THugeProcessor*), int (*MpfrFunction)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t)>
void RegisterFunction(const char* Name) {
  const std::string Base = Name;
  // The lambda runs after this function has returned. It keeps the pointer Name, which must
  // outlive the run as a string literal does, and not the local Base.
  benchmark::RegisterBenchmark((Base + "/Huge").c_str(), [Name](benchmark::State& S) { BM_Huge<Method>(S, Name); })
      ->Arg(30)
      ->Arg(100);
  benchmark::RegisterBenchmark((Base + "/Fpu").c_str(), [Name](benchmark::State& S) { BM_Fpu<Entry>(S, Name); })
      ->Arg(30)
      ->Arg(100);
  benchmark::RegisterBenchmark((Base + "/Mpfr").c_str(), [Name](benchmark::State& S) { BM_Mpfr<MpfrFunction>(S, Name); })
      ->Arg(30)
      ->Arg(100);
}

// The initialiser runs for its side effect, registering cases such as Sqrt/Huge/30 at program
// start.
const bool FunctionsRegistered = [] {
  RegisterFunction<&THugeFloatMath::Sqrt, &THugeProcessor::Sqrt, mpfr_sqrt>("Sqrt");
  RegisterFunction<&THugeFloatMath::Exp, &THugeProcessor::Exp, mpfr_exp>("Exp");
  RegisterFunction<&THugeFloatMath::Log, &THugeProcessor::Log, mpfr_log>("Log");
  RegisterFunction<&THugeFloatMath::Sin, &THugeProcessor::Sin, mpfr_sin>("Sin");
  return true;
}();

// One Mandelbrot iteration: z := z^2 + c, then |z|^2 compared with 4. The point
// lies in the main cardioid, so the orbit settles and every limb stays in use.
const char* const CRe = "-0.51234567890123456789";
const char* const CIm = "0.31234567890123456789";

void BM_FpuMandelbrotStep(benchmark::State& State) {
  const int32_t Digits = static_cast<int32_t>(State.range(0));
  THugeProcessor Fpu(Digits);
  THugeFloatMath Cr(Digits), Ci(Digits), Four(Digits, 4);
  Cr.SetText(CRe);
  Ci.SetText(CIm);
  using P = THugeProcessor;
  P::LoadZero(&Fpu);  // y
  P::LoadZero(&Fpu);  // x
  for (auto _ : State) {
    P::ComplexSqr(&Fpu);
    P::AddValue(&Fpu, 0, &Cr);
    P::AddValue(&Fpu, 1, &Ci);
    // Pushes y, which moves x from register 0 to 1, so the same index fetches x two calls later.
    // AddPop and CompareValuePop then remove both extra values, leaving x and y in place for the
    // next iteration.
    P::LoadRegister(&Fpu, 1);
    P::Sqr(&Fpu);
    P::LoadRegister(&Fpu, 1);
    P::Sqr(&Fpu);
    P::AddPop(&Fpu, 1);
    benchmark::DoNotOptimize(P::CompareValuePop(&Fpu, &Four));
  }
}
BENCHMARK(BM_FpuMandelbrotStep)->Arg(30)->Arg(100);

void BM_MpfrMandelbrotStep(benchmark::State& State) {
  const mpfr_prec_t Bits = BitsOf(static_cast<int32_t>(State.range(0)));
  TMpfrValue X(Bits), Y(Bits), Cr(Bits), Ci(Bits), Xx(Bits), Yy(Bits), M(Bits);
  mpfr_set_str(Cr, CRe, 10, MPFR_RNDN);
  mpfr_set_str(Ci, CIm, 10, MPFR_RNDN);
  mpfr_set_zero(X, 1);
  mpfr_set_zero(Y, 1);
  for (auto _ : State) {
    mpfr_sqr(Xx, X, MPFR_RNDN);
    mpfr_sqr(Yy, Y, MPFR_RNDN);
    // Needs the old x, so it must come before X is overwritten; the doubling of the product
    // follows below.
    mpfr_mul(Y, Y, X, MPFR_RNDN);
    mpfr_sub(X, Xx, Yy, MPFR_RNDN);
    mpfr_mul_2ui(Y, Y, 1, MPFR_RNDN);
    mpfr_add(X, X, Cr, MPFR_RNDN);
    mpfr_add(Y, Y, Ci, MPFR_RNDN);
    // These are the squares of the new z. In the first iteration z becomes c, so M is about 0.262
    // + 0.098 = 0.36, well below 4.
    mpfr_sqr(Xx, X, MPFR_RNDN);
    mpfr_sqr(Yy, Y, MPFR_RNDN);
    mpfr_add(M, Xx, Yy, MPFR_RNDN);
    benchmark::DoNotOptimize(mpfr_cmp_ui(M, 4));
  }
}
BENCHMARK(BM_MpfrMandelbrotStep)->Arg(30)->Arg(100);

}  // namespace
