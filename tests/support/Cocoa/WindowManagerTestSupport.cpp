// The test kit's round trip through the window manager. Compiled apart from
// the kit's other units: the X11 headers' macros (None, Status, Bool...)
// would reach them in a batch.

#include <gtest/gtest.h>

#include "tests/support/Cocoa/GuiTestSupport.h"

#include <gdk/gdkx.h>

namespace {

// Whether the kit's probe window carries _NET_FRAME_EXTENTS.
bool ProbeAnswered(Display* X, Window Probe, Atom Extents) {
  Atom Type = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  const bool Read = XGetWindowProperty(X, Probe, Extents, 0, 4, False, AnyPropertyType, &Type, &Format, &Count,
                                       &After, &Data) == Success;
  if (Data != nullptr) XFree(Data);
  return Read && Type != 0;
}

}  // namespace

void SyncWithWindowManager() {
  GdkDisplay* Display = gdk_display_get_default();
  GdkScreen* Screen = gdk_display_get_default_screen(Display);
  if (!gdk_x11_screen_supports_net_wm_hint(Screen, gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS")))
    return;
  // A window of the kit's own that is never mapped, asked about in each
  // round; it lives to the end of the process.
  static GdkWindow* Probe = [] {
    GdkWindowAttr Attributes{};
    Attributes.window_type = GDK_WINDOW_TOPLEVEL;
    Attributes.wclass = GDK_INPUT_OUTPUT;
    Attributes.width = 1;
    Attributes.height = 1;
    Attributes.event_mask = GDK_PROPERTY_CHANGE_MASK;
    return gdk_window_new(nullptr, &Attributes, 0);
  }();
  ::Display* X = GDK_DISPLAY_XDISPLAY(Display);
  const Window Own = GDK_WINDOW_XID(Probe);
  const Atom Extents = gdk_x11_get_xatom_by_name_for_display(Display, "_NET_FRAME_EXTENTS");
  XDeleteProperty(X, Own, Extents);
  XEvent Request{};
  Request.xclient.type = ClientMessage;
  Request.xclient.window = Own;
  Request.xclient.message_type = gdk_x11_get_xatom_by_name_for_display(Display, "_NET_REQUEST_FRAME_EXTENTS");
  Request.xclient.format = 32;
  XSendEvent(X, gdk_x11_get_default_root_xwindow(), False, SubstructureRedirectMask | SubstructureNotifyMask,
             &Request);
  XFlush(X);
  // The answer comes as a property change of the probe, which wakes the loop.
  EXPECT_TRUE(PumpUntil([&] { return ProbeAnswered(X, Own, Extents); })) << "the window manager does not answer";
}
