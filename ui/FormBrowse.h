#pragma once
// The file browser (module FormBrowse): a document window that shows the
// file system as a folder tree (folders and the program's files that pass
// the file-type filter), the contents of the selected node in a virtual
// list (a folder's files and sub-folders, or an entry file's entries), a
// preview pane with the selected item's picture and text, thumbnails with
// rating marks, and the file and entry operations. The same class serves
// as a modal dialog that picks an entry (bmOpen) or a place to save one
// (bmSave).
//
// The window's code is split by concern, one source file each:
// FormBrowse.cpp (core: tree, navigation, filter, library-only mode,
// opening, keys, lifetime, settings), FormBrowseList.cpp (list model use,
// listings, sorting, selection, status bar), FormBrowsePreview.cpp
// (preview pane and thumbnails), FormBrowseRatings.cpp,
// FormBrowseOperations.cpp (delete, rename, new, render, open as text),
// FormBrowseClipboard.cpp, FormBrowseDrag.cpp and FormBrowseModal.cpp
// (the open and save dialogs). The declarations below follow the same
// sections.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "general/CommonClassesFiles.h"
#include "general/GenFileTypes.h"
#include "general/GenFormulaRatings.h"
#include "general/Serializers.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/StringList.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/StdCtrls.h"
#include "ui/FormDocument.h"
#include "ui/UiBrowseDrag.h"

class IPreviewContext;
class TAdvBevel;
class TAdvButton;
class TAdvCheckBox;
class TAdvComboBox;
class TAdvEdit;
class TAdvImageList;
class TAdvLabel;
class TAdvListView;
class TAdvMemo;
class TAdvPanel;
class TAdvScrollDisplay;
class TAdvSpeedButton;
class TAdvStatusBar;
class TAdvToolBar;
class TAdvTreeView;
class TBitmap;
class TEntryCollection;
class TEntryData;
class TFindEntriesForm;
class TImageList;
class TPathControl;
class TPopupMenu;
class TPreviewThread;
class TSplitter;
class TTimer;
class TVirtualListItem;
class TVirtualListItems;
struct TBrowsePasteList;
struct TBrowsePasteRow;
enum TClipboardFormat : uint8_t;

// ======================================================================
// core
// ======================================================================

// What the list shows: nothing yet; drives (never chosen here); a folder's
// files and sub-folders; the entries of a parameter or fractal file; of a
// gradient file or MAP palette; of a formula-kind file.
enum TBrowseListStyle : uint8_t { lsNone, lsComputer, lsFolder, lsParameters, lsGradient, lsFormula };
enum TBrowseModalStyle : uint8_t { bmModeless, bmOpen, bmSave };
// Thumbnails (the list's icon style) or Details (its report style).
enum TBrowseViewStyle : uint8_t { bvThumbnails, bvReport };
enum TBrowseClipboardOperation : uint8_t { coCopy, coCut };
// Which set of Cut/Copy/Paste/Delete/Rename controls an enable update
// addresses.
enum TBrowseControlKind : uint8_t { bcNormalControls, bcPopupMenu };

// A path that navigation cannot follow.
KX_DECLARE_EXCEPTION(EBrowseException, Exception);

// The window's own messages (each handled by a message method below).
enum : uint32_t {
  // Select the list row in WParam.
  WM_BROWSESELECTITEM = WM_APP + 0,
  // Rename a list row: WParam and LParam point to heap copies of the old
  // name and the new text (the handler frees them).
  WM_BROWSERENAMEITEM = WM_APP + 1,
  // Rename a tree node, as WM_BROWSERENAMEITEM.
  WM_BROWSERENAMENODE = WM_APP + 2,
  // A preview thread (LParam) has progress to show.
  WM_BROWSEPREVIEW = WM_APP + 3,
};

// Node kinds: a node's image index into SmallImages / LargeImages.
enum : int32_t {
  bkAnyFile = 0,
  bkFractal = 1,
  bkParameters = 2,
  bkGradient = 3,
  bkTransform = 4,
  bkFormula = 5,
  bkColoring = 6,
  bkClass = 7,
  bkFolder = 8,
  bkFolderOpen = 9,
  bkDriveFirst = 10,
  bkDriveLast = 12,
  bkComputer = 13,
  bkLibrary = 14,
  bkRecommendedOverlay = 15,
  bkNotRecommendedOverlay = 16,
};

// The kind of a file type through its root type (fiFractal 1 ... fiClass 7);
// 0 for any other type and for nullptr.
int32_t KindOfFileType(const TFileType* FileType);
// The reverse for the kinds 1 to 7; nullptr for every other kind.
const TFileType* FileTypeOfKind(int32_t Kind);
// The kind classes the browser's rules test.
inline bool IsFileKind(int32_t Kind) { return Kind >= bkFractal && Kind <= bkClass; }
inline bool IsFolderKind(int32_t Kind) { return Kind == bkFolder || Kind == bkFolderOpen || Kind == bkLibrary; }
inline bool IsDriveKind(int32_t Kind) { return Kind >= bkDriveFirst && Kind <= bkDriveLast; }
inline bool IsEntryFileKind(int32_t Kind) { return Kind >= bkParameters && Kind <= bkClass; }
inline bool IsFormulaKind(int32_t Kind) { return Kind >= bkTransform && Kind <= bkClass; }
// A node of this kind can be renamed, dragged, cut, copied and deleted.
inline bool IsEditableKind(int32_t Kind) { return IsFileKind(Kind) || IsFolderKind(Kind); }

// Path A joined with Name, a "/" between them when A lacks one.
std::string JoinBrowsePath(const std::string& A, const std::string& Name);

// Text compared "without case": a..z folded, every other character by its
// code (SameText / CompareText). Text compared by the system's collation:
// case folded by the locale (code points of UTF-8 text; bytes of invalid
// UTF-8 by their value), then compared by code point, so that a blank sorts
// before letters and digits.
int32_t CompareCollated(std::string_view A, std::string_view B);
// CompareCollated, ties broken by the bytes: one total order, so names that
// differ only in case keep their own places.
int32_t CompareCollatedStrict(std::string_view A, std::string_view B);

// The rules of a browser's folder tree that depend on its settings: which
// files and folders it shows, how it keys them and where the library is.
struct TBrowseTreeRules {
  // nullptr shows every file type.
  const TFileType* FileTypeFilter = nullptr;
  // The library folder with its trailing "/"; empty for none.
  std::string LibraryFolder;
  // Files grouped by rating (recommended, average and unrated, not
  // recommended).
  bool GroupByRating = false;
  // The rating of a file name without folder; empty: the program's formula
  // ratings (none when they do not exist).
  std::function<TFormulaRating(const std::string& Name)> Rating;

  // The extension's (with its ".") file type, and whether it passes the
  // filter: no filter and a known type, or a type the filter's root type
  // includes. Kind is KindOfFileType of an accepted type, else 0.
  bool AcceptsFile(const std::string& Extension, const TFileType*& Type, int32_t& Kind) const;
  // An item without the extended attributes bundle, invisible and alias;
  // of those, "/Volumes", "/Network" and the folders on the way to the
  // library.
  bool IsShownItem(const std::string& Path, TFileExtendedAttributes Attributes) const;
  // Path is "Library" (without case) or lies in the library folder (without
  // case, the folder's trailing "/" left out).
  bool IsInLibrary(const std::string& Path) const;
  TFormulaRating RatingOf(const std::string& Name) const;
};

// One shown item of a folder: " " + name with tag -1 for a sub-folder, the
// rating letter + name with the kind in the low and the rating in the high
// 16 bits for a file.
struct TBrowseTreeKey {
  std::string Key;
  int32_t Tag = -1;
};
// Folder's (with its "/") shown items, sorted by CompareCollatedStrict.
std::vector<TBrowseTreeKey> ReadBrowseTreeKeys(const std::string& Folder, const TBrowseTreeRules& Rules);
// Brings Node's children in line with Folder (with its "/"), keeping the
// nodes of items that still exist, so that their expansion and selection
// survive; a new folder node gets one dummy child (empty text) until it is
// read, and folders already read are brought in line as well. Inside one
// update of the tree's nodes.
void UpdateBrowseTreeNode(TTreeView& Tree, TTreeNode* Node, const std::string& Folder,
                          const TBrowseTreeRules& Rules);
// A node's path: "/" for the root "Computer", the library folder for the
// root "Library", else the parent's path, "/" and the node's text.
std::string BrowseNodePath(const TTreeNode* Node, const std::string& LibraryFolder);
// A node's kind (its image index).
inline int32_t BrowseNodeKind(const TTreeNode* Node) { return Node != nullptr ? Node->GetImageIndex() : -1; }
// A folder node that has not been read yet: one child with empty text.
bool HasDummyChild(const TTreeNode* Node);
// Name as written on disk in Folder (with its "/"): the exact name when it
// exists, else the first entry that equals it without case; Name itself
// when there is none.
std::string CorrectPathCase(const std::string& Folder, const std::string& Name);

// Where the walk of a path through the tree ended.
enum TBrowseWalkResult : uint8_t { bwFound, bwOutsideLibrary };
// The steps of navigation that need no window: walks Path from Root
// ("Library" when LibraryOnly, else "Computer"), correcting each component
// to its case on disk (Path is changed accordingly) and reading folders
// not read yet with UpdateNode. bwOutsideLibrary: the library-only tree
// cannot hold Path. Raises EBrowseException when a component is missing or
// a path outside the library is not absolute.
TBrowseWalkResult WalkBrowsePath(TTreeNode* Root, bool LibraryOnly, std::string& Path,
                                 const TBrowseTreeRules& Rules,
                                 const std::function<void(TTreeNode* Node, const std::string& Folder)>& UpdateNode,
                                 TTreeNode*& Node);
// The message of a path that cannot be followed.
std::string BrowsePathNotFoundMessage(const std::string& Path);

// Tree updates and the shown node: node changes during an update are held
// back and shown once, when the outermost update ends.
class TBrowseNodeChanges {
public:
  explicit TBrowseNodeChanges(std::function<void(TTreeNode* Node)> Show) : FShow(std::move(Show)) {}
  void Begin() { ++FUpdateCount; }
  void End();
  // Node becomes the one to show: at once, or when the update ends.
  void Selected(TTreeNode* Node);
  int32_t GetUpdateCount() const { return FUpdateCount; }
  bool GetChangePending() const { return FChangePending; }
  TTreeNode* GetPendingNode() const { return FPendingNode; }
  // Forgets a node that is being freed.
  void Forget(TTreeNode* Node);

private:
  std::function<void(TTreeNode* Node)> FShow;
  TTreeNode* FPendingNode = nullptr;
  bool FChangePending = false;
  int32_t FUpdateCount = 0;
};

// The key table of the window (FormShortCut) without the window: what a
// shortcut does, given where the focus is.
enum TBrowseKeyAction : uint8_t {
  bkaNone,
  bkaCopy,
  bkaFind,
  bkaLibraryOnly,
  bkaPaste,
  bkaCut,
  bkaRender,
  bkaFileTypes,
  bkaUp,
  bkaFocusList,
  bkaOpen,
  bkaCancel,
  bkaDelete,
  bkaHelp,
  bkaRename,
  bkaRefresh,
};
struct TBrowseKeyState {
  // The active control is the tree / the list / nothing.
  bool TreeActive = false;
  bool ListActive = false;
  bool NoActiveControl = false;
  // The tree or the list edits a caption.
  bool Editing = false;
  TBrowseModalStyle ModalStyle = bmModeless;
};
TBrowseKeyAction BrowseKeyAction(uint16_t ShortCut, const TBrowseKeyState& State);

class TBrowseForm : public TDocumentForm, public ISerialize {
public:
  // The modeless browser.
  explicit TBrowseForm(TComponent* Owner);
  // A modal browser (bmOpen or bmSave) that starts at FileName with the
  // filter FileType; bmOpen also lists only classes derived from
  // BaseClassName and previews in Context.
  TBrowseForm(TComponent* Owner, TBrowseModalStyle ModalStyle, const std::string& FileName,
              const TFileType* FileType, const std::string& BaseClassName = std::string(),
              std::shared_ptr<IPreviewContext> Context = nullptr);
  ~TBrowseForm() override;

  void AfterConstruction() override;

  // --- core: entry points (functions of the module)
  // A modeless browser owned by the application, shown.
  static TBrowseForm* NewBrowseWindow();
  // NewBrowseWindow, then the filter FileType, the file and its entry.
  static TBrowseForm* BrowseFileEntry(const TFileType* FileType, const std::string& FileName,
                                      const std::string& EntryName);

  // --- core: operations
  // Selects the tree node of Path; EBrowseException when it cannot.
  void Navigate(const std::string& Path);
  void SetFileType(const TFileType* FileType);
  void SetLibraryOnly(bool Value);
  void BuildTree();
  void UpdateTreeNode(TTreeNode* Node, const std::string& Folder);
  void NodeSelected(TTreeNode* Node);
  void ShowNode();
  void BeginTreeUpdate();
  void EndTreeUpdate();
  std::string NodePath(TTreeNode* Node) const;
  std::string CurrentFolder() const;
  std::string DefaultFolder() const;
  bool IsInLibrary(const std::string& Path) const;
  bool IsShownItem(const std::string& Path, TFileExtendedAttributes Attributes) const;
  bool AcceptsFile(const std::string& Extension, const TFileType*& Type, int32_t& Kind) const;
  void UpdateLocation(TTreeNode* Node);
  void UpdateCaption(TTreeNode* Node);
  void FindEntries(const std::string& Folder);
  void FindEntriesSelected(TObject* Sender);
  void FilesChanged(TObject* Sender, const TStringList& Files);
  void SerializeSettings(TSettingSerializer* Serializer);
  void Serialize(TSettingSerializer* Serializer) override { SerializeSettings(Serializer); }

  // --- core: overrides of the document window
  void Duplicate() override;
  TAdvToolBar* GetToolBar() override { return ToolBar; }
  void SetupStatusPanels() override;
  void ShowHelp() override;
  void WndProc(TMessage& Message) override;

  // --- core: state read by tests and by other windows
  TBrowseModalStyle GetModalStyle() const { return FModalStyle; }
  const std::string& GetLocation() const { return FLocation; }
  bool GetLibraryOnly() const { return FLibraryOnly; }
  const std::string& GetLibraryFolder() const { return FLibraryFolder; }
  const TFileType* GetFileTypeFilter() const { return FFileTypeFilter; }
  TBrowseViewStyle GetViewStyle() const { return FViewStyle; }
  TBrowseListStyle GetListStyle() const { return FListStyle; }
  TTreeNode* GetListNode() const { return FListNode; }
  TTreeNode* GetComputerNode() const { return FComputerNode; }
  TTreeNode* GetLibraryNode() const { return FLibraryNode; }
  const std::string& GetCurrentFileName() const { return FCurrentFileName; }
  const TFileType* GetCurrentFileType() const { return FCurrentFileType; }
  const std::string& GetSelectedFileName() const { return FSelectedFileName; }
  const std::string& GetSelectedEntryName() const { return FSelectedEntryName; }
  const TFileType* GetSelectedEntryType() const { return FSelectedEntryType; }
  const std::string& GetSelectedTitle() const { return FSelectedTitle; }
  bool GetCreating() const { return FCreating; }
  TPathControl* GetPathControl() const { return FPathControl; }
  TVirtualListItems* GetListModel() const { return FListModel; }
  bool GetSaveColor() const { return FSaveColor; }
  bool GetSaveFormulas() const { return FSaveFormulas; }
  bool GetSaveOpacity() const { return FSaveOpacity; }

  // --- core: handlers the form definition binds
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormResize(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void TreeChange(TObject* Sender, TTreeNode* Node);
  void TreeExpanding(TObject* Sender, TTreeNode* Node, bool& AllowExpansion);
  void TreeEnter(TObject* Sender);
  void TreeMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void ListMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y);
  void UpButtonClick(TObject* Sender);
  void LocationInputClose(TObject* Sender);
  void LocationInputDrawItem(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState State);
  void FileTypeInputClick(TObject* Sender);
  void FileTypeInputDrawItem(TWinControl* Control, int32_t Index, const TRect& Rect, TOwnerDrawState State);
  void AllFilesItemClick(TObject* Sender);
  void FractalFilesItemClick(TObject* Sender);
  void ParameterFilesItemClick(TObject* Sender);
  void GradientFilesItemClick(TObject* Sender);
  void TransformFilesItemClick(TObject* Sender);
  void FormulaFilesItemClick(TObject* Sender);
  void ColoringFilesItemClick(TObject* Sender);
  void ClassFilesItemClick(TObject* Sender);
  void LibraryOnlyItemClick(TObject* Sender);
  void RefreshItemClick(TObject* Sender);
  void HelpButtonClick(TObject* Sender);
  void ListDblClick(TObject* Sender);
  void FindItemClick(TObject* Sender);
  void PopupFindItemClick(TObject* Sender);

  // --- list (the list model, listings, sorting, selection, status bar)
  void FillList(TTreeNode* Node);
  void SetListStyle(TBrowseListStyle Style);
  void SerializeColumns(TSettingSerializer* Serializer);
  void ListCompare(TObject* Sender, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Compare);
  void SelectionChanged();
  void SelectItemByCaption(const std::string& Caption);
  void SelectEntryItem(const std::string& Identifier);
  void SelectEntryByName(const std::string& Identifier);
  void SelectListIndex(TMessage& Message);
  void SetViewStyle(TBrowseViewStyle Style);
  void UpdateSortIndicator();
  void UpdateStatusBar();
  void FillFolderList(TTreeNode* Node);
  void FillParametersList(TTreeNode* Node);
  void FillGradientList(TTreeNode* Node);
  void FillFormulaList(TTreeNode* Node);
  void AddEntryItem(TEntryData* Entry, const TFileType* Type, int32_t Kind);
  void ListData(TObject* Sender, TListItem* Item);
  void ListDataFind(TObject* Sender, TItemFind Find, const std::string& FindString, const TPoint& FindPosition,
                    void* FindData, int32_t StartIndex, TSearchDirection Direction, bool Wrap, int32_t& Index);
  void ListColumnClick(TObject* Sender, TListColumn* Column);
  void ListChange(TObject* Sender, TListItem* Item, TItemChange Change);
  void ListEnter(TObject* Sender);
  void SelectAllItemClick(TObject* Sender);
  void InvertSelectionItemClick(TObject* Sender);
  void ThumbnailsItemClick(TObject* Sender);
  void DetailsItemClick(TObject* Sender);
  void ArrangeIconsItemClick(TObject* Sender);
  void LineUpIconsItemClick(TObject* Sender);
  // The columns of Style's table: added or deleted until the count
  // matches, then caption, width and alignment of each.
  void SetColumns(TBrowseListStyle Style);
  int32_t GetSortColumn() const { return FSortColumn; }
  bool GetSortAscending() const { return FSortAscending; }

  // --- previews (the preview pane and the thumbnails)
  // Makes PreviewThread and the two ThumbnailThreads (FormCreate), and
  // stops them with their callbacks cleared (destruction).
  void CreatePreviewThreads();
  void StopPreviewThreads();
  void PreviewNotify(TPreviewThread* Thread);
  void PreviewProgress(TMessage& Message);
  void UpdatePreviewPane();
  void ShowEntryPreview(TEntryData* Entry, const TFileType* Type);
  void ShowLocationPreview();
  const TFileType* PreviewFileType(const TFileType* Type) const;
  void RestartThumbnails();
  void RequestNextThumbnail(TPreviewThread* Thread);
  void UpdateAppearance();
  // The window's backing properties changed (WM_DPICHANGED).
  void BackingChanged();
  void ConfigChanged(TObject* Sender);
  void ListTimerTimer(TObject* Sender);
  void DisplayPaint(TObject* Sender);
  void DisplayResize(TObject* Sender);
  void ScrollBoxResize(TObject* Sender);
  int32_t GetNextThumbSlot() const { return FNextThumbSlot; }
  int32_t GetThumbCursor() const { return FThumbCursor; }
  TPreviewThread* GetPreviewThread() const { return FPreviewThread; }
  const std::vector<TPreviewThread*>& GetThumbnailThreads() const { return FThumbnailThreads; }

  // --- ratings
  static int32_t OverlayOfRating(int32_t Rating);
  static int32_t RatingGroup(const TVirtualListItem* Item);
  void SetRating(int32_t Rating, TTreeNode* Node);
  void CheckRatingItems(int32_t Overlay);
  // The "A"/"B"/"C" grouping is on (GroupByRatingItem ticked).
  bool GroupingByRating() const;
  void RatingRecommendedItemClick(TObject* Sender);
  void RatingAverageItemClick(TObject* Sender);
  void RatingNotRecommendedItemClick(TObject* Sender);
  void GroupByRatingItemClick(TObject* Sender);

  // --- operations (delete, rename, new files and folders, render, text)
  void DeleteSelection(TTreeNode* Node);
  bool ConfirmDelete(const std::string& What);
  void BeginRename(TTreeNode* Node);
  void RenameTreeNode(TMessage& Message);
  void RenameListItem(TMessage& Message);
  void NewFolder();
  void NewFile(const std::string& Template);
  void RenderSelection(TTreeNode* Node);
  void RenderFile(const std::string& Path);
  void OpenFileAsText();
  void DeleteItemClick(TObject* Sender);
  void PopupDeleteItemClick(TObject* Sender);
  void RenameItemClick(TObject* Sender);
  void PopupRenameItemClick(TObject* Sender);
  void PopupNewFolderItemClick(TObject* Sender);
  void PopupNewParametersItemClick(TObject* Sender);
  void PopupNewGradientItemClick(TObject* Sender);
  void PopupNewTransformItemClick(TObject* Sender);
  void PopupNewFormulaItemClick(TObject* Sender);
  void PopupNewColoringItemClick(TObject* Sender);
  void PopupNewClassItemClick(TObject* Sender);
  void PopupRenderItemClick(TObject* Sender);
  void PopupOpenTextItemClick(TObject* Sender);
  void PopupMenuPopup(TObject* Sender);
  void TreeEditing(TObject* Sender, TTreeNode* Node, bool& AllowEdit);
  void ListEditing(TObject* Sender, TListItem* Item, bool& AllowEdit);
  void TreeEdited(TObject* Sender, TTreeNode* Node, std::string& S);
  void ListEdited(TObject* Sender, TListItem* Item, std::string& S);

  // --- clipboard
  void CopySelection(TBrowseClipboardOperation Operation, TTreeNode* Node);
  void CopyEntriesToClipboard(TEntryCollection& Collection, bool Cut);
  void ReadClipboard();
  void ClipboardChanged(TObject* Sender);
  void PasteClipboard(TTreeNode* Node);
  // Whether Cut, Copy and Paste are allowed for Node (nullptr: the tree's
  // selection), and where a paste goes.
  void GetClipboardTargets(TTreeNode* Node, bool& CanCut, bool& CanCopy, bool& CanPaste, std::string& Target);
  void UpdateClipboardControls(TBrowseControlKind Kind, TTreeNode* Node);
  bool GetListPasteTarget(const std::string& Container, const TStringList* Names, bool Entries, bool Copy,
                          const TFileType* EntryType, int32_t Row, std::string& Target);
  bool GetTreePasteTarget(const std::string& Container, const TStringList* Names, bool Entries, bool Copy,
                          const TFileType* EntryType, TTreeNode* Node, std::string& Target);
  bool CanPasteInto(const std::string& Container, const std::string& Target, const TStringList* Names, bool Copy);
  void CopyFiles(const std::string& Container, const std::string& Target, const TStringList& Names, bool Copy);
  void CopyEntries(TEntryCollection& Source, TEntryCollection& Target, const TStringList& Names, bool Copy);
  void MarkCutListItems();
  void MarkCutNodes(TTreeNode* Node);
  void MarkCutNodeTree(TTreeNode* Node, const std::string& Path);
  void CutItemClick(TObject* Sender);
  void CopyItemClick(TObject* Sender);
  void PasteItemClick(TObject* Sender);
  void PopupCutItemClick(TObject* Sender);
  void PopupCopyItemClick(TObject* Sender);
  void PopupPasteItemClick(TObject* Sender);

  // --- drag and drop
  void ListStartDrag(TObject* Sender, TDragObject*& DragObject);
  void TreeStartDrag(TObject* Sender, TDragObject*& DragObject);
  void ListDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void TreeDragOver(TObject* Sender, TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept);
  void ListDragDrop(TObject* Sender, TObject* Source, int32_t X, int32_t Y);
  void ScrollTimerTimer(TObject* Sender);
  void DropItems(TBrowseDragObject* Source, const std::string& Target, bool Copy);
  void DragScroll(TDragState State);
  bool IsControlDown() const;

  // --- modal (the open and save dialogs)
  void SetTitle(const std::string& Title);
  bool SaveAccept();
  // Accepting in a modal browser (ListDblClick's entry listing / Save
  // mode branches); true when the event was handled.
  bool ModalAccept();
  // After an accepted Save: the title of the file's entries that the new
  // one replaces (the user agreed), empty for none. The browser deletes
  // nothing; the caller does once its own write succeeded.
  const std::string& GetReplaceTitle() const { return FReplaceTitle; }
  // The captions and check boxes of a modal browser for the filter.
  void UpdateModalControls();
  void FileInputChange(TObject* Sender);

  // --- components (the form definition's, in its order; the status bar,
  // first of them, is the document base's)
  TSplitter* MainSplitter = nullptr;
  TAdvPanel* MiddlePanel = nullptr;
  TSplitter* TopSplitter = nullptr;
  TAdvTreeView* Tree = nullptr;
  TAdvListView* List = nullptr;
  TAdvPanel* TopPanel = nullptr;
  TAdvPanel* LocationPanel = nullptr;
  TAdvLabel* LocationLabel = nullptr;
  TAdvSpeedButton* ToolUpButton = nullptr;
  TAdvComboBox* LocationInput = nullptr;
  TAdvPanel* ToolButtonPanel = nullptr;
  TAdvSpeedButton* ToolLibraryOnlyButton = nullptr;
  TAdvBevel* Bevel5 = nullptr;
  TAdvBevel* Bevel6 = nullptr;
  TAdvSpeedButton* ToolFindButton = nullptr;
  TAdvBevel* Bevel9 = nullptr;
  TAdvSpeedButton* ToolThumbnailsButton = nullptr;
  TAdvSpeedButton* ToolDetailsButton = nullptr;
  TAdvPanel* BottomPanel = nullptr;
  TSplitter* BottomSplitter = nullptr;
  TAdvScrollDisplay* ScrollBox = nullptr;
  TAdvPanel* Display = nullptr;
  TAdvMemo* Memo = nullptr;
  TAdvPanel* OpenPanel = nullptr;
  TAdvButton* OpenOkButton = nullptr;
  TAdvButton* OpenCancelButton = nullptr;
  TAdvToolBar* ToolBar = nullptr;
  TAdvSpeedButton* LibraryOnlyButton = nullptr;
  TAdvSpeedButton* FindButton = nullptr;
  TAdvSpeedButton* ThumbnailsButton = nullptr;
  TAdvSpeedButton* DetailsButton = nullptr;
  TAdvLabel* LibraryOnlyLabel = nullptr;
  TAdvLabel* ViewLabel = nullptr;
  TAdvLabel* FilterTypesLabel = nullptr;
  TAdvLabel* FindEntriesLabel = nullptr;
  TAdvSpeedButton* CopyButton = nullptr;
  TAdvLabel* CopyLabel = nullptr;
  TAdvSpeedButton* PasteButton = nullptr;
  TAdvLabel* PasteLabel = nullptr;
  TAdvLabel* CutLabel = nullptr;
  TAdvSpeedButton* CutButton = nullptr;
  TAdvSpeedButton* DeleteButton = nullptr;
  TAdvLabel* DeleteLabel = nullptr;
  TAdvComboBox* FileTypeInput = nullptr;
  TAdvPanel* SavePanel = nullptr;
  TAdvLabel* TitleLabel = nullptr;
  TAdvLabel* FileNameLabel = nullptr;
  TAdvCheckBox* SaveFormulasCheck = nullptr;
  TAdvCheckBox* SaveColorCheck = nullptr;
  TAdvButton* SaveOkButton = nullptr;
  TAdvButton* SaveCancelButton = nullptr;
  TAdvEdit* TitleInput = nullptr;
  TAdvEdit* FileNameInput = nullptr;
  TAdvCheckBox* SaveOpacityCheck = nullptr;
  TMainMenu* MainMenu = nullptr;
  TMenuItem* FileMenu = nullptr;
  TMenuItem* EditMenu = nullptr;
  TMenuItem* CutItem = nullptr;
  TMenuItem* CopyItem = nullptr;
  TMenuItem* PasteItem = nullptr;
  TMenuItem* N2 = nullptr;
  TMenuItem* DeleteItem = nullptr;
  TMenuItem* RenameItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* SelectAllItem = nullptr;
  TMenuItem* InvertSelectionItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* FindItem = nullptr;
  TMenuItem* ViewMenu = nullptr;
  TMenuItem* FileTypesItem = nullptr;
  TMenuItem* AllFilesItem = nullptr;
  TMenuItem* N9 = nullptr;
  TMenuItem* FractalFilesItem = nullptr;
  TMenuItem* ParameterFilesItem = nullptr;
  TMenuItem* GradientFilesItem = nullptr;
  TMenuItem* TransformFilesItem = nullptr;
  TMenuItem* FormulaFilesItem = nullptr;
  TMenuItem* ColoringFilesItem = nullptr;
  TMenuItem* ClassFilesItem = nullptr;
  TMenuItem* N8 = nullptr;
  TMenuItem* ThumbnailsItem = nullptr;
  TMenuItem* DetailsItem = nullptr;
  TMenuItem* N6 = nullptr;
  TMenuItem* GroupByRatingItem = nullptr;
  TMenuItem* GroupByRatingDivider = nullptr;
  TMenuItem* LibraryOnlyItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* RefreshItem = nullptr;
  TMenuItem* N5 = nullptr;
  TAdvImageList* SmallImages = nullptr;
  TAdvImageList* LargeImages = nullptr;
  TTimer* ListTimer = nullptr;
  TTimer* ScrollTimer = nullptr;
  TPopupMenu* PopupMenu = nullptr;
  TMenuItem* PopupOpenItem = nullptr;
  TMenuItem* PopupOpenTextItem = nullptr;
  TMenuItem* PopupOpenDivider = nullptr;
  TMenuItem* PopupRatingItem = nullptr;
  TMenuItem* RatingRecommendedItem = nullptr;
  TMenuItem* RatingAverageItem = nullptr;
  TMenuItem* RatingNotRecommendedItem = nullptr;
  TMenuItem* PopupRatingDivider = nullptr;
  TMenuItem* PopupRenderItem = nullptr;
  TMenuItem* PopupRenderDivider = nullptr;
  TMenuItem* PopupCutItem = nullptr;
  TMenuItem* PopupCopyItem = nullptr;
  TMenuItem* PopupPasteItem = nullptr;
  TMenuItem* N14 = nullptr;
  TMenuItem* PopupDeleteItem = nullptr;
  TMenuItem* PopupRenameItem = nullptr;
  TMenuItem* N7 = nullptr;
  TMenuItem* PopupFindItem = nullptr;
  TMenuItem* N16 = nullptr;
  TMenuItem* PopupNewItem = nullptr;
  TMenuItem* PopupNewFolderItem = nullptr;
  TMenuItem* N20 = nullptr;
  TMenuItem* PopupNewParametersItem = nullptr;
  TMenuItem* PopupNewGradientItem = nullptr;
  TMenuItem* PopupNewTransformItem = nullptr;
  TMenuItem* PopupNewFormulaItem = nullptr;
  TMenuItem* PopupNewColoringItem = nullptr;
  TMenuItem* PopupNewClassItem = nullptr;
  TMenuItem* PopupNewDivider = nullptr;
  TMenuItem* PopupFileTypesItem = nullptr;
  TMenuItem* PopupAllFilesItem = nullptr;
  TMenuItem* N18 = nullptr;
  TMenuItem* PopupFractalFilesItem = nullptr;
  TMenuItem* PopupParameterFilesItem = nullptr;
  TMenuItem* PopupGradientFilesItem = nullptr;
  TMenuItem* PopupTransformFilesItem = nullptr;
  TMenuItem* PopupFormulaFilesItem = nullptr;
  TMenuItem* PopupColoringFilesItem = nullptr;
  TMenuItem* PopupClassFilesItem = nullptr;
  TMenuItem* PopupFileTypesDivider = nullptr;
  TMenuItem* PopupViewItem = nullptr;
  TMenuItem* PopupThumbnailsItem = nullptr;
  TMenuItem* PopupDetailsItem = nullptr;
  TMenuItem* PopupViewDivider = nullptr;
  TMenuItem* PopupGroupByRatingItem = nullptr;
  TMenuItem* PopupGroupByRatingDivider = nullptr;
  TMenuItem* PopupLibraryItem = nullptr;
  TMenuItem* N15 = nullptr;
  TMenuItem* PopupRefreshItem = nullptr;
  TImageList* ThumbImages = nullptr;

protected:
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  // --- core helpers
  // The steps of FormCreate that differ by mode.
  void CreateModal();
  void CreateModeless();
  // The tree's rules from the window's state.
  TBrowseTreeRules TreeRules() const;
  // The tree's OnDeletion: nodes the window refers to are forgotten.
  void TreeDeletion(TObject* Sender, TTreeNode* Node);
  // The tree or the list edits a caption in place.
  bool EditingCaption() const;
  // Navigate to Path, else to DefaultFolder, else to the root.
  void NavigateOrDefault(const std::string& Path);
  // Selects Node in the tree and makes it the one to show. Inside a tree
  // update the view does not hold the new nodes yet, so the selection is
  // applied again when the outermost update ends.
  void SelectTreeNode(TTreeNode* Node);
  // The tree's selection as the window means it: the node chosen inside
  // the running update, else the view's.
  TTreeNode* SelectedTreeNode() const;

  // --- state (declaration order of the design)
  std::string FClipboardContainer;
  TBrowseClipboardOperation FClipboardOperation = coCopy;
  std::unique_ptr<TStringList> FClipboardItems;
  bool FCreating = false;
  std::string FDropTargetPath;
  TFindEntriesForm* FFindEntriesForm = nullptr;
  std::string FSelectedEntryName;
  std::string FSelectedFileName;
  TTreeNode* FLibraryNode = nullptr;
  bool FLibraryOnly = false;
  std::string FLibraryFolder;
  int32_t FDropHighlightIndex = -1;
  std::string FCurrentFileName;
  // Owned by the form (a component).
  TVirtualListItems* FListModel = nullptr;
  TBrowseListStyle FListStyle = lsNone;
  TTreeNode* FListNode = nullptr;
  const TFileType* FCurrentFileType = nullptr;
  std::string FLocation;
  TBrowseModalStyle FModalStyle = bmModeless;
  TTreeNode* FComputerNode = nullptr;
  TTreeNode* FPopupNode = nullptr;
  // Chosen inside a tree update, selected in the view when it ends.
  TTreeNode* FSelectAfterUpdate = nullptr;
  std::shared_ptr<IPreviewContext> FPreviewContext;
  // Owned: ended by StopPreviewThreads.
  TPreviewThread* FPreviewThread = nullptr;
  std::string FBaseClassName;
  bool FSaveColor = true;
  bool FSaveFormulas = false;
  bool FSaveOpacity = true;
  const TFileType* FSelectedEntryType = nullptr;
  bool FSortAscending = true;
  int32_t FSortColumn = 0;
  bool FShownOnce = false;
  std::unique_ptr<TBitmap> FThumbImage;
  std::unique_ptr<TBitmap> FThumbMask;
  int32_t FNextThumbSlot = 0;
  int32_t FThumbCursor = -1;
  // Owned: ended by StopPreviewThreads.
  std::vector<TPreviewThread*> FThumbnailThreads;
  std::string FSelectedTitle;
  TTreeNode* FDropNode = nullptr;
  // PendingNode, NodeChangePending and TreeUpdateCount.
  TBrowseNodeChanges FNodeChanges;
  TBrowseViewStyle FViewStyle = bvThumbnails;
  const TFileType* FFileTypeFilter = nullptr;
  TPathControl* FPathControl = nullptr;

  // --- core's own bookkeeping
  bool FSubscribed = false;
  // The file and entry the modal constructors start at.
  std::string FStartFileName;
  const TFileType* FStartFileType = nullptr;

  // --- list's own bookkeeping

  // --- previews' own bookkeeping
  // The window's handle, read by the threads' notifications (which only
  // post); cleared before the threads are stopped.
  std::atomic<void*> FPostHandle{nullptr};
  // The row each thumbnail thread works on, by thread (the threads' shared
  // cursor hands them out).
  int32_t FThumbnailIndexes[2] = {-1, -1};
  // The index of Thread in FThumbnailThreads; -1 for another thread.
  int32_t ThumbnailThreadIndex(const TPreviewThread* Thread) const;
  // Draws the thumbnail thread Index has calculated into its row's slot.
  void DrawThumbnail(TPreviewThread* Thread, int32_t Index);

  // --- ratings' own bookkeeping

  // --- operations' own bookkeeping
  bool TreeFocused() const;
  // A parameter, gradient or formula listing.
  bool EntryListing() const;
  // The indexes of the selected rows, ascending.
  std::vector<int32_t> SelectedRows() const;
  std::string RowCaption(int32_t Row) const;
  // An entry row's identifier (its sub-item 0).
  std::string RowIdentifier(int32_t Row) const;
  void EditSelectedRow();
  // Posts Msg with heap copies of Old and New (freed by the handler, or
  // here when nothing was posted).
  void PostRename(uint32_t Msg, const std::string& Old, const std::string& New);
  // The folder (with "/") new files and folders go into; empty for none.
  std::string NewItemFolder() const;

  // --- clipboard's own bookkeeping
  // The entry type a clipboard format pastes as; nullptr for none.
  const TFileType* ClipboardEntryType(TClipboardFormat Format) const;
  TBrowsePasteList PasteList() const;
  TBrowsePasteRow PasteRow(int32_t Row) const;
  // Path is (or lies in) an item that was cut to the clipboard.
  bool IsCutPath(const std::string& Path) const;

  // --- drag's own bookkeeping
  // The browser drag object of a drag event's Source.
  TBrowseDragObject* BrowseDragSource(TObject* Source);
  void RememberDropSource(TBrowseDragObject* Object, TDragState State);
  void SetDropHighlight(int32_t Row);
  void SetDropNode(TTreeNode* Node);
  // The drag object last seen over this window and its control: the list
  // hands a drop the source control alone. Compared by the control only,
  // never followed once the drag is gone.
  TBrowseDragObject* FDropSource = nullptr;
  TControl* FDropSourceControl = nullptr;

  // --- modal's own bookkeeping
  std::string FReplaceTitle;
};

// ======================================================================
// modal entry points (each makes a modal browser owned by the
// application, runs it and releases it)
// ======================================================================

// An entry of FileType's kind: true when the user accepted, with FileName
// and EntryName set to the choice. Replacement: the caption asks for a
// replacement of the given entry.
bool BrowseForReplacement(const TFileType* FileType, std::string& FileName, std::string& EntryName,
                          const std::string& BaseClass, bool Replacement,
                          std::shared_ptr<IPreviewContext> Context = nullptr);
// Where to save a parameter set: file, entry name, title and whether the
// formulas go along; ReplaceTitle is the title of the file's entries the new
// one replaces (empty for none), which the caller deletes after its write.
bool BrowseForSave(std::string& FileName, std::string& EntryName, std::string& Title, bool& SaveFormulas,
                   std::string& ReplaceTitle);
// Where to save a gradient, with whether colours and opacity go along, and
// the title to replace as above.
bool BrowseForSaveGradient(std::string& FileName, std::string& EntryName, std::string& Title, bool& SaveColor,
                           bool& SaveOpacity, std::string& ReplaceTitle);

// Fills the formula library's entries of the modal browsers (called by
// RegisterBrowserOperations).
void RegisterModalBrowserOperations();

// Fills the formula library's browser entries (new browser, browse to a
// file's entry, the modal browsers); the program's start runs it once.
void RegisterBrowserOperations();
