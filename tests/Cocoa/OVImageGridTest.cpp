/*
 * Checks the pure functions behind an image grid: cell layout, hit testing, the visible span,
 * image placement, keyboard steps and click selection. Items fill rows from left to right, so an
 * index, a column count and a cell size are enough to work out a position, and no state is kept
 * between calls. Throughout, -1 stands for no item. Many cases sit on exact cell edges or pass
 * NaN, infinity or huge values, where a plain division and cast would go wrong.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Cocoa/OVImageGrid.h"

// The image browser's geometry and selection rules, without a display.

namespace {

constexpr CGSize GridTestCell{100, 80};

// Only whole cells count, so 299.5 / 100 gives 2 columns. A zero or NaN width and a zero cell
// width fall back to 1, which keeps the column count usable as a divisor. Rows round up instead:
// 10 items in 3 columns need 4 rows.
TEST(OVImageGridLayout, ColumnsFollowTheWidthAndNeverDropBelowOne) {
  EXPECT_EQ(OVImageGridColumns(350, 100), 3);
  EXPECT_EQ(OVImageGridColumns(300, 100), 3);
  EXPECT_EQ(OVImageGridColumns(299.5, 100), 2);
  EXPECT_EQ(OVImageGridColumns(40, 100), 1);
  EXPECT_EQ(OVImageGridColumns(0, 100), 1);
  EXPECT_EQ(OVImageGridColumns(std::nan(""), 100), 1);
  EXPECT_EQ(OVImageGridColumns(350, 0), 1);
  EXPECT_EQ(OVImageGridRows(0, 3), 0);
  EXPECT_EQ(OVImageGridRows(10, 3), 4);
  EXPECT_EQ(OVImageGridRows(9, 3), 3);
  EXPECT_EQ(OVImageGridRows(100000, 4), 25000);
}

// The index is row * columns + column: (150, 200) is column 1 of row 2, so 2 * 3 + 1 = 7. The
// column needs its own limit, because x = 300 would give column 3 and so item 3, the first of the
// next row. At (150, 240) the sum is 10, which is not below the count. A cell owns its left and
// top edges, not its right and bottom ones.
TEST(OVImageGridLayout, ItemAtAPointIsMinusOneForEveryKindOfEmptySpace) {
  struct TCase {
    CGPoint Point;
    int64_t Item;
  };
  // 3 columns of 100 x 80, 10 items: the last row holds item 9 alone.
  const TCase Cases[] = {{{0, 0}, 0},
                         {{99.9, 79.9}, 0},
                         {{100, 0}, 1},
                         {{299, 10}, 2},
                         {{300, 10}, -1},  // right of the last column
                         {{0, 80}, 3},
                         {{150, 200}, 7},
                         {{50, 240}, 9},
                         {{150, 240}, -1},  // after the last item of a short row
                         {{50, 320}, -1},   // below the last row
                         {{-0.5, 10}, -1},
                         {{10, -1}, -1},
                         {{std::nan(""), 10}, -1},
                         {{10, std::numeric_limits<double>::infinity()}, -1},
                         {{10, 1e300}, -1}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.Point.x << ", " << Case.Point.y);
    EXPECT_EQ(OVImageGridIndexAt(Case.Point, 3, GridTestCell, 10), Case.Item);
  }
  // The way back from index to cell: 7 is row 2, column 1, so the origin is (1 * 100, 2 * 80).
  const CGRect Cell = OVImageGridCellRect(7, 3, GridTestCell);
  EXPECT_EQ(Cell.origin.x, 100);
  EXPECT_EQ(Cell.origin.y, 160);
  EXPECT_EQ(Cell.size.width, 100);
  EXPECT_EQ(Cell.size.height, 80);
}

TEST(OVImageGridLayout, VisibleSpanCoversOnlyTheCellsMeetingTheRectangle) {
  // 100,000 items in 4 columns: a 300-point-high view in the middle meets 4
  // rows when it starts inside a row, 3 when it starts on a boundary.
  OVImageGridSpan Span = OVImageGridVisibleSpan(CGRect{{0, 1000000}, {400, 240}}, 4, GridTestCell, 100000);
  // Both ends of a span are inclusive. 1000000 / 80 is exactly 12500 and the bottom edge 1000240 /
  // 80 exactly 12503, so row 12503 is only touched and the last row is 12502.
  EXPECT_EQ(Span.FirstRow, 12500);
  EXPECT_EQ(Span.LastRow, 12502);
  EXPECT_EQ(Span.FirstColumn, 0);
  EXPECT_EQ(Span.LastColumn, 3);
  Span = OVImageGridVisibleSpan(CGRect{{0, 1000010}, {400, 240}}, 4, GridTestCell, 100000);
  // Ten points lower, the bottom edge reaches 12503.125, so row 12503 is included and four rows
  // are met.
  EXPECT_EQ(Span.LastRow - Span.FirstRow, 3);
  // A clip rectangle in the second column only.
  Span = OVImageGridVisibleSpan(CGRect{{120, 0}, {50, 50}}, 4, GridTestCell, 100000);
  EXPECT_EQ(Span.FirstColumn, 1);
  EXPECT_EQ(Span.LastColumn, 1);
  EXPECT_EQ(Span.FirstRow, 0);
  EXPECT_EQ(Span.LastRow, 0);
  // Past the last row, right of the last column, empty rectangles, no items.
  const CGRect Empty[] = {{{0, 8000000}, {400, 240}}, {{400, 0}, {100, 100}}, {{0, 0}, {0, 100}},
                          {{0, -500}, {400, 100}}, {{std::nan(""), 0}, {100, 100}}};
  // An empty span is expressed as a first row greater than the last, so a loop from first to last
  // does nothing. The first rectangle starts at row 100000, while 100,000 items in 4 columns fill
  // only 25000 rows.
  for (const CGRect& R : Empty) EXPECT_GT(OVImageGridVisibleSpan(R, 4, GridTestCell, 100000).FirstRow,
                                          OVImageGridVisibleSpan(R, 4, GridTestCell, 100000).LastRow);
  Span = OVImageGridVisibleSpan(CGRect{{0, 0}, {400, 240}}, 4, GridTestCell, 0);
  EXPECT_GT(Span.FirstRow, Span.LastRow);
}

TEST(OVImageGridLayout, ImagesAreCentredAtTheirOwnSizeAndLargerOnesStickOutEvenly) {
  // The container loses 4 points on each side and the title's 20 from the height: 100 - 8 = 92 and
  // 80 - 8 - 20 = 52.
  const CGRect Container = OVImageGridImageContainer(CGRect{{100, 80}, GridTestCell}, 20);
  EXPECT_EQ(Container.origin.x, 104);
  EXPECT_EQ(Container.origin.y, 84);
  EXPECT_EQ(Container.size.width, 92);
  EXPECT_EQ(Container.size.height, 52);
  const CGRect Small = OVImageGridImageFrame(Container, CGSize{20, 10});
  // Half the spare room goes before the image: 104 + (92 - 20) / 2 = 140.
  EXPECT_EQ(Small.origin.x, 140);
  EXPECT_EQ(Small.origin.y, 105);
  EXPECT_EQ(Small.size.width, 20);
  EXPECT_EQ(Small.size.height, 10);
  const CGRect Large = OVImageGridImageFrame(Container, CGSize{192, 152});
  // The same formula with negative room: 104 + (92 - 192) / 2 = 54, so the image sticks out 50
  // points on either side and is not scaled down.
  EXPECT_EQ(Large.origin.x, 54);
  EXPECT_EQ(Large.origin.y, 34);
  EXPECT_EQ(Large.size.width, 192);
  // A cell smaller than its margins and title leaves no room, never a negative one.
  const CGRect Tiny = OVImageGridImageContainer(CGRect{{0, 0}, {6, 10}}, 20);
  // 6 - 8 and 10 - 8 - 20 are both negative and are raised to 0.
  EXPECT_EQ(Tiny.size.width, 0);
  EXPECT_EQ(Tiny.size.height, 0);
}

// Up and PageUp keep the column and stop at the top row: 4 - 6 would be -2, so PageUp from 4 gives
// 1. Down and PageDown past the end land on the last item: 7 + 3 = 10 becomes 9. A start outside
// the items, such as 42, is treated like no current item, so Left gives 0 and not 8.
TEST(OVImageGridLayout, KeyboardStepsStayInsideTheItems) {
  using S = OVImageGridStep;
  struct TCase {
    int64_t From;
    S Step;
    int64_t To;
  };
  // 3 columns, 10 items (the last row holds item 9), pages of 2 rows.
  const TCase Cases[] = {{-1, S::Right, 0}, {-1, S::End, 9}, {0, S::Left, 0},  {2, S::Right, 3}, {9, S::Right, 9},
                         {1, S::Up, 1},     {4, S::Up, 1},   {4, S::Down, 7},  {7, S::Down, 9},  {6, S::Down, 9},
                         {9, S::Down, 9},   {8, S::Down, 9}, {5, S::Home, 0},  {1, S::End, 9},   {8, S::PageUp, 2},
                         {4, S::PageUp, 1}, {1, S::PageDown, 7}, {5, S::PageDown, 9}, {42, S::Left, 0}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << Case.From << " step " << int(Case.Step));
    EXPECT_EQ(OVImageGridMove(Case.From, Case.Step, 3, 10, 2), Case.To);
  }
  // Without items there is nothing to land on, so the result is -1 and not 0.
  EXPECT_EQ(OVImageGridMove(0, S::Right, 3, 0, 2), -1);
}

// Extend is the shift key and Toggle the ctrl key. Extend alone replaces the old selection with
// the range from anchor to index, in either direction; with Toggle the range is merged in, so {0,
// 9} plus 3 to 5 gives {0, 3, 4, 5, 9}. Results are in ascending order without duplicates.
// AllowEmpty matters only where the click would leave nothing selected, and without Multi the
// result holds at most one item.
TEST(OVImageGridLayout, ClickSelectionRules) {
  using V = std::vector<int64_t>;
  struct TCase {
    const char* Name;
    V Old;
    int64_t Anchor, Index;
    bool Extend, Toggle, Multi, AllowEmpty;
    V New;
  };
  const TCase Cases[] = {
      {"plain click selects exactly the item", {1, 2, 3}, 1, 5, false, false, true, true, {5}},
      {"empty space clears", {1, 2}, 1, -1, false, false, true, true, {}},
      {"empty space keeps when empty is refused", {1, 2}, 1, -1, false, false, true, false, {1, 2}},
      {"modified click on empty space keeps", {1, 2}, 1, -1, true, false, true, true, {1, 2}},
      {"ctrl adds", {1, 4}, 1, 2, false, true, true, true, {1, 2, 4}},
      {"ctrl removes", {1, 2, 4}, 1, 2, false, true, true, true, {1, 4}},
      {"ctrl may not remove the last one", {3}, 3, 3, false, true, true, false, {3}},
      {"ctrl removes the last one when allowed", {3}, 3, 3, false, true, true, true, {}},
      {"shift selects the range from the anchor", {9}, 2, 5, true, false, true, true, {2, 3, 4, 5}},
      {"shift backwards", {}, 5, 2, true, false, true, true, {2, 3, 4, 5}},
      {"shift without anchor selects the item", {}, -1, 4, true, false, true, true, {4}},
      {"shift and ctrl add the range", {0, 9}, 3, 5, true, true, true, true, {0, 3, 4, 5, 9}},
      {"single selection: shift is a plain click", {1}, 1, 4, true, false, false, true, {4}},
      {"single selection: ctrl on the item clears", {4}, 4, 4, false, true, false, true, {}},
      {"single selection: ctrl elsewhere replaces", {4}, 4, 6, false, true, false, false, {6}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(OVImageGridClickSelection(Case.Old, Case.Anchor, Case.Index, Case.Extend, Case.Toggle, Case.Multi,
                                        Case.AllowEmpty),
              Case.New);
  }
}

}  // namespace
