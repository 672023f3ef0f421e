#pragma once
// The document that is opened from and saved to fractal files and keeps an
// undo history of up to 250 steps. Each step holds the document's parameter
// text, its caption and, per item of the flat list, a stream with the
// layer's image data, so that undo and redo show the earlier image at once
// instead of calculating it again. Also the writer that embeds the formula
// entries a saved parameter set uses.
//
// A step is opened lazily: the first change that wants a layer's image kept,
// an insertion, removal or move of an item, a size change or an animation of
// the view opens it; SaveUndoState with fhAdd closes it with its caption and
// text, fhUpdate amends the current step. While a step is restored nothing
// is written into the history.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracHistory.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracMain.h"

class TLayer;

enum TFractalPreSaveHistoryOption : uint8_t { pshoOnlyEditable };
constexpr int32_t FractalPreSaveHistoryOptionCount = pshoOnlyEditable + 1;
using TFractalPreSaveHistoryOptions = TSet<TFractalPreSaveHistoryOption, FractalPreSaveHistoryOptionCount>;

constexpr int32_t FractalHistoryCapacity = 250;

class TPersistentFractal;

// Constructs T (a TPersistentFractal or a descendant), runs the virtual part
// of the document's construction, then records the first history step.
template <class T = TPersistentFractal, class... TArgs>
std::unique_ptr<T> MakePersistentFractal(TArgs&&... Args);

class TPersistentFractal : public TFractal {
public:
  // The layers go while the history still exists: the list events and the
  // display's animation event are detached first, so that the removal of
  // the layers writes into nothing.
  ~TPersistentFractal() override;

  // Stores the current layer images into the history first, then reads the
  // file; the title becomes the file's name without folder and extension
  // and the document counts as unmodified. After a failure the title and
  // the modified flag are as they were; the document keeps what was read.
  void LoadFromFile(const std::string& FileName);
  void SaveToFile(const std::string& FileName);
  void WriteFile(const std::string& FileName);
  // Keeps only the current step; reported as a change without a step.
  void ClearHistory();
  // Removes the steps after Index without restoring anything: the caller
  // has made the document what the step at Index holds again (a change and
  // its reversal that were no edit, such as the image following a
  // full-screen window and back). Index is current again and the modified
  // flag becomes Modified. Nothing outside the history's range.
  void ForgetStepsAfter(int32_t Index, bool Modified);
  // Embeds the entries every layer's slots use into Collection.
  void SaveFormulas(TEntryCollection* Collection, TEntrySaveCompression Compression);
  void StoreAllLayerUndoData(TFractalPreSaveHistoryOptions Options = {});

  THistoryList* GetHistory() const { return FHistory.get(); }
  THistoryItem* GetCurrentStep() const { return FCurrentStep; }
  bool GetModified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  bool GetStepOpen() const { return FStepOpen; }

  // --- overrides of the document
  void SetImageSize(int32_t Width, int32_t Height) override;
  void StoreLayerUndoData(TFractalHistoryMode Mode, TLayerItem* Item) override;
  void SaveUndoState(TFractalHistoryMode Mode, const std::string& Caption) override;
  bool IsRestoringUndo() override { return FRestoringUndo; }
  void Changed(TFractalHistoryMode Level, const std::string& Caption) override;
  void MarkSaved(TParWriter& Writer, TFractalSaveOptions Options) override;

protected:
  explicit TPersistentFractal(TCalculationPurpose Purpose = cpNormal) : TFractal(Purpose) {}

  // The failure path of an operation that changes the document inside an
  // update of its own (begun once, not yet ended) after
  // StoreAllLayerUndoData: the caller has put back the values it changed.
  // Every layer takes back the image that the step before the operation
  // holds (a layer whose stored image or resume record does not read
  // calculates again), the update ends without an undo step (the step the
  // operation opened goes again) and the modified flag becomes Modified.
  // Errors of the restoration are dropped: the caller passes its own on.
  void AbandonUpdate(bool Modified);

private:
  template <class T, class... TArgs>
  friend std::unique_ptr<T> MakePersistentFractal(TArgs&&... Args);

  // After the document's own construction, which records nothing: the
  // history, its events and its first step with one stream for the first
  // layer.
  static void Construct(TPersistentFractal& Fractal);
  void StartHistory();
  void OpenStep();
  // Removes the step that OpenStep added and nothing has closed yet; the
  // step before it is current again, unchanged.
  void DropOpenStep();
  // Step Index current and the steps after it gone, with nothing restored.
  void TruncateQuietlyAt(int32_t Index);
  // Every layer loads its image data from its stream of Data; a stream,
  // image or resume record that does not read makes that layer calculate
  // again.
  void LoadLayerImages(THistoryDataList& Data);
  // The history's change event: undo or redo moved the current step.
  void RestoreStep(TObject* Sender);
  void DisplayAnimating(TObject* Sender);
  void ItemRemoving(TObject* Sender, int32_t Index);
  void ItemInserted(TObject* Sender, int32_t Index);
  void ItemMoved(TObject* Sender, int32_t FromIndex, int32_t ToIndex);
  // Stream Index of the current step.
  THistoryDataStream& CurrentStream(int32_t Index);
  void DetachEvents();

  THistoryItem* FCurrentStep = nullptr;
  std::unique_ptr<THistoryList> FHistory;
  bool FRestoringUndo = false;
  bool FStepOpen = false;
  bool FModified = false;
};

template <class T, class... TArgs>
std::unique_ptr<T> MakePersistentFractal(TArgs&&... Args) {
  std::unique_ptr<T> Fractal(new T(std::forward<TArgs>(Args)...));
  TPersistentFractal::Construct(*Fractal);
  return Fractal;
}

// Embeds entries under the keys of the document readers, never those of the
// standard library files ("Standard" in any case, whatever the folder).
class TEmbeddedParEntryWriter : public TEmbeddedEntryWriter {
public:
  using TEmbeddedEntryWriter::TEmbeddedEntryWriter;

  bool IncludeEntry(const std::string& FileName, const std::string& EntryName) override;
  void MakeEntryKey(std::string& Key, const std::string& FileName, const std::string& EntryName,
                    TEntryKind Kind) override;
};

// Embeds, per layer, the transformations in list order, then the formula,
// the inside and the outside coloring: each slot's entry, the classes it uses
// and its plug-in parameters.
class TSaveFormulasAction : public TLayerEnumerator {
public:
  explicit TSaveFormulasAction(TEmbeddedEntryWriter* Writer) : FWriter(Writer) {}
  void VisitLayer(ILayer& Layer) override;

private:
  TEmbeddedEntryWriter* FWriter;
};
