#pragma once
// Framework-internal: drag and drop inside the application.
//
// One private target (cOVPrivateDragType, flag GTK_TARGET_SAME_APP, no data)
// announces a drag of the program's own kind; what is dragged stays with the
// program. It is the only target registered anywhere, so drags of other
// programs (files, text) are never offered to the program. The steps reach
// the program as event 1004 (OVDragData); the phases and their rules are in
// Cocoa/OVDragRules.h.
//
// Encoding of OVDragData (fields a phase does not use are 0; result is 0
// before the handler):
// - operations: GdkDragAction bits, ovDragCopy 2, ovDragMove 4, ovDragLink 8
//   (Cocoa/OVRecords.h): the actions the source offers. Every source offers
//   copy | move | link (14).
// - result (phases 1 and 2): the handler's choice in the same bits, handed to
//   gdk_drag_status as one action: 0 refuses; a value without a known bit
//   counts as copy; of several bits the first of copy, move, link is taken.
//   Phase 2 accepts the drop when result is non-zero (gtk_drag_finish).
// - phase 0: the handler's return value refuses when non-zero.
// - position (phases 1 and 2): relative to the target view's top-left corner
//   in its document: tables and outlines in whole-document (tree)
//   coordinates, as OVControlTableItemAtPos takes them; image browsers with
//   the scroll offset added; windows relative to the root control's view
//   (the content view), which may be negative over a toolbar.
//
// Sources and targets: wrapped tables, outlines and image browsers
// (OVDragAttachView, from the control handle's signal set-up); every
// framework window is a target for its root control (OVDragAttachWindow):
// GTK offers a drag to the innermost registered widget under the pointer, so
// the window gets what falls outside every registered view. A window without
// a root control refuses.
//
// Tree views (tables, outlines) start a drag from their own press and motion
// handlers: a press on a row arms, the motion past GTK's drag threshold asks
// phase 0 before gtk_drag_begin_with_coordinates, so that a refused drag
// leaves the tree view's click handling (selection) as it was. Phase 3 is
// raised from the source's "drag-end", connected after GTK's own handler;
// the outline's dragged item (property 2101) is cleared after it.
//
// One drag runs at a time: a drag begun while another runs is refused
// without asking the program. A view detached (disposed) mid-drag gets no
// callback afterwards; the drag itself goes on for its other side.

#include <gtk/gtk.h>

class OVControl;
class OVWindow;

// Registers a table's, outline's or image browser's view as drag source and
// target for the private type; Detach removes every connection (no callback
// reaches the control afterwards).
void OVDragAttachView(OVControl* Control);
void OVDragDetachView(OVControl* Control);
// Registers a framework window as a drop target for its root control.
void OVDragAttachWindow(OVWindow* Window);

// The image browser's own press handling calls this once the pointer moved
// past the drag threshold, after it selected exactly the dragged items:
// raises phase 0 and, unless the program refuses, begins the drag. (X, Y) is
// the press position in the grid's widget coordinates. False when refused.
bool OVDragBeginFromGrid(OVControl* Control, const GdkEvent* Trigger, double X, double Y);

// True while a drag begun by a registered view runs (until its end, or
// until its source is detached).
bool OVDragIsRunning();
