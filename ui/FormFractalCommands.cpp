/*
 * Carries out the commands of a fractal window: copying and pasting parameters, saving, exporting,
 * duplicating, full screen, animation steps and gradient changes. Free functions do the larger
 * jobs on a window or a fractal, and the window's click handlers mostly check for a fractal and
 * call them. What the menus and buttons offer comes from one snapshot, FractalCommandState, which
 * UpdateCommands hands out to the controls. Document changes that must be undone as one step sit
 * between BeginUpdate and EndUpdate, and CommandFinally closes such pairs when the work raises.
 * Paste and duplicate also follow an order with the file history: the old state is stored or
 * cleared first, and a new untitled item is added only after success.
 */
#include "ui/FormFractalCommands.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <filesystem>
#include <memory>
#include <utility>

#include "controls/AdvBars.h"
#include "engine/FracProgress.h"
#include "entries/CompEntriesManager.h"
#include "entries/CompPersistent.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientNodes.h"
#include "fractal/FracHistory.h"
#include "fractal/FracInteractive.h"
#include "fractal/FracLayer.h"
#include "fractal/FracLayerGroups.h"
#include "fractal/FracParameters.h"
#include "general/CommonUtils.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Clipbrd.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/Forms.h"
#include "Cocoa/OVWindowExport.h"
#include "general/OrvaneShellApi.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/OrvaneUtils.h"
#include "ui/FormExport.h"
#include "ui/FormFractal.h"
#include "ui/FormFullScreen.h"
#include "ui/FormGradientAdjust.h"
#include "ui/FormMain.h"
#include "ui/FormRandomize.h"
#include "ui/FormRender.h"
#include "ui/FormTimeSettings.h"
#include "ui/UiAnimation.h"
#include "ui/UiFracManager.h"
#include "ui/UiHelp.h"
#include "ui/UiClipboard.h"
#include "ui/UiFileHistory.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiParReader.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

namespace {

namespace fs = std::filesystem;

// The classes of the tool windows whose panels the Gradient and Timeline
// commands show.
constexpr const char* GradientToolClassName = "TGradientToolForm";
constexpr const char* TimelineToolClassName = "TTimelineToolForm";
// Shared by FractalCommandState and ShowAnimationBarItemClick, so that both build the same
// caption; the "&" marks the accelerator letter.
constexpr const char* AnimationBarName = "&Animation Bar";

// The runner is made at the first call, so it exists however early another file's start-up code
// asks for it. It is returned by reference because SetFractalSaveDialogRunner exchanges it in
// place.
TFractalSaveDialogRunner& SaveDialogRunner() {
  static TFractalSaveDialogRunner Instance;
  return Instance;
}

// An installed runner takes the place of the dialog's own Execute. Callers read the file name and
// the filter index from Dialog afterwards, so a runner has to leave its answer there and return
// true to accept.
bool RunSaveDialog(TSaveDialog& Dialog) {
  if (SaveDialogRunner()) return SaveDialogRunner()(Dialog);
  return Dialog.Execute();
}

// The result is nullptr while no configuration manager exists, so callers test it before reading a
// setting.
TFractalConfiguration* FractalConfig() {
  return GetConfigManager() != nullptr ? GetConfigManager()->GetFractal() : nullptr;
}

// A missing configuration counts as the setting being off.
bool CompressParametersOn() {
  const TFractalConfiguration* Config = FractalConfig();
  return Config != nullptr && Config->CompressParameters;
}

// The document's parameter text as the clipboard copies take it: relative
// paths, and the keys of animated values only while the document animates.
void WriteClipboardParameters(TCustomFractal& Fractal, TParWriter& Writer) {
  // This has to be set before WritePar produces the text, and Finish has to run before a caller
  // asks for the length or the entry.
  Writer.SetCurrentValuesOnly(!Fractal.GetAnimationController().GetAnimate());
  Fractal.WritePar(Writer, TFractalSaveOptions{FracMain::fsSaveRelativePaths});
  Writer.Finish();
}

// Runs Body; End runs after it, also when it raises.
template <class TBody, class TEnd>
void CommandFinally(TBody&& Body, TEnd&& End) {
  // A catch block is used here instead of a destructor because End may raise itself, which a
  // destructor could not let through. The normal call of End stands outside the try, so an End
  // that raises there is not run a second time. If End raises while an error is being handled, its
  // error replaces the first one.
  try {
    Body();
  } catch (...) {
    End();
    throw;
  }
  End();
}

// The panel of ClassName's tool window in Window's dock bar; nullptr while
// the class is not registered or the bar holds no panel of it.
TToolPanel* FractalToolPanel(TFractalForm& Window, const char* ClassName) {
  const TToolFormClass* ToolClass = FindToolWindowClass(ClassName);
  // The cast gives nullptr both for a window without a dock bar and for a bar of another type; the
  // test below covers the two together.
  auto* DockBar = dynamic_cast<TAdvDockBar*>(Window.GetDockBar());
  if (ToolClass == nullptr || DockBar == nullptr) return nullptr;
  for (int32_t I = 0; I < DockBar->GetPanelCount(); ++I) {
    TToolPanel* Panel = DockBar->GetPanel(I);
    // Panels are matched by the class pointer in their configuration, and the first match wins. A
    // panel without a configuration is passed over.
    if (Panel->GetConfig() != nullptr && Panel->GetConfig()->GetToolClass() == ToolClass) return Panel;
  }
  return nullptr;
}

// The dot is part of the result: "fire.map" gives ".map", while "fire" gives an empty string.
std::string NameExtension(const std::string& Name) { return fs::path(Name).extension().string(); }

// The folder of FileName with its closing "/", as the folder settings keep
// folders.
std::string FileFolder(const std::string& FileName) {
  // "/art/a.png" gives "/art" and then "/art/". For "/a.png" the parent is already "/" and stays
  // so, and a bare "a.png" keeps an empty folder instead of turning into the root.
  const std::string Folder = fs::path(FileName).parent_path().string();
  return Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
}

bool HasExtension(const std::string& Name, const char* Extension) {
  // A null or empty Extension matches nothing. Without that test, a format with an empty second
  // extension would accept a name that has no extension at all, since both sides would be empty.
  // The comparison ignores case.
  return Extension != nullptr && Extension[0] != 0 && SameText(NameExtension(Name), Extension);
}

}  // namespace

// ------------------------------------------------------------ parameter text

TEntrySaveCompression ParameterCompression(int64_t TextLength, bool WithFormulas) {
  // The setting decides first: while it is off, even a text with formulas stays uncompressed. With
  // it on, the length must exceed the limit, so a text of exactly CompressedParameterLength
  // without formulas is left plain.
  if (!CompressParametersOn()) return ecUncompressed;
  return TextLength > CompressedParameterLength || WithFormulas ? ecCompressed : ecUncompressed;
}

// The length that decides on compression is that of the plain text in the writer; GetAsEntry then
// wraps that text as one entry named after the fractal's title.
void CopyFractalParameters(TCustomFractal& Fractal) {
  TParWriter Writer;
  WriteClipboardParameters(Fractal, Writer);
  const TEntrySaveCompression Compression = ParameterCompression(Writer.GetLength(), false);
  GetClipboardManager()->CopyText(Writer.GetAsEntry(MakeEntryName(Fractal.GetTitle()), Compression), cfFractal);
}

void CopyFractalFormulas(TPersistentFractal& Fractal) {
  TParWriter Writer;
  WriteClipboardParameters(Fractal, Writer);
  // The formulas always go with this copy: compressed whenever the setting
  // is on, whatever the length.
  const TEntrySaveCompression Compression = ParameterCompression(Writer.GetLength(), true);
  TEntryWriter Entries;
  // Writing leaves the stream at its end, so it is rewound for the append to take the text from
  // its start.
  Writer.Seek(0, soBeginning);
  Entries.AppendEntry(Writer, MakeEntryName(Fractal.GetTitle()), "", Compression, ekEntry);
  // The formulas follow the parameter entry in the same text and with the same compression, so one
  // paste carries both.
  Fractal.SaveFormulas(&Entries, Compression);
  GetClipboardManager()->CopyText(Entries.GetText(), cfFractal);
}

void CopyFractalImage(TPersistentFractal& Fractal) {
  // Checked here too, because the menu item's enabled state is only as fresh as the last
  // UpdateCommands.
  if (!Fractal.IsFinished()) return;
  TExportSettings Settings;
  Settings.SaveTransparency = true;
  // One picture in the two formats programs paste: TIFF, and PNG, which
  // most programs on this platform ask for.
  TMemoryStream Tiff, Png;
  for (const auto& [Format, Stream] : {std::pair<TExportFormat, TMemoryStream*>{efTIFF, &Tiff}, {efPNG, &Png}}) {
    // Both pictures are complete in memory before the clipboard is opened, so an export that
    // raises leaves the clipboard's contents alone.
    TFractalExporter Exporter(Fractal, *Stream, Format);
    Exporter.Export(Settings);
  }
  // Open and Close bracket the two buffers so that the PNG joins the TIFF as a second format of
  // the same contents instead of replacing it.
  Clipboard().Open();
  Clipboard().SetBuffer(CF_TIFF, Tiff.GetMemory(), Tiff.GetSize());
  Clipboard().SetBuffer(CF_PNG, Png.GetMemory(), Png.GetSize());
  Clipboard().Close();
}

namespace {

void AppendParameterEntry(TPersistentFractal& Fractal, const TSaveParametersChoice& Choice) {
  TParWriter Writer;
  // Unlike the clipboard copies, this text is written with fsSavingToFile, and the writer is not
  // limited to current values.
  Fractal.WritePar(Writer, TFractalSaveOptions{fsSavingToFile, FracMain::fsSaveRelativePaths});
  Writer.Finish();
  // Formulas force compression when the setting is on, and the choice made here applies to the
  // parameter entry and its formulas alike.
  const TEntrySaveCompression Compression = ParameterCompression(Writer.GetLength(), Choice.IncludeFormulas);
  TEntryFileHandle File = FileManager()->OpenFile(Choice.FileName, efCanCreate);
  // The file's lock spans the append and the deletions: no other writer
  // sees the file with both the new entry and the ones it replaces, or
  // finds an index moved under it.
  std::lock_guard Guard(*File);
  Writer.Seek(0, soBeginning);
  File->AppendEntry(Writer, Choice.Entry, "", Compression, ekEntry);
  if (Choice.IncludeFormulas) Fractal.SaveFormulas(File.Get(), Compression);
  // Without a title to replace, the append is all. Otherwise the new entry is looked for from the
  // end: with the new entry at 5 and a formula at 6, the scan goes from 6 to 5, and only entries 4
  // down to 0 are compared by title. The new entry is thus kept even when it bears the replaced
  // title itself.
  if (Choice.ReplaceTitle.empty()) return;
  // The formulas replace earlier copies of themselves, which moves the new
  // entry: it is the last of its name.
  int32_t NewIndex = File->GetCount() - 1;
  while (NewIndex > 0 && !SameText(File->GetEntry(NewIndex)->GetName(), Choice.Entry)) --NewIndex;
  // Each deletion rewrites the file at once; the highest index first keeps
  // the lower ones where they were.
  for (int32_t I = NewIndex - 1; I >= 0; --I)
    if (SameText(File->GetEntry(I)->GetTitle(), Choice.ReplaceTitle)) File->DeleteEntry(I);
}

}  // namespace

// Use this instead of AppendParameterEntry alone: it keeps the fractal's modified mark right when
// the write raises, and passes the error on to the caller.
void WriteParameterEntry(TPersistentFractal& Fractal, const TSaveParametersChoice& Choice) {
  // Writing the text for a file marks the document saved: a write that then
  // fails gives the mark back.
  const bool Modified = Fractal.GetModified();
  try {
    AppendParameterEntry(Fractal, Choice);
  } catch (...) {
    Fractal.SetModified(Modified);
    throw;
  }
}

// ------------------------------------------------------------------ export

std::string ExportFileName(const std::string& Name, TExportFormat Format) {
  const TExportFormatInfo& Info = GetExportFormatInfo(Format);
  // Either extension of the format is kept as typed. Anything else gets the first one added, not
  // swapped in: for a format with the extension ".png", "sky.PNG" stays and "sky.v2" becomes
  // "sky.v2.png".
  if (HasExtension(Name, Info.Extension) || HasExtension(Name, Info.SecondExtension)) return Name;
  return Name + Info.Extension;
}

// The previous runner comes back so that the caller can restore it later. Setting an empty runner
// returns to the dialog's own Execute.
TFractalSaveDialogRunner SetFractalSaveDialogRunner(TFractalSaveDialogRunner Runner) {
  return std::exchange(SaveDialogRunner(), std::move(Runner));
}

// ------------------------------------------------------------ the commands

std::string HistoryItemCaption(const std::string& Word, const std::string& Step) {
  // "Undo" with the step "Paste" gives "&Undo Paste"; without a step the caption is just "&Undo".
  std::string Caption = "&" + Word;
  if (!Step.empty()) Caption += " " + Step;
  return Caption;
}

// Takes a snapshot without changing the window. It does not follow later changes, so
// UpdateCommands has to run again for the controls to catch up.
TFractalCommandState FractalCommandState(TFractalForm& Window) {
  TFractalCommandState S;
  TInteractiveFractal* Fractal = Window.GetFractal();
  // Without a fractal the state keeps its initial values.
  if (Fractal == nullptr) return S;
  S.Finished = Fractal->IsFinished();
  THistoryList* History = Fractal->GetHistory();
  S.CanUndo = History != nullptr && History->CanUndo();
  S.CanRedo = History != nullptr && History->CanRedo();
  // Undo is named after the current history item, the step it would take back, and redo after the
  // item that follows. At index 3, undo shows the caption of item 3 and redo that of item 4.
  // CanRedo is tested first because only then is there an item at index + 1.
  S.UndoCaption = HistoryItemCaption("Undo", S.CanUndo ? History->GetCurrent().GetCaption() : std::string());
  S.RedoCaption = HistoryItemCaption(
      "Redo", S.CanRedo ? History->GetItem(History->GetCurrentIndex() + 1).GetCaption() : std::string());
  TClipboardManager* Clipboard = GetClipboardManager();
  // Only the clipboard's format is looked at; whether the text can be read shows when it is
  // pasted.
  S.CanPaste = Clipboard != nullptr && Clipboard->GetFormat() == cfFractal;
  S.CanSwitch = Window.CanSwitch();
  TAnimationController& Controller = Fractal->GetAnimationController();
  S.Animate = Controller.GetAnimate();
  // Frames count from 1, so going back needs at least frame 2, and going forward needs a frame
  // below the count. In an animation of 100 frames, frame 100 allows only going back.
  S.CanGoBack = Controller.GetCurrentFrame() > 1;
  S.CanGoForward = Controller.GetCurrentFrame() < Controller.GetFrameCount();
  S.HasLayer = Fractal->GetActiveLayer() != nullptr;
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  // The library's dialogs are callbacks that may be unset. A command whose callback is empty is
  // disabled here, and the function behind it tests the callback again.
  S.CanSaveParameters = static_cast<bool>(Library.BrowseForSaveParameters);
  S.CanReplaceGradient = S.HasLayer && static_cast<bool>(Library.BrowseForReplacement);
  // The question is whether the dock bar holds the panel at all, not whether the panel is open at
  // the moment.
  S.CanShowGradient = FractalToolPanel(Window, GradientToolClassName) != nullptr;
  S.CanShowTimeline = FractalToolPanel(Window, TimelineToolClassName) != nullptr;
  // The time settings dialog is part of this program's build: always there.
  S.CanEditTimeSettings = true;
  S.AnimationBarCaption = ShowHideCaption(AnimationBarName, Window.GetAnimationBarVisible());
  return S;
}

std::string FractalRenderSource(const TFractalForm& Window) {
  // The document's own file comes first, then the entry in its parameter file, then the title. The
  // second form needs both names: an entry "Dawn" in "a.upr" gives "Dawn in a.upr".
  if (!Window.GetFileName().empty()) return Window.GetFileName();
  if (!Window.GetParEntry().empty() && !Window.GetParFile().empty())
    return Window.GetParEntry() + " in " + Window.GetParFile();
  return Window.GetFractal() != nullptr ? Window.GetFractal()->GetTitle() : std::string();
}

// False means that there was nothing to save, no dialog to ask with, or that the user cancelled. A
// failed write is not reported as false but raises.
bool SaveFractalParameters(TFractalForm& Window) {
  TInteractiveFractal* Fractal = Window.GetFractal();
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (Fractal == nullptr || !Library.BrowseForSaveParameters) return false;
  TSaveParametersChoice Choice;
  // The window's present names and the fractal's title are the dialog's proposals; the dialog
  // changes them in place and also fills in IncludeFormulas and ReplaceTitle.
  Choice.FileName = Window.GetParFile();
  Choice.Entry = Window.GetParEntry();
  Choice.Title = Fractal->GetTitle();
  if (!Library.BrowseForSaveParameters(Choice.FileName, Choice.Entry, Choice.Title, Choice.IncludeFormulas,
                                       Choice.ReplaceTitle))
    return false;
  // The window names the entry before it is written: a failed write leaves
  // it under the new name, still modified.
  Window.SetParFile(Choice.FileName);
  Window.SetParEntry(Choice.Entry);
  // The document now belongs to an entry and no longer to a file of its own. With the name empty,
  // the next SaveFractalDocument asks for one, and FractalRenderSource describes the entry.
  Window.SetFileName("");
  Fractal->SetTitle(Choice.Title);
  WriteParameterEntry(*Fractal, Choice);
  // Comes after the write, so that an entry whose write raised does not get into the file history.
  GetFileHistoryManager()->ChangeFile(&Window, Choice.FileName, Choice.Entry, Choice.Title);
  return true;
}

bool ExportFractalImage(TFractalForm& Window) {
  TInteractiveFractal* Fractal = Window.GetFractal();
  if (Fractal == nullptr) return false;
  TGeneralUIConfiguration* General = GetUIConfigManager() != nullptr ? GetUIConfigManager()->GetGeneralConfig() : nullptr;
  TFolderConfiguration* Folders = GetConfigManager() != nullptr ? GetConfigManager()->GetFolder() : nullptr;
  // Own stays empty when the window has its own dialog. It is declared at this level because
  // Dialog points into it until the end of the function.
  std::unique_ptr<TSaveDialog> Own;
  TSaveDialog* Dialog = Window.ExportDialog;
  if (Dialog == nullptr) {
    Own = std::make_unique<TSaveDialog>(nullptr);
    Dialog = Own.get();
  }
  Dialog->SetFileName(MakeValidFileName(Fractal->GetTitle()));
  // Filter indexes count from 1 and formats from 0, hence the + 1 here and the - 1 when the answer
  // is read back.
  Dialog->SetFilterIndex((General != nullptr ? General->ExportFormat : efBitmap) + 1);
  if (Folders != nullptr) Dialog->SetInitialDir(Folders->GetFolder(foExport));
  if (!RunSaveDialog(*Dialog)) return false;
  // The clamp keeps the cast inside the known formats: a filter index of 0 would give -1 and is
  // taken as format 0.
  const TExportFormat Format =
      static_cast<TExportFormat>(std::clamp(Dialog->GetFilterIndex() - 1, 0, ExportFormatCount - 1));
  // The format, and the folder below, are remembered as soon as the file dialog is accepted, even
  // if the options dialog is then cancelled.
  if (General != nullptr) General->ExportFormat = Format;
  const std::string FileName = ExportFileName(Dialog->GetFileName(), Format);
  if (Folders != nullptr && Folders->RememberExportFolder)
    Folders->SetFolder(foExport, FileFolder(FileName));
  // The options dialog is made for every export: its settings (read from
  // the stored ones) are the export's also when it is not shown.
  std::unique_ptr<TExportForm> Options(CreateForm<TExportForm>(&Window));
  const TExportOptions FormatOptions = GetExportFormatInfo(Format).Options;
  // Bitmaps go straight to the export. For the other formats, a cancelled options dialog returns
  // before the exporter for the file is made.
  if (Format != efBitmap) {
    Options->SetOptions(FormatOptions);
    if (Options->ShowModal() != mrOk) return false;
  }
  TExportSettings Defaults;
  TFractalExporter Exporter(*Fractal, FileName, Format);
  // The defaults serve only when the form holds no settings.
  Exporter.Export(Options->GetSettings() != nullptr ? *Options->GetSettings() : Defaults);
  return true;
}

// Replaces the whole document by the parameter set on the clipboard, as one history step named
// "Paste".
void PasteFractalParameters(TFractalForm& Window) {
  TInteractiveFractal* Fractal = Window.GetFractal();
  if (Fractal == nullptr) return;
  TFileHistoryManager* History = GetFileHistoryManager();
  // The window leaves what it showed before the reader may fail: a failed
  // paste leaves it detached and nameless.
  History->StoreFormState(&Window);
  Window.SetFileName("");
  Window.SetParFile("");
  Window.SetParEntry("");
  TProgressManager& Progress = ProgressManager();
  // Three brackets nest from here: progress, credits tracking and the update. Each opens only once
  // the one outside it is in force, so a reader that cannot be made ends the progress alone. On
  // the way out EndUpdate comes first, while credits tracking is still off, then tracking returns,
  // and the progress ends last.
  Progress.BeginProgress("Pasting parameter set");
  CommandFinally(
      [&] {
        std::unique_ptr<TInteractiveParReaderBase> Reader = GetInteractiveParReaderClass().CreateFromClipboard();
        // The reader takes over the document's present animate setting before anything is read.
        Reader->SetAnimate(Fractal->GetAnimationController().GetAnimate());
        Fractal->SetCreditsTracking(false);
        CommandFinally(
            [&] {
              Fractal->BeginUpdate();
              CommandFinally(
                  [&] {
                    // The reset has to come before ReadPar, so that the values of the parameter
                    // set are laid over it and not wiped by it.
                    Window.ResetImageSettings();
                    Fractal->ReadPar(*Reader, GetParameterLoadOptions(), nullptr, nullptr);
                    // Runs after the whole set is read but before EndUpdate, so whatever it
                    // changes still belongs to the "Paste" step.
                    Reader->HandleMissingFormulas();
                  },
                  [&] { Fractal->EndUpdate("Paste"); });
            },
            [&] { Fractal->SetCreditsTracking(true); });
      },
      [&] { Progress.EndProgress(); });
  // Reached only when the paste succeeded, as an error leaves the function above. The title is
  // taken now because the fractal already carries the pasted one.
  History->AddUntitled();
  History->SetTitle(Fractal->GetTitle());
  History->RestoreFormState(&Window);
}

// Puts a gradient chosen in the library into the active layer. False means no layer, no dialog or
// a cancelled choice; a file that cannot be read raises.
bool ReplaceFractalGradient(TFractalForm& Window) {
  TInteractiveFractal* Fractal = Window.GetFractal();
  TLayer* Layer = Fractal != nullptr ? Fractal->GetActiveLayer() : nullptr;
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  if (Layer == nullptr || !Library.BrowseForReplacement) return false;
  std::string FileName, Entry;
  if (!Library.BrowseForReplacement(fiGradient, FileName, Entry, "", 0)) return false;
  TGradient* Gradient = Layer->GetGradient();
  // A .map file is loaded as a whole and Entry is not used; other files are read through the entry
  // chosen in them.
  if (SameText(NameExtension(FileName), ".map")) {
    Fractal->BeginUpdate();
    // EndUpdate also runs when the load raises, so the fractal is not left in an open update.
    CommandFinally([&] { Gradient->LoadFromMapFile(FileName); }, [&] { Fractal->EndUpdate("Replace Gradient"); });
    return true;
  }
  // The entry is read whole before the gradient changes: an entry that
  // cannot be had leaves it as it was.
  std::unique_ptr<TParReader> Reader = TParReader::CreateFromFile(FileName, Entry);
  Fractal->BeginUpdate();
  CommandFinally([&] { Gradient->ReadPar(*Reader, TGradientLoadOptions{glLoadingFromFile}); },
                 [&] { Fractal->EndUpdate("Replace Gradient"); });
  return true;
}

TFractalForm* DuplicateFractalWindow(TFractalForm& Window) {
  TInteractiveFractal* Source = Window.GetFractal();
  if (Source == nullptr) return nullptr;
  PushWaitCursor();
  // The destructor puts the cursor back on each way out, including the rethrow below.
  struct TWaitCursor {
    ~TWaitCursor() { PopWaitCursor(); }
  } Wait;
  // The new window is not the history's newest item: it makes its own.
  GetFileHistoryManager()->ClearCurrent();
  TFractalForm* Copy = NewFractalWindow("", "");
  try {
    Copy->SetResizeWithWindow(Window.GetResizeWithWindow());
    TInteractiveFractal* Target = Copy->GetFractal();
    // The source's layers stand still while their data is copied. They resume after the target's
    // EndUpdate, and also when the copy fails.
    Source->StopLayers();
    CommandFinally(
        [&] {
          Target->BeginUpdate();
          CommandFinally(
              [&] {
                // The order matters: CopyFrom first brings the target to the source's state, then
                // the action runs over the target's layers and fetches the data from the source's.
                // The title is changed last, because CopyFrom would overwrite it.
                Target->CopyFrom(*Source);
                TLayerCopyDataAction Action(Source->GetLayers());
                Target->GetLayers().Enumerate(Action);
                Target->SetTitle(GetCopyName(Target->GetTitle()));
              },
              [&] { Target->EndUpdate("Duplicate"); });
        },
        [&] { Source->ResumeLayers(); });
  } catch (...) {
    // Freed once the event that asked has returned.
    Copy->Release();
    throw;
  }
  // Only a complete copy gets a history item, and the window is shown after its state is restored.
  GetFileHistoryManager()->AddUntitled();
  GetFileHistoryManager()->RestoreFormState(Copy);
  Copy->Show();
  return Copy;
}

bool SaveFractalDocument(TFractalForm& Window, bool SaveAs, bool SaveCopy) {
  TInteractiveFractal* Fractal = Window.GetFractal();
  if (Fractal == nullptr) return false;
  // A document without a file name is asked for one even on a plain save. With a name and neither
  // flag set, this block is skipped and the file is written directly.
  if (Window.GetFileName().empty() || SaveAs || SaveCopy) {
    TFolderConfiguration* Folders = GetConfigManager() != nullptr ? GetConfigManager()->GetFolder() : nullptr;
    std::unique_ptr<TSaveDialog> Own;
    TSaveDialog* Dialog = Window.SaveDialog;
    if (Dialog == nullptr) {
      Own = std::make_unique<TSaveDialog>(nullptr);
      Dialog = Own.get();
    }
    if (Folders != nullptr) Dialog->SetInitialDir(Folders->GetFolder(foFractal));
    const std::string Proposed = MakeValidFileName(Fractal->GetTitle());
    Dialog->SetFileName(SaveCopy ? "Copy of " + Proposed : Proposed);
    if (!RunSaveDialog(*Dialog)) return false;
    std::string FileName = Dialog->GetFileName();
    // The extension is added to whatever was typed: "sea.png" becomes "sea.png.kxr", while
    // "sea.KXR" is kept.
    if (!SameText(NameExtension(FileName), ".kxr")) FileName += ".kxr";
    if (SaveCopy) {
      // A copy goes to disk without touching the window's names, the remembered folder or the file
      // history, so the document stays tied to its old file.
      Fractal->WriteFile(FileName);
    } else {
      if (Folders != nullptr && Folders->RememberFractalFolder)
        Folders->SetFolder(foFractal, FileFolder(FileName));
      Window.SetFileName(FileName);
      Window.SetParFile("");
      Window.SetParEntry("");
      GetFileHistoryManager()->ChangeFile(&Window, FileName, "", "");
      // The qualified call reaches TCustomForm's own SetFileName, which the call on Window above
      // does not name; both get the same path.
      static_cast<TCustomForm&>(Window).TCustomForm::SetFileName(FileName);
    }
  }
  // Serves the plain save and Save As alike, since the window's name is already the new one by
  // now.
  if (!SaveCopy) Fractal->SaveToFile(Window.GetFileName());
  // Refreshes the controls, among them the modified mark in the window's close button.
  Window.UpdateCommands();
  return true;
}

// ------------------------------------------------------------ progress timer

void FractalProgressTick(IFractalProgressHost& Host, int32_t& Ticks) {
  // During an update nothing is decided and the timer goes on, so the next tick looks again.
  if (Host.IsUpdating()) return;
  if (Host.IsCalculating()) {
    // Listeners hear of each tick of a running calculation, the status display only of every
    // fourth: the count goes 1, 2, 3, and at 4 the status is refreshed and the count returns to 0.
    // Ticks belongs to the caller because it must survive between calls.
    if (++Ticks >= 4) {
      Host.RefreshStatus();
      Ticks = 0;
    }
    Host.NotifyTimer();
    return;
  }
  // The calculation is over. The timer is stopped before anything else, so later ticks do not
  // repeat this ending.
  Host.StopTimer();
  Host.RefreshStatus();
  const TFractalConfiguration* Config = FractalConfig();
  // The sound needs a finished image, not merely a stopped calculation, and one that took longer
  // than FractalSoundAfter, so quick images stay silent.
  if (Host.IsFinished() && Config != nullptr && Config->SoundEnabled && !Config->SoundFile.empty() &&
      Host.GetElapsed() > FractalSoundAfter)
    Host.PlaySound(Config->SoundFile);
  Host.NotifyStartStop();
  Host.EndNoIdleSleep();
}

// ================================================================ the window

namespace {

// The window's side of the progress timer.
class TFractalFormProgressHost final : public IFractalProgressHost {
public:
  // The fractal is dereferenced at once, so the window must have one; TimerTimer checks that
  // first. The host keeps references only and must not outlive the window.
  explicit TFractalFormProgressHost(TFractalForm& Window) : FWindow(Window), FFractal(*Window.GetFractal()) {}

  bool IsUpdating() override { return FFractal.IsUpdating(); }
  bool IsCalculating() override { return FFractal.IsCalculating(); }
  bool IsFinished() override { return FFractal.IsFinished(); }
  double GetElapsed() override { return FFractal.GetTimer().GetElapsed(); }
  void StopTimer() override {
    if (FWindow.Timer != nullptr) FWindow.Timer->SetEnabled(false);
  }
  void RefreshStatus() override {
    FWindow.UpdateStatusBar();
    FWindow.UpdateCaption();
  }
  void NotifyTimer() override { GetFractalManager()->NotifyListeners(feTimer, &FWindow); }
  void NotifyStartStop() override { GetFractalManager()->NotifyListeners(feStartStop, &FWindow); }
  // A missing or unreadable file plays nothing.
  void PlaySound(const std::string& FileName) override { ::PlaySound(FileName, 0, SoundFileName | SoundAsync); }
  // The leading :: reaches the global function; the bare name would call this method again without
  // end.
  void EndNoIdleSleep() override { ::EndNoIdleSleep(); }

private:
  // The file-name and asynchronous flags of PlaySound.
  static constexpr DWORD SoundFileName = 0x00020000;
  static constexpr DWORD SoundAsync = 0x0001;
  TFractalForm& FWindow;
  TInteractiveFractal& FFractal;
};

// Null entries are skipped, so callers may list items that a window does not have.
void EnableItems(std::initializer_list<TMenuItem*> Items, bool Enabled) {
  for (TMenuItem* Item : Items)
    if (Item != nullptr) Item->SetEnabled(Enabled);
}

void EnableButton(TControl* Button, bool Enabled) {
  if (Button != nullptr) Button->SetEnabled(Enabled);
}

// A history item: enabled, its caption, and the pop-up item a copy of it.
void SetHistoryItem(TMenuItem* Item, TMenuItem* Popup, bool Enabled, const std::string& Caption) {
  if (Item != nullptr) {
    Item->SetEnabled(Enabled);
    Item->SetCaption(Caption);
  }
  if (Popup != nullptr) {
    Popup->SetEnabled(Enabled);
    Popup->SetCaption(Caption);
    // The hint is copied from the main item, so without one the pop-up item keeps its own.
    if (Item != nullptr) Popup->SetHint(Item->GetHint());
  }
}

// The monitor that holds the middle of Window, the first one when none
// does; an empty rectangle without monitors.
TRect FractalWindowMonitor(TCustomForm& Window) {
  if (Screen == nullptr || Screen->GetMonitorCount() == 0) return TRect{0, 0, 0, 0};
  // A window at 1800 with a width of 400 has its middle at 2000 and belongs to a monitor that
  // spans 1920 to 3840, although it begins on the one before.
  const TPoint Middle{Window.GetLeft() + Window.GetWidth() / 2, Window.GetTop() + Window.GetHeight() / 2};
  for (int32_t I = 0; I < Screen->GetMonitorCount(); ++I) {
    const TRect Bounds = Screen->GetMonitor(I)->GetBoundsRect();
    // The right and bottom edges are excluded, so a point on the border of two adjoining monitors
    // belongs to just one of them.
    if (Middle.X >= Bounds.Left && Middle.X < Bounds.Right && Middle.Y >= Bounds.Top && Middle.Y < Bounds.Bottom)
      return Bounds;
  }
  return Screen->GetMonitor(0)->GetBoundsRect();
}

}  // namespace

void TFractalForm::TimerTimer(TObject*) {
  if (FFractal == nullptr) return;
  // The host is made anew for each tick; what has to last between ticks is the count in
  // FTimerTicks.
  TFractalFormProgressHost Host(*this);
  FractalProgressTick(Host, FTimerTicks);
}

void TFractalForm::UpdateCommands() {
  if (FFractal == nullptr) return;
  // The controls below are all set from this one snapshot, so a menu item, its pop-up twin and its
  // button agree with each other.
  const TFractalCommandState S = FractalCommandState(*this);
  EnableItems({ExportImageItem, CopyImageItem}, S.Finished);
  SetHistoryItem(UndoItem, PopupUndoItem, S.CanUndo, S.UndoCaption);
  SetHistoryItem(RedoItem, PopupRedoItem, S.CanRedo, S.RedoCaption);
  EnableButton(UndoButton, S.CanUndo);
  EnableButton(RedoButton, S.CanRedo);
  EnableItems({PasteItem, PopupPasteItem}, S.CanPaste);
  EnableButton(PasteButton, S.CanPaste);
  EnableItems({SwitchItem, PopupSwitchItem}, S.CanSwitch);
  EnableButton(SwitchButton, S.CanSwitch);
  if (AnimateItem != nullptr) AnimateItem->SetChecked(S.Animate);
  EnableItems({RewindItem, PreviousKeyItem, PreviousFrameItem}, S.CanGoBack);
  EnableItems({NextKeyItem, NextFrameItem}, S.CanGoForward);
  EnableItems({PopupRandomizeItem, PopupRandomizeBrightItem, PopupRandomizeMistyItem, PopupRandomizeCustomItem,
               PopupAdjustItem},
              S.HasLayer);
  EnableItems({SaveParametersItem}, S.CanSaveParameters);
  EnableButton(SaveParamButton, S.CanSaveParameters);
  EnableItems({PopupReplaceItem}, S.CanReplaceGradient);
  EnableItems({GradientItem}, S.CanShowGradient);
  EnableButton(GradientButton, S.CanShowGradient);
  EnableItems({ShowTimelineItem}, S.CanShowTimeline);
  EnableItems({TimeSettingsItem}, S.CanEditTimeSettings);
  if (ShowAnimationBarItem != nullptr) ShowAnimationBarItem->SetCaption(S.AnimationBarCaption);
  // The dot in the close button.
  if (OVHandle Window = GetWindowHandle()) ObjectSetBoolProp(Window, prWindowModified, FFractal->GetModified());
}

void TFractalForm::GeneralMenuPopup(TObject*) {
  // FFullScreen is set for as long as the full-screen window runs, so it doubles as the flag for
  // that state.
  if (PopupFullScreenItem != nullptr) PopupFullScreenItem->SetChecked(FFullScreen != nullptr);
  if (PopupDuplicateItem != nullptr) PopupDuplicateItem->SetEnabled(FFullScreen == nullptr);
}

void TFractalForm::Duplicate() { DuplicateFractalWindow(*this); }

bool TFractalForm::SaveDocument(TSaveToFileOptions Options) {
  return SaveFractalDocument(*this, Options.Contains(sfPromptForName), Options.Contains(sfSaveAsCopy));
}

void TFractalForm::CopyImageToClipboard() {
  if (FFractal != nullptr) CopyFractalImage(*FFractal);
}

void TFractalForm::SaveParametersItemClick(TObject*) { SaveFractalParameters(*this); }
void TFractalForm::ExportImageItemClick(TObject*) { ExportFractalImage(*this); }
void TFractalForm::PrintHelpItemClick(TObject*) { GetHelpViewer()->ShowTopic("Html/exporting/printing.html"); }

void TFractalForm::UndoItemClick(TObject*) {
  THistoryList* History = FFractal != nullptr ? FFractal->GetHistory() : nullptr;
  // Tested again because the enabled state of the menu dates from the last UpdateCommands.
  if (History != nullptr && History->CanUndo()) History->Undo();
}

void TFractalForm::RedoItemClick(TObject*) {
  THistoryList* History = FFractal != nullptr ? FFractal->GetHistory() : nullptr;
  if (History != nullptr && History->CanRedo()) History->Redo();
}

void TFractalForm::CopyItemClick(TObject*) {
  if (FFractal != nullptr) CopyFractalParameters(*FFractal);
}

void TFractalForm::CopyFormulasItemClick(TObject*) {
  if (FFractal != nullptr) CopyFractalFormulas(*FFractal);
}

void TFractalForm::CopyImageItemClick(TObject*) { CopyImageToClipboard(); }
void TFractalForm::PasteItemClick(TObject*) { PasteFractalParameters(*this); }

void TFractalForm::ShowAnimationBarItemClick(TObject*) {
  // The caption below is built from the visibility read back afterwards, not from the value asked
  // for.
  SetAnimationBarVisible(!GetAnimationBarVisible());
  if (ShowAnimationBarItem != nullptr)
    ShowAnimationBarItem->SetCaption(ShowHideCaption(AnimationBarName, GetAnimationBarVisible()));
}

void TFractalForm::GradientItemClick(TObject*) {
  // This command only opens the panel; a second click does not close it, unlike the timeline's.
  if (TToolPanel* Panel = FractalToolPanel(*this, GradientToolClassName)) Panel->SetToolVisible(true);
}

void TFractalForm::ResetItemClick(TObject*) {
  // The document names the step "Reset Location".
  if (FFractal != nullptr) FFractal->ResetLocation();
}

void TFractalForm::NormalItemClick(TObject*) { SetMode(adjNone); }
void TFractalForm::SelectItemClick(TObject*) { SetMode(adjSelect); }
void TFractalForm::SwitchItemClick(TObject*) { SetMode(adjSwitch); }

// Shows the document in a full-screen window and returns only when that window is closed.
// Meanwhile a second call finds FFullScreen set and just closes it, upon which the first call puts
// back the display and the image size.
void TFractalForm::FullScreenItemClick(TObject*) {
  if (FFullScreen != nullptr) {
    // Ends the modal run below.
    FFullScreen->Close();
    return;
  }
  if (FFractal == nullptr) return;
  TFullScreenForm* Form = CreateForm<TFullScreenForm>(Application);
  FFullScreen = Form;
  // The size to go back to, read before the first Resize.
  const int32_t Width = FFractal->GetImageWidth(), Height = FFractal->GetImageHeight();
  TUpdateManager* Display = FFractal->GetUpdateManager();
  // Holds back the display's updates while Body changes the image size or the display, and resumes
  // them also on an error. A missing update manager is allowed.
  auto Paused = [Display](auto&& Body) {
    if (Display != nullptr) Display->PauseUpdates();
    CommandFinally(Body, [Display] {
      if (Display != nullptr) Display->ResumeUpdates();
    });
  };
  // The image that follows the full-screen window and back is a view, not
  // an edit: when the user changed nothing in full screen, its two steps go
  // again, with the modification and the credit they made.
  THistoryList* History = FFractal->GetHistory();
  // The -1 stands for no history and is never compared, since the test at the end asks for a
  // history first.
  const int32_t StepBefore = History != nullptr ? History->GetCurrentIndex() : -1;
  const bool ModifiedBefore = FFractal->GetModified();
  const bool CreditsBefore = FFractal->GetCreditsTracking();
  int32_t ViewSteps = 0;
  auto Resize = [&](int32_t W, int32_t H) {
    // An unchanged size makes no history step and is not counted, so ViewSteps matches the steps
    // that were really added.
    if (W == FFractal->GetImageWidth() && H == FFractal->GetImageHeight()) return;
    FFractal->SetCreditsTracking(false);
    FFractal->BeginUpdate();
    CommandFinally([&] { FFractal->ChangeImageSize(W, H); },
                   [&] {
                     // EndUpdate comes while credits tracking is still off; only then does
                     // tracking return to what it was before full screen.
                     FFractal->EndUpdate("Image Size");
                     FFractal->SetCreditsTracking(CreditsBefore);
                   });
    ++ViewSteps;
  };
  uint64_t ChangesShown = 0;
  // Two brackets: the inner one gives the document its normal display back, the outer one releases
  // the form. In this order the document no longer draws into the form's display when the form
  // goes.
  CommandFinally(
      [&] {
        CommandFinally(
            [&] {
              const TRect Monitor = FractalWindowMonitor(*this);
              if (Monitor.Right > Monitor.Left)
                Form->SetBounds(Monitor.Left, Monitor.Top, Monitor.Right - Monitor.Left, Monitor.Bottom - Monitor.Top);
              // The window manager's own full screen: only that stacks the
              // window above the desktop's docks (the menu bar's strip is
              // one), which stay above every ordinary window.
              Form->SetWindowState(wsMaximized);
              Paused([&] {
                if (FResizeWithWindow) {
                  // Client sizes are scaled to the pixels of the backing store: a width of 1440 at
                  // a scale of 2 makes an image 2880 wide. A scale that is not positive counts as
                  // 1.
                  const double Scale = GetControlBackingScale(Form) > 0 ? GetControlBackingScale(Form) : 1;
                  Resize(static_cast<int32_t>(std::lround(Form->GetClientWidth() * Scale)),
                         static_cast<int32_t>(std::lround(Form->GetClientHeight() * Scale)));
                }
                // Read after the resize, so the form gets the size the image really has; without
                // FResizeWithWindow that is the document's own size.
                Form->SetImageSize(FFractal->GetImageWidth(), FFractal->GetImageHeight());
                SetDisplay(Form->Display);
              });
              // Taken after the switch to full screen, so the changes made by the switch itself do
              // not count as the user's.
              ChangesShown = FChangeCount;
              Form->ShowModal();
            },
            [&] {
              // Compared before the image is resized back, so that only the time in full screen
              // counts.
              const bool Unchanged = FChangeCount == ChangesShown;
              Paused([&] {
                SetDisplay(DefaultDisplay);
                if (DefaultDisplay != nullptr) DefaultDisplay->Invalidate();
                if (FResizeWithWindow) Resize(Width, Height);
                // With the history at 5 before, the two resizes bring it to 7, and 7 equals 5 + 2,
                // so the steps after 5 are dropped. If the index is anywhere else, or something
                // changed meanwhile, the steps stay, since dropping them could take the user's own
                // work along.
                if (Unchanged && ViewSteps > 0 && History != nullptr &&
                    History->GetCurrentIndex() == StepBefore + ViewSteps) {
                  FFractal->SetCreditsTracking(false);
                  CommandFinally([&] { FFractal->ForgetStepsAfter(StepBefore, ModifiedBefore); },
                                 [&] { FFractal->SetCreditsTracking(CreditsBefore); });
                }
              });
            });
      },
      [&] {
        // Freed once the event that asked has returned.
        Form->Release();
        FFullScreen = nullptr;
      });
}

void TFractalForm::RenderItemClick(TObject*) {
  if (FFractal != nullptr) RenderFractal(*FFractal, FractalRenderSource(*this));
}

void TFractalForm::AnimateItemClick(TObject*) {
  if (FFractal == nullptr) return;
  TAnimationController& Controller = FFractal->GetAnimationController();
  Controller.SetAnimate(!Controller.GetAnimate());
  // Switching the animation on also brings up the animation bar; switching it off leaves the bar
  // as it is.
  if (Controller.GetAnimate()) SetAnimationBarVisible(true);
}

void TFractalForm::PlayItemClick(TObject*) { GetAnimationManager()->Play(); }

void TFractalForm::RewindItemClick(TObject*) {
  // Frames count from 1, so this is the start of the animation.
  if (FFractal != nullptr) FFractal->GetAnimationController().SetCurrentFrame(1);
}

void TFractalForm::PreviousKeyItemClick(TObject*) {
  if (FFractal == nullptr) return;
  TAnimationController& Controller = FFractal->GetAnimationController();
  Controller.SetCurrentFrame(Controller.PreviousKeyFrame());
}

void TFractalForm::NextKeyItemClick(TObject*) {
  if (FFractal == nullptr) return;
  TAnimationController& Controller = FFractal->GetAnimationController();
  Controller.SetCurrentFrame(Controller.NextKeyFrame());
}

void TFractalForm::PreviousFrameItemClick(TObject*) {
  // The controller keeps the frame inside 1 .. its count.
  if (FFractal == nullptr) return;
  TAnimationController& Controller = FFractal->GetAnimationController();
  Controller.SetCurrentFrame(Controller.GetCurrentFrame() - 1);
}

void TFractalForm::NextFrameItemClick(TObject*) {
  if (FFractal == nullptr) return;
  TAnimationController& Controller = FFractal->GetAnimationController();
  Controller.SetCurrentFrame(Controller.GetCurrentFrame() + 1);
}

void TFractalForm::TimeSettingsItemClick(TObject*) {
  if (FFractal != nullptr) ShowTimeSettings(FFractal.get());
}

void TFractalForm::ShowTimelineItemClick(TObject*) {
  // Toggles by the panel's open state: an open timeline is hidden, a closed one shown.
  if (TToolPanel* Panel = FractalToolPanel(*this, TimelineToolClassName)) Panel->SetToolVisible(!Panel->GetOpen());
}

namespace {
// The gradient the pop-up commands work on, or nullptr without a fractal or an active layer, in
// which case those commands do nothing.
TGradient* ActiveGradient(TInteractiveFractal* Fractal) {
  TLayer* Layer = Fractal != nullptr ? Fractal->GetActiveLayer() : nullptr;
  return Layer != nullptr ? Layer->GetGradient() : nullptr;
}
}  // namespace

void TFractalForm::PopupRandomizeItemClick(TObject*) {
  if (TGradient* Gradient = ActiveGradient(FFractal.get())) Gradient->GetColorItems()->Randomize();
}

void TFractalForm::PopupRandomizeBrightItemClick(TObject*) {
  if (TGradient* Gradient = ActiveGradient(FFractal.get())) Gradient->GetColorItems()->RandomizeBright();
}

void TFractalForm::PopupRandomizeMistyItemClick(TObject*) {
  if (TGradient* Gradient = ActiveGradient(FFractal.get())) Gradient->GetColorItems()->RandomizeMisty();
}

void TFractalForm::PopupRandomizeCustomItemClick(TObject*) {
  TGradient* Gradient = ActiveGradient(FFractal.get());
  if (Gradient == nullptr) return;
  // The dialog works on the layer's gradient itself, and the pointer frees it once the modal run
  // has ended.
  std::unique_ptr<TRandomizeForm> Dialog(CreateForm<TRandomizeForm>(Application, Gradient));
  Dialog->ShowModal();
}

void TFractalForm::PopupAdjustItemClick(TObject*) {
  TGradient* Gradient = ActiveGradient(FFractal.get());
  if (Gradient == nullptr) return;
  std::unique_ptr<TGradientAdjustForm> Dialog(CreateForm<TGradientAdjustForm>(Application, Gradient));
  Dialog->ShowModal();
}

// Both cycle commands go to the animation manager and do not use this window's fractal directly.
void TFractalForm::PopupCycleForwardItemClick(TObject*) { GetAnimationManager()->CycleForward(); }
void TFractalForm::PopupCycleBackwardItemClick(TObject*) { GetAnimationManager()->CycleBackward(); }
void TFractalForm::PopupReplaceItemClick(TObject*) { ReplaceFractalGradient(*this); }
