#pragma once
// Reference points of arbitrary-precision perturbation: one reference orbit
// computed in full precision together with its exact starting point. A
// formula slot keeps its points in one master list, shared by every thread
// that calculates the slot's layer; each thread walks them through its own
// view (THugeRefPointList, in its fractal variables) in its own
// most-recently-used order. The master list bounds the number of orbits it
// keeps by the machine's physical memory.

#include <cstdint>
#include <memory>
#include <vector>

#include "compiler/CompGeneral.h"
#include "general/CommonClasses.h"
#include "general/HugeBase.h"

// The series approximation of a reference orbit; written by generated code,
// zero for a new point. The coefficients are A, B 2^-Scale and C 2^-2 Scale
// of dz = A d + B d^2 + C d^3 (d the pixel's offset): scaled by the reach
// of the reference, 2^-Scale, so that deep views, whose B and C lie far
// beyond the range of extended numbers, keep them in range (Scale is 0 for
// a reach of 2^-1000 or more).
struct TSeriesApproximationInfo {
  TExtendedComplex Coefficients[3];
  int32_t Terms;
  int32_t Scale;
};

// Frees an orbit block of the aligned-block allocator.
struct TOrbitBlockDeleter {
  void operator()(void* Block) const;
};

struct THugeRefPoint {
  // The point's exact position.
  std::unique_ptr<THugeFloatBase> X;
  std::unique_ptr<THugeFloatBase> Y;
  // Iterations the reference orbit reached; 0 until it has been computed.
  int32_t OrbitLength = 0;
  // Views that hold the point now; a held point is never evicted. Changed
  // and read under the master list's lock only.
  int32_t UserCount = 1;
  // How often a view took it as its first choice; the least used unheld
  // point is evicted first. Counted without the lock, through relaxed atomic
  // operations, by the views that hold the point (AddUse), and compared
  // under the lock only for points no view holds, which no view counts.
  int32_t UseCount = 0;
  TSeriesApproximationInfo Series{};
  // (MaxIterations + 1) complex values in the perturbation precision,
  // zero-filled.
  std::unique_ptr<void, TOrbitBlockDeleter> Orbit;
};

// Bytes of an orbit of Entries complex values of ValueSize bytes a part;
// computed in 64 bits (an orbit of 2^31 entries is 32 GiB in double).
int64_t GetOrbitSize(int32_t ValueSize, int64_t Entries);

// The physical memory size that SetCapacity divides; tests install their
// own. Answers the one installed before; nullptr restores the machine's.
using TPhysicalMemorySizeSource = uint64_t (*)();
TPhysicalMemorySizeSource SetPhysicalMemorySizeSource(TPhysicalMemorySizeSource Source);

// Shared by the threads of one formula slot: every operation but Clear runs
// under the object's lock.
class THugeMasterRefPointList : public TLockedObject {
public:
  static constexpr int32_t MaxCapacity = 64;

  THugeMasterRefPointList() = default;
  ~THugeMasterRefPointList() override;
  THugeMasterRefPointList(const THugeMasterRefPointList&) = delete;
  THugeMasterRefPointList& operator=(const THugeMasterRefPointList&) = delete;

  // Capacity := a quarter of the physical memory divided by the size of one
  // orbit of OrbitEntries entries (at least 1) in Configuration's value
  // size, limited to 1 .. 64; resets the add count.
  void SetCapacity(int64_t OrbitEntries, const TFloatConfiguration* Configuration);
  int32_t GetCapacity();
  // Takes Point into the list and answers its index: the slot of the least
  // used point that no view holds (the first such slot on ties) once the
  // list holds Capacity points, else a new slot at the end (so the list
  // grows past Capacity while every point is held).
  int32_t Add(std::unique_ptr<THugeRefPoint> Point);
  int32_t GetCount();
  // Points added since the last SetCapacity; read without the lock by the
  // calculation statistics.
  int32_t GetAddCount() const;
  // The view holding PreviousIndex (-1: none) now holds Index instead;
  // answers the point at Index. Index = PreviousIndex leaves the count.
  THugeRefPoint* Acquire(int32_t Index, int32_t PreviousIndex);
  void Touch(int32_t Index);
  // Counts a use of Point, which the caller holds; takes no lock.
  static void AddUse(THugeRefPoint& Point);
  void Release(int32_t Index);
  // The point at Index (for inspection; the caller holds it or the lock).
  THugeRefPoint* GetPoint(int32_t Index);
  // Frees every point. Not locked: only while no thread calculates.
  void Clear();

private:
  int32_t FCapacity = MaxCapacity;
  int32_t FAddCount = 0;
  std::vector<std::unique_ptr<THugeRefPoint>> FPoints;
};

// One calculating thread's view of a master list: the master's indices
// chained in this thread's order. The view holds (counts in UserCount) the
// point at its current node: Head when the cursor is -1, else the cursor's
// successor, and keeps its address: a held point stays where it is, so the
// view reaches it without the master's lock (which guards the master's
// vector of points, moved when it grows). First, once a walk has ended on
// a point, answers that point and takes no lock: it is the call of almost
// every pixel.
class THugeRefPointList : public TObject {
public:
  THugeRefPointList() = default;

  THugeMasterRefPointList* GetMaster() const { return FMaster; }
  void SetMaster(THugeMasterRefPointList* Value) { FMaster = Value; }
  int32_t GetCount() const { return FCount; }
  int32_t GetHead() const { return FHead; }

  // A new point at the pixel of the fractal variables (an arbitrary-precision
  // record), held by its maker, with a zero-filled orbit for MaxIterations + 1
  // entries in the record's perturbation precision. In no list yet.
  static std::unique_ptr<THugeRefPoint> CreateRefPoint(TCommonFractalVars* FractalVars);

  // The point to try first (the last one used moves to the front), or
  // nullptr when the master list is empty.
  THugeRefPoint* First();
  // The point after the current one, or nullptr at the end (the view then
  // keeps its last node). Only after First answered a point.
  THugeRefPoint* Next();
  // Puts a new point into the master list and makes it this view's current
  // node.
  void Add(std::unique_ptr<THugeRefPoint> Point);
  // Releases the current node and forgets the order.
  void Reset();

private:
  int32_t CurrentNode() const;
  void GrowLinks(int32_t Length);
  void Sync();

  int32_t FCount = 0;
  int32_t FHead = -1;
  THugeMasterRefPointList* FMaster = nullptr;
  std::vector<int32_t> FLinks;
  int32_t FCursor = -1;
  // The point at the current node; nullptr when the view holds none.
  THugeRefPoint* FHeld = nullptr;
};
