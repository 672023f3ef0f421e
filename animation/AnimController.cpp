/*
 * Keeps the current frame, the frame count and the key marks in step, and reports changes to
 * observers and to the document. Setters return early when nothing would change, and otherwise
 * work inside InUpdate, where Changed records what happened. Brackets may nest: the outermost
 * EndUpdate turns the recorded action into a history mode and fires the event. Key marks are
 * reference counts per frame, raised and lowered by MarkKeyFrame and UnmarkKeyFrame and recounted
 * from the observers when the frame count changes.
 */
#include "animation/AnimController.h"

#include <algorithm>
#include <cmath>

namespace {

// The update closes also when an exception passes; not a destructor, because
// the end of an update calls out to the document, which may raise itself.
template <class F>
void InUpdate(TAnimationController& Controller, F&& Change) {
  Controller.BeginUpdate();
  try {
    Change();
  } catch (...) {
    Controller.EndUpdate(std::string());
    throw;
  }
  Controller.EndUpdate(std::string());
}

// Frame 0 of 100 becomes 1, while frame 5 with a count of 0 becomes 0. std::clamp would be
// undefined for such a count, its lower bound being above the upper.
int32_t ClampFrame(int32_t Frame, int32_t Count) {
  // The lower bound first, so a count below 1 wins.
  if (Frame < 1) Frame = 1;
  if (Frame > Count) Frame = Count;
  return Frame;
}

}  // namespace

// Goes through the normal setter, so caGeneral is already the last action and the first frame
// change adds its own undo step.
TAnimationController::TAnimationController() { SetFrameCount(100); }

TAnimationController::~TAnimationController() = default;

void TAnimationController::MarkKeyFrame(int32_t Frame) {
  if (Frame < 1 || Frame > FFrameCount) return;
  auto It = FKeyTable.find(Frame);
  if (It != FKeyTable.end()) {
    ++It->second->RefCount;
    return;
  }
  // The new entry starts with a RefCount of 1, which stands for this mark. Growth of the vector
  // moves the owning pointers but not the entries, so the raw pointers in FKeyTable stay valid.
  FGlobalKeys.push_back(std::make_unique<TAnimationGlobalKey>(Frame));
  FKeyTable.emplace(Frame, FGlobalKeys.back().get());
}

void TAnimationController::UnmarkKeyFrame(int32_t Frame) {
  if (Frame < 1 || Frame > FFrameCount) return;
  auto It = FKeyTable.find(Frame);
  if (It == FKeyTable.end()) return;
  TAnimationGlobalKey* Entry = It->second;
  // With keys of two values at frame 10 the count is 2; the first call lowers it to 1 and the
  // second removes the entry.
  if (--Entry->RefCount > 0) return;
  FKeyTable.erase(It);
  auto Owned = std::find_if(FGlobalKeys.begin(), FGlobalKeys.end(),
                            [Entry](const auto& P) { return P.get() == Entry; });
  if (Owned != FGlobalKeys.end()) FGlobalKeys.erase(Owned);
}

void TAnimationController::ClearKeyTable() {
  FKeyTable.clear();
  FGlobalKeys.clear();
}

// Marks are recounted from nothing because keys beyond the old frame count were skipped: growing
// from 100 to 200 frames brings in a key at 150.
void TAnimationController::RebuildKeyTable() {
  ClearKeyTable();
  for (IAnimatedObject* Observer : FObservers) {
    const int32_t Count = Observer->GetKeyCount();
    for (int32_t I = 0; I < Count; ++I) MarkKeyFrame(Observer->GetKey(I)->GetFrame());
  }
}

int32_t TAnimationController::FindKeyFrame(int32_t Step) {
  // Widened to 64 bits so that a step from the largest frame cannot overflow.
  const int64_t F = int64_t(FCurrentFrame) + Step;
  if (F < 1 || F > FFrameCount) return static_cast<int32_t>(F);
  // Every mark lies within 1..FrameCount.
  if (Step > 0) {
    auto It = FKeyTable.lower_bound(static_cast<int32_t>(F));
    return It != FKeyTable.end() ? It->first : static_cast<int32_t>(int64_t(FFrameCount) + 1);
  }
  // upper_bound gives the first mark after F, so the one before it is the last at or before F.
  // With marks at 10 and 20 and current frame 20, F is 19 and the result is 10.
  auto It = FKeyTable.upper_bound(static_cast<int32_t>(F));
  return It != FKeyTable.begin() ? std::prev(It)->first : 0;
}

void TAnimationController::AddObserver(IAnimatedObject* Object) { FObservers.push_back(Object); }

void TAnimationController::RemoveObserver(IAnimatedObject* Object) {
  auto It = std::find(FObservers.begin(), FObservers.end(), Object);
  if (It != FObservers.end()) FObservers.erase(It);
}

void TAnimationController::BeginUpdate() {
  if (++FUpdateCount == 1 && FOnBeginUpdate) FOnBeginUpdate(this);
}

// Outside a bracket this just records; the change is delivered when the next outermost update
// ends. Between caGeneral and caFrameChange the later call wins, and an empty caption keeps the
// earlier one.
void TAnimationController::Changed(TControllerUpdateAction Action, const std::string& Caption) {
  // A plain update never weakens a stronger change already pending.
  if (Action != caUpdate || !FChangePending) FPendingAction = Action;
  FChangePending = true;
  if (!Caption.empty()) FCaption = Caption;
}

void TAnimationController::EndUpdate(const std::string& Caption) {
  --FUpdateCount;
  if (!Caption.empty()) FCaption = Caption;
  if (FUpdateCount != 0) return;
  TControllerHistoryMode Mode = chNothing;
  if (FChangePending) {
    // Cleared before the event fires, so an update started by the handler begins without a pending
    // change.
    FChangePending = false;
    switch (FPendingAction) {
      case caUpdate:
        Mode = chUpdate;
        break;
      case caGeneral:
        Mode = chAddAlways;
        break;
      case caFrameChange:
        // Moving from frame 1 to 2 and then to 3 adds a step first and replaces it the second
        // time. A different recorded action in between makes the next frame change add a step
        // again.
        Mode = FLastAction == caFrameChange ? chAddFirst : chAddAlways;
        break;
    }
    FLastAction = FPendingAction;
  }
  // The event also fires with chNothing when no change was recorded, and then carries whatever
  // caption was stored last.
  if (FOnEndUpdate) FOnEndUpdate(this, Mode, FCaption);
}

// Frame 1 is at time 0; with 160 ticks a frame, frame 11 is at 1600.
int32_t TAnimationController::FrameToTime(int32_t Frame) {
  // 32-bit arithmetic that wraps instead of overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(Frame - int64_t(1)) *
                              static_cast<uint32_t>(FFrameDuration));
}

// Rounds down within a frame: at 160 ticks, 1599 gives frame 10 and 1600 gives frame 11. The
// divisor cannot be zero, as SetFrameDuration keeps it at 1 or more.
int32_t TAnimationController::TimeToFrame(int32_t Time) {
  return static_cast<int32_t>(int64_t(Time) / FFrameDuration + 1);
}

double TAnimationController::FrameToDateTime(int32_t Frame) {
  // The factor is one tick as part of a day: 1 / (4800 ticks a second * 86400 seconds).
  return FrameToTime(Frame) * 2.4112654320987655e-9;
}

void TAnimationController::KeysChanged() {
  // Changes made while suspended are dropped, not saved up; resuming does not report them.
  if (FKeyChangeSuspension > 0) return;
  InUpdate(*this, [this] { Changed(caGeneral, "Key Change"); });
}

void TAnimationController::SetCurrentFrame(int32_t Frame) {
  Frame = ClampFrame(Frame, FFrameCount);
  if (Frame == FCurrentFrame) return;
  InUpdate(*this, [this, Frame] {
    // Stored before the observers are called, so they read the new frame. Recording the action
    // after them lets caFrameChange replace a caGeneral they may have recorded in this bracket.
    FCurrentFrame = Frame;
    NotifyObservers({afFrameChange});
    Changed(caFrameChange, "Frame Change");
  });
}

void TAnimationController::SetFrameDuration(int32_t Ticks) {
  if (Ticks < 2) Ticks = 1;
  if (Ticks == FFrameDuration) return;
  InUpdate(*this, [this, Ticks] {
    FFrameDuration = Ticks;
    NotifyObservers({afFrameChange, afRateChange});
    Changed(caGeneral, "Frame Rate");
  });
}

void TAnimationController::SetFramesPerSecond(double Rate) {
  // Written so that NaN falls to the floor as well.
  if (!(Rate > 0.001)) Rate = 0.001;
  // The default rounding mode takes halves to even.
  SetFrameDuration(static_cast<int32_t>(std::nearbyint(4800.0 / Rate)));
}

void TAnimationController::SetFrameCount(int32_t Count) {
  // Below -1 there is no consistent current frame and key table.
  if (Count < -1 || Count == FFrameCount) return;
  InUpdate(*this, [this, Count] {
    // The new count must be in place before the rebuild, because MarkKeyFrame tests frames against
    // it.
    FFrameCount = Count;
    FCurrentFrame = ClampFrame(FCurrentFrame, Count);
    RebuildKeyTable();
    Changed(caGeneral, "Frames");
  });
}

void TAnimationController::SetAnimate(bool Value) {
  if (Value == FAnimate) return;
  InUpdate(*this, [this, Value] {
    FAnimate = Value;
    // caUpdate leads to chUpdate, so switching the recording state adds no undo step of its own.
    Changed(caUpdate, std::string());
  });
}

void TAnimationController::ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                                     int32_t NewLast) {
  InUpdate(*this, [&] {
    const std::vector<bool> All;
    for (size_t I = 0; I < FObservers.size(); ++I)
      FObservers[I]->ScaleKeyTimes(OldFirst, OldLast, NewFirst, NewLast, All);
    Changed(caGeneral, "Scale Keys");
  });
}

void TAnimationController::NotifyObservers(TAnimationControllerFlags Flags) {
  // A call made by an observer during the walk returns at once: its frame or rate change is stored
  // and recorded, but the observers are not told a second time.
  if (FNotifying) return;
  FNotifying = true;
  try {
    // The count is read once; the bound on the live size keeps an observer
    // that unregisters during the walk from leaving a stale slot behind.
    const size_t Count = FObservers.size();
    for (size_t I = 0; I < Count && I < FObservers.size(); ++I)
      FObservers[I]->ControllerChanged(Flags);
  } catch (...) {
    // Without this reset, one exception would silence later notifications for good.
    FNotifying = false;
    throw;
  }
  FNotifying = false;
}
