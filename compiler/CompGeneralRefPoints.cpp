/*
 * Keeps reference points with their orbits in a master list shared by views, and lets each view
 * walk them in its own order. A view chains master indices through FLinks from FHead; FCursor is
 * the node before the current one, or -1 when the head is current. The current node is held
 * through UserCount, which protects it from eviction, while UseCount picks the least used victim.
 * A walk calls First and then Next until null, and Reset gives up the hold. The master's lock
 * guards its counts of holders; a view has no lock of its own.
 */
#include "compiler/CompGeneralRefPoints.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <mutex>

#include "general/CommonUtilsFiles.h"
#include "general/GenAlignedBlocks.h"
#include "general/HugeMath.h"

void TOrbitBlockDeleter::operator()(void* Block) const { FreeAlignedBlock(Block); }

int64_t GetOrbitSize(int32_t ValueSize, int64_t Entries) { return static_cast<int64_t>(ValueSize) * 2 * Entries; }

namespace {

std::atomic<TPhysicalMemorySizeSource> PhysicalMemorySizeSource{nullptr};

int32_t UseCountOf(const THugeRefPoint& Point) {
  // AddUse can raise the count without the lock, so it is read atomically even under the lock;
  // atomic_ref needs the const cast.
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(Point.UseCount)).load(std::memory_order_relaxed);
}

uint64_t PhysicalMemorySize() {
  const TPhysicalMemorySizeSource Source = PhysicalMemorySizeSource.load();
  return Source != nullptr ? Source() : GetPhysicalMemorySize();
}

}  // namespace

TPhysicalMemorySizeSource SetPhysicalMemorySizeSource(TPhysicalMemorySizeSource Source) {
  return PhysicalMemorySizeSource.exchange(Source);
}

// ---------------------------------------------------------------- THugeMasterRefPointList

THugeMasterRefPointList::~THugeMasterRefPointList() { Clear(); }

void THugeMasterRefPointList::SetCapacity(int64_t OrbitEntries, const TFloatConfiguration* Configuration) {
  assert(OrbitEntries >= 1 && "an orbit has at least one entry");
  const int64_t OrbitSize = GetOrbitSize(Configuration->GetValueSize(), std::max<int64_t>(OrbitEntries, 1));
  // A quarter of the memory is shared out: 16 GiB with 16000-byte orbits gives 268435, then
  // limited to 1 .. MaxCapacity.
  const uint64_t Orbits = PhysicalMemorySize() / 4 / static_cast<uint64_t>(OrbitSize);
  std::lock_guard Guard(*this);
  FCapacity = static_cast<int32_t>(std::clamp<uint64_t>(Orbits, 1, MaxCapacity));
  std::atomic_ref<int32_t>(FAddCount).store(0, std::memory_order_relaxed);
}

int32_t THugeMasterRefPointList::GetCapacity() {
  std::lock_guard Guard(*this);
  return FCapacity;
}

int32_t THugeMasterRefPointList::Add(std::unique_ptr<THugeRefPoint> Point) {
  std::lock_guard Guard(*this);
  std::atomic_ref<int32_t> AddCount(FAddCount);
  // Writers hold the lock, so load and store need not be one atomic step; GetAddCount reads
  // without it.
  AddCount.store(AddCount.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  const auto Count = static_cast<int32_t>(FPoints.size());
  if (Count >= FCapacity) {
    int32_t Evicted = -1;
    // Held points are skipped and ties go to the lowest index: unheld points used 5, 2 and 2 times
    // give index 1.
    for (int32_t I = 0; I < FCapacity; ++I) {
      const THugeRefPoint& Candidate = *FPoints[I];
      if (Candidate.UserCount == 0 && (Evicted == -1 || UseCountOf(Candidate) < UseCountOf(*FPoints[Evicted])))
        Evicted = I;
    }
    if (Evicted != -1) {
      FPoints[Evicted] = std::move(Point);
      return Evicted;
    }
  }
  // Below capacity, or with every candidate held, the list grows, if need be past its capacity.
  FPoints.push_back(std::move(Point));
  return Count;
}

int32_t THugeMasterRefPointList::GetCount() {
  std::lock_guard Guard(*this);
  return static_cast<int32_t>(FPoints.size());
}

int32_t THugeMasterRefPointList::GetAddCount() const {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(FAddCount)).load(std::memory_order_relaxed);
}

THugeRefPoint* THugeMasterRefPointList::Acquire(int32_t Index, int32_t PreviousIndex) {
  std::lock_guard Guard(*this);
  if (PreviousIndex != -1) --FPoints[PreviousIndex]->UserCount;
  THugeRefPoint* Point = FPoints[Index].get();
  ++Point->UserCount;
  return Point;
}

void THugeMasterRefPointList::Touch(int32_t Index) {
  std::lock_guard Guard(*this);
  AddUse(*FPoints[Index]);
}

// The count only orders evictions: relaxed suffices, and a use counted just
// before the point's last holder lets it go reaches the evicting thread
// through the lock that both the release and the eviction take.
void THugeMasterRefPointList::AddUse(THugeRefPoint& Point) {
  std::atomic_ref<int32_t>(Point.UseCount).fetch_add(1, std::memory_order_relaxed);
}

void THugeMasterRefPointList::Release(int32_t Index) {
  std::lock_guard Guard(*this);
  --FPoints[Index]->UserCount;
}

THugeRefPoint* THugeMasterRefPointList::GetPoint(int32_t Index) {
  std::lock_guard Guard(*this);
  return FPoints[Index].get();
}

void THugeMasterRefPointList::Clear() { FPoints.clear(); }

// ---------------------------------------------------------------- THugeRefPointList

std::unique_ptr<THugeRefPoint> THugeRefPointList::CreateRefPoint(TCommonFractalVars* FractalVars) {
  const auto& Huge = *reinterpret_cast<const THugeFractalVars*>(FractalVars);
  auto Point = std::make_unique<THugeRefPoint>();
  Point->X = std::make_unique<THugeFloatBase>(*Huge.HugePixel[0]);
  Point->Y = std::make_unique<THugeFloatBase>(*Huge.HugePixel[1]);
  // Negative iterations count as 0; 999 give 1000 entries. Widening comes before the addition, so
  // the largest int32_t does not overflow.
  const int64_t Entries = static_cast<int64_t>(std::max(FractalVars->MaxIterations, 0)) + 1;
  const int64_t Size = GetOrbitSize(GetPrecisionValueSize(FractalVars->PerturbationPrecision), Entries);
  Point->Orbit.reset(AllocAlignedBlock(static_cast<size_t>(Size)));
  return Point;
}

int32_t THugeRefPointList::CurrentNode() const {
  if (FHead == -1) return -1;
  // In the chain 3, 0, 2 a cursor of 0 makes 2 current.
  return FCursor == -1 ? FHead : FLinks[FCursor];
}

void THugeRefPointList::GrowLinks(int32_t Length) {
  if (static_cast<int32_t>(FLinks.size()) < Length) FLinks.resize(static_cast<size_t>(Length), -1);
}

// Links the master's new indices, in increasing order, right after the walk
// position (the cursor, else the head); an empty view starts with the first.
void THugeRefPointList::Sync() {
  const int32_t MasterCount = FMaster->GetCount();
  if (MasterCount <= FCount) return;
  GrowLinks(std::max(MasterCount, 16));
  int32_t Position = FCursor != -1 ? FCursor : FHead;
  int32_t Index = FCount;
  if (Position == -1) {
    FHead = Index;
    FLinks[Index] = -1;
    Position = Index++;
  }
  // With chain 1, 0, the head current and two new points, 2 and 3, the result is 1, 2, 3, 0.
  for (; Index < MasterCount; ++Index) {
    FLinks[Index] = FLinks[Position];
    FLinks[Position] = Index;
    Position = Index;
  }
  FCount = MasterCount;
}

THugeRefPoint* THugeRefPointList::First() {
  assert(FMaster != nullptr && "a view of a master list");
  if (FCursor != -1) {
    // The node the last walk ended on moves to the front.
    const int32_t Node = FLinks[FCursor];
    // Chain 3, 0, 2 with cursor 0 becomes 2, 3, 0.
    FLinks[FCursor] = FLinks[Node];
    FLinks[Node] = FHead;
    FHead = Node;
    FCursor = -1;
  }
  if (FHead != -1) {
    // The head is the current node, held already: the same point, no hold
    // to move.
    assert(FHeld != nullptr && "a view holds its current node");
    THugeMasterRefPointList::AddUse(*FHeld);
    return FHeld;
  }
  Sync();
  if (FHead == -1) return nullptr;
  FHeld = FMaster->Acquire(FHead, -1);
  return FHeld;
}

THugeRefPoint* THugeRefPointList::Next() {
  if (FHead == -1) return nullptr;
  const int32_t SavedCursor = FCursor;
  const int32_t Previous = CurrentNode();
  // The cursor moves first because Sync inserts after it: points added by other views then come
  // next instead of being missed.
  FCursor = Previous;
  if (FLinks[FCursor] == -1) Sync();
  const int32_t Current = FLinks[FCursor];
  if (Current == -1) {
    FCursor = SavedCursor;
    return nullptr;
  }
  FHeld = FMaster->Acquire(Current, Previous);
  return FHeld;
}

void THugeRefPointList::Add(std::unique_ptr<THugeRefPoint> Point) {
  assert(FMaster != nullptr && "a view of a master list");
  const int32_t Held = CurrentNode();
  // Held over all the steps so that no other thread adds between Sync and Add. The master's
  // methods lock again, so the lock must be recursive.
  std::lock_guard Guard(*FMaster);
  // Released first so that this view's own node can be evicted; with capacity 1 the list would
  // otherwise grow.
  if (Held != -1) FMaster->Release(Held);
  int32_t Index;
  try {
    Sync();
    Index = FMaster->Add(std::move(Point));
  } catch (...) {
    // Nothing was evicted: the view keeps holding its node.
    if (Held != -1) FMaster->Acquire(Held, -1);
    throw;
  }
  FHeld = FMaster->GetPoint(Index);
  // After Sync, FCount equals the master's count, so this index means an appended point; it
  // becomes the head. A smaller one is a reused slot already in the chain.
  if (Index == FCount) {
    if (FCount >= static_cast<int32_t>(FLinks.size())) GrowLinks(FLinks.size() < 9 ? 16 : 2 * FCount);
    FLinks[Index] = FHead;
    FHead = Index;
    FCursor = -1;
    ++FCount;
  } else if (Index == FHead) {
    FCursor = -1;
  } else {
    int32_t Node = FHead;
    while (FLinks[Node] != Index) Node = FLinks[Node];
    FCursor = Node;
  }
}

void THugeRefPointList::Reset() {
  // Read before FHead and FCursor are cleared, since the held node is derived from them.
  const int32_t Held = CurrentNode();
  if (Held != -1) FMaster->Release(Held);
  FHeld = nullptr;
  FHead = -1;
  FCursor = -1;
  FCount = 0;
}
