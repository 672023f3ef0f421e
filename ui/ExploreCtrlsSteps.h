#pragma once
// The tick-step rule that every ruler of the program shares (the explore
// window's rulers, the animation bar's frame slider, the timeline ruler):
// minor steps of 1, 2, 5, 10, 20, 50, ... values, the smallest that keeps
// the ticks at least 5 pixels apart, with medium and label steps above it.

#include <cstdint>

struct TRulerSteps {
  int32_t Minor = 1;
  int32_t Medium = 5;
  int32_t Label = 10;
};

// Steps for Count values over Length pixels. Lengths below 2 allow no
// second tick, so the step grows until one tick covers every value. A count
// of 0 or less needs no ticks: the minor step stays 1.
TRulerSteps CalculateRulerSteps(int32_t Length, int32_t Count);
