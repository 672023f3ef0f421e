// The tree view (platform/vcl/ComCtrlsLists.h): nodes kept here, shown by a
// framework outline that asks for each level when it opens it.

#include <algorithm>
#include <functional>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "platform/rtl/CodePages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/ExtCtrls.h"

// --- nodes --------------------------------------------------------------------------------

TTreeNode::~TTreeNode() {
  // Children first, while this node is still known as live to them.
  FChildren.clear();
  // From here on the address no longer counts as live, so NodeOfItem turns it away if the outline
  // still hands it in.
  FOwner->Forget(this);
}

TTreeView* TTreeNode::GetTreeView() const { return FOwner->GetOwner(); }

void TTreeNode::SetText(const std::string& Value) {
  if (FText == Value) return;
  FText = Value;
  GetTreeView()->NodeTextChanged(this);
}

void TTreeNode::SetImageIndex(int32_t Value) {
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  GetTreeView()->NodeTextChanged(this);
}

void TTreeNode::SetSelectedIndex(int32_t Value) {
  if (FSelectedIndex == Value) return;
  FSelectedIndex = Value;
  GetTreeView()->NodeTextChanged(this);
}

void TTreeNode::SetOverlayIndex(int32_t Value) {
  if (FOverlayIndex == Value) return;
  FOverlayIndex = Value;
  GetTreeView()->NodeTextChanged(this);
}

// Lets a node without children offer to open, so that OnExpanding can add them. CanExpand takes
// the flag back if none were added.
void TTreeNode::SetHasChildren(bool Value) {
  if (FHasChildren == Value) return;
  FHasChildren = Value;
  GetTreeView()->NodeTextChanged(this);
}

void TTreeNode::SetCut(bool Value) {
  if (FCut == Value) return;
  FCut = Value;
  GetTreeView()->NodeTextChanged(this);
}

bool TTreeNode::GetDropTarget() const { return GetTreeView()->GetDropTarget() == this; }

// Clearing acts only if this node is the target now; otherwise it would take the mark from another
// node.
void TTreeNode::SetDropTarget(bool Value) {
  if (Value)
    GetTreeView()->SetDropTarget(this);
  else if (GetDropTarget())
    GetTreeView()->SetDropTarget(nullptr);
}

TTreeNode* TTreeNode::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FChildren[static_cast<size_t>(Index)].get();
}

int32_t TTreeNode::GetIndex() const {
  // A root has no parent, so its siblings are the owner's root list.
  const auto& Level = FParent != nullptr ? FParent->FChildren : FOwner->FRoots;
  for (size_t I = 0; I < Level.size(); ++I)
    if (Level[I].get() == this) return static_cast<int32_t>(I);
  return -1;
}

// Counts the parents: a root is at level 0, its children at level 1.
int32_t TTreeNode::GetLevel() const {
  int32_t Level = 0;
  for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent) ++Level;
  return Level;
}

TTreeNode* TTreeNode::GetNextSibling() const {
  const auto& Level = FParent != nullptr ? FParent->FChildren : FOwner->FRoots;
  const int32_t Index = GetIndex();
  // An index of -1, for a node not found in its level, gives no sibling instead of the first one.
  return Index >= 0 && Index + 1 < static_cast<int32_t>(Level.size()) ? Level[Index + 1].get() : nullptr;
}

TTreeNode* TTreeNode::GetPrevSibling() const {
  const auto& Level = FParent != nullptr ? FParent->FChildren : FOwner->FRoots;
  const int32_t Index = GetIndex();
  return Index > 0 ? Level[Index - 1].get() : nullptr;
}

// Walks the whole tree, open or not: the first child, else the next sibling of the node or of its
// nearest parent that has one. With A holding A1 and A2, and B after A, the order is A, A1, A2, B,
// then null.
TTreeNode* TTreeNode::GetNext() const {
  if (!FChildren.empty()) return FChildren.front().get();
  for (const TTreeNode* N = this; N != nullptr; N = N->FParent)
    if (TTreeNode* Sibling = N->GetNextSibling()) return Sibling;
  return nullptr;
}

TTreeNode* TTreeNode::GetPrevVisible() const {
  TTreeNode* Sibling = GetPrevSibling();
  // The first node of a level comes right below its parent; for the first root this is null.
  if (Sibling == nullptr) return FParent;
  // The last shown node below the sibling before this one.
  while (Sibling->GetCount() > 0 && Sibling->GetExpanded()) Sibling = Sibling->FChildren.back().get();
  return Sibling;
}

// As GetNext, but a closed node's children are passed over. It expects a node that is itself
// shown, since the siblings it returns are not tested for closed parents.
TTreeNode* TTreeNode::GetNextVisible() const {
  if (!FChildren.empty() && GetExpanded()) return FChildren.front().get();
  for (const TTreeNode* N = this; N != nullptr; N = N->FParent)
    if (TTreeNode* Sibling = N->GetNextSibling()) return Sibling;
  return nullptr;
}

// True for a parent at any distance; a node is not its own parent.
bool TTreeNode::HasAsParent(const TTreeNode* Value) const {
  for (const TTreeNode* P = FParent; P != nullptr; P = P->FParent)
    if (P == Value) return true;
  return false;
}

bool TTreeNode::GetExpanded() const { return GetTreeView()->NodeExpanded(this); }
void TTreeNode::SetExpanded(bool Value) { GetTreeView()->ExpandNode(this, Value); }

void TTreeNode::Expand(bool Recurse) {
  // The node is opened before its children are visited, because OnExpanding may add them only now.
  // The loop reads the size anew each round and so takes in children added while it runs.
  SetExpanded(true);
  if (Recurse)
    for (size_t I = 0; I < FChildren.size(); ++I) FChildren[I]->Expand(true);
}

void TTreeNode::Collapse(bool Recurse) {
  // The levels below are closed before the node itself, so opening it again later does not bring
  // the whole branch back.
  if (Recurse)
    for (size_t I = 0; I < FChildren.size(); ++I) FChildren[I]->Collapse(true);
  SetExpanded(false);
}

bool TTreeNode::GetSelected() const { return GetTreeView()->GetSelected() == this; }

// Deselecting does nothing unless this node is the selected one, so another node's selection is
// kept.
void TTreeNode::SetSelected(bool Value) {
  if (Value)
    GetTreeView()->SetSelected(this);
  else if (GetSelected())
    GetTreeView()->SetSelected(nullptr);
}

bool TTreeNode::EditText() { return GetTreeView()->EditNode(this); }

// Looks for a closed parent first and does nothing if all are open. Otherwise the parents are
// opened from the root down, because the outline knows only rows whose parents are open.
void TTreeNode::MakeVisible() {
  for (TTreeNode* P = FParent; P != nullptr; P = P->FParent)
    if (!P->GetExpanded()) {
      // The outermost closed parent first.
      std::vector<TTreeNode*> Chain;
      for (TTreeNode* Q = FParent; Q != nullptr; Q = Q->FParent) Chain.push_back(Q);
      for (auto It = Chain.rbegin(); It != Chain.rend(); ++It) (*It)->SetExpanded(true);
      return;
    }
}

void TTreeNode::Delete() { FOwner->Delete(this); }

// Each child goes through the list's Delete, so OnDeletion is called for it and its branch. Taking
// the last one first means that no others have to move up.
void TTreeNode::DeleteChildren() {
  while (!FChildren.empty()) FOwner->Delete(FChildren.back().get());
}

// --- the node list ------------------------------------------------------------------------

TTreeNodes::~TTreeNodes() {
  FClearing = true;
  // Cleared here and not left to the member destructors: each node's destructor calls Forget,
  // which still needs FLive.
  FRoots.clear();
}

// The index counts through all levels in GetNext order: with A holding A1 and A2, and B after A,
// index 3 is B. Each call walks from the first node, so a loop over the whole tree is cheaper with
// GetNext.
TTreeNode* TTreeNodes::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  TTreeNode* Node = GetFirstNode();
  for (int32_t I = 0; I < Index && Node != nullptr; ++I) Node = Node->GetNext();
  return Node;
}

TTreeNode* TTreeNodes::GetRoot(int32_t Index) const {
  if (Index < 0 || Index >= GetRootCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FRoots[static_cast<size_t>(Index)].get();
}

// The way in for all new nodes. The level owns the node; the returned pointer is only borrowed and
// ends with Delete or Clear.
TTreeNode* TTreeNodes::InsertAt(TTreeNode* Parent, size_t Position, const std::string& S, void* Ptr) {
  auto& Level = LevelOf(Parent);
  auto Node = std::make_unique<TTreeNode>(this, Parent);
  // Set directly, not through SetText, which would tell the view of a node that is in no level
  // yet.
  Node->FText = S;
  Node->FData = Ptr;
  TTreeNode* Result = Node.get();
  // The node must count as live before LevelChanged: the reload can make the outline ask for it,
  // and NodeOfItem would refuse it.
  FLive.insert(Result);
  // A position past the end appends. This also covers a GetIndex of -1 from InsertObject, which
  // becomes a huge value when cast to size_t.
  Level.insert(Level.begin() + static_cast<std::ptrdiff_t>(std::min(Position, Level.size())), std::move(Node));
  LevelChanged(Parent);
  return Result;
}

TTreeNode* TTreeNodes::Add(TTreeNode* Sibling, const std::string& S) { return AddObject(Sibling, S, nullptr); }

// Sibling only names the level: the node goes to its end, not right behind Sibling. Null means the
// root level.
TTreeNode* TTreeNodes::AddObject(TTreeNode* Sibling, const std::string& S, void* Ptr) {
  TTreeNode* Parent = Sibling != nullptr ? Sibling->FParent : nullptr;
  return InsertAt(Parent, LevelOf(Parent).size(), S, Ptr);
}

TTreeNode* TTreeNodes::AddChild(TTreeNode* Parent, const std::string& S) { return AddChildObject(Parent, S, nullptr); }

TTreeNode* TTreeNodes::AddChildObject(TTreeNode* Parent, const std::string& S, void* Ptr) {
  return InsertAt(Parent, LevelOf(Parent).size(), S, Ptr);
}

TTreeNode* TTreeNodes::Insert(TTreeNode* Sibling, const std::string& S) { return InsertObject(Sibling, S, nullptr); }

// The new node takes Sibling's index and so comes right before it. Without a sibling it is
// appended to the roots.
TTreeNode* TTreeNodes::InsertObject(TTreeNode* Sibling, const std::string& S, void* Ptr) {
  if (Sibling == nullptr) return AddObject(nullptr, S, Ptr);
  return InsertAt(Sibling->FParent, static_cast<size_t>(Sibling->GetIndex()), S, Ptr);
}

void TTreeNodes::Delete(TTreeNode* Node) {
  // IsLive is asked before the pointer is followed, so a node deleted earlier is ignored.
  if (Node == nullptr || !IsLive(Node)) return;
  // Told while the node is still linked in, since OnDeletion gets the node whole and the view
  // follows parent links to drop its own pointers.
  FOwner->NodeDeleting(Node);
  TTreeNode* Parent = Node->FParent;
  auto& Level = LevelOf(Parent);
  // The position is searched only after OnDeletion has run, as a handler may have changed the
  // level.
  const auto Found = std::find_if(Level.begin(), Level.end(), [&](const auto& N) { return N.get() == Node; });
  if (Found == Level.end()) return;
  // Off the level first, then freed (with its children).
  std::unique_ptr<TTreeNode> Gone = std::move(*Found);
  Level.erase(Found);
  Gone.reset();
  // Reported last, so that the outline reads the level without the node.
  LevelChanged(Parent);
}

// Roots go one by one through Delete, so that OnDeletion is called for every node; the update
// around them makes it one reload instead of one for each root.
void TTreeNodes::Clear() {
  BeginUpdate();
  while (!FRoots.empty()) Delete(FRoots.back().get());
  EndUpdate();
}

void TTreeNodes::EndUpdate() {
  // Calls without an open update are ignored, and inner ones only count down.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChanged) {
    FChanged = false;
    // Which levels changed was not recorded, only that some did, so the reload starts from the
    // root (null).
    FOwner->NodesChanged(nullptr);
  }
}

void TTreeNodes::Forget(TTreeNode* Node) { FLive.erase(Node); }

// Parent is the node whose children changed, or null for the roots. During an update the change is
// only noted for EndUpdate.
void TTreeNodes::LevelChanged(TTreeNode* Parent) {
  if (FClearing) return;
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  FOwner->NodesChanged(Parent);
}

// --- the tree view ---------------------------------------------------------------------------

TTreeView::TTreeView(TComponent* Owner) : TCustomTableControl(Owner), FItems(this) {
  SetBounds(0, 0, 121, 97);
  FImagesLink.OnChange = TNotifyEvent(this, &TTreeView::ImagesChange);
}

TTreeView::~TTreeView() {
  // The link is a member of this view, so the image list must let go of it first. The outline goes
  // next, while FItems still exists, because its items are addresses of these nodes.
  if (FImages != nullptr) FImages->UnRegisterChanges(FImagesLink);
  DestroyHandle();
  FItems.FClearing = true;
}

OVHandle TTreeView::CreateNativeView(const CGRect& Bounds) { return OVControlCreateOutline(1, Bounds); }

// Brings a new outline up to date: what was set without a handle was only stored in the fields,
// and NodesChanged skipped its reloads, so the whole tree is read here.
void TTreeView::TableAttached() {
  if (OVHandle First = GetFirstColumnHandle()) {
    ObjectSetBoolProp(First, prColumnEditable, !FReadOnly);
    // At least 1, as a very narrow view would otherwise give a negative width.
    ObjectSetIntegerProp(First, prColumnWidth, std::max(1, GetClientWidth() - 4));
  }
  ObjectSetBoolProp(GetTableHandle(), prTableMultiSelect, false);
  OVControlOutlineReload(GetTableHandle(), nullptr, 1);
}

void TTreeView::SetReadOnly(bool Value) {
  // Kept in the field even without an outline; TableAttached passes it on, and EditNode and
  // evTableCanEdit read it.
  FReadOnly = Value;
  if (OVHandle First = GetFirstColumnHandle()) ObjectSetBoolProp(First, prColumnEditable, !Value);
}

// Two ties to the list: the link brings its changes for a repaint, the free notification lets
// Notification clear the pointer when the list is destroyed. Both are undone for the old list
// before the new one is taken.
void TTreeView::SetImages(TCustomImageList* Value) {
  if (Value == FImages) return;
  if (FImages != nullptr) {
    FImages->UnRegisterChanges(FImagesLink);
    FImages->RemoveFreeNotification(this);
  }
  FImages = Value;
  if (Value != nullptr) {
    Value->FreeNotification(this);
    Value->RegisterChanges(FImagesLink);
  }
  ImagesChange(nullptr);
}

void TTreeView::ImagesChange(TObject*) {
  if (GetTableHandle() != nullptr) OVControlInvalidate(GetTableHandle(), nullptr);
}

void TTreeView::Notification(TComponent* Component, TOperation Operation) {
  TCustomTableControl::Notification(Component, Operation);
  if (Operation == opRemove && Component == FImages) {
    // The list's destructor has let go of the link already.
    FImages = nullptr;
    ImagesChange(nullptr);
  }
  // Without this a timer freed before the view would leave a dangling pointer; cleared, the next
  // delayed change makes a new timer.
  if (Operation == opRemove && Component == FChangeTimer) FChangeTimer = nullptr;
}

// The outline's items are plain node addresses. The address is looked up among the live nodes
// before anything reads through it, so a stale one gives null.
TTreeNode* TTreeView::NodeOfItem(void* Item) const {
  auto* Node = static_cast<TTreeNode*>(Item);
  return Node != nullptr && FItems.IsLive(Node) ? Node : nullptr;
}

// While there is an outline it alone knows which rows are open; FExpanded serves only as long as
// there is no handle.
bool TTreeView::NodeExpanded(const TTreeNode* Node) const {
  if (GetTableHandle() != nullptr)
    return OVControlOutlineIsItemExpanded(GetTableHandle(), const_cast<TTreeNode*>(Node)) != 0;
  return Node->FExpanded;
}

void TTreeView::ExpandNode(TTreeNode* Node, bool Expand) {
  // A node already in the wanted state returns here, before any handler is asked.
  if (Node == nullptr || NodeExpanded(Node) == Expand) return;
  if (Expand ? !CanExpand(Node) : !CanCollapse(Node)) return;
  // The handler just called may have deleted the node, so it is checked again before use.
  if (!FItems.IsLive(Node)) return;
  if (GetTableHandle() == nullptr) {
    // Without an outline a node with no children stays closed, even when asked to open.
    Node->FExpanded = Expand && Node->GetCount() > 0;
    return;
  }
  // The outline shows only the children of open rows: the parents first.
  if (Expand)
    for (TTreeNode* P = Node->FParent; P != nullptr; P = P->FParent)
      if (!NodeExpanded(P)) {
        Node->MakeVisible();
        break;
      }
  OVControlOutlineSetItemExpanded(GetTableHandle(), Node, Expand ? 1 : 0);
}

// Visits only the roots; Expand(true) takes care of the levels below each.
void TTreeView::FullExpand() {
  for (TTreeNode* Node = FItems.GetFirstNode(); Node != nullptr; Node = Node->GetNextSibling()) Node->Expand(true);
}

void TTreeView::FullCollapse() {
  for (TTreeNode* Node = FItems.GetFirstNode(); Node != nullptr; Node = Node->GetNextSibling()) Node->Collapse(true);
}

bool TTreeView::CanExpand(TTreeNode* Node) {
  bool Allow = true;
  // While the handler adds children, NodesChanged and NodeTextChanged hold their reloads back. The
  // flag must come down on both ways out: left set after an exception, it would stop all later
  // reloads.
  FInExpanding = true;
  try {
    if (OnExpanding) OnExpanding(this, Node, Allow);
  } catch (...) {
    FInExpanding = false;
    throw;
  }
  FInExpanding = false;
  // A lazy node that got no children has none after all.
  if (FItems.IsLive(Node) && Node->GetCount() == 0 && Node->FHasChildren) {
    // The answer is no whatever the handler allowed. FInExpanding is off again by now, so the
    // reload goes through and the row can lose its mark for opening.
    Node->FHasChildren = false;
    NodeTextChanged(Node);
    return false;
  }
  return Allow;
}

bool TTreeView::CanCollapse(TTreeNode* Node) {
  bool Allow = true;
  if (OnCollapsing) OnCollapsing(this, Node, Allow);
  return Allow;
}

bool TTreeView::CanChange(TTreeNode* Node) {
  bool Allow = true;
  if (OnChanging) OnChanging(this, Node, Allow);
  return Allow;
}

void TTreeView::Change(TTreeNode* Node) {
  if (OnChange) OnChange(this, Node);
}

void TTreeView::ChangeTimer(TObject*) {
  // Stopped first, so that the timer fires once for each change.
  if (FChangeTimer != nullptr) FChangeTimer->SetEnabled(false);
  // Asks for the selection now instead of keeping the node that started the delay, which may have
  // been deleted since.
  Change(GetSelected());
}

// With an outline the answer comes from its selected row, without one from the last node noted.
TTreeNode* TTreeView::GetSelected() const {
  if (GetTableHandle() == nullptr) return FLastSelected;
  const int32_t Row = ObjectGetIntegerProp(GetTableHandle(), prTableSelectedIndex);
  if (Row < 0) return nullptr;
  return NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem, Row));
}

void TTreeView::SetSelected(TTreeNode* Node) {
  if (Node != nullptr && !FItems.IsLive(Node)) return;
  // Without an outline no event will follow, so the change is noted and reported here, at once and
  // without the delay. OnChanging is not asked.
  if (GetTableHandle() == nullptr) {
    if (Node == FLastSelected) return;
    FLastSelected = Node;
    Change(Node);
    return;
  }
  int32_t Row = -1;
  if (Node != nullptr) {
    // A node under a closed parent has no row to select, so its parents are opened first. For a
    // null node the row stays -1, which clears the selection.
    Node->MakeVisible();
    Row = static_cast<int32_t>(OVControlOutlineGetItemRow(GetTableHandle(), Node));
  }
  // FLastSelected is not set here; evOutlineSelectionChanged does that and reports the change.
  ObjectSetIntegerProp(GetTableHandle(), prTableSelectedIndex, Row);
}

TTreeNode* TTreeView::GetNodeAt(int32_t X, int32_t Y) const {
  if (GetTableHandle() == nullptr) return nullptr;
  // The table looks rows up by document position, so the scroll offset has to be part of the
  // point.
  const TPoint Doc = ClientToDocument(TPoint{X, Y});
  const int64_t Row = OVControlTableItemAtPos(GetTableHandle(), Doc.X, Doc.Y);
  if (Row < 0) return nullptr;
  return NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem, static_cast<int32_t>(Row)));
}

// True means that editing was asked for; OnEditing can still refuse it through evTableCanEdit.
bool TTreeView::EditNode(TTreeNode* Node) {
  if (GetTableHandle() == nullptr || FReadOnly || Node == nullptr || !FItems.IsLive(Node)) return false;
  Node->MakeVisible();
  const int64_t Row = OVControlOutlineGetItemRow(GetTableHandle(), Node);
  // If a handler refused to open a parent, the node may still have no row, and there is nothing to
  // edit.
  if (Row < 0) return false;
  OVControlTableEdit(GetTableHandle(), Row, 0);
  return true;
}

void TTreeView::SetDropTarget(TTreeNode* Node) {
  if (Node != nullptr && !FItems.IsLive(Node)) return;
  if (Node == FDropTarget) return;
  TTreeNode* Old = FDropTarget;
  // Set before the two reloads, since DrawNode compares each node with FDropTarget: the old target
  // loses its highlight and the new one gets it.
  FDropTarget = Node;
  if (Old != nullptr) NodeTextChanged(Old);
  if (Node != nullptr) NodeTextChanged(Node);
}

TTreeNode* TTreeView::GetTopItem() const {
  if (GetTableHandle() == nullptr) return nullptr;
  const TPoint Offset = GetScrollOffset();
  // The point tested lies one pixel inside the visible area, not on its edge.
  const int64_t Row = OVControlTableItemAtPos(GetTableHandle(), Offset.X + 1, Offset.Y + 1);
  if (Row < 0) return nullptr;
  return NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem, static_cast<int32_t>(Row)));
}

void TTreeView::SetTopItem(TTreeNode* Node) {
  if (GetTableHandle() == nullptr || Node == nullptr || !FItems.IsLive(Node)) return;
  Node->MakeVisible();
  const int64_t Row = OVControlOutlineGetItemRow(GetTableHandle(), Node);
  if (Row >= 0) OVControlTableScrollToTop(GetTableHandle(), Row);
}

void TTreeView::NodesChanged(TTreeNode* Parent) {
  // The level being opened is read right after OnExpanding.
  if (GetTableHandle() == nullptr || FInExpanding) return;
  OVControlOutlineReload(GetTableHandle(), Parent, 1);
}

void TTreeView::NodeTextChanged(TTreeNode* Node) {
  if (GetTableHandle() == nullptr || FInExpanding || FItems.IsUpdating()) return;
  OVControlOutlineReload(GetTableHandle(), Node, 0);
}

void TTreeView::NodeDeleting(TTreeNode* Node) {
  // Calls OnDeletion for the whole branch, children before their parent, while all of the nodes
  // still exist.
  std::function<void(TTreeNode*)> Visit = [&](TTreeNode* N) {
    for (auto& Child : N->FChildren) Visit(Child.get());
    if (OnDeletion) OnDeletion(this, N);
  };
  Visit(Node);
  // The pointer is dropped for the node itself and for anything below it, as the whole branch is
  // freed next. OnChange is not called here.
  if (FLastSelected == Node || (FLastSelected != nullptr && FLastSelected->HasAsParent(Node))) FLastSelected = nullptr;
  if (FDropTarget == Node || (FDropTarget != nullptr && FDropTarget->HasAsParent(Node))) FDropTarget = nullptr;
}

void TTreeView::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  // Selected before the inherited handling, which then finds the clicked node as the selection. A
  // click beside the nodes leaves the selection alone.
  if (Button == mbRight && FRightClickSelect)
    if (TTreeNode* Node = GetNodeAt(X, Y)) SetSelected(Node);
  TCustomTableControl::MouseDown(Button, Shift, X, Y);
}

void TTreeView::OutlineData(OVOutlineData& Data) {
  TTreeNode* Node = NodeOfItem(Data.item);
  // An item freed before the outline was told (never the case between
  // events) is answered as empty.
  if (Data.item != nullptr && Node == nullptr) return;
  // No item means the invisible top of the outline, whose children are the roots.
  const auto& Level = Node != nullptr ? Node->FChildren : FItems.FRoots;
  // Each request fills only its own field of Data; an unknown one leaves Data as it came.
  switch (Data.request) {
    case 1:
      Data.count = static_cast<int64_t>(Level.size());
      break;
    case 2:
      // The index is checked because the level may have changed since it was counted; outside the
      // range the child is null.
      Data.child = Data.index >= 0 && Data.index < static_cast<int64_t>(Level.size())
                       ? Level[static_cast<size_t>(Data.index)].get()
                       : nullptr;
      break;
    case 4:
      if (Node != nullptr) Data.text = MakeCFString(Node->FText);
      break;
    case 8:
      Data.expandable = Node != nullptr && Node->GetHasChildren() ? 1 : 0;
      break;
    default:
      break;
  }
}

// Returns whether the cell was painted here. On false TableEvent leaves the result alone and the
// outline draws the cell.
bool TTreeView::DrawNode(TTreeNode* Node, const TRect& R, bool Selected) {
  const bool DropTarget = Node == FDropTarget;
  // Without images and marks the outline draws the text by itself.
  if (FImages == nullptr && !Node->FCut && !DropTarget) return false;
  BeginTablePaint();
  TCanvas& Canvas = GetCanvas();
  // The drop target is highlighted as a selected row is, whatever the
  // outline's own selection shows: a drag passes over rows the user did
  // not select.
  const bool Highlighted = Selected || DropTarget;
  if (DropTarget) {
    Canvas.GetBrush().SetStyle(bsSolid);
    Canvas.GetBrush().SetColor(clHighlight);
    Canvas.FillRect(R);
  }
  int32_t TextX = R.Left + 2;
  if (FImages != nullptr) {
    // The selected image while selected, unless the node has none; the
    // overlay goes over whichever is drawn. A node without an image keeps
    // its text where the image would be, so that the texts of a level line
    // up. A cut node's image is drawn dimmed.
    const int32_t Image = Selected && Node->FSelectedIndex >= 0 ? Node->FSelectedIndex : Node->FImageIndex;
    if (Image >= 0)
      FImages->DrawOverlay(Canvas, TextX, R.Top + (R.Height() - FImages->GetHeight()) / 2, Image,
                           Node->FOverlayIndex, !Node->FCut);
    // Moved on for a node without an image too. With images 16 wide and R.Left at 0 the text
    // starts at 2 + 16 + 4 = 22.
    TextX += FImages->GetWidth() + 4;
  }
  // A clear brush keeps the highlight behind the text.
  Canvas.GetBrush().SetStyle(bsClear);
  // The highlight goes before the cut mark: a selected cut node has the highlight text colour, an
  // unselected one is gray.
  Canvas.GetFont().SetColor(Highlighted ? clHighlightText : Node->FCut ? clGrayText : GetFont().GetColor());
  // A name that is no UTF-8 (a file name from disk) shows as the outline
  // shows it: read as Windows-1252.
  Canvas.TextRect(Rect(TextX, R.Top, R.Right, R.Bottom), TextX, R.Top + (R.Height() - Canvas.TextHeight("Pg")) / 2,
                  IsValidUTF8(Node->FText) ? Node->FText : Windows1252ToUTF8(Node->FText));
  Canvas.GetBrush().SetStyle(bsSolid);
  EndTablePaint();
  return true;
}

void TTreeView::TableEvent(TEventData& Event) {
  // For the expanding, collapsing, selecting and edit questions a result of 1 refuses and 0
  // allows; for drawing 1 means that the cell is done. Items that are no live node leave the
  // result untouched in the outline events.
  switch (Event.EventId) {
    case evTableDraw: {
      // Cells of an outline come with their item; the background (no item)
      // is the outline's own.
      const auto& Info = *static_cast<const OVTableDrawInfo*>(Event.Data);
      TTreeNode* Node = Info.item != nullptr ? NodeOfItem(Info.item) : nullptr;
      // Only the first column holds the node's text; other cells are left to the outline.
      if (Node != nullptr && Info.column == 0 && DrawNode(Node, CGRectToRect(Info.itemRect), (Info.itemState & 1) != 0))
        Event.Result = 1;
      break;
    }
    case evOutlineData:
      if (Event.Data != nullptr) OutlineData(*static_cast<OVOutlineData*>(Event.Data));
      break;
    case evOutlineExpanding:
      if (TTreeNode* Node = NodeOfItem(Event.Data)) Event.Result = CanExpand(Node) ? 0 : 1;
      break;
    case evOutlineCollapsing:
      if (TTreeNode* Node = NodeOfItem(Event.Data)) Event.Result = CanCollapse(Node) ? 0 : 1;
      break;
    case evOutlineExpanded:
      if (TTreeNode* Node = NodeOfItem(Event.Data); Node != nullptr && OnExpanded) OnExpanded(this, Node);
      break;
    case evOutlineCollapsed:
      if (TTreeNode* Node = NodeOfItem(Event.Data); Node != nullptr && OnCollapsed) OnCollapsed(this, Node);
      break;
    case evOutlineSelecting:
      if (TTreeNode* Node = NodeOfItem(Event.Data)) Event.Result = CanChange(Node) ? 0 : 1;
      break;
    case evOutlineSelectionChanged: {
      TTreeNode* Node = GetSelected();
      // Noted on each change, so that GetSelected still has an answer when there is no outline.
      FLastSelected = Node;
      if (FChangeDelay <= 0) {
        Change(Node);
        break;
      }
      if (FChangeTimer == nullptr) {
        // Made once, at the first delayed change, and owned by the view.
        FChangeTimer = new TTimer(this);
        FChangeTimer->SetOnTimer(TNotifyEvent(this, &TTreeView::ChangeTimer));
      }
      // A new change restarts the delay.
      FChangeTimer->SetEnabled(false);
      // Read at each change, so a new FChangeDelay counts from the next selection on. With 300,
      // three quick changes give one OnChange, 300 ms after the last.
      FChangeTimer->SetInterval(static_cast<uint32_t>(FChangeDelay));
      FChangeTimer->SetEnabled(true);
      break;
    }
    case evTableCanEdit: {
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      TTreeNode* Node = Data.row >= 0 ? NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem,
                                                                        static_cast<int32_t>(Data.row)))
                                      : nullptr;
      bool Allow = Node != nullptr && !FReadOnly;
      // The handler is asked only when editing is possible at all, so it can refuse but not
      // override FReadOnly.
      if (Allow && OnEditing) OnEditing(this, Node, Allow);
      Event.Result = Allow ? 0 : 1;
      break;
    }
    case evTableSetValue: {
      const auto& Data = *static_cast<const OVTableData*>(Event.Data);
      TTreeNode* Node = Data.row >= 0 ? NodeOfItem(ObjectGetPointerProp(GetTableHandle(), prOutlineItem,
                                                                        static_cast<int32_t>(Data.row)))
                                      : nullptr;
      if (Node == nullptr) break;
      std::string S = GetCFStringText(static_cast<CFStringRef>(Data.value));
      if (OnEdited) OnEdited(this, Node, S);
      // OnEdited may have deleted the node, so it is checked again before the text is stored.
      // SetText then has the row reloaded if the text is new.
      if (FItems.IsLive(Node)) Node->SetText(S);
      break;
    }
    default:
      break;
  }
}
