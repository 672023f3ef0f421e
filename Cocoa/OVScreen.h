#pragma once
// Framework-internal: screen coordinates at the interface.
//
// Every point or rectangle of the screen that crosses the interface (monitor
// bounds, the cursor, window bounds, hit tests) has its origin at the top-left
// corner of the first monitor, the primary one, with y growing downward:
// GDK's root coordinate minus that monitor's origin. OVScreenFromRoot and
// OVScreenToRoot are the one pair that converts; every unit converts through
// them. The monitors come from a replaceable source (tests put the primary
// monitor away from the root origin, which Xvfb never does).

#include <vector>

#include "platform/corefoundation/CGGeometry.h"

// A monitor in GDK's root coordinates (application pixels).
struct OVMonitorInfo {
  CGRect Bounds;
  CGRect WorkArea;
};

// The monitors in the platform's order, the first being the primary one.
typedef std::vector<OVMonitorInfo> (*OVMonitorSource)();

// Replaces the source; nullptr restores GDK's (no monitors without a window
// server). Answers the previous one. Main thread.
OVMonitorSource OVSetMonitorSource(OVMonitorSource Source);
std::vector<OVMonitorInfo> OVGetMonitors();

CGPoint OVScreenFromRoot(CGPoint Root);
CGPoint OVScreenToRoot(CGPoint Screen);
CGRect OVScreenFromRoot(CGRect Root);
CGRect OVScreenToRoot(CGRect Screen);
