#include "Cocoa/OVMenuStrip.h"

#include <cmath>
#include <vector>

#include "Cocoa/OVScreen.h"

namespace {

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
  place();
}

OVMenuStrip::~OVMenuStrip() {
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
