#include "Cocoa/OVScreen.h"

#include <gtk/gtk.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"

namespace {

CGRect FromGdk(const GdkRectangle& R) {
  return CGRect{{static_cast<double>(R.x), static_cast<double>(R.y)},
                {static_cast<double>(R.width), static_cast<double>(R.height)}};
}

std::vector<OVMonitorInfo> GdkMonitors() {
  std::vector<OVMonitorInfo> Result;
  if (!OVHasDisplay()) return Result;
  GdkDisplay* Display = gdk_display_get_default();
  if (Display == nullptr) return Result;
  GdkMonitor* Primary = gdk_display_get_primary_monitor(Display);
  const int Count = gdk_display_get_n_monitors(Display);
  if (Primary == nullptr && Count > 0) Primary = gdk_display_get_monitor(Display, 0);
  auto Add = [&](GdkMonitor* Monitor) {
    GdkRectangle Bounds, WorkArea;
    gdk_monitor_get_geometry(Monitor, &Bounds);
    gdk_monitor_get_workarea(Monitor, &WorkArea);
    Result.push_back({FromGdk(Bounds), FromGdk(WorkArea)});
  };
  if (Primary != nullptr) Add(Primary);
  for (int I = 0; I < Count; ++I) {
    GdkMonitor* Monitor = gdk_display_get_monitor(Display, I);
    if (Monitor != Primary) Add(Monitor);
  }
  return Result;
}

OVMonitorSource Source = &GdkMonitors;

// The root coordinate of the interface's origin.
CGPoint Origin() {
  const std::vector<OVMonitorInfo> Monitors = Source();
  return Monitors.empty() ? CGPoint{} : Monitors.front().Bounds.origin;
}

}  // namespace

OVMonitorSource OVSetMonitorSource(OVMonitorSource NewSource) {
  const OVMonitorSource Previous = Source;
  Source = NewSource != nullptr ? NewSource : &GdkMonitors;
  return Previous;
}

std::vector<OVMonitorInfo> OVGetMonitors() { return Source(); }

CGPoint OVScreenFromRoot(CGPoint Root) {
  const CGPoint O = Origin();
  return CGPoint{Root.x - O.x, Root.y - O.y};
}

CGPoint OVScreenToRoot(CGPoint Screen) {
  const CGPoint O = Origin();
  return CGPoint{Screen.x + O.x, Screen.y + O.y};
}

CGRect OVScreenFromRoot(CGRect Root) { return CGRect{OVScreenFromRoot(Root.origin), Root.size}; }

CGRect OVScreenToRoot(CGRect Screen) { return CGRect{OVScreenToRoot(Screen.origin), Screen.size}; }

void OVScreenGetCursorPos(CGPoint* Point) {
  if (Point == nullptr) return;
  *Point = CGPoint{};
  if (!OVHasDisplay()) return;
  GdkDisplay* Display = gdk_display_get_default();
  GdkSeat* Seat = Display != nullptr ? gdk_display_get_default_seat(Display) : nullptr;
  GdkDevice* Pointer = Seat != nullptr ? gdk_seat_get_pointer(Seat) : nullptr;
  if (Pointer == nullptr) return;
  gint X = 0, Y = 0;
  gdk_device_get_position(Pointer, nullptr, &X, &Y);
  *Point = OVScreenFromRoot(CGPoint{static_cast<double>(X), static_cast<double>(Y)});
}
