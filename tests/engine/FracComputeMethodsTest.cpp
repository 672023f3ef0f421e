#include "engine/FracComputeMethods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

#include "tests/engine/FracComputeMethodsTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace MethodsTest {
namespace {

using FracFormula::fmGuessing;
using FracFormula::fmLinear;
using FracFormula::fmMultiPass;
using TPosition = std::pair<int32_t, int32_t>;

std::string MethodName(FracFormula::TMethod Method) {
  switch (Method) {
    case fmGuessing: return "guessing";
    case fmMultiPass: return "multipass";
    case fmLinear: return "linear";
  }
  return "?";
}

// The whole pixels the routine ran for, in order.
std::vector<TPosition> RunPositions() {
  std::vector<TPosition> Result;
  for (const auto& [X, Y] : Driver.Runs) {
    EXPECT_EQ(X, double(int32_t(X))) << "whole pixels only";
    Result.emplace_back(int32_t(X), int32_t(Y));
  }
  return Result;
}

class ComputeMethodsTest : public TMethodsFixture {};

TEST(StartLevelTest, BlocksOf8BelowThreeHundredRowsAnd16FromThereOn) {
  const std::pair<int32_t, int32_t> Cases[] = {{0, 3},   {1, 3},   {299, 3},  {300, 4},
                                               {599, 4}, {600, 4}, {100000, 4}};
  for (const auto& [Rows, Level] : Cases) EXPECT_EQ(StartLevel(Rows), Level) << Rows;
}

TEST_F(ComputeMethodsTest, FactoryPicksTheClassOfTheMethod) {
  struct TCase {
    FracFormula::TMethod Method;
    const std::type_info& Class;
  } const Cases[] = {{fmGuessing, typeid(TComputeGuessing)},
                     {fmMultiPass, typeid(TComputeMultiPass)},
                     {fmLinear, typeid(TComputeLinear)}};
  for (const TCase& C : Cases) {
    auto Compute = NewCompute(C.Method, Rect(0, 0, 4, 4));
    EXPECT_EQ(typeid(*Compute), C.Class) << MethodName(C.Method);
    EXPECT_EQ(Compute->GetMethod(), C.Method);
    EXPECT_EQ(Compute->GetLevel(), -1);
  }
}

// The first pass of an image of 299 rows computes one pixel per 8, one of
// 300 rows one per 16; the level in progress is the start level.
TEST_F(ComputeMethodsTest, FirstPassBlockSizeFollowsTheImageHeight) {
  struct TCase {
    int32_t Rows;
    int32_t Level;
  } const Cases[] = {{299, 3}, {300, 4}};
  for (const FracFormula::TMethod Method : {fmMultiPass, fmGuessing})
    for (const TCase& C : Cases) {
      SCOPED_TRACE(MethodName(Method) + " " + std::to_string(C.Rows));
      MakeImage(40, C.Rows, lfIndex);
      Driver = TDriverState();
      auto Compute = NewCompute(Method, Rect(0, 0, 40, C.Rows));
      Driver.StopTarget = Compute.get();
      Driver.StopAt = 3;
      Compute->Calculate();
      const int32_t Size = 1 << C.Level;
      EXPECT_EQ(RunPositions(), (std::vector<TPosition>{{0, 0}, {Size, 0}, {2 * Size, 0}}));
      EXPECT_EQ(Compute->GetLevel(), C.Level);
      EXPECT_TRUE(Compute->GetResuming());
      EXPECT_EQ(Compute->GetResumeX(), 2 * Size);
      EXPECT_EQ(Compute->GetResumeY(), 0);
      // The first block was filled from its corner.
      EXPECT_TRUE(Image->PixelsEqual(0, 0, Size - 1, Size - 1));
    }
}

// Uninterrupted, the linear and multipass methods run every pixel of the
// strip once (the multipass method starting with the block corners) and
// the guessing method at most once; the statistics count every pixel of
// the strip as done.
TEST_F(ComputeMethodsTest, EveryPixelOnceAndCountedAsDone) {
  MakeImage(37, 29, lfIndex);
  const TRect R = Rect(3, 0, 30, 29);
  std::set<TPosition> Strip;
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
    for (int32_t X = R.Left; X < R.Right; ++X) Strip.insert({X, Y});
  for (const FracFormula::TMethod Method : {fmLinear, fmMultiPass, fmGuessing}) {
    SCOPED_TRACE(MethodName(Method));
    Driver = TDriverState();
    Statistics.Reset(Width * Height, MaxIterations);
    auto Compute = NewCompute(Method, R);
    Compute->Calculate();
    const std::vector<TPosition> Runs = RunPositions();
    const std::set<TPosition> Distinct(Runs.begin(), Runs.end());
    EXPECT_EQ(Distinct.size(), Runs.size()) << "a pixel ran twice";
    EXPECT_TRUE(std::includes(Strip.begin(), Strip.end(), Distinct.begin(), Distinct.end()));
    if (Method == fmGuessing) {
      EXPECT_LT(Runs.size(), Strip.size());
    } else {
      EXPECT_EQ(Distinct, Strip);
    }
    if (Method == fmMultiPass) {
      EXPECT_EQ(std::vector<TPosition>(Runs.begin(), Runs.begin() + 4),
                (std::vector<TPosition>{{3, 0}, {11, 0}, {19, 0}, {27, 0}}));
    }
    EXPECT_EQ(Statistics.GetDone(), int32_t(Strip.size()));
    EXPECT_EQ(Compute->GetLevel(), 0);
  }
}

// Stopped at any run and resumed by a fresh compute from the saved state,
// each method gives the image of an uninterrupted run, and the linear
// method starts again with the stopped pixel.
TEST_F(ComputeMethodsTest, ResumedRunsGiveTheUninterruptedImage) {
  MakeImage(37, 29, lfIndex);
  const std::vector<std::vector<int64_t>> StopTables = {{1}, {2}, {9}, {57}, {5, 5, 5}, {130, 1, 40}, {61, 62, 63}};
  for (const TRect& R : {Rect(0, 0, 37, 29), Rect(5, 0, 26, 29)})
    for (const FracFormula::TMethod Method : {fmLinear, fmMultiPass, fmGuessing}) {
      SCOPED_TRACE(MethodName(Method) + " from " + std::to_string(R.Left));
      Image->Clear();
      NewCompute(Method, R)->Calculate();
      const std::vector<uint8_t> Expected = Pixels();
      for (const std::vector<int64_t>& Stops : StopTables) {
        SCOPED_TRACE("first stop " + std::to_string(Stops[0]) + " of " + std::to_string(Stops.size()));
        Image->Clear();
        Statistics.Reset(Width * Height, MaxIterations);
        Driver = TDriverState();
        RunWithStops(Method, R, Stops);
        EXPECT_TRUE(Pixels() == Expected);
        // A block is done again from its start, and the pixels of the
        // stopped block that ran before the stop are counted then only:
        // every pixel counts once, and the counts by iteration (the whole
        // image is the total, which no merge exceeds) add up.
        const int32_t Area = R.Width() * R.Height();
        EXPECT_EQ(Statistics.GetDone(), Area);
        int64_t Bucketed = 0;
        for (int32_t I = 0; I < HistogramSize; ++I) Bucketed += Statistics.GetBucket(I);
        EXPECT_EQ(Bucketed + Statistics.GetInside(), Statistics.GetComputed());
        if (Method != fmGuessing) {
          EXPECT_EQ(Statistics.GetComputed(), Area);
        }
        if (Method == fmLinear) {
          ASSERT_GT(Driver.Runs.size(), size_t(Stops[0]));
          EXPECT_EQ(Driver.Runs[size_t(Stops[0])], Driver.Runs[size_t(Stops[0] - 1)]);
        }
      }
    }
}

// Wherever a piece stops, the pixels its state counts as done and the
// pixels its resumed run counts make the whole piece, for every method (the
// multipass methods redo the stopped block); a finished piece has done all
// of it, an empty one nothing. Strips whose edges cut the blocks short, and
// a first pass of blocks of 16.
TEST_F(ComputeMethodsTest, TheDoneCountAndTheResumedRunMakeThePiece) {
  struct TCase {
    int32_t Width, Height;
    TRect Piece;
  } const Cases[] = {{37, 29, Rect(0, 0, 37, 29)}, {37, 29, Rect(5, 3, 26, 29)}, {40, 300, Rect(16, 0, 27, 300)}};
  for (const TCase& Case : Cases) {
    MakeImage(Case.Width, Case.Height, lfIndex);
    const TRect R = Case.Piece;
    const int64_t Area = int64_t{R.Width()} * R.Height();
    for (const FracFormula::TMethod Method : {fmLinear, fmMultiPass, fmGuessing}) {
      SCOPED_TRACE(MethodName(Method) + " over " + std::to_string(R.Width()) + " x " + std::to_string(R.Height()));
      Driver = TDriverState();
      auto Whole = NewCompute(Method, R);
      EXPECT_EQ(Whole->GetDoneCount(), 0) << "empty";
      Whole->Calculate();
      Whole->SetStatus(csFinished);
      EXPECT_EQ(Whole->GetDoneCount(), Area) << "finished";
      const int64_t Runs = int64_t(Driver.Runs.size());
      // Some sixty stops spread over the runs (an odd step, so that
      // they fall at every place of a block), and the last run.
      const int64_t Step = std::max<int64_t>(1, Runs / 60) | 1;
      for (int64_t Stop = 1; Stop < Runs; Stop = Stop + Step < Runs || Stop == Runs - 1 ? Stop + Step : Runs - 1) {
        Driver = TDriverState();
        auto Stopped = NewCompute(Method, R);
        Driver.StopTarget = Stopped.get();
        Driver.StopAt = Stop;
        Stopped->Calculate();
        ASSERT_TRUE(Stopped->GetResuming()) << "stopped at run " << Stop;
        Stopped->SetStatus(csInterrupted);
        const int64_t Done = Stopped->GetDoneCount();
        TMemoryStream State;
        Stopped->SaveResumeState(State);
        auto Resumed = NewCompute(Method, Rect(0, 0, 1, 1));
        State.SetPosition(0);
        Resumed->LoadResumeState(State);
        Resumed->SetResuming(true);
        Driver.StopTarget = nullptr;
        Statistics.Reset(Width * Height, MaxIterations);
        Resumed->Calculate();
        ASSERT_EQ(Done + Statistics.GetDone(), Area) << "stopped at run " << Stop << ", " << Done << " done";
      }
    }
  }
}

// Stopped at each run in turn, each method resumes to the image of the
// uninterrupted run, on pictures where a pixel cut short by the stop takes
// the value of its neighbours: a guess never keeps such a pixel.
TEST_F(ComputeMethodsTest, StopAtEachRunResumesToTheSameImage) {
  MakeImage(16, 16, lfIndex);
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::vector<int32_t> Blobs(16 * 16);
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 16; ++X) Blobs[size_t(Y * 16 + X)] = 1 + int32_t(((X / 4) * 7 + (Y / 4) * 3 + Random() % 2) % 2);
  for (int32_t I = 0; I < 6; ++I) Blobs[Random() % Blobs.size()] = 3;
  struct TCase {
    const char* Name;
    std::function<int32_t(int32_t, int32_t)> Picture;
  } const Cases[] = {
      // The stop leaves 1; the corner (8, 8) and the pixel below it differ.
      {"pair", [](int32_t X, int32_t Y) { return X == 8 && Y == 8 ? 5 : X == 8 && Y == 9 ? 7 : 1; }},
      {"blobs", [&Blobs](int32_t X, int32_t Y) { return Blobs[size_t(Y * 16 + X)]; }},
  };
  for (const TCase& C : Cases)
    for (const FracFormula::TMethod Method : {fmLinear, fmMultiPass, fmGuessing}) {
      SCOPED_TRACE(MethodName(Method) + " " + C.Name + " seed " + std::to_string(Seed));
      Image->Clear();
      Driver = TDriverState();
      Driver.Pattern = ptPicture;
      Driver.Picture = C.Picture;
      NewCompute(Method, Rect(0, 0, 16, 16))->Calculate();
      const std::vector<uint8_t> Expected = Pixels();
      const int64_t Runs = int64_t(Driver.Runs.size());
      for (int64_t Stop = 1; Stop < Runs; ++Stop) {
        Image->Clear();
        Driver.Runs.clear();
        RunWithStops(Method, Rect(0, 0, 16, 16), {Stop});
        ASSERT_TRUE(Pixels() == Expected) << "stopped at run " << Stop;
      }
    }
}

// While a pixel runs, the compute's update rectangle holds the rows in
// progress across the strip: the pixel's row for the linear method, the
// row of blocks for the multipass methods.
TEST_F(ComputeMethodsTest, UpdateRectangleHoldsTheRowsInProgress) {
  MakeImage(20, 13, lfIndex);
  const TRect R = Rect(2, 0, 19, 13);
  for (const FracFormula::TMethod Method : {fmLinear, fmMultiPass, fmGuessing}) {
    SCOPED_TRACE(MethodName(Method));
    Driver = TDriverState();
    auto Compute = NewCompute(Method, R);
    std::vector<TRect> Seen;
    Driver.OnRun = [&] { Seen.push_back(Compute->GetUpdateRect()->GetRect()); };
    Compute->Calculate();
    ASSERT_EQ(Seen.size(), Driver.Runs.size());
    for (size_t I = 0; I < Seen.size(); ++I) {
      const int32_t Y = int32_t(Driver.Runs[I].second);
      const TRect& U = Seen[I];
      EXPECT_EQ(U.Left, R.Left);
      EXPECT_EQ(U.Right, R.Right);
      EXPECT_LE(U.Top, Y);
      EXPECT_LT(Y, U.Bottom);
      if (Method == fmLinear) {
        EXPECT_EQ(U.Bottom - U.Top, 1);
      } else {
        // Blocks of 8, 8, 4 and 2 rows, cut at the strip's bottom.
        EXPECT_TRUE(U.Top % 2 == 0 && (U.Bottom - U.Top <= 8 || U.Bottom == R.Bottom)) << U.Top << " " << U.Bottom;
      }
    }
    if (Method != fmLinear) {
      EXPECT_EQ(Seen.front(), Rect(R.Left, 0, R.Right, 8));
      EXPECT_EQ(Seen.back().Bottom - Seen.back().Top, 1) << "the last row of blocks of 2 is cut at the bottom";
    }
    EXPECT_EQ(Compute->GetUpdateRect()->GetRect(), TRect{}) << "cleared at the end";
  }
}

// A multipass piece stopped in a refinement keeps the refined level and the
// block row; a guessing piece likewise.
TEST_F(ComputeMethodsTest, StopInARefinementSavesItsLevelAndBlock) {
  MakeImage(16, 16, lfIndex);
  // 4 corners of the first pass, then 3 runs per block of 8: the second
  // block (8, 0) of the level 2 refinement is at runs 8 to 10.
  for (const int64_t Stop : {8, 9, 10}) {
    Driver = TDriverState();
    auto Compute = NewCompute(fmMultiPass, Rect(0, 0, 16, 16));
    Driver.StopTarget = Compute.get();
    Driver.StopAt = Stop;
    Compute->Calculate();
    EXPECT_TRUE(Compute->GetResuming()) << Stop;
    EXPECT_EQ(Compute->GetLevel(), 2) << Stop;
    EXPECT_EQ(Compute->GetResumeX(), 8) << Stop;
    EXPECT_EQ(Compute->GetResumeY(), 0) << Stop;
    EXPECT_EQ(Driver.Runs.size(), 10u) << "the block is finished before the stop is seen";
  }
}

// On an image of one value, guessing computes the first-pass corners and,
// at each level, only the candidates of the blocks at the strip's right and
// bottom edges; the guessed ones count as done.
TEST_F(ComputeMethodsTest, GuessingOnAUniformImage) {
  for (const auto& [W, H] : {std::pair{16, 16}, std::pair{21, 13}}) {
    SCOPED_TRACE(std::to_string(W) + " x " + std::to_string(H));
    MakeImage(W, H, lfIndex);
    Driver = TDriverState();
    Driver.Pattern = ptUniform;
    NewCompute(fmGuessing, Rect(0, 0, W, H))->Calculate();
    std::set<TPosition> Expected;
    for (int32_t Y = 0; Y < H; Y += 8)
      for (int32_t X = 0; X < W; X += 8) Expected.insert({X, Y});
    for (int32_t Size = 8; Size >= 2; Size /= 2)
      for (int32_t Y = 0; Y < H; Y += Size)
        for (int32_t X = 0; X < W; X += Size) {
          if (X + Size < W && Y + Size < H) continue;
          const int32_t H2 = Size / 2;
          for (const TPosition& P : {TPosition{X + H2, Y + H2}, TPosition{X + H2, Y}, TPosition{X, Y + H2}})
            if (P.first < W && P.second < H) Expected.insert(P);
        }
    const std::vector<TPosition> Runs = RunPositions();
    EXPECT_EQ(std::set<TPosition>(Runs.begin(), Runs.end()), Expected);
    EXPECT_EQ(Runs.size(), Expected.size());
    EXPECT_EQ(Statistics.GetDone(), W * H);
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) ASSERT_EQ(Image->GetPixelIndex(X, Y), InsideColorIndex) << X << ", " << Y;
  }
}

// A strip one pixel wide: every level runs only column x, each row once,
// and the column is the one the linear method computes.
TEST_F(ComputeMethodsTest, OnePixelStripRunsOnlyItsColumn) {
  MakeImage(9, 21, lfIndex);
  const TRect R = Rect(4, 0, 5, 21);
  NewCompute(fmLinear, R)->Calculate();
  const std::vector<uint8_t> Expected = Pixels();
  for (const FracFormula::TMethod Method : {fmGuessing, fmMultiPass}) {
    SCOPED_TRACE(MethodName(Method));
    Image->Clear();
    Driver = TDriverState();
    NewCompute(Method, R)->Calculate();
    std::set<int32_t> Rows;
    for (const auto& [X, Y] : RunPositions()) {
      EXPECT_EQ(X, 4);
      EXPECT_TRUE(Rows.insert(Y).second) << Y;
    }
    EXPECT_EQ(Rows.size(), 21u);
    EXPECT_TRUE(Pixels() == Expected);
  }
}

}  // namespace
}  // namespace MethodsTest
