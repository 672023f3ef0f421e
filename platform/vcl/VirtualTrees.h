#pragma once
// The tree component pack's string tree, as far as the program calls on it,
// shown by a framework outline.
//
// Nodes are virtual: the tree holds a count per level and asks its events
// for the rest when a node is first needed. OnInitNode gives a node its data
// (one reference per node) and its has-children mark; OnInitChildren the
// child count of a marked node; OnGetText and OnGetImageIndex what a row
// shows. A node is initialised when it is first walked to, asked about by
// the outline or drawn.
//
// The outline (the tree's handle is a scroll view, the outline its content)
// asks the tree for each level it opens: counts, children by index,
// expandability and texts, and lets the string tree draw each cell. It knows
// the nodes by their items: one platform number (64 bits) per node holding
// the node's address, made the first time the node is handed to the outline
// and released with the node; the root has none (item nullptr). Whatever the
// outline sends raises a counter while it is handled (a data request only
// around what can run other code: the tree's events and texts; the rest of
// it reads the tree): a repaint request (Invalidate) reloads the whole
// outline only while the counter is 0, since the outline asks while it
// paints and must never be reloaded from inside its own questions. The data
// requests, by the thousand while a level loads, come straight from the
// outline's binding (its direct event), without an event record.
//
// Everything belongs to the main thread; a repaint request of another thread
// travels as the class library's posted repaint (CM_INVALIDATE).

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/corefoundation/CFPropertyList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/StdCtrlsListBox.h"

enum TVirtualNodeState : uint8_t { vsInitialized, vsHasChildren, vsExpanded, vsSelected, vsDeleting };
constexpr int32_t VirtualNodeStateCount = vsDeleting + 1;
using TVirtualNodeStates = TSet<TVirtualNodeState, VirtualNodeStateCount>;

// What OnInitNode may set (and, on a re-initialisation, finds set).
enum TVirtualNodeInitState : uint8_t { ivsDisabled, ivsExpanded, ivsHasChildren, ivsMultiline, ivsSelected, ivsReInit };
constexpr int32_t VirtualNodeInitStateCount = ivsReInit + 1;
using TVirtualNodeInitStates = TSet<TVirtualNodeInitState, VirtualNodeInitStateCount>;

struct TVirtualNodeBatch;

// One node. Siblings are a doubly linked list; Index is the place among
// them. The hidden root node holds the top-level nodes. What the outline's
// child requests read of each node comes first, within 40 bytes. Nodes are
// made in batches (the siblings one count change adds, in order, side by
// side in memory) and freed one by one.
struct TVirtualNode {
  uint32_t Index = 0;
  uint32_t ChildCount = 0;
  TVirtualNodeStates States;
  TVirtualNode* Parent = nullptr;
  TVirtualNode* NextSibling = nullptr;
  // The outline's item of the node; nullptr until first handed out.
  CFNumberRef OutlineItem = nullptr;
  TVirtualNode* PrevSibling = nullptr;
  TVirtualNode* FirstChild = nullptr;
  TVirtualNode* LastChild = nullptr;
  // The node's one data reference (OnInitNode fills it).
  void* Data = nullptr;
  // The batch the node was made in.
  TVirtualNodeBatch* Batch = nullptr;
};
using PVirtualNode = TVirtualNode*;

// Column -1: the tree has no columns.
using TColumnIndex = int32_t;
enum TVTImageKind : uint8_t { ikNormal, ikSelected, ikState, ikOverlay };
enum TVSTTextType : uint8_t { ttNormal, ttStatic };

// The options of the pack that the program sets. Animation, tree lines and
// the drop mark have no visible effect on the outline: they are kept.
enum TVTAnimationOption : uint8_t { toAnimatedToggle, toAdvancedAnimatedToggle };
constexpr int32_t VTAnimationOptionCount = toAdvancedAnimatedToggle + 1;
using TVTAnimationOptions = TSet<TVTAnimationOption, VTAnimationOptionCount>;
enum TVTAutoOption : uint8_t {
  toAutoDropExpand,
  toAutoExpand,
  toAutoScroll,
  toAutoScrollOnExpand,
  toAutoSort,
  toAutoSpanColumns,
  toAutoTristateTracking,
  toAutoHideButtons,
  toAutoDeleteMovedNodes,
  toDisableAutoscrollOnFocus,
  toAutoChangeScale
};
constexpr int32_t VTAutoOptionCount = toAutoChangeScale + 1;
using TVTAutoOptions = TSet<TVTAutoOption, VTAutoOptionCount>;
enum TVTPaintOption : uint8_t {
  toHideFocusRect,
  toHideSelection,
  toHotTrack,
  toPopupMode,
  toShowBackground,
  toShowButtons,
  toShowDropmark,
  toShowHorzGridLines,
  toShowRoot,
  toShowTreeLines,
  toShowVertGridLines,
  toThemeAware,
  toUseBlendedImages
};
constexpr int32_t VTPaintOptionCount = toUseBlendedImages + 1;
using TVTPaintOptions = TSet<TVTPaintOption, VTPaintOptionCount>;
// toEditable: cells may be edited (OnEditing has the last word).
enum TVTMiscOption : uint8_t { toAcceptOLEDrop, toCheckSupport, toEditable, toToggleOnDblClick };
constexpr int32_t VTMiscOptionCount = toToggleOnDblClick + 1;
using TVTMiscOptions = TSet<TVTMiscOption, VTMiscOptionCount>;

class TStringTreeOptions : public TPersistent {
public:
  TVTAnimationOptions GetAnimationOptions() const { return FAnimationOptions; }
  void SetAnimationOptions(TVTAnimationOptions Value) { FAnimationOptions = Value; }
  TVTAutoOptions GetAutoOptions() const { return FAutoOptions; }
  void SetAutoOptions(TVTAutoOptions Value) { FAutoOptions = Value; }
  TVTPaintOptions GetPaintOptions() const { return FPaintOptions; }
  void SetPaintOptions(TVTPaintOptions Value) { FPaintOptions = Value; }
  TVTMiscOptions GetMiscOptions() const { return FMiscOptions; }
  void SetMiscOptions(TVTMiscOptions Value) { FMiscOptions = Value; }

private:
  TVTAnimationOptions FAnimationOptions;
  TVTAutoOptions FAutoOptions{toAutoDropExpand, toAutoScrollOnExpand, toAutoTristateTracking, toAutoDeleteMovedNodes,
                              toAutoChangeScale};
  TVTPaintOptions FPaintOptions{toShowButtons, toShowDropmark, toShowRoot, toShowTreeLines, toThemeAware};
  TVTMiscOptions FMiscOptions;
};

class TBaseVirtualTree;

// --- the header and its columns -------------------------------------------------------------

// hoVisible shows the header; hoAutoResize gives the column AutoSizeIndex
// the room the others leave. The rest have no visible effect on the
// outline (whose columns the user may always resize): they are kept.
enum TVTHeaderOption : uint8_t {
  hoAutoResize,
  hoColumnResize,
  hoDblClickResize,
  hoDrag,
  hoHotTrack,
  hoOwnerDraw,
  hoRestrictDrag,
  hoShowHint,
  hoShowImages,
  hoShowSortGlyphs,
  hoVisible
};
constexpr int32_t VTHeaderOptionCount = hoVisible + 1;
using TVTHeaderOptions = TSet<TVTHeaderOption, VTHeaderOptionCount>;

// The column of a tree without columns: its one text per node.
constexpr TColumnIndex NoColumn = -1;

class TVirtualTreeColumns;

// One column: its title and width. Column 0 is the outline's own column
// (with the expanders and the images); the others follow it in order.
class TVirtualTreeColumn : public TObject {
public:
  TVirtualTreeColumn(TVirtualTreeColumns& Owner, TColumnIndex Index) : FOwner(Owner), FIndex(Index) {}
  TColumnIndex GetIndex() const { return FIndex; }
  const std::string& GetText() const { return FText; }
  void SetText(const std::string& Value);
  int32_t GetWidth() const { return FWidth; }
  // At least 1.
  void SetWidth(int32_t Value);

private:
  friend class TBaseVirtualTree;
  TVirtualTreeColumns& FOwner;
  TColumnIndex FIndex;
  std::string FText;
  int32_t FWidth = 50;
};

class TVirtualTreeColumns : public TObject {
public:
  explicit TVirtualTreeColumns(TBaseVirtualTree& Tree) : FTree(Tree) {}
  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // nullptr out of range.
  TVirtualTreeColumn* GetItem(TColumnIndex Index) const;
  TVirtualTreeColumn* Add();
  void Clear();
  // Changes inside an update reach the outline once, at the last EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }
  // The sum of the widths.
  int32_t GetTotalWidth() const;

private:
  friend class TVirtualTreeColumn;
  void Changed();
  TBaseVirtualTree& FTree;
  std::vector<std::unique_ptr<TVirtualTreeColumn>> FItems;
  int32_t FUpdateCount = 0;
  bool FChanged = false;
};

class TVTHeader : public TPersistent {
public:
  explicit TVTHeader(TBaseVirtualTree& Tree) : FTree(Tree), FColumns(Tree) {}
  TVirtualTreeColumns& GetColumns() { return FColumns; }
  const TVirtualTreeColumns& GetColumns() const { return FColumns; }
  TVTHeaderOptions GetOptions() const { return FOptions; }
  void SetOptions(TVTHeaderOptions Value);
  // The column hoAutoResize sizes (NoColumn: none).
  TColumnIndex GetAutoSizeIndex() const { return FAutoSizeIndex; }
  void SetAutoSizeIndex(TColumnIndex Value);
  // The column that shows the tree: NoColumn without columns, else the
  // stored one brought into range (the outline shows its expanders in
  // column 0 whatever is stored).
  TColumnIndex GetMainColumn() const;
  void SetMainColumn(TColumnIndex Value) { FMainColumn = Value; }
  // The header's font and height are kept: the outline's header uses the
  // theme's.
  TFont& GetFont() { return FFont; }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }

private:
  TBaseVirtualTree& FTree;
  TVirtualTreeColumns FColumns;
  TVTHeaderOptions FOptions{hoColumnResize, hoDrag, hoShowSortGlyphs};
  TColumnIndex FAutoSizeIndex = NoColumn;
  TColumnIndex FMainColumn = 0;
  TFont FFont;
  int32_t FHeight = 17;
};

// The scroll bars of the tree's scroll view: which are there (ssNone ...
// ssBoth), and whether they show also when there is nothing to scroll.
// Shown on the scroll view the tree makes itself; a tree bound to a view
// of an interface file has the bars the file gives its scroll view.
class TScrollBarOptions : public TPersistent {
public:
  explicit TScrollBarOptions(TBaseVirtualTree& Tree) : FTree(Tree) {}
  bool GetAlwaysVisible() const { return FAlwaysVisible; }
  void SetAlwaysVisible(bool Value);
  TScrollStyle GetScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);

private:
  TBaseVirtualTree& FTree;
  bool FAlwaysVisible = false;
  TScrollStyle FScrollBars = ssBoth;
};

// Hints are the class library's: the animation is kept.
enum THintAnimationType : uint8_t { hatNone, hatFade, hatSlide, hatSystemDefault };

using TVTInitNodeEvent = TMethod<void(TBaseVirtualTree* Sender, PVirtualNode ParentNode, PVirtualNode Node,
                                      TVirtualNodeInitStates& InitialStates)>;
using TVTInitChildrenEvent = TMethod<void(TBaseVirtualTree* Sender, PVirtualNode Node, uint32_t& ChildCount)>;
using TVTGetImageEvent = TMethod<void(TBaseVirtualTree* Sender, PVirtualNode Node, TVTImageKind Kind,
                                      TColumnIndex Column, bool& Ghosted, int32_t& ImageIndex)>;
using TVTChangeEvent = TMethod<void(TBaseVirtualTree* Sender, PVirtualNode Node)>;
using TVTChangingEvent = TMethod<void(TBaseVirtualTree* Sender, PVirtualNode Node, bool& Allowed)>;
using TVTEditChangingEvent =
    TMethod<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column, bool& Allowed)>;
using TVTScrollEvent = TMethod<void(TBaseVirtualTree* Sender, int32_t DeltaX, int32_t DeltaY)>;

class TBaseVirtualTree : public TCustomTableControl {
public:
  explicit TBaseVirtualTree(TComponent* Owner = nullptr);
  // Frees every node (and with them their items).
  ~TBaseVirtualTree() override;

  // The hidden root; its children are the top-level nodes.
  PVirtualNode GetRootNode() const { return FRoot; }
  uint32_t GetRootNodeCount() const { return FRoot->ChildCount; }
  void SetRootNodeCount(uint32_t Value) { SetChildCount(FRoot, Value); }
  // Adds uninitialised nodes at the end or frees the last ones (with their
  // subtrees); the has-children mark follows the count.
  void SetChildCount(PVirtualNode Node, uint32_t NewChildCount);
  // The children of a node not yet initialised are not counted.
  uint32_t GetChildCount(PVirtualNode Node) const { return Node != nullptr ? Node->ChildCount : 0; }
  bool GetHasChildren(PVirtualNode Node) const;
  // Marks a node as having children (they are asked of OnInitChildren when
  // needed); clearing the mark frees the children.
  void SetHasChildren(PVirtualNode Node, bool Value);
  void DeleteNode(PVirtualNode Node);
  void DeleteChildren(PVirtualNode Node);
  void Clear() { SetRootNodeCount(0); }

  // The address of the node's data reference (nullptr for none or the root).
  void** GetNodeData(PVirtualNode Node) const;

  // Walks that initialise the nodes they answer (and a node's children when
  // they are asked for): nullptr at the end.
  PVirtualNode GetFirst();
  PVirtualNode GetFirstChild(PVirtualNode Node);
  PVirtualNode GetNextSibling(PVirtualNode Node);
  // Visible: every parent expanded. Depth first, entering expanded nodes.
  PVirtualNode GetFirstVisible() { return GetFirst(); }
  PVirtualNode GetNextVisible(PVirtualNode Node);
  // The next initialised node in depth-first order over the nodes that
  // exist (collapsed ones too); initialises nothing.
  PVirtualNode GetNextInitialized(PVirtualNode Node) const;
  // The nodes shown when the outline shows every expanded level.
  uint32_t GetVisibleCount();
  // Every parent of Node is expanded.
  bool GetFullyVisible(PVirtualNode Node) const;

  // Initialisation on demand; a re-initialisation asks OnInitNode again
  // with the node's current states (ivsReInit added), and for the children
  // OnInitChildren again. Recursive walks the subtree without recursing.
  void InitNode(PVirtualNode Node);
  void InitChildren(PVirtualNode Node);
  void ReinitNode(PVirtualNode Node, bool Recursive);
  void ReinitChildren(PVirtualNode Node, bool Recursive);

  bool GetExpanded(PVirtualNode Node) const { return Node != nullptr && Node->States.Contains(vsExpanded); }
  // Asks OnExpanding / OnCollapsing first; a change runs OnExpanded /
  // OnCollapsed and is shown by the outline.
  void SetExpanded(PVirtualNode Node, bool Value);
  void FullExpand();
  // The one selected node; selecting another clears the former.
  bool GetSelected(PVirtualNode Node) const { return Node != nullptr && Node->States.Contains(vsSelected); }
  void SetSelected(PVirtualNode Node, bool Value);
  PVirtualNode GetFocusedNode() const { return FFocusedNode; }
  void SetFocusedNode(PVirtualNode Node);

  // Changes inside an update reach the outline once, at the last EndUpdate.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int32_t GetUpdateCount() const { return FUpdateCount; }

  // The vertical scroll position: 0 at the top, negative below it. Setting
  // it scrolls; every change runs OnScroll.
  int32_t GetOffsetY() const { return FOffsetY; }
  void SetOffsetY(int32_t Value);
  // The row height: after binding to a view, the outline's row height and
  // vertical spacing.
  int32_t GetDefaultNodeHeight() const { return FDefaultNodeHeight; }
  // The height the outline gives its rows as laid out (the distance of its
  // first two rows: a theme may add to the height the tree sets); the
  // default node height while it shows fewer than two rows.
  int32_t GetShownNodeHeight() const;
  void SetDefaultNodeHeight(int32_t Value) { FDefaultNodeHeight = Value; }
  int32_t GetIndent() const { return FIndent; }
  void SetIndent(int32_t Value) { FIndent = Value; }
  int32_t GetAnimationDuration() const { return FAnimationDuration; }
  void SetAnimationDuration(int32_t Value) { FAnimationDuration = Value; }
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  // Before the view is made: the outline's border follows bsSingle.
  void SetBorderStyle(TBorderStyle Value) { FBorderStyle = Value; }
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TStringTreeOptions& GetTreeOptions() { return FOptions; }
  TVTHeader& GetHeader() { return *FHeader; }
  TScrollBarOptions& GetScrollBarOptions() { return *FScrollBarOptions; }
  THintAnimationType GetHintAnimation() const { return FHintAnimation; }
  void SetHintAnimation(THintAnimationType Value) { FHintAnimation = Value; }
  // The bytes of data a node carries: here always its one reference (a
  // larger size is kept, and still one reference).
  int32_t GetNodeDataSize() const { return FNodeDataSize; }
  void SetNodeDataSize(int32_t Value) { FNodeDataSize = Value; }
  // The widths the outline shows its columns in (the column hoAutoResize
  // sizes filled up to the client width); without columns the outline's
  // one column, as wide as the client area.
  std::vector<int32_t> GetShownColumnWidths() const;
  // The header, its columns and the scroll bars as the outline shows them.
  void HeaderChanged();

  // Reloads the outline unless it is asking (see the header's comment),
  // then the class library's repaint.
  void Invalidate() override;
  void BindToView() override;
  void HandleEvent(TEventData& Event) override;

  // The outline events being handled (0 outside them).
  int32_t GetOutlineEventDepth() const { return FOutlineEventDepth; }
  // Sibling steps the child cursor has taken (the cost of the outline's
  // child requests).
  int64_t GetCursorSteps() const { return FCursorSteps + NextChildRequests(); }
  // The outline's data requests of one kind (1, 2, 4 or 8) answered so far.
  int64_t GetOutlineRequests(int64_t Request) const;

  TVTInitNodeEvent OnInitNode;
  TVTInitChildrenEvent OnInitChildren;
  TVTGetImageEvent OnGetImageIndex;
  TVTChangeEvent OnChange;
  TVTChangeEvent OnExpanded;
  TVTChangeEvent OnCollapsed;
  TVTChangingEvent OnExpanding;
  TVTChangingEvent OnCollapsing;
  TVTEditChangingEvent OnEditing;
  TVTScrollEvent OnScroll;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  void TableAttached() override;
  void DetachContentHandle() override;
  void Resize() override;
  // Data requests are answered by the tree (the outline's binding sends
  // them straight to it; the counter raised around its handlers); every
  // other event goes to OutlineEvent with the event counter raised (lowered
  // also when it raises).
  void TableEvent(TEventData& Event) final;
  // The outline's events other than its data requests.
  virtual void OutlineEvent(TEventData& Event);
  // The text of request 4 (handed over retained), nullptr for none: the
  // base tree has no texts.
  virtual CFStringRef OutlineText(PVirtualNode Node);
  // Reloads the whole outline (item 0 with its children).
  virtual void ReloadOutline();
  void Notification(TComponent* Component, TOperation Operation) override;

  virtual void DoInitNode(PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& InitStates);
  virtual bool DoInitChildren(PVirtualNode Node, uint32_t& ChildCount);
  // The image index of Node (-1 none).
  virtual int32_t DoGetImageIndex(PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool& Ghosted);
  virtual void DoChange(PVirtualNode Node);
  virtual bool DoExpanding(PVirtualNode Node);
  virtual bool DoCollapsing(PVirtualNode Node);
  virtual bool DoCanEdit(PVirtualNode Node, TColumnIndex Column);

  // The node an outline item stands for: the root for nullptr or the value
  // 0, nullptr for the item of a node freed before the outline was told.
  // Every outline request asks it: the number's value is read in place.
  PVirtualNode NodeOfItem(const void* Item) const {
    if (Item == nullptr) return FRoot;
    if (!FReleasedItems.empty() && WasReleased(Item)) return nullptr;
    const int64_t Address = static_cast<CFNumberRef>(Item)->Value;
    return Address == 0 ? FRoot : reinterpret_cast<PVirtualNode>(static_cast<intptr_t>(Address));
  }
  // The item of a node (nullptr for the root), made on first use.
  void* ItemOf(PVirtualNode Node) {
    if (Node == nullptr || Node == FRoot) return nullptr;
    if (Node->OutlineItem == nullptr) MakeItem(Node);
    return const_cast<__CFNumber*>(Node->OutlineItem);
  }

private:
  // The child requests answered by the cursor's next sibling (see
  // FRunIndex).
  int64_t NextChildRequests() const {
    return FNextChildRequests + (FCursor != nullptr ? int64_t(FCursor->Index - FRunIndex) : 0);
  }
  void SettleRun() {
    FNextChildRequests = NextChildRequests();
    FRunIndex = FCursor != nullptr ? FCursor->Index : 0;
  }
  void StructureChanged();
  void ChangeExpanded(PVirtualNode Node, bool Value);
  // The selection mark moves to Node (nullptr: none), nothing else.
  void SelectOnly(PVirtualNode Node);
  PVirtualNode AddChildren(PVirtualNode Parent, uint32_t Count);
  void FreeSubtree(PVirtualNode Node);
  void ForgetNode(PVirtualNode Node);
  void ShowExpansion(PVirtualNode Node);
  // The header's columns on the outline (column handles made or disposed to
  // match), their titles and widths, the header's visibility and the scroll
  // bars.
  void ShowColumns();
  void ShowColumnWidths();
  void ReleaseColumns();
  // The user resized a column of the outline: its width is taken back.
  void ColumnResized(int64_t Number);
  void SyncExpansionToOutline();
  bool WasReleased(const void* Item) const;
  void MakeItem(PVirtualNode Node);
  // The outline's data request (the binding's direct event): requests 1, 2,
  // 4 and 8, the node and its children initialised first. Defined (inline)
  // and used in the tree's own source file only.
  static inline int64_t ReceiveOutlineData(void* Tree, void* Info);
  // All but the common child request.
  void AnswerOutlineData(OVOutlineData& Data);
  // Initialises the node, and its children when it has some, with the event
  // counter raised.
  void PrepareOutlineNode(PVirtualNode Node);
  // OutlineText with the event counter raised.
  CFStringRef OutlineTextRaised(PVirtualNode Node);
  void OutlineChild(OVOutlineData& Data, PVirtualNode Node);
  void OutlineSelectionChanged();
  void ScrollEvent();

  PVirtualNode FRoot;
  PVirtualNode FFocusedNode = nullptr;
  PVirtualNode FSelectedNode = nullptr;
  // The node last handed out as a child: sequential requests step on from
  // it instead of walking from the first child.
  PVirtualNode FCursor = nullptr;
  // The item of the request that placed the cursor (its parent's, nullptr
  // for the root): a request with the same item asks of the same parent.
  const void* FCursorItem = nullptr;
  // Steps of the cursor's walks, and the child requests answered by the
  // cursor's next sibling without a walk (one step each, counted once for
  // both). The latter are counted in runs, not one by one: such a request
  // moves the cursor on by exactly one index, so a run's count is how far
  // the cursor went since FRunIndex; SettleRun adds it before anything else
  // moves the cursor or renumbers its siblings.
  int64_t FCursorSteps = 0;
  int64_t FNextChildRequests = 0;
  uint32_t FRunIndex = 0;
  // The data requests by kind (0 ... 8), those of FNextChildRequests apart.
  int64_t FOutlineRequests[9] = {};
  int32_t FOutlineEventDepth = 0;
  // While a change passes between the tree and the outline (the outline's
  // expansion or selection taken over, or the tree's shown by the outline):
  // nothing is sent back, nor checked again.
  int32_t FOutlineChanging = 0;
  int32_t FUpdateCount = 0;
  // Items released with their nodes while the outline may still hold them
  // (forgotten by the next reload of the outline). An item made later at
  // the same address is taken off.
  std::unordered_set<const void*> FReleasedItems;
  int32_t FOffsetY = 0;
  int32_t FDefaultNodeHeight = 18;
  int32_t FIndent = 18;
  int32_t FAnimationDuration = 200;
  TBorderStyle FBorderStyle;
  TCustomImageList* FImages = nullptr;
  TStringTreeOptions FOptions;
  std::unique_ptr<TVTHeader> FHeader;
  std::unique_ptr<TScrollBarOptions> FScrollBarOptions;
  THintAnimationType FHintAnimation = hatSystemDefault;
  int32_t FNodeDataSize = -1;
  // The outline's columns after its first (column 1 ... ), while it has a
  // handle.
  std::vector<OVHandle> FColumnHandles;
  // The handle is the scroll view CreateNativeView made (not a view of an
  // interface file).
  bool FOwnScrollView = false;
};

using TVSTGetTextEvent = TMethod<void(TBaseVirtualTree* Sender, PVirtualNode Node, TColumnIndex Column,
                                      TVSTTextType TextType, std::string& CellText)>;

// The string tree: a text per node from OnGetText, cells drawn on a canvas
// of its own.
class TCustomVirtualStringTree : public TBaseVirtualTree {
public:
  explicit TCustomVirtualStringTree(TComponent* Owner = nullptr);
  ~TCustomVirtualStringTree() override;
  // The text of Node's column (-1: the node's), empty without a handler.
  std::string GetText(PVirtualNode Node, TColumnIndex Column);
  // The canvas cells are drawn on (it draws only while a cell is drawn).
  TControlCanvas& GetDrawCanvas() { return *FDrawCanvas; }

  TVSTGetTextEvent OnGetText;

protected:
  void OutlineEvent(TEventData& Event) override;
  CFStringRef OutlineText(PVirtualNode Node) override;
  // Draws the cell of Info.item; false leaves it to the framework.
  virtual bool DrawCell(const OVTableDrawInfo& Info);

private:
  std::unique_ptr<TControlCanvas> FDrawCanvas;
};

class TVirtualStringTree : public TCustomVirtualStringTree {
public:
  using TCustomVirtualStringTree::TCustomVirtualStringTree;
};

// Registers the tree classes (the class library's start).
void RegisterVirtualTreesClasses();
