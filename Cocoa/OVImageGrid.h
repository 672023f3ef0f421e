#pragma once
// Framework-internal: the image browser.
//
// An image browser is the framework's own owner-drawn, scrollable grid of
// fixed-size cells (OVImageGrid). It asks the program for its item count
// (1400) and for each visible item when that cell is drawn (1401); nothing is
// kept between draws but an image cache keyed by the item's unique id.
// Selection follows the table rules (1404 per changed index, then 1402).
//
// The grid is the document of a scroll view made by OVControlCreateTable with
// flag 1; its control handle (kind ImageBrowser) attaches to it when it wraps
// the grid and detaches when disposed.

#include <gtk/gtk.h>

#include <cstdint>
#include <vector>

#include "Cocoa/OVBase.h"

class OVControl;

GType OVImageGridGetType();
// A new image browser grid (floating reference).
GtkWidget* OVImageGridNew();
bool OVImageGridIsGrid(GtkWidget* View);

// --- the control handle's parts (called from OVControl*.cpp and OVTable.cpp)
void OVImageGridAttach(OVControl* Control);
void OVImageGridDetach(OVControl* Control);
// True when the grid answered (or took) the property.
bool OVImageGridGetProp(OVControl* Control, int32_t Id, int32_t Index, const PropWriter& Writer);
bool OVImageGridSetProp(OVControl* Control, int32_t Id, int32_t Index, const PropReader& Reader);
// OVControlTableUpdate of an image browser (row and count do not matter).
void OVImageGridUpdate(OVControl* Control);
// OVControlTableItemAtPos of an image browser: X, Y in the grid's document
// coordinates; -1 for empty space.
int64_t OVImageGridItemAtPos(OVControl* Control, double X, double Y);

// --- for drag and drop (Cocoa/OVDrag.h)
// The visible part's offset in the document (the scroll position).
CGPoint OVImageGridScrollOffset(GtkWidget* Grid);
// The selected item indices, ascending.
std::vector<int64_t> OVImageGridSelection(GtkWidget* Grid);

// How many times the grid made an image ready to draw (the cache by unique id
// skips this, never the item's event); for tests and benchmarks.
uint64_t OVImageGridConversionCount(GtkWidget* Grid);
// The height of a cell's title line (from the widget's font).
double OVImageGridTitleHeight(GtkWidget* Grid);

// --- layout and selection rules (pure; Cocoa/OVImageGridLayout.cpp)
//
// Cells of the fixed size fill rows from the top-left corner of the
// document, as many per row as the visible width holds (at least one).
// Coordinates are the document's, y downward.

// Margin between a cell's edge and its image container.
constexpr double OVImageGridCellMargin = 4;
// The default cell size of a new grid.
constexpr double OVImageGridDefaultCell = 100;

int64_t OVImageGridColumns(double Width, double CellWidth);
int64_t OVImageGridRows(int64_t Count, int64_t Columns);
CGRect OVImageGridCellRect(int64_t Index, int64_t Columns, CGSize Cell);
// The item whose cell holds Point; -1 for empty space (right of the last
// column, below the last item, negative coordinates).
int64_t OVImageGridIndexAt(CGPoint Point, int64_t Columns, CGSize Cell, int64_t Count);
// The items whose cells meet Visible: [First, Last] row by row, every column
// of those rows that meets it (the caller skips columns outside); First > Last
// when none.
struct OVImageGridSpan {
  int64_t FirstRow, LastRow, FirstColumn, LastColumn;
};
OVImageGridSpan OVImageGridVisibleSpan(CGRect Visible, int64_t Columns, CGSize Cell, int64_t Count);
// Where the image goes: the cell less the margin and the title line.
CGRect OVImageGridImageContainer(CGRect Cell, double TitleHeight);
// The image at its own size, centred in the container (the container origin
// plus half the difference of the sizes); larger images stick out on both
// sides and are clipped to the container by the caller.
CGRect OVImageGridImageFrame(CGRect Container, CGSize ImageSize);

// Keyboard moves of the cursor item.
enum class OVImageGridStep { Left, Right, Up, Down, Home, End, PageUp, PageDown };
// The item a step from From reaches (From < 0: the first item, or the last
// for End); -1 when there are no items. PageRows is the rows a page holds.
int64_t OVImageGridMove(int64_t From, OVImageGridStep Step, int64_t Columns, int64_t Count, int64_t PageRows);

// The selection after a click on Index (-1: empty space) with Extend
// (Shift) and Toggle (Ctrl): a plain click selects exactly the item, Toggle
// flips it, Extend selects the range from Anchor (Toggle adds the range to
// the selection). Single selection keeps at most one item; an empty result is
// refused (Old answered) unless AllowEmpty. Selections are ascending.
std::vector<int64_t> OVImageGridClickSelection(const std::vector<int64_t>& Old, int64_t Anchor, int64_t Index,
                                               bool Extend, bool Toggle, bool Multi, bool AllowEmpty);
