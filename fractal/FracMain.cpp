/*
 * Runs a fractal document: it owns the layer tree, the timer and the animation controller, and
 * gathers the changes they report into undo steps and one change event. Reports from items,
 * controller and layer list end in Changed, which raises a pending level; ProcessPendingChange
 * acts on it once the update count is back at 0. The update count, the pending level with its
 * caption, and the last changed object are the state these methods share. TFractal adds a display
 * bitmap with its update manager, which is paused around resizes and structural changes so that no
 * merge sees a half-changed tree.
 */
#include "fractal/FracMain.h"
#include "fractal/FracMainUtils.h"

#include <algorithm>
#include <cassert>
#include <utility>

#include "animation/AnimFloats.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMainActions.h"
#include "fractal/FracMapping.h"

using FracMainUtils::WithFinally;

namespace {

// Shared by all documents of the process; null means that no importer is installed.
TFractintImportProc FractintImporter = nullptr;

TThreadPtr<TUpdateManager> MakePlainUpdateManager(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers,
                                                  TDirectBitmap* DisplayBitmap) {
  return MakeThread<TUpdateManager>(UpdateRects, Layers, DisplayBitmap);
}

// Never null: the setter puts the plain maker in place of nullptr, so CreateDisplay calls it
// without a test.
TFractalDisplayMaker DisplayMaker = &MakePlainUpdateManager;


}  // namespace

TFractintImportProc SetFractintImporter(TFractintImportProc Importer) {
  return std::exchange(FractintImporter, Importer);
}

TFractintImportProc GetFractintImporter() { return FractintImporter; }

TFractalDisplayMaker SetFractalDisplayMaker(TFractalDisplayMaker Maker) {
  const TFractalDisplayMaker Previous = DisplayMaker;
  DisplayMaker = Maker != nullptr ? Maker : &MakePlainUpdateManager;
  return Previous;
}

// A single key frame counts: with first and last both 5 the comparison holds, while the empty
// range 1 to 0 fails.
bool HasAnimationKeys(TAnimationContainer& Container) {
  return Container.GetLastKeyFrame() >= Container.GetFirstKeyFrame();
}

// ---------------------------------------------------------------------------
// Construction and destruction

TCustomFractal::TCustomFractal(TCalculationPurpose Purpose)
    : TAnimationPersistentContainer(static_cast<IAnimationController*>(nullptr)), FCalculationPurpose(Purpose) {
  FUpdateRects = std::make_unique<TUpdateRectList>();
  // The layer list comes before the timer, because FItems points at the flat list inside it and
  // the timer is built on that list.
  FLayers = std::make_unique<TLayerList>(this);
  FItems = &FLayers->GetFlatList();
  FTimer = std::make_unique<TFractalTimer>(*FItems);
  FController = std::make_unique<TAnimationController>();
  FController->SetOnBeginUpdate(TNotifyEvent(this, &TCustomFractal::ControllerBeginUpdate));
  FController->SetOnEndUpdate(TControllerEndUpdateEvent(this, &TCustomFractal::ControllerEndUpdate));
  // The values register with the controller, which GetController hands out.
  CreateAnimatedFloatFromText(FResolution, this, DefaultFractalResolutionText, {aoMinValid, aoMaxValid},
                              MinFractalResolution, MaxFractalResolution);
  CreateAnimatedFloatFromText(FGamma, this, DefaultFractalGammaText, {aoMinValid, aoMaxValid}, MinFractalGamma,
                              MaxFractalGamma);
}

void TCustomFractal::Initialize() {
  assert(!FInitialized && "a document is initialised once");
  FInitialized = true;
  // The display exists before the first layer is made, since setting up and inserting that layer
  // already calls the display's overrides.
  CreateDisplay();
  // Connected before NewLayer, so that inserting the first layer runs through LayersChanged like
  // any later insertion.
  FLayers->OnChange = TLayerList::TChangeEvent(this, &TCustomFractal::LayersChanged);
  FLayers->OnChanging = TNotifyEvent(this, &TCustomFractal::LayersChanging);
  NewLayer("Background");
  ResetDefaults({flLoadResolution, flLoadGamma});
  ResetComments();
}

void TCustomFractal::Finalize() {
  // A descendant's destructor and the base destructor both call this; the flag turns the second
  // call into nothing.
  if (FFinalized) return;
  FFinalized = true;
  StopLayers();
  // Deliberately left without an EndUpdate: the count stays above 0, so reports arriving during
  // teardown are never processed.
  BeginUpdate();
  DestroyDisplay();
}

TCustomFractal::~TCustomFractal() {
  Finalize();
  // The layer list's events would reach a document that is half gone.
  FLayers->OnChange = nullptr;
  FLayers->OnChanging = nullptr;
  FCredits.clear();
  // The animated values and the layers go before the controller, as the values are registered with
  // it.
  FGamma.reset();
  FResolution.reset();
  FLayers.reset();
  FItems = nullptr;
  FActiveItem = nullptr;
  FActiveLayer = nullptr;
  FController.reset();
  FTimer.reset();
  FUpdateRects.reset();
}

// ---------------------------------------------------------------------------
// Container and interfaces

IAnimationController* TCustomFractal::GetController() { return FController.get(); }

void TCustomFractal::ValueChanged(IAnimatedObject* Value) {
  // Needed before the comparisons: a value that is not created yet also casts to null and would
  // match a null Value.
  if (Value == nullptr) return;
  // Both sides are compared as IAnimatedObject pointers, because the same object can have a
  // different address when seen through IFloatValue.
  if (Value == dynamic_cast<IAnimatedObject*>(FResolution.get()) ||
      Value == dynamic_cast<IAnimatedObject*>(FGamma.get()))
    Changed(fhUpdate, std::string());
}

void TCustomFractal::LoadFromPar(TParReader& Reader) {
  ReadPar(Reader, {flLoadImageSize, flLoadResolution, flLoadGamma, flLoadAntiAliasing}, nullptr, nullptr);
}

void TCustomFractal::SaveToPar(TParWriter& Writer) { WritePar(Writer, {fsSaveUIState}); }

std::shared_ptr<ICalculatePolicyManager> TCustomFractal::GetCalculateManager() {
  // The manager has a lock of its own, apart from the one for the running count. The caller gets a
  // shared pointer, so the manager stays alive for it even if another thread replaces it right
  // after the lock is released.
  std::lock_guard Guard(FManagerLock);
  return FCalculateManager;
}

void TCustomFractal::SetCalculateManager(std::shared_ptr<ICalculatePolicyManager> Manager) {
  std::lock_guard Guard(FManagerLock);
  FCalculateManager = std::move(Manager);
}

// A null Item or an unknown section name gives false.
bool TCustomFractal::IsItemOfKind(const std::string& Section, TLayerItem* Item) {
  if (Section == "layer") return dynamic_cast<TLayer*>(Item) != nullptr;
  if (Section == "group") return dynamic_cast<TLayerGroup*>(Item) != nullptr;
  return false;
}

std::unique_ptr<TLayerItem> TCustomFractal::CreateItem(const std::string& Section) {
  if (Section == "layer") return NewLayerItem();
  if (Section == "group") return NewGroupItem();
  return nullptr;
}

// ---------------------------------------------------------------------------
// Update protocol

void TCustomFractal::BeginUpdate() {
  // Counted before the items enter the update, so that anything they report on the way in already
  // waits.
  ++FUpdateCount;
  TLayerBeginUpdateAction Action;
  FLayers->Enumerate(Action);
}

void TCustomFractal::EndUpdate(const std::string& Caption) {
  // The items process their own changes first; their reports accumulate, as
  // the document is still inside the update.
  WithFinally(
      [&] {
        TLayerEndUpdateAction Action;
        FLayers->Enumerate(Action);
      },
      [&] { --FUpdateCount; });
  // Applies at inner levels too, so the last non-empty caption wins: a change reported as "A" and
  // ended with "B" is stored as "B".
  if (!Caption.empty()) FPendingCaption = Caption;
  ProcessPendingChange();
}

// Even fhNothing marks a change as pending: OnChange then fires without an undo step. Levels only
// rise: after fhUpdate "A", a report of fhAdd "B" gives fhAdd with "B", and a following fhUpdate
// "C" alters neither. The last changed object is cleared here, so callers that want to keep one
// set it again after the call.
void TCustomFractal::Changed(TFractalHistoryMode Level, const std::string& Caption) {
  FLastChangedObject = nullptr;
  FChangePending = true;
  // A lower or equal level keeps the caption of the first change of the
  // highest level.
  if (Level > FPendingHistoryMode) {
    FPendingHistoryMode = Level;
    if (!Caption.empty()) FPendingCaption = Caption;
  }
  ProcessPendingChange();
}

// True in two cases: the change carries the same non-null source as the last recorded one, or an
// open undo group already has its step. ProcessPendingChange then amends that step instead of
// adding another.
bool TCustomFractal::IsGroupedChange() const {
  return (FChangeSource != nullptr && FChangeSource == FLastStepSource) ||
         (FUndoGroupCount > 0 && FUndoGroupStepAdded);
}

void TCustomFractal::ProcessPendingChange() {
  if (FUpdateCount != 0) return;
  // Served before the test for a change, since a redraw may be wanted when nothing in the document
  // changed.
  if (FDisplayUpdateRequested) {
    FDisplayUpdateRequested = false;
    RequestDisplayUpdate();
  }
  if (!FChangePending) {
    // The bracket is over: a caption without a change does not wait for a
    // later one.
    FPendingCaption.clear();
    return;
  }
  UpdateCredits();
  // The pending state is taken and reset before SaveUndoState and OnChange run, so a change
  // reported from inside them is handled as a new one and this one is not processed twice.
  TFractalHistoryMode Mode = FPendingHistoryMode;
  const std::string Caption = std::move(FPendingCaption);
  FPendingCaption.clear();
  FPendingHistoryMode = fhNothing;
  FChangePending = false;
  if (Mode != fhNothing) {
    // With source T set before each of two fhAdd changes, the first becomes a step and the second
    // amends it. An untagged recorded change in between sets the last source to null, and the next
    // change with T is a new step again.
    if (Mode == fhAdd && IsGroupedChange()) Mode = fhUpdate;
    FLastStepSource = FChangeSource;
    FChangeSource = nullptr;
    if (Mode == fhAdd) FUndoGroupStepAdded = true;
    SaveUndoState(Mode, Caption);
  }
  UpdateCalculationPriorities();
  if (OnChange) OnChange(this);
}

void TCustomFractal::InvalidateDisplay() {
  FDisplayUpdateRequested = true;
  ProcessPendingChange();
}

void TCustomFractal::BeginUndoGroup() {
  // Only the outermost call clears the flag, so nested groups share one step. The clearing matters
  // because steps recorded outside a group set the flag as well.
  if (FUndoGroupCount++ == 0) FUndoGroupStepAdded = false;
}

void TCustomFractal::EndUndoGroup() {
  // A call without a matching begin is ignored and cannot push the count below 0.
  if (FUndoGroupCount > 0) --FUndoGroupCount;
}

void TCustomFractal::UpdateCalculationPriorities() {
  for (int32_t I = 0; I < FItems->GetCount(); ++I) {
    TLayerItem* Item = FItems->GetItem(I);
    // Items that are no TLayerEngine get no priority but still take up an index.
    auto* Layer = dynamic_cast<TLayerEngine*>(Item);
    if (Layer == nullptr) continue;
    // At index 3 a visible active layer gets 3 + 16384 + 32768 = 49155, a hidden active one 16387
    // and a visible inactive one 32771. While indexes stay below 16384, visible layers therefore
    // rank above hidden ones, and the active one leads within its group.
    int32_t Priority = I;
    if (Item == FActiveItem) Priority += ActiveLayerPriority;
    if (Item->GetVisible() && Item->GetOpacity()->GetValue() > 0) Priority += VisibleLayerPriority;
    Layer->SetCalculationPriority(Priority);
  }
  if (const std::shared_ptr<ICalculatePolicyManager> Manager = GetCalculateManager()) Manager->PolicyChanged();
}

// ---------------------------------------------------------------------------
// Reports of the items, the controller and the layer list

void TCustomFractal::SetupLayerItem(TLayerItem* Item) {
  Item->OnDisplayRequest = TNotifyEvent(this, &TCustomFractal::LayerItemDisplayRequest);
  Item->OnChange = TLayerItem::TChangeEvent(this, &TCustomFractal::LayerItemChanged);
  // Items hold the enlarged image: an 800 x 600 document with anti-aliasing gives them 1600 x
  // 1200.
  const int32_t Factor = GetAntiAliasingFactor();
  Item->SetSize(FImageWidth * Factor, FImageHeight * Factor);
  // The new item joins the document's update level; the document's
  // EndUpdate ends these updates with every other item's.
  for (int32_t I = 0; I < FUpdateCount; ++I) Item->BeginUpdate();
}

void TCustomFractal::LayerItemDisplayRequest(TObject* /*Sender*/) {
  // Requests are dropped while the tree has no items.
  if (FItems->GetCount() > 0) InvalidateDisplay();
}

// A new-change flag asks for a step; a repeated-change flag does so only when the sender differs
// from the last changed object. Three repeated reports from A, A and B thus ask for a step, an
// amendment and a step.
void TCustomFractal::LayerItemChanged(TObject* Sender, int32_t Flags, const std::string& Caption) {
  const TFractalHistoryMode Mode =
      (Flags & LayerChangeNew) != 0 || ((Flags & LayerChangeRepeated) != 0 && Sender != FLastChangedObject)
          ? fhAdd
          : fhUpdate;
  // The layer's data is stored at once, before the step itself exists, so the grouping rule of
  // ProcessPendingChange is applied here as well to pass a matching mode.
  if ((Flags & LayerChangeKeepImage) != 0)
    StoreLayerUndoData(Mode == fhAdd && IsGroupedChange() ? fhUpdate : Mode, dynamic_cast<TLayerItem*>(Sender));
  // Worked out before Changed, which clears the field. Updates and reports caused by the
  // controller keep the earlier object, so they do not break a run of repeated changes.
  const void* Keep =
      Mode == fhUpdate || (Flags & LayerChangeController) != 0 ? FLastChangedObject : static_cast<const void*>(Sender);
  Changed(Mode, Caption);
  FLastChangedObject = Keep;
}

void TCustomFractal::ControllerBeginUpdate(TObject* /*Sender*/) {
  BeginUpdate();
  TLayerControllerBeginUpdateAction Action;
  FLayers->Enumerate(Action);
}

void TCustomFractal::ControllerEndUpdate(TObject* Sender, TControllerHistoryMode Mode, const std::string& Caption) {
  // The closing EndUpdate pairs with the BeginUpdate of ControllerBeginUpdate and is needed for
  // every mode, chNothing included.
  WithFinally(
      [&] {
        TLayerControllerEndUpdateAction EndAction;
        FLayers->Enumerate(EndAction);
        switch (Mode) {
          case chUpdate:
            Changed(fhUpdate, Caption);
            break;
          case chAddFirst:
          case chAddAlways: {
            // Drops the level the layers have reported so far, so that the controller decides
            // between a step and an amendment. Otherwise a pending fhAdd would outrank its
            // fhUpdate and keep its own caption.
            FPendingHistoryMode = fhNothing;
            // chAddFirst adds a step only when the controller was not the last object changed;
            // chAddAlways adds one regardless.
            const bool Added = Mode == chAddAlways || static_cast<const void*>(Sender) != FLastChangedObject;
            Changed(Added ? fhAdd : fhUpdate, Caption);
            TLayerNotifyControllerChangeAction Notify(Added);
            FLayers->Enumerate(Notify);
            // Set after Changed, which has just cleared it; the next chAddFirst depends on it.
            FLastChangedObject = Sender;
            break;
          }
          case chNothing:
            break;
        }
      },
      [&] { EndUpdate(); });
}

void TCustomFractal::LayersChanged(TObject* /*Sender*/, const std::string& Caption) {
  // An active item that left the tree is forgotten here, so that nothing
  // reaches it once it is freed.
  if (FActiveItem != nullptr && FItems->IndexOf(FActiveItem) < 0) {
    FActiveItem = nullptr;
    FActiveLayer = nullptr;
  }
  const int32_t Count = FItems->GetCount();
  // An emptied tree reports nothing; the stored index stays for the next change.
  if (Count == 0) return;
  // An active item still in the tree brings its new position along. If it is gone, the old index
  // is clamped: removing the last of three items turns index 2 into 1, and SyncActiveItem
  // activates the item there.
  FActiveIndex = FActiveItem != nullptr ? FActiveItem->GetFlatIndex() : std::clamp(FActiveIndex, 0, Count - 1);
  SyncActiveItem();
  InvalidateDisplay();
  Changed(fhAdd, Caption);
}

// ---------------------------------------------------------------------------
// Calculation

void TCustomFractal::CalculationStarted(TObject* /*Sender*/, bool Resumed) {
  std::lock_guard Guard(FLock);
  // Only the step from 0 to 1 starts or resumes the timer; further layers starting meanwhile are
  // just counted.
  if (++FRunningCalculations != 1) return;
  if (Resumed)
    FTimer->Resume();
  else
    FTimer->Start();
  if (OnCalculationStart) OnCalculationStart(this);
}

void TCustomFractal::CalculationFinished(TObject* /*Sender*/) {
  std::lock_guard Guard(FLock);
  if (--FRunningCalculations > 0) return;
  FTimer->Stop();
  // Undoes a surplus finish: a negative count would keep the next start from reaching 1, and the
  // timer would not run.
  FRunningCalculations = 0;
}

int32_t TCustomFractal::GetRunningCalculations() {
  std::lock_guard Guard(FLock);
  return FRunningCalculations;
}

bool TCustomFractal::IsCalculating() {
  std::lock_guard Guard(FLock);
  return FRunningCalculations > 0;
}

bool TCustomFractal::IsResumable() {
  std::lock_guard Guard(FLock);
  bool Result = false;
  TLayerQueryResumable Query(Result);
  FLayers->Enumerate(Query);
  return Result;
}

// ---------------------------------------------------------------------------
// Image size and anti-aliasing

void TCustomFractal::SetImageSize(int32_t Width, int32_t Height) {
  FImageWidth = Width;
  FImageHeight = Height;
  const int32_t Factor = GetAntiAliasingFactor();
  FracMain::TLayerResizeAction Action(Width * Factor, Height * Factor);
  FLayers->Enumerate(Action);
}

void TCustomFractal::ChangeImageSize(int32_t Width, int32_t Height) {
  if (Width == FImageWidth && Height == FImageHeight) return;
  // Calculations are stopped before the images they write to are resized.
  StopLayers();
  BeginUpdate();
  // SetImageSize reports no change itself. The caption takes effect only if the items report one;
  // otherwise ProcessPendingChange discards it.
  WithFinally([&] { SetImageSize(Width, Height); }, [&] { EndUpdate("Image Size"); });
}

void TCustomFractal::SetAntiAliasing(bool Value) {
  if (Value == FAntiAliasing) return;
  // Set before the resize, which reads the new factor: at 640 x 480, switching on resizes the
  // layers to 1280 x 960 while the document's own size stays.
  FAntiAliasing = Value;
  StopLayers();
  BeginUpdate();
  WithFinally([&] { SetImageSize(FImageWidth, FImageHeight); }, [&] { EndUpdate("Anti-aliasing"); });
}

// ---------------------------------------------------------------------------
// Texts

void TCustomFractal::SetTitle(const std::string& Text) {
  if (Text == FTitle) return;
  FTitle = Text;
  // Amends the current undo step rather than adding one, and leaves a pending caption alone.
  Changed(fhUpdate, std::string());
}

void TCustomFractal::SetComments(const std::string& Text) {
  if (Text == FComments) return;
  FComments = Text;
  Changed(fhUpdate, std::string());
}

// ---------------------------------------------------------------------------
// The layers as a whole

void TCustomFractal::StopLayers() {
  TLayerStopAction Action;
  FLayers->Enumerate(Action);
}

void TCustomFractal::ResumeLayers() {
  TLayerResumeAction Action;
  FLayers->Enumerate(Action);
}

void TCustomFractal::ResetLocation() {
  BeginUpdate();
  WithFinally(
      [&] {
        TLayerResetLocationAction Action;
        FLayers->Enumerate(Action);
      },
      [&] { EndUpdate("Reset Location"); });
}

// Asks for a redraw but reports no document change of its own.
void TCustomFractal::LoadBackground() {
  TLayerLoadBackgroundAction Action;
  FLayers->Enumerate(Action);
  InvalidateDisplay();
}

bool TCustomFractal::IsRenderAllowed() {
  bool Result = false;
  // The query writes its answer through the reference to Result, which stays false unless the
  // query changes it. The other query methods work the same way.
  TLayerQueryRenderAllowed Query(Result);
  FLayers->Enumerate(Query);
  return Result;
}

bool TCustomFractal::HasEditableLayer() {
  bool Result = false;
  FracMain::TLayerQueryEditable Query(Result);
  FLayers->Enumerate(Query);
  return Result;
}

bool TCustomFractal::HasSelectedLayer() {
  bool Result = false;
  TLayerQuerySelected Query(Result);
  FLayers->Enumerate(Query);
  return Result;
}

bool TCustomFractal::CanDeleteSelected() {
  bool Result = false;
  TLayerQueryCanDeleteSelected Query(Result);
  FLayers->Enumerate(Query);
  return Result;
}

int32_t TCustomFractal::CountLayers() {
  int32_t Count = 0;
  for (int32_t I = 0; I < FItems->GetCount(); ++I)
    if (FItems->IsLayer(I)) ++Count;
  return Count;
}

int32_t TCustomFractal::CountSelectedItems() {
  int32_t Count = 0;
  for (int32_t I = 0; I < FItems->GetCount(); ++I)
    if (FItems->GetItem(I)->GetSelected()) ++Count;
  return Count;
}

int32_t TCustomFractal::CountSelectedLayers() {
  int32_t Count = 0;
  for (int32_t I = 0; I < FItems->GetCount(); ++I)
    if (FItems->IsLayer(I) && FItems->GetItem(I)->GetSelected()) ++Count;
  return Count;
}

void TCustomFractal::PointToComplex(int32_t X, int32_t Y, IComplexValue* Point) {
  if (FActiveLayer == nullptr) {
    Point->SetRealText("0");
    Point->SetImagText("0");
    return;
  }
  const int32_t Factor = GetAntiAliasingFactor();
  // Window positions count image pixels, while the layer's mapping covers the enlarged image: with
  // anti-aliasing, X = 100 becomes 200.
  FActiveLayer->GetMapping()->PixelToPoint(Point, static_cast<double>(X) * Factor, static_cast<double>(Y) * Factor);
}

// ---------------------------------------------------------------------------
// TFractal

TFractal::~TFractal() { Finalize(); }

void TFractal::CreateDisplay() {
  FPixelsPerInch = DefaultPixelsPerInch;
  // Made before the manager, which receives its address; DestroyDisplay releases the two in the
  // opposite order.
  FDisplayBitmap = std::make_unique<TDirectBitmap>();
  FUpdateManager = DisplayMaker(GetUpdateRects(), &GetLayers(), FDisplayBitmap.get());
  // The thread runs already: it must be between passes while its events are
  // set.
  FUpdateManager->PauseUpdates();
  FUpdateManager->OnRectUpdated = TUpdateManager::TRectEvent(this, &TFractal::DisplayRectUpdated);
  FUpdateManager->OnQueryPending = TUpdateManager::TQueryPendingEvent(this, &TFractal::DisplayQueryPending);
  FUpdateManager->SetPixelsPerInch(FPixelsPerInch);
  FUpdateManager->ResumeUpdates();
}

void TFractal::DestroyDisplay() {
  FUpdateManager.reset();
  FDisplayBitmap.reset();
}

void TFractal::RequestDisplayUpdate() {
  if (FUpdateManager) FUpdateManager->RequestUpdate();
}

void TFractal::SetImageSize(int32_t Width, int32_t Height) {
  // Without a display only the layers are resized.
  if (!FUpdateManager) {
    TCustomFractal::SetImageSize(Width, Height);
    return;
  }
  FUpdateManager->PauseUpdates();
  WithFinally(
      [&] {
        // The manager gets the plain size and the anti-aliasing flag, while the layers get the
        // multiplied size. All of this happens during the pause, so no pass combines an old size
        // with a new one.
        FUpdateManager->SetSize(Width, Height);
        FUpdateManager->SetAntiAliasing(GetAntiAliasing());
        TCustomFractal::SetImageSize(Width, Height);
      },
      [&] { FUpdateManager->ResumeUpdates(); });
}

void TFractal::SetupLayerItem(TLayerItem* Item) {
  TCustomFractal::SetupLayerItem(Item);
  Item->OnBeforeChange = TNotifyEvent(this, &TFractal::ItemBeforeChange);
  if (auto* Layer = dynamic_cast<TLayer*>(Item)) Layer->SetPixelsPerInch(FPixelsPerInch);
}

void TFractal::LayersChanging(TObject* Sender) {
  TCustomFractal::LayersChanging(Sender);
  // The flag limits a batch to one pause, however often this is called, so the single resume in
  // LayersChanged balances it.
  if (FUpdateManager && !FLayersPaused) {
    FUpdateManager->PauseUpdates();
    FLayersPaused = true;
  }
}

void TFractal::LayersChanged(TObject* Sender, const std::string& Caption) {
  // Resumed only when LayersChanging paused it: a batch whose first change
  // failed reports its end without a beginning.
  if (FLayersPaused) {
    // Resumed before the base handler runs, which asks the display for an update.
    FLayersPaused = false;
    if (FUpdateManager) FUpdateManager->ResumeUpdates();
  }
  TCustomFractal::LayersChanged(Sender, Caption);
}

void TFractal::CalculationStarted(TObject* Sender, bool Resumed) {
  // The manager hears of every layer's start and finish, while the base class reacts only to the
  // first start and the last finish.
  if (FUpdateManager) FUpdateManager->BeginCalculation();
  TCustomFractal::CalculationStarted(Sender, Resumed);
}

void TFractal::CalculationFinished(TObject* Sender) {
  if (FUpdateManager) FUpdateManager->EndCalculation();
  TCustomFractal::CalculationFinished(Sender);
}

// The document keeps ownership of the bitmap; the result is null once the display is destroyed.
TDirectBitmap* TFractal::GetDisplayBitmap() {
  // A whole merge waits for a pass of the display thread that is under way.
  if (FUpdateManager) FUpdateManager->MergeWholeImage();
  return FDisplayBitmap.get();
}

void TFractal::SetPixelsPerInch(int32_t Value) {
  if (Value == FPixelsPerInch) return;
  // Kept for layers made later, which SetupLayerItem gives this value; existing ones get it
  // through the action below.
  FPixelsPerInch = Value;
  if (FUpdateManager) FUpdateManager->SetPixelsPerInch(Value);
  TLayerUpdatePixelsPerInchAction Action(Value);
  GetLayers().Enumerate(Action);
  // fhNothing lets OnChange fire without touching the undo history.
  Changed(fhNothing, std::string());
}

void TFractal::DisplayRectUpdated(TObject* /*Sender*/, const TRect& Rect) {
  const TPoint TopLeft{Rect.Left, Rect.Top};
  const TPoint BottomRight{Rect.Right, Rect.Bottom};
  if (OnRectUpdated) OnRectUpdated(this, TopLeft, BottomRight);
  if (FListener != nullptr) FListener->RectUpdated(TopLeft, BottomRight);
}

bool TFractal::DisplayQueryPending(TObject* /*Sender*/) {
  // The document's own calculations answer first; the handler is asked only when none run, and
  // without a handler nothing is pending.
  if (IsCalculating()) return true;
  if (OnQueryPending) return OnQueryPending(this);
  return false;
}

void TFractal::ItemBeforeChange(TObject* Sender) {
  if (FUpdateManager) FUpdateManager->BeforeItemChange(dynamic_cast<TLayerItem*>(Sender));
}
