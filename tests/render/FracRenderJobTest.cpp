// The steps of a render job over real calculations of a small document: the
// blocks, the anti-aliasing passes, the post phase, the frames and the
// saving, interrupted anywhere and resumed, with the data files kept in
// memory by the engine double of the support header.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "tests/render/FracRenderJobTestSupport.h"

using namespace render_test;

namespace {

class FracRenderJobTest : public TRenderFixture {
protected:
  // Runs a job to its end; answers its saved images.
  std::vector<std::pair<int32_t, TFrameLayers>> Render(TMemoryRenderEngine& Job) {
    Job.OnFinished = TRenderEngine::TFinishedEvent(&Job, &TMemoryRenderEngine::Finished);
    Job.Start();
    EXPECT_TRUE(WaitUntil([&] { return Job.GetFinishedCount() == 1; }));
    return Job.Saved;
  }

  static bool SamePixels(const std::vector<std::pair<int32_t, TFrameLayers>>& A,
                         const std::vector<std::pair<int32_t, TFrameLayers>>& B, std::string& Where) {
    if (A.size() != B.size()) {
      Where = "image count " + std::to_string(A.size()) + " vs " + std::to_string(B.size());
      return false;
    }
    for (size_t I = 0; I < A.size(); ++I) {
      if (A[I].first != B[I].first) {
        Where = "frame of image " + std::to_string(I);
        return false;
      }
      for (const auto& [Item, Pixels] : A[I].second) {
        auto It = B[I].second.find(Item);
        if (It == B[I].second.end() || It->second.size() != Pixels.size()) {
          Where = "item " + std::to_string(Item) + " missing";
          return false;
        }
        for (size_t P = 0; P < Pixels.size(); ++P)
          if (std::memcmp(&Pixels[P], &It->second[P], sizeof(TFloatColor)) != 0) {
            Where = "image " + std::to_string(I) + " item " + std::to_string(Item) + " pixel " + std::to_string(P);
            return false;
          }
      }
    }
    return true;
  }
};

constexpr int32_t RenderJobWidth = 64;
constexpr int32_t RenderJobHeight = 24;

// The height of the blocks changes no pixel. A smoke test of the job's steps
// over the engine double: the data-job tests check every block height and
// every kind of frame through the real data files.
TEST_F(FracRenderJobTest, BlockHeightDoesNotChangeThePixels) {
  struct TCase {
    const char* Name;
    int32_t AntiAliasing;
    double MotionBlur;
  };
  const TCase Cases[] = {{"anti-aliased with motion blur", 1, 0.5}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::pair<int32_t, TFrameLayers>> Reference;
    for (int32_t Rows : {RenderJobHeight, 7}) {
      SCOPED_TRACE("rows per block " + std::to_string(Rows));
      TMemoryOverride Memory(MemoryForRows(Rows, 2, RenderJobWidth));
      TMemoryRenderEngine Job;
      Fill(Job, Document("Set", RenderJobWidth, RenderJobHeight, 3, true), RenderJobWidth, RenderJobHeight, 1, 3);
      Job.GetAntiAliasing().SetDepth(Case.AntiAliasing);
      Job.GetAntiAliasing().SetThreshold(0.1);
      Job.SetMotionBlur(Case.MotionBlur);
      auto Saved = Render(Job);
      EXPECT_EQ(Job.GetRowsPerBlock(), Rows);
      EXPECT_EQ(Job.GetBlockCount(), (RenderJobHeight + Rows - 1) / Rows);
      EXPECT_EQ(Job.GetNeedsPostPhase(), Case.MotionBlur > 0);
      ASSERT_EQ(Saved.size(), 3u);
      for (int32_t F = 0; F < 3; ++F) EXPECT_EQ(Saved[F].first, F + 1);
      if (Reference.empty()) {
        Reference = Saved;
        // The frames differ: the lower layer zooms.
        EXPECT_NE(std::memcmp(Saved[0].second[1].data(), Saved[2].second[1].data(),
                              Saved[0].second[1].size() * sizeof(TFloatColor)),
                  0);
        // Calculated: the pixels of a row are not all alike.
        const std::vector<TFloatColor>& Pixels = Saved[0].second[0];
        int32_t Different = 0;
        for (int32_t X = 1; X < RenderJobWidth; ++X)
          if (std::memcmp(&Pixels[X], &Pixels[0], sizeof(TFloatColor)) != 0) ++Different;
        EXPECT_GT(Different, RenderJobWidth / 2);
        continue;
      }
      std::string Where;
      EXPECT_TRUE(SamePixels(Reference, Saved, Where)) << Where;
    }
  }
}

// Layers that do not change between frames are read back from the previous
// frame's data instead of being calculated again, and the frames keep the
// pixels of frames rendered alone (which reuse nothing).
TEST_F(FracRenderJobTest, UnchangedLayersAreTakenFromThePreviousFrame) {
  constexpr int32_t W = 32;
  constexpr int32_t Rows = 7;
  const std::string Zooming = Layer("Lower", "opacity=100", "-0.7/-0.15", KeysAt({{"0.9", 1}, {"1.4", 3}}), "-50", 40);
  const std::string WholeColoring = WriteWholeImageColoring();
  // The layers drawn in passes instead of line by line.
  const std::string ZoomingInPasses = MandelbrotLayerSection(FormulaFile, ColoringFile, "Lower", "opacity=100",
                                                             "multipass", "-0.7/-0.15", KeysAt({{"0.9", 1}, {"1.4", 3}}),
                                                             "-50", 40);
  auto Text = [&](const std::string& Upper, bool InPasses = false) {
    return MakeEntryHeader("Set", "", ekEntry) + "fractal:\r\n  width=" + std::to_string(W) + " height=" +
           std::to_string(RenderJobHeight) + " layers=2 frames=3\r\n" + Upper + (InPasses ? ZoomingInPasses : Zooming) +
           "}\r\n";
  };
  struct TCase {
    const char* Name;
    std::string Upper;
    double MotionBlur;
    int32_t BlocksReused;
    int32_t WholeLayersReused;
    int32_t LostBlock = -1;
    bool InPasses = false;
  };
  const int32_t Blocks = (RenderJobHeight + Rows - 1) / Rows;
  const std::string Still = Layer("Upper", "opacity=60", "-0.6/0.25", "1.3", "30", 60);
  const TCase Cases[] = {
      {"a still layer", Still, 0, 2 * Blocks, 0},
      {"with motion blur", Still, 0.5, 2 * Blocks, 0},
      {"a layer calculated whole",
       MandelbrotLayerSection(FormulaFile, WholeColoring, "Upper", "opacity=60", "linear", "-0.6/0.25", "1.3", "30",
                              60),
       0, 0, 2},
      // Hidden at the second frame: nothing there to take over at the third.
      {"hidden in between", Layer("Upper", "opacity=" + KeysAt({{"60", 1}, {"0", 2}, {"60", 3}}), "-0.6/0.25", "1.3", "30", 60), 0, 0, 0},
      // Calculated again, with its first row: the block above it was read
      // back without the row below it.
      {"a block that cannot be read back", Still, 0, 2 * (Blocks - 1), 0, 1},
      {"drawn in passes",
       MandelbrotLayerSection(FormulaFile, ColoringFile, "Upper", "opacity=60", "multipass", "-0.6/0.25", "1.3", "30",
                              60),
       0, 2 * Blocks, 0, -1, true},
  };
  TMemoryOverride Memory(MemoryForRows(Rows, 2, W));
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    std::vector<std::pair<int32_t, TFrameLayers>> Alone;
    for (int32_t Frame = 1; Frame <= 3; ++Frame) {
      TMemoryRenderEngine Job;
      Fill(Job, Text(Case.Upper, Case.InPasses), W, RenderJobHeight, Frame, Frame);
      Job.SetMotionBlur(Case.MotionBlur);
      auto Saved = Render(Job);
      ASSERT_EQ(Saved.size(), 1u);
      EXPECT_EQ(Job.BlocksReused.load() + Job.WholeLayersReused.load(), 0);
      Alone.push_back(Saved[0]);
    }
    TMemoryRenderEngine Job;
    Fill(Job, Text(Case.Upper, Case.InPasses), W, RenderJobHeight, 1, 3);
    Job.SetMotionBlur(Case.MotionBlur);
    Job.LostLayerBlock = Case.LostBlock;
    auto Saved = Render(Job);
    ASSERT_EQ(Job.GetRowsPerBlock(), Rows);
    EXPECT_EQ(Job.BlocksReused.load(), Case.BlocksReused);
    EXPECT_EQ(Job.WholeLayersReused.load(), Case.WholeLayersReused);
    ASSERT_EQ(Saved.size(), 3u);
    if (std::string(Case.Name) == "hidden in between") {
      // A hidden layer's pixels are not part of the image.
      Saved[1].second.erase(0);
      Alone[1].second.erase(0);
    }
    std::string Where;
    EXPECT_TRUE(SamePixels(Alone, Saved, Where)) << Where;
  }
}

// A job stopped at a step or from outside, then started again, ends with the
// pixels of an uninterrupted run. A smoke test over the engine double: the
// data-job tests stop at every kind of step, in place and restored from the
// files.
TEST_F(FracRenderJobTest, StopAtAnyStepAndStartAgain) {
  constexpr int32_t W = 32;
  constexpr int32_t H = 24;
  TMemoryOverride Memory(MemoryForRows(5, 2, W));
  const std::string Text = Document("Set", W, H, 3, true);
  auto Setup = [&](TMemoryRenderEngine& Job) {
    Fill(Job, Text, W, H, 1, 3);
    Job.GetAntiAliasing().SetDepth(1);
    Job.GetAntiAliasing().SetThreshold(0.1);
    Job.SetMotionBlur(0.5);
    Job.OnFinished = TRenderEngine::TFinishedEvent(&Job, &TMemoryRenderEngine::Finished);
  };
  std::vector<std::pair<int32_t, TFrameLayers>> Reference;
  {
    TMemoryRenderEngine Job;
    Setup(Job);
    Reference = Render(Job);
    ASSERT_EQ(Reference.size(), 3u);
  }
  struct TCase {
    const char* Step;
    int32_t Occurrence;
  };
  const TCase Cases[] = {
      {"SavePostBlock", 3},  // the post phase
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(std::string(Case.Step) + " #" + std::to_string(Case.Occurrence));
    TMemoryRenderEngine Job;
    Setup(Job);
    int32_t Seen = 0;
    std::atomic<bool> Held{false};
    Job.OnStep = [&](const std::string& Step) {
      if (Step == Case.Step && ++Seen == Case.Occurrence) {
        Job.RequestStopFlag();
        Held = true;
      }
    };
    Job.Start();
    ASSERT_TRUE(WaitUntil([&] { return Held.load() && Job.GetStatus() == rsIdle; }));
    Job.ClearStopFlag();
    EXPECT_EQ(Job.GetFinishedCount(), 0);
    EXPECT_NE(Job.GetResumeStatus(), rrNew);
    Job.OnStep = nullptr;
    Job.Start();
    ASSERT_TRUE(WaitUntil([&] { return Job.GetFinishedCount() == 1; }));
    std::string Where;
    EXPECT_TRUE(SamePixels(Reference, Job.Saved, Where)) << Where;
  }
  // Stopped from outside at a moment chosen by the threads.
  {
    SCOPED_TRACE("while the second block calculates");
    TMemoryRenderEngine Job;
    Setup(Job);
    Job.Start();
    ASSERT_TRUE(WaitUntil([&] { return Job.GetStatus() == rsCalculating && Job.GetCurrentBlock() >= 1; }));
    Job.Stop();
    EXPECT_EQ(Job.GetStatus(), rsIdle);
    Job.Start();
    ASSERT_TRUE(WaitUntil([&] { return Job.GetFinishedCount() == 1; }));
    std::string Where;
    EXPECT_TRUE(SamePixels(Reference, Job.Saved, Where)) << Where;
  }
}

// A final save that fails keeps the calculation: the job stops idle with
// only the save left, and starting it again saves.
TEST_F(FracRenderJobTest, AFailedFinalSaveKeepsTheCalculation) {
  TMemoryOverride Memory(MemoryForRows(8, 2, 16));
  TMemoryRenderEngine Job;
  Fill(Job, Document("Set", 16, 12), 16, 12);
  Job.OnFinished = TRenderEngine::TFinishedEvent(&Job, &TMemoryRenderEngine::Finished);
  Job.FailSaves = 1;
  Job.Start();
  ASSERT_TRUE(WaitUntil([&] { return Job.GetStatus() == rsIdle; }));
  EXPECT_EQ(Job.GetResumeStatus(), rrCalculated);
  // The queue tells why the job waits.
  EXPECT_FALSE(Job.GetSaveError().empty());
  EXPECT_TRUE(Job.Saved.empty());
  EXPECT_EQ(std::count(Job.Calls.begin(), Job.Calls.end(), "DeleteDataFiles"), 0);
  EXPECT_EQ(Job.GetDone(), Job.GetTotal());
  const size_t Blocks = std::count(Job.Calls.begin(), Job.Calls.end(), "SaveBlock");
  Job.Start();
  EXPECT_EQ(Job.GetSaveError(), "");
  ASSERT_TRUE(WaitUntil([&] { return Job.GetFinishedCount() == 1; }));
  EXPECT_EQ(Job.Saved.size(), 1u);
  EXPECT_EQ(static_cast<size_t>(std::count(Job.Calls.begin(), Job.Calls.end(), "SaveBlock")), Blocks);
}

// A final save that keeps failing (a destination that stays unwritable)
// ends the job through its failure path, once, instead of leaving it in the
// queue with its data for good.
TEST_F(FracRenderJobTest, AFinalSaveThatKeepsFailingEndsTheJobOnce) {
  TMemoryOverride Memory(MemoryForRows(8, 2, 16));
  TMemoryRenderEngine Job;
  Fill(Job, Document("Set", 16, 12), 16, 12);
  Job.OnFinished = TRenderEngine::TFinishedEvent(&Job, &TMemoryRenderEngine::Finished);
  Job.FailSaves = 1000;
  Job.Start();
  for (int32_t Attempt = 1; Attempt < MaxFailedRenderSaves; ++Attempt) {
    SCOPED_TRACE("attempt " + std::to_string(Attempt));
    ASSERT_TRUE(WaitUntil([&] { return Job.GetStatus() == rsIdle; }));
    EXPECT_EQ(Job.GetResumeStatus(), rrCalculated);
    EXPECT_EQ(std::count(Job.Calls.begin(), Job.Calls.end(), "DeleteDataFiles"), 0);
    Job.Start();
  }
  ASSERT_TRUE(WaitUntil([&] { return Job.GetStatus() == rsFinished && Job.GetFinishedCount() == 1; }));
  EXPECT_TRUE(Job.Saved.empty());
  EXPECT_EQ(std::count(Job.Calls.begin(), Job.Calls.end(), "SaveImage"), MaxFailedRenderSaves);
  EXPECT_EQ(std::count(Job.Calls.begin(), Job.Calls.end(), "DeleteDataFiles"), 1);
  EXPECT_EQ(Job.GetFinishedCount(), 1);
}

// What a job does with the sets it reads: sets that are skipped or refused,
// and the size adjusted to the document's aspect ratio.
TEST_F(FracRenderJobTest, SetsAreSkippedRefusedOrAdjusted) {
  TMemoryOverride Memory(MemoryForRows(64, 2, 64));
  struct TCase {
    const char* Name;
    std::string Text;
    TRenderOptions Options;
    TRenderPortion Portion;
    size_t Images;
  };
  const TCase Cases[] = {
      {"every name has a colon", Document("A:1", 16, 8) + Document("B:2", 16, 8), {}, {0, 0, 16, 16}, 0},
      {"an empty portion", Document("Set", 16, 8), {}, {4, 0, 4, 16}, 0},
      {"only stills, an animation", Document("Set", 16, 8, 3, true), TRenderOptions{roOnlyStills}, {0, 0, 16, 16}, 0},
      {"only animations, a still", Document("Set", 16, 8), TRenderOptions{roOnlyAnimations}, {0, 0, 16, 16}, 0},
      {"the second set after a refused one", Document("A", 16, 8, 3, true) + Document("B", 16, 8),
       TRenderOptions{roOnlyStills}, {0, 0, 16, 16}, 1},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TMemoryRenderEngine Job;
    Fill(Job, Case.Text, 16, 16);
    Job.SetMode(rmParameterFile);
    Job.SetDestination(OutFolder);
    Job.SetOptions(Case.Options);
    Job.SetRequestedPortion(Case.Portion);
    Render(Job);
    EXPECT_EQ(Job.Saved.size(), Case.Images);
    EXPECT_EQ(Job.GetStatus(), rsFinished);
  }
  // A document twice as wide as high asked for 16 x 16: 16 x 8, the
  // portion's bottom 8 rows higher.
  TMemoryRenderEngine Job;
  Fill(Job, Document("Wide", 40, 20), 16, 16);
  Job.SetOptions(TRenderOptions{roOriginalAspectRatio});
  Render(Job);
  EXPECT_EQ(Job.GetImageWidth(), 16);
  EXPECT_EQ(Job.GetImageHeight(), 8);
  EXPECT_EQ(Job.GetPortion().Bottom, 8);
  EXPECT_EQ(Job.GetHeight(), 8);
  ASSERT_EQ(Job.Saved.size(), 1u);
  EXPECT_EQ(Job.Saved[0].second.at(0).size(), 16u * 8u);
}

}  // namespace
