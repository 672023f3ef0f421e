/*
 * Checks how a list of changed rectangles merges, hands over and refills what is added to it, and
 * how a set of anti-aliasing settings is copied. The list tests add rectangles to a
 * TUpdateRectList and compare what a take returns, order included, with results worked out by
 * hand. A list built on another one also passes its additions up to it, and a TUpdateRect built on
 * a list holds a current rectangle that comes back with each take while it is set. One test drives
 * this chain from several threads at once.
 */
#include "engine/FracComputeRects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Taking removes what was pending, so the order and number of Take calls in a test are part of
// what it checks.
std::vector<TRect> Take(TUpdateRectList& List) {
  std::unique_ptr<TRect[]> Rects;
  int32_t Count = -1;
  List.TakeRects(Rects, Count);
  std::vector<TRect> Result;
  if (Count > 0) {
    EXPECT_NE(Rects, nullptr);
    Result.assign(Rects.get(), Rects.get() + Count);
  }
  return Result;
}

}  // namespace

// The list holds four rectangles, so the fifth must be united with one of them. Its union with the
// last covers 110 x 110 = 12100, against 110 x 210 = 23100 with the second or third and 210 x 210
// = 44100 with the first.
TEST(UpdateRectListTest, FiveFarApartKeepFourWithTheNearestPairUnited) {
  TUpdateRectList List;
  List.AddRect(Rect(0, 0, 10, 10));
  List.AddRect(Rect(100, 0, 110, 10));
  List.AddRect(Rect(0, 100, 10, 110));
  List.AddRect(Rect(100, 100, 110, 110));
  EXPECT_EQ(List.GetCount(), 4);
  List.AddRect(Rect(200, 200, 210, 210));
  const std::vector<TRect> Expected{Rect(0, 0, 10, 10), Rect(100, 0, 110, 10), Rect(0, 100, 10, 110),
                                    Rect(100, 100, 210, 210)};
  EXPECT_EQ(Take(List), Expected);
}

TEST(UpdateRectListTest, MergeRuleCases) {
  struct TCase {
    const char* Name;
    std::vector<TRect> Added;
    std::vector<TRect> Expected;
  };
  // Two rectangles merge when their areas add up to at least the area of their union. Shifted by
  // 2, they give 100 + 100 against 120 and merge; shifted by 5 both ways, they give 200 against 15
  // x 15 = 225 and stay apart. In the tie, the fifth makes a union of 30 x 10 with both the first
  // and the second, and the first wins. In the last case the widths pass the 32-bit range and the
  // areas the signed 64-bit one.
  const TCase Cases[] = {
      {"inside a stored one changes nothing", {Rect(0, 0, 50, 50), Rect(10, 10, 20, 20)}, {Rect(0, 0, 50, 50)}},
      {"adjacent rows merge (areas equal the union's)",
       {Rect(0, 0, 10, 1), Rect(0, 1, 10, 2)},
       {Rect(0, 0, 10, 2)}},
      {"mostly overlapping rectangles merge", {Rect(0, 0, 10, 10), Rect(2, 0, 12, 10)}, {Rect(0, 0, 12, 10)}},
      {"rectangles whose areas are smaller than their union's stay apart",
       {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)},
       {Rect(0, 0, 10, 10), Rect(5, 5, 15, 15)}},
      {"separate rectangles stay apart", {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)},
       {Rect(0, 0, 10, 10), Rect(20, 0, 30, 10)}},
      {"empty and inverted rectangles are ignored",
       {Rect(5, 5, 5, 10), Rect(5, 5, 10, 5), Rect(10, 10, 0, 0), Rect(0, 0, 4, 4)},
       {Rect(0, 0, 4, 4)}},
      {"the first of equal unions takes the fifth",
       {Rect(0, 0, 10, 10), Rect(40, 0, 50, 10), Rect(0, 100, 10, 110), Rect(40, 100, 50, 110),
        Rect(20, 0, 30, 10)},
       {Rect(0, 0, 30, 10), Rect(40, 0, 50, 10), Rect(0, 100, 10, 110), Rect(40, 100, 50, 110)}},
      {"coordinates near the ends of the range",
       {Rect(-2000000000, -2000000000, 2000000000, 2000000000), Rect(0, 0, 1, 1),
        Rect(-2147483647 - 1, -2000000000, 2147483647, 2000000000)},
       {Rect(-2147483647 - 1, -2000000000, 2147483647, 2000000000)}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TUpdateRectList List;
    for (const TRect& R : Case.Added) List.AddRect(R);
    EXPECT_EQ(Take(List), Case.Expected);
  }
}

TEST(UpdateRectListTest, TakeRectsHandsOverTheBlockAndEmptiesTheList) {
  TUpdateRectList List;
  std::unique_ptr<TRect[]> Rects;
  // A count that no take can return, so the 0 expected below must have been written by the call.
  int32_t Count = -1;
  List.TakeRects(Rects, Count);
  EXPECT_EQ(Rects, nullptr);
  EXPECT_EQ(Count, 0);

  List.AddRect(Rect(1, 2, 3, 4));
  List.TakeRects(Rects, Count);
  ASSERT_NE(Rects, nullptr);
  EXPECT_EQ(Count, 1);
  EXPECT_EQ(Rects[0], Rect(1, 2, 3, 4));
  EXPECT_EQ(List.GetCount(), 0);
  // The caller owns the block now; the list starts a new one.
  List.AddRect(Rect(5, 6, 7, 8));
  // Adding to the list after a take must not write into the block already handed over.
  EXPECT_EQ(Rects[0], Rect(1, 2, 3, 4));
  EXPECT_EQ(Take(List), std::vector<TRect>{Rect(5, 6, 7, 8)});
}

TEST(UpdateRectListTest, ALayerListAddsToItsDocumentListToo) {
  TUpdateRectList Document;
  TUpdateRectList Layer1(&Document);
  TUpdateRectList Layer2(&Document);
  Layer1.AddRect(Rect(0, 0, 10, 10));
  Layer2.AddRect(Rect(100, 0, 110, 10));
  // An empty rectangle must reach neither the layer list nor the document list.
  Layer2.AddRect(Rect(0, 0, 0, 10));
  EXPECT_EQ(Take(Layer1), std::vector<TRect>{Rect(0, 0, 10, 10)});
  EXPECT_EQ(Take(Layer2), std::vector<TRect>{Rect(100, 0, 110, 10)});
  // Taking from the layers has not emptied the document list, which keeps its own pending
  // rectangles.
  EXPECT_EQ(Take(Document), (std::vector<TRect>{Rect(0, 0, 10, 10), Rect(100, 0, 110, 10)}));
  // Nothing reaches a layer from the document.
  Document.AddRect(Rect(0, 0, 5, 5));
  EXPECT_TRUE(Take(Layer1).empty());
}

TEST(UpdateRectTest, RowsInProgressComeBackWithEveryTake) {
  TUpdateRectList Document;
  TUpdateRectList Layer(&Document);
  TUpdateRect Rows(&Layer);
  Rows.SetRect(Rect(0, 8, 64, 12));
  EXPECT_EQ(Rows.GetRect(), Rect(0, 8, 64, 12));
  EXPECT_EQ(Take(Layer), std::vector<TRect>{Rect(0, 8, 64, 12)});
  // Nothing was added since: the list still answers the rows in progress,
  // on the layer list and, through the chain, on the document's.
  EXPECT_EQ(Take(Layer), std::vector<TRect>{Rect(0, 8, 64, 12)});
  EXPECT_EQ(Take(Document), std::vector<TRect>{Rect(0, 8, 64, 12)});
  EXPECT_EQ(Take(Document), std::vector<TRect>{Rect(0, 8, 64, 12)});

  Rows.Clear();
  EXPECT_EQ(Rows.GetRect(), TRect{});
  // The take before Clear had already put the rows back as pending, so they come out one last
  // time. Only the take after that finds nothing.
  EXPECT_EQ(Take(Layer), std::vector<TRect>{Rect(0, 8, 64, 12)});
  EXPECT_TRUE(Take(Layer).empty());
  EXPECT_EQ(Take(Document), std::vector<TRect>{Rect(0, 8, 64, 12)});
  EXPECT_TRUE(Take(Document).empty());
}

TEST(UpdateRectTest, AddToListKeepsItsOwnRect) {
  TUpdateRectList Document;
  TUpdateRectList Layer(&Document);
  TUpdateRect Rows(&Layer);
  Rows.SetRect(Rect(0, 0, 10, 1));
  Rows.AddToList(Rect(0, 50, 10, 60));
  EXPECT_EQ(Rows.GetRect(), Rect(0, 0, 10, 1));
  // The areas 10 and 100 are far below the union's 10 x 60 = 600, so the two rectangles stay
  // separate.
  const std::vector<TRect> Expected{Rect(0, 0, 10, 1), Rect(0, 50, 10, 60)};
  EXPECT_EQ(Take(Layer), Expected);
  EXPECT_EQ(Take(Document), Expected);
  // The rectangle given to AddToList is reported once, while the one set by SetRect comes back.
  EXPECT_EQ(Take(Layer), std::vector<TRect>{Rect(0, 0, 10, 1)});
}

TEST(UpdateRectTest, ADestroyedUpdateRectIsNoLongerTaken) {
  TUpdateRectList Document;
  TUpdateRectList Layer(&Document);
  auto Rows1 = std::make_unique<TUpdateRect>(&Layer);
  TUpdateRect Rows2(&Layer);
  Rows1->SetRect(Rect(0, 0, 10, 1));
  Rows2.SetRect(Rect(0, 100, 10, 101));
  Rows1.reset();
  // The rows re-added by an earlier take are still there once.
  Take(Layer);
  // These first takes are discarded because SetRect had already added the first row to both lists
  // before its owner was destroyed. Only the second takes show which rows are still being put
  // back.
  Take(Document);
  EXPECT_EQ(Take(Layer), std::vector<TRect>{Rect(0, 100, 10, 101)});
  EXPECT_EQ(Take(Document), std::vector<TRect>{Rect(0, 100, 10, 101)});
}

TEST(UpdateRectTest, WorkersSetRowsWhileTheDisplayTakes) {
  TUpdateRectList Document;
  TUpdateRectList Layer(&Document);
  std::atomic<bool> Done{false};
  std::vector<std::thread> Workers;
  for (int32_t W = 0; W < 2; ++W) {
    Workers.emplace_back([&, W] {
      TUpdateRect Rows(&Layer);
      // Each worker keeps to its own columns, 0 to 50 or 100 to 150, and moves down one row at a
      // time.
      for (int32_t Y = 0; Y < 2000; ++Y) Rows.SetRect(Rect(W * 100, Y, W * 100 + 50, Y + 1));
      Rows.Clear();
    });
  }
  std::thread Display([&] {
    while (!Done.load()) {
      // A rectangle read while half written could come out empty or inverted, which this would
      // catch.
      for (const TRect& R : Take(Document)) EXPECT_TRUE(R.Right > R.Left && R.Bottom > R.Top);
      Take(Layer);
    }
  });
  // The workers are joined before Done is set, so the display thread keeps taking for as long as
  // rows are being set.
  for (std::thread& T : Workers) T.join();
  Done = true;
  Display.join();
  std::unique_ptr<TRect[]> Rects;
  int32_t Count = 0;
  Document.TakeRects(Rects, Count);
  EXPECT_LE(Count, TUpdateRectList::MaxRects);
  // The take before this one drains what was left over. With every TUpdateRect cleared and gone,
  // nothing may be put back.
  Document.TakeRects(Rects, Count);
  EXPECT_EQ(Count, 0);
}

TEST(AntiAliasingSettingsTest, AssignCopiesAllFourFields) {
  TAntiAliasingSettings Source;
  Source.SetDepth(3);
  Source.SetAntiAliasPass(true);
  Source.SetSubdivisions(aa3x3);
  // 0.125 is exact in binary, so the copy can be compared with plain equality.
  Source.SetThreshold(0.125);
  TAntiAliasingSettings Target;
  EXPECT_EQ(Target.GetDepth(), 0);
  EXPECT_FALSE(Target.GetAntiAliasPass());
  Target.Assign(Source);
  EXPECT_EQ(Target.GetDepth(), 3);
  EXPECT_TRUE(Target.GetAntiAliasPass());
  EXPECT_EQ(Target.GetSubdivisions(), aa3x3);
  EXPECT_EQ(Target.GetThreshold(), 0.125);
}
