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
// When a dock above it goes (the other process quits, or hides its strip)
// or shrinks, the shown strip climbs to the bottom of the docks still above
// it: it watches the window manager's client list and the other clients'
// struts.

#include <gtk/gtk.h>

#include <vector>

// The strip's top on a monitor whose top is MonitorTop: WorkAreaTop, the
// top of the monitor's work area without the strip's own strut, when that
// lies in the upper half of the monitor; else the monitor's top.
double OVMenuStripTop(double MonitorTop, double MonitorHeight, double WorkAreaTop);

// The top of a shown strip at Top once the docks at the monitor's top
// changed, given the bottoms of the top struts of the other windows over
// its columns (root coordinates): the greatest of those bottoms that lie
// between MonitorTop and Top (the nearest dock above the strip), else
// MonitorTop.
// Struts that end below Top are the strips stacked under this one; the
// strip never moves down for them, so it never exceeds Top.
double OVMenuStripClimbTop(double MonitorTop, double Top, const std::vector<double>& OtherStrutBottoms);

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
  static GdkFilterReturn onXEvent(GdkXEvent* Native, GdkEvent* Event, gpointer Self);
  static gboolean onClimb(gpointer Self);
  // Places the strip on the first monitor and writes the strut for Height.
  void place();
  void writeStrut(int Height);
  // Moves the shown strip up to the docks still above it.
  void climb();

  GtkWidget* fWindow;
  // The client list and other windows' struts are watched (an X11 display).
  bool fWatching = false;
  guint fClimbSource = 0;
  int fStrutHeight = -1;
  // Where the strip stands, chosen each time it is shown (root coordinates).
  double fTop = 0;
};
