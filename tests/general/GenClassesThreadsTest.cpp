#include "general/GenClassesThreads.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// The niceness of the calling thread (per thread on this system).
int OwnNiceness() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

// Waits until Done is true; a hang would be the fault under test, so the
// wait gives up after a generous while instead of blocking the run.
template <class F>
bool WaitUntil(F Done) {
  for (int I = 0; I < 1000 && !Done(); ++I) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return Done();
}

// Sends the error output to a file while it lives.
class TStderrCapture {
public:
  TStderrCapture() {
    std::fflush(stderr);
    FName = testing::TempDir() + "threads_stderr_" + std::to_string(getpid()) + ".txt";
    FSaved = dup(2);
    std::FILE* File = std::fopen(FName.c_str(), "w");
    dup2(fileno(File), 2);
    std::fclose(File);
  }
  ~TStderrCapture() {
    std::fflush(stderr);
    dup2(FSaved, 2);
    close(FSaved);
    std::remove(FName.c_str());
  }
  std::string Text() const {
    std::ifstream In(FName);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
  }

private:
  std::string FName;
  int FSaved;
};

class TFailingThread : public TGeneralThread {
public:
  TFailingThread() : TGeneralThread(false) {}

protected:
  void Execute() override { throw EInvalidOperation("boom"); }
};

class TStdFailingThread : public TGeneralThread {
public:
  TStdFailingThread() : TGeneralThread(false) {}

protected:
  void Execute() override { throw std::runtime_error("library failure"); }
};

// Worker and owner share a counter under the thread's lock.
class TCountingThread : public TGeneralOwnedLockedThread {
public:
  TCountingThread() : TGeneralOwnedLockedThread(false) {}
  int32_t Count = 0;

protected:
  void Execute() override {
    while (!GetTerminated()) {
      Lock();
      Lock();  // recursive
      ++Count;
      Unlock();
      Unlock();
      std::this_thread::yield();
    }
  }
};

class TNicenessThread : public TGeneralThread {
public:
  TNicenessThread() : TGeneralThread(true) {}
  int Niceness = -100;

protected:
  void Execute() override { Niceness = OwnNiceness(); }
};

class IProbe {
public:
  virtual ~IProbe() = default;
  virtual int Answer() = 0;
};

class TProbedThread : public TGeneralOwnedLockedThread, public IProbe {
public:
  TProbedThread() : TGeneralOwnedLockedThread(true) {}
  int Answer() override { return 42; }

protected:
  void Execute() override {}
};

class ClassesThreadsIOther {
public:
  virtual ~ClassesThreadsIOther() = default;
};

// Runs through TCallIndirectThread; records what the method saw.
struct TCallTarget {
  std::atomic<int32_t> Calls{0};
  std::atomic<int> Niceness{-100};
  std::atomic<bool> OnOtherThread{false};
  std::thread::id Creator = std::this_thread::get_id();

  void Run() {
    Niceness = OwnNiceness();
    OnOtherThread = std::this_thread::get_id() != Creator;
    Calls.fetch_add(1);
  }
  void Fail() {
    Calls.fetch_add(1);
    throw EInvalidOperation("indirect failure");
  }
};

}  // namespace

TEST(GeneralThread, ReportsEscapingExceptionsOnTheErrorOutput) {
  const struct {
    bool StdException;
    const char* Line;
  } Cases[] = {
      {false, "Thread exception at address 0000000000000000 with message: boom\n"},
      {true, "Thread exception at address 0000000000000000 with message: library failure\n"},
  };
  for (const auto& C : Cases) {
    TStderrCapture Capture;
    if (C.StdException)
      MakeThread<TStdFailingThread>()->WaitFor();
    else
      MakeThread<TFailingThread>()->WaitFor();
    EXPECT_EQ(Capture.Text(), C.Line);
  }
}

TEST(GeneralLockedThread, LockGuardsFieldsSharedWithTheOwner) {
  auto Thread = MakeThread<TCountingThread>();
  ASSERT_TRUE(WaitUntil([&] {
    std::lock_guard<TCountingThread> Guard(*Thread);
    return Thread->Count > 10;
  }));
  int32_t Seen;
  {
    std::lock_guard<TCountingThread> Guard(*Thread);
    Seen = Thread->Count;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(Thread->Count, Seen);
  }
  // Free terminates and joins before the section goes away.
  Thread.reset();
}

TEST(GeneralOwnedLockedThread, QueryInterfaceWithoutReferenceCounting) {
  auto Thread = MakeThread<TProbedThread>();
  IProbe* Probe = nullptr;
  EXPECT_EQ(Thread->QueryInterface(Probe), S_OK);
  ASSERT_NE(Probe, nullptr);
  EXPECT_EQ(Probe->Answer(), 42);
  ClassesThreadsIOther* Other = reinterpret_cast<ClassesThreadsIOther*>(1);
  EXPECT_EQ(Thread->QueryInterface(Other), E_NOINTERFACE);
  EXPECT_EQ(Other, nullptr);
}

TEST(CommonThreadPriority, SetPriorityReachesThePlatformAndGetPriorityAnswersNormal) {
  const int Base = OwnNiceness();
  {
    auto Thread = MakeThread<TNicenessThread>();
    Thread->SetPriority(tpHigher);
    EXPECT_EQ(Thread->GetPriority(), tpNormal);
    Thread->Resume();
    Thread->WaitFor();
    // Precedence 1 is no niceness step, and a thread is never raised above
    // its creator without privilege.
    EXPECT_EQ(Thread->Niceness, Base);
  }
  auto Thread = MakeThread<TNicenessThread>();
  // tpLowest hands -2, which the framework turns into precedence -32: ten
  // steps below the process, however nice the process already is.
  Thread->SetPriority(tpLowest);
  EXPECT_EQ(Thread->GetPriority(), tpNormal);
  Thread->Resume();
  Thread->WaitFor();
  EXPECT_EQ(Thread->Niceness, std::min(Base + 10, 19));
}

TEST(CallIndirectThread, RunsTheMethodOnceOnItsOwnThreadAndFreesItself) {
  TCallTarget Target;
  TCallIndirectThread::Create(TThreadMethod(&Target, &TCallTarget::Run));
  ASSERT_TRUE(WaitUntil([&] { return Target.Calls == 1; }));
  EXPECT_TRUE(Target.OnOtherThread);
  // A leak of the thread object would be reported when the run ends.
}

TEST(CallIndirectThread, RunsAtTheGivenPriority) {
  // Idle is fifteen steps below the process, however nice it already is.
  const int Base = OwnNiceness();
  TCallTarget Target;
  TCallIndirectThread::Create(TThreadMethod(&Target, &TCallTarget::Run), tpIdle);
  ASSERT_TRUE(WaitUntil([&] { return Target.Calls == 1; }));
  EXPECT_EQ(Target.Niceness, std::min(Base + 15, 19));
}

TEST(CallIndirectThread, ReportsAnExceptionAndStillFreesItself) {
  TStderrCapture Capture;
  TCallTarget Target;
  TCallIndirectThread::Create(TThreadMethod(&Target, &TCallTarget::Fail));
  const std::string Expected = "Thread exception at address 0000000000000000 with message: indirect failure\n";
  EXPECT_TRUE(WaitUntil([&] { return Capture.Text() == Expected; })) << Capture.Text();
  EXPECT_EQ(Target.Calls, 1);
}
