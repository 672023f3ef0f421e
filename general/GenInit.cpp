#include "general/GenInit.h"

#include "general/OrvaneSystem.h"

void TInitializationManager::Add(const TNotifyEvent& Method) { FItems.push_back(Method); }

void TInitializationManager::Execute() {
  const size_t Count = FItems.size();
  // The bound on the live size guards against a method that runs Execute
  // again and so empties the list under this loop.
  for (size_t I = 0; I < Count && I < FItems.size(); ++I) {
    // A copy: the call may reallocate the list.
    const TNotifyEvent Method = FItems[I];
    if (Method) Method(this);
  }
  FItems.clear();
}

TInitializationManager* GetInitializationManager() { return &GetModuleObject<TInitializationManager>(); }
