#include "engine/FracComputeRects.h"

#include <algorithm>
#include <mutex>

namespace {

bool IsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

// Exact for every non-empty rectangle: both sides are below 2^32.
uint64_t ExactArea(const TRect& R) {
  return uint64_t(int64_t(R.Right) - R.Left) * uint64_t(int64_t(R.Bottom) - R.Top);
}

TRect UnionRect(const TRect& A, const TRect& B) {
  return TRect{std::min(A.Left, B.Left), std::min(A.Top, B.Top), std::max(A.Right, B.Right),
               std::max(A.Bottom, B.Bottom)};
}

}  // namespace

// Runs Action while holding the locks of List and of every list it is chained
// to, taken in chain order.
template <class TAction>
static void WithChainLocked(TUpdateRectList* List, const TAction& Action) {
  if (List == nullptr) {
    Action();
    return;
  }
  std::lock_guard Guard(*List);
  WithChainLocked(List->GetChain(), Action);
}

// ---- TUpdateRectList --------------------------------------------------------

TUpdateRectList::TUpdateRectList(TUpdateRectList* Chain) : FChain(Chain) {}

TUpdateRectList::~TUpdateRectList() = default;

void TUpdateRectList::AddRect(const TRect& Rect) {
  if (IsEmptyRect(Rect)) return;
  WithChainLocked(this, [&] { AddRectLocked(Rect); });
}

void TUpdateRectList::AddRectLocked(const TRect& Rect) {
  if (IsEmptyRect(Rect)) return;
  if (FChain != nullptr) FChain->AddRectLocked(Rect);
  MergeRect(Rect);
}

void TUpdateRectList::MergeRect(const TRect& Rect) {
  if (IsEmptyRect(Rect)) return;
  if (!FRects) FRects = std::make_unique<TRect[]>(MaxRects);
  int32_t Best = -1;
  uint64_t BestArea = 0;
  for (int32_t I = 0; I < FCount; ++I) {
    const uint64_t Area = ExactArea(UnionRect(FRects[I], Rect));
    if (Best < 0 || Area < BestArea) {
      Best = I;
      BestArea = Area;
    }
  }
  // The union is at least as large as either rectangle, so the sum of the
  // two areas is compared without overflowing.
  if (Best < 0 || (FCount < MaxRects && ExactArea(FRects[Best]) < BestArea - ExactArea(Rect)))
    FRects[FCount++] = Rect;
  else
    FRects[Best] = UnionRect(FRects[Best], Rect);
}

void TUpdateRectList::TakeRects(std::unique_ptr<TRect[]>& Rects, int32_t& Count) {
  std::lock_guard Guard(*this);
  Rects = std::move(FRects);
  Count = FCount;
  FCount = 0;
  // Back into this list only: the chained lists hold the same registered
  // objects and re-add them when they are taken themselves. Every writer of
  // an update rectangle holds this lock too.
  for (TUpdateRect* Item : FLive) MergeRect(Item->FRect);
}

int32_t TUpdateRectList::GetCount() {
  std::lock_guard Guard(*this);
  return FCount;
}

void TUpdateRectList::Register(TUpdateRect* Item) {
  std::lock_guard Guard(*this);
  FLive.push_back(Item);
}

void TUpdateRectList::Unregister(TUpdateRect* Item) {
  std::lock_guard Guard(*this);
  const auto It = std::find(FLive.begin(), FLive.end(), Item);
  if (It != FLive.end()) FLive.erase(It);
}

// ---- TUpdateRect ------------------------------------------------------------

TUpdateRect::TUpdateRect(TUpdateRectList* List) : FList(List) {
  for (TUpdateRectList* L = FList; L != nullptr; L = L->GetChain()) {
    try {
      L->Register(this);
    } catch (...) {
      for (TUpdateRectList* R = FList; R != L; R = R->GetChain()) R->Unregister(this);
      throw;
    }
  }
}

TUpdateRect::~TUpdateRect() {
  for (TUpdateRectList* L = FList; L != nullptr; L = L->GetChain()) L->Unregister(this);
}

void TUpdateRect::SetRect(const TRect& Rect) {
  WithChainLocked(FList, [&] {
    FRect = Rect;
    FList->AddRectLocked(Rect);
  });
}

void TUpdateRect::AddToList(const TRect& Rect) { FList->AddRect(Rect); }

void TUpdateRect::Clear() {
  WithChainLocked(FList, [&] { FRect = TRect{}; });
}

TRect TUpdateRect::GetRect() {
  std::lock_guard Guard(*FList);
  return FRect;
}

// ---- TAntiAliasingSettings --------------------------------------------------

void TAntiAliasingSettings::Assign(const TAntiAliasingSettings& Source) {
  FDepth = Source.FDepth;
  FAntiAliasPass = Source.FAntiAliasPass;
  FSubdivisions = Source.FSubdivisions;
  FThreshold = Source.FThreshold;
}
