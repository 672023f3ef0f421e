#pragma once
// The browser's previews: small fractal documents calculated by the ordinary
// engine for a parameter set, a formula-kind entry or a gradient, painted by
// the browser and kept on disk per screen resolution.
//
// - TPreviewManager: the cache of one resolution, one file of fixed-size
//   slots ("Browser Preview Cache %d.dat" in the system folder) with its
//   index in memory ordered by key hash and a least-recently-used order.
// - TMultiPreviewManager: the global owner of the three caches (96, 144 and
//   192 dots per inch) and the list of live preview threads.
// - TPreviewThread: takes the latest request, builds the preview document
//   through a file-type visitor, watches its calculation, reports its state
//   through a change handler that fires at most once until re-armed, and
//   paints the result.
// - TPreviewContext: the settings of the layer whose formula slot the
//   browser was opened from.
//
// Lock order: a thread's request lock before a cache's lock; a cache never
// calls back into a thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "entries/CompEntriesCollections.h"
#include "general/CommonClassesThreads.h"
#include "general/GenBitmap.h"
#include "general/GenFileTypes.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Types.h"

class TFractal;
class TLayer;
class TEntryData;
class TConfigManager;

// ------------------------------------------------------------------ cache

// The resolutions of the three caches, in their order.
constexpr int32_t PreviewDpis[3] = {96, 144, 192};

class TPreviewManager : public TObject {
public:
  static constexpr int32_t HeaderSize = 24;
  static constexpr int32_t GroupSlots = 1024;
  static constexpr int32_t IndexBlockSize = GroupSlots * 8;

  // Writes row Y (top first) of an image as Width packed 3-byte pixels.
  using TRowSource = std::function<void(int32_t Y, uint8_t* Row)>;

  // With DeferOpen, Open is registered as a deferred start-up callback;
  // otherwise the owner calls Open itself (tests).
  explicit TPreviewManager(int32_t Dpi, bool DeferOpen = true);
  ~TPreviewManager() override;
  TPreviewManager(const TPreviewManager&) = delete;
  TPreviewManager& operator=(const TPreviewManager&) = delete;

  // Reads the preview size and cache size from the browser settings,
  // listens to configuration changes and loads the file. The file is taken
  // with an exclusive advisory lock: when another process holds it, the
  // cache stays off for this run. A file whose header or index does not
  // hold up is emptied; one cut short keeps the entries whose image
  // records it still holds (its length is checked against the index).
  void Open();
  // The cached image of Key, owned by the caller; nullptr when the cache is
  // off or the key is absent. A damaged image record is a miss that costs
  // only its entry: it becomes the least recently used one.
  std::unique_ptr<TDirectBitmap> LoadPreview(const std::string& Key);
  // The display of a finished document merged over the checkerboard.
  void StorePreview(const std::string& Key, TFractal& Document);
  // The same for an image of Width x Height pixels read row by row.
  void StorePreviewRows(const std::string& Key, int32_t Width, int32_t Height, const TRowSource& Rows);
  void Clear();
  std::string GetFileName() const;

  int32_t GetDpi() const { return FDpi; }
  int32_t GetWidth() const;
  int32_t GetHeight() const;
  int32_t GetCacheSize() const;
  int32_t GetCount() const;
  bool IsOpen() const;

  // The hash of a key: CRC-32 of its bytes; an empty key hashes to 0.
  static uint32_t HashKey(const std::string& Key);
  // File offsets of slot I for image records of RecordSize bytes.
  static int64_t IndexOffset(int32_t Slot, int64_t RecordSize);
  static int64_t ImageOffset(int32_t Slot, int64_t RecordSize);

private:
  struct TEntry {
    uint32_t Hash = 0;
    uint32_t Use = 0;
    int32_t Slot = 0;
    TEntry* Newer = nullptr;
    TEntry* Older = nullptr;
  };

  void OpenDeferred(TObject* Sender);
  void ConfigurationChanged(TObject* Sender);
  void Load();
  void LoadEntries();
  // How many of the first Count slots have their image records in the
  // file, judged by its length (and, for the first slot past the whole
  // record slots, by that record's own size).
  int32_t CompleteSlots(int32_t Count, int64_t Size);
  void ClearLocked();
  void ResetEntries();
  bool Find(uint32_t Hash, int32_t& Position) const;
  TEntry* NewEntry();
  void Unlink(TEntry* Entry);
  void LinkNewest(TEntry* Entry);
  void LinkOldest(TEntry* Entry);
  void Touch(TEntry* Entry);
  void WriteHeader();
  int64_t RecordSize() const;
  void ReadAt(int64_t Offset, void* Buffer, int64_t Count);
  // Bytes read; fewer than Count only at the end of the file.
  int64_t ReadUpTo(int64_t Offset, void* Buffer, int64_t Count);
  void WriteAt(int64_t Offset, const void* Buffer, int64_t Count);
  void CloseFile();

  int32_t FDpi;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  int32_t FCacheSize = 0;
  uint32_t FUseCounter = 0;
  std::vector<TEntry*> FEntries;
  std::vector<std::unique_ptr<TEntry[]>> FBlocks;
  TEntry* FNewest = nullptr;
  TEntry* FOldest = nullptr;
  // The open cache file; -1 while the cache is off.
  int FFile = -1;
  TConfigManager* FListening = nullptr;
  std::vector<uint8_t> FRecord;
  mutable std::recursive_mutex FLock;
};

// ---------------------------------------------------------------- context

enum TPreviewContextOption : uint8_t { pcInsertTransform };
constexpr int32_t PreviewContextOptionCount = pcInsertTransform + 1;
using TPreviewContextOptions = TSet<TPreviewContextOption, PreviewContextOptionCount>;

class IPreviewContext {
public:
  virtual ~IPreviewContext() = default;
  virtual double GetAspectRatio() = 0;
  virtual const TFileType* GetSlotFileType() = 0;
  virtual std::string GetLayerText() = 0;
  virtual TPreviewContextOptions GetOptions() = 0;
  virtual std::string GetParameterPath() = 0;
  virtual int32_t GetSelectedTransform() = 0;
};

class TPreviewContext : public TObject, public IPreviewContext {
public:
  // From the layer's image size, its parameters written as the entry
  // "Default" and the selected transformation of its mapping.
  TPreviewContext(TLayer& Layer, const TFileType* SlotFileType);
  static std::shared_ptr<TPreviewContext> CreateWithOptions(TLayer& Layer, TPreviewContextOptions Options);
  // The layer's settings of Context for the parameter at Path.
  static std::shared_ptr<TPreviewContext> CreateForParameter(IPreviewContext& Context, const std::string& Path);

  double GetAspectRatio() override { return FAspectRatio; }
  const TFileType* GetSlotFileType() override { return FSlotFileType; }
  std::string GetLayerText() override { return FLayerText; }
  TPreviewContextOptions GetOptions() override { return FOptions; }
  std::string GetParameterPath() override { return FParameterPath; }
  int32_t GetSelectedTransform() override { return FSelectedTransform; }

private:
  TPreviewContext() = default;

  double FAspectRatio = 1;
  const TFileType* FSlotFileType = nullptr;
  std::string FLayerText;
  TPreviewContextOptions FOptions;
  std::string FParameterPath;
  int32_t FSelectedTransform = -1;
};

// ----------------------------------------------------------------- thread

enum TPreviewState : uint8_t { psInvalid, psAssigned, psLoading, psCalculating, psFinished, psError };

class TPreviewThread;
using TPreviewChangeEvent = TMethod<void(TPreviewThread* Thread)>;

class TPreviewThread : public TCommonThread {
public:
  // Starts at once (one step below normal priority): make it with
  // MakeThread, or with new + AfterConstruction when Release ends it.
  explicit TPreviewThread(std::shared_ptr<IPreviewContext> Context = nullptr);
  ~TPreviewThread() override;

  // Called on whatever thread notifies; it should only post a message.
  void SetChangeHandler(const TPreviewChangeEvent& Handler);
  // A request overwrites the one before; FileType nullptr asks for nothing.
  void RequestPreview(const std::string& FileName, const std::string& EntryName, const TFileType* FileType);
  // Text: the body of a parameter entry (a parameter set, or a gradient's
  // parameters for the gradient type).
  void RequestPreviewText(const std::string& Text, const TFileType* FileType);
  void RequestPreviewEntry(TEntryData& Entry, const TFileType* FileType);
  void CancelPreview();
  void GetPreviewInfo(int32_t& Width, int32_t& Height, std::string& StatusText, std::string& DetailText,
                      TPreviewState& State);
  void GetPreviewSize(int32_t& Width, int32_t& Height);
  // Draws the preview with its top-left corner at (X, Y) in points.
  void Paint(TCanvas& Canvas, int32_t X, int32_t Y);
  // Ends a thread made with new: it frees itself when its loop ends.
  void Release();
  void Terminate() override;

  // Written by the browser before it requests.
  int32_t GetDpi() const { return FDpi.load(std::memory_order_relaxed); }
  void SetDpi(int32_t Value) { FDpi.store(Value, std::memory_order_relaxed); }

protected:
  void Execute() override;

private:
  friend class TPreviewVisitor;

  void ConfigurationChanged(TObject* Sender);
  void CheckFinished();
  void TakeRequest(const TFileType*& FileType, std::string& FileName, std::string& EntryName, std::string& Text);
  void SetPreviewState(TPreviewState State, const std::string& Detail = std::string());
  // Frees the previous document.
  void SetPreviewDocument(std::unique_ptr<TFractal> Document, const TFileType* FileType);
  // The document held over from the previous request shows FileType.
  void SetPreviewDocumentType(const TFileType* FileType);
  void Notify();
  void DisplayUpdated(TObject* Sender, const TPoint& TopLeft, const TPoint& BottomRight);
  std::unique_ptr<TFractal> CreatePreviewDocument();
  bool TryCachedPreview(const std::string& Key);
  int32_t SnapToDeviceGrid(double X) const;
  bool UsesContext(const TFileType* FileType) const;
  bool IsPending() const { return FPending.load(std::memory_order_acquire); }

  std::shared_ptr<IPreviewContext> FContext;
  std::atomic<int32_t> FDpi{96};
  std::string FRequestFileName;
  std::string FRequestEntryName;
  std::string FRequestText;
  const TFileType* FRequestFileType = nullptr;
  std::atomic<bool> FPending{false};
  bool FSizeChanged = false;
  TPreviewState FState = psInvalid;
  std::string FStatusText;
  std::string FDetailText;
  std::unique_ptr<TFractal> FDocument;
  const TFileType* FDocumentType = nullptr;
  const TFileType* FBaseType = nullptr;
  std::unique_ptr<TDirectBitmap> FCachedBitmap;
  std::string FCacheKey;
  TPreviewChangeEvent FChangeHandler;
  std::atomic<int32_t> FNotified{0};
  std::recursive_mutex FRequestLock;
  std::recursive_mutex FHandlerLock;
  std::unique_ptr<TCommonEvent> FWakeEvent;
  TConfigManager* FListening = nullptr;
};

// Builds the preview document of one request for the visited file type.
// Types without an operation leave the state psAssigned.
class TPreviewVisitor : public TFileTypeVisitor {
public:
  TPreviewVisitor(TPreviewThread& Thread, std::string FileName, std::string EntryName, std::string Text);
  ~TPreviewVisitor() override;

  void VisitParameters(const TFileType* FileType) override;
  void VisitGradient(const TFileType* FileType) override;
  void VisitFormula(const TFileType* FileType) override;
  void VisitInside(const TFileType* FileType) override;
  void VisitOutside(const TFileType* FileType) override;
  void VisitTransform(const TFileType* FileType) override;
  void VisitClass(const TFileType* FileType) override;

private:
  using TStep = void (TPreviewVisitor::*)();

  static void ReadProgress(void* Data, TObject* Sender, int32_t Percent);
  TLayer* FirstLayer() const;
  TLayer& RequireFirstLayer() const;
  void NewDocument();
  // Gives the document to the thread as the preview of FileType.
  void HandOver(const TFileType* FileType);
  // Frees the document unless it is the thread's.
  void DropDocument();
  // The cache key of the requested entry; true on a hit.
  bool FindCachedEntryPreview(const TFileType* FileType);
  void PrepareBaseDocument(const TFileType* FileType, TStep Fallback, TStep Prepare);
  void PreviewSlotEntry(const TFileType* FileType, TStep Fallback, TStep Prepare, TStep After);
  void ResetPreviewLocation();
  void UseBuiltInFormula();
  void UseFallbackTransformColoring();
  void PrepareTransformSlot();
  void PrepareGradientLayers();

  TPreviewThread& FThread;
  std::string FFileName;
  std::string FEntryName;
  std::string FText;
  const TFileType* FFileType = nullptr;
  // The document being prepared: FOwned, or the thread's held-over one.
  TFractal* FDocument = nullptr;
  std::unique_ptr<TFractal> FOwned;
  // The entry file opened for the key, released once the slot has its entry.
  TEntryFileHandle FKeyEntry;
};

// ---------------------------------------------------------------- manager

class TMultiPreviewManager : public TObject {
public:
  explicit TMultiPreviewManager(bool DeferOpen = true);
  ~TMultiPreviewManager() override;

  // The first cache whose resolution is at least Dpi; the 192 one when none is.
  TPreviewManager& ManagerForDpi(int32_t Dpi);
  TPreviewManager& GetManager(int32_t Index) { return *FManagers[Index]; }
  void GetPreviewSize(int32_t Dpi, int32_t& Width, int32_t& Height);
  std::unique_ptr<TDirectBitmap> LoadPreview(const std::string& Key, int32_t Dpi);
  void StorePreview(const std::string& Key, TFractal& Document, int32_t Dpi);
  void ClearAll();

  void AddThread(TPreviewThread* Thread);
  void RemoveThread(TPreviewThread* Thread);
  int32_t GetThreadCount();
  // Terminates every listed thread and waits, polling every 100 ms at most
  // 100 times, until the list is empty; true when it is.
  bool TerminateThreads();

private:
  std::mutex FThreadsLock;
  std::vector<TPreviewThread*> FThreads;
  std::vector<std::unique_ptr<TPreviewManager>> FManagers;
};

// The global instance, made on first use (the program start makes it in
// its place among the deferred start-up callbacks, with which its caches
// open) and freed at program end after its threads
// have ended (kept alive when one does not end).
TMultiPreviewManager& GetMultiPreviewManager();
// Replaces the global instance (tests); answers the previous one.
std::unique_ptr<TMultiPreviewManager> SetMultiPreviewManager(std::unique_ptr<TMultiPreviewManager> Manager);
// Empties all three caches.
void EmptyPreviewCache();
// Registers the module end of the previews, once. Run when a cache opens or a
// preview thread starts, after the settings exist, so that the caches and
// threads are ended before the settings are freed.
void RegisterPreviewFinalization();
