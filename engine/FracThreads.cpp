// The network seam: the global distributor and the bindings of lent pieces.

#include "engine/FracThreads.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// Holds a plain pointer without ownership; being atomic, it can be swapped and read from different
// threads without a lock.
std::atomic<ICalculateNetworkDistributor*> GlobalDistributor{nullptr};

}  // namespace

ICalculateNetworkDistributor* SetCalculateNetworkDistributor(ICalculateNetworkDistributor* Distributor) {
  return GlobalDistributor.exchange(Distributor);
}

ICalculateNetworkDistributor* GetCalculateNetworkDistributor() { return GlobalDistributor.load(); }

ICalculateNetworkManager* GetCalculateNetworkManager() {
  // The cross-cast gives nullptr when nothing is installed and also when the installed object
  // lacks the manager interface.
  return dynamic_cast<ICalculateNetworkManager*>(GlobalDistributor.load());
}

TCalculateNetworkBinding::TCalculateNetworkBinding(TCalculateEngine* Engine, std::shared_ptr<ICalculateNetworkJob> Job,
                                                   TCompute* Piece)
    : FEngine(Engine), FJob(std::move(Job)), FPiece(Piece) {}

void TCalculateNetworkBinding::Cancel() {
  // The local reference keeps the job alive if its Cancel calls Release, which empties FJob, and
  // FLock is already free during the call.
  if (std::shared_ptr<ICalculateNetworkJob> Job = GetJob()) Job->Cancel();
}

std::shared_ptr<ICalculateNetworkJob> TCalculateNetworkBinding::GetJob() {
  std::lock_guard<TRecursiveLock> Guard(FLock);
  return FJob;
}

void TCalculateNetworkBinding::PausePiece() {
  if (TCalculateEngine* Engine = FEngine.load()) Engine->PausePiece(FPiece);
}

void TCalculateNetworkBinding::ResumePiece() {
  if (TCalculateEngine* Engine = FEngine.load()) Engine->ResumePausedPiece();
}

// The binding must be held by a shared_ptr, or shared_from_this throws.
void TCalculateNetworkBinding::Release() {
  // The engine drops its reference while this runs.
  std::shared_ptr<TCalculateNetworkBinding> Self = shared_from_this();
  // The exchange lets only the first Release reach the engine; a repeated one reads nullptr.
  if (TCalculateEngine* Engine = FEngine.exchange(nullptr)) Engine->ReleaseNetworkBinding(this);
  // Declared outside the block so that a last reference destroys the job after FLock is left.
  std::shared_ptr<ICalculateNetworkJob> Job;
  {
    std::lock_guard<TRecursiveLock> Guard(FLock);
    Job.swap(FJob);
  }
}
