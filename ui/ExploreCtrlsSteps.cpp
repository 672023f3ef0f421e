#include "ui/ExploreCtrlsSteps.h"

#include <algorithm>
#include <cstdint>

TRulerSteps CalculateRulerSteps(int32_t Length, int32_t Count) {
  // M ticks at least 5 pixels apart fit into Length pixels.
  const int64_t MaxTicks = Length >= 2 ? (static_cast<int64_t>(Length) - 1) / 5 : 0;
  int64_t Step = 1;
  int32_t I = 0;
  // ceil(Count / Step) in integers; Count > 0 here, so the loop ends once
  // Step reaches Count (ceil = 1 <= MaxTicks + 1). 64 bits keep the last
  // doubling of a count near the 32-bit limit from wrapping.
  const auto TicksNeeded = [Count](int64_t S) { return Count > 0 ? (Count + S - 1) / S : 0; };
  while (MaxTicks + 1 < TicksNeeded(Step)) {
    Step *= 2;
    // The third step of each decade is 2 x 2 + 1 = 5 (x 10^k).
    if (I % 3 == 1)
      Step += Step / 4;
    ++I;
  }
  // Counts near the 32-bit limit give steps past it; they stay at the limit,
  // where a ruler shows one tick at most anyway.
  const auto Clamp = [](int64_t V) { return static_cast<int32_t>(std::min<int64_t>(V, INT32_MAX)); };
  TRulerSteps Result;
  Result.Minor = Clamp(Step);
  Result.Medium = Clamp(I % 3 == 2 ? Step * 2 : Step * 5);
  Result.Label = Clamp(Step * 10);
  return Result;
}
