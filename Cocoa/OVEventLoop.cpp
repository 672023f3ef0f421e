#include "Cocoa/OVEventLoop.h"

#include <glib.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "Cocoa/OVBase.h"

namespace {

// --- the queue ----------------------------------------------------------------

struct TPosted {
  OVHandle Handle;
  void* Data;
  uint64_t Sequence;
  bool WhileTracking;  // deliverable while tracking
};

// Posts wait in Fifo in the order they were made. While tracking, the posts at
// the front that must wait are moved to Held (keeping their order); when
// tracking ends Held is delivered first, being older than all of Fifo.
struct TQueue {
  std::mutex Lock;
  std::deque<TPosted> Fifo;
  std::deque<TPosted> Held;
  int64_t WhileTrackingInFifo = 0;
  uint64_t NextSequence = 0;
  // Written by the main thread under Lock, read by posting threads under it.
  bool Tracking = false;

  int64_t DeliverableLocked() const {
    return Tracking ? WhileTrackingInFifo : static_cast<int64_t>(Held.size() + Fifo.size());
  }

  // The oldest post deliverable now, or nullptr.
  TPosted* FrontLocked() {
    if (!Tracking && !Held.empty()) return &Held.front();
    while (!Fifo.empty()) {
      if (!Tracking || Fifo.front().WhileTracking) return &Fifo.front();
      Held.push_back(Fifo.front());
      Fifo.pop_front();
    }
    return nullptr;
  }

  void PopLocked(TPosted* Front) {
    if (!Held.empty() && Front == &Held.front()) {
      Held.pop_front();
      return;
    }
    if (Front->WhileTracking) --WhileTrackingInFifo;
    Fifo.pop_front();
  }
};

TQueue& Queue() {
  static TQueue* const Instance = new TQueue();  // lives to the end of the process
  return *Instance;
}

// Main-thread state.
int32_t TrackingCount = 0;
int32_t ScrollNotifications = 0;
bool DisplayOpen = false;

// OVApplicationProcessMessages delivers only what was posted before it
// started: at its own dispatch depth the source answers for posts older than
// the mark alone. Nested loops (deeper) deliver everything.
struct TCeiling {
  int Depth;
  uint64_t Mark;
  std::exception_ptr Failure;  // a handler's exception, raised again by ProcessMessages
};
std::vector<TCeiling> Ceilings;

TCeiling* CeilingAt(int Depth) {
  return !Ceilings.empty() && Ceilings.back().Depth == Depth ? &Ceilings.back() : nullptr;
}

bool ReadyBelow(uint64_t Mark) {
  TQueue& Q = Queue();
  std::lock_guard Guard(Q.Lock);
  const TPosted* Front = Q.FrontLocked();
  return Front != nullptr && Front->Sequence < Mark;
}

bool Ready(int Depth) {
  const TCeiling* Ceiling = CeilingAt(Depth);
  return ReadyBelow(Ceiling != nullptr ? Ceiling->Mark : UINT64_MAX);
}

// Delivers the oldest deliverable post older than Mark; false when there is none.
bool DeliverOne(uint64_t Mark) {
  TQueue& Q = Queue();
  TPosted Event;
  {
    std::lock_guard Guard(Q.Lock);
    TPosted* Front = Q.FrontLocked();
    if (Front == nullptr || Front->Sequence >= Mark) return false;
    Event = *Front;
    Q.PopLocked(Front);
  }
  struct TRelease {
    OVHandle H;
    ~TRelease() { H->release(); }
  } Release{Event.Handle};
  Event.Handle->receiveCustomEvent(Event.Data);
  return true;
}

constexpr int MaxDeliveriesPerDispatch = 256;

gboolean PrepareSource(GSource*, gint* Timeout) {
  *Timeout = -1;
  return Ready(g_main_depth());
}

gboolean CheckSource(GSource*) { return Ready(g_main_depth()); }

gboolean DispatchSource(GSource*, GSourceFunc, gpointer) {
  // The dispatch runs one level deeper than the prepare and check that chose it.
  TCeiling* Ceiling = CeilingAt(g_main_depth() - 1);
  const uint64_t Mark = Ceiling != nullptr ? Ceiling->Mark : UINT64_MAX;
  try {
    for (int I = 0; I < MaxDeliveriesPerDispatch && DeliverOne(Mark); ++I) {
    }
  } catch (...) {
    // No exception may cross GLib's frames. ProcessMessages raises it again;
    // in a plain main loop it is reported and the loop goes on.
    if (Ceiling != nullptr && !Ceiling->Failure)
      Ceiling->Failure = std::current_exception();
    else
      OVReportAssertion("receiveCustomEvent", __FILE__, __LINE__, "Exception in a custom event handler");
  }
  return G_SOURCE_CONTINUE;
}

GSourceFuncs SourceFuncs = {PrepareSource, CheckSource, DispatchSource, nullptr, nullptr, nullptr};

void AttachSource() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    GSource* Source = g_source_new(&SourceFuncs, sizeof(GSource));
    g_source_set_name(Source, "Orvanekit custom events");
    g_source_set_can_recurse(Source, TRUE);
    g_source_attach(Source, g_main_context_default());
    g_source_unref(Source);  // the context keeps it for the life of the process
  });
}

void SetTracking(bool Value) {
  TQueue& Q = Queue();
  bool Wake;
  {
    std::lock_guard Guard(Q.Lock);
    Q.Tracking = Value;
    Wake = !Value;
  }
  // Held posts and waiting timers are due again.
  if (Wake) g_main_context_wakeup(g_main_context_default());
}

}  // namespace

bool OVObjectPostCustomEvent(OVHandle Handle, void* Data) {
  if (Handle == nullptr) return false;
  AttachSource();
  const bool MainThread = OVIsMainThread();
  // The scroll count belongs to the main thread: read only there.
  const bool WhileTracking = OVPostDeliveredWhileTracking(MainThread, MainThread && ScrollNotifications > 0);
  Handle->retain();
  TQueue& Q = Queue();
  bool Wake;
  {
    std::lock_guard Guard(Q.Lock);
    const bool WasIdle = Q.DeliverableLocked() == 0;
    Q.Fifo.push_back({Handle, Data, Q.NextSequence++, WhileTracking});
    if (WhileTracking) ++Q.WhileTrackingInFifo;
    // A post the loop cannot deliver now wakes nothing.
    Wake = WasIdle && (!Q.Tracking || WhileTracking);
  }
  // The main thread looks at the source before it next waits.
  if (Wake && !MainThread) g_main_context_wakeup(g_main_context_default());
  return true;
}

void OVApplicationProcessMessages() {
  if (!OVIsMainThread()) return;
  AttachSource();
  const int Depth = g_main_depth();
  int64_t Pending;
  {
    TQueue& Q = Queue();
    std::lock_guard Guard(Q.Lock);
    Ceilings.push_back({Depth, Q.NextSequence, nullptr});
    Pending = Q.DeliverableLocked();
  }
  struct TPop {
    ~TPop() { Ceilings.pop_back(); }
  } Pop;
  // Enough rounds for the posts at entry and for what the other sources had
  // ready; a source that is always ready cannot keep the call from returning.
  const int64_t Rounds = Pending / MaxDeliveriesPerDispatch + 64;
  for (int64_t I = 0; I < Rounds && g_main_context_iteration(nullptr, FALSE); ++I) {
    if (CeilingAt(Depth)->Failure) break;
  }
  if (std::exception_ptr Failure = CeilingAt(Depth)->Failure) std::rethrow_exception(Failure);
}

void OVTrackingBegin() {
  if (TrackingCount++ == 0) SetTracking(true);
}

void OVTrackingEnd() {
  if (TrackingCount == 0) {
    OVReportAssertion("OVTrackingEnd", __FILE__, __LINE__, "Tracking ended without a begin");
    return;
  }
  if (--TrackingCount == 0) SetTracking(false);
}

bool OVIsTracking() { return TrackingCount > 0; }

void OVScrollNotificationBegin() { ++ScrollNotifications; }

void OVScrollNotificationEnd() {
  if (ScrollNotifications > 0) --ScrollNotifications;
}

bool OVHasDisplay() { return DisplayOpen; }

int64_t OVPostedEventCount() {
  TQueue& Q = Queue();
  std::lock_guard Guard(Q.Lock);
  return static_cast<int64_t>(Q.Fifo.size() + Q.Held.size());
}

// Called when an application is created. GTK opens the display once per
// process; each application created without one says so.
bool OVOpenWindowServer() {
  static const bool Open = [] {
    // Wayland offers no global coordinates, no window placement and no XTest.
    setenv("GDK_BACKEND", "x11", 0);
    // The program formats numbers itself; GTK must not switch the C locale.
    gtk_disable_setlocale();
    return gtk_init_check(nullptr, nullptr) != FALSE;
  }();
  if (!Open) {
    const char* Display = std::getenv("DISPLAY");
    std::fprintf(stderr, "Orvanekit: no window server (cannot open display \"%s\"); windows are not available\n",
                 Display != nullptr ? Display : "");
  }
  DisplayOpen = Open;
  return Open;
}
