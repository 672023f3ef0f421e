/*
 * Turns item numbers into cell rectangles and back, finds the cells a visible area meets, and
 * works out where key steps and clicks leave the cursor and the selection. Nothing is kept between
 * calls: sizes, counts and the old selection come in as arguments and a new value goes out. The
 * column count got from the width feeds the row and index arithmetic, so drawing and hit testing
 * agree only when given the same count. Selections must come in ascending, since the searches and
 * merges rely on that order.
 */
#include <algorithm>
#include <cmath>

#include "Cocoa/OVImageGrid.h"

// The image browser's geometry and selection rules, apart from GTK so that
// they are tested without a display.

namespace {

// A coordinate turned into a cell number: negative and non-finite values
// fall before the first cell, huge ones after any real cell.
int64_t GridLayoutCellNumber(double Value, double Size) {
  // Written as !(Size > 0) so that a NaN size is refused along with zero and negative ones.
  if (!std::isfinite(Value) || !(Size > 0)) return -1;
  const double Number = std::floor(Value / Size);
  if (Number < 0) return -1;
  // Capped before the cast, since converting a double beyond the int64_t range is undefined.
  return Number > 1e15 ? int64_t(1e15) : static_cast<int64_t>(Number);
}

}  // namespace

int64_t OVImageGridColumns(double Width, double CellWidth) {
  if (!std::isfinite(Width) || !(CellWidth > 0)) return 1;
  const double Columns = std::floor(Width / CellWidth);
  return Columns < 1 ? 1 : Columns > 1e9 ? int64_t(1e9) : static_cast<int64_t>(Columns);
}

int64_t OVImageGridRows(int64_t Count, int64_t Columns) {
  if (Count <= 0) return 0;
  Columns = std::max<int64_t>(Columns, 1);
  // Division rounded up: 10 items in 4 columns give 13 / 4 = 3 rows.
  return (Count + Columns - 1) / Columns;
}

CGRect OVImageGridCellRect(int64_t Index, int64_t Columns, CGSize Cell) {
  Columns = std::max<int64_t>(Columns, 1);
  const int64_t Row = Index / Columns;
  const int64_t Column = Index % Columns;
  return CGRect{{double(Column) * Cell.width, double(Row) * Cell.height}, Cell};
}

int64_t OVImageGridIndexAt(CGPoint Point, int64_t Columns, CGSize Cell, int64_t Count) {
  Columns = std::max<int64_t>(Columns, 1);
  const int64_t Column = GridLayoutCellNumber(Point.x, Cell.width);
  const int64_t Row = GridLayoutCellNumber(Point.y, Cell.height);
  // Without the column test, a point right of 3 columns in row 0 would hit item 3, the start of
  // row 1. The row test also bounds Row before the multiplication below, which could overflow.
  if (Column < 0 || Row < 0 || Column >= Columns || Row >= OVImageGridRows(Count, Columns)) return -1;
  const int64_t Index = Row * Columns + Column;
  return Index < Count ? Index : -1;
}

OVImageGridSpan OVImageGridVisibleSpan(CGRect Visible, int64_t Columns, CGSize Cell, int64_t Count) {
  OVImageGridSpan Span{0, -1, 0, -1};
  Columns = std::max<int64_t>(Columns, 1);
  const int64_t Rows = OVImageGridRows(Count, Columns);
  if (Rows == 0 || !(Visible.size.width > 0) || !(Visible.size.height > 0) || !(Cell.width > 0) ||
      !(Cell.height > 0))
    return Span;
  const double Right = Visible.origin.x + Visible.size.width;
  const double Bottom = Visible.origin.y + Visible.size.height;
  if (!std::isfinite(Right) || !std::isfinite(Bottom) || Right <= 0 || Bottom <= 0) return Span;
  // A cell meets the rectangle when it starts before its far edge.
  Span.FirstRow = std::max<int64_t>(0, GridLayoutCellNumber(std::max(0.0, Visible.origin.y), Cell.height));
  // The far edge is exclusive: with cells 100 high, a Bottom of 200 ends at row 1, as row 2 is
  // only touched.
  Span.LastRow = std::min(Rows - 1, GridLayoutCellNumber(std::nextafter(Bottom, 0.0), Cell.height));
  Span.FirstColumn = std::max<int64_t>(0, GridLayoutCellNumber(std::max(0.0, Visible.origin.x), Cell.width));
  Span.LastColumn = std::min(Columns - 1, GridLayoutCellNumber(std::nextafter(Right, 0.0), Cell.width));
  // Empties the row range too, so a loop over rows alone finds nothing.
  if (Span.FirstColumn > Span.LastColumn) Span.LastRow = Span.FirstRow - 1;
  return Span;
}

CGRect OVImageGridImageContainer(CGRect Cell, double TitleHeight) {
  const double M = OVImageGridCellMargin;
  // Only the height gives up the title line, so it lies below the image: a 100 x 100 cell with a
  // 16 high title leaves 92 x 76 at (4, 4).
  return CGRect{{Cell.origin.x + M, Cell.origin.y + M},
                {std::max(0.0, Cell.size.width - 2 * M), std::max(0.0, Cell.size.height - 2 * M - std::max(0.0, TitleHeight))}};
}

CGRect OVImageGridImageFrame(CGRect Container, CGSize ImageSize) {
  return CGRect{{Container.origin.x + (Container.size.width - ImageSize.width) / 2,
                 Container.origin.y + (Container.size.height - ImageSize.height) / 2},
                ImageSize};
}

int64_t OVImageGridMove(int64_t From, OVImageGridStep Step, int64_t Columns, int64_t Count, int64_t PageRows) {
  if (Count <= 0) return -1;
  Columns = std::max<int64_t>(Columns, 1);
  // A cursor past the end, as after the item count shrank, counts as no cursor.
  if (From < 0 || From >= Count) return Step == OVImageGridStep::End ? Count - 1 : 0;
  const int64_t Last = Count - 1;
  const int64_t Page = std::max<int64_t>(PageRows, 1) * Columns;
  switch (Step) {
    case OVImageGridStep::Left:
      return std::max<int64_t>(0, From - 1);
    case OVImageGridStep::Right:
      return std::min(Last, From + 1);
    case OVImageGridStep::Up:
      return From >= Columns ? From - Columns : From;
    case OVImageGridStep::Down:
      // Into a short last row: its last item when the column is past it.
      if (From + Columns <= Last) return From + Columns;
      // With 8 items in 3 columns, Down from 5 gives 7; from 6 or 7, already in the last row, it
      // stays.
      return Last / Columns > From / Columns ? Last : From;
    case OVImageGridStep::Home:
      return 0;
    case OVImageGridStep::End:
      return Last;
    case OVImageGridStep::PageUp:
      // Less than a page from the top, the cursor goes to the first row in its own column.
      return From >= Page ? From - Page : From % Columns;
    case OVImageGridStep::PageDown:
      return std::min(Last, From + Page);
  }
  return From;
}

std::vector<int64_t> OVImageGridClickSelection(const std::vector<int64_t>& Old, int64_t Anchor, int64_t Index,
                                               bool Extend, bool Toggle, bool Multi, bool AllowEmpty) {
  const bool Had = std::binary_search(Old.begin(), Old.end(), Index);
  if (Index < 0) return AllowEmpty && !Extend && !Toggle ? std::vector<int64_t>{} : Old;
  if (!Multi) {
    if (Toggle && Had) return AllowEmpty ? std::vector<int64_t>{} : Old;
    return {Index};
  }
  if (Extend) {
    // Without an anchor the range is just the clicked item.
    const int64_t From = Anchor >= 0 ? std::min(Anchor, Index) : Index;
    const int64_t To = Anchor >= 0 ? std::max(Anchor, Index) : Index;
    std::vector<int64_t> Range;
    Range.reserve(size_t(To - From + 1));
    for (int64_t I = From; I <= To; ++I) Range.push_back(I);
    if (!Toggle) return Range;
    std::vector<int64_t> Union;
    // Both inputs are sorted, so the result is ascending without duplicates: {1, 4} and 3 to 5
    // give {1, 3, 4, 5}.
    std::set_union(Old.begin(), Old.end(), Range.begin(), Range.end(), std::back_inserter(Union));
    return Union;
  }
  if (Toggle) {
    std::vector<int64_t> New = Old;
    if (Had) {
      New.erase(std::lower_bound(New.begin(), New.end(), Index));
      if (New.empty() && !AllowEmpty) return Old;
    } else {
      // Inserting at the lower bound keeps the order the next click's binary search needs.
      New.insert(std::lower_bound(New.begin(), New.end(), Index), Index);
    }
    return New;
  }
  return {Index};
}
