/*
 * Keeps a value that is animated by keys: an ordered key list, plus a value key that stands in
 * while the list is empty. Edits run inside BeginUpdate and EndUpdate and only collect change
 * flags; when the outermost bracket closes, DoChanged recomputes the value at the controller's
 * current frame and notifies the owner or the controller. Controller changes arrive through
 * ControllerChanged, which refreshes key frames, the current key and the value. A key in the list
 * has an index other than -1 and holds a mark on its frame at the controller. Initialize has to
 * run before the value is used, since it creates the value key.
 */
#include "animation/AnimClasses.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------------------
// TAnimationKey

TAnimationKey::TAnimationKey(TAnimatedObject* Owner)
    : FCurveIn(Owner->GetCapabilities().Contains(acInterpolation) ? acSmooth : acStep),
      FOwner(Owner),
      FCurveOut(FCurveIn) {}

// Gives back the mark taken in SetIndex, so destroying a listed key is enough to release its
// frame.
TAnimationKey::~TAnimationKey() {
  if (IsListed()) FOwner->GetController()->UnmarkKeyFrame(FFrame);
}

void TAnimationKey::SetFrame(int32_t Frame) {
  if (Frame == FFrame) return;
  IAnimationController* Controller = FOwner->GetController();
  if (IsListed()) {
    Controller->UnmarkKeyFrame(FFrame);
    Controller->MarkKeyFrame(Frame);
  }
  FFrame = Frame;
  FTime = Controller->FrameToTime(Frame);
  // Has to follow the new FTime, because SortKeys compares times, not frames.
  if (IsListed()) FOwner->SortKeys();
  FOwner->KeyChanged(this);
}

void TAnimationKey::SetTime(int32_t Time) {
  if (Time == FTime) return;
  FTime = Time;
  if (IsListed()) FOwner->SortKeys();
  UpdateFrame();
  FOwner->KeyChanged(this);
}

// Derives the frame from the time and leaves the time alone, so repeated rate changes do not add
// up rounding errors in the key's position.
void TAnimationKey::UpdateFrame() {
  IAnimationController* Controller = FOwner->GetController();
  const int32_t Frame = Controller->TimeToFrame(FTime);
  if (IsListed() && Frame != FFrame) {
    Controller->UnmarkKeyFrame(FFrame);
    Controller->MarkKeyFrame(Frame);
  }
  FFrame = Frame;
}

// The mark is taken on the step from -1 to a real index; later renumbering leaves it alone. FFrame
// therefore has to be set before the first call.
void TAnimationKey::SetIndex(int32_t Index) {
  if (FIndex == -1) FOwner->GetController()->MarkKeyFrame(FFrame);
  FIndex = Index;
}

void TAnimationKey::SetCurveIn(TAnimationCurve Curve) {
  if (Curve == FCurveIn) return;
  FCurveIn = Curve;
  // The two curves that meet in one segment are either both acStep or both not. A step is pushed
  // onto the previous key's outgoing curve, while another curve replaces that one only if it was a
  // step.
  if (FIndex > 0 && FIndex <= FOwner->GetKeyCount()) {
    TAnimationKey* Previous = FOwner->GetListedKey(FIndex - 1);
    // Stored directly: the propagation goes one key only.
    if (Curve == acStep)
      Previous->FCurveOut = acStep;
    else if (Previous->FCurveOut == acStep)
      Previous->FCurveOut = Curve;
  }
  FOwner->KeyChanged(this);
}

void TAnimationKey::SetCurveOut(TAnimationCurve Curve) {
  if (Curve == FCurveOut) return;
  FCurveOut = Curve;
  // The value key and keys not yet listed have no neighbours.
  if (FIndex >= 0 && FIndex < FOwner->GetKeyCount() - 1) {
    TAnimationKey* Next = FOwner->GetListedKey(FIndex + 1);
    if (Curve == acStep)
      Next->FCurveIn = acStep;
    else if (Next->FCurveIn == acStep)
      Next->FCurveIn = Curve;
  }
  FOwner->KeyChanged(this);
}

// ---------------------------------------------------------------------------
// TAnimatedObject: life

TAnimatedObject::TAnimatedObject(IAnimationOwner* Owner)
    : FController(Owner->GetController()), FOwner(Owner) {}

void TAnimatedObject::Initialize() {
  if (FHooked) return;
  FValueKey = CreateKey();
  FController->AddObserver(this);
  FHooked = true;
  FOwner->AddChild(this);
}

// Unregisters first, so that neither the owner nor the controller holds a pointer to an object
// being torn down. The keys are destroyed in the body because their destructors still call the
// controller through this object.
TAnimatedObject::~TAnimatedObject() {
  if (FHooked) {
    FOwner->RemoveChild(this);
    FController->RemoveObserver(this);
  }
  FCurrentKey = nullptr;
  FValueKey.reset();
  // Listed keys unmark their frames as they go.
  FKeys.clear();
}

// ---------------------------------------------------------------------------
// Update bracket and change protocol

void TAnimatedObject::BeginUpdate() { ++FUpdateCount; }

void TAnimatedObject::EndUpdate() {
  if (--FUpdateCount == 0) DoChanged();
}

// For catch blocks: an exception from DoChanged is swallowed so that the error already under way
// is the one that reaches the caller.
void TAnimatedObject::EndUpdateAfterFailure() {
  if (--FUpdateCount != 0) return;
  try {
    DoChanged();
  } catch (...) {
  }
}

// A null Key means that the list or a setting changed as a whole; the current key is then left as
// the caller set it.
void TAnimatedObject::KeyChanged(TAnimationKey* Key) {
  if (Key != nullptr) {
    // Only a listed key can be the current one; the value key and keys on
    // their way into the list are not.
    const bool Listed = Key != FValueKey.get() && Key->GetIndex() != -1;
    if (Listed && Key->GetFrame() == FController->GetCurrentFrame())
      FCurrentKey = Key;
    else if (Key == FCurrentKey)
      FindCurrentKey();
  }
  FChangeFlags.Include(cfKeys);
  if (FUpdateCount == 0) DoChanged();
}

void TAnimatedObject::ValueChanged() {
  FChangeFlags.Include(cfValue);
  if (FUpdateCount == 0) DoChanged();
}

void TAnimatedObject::ValueChanging() { FOwner->ValueChanging(this); }

void TAnimatedObject::DoChanged() {
  if (FChangeFlags.Contains(cfKeys)) {
    // A value change caused here is only recorded in the flags.
    ++FUpdateCount;
    try {
      UpdateValue();
    } catch (...) {
      // Without this step a failed interpolation would leave the count raised, and later changes
      // would never be reported.
      --FUpdateCount;
      throw;
    }
    --FUpdateCount;
    FOwner->InvalidateKeyFrameRange();
  }
  // Taken and cleared before anyone is told, so a notification that edits
  // this value again starts from a clean state.
  const TAnimationChangeFlags Flags = FChangeFlags;
  FChangeFlags = TAnimationChangeFlags();
  // When keys and value both changed, the controller bracket joins the two notifications. With
  // cfEdit set, the owner alone is told, even if the edit also changed keys.
  if (Flags == TAnimationChangeFlags{cfKeys, cfValue}) {
    FController->BeginUpdate();
    try {
      FOwner->ValueChanged(this);
      FController->KeysChanged();
    } catch (...) {
      FController->EndUpdate("");
      throw;
    }
    FController->EndUpdate("");
  } else if (Flags.Contains(cfValue) || Flags == TAnimationChangeFlags{cfKeys, cfEdit}) {
    FOwner->ValueChanged(this);
  } else if (Flags.Contains(cfKeys)) {
    FController->KeysChanged();
  }
}

// ---------------------------------------------------------------------------
// Key list

bool TAnimatedObject::SearchKey(int32_t Frame, int32_t& Index) {
  // Index becomes the first key at or after Frame, which is also the insertion point. With keys at
  // 1, 10 and 20, frame 10 gives 1 and true, frame 15 gives 2 and false, and frame 25 gives 3 and
  // false.
  const int32_t Count = GetKeyCount();
  Index = 0;
  while (Index < Count && FKeys[Index]->GetFrame() < Frame) ++Index;
  return Index < Count && FKeys[Index]->GetFrame() == Frame;
}

// Between two keys it fills Key1, Key2 and Fraction, plus the outer neighbours that exist. With
// keys at 1, 11 and 21, frame 16 gives Key0 = 1, Key1 = 11, Key2 = 21 and Fraction 5 / 10 = 0.5.
// On a key, before the first or after the last, Key1 alone is set.
void TAnimatedObject::FindKeys(int32_t Frame, TAnimationKeySearch& Search) {
  Search = TAnimationKeySearch();
  const int32_t Count = GetKeyCount();
  int32_t I = 0;
  SearchKey(Frame, I);
  if (I < Count) {
    Search.Key2 = FKeys[I].get();
    const int32_t F2 = Search.Key2->GetFrame();
    if (Frame < F2 && I > 0) {
      Search.Key1 = FKeys[I - 1].get();
      if (I > 1) Search.Key0 = FKeys[I - 2].get();
      if (I < Count - 1) Search.Key3 = FKeys[I + 1].get();
      const int32_t F1 = Search.Key1->GetFrame();
      Search.Fraction = (static_cast<double>(Frame) - F1) / (static_cast<double>(F2) - F1);
    } else {
      Search.Key1 = FKeys[I].get();
      Search.Key2 = nullptr;
    }
  } else {
    Search.Key1 = Count > 0 ? FKeys[Count - 1].get() : FValueKey.get();
  }
}

void TAnimatedObject::FindCurrentKey() {
  int32_t I = 0;
  FCurrentKey = SearchKey(FController->GetCurrentFrame(), I) ? FKeys[I].get() : nullptr;
}

void TAnimatedObject::UpdateValue() {
  TAnimationKeySearch Search;
  FindKeys(FController->GetCurrentFrame(), Search);
  Interpolate(Search);
}

void TAnimatedObject::SortKeys() {
  // ScaleKeyTimes raises this count so that the list keeps its order while it is walked by index.
  if (FLoadCount > 0) return;
  std::stable_sort(FKeys.begin(), FKeys.end(),
                   [](const std::unique_ptr<TAnimationKey>& A,
                      const std::unique_ptr<TAnimationKey>& B) {
                     return A->GetTime() < B->GetTime();
                   });
  ReindexKeys();
}

void TAnimatedObject::ReindexKeys() {
  for (size_t I = 0; I < FKeys.size(); ++I) FKeys[I]->SetIndex(static_cast<int32_t>(I));
}

void TAnimatedObject::CheckKeyIndex(int32_t Index) const {
  if (Index < 0 || Index >= static_cast<int32_t>(FKeys.size()))
    throw EListError(Format("List index out of bounds (%d)", {Index}));
}

// The key is moved out first, so it stays alive for the comparison and unmarks its frame on
// return. Renumbering and finding another current key are left to the caller.
void TAnimatedObject::RemoveKeyAt(int32_t Index) {
  std::unique_ptr<TAnimationKey> Key = std::move(FKeys[Index]);
  FKeys.erase(FKeys.begin() + Index);
  if (Key.get() == FCurrentKey) FCurrentKey = nullptr;
}

IAnimationKey* TAnimatedObject::GetKey(int32_t Index) {
  CheckKeyIndex(Index);
  return FKeys[Index].get();
}

int32_t TAnimatedObject::AddKey(int32_t Frame) {
  int32_t Index = 0;
  BeginUpdate();
  try {
    std::unique_ptr<TAnimationKey> Key = CreateKey();
    // The key has no index yet, so this neither marks the frame nor sorts; ReindexKeys below takes
    // the mark.
    Key->SetFrame(Frame);
    SearchKey(Frame, Index);
    TAnimationKey* Added = Key.get();
    FKeys.insert(FKeys.begin() + Index, std::move(Key));
    if (Frame == FController->GetCurrentFrame()) FCurrentKey = Added;
    ReindexKeys();
    KeyChanged(nullptr);
  } catch (...) {
    EndUpdateAfterFailure();
    throw;
  }
  EndUpdate();
  return Index;
}

void TAnimatedObject::DeleteKey(int32_t Index) {
  CheckKeyIndex(Index);
  BeginUpdate();
  try {
    const bool WasCurrent = FKeys[Index].get() == FCurrentKey;
    RemoveKeyAt(Index);
    // Another key may share the frame of the one removed.
    if (WasCurrent) FindCurrentKey();
    if (FKeys.empty()) FValueKey->InitValue();
    ReindexKeys();
    KeyChanged(nullptr);
  } catch (...) {
    EndUpdateAfterFailure();
    throw;
  }
  EndUpdate();
}

void TAnimatedObject::ClearKeys() {
  BeginUpdate();
  try {
    // Cleared before the keys are destroyed, so it never points at a dead one.
    FCurrentKey = nullptr;
    FKeys.clear();
    // The value at this moment stays as the unanimated value.
    FValueKey->InitValue();
    KeyChanged(nullptr);
  } catch (...) {
    EndUpdateAfterFailure();
    throw;
  }
  EndUpdate();
}

// Without keys the range is 1 to 0, which is empty because the first frame lies after the last.
int32_t TAnimatedObject::GetFirstKeyFrame() { return FKeys.empty() ? 1 : FKeys.front()->GetFrame(); }

int32_t TAnimatedObject::GetLastKeyFrame() { return FKeys.empty() ? 0 : FKeys.back()->GetFrame(); }

void TAnimatedObject::SetKeyFrame(bool Value) {
  if (Value == IsKeyFrame()) return;
  if (Value)
    AddKey(FController->GetCurrentFrame());
  else
    DeleteKey(FCurrentKey->GetIndex());
}

void TAnimatedObject::SetExponential(bool Value) {
  if (Value == FExponential || !GetCapabilities().Contains(acExponential)) return;
  FExponential = Value;
  KeyChanged(nullptr);
}

// With keys at 1, 10 and 20 and the current frame 10, the search gives index 1, so forward returns
// the key at 20 and backward the one at 1. At frame 15 it gives 2, so forward is 20 and backward
// 10. Past either end the result is null.
IAnimationKey* TAnimatedObject::GetAdjacentKey(TAnimationDirection Direction) {
  int32_t I = 0;
  const bool Exact = SearchKey(FController->GetCurrentFrame(), I);
  if (Direction == adForward) {
    if (Exact) ++I;
  } else {
    --I;
  }
  if (I < 0 || I >= GetKeyCount()) return nullptr;
  return FKeys[I].get();
}

TAnimationStateFlags TAnimatedObject::GetState() {
  TAnimationStateFlags State;
  if (!FKeys.empty()) {
    State.Include(asAnimated);
    const int32_t Frame = FController->GetCurrentFrame();
    if (Frame > FKeys.front()->GetFrame()) State.Include(asCanGoToPreviousKey);
    if (Frame < FKeys.back()->GetFrame()) State.Include(asCanGoToNextKey);
  }
  if (FController->IsRecording()) State.Include(asRecording);
  return State;
}

void TAnimatedObject::ControllerChanged(TAnimationControllerFlags Flags) {
  if (FKeys.empty()) return;
  // Runs before the frame change below, which searches by the frames updated here.
  if (Flags.Contains(afRateChange)) {
    bool Moved = false;
    for (auto& Key : FKeys) {
      const int32_t Old = Key->GetFrame();
      Key->UpdateFrame();
      Moved = Moved || Key->GetFrame() != Old;
    }
    // The owners cache the key frame range; it moves with the frames.
    if (Moved) FOwner->InvalidateKeyFrameRange();
  }
  if (Flags.Contains(afFrameChange)) {
    FindCurrentKey();
    UpdateValue();
  }
}

// ---------------------------------------------------------------------------
// Editing

TAnimationKey* TAnimatedObject::BeginEdit() {
  // On success the bracket stays open, even when null is returned, and the caller has to close it
  // with EndUpdate; on an exception it is already closed. Null means that keys exist but recording
  // is off, so there is no key to write to.
  BeginUpdate();
  FChangeFlags.Include(cfEdit);
  try {
    const int32_t Frame = FController->GetCurrentFrame();
    if (FController->IsRecording() && (Frame > 1 || !FKeys.empty())) {
      if (FKeys.empty() && Frame > 1) {
        // Keeps the value before the edit at frame 1 (time 0); the insertion
        // below gives it its index and its mark.
        FKeys.push_back(CreateKey());
      }
      SetKeyFrame(true);
      return FCurrentKey;
    }
    return FKeys.empty() ? FValueKey.get() : nullptr;
  } catch (...) {
    EndUpdateAfterFailure();
    throw;
  }
}

void TAnimatedObject::ScaleKeyTimes(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                                    int32_t NewLast, const std::vector<bool>& Selected) {
  int64_t OF = OldFirst, OL = OldLast, NF = NewFirst, NL = NewLast;
  // An empty old range counts as one tick.
  if (OF == OL) {
    OL = OF + 1;
    NL = NF + 1;
  }
  BeginUpdate();
  ++FLoadCount;
  try {
    const size_t Count = FKeys.size();
    for (size_t I = 0; I < Count; ++I) {
      // Keys beyond the end of Selected count as selected, so an empty vector scales them all.
      if (I < Selected.size() && !Selected[I]) continue;
      TAnimationKey* Key = FKeys[I].get();
      // 128-bit so that no product of 32-bit differences overflows.
      const __int128 Scaled =
          static_cast<__int128>(Key->GetTime() - OF) * (NL - NF) / (OL - OF) + NF;
      // Mapping 0 to 100 onto 50 to 250 moves time 25 to 25 * 200 / 100 + 50 = 100. Times outside
      // the old range are extrapolated, and a result too large for 32 bits keeps its low 32 bits.
      Key->SetTime(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Scaled))));
    }
  } catch (...) {
    --FLoadCount;
    SortKeys();
    EndUpdateAfterFailure();
    throw;
  }
  // Lowered before SortKeys, which would otherwise return without sorting.
  --FLoadCount;
  SortKeys();
  EndUpdate();
}

void TAnimatedObject::ScaleKeyFrames(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                                     int32_t NewLast, const std::vector<bool>& Selected) {
  ScaleKeyTimes(FController->FrameToTime(OldFirst), FController->FrameToTime(OldLast),
                FController->FrameToTime(NewFirst), FController->FrameToTime(NewLast), Selected);
}

void TAnimatedObject::ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                                int32_t NewLast) {
  ScaleKeyFrames(OldFirst, OldLast, NewFirst, NewLast, {});
}
