#include "general/CommonClassesThreads.h"

#include <cerrno>
#include <cstring>
#include <exception>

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

}  // namespace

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
    // Nobody joins a self-freeing thread, unless a WaitFor got in first.
    if (Thread->FJoined.exchange(1) == 0) pthread_detach(pthread_self());
    delete Thread;
  }
  return reinterpret_cast<void*>(static_cast<intptr_t>(Result));
}
