#pragma once
// The calculation of one piece (a strip) of one layer. A compute owns the
// fractal-variable record through which the layer's compiled or built-in
// formula runs, the two coloring mappers of a run and its own statistics,
// and writes pixels into the layer image. The drawing methods are
// descendants that decide in which order the pixels of the piece are
// visited (ComputePass) and how the anti-aliasing pass samples them
// (AntiAlias); they call ComputePixel, StorePixel and ComputeSample.
//
// Concurrency: one thread runs Calculate at a time; Stop comes from any
// thread and only sets flags.

#include <atomic>
#include <cstdint>
#include <memory>
#include <random>

#include "compiler/CompGeneralVars.h"
#include "fractal/FracFormula.h"
#include "general/CommonClasses.h"
#include "general/GenColor.h"
#include "platform/rtl/Types.h"

class TAbstractColoring;
class TAntiAliasingSettings;
class TColoringMapper;
class TComputeStatistics;
class TFormula;
class TGradient;
class TLayerImage;
class TLayerStatistics;
class TMapping;
class TStream;
class TUpdateRect;
class TUpdateRectList;

// The state of one piece, as the calculate engine keeps it.
enum TComputeStatus : uint8_t { csEmpty, csComputing, csInterrupted, csFinished };
constexpr int32_t ComputeStatusCount = csFinished + 1;

// Bytes of the resume record of one piece.
constexpr int32_t ComputeResumeRecordSize = 33;

class TCompute : public TObject {
public:
  // The slots, the image and both lists are the layer's and not owned. The
  // record is made for the formula's float configuration; a perturbation
  // formula's reference points are shared with it.
  TCompute(TMapping* Mapping, TFormula* Formula, TAbstractColoring* InsideColoring,
           TAbstractColoring* OutsideColoring, TLayerImage* Image, TUpdateRectList* UpdateList,
           TLayerStatistics* LayerStatistics);
  ~TCompute() override;
  TCompute(const TCompute&) = delete;
  TCompute& operator=(const TCompute&) = delete;

  // Computes the piece: prepares and binds the record, runs the
  // anti-aliasing pass or the calculation pass, flushes the statistics and
  // releases the record's bindings again, also after an error. Running out
  // of memory or stack is recorded as the formula's run-time error (and
  // with the error manager) and ends the run normally; any other exception
  // passes on after the release.
  void Calculate();
  // Asks the running pass and the formula's loop to end. Any thread.
  void Stop();

  // One position of the piece in units of 1/DivX and 1/DivY pixel: 0 when
  // the pixel takes its colour from the instance (index or direct colour),
  // else the special index it gets (solid colours, a transformation that
  // made it solid).
  int32_t ComputePixel(int32_t X, int32_t Y, int32_t DivX, int32_t DivY);
  // Computes the whole pixel and stores it into the image.
  void StorePixel(int32_t X, int32_t Y);
  // The colour of one sample, stored nowhere.
  TFloatColor ComputeSample(int32_t X, int32_t Y, int32_t DivX, int32_t DivY);

  // The 33-byte record: version 0, the rectangle, status, level and resume
  // position.
  void SaveResumeState(TStream& Stream);
  // EResumeStateError "Invalid resume state", with nothing changed, for a
  // record that ends early, a version other than 0, a status that is no
  // TComputeStatus, a rectangle that is empty or lies outside the image (the
  // cell grid when the anti-aliasing pass is set), a level outside -1..4,
  // or an interrupted piece whose resume position lies outside its
  // rectangle.
  void LoadResumeState(TStream& Stream);
  // The stored piece as it lies in the image cropped to Kept (a rectangle
  // inside the image, which still has its old size): the rectangle moves by
  // Kept's top left and is clipped to Kept (to its cells in the
  // anti-aliasing pass). A finished piece stays finished. An interrupted
  // piece goes on from its moved position as long as every pixel the rest
  // of its passes relies on is one it calculated: a linear piece always
  // (its rows above the position and the row's pixels before it are done);
  // a multipass or guessing piece while its passes keep their grid (neither
  // its left nor its top edge is cut away and the cropped image starts its
  // passes at the same level); a position past the clipped right edge or
  // bottom goes on with the next row or pass, or finishes the piece. Any
  // other piece starts again, empty, and so does every piece of an
  // anti-aliasing pass (the crop makes the cells again). False, with nothing changed, when no pixel of the
  // piece lies inside Kept: the caller drops it. Call while no thread
  // computes the piece.
  bool CropResumeState(const TRect& Kept);
  // The pixels of the rectangle (its cells in the anti-aliasing pass) that
  // the stored state has done, as a resumed run sees it: all of a finished
  // piece, none of an empty one; of an interrupted one those before the
  // resume position in the order of its method (a block of the multipass
  // methods counts when its pass has moved past it: the block at the
  // position is done again). A resumed run counts the rest.
  int64_t GetDoneCount() const;

  TAntiAliasingSettings* GetSettings() const { return FSettings.get(); }
  const TRect& GetRect() const { return FRect; }
  void SetRect(const TRect& Value) { FRect = Value; }
  TColorBlendMode GetBlendMode() const { return FBlendMode; }
  void SetBlendMode(TColorBlendMode Value) { FBlendMode = Value; }
  TGradient* GetGradient() const { return FGradient; }
  void SetGradient(TGradient* Value) { FGradient = Value; }
  int32_t GetPrepTime() const { return FPrepTime; }
  int32_t GetLevel() const { return FLevel; }
  void SetLevel(int32_t Value) { FLevel = Value; }
  int32_t GetResumeX() const { return FResumeX; }
  int32_t GetResumeY() const { return FResumeY; }
  void SetResumePosition(int32_t X, int32_t Y) { FResumeX = X, FResumeY = Y; }
  FracFormula::TMethod GetMethod() const { return FMethod; }
  void SetMethod(FracFormula::TMethod Value) { FMethod = Value; }
  bool GetResuming() const { return FResuming; }
  void SetResuming(bool Value) { FResuming = Value; }
  TComputeStatus GetStatus() const { return FStatus; }
  void SetStatus(TComputeStatus Value) { FStatus = Value; }
  bool GetStopRequested() const { return FStopRequested.load(std::memory_order_relaxed); }
  bool GetInsideGradient() const { return FInsideGradient; }
  bool GetOutsideGradient() const { return FOutsideGradient; }

  TCommonFractalVars* GetInstance() const { return FInstance; }
  TComputeStatistics* GetStatistics() const { return FStatistics.get(); }
  TUpdateRect* GetUpdateRect() const { return FUpdateRect.get(); }
  TLayerImage* GetImage() const { return FImage; }
  TMapping* GetMapping() const { return FMapping; }
  TFormula* GetFormula() const { return FFormula; }
  TAbstractColoring* GetInsideColoring() const { return FInsideColoring; }
  TAbstractColoring* GetOutsideColoring() const { return FOutsideColoring; }
  // The mappers a pixel's index goes through: nullptr outside Calculate and
  // for a coloring in direct colour mode.
  TColoringMapper* GetInsideMapper() const { return FEffectiveInsideMapper; }
  TColoringMapper* GetOutsideMapper() const { return FEffectiveOutsideMapper; }

protected:
  // The anti-aliasing pass over the piece's cells.
  virtual void AntiAlias() = 0;
  // The calculation pass over the piece's pixels.
  virtual void ComputePass() = 0;

private:
  // Steps of Calculate; the release runs every step whose preparation ran.
  struct TPrepared;
  void Prepare(TPrepared& Done);
  void Bind();
  void Release(TPrepared& Done);
  void RecordRunTimeError(TRunTimeError Code);
  // The side's mapper of a pixel that took no special index: inside when
  // the iteration count reached the maximum.
  TColoringMapper* PixelMapper() const;
  void SetScreenPosition(double PX, double PY);
  void ClearWorkingValues();
  void MakeDirectColorSafe();

  std::unique_ptr<TAntiAliasingSettings> FSettings;
  TRect FRect;
  TColorBlendMode FBlendMode = cbTransparent;
  TFormula* FFormula;
  TCommonFractalVars* FInstance = nullptr;
  int32_t FPrepTime = 0;
  TGradient* FGradient = nullptr;
  TLayerImage* FImage;
  TAbstractColoring* FInsideColoring;
  TAbstractColoring* FOutsideColoring;
  std::unique_ptr<TColoringMapper> FInsideMapper;
  std::unique_ptr<TColoringMapper> FOutsideMapper;
  TColoringMapper* FEffectiveInsideMapper = nullptr;
  TColoringMapper* FEffectiveOutsideMapper = nullptr;
  bool FInsideGradient = true;
  bool FOutsideGradient = true;
  int32_t FLevel = -1;
  int32_t FResumeX = 0;
  int32_t FResumeY = 0;
  FracFormula::TMethod FMethod = FracFormula::fmLinear;
  TMapping* FMapping;
  std::unique_ptr<TComputeStatistics> FStatistics;
  bool FResuming = false;
  TComputeStatus FStatus = csEmpty;
  std::atomic<bool> FStopRequested{false};
  std::unique_ptr<TIntervalTimer> FTimer;
  std::unique_ptr<TUpdateRect> FUpdateRect;
  // The per-pixel start values of the periodicity check, set by Calculate.
  int32_t FPeriodicityCountdown = 0;
  uint32_t FPeriodicityMask = 0;
  // Set by Calculate for a perturbation formula on an arbitrary-precision
  // record: every pixel sets the reach of the series of a reference orbit
  // made at it.
  bool FSeriesReach = false;
  // The random values of the formula language's #random.
  std::mt19937_64 FRandom;
};
