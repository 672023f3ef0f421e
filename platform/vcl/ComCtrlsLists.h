#pragma once
// The class library's list view and tree view (included by
// platform/vcl/ComCtrls.h).
//
// TListView: items with a caption, sub-items and images, shown in report,
// list or small-icon style on a framework table (report style with column
// headers) and in icon style on the framework's image browser. Switching
// between the two kinds of view makes the native view anew; the items stay.
// With OwnerData the list holds no items: it has a count, and OnData fills
// an item when the view draws its row; what OnData answered is kept until
// the program says the rows changed (UpdateItems, a new count), so a
// repaint, which asks every visible cell again, never asks OnData again.
//
// TTreeView: nodes on a framework outline, which asks for each level's
// children when the user opens it, so the children of a node may be added
// lazily by OnExpanding (a node with HasChildren and no children yet).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/rtl/StringList.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrlsListBox.h"

class TListView;
class TListItems;
class TTimer;

// --- list view -----------------------------------------------------------------------

enum TViewStyle : uint8_t { vsIcon, vsSmallIcon, vsList, vsReport };
enum TItemState : uint8_t { isNone, isCut, isDropHilited, isFocused, isSelected, isActivating };
constexpr int32_t ItemStateCount = isActivating + 1;
using TItemStates = TSet<TItemState, ItemStateCount>;
enum TItemChange : uint8_t { ctText, ctImage, ctState };
// The sort indicator of a column's header.
enum TListSortIndicator : uint8_t { lsiNone, lsiAscending, lsiDescending };
enum TItemFind : uint8_t { ifData, ifPartialString, ifExactString, ifNearest };
enum TSearchDirection : uint8_t { sdLeft, sdRight, sdAbove, sdBelow, sdAll };

class TListItem;
class TListColumn;

using TLVChangeEvent = TMethod<void(TObject* Sender, TListItem* Item, TItemChange Change)>;
using TLVColumnClickEvent = TMethod<void(TObject* Sender, TListColumn* Column)>;
using TLVCompareEvent = TMethod<void(TObject* Sender, TListItem* Item1, TListItem* Item2, int32_t Data, int32_t& Compare)>;
using TLVOwnerDataEvent = TMethod<void(TObject* Sender, TListItem* Item)>;
using TLVOwnerDataFindEvent =
    TMethod<void(TObject* Sender, TItemFind Find, const std::string& FindString, const TPoint& FindPosition,
                 void* FindData, int32_t StartIndex, TSearchDirection Direction, bool Wrap, int32_t& Index)>;
using TLVEditingEvent = TMethod<void(TObject* Sender, TListItem* Item, bool& AllowEdit)>;
using TLVEditedEvent = TMethod<void(TObject* Sender, TListItem* Item, std::string& S)>;

class TListColumn : public TObject {
public:
  TListColumn(TListView* Owner, int32_t Index) : FOwner(Owner), FIndex(Index) {}
  int32_t GetIndex() const { return FIndex; }
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // The width the view shows (the stored one without a view).
  int32_t GetWidth() const;
  void SetWidth(int32_t Value);
  // The column takes the room the others leave.
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  TListSortIndicator GetSortIndicator() const { return FSortIndicator; }
  void SetSortIndicator(TListSortIndicator Value);

private:
  friend class TListView;
  friend class TListColumns;
  TListView* FOwner;
  int32_t FIndex;
  std::string FCaption;
  int32_t FWidth = 50;
  bool FAutoSize = false;
  TAlignment FAlignment = taLeftJustify;
  TListSortIndicator FSortIndicator = lsiNone;
  OVHandle FHandle = nullptr;  // the native column while the view has one
};

class TListColumns : public TObject {
public:
  explicit TListColumns(TListView* Owner) : FOwner(Owner) {}
  ~TListColumns() override;
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  TListColumn* GetItem(int32_t Index) const;
  TListColumn* operator[](int32_t Index) const { return GetItem(Index); }
  TListColumn* Add();
  void Delete(int32_t Index);
  void Clear();
  // Changes inside an update reach the view once, at the last EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

private:
  friend class TListView;
  void Changed();
  TListView* FOwner;
  std::vector<std::unique_ptr<TListColumn>> FItems;
  int32_t FUpdateCount = 0;
  bool FChanged = false;
};

class TListItem : public TObject {
public:
  explicit TListItem(TListItems* Owner) : FOwner(Owner) {}
  TListItems* GetOwner() const { return FOwner; }
  TListView* GetListView() const;
  // The item's place in the list (OwnerData: the row OnData filled it for).
  int32_t GetIndex() const;
  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  TStringList& GetSubItems() { return FSubItems; }
  const TStringList& GetSubItems() const { return FSubItems; }
  // Tells the view that the sub-items were changed through GetSubItems.
  void Update();
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value);
  int32_t GetStateIndex() const { return FStateIndex; }
  void SetStateIndex(int32_t Value);
  // The overlay number (of the small images' overlays) drawn over the
  // item's image; -1 for none.
  int32_t GetOverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int32_t Value);
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }

  bool GetSelected() const;
  void SetSelected(bool Value);
  bool GetFocused() const;
  void SetFocused(bool Value);
  bool GetCut() const;
  void SetCut(bool Value);
  bool GetDropTarget() const;
  void SetDropTarget(bool Value);
  // Starts editing the caption in place (report style only).
  bool EditCaption();
  void MakeVisible(bool PartialOK);
  void Delete();

private:
  friend class TListItems;
  friend class TListView;
  TListItems* FOwner;
  std::string FCaption;
  TStringList FSubItems;
  int32_t FImageIndex = -1;
  int32_t FStateIndex = -1;
  int32_t FOverlayIndex = -1;
  void* FData = nullptr;
  int32_t FDataIndex = -1;  // OwnerData: the row this item stands for
};

class TListItems : public TObject {
public:
  explicit TListItems(TListView* Owner) : FOwner(Owner) {}
  ~TListItems() override;
  TListView* GetOwner() const { return FOwner; }
  // OwnerData: the count set; otherwise the items held.
  int32_t GetCount() const;
  // OwnerData only: the number of rows (the view asks their items).
  void SetCount(int32_t Value);
  // EListError "List index out of bounds (%d)" outside the list; with
  // OwnerData the item OnData filled (kept until the rows change).
  TListItem* GetItem(int32_t Index) const;
  TListItem* operator[](int32_t Index) const { return GetItem(Index); }
  TListItem* Add();
  TListItem* Insert(int32_t Index);
  void Delete(int32_t Index);
  void Clear();
  int32_t IndexOf(const TListItem* Item) const;
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

private:
  friend class TListView;
  friend class TListItem;
  void Changed(int32_t Row);
  TListView* FOwner;
  std::vector<std::unique_ptr<TListItem>> FItems;
  int32_t FCount = 0;  // OwnerData
  int32_t FUpdateCount = 0;
  bool FChanged = false;
};

class TListView : public TCustomTableControl {
public:
  explicit TListView(TComponent* Owner = nullptr);
  ~TListView() override;

  TListColumns& GetColumns() { return FColumns; }
  TListItems& GetItems() { return FItems; }
  TViewStyle GetViewStyle() const { return FViewStyle; }
  // Between the table styles and icon style the native view is made anew.
  void SetViewStyle(TViewStyle Value);
  bool GetShowColumnHeaders() const { return FShowColumnHeaders; }
  void SetShowColumnHeaders(bool Value);
  bool GetRowSelect() const { return FRowSelect; }
  void SetRowSelect(bool Value) { FRowSelect = Value; }
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { FHideSelection = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  bool GetMultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool GetOwnerData() const { return FOwnerData; }
  // Clears the items.
  void SetOwnerData(bool Value);
  TCustomImageList* GetLargeImages() const { return FLargeImages; }
  void SetLargeImages(TCustomImageList* Value);
  TCustomImageList* GetSmallImages() const { return FSmallImages; }
  void SetSmallImages(TCustomImageList* Value);
  TCustomImageList* GetStateImages() const { return FStateImages; }
  void SetStateImages(TCustomImageList* Value);

  // The first selected item; nullptr for none. Setting selects only it.
  TListItem* GetSelected() const;
  void SetSelected(TListItem* Item);
  int32_t GetItemIndex() const;
  void SetItemIndex(int32_t Value);
  int32_t GetSelCount() const { return static_cast<int32_t>(FSelection.size()); }
  void ClearSelection();
  void SelectAll();
  TListItem* GetItemFocused() const;
  void SetItemFocused(TListItem* Item);
  TListItem* GetDropTarget() const;
  void SetDropTarget(TListItem* Item);
  // The item at (X, Y) in client coordinates; nullptr for none.
  TListItem* GetItemAt(int32_t X, int32_t Y) const;
  // The first item from StartIndex (Inclusive: itself too) whose caption is
  // Value (Partial: starts with it); OwnerData asks OnDataFind.
  TListItem* FindCaption(int32_t StartIndex, const std::string& Value, bool Partial, bool Inclusive, bool Wrap);

  // The view asks rows First .. Last again (OwnerData: OnData too).
  void UpdateItems(int32_t FirstIndex, int32_t LastIndex);
  // Brings the first item into view.
  void ScrollToTop();
  // Sorts the items through OnCompare (else by caption); not OwnerData.
  bool AlphaSort();
  bool CustomSort(const TLVCompareEvent& Compare, int32_t Data);
  // The column whose header shows Order; -1 clears the indicator. The
  // indicator shows in report style only.
  void SetSortColumn(int32_t Column, TListSortIndicator Order);
  int32_t GetSortColumn() const { return FSortColumn; }
  // Starts editing the caption of row Index in place (report style, not
  // ReadOnly); false when it cannot.
  bool EditCaption(int32_t Index);

  TLVChangeEvent OnChange;
  TLVColumnClickEvent OnColumnClick;
  TLVCompareEvent OnCompare;
  TLVOwnerDataEvent OnData;
  TLVOwnerDataFindEvent OnDataFind;
  TLVEditingEvent OnEditing;
  TLVEditedEvent OnEdited;

  // For the items and columns.
  bool IsItemStateOn(int32_t Index, TItemState State) const;
  void SetItemState(int32_t Index, TItemState State, bool On);
  void ItemsChanged(int32_t Row);
  void ColumnsChanged();
  void ColumnChanged(TListColumn* Column);
  void ItemInserted(int32_t Index);
  void ItemDeleted(int32_t Index);
  void ItemsCleared();
  // OwnerData: the item OnData filled for Index.
  TListItem* OwnerDataItem(int32_t Index);

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void TableEvent(TEventData& Event) override;
  void TableAttached() override;
  // The native columns go with the table.
  void DetachContentHandle() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  void Resize() override;
  // A selection change of the user's: OnChange for each row that changed.
  virtual void Change(TListItem* Item, TItemChange Change);

private:
  friend class TListColumns;
  bool IsIconView() const { return FViewStyle == vsIcon; }
  void ApplyColumns();
  void ReleaseColumns();
  void PushSelection();
  void FitAutoSizeColumns();
  void ImagesChange(TObject* Sender);
  void SetImageList(TCustomImageList*& Field, TChangeLink& Link, TCustomImageList* Value);
  void ClearImageCache();
  // The icon of the large image ImageIndex with the image of overlay
  // number Overlay over it (none for -1 or an overlay not set), made once
  // per pair: nullptr without such an image.
  void* IconFor(int32_t ImageIndex, int32_t Overlay);
  // The icon cache's key (and the image browser's id within one state of
  // the images) of ImageIndex with Overlay; the overlay of an unset overlay
  // number counts as none.
  int64_t IconKey(int32_t ImageIndex, int32_t Overlay) const;
  void ShiftRows(int32_t From, int32_t Delta);

  TListColumns FColumns;
  TListItems FItems;
  TViewStyle FViewStyle = vsIcon;
  bool FShowColumnHeaders = true;
  bool FRowSelect = false;
  bool FHideSelection = true;
  bool FReadOnly = false;
  bool FMultiSelect = false;
  bool FOwnerData = false;
  TCustomImageList* FLargeImages = nullptr;
  TCustomImageList* FSmallImages = nullptr;
  TCustomImageList* FStateImages = nullptr;
  // One link per list: a link hears one list.
  TChangeLink FLargeLink, FSmallLink, FStateLink;
  int32_t FSortColumn = -1;
  // States by row (kept here for OwnerData as well).
  std::vector<int32_t> FSelection;  // ascending
  int32_t FFocused = -1;
  int32_t FDropTarget = -1;
  std::unordered_set<int32_t> FCut;
  int32_t FProgramSelecting = 0;
  // OwnerData: the items OnData filled, by row.
  std::unordered_map<int32_t, std::unique_ptr<TListItem>> FDataCache;
  // Images for the image browser, by image index (cairo surfaces).
  std::unordered_map<int64_t, void*> FIconCache;
  uint64_t FIconGeneration = 1;
};

// --- tree view -----------------------------------------------------------------------

class TTreeNodes;
class TTreeView;

class TTreeNode : public TObject {
public:
  TTreeNode(TTreeNodes* Owner, TTreeNode* Parent) : FOwner(Owner), FParent(Parent) {}
  ~TTreeNode() override;
  TTreeNodes* GetOwner() const { return FOwner; }
  TTreeView* GetTreeView() const;
  TTreeNode* GetParent() const { return FParent; }
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  void* GetData() const { return FData; }
  void SetData(void* Value) { FData = Value; }
  // The image of the tree view's Images before the text, the selected
  // image while the node is selected (the normal one when it is -1), and
  // over either the image of overlay number OverlayIndex (-1: none).
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value);
  int32_t GetSelectedIndex() const { return FSelectedIndex; }
  void SetSelectedIndex(int32_t Value);
  int32_t GetOverlayIndex() const { return FOverlayIndex; }
  void SetOverlayIndex(int32_t Value);
  // Shows the expander before the children exist (lazy children); true
  // whenever there are children.
  bool GetHasChildren() const { return FHasChildren || !FChildren.empty(); }
  void SetHasChildren(bool Value);
  // Marks drawn on the node: Cut dims its image and text (a cut that is not
  // pasted yet); DropTarget highlights its row as the target of a drag. At
  // most one node of a tree is the drop target.
  bool GetCut() const { return FCut; }
  void SetCut(bool Value);
  bool GetDropTarget() const;
  void SetDropTarget(bool Value);

  int32_t GetCount() const { return static_cast<int32_t>(FChildren.size()); }
  TTreeNode* GetItem(int32_t Index) const;
  int32_t GetIndex() const;
  int32_t GetLevel() const;
  TTreeNode* GetFirstChild() const { return FChildren.empty() ? nullptr : FChildren.front().get(); }
  TTreeNode* GetNextSibling() const;
  TTreeNode* GetPrevSibling() const;
  // The next node in depth-first order.
  TTreeNode* GetNext() const;
  // The node shown in the row above or below this one when its parents
  // are open (children of closed nodes are skipped); nullptr at either end.
  TTreeNode* GetPrevVisible() const;
  TTreeNode* GetNextVisible() const;
  bool HasAsParent(const TTreeNode* Value) const;

  bool GetExpanded() const;
  // Expanding asks OnExpanding first (which may add the children);
  // collapsing asks OnCollapsing.
  void SetExpanded(bool Value);
  void Expand(bool Recurse);
  void Collapse(bool Recurse);
  bool GetSelected() const;
  void SetSelected(bool Value);
  bool EditText();
  void MakeVisible();
  // Frees the node and its children.
  void Delete();
  void DeleteChildren();

private:
  friend class TTreeNodes;
  friend class TTreeView;
  TTreeNodes* FOwner;
  TTreeNode* FParent;
  std::string FText;
  void* FData = nullptr;
  int32_t FImageIndex = -1;
  int32_t FSelectedIndex = -1;
  int32_t FOverlayIndex = -1;
  bool FHasChildren = false;
  bool FCut = false;
  bool FExpanded = false;  // without a view
  std::vector<std::unique_ptr<TTreeNode>> FChildren;
};

class TTreeNodes : public TObject {
public:
  explicit TTreeNodes(TTreeView* Owner) : FOwner(Owner) {}
  ~TTreeNodes() override;
  TTreeView* GetOwner() const { return FOwner; }
  // Every node (of all levels).
  int32_t GetCount() const { return static_cast<int32_t>(FLive.size()); }
  // The node at Index in depth-first order; EListError outside.
  TTreeNode* GetItem(int32_t Index) const;
  TTreeNode* operator[](int32_t Index) const { return GetItem(Index); }
  TTreeNode* GetFirstNode() const { return FRoots.empty() ? nullptr : FRoots.front().get(); }
  int32_t GetRootCount() const { return static_cast<int32_t>(FRoots.size()); }
  TTreeNode* GetRoot(int32_t Index) const;

  // A last sibling of Sibling (a root node for nullptr).
  TTreeNode* Add(TTreeNode* Sibling, const std::string& S);
  TTreeNode* AddObject(TTreeNode* Sibling, const std::string& S, void* Ptr);
  // The last child of Parent (a root node for nullptr).
  TTreeNode* AddChild(TTreeNode* Parent, const std::string& S);
  TTreeNode* AddChildObject(TTreeNode* Parent, const std::string& S, void* Ptr);
  // Before Sibling (the last root node for nullptr).
  TTreeNode* Insert(TTreeNode* Sibling, const std::string& S);
  TTreeNode* InsertObject(TTreeNode* Sibling, const std::string& S, void* Ptr);
  void Delete(TTreeNode* Node);
  void Clear();
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  bool IsUpdating() const { return FUpdateCount > 0; }
  // True while Node is a node of this list (freed nodes are not).
  bool IsLive(const TTreeNode* Node) const { return FLive.count(const_cast<TTreeNode*>(Node)) != 0; }

private:
  friend class TTreeNode;
  friend class TTreeView;
  std::vector<std::unique_ptr<TTreeNode>>& LevelOf(TTreeNode* Parent) { return Parent ? Parent->FChildren : FRoots; }
  TTreeNode* InsertAt(TTreeNode* Parent, size_t Position, const std::string& S, void* Ptr);
  void Forget(TTreeNode* Node);
  // The level under Parent changed (nullptr: the roots).
  void LevelChanged(TTreeNode* Parent);
  TTreeView* FOwner;
  std::vector<std::unique_ptr<TTreeNode>> FRoots;
  std::unordered_set<TTreeNode*> FLive;
  int32_t FUpdateCount = 0;
  bool FChanged = false;
  bool FClearing = false;
};

using TTVChangedEvent = TMethod<void(TObject* Sender, TTreeNode* Node)>;
using TTVChangingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVExpandingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVCollapsingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowCollapse)>;
using TTVEditingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowEdit)>;
using TTVEditedEvent = TMethod<void(TObject* Sender, TTreeNode* Node, std::string& S)>;

class TTreeView : public TCustomTableControl {
public:
  explicit TTreeView(TComponent* Owner = nullptr);
  ~TTreeView() override;

  TTreeNodes& GetItems() { return FItems; }
  TTreeNode* GetSelected() const;
  void SetSelected(TTreeNode* Node);
  // The node at (X, Y) in client coordinates; nullptr for none.
  TTreeNode* GetNodeAt(int32_t X, int32_t Y) const;
  // Milliseconds from a selection change to OnChange (0: at once).
  int32_t GetChangeDelay() const { return FChangeDelay; }
  void SetChangeDelay(int32_t Value) { FChangeDelay = std::max(0, Value); }
  int32_t GetIndent() const { return FIndent; }
  void SetIndent(int32_t Value) { FIndent = Value; }
  bool GetRightClickSelect() const { return FRightClickSelect; }
  void SetRightClickSelect(bool Value) { FRightClickSelect = Value; }
  bool GetShowRoot() const { return FShowRoot; }
  void SetShowRoot(bool Value) { FShowRoot = Value; }
  bool GetHideSelection() const { return FHideSelection; }
  void SetHideSelection(bool Value) { FHideSelection = Value; }
  bool GetReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  void FullExpand();
  void FullCollapse();
  // The node drawn as the target of a drag (TTreeNode::SetDropTarget);
  // nullptr for none.
  TTreeNode* GetDropTarget() const { return FDropTarget; }
  void SetDropTarget(TTreeNode* Node);
  // The node in the top row of the visible part; setting it scrolls that
  // node to the top, as far as the rows below it allow (nullptr without a
  // view, or without nodes).
  TTreeNode* GetTopItem() const;
  void SetTopItem(TTreeNode* Node);

  TTVExpandingEvent OnExpanding;
  TTVCollapsingEvent OnCollapsing;
  TTVChangingEvent OnChanging;
  TTVChangedEvent OnChange;
  TTVChangedEvent OnExpanded;
  TTVChangedEvent OnCollapsed;
  TTVChangedEvent OnDeletion;
  TTVEditingEvent OnEditing;
  TTVEditedEvent OnEdited;

  // For the nodes.
  bool NodeExpanded(const TTreeNode* Node) const;
  void ExpandNode(TTreeNode* Node, bool Expand);
  void NodesChanged(TTreeNode* Parent);
  void NodeTextChanged(TTreeNode* Node);
  void NodeDeleting(TTreeNode* Node);
  bool EditNode(TTreeNode* Node);

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void TableEvent(TEventData& Event) override;
  void TableAttached() override;
  void Notification(TComponent* Component, TOperation Operation) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) override;
  virtual bool CanExpand(TTreeNode* Node);
  virtual bool CanCollapse(TTreeNode* Node);
  virtual bool CanChange(TTreeNode* Node);
  virtual void Change(TTreeNode* Node);

private:
  void ChangeTimer(TObject* Sender);
  void OutlineData(OVOutlineData& Data);
  // Draws a node's row with its image: false (the outline draws the text
  // alone) without images.
  bool DrawNode(TTreeNode* Node, const TRect& R, bool Selected);
  void ImagesChange(TObject* Sender);
  TTreeNode* NodeOfItem(void* Item) const;
  TTreeNodes FItems;
  int32_t FChangeDelay = 0;
  int32_t FIndent = 19;
  bool FRightClickSelect = false;
  bool FShowRoot = true;
  bool FHideSelection = true;
  bool FReadOnly = false;
  TCustomImageList* FImages = nullptr;
  TChangeLink FImagesLink;
  TTimer* FChangeTimer = nullptr;
  TTreeNode* FLastSelected = nullptr;
  TTreeNode* FDropTarget = nullptr;
  bool FInExpanding = false;
};
