// The browser as a modal dialog: picking an entry (open) and choosing where
// to save parameters or a gradient (save), with their entry points.

#include "ui/FormBrowse.h"

#include <memory>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "entries/CompEntries.h"
#include "general/GenFileTypes.h"
#include "general/GenUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/FormBrowseActions.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// Null when there is no configuration manager, so callers test the result before each use and then
// do without a remembered file.
TBrowserUIConfiguration* ModalBrowserConfig() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetBrowserConfig() : nullptr;
}

const TFileType* ModalFileType(TFileTypeId Id) { return GetFileTypes().GetFileType(Id); }

}  // namespace

// --- inputs -------------------------------------------------------------------------------

void TBrowseForm::SetTitle(const std::string& Title) {
  // The early return leaves the input's text and caret alone when the title is already the
  // selected one.
  if (Title == FSelectedTitle) return;
  FSelectedTitle = Title;
  if (TitleInput != nullptr) TitleInput->SetText(Title);
}

void TBrowseForm::FileInputChange(TObject* /*Sender*/) {
  if (TitleInput != nullptr) FSelectedTitle = TitleInput->GetText();
  // The button reads "Save" only when both a title and a file name are typed. With the title
  // "Dawn" and an empty file name it reads "Open".
  const bool Both =
      TitleInput != nullptr && FileNameInput != nullptr && !TitleInput->GetText().empty() && !FileNameInput->GetText().empty();
  if (SaveOkButton != nullptr) SaveOkButton->SetCaption(Both ? "Save" : "Open");
}

void TBrowseForm::UpdateModalControls() {
  if (FModalStyle == bmModeless) return;
  const std::string Description = FFileTypeFilter != nullptr ? FFileTypeFilter->GetDescription() : std::string();
  SetCaption((FModalStyle == bmOpen ? "Select " : "Save ") + Description);
  if (FModalStyle != bmSave) return;
  // Without a filter the type counts as fiAlpha, which is neither parameters nor gradient, so all
  // three check boxes are hidden.
  const TFileTypeId Id = FFileTypeFilter != nullptr ? FFileTypeFilter->Id : fiAlpha;
  if (SaveFormulasCheck != nullptr) SaveFormulasCheck->SetVisible(Id == fiParameters);
  if (SaveColorCheck != nullptr) SaveColorCheck->SetVisible(Id == fiGradient);
  if (SaveOpacityCheck != nullptr) SaveOpacityCheck->SetVisible(Id == fiGradient);
}

// --- accepting ------------------------------------------------------------------------------

bool TBrowseForm::SaveAccept() {
  // Gathers what the dialog shows into a plain structure, lets BrowseSaveAccept judge it, and
  // copies the outcome back. ModalAccept closes the dialog only when this returns true.
  TBrowseSaveInput Input;
  Input.FileType = FFileTypeFilter;
  Input.Location = FLocation;
  Input.FileNameText = FileNameInput != nullptr ? FileNameInput->GetText() : std::string();
  Input.TitleText = TitleInput != nullptr ? TitleInput->GetText() : FSelectedTitle;
  // A missing check box counts as off for the formulas but as on for color and opacity, so a form
  // without those two boxes still saves both.
  Input.SaveFormulasChecked = SaveFormulasCheck != nullptr && SaveFormulasCheck->GetChecked();
  Input.SaveColorChecked = SaveColorCheck == nullptr || SaveColorCheck->GetChecked();
  Input.SaveOpacityChecked = SaveOpacityCheck == nullptr || SaveOpacityCheck->GetChecked();
  const TBrowseSaveResult Result = BrowseSaveAccept(Input);
  // On refusal the stored choice keeps its old values; only the focus moves to the input that
  // needs attention, and the dialog stays open.
  if (!Result.Accepted) {
    TWinControl* Focus = Result.Focus == sfFileName  ? static_cast<TWinControl*>(FileNameInput)
                         : Result.Focus == sfTitle   ? static_cast<TWinControl*>(TitleInput)
                         : Result.Focus == sfSaveColor ? static_cast<TWinControl*>(SaveColorCheck)
                                                       : nullptr;
    if (Focus != nullptr && Focus->CanFocus()) Focus->SetFocus();
    return false;
  }
  // The entry points read these fields through the getters after ShowModal has returned, so they
  // have to be complete before the modal result is set.
  FSelectedFileName = Result.FileName;
  FSelectedEntryName = Result.EntryName;
  FSelectedTitle = Result.Title;
  FReplaceTitle = Result.ReplaceTitle;
  FSaveFormulas = Result.SaveFormulas;
  FSaveColor = Result.SaveColor;
  FSaveOpacity = Result.SaveOpacity;
  return true;
}

// The result tells whether the action was dealt with here, not whether the dialog closes. False
// leaves it to the caller, as for a modeless browser or a row in a folder listing.
bool TBrowseForm::ModalAccept() {
  if (FModalStyle == bmModeless) return false;
  const int32_t Row = List != nullptr ? List->GetItemIndex() : -1;
  if (Row >= 0 && EntryListing()) {
    // A refused save also returns true: SaveAccept has already moved the focus, and the caller has
    // nothing more to do with the row.
    if (FModalStyle == bmOpen || SaveAccept()) SetModalResult(mrOk);
    return true;
  }
  // Past this point no row is current and the browser is saving, so only the typed file name can
  // decide what happens.
  if (Row >= 0 || FModalStyle != bmSave) return false;
  std::string Folder;
  // The typed text may lead to a folder instead of a file. Then Folder receives it and the browser
  // goes there without accepting anything.
  switch (BrowseSaveTypedName(FLocation, FileNameInput != nullptr ? FileNameInput->GetText() : "", Folder)) {
    case stNavigate:
      Navigate(Folder);
      return true;
    case stClickFirst:
      if (FileNameInput != nullptr && FileNameInput->CanFocus()) FileNameInput->SetFocus();
      return true;
    case stSave:
      break;
  }
  if (SaveAccept()) SetModalResult(mrOk);
  return true;
}

// --- entry points -------------------------------------------------------------------------------

bool BrowseForReplacement(const TFileType* FileType, std::string& FileName, std::string& EntryName,
                          const std::string& BaseClass, bool Replacement, std::shared_ptr<IPreviewContext> Context) {
  TBrowserUIConfiguration* Config = ModalBrowserConfig();
  const bool NoFile = FileName.empty();
  // An empty file name starts the browser at the file remembered for this type; without a
  // configuration the start stays empty.
  const std::string Start = NoFile && Config != nullptr ? Config->GetLastFileName(FileType) : FileName;
  std::unique_ptr<TBrowseForm> Form(
      CreateForm<TBrowseForm>(Application, bmOpen, Start, FileType, BaseClass, std::move(Context)));
  // The entry name belongs to the caller's file, so it is not looked for in the remembered one.
  if (!NoFile) Form->SelectEntryByName(EntryName);
  if (Replacement)
    Form->SetCaption(Format("Select replacement for %s",
                            {DescribeEntry(FileName, EntryName, IsPlugInFileType(FileType) ? ekClass : ekEntry,
                                           edaNormalUser)}));
  // On cancel the caller's strings are still untouched, as they are written only below. The form
  // is destroyed on every return.
  if (Form->ShowModal() != mrOk) return false;
  FileName = Form->GetSelectedFileName();
  EntryName = Form->GetSelectedEntryName();
  // Only a browse that started from the remembered file moves it on.
  if (NoFile && Config != nullptr) Config->SetLastFileName(FileType, FileName);
  return true;
}

namespace {

// The Save mode of both entry points: true when accepted, the form then
// holding the choice.
std::unique_ptr<TBrowseForm> ModalRunSaveBrowser(const TFileType* Type, const std::string& FileName,
                                            const std::string& EntryName, const std::string& Title) {
  // The caller owns the returned form and must read the choice before letting it go. Null means
  // the dialog was cancelled.
  std::unique_ptr<TBrowseForm> Form(CreateForm<TBrowseForm>(Application, bmSave, FileName, Type));
  // A name that is not in the list is kept as the selected entry all the same. The title is set
  // after it, so the caller's title is what the dialog starts with.
  Form->SelectEntryByName(EntryName);
  Form->SetTitle(Title);
  if (Form->ShowModal() != mrOk) return nullptr;
  return Form;
}

}  // namespace

bool BrowseForSave(std::string& FileName, std::string& EntryName, std::string& Title, bool& SaveFormulas,
                   std::string& ReplaceTitle) {
  const TFileType* Type = ModalFileType(fiParameters);
  TBrowserUIConfiguration* Config = ModalBrowserConfig();
  // Only the starting place comes from the remembered file; unlike BrowseForReplacement, this does
  // not store the chosen file afterwards.
  const std::string Start = FileName.empty() && Config != nullptr ? Config->GetLastFileName(Type) : FileName;
  std::unique_ptr<TBrowseForm> Form = ModalRunSaveBrowser(Type, Start, EntryName, Title);
  // The five reference parameters change together or not at all.
  if (Form == nullptr) return false;
  FileName = Form->GetSelectedFileName();
  EntryName = Form->GetSelectedEntryName();
  Title = Form->GetSelectedTitle();
  SaveFormulas = Form->GetSaveFormulas();
  ReplaceTitle = Form->GetReplaceTitle();
  return true;
}

bool BrowseForSaveGradient(std::string& FileName, std::string& EntryName, std::string& Title, bool& SaveColor,
                           bool& SaveOpacity, std::string& ReplaceTitle) {
  // The file name goes in as it is, even when empty; the remembered file is not consulted here.
  std::unique_ptr<TBrowseForm> Form = ModalRunSaveBrowser(ModalFileType(fiGradient), FileName, EntryName, Title);
  if (Form == nullptr) return false;
  FileName = Form->GetSelectedFileName();
  EntryName = Form->GetSelectedEntryName();
  Title = Form->GetSelectedTitle();
  SaveColor = Form->GetSaveColor();
  SaveOpacity = Form->GetSaveOpacity();
  ReplaceTitle = Form->GetReplaceTitle();
  return true;
}

void RegisterModalBrowserOperations() {
  // The table is held by reference, so the assignments below fill the shared one that other code
  // calls through. They must be made before anyone opens a browser that way.
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  Library.BrowseForReplacement = [](TFileTypeId Type, std::string& FileName, std::string& Entry,
                                    const std::string& ClassName, int32_t Flags) {
    // Flags bit 0: the caption names the entry to replace.
    return BrowseForReplacement(ModalFileType(Type), FileName, Entry, ClassName, (Flags & 1) != 0);
  };
  // The caller hands over the type itself instead of its identifier. No base class narrows the
  // choice, and the caption names no entry to replace.
  Library.BrowseWithPreview = [](const TFileType* Type, std::string& FileName, std::string& Entry,
                                 std::shared_ptr<IPreviewContext> Context) {
    return BrowseForReplacement(Type, FileName, Entry, "", false, std::move(Context));
  };
  Library.BrowseForSaveParameters = [](std::string& FileName, std::string& Entry, std::string& Title,
                                       bool& IncludeFormulas, std::string& ReplaceTitle) {
    return BrowseForSave(FileName, Entry, Title, IncludeFormulas, ReplaceTitle);
  };
  Library.BrowseForSaveEntry = [](std::string& FileName, std::string& Entry, std::string& Title, bool& SaveColors,
                                  bool& SaveOpacity, std::string& ReplaceTitle) {
    return BrowseForSaveGradient(FileName, Entry, Title, SaveColors, SaveOpacity, ReplaceTitle);
  };
}
