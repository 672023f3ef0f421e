#pragma once
// The fractal document: the root of one layer tree with the image size,
// anti-aliasing, resolution, gamma, title, comments, credits and animation
// controller of the document, and the update protocol that turns the change
// reports of the tree into undo steps, credits upkeep, calculation priorities
// and one change event. TFractal adds the display: a 32-bit bitmap and the
// update thread that merges the layers into it.
//
// Protocol: every change is bracketed by BeginUpdate / EndUpdate(Caption).
// Every item of the tree keeps the same update count as the document; the
// reports of the items accumulate while the count is above 0 and are
// processed once, at the outermost EndUpdate (ProcessPendingChange).
//
// Life cycle: construction is two-phased. The constructor only builds the
// fields; MakeFractal<T> then runs Initialize, which calls the virtual
// operations (CreateDisplay, SetupLayerItem, the change handling) as the
// most-derived class overrides them, and creates the first layer. Teardown
// (StopLayers, BeginUpdate, DestroyDisplay) is Finalize: a descendant that
// overrides one of the virtual operations used there calls Finalize first
// thing in its own destructor, where its overrides still apply; it runs once.
//
// Threads: the document lives on its owner's thread. CalculationStarted and
// CalculationFinished come from the layers' calculations, also from worker
// threads; the lock guards the running count and the timer there and in
// IsCalculating / IsResumable. The ICalculatePolicy answers are plain reads.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "engine/FracComputeRects.h"
#include "engine/FracThreads.h"
#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "entries/CompPersistent.h"
#include "fractal/FracEngine.h"
#include "fractal/FracLayerGroups.h"
#include "general/CommonClasses.h"
#include "general/CommonClassesThreads.h"
#include "general/GenBitmap.h"
#include "general/GenValues.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Types.h"

class TLayer;

// How a processed change enters the undo history: not at all, by amending
// the current step, or as a new step.
enum TFractalHistoryMode : uint8_t { fhNothing, fhUpdate, fhAdd };
constexpr int32_t FractalHistoryModeCount = fhAdd + 1;

// What ReadPar takes over from the "fractal" section.
enum TFractalLoadOption : uint8_t {
  flLoadImageSize,
  flLoadResolution,
  flLoadGamma,
  flUseAspectRatio,
  flLoadAntiAliasing
};
constexpr int32_t FractalLoadOptionCount = flLoadAntiAliasing + 1;
using TFractalLoadOptions = TSet<TFractalLoadOption, FractalLoadOptionCount>;

// How WritePar writes the document. The formula slots' save options have a
// value of the same name (fsSaveRelativePaths), so the enumeration lives in
// the module's namespace; the other values are brought out, that one is
// written FracMain::fsSaveRelativePaths.
namespace FracMain {
enum TFractalSaveOption : uint8_t {
  fsSavingToFile,
  fsSaveRelativePaths,
  fsSaveNoCredits,
  fsSaveUIState,
  fsSaveSelectedLayersOnly
};
}  // namespace FracMain
using FracMain::TFractalSaveOption;
using FracMain::fsSavingToFile;
using FracMain::fsSaveNoCredits;
using FracMain::fsSaveUIState;
using FracMain::fsSaveSelectedLayersOnly;
constexpr int32_t FractalSaveOptionCount = fsSaveSelectedLayersOnly + 1;
using TFractalSaveOptions = TSet<TFractalSaveOption, FractalSaveOptionCount>;

// Defaults and valid ranges of the document's values (bounds included; in
// extended precision, as the value texts are read).
constexpr const char* DefaultFractalResolutionText = "300";
constexpr long double DefaultFractalResolution = 300;
constexpr long double MinFractalResolution = 1;
constexpr long double MaxFractalResolution = 10000;
constexpr const char* DefaultFractalGammaText = "2.2";
constexpr long double DefaultFractalGamma = 2.2L;
constexpr long double MinFractalGamma = 0.1L;
constexpr long double MaxFractalGamma = 10;
constexpr int32_t DefaultPixelsPerInch = 96;

// Priorities the document gives its layers: flat index plus these.
constexpr int32_t ActiveLayerPriority = 16384;
constexpr int32_t VisibleLayerPriority = 32768;

// One author of a document: the name, the time of the author's last change
// (days) and the document's parameter text without credits as that change
// left it (used only by the credits upkeep).
class TFractalCredit : public TObject {
public:
  TFractalCredit(std::string Name, TDateTime Date) : FName(std::move(Name)), FDate(Date) {}

  const std::string& GetName() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  TDateTime GetDate() const { return FDate; }
  void SetDate(TDateTime Value) { FDate = Value; }
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value) { FText = Value; }

private:
  std::string FName;
  TDateTime FDate;
  std::string FText;
};

class TCustomFractal;

// What parameter text (a file, a fractal file, the clipboard, a render
// job) may ask a document for: far above any document made by hand, so
// that a few kilobytes of text cannot ask for gigabytes. Text beyond them
// raises EInvalidParFile naming the limit, before the item or size beyond
// it is made.
struct TDocumentLimits {
  // Layer items: layers and groups, those inside groups included.
  int32_t MaxLayerItems = 1000;
  // Either side of the image, in pixels.
  int32_t MaxImageSide = 1000000;
  // Bytes of the layer images: one for each item, at the 2 bytes per pixel
  // that every layer starts with, each side times the anti-aliasing
  // factor. 0: half the physical memory.
  uint64_t MaxImageBytes = 0;
};

// Sets the limits of every document and answers the previous ones (tests
// and fuzz targets lower them).
TDocumentLimits SetDocumentLimits(const TDocumentLimits& Limits);
const TDocumentLimits& GetDocumentLimits();

// The importer of foreign (Fractint) parameter entries, installed by the
// module that builds it. ReadPar hands it an entry that begins with an item
// instead of a section label: FirstKey is that item's name, its value still
// current in Reader. Without an importer installed, ReadPar raises the
// reader's invalid-parameter error at that item. The setter answers the
// importer installed before (tests restore it); nullptr uninstalls.
using TFractintImportProc = void (*)(TCustomFractal& Fractal, TParReader& Reader, const std::string& FirstKey,
                                     bool UseImageSize, TLoadProgressCallback Progress, void* ProgressData);
TFractintImportProc SetFractintImporter(TFractintImportProc Importer);
TFractintImportProc GetFractintImporter();

// The document kind byte: who shows a document. Plain documents and the
// browser's previews, the Mode tool's preview, and the documents of fractal
// windows and of rendering.
constexpr uint8_t DocumentKindPlain = 0;
constexpr uint8_t DocumentKindModePreview = 1;
constexpr uint8_t DocumentKindWindow = 2;

// True when the container's last key frame is not below its first (a
// container without keys has first 1 and last 0).
bool HasAnimationKeys(TAnimationContainer& Container);

// Constructs T and then runs the virtual part of its construction.
template <class T, class... TArgs>
std::unique_ptr<T> MakeFractal(TArgs&&... Args);

class TCustomFractal : public TAnimationPersistentContainer, public ICalculatePolicy, public ILayerLoadListener {
public:
  using TChangeEvent = TNotifyEvent;

  // Runs Finalize when the descendant did not.
  ~TCustomFractal() override;
  TCustomFractal(const TCustomFractal&) = delete;
  TCustomFractal& operator=(const TCustomFractal&) = delete;

  // --- virtual operations, in the design's order
  IAnimationController* GetController() override;
  // Resolution and gamma changes are document changes (fhUpdate).
  void ValueChanged(IAnimatedObject* Value) override;
  // ReadPar with image size, resolution, gamma and anti-aliasing.
  void LoadFromPar(TParReader& Reader) override;
  // WritePar with the UI state.
  void SaveToPar(TParWriter& Writer) override;
  virtual void RequestDisplayUpdate() {}
  // Stores the size and resizes every item to it times the anti-aliasing
  // factor.
  virtual void SetImageSize(int32_t Width, int32_t Height);
  // Whether SetImageSize gives the items images of the size: the memory
  // limit of parameter text holds only then.
  virtual bool SizesItemImages() const { return true; }
  virtual void DestroyDisplay() {}
  bool IsForeground() override { return true; }
  virtual void StoreLayerUndoData(TFractalHistoryMode /*Mode*/, TLayerItem* /*Item*/) {}
  virtual void SaveUndoState(TFractalHistoryMode /*Mode*/, const std::string& /*Caption*/) {}
  virtual void CreateDisplay() {}
  // Wires the item's events to the document, gives it the document's size
  // and lets it join the document's update level.
  virtual void SetupLayerItem(TLayerItem* Item);
  virtual bool IsRestoringUndo() { return false; }
  // The layer list's events: before the first structural change of a batch,
  // and once the batch is over.
  virtual void LayersChanged(TObject* Sender, const std::string& Caption);
  virtual void LayersChanging(TObject* /*Sender*/) {}
  // From the layers, also on worker threads.
  virtual void CalculationStarted(TObject* Sender, bool Resumed);
  virtual void CalculationFinished(TObject* Sender);
  // Level above the pending one takes over (with a non-empty caption).
  virtual void Changed(TFractalHistoryMode Level, const std::string& Caption);
  // Called by WritePar after the "fractal" section.
  virtual void MarkSaved(TParWriter& /*Writer*/, TFractalSaveOptions /*Options*/) {}

  // --- ICalculatePolicy
  TCalculateConcurrency GetConcurrency() override { return FConcurrency.load(std::memory_order_relaxed); }
  std::shared_ptr<ICalculatePolicyManager> GetCalculateManager() override;
  void SetCalculateManager(std::shared_ptr<ICalculatePolicyManager> Manager) override;

  // --- ILayerLoadListener
  bool IsItemOfKind(const std::string& Section, TLayerItem* Item) override;
  std::unique_ptr<TLayerItem> CreateItem(const std::string& Section) override;
  // While ReadPar or PasteLayers reads: counts the section and raises the
  // reader's error when the document would go beyond its limits.
  void ItemSectionReached(TParReader& Reader, bool Make) override;

  // Whether Items layer images of Width x Height pixels, each side times
  // Factor, fit in the document limits' memory.
  static bool LayerImagesFit(int32_t Width, int32_t Height, int32_t Factor, int64_t Items);

  // --- update protocol
  void BeginUpdate();
  // A non-empty caption replaces the pending caption.
  void EndUpdate(const std::string& Caption = std::string());
  bool IsUpdating() const { return FUpdateCount > 0; }
  void ProcessPendingChange();
  void InvalidateDisplay();
  void BeginUndoGroup();
  void EndUndoGroup();
  // Consumed by the next processed change that enters the undo history.
  void SetChangeSource(const void* Tag) { FChangeSource = Tag; }
  // Every layer: flat index, + 16384 when active, + 32768 when visible with
  // an opacity above 0; then the calculation manager re-plans.
  void UpdateCalculationPriorities();

  // --- image size and anti-aliasing
  void ChangeImageSize(int32_t Width, int32_t Height);
  void SetImageWidth(int32_t Width) { ChangeImageSize(Width, FImageHeight); }
  void SetImageHeight(int32_t Height) { ChangeImageSize(FImageWidth, Height); }
  void SetAntiAliasing(bool Value);
  int32_t GetAntiAliasingFactor() const { return FAntiAliasing ? 2 : 1; }

  // --- texts
  void SetTitle(const std::string& Text);
  void SetComments(const std::string& Text);

  // --- the layers as a whole
  void StopLayers();
  void ResumeLayers();
  void ResetLocation();
  void LoadBackground();
  bool IsCalculating();
  bool IsResumable();
  bool IsFinished() { return !IsCalculating() && !IsResumable(); }
  bool IsRenderAllowed();
  bool HasEditableLayer();
  bool HasSelectedLayer();
  bool CanDeleteSelected();
  int32_t CountLayers();
  int32_t CountSelectedItems();
  int32_t CountSelectedLayers();
  // The active layer's point at window position (X, Y) times the
  // anti-aliasing factor; "0" and "0" without an active layer.
  void PointToComplex(int32_t X, int32_t Y, IComplexValue* Point);

  // --- layer operations (each one undoable step)
  // A new layer / group of this document, set up but not inserted; it is
  // inside its own update and the document's.
  std::unique_ptr<TLayer> NewLayerItem();
  std::unique_ptr<TLayerGroup> NewGroupItem();
  // Inserts Item above the active item (or into the empty root list) and
  // makes it active; the document's EndUpdate ends the item's own update.
  TLayerItem* AddItem(std::unique_ptr<TLayerItem> Item, const std::string& Caption,
                      const std::string& UndoCaption);
  TLayer* NewLayer(const std::string& Caption);
  TLayerGroup* NewGroup(const std::string& Caption);
  // A deselected copy of Source (a layer or group of any document) with its
  // calculated data, not inserted; Source is stopped for the copy and
  // resumed afterwards, also on failure.
  std::unique_ptr<TLayerItem> CloneItem(TLayerItem* Source);
  TLayerItem* DuplicateLayer(const std::string& Caption);
  // Layer and group sections as new items above the active item; in
  // animation mode applied to the selected items in turn.
  void PasteLayers(TParReader& Reader);
  // Copies of Source's selected items above the active item.
  void DropItems(TCustomFractal& Source);
  void DeleteSelected();
  void SetActiveLayer(int32_t Index);
  void SyncActiveItem();

  // --- properties
  int32_t GetActiveIndex() const { return FActiveIndex; }
  TLayerItem* GetActiveItem() const { return FActiveItem; }
  TLayer* GetActiveLayer() const { return FActiveLayer; }
  // The flat list of every item of the tree in display order.
  TLayerRefList& GetItems() const { return *FItems; }
  TLayerList& GetLayers() const { return *FLayers; }
  bool GetAntiAliasing() const { return FAntiAliasing; }
  TCalculationPurpose GetCalculationPurpose() const { return FCalculationPurpose; }
  // Who shows the document (DocumentKindPlain, ...): set by its owner after
  // creation.
  uint8_t GetDocumentKind() const { return FDocumentKind; }
  void SetDocumentKind(uint8_t Value) { FDocumentKind = Value; }
  const std::string& GetTitle() const { return FTitle; }
  const std::string& GetComments() const { return FComments; }
  void SetConcurrency(TCalculateConcurrency Value) { FConcurrency.store(Value, std::memory_order_relaxed); }
  TAnimationController& GetAnimationController() const { return *FController; }
  // Animated values; texts outside the valid range are refused.
  IFloatValue* GetResolution() const { return FResolution.get(); }
  IFloatValue* GetGamma() const { return FGamma.get(); }
  int32_t GetImageWidth() const { return FImageWidth; }
  int32_t GetImageHeight() const { return FImageHeight; }
  // The top row of the fractal tool window's layer list: kept with the
  // document, so that each document comes back scrolled as it was left.
  // Not saved with the parameters.
  int32_t GetLayerListTopIndex() const { return FLayerListTopIndex; }
  void SetLayerListTopIndex(int32_t Value) { FLayerListTopIndex = Value; }
  int32_t GetUpdateCount() const { return FUpdateCount; }
  int32_t GetUndoGroupCount() const { return FUndoGroupCount; }
  TFractalHistoryMode GetPendingHistoryMode() const { return FPendingHistoryMode; }
  const std::string& GetPendingCaption() const { return FPendingCaption; }
  bool GetChangePending() const { return FChangePending; }
  const void* GetLastChangedObject() const { return FLastChangedObject; }
  TFractalTimer& GetTimer() const { return *FTimer; }
  TUpdateRectList* GetUpdateRects() const { return FUpdateRects.get(); }
  int32_t GetRunningCalculations();
  bool GetCreditsTracking() const { return FCreditsTracking; }
  void SetCreditsTracking(bool Value) { FCreditsTracking = Value; }
  // While suspended, the active item is not re-derived from the active
  // index (SyncActiveItem does nothing).
  void SuspendActiveSync() { ++FActiveSyncSuspended; }
  void ResumeActiveSync() { --FActiveSyncSuspended; }
  int32_t GetActiveSyncSuspended() const { return FActiveSyncSuspended; }
  // Stores the index only; SyncActiveItem makes it the active item.
  void SetActiveIndex(int32_t Index) { FActiveIndex = Index; }

  // Fired after every processed change.
  TChangeEvent OnChange;
  // Fired, inside the lock, when the first layer calculation starts.
  TNotifyEvent OnCalculationStart;

  // --------------------------------------------------------------------
  // Parameter section and credits
  // (the "fractal" section, the comments and the credits; bodies in
  // FracMainPar.cpp)

  // Reads a document from parameter text. Progress (may be null) hears 0
  // before reading and 100 after the layers.
  void ReadPar(TParReader& Reader, TFractalLoadOptions Options, TLoadProgressCallback Progress,
               void* ProgressData);
  void WritePar(TParWriter& Writer, TFractalSaveOptions Options);
  // Line with every "$CALCTIME" (any letter case) replaced by the
  // calculation time.
  std::string ExpandCommentLine(const std::string& Line);
  void ResetDefaults(TFractalLoadOptions Options);
  void ResetComments();
  void ResetCredits();
  void SetAuthor(const std::string& Name);
  void SetCreated(const std::string& Text);
  void SetCreditsText(const std::string& Text);
  std::string GetCreditsText();
  TFractalCredit* GetCredit(int32_t Index) const { return FCredits[Index].get(); }
  int32_t GetCreditCount() const { return static_cast<int32_t>(FCredits.size()); }
  // Run by every processed change.
  void UpdateCredits();

  // End of the parameter section and credits
  // --------------------------------------------------------------------

protected:
  explicit TCustomFractal(TCalculationPurpose Purpose);

  // The construction steps that call virtual operations; run once, by
  // MakeFractal, after the most-derived constructor.
  void Initialize();
  // StopLayers, BeginUpdate (nothing is processed from here on),
  // DestroyDisplay; runs once.
  void Finalize();
  bool IsInitialized() const { return FInitialized; }
  bool IsFinalized() const { return FFinalized; }
  // The change is grouped with the last step (the persistent document keeps
  // the layer images of a view animation only for a new step).
  bool IsChangeGrouped() const { return IsGroupedChange(); }

private:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakeFractal(TArgs&&... Args);

  // Events of the items and the controller.
  void LayerItemDisplayRequest(TObject* Sender);
  void LayerItemChanged(TObject* Sender, int32_t Flags, const std::string& Caption);
  void ControllerBeginUpdate(TObject* Sender);
  void ControllerEndUpdate(TObject* Sender, TControllerHistoryMode Mode, const std::string& Caption);
  // The change is grouped with the last step.
  bool IsGroupedChange() const;
  // Inserts Item into List at Index and ends the item's own update.
  void InsertNewItem(TLayerItemList& List, int32_t Index, std::unique_ptr<TLayerItem> Item);
  // The active item's list and its index there (the root list and 0 when
  // there is no active item).
  TLayerItemList& ActiveList(int32_t& Index);

  int32_t FActiveIndex = 0;
  TLayerItem* FActiveItem = nullptr;
  TLayer* FActiveLayer = nullptr;
  TLayerRefList* FItems = nullptr;
  bool FAntiAliasing = false;
  TCalculationPurpose FCalculationPurpose;
  uint8_t FDocumentKind = DocumentKindPlain;
  std::string FTitle;
  std::string FComments;
  std::atomic<TCalculateConcurrency> FConcurrency{ccSingleThreaded};
  std::unique_ptr<TAnimationController> FController;
  std::shared_ptr<IFloatValue> FGamma;
  int32_t FImageHeight = 0;
  int32_t FLayerListTopIndex = 0;
  int32_t FUndoGroupCount = 0;
  bool FUndoGroupStepAdded = false;
  std::unique_ptr<TLayerList> FLayers;
  const void* FLastStepSource = nullptr;
  const void* FLastChangedObject = nullptr;
  TRecursiveLock FLock;
  std::mutex FManagerLock;
  std::shared_ptr<ICalculatePolicyManager> FCalculateManager;
  bool FCreditsTracking = false;
  bool FDisplayUpdateRequested = false;
  std::shared_ptr<IFloatValue> FResolution;
  int32_t FRunningCalculations = 0;
  std::unique_ptr<TFractalTimer> FTimer;
  int32_t FActiveSyncSuspended = 0;
  // Item sections met by the running ReadPar or PasteLayers (PasteLayers
  // counts the items held before it too); -1 outside them.
  int32_t FItemSectionsRead = -1;
  std::string FPendingCaption;
  TFractalHistoryMode FPendingHistoryMode = fhNothing;
  const void* FChangeSource = nullptr;
  std::unique_ptr<TUpdateRectList> FUpdateRects;
  bool FChangePending = false;
  int32_t FUpdateCount = 0;
  int32_t FImageWidth = 0;
  bool FInitialized = false;
  bool FFinalized = false;

  // --------------------------------------------------------------------
  // Parameter section and credits: private part

  // Newest first.
  std::vector<std::unique_ptr<TFractalCredit>> FCredits;

  // End of the parameter section and credits: private part
  // --------------------------------------------------------------------
};

template <class T, class... TArgs>
std::unique_ptr<T> MakeFractal(TArgs&&... Args) {
  std::unique_ptr<T> Fractal(new T(std::forward<TArgs>(Args)...));
  static_cast<TCustomFractal*>(Fractal.get())->Initialize();
  return Fractal;
}

// ------------------------------------------------------------------ display

// What the document's users hear of its display.
class IFractalListener {
public:
  virtual ~IFractalListener() = default;
  // A rectangle of the display bitmap changed (BottomRight exclusive). On
  // the display thread, or on the thread that asks for the bitmap.
  virtual void RectUpdated(const TPoint& TopLeft, const TPoint& BottomRight) = 0;
};

// The document as its window sees it.
class IFractal {
public:
  virtual ~IFractal() = default;
  // The display bitmap after it has been brought up to date.
  virtual TDirectBitmap* GetDisplayBitmap() = 0;
  virtual void ChangeImageSize(int32_t Width, int32_t Height) = 0;
  // Not owned; nullptr for none.
  virtual void SetListener(IFractalListener* Listener) = 0;
};

// Makes the display update thread of a TFractal over the document's update
// rectangles, its root list and its display bitmap. The plain TUpdateManager
// unless another display installed its maker; the setter answers the maker
// installed before, nullptr restores the plain one.
using TFractalDisplayMaker = TThreadPtr<TUpdateManager> (*)(TUpdateRectList* UpdateRects, TLayerItemRefList* Layers,
                                                           TDirectBitmap* DisplayBitmap);
TFractalDisplayMaker SetFractalDisplayMaker(TFractalDisplayMaker Maker);

class TFractal : public TCustomFractal, public IFractal {
public:
  using TQueryPendingEvent = TMethod<bool(TObject* Sender)>;
  using TRectUpdatedEvent = TMethod<void(TObject* Sender, const TPoint& TopLeft, const TPoint& BottomRight)>;

  // Finalize first, so that the display goes through this class.
  ~TFractal() override;

  void RequestDisplayUpdate() override;
  // The display is paused, resized and told about anti-aliasing around the
  // layers' resize.
  void SetImageSize(int32_t Width, int32_t Height) override;
  void DestroyDisplay() override;
  void CreateDisplay() override;
  void SetupLayerItem(TLayerItem* Item) override;
  void LayersChanged(TObject* Sender, const std::string& Caption) override;
  void LayersChanging(TObject* Sender) override;
  void CalculationStarted(TObject* Sender, bool Resumed) override;
  void CalculationFinished(TObject* Sender) override;

  // --- IFractal
  TDirectBitmap* GetDisplayBitmap() override;
  void ChangeImageSize(int32_t Width, int32_t Height) override { TCustomFractal::ChangeImageSize(Width, Height); }
  void SetListener(IFractalListener* Listener) override { FListener = Listener; }

  void SetPixelsPerInch(int32_t Value);
  int32_t GetPixelsPerInch() const { return FPixelsPerInch; }
  // Null before Initialize and after Finalize.
  TUpdateManager* GetUpdateManager() const { return FUpdateManager.get(); }
  TDirectBitmap* GetBitmap() const { return FDisplayBitmap.get(); }
  IFractalListener* GetListener() const { return FListener; }

  // Asked by the display while nothing calculates.
  TQueryPendingEvent OnQueryPending;
  // Before the listener, on the same thread.
  TRectUpdatedEvent OnRectUpdated;

protected:
  explicit TFractal(TCalculationPurpose Purpose) : TCustomFractal(Purpose) {}

private:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakeFractal(TArgs&&... Args);

  void DisplayRectUpdated(TObject* Sender, const TRect& Rect);
  bool DisplayQueryPending(TObject* Sender);
  void ItemBeforeChange(TObject* Sender);

  std::unique_ptr<TDirectBitmap> FDisplayBitmap;
  IFractalListener* FListener = nullptr;
  int32_t FPixelsPerInch = DefaultPixelsPerInch;
  TThreadPtr<TUpdateManager> FUpdateManager;
  // LayersChanging paused the display and LayersChanged has not resumed it.
  bool FLayersPaused = false;
};
