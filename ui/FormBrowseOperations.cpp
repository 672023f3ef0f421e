// The browser's file and entry operations: delete, rename, new files and
// folders, renders, opening as text, and the pop-up menu's preparation.
// The rules themselves are in FormBrowseActions; this binds them to the
// tree, the list and the menus.

#include "ui/FormBrowse.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "controls/AdvCtrlsLists.h"
#include "entries/CompEntriesManager.h"
#include "general/GenFileTypes.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Menus.h"
#include "ui/FormBrowseActions.h"
#include "ui/FormRender.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// Renames without ever replacing what Dest names (the run-time library's
// rename refuses an existing target; POSIX rename would overwrite it). A
// failure is silent: the refill that follows shows the old name.
void OperationsRenameNoReplace(const std::string& Source, const std::string& Dest) {
  ::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Dest.c_str(), RENAME_NOREPLACE);
}

// Keeps the slash, so a name can be appended directly: "/a/old.kpr" gives "/a/". A path without a
// slash gives an empty string.
std::string OperationsFolderOf(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

// Takes the two heap copies a rename message carries.
struct TOperationsRenameTexts {
  // Takes ownership of both strings, so it may be built only once for a message, and only for one
  // that PostRename sent. They are freed when the handler ends.
  explicit TOperationsRenameTexts(const TMessage& Message)
      : Old(reinterpret_cast<std::string*>(Message.WParam)), New(reinterpret_cast<std::string*>(Message.LParam)) {}
  std::unique_ptr<std::string> Old;
  std::unique_ptr<std::string> New;
};

}  // namespace

// --- helpers of the operations, clipboard and drag sections ---------------------

bool TBrowseForm::TreeFocused() const { return Tree != nullptr && Tree->Focused(); }

bool TBrowseForm::EntryListing() const {
  return FListStyle == lsParameters || FListStyle == lsGradient || FListStyle == lsFormula;
}

std::vector<int32_t> TBrowseForm::SelectedRows() const {
  std::vector<int32_t> Rows;
  // Rows come out in ascending order, on which DeleteSelection relies when it takes the front one
  // as the first deleted. The count is tested first to spare asking for the state of every row.
  if (List == nullptr || FListModel == nullptr || List->GetSelCount() == 0) return Rows;
  const int32_t Count = FListModel->GetCount();
  for (int32_t I = 0; I < Count; ++I)
    if (List->IsItemStateOn(I, isSelected)) Rows.push_back(I);
  return Rows;
}

std::string TBrowseForm::RowCaption(int32_t Row) const { return FListModel->GetItem(Row)->Caption; }

// The identifier stands in the first subitem. A row without subitems gives an empty string.
std::string TBrowseForm::RowIdentifier(int32_t Row) const {
  const TVirtualListItem* Item = FListModel->GetItem(Row);
  return Item->SubItems != nullptr && Item->SubItems->GetCount() > 0 ? Item->SubItems->Get(0) : std::string();
}

void TBrowseForm::EditSelectedRow() {
  if (List != nullptr && List->GetItemIndex() >= 0) List->EditCaption(List->GetItemIndex());
}

// --- deleting ----------------------------------------------------------------------

void TBrowseForm::DeleteSelection(TTreeNode* Node) {
  // The focus decides what is deleted: the tree's node, or else the selected rows of the list.
  // Node matters only for the tree, and null there means the selected one.
  if (TreeFocused()) {
    if (Node == nullptr) Node = Tree->GetSelected();
    if (Node == nullptr || !IsEditableKind(Node->GetImageIndex())) return;
    const std::string Path = WithoutTrailingSlash(NodePath(Node));
    const bool Delete = ConfirmDelete(DeleteItemText(LastPathComponent(Path), Node->GetImageIndex() == bkFolder));
    // Announced after No as well, and after a failure: the browsers show
    // the disk as it is.
    try {
      if (Delete) DeletePath(Path);
    } catch (...) {
      FileManager()->FileChanged(Path);
      throw;
    }
    FileManager()->FileChanged(Path);
    return;
  }
  if (FListStyle != lsFolder && !EntryListing()) return;
  const std::vector<int32_t> Rows = SelectedRows();
  if (Rows.empty()) return;
  std::vector<std::string> Captions;
  // The captions are copied before the question is asked and before anything is deleted, since the
  // rows change with the refill.
  for (int32_t Row : Rows) Captions.push_back(RowCaption(Row));
  if (!ConfirmDelete(DeleteItemsText(Captions))) return;
  int32_t First = Rows.front();
  if (FListStyle == lsFolder) {
    // A copy, so the folder deleted from and the folder announced are the same even if FLocation
    // changes meanwhile.
    const std::string Location = FLocation;
    try {
      // A caption that is not a plain file name is passed over, so the joined path stays an item
      // of this folder.
      for (const std::string& Caption : Captions)
        if (IsPlainFileName(Caption)) DeletePath(JoinBrowsePath(Location, Caption));
    } catch (...) {
      FileManager()->FileChanged(Location);
      throw;
    }
    FileManager()->FileChanged(Location);
  } else {
    // Identifiers are used instead of row numbers, because the list is sorted in its own way and
    // each deletion shifts the entries behind it. The index is therefore looked up anew for each
    // one.
    std::vector<std::string> Identifiers;
    for (int32_t Row : Rows) Identifiers.push_back(RowIdentifier(Row));
    // Holds the announcements together, so several deleted entries do not each refill the list.
    // Both ways out call EndUpdate, or the browsers would stop following changes.
    FileManager()->BeginUpdate();
    try {
      TEntryFileHandle File = FileManager()->OpenFile(FCurrentFileName, efOpenExisting);
      // Declared after the handle, so the lock is released before the handle goes. Both are gone
      // by the time EndUpdate runs.
      std::lock_guard Guard(*File);
      for (const std::string& Identifier : Identifiers)
        if (const int32_t Index = File->IndexOfEntry(Identifier); Index >= 0) File->DeleteEntry(Index);
    } catch (...) {
      FileManager()->EndUpdate();
      throw;
    }
    FileManager()->EndUpdate();
  }
  // The list was refilled by the announcement: the row that followed the
  // first deleted one now stands at its index.
  First = std::min(First, FListModel != nullptr ? FListModel->GetCount() - 1 : -1);
  if (First < 0)
    ShowLocationPreview();
  else
    PostControlMessage(this, WM_BROWSESELECTITEM, static_cast<WPARAM>(First), 0);
}

bool TBrowseForm::ConfirmDelete(const std::string& What) { return ConfirmBrowseDelete(What); }

// --- renaming ----------------------------------------------------------------------

void TBrowseForm::BeginRename(TTreeNode* Node) {
  // As in deleting, the focus chooses between tree and list. Here the list must have the focus
  // itself, so with the focus elsewhere nothing happens.
  if (TreeFocused()) {
    if (Node == nullptr) Node = Tree->GetSelected();
    if (Node != nullptr) Node->EditText();
    return;
  }
  if (List == nullptr || !List->Focused()) return;
  if (FViewStyle != bvReport)
    ShellAlert("Renaming items is only supported in Details view. Click Details on the View menu to switch to "
               "Details view.",
               mtInformation, TMsgDlgButtons{mbOK}, {});
  EditSelectedRow();
}

void TBrowseForm::TreeEditing(TObject* /*Sender*/, TTreeNode* Node, bool& AllowEdit) {
  // Only nodes of an editable kind may be renamed; the same test guards the deletion of a node.
  AllowEdit = Node != nullptr && IsEditableKind(Node->GetImageIndex());
}

void TBrowseForm::ListEditing(TObject* /*Sender*/, TListItem* /*Item*/, bool& AllowEdit) {
  // Rows of a folder can be edited at any time, entries only in a file of known type that is
  // neither a fractal file nor a map palette.
  AllowEdit = FListStyle == lsFolder ||
              (EntryListing() && FCurrentFileType != nullptr && FCurrentFileType->Id != fiFractal &&
               FCurrentFileType->Id != fiMapPalette);
}

void TBrowseForm::PostRename(uint32_t Msg, const std::string& Old, const std::string& New) {
  // The message is handled after the caller has returned, when the references may no longer be
  // valid, so it carries heap copies. If posting fails, the two pointers free them here.
  auto OldCopy = std::make_unique<std::string>(Old);
  auto NewCopy = std::make_unique<std::string>(New);
  // Handed over only when posted; the handler frees them.
  if (PostControlMessage(this, Msg, reinterpret_cast<WPARAM>(OldCopy.get()), reinterpret_cast<LPARAM>(NewCopy.get())) !=
      0) {
    OldCopy.release();
    NewCopy.release();
  }
}

void TBrowseForm::TreeEdited(TObject* /*Sender*/, TTreeNode* Node, std::string& S) {
  if (Node == nullptr) return;
  // An empty result means there is nothing to rename. The old text then goes back into S, so that
  // the node does not keep what was typed.
  const std::string New = RenamedFileName(Node->GetText(), S, IsFileKind(Node->GetImageIndex()));
  if (New.empty()) {
    S = Node->GetText();
    return;
  }
  S = New;
  // The rename is posted instead of done here, because it refreshes the tree while this node is
  // still finishing its edit. The old name travels as a full path, the new one as a bare name.
  PostRename(WM_BROWSERENAMENODE, WithoutTrailingSlash(NodePath(Node)), New);
}

void TBrowseForm::ListEdited(TObject* /*Sender*/, TListItem* Item, std::string& S) {
  if (Item == nullptr || FListModel == nullptr || Item->GetIndex() < 0 || Item->GetIndex() >= FListModel->GetCount())
    return;
  TVirtualListItem* Row = FListModel->GetItem(Item->GetIndex());
  if (FListStyle == lsFolder) {
    // A row with a file type is a file, one without is a folder; the flag tells the naming rule
    // which of the two it has.
    const std::string New = RenamedFileName(Row->Caption, S, Row->FileType != nullptr);
    if (New.empty()) {
      S = Row->Caption;
      return;
    }
    S = New;
    PostRename(WM_BROWSERENAMEITEM, Row->Caption, New);
  } else if (EntryListing()) {
    // Braces and quotes are taken out of an entry's title. If nothing remains, the old title comes
    // back and no rename is posted.
    S = RemoveBracesAndQuotes(S);
    if (S.empty()) {
      S = Row->Caption;
      return;
    }
    // The entry travels by its identifier, since the title is what changes and two entries may
    // share one.
    PostRename(WM_BROWSERENAMEITEM, RowIdentifier(Item->GetIndex()), S);
  } else {
    return;
  }
  // The list draws from the model, so the new text has to be there already while the posted rename
  // is still waiting.
  Row->Caption = S;
}

void TBrowseForm::RenameTreeNode(TMessage& Message) {
  const TOperationsRenameTexts Texts(Message);
  // "/a/old.kpr" renamed to "new.kpr" gives "/a/new.kpr"; the item stays in its folder.
  const std::string NewPath = OperationsFolderOf(*Texts.Old) + *Texts.New;
  OperationsRenameNoReplace(*Texts.Old, NewPath);
  // Announced whether or not the rename went through, so the tree shows what is on the disk.
  FileManager()->FileChanged(NewPath);
  if (Tree != nullptr && Tree->GetSelected() != nullptr) {
    UpdateCaption(Tree->GetSelected());
    UpdateLocation(Tree->GetSelected());
  }
  Navigate(NewPath);
}

void TBrowseForm::RenameListItem(TMessage& Message) {
  const TOperationsRenameTexts Texts(Message);
  if (FListStyle == lsFolder) {
    const std::string NewPath = JoinBrowsePath(FLocation, *Texts.New);
    OperationsRenameNoReplace(JoinBrowsePath(FLocation, *Texts.Old), NewPath);
    FileManager()->FileChanged(NewPath);
    // Comes after the announcement, because the row with the new name exists only once the list
    // has been refilled.
    SelectItemByCaption(*Texts.New);
  } else if (EntryListing()) {
    {
      TEntryFileHandle File = FileManager()->OpenFile(FCurrentFileName, efOpenExisting);
      std::lock_guard Guard(*File);
      // The identifier stays: only the title changes.
      if (const int32_t Index = File->IndexOfEntry(*Texts.Old); Index >= 0) File->SetEntryTitle(Index, *Texts.New);
    }
    // The old identifier still finds the row, as only the title was changed. The block above has
    // let go of the file and its lock by now.
    SelectEntryItem(*Texts.Old);
  }
  if (List != nullptr && List->GetSelected() != nullptr) List->GetSelected()->MakeVisible(false);
}

// --- new folders and files -----------------------------------------------------------

std::string TBrowseForm::NewItemFolder() const {
  // Joining with an empty name gives a folder to which the callers append a name directly. An
  // empty result means there is no place for a new item, and both callers then stop.
  if (TreeFocused()) return FPopupNode != nullptr ? JoinBrowsePath(NodePath(FPopupNode), "") : std::string();
  return JoinBrowsePath(FLocation, "");
}

void TBrowseForm::NewFolder() {
  const std::string Folder = NewItemFolder();
  if (Folder.empty()) return;
  const std::string Name = NewFolderName(Folder);
  // A failure is silent: the name is then not found below.
  ::mkdir((Folder + Name).c_str(), 0777);
  // The new folder must be announced before it can be navigated to or selected. The editor is then
  // opened on it, so the proposed name can be overwritten at once.
  FileManager()->FileChanged(Folder + Name);
  if (TreeFocused()) {
    Navigate(Folder + Name);
    if (Tree->GetSelected() != nullptr) Tree->GetSelected()->EditText();
  } else {
    SelectItemByCaption(Name);
    EditSelectedRow();
  }
}

void TBrowseForm::NewFile(const std::string& Template) {
  const std::string Folder = NewItemFolder();
  if (Folder.empty()) return;
  const TFileType* Type = BrowseFileTypeOfName(Template);
  // The filter changes so that the new file shows; all files show it as
  // they are.
  if (Type != nullptr && FFileTypeFilter != nullptr && !Type->Includes(FFileTypeFilter)) {
    const TFolderConfiguration* Folders = GetConfigManager() != nullptr ? GetConfigManager()->GetFolder() : nullptr;
    const std::string TypeFolder = Folders != nullptr ? Folders->GetFolder(Type->GetRootType()->Folder) : std::string();
    // In a browser kept to one library folder, a type that lives in another folder cannot become
    // the filter, so the filter is dropped altogether. Otherwise the root type of the new file is
    // set.
    if (FLibraryOnly && !SameText(TypeFolder, FLibraryFolder))
      SetFileType(nullptr);
    else
      SetFileType(Type->GetRootType());
  }
  const std::string Name = NewFileName(Folder, Template);
  // O_EXCL makes the call fail when the name has been taken since NewFileName chose it, so an
  // existing file is never opened or emptied. The new file has no content.
  const int Handle = ::open((Folder + Name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (Handle >= 0) ::close(Handle);
  FileManager()->FileChanged(Folder + Name);
  if (TreeFocused()) {
    Navigate(Folder + Name);
    if (Tree->GetSelected() != nullptr) Tree->GetSelected()->EditText();
  } else {
    SelectItemByCaption(Name);
    EditSelectedRow();
  }
}

// --- renders and text ------------------------------------------------------------------

void TBrowseForm::RenderSelection(TTreeNode* Node) {
  // A modal browser only picks or saves, so nothing is rendered from it.
  if (FModalStyle != bmModeless) return;
  if (TreeFocused()) {
    if (Node == nullptr) Node = Tree->GetSelected();
    if (Node != nullptr) RenderFile(WithoutTrailingSlash(NodePath(Node)));
    return;
  }
  const std::vector<int32_t> Rows = SelectedRows();
  if (FListStyle == lsFolder) {
    // RenderFile ignores what is neither a fractal nor a parameter file, so a mixed selection may
    // be passed whole.
    for (int32_t Row : Rows) RenderFile(JoinBrowsePath(FLocation, RowCaption(Row)));
  } else if (FListStyle == lsParameters && FCurrentFileType != nullptr && FCurrentFileType->Id == fiParameters) {
    // Entries of fractal files are no named parameter sets.
    for (int32_t Row : Rows) RenderNamedEntry(RowIdentifier(Row), FCurrentFileName);
  }
}

void TBrowseForm::RenderFile(const std::string& Path) {
  // The type comes from the name alone; the file is not opened to find it.
  const TFileType* Type = BrowseFileTypeOfName(Path);
  if (Type == nullptr) return;
  if (Type->Id == fiFractal)
    RenderFractalFile(Path);
  else if (Type->Id == fiParameters)
    RenderParameterFile(Path);
}

void TBrowseForm::OpenFileAsText() {
  if (FModalStyle != bmModeless) return;
  std::string File;
  std::string Entry;
  if (TreeFocused()) {
    // PopupMenuPopup sets this node, so for the tree the command depends on the menu having been
    // opened first.
    if (FPopupNode == nullptr) return;
    File = WithoutTrailingSlash(NodePath(FPopupNode));
  } else {
    File = FSelectedFileName;
    // Only parameter and gradient listings pass an entry on; from other listings the editor opens
    // without going to one.
    if (FListStyle == lsParameters || FListStyle == lsGradient) Entry = FSelectedEntryName;
  }
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  // The editor is reached through the shared table of operations, whose slots may be empty.
  // OpenEditWindow is tested here and GoToEntry below.
  if (File.empty() || !Library.OpenEditWindow) return;
  TCustomForm* Editor = Library.OpenEditWindow(File);
  if (Editor != nullptr && !Entry.empty() && Library.GoToEntry) Library.GoToEntry(Editor, Entry);
}

// --- handlers ----------------------------------------------------------------------------

void TBrowseForm::DeleteItemClick(TObject* /*Sender*/) { DeleteSelection(nullptr); }

// The menu commands pass the node kept by PopupMenuPopup; the main menu passes null and so means
// the selected node.
void TBrowseForm::PopupDeleteItemClick(TObject* /*Sender*/) { DeleteSelection(FPopupNode); }

void TBrowseForm::RenameItemClick(TObject* /*Sender*/) { BeginRename(nullptr); }

void TBrowseForm::PopupRenameItemClick(TObject* /*Sender*/) { BeginRename(FPopupNode); }

void TBrowseForm::PopupNewFolderItemClick(TObject* /*Sender*/) { NewFolder(); }

// The template's extension decides the type of the new file and with it the filter. The rest is
// the base from which NewFileName makes the name.
void TBrowseForm::PopupNewParametersItemClick(TObject* /*Sender*/) { NewFile("New Parameter File.kpr"); }

void TBrowseForm::PopupNewGradientItemClick(TObject* /*Sender*/) { NewFile("New Gradient File.kgr"); }

void TBrowseForm::PopupNewTransformItemClick(TObject* /*Sender*/) { NewFile("New Transformation File.kxf"); }

void TBrowseForm::PopupNewFormulaItemClick(TObject* /*Sender*/) { NewFile("New Fractal Formula File.kxm"); }

void TBrowseForm::PopupNewColoringItemClick(TObject* /*Sender*/) { NewFile("New Coloring Algorithm File.kcl"); }

void TBrowseForm::PopupNewClassItemClick(TObject* /*Sender*/) { NewFile("New Plug-In Library File.klb"); }

void TBrowseForm::PopupRenderItemClick(TObject* /*Sender*/) { RenderSelection(FPopupNode); }

void TBrowseForm::PopupOpenTextItemClick(TObject* /*Sender*/) { OpenFileAsText(); }

// --- the pop-up menu ----------------------------------------------------------------------

namespace {

void OperationsShowItem(TMenuItem* Item, bool Visible) {
  if (Item != nullptr) Item->SetVisible(Visible);
}

void OperationsEnableItem(TMenuItem* Item, bool Enabled) {
  if (Item != nullptr) Item->SetEnabled(Enabled);
}

}  // namespace

void TBrowseForm::PopupMenuPopup(TObject* /*Sender*/) {
  // Must come first: it sets the state of the clipboard commands for the present selection, and
  // the block further down only switches some of them off.
  UpdateClipboardControls(bcPopupMenu, Tree != nullptr ? Tree->GetSelected() : nullptr);
  const bool Modeless = FModalStyle == bmModeless;
  TBrowsePopupItems Items;
  // Stays -1 when there is no single item whose rating could be ticked.
  int32_t Overlay = -1;
  if (TreeFocused()) {
    TTreeNode* Node = Tree->GetSelected();
    const int32_t Kind = Node != nullptr ? Node->GetImageIndex() : -1;
    Items = BrowsePopupItemsForNode(Kind, Modeless);
    if (Node != nullptr) Overlay = Node->GetOverlayIndex();
  } else {
    const TPoint Mouse = List != nullptr ? List->ScreenToClient(GetCursorPosition()) : TPoint{};
    // The row under the mouse decides, not the selected one. Over empty space it is null, and the
    // menu is the one for the list's background.
    TListItem* At = List != nullptr ? List->GetItemAt(Mouse.X, Mouse.Y) : nullptr;
    const TVirtualListItem* Row =
        At != nullptr && FListModel != nullptr && At->GetIndex() >= 0 && At->GetIndex() < FListModel->GetCount()
            ? FListModel->GetItem(At->GetIndex())
            : nullptr;
    Items = BrowsePopupItemsForList(Row != nullptr, Row != nullptr ? Row->FileType : nullptr,
                                    BrowseFileTypeOfName(FSelectedFileName), FListStyle == lsFolder, Modeless);
    // Several selected rows have no one rating to tick.
    if (Row != nullptr && List->GetSelCount() <= 1) Overlay = Row->OverlayIndex;
  }
  OperationsShowItem(PopupOpenItem, Items.Open);
  OperationsShowItem(PopupOpenTextItem, Items.OpenText);
  // The divider goes with its group; it shows when at least one of the two commands above it does.
  OperationsShowItem(PopupOpenDivider, Items.Open || Items.OpenText);
  OperationsShowItem(PopupRatingItem, Items.Rating);
  OperationsShowItem(PopupRatingDivider, Items.Rating);
  if (Items.Rating) CheckRatingItems(Overlay);
  OperationsShowItem(PopupRenderItem, Items.Render);
  OperationsShowItem(PopupRenderDivider, Items.Render);
  OperationsShowItem(PopupNewItem, Items.New);
  OperationsShowItem(PopupNewDivider, Items.New);
  OperationsShowItem(PopupViewItem, Items.View);
  OperationsShowItem(PopupViewDivider, Items.View);
  OperationsShowItem(PopupFileTypesItem, Items.FileTypes);
  OperationsShowItem(PopupFileTypesDivider, Items.FileTypes);
  // Without a row or node to act on, these four are disabled whatever the clipboard update
  // decided. Nothing here enables them again; the next opening does that through the update.
  if (!Items.ClipboardRow) {
    OperationsEnableItem(PopupCutItem, false);
    OperationsEnableItem(PopupCopyItem, false);
    OperationsEnableItem(PopupDeleteItem, false);
    OperationsEnableItem(PopupRenameItem, false);
  }
  if (Items.New && !Modeless) {
    // A modal browser offers only the new file of its filter's type.
    const TFileTypeId Id = FFileTypeFilter != nullptr ? FFileTypeFilter->Id : fiAlpha;
    // Without a filter the type counts as fiAlpha, which matches none of these, so every kind of
    // new file is hidden. A modeless browser leaves the six as they are.
    OperationsShowItem(PopupNewParametersItem, Id == fiParameters);
    OperationsShowItem(PopupNewGradientItem, Id == fiGradient);
    OperationsShowItem(PopupNewTransformItem, Id == fiTransform);
    OperationsShowItem(PopupNewFormulaItem, Id == fiFormula);
    // Inside and outside colorings are filters of their own but share the one coloring file.
    OperationsShowItem(PopupNewColoringItem, Id == fiColoring || Id == fiInside || Id == fiOutside);
    OperationsShowItem(PopupNewClassItem, Id == fiClass);
  }
  // The commands read this after the menu has closed. With the focus in the list it is null, which
  // also clears the node of an earlier opening.
  FPopupNode = TreeFocused() ? Tree->GetSelected() : nullptr;
}
