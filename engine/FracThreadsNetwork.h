#pragma once
// The network distributor: deals the connected render servers out to the
// calculation managers of the documents that allow the network, and asks
// those managers for pieces when a server's job wants work.
//
// One global instance works from the module's initialisation to its
// finalisation (GetCalculateNetworkDistributor / GetCalculateNetworkManager
// of engine/FracThreads.h answer it; nullptr once it is shut down). Its lock
// comes before every manager's and engine's: the managers register and
// unregister after leaving their own lock.

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/FracThreads.h"
#include "general/CommonClasses.h"

class TCalculateNetworkManager final : public TOwnedLockedObject,
                                       public ICalculateNetworkManager,
                                       public ICalculateNetworkDistributor {
public:
  TCalculateNetworkManager() = default;
  // Shutdown, then frees the lists.
  ~TCalculateNetworkManager() override;

  // Appends the connection and deals the connections out again.
  void AddConnection(ICalculateNetworkConnection* Connection) override;
  // Asks the managers, the last added first, for a piece.
  std::shared_ptr<ICalculateNetworkBinding> TakeNetworkWork(
      const std::shared_ptr<ICalculateNetworkJob>& Job) override;
  // Removes the connection; deals again when it was registered.
  void RemoveConnection(ICalculateNetworkConnection* Connection) override;
  // Appends the manager, deals again and wakes every connection.
  void AddManager(TCalculateManager* Manager) override;
  // Removes the manager; deals again when it was registered.
  void RemoveManager(TCalculateManager* Manager) override;

  // When this is the installed distributor, uninstalls it by an atomic
  // exchange; then forgets the connections and managers. Every later call
  // does nothing (TakeNetworkWork answers nullptr).
  void Shutdown();

  int32_t GetConnectionCount();
  int32_t GetManagerCount();

private:
  // Under the lock: with C connections and M managers each manager gets
  // C div M, and the C mod M managers added last one more.
  void Redistribute();

  std::atomic<bool> FShutDown{false};
  std::vector<ICalculateNetworkConnection*> FConnections;
  std::vector<TCalculateManager*> FManagers;
};

// Makes and installs the global distributor once per program run (the
// module's initialisation calls it; callers that need the distributor may
// call it again). The module finalisation shuts it down (uninstalled, its
// lists cleared, every later call doing nothing); the object itself stays,
// for threads that took it just before.
void RegisterCalculateNetworkManager();
