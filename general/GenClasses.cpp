#include "general/GenClasses.h"

#include <algorithm>

namespace {

// Lock and Unlock are virtual, so the guard goes through them rather than
// through a mutex of its own.
class TManagerGuard {
public:
  explicit TManagerGuard(TNotificationManager& Manager) : FManager(Manager) { FManager.Lock(); }
  ~TManagerGuard() { FManager.Unlock(); }
  TManagerGuard(const TManagerGuard&) = delete;
  TManagerGuard& operator=(const TManagerGuard&) = delete;

private:
  TNotificationManager& FManager;
};

}  // namespace

void TNotificationManager::AddListener(const TNotifyEvent& Listener) {
  TManagerGuard Guard(*this);
  FListeners.push_back(TListenerEntry{Listener, FNextSerial});
  ++FNextSerial;
}

void TNotificationManager::RemoveListener(const TNotifyEvent& Listener) {
  TManagerGuard Guard(*this);
  const auto It = std::find_if(FListeners.begin(), FListeners.end(),
                               [&](const TListenerEntry& Entry) { return Entry.Method == Listener; });
  if (It != FListeners.end()) FListeners.erase(It);
}

void TNotificationManager::Notify() {
  TManagerGuard Guard(*this);
  // The pass covers the entries that exist now. It resumes after the last
  // entry it called by serial, not by index, so listeners that subscribe or
  // unsubscribe (themselves or others) during the pass neither shift it onto
  // a removed entry nor past the end.
  const uint64_t Limit = FNextSerial;
  uint64_t Last = 0;
  for (;;) {
    const auto It = std::upper_bound(FListeners.begin(), FListeners.end(), Last,
                                     [](uint64_t Serial, const TListenerEntry& Entry) { return Serial < Entry.Serial; });
    if (It == FListeners.end() || It->Serial >= Limit) break;
    Last = It->Serial;
    // A copy: the call may reallocate the list.
    const TNotifyEvent Method = It->Method;
    if (Method) Method(this);
  }
}

int32_t TNotificationManager::GetCount() {
  TManagerGuard Guard(*this);
  return static_cast<int32_t>(FListeners.size());
}
