#include "ui/ToolRender.h"

#include <gtest/gtest.h>

#include <string>

#include "general/GenUtils.h"

namespace {

TEST(ToolRenderCommands, FollowTheSelectionAndTheJobsState) {
  struct TCase {
    const char* What;
    int32_t Selected, Count;
    bool ActiveJob;
    bool PauseVisible, PauseEnabled, StartVisible, DeleteEnabled, MoveUp, MoveDown, Timer;
  };
  const TCase Cases[] = {
      // An empty queue keeps Pause in place, disabled; Start stays hidden.
      {"empty queue", -1, 0, false, true, false, false, false, false, false, false},
      {"no selection", -1, 3, false, true, false, false, false, false, false, false},
      {"selection past the queue", 3, 3, true, true, false, false, false, false, false, false},
      {"idle first of three", 0, 3, false, false, true, true, true, false, true, false},
      {"idle last of three", 2, 3, false, false, true, true, true, true, false, false},
      {"active first of three", 0, 3, true, true, true, false, true, false, true, true},
      {"active last of three", 2, 3, true, true, true, false, true, true, false, true},
      {"the only job, idle", 0, 1, false, false, true, true, true, false, false, false},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.What);
    const TRenderToolCommands C = RenderToolCommands(Case.Selected, Case.Count, Case.ActiveJob);
    EXPECT_EQ(C.PauseVisible, Case.PauseVisible);
    EXPECT_EQ(C.PauseEnabled, Case.PauseEnabled);
    EXPECT_EQ(C.StartVisible, Case.StartVisible);
    // Exactly one of Start and Pause shows.
    EXPECT_NE(C.StartVisible, C.PauseVisible);
    EXPECT_EQ(C.DeleteEnabled, Case.DeleteEnabled);
    EXPECT_EQ(C.MoveUpEnabled, Case.MoveUp);
    EXPECT_EQ(C.MoveDownEnabled, Case.MoveDown);
    EXPECT_EQ(C.TimerEnabled, Case.Timer);
  }
}

TEST(ToolRenderStatus, WithoutAJobEverythingIsEmptyAndTheLabelsAreDisabled) {
  const TRenderToolStatus S = RenderToolStatus(nullptr);
  for (const std::string* Text : {&S.Status, &S.Elapsed, &S.Remaining, &S.Pixels, &S.Source, &S.Destination})
    EXPECT_EQ(*Text, "");
  EXPECT_EQ(S.Position, 0);
  EXPECT_FALSE(S.Enabled);
}

TEST(ToolRenderStatus, TheStatusTextFollowsTheJobsPhase) {
  struct TCase {
    TRenderStatus Status;
    TRenderMode Mode;
    bool Calculating;
    double Progress;
    const char* FrameText;
    const char* Expected;
  };
  const TCase Cases[] = {
      {rsCalculating, rmParameters, true, 0.1234, "Frame 2/10 (45.0%)", "Calculating (12.34%) - Frame 2/10 (45.0%)"},
      // A still image has no frame text and no dash.
      {rsCalculating, rmParameters, true, 0.5, "", "Calculating (50.00%)"},
      // Stopped in the middle of the calculation: paused, with the entry.
      {rsIdle, rmParameterFile, true, 0.25, "", "Paused 2 of 5 (25.00%)"},
      {rsLoading, rmParameterFile, false, 0, "", "Loading 2 of 5..."},
      {rsLoading, rmParameters, false, 0, "", "Loading..."},
      {rsSaving, rmParameters, false, 1, "", "Saving..."},
      {rsFinished, rmParameterFile, false, 1, "", "Saving 2 of 5..."},
      {rsIdle, rmParameters, false, 0, "", "Waiting"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Expected);
    TRenderJobSnapshot Job;
    Job.Status = Case.Status;
    Job.Mode = Case.Mode;
    Job.EntryIndex = 1;
    Job.EntryCount = 5;
    Job.Calculating = Case.Calculating;
    Job.Progress = Case.Progress;
    Job.FrameText = Case.FrameText;
    EXPECT_EQ(RenderToolStatus(&Job).Status, Case.Expected);
  }
}

TEST(ToolRenderStatus, TheValuesOfASelectedJob) {
  TRenderJobSnapshot Job;
  Job.ProgressPosition = 37;
  Job.ElapsedText = "0:01:02";
  Job.RemainingText = "0:03:04";
  Job.Speed = 12345.678;
  Job.Source = "Spiral (Examples.kpr)";
  Job.Destination = "/home/user/Pictures/Spiral.png";
  const TRenderToolStatus S = RenderToolStatus(&Job);
  EXPECT_TRUE(S.Enabled);
  EXPECT_EQ(S.Position, 37);
  EXPECT_EQ(S.Elapsed, "0:01:02");
  EXPECT_EQ(S.Remaining, "0:03:04");
  EXPECT_EQ(S.Pixels, "12345.68");
  EXPECT_EQ(S.Source, "Spiral (Examples.kpr)");
  EXPECT_EQ(S.Destination, PathToDisplay(Job.Destination));
}

TEST(ToolRenderList, ButtonImagesAndFractalFileNames) {
  EXPECT_EQ(RenderToolButtonImage(0, rmParameters, rsIdle), 37);
  EXPECT_EQ(RenderToolButtonImage(0, rmParameterFile, rsCalculating), 38);
  EXPECT_EQ(RenderToolButtonImage(1, rmParameters, rsCalculating), 52);
  EXPECT_EQ(RenderToolButtonImage(1, rmParameters, rsLoading), 52);
  EXPECT_EQ(RenderToolButtonImage(1, rmParameters, rsIdle), -1);

  const std::pair<const char*, bool> Names[] = {
      {"/a/A.KXR", true}, {"/a/b.kxr", true}, {"/a/b.KxR", true},    {"/a/b.kpr", false},
      {"/a/kxr", false},  {"/a/b.kxr.bak", false}, {"/a.kxr/b", false}, {"", false},
  };
  for (const auto& [Name, Fractal] : Names) EXPECT_EQ(IsRenderFractalFileName(Name), Fractal) << Name;
}

}  // namespace
