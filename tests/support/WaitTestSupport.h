#pragma once
// Polling for a condition that another thread brings about.

#include <chrono>
#include <functional>
#include <thread>

// Polls Condition every millisecond; false once Patience has passed without
// it (a failure guard only: the wait ends as soon as it holds).
inline bool PollUntil(const std::function<bool()>& Condition, std::chrono::milliseconds Patience) {
  const auto End = std::chrono::steady_clock::now() + Patience;
  while (!Condition()) {
    if (std::chrono::steady_clock::now() > End) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
