#pragma once
// The GUI test kit: what every test of the windowing framework and of the
// windows built on it uses. A GUI test executable links the kit's main
// (GuiTestSupport.cpp), which
// - pins the look: GTK_THEME=Adwaita, font "DejaVu Sans 10", no animations,
//   no cursor blink, GSETTINGS_BACKEND=memory (nothing of the user's desktop
//   leaks in, nothing is written), NO_AT_BRIDGE=1;
// - creates the application (which opens the display and forces GDK's X11
//   backend) before the tests and disposes it after them;
// - fails the running test on every GLib warning or critical;
// - saves a PNG of every toplevel window when a test fails, into
//   $KX_GUI_FAILURE_DIR or gui-failures/ of the working folder, and names it.
// Each test process runs on a display of its own (scripts/gui-test-run: Xvfb
// 1280x1024x24 with openbox), so CTest may run them in parallel.
//
// Tests never sleep: they pump the main loop until it is idle or until what
// they wait for has happened. Input is synthesized as GdkEvents with a window,
// a device and (for keys) a hardware keycode, put on the display's queue: it
// takes the same path through GDK as real input.

#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "tests/support/Cocoa/LoopTestSupport.h"

// Makes the X server process every request so far (gdk_display_sync), then
// dispatches everything pending, and repeats while a round dispatched
// something; before it answers, every event queued so far (the events a
// test put) has been delivered, also those GDK holds back while a frame
// paints. A loop that never becomes idle fails the test.
void PumpUntilIdle();

// Key press or release of Keyval on Window, with the keyboard device, the
// keymap's hardware keycode and group, and the modifier State.
void PutKeyEvent(GdkWindow* Window, guint Keyval, bool Press, guint State = 0);
// A press and a release of Keyval: queued (PutKeyStroke), or queued and
// delivered (TypeKey, which then pumps until idle).
void PutKeyStroke(GdkWindow* Window, guint Keyval, guint State = 0);
void TypeKey(GdkWindow* Window, guint Keyval, guint State = 0);
// A button event (GDK_BUTTON_PRESS, GDK_2BUTTON_PRESS, GDK_BUTTON_RELEASE) of
// Button at (X, Y) in Window's coordinates, with the pointer device.
void PutButtonEvent(GdkWindow* Window, GdkEventType Type, guint Button, double X, double Y, guint State = 0);
// Pointer motion to (X, Y) in Window's coordinates.
void PutMotionEvent(GdkWindow* Window, double X, double Y, guint State = 0);

// Root and every widget inside it (the children of containers, depth first).
std::vector<GtkWidget*> WidgetTree(GtkWidget* Root);

// A toplevel GTK window of the given size, shown and mapped (PumpUntil), for
// tests of the kit and of code that needs a real GdkWindow. The caller
// destroys it with gtk_widget_destroy.
GtkWidget* ShowTestWindow(int Width, int Height);

// Waits until the toplevel Window is mapped by the server, framed where the
// program asked (a framework window's frame settled) and laid out and
// painted by GTK at that size, and the window manager has handled what was
// asked of it meanwhile, then until idle. Before that the window
// manager may still move and resize it: input put meanwhile may meet a
// window that moves under it, with crossing events of the real pointer
// between, and allocations are those of a size on its way out.
void WaitForFramedWindow(GtkWidget* Window);

// Returns once the window manager has handled every request made so far
// (it handles them in order): it has answered a request made after them, for
// the frame extents of a window of the kit's own. A request it handles late
// would otherwise act in the middle of what a test does next (an activation
// that takes the focus back, say).
void SyncWithWindowManager();

// Shows, raises and activates Window as the framework does, with a real
// time (OVAppUserTime): gtk_window_present's GDK_CURRENT_TIME leaves the
// window manager free to apply it after a later activation. Returns once the
// window manager has handled the request (SyncWithWindowManager).
void PresentWindow(GtkWindow* Window);

// Whether the window manager keeps the toplevel Window above the others
// (_NET_WM_STATE_ABOVE on its window: GDK 3 does not report it).
bool WindowKeptAbove(GtkWidget* Window);
// Whether the window manager stacks the toplevel Lower below Upper (both
// realized; false when either is not in the stack).
bool StackedBelow(GtkWidget* Lower, GtkWidget* Upper);

// Draws Widget into Cr as gtk_widget_draw does, after laying out its window
// when a resize is still pending (queued after the last paint, e.g. by a
// colour or text change): a window with a pending allocation draws nothing.
void DrawForTest(GtkWidget* Widget, cairo_t* Cr);

// Does Change, then runs the loop until Widget has painted (and is idle).
template <class F>
void PaintAfter(GtkWidget* Widget, F Change) {
  bool Drawn = false;
  const gulong Id = g_signal_connect_after(Widget, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer Data) {
                                             *static_cast<bool*>(Data) = true;
                                             return FALSE;
                                           }),
                                           &Drawn);
  Change();
  EXPECT_TRUE(PumpUntil([&] { return Drawn; }));
  PumpUntilIdle();
  g_signal_handler_disconnect(Widget, Id);
}

// Copies every file of Folder into the test executable's bundle resources
// (Resources/ beside it), where the framework finds interface files. Each
// file is replaced at once: other test processes may read it meanwhile.
void InstallBundleResources(const std::string& Folder);
