#pragma once
// The fractal window's commands (module FormFractal): what its menu items,
// pop-up items and tool-bar buttons do to the window's document, the
// clipboard, the file history and the dialogs of other modules, the state
// its items take after every change, and the progress timer that follows a
// calculation.
//
// The rules live in plain functions over the window and its document, so
// that tests run them on a window built without a display: the window's
// handlers only call them. Dialogs a test cannot answer go through seams
// (the save and export dialogs' runner below, the modal browsers of the
// formula library in ui/UiShellHooks.h).

#include <cstdint>
#include <functional>
#include <string>

#include "entries/CompEntriesCollections.h"
#include "render/FracExport.h"

class TCustomFractal;
class TFractalForm;
class TPersistentFractal;
class TSaveDialog;

// ------------------------------------------------------------ parameter text

// Parameter text longer than this is stored compressed when the setting
// "CompressParameters" asks for it.
constexpr int64_t CompressedParameterLength = 2048;

// How a parameter text of TextLength bytes is stored: compressed when
// "CompressParameters" is on and the text is longer than
// CompressedParameterLength or carries the formulas it uses.
TEntrySaveCompression ParameterCompression(int64_t TextLength, bool WithFormulas);

// Copy: the document's parameter text (relative paths; animated values
// with their keys only in animate mode) as one entry named after its title,
// on the clipboard as cfFractal.
void CopyFractalParameters(TCustomFractal& Fractal);
// Copy Formulas: the same entry, compressed whenever "CompressParameters" is
// on, followed by every formula entry the document uses.
void CopyFractalFormulas(TPersistentFractal& Fractal);
// Copy Image: the merged image of a finished document as TIFF with its
// transparency, on the clipboard as the framework's image. Nothing for an
// unfinished document.
void CopyFractalImage(TPersistentFractal& Fractal);

// What the save browser for parameter sets answered: the file, the entry
// name and title to write, whether the formulas go with it, and the title
// (empty: none) of the entries the new one replaces.
struct TSaveParametersChoice {
  std::string FileName;
  std::string Entry;
  std::string Title;
  bool IncludeFormulas = false;
  std::string ReplaceTitle;
};

// Writes the document (already titled) into Choice's file: its parameter
// text as the entry Choice.Entry, then, when chosen, the formulas it uses.
// Only once that has been written, every entry before the new one whose
// title is Choice.ReplaceTitle (without case) goes, under the file's lock,
// highest index first: a failed write removes nothing.
void WriteParameterEntry(TPersistentFractal& Fractal, const TSaveParametersChoice& Choice);

// ------------------------------------------------------------------ export

// Name with the extension Format's files carry: kept when it already ends
// in one of the format's extensions (without case), else the format's first
// one appended ("a.jpg" as PNG becomes "a.jpg.png").
std::string ExportFileName(const std::string& Name, TExportFormat Format);

// Runs a save dialog (the fractal window's Save and Export dialogs); true
// when the user chose a file. Empty: the dialog's own Execute. Answers the
// runner installed before (tests choose the files).
using TFractalSaveDialogRunner = std::function<bool(TSaveDialog& Dialog)>;
TFractalSaveDialogRunner SetFractalSaveDialogRunner(TFractalSaveDialogRunner Runner);

// ------------------------------------------------------------ the commands

// The enabled state and captions of the window's items.
struct TFractalCommandState {
  // Export Image and Copy Image.
  bool Finished = false;
  bool CanUndo = false;
  bool CanRedo = false;
  // "&Undo" / "&Redo", a blank and the step's caption when there is a step.
  std::string UndoCaption;
  std::string RedoCaption;
  // The clipboard holds a parameter set.
  bool CanPaste = false;
  bool CanSwitch = false;
  bool Animate = false;
  // Rewind and the previous key and frame: the current frame is above 1;
  // the next key and frame: below the frame count.
  bool CanGoBack = false;
  bool CanGoForward = false;
  // The randomize and adjust items: the document has an active layer.
  bool HasLayer = false;
  // Items whose hook, function or tool class a later module provides.
  bool CanSaveParameters = false;
  bool CanReplaceGradient = false;
  bool CanShowGradient = false;
  bool CanShowTimeline = false;
  bool CanEditTimeSettings = false;
  // Animation Bar: "Hide" or "Show" and the item's name.
  std::string AnimationBarCaption;
};
TFractalCommandState FractalCommandState(TFractalForm& Window);

// The Undo or Redo item's caption: "&" Word, and " " Step when Step is not
// empty.
std::string HistoryItemCaption(const std::string& Word, const std::string& Step);

// The name the render dialog shows for the window's document: its fractal
// file; else its parameter entry " in " its parameter file when both are
// set; else the document's title.
std::string FractalRenderSource(const TFractalForm& Window);

// Save Parameters: the save browser, then WriteParameterEntry and the file
// history's change. False when the browser is missing or was cancelled.
bool SaveFractalParameters(TFractalForm& Window);
// Export Image: the export dialog (the last export format proposed and
// stored back), the export options dialog for a format that has options,
// then the export. False when a dialog was cancelled.
bool ExportFractalImage(TFractalForm& Window);
// Paste: the window leaves its file history item and its names, reads the
// clipboard's parameter set into its document (one undo step "Paste"), and
// takes a new untitled item under the document's title. The reader's error
// passes on with the document unchanged and the window still detached.
void PasteFractalParameters(TFractalForm& Window);
// Replace: the active layer's gradient from the entry browser's choice; a
// ".map" file through its palette reader. False when there is no browser,
// no layer, or the browser was cancelled.
bool ReplaceFractalGradient(TFractalForm& Window);
// Duplicate: a new fractal window (made as the shell makes one, see
// SetFractalWindowMaker) with this document's parameters and calculated
// layers, titled GetCopyName of the title, shown. A failure frees the new
// window and passes on.
TFractalForm* DuplicateFractalWindow(TFractalForm& Window);
// Save, Save As (sfPromptForName) and Save a Copy (sfSaveAsCopy); see
// TFractalForm::SaveDocument.
bool SaveFractalDocument(TFractalForm& Window, bool SaveAs, bool SaveCopy);

// ------------------------------------------------------------ progress timer

// What a tick of the progress timer reads and does in its window.
class IFractalProgressHost {
public:
  virtual ~IFractalProgressHost() = default;
  virtual bool IsUpdating() = 0;
  virtual bool IsCalculating() = 0;
  virtual bool IsFinished() = 0;
  // The calculation's time in days.
  virtual double GetElapsed() = 0;
  virtual void StopTimer() = 0;
  // The status bar and caption.
  virtual void RefreshStatus() = 0;
  // feTimer, then feStartStop, for the window.
  virtual void NotifyTimer() = 0;
  virtual void NotifyStartStop() = 0;
  virtual void PlaySound(const std::string& FileName) = 0;
  virtual void EndNoIdleSleep() = 0;
};

// Calculations that took longer than this (days: one minute) end with the
// sound when the settings ask for it.
constexpr double FractalSoundAfter = 0.0006944444444444445;

// One tick (250 ms) of the progress timer. Nothing while the document is in
// an update. While it calculates: Ticks counts up, and at 4 (once a
// second) goes back to 0 with the status refreshed; every tick notifies
// feTimer. Once it no longer calculates: the timer stops, the status is
// refreshed, a finished calculation of more than FractalSoundAfter plays
// "SoundFile" when "SoundEnabled" is on and a file is named, then
// feStartStop and the end of the no-idle-sleep request.
void FractalProgressTick(IFractalProgressHost& Host, int32_t& Ticks);
