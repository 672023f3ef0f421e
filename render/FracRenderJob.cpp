#include "render/FracRender.h"

#include <algorithm>
#include <cmath>

#include "compiler/CompErrors.h"
#include "engine/FracLayerImage.h"
#include "engine/FracMotionBlur.h"
#include "entries/CompEntriesCollections.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMapping.h"
#include "general/GenUtils.h"

// Every step runs in a thread of its own, which ends when the step has handed
// over to the next one; only one step of a job runs at a time.

namespace {

// At the priority of the calling step.
void StartThread(TRenderEngine* Engine, void (TRenderEngine::*Method)()) {
  TCallIndirectThread::Create(TThreadMethod(Engine, Method));
}

void StartThread(TRenderEngine* Engine, void (TRenderEngine::*Method)(), TThreadPriority Priority) {
  TCallIndirectThread::Create(TThreadMethod(Engine, Method), Priority);
}

void LoadProgressCallback(void* Data, TObject* /*Sender*/, int32_t Percent) {
  static_cast<std::atomic<int32_t>*>(Data)->store(Percent, std::memory_order_relaxed);
}

// A layer contributes to the image: a mask when it is transparent, any other
// layer when it is visible and not fully transparent.
bool Contributes(TLayer& Layer) {
  if (Layer.GetMask() != lmNormal) return Layer.IsTransparent();
  return Layer.GetVisible() && Layer.GetCurrentOpacity() > 0;
}

}  // namespace

// ------------------------------------------------------------ TRenderEngine

TRenderEngine::TRenderEngine()
    : FAntiAliasing(std::make_unique<TAntiAliasingSettings>()),
      FDocument(MakeFractal<TRenderFractal>()),
      FLog(std::make_unique<TLogFile>(std::string())),
      FExportSettings(std::make_unique<TExportSettings>()),
      FStopEvent(std::make_unique<TCommonEvent>(etAutoReset)),
      FTimer(std::make_unique<TRenderTimer>(*this)) {
  FDocument->OnCalculated = TNotifyEvent(this, &TRenderEngine::LayerCalculated);
  FLog->SetTimeFormat(lfTimeAndDate);
}

TRenderEngine::~TRenderEngine() {
  // Wait out every holder of the lock (a step that is about to leave it),
  // then free with the lock released: a held mutex is never destroyed.
  FLock.lock();
  FLock.unlock();
  // A layer stopped while the document goes reports to nobody.
  FDocument->OnCalculated = TNotifyEvent();
  FDocument.reset();
}

// --- helpers

int32_t TRenderEngine::BlockRows(int32_t Block) const {
  if (Block < FBlockCount - 1) return FRowsPerBlock;
  return FHeight - (FBlockCount - 1) * FRowsPerBlock;
}

int32_t TRenderEngine::ItemCount() const { return FDocument->GetItems().GetCount(); }

TLayerItem* TRenderEngine::ItemAt(int32_t Index) const {
  if (Index < 0 || Index >= ItemCount()) return nullptr;
  return FDocument->GetItems().GetItem(Index);
}

TLayer* TRenderEngine::LayerAt(int32_t Index) const { return dynamic_cast<TLayer*>(ItemAt(Index)); }

std::vector<int32_t> TRenderEngine::UnmaskedItems() const {
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < ItemCount(); ++I)
    if (ItemAt(I)->GetMask() == lmNormal) Result.push_back(I);
  return Result;
}

bool TRenderEngine::MotionBlurApplies() {
  return FMotionBlur > 0 && HasAnimationKeys(*FDocument);
}

void TRenderEngine::StopCurrentLayer() {
  if (TLayer* Layer = LayerAt(FCurrentItem.load())) Layer->TryStopCalculation();
}

// --- start and stop

void TRenderEngine::Start() {
  std::lock_guard Guard(FLock);
  if (GetStatus() != rsIdle) return;
  FSaveError.clear();
  SetLogFileName();
  if (GetResumeStatus() != rrNew) {
    try {
      FLog->AddBlankLine();
    } catch (const std::exception&) {
      // A log that cannot be written loses the line.
    }
    FLog->AddFmt("Resuming job %s.", {FJobName});
  } else {
    FEntryIndex = 0;
    if (FLog->GetEnabled()) {
      try {
        FLog->Clear();
      } catch (const std::exception&) {
      }
    }
    LogStartLines();
  }
  FLoadProgress = 0;
  FSaveProgress = 0;
  FStatus = rsLoading;
  // A Stopped that nobody waited for must not release the next Stop early.
  FStopEvent->ResetEvent();
  BeginNoIdleSleep();
  StartThread(this, &TRenderEngine::LoadEntries);
}

void TRenderEngine::Stop() {
  bool Requested = false;
  {
    std::lock_guard Guard(FLock);
    const TRenderStatus Status = GetStatus();
    if (Status != rsIdle && Status != rsFinished && !FStopRequested.load()) {
      FStopRequested = true;
      Requested = true;
      // Never waits for the end notification: it reaches LayerCalculated,
      // which needs this lock.
      if (Status == rsCalculating) StopCurrentLayer();
    }
  }
  if (Requested) {
    FStopEvent->WaitFor();
    FLog->Add("Job interrupted.");
  }
  FStopRequested = false;
}

// --- loading

void TRenderEngine::LoadEntries() {
  try {
    // Before the header is written: 256 temporaries left by killed saves
    // would make it unsavable and fail the job.
    DeleteStaleTemporaries();
    std::unique_ptr<TEntryReader> Reader = TEntryReader::CreateFromText(FParameterText);
    const int32_t Count = Reader->GetCount();
    for (;;) {
      int32_t Index = FEntryIndex.load();
      while (Index < Count && Reader->GetEntry(Index)->GetName().find(':') != std::string::npos) ++Index;
      FEntryIndex = Index;
      if (Index >= Count) break;
      if (!LoadEntry(*Reader)) {
        FEntryIndex = Index + 1;
        continue;
      }
      Prepare();
      try {
        SaveHeader();
      } catch (const std::exception& E) {
        Fail("Error saving header file", E.what());
        return;
      }
      try {
        StartCalculation();
      } catch (const std::exception& E) {
        Fail("Error while calculating", E.what());
      }
      return;
    }
  } catch (const std::exception& E) {
    ReportThreadException(E);
  }
  Finish();
}

bool TRenderEngine::LoadEntry(TEntryCollection& Entries) {
  TRenderFractal& Document = *FDocument;
  Document.BeginUpdate();
  try {
    const std::string Name = Entries.GetEntry(FEntryIndex)->GetName();
    FDisplayName = FMode == rmParameterFile ? Name + " in " + FSource : FSource;
    std::unique_ptr<TRenderParReader> Reader = TRenderParReader::Create<TRenderParReader>(Entries, FEntryIndex);
    Document.GetLayers().Clear();
    Document.ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadGamma}, LoadProgressCallback,
                     &FLoadProgress);
    for (const TStringList* List : {&Reader->GetCompileErrors(), &Reader->GetMissingParameters()})
      for (int32_t I = 0; I < List->GetCount(); ++I) FLog->Add("Warning: " + (*List)[I]);
  } catch (const std::exception& E) {
    FLog->AddFmt("Error loading %s: %s.", {FDisplayName, E.what()});
    Document.EndUpdate();
    return false;
  }
  TLayerRefList& Items = Document.GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I) {
    TLayer* Layer = dynamic_cast<TLayer*>(Items.GetItem(I));
    if (Layer == nullptr) continue;
    // Stays open: the job alone decides when a layer calculates.
    Layer->BeginUpdate();
    Layer->GetImage().SetSize(1, 1);
    Layer->GetImage().SetFormat(lfFloatColor);
    if (FOptions.Contains(roForceLinear)) Layer->GetDrawingMethod()->SetValue(FracFormula::fmLinear);
  }
  Document.EndUpdate();
  if (Document.GetStoredWidth() <= 0 || Document.GetStoredHeight() <= 0 || FRequestedWidth <= 0 ||
      FRequestedHeight <= 0 || FRequestedPortion.Left >= FRequestedPortion.Right ||
      FRequestedPortion.Top >= FRequestedPortion.Bottom) {
    FLog->AddFmt("Error loading %s.", {FDisplayName});
    return false;
  }
  const bool Animated = HasAnimationKeys(Document);
  if ((FOptions.Contains(roOnlyStills) && Animated) || (FOptions.Contains(roOnlyAnimations) && !Animated))
    return false;
  return true;
}

void TRenderEngine::Prepare() {
  TRenderFractal& Document = *FDocument;
  FImageWidth = FRequestedWidth;
  FImageHeight = FRequestedHeight;
  FPortion = FRequestedPortion;
  if (FOptions.Contains(roOriginalAspectRatio)) {
    const double A = static_cast<double>(Document.GetStoredWidth()) / Document.GetStoredHeight();
    const double Requested = static_cast<double>(FImageWidth) / FImageHeight;
    if (!(A < Requested)) {
      FImageHeight = static_cast<int32_t>(std::nearbyint(FImageWidth / A));
      FPortion.Bottom = std::max(FPortion.Bottom + FImageHeight - FRequestedHeight, FPortion.Top + 1);
    } else {
      FImageWidth = static_cast<int32_t>(std::nearbyint(FImageHeight * A));
      FPortion.Right = std::max(FPortion.Right + FImageWidth - FRequestedWidth, FPortion.Left + 1);
    }
  }
  TAnimationController& Controller = Document.GetAnimationController();
  const bool Animated = HasAnimationKeys(Document);
  if (Animated) FOptions.Include(roIsAnimation);
  if (FOptions.Contains(roEntireAnimation)) {
    FFirstFrame = 1;
    FLastFrame = Animated ? Controller.GetFrameCount() : 1;
  } else if (FOptions.Contains(roSingleFrame)) {
    FFirstFrame = FLastFrame = Controller.GetCurrentFrame();
  } else {
    FFirstFrame = FCustomFirstFrame;
    FLastFrame = FCustomLastFrame;
  }
  FWidth = FPortion.Right - FPortion.Left;
  FHeight = FPortion.Bottom - FPortion.Top;
  const int32_t Layers = Document.CountLayers();
  const int32_t Rows = ComputeRowsPerBlock(RenderBlockMemory(), Layers, FWidth, FHeight);
  // A job that continues keeps the block height its stored blocks were made
  // with (they may come from a machine with other memory), as long as such
  // blocks fit into the largest block height any machine uses.
  const int32_t StoredRows = FRowsPerBlock;
  const int32_t StoredCount = FBlockCount;
  bool KeepStored = false;
  if (GetResumeStatus() != rrNew && StoredRows >= 1 && StoredRows <= FHeight) {
    const int32_t Largest = ComputeRowsPerBlock(134217728, Layers, FWidth, FHeight);
    KeepStored = StoredRows <= Largest && StoredCount == (FHeight + StoredRows - 1) / StoredRows;
  }
  if (KeepStored) {
    FRowsPerBlock = StoredRows;
  } else {
    FRowsPerBlock = Rows;
    if (GetResumeStatus() != rrNew) {
      // The stored blocks do not fit: the set starts anew.
      FResumeStatus = rrNew;
      FPostPhase = false;
      FCurrentBlock = 0;
      FCurrentItem = 0;
    }
  }
  FBlockCount = (FHeight + FRowsPerBlock - 1) / FRowsPerBlock;
  const int32_t Count = ItemCount();
  FBlockCalculated.assign(Count, true);
  FKeepLayer.assign(Count, false);
  FRowCalculated.assign(Count, false);
  FNoBlockLayers = true;
  int32_t Whole = 0;
  for (int32_t I = 0; I < Count; ++I) {
    TLayer* Layer = LayerAt(I);
    if (Layer == nullptr) continue;
    const bool Blocks = Layer->CanRender();
    FBlockCalculated[I] = Blocks;
    if (Blocks)
      FNoBlockLayers = false;
    else
      ++Whole;
  }
  FPostShare = Count > 0 ? static_cast<double>(Whole) / Count : 0;
  const bool Blur = MotionBlurApplies();
  if (Blur) FPostShare = FPostShare * 0.9 + 0.1;
  FNeedsPostPhase = Whole > 0 || Blur;
}

// --- calculation

void TRenderEngine::StartCalculation() {
  std::unique_lock Guard(FLock);
  if (GetResumeStatus() == rrCalculated) {
    FStatus = rsSaving;
    Guard.unlock();
    SaveFinalImage();
    return;
  }
  FStatus = rsCalculating;
  if (GetResumeStatus() == rrNew) {
    FCurrentFrame = FFirstFrame;
    FTimer->Start();
  } else {
    FTimer->Resume();
  }
  FLog->AddFmt("Calculating %s.", {FDisplayName});
  if (FPostPhase.load())
    ContinuePostPhase();
  else
    StartFrame();
}

void TRenderEngine::StartFrame() {
  FDocument->GetAnimationController().SetCurrentFrame(FCurrentFrame);
  if (GetResumeStatus() == rrNew) FCurrentBlock = 0;
  if (FOptions.Contains(roIsAnimation)) FLog->AddFmt("Calculating frame %d.", {FCurrentFrame.load()});
  if (FNoBlockLayers)
    StartPostPhase();
  else
    StartBlock();
}

void TRenderEngine::StartBlock() {
  const int32_t Block = FCurrentBlock;
  const int32_t Rows = BlockRows(Block);
  const bool CarryOver = GetResumeStatus() == rrNew && Block > 0;
  const TRect Area{0, Block > 0 ? 1 : 0, FWidth + 1, Rows + 1};
  std::vector<uint8_t> Row;
  for (int32_t I = 0; I < ItemCount(); ++I) {
    TLayer* Layer = LayerAt(I);
    if (Layer == nullptr) continue;
    TLayerImage& Image = Layer->GetImage();
    const bool Carry = CarryOver && FRowCalculated[I] && Image.GetWidth() == FWidth + 1 &&
                       Image.GetHeight() > 0 && Image.GetFormat() == lfFloatColor;
    if (Carry) {
      const uint8_t* Last = Image.GetPixelPtr(0, Image.GetHeight() - 1);
      Row.assign(Last, Last + static_cast<size_t>(FWidth + 1) * Image.GetBytesPerPixel());
    }
    Layer->SetSize(FWidth + 1, Rows + 1);
    if (Carry) std::copy(Row.begin(), Row.end(), Image.GetPixelPtr(0, 0));
    TMapping& Mapping = *Layer->GetMapping();
    Mapping.SetImageWidth(FImageWidth);
    Mapping.SetImageHeight(FImageHeight);
    Mapping.SetOffsetX(FPortion.Left);
    Mapping.SetOffsetY(Block * FRowsPerBlock + FPortion.Top);
    Layer->GetAntiAliasing()->Assign(*FAntiAliasing);
    Layer->SetDirtyRect(Carry || Block == 0 ? Area : TRect{0, 0, FWidth + 1, Rows + 1});
  }
  FCurrentItem = 0;
  FAntiAliasPass = false;
  FAntiAliasing->SetAntiAliasPass(false);
  if (GetResumeStatus() != rrNew && !LoadBlockState()) {
    // Nothing of the block was stored: it is calculated whole, its first
    // row included (the row carried over from the block above is gone).
    for (int32_t I = 0; I < ItemCount(); ++I)
      if (TLayer* Layer = LayerAt(I)) Layer->SetDirtyRect(TRect{0, 0, FWidth + 1, Rows + 1});
    FCurrentItem = 0;
    FAntiAliasPass = false;
  }
  StartBlockLayer();
}

void TRenderEngine::StartBlockLayer() {
  std::lock_guard Guard(FLock);
  if (FStopRequested.load()) {
    Paused();
    return;
  }
  FResumeStatus = rrNew;
  const int32_t Item = FCurrentItem;
  const bool Pass = FAntiAliasPass;
  TLayer* Layer = LayerAt(Item);
  bool Calculate = Layer != nullptr && FBlockCalculated[Item] && Contributes(*Layer);
  if (Calculate && FCurrentFrame != FFirstFrame && IsLayerUnchanged(Item) && TryReadLayerBlock(Item)) {
    Calculate = false;
    // The rows read end with the block: the row below it is not there.
    FRowCalculated[Item] = false;
  }
  if (!Calculate) {
    FAntiAliasPass = true;
    StartThread(this, &TRenderEngine::LayerCalculatedThread);
    return;
  }
  Layer->GetAntiAliasing()->SetAntiAliasPass(Pass);
  if (Pass) {
    Layer->GetImage().NeedAntiAliasingData();
    Layer->SetDirtyRect(TRect{0, 0, FWidth, BlockRows(FCurrentBlock)});
    // The pixels of the first pass stay.
    Layer->SetClearOnStart(false);
  } else {
    FRowCalculated[Item] = true;
  }
  FDocument->SetConcurrency(ccMultiThreadedWithNetwork);
  Layer->StartCalculation();
}

void TRenderEngine::LayerCalculatedThread() { LayerCalculated(nullptr); }

void TRenderEngine::LayerCalculated(TObject* /*Sender*/) {
  try {
    if (TLayer* Layer = LayerAt(FCurrentItem)) {
      const TRunTimeError Error = Layer->GetRunTimeError();
      if (Error != reNone) {
        Fail("Error while calculating", RunTimeErrorText(Error));
        return;
      }
    }
    if (FPostPhase.load()) {
      StartThread(this, &TRenderEngine::PostProcessLayer, tpLowest);
      return;
    }
    bool Done;
    bool Last;
    {
      std::lock_guard Guard(FLock);
      if (GetStatus() != rsCalculating) return;
      if (FStopRequested.load()) {
        FResumeStatus = rrResumable;
        try {
          SaveBlock(FCurrentBlock);
        } catch (const std::exception& E) {
          // The block is calculated again on resume.
          ReportThreadException(E);
        }
        Paused();
        return;
      }
      TLayer* Layer = LayerAt(FCurrentItem);
      if (FAntiAliasPass && Layer != nullptr && Layer->GetImage().HasAntiAliasingData())
        Layer->GetImage().CommitAntiAliasingData();
      Done = FAntiAliasing->GetDepth() <= 0 || FAntiAliasPass;
      Last = FCurrentItem == ItemCount() - 1;
    }
    if (Last && Done) {
      try {
        SaveBlock(FCurrentBlock);
        SaveLayerBlocks();
      } catch (const std::exception& E) {
        Fail(Format("Error saving block %d of %d", {FCurrentBlock.load(), FBlockCount}), E.what());
        return;
      }
    }
    bool FrameComplete = false;
    {
      std::lock_guard Guard(FLock);
      if (Done) {
        FAntiAliasPass = false;
        if (FCurrentItem < ItemCount() - 1) {
          ++FCurrentItem;
          StartBlockLayer();
        } else if (FCurrentBlock < FBlockCount - 1) {
          ++FCurrentBlock;
          StartBlock();
        } else if (FNeedsPostPhase) {
          StartPostPhase();
        } else {
          FrameComplete = true;
        }
      } else {
        FAntiAliasPass = true;
        StartBlockLayer();
      }
    }
    if (FrameComplete) FrameCalculated();
  } catch (const std::exception& E) {
    Fail(Format("Error saving block %d of %d", {FCurrentBlock.load(), FBlockCount}), E.what());
  }
}

// --- post phase

void TRenderEngine::StartPostPhase() {
  FPostPhase = true;
  FCurrentItem = 0;
  ContinuePostPhase();
}

void TRenderEngine::ContinuePostPhase() {
  FCurrentItem = std::clamp(FCurrentItem.load(), 0, std::max(ItemCount() - 1, 0));
  if (FStopRequested.load()) {
    Paused();
    return;
  }
  FResumeStatus = rrNew;
  FPostAction = rppCalculating;
  FMergeProgress = 0;
  FDocument->GetAnimationController().SetCurrentFrame(FCurrentFrame);
  FracLayerGroups::TLayerResizeAction Resize(0, 0);
  FDocument->GetLayers().Enumerate(Resize);
  StartPostLayer();
}

void TRenderEngine::StartPostLayer() {
  const int32_t Item = FCurrentItem;
  if (TLayer* Layer = LayerAt(Item)) {
    Layer->SetSize(FWidth + 1, FHeight + 1);
    TMapping& Mapping = *Layer->GetMapping();
    Mapping.SetImageWidth(FImageWidth);
    Mapping.SetImageHeight(FImageHeight);
    Mapping.SetOffsetX(FPortion.Left);
    Mapping.SetOffsetY(FPortion.Top);
    bool Calculate = !FBlockCalculated[Item];
    if (Calculate && FCurrentFrame != FFirstFrame && IsLayerUnchanged(Item) && LoadWholeLayer()) Calculate = false;
    if (Calculate) {
      Layer->SetDirtyRect(TRect{0, 0, FWidth, FHeight});
      Layer->GetAntiAliasing()->SetAntiAliasPass(false);
      FDocument->SetConcurrency(ccSingleThreaded);
      Layer->StartCalculation();
      return;
    }
  }
  // The post phase's long copying and blurring give way to everything else.
  StartThread(this, &TRenderEngine::PostProcessLayer, tpLowest);
}

void TRenderEngine::PostProcessLayer() {
  const int32_t Item = FCurrentItem;
  const bool Last = Item >= ItemCount() - 1;
  try {
    if (TLayer* Layer = LayerAt(Item)) {
      if (FStopRequested.load()) throw EAbort();
      if (FBlockCalculated[Item]) {
        for (int32_t I = 0; I < FBlockCount; ++I) {
          if (FStopRequested.load()) throw EAbort();
          ReadLayerBlock(I, Item, I * FRowsPerBlock);
        }
      } else {
        SaveWholeLayer();
      }
      if (MotionBlurApplies()) ApplyMotionBlur(*Layer);
      for (int32_t I = 0; I < FBlockCount; ++I) {
        if (FStopRequested.load()) throw EAbort();
        SavePostBlock(I, Item, I * FRowsPerBlock);
      }
      Layer->SetSize(0, 0);
    }
    if (Last) FinalMerge();
  } catch (const EAbort&) {
  } catch (const std::exception& E) {
    Fail(Format("Error post-processing frame %d, layer %d", {FCurrentFrame.load(), Item}), E.what());
    return;
  }
  {
    std::lock_guard Guard(FLock);
    if (FStopRequested.load()) {
      Paused();
      return;
    }
    if (!Last) {
      ++FCurrentItem;
      FPostAction = rppCalculating;
      StartPostLayer();
      return;
    }
    FPostPhase = false;
  }
  FrameCalculated();
}

void TRenderEngine::FinalMerge() {
  for (int32_t I = 0; I < FBlockCount; ++I) {
    FMergeProgress = static_cast<int32_t>(static_cast<int64_t>(I) * 10000 / FBlockCount);
    for (int32_t K = 0; K < ItemCount(); ++K) {
      if (TLayer* Layer = LayerAt(K)) {
        Layer->SetSize(FWidth, BlockRows(I));
        ReadPostBlock(I, K);
      }
    }
    SaveBlock(I);
    if (FStopRequested.load()) throw EAbort();
  }
  DeletePostBlockFiles();
}

namespace {

// Carries the blur's progress to the job and ends the blur on a stop.
class TMotionBlurProgress : public TObject {
public:
  TMotionBlurProgress(std::atomic<int32_t>& Progress, const std::atomic<bool>& StopRequested)
      : FProgress(Progress), FStopRequested(StopRequested) {}

  void Report(TObject* /*Sender*/, int64_t Done, int64_t Total) {
    if (Total > 0) FProgress = static_cast<int32_t>(Done * 10000 / Total);
    if (FStopRequested.load()) throw EAbort();
  }

private:
  std::atomic<int32_t>& FProgress;
  const std::atomic<bool>& FStopRequested;
};

}  // namespace

void TRenderEngine::ApplyMotionBlur(TLayer& Layer) {
  {
    std::lock_guard Guard(FLock);
    FPostAction = rppMotionBlur;
    FMotionBlurProgress = 0;
  }
  TMotionBlurProgress Progress(FMotionBlurProgress, FStopRequested);
  auto Engine = std::make_unique<TMotionBlurEngine>();
  Engine->SetMotionScale(FMotionBlur);
  Engine->SetWidth(FWidth);
  Engine->SetHeight(FHeight);
  Engine->SetBlendMode(Layer.IsTransparent() ? cbTransparent : cbOpaque);
  Engine->SetOnProgress(TMotionBlurProgressEvent(&Progress, &TMotionBlurProgress::Report));
  TMapping& Mapping = *Layer.GetMapping();
  Mapping.SetImageWidth(FImageWidth);
  Mapping.SetImageHeight(FImageHeight);
  Mapping.SetOffsetX(FPortion.Left);
  Mapping.SetOffsetY(FPortion.Top);
  TMappingMotionField Motion;
  Mapping.GetCornerMotion(TRect{0, 0, FWidth, FHeight}, Motion);
  const std::pair<TMappingMotionCorner, TMotionCorner> Corners[] = {
      {mcLeftTop, mcTopLeft}, {mcRightTop, mcTopRight}, {mcRightBottom, mcBottomRight}, {mcLeftBottom, mcBottomLeft}};
  for (const auto& [From, To] : Corners) Engine->SetCornerMotion(To, TMotionVector{Motion[From].X, Motion[From].Y});
  TLayerImage& Image = Layer.GetImage();
  Image.NeedAntiAliasingData();
  Engine->Process(Image);
  Image.CommitAntiAliasingData();
}

// --- frame reuse
//
// A layer's changed flag tells whether moving the animation between two
// frames changed a value its pixels depend on; both tests move the document
// there and back, which leaves every value as it was at the current frame.

int32_t TRenderEngine::PreviousReuseFrame() {
  const int32_t Frames = FDocument->GetAnimationController().GetFrameCount();
  return std::min(std::max(FCurrentFrame - 1, std::max<int32_t>(FFirstFrame, 1)), Frames);
}

int32_t TRenderEngine::NextReuseFrame() {
  const int32_t Frames = FDocument->GetAnimationController().GetFrameCount();
  return std::max(std::min(FCurrentFrame + 1, std::min<int32_t>(FLastFrame, Frames)), 1);
}

bool TRenderEngine::IsLayerUnchanged(int32_t Item) {
  TLayer* Layer = LayerAt(Item);
  if (Layer == nullptr) return true;
  TAnimationController& Animation = FDocument->GetAnimationController();
  Animation.SetCurrentFrame(PreviousReuseFrame());
  const int32_t Opacity = Layer->GetCurrentOpacity();
  Layer->ClearChangedFlag();
  Animation.SetCurrentFrame(FCurrentFrame);
  return !Layer->GetChangedFlag() && Opacity >= 1;
}

bool TRenderEngine::FindLayersToKeep() {
  const int32_t Count = ItemCount();
  TAnimationController& Animation = FDocument->GetAnimationController();
  std::vector<bool> ShownBefore(Count, false);
  std::vector<bool> Kept(Count, true);
  Animation.SetCurrentFrame(PreviousReuseFrame());
  for (int32_t I = 0; I < Count; ++I)
    if (TLayer* Layer = LayerAt(I)) {
      ShownBefore[I] = Layer->GetCurrentOpacity() > 0;
      Layer->ClearChangedFlag();
    }
  Animation.SetCurrentFrame(FCurrentFrame);
  for (int32_t I = 0; I < Count; ++I)
    if (TLayer* Layer = LayerAt(I)) {
      // A layer shown now but not before was not calculated before.
      Kept[I] = !Layer->GetChangedFlag() && !(Layer->GetCurrentOpacity() > 0 && !ShownBefore[I]);
      Layer->ClearChangedFlag();
    }
  Animation.SetCurrentFrame(NextReuseFrame());
  bool Answer = false;
  FKeepLayer.assign(Count, false);
  for (int32_t I = 0; I < Count; ++I) {
    TLayer* Layer = LayerAt(I);
    if (Layer == nullptr || Layer->GetChangedFlag()) continue;
    // Unchanged towards the next frame: worth storing unless the stored
    // rows of the previous frame already hold it.
    if (FCurrentFrame < FLastFrame && (FCurrentFrame == FFirstFrame || !Kept[I])) Answer = true;
    FKeepLayer[I] = true;
  }
  Animation.SetCurrentFrame(FCurrentFrame);
  return Answer;
}

std::vector<int32_t> TRenderEngine::LayerBlocksToStore() {
  const bool All = FNeedsPostPhase;
  std::vector<int32_t> Items;
  if (!All && !FindLayersToKeep()) return Items;
  for (int32_t I = 0; I < ItemCount(); ++I)
    if (LayerAt(I) != nullptr && (All || FKeepLayer[I])) Items.push_back(I);
  return Items;
}

bool TRenderEngine::StoresWholeLayer() {
  const int32_t Item = FCurrentItem;
  return FindLayersToKeep() && Item < static_cast<int32_t>(FKeepLayer.size()) && FKeepLayer[Item];
}

bool TRenderEngine::TryReadLayerBlock(int32_t Item) {
  try {
    ReadLayerBlock(FCurrentBlock, Item, 0);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// --- frames, saving and the end

void TRenderEngine::FrameCalculated() {
  if (FCurrentFrame < FLastFrame && FFormat != efMovie) {
    FSavingFrame = true;
    FDamagedBlock = -1;
    bool Saved = false;
    try {
      SaveImage();
      Saved = !FStopRequested.load();
    } catch (const EAbort&) {
    } catch (const std::exception& E) {
      FLog->AddFmt("Error saving image (%s).", {E.what()});
    }
    if (FStopRequested.load()) {
      // The frame's image is incomplete: its blocks stay, and the resumed
      // job ends the frame again and saves it.
      FSavingFrame = false;
      std::lock_guard Guard(FLock);
      FCurrentBlock = FBlockCount - 1;
      FCurrentItem = 0;
      Paused();
      return;
    }
    if (FDamagedBlock >= 0) {
      // The frame's image is lost unless the block is calculated again.
      FSavingFrame = false;
      std::unique_lock Guard(FLock);
      if (CountFailedSave()) {
        RecalculateDamagedBlock();
        return;
      }
      Guard.unlock();
      Fail("Error saving image", Format("block %d of frame %d does not read", {FDamagedBlock, FDamagedFrame}));
      return;
    }
    if (Saved && FFailedSaves > 0) {
      FFailedSaves = 0;
      try {
        SaveFailedSaves();
      } catch (const std::exception& E) {
        ReportThreadException(E);
      }
    }
    try {
      DeleteFrameBlocks();
    } catch (const std::exception& E) {
      FLog->AddFmt("Error deleting block data for current frame (%s).", {E.what()});
    }
    FSavingFrame = false;
  }
  std::unique_lock Guard(FLock);
  if (FCurrentFrame < FLastFrame) {
    ++FCurrentFrame;
    StartFrame();
    return;
  }
  FLog->AddFmt("Finished calculation. Time: %s.", {FTimer->GetElapsedText()});
  FStatus = rsSaving;
  FTimer->Stop();
  Guard.unlock();
  StartThread(this, &TRenderEngine::SaveFinalImage);
}

void TRenderEngine::SaveFinalImage() {
  std::string Error;
  FDamagedBlock = -1;
  try {
    SaveImage();
  } catch (const EAbort&) {
  } catch (const std::exception& E) {
    FLog->AddFmt("Error saving image (%s).", {E.what()});
    Error = E.what();
  }
  {
    std::unique_lock Guard(FLock);
    if (FStopRequested.load()) {
      // The calculation is complete: its data files stay, and the next start
      // only saves.
      FResumeStatus = rrCalculated;
      Stopped();
      return;
    }
    if (!Error.empty()) {
      if (!CountFailedSave()) {
        // Saving again would only fail again: the job leaves the queue
        // instead of sitting there with its data for good.
        Guard.unlock();
        Fail("Error saving image", Error);
        return;
      }
      if (FDamagedBlock >= 0) {
        RecalculateDamagedBlock();
        return;
      }
      // A destination that may become writable: the calculation stays, and
      // the next start only saves. The queue shows why it waits.
      FResumeStatus = rrCalculated;
      FSaveError = Error;
      Stopped();
      return;
    }
    try {
      DeleteDataFiles();
    } catch (const std::exception& E) {
      ReportThreadException(E);
    }
    FFailedSaves = 0;
    ++FEntryIndex;
    FStatus = rsLoading;
    FResumeStatus = rrNew;
  }
  LoadEntries();
}

bool TRenderEngine::CountFailedSave() {
  ++FFailedSaves;
  if (FFailedSaves >= MaxFailedRenderSaves) return false;
  try {
    SaveFailedSaves();
  } catch (const std::exception& E) {
    // Not counted across a restart: the job tries once more then.
    ReportThreadException(E);
  }
  return true;
}

void TRenderEngine::RecalculateDamagedBlock() {
  int32_t Block = FDamagedBlock;
  int32_t Frame = FDamagedFrame;
  FDamagedBlock = -1;
  FLog->AddFmt("Block %d of frame %d does not read: it is calculated again.", {Block, Frame});
  try {
    // Earlier frames of other formats are saved and their rows gone: only
    // a movie can lose more than this frame with an emptied file.
    const int32_t Gone = std::min(Frame, DiscardBlockData(Block, Frame));
    // A movie keeps the blocks of the frames after this one, and the layer
    // rows kept for reuse come from the last frame calculated: the job goes
    // back to the frame's first block with nothing stored from there on.
    if (FFormat == efMovie && Gone < FLastFrame) {
      Frame = std::min(Gone, DiscardBlockData(-1, Gone));
      Block = 0;
    }
  } catch (const std::exception& E) {
    Fail(Format("Error saving block %d of %d", {Block, FBlockCount}), E.what());
    return;
  }
  // Where the restore scan of the files left now would continue: an
  // interrupted calculation at that block of that frame.
  FCurrentFrame = Frame;
  FCurrentBlock = Block;
  FCurrentItem = 0;
  FPostPhase = false;
  FAntiAliasPass = false;
  FResumeStatus = rrResumable;
  FStatus = rsCalculating;
  FTimer->Resume();
  StartFrame();
}

void TRenderEngine::Finish() {
  {
    std::lock_guard Guard(FLock);
    if (FStopRequested.load()) {
      Stopped();
      return;
    }
    FStatus = rsFinished;
    FResumeStatus = rrNew;
  }
  FLog->Add("Job finished.");
  EndNoIdleSleep();
  StartThread(this, &TRenderEngine::CallFinished);
}

void TRenderEngine::CallFinished() {
  if (OnFinished) OnFinished(this);
}

void TRenderEngine::Fail(const std::string& Message, const std::string& Detail) {
  try {
    DeleteDataFiles();
  } catch (const std::exception& E) {
    ReportThreadException(E);
  }
  FLog->AddFmt("%s (%s).", {Message, Detail});
  Finish();
}

void TRenderEngine::Paused() {
  FResumeStatus = rrResumable;
  FTimer->Stop();
  Stopped();
}

void TRenderEngine::Stopped() {
  FStatus = rsIdle;
  EndNoIdleSleep();
  FStopEvent->SetEvent();
}
