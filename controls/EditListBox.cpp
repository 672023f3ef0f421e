/*
 * Extends the list box with a gutter of buttons per row, in-place editing of the current row, drag
 * and drop with an insertion mark, and its own row drawing. Mouse messages enter WndProc, which
 * offers them to the press, release and move handlers; the press records what was hit, and a later
 * release or move turns that record into a selection, an edit or a drag. Button states are not
 * stored here but fetched and set through events. Delayed editing and automatic scrolling share
 * one timer among the lists, so at most one such action is pending.
 */
#include "controls/EditListBox.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "controls/AdvButtons.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/TypInfo.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/MessagesInput.h"

namespace {

// Design pixels of the layout (ScaleDpiValue leaves them as they are here).
constexpr int32_t EditListButtonSize = 18;
// An 18 pixel button plus a gap of 2: button 0 covers x 3 to 20, button 1 covers 23 to 40.
constexpr int32_t EditListButtonStep = 20;
constexpr int32_t EditListButtonLeft = 3;
constexpr int32_t EditListTextIndent = 6;
constexpr int32_t EditListScrollZone = 6;
constexpr uint32_t EditListScrollInterval = 250;

// The one pending action of all edit list boxes, and the list it serves.
TTimer* EditListTimerObject = nullptr;
// Lets a list find out whether the pending action is its own before it frees the timer. Set and
// cleared together with the timer object.
TEditListBox* EditListTimerList = nullptr;

void EditListFreeTimer() {
  EditListTimerList = nullptr;
  // The global is cleared before the deletion starts, so code running meanwhile finds no
  // half-destroyed timer. With no timer pending this does nothing.
  delete std::exchange(EditListTimerObject, nullptr);
}

int32_t EditListDragThreshold() { return Screen != nullptr ? Screen->GetDragThreshold() : 5; }

}  // namespace

bool IsCenterPart(TEditListPart Part) { return Part == lpCenterTop || Part == lpCenterBottom; }

// Folds the parts to the two edges of a row: lpCenterTop gives lpTop, while lpCenterBottom and
// also lpAuto give lpBottom.
TEditListPart EdgePart(TEditListPart Part) { return (Part == lpTop || Part == lpCenterTop) ? lpTop : lpBottom; }

TTimer* EditListTimer() { return EditListTimerObject; }

// --- construction -------------------------------------------------------------------

TEditListBox::TEditListBox(TComponent* Owner)
    : TAdvListBox(Owner), FItemBitmap(std::make_unique<TBitmap>()), FDisabledBitmap(std::make_unique<TBitmap>()) {
  SetStyle(lbOwnerDrawFixed);
  // The base setter is used because the default height must not count as one that was set
  // explicitly; ChangeScale tells the two apart by FItemHeightSet.
  TAdvListBox::SetItemHeight(ScaleDpiValue(24, this));
  FItemHeightSet = false;
  // The list owns the editor as its component, but the editor gets a parent only in SetParent.
  FEditor = new TAdvEdit(this);
  FEditor->SetVisible(false);
}

TEditListBox::~TEditListBox() {
  // The callback and the timer both hold a pointer to this list and would call into a destroyed
  // object. The timer is freed only when it serves this list, so another list's pending action
  // survives.
  CancelTimerCallback(TNotifyEvent(this, &TEditListBox::HoverTick));
  if (EditListTimerList == this) EditListFreeTimer();
}

void TEditListBox::SetParent(TWinControl* Value) {
  TAdvListBox::SetParent(Value);
  // The editor lies over the list as a sibling: the list's view is a
  // table's scroll view, which holds no child views. It follows the list to
  // a new parent.
  if (FEditor == nullptr || GetComponentState().Contains(csDesigning)) return;
  // An open edit is dropped without storing its text, since the editor is about to leave the
  // parent in which it was placed.
  if (FEditing) CancelEdit();
  FEditor->SetVisible(false);
  FEditor->SetParent(Value);
  if (Value != nullptr) {
    FEditor->SetDoubleBuffered(true);
    FEditor->OnKeyDown = TKeyEvent(this, &TEditListBox::EditorKeyDown);
    FEditor->OnChange = TNotifyEvent(this, &TEditListBox::EditorChange);
    FEditor->OnExit = TNotifyEvent(this, &TEditListBox::EditorExit);
  }
}

void TEditListBox::Notification(TComponent* Component, TOperation Operation) {
  TAdvListBox::Notification(Component, Operation);
  if (Operation != opRemove) return;
  // The image list is not owned and may be destroyed first. The pointer is cleared before the
  // repaint is requested, so the buttons are then drawn without images.
  if (Component == FImages) {
    FImages = nullptr;
    InvalidateButtons(-1);
  }
  if (Component == FEditor) FEditor = nullptr;
}

// --- properties ---------------------------------------------------------------------

void TEditListBox::SetButtonBevels(bool Value) {
  if (Value == FButtonBevels) return;
  FButtonBevels = Value;
  if (!Value) {
    // Without bevels HoverUpdate returns at once and would no longer cancel the callback or clear
    // the hot button, so both are dropped here.
    CancelTimerCallback(TNotifyEvent(this, &TEditListBox::HoverTick));
    FHotItem = FHotButton = -1;
  }
  InvalidateButtons(-1);
}

void TEditListBox::SetButtonCount(int32_t Value) {
  Value = std::max(Value, 0);
  if (Value == FButtonCount) return;
  FButtonCount = Value;
  // Only in the designer does the gutter follow the button count: 2 buttons give 3 + 20 x 2 + 2 =
  // 45. At run time the gutter keeps its width, and ButtonAt finds no button at or beyond its
  // edge.
  if (GetComponentState().Contains(csDesigning))
    FGutter = EditListButtonLeft + EditListButtonStep * Value + 2;
  InvalidateButtons(-1);
}

void TEditListBox::SetGutter(int32_t Value) {
  if (Value == FGutter) return;
  FGutter = Value;
  Invalidate();
}

void TEditListBox::SetGutterBevel(bool Value) {
  if (Value == FGutterBevel) return;
  FGutterBevel = Value;
  Invalidate();
}

void TEditListBox::SetImages(TImageList* Value) {
  if (Value == FImages) return;
  // The notification is withdrawn from the old list and requested from the new one, so that
  // Notification can clear FImages when the list in use is destroyed.
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (FImages != nullptr) FImages->FreeNotification(this);
  InvalidateButtons(-1);
}

// A height of 0 or less from the base class is replaced by 24, which keeps the divisions by the
// row height defined.
int32_t TEditListBox::GetItemHeight() const {
  const int32_t Height = TAdvListBox::GetItemHeight();
  return Height > 0 ? Height : 24;
}

void TEditListBox::SetItemHeight(int32_t Value) {
  TAdvListBox::SetItemHeight(Value);
  // Marks the height as chosen, so that ChangeScale scales it even while the form is loading.
  FItemHeightSet = true;
}

void TEditListBox::SetItemSeparators(bool Value) {
  if (Value == FItemSeparators) return;
  FItemSeparators = Value;
  Invalidate();
}

void TEditListBox::SetMargin(int32_t Value) {
  if (Value == FMargin) return;
  FMargin = Value;
  // The gutter and its buttons do not depend on the margin, so only the area to their right is
  // repainted.
  InvalidateRect(Rect(FGutter, 0, GetClientWidth(), GetClientHeight()));
}

int32_t TEditListBox::GetTopIndex() const {
  if (GetTableHandle() != nullptr) return TAdvListBox::GetTopIndex();
  // Without a table the list keeps its own top index. It is clamped on reading because rows may
  // have been removed since it was set; an empty list gives 0.
  return std::clamp(FOwnTopIndex, 0, std::max(GetCount() - 1, 0));
}

void TEditListBox::SetTopIndex(int32_t Value) {
  if (GetTableHandle() != nullptr) {
    TAdvListBox::SetTopIndex(Value);
  } else if (Value >= 0 && Value < GetCount()) {
    // An index outside the rows is ignored here, not clamped.
    FOwnTopIndex = Value;
    Invalidate();
  }
}

void TEditListBox::ChangeScale(int32_t M, int32_t D) {
  if (D == 0) return;
  // While loading, only an explicitly set height is scaled; the default one already went through
  // ScaleDpiValue in the constructor. The base setter leaves FItemHeightSet as it is. At M / D = 3
  // / 2 a height of 24 becomes 36.
  if (FItemHeightSet || !GetComponentState().Contains(csLoading))
    TAdvListBox::SetItemHeight(MulDiv(GetItemHeight(), M, D));
  FGutter = MulDiv(FGutter, M, D);
  Invalidate();
}

// --- geometry -----------------------------------------------------------------------

TRect TEditListBox::ItemClientRect(int32_t Item) const {
  // The table reports row rectangles in document coordinates, so the scroll offset is taken off to
  // get client coordinates.
  if (GetTableHandle() != nullptr) {
    const TRect R = ItemRect(Item);
    const TPoint Offset = GetScrollOffset();
    return Rect(0, R.Top - Offset.Y, GetClientWidth(), R.Bottom - Offset.Y);
  }
  // Rows above the top index get a negative top. With top index 3 and height 24, item 5 starts at
  // (5 - 3) x 24 = 48. Item is not checked against the count.
  const int32_t Top = (Item - GetTopIndex()) * GetItemHeight();
  return Rect(0, Top, GetClientWidth(), Top + GetItemHeight());
}

int32_t TEditListBox::ItemAt(const TPoint& P) const {
  if (GetTableHandle() != nullptr) return ItemAtPos(P, true);
  // Only points inside the client area count. With top index 3 and height 24, y = 50 falls on item
  // 3 + 50 / 24 = 5; the blank space below the last row gives -1.
  if (!PtInRectangle(GetClientRect(), P) || GetItemHeight() <= 0) return -1;
  const int32_t Item = GetTopIndex() + P.Y / GetItemHeight();
  return Item < GetCount() ? Item : -1;
}

int32_t TEditListBox::ButtonAt(const TPoint& P, int32_t Item) const {
  if (P.X >= FGutter || Item < 0) return -1;
  const TRect R = ItemClientRect(Item);
  // Centres the button in its row as DrawItem does: at height 24 it takes y 3 to 20 of the row.
  // The two must agree, or clicks would miss the drawn buttons. The gap between two buttons
  // belongs to neither.
  const int32_t Top = R.Top + (GetItemHeight() - EditListButtonSize) / 2;
  for (int32_t B = 0; B < FButtonCount; ++B) {
    const int32_t Left = EditListButtonLeft + EditListButtonStep * B;
    if (PtInRectangle(Rect(Left, Top, Left + EditListButtonSize, Top + EditListButtonSize), P)) return B;
  }
  return -1;
}

void TEditListBox::DropPoint(const TPoint& P, int32_t& Item, TEditListPart& Part) const {
  // At height 24 a quarter is 6: offsets 0 to 5 are lpTop, 6 to 11 lpCenterTop, 12 to 17
  // lpCenterBottom and 18 to 23 lpBottom. When the height does not divide by four, the remainder
  // goes to lpCenterBottom.
  const int32_t Quarter = GetItemHeight() / 4;
  Item = ItemAt(P);
  // Over no item the part is not a matter of quarters: after the end.
  Part = lpBottom;
  if (Item >= 0) {
    const TRect R = ItemClientRect(Item);
    if (P.Y < R.Top + Quarter)
      Part = lpTop;
    else if (P.Y < R.Top + 2 * Quarter)
      Part = lpCenterTop;
    else if (P.Y < R.Bottom - Quarter)
      Part = lpCenterBottom;
    else
      Part = lpBottom;
  } else if (P.Y < Quarter && GetCount() > 0) {
    // A point above the rows means before the first one, unlike a point below them, which keeps
    // Item at -1.
    Item = 0;
    Part = lpTop;
  }
}

int32_t TEditListBox::GetItemMargin(int32_t Item) {
  // The handler starts from the common margin and may replace it. The result is the row's whole
  // margin, not an addition to FMargin.
  int32_t Result = FMargin;
  if (OnGetItemMargin) OnGetItemMargin(this, Item, Result);
  return Result;
}

void TEditListBox::InvalidateRow(int32_t Item, int32_t Left, int32_t Right) {
  // A negative item stands for the full client height, which is how the setters repaint a whole
  // strip at once.
  if (Item < 0) {
    InvalidateRect(Rect(Left, 0, Right, GetClientHeight()));
    return;
  }
  const TRect R = ItemClientRect(Item);
  InvalidateRect(Rect(Left, R.Top, Right, R.Bottom));
}

void TEditListBox::InvalidateMargin(int32_t Item) { InvalidateRow(Item, FGutter, FGutter + FMargin); }

void TEditListBox::InvalidateButtons(int32_t Item) {
  // DrawItem copies the button bitmap to x = 2. For two buttons the bitmap ends at 42 and this
  // strip at 3 + 40 + 1 = 44, so it covers the bitmap.
  InvalidateRow(Item, 2, EditListButtonLeft + EditListButtonStep * FButtonCount + 1);
}

void TEditListBox::DropMarkInvalidate() {
  if (FDropTarget < 0) return;
  // A target equal to the count means after the last row, whose bottom then carries the mark. In
  // an empty list this gives -1 and nothing is repainted.
  const int32_t Item = std::min(FDropTarget, GetCount() - 1);
  if (Item < 0) return;
  // The mark may sit on the row's bottom or on the top of the next one.
  InvalidateRow(Item, FGutter, GetClientWidth());
  if (Item + 1 < GetCount()) InvalidateRow(Item + 1, FGutter, GetClientWidth());
  if (Item > 0) InvalidateRow(Item - 1, FGutter, GetClientWidth());
}

void TEditListBox::SetDropTarget(int32_t Value) {
  if (Value == FDropTarget) return;
  // Called on both sides of the assignment: the first call repaints the rows of the old mark,
  // which can only be found from the old value, the second those of the new mark.
  DropMarkInvalidate();
  FDropTarget = Value;
  DropMarkInvalidate();
}

void TEditListBox::SetDropPart(TEditListPart Value) {
  if (Value == FDropPart) return;
  DropMarkInvalidate();
  FDropPart = Value;
  DropMarkInvalidate();
}

// --- buttons ------------------------------------------------------------------------

void TEditListBox::DoButtonGet(int32_t Item, int32_t Button, int32_t& ImageIndex, bool& Enabled) {
  ImageIndex = -1;
  Enabled = true;
  // The handler with three states takes precedence over the simple one. Reduced to a bool, each
  // state other than lbsUnchecked counts as enabled.
  if (OnAdvancedButtonGet) {
    TEditListButtonState State = lbsChecked;
    OnAdvancedButtonGet(this, Item, Button, ImageIndex, State);
    Enabled = State != lbsUnchecked;
  } else if (OnButtonGet) {
    OnButtonGet(this, Item, Button, ImageIndex, Enabled);
  }
}

void TEditListBox::GetButtonState(int32_t Item, int32_t Button, int32_t& ImageIndex, TEditListButtonState& State) {
  ImageIndex = -1;
  State = lbsChecked;
  if (OnAdvancedButtonGet) {
    OnAdvancedButtonGet(this, Item, Button, ImageIndex, State);
    return;
  }
  // The simple handler knows only on and off, so an in-between state can come only from the
  // advanced one.
  bool Enabled = true;
  DoButtonGet(Item, Button, ImageIndex, Enabled);
  State = Enabled ? lbsChecked : lbsUnchecked;
}

void TEditListBox::DoButtonSet(int32_t Item, int32_t Button, bool Enabled) {
  // Only the owner learns of the new state; the list keeps none, and the next DoButtonGet asks for
  // it again.
  if (OnButtonSet) OnButtonSet(this, Item, Button, Enabled);
}

void TEditListBox::DoButtonBeginUpdate() {
  if (OnButtonBeginUpdate) OnButtonBeginUpdate(this);
}

void TEditListBox::DoButtonEndUpdate() {
  if (OnButtonEndUpdate) OnButtonEndUpdate(this);
}

void TEditListBox::DoButtonDraw(int32_t Item, int32_t Button, TCanvas& Canvas, const TRect& ItemRect,
                                const TRect& ButtonRect, bool& DefaultDraw) {
  if (OnButtonDraw) OnButtonDraw(this, Item, Button, Canvas, ItemRect, ButtonRect, DefaultDraw);
}

void TEditListBox::DoButtonClick(int32_t Item, int32_t Button, TShiftState Shift) {
  bool Handled = false;
  if (OnButtonClick) OnButtonClick(this, Item, Button, Shift, Handled);
  // A handler that reports the click as handled replaces both the toggle and the solo logic.
  if (Handled) return;
  int32_t ImageIndex = -1;
  bool Enabled = true;
  if (!Shift.Contains(ssShift)) {
    DoButtonGet(Item, Button, ImageIndex, Enabled);
    DoButtonSet(Item, Button, !Enabled);
    return;
  }
  // The owner is told of the begin and the end of the group of changes, and the end also comes
  // when a handler throws.
  DoButtonBeginUpdate();
  try {
    // Solo: on for this item and off for every other one.
    DoButtonGet(Item, Button, ImageIndex, Enabled);
    // Solo stays true only if the clicked row is on and the others are off, so a second Shift
    // click undoes the first. With rows 0 to 2 and only row 1 on, Shift click on row 1 turns all
    // three on; in any other state it leaves only row 1 on.
    bool Solo = Enabled;
    for (int32_t I = 0; Solo && I < GetCount(); ++I) {
      if (I == Item) continue;
      DoButtonGet(I, Button, ImageIndex, Enabled);
      if (Enabled) Solo = false;
    }
    for (int32_t I = 0; I < GetCount(); ++I) DoButtonSet(I, Button, Solo || I == Item);
  } catch (...) {
    DoButtonEndUpdate();
    throw;
  }
  DoButtonEndUpdate();
}

// --- mouse --------------------------------------------------------------------------

void TEditListBox::DoMouseAllow(TShiftState Shift, int32_t X, int32_t Y, bool& Allowed) {
  TAdvListBox::DoMouseAllow(Shift, X, Y, Allowed);
}

void TEditListBox::TakeFocus() {
  TCustomForm* Form = GetParentForm(this);
  // The focus is requested only when the form already has its window and the list can take it.
  if (CanFocus() && Form != nullptr && Form->GetWindowHandle() != nullptr) SetFocus();
}

// Returns true when the press is dealt with here and must not reach the base class. The fields set
// here are read by the later move, release and drag, so they are reset first and nothing is
// carried over from an earlier press.
bool TEditListBox::LeftPress(TShiftState Shift, const TPoint& P) {
  FPressed = false;
  FEditOnRelease = false;
  FDeferredSelect = false;
  FPressedItem = -1;
  FPressedButton = -1;
  // A press during an edit only closes it; neither the selection nor a button reacts to this
  // press.
  if (FEditing) {
    EndEdit();
    return true;
  }
  const int32_t Item = ItemAt(P);
  // Without a current row, or off the rows, the base class takes the press. FPressed stays false,
  // so no button click and no drag comes from it.
  if (GetItemIndex() == -1 || Item < 0) return false;
  FPressedItem = Item;
  FPressed = true;
  // The press's own place, not the pointer's now: a program busy with the
  // press (the selection it changed) reads it when the pointer has moved
  // on, and the drag's moves would then seem to start where they end.
  FPressPoint = ClientToScreen(P);
  if (P.X < FGutter) {
    const int32_t Button = ButtonAt(P, Item);
    if (Button == -1) return false;
    // Kept after the click because a drag that follows sweeps this button's state over other rows
    // instead of moving the item.
    FPressedButton = Button;
    DoButtonClick(Item, Button, Shift);
    return true;
  }
  if (Shift.Contains(ssShift) || Shift.Contains(ssCtrl)) return false;
  const bool OnlySelected = Item == GetItemIndex() && !(GetMultiSelect() && GetSelCount() > 1);
  // A click starts an edit only on the row that already was the sole selected one in a focused
  // list; the click that first selects a row or focuses the list does not.
  FEditOnRelease = ListHasFocus() && OnlySelected;
  if (GetMultiSelect() && GetSelected(Item)) {
    // The selection stays as it is until the release, so that the selected
    // group can be dragged.
    FDeferredSelect = true;
    // The flag itself is passed, so a refusal also cancels the selection change that was put off
    // until the release.
    DoMouseAllow(Shift, P.X, P.Y, FDeferredSelect);
    // The base class does not see this press, so the list takes the focus itself.
    TakeFocus();
    return true;
  }
  return false;
}

bool TEditListBox::LeftRelease(const TPoint& P) {
  const TPoint Cursor = ClientToScreen(P);
  const int32_t Threshold = EditListDragThreshold();
  const bool Moved =
      std::abs(Cursor.X - FPressPoint.X) > Threshold || std::abs(Cursor.Y - FPressPoint.Y) > Threshold;
  // Only a click that stayed within the drag threshold, with no action pending, leads to an edit.
  if (!FEditing && FEditOnRelease && !Moved && EditListTimerObject == nullptr) {
    FEditOnRelease = false;
    // The edit waits for the double-click time, so that the second press of a double click can
    // still cancel it by freeing the timer.
    StartListTimer(GetDoubleClickTime(), &TEditListBox::EditTick);
    return false;
  }
  // Makes up for the selection change the press left out. With rows 2 to 4 selected, a click on
  // row 3 leaves only row 3 selected. A release off the rows keeps the group.
  if (FDeferredSelect && !FEditing) {
    FDeferredSelect = false;
    const int32_t Item = ItemAt(P);
    if (Item < 0) return true;
    // Compared first, so that Click is reported only when the selection or the current row really
    // changes.
    bool Changed = GetItemIndex() != Item;
    for (int32_t I = 0; I < GetCount(); ++I)
      if (GetSelected(I) != (I == Item)) Changed = true;
    if (Changed) {
      GetItems().BeginUpdate();
      try {
        for (int32_t I = 0; I < GetCount(); ++I) SetSelected(I, I == Item);
        SetItemIndex(Item);
      } catch (...) {
        GetItems().EndUpdate();
        throw;
      }
      GetItems().EndUpdate();
      Click();
    }
    return true;
  }
  FEditOnRelease = false;
  return false;
}

void TEditListBox::RightRelease(TShiftState Shift, const TPoint& P) {
  // WndProc does not pass this message on when a menu is set, so the mouse-up event is raised from
  // here.
  MouseUp(mbRight, Shift, P.X, P.Y);
  auto* Menu = dynamic_cast<TPopupMenu*>(GetPopupMenu());
  if (Menu == nullptr) return;
  const int32_t Item = ItemAt(P);
  // The row under the pointer becomes current before the menu opens, so its commands find the
  // right row. In a multi-select list a click inside the selected group keeps the group, while one
  // outside replaces it.
  if (Item >= 0 && Item != GetItemIndex()) {
    if (GetMultiSelect()) {
      if (!GetSelected(Item)) ClearSelection();
      SetItemIndex(Item);
      SetSelected(Item, true);
    } else {
      SetItemIndex(Item);
    }
    Click();
  }
  // This local hides the global Screen object within the function.
  const TPoint Screen = ClientToScreen(P);
  Menu->SetPopupComponent(this);
  Menu->Popup(Screen.X, Screen.Y);
}

void TEditListBox::MoveAfterPress(TShiftState Shift, const TPoint& P) {
  if (Shift.Contains(ssLeft)) {
    if (!FPressed) return;
    const TPoint Cursor = ClientToScreen(P);
    const int32_t Threshold = EditListDragThreshold();
    // Both distances must be within the threshold to wait: with a threshold of 5, a move of 5
    // pixels does nothing and one of 6 on either axis starts the drag.
    if (std::abs(Cursor.X - FPressPoint.X) <= Threshold && std::abs(Cursor.Y - FPressPoint.Y) <= Threshold) return;
    // Cleared before the drag starts, so that further moves of the same press do not start another
    // one.
    FPressed = false;
    FDeferredSelect = false;
    // A sweep from a button moves no item and therefore keeps the normal cursor.
    SetDragCursor(FPressedButton == -1 ? crDrag : crDefault);
    if (GetMouseCapture()) SetMouseCapture(false);
    DragBeginAt(this, true, -1, Cursor);
    return;
  }
  if (!Shift.Contains(ssRight)) HoverUpdate(P);
}

void TEditListBox::WndProc(TMessage& Message) {
  const auto Point = [&Message] { return LParamToPoint(Message.LParam); };
  const auto Shift = [&Message] { return KeysToShiftState(Message.WParam); };
  switch (Message.Msg) {
    case WM_LBUTTONDOWN:
      if (LeftPress(Shift(), Point())) {
        // Taken here: the view keeps its selection.
        Message.Result = 1;
        return;
      }
      TAdvListBox::WndProc(Message);
      if (Message.Result == 1) {
        // DoMouseAllow refused the press.
        FPressed = FEditOnRelease = FDeferredSelect = false;
      }
      return;
    case WM_LBUTTONDBLCLK:
      // A double click cancels a pending edit (or scroll).
      EditListFreeTimer();
      TAdvListBox::WndProc(Message);
      return;
    case WM_LBUTTONUP:
      if (LeftRelease(Point())) {
        // The base class does not get this release, so the mouse capture is given up here.
        if (GetMouseCapture()) SetMouseCapture(false);
        return;
      }
      TAdvListBox::WndProc(Message);
      return;
    case WM_RBUTTONUP:
      if (GetPopupMenu() != nullptr) {
        RightRelease(Shift(), Point());
        return;
      }
      TAdvListBox::WndProc(Message);
      return;
    case WM_MOUSEMOVE:
      // The base class goes first; afterwards the move may start a drag or change the hot button.
      TAdvListBox::WndProc(Message);
      MoveAfterPress(Shift(), Point());
      return;
    case WM_MOUSEWHEEL:
      TAdvListBox::WndProc(Message);
      // Raised after the base class has handled the wheel, so the handler reads the resulting
      // scroll position.
      if (OnScroll) OnScroll(this);
      return;
    case CM_EXIT:
      // While editing, the focus leaves the list for its own editor (which
      // the framework reports before the editor is known as focused); the
      // editor's own exit ends the edit. Otherwise nothing is being edited.
      if (FEditing && (FEditor == nullptr || !FEditor->GetVisible())) EndEdit();
      TAdvListBox::WndProc(Message);
      return;
    default:
      TAdvListBox::WndProc(Message);
  }
}

// Answers only control drag events that carry data in phase 0, with Result 1, and reports them as
// consumed; other events go on to the base class. Both event entries below ask it first, because
// such a drag may arrive through the control or through its table.
bool TEditListBox::RefusePlatformDrag(TEventData& Event) {
  if (Event.EventId != evControlDrag || Event.Data == nullptr) return false;
  if (static_cast<const OVDragData*>(Event.Data)->phase != 0) return false;
  Event.Result = 1;
  return true;
}

void TEditListBox::HandleEvent(TEventData& Event) {
  if (!RefusePlatformDrag(Event)) TAdvListBox::HandleEvent(Event);
}

void TEditListBox::TableDragEvent(TEventData& Event) {
  if (!RefusePlatformDrag(Event)) TAdvListBox::TableDragEvent(Event);
}

void TEditListBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  TAdvListBox::KeyDown(Key, Shift);
  // Key is passed by reference, so when the inherited step changes it, no edit starts. Return is
  // then cleared so that it is not processed further.
  if (Key != VK_RETURN) return;
  BeginEdit();
  Key = 0;
}

void TEditListBox::Resize() {
  TAdvListBox::Resize();
  Invalidate();
}

// --- hover --------------------------------------------------------------------------

void TEditListBox::HoverUpdate(const TPoint& P) {
  if (!FButtonBevels) return;
  int32_t Item = ItemAt(P);
  const int32_t Button = ButtonAt(P, Item);
  // A row counts as hot only together with one of its buttons, so both values are -1 or neither
  // is.
  if (Button == -1) Item = -1;
  if (Item == FHotItem && Button == FHotButton) return;
  const int32_t OldItem = FHotItem;
  const bool WasHot = FHotButton != -1;
  FHotItem = Item;
  FHotButton = Button;
  if (OldItem >= 0) InvalidateButtons(OldItem);
  if (Item >= 0) InvalidateButtons(Item);
  // The callback runs while any button is hot. Moving from one button straight to another leaves
  // it running, hence the check of the former state.
  if (Button != -1 && !WasHot)
    SetTimerCallback(TNotifyEvent(this, &TEditListBox::HoverTick));
  else if (Button == -1)
    CancelTimerCallback(TNotifyEvent(this, &TEditListBox::HoverTick));
}

void TEditListBox::HoverTick(TObject*) {
  // Reads the pointer's position instead of waiting for a message, because the list gets no mouse
  // moves once the pointer is outside it and the button would stay hot.
  const TPoint P = ScreenToClient(AdvCursorPos());
  if (!PtInRectangle(GetClientRect(), P) || !IsShowing()) {
    // Handed over or left: the list lets go of its hot button.
    const int32_t OldItem = FHotItem;
    FHotItem = FHotButton = -1;
    if (OldItem >= 0) InvalidateButtons(OldItem);
    CancelTimerCallback(TNotifyEvent(this, &TEditListBox::HoverTick));
    return;
  }
  HoverUpdate(P);
}

// --- the list timer -----------------------------------------------------------------

void TEditListBox::StartListTimer(uint32_t Interval, void (TEditListBox::*Tick)(TObject*)) {
  // Replaces whatever action was pending, including one of another list.
  EditListFreeTimer();
  // Held by a smart pointer until it is set up, so a failure frees the timer and leaves both
  // globals empty.
  auto Timer = std::make_unique<TTimer>(nullptr);
  Timer->SetInterval(Interval);
  Timer->SetOnTimer(TNotifyEvent(this, Tick));
  EditListTimerObject = Timer.release();
  EditListTimerList = this;
}

void TEditListBox::EditTick(TObject*) {
  // The timer would repeat, so it is freed on its first tick, and before BeginEdit runs the
  // owner's handlers.
  EditListFreeTimer();
  BeginEdit();
}

void TEditListBox::ScrollTick(TObject*) {
  const TPoint P = ScreenToClient(AdvCursorPos());
  // Counts whole visible rows. With 20 rows and 10 visible, scrolling down stops at top index 10.
  // Once the pointer has left the edge zone or the end is reached, the timer frees itself.
  const int32_t Rows = GetItemHeight() > 0 ? GetClientHeight() / GetItemHeight() : 0;
  if (P.Y <= EditListScrollZone && GetTopIndex() > 0) {
    SetTopIndex(GetTopIndex() - 1);
  } else if (P.Y >= GetClientHeight() - EditListScrollZone && GetTopIndex() < GetCount() - Rows) {
    SetTopIndex(GetTopIndex() + 1);
  } else {
    EditListFreeTimer();
  }
}

void TEditListBox::AutoScroll(const TPoint& P) {
  // A running timer is left alone; restarting it on each drag move would keep putting off its
  // tick.
  if (EditListTimerObject != nullptr) return;
  const int32_t Rows = GetItemHeight() > 0 ? GetClientHeight() / GetItemHeight() : 0;
  // These conditions match those in ScrollTick; if they differed, the timer could start only to
  // end on its first tick.
  const bool Up = P.Y <= EditListScrollZone && GetTopIndex() > 0;
  const bool Down = P.Y >= GetClientHeight() - EditListScrollZone && GetTopIndex() < GetCount() - Rows;
  if (Up || Down) StartListTimer(EditListScrollInterval, &TEditListBox::ScrollTick);
}

// --- drag and drop ------------------------------------------------------------------

bool TEditListBox::OwnDrag() const { return FOwnDrag; }

// In a drag from another control the pressed row is a leftover of an earlier press, so -1 is given
// instead.
int32_t TEditListBox::DragPressedItem() const { return OwnDrag() ? FPressedItem : -1; }

void TEditListBox::DragOver(TObject* Source, int32_t X, int32_t Y, TDragState State, bool& Accept) {
  int32_t Item = -1;
  TEditListPart Part = lpBottom;
  DropPoint(Point(X, Y), Item, Part);
  // A drag from elsewhere or of a row shows an insertion mark; a drag that began on one of the
  // list's own buttons takes the other branch.
  if (!OwnDrag() || FPressedButton == -1) {
    if (OnAdvancedDrag) {
      OnAdvancedDrag(this, Source, Item, Part, false, Accept);
    } else {
      TAdvListBox::DragOver(Source, X, Y, State, Accept);
      // The inherited handler knows no parts, so the side is worked out from the direction of the
      // drag.
      Part = lpAuto;
    }
    if (Part == lpAuto) {
      const int32_t Pressed = DragPressedItem();
      // Dragging down drops after the row, dragging up before it: from row 2 onto 5 gives
      // lpBottom, from 5 onto 2 gives lpTop. A drag from another control gives lpTop.
      Part = (Pressed == -1 || Pressed > Item) ? lpTop : lpBottom;
    }
    if (Accept && (State == dsDragEnter || State == dsDragMove)) {
      // Past the last row the target is the count, which the mark drawing takes as after the end.
      SetDropTarget(Item == -1 ? GetCount() : Item);
      SetDropPart(Part);
    } else {
      SetDropTarget(-1);
    }
  } else if (State != dsDragLeave && Item >= 0 && FPressedItem >= 0) {
    // Sweeping over rows copies the pressed button's state onto them.
    int32_t ImageIndex = -1;
    bool Enabled = true;
    // The press has already switched the button, so it is the new state that gets copied.
    DoButtonGet(FPressedItem, FPressedButton, ImageIndex, Enabled);
    DoButtonBeginUpdate();
    try {
      // The whole range from the pressed row is set on each move, so rows the pointer jumped over
      // are not left out: pressed on 2 and now over 6 sets rows 2 to 6.
      for (int32_t I = std::min(FPressedItem, Item); I <= std::max(FPressedItem, Item); ++I)
        DoButtonSet(I, FPressedButton, Enabled);
    } catch (...) {
      DoButtonEndUpdate();
      throw;
    }
    DoButtonEndUpdate();
  }
  if (State != dsDragLeave) AutoScroll(Point(X, Y));
}

void TEditListBox::DragDrop(TObject* Source, int32_t X, int32_t Y) {
  SetDropTarget(-1);
  // A sweep has done its work during the moves, so there is nothing left to drop.
  if (OwnDrag() && FPressedButton != -1) return;
  if (OnAdvancedDrag) {
    int32_t Item = -1;
    TEditListPart Part = lpBottom;
    DropPoint(Point(X, Y), Item, Part);
    bool Accept = true;
    // The same event serves both steps: the true before Accept marks the drop, where DragOver
    // passes false. The returned Accept is not used here.
    OnAdvancedDrag(this, Source, Item, Part, true, Accept);
    return;
  }
  TAdvListBox::DragDrop(Source, X, Y);
}

void TEditListBox::DoStartDrag(TDragObject*& DragObject) {
  // Only the list's own drags start here; the class library clears its
  // status before the drop, so the list remembers it until the drag's end.
  FOwnDrag = true;
  TAdvListBox::DoStartDrag(DragObject);
  // A drag object supplied by the inherited step is kept; otherwise the list provides its own.
  if (DragObject == nullptr) DragObject = new TEditListDragObject(this);
}

void TEditListBox::DoEndDrag(TObject* Target, int32_t X, int32_t Y) {
  SetDropTarget(-1);
  // Ends automatic scrolling, but leaves a pending action of another list alone.
  if (EditListTimerList == this) EditListFreeTimer();
  // Cleared before the inherited step, so a handler run from there already gets -1 from
  // DragPressedItem.
  FOwnDrag = false;
  FPressedButton = -1;
  TAdvListBox::DoEndDrag(Target, X, Y);
}

// --- in-place editing ---------------------------------------------------------------

void TEditListBox::SizeEditor() {
  if (FEditor == nullptr) return;
  // The editor is a sibling of the list, so its position is in the parent's coordinates and the
  // list's left is taken off.
  const int32_t Left = FEditor->GetLeft() - GetLeft();
  // With text 100 wide, Left 50 and a client width of 200 the width is min(124, 148) = 124. The
  // minimum of 48 wins even where the list is too narrow for it.
  const int32_t Width =
      std::max(48, std::min(GetCanvas().TextWidth(FEditor->GetText()) + 24, GetClientWidth() - Left - 2));
  FEditor->SetWidth(Width);
}

void TEditListBox::BeginEdit() {
  const int32_t Item = GetItemIndex();
  if (FEditing || FEditor == nullptr || Item < 0 || Item >= GetCount()) return;
  std::string S = GetItems()[Item];
  bool AllowEdit = true;
  // The handler may change the text the editor opens with, or refuse the edit.
  if (OnEditing) OnEditing(this, S, AllowEdit);
  if (!AllowEdit) return;
  const int32_t Left = GetItemMargin(Item) + FGutter + 4;
  // Centres the editor in its row: item 5 at top index 3, height 24 and an editor 20 high give 48
  // + 2 = 50, to which the list's own top is added.
  const int32_t Top = GetItemHeight() * (Item - GetTopIndex()) + (GetItemHeight() - FEditor->GetHeight()) / 2;
  FEditor->SetBounds(GetLeft() + Left, GetTop() + Top, FEditor->GetWidth(), FEditor->GetHeight());
  FEditor->SetTextQuiet(S);
  // Called directly because EditorChange sizes the editor only once FEditing is set.
  SizeEditor();
  FEditing = true;
  // Shown before the focus moves: the list's CM_EXIT ends an edit whose editor is not visible, so
  // the opposite order would close it at once.
  FEditor->SetVisible(true);
  TCustomForm* Form = GetParentForm(this);
  if (FEditor->CanFocus() && Form != nullptr && Form->GetWindowHandle() != nullptr) FEditor->SetFocus();
  FEditor->SelectAll();
}

void TEditListBox::EndEdit() {
  // An emptied editor stores nothing, and the row keeps its old text.
  if (FEditing && FEditor != nullptr && !FEditor->GetText().empty()) {
    // The row is read before OnEdited and checked against the count after it, as the handler may
    // remove rows. The handler may also change the text before it is stored.
    const int32_t Item = GetItemIndex();
    std::string S = FEditor->GetText();
    if (OnEdited) OnEdited(this, S);
    if (Item >= 0 && Item < GetCount()) {
      GetItems().Put(Item, S);
      SetItemIndex(Item);
      SetSelected(Item, true);
    }
  }
  CancelEdit();
}

void TEditListBox::CancelEdit() {
  if (!FEditing) return;
  // Cleared before the editor is hidden: hiding can take its focus and run EditorExit, whose
  // EndEdit must then find no edit to store.
  FEditing = false;
  if (FEditor != nullptr) FEditor->SetVisible(false);
  TakeFocus();
}

void TEditListBox::EditorKeyDown(TObject*, uint16_t& Key, TShiftState) {
  if (Key == VK_RETURN || Key == VK_TAB) {
    // The key is consumed before the edit ends, so Tab does not also move the focus and Return is
    // not handled twice.
    Key = 0;
    EndEdit();
  } else if (Key == VK_ESCAPE) {
    Key = 0;
    CancelEdit();
  }
}

void TEditListBox::EditorChange(TObject*) {
  if (FEditing) SizeEditor();
}

// Moving the focus elsewhere stores the text, just as Return does; after a cancel there is nothing
// left to end.
void TEditListBox::EditorExit(TObject*) { EndEdit(); }

// --- drawing ------------------------------------------------------------------------

// The class library's two-colour dot pattern: button shadow on every other
// pixel of button face.
void TEditListBox::PaintDotted(TCanvas& Canvas, const TRect& R) {
  Canvas.FillRect(R, clBtnFace);
  // Each second line starts one pixel later: the first line has dots at offsets 0, 2, 4, the next
  // at 1, 3, 5. The pattern counts from the corner of R, not from the canvas origin.
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
    for (int32_t X = R.Left + ((Y - R.Top) & 1); X < R.Right; X += 2)
      Canvas.FillRect(Rect(X, Y, X + 1, Y + 1), clBtnShadow);
}

void TEditListBox::DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  TCanvas& Canvas = GetCanvas();
  // Selected rows other than the current one get a colour mixed with the window colour, which sets
  // the current row apart.
  if (State.Contains(odSelected) && Index != GetItemIndex())
    Canvas.GetBrush().SetColor(MixColors(Canvas.GetBrush().GetColor(), clWindow, 200));
  // The row's colour is put back before each step below, since the previous step or an owner's
  // handler may have changed the brush.
  const TColor Brush = Canvas.GetBrush().GetColor();
  bool DrawSeparator = FItemSeparators;
  if (OnDrawSeparator) OnDrawSeparator(this, Index, DrawSeparator);
  const int32_t Margin = GetItemMargin(Index);
  DrawItem(Index, Rect, DrawSeparator);
  Canvas.GetBrush().SetColor(Brush);
  DrawMargin(Index, Margin, Rect, State);
  Canvas.GetBrush().SetColor(Brush);
  DrawText(Index, Margin, Rect, State, DrawSeparator);
  Canvas.GetBrush().SetColor(Brush);
  // Drawn last, because DrawText fills the whole text area and would cover the mark.
  DrawDropMark(Index, Rect);
}

void TEditListBox::DrawItem(int32_t Index, const TRect& R, bool DrawSeparator) {
  TCanvas& Canvas = GetCanvas();
  // The bitmaps take the canvas's backing scale before they are sized, so that the buttons are
  // drawn at its resolution.
  FItemBitmap->SetScaleFactor(Canvas.GetBackingScaleFactor());
  FDisabledBitmap->SetScaleFactor(Canvas.GetBackingScaleFactor());
  const int32_t Height = GetItemHeight();
  if (FButtonCount > 0) {
    // With a separator the bitmap is one pixel shorter, leaving the row's bottom line free for the
    // dots.
    FItemBitmap->SetSize(EditListButtonStep * FButtonCount, Height - (DrawSeparator ? 1 : 0));
    TCanvas& Item = FItemBitmap->GetCanvas();
    Item.FillRect(::Rect(0, 0, FItemBitmap->GetWidth(), FItemBitmap->GetHeight()), clBtnFace);
    const TRect ItemRect = R;
    for (int32_t B = 0; B < FButtonCount; ++B) {
      // In bitmap coordinates: copied to x = 2 below, button B starts at 2 + 20 x B + 1 = 3 + 20 x
      // B, where ButtonAt looks for it. The handler gets ButtonRect in these coordinates but
      // ItemRect in those of the list.
      const int32_t Left = EditListButtonStep * B + 1;
      const int32_t Top = (Height - EditListButtonSize) / 2;
      TRect Button = ::Rect(Left, Top, Left + EditListButtonSize, Top + EditListButtonSize);
      int32_t ImageIndex = -1;
      TEditListButtonState State = lbsChecked;
      GetButtonState(Index, B, ImageIndex, State);
      bool DefaultDraw = true;
      DoButtonDraw(Index, B, Item, ItemRect, Button, DefaultDraw);
      if (!DefaultDraw) continue;
      if (FButtonBevels && State != lbsUnchecked) {
        // A sunken one-pixel bevel (the same look when hot or pressed).
        Item.FillRect(::Rect(Button.Left, Button.Top, Button.Right, Button.Top + 1), clBtnShadow);
        Item.FillRect(::Rect(Button.Left, Button.Top, Button.Left + 1, Button.Bottom), clBtnShadow);
        Item.FillRect(::Rect(Button.Left, Button.Bottom - 1, Button.Right, Button.Bottom), clBtnHighlight);
        Item.FillRect(::Rect(Button.Right - 1, Button.Top, Button.Right, Button.Bottom), clBtnHighlight);
      }
      // One pixel inside the bevel on each side, which leaves 16 of the 18 pixels for the image.
      Button = ::Rect(Button.Left + 1, Button.Top + 1, Button.Right - 1, Button.Bottom - 1);
      if (FImages == nullptr || ImageIndex < 0 || ImageIndex >= FImages->GetCount()) continue;
      if (State == lbsChecked) {
        FImages->Draw(Item, Button.Left, Button.Top, ImageIndex, true);
      } else {
        // An image in any state other than checked is drawn on a button-face background first and
        // then transferred with the disabled look.
        FDisabledBitmap->SetSize(16, 16);
        FDisabledBitmap->GetCanvas().FillRect(::Rect(0, 0, 16, 16), clBtnFace);
        FImages->Draw(FDisabledBitmap->GetCanvas(), 0, 0, ImageIndex, true);
        DrawDisabledImage(Item, *FDisabledBitmap, Button.Left, Button.Top, false);
      }
    }
    Canvas.Draw(2, R.Top, *FItemBitmap);
  }
  if (DrawSeparator) {
    PaintDotted(Canvas, ::Rect(0, R.Bottom - 1, FGutter - 2, R.Bottom));
  } else if (FGutter > 2) {
    Canvas.FillRect(::Rect(0, R.Bottom - 1, FGutter - 2, R.Bottom), clBtnFace);
  }
}

void TEditListBox::DrawMargin(int32_t Index, int32_t Margin, const TRect& R, TOwnerDrawState State) {
  if (FMargin < 1) return;
  const TRect Strip = Rect(FGutter, R.Top, FGutter + Margin, R.Bottom);
  // A handler has to paint the whole strip itself; without one the strip takes the row's brush.
  if (OnDrawMargin)
    OnDrawMargin(this, Index, Strip, State);
  else
    GetCanvas().FillRect(Strip);
}

void TEditListBox::DrawText(int32_t Index, int32_t Margin, const TRect& R, TOwnerDrawState State,
                            bool DrawSeparator) {
  TCanvas& Canvas = GetCanvas();
  bool DefaultDraw = true;
  if (OnDrawText) OnDrawText(this, Index, R, State, DefaultDraw);
  if (DefaultDraw && Index >= 0 && Index < GetCount()) {
    const TRect Clip = Rect(FGutter + Margin, R.Top, R.Right, R.Bottom);
    // The row's brush (the selection's colour) under the whole text area,
    // not only under the text's cells.
    Canvas.FillRect(Clip);
    // The height of "Pg", with a capital and a descender, puts each row's text on the same line
    // whatever letters it has.
    const int32_t Y = R.Top + (R.Height() - Canvas.TextHeight("Pg")) / 2;
    Canvas.TextRect(Clip, FGutter + Margin + EditListTextIndent, Y, GetItems()[Index]);
  }
  if (DrawSeparator) {
    // The separator follows the indent of the row below: with FMargin 4 and a next margin of 20 it
    // starts 16 pixels right of the gutter. It is drawn even when a handler drew the text.
    const int32_t X = Index + 1 < GetCount() ? FGutter + (GetItemMargin(Index + 1) - FMargin) : FGutter;
    PaintDotted(Canvas, Rect(X, R.Bottom - 1, R.Right, R.Bottom));
  }
}

void TEditListBox::DrawDropMark(int32_t Index, const TRect& R) {
  if (FDropTarget == -1) return;
  const int32_t Count = GetCount();
  // Before a row means at the bottom of the row above: target 3 with lpTop marks row 2, and a
  // target equal to the count marks the last row. Target 0 has no row above and is marked itself.
  const int32_t MarkItem =
      (FDropTarget == Count || (FDropTarget > 0 && FDropPart == lpTop)) ? FDropTarget - 1 : FDropTarget;
  if (Index != MarkItem) return;
  int32_t X = FGutter;
  if (FDropTarget < Count) {
    int32_t M = GetItemMargin(FDropTarget);
    // Between two rows the mark starts at the deeper indent of the two.
    if (FDropPart == lpBottom && FDropTarget + 1 < Count) M = std::max(M, GetItemMargin(FDropTarget + 1));
    X += std::max(0, M - FMargin);
  }
  TCanvas& Canvas = GetCanvas();
  if (IsCenterPart(FDropPart)) {
    DrawFrameBands(Canvas, Rect(X, R.Top, R.Right, R.Bottom), 2, false);
  } else if (FDropPart == lpTop && MarkItem == FDropTarget) {
    Canvas.FillRect(Rect(X, R.Top, R.Right, R.Top + 2), clBlack);
  } else {
    Canvas.FillRect(Rect(X, R.Bottom - 2, R.Right, R.Bottom), clBlack);
  }
}

void TEditListBox::DrawGutter() {
  TCanvas& Canvas = GetCanvas();
  const int32_t Height = GetClientHeight();
  // With a gutter of 45, columns 0 to 42 are button face, 43 is the bevel, 44 the shadow line, and
  // the window colour starts at 45. A disabled list skips this, but the background handler still
  // runs.
  if (FGutter > 0 && GetEnabled()) {
    Canvas.FillRect(Rect(0, 0, FGutter - 2, Height), clBtnFace);
    Canvas.FillRect(Rect(FGutter - 2, 0, FGutter - 1, Height), FGutterBevel ? clBtnHighlight : clBtnFace);
    Canvas.FillRect(Rect(FGutter - 1, 0, FGutter, Height), clBtnShadow);
    Canvas.FillRect(Rect(FGutter, 0, GetClientWidth(), Height), clWindow);
  }
  if (OnDrawBackground) OnDrawBackground(this);
}

void TEditListBox::WMEraseBkgnd(TMessage& Message) {
  // An empty list has no rows to cover its background, so the text area is filled here in the
  // list's own colour. Result is set only if a canvas was found for the handle.
  if (GetCount() == 0) {
    auto* Canvas = static_cast<TCanvas*>(TCanvas::FindCanvas(reinterpret_cast<const void*>(Message.WParam)));
    if (Canvas != nullptr) {
      Canvas->FillRect(Rect(FGutter, 0, GetClientWidth(), GetClientHeight()), GetColor());
      Message.Result = 1;
    }
  } else {
    TAdvListBox::WMEraseBkgnd(Message);
  }
  // Painted after the background, which would otherwise cover the gutter.
  if (FGutter > 0 || OnDrawBackground) DrawGutter();
}

// --- module -------------------------------------------------------------------------

void RegisterEditListBoxClasses() {
  // The properties are registered with the public setters, so an item height read from a form
  // definition passes through SetItemHeight and is marked as explicit, which ChangeScale relies on
  // during loading.
  RegisterClassInfo<TEditListBox, TAdvListBox>("TEditListBox")
      .AddProperty("ButtonBevels", &TEditListBox::GetButtonBevels, &TEditListBox::SetButtonBevels)
      .AddProperty("ButtonCount", &TEditListBox::GetButtonCount, &TEditListBox::SetButtonCount)
      .AddProperty("Gutter", &TEditListBox::GetGutter, &TEditListBox::SetGutter)
      .AddProperty("GutterBevel", &TEditListBox::GetGutterBevel, &TEditListBox::SetGutterBevel)
      .AddProperty("Images", &TEditListBox::GetImages, &TEditListBox::SetImages)
      .AddProperty("ItemHeight", &TEditListBox::GetItemHeight, &TEditListBox::SetItemHeight)
      .AddProperty("ItemSeparators", &TEditListBox::GetItemSeparators, &TEditListBox::SetItemSeparators)
      .AddProperty("Margin", &TEditListBox::GetMargin, &TEditListBox::SetMargin);
}
