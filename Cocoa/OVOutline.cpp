#include "Cocoa/OVTable.h"
#include "Cocoa/OVTableExport.h"

// First bodies: outlines are not made yet.

GtkWidget* OVOutlineViewNew() { return nullptr; }
bool OVOutlineIsOutlineView(GtkWidget*) { return false; }
void* OVOutlineItemAtPath(OVControl*, GtkTreePath*) { return nullptr; }

extern "C" {
OVHandle OVControlCreateOutline(int32_t, CGRect) { return nullptr; }
void OVControlOutlineReload(OVHandle, void*, int32_t) {}
int64_t OVControlOutlineGetItemRow(OVHandle, void*) { return -1; }
int32_t OVControlOutlineIsItemExpanded(OVHandle, void*) { return 0; }
void OVControlOutlineSetItemExpanded(OVHandle, void*, int32_t) {}
}
