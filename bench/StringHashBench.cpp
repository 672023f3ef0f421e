// Lookup in TStringHash (16384 buckets, its own rotate-xor hash) against
// std::unordered_map<std::string, int> on the same 10,000 identifier-like keys.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "general/CommonClasses.h"

namespace {

// Both benchmarks take the same names from Keys(), store each under its index and fill their table
// before the timed loop, so that only lookups are measured. A pass looks up every name once in
// insertion order and sums the results, which keeps the lookups from being optimised away.
constexpr int KeyCount = 10000;

// Names as formulas use them: a few common stems with digits and suffixes,
// plus short and long random identifiers.
const std::vector<std::string>& Keys() {
  static const std::vector<std::string> Result = [] {
    // The fixed seed makes the same keys on every run, so timings stay comparable.
    std::mt19937 Random(12345);
    const char* Stems[] = {"z", "pixel", "c", "@param", "fValue", "iter", "bailout", "_tmp", "Result", "seed"};
    const std::string First = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_";
    const std::string Rest = First + "0123456789";
    std::vector<std::string> Keys;
    std::unordered_map<std::string, int> Seen;
    while (static_cast<int>(Keys.size()) < KeyCount) {
      std::string Key;
      if (Random() % 2 == 0) {
        Key = Stems[Random() % 10] + std::to_string(Random() % 5000);
      } else {
        Key += First[Random() % First.size()];
        // Total length, 2 to 15: a remainder of 13 gives 15, and the loop starts at 1 because the
        // first character, never a digit, is already there.
        const int Length = 2 + static_cast<int>(Random() % 14);
        for (int I = 1; I < Length; ++I) Key += Rest[Random() % Rest.size()];
      }
      // Stems give only 50,000 different names, so repeats occur; a repeated one is dropped and
      // the loop draws again.
      if (Seen.emplace(Key, 0).second) Keys.push_back(Key);
    }
    return Keys;
  }();
  return Result;
}

void BM_StringHashValueOf(benchmark::State& State) {
  const std::vector<std::string>& Names = Keys();
  TStringHash Hash(16384);
  for (int I = 0; I < KeyCount; ++I) Hash.Add(Names[I], I);
  for (auto _ : State) {
    int64_t Sum = 0;
    for (const std::string& Name : Names) Sum += Hash.ValueOf(Name);
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * KeyCount);
}
BENCHMARK(BM_StringHashValueOf);

void BM_UnorderedMapFind(benchmark::State& State) {
  const std::vector<std::string>& Names = Keys();
  std::unordered_map<std::string, int> Map;
  for (int I = 0; I < KeyCount; ++I) Map.emplace(Names[I], I);
  for (auto _ : State) {
    int64_t Sum = 0;
    for (const std::string& Name : Names) {
      const auto It = Map.find(Name);
      // Every key was inserted, so a pass sums 0 to 9999, which is 49,995,000.
      Sum += It != Map.end() ? It->second : -1;
    }
    benchmark::DoNotOptimize(Sum);
  }
  State.SetItemsProcessed(State.iterations() * KeyCount);
}
BENCHMARK(BM_UnorderedMapFind);

}  // namespace
