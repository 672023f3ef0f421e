/*
 * Counts finished pixels at two levels. TComputeStatistics counts in its own fields without a
 * lock, and Merge passes what changed since its last merge to the shared TLayerStatistics under
 * that object's lock. Counting triggers a merge once more than 100 ticks have passed, so the last
 * counts need a Merge call to reach the layer. The histogram's bucket width follows from the
 * iteration limit, which has to be set before counting.
 */
#include "engine/FracStatistics.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <mutex>

#include "general/OrvaneShellApi.h"
#include "platform/rtl/Classes.h"

using StatisticsDetail::Load;
using StatisticsDetail::Store;

void RaiseInvalidResumeState() { throw EResumeStateError("Invalid resume state"); }

namespace {

int32_t SystemTicks() { return static_cast<int32_t>(timeGetTime()); }

std::atomic<TStatisticsTickSource> TickSource{&SystemTicks};

int32_t Ticks() { return TickSource.load(std::memory_order_relaxed)(); }

// A + B - C in 64 bits, limited to Limit from above.
int32_t AddLimited(int32_t A, int32_t B, int32_t C, int32_t Limit) {
  return static_cast<int32_t>(std::min<int64_t>(int64_t(A) + B - C, Limit));
}

// The sum that wraps in 32 bits as the counters do.
int32_t WrapAdd(int32_t A, int32_t B, int32_t C) {
  return static_cast<int32_t>(static_cast<uint32_t>(A) + static_cast<uint32_t>(B) - static_cast<uint32_t>(C));
}

int32_t ReadVersion(TStream& Stream) {
  const int32_t Version = Stream.ReadValue<int32_t>();
  if (Version < 0 || Version > 1) RaiseInvalidResumeState();
  return Version;
}

}  // namespace

TStatisticsTickSource SetStatisticsTickSource(TStatisticsTickSource Source) {
  return TickSource.exchange(Source != nullptr ? Source : &SystemTicks);
}

// --- TLayerStatistics -------------------------------------------------------------

void TLayerStatistics::ComputeBuckets() {
  // Finds the smallest shift that brings MaxIterations - 1 below HistogramSize; a bucket then
  // spans 2^Shift iteration counts. A limit of 1 or less gives shift 0 and no buckets.
  const int64_t Top = int64_t(Load(FMaxIterations)) - 1;
  int32_t Shift = 0;
  if (Top > 0)
    while ((Top >> Shift) >= HistogramSize) ++Shift;
  Store(FShift, Shift);
  Store(FBucketCount, Top > 0 ? static_cast<int32_t>(Top >> Shift) : 0);
}

void TLayerStatistics::Reset(int32_t Total, int32_t MaxIterations) {
  std::lock_guard Guard(*this);
  Store(FTotal, Total);
  Store(FMaxIterations, MaxIterations);
  // ClearCounts locks again while this lock is held, so the lock has to be recursive.
  ClearCounts();
  ComputeBuckets();
}

void TLayerStatistics::ClearCounts() {
  std::lock_guard Guard(*this);
  Store(FDone, 0);
  Store(FComputed, 0);
  Store(FInside, 0);
  Store(FMinSeen, 0);
  Store(FMaxSeen, 0);
  for (int32_t& Bucket : FHistogram) Store(Bucket, 0);
}

// Scales the counts in proportion to the new number of done pixels: with 1000 done, 800 computed
// and Done = 250, 800 * 250 / 1000 leaves 200. Shares round down.
void TLayerStatistics::Crop(int32_t Total, int32_t Done) {
  std::lock_guard Guard(*this);
  Total = std::max(Total, 0);
  Done = std::clamp(Done, 0, Total);
  // Read before FDone is overwritten below, because each share divides by the old count.
  const int64_t Old = Load(FDone);
  auto Share = [&](int32_t Count) {
    return Old > 0 ? static_cast<int32_t>(std::max<int64_t>(Count, 0) * Done / Old) : 0;
  };
  Store(FTotal, Total);
  Store(FDone, Done);
  Store(FComputed, Share(FComputed));
  Store(FInside, Share(FInside));
  for (int32_t& Bucket : FHistogram) Store(Bucket, Share(Bucket));
  if (Load(FComputed) == 0) {
    Store(FMinSeen, 0);
    Store(FMaxSeen, 0);
  }
}

double TLayerStatistics::GetProgress() const {
  const int32_t Total = GetTotal();
  return Total <= 0 ? 0.0 : double(GetDone()) / Total;
}

int32_t TLayerStatistics::GetBucket(int32_t Index) const {
  assert(Index >= 0 && Index < HistogramSize && "histogram bucket");
  return Load(FHistogram[Index]);
}

// Inverse of the mapping in AddPixel: with shift 3, bucket 2 starts at (2 << 3) + 1 = 17, and (17
// - 1) >> 3 gives 2 again.
int32_t TLayerStatistics::BucketStart(int32_t Index) const { return (Index << GetShift()) + 1; }

void TLayerStatistics::SaveResumeState(TStream& Stream) {
  int32_t Record[LayerStatisticsRecordSize / 4];
  {
    // Copied under the lock but written after its release, so merges do not wait for the stream.
    std::lock_guard Guard(*this);
    Record[0] = 1;
    Record[1] = FTotal;
    Record[2] = FMaxIterations;
    Record[3] = FDone;
    Record[4] = FComputed;
    Record[5] = FInside;
    Record[6] = FMinSeen;
    Record[7] = FMaxSeen;
    std::memcpy(&Record[8], FHistogram, sizeof FHistogram);
  }
  Stream.WriteBuffer(Record, sizeof Record);
}

void TLayerStatistics::LoadResumeState(TStream& Stream) {
  // All reads come before the first Store, so a stream that fails midway leaves the statistics
  // unchanged. Version 0 holds no seen range; it loads as 0, which means none.
  const int32_t Version = ReadVersion(Stream);
  int32_t Head[5];
  Stream.ReadBuffer(Head, sizeof Head);
  int32_t Seen[2] = {0, 0};
  if (Version == 1) Stream.ReadBuffer(Seen, sizeof Seen);
  int32_t Histogram[HistogramSize];
  Stream.ReadBuffer(Histogram, sizeof Histogram);
  std::lock_guard Guard(*this);
  Store(FTotal, Head[0]);
  Store(FMaxIterations, Head[1]);
  Store(FDone, Head[2]);
  Store(FComputed, Head[3]);
  Store(FInside, Head[4]);
  Store(FMinSeen, Seen[0]);
  Store(FMaxSeen, Seen[1]);
  for (int32_t I = 0; I < HistogramSize; ++I) Store(FHistogram[I], Histogram[I]);
  // Shift and bucket count are not in the record; they are derived from the FMaxIterations just
  // stored.
  ComputeBuckets();
}

// --- TComputeStatistics -----------------------------------------------------------

TComputeStatistics::TComputeStatistics(TLayerStatistics* Layer) : FLayer(Layer), FLastMerge(Ticks()) {}

void TComputeStatistics::AddPixel(int32_t Iterations) {
  if (FLayer->GetDisabled()) return;
  ++FDone;
  ++FComputed;
  if (Iterations < FLayer->GetMaxIterations()) {
    FMaxSeen = std::max(FMaxSeen, Iterations);
    if (FMinSeen == 0 || FMinSeen > Iterations) FMinSeen = Iterations;
    // Below MaxIterations the bucket is at most BucketCount; the limit only
    // guards against a Reset running at the same moment.
    const int32_t Bucket = std::min((Iterations > 0 ? Iterations - 1 : 0) >> FLayer->GetShift(), HistogramSize - 1);
    ++FHistogram[Bucket];
    Step(static_cast<int16_t>(Bucket));
  } else {
    ++FInside;
    Step(StepInside);
  }
  MergeSoon();
}

void TComputeStatistics::AddSolidPixel() {
  if (FLayer->GetDisabled()) return;
  ++FDone;
  Step(StepDone);
  MergeSoon();
}

void TComputeStatistics::AddGuessedPixel() {
  if (FLayer->GetDisabled()) return;
  ++FDone;
  Step(StepDone);
}

void TComputeStatistics::AddCell() {
  ++FDone;
  Step(StepDone);
  MergeSoon();
}

void TComputeStatistics::Mark() { FStepCount = 0; }

// Undoes the steps listed since Mark. A StepDone entry raised FDone alone; the others also raised
// FComputed and either FInside or one bucket.
void TComputeStatistics::Retract() {
  // A merge since the mark makes the next one add a negative difference.
  for (int32_t I = 0; I < FStepCount; ++I) {
    const int16_t Kind = FStep[I];
    --FDone;
    if (Kind == StepDone) continue;
    --FComputed;
    if (Kind == StepInside)
      --FInside;
    else
      --FHistogram[Kind];
  }
  FStepCount = 0;
}

void TComputeStatistics::MergeSoon() {
  const int32_t Now = Ticks();
  // Now drops below FLastMerge when the signed tick count wraps to negative. Without the first
  // test, merging would stop until the ticks caught up again.
  if (Now < FLastMerge || int64_t(Now) - FLastMerge > 100) Merge();
}

// Adds differences, not totals: with FDone 120 and FMergedDone 100 the layer gains 20, and a
// repeated merge adds nothing. This lets several counters share one layer. After a Retract to 95
// the difference is -5.
void TComputeStatistics::Merge() {
  TLayerStatistics& L = *FLayer;
  {
    std::lock_guard Guard(L);
    const int32_t Total = L.GetTotal();
    Store(L.FDone, AddLimited(L.FDone, FDone, FMergedDone, Total));
    Store(L.FComputed, AddLimited(L.FComputed, FComputed, FMergedComputed, Total));
    Store(L.FInside, AddLimited(L.FInside, FInside, FMergedInside, Total));
    FMergedDone = FDone;
    FMergedComputed = FComputed;
    FMergedInside = FInside;
    if (FMinSeen > 0 && (L.FMinSeen == 0 || L.FMinSeen > FMinSeen)) Store(L.FMinSeen, FMinSeen);
    if (FMaxSeen > L.FMaxSeen) Store(L.FMaxSeen, FMaxSeen);
    const int32_t Buckets = std::clamp(L.FBucketCount, 0, HistogramSize);
    for (int32_t I = 0; I < Buckets; ++I) {
      Store(L.FHistogram[I], WrapAdd(L.FHistogram[I], FHistogram[I], FMergedHistogram[I]));
      FMergedHistogram[I] = FHistogram[I];
    }
  }
  FLastMerge = Ticks();
}

void TComputeStatistics::SaveToStream(TStream& Stream) {
  int32_t Payload[ComputeStatisticsPayloadSize / 4];
  Payload[0] = 0;
  Payload[1] = FDone;
  Payload[2] = FComputed;
  Payload[3] = FInside;
  Payload[4] = FMinSeen;
  Payload[5] = FMaxSeen;
  std::memcpy(&Payload[6], FHistogram, sizeof FHistogram);
  Stream.WriteBuffer(Payload, sizeof Payload);
}

// Returns false for a state with fewer done pixels than already counted, leaving the rest of the
// payload unread. Counters are replaced only after all reads succeed, so a failed read changes
// nothing.
bool TComputeStatistics::LoadFromStream(TStream& Stream) {
  ReadVersion(Stream);
  const int32_t Done = Stream.ReadValue<int32_t>();
  if (Done < FDone) return false;
  int32_t Counters[4];
  Stream.ReadBuffer(Counters, sizeof Counters);
  int32_t Histogram[HistogramSize];
  Stream.ReadBuffer(Histogram, sizeof Histogram);
  FDone = Done;
  FComputed = Counters[0];
  FInside = Counters[1];
  FMinSeen = Counters[2];
  FMaxSeen = Counters[3];
  std::memcpy(FHistogram, Histogram, sizeof Histogram);
  Merge();
  return true;
}

// Clearing FDone lets a state with fewer done pixels replace the current one: if 50 were merged
// and 20 are loaded, Merge takes 30 off the layer. A throw restores the old count.
bool TComputeStatistics::LoadFromStreamFirst(TStream& Stream) {
  const int32_t Done = FDone;
  FDone = 0;
  try {
    return LoadFromStream(Stream);
  } catch (...) {
    FDone = Done;
    throw;
  }
}
