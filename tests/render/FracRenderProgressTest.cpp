// The progress of a render job: the share of a block and its layers and
// anti-aliasing passes, the done and total pixels, the frame text and the
// count of parameter sets, over job fields set by the test.

#include <gtest/gtest.h>

#include "engine/FracStatistics.h"
#include "tests/render/FracRenderJobTestSupport.h"

using namespace render_test;

namespace {

class FracRenderProgressTest : public TRenderFixture {
protected:
  // Reads a one-layer document into the job's document and puts the job in
  // block 0 of a frame of Height + 1 rows, calculating.
  void SetUp() override {
    TRenderFixture::SetUp();
    const std::string Text = MakeEntryHeader("P", "", ekEntry) + "fractal:\r\n  width=10 height=10 layers=1\r\n" +
                             Layer("Only", "", "-0.6/0.25", "1.3", "30", 60) + "}\r\n";
    auto Reader = TParReader::CreateFromText(Text);
    Job.GetDocument().ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize}, nullptr, nullptr);
    Job.GetDocument().StopLayers();
    ASSERT_EQ(Job.GetDocument().GetItems().GetCount(), 1);
    Job.FWidth = 9;
    Job.FHeight = 9;
    Job.FRowsPerBlock = 8;
    Job.FBlockCount = 2;
    Job.FFirstFrame = 1;
    Job.FLastFrame = 10;
    Job.FCurrentFrame = 2;
    Job.FBlockCalculated = {true};
    Job.FStatus = rsCalculating;
  }

  // The only layer's statistics: Done of Total pixels.
  void SetLayerDone(int32_t Done, int32_t Total) {
    TLayerStatistics& Statistics = dynamic_cast<TLayer&>(*Job.ItemAt(0)).GetStatistics();
    Statistics.Reset(Total, 60);
    TComputeStatistics Compute(&Statistics);
    for (int32_t I = 0; I < Done; ++I) Compute.AddPixel(3);
    Compute.Merge();
  }

  TMemoryRenderEngine Job;
};

TEST_F(FracRenderProgressTest, BlockAndAntiAliasingShares) {
  struct TCase {
    const char* Name;
    int32_t Depth;
    bool Pass;
    double Layer;
  };
  // Depth 1, 2 x 2, threshold above 0: W = 0.75 x 2 = 1.5; the first pass
  // counts P / 2.5, the anti-aliasing pass (1.5 P + 1) / 2.5.
  const TCase Cases[] = {{"no anti-aliasing", 0, false, 0.5},
                         {"first pass", 1, false, 0.2},
                         {"anti-aliasing pass", 1, true, 0.7}};
  SetLayerDone(50, 100);
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    Job.GetAntiAliasing().SetDepth(Case.Depth);
    Job.GetAntiAliasing().SetSubdivisions(aa2x2);
    Job.GetAntiAliasing().SetThreshold(0.2);
    Job.FAntiAliasPass = Case.Pass;
    // Block 0 stands for its rows and the row above: (8 + 1) / 10.
    EXPECT_NEAR(Job.FrameProgress(), Case.Layer * 0.9, 1e-12);
  }
  // A later block starts after the rows before it: base (8 + 1) / 10, share
  // 1 / 10.
  Job.GetAntiAliasing().SetDepth(0);
  Job.FCurrentBlock = 1;
  EXPECT_NEAR(Job.FrameProgress(), 0.9 + 0.5 * 0.1, 1e-12);
  // The post phase counts after the blocks.
  Job.FPostShare = 0.5;
  Job.FCurrentBlock = 0;
  EXPECT_NEAR(Job.FrameProgress(), 0.5 * 0.9 * 0.5, 1e-12);
}

TEST_F(FracRenderProgressTest, DoneTotalAndFrameText) {
  SetLayerDone(50, 100);
  EXPECT_EQ(Job.GetTotal(), 10 * 10 * 10);
  // Frame 2 of 1..10 at 45 %: (2 + 0.45 - 1) / 10 of the total.
  EXPECT_EQ(Job.GetDone(), 145);
  EXPECT_EQ(Job.GetFrameText(), "");
  Job.FOptions.Include(roIsAnimation);
  EXPECT_EQ(Job.GetFrameText(), "Frame 2/10 (45.0%)");
  Job.FSavingFrame = true;
  EXPECT_EQ(Job.GetFrameText(), "Frame 2/10 (Saving)");
  Job.FSavingFrame = false;
  for (TRenderStatus Status : {rsLoading, rsSaving}) {
    Job.FStatus = Status;
    EXPECT_EQ(Job.GetFrameText(), "");
  }
  // Idle: full when only the save is left, empty when new; a paused job
  // keeps its place.
  Job.FStatus = rsIdle;
  Job.FResumeStatus = rrCalculated;
  EXPECT_EQ(Job.GetDone(), Job.GetTotal());
  EXPECT_EQ(Job.GetProgressPosition(), 100);
  Job.FResumeStatus = rrNew;
  EXPECT_EQ(Job.GetDone(), 0);
  EXPECT_EQ(Job.GetProgressPosition(), 0);
  Job.FResumeStatus = rrResumable;
  EXPECT_TRUE(Job.IsCalculating());
  EXPECT_EQ(Job.GetDone(), 145);
  // Loading and saving show their own percentages.
  Job.FStatus = rsSaving;
  Job.FSaveProgress = 37;
  EXPECT_EQ(Job.GetProgressPosition(), 37);
}

TEST_F(FracRenderProgressTest, EntriesWithAColonDoNotCount) {
  const std::string Text = Document("One", 8, 8) + Document("Two:Draft", 8, 8) + Document("Three", 8, 8);
  Job.SetParameterText(Text);
  EXPECT_EQ(Job.GetEntryCount(), 2);
  // Counted once.
  Job.SetParameterText(Document("Four", 8, 8));
  EXPECT_EQ(Job.GetEntryCount(), 2);
}

}  // namespace
