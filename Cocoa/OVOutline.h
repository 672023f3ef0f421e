#pragma once
// Framework-internal: the outline model, a GtkTreeModel that mirrors the
// program's items as far as the tree view has walked them.
//
// The program owns the items; the mirror keeps, per shown item, its pointer,
// whether it is expandable, its parent and index (for paths) and, for levels
// that were loaded, its children. A level is loaded when the view opens it
// (or asks for it) and forgotten when the view collapses it, so a walk costs
// only the rows the view shows. Every answer comes from the program through
// one function (event 2100 on the control handle): the count (request 1), the
// children in ascending index order (request 2), the expandability of each
// child (request 8). Only the answering field of the record is cleared
// before a request.
//
// Signals keep GtkTreeModel's contract: row-deleted is emitted after the
// mirror dropped the row (the path is where the row was), row-inserted after
// it added one. Rows are only ever appended to or removed from the end of a
// level, or changed in place, so indices never shift.
//
// The root level starts loaded and empty: the first reload of the root
// inserts its rows with signals.

#include <gtk/gtk.h>

#include <cstdint>

#include "Cocoa/OVRecords.h"

// Answers one request: Data.item, request and index are set, the answering
// field (count, child or expandable) cleared; the rest is left as it was.
using OVOutlineAsk = void (*)(void* Context, OVOutlineData& Data);

GType OVOutlineModelGetType();
GtkTreeModel* OVOutlineModelNew();  // a new reference; the root loaded and empty
bool OVOutlineModelIs(GtkTreeModel* Model);
// The program's side (nullptr: nothing is asked, every answer is empty).
void OVOutlineModelSetSource(GtkTreeModel* Model, OVOutlineAsk Ask, void* Context);

// The item of a row; nullptr for an empty (null) child or an unknown row.
void* OVOutlineModelIterItem(GtkTreeModel* Model, GtkTreeIter* Iter);
void* OVOutlineModelItemAtPath(GtkTreeModel* Model, GtkTreePath* Path);
// The path of the first mirrored row showing Item (in depth-first order);
// nullptr when none (Item nullptr is never found).
GtkTreePath* OVOutlineModelFind(GtkTreeModel* Model, void* Item);
bool OVOutlineModelIsExpanded(GtkTreeModel* Model, GtkTreePath* Path);

// Rows: the index of a row among the rows the view shows, counting expanded
// levels (the mirror follows the view's expansion through the calls below).
int64_t OVOutlineModelRowOfPath(GtkTreeModel* Model, GtkTreePath* Path);  // -1 when not shown
GtkTreePath* OVOutlineModelPathOfRow(GtkTreeModel* Model, int64_t Row);   // nullptr when out of range
int64_t OVOutlineModelShownRows(GtkTreeModel* Model);

// The view's expansion. Load: before the view opens Path (after its
// "test-expand-row" allowed it), loads the row's children when not loaded;
// answers whether the row has children now. Collapsing: the view is about to
// hide Path's children (they stay in the mirror until Collapsed, because the
// view still walks them while it collapses). Collapsed: forgets them.
bool OVOutlineModelLoad(GtkTreeModel* Model, GtkTreePath* Path);
// Expanded: the view opened Path (and the loaded rows below it it opened too).
void OVOutlineModelExpanded(GtkTreeModel* Model, GtkTreePath* Path, GtkTreeView* View);
void OVOutlineModelCollapsing(GtkTreeModel* Model, GtkTreePath* Path);
void OVOutlineModelCollapsed(GtkTreeModel* Model, GtkTreePath* Path);

// Asks Item (nullptr: the root) again for its expandability and, with
// Children, the count and every child of each loaded level below it, one
// level fully before the next (children in ascending order). A child whose
// pointer changed has its row changed in place and its own children dropped
// (the view collapses it); an unchanged child keeps its expansion. Nothing
// changed: no signal. An item that is not mirrored: nothing.
void OVOutlineModelReload(GtkTreeModel* Model, void* Item, bool Children);
// Quiet: the model changes without row signals, for a caller that has taken
// it off its view (and puts it back afterwards, so the view walks it anew).
void OVOutlineModelSetQuiet(GtkTreeModel* Model, bool Quiet);
// Drops every mirrored row (with signals); the root stays loaded and empty.
void OVOutlineModelClear(GtkTreeModel* Model);
