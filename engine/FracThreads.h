#pragma once
// Scheduling of layer calculations onto worker threads.
//
// Every layer that calculates owns one calculate engine, the scheduler of
// that layer: it cuts the layer's regions into vertical strips (pieces, one
// TCompute each), orders them from the focus point outwards and hands them,
// one at a time, to worker threads. All engines of one document share one
// calculation manager, which owns the worker threads, decides how many there
// are and deals a local thread share and a network share to each engine.
//
// Who implements what, and who keeps whom alive:
//
// - ICalculateEngineOwner: the layer engine. It creates its engine once with
//   CreateCalculateEngine and is its only owner (std::shared_ptr). The engine
//   keeps the owner as a plain pointer: the owner must release its engine
//   (which stops the calculation and waits for the threads) before anything
//   that the owner's methods read goes away; the simplest way is to reset
//   the engine reference first thing in the owner's destructor.
// - ICalculatePolicy: the document. It is not reference counted here either:
//   the engines and the manager keep it as a plain pointer, so the document
//   outlives every engine of its layers. Its manager slot holds the
//   document's TCalculateManager as std::shared_ptr<ICalculatePolicyManager>;
//   the same object is reachable as ICalculateManager through
//   std::dynamic_pointer_cast, which is how the engines use it.
// - TCalculateManager: made by the first engine of a document and stored in
//   the policy's slot; held by the document and by every engine of it, freed
//   with the last of these references. Its destructor waits until its worker
//   threads have ended.
// - TCalculateThread: made by the manager, frees itself when the manager has
//   no work left for it.
//
// Lock order: network distributor, manager, engine, thread. No callback of
// this module (owner or policy) is called while an engine lock is held,
// except as noted at the method.

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/FracCompute.h"
#include "general/CommonClasses.h"
#include "general/CommonClassesThreads.h"
#include "general/GenClassesThreads.h"
#include "platform/rtl/Types.h"

class TCalculateBinding;
class TCalculateEngine;
class TCalculateManager;
class TCalculateThread;
class TLayerStatistics;
class TStream;

// How a document may calculate: one thread, a pool of threads, or a pool of
// threads plus render servers.
enum TCalculateConcurrency : uint8_t { ccSingleThreaded, ccMultiThreaded, ccMultiThreadedWithNetwork };

// Options of a calculation's start.
enum TCalculateOption : uint8_t { coForceSingleThreaded, coForceLocalThreads };
constexpr int32_t CalculateOptionCount = coForceLocalThreads + 1;
using TCalculateOptions = TSet<TCalculateOption, CalculateOptionCount>;

// --- Interfaces ---------------------------------------------------------------

// The document's view of its calculation manager.
class ICalculatePolicyManager {
public:
  virtual ~ICalculatePolicyManager() = default;

  // Re-plans the thread shares: the document calls it when its foreground
  // state, its concurrency or the priorities of its layers changed.
  virtual void PolicyChanged() = 0;
};

// The engines' view of their document's calculation manager.
class ICalculateManager {
public:
  virtual ~ICalculateManager() = default;

  // Adds the engine (it wants threads) and re-plans the shares.
  virtual void AddEngine(TCalculateEngine* Engine) = 0;
  // Removes the engine when present and re-plans the shares.
  virtual void RemoveEngine(TCalculateEngine* Engine) = 0;
};

// What the calculation manager reads of a document. Implemented by the
// document, which outlives the engines of its layers.
class ICalculatePolicy {
public:
  // Any thread, also under the manager's lock: answer from plain state.
  virtual bool IsForeground() = 0;
  // Any thread, also under the manager's lock.
  virtual TCalculateConcurrency GetConcurrency() = 0;
  // nullptr until the first engine of the document stored one. Called while
  // an engine is constructed.
  virtual std::shared_ptr<ICalculatePolicyManager> GetCalculateManager() = 0;
  virtual void SetCalculateManager(std::shared_ptr<ICalculatePolicyManager> Manager) = 0;

protected:
  ~ICalculatePolicy() = default;
};

// What a calculate engine calls on the layer (engine) that owns it. The
// owner holds its engine and outlives it.
class ICalculateEngineOwner {
public:
  // On a worker thread, exactly once when every piece of a calculation is
  // finished, after the engine left its manager and outside its lock. The
  // owner may Start or Stop its engine from here, but must not free it:
  // freeing waits for this call to return.
  virtual void CalculationFinished() = 0;
  // The document; constant for the owner's lifetime.
  virtual ICalculatePolicy* GetCalculatePolicy() = 0;
  // Engines with higher priorities get spare threads first. Any thread,
  // under the manager's lock.
  virtual int32_t GetCalculatePriority() = 0;
  // A new compute for one piece of the current calculation; the engine owns
  // it and sets its rectangle and state. Any thread (also a worker thread
  // that re-cuts the strips), under the manager's lock.
  virtual std::unique_ptr<TCompute> CreateCompute() = 0;

protected:
  ~ICalculateEngineOwner() = default;
};

// A layer's calculation, as its owner drives it: per calculation either
// ResetResumeState (fresh) or LoadResumeState (resumed), then Start; the
// last finished piece calls back CalculationFinished of the owner; Stop ends
// a calculation early and SaveResumeState after Stop keeps the progress.
// These methods are called by one thread at a time (the owner's).
class ICalculateEngine {
public:
  virtual ~ICalculateEngine() = default;

  // Reads the engine record: version 0, piece width, piece count and one
  // 33-byte compute record per piece, each piece made with CreateCompute.
  // EResumeStateError "Invalid resume state" for any other version, a
  // negative count, a count larger than the records the stream still holds
  // or a record its compute refuses; the engine is then unchanged.
  virtual void LoadResumeState(TStream& Stream) = 0;
  // Frees every piece and restarts the timer: the next Start is fresh.
  virtual void ResetResumeState() = 0;
  // Writes the engine record; call while the engine is stopped.
  virtual void SaveResumeState(TStream& Stream) = 0;
  // The pieces as they lie in the image cropped to Kept (a rectangle inside
  // the image, which still has its old size): each moved and clipped as
  // TCompute::CropResumeState says, those outside Kept dropped; the
  // statistics cropped with them (TLayerStatistics::Crop: the total the
  // pieces cover, done what they have done). Call while the engine is
  // stopped.
  virtual void CropResumeState(const TRect& Kept) = 0;
  // Region1 and Region2 (which may be empty) are the parts of the layer that
  // symmetry leaves to calculate. Joins the manager, which deals the thread
  // shares and so cuts the pieces; returns at once. Call it on a stopped
  // engine: after Stop, after the finish, or after construction.
  virtual void Start(const TRect& Region1, const TRect& Region2, TCalculateOptions Options) = 0;
  // Leaves the manager and stops and waits for every thread of this
  // engine. True when pieces remain that are not finished (the calculation
  // can be resumed); false when everything was done (the finish is then
  // delivered, or on its way).
  virtual bool Stop() = 0;
};

// The engine of one layer, with Statistics (the layer's, not owned; read for
// the remaining-time estimate). Asks the owner for its policy and the policy
// for its manager, making and storing the document's manager when there is
// none yet. The layer engine calls it once, when it is constructed.
std::shared_ptr<ICalculateEngine> CreateCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics);

// The millisecond tick count of the engines' timers: how recent a fresh
// start is (a lower thread count discards the strips only then) and the
// remaining-time estimate of idle threads. Tests install their own clock.
// Answers the source installed before; nullptr restores the system's.
using TCalculateTickSource = uint32_t (*)();
TCalculateTickSource SetCalculateTickSource(TCalculateTickSource Source);

// --- The network seam ------------------------------------------------------------
//
// Render servers take pieces through a global distributor that deals the
// connected servers out to the managers of documents that allow the network
// (engine/FracThreadsNetwork.h). The client's network threads and jobs live
// in the network folder; this module declares what they call and lends
// pieces to jobs.

// A render-server connection (the client network thread). Known by identity;
// its owner keeps it alive while it is registered.
class ICalculateNetworkConnection {
public:
  // Wakes the connection's thread so that it asks for work. Only sets an
  // event; called under the distributor's lock.
  virtual void Wake() = 0;

protected:
  ~ICalculateNetworkConnection() = default;
};

// One request of a connection for work. Reference counted.
class ICalculateNetworkJob {
public:
  virtual ~ICalculateNetworkJob() = default;

  // The engine wants the piece back: the job calls Release of its binding
  // now or as soon as its current use of the piece ends. Called under the
  // engine's lock; a Release from inside is allowed.
  virtual void Cancel() = 0;
  virtual ICalculateNetworkConnection* GetConnection() = 0;
};

// One piece lent to one job, until the job releases it. Held by the engine
// and by the job.
class ICalculateNetworkBinding {
public:
  virtual ~ICalculateNetworkBinding() = default;

  // Asks the job to release the piece.
  virtual void Cancel() = 0;
  // nullptr after Release.
  virtual std::shared_ptr<ICalculateNetworkJob> GetJob() = 0;
  virtual TCompute* GetPiece() = 0;
  // Bracket every read and every write of the piece's data by the job:
  // PausePiece stops a local thread computing the piece and waits until it
  // let the piece go; ResumePiece lets the engine go on.
  virtual void PausePiece() = 0;
  // The job gives the piece back; afterwards the binding does nothing more.
  virtual void Release() = 0;
  virtual void ResumePiece() = 0;
};

// The distributor as the client's network threads see it.
class ICalculateNetworkManager {
public:
  // A server connection became ready for work.
  virtual void AddConnection(ICalculateNetworkConnection* Connection) = 0;
  // A piece for the job, or nullptr.
  virtual std::shared_ptr<ICalculateNetworkBinding> TakeNetworkWork(
      const std::shared_ptr<ICalculateNetworkJob>& Job) = 0;
  // The connection ends.
  virtual void RemoveConnection(ICalculateNetworkConnection* Connection) = 0;

protected:
  ~ICalculateNetworkManager() = default;
};

// The distributor as the calculation managers see it. A manager registers
// when its first engine is added and its policy allows the network, and
// unregisters when its last engine is removed; both after leaving its own
// lock. The distributor answers with TCalculateManager::SetNetworkThreads and
// asks for pieces with TCalculateManager::TakeNetworkWork.
class ICalculateNetworkDistributor {
public:
  virtual void AddManager(TCalculateManager* Manager) = 0;
  virtual void RemoveManager(TCalculateManager* Manager) = 0;

protected:
  ~ICalculateNetworkDistributor() = default;
};

// The global distributor: the module installs its TCalculateNetworkManager
// (engine/FracThreadsNetwork.h) at start-up; nullptr once it is gone. The
// installed object implements both interfaces. The setter answers the one
// installed before (tests install doubles).
ICalculateNetworkDistributor* SetCalculateNetworkDistributor(ICalculateNetworkDistributor* Distributor);
ICalculateNetworkDistributor* GetCalculateNetworkDistributor();
ICalculateNetworkManager* GetCalculateNetworkManager();

// --- The scheduler ------------------------------------------------------------------

// The calculation manager of one document.
class TCalculateManager final : public TInterfacedLockedObject,
                                public ICalculatePolicyManager,
                                public ICalculateManager {
public:
  explicit TCalculateManager(ICalculatePolicy* Policy);
  // Waits until every worker thread has ended.
  ~TCalculateManager() override;

  void PolicyChanged() override;
  void AddEngine(TCalculateEngine* Engine) override;
  void RemoveEngine(TCalculateEngine* Engine) override;

  // A worker thread's next binding: the first engine, in priority order,
  // that has work gives it. nullptr ends the thread (the thread count is
  // decremented here).
  TCalculateBinding* TakeWork(TCalculateThread* Thread);
  // A piece for a network job from the first engine that lends one.
  std::shared_ptr<ICalculateNetworkBinding> TakeNetworkWork(const std::shared_ptr<ICalculateNetworkJob>& Job);
  // The render-server connections dealt to this manager; re-plans the shares
  // when the count changed.
  void SetNetworkThreads(int32_t Count);

  int32_t GetThreadCount();
  int32_t GetNetworkThreads();
  int32_t GetEngineCount();
  ICalculatePolicy* GetPolicy() const { return FPolicy; }

private:
  // Under the manager lock.
  void UpdateThreads();

  ICalculatePolicy* FPolicy;
  std::vector<TCalculateEngine*> FEngines;
  int32_t FNetworkThreads = 0;
  int32_t FThreadCount = 0;
};

// The scheduler of one layer. Made by CreateCalculateEngine.
class TCalculateEngine final : public TInterfacedLockedObject, public ICalculateEngine {
public:
  TCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics);
  // Stops the calculation and waits until every binding has been released.
  ~TCalculateEngine() override;

  void LoadResumeState(TStream& Stream) override;
  void ResetResumeState() override;
  void SaveResumeState(TStream& Stream) override;
  void CropResumeState(const TRect& Kept) override;
  void Start(const TRect& Region1, const TRect& Region2, TCalculateOptions Options) override;
  bool Stop() override;

  // The operations below are the manager's, the threads' and the network
  // bindings'. Those marked "manager lock" run while the caller holds the
  // manager's lock (or while no thread can reach this engine).

  // Manager lock. A binding of a piece for Thread, or nullptr.
  TCalculateBinding* TakeWork(TCalculateThread* Thread);
  // Manager lock. A network binding of a piece for Job, or nullptr.
  std::shared_ptr<ICalculateNetworkBinding> TakeNetworkWork(const std::shared_ptr<ICalculateNetworkJob>& Job);
  // The engine lock only: stopped threads release while StopThreads waits.
  void ReleaseLocalBinding(TCalculateBinding* Binding);
  void ReleaseNetworkBinding(ICalculateNetworkBinding* Binding);
  // Stops a local thread computing Piece and keeps every other locked
  // operation waiting until ResumePausedPiece. One piece is paused at a
  // time: a pause of another piece waits until the first is resumed.
  void PausePiece(TCompute* Piece);
  void ResumePausedPiece();
  // Manager lock. Deals this engine's thread shares.
  void SetThreadShare(int32_t Local, int32_t Network);
  // Manager lock. Cuts the regions into strips for Count threads; -1 halves
  // the strip width.
  void SplitPieces(int32_t Count);
  // Stops every thread and network job of this engine and waits until all
  // have let go. True when pieces remain that are not finished.
  bool StopThreads();
  // The same for the local threads only; lent pieces stay with their jobs.
  bool StopLocalThreads();

  ICalculateEngineOwner* GetOwner() const { return FOwner; }
  // For ordering by priority; answers the owner's.
  int32_t GetCalculatePriority() { return FOwner->GetCalculatePriority(); }

  // Snapshots under the engine lock, for tests and progress.
  int32_t GetSplitCount();
  int32_t GetPieceWidth();
  int32_t GetMaxLocal();
  int32_t GetMaxNetwork();
  int32_t GetActiveCount() const { return FActiveCount.load(); }
  int32_t GetPieceCount();
  // The piece at Index in the current order; valid until the pieces are
  // re-cut or reset (the engine must be stopped or paused to use it safely).
  TCompute* GetPiece(int32_t Index);
  int32_t GetLocalBindingCount();
  int32_t GetNetworkBindingCount();
  // True when there is at least one piece and every piece is finished.
  bool AllPiecesFinished();

private:
  // The engine lock with its nesting count; UnlockEngine delivers a pending
  // finish after leaving the outermost level.
  void LockEngine();
  void LockWhenNotPaused();
  void UnlockEngine();
  // After a binding left its list, under the engine lock: finishes or
  // completes a stop when nothing is bound any more.
  void AfterRelease();
  // The next piece for a local thread (ForConnection nullptr) or for a job
  // of ForConnection.
  TCompute* FindPiece(ICalculateNetworkConnection* ForConnection);
  bool IsLentTo(TCompute* Piece, ICalculateNetworkConnection* Connection);
  // Until no local binding (and, unless LocalOnly, no network binding) is
  // left; outside the engine lock.
  void WaitForReleases(bool LocalOnly);
  void ResplitPieces(int32_t Width);
  void SortPieces();
  void CancelNetworkBindings(int32_t FromIndex);
  bool HasConnectionBinding(ICalculateNetworkConnection* Connection);
  // Strips that nobody calculates, holds or has finished; under the engine
  // lock.
  int32_t FreePieceCount() const;
  bool AllPiecesFinishedLocked() const;
  void StopBinding(TCalculateBinding* Binding);
  void SetBindingPriority(TCalculateBinding* Binding, bool Foreground);
  std::unique_ptr<TCompute> NewPiece(const TRect& Rect);

  TRect FRegion1;
  TRect FRegion2;
  TCalculateOptions FOptions;
  int32_t FSplitCount = 0;
  int32_t FPieceWidth = 0;
  int32_t FMaxLocal = 0;
  int32_t FMaxNetwork = 0;
  std::atomic<int32_t> FActiveCount{0};
  int32_t FLockDepth = 0;
  bool FStopping = false;
  bool FStoppingLocal = false;
  bool FFinishPending = false;
  bool FJustStarted = false;
  std::atomic<TCompute*> FPausedPiece{nullptr};
  std::unique_ptr<TCommonEvent> FStoppedEvent;
  std::unique_ptr<TCommonEvent> FPieceReleasedEvent;
  std::shared_ptr<ICalculateManager> FManager;
  ICalculateEngineOwner* FOwner;
  TLayerStatistics* FStatistics;
  std::vector<std::unique_ptr<TCompute>> FPieces;
  std::vector<TCalculateBinding*> FLocalBindings;
  std::vector<std::shared_ptr<ICalculateNetworkBinding>> FNetworkBindings;
  std::unique_ptr<TIntervalTimer> FTimer;
};

// A worker thread of a manager. Runs bindings while the manager has work,
// then frees itself.
class TCalculateThread final : public TGeneralLockedThread {
public:
  explicit TCalculateThread(TCalculateManager* Manager);

  // Any thread: stops the compute of the current binding (and one that is
  // about to be installed).
  void StopCalculation();

protected:
  void Execute() override;

private:
  TCalculateBinding* TakeBinding();
  void RunBinding(TCalculateBinding* Binding);
  void ReleaseThreadBinding();

  TCalculateManager* FManager;
  TCalculateBinding* FCurrentBinding = nullptr;
  bool FStopRequested = false;
};

// A piece handed to a local thread. Destroying it gives the piece back to
// its engine.
class TCalculateBinding : public TObject {
public:
  TCalculateBinding(TCalculateEngine* Engine, TCalculateThread* Thread, TCompute* Piece)
      : FEngine(Engine), FPiece(Piece), FThread(Thread) {}
  // Gives the piece back; may deliver the finish of the calculation.
  ~TCalculateBinding() override;
  TCalculateBinding(const TCalculateBinding&) = delete;
  TCalculateBinding& operator=(const TCalculateBinding&) = delete;

  TCalculateEngine* GetEngine() const { return FEngine; }
  TCompute* GetPiece() const { return FPiece; }
  TCalculateThread* GetThread() const { return FThread; }

private:
  TCalculateEngine* FEngine;
  TCompute* FPiece;
  TCalculateThread* FThread;
};

// A piece lent to a network job.
class TCalculateNetworkBinding final : public ICalculateNetworkBinding,
                                       public std::enable_shared_from_this<TCalculateNetworkBinding> {
public:
  TCalculateNetworkBinding(TCalculateEngine* Engine, std::shared_ptr<ICalculateNetworkJob> Job, TCompute* Piece);

  void Cancel() override;
  std::shared_ptr<ICalculateNetworkJob> GetJob() override;
  TCompute* GetPiece() override { return FPiece; }
  void PausePiece() override;
  void Release() override;
  void ResumePiece() override;

private:
  // Guards FJob only; never held while calling out.
  TRecursiveLock FLock;
  // Cleared by Release: a released binding reaches no engine.
  std::atomic<TCalculateEngine*> FEngine;
  std::shared_ptr<ICalculateNetworkJob> FJob;
  TCompute* FPiece;
  // Between this binding's PausePiece and ResumePiece; a Release in between
  // resumes first, so that the engine is never left paused.
  std::atomic<bool> FPaused{false};
};
