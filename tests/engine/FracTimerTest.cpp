/*
 * Tests the calculation timer and its time text against a fake clock. The fixture makes the timer
 * read FakeNow, so a test moves time by adding to that variable and nothing has to wait. Times are
 * fractions of a day, with Second as the unit of the steps. Progress comes from plain Done and
 * Total fields or, in the last test, from the statistics of layers in a tree.
 */
#include "engine/FracTimer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine/FracStatistics.h"
#include "tests/support/fractal/LayerTestSupport.h"

namespace {

TDateTime FakeNow = 0;
TDateTime ReadFakeNow() { return FakeNow; }

constexpr double Second = 1.0 / 86400;

class TTestTimer : public TCalculationTimer {
public:
  int64_t Done = 0;
  int64_t Total = 0;

protected:
  void GetDoneAndTotal(int64_t& D, int64_t& T) override {
    D = Done;
    T = Total;
  }
};

class FracTimerTest : public testing::Test {
protected:
  void SetUp() override {
    FakeNow = 0;
    // Keeps the clock that was set before, because TearDown has to put it back; otherwise
    // ReadFakeNow would stay in use after the test.
    FPrevious = SetCalculationClock(&ReadFakeNow);
  }
  void TearDown() override { SetCalculationClock(FPrevious); }

private:
  TCalculationClock FPrevious = nullptr;
};

}  // namespace

TEST(FracTimerFormatTest, FormatCalculationTime) {
  struct TCase {
    double Days;
    const char* Text;
  };
  // Hundredths are cut, not rounded: 59.999 s reads 59.99, and 1.5 s, inexact as a fraction of a
  // day, reads 01.49. Hours run on past 24, and NaN or 1e300 gives the zero text.
  const TCase Cases[] = {
      {0, "0:00:00.00"},
      {1, "24:00:00.00"},
      {(27 * 3600 + 3 * 60 + 4.05) / 86400, "27:03:04.05"},
      {1.5 / 86400, "0:00:01.49"},
      {59.999 / 86400, "0:00:59.99"},
      {(3600 - 0.001) / 86400, "0:59:59.99"},
      {100, "2400:00:00.00"},
      {std::nan(""), "0:00:00.00"},
      {1e300, "0:00:00.00"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FormatCalculationTime(C.Days), C.Text) << C.Days;
}

TEST_F(FracTimerTest, NeverStarted) {
  TTestTimer T;
  EXPECT_EQ(T.GetElapsed(), 0);
  EXPECT_EQ(T.GetSpeed(), 0);
  EXPECT_EQ(T.GetElapsedText(), "0:00:00.00");
  EXPECT_FALSE(T.GetRunning());
}

TEST_F(FracTimerTest, StopAndResumeSkipTheStoppedInterval) {
  TTestTimer T;
  T.Start();
  FakeNow += 10 * Second;
  EXPECT_NEAR(T.GetElapsed(), 10 * Second, 1e-9 * Second);
  T.Start();  // running: nothing changes
  FakeNow += 5 * Second;
  T.Stop();
  // The stopped 100 s must not count: the timer holds 10 + 5 s here, and the 5 s after Resume make
  // 20.
  FakeNow += 100 * Second;
  EXPECT_NEAR(T.GetElapsed(), 15 * Second, 1e-6 * Second);
  T.Resume();
  FakeNow += 5 * Second;
  EXPECT_NEAR(T.GetElapsed(), 20 * Second, 1e-6 * Second);
  EXPECT_EQ(T.GetElapsedText(), "0:00:20.00");
  T.Stop();
  T.Start();  // a new run starts from zero
  EXPECT_EQ(T.GetElapsed(), 0);
  T.SetElapsed(3600 * Second);
  FakeNow += 60 * Second;
  EXPECT_NEAR(T.GetElapsed(), 3660 * Second, 1e-6 * Second);
}

TEST_F(FracTimerTest, ProgressSpeedAndRemaining) {
  TTestTimer T;
  EXPECT_EQ(T.GetProgress(), 0);
  EXPECT_EQ(T.GetPercentDone(), 0);
  EXPECT_EQ(T.GetRemaining(), 0);
  T.Total = 1000;
  T.Done = 1250;
  EXPECT_EQ(T.GetProgress(), 1);
  T.Done = 425;
  EXPECT_DOUBLE_EQ(T.GetProgress(), 0.425);
  EXPECT_EQ(T.GetPercentDone(), 42) << "42.5 rounds to even";
  T.Done = 250;
  T.Start();
  // 250 done in 10 s is 25 a second, so the 750 left take 30 s. With Done at 0 there is no speed
  // to estimate from, and 0 is expected.
  FakeNow += 10 * Second;
  EXPECT_NEAR(T.GetSpeed(), 25, 1e-6);
  EXPECT_NEAR(T.GetRemaining(), 30 * Second, 1e-6 * Second);
  EXPECT_EQ(T.GetRemainingText(), "0:00:30.00");
  T.Done = 0;
  EXPECT_EQ(T.GetRemaining(), 0);
}

TEST_F(FracTimerTest, FractalTimerSumsEveryLayerInSixtyFourBits) {
  TTestTree Tree;
  TTestLayer* Top = Tree.AddLayer(Tree.Layers, 0, "Top");
  TLayerGroup* Group = Tree.AddGroup(Tree.Layers, 1, "Group");
  TTestLayer* Inner1 = Tree.AddLayer(Group->GetItems(), 0, "Inner 1");
  TTestLayer* Inner2 = Tree.AddLayer(Group->GetItems(), 1, "Inner 2");
  // Two layers of INT32_MAX pixels and one of 1000 add up to 4294968294, too much even for an
  // unsigned 32-bit sum.
  Top->Statistics.Reset(INT32_MAX, 100);
  Inner1->Statistics.Reset(INT32_MAX, 100);
  Inner2->Statistics.Reset(1000, 100);
  TComputeStatistics C(&Inner2->Statistics);
  for (int I = 0; I < 250; ++I) C.AddSolidPixel();
  C.Merge();

  TFractalTimer Timer(Tree.Layers.GetFlatList());
  EXPECT_NEAR(Timer.GetProgress(), 250.0 / (2.0 * INT32_MAX + 1000), 1e-15);
  Top->Statistics.Reset(0, 100);
  Inner1->Statistics.Reset(0, 100);
  EXPECT_DOUBLE_EQ(Timer.GetProgress(), 0.25);
  EXPECT_EQ(Timer.GetPercentDone(), 25);
}
