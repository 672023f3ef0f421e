/*
 * Takes document names from dialogs, the start-up settings and shell commands and hands each to
 * the fractal window, browser, render queue or editor that suits it. A fractal file or parameter
 * entry opens in a fixed order: its history item is added, a window attaches to that item with an
 * update bracket open, the document is read, the bracket closes, and the window is shown last. The
 * replaceable window maker and dialog runner are the state kept here. Other modules reach this
 * code through the shell commands filled at its end.
 */
#include "ui/UiOpenDocument.h"

#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "controls/AdvTools.h"
#include "engine/FracProgress.h"
#include "fractal/FracParameters.h"
#include "general/GenFileTypes.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/Forms.h"
#include "render/FracRenderManager.h"
#include "ui/FormFractal.h"
#include "ui/FormMain.h"
#include "ui/UiFileHistory.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// Answered by reference so that SetFractalWindowMaker can exchange the slot in place. As a
// function-local static it is constructed at the first call, whichever module makes it.
TFractalWindowMaker& OpenDocumentWindowMaker() {
  static TFractalWindowMaker Instance;
  return Instance;
}

TOpenDialogRunner& OpenDocumentDialogRunner() {
  static TOpenDialogRunner Instance;
  return Instance;
}

bool RunOpenDialog(TOpenDialog& Dialog) {
  // An installed runner stands in for the dialog completely: Execute is not called, and the runner
  // must leave its choice in Dialog, where the callers read it.
  if (OpenDocumentDialogRunner()) return OpenDocumentDialogRunner()(Dialog);
  return Dialog.Execute();
}

// The application's exception display, as an alert the tests answer.
void ShowOpenError(const Exception& E) { ShellAlert(E.GetMessage(), mtError, TMsgDlgButtons{mbOK}, {}); }

bool AskRevert(const std::string& Document) {
  return ShellAlert("This document is already open:\r" + Document +
                        "\r\rDo you want to revert to the previously saved version?",
                    mtConfirmation, TMsgDlgButtons{mbYes, mbNo}, {}) == mrYes;
}

// Matches sees only non-null fractal windows, because the cast drops other forms. When several
// windows match, the one with the lowest index in Screen wins.
template <class TVisit>
TFractalForm* FirstFractalWindow(TVisit Matches) {
  if (Screen == nullptr) return nullptr;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
    if (auto* Window = dynamic_cast<TFractalForm*>(Screen->GetForm(I)); Window != nullptr && Matches(Window))
      return Window;
  return nullptr;
}

// A window made for an opening that failed goes again, before the error
// shows: no empty window stays behind the alert, and the alert is not
// owned by a window that is freed while it runs. Its history item lets it
// go first.
void DiscardFailedWindow(TFractalForm* Window) {
  GetFileHistoryManager()->StoreFormState(Window);
  Window->Release();
}

void ShowDocumentWindow(TFractalForm* Window) {
  // Only a minimised window is set to normal, so a maximised one keeps its state.
  if (Window->GetWindowState() == wsMinimized) Window->SetWindowState(wsNormal);
  Window->Show();
  Window->BringToFront();
}

void OpenParametersProgress(void*, TObject* Sender, int32_t Percent) { ProgressManager().DoProgress(Sender, Percent); }

TFractalUIConfiguration* OpenDocumentFractalSettings() {
  TUIConfigManager* Config = GetUIConfigManager();
  return Config != nullptr ? Config->GetFractalConfig() : nullptr;
}

// The Render tool once its class is registered with the main window's tool
// manager (the main window registers every class present); before that a
// restored job only waits in the queue.
void ShowRenderTool() {
  // The class is looked up by name, which spares this module the tool's own header.
  const TToolFormClass* Class = FindToolWindowClass("TRenderToolForm");
  IMainWindow* Main = GetMainWindow();
  TToolManager* Tools = Main != nullptr ? Main->GetMainToolManager() : nullptr;
  if (Class == nullptr || Tools == nullptr) return;
  for (int32_t I = 0; I < Tools->GetConfigCount(); ++I)
    if (TToolConfig* Config = Tools->GetConfig(I); Config->GetToolClass()->SameClass(Class)) {
      Config->Show();
      return;
    }
}

}  // namespace

// The switches are independent of each other: with only size and gamma on, the result is
// flLoadImageSize and flLoadGamma. Without a configuration manager the default options are
// answered.
TFractalLoadOptions GetParameterLoadOptions() {
  TFractalLoadOptions Options;
  const TConfigManager* Config = GetConfigManager();
  if (Config == nullptr) return Options;
  const TFractalConfiguration* Fractal = Config->GetFractal();
  if (Fractal->UseParameterSize) Options.Include(flLoadImageSize);
  if (Fractal->UseParameterResolution) Options.Include(flLoadResolution);
  if (Fractal->UseParameterGamma) Options.Include(flLoadGamma);
  if (Fractal->UseParameterAspect) Options.Include(flUseAspectRatio);
  if (Fractal->UseParameterAntiAliasing) Options.Include(flLoadAntiAliasing);
  return Options;
}

TFractalForm* NewFractalWindow(const std::string& FormulaFile, const std::string& FormulaEntry) {
  if (OpenDocumentWindowMaker()) return OpenDocumentWindowMaker()(FormulaFile, FormulaEntry);
  return TFractalForm::Create(Application, FormulaFile, FormulaEntry);
}

TFractalWindowMaker SetFractalWindowMaker(TFractalWindowMaker Maker) {
  // The former maker is answered so that a caller can put it back afterwards.
  return std::exchange(OpenDocumentWindowMaker(), std::move(Maker));
}

TOpenDialogRunner SetOpenDialogRunner(TOpenDialogRunner Runner) {
  return std::exchange(OpenDocumentDialogRunner(), std::move(Runner));
}

// File names are compared exactly: on this system two names that differ in
// case are two files. Entry names are not case-sensitive.
TFractalForm* FindFractalFileWindow(const std::string& FileName) {
  return FirstFractalWindow([&](TFractalForm* Window) { return Window->GetFileName() == FileName; });
}

TFractalForm* FindParameterEntryWindow(const std::string& File, const std::string& Entry) {
  return FirstFractalWindow([&](TFractalForm* Window) {
    return Window->GetParFile() == File && SameText(Window->GetParEntry(), Entry);
  });
}

// The caller must have added the document's history item already, since both paths attach the
// window to the newest one. Each path opens exactly one update bracket, which the caller must
// close on failure too.
TFractalForm* GetFractalWindow() {
  TFileHistoryManager* History = GetFileHistoryManager();
  if (TFractalForm* Reused = FirstFractalWindow([](TFractalForm* Window) { return Window->GetReusable(); })) {
    Reused->GetFractal()->BeginUpdate();
    // The reused window's former item lets it go (an untitled one goes
    // altogether); the new item takes it.
    History->StoreFormState(Reused);
    History->RestoreFormState(Reused);
    // Cleared at once so that the next document does not take the same window: with two files
    // chosen and one reusable window, the first file goes into it and the second gets a new one.
    Reused->SetReusable(false);
    // The document read into it becomes its first state, as in a new
    // window.
    PostControlMessage(Reused, WM_FRACTALDOCUMENTOPENED, 0, 0);
    return Reused;
  }
  // A new window attaches itself to the newest item as it is made.
  TFractalForm* Window = NewFractalWindow("", "");
  Window->GetFractal()->BeginUpdate();
  return Window;
}

TFractalForm* NewFractal() {
  TFractalUIConfiguration* Settings = OpenDocumentFractalSettings();
  // Without settings, or with NewAction 0, the formula browser is used.
  if (Settings != nullptr && Settings->NewAction != 0) return OpenDefaultParameters();
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  std::string FileName, Entry;
  // A missing browser hook counts as a cancelled one. Both leave before the history is touched, so
  // no untitled item remains without a window.
  if (!Library.BrowseForReplacement || !Library.BrowseForReplacement(fiFormula, FileName, Entry, "", 0)) return nullptr;
  // Has to come before the window is made, because a new window attaches itself to the newest
  // item.
  GetFileHistoryManager()->AddUntitled();
  // Asks for a new window directly instead of through GetFractalWindow: a reusable window is left
  // alone, and there is no update bracket to close.
  TFractalForm* Window = NewFractalWindow(FileName, Entry);
  ShowDocumentWindow(Window);
  return Window;
}

TFractalForm* OpenFractalFile(const std::string& FileName) {
  if (TFractalForm* Open = FindFractalFileWindow(FileName); Open != nullptr) {
    // A revert reads the file as the window has it, outside a bracket (no
    // undo step); its failure is the caller's to report.
    if (AskRevert(FileName)) Open->GetFractal()->LoadFromFile(Open->GetFileName());
    ShowDocumentWindow(Open);
    return Open;
  }
  // Added before GetFractalWindow is called, which ties its window to the newest item.
  GetFileHistoryManager()->AddFile(FileName);
  TFractalForm* Window = GetFractalWindow();
  // A reused window is shown already; a new one shows once it holds the
  // document.
  const bool Made = !Window->GetVisible();
  TInteractiveFractal* Fractal = Window->GetFractal();
  // The inner try closes the update bracket and passes the exception on; the outer one turns it
  // into an alert. The bracket is therefore closed before a failed window is released.
  try {
    // The bracket closes with its caption also after a failure, so that
    // the window's undo history stays balanced.
    try {
      Fractal->LoadFromFile(FileName);
    } catch (...) {
      Fractal->EndUpdate("Open Fractal");
      throw;
    }
    Fractal->EndUpdate("Open Fractal");
    // Set only after a successful read, so FindFractalFileWindow does not take a window whose load
    // failed for one that shows this file.
    Window->SetFileName(FileName);
  } catch (const Exception& E) {
    if (Made) DiscardFailedWindow(Window);
    ShowOpenError(E);
    // A reused window goes on to be shown and answered, so a non-null answer does not prove that
    // the file was read.
    if (Made) return nullptr;
  }
  ShowDocumentWindow(Window);
  return Window;
}

TFractalForm* OpenParameterEntry(const std::string& File, const std::string& Entry, int32_t Flags) {
  TFileHistoryManager* History = GetFileHistoryManager();
  TFractalForm* Window = FindParameterEntryWindow(File, Entry);
  if (Window != nullptr) {
    // For entry Fern in a.par the question names the document as 'Fern' in 'a.par'.
    if (!AskRevert("'" + Entry + "' in '" + File + "'.")) {
      ShowDocumentWindow(Window);
      return Window;
    }
    // The window lets go of its old item before the new one is added and taken. BeginUpdate stands
    // in for the bracket GetFractalWindow opens in the other branch, so both arrive at the reading
    // with one bracket open.
    History->StoreFormState(Window);
    History->AddFile(File, Entry);
    Window->GetFractal()->BeginUpdate();
    History->RestoreFormState(Window);
  } else {
    History->AddFile(File, Entry);
    Window = GetFractalWindow();
  }
  const bool Made = !Window->GetVisible();
  TInteractiveFractal* Fractal = Window->GetFractal();
  try {
    try {
      // Stands outside the innermost try: if it raises, EndProgress is not called for a bracket
      // that never opened, but EndUpdate still runs.
      ProgressManager().BeginProgress("Opening parameter set");
      try {
        Window->ResetImageSettings();
        // Freed before the progress bracket closes: its load warnings are
        // part of the opening.
        std::unique_ptr<TInteractiveParReaderBase> Reader = GetInteractiveParReaderClass().CreateFromEntry(File, Entry);
        Fractal->ReadPar(*Reader, GetParameterLoadOptions(), &OpenParametersProgress, nullptr);
        // Has to follow ReadPar, because the shell's reader shows here the compile errors and
        // missing parameters collected while reading.
        Reader->HandleMissingFormulas();
      } catch (...) {
        ProgressManager().EndProgress();
        throw;
      }
      ProgressManager().EndProgress();
    } catch (...) {
      Fractal->EndUpdate("Open Parameters");
      throw;
    }
    Fractal->EndUpdate("Open Parameters");
    // Taken before an untitled name may replace the title, so the history item keeps the title the
    // document was read with.
    History->SetTitle(Fractal->GetTitle());
    if ((Flags & OpenParametersUntitled) != 0) {
      // Saving it asks for a file: the window keeps no parameter file.
      Fractal->SetTitle(MakeUntitledName("Fractal"));
    } else {
      Window->SetParFile(File);
      Window->SetParEntry(Entry);
    }
  } catch (const Exception& E) {
    if (Made) DiscardFailedWindow(Window);
    ShowOpenError(E);
    if (Made) return nullptr;
  }
  ShowDocumentWindow(Window);
  return Window;
}

TFractalForm* OpenParameters(const std::string& File, const std::string& Entry) {
  return OpenParameterEntry(File, Entry, 0);
}

TFractalForm* OpenDefaultParameters() {
  const TConfigManager* Config = GetConfigManager();
  const std::string File = Config != nullptr ? Config->GetFractal()->DefaultFile : "";
  const std::string Entry = Config != nullptr ? Config->GetFractal()->DefaultEntry : "";
  return OpenParameterEntry(File, Entry, OpenParametersUntitled);
}

void ExecuteStartupAction() {
  TUIConfigManager* Config = GetUIConfigManager();
  const TStartupAction Action = Config != nullptr ? Config->GetGeneralConfig()->StartupAction : saNothing;
  // Leaves before the fallback at the end, so this setting opens no browser window either.
  if (Action == saNothing) return;
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  TFractalForm* Window = nullptr;
  switch (Action) {
    case saSelectFormula:
      // NewFractal follows its own setting, so this action can also end in the default parameters.
      Window = NewFractal();
      break;
    case saSelectParameters: {
      std::string FileName, Entry;
      if (Library.BrowseForReplacement && Library.BrowseForReplacement(fiParameters, FileName, Entry, "", 0))
        Window = OpenParameters(FileName, Entry);
      break;
    }
    case saLoadParameters:
      Window = OpenDefaultParameters();
      // Lets the next document opened take this window through GetFractalWindow instead of opening
      // beside it.
      if (Window != nullptr) Window->SetReusable(true);
      break;
    default:
      break;
  }
  // Reached with a null Window after a cancelled browser, a failed load or an action without a
  // case.
  if (Window == nullptr && Library.NewBrowseWindow) Library.NewBrowseWindow();
}

bool UiOpenDocument::OpenDocument(const std::string& FileName) {
  // The extension keeps its dot, so b.par gives ".par". A name without one leaves Type null, skips
  // the loop and goes to the editor.
  const std::string Ext = std::filesystem::path(FileName).extension().string();
  const TFileType* Type = Ext.empty() ? nullptr : GetFileTypes().FindByExtension(Ext);
  // Goes from the file's own type towards its base types, and the first Id with a case decides: a
  // type based on fiParameters opens as parameters unless its own Id has a case.
  for (const TFileType* Each = Type; Each != nullptr; Each = Each->BaseType) {
    switch (Each->Id) {
      case fiFractal:
        // The answer is true even when the load failed, since OpenFractalFile has shown that error
        // itself. An exception from a confirmed revert passes through to the caller.
        OpenFractalFile(FileName);
        return true;
      case fiParameters:
      case fiGradient:
        if (!FormulaLibraryOperations().BrowseFileEntry) return false;
        // Hands on the Id that matched, which may be that of a base type, not of the file's own.
        FormulaLibraryOperations().BrowseFileEntry(Each->Id, FileName, "");
        return true;
      case fiRenderJob:
        try {
          GetRenderManager()->RestoreBackup(FileName);
        } catch (const Exception& E) {
          ShowOpenError(E);
          return false;
        }
        ShowRenderTool();
        return true;
      default:
        break;
    }
  }
  if (!FormulaLibraryOperations().OpenEditWindowChecked) return false;
  return FormulaLibraryOperations().OpenEditWindowChecked(FileName) != nullptr;
}

void ExecuteOpenDialog() {
  TConfigManager* Config = GetConfigManager();
  TUIConfigManager* UiConfig = GetUIConfigManager();
  TMainForm* Main = GetMainForm();
  std::unique_ptr<TOpenDialog> Own;
  TOpenDialog* Dialog = Main != nullptr ? Main->OpenDialog : nullptr;
  // Only this fallback dialog gets its options here; the main window's dialog keeps its own. Own
  // frees the fallback on return.
  if (Dialog == nullptr) {
    Own = std::make_unique<TOpenDialog>(nullptr);
    Own->SetOptions(Own->GetOptions() + TOpenOptions{ofAllowMultiSelect, ofFileMustExist});
    Dialog = Own.get();
  }
  // The main window's dialog lives on between runs, so the name left by the last one is cleared.
  Dialog->SetFileName("");
  Dialog->SetFilter(GetFileTypes().GetOpenFilter());
  if (UiConfig != nullptr) Dialog->SetFilterIndex(UiConfig->GetGeneralConfig()->OpenFormat);
  if (Config != nullptr) Dialog->SetInitialDir(Config->GetFolder()->GetFolder(foOpen));
  // Cancelling leaves the remembered format and folder as they were.
  if (!RunOpenDialog(*Dialog)) return;
  std::vector<std::string> Files;
  for (int32_t I = 0; I < Dialog->GetFiles().GetCount(); ++I) Files.push_back(Dialog->GetFiles().Get(I));
  // Covers a dialog that reports its choice only as the single file name.
  if (Files.empty() && !Dialog->GetFileName().empty()) Files.push_back(Dialog->GetFileName());
  if (UiConfig != nullptr) UiConfig->GetGeneralConfig()->OpenFormat = Dialog->GetFilterIndex();
  // The first file alone decides the folder: /a/b/c.par stores /a/b/.
  if (Config != nullptr && Config->GetFolder()->RememberOpenFolder && !Files.empty())
    Config->GetFolder()->SetFolder(foOpen, std::filesystem::path(Files.front()).parent_path().string() + "/");
  // The answers are ignored, so a file that nothing opened does not hold up those after it.
  for (const std::string& File : Files) UiOpenDocument::OpenDocument(File);
}

std::string ExecuteImageOpenDialog(const std::string& Title) {
  TConfigManager* Config = GetConfigManager();
  TOpenDialog Dialog(nullptr);
  Dialog.SetTitle(Title.empty() ? "Open Image" : Title);
  Dialog.SetFilter("Image files (*.bmp;*.png;*.jpg;*.jpeg)|*.bmp;*.png;*.jpg;*.jpeg|All files (*.*)|*.*");
  if (Config != nullptr) {
    const std::string& Import = Config->GetFolder()->ImageImportFolder;
    // The folder of the last import wins; the general image folder serves only until there is one.
    Dialog.SetInitialDir(!Import.empty() ? Import : Config->GetFolder()->GetFolder(foImage));
  }
  if (!RunOpenDialog(Dialog)) return "";
  const std::string FileName = Dialog.GetFileName();
  // Stored without a closing slash, unlike the open folder: /a/b/c.png gives /a/b.
  if (Config != nullptr)
    Config->GetFolder()->ImageImportFolder = std::filesystem::path(FileName).parent_path().string();
  return FileName;
}

void InstallDocumentCommands() {
  TShellCommands& Shell = ShellCommands();
  // The lambda drops the window that NewFractal answers.
  Shell.NewFractal = [] { NewFractal(); };
  Shell.ExecuteStartupAction = &ExecuteStartupAction;
  Shell.ExecuteOpenDialog = &ExecuteOpenDialog;
  Shell.OpenDocument = &UiOpenDocument::OpenDocument;
  // This and the history commands below ask for the manager at each call, so no pointer to it is
  // kept in the shell.
  Shell.RestoreFormState = [](TCustomForm* Window) { GetFileHistoryManager()->RestoreFormState(Window); };
  Shell.StoreFormState = [](TCustomForm* Window) { GetFileHistoryManager()->StoreFormState(Window); };
  Shell.FillRecentMenu = [](TMenuItem* Menu) { GetFileHistoryManager()->FillMenu(Menu); };
  Shell.AddHistoryListener = [](TCustomForm* Window, const std::function<void()>& Refill) {
    GetFileHistoryManager()->AddWindowListener(Window, Refill);
  };
  Shell.RemoveHistoryListener = [](TCustomForm* Window) { GetFileHistoryManager()->RemoveWindowListener(Window); };
}
