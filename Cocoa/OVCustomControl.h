#pragma once
// Framework-internal: OVCustomControl, the empty view of owner-drawn controls.
// It asks its control to paint (1003) and to decide what a click into an
// inactive window does (1005), and shows the frames of an attached OpenGL
// context (Cocoa/OVOpenGL.h).

#include <gtk/gtk.h>

#include <cstdint>

class OVControl;

struct OVCustomControl {
  GtkDrawingArea Parent;
  // The answer to the last mouse-activate question (2 when nobody answered).
  int32_t fClickActivateResult;
  // Its control handle (not retained), set while the view is wrapped.
  OVControl* fWrapper;
  // The button press the answer belongs to (a copy; nullptr before the first).
  GdkEvent* fClickEvent;
  // A press the program does not consume drags the window (direct toolbars).
  gboolean fMouseDownCanMoveWindow;
};

GType OVCustomControlGetType();
GtkWidget* OVCustomControlNew();
// The view as an OVCustomControl, or nullptr for any other widget.
OVCustomControl* OVCustomControlCast(GtkWidget* View);
// The answer to 1005 for Event (a button press): asked once per new press
// and remembered with it; 0 counts as 2. Views without a wrapper answer 2.
int32_t OVCustomControlClickActivateResult(GtkWidget* View, const GdkEvent* Event);
