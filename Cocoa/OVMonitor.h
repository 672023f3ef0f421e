#pragma once
// Framework-internal: monitor handles (exported functions in Cocoa/OVServices.h).

#include <gtk/gtk.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVScreen.h"

// One monitor of the list of Cocoa/OVScreen.h. It keeps GDK's monitor (when
// the list is GDK's) and answers from the current list: the entry of the same
// GDK monitor, or for lists without GDK monitors the entry at the same index;
// when that is gone, the entry as it was when the handle was made.
class OVMonitor : public OVObject {
public:
  OVMonitor(const OVMonitorInfo& Info, int Index);
  void dispose() override;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override;

  // The monitor as it is now, in root coordinates.
  OVMonitorInfo current() const;
  // Whether Window's frame lies mostly on this monitor.
  bool containsWindow(GtkWindow* Window) const;

protected:
  ~OVMonitor() override = default;

private:
  OVMonitorInfo fInfo;
  int fIndex;
};
