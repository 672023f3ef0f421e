// ExtendedToStr and StrToExtended against the C library's snprintf("%.18Lg")
// and strtold (a yardstick only: the texts differ in form) on the same
// 1,000,000 random extended values.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "general/CommonUtils.h"

namespace {

// Both tables have this size. A benchmark may run more iterations than that, so each loop's index
// goes back to 0 after the last entry.
constexpr size_t ValueCount = 1000000;

// Random 64-bit mantissas over decimal exponents -300..300, both signs.
const std::vector<long double>& Values() {
  // Built once, on the first call, and kept until the program ends. The fixed seed gives every run
  // of one build the same values.
  static const std::vector<long double> Result = [] {
    std::mt19937_64 Random(20240105);
    std::uniform_int_distribution<int> Exp(-1000, 1000);
    std::vector<long double> V(ValueCount);
    for (long double& X : V) {
      // The forced top bit keeps the mantissa between 2^63 and 2^64, and the - 63 scales it back:
      // a drawn exponent of 0 gives a value from 1 up to 2. Zero cannot occur.
      X = std::ldexp(static_cast<long double>(Random() | (uint64_t(1) << 63)), Exp(Random) - 63);
      if (Random() & 1) X = -X;
    }
    return V;
  }();
  return Result;
}

const std::vector<std::string>& Texts() {
  static const std::vector<std::string> Result = [] {
    std::vector<std::string> T;
    T.reserve(ValueCount);
    for (long double X : Values()) T.push_back(ExtendedToStr(X));
    return T;
  }();
  return Result;
}

void BM_ExtendedToStr(benchmark::State& State) {
  const auto& V = Values();
  size_t I = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(ExtendedToStr(V[I]));
    if (++I == V.size()) I = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_ExtendedToStr);

void BM_SnprintfLg(benchmark::State& State) {
  const auto& V = Values();
  size_t I = 0;
  char Buffer[64];
  for (auto _ : State) {
    const int N = std::snprintf(Buffer, sizeof Buffer, "%.18Lg", V[I]);
    // Building the string is timed too, so this side also pays for a result that owns its text.
    // The longest output has 25 characters (sign, 18 digits, point, e+300), so N stays below the
    // buffer's size.
    benchmark::DoNotOptimize(std::string(Buffer, N));
    if (++I == V.size()) I = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_SnprintfLg);

void BM_StrToExtended(benchmark::State& State) {
  // Fetched ahead of the loop, since the first call converts the whole table.
  const auto& T = Texts();
  size_t I = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(StrToExtended(T[I]));
    if (++I == T.size()) I = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_StrToExtended);

void BM_Strtold(benchmark::State& State) {
  const auto& T = Texts();
  size_t I = 0;
  for (auto _ : State) {
    benchmark::DoNotOptimize(std::strtold(T[I].c_str(), nullptr));
    if (++I == T.size()) I = 0;
  }
  State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_Strtold);

}  // namespace
