#include "Cocoa/OVMenuStrip.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Cocoa/OVScreen.h"

namespace {

Atom MenuStripAtom(GdkDisplay* Display, const char* Name) {
  return gdk_x11_get_xatom_by_name_for_display(Display, Name);
}

// A property of 32-bit items (CARDINAL or WINDOW) of Window; empty when it
// is missing or of another type. The caller traps X errors: the window may
// be gone.
std::vector<unsigned long> MenuStripLongs(GdkDisplay* Display, Window Window, const char* Name, Atom Type) {
  std::vector<unsigned long> Items;
  Atom Got = 0;
  int Format = 0;
  unsigned long Count = 0, After = 0;
  unsigned char* Data = nullptr;
  if (XGetWindowProperty(GDK_DISPLAY_XDISPLAY(Display), Window, MenuStripAtom(Display, Name), 0, 4096, False, Type,
                         &Got, &Format, &Count, &After, &Data) == Success &&
      Data != nullptr && Got == Type && Format == 32) {
    // Xlib hands 32-bit items over as longs.
    const auto* Longs = reinterpret_cast<const unsigned long*>(Data);
    Items.assign(Longs, Longs + Count);
  }
  if (Data != nullptr) XFree(Data);
  return Items;
}

// The bottoms of the top struts of the window manager's other clients over
// the columns Left..Right (device pixels), in device pixels. Those clients
// that are not this process's windows get their property changes reported
// to it (this process's own windows report them already).
std::vector<long> MenuStripOtherTopStruts(GdkWindow* Own, long Left, long Right) {
  GdkDisplay* Display = gdk_window_get_display(Own);
  const Window OwnId = GDK_WINDOW_XID(Own);
  const Window Root = GDK_WINDOW_XID(gdk_screen_get_root_window(gdk_window_get_screen(Own)));
  std::vector<long> Bottoms;
  gdk_x11_display_error_trap_push(Display);
  for (unsigned long Client : MenuStripLongs(Display, Root, "_NET_CLIENT_LIST", XA_WINDOW)) {
    if (Client == OwnId) continue;
    std::vector<unsigned long> Strut = MenuStripLongs(Display, Client, "_NET_WM_STRUT_PARTIAL", XA_CARDINAL);
    long Start = Left, End = Right;
    if (Strut.size() >= 12) {
      Start = long(Strut[8]);
      End = long(Strut[9]);
    } else {
      Strut = MenuStripLongs(Display, Client, "_NET_WM_STRUT", XA_CARDINAL);
    }
    if (gdk_x11_window_lookup_for_display(Display, Client) == nullptr)
      XSelectInput(GDK_DISPLAY_XDISPLAY(Display), Client, PropertyChangeMask);
    if (Strut.size() < 4 || Strut[2] == 0 || End < Left || Start > Right) continue;
    Bottoms.push_back(long(Strut[2]));
  }
  gdk_x11_display_error_trap_pop_ignored(Display);
  return Bottoms;
}

// The first monitor in GDK's root coordinates; a small area when there is none.
CGRect MenuStripMonitor() {
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  return Monitors.empty() ? CGRect{{0, 0}, {640, 480}} : Monitors.front().Bounds;
}

// The top of the first monitor's work area as the window manager gives it:
// below the struts of other programs' docks (a panel, or the menu strip of
// another process of this program, such as a render server started beside
// it), not yet counting this strip's own, which is read while it is unmapped.
double MenuStripFreeTop(double MonitorTop) {
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  if (Monitors.empty() || Monitors.front().Monitor == nullptr) return MonitorTop;
  GdkRectangle Area;
  gdk_monitor_get_workarea(Monitors.front().Monitor, &Area);
  return OVMenuStripTop(MonitorTop, MenuStripMonitor().size.height, Area.y);
}

}  // namespace

OVMenuStrip::OVMenuStrip(GtkWidget* Bar) : fWindow(gtk_window_new(GTK_WINDOW_TOPLEVEL)) {
  g_object_ref_sink(fWindow);
  GtkWindow* Window = GTK_WINDOW(fWindow);
  gtk_window_set_title(Window, "Menu bar");
  gtk_window_set_type_hint(Window, GDK_WINDOW_TYPE_HINT_DOCK);
  gtk_window_set_decorated(Window, FALSE);
  gtk_window_set_resizable(Window, FALSE);
  gtk_window_set_skip_taskbar_hint(Window, TRUE);
  gtk_window_set_skip_pager_hint(Window, TRUE);
  gtk_window_set_accept_focus(Window, FALSE);
  gtk_window_stick(Window);
  gtk_container_add(GTK_CONTAINER(fWindow), Bar);
  gtk_widget_show(Bar);
  g_signal_connect(fWindow, "realize", G_CALLBACK(onRealize), this);
  g_signal_connect(fWindow, "size-allocate", G_CALLBACK(onSizeAllocate), this);
  if (GDK_IS_X11_DISPLAY(gtk_widget_get_display(fWindow))) {
    // The client list is a property of the root window.
    GdkWindow* Root = gdk_screen_get_root_window(gtk_widget_get_screen(fWindow));
    gdk_window_set_events(Root, GdkEventMask(gdk_window_get_events(Root) | GDK_PROPERTY_CHANGE_MASK));
    gdk_window_add_filter(nullptr, &onXEvent, this);
    fWatching = true;
  }
  place();
}

OVMenuStrip::~OVMenuStrip() {
  if (fWatching) gdk_window_remove_filter(nullptr, &onXEvent, this);
  if (fClimbSource != 0) g_source_remove(fClimbSource);
  g_signal_handlers_disconnect_by_data(fWindow, this);
  gtk_widget_destroy(fWindow);
  g_object_unref(fWindow);
}

void OVMenuStrip::setVisible(bool Visible) {
  if (Visible) {
    place();
    gtk_widget_show(fWindow);
  } else {
    gtk_widget_hide(fWindow);
  }
}

double OVMenuStripTop(double MonitorTop, double MonitorHeight, double WorkAreaTop) {
  // A work area that is not below the monitor's top (none read, or another
  // monitor's numbers) or that leaves no room gives the monitor's top.
  if (WorkAreaTop <= MonitorTop || WorkAreaTop >= MonitorTop + MonitorHeight / 2) return MonitorTop;
  return WorkAreaTop;
}

double OVMenuStripClimbTop(double MonitorTop, double Top, const std::vector<double>& OtherStrutBottoms) {
  double Climbed = MonitorTop;
  for (double Bottom : OtherStrutBottoms)
    if (Bottom <= Top) Climbed = std::max(Climbed, Bottom);
  return std::min(Climbed, Top);
}

GdkFilterReturn OVMenuStrip::onXEvent(GdkXEvent* Native, GdkEvent*, gpointer Self) {
  auto* Strip = static_cast<OVMenuStrip*>(Self);
  const auto* Event = static_cast<const XEvent*>(Native);
  if (Event->type != PropertyNotify || Strip->fClimbSource != 0) return GDK_FILTER_CONTINUE;
  GdkDisplay* Display = gtk_widget_get_display(Strip->fWindow);
  const Atom Changed = Event->xproperty.atom;
  GdkWindow* Own = gtk_widget_get_window(Strip->fWindow);
  const bool OwnWindow = Own != nullptr && Event->xproperty.window == GDK_WINDOW_XID(Own);
  if (Changed == MenuStripAtom(Display, "_NET_CLIENT_LIST") ||
      (!OwnWindow && (Changed == MenuStripAtom(Display, "_NET_WM_STRUT_PARTIAL") ||
                      Changed == MenuStripAtom(Display, "_NET_WM_STRUT"))))
    Strip->fClimbSource = g_idle_add(&onClimb, Strip);
  return GDK_FILTER_CONTINUE;
}

gboolean OVMenuStrip::onClimb(gpointer Self) {
  auto* Strip = static_cast<OVMenuStrip*>(Self);
  Strip->fClimbSource = 0;
  Strip->climb();
  return G_SOURCE_REMOVE;
}

void OVMenuStrip::climb() {
  GdkWindow* Window = gtk_widget_get_window(fWindow);
  if (Window == nullptr || !gtk_widget_get_mapped(fWindow)) return;
  const int Scale = gdk_window_get_scale_factor(Window);
  const CGRect Monitor = MenuStripMonitor();
  const long Left = std::lround(Monitor.origin.x * Scale);
  const long Right = std::lround((Monitor.origin.x + Monitor.size.width) * Scale) - 1;
  std::vector<double> Bottoms;
  for (long Bottom : MenuStripOtherTopStruts(Window, Left, Right)) Bottoms.push_back(double(Bottom) / Scale);
  const double Top = OVMenuStripClimbTop(Monitor.origin.y, fTop, Bottoms);
  if (Top >= fTop) return;
  fTop = Top;
  gtk_window_move(GTK_WINDOW(fWindow), static_cast<int>(Monitor.origin.x), static_cast<int>(fTop));
  // The strut follows the strip's new place.
  const int Height = gtk_widget_get_allocated_height(fWindow);
  fStrutHeight = -1;
  writeStrut(Height);
}

void OVMenuStrip::place() {
  const CGRect Monitor = MenuStripMonitor();
  const int Width = static_cast<int>(Monitor.size.width);
  // Shown, the strip keeps its place: its own strut is in the work area now.
  if (!gtk_widget_get_mapped(fWindow)) {
    const double Top = MenuStripFreeTop(Monitor.origin.y);
    // A work area read before the window manager dropped this strip's last
    // strut still ends at it: the place stays.
    if (!(fStrutHeight > 0 && Top == fTop + fStrutHeight)) {
      if (Top != fTop) fStrutHeight = -1;
      fTop = Top;
    }
  }
  gtk_widget_set_size_request(fWindow, Width, -1);
  gtk_window_move(GTK_WINDOW(fWindow), static_cast<int>(Monitor.origin.x), static_cast<int>(fTop));
}

void OVMenuStrip::onRealize(GtkWidget* Widget, gpointer Self) {
  // The strut must be on the window before the window manager maps it, or
  // the work area would first be computed without it.
  int Natural = 0;
  gtk_widget_get_preferred_height(Widget, nullptr, &Natural);
  static_cast<OVMenuStrip*>(Self)->writeStrut(Natural);
}

void OVMenuStrip::onSizeAllocate(GtkWidget*, GdkRectangle* Allocation, gpointer Self) {
  static_cast<OVMenuStrip*>(Self)->writeStrut(Allocation->height);
}

void OVMenuStrip::writeStrut(int Height) {
  GdkWindow* Window = gtk_widget_get_window(fWindow);
  if (Window == nullptr || Height <= 0 || Height == fStrutHeight) return;
  fStrutHeight = Height;
  // Struts are in device pixels, measured from the root window's edges.
  const int Scale = gdk_window_get_scale_factor(Window);
  const CGRect Monitor = MenuStripMonitor();
  const long Top = std::lround((fTop + Height) * Scale);
  const long Left = std::lround(Monitor.origin.x * Scale);
  const long Right = std::lround((Monitor.origin.x + Monitor.size.width) * Scale) - 1;
  // left, right, top, bottom, then the start and end of each edge's extent.
  const long Partial[12] = {0, 0, Top, 0, 0, 0, 0, 0, Left, Right, 0, 0};
  OVScreenSetDockReservation(G_OBJECT(fWindow),
                             CGRect{{Monitor.origin.x, fTop}, {Monitor.size.width, static_cast<double>(Height)}});
  gdk_property_change(Window, gdk_atom_intern_static_string("_NET_WM_STRUT_PARTIAL"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(Partial), 12);
  // Window managers that know only the older property.
  gdk_property_change(Window, gdk_atom_intern_static_string("_NET_WM_STRUT"),
                      gdk_atom_intern_static_string("CARDINAL"), 32, GDK_PROP_MODE_REPLACE,
                      reinterpret_cast<const guchar*>(Partial), 4);
}
