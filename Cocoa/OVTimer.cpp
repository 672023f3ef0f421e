#include <glib.h>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVServices.h"

// A repeating timer. GLib's timeout sources cannot be held back while the
// framework tracks, so the timer is a source of its own with the arithmetic
// of g_timeout_add: milliseconds on the monotonic clock, the next tick an
// interval after the dispatch of the previous one.

namespace {

class OVTimer;

struct TTimerSource {
  GSource Base;
  OVTimer* Timer;  // one reference, given back when the source is finalized
  gint64 Expiry;   // monotonic microseconds
  gint64 Interval;
};

gboolean TimerPrepare(GSource* Source, gint* Timeout) {
  auto* T = reinterpret_cast<TTimerSource*>(Source);
  // While tracking the tick waits; the end of tracking wakes the loop.
  if (OVIsTracking()) {
    *Timeout = -1;
    return FALSE;
  }
  const gint64 Now = g_source_get_time(Source);
  if (Now >= T->Expiry) {
    *Timeout = 0;
    return TRUE;
  }
  const gint64 Milliseconds = (T->Expiry - Now + 999) / 1000;
  *Timeout = Milliseconds > G_MAXINT ? G_MAXINT : static_cast<gint>(Milliseconds);
  return FALSE;
}

gboolean TimerCheck(GSource* Source) {
  auto* T = reinterpret_cast<TTimerSource*>(Source);
  return !OVIsTracking() && g_source_get_time(Source) >= T->Expiry;
}

gboolean TimerDispatch(GSource* Source, GSourceFunc, gpointer);
void TimerFinalize(GSource* Source);

GSourceFuncs TimerFuncs = {TimerPrepare, TimerCheck, TimerDispatch, TimerFinalize, nullptr, nullptr};

class OVTimer : public OVObject {
public:
  explicit OVTimer(uint32_t Interval) {
    fSource = g_source_new(&TimerFuncs, sizeof(TTimerSource));
    auto* T = reinterpret_cast<TTimerSource*>(fSource);
    retain();  // the source's reference
    T->Timer = this;
    T->Interval = static_cast<gint64>(Interval) * 1000;
    T->Expiry = g_get_monotonic_time() + T->Interval;
    g_source_set_name(fSource, "Orvanekit timer");
    g_source_attach(fSource, g_main_context_default());
  }

  void dispose() override {
    if (fSource != nullptr) {
      // The source lets go of the handle when GLib finalizes it (at once, or
      // after a tick being dispatched now).
      g_source_destroy(fSource);
      g_source_unref(fSource);
      fSource = nullptr;
    }
    OVObject::dispose();
  }

protected:
  ~OVTimer() override = default;

private:
  GSource* fSource = nullptr;
};

gboolean TimerDispatch(GSource* Source, GSourceFunc, gpointer) {
  auto* T = reinterpret_cast<TTimerSource*>(Source);
  T->Expiry = g_source_get_time(Source) + T->Interval;
  // The handler may dispose of the timer; the handle lives to the end of the tick.
  OVTimer* Timer = T->Timer;
  Timer->retain();
  struct TRelease {
    OVTimer* H;
    ~TRelease() { H->release(); }
  } Release{Timer};
  try {
    Timer->sendEvent(evTimer);
  } catch (...) {
    // No exception may cross GLib's frames.
    OVReportAssertion("timerFired", __FILE__, __LINE__, "Exception in a timer event handler");
  }
  return G_SOURCE_CONTINUE;
}

void TimerFinalize(GSource* Source) {
  auto* T = reinterpret_cast<TTimerSource*>(Source);
  if (T->Timer != nullptr) T->Timer->release();
  T->Timer = nullptr;
}

}  // namespace

OVHandle OVTimerCreate(uint32_t Interval) {
  if (Interval == 0) return nullptr;
  return new OVTimer(Interval);
}
