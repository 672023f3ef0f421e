/*
 * Holds one fractal layer's colours, mask, transparency, thumbnail and parameter text on top of
 * the calculation engine it derives from. Solid colours and the gradient share one colour table
 * that the image reads, so an index image is recoloured by a table change and a redraw, while
 * other formats need a recalculation. Changes run between BeginUpdate and EndUpdate, so their
 * effects arrive together and the caption is handed over at the end. While a colour preview is
 * open, solid colour edits only leave a caption behind, and the outermost EndColorPreview turns it
 * into one undo step.
 */
#include "fractal/FracLayer.h"

#include <cassert>

#include "animation/AnimGeneralText.h"
#include "engine/FracCompute.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "general/GenSetup.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/Classes.h"

namespace {

// Gradient edits of one layer fold into one undo step while the gradient
// asks for it.
const int32_t GradientChangeId = NewChangeId();

// The top byte is the alpha value: 0xFF102030 is opaque, 0x80102030 is not.
bool IsOpaqueColor(uint32_t Color) { return (Color >> 24) == 0xFF; }

}  // namespace

// Runs Body as one update. If Body throws, the update is still closed, with an empty caption,
// before the error passes on; otherwise the layer would stay locked in an open update.
template <class F>
void TLayer::InsideUpdate(F&& Body, const std::string& Caption) {
  BeginUpdate();
  try {
    Body();
  } catch (...) {
    EndUpdate("");
    throw;
  }
  EndUpdate(Caption);
}

// ------------------------------------------------------------- lifetime

TLayer::TLayer(TAnimationContainer* Owner, TUpdateRectList* UpdateParent, ICalculatePolicy* Policy,
               TCalculationPurpose Purpose)
    : TLayerEngine(Owner, UpdateParent, Policy, Purpose) {
  // The gradient has to exist before the handlers, the image's table and the two colour updates
  // below, which all use it. Until then FGradient is null, which UpdateColorTable and
  // UpdateTransparency test for.
  FGradient = std::make_unique<TGradient>(this);
  FGradient->SetOnChange(TGradientChangeEvent(this, &TLayer::GradientChange));
  FGradient->SetOnTransparencyChange(TGradientEvent(this, &TLayer::GradientTransparencyChange));
  FThumbnail = std::make_unique<TLayerPreviewBitmap>(*this);
  GetImage().SetColorTable(FGradient->GetColorTable());
  UpdateBackgroundColor();
  FTransparent = false;
  UpdateColorTable();
}

TLayer::~TLayer() {
  // The engine's destructor stops the calculation too, but only after the
  // gradient, whose colour table the calculation reads, would be gone; and
  // no pending change may run any more while the layer comes apart.
  TLayerEngine::StopCalculation();
  BeginUpdate();
  // The image holds only a pointer into the gradient's table, so it must let go of it before the
  // gradient is destroyed below.
  GetImage().SetColorTable(nullptr);
  FGradient->SetOnChange(TGradientChangeEvent());
  FGradient->SetOnTransparencyChange(TGradientEvent());
  FThumbnail.reset();
  FGradient.reset();
}

// ------------------------------------------------- item and engine steps

void TLayer::ResizeData() {
  // The engine goes first, because the thumbnail size is worked out from the layer's width and
  // height.
  TLayerEngine::ResizeData();
  UpdateThumbnailSize();
}

void TLayer::SetMask(TLayerMask Mask) {
  if (Mask == FMask) return;
  if (OnBeforeChange) OnBeforeChange(this);
  const TLayerMask Old = FMask;
  FMask = Mask;
  // Written directly, not through SetTransparent, which would turn an lmMaskOnly set just above
  // back into lmMask.
  if (Mask != lmNormal) FTransparent = true;
  RequestDisplay();
  // Only a switch to or from lmNormal is recorded as a "Layer Mask" value change. Going from
  // lmMask to lmMaskOnly just marks the layer as changed.
  if (Old != lmNormal && Mask != lmNormal)
    MarkChanged();
  else
    RecordValueChange(0, "Layer Mask");
}

void TLayer::Changed(int32_t Flags, const std::string& Caption) {
  FThumbnailUpToDate = false;
  // The table is brought up to date before the engine reacts to the change, so whatever it starts
  // finds the current solid colours.
  UpdateColorTable();
  TLayerEngine::Changed(Flags, Caption);
}

std::unique_ptr<TCompute> TLayer::CreateCompute() {
  std::unique_ptr<TCompute> Compute = TLayerEngine::CreateCompute();
  Compute->SetGradient(FGradient.get());
  Compute->SetBlendMode(IsOpaque() ? cbOpaque : cbTransparent);
  return Compute;
}

void TLayer::DoCalculationStart(bool Resuming) {
  TLayerEngine::DoCalculationStart(Resuming);
  // Built on a resumed start as well as on a fresh one, so gradient edits made while the
  // calculation stood still are taken in.
  GetImage().GetInterpolator().Build(*FGradient);
}

void TLayer::PrepareFormulas() {
  TLayerEngine::PrepareFormulas();
  UpdateColorTable();
}

// Slot is the object whose solid colour changed. It is compared with the two colourings, and
// whatever matches neither, null included, counts as a transformation.
void TLayer::SetSolidColor(TObject* Slot) {
  if (OnBeforeChange) OnBeforeChange(this);
  FThumbnailUpToDate = false;
  UpdateColorTable();
  std::string Caption;
  if (Slot != nullptr && Slot == static_cast<TObject*>(GetInsideColoring()))
    Caption = "Inside Solid Color";
  else if (Slot != nullptr && Slot == static_cast<TObject*>(GetOutsideColoring()))
    Caption = "Outside Solid Color";
  else
    Caption = "Transformation Solid Color";
  // During a preview the caption is only remembered, each edit replacing the last, and
  // EndColorPreview records the step.
  if (FColorPreviewCount > 0)
    FPendingColorCaption = Caption;
  else
    RecordValueChange(0, Caption);
  InsideUpdate([&] {
    UpdateTransparency();
    // An index image follows every edit, since only its table changes. Other formats would have to
    // recalculate for each mouse move, so they wait until the preview ends.
    if (GetImage().GetFormat() == lfIndex || FColorPreviewCount == 0) ColorsChanged();
  });
}

// The layer counts as transparent as soon as one source can give a colour that is not opaque: the
// gradient, a transformation's solid colour, or a colouring that is in direct mode or has a
// translucent solid colour. A single solid colour of 0x80FF0000 is enough.
void TLayer::UpdateTransparency() {
  // Slot events can reach the layer while it is made.
  if (FGradient == nullptr) return;
  bool Value = FGradient->GetTransparent();
  TTransformList* Transforms = GetMapping()->GetTransforms();
  for (int32_t I = 0; I < Transforms->GetCount() && !Value; ++I)
    if (!IsOpaqueColor(Transforms->GetItem(I)->GetSolidColor()->GetValue())) Value = true;
  for (TAbstractColoring* Coloring : {static_cast<TAbstractColoring*>(GetInsideColoring()),
                                      static_cast<TAbstractColoring*>(GetOutsideColoring())})
    if (Coloring->GetColoringMode() == cmDirect || !IsOpaqueColor(Coloring->GetSolidColor()->GetValue()))
      Value = true;
  SetTransparent(Value);
}

// ----------------------------------------------------------- the section

void TLayer::LoadFromParEx(TParReader& Reader, TLoadProgressCallback Progress, void* ProgressData) {
  const auto Report = [&](int32_t Percent) {
    if (Progress != nullptr) Progress(ProgressData, this, Percent);
  };
  InsideUpdate([&] {
    // Values read from here on are held as pending until ApplyPendingValues, which runs after all
    // sections, when the formulas they belong to have been read.
    InitPendingValues();
    TLayerSectionKeys Keys;
    Report(0);
    std::string Name = Reader.ReadItem();
    if (Name.empty() && !Reader.GetSection().empty()) {
      // A text that holds the layer alone starts with its label.
      if (Reader.GetSection() != "layer") Reader.RaiseInvalid();
      Name = Reader.ReadItem();
    }
    // Keys that TLayerSectionKeys does not take are passed to the item's own reader. Some of those
    // collected, such as the solid colours, are needed only once their section is read.
    for (; !Name.empty(); Name = Reader.ReadItem())
      if (!Keys.ReadKey(Reader, Name)) ReadItemKey(Reader, Name);

    // Takes the sections in whatever order they come and stops at the first label it does not
    // know, leaving the reader there for the caller.
    for (;;) {
      const std::string Label = Reader.GetSection();
      const int32_t Position = Reader.GetPosition();
      if (Label == "mapping") {
        Report(10);
        GetMapping()->ReadPar(Reader, Keys.MapSolidColor);
      } else if (Label == "formula") {
        Report(30);
        GetFormula()->LoadFromPar(Reader);
      } else if (Label == "inside") {
        Report(50);
        GetInsideColoring()->ReadColoringPar(Reader, Keys.InsideSolidColor);
      } else if (Label == "outside") {
        Report(70);
        GetOutsideColoring()->ReadColoringPar(Reader, Keys.OutsideSolidColor);
      } else if (Label == "gradient") {
        Report(90);
        FGradient->ReadPar(Reader, {glLoadingFromFractal});
      } else {
        break;
      }
      // Every section reader reads past its label; one that did not would
      // read the same section for ever.
      if (Reader.GetPosition() == Position) Reader.RaiseInvalid();
    }

    ApplyPendingValues(Reader);
    // The precision may be an animated value or a plain integer. When the text is not read as
    // animated, it must parse as an integer within the valid values, or the load fails.
    if (!Reader.ReadAnimatedObject(dynamic_cast<IAnimatedObject*>(GetPrecision()), Keys.PrecisionText)) {
      int32_t Value = 0;
      if (!TryStrToInt(Keys.PrecisionText, Value) || !GetPrecision()->IsValidValue(Value)) Reader.RaiseInvalid();
      GetPrecision()->SetValue(Value);
    }
    GetDrawingMethod()->SetValue(Keys.Method);
    // The mask goes first because setting one other than lmNormal switches transparency on; the
    // loaded flag then has the last word.
    SetMask(Keys.Mask);
    SetTransparent(Keys.Transparent);
  });
}

void TLayer::SaveToParEx(TParWriter& Writer, TLayerSaveOptions Options) {
  Writer.WriteSection("layer");
  WriteItemKeys(Writer, Options);
  const std::string Method = LayerMethodText(static_cast<FracFormula::TMethod>(GetDrawingMethod()->GetValue()));
  // Method, transparency and mask are left out when they have their defaults, which keeps the text
  // short.
  if (!Method.empty()) Writer.WriteString("method", Method);
  if (FTransparent) Writer.WriteBool("transparent", true);
  if (FMask != lmNormal) Writer.WriteString("mask", LayerMaskText(FMask, Options.Contains(lsSaveUIState)));
  Writer.WriteAnimatedIntegerDefault("precision", GetPrecision(), 0);

  TMappingSaveOptions MappingOptions;
  TFormulaSaveOptions FormulaOptions;
  if (Options.Contains(lsSaveRelativePaths)) {
    MappingOptions.Include(msSaveRelativePaths);
    FormulaOptions.Include(fsSaveRelativePaths);
  }
  if (Options.Contains(lsSaveUIState)) {
    MappingOptions.Include(msSaveUIState);
    FormulaOptions.Include(fsSaveFormulaUIState);
  }
  GetMapping()->WritePar(Writer, MappingOptions);
  GetFormula()->WritePar(Writer, FormulaOptions);
  GetInsideColoring()->WritePar(Writer, FormulaOptions);
  GetOutsideColoring()->WritePar(Writer, FormulaOptions);
  FGradient->WritePar(Writer, {gsColor, gsOpacity});
}

// ------------------------------------------------ mask and transparency

void TLayer::SetTransparent(bool Value) {
  if (Value == FTransparent) return;
  if (OnBeforeChange) OnBeforeChange(this);
  FTransparent = Value;
  // A real change of the flag ends lmMaskOnly, leaving the layer an ordinary mask; setting the
  // value it already has returns above and leaves the mask alone.
  if (FMask == lmMaskOnly) FMask = lmMask;
  RequestDisplay();
  if (FColorPreviewCount == 0) MarkChanged();
}

// --------------------------------------------------------------- colours

void TLayer::UpdateColorTable() {
  if (FGradient == nullptr) return;
  uint32_t* Table = FGradient->GetColorTable();
  // The results are joined with |=, which does not short-circuit, so every entry is stored even
  // after an earlier one has changed. The texture is told once, at the end, and only if something
  // differs.
  bool Modified = StoreColorTableEntry(Table, InsideColorIndex, GetInsideColoring()->GetSolidColor()->GetValue());
  Modified |= StoreColorTableEntry(Table, OutsideColorIndex, GetOutsideColoring()->GetSolidColor()->GetValue());
  TTransformList* Transforms = GetMapping()->GetTransforms();
  static_assert(TransformColorIndex + MaxTransformCount <= GradientTableSize,
                "every transformation has its entry in the table");
  // Each transformation has a fixed slot: the third one (I = 2) uses entry TransformColorIndex +
  // 2.
  for (int32_t I = 0; I < Transforms->GetCount(); ++I)
    Modified |= StoreColorTableEntry(Table, TransformColorIndex + I, Transforms->GetItem(I)->GetSolidColor()->GetValue());
  if (Modified && GetTexture() != nullptr) GetTexture()->TableChanged();
}

void TLayer::UpdateBackgroundColor() {
  const TConfigManager* Manager = GetConfigManager();
  // Without a configuration manager the entry is made from colour 0.
  const uint32_t Entry = BackgroundColorEntry(Manager != nullptr ? Manager->GetFractal()->BackgroundColor : 0);
  if (StoreColorTableEntry(FGradient->GetColorTable(), BackgroundColorIndex, Entry) && GetTexture() != nullptr)
    GetTexture()->TableChanged();
}

void TLayer::ColorsChanged() {
  if (GetImage().GetFormat() != lfIndex) {
    // The colours are part of the pixels.
    SetClearOnStart(false);
    MarkForRecalculation();
  } else {
    if (GetTexture() != nullptr) GetTexture()->TableChanged();
    RequestDisplay();
  }
}

void TLayer::BeginColorPreview() {
  // Previews nest. Only the outermost one clears the caption and announces the coming change, so
  // the state before the first edit is the one announced.
  if (FColorPreviewCount == 0) {
    FPendingColorCaption.clear();
    if (OnBeforeChange) OnBeforeChange(this);
  }
  ++FColorPreviewCount;
}

void TLayer::EndColorPreview(bool Commit) {
  assert(FColorPreviewCount > 0 && "EndColorPreview without BeginColorPreview");
  if (FColorPreviewCount <= 0) return;
  // With two nested previews the first end takes the count from 2 to 1 and returns; the second
  // reaches 0 and goes on. Nothing is recorded when the preview is not committed or no solid
  // colour was set during it.
  if (--FColorPreviewCount > 0 || !Commit || FPendingColorCaption.empty()) return;
  InsideUpdate(
      [&] {
        // The caption is empty here because InsideUpdate passes the remembered one to EndUpdate.
        RecordValueChange(0, "");
        // A float colour image holds its colours as much as a colour image.
        if (GetImage().GetFormat() != lfIndex) {
          SetClearOnStart(false);
          MarkForRecalculation();
        } else {
          RequestDisplay();
        }
      },
      FPendingColorCaption);
}

bool TLayer::IsInPreviewMode() { return FColorPreviewCount > 0 || FGradient->IsPreviewing(); }

// -------------------------------------------------------------- gradient

void TLayer::GradientChange(TGradient* /*Gradient*/, TGradientUpdateAction Action, const std::string& Caption) {
  InsideUpdate([&] {
    switch (Action) {
      case gaBeginPreview:
        if (OnBeforeChange) OnBeforeChange(this);
        break;
      case gaRedraw:
        FThumbnailUpToDate = false;
        // As with solid colours, an index image follows the gradient live, while other formats
        // recalculate only when the gradient is not previewing.
        if (GetImage().GetFormat() == lfIndex || !FGradient->IsPreviewing()) ColorsChanged();
        break;
      case gaHistoryAdd:
        // A new undo step even when the previous one was a gradient edit.
        ClearLastChangeId();
        RecordValueChange(GradientChangeId, Caption);
        break;
      case gaHistoryUpdate:
        // The shared change id lets this edit fold into the step before it: one add followed by
        // two updates gives one undo step, and the next add starts another.
        RecordValueChange(GradientChangeId, Caption);
        break;
    }
  });
}

void TLayer::GradientTransparencyChange(TGradient* /*Gradient*/) { UpdateTransparency(); }

void TLayer::BeginGradientUpdate() { FGradient->BeginUpdate(); }

void TLayer::EndGradientControllerUpdate() {
  // Marked while the update is still open, so that the mark is in place when EndUpdate closes it.
  FGradient->MarkControllerChange();
  FGradient->EndUpdate("");
}

// ------------------------------------------------------------- thumbnail

void TLayer::UpdateThumbnailSize() {
  FThumbnailSize = GetLayerThumbnailSize(GetWidth(), GetHeight(), FPixelsPerInch);
  FThumbnail->SetSize(FThumbnailSize.Width, FThumbnailSize.Height);
  FThumbnailUpToDate = false;
}

void TLayer::SetPixelsPerInch(int32_t Value) {
  if (Value == FPixelsPerInch) return;
  FPixelsPerInch = Value;
  UpdateThumbnailSize();
}

bool TLayer::IsPreviewOutdated() { return GetStatus() == lsComputing || !FThumbnailUpToDate; }

void TLayer::DrawThumbnail(TCanvas& Canvas, int32_t X, int32_t Y) {
  const bool Computing = GetStatus() == lsComputing;
  if (Computing || !FThumbnailUpToDate) {
    // While the layer computes, the flag stays false, so each draw renders the thumbnail afresh
    // and one more follows after the calculation ends.
    if (!Computing) FThumbnailUpToDate = true;
    if (!IsInPreviewMode() && !FThumbnail->GetEmpty()) FThumbnail->UpdatePreview();
  }
  Canvas.Draw(X, Y, *FThumbnail);
}

// -------------------------------------------------------------- location

void TLayer::ResetLocation() {
  TMapping* Mapping = GetMapping();
  TFormulaLocationSettings* Default = GetFormula()->GetDefaultLocation();
  // One update around all five values makes the reset a single change of the mapping. On an error
  // it is closed without a caption.
  Mapping->BeginUpdate();
  try {
    IAnimationController* Controller = GetController();
    if (Controller != nullptr && Controller->IsRecording()) {
      // The defaults hand their texts to the values, which key the
      // current frame.
      Default->GetCenter()->AssignTo(Mapping->GetCenter());
      Default->GetMagnification()->AssignTo(Mapping->GetMagnification());
      Default->GetAngle()->AssignTo(Mapping->GetAngle());
      Default->GetStretch()->AssignTo(Mapping->GetStretch());
      Default->GetSkew()->AssignTo(Mapping->GetSkew());
    } else {
      // The centre is handed over as one text with a slash between its parts: real "-0.5" and
      // imaginary "0" become "-0.5/0".
      SetAnimatedValueText(Mapping->GetCenter(),
                           Default->GetCenter()->GetRealText() + "/" + Default->GetCenter()->GetImagText());
      SetAnimatedValueText(Mapping->GetMagnification(), Default->GetMagnification()->GetText());
      SetAnimatedValueText(Mapping->GetAngle(), Default->GetAngle()->GetText());
      SetAnimatedValueText(Mapping->GetStretch(), Default->GetStretch()->GetText());
      SetAnimatedValueText(Mapping->GetSkew(), Default->GetSkew()->GetText());
    }
  } catch (...) {
    Mapping->EndUpdate();
    throw;
  }
  Mapping->EndUpdate("Reset Location");
}

// ------------------------------------------------------------ image data

void TLayer::SaveImageData(TStream& Stream) {
  const bool Running = IsCalculating();
  // The calculation is stopped so that the resume state and the pixels written below describe the
  // same moment. It is resumed on both paths, but the image counts as unmodified only after a
  // complete write.
  if (Running) TLayerEngine::StopCalculation();
  try {
    SaveResumeState(Stream);
    GetImage().SaveToStream(Stream, 0, 0);
  } catch (...) {
    if (Running) TLayerEngine::ResumeIfResumable();
    throw;
  }
  SetImageModified(false);
  if (Running) TLayerEngine::ResumeIfResumable();
}

void TLayer::LoadImageData(TStream& Stream) {
  // The resume state asks for the calculation to go on; inside the update it
  // starts only once the rows it goes on from are there.
  InsideUpdate([&] {
    // The read order must match SaveImageData: the resume state, then the pixels.
    LoadResumeState(Stream);
    GetImage().LoadFromStream(Stream, 0, 0);
    GetUpdateRects()->AddRect(TRect{0, 0, GetImage().GetWidth(), GetImage().GetHeight()});
    SetImageModified(false);
  });
}

void TLayer::CopyImageFrom(TLayer& Source) {
  const TLayerImage& Other = Source.GetImage();
  // Images of different size are not copied, and the caller gets no sign of it.
  if (Other.GetWidth() != GetWidth() || Other.GetHeight() != GetHeight()) return;
  TMemoryStream Stream;
  Source.SaveImageData(Stream);
  // Writing left the stream at its end, so it is rewound before reading.
  Stream.SetPosition(0);
  LoadImageData(Stream);
}

void TLayer::CopyImageFrom(ILayer& Source) {
  if (auto* Layer = dynamic_cast<TLayer*>(&Source)) CopyImageFrom(*Layer);
}

// ---------------------------------------------------------------- visitor

void TRetrieveFormulaVisitor::VisitTransform(const TFileType* /*FileType*/) {
  // The file type itself is ignored; which Visit method is called decides the object returned. For
  // transformations that is the mapping's current one.
  FResult = FLayer.GetMapping()->GetCurrentTransform();
}

void TRetrieveFormulaVisitor::VisitFormula(const TFileType* /*FileType*/) { FResult = FLayer.GetFormula(); }

void TRetrieveFormulaVisitor::VisitInside(const TFileType* /*FileType*/) { FResult = FLayer.GetInsideColoring(); }

void TRetrieveFormulaVisitor::VisitOutside(const TFileType* /*FileType*/) { FResult = FLayer.GetOutsideColoring(); }
