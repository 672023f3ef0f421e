/*
 * Reports, stops and runs worker threads; both Create calls construct the thread, set its priority
 * and only then call AfterConstruction.
 */
#include "general/GenClassesThreads.h"

#include "general/GenUtils.h"
#include "general/OrvaneWinApi.h"

void TGeneralThread::HandleException(const Exception& E) { ReportThreadException(E); }

TGeneralLockedThread::~TGeneralLockedThread() { StopThread(); }

TCallIndirectThread::TCallIndirectThread(const TThreadMethod& Method) : TGeneralThread(false), FMethod(Method) {
  SetFreeOnTerminate(true);
}

void TCallIndirectThread::Create(const TThreadMethod& Method) {
  auto* Thread = new TCallIndirectThread(Method);
  SetThreadPriority(Thread->GetHandle(), GetThreadPriority(pthread_self()));
  // Thread is not touched after this call, since the object frees itself once its method has run.
  Thread->AfterConstruction();
}

void TCallIndirectThread::Create(const TThreadMethod& Method, TThreadPriority Priority) {
  auto* Thread = new TCallIndirectThread(Method);
  Thread->SetPriority(Priority);
  Thread->AfterConstruction();
}

void TCallIndirectThread::Execute() {
  if (FMethod) FMethod();
}
