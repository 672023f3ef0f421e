// The browser's clipboard: files and folders as the "files" section,
// entries as entry-file text; the enable rules of the clipboard controls,
// the paste targets (shared with drag and drop) and the copy engines.

#include "ui/FormBrowse.h"

#include <set>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "entries/CompEntriesManager.h"
#include "fractal/FracFiles.h"
#include "fractal/FracGradientFiles.h"
#include "general/GenFileTypes.h"
#include "platform/vcl/Menus.h"
#include "ui/FormBrowseActions.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiClipboard.h"

namespace {

// GetClipboardTargets takes its entry branch when this is true. cfFiles has a branch of its own
// there, and a format in neither leaves pasting disabled.
bool ClipboardHoldsEntries(TClipboardFormat Format) {
  return Format == cfFractal || Format == cfGradient || Format == cfTransformCode || Format == cfFormulaCode ||
         Format == cfColoringCode || Format == cfCode;
}

// Controls that are absent are skipped, so UpdateClipboardControls can go through its whole list
// without testing each pointer.
void ClipboardEnable(TMenuItem* Item, bool Value) {
  if (Item != nullptr) Item->SetEnabled(Value);
}

void ClipboardEnable(TControl* Control, bool Value) {
  if (Control != nullptr) Control->SetEnabled(Value);
}

}  // namespace

// Runs the mapping of BrowseEntriesClipboardFormat backwards: from the format to the type of file
// the entries may go into. The result is the EntryType the paste rules judge a target by, and it
// can be nullptr.
const TFileType* TBrowseForm::ClipboardEntryType(TClipboardFormat Format) const {
  const TFileTypeList& Types = GetFileTypes();
  switch (Format) {
    case cfFractal:
      return Types.GetFileType(fiParameters);
    case cfGradient:
      return Types.GetFileType(fiGradient);
    case cfTransformCode:
      return Types.GetFileType(fiTransform);
    case cfFormulaCode:
      return Types.GetFileType(fiFormula);
    case cfColoringCode:
      return Types.GetFileType(fiColoring);
    case cfCode: {
      // cfCode alone does not tell transformations, formulas and colorings apart, so the root of
      // the browser's filter decides. A filter rooted in fiFormula gives that root; no filter, or
      // one rooted in fiParameters, gives nullptr.
      const TFileType* Root = FFileTypeFilter != nullptr ? FFileTypeFilter->GetRootType() : nullptr;
      return Root != nullptr && (Root->Id == fiTransform || Root->Id == fiFormula || Root->Id == fiColoring) ? Root
                                                                                                             : nullptr;
    }
    default:
      return nullptr;
  }
}

// --- copying -----------------------------------------------------------------------------

void TBrowseForm::CopySelection(TBrowseClipboardOperation Operation, TTreeNode* Node) {
  if (FListStyle != lsFolder && !EntryListing()) return;
  if (TreeFocused() || FListStyle == lsFolder) {
    TStringList Items;
    std::string Container;
    if (TreeFocused()) {
      if (Node == nullptr) Node = Tree->GetSelected();
      // A node without a parent lies in no folder that could serve as the container, so nothing is
      // copied.
      if (Node == nullptr || Node->GetParent() == nullptr) return;
      // The slash at the end has to go first, or rfind would find that one and not the one before
      // the name. "/a/b/" becomes "/a/b" and yields the container "/a/"; "/b" yields "/", because
      // the + 1 keeps the slash.
      const std::string Path = WithoutTrailingSlash(NodePath(Node));
      Container = Path.substr(0, Path.rfind('/') + 1);
      Items.Add(Node->GetText());
    } else {
      Container = FLocation;
      for (int32_t Row : SelectedRows()) Items.Add(RowCaption(Row));
      if (Items.GetCount() == 0) return;
    }
    // For files a cut is only noted in the text here; the move waits for PasteClipboard. Cut
    // entries, in contrast, leave their file during the copy.
    GetClipboardManager()->CopyText(MakeFilesClipboardText(Container, Items, Operation == coCut), cfFiles);
    return;
  }
  // Without a known file type the file is treated as a parameter file and so is opened through the
  // file manager in the last branch.
  const TFileTypeId Type = FCurrentFileType != nullptr ? FCurrentFileType->Id : fiParameters;
  if (Type == fiFractal) {
    // Operation is not looked at for fractal files, nor for palettes below: their entries are read
    // into a collection of their own and are only copied. GetClipboardTargets keeps Cut disabled
    // for both types to match. A null reader copies nothing.
    if (std::unique_ptr<TEntryReader> Entries = ReadFractalFileEntries(FCurrentFileName))
      CopyEntriesToClipboard(*Entries, false);
  } else if (Type == fiMapPalette) {
    std::unique_ptr<TEntryWriter> Entries;
    try {
      Entries = CreateMapPaletteEntry(FCurrentFileName);
    } catch (const Exception&) {
      return;  // a palette that cannot be read copies nothing
    }
    CopyEntriesToClipboard(*Entries, false);
  } else {
    FileManager()->BeginUpdate();
    try {
      // The handle lives inside the try block, so it is released before EndUpdate, whether the
      // copy succeeds or throws.
      TEntryFileHandle File = FileManager()->OpenFile(FCurrentFileName, efOpenExisting);
      CopyEntriesToClipboard(*File, Operation == coCut);
    } catch (...) {
      FileManager()->EndUpdate();
      throw;
    }
    FileManager()->EndUpdate();
  }
}

void TBrowseForm::CopyEntriesToClipboard(TEntryCollection& Collection, bool Cut) {
  std::vector<std::string> Identifiers;
  // The identifiers are gathered in full before the call below may delete entries, so the loop
  // never reads rows that a cut is changing.
  for (int32_t Row : SelectedRows()) Identifiers.push_back(RowIdentifier(Row));
  CopyBrowseEntriesToClipboard(*GetClipboardManager(), Collection, Identifiers,
                               BrowseEntriesClipboardFormat(FCurrentFileType), Cut);
}

// --- reading the clipboard ----------------------------------------------------------

void TBrowseForm::ReadClipboard() {
  // The three fields are emptied before the clipboard is read. Any format other than cfFiles, or a
  // failed read, therefore leaves a copy operation without container or items, and no path counts
  // as cut.
  FClipboardItems->Clear();
  FClipboardOperation = coCopy;
  FClipboardContainer.clear();
  try {
    TClipboardManager* Clipboard = GetClipboardManager();
    if (Clipboard->GetFormat() == cfFiles) {
      TFilesClipboard Clip;
      ReadFilesClipboardText(Clipboard->PasteText(), Clip);
      FClipboardContainer = Clip.Container;
      FClipboardItems->AddStrings(Clip.Items);
      FClipboardOperation = Clip.Cut ? coCut : coCopy;
    }
  } catch (...) {
    // The controls follow the emptied state before the error is shown.
    UpdateClipboardControls(bcNormalControls, nullptr);
    MarkCutListItems();
    throw;
  }
  // This has to follow the filling of the fields, since GetClipboardTargets reads the container,
  // the items and the operation to decide about pasting.
  UpdateClipboardControls(bcNormalControls, nullptr);
  MarkCutListItems();
  MarkCutNodes(nullptr);
}

void TBrowseForm::ClipboardChanged(TObject* /*Sender*/) { ReadClipboard(); }

// --- enable rules and targets --------------------------------------------------------

void TBrowseForm::GetClipboardTargets(TTreeNode* Node, bool& CanCut, bool& CanCopy, bool& CanPaste,
                                      std::string& Target) {
  // Emptied first, so that no target of an earlier call survives; PasteClipboard refuses an empty
  // one.
  Target.clear();
  const bool InTree = TreeFocused();
  if (Node == nullptr && Tree != nullptr) Node = Tree->GetSelected();
  if (InTree) {
    // The library node is refused by its own test, even if IsEditableKind accepts its kind.
    // Cutting in the tree follows the same rule as copying.
    CanCopy = Node != nullptr && IsEditableKind(Node->GetImageIndex()) && Node->GetImageIndex() != bkLibrary;
    CanCut = CanCopy;
  } else {
    CanCopy = FListStyle == lsFolder || EntryListing();
    // Entries of fractal files and MAP palettes can be copied but not cut, because CopySelection
    // never removes anything from those files.
    CanCut = CanCopy && !(EntryListing() && FCurrentFileType != nullptr &&
                          (FCurrentFileType->Id == fiFractal || FCurrentFileType->Id == fiMapPalette));
  }
  const TClipboardFormat Format = GetClipboardManager()->GetFormat();
  const int32_t Row = List != nullptr ? List->GetItemIndex() : -1;
  if (ClipboardHoldsEntries(Format)) {
    // Entries on the clipboard carry no source path, so the targets below are asked with an empty
    // container and no names. Copy is true because a cut has already taken the entries out of
    // their file.
    const TFileType* EntryType = ClipboardEntryType(Format);
    if (!InTree)
      CanPaste = GetListPasteTarget("", nullptr, true, true, EntryType, Row, Target);
    else
      CanPaste = Node != nullptr && GetTreePasteTarget("", nullptr, true, true, EntryType, Node, Target);
  } else if (Format == cfFiles) {
    const bool Copy = FClipboardOperation == coCopy;
    if (InTree)
      CanPaste = Node != nullptr &&
                 GetTreePasteTarget(FClipboardContainer, FClipboardItems.get(), false, Copy, nullptr, Node, Target);
    else
      CanPaste = GetListPasteTarget(FClipboardContainer, FClipboardItems.get(), false, Copy, nullptr, Row, Target);
  } else {
    CanPaste = false;
  }
}

void TBrowseForm::UpdateClipboardControls(TBrowseControlKind Kind, TTreeNode* Node) {
  bool CanCut = false, CanCopy = false, CanPaste = false;
  std::string Target;
  GetClipboardTargets(Node, CanCut, CanCopy, CanPaste, Target);
  if (Kind == bcPopupMenu) {
    // Delete and Rename follow CanCut, here and for the main controls: an item that may not be
    // taken away may not be deleted or renamed either.
    ClipboardEnable(PopupCutItem, CanCut);
    ClipboardEnable(PopupCopyItem, CanCopy);
    ClipboardEnable(PopupPasteItem, CanPaste);
    ClipboardEnable(PopupDeleteItem, CanCut);
    ClipboardEnable(PopupRenameItem, CanCut);
  } else {
    ClipboardEnable(CutItem, CanCut);
    ClipboardEnable(CutButton, CanCut);
    ClipboardEnable(CopyItem, CanCopy);
    ClipboardEnable(CopyButton, CanCopy);
    ClipboardEnable(DeleteItem, CanCut);
    ClipboardEnable(DeleteButton, CanCut);
    ClipboardEnable(RenameItem, CanCut);
    ClipboardEnable(PasteItem, CanPaste);
    ClipboardEnable(PasteButton, CanPaste);
  }
}

// Hands the list's state to the paste rules as plain values, so the free functions need no window.
// PasteRow does the same for one row.
TBrowsePasteList TBrowseForm::PasteList() const {
  TBrowsePasteList L;
  L.ListStyle = FListStyle;
  L.Location = FLocation;
  L.CurrentFileName = FCurrentFileName;
  L.CurrentFileType = FCurrentFileType;
  return L;
}

TBrowsePasteRow TBrowseForm::PasteRow(int32_t Row) const {
  TBrowsePasteRow R;
  // Row -1, or row 5 in a list of 5, gives the default result with Present false, which the rules
  // read as no row at all.
  if (FListModel == nullptr || Row < 0 || Row >= FListModel->GetCount()) return R;
  const TVirtualListItem* Item = FListModel->GetItem(Row);
  R.Present = true;
  R.Caption = Item->Caption;
  R.FileType = Item->FileType;
  // The image index turns into a thumbnail slot; a row without a file type
  // is a folder.
  R.ImageIndex = Item->FileType == nullptr ? bkFolder : KindOfFileType(Item->FileType);
  return R;
}

bool TBrowseForm::GetListPasteTarget(const std::string& Container, const TStringList* Names, bool Entries, bool Copy,
                                     const TFileType* EntryType, int32_t Row, std::string& Target) {
  // The leading :: is needed: inside the class the plain name finds the member, whose parameters
  // differ.
  return ::GetListPasteTarget(PasteList(), Container, Names, Entries, Copy, EntryType, PasteRow(Row), Target);
}

bool TBrowseForm::GetTreePasteTarget(const std::string& Container, const TStringList* Names, bool Entries, bool Copy,
                                     const TFileType* EntryType, TTreeNode* Node, std::string& Target) {
  if (Node == nullptr) return false;
  return ::GetTreePasteTarget(Node->GetImageIndex(), NodePath(Node), Container, Names, Entries, Copy, EntryType,
                              Target);
}

bool TBrowseForm::CanPasteInto(const std::string& Container, const std::string& Target, const TStringList* Names,
                               bool Copy) {
  return ::CanPasteInto(Container, Target, Names, Copy);
}

// --- pasting -------------------------------------------------------------------------------

void TBrowseForm::PasteClipboard(TTreeNode* Node) {
  bool CanCut = false, CanCopy = false, CanPaste = false;
  std::string Target;
  // The rules are asked again at the moment of pasting, so a paste does not depend on how current
  // the enabled state of the controls is.
  GetClipboardTargets(Node, CanCut, CanCopy, CanPaste, Target);
  if (!CanPaste || Target.empty()) return;
  TClipboardManager* Clipboard = GetClipboardManager();
  FileManager()->BeginUpdate();
  try {
    if (Clipboard->GetFormat() == cfFiles) {
      // Copies: clearing the clipboard below empties the fields.
      const std::string Container = FClipboardContainer;
      TStringList Names;
      Names.AddStrings(*FClipboardItems);
      const bool Cut = FClipboardOperation == coCut;
      // The copy runs before the clipboard is cleared. If it throws, the cut items are still on
      // the clipboard and can be pasted again.
      CopyFiles(Container, Target, Names, !Cut);
      // Cut files are pasted once.
      if (Cut) Clipboard->Clear();
    } else {
      // The clipboard text is parsed into a collection of its own, which then serves as the source
      // like an opened file would.
      std::unique_ptr<TEntryReader> Entries = TEntryReader::CreateFromText(Clipboard->PasteText());
      TStringList Names;
      for (int32_t I = 0; I < Entries->GetCount(); ++I) Names.Add(Entries->GetEntry(I)->GetName());
      // The target file is opened only when there is something to put into it.
      if (Names.GetCount() > 0) {
        TEntryFileHandle File = OpenBrowseTargetFile(Target);
        CopyEntries(*Entries, *File, Names, true);
      }
    }
  } catch (...) {
    FileManager()->EndUpdate();
    throw;
  }
  FileManager()->EndUpdate();
}

void TBrowseForm::CopyFiles(const std::string& Container, const std::string& Target, const TStringList& Names,
                            bool Copy) {
  CopyBrowseFiles(Container, Target, Names, Copy);
}

void TBrowseForm::CopyEntries(TEntryCollection& Source, TEntryCollection& Target, const TStringList& Names,
                              bool Copy) {
  CopyBrowseEntries(Source, Target, Names, Copy);
}

// --- cut marks -----------------------------------------------------------------------------

bool TBrowseForm::IsCutPath(const std::string& Path) const {
  if (FClipboardOperation != coCut || FClipboardItems->GetCount() == 0 ||
      GetClipboardManager()->GetFormat() != cfFiles)
    return false;
  // Path lies in (or is) an item when the container's prefix begins it and
  // the component after the prefix is one of the items.
  const std::string Prefix = JoinBrowsePath(FClipboardContainer, "");
  // Both paths get a slash at the end, so that only whole components match. With container "/a"
  // and item "b", "/a/b/c" becomes "/a/b/c/", the rest is "b/c/" and its component "b" matches.
  // "/ab/c" fails, as its first three characters are "/ab" and not "/a/".
  const std::string P = JoinBrowsePath(Path, "");
  // A path as long as the prefix is at best the container itself, which is not cut; only what lies
  // in it can be. Case is ignored here and in the comparison of the names.
  if (P.size() <= Prefix.size() || !SameText(std::string_view(P).substr(0, Prefix.size()), Prefix)) return false;
  const std::string Rest = P.substr(Prefix.size());
  const std::string Component = LowerCase(Rest.substr(0, Rest.find('/')));
  for (int32_t I = 0; I < FClipboardItems->GetCount(); ++I)
    if (LowerCase((*FClipboardItems)[I]) == Component) return true;
  return false;
}

void TBrowseForm::MarkCutListItems() {
  if (List == nullptr || FListModel == nullptr) return;
  const int32_t Count = FListModel->GetCount();
  if (FListStyle == lsFolder) {
    // Rows of one folder share the test up to their own name: a set of the
    // items' names decides each row at once.
    const bool Below = IsCutPath(FLocation);
    std::set<std::string> Items;
    // With container "/a" and cut item "b", the listing of "/a" marks only row "b", while in
    // "/a/b" or deeper Below is true and every row is marked. The slash is taken off FLocation
    // because the container is kept without one.
    if (!Below && FClipboardOperation == coCut && SameText(WithoutTrailingSlash(FLocation), FClipboardContainer) &&
        GetClipboardManager()->GetFormat() == cfFiles)
      for (int32_t I = 0; I < FClipboardItems->GetCount(); ++I) Items.insert(LowerCase((*FClipboardItems)[I]));
    // Each row is set either way, so marks left from an earlier cut disappear as well.
    for (int32_t I = 0; I < Count; ++I)
      List->SetItemState(I, isCut, Below || Items.count(LowerCase(FListModel->GetItem(I)->Caption)) != 0);
  } else {
    // Entries share the mark of the file that holds them. In a list that shows neither a folder
    // nor entries, all marks are cleared.
    const bool Cut = EntryListing() && IsCutPath(FCurrentFileName);
    for (int32_t I = 0; I < Count; ++I) List->SetItemState(I, isCut, Cut);
  }
}

void TBrowseForm::MarkCutNodes(TTreeNode* Node) {
  if (Tree == nullptr) return;
  // A node with a parent limits the work to its own subtree. Null, or a node without a parent,
  // marks the whole tree anew.
  if (Node != nullptr && Node->GetParent() != nullptr) {
    MarkCutNodeTree(Node, WithoutTrailingSlash(NodePath(Node)));
  } else if (FLibraryOnly && FLibraryNode != nullptr) {
    // In this mode the path comes from FLibraryFolder, not from NodePath.
    MarkCutNodeTree(FLibraryNode, WithoutTrailingSlash(FLibraryFolder));
  } else if (FComputerNode != nullptr) {
    // FComputerNode itself gets no mark; the walk starts at its children, each with its own path.
    for (TTreeNode* Child = FComputerNode->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling())
      MarkCutNodeTree(Child, WithoutTrailingSlash(NodePath(Child)));
  }
}

// Only the nodes the tree has loaded are walked: a node loaded later is
// marked when its level is filled (UpdateTreeNode).
void TBrowseForm::MarkCutNodeTree(TTreeNode* Node, const std::string& Path) {
  // The library node is never shown as cut, yet its children are still tested. Path is handed down
  // and extended by one name per level, so NodePath is needed only where the walk starts.
  Node->SetCut(Node->GetImageIndex() != bkLibrary && IsCutPath(Path));
  // A child without text is skipped together with all below it: joined to Path, its empty name
  // would make it pass for its parent.
  for (TTreeNode* Child = Node->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling())
    if (!Child->GetText().empty()) MarkCutNodeTree(Child, JoinBrowsePath(Path, Child->GetText()));
}

// --- handlers ----------------------------------------------------------------------------

void TBrowseForm::CutItemClick(TObject* /*Sender*/) { CopySelection(coCut, nullptr); }

void TBrowseForm::CopyItemClick(TObject* /*Sender*/) { CopySelection(coCopy, nullptr); }

// With a null node, PasteClipboard falls back on the tree's selection.
void TBrowseForm::PasteItemClick(TObject* /*Sender*/) { PasteClipboard(nullptr); }

// In a focused tree the pop-up commands act on FPopupNode, which may differ from the selected
// node; if it is null, the selection is used.
void TBrowseForm::PopupCutItemClick(TObject* /*Sender*/) { CopySelection(coCut, FPopupNode); }

void TBrowseForm::PopupCopyItemClick(TObject* /*Sender*/) { CopySelection(coCopy, FPopupNode); }

void TBrowseForm::PopupPasteItemClick(TObject* /*Sender*/) { PasteClipboard(FPopupNode); }
