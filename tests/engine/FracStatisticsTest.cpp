/*
 * Checks how counts collected in a TComputeStatistics reach the totals of its TLayerStatistics,
 * which receive the differences at each merge. Merging depends on a clock, so the fixture installs
 * FakeTicks, which a test moves by hand; a test that adds pixels without moving it calls Merge
 * before it reads the layer's new counts. The stream tests cover the layer's resume record and the
 * compute payload, with their versions and with refused and truncated input.
 */
#include "engine/FracStatistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "platform/rtl/Classes.h"

namespace {

int32_t FakeTicks = 0;
int32_t ReadFakeTicks() { return FakeTicks; }

// Installs the test clock for one test.
class FracStatisticsTest : public testing::Test {
protected:
  void SetUp() override {
    // Set before a test creates its counters, so the 100 ms until a merge run from 1000.
    FakeTicks = 1000;
    FPrevious = SetStatisticsTickSource(&ReadFakeTicks);
  }
  // Without this, code run after the test would go on reading FakeTicks.
  void TearDown() override { SetStatisticsTickSource(FPrevious); }

private:
  TStatisticsTickSource FPrevious = nullptr;
};

void WriteInts(TStream& S, std::initializer_list<int32_t> Values) {
  for (int32_t V : Values) S.WriteValue(V);
}

// A compute payload: version, Done, Computed, Inside, MinSeen, MaxSeen and a
// histogram with Bucket0 in bucket 0.
void WritePayload(TStream& S, int32_t Version, int32_t Done, int32_t Computed, int32_t Inside, int32_t Bucket0) {
  // MinSeen and MaxSeen are fixed at 3 and 9. Bucket 0 is written here, so the loop starts at 1.
  WriteInts(S, {Version, Done, Computed, Inside, 3, 9, Bucket0});
  for (int32_t I = 1; I < HistogramSize; ++I) S.WriteValue(int32_t(0));
}

}  // namespace

TEST_F(FracStatisticsTest, ShiftAndBucketCount) {
  struct TCase {
    int32_t MaxIterations, Shift, BucketCount;
  };
  // Shift is the smallest that brings (MaxIterations - 1) shr Shift to 255 or less, and the result
  // is the bucket count. For 257, 256 shr 0 is too large, so the shift is 1 and the count 128.
  // Limits of 1 and below give no buckets.
  const TCase Cases[] = {{1000, 2, 249}, {256, 0, 255},     {257, 1, 128},          {100000, 9, 195},
                         {1, 0, 0},      {0, 0, 0},         {INT32_MIN, 0, 0},      {-5, 0, 0},
                         {2, 0, 1},      {INT32_MAX, 23, 255}};
  TLayerStatistics L;
  for (const TCase& C : Cases) {
    L.Reset(10, C.MaxIterations);
    EXPECT_EQ(L.GetShift(), C.Shift) << C.MaxIterations;
    EXPECT_EQ(L.GetBucketCount(), C.BucketCount) << C.MaxIterations;
  }
  L.Reset(10, 1000);
  EXPECT_EQ(L.BucketStart(0), 1);
  // The first count that falls into bucket 1 is (1 shl 2) + 1 = 5.
  EXPECT_EQ(L.BucketStart(1), 5);
}

TEST_F(FracStatisticsTest, CountingAndMerging) {
  TLayerStatistics L;
  L.Reset(100, 1000);
  EXPECT_EQ(L.GetProgress(), 0);
  TComputeStatistics C(&L);
  C.AddPixel(0);    // bucket 0, MinSeen stays "none"
  C.AddPixel(5);    // bucket (5 - 1) shr 2 = 1
  C.AddPixel(999);  // bucket 249
  C.AddPixel(1000);  // inside
  C.AddSolidPixel();
  C.AddGuessedPixel();
  C.AddCell();
  EXPECT_EQ(L.GetDone(), 0) << "no merge within 100 ms";
  C.Merge();
  // Seven calls raise Done, but just the four AddPixel calls raise Computed. The pixel at the
  // limit of 1000 is inside and leaves MaxSeen at 999.
  EXPECT_EQ(L.GetDone(), 7);
  EXPECT_EQ(L.GetComputed(), 4);
  EXPECT_EQ(L.GetInside(), 1);
  EXPECT_EQ(L.GetMinSeen(), 5);
  EXPECT_EQ(L.GetMaxSeen(), 999);
  EXPECT_EQ(L.GetBucket(0), 1);
  EXPECT_EQ(L.GetBucket(1), 1);
  // (999 - 1) shr 2 is 249, while the merged buckets are 0 to 248, so this count stays in C.
  EXPECT_EQ(L.GetBucket(249), 0) << "bucket BucketCount is not merged";
  EXPECT_EQ(C.GetBucket(249), 1);
  EXPECT_DOUBLE_EQ(L.GetProgress(), 0.07);
  // A second merge adds only what is new.
  C.AddPixel(5);
  C.Merge();
  EXPECT_EQ(L.GetDone(), 8);
  EXPECT_EQ(L.GetBucket(1), 2);
}

TEST_F(FracStatisticsTest, MergeSoon) {
  TLayerStatistics L;
  L.Reset(100, 1000);
  TComputeStatistics C(&L);
  FakeTicks = 1100;
  C.AddSolidPixel();
  EXPECT_EQ(L.GetDone(), 0) << "exactly 100 ms is not over";
  FakeTicks = 1101;
  C.AddSolidPixel();
  // At 101 ms the merge also brings over the pixel held back before.
  EXPECT_EQ(L.GetDone(), 2);
  FakeTicks = 1100;  // the tick count went back
  C.AddSolidPixel();
  EXPECT_EQ(L.GetDone(), 3);
  C.AddGuessedPixel();
  FakeTicks = 5000;
  C.AddGuessedPixel();
  EXPECT_EQ(L.GetDone(), 3) << "guessed pixels never merge";
}

TEST_F(FracStatisticsTest, SumsStopAtTotal) {
  TLayerStatistics L;
  L.Reset(3, 10);
  TComputeStatistics A(&L), B(&L);
  // Pixels at the limit of 10 count as inside. The two counters hold 2 each, and 2 + 2 = 4 is cut
  // to the total of 3 in all three sums.
  for (int I = 0; I < 2; ++I) A.AddPixel(10), B.AddPixel(10);
  A.Merge();
  B.Merge();
  EXPECT_EQ(L.GetDone(), 3);
  EXPECT_EQ(L.GetComputed(), 3);
  EXPECT_EQ(L.GetInside(), 3);
}

// A step of a pass retracted after a stop takes back what it counted, also
// when a merge came between; what was counted before its mark stays.
TEST_F(FracStatisticsTest, ARetractedStepTakesBackItsCounts) {
  TLayerStatistics L;
  L.Reset(100, 1000);
  TComputeStatistics C(&L);
  C.AddPixel(5);
  C.Mark();
  C.AddPixel(5);
  C.AddPixel(1000);
  // 200 ms have passed, so the next pixel merges while the step is still open. Retract must then
  // lower what the layer already holds, and the next Merge carries that over: 4 - 3 = 1.
  FakeTicks = 1200;
  C.AddSolidPixel();
  ASSERT_EQ(L.GetDone(), 4) << "merged within the step";
  C.Retract();
  C.Merge();
  EXPECT_EQ(L.GetDone(), 1);
  EXPECT_EQ(L.GetComputed(), 1);
  EXPECT_EQ(L.GetInside(), 0);
  EXPECT_EQ(L.GetBucket(1), 1);
  // A step that ended (the next one marked) is not retracted.
  C.Mark();
  C.AddCell();
  // This mark lies after the cell, so Retract finds nothing to undo and Done goes from 1 to 2.
  C.Mark();
  C.Retract();
  C.Merge();
  EXPECT_EQ(L.GetDone(), 2);
}

// Clearing the counts keeps what they are counted against.
TEST_F(FracStatisticsTest, ClearingTheCountsKeepsTotalAndBuckets) {
  TLayerStatistics L;
  L.Reset(100, 1000);
  TComputeStatistics C(&L);
  C.AddPixel(5);
  C.AddPixel(1000);
  C.Merge();
  L.ClearCounts();
  EXPECT_EQ(L.GetTotal(), 100);
  EXPECT_EQ(L.GetMaxIterations(), 1000);
  EXPECT_EQ(L.GetBucketCount(), 249);
  EXPECT_EQ(L.GetDone(), 0);
  EXPECT_EQ(L.GetComputed(), 0);
  EXPECT_EQ(L.GetInside(), 0);
  EXPECT_EQ(L.GetMinSeen(), 0);
  EXPECT_EQ(L.GetMaxSeen(), 0);
  EXPECT_EQ(L.GetBucket(1), 0);
}

// A crop sets Total and Done and keeps of the counts by iteration the share
// of the done pixels kept, rounded down, so that none outgrows the count it
// is part of; the extreme counts seen stay while a computed pixel is left.
TEST_F(FracStatisticsTest, CropKeepsTheKeptShareOfTheCounts) {
  struct TCase {
    const char* Name;
    int32_t Total, Done;
    int32_t Computed, Inside, Bucket1, Bucket2, MinSeen, MaxSeen;
  };
  // Before: 50 done, 41 computed, 7 inside, 21 in bucket 1, 13 in bucket 2.
  const TCase Cases[] = {
      {"two fifths", 30, 20, 16, 2, 8, 5, 5, 12},
      {"all of it", 100, 50, 41, 7, 21, 13, 5, 12},
      {"more done than before, at most the total", 60, 75, 49, 8, 25, 15, 5, 12},
      {"nothing done", 30, 0, 0, 0, 0, 0, 0, 0},
      {"nothing left", 0, 0, 0, 0, 0, 0, 0, 0},
      {"one in fifty: no computed pixel left", 10, 1, 0, 0, 0, 0, 0, 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TLayerStatistics L;
    L.Reset(100, 1000);
    TComputeStatistics C(&L);
    for (int32_t I = 0; I < 21; ++I) C.AddPixel(5);   // bucket 1
    for (int32_t I = 0; I < 13; ++I) C.AddPixel(12);  // bucket 2
    for (int32_t I = 0; I < 7; ++I) C.AddPixel(1000);
    for (int32_t I = 0; I < 9; ++I) C.AddSolidPixel();
    C.Merge();
    ASSERT_EQ(L.GetDone(), 50);
    L.Crop(Case.Total, Case.Done);
    EXPECT_EQ(L.GetTotal(), Case.Total);
    EXPECT_EQ(L.GetDone(), std::min(Case.Done, Case.Total));
    EXPECT_EQ(L.GetComputed(), Case.Computed);
    EXPECT_EQ(L.GetInside(), Case.Inside);
    EXPECT_EQ(L.GetBucket(1), Case.Bucket1);
    EXPECT_EQ(L.GetBucket(2), Case.Bucket2);
    EXPECT_EQ(L.GetMinSeen(), Case.MinSeen);
    EXPECT_EQ(L.GetMaxSeen(), Case.MaxSeen);
    EXPECT_EQ(L.GetMaxIterations(), 1000);
  }
}

TEST_F(FracStatisticsTest, DisabledCountsOnlyCells) {
  TLayerStatistics L;
  L.Reset(100, 10);
  L.SetDisabled(true);
  TComputeStatistics C(&L);
  C.AddPixel(3);
  C.AddSolidPixel();
  C.AddGuessedPixel();
  C.AddCell();
  C.Merge();
  // The 1 comes from AddCell; the three pixel calls leave no trace.
  EXPECT_EQ(L.GetDone(), 1);
  EXPECT_EQ(L.GetComputed(), 0);
  EXPECT_EQ(L.GetBucket(1), 0);
}

TEST_F(FracStatisticsTest, LayerRecordRoundTripAndVersions) {
  TLayerStatistics L;
  L.Reset(500, 1000);
  TComputeStatistics C(&L);
  for (int32_t I = 1; I <= 40; ++I) C.AddPixel(I * 20);
  C.Merge();
  TMemoryStream S;
  L.SaveResumeState(S);
  ASSERT_EQ(S.GetSize(), LayerStatisticsRecordSize);
  // The record begins with version, Total, MaxIterations and Done, in this order.
  S.SetPosition(0);
  EXPECT_EQ(S.ReadValue<int32_t>(), 1);
  EXPECT_EQ(S.ReadValue<int32_t>(), 500);
  EXPECT_EQ(S.ReadValue<int32_t>(), 1000);
  EXPECT_EQ(S.ReadValue<int32_t>(), 40);

  TLayerStatistics R;
  S.SetPosition(0);
  R.LoadResumeState(S);
  EXPECT_EQ(S.GetPosition(), LayerStatisticsRecordSize);
  EXPECT_EQ(R.GetTotal(), 500);
  EXPECT_EQ(R.GetDone(), 40);
  EXPECT_EQ(R.GetMinSeen(), 20);
  EXPECT_EQ(R.GetMaxSeen(), 800);
  EXPECT_EQ(R.GetShift(), 2);
  EXPECT_EQ(R.GetBucketCount(), 249);
  for (int32_t I = 0; I < HistogramSize; ++I) EXPECT_EQ(R.GetBucket(I), L.GetBucket(I)) << I;

  // Version 0 has no MinSeen and MaxSeen.
  TMemoryStream V0;
  // Seven values and 255 more buckets make 262 values of 4 bytes, or 1048. R still holds the first
  // record, so the zero extremes below show that loading clears what version 0 lacks.
  WriteInts(V0, {0, 7, 256, 5, 4, 1, 42});
  for (int32_t I = 1; I < HistogramSize; ++I) V0.WriteValue(int32_t(I));
  ASSERT_EQ(V0.GetSize(), 1048);
  V0.SetPosition(0);
  R.LoadResumeState(V0);
  EXPECT_EQ(V0.GetPosition(), 1048);
  EXPECT_EQ(R.GetTotal(), 7);
  EXPECT_EQ(R.GetMaxIterations(), 256);
  EXPECT_EQ(R.GetMinSeen(), 0);
  EXPECT_EQ(R.GetMaxSeen(), 0);
  EXPECT_EQ(R.GetBucket(0), 42);
  EXPECT_EQ(R.GetBucket(255), 255);
  // The shift follows the loaded limit: 2 for 1000, now 0 for 256.
  EXPECT_EQ(R.GetShift(), 0);
}

TEST_F(FracStatisticsTest, BadLayerRecordsChangeNothing) {
  TLayerStatistics L;
  L.Reset(10, 100);
  for (int32_t Version : {2, -1, INT32_MAX}) {
    TMemoryStream S;
    // The rest of the record is complete, so the version alone causes the refusal.
    WriteInts(S, {Version, 1, 2, 3, 4, 5, 6, 7});
    for (int32_t I = 0; I < HistogramSize; ++I) S.WriteValue(int32_t(1));
    S.SetPosition(0);
    try {
      L.LoadResumeState(S);
      FAIL() << Version;
    } catch (const EResumeStateError& E) {
      EXPECT_STREQ(E.what(), "Invalid resume state");
    }
    EXPECT_EQ(L.GetTotal(), 10);
  }
  TMemoryStream Short;
  // Total 99 comes before the point where the data ends. A load that stored fields while reading
  // would leave 99 in the layer.
  WriteInts(Short, {1, 99, 99, 99});
  Short.SetPosition(0);
  EXPECT_THROW(L.LoadResumeState(Short), EReadError);
  EXPECT_EQ(L.GetTotal(), 10);
  EXPECT_EQ(L.GetMaxIterations(), 100);
}

TEST_F(FracStatisticsTest, ComputePayload) {
  TLayerStatistics L;
  L.Reset(1000, 100);
  TComputeStatistics Server(&L);
  for (int I = 0; I < 5; ++I) Server.AddPixel(3);
  TMemoryStream S;
  // The payload is taken from the counter itself: Server has not merged, yet its Done of 5 is
  // written.
  Server.SaveToStream(S);
  ASSERT_EQ(S.GetSize(), ComputeStatisticsPayloadSize);
  S.SetPosition(0);
  EXPECT_EQ(S.ReadValue<int32_t>(), 0);
  EXPECT_EQ(S.ReadValue<int32_t>(), 5);

  TLayerStatistics Client;
  Client.Reset(1000, 100);
  TComputeStatistics C(&Client);
  S.SetPosition(0);
  EXPECT_TRUE(C.LoadFromStreamFirst(S));
  EXPECT_EQ(Client.GetDone(), 5);
  // A limit of 100 needs no shift, so 3 iterations fall into bucket 3 - 1 = 2.
  EXPECT_EQ(Client.GetBucket(2), 5);
  EXPECT_EQ(Client.GetMinSeen(), 3);

  // Newer totals add exactly the new work; version 1 is read too.
  TMemoryStream Newer;
  // A payload carries running totals, not increments. The layer gets 700 - 5 = 695 more done, and
  // bucket 2 changes by 0 - 5, back to 0.
  WritePayload(Newer, 1, 700, 600, 100, 8);
  Newer.SetPosition(0);
  EXPECT_TRUE(C.LoadFromStream(Newer));
  EXPECT_EQ(Client.GetDone(), 700);
  EXPECT_EQ(Client.GetComputed(), 600);
  EXPECT_EQ(Client.GetInside(), 100);
  EXPECT_EQ(Client.GetBucket(0), 8);
  EXPECT_EQ(Client.GetBucket(2), 0);
  EXPECT_EQ(Client.GetMaxSeen(), 9);

  // An older payload is refused: nothing changes, the stream stays after Done.
  TMemoryStream Stale;
  WritePayload(Stale, 0, 500, 1, 1, 1);
  Stale.SetPosition(0);
  // Done 500 is below the 700 held. This is decided after two values of 4 bytes, so the rest of
  // the payload is still unread.
  EXPECT_FALSE(C.LoadFromStream(Stale));
  EXPECT_EQ(Stale.GetPosition(), 8);
  EXPECT_EQ(C.GetDone(), 700);
  EXPECT_EQ(Client.GetDone(), 700);
  EXPECT_EQ(Client.GetBucket(0), 8);

  // The first payload of a piece is always applied.
  Stale.SetPosition(0);
  // The first load does not compare Done, so the counter may fall from 700 to 500.
  EXPECT_TRUE(C.LoadFromStreamFirst(Stale));
  EXPECT_EQ(C.GetDone(), 500);

  for (int32_t Version : {2, -1}) {
    TMemoryStream Bad;
    // Done 900 is above the 500 held, so the payload is not refused as old; the version is what
    // fails.
    WritePayload(Bad, Version, 900, 1, 1, 1);
    Bad.SetPosition(0);
    EXPECT_THROW(C.LoadFromStreamFirst(Bad), EResumeStateError);
    EXPECT_EQ(C.GetDone(), 500) << "nothing changed";
  }
  TMemoryStream Short;
  // Done 900 passes the comparison, then the data ends before the histogram. Done must still be
  // 500, so nothing may be stored until the whole payload is read.
  WriteInts(Short, {0, 900, 1});
  Short.SetPosition(0);
  EXPECT_THROW(C.LoadFromStream(Short), EReadError);
  EXPECT_EQ(C.GetDone(), 500);
  EXPECT_EQ(C.GetComputed(), 1);
}

// Iteration counts anywhere in the 32-bit range land inside the histogram.
TEST_F(FracStatisticsTest, ExtremeIterationCounts) {
  TLayerStatistics L;
  for (int32_t Max : {INT32_MAX, INT32_MIN, 0, 1, 2, 257}) {
    // The largest possible total keeps the cap on Done out of the way.
    L.Reset(INT32_MAX, Max);
    TComputeStatistics C(&L);
    // Max - 1 would overflow for INT32_MIN, so Max is used twice there. The list thus has ten
    // entries for each limit, which is the Done expected below.
    for (int32_t It : {INT32_MIN, -1, 0, 1, 2, 256, 257, Max == INT32_MIN ? Max : Max - 1, Max, INT32_MAX})
      C.AddPixel(It);
    C.Merge();
    EXPECT_EQ(L.GetDone(), 10) << Max;
  }
}
