// Calculations with the drawing methods' computes: stopped and resumed at
// random moments they give the image of an uninterrupted run.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "engine/FracThreads.h"
#include "platform/rtl/Classes.h"
#include "tests/engine/FracThreadsTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

class ThreadsMethodsTest : public TThreadsFixture {
protected:
  void SetUp() override {
    TThreadsFixture::SetUp();
    Resize(128, 96);
    Formula->GetMaxIterations()->SetValue(1000);
    Statistics.Reset(128 * 96, 1000);
  }

  // A layer of a new single-threaded document drawing with Method.
  TTestOwner& AddMethodLayer(FracFormula::TMethod Method) {
    TTestOwner& Layer = AddLayer();
    Layer.Method = Method;
    Layer.DrawingMethods = true;
    return Layer;
  }

  std::vector<uint16_t> Uninterrupted(FracFormula::TMethod Method) {
    TTestOwner& Layer = AddMethodLayer(Method);
    Engines.back()->ResetResumeState();
    Engines.back()->Start(Whole(), TRect{}, {});
    EXPECT_TRUE(Layer.WaitFinished(1));
    std::vector<uint16_t> Result = Pixels();
    Image.Clear();
    return Result;
  }
};

// One thread; each round starts, stops after a random moment, saves and
// hands the state to a new engine, until a round finishes.
TEST_F(ThreadsMethodsTest, StopAndResumeAtRandomMomentsGivesTheUninterruptedImage) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  for (FracFormula::TMethod Method : {FracFormula::fmLinear, FracFormula::fmMultiPass, FracFormula::fmGuessing}) {
    SCOPED_TRACE(int(Method));
    const std::vector<uint16_t> Expected = Uninterrupted(Method);
    TMemoryStream State;
    bool Fresh = true;
    int32_t Stops = 0;
    for (int32_t Round = 0; Round < 200; ++Round) {
      TTestOwner& Layer = AddMethodLayer(Method);
      std::shared_ptr<ICalculateEngine> Engine = Engines.back();
      if (Fresh) {
        Engine->ResetResumeState();
      } else {
        State.SetPosition(0);
        Engine->LoadResumeState(State);
      }
      Fresh = false;
      Engine->Start(Whole(), TRect{}, {});
      std::this_thread::sleep_for(std::chrono::microseconds(Random() % 1000));
      if (!Engine->Stop()) {
        ASSERT_TRUE(Layer.WaitFinished(1));
        break;
      }
      ++Stops;
      EXPECT_EQ(Layer.Finished.load(), 0);
      State.Clear();
      Engine->SaveResumeState(State);
    }
    std::printf("stopped %d times\n", Stops);
    EXPECT_EQ(Pixels(), Expected);
    Image.Clear();
    Engines.clear();
    Owners.clear();
  }
}

// The guessing method gives one picture whatever the number of threads, and
// however often the strips are cut again while they run: finer for more
// threads and halved for idle ones.
TEST_F(ThreadsMethodsTest, GuessingGivesOnePictureForAnyThreadCountAndCut) {
  // Five guessing tiles.
  Resize(320, 96);
  Statistics.Reset(320 * 96, 1000);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  const std::vector<uint16_t> Expected = Uninterrupted(FracFormula::fmGuessing);
  Engines.clear();
  Owners.clear();
  for (const int32_t Threads : {2, 3, 4, 8}) {
    SCOPED_TRACE(Threads);
    Policy = std::make_unique<TTestPolicy>();
    SetThreadLimits(Threads, Threads);
    Statistics.Reset(320 * 96, 1000);
    EXPECT_EQ(Uninterrupted(FracFormula::fmGuessing), Expected);
    Engines.clear();
    Owners.clear();
  }

  // Two threads, then eight (finer strips), then halvings; the strips that
  // run are stopped and cut wherever they are.
  Policy = std::make_unique<TTestPolicy>();
  SetThreadLimits(2, 2);
  Statistics.Reset(320 * 96, 1000);
  TTestOwner& Layer = AddMethodLayer(FracFormula::fmGuessing);
  Engines.back()->ResetResumeState();
  Engines.back()->Start(Whole(), TRect{}, {});
  SetThreadLimits(8, 8);
  Manager()->PolicyChanged();
  for (int32_t I = 0; I < 3; ++I) {
    std::lock_guard<TRecursiveLock> ManagerLock(*Manager());
    EngineOf(0).SplitPieces(-1);
  }
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_EQ(Pixels(), Expected);
}

// Several threads with the guessing method: every strip finishes and the
// calculation ends once.
TEST_F(ThreadsMethodsTest, SeveralThreadsGuessEveryStripOnce) {
  // Five guessing tiles: strips of whole tiles for four threads.
  Resize(320, 96);
  Statistics.Reset(320 * 96, 1000);
  SetThreadLimits(4, 4);
  TTestOwner& Layer = AddMethodLayer(FracFormula::fmGuessing);
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_TRUE(EngineOf(0).AllPiecesFinished());
  EXPECT_GE(EngineOf(0).GetPieceCount(), 4);
  EXPECT_FALSE(Engines[0]->Stop());
  EXPECT_EQ(Layer.Finished.load(), 1);
  for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
    for (int32_t X = 0; X < Image.GetWidth(); ++X) ASSERT_NE(Image.GetPixelIndex(X, Y), BackgroundColorIndex);
}

}  // namespace
