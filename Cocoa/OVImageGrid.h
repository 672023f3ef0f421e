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
