/*
 * Keeps a check and an enabled flag for each list item and draws the box beside the item's text.
 * FStates runs parallel to the items, so the Items... overrides must repeat every insertion,
 * deletion, move and clearing at the same index. Mouse and keyboard meet in ToggleCheck, which
 * asks OnClickingCheck first and raises OnClickCheck afterwards. SetChecked changes the same flag
 * without raising either event.
 */
#include "platform/vcl/CheckLst.h"

#include <algorithm>

#include "platform/rtl/SysUtils.h"

TCheckListBox::TCheckListBox(TComponent* Owner) : TListBox(Owner) {}

const TCheckListBox::TCheckState& TCheckListBox::StateAt(int32_t Index) const {
  // The range comes from the item count but the access goes to FStates, so this relies on both
  // having the same length.
  if (Index < 0 || Index >= GetCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FStates[static_cast<size_t>(Index)];
}

bool TCheckListBox::GetChecked(int32_t Index) const { return StateAt(Index).Checked; }

void TCheckListBox::SetChecked(int32_t Index, bool Value) {
  // Called only for its range check, which throws before FStates is indexed.
  StateAt(Index);
  if (FStates[Index].Checked == Value) return;
  FStates[Index].Checked = Value;
  ItemsChanged(Index);
}

bool TCheckListBox::GetItemEnabled(int32_t Index) const { return StateAt(Index).Enabled; }

void TCheckListBox::SetItemEnabled(int32_t Index, bool Value) {
  StateAt(Index);
  if (FStates[Index].Enabled == Value) return;
  FStates[Index].Enabled = Value;
  ItemsChanged(Index);
}

void TCheckListBox::ItemsInserted(int32_t Index) {
  TListBox::ItemsInserted(Index);
  // A new item starts unchecked and enabled. The index is clamped: with three states, 5 inserts at
  // the end and -1 at the front.
  FStates.insert(FStates.begin() + std::clamp<int32_t>(Index, 0, static_cast<int32_t>(FStates.size())), TCheckState{});
}

void TCheckListBox::ItemsDeleted(int32_t Index) {
  TListBox::ItemsDeleted(Index);
  if (Index >= 0 && Index < static_cast<int32_t>(FStates.size())) FStates.erase(FStates.begin() + Index);
}

void TCheckListBox::ItemsMoved(int32_t From, int32_t To) {
  TListBox::ItemsMoved(From, To);
  const auto Size = static_cast<int32_t>(FStates.size());
  if (From < 0 || To < 0 || From >= Size || To >= Size) return;
  const TCheckState State = FStates[From];
  FStates.erase(FStates.begin() + From);
  // To is the position after the removal: moving A from 0 to 2 in A B C D leaves B C D, then gives
  // B C A D.
  FStates.insert(FStates.begin() + To, State);
}

void TCheckListBox::ItemsCleared() {
  TListBox::ItemsCleared();
  FStates.clear();
}

void TCheckListBox::ClickingCheck(int32_t, bool& AllowClick) {
  if (OnClickingCheck) OnClickingCheck(this, AllowClick);
}

void TCheckListBox::ClickCheck() {
  if (OnClickCheck) OnClickCheck(this);
}

bool TCheckListBox::ToggleCheck(int32_t Index) {
  if (Index < 0 || Index >= GetCount() || !GetEnabled() || !FStates[Index].Enabled) return false;
  bool Allow = true;
  ClickingCheck(Index, Allow);
  // The handler may have changed the items.
  if (!Allow || Index >= GetCount()) return false;
  // Indexed afresh, because a reference held across the handler would dangle if the handler had
  // changed the items.
  FStates[Index].Checked = !FStates[Index].Checked;
  ItemsChanged(Index);
  ClickCheck();
  return true;
}

void TCheckListBox::MouseDown(TMouseButton Button, TShiftState Shift, int32_t X, int32_t Y) {
  if (Button == mbLeft) {
    const int32_t Index = ItemAtPos(TPoint{X, Y}, true);
    const TRect R = ItemRect(Index);
    const TPoint Doc = ClientToDocument(TPoint{X, Y});
    // Compared in document coordinates, like the row's rectangle: with the row's left at 0, X from
    // 0 to 17 hits the box.
    if (Index >= 0 && Doc.X >= R.Left && Doc.X < R.Left + CheckWidth) ToggleCheck(Index);
  }
  TListBox::MouseDown(Button, Shift, X, Y);
}

void TCheckListBox::KeyDown(uint16_t& Key, TShiftState Shift) {
  if (Key == VK_SPACE && Shift.Empty()) {
    const int32_t Index = GetItemIndex();
    if (Index >= 0) {
      ToggleCheck(Index);
      // Swallows the key even when the toggle was refused, so the inherited handler does not see
      // the space.
      Key = 0;
    }
  }
  TListBox::KeyDown(Key, Shift);
}

bool TCheckListBox::DrawCell(int32_t Row, const TRect& Rect, TOwnerDrawState State) {
  TCanvas& Canvas = GetCanvas();
  const TCheckState& Item = FStates[static_cast<size_t>(Row)];
  if (Item.Checked) State.Include(odChecked);
  const bool Enabled = GetEnabled() && Item.Enabled;
  if (!Enabled) State.Include(odDisabled);
  // The box: a square frame, a tick when checked.
  const int32_t Side = std::min(13, std::max(4, Rect.Height() - 4));
  const int32_t Left = Rect.Left + (CheckWidth - Side) / 2;
  const int32_t Top = Rect.Top + (Rect.Height() - Side) / 2;
  const TRect Box = ::Rect(Left, Top, Left + Side, Top + Side);
  Canvas.GetBrush().SetColor(clWindow);
  Canvas.FillRect(Box);
  Canvas.GetBrush().SetColor(Enabled ? clWindowText : clGrayText);
  Canvas.FrameRect(Box);
  if (Item.Checked) {
    Canvas.GetPen().SetColor(Enabled ? clWindowText : clGrayText);
    Canvas.GetPen().SetWidth(2);
    // With a side of 12 the tick runs from 2, 6 through 5, 9 to 10, 2 within the box.
    Canvas.MoveTo(Box.Left + 2, Box.Top + Side / 2);
    Canvas.LineTo(Box.Left + Side / 2 - 1, Box.Bottom - 3);
    Canvas.LineTo(Box.Right - 2, Box.Top + 2);
    Canvas.GetPen().SetWidth(1);
  }
  const TRect Text = ::Rect(Rect.Left + CheckWidth, Rect.Top, Rect.Right, Rect.Bottom);
  // The box is already drawn; the inherited drawing gets only the space to its right, with the
  // checked and disabled states added.
  if (GetStyle() == lbOwnerDrawFixed || GetStyle() == lbOwnerDrawVariable) return TListBox::DrawCell(Row, Text, State);
  // The standard look: the row's own background is the table's; the text
  // follows the box.
  Canvas.GetBrush().SetStyle(bsClear);
  // Selection wins over the disabled grey.
  Canvas.GetFont().SetColor(State.Contains(odSelected) ? clHighlightText : Enabled ? GetFont().GetColor() : clGrayText);
  const std::string& S = GetItems()[Row];
  // Centred by the height of a fixed sample, so the text sits equally high in rows of the same
  // height, whatever their letters.
  Canvas.TextOut(Text.Left + 2, Text.Top + (Text.Height() - Canvas.TextHeight("Pg")) / 2, S);
  Canvas.GetBrush().SetStyle(bsSolid);
  return true;
}
