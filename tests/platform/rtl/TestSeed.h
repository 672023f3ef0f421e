#pragma once
// The seed of a test that draws random input.
//
// Every random test takes its seed from a TTestSeed: a fresh seed in each run
// (or the test's fixed one), unless the environment variable KX_TEST_SEED
// names one, which replays a run. While the TTestSeed lives, every failure of
// the test carries the line "seed N (KX_TEST_SEED=N replays it)", which is
// also printed when the seed is drawn.
// This header stands at the lowest level of the stack, so that the tests of
// every folder may include it.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "platform/rtl/SourceLocation.h"

// The seed that KX_TEST_SEED names (decimal), or Otherwise when it is unset
// or not a number.
inline uint32_t TestSeedOr(uint32_t Otherwise) {
  const char* Text = std::getenv("KX_TEST_SEED");
  if (Text == nullptr || *Text == '\0') return Otherwise;
  char* End = nullptr;
  const unsigned long long Value = std::strtoull(Text, &End, 10);
  return *End == '\0' ? static_cast<uint32_t>(Value) : Otherwise;
}

class TTestSeed {
public:
  // A fresh seed in each run.
  explicit TTestSeed(TSourceLocation Where = TSourceLocation::current())
      : TTestSeed(TestSeedOr(std::random_device()()), Where) {}
  // The test's fixed seed.
  explicit TTestSeed(uint32_t Fixed, TSourceLocation Where = TSourceLocation::current())
      : FValue(TestSeedOr(Fixed)), FTrace(Where.file_name(), static_cast<int>(Where.line()), Note(FValue)) {
    // Printed as well: a crash ends the process before any failure is told.
    std::printf("%s\n", Note(FValue).c_str());
  }

  TTestSeed(const TTestSeed&) = delete;
  TTestSeed& operator=(const TTestSeed&) = delete;

  operator uint32_t() const { return FValue; }
  uint32_t Value() const { return FValue; }

private:
  static std::string Note(uint32_t Value) {
    const std::string Text = std::to_string(Value);
    return "seed " + Text + " (KX_TEST_SEED=" + Text + " replays it)";
  }

  uint32_t FValue;
  testing::ScopedTrace FTrace;
};
