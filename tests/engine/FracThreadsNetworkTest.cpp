// The engine's side of network calculation, against a recording distributor
// and jobs that hand pieces back when asked; then the distributor itself.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/FracThreads.h"
#include "engine/FracThreadsNetwork.h"
#include "tests/engine/FracThreadsTestSupport.h"

namespace {

class TFakeDistributor : public ICalculateNetworkDistributor, public ICalculateNetworkManager {
public:
  void AddManager(TCalculateManager* Manager) override {
    std::lock_guard<std::mutex> Guard(FLock);
    Added.push_back(Manager);
  }
  void RemoveManager(TCalculateManager* Manager) override {
    std::lock_guard<std::mutex> Guard(FLock);
    Removed.push_back(Manager);
  }
  void AddConnection(ICalculateNetworkConnection*) override {}
  std::shared_ptr<ICalculateNetworkBinding> TakeNetworkWork(const std::shared_ptr<ICalculateNetworkJob>&) override {
    return nullptr;
  }
  void RemoveConnection(ICalculateNetworkConnection*) override {}

  std::vector<TCalculateManager*> GetAdded() {
    std::lock_guard<std::mutex> Guard(FLock);
    return Added;
  }
  std::vector<TCalculateManager*> GetRemoved() {
    std::lock_guard<std::mutex> Guard(FLock);
    return Removed;
  }

private:
  std::mutex FLock;
  std::vector<TCalculateManager*> Added;
  std::vector<TCalculateManager*> Removed;
};

class TFakeConnection : public ICalculateNetworkConnection {
public:
  void Wake() override { ++Wakes; }
  std::atomic<int32_t> Wakes{0};
};

// Holds at most one binding; gives it back on Cancel when ReleaseOnCancel,
// else when the test says so.
class TFakeJob : public ICalculateNetworkJob {
public:
  TFakeJob(ICalculateNetworkConnection* Connection, bool ReleaseOnCancel)
      : FConnection(Connection), FReleaseOnCancel(ReleaseOnCancel) {}

  void Cancel() override {
    ++Cancels;
    if (FReleaseOnCancel) Release();
  }
  ICalculateNetworkConnection* GetConnection() override { return FConnection; }

  // Asks Manager for a piece; false when there is none.
  template <class TSource>
  static bool Take(TSource& Source, const std::shared_ptr<TFakeJob>& Job) {
    std::shared_ptr<ICalculateNetworkBinding> Binding = Source.TakeNetworkWork(Job);
    {
      std::lock_guard<std::mutex> Guard(Job->FLock);
      Job->FBinding = Binding;
    }
    // A cancel that came before the binding was stored.
    if (Binding != nullptr && Job->Cancels.load() > 0 && Job->FReleaseOnCancel) Job->Release();
    return Binding != nullptr;
  }
  void Release() {
    std::shared_ptr<ICalculateNetworkBinding> Binding;
    {
      std::lock_guard<std::mutex> Guard(FLock);
      Binding.swap(FBinding);
    }
    if (Binding != nullptr) Binding->Release();
  }
  std::shared_ptr<ICalculateNetworkBinding> GetBinding() {
    std::lock_guard<std::mutex> Guard(FLock);
    return FBinding;
  }

  std::atomic<int32_t> Cancels{0};

private:
  std::mutex FLock;
  ICalculateNetworkConnection* FConnection;
  bool FReleaseOnCancel;
  std::shared_ptr<ICalculateNetworkBinding> FBinding;
};

class ThreadsNetworkTest : public TThreadsFixture {
protected:
  void SetUp() override {
    TThreadsFixture::SetUp();
    FPrevious = SetCalculateNetworkDistributor(&Distributor);
  }
  void TearDown() override {
    TThreadsFixture::TearDown();
    SetCalculateNetworkDistributor(FPrevious);
  }

  std::shared_ptr<TFakeJob> NewJob(ICalculateNetworkConnection* Connection, bool ReleaseOnCancel = true) {
    return std::make_shared<TFakeJob>(Connection, ReleaseOnCancel);
  }

  TFakeDistributor Distributor;
  TFakeConnection C1, C2, C3;

private:
  ICalculateNetworkDistributor* FPrevious = nullptr;
};

TEST_F(ThreadsNetworkTest, TheGlobalDistributorIsTheInstalledOne) {
  EXPECT_EQ(GetCalculateNetworkDistributor(), &Distributor);
  EXPECT_EQ(GetCalculateNetworkManager(), static_cast<ICalculateNetworkManager*>(&Distributor));
  ICalculateNetworkDistributor* Mine = SetCalculateNetworkDistributor(nullptr);
  EXPECT_EQ(Mine, &Distributor);
  EXPECT_EQ(GetCalculateNetworkManager(), nullptr);
  SetCalculateNetworkDistributor(Mine);
}

// A network document's manager registers with its first engine and leaves
// with its last; other documents never register.
TEST_F(ThreadsNetworkTest, OnlyNetworkDocumentsRegisterTheirManager) {
  for (TCalculateConcurrency Concurrency : {ccMultiThreaded, ccMultiThreadedWithNetwork}) {
    SCOPED_TRACE(int(Concurrency));
    const size_t Before = Distributor.GetAdded().size();
    const size_t RemovedBefore = Distributor.GetRemoved().size();
    Policy = std::make_unique<TTestPolicy>();
    Policy->Concurrency = Concurrency;
    TTestOwner& A = AddLayer();
    TTestOwner& B = AddLayer();
    for (TTestOwner* Layer : {&A, &B}) {
      Layer->HoldEvery = true;
      Layer->Gate.Close();
    }
    TCalculateManager* Manager = this->Manager();
    const size_t Registered = Concurrency == ccMultiThreadedWithNetwork ? 1 : 0;
    Engines[0]->ResetResumeState();
    Engines[0]->Start(Whole(), TRect{}, {});
    Engines[1]->ResetResumeState();
    Engines[1]->Start(Whole(), TRect{}, {});
    EXPECT_EQ(Distributor.GetAdded().size(), Before + Registered);
    if (Registered == 1) {
      EXPECT_EQ(Distributor.GetAdded().back(), Manager);
    }
    EXPECT_TRUE(Engines[0]->Stop());
    EXPECT_EQ(Distributor.GetRemoved().size(), RemovedBefore);
    // The last engine leaves by finishing.
    B.Gate.Open();
    ASSERT_TRUE(B.WaitFinished(1));
    if (Registered == 1) {
      ASSERT_EQ(Distributor.GetRemoved().size(), RemovedBefore + 1);
      EXPECT_EQ(Distributor.GetRemoved().back(), Manager);
    }
    Engines.clear();
    Owners.clear();
    Policy.reset();
  }
}

// Servers make the strips finer per thread; a job takes an untouched strip
// without changing its state; a connection's second job gets nothing once
// no more strips are free than there are workers (it would only queue one
// on the server); a lower share lends nothing more but takes nothing back.
TEST_F(ThreadsNetworkTest, JobsTakeStripsWithinTheNetworkShare) {
  SetThreadLimits(2, 2);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& Layer = AddLayer();
  Layer.HoldEvery = true;
  Layer.Gate.Close();
  TCalculateEngine& Engine = EngineOf(0);
  LoadEmptyState(Engine);
  Engine.Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 2; }));
  ASSERT_EQ(Distributor.GetAdded().size(), 1u);
  Distributor.GetAdded()[0]->SetNetworkThreads(2);
  EXPECT_EQ(Engine.GetMaxLocal(), 2);
  EXPECT_EQ(Engine.GetMaxNetwork(), 2);
  EXPECT_EQ(Engine.GetSplitCount(), 64);
  EXPECT_EQ(Engine.GetPieceWidth(), 16);
  EXPECT_EQ(Engine.GetPieceCount(), 4);
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 2; }));

  TCalculateManager& Manager = *this->Manager();
  auto J1 = NewJob(&C1), J2 = NewJob(&C2), J3 = NewJob(&C3), J4 = NewJob(&C1);
  ASSERT_TRUE(TFakeJob::Take(Manager, J1));
  TCompute* Lent = J1->GetBinding()->GetPiece();
  EXPECT_EQ(J1->GetBinding()->GetJob(), J1);
  // Stopped by the finer cut at its first pixel, and still so.
  EXPECT_EQ(Lent->GetStatus(), csInterrupted);
  ASSERT_TRUE(TFakeJob::Take(Manager, J2));
  EXPECT_NE(J2->GetBinding()->GetPiece(), Lent);
  EXPECT_FALSE(TFakeJob::Take(Manager, J3));
  EXPECT_FALSE(TFakeJob::Take(Manager, J4));
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 2);
  EXPECT_EQ(Engine.GetActiveCount(), 4);
  std::shared_ptr<ICalculateNetworkBinding> Kept = J1->GetBinding();
  Distributor.GetAdded()[0]->SetNetworkThreads(1);
  EXPECT_EQ(Engine.GetMaxNetwork(), 1);
  EXPECT_EQ(J1->Cancels.load(), 0);
  EXPECT_EQ(J2->Cancels.load(), 0);
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 2);
  EXPECT_FALSE(TFakeJob::Take(Manager, J3));

  EXPECT_TRUE(Engines[0]->Stop());
  EXPECT_EQ(J1->Cancels.load(), 1);
  EXPECT_EQ(J2->Cancels.load(), 1);
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 0);
  // The local threads count themselves out just after their release.
  EXPECT_TRUE(WaitUntil([&] { return Engine.GetActiveCount() == 0; }));
  EXPECT_EQ(Kept->GetJob(), nullptr);
  // A released binding reaches the engine no more.
  Kept->Release();
  Kept->PausePiece();
  Kept->ResumePiece();
  EXPECT_EQ(Engine.GetActiveCount(), 0);
  EXPECT_EQ(Layer.Finished.load(), 0);
}

// While more strips are free than there are workers, a connection's second
// job queues one (the server starts it without a round trip): the next free
// strip in order, not one that a local thread calculates.
TEST_F(ThreadsNetworkTest, ASecondJobQueuesAFreeStripWhileFreeOnesAbound) {
  Resize(256, 48);
  SetThreadLimits(1, 1);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& Layer = AddLayer();
  Layer.HoldEvery = true;
  Layer.Gate.Close();
  TCalculateEngine& Engine = EngineOf(0);
  LoadEmptyState(Engine);
  Engine.Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 1; }));
  Distributor.GetAdded()[0]->SetNetworkThreads(1);
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 1; }));
  ASSERT_GT(Engine.GetPieceCount(), 4);

  TCalculateManager& Manager = *this->Manager();
  auto First = NewJob(&C1), Second = NewJob(&C1);
  ASSERT_TRUE(TFakeJob::Take(Manager, First));
  ASSERT_TRUE(TFakeJob::Take(Manager, Second));
  TCompute* Queued = Second->GetBinding()->GetPiece();
  EXPECT_NE(Queued, First->GetBinding()->GetPiece());
  EXPECT_NE(Queued->GetStatus(), csComputing);
  EXPECT_TRUE(Engines[0]->Stop());
}

// When the local threads have finished every strip while a job still holds
// one, the job is asked to give it back and the calculation ends with that
// release, once.
TEST_F(ThreadsNetworkTest, TheFinishWaitsForTheLastJob) {
  for (const bool ReleaseOnCancel : {true, false}) {
    SCOPED_TRACE(ReleaseOnCancel);
    SetThreadLimits(1, 1);
    Policy = std::make_unique<TTestPolicy>();
    Policy->Concurrency = ccMultiThreadedWithNetwork;
    TTestOwner& Layer = AddLayer();
    Manager()->SetNetworkThreads(1);
    Layer.HoldEvery = true;
    Layer.Gate.Close();
    Engines[0]->ResetResumeState();
    Engines[0]->Start(Whole(), TRect{}, {});
    ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 1; }));
    auto Job = NewJob(&C1, ReleaseOnCancel);
    ASSERT_TRUE(TFakeJob::Take(*Manager(), Job));
    Layer.Gate.Open();
    if (!ReleaseOnCancel) {
      ASSERT_TRUE(WaitUntil([&] { return Job->Cancels.load() == 1; }));
      EXPECT_EQ(Layer.Finished.load(), 0);
      Job->Release();
    }
    ASSERT_TRUE(Layer.WaitFinished(1));
    EXPECT_EQ(Job->Cancels.load(), 1);
    EXPECT_TRUE(EngineOf(0).AllPiecesFinished());
    EXPECT_FALSE(Engines[0]->Stop());
    EXPECT_EQ(Layer.Finished.load(), 1);
    Engines.clear();
    Owners.clear();
    Policy.reset();
  }
}

// A job pausing a strip that a local thread computes stops that thread and
// sees the strip interrupted; after the pause the strip is finished locally
// and the image is whole.
TEST_F(ThreadsNetworkTest, PausingAStripStopsItsLocalThread) {
  const std::vector<uint16_t> Expected = Reference();
  SetThreadLimits(1, 1);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& Layer = AddLayer();
  Manager()->SetNetworkThreads(1);
  Layer.HoldAt = 0;
  Layer.Gate.Close();
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 1; }));
  ASSERT_EQ(EngineOf(0).GetPieceCount(), 4);
  auto Job = NewJob(&C1);
  ASSERT_TRUE(TFakeJob::Take(*Manager(), Job));
  std::shared_ptr<ICalculateNetworkBinding> Binding = Job->GetBinding();
  TCompute* Lent = Binding->GetPiece();
  // The local thread does the three other strips (16 x 48 each), then the
  // lent one, and waits at its eleventh pixel.
  Layer.HoldAt = 3 * 16 * 48 + 10;
  Layer.Gate.Step();
  ASSERT_TRUE(WaitUntil([&] { return Layer.Pixels.load() == 3 * 16 * 48 + 11 && Layer.Gate.GetWaiting() == 1; }));
  ASSERT_EQ(Lent->GetStatus(), csComputing);

  Binding->PausePiece();
  // The strip is stable now; the engine's lock stays with the release until
  // the pause ends, so only the strip is read here.
  EXPECT_EQ(Lent->GetStatus(), csInterrupted);
  EXPECT_EQ(Lent->GetResumeX(), Lent->GetRect().Left + 10);
  EXPECT_EQ(Lent->GetResumeY(), 0);
  Layer.Gate.Open();
  Binding->ResumePiece();
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_EQ(Job->Cancels.load(), 1);
  EXPECT_EQ(Layer.Finished.load(), 1);
  EXPECT_EQ(Pixels(), Expected);
}

// Jobs of two servers pause their strips one at a time; a job that gives
// its strip back while it holds a pause ends the pause.
TEST_F(ThreadsNetworkTest, PausesOfTwoJobsTakeTurns) {
  SetThreadLimits(1, 1);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& Layer = AddLayer();
  Manager()->SetNetworkThreads(2);
  Layer.HoldEvery = true;
  Layer.Gate.Close();
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 1; }));
  auto J1 = NewJob(&C1), J2 = NewJob(&C2);
  ASSERT_TRUE(TFakeJob::Take(*Manager(), J1));
  ASSERT_TRUE(TFakeJob::Take(*Manager(), J2));
  std::shared_ptr<ICalculateNetworkBinding> B1 = J1->GetBinding(), B2 = J2->GetBinding();
  ASSERT_NE(B1->GetPiece(), B2->GetPiece());

  B1->PausePiece();
  std::atomic<bool> Paused2{false};
  std::thread Second([&] {
    B2->PausePiece();
    Paused2 = true;
  });
  // Not a synchronisation: the second pause must still wait after this.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(Paused2.load());
  // A resume without a pause of its own does not end another's.
  B2->ResumePiece();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(Paused2.load());
  B1->ResumePiece();
  Second.join();
  EXPECT_TRUE(Paused2.load());

  // Released while paused: the engine goes on and can stop.
  J2->Release();
  ASSERT_TRUE(TFakeJob::Take(*Manager(), J2));
  J2->GetBinding()->PausePiece();
  J2->GetBinding()->ResumePiece();
  Layer.Gate.Open();
  EXPECT_TRUE(Layer.WaitFinished(1));
  EXPECT_FALSE(Engines[0]->Stop());
}

// Spare threads go to the engines of highest priority, spare connections
// first to the others; a start that forces local threads takes no server.
TEST_F(ThreadsNetworkTest, SharesDealThreadsAndConnections) {
  SetThreadLimits(4, 4);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccSingleThreaded;
  for (int32_t Priority : {1, 3, 2}) {
    TTestOwner& Layer = AddLayer(Priority);
    Layer.HoldEvery = true;
    Layer.Gate.Close();
  }
  Manager()->SetNetworkThreads(5);
  for (auto& Engine : Engines) {
    Engine->ResetResumeState();
    Engine->Start(Whole(), TRect{}, {});
  }
  Policy->Concurrency = ccMultiThreaded;
  Manager()->PolicyChanged();
  // Priorities 1, 3, 2.
  EXPECT_EQ(EngineOf(1).GetMaxLocal(), 2);
  EXPECT_EQ(EngineOf(1).GetMaxNetwork(), 1);
  EXPECT_EQ(EngineOf(2).GetMaxLocal(), 1);
  EXPECT_EQ(EngineOf(2).GetMaxNetwork(), 2);
  EXPECT_EQ(EngineOf(0).GetMaxLocal(), 1);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 2);
  Engines.clear();
  Owners.clear();

  TTestOwner& Local = AddLayer();
  Local.HoldEvery = true;
  Local.Gate.Close();
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {coForceLocalThreads});
  EXPECT_EQ(EngineOf(0).GetMaxLocal(), 4);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 0);
  EXPECT_EQ(EngineOf(0).GetSplitCount(), 4);
}

// A strip lent to a server is neither taken back nor cut while the server
// works on it: not when more threads or servers cut the strips finer, not
// when an idle thread halves them. The other strips are cut; the lent one
// goes on whole, and the calculation ends with the job's release.
TEST_F(ThreadsNetworkTest, ALentStripStaysWholeAndLentThroughNewCuts) {
  Resize(2048, 48);
  SetThreadLimits(2, 2);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& Layer = AddLayer();
  Manager()->SetNetworkThreads(1);
  Layer.HoldEvery = true;
  Layer.Gate.Close();
  TCalculateEngine& Engine = EngineOf(0);
  Engine.ResetResumeState();
  Engine.Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 2; }));
  // (2 + 1) x 16 strips wanted: 64 of 32.
  ASSERT_EQ(Engine.GetPieceWidth(), 32);
  ASSERT_EQ(Engine.GetPieceCount(), 64);
  auto Job = NewJob(&C1, false);
  ASSERT_TRUE(TFakeJob::Take(*Manager(), Job));
  TCompute* Lent = Job->GetBinding()->GetPiece();
  const TRect LentRect = Lent->GetRect();

  auto LentIsThere = [&] {
    for (int32_t I = 0; I < Engine.GetPieceCount(); ++I)
      if (Engine.GetPiece(I) == Lent) return Lent->GetRect() == LentRect;
    return false;
  };
  // More servers: 80 strips wanted, the others cut to 16.
  Manager()->SetNetworkThreads(3);
  EXPECT_EQ(Engine.GetPieceWidth(), 16);
  EXPECT_EQ(Engine.GetPieceCount(), 127);
  EXPECT_TRUE(LentIsThere());
  EXPECT_EQ(Job->Cancels.load(), 0);
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 1);
  // Fewer servers again, and the halving of an idle thread.
  Manager()->SetNetworkThreads(1);
  {
    std::lock_guard<TRecursiveLock> ManagerLock(*Manager());
    Engine.SplitPieces(-1);
  }
  EXPECT_TRUE(LentIsThere());
  EXPECT_EQ(Job->Cancels.load(), 0);
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 2; }));

  // The local threads do everything else, then the lent strip too (nothing
  // else is left); the end takes the lent strip back once.
  Layer.Gate.Open();
  ASSERT_TRUE(WaitUntil([&] { return Job->Cancels.load() == 1; }));
  EXPECT_EQ(Layer.Finished.load(), 0);
  Job->Release();
  ASSERT_TRUE(Layer.WaitFinished(1));
  EXPECT_TRUE(Engine.AllPiecesFinished());
}

// A server's second job never gets the strip its first job holds, even
// when nothing else is left; another server's job may take it over.
TEST_F(ThreadsNetworkTest, AServerNeverGetsItsOwnStripTwice) {
  Resize(16, 48);
  SetThreadLimits(1, 1);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& Layer = AddLayer();
  Manager()->SetNetworkThreads(2);
  Layer.HoldEvery = true;
  Layer.Gate.Close();
  EngineOf(0).ResetResumeState();
  EngineOf(0).Start(Whole(), TRect{}, {});
  ASSERT_TRUE(WaitUntil([&] { return Layer.Gate.GetWaiting() == 1; }));
  ASSERT_EQ(EngineOf(0).GetPieceCount(), 1);
  auto First = NewJob(&C1), Second = NewJob(&C1), Other = NewJob(&C2);
  // The only strip runs locally: a job may still take it over.
  ASSERT_TRUE(TFakeJob::Take(*Manager(), First));
  EXPECT_FALSE(TFakeJob::Take(*Manager(), Second));
  ASSERT_TRUE(TFakeJob::Take(*Manager(), Other));
  EXPECT_EQ(Other->GetBinding()->GetPiece(), First->GetBinding()->GetPiece());
  EXPECT_TRUE(Engines[0]->Stop());
  EXPECT_EQ(First->Cancels.load(), 1);
  EXPECT_EQ(Other->Cancels.load(), 1);
}

// --- The distributor ------------------------------------------------------------------

struct TShareCase {
  int32_t Connections;
  int32_t Managers;
  // Per manager in the order added.
  std::vector<int32_t> Expected;
};

// The connections are dealt out evenly; the managers added last get the
// rest, whatever the order of the additions.
TEST(NetworkDistributorTest, SharesTable) {
  const TShareCase Cases[] = {
      {3, 2, {1, 2}}, {1, 2, {0, 1}}, {4, 2, {2, 2}}, {5, 3, {1, 2, 2}}, {0, 2, {0, 0}}, {2, 1, {2}}, {7, 4, {1, 2, 2, 2}},
  };
  TTestPolicy Policy;
  for (const TShareCase& Case : Cases) {
    for (const bool ConnectionsFirst : {false, true}) {
      SCOPED_TRACE(testing::Message() << Case.Connections << " connections, " << Case.Managers << " managers"
                                      << (ConnectionsFirst ? ", connections first" : ""));
      TCalculateNetworkManager Distributor;
      std::vector<std::shared_ptr<TCalculateManager>> Managers;
      std::vector<std::unique_ptr<TFakeConnection>> Connections;
      auto AddConnections = [&] {
        for (int32_t I = 0; I < Case.Connections; ++I) {
          Connections.push_back(std::make_unique<TFakeConnection>());
          Distributor.AddConnection(Connections.back().get());
        }
      };
      if (ConnectionsFirst) AddConnections();
      for (int32_t I = 0; I < Case.Managers; ++I) {
        Managers.push_back(std::make_shared<TCalculateManager>(&Policy));
        Distributor.AddManager(Managers.back().get());
      }
      if (!ConnectionsFirst) AddConnections();
      std::vector<int32_t> Got;
      for (auto& Manager : Managers) Got.push_back(Manager->GetNetworkThreads());
      EXPECT_EQ(Got, Case.Expected);
      // Every manager added woke every connection already there.
      for (auto& Connection : Connections) EXPECT_EQ(Connection->Wakes.load(), ConnectionsFirst ? Case.Managers : 0);
    }
  }
}

// Leaving managers and connections deal again; strangers change nothing.
TEST(NetworkDistributorTest, RemovalsDealAgain) {
  TTestPolicy Policy;
  TCalculateNetworkManager Distributor;
  auto A = std::make_shared<TCalculateManager>(&Policy), B = std::make_shared<TCalculateManager>(&Policy);
  TFakeConnection C1, C2, C3, Stranger;
  Distributor.AddManager(A.get());
  Distributor.AddManager(B.get());
  for (TFakeConnection* C : {&C1, &C2, &C3}) Distributor.AddConnection(C);
  EXPECT_EQ(A->GetNetworkThreads(), 1);
  EXPECT_EQ(B->GetNetworkThreads(), 2);
  Distributor.RemoveConnection(&Stranger);
  Distributor.RemoveManager(nullptr);
  EXPECT_EQ(Distributor.GetConnectionCount(), 3);
  EXPECT_EQ(Distributor.GetManagerCount(), 2);
  Distributor.RemoveManager(B.get());
  EXPECT_EQ(A->GetNetworkThreads(), 3);
  Distributor.RemoveConnection(&C2);
  EXPECT_EQ(A->GetNetworkThreads(), 2);
  EXPECT_EQ(Distributor.GetConnectionCount(), 2);
  Distributor.RemoveManager(A.get());
  EXPECT_EQ(Distributor.GetManagerCount(), 0);
  // Without managers there is nobody to ask.
  EXPECT_EQ(Distributor.TakeNetworkWork(std::make_shared<TFakeJob>(&C1, true)), nullptr);
}

// Shutting down uninstalls the distributor by an exchange; afterwards every
// call does nothing.
TEST(NetworkDistributorTest, ShutdownClearsTheGlobal) {
  TTestPolicy Policy;
  auto Manager = std::make_shared<TCalculateManager>(&Policy);
  TFakeConnection C1, C2;
  auto Distributor = std::make_unique<TCalculateNetworkManager>();
  ICalculateNetworkDistributor* Previous = SetCalculateNetworkDistributor(Distributor.get());
  EXPECT_EQ(GetCalculateNetworkManager(), static_cast<ICalculateNetworkManager*>(Distributor.get()));
  Distributor->AddManager(Manager.get());
  Distributor->AddConnection(&C1);
  Distributor->Shutdown();
  EXPECT_EQ(GetCalculateNetworkDistributor(), nullptr);
  EXPECT_EQ(GetCalculateNetworkManager(), nullptr);
  Distributor->AddConnection(&C2);
  Distributor->AddManager(Manager.get());
  EXPECT_EQ(Distributor->GetConnectionCount(), 0);
  EXPECT_EQ(Distributor->GetManagerCount(), 0);
  EXPECT_EQ(Distributor->TakeNetworkWork(std::make_shared<TFakeJob>(&C1, true)), nullptr);
  EXPECT_EQ(C2.Wakes.load(), 0);

  // A distributor that is not the installed one leaves the global alone.
  SetCalculateNetworkDistributor(Previous);
  Distributor.reset();
  EXPECT_EQ(GetCalculateNetworkDistributor(), Previous);
  // The program's own distributor is there from the start.
  EXPECT_NE(dynamic_cast<TCalculateNetworkManager*>(Previous), nullptr);
}

// Documents that allow the network register with the distributor through
// their calculations: the manager added last is asked first, each within
// its share; a finished calculation leaves.
class NetworkDistributorThreadsTest : public TThreadsFixture {
protected:
  void SetUp() override {
    TThreadsFixture::SetUp();
    FPrevious = SetCalculateNetworkDistributor(&Distributor);
  }
  void TearDown() override {
    TThreadsFixture::TearDown();
    SetCalculateNetworkDistributor(FPrevious);
  }

  TCalculateNetworkManager Distributor;
  TFakeConnection C1, C2;

private:
  ICalculateNetworkDistributor* FPrevious = nullptr;
};

TEST_F(NetworkDistributorThreadsTest, TheLastAddedIsAskedFirst) {
  SetThreadLimits(1, 1);
  Policy = std::make_unique<TTestPolicy>();
  Policy->Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner& First = AddLayer();
  First.HoldEvery = true;
  First.Gate.Close();
  // A second document.
  TTestPolicy Second;
  Second.Concurrency = ccMultiThreadedWithNetwork;
  TTestOwner Later(*this, &Second);
  Later.HoldEvery = true;
  Later.Gate.Close();
  std::shared_ptr<ICalculateEngine> LaterEngine = CreateCalculateEngine(&Later, &Statistics);
  auto& LaterScheduler = static_cast<TCalculateEngine&>(*LaterEngine);

  Distributor.AddConnection(&C1);
  Engines[0]->ResetResumeState();
  Engines[0]->Start(Whole(), TRect{}, {});
  EXPECT_EQ(Distributor.GetManagerCount(), 1);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 1);
  LaterEngine->ResetResumeState();
  LaterEngine->Start(Whole(), TRect{}, {});
  EXPECT_EQ(Distributor.GetManagerCount(), 2);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 0);
  EXPECT_EQ(LaterScheduler.GetMaxNetwork(), 1);
  EXPECT_EQ(C1.Wakes.load(), 2);

  auto J1 = std::make_shared<TFakeJob>(&C1, true);
  ASSERT_TRUE(TFakeJob::Take(Distributor, J1));
  EXPECT_EQ(LaterScheduler.GetNetworkBindingCount(), 1);
  // A connection without a share gets nothing.
  EXPECT_FALSE(TFakeJob::Take(Distributor, std::make_shared<TFakeJob>(&C2, true)));
  // With a second connection each document has one.
  Distributor.AddConnection(&C2);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 1);
  EXPECT_EQ(LaterScheduler.GetMaxNetwork(), 1);
  auto J2 = std::make_shared<TFakeJob>(&C2, true);
  ASSERT_TRUE(TFakeJob::Take(Distributor, J2));
  EXPECT_EQ(EngineOf(0).GetNetworkBindingCount(), 1);

  // Removing a connection lowers the shares; the pieces stay with the jobs,
  // which give them back when their connection ends.
  Distributor.RemoveConnection(&C2);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 0);
  EXPECT_EQ(LaterScheduler.GetMaxNetwork(), 1);
  EXPECT_EQ(J2->Cancels.load(), 0);
  EXPECT_EQ(EngineOf(0).GetNetworkBindingCount(), 1);
  EXPECT_EQ(J1->Cancels.load(), 0);
  J2->Release();
  EXPECT_EQ(EngineOf(0).GetNetworkBindingCount(), 0);

  // The later document finishes: its manager leaves, and the first
  // document gets the connection.
  J1->Release();
  Later.Gate.Open();
  ASSERT_TRUE(Later.WaitFinished(1));
  EXPECT_EQ(Distributor.GetManagerCount(), 1);
  EXPECT_EQ(EngineOf(0).GetMaxNetwork(), 1);
  LaterEngine.reset();
  EXPECT_TRUE(Engines[0]->Stop());
  EXPECT_EQ(Distributor.GetManagerCount(), 0);
}

}  // namespace
