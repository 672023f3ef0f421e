#pragma once
// The thread bases most workers use: exceptions that escape Execute are
// reported on the error output; a critical section shared by the worker and
// its owner; interface access without reference counting; and a thread that
// runs one method and frees itself.

#include <cstdint>

#include "general/CommonClasses.h"
#include "general/CommonClassesThreads.h"
#include "platform/rtl/SyncObjs.h"

// Reports an exception that escaped Execute with ReportThreadException.
class TGeneralThread : public TCommonThread {
public:
  using TCommonThread::TCommonThread;

protected:
  void HandleException(const Exception& E) override;
};

// Lock and Unlock guard the fields the worker shares with its owner; the
// section is recursive.
class TGeneralLockedThread : public TGeneralThread, public TRecursiveLock {
public:
  using TGeneralThread::TGeneralThread;
  // The thread is joined before the section goes away.
  ~TGeneralLockedThread() override;
};

// Hands out its interfaces without counting them, as TOwnedObject does: it
// lives as long as its owner keeps it.
class TGeneralOwnedLockedThread : public TGeneralLockedThread {
public:
  using TGeneralLockedThread::TGeneralLockedThread;

  // S_OK with Obj set when this object implements I, else E_NOINTERFACE with
  // Obj cleared.
  template <class I>
  int32_t QueryInterface(I*& Obj) {
    Obj = dynamic_cast<I*>(this);
    return Obj != nullptr ? S_OK : E_NOINTERFACE;
  }
};

// Runs one method in a new thread that frees itself afterwards; the caller
// keeps no reference to it.
class TCallIndirectThread final : public TGeneralThread {
public:
  // At the priority of the calling thread.
  static void Create(const TThreadMethod& Method);
  static void Create(const TThreadMethod& Method, TThreadPriority Priority);

protected:
  void Execute() override;

private:
  explicit TCallIndirectThread(const TThreadMethod& Method);

  TThreadMethod FMethod;
};
