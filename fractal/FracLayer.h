#pragma once
// One fractal layer of a document: the layer engine (which calculates it)
// with the layer's gradient, mask and transparency, the entries it keeps in
// the gradient's colour table (solid colours and background), its thumbnail
// and its "layer" section of parameter text, which carries the mapping,
// formula, coloring and gradient sections too. Also the visitor that finds
// the formula slot of a layer matching a file type.
//
// The colour table is the gradient's; the layer image looks its colours up
// there. Calculation threads may read the table while the layer rewrites its
// own entries (a solid colour or the background changes during a
// calculation): the entries are written as whole words with relaxed atomic
// stores (fractal/FracLayerParts.h).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "fractal/FracEngine.h"
#include "fractal/FracGradient.h"
#include "fractal/FracLayerItems.h"
#include "fractal/FracLayerParts.h"
#include "general/GenFileTypes.h"

class TAbstractFormula;
class TCanvas;
class TStream;

class TLayer : public TLayerEngine {
public:
  TLayer(TAnimationContainer* Owner, TUpdateRectList* UpdateParent, ICalculatePolicy* Policy,
         TCalculationPurpose Purpose);
  ~TLayer() override;

  // --- item and engine operations
  TLayerMask GetMask() override { return FMask; }
  bool IsTransparent() override { return FTransparent.load(std::memory_order_relaxed); }
  // The engine's step, then the thumbnail's size.
  void ResizeData() override;
  void SetMask(TLayerMask Mask) override;
  // The thumbnail is out of date and the colour-table entries are
  // refreshed; then the engine's step.
  void Changed(int32_t Flags, const std::string& Caption) override;
  void LoadFromParEx(TParReader& Reader, TLoadProgressCallback Progress, void* ProgressData) override;
  void SaveToParEx(TParWriter& Writer, TLayerSaveOptions Options) override;
  // The engine's compute with the gradient and the layer's opacity.
  std::unique_ptr<TCompute> CreateCompute() override;
  // The engine's step, then the image's interpolator from the gradient.
  void DoCalculationStart(bool Resuming) override;
  // The engine's step, then the colour-table entries.
  void PrepareFormulas() override;
  // Slot: the inside or outside coloring or the mapping.
  void SetSolidColor(TObject* Slot) override;
  void UpdateTransparency() override;

  // --- layer operations
  void SetTransparent(bool Value);
  void BeginColorPreview();
  void EndColorPreview(bool Commit);
  // Entries 51200, 51201 and 51203 + i from the slots.
  void UpdateColorTable();
  uint32_t* GetColorTable() const { return FGradient->GetColorTable(); }
  bool IsOpaque() const { return !FTransparent.load(std::memory_order_relaxed); }
  bool IsPreviewOutdated();
  // Refills the thumbnail when the layer calculates or the thumbnail is out
  // of date (not while a preview is open), then draws it at (X, Y).
  void DrawThumbnail(TCanvas& Canvas, int32_t X, int32_t Y);
  // Stops a running calculation for the writing and resumes it afterwards.
  void SaveImageData(TStream& Stream);
  void LoadImageData(TStream& Stream);
  // Nothing unless Source's image has exactly this layer's size.
  void CopyImageFrom(TLayer& Source);

  int32_t GetPixelsPerInch() const { return FPixelsPerInch; }
  TLayerThumbnailSize GetThumbnailSize() const { return FThumbnailSize; }
  TLayerPreviewBitmap& GetThumbnail() const { return *FThumbnail; }
  bool GetThumbnailUpToDate() const { return FThumbnailUpToDate; }
  int32_t GetColorPreviewCount() const { return FColorPreviewCount; }
  const std::string& GetPendingColorCaption() const { return FPendingColorCaption; }
  // Kept for the persistent document, which alone reads and writes it.
  bool GetUndoDataStored() const { return FUndoDataStored; }
  void SetUndoDataStored(bool Value) { FUndoDataStored = Value; }

  // --- ILayer (the engine implements the calculating half)
  bool IsInPreviewMode() override;
  TGradient* GetGradient() override { return FGradient.get(); }
  void BeginGradientUpdate() override;
  void EndGradientControllerUpdate() override;
  // Entry 51202 from the setting "BackgroundColor", always with alpha 0.
  void UpdateBackgroundColor() override;
  // The formula's default location in one update of the mapping ("Reset
  // Location"): keys at the current frame while the controller records,
  // else plain values without keys.
  void ResetLocation() override;
  void SetPixelsPerInch(int32_t Value) override;
  // A layer of another kind gives nothing.
  void CopyImageFrom(ILayer& Source) override;

private:
  void GradientChange(TGradient* Gradient, TGradientUpdateAction Action, const std::string& Caption);
  void GradientTransparencyChange(TGradient* Gradient);
  // The colours changed: a colour image is calculated again, an index image
  // merged again.
  void ColorsChanged();
  void UpdateThumbnailSize();
  // Body inside BeginUpdate ... EndUpdate(Caption); the update ends also
  // when Body raises.
  template <class F>
  void InsideUpdate(F&& Body, const std::string& Caption = std::string());

  std::unique_ptr<TGradient> FGradient;
  bool FUndoDataStored = false;
  TLayerMask FMask = lmNormal;
  int32_t FPixelsPerInch = 96;
  std::unique_ptr<TLayerPreviewBitmap> FThumbnail;
  std::string FPendingColorCaption;
  TLayerThumbnailSize FThumbnailSize;
  int32_t FColorPreviewCount = 0;
  bool FThumbnailUpToDate = false;
  // Read by CreateCompute on calculation threads while a solid-colour
  // change may set it: relaxed atomic.
  std::atomic<bool> FTransparent{false};
};

// Finds the slot of a layer that matches a visited file type: the mapping's
// selected transformation, the formula or a coloring (presets included);
// other types leave the result null.
class TRetrieveFormulaVisitor : public TFileTypeVisitor {
public:
  // Clears Result.
  TRetrieveFormulaVisitor(TLayerEngine& Layer, TAbstractFormula*& Result) : FLayer(Layer), FResult(Result) {
    FResult = nullptr;
  }

  void VisitTransform(const TFileType* FileType) override;
  void VisitTransformPreset(const TFileType* FileType) override { VisitTransform(FileType); }
  void VisitFormula(const TFileType* FileType) override;
  void VisitFormulaPreset(const TFileType* FileType) override { VisitFormula(FileType); }
  void VisitInside(const TFileType* FileType) override;
  void VisitInsidePreset(const TFileType* FileType) override { VisitInside(FileType); }
  void VisitOutside(const TFileType* FileType) override;
  void VisitOutsidePreset(const TFileType* FileType) override { VisitOutside(FileType); }

private:
  TLayerEngine& FLayer;
  TAbstractFormula*& FResult;
};
