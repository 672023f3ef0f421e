#include "engine/FracUpdate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/FracComputeRects.h"
#include "engine/FracComputeRows.h"
#include "engine/FracLayerImage.h"
#include "engine/FracMergeEngine.h"
#include "fractal/FracLayerParts.h"
#include "general/CommonUtils.h"
#include "general/GenUtils.h"
#include "general/OrvaneShellApi.h"
#include "general/OrvaneWinApi.h"

namespace {

uint32_t UpdateSystemTicks() { return timeGetTime(); }

void SystemCounter(int64_t& Count, int64_t& Frequency) {
  QueryPerformanceCounter(Count);
  QueryPerformanceFrequency(Frequency);
}

std::atomic<TUpdateTickSource> UpdateTickSource{&UpdateSystemTicks};
std::atomic<TUpdateCounterSource> CounterSource{&SystemCounter};

uint32_t UpdateTicks() { return UpdateTickSource.load()(); }

// The rectangle inside (0, 0, Width, Height); all zeros when nothing of it
// is.
TRect ClipRect(const TRect& R, int32_t Width, int32_t Height) {
  const TRect C{std::max(R.Left, 0), std::max(R.Top, 0), std::min(R.Right, Width), std::min(R.Bottom, Height)};
  if (C.Right <= C.Left || C.Bottom <= C.Top) return TRect{};
  return C;
}

// Whether Count pixels from (X, Y) lie inside the image.
bool SpanInside(const TLayerImage& Image, int64_t X, int64_t Y, int64_t Count) {
  return Image.GetPixels() != nullptr && X >= 0 && Y >= 0 && Count >= 0 && X + Count <= Image.GetWidth() &&
         Y < Image.GetHeight();
}

}  // namespace

TUpdateTickSource SetUpdateTickSource(TUpdateTickSource Source) {
  return UpdateTickSource.exchange(Source != nullptr ? Source : &UpdateSystemTicks);
}

TUpdateCounterSource SetUpdateCounterSource(TUpdateCounterSource Source) {
  return CounterSource.exchange(Source != nullptr ? Source : &SystemCounter);
}

// --- preview bitmap

TAlphaColor TFractalPreviewBitmap::GetSourcePixel(int32_t X, int32_t Y) { return FSource->GetPixel(X, Y); }

void TFractalPreviewBitmap::GetSourceSize(int32_t& Width, int32_t& Height) {
  Width = FSource->GetWidth();
  Height = FSource->GetHeight();
}

// Installs a row source in the display engine for one merge and clears it
// again, also when the merge raises.
class TUpdateManager::TRowSourceScope {
public:
  TRowSourceScope(TUpdateManager& Manager, const TReadLayerRowEvent& Source) : FEngine(*Manager.FMergeEngine) {
    FEngine.OnReadLayerRow = Source;
  }
  ~TRowSourceScope() { FEngine.OnReadLayerRow = TReadLayerRowEvent(); }
  TRowSourceScope(const TRowSourceScope&) = delete;
  TRowSourceScope& operator=(const TRowSourceScope&) = delete;

private:
  TFractalMergeEngine& FEngine;
};

// --- construction

TUpdateManager::TUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers, TDirectBitmap* DisplayBitmap)
    : TCommonThread(false), FDisplayBitmap(DisplayBitmap), FLayers(Layers), FUpdateRects(UpdateRects) {
  FWidth = DisplayBitmap->GetWidth();
  FHeight = DisplayBitmap->GetHeight();
  FMergeEngine = std::make_unique<TFractalMergeEngine>();
  FMergeEngine->SetRowWidth(FWidth);
  FCorners = std::make_unique<TAnimatedCorners>(FWidth > 0 && FHeight > 0 ? double(FWidth) / FHeight : 1.0);
  FCorners->OnChange = TNotifyEvent(this, &TUpdateManager::CornersChanged);
  FPreviewBitmap = std::make_unique<TFractalPreviewBitmap>(DisplayBitmap);
  FWakeEvent = std::make_unique<TCommonEvent>(etAutoReset);
  FIdleEvent = std::make_unique<TCommonEvent>(etManualReset);
  FIntervalTimer = std::make_unique<TIntervalTimer>([] { return UpdateTicks(); });
  // The thumbnail has its size from the start, not only after a resize.
  ResizePreview();
  SetPriority(tpLower);
}

TUpdateManager::~TUpdateManager() {
  // No frame after this.
  FZoomTimer.reset();
  // The thread uses every member: it ends before any of them goes.
  StopThread();
  FCorners->OnChange = TNotifyEvent();
}

void TUpdateManager::Terminate() {
  TCommonThread::Terminate();
  if (FWakeEvent) FWakeEvent->SetEvent();
}

// --- the thread

void TUpdateManager::Execute() {
  while (!GetTerminated()) {
    try {
      FIdleEvent->SetEvent();
      TWaitResult Wait;
      for (;;) {
        Wait = FWakeEvent->WaitFor(FRunningCalculations.load() > 0 ? 300 : TEvent::Infinite);
        if (GetTerminated()) return;
        if (FPauseCount.load() == 0) break;
      }
      FIdleEvent->ResetEvent();
      if (FPauseCount.load() > 0) continue;

      const bool PreviewMode = QueryPreviewMode();
      if (PreviewMode) FreezePreview();
      const bool TimedOut = Wait == wrTimeout;
      int32_t Requested = 1;
      if (FRectsPending.compare_exchange_strong(Requested, 2) || TimedOut) {
        // Back from 2 to 0 also when the merge raises, so the display can
        // still become idle.
        struct TRectsDone {
          std::atomic<int32_t>& Pending;
          ~TRectsDone() {
            int32_t Running = 2;
            Pending.compare_exchange_strong(Running, 0);
          }
        } Done{FRectsPending};
        MergeChangedRects();
      }
      Requested = 1;
      if (!TimedOut && FUpdatePending.compare_exchange_strong(Requested, 2)) MergeWholeImage();
      if (FCorners->IsIdentity() && !PreviewMode) FPreviewState.store(0);
    } catch (const std::exception& E) {
      ReportThreadException(E);
    }
  }
}

// --- requests

void TUpdateManager::RequestUpdate() {
  FUpdatePending.exchange(1);
  if (FPauseCount.load() == 0) FWakeEvent->SetEvent();
}

void TUpdateManager::BeginCalculation() {
  std::lock_guard Guard(FPauseLock);
  if (++FRunningCalculations == 1) FWakeEvent->SetEvent();
}

void TUpdateManager::EndCalculation() {
  {
    std::lock_guard Guard(FPauseLock);
    --FRunningCalculations;
  }
  FRectsPending.exchange(1);
  FWakeEvent->SetEvent();
}

bool TUpdateManager::IsIdle() const {
  return FRunningCalculations.load() == 0 && FRectsPending.load() == 0 && FUpdatePending.load() == 0;
}

void TUpdateManager::MarkUpdateDone() {
  int32_t Running = 2;
  FUpdatePending.compare_exchange_strong(Running, 0);
}

void TUpdateManager::RequestAfterPause() { FUpdatePending.store(1); }

void TUpdateManager::PauseUpdates() {
  if (FPauseCount++ != 0) return;
  FAbort.store(true);
  SetPriority(tpHigher);
  FIdleEvent->WaitFor();
  FAbort.store(GetTerminated());
  SetPriority(tpLower);
}

void TUpdateManager::ResumeUpdates() {
  if (FPauseCount.load() <= 0) return;
  if (--FPauseCount == 0) FWakeEvent->SetEvent();
}

void TUpdateManager::SetSize(int32_t W, int32_t H) {
  if (W == FWidth && H == FHeight) return;
  // The frames of a zoom are drawn for the old size.
  FinishAnimation();
  const TUpdatesPause Pause(*this);
  FWidth = W;
  FHeight = H;
  FMergeEngine->SetRowWidth(W);
  FCorners->SetAspect(H > 0 ? double(W) / H : 1.0);
  FCorners->Reset();
  FUpdatePending.exchange(0);
  ResizePreview();
  ResizeMergeBitmap();
}

void TUpdateManager::SetPixelsPerInch(int32_t Value) {
  if (Value == FPixelsPerInch) return;
  FPixelsPerInch = Value;
  ResizePreview();
}

// --- the walks over the layer tree

void TUpdateManager::WalkLayers(ILayerEnumerator& Enumerator) {
  if (FLayers == nullptr) return;
  for (int32_t I = 0; I < FLayers->GetCount(); ++I) FLayers->GetItem(I)->Accept(Enumerator);
}

bool TUpdateManager::QueryPreviewMode() {
  bool Result = false;
  TLayerQueryPreviewMode Query(Result);
  WalkLayers(Query);
  return Result;
}

bool TUpdateManager::FirstLayerSize(int32_t& Width, int32_t& Height) const {
  if (FLayers == nullptr || FLayers->GetCount() == 0) return false;
  const TLayerItem* First = FLayers->GetItem(0);
  Width = First->GetWidth();
  Height = First->GetHeight();
  return true;
}

// --- virtual operations

void TUpdateManager::RefreshPreview() { FPreviewBitmap->UpdatePreview(); }

bool TUpdateManager::CanAnimateZoom() {
  const TZoomAnimationSettings Settings = GetZoomAnimationSettings();
  bool Allowed = Settings.Animation == animAlways ||
                 (Settings.Animation == animSingleLayer && FLayers != nullptr && FLayers->GetCount() == 1);
  if (Allowed && Settings.LimitSize) Allowed = FWidth <= Settings.MaxWidth && FHeight <= Settings.MaxHeight;
  return Allowed;
}

void TUpdateManager::MergeAll() { AnimatedUpdate(uaUpdateFast); }

void TUpdateManager::MergeChangedRects() {
  if (FUpdateRects == nullptr) return;
  std::unique_ptr<TRect[]> Rects;
  int32_t Count = 0;
  FUpdateRects->TakeRects(Rects, Count);
  for (int32_t I = 0; I < Count; ++I) MergeRect(Rects[I]);
}

void TUpdateManager::MergeWholeImage() { MergeRect(Rect(0, 0, FWidth, FHeight)); }

void TUpdateManager::ResizeMergeBitmap() { FDisplayBitmap->SetSize(FWidth, FHeight); }

void TUpdateManager::BeforeItemChange(TLayerItem* /*Item*/) {}

// --- merging

void TUpdateManager::MergeRect(const TRect& Rect) {
  std::lock_guard Guard(FMergeLock);
  int32_t LayerWidth, LayerHeight;
  if (!FirstLayerSize(LayerWidth, LayerHeight)) {
    // Nothing to draw, but the request is done, so that the display can
    // become idle over an empty document.
    MarkUpdateDone();
    return;
  }
  if (FDisplayBitmap->GetWidth() != LayerWidth || FDisplayBitmap->GetHeight() != LayerHeight) {
    AnimatedUpdate(uaUpdate);
    return;
  }
  if (!FCorners->IsIdentity()) {
    if (MeasureMergeSpeed()) {
      AnimatedUpdate(uaUpdateFast);
      if (FUpdatePending.load() != 1) AnimatedUpdate(uaRefine);
    } else {
      AnimatedUpdate(uaUpdate);
    }
    return;
  }

  TRowSourceScope Source(*this, TReadLayerRowEvent(this, &TUpdateManager::ReadLayerRowDirect));
  FIntervalTimer->Reset();
  uint32_t NextReport = 250;
  const TRect R = ClipRect(Rect, FWidth, FHeight);
  TMergeOptions Options;
  Options.Include(moUseMaskOnly);
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
    void* Row = nullptr;
    FMergeEngine->MergeItems(*FLayers, R.Left, Y, R.Width(), Row, mbBlocks, Options);
    FDisplayBitmap->WritePixels(R.Left, Y, R.Width(), static_cast<const TAlphaColor*>(Row));
    if (FAbort.load()) {
      RequestAfterPause();
      return;
    }
    if (FUpdatePending.load() == 1 && NextReport > 250) return;
    if (FIntervalTimer->Elapsed() > NextReport) {
      // A rectangle of one row has no divisor: it reports 0.
      const int32_t Span = R.Bottom - 1 - R.Top;
      if (OnProgress) OnProgress(this, Span > 0 ? int32_t(int64_t(100) * (Y - R.Top) / Span) : 0);
      NextReport += 250;
    }
  }
  MarkUpdateDone();
  if (OnRectUpdated) OnRectUpdated(this, R);
}

bool TUpdateManager::MeasureMergeSpeed() {
  const TUpdateCounterSource Counter = CounterSource.load();
  int64_t Start = 0, End = 0, Frequency = 0;
  Counter(Start, Frequency);
  FIntervalTimer->Reset();
  if (FHeight > 0) {
    TRowSourceScope Source(*this, TReadLayerRowEvent(this, &TUpdateManager::ReadLayerRowDirect));
    TMergeOptions Options;
    Options.Include(moUseMaskOnly);
    Options.Include(moEditable);
    void* Row = nullptr;
    FMergeEngine->MergeItems(*FLayers, 0, FHeight / 2, FWidth, Row, mbBlocks, Options);
  }
  Counter(End, Frequency);
  if (Frequency <= 0) return true;
  return double(FHeight) * double(End - Start) / double(Frequency) > 0.2;
}

void TUpdateManager::MergeScanLine(int32_t Y, void* Dest, TMergeBackgroundMode Background) {
  std::lock_guard Guard(FMergeLock);
  int32_t LayerWidth = 0, LayerHeight = 0;
  const bool Half = FirstLayerSize(LayerWidth, LayerHeight) && int64_t(LayerWidth) == 2 * int64_t(FWidth) &&
                    int64_t(LayerHeight) == 2 * int64_t(FHeight);
  // Without layers the merge of the empty list gives the background.
  TRowSourceScope Source(*this, Half ? TReadLayerRowEvent(this, &TUpdateManager::ReadLayerRowHalf)
                                     : TReadLayerRowEvent(this, &TUpdateManager::ReadLayerRowDirect));
  if (FWidth <= 0 || FLayers == nullptr) return;
  void* Row = nullptr;
  FMergeEngine->MergeItems(*FLayers, 0, Y, FWidth, Row, Background, TMergeOptions());
  if (Background == mbTransparent)
    std::memcpy(Dest, Row, size_t(FWidth) * sizeof(TAlphaColor));
  else
    PackPixels24(static_cast<const TAlphaColor*>(Row), Dest, FWidth);
}

// --- row sources

void TUpdateManager::ReadLayerRowDirect(TFractalMergeEngine* /*Engine*/, TLayerItem* Item, int32_t X, int32_t Y,
                                        int32_t Count, TAlphaColor* Row, TMergeOptions /*Options*/) {
  auto* Layer = dynamic_cast<ILayer*>(Item);
  if (Layer == nullptr || Count <= 0) return;
  TLayerImage& Image = Layer->GetImage();
  std::lock_guard Guard(Image);
  // A layer that has not taken the display's size yet reads as transparent.
  if (!SpanInside(Image, X, Y, Count)) {
    std::fill(Row, Row + Count, TAlphaColor(0));
    return;
  }
  switch (Image.GetFormat()) {
    case lfColor: std::memcpy(Row, Image.GetPixelPtr(X, Y), size_t(Count) * sizeof(TAlphaColor)); break;
    case lfIndex:
      ConvertIndexRow(reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(X, Y)), Row, Count, ColorTableOf(Image));
      break;
    case lfFloatColor:
      for (int32_t I = 0; I < Count; ++I) Row[I] = Image.GetPixelColor(X + I, Y);
      break;
  }
}

void TUpdateManager::ReadLayerRowHalf(TFractalMergeEngine* /*Engine*/, TLayerItem* Item, int32_t X, int32_t Y,
                                      int32_t Count, TAlphaColor* Row, TMergeOptions /*Options*/) {
  auto* Layer = dynamic_cast<ILayer*>(Item);
  if (Layer == nullptr || Count <= 0) return;
  TLayerImage& Image = Layer->GetImage();
  std::lock_guard Guard(Image);
  const int64_t X2 = 2 * int64_t(X), Y2 = 2 * int64_t(Y);
  if (!SpanInside(Image, X2, Y2 + 1, 2 * int64_t(Count))) {
    std::fill(Row, Row + Count, TAlphaColor(0));
    return;
  }
  const int32_t SX = int32_t(X2), SY = int32_t(Y2);
  switch (Image.GetFormat()) {
    case lfColor:
      AverageColorRows(reinterpret_cast<const TAlphaColor*>(Image.GetPixelPtr(SX, SY)),
                       reinterpret_cast<const TAlphaColor*>(Image.GetPixelPtr(SX, SY + 1)), Row, Count);
      break;
    case lfIndex:
      AverageIndexRows(reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(SX, SY)),
                       reinterpret_cast<const uint16_t*>(Image.GetPixelPtr(SX, SY + 1)), Row, Count,
                       ColorTableOf(Image));
      break;
    case lfFloatColor:
      for (int32_t I = 0; I < Count; ++I)
        Row[I] = AverageFourColors(Image.GetPixelColor(SX + 2 * I, SY), Image.GetPixelColor(SX + 2 * I + 1, SY),
                                   Image.GetPixelColor(SX + 2 * I, SY + 1),
                                   Image.GetPixelColor(SX + 2 * I + 1, SY + 1));
      break;
  }
}

void TUpdateManager::ReadLayerRowAnimated(TFractalMergeEngine* /*Engine*/, TLayerItem* Item, int32_t /*X*/,
                                          int32_t Y, int32_t /*Count*/, TAlphaColor* Row, TMergeOptions Options) {
  auto* Layer = dynamic_cast<ILayer*>(Item);
  if (Layer == nullptr) return;
  std::lock_guard Guard(Layer->GetImage());
  const bool Transform = TransformsAllLayers() || (Item->GetEditable() && Options.Contains(moEditable));
  DrawTransformedRow(*Layer, Y, Row, FAnimationAction, Transform);
}

// --- drawing through the corners

void TUpdateManager::ComputeTransformQuad(double Scale) {
  int32_t LayerWidth = 0, LayerHeight = 0;
  FirstLayerSize(LayerWidth, LayerHeight);
  ProjectCorners(*FCorners, FWidth, FHeight, LayerWidth, LayerHeight, Scale, FQuad);
  SortQuadCorners(FQuad);
}

void TUpdateManager::DrawTransformedRow(ILayer& Layer, int32_t Y, void* Dest, TAnimatedUpdateAction Action,
                                        bool Transform) {
  const TLayerImage& Image = Layer.GetImage();
  TTransformTarget Target{FQuad, FWidth, FHeight};
  if (Action == uaUpdateIndex) Target.Width = Image.GetWidth(), Target.Height = Image.GetHeight();
  DrawImageRow(Target, Image, Y, Dest, Action, Transform);
}

void TUpdateManager::AnimatedUpdate(TAnimatedUpdateAction Action, ILayer* Layer) {
  // Holds the merge lock also when called from the main thread during a
  // zoom, so that an export merging rows meanwhile never shares the engine.
  std::lock_guard Guard(FMergeLock);
  int32_t LayerWidth = 0, LayerHeight = 0;
  if (!FirstLayerSize(LayerWidth, LayerHeight) || (Action == uaUpdateIndex && Layer == nullptr)) {
    MarkUpdateDone();
    return;
  }
  double Scale = 1;
  if (Action == uaUpdateIndex && FWidth > 0) Scale = std::max(1, Layer->GetItem().GetWidth() / FWidth);
  ComputeTransformQuad(Scale);
  FAnimationAction = Action;

  if (Action == uaUpdateIndex) {
    TLayerImage& Image = Layer->GetImage();
    const int32_t W = Image.GetWidth(), H = Image.GetHeight();
    const size_t RowBytes = size_t(std::max(W, 0)) * size_t(Image.GetBytesPerPixel());
    if (W > 0 && H > 0 && Image.GetPixels() != nullptr) {
      std::vector<uint8_t> Buffer(RowBytes * size_t(H) + 16);
      for (int32_t Y = 0; Y < H; ++Y) DrawTransformedRow(*Layer, Y, Buffer.data() + RowBytes * Y, uaUpdateIndex, true);
      std::memcpy(Image.GetPixels(), Buffer.data(), RowBytes * size_t(H));
    }
  } else {
    TRowSourceScope Source(*this, TReadLayerRowEvent(this, &TUpdateManager::ReadLayerRowAnimated));
    TMergeOptions Options;
    Options.Include(moUseMaskOnly);
    Options.Include(moEditable);
    if (Action == uaUpdateFast) Options.Include(moFast);
    const int32_t Step = Action == uaUpdateFast ? 2 : 1;
    for (int32_t Y = 0; Y < FHeight; Y += Step) {
      void* Row = nullptr;
      FMergeEngine->MergeItems(*FLayers, 0, Y, FWidth, Row, mbBlocks, Options);
      if (Action == uaUpdateFast)
        FDisplayBitmap->WritePixelsDoubled(0, Y, FWidth / 2, static_cast<const TAlphaColor*>(Row));
      else
        FDisplayBitmap->WritePixels(0, Y, FWidth, static_cast<const TAlphaColor*>(Row));
      if (FAbort.load()) {
        RequestAfterPause();
        return;
      }
      if (Action == uaRefine && FUpdatePending.load() == 1) return;
    }
  }
  MarkUpdateDone();
  if (Action != uaUpdateIndex && OnRectUpdated) OnRectUpdated(this, Rect(0, 0, FWidth, FHeight));
}

void TUpdateManager::UpdateIndexes() {
  if (OnUpdateIndexes) OnUpdateIndexes(this);
  TUpdateIndexAction Action(*this);
  WalkLayers(Action);
}

namespace {

// Whether every layer follows the corners (the editable ones move, the
// others stay where they are).
class TEveryLayerEditable : public TLayerEnumerator {
public:
  explicit TEveryLayerEditable(bool& Result) : FResult(Result) {}
  void VisitLayer(ILayer& Layer) override {
    if (!Layer.GetItem().GetEditable()) FResult = false;
  }

private:
  bool& FResult;
};

// Ticks of the frame timer: about sixty frames a second.
constexpr uint32_t ZoomFrameInterval = 15;

}  // namespace

bool TUpdateManager::CanAnimateInFrames() {
  if (GetWindowingService(&TWindowingServices::CreateTimer) == nullptr || FWidth <= 0 || FHeight <= 0) return false;
  // The frames move the picture as it stood, every layer in it.
  bool Every = true;
  if (!TransformsAllLayers()) {
    TEveryLayerEditable Query(Every);
    WalkLayers(Query);
  }
  return Every;
}

bool TUpdateManager::DrawsThroughCorners() { return false; }

void TUpdateManager::AnimateTo(const TAnimatedCorners& Target, bool Animate) {
  if (OnBeforeAnimate) OnBeforeAnimate(this);
  bool Editable = false;
  {
    FracLayerGroups::TLayerQueryEditable Query(Editable);
    WalkLayers(Query);
  }
  const bool Animated = Animate && Editable && CanAnimateZoom();
  if (Animated && CanAnimateInFrames()) {
    AnimateInFrames(Target);
    return;
  }
  FinishAnimation();
  const TUpdatesPause Pause(*this);
  if (Animated) {
    TZoomAnimationPath Path;
    const std::unique_ptr<TAnimatedCorners> Start = TAnimatedCorners::CreateCopy(*FCorners);
    Start->Reset();
    uint32_t Now = UpdateTicks();
    Path.Begin(*Start, Target, Now, GetZoomAnimationSettings().Duration);
    do {
      Now = UpdateTicks();
      Path.CornersAt(Now, *FCorners);
      MergeAll();
    } while (!Path.Finished(Now));
  } else {
    FCorners->Assign(Target);
  }
  UpdateIndexes();
  FCorners->Reset();
  MergeWholeImage();
}

void TUpdateManager::AnimateInFrames(const TAnimatedCorners& Target) {
  const uint32_t Now = UpdateTicks();
  const bool Through = DrawsThroughCorners();
  std::unique_ptr<TAnimatedCorners> Stand = TAnimatedCorners::CreateCopy(*FCorners);
  if (FZoomTarget == nullptr) {
    // The frames own the display until the end: the thread merges nothing
    // meanwhile (its requests wait for the resume).
    PauseUpdates();
    try {
      if (!Through) {
        FZoomSource = std::make_unique<TDirectBitmap>();
        FZoomSource->Assign(*FDisplayBitmap);
      }
    } catch (...) {
      FZoomSource.reset();
      ResumeUpdates();
      throw;
    }
    FZoomSourceCorners = TAnimatedCorners::CreateCopy(*FCorners);
    FZoomTarget = TAnimatedCorners::CreateCopy(Target);
    FZoomDrawn = Rect(0, 0, FWidth, FHeight);
  } else {
    // A zoom during a zoom: the picture goes on from the frame on the
    // screen; Target is relative to the view the running zoom gave the
    // document.
    FZoomPath.CornersAt(Now, *Stand);
    ComposeCorners(*FZoomTarget, Target, *FZoomTarget);
  }
  // Begun a frame ago: the first frame shows at once, before the rest of
  // the command's work, and the picture moves for the whole duration.
  FZoomPath.Begin(*Stand, *FZoomTarget, Now - ZoomFrameInterval, GetZoomAnimationSettings().Duration);
  try {
    if (FZoomTimer == nullptr) {
      FZoomTimer = CreateTimer();
      FZoomTimer->SetOnTimer(TNotifyEvent(this, &TUpdateManager::ZoomTick));
      FZoomTimer->SetInterval(ZoomFrameInterval);
    }
    FZoomTimer->SetEnabled(true);
    DrawZoomFrameAt(Now);
    // The document takes the new view at once: the layer images are
    // remapped to it and calculated while the frames play (which show the
    // picture as it stood). The corners move silently: the thumbnail
    // follows the layers.
    const TNotifyEvent Changed = FCorners->OnChange;
    FCorners->OnChange = TNotifyEvent();
    struct TRestore {
      TAnimatedCorners& Corners;
      const TNotifyEvent& Changed;
      ~TRestore() { Corners.OnChange = Changed; }
    } Restore{*FCorners, Changed};
    const std::unique_ptr<TAnimatedCorners> Frame = TAnimatedCorners::CreateCopy(*FCorners);
    FCorners->Assign(Target);
    UpdateIndexes();
    // A display that draws through the corners keeps the frame there; the
    // copy's frames leave them at rest.
    if (Through)
      FCorners->Assign(*Frame);
    else
      FCorners->Reset();
  } catch (...) {
    FinishAnimation();
    throw;
  }
}

void TUpdateManager::FinishAnimation() {
  if (FZoomTarget == nullptr) return;
  if (FZoomTimer != nullptr) FZoomTimer->SetEnabled(false);
  FZoomSource.reset();
  FZoomSourceCorners.reset();
  FZoomTarget.reset();
  // As a zoom without animation ends: the corners at rest, the whole
  // display merged from the layer images, then the thread goes on with
  // what the calculation asked for meanwhile. The pause is the one the
  // animation took at its start.
  const TUpdatesPause Pause(*this, TUpdatesPause::Adopt);
  FCorners->Reset();
  MergeWholeImage();
}

void TUpdateManager::ZoomTick(TObject* /*Sender*/) {
  if (FZoomTarget == nullptr) {
    if (FZoomTimer != nullptr) FZoomTimer->SetEnabled(false);
    return;
  }
  const uint32_t Now = UpdateTicks();
  if (FZoomPath.Finished(Now)) {
    FinishAnimation();
    return;
  }
  DrawZoomFrameAt(Now);
}

void TUpdateManager::DrawZoomFrameAt(uint32_t Now) {
  if (FZoomSource != nullptr) {
    TAnimatedCorners Frame(FCorners->GetAspect());
    FZoomPath.CornersAt(Now, Frame);
    DrawZoomFrame(Frame);
    return;
  }
  // The display draws the frame through the corners when it paints, once:
  // the frame only moves them (the thumbnail keeps the layers, it does not
  // follow the frames) and asks for the paint.
  const TNotifyEvent Changed = FCorners->OnChange;
  FCorners->OnChange = TNotifyEvent();
  FZoomPath.CornersAt(Now, *FCorners);
  FCorners->OnChange = Changed;
  if (OnRectUpdated) OnRectUpdated(this, Rect(0, 0, FWidth, FHeight));
}

void TUpdateManager::DrawZoomFrame(const TAnimatedCorners& Frame) {
  std::lock_guard Guard(FMergeLock);
  const int32_t W = FWidth, H = FHeight;
  const int32_t SW = FZoomSource->GetWidth(), SH = FZoomSource->GetHeight();
  if (W <= 0 || H <= 0 || SW <= 0 || SH <= 0 || FZoomSource->GetPixels() == nullptr) return;
  const double Aspect = double(W) / H;
  // The picture as it stood showed the image through the corners of the
  // time; the frame shows it through Frame. A display point d shows the
  // picture's point Source(Frame^-1(d)), and the picture's rectangle lands
  // on Frame(Source^-1(...)).
  // Display units: x in [-Aspect/2, Aspect/2], y in [-1/2, 1/2]; pixel
  // centres at ((i + 1/2) / H - Aspect/2, (j + 1/2) / H - 1/2).
  const TCornerMap F = CornerMap(Frame), S = CornerMap(*FZoomSourceCorners);
  if (!CornerMapInvertible(F) || !CornerMapInvertible(S)) return;
  const TCornerMap DisplayToPicture = CornerMapThen(CornerMapInverse(F), S),
                   PictureToDisplay = CornerMapThen(CornerMapInverse(S), F);
  // Where the picture's rectangle lands, in display pixels.
  double Left = 1e300, Top = 1e300, Right = -1e300, Bottom = -1e300;
  const double SA = double(SW) / SH;
  for (const auto& [CX, CY] : {std::pair{-SA / 2, -0.5}, std::pair{SA / 2, -0.5}, std::pair{SA / 2, 0.5},
                               std::pair{-SA / 2, 0.5}}) {
    const double X = PictureToDisplay.Ox + PictureToDisplay.Ux * CX + PictureToDisplay.Vx * CY;
    const double Y = PictureToDisplay.Oy + PictureToDisplay.Uy * CX + PictureToDisplay.Vy * CY;
    Left = std::min(Left, (X + Aspect / 2) * H);
    Right = std::max(Right, (X + Aspect / 2) * H);
    Top = std::min(Top, (Y + 0.5) * H);
    Bottom = std::max(Bottom, (Y + 0.5) * H);
  }
  const auto ClampTo = [](double V, int32_t Max) { return int32_t(std::clamp(V, 0.0, double(Max))); };
  const TRect Landed = Rect(ClampTo(std::floor(Left), W), ClampTo(std::floor(Top), H), ClampTo(std::ceil(Right), W),
                            ClampTo(std::ceil(Bottom), H));
  // The part that changes: where the picture lands now and where it landed
  // in the last frame (which now shows the background).
  TRect R = Landed;
  if (FZoomDrawn.Right > FZoomDrawn.Left && FZoomDrawn.Bottom > FZoomDrawn.Top) {
    if (R.Right <= R.Left || R.Bottom <= R.Top) R = FZoomDrawn;
    R = Rect(std::min(R.Left, FZoomDrawn.Left), std::min(R.Top, FZoomDrawn.Top), std::max(R.Right, FZoomDrawn.Right),
             std::max(R.Bottom, FZoomDrawn.Bottom));
  }
  R = ClipRect(R, W, H);
  FZoomDrawn = Landed;
  if (R.Right <= R.Left || R.Bottom <= R.Top) return;
  if (FNoLayers == nullptr) FNoLayers = std::make_unique<TLayerItemRefList>(FNoItems);
  TMergeOptions Options;
  Options.Include(moUseMaskOnly);
  Options.Include(moEditable);
  // Picture pixel coordinates of a display pixel centre: picture units
  // scaled by the picture's height, origin at its top-left corner.
  const double Step = 1.0 / H;
  std::vector<TAlphaColor> Line(size_t(R.Width()));
  const uint8_t* Pixels = FZoomSource->GetPixels();
  const int32_t Stride = FZoomSource->GetRowStride();
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y) {
    void* Background = nullptr;
    FMergeEngine->MergeItems(*FNoLayers, R.Left, Y, R.Width(), Background, mbBlocks, Options);
    std::memcpy(Line.data(), Background, Line.size() * sizeof(TAlphaColor));
    const double DY = (Y + 0.5) * Step - 0.5, DX = (R.Left + 0.5) * Step - Aspect / 2;
    double PX = (DisplayToPicture.Ox + DisplayToPicture.Ux * DX + DisplayToPicture.Vx * DY + SA / 2) * SH;
    double PY = (DisplayToPicture.Oy + DisplayToPicture.Uy * DX + DisplayToPicture.Vy * DY + 0.5) * SH;
    const double StepX = DisplayToPicture.Ux * Step * SH, StepY = DisplayToPicture.Uy * Step * SH;
    for (int32_t I = 0; I < R.Width(); ++I, PX += StepX, PY += StepY) {
      if (!(PX >= 0 && PY >= 0 && PX < SW && PY < SH)) continue;
      const auto* Row = reinterpret_cast<const TAlphaColor*>(Pixels + size_t(PY) * size_t(Stride));
      Line[size_t(I)] = Row[size_t(PX)];
    }
    FDisplayBitmap->WritePixels(R.Left, Y, R.Width(), Line.data());
  }
  if (OnRectUpdated) OnRectUpdated(this, R);
}

// --- preview bitmap

void TUpdateManager::EnsureMerged() {
  std::lock_guard Guard(FPreviewLock);
  if (FPreviewState.load() != 0) return;
  RefreshPreview();
  FPreviewState.store(2);
}

void TUpdateManager::FreezePreview() {
  std::lock_guard Guard(FPreviewLock);
  EnsureMerged();
  FPreviewState.store(1);
}

void TUpdateManager::InvalidatePreview() { FPreviewState.store(0); }

void TUpdateManager::ResizePreview() {
  std::lock_guard Guard(FPreviewLock);
  const TLayerThumbnailSize Size = GetLayerThumbnailSize(FWidth, FHeight, FPixelsPerInch);
  FPreviewBitmap->SetSize(Size.Width, Size.Height);
  FPreviewState.store(0);
}

void TUpdateManager::CornersChanged(TObject* /*Sender*/) {
  if (!FCorners->IsIdentity()) FreezePreview();
}

void TUpdateManager::DrawPreview(TCanvas& Canvas, int32_t X, int32_t Y) {
  std::lock_guard Guard(FPreviewLock);
  EnsureMerged();
  Canvas.Draw(X, Y, *FPreviewBitmap);
}

void TUpdateManager::AssignPreviewTo(TBitmap& Bitmap) {
  std::lock_guard Guard(FPreviewLock);
  EnsureMerged();
  Bitmap.SetSize(FPreviewBitmap->GetWidth(), FPreviewBitmap->GetHeight());
  for (int32_t Y = 0; Y < Bitmap.GetHeight(); ++Y)
    std::memcpy(Bitmap.GetScanLine(Y), FPreviewBitmap->GetScanLine(Y), size_t(Bitmap.GetWidth()) * 4);
  Bitmap.Changed();
}

int32_t TUpdateManager::GetPreviewWidth() {
  std::lock_guard Guard(FPreviewLock);
  return FPreviewBitmap->GetWidth();
}

int32_t TUpdateManager::GetPreviewHeight() {
  std::lock_guard Guard(FPreviewLock);
  return FPreviewBitmap->GetHeight();
}

// --- remapping the layer images

TUpdateIndexAction::TUpdateIndexAction(TUpdateManager& Manager)
    : TLayerEnumerator(Manager.TransformsAllLayers() ? 0 : LayerEnumEditableOnly), FManager(Manager) {}

void TUpdateIndexAction::VisitLayer(ILayer& Layer) {
  TLayerImage& Image = Layer.GetImage();
  {
    // The merge lock before the image's, as every merge takes them.
    std::lock_guard Merge(FManager.FMergeLock);
    std::lock_guard Guard(Image);
    FManager.AnimatedUpdate(uaUpdateIndex, &Layer);
  }
  // Outside the image lock: the calculation takes the list's lock first.
  if (TUpdateRectList* Rects = Layer.GetUpdateRects())
    Rects->AddRect(Rect(0, 0, Image.GetWidth(), Image.GetHeight()));
}
