#pragma once
// What the benchmarks of the framework's views share: the application with
// its display, running the loop until it is idle, and waiting for a paint.

#include <gtk/gtk.h>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVEventLoop.h"

// Opens the display through the application object, once for the whole run;
// false without a display.
inline bool BenchGuiDisplay() {
  static const bool Opened = [] {
    OVApplicationCreateWithBundleId(nullptr);  // kept for the whole run
    return OVHasDisplay();
  }();
  return Opened;
}

// Runs the loop until nothing is pending (after the X server answered).
inline void BenchGuiIdle() {
  gdk_display_sync(gdk_display_get_default());
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

// Runs the loop until Widget has drawn once.
inline void BenchGuiWaitDrawn(GtkWidget* Widget) {
  bool Drawn = false;
  const gulong Id = g_signal_connect_swapped(Widget, "draw", G_CALLBACK(+[](bool* D) {
                                               *D = true;
                                               return FALSE;
                                             }),
                                             &Drawn);
  while (!Drawn) g_main_context_iteration(nullptr, TRUE);
  g_signal_handler_disconnect(Widget, Id);
}
