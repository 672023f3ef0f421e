#pragma once
// Framework-internal: the menu-bar strip, the one window that holds the main
// menu bar. It is an undecorated dock-type window at the top of the first
// monitor, as wide as that monitor and as high as the bar, and it reserves
// its height with _NET_WM_STRUT_PARTIAL, so that the window manager takes it
// out of the monitor's work area (as the platform's menu bar is) while the
// strip is shown. Another program's dock at the top (a panel, or the strip
// of a second process of this program, such as a render server started
// beside it) keeps its place: the strip is put below the struts already
// there when it is shown, so that the strips stack and none covers another.

#include <gtk/gtk.h>

// The strip's top on a monitor whose top is MonitorTop: WorkAreaTop, the
// top of the monitor's work area without the strip's own strut, when that
// lies in the upper half of the monitor; else the monitor's top.
double OVMenuStripTop(double MonitorTop, double MonitorHeight, double WorkAreaTop);

class OVMenuStrip {
public:
  // Takes Bar into the strip (the strip holds a reference); not shown yet.
  explicit OVMenuStrip(GtkWidget* Bar);
  ~OVMenuStrip();
  OVMenuStrip(const OVMenuStrip&) = delete;
  OVMenuStrip& operator=(const OVMenuStrip&) = delete;

  void setVisible(bool Visible);
  GtkWindow* window() const { return GTK_WINDOW(fWindow); }

private:
  static void onSizeAllocate(GtkWidget* Widget, GdkRectangle* Allocation, gpointer Self);
  static void onRealize(GtkWidget* Widget, gpointer Self);
  // Places the strip on the first monitor and writes the strut for Height.
  void place();
  void writeStrut(int Height);

  GtkWidget* fWindow;
  int fStrutHeight = -1;
  // Where the strip stands, chosen each time it is shown (root coordinates).
  double fTop = 0;
};
