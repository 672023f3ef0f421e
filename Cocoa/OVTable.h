#pragma once
// Framework-internal: tables (GtkTreeView over the program's data).
//
// A table's rows are the indices 0..n-1 of an OVListModel, a list-only
// GtkTreeModel that stores nothing but n; every cell is asked from the
// program (event 1401) when it is drawn, through a cell-data function.
// Fixed-height mode is always on, so that GTK only measures the first row
// and only visible rows are asked. Every column's renderer is an OVTableCell
// (a GtkCellRendererText that lets the program draw the cell, 1405).
//
// The table's state lives on the GtkTreeView (it dies with the view); the
// control handle attaches to it when it wraps the view and detaches when
// disposed. Unattached, cells show empty text and nothing is raised.

#include <gtk/gtk.h>

#include <cstdint>

#include "Cocoa/OVBase.h"

class OVControl;

// --- the index model
GType OVListModelGetType();
GtkTreeModel* OVListModelNew();  // a new reference; 0 rows
int64_t OVListModelGetCount(GtkTreeModel* Model);
// Changes the count at the end, emitting one row-inserted or row-deleted per
// row (the last row first when deleting).
void OVListModelSetCount(GtkTreeModel* Model, int64_t Count);
// Changes the count without signals (for a model no view shows).
void OVListModelResetCount(GtkTreeModel* Model, int64_t Count);
// The row of an iterator of this model.
int64_t OVListModelIterRow(const GtkTreeIter* Iter);

// --- the cell
GType OVTableCellGetType();
GtkCellRenderer* OVTableCellNew();

// A tree view made for a table: fixed-height mode, an OVListModel, and the
// columns a new table has (none when Main is false).
GtkWidget* OVTableViewNew(bool Main);
// The table view's class, which interface files name ("OVTableView").
GType OVTableViewGetType();

// --- the control handle's parts (called from OVControl*.cpp for the table kind)
void OVTableAttach(OVControl* Control);
void OVTableDetach(OVControl* Control);
// True when the table answered (or took) the property.
bool OVTableGetProp(OVControl* Control, int32_t Id, int32_t Index, const PropWriter& Writer);
bool OVTableSetProp(OVControl* Control, int32_t Id, int32_t Index, const PropReader& Reader);

// --- outlines: a tree view over an OVOutlineModel (Cocoa/OVOutline.h) that
// mirrors the items the view has walked; the view, its cells and events are
// the table's (OVTable.cpp), with the item told instead of the row. The
// control handle of an outline (kind Outline) goes through
// OVTableAttach/Detach/GetProp/SetProp as well, which answer prOutlineItem.
// A tree view made for an outline: header-less, its one column "_main" the
// outline column.
GtkWidget* OVOutlineViewNew();
// The outline view's class, which interface files name ("OVOutlineView");
// one from a file gets its outline column when a control attaches to it.
GType OVOutlineViewGetType();
// True for a tree view made by OVOutlineViewNew.
bool OVOutlineIsOutlineView(GtkWidget* View);
// The program's item shown at Path of the outline's view (nullptr for none).
void* OVOutlineItemAtPath(OVControl* Control, GtkTreePath* Path);
