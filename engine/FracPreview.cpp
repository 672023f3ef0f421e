// Preview threads, the preview context and the global preview manager.

#include "engine/FracPreview.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <thread>

#include "compiler/CompObjectsCache.h"
#include "compiler/CompParametersValues.h"
#include "engine/FracLayerImage.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompEntriesStream.h"
#include "fractal/FracAbstractFormula.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "entries/CompEntries.h"
#include "entries/CompPersistent.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMain.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/OrvaneSystem.h"
#include "general/OrvaneWinApi.h"
#include "platform/rtl/SysUtils.h"

// ---------------------------------------------------------------- context

TPreviewContext::TPreviewContext(TLayer& Layer, const TFileType* SlotFileType) : FSlotFileType(SlotFileType) {
  const TLayerImage& Image = Layer.GetImage();
  // A height of 0 counts as 1, which avoids the division by zero: 640 x 480 gives 1.333, 640 x 0
  // gives 640.
  FAspectRatio = double(Image.GetWidth()) / std::max(Image.GetHeight(), 1);
  // The layer is kept as text, which the preview thread later loads into a layer of its own; the
  // context holds no reference to the caller's layer.
  FLayerText = Layer.SaveToText("Default");
  FSelectedTransform = Layer.GetMapping()->GetSelectedIndex();
}

std::shared_ptr<TPreviewContext> TPreviewContext::CreateWithOptions(TLayer& Layer, TPreviewContextOptions Options) {
  auto Context = std::make_shared<TPreviewContext>(Layer, nullptr);
  Context->FOptions = Options;
  return Context;
}

std::shared_ptr<TPreviewContext> TPreviewContext::CreateForParameter(IPreviewContext& Context,
                                                                     const std::string& Path) {
  // The values are copied out of Context, so the result does not depend on its lifetime. FOptions
  // is not carried over and keeps its default.
  std::shared_ptr<TPreviewContext> Result(new TPreviewContext());
  Result->FAspectRatio = Context.GetAspectRatio();
  Result->FLayerText = Context.GetLayerText();
  Result->FSelectedTransform = Context.GetSelectedTransform();
  Result->FSlotFileType = Context.GetSlotFileType();
  Result->FParameterPath = Path;
  return Result;
}

// ---------------------------------------------------------------- manager

TMultiPreviewManager::TMultiPreviewManager(bool DeferOpen) {
  for (const int32_t Dpi : PreviewDpis) FManagers.push_back(std::make_unique<TPreviewManager>(Dpi, DeferOpen));
}

TMultiPreviewManager::~TMultiPreviewManager() = default;

// Takes the first manager that is dense enough, so PreviewDpis has to be in ascending order. With
// managers for 96 and 192, a request for 120 gets 192, and so does one for 300, because the last
// manager serves everything beyond it.
TPreviewManager& TMultiPreviewManager::ManagerForDpi(int32_t Dpi) {
  for (auto& Manager : FManagers)
    if (Manager->GetDpi() >= Dpi) return *Manager;
  return *FManagers.back();
}

void TMultiPreviewManager::GetPreviewSize(int32_t Dpi, int32_t& Width, int32_t& Height) {
  TPreviewManager& Manager = ManagerForDpi(Dpi);
  Width = Manager.GetWidth();
  Height = Manager.GetHeight();
}

std::unique_ptr<TDirectBitmap> TMultiPreviewManager::LoadPreview(const std::string& Key, int32_t Dpi) {
  return ManagerForDpi(Dpi).LoadPreview(Key);
}

void TMultiPreviewManager::StorePreview(const std::string& Key, TFractal& Document, int32_t Dpi) {
  ManagerForDpi(Dpi).StorePreview(Key, Document);
}

void TMultiPreviewManager::ClearAll() {
  for (auto& Manager : FManagers) Manager->Clear();
}

void TMultiPreviewManager::AddThread(TPreviewThread* Thread) {
  std::lock_guard Guard(FThreadsLock);
  // The list does not own the thread; the thread's destructor takes it out again.
  FThreads.push_back(Thread);
}

void TMultiPreviewManager::RemoveThread(TPreviewThread* Thread) {
  std::lock_guard Guard(FThreadsLock);
  const auto It = std::find(FThreads.begin(), FThreads.end(), Thread);
  if (It != FThreads.end()) FThreads.erase(It);
}

int32_t TMultiPreviewManager::GetThreadCount() {
  std::lock_guard Guard(FThreadsLock);
  return static_cast<int32_t>(FThreads.size());
}

bool TMultiPreviewManager::TerminateThreads() {
  {
    // Threads leave the list under this lock, so the pointers stay valid during the loop. It is
    // released before the waits below, or RemoveThread could never get in and the count would not
    // fall.
    std::lock_guard Guard(FThreadsLock);
    for (TPreviewThread* Thread : FThreads) Thread->Terminate();
  }
  // 100 waits of 100 ms: about ten seconds at most before the answer is false.
  for (int32_t I = 0; I < 100; ++I) {
    if (GetThreadCount() == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return GetThreadCount() == 0;
}

namespace {

TMultiPreviewManager* GlobalPreviewManager = nullptr;

void FinalizePreviews() {
  // A thread still running after the waits keeps the caches alive: they are
  // left to the process end rather than freed under it.
  if (GlobalPreviewManager == nullptr) return;
  if (GlobalPreviewManager->TerminateThreads()) {
    delete GlobalPreviewManager;
    GlobalPreviewManager = nullptr;
  }
}

}  // namespace

void RegisterPreviewFinalization() {
  // The initialiser of a local static runs once, so the finalization is added a single time
  // however many preview threads are created.
  static const bool Registered = [] {
    AddModuleFinalization(FinalizePreviews);
    return true;
  }();
  (void)Registered;
}

TMultiPreviewManager& GetMultiPreviewManager() {
  if (GlobalPreviewManager == nullptr) GlobalPreviewManager = new TMultiPreviewManager(true);
  return *GlobalPreviewManager;
}

// The former manager passes to the caller, and nullptr for Manager leaves none until
// GetMultiPreviewManager makes one. Swap while no preview threads exist: a thread's destructor
// looks for itself in the manager installed at that moment, not in the one it was added to.
std::unique_ptr<TMultiPreviewManager> SetMultiPreviewManager(std::unique_ptr<TMultiPreviewManager> Manager) {
  RegisterPreviewFinalization();
  std::unique_ptr<TMultiPreviewManager> Previous(GlobalPreviewManager);
  GlobalPreviewManager = Manager.release();
  return Previous;
}

void EmptyPreviewCache() { GetMultiPreviewManager().ClearAll(); }

// ----------------------------------------------------------------- thread

TPreviewThread::TPreviewThread(std::shared_ptr<IPreviewContext> Context)
    : TCommonThread(false), FContext(std::move(Context)) {
  RegisterPreviewFinalization();
  GetMultiPreviewManager().AddThread(this);
  // Auto-reset: one wait consumes the signal. Several requests made before the thread wakes
  // collapse into one round, which takes the latest.
  FWakeEvent = std::make_unique<TCommonEvent>(etAutoReset);
  if (TConfigManager* Config = GetConfigManager()) {
    // Remembered so that the destructor unregisters from this same object.
    FListening = Config;
    Config->AddListener(TNotifyEvent(this, &TPreviewThread::ConfigurationChanged));
  }
  SetPriority(tpLower);
}

// The thread is stopped first because Execute uses the members released below; one that frees
// itself on termination is not stopped here. Leaving the manager's list comes last, since
// FinalizePreviews deletes the manager and its caches as soon as the list is empty.
TPreviewThread::~TPreviewThread() {
  if (!GetFreeOnTerminate()) StopThread();
  if (FListening != nullptr) FListening->RemoveListener(TNotifyEvent(this, &TPreviewThread::ConfigurationChanged));
  FDocument.reset();
  FCachedBitmap.reset();
  if (GlobalPreviewManager != nullptr) GlobalPreviewManager->RemoveThread(this);
}

// Leaves the request fields alone, so the thread renders the same request again. FSizeChanged
// makes TakeRequest forget the base document, which forces a new one in the size that now applies.
void TPreviewThread::ConfigurationChanged(TObject*) {
  std::lock_guard Guard(FRequestLock);
  FPending.store(true, std::memory_order_release);
  FSizeChanged = true;
  FWakeEvent->SetEvent();
}

// Notify calls the handler with FHandlerLock held, so once this returns to another thread the old
// handler is neither running nor called again. Clearing FNotified lets the new handler hear the
// next change even if the old one never fetched its news.
void TPreviewThread::SetChangeHandler(const TPreviewChangeEvent& Handler) {
  std::lock_guard Guard(FHandlerLock);
  FChangeHandler = Handler;
  FNotified.exchange(0);
}

void TPreviewThread::RequestPreview(const std::string& FileName, const std::string& EntryName,
                                    const TFileType* FileType) {
  std::lock_guard Guard(FRequestLock);
  FRequestFileName = FileName;
  FRequestEntryName = EntryName;
  // An empty text tells VisitGradient to load from the file name instead.
  FRequestText.clear();
  FRequestFileType = FileType;
  // psInvalid holds until TakeRequest picks the request up; meanwhile SetPreviewState ignores what
  // a visitor of the older request reports. FPending makes such a visitor break off its loading.
  FState = psInvalid;
  FPending.store(true, std::memory_order_release);
  FWakeEvent->SetEvent();
}

void TPreviewThread::RequestPreviewText(const std::string& Text, const TFileType* FileType) {
  std::lock_guard Guard(FRequestLock);
  FRequestText = Text;
  FRequestFileType = FileType;
  FState = psInvalid;
  FPending.store(true, std::memory_order_release);
  FWakeEvent->SetEvent();
}

void TPreviewThread::RequestPreviewEntry(TEntryData& Entry, const TFileType* FileType) {
  RequestPreviewText(std::string(Entry.GetTextView()), FileType);
}

void TPreviewThread::CancelPreview() {
  std::lock_guard Guard(FRequestLock);
  // A null file type is the cancel signal: Execute then drops the document and notifies.
  FRequestFileType = nullptr;
  FState = psInvalid;
  FPending.store(true, std::memory_order_release);
  FWakeEvent->SetEvent();
}

void TPreviewThread::GetPreviewSize(int32_t& Width, int32_t& Height) {
  GetMultiPreviewManager().GetPreviewSize(GetDpi(), Width, Height);
}

void TPreviewThread::GetPreviewInfo(int32_t& Width, int32_t& Height, std::string& StatusText,
                                    std::string& DetailText, TPreviewState& State) {
  {
    std::lock_guard Guard(FRequestLock);
    State = FState;
    // The size comes from the document if there is one, else from the cached bitmap, else from the
    // size a preview would get. Width and Height are therefore set even before anything has been
    // rendered.
    if (FDocument) {
      Width = FDocument->GetImageWidth();
      Height = FDocument->GetImageHeight();
    } else if (FCachedBitmap) {
      Width = FCachedBitmap->GetWidth();
      Height = FCachedBitmap->GetHeight();
    } else {
      GetPreviewSize(Width, Height);
    }
    StatusText = FStatusText;
    DetailText = FDetailText;
  }
  // Fetching the information arms Notify again, as Paint does.
  FNotified.exchange(0);
}

void TPreviewThread::Paint(TCanvas& Canvas, int32_t X, int32_t Y) {
  {
    // Held through the drawing, so the worker cannot replace the document or the cached bitmap
    // while it is on its way to the canvas.
    std::lock_guard Guard(FRequestLock);
    const int32_t Dpi = GetDpi();
    TDirectBitmap* Bitmap = nullptr;
    // FDocumentType is null while a document is merely held for reuse by the next request; it is
    // not shown then.
    if (FDocumentType != nullptr && FDocument)
      Bitmap = FDocument->GetBitmap();
    else if (FCachedBitmap)
      Bitmap = FCachedBitmap.get();
    if (Bitmap != nullptr) {
      // The display thread may be writing the bitmap meanwhile: a pixel of
      // the previous pass shows until the next notification.
      const int32_t W = Bitmap->GetWidth();
      const int32_t H = Bitmap->GetHeight();
      // Converts device pixels to units of 96 to the inch: a bitmap 240 pixels wide at 192 dpi is
      // drawn 120 wide.
      Bitmap->DrawRect(Canvas, Rect(X, Y, X + MulDiv(W, 96, Dpi), Y + MulDiv(H, 96, Dpi)), Rect(0, 0, W, H));
    } else {
      int32_t W, H;
      GetPreviewSize(W, H);
      Canvas.FillRect(Rect(X, Y, X + MulDiv(W, 96, Dpi), Y + MulDiv(H, 96, Dpi)), clBtnFace);
    }
  }
  FNotified.exchange(0);
}

// The order matters: the handler goes first so that the owner hears nothing more, and the thread
// is marked to free itself before it is told to end. The caller must not touch it afterwards.
void TPreviewThread::Release() {
  SetChangeHandler(TPreviewChangeEvent());
  SetFreeOnTerminate(true);
  Terminate();
}

void TPreviewThread::Terminate() {
  TCommonThread::Terminate();
  // Without a calculation in progress Execute waits with no timeout, so it would not see the
  // termination unless woken.
  FWakeEvent->SetEvent();
}

void TPreviewThread::Notify() {
  std::lock_guard Guard(FHandlerLock);
  // Only the change from 0 to 1 calls the handler; further changes are swallowed until FNotified
  // is cleared, for example by Paint or GetPreviewInfo. The handler runs on the notifying thread,
  // and from SetPreviewState and CheckFinished with FRequestLock held as well.
  if (FNotified.exchange(1) == 0 && FChangeHandler) FChangeHandler(this);
}

void TPreviewThread::DisplayUpdated(TObject*, const TPoint&, const TPoint&) { Notify(); }

void TPreviewThread::SetPreviewState(TPreviewState State, const std::string& Detail) {
  std::lock_guard Guard(FRequestLock);
  // A visitor of an older request cannot overwrite the state of a newer one.
  if (FState == psInvalid && State != psAssigned) return;
  FState = State;
  FStatusText = State == psLoading ? "Loading..." : State == psError ? "Contains errors." : "";
  FDetailText = Detail;
  Notify();
}

void TPreviewThread::SetPreviewDocument(std::unique_ptr<TFractal> Document, const TFileType* FileType) {
  // Declared outside the locked block so that the old document is destroyed after the lock is
  // released and does not hold up Paint.
  std::unique_ptr<TFractal> Previous;
  {
    std::lock_guard Guard(FRequestLock);
    Previous = std::move(FDocument);
    FDocument = std::move(Document);
    FDocumentType = FileType;
  }
}

void TPreviewThread::SetPreviewDocumentType(const TFileType* FileType) {
  std::lock_guard Guard(FRequestLock);
  FDocumentType = FileType;
}

std::unique_ptr<TFractal> TPreviewThread::CreatePreviewDocument() {
  auto Document = MakeFractal<TFractal>(cpThumbnail);
  Document->OnRectUpdated = TFractal::TRectUpdatedEvent(this, &TPreviewThread::DisplayUpdated);
  // The update stays open when the document is returned: the caller fills the document and then
  // closes it with EndUpdate.
  Document->BeginUpdate();
  int32_t Width, Height;
  GetPreviewSize(Width, Height);
  Document->ChangeImageSize(Width, Height);
  return Document;
}

bool TPreviewThread::TryCachedPreview(const std::string& Key) {
  std::unique_ptr<TDirectBitmap> Bitmap = GetMultiPreviewManager().LoadPreview(Key, GetDpi());
  if (Bitmap) {
    {
      std::lock_guard Guard(FRequestLock);
      FCachedBitmap = std::move(Bitmap);
      FState = psFinished;
    }
    Notify();
    return true;
  }
  std::lock_guard Guard(FRequestLock);
  // Kept only on a miss: CheckFinished stores the finished rendering under this key.
  FCacheKey = Key;
  return false;
}

// Rounds a size to whole units of 96 to the inch and back to pixels, so that Paint's conversion
// comes out even. At 288 dpi, 100 pixels become 33 units and then 99 pixels.
int32_t TPreviewThread::SnapToDeviceGrid(double X) const {
  const int32_t Dpi = GetDpi();
  // Held in the integer range: an extreme aspect ratio gives an extreme size.
  const double Rounded = std::nearbyint(X);
  // NaN becomes 0 and huge values are clamped, because converting either to int32_t directly is
  // undefined.
  const auto N = static_cast<int32_t>(std::isnan(Rounded) ? 0 : std::clamp(Rounded, -2147483648.0, 2147483647.0));
  return MulDiv(MulDiv(N, 96, Dpi), Dpi, 96);
}

// A class is previewed inside the formula that uses it, so it takes the context whenever there is
// one; for other types the browser configuration decides, and without a configuration the answer
// is false.
bool TPreviewThread::UsesContext(const TFileType* FileType) const {
  if (!FContext || FileType == nullptr) return false;
  if (FileType->Id == fiClass) return true;
  TConfigManager* Config = GetConfigManager();
  return Config != nullptr && Config->GetBrowser()->GetPreviewFormulaContext(FileType->GetRootType());
}

void TPreviewThread::CheckFinished() {
  std::lock_guard Guard(FRequestLock);
  if (FState != psCalculating || !FDocument) return;
  TUpdateManager* Display = FDocument->GetUpdateManager();
  // Both the calculation and the display must be done; otherwise a half-drawn bitmap would be
  // stored in the cache.
  if (!FDocument->IsFinished() || (Display != nullptr && !Display->IsIdle())) return;
  FState = psFinished;
  Notify();
  // The key is empty when the request is not to be cached. The lock is still held, so the document
  // cannot be exchanged while it is stored.
  if (!FCacheKey.empty()) GetMultiPreviewManager().StorePreview(FCacheKey, *FDocument, GetDpi());
}

void TPreviewThread::TakeRequest(const TFileType*& FileType, std::string& FileName, std::string& EntryName,
                                 std::string& Text) {
  std::lock_guard Guard(FRequestLock);
  FNotified.exchange(0);
  FState = psAssigned;
  FStatusText.clear();
  FDetailText.clear();
  FCachedBitmap.reset();
  FileType = FRequestFileType;
  FileName = FRequestFileName;
  EntryName = FRequestEntryName;
  Text = FRequestText;
  // The type of the document still held is remembered, so that PrepareBaseDocument can reuse it
  // for a request of the same type. Clearing FDocumentType hides it from Paint meanwhile.
  FBaseType = FDocumentType;
  FDocumentType = nullptr;
  if (FSizeChanged || !FDocument) FBaseType = nullptr;
  FSizeChanged = false;
  FCacheKey.clear();
}

void TPreviewThread::Execute() {
  while (!GetTerminated()) {
    try {
      bool Calculating;
      {
        std::lock_guard Guard(FRequestLock);
        Calculating = FState == psCalculating;
      }
      // The end of a calculation does not signal the event, so it is polled every 100 ms;
      // otherwise the thread sleeps until a request, a configuration change or Terminate wakes it.
      const TWaitResult Wait = Calculating ? FWakeEvent->WaitFor(100) : FWakeEvent->WaitFor();
      if (GetTerminated()) break;
      // Cleared before the request is copied. A request arriving in between sets the flag and the
      // event again and gets another round; clearing it later would wipe out that news.
      FPending.store(false, std::memory_order_release);
      CheckFinished();
      // A timeout only served CheckFinished; there is no new request to take.
      if (Wait != wrSignaled) continue;
      const TFileType* FileType;
      std::string FileName, EntryName, Text;
      TakeRequest(FileType, FileName, EntryName, Text);
      if (FileType == nullptr) {
        SetPreviewDocument(nullptr, nullptr);
        Notify();
      } else {
        TPreviewVisitor Visitor(*this, FileName, EntryName, Text);
        FileType->Accept(Visitor);
      }
    } catch (const std::exception& E) {
      // A failure ends this request only, and the loop goes on to wait for the next.
      ReportThreadException(E);
    }
  }
}

// ---------------------------------------------------------------- visitor

TPreviewVisitor::TPreviewVisitor(TPreviewThread& Thread, std::string FileName, std::string EntryName,
                                 std::string Text)
    : FThread(Thread), FFileName(std::move(FileName)), FEntryName(std::move(EntryName)), FText(std::move(Text)) {}

TPreviewVisitor::~TPreviewVisitor() = default;

TLayer* TPreviewVisitor::FirstLayer() const {
  if (FDocument == nullptr || FDocument->GetItems().GetCount() == 0) return nullptr;
  return dynamic_cast<TLayer*>(FDocument->GetItems().GetItem(0));
}

TLayer& TPreviewVisitor::RequireFirstLayer() const {
  TLayer* Layer = FirstLayer();
  if (Layer == nullptr) throw EInvalidOperation("The preview has no layer");
  return *Layer;
}

void TPreviewVisitor::NewDocument() {
  // FOwned is set only for a document made for this request. When the thread's own document is
  // reused it stays empty, which is how HandOver and DropDocument tell the two apart.
  FOwned = FThread.CreatePreviewDocument();
  FDocument = FOwned.get();
}

// A new document moves to the thread; a reused one is there already and only needs its type back,
// which makes Paint show it again.
void TPreviewVisitor::HandOver(const TFileType* FileType) {
  if (FOwned)
    FThread.SetPreviewDocument(std::move(FOwned), FileType);
  else
    FThread.SetPreviewDocumentType(FileType);
}

void TPreviewVisitor::DropDocument() {
  // A document held over from the previous request stays the thread's.
  FOwned.reset();
  FDocument = nullptr;
}

void TPreviewVisitor::ReadProgress(void* Data, TObject*, int32_t) {
  // Data is the thread passed to ReadPar. The exception is the way out of a long read once a newer
  // request has come in; VisitParameters catches it.
  if (static_cast<TPreviewThread*>(Data)->IsPending()) throw EAbort();
}

void TPreviewVisitor::VisitParameters(const TFileType* FileType) {
  FThread.SetPreviewDocument(nullptr, nullptr);
  // The parameter text itself is the cache key.
  if (FThread.TryCachedPreview(FText)) return;
  FThread.SetPreviewState(psLoading);
  NewDocument();
  try {
    auto Reader = TEntryStream::CreateFromBuffer<TParReader>(FText.data(), int32_t(FText.size()));
    FDocument->ReadPar(*Reader, TFractalLoadOptions{flUseAspectRatio}, &TPreviewVisitor::ReadProgress, &FThread);
  } catch (const EAbort&) {
    DropDocument();
    return;
  } catch (const Exception& E) {
    FThread.SetPreviewState(psError, E.GetMessage() + ".");
    DropDocument();
    return;
  }
  // Catches a request that came in after the last progress call.
  if (FThread.IsPending()) {
    DropDocument();
    return;
  }
  FDocument->EndUpdate();
  HandOver(FileType);
  FThread.SetPreviewState(psCalculating);
}

void TPreviewVisitor::VisitGradient(const TFileType* FileType) {
  try {
    PrepareBaseDocument(FileType, nullptr, &TPreviewVisitor::PrepareGradientLayers);
    TGradient& Gradient = *RequireFirstLayer().GetGradient();
    if (!FText.empty()) {
      Gradient.BeginUpdate();
      try {
        Gradient.GetColorItems()->Clear();
        Gradient.GetOpacityItems()->Clear();
        // One colour node and one opacity node are put in first, so that neither list is empty
        // when the reading starts.
        Gradient.GetColorItems()->GetNode(Gradient.GetColorItems()->InsertNode(0))->SetColor(0xFFFFFF);
        Gradient.GetOpacityItems()->GetNode(Gradient.GetOpacityItems()->InsertNode(0))->SetOpacity(255);
        auto Reader = TEntryStream::CreateFromBuffer<TParReader>(FText.data(), int32_t(FText.size()));
        Gradient.ReadPar(*Reader, {});
      } catch (...) {
        // The update is closed on this path too, since the gradient may belong to a document that
        // will be reused.
        Gradient.EndUpdate(std::string());
        throw;
      }
      Gradient.EndUpdate(std::string());
    } else {
      Gradient.LoadFromMapFile(FFileName);
    }
  } catch (const Exception&) {
    DropDocument();
    FThread.SetPreviewState(psError);
    return;
  }
  HandOver(FileType);
  FThread.SetPreviewState(psCalculating);
}

void TPreviewVisitor::PrepareGradientLayers() {
  // Looked up before NewLayer changes the item list. The lower layer, if there is one, gets grey
  // and white blocks, against which the transparent parts of the gradient show.
  TLayer* Under = FirstLayer();
  TLayer* Over = FDocument->NewLayer("New Layer");
  Over->GetOutsideColoring()->UseGradientDefault();
  Over->GetOpacity()->SetValue(100);
  Over->SetTransparent(true);
  if (Under == nullptr) return;
  Under->GetOutsideColoring()->UseBlocksDefault();
  TGradientColorItems& Colors = *Under->GetGradient()->GetColorItems();
  Colors.Clear();
  Colors.GetNode(Colors.InsertNode(0))->SetColor(0xC0C0C0);
  Colors.GetNode(Colors.InsertNode(200))->SetColor(0xFFFFFF);
}

// Gives the transform something visible to distort when the configured preview could not be
// loaded: plain blocks in two colours.
void TPreviewVisitor::UseFallbackTransformColoring() {
  TLayer& Layer = RequireFirstLayer();
  Layer.GetOutsideColoring()->UseBlocksDefault();
  TGradientColorItems& Colors = *Layer.GetGradient()->GetColorItems();
  Colors.Clear();
  Colors.GetNode(Colors.InsertNode(0))->SetColor(0xBE6868);
  Colors.GetNode(Colors.InsertNode(200))->SetColor(0xFFFFFF);
}

void TPreviewVisitor::UseBuiltInFormula() { RequireFirstLayer().GetFormula()->SelectDefaultBuiltIn(); }

void TPreviewVisitor::ResetPreviewLocation() { RequireFirstLayer().ResetLocation(); }

void TPreviewVisitor::PrepareTransformSlot() {
  TMapping& Mapping = *RequireFirstLayer().GetMapping();
  // SelectFormula needs a transform to work on, so one is added when the mapping has none.
  bool Insert = Mapping.GetTransformCount() == 0;
  if (FThread.UsesContext(FFileType)) {
    const int32_t Selected = FThread.FContext->GetSelectedTransform();
    // The index was saved with the context and is checked against the mapping actually loaded,
    // which may hold fewer transforms.
    if (Selected >= 0 && Selected < Mapping.GetTransformCount() && Selected != Mapping.GetSelectedIndex())
      Mapping.SetSelectedIndex(Selected);
    if (FThread.FContext->GetOptions().Contains(pcInsertTransform)) Insert = true;
  }
  if (Insert) Mapping.AddTransformFromEntry(FFileName, FEntryName);
}

bool TPreviewVisitor::FindCachedEntryPreview(const TFileType* FileType) {
  TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return false;
  const TBrowserConfiguration& Browser = *Config->GetBrowser();
  // A preview made in a context depends on the layer text, which is not part of the key, so it is
  // neither looked up nor stored.
  if (Browser.PreviewCacheUsage == pcFractalsOnly || FThread.UsesContext(FileType)) return false;
  try {
    TOpenedEntry Opened = FileManager()->OpenEntry(FFileName, FEntryName, ekEntry);
    // The key joins the entry's text with the configured preview file, its entry and the type
    // name, so a change to any of them leads to a new rendering.
    const std::string Key = std::string(Opened.File->GetEntry(Opened.Index)->GetTextView()) + ":" +
                            Browser.GetPreviewFileName(FileType) + ":" + Browser.GetPreviewEntry(FileType) + ":" +
                            FileType->Name;
    if (FThread.TryCachedPreview(Key)) return true;
    // Holds the opened file until PreviewSlotEntry has selected the formula.
    FKeyEntry = std::move(Opened.File);
  } catch (const EEntryError&) {
  }
  return false;
}

void TPreviewVisitor::PrepareBaseDocument(const TFileType* FileType, TStep Fallback, TStep Prepare) {
  int32_t Width, Height;
  FThread.GetPreviewSize(Width, Height);
  // The previous request had the same type, so its document already has the base and the layers
  // that Prepare adds; only the slot's content has to change. FDocument then points to the
  // thread's document and FOwned stays empty.
  if (FThread.FBaseType == FileType && FThread.FDocument) {
    FDocument = FThread.FDocument.get();
    // GetPreviewInfo reads the size of the thread's document.
    std::lock_guard Guard(FThread.FRequestLock);
    FDocument->ChangeImageSize(Width, Height);
    return;
  }
  FThread.SetPreviewDocument(nullptr, nullptr);
  NewDocument();
  try {
    if (FileType->Id != fiGradient) {
      try {
        if (!FThread.UsesContext(FileType)) {
          const TBrowserConfiguration& Browser = *GetConfigManager()->GetBrowser();
          auto Reader = TEntryStream::CreateFromFile<TParReader>(Browser.GetPreviewFileName(FileType),
                                                                Browser.GetPreviewEntry(FileType));
          FDocument->ReadPar(*Reader, TFractalLoadOptions{flUseAspectRatio}, nullptr, nullptr);
        } else {
          const double A = FThread.FContext->GetAspectRatio();
          const double D = double(FDocument->GetImageWidth()) / FDocument->GetImageHeight();
          // Shrinks one side to the context's aspect ratio. A 200 x 150 document has D = 1.333:
          // for A = 1 the width becomes 150, for A = 2 the height becomes 100, each then snapped
          // to the grid.
          if (std::isnan(A) || std::isnan(D) || D >= A)
            FDocument->SetImageWidth(FThread.SnapToDeviceGrid(FDocument->GetImageHeight() * A));
          else
            FDocument->SetImageHeight(FThread.SnapToDeviceGrid(FDocument->GetImageWidth() / A));
          RequireFirstLayer().LoadFromText(FThread.FContext->GetLayerText());
        }
      } catch (const Exception&) {
        // A base that cannot be loaded does not end the preview; Fallback sets up the first layer,
        // which therefore has to exist by then.
        if (Fallback != nullptr) (this->*Fallback)();
      }
    }
    if (Prepare != nullptr) (this->*Prepare)();
    RequireFirstLayer().GetDrawingMethod()->SetValue(FracFormula::fmLinear);
  } catch (...) {
    // Closes the update that CreatePreviewDocument opened, on failure as on success.
    FDocument->EndUpdate();
    throw;
  }
  FDocument->EndUpdate();
}

void TPreviewVisitor::PreviewSlotEntry(const TFileType* FileType, TStep Fallback, TStep Prepare, TStep After) {
  FFileType = FileType;
  if (FindCachedEntryPreview(FileType)) return;
  TAbstractFormula* Slot = nullptr;
  try {
    PrepareBaseDocument(FileType, Fallback, Prepare);
    // Retrieve is given Slot by reference and fills it in when the type accepts it; Slot stays
    // null if the type has no slot in the layer.
    TRetrieveFormulaVisitor Retrieve(RequireFirstLayer(), Slot);
    FileType->Accept(Retrieve);
    if (Slot != nullptr) Slot->SelectFormula(FFileName, FEntryName);
  } catch (...) {
    FKeyEntry.Reset();
    throw;
  }
  FKeyEntry.Reset();
  // Runs before the error check, so a step given as After needs the first layer but must not count
  // on a usable formula.
  if (After != nullptr) (this->*After)();
  if (Slot != nullptr && !Slot->GetHasError()) {
    HandOver(FileType);
    FThread.SetPreviewState(psCalculating);
  } else {
    DropDocument();
    FThread.SetPreviewState(psError);
  }
}

void TPreviewVisitor::VisitFormula(const TFileType* FileType) {
  // In a context the layer's own location is kept; elsewhere it is reset once the new formula has
  // been selected.
  PreviewSlotEntry(FileType, nullptr, nullptr,
                   FThread.UsesContext(FileType) ? nullptr : &TPreviewVisitor::ResetPreviewLocation);
}

void TPreviewVisitor::VisitInside(const TFileType* FileType) {
  PreviewSlotEntry(FileType, &TPreviewVisitor::UseBuiltInFormula, nullptr, nullptr);
}

void TPreviewVisitor::VisitOutside(const TFileType* FileType) {
  PreviewSlotEntry(FileType, &TPreviewVisitor::UseBuiltInFormula, nullptr, nullptr);
}

void TPreviewVisitor::VisitTransform(const TFileType* FileType) {
  PreviewSlotEntry(FileType, &TPreviewVisitor::UseFallbackTransformColoring, &TPreviewVisitor::PrepareTransformSlot,
                   nullptr);
}

void TPreviewVisitor::VisitClass(const TFileType* FileType) {
  FFileType = FileType;
  if (!FThread.UsesContext(FileType)) return;
  const TFileType* SlotType = FThread.FContext->GetSlotFileType();
  if (SlotType == nullptr) return;
  // Without Fallback or Prepare, a context layer that fails to load leaves the document as it was,
  // and RequireFirstLayer throws if that has no layer.
  PrepareBaseDocument(FileType, nullptr, nullptr);
  TAbstractFormula* Slot = nullptr;
  TRetrieveFormulaVisitor Retrieve(RequireFirstLayer(), Slot);
  // The slot type comes from the context, not from the request: it names the formula that holds
  // the parameter, which is then found by its path.
  SlotType->Accept(Retrieve);
  bool Referenced = false;
  if (Slot != nullptr)
    if (auto* Param = dynamic_cast<TClassParam*>(Slot->FindParamByPath(FThread.FContext->GetParameterPath()))) {
      std::unique_ptr<TClassParamReference> Reference;
      try {
        // A class that cannot be loaded leaves Reference empty and ends in the error state below,
        // as does a path that leads to no class parameter.
        Reference = CreateClassParamReference(FFileName, FEntryName, nullptr);
      } catch (const Exception&) {
      }
      if (Reference) {
        Param->SetReference(std::move(Reference));
        Referenced = true;
      }
    }
  if (Referenced) {
    HandOver(FileType);
    FThread.SetPreviewState(psCalculating);
  } else {
    DropDocument();
    FThread.SetPreviewState(psError);
  }
}
