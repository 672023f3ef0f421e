#pragma once
// Framework-internal: OVFrameView, the container of every control's view.
//
// A GtkContainer without a GdkWindow of its own that places each child at
// an exact frame (top-left origin, y down): child properties "x", "y",
// "width", "height" and "autoresize" (the autoresizing mask), which the
// <packing> of interface files sets. Children are kept in z order, the last
// one on top. When the view's own size changes, each child's frame follows
// its mask relative to the view's size at the time the frame was last set
// (OVAutoresizeFrame), so the result does not depend on the path of resizes.
// Content views, box contents, tab pages and scroll documents are
// OVFrameViews.

#include <gtk/gtk.h>

#include <cstdint>

#include "platform/corefoundation/CGGeometry.h"

// The autoresizing mask's bits.
enum : uint32_t {
  OVAutoresizeMinX = 1,     // flexible left margin
  OVAutoresizeWidth = 2,    // flexible width
  OVAutoresizeMaxX = 4,     // flexible right margin
  OVAutoresizeMaxY = 8,     // flexible bottom margin
  OVAutoresizeHeight = 16,  // flexible height
  OVAutoresizeMinY = 32     // flexible top margin
};

// Frame (set when the parent's size was Reference) for the parent size Now:
// on each axis the change is spread over the flexible parts (left margin,
// width, right margin; top, height, bottom) in proportion to their sizes in
// the reference, equally when they are all 0; sizes never go below 0.
CGRect OVAutoresizeFrame(CGRect Frame, uint32_t Mask, CGSize Reference, CGSize Now);

GType OVFrameViewGetType();
GtkWidget* OVFrameViewNew();
bool OVIsFrameView(GtkWidget* Widget);

// Adds Child at Frame (on top, or directly below Sibling when given); the
// frame is the autoresizing reference.
void OVFrameViewPut(GtkWidget* View, GtkWidget* Child, CGRect Frame, GtkWidget* Sibling = nullptr);
CGRect OVFrameViewGetChildFrame(GtkWidget* View, GtkWidget* Child);
// Moves and sizes Child; the frame becomes its autoresizing reference.
void OVFrameViewSetChildFrame(GtkWidget* View, GtkWidget* Child, CGRect Frame);
uint32_t OVFrameViewGetChildMask(GtkWidget* View, GtkWidget* Child);
void OVFrameViewSetChildMask(GtkWidget* View, GtkWidget* Child, uint32_t Mask);
// Child on top of its siblings, or below all.
void OVFrameViewRestack(GtkWidget* View, GtkWidget* Child, bool Top);
