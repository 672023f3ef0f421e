#pragma once
// The program's own threads: every worker derives from TCommonThread, which
// starts its platform thread held at a start event, releases it only once the
// whole object is constructed, gives it a known floating-point state and joins
// it exactly once. TCommonEvent is the event the threads and their managers
// wait on.

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/rtl/SyncObjs.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TCommonEventType : uint8_t { etManualReset, etAutoReset };

// An unnamed event that starts unsignalled.
class TCommonEvent : public TEvent {
public:
  explicit TCommonEvent(TCommonEventType EventType);

  using TEvent::WaitFor;
  // Waits without a time limit.
  TWaitResult WaitFor() { return TEvent::WaitFor(Infinite); }
};

// The value each TThreadPriority hands to the platform.
extern const int32_t ThreadPriorities[7];

// A thread object. Its lifetime protocol, which C++ needs spelt out:
//
// - Start: the constructor starts the platform thread, which waits at the
//   start event. Whoever constructs the object calls AfterConstruction once
//   the most-derived constructor has finished (MakeThread does both), so a
//   descendant's fields are set before Execute runs. A thread created
//   suspended waits until Resume.
// - End: an owned thread is released with Free() (TThreadPtr calls it), which
//   terminates and joins the thread while the whole object still lives, then
//   deletes it. A descendant whose Execute uses members of its own may also
//   call StopThread() first thing in its destructor. The destructor of this
//   class joins a thread that is still running as a last resort.
// - A thread with FreeOnTerminate deletes itself after Execute; nobody may
//   hold it once it has been released. Its platform thread is joined by the
//   next self-freeing thread that ends, or by WaitForReleasedThreads, which
//   the program end calls (FinalizeModules).
class TCommonThread : public TObject {
public:
  static constexpr size_t DefaultStackSize = 0x400000;

  // Raises EThread when the platform thread cannot be made.
  explicit TCommonThread(bool CreateSuspended, size_t StackSize = DefaultStackSize);
  ~TCommonThread() override;
  TCommonThread(const TCommonThread&) = delete;
  TCommonThread& operator=(const TCommonThread&) = delete;

  // Releases the thread unless it was created suspended. Call exactly once,
  // after the most-derived constructor.
  void AfterConstruction();
  // Terminates the thread, lets a thread that never started pass its start
  // event (Execute then runs once with Terminated set), joins it and deletes
  // the object. Not for a thread with FreeOnTerminate.
  void Free();

  // Sets Terminated. Overrides that sleep on an event of their own set it too.
  virtual void Terminate();
  // Lets a thread waiting at its start event run; the platform cannot pause
  // a running thread, so this and Suspend only count.
  void Resume();
  void Suspend();
  // Joins the platform thread on the first call only; returns ReturnValue.
  int32_t WaitFor();

  TThreadPriority GetPriority() const;
  void SetPriority(TThreadPriority Priority);

  bool GetCreateSuspended() const { return FCreateSuspended; }
  bool GetFreeOnTerminate() const { return FFreeOnTerminate; }
  void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
  pthread_t GetHandle() const { return FHandle; }
  pthread_t GetThreadID() const { return FThreadID; }
  int32_t GetReturnValue() const { return FReturnValue; }
  int32_t GetSuspendCount() const { return FSuspendCount.load(); }
  bool GetTerminated() const { return FTerminated.load(std::memory_order_relaxed); }

protected:
  // The thread's work; loops until Terminated is set.
  virtual void Execute() = 0;
  // Receives an exception that escaped Execute; this class drops it.
  virtual void HandleException(const Exception& E);

  void SetReturnValue(int32_t Value) { FReturnValue = Value; }

  // Terminates and joins from a destructor. A thread that never left its
  // start event is let go without running Execute: the most-derived part
  // may already be gone.
  void StopThread();

private:
  static void* ThreadProc(void* Arg);

  bool FCreateSuspended;
  bool FFreeOnTerminate = false;
  pthread_t FHandle{};
  pthread_t FThreadID{};
  int32_t FReturnValue = 0;
  std::atomic<int32_t> FSuspendCount{1};
  // Polled by Execute without a lock; a stale read only delays the end by
  // one poll.
  std::atomic<bool> FTerminated{false};
  // Changed only by exchange, so that an owner's WaitFor and a self-freeing
  // thread never both join.
  std::atomic<int32_t> FJoined{0};
  // Set before the start event is set, read once it is passed.
  std::atomic<bool> FSkipExecute{false};
  bool FConstructed = false;
  std::unique_ptr<TCommonEvent> FStartEvent;
};

// Waits until every self-freeing thread that had passed its start event has
// ended and its platform thread is joined, at most Timeout. Answers whether
// they all did; one still running is left to the process end.
bool WaitForReleasedThreads(std::chrono::milliseconds Timeout);

// Releases an owned thread through Free().
struct TThreadFree {
  void operator()(TCommonThread* Thread) const { Thread->Free(); }
};

template <class T>
using TThreadPtr = std::unique_ptr<T, TThreadFree>;

// Constructs a thread and releases it once construction has finished.
template <class T, class... A>
TThreadPtr<T> MakeThread(A&&... Args) {
  TThreadPtr<T> Thread(new T(std::forward<A>(Args)...));
  Thread->AfterConstruction();
  return Thread;
}

