/*
 * Checks how nested progress brackets turn into reports, with a recorder that stores what the
 * listener receives. A bracket is opened on a local manager, its percentage moved and the bracket
 * closed, then the stored reports, depth and cursor are compared with the expected ones.
 */
#include "engine/FracProgress.h"

#include <gtest/gtest.h>

#include <vector>

#include "general/GenUtils.h"

namespace {

struct TReport {
  TProgressState State;
  int32_t Percent;
  std::string Text;
};

class TRecorder : public TObject {
public:
  std::vector<TReport> Reports;
  TObject* LastSender = nullptr;
  void Progress(TObject* Sender, TProgressState State, int32_t Percent, const std::string& Text) {
    LastSender = Sender;
    Reports.push_back({State, Percent, Text});
  }
};

}  // namespace

TEST(FracProgressTest, NestedBracketsReportOnlyTheOutermost) {
  TProgressManager M;
  TRecorder R;
  M.SetOnProgress(TProgressEvent(&R, &TRecorder::Progress));
  // Read before the first bracket, since the cursor must return to whatever it was.
  const TCursor Before = GetScreenCursor();
  M.BeginProgress("Export");
  EXPECT_EQ(GetScreenCursor(), crHourGlass);
  M.SetProgress(42);
  M.BeginProgress("Inner");
  M.SetProgress(7);
  // At depth 2 both ways to set a percentage stay silent, so 7 and 8 are missing from Expected.
  M.DoProgress(nullptr, 8);
  EXPECT_EQ(M.GetDepth(), 2);
  M.EndProgress();
  EXPECT_EQ(M.GetDepth(), 1);
  EXPECT_EQ(GetScreenCursor(), crHourGlass);
  M.DoProgress(nullptr, 99);
  M.EndProgress();
  EXPECT_EQ(M.GetDepth(), 0);
  EXPECT_EQ(GetScreenCursor(), Before);
  M.EndProgress();  // unmatched: no report, depth stays 0
  EXPECT_EQ(M.GetDepth(), 0);

  const std::vector<TReport> Expected = {
      {psStart, 0, " Export... (0%)"},
      {psReport, 42, " Export... (42%)"},
      {psReport, 99, " Export... (99%)"},
      {psEnd, 100, " Export... (100%)"},
  };
  // A wrong count ends the test here, as the loop indexes Reports by the size of Expected.
  ASSERT_EQ(R.Reports.size(), Expected.size());
  for (size_t I = 0; I < Expected.size(); ++I) {
    EXPECT_EQ(R.Reports[I].State, Expected[I].State) << I;
    EXPECT_EQ(R.Reports[I].Percent, Expected[I].Percent) << I;
    EXPECT_EQ(R.Reports[I].Text, Expected[I].Text) << I;
  }
  EXPECT_EQ(R.LastSender, &M);
}

TEST(FracProgressTest, WithoutListenerNothingIsReported) {
  TProgressManager M;
  M.BeginProgress("Open");
  M.SetProgress(10);
  M.EndProgress();
  EXPECT_EQ(M.GetDepth(), 0);
  // The caption outlives its bracket.
  EXPECT_EQ(M.GetCaption(), "Open");
}

TEST(FracProgressTest, TheGlobalManager) {
  EXPECT_EQ(&ProgressManager(), &ProgressManager());
  EXPECT_EQ(ProgressManager().GetDepth(), 0);
}
