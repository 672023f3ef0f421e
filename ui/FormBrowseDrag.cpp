// Drag and drop in the browser: the drag objects of the list and the tree,
// the drop targets (the paste rules) and the drop itself. Drags run through
// the class library's drag objects; the browser never speaks to the
// platform's drag.

#include "ui/FormBrowse.h"

#include <memory>

#include "controls/AdvCtrlsLists.h"
#include "general/GenFileTypes.h"
#include "general/windowing/CommonUtilsWindows.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "ui/FormBrowseActions.h"
#include "ui/UiBrowseClasses.h"

namespace {

constexpr int32_t BrowseDragScrollStep = 16;

}  // namespace

TCursor TBrowseDragObject::GetDragCursor(bool Accepted, int32_t /*X*/, int32_t /*Y*/) {
  TControl* Target = GetDragStatus().Target;
  const bool OverBrowser = Target != nullptr && dynamic_cast<TBrowseForm*>(GetParentForm(Target)) != nullptr;
  return BrowseDragCursor(Accepted, IsControlKeyDown(), OverBrowser, FAlwaysCopy);
}

// --- starting ---------------------------------------------------------------------------

void TBrowseForm::ListStartDrag(TObject* /*Sender*/, TDragObject*& DragObject) {
  auto Object = std::make_unique<TBrowseDragObject>(List);
  if (FListStyle == lsFolder) {
    Object->SetSourcePath(WithoutTrailingSlash(FLocation));
    // The first typed row sets the common type, a row of another type
    // clears it for good; folders leave it alone.
    bool TypeSet = false;
    const TFileType* Common = nullptr;
    for (int32_t Row : SelectedRows()) {
      const TVirtualListItem* Item = FListModel->GetItem(Row);
      Object->GetNames().Add(Item->Caption);
      if (Item->FileType == nullptr) continue;
      if (!TypeSet) {
        Common = Item->FileType;
        TypeSet = true;
      } else if (Item->FileType != Common) {
        Common = nullptr;
      }
    }
    Object->SetFileType(Common);
  } else if (EntryListing()) {
    Object->SetSourcePath(FCurrentFileName);
    for (int32_t Row : SelectedRows()) Object->GetNames().Add(RowIdentifier(Row));
    Object->SetEntries(true);
    Object->SetFileType(FCurrentFileType);
    Object->SetAlwaysCopy(FCurrentFileType != nullptr &&
                          (FCurrentFileType->Id == fiFractal || FCurrentFileType->Id == fiMapPalette));
  }
  DragObject = Object.release();
}

void TBrowseForm::TreeStartDrag(TObject* /*Sender*/, TDragObject*& DragObject) {
  auto Object = std::make_unique<TBrowseDragObject>(Tree);
  TTreeNode* Node = Tree->GetDragNode() != nullptr ? Tree->GetDragNode() : Tree->GetSelected();
  // An empty object is accepted nowhere: its empty name list fails every
  // paste rule.
  if (Node != nullptr && Node->GetParent() != nullptr && IsEditableKind(Node->GetImageIndex())) {
    Object->SetSourcePath(WithoutTrailingSlash(NodePath(Node->GetParent())));
    Object->GetNames().Add(Node->GetText());
    Object->SetFileType(IsFolderKind(Node->GetImageIndex()) ? nullptr : BrowseFileTypeOfName(Node->GetText()));
  }
  DragObject = Object.release();
}

// --- over the list and the tree ----------------------------------------------------------

TBrowseDragObject* TBrowseForm::BrowseDragSource(TObject* Source) {
  if (auto* Object = dynamic_cast<TBrowseDragObject*>(Source)) return Object;
  // The list hands the source control rather than its drag object.
  if (auto* Object = dynamic_cast<TBrowseDragObject*>(GetDragStatus().Object)) return Object;
  // While the drop runs the drag status is cleared already: the object
  // seen last over this window, if it came from that control.
  return Source != nullptr && Source == FDropSourceControl ? FDropSource : nullptr;
}

void TBrowseForm::RememberDropSource(TBrowseDragObject* Object, TDragState State) {
  if (Object == nullptr || State == dsDragLeave) {
    FDropSource = nullptr;
    FDropSourceControl = nullptr;
  } else {
    FDropSource = Object;
    FDropSourceControl = Object->GetControl();
  }
}

void TBrowseForm::SetDropHighlight(int32_t Row) {
  if (Row == FDropHighlightIndex) return;
  if (List != nullptr && FDropHighlightIndex >= 0) List->SetItemState(FDropHighlightIndex, isDropHilited, false);
  if (List != nullptr && Row >= 0) List->SetItemState(Row, isDropHilited, true);
  FDropHighlightIndex = Row;
}

void TBrowseForm::SetDropNode(TTreeNode* Node) {
  if (Node == FDropNode) return;
  if (FDropNode != nullptr) FDropNode->SetDropTarget(false);
  if (Node != nullptr) Node->SetDropTarget(true);
  FDropNode = Node;
}

void TBrowseForm::ListDragOver(TObject* /*Sender*/, TObject* Source, int32_t X, int32_t Y, TDragState State,
                               bool& Accept) {
  TBrowseDragObject* Object = BrowseDragSource(Source);
  RememberDropSource(Object, State);
  TListItem* At = List->GetItemAt(X, Y);
  const int32_t Row = At != nullptr ? At->GetIndex() : -1;
  Accept = Object != nullptr && GetListPasteTarget(Object->GetSourcePath(), &Object->GetNames(), Object->GetEntries(),
                                                   IsControlDown(), Object->GetFileType(), Row, FDropTargetPath);
  SetDropHighlight(Row >= 0 && Accept && State != dsDragLeave ? Row : -1);
  if (State == dsDragEnter || State == dsDragLeave) DragScroll(State);
}

void TBrowseForm::TreeDragOver(TObject* /*Sender*/, TObject* Source, int32_t X, int32_t Y, TDragState State,
                               bool& Accept) {
  TBrowseDragObject* Object = BrowseDragSource(Source);
  RememberDropSource(Object, State);
  TTreeNode* Node = Tree->GetNodeAt(X, Y);
  Accept = Node != nullptr && Object != nullptr &&
           GetTreePasteTarget(Object->GetSourcePath(), &Object->GetNames(), Object->GetEntries(), IsControlDown(),
                              Object->GetFileType(), Node, FDropTargetPath);
  SetDropNode(Node != nullptr && Accept && State != dsDragLeave ? Node : nullptr);
  if (State == dsDragEnter || State == dsDragLeave) DragScroll(State);
}

void TBrowseForm::ListDragDrop(TObject* /*Sender*/, TObject* Source, int32_t /*X*/, int32_t /*Y*/) {
  TBrowseDragObject* Object = BrowseDragSource(Source);
  const bool Copy = IsControlDown();
  SetDropHighlight(-1);
  SetDropNode(nullptr);
  RememberDropSource(nullptr, dsDragLeave);
  DragScroll(dsDragLeave);
  if (Object != nullptr) DropItems(Object, FDropTargetPath, Copy);
}

void TBrowseForm::DropItems(TBrowseDragObject* Source, const std::string& Target, bool Copy) {
  DropBrowseItems(Source->GetSourcePath(), Source->GetNames(), Source->GetEntries(), Source->GetAlwaysCopy(), Target,
                  Copy);
}

// --- scrolling while dragging --------------------------------------------------------------

void TBrowseForm::DragScroll(TDragState State) {
  if (ScrollTimer != nullptr) {
    if (State == dsDragEnter) ScrollTimer->SetEnabled(true);
    if (State == dsDragLeave) ScrollTimer->SetEnabled(false);
  }
  if (State == dsDragLeave) return;
  // The platform's controls scroll by themselves too and may ignore this.
  // The list scrolls by points, the tree by one node.
  const TPoint Mouse = GetCursorPosition();
  if (List != nullptr && List->HandleAllocated()) {
    const TPoint P = List->ScreenToClient(Mouse);
    if (const int32_t Direction = BrowseDragScrollDirection(P.X, P.Y, List->GetWidth(), List->GetHeight())) {
      TPoint Offset = List->GetScrollOffset();
      Offset.Y = std::max(0, Offset.Y + Direction * BrowseDragScrollStep);
      List->SetScrollOffset(Offset);
    }
  }
  if (Tree != nullptr && Tree->HandleAllocated()) {
    const TPoint P = Tree->ScreenToClient(Mouse);
    const int32_t Direction = BrowseDragScrollDirection(P.X, P.Y, Tree->GetWidth(), Tree->GetHeight());
    if (TTreeNode* Top = Direction != 0 ? Tree->GetTopItem() : nullptr) {
      TTreeNode* Next = Direction < 0 ? Top->GetPrevVisible() : Top->GetNextVisible();
      if (Next != nullptr) Tree->SetTopItem(Next);
    }
  }
}

void TBrowseForm::ScrollTimerTimer(TObject* /*Sender*/) { DragScroll(dsDragMove); }

bool TBrowseForm::IsControlDown() const { return IsControlKeyDown(); }
