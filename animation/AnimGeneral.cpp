/*
 * Keeps animated ranges in a tree of containers and finds the first and last key frame of a whole
 * subtree. A change in a container drops the cached range there and in its ancestors, and the next
 * query rebuilds it by asking the children. The tree is made of plain pointers, so a container has
 * to leave its parent's list before it is gone. Key serials and the substitute controller come
 * from here too.
 */
#include "animation/AnimGeneral.h"

#include <algorithm>
#include <atomic>

uint64_t NewAnimationKeySerial() {
  // Relaxed order is enough, as only the number itself has to be unique.
  static std::atomic<uint64_t> Last{0};
  return Last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Frame 1 is time 0, and frame 3 is (3 - 1) * 160 = 320.
int32_t TDummyAnimationController::FrameToTime(int32_t Frame) {
  // 32-bit arithmetic that wraps instead of overflowing.
  return static_cast<int32_t>(static_cast<uint32_t>(Frame - int64_t(1)) * 160u);
}

IAnimationController* GetDummyAnimationController() {
  static TDummyAnimationController Dummy;
  return &Dummy;
}

TAnimationContainer::TAnimationContainer(IAnimationController* Controller)
    : FController(Controller) {}

TAnimationContainer::TAnimationContainer(TAnimationContainer* Parent)
    : FController(Parent->GetController()) {
  SetParent(Parent);
}

std::unique_ptr<TAnimationContainer> TAnimationContainer::CreateChild(
    TAnimationContainer* Parent) {
  return std::unique_ptr<TAnimationContainer>(new TAnimationContainer(Parent));
}

TAnimationContainer::~TAnimationContainer() {
  // Comes first, so that the parent drops its plain pointer to this container and recomputes its
  // range without it.
  SetParent(nullptr);
  FChildren.clear();
  FChildrenGone = true;
}

void TAnimationContainer::ValueChanging(IAnimatedObject*) {}

void TAnimationContainer::ValueChanged(IAnimatedObject*) {}

void TAnimationContainer::AddChild(IAnimatedRange* Child) {
  FChildren.push_back(Child);
  InvalidateKeyFrameRange();
}

void TAnimationContainer::InvalidateKeyFrameRange() {
  for (TAnimationContainer* C = this; C != nullptr; C = C->FParent) C->FRangeValid = false;
}

void TAnimationContainer::RemoveChild(IAnimatedRange* Child) {
  if (FChildrenGone) return;
  auto It = std::find(FChildren.begin(), FChildren.end(), Child);
  if (It != FChildren.end()) FChildren.erase(It);
  InvalidateKeyFrameRange();
}

void TAnimationContainer::ClearKeys() {
  // Indexed, so a child that unregisters during the walk leaves no dangling
  // reference behind.
  for (size_t I = 0; I < FChildren.size(); ++I) FChildren[I]->ClearKeys();
}

int32_t TAnimationContainer::GetFirstKeyFrame() {
  UpdateKeyFrameRange();
  return FFirstKeyFrame;
}

int32_t TAnimationContainer::GetLastKeyFrame() {
  UpdateKeyFrameRange();
  return FLastKeyFrame;
}

void TAnimationContainer::ScaleKeys(int32_t OldFirst, int32_t OldLast, int32_t NewFirst,
                                    int32_t NewLast) {
  for (size_t I = 0; I < FChildren.size(); ++I)
    FChildren[I]->ScaleKeys(OldFirst, OldLast, NewFirst, NewLast);
}

void TAnimationContainer::SetParent(TAnimationContainer* P) {
  if (P == FParent) return;
  // FParent still names the old parent here, whose ancestors lose their cached range along with
  // it.
  if (FParent != nullptr) FParent->RemoveChild(this);
  FParent = P;
  if (P != nullptr) P->AddChild(this);
}

void TAnimationContainer::UpdateKeyFrameRange() {
  if (FRangeValid) return;
  FFirstKeyFrame = 1;
  FLastKeyFrame = 0;
  bool Found = false;
  for (IAnimatedRange* Child : FChildren) {
    const int32_t F = Child->GetFirstKeyFrame();
    const int32_t L = Child->GetLastKeyFrame();
    // A child without keys must not take part: children at 5..20, 1..0 and 12..40 give 5..40,
    // while counting the empty one would pull the first frame down to 1.
    if (L < F) continue;
    if (!Found) {
      FFirstKeyFrame = F;
      FLastKeyFrame = L;
      Found = true;
    } else {
      FFirstKeyFrame = std::min(FFirstKeyFrame, F);
      FLastKeyFrame = std::max(FLastKeyFrame, L);
    }
  }
  FRangeValid = true;
}

void TAnimationOwner::ValueChanging(IAnimatedObject*) {}

void TAnimationOwner::ValueChanged(IAnimatedObject*) {}
