#include "Cocoa/OVDrag.h"

// First bodies: nothing is registered yet.

void OVDragAttachView(OVControl*) {}
void OVDragDetachView(OVControl*) {}
void OVDragAttachWindow(OVWindow*) {}
bool OVDragBeginFromGrid(OVControl*, const GdkEvent*, double, double) { return false; }
