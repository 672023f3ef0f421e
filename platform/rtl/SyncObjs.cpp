#include "platform/rtl/SyncObjs.h"

#include <chrono>

TEvent::TEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignaled(InitialState) {}

void TEvent::SetEvent() {
  // Notified under the lock: a waiter that wakes may free the event at once
  // (a thread that frees itself when it ends waits on its start event), so
  // nothing of it may be touched once the lock is released.
  std::lock_guard<std::mutex> Guard(FMutex);
  FSignaled = true;
  if (FManualReset)
    FCondition.notify_all();
  else
    FCondition.notify_one();
}

void TEvent::ResetEvent() {
  std::lock_guard<std::mutex> Guard(FMutex);
  FSignaled = false;
}

TWaitResult TEvent::WaitFor(uint32_t Timeout) {
  std::unique_lock<std::mutex> Guard(FMutex);
  const auto Signaled = [this] { return FSignaled; };
  if (Timeout == Infinite)
    FCondition.wait(Guard, Signaled);
  else if (!FCondition.wait_for(Guard, std::chrono::milliseconds(Timeout), Signaled))
    return wrTimeout;
  if (!FManualReset) FSignaled = false;
  return wrSignaled;
}
