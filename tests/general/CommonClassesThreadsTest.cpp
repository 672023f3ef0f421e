/*
 * Runs real threads and compares what Execute recorded with what the creator expects. Small thread
 * classes write their findings into an object held by the test or into fields of their own, and
 * the test reads them after WaitFor, after the thread object is gone, or by polling an atomic.
 * Threads come from MakeThread or from new followed by AfterConstruction, except the one whose
 * constructor throws.
 */
#include "general/CommonClassesThreads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/FPUTestSupport.h"

namespace {

// Records what the worker saw; owned by the test so it outlives the thread.
struct TObservation {
  std::atomic<int32_t> ExecuteCount{0};
  std::atomic<bool> TerminatedAtStart{false};
  std::atomic<int32_t> FieldSeen{0};
  std::atomic<bool> Destroyed{false};
  // A count and not just a flag, because several self-freeing threads may share one observation
  // and each destructor has to show.
  std::atomic<int32_t> DestroyedCount{0};
};

class TObservedThread : public TCommonThread {
public:
  TObservedThread(TObservation& Observation, bool CreateSuspended, int32_t Field, int32_t Result = 0)
      : TCommonThread(CreateSuspended), FObservation(Observation), FResult(Result) {
    // Set after the inherited constructor has already started the platform
    // thread: Execute must still see it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    FField = Field;
  }
  ~TObservedThread() override { FObservation.Destroyed = true; }

protected:
  void Execute() override {
    FObservation.TerminatedAtStart = GetTerminated();
    FObservation.FieldSeen = FField;
    FObservation.ExecuteCount.fetch_add(1);
    SetReturnValue(FResult);
  }

private:
  TObservation& FObservation;
  // Zero marks a field that Execute read too early; the tests that check FieldSeen pass 42 or 3,
  // so the two cannot be confused.
  int32_t FField = 0;
  int32_t FResult;
};

// Sleeps on an event of its own, so Terminate must wake it.
class TSleepingThread : public TCommonThread {
public:
  TSleepingThread() : TCommonThread(false), FWake(etAutoReset) {}
  void Terminate() override {
    // The flag has to be set before the event. In the other order the worker could consume the
    // signal, find the flag still clear and go back to sleep for good.
    TCommonThread::Terminate();
    FWake.SetEvent();
  }
  std::atomic<int32_t> Rounds{0};

protected:
  void Execute() override {
    // A Terminate that comes before Execute ends the loop without any wait. One that comes between
    // this test and WaitFor is not lost either, since the event stays set until a wait consumes
    // it.
    while (!GetTerminated()) {
      FWake.WaitFor();
      Rounds.fetch_add(1);
    }
  }

private:
  TCommonEvent FWake;
};

}  // namespace

TEST(CommonEvent, ManualAndAutomaticReset) {
  TCommonEvent Manual(etManualReset);
  EXPECT_EQ(Manual.WaitFor(0), wrTimeout);
  Manual.SetEvent();
  EXPECT_EQ(Manual.WaitFor(0), wrSignaled);
  // This wait has no timeout, so it would hang if the successful wait before it had cleared the
  // event.
  EXPECT_EQ(Manual.WaitFor(), wrSignaled);
  Manual.ResetEvent();
  EXPECT_EQ(Manual.WaitFor(1), wrTimeout);

  TCommonEvent Automatic(etAutoReset);
  EXPECT_EQ(Automatic.WaitFor(0), wrTimeout);
  Automatic.SetEvent();
  EXPECT_EQ(Automatic.WaitFor(0), wrSignaled);
  EXPECT_EQ(Automatic.WaitFor(0), wrTimeout);
}

TEST(CommonEvent, ReleasesAWaiterOnAnotherThread) {
  TCommonEvent Event(etAutoReset);
  std::thread Waiter([&] { EXPECT_EQ(Event.WaitFor(), wrSignaled); });
  // Either order works: if the event is set before the waiter blocks, it stays set and the wait
  // returns at once.
  Event.SetEvent();
  Waiter.join();
}

TEST(CommonThread, FieldsSetAfterTheInheritedConstructorAreSeenInExecute) {
  TObservation Seen;
  auto Thread = MakeThread<TObservedThread>(Seen, false, 42, 7);
  EXPECT_EQ(Thread->WaitFor(), 7);
  EXPECT_EQ(Seen.FieldSeen, 42);
  EXPECT_EQ(Seen.ExecuteCount, 1);
  EXPECT_FALSE(Seen.TerminatedAtStart);
  EXPECT_EQ(Thread->GetSuspendCount(), 0);
}

TEST(CommonThread, WaitForTwiceJoinsOnceAndAnswersTheReturnValueBothTimes) {
  TObservation Seen;
  auto Thread = MakeThread<TObservedThread>(Seen, false, 1, -5);
  EXPECT_EQ(Thread->WaitFor(), -5);
  EXPECT_EQ(Thread->WaitFor(), -5);
  // Destroy after the thread has ended and been joined does not join again.
  Thread.reset();
  EXPECT_TRUE(Seen.Destroyed);
  EXPECT_EQ(Seen.ExecuteCount, 1);
}

TEST(CommonThread, SuspendedThreadWaitsForResume) {
  TObservation Seen;
  auto Thread = MakeThread<TObservedThread>(Seen, true, 3);
  EXPECT_TRUE(Thread->GetCreateSuspended());
  EXPECT_EQ(Thread->GetSuspendCount(), 1);
  // Gives a worker that started wrongly 30 ms to show itself before the count is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_EQ(Seen.ExecuteCount, 0);
  Thread->Resume();
  Thread->WaitFor();
  EXPECT_EQ(Seen.ExecuteCount, 1);
  EXPECT_FALSE(Seen.TerminatedAtStart);
  EXPECT_EQ(Seen.FieldSeen, 3);
}

TEST(CommonThread, FreeBeforeResumeRunsExecuteOnceWithTerminatedSet) {
  TObservation Seen;
  auto Thread = MakeThread<TObservedThread>(Seen, true, 9);
  // Seen is read straight after this, so both Execute and the destructor must have finished when
  // reset returns.
  Thread.reset();
  EXPECT_EQ(Seen.ExecuteCount, 1);
  EXPECT_TRUE(Seen.TerminatedAtStart);
  EXPECT_TRUE(Seen.Destroyed);
}

TEST(CommonThread, DeleteOfAThreadThatNeverStartedDoesNotRunExecute) {
  // Without Free the derived part is gone before the base joins, so Execute
  // must not be called on what is left.
  TObservation Seen;
  auto* Thread = new TObservedThread(Seen, true, 9);
  Thread->AfterConstruction();
  delete Thread;
  EXPECT_EQ(Seen.ExecuteCount, 0);
}

TEST(CommonThread, FreeWakesAThreadSleepingOnItsOwnEvent) {
  auto Thread = MakeThread<TSleepingThread>();
  // The test passes by coming back: a worker already asleep would block reset for good if the
  // overridden Terminate did not set the event.
  Thread.reset();
  SUCCEED();
}

TEST(CommonThread, SuspendAndResumeOnlyCount) {
  TObservation Seen;
  auto Thread = MakeThread<TObservedThread>(Seen, false, 0);
  Thread->WaitFor();
  // The thread has already ended, so only the count can change here.
  Thread->Suspend();
  EXPECT_EQ(Thread->GetSuspendCount(), 1);
  Thread->Resume();
  EXPECT_EQ(Thread->GetSuspendCount(), 0);
}

namespace {

// The x87 unit and SSE keep separate control registers, so saving or restoring the state takes
// both words.
struct TFloatState {
  uint16_t ControlWord = 0;
  uint32_t Mxcsr = 0;
};

TFloatState ReadFloatState() { return TFloatState{ReadControlWord(), ReadMXCSR()}; }

void WriteFloatState(const TFloatState& State) {
  LoadControlWord(State.ControlWord);
  LoadMXCSR(State.Mxcsr);
}

class TFloatStateThread : public TCommonThread {
public:
  TFloatStateThread() : TCommonThread(false) {}
  // Written by Execute without a lock, so it may be read only after WaitFor.
  TFloatState Seen;

protected:
  void Execute() override { Seen = ReadFloatState(); }
};

}  // namespace

#if defined(__x86_64__) || defined(__i386__)
TEST(CommonThread, ExecuteRunsWithAllFloatingPointExceptionsMasked) {
  // A creator with unmasked exceptions, single precision, rounding down and
  // flush-to-zero must not pass its state on.
  const TFloatState Saved = ReadFloatState();
  WriteFloatState({0x047F, 0xBF40});
  TThreadPtr<TFloatStateThread> Thread;
  {
    // Construction and AfterConstruction both run under the altered state, so the worker would
    // inherit it whichever of them starts it.
    Thread.reset(new TFloatStateThread());
    Thread->AfterConstruction();
  }
  // Restored before the checks, so that the altered rounding reaches neither them nor later tests
  // in the process.
  WriteFloatState(Saved);
  Thread->WaitFor();
  EXPECT_EQ(Thread->Seen.ControlWord, 0x37F);
  EXPECT_EQ(Thread->Seen.Mxcsr, 0x1F80u);
}
#endif

namespace {

class TThrowingThread : public TCommonThread {
public:
  TThrowingThread() : TCommonThread(false) {}

protected:
  void Execute() override {
    // Set before the throw, so WaitFor can still answer 4 once the exception is dropped.
    SetReturnValue(4);
    throw EInvalidOperation("dropped");
  }
};

// Ends once Hold (if any) is set.
class TSelfFreeingThread : public TCommonThread {
public:
  TSelfFreeingThread(TObservation& Observation, TCommonEvent* Hold = nullptr)
      : TCommonThread(false), FObservation(Observation), FHold(Hold) {
    // Has to happen before the creator calls AfterConstruction; from then on the object may delete
    // itself at any moment and must not be touched.
    SetFreeOnTerminate(true);
  }
  ~TSelfFreeingThread() override {
    FObservation.Destroyed = true;
    FObservation.DestroyedCount.fetch_add(1);
  }

protected:
  void Execute() override {
    FObservation.ExecuteCount.fetch_add(1);
    if (FHold != nullptr) FHold->WaitFor();
  }

private:
  TObservation& FObservation;
  TCommonEvent* FHold;
};

class TStackThread : public TCommonThread {
public:
  explicit TStackThread(size_t StackSize) : TCommonThread(false, StackSize) {}
  // Holds the measured size, not the requested one, which goes to the base. It stays 0 if the
  // attributes cannot be read, and that fails the lower bounds in the test.
  size_t StackSize = 0;

protected:
  void Execute() override {
    pthread_attr_t Attr;
    if (pthread_getattr_np(pthread_self(), &Attr) == 0) {
      pthread_attr_getstacksize(&Attr, &StackSize);
      pthread_attr_destroy(&Attr);
    }
  }
};

}  // namespace

TEST(CommonThread, ExceptionEscapingExecuteIsDroppedSilently) {
  testing::internal::CaptureStderr();
  auto Thread = MakeThread<TThrowingThread>();
  EXPECT_EQ(Thread->WaitFor(), 4);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(CommonThread, FreeOnTerminateDeletesItselfWithoutAJoin) {
  TObservation Seen;
  (new TSelfFreeingThread(Seen))->AfterConstruction();
  // No pointer is left to wait on, so the flag is polled for up to 500 times 10 ms, about five
  // seconds.
  for (int I = 0; I < 500 && !Seen.Destroyed; ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(Seen.Destroyed);
  EXPECT_EQ(Seen.ExecuteCount, 1);
}

TEST(CommonThread, ReleasedThreadsAreWaitedForAndJoinedAtTheEnd) {
  TObservation Seen;
  TCommonEvent Hold(etManualReset);
  // All three workers block on one manual-reset event, so a single SetEvent frees them together;
  // an auto-reset event would let only one through.
  for (int I = 0; I < 3; ++I) (new TSelfFreeingThread(Seen, &Hold))->AfterConstruction();
  for (int I = 0; I < 500 && Seen.ExecuteCount < 3; ++I) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(Seen.ExecuteCount, 3);
  EXPECT_FALSE(WaitForReleasedThreads(std::chrono::milliseconds(20))) << "the threads wait for Hold";
  EXPECT_EQ(Seen.DestroyedCount, 0);
  Hold.SetEvent();
  EXPECT_TRUE(WaitForReleasedThreads(std::chrono::seconds(30)));
  EXPECT_EQ(Seen.DestroyedCount, 3);
  EXPECT_TRUE(WaitForReleasedThreads(std::chrono::milliseconds(0))) << "nothing left to wait for";
}

TEST(CommonThread, StackHasAtLeastTheSizeAsked) {
  // The C library may hand a thread a larger cached stack, never a smaller one.
  auto Default = MakeThread<TStackThread>(TCommonThread::DefaultStackSize);
  Default->WaitFor();
  EXPECT_GE(Default->StackSize, size_t(0x400000));
  auto Large = MakeThread<TStackThread>(size_t(32) << 20);
  Large->WaitFor();
  EXPECT_GE(Large->StackSize, size_t(32) << 20);
}

TEST(CommonThread, ImpossibleStackRaisesThreadError) {
  // One byte is less than a platform thread stack may have. The error leaves the constructor, so
  // there is no object to free or join.
  EXPECT_THROW(TStackThread(1), EThread);
}

TEST(CommonThread, PriorityTable) {
  const int32_t Expected[7] = {-15, -2, -1, 0, 1, 2, 15};
  for (int I = 0; I < 7; ++I) EXPECT_EQ(ThreadPriorities[I], Expected[I]) << I;
}
