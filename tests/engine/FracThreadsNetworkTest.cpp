// The engine's side of network calculation, against a recording distributor
// and jobs that hand pieces back when asked.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "engine/FracThreads.h"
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
  void Wake() override {}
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
  static bool Take(TCalculateManager& Manager, const std::shared_ptr<TFakeJob>& Job) {
    std::shared_ptr<ICalculateNetworkBinding> Binding = Manager.TakeNetworkWork(Job);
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

// Servers make the strips four times finer per thread; a job takes an
// untouched strip without changing its state, a connection at its share
// still gets more, a lower share cancels the bindings beyond it.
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
  EXPECT_EQ(Engine.GetSplitCount(), 16);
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
  EXPECT_TRUE(TFakeJob::Take(Manager, J4));
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 3);
  EXPECT_EQ(Engine.GetActiveCount(), 5);

  J4->Release();
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 2);
  std::shared_ptr<ICalculateNetworkBinding> Kept = J1->GetBinding();
  Distributor.GetAdded()[0]->SetNetworkThreads(1);
  EXPECT_EQ(Engine.GetMaxNetwork(), 1);
  EXPECT_EQ(J1->Cancels.load(), 0);
  EXPECT_EQ(J2->Cancels.load(), 1);
  EXPECT_EQ(Engine.GetNetworkBindingCount(), 1);

  EXPECT_TRUE(Engines[0]->Stop());
  EXPECT_EQ(J1->Cancels.load(), 1);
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

}  // namespace
