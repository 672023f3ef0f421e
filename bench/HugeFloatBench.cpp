// Arbitrary-precision arithmetic next to MPFR at the same bit count
// (32 x limbs): product, square and quotient at 4, 12 and 106 limbs.

#include <benchmark/benchmark.h>
#include <mpfr.h>

#include <random>

#include "general/HugeOper.h"

namespace {

// Precisions in decimal digits giving 4, 12 and 106 limbs.
int32_t PrecisionFor(int64_t Limbs) { return Limbs == 4 ? 20 : Limbs == 12 ? 100 : 1000; }

// Sets the limbs one by one from the low 32 bits of successive draws, once SetInteger(1) has given
// V a nonzero value to start from. The exponent goes back to zero because ToMpfr reads only the
// limbs.
void FillRandom(THugeFloatBase& V, std::mt19937_64& Rng) {
  V.SetInteger(1);
  for (int32_t I = 0; I < V.GetCount(); ++I) V.SetLimb(I, static_cast<uint32_t>(Rng()));
  V.SetExponent(0);
}

// The same value in MPFR (bits = 32 x limbs).
void ToMpfr(mpfr_t Out, const THugeFloatBase& V) {
  mpfr_set_ui(Out, 0, MPFR_RNDN);
  mpfr_t Limb;
  mpfr_init2(Limb, 64);
  for (int32_t I = 0; I < V.GetCount(); ++I) {
    // The last limb is the integer part and each limb below it weighs 2^32 times less: with 4
    // limbs the exponents run -96, -64, -32, 0. The sum spans at most 32 x limbs bits, so an Out
    // of that precision holds it without rounding.
    mpfr_set_ui_2exp(Limb, V.GetLimb(I), 32L * (I - (V.GetCount() - 1)), MPFR_RNDN);
    mpfr_add(Out, Out, Limb, MPFR_RNDN);
  }
  mpfr_clear(Limb);
}

struct THugePair {
  explicit THugePair(int64_t Limbs) : A(PrecisionFor(Limbs)), B(PrecisionFor(Limbs)), R(PrecisionFor(Limbs)) {
    // The fixed seed, with A filled before B, gives TMpfrPair the same operands when it builds its
    // own pair.
    std::mt19937_64 Rng(42);
    FillRandom(A, Rng);
    FillRandom(B, Rng);
  }
  THugeFloatOper A, B, R;
};

struct TMpfrPair {
  explicit TMpfrPair(int64_t Limbs) {
    const mpfr_prec_t Bits = 32 * Limbs;
    mpfr_inits2(Bits, A, B, R, static_cast<mpfr_ptr>(nullptr));
    THugePair H(Limbs);
    ToMpfr(A, H.A);
    ToMpfr(B, H.B);
  }
  ~TMpfrPair() { mpfr_clears(A, B, R, static_cast<mpfr_ptr>(nullptr)); }
  mpfr_t A, B, R;
};

void BM_HugeMul(benchmark::State& State) {
  THugePair P(State.range(0));
  for (auto _ : State) {
    // Mul works in place, so R is reloaded from A each time; the measured time includes this copy,
    // which mpfr_mul avoids by writing to a separate result.
    P.R.Assign(P.A);
    P.R.Mul(P.B);
    benchmark::DoNotOptimize(P.R.GetLimbs());
  }
}

void BM_MpfrMul(benchmark::State& State) {
  TMpfrPair P(State.range(0));
  for (auto _ : State) {
    mpfr_mul(P.R, P.A, P.B, MPFR_RNDZ);
    benchmark::DoNotOptimize(P.R);
  }
}

void BM_HugeSqr(benchmark::State& State) {
  THugePair P(State.range(0));
  for (auto _ : State) {
    P.R.Assign(P.A);
    P.R.Sqr();
    benchmark::DoNotOptimize(P.R.GetLimbs());
  }
}

void BM_MpfrSqr(benchmark::State& State) {
  TMpfrPair P(State.range(0));
  for (auto _ : State) {
    mpfr_sqr(P.R, P.A, MPFR_RNDZ);
    benchmark::DoNotOptimize(P.R);
  }
}

void BM_HugeDiv(benchmark::State& State) {
  THugePair P(State.range(0));
  for (auto _ : State) {
    P.R.Assign(P.A);
    P.R.Div(P.B);
    benchmark::DoNotOptimize(P.R.GetLimbs());
  }
}

void BM_MpfrDiv(benchmark::State& State) {
  TMpfrPair P(State.range(0));
  for (auto _ : State) {
    mpfr_div(P.R, P.A, P.B, MPFR_RNDZ);
    benchmark::DoNotOptimize(P.R);
  }
}

}  // namespace

// Keep to 4, 12 and 106: PrecisionFor turns any other count, say 8, into 1000 digits, while
// TMpfrPair would use 256 bits.
BENCHMARK(BM_HugeMul)->Arg(4)->Arg(12)->Arg(106);
BENCHMARK(BM_MpfrMul)->Arg(4)->Arg(12)->Arg(106);
BENCHMARK(BM_HugeSqr)->Arg(4)->Arg(12)->Arg(106);
BENCHMARK(BM_MpfrSqr)->Arg(4)->Arg(12)->Arg(106);
BENCHMARK(BM_HugeDiv)->Arg(4)->Arg(12)->Arg(106);
BENCHMARK(BM_MpfrDiv)->Arg(4)->Arg(12)->Arg(106);
