#pragma once

#include <gdk/gdk.h>

// The XTest and Xlib requests the GUI tests send through the server's own
// pointer and keyboard, as a user's input arrives. Declared here rather than
// through the X11 headers, whose macros (None, Status, Bool...) would leak
// into the other files of a unity batch.
struct _XDisplay;
extern "C" {
_XDisplay* gdk_x11_display_get_xdisplay(GdkDisplay* Display);
int XTestFakeMotionEvent(_XDisplay* Display, int Screen, int X, int Y, unsigned long Delay);
int XTestFakeButtonEvent(_XDisplay* Display, unsigned int Button, int IsPress, unsigned long Delay);
int XTestFakeKeyEvent(_XDisplay* Display, unsigned int Keycode, int IsPress, unsigned long Delay);
int XFlush(_XDisplay* Display);
}
