// The browser's core: the folder tree and navigation, the file-type filter
// and the library-only mode, opening items, keys, lifetime and settings.
// The tree's rules that need no window are in FormBrowseTree.cpp.

#include "ui/FormBrowse.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/AdvDlgs.h"
#include "entries/CompEntriesManager.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/FileCtrl.h"
#include "platform/vcl/Menus.h"
#include "ui/FormFindEntries.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiClipboard.h"
#include "ui/UiFileHistory.h"
#include "ui/UiHelp.h"
#include "ui/UiOpenDocument.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUtils.h"

namespace {

// The settings key of the browser's own settings and list columns.
constexpr const char* BrowserKey = "Browser";

// The small helpers here skip a null component, so their callers need not test which items and
// buttons the form definition supplied.
void CheckItem(TMenuItem* Item, bool Checked) {
  if (Item != nullptr) Item->SetChecked(Checked);
}

void ShowItem(TMenuItem* Item, bool Visible) {
  if (Item != nullptr) Item->SetVisible(Visible);
}

void PutDown(TAdvSpeedButton* Button, bool Down) {
  if (Button != nullptr) Button->SetDown(Down);
}

// Runs a menu item's or a button's own click: a disabled item does nothing.
void ClickItem(TMenuItem* Item) {
  if (Item != nullptr && Item->GetEnabled()) Item->Click();
}

void ClickButton(TControl* Button) {
  if (Button != nullptr && Button->GetEnabled()) Button->Click();
}

// The error-code overload makes a missing or unreadable path count as no folder instead of
// throwing.
bool IsFolder(const std::string& Path) {
  std::error_code Error;
  return std::filesystem::is_directory(std::filesystem::path(Path), Error);
}

// The result keeps its dot: "/a/b.txt" gives ".txt". A dot in a folder name ("/a.b/c") and a
// leading dot ("/a/.x") give an empty text. Without a slash, Slash + 1 wraps to 0, so a bare ".x"
// is caught by the same test.
std::string ExtensionOfPath(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  const size_t Dot = Path.rfind('.');
  if (Dot == std::string::npos || (Slash != std::string::npos && Dot < Slash) || Dot == Slash + 1)
    return std::string();
  return Path.substr(Dot);
}

// A tree update that ends however the block is left.
class TTreeUpdate {
public:
  explicit TTreeUpdate(TBrowseForm& Form) : FForm(Form) { FForm.BeginTreeUpdate(); }
  ~TTreeUpdate() { FForm.EndTreeUpdate(); }
  TTreeUpdate(const TTreeUpdate&) = delete;
  TTreeUpdate& operator=(const TTreeUpdate&) = delete;

private:
  TBrowseForm& FForm;
};

// The wait cursor for the block.
class TWaitCursor {
public:
  TWaitCursor() { PushWaitCursor(); }
  ~TWaitCursor() { PopWaitCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

}  // namespace

// ------------------------------------------------------------------ keys

TBrowseKeyAction BrowseKeyAction(uint16_t ShortCut, const TBrowseKeyState& State) {
  // The low byte of a shortcut is the virtual key and the higher bits are the modifiers.
  const uint16_t Key = ShortCut & 0xFF;
  const bool Command = (ShortCut & scCtrl) != 0;
  if (Command) {
    if ((ShortCut & (scShift | scAlt)) != 0) return bkaNone;
    switch (Key) {
      case 'C': return bkaCopy;
      case 'F': return bkaFind;
      case 'L': return bkaLibraryOnly;
      case 'V': return bkaPaste;
      case 'X': return bkaCut;
      case 'R': return bkaRender;
      case 'T': return bkaFileTypes;
      default: return bkaNone;
    }
  }
  // While a caption is edited, plain keys such as Enter, Escape and Delete belong to the editor.
  if (State.Editing) return bkaNone;
  if ((ShortCut & (scShift | scAlt)) != 0) return bkaNone;
  const bool TreeOrList = State.TreeActive || State.ListActive;
  // These are virtual-key codes: 8 Backspace, 13 Enter, 27 Escape, 46 Delete, 112 F1, 113 F2 and
  // 116 F5. Backspace and Delete act only from the tree or the list, so they keep their meaning in
  // the input boxes.
  switch (Key) {
    case 8: return TreeOrList ? bkaUp : bkaNone;
    case 13:
      if (State.NoActiveControl) return bkaNone;
      // Enter in the tree first moves on to the list, and a second Enter opens the item there. In
      // Save mode it opens straight away, which lets ListDblClick accept the dialog.
      return State.ModalStyle != bmSave && State.TreeActive ? bkaFocusList : bkaOpen;
    case 27: return bkaCancel;
    case 46: return TreeOrList ? bkaDelete : bkaNone;
    case 112: return State.ModalStyle != bmModeless ? bkaHelp : bkaNone;
    case 113: return bkaRename;
    case 116: return bkaRefresh;
    default: return bkaNone;
  }
}

// ------------------------------------------------------------ construction

TBrowseForm::TBrowseForm(TComponent* Owner)
    : TDocumentForm(Owner),
      FClipboardItems(std::make_unique<TStringList>()),
      FNodeChanges([this](TTreeNode*) { ShowNode(); }) {}

TBrowseForm::TBrowseForm(TComponent* Owner, TBrowseModalStyle ModalStyle, const std::string& FileName,
                         const TFileType* FileType, const std::string& BaseClassName,
                         std::shared_ptr<IPreviewContext> Context)
    : TDocumentForm(Owner),
      FClipboardItems(std::make_unique<TStringList>()),
      FModalStyle(ModalStyle),
      FPreviewContext(std::move(Context)),
      FBaseClassName(BaseClassName),
      FNodeChanges([this](TTreeNode*) { ShowNode(); }),
      FStartFileName(FileName),
      FStartFileType(FileType) {
  // The start path and type are kept a second time in FStartFileName and FStartFileType, because
  // CreateModal overwrites FLocation and FFileTypeFilter before it applies them.
  FLocation = FileName;
  FFileTypeFilter = FileType;
}

TBrowseForm::~TBrowseForm() {
  BeforeDestruction();
  // The pointer and the free notification go before Close, so that nothing the find window does
  // while closing comes back to this half-destroyed one.
  if (FFindEntriesForm != nullptr) {
    TFindEntriesForm* Find = FFindEntriesForm;
    FFindEntriesForm = nullptr;
    Find->RemoveFreeNotification(this);
    Find->Close();
  }
  // FormCreate sets the flag after the last subscription. The managers are fetched anew and
  // tested, since they may be gone by the time a window is destroyed.
  if (FSubscribed) {
    FSubscribed = false;
    if (TClipboardManager* Clipboard = GetClipboardManager())
      Clipboard->RemoveListener(TNotifyEvent(this, &TBrowseForm::ClipboardChanged));
    try {
      FileManager()->Unsubscribe(TFileChangeHandler(this, &TBrowseForm::FilesChanged));
    } catch (const Exception&) {
      // Not subscribed after all: nothing to undo.
    }
    if (TUIConfigManager* Manager = GetUIConfigManager())
      Manager->RemoveListener(TNotifyEvent(this, &TBrowseForm::ConfigChanged));
  }
  // The threads' callbacks post to this window: cleared before they end.
  StopPreviewThreads();
  // The components outlive this part of the window: what they report while
  // the bases free them (resizes, selection and focus changes, paints) must
  // not reach it any more.
  OnResize = TNotifyEvent();
  OnShow = TNotifyEvent();
  for (TSplitter* Splitter : {MainSplitter, TopSplitter, BottomSplitter})
    if (Splitter != nullptr) Splitter->OnMoved = TNotifyEvent();
  if (ScrollBox != nullptr) ScrollBox->OnResize = TNotifyEvent();
  if (Display != nullptr) {
    Display->OnResize = TNotifyEvent();
    Display->OnPaint = TNotifyEvent();
  }
  if (Tree != nullptr) {
    Tree->OnDeletion = TTVChangedEvent();
    Tree->OnChange = TTVChangedEvent();
    Tree->OnEnter = TNotifyEvent();
  }
  if (List != nullptr) {
    List->OnChange = TLVChangeEvent();
    List->OnData = TLVOwnerDataEvent();
    List->OnEnter = TNotifyEvent();
  }
  for (TTimer* Timer : {ListTimer, ScrollTimer})
    if (Timer != nullptr) Timer->SetOnTimer(TNotifyEvent());
}

void TBrowseForm::AfterConstruction() {
  // OldCreateOrder is false: FormCreate runs in the base's step, once the
  // constructors have stored the modal style, the start path and the
  // filter.
  TDocumentForm::AfterConstruction();
}

// Clears the pointers to components that are freed elsewhere. FindEntries and the destructor test
// FFindEntriesForm for null and would otherwise use a dead window.
void TBrowseForm::Notification(TComponent* Component, TOperation Operation) {
  TDocumentForm::Notification(Component, Operation);
  if (Operation == opRemove && Component == FFindEntriesForm) FFindEntriesForm = nullptr;
  if (Operation == opRemove && Component == FPathControl) FPathControl = nullptr;
}

// ---------------------------------------------------------- entry points

TBrowseForm* TBrowseForm::NewBrowseWindow() {
  // Application owns the window, and FormClose asks for it to be freed, so the returned pointer is
  // good only until the user closes it.
  auto* Window = CreateForm<TBrowseForm>(Application);
  Window->Show();
  return Window;
}

TBrowseForm* TBrowseForm::BrowseFileEntry(const TFileType* FileType, const std::string& FileName,
                                          const std::string& EntryName) {
  // The order matters: the filter decides which files the tree accepts, Navigate needs the file to
  // be among them, and the entry is looked up in the file that was reached.
  TBrowseForm* Window = NewBrowseWindow();
  Window->SetFileType(FileType);
  Window->Navigate(FileName);
  Window->SelectEntryByName(EntryName);
  return Window;
}

void RegisterBrowserOperations() {
  // The rest of the program opens browsers through this table of functions, so they are available
  // only after this has run. The second entry turns the type's id into the type object that the
  // browser compares by pointer.
  TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  Library.NewBrowseWindow = [] { TBrowseForm::NewBrowseWindow(); };
  Library.BrowseFileEntry = [](TFileTypeId FileType, const std::string& FileName, const std::string& Entry) {
    TBrowseForm::BrowseFileEntry(GetFileTypes().GetFileType(FileType), FileName, Entry);
  };
  RegisterModalBrowserOperations();
}

// ------------------------------------------------------------- the rules

TBrowseTreeRules TBrowseForm::TreeRules() const {
  // A snapshot of the filter, the library folder and the grouping tick, made anew for each
  // question. A copy held across SetFileType would describe the former tree.
  TBrowseTreeRules Rules;
  Rules.FileTypeFilter = FFileTypeFilter;
  Rules.LibraryFolder = FLibraryFolder;
  Rules.GroupByRating = GroupByRatingItem != nullptr && GroupByRatingItem->GetChecked();
  return Rules;
}

std::string TBrowseForm::NodePath(TTreeNode* Node) const { return BrowseNodePath(Node, FLibraryFolder); }

bool TBrowseForm::IsInLibrary(const std::string& Path) const { return TreeRules().IsInLibrary(Path); }

bool TBrowseForm::IsShownItem(const std::string& Path, TFileExtendedAttributes Attributes) const {
  return TreeRules().IsShownItem(Path, Attributes);
}

bool TBrowseForm::AcceptsFile(const std::string& Extension, const TFileType*& Type, int32_t& Kind) const {
  return TreeRules().AcceptsFile(Extension, Type, Kind);
}

std::string TBrowseForm::DefaultFolder() const {
  // The configured folder of the filter's type, or the general open folder without a filter. If
  // none is configured, the root node's text stands in, which is a display name such as "Computer"
  // and not a path.
  std::string Folder;
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Folder = Manager->GetFolder()->GetFolder(FFileTypeFilter != nullptr ? FFileTypeFilter->Folder : foOpen);
  if (Folder.empty() && Tree != nullptr)
    if (TTreeNode* Root = Tree->GetItems().GetFirstNode()) Folder = Root->GetText();
  return Folder;
}

std::string TBrowseForm::CurrentFolder() const {
  // Library-only mode cannot show a place outside the library, so the library's own folder
  // replaces it.
  if (FLibraryOnly && !IsInLibrary(FLocation)) return FLibraryFolder;
  const TFileType* Type = nullptr;
  int32_t Kind = 0;
  // A path that is neither a folder nor of a type the filter accepts gives way to the folder
  // around it: "/a/b.xyz" becomes "/a", and "/b.xyz" becomes "/" because its cut leaves nothing.
  // Other locations are returned as they are, accepted files included.
  if (!FLocation.empty() && FLocation[0] == '/' && !IsFolder(FLocation) &&
      !AcceptsFile(ExtensionOfPath(FLocation), Type, Kind)) {
    std::string Folder = FLocation.substr(0, FLocation.rfind('/'));
    return Folder.empty() ? "/" : Folder;
  }
  return FLocation;
}

// ------------------------------------------------------------ tree updates

void TBrowseForm::BeginTreeUpdate() {
  // Opened before the tree's own update and closed after it in EndTreeUpdate, so selection changes
  // that the tree reports while it ends its update are still held back.
  FNodeChanges.Begin();
  if (Tree != nullptr) Tree->GetItems().BeginUpdate();
}

void TBrowseForm::EndTreeUpdate() {
  if (Tree != nullptr) Tree->GetItems().EndUpdate();
  // A count of 1 means the outermost update is ending. The node that SelectTreeNode asked for
  // meanwhile is selected again if the tree lost it. This must come before End, so that the right
  // node is shown. The exchange clears the wish first, and SelectedTreeNode answers from the tree
  // again.
  if (FNodeChanges.GetUpdateCount() == 1 && Tree != nullptr)
    if (TTreeNode* Node = std::exchange(FSelectAfterUpdate, nullptr); Node != nullptr && Tree->GetSelected() != Node) {
      Node->MakeVisible();
      Tree->SetSelected(Node);
    }
  FNodeChanges.End();
}

void TBrowseForm::SelectTreeNode(TTreeNode* Node) {
  // Inside an update the tree's own selection may not last, so the wish is also remembered for
  // EndTreeUpdate. TreeChange is called directly because the tree may report the change late. Node
  // must not be null.
  if (FNodeChanges.GetUpdateCount() > 0) FSelectAfterUpdate = Node;
  Node->MakeVisible();
  Tree->SetSelected(Node);
  TreeChange(Tree, Node);
}

TTreeNode* TBrowseForm::SelectedTreeNode() const {
  // A selection still waiting for the end of an update outranks what the tree says at the moment.
  if (FSelectAfterUpdate != nullptr) return FSelectAfterUpdate;
  return Tree != nullptr ? Tree->GetSelected() : nullptr;
}

void TBrowseForm::NodeSelected(TTreeNode* Node) { FNodeChanges.Selected(Node); }

void TBrowseForm::ShowNode() {
  // The callback given to FNodeChanges. Without a pending node the location, caption, list and
  // preview stay as they are. The location comes first because the preview at the end is that of
  // the location.
  TTreeNode* Node = FNodeChanges.GetPendingNode();
  if (Node == nullptr) return;
  UpdateLocation(Node);
  UpdateCaption(Node);
  FillList(Node);
  ShowLocationPreview();
}

void TBrowseForm::TreeDeletion(TObject*, TTreeNode* Node) {
  // Drops each node pointer the window keeps before the node is freed. A new member that points to
  // a node has to be added here, or it dangles after the next rebuild.
  FNodeChanges.Forget(Node);
  if (Node == FListNode) FListNode = nullptr;
  if (Node == FPopupNode) FPopupNode = nullptr;
  if (Node == FDropNode) FDropNode = nullptr;
  if (Node == FLibraryNode) FLibraryNode = nullptr;
  if (Node == FComputerNode) FComputerNode = nullptr;
  if (Node == FSelectAfterUpdate) FSelectAfterUpdate = nullptr;
}

void TBrowseForm::TreeChange(TObject*, TTreeNode* Node) {
  // The node already in the list needs no work. This absorbs the tree's own late report after
  // SelectTreeNode has called this method directly.
  if (Node == FListNode) return;
  if (ListTimer != nullptr) ListTimer->SetEnabled(false);
  // The current selection is passed on rather than the reported node, which may be out of date
  // when a selection is waiting for an update to end.
  NodeSelected(Tree != nullptr ? SelectedTreeNode() : Node);
}

void TBrowseForm::BuildTree() {
  if (Tree == nullptr) return;
  // Locals are destroyed in reverse order, so the update ends before the wait cursor goes, and the
  // listing it sets off still runs under that cursor. Keep the two in this order.
  TWaitCursor Wait;
  TTreeUpdate Update(*this);
  TTreeNodes& Nodes = Tree->GetItems();
  TTreeNode* Root = Nodes.GetFirstNode();
  if (Root == nullptr) Root = Nodes.Add(nullptr, "");
  std::string Folder;
  // The library root needs both a filter and the mode. The root node is relabelled, not replaced,
  // and one of FLibraryNode and FComputerNode is set while the other is null, which Navigate
  // relies on to notice a tree of the wrong kind.
  if (FFileTypeFilter != nullptr && FLibraryOnly) {
    FLibraryNode = Root;
    FComputerNode = nullptr;
    Root->SetText("Library");
    Root->SetImageIndex(bkLibrary);
    Root->SetSelectedIndex(bkLibrary);
    Folder = FLibraryFolder;
  } else {
    FComputerNode = Root;
    FLibraryNode = nullptr;
    Root->SetText("Computer");
    Root->SetImageIndex(bkComputer);
    Root->SetSelectedIndex(bkComputer);
    Folder = "/";
  }
  UpdateTreeNode(Root, Folder);
  Root->Expand(false);
  MarkCutNodes(Root);
}

void TBrowseForm::UpdateTreeNode(TTreeNode* Node, const std::string& Folder) {
  if (Tree == nullptr || Node == nullptr) return;
  TWaitCursor Wait;
  TTreeUpdate Update(*this);
  UpdateBrowseTreeNode(*Tree, Node, Folder, TreeRules());
  MarkCutNodes(Node);
}

void TBrowseForm::TreeExpanding(TObject*, TTreeNode* Node, bool& AllowExpansion) {
  AllowExpansion = true;
  // Folders are read on first expansion: a dummy child marks a node whose content has not been
  // read yet. Once real children have taken its place, expanding again costs nothing.
  if (!HasDummyChild(Node)) return;
  std::string Folder = NodePath(Node);
  // UpdateTreeNode gets folders with a closing slash, as from BuildTree: "/a" becomes "/a/", while
  // the root "/" stays.
  if (Folder.empty() || Folder.back() != '/') Folder += '/';
  UpdateTreeNode(Node, Folder);
}

// -------------------------------------------------------------- navigation

void TBrowseForm::Navigate(const std::string& Target) {
  std::string Path = DisplayToPath(Target);
  // Going to the current location does nothing. Callers that need the walk anyway first set
  // FLocation to something else, as SetLibraryOnly, CreateModal and CreateModeless do.
  if (Path == FLocation || Tree == nullptr) return;
  TTreeNode* Root = FLibraryOnly ? FLibraryNode : FComputerNode;
  if (Root == nullptr) {
    BuildTree();
    Root = FLibraryOnly ? FLibraryNode : FComputerNode;
  }
  TTreeNode* Node = nullptr;
  // Walks down from the root one path part at a time and reads folders through the callback as it
  // needs them, so the target may lie in a branch that was never expanded.
  const TBrowseWalkResult Result = WalkBrowsePath(
      Root, FLibraryOnly && FLibraryNode != nullptr, Path, TreeRules(),
      [this](TTreeNode* Each, const std::string& Folder) { UpdateTreeNode(Each, Folder); }, Node);
  if (Result == bwOutsideLibrary) {
    // Leaves library-only mode and tries once more from the computer root. SetLibraryOnly
    // navigates as well, so one update spans both steps and the place in between is not shown on
    // its own.
    TTreeUpdate Update(*this);
    SetLibraryOnly(false);
    Navigate(Path);
    return;
  }
  // Stored only after the walk, so an exception from it leaves the former location in place.
  FLocation = Path;
  SelectTreeNode(Node);
}

void TBrowseForm::UpdateLocation(TTreeNode* Node) {
  // The node's own path replaces the one Navigate stored, so the location and the path bar agree
  // with the tree.
  FLocation = NodePath(Node);
  if (FPathControl != nullptr) FPathControl->SetPath(FLocation);
  if (ToolUpButton != nullptr) ToolUpButton->SetEnabled(Node != nullptr && Node->GetParent() != nullptr);
}

void TBrowseForm::UpdateCaption(TTreeNode* Node) {
  if (FModalStyle == bmModeless && Node != nullptr) SetCaption("Browsing - " + Node->GetText());
}

void TBrowseForm::UpButtonClick(TObject*) {
  TTreeNode* Node = Tree != nullptr ? Tree->GetSelected() : nullptr;
  if (Node == nullptr || Node->GetParent() == nullptr) return;
  Node->GetParent()->MakeVisible();
  Tree->SetSelected(Node->GetParent());
  // Without a view the selection's change is reported at once; with one it
  // arrives after the tree's delay.
  if (Tree->GetTableHandle() == nullptr) TreeChange(Tree, Node->GetParent());
}

void TBrowseForm::LocationInputClose(TObject*) {
  if (FPathControl != nullptr) Navigate(FPathControl->GetPath());
}

void TBrowseForm::LocationInputDrawItem(TWinControl*, int32_t, const TRect&, TOwnerDrawState) {
  // The location box is replaced by the path bar when the window is made.
}

void TBrowseForm::TreeEnter(TObject*) {
  UpdateClipboardControls(bcNormalControls, nullptr);
  ShowLocationPreview();
}

void TBrowseForm::TreeMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  if (Button != mbRight || PopupMenu == nullptr || Tree == nullptr) return;
  // The tree and the list share one menu. Its popup component tells which of them was clicked, so
  // it has to be set before the menu opens.
  PopupMenu->SetPopupComponent(Tree);
  const TPoint P = Tree->ClientToScreen(Point(X, Y));
  PopupMenu->Popup(P.X, P.Y);
}

void TBrowseForm::ListMouseUp(TObject*, TMouseButton Button, TShiftState, int32_t X, int32_t Y) {
  if (Button != mbRight || PopupMenu == nullptr || List == nullptr) return;
  PopupMenu->SetPopupComponent(List);
  const TPoint P = List->ClientToScreen(Point(X, Y));
  PopupMenu->Popup(P.X, P.Y);
}

void TBrowseForm::RefreshItemClick(TObject*) {
  // Reloaded before the tree is built, because the tree may group its items by rating.
  if (TFormulaRatings* Ratings = GetFormulaRatings()) Ratings->Reload();
  BuildTree();
  // The list is refilled even when the selection stayed.
  FListNode = nullptr;
  NodeSelected(SelectedTreeNode());
}

// ------------------------------------------------------------- the filter

void TBrowseForm::SetFileType(const TFileType* FileType) {
  // Types are compared by pointer, so the filter has to be one of the objects that GetFileTypes
  // hands out.
  if (FileType == FFileTypeFilter) return;
  TWaitCursor Wait;
  TTreeUpdate Update(*this);
  // Library-only mode cannot exist without a filter (see BuildTree), so it ends before the filter
  // is cleared.
  if (FileType == nullptr && FLibraryOnly) SetLibraryOnly(false);
  FFileTypeFilter = FileType;
  const int32_t Kind = KindOfFileType(FileType);
  if (FileTypeInput != nullptr) FileTypeInput->SetItemIndex(Kind);
  // The root type decides the tick, so a derived type ticks the item of its family. Root falls
  // back to fiFractal without a type, but Ticked also tests the type, and then only the items for
  // all files are ticked.
  const TFileTypeId Root = FileType != nullptr ? FileType->GetRootType()->Id : fiFractal;
  const auto Ticked = [&](TFileTypeId Id) { return FileType != nullptr && Root == Id; };
  CheckItem(AllFilesItem, FileType == nullptr);
  CheckItem(PopupAllFilesItem, FileType == nullptr);
  CheckItem(FractalFilesItem, Ticked(fiFractal));
  CheckItem(PopupFractalFilesItem, Ticked(fiFractal));
  CheckItem(ParameterFilesItem, Ticked(fiParameters));
  CheckItem(PopupParameterFilesItem, Ticked(fiParameters));
  CheckItem(GradientFilesItem, Ticked(fiGradient));
  CheckItem(PopupGradientFilesItem, Ticked(fiGradient));
  CheckItem(TransformFilesItem, Ticked(fiTransform));
  CheckItem(PopupTransformFilesItem, Ticked(fiTransform));
  CheckItem(FormulaFilesItem, Ticked(fiFormula));
  CheckItem(PopupFormulaFilesItem, Ticked(fiFormula));
  CheckItem(ColoringFilesItem, Ticked(fiColoring));
  CheckItem(PopupColoringFilesItem, Ticked(fiColoring));
  CheckItem(ClassFilesItem, Ticked(fiClass));
  CheckItem(PopupClassFilesItem, Ticked(fiClass));
  // Radio items tick one of their group: a root type without an item of
  // its own (none here) would leave the former tick.
  const bool Grouping = FileType == nullptr || IsFormulaKind(Kind);
  ShowItem(GroupByRatingItem, Grouping);
  ShowItem(GroupByRatingDivider, Grouping);
  ShowItem(PopupGroupByRatingItem, Grouping);
  ShowItem(PopupGroupByRatingDivider, Grouping);
  // Each type has its own library folder, so it is looked up again once the new filter is stored
  // and before the tree is built from it. The slash is added to real paths only, since
  // DefaultFolder can return a display name.
  FLibraryFolder = DefaultFolder();
  if (!FLibraryFolder.empty() && FLibraryFolder.back() != '/' && FLibraryFolder[0] == '/') FLibraryFolder += '/';
  // During creation CreateModal or CreateModeless builds the tree and navigates itself, after all
  // settings are in place.
  if (!FCreating) {
    BuildTree();
    try {
      Navigate(CurrentFolder());
    } catch (const EBrowseException&) {
      // The current folder went with the filter's tree: stay at the root.
    }
    // Navigate returns at once when the location is unchanged, so the node is reported here as
    // well and the list follows the new filter.
    NodeSelected(SelectedTreeNode());
  }
  UpdateModalControls();
}

void TBrowseForm::AllFilesItemClick(TObject*) { SetFileType(nullptr); }
void TBrowseForm::FractalFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiFractal)); }
void TBrowseForm::ParameterFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiParameters)); }
void TBrowseForm::GradientFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiGradient)); }
void TBrowseForm::TransformFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiTransform)); }
void TBrowseForm::FormulaFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiFormula)); }
void TBrowseForm::ColoringFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiColoring)); }
void TBrowseForm::ClassFilesItemClick(TObject*) { SetFileType(GetFileTypes().GetFileType(fiClass)); }

void TBrowseForm::FileTypeInputClick(TObject*) {
  if (FileTypeInput == nullptr) return;
  // The box's item index is the kind number, so its items must stay in the order that
  // FileTypeOfKind and KindOfFileType use. The focus then goes to the tree, where the browser's
  // keys work.
  SetFileType(FileTypeOfKind(FileTypeInput->GetItemIndex()));
  if (Tree != nullptr && Tree->CanFocus()) Tree->SetFocus();
}

void TBrowseForm::FileTypeInputDrawItem(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState) {
  auto* Box = dynamic_cast<TAdvComboBox*>(Control);
  if (Box == nullptr || Index < 0 || Index >= Box->GetItems().GetCount()) return;
  TCanvas& Canvas = Box->GetCanvas();
  Canvas.FillRect(Rect);
  // The item's index is also its picture's index, so the image list must begin with the file types
  // in the box's order.
  if (SmallImages != nullptr) SmallImages->Draw(Canvas, Rect.Left + 1, Rect.Top, Index);
  const std::string& Text = Box->GetItems().Get(Index);
  // "Pg" has both a tall letter and a descender, so each line gets the same height: a text 14 high
  // in a row of 20 starts 3 pixels down.
  const int32_t Height = Canvas.TextHeight("Pg");
  Canvas.TextOut(Rect.Left + ScaleDpiValue(20, Box), Rect.Top + (Rect.Height() - Height) / 2, Text);
}

// --------------------------------------------------------- library-only mode

void TBrowseForm::SetLibraryOnly(bool Value) {
  if (Value == FLibraryOnly) return;
  // The library tree needs a filter. The type of the current file is taken, or parameter files if
  // its extension is unknown. FLibraryOnly is still false here, so SetFileType works on the
  // computer tree.
  if (Value && FFileTypeFilter == nullptr) {
    const TFileType* Type = GetFileTypes().FindByExtension(ExtensionOfPath(FLocation));
    SetFileType(Type != nullptr ? Type : GetFileTypes().GetFileType(fiParameters));
  }
  FLibraryOnly = Value;
  CheckItem(LibraryOnlyItem, Value);
  CheckItem(PopupLibraryItem, Value);
  PutDown(LibraryOnlyButton, Value);
  PutDown(ToolLibraryOnlyButton, Value);
  if (Tree != nullptr) {
    TTreeUpdate Update(*this);
    // The two modes have different roots, so the tree starts from nothing. FListNode is reset so
    // that the new selection counts as not yet listed.
    Tree->GetItems().Clear();
    FListNode = nullptr;
    BuildTree();
  }
  if (!FCreating) {
    TTreeUpdate Update(*this);
    // Asked after the mode has changed, so a place outside the library already turns into the
    // library folder. Clearing FLocation keeps Navigate from stopping at an equal path.
    const std::string Folder = CurrentFolder();
    FLocation.clear();
    Navigate(Folder);
  }
}

void TBrowseForm::LibraryOnlyItemClick(TObject*) { SetLibraryOnly(!FLibraryOnly); }

// ---------------------------------------------------------- opening items

void TBrowseForm::ListDblClick(TObject*) {
  TListItem* Item = List != nullptr ? List->GetSelected() : nullptr;
  // The rows live in FListModel and the list view refers to them by index, so the index is checked
  // against the model before use.
  if (Item == nullptr || FListModel == nullptr || Item->GetIndex() >= FListModel->GetCount()) {
    // Without a selected row only the Save mode reacts.
    if (FModalStyle == bmSave) ModalAccept();
    return;
  }
  TVirtualListItem* Row = FListModel->GetItem(Item->GetIndex());
  if (FListStyle == lsFolder) {
    Navigate(JoinBrowsePath(FLocation, Row->Caption));
    return;
  }
  if (FModalStyle != bmModeless) {
    ModalAccept();
    return;
  }
  const TFileType* Type = FCurrentFileType;
  // Without a type, Root becomes fiMapPalette, which matches none of the special cases below, and
  // the file goes to the editor.
  const TFileTypeId Root = Type != nullptr ? Type->GetRootType()->Id : fiMapPalette;
  if (Root == fiGradient || (Type != nullptr && Type->Id == fiMapPalette)) {
    AdvMessageDlg("You cannot directly open a gradient. Drag it to the Gradient tool window instead.",
                  mtInformation, {mbOK}, 0);
  } else if (Root == fiParameters) {
    // Opens every selected parameter entry, not just the one clicked. The row's first sub-item is
    // passed along as the entry, or an empty text when the row has none.
    for (int32_t I = 0; I < List->GetItems().GetCount(); ++I)
      if (List->GetItems().GetItem(I)->GetSelected() && I < FListModel->GetCount()) {
        TVirtualListItem* Each = FListModel->GetItem(I);
        OpenParameters(FCurrentFileName, Each->SubItems->GetCount() > 0 ? Each->SubItems->Get(0) : std::string());
      }
  } else if (Root == fiFractal) {
    OpenFractalFile(FCurrentFileName);
  } else {
    TFormulaLibraryOperations& Library = FormulaLibraryOperations();
    // The editor is reached through a function table, and an entry that was never filled in makes
    // the double click do nothing.
    if (!Library.OpenEditWindow) return;
    TCustomForm* Editor = Library.OpenEditWindow(FCurrentFileName);
    if (Editor != nullptr && Library.GoToEntry) Library.GoToEntry(Editor, FSelectedEntryName);
  }
}

// ------------------------------------------------------------ find entries

void TBrowseForm::FindItemClick(TObject*) {
  // A folder is searched itself; for a listed file it is the folder around it, "/a/b.txt" giving
  // "/a/". An empty text leaves the find window at the place it already has.
  if (FListStyle == lsFolder)
    FindEntries(FLocation);
  else if (FListStyle != lsNone && FListStyle != lsComputer)
    FindEntries(FLocation.substr(0, FLocation.rfind('/') + 1));
  else
    FindEntries(std::string());
}

void TBrowseForm::PopupFindItemClick(TObject*) {
  if (FPopupNode != nullptr) {
    std::string Path = NodePath(FPopupNode);
    if (Path.size() > 1 && Path.back() == '/') Path.pop_back();
    FindEntries(Path);
  } else {
    FindEntries(FLocation);
  }
}

void TBrowseForm::FindEntries(const std::string& Folder) {
  // One find window is made on first use and reused. It has no owner, so the free notification is
  // what tells this window that it is gone. Type and location are refreshed on each call, while
  // the base class is set once.
  if (FFindEntriesForm == nullptr) {
    FFindEntriesForm = CreateForm<TFindEntriesForm>(nullptr);
    FFindEntriesForm->FreeNotification(this);
    FFindEntriesForm->FOnSelect = TNotifyEvent(this, &TBrowseForm::FindEntriesSelected);
    FFindEntriesForm->SetMode(feBrowser);
    FFindEntriesForm->FBaseClass = FBaseClassName;
  }
  FFindEntriesForm->SetFileType(FFileTypeFilter);
  FFindEntriesForm->SetTypeLocked(FModalStyle != bmModeless);
  if (!Folder.empty()) FFindEntriesForm->SetLocation(Folder);
  if (FModalStyle != bmModeless)
    FFindEntriesForm->ShowModal();
  else
    FFindEntriesForm->Show();
}

void TBrowseForm::FindEntriesSelected(TObject*) {
  if (FFindEntriesForm == nullptr) return;
  const std::string FileName = FFindEntriesForm->GetSelectedFile();
  const std::string Entry = FFindEntriesForm->GetSelectedEntry();
  const TFileType* Type = FFindEntriesForm->GetFileType();
  // The filter follows the found file only if one is set. Without a filter all types are shown and
  // nothing has to change.
  if (FFileTypeFilter != nullptr && Type != nullptr && Type != FFileTypeFilter) SetFileType(Type);
  Navigate(FileName);
  // The tree may report its new selection late, so a node not yet listed is passed on now. The
  // entry can be selected only once its file's rows are in the list.
  if (Tree != nullptr && Tree->GetSelected() != FListNode) NodeSelected(Tree->GetSelected());
  SelectEntryByName(Entry);
}

// ----------------------------------------------------------- changed files

void TBrowseForm::FilesChanged(TObject*, const TStringList& Files) {
  if (Tree == nullptr) return;
  // Only compared afterwards, since the rebuild may have freed this node.
  TTreeNode* Before = Tree->GetSelected();
  BuildTree();
  TTreeNode* After = Tree->GetSelected();
  if (After != Before) NodeSelected(After);
  // A change matters when its folder is the start of this location. For "/a/b.txt" the text is
  // "/a/b.txt/", and a changed "/a/c.txt" has the folder "/a/", which matches. A file in a deeper
  // folder is longer than the location and is passed over. One match is enough, as the whole list
  // is refilled.
  const std::string Here = FLocation + "/";
  for (int32_t I = 0; I < Files.GetCount(); ++I) {
    const std::string& Name = Files.Get(I);
    const std::string Folder = Name.substr(0, Name.rfind('/') + 1);
    if (Folder.empty() || Folder.size() > Here.size() || !SameText(Here.substr(0, Folder.size()), Folder)) continue;
    FillList(Tree->GetSelected());
    SelectionChanged();
    break;
  }
}

// ------------------------------------------------------------------ keys

bool TBrowseForm::EditingCaption() const {
  return (Tree != nullptr && Tree->GetEditing()) || (List != nullptr && List->GetEditing());
}

void TBrowseForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  TBrowseKeyState State;
  TWinControl* Active = GetActiveControl();
  State.TreeActive = Active != nullptr && Active == Tree;
  State.ListActive = Active != nullptr && Active == List;
  State.NoActiveControl = Active == nullptr;
  State.Editing = EditingCaption();
  State.ModalStyle = FModalStyle;
  // A recognised key counts as handled even if its menu item is disabled and the click does
  // nothing. Only bkaNone lets the key travel on.
  Handled = true;
  switch (BrowseKeyAction(ShortCut, State)) {
    case bkaCopy: ClickItem(CopyItem); break;
    case bkaFind: ClickItem(FindItem); break;
    case bkaLibraryOnly: ClickItem(LibraryOnlyItem); break;
    case bkaPaste: ClickItem(PasteItem); break;
    case bkaCut: ClickItem(CutItem); break;
    case bkaRender: RenderSelection(nullptr); break;
    case bkaFileTypes:
      if (FileTypeInput != nullptr && FileTypeInput->CanFocus()) {
        FileTypeInput->SetFocus();
        FileTypeInput->SetDroppedDown(true);
      }
      break;
    case bkaUp: ClickButton(ToolUpButton); break;
    case bkaFocusList:
      if (List != nullptr && List->CanFocus()) List->SetFocus();
      break;
    case bkaOpen: ListDblClick(this); break;
    case bkaCancel: SetModalResult(mrCancel); break;
    case bkaDelete: ClickItem(DeleteItem); break;
    case bkaHelp: ShowHelp(); break;
    case bkaRename: ClickItem(RenameItem); break;
    case bkaRefresh: ClickItem(RefreshItem); break;
    case bkaNone: Handled = false; break;
  }
}

// --------------------------------------------------------------- settings

void TBrowseForm::SerializeSettings(TSettingSerializer* Serializer) {
  // One routine serves both directions: CreateModeless passes a reader's serializer and
  // FormCloseQuery a writer's. Each call offers the current value and applies what comes back, so
  // a new setting needs one line here, and its name must not change later.
  if (Serializer == nullptr) return;
  if (Tree != nullptr) {
    const int32_t Min = TopSplitter != nullptr ? TopSplitter->GetMinSize() : 0;
    // The splitter's minimum is the floor, so a tiny stored width cannot leave a pane too narrow
    // to grab.
    Tree->SetWidth(std::max(Min, Serializer->SerializePixels("TreeWidth", Tree->GetWidth(), Tree->GetWidth())));
  }
  if (ScrollBox != nullptr) {
    const int32_t Min = BottomSplitter != nullptr ? BottomSplitter->GetMinSize() : 0;
    ScrollBox->SetWidth(
        std::max(Min, Serializer->SerializePixels("PreviewPanelWidth", ScrollBox->GetWidth(), ScrollBox->GetWidth())));
  }
  if (BottomPanel != nullptr) {
    const int32_t Min = MainSplitter != nullptr ? MainSplitter->GetMinSize() : 0;
    BottomPanel->SetHeight(
        std::max(Min, Serializer->SerializePixels("BottomHeight", BottomPanel->GetHeight(), BottomPanel->GetHeight())));
  }
  SetLibraryOnly(Serializer->SerializeBool("LibraryOnly", FLibraryOnly, true));
  // Clamped before the cast, because a stored number outside 0 and 1 is no view style.
  const int32_t Style = std::clamp(Serializer->SerializeInteger("ViewStyleEx", FViewStyle, 0), 0, 1);
  SetViewStyle(static_cast<TBrowseViewStyle>(Style));
  // A modal window gets its filter from its caller, so it is neither stored nor replaced here.
  if (FModalStyle == bmModeless) {
    const int32_t Kind = Serializer->SerializeInteger("VisibleFiles", KindOfFileType(FFileTypeFilter), 2);
    SetFileType(FileTypeOfKind(Kind));
  }
  const bool Grouping = Serializer->SerializeBool(
      "GroupByRating", GroupByRatingItem != nullptr ? GroupByRatingItem->GetChecked() : true, true);
  CheckItem(GroupByRatingItem, Grouping);
  CheckItem(PopupGroupByRatingItem, Grouping);
  const auto CheckBox = [&](TAdvCheckBox* Box, const char* Name, bool Default) {
    const bool Value = Serializer->SerializeBool(Name, Box != nullptr ? Box->GetChecked() : Default, Default);
    if (Box != nullptr) Box->SetChecked(Value);
  };
  CheckBox(SaveFormulasCheck, "SaveFormulas", false);
  CheckBox(SaveColorCheck, "SaveColor", true);
  CheckBox(SaveOpacityCheck, "SaveOpacity", true);
}

// --------------------------------------------------------------- lifetime

void TBrowseForm::FormCreate(TObject*) {
  SetToolBarKey("Browser\\ToolBar");
  // The list model, the threads and the tree's deletion handler are ready before the subscriptions
  // and before the tree is filled, since both can lead to their use.
  FListModel = new TVirtualListItems(this);
  FListModel->OnCompare = TVirtualListCompareEvent(this, &TBrowseForm::ListCompare);
  FDropHighlightIndex = -1;
  CreatePreviewThreads();
  if (Tree != nullptr) Tree->OnDeletion = TTVChangedEvent(this, &TBrowseForm::TreeDeletion);

  if (TClipboardManager* Clipboard = GetClipboardManager())
    Clipboard->AddListener(TNotifyEvent(this, &TBrowseForm::ClipboardChanged));
  FileManager()->Subscribe(TFileChangeHandler(this, &TBrowseForm::FilesChanged));
  if (TUIConfigManager* Manager = GetUIConfigManager())
    Manager->AddListener(TNotifyEvent(this, &TBrowseForm::ConfigChanged));
  FSubscribed = true;

  // The path bar takes the location box's place.
  if (LocationInput != nullptr) {
    FPathControl = new TPathControl(this);
    FPathControl->SetName("PathControl");
    FPathControl->SetParent(LocationInput->GetParent());
    FPathControl->SetBoundsRect(LocationInput->GetBoundsRect());
    FPathControl->SetAnchors(LocationInput->GetAnchors());
    if (Tree != nullptr) FPathControl->GetFont().Assign(Tree->GetFont());
    FPathControl->SetVisible(true);
    FPathControl->OnClick = TNotifyEvent(this, &TBrowseForm::LocationInputClose);
    delete LocationInput;
    LocationInput = nullptr;
  }
  if (LocationLabel != nullptr && Tree != nullptr) LocationLabel->GetFont().Assign(Tree->GetFont());
  UpdateAppearance();

  for (TAdvImageList* Images : {SmallImages, LargeImages})
    if (Images != nullptr) {
      Images->Overlay(bkRecommendedOverlay, 0);
      Images->Overlay(bkNotRecommendedOverlay, 1);
    }
  if (TFormulaRatings* Ratings = GetFormulaRatings()) Ratings->Reload();

  // Keeps SetFileType and SetLibraryOnly from navigating while the window is being set up. It must
  // be cleared on the failing path too, or later filter changes would not rebuild the tree.
  FCreating = true;
  try {
    if (FModalStyle != bmModeless)
      CreateModal();
    else
      CreateModeless();
  } catch (...) {
    FCreating = false;
    throw;
  }
  FCreating = false;
  ReadClipboard();
}

void TBrowseForm::CreateModal() {
  SetName("ModalBrowseForm");
  if (ToolBar != nullptr) ToolBar->SetAlign(alNone);
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  if (OpenPanel != nullptr) OpenPanel->SetVisible(FModalStyle == bmOpen);
  if (SavePanel != nullptr) SavePanel->SetVisible(FModalStyle == bmSave);
  if (BottomPanel != nullptr)
    for (TAdvPanel* Panel : {OpenPanel, SavePanel})
      if (Panel != nullptr && Panel->GetVisible()) Panel->SetTop(BottomPanel->GetTop() + BottomPanel->GetHeight());
  if (StatusBar != nullptr) StatusBar->SetVisible(false);
  // The filter is cleared first so that setting it takes effect.
  FFileTypeFilter = nullptr;
  SetFileType(FStartFileType);
  TWaitCursor Wait;
  // Building and navigating share one update, so the list is filled for the final node and not for
  // each step on the way.
  TTreeUpdate Update(*this);
  BuildTree();
  const std::string Start = !FStartFileName.empty() ? FStartFileName : DefaultFolder();
  // A text that is no path, so Navigate cannot mistake the start folder for the current one and
  // skip the walk.
  FLocation = ":";
  NavigateOrDefault(Start);
  NodeSelected(SelectedTreeNode());
}

void TBrowseForm::NavigateOrDefault(const std::string& Path) {
  try {
    Navigate(Path);
    return;
  } catch (const EBrowseException&) {
  }
  // The fallbacks run from the wanted path to the default folder and then the root. Only
  // EBrowseException is caught; any other exception passes on to FormCreate.
  try {
    Navigate(DefaultFolder());
  } catch (const EBrowseException&) {
    // The default folder is gone as well (a deleted library): the window
    // opens at its root rather than not at all.
    if (Tree != nullptr && Tree->GetItems().GetFirstNode() != nullptr) SelectTreeNode(Tree->GetItems().GetFirstNode());
  }
}

void TBrowseForm::CreateModeless() {
  for (TAdvPanel* Panel : {OpenPanel, SavePanel, ToolButtonPanel})
    if (Panel != nullptr) Panel->SetVisible(false);
  // Read before the tree is built below, so that the stored mode and filter already shape it.
  if (TUIConfigManager* Manager = GetUIConfigManager())
    if (std::shared_ptr<IStructuredSerializer> Reader = Manager->CreateReader(BrowserKey))
      SerializeSettings(Reader->GetSerializer());
  if (TFileHistoryManager* History = GetFileHistoryManager()) {
    History->AddFile("", "Browser:" + GetName());
    History->RestoreFormState(this);
  }
  TWaitCursor Wait;
  TTreeUpdate Update(*this);
  BuildTree();
  FLocation = ":";
  std::string Last;
  // FormCloseQuery stored this when a modeless browser was last closed. It may be empty or gone,
  // which NavigateOrDefault allows for.
  if (TUIConfigManager* Manager = GetUIConfigManager()) Last = Manager->GetBrowserConfig()->LastLocation;
  NavigateOrDefault(Last);
}

void TBrowseForm::FormShow(TObject*) {
  // Showing the window again must not reset the memo's font or scroll the tree away from where the
  // user left it.
  if (FShownOnce) return;
  FShownOnce = true;
  if (TUIConfigManager* Manager = GetUIConfigManager())
    if (Memo != nullptr) Memo->GetFont().Assign(*Manager->GetBrowserConfig()->GetEntryFont());
  if (Tree != nullptr)
    if (TTreeNode* Node = Tree->GetSelected()) Node->MakeVisible();
}

void TBrowseForm::FormClose(TObject*, TCloseAction& Action) { Action = caFree; }

void TBrowseForm::FormCloseQuery(TObject*, bool& CanClose) {
  CanClose = true;
  TUIConfigManager* Manager = GetUIConfigManager();
  // A modal window stores only its form state here, while a modeless one stores its settings, last
  // location and history state. The columns further down are stored for both, provided a list is
  // shown.
  if (FModalStyle != bmModeless) {
    if (Manager != nullptr) Manager->SaveForm(this);
  } else {
    if (Manager != nullptr) {
      if (std::shared_ptr<IStructuredSerializer> Writer = Manager->CreateWriter(BrowserKey))
        SerializeSettings(Writer->GetSerializer());
      Manager->GetBrowserConfig()->LastLocation = FLocation;
    }
    if (TFileHistoryManager* History = GetFileHistoryManager()) History->StoreFormState(this);
  }
  if (FListStyle != lsNone && Manager != nullptr)
    if (std::shared_ptr<IStructuredSerializer> Writer = Manager->CreateWriter(BrowserKey))
      SerializeColumns(Writer->GetSerializer());
}

void TBrowseForm::FormResize(TObject*) {
  // Keeps the buttons at a fixed distance from the right edge: a width of 600 puts OK at 511, the
  // Open panel's Cancel at 426, and makes the inputs 425 wide.
  const int32_t Width = GetClientWidth();
  if (OpenOkButton != nullptr) OpenOkButton->SetLeft(Width - 89);
  if (OpenCancelButton != nullptr) OpenCancelButton->SetLeft(Width - 174);
  if (SaveOkButton != nullptr) SaveOkButton->SetLeft(Width - 89);
  if (SaveCancelButton != nullptr) SaveCancelButton->SetLeft(Width - 89);
  if (TitleInput != nullptr) TitleInput->SetWidth(Width - 175);
  if (FileNameInput != nullptr) FileNameInput->SetWidth(Width - 175);
}

// ------------------------------------------------ document-window overrides

void TBrowseForm::Duplicate() {
  // The filter is set before the mode, so that SetLibraryOnly has no reason to choose one itself,
  // and the location comes last because both of them change the tree.
  TBrowseForm* Window = NewBrowseWindow();
  Window->SetFileType(FFileTypeFilter);
  Window->SetLibraryOnly(FLibraryOnly);
  Window->SetViewStyle(FViewStyle);
  Window->Navigate(FLocation);
}

void TBrowseForm::SetupStatusPanels() {
  if (StatusBar != nullptr) {
    // Cleared first, so that a repeated call does not add further panels. The layout and the texts
    // follow because they need the new panels.
    TStatusPanels& Panels = StatusBar->GetPanels();
    Panels.BeginUpdate();
    Panels.Clear();
    Panels.Add()->SetWidth(ScaleDpiValue(160, this));
    Panels.Add()->SetWidth(ScaleDpiValue(240, this));
    Panels.EndUpdate();
  }
  LayoutStatusBar();
  UpdateStatusBar();
}

void TBrowseForm::ShowHelp() {
  if (THelpViewer* Viewer = GetHelpViewer()) Viewer->ShowTopic("Html/browsers/browsers.html");
}

void TBrowseForm::HelpButtonClick(TObject*) { ShowHelp(); }

void TBrowseForm::WndProc(TMessage& Message) {
  // The browser's own messages end here and do not reach the base. They carry work that must wait
  // until the current event is over, such as the preview threads' reports.
  switch (Message.Msg) {
    case WM_BROWSESELECTITEM: SelectListIndex(Message); return;
    case WM_BROWSERENAMEITEM: RenameListItem(Message); return;
    case WM_BROWSERENAMENODE: RenameTreeNode(Message); return;
    case WM_BROWSEPREVIEW: PreviewProgress(Message); return;
    default: break;
  }
  TDocumentForm::WndProc(Message);
  // Comes after the base has handled the change, so the thumbnails are renewed for the new scale
  // and not for the old one.
  if (Message.Msg == WM_DPICHANGED && ThumbImages != nullptr) BackingChanged();
}
