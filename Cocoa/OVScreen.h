#pragma once
// Framework-internal: screen coordinates at the interface, and the monitors.
//
// Every point or rectangle of the screen that crosses the interface (monitor
// bounds, the cursor, window bounds, hit tests) has its origin at the top-left
// corner of the first monitor, the primary one, with y growing downward:
// GDK's root coordinate minus that monitor's origin. OVScreenFromRoot and
// OVScreenToRoot are the one pair that converts; every unit converts through
// them. The monitors come from a replaceable source (tests put the primary
// monitor away from the root origin, which Xvfb never does).
//
// GDK's source: the primary monitor first, then the others in GDK's order.
// Its work area is GDK's (the window manager's _NET_WORKAREA, which already
// leaves out the struts of dock windows, the menu-bar strip's included), with
// two mends:
// - a dock-type toplevel of this process (the menu-bar strip) is cut off the
//   work area only where GDK's area still overlaps it, as happens without a
//   window manager or before it has read the strut; never a second time. The
//   rectangle cut is the one the window reserves in its strut (its frame
//   while it reserves none): the frame is briefly wrong while the window
//   manager takes the window in;
// - while a full-screen toplevel of this process is on the primary monitor,
//   GDK reports the whole monitor: the primary's work area is then the last
//   one read without such a window (GDK's own before any was read).

#include <gdk/gdk.h>

#include <vector>

#include "platform/corefoundation/CGGeometry.h"

// A monitor in GDK's root coordinates (application pixels).
struct OVMonitorInfo {
  CGRect Bounds;
  CGRect WorkArea;
  // Device pixels per application pixel.
  double Scale = 1;
  // GDK's monitor (not retained); nullptr in lists that are not GDK's.
  GdkMonitor* Monitor = nullptr;
};

// The monitors in the platform's order, the first being the primary one.
typedef std::vector<OVMonitorInfo> (*OVMonitorSource)();

// Replaces the source; nullptr restores GDK's (no monitors without a window
// server). Answers the previous one. Main thread.
OVMonitorSource OVSetMonitorSource(OVMonitorSource Source);
std::vector<OVMonitorInfo> OVGetMonitors();

// Records the rectangle (root coordinates) that a dock-type toplevel reserves.
void OVScreenSetDockReservation(GObject* Toplevel, CGRect Root);

CGPoint OVScreenFromRoot(CGPoint Root);
CGPoint OVScreenToRoot(CGPoint Screen);
CGRect OVScreenFromRoot(CGRect Root);
CGRect OVScreenToRoot(CGRect Screen);

// The work-area rules on their own, for GDK's source and its tests.
// WorkArea less Strip where they overlap: the largest of the parts of WorkArea
// above, below, left and right of Strip (WorkArea itself when they do not
// overlap, an empty rectangle at WorkArea's origin when Strip covers it).
CGRect OVWorkAreaWithout(CGRect WorkArea, CGRect Strip);

// Where a window of size Size opens centred on Over and inside WorkArea
// (rectangles in one coordinate system): centred, then moved the least on
// each axis that puts it inside; on an axis where it is larger than the area
// it starts at the area's start, so that its title bar and top-left stay on
// the screen. Positions are whole pixels.
CGRect OVCentredInside(CGSize Size, CGRect Over, CGRect WorkArea);

// The last work area read without a full-screen window on the monitor.
struct OVWorkAreaMemory {
  bool Known = false;
  CGRect Last{};
  // What to answer for Read: Read itself, remembered, while no full-screen
  // window is on the monitor; the remembered one while one is (Read when
  // nothing was remembered yet).
  CGRect answer(CGRect Read, bool FullScreenOnMonitor);
};

// The index in OVGetMonitors() of the monitor that holds the largest part of
// Rect (root coordinates); the primary (0) for a rectangle outside all of them,
// -1 without monitors.
int OVMonitorIndexOfRect(const std::vector<OVMonitorInfo>& Monitors, CGRect Rect);
