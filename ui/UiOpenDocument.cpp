#include "ui/UiOpenDocument.h"

#include <filesystem>

#include "controls/AdvDlgs.h"
#include "general/GenFileTypes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/Forms.h"
#include "render/FracRenderManager.h"
#include "ui/FormFractal.h"
#include "ui/UiFileHistory.h"
#include "ui/UiShellHooks.h"

namespace {

TShellPrompt& Prompt() {
  static TShellPrompt Instance;
  return Instance;
}

TFractalWindowMaker& WindowMaker() {
  static TFractalWindowMaker Instance;
  return Instance;
}

int32_t Ask(const std::string& Msg, TMsgDlgType Type, TMsgDlgButtons Buttons) {
  if (Prompt()) return Prompt()(Msg, Type, Buttons);
  return AdvMessageDlg(Msg, Type, Buttons, 0);
}

void ShowError(const std::string& Msg) { Ask(Msg, mtError, TMsgDlgButtons{mbOK}); }


template <class TVisit>
void ForEachFractalWindow(TVisit Visit) {
  if (Screen == nullptr) return;
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
    if (auto* Window = dynamic_cast<TFractalForm*>(Screen->GetForm(I)); Window != nullptr)
      if (Visit(Window)) return;
}

}  // namespace

TFileHistoryManager& FileHistory() {
  static TFileHistoryManager Instance;
  return Instance;
}

TShellPrompt SetShellPrompt(TShellPrompt Value) {
  TShellPrompt Former = std::move(Prompt());
  Prompt() = std::move(Value);
  return Former;
}

TFractalWindowMaker SetFractalWindowMaker(TFractalWindowMaker Maker) {
  TFractalWindowMaker Former = std::move(WindowMaker());
  WindowMaker() = std::move(Maker);
  return Former;
}

TFractalForm* FindFractalFileWindow(const std::string& FileName) {
  TFractalForm* Found = nullptr;
  ForEachFractalWindow([&](TFractalForm* Window) {
    if (!Window->GetFileName().empty() && SameText(Window->GetFileName(), FileName)) Found = Window;
    return Found != nullptr;
  });
  return Found;
}

TFractalForm* NewFractalWindow() {
  if (WindowMaker()) return WindowMaker()();
  return TFractalForm::Create(Application, "", "");
}

TFractalForm* FindParameterEntryWindow(const std::string& FileName, const std::string& EntryName) {
  TFractalForm* Found = nullptr;
  ForEachFractalWindow([&](TFractalForm* Window) {
    if (!Window->GetParFile().empty() && SameText(Window->GetParFile(), FileName) &&
        SameText(Window->GetParEntry(), EntryName))
      Found = Window;
    return Found != nullptr;
  });
  return Found;
}

TFractalForm* GetFractalWindow() {
  TFractalForm* Found = nullptr;
  ForEachFractalWindow([&](TFractalForm* Window) {
    if (Window->GetReusable()) Found = Window;
    return Found != nullptr;
  });
  if (Found != nullptr) {
    // The reused window's document is replaced: its untitled item goes, the
    // new item takes the window.
    FileHistory().StoreFormState(Found);
    FileHistory().RestoreFormState(Found);
    Found->SetReusable(false);
    return Found;
  }
  TFractalForm* Window = NewFractalWindow();
  FileHistory().RestoreFormState(Window);
  return Window;
}

TFractalForm* OpenFractalFile(const std::string& FileName) {
  if (TFractalForm* Open = FindFractalFileWindow(FileName); Open != nullptr) {
    const std::string Question = "This document is already open:\r" + std::filesystem::path(Open->GetFileName()).filename().string() +
                                 "\r\rDo you want to revert to the previously saved version?";
    // A revert reads the file as the window has it; its failure is the
    // caller's to report.
    if (Ask(Question, mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) == mrYes)
      Open->GetFractal()->LoadFromFile(Open->GetFileName());
    return Open;
  }
  FileHistory().AddFile(FileName);
  TFractalForm* Window = GetFractalWindow();
  TInteractiveFractal* Fractal = Window->GetFractal();
  // The bracket closes with its caption also after a failure, so that the
  // window's undo history stays balanced.
  Fractal->BeginUpdate();
  try {
    Fractal->LoadFromFile(FileName);
  } catch (const Exception& E) {
    Fractal->EndUpdate("Open Fractal");
    ShowError(E.GetMessage());
    return Window;
  }
  Fractal->EndUpdate("Open Fractal");
  Window->SetFileName(FileName);
  return Window;
}

bool UiOpenDocument::OpenDocument(const std::string& FileName) {
  const std::string Ext = std::filesystem::path(FileName).extension().string();
  const TFileType* Type = Ext.empty() ? nullptr : GetFileTypes().FindByExtension(Ext);
  for (const TFileType* Each = Type; Each != nullptr; Each = Each->BaseType) {
    switch (Each->Id) {
      case fiFractal:
        OpenFractalFile(FileName);
        return true;
      case fiParameters:
      case fiGradient:
        if (!FormulaLibraryOperations().BrowseFileEntry) return false;
        FormulaLibraryOperations().BrowseFileEntry(Each->Id, FileName, "");
        return true;
      case fiRenderJob:
        try {
          GetRenderManager()->RestoreBackup(FileName);
        } catch (const Exception& E) {
          ShowError(E.GetMessage());
          return false;
        }
        return true;
      default:
        break;
    }
  }
  if (!FormulaLibraryOperations().OpenEditWindowChecked) return false;
  return FormulaLibraryOperations().OpenEditWindowChecked(FileName) != nullptr;
}

void InstallDocumentCommands() {
  TShellCommands& Shell = ShellCommands();
  Shell.OpenDocument = &UiOpenDocument::OpenDocument;
  Shell.RestoreFormState = [](TCustomForm* Window) { FileHistory().RestoreFormState(Window); };
  Shell.StoreFormState = [](TCustomForm* Window) { FileHistory().StoreFormState(Window); };
}
