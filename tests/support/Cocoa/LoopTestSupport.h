#pragma once
// Running GLib's default main loop from a test, without sleeps: PumpUntil
// iterates the loop (waiting for its sources, woken by posts of other
// threads) until a condition holds or a time-out guard fires. The guard only
// keeps a faulty test from hanging; a passing test never reaches it.

#include <glib.h>

#include <chrono>
#include <functional>

inline bool PumpUntil(const std::function<bool()>& Condition,
                      std::chrono::milliseconds Timeout = std::chrono::seconds(20)) {
  bool TimedOut = false;
  const guint Guard = g_timeout_add(
      static_cast<guint>(Timeout.count()),
      [](gpointer Flag) -> gboolean {
        *static_cast<bool*>(Flag) = true;
        return G_SOURCE_REMOVE;
      },
      &TimedOut);
  while (!Condition() && !TimedOut) g_main_context_iteration(nullptr, TRUE);
  if (!TimedOut) g_source_remove(Guard);
  return Condition();
}

// Dispatches whatever is ready now, without waiting; answers how many rounds
// dispatched something.
inline int DispatchReady() {
  int Rounds = 0;
  while (g_main_context_iteration(nullptr, FALSE)) ++Rounds;
  return Rounds;
}
