#pragma once
// Framework-internal: what the application object gives the window and
// control units. The exported application functions are in Cocoa/OVBase.h.
//
// Offered events: every key, button, motion, scroll and touchpad-gesture
// event of a framework toplevel is first offered to that toplevel's delegate
// (the window handle); a delegate that answers true consumes it and GTK never
// dispatches it. While a modal run is going on, events of other toplevels
// pass to GTK unoffered.

#include <gtk/gtk.h>

#include "Cocoa/OVRecords.h"

// Implemented by window handles.
class OVWindowEventDelegate {
public:
  // True when the event was handled: GTK must not see it.
  virtual bool windowDidReceiveEvent(GdkEvent* Event) = 0;

protected:
  ~OVWindowEventDelegate() = default;
};

// Attaches Delegate to a framework toplevel (nullptr detaches); the toplevel
// does not own it.
void OVAppSetWindowDelegate(GtkWindow* Window, OVWindowEventDelegate* Delegate);
OVWindowEventDelegate* OVAppGetWindowDelegate(GtkWindow* Window);

// The window of the innermost modal run (nullptr when none runs). Runs nest:
// setting answers the previous window, which the run puts back at its end.
GtkWindow* OVAppSetModalWindow(GtkWindow* Window);
GtkWindow* OVAppGetModalWindow();

// The wrapper registry: a view's identity to its control handle. Setting
// retains the handle, never the view; a view registered twice is reported
// ("Wrapper already in dictionary") and keeps its first handle. A look-up
// of nullptr or of an unknown view answers nullptr.
void OVAppSetWrapperForView(GtkWidget* View, OVHandle Control);
OVHandle OVAppGetWrapperForView(GtkWidget* View);
// Releases the registered handle; nothing for an unknown view.
void OVAppRemoveWrapperForView(GtkWidget* View);

// What an interface file loaded: the builder (objects by id), the last
// top-level window and the last top-level menu or menu bar (each nullptr
// when absent). The builder is owned (g_object_unref); window and menu are
// the builder's.
struct OVNibContents {
  GtkBuilder* Builder = nullptr;
  GtkWindow* Window = nullptr;
  GtkWidget* Menu = nullptr;
};

// Loads interface file Name of Module's resources (the application's module
// for nullptr). False, with Out untouched, when the file is missing or does
// not load.
bool OVAppLoadNibFile(OVHandle Module, const char* Name, OVNibContents& Out);

// Hides or shows the menu-bar strip (a modal window as large as the screen
// hides it while it runs).
void OVAppSetMenuStripHidden(bool Hidden);

// Whether system colours currently resolve in the dark appearance.
bool OVAppIsAppearanceDark();
