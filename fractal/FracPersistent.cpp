/*
 * Gives a fractal its undo history, its modified flag and its loading and saving. A step holds the
 * parameter text and one image stream per layer item. Before a change, OpenStep adds an empty step
 * and the layers' present images go into the previous step's streams; SaveUndoState later fills in
 * the text and caption. RestoreStep runs the other way, storing the step being left and then
 * reading the entered one. FStepOpen marks a step still without text, FRestoringUndo keeps a
 * restore from being recorded, and each layer's stored flag prevents saving its image twice for
 * one step.
 */
#include "fractal/FracPersistent.h"

#include <utility>

#include "engine/FracStatistics.h"
#include "engine/FracTimer.h"
#include "engine/FracUpdate.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFiles.h"
#include "fractal/FracFormula.h"
#include "fractal/FracLayer.h"
#include "fractal/FracMapping.h"
#include "fractal/FracParameters.h"
#include "fractal/FracTransform.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenUtils.h"

namespace {

// The wait cursor for the life of the object.
class TWaitCursor {
public:
  TWaitCursor() { PushWaitCursor(); }
  ~TWaitCursor() { PopWaitCursor(); }
  // A copy would restore the cursor a second time.
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Stream gets Layer's image data in place of what it held.
void StoreImage(TLayer& Layer, THistoryDataStream& Stream) {
  // Emptied first, so that a shorter image leaves no remains of a longer one behind it.
  Stream.SetSize(0);
  Stream.Seek(0, soBeginning);
  Layer.SaveImageData(Stream);
}

}  // namespace

void TPersistentFractal::Construct(TPersistentFractal& Fractal) {
  // Must come first: StartHistory connects to the layer list and writes the fractal's parameters
  // as the first step.
  Fractal.Initialize();
  Fractal.StartHistory();
}

void TPersistentFractal::StartHistory() {
  FHistory = std::make_unique<THistoryList>(FractalHistoryCapacity, true);
  FHistory->OnChange = TNotifyEvent(this, &TPersistentFractal::RestoreStep);
  TLayerList& Layers = GetLayers();
  Layers.OnDelete = TLayerList::TIndexEvent(this, &TPersistentFractal::ItemRemoving);
  Layers.OnInsert = TLayerList::TIndexEvent(this, &TPersistentFractal::ItemInserted);
  Layers.OnMove = TLayerList::TMoveEvent(this, &TPersistentFractal::ItemMoved);
  if (TUpdateManager* Display = GetUpdateManager())
    Display->OnBeforeAnimate = TNotifyEvent(this, &TPersistentFractal::DisplayAnimating);
  SaveUndoState(fhAdd, std::string());
  // The first step's stream is added by hand, since the insert event was connected only just now;
  // later layers get theirs through ItemInserted.
  FHistory->GetCurrent().GetData()->InsertStream(0);
}

TPersistentFractal::~TPersistentFractal() { DetachEvents(); }

// The handlers point at this object, so they are removed before it goes. The history may be
// missing if StartHistory was never reached.
void TPersistentFractal::DetachEvents() {
  TLayerList& Layers = GetLayers();
  Layers.OnDelete = {};
  Layers.OnInsert = {};
  Layers.OnMove = {};
  if (TUpdateManager* Display = GetUpdateManager()) Display->OnBeforeAnimate = {};
  if (FHistory) FHistory->OnChange = {};
}

THistoryDataStream& TPersistentFractal::CurrentStream(int32_t Index) {
  // Needs a history with at least one step.
  return FHistory->GetCurrent().GetData()->GetStream(Index);
}

// ---------------------------------------------------------------- files

void TPersistentFractal::LoadFromFile(const std::string& FileName) {
  if (FHistory && FHistory->GetCount() > 0 && !FRestoringUndo) {
    OpenStep();
    TLayerRefList& Items = GetItems();
    // The index starts at -1 because NextLayer advances it before each pass. It is the item's
    // index, which is also the index of its stream.
    for (int32_t I = -1; Items.NextLayer(I);) {
      auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I));
      if (Layer == nullptr) continue;
      THistoryDataStream& Stream = CurrentStream(I);
      // The image belongs to the step before the one just opened. It has to be saved now, while
      // the layer still exists; reading the file replaces it.
      if (!Layer->GetUndoDataStored() && Stream.GetPrevious() != nullptr) StoreImage(*Layer, *Stream.GetPrevious());
      Stream.Reset();
    }
  }
  const std::string OldTitle = GetTitle();
  const bool OldModified = FModified;
  try {
    TFractalReader Reader(this, FileName);
    Reader.Execute();
  } catch (...) {
    // A failed read may already have changed both, so they are put back by hand.
    SetTitle(OldTitle);
    FModified = OldModified;
    throw;
  }
  SetTitle(ExtractFileTitle(FileName));
  // Set after the read, because every change reported through Changed turns the flag on.
  FModified = false;
}

void TPersistentFractal::WriteFile(const std::string& FileName) {
  TFractalWriter Writer(this, FileName);
  Writer.Execute();
}

void TPersistentFractal::SaveToFile(const std::string& FileName) {
  // A failed write throws from here, so the title keeps naming the earlier file.
  WriteFile(FileName);
  SetTitle(ExtractFileTitle(FileName));
  FModified = false;
}

void TPersistentFractal::ClearHistory() {
  if (FHistory) FHistory->Clear();
  // Inside an update the step that remains counts as open, so the SaveUndoState that follows fills
  // it instead of adding another.
  FStepOpen = IsUpdating();
  Changed(fhNothing, std::string());
}

void TPersistentFractal::ForgetStepsAfter(int32_t Index, bool Modified) {
  // Nothing is forgotten while a step is open or when Index names no step.
  if (!FHistory || FStepOpen || Index < 0 || Index >= FHistory->GetCount()) return;
  if (Index != FHistory->GetCurrentIndex()) {
    TruncateQuietlyAt(Index);
  } else {
    // Index is already current, so only the steps that Redo would reach are dropped.
    FHistory->TruncateAfterCurrent();
  }
  // The images stored for the forgotten steps are the current step's now;
  // the next step stores them again.
  TLayerRefList& Items = GetItems();
  for (int32_t I = -1; Items.NextLayer(I);)
    if (auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I))) Layer->SetUndoDataStored(false);
  // Reported as a change without a step that leaves the modified flag as
  // asked (the window's Undo and Redo follow).
  FModified = Modified;
  // The base method is called directly, because this class's own Changed would set FModified to
  // true again.
  TFractal::Changed(fhNothing, std::string());
}

void TPersistentFractal::SaveFormulas(TEntryCollection* Collection, TEntrySaveCompression Compression) {
  TEmbeddedParEntryWriter Writer(Collection, Compression);
  TSaveFormulasAction Action(&Writer);
  GetLayers().Enumerate(Action);
}

// ---------------------------------------------------------------- history

void TPersistentFractal::OpenStep() {
  // Calling this repeatedly within one change is harmless: only the first call adds a step.
  if (FStepOpen || !FHistory) return;
  if (FHistory->GetCount() > 0) {
    THistoryDataList* Data = FHistory->GetCurrent().GetData();
    // Time and preview belong to the step being left, so they are stored before Add makes the new
    // one current.
    Data->SetCalculationTime(GetTimer().GetElapsed());
    if (TUpdateManager* Display = GetUpdateManager()) Display->AssignPreviewTo(Data->GetDisplayBitmap());
  }
  FHistory->Add(std::string(), std::string());
  FStepOpen = true;
}

// Makes step Index the current one and drops the steps after it. Going back
// here is no undo: nothing is restored, and the history's change report is
// not raised.
void TPersistentFractal::TruncateQuietlyAt(int32_t Index) {
  // With the handler in place, setting the index would start RestoreStep. It is put back on both
  // ways out.
  TNotifyEvent OnChange = std::exchange(FHistory->OnChange, TNotifyEvent());
  try {
    FHistory->SetCurrentIndex(Index);
    FHistory->TruncateAfterCurrent();
  } catch (...) {
    FHistory->OnChange = OnChange;
    throw;
  }
  FHistory->OnChange = OnChange;
  // The old pointer may refer to a step that has just been dropped.
  FCurrentStep = &FHistory->GetCurrent();
}

void TPersistentFractal::DropOpenStep() {
  if (!FStepOpen || !FHistory) return;
  FStepOpen = false;
  // A history cleared inside the update counts its only step as open.
  if (FHistory->GetCurrentIndex() == 0) return;
  // If step 3 was open, step 2 becomes current again and 3 disappears.
  TruncateQuietlyAt(FHistory->GetCurrentIndex() - 1);
  // The images stored for the dropped step are the current step's now; the
  // next step stores them again.
  TLayerRefList& Items = GetItems();
  for (int32_t I = -1; Items.NextLayer(I);)
    if (auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I))) Layer->SetUndoDataStored(false);
}

void TPersistentFractal::AbandonUpdate(bool Modified) {
  // Like a restore, this writes nothing into the history and credits no one.
  const bool WasRestoring = std::exchange(FRestoringUndo, true);
  try {
    if (FHistory && !WasRestoring) {
      // The open step goes first, so that the current step is the last completed one, whose images
      // are then put back into the layers.
      DropOpenStep();
      if (THistoryDataList* Data = FHistory->GetCurrent().GetData()) LoadLayerImages(*Data);
    }
  } catch (const Exception&) {
  }
  // A separate try block, so that the update is ended even if bringing back the images failed.
  try {
    EndUpdate(std::string());
  } catch (const Exception&) {
  }
  FRestoringUndo = WasRestoring;
  // Set last, since a change reported while the update ends would turn the flag on.
  FModified = Modified;
}

void TPersistentFractal::SaveUndoState(TFractalHistoryMode Mode, const std::string& Caption) {
  if (!FHistory) return;
  if (!FRestoringUndo) {
    TParWriter Writer;
    WritePar(Writer, TFractalSaveOptions{fsSaveUIState});
    Writer.Finish();
    const std::string Text = Writer.GetText();
    // An update rewrites the current step's text and drops the steps after it, keeping its
    // caption. Other modes, or an empty history, finish a new step, which may already have been
    // opened by a layer event.
    if (FHistory->GetCount() > 0 && Mode == fhUpdate) {
      FHistory->TruncateAfterCurrent();
    } else {
      OpenStep();
      FStepOpen = false;
      FHistory->GetCurrent().SetCaption(Caption);
    }
    FHistory->GetCurrent().SetText(Text);
    TLayerRefList& Items = GetItems();
    // A new state begins, so each layer's image has to be stored again before the next change.
    for (int32_t I = -1; Items.NextLayer(I);)
      if (auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I))) Layer->SetUndoDataStored(false);
  }
  // During a restore this is all that happens: the pointer follows the history and nothing is
  // written.
  if (FHistory->GetCount() > 0) FCurrentStep = &FHistory->GetCurrent();
}

// Saves one item's image ahead of a change to that item alone. Only fhAdd opens a new step; an
// item that is not in the list is passed over.
void TPersistentFractal::StoreLayerUndoData(TFractalHistoryMode Mode, TLayerItem* Item) {
  if (!FHistory || FHistory->GetCount() == 0 || FRestoringUndo) return;
  if (Mode == fhAdd) OpenStep();
  const int32_t Index = GetItems().IndexOf(Item);
  if (Index < 0) return;
  THistoryDataStream& Stream = CurrentStream(Index);
  auto* Layer = dynamic_cast<TLayer*>(Item);
  if (Layer != nullptr && !Layer->GetUndoDataStored() && Stream.GetPrevious() != nullptr)
    StoreImage(*Layer, *Stream.GetPrevious());
  Stream.Reset();
}

void TPersistentFractal::StoreAllLayerUndoData(TFractalPreSaveHistoryOptions Options) {
  if (FRestoringUndo || !FHistory) return;
  OpenStep();
  TLayerRefList& Items = GetItems();
  for (int32_t I = -1; Items.NextLayer(I);) {
    auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I));
    if (Layer == nullptr || Layer->GetUndoDataStored()) continue;
    // Layers skipped here do not get the stored flag, so a later call without this option still
    // saves them.
    if (Options.Contains(pshoOnlyEditable) && !Layer->GetEditable()) continue;
    THistoryDataStream* Previous = CurrentStream(I).GetPrevious();
    // An unmodified image that the stream already holds is not written again.
    if (Previous != nullptr && (Layer->GetImageModified() || !Previous->GetWritten())) StoreImage(*Layer, *Previous);
    // Set even if nothing had to be written, so that further calls in the same step pass this
    // layer by.
    Layer->SetUndoDataStored(true);
  }
}

void TPersistentFractal::DisplayAnimating(TObject* /*Sender*/) {
  if (!IsChangeGrouped()) StoreAllLayerUndoData();
}

void TPersistentFractal::ItemRemoving(TObject* /*Sender*/, int32_t Index) {
  if (FRestoringUndo || !FHistory) return;
  OpenStep();
  // Relies on the item still being in the list, so that Index fits both the items and the streams.
  THistoryDataStream* Previous = CurrentStream(Index).GetPrevious();
  auto* Layer = dynamic_cast<TLayer*>(GetItems().GetItem(Index));
  if (Previous != nullptr && Layer != nullptr && (Layer->GetImageModified() || !Previous->GetWritten())) {
    Previous->SetSize(0);
    Previous->Seek(0, soBeginning);
    // The calculation stops first, so the image does not change while it is written.
    Layer->StopCalculation();
    Layer->SaveImageData(*Previous);
  }
  // Only the new step loses the stream; the previous one keeps the image, from which an undo can
  // bring the layer back.
  FHistory->GetCurrent().GetData()->DeleteStream(Index);
}

void TPersistentFractal::ItemInserted(TObject* /*Sender*/, int32_t Index) {
  if (FRestoringUndo || !FHistory) return;
  OpenStep();
  // Streams are matched to items by index alone, so each insertion, removal and move in the list
  // must be repeated here.
  FHistory->GetCurrent().GetData()->InsertStream(Index);
}

void TPersistentFractal::ItemMoved(TObject* /*Sender*/, int32_t FromIndex, int32_t ToIndex) {
  if (FRestoringUndo || !FHistory) return;
  OpenStep();
  FHistory->GetCurrent().GetData()->MoveStream(FromIndex, ToIndex);
}

void TPersistentFractal::RestoreStep(TObject* /*Sender*/) {
  TWaitCursor Wait;
  // Set before anything else, so that the changes caused by the restore are not recorded as steps.
  FRestoringUndo = true;
  BeginUpdate();
  // Shared by success and failure. The restoring flag drops last, because ending the update may
  // still report changes that belong to the restore.
  auto Close = [&] {
    ResumeLayers();
    EndUpdate(std::string());
    FRestoringUndo = false;
  };
  try {
    StopLayers();
    TUpdateManager* Display = GetUpdateManager();
    TLayerRefList& Items = GetItems();
    // The history has already moved to the entered step, while FCurrentStep still names the one
    // being left. That step receives the time, the preview and the images that changed since they
    // were last stored.
    if (FCurrentStep != nullptr) {
      THistoryDataList* Left = FCurrentStep->GetData();
      Left->SetCalculationTime(GetTimer().GetElapsed());
      if (Display != nullptr) Display->AssignPreviewTo(Left->GetDisplayBitmap());
      for (int32_t I = -1; Items.NextLayer(I);) {
        auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I));
        if (Layer == nullptr || I >= Left->GetCount()) continue;
        THistoryDataStream& Stream = Left->GetStream(I);
        if (Layer->GetImageModified() || !Stream.GetWritten()) StoreImage(*Layer, Stream);
      }
    }
    FCurrentStep = &FHistory->GetCurrent();
    {
      const std::string& Text = FCurrentStep->GetText();
      auto Reader = TParReader::CreateFromBuffer(Text.data(), static_cast<int32_t>(Text.size()));
      // Parameters come before images: the text sets up the layers and the image size that the
      // stored images have to fit.
      ReadPar(*Reader, TFractalLoadOptions{flLoadImageSize, flLoadResolution, flLoadGamma, flLoadAntiAliasing},
              nullptr, nullptr);
    }
    THistoryDataList* Entered = FCurrentStep->GetData();
    LoadLayerImages(*Entered);
    GetTimer().SetElapsed(Entered->GetCalculationTime());
    if (Display != nullptr) Display->InvalidatePreview();
  } catch (...) {
    Close();
    throw;
  }
  Close();
}

// Puts a step's images back, layer by layer. A failure of one of the kinds caught here costs only
// that layer its image, which is then calculated anew; the other layers still load.
void TPersistentFractal::LoadLayerImages(THistoryDataList& Data) {
  TLayerRefList& Items = GetItems();
  for (int32_t I = -1; Items.NextLayer(I);) {
    auto* Layer = dynamic_cast<TLayer*>(Items.GetItem(I));
    if (Layer == nullptr) continue;
    try {
      THistoryDataStream& Stream = Data.GetStream(I);
      // The position may be at the end from an earlier write or read.
      Stream.Seek(0, soBeginning);
      Layer->LoadImageData(Stream);
    } catch (const EHistoryError&) {
      Layer->MarkForRecalculation();
    } catch (const EStreamError&) {
      Layer->MarkForRecalculation();
    } catch (const EListError&) {
      Layer->MarkForRecalculation();
    } catch (const EResumeStateError&) {
      // A resume record that does not fit the step's image (or the engine
      // that reads it): the layer and its engine are as they were.
      Layer->MarkForRecalculation();
    } catch (const ELayerError&) {
      Layer->MarkForRecalculation();
    }
  }
}

// ---------------------------------------------------------------- overrides

void TPersistentFractal::SetImageSize(int32_t Width, int32_t Height) {
  // Must precede the resize, so that the images are stored at their old size.
  StoreAllLayerUndoData();
  TFractal::SetImageSize(Width, Height);
}

void TPersistentFractal::Changed(TFractalHistoryMode Level, const std::string& Caption) {
  // Set before the base class reports the change, so that whoever is told already sees the fractal
  // as modified.
  FModified = true;
  TFractal::Changed(Level, Caption);
}

void TPersistentFractal::MarkSaved(TParWriter& Writer, TFractalSaveOptions Options) {
  // Text written for another purpose, such as an undo step, does not count as saving.
  if (Options.Contains(fsSavingToFile)) FModified = false;
  TFractal::MarkSaved(Writer, Options);
}

// ---------------------------------------------------------------- embedding

bool TEmbeddedParEntryWriter::IncludeEntry(const std::string& FileName, const std::string& EntryName) {
  // A file titled "Standard", in upper or lower case, is left out even if the base class would
  // include it.
  return TEmbeddedEntryWriter::IncludeEntry(FileName, EntryName) && !SameText(ExtractFileTitle(FileName), "Standard");
}

void TEmbeddedParEntryWriter::MakeEntryKey(std::string& Key, const std::string& FileName,
                                           const std::string& EntryName, TEntryKind Kind) {
  // The same function builds the keys that TCollectionParReader looks for, so both sides change
  // together.
  Key = MakeEmbeddedEntryKey(FileName, EntryName, Kind == ekClass);
}

void TSaveFormulasAction::VisitLayer(ILayer& Layer) {
  auto* Engine = dynamic_cast<TLayerEngine*>(&Layer.GetItem());
  // Items that are not layer engines carry no formulas and are skipped.
  if (Engine == nullptr) return;
  TTransformList* Transforms = Engine->GetMapping()->GetTransforms();
  for (int32_t I = 0; I < Transforms->GetCount(); ++I) Transforms->GetItem(I)->EmbedEntries(FWriter);
  Engine->GetFormula()->EmbedEntries(FWriter);
  Engine->GetInsideColoring()->EmbedEntries(FWriter);
  Engine->GetOutsideColoring()->EmbedEntries(FWriter);
}
