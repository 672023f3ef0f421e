#include "ui/ExploreCtrlsSteps.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

struct TRulerStepsCase {
  int32_t Length;
  int32_t Count;
  int32_t Minor, Medium, Label;
};

TEST(RulerStepsTest, StepsGrowAlongOneTwoFiveAndKeepTicksFivePixelsApart) {
  const TRulerStepsCase Cases[] = {
      // 79 ticks fit; 4000 / 50 = 80 needs no more than 80 positions.
      {400, 4000, 50, 100, 500},
      {400, 4001, 100, 500, 1000},
      // The series: each step is the first with ceil(N / step) <= M + 1.
      {51, 10, 1, 5, 10},
      {51, 11, 1, 5, 10},
      {51, 12, 2, 10, 20},
      {51, 22, 2, 10, 20},
      {51, 23, 5, 10, 50},
      {51, 55, 5, 10, 50},
      {51, 56, 10, 50, 100},
      {51, 111, 20, 100, 200},
      {51, 221, 50, 100, 500},
      {51, 551, 100, 500, 1000},
      // Below 2 pixels no second tick fits: one step covers all values.
      {1, 7, 10, 50, 100},
      {0, 1, 1, 5, 10},
      {-5, 300, 500, 1000, 5000},
      // 2 to 5 pixels: still one tick; 6 pixels make room for a second.
      {5, 3, 5, 10, 50},
      {6, 3, 2, 10, 20},
      {100, 0, 1, 5, 10},
      // Near the 32-bit limit the steps stay at it instead of wrapping.
      {1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const TRulerStepsCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "length " << Case.Length << ", count " << Case.Count);
    const TRulerSteps Steps = CalculateRulerSteps(Case.Length, Case.Count);
    EXPECT_EQ(Steps.Minor, Case.Minor);
    EXPECT_EQ(Steps.Medium, Case.Medium);
    EXPECT_EQ(Steps.Label, Case.Label);
  }
}

} // namespace
