#include "platform/vcl/VirtualTrees.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/Forms.h"

// A block of nodes made together; it goes when its last node is freed.
struct TVirtualNodeBatch {
  TVirtualNode* End;  // one past its last node
  uint32_t Live;      // its nodes not yet freed
};

namespace {

static_assert(sizeof(TVirtualNodeBatch) % alignof(TVirtualNode) == 0, "the nodes follow the batch's header");

// A batch at most this long: a large level is several batches, whose memory
// goes back as their nodes are freed.
constexpr uint32_t VirtualNodeBatchLimit = 4096;

// Count (1 ... VirtualNodeBatchLimit) new nodes side by side.
PVirtualNode NewVirtualNodes(uint32_t Count) {
  void* Memory = ::operator new(sizeof(TVirtualNodeBatch) + size_t(Count) * sizeof(TVirtualNode));
  auto* Batch = new (Memory) TVirtualNodeBatch;
  auto* Nodes = reinterpret_cast<TVirtualNode*>(Batch + 1);
  for (uint32_t I = 0; I < Count; ++I) (new (Nodes + I) TVirtualNode{})->Batch = Batch;
  Batch->End = Nodes + Count;
  Batch->Live = Count;
  return Nodes;
}

void FreeVirtualNode(PVirtualNode Node) {
  TVirtualNodeBatch* Batch = Node->Batch;
  Node->~TVirtualNode();
  if (--Batch->Live == 0) {
    Batch->~TVirtualNodeBatch();
    ::operator delete(Batch);
  }
}

// Raised for the life of one outline event, lowered also when the event
// raises. The end writes back the value found at the start (the same, since
// guards nest) rather than counting down: the counter is then read once per
// event, not read back after its own write.
class TVirtualTreesDepthGuard {
public:
  explicit TVirtualTreesDepthGuard(int32_t& Depth) : FDepth(Depth), FOuter(Depth) { FDepth = FOuter + 1; }
  ~TVirtualTreesDepthGuard() { FDepth = FOuter; }
  TVirtualTreesDepthGuard(const TVirtualTreesDepthGuard&) = delete;
  TVirtualTreesDepthGuard& operator=(const TVirtualTreesDepthGuard&) = delete;

private:
  int32_t& FDepth;
  const int32_t FOuter;
};

}  // namespace

// --- nodes --------------------------------------------------------------------------------

TBaseVirtualTree::TBaseVirtualTree(TComponent* Owner)
    : TCustomTableControl(Owner),
      FRoot(NewVirtualNodes(1)),
      FBorderStyle(bsSingle),
      FHeader(std::make_unique<TVTHeader>(*this)),
      FScrollBarOptions(std::make_unique<TScrollBarOptions>(*this)) {
  FRoot->States.Include(vsInitialized);
  FRoot->States.Include(vsExpanded);
  SetBounds(0, 0, 200, 100);
}

TBaseVirtualTree::~TBaseVirtualTree() {
  // The outline goes first: it asks nothing of nodes being freed.
  DestroyHandle();
  FreeSubtree(FRoot);
  FreeVirtualNode(FRoot);
}

void** TBaseVirtualTree::GetNodeData(PVirtualNode Node) const {
  return Node != nullptr && Node != FRoot ? &Node->Data : nullptr;
}

bool TBaseVirtualTree::GetHasChildren(PVirtualNode Node) const {
  if (Node == nullptr) return false;
  if (Node == FRoot) return FRoot->ChildCount > 0;
  return Node->States.Contains(vsHasChildren);
}

void TBaseVirtualTree::SetHasChildren(PVirtualNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot) return;
  if (Value) {
    Node->States.Include(vsHasChildren);
  } else {
    Node->States.Exclude(vsHasChildren);
    if (Node->ChildCount > 0) DeleteChildren(Node);
  }
  StructureChanged();
}

PVirtualNode TBaseVirtualTree::AddChildren(PVirtualNode Parent, uint32_t Count) {
  PVirtualNode First = nullptr;
  PVirtualNode Made = nullptr;
  uint32_t Left = 0;
  for (uint32_t I = 0; I < Count; ++I) {
    if (Left == 0) {
      Left = std::min(Count - I, VirtualNodeBatchLimit);
      Made = NewVirtualNodes(Left);
    }
    PVirtualNode Node = Made++;
    --Left;
    Node->Index = Parent->ChildCount++;
    Node->Parent = Parent;
    Node->PrevSibling = Parent->LastChild;
    if (Parent->LastChild != nullptr)
      Parent->LastChild->NextSibling = Node;
    else
      Parent->FirstChild = Node;
    Parent->LastChild = Node;
    if (First == nullptr) First = Node;
  }
  return First;
}

void TBaseVirtualTree::ForgetNode(PVirtualNode Node) {
  if (FCursor == Node) {
    SettleRun();
    FCursor = nullptr;
  }
  if (FFocusedNode == Node) FFocusedNode = nullptr;
  if (FSelectedNode == Node) FSelectedNode = nullptr;
  if (Node->OutlineItem != nullptr) {
    // The outline may still show the item until it is reloaded: it must not
    // be taken for a node then.
    if (HandleAllocated()) FReleasedItems.insert(Node->OutlineItem);
    CFRelease(Node->OutlineItem);
    Node->OutlineItem = nullptr;
  }
}

void TBaseVirtualTree::FreeSubtree(PVirtualNode Top) {
  // Frees Top's descendants and Top (the root's children only), deepest
  // first, without recursion: a level may hold any number of nodes and a
  // branch any depth.
  SettleRun();  // the cursor may be renumbered or freed
  PVirtualNode Node = Top;
  for (;;) {
    if (Node->FirstChild != nullptr) {
      Node = Node->FirstChild;
      continue;
    }
    if (Node == Top) break;
    PVirtualNode Parent = Node->Parent;
    Parent->FirstChild = Node->NextSibling;
    if (Parent->FirstChild != nullptr)
      Parent->FirstChild->PrevSibling = nullptr;
    else
      Parent->LastChild = nullptr;
    --Parent->ChildCount;
    ForgetNode(Node);
    FreeVirtualNode(Node);
    Node = Parent;
  }
  if (Top == FRoot) return;
  PVirtualNode Parent = Top->Parent;
  if (Top->PrevSibling != nullptr)
    Top->PrevSibling->NextSibling = Top->NextSibling;
  else
    Parent->FirstChild = Top->NextSibling;
  if (Top->NextSibling != nullptr)
    Top->NextSibling->PrevSibling = Top->PrevSibling;
  else
    Parent->LastChild = Top->PrevSibling;
  --Parent->ChildCount;
  for (PVirtualNode After = Top->NextSibling; After != nullptr; After = After->NextSibling) --After->Index;
  ForgetNode(Top);
  FreeVirtualNode(Top);
}

void TBaseVirtualTree::SetChildCount(PVirtualNode Node, uint32_t NewChildCount) {
  if (Node == nullptr || NewChildCount == Node->ChildCount) return;
  if (NewChildCount > Node->ChildCount) {
    AddChildren(Node, NewChildCount - Node->ChildCount);
  } else {
    // The last ones go: no index moves.
    while (Node->ChildCount > NewChildCount) FreeSubtree(Node->LastChild);
  }
  if (Node != FRoot) {
    if (NewChildCount > 0)
      Node->States.Include(vsHasChildren);
    else
      Node->States.Exclude(vsHasChildren);
  }
  StructureChanged();
}

void TBaseVirtualTree::DeleteNode(PVirtualNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  PVirtualNode Parent = Node->Parent;
  FreeSubtree(Node);
  if (Parent != FRoot && Parent->ChildCount == 0) Parent->States.Exclude(vsHasChildren);
  StructureChanged();
}

void TBaseVirtualTree::DeleteChildren(PVirtualNode Node) {
  if (Node == nullptr) return;
  while (Node->LastChild != nullptr) FreeSubtree(Node->LastChild);
  StructureChanged();
}

void TBaseVirtualTree::StructureChanged() {
  if (FUpdateCount == 0) Invalidate();
}

void TBaseVirtualTree::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0) Invalidate();
}

// --- initialisation -------------------------------------------------------------------------

void TBaseVirtualTree::DoInitNode(PVirtualNode Parent, PVirtualNode Node, TVirtualNodeInitStates& InitStates) {
  if (OnInitNode) OnInitNode(this, Parent, Node, InitStates);
}

bool TBaseVirtualTree::DoInitChildren(PVirtualNode Node, uint32_t& ChildCount) {
  if (!OnInitChildren) return false;
  OnInitChildren(this, Node, ChildCount);
  return true;
}

void TBaseVirtualTree::InitNode(PVirtualNode Node) {
  if (Node == nullptr || Node == FRoot) return;
  TVirtualNodeInitStates States;
  if (Node->States.Contains(vsInitialized)) States.Include(ivsReInit);
  if (Node->States.Contains(vsHasChildren)) States.Include(ivsHasChildren);
  if (Node->States.Contains(vsExpanded)) States.Include(ivsExpanded);
  if (Node->States.Contains(vsSelected)) States.Include(ivsSelected);
  Node->States.Include(vsInitialized);
  DoInitNode(Node->Parent == FRoot ? nullptr : Node->Parent, Node, States);
  if (States.Contains(ivsHasChildren)) {
    Node->States.Include(vsHasChildren);
  } else if (Node->States.Contains(vsHasChildren)) {
    Node->States.Exclude(vsHasChildren);
    if (Node->ChildCount > 0) DeleteChildren(Node);
  }
  if (States.Contains(ivsSelected) && !Node->States.Contains(vsSelected)) SetSelected(Node, true);
  // An expanded start is the node's state at once: no expanding check, no
  // event (the outline is told when it is next reloaded).
  if (States.Contains(ivsExpanded) && Node->States.Contains(vsHasChildren)) Node->States.Include(vsExpanded);
}

void TBaseVirtualTree::InitChildren(PVirtualNode Node) {
  if (Node == nullptr || Node == FRoot || !Node->States.Contains(vsHasChildren)) return;
  uint32_t Count = Node->ChildCount;
  if (!DoInitChildren(Node, Count)) return;
  SetChildCount(Node, Count);
  if (Count == 0) Node->States.Exclude(vsHasChildren);
}

void TBaseVirtualTree::ReinitNode(PVirtualNode Node, bool Recursive) {
  if (Node == nullptr) Node = FRoot;
  if (Node != FRoot && Node->States.Contains(vsInitialized)) InitNode(Node);
  if (Recursive) ReinitChildren(Node, true);
}

void TBaseVirtualTree::ReinitChildren(PVirtualNode Node, bool Recursive) {
  if (Node == nullptr) Node = FRoot;
  InitChildren(Node);
  if (!Recursive) {
    for (PVirtualNode Child = Node->FirstChild; Child != nullptr; Child = Child->NextSibling)
      if (Child->States.Contains(vsInitialized)) InitNode(Child);
    return;
  }
  // The subtree in depth-first order, each node before its children, with
  // an explicit path instead of recursion.
  PVirtualNode Run = Node->FirstChild;
  while (Run != nullptr) {
    if (Run->States.Contains(vsInitialized)) InitNode(Run);
    InitChildren(Run);
    if (Run->FirstChild != nullptr) {
      Run = Run->FirstChild;
      continue;
    }
    while (Run != Node && Run->NextSibling == nullptr) Run = Run->Parent;
    Run = Run == Node ? nullptr : Run->NextSibling;
  }
}

// --- walks -----------------------------------------------------------------------------------

PVirtualNode TBaseVirtualTree::GetFirst() { return GetFirstChild(FRoot); }

PVirtualNode TBaseVirtualTree::GetFirstChild(PVirtualNode Node) {
  if (Node == nullptr) Node = FRoot;
  if (!Node->States.Contains(vsInitialized)) InitNode(Node);
  if (Node->States.Contains(vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
  PVirtualNode Result = Node->FirstChild;
  if (Result != nullptr && !Result->States.Contains(vsInitialized)) InitNode(Result);
  return Result;
}

PVirtualNode TBaseVirtualTree::GetNextSibling(PVirtualNode Node) {
  PVirtualNode Result = Node != nullptr ? Node->NextSibling : nullptr;
  if (Result != nullptr && !Result->States.Contains(vsInitialized)) InitNode(Result);
  return Result;
}

PVirtualNode TBaseVirtualTree::GetNextVisible(PVirtualNode Node) {
  if (Node == nullptr || Node == FRoot) return nullptr;
  if (Node->States.Contains(vsExpanded))
    if (PVirtualNode Child = GetFirstChild(Node)) return Child;
  for (PVirtualNode Run = Node; Run != FRoot; Run = Run->Parent)
    if (Run->NextSibling != nullptr) return GetNextSibling(Run);
  return nullptr;
}

PVirtualNode TBaseVirtualTree::GetNextInitialized(PVirtualNode Node) const {
  PVirtualNode Run = Node;
  for (;;) {
    if (Run == nullptr) return nullptr;
    if (Run->FirstChild != nullptr) {
      Run = Run->FirstChild;
    } else {
      while (Run != FRoot && Run->NextSibling == nullptr) Run = Run->Parent;
      Run = Run == FRoot ? nullptr : Run->NextSibling;
    }
    if (Run != nullptr && Run->States.Contains(vsInitialized)) return Run;
  }
}

uint32_t TBaseVirtualTree::GetVisibleCount() {
  uint32_t Count = 0;
  for (PVirtualNode Node = GetFirstVisible(); Node != nullptr; Node = GetNextVisible(Node)) ++Count;
  return Count;
}

bool TBaseVirtualTree::GetFullyVisible(PVirtualNode Node) const {
  if (Node == nullptr || Node == FRoot) return false;
  for (PVirtualNode P = Node->Parent; P != FRoot; P = P->Parent)
    if (!P->States.Contains(vsExpanded)) return false;
  return true;
}

// --- states ----------------------------------------------------------------------------------

bool TBaseVirtualTree::DoExpanding(PVirtualNode Node) {
  bool Allowed = true;
  if (OnExpanding) OnExpanding(this, Node, Allowed);
  return Allowed;
}

bool TBaseVirtualTree::DoCollapsing(PVirtualNode Node) {
  bool Allowed = true;
  if (OnCollapsing) OnCollapsing(this, Node, Allowed);
  return Allowed;
}

void TBaseVirtualTree::ChangeExpanded(PVirtualNode Node, bool Value) {
  if (Value)
    Node->States.Include(vsExpanded);
  else
    Node->States.Exclude(vsExpanded);
  if (Value && OnExpanded) OnExpanded(this, Node);
  if (!Value && OnCollapsed) OnCollapsed(this, Node);
}

void TBaseVirtualTree::ShowExpansion(PVirtualNode Node) {
  if (FOutlineChanging > 0 || FOutlineEventDepth > 0 || GetTableHandle() == nullptr) return;
  // The tree checked the change already: the outline's questions about it
  // are answered without asking again.
  ++FOutlineChanging;
  try {
    OVControlOutlineSetItemExpanded(GetTableHandle(), ItemOf(Node), GetExpanded(Node) ? 1 : 0);
  } catch (...) {
    --FOutlineChanging;
    throw;
  }
  --FOutlineChanging;
}

void TBaseVirtualTree::SetExpanded(PVirtualNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || GetExpanded(Node) == Value) return;
  if (Value ? !DoExpanding(Node) : !DoCollapsing(Node)) return;
  if (Value) {
    if (Node->States.Contains(vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
    if (Node->ChildCount == 0) return;  // nothing to show
  }
  ChangeExpanded(Node, Value);
  ShowExpansion(Node);
}

void TBaseVirtualTree::FullExpand() {
  BeginUpdate();
  for (PVirtualNode Node = GetFirst(); Node != nullptr; Node = GetNextVisible(Node))
    if (GetHasChildren(Node)) SetExpanded(Node, true);
  EndUpdate();
}

void TBaseVirtualTree::DoChange(PVirtualNode Node) {
  if (OnChange) OnChange(this, Node);
}

void TBaseVirtualTree::SelectOnly(PVirtualNode Node) {
  if (FSelectedNode == Node) return;
  if (FSelectedNode != nullptr) FSelectedNode->States.Exclude(vsSelected);
  FSelectedNode = Node;
  if (Node != nullptr) Node->States.Include(vsSelected);
}

void TBaseVirtualTree::SetSelected(PVirtualNode Node, bool Value) {
  if (Node == nullptr || Node == FRoot || GetSelected(Node) == Value) return;
  SelectOnly(Value ? Node : nullptr);
  if (FOutlineChanging == 0 && FOutlineEventDepth == 0 && GetTableHandle() != nullptr) {
    const int64_t Row = Value ? OVControlOutlineGetItemRow(GetTableHandle(), ItemOf(Node)) : -1;
    // The outline's report of this change is not taken back.
    ++FOutlineChanging;
    try {
      ObjectSetIntegerProp(GetTableHandle(), prTableSelectedIndex, static_cast<int32_t>(Row));
    } catch (...) {
      --FOutlineChanging;
      throw;
    }
    --FOutlineChanging;
  }
  DoChange(Node);
}

void TBaseVirtualTree::SetFocusedNode(PVirtualNode Node) {
  if (Node == FRoot) Node = nullptr;
  FFocusedNode = Node;
}

void TBaseVirtualTree::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
  Invalidate();
}

void TBaseVirtualTree::Notification(TComponent* Component, TOperation Operation) {
  TCustomTableControl::Notification(Component, Operation);
  if (Operation == opRemove && Component == FImages) FImages = nullptr;
}

int32_t TBaseVirtualTree::DoGetImageIndex(PVirtualNode Node, TVTImageKind Kind, TColumnIndex Column, bool& Ghosted) {
  int32_t Index = -1;
  if (OnGetImageIndex) OnGetImageIndex(this, Node, Kind, Column, Ghosted, Index);
  return Index;
}

bool TBaseVirtualTree::DoCanEdit(PVirtualNode Node, TColumnIndex Column) {
  bool Allowed = FOptions.GetMiscOptions().Contains(toEditable);
  if (OnEditing) OnEditing(this, Node, Column, Allowed);
  return Allowed;
}

// --- scrolling -------------------------------------------------------------------------------

void TBaseVirtualTree::SetOffsetY(int32_t Value) {
  Value = std::min(Value, 0);
  if (HandleAllocated()) {
    // The scroll view reports where it went (event 1600).
    ObjectSetIntegerProp(GetHandle(), prScrollY, -Value);
    return;
  }
  if (Value == FOffsetY) return;
  const int32_t Delta = Value - FOffsetY;
  FOffsetY = Value;
  if (OnScroll) OnScroll(this, 0, Delta);
}

void TBaseVirtualTree::ScrollEvent() {
  const int32_t Value = -ObjectGetIntegerProp(GetHandle(), prScrollY);
  if (Value == FOffsetY) return;
  const int32_t Delta = Value - FOffsetY;
  FOffsetY = Value;
  if (OnScroll) OnScroll(this, 0, Delta);
}

// --- the header ------------------------------------------------------------------------------

void TVirtualTreeColumn::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  FOwner.Changed();
}

void TVirtualTreeColumn::SetWidth(int32_t Value) {
  Value = std::max(Value, 1);
  if (FWidth == Value) return;
  FWidth = Value;
  FOwner.Changed();
}

TVirtualTreeColumn* TVirtualTreeColumns::GetItem(TColumnIndex Index) const {
  return Index >= 0 && Index < GetCount() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
}

TVirtualTreeColumn* TVirtualTreeColumns::Add() {
  FItems.push_back(std::make_unique<TVirtualTreeColumn>(*this, GetCount()));
  Changed();
  return FItems.back().get();
}

void TVirtualTreeColumns::Clear() {
  if (FItems.empty()) return;
  FItems.clear();
  Changed();
}

void TVirtualTreeColumns::EndUpdate() {
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) Changed();
}

int32_t TVirtualTreeColumns::GetTotalWidth() const {
  int32_t Total = 0;
  for (const auto& Column : FItems) Total += Column->GetWidth();
  return Total;
}

void TVirtualTreeColumns::Changed() {
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FChanged = false;
  FTree.HeaderChanged();
}

void TVTHeader::SetOptions(TVTHeaderOptions Value) {
  if (FOptions == Value) return;
  FOptions = Value;
  FTree.HeaderChanged();
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex Value) {
  if (FAutoSizeIndex == Value) return;
  FAutoSizeIndex = Value;
  FTree.HeaderChanged();
}

TColumnIndex TVTHeader::GetMainColumn() const {
  if (FColumns.GetCount() == 0) return NoColumn;
  return std::clamp(FMainColumn, 0, FColumns.GetCount() - 1);
}

void TScrollBarOptions::SetAlwaysVisible(bool Value) {
  if (FAlwaysVisible == Value) return;
  FAlwaysVisible = Value;
  FTree.HeaderChanged();
}

void TScrollBarOptions::SetScrollBars(TScrollStyle Value) {
  if (FScrollBars == Value) return;
  FScrollBars = Value;
  FTree.HeaderChanged();
}

std::vector<int32_t> TBaseVirtualTree::GetShownColumnWidths() const {
  const TVirtualTreeColumns& Columns = FHeader->GetColumns();
  const int32_t Client = std::max(GetClientWidth(), 1);
  if (Columns.GetCount() == 0) return {Client};
  std::vector<int32_t> Widths;
  for (int32_t I = 0; I < Columns.GetCount(); ++I) Widths.push_back(Columns.GetItem(I)->GetWidth());
  const TColumnIndex Auto = FHeader->GetAutoSizeIndex();
  if (FHeader->GetOptions().Contains(hoAutoResize) && Auto >= 0 && Auto < Columns.GetCount()) {
    const int32_t Others = Columns.GetTotalWidth() - Widths[size_t(Auto)];
    Widths[size_t(Auto)] = std::max(Widths[size_t(Auto)], Client - Others);
  }
  return Widths;
}

void TBaseVirtualTree::HeaderChanged() {
  if (GetTableHandle() != nullptr) ShowColumns();
}

void TBaseVirtualTree::ReleaseColumns() {
  for (OVHandle Column : FColumnHandles) OVObjectDispose(Column);
  FColumnHandles.clear();
}

void TBaseVirtualTree::ShowColumns() {
  OVHandle Table = GetTableHandle();
  const TVirtualTreeColumns& Columns = FHeader->GetColumns();
  // Column 0 is the outline's own; the others are made and disposed at the
  // end, so that the remaining ones keep their places.
  const size_t Extra = size_t(std::max(Columns.GetCount() - 1, 0));
  while (FColumnHandles.size() > Extra) {
    OVObjectDispose(FColumnHandles.back());
    FColumnHandles.pop_back();
  }
  while (FColumnHandles.size() < Extra) {
    OVHandle Column = OVControlTableColumnCreate(Table, int64_t(FColumnHandles.size()) + 1);
    if (Column == nullptr) break;
    ObjectSetBoolProp(Column, prColumnEditable, false);
    FColumnHandles.push_back(Column);
  }
  if (OVHandle First = GetFirstColumnHandle())
    ObjectSetStringProp(First, prColumnTitle, Columns.GetCount() > 0 ? Columns.GetItem(0)->GetText() : std::string());
  for (size_t I = 0; I < FColumnHandles.size(); ++I)
    ObjectSetStringProp(FColumnHandles[I], prColumnTitle, Columns.GetItem(TColumnIndex(I) + 1)->GetText());
  ShowColumnWidths();
  ObjectSetBoolProp(Table, prTableShowHeader, FHeader->GetOptions().Contains(hoVisible));
  // The bars are those of the scroll view the tree made; a view bound from
  // an interface file brings its own (the file sets them).
  if (!FOwnScrollView || GetHandle() == Table) return;
  const TScrollStyle Bars = FScrollBarOptions->GetScrollBars();
  ObjectSetIntegerProp(GetHandle(), prScrollBars, Bars == ssNone ? 0 : Bars == ssHorizontal ? 1 : Bars == ssVertical ? 2 : 3);
  ObjectSetBoolProp(GetHandle(), prScrollAutoHide, !FScrollBarOptions->GetAlwaysVisible());
}

void TBaseVirtualTree::ShowColumnWidths() {
  const std::vector<int32_t> Widths = GetShownColumnWidths();
  // The outline reports the widths set here as resizes: nothing is taken
  // back meanwhile.
  ++FOutlineChanging;
  try {
    if (OVHandle First = GetFirstColumnHandle()) ObjectSetIntegerProp(First, prColumnWidth, Widths[0]);
    for (size_t I = 0; I < FColumnHandles.size() && I + 1 < Widths.size(); ++I)
      ObjectSetIntegerProp(FColumnHandles[I], prColumnWidth, Widths[I + 1]);
  } catch (...) {
    --FOutlineChanging;
    throw;
  }
  --FOutlineChanging;
}

void TBaseVirtualTree::ColumnResized(int64_t Number) {
  TVirtualTreeColumn* Column = FHeader->GetColumns().GetItem(TColumnIndex(Number));
  if (FOutlineChanging > 0 || Column == nullptr) return;
  // The column hoAutoResize sizes keeps its own width.
  if (FHeader->GetOptions().Contains(hoAutoResize) && Column->GetIndex() == FHeader->GetAutoSizeIndex()) return;
  OVHandle Handle = Number == 0                                 ? GetFirstColumnHandle()
                   : size_t(Number - 1) < FColumnHandles.size() ? FColumnHandles[size_t(Number - 1)]
                                                                : nullptr;
  if (Handle != nullptr) Column->FWidth = std::max(ObjectGetIntegerProp(Handle, prColumnWidth), 1);
}

void TBaseVirtualTree::Resize() {
  TCustomTableControl::Resize();
  if (GetTableHandle() != nullptr) ShowColumnWidths();
}

void TBaseVirtualTree::DetachContentHandle() {
  // The column handles belong to the outline going now.
  ReleaseColumns();
  TCustomTableControl::DetachContentHandle();
}

// --- the outline -----------------------------------------------------------------------------

OVHandle TBaseVirtualTree::CreateNativeView(const CGRect& Bounds) {
  FOwnScrollView = true;
  return OVControlCreateOutline(FBorderStyle == bsSingle ? 1 : 0, Bounds);
}

void TBaseVirtualTree::TableAttached() {
  // The data requests come by the thousand while a level loads: they reach
  // the tree without the event record and the method hops.
  SetDirectEvent<&TBaseVirtualTree::ReceiveOutlineData>(GetTableHandle(), evOutlineData, this);
  if (OVHandle First = GetFirstColumnHandle()) ObjectSetBoolProp(First, prColumnEditable, true);
  ObjectSetBoolProp(GetTableHandle(), prTableMultiSelect, false);
  ShowColumns();
  ReloadOutline();
}

void TBaseVirtualTree::BindToView() {
  TCustomTableControl::BindToView();
  const int32_t RowHeight = ObjectGetIntegerProp(GetTableHandle(), prTableRowHeight);
  const CGSize Spacing = ObjectGetSizeProp(GetTableHandle(), prTableSpacing);
  if (RowHeight <= 0) {
    // An outline that sizes its rows by its cells (and has none yet) knows
    // no height: it takes the tree's, so that the two agree (a view beside
    // the tree lays out its rows by the default node height).
    const int32_t Height = std::max(FDefaultNodeHeight - static_cast<int32_t>(std::lround(Spacing.height)), 1);
    ObjectSetIntegerProp(GetTableHandle(), prTableRowHeight, Height);
    SetDefaultNodeHeight(static_cast<int32_t>(std::lround(Height + Spacing.height)));
    return;
  }
  SetDefaultNodeHeight(static_cast<int32_t>(std::lround(RowHeight + Spacing.height)));
}

int32_t TBaseVirtualTree::GetShownNodeHeight() const {
  OVHandle Table = GetTableHandle();
  if (Table == nullptr) return FDefaultNodeHeight;
  const int32_t Pitch = ObjectGetRectProp(Table, prTableRowRect, 1).Top - ObjectGetRectProp(Table, prTableRowRect, 0).Top;
  return Pitch > 0 ? Pitch : FDefaultNodeHeight;
}

void TBaseVirtualTree::Invalidate() {
  if (FOutlineEventDepth == 0 && HandleAllocated()) ReloadOutline();
  TCustomTableControl::Invalidate();
}

void TBaseVirtualTree::ReloadOutline() {
  if (GetTableHandle() == nullptr) return;
  OVControlOutlineReload(GetTableHandle(), nullptr, 1);
  // The outline asked every loaded level again: it holds no released item.
  FReleasedItems.clear();
  SyncExpansionToOutline();
}

void TBaseVirtualTree::SyncExpansionToOutline() {
  // Nodes that start expanded (OnInitNode: no expanding check) or were
  // expanded while the outline was asking: opened now, parents first, as
  // far as the outline shows them.
  if (GetTableHandle() == nullptr) return;
  std::vector<PVirtualNode> Open;
  for (PVirtualNode Node = FRoot->FirstChild; Node != nullptr;) {
    if (Node->States.Contains(vsExpanded) && Node->OutlineItem != nullptr &&
        OVControlOutlineIsItemExpanded(GetTableHandle(), const_cast<__CFNumber*>(Node->OutlineItem)) == 0)
      Open.push_back(Node);
    if (Node->States.Contains(vsExpanded) && Node->FirstChild != nullptr) {
      Node = Node->FirstChild;
      continue;
    }
    while (Node != FRoot && Node->NextSibling == nullptr) Node = Node->Parent;
    Node = Node == FRoot ? nullptr : Node->NextSibling;
  }
  ++FOutlineChanging;
  try {
    for (PVirtualNode Node : Open) OVControlOutlineSetItemExpanded(GetTableHandle(), ItemOf(Node), 1);
  } catch (...) {
    --FOutlineChanging;
    throw;
  }
  --FOutlineChanging;
}

int64_t TBaseVirtualTree::GetOutlineRequests(int64_t Request) const {
  if (Request != 1 && Request != 2 && Request != 4 && Request != 8) return 0;
  return FOutlineRequests[Request] + (Request == 2 ? NextChildRequests() : 0);
}

bool TBaseVirtualTree::WasReleased(const void* Item) const { return FReleasedItems.count(Item) != 0; }

void TBaseVirtualTree::MakeItem(PVirtualNode Node) {
  // The same object for the node's whole life: the outline keeps its
  // expansion by it.
  Node->OutlineItem = CFNumberCreateWithSInt64(static_cast<int64_t>(reinterpret_cast<intptr_t>(Node)));
  if (!FReleasedItems.empty()) FReleasedItems.erase(Node->OutlineItem);
}

void TBaseVirtualTree::OutlineChild(OVOutlineData& Data, PVirtualNode Node) {
  // Children are asked in ascending order as a rule: the cursor steps on
  // from the child handed out last, so that children 0, 1, 2 ... cost one
  // step each. From the cursor when it lies before the index under the same
  // parent, else from the first child.
  ++FOutlineRequests[2];
  if (Data.index < 0) return;
  SettleRun();
  if (FCursor == nullptr || FCursor->Parent != Node || Data.index < FCursor->Index) FCursor = Node->FirstChild;
  // The item this parent was asked by (see ReceiveOutlineData).
  FCursorItem = Data.item;
  while (FCursor != nullptr && FCursor->Index < Data.index) {
    FCursor = FCursor->NextSibling;
    ++FCursorSteps;
  }
  if (FCursor == nullptr) return;
  FRunIndex = FCursor->Index;
  Data.child = ItemOf(FCursor);
}

void TBaseVirtualTree::PrepareOutlineNode(PVirtualNode Node) {
  const TVirtualTreesDepthGuard Guard(FOutlineEventDepth);
  if (!Node->States.Contains(vsInitialized)) InitNode(Node);
  if (Node->States.Contains(vsHasChildren) && Node->ChildCount == 0) InitChildren(Node);
}

CFStringRef TBaseVirtualTree::OutlineTextRaised(PVirtualNode Node) {
  const TVirtualTreesDepthGuard Guard(FOutlineEventDepth);
  return OutlineText(Node);
}

CFStringRef TBaseVirtualTree::OutlineText(PVirtualNode) { return nullptr; }

// Inline: the handle's callback that TableAttached's SetDirectEvent
// installs calls it in place; only this file refers to it.
[[gnu::always_inline]] inline int64_t TBaseVirtualTree::ReceiveOutlineData(void* Tree, void* Info) {
  // The request of a level's walk, the cursor's next sibling whose item
  // exists, is answered here without a call (and so without a stack frame);
  // everything else takes the general way. The parent is known by the very
  // item the request that placed the cursor came with: that parent lives
  // (the cursor is one of its children) and was prepared by that request,
  // and a live node's item is never taken for a released one. Within a
  // batch the next sibling is the cursor's neighbour in memory: the new
  // cursor is computed from the old one, and the sibling link only confirms
  // it, so that the next request need not wait for this one's loads.
  auto* Self = static_cast<TBaseVirtualTree*>(Tree);
  auto* Data = static_cast<OVOutlineData*>(Info);
  if (Data == nullptr) return 0;
  PVirtualNode Cursor = Self->FCursor;
  if (Data->request == 2 && Cursor != nullptr && Data->item == Self->FCursorItem) [[likely]] {
    // Tested as a distance: a pointer comparison would let the compiler
    // take the loaded link for the computed address.
    PVirtualNode Next = Cursor + 1;
    if (reinterpret_cast<uintptr_t>(Cursor->NextSibling) - reinterpret_cast<uintptr_t>(Cursor) != sizeof(TVirtualNode))
        [[unlikely]]
      Next = Cursor->NextSibling;
    if (Next != nullptr && Next->Index == Data->index && Next->OutlineItem != nullptr) [[likely]] {
      Self->FCursor = Next;  // counted by the run (FRunIndex)
      Data->child = const_cast<__CFNumber*>(Next->OutlineItem);
      // No prefetch: a batch holds the siblings in order, which the
      // processor's own prefetching follows (a software prefetch measured
      // slower).
      return 0;
    }
  }
  Self->AnswerOutlineData(*Data);
  return 0;
}

void TBaseVirtualTree::AnswerOutlineData(OVOutlineData& Data) {
  // The event counter is raised only around what may run other code (the
  // tree's events, the texts): nothing else of a request can see it, and
  // the requests that only read the tree (a level's counts and children,
  // by the thousand) leave it alone.
  PVirtualNode Node = NodeOfItem(Data.item);
  if (Node == nullptr) return;  // a freed node's item: answered as empty
  if (!Node->States.Contains(vsInitialized) || (Node->States.Contains(vsHasChildren) && Node->ChildCount == 0))
    PrepareOutlineNode(Node);
  switch (Data.request) {
    case 1:
      ++FOutlineRequests[1];
      Data.count = Node->ChildCount;
      break;
    case 2:
      OutlineChild(Data, Node);
      break;
    case 4:
      ++FOutlineRequests[4];
      Data.text = OutlineTextRaised(Node);
      break;
    case 8:
      ++FOutlineRequests[8];
      Data.expandable = GetHasChildren(Node) ? -1 : 0;
      break;
    default:
      break;
  }
}

void TBaseVirtualTree::TableEvent(TEventData& Event) {
  // Data requests come here only from a binding without the direct event.
  if (Event.EventId == evOutlineData) {
    Event.Result = int32_t(ReceiveOutlineData(this, Event.Data));
    return;
  }
  const TVirtualTreesDepthGuard Guard(FOutlineEventDepth);
  OutlineEvent(Event);
}

void TBaseVirtualTree::OutlineSelectionChanged() {
  if (FOutlineChanging > 0) return;
  const int32_t Row = ObjectGetIntegerProp(GetTableHandle(), prTableSelectedIndex);
  PVirtualNode Node = nullptr;
  if (Row >= 0) {
    Node = NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem, Row));
    if (Node == FRoot) Node = nullptr;
  }
  FFocusedNode = Node;
  SelectOnly(Node);
  DoChange(Node);
}

void TBaseVirtualTree::OutlineEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evOutlineData:
      ReceiveOutlineData(this, Event.Data);
      break;
    case evOutlineExpanding:
    case evOutlineCollapsing: {
      PVirtualNode Node = NodeOfItem(Event.Data);
      // Nothing to ask for the root, nor for a change the tree makes itself.
      if (Node == nullptr || Node == FRoot || FOutlineChanging > 0) break;
      const bool Allowed = Event.EventId == evOutlineExpanding ? DoExpanding(Node) : DoCollapsing(Node);
      if (!Allowed) Event.Result = 1;
      break;
    }
    case evOutlineExpanded:
    case evOutlineCollapsed: {
      PVirtualNode Node = NodeOfItem(Event.Data);
      const bool Value = Event.EventId == evOutlineExpanded;
      if (Node == nullptr || Node == FRoot || GetExpanded(Node) == Value) break;
      ++FOutlineChanging;
      try {
        ChangeExpanded(Node, Value);
      } catch (...) {
        --FOutlineChanging;
        throw;
      }
      --FOutlineChanging;
      break;
    }
    case evTableCanEdit: {
      if (Event.Data == nullptr) break;
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      PVirtualNode Node = nullptr;
      if (Data.row >= 0)
        Node = NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem, static_cast<int32_t>(Data.row)));
      if (Node == nullptr || Node == FRoot || !DoCanEdit(Node, static_cast<TColumnIndex>(Data.column)))
        Event.Result = 1;
      break;
    }
    case evOutlineSelectionChanged:
      OutlineSelectionChanged();
      break;
    case evTableColumnResized:
      if (Event.Data != nullptr) ColumnResized(static_cast<const OVTableData*>(Event.Data)->column);
      break;
    default:
      break;
  }
}

void TBaseVirtualTree::HandleEvent(TEventData& Event) {
  TCustomTableControl::HandleEvent(Event);
  if (Event.EventId == evScrolled && HandleAllocated()) ScrollEvent();
}

// --- the string tree -------------------------------------------------------------------------

TCustomVirtualStringTree::TCustomVirtualStringTree(TComponent* Owner)
    : TBaseVirtualTree(Owner), FDrawCanvas(std::make_unique<TControlCanvas>()) {
  FDrawCanvas->SetControl(this);
}

TCustomVirtualStringTree::~TCustomVirtualStringTree() {
  // The outline draws nothing more once the handle is gone; the canvas goes
  // before the tree.
  DestroyHandle();
  FDrawCanvas.reset();
}

std::string TCustomVirtualStringTree::GetText(PVirtualNode Node, TColumnIndex Column) {
  std::string Text;
  if (Node != nullptr && Node != GetRootNode() && OnGetText) OnGetText(this, Node, Column, ttNormal, Text);
  return Text;
}

CFStringRef TCustomVirtualStringTree::OutlineText(PVirtualNode Node) {
  return MakeCFString(GetText(Node, GetHeader().GetMainColumn()));
}

void TCustomVirtualStringTree::OutlineEvent(TEventData& Event) {
  if (Event.EventId != evTableDraw) {
    TBaseVirtualTree::OutlineEvent(Event);
    return;
  }
  if (Event.Data != nullptr && DrawCell(*static_cast<const OVTableDrawInfo*>(Event.Data))) Event.Result = 1;
}

namespace {

// The canvas of one cell: locked, on the outline's drawing context, and
// detached and unlocked again however the drawing ends.
class TVirtualTreesCellCanvas {
public:
  TVirtualTreesCellCanvas(TControlCanvas& Canvas, OVHandle Table) : FCanvas(Canvas) {
    FCanvas.Lock();
    int64_t Context = 0;
    OVObjectGetProp(Table, prControlGraphicsContext, 0, &Context, sizeof(Context));
    FCanvas.SetPaintContext(reinterpret_cast<_cairo*>(static_cast<intptr_t>(Context)));
  }
  ~TVirtualTreesCellCanvas() {
    FCanvas.SetPaintContext(nullptr);
    FCanvas.Unlock();
  }
  TVirtualTreesCellCanvas(const TVirtualTreesCellCanvas&) = delete;
  TVirtualTreesCellCanvas& operator=(const TVirtualTreesCellCanvas&) = delete;

private:
  TControlCanvas& FCanvas;
};

// |Font.Height|: the font's size in points as pixels at 96 per inch, rounded.
int32_t VirtualTreesFontHeight(const TFont& Font) {
  return static_cast<int32_t>(std::lround(std::abs(Font.GetSize()) * 96.0 / 72.0));
}

}  // namespace

bool TCustomVirtualStringTree::DrawCell(const OVTableDrawInfo& Info) {
  if (Info.item == nullptr) return false;
  PVirtualNode Node = NodeOfItem(Info.item);
  if (Node == nullptr || Node == GetRootNode()) return false;
  TControlCanvas& Canvas = *FDrawCanvas;
  const TVirtualTreesCellCanvas Cell(Canvas, GetTableHandle());
  Canvas.GetFont().Assign(GetFont());
  // Only a selected cell of the focused outline is drawn as highlighted.
  const bool Highlighted = (Info.itemState & 1) != 0 && (Info.itemState & 16) != 0;
  if (Highlighted) Canvas.GetFont().SetColor(clHighlightText);
  if (!Node->States.Contains(vsInitialized)) InitNode(Node);
  // The outline numbers its columns as the header does; without columns
  // its one column is the tree's (column -1).
  const TColumnIndex Column = GetHeader().GetColumns().GetCount() > 0 ? TColumnIndex(Info.column) : NoColumn;
  TRect R = CGRectToRect(Info.itemRect);
  const int32_t FontHeight = VirtualTreesFontHeight(Canvas.GetFont());
  R.Left += FontHeight * 7 / 12;
  // The images go with the outline's own column.
  TCustomImageList* Images = Column <= 0 ? GetImages() : nullptr;
  if (Images != nullptr) {
    bool Ghosted = false;
    const int32_t Index = DoGetImageIndex(Node, Highlighted ? ikSelected : ikNormal, Column, Ghosted);
    const int32_t Overlay = DoGetImageIndex(Node, ikOverlay, Column, Ghosted);
    if (Index >= 0 && Index < Images->GetCount()) {
      const int32_t Y = (R.Top + R.Bottom - Images->GetHeight()) / 2;
      Images->Draw(Canvas, R.Left, Y, Index);
      if (Overlay >= 0 && Overlay < Images->GetCount()) Images->Draw(Canvas, R.Left, Y, Overlay);
      R.Left += Images->GetWidth() + FontHeight * 4 / 12;
    }
  }
  Canvas.GetBrush().SetStyle(bsClear);
  Canvas.TextRect(R, GetText(Node, Column), DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  return true;
}

void RegisterVirtualTreesClasses() {
  RegisterClassInfo<TBaseVirtualTree, TWinControl>("TBaseVirtualTree")
      .AddProperty("RootNodeCount", &TBaseVirtualTree::GetRootNodeCount, &TBaseVirtualTree::SetRootNodeCount)
      .AddProperty("DefaultNodeHeight", &TBaseVirtualTree::GetDefaultNodeHeight,
                   &TBaseVirtualTree::SetDefaultNodeHeight)
      .AddProperty("Indent", &TBaseVirtualTree::GetIndent, &TBaseVirtualTree::SetIndent)
      .AddProperty("AnimationDuration", &TBaseVirtualTree::GetAnimationDuration,
                   &TBaseVirtualTree::SetAnimationDuration);
  RegisterClassInfo<TCustomVirtualStringTree, TBaseVirtualTree>("TCustomVirtualStringTree");
  RegisterClassInfo<TVirtualStringTree, TCustomVirtualStringTree>("TVirtualStringTree");
}
