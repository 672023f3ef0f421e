#pragma once
// Notification managers: observers subscribe a method and are called, in the
// order they subscribed, whenever the manager's state changes; each asks its
// sender (the manager) for the new state.

#include <cstdint>
#include <mutex>
#include <vector>

#include "general/CommonClasses.h"
#include "platform/rtl/Types.h"

// The plain manager, used by one thread. Lock and Unlock are the hooks through
// which the locked descendant serialises every operation; std::lock_guard on
// a manager takes them.
class TNotificationManager : public TOwnedObject, public TLockable<TNotificationManager> {
public:
  TNotificationManager() = default;
  // Listeners are not told: each one unsubscribes in its own destructor.
  ~TNotificationManager() override = default;
  TNotificationManager(const TNotificationManager&) = delete;
  TNotificationManager& operator=(const TNotificationManager&) = delete;

  // No test for duplicates: a method added twice is called twice per pass and
  // must be removed twice.
  void AddListener(const TNotifyEvent& Listener);
  // Removes the first entry equal to Listener (same object and method).
  void RemoveListener(const TNotifyEvent& Listener);
  // Calls the listeners present when the pass starts, in subscription order,
  // with the manager as Sender. Listeners added during the pass wait for the
  // next one; listeners removed during the pass are not called. An exception
  // from a listener ends the pass and passes on; the list stays as it is.
  void Notify();
  int32_t GetCount();

  virtual void Lock() {}
  virtual void Unlock() {}

private:
  struct TListenerEntry {
    TNotifyEvent Method;
    // Increases with every AddListener, so the entries stay sorted by it and a
    // running pass can find its place again after the list changed under it.
    uint64_t Serial;
  };
  std::vector<TListenerEntry> FListeners;
  uint64_t FNextSerial = 1;
};

// A manager that other threads may change and notify: AddListener,
// RemoveListener and Notify hold its recursive lock for their whole run, so
// listeners run on the notifying thread inside the lock, one after the other,
// and may call back into the manager. Descendants guard their own state with
// the same Lock and Unlock.
class TLockedNotificationManager : public TNotificationManager {
public:
  void Lock() override { FLock.lock(); }
  void Unlock() override { FLock.unlock(); }

private:
  std::recursive_mutex FLock;
};
