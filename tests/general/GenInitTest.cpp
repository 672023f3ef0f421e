/*
 * Tests a manager that collects start-up methods, runs them in the order added and then forgets
 * them. Each TStep writes its letter to a shared journal and may run an extra action, so the
 * journal shows the order of calls even when a step adds methods, raises or calls Execute again.
 */
#include "general/GenInit.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

namespace {

class TStep : public TObject {
public:
  TStep(char Name, std::string& Journal) : FName(Name), FJournal(Journal) {}
  void Run(TObject* Sender) {
    LastSender = Sender;
    FJournal += FName;
    // A copy: the action may clear itself.
    if (const std::function<void()> Act = Action) Act();
  }
  TNotifyEvent Method() { return TNotifyEvent(this, &TStep::Run); }

  TObject* LastSender = nullptr;
  std::function<void()> Action;

private:
  char FName;
  std::string& FJournal;
};

struct InitializationManager : ::testing::Test {
  TInitializationManager Manager;
  // Declared before the steps, which keep a reference to it and so need it built first and
  // destroyed last.
  std::string Journal;
  TStep A{'A', Journal}, B{'B', Journal}, C{'C', Journal};
};

}  // namespace

TEST_F(InitializationManager, ExecuteRunsInAddOrderOnceThenEmpties) {
  Manager.Add(A.Method());
  Manager.Add(B.Method());
  Manager.Add(A.Method());
  Manager.Execute();
  EXPECT_EQ(Journal, "ABA");
  EXPECT_EQ(A.LastSender, &Manager);
  EXPECT_EQ(Manager.GetCount(), 0);
  Manager.Execute();
  EXPECT_EQ(Journal, "ABA");
}

TEST_F(InitializationManager, MethodsAddedDuringExecuteAreDropped) {
  A.Action = [this] { Manager.Add(C.Method()); };
  Manager.Add(A.Method());
  Manager.Add(B.Method());
  Manager.Execute();
  EXPECT_EQ(Journal, "AB");
  EXPECT_EQ(Manager.GetCount(), 0);
}

TEST_F(InitializationManager, ExceptionKeepsTheList) {
  B.Action = [] { throw std::runtime_error("start-up failed"); };
  Manager.Add(A.Method());
  Manager.Add(B.Method());
  Manager.Add(C.Method());
  EXPECT_THROW(Manager.Execute(), std::runtime_error);
  EXPECT_EQ(Journal, "AB");
  // The list is emptied only after a full run, so A, which had already run, runs again on the
  // retry: AB, then ABC.
  EXPECT_EQ(Manager.GetCount(), 3);
  B.Action = nullptr;
  Manager.Execute();
  EXPECT_EQ(Journal, "ABABC");
}

TEST_F(InitializationManager, ExecuteFromInsideExecuteReadsOnlyLiveItems) {
  A.Action = [this] {
    // Without this the inner Execute would run the action again and recurse without end.
    A.Action = nullptr;
    Manager.Execute();
  };
  Manager.Add(A.Method());
  Manager.Add(B.Method());
  Manager.Add(C.Method());
  Manager.Execute();
  // The outer run gives the first A, the inner one ABC and an empty list, which the outer loop
  // must notice before it reads B.
  EXPECT_EQ(Journal, "AABC");
  EXPECT_EQ(Manager.GetCount(), 0);
}

TEST(InitializationManagerGlobal, OneInstance) {
  TInitializationManager* Manager = GetInitializationManager();
  ASSERT_NE(Manager, nullptr);
  EXPECT_EQ(GetInitializationManager(), Manager);
}
