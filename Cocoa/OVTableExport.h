#pragma once
// Orvanekit: tables and their columns, exported to the program (no toolkit
// types here).
//
// A table holds no data: its control handle asks the program for the row
// count (1400), every cell's value (1401) when the cell is drawn, and lets it
// draw cells itself (1405). Columns are named by numbers, which events carry
// as `column`. Rectangles are in the table's own top-left coordinates: the
// whole document, not the part scrolled into view.

#include <cstdint>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CGGeometry.h"

// Column handle properties.
enum : int32_t {
  prColumnWidth = 1000,          // integer (32)
  prColumnTitle = 1001,          // object: the header's title
  prColumnAlignment = 1002,      // integer: 0 left, 1 right, 2 centre; header and cells
  prColumnMinWidth = 1003,       // integer (32)
  prColumnMaxWidth = 1004,       // integer (32): 0 unlimited
  prColumnEditable = 1005,       // boolean
  prColumnSortIndicator = 1006   // integer: 0 none, 1 ascending, 2 descending
};

// The most rows a table shows: a larger count is capped (a negative one is 0).
constexpr int64_t OVTableMaxRows = 4000000;

extern "C" {

// Flag 1 an image browser, else a header-less
// table with one column sized to fit, in a bezelled scroll view. Answers the
// scroll view's handle; OVControlCreateFromScrollContent answers the table's.
OVHandle OVControlCreateTable(int32_t Flags, CGRect Rect);
// Adds a user-resizable column numbered Number at position Number (the end
// when past it); answers its handle (owned by the caller; disposing it
// removes the column).
OVHandle OVControlTableColumnCreate(OVHandle Table, int64_t Number);
// The handle of the column at Position; 0 when out of range.
OVHandle OVControlTableColumnCreateFromTable(OVHandle Table, int64_t Position);
// A table from an interface file comes without columns: gives it the one
// header-less column of a list, sized to fit, and answers its handle (owned
// by the caller). 0, and nothing added, when the table has a column or is
// an outline.
OVHandle OVControlTableAddListColumn(OVHandle Table);
// Count 1: row Row changed. Any other count: the row count is asked again
// and everything redrawn.
void OVControlTableUpdate(OVHandle Table, int64_t Row, int64_t Count);
// Row -1 cancels the edit under way; else edits the cell with its text selected.
void OVControlTableEdit(OVHandle Table, int64_t Row, int64_t Column);
// The row at (X, Y) in the table's coordinates; -1 for empty space.
int64_t OVControlTableItemAtPos(OVHandle Table, double X, double Y);
// Scrolls Row to the top (as far as the rows below it allow). Rows that are
// not laid out yet (just added, or the table not shown) have no place to
// scroll to: the table scrolls once it has laid them out, unless another
// scroll to a row comes first.
void OVControlTableScrollToTop(OVHandle Table, int64_t Row);
// Paints the theme's table background in Clip (inside a 1405 background
// handler, on the context read as 1007).
void OVControlTableDrawBackground(OVHandle Table, CGRect Clip);

// A header-less outline (one column "_main", the outline column) in a scroll
// view, bezelled when Border is non-zero. Answers the scroll view's handle.
OVHandle OVControlCreateOutline(int32_t Border, CGRect Rect);
// Asks Item (0: the invisible root) again, and with Children non-zero the
// child count and every child of each loaded level below it.
void OVControlOutlineReload(OVHandle Outline, void* Item, int32_t Children);
// The row Item is shown in; -1 when it is not shown.
int64_t OVControlOutlineGetItemRow(OVHandle Outline, void* Item);
int32_t OVControlOutlineIsItemExpanded(OVHandle Outline, void* Item);
void OVControlOutlineSetItemExpanded(OVHandle Outline, void* Item, int32_t Expanded);
}
