// A pick in the explore plane at a range of 1e-300 (310 significant digits)
// next to one arbitrary-precision multiplication at that precision: the
// explorer converts the pointer's place on every mouse move.

#include <benchmark/benchmark.h>

#include <string>

#include "fractal/FracMapping.h"
#include "general/GenValues.h"
#include "general/HugeOper.h"
#include "ui/UiEyedropperExplore.h"

namespace {

constexpr long double BenchRange = 1e-300L;

void BM_PixelToValueAtRange1e300(benchmark::State& State) {
  TExploreView View;
  View.SetRange(BenchRange);
  View.SetValue("-0.7436438870371587047522014" + std::string(280, '3'), "0.1318259042053996" + std::string(290, '7'));
  TComplexValue Value;
  int32_t X = 0;
  for (auto _ : State) {
    View.PixelToValue(640, 480, 100 + (X++ & 255), 200, &Value, false);
    benchmark::DoNotOptimize(Value.GetRealText());
  }
  State.counters["digits"] = View.GetDigits();
}
BENCHMARK(BM_PixelToValueAtRange1e300);

// The reference: one product at the same precision.
void BM_MultiplicationAtTheSamePrecision(benchmark::State& State) {
  const int32_t Digits = MagnificationToDigits(1.0L / BenchRange);
  THugeFloatOper A(Digits), B(Digits), R(Digits);
  A.SetText("-0.7436438870371587047522014" + std::string(280, '3'));
  B.SetText("1.0000000000001" + std::string(290, '7'));
  for (auto _ : State) {
    R.Assign(A);
    R.Mul(B);
    benchmark::DoNotOptimize(R.GetLimbs());
  }
  State.counters["digits"] = Digits;
}
BENCHMARK(BM_MultiplicationAtTheSamePrecision);

// The decimal text of one number at that precision, which every pick writes
// twice.
void BM_TextAtTheSamePrecision(benchmark::State& State) {
  const int32_t Digits = MagnificationToDigits(1.0L / BenchRange);
  THugeFloatOper A(Digits);
  A.SetText("-0.7436438870371587047522014" + std::string(280, '3'));
  for (auto _ : State) benchmark::DoNotOptimize(A.GetText());
}
BENCHMARK(BM_TextAtTheSamePrecision);

}  // namespace
