#pragma once
// Framework-internal: the main loop's modes and the window server.
//
// Posted custom events (OVObjectPostCustomEvent) wait in one locked FIFO and
// are delivered by one GSource on GLib's default main context, at most 256
// per dispatch, so GTK's own sources keep their turn. The source may recurse:
// a handler that runs a nested loop (a modal dialog, a menu) still receives
// posts inside it.
//
// Tracking (a live resize, a dragged scroll bar or slider, an open menu) is
// one framework-wide flag whose raises and lowers are counted in pairs. While
// it is up, only posts made by other threads or inside a scroll notification
// are delivered; the main thread's other posts are held until it goes down.
// Timers wait with them: a timer source answers "not ready" while
// OVIsTracking() and is looked at again when tracking ends (the lowering
// wakes the loop). A held post never makes the loop spin or delays a
// deliverable one.

#include <cstdint>

extern "C" {

// Main thread. Raises and lowers the tracking flag; a lowering without a
// raise is reported and ignored.
void OVTrackingBegin();
void OVTrackingEnd();
bool OVIsTracking();

// Main thread. The application's count of scroll notifications being
// dispatched; a post of the main thread inside one is delivered during
// tracking like a post of another thread.
void OVScrollNotificationBegin();
void OVScrollNotificationEnd();

// Whether the window server was opened when the application was created
// (false before creation). Window functions answer 0 without it.
bool OVHasDisplay();

// Custom events queued and not yet delivered, held ones included (for tests).
int64_t OVPostedEventCount();
}

// Framework-internal, not exported to the program: whether the caller runs
// on the main thread (the thread that loaded the framework), and opening the
// window server when the application is created (true when a display is open).
bool OVIsMainThread();
bool OVOpenWindowServer();

// Which posts are delivered while tracking: those of other threads and those
// of the main thread inside a scroll notification. The rule on its own, for
// the posting code and its tests.
constexpr bool OVPostDeliveredWhileTracking(bool FromMainThread, bool InScrollNotification) {
  return !FromMainThread || InScrollNotification;
}
