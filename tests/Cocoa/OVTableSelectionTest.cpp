/*
 * Runs pairs of old and new selections, written as ascending row lists, through
 * OVTableSelectionDiff and compares the complete result, so that order and surplus entries count
 * too.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "Cocoa/OVTableSelection.h"

// The selection events a table raises: one 1404 per index whose membership
// changed, ascending, with `selected` saying where it went.

namespace {

using TTblRows = std::vector<int64_t>;
using TTblChanges = std::vector<std::pair<int64_t, int32_t>>;

struct TTblDiffCase {
  const char* Name;
  TTblRows Old;
  TTblRows New;
  TTblChanges Expected;
};

TEST(OVTableSelectionTest, DiffRaisesOneChangePerIndexInAscendingOrder) {
  const TTblDiffCase Cases[] = {
      {"rows 2-4 after row 3", {3}, {2, 3, 4}, {{2, 1}, {4, 1}}},
      {"nothing changed", {1, 5, 9}, {1, 5, 9}, {}},
      {"both empty", {}, {}, {}},
      {"first selection", {}, {7}, {{7, 1}}},
      {"cleared", {0, 2}, {}, {{0, 0}, {2, 0}}},
      {"moved down", {3}, {4}, {{3, 0}, {4, 1}}},
      {"moved up", {4}, {3}, {{3, 1}, {4, 0}}},
      {"interleaved", {1, 3, 5}, {2, 3, 6}, {{1, 0}, {2, 1}, {5, 0}, {6, 1}}},
      {"shrunk at both ends", {0, 1, 2, 3}, {1, 2}, {{0, 0}, {3, 0}}},
      {"far apart", {0}, {99999}, {{0, 0}, {99999, 1}}},
  };
  // From {1, 3, 5} to {2, 3, 6}, row 3 is in both and yields nothing; 1 and 5 leave with 0, 2 and
  // 6 join with 1, and the two kinds come out merged by index.
  for (const TTblDiffCase& Case : Cases) {
    TTblChanges Got;
    for (const OVTableRowChange& Change : OVTableSelectionDiff(Case.Old, Case.New))
      Got.emplace_back(Change.row, Change.selected);
    EXPECT_EQ(Got, Case.Expected) << Case.Name;
  }
}

}  // namespace
