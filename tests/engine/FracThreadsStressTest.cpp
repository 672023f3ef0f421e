// Many starts and stops at random moments of two layers of one document:
// nothing hangs, every calculation that ran to its end reports its finish
// once, and the interrupted work adds up to the uninterrupted image.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "engine/FracThreads.h"
#include "tests/engine/FracThreadsTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

class ThreadsStressTest : public TThreadsFixture {};

TEST_F(ThreadsStressTest, StartsAndStopsAtRandomMoments) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);

  // The reference, from one uninterrupted single-threaded run.
  std::vector<uint16_t> Expected;
  {
    TTestPolicy Single;
    Single.Concurrency = ccSingleThreaded;
    TTestOwner Layer(*this, &Single);
    std::shared_ptr<ICalculateEngine> Engine = CreateCalculateEngine(&Layer, &Statistics);
    Engine->ResetResumeState();
    Engine->Start(Whole(), TRect{}, {});
    ASSERT_TRUE(Layer.WaitFinished(1));
    Engine.reset();
    Expected = Pixels();
    Image.Clear();
  }

  SetThreadLimits(3, 4);
  TTestOwner* Layers[2] = {&AddLayer(1), &AddLayer(2)};
  int32_t Expect[2] = {0, 0};
  bool Fresh[2] = {true, true};
  int32_t Finishes = 0;
  for (int32_t Cycle = 0; Cycle < 200; ++Cycle) {
    for (size_t I = 0; I < 2; ++I) {
      if (Fresh[I]) Engines[I]->ResetResumeState();
      Engines[I]->Start(Whole(), TRect{}, {});
    }
    if (Random() % 4 == 0) {
      Policy->Foreground = !Policy->Foreground;
      Policy->GetCalculateManager()->PolicyChanged();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(Random() % 400));
    const size_t First = Random() % 2;
    for (size_t K = 0; K < 2; ++K) {
      const size_t I = (First + K) % 2;
      const bool Resumable = Engines[I]->Stop();
      // The last release delivers the finish before it counts itself out.
      ASSERT_TRUE(WaitUntil([&] { return EngineOf(I).GetActiveCount() == 0; })) << "cycle " << Cycle;
      if (!Resumable) {
        ++Expect[I];
        ++Finishes;
      }
      ASSERT_EQ(Layers[I]->Finished.load(), Expect[I]) << "cycle " << Cycle;
      Fresh[I] = !Resumable;
    }
  }
  std::printf("%d calculations finished\n", Finishes);

  // The last interrupted work, finished, completes the image.
  for (size_t I = 0; I < 2; ++I) {
    if (Fresh[I]) continue;
    Engines[I]->Start(Whole(), TRect{}, {});
    ASSERT_TRUE(Layers[I]->WaitFinished(Expect[I] + 1));
  }
  EXPECT_EQ(Pixels(), Expected);
  EXPECT_EQ(Manager()->GetEngineCount(), 0);
}

}  // namespace
