// The network seam of the calculation engine: the global distributor and the
// bindings of pieces lent to render-server jobs.

#include "engine/FracThreadsNetwork.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "general/OrvaneSystem.h"

namespace {

// The installed distributor, read without a lock by threads in any document. It is null until one
// is installed and again after the installed one shuts down, so callers test what they load.
std::atomic<ICalculateNetworkDistributor*> GlobalDistributor{nullptr};

// The distributor made by the module. Its finalisation shuts it down but
// keeps the object: a client thread that still runs at program end may have
// taken the pointer just before, and then finds a distributor that does
// nothing instead of freed memory.
TCalculateNetworkManager* ModuleDistributor = nullptr;

void ShutdownModuleDistributor() { ModuleDistributor->Shutdown(); }

// Initialising this constant runs the registration at program start. The two pointers above begin
// with constant values, so they are ready before this runs.
const bool Registered = [] {
  RegisterCalculateNetworkManager();
  return true;
}();

}  // namespace

// Hands back the distributor that was installed, so a caller can put it back later. Neither one is
// deleted or shut down here.
ICalculateNetworkDistributor* SetCalculateNetworkDistributor(ICalculateNetworkDistributor* Distributor) {
  return GlobalDistributor.exchange(Distributor);
}

ICalculateNetworkDistributor* GetCalculateNetworkDistributor() { return GlobalDistributor.load(); }

// A cross-cast between two interfaces of one object: the answer is null when none is installed,
// and also when the installed distributor does not implement the manager interface.
ICalculateNetworkManager* GetCalculateNetworkManager() {
  return dynamic_cast<ICalculateNetworkManager*>(GlobalDistributor.load());
}

void RegisterCalculateNetworkManager() {
  static std::once_flag Once;
  std::call_once(Once, [] {
    (void)Registered;
    ModuleDistributor = new TCalculateNetworkManager();
    // A distributor installed before (a test's) stays.
    ICalculateNetworkDistributor* Expected = nullptr;
    // Installs only into an empty slot. Otherwise the new object stays uninstalled, but the
    // finalisation below still shuts it down.
    GlobalDistributor.compare_exchange_strong(Expected, ModuleDistributor);
    AddModuleFinalization(&ShutdownModuleDistributor);
  });
}

// --- TCalculateNetworkManager ------------------------------------------------------

TCalculateNetworkManager::~TCalculateNetworkManager() { Shutdown(); }

// The order matters: uninstalling first keeps new callers from finding the object, and setting the
// flag before taking the lock makes calls that get the lock afterwards return early. A second run,
// as from the destructor, finds nothing left to clear.
void TCalculateNetworkManager::Shutdown() {
  ICalculateNetworkDistributor* Self = this;
  GlobalDistributor.compare_exchange_strong(Self, nullptr);
  FShutDown.store(true);
  std::lock_guard Guard(*this);
  FConnections.clear();
  FManagers.clear();
}

// Duplicates are not filtered as in AddManager: a connection added twice counts twice in the
// shares, and RemoveConnection takes out one entry per call.
void TCalculateNetworkManager::AddConnection(ICalculateNetworkConnection* Connection) {
  std::lock_guard Guard(*this);
  if (FShutDown.load() || Connection == nullptr) return;
  FConnections.push_back(Connection);
  Redistribute();
}

void TCalculateNetworkManager::RemoveConnection(ICalculateNetworkConnection* Connection) {
  std::lock_guard Guard(*this);
  if (FShutDown.load()) return;
  auto It = std::find(FConnections.begin(), FConnections.end(), Connection);
  if (It == FConnections.end()) return;
  FConnections.erase(It);
  Redistribute();
}

std::shared_ptr<ICalculateNetworkBinding> TCalculateNetworkManager::TakeNetworkWork(
    const std::shared_ptr<ICalculateNetworkJob>& Job) {
  // The lock stays held while managers are asked. A manager being destroyed must pass
  // RemoveManager first, so it cannot go away in the middle of this loop.
  std::lock_guard Guard(*this);
  if (FShutDown.load() || Job == nullptr) return nullptr;
  // The test comes before the decrement, so the unsigned index never goes below zero inside the
  // loop: three managers are visited as 2, 1, 0, and an empty list not at all.
  for (size_t I = FManagers.size(); I-- > 0;) {
    if (std::shared_ptr<ICalculateNetworkBinding> Binding = FManagers[I]->TakeNetworkWork(Job)) return Binding;
  }
  return nullptr;
}

void TCalculateNetworkManager::AddManager(TCalculateManager* Manager) {
  std::lock_guard Guard(*this);
  if (FShutDown.load() || Manager == nullptr) return;
  if (std::find(FManagers.begin(), FManagers.end(), Manager) == FManagers.end()) FManagers.push_back(Manager);
  Redistribute();
  // Waking comes after the dealing, so a connection that asks for work at once finds the new
  // shares set.
  for (ICalculateNetworkConnection* Connection : FConnections) Connection->Wake();
}

void TCalculateNetworkManager::RemoveManager(TCalculateManager* Manager) {
  std::lock_guard Guard(*this);
  if (FShutDown.load()) return;
  auto It = std::find(FManagers.begin(), FManagers.end(), Manager);
  if (It == FManagers.end()) return;
  FManagers.erase(It);
  Redistribute();
}

void TCalculateNetworkManager::Redistribute() {
  // Avoids dividing by zero. The connections stay listed and are dealt out when the next manager
  // is added.
  if (FManagers.empty()) return;
  const int32_t Managers = static_cast<int32_t>(FManagers.size());
  const int32_t Connections = static_cast<int32_t>(FConnections.size());
  const int32_t Share = Connections / Managers;
  int32_t Rest = Connections % Managers;
  // With 7 connections and 3 managers, Share is 2 and Rest is 1: the last added gets 3, the others
  // 2. With 2 connections the shares are 1, 1 and, for the first added, 0.
  for (size_t I = FManagers.size(); I-- > 0;) {
    int32_t Count = Share;
    if (Rest > 0) {
      ++Count;
      --Rest;
    }
    FManagers[I]->SetNetworkThreads(Count);
  }
}

int32_t TCalculateNetworkManager::GetConnectionCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FConnections.size());
}

int32_t TCalculateNetworkManager::GetManagerCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FManagers.size());
}

// --- TCalculateNetworkBinding --------------------------------------------------------

TCalculateNetworkBinding::TCalculateNetworkBinding(TCalculateEngine* Engine, std::shared_ptr<ICalculateNetworkJob> Job,
                                                   TCompute* Piece)
    : FEngine(Engine), FJob(std::move(Job)), FPiece(Piece) {}

// Works on a copy of the job pointer, so the job's Cancel runs outside FLock and the job stays
// alive even if Release drops it meanwhile. After Release there is nothing to cancel.
void TCalculateNetworkBinding::Cancel() {
  if (std::shared_ptr<ICalculateNetworkJob> Job = GetJob()) Job->Cancel();
}

std::shared_ptr<ICalculateNetworkJob> TCalculateNetworkBinding::GetJob() {
  std::lock_guard<TRecursiveLock> Guard(FLock);
  return FJob;
}

void TCalculateNetworkBinding::PausePiece() {
  if (TCalculateEngine* Engine = FEngine.load()) {
    Engine->PausePiece(FPiece);
    FPaused.store(true);
  }
}

void TCalculateNetworkBinding::ResumePiece() {
  // Only this binding's own pause: another job's may be in force now.
  if (!FPaused.exchange(false)) return;
  if (TCalculateEngine* Engine = FEngine.load()) Engine->ResumePausedPiece();
}

void TCalculateNetworkBinding::Release() {
  // The engine drops its reference while this runs.
  std::shared_ptr<TCalculateNetworkBinding> Self = shared_from_this();
  // The exchange lets just one caller see the engine, so a repeated Release does not give the
  // piece back twice.
  if (TCalculateEngine* Engine = FEngine.exchange(nullptr)) {
    // The release waits for the end of any pause, this one's included.
    if (FPaused.exchange(false)) Engine->ResumePausedPiece();
    Engine->ReleaseNetworkBinding(this);
  }
  // Declared outside the locked block so that the reference is dropped after FLock is left: if it
  // is the last one, the job's destructor does not run under the lock.
  std::shared_ptr<ICalculateNetworkJob> Job;
  {
    std::lock_guard<TRecursiveLock> Guard(FLock);
    Job.swap(FJob);
  }
}
