/*
 * Shows the dialog for a formula or plug-in that could not be found and searches the configured
 * folders for files that hold the wanted entry. FormCreate sets the texts and posts a message, on
 * which WndProc starts Search; the list then fills while the user can already answer. On closing,
 * FormCloseQuery turns the checked button into an action, which ShowMissingFormulaDialog returns,
 * along with the file's name when a row was chosen. The folder walk knows nothing of the window
 * and works through two callbacks.
 */
#include "ui/FormMissingFormula.h"

#include <algorithm>
#include <memory>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvDlgs.h"
#include "entries/CompEntriesCollections.h"
#include "entries/CompEntriesManager.h"
#include "general/CommonClassesFiles.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/FileSearch.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Messages.h"
#include "ui/FormUpdateFormulas.h"
#include "ui/UiSetup.h"

namespace {

// Posted by FormCreate to the dialog's own window: the search starts once
// the dialog shows.
constexpr uint32_t WM_SEARCHMISSING = WM_APP + 0;

// Both kinds of slash count, whichever comes last: "Sets/Old\demo.kxm" gives "demo.kxm". A name
// that ends in a slash gives an empty string.
std::string WithoutFolder(const std::string& FileName) {
  const size_t Slash = FileName.find_last_of("/\\");
  return Slash == std::string::npos ? FileName : FileName.substr(Slash + 1);
}

// From the last "." of the name on, with the dot; empty without one.
std::string FileExtension(const std::string& FileName) {
  // The folder is cut off first, so that a dot in a folder's name is not taken for an extension:
  // "v1.2/readme" has none, while "v1.2/a.b.kxm" gives ".kxm".
  const std::string Name = WithoutFolder(FileName);
  const size_t Dot = Name.find_last_of('.');
  return Dot == std::string::npos ? std::string() : Name.substr(Dot);
}

bool HoldsEntry(const std::string& FileName, const std::string& EntryName, TEntryKind Kind) {
  try {
    TEntryFileHandle File = FileManager()->OpenFile(FileName, efOpenExisting);
    if (!File) return false;
    // Declared after File, so the lock is given up before the file handle goes.
    TEntryReadGuard Lock(*File);
    return File->IndexOfEntryKind(EntryName, Kind) >= 0;
  } catch (const Exception&) {
    // A file that cannot be read holds nothing to offer.
    return false;
  }
}

// False once KeepGoing said stop.
bool SearchFolder(const std::string& Folder, const TFileType& Type, const std::string& EntryName, TEntryKind Kind,
                  const std::function<void(const std::string&)>& Found, const std::function<bool()>& KeepGoing) {
  // The subfolders are collected first and walked after the enumerator's scope has ended, so a
  // deep tree does not keep one listing open per level. They come before the folder's own files.
  std::vector<std::string> SubFolders;
  {
    TFileEnumerator Enumerator(AddPathDelimiter(Folder) + "*", faAnyFile);
    while (Enumerator.Next())
      // A linked folder may lead back up the tree: the walk would not end.
      if (Enumerator.IsSubFolder() && !Enumerator.HasAttribute(faSymLink))
        SubFolders.push_back(Enumerator.GetPath());
  }
  // Sorting makes the order of the matches independent of the order in which the file system lists
  // the names.
  std::sort(SubFolders.begin(), SubFolders.end());
  for (const std::string& Sub : SubFolders)
    if (!SearchFolder(Sub, Type, EntryName, Kind, Found, KeepGoing)) return false;
  // Asked once per folder even when no file fits, so that a long walk through folders without
  // matches can still be stopped.
  if (!KeepGoing()) return false;
  // Extensions are compared without case (a file written as "NAME.KXM"
  // elsewhere), so the folder is listed once and sorted out by extension.
  std::vector<std::string> Files;
  {
    TFileEnumerator Enumerator(AddPathDelimiter(Folder) + "*", faAnyFile);
    while (Enumerator.Next())
      if (!Enumerator.IsSubFolder() && Type.HasExtension(FileExtension(Enumerator.GetName())))
        Files.push_back(Enumerator.GetPath());
  }
  std::sort(Files.begin(), Files.end());
  // The type's order of extensions comes before the names: with extensions X and Y, "b.X" is tried
  // before "a.Y".
  for (const TFileExtension* Extension : Type.Extensions)
    for (const std::string& File : Files) {
      if (!SameText(FileExtension(File), Extension->Extension)) continue;
      if (HoldsEntry(File, EntryName, Kind)) Found(File);
      // Asked after each file that was opened, as opening is the slow step. The false result
      // passes up through all levels and ends the whole search.
      if (!KeepGoing()) return false;
    }
  return true;
}

// The value comes from the settings and may be out of range: 9 becomes mfCancel (4) and -1 becomes
// mfUseSelected (0). FormCreate uses the result as an array index, so it has to lie within these
// bounds.
TMissingFormulaAction ClampAction(int32_t Value) {
  return static_cast<TMissingFormulaAction>(std::clamp<int32_t>(Value, mfUseSelected, mfCancel));
}

}  // namespace

// Replaces the form definition's texts when a plug-in is missing. The "try again" button has no
// entry because its caption stays the same.
const TMissingFormulaTexts MissingPlugInTexts = {
    "Missing Plug-In", "&Use the plug-in selected in the list above", "&Look for the plug-in on your computer",
    "&Download the plug-in from the online formula library", "Plug-In"};

std::string MissingFormulaMessage(const std::string& FileName, const std::string& EntryName, bool IsPlugIn) {
  return Format("Korvexalinth was unable to find %s.",
                {DescribeEntry(WithoutFolder(FileName), EntryName, IsPlugIn ? ekClass : ekEntry, edaNormalUser)});
}

void SearchMissingEntry(const TStringList& Folders, const TFileType& Type, const std::string& EntryName,
                        TEntryKind Kind, const std::function<void(const std::string& FileName)>& Found,
                        const std::function<bool()>& KeepGoing) {
  // Folders are searched in list order, and a stop in one of them also skips those that follow.
  for (int32_t I = 0; I < Folders.GetCount(); ++I) {
    if (!KeepGoing()) return;
    if (Folders[I].empty()) continue;
    if (!SearchFolder(Folders[I], Type, EntryName, Kind, Found, KeepGoing)) return;
  }
}

// The button counts only after OK, so cancelling is never refused. OK with no button checked gives
// mfTryAgain, and HasRow matters only for the first choice. When Refused is set, the returned
// mfCancel is no answer and must be ignored.
TMissingFormulaAction MissingFormulaCloseAction(int32_t ModalResult, bool UseSelected, bool Browse, bool Download,
                                                bool HasRow, bool& Refused) {
  Refused = false;
  if (ModalResult != mrOk) return mfCancel;
  if (!UseSelected) return Browse ? mfBrowse : Download ? mfDownload : mfTryAgain;
  if (HasRow) return mfUseSelected;
  Refused = true;
  return mfCancel;
}

TMissingFormulaForm::TMissingFormulaForm(TComponent* Owner, const std::string& FileName, const std::string& EntryName)
    : TAdvResizableDialog(Owner), FEntryName(EntryName), FFileName(FileName) {}

// Lets FormDestroy save the settings while the components still exist, since Serialize reads the
// list's columns.
TMissingFormulaForm::~TMissingFormulaForm() { BeforeDestruction(); }

// The same calls serve reading and writing: each passes the current value and takes the result
// back.
void TMissingFormulaForm::Serialize(TSettingSerializer* S) {
  TListColumns& Columns = List->GetColumns();
  if (Columns.GetCount() >= 2) {
    // At first the file column takes what the entry names leave.
    Columns[0]->SetWidth(S->SerializePixels("FormulaWidth", Columns[0]->GetWidth(), 100));
    Columns[1]->SetWidth(S->SerializePixels("FileWidth", Columns[1]->GetWidth(), 200));
  }
  FLastAction = ClampAction(S->SerializeInteger("Action", FLastAction, mfUseSelected));
}

void TMissingFormulaForm::FormCreate(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  // A remembered Cancel (4) checks none: OK then tries again.
  TAdvRadioButton* const Radios[] = {UseSelectedRadio, BrowseRadio, DownloadRadio, TryAgainRadio};
  if (FLastAction < mfCancel) {
    Radios[FLastAction]->SetChecked(true);
  } else {
    // The file's group starts with one button on.
    for (TAdvRadioButton* Radio : Radios) Radio->SetChecked(false);
  }

  // The type comes from the missing file's extension. An unknown extension gives nullptr, and then
  // no search is started.
  FFileType = GetFileTypes().FindByExtension(FileExtension(FFileName));
  FIsPlugIn = IsPlugInFileType(FFileType);
  MessageLabel->SetCaption(MissingFormulaMessage(FFileName, FEntryName, FIsPlugIn));
  if (FIsPlugIn) {
    const TMissingFormulaTexts& T = MissingPlugInTexts;
    SetCaption(T.Caption);
    UseSelectedRadio->SetCaption(T.UseSelected);
    BrowseRadio->SetCaption(T.Browse);
    DownloadRadio->SetCaption(T.Download);
    if (List->GetColumns().GetCount() > 0) List->GetColumns()[0]->SetCaption(T.FirstColumn);
  }
  if (FFileType != nullptr) {
    // A message can be posted only to a window that has a handle, so one is made here if need be.
    if (!HandleAllocated()) HandleNeeded();
    // Without a window server the search waits for an explicit call.
    if (HandleAllocated()) PostMessageRecord(GetHandle(), WM_SEARCHMISSING, 0, 0);
  }
}

void TMissingFormulaForm::FormDestroy(TObject*) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->SaveForm(this);
}

void TMissingFormulaForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_SEARCHMISSING) {
    Search();
    return;
  }
  TAdvResizableDialog::WndProc(Message);
}

void TMissingFormulaForm::Search() {
  if (FFileType == nullptr || FSearched) return;
  // Set before the walk starts: KeepGoing processes messages, and a second search message arriving
  // then must not start another walk.
  FSearched = true;
  // A copy, so the walk keeps its list even if the search paths change while messages are
  // processed.
  TStringList Folders;
  if (TConfigManager* Manager = GetConfigManager()) Folders.Assign(Manager->GetFolder()->GetSearchPaths());
  const TEntryKind Kind = FIsPlugIn ? ekClass : ekEntry;
  const auto Found = [this](const std::string& File) {
    TListItem* Item = List->GetItems().Add();
    Item->SetCaption(FEntryName);
    // The path is stored in its display form; FormCloseQuery turns it back with DisplayToPath.
    Item->GetSubItems().Add(PathToDisplay(File));
    Item->Update();
    // The first match is selected at once, so that OK with "use selected" has a row to work with.
    // Later matches leave the selection alone.
    if (List->GetItems().GetCount() == 1) {
      List->SetSelected(Item);
      Item->MakeVisible(false);
    }
  };
  // The user may answer while the search runs; an answer ends it.
  const auto KeepGoing = [this] {
    if (Application != nullptr) Application->ProcessMessages();
    return GetModalResult() == mrNone;
  };
  SearchMissingEntry(Folders, *FFileType, FEntryName, Kind, Found, KeepGoing);
  // The user has already answered, so the status text is no longer of interest.
  if (GetModalResult() != mrNone) return;
  StatusLabel->SetCaption(List->GetItems().GetCount() == 0 ? "No matches were found."
                                                           : "The following possible matches were found:");
}

void TMissingFormulaForm::FormCloseQuery(TObject*, bool& CanClose) {
  bool Refused = false;
  const TMissingFormulaAction Action =
      MissingFormulaCloseAction(GetModalResult(), UseSelectedRadio->GetChecked(), BrowseRadio->GetChecked(),
                                DownloadRadio->GetChecked(), List->GetSelected() != nullptr, Refused);
  if (Refused) {
    AdvMessageDlg("Please select a file from the list, or choose another option \r\nif there are no files in the list.",
                  mtWarning, TMsgDlgButtons{mbOK}, 0);
    CanClose = false;
    return;
  }
  FAction = Action;
  // Cancel is not remembered in FLastAction, so the next dialog starts with the last real choice.
  if (Action == mfCancel) return;
  // A selected row is certain here, because the case without one was refused above.
  if (Action == mfUseSelected) FFileName = DisplayToPath(List->GetSelected()->GetSubItems()[0]);
  FLastAction = Action;
}

// FileName is changed only for mfUseSelected; with any other action the caller keeps the name it
// passed. The form has no owner and is freed here on every path, even if ShowModal throws.
TMissingFormulaAction ShowMissingFormulaDialog(std::string& FileName, const std::string& EntryName) {
  std::unique_ptr<TMissingFormulaForm> Form(CreateForm<TMissingFormulaForm>(nullptr, FileName, EntryName));
  Form->ShowModal();
  if (Form->GetAction() == mfUseSelected) FileName = Form->GetFileName();
  return Form->GetAction();
}

// Has to run before the main window's UpdateCommandItems, which enables the formula update item
// only when ShowUpdateFormulas is set.
void InstallFormulaDialogs() {
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  Library.ShowMissingFormula = [](std::string& FileName, std::string& EntryName) -> int32_t {
    return ShowMissingFormulaDialog(FileName, EntryName);
  };
  Library.ShowUpdateFormulas = [](TComponent* Owner, const std::string& SingleFile) {
    ShowUpdateFormulasDialog(Owner, SingleFile);
  };
}
