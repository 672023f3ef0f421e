#pragma once
// Framework-internal: drag and drop inside the application.
//
// One private target (cOVPrivateDragType, same application only) announces a
// drag of the program's own kind; what is dragged stays with the program. The
// steps reach the program as event 1004 (OVDragData) in the encoding of
// Cocoa/OVRecords.h (ovDragCopy, ovDragMove, ovDragLink).
//
// Sources and targets: wrapped tables, outlines and image browsers
// (OVDragAttachView, from the control handle's signal set-up); every
// framework window is a target for its root control (OVDragAttachWindow).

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
