#pragma once
// Framework-internal: an OpenGL context's drawable follows a view.
//
// The context keeps the view it draws for (a reference, main thread only) and
// the latest complete frame read back from its pixel buffer. A flush on the
// drawing thread hands the frame over to the main thread, which queues one
// redraw of the view (marked as a frame redraw); a flush on the main thread
// inside the view's own paint draws the frame into that paint at once.

#include <gtk/gtk.h>

#include "Cocoa/OVBase.h"

// Main thread. Sets the view the context draws for, and the drawable's pixel
// size (0 x 0 and no view: not drawable). nullptr detaches.
void OVOpenGLContextSetView(OVHandle Context, GtkWidget* View, int Width, int Height);
GtkWidget* OVOpenGLContextGetView(OVHandle Context);
// Main thread. Paints the latest frame at the top-left corner of Cairo (as
// CAIRO_FORMAT_RGB24); false when there is none.
bool OVOpenGLContextPaintFrame(OVHandle Context, cairo_t* Cairo);
// Main thread. While a view paints: a flush of a context attached to it draws
// into Cairo at once. Nested paints restore the outer one.
struct OVOpenGLPaintScope {
  OVOpenGLPaintScope(GtkWidget* View, cairo_t* Cairo);
  ~OVOpenGLPaintScope();
  OVOpenGLPaintScope(const OVOpenGLPaintScope&) = delete;
  OVOpenGLPaintScope& operator=(const OVOpenGLPaintScope&) = delete;
  GtkWidget* fOuterView;
  cairo_t* fOuterCairo;
};
