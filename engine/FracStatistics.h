#pragma once
// Pixel counts of a calculating layer: how many pixels are done, how many
// reached the maximum iteration count, the extreme iteration counts seen and a
// histogram of 256 buckets. Worker threads count into a TComputeStatistics of
// their own without locking and merge the differences into the layer's
// TLayerStatistics at most every 100 ms and at the end of each run.
//
// The layer's counters are written under its lock and read without it (the
// progress display, the work-stealing estimate): those reads may see a value
// of a moment ago and are relaxed atomic accesses, so thread checkers see the
// race as intended.

#include <atomic>
#include <cstdint>

#include "general/CommonClasses.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TStream;

// Raised with "Invalid resume state" by every resume-state reader of the
// calculation engine.
KX_DECLARE_EXCEPTION(EResumeStateError, Exception);
[[noreturn]] void RaiseInvalidResumeState();

constexpr int32_t HistogramSize = 256;
// The stored layer record: 1056 bytes (version 1); version 0 lacks MinSeen and
// MaxSeen (1048 bytes).
constexpr int32_t LayerStatisticsRecordSize = 1056;
// The compute payload of the network: 1048 bytes, written as version 0.
constexpr int32_t ComputeStatisticsPayloadSize = 1048;

namespace StatisticsDetail {
// Relaxed atomic access to a plain int32 field.
inline int32_t Load(const int32_t& Field) {
  return std::atomic_ref<int32_t>(const_cast<int32_t&>(Field)).load(std::memory_order_relaxed);
}
inline void Store(int32_t& Field, int32_t Value) {
  std::atomic_ref<int32_t>(Field).store(Value, std::memory_order_relaxed);
}
}  // namespace StatisticsDetail

class TLayerStatistics : public TObject, public TLockable<TLayerStatistics> {
public:
  void Lock() { FLock.Lock(); }
  void Unlock() { FLock.Unlock(); }

  // Stores both, clears every counter and the histogram and computes Shift and
  // BucketCount on 64 bits (MaxIterations of 1 or less: both 0).
  void Reset(int32_t Total, int32_t MaxIterations);
  // Clears every count (Done included), the iteration counts seen and the
  // histogram, keeping Total, MaxIterations and the buckets: the pixels
  // counted so far are thrown away, to be calculated (and counted) again.
  void ClearCounts();
  // The statistics of an image cropped with its calculation: Total and Done
  // become those of the cropped calculation (Done at most Total). The
  // pixels are not told apart by their counts, so the counts by iteration
  // (Computed, Inside, the histogram) become the kept share of the done
  // pixels, Done / the old Done, each rounded down: none exceeds the count
  // it is part of. MinSeen and MaxSeen stay, as bounds of the kept counts,
  // while a computed pixel is left.
  void Crop(int32_t Total, int32_t Done);
  // Done / Total; 0 when Total <= 0.
  double GetProgress() const;
  int32_t GetBucket(int32_t Index) const;
  // The smallest iteration count that falls into bucket Index.
  int32_t BucketStart(int32_t Index) const;

  // Writes the record as version 1.
  void SaveResumeState(TStream& Stream);
  // Reads a record of version 0 or 1; any other version raises
  // EResumeStateError and changes nothing, as does a record that ends early
  // (the stream's read error).
  void LoadResumeState(TStream& Stream);

  bool GetDisabled() const { return std::atomic_ref<bool>(const_cast<bool&>(FDisabled)).load(std::memory_order_relaxed); }
  // While set, computes count only anti-aliasing cells (as done).
  void SetDisabled(bool Value) { std::atomic_ref<bool>(FDisabled).store(Value, std::memory_order_relaxed); }
  int32_t GetComputed() const { return StatisticsDetail::Load(FComputed); }
  int32_t GetBucketCount() const { return StatisticsDetail::Load(FBucketCount); }
  int32_t GetInside() const { return StatisticsDetail::Load(FInside); }
  int32_t GetShift() const { return StatisticsDetail::Load(FShift); }
  int32_t GetMaxIterations() const { return StatisticsDetail::Load(FMaxIterations); }
  int32_t GetMaxSeen() const { return StatisticsDetail::Load(FMaxSeen); }
  int32_t GetMinSeen() const { return StatisticsDetail::Load(FMinSeen); }
  int32_t GetDone() const { return StatisticsDetail::Load(FDone); }
  int32_t GetTotal() const { return StatisticsDetail::Load(FTotal); }

private:
  friend class TComputeStatistics;

  void ComputeBuckets();

  TRecursiveLock FLock;
  bool FDisabled = false;
  int32_t FComputed = 0;
  int32_t FHistogram[HistogramSize] = {};
  int32_t FBucketCount = 0;
  int32_t FInside = 0;
  int32_t FShift = 0;
  int32_t FMaxIterations = 0;
  int32_t FMaxSeen = 0;
  int32_t FMinSeen = 0;
  int32_t FDone = 0;
  int32_t FTotal = 0;
};

// The millisecond tick count of merges; tests install their own clock.
using TStatisticsTickSource = int32_t (*)();
// Answers the source installed before; nullptr restores the system's.
TStatisticsTickSource SetStatisticsTickSource(TStatisticsTickSource Source);

// The counters of one compute, owned by the thread that runs it.
class TComputeStatistics : public TObject {
public:
  // Counters 0, the last merge now. Layer is not owned.
  explicit TComputeStatistics(TLayerStatistics* Layer);

  void AddPixel(int32_t Iterations);
  void AddSolidPixel();
  void AddGuessedPixel();
  // Counts while the layer's statistics are disabled too.
  void AddCell();
  // A step of a pass (a pixel, the pixels of a block, a cell) that a stop
  // makes the resumed run do from its start again: the pass marks before
  // the step and, stopped, retracts what the step counted since (a pixel
  // counted before the stop cut a later one short), so that every pixel
  // counts once, when it is done for good. The extremes seen stay, as
  // bounds. Up to StepCapacity counts of a step are retracted.
  void Mark();
  void Retract();
  static constexpr int32_t StepCapacity = 8;
  // Merge when the tick count went back or is over 100 ms past the last merge.
  void MergeSoon();
  // Adds the differences since the last merge to the layer, each sum limited
  // to the layer's Total; under the layer's lock.
  void Merge();

  // The network payload (version 0).
  void SaveToStream(TStream& Stream);
  // False, with nothing changed and the stream just after Done, when the
  // payload's Done is below this compute's (an older payload). Otherwise the
  // counters become the payload's, Merge runs and the result is true. A
  // version other than 0 or 1 raises EResumeStateError; a payload that ends
  // early raises the stream's read error; neither changes anything.
  bool LoadFromStream(TStream& Stream);
  // The first payload of a piece: always applied.
  bool LoadFromStreamFirst(TStream& Stream);

  int32_t GetComputed() const { return FComputed; }
  int32_t GetDone() const { return FDone; }
  int32_t GetInside() const { return FInside; }
  int32_t GetMaxSeen() const { return FMaxSeen; }
  int32_t GetMinSeen() const { return FMinSeen; }
  int32_t GetBucket(int32_t Index) const { return FHistogram[Index]; }
  TLayerStatistics* GetLayer() const { return FLayer; }

private:
  int32_t FComputed = 0;
  int32_t FDone = 0;
  int32_t FInside = 0;
  int32_t FMaxSeen = 0;
  int32_t FMinSeen = 0;
  int32_t FHistogram[HistogramSize] = {};
  int32_t FMergedComputed = 0;
  int32_t FMergedDone = 0;
  int32_t FMergedInside = 0;
  int32_t FMergedHistogram[HistogramSize] = {};
  TLayerStatistics* FLayer;
  int32_t FLastMerge;
  // What each count of the step since the last Mark was: a bucket (0 ..),
  // StepInside or StepDone.
  static constexpr int16_t StepInside = -1;
  static constexpr int16_t StepDone = -2;
  void Step(int16_t Kind) {
    if (FStepCount < StepCapacity) FStep[FStepCount++] = Kind;
  }
  int16_t FStep[StepCapacity] = {};
  int32_t FStepCount = 0;
};
