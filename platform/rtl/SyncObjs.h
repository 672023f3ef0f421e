#pragma once
// Thread vocabulary of the run-time layer: the waitable event, wait results,
// thread priorities, the thread method pointer and the thread error.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TWaitResult : uint8_t { wrSignaled, wrTimeout, wrAbandoned, wrError, wrIOCompletion };

enum TThreadPriority : uint8_t { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };

// A method without arguments run by a thread.
using TThreadMethod = TMethod<void()>;

// Failures of the thread layer, e.g. "Thread creation error: %s".
KX_DECLARE_EXCEPTION(EThread, Exception);

// A waitable event. A manual-reset event stays signalled until ResetEvent and
// releases every waiter; an automatic-reset event releases one waiter and
// turns unsignalled again.
class TEvent : public TObject {
public:
  // Timeout of WaitFor that never expires.
  static constexpr uint32_t Infinite = 0xFFFFFFFFu;

  TEvent(bool ManualReset, bool InitialState);
  TEvent(const TEvent&) = delete;
  TEvent& operator=(const TEvent&) = delete;

  void SetEvent();
  void ResetEvent();
  // wrSignaled, or wrTimeout when Timeout milliseconds passed first.
  TWaitResult WaitFor(uint32_t Timeout);

private:
  std::mutex FMutex;
  std::condition_variable FCondition;
  bool FManualReset;
  bool FSignaled;
};
