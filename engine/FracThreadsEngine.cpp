// The calculate engine: strips, their order, handing them out and taking
// them back.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "general/CommonClasses.h"
#include "platform/rtl/Classes.h"

namespace {

constexpr int32_t ThreadsEngineResumeStateVersion = 0;
// A smaller thread count discards the strips only this soon after a fresh
// start.
constexpr uint32_t RecentMilliseconds = 100;

void PollSleep() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

// A record that ends early is an invalid state, as the computes' records are.
int32_t ThreadsEngineReadInt32(TStream& Stream) {
  uint8_t Buffer[4];
  int64_t Got = 0;
  while (Got < static_cast<int64_t>(sizeof(Buffer))) {
    const int64_t N = Stream.Read(Buffer + Got, static_cast<int64_t>(sizeof(Buffer)) - Got);
    if (N <= 0) RaiseInvalidResumeState();
    Got += N;
  }
  int32_t Value = 0;
  std::memcpy(&Value, Buffer, sizeof(Value));
  return Value;
}

void ThreadsEngineWriteInt32(TStream& Stream, int32_t Value) {
  uint8_t Buffer[4];
  std::memcpy(Buffer, &Value, sizeof(Value));
  Stream.WriteBuffer(Buffer, sizeof(Buffer));
}

int64_t PieceDistance(const TCompute& Piece) {
  const TRect& R = Piece.GetRect();
  const TLayerImage* Image = Piece.GetImage();
  const int64_t FocusX = Image != nullptr ? Image->GetCenterX() : 0;
  const int64_t FocusY = Image != nullptr ? Image->GetCenterY() : 0;
  const int64_t DX = (static_cast<int64_t>(R.Left) + R.Right) / 2 - FocusX;
  const int64_t DY = (static_cast<int64_t>(R.Top) + R.Bottom) / 2 - FocusY;
  return DX * DX + DY * DY;
}

// Counts a released binding out when the release ends, however it ends:
// the destructor waits for the count.
struct TActiveRelease {
  std::atomic<int32_t>& Count;
  bool Counted;
  ~TActiveRelease() {
    if (Counted) --Count;
  }
};

bool ThreadsEngineIsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

uint32_t EngineSystemTicks() { return IntervalTimerTicks(); }

std::atomic<TCalculateTickSource> EngineTickSource{&EngineSystemTicks};

uint32_t EngineTicks() { return EngineTickSource.load(std::memory_order_relaxed)(); }

}  // namespace

TCalculateTickSource SetCalculateTickSource(TCalculateTickSource Source) {
  return EngineTickSource.exchange(Source != nullptr ? Source : &EngineSystemTicks);
}

std::shared_ptr<ICalculateEngine> CreateCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics) {
  return std::make_shared<TCalculateEngine>(Owner, Statistics);
}

// --- Construction ----------------------------------------------------------------

TCalculateEngine::TCalculateEngine(ICalculateEngineOwner* Owner, TLayerStatistics* Statistics)
    : FStoppedEvent(std::make_unique<TCommonEvent>(etAutoReset)),
      FPieceReleasedEvent(std::make_unique<TCommonEvent>(etAutoReset)),
      FOwner(Owner),
      FStatistics(Statistics),
      FTimer(std::make_unique<TIntervalTimer>(&EngineTicks)) {
  ICalculatePolicy* Policy = Owner->GetCalculatePolicy();
  std::shared_ptr<ICalculatePolicyManager> Manager = Policy->GetCalculateManager();
  if (Manager == nullptr) {
    // The first engine of a document makes the document's manager.
    Policy->SetCalculateManager(std::make_shared<TCalculateManager>(Policy));
    Manager = Policy->GetCalculateManager();
  }
  FManager = std::dynamic_pointer_cast<ICalculateManager>(Manager);
  if (FManager == nullptr) throw EInvalidOperation("The document holds no calculation manager");
}

TCalculateEngine::~TCalculateEngine() {
  // Threads and network jobs still call into this object until every
  // binding is released, and the last release may still be delivering the
  // finish.
  Stop();
  while (FActiveCount.load() != 0) PollSleep();
}

// --- Locking ----------------------------------------------------------------------

void TCalculateEngine::LockEngine() {
  Lock();
  ++FLockDepth;
}

void TCalculateEngine::LockWhenNotPaused() {
  for (;;) {
    LockEngine();
    if (FPausedPiece.load() == nullptr) return;
    UnlockEngine();
    PollSleep();
  }
}

void TCalculateEngine::UnlockEngine() {
  bool Finish = false;
  if (--FLockDepth == 0) {
    Finish = FFinishPending;
    FFinishPending = false;
  }
  Unlock();
  if (Finish) {
    FManager->RemoveEngine(this);
    FOwner->CalculationFinished();
  }
}

namespace {

// Holds the engine lock for a scope, delivering a pending finish on leaving.
template <class TEngine>
class TEngineGuard {
public:
  TEngineGuard(TEngine& Engine, void (TEngine::*LockMethod)(), void (TEngine::*UnlockMethod)())
      : FEngine(Engine), FUnlock(UnlockMethod) {
    (FEngine.*LockMethod)();
  }
  ~TEngineGuard() noexcept(false) {
    if (FHeld) (FEngine.*FUnlock)();
  }
  // Leaves the lock before the end of the scope.
  void Release() {
    FHeld = false;
    (FEngine.*FUnlock)();
  }
  TEngineGuard(const TEngineGuard&) = delete;
  TEngineGuard& operator=(const TEngineGuard&) = delete;

private:
  TEngine& FEngine;
  void (TEngine::*FUnlock)();
  bool FHeld = true;
};

}  // namespace

// --- Resume state -----------------------------------------------------------------

void TCalculateEngine::ResetResumeState() {
  std::vector<std::unique_ptr<TCompute>> Old;
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    Old.swap(FPieces);
    FTimer->Reset();
    FJustStarted = true;
  }
}

void TCalculateEngine::LoadResumeState(TStream& Stream) {
  if (ThreadsEngineReadInt32(Stream) != ThreadsEngineResumeStateVersion) RaiseInvalidResumeState();
  const int32_t Width = ThreadsEngineReadInt32(Stream);
  const int32_t Count = ThreadsEngineReadInt32(Stream);
  // A forged count never allocates: every piece needs its record.
  const int64_t Left = Stream.GetSize() - Stream.GetPosition();
  if (Count < 0 || Count > Left / ComputeResumeRecordSize) RaiseInvalidResumeState();
  std::vector<std::unique_ptr<TCompute>> Pieces;
  Pieces.reserve(static_cast<size_t>(Count));
  for (int32_t I = 0; I < Count; ++I) {
    std::unique_ptr<TCompute> Piece = FOwner->CreateCompute();
    Piece->LoadResumeState(Stream);
    // Nothing computes a piece of a stored state: one stored as running
    // would never be handed out again and the calculation never ended.
    if (Piece->GetStatus() == csComputing) Piece->SetStatus(csEmpty);
    Pieces.push_back(std::move(Piece));
  }
  std::lock_guard<TRecursiveLock> Guard(*this);
  FPieces.swap(Pieces);
  FPieceWidth = Width;
  FTimer->Reset();
  FJustStarted = false;
}

void TCalculateEngine::SaveResumeState(TStream& Stream) {
  std::lock_guard<TRecursiveLock> Guard(*this);
  ThreadsEngineWriteInt32(Stream, ThreadsEngineResumeStateVersion);
  ThreadsEngineWriteInt32(Stream, FPieceWidth);
  ThreadsEngineWriteInt32(Stream, static_cast<int32_t>(FPieces.size()));
  for (const std::unique_ptr<TCompute>& Piece : FPieces) Piece->SaveResumeState(Stream);
}

void TCalculateEngine::CropResumeState(const TRect& Kept) {
  std::lock_guard<TRecursiveLock> Guard(*this);
  std::erase_if(FPieces, [&](const std::unique_ptr<TCompute>& Piece) { return !Piece->CropResumeState(Kept); });
  // The progress is a stored one now: a start with fewer threads keeps it.
  FJustStarted = false;
  // The statistics go with the pieces: a resumed calculation counts on from
  // what the kept pieces have done up to what they cover.
  if (FStatistics != nullptr) {
    int64_t Total = 0, Done = 0;
    for (const std::unique_ptr<TCompute>& Piece : FPieces) {
      const TRect& R = Piece->GetRect();
      Total += int64_t{R.Width()} * R.Height();
      Done += Piece->GetDoneCount();
    }
    const int64_t Limit = std::numeric_limits<int32_t>::max();
    FStatistics->Crop(static_cast<int32_t>(std::min(Total, Limit)), static_cast<int32_t>(std::min(Done, Limit)));
  }
}

// --- Start and stop ---------------------------------------------------------------

void TCalculateEngine::Start(const TRect& Region1, const TRect& Region2, TCalculateOptions Options) {
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    FRegion1 = Region1;
    FRegion2 = Region2;
    FOptions = Options;
    FSplitCount = 0;
    FMaxLocal = 0;
  }
  FManager->AddEngine(this);
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TCalculateEngine::Stop() {
  FManager->RemoveEngine(this);
  return StopThreads();
}

bool TCalculateEngine::StopThreads() {
  TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockEngine, &TCalculateEngine::UnlockEngine);
  if (!FLocalBindings.empty() || !FNetworkBindings.empty()) {
    FStopping = true;
    for (size_t I = FLocalBindings.size(); I-- > 0;) StopBinding(FLocalBindings[I]);
    CancelNetworkBindings(0);
    Guard.Release();
    WaitForReleases(false);
    LockEngine();
    FStopping = false;
    const bool Result = !AllPiecesFinishedLocked();
    UnlockEngine();
    return Result;
  }
  return !AllPiecesFinishedLocked();
}

bool TCalculateEngine::StopLocalThreads() {
  TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockEngine, &TCalculateEngine::UnlockEngine);
  if (!FLocalBindings.empty()) {
    FStoppingLocal = true;
    for (size_t I = FLocalBindings.size(); I-- > 0;) StopBinding(FLocalBindings[I]);
    Guard.Release();
    WaitForReleases(true);
    LockEngine();
    FStoppingLocal = false;
    const bool Result = !AllPiecesFinishedLocked();
    UnlockEngine();
    return Result;
  }
  return !AllPiecesFinishedLocked();
}

void TCalculateEngine::WaitForReleases(bool LocalOnly) {
  // The lists decide, not the event: it may ring for a release that an
  // earlier wait did not need, and an owner's Stop and a re-cut on a worker
  // may wait at once, of which one ring wakes only one.
  constexpr uint32_t Recheck = 10;
  for (;;) {
    {
      std::lock_guard<TRecursiveLock> Guard(*this);
      if (FLocalBindings.empty() && (LocalOnly || FNetworkBindings.empty())) return;
    }
    FStoppedEvent->WaitFor(Recheck);
  }
}

// --- Cutting ----------------------------------------------------------------------

std::unique_ptr<TCompute> TCalculateEngine::NewPiece(const TRect& Rect) {
  std::unique_ptr<TCompute> Piece = FOwner->CreateCompute();
  Piece->SetRect(Rect);
  Piece->SetStatus(csEmpty);
  return Piece;
}

void TCalculateEngine::SplitPieces(int32_t Count) {
  const bool Recent = FJustStarted && FTimer->Elapsed() < RecentMilliseconds;
  if (!(Count > FSplitCount || (Recent && Count < FSplitCount) || (Count == -1 && FSplitCount > 0))) return;
  // A calculation whose pieces are all finished is complete, and its finish
  // may be on its way: cutting again would only discard finished work or
  // give the finished calculation new pieces. Pieces lent to servers stay
  // with them: a new cut stops the local threads only.
  if (!StopLocalThreads()) return;

  const int32_t W = std::max(FRegion1.Right - FRegion1.Left, FRegion2.Right - FRegion2.Left);
  bool Discard = false;
  int32_t Width;
  if (Count == -1) {
    Width = FPieceWidth / 2;
    Count = 2 * FSplitCount;
  } else {
    if (Count < FSplitCount) {
      Count = std::max(Count, 1);
      // Pieces that servers work on are never freed under them; the strips
      // then stay as they are.
      Discard = GetNetworkBindingCount() == 0;
    }
    Width = W / Count;
  }
  const bool HavePieces = !Discard && !FPieces.empty();
  // The first new piece tells the column grid of the calculation; it is
  // made before anything changes and used as the first strip.
  std::unique_ptr<TCompute> First;
  if (!HavePieces) First = FOwner->CreateCompute();
  const int32_t Alignment = PieceColumnAlignment(HavePieces ? *FPieces.front() : *First);
  if (HavePieces && FPieceWidth > 0) {
    // The new strips subdivide the old ones.
    int32_t K = 1;
    while (K < FPieceWidth && FPieceWidth / K > Width) ++K;
    Width = FPieceWidth / K;
  }
  Width = std::max(((Width - 1) / Alignment + 1) * Alignment, Alignment);
  if (Width > Alignment && static_cast<int64_t>(Count - 1) * Width >= W) Width -= Alignment;
  // Strips of a stored state may be narrower than the grid: never wider.
  if (HavePieces && FPieceWidth > 0) Width = std::min(Width, FPieceWidth);

  if (HavePieces) {
    ResplitPieces(Width);
  } else {
    // Made apart and swapped in, so that a failing CreateCompute leaves the
    // pieces as they were.
    std::vector<std::unique_ptr<TCompute>> Pieces;
    for (const TRect* Region : {&FRegion1, &FRegion2}) {
      if (ThreadsEngineIsEmptyRect(*Region)) continue;
      for (int32_t X = Region->Left; X < Region->Right; X += Width) {
        const TRect R = Rect(X, Region->Top, std::min(X + Width, Region->Right), Region->Bottom);
        if (First != nullptr) {
          First->SetRect(R);
          First->SetStatus(csEmpty);
          Pieces.push_back(std::move(First));
        } else {
          Pieces.push_back(NewPiece(R));
        }
      }
    }
    TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockWhenNotPaused, &TCalculateEngine::UnlockEngine);
    FPieces.swap(Pieces);
    // The discarded pieces took their work with them: the new ones calculate
    // and count those pixels again, so what they had counted goes too, or
    // the counts by iteration would hold those pixels twice. Every local
    // piece was stopped (and merged its counts at its end) and none is lent,
    // so nothing counts into the layer meanwhile.
    if (Discard && FStatistics != nullptr) FStatistics->ClearCounts();
  }
  // No job writes into its piece meanwhile (the sort reads the rectangles).
  TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockWhenNotPaused, &TCalculateEngine::UnlockEngine);
  FSplitCount = Count;
  FPieceWidth = Width;
  SortPieces();
}

void TCalculateEngine::ResplitPieces(int32_t Width) {
  if (Width >= FPieceWidth) return;
  // The pieces lent now. Only their jobs write into them, and only their
  // jobs give them back; none is lent anew while the manager's lock is
  // held: a piece that goes back meanwhile merely stays whole.
  std::vector<TCompute*> Lent;
  {
    std::lock_guard<TRecursiveLock> Guard(*this);
    for (const std::shared_ptr<ICalculateNetworkBinding>& Binding : FNetworkBindings)
      Lent.push_back(Binding->GetPiece());
  }
  // The new order is planned outside the lock, without touching the list:
  // a job that gives its piece back meanwhile reads the list under the
  // lock. Made holds the new pieces, Order the old and new ones in order.
  std::vector<std::unique_ptr<TCompute>> Made;
  std::vector<TCompute*> Order;
  for (const std::unique_ptr<TCompute>& Item : FPieces) {
    TCompute* Old = Item.get();
    // A lent piece stays whole while its server works on it (and its state
    // is the job's to write).
    if (std::find(Lent.begin(), Lent.end(), Old) != Lent.end()) {
      Order.push_back(Old);
      continue;
    }
    const TComputeStatus Status = Old->GetStatus();
    if (Status == csFinished) {
      Order.push_back(Old);
      continue;
    }
    const TRect R = Old->GetRect();
    const int32_t Level = Old->GetLevel();
    const int32_t ResumeX = Old->GetResumeX();
    const int32_t ResumeY = Old->GetResumeY();
    const bool Interrupted = Status == csInterrupted;
    // The rows one pass step covers below a resume row.
    int32_t Step = 1;
    if (Old->GetMethod() != FracFormula::fmLinear && !Old->GetSettings()->GetAntiAliasPass()) {
      Step = 1 << std::clamp(Level, 0, 30);
      if (Level < StartLevel(*Old)) Step *= 2;
    }
    bool Reused = false;
    for (int32_t X0 = R.Left; X0 < R.Right; X0 += Width) {
      const int32_t X1 = std::min(X0 + Width, R.Right);
      const bool Reuse = !Reused && (Interrupted ? X0 <= ResumeX && ResumeX < X1 : X0 == R.Left);
      TCompute* Piece = Old;
      if (Reuse) {
        Reused = true;
      } else {
        Made.push_back(FOwner->CreateCompute());
        Piece = Made.back().get();
      }
      Piece->SetRect(Rect(X0, R.Top, X1, R.Bottom));
      Piece->SetStatus(Status);
      Piece->SetLevel(Level);
      if (Interrupted && Piece != Old) {
        if (X0 > ResumeX) {
          Piece->SetResumePosition(X0, ResumeY);
        } else {
          // Its part of the current row block is done.
          int32_t Y = ResumeY + Step;
          if (Y >= R.Bottom) {
            Y = R.Top;
            if (Level <= 0)
              Piece->SetStatus(csFinished);
            else
              Piece->SetLevel(Level - 1);
          }
          Piece->SetResumePosition(X0, Y);
        }
      }
      Order.push_back(Piece);
    }
    // An interrupted piece whose position lay outside it is not reused: it
    // is left out of Order and freed below.
  }
  // Freed after the lock is left.
  std::vector<std::unique_ptr<TCompute>> Unused;
  TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockWhenNotPaused, &TCalculateEngine::UnlockEngine);
  std::vector<std::unique_ptr<TCompute>> Pieces;
  Pieces.reserve(Order.size());
  auto TakeFrom = [&Pieces](std::vector<std::unique_ptr<TCompute>>& From, TCompute* Piece) {
    for (std::unique_ptr<TCompute>& Item : From)
      if (Item.get() == Piece) {
        Pieces.push_back(std::move(Item));
        return true;
      }
    return false;
  };
  for (TCompute* Piece : Order)
    if (!TakeFrom(FPieces, Piece)) TakeFrom(Made, Piece);
  for (std::unique_ptr<TCompute>& Item : FPieces)
    if (Item != nullptr) Unused.push_back(std::move(Item));
  FPieces.swap(Pieces);
  Guard.Release();
}

void TCalculateEngine::SortPieces() {
  std::vector<std::pair<int64_t, std::unique_ptr<TCompute>>> Keyed;
  Keyed.reserve(FPieces.size());
  for (std::unique_ptr<TCompute>& Piece : FPieces) {
    const int64_t D = PieceDistance(*Piece);
    Keyed.emplace_back(D, std::move(Piece));
  }
  std::stable_sort(Keyed.begin(), Keyed.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  for (size_t I = 0; I < Keyed.size(); ++I) FPieces[I] = std::move(Keyed[I].second);
}

// --- Handing out ------------------------------------------------------------------

TCompute* TCalculateEngine::FindPiece(ICalculateNetworkConnection* ForConnection) {
  constexpr int32_t Untouched = 200000;
  constexpr int32_t Busy = 100000;
  const bool ForNetwork = ForConnection != nullptr;
  int32_t Best = -2;
  TCompute* Result = nullptr;
  for (const std::unique_ptr<TCompute>& Piece : FPieces) {
    int32_t Rank;
    switch (Piece->GetStatus()) {
      case csComputing: Rank = ForNetwork ? -1 : -2; break;
      case csFinished: Rank = -2; break;
      default: {
        Rank = Untouched;
        bool Held = false;
        ICalculateNetworkConnection* Connection = nullptr;
        for (size_t I = FNetworkBindings.size(); I-- > 0;) {
          ICalculateNetworkBinding* Binding = FNetworkBindings[I].get();
          std::shared_ptr<ICalculateNetworkJob> Job = Binding->GetJob();
          ICalculateNetworkConnection* Owner = Job != nullptr ? Job->GetConnection() : nullptr;
          if (Binding->GetPiece() == Piece.get()) {
            Held = true;
            Rank = static_cast<int32_t>(I);
            Connection = Owner;
          } else if (Held && Owner == Connection && Rank < Busy) {
            Rank += Busy;
          }
        }
        break;
      }
    }
    // A server never gets a piece it has already: its second job would
    // start the piece a second time beside the first.
    if (ForNetwork && Rank > -2 && IsLentTo(Piece.get(), ForConnection)) Rank = -2;
    if (Rank > Best) {
      Best = Rank;
      Result = Piece.get();
      if (Rank >= Untouched) break;
    }
  }
  return Result;
}

TCalculateBinding* TCalculateEngine::TakeWork(TCalculateThread* Thread) {
  for (;;) {
    TCalculateBinding* Result = nullptr;
    bool Resplit = false;
    {
      TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockWhenNotPaused,
                                           &TCalculateEngine::UnlockEngine);
      if (static_cast<int32_t>(FLocalBindings.size()) < FMaxLocal) {
        if (TCompute* Piece = FindPiece(nullptr)) {
          auto Binding = std::make_unique<TCalculateBinding>(this, Thread, Piece);
          FLocalBindings.push_back(Binding.get());
          Result = Binding.release();
          ++FActiveCount;
          Piece->SetResuming(Piece->GetStatus() == csInterrupted);
          Piece->SetStatus(csComputing);
        } else if (!FPieces.empty() && FPieceWidth > PieceColumnAlignment(*FPieces.front())) {
          // Idle: take over the unfinished halves of the running strips
          // when that costs less than half of the expected remaining time.
          int64_t Computing = 0;
          int64_t Prep = 0;
          for (const std::unique_ptr<TCompute>& Piece : FPieces) {
            if (Piece->GetStatus() == csComputing) ++Computing;
            if (Piece->GetStatus() == csFinished) Prep = Piece->GetPrepTime();
          }
          const int64_t Done = FStatistics != nullptr ? FStatistics->GetDone() : 0;
          const int64_t Total = FStatistics != nullptr ? FStatistics->GetTotal() : 0;
          const int64_t Remaining =
              static_cast<int64_t>(FTimer->Elapsed()) * (Total - Done) / std::max<int64_t>(Done, 1);
          Resplit = Computing > 0 && (Computing + 1) * Prep + 10 < Remaining / 2;
        }
      }
    }
    if (!Resplit) return Result;
    SplitPieces(-1);
  }
}

std::shared_ptr<ICalculateNetworkBinding> TCalculateEngine::TakeNetworkWork(
    const std::shared_ptr<ICalculateNetworkJob>& Job) {
  TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockWhenNotPaused, &TCalculateEngine::UnlockEngine);
  std::shared_ptr<ICalculateNetworkBinding> Result;
  // A connection's second job queues its strip on the server behind the
  // running one, where nobody else takes it up until the end, when it is
  // calculated twice. It is worth that only while more strips are free than
  // there are workers to take them: then the server starts its next strip
  // without a round trip, and nobody waits for the queued one.
  if (HasConnectionBinding(Job->GetConnection())) {
    if (FreePieceCount() <= FMaxLocal + FMaxNetwork) return Result;
  } else if (static_cast<int32_t>(FNetworkBindings.size()) >= FMaxNetwork) {
    return Result;
  }
  if (TCompute* Piece = FindPiece(Job->GetConnection())) {
    Result = std::make_shared<TCalculateNetworkBinding>(this, Job, Piece);
    FNetworkBindings.push_back(Result);
    ++FActiveCount;
  }
  return Result;
}

bool TCalculateEngine::IsLentTo(TCompute* Piece, ICalculateNetworkConnection* Connection) {
  for (const std::shared_ptr<ICalculateNetworkBinding>& Binding : FNetworkBindings) {
    if (Binding->GetPiece() != Piece) continue;
    std::shared_ptr<ICalculateNetworkJob> Job = Binding->GetJob();
    if (Job != nullptr && Job->GetConnection() == Connection) return true;
  }
  return false;
}

int32_t TCalculateEngine::FreePieceCount() const {
  int32_t Count = 0;
  for (const std::unique_ptr<TCompute>& Piece : FPieces) {
    if (Piece->GetStatus() == csComputing || Piece->GetStatus() == csFinished) continue;
    const bool Held = std::any_of(FNetworkBindings.begin(), FNetworkBindings.end(),
                                  [&](const auto& Binding) { return Binding->GetPiece() == Piece.get(); });
    if (!Held) ++Count;
  }
  return Count;
}

bool TCalculateEngine::HasConnectionBinding(ICalculateNetworkConnection* Connection) {
  for (const std::shared_ptr<ICalculateNetworkBinding>& Binding : FNetworkBindings) {
    std::shared_ptr<ICalculateNetworkJob> Job = Binding->GetJob();
    if (Job != nullptr && Job->GetConnection() == Connection) return true;
  }
  return false;
}

// --- Releasing --------------------------------------------------------------------

void TCalculateEngine::AfterRelease() {
  if (!FLocalBindings.empty()) return;
  // A network job writing a piece decides its state first.
  while (FPausedPiece.load() != nullptr) PollSleep();
  if (AllPiecesFinishedLocked()) {
    if (FNetworkBindings.empty())
      FFinishPending = true;
    else
      CancelNetworkBindings(0);
  }
  if ((FStopping && FNetworkBindings.empty()) || FStoppingLocal) FStoppedEvent->SetEvent();
}

void TCalculateEngine::ReleaseLocalBinding(TCalculateBinding* Binding) {
  // Also when the finish delivered on leaving the lock fails.
  TActiveRelease Active{FActiveCount, true};
  {
    TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockEngine, &TCalculateEngine::UnlockEngine);
    TCompute* Piece = Binding->GetPiece();
    Piece->SetStatus(Piece->GetResuming() ? csInterrupted : csFinished);
    FLocalBindings.erase(std::remove(FLocalBindings.begin(), FLocalBindings.end(), Binding), FLocalBindings.end());
    if (Piece == FPausedPiece.load()) FPieceReleasedEvent->SetEvent();
    AfterRelease();
  }
}

void TCalculateEngine::ReleaseNetworkBinding(ICalculateNetworkBinding* Binding) {
  TActiveRelease Active{FActiveCount, false};
  {
    TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockEngine, &TCalculateEngine::UnlockEngine);
    auto It = std::find_if(FNetworkBindings.begin(), FNetworkBindings.end(),
                           [Binding](const auto& Item) { return Item.get() == Binding; });
    if (It != FNetworkBindings.end()) {
      Active.Counted = true;
      FNetworkBindings.erase(It);
      AfterRelease();
    }
  }
}

void TCalculateEngine::CancelNetworkBindings(int32_t FromIndex) {
  // A job may release at once, which removes its binding from the list.
  for (size_t I = FNetworkBindings.size(); I-- > static_cast<size_t>(std::max(FromIndex, 0));) {
    if (I >= FNetworkBindings.size()) continue;
    std::shared_ptr<ICalculateNetworkBinding> Binding = FNetworkBindings[I];
    Binding->Cancel();
  }
}

// --- Pausing ----------------------------------------------------------------------

void TCalculateEngine::PausePiece(TCompute* Piece) {
  bool Wait = false;
  {
    // A second pause would overwrite the first, whose resume would then end
    // both (and a local thread releasing the second piece would not ring
    // PieceReleasedEvent): jobs of different servers pause one at a time.
    TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockWhenNotPaused, &TCalculateEngine::UnlockEngine);
    FPausedPiece.store(Piece);
    if (Piece->GetStatus() == csComputing)
      for (TCalculateBinding* Binding : FLocalBindings)
        if (Binding->GetPiece() == Piece) {
          StopBinding(Binding);
          Wait = true;
          break;
        }
  }
  if (Wait) FPieceReleasedEvent->WaitFor();
}

void TCalculateEngine::ResumePausedPiece() { FPausedPiece.exchange(nullptr); }

// --- Shares -----------------------------------------------------------------------

namespace {
constexpr int32_t NetworkStripsPerWorker = 16;
}  // namespace

void TCalculateEngine::SetThreadShare(int32_t Local, int32_t Network) {
  if (FSplitCount <= 1) {
    if (FOptions.Contains(coForceSingleThreaded)) {
      Local = 1;
      Network = 0;
    } else if (FOptions.Contains(coForceLocalThreads)) {
      Network = 0;
    }
  }
  // With render servers the strips are finer per thread: a strip through
  // the costly part of a picture may hold a large share of its work, and
  // whoever calculates the last one alone sets the end. A strip costs a
  // server a round trip and a load of a few milliseconds (after its first).
  SplitPieces(Network == 0 ? Local : (Local + Network) * NetworkStripsPerWorker);
  // A piece lent to a server stays lent when the shares change: it goes
  // back when its server fails, disconnects or is removed (its job gives
  // it back then), when the calculation stops or when every piece is done.
  // A lower share only lends nothing more beyond it.
  const bool Foreground = FOwner->GetCalculatePolicy()->IsForeground();
  TEngineGuard<TCalculateEngine> Guard(*this, &TCalculateEngine::LockEngine, &TCalculateEngine::UnlockEngine);
  for (size_t I = FLocalBindings.size(); I-- > 0;) {
    if (static_cast<int32_t>(I) < Local)
      SetBindingPriority(FLocalBindings[I], Foreground);
    else
      StopBinding(FLocalBindings[I]);
  }
  FMaxLocal = Local;
  FMaxNetwork = Network;
}

void TCalculateEngine::StopBinding(TCalculateBinding* Binding) {
  Binding->GetThread()->StopCalculation();
  Binding->GetThread()->SetPriority(tpHigher);
}

void TCalculateEngine::SetBindingPriority(TCalculateBinding* Binding, bool Foreground) {
  Binding->GetThread()->SetPriority(Foreground ? tpLower : tpLowest);
}

// --- Queries ----------------------------------------------------------------------

bool TCalculateEngine::AllPiecesFinishedLocked() const {
  if (FPieces.empty()) return false;
  for (const std::unique_ptr<TCompute>& Piece : FPieces)
    if (Piece->GetStatus() != csFinished) return false;
  return true;
}

bool TCalculateEngine::AllPiecesFinished() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return AllPiecesFinishedLocked();
}

int32_t TCalculateEngine::GetSplitCount() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FSplitCount;
}

int32_t TCalculateEngine::GetPieceWidth() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FPieceWidth;
}

int32_t TCalculateEngine::GetMaxLocal() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FMaxLocal;
}

int32_t TCalculateEngine::GetMaxNetwork() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FMaxNetwork;
}

int32_t TCalculateEngine::GetPieceCount() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return static_cast<int32_t>(FPieces.size());
}

TCompute* TCalculateEngine::GetPiece(int32_t Index) {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return FPieces.at(static_cast<size_t>(Index)).get();
}

int32_t TCalculateEngine::GetLocalBindingCount() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return static_cast<int32_t>(FLocalBindings.size());
}

int32_t TCalculateEngine::GetNetworkBindingCount() {
  std::lock_guard<TRecursiveLock> Guard(*this);
  return static_cast<int32_t>(FNetworkBindings.size());
}
