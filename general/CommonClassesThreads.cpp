#include "general/CommonClassesThreads.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>
#include <vector>

#include "general/OrvaneWinApi.h"
#include "platform/rtl/Classes.h"

TCommonEvent::TCommonEvent(TCommonEventType EventType) : TEvent(EventType == etManualReset, false) {}

const int32_t ThreadPriorities[7] = {-15, -2, -1, 0, 1, 2, 15};

namespace {

// All floating-point exceptions masked, as on the main thread, so overflow,
// division by zero and invalid operations give their masked results: x87 with
// 64-bit precision and rounding to nearest, SSE with rounding to nearest and
// denormals kept.
void SetThreadFloatingPointState() {
#if defined(__x86_64__) || defined(__i386__)
  const uint16_t ControlWord = 0x37F;
  const uint32_t Mxcsr = 0x1F80;
  asm volatile("fldcw %0" : : "m"(ControlWord));
  asm volatile("ldmxcsr %0" : : "m"(Mxcsr));
#endif
}

// The self-freeing threads: how many passed their start event with
// FreeOnTerminate set and have not ended, and the platform threads of those
// that ended, not joined yet. Never freed: a thread may end during the
// process's exit.
struct TReleasedThreads {
  std::mutex Lock;
  std::condition_variable Changed;
  int Running = 0;
  std::vector<pthread_t> Ended;
};

TReleasedThreads& ReleasedThreads() {
  static auto* const Threads = new TReleasedThreads();
  return *Threads;
}

void ReleasedThreadStarted() {
  TReleasedThreads& R = ReleasedThreads();
  std::lock_guard Guard(R.Lock);
  ++R.Running;
}

// Called by a self-freeing thread after its object is gone: its platform
// thread waits to be joined (Joinable; false when an owner's WaitFor joins
// it), and it joins those that ended before it, which have nothing left to
// do but return.
void ReleasedThreadEnded(bool Counted, bool Joinable) {
  TReleasedThreads& R = ReleasedThreads();
  std::vector<pthread_t> Earlier;
  {
    std::lock_guard Guard(R.Lock);
    Earlier.swap(R.Ended);
    if (Joinable) R.Ended.push_back(pthread_self());
    if (Counted) --R.Running;
  }
  R.Changed.notify_all();
  for (const pthread_t Handle : Earlier) pthread_join(Handle, nullptr);
}

}  // namespace

bool WaitForReleasedThreads(std::chrono::milliseconds Timeout) {
  TReleasedThreads& R = ReleasedThreads();
  const auto Deadline = std::chrono::steady_clock::now() + Timeout;
  std::vector<pthread_t> Ended;
  bool AllEnded;
  {
    std::unique_lock Guard(R.Lock);
    AllEnded = R.Changed.wait_until(Guard, Deadline, [&R] { return R.Running == 0; });
    Ended.swap(R.Ended);
  }
  // The join's limit is a time of the real-time clock.
  const auto Left = std::max(Deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration::zero());
  timespec Limit{};
  clock_gettime(CLOCK_REALTIME, &Limit);
  const int64_t Nanoseconds = Limit.tv_nsec + std::chrono::duration_cast<std::chrono::nanoseconds>(Left).count();
  Limit.tv_sec += static_cast<time_t>(Nanoseconds / 1000000000);
  Limit.tv_nsec = static_cast<long>(Nanoseconds % 1000000000);
  for (const pthread_t Handle : Ended) {
    if (pthread_timedjoin_np(Handle, nullptr, &Limit) != 0) {
      // Still returning after the limit: no longer anybody's to join.
      pthread_detach(Handle);
      AllEnded = false;
    }
  }
  return AllEnded;
}

TCommonThread::TCommonThread(bool CreateSuspended, size_t StackSize)
    : FCreateSuspended(CreateSuspended), FStartEvent(std::make_unique<TCommonEvent>(etManualReset)) {
  pthread_attr_t Attr;
  int Error = pthread_attr_init(&Attr);
  if (Error == 0) {
    Error = pthread_attr_setstacksize(&Attr, StackSize);
    if (Error == 0) Error = pthread_create(&FHandle, &Attr, &ThreadProc, this);
    pthread_attr_destroy(&Attr);
  }
  if (Error != 0) throw EThread(Format("Thread creation error: %s", {SysErrorMessage(Error)}));
  FThreadID = FHandle;
}

TCommonThread::~TCommonThread() { StopThread(); }

void TCommonThread::AfterConstruction() {
  if (FConstructed) return;
  FConstructed = true;
  if (!FCreateSuspended) Resume();
}

void TCommonThread::Free() {
  Terminate();
  if (FSuspendCount.load() == 1) Resume();
  WaitFor();
  delete this;
}

void TCommonThread::StopThread() {
  Terminate();
  if (FSuspendCount.load() == 1) {
    FSkipExecute.store(true);
    Resume();
  }
  WaitFor();
}

void TCommonThread::Terminate() { FTerminated.store(true, std::memory_order_relaxed); }

void TCommonThread::Resume() {
  FSuspendCount.fetch_sub(1);
  FStartEvent->SetEvent();
}

void TCommonThread::Suspend() { FSuspendCount.fetch_add(1); }

int32_t TCommonThread::WaitFor() {
  if (FJoined.exchange(1) == 0) pthread_join(FHandle, nullptr);
  return FReturnValue;
}

TThreadPriority TCommonThread::GetPriority() const {
  const int32_t Value = GetThreadPriority(FHandle);
  for (int32_t P = tpIdle; P <= tpTimeCritical; ++P)
    if (ThreadPriorities[P] == Value) return static_cast<TThreadPriority>(P);
  return tpNormal;
}

void TCommonThread::SetPriority(TThreadPriority Priority) {
  // A joined platform thread has no handle any more.
  if (FJoined.load() != 0) return;
  SetThreadPriority(FHandle, ThreadPriorities[Priority]);
}

void TCommonThread::HandleException(const Exception&) {}

void* TCommonThread::ThreadProc(void* Arg) {
  auto* Thread = static_cast<TCommonThread*>(Arg);
  Thread->FStartEvent->WaitFor();
  SetThreadFloatingPointState();
  const bool Counted = Thread->FFreeOnTerminate;
  if (Counted) ReleasedThreadStarted();
  if (!Thread->FSkipExecute.load()) {
    try {
      Thread->Execute();
    } catch (const Exception& E) {
      Thread->HandleException(E);
    } catch (const std::exception& E) {
      // Library failures (bad_alloc, ...) are the run-time layer's
      // exceptions too; anything else is not caught.
      Thread->HandleException(Exception(E.what()));
    }
  }
  const int32_t Result = Thread->FReturnValue;
  if (Thread->FFreeOnTerminate) {
    // Joined by the next self-freeing thread to end or the program end,
    // unless a WaitFor got in first.
    const bool Joinable = Thread->FJoined.exchange(1) == 0;
    delete Thread;
    ReleasedThreadEnded(Counted, Joinable);
  } else if (Counted) {
    ReleasedThreadEnded(true, false);
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(Result));
}
