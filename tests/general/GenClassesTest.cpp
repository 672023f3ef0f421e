/*
 * Checks that notification managers call their listeners in order and cope with changes to the
 * list, both during a pass and from other threads. The typed tests run once for the plain and once
 * for the locked manager, with four listeners that append their letters to one shared journal, so
 * its text shows who was called and in what order. The last test uses the locked manager alone and
 * compares call counts instead.
 */
#include "general/GenClasses.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

class TListener : public TObject {
public:
  TListener(char Name, std::string& Journal) : FName(Name), FJournal(Journal) {}
  void Changed(TObject* Sender) {
    LastSender = Sender;
    FJournal += FName;
    // Runs a copy, because an action may set Action to nullptr while it is running, which would
    // otherwise destroy the closure in use. The letter is already in the journal by then, so a
    // listener that throws still shows up.
    if (const std::function<void()> Act = Action) Act();
  }
  // Builds a new event on each call; removal therefore depends on events comparing equal by object
  // and method, not on keeping the first one.
  TNotifyEvent Method() { return TNotifyEvent(this, &TListener::Changed); }

  TObject* LastSender = nullptr;
  std::function<void()> Action;

private:
  char FName;
  std::string& FJournal;
};

template <class TManager>
struct NotificationManager : ::testing::Test {
  TManager Manager;
  std::string Journal;
  TListener A{'A', Journal}, B{'B', Journal}, C{'C', Journal}, D{'D', Journal};
};

using ManagerKinds = ::testing::Types<TNotificationManager, TLockedNotificationManager>;
TYPED_TEST_SUITE(NotificationManager, ManagerKinds);

TYPED_TEST(NotificationManager, CallsInSubscriptionOrderWithManagerAsSender) {
  this->Manager.Notify();  // nobody listening
  EXPECT_EQ(this->Journal, "");
  for (TListener* L : {&this->A, &this->B, &this->C}) this->Manager.AddListener(L->Method());
  this->Manager.Notify();
  EXPECT_EQ(this->Journal, "ABC");
  EXPECT_EQ(this->B.LastSender, &this->Manager);
}

TYPED_TEST(NotificationManager, DuplicatesAndRemoval) {
  this->Manager.AddListener(this->A.Method());
  this->Manager.AddListener(this->B.Method());
  this->Manager.AddListener(this->A.Method());
  this->Manager.Notify();
  EXPECT_EQ(this->Journal, "ABA");
  this->Manager.RemoveListener(this->A.Method());  // removes the first one only
  this->Journal.clear();
  this->Manager.Notify();
  EXPECT_EQ(this->Journal, "BA");
  // Same method of another object: nothing removed.
  this->Manager.RemoveListener(this->C.Method());
  EXPECT_EQ(this->Manager.GetCount(), 2);
}

TYPED_TEST(NotificationManager, ExceptionEndsPassAndKeepsList) {
  for (TListener* L : {&this->A, &this->B, &this->C}) this->Manager.AddListener(L->Method());
  // B writes its letter and then throws, so the pass ends at "AB" without reaching C.
  this->B.Action = [] { throw std::runtime_error("listener failed"); };
  EXPECT_THROW(this->Manager.Notify(), std::runtime_error);
  EXPECT_EQ(this->Journal, "AB");
  this->B.Action = nullptr;
  this->Journal.clear();
  this->Manager.Notify();
  EXPECT_EQ(this->Journal, "ABC");
}

TYPED_TEST(NotificationManager, ChangesDuringPass) {
  // A subscribes D (called from the next pass on) and removes C (never called
  // again, and nothing read past the live entries).
  auto& M = this->Manager;
  // Both managers must accept these calls from inside Notify on the same thread, so the locked one
  // must not block itself here. Clearing Action makes the change happen in the first pass only.
  this->A.Action = [&] {
    M.AddListener(this->D.Method());
    M.RemoveListener(this->C.Method());
    this->A.Action = nullptr;
  };
  for (TListener* L : {&this->A, &this->B, &this->C}) M.AddListener(L->Method());
  M.Notify();
  EXPECT_EQ(this->Journal, "AB");
  this->Journal.clear();
  M.Notify();
  EXPECT_EQ(this->Journal, "ABD");
  // A listener that removes itself and the one behind it.
  this->Journal.clear();
  this->B.Action = [&] {
    M.RemoveListener(this->B.Method());
    M.RemoveListener(this->D.Method());
  };
  M.Notify();
  EXPECT_EQ(this->Journal, "AB");
  EXPECT_EQ(M.GetCount(), 1);
}

// Listeners subscribe and unsubscribe from several threads while others
// notify: every pass calls each listener that stays subscribed exactly once.
TEST(LockedNotificationManager, ManyThreads) {
  class TCounter : public TObject {
  public:
    std::atomic<int> Calls{0};
    void Changed(TObject*) { ++Calls; }
  };
  TLockedNotificationManager Manager;
  TCounter Stable;
  Manager.AddListener(TNotifyEvent(&Stable, &TCounter::Changed));
  constexpr int Threads = 8, Rounds = 500;
  std::vector<std::unique_ptr<TCounter>> Transient;
  for (int I = 0; I < Threads; ++I) Transient.push_back(std::make_unique<TCounter>());
  std::atomic<int> Notifies{0};
  std::vector<std::thread> Workers;
  for (int T = 0; T < Threads; ++T) {
    Workers.emplace_back([&, T] {
      // The counters belong to Transient, which outlives the joined threads, so a pass that still
      // calls a listener just being removed reaches a live object.
      const TNotifyEvent Mine(Transient[static_cast<size_t>(T)].get(), &TCounter::Changed);
      for (int R = 0; R < Rounds; ++R) {
        if (T % 2 == 0) {
          Manager.AddListener(Mine);
          Manager.RemoveListener(Mine);
        } else {
          Manager.Notify();
          ++Notifies;
        }
      }
    });
  }
  for (std::thread& W : Workers) W.join();
  // Four of the eight threads notify 500 times each, so both sides are 2000. The transient
  // counters are not compared, since their calls depend on timing.
  EXPECT_EQ(Stable.Calls.load(), Notifies.load());
  EXPECT_EQ(Manager.GetCount(), 1);
}

}  // namespace
