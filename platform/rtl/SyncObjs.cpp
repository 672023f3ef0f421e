#include "platform/rtl/SyncObjs.h"

#include <chrono>

TEvent::TEvent(bool ManualReset, bool InitialState) : FManualReset(ManualReset), FSignaled(InitialState) {}

void TEvent::SetEvent() {
  {
    std::lock_guard<std::mutex> Guard(FMutex);
    FSignaled = true;
  }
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
