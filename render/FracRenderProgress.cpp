/*
 * Works out how far a render job has come, for progress displays. The calculation runs from layer
 * to block to frame to job: LayerProgress feeds FrameProgress, which switches to PostProgress in
 * the post phase, and GetDoneUnlocked scales the result to the units of GetTotal. The inner
 * methods return fractions, and FBlockCalculated divides the layers between the block phase and
 * the post phase.
 */
#include "render/FracRender.h"

#include <cmath>

#include "entries/CompEntriesCollections.h"
#include "fractal/FracLayer.h"

// How far a job has come. A frame counts its blocks by their share of the
// rows (the first block with the row above the image), each block its layers
// and anti-aliasing passes, and the post phase its part PostShare.

int64_t TRenderEngine::GetTotal() {
  // Widened to 64 bits before multiplying, as the product can exceed 32: 640 x 480 with 10 frames
  // gives 641 * 481 * 10 = 3,083,210.
  return (static_cast<int64_t>(FWidth) + 1) * (static_cast<int64_t>(FHeight) + 1) *
         (static_cast<int64_t>(FLastFrame) - FFirstFrame + 1);
}

bool TRenderEngine::IsCalculating() {
  const TRenderStatus Status = GetStatus();
  // A paused job that can resume counts as calculating, so its progress does not fall to 0.
  return Status == rsCalculating || (Status == rsIdle && GetResumeStatus() == rrResumable);
}

double TRenderEngine::LayerProgress(int32_t Item) {
  TLayer* Layer = LayerAt(Item);
  if (Layer == nullptr) return 0;
  const double P = Layer->GetStatistics().GetProgress();
  if (FAntiAliasing->GetDepth() <= 0) return P;
  // W is the weight of the anti-aliasing pass against 1 for the first pass. With a threshold, 2x2
  // and depth 2 it is 0.75 * 2 * 2 = 3, so the first pass fills 0 to 25% and the second 25 to
  // 100%.
  double W = FAntiAliasing->GetThreshold() > 0 ? 0.75 : 1;
  const double Size = FAntiAliasing->GetSubdivisions() == aa2x2 ? 2 : 3;
  for (int32_t I = 0; I < FAntiAliasing->GetDepth(); ++I) W *= Size;
  return FAntiAliasPass.load() ? (W * P + 1) / (W + 1) : P / (W + 1);
}

double TRenderEngine::PostProgress() {
  const int32_t Count = ItemCount();
  if (Count == 0) return 0;
  // Read once, so that the whole sum uses the same item even if the job moves on meanwhile.
  const int32_t Current = FCurrentItem;
  double Share = 0;
  double BlurProgress = 0;
  if (MotionBlurApplies() && FPostShare > 0) {
    // Motion blur gets a tenth of the whole frame, expressed here as a part of the post phase:
    // with FPostShare 0.4 it is 0.25, and 0.25 * 0.4 = 0.1.
    Share = 0.1 / FPostShare;
    BlurProgress =
        (Current + (FPostAction.load() == rppMotionBlur ? FMotionBlurProgress * 0.0001 : 0)) / Count;
  }
  double Sum = 0;
  int32_t N = 0;
  for (int32_t I = 0; I < Count && I < static_cast<int32_t>(FBlockCalculated.size()); ++I) {
    TLayer* Layer = LayerAt(I);
    // Layers calculated block by block were already counted in the block phase of FrameProgress.
    if (Layer == nullptr || FBlockCalculated[I]) continue;
    ++N;
    if (I < Current)
      Sum += 1;
    else if (I == Current)
      Sum += FPostAction.load() == rppMotionBlur ? 1 : Layer->GetStatistics().GetProgress();
  }
  // Without layers to calculate here, N is 0 and the blur alone makes up the progress, which also
  // avoids a division by zero.
  const double P = N > 0 ? Sum / N * (1 - Share) + Share * BlurProgress : BlurProgress;
  // Merging has the last 2%: a merge progress of 10000 adds 0.02 to the 0.98 of the layers and
  // blur.
  return FMergeProgress * 0.000002 + P * 0.98;
}

double TRenderEngine::FrameProgress() {
  if (FPostPhase.load()) return PostProgress() * FPostShare + (1 - FPostShare);
  if (FBlockCount <= 0 || FHeight <= 0) return 0;
  const int32_t Block = std::clamp(FCurrentBlock.load(), 0, FBlockCount - 1);
  const double Rows = FHeight + 1.0;
  double Share;
  double Base;
  if (Block == 0) {
    // The extra row belongs to block 0. With height 479 and 100 rows per block it covers 101/480
    // of the frame, which is exactly the base of block 1.
    Share = (FRowsPerBlock + 1) / Rows;
    Base = 0;
  } else {
    Share = BlockRows(Block) / Rows;
    Base = (static_cast<double>(Block) * FRowsPerBlock + 1) / Rows;
  }
  const int32_t Current = FCurrentItem;
  double Sum = 0;
  int32_t N = 0;
  // The size check keeps the index valid if FBlockCalculated holds fewer entries than there are
  // items.
  for (int32_t I = 0; I < ItemCount() && I < static_cast<int32_t>(FBlockCalculated.size()); ++I) {
    if (LayerAt(I) == nullptr || !FBlockCalculated[I]) continue;
    ++N;
    if (I < Current)
      Sum += 1;
    else if (I == Current)
      Sum += LayerProgress(I);
  }
  const double B = N > 0 ? Sum / N : 0;
  // The block phase ends at 1 - FPostShare, where the post phase takes over.
  return (1 - FPostShare) * (B * Share + Base);
}

int64_t TRenderEngine::GetDone() {
  std::lock_guard Guard(FLock);
  return GetDoneUnlocked();
}

// For callers that already hold FLock; others use GetDone.
int64_t TRenderEngine::GetDoneUnlocked() {
  const int64_t Total = GetTotal();
  if (IsCalculating()) {
    const int32_t Frames = FLastFrame - FFirstFrame + 1;
    if (Frames <= 0) return 0;
    // With frames 1 to 10, frame 3 half done gives (3 + 0.5 - 1) / 10, a quarter of the total.
    return static_cast<int64_t>(static_cast<double>(Total) * (FCurrentFrame + FrameProgress() - FFirstFrame) /
                                Frames);
  }
  const TRenderStatus Status = GetStatus();
  if (Status == rsSaving || Status == rsFinished || (Status == rsIdle && GetResumeStatus() == rrCalculated))
    return Total;
  return 0;
}

int32_t TRenderEngine::GetProgressPosition() {
  switch (GetStatus()) {
    case rsLoading:
      return FLoadProgress;
    case rsSaving:
      return FSaveProgress;
    default:
      return FTimer->GetPercentDone();
  }
}

std::string TRenderEngine::GetFrameText() {
  std::lock_guard Guard(FLock);
  if (!FOptions.Contains(roIsAnimation) || !IsCalculating()) return std::string();
  const std::string Progress = FSavingFrame.load() ? std::string("Saving") : Format("%.1f%%", {FrameProgress() * 100});
  return Format("Frame %d/%d (%s)", {FCurrentFrame - FFirstFrame + 1, FLastFrame - FFirstFrame + 1, Progress});
}

int32_t TRenderEngine::GetEntryCount() {
  // 0 means not counted yet, so the text is parsed once and the count kept; a text whose count is
  // 0 is parsed again on each call.
  if (FEntryCount.load() == 0) {
    std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(FParameterText);
    int32_t Count = 0;
    for (int32_t I = 0; I < Reader->GetCount(); ++I)
      if (Reader->GetEntry(I)->GetName().find(':') == std::string::npos) ++Count;
    FEntryCount = Count;
  }
  return FEntryCount;
}
