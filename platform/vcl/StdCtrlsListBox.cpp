/*
 * Wraps a native table as a control and builds a list box with its strings on top of it. The table
 * holds no strings: it asks for the count, values and drawing through events, which reach
 * TableEvent either from a table inside a scroll view or from the control's own handle. A change
 * to the strings goes to FList first, then to the owner's per-item flags in FSelected, and last to
 * a reload that an open update puts off. FSelected must keep one flag per string in the same
 * order, as the selection methods index it by item. PushSelection copies those flags to the table,
 * and the table's row events write the user's choices back.
 */
#include "platform/vcl/StdCtrlsListBox.h"

#include <algorithm>

#include "Cocoa/OVControlExport.h"
#include "Cocoa/OVTableExport.h"
#include "platform/rtl/SysUtils.h"

// --- the table control base --------------------------------------------------------

TCustomTableControl::TCustomTableControl(TComponent* Owner) : TWinControl(Owner) {
  FCanvas.SetControl(this);
  SetTabStop(true);
  SetColor(clWindow);
}

TCustomTableControl::~TCustomTableControl() {
  // The table handle goes before the control's handle (the base destructor
  // would dispose of it too late to unbind it from this object's members).
  DestroyHandle();
}

void TCustomTableControl::AttachContentHandle() {
  // Calling this again is harmless, and without a handle there is nothing to attach yet.
  if (FTable != nullptr || !HandleAllocated()) return;
  FTable = OVControlCreateFromScrollContent(GetHandle());
  // FTableIsContent decides who owns FTable, which way its events arrive and whether scrolling
  // applies.
  FTableIsContent = FTable != nullptr;
  if (FTableIsContent) {
    ObjectSetObjectProp(FTable, prReference, this);
    BindEventHandler(TEventMethod(this, &TCustomTableControl::ContentEvent), FTable);
  } else {
    // A table bound from an interface file: its events come to HandleEvent.
    FTable = GetHandle();
  }
  FFirstColumn = OVControlTableColumnCreateFromTable(FTable, 0);
  // This comes last so that an override finds the table and its first column in place.
  TableAttached();
}

// The members are cleared before the table is disposed of, so code that runs meanwhile sees no
// table. Only a content table is disposed of here, because otherwise FTable is the control's own
// handle.
void TCustomTableControl::DetachContentHandle() {
  OVHandle Table = FTable;
  const bool Content = FTableIsContent;
  if (FFirstColumn != nullptr) OVObjectDispose(FFirstColumn);
  FFirstColumn = nullptr;
  FTable = nullptr;
  FTableIsContent = false;
  if (Table == nullptr || !Content) return;
  // The back reference to this object goes first, so the table does not point to it during
  // disposal.
  ObjectSetObjectProp(Table, prReference, nullptr);
  OVObjectDispose(Table);
}

namespace {

// The test relies on the order of the event ids: a table event numbered outside these two ranges
// would not reach TableEvent.
bool StdCtrlsListBoxIsTableEvent(int32_t Id) {
  return (Id >= evTableCount && Id <= evTableEditFrame) || (Id >= evOutlineData && Id <= evOutlineSelectionChanged);
}

}  // namespace

void TCustomTableControl::HandleEvent(TEventData& Event) {
  // Only a table that is the control's own handle is served here. A content table's events come to
  // ContentEvent.
  if (!FTableIsContent && FTable != nullptr && StdCtrlsListBoxIsTableEvent(Event.EventId)) {
    TableEvent(Event);
    return;
  }
  TWinControl::HandleEvent(Event);
}

// Other events of the content table end here and are not passed to TWinControl.
void TCustomTableControl::ContentEvent(TEventData& Event) {
  if (StdCtrlsListBoxIsTableEvent(Event.EventId)) {
    TableEvent(Event);
  } else if (Event.EventId == evControlMouseActivate) {
    Event.Result = MouseActivate();
  } else if (Event.EventId == evControlDrag) {
    TableDragEvent(Event);
  }
}

TPoint TCustomTableControl::GetScrollOffset() const {
  // Without a content table the offset is zero, so ClientToDocument leaves points as they are.
  if (!FTableIsContent || !HandleAllocated()) return TPoint{0, 0};
  return TPoint{ObjectGetIntegerProp(GetHandle(), prScrollX), ObjectGetIntegerProp(GetHandle(), prScrollY)};
}

bool TCustomTableControl::GetEditing() const {
  return FTable != nullptr && ObjectGetBoolProp(FTable, prControlEditing);
}

void TCustomTableControl::SetScrollOffset(const TPoint& Offset) {
  if (!FTableIsContent || !HandleAllocated()) return;
  ObjectSetIntegerProp(GetHandle(), prScrollX, std::max(0, Offset.X));
  ObjectSetIntegerProp(GetHandle(), prScrollY, std::max(0, Offset.Y));
}

// Scrolled down by 40, a click at Y 10 in the control lies at Y 50 in the document, which is what
// table rows are measured in.
TPoint TCustomTableControl::ClientToDocument(const TPoint& P) const {
  const TPoint Offset = GetScrollOffset();
  return TPoint{P.X + Offset.X, P.Y + Offset.Y};
}

void TCustomTableControl::TableUpdate(int64_t Row, int64_t Count) {
  if (FTable != nullptr) OVControlTableUpdate(FTable, Row, Count);
}

// Each call must be matched by EndTablePaint, after an exception too, or the canvas keeps a
// context from a paint that is over. The font is copied anew because DrawCell recolours it.
void TCustomTableControl::BeginTablePaint() {
  int64_t Context = 0;
  if (FTable != nullptr) OVObjectGetProp(FTable, prControlGraphicsContext, 0, &Context, sizeof(Context));
  FCanvas.SetPaintContext(reinterpret_cast<_cairo*>(Context));
  FCanvas.GetFont().Assign(GetFont());
}

void TCustomTableControl::EndTablePaint() { FCanvas.SetPaintContext(nullptr); }

// --- the list box's strings ------------------------------------------------------------

void TListBoxStrings::Changed() {
  if (FUpdateCount > 0)
    FChangedInUpdate = true;
  else
    FOwner->ItemsChanged(-1);
}

void TListBoxStrings::EndUpdate() {
  // Only the outermost EndUpdate reloads, and only if something changed. A surplus call finds the
  // count at zero and does nothing.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FChangedInUpdate) {
    FChangedInUpdate = false;
    FOwner->ItemsChanged(-1);
  }
}

// Neither the number nor the order of items changes, so the flags stay and one row is enough to
// refresh.
void TListBoxStrings::Put(int32_t Index, const std::string& S) {
  FList.Put(Index, S);
  if (FUpdateCount > 0)
    FChangedInUpdate = true;
  else
    FOwner->ItemsChanged(Index);
}

int32_t TListBoxStrings::AddObject(const std::string& S, TObject* Obj) {
  const int32_t Before = FList.GetCount();
  const int32_t Index = FList.AddObject(S, Obj);
  // If the list added nothing, Index belongs to no new item, and inserting a flag would put
  // FSelected out of step with the strings.
  if (FList.GetCount() != Before) {
    FOwner->ItemsInserted(Index);
    Changed();
  }
  return Index;
}

void TListBoxStrings::Insert(int32_t Index, const std::string& S) {
  FList.Insert(Index, S);
  // The flags follow at once even during an update, since only the reload may wait.
  FOwner->ItemsInserted(Index);
  Changed();
}

void TListBoxStrings::Delete(int32_t Index) {
  FList.Delete(Index);
  FOwner->ItemsDeleted(Index);
  Changed();
}

void TListBoxStrings::Clear() {
  FList.Clear();
  FOwner->ItemsCleared();
  Changed();
}

void TListBoxStrings::Move(int32_t CurIndex, int32_t NewIndex) {
  if (CurIndex == NewIndex) return;
  FList.Move(CurIndex, NewIndex);
  FOwner->ItemsMoved(CurIndex, NewIndex);
  Changed();
}

void TListBoxStrings::Exchange(int32_t Index1, int32_t Index2) {
  if (Index1 == Index2) return;
  FList.Exchange(Index1, Index2);
  // Two moves exchange the per-item states as well.
  const int32_t Low = std::min(Index1, Index2);
  const int32_t High = std::max(Index1, Index2);
  // With flags A B C D E and indexes 1 and 4, the first move gives A C D E B and the second, from
  // 3 to 1, gives A E C D B. For neighbours the second move changes nothing.
  FOwner->ItemsMoved(Low, High);
  FOwner->ItemsMoved(High - 1, Low);
  Changed();
}

void TListBoxStrings::Assign(const TStringList& Source) {
  // The update joins the clearing and all additions into one reload.
  BeginUpdate();
  Clear();
  for (int32_t I = 0; I < Source.GetCount(); ++I) AddObject(Source.Get(I), Source.GetObject(I));
  EndUpdate();
}

void TListBoxStrings::SetText(std::string_view Text) {
  TStringList Lines;
  Lines.SetText(Text);
  Assign(Lines);
}

void TListBoxStrings::SetSorted(bool Value) {
  if (Value == FList.GetSorted()) return;
  // Sorting moves the strings: the per-item states start afresh.
  FList.SetSorted(Value);
  FOwner->ItemsCleared();
  // Each string gets a fresh, unselected flag so that the count matches again.
  for (int32_t I = 0; I < FList.GetCount(); ++I) FOwner->ItemsInserted(I);
  Changed();
}

// --- the list box -------------------------------------------------------------------------

TListBox::TListBox(TComponent* Owner) : TCustomTableControl(Owner), FItems(this) { SetBounds(0, 0, 121, 97); }

// The handle goes while FItems and FSelected still exist, because table events during its removal
// may use them. The base destructor would run too late for that.
TListBox::~TListBox() { DestroyHandle(); }

OVHandle TListBox::CreateNativeView(const CGRect& Bounds) { return OVControlCreateTable(0, Bounds); }

// Settings made before there was a table are applied here. The reload precedes the selection, so
// the table knows its rows before any is selected.
void TListBox::TableAttached() {
  OVHandle Table = GetTableHandle();
  ObjectSetBoolProp(Table, prTableMultiSelect, FMultiSelect);
  if (FItemHeight > 0) ObjectSetIntegerProp(Table, prTableRowHeight, FItemHeight);
  // List boxes are not edited in place.
  if (OVHandle Column = GetFirstColumnHandle()) ObjectSetBoolProp(Column, prColumnEditable, false);
  TableUpdate();
  PushSelection();
}

void TListBox::SetStyle(TListBoxStyle Value) {
  if (Value == FStyle) return;
  FStyle = Value;
  TableUpdate();
}

int32_t TListBox::GetItemHeight() const {
  // The table is asked because FItemHeight stays 0 until a height is set, and the table then uses
  // its own.
  if (GetTableHandle() != nullptr) return ObjectGetIntegerProp(GetTableHandle(), prTableRowHeight);
  return FItemHeight;
}

void TListBox::SetItemHeight(int32_t Value) {
  if (Value <= 0) return;
  FItemHeight = Value;
  if (GetTableHandle() != nullptr) ObjectSetIntegerProp(GetTableHandle(), prTableRowHeight, Value);
}

void TListBox::SetMultiSelect(bool Value) {
  if (Value == FMultiSelect) return;
  FMultiSelect = Value;
  if (!Value) {
    // One item at most stays selected: the first.
    const int32_t First = GetItemIndex();
    std::fill(FSelected.begin(), FSelected.end(), 0);
    if (First >= 0) FSelected[First] = 1;
  }
  // The table changes mode before the flags are pushed, as PushSelection already picks its way of
  // writing by the new FMultiSelect.
  if (GetTableHandle() != nullptr) ObjectSetBoolProp(GetTableHandle(), prTableMultiSelect, Value);
  PushSelection();
}

// With several items selected this is the lowest index. The search is for exactly 1, so flags must
// be 0 or 1 and nothing else.
int32_t TListBox::GetItemIndex() const {
  const auto Found = std::find(FSelected.begin(), FSelected.end(), 1);
  return Found == FSelected.end() ? -1 : static_cast<int32_t>(Found - FSelected.begin());
}

// A value out of range, such as -1, leaves nothing selected.
void TListBox::SetItemIndex(int32_t Value) {
  std::fill(FSelected.begin(), FSelected.end(), 0);
  if (Value >= 0 && Value < GetCount()) FSelected[Value] = 1;
  PushSelection();
  if (Value >= 0 && Value < GetCount() && GetTableHandle() != nullptr) {
    // The selected row is scrolled into view.
    const TRect R = ItemRect(Value);
    const TPoint Offset = GetScrollOffset();
    const int32_t Visible = GetClientHeight();
    // Scrolls no further than needed. With offset 40 and 100 visible, a row from 130 to 150 ends
    // below 140, so the offset becomes 50. A row from 20 to 40 starts too high and sets it to 20.
    if (R.Top < Offset.Y)
      SetScrollOffset(TPoint{Offset.X, R.Top});
    else if (R.Bottom > Offset.Y + Visible)
      SetScrollOffset(TPoint{Offset.X, R.Bottom - Visible});
  }
}

bool TListBox::GetSelected(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FSelected[Index] != 0;
}

void TListBox::SetSelected(int32_t Index, bool Value) {
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  // With single selection, choosing an item clears the others, while unselecting touches only the
  // item itself.
  if (!FMultiSelect && Value) std::fill(FSelected.begin(), FSelected.end(), 0);
  FSelected[Index] = Value ? 1 : 0;
  PushSelection();
}

int32_t TListBox::GetSelCount() const {
  // Single selection answers -1, even when an item is selected.
  if (!FMultiSelect) return -1;
  return static_cast<int32_t>(std::count(FSelected.begin(), FSelected.end(), 1));
}

void TListBox::ClearSelection() {
  std::fill(FSelected.begin(), FSelected.end(), 0);
  PushSelection();
}

void TListBox::SelectAll() {
  if (!FMultiSelect) return;
  std::fill(FSelected.begin(), FSelected.end(), 1);
  PushSelection();
}

void TListBox::PushSelection() {
  OVHandle Table = GetTableHandle();
  if (Table == nullptr) return;
  // While this is above zero, TableEvent does not report selection changes as the user's. It is a
  // count so that nested calls work.
  ++FProgramSelecting;
  try {
    // The memory is the truth: the view's row events while it follows
    // would write the same flags back.
    const std::vector<uint8_t> Wanted = FSelected;
    if (!FMultiSelect) {
      const int32_t Index = GetItemIndex();
      ObjectSetIntegerProp(Table, prTableSelectedIndex, Index);
    } else {
      // Only rows that differ are written, which spares the table needless selection changes.
      for (int32_t I = 0; I < static_cast<int32_t>(Wanted.size()); ++I)
        if (ObjectGetBoolProp(Table, prTableRowSelected, I) != (Wanted[I] != 0))
          ObjectSetBoolProp(Table, prTableRowSelected, Wanted[I] != 0, I);
    }
    // Row events may have altered flags on the way, for instance when the table unselects one row
    // to select another, so the wanted state is put back.
    FSelected = Wanted;
  } catch (...) {
    // Without this step a failed push would silence SelectionChanged for good.
    --FProgramSelecting;
    throw;
  }
  --FProgramSelecting;
}

int32_t TListBox::GetTopIndex() const {
  if (GetTableHandle() == nullptr) return 0;
  const TPoint Offset = GetScrollOffset();
  // The point tested lies one unit inside the visible corner, clear of the edge between two rows.
  // If no row is there, the answer is 0.
  const int64_t Row = OVControlTableItemAtPos(GetTableHandle(), Offset.X + 1, Offset.Y + 1);
  return Row < 0 ? 0 : static_cast<int32_t>(Row);
}

void TListBox::SetTopIndex(int32_t Value) {
  if (GetTableHandle() == nullptr || Value < 0 || Value >= GetCount()) return;
  const TRect R = ItemRect(Value);
  // Row rectangles are in document coordinates, so a row's top can serve directly as the scroll
  // offset.
  SetScrollOffset(TPoint{GetScrollOffset().X, R.Top});
}

int32_t TListBox::ItemAtPos(const TPoint& P, bool Existing) const {
  int64_t Row = -1;
  if (GetTableHandle() != nullptr && PtInRectangle(GetClientRect(), P)) {
    const TPoint Doc = ClientToDocument(P);
    Row = OVControlTableItemAtPos(GetTableHandle(), Doc.X, Doc.Y);
  }
  if (Row >= 0 && Row < GetCount()) return static_cast<int32_t>(Row);
  // For a point outside the items, Existing gives -1. Otherwise the answer is the count, which is
  // the index for appending.
  return Existing ? -1 : GetCount();
}

// The rectangle is relative to the document, not to the visible area. No table or a bad index
// gives an empty one.
TRect TListBox::ItemRect(int32_t Index) const {
  if (GetTableHandle() == nullptr || Index < 0 || Index >= GetCount()) return TRect{};
  return ObjectGetRectProp(GetTableHandle(), prTableRowRect, Index);
}

void TListBox::ItemsInserted(int32_t Index) {
  // A new item starts unselected, and the limits keep the position inside the vector or at its
  // end.
  FSelected.insert(FSelected.begin() + std::clamp<int32_t>(Index, 0, static_cast<int32_t>(FSelected.size())), 0);
}

void TListBox::ItemsDeleted(int32_t Index) {
  if (Index >= 0 && Index < static_cast<int32_t>(FSelected.size())) FSelected.erase(FSelected.begin() + Index);
}

// To is the place after the item has been taken out: flags 1 0 0 moved from 0 to 2 become 0 0 1.
void TListBox::ItemsMoved(int32_t From, int32_t To) {
  if (From < 0 || To < 0 || From >= static_cast<int32_t>(FSelected.size()) || To >= static_cast<int32_t>(FSelected.size()))
    return;
  const uint8_t Flag = FSelected[From];
  FSelected.erase(FSelected.begin() + From);
  FSelected.insert(FSelected.begin() + To, Flag);
}

void TListBox::ItemsCleared() { FSelected.clear(); }

void TListBox::ItemsChanged(int32_t Row) {
  if (Row >= 0) {
    // One row's new text leaves the selection alone, so nothing is pushed.
    TableUpdate(Row, 1);
    return;
  }
  // A reload asks the count and every row again; the selection is the
  // list's own.
  TableUpdate();
  PushSelection();
}

void TListBox::WndProc(TMessage& Message) {
  if (Message.Msg == WM_ERASEBKGND) {
    WMEraseBkgnd(Message);
    return;
  }
  TCustomTableControl::WndProc(Message);
}

void TListBox::WMEraseBkgnd(TMessage& Message) {
  // TableEvent sends the canvas handle in WParam, and it is turned back into the canvas here. On
  // an early return Result is left as it came, so the background is not claimed as painted.
  auto* Canvas = static_cast<TCanvas*>(TCanvas::FindCanvas(reinterpret_cast<const void*>(Message.WParam)));
  if (Canvas == nullptr || GetTableHandle() == nullptr) return;
  TRect Clip;
  if (!Canvas->GetClipRect(Clip)) return;
  OVControlTableDrawBackground(GetTableHandle(), RectToCGRect(Clip));
  Message.Result = 1;
}

void TListBox::DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas& Canvas = GetCanvas();
  // A handler replaces the default drawing entirely, including the fill.
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  Canvas.FillRect(Rect);
  if (Index >= 0 && Index < GetCount()) Canvas.TextOut(Rect.Left + 2, Rect.Top, FItems[Index]);
}

bool TListBox::DrawCell(int32_t Row, const TRect& Rect, TOwnerDrawState State) {
  // False tells TableEvent that the row was not drawn here, and Event.Result is then left alone.
  if (!IsOwnerDrawn()) return false;
  TCanvas& Canvas = GetCanvas();
  // The selected colours first, as the handler expects them.
  if (State.Contains(odSelected)) {
    Canvas.GetBrush().SetColor(clHighlight);
    Canvas.GetFont().SetColor(clHighlightText);
  } else {
    // The plain colours must be set as well, or the brush would keep the highlight from a selected
    // row drawn before.
    Canvas.GetBrush().SetColor(GetColor());
    Canvas.GetFont().SetColor(GetFont().GetColor());
  }
  DrawItem(Row, Rect, State);
  return true;
}

void TListBox::TableEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evTableCount:
      *static_cast<int64_t*>(Event.Data) = GetCount();
      break;
    case evTableGetValue: {
      auto& Data = *static_cast<OVTableData*>(Event.Data);
      // During an update the table may still ask by its old count, so a row that no longer exists
      // gets no value.
      if (Data.row >= 0 && Data.row < GetCount()) Data.value = MakeCFString(FItems[static_cast<int32_t>(Data.row)]);
      break;
    }
    case evTableRowChanged: {
      const auto& Change = *static_cast<const OVTableRowChange*>(Event.Data);
      // This also runs while PushSelection is at work, which restores its own copy afterwards. Any
      // nonzero state is stored as 1, the value GetItemIndex and GetSelCount look for.
      if (Change.row >= 0 && Change.row < static_cast<int64_t>(FSelected.size()))
        FSelected[static_cast<size_t>(Change.row)] = Change.selected != 0 ? 1 : 0;
      break;
    }
    case evTableSelectionChanged:
      if (FProgramSelecting == 0) SelectionChanged();
      break;
    case evTableDraw: {
      const auto& Info = *static_cast<const OVTableDrawInfo*>(Event.Data);
      const TRect R = CGRectToRect(Info.itemRect);
      BeginTablePaint();
      try {
        if (Info.row < 0) {
          // The background: the erase request, whose answer tells the table
          // whether its own background is skipped.
          GetCanvas().IntersectClipRect(R);
          // The request passes through WndProc to WMEraseBkgnd, with the clip limited to the area
          // the table asked for.
          Event.Result = static_cast<int32_t>(Perform(WM_ERASEBKGND, reinterpret_cast<WPARAM>(GetCanvas().GetHandle()), 0));
          GetCanvas().ResetClip();
        } else if (Info.row < GetCount()) {
          TOwnerDrawState State;
          // Bit 1 marks a selected row and bit 16 a focused one, so a state of 17 is both.
          if ((Info.itemState & 1) != 0) State.Include(odSelected);
          if ((Info.itemState & 16) != 0) State.Include(odFocused);
          if (!GetEnabled()) State.Include(odDisabled);
          if (DrawCell(static_cast<int32_t>(Info.row), R, State)) Event.Result = 1;
        }
      } catch (...) {
        // The exception may come while the background clip is still set, so the clip is reset
        // before the context is given up.
        GetCanvas().ResetClip();
        EndTablePaint();
        throw;
      }
      EndTablePaint();
      break;
    }
    case evTableCanEdit:
      Event.Result = 1;
      break;
    default:
      break;
  }
}
