#pragma once
// The calculating part of a layer. The layer engine owns what one layer needs
// to be calculated: the fractal formula, the inside and outside colorings,
// the mapping with its transformations, the layer image, the statistics, the
// symmetry, the anti-aliasing settings, the float configuration, the drawing
// method, the precision, the update rectangles and its calculate engine. It
// turns the change events of its slots into the item's update protocol and
// decides when a calculation starts, stops, resumes or restarts; it stores
// and loads the resume state of an interrupted calculation.
//
// The layer (fractal/FracLayer.h) derives from it and adds gradient, mask
// and transparency; the engine is abstract (UpdateTransparency) and already
// implements the calculating half of the ILayer seam, the layer the rest.
//
// Threads: everything runs on the thread that owns the document (the main
// thread, or a render job's thread) except CalculationFinished and
// CreateCompute, which the calculate engine calls on its threads. Status,
// recalculate state, finishing thread and running count are atomic, since
// both sides write them.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "engine/FracThreads.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayerItems.h"
#include "general/GenValues.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

class TCompute;
class TFloatConfiguration;
class TFractalSymmetry;
class TInsideColoring;
class TMapping;
class TOutsideColoring;
class TStream;

// Why a document calculates: an interactive window, a browser thumbnail, a
// render to disk or the live preview of the mode tool. Written into the
// formula constants.
enum TCalculationPurpose : uint8_t { cpNormal, cpThumbnail, cpRender, cpLivePreview };
constexpr int32_t CalculationPurposeCount = cpLivePreview + 1;

// A resume record this program cannot read.
KX_DECLARE_EXCEPTION(ELayerError, Exception);

// lsIdle: nothing calculated, or the calculation is complete; lsComputing:
// a calculation runs; lsResumable: a stopped calculation can continue.
enum TLayerStatus : uint8_t { lsIdle, lsComputing, lsResumable };
constexpr int32_t LayerStatusCount = lsResumable + 1;

// What the next pending calculation does.
enum TLayerRecalculateState : uint8_t { lrIdle, lrResuming, lrRecalculating };
constexpr int32_t LayerRecalculateStateCount = lrRecalculating + 1;

// The version of the resume record written; records above it are refused,
// those below it are the older form.
constexpr int32_t LayerResumeVersion = 256;
// The bytes of an older record after its version.
constexpr int32_t LayerOldResumeSize = 1964;

// What a layer engine makes its calculate engine with: CreateCalculateEngine
// unless a test installed its own. Answers the maker installed before;
// nullptr restores CreateCalculateEngine.
using TCalculateEngineMaker = std::shared_ptr<ICalculateEngine> (*)(ICalculateEngineOwner* Owner,
                                                                   TLayerStatistics* Statistics);
TCalculateEngineMaker SetCalculateEngineMaker(TCalculateEngineMaker Maker);

class TLayerEngine : public TLayerItem, public ILayer, public ICalculateEngineOwner {
public:
  using TCalculationStartEvent = TMethod<void(TObject* Sender, bool Resuming)>;

  // Owner: the document's container; UpdateParent: the document's update
  // rectangles, which the layer's own list is chained to (it must outlive
  // the layer); Policy: the document's, not owned. Like every item, the
  // engine leaves its constructor inside one update.
  TLayerEngine(TAnimationContainer* Owner, TUpdateRectList* UpdateParent, ICalculatePolicy* Policy,
               TCalculationPurpose Purpose);
  // Stops the calculation and frees the calculate engine (and with it every
  // compute, which reads the slots) before the slots and the image.
  ~TLayerEngine() override;
  TLayerEngine(const TLayerEngine&) = delete;
  TLayerEngine& operator=(const TLayerEngine&) = delete;

  // --- calculation
  // Starts or resumes the calculation; nothing while one runs.
  void StartCalculation();
  // Stops and waits until no calculation of this layer runs (the end
  // notification has arrived), polling every 25 ms.
  void StopCalculation() override;
  // Stops without waiting for the end notification: false when every piece
  // had already finished and that notification is still on its way.
  bool TryStopCalculation();
  // A calculation of this layer runs; false on the thread that reported the
  // end of the last one once the layer is idle, so that code called from
  // the end notification never waits for itself.
  bool IsCalculating();
  // Recalculate state lrRecalculating, then a value change with id 0 and
  // Caption (performed when the item's update count is 0).
  void RequestRecalculation(const std::string& Caption);
  // Recalculate state lrRecalculating, then the item's pending changes.
  void MarkForRecalculation();
  // lrIdle becomes lrResuming, then the item's pending changes.
  void RequestResume();
  void ResumeIfResumable() override;
  bool IsResumable() override { return GetStatus() == lsResumable; }

  // --- image
  // A rectangle (Right and Bottom exclusive) that lies within the image and
  // is not empty: the image and the stored calculation are cropped together
  // (the pixels inside it kept, the pieces moved and clipped to it and those
  // outside dropped, see TCompute::CropResumeState, and the statistics with
  // them, TLayerStatistics::Crop), the item takes the new size and the image
  // counts as modified. The layer then goes on with what
  // is left of that calculation (nothing when it was complete) in place of
  // whatever recalculation the pending changes asked for: the caller has
  // moved the location with the pixels. An unfinished calculation with
  // symmetry, whose mirrored part is filled only when it ends, calculates
  // again over the kept pixels. When the image cannot be cropped the image,
  // the pieces and the statistics are as they were.
  // Any other rectangle resizes and clears the image to the rectangle's size
  // (the item takes it), which recalculates.
  void CropImage(const TRect& Rect);
  // lfFloatColor when the image has that format already; lfColor when a
  // coloring writes colours directly; else lfIndex.
  TLayerImageFormat GetImageFormat();
  // The image takes GetImageFormat (and clears itself when that changes it).
  void UpdateImageFormat();

  // --- resume record
  // Version 256, the status byte, a reserved int32 0, the statistics' record
  // and the calculate engine's record.
  void SaveResumeState(TStream& Stream);
  // Inside one update. A version above 256 raises ELayerError "Unsupported
  // resume state"; otherwise a running calculation is stopped first, then
  // version 256 reads the record and older records are skipped (version 2
  // asks for a recalculation). A record that does not read
  // (ends early, a status other than idle or resumable, a bad statistics or
  // engine record) raises its reader's error with the layer's status,
  // statistics and calculate engine unchanged. A resumable record whose
  // pieces are all finished loads as a finished calculation. Afterwards the
  // layer resumes when there is something to resume or recalculate.
  void LoadResumeState(TStream& Stream);

  // --- slots
  // The first run-time error of the transformations in list order, the
  // formula, the inside and the outside coloring; reNone when none has one.
  TRunTimeError GetRunTimeError();
  // Every slot may be calculated block by block by several threads.
  bool CanRender() override;
  // A slot uses an image parameter: the calculation stays on this machine.
  bool NeedsLocalThreads();
  // The float configuration's digits and precision from the slots, the
  // mapping, the precision value and the setting "ArbitraryPrecision".
  void UpdatePrecision();
  // New formula constants from the mapping, the calculation purpose and the
  // maximum iterations, handed with the float configuration to the mapping,
  // the formula and the colorings; the slot events it causes are ignored.
  void RebuildConstants();

  // --- ICalculateEngineOwner
  // On a calculation thread, once per calculation: mirrors what symmetry
  // left out, reports the changed rectangles, and ends the calculation.
  void CalculationFinished() override;
  ICalculatePolicy* GetCalculatePolicy() override { return FCalculatePolicy; }
  int32_t GetCalculatePriority() override { return FCalculationPriority.load(std::memory_order_relaxed); }
  // The compute object of one calculation: the drawing method's over the
  // slots, image, update rectangles and statistics, with the anti-aliasing
  // settings copied in. The layer adds its gradient and opacity. Called on
  // the calculate engine's threads too.
  std::unique_ptr<TCompute> CreateCompute() override;

  // --- ILayer (the calculating half; the layer implements the rest)
  TLayerItem& GetItem() override { return *this; }
  TLayerStatistics& GetStatistics() override { return *FStatistics; }
  TLayerImage& GetImage() override { return *FImage; }

  // --- TLayerItem
  void ValueChanged(IAnimatedObject* Value) override;
  void ResizeData() override;
  void Changed(int32_t Flags, const std::string& Caption) override;
  void StartPendingCalculation() override;
  void EndUpdating(int32_t Flags) override;

  // --- properties
  TLayerStatus GetStatus() const { return FStatus.load(); }
  TLayerRecalculateState GetRecalculateState() const { return FRecalculateState.load(); }
  int32_t GetRunningCount() const { return FRunningCount.load(); }
  TCalculationPurpose GetCalculationPurpose() const { return FCalculationPurpose; }
  int32_t GetCalculationPriority() const { return FCalculationPriority.load(std::memory_order_relaxed); }
  // Set by the document for every layer before calculations start.
  void SetCalculationPriority(int32_t Value) { FCalculationPriority.store(Value, std::memory_order_relaxed); }
  bool GetClearOnStart() const { return FClearOnStart; }
  // False keeps the old pixels visible under a calculation from scratch.
  void SetClearOnStart(bool Value) { FClearOnStart = Value; }
  bool GetImageModified() const { return FImageModified; }
  void SetImageModified(bool Value) { FImageModified = Value; }
  bool GetPreparing() const { return FPreparing; }
  // The part of the image the next calculation from scratch calculates;
  // the whole image after a resize.
  const TRect& GetDirtyRect() const { return FDirtyRect; }
  void SetDirtyRect(const TRect& Value) { FDirtyRect = Value; }
  FracFormula::TMethod GetMethod() const { return static_cast<FracFormula::TMethod>(FMethod->GetValue()); }

  TAntiAliasingSettings* GetAntiAliasing() const { return FAntiAliasing.get(); }
  ICalculateEngine* GetCalculateEngine() const { return FCalculateEngine.get(); }
  TFloatConfiguration* GetFloatConfiguration() const { return FFloatConfiguration.get(); }
  TFormula* GetFormula() const { return FFormula.get(); }
  TInsideColoring* GetInsideColoring() const { return FInsideColoring.get(); }
  TOutsideColoring* GetOutsideColoring() const { return FOutsideColoring.get(); }
  TMapping* GetMapping() const { return FMapping.get(); }
  // The first slot whose last compile ended in an error (the fractal
  // formula, the inside and outside colorings, then the transformations in
  // list order); nullptr when none has. Such a slot calculates with the
  // empty program; its GetErrorText and GetErrorPosition say why, and its
  // ShowMessages puts them into the error manager.
  TAbstractFormula* FindSlotWithError() const;
  bool HasErrors() const { return FindSlotWithError() != nullptr; }
  TFractalSymmetry* GetSymmetry() const { return FSymmetry.get(); }
  TUpdateRectList* GetUpdateRects() override { return FUpdateRects.get(); }
  // 0 .. 2, a FracFormula::TMethod; a change restarts ("Drawing Method").
  TOrdinalValue* GetDrawingMethod() const { return FMethod.get(); }
  // Extra decimal digits, -16384 .. 16384, animated; a change restarts
  // ("Precision").
  IOrdinalValue* GetPrecision() const { return FPrecision.get(); }

  // --- virtual operations the layer extends
  // A calculation is about to start: fires OnCalculationStart.
  virtual void DoCalculationStart(bool Resuming);
  // A calculation ended or was stopped: empties the formula's reference
  // points, then fires OnCalculationEnd.
  virtual void ClearReferencePoints();
  // Before a start: UpdatePrecision, then RebuildConstants.
  virtual void PrepareFormulas();
  // A coloring's or the mapping's solid colour changed (Sender: the slot).
  virtual void SetSolidColor(TObject* Sender);
  // Whether the layer's pixels may be less than opaque.
  virtual void UpdateTransparency() = 0;

  // Fired by DoCalculationStart.
  TCalculationStartEvent OnCalculationStart;
  // Fired by ClearReferencePoints: on the finishing calculation thread when
  // a calculation ends, on the stopping thread when it is stopped.
  TNotifyEvent OnCalculationEnd;

private:
  class TPreparingGuard;

  // Slot events.
  void SlotCodeChanging(TObject* Sender);
  void SlotCodeChanged(TObject* Sender);
  void SlotChange(TObject* Sender);
  void SlotRecalculate(TObject* Sender, const std::string& Caption);
  void ColoringRelink(TObject* Sender);
  void FormulaMethodRequest(TObject* Sender, FracFormula::TMethod Method);
  void SolidColorChange(TObject* Sender);
  void DrawingMethodChange(TObject* Sender);
  void WireSlotEvents();
  // The symmetry the next start may use.
  TSymmetry EffectiveSymmetry();

  std::unique_ptr<TAntiAliasingSettings> FAntiAliasing;
  TRect FDirtyRect{0, 0, 0, 0};
  std::atomic<int32_t> FRunningCount{0};
  std::atomic<std::thread::id> FFinishingThread{};
  TCalculationPurpose FCalculationPurpose;
  bool FClearOnStart = true;
  std::shared_ptr<ICalculateEngine> FCalculateEngine;
  std::unique_ptr<TFloatConfiguration> FFloatConfiguration;
  std::unique_ptr<TFormula> FFormula;
  std::shared_ptr<IOrdinalValue> FPrecision;
  std::unique_ptr<TLayerImage> FImage;
  bool FImageModified = false;
  std::unique_ptr<TInsideColoring> FInsideColoring;
  std::unique_ptr<TOutsideColoring> FOutsideColoring;
  std::unique_ptr<TMapping> FMapping;
  std::unique_ptr<TOrdinalValue> FMethod;
  ICalculatePolicy* FCalculatePolicy;
  std::atomic<int32_t> FCalculationPriority{0};
  std::atomic<TLayerRecalculateState> FRecalculateState{lrIdle};
  bool FPreparing = false;
  std::unique_ptr<TLayerStatistics> FStatistics;
  std::atomic<TLayerStatus> FStatus{lsIdle};
  std::unique_ptr<TFractalSymmetry> FSymmetry;
  std::unique_ptr<TUpdateRectList> FUpdateRects;
};
