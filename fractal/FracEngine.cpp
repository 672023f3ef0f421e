/*
 * Runs the calculation of one fractal layer: it owns the image, the mapping, the formula, both
 * colorings, the symmetry and the calculate engine, and turns their changes into a stop, a fresh
 * start or a resume. Change events set a pending state, lrRecalculating or lrResuming, which
 * StartPendingCalculation acts on. StartCalculation settles symmetry, rectangles, precision and
 * constants before the calculate engine starts, and CalculationFinished mirrors the result and
 * reports the end. FStatus, FRunningCount and FFinishingThread together tell IsCalculating whether
 * work goes on. Code changes, cropping inside the image and loading a resume record stop the
 * calculation before they touch what it reads.
 */
#include "fractal/FracEngine.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <cmath>
#include <limits>

#include "animation/AnimOrdinals.h"
#include "compiler/CompCodeClassesFormulaConstants.h"
#include "compiler/CompGeneral.h"
#include "compiler/CompGeneralRefPoints.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracSymmetry.h"
#include "fractal/FracColoring.h"
#include "fractal/FracMapping.h"
#include "fractal/FracTransform.h"
#include "general/GenSetup.h"
#include "platform/rtl/Classes.h"

namespace {

// The largest angle, in degrees, at which a view still counts as unrotated
// for symmetry.
constexpr long double SymmetryAngleTolerance = 0.001L;

// A stop that must wait for the end notification tests at this interval.
constexpr auto StopPollInterval = std::chrono::milliseconds(25);

// The extra digits of the precision value.
constexpr int32_t MinPrecisionDigits = -16384;
constexpr int32_t MaxPrecisionDigits = 16384;

// Body inside BeginUpdate ... EndUpdate(Caption) of the item; when Body
// raises, the update still ends (without the caption) and the exception
// passes on.
template <class F>
void InsideUpdate(TLayerItem& Item, F&& Body, const std::string& Caption = std::string()) {
  // Stands before the try block: if BeginUpdate itself raises, no update was opened and none may
  // be ended.
  Item.BeginUpdate();
  try {
    Body();
  } catch (...) {
    Item.EndUpdate("");
    throw;
  }
  Item.EndUpdate(Caption);
}

int64_t Area(const TRect& R) {
  // The test also catches rectangles inverted both ways, whose two negative sides would multiply
  // to a positive area: left and top 10 with right and bottom 0 would give 100. The product is
  // formed in 64 bits, as 100000 by 100000 pixels exceed 32.
  if (R.Right <= R.Left || R.Bottom <= R.Top) return 0;
  return int64_t(R.Right - R.Left) * (R.Bottom - R.Top);
}

bool EngineIsEmptyRect(const TRect& R) { return R.Right <= R.Left || R.Bottom <= R.Top; }

TRect IntersectRect(const TRect& A, const TRect& B) {
  const TRect R{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
                std::min(A.Bottom, B.Bottom)};
  // Rectangles that do not meet give crossed edges, such as left 20 and right 10 for the spans 0
  // to 10 and 20 to 30. They are reduced to one empty form at the origin.
  return EngineIsEmptyRect(R) ? TRect{0, 0, 0, 0} : R;
}

TCalculateEngineMaker CalculateEngineMaker = nullptr;

}  // namespace

TCalculateEngineMaker SetCalculateEngineMaker(TCalculateEngineMaker Maker) {
  // Returning the previous maker lets the caller restore it. The constructor reads the maker once,
  // so layers that already exist keep their calculate engine.
  const TCalculateEngineMaker Previous = CalculateEngineMaker;
  CalculateEngineMaker = Maker;
  return Previous;
}

// Sets preparing for its lifetime, so that the slot events that rebuilding
// the constants causes are ignored.
class TLayerEngine::TPreparingGuard {
public:
  explicit TPreparingGuard(TLayerEngine& Engine) : FEngine(Engine), FPrevious(Engine.FPreparing) {
    FEngine.FPreparing = true;
  }
  // Restores the earlier value instead of false, so that an inner guard does not end the preparing
  // state of an outer one.
  ~TPreparingGuard() { FEngine.FPreparing = FPrevious; }
  TPreparingGuard(const TPreparingGuard&) = delete;
  TPreparingGuard& operator=(const TPreparingGuard&) = delete;

private:
  TLayerEngine& FEngine;
  bool FPrevious;
};

// ------------------------------------------------------------------ life

TLayerEngine::TLayerEngine(TAnimationContainer* Owner, TUpdateRectList* UpdateParent, ICalculatePolicy* Policy,
                           TCalculationPurpose Purpose)
    : TLayerItem(Owner), FCalculationPurpose(Purpose), FCalculatePolicy(Policy) {
  FUpdateRects = std::make_unique<TUpdateRectList>(UpdateParent);
  // The drawing method is a plain value without animation, so it reports through its own change
  // event and not through ValueChanged as the precision does.
  FMethod = std::make_unique<TOrdinalValue>(0, FracFormula::MethodCount - 1, FracFormula::fmGuessing);
  FMethod->SetOnChange(TNotifyEvent(this, &TLayerEngine::DrawingMethodChange));
  FFloatConfiguration = std::make_unique<TFloatConfiguration>();
  CreateAnimatedOrdinal(FPrecision, this, 0, MinPrecisionDigits, MaxPrecisionDigits);
  FAntiAliasing = std::make_unique<TAntiAliasingSettings>();
  FStatistics = std::make_unique<TLayerStatistics>();
  FCalculateEngine = CalculateEngineMaker != nullptr ? CalculateEngineMaker(this, FStatistics.get())
                                                     : CreateCalculateEngine(this, FStatistics.get());
  FImage = std::make_unique<TLayerImage>();
  FMapping = std::make_unique<TMapping>(this);
  // The colorings come before the formula, which is given pointers to both, and the symmetry comes
  // after the image and the mapping it is built on.
  FInsideColoring = std::make_unique<TInsideColoring>(this);
  FOutsideColoring = std::make_unique<TOutsideColoring>(this);
  FFormula = std::make_unique<TFormula>(this, FInsideColoring.get(), FOutsideColoring.get());
  FSymmetry = std::make_unique<TFractalSymmetry>(FImage.get(), FMapping.get());
  // Wiring dereferences the mapping, the formula and both colorings, so it waits until they exist.
  // RebuildConstants follows, so that relink events raised by it already reach the formula.
  WireSlotEvents();
  RebuildConstants();
}

TLayerEngine::~TLayerEngine() {
  // The calculate engine's computes read the slots, the image and the
  // statistics: no calculation may run and no compute may be left when
  // they go.
  StopCalculation();
  FCalculateEngine.reset();
  // Goes before the image and the mapping, whose pointers it was given.
  FSymmetry.reset();
  FImage.reset();
  // The formula refers to both colorings.
  FFormula.reset();
  FOutsideColoring.reset();
  FInsideColoring.reset();
  FMapping.reset();
  FStatistics.reset();
  FAntiAliasing.reset();
  FFloatConfiguration.reset();
  FMethod.reset();
  FPrecision.reset();
  FUpdateRects.reset();
}

void TLayerEngine::WireSlotEvents() {
  for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(FFormula.get()),
                                 static_cast<TAbstractFormula*>(FInsideColoring.get()),
                                 static_cast<TAbstractFormula*>(FOutsideColoring.get())}) {
    Slot->SetOnCodeChanging(TNotifyEvent(this, &TLayerEngine::SlotCodeChanging));
    Slot->SetOnCodeChanged(TNotifyEvent(this, &TLayerEngine::SlotCodeChanged));
    Slot->SetOnChange(TNotifyEvent(this, &TLayerEngine::SlotChange));
    Slot->SetOnRecalculate(TRecalculateEvent(this, &TLayerEngine::SlotRecalculate));
  }
  // Transform changes use the same handlers as code changes. The first opens an update and the
  // second closes it, so the two events have to come in pairs.
  FMapping->SetOnBeforeTransformChange(TNotifyEvent(this, &TLayerEngine::SlotCodeChanging));
  FMapping->SetOnAfterTransformChange(TNotifyEvent(this, &TLayerEngine::SlotCodeChanged));
  FMapping->SetOnChange(TNotifyEvent(this, &TLayerEngine::SlotChange));
  FMapping->SetOnChangeCaption(TMappingCaptionEvent(this, &TLayerEngine::SlotRecalculate));
  for (TAbstractColoring* Coloring : {static_cast<TAbstractColoring*>(FInsideColoring.get()),
                                      static_cast<TAbstractColoring*>(FOutsideColoring.get())}) {
    Coloring->SetOnRelink(TNotifyEvent(this, &TLayerEngine::ColoringRelink));
    Coloring->SetOnSolidColorChange(TNotifyEvent(this, &TLayerEngine::SolidColorChange));
  }
  FMapping->SetOnSolidColorChanged(TNotifyEvent(this, &TLayerEngine::SolidColorChange));
  FFormula->SetOnMethodRequest(TFormula::TMethodRequestEvent(this, &TLayerEngine::FormulaMethodRequest));
}

// Returns the first slot with an error, borrowed from the layer: the formula, then the inside and
// outside colorings, then the transforms in list order; nullptr when there is none.
TAbstractFormula* TLayerEngine::FindSlotWithError() const {
  for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(FFormula.get()),
                                 static_cast<TAbstractFormula*>(FInsideColoring.get()),
                                 static_cast<TAbstractFormula*>(FOutsideColoring.get())})
    if (Slot->GetHasError()) return Slot;
  TTransformList* Transforms = FMapping->GetTransforms();
  for (int32_t I = 0; I < Transforms->GetCount(); ++I)
    if (Transforms->GetItem(I)->GetHasError()) return Transforms->GetItem(I);
  return nullptr;
}

// ------------------------------------------------------------ slot events

void TLayerEngine::SlotCodeChanging(TObject*) {
  // SlotCodeChanged makes the same test. FPreparing must have the same value at both events of a
  // pair, or BeginUpdate and EndUpdate would no longer balance; the guard in RebuildConstants
  // spans the whole rebuild for this.
  if (FPreparing) return;
  // Calculation threads run the slot's code, so they must be finished before it is replaced.
  StopCalculation();
  BeginUpdate();
}

void TLayerEngine::SlotCodeChanged(TObject*) {
  if (FPreparing) return;
  assert(!IsCalculating() && "code changes only while the layer is stopped");
  // A coloring that went from index to direct colour, or back, changes the format the image needs.
  // The image itself gets the new format at the next start from scratch.
  if (GetImageFormat() != FImage->GetFormat()) UpdateTransparency();
  EndUpdate("");
}

void TLayerEngine::SlotChange(TObject*) { MarkChanged(); }

void TLayerEngine::SlotRecalculate(TObject*, const std::string& Caption) {
  if (FPreparing) return;
  InsideUpdate(*this, [&] {
    // The formula gets the mapping's current magnification before the recalculation is requested.
    // The caption travels with that request, so the surrounding update ends with an empty one.
    FFormula->GetCurrentMagnification()->Assign(FMapping->GetMagnification());
    RequestRecalculation(Caption);
  });
}

// The formula's main routine holds copies of both LOOP blocks and is stale once a coloring
// relinks. FPreparing is not tested, since the copies must also be renewed when RebuildConstants
// causes the relink.
void TLayerEngine::ColoringRelink(TObject*) { FFormula->LinkMainCode(); }

void TLayerEngine::FormulaMethodRequest(TObject*, FracFormula::TMethod Method) { FMethod->SetValue(Method); }

void TLayerEngine::SolidColorChange(TObject* Sender) { SetSolidColor(Sender); }

void TLayerEngine::DrawingMethodChange(TObject*) { RequestRecalculation("Drawing Method"); }

void TLayerEngine::SetSolidColor(TObject*) {}

// ----------------------------------------------------------- item protocol

void TLayerEngine::ValueChanged(IAnimatedObject* Value) {
  if (Value != nullptr && Value == dynamic_cast<IAnimatedObject*>(FPrecision.get()))
    RequestRecalculation("Precision");
  else
    TLayerItem::ValueChanged(Value);
}

void TLayerEngine::ResizeData() {
  FImage->SetSize(GetWidth(), GetHeight());
  // The whole image counts as dirty after a resize. The mapping then takes the layer's own size
  // with no offset, which EffectiveSymmetry requires before it allows mirroring.
  FDirtyRect = TRect{0, 0, FImage->GetWidth(), FImage->GetHeight()};
  FMapping->SetImageWidth(GetWidth());
  FMapping->SetImageHeight(GetHeight());
  FMapping->SetOffsetX(0);
  FMapping->SetOffsetY(0);
  RequestRecalculation("Resize");
}

void TLayerEngine::Changed(int32_t Flags, const std::string& Caption) {
  // The flag is added to those the caller passed, and only while a full recalculation is pending,
  // not for a pending resume.
  if (GetRecalculateState() == lrRecalculating) Flags |= LayerChangeKeepImage;
  TLayerItem::Changed(Flags, Caption);
}

void TLayerEngine::StartPendingCalculation() {
  if (GetRecalculateState() == lrIdle) return;
  StopCalculation();
  // The pending state is cleared after the start, because StartCalculation reads it: cleared
  // earlier, lrResuming would be lost and the stopped pieces would be thrown away. The stop before
  // it can turn a running calculation into a resumable one, which lrRecalculating then discards.
  StartCalculation();
  FRecalculateState = lrIdle;
}

void TLayerEngine::EndUpdating(int32_t Flags) {
  // With a calculation pending, the old pixels stay visible until new ones replace them. This is
  // set before the inherited step, so that a start made from there already sees it.
  if (GetRecalculateState() != lrIdle) FClearOnStart = false;
  TLayerItem::EndUpdating(Flags);
}

void TLayerEngine::RequestRecalculation(const std::string& Caption) {
  FRecalculateState = lrRecalculating;
  RecordValueChange(0, Caption);
}

void TLayerEngine::MarkForRecalculation() {
  // Unlike RequestRecalculation, this records no value change and has no caption; it goes straight
  // to processing the pending state.
  FRecalculateState = lrRecalculating;
  ProcessPendingChange();
}

void TLayerEngine::RequestResume() {
  TLayerRecalculateState Expected = lrIdle;
  // The exchange succeeds only from lrIdle, so a resume never replaces a pending full
  // recalculation, which would otherwise continue pieces made with outdated settings.
  FRecalculateState.compare_exchange_strong(Expected, lrResuming);
  ProcessPendingChange();
}

void TLayerEngine::ResumeIfResumable() {
  if (GetStatus() == lsResumable) RequestResume();
}

// -------------------------------------------------------------- calculation

TSymmetry TLayerEngine::EffectiveSymmetry() {
  const long double Angle = FMapping->GetAngle()->GetValue();
  // A NaN angle passes: only a known rotation rules symmetry out.
  if (std::fabs(Angle) > SymmetryAngleTolerance) return syNone;
  // Symmetry copies calculated pixels to their mirror positions, so mirrored pixels must belong to
  // mirrored points. Transforms, or a mapping sized for another image than the layer's, can break
  // that, and a coloring that uses #z may colour the two points differently.
  if (FMapping->GetTransformCount() != 0) return syNone;
  if (FMapping->GetImageWidth() != GetWidth() || FMapping->GetImageHeight() != GetHeight()) return syNone;
  if (FInsideColoring->UsesZ() || FOutsideColoring->UsesZ()) return syNone;
  return FFormula->GetEffectiveSymmetry();
}

void TLayerEngine::StartCalculation() {
  if (GetStatus() == lsComputing) return;
  FSymmetry->SetKind(EffectiveSymmetry());
  // Evaluated before the next line resets the status, so that listeners learn whether stopped work
  // is being continued.
  DoCalculationStart(GetStatus() == lsResumable && GetRecalculateState() == lrResuming);
  if (GetRecalculateState() != lrResuming) FStatus = lsIdle;
  // Continuing takes both a resumable status and a pending resume. A stopped layer with
  // lrRecalculating was set to lsIdle just above and starts from scratch, and so does an idle
  // layer that is asked to resume.
  const bool FromScratch = GetStatus() != lsResumable;
  // Pixels are written only inside the image, whatever a caller set.
  FDirtyRect = IntersectRect(FDirtyRect, TRect{0, 0, FImage->GetWidth(), FImage->GetHeight()});
  if (FromScratch) {
    FCalculateEngine->ResetResumeState();
    if (FClearOnStart) {
      if (!EngineIsEmptyRect(FDirtyRect)) {
        // The corner pixel is set first because FillBlock is given no colour of its own. An empty
        // rectangle has no corner pixel, hence the test.
        FImage->SetSpecialPixel(FDirtyRect.Left, FDirtyRect.Top, BackgroundColorIndex);
        FImage->FillBlock(FDirtyRect.Left, FDirtyRect.Top, FDirtyRect.Right, FDirtyRect.Bottom);
      }
      FUpdateRects->AddRect(FDirtyRect);
    }
    UpdateImageFormat();
  }
  PrepareFormulas();
  // Keeping the old pixels holds for one start: the next one clears the area again unless
  // EndUpdating or CropImage asks otherwise.
  FClearOnStart = true;
  FImageModified = true;
  TRect Rect1, Rect2;
  FSymmetry->GetCalculationRects(FDirtyRect, Rect1, Rect2);
  if (FromScratch) {
    // Counts the pixels to be calculated, without those that symmetry fills in. The 64-bit sum is
    // capped for the 32-bit counter: 50000 by 50000 pixels, 2500000000, become 2147483647. A
    // resumed calculation skips this and keeps its statistics.
    const int64_t Total = std::min<int64_t>(Area(Rect1) + Area(Rect2), std::numeric_limits<int32_t>::max());
    FStatistics->Reset(static_cast<int32_t>(Total), FFormula->GetMaxIterations()->GetValue());
  }
  FStatistics->SetDisabled(FAntiAliasing->GetAntiAliasPass());
  // Status, finishing thread and count are set before the calculate engine starts, since its last
  // piece may finish on another thread before Start returns.
  FStatus = lsComputing;
  FFinishingThread = std::thread::id();
  ++FRunningCount;
  TCalculateOptions Options;
  // One slot or transform that does not allow rendering puts the whole calculation on a single
  // thread, and an image parameter in one of them forces local threads.
  if (!CanRender()) Options.Include(coForceSingleThreaded);
  if (NeedsLocalThreads()) Options.Include(coForceLocalThreads);
  // The calculate engine reports the end when its last piece finishes;
  // without pieces that never happens, so a calculation of nothing ends here.
  if (EngineIsEmptyRect(Rect1) && EngineIsEmptyRect(Rect2)) {
    CalculationFinished();
    return;
  }
  FCalculateEngine->Start(Rect1, Rect2, Options);
}

void TLayerEngine::CalculationFinished() {
  TRect Mirrored1, Mirrored2;
  // Mirroring has to come first, as it produces the rectangles to be redrawn and completes the
  // image before the layer reports itself idle.
  FSymmetry->ApplySymmetry(FDirtyRect, Mirrored1, Mirrored2);
  FUpdateRects->AddRect(Mirrored1);
  FUpdateRects->AddRect(Mirrored2);
  if (GetStatus() == lsComputing) {
    // The thread is stored before the status turns idle, because IsCalculating looks at both. The
    // end event fired by ClearReferencePoints then sees the layer as finished on this thread,
    // while other threads still see it calculating until the count drops.
    FFinishingThread = std::this_thread::get_id();
    FStatus = lsIdle;
    ClearReferencePoints();
  }
  // Comes last: a thread waiting in StopCalculation goes on once the count falls, and may then
  // change or free what the lines above use.
  --FRunningCount;
}

bool TLayerEngine::IsCalculating() {
  if (FRunningCount.load() < 1) return false;
  // Example: with a count of 1 and status lsIdle, the thread running the end event gets false and
  // could start anew, while another thread gets true and keeps waiting.
  return !(GetStatus() == lsIdle && FFinishingThread.load() == std::this_thread::get_id());
}

bool TLayerEngine::TryStopCalculation() {
  if (!IsCalculating()) return true;
  if (!FCalculateEngine->Stop()) return false;
  // The calculate engine has stopped without an end notification from CalculationFinished, so the
  // count is cleared here. The layer becomes resumable, since its pieces can be taken up again.
  FRunningCount = 0;
  FStatus = lsResumable;
  ClearReferencePoints();
  return true;
}

void TLayerEngine::StopCalculation() {
  // When the calculate engine cannot be stopped at once, the loop waits until CalculationFinished
  // lowers the count.
  if (TryStopCalculation()) return;
  while (IsCalculating()) std::this_thread::sleep_for(StopPollInterval);
}

void TLayerEngine::DoCalculationStart(bool Resuming) {
  if (OnCalculationStart) OnCalculationStart(this, Resuming);
}

void TLayerEngine::ClearReferencePoints() {
  // Also the place where the end event is fired, so it runs once for a calculation that completes
  // and once for one that is stopped.
  FFormula->GetRefPoints()->Clear();
  if (OnCalculationEnd) OnCalculationEnd(this);
}

void TLayerEngine::PrepareFormulas() {
  // The precision is settled first because RebuildConstants hands the float configuration on to
  // the mapping and the slots.
  UpdatePrecision();
  RebuildConstants();
}

std::unique_ptr<TCompute> TLayerEngine::CreateCompute() {
  std::unique_ptr<TCompute> Compute =
      CreateComputeForMethod(GetMethod(), FMapping.get(), FFormula.get(), FInsideColoring.get(),
                             FOutsideColoring.get(), FImage.get(), FUpdateRects.get(), FStatistics.get());
  Compute->GetSettings()->Assign(*FAntiAliasing);
  return Compute;
}

// ---------------------------------------------------------------- precision

void TLayerEngine::UpdatePrecision() {
  // The formula and the colorings work in one shared precision, so the most demanding of them
  // decides. The other contributions are added to that maximum.
  const int64_t SlotDigits = std::max({FOutsideColoring->GetPrecisionDigits(), FInsideColoring->GetPrecisionDigits(),
                                       FFormula->GetPrecisionDigits()});
  const int64_t Sum = int64_t(FMapping->GetTransformPrecision()) + FMapping->GetPrecisionDigits() +
                      FPrecision->GetValue() + SlotDigits;
  // The sum is formed in 64 bits and limited before it is narrowed, so extreme settings saturate
  // instead of wrapping to the other sign.
  const int32_t Digits = static_cast<int32_t>(
      std::clamp<int64_t>(Sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
  FFloatConfiguration->SetDigits(Digits);
  TConfigManager* Manager = GetConfigManager();
  const TArbitraryPrecision Setting =
      Manager != nullptr ? Manager->GetFractal()->ArbitraryPrecision : apUseWhenNecessary;
  TFloatPrecision Precision;
  // Example with apUseWhenNecessary: 15 digits give fpDouble, 19 give fpExtended and 25 give
  // fpHuge. With apNever, 25 digits stay at fpExtended; with apAlways, even 15 use fpHuge. Without
  // a configuration manager, apUseWhenNecessary applies.
  if (Setting == apAlways)
    Precision = fpHuge;
  else if (Digits <= 16)
    Precision = fpDouble;
  else if (Digits > 20 && Setting != apNever)
    Precision = fpHuge;
  else
    Precision = fpExtended;
  FFloatConfiguration->SetPrecision(Precision);
}

void TLayerEngine::RebuildConstants() {
  TPreparingGuard Preparing(*this);
  TFormulaConstants Constants;
  // The mapping fills the constants first; purpose and iteration limit are added before the
  // mapping's settings and the slots receive the complete set.
  FMapping->AssignConstants(Constants);
  Constants.SetCalculationPurpose(FCalculationPurpose);
  Constants.SetMaxIterations(FFormula->GetMaxIterations()->GetValue());
  FMapping->AssignSettings(*FFloatConfiguration, Constants);
  FFormula->AssignConfiguration(FFloatConfiguration.get(), &Constants);
  // The colorings take the perturbation configuration of the formula and not the layer's own, so
  // the formula has to be configured before them.
  FInsideColoring->AssignConfiguration(FFormula->GetPerturbationConfiguration(), &Constants);
  FOutsideColoring->AssignConfiguration(FFormula->GetPerturbationConfiguration(), &Constants);
}

// -------------------------------------------------------------------- slots

TRunTimeError TLayerEngine::GetRunTimeError() {
  // Transforms are asked first, in list order, and then the three slots; the first error found is
  // returned. FindSlotWithError searches the other way round, slots before transforms.
  TTransformList* Transforms = FMapping->GetTransforms();
  for (int32_t I = 0; I < Transforms->GetCount(); ++I)
    if (const TRunTimeError Error = Transforms->GetItem(I)->GetRunTimeError(); Error != reNone) return Error;
  for (TAbstractFormula* Slot : {static_cast<TAbstractFormula*>(FFormula.get()),
                                 static_cast<TAbstractFormula*>(FInsideColoring.get()),
                                 static_cast<TAbstractFormula*>(FOutsideColoring.get())})
    if (const TRunTimeError Error = Slot->GetRunTimeError(); Error != reNone) return Error;
  return reNone;
}

bool TLayerEngine::CanRender() {
  return FMapping->AllTransformsRender() && FFormula->GetRender() && FInsideColoring->GetRender() &&
         FOutsideColoring->GetRender();
}

bool TLayerEngine::NeedsLocalThreads() {
  if (FInsideColoring->GetUsesImageParameter() || FOutsideColoring->GetUsesImageParameter() ||
      FFormula->GetUsesImageParameter())
    return true;
  TTransformList* Transforms = FMapping->GetTransforms();
  for (int32_t I = 0; I < Transforms->GetCount(); ++I)
    if (Transforms->GetItem(I)->GetUsesImageParameter()) return true;
  return false;
}

// -------------------------------------------------------------------- image

TLayerImageFormat TLayerEngine::GetImageFormat() {
  // A float colour image keeps its format whatever the colorings do. Otherwise a single direct
  // coloring is enough for colour pixels, since an index cannot hold its result.
  if (FImage->GetFormat() == lfFloatColor) return lfFloatColor;
  if (FInsideColoring->GetColoringMode() == cmDirect || FOutsideColoring->GetColoringMode() == cmDirect)
    return lfColor;
  return lfIndex;
}

void TLayerEngine::UpdateImageFormat() { FImage->SetFormat(GetImageFormat()); }

void TLayerEngine::CropImage(const TRect& Rect) {
  // The rectangle is half-open: in an image 100 wide, Right may be 100 but not 101. Empty and
  // inverted rectangles fail the test too.
  const bool Inside = Rect.Left >= 0 && Rect.Top >= 0 && Rect.Left < Rect.Right && Rect.Top < Rect.Bottom &&
                      Rect.Right <= FImage->GetWidth() && Rect.Bottom <= FImage->GetHeight();
  // Such a crop takes in an area without calculated pixels, so the stopped pieces are not carried
  // over and the plain size change does the rest.
  if (!Inside) {
    FImage->Crop(Rect);
    SetSize(FImage->GetWidth(), FImage->GetHeight());
    return;
  }
  InsideUpdate(*this, [&] {
    // The pieces move with the pixels: nothing of them may be calculating.
    StopCalculation();
    // A calculation stopped under symmetry cannot go on, because the mirrored half is filled only
    // at the end and the cropped view need not have the same symmetry. A finished image, or a
    // stopped one without symmetry, keeps its pixels and pieces.
    const bool GoesOn = !(GetStatus() == lsResumable && FSymmetry->GetKind() != syNone);
    // The pieces and the statistics as they were, for an image that cannot
    // be cropped.
    TMemoryStream Pieces;
    FCalculateEngine->SaveResumeState(Pieces);
    TMemoryStream Statistics;
    FStatistics->SaveResumeState(Statistics);
    // The pieces read the image's old height: they are cropped first, and
    // the statistics with them.
    if (GoesOn) FCalculateEngine->CropResumeState(Rect);
    try {
      FImage->Crop(Rect);
    } catch (...) {
      Pieces.SetPosition(0);
      FCalculateEngine->LoadResumeState(Pieces);
      Statistics.SetPosition(0);
      FStatistics->LoadResumeState(Statistics);
      throw;
    }
    SetSize(FImage->GetWidth(), FImage->GetHeight());
    FImageModified = true;
    if (!GoesOn) {
      // The size change asked for a recalculation; it starts from nothing
      // but leaves the kept pixels visible.
      FCalculateEngine->ResetResumeState();
      FStatus = lsIdle;
      FClearOnStart = false;
      return;
    }
    // Withdraws the recalculation that the size change requested through ResizeData, as the kept
    // pixels are still valid.
    FRecalculateState = lrIdle;
    // Cropping may have dropped every piece that was left to calculate.
    if (auto* Engine = dynamic_cast<TCalculateEngine*>(FCalculateEngine.get());
        Engine != nullptr && GetStatus() == lsResumable && Engine->AllPiecesFinished())
      FStatus = lsIdle;
    // Unfinished pieces are taken up again. With nothing left to calculate no start follows, so
    // the precision, which a start would have updated, is brought up to date here.
    if (GetStatus() == lsResumable)
      RequestResume();
    else
      UpdatePrecision();
  });
}

// ------------------------------------------------------------ resume record

void TLayerEngine::SaveResumeState(TStream& Stream) {
  // LoadResumeState reads these fields in the same order: version, status, an unused number,
  // statistics, pieces. It accepts just lsIdle and lsResumable as status, so a layer should be
  // stopped before it is saved.
  Stream.WriteValue<int32_t>(LayerResumeVersion);
  Stream.WriteValue<uint8_t>(GetStatus());
  Stream.WriteValue<int32_t>(0);
  FStatistics->SaveResumeState(Stream);
  FCalculateEngine->SaveResumeState(Stream);
}

void TLayerEngine::LoadResumeState(TStream& Stream) {
  InsideUpdate(*this, [&] {
    const int32_t Version = Stream.ReadValue<int32_t>();
    FRecalculateState = lrIdle;
    // A record newer than this code is refused before the running calculation is stopped, and
    // InsideUpdate still closes the update.
    if (Version > LayerResumeVersion) throw ELayerError("Unsupported resume state");
    // The pieces and the status are replaced: nothing of the current
    // calculation may still run.
    StopCalculation();
    if (Version == LayerResumeVersion) {
      PrepareFormulas();
      const uint8_t Status = Stream.ReadValue<uint8_t>();
      // A stored calculation is stopped: a record that claims a running one
      // would keep the layer from ever starting again.
      if (Status != lsIdle && Status != lsResumable) RaiseInvalidResumeState();
      (void)Stream.ReadValue<int32_t>();
      // The statistics come back when the engine's record does not read, so
      // that a bad record changes nothing.
      TMemoryStream Previous;
      FStatistics->SaveResumeState(Previous);
      FStatistics->LoadResumeState(Stream);
      try {
        FCalculateEngine->LoadResumeState(Stream);
      } catch (...) {
        Previous.SetPosition(0);
        FStatistics->LoadResumeState(Previous);
        throw;
      }
      FStatus = static_cast<TLayerStatus>(Status);
      // A record whose pieces are all finished holds a complete calculation:
      // resumed, no piece would be taken, no end would ever be reported, and
      // a stop would wait for that end forever.
      if (auto* Engine = dynamic_cast<TCalculateEngine*>(FCalculateEngine.get());
          Engine != nullptr && GetStatus() == lsResumable && Engine->AllPiecesFinished())
        FStatus = lsIdle;
    } else {
      // The older form: nothing of it is used.
      uint8_t Skipped[LayerOldResumeSize];
      // The fixed-size block is read and dropped, so that the stream stands behind the record.
      // Version 2 asks for a new calculation, while other old versions leave the layer idle with
      // its image.
      Stream.ReadBuffer(Skipped, sizeof Skipped);
      if (Version == 2) FRecalculateState = lrRecalculating;
      FStatus = lsIdle;
    }
    UpdateImageFormat();
    RequestDisplay();
    // For an old record with lrRecalculating set, RequestResume leaves that state as it is and
    // just has it processed, so the layer starts from scratch. A resumable record goes from lrIdle
    // to lrResuming and continues. A complete one needs no start and gets only its precision and a
    // change record.
    if (GetStatus() != lsIdle || GetRecalculateState() != lrIdle) {
      RequestResume();
    } else {
      UpdatePrecision();
      RecordValueChange(0, "");
    }
  });
}
