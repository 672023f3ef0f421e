/*
 * Answers questions about one monitor through a handle that can outlast the list it was made from.
 * Both the property reads and the window test fetch the list anew and look for the handle's
 * monitor in it, by GDK pointer or, without one, by position. The reference taken at construction
 * is given back in dispose().
 */
#include "Cocoa/OVMonitor.h"

#include "Cocoa/OVServices.h"
#include "Cocoa/OVWindow.h"

OVMonitor::OVMonitor(const OVMonitorInfo& Info, int Index) : fInfo(Info), fIndex(Index) {
  // The pointer is compared with later lists, so the handle holds its own reference: a freed
  // monitor's address could be reused and match a different one.
  if (fInfo.Monitor != nullptr) g_object_ref(fInfo.Monitor);
}

void OVMonitor::dispose() {
  if (fInfo.Monitor != nullptr) g_object_unref(fInfo.Monitor);
  // Cleared so that a repeated call cannot release the reference twice.
  fInfo.Monitor = nullptr;
  OVObject::dispose();
}

OVMonitorInfo OVMonitor::current() const {
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  for (size_t I = 0; I < Monitors.size(); ++I) {
    // The index counts only when both sides lack a GDK monitor: a handle made at index 1 without
    // one never matches a GDK monitor now standing at index 1.
    const bool Same = fInfo.Monitor != nullptr ? Monitors[I].Monitor == fInfo.Monitor
                                               : Monitors[I].Monitor == nullptr && static_cast<int>(I) == fIndex;
    if (Same) return Monitors[I];
  }
  return fInfo;
}

void OVMonitor::getProp(int32_t Id, int32_t Index, const PropWriter& Writer) {
  switch (Id) {
    case prMonitorBounds:
      Writer.writeRect(OVScreenFromRoot(current().Bounds));
      break;
    case prMonitorWorkArea:
      Writer.writeRect(OVScreenFromRoot(current().WorkArea));
      break;
    case prMonitorScale:
      Writer.writeReal(current().Scale);
      break;
    default:
      OVObject::getProp(Id, Index, Writer);
  }
}

bool OVMonitor::containsWindow(GtkWindow* Window) const {
  GdkWindow* Gdk = Window != nullptr ? gtk_widget_get_window(GTK_WIDGET(Window)) : nullptr;
  // A window that is not realized has no GdkWindow yet, hence no frame to test, and counts as on
  // no monitor.
  if (Gdk == nullptr) return false;
  GdkRectangle Frame;
  gdk_window_get_frame_extents(Gdk, &Frame);
  const CGRect Rect{{static_cast<double>(Frame.x), static_cast<double>(Frame.y)},
                    {static_cast<double>(Frame.width), static_cast<double>(Frame.height)}};
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  const int Index = OVMonitorIndexOfRect(Monitors, Rect);
  if (Index < 0) return false;
  const OVMonitorInfo& Holder = Monitors[static_cast<size_t>(Index)];
  return fInfo.Monitor != nullptr ? Holder.Monitor == fInfo.Monitor : Holder.Monitor == nullptr && Index == fIndex;
}

CFArrayRef OVMonitorCreateAll() {
  const std::vector<OVMonitorInfo> Monitors = OVGetMonitors();
  std::vector<const void*> Handles;
  Handles.reserve(Monitors.size());
  for (size_t I = 0; I < Monitors.size(); ++I)
    Handles.push_back(static_cast<OVHandle>(new OVMonitor(Monitors[I], static_cast<int>(I))));
  // The array holds the handles without owning them: they are the caller's.
  return CFArrayCreate(Handles.data(), static_cast<CFIndex>(Handles.size()), nullptr);
}

bool OVMonitorContainsWindow(OVHandle Monitor, OVHandle Window) {
  const auto* M = dynamic_cast<const OVMonitor*>(Monitor);
  return M != nullptr && M->containsWindow(OVWindowGetGtkWindow(Window));
}
