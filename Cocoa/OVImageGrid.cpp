#include "Cocoa/OVImageGrid.h"

// First bodies: no grid exists yet.

GType OVImageGridGetType() { return G_TYPE_INVALID; }
GtkWidget* OVImageGridNew() { return nullptr; }
bool OVImageGridIsGrid(GtkWidget*) { return false; }
void OVImageGridAttach(OVControl*) {}
void OVImageGridDetach(OVControl*) {}
bool OVImageGridGetProp(OVControl*, int32_t, int32_t, const PropWriter&) { return false; }
bool OVImageGridSetProp(OVControl*, int32_t, int32_t, const PropReader&) { return false; }
void OVImageGridUpdate(OVControl*) {}
int64_t OVImageGridItemAtPos(OVControl*, double, double) { return -1; }
CGPoint OVImageGridScrollOffset(GtkWidget*) { return CGPoint{0, 0}; }
std::vector<int64_t> OVImageGridSelection(GtkWidget*) { return {}; }
