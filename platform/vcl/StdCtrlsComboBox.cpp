// Combo boxes (platform/vcl/StdCtrls.h).

#include <algorithm>

#include "Cocoa/OVControlExport.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/StdCtrls.h"
#include "platform/vcl/StdCtrlsText.h"

namespace {

// Case-insensitive prefix test of a..z (the items' comparison).
bool StdCtrlsComboStartsWith(const std::string& Text, const std::string& Prefix) {
  // Besides ruling out a match, this keeps Text[I] within Text in the loop below.
  if (Prefix.size() > Text.size()) return false;
  for (size_t I = 0; I < Prefix.size(); ++I) {
    auto Lower = [](char C) { return C >= 'A' && C <= 'Z' ? static_cast<char>(C - 'A' + 'a') : C; };
    if (Lower(Text[I]) != Lower(Prefix[I])) return false;
  }
  return true;
}

}  // namespace

// --- TComboBoxStrings ----------------------------------------------------------------------

void TComboBoxStrings::Put(int32_t Index, const std::string& S) {
  // When S replaces the selected item, ItemsChanged also takes it as the combo's text.
  FList.Put(Index, S);
  FCombo->ItemsChanged();
}

int32_t TComboBoxStrings::AddObject(const std::string& S, TObject* Object) {
  // The count before the add tells whether the list grew. If it did not, no item moved and the
  // selection must stay. Otherwise an item landing at or before the selected one pushes it down:
  // with item 2 selected, an add that lands at 1 makes the selection 3.
  const int32_t Count = FList.GetCount();
  const int32_t Index = FList.AddObject(S, Object);
  if (FList.GetCount() != Count && Index <= FCombo->FItemIndex) ++FCombo->FItemIndex;
  FCombo->ItemsChanged();
  return Index;
}

void TComboBoxStrings::InsertObject(int32_t Index, const std::string& S, TObject* Object) {
  FList.InsertObject(Index, S, Object);
  // Inserting at the selected position moves the selected item too, hence <=. With no selection
  // (-1) the index stays as it is.
  if (Index <= FCombo->FItemIndex) ++FCombo->FItemIndex;
  FCombo->ItemsChanged();
}

void TComboBoxStrings::Delete(int32_t Index) {
  FList.Delete(Index);
  // With item 3 selected, deleting item 1 makes the selection 2, and deleting item 3 itself leaves
  // none. ItemsChanged does not touch FText without a selection, so an editable box keeps showing
  // its text.
  if (Index == FCombo->FItemIndex)
    FCombo->FItemIndex = -1;
  else if (Index < FCombo->FItemIndex)
    --FCombo->FItemIndex;
  FCombo->ItemsChanged();
}

void TComboBoxStrings::Clear() {
  FList.Clear();
  FCombo->FItemIndex = -1;
  FCombo->ItemsChanged();
}

void TComboBoxStrings::Assign(const TStringList& Source) {
  FList.Clear();
  // Items go straight into FList, not through AddObject, so the view is refilled once at the end
  // instead of once per item.
  for (int32_t I = 0; I < Source.GetCount(); ++I) FList.AddObject(Source.Get(I), Source.GetObject(I));
  FCombo->FItemIndex = -1;
  FCombo->ItemsChanged();
}

void TComboBoxStrings::AddStrings(const TStringList& Source) {
  for (int32_t I = 0; I < Source.GetCount(); ++I) FList.AddObject(Source.Get(I), Source.GetObject(I));
  FCombo->ItemsChanged();
}

void TComboBoxStrings::SetText(const std::string& Text) {
  TStringList Source;
  Source.SetText(Text);
  Assign(Source);
}

void TComboBoxStrings::SetCommaText(const std::string& Text) {
  TStringList Source;
  Source.SetCommaText(Text);
  Assign(Source);
}

// --- TCustomComboBox --------------------------------------------------------------------------

TCustomComboBox::TCustomComboBox(TComponent* Owner) : TWinControl(Owner), FItems(this) {
  // Its click is a choice from the list, never the pointer's release.
  TControlStyle Style = GetControlStyle();
  Style.Exclude(csClickEvents);
  SetControlStyle(Style);
  SetTabStop(true);
  SetBounds(0, 0, 145, 21);
}

TCustomComboBox::~TCustomComboBox() = default;

OVHandle TCustomComboBox::CreateNativeView(const CGRect& Bounds) {
  // The view's kind (0 editable, 1 pop-up button) is fixed here, which is why SetStyle has to make
  // a new view when IsEditable changes.
  return OVControlCreateCombo(IsEditable() ? 0 : 1, Bounds);
}

void TCustomComboBox::UpdateView() {
  TWinControl::UpdateView();
  FillView();
}

void TCustomComboBox::FillView() {
  if (!HandleAllocated()) return;
  OVHandle Handle = GetHandle();
  // While this is set, TextChanged and BoundsChanged do not react, so the writes below are neither
  // taken for typing nor start another drawing of the images.
  FFilling = true;
  OVControlComboDelete(Handle, -1);
  for (int32_t I = 0; I < FItems.GetCount(); ++I) {
    // Owner-drawn entries show only the image their drawing makes.
    const CFStringHolder Title(MakeCFString(IsOwnerDrawn() ? std::string() : FItems.Get(I)));
    OVControlComboInsert(Handle, I, Title.get());
  }
  if (IsOwnerDrawn()) DrawItemImages();
  // The index is written once the entries it refers to exist. An editable box's text comes last,
  // so that it shows FText even when that matches no item.
  ObjectSetIntegerProp(Handle, prComboIndex, FItemIndex);
  FViewIndex = FItemIndex;
  if (IsEditable()) ObjectSetStringProp(Handle, prControlText, FText);
  FFilling = false;
}

void TCustomComboBox::ItemsChanged() {
  // Shared end of every change to the items: an index past the end becomes no selection, and a
  // selected item's current text becomes FText. Without a selection FText is left alone, so typed
  // text survives the refill.
  if (FItemIndex >= FItems.GetCount()) FItemIndex = -1;
  if (FItemIndex >= 0) FText = FItems.Get(FItemIndex);
  FillView();
}

void TCustomComboBox::BindToView() {
  TWinControl::BindToView();
  OVHandle Handle = GetHandle();
  // The view tells only two kinds apart, so a bound combo starts as one of these two styles.
  // FStyle must be set before the next line, where IsEditable reads it.
  FStyle = ObjectGetIntegerProp(Handle, prComboStyle) == 0 ? csDropDown : csDropDownList;
  FText = IsEditable() ? ObjectGetStringProp(Handle, prControlText) : std::string();
  // The items are the class library's: the view starts with none.
  OVControlComboDelete(Handle, -1);
  FItemIndex = -1;
  FViewIndex = -1;
}

void TCustomComboBox::RecreateView() {
  if (!HandleAllocated()) return;
  DestroyHandle();
  // Without a parent that has a handle no view is made now; the fields hold the state meanwhile.
  if (GetParent() != nullptr && GetParent()->HandleAllocated()) HandleNeeded();
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value) {
  if (Value == FStyle) return;
  const bool WasEditable = IsEditable();
  FStyle = Value;
  // A list style can show only an item's text, so free text typed in an editable box is dropped
  // here.
  if (!IsEditable()) FText = FItemIndex >= 0 ? FItems.Get(FItemIndex) : std::string();
  if (WasEditable != IsEditable())
    RecreateView();
  else
    FillView();
}

int32_t TCustomComboBox::GetItemIndex() const { return FItemIndex; }

void TCustomComboBox::SetItemIndex(int32_t Value) {
  // Out of range selects nothing.
  if (Value < -1 || Value >= FItems.GetCount()) Value = -1;
  FItemIndex = Value;
  FText = Value >= 0 ? FItems.Get(Value) : std::string();
  if (HandleAllocated()) {
    ObjectSetIntegerProp(GetHandle(), prComboIndex, Value);
    // Recording the index just written keeps TextChanged from taking it for a choice by the user.
    FViewIndex = Value;
  }
}

bool TCustomComboBox::GetDroppedDown() const {
  return HandleAllocated() && ObjectGetBoolProp(GetHandle(), prComboDroppedDown);
}

void TCustomComboBox::SetDroppedDown(bool Value) {
  if (HandleAllocated()) ObjectSetBoolProp(GetHandle(), prComboDroppedDown, Value);
}

std::string TCustomComboBox::GetText() const {
  if (!IsEditable()) return FItemIndex >= 0 ? FItems.Get(FItemIndex) : std::string();
  return HandleAllocated() ? ObjectGetStringProp(GetHandle(), prControlText) : FText;
}

void TCustomComboBox::SetText(const std::string& Value) {
  if (!IsEditable()) {
    SetItemIndex(FItems.IndexOf(Value));
    Perform(CM_TEXTCHANGED);
    return;
  }
  if (Value == GetText()) return;
  FText = Value;
  // Only the control's own index follows the text (-1 when no item has it). The view's index is
  // not written, so FViewIndex must not change here either.
  FItemIndex = FItems.IndexOf(Value);
  if (HandleAllocated()) ObjectSetStringProp(GetHandle(), prControlText, Value);
  Perform(CM_TEXTCHANGED);
}

void TCustomComboBox::SetItemHeight(int32_t Value) {
  if (Value <= 0 || Value == FItemHeight) return;
  FItemHeight = Value;
  if (IsOwnerDrawn() && HandleAllocated()) DrawItemImages();
}

void TCustomComboBox::SetSorted(bool Value) {
  if (Value == FSorted) return;
  FSorted = Value;
  // Sorting moves the items, so the selection is remembered by its text and looked up again
  // afterwards: with "b", "a" and item 0 selected, sorting makes the selection 1. Among items of
  // equal text the lookup may find another one.
  const std::string Selected = FItemIndex >= 0 ? FItems.Get(FItemIndex) : std::string();
  const bool HadSelection = FItemIndex >= 0;
  TStringList Copy;
  for (int32_t I = 0; I < FItems.GetCount(); ++I) Copy.AddObject(FItems.Get(I), FItems.GetObject(I));
  if (Value) Copy.Sort();
  // The list of the items keeps them sorted from now on.
  TStringList& List = FItems.FList;
  // Sorting is off during the refill so that the items are added in the order of Copy. Turning
  // Sorted off therefore leaves them in their present order.
  List.SetSorted(false);
  List.Clear();
  for (int32_t I = 0; I < Copy.GetCount(); ++I) List.AddObject(Copy.Get(I), Copy.GetObject(I));
  List.SetSorted(Value);
  FItemIndex = HadSelection ? List.IndexOf(Selected) : -1;
  ItemsChanged();
}

void TCustomComboBox::Clear() {
  FItems.Clear();
  FText.clear();
  // FItems.Clear refills the view while FText still holds the old text and so writes that text
  // back; the view has to be emptied after it.
  if (IsEditable() && HandleAllocated()) ObjectSetStringProp(GetHandle(), prControlText, "");
}

TCanvas& TCustomComboBox::GetCanvas() {
  if (!FItemBitmap) FItemBitmap = std::make_unique<TBitmap>();
  return FItemBitmap->GetCanvas();
}

void TCustomComboBox::HandleEvent(TEventData& Event) {
  switch (Event.EventId) {
    case evComboSelect: {
      const int32_t Index = HandleAllocated() ? ObjectGetIntegerProp(GetHandle(), prComboIndex) : -1;
      // Taken over first, so that a text change reported after this event is not mistaken for
      // another choice.
      FViewIndex = Index;
      // An index outside the items leaves the selection as it was, yet Click and Select still run.
      // For a valid one the fields are set before them, so handlers already read the new choice.
      if (Index >= 0 && Index < FItems.GetCount()) {
        FItemIndex = Index;
        FText = FItems.Get(Index);
      }
      Click();
      Select();
      break;
    }
    case evComboDropDown:
      DropDown();
      break;
    case evComboCloseUp:
      CloseUp();
      break;
    default:
      TWinControl::HandleEvent(Event);
      break;
  }
}

void TCustomComboBox::TextChanged() {
  if (FFilling || !HandleAllocated() || !IsEditable()) return;
  OVHandle Handle = GetHandle();
  const std::string Now = ObjectGetStringProp(Handle, prControlText);
  if (ObjectGetIntegerProp(Handle, prComboIndex) != FViewIndex) {
    // A choice from the list shows its title first; its own event follows.
    FText = Now;
    return;
  }
  // The view reports a key's change once the key is done, so a choice's
  // title may come after the choice itself: it changes nothing then.
  if (Now == FText) return;
  // Only text that extends the known text at its end may complete: "ap" becoming "app" does, "app"
  // becoming "ap" does not, so completion cannot restore what was just deleted.
  const bool Grew = Now.size() > FText.size() && Now.compare(0, FText.size(), FText) == 0;
  FText = Now;
  FItemIndex = FItems.IndexOf(Now);
  if (FAutoComplete && Grew && !Now.empty()) {
    // Typing at the end completes to the first item that starts so; the
    // completed part is selected, so that the next key replaces it.
    for (int32_t I = 0; I < FItems.GetCount(); ++I) {
      const std::string& Item = FItems.Get(I);
      if (Item.size() <= Now.size() || !StdCtrlsComboStartsWith(Item, Now)) continue;
      // The typed part keeps its own case: "ap" with the item "Apple" gives "apple", with the
      // selection starting at 2 and 3 long. Selections count characters, so the byte sizes of the
      // strings will not do for it.
      const std::string Completed = Now + Item.substr(Now.size());
      ObjectSetStringProp(Handle, prControlText, Completed);
      const int32_t Typed = StdCtrlsCharCount(Now);
      OVEditSelection Selection{Typed, StdCtrlsCharCount(Completed) - Typed};
      OVObjectSetProp(Handle, prEditSelection, 0, &Selection, sizeof(Selection));
      FText = Completed;
      FItemIndex = I;
      break;
    }
  }
  // Raised once, after any completion, so OnChange sees the completed text and its index.
  Change();
}

void TCustomComboBox::BoundsChanged() {
  TWinControl::BoundsChanged();
  // The images are as wide as the control allows, so a new size means drawing them again.
  if (IsOwnerDrawn() && HandleAllocated() && !FFilling) DrawItemImages();
}

void TCustomComboBox::Change() {
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select() {
  if (OnSelect)
    OnSelect(this);
  else
    Change();
}

void TCustomComboBox::DropDown() {
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp() {
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItem(int32_t Index, const TRect& Rect, TOwnerDrawState State) {
  if (OnDrawItem) {
    OnDrawItem(this, Index, Rect, State);
    return;
  }
  TCanvas& Canvas = GetCanvas();
  Canvas.TextRect(Rect, Rect.Left + 2, Rect.Top, FItems.Get(Index));
}

void TCustomComboBox::DrawItemImages() {
  if (!HandleAllocated()) return;
  // The list's width less the arrow, one item high.
  const int32_t Width = std::max(1, GetWidth() - 32), Height = std::max(1, FItemHeight);
  if (!FItemBitmap) FItemBitmap = std::make_unique<TBitmap>();
  TBitmap& Bitmap = *FItemBitmap;
  Bitmap.SetSize(Width, Height);
  TCanvas& Canvas = Bitmap.GetCanvas();
  // One buffer serves all items in turn. At the default width of 145 and item height of 16 it
  // holds 113 * 16 = 1808 pixels.
  std::vector<uint32_t> Pixels(static_cast<size_t>(Width) * static_cast<size_t>(Height));
  for (int32_t I = 0; I < FItems.GetCount(); ++I) {
    // Font, brush and background are set again for each item, because OnDrawItem may have changed
    // them and the bitmap still holds the previous item's drawing.
    Canvas.GetFont().Assign(GetFont());
    Canvas.GetBrush().SetColor(clWindow);
    Canvas.GetBrush().SetStyle(bsSolid);
    Canvas.FillRect(Rect(0, 0, Width, Height));
    // The images are made ahead of being shown, so the state is empty for every item, the selected
    // one included.
    DrawItem(I, Rect(0, 0, Width, Height), TOwnerDrawState());
    for (int32_t Y = 0; Y < Height; ++Y) {
      const uint32_t* Row = Bitmap.GetScanLine(Y);
      // What the canvas drew is opaque.
      for (int32_t X = 0; X < Width; ++X) Pixels[static_cast<size_t>(Y) * Width + X] = Row[X] | 0xFF000000u;
    }
    OVControlComboSetItemImage(GetHandle(), I, Pixels.data(), Width, Height, Width, Height);
  }
}
