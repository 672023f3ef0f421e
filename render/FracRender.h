#pragma once
// Render to disk: a render job calculates one parameter set, or every set of
// a parameter file, in horizontal blocks of rows, stores every finished step
// in data files of its own and hands the stored rows to the exporters. A job
// can be stopped at any step and resumed later, also from its files after
// the program was quit.
//
// TRenderEngine is the state machine: the steps of a job (loading, blocks,
// layers and anti-aliasing passes, post phase, saving) and the threads that
// run them, one short-lived thread per step. TRenderJob adds the data files,
// the image saving and the image provider of the export. TRenderFractal is
// the document a job calculates; TRenderTimer its timer and progress source.
//
// Locks: the render manager's lock before a job's lock. A job's threads never
// take the manager's lock on their way to stopping. Fields the tool window
// reads without the job's lock are relaxed atomics.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/FracComputeRects.h"
#include "engine/FracMergeEngine.h"
#include "engine/FracTimer.h"
#include "fractal/FracMain.h"
#include "fractal/FracParameters.h"
#include "general/CommonClasses.h"
#include "general/CommonClassesFiles.h"
#include "general/CommonClassesThreads.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"
#include "render/FracExport.h"

class TLayer;
class TLayerItem;
class TRenderEngine;
class TRenderJob;

// Errors of the data files ("Invalid directory header", "No data found in
// directory").
KX_DECLARE_EXCEPTION(ERenderError, Exception);

enum TRenderMode : uint8_t { rmParameters, rmParameterFile };
constexpr int32_t RenderModeCount = rmParameterFile + 1;

enum TRenderStatus : uint8_t { rsIdle, rsLoading, rsCalculating, rsSaving, rsFinished };
constexpr int32_t RenderStatusCount = rsFinished + 1;

// rrNew: nothing calculated yet for the current parameter set; rrResumable: a
// calculation was interrupted and continues; rrCalculated: only saving is
// left.
enum TRenderResumeStatus : uint8_t { rrNew, rrResumable, rrCalculated };
constexpr int32_t RenderResumeStatusCount = rrCalculated + 1;

// Stored in 16 bits, bit n for the n-th value. The first eight come from the
// render dialog; roIsAnimation is set by the job.
enum TRenderOption : uint8_t {
  roGenerateLog,
  roOpenFinished,
  roOriginalAspectRatio,
  roSingleFrame,
  roEntireAnimation,
  roOnlyStills,
  roOnlyAnimations,
  roForceLinear,
  roIsAnimation
};
constexpr int32_t RenderOptionCount = roIsAnimation + 1;
static_assert(RenderOptionCount <= 16, "render options are stored in 16 bits");
using TRenderOptions = TSet<TRenderOption, RenderOptionCount>;

// Which part of the post-processing of the current layer runs.
enum TRenderPostProcessAction : uint8_t { rppCalculating, rppMotionBlur };
constexpr int32_t RenderPostProcessActionCount = rppMotionBlur + 1;

// Stream modes of the data files (the run-time library's values).
constexpr uint16_t RenderFileCreate = 0xFF00;

// --- hooks of the platform services a job uses; tests install recorders.
// Each setter answers the hook installed before; nullptr restores the
// system's.

// The machine's physical memory in bytes; decides the block height.
using TRenderMemorySource = uint64_t (*)();
TRenderMemorySource SetRenderMemorySource(TRenderMemorySource Source);
uint64_t RenderPhysicalMemory();

// Opens a finished image with its default application (ShellExecute).
using TRenderShellOpener = void (*)(const std::string& FileName);
TRenderShellOpener SetRenderShellOpener(TRenderShellOpener Opener);
void RenderOpenFile(const std::string& FileName);

// Plays a sound file asynchronously (PlaySound with the file-name and
// asynchronous flags); used by the render manager.
using TRenderSoundPlayer = void (*)(const std::string& FileName);
TRenderSoundPlayer SetRenderSoundPlayer(TRenderSoundPlayer Player);
void RenderPlaySound(const std::string& FileName);

// Bytes of the layer images a block may use: the smaller of an eighth of the
// physical memory and 128 MiB.
int64_t RenderBlockMemory();
// Clamp(Memory div ((Layers + 1) x 16) div Width, 1, Height).
int32_t ComputeRowsPerBlock(int64_t Memory, int32_t Layers, int32_t Width, int32_t Height);

// The document a job calculates. It never resizes itself (the job sizes each
// layer), is never in the foreground, and reports every finished layer
// calculation through OnCalculated. Made with MakeFractal<TRenderFractal>().
class TRenderFractal : public TCustomFractal {
public:
  ~TRenderFractal() override;

  // Stores the size only when both are above 0; resizes nothing.
  void SetImageSize(int32_t Width, int32_t Height) override;
  bool SizesItemImages() const override { return false; }
  bool IsForeground() override { return false; }
  // The inherited operation, then OnCalculated.
  void CalculationFinished(TObject* Sender) override;

  int32_t GetStoredWidth() const { return FStoredWidth; }
  int32_t GetStoredHeight() const { return FStoredHeight; }

  // Called on the thread that finished a layer's calculation.
  TNotifyEvent OnCalculated;

protected:
  TRenderFractal();

private:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakeFractal(TArgs&&... Args);

  int32_t FStoredWidth = 0;
  int32_t FStoredHeight = 0;
};

// The reader through which a job reads each parameter set.
class TRenderParReader : public TReportingParReader {
public:
  TRenderParReader() = default;
};

// The job's timer: its work is the job's pixels done and total.
class TRenderTimer : public TCalculationTimer {
public:
  explicit TRenderTimer(TRenderEngine& Job) : FJob(&Job) {}

protected:
  void GetDoneAndTotal(int64_t& Done, int64_t& Total) override;

private:
  TRenderEngine* FJob;
};

// Left, Top, Right, Bottom in image pixels (Right and Bottom exclusive).
struct TRenderPortion {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
};

class TRenderEngine : public TOwnedObject {
public:
  using TFinishedEvent = TMethod<void(TRenderEngine* Sender)>;

  TRenderEngine();
  ~TRenderEngine() override;
  TRenderEngine(const TRenderEngine&) = delete;
  TRenderEngine& operator=(const TRenderEngine&) = delete;

  // Starts or resumes the job; called while it is idle.
  void Start();
  // Stops the job and waits until it has stopped. Never from a job thread.
  void Stop();

  // --- progress (the tool window's queries)
  int64_t GetTotal();
  // Under the job's lock.
  int64_t GetDone();
  // The same from the relaxed fields, for the job's timer (whose lock the
  // job's steps take while they hold the job's lock).
  int64_t GetDoneUnlocked();
  bool IsCalculating();
  // 0..100.
  int32_t GetProgressPosition();
  // "Frame 2/10 (45.0%)" for an animation while it calculates; under the
  // job's lock.
  std::string GetFrameText();
  // The parameter sets whose names hold no ":"; counted once.
  int32_t GetEntryCount();

  // --- state (relaxed reads, no lock)
  TRenderStatus GetStatus() const { return FStatus.load(std::memory_order_relaxed); }
  TRenderResumeStatus GetResumeStatus() const { return FResumeStatus.load(std::memory_order_relaxed); }
  // Why the last save of the image failed while the job waits idle, its
  // calculation kept for another start; empty otherwise (a start clears
  // it).
  std::string GetSaveError() {
    std::lock_guard Guard(FLock);
    return FSaveError;
  }
  int32_t GetCurrentFrame() const { return FCurrentFrame.load(std::memory_order_relaxed); }
  int32_t GetCurrentBlock() const { return FCurrentBlock.load(std::memory_order_relaxed); }
  int32_t GetCurrentItem() const { return FCurrentItem.load(std::memory_order_relaxed); }
  int32_t GetEntryIndex() const { return FEntryIndex.load(std::memory_order_relaxed); }
  bool GetPostPhase() const { return FPostPhase.load(std::memory_order_relaxed); }
  int32_t GetBlockCount() const { return FBlockCount; }
  int32_t GetRowsPerBlock() const { return FRowsPerBlock; }
  int32_t GetFirstFrame() const { return FFirstFrame; }
  int32_t GetLastFrame() const { return FLastFrame; }
  int32_t GetWidth() const { return FWidth; }
  int32_t GetHeight() const { return FHeight; }
  int32_t GetImageWidth() const { return FImageWidth; }
  int32_t GetImageHeight() const { return FImageHeight; }
  const TRenderPortion& GetPortion() const { return FPortion; }
  bool GetNeedsPostPhase() const { return FNeedsPostPhase; }
  bool GetNoBlockLayers() const { return FNoBlockLayers; }
  double GetPostShare() const { return FPostShare; }
  const std::string& GetDisplayName() const { return FDisplayName; }
  TRenderFractal& GetDocument() const { return *FDocument; }
  TRenderTimer& GetTimer() const { return *FTimer; }
  TLogFile& GetLog() const { return *FLog; }
  const std::vector<bool>& GetBlockCalculated() const { return FBlockCalculated; }

  // --- settings the render dialog fills before the job is queued
  TRenderMode GetMode() const { return FMode; }
  void SetMode(TRenderMode Value) { FMode = Value; }
  TExportFormat GetFormat() const { return FFormat; }
  void SetFormat(TExportFormat Value) { FFormat = Value; }
  int32_t GetRequestedWidth() const { return FRequestedWidth; }
  void SetRequestedWidth(int32_t Value) { FRequestedWidth = Value; }
  int32_t GetRequestedHeight() const { return FRequestedHeight; }
  void SetRequestedHeight(int32_t Value) { FRequestedHeight = Value; }
  // Depth, Subdivisions and Threshold are the dialog's; the pass flag is the
  // job's.
  TAntiAliasingSettings& GetAntiAliasing() const { return *FAntiAliasing; }
  double GetResolution() const { return FResolution; }
  void SetResolution(double Value) { FResolution = Value; }
  const TRenderPortion& GetRequestedPortion() const { return FRequestedPortion; }
  void SetRequestedPortion(const TRenderPortion& Value) { FRequestedPortion = Value; }
  TExportSettings& GetExportSettings() const { return *FExportSettings; }
  TRenderOptions GetOptions() const { return FOptions; }
  void SetOptions(TRenderOptions Value) { FOptions = Value; }
  int32_t GetCustomFirstFrame() const { return FCustomFirstFrame; }
  void SetCustomFirstFrame(int32_t Value) { FCustomFirstFrame = Value; }
  int32_t GetCustomLastFrame() const { return FCustomLastFrame; }
  void SetCustomLastFrame(int32_t Value) { FCustomLastFrame = Value; }
  // 0 = off, 1 = 100 %.
  double GetMotionBlur() const { return FMotionBlur; }
  void SetMotionBlur(double Value) { FMotionBlur = Value; }
  const std::string& GetParameterText() const { return FParameterText; }
  void SetParameterText(const std::string& Value) { FParameterText = Value; }
  // The output file (rmParameters) or folder (rmParameterFile).
  const std::string& GetDestination() const { return FDestination; }
  void SetDestination(const std::string& Value) { FDestination = Value; }
  // The parameter file (rmParameterFile) or the rendered fractal's
  // description.
  const std::string& GetSource() const { return FSource; }
  void SetSource(const std::string& Value) { FSource = Value; }
  const std::string& GetJobName() const { return FJobName; }
  void SetJobName(const std::string& Value) { FJobName = Value; }

  // Set by the render manager; called once, in a thread of its own, when
  // the job has finished (or failed).
  TFinishedEvent OnFinished;

protected:
  // --- the data files, in the design's slot order (implemented by
  // TRenderJob)
  virtual void DeleteFrameBlocks() = 0;
  virtual void DeleteDataFiles() = 0;
  virtual void DeletePostBlockFiles() = 0;
  virtual bool LoadBlockState() = 0;
  virtual void ReadLayerBlock(int32_t Block, int32_t Item, int32_t Y) = 0;
  virtual void ReadPostBlock(int32_t Block, int32_t Item) = 0;
  virtual bool LoadWholeLayer() = 0;
  virtual void SaveBlock(int32_t Block) = 0;
  virtual void SaveHeader() = 0;
  virtual void SaveImage() = 0;
  virtual void SaveLayerBlocks() = 0;
  virtual void SavePostBlock(int32_t Block, int32_t Item, int32_t Y) = 0;
  virtual void SaveWholeLayer() = 0;
  // Removes the stored rows of Block from frame Frame on, so that the files
  // look as if the calculation had stopped before that block of that frame;
  // Block below 0 does it for every block and also removes the layer rows
  // kept for later frames and the post-phase files. A block file whose
  // directory does not read is emptied. Answers the first frame whose rows
  // are gone: Frame, or FirstFrame when a file was emptied or missing.
  virtual int32_t DiscardBlockData(int32_t Block, int32_t Frame) = 0;
  // Stores FFailedSaves beside the job's data, so that a restored job
  // counts on (nothing by default).
  virtual void SaveFailedSaves() {}
  // Deletes the temporary files that killed saves of the job's own data
  // files left (nothing by default).
  virtual void DeleteStaleTemporaries() {}

  // --- steps (bodies in FracRenderJob*.cpp)
  void LoadEntries();
  bool LoadEntry(TEntryCollection& Entries);
  void Prepare();
  void StartCalculation();
  void StartFrame();
  void StartBlock();
  void StartBlockLayer();
  // The document's OnCalculated, and the step after an item that needs no
  // calculation.
  void LayerCalculated(TObject* Sender);
  void LayerCalculatedThread();
  void StartPostPhase();
  void ContinuePostPhase();
  void StartPostLayer();
  void PostProcessLayer();
  void FinalMerge();
  void ApplyMotionBlur(TLayer& Layer);
  void FrameCalculated();
  void SaveFinalImage();
  // A failed save of a frame's image: true when the job may try again,
  // false when it has failed MaxFailedRenderSaves times in a row (the
  // caller then ends it with Fail).
  bool CountFailedSave();
  // Under the lock, after SaveImage found FDamagedBlock unreadable: logs
  // it, discards its data and calculates again from it.
  void RecalculateDamagedBlock();
  void Finish();
  void Fail(const std::string& Message, const std::string& Detail);
  void Paused();
  void Stopped();
  void CallFinished();

  // --- frame reuse
  // The frames compared with the current one: the one before it within the
  // job's frames, and the one after it.
  int32_t PreviousReuseFrame();
  int32_t NextReuseFrame();
  // A group, or a layer that was shown at the previous frame and whose
  // pixels do not change from there to the current frame.
  bool IsLayerUnchanged(int32_t Item);
  // Marks in FKeepLayer the layers that do not change towards the next
  // frame; answers whether one of them was calculated for this frame, so
  // that storing its rows saves work.
  bool FindLayersToKeep();
  // What SaveLayerBlocks stores: every layer when the post phase reads the
  // rows back, else the marked layers when FindLayersToKeep answers True.
  std::vector<int32_t> LayerBlocksToStore();
  // What SaveWholeLayer asks: the current layer is to be stored.
  bool StoresWholeLayer();
  // ReadLayerBlock(CurrentBlock, Item, 0), false instead of an exception.
  bool TryReadLayerBlock(int32_t Item);

  // --- helpers
  // R(Block): RowsPerBlock, or what is left for the last block.
  int32_t BlockRows(int32_t Block) const;
  // The item of the document's flat list; a layer or nullptr.
  TLayerItem* ItemAt(int32_t Index) const;
  TLayer* LayerAt(int32_t Index) const;
  int32_t ItemCount() const;
  // The flat indexes of the layer items that are not mask layers.
  std::vector<int32_t> UnmaskedItems() const;
  bool MotionBlurApplies();
  double FrameProgress();
  double LayerProgress(int32_t Item);
  double PostProgress();
  void SetLogFileName();
  void LogStartLines();
  // Under the lock; the calculation of the current layer is asked to stop.
  void StopCurrentLayer();
  void SetCurrentLayerConcurrency(TCalculateConcurrency Concurrency);

  std::unique_ptr<TAntiAliasingSettings> FAntiAliasing;
  int32_t FFirstFrame = 1;
  int32_t FBlockCount = 0;
  int32_t FRowsPerBlock = 0;
  std::atomic<int32_t> FCurrentBlock{0};
  std::string FJobName;
  std::string FDestination;
  int32_t FLastFrame = 1;
  TExportFormat FFormat = efPNG;
  std::unique_ptr<TRenderFractal> FDocument;
  std::string FDisplayName;
  std::atomic<int32_t> FCurrentFrame{1};
  int32_t FRequestedHeight = 0;
  int32_t FImageHeight = 0;
  int32_t FImageWidth = 0;
  TRenderPortion FPortion;
  std::atomic<bool> FPostPhase{false};
  std::atomic<bool> FSavingFrame{false};
  std::atomic<bool> FStopRequested{false};
  std::atomic<int32_t> FCurrentItem{0};
  std::vector<bool> FBlockCalculated;
  std::atomic<int32_t> FLoadProgress{0};
  std::unique_ptr<TLogFile> FLog;
  TRenderMode FMode = rmParameters;
  double FMotionBlur = 0;
  bool FNeedsPostPhase = false;
  TRenderOptions FOptions;
  std::atomic<int32_t> FMotionBlurProgress{0};
  std::atomic<int32_t> FEntryCount{0};
  std::atomic<int32_t> FEntryIndex{0};
  std::string FParameterText;
  std::atomic<TRenderPostProcessAction> FPostAction{rppCalculating};
  std::atomic<int32_t> FMergeProgress{0};
  double FPostShare = 0;
  int32_t FCustomFirstFrame = 1;
  int32_t FCustomLastFrame = 1;
  double FResolution = 300;
  std::atomic<TRenderResumeStatus> FResumeStatus{rrNew};
  std::atomic<int32_t> FSaveProgress{0};
  std::recursive_mutex FLock;
  std::unique_ptr<TExportSettings> FExportSettings;
  std::string FSource;
  std::atomic<TRenderStatus> FStatus{rsIdle};
  std::unique_ptr<TCommonEvent> FStopEvent;
  std::unique_ptr<TRenderTimer> FTimer;
  bool FNoBlockLayers = false;
  int32_t FRequestedWidth = 0;
  TRenderPortion FRequestedPortion;
  int32_t FHeight = 0;
  int32_t FWidth = 0;
  // The anti-aliasing pass of the current layer runs (the settings' flag
  // mirrored for lock-free reads).
  std::atomic<bool> FAntiAliasPass{false};
  // Per item, filled by FindLayersToKeep: the layer does not change towards
  // the next frame, so its rows are stored for reuse.
  std::vector<bool> FKeepLayer;
  // Per item: the layer was calculated for the last block it had, so the
  // extra row below that block holds the next block's first row.
  std::vector<bool> FRowCalculated;
  // Set by SaveImage when the stored rows of a block of a frame do not read
  // (FDamagedBlock -1: none); the save's caller discards and recalculates
  // that block.
  int32_t FDamagedBlock = -1;
  int32_t FDamagedFrame = 0;
  // Saves of a frame's image that failed in a row; restored with the job.
  int32_t FFailedSaves = 0;
  // Guarded by FLock.
  std::string FSaveError;
};

// A job whose image could not be saved this often in a row (a destination
// that stays unwritable, a block that is damaged again each time it is
// calculated) fails instead of keeping its data in the queue forever.
constexpr int32_t MaxFailedRenderSaves = 3;

class TRenderJob : public TRenderEngine, public IExportImageProvider {
public:
  TRenderJob();
  // Waits out every holder of the job's lock, then frees. The render
  // manager stops a job before it frees it.
  ~TRenderJob() override;

  // Stores the id and writes the header file.
  void SetJobId(int32_t Id);
  int32_t GetJobId() const { return FJobId; }
  const std::string& GetFirstSavedFile() const { return FFirstSavedFile; }

  // --- IExportImageProvider
  void GetImageRow(int32_t Y, void* Row, bool WithAlpha) override;
  TLayerItem* GetLayer(int32_t Index) override;
  void GetLayerRow(int32_t Index, int32_t Y, void* Row) override;
  void BeginImage(const std::string* FileName) override;

protected:
  void SaveImage() override;
  // SaveProgress from the running export's progress.
  void UpdateSaveProgress();

  // ---- data files ----
  // (bodies in FracRenderData*.cpp)
public:
  // Folder (with its trailing delimiter) + "%.4X-%.5X.kdr" of JobId and
  // Index; Suffix "*" in place of the index gives the job's pattern.
  std::string MakeDataFileName(int32_t Index) const;
  std::string MakeDataFilePattern() const;
  // Restores a job from its data files; raises when the header file is
  // missing or invalid.
  void LoadFromFiles(int32_t Id);
  // Deletes every data file of the job.
  void DeleteDataFiles() override;

protected:
  void DeleteFrameBlocks() override;
  void DeletePostBlockFiles() override;
  bool LoadBlockState() override;
  void ReadLayerBlock(int32_t Block, int32_t Item, int32_t Y) override;
  void ReadPostBlock(int32_t Block, int32_t Item) override;
  bool LoadWholeLayer() override;
  void SaveBlock(int32_t Block) override;
  void SaveHeader() override;
  void SaveLayerBlocks() override;
  void SavePostBlock(int32_t Block, int32_t Item, int32_t Y) override;
  void SaveWholeLayer() override;
  int32_t DiscardBlockData(int32_t Block, int32_t Frame) override;
  void SaveFailedSaves() override;
  void DeleteStaleTemporaries() override;

  // The stream at the slot's data; Magic is four characters. Mode
  // RenderFileCreate writes a new container; other modes check the
  // container ("Invalid directory header") and the slot ("No data found in
  // directory" for fmOpenRead, else a new slot at the end of the file).
  std::unique_ptr<TStream> OpenDataFile(const std::string& Name, const char* Magic, int32_t Version,
                                        int32_t SlotCount, int32_t Slot, uint16_t Mode);
  std::unique_ptr<TStream> OpenBlockFile(int32_t Block, int32_t Frame, uint16_t Mode);
  std::unique_ptr<TStream> OpenLayerBlockFile(int32_t Block, int32_t Item, uint16_t Mode);
  std::unique_ptr<TStream> OpenPostBlockFile(int32_t Block, int32_t Item, uint16_t Mode);
  std::unique_ptr<TStream> OpenWholeLayerFile(int32_t Item, uint16_t Mode);
  // nullptr when the file is missing, its directory unreadable or empty, or
  // the last filled slot lies past the end. Header receives the 12 bytes of
  // the container (magic, version, slot count).
  std::unique_ptr<TStream> OpenLastSlot(int32_t Index, uint8_t (&Header)[12], int32_t& LastSlot);
  void ReadHeader();
  // Restore scan of one block / post block file: whether its last slot is
  // usable, with the slot's elapsed time, frame or item reached.
  bool ReadBlockState(int32_t Block, double& Elapsed, int32_t& Frame, bool& Partial);
  bool ReadPostBlockState(int32_t Block, double& Elapsed, int32_t& Item);
  // The decompressed rows of a block of a frame: Layer -1 the merged image,
  // else the Layer-th stored layer stream. Cached until the save ends.
  // A block whose rows do not read is recorded in FDamagedBlock and
  // FDamagedFrame before the error passes on.
  const uint8_t* ReadBlockRows(int32_t Block, int32_t Frame, int32_t Layer);
  // The rows of ReadBlockRows into the cache buffer; raises when they do not
  // read.
  void ReadBlockRowsToCache(int32_t Block, int32_t Frame, int32_t Layer);
  // Row j of Item for image row j + Block x RowsPerBlock, dithered to
  // 4 bytes a pixel into Bytes (Width pixels).
  void BuildLayerRow(int32_t Item, int32_t Block, int32_t Row, uint8_t* Bytes);
  // Whether Item is the document's first layer.
  bool IsFirstLayer(int32_t Item) const;
  // Frees the block cache.
  void FreeBlockCache();

  int32_t FCacheBlock = -1;
  int32_t FCacheFrame = -1;
  int32_t FCacheLayer = -2;
  std::vector<uint8_t> FCacheBuffer;

private:
  // The block's rectangle (0, Y, Width, Y + R) of the layer read from a zlib
  // stream at the stream's position; raises when it does not fit the image
  // or the stream holds another amount.
  void ReadLayerRect(TStream& Stream, TLayer& Layer, int32_t Y, int32_t Rows);
  // The rectangle written as one zlib stream at Level.
  void WriteLayerRect(TStream& Stream, TLayer& Layer, int32_t Y, int32_t Rows, int Level);
  // ---- end of data files ----

protected:
  std::atomic<int32_t> FSavingFrameNumber{0};
  TExportImage* FExportImage = nullptr;
  int32_t FJobId = 0;
  std::unique_ptr<TRenderMergeEngine> FMergeEngine;
  std::string FFirstSavedFile;
};
