/*
 * Adds press filtering to a list box, node dragging to a tree view, and sort marking and drag
 * forwarding to a list view. The list box asks a hook before a left press goes further. In the
 * tree, both event entry points first try one shared drag-start step, which records the node
 * before the drag begins; what it declines goes on to the class library. The registration at the
 * end makes the classes known by name.
 */
#include "controls/AdvCtrlsLists.h"

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVRecords.h"
#include "platform/vcl/MessagesInput.h"

// --- list box

TAdvListBox::TAdvListBox(TComponent* Owner) : TListBox(Owner) {
  TControlStyle Style = GetControlStyle();
  Style.Exclude(csOpaque);
  SetControlStyle(Style);
}

void TAdvListBox::SetDefaultColor(bool Value) {
  if (FDefaultColor == Value) return;
  FDefaultColor = Value;
  Perform(CM_COLORCHANGED);
}

void TAdvListBox::DoMouseAllow(TShiftState Shift, int32_t X, int32_t Y, bool& Allowed) {
  if (OnMouseAllow) OnMouseAllow(this, Shift, X, Y, Allowed);
}

void TAdvListBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_LBUTTONDOWN || Message.Msg == WM_LBUTTONDBLCLK) {
    TShiftState Shift = KeysToShiftState(Message.WParam);
    // The key flags in WParam carry no double-click state, so it is added for the handler.
    if (Message.Msg == WM_LBUTTONDBLCLK) Shift.Include(ssDouble);
    const TPoint P = LParamToPoint(Message.LParam);
    // Preset to true, so without a handler every press goes through.
    bool Allowed = true;
    DoMouseAllow(Shift, P.X, P.Y, Allowed);
    if (!Allowed) {
      // Answered: the window's mouse handling keeps the press from the view.
      Message.Result = 1;
      return;
    }
  }
  TListBox::WndProc(Message);
}

// --- tree view

TTreeNode* TAdvTreeView::GetDragNode() const {
  // A node deleted since the drag began is no longer live and reads as null, not as a dangling
  // pointer.
  return FDragNode != nullptr && const_cast<TAdvTreeView*>(this)->GetItems().IsLive(FDragNode) ? FDragNode : nullptr;
}

// True means the event is used up and must not be passed on. Later drag phases and a manual drag
// mode return false.
bool TAdvTreeView::DragStartEvent(TEventData& Event) {
  if (Event.EventId != evControlDrag || Event.Data == nullptr) return false;
  if (static_cast<const OVDragData*>(Event.Data)->phase != 0 || GetDragMode() != dmAutomatic) return false;
  TTreeNode* Node = nullptr;
  if (GetTableHandle() != nullptr) {
    auto* Item = static_cast<TTreeNode*>(ObjectGetPointerProp(GetTableHandle(), prOutlineDraggedItem));
    if (Item != nullptr && GetItems().IsLive(Item)) Node = Item;
  }
  // Stored before BeginDrag, so that code run by the drag's start can already ask for the node.
  FDragNode = Node;
  if (Node == nullptr) {
    Event.Result = 1;
    return true;
  }
  BeginDrag(false);
  return true;
}

void TAdvTreeView::HandleEvent(TEventData& Event) {
  if (DragStartEvent(Event)) return;
  TTreeView::HandleEvent(Event);
}

void TAdvTreeView::TableDragEvent(TEventData& Event) {
  if (DragStartEvent(Event)) return;
  // The outline is the scroll view's document: its drag positions are
  // document coordinates, the class library's handling takes client ones.
  // Without it a drag begun at the start would never move or end.
  if (Event.Data != nullptr) {
    auto& Drag = *static_cast<OVDragData*>(Event.Data);
    const TPoint Offset = GetScrollOffset();
    // Changes the event's own record, so it must happen once per event: scrolled down by 120, a
    // document y of 150 becomes 30.
    Drag.position.x -= Offset.X;
    Drag.position.y -= Offset.Y;
  }
  TTreeView::HandleEvent(Event);
}

void TAdvTreeView::DoStartDrag(TDragObject*& DragObject) {
  TTreeView::DoStartDrag(DragObject);
  FDragging = DragObject != nullptr;
}

void TAdvTreeView::DoEndDrag(TObject* Target, int32_t X, int32_t Y) {
  TTreeView::DoEndDrag(Target, X, Y);
  // Cleared last, so the class library's end handling still finds the node.
  FDragNode = nullptr;
}

// --- list view

void TAdvListView::SetSortColumn(int32_t Column, TAdvSortOrder Order) {
  if (Column < -1) Column = -1;
  if (GetViewStyle() != vsReport) {
    FSortColumn = Column;
    return;
  }
  TListColumns& Columns = GetColumns();
  const auto Exists = [&Columns](int32_t Index) { return Index >= 0 && Index < Columns.GetCount(); };
  if (Column != FSortColumn) {
    // The old column loses its mark while FSortColumn still names it; an index outside the
    // columns, such as -1, is skipped.
    if (Exists(FSortColumn)) Columns[FSortColumn]->SetSortIndicator(lsiNone);
    if (GetTableHandle() != nullptr) ObjectSetIntegerProp(GetTableHandle(), prTableHighlightedColumn, Column);
    FSortColumn = Column;
  }
  // Also reached when the column stays the same, so a new order alone updates the mark.
  if (Exists(FSortColumn)) Columns[FSortColumn]->SetSortIndicator(static_cast<TListSortIndicator>(Order));
}

void TAdvListView::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
  if (auto* ControlObject = dynamic_cast<TDragControlObject*>(Source)) Source = ControlObject->GetControl();
  // Refused unless the handler accepts.
  Accept = false;
  if (OnDragOver) OnDragOver(this, Source, X, Y, State, Accept);
}

void TAdvListView::DragDrop(TObject* Source, int32_t X, int32_t Y) {
  if (auto* ControlObject = dynamic_cast<TDragControlObject*>(Source)) Source = ControlObject->GetControl();
  if (OnDragDrop) OnDragDrop(this, Source, X, Y);
}

void TAdvListView::DoStartDrag(TDragObject*& DragObject) {
  TListView::DoStartDrag(DragObject);
  FDragging = DragObject != nullptr;
}

void TAdvListView::DoEndDrag(TObject* Target, int32_t X, int32_t Y) { TListView::DoEndDrag(Target, X, Y); }

void TAdvListView::Resize() {
  TListView::Resize();
  Invalidate();
}

void RegisterAdvCtrlsListsClasses() {
  RegisterClassInfo<TAdvListBox, TListBox>("TAdvListBox")
      .AddProperty("DefaultColor", &TAdvListBox::GetDefaultColor, &TAdvListBox::SetDefaultColor);
  RegisterClassInfo<TAdvCheckListBox, TCheckListBox>("TAdvCheckListBox");
  RegisterClassInfo<TAdvTreeView, TTreeView>("TAdvTreeView");
  RegisterClassInfo<TAdvListView, TListView>("TAdvListView");
}
