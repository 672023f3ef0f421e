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

// The complex value taking a pick's two texts, which it reads as numbers to
// accept them: part of every pick.
void BM_ValueTakesTwoTextsAtTheSamePrecision(benchmark::State& State) {
  const std::string Re[2] = {"-0.7436438870371587047522014" + std::string(280, '3'),
                             "-0.7436438870371587047522014" + std::string(280, '4')};
  const std::string Im = "0.1318259042053996" + std::string(290, '7');
  TComplexValue Value;
  int32_t I = 0;
  for (auto _ : State) {
    Value.SetText(Re[I++ & 1], Im);
    benchmark::DoNotOptimize(Value.GetRealText());
  }
}
BENCHMARK(BM_ValueTakesTwoTextsAtTheSamePrecision);

// A pick where the centre's imaginary part is 0 (a float's explorer): the
// imaginary texts are near 1e-301.
void BM_PixelToValueNearZeroAtRange1e300(benchmark::State& State) {
  TExploreView View;
  View.SetRange(BenchRange);
  View.SetValue("-0.7436438870371587047522014" + std::string(280, '3'), "0");
  TComplexValue Value;
  int32_t X = 0;
  for (auto _ : State) {
    View.PixelToValue(640, 480, 100 + (X++ & 255), 100, &Value, false);
    benchmark::DoNotOptimize(Value.GetImagText());
  }
}
BENCHMARK(BM_PixelToValueNearZeroAtRange1e300);

}  // namespace
