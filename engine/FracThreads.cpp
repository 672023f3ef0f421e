#include "engine/FracThreads.h"

#include <atomic>

namespace {

std::atomic<ICalculateNetworkDistributor*> GlobalDistributor{nullptr};

}  // namespace

ICalculateNetworkDistributor* SetCalculateNetworkDistributor(ICalculateNetworkDistributor* Distributor) {
  return GlobalDistributor.exchange(Distributor);
}

ICalculateNetworkDistributor* GetCalculateNetworkDistributor() { return GlobalDistributor.load(); }

ICalculateNetworkManager* GetCalculateNetworkManager() {
  return dynamic_cast<ICalculateNetworkManager*>(GlobalDistributor.load());
}

std::shared_ptr<ICalculateEngine> CreateCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics) {
  return std::make_shared<TCalculateEngine>(Owner, Statistics);
}
