// The calculation manager of a document, its worker threads and their
// bindings.

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "engine/FracThreads.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"

namespace {

void ThreadsManagerPollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// The thread count limits of the "Fractal" settings, their defaults before
// the settings are loaded.
void ThreadLimits(int32_t& MinThreads, int32_t& MaxThreads) {
  const int32_t Processors = std::max(GetProcessorCount(), 1);
  MinThreads = DefaultMinThreads(Processors);
  MaxThreads = DefaultMaxThreadsEx(Processors);
  if (TConfigManager* Config = GetConfigManager()) {
    MinThreads = Config->GetFractal()->MinThreads;
    MaxThreads = Config->GetFractal()->MaxThreadsEx;
  }
  MinThreads = std::max(MinThreads, 1);
  MaxThreads = std::max(MaxThreads, 1);
}

}  // namespace

// --- Manager ----------------------------------------------------------------------

TCalculateManager::TCalculateManager(ICalculatePolicy* Policy) : FPolicy(Policy) {}

TCalculateManager::~TCalculateManager() {
  // Registering and unregistering happen outside this manager's lock, so an
  // engine added while the last one leaves can register the manager after
  // its unregistering: a manager that goes never stays in the distributor.
  if (ICalculateNetworkDistributor* Distributor = GetCalculateNetworkDistributor()) Distributor->RemoveManager(this);
  // Threads still call TakeWork until they have been told there is no work.
  for (;;) {
    {
      std::lock_guard<TRecursiveLock> Guard(*this);
      if (FThreadCount == 0) break;
    }
    ThreadsManagerPollSleep();
  }
}

void TCalculateManager::PolicyChanged() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  UpdateThreads();
}

void TCalculateManager::AddEngine(TCalculateEngine* Engine) {
  bool Register = false;
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    // An engine started again without a stop is in the list already.
    if (std::find(FEngines.begin(), FEngines.end(), Engine) == FEngines.end()) {
      Register = FEngines.empty() && FPolicy->GetConcurrency() == ccMultiThreadedWithNetwork;
      FEngines.push_back(Engine);
    }
    UpdateThreads();
  }
  // The distributor's lock comes before this one.
  if (Register)
    if (ICalculateNetworkDistributor* Distributor = GetCalculateNetworkDistributor()) {
      Distributor->AddManager(this);
      // A calculation that finished before the registration (a small one,
      // on a worker started above) has unregistered already: a manager
      // without engines must not stay listed, it may be freed.
      if (GetEngineCount() == 0) Distributor->RemoveManager(this);
    }
}

void TCalculateManager::RemoveEngine(TCalculateEngine* Engine) {
  bool Unregister = false;
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    auto It = std::find(FEngines.begin(), FEngines.end(), Engine);
    if (It == FEngines.end()) return;
    FEngines.erase(It);
    UpdateThreads();
    Unregister = FEngines.empty();
  }
  if (Unregister)
    if (ICalculateNetworkDistributor* Distributor = GetCalculateNetworkDistributor()) Distributor->RemoveManager(this);
}

void TCalculateManager::UpdateThreads() {
  if (FEngines.empty()) return;
  const int32_t E = static_cast<int32_t>(FEngines.size());
  int32_t Wanted = 1;
  if (FPolicy->GetConcurrency() != ccSingleThreaded) {
    int32_t MinThreads, MaxThreads;
    ThreadLimits(MinThreads, MaxThreads);
    Wanted = std::min(std::max(E, MinThreads), MaxThreads);
  }
  // Surplus threads are never stopped here: they end when TakeWork has
  // nothing for them.
  while (FThreadCount < Wanted) {
    (new TCalculateThread(this))->AfterConstruction();
    ++FThreadCount;
  }
  std::stable_sort(FEngines.begin(), FEngines.end(), [](TCalculateEngine* A, TCalculateEngine* B) {
    return A->GetCalculatePriority() > B->GetCalculatePriority();
  });
  // Spare local threads go to the engines of highest priority, spare
  // connections first to the engines that got no spare thread.
  const int32_t Q1 = Wanted / E;
  int32_t R1 = Wanted - Q1 * E;
  const int32_t Q2 = FNetworkThreads / E;
  int32_t R2 = FNetworkThreads - Q2 * E;
  int32_t R3 = R1 + R2 - E;
  // A share may finish an engine, which then leaves the list.
  const std::vector<TCalculateEngine*> Engines = FEngines;
  for (TCalculateEngine* Engine : Engines) {
    int32_t Local = Q1, Network = Q2;
    if (R1 > 0) {
      ++Local;
      --R1;
      if (R3 > 0) {
        ++Network;
        --R3;
      }
    } else if (R2 > 0) {
      ++Network;
      --R2;
    }
    Engine->SetThreadShare(Local, Network);
  }
}

TCalculateBinding* TCalculateManager::TakeWork(TCalculateThread* Thread) {
  std::lock_guard<TRecursiveLock> Guard(*this);
  try {
    const std::vector<TCalculateEngine*> Engines = FEngines;
    for (TCalculateEngine* Engine : Engines)
      if (TCalculateBinding* Binding = Engine->TakeWork(Thread)) {
        Thread->SetPriority(FPolicy->IsForeground() ? tpLower : tpLowest);
        return Binding;
      }
  } catch (...) {
    // The thread ends with the failure.
    --FThreadCount;
    throw;
  }
  --FThreadCount;
  return nullptr;
}

std::shared_ptr<ICalculateNetworkBinding> TCalculateManager::TakeNetworkWork(
    const std::shared_ptr<ICalculateNetworkJob>& Job) {
  std::lock_guard<TRecursiveLock> Guard(*this);
  const std::vector<TCalculateEngine*> Engines = FEngines;
  for (TCalculateEngine* Engine : Engines)
    if (std::shared_ptr<ICalculateNetworkBinding> Binding = Engine->TakeNetworkWork(Job)) return Binding;
  return nullptr;
}

void TCalculateManager::SetNetworkThreads(int32_t Count) {
  std::lock_guard<TRecursiveLock> Guard(*this);
  if (Count == FNetworkThreads) return;
  FNetworkThreads = Count;
  UpdateThreads();
}

int32_t TCalculateManager::GetThreadCount() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FThreadCount;
}

int32_t TCalculateManager::GetNetworkThreads() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FNetworkThreads;
}

int32_t TCalculateManager::GetEngineCount() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return static_cast<int32_t>(FEngines.size());
}

// --- Thread -----------------------------------------------------------------------

TCalculateThread::TCalculateThread(TCalculateManager* Manager) : TGeneralLockedThread(false), FManager(Manager) {
  SetFreeOnTerminate(true);
}

void TCalculateThread::Execute() {
  while (TCalculateBinding* Binding = TakeBinding()) {
    RunBinding(Binding);
    ReleaseThreadBinding();
  }
}

TCalculateBinding* TCalculateThread::TakeBinding() {
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    FStopRequested = false;
  }
  // Never under this thread's lock: the engines stop threads under theirs.
  TCalculateBinding* Binding = FManager->TakeWork(this);
  if (Binding != nullptr) {
    std::lock_guard<TRecursiveLock> Guard(*this);
    FCurrentBinding = Binding;
    if (FStopRequested) Binding->GetPiece()->Stop();
  }
  return Binding;
}

void TCalculateThread::RunBinding(TCalculateBinding* Binding) {
  try {
    Binding->GetPiece()->Calculate();
  } catch (const std::exception& E) {
    ReportThreadException(E);
  } catch (...) {
    // Nothing to report of a foreign exception; the piece is released as
    // after a normal end.
  }
}

void TCalculateThread::ReleaseThreadBinding() {
  TCalculateBinding* Binding;
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    Binding = FCurrentBinding;
    FCurrentBinding = nullptr;
  }
  delete Binding;
}

void TCalculateThread::StopCalculation() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  FStopRequested = true;
  if (FCurrentBinding != nullptr) FCurrentBinding->GetPiece()->Stop();
}

// --- Binding ----------------------------------------------------------------------

TCalculateBinding::~TCalculateBinding() {
  try {
    FEngine->ReleaseLocalBinding(this);
  } catch (const std::exception& E) {
    // From the owner's finish.
    ReportThreadException(E);
  }
  FThread->SetPriority(tpLower);
  std::this_thread::yield();
}
