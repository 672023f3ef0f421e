// Reference points: the master list's capacity and eviction, the views'
// order, and threads sharing one master list.

#include "compiler/CompGeneralRefPoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <thread>

#include "general/HugeMath.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

constexpr uint64_t GiB = uint64_t(1) << 30;

uint64_t EightGiB() { return 8 * GiB; }

// Installs a fixed physical memory size for the test's lifetime.
class TMemorySize {
public:
  explicit TMemorySize(TPhysicalMemorySizeSource Source) : FPrevious(SetPhysicalMemorySizeSource(Source)) {}
  ~TMemorySize() { SetPhysicalMemorySizeSource(FPrevious); }
  TMemorySize(const TMemorySize&) = delete;
  TMemorySize& operator=(const TMemorySize&) = delete;

private:
  TPhysicalMemorySizeSource FPrevious;
};

std::unique_ptr<THugeRefPoint> NewPoint(int32_t Tag = 0) {
  auto Point = std::make_unique<THugeRefPoint>();
  Point->OrbitLength = Tag;
  return Point;
}

// A master list of Count points that nobody holds any more.
void FillUnheld(THugeMasterRefPointList& Master, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) {
    const int32_t Index = Master.Add(NewPoint(I));
    Master.Release(Index);
  }
}

TEST(CompGeneralRefPointsTest, CapacityFollowsThePhysicalMemory) {
  TMemorySize Memory(EightGiB);
  struct TRow {
    TFloatPrecision Precision;
    int64_t Entries;
    int32_t Capacity;
  };
  // A quarter of 8 GiB over 16 bytes per double complex entry; 32 per
  // extended one.
  const TRow Rows[] = {{fpDouble, 100000, 64},     {fpDouble, 10000000, 13}, {fpExtended, 10000000, 6},
                       {fpDouble, int64_t(1) << 31, 1}, {fpDouble, 2147483647, 1}, {fpDouble, 1, 64},
                       {fpExtended, int64_t(1) << 40, 1}};
  for (const TRow& Row : Rows) {
    SCOPED_TRACE(Row.Entries);
    TFloatConfiguration Configuration;
    Configuration.SetPrecision(Row.Precision);
    THugeMasterRefPointList Master;
    Master.SetCapacity(Row.Entries, &Configuration);
    EXPECT_EQ(Master.GetCapacity(), Row.Capacity);
  }
  EXPECT_EQ(GetOrbitSize(8, int64_t(1) << 31), int64_t(1) << 35);
}

TEST(CompGeneralRefPointsTest, SetCapacityResetsTheAddCount) {
  TMemorySize Memory(EightGiB);
  TFloatConfiguration Configuration;
  THugeMasterRefPointList Master;
  EXPECT_EQ(Master.GetCapacity(), 64);
  FillUnheld(Master, 3);
  EXPECT_EQ(Master.GetAddCount(), 3);
  Master.SetCapacity(10000000, &Configuration);
  EXPECT_EQ(Master.GetAddCount(), 0);
  EXPECT_EQ(Master.GetCount(), 3) << "the points stay";
}

TEST(CompGeneralRefPointsTest, AddAppendsWhileEveryPointIsHeld) {
  THugeMasterRefPointList Master;
  for (int32_t I = 0; I < 64; ++I) EXPECT_EQ(Master.Add(NewPoint(I)), I);
  EXPECT_EQ(Master.Add(NewPoint(64)), 64);
  EXPECT_EQ(Master.GetCount(), 65);
  // Only the first Capacity points are candidates: an unheld point beyond
  // them is not replaced.
  Master.Release(64);
  EXPECT_EQ(Master.Add(NewPoint(65)), 65);
}

TEST(CompGeneralRefPointsTest, AddReplacesTheLeastUsedUnheldPoint) {
  struct TRow {
    int32_t UseOf3, UseOf7, Replaced;
  };
  for (const TRow& Row : {TRow{5, 2, 7}, TRow{2, 5, 3}, TRow{4, 4, 3}}) {
    SCOPED_TRACE(Row.Replaced);
    THugeMasterRefPointList Master;
    for (int32_t I = 0; I < 64; ++I) Master.Add(NewPoint(I));
    for (int32_t I = 0; I < Row.UseOf3; ++I) Master.Touch(3);
    for (int32_t I = 0; I < Row.UseOf7; ++I) Master.Touch(7);
    Master.Touch(5);  // held, so never a candidate whatever its use
    Master.Release(3);
    Master.Release(7);
    EXPECT_EQ(Master.Add(NewPoint(100)), Row.Replaced);
    EXPECT_EQ(Master.GetCount(), 64);
    const THugeRefPoint* New = Master.GetPoint(Row.Replaced);
    EXPECT_EQ(New->OrbitLength, 100);
    EXPECT_EQ(New->UserCount, 1);
    EXPECT_EQ(New->UseCount, 0);
  }
}

TEST(CompGeneralRefPointsTest, AcquireMovesTheHoldAndKeepsItOnTheSamePoint) {
  THugeMasterRefPointList Master;
  FillUnheld(Master, 2);
  EXPECT_EQ(Master.Acquire(0, -1)->UserCount, 1);
  EXPECT_EQ(Master.Acquire(1, 0)->UserCount, 1);
  EXPECT_EQ(Master.GetPoint(0)->UserCount, 0);
  EXPECT_EQ(Master.Acquire(1, 1)->UserCount, 1);
}

// The order of a view as a list of orbit tags, walked from First.
std::vector<int32_t> Walk(THugeRefPointList& View) {
  std::vector<int32_t> Tags;
  for (THugeRefPoint* Point = View.First(); Point != nullptr; Point = View.Next()) Tags.push_back(Point->OrbitLength);
  return Tags;
}

TEST(CompGeneralRefPointsTest, ANewViewLinksEveryPointOfTheMaster) {
  THugeMasterRefPointList Master;
  THugeRefPointList View;
  View.SetMaster(&Master);
  EXPECT_EQ(View.First(), nullptr);
  FillUnheld(Master, 5);
  THugeRefPoint* First = View.First();
  ASSERT_NE(First, nullptr);
  EXPECT_EQ(First->OrbitLength, 0);
  EXPECT_EQ(First->UserCount, 1);
  EXPECT_EQ(View.GetCount(), 5);
  View.Reset();
  EXPECT_EQ(Walk(View), (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

TEST(CompGeneralRefPointsTest, AWalkEndsOnItsLastNodeWhichFirstMovesToTheFront) {
  THugeMasterRefPointList Master;
  FillUnheld(Master, 4);
  THugeRefPointList View;
  View.SetMaster(&Master);
  ASSERT_NE(View.First(), nullptr);
  ASSERT_NE(View.Next(), nullptr);
  ASSERT_NE(View.Next(), nullptr);  // on point 2
  EXPECT_EQ(Master.GetPoint(1)->UserCount, 0) << "the hold moves along the walk";
  EXPECT_EQ(Master.GetPoint(2)->UserCount, 1);
  // The first choice is the node the walk ended on, and the hold stays on it.
  THugeRefPoint* Front = View.First();
  EXPECT_EQ(Front->OrbitLength, 2);
  EXPECT_EQ(Front->UserCount, 1);
  EXPECT_EQ(Front->UseCount, 1);
  // Walk to the end: the view keeps its last node.
  EXPECT_EQ(View.Next()->OrbitLength, 0);
  EXPECT_EQ(View.Next()->OrbitLength, 1);
  EXPECT_EQ(View.Next()->OrbitLength, 3);
  EXPECT_EQ(View.Next(), nullptr);
  EXPECT_EQ(View.Next(), nullptr);
  EXPECT_EQ(Master.GetPoint(3)->UserCount, 1);
  EXPECT_EQ(Walk(View), (std::vector<int32_t>{3, 2, 0, 1}));
  View.Reset();
  for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(Master.GetPoint(I)->UserCount, 0) << I;
}

TEST(CompGeneralRefPointsTest, ANewPointBecomesTheCurrentNode) {
  THugeMasterRefPointList Master;
  FillUnheld(Master, 3);
  THugeRefPointList View;
  View.SetMaster(&Master);
  ASSERT_NE(View.First(), nullptr);
  ASSERT_NE(View.Next(), nullptr);  // holds point 1
  // Appended: the new point leads the view, which holds it instead of point 1.
  View.Add(NewPoint(10));
  EXPECT_EQ(View.GetCount(), 4);
  EXPECT_EQ(View.GetHead(), 3);
  EXPECT_EQ(Master.GetPoint(1)->UserCount, 0);
  EXPECT_EQ(Master.GetPoint(3)->UserCount, 1);
  EXPECT_EQ(View.Next()->OrbitLength, 0);
  EXPECT_EQ(Walk(View), (std::vector<int32_t>{0, 10, 1, 2}));
}

TEST(CompGeneralRefPointsTest, AReplacingPointTakesItsSlotInTheViewsOrder) {
  TMemorySize Memory([]() -> uint64_t { return 4 * 3 * GetOrbitSize(8, 1000); });
  TFloatConfiguration Configuration;
  THugeMasterRefPointList Master;
  Master.SetCapacity(1000, &Configuration);
  ASSERT_EQ(Master.GetCapacity(), 3);
  FillUnheld(Master, 3);
  THugeRefPointList View;
  View.SetMaster(&Master);
  ASSERT_NE(View.First(), nullptr);  // holds point 0
  Master.GetPoint(0)->UseCount = 2;
  Master.GetPoint(2)->UseCount = 1;
  // The view lets go of point 0 first; point 1 is then the least used unheld
  // one, and the new point takes its place as the current node, after 0.
  View.Add(NewPoint(10));
  EXPECT_EQ(Master.GetCount(), 3);
  EXPECT_EQ(Master.GetPoint(1)->OrbitLength, 10);
  EXPECT_EQ(Master.GetPoint(0)->UserCount, 0);
  EXPECT_EQ(Master.GetPoint(1)->UserCount, 1);
  EXPECT_EQ(View.Next()->OrbitLength, 2);
  EXPECT_EQ(Walk(View), (std::vector<int32_t>{2, 0, 10}));
  // Replacing the head of a view that starts afresh: the new point is the
  // head and the current node.
  View.Reset();
  Master.GetPoint(0)->UseCount = 0;
  Master.GetPoint(1)->UseCount = 5;
  Master.GetPoint(2)->UseCount = 5;
  View.Add(NewPoint(20));
  EXPECT_EQ(Master.GetPoint(0)->OrbitLength, 20);
  EXPECT_EQ(Master.GetPoint(0)->UserCount, 1);
  EXPECT_EQ(View.GetHead(), 0);
  EXPECT_EQ(View.Next()->OrbitLength, 10);
}

TEST(CompGeneralRefPointsTest, AWalkAtItsEndPicksUpPointsOfOtherViews) {
  THugeMasterRefPointList Master;
  FillUnheld(Master, 1);
  THugeRefPointList A, B;
  A.SetMaster(&Master);
  B.SetMaster(&Master);
  ASSERT_NE(A.First(), nullptr);
  EXPECT_EQ(A.Next(), nullptr);
  B.Add(NewPoint(7));
  EXPECT_EQ(A.Next()->OrbitLength, 7);
  EXPECT_EQ(Master.GetPoint(1)->UserCount, 2);
  A.Reset();
  B.Reset();
  EXPECT_EQ(Master.GetPoint(0)->UserCount, 0);
  EXPECT_EQ(Master.GetPoint(1)->UserCount, 0);
}

TEST(CompGeneralRefPointsTest, CreateRefPointCopiesThePixelAndSizesTheOrbit) {
  TFloatConfiguration Configuration;
  Configuration.SetPrecision(fpHuge);
  Configuration.SetDigits(30);
  TCommonFractalVars* Vars = CreateFractalVars(&Configuration);
  auto& Huge = *reinterpret_cast<THugeFractalVars*>(Vars);
  ASSERT_NE(Huge.RefPoints, nullptr);
  Huge.HugePixel[0]->SetText("0.25");
  Huge.HugePixel[1]->SetText("-1.5");
  Vars->MaxIterations = 100;
  for (const TFloatPrecision Precision : {fpDouble, fpExtended}) {
    Vars->PerturbationPrecision = Precision;
    const std::unique_ptr<THugeRefPoint> Point = THugeRefPointList::CreateRefPoint(Vars);
    EXPECT_TRUE(Point->X->IsEqual(*Huge.HugePixel[0]));
    EXPECT_TRUE(Point->Y->IsEqual(*Huge.HugePixel[1]));
    EXPECT_EQ(Point->OrbitLength, 0);
    EXPECT_EQ(Point->UserCount, 1);
    EXPECT_EQ(Point->UseCount, 0);
    EXPECT_EQ(Point->Series.Terms, 0);
    // 101 complex entries, zero-filled up to the last byte.
    const size_t Size = static_cast<size_t>(GetOrbitSize(GetPrecisionValueSize(Precision), 101));
    const auto* Orbit = static_cast<const uint8_t*>(Point->Orbit.get());
    ASSERT_NE(Orbit, nullptr);
    EXPECT_EQ(Orbit[0], 0);
    EXPECT_EQ(Orbit[Size - 1], 0);
  }
  DestroyFractalVars(Vars);
}

// Eight threads, each with its own view, walk and add on one master list
// whose capacity forces evictions. A point is read only while held; at the
// end no view holds anything.
TEST(CompGeneralRefPointsTest, ThreadsShareTheMasterList) {
  TMemorySize Memory([]() -> uint64_t { return 4 * 5 * GetOrbitSize(8, 1000); });
  TFloatConfiguration Configuration;
  THugeMasterRefPointList Master;
  Master.SetCapacity(1000, &Configuration);
  ASSERT_EQ(Master.GetCapacity(), 5);
  const TTestSeed Seed;
  constexpr int32_t ThreadCount = 8;
  constexpr int32_t Rounds = 2000;
  std::vector<int32_t> Adds(ThreadCount, 0);
  std::vector<std::thread> Threads;
  for (int32_t T = 0; T < ThreadCount; ++T) {
    Threads.emplace_back([&, T] {
      std::mt19937 Rng(Seed + static_cast<uint32_t>(T));
      THugeRefPointList View;
      View.SetMaster(&Master);
      for (int32_t Round = 0; Round < Rounds; ++Round) {
        int32_t Steps = static_cast<int32_t>(Rng() % 6);
        for (THugeRefPoint* Point = View.First(); Point != nullptr && Steps-- > 0; Point = View.Next()) {
          // Written by its maker before it was added; a held point is alive.
          if (Point->Series.Terms != Point->OrbitLength) std::abort();
        }
        if (Rng() % 3 == 0) {
          auto Point = NewPoint(Round);
          Point->Series.Terms = Round;
          View.Add(std::move(Point));
          ++Adds[T];
        }
      }
      View.Reset();
    });
  }
  for (std::thread& Thread : Threads) Thread.join();
  int32_t Total = 0;
  for (const int32_t N : Adds) Total += N;
  EXPECT_EQ(Master.GetAddCount(), Total);
  EXPECT_GE(Master.GetCount(), 5);
  for (int32_t I = 0; I < Master.GetCount(); ++I) EXPECT_EQ(Master.GetPoint(I)->UserCount, 0) << I;
}

}  // namespace
