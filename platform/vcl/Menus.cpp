/*
 * Keeps a tree of menu items and mirrors it into framework menu handles, with the tree as the
 * source the handles are written from. The first GetHandle of a menu builds the framework side:
 * RebuildList fills one list, and BuildHandle makes each item and recurses into that item's own
 * list. After that a state setter writes one property, while a change to a list rebuilds that
 * list. Events travel the other way: an update event refreshes the actions of a list, a click
 * event runs Click. File-level pointers remember the main menu in the bar and the application-menu
 * items, and the destructors clear them.
 */
#include "platform/vcl/Menus.h"

#include <algorithm>
#include <cctype>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVMenuExport.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/OrvaneLoader.h"
#include "platform/vcl/OrvaneUtils.h"
#include "platform/vcl/StdCtrls.h"

namespace {

constexpr uint16_t MenusF1Key = 112;

// The menu shown in the menu bar, and whether the bar was set at all.
TMainMenu* MenusBarMenu = nullptr;
// Tells a bar set to no menu from one never set, as MenusBarMenu is nullptr in both cases. Without
// it the first UpdateMenuBar for a program without a menu would return early and the bar's file
// would not be handed over.
bool MenusBarSet = false;
// The items handed to the application menu (About, Preferences).
TMenuItem* MenusAppItems[2] = {nullptr, nullptr};

// The application-menu slot over a handed item; it reads the item anew at
// each call, so a freed item leaves an empty slot.
class TMenusAppSlot final : public IApplicationMenuSlot {
public:
  explicit TMenusAppSlot(int32_t Index) : FIndex(Index) {}
  // The action's update runs program code that may free the item or refill the slot. The slot is
  // therefore compared with the kept pointer before Item is used again; the comparison must stay
  // first in the condition.
  void Click() override {
    TMenuItem* Item = MenusAppItems[FIndex];
    if (Item == nullptr) return;
    Item->InitiateAction();
    if (MenusAppItems[FIndex] == Item && Item->GetEnabled() && Item->GetVisible()) Item->Click();
  }
  // Updates the action first so that the answer is current, then compares the slot before touching
  // Item, as Click does.
  bool Enabled() override {
    TMenuItem* Item = MenusAppItems[FIndex];
    if (Item == nullptr) return false;
    Item->InitiateAction();
    return MenusAppItems[FIndex] == Item && Item->GetEnabled();
  }
  bool Visible() override { return MenusAppItems[FIndex] != nullptr && MenusAppItems[FIndex]->GetVisible(); }

private:
  int32_t FIndex;
};

struct TMenusStandardName {
  const char* Name;
  int32_t Tag;
};
constexpr TMenusStandardName MenusStandardNames[] = {{"UndoItem", 101},   {"RedoItem", 102},  {"CutItem", 103},
                                                     {"CopyItem", 104},   {"PasteItem", 105}, {"DeleteItem", 106},
                                                     {"SelectAllItem", 107}};

}  // namespace

// A menu item's link to its action: the item shows the action's state.
class TMenuActionLink final : public TActionLink {
public:
  explicit TMenuActionLink(TMenuItem* Item) : FItem(Item) {}
  void SetCaption(const std::string& Value) override { FItem->SetCaption(Value); }
  void SetHint(const std::string& Value) override { FItem->SetHint(Value); }
  void SetShortCut(uint16_t Value) override { FItem->SetShortCut(Value); }
  void SetChecked(bool Value) override { FItem->SetChecked(Value); }
  void SetEnabled(bool Value) override { FItem->SetEnabled(Value); }
  void SetVisible(bool Value) override { FItem->SetVisible(Value); }
  void SetImageIndex(int32_t Value) override { FItem->SetImageIndex(Value); }
  // An action's group is an int, an item's a byte. Values outside 0 .. 255 are ignored, since a
  // plain cast would turn 256 into group 0. A value in range can still raise EMenuError when an
  // earlier item has a higher group.
  void SetGroupIndex(int32_t Value) override {
    if (Value >= 0 && Value <= 255) FItem->SetGroupIndex(static_cast<uint8_t>(Value));
  }

private:
  // Not owned: the item owns this link and resets it in its destructor, so the pointer lasts as
  // long as the link.
  TMenuItem* FItem;
};

// --- shortcuts, captions, hints

TShortCut ShortCut(uint16_t Key, TShiftState Shift) {
  // Keeps the low byte only, so that a key cannot spill into the modifier bits. Key 0x53 with
  // Shift and Ctrl gives 0x53 + 0x2000 + 0x4000 = 0x6053.
  TShortCut Value = Key & 0xFF;
  if (Shift.Contains(ssShift)) Value |= scShift;
  if (Shift.Contains(ssCtrl)) Value |= scCtrl;
  if (Shift.Contains(ssAlt)) Value |= scAlt;
  return Value;
}

void ShortCutToKey(TShortCut Value, uint16_t& Key, TShiftState& Shift) {
  Key = Value & 0xFF;
  Shift = TShiftState();
  if (Value & scShift) Shift.Include(ssShift);
  if (Value & scCtrl) Shift.Include(ssCtrl);
  if (Value & scAlt) Shift.Include(ssAlt);
}

bool ShortCutToKeyEvent(TShortCut Value, OVKeyEvent& Event) {
  uint16_t Key = 0;
  TShiftState Shift;
  ShortCutToKey(Value, Key, Shift);
  // Returns before Event is touched. WriteShortCut relies on this: it passes a zeroed record,
  // ignores the result, and so writes an empty key equivalent.
  if (Key == 0 || Key == MenusF1Key) return false;
  MakeKeyEvent(Event, Key, Shift);
  return true;
}

std::string StripHotkey(const std::string& Caption) {
  std::string Text;
  Text.reserve(Caption.size());
  // Of a pair "&&" the first gives the character and the second is skipped; a single "&" is
  // dropped, also at the end. "Save && E&xit" becomes "Save & Exit", and "&&&A" becomes "&A".
  for (size_t I = 0; I < Caption.size(); ++I) {
    if (Caption[I] != '&') {
      Text += Caption[I];
    } else if (I + 1 < Caption.size() && Caption[I + 1] == '&') {
      Text += '&';
      ++I;
    }
  }
  return Text;
}

// The comparison is exact, case included. 0 doubles as the answer for an unknown name and as the
// tag that never matches.
int32_t StandardMenuItemTag(const std::string& Name) {
  for (const TMenusStandardName& Entry : MenusStandardNames)
    if (Name == Entry.Name) return Entry.Tag;
  return 0;
}

// --- TMenuItem

TMenuItem::TMenuItem(TComponent* Owner) : TComponent(Owner) {}

TMenuItem::~TMenuItem() {
  // Set before the items are freed: each of them calls Remove on this list, and Destroying then
  // keeps ListChanged from rebuilding a framework menu that is about to go.
  FDestroying = true;
  for (TMenuItem*& Slot : MenusAppItems)
    if (Slot == this) Slot = nullptr;
  FActionLink.reset();
  while (!FItems.empty()) {
    TMenuItem* Item = FItems.back();
    // An item already being destroyed must not be deleted a second time, so it is only unlinked.
    // Either branch shortens the list by one, which ends the loop.
    if (Item->GetOwner() == nullptr || !Item->GetComponentState().Contains(csDestroying)) {
      delete Item;  // leaves this list in its destructor
    } else {
      // Its owner frees it: it only leaves the list.
      FItems.pop_back();
      Item->FParent = nullptr;
    }
  }
  // The parent drops this item while its handle still exists, and rebuilds its framework menu
  // without it unless the parent is going too. Only then are the handles disposed.
  if (FParent != nullptr) FParent->Remove(this);
  FreeHandles();
}

// Looks at this item, the items above it and the menu at the root, because the end of any of them
// makes a rebuild pointless.
bool TMenuItem::Destroying() const {
  for (const TMenuItem* Item = this; Item != nullptr; Item = Item->FParent) {
    if (Item->FDestroying || Item->GetComponentState().Contains(csDestroying)) return true;
    if (Item->FMenu != nullptr && Item->FMenu->GetComponentState().Contains(csDestroying)) return true;
  }
  return false;
}

// Detaches the submenu from its item before disposing of it. Each field is cleared ahead of the
// dispose call, so code that runs during the call finds no handle.
void TMenuItem::FreeHandles() {
  if (FSubMenu != nullptr) {
    if (FHandle != nullptr) ObjectSetPointerProp(FHandle, prMenuItemSubMenu, nullptr);
    OVHandle Menu = FSubMenu;
    FSubMenu = nullptr;
    OVObjectDispose(Menu);
  }
  if (FHandle != nullptr) {
    OVHandle Handle = FHandle;
    FHandle = nullptr;
    OVObjectDispose(Handle);
  }
}

TBitmap& TMenuItem::GetBitmap() {
  if (FBitmap == nullptr) FBitmap = std::make_unique<TBitmap>();
  return *FBitmap;
}

void TMenuItem::SetCaption(const std::string& Value) {
  if (Value == FCaption) return;
  // Taken before the assignment, because IsLine reads FCaption.
  const bool WasLine = IsLine();
  FCaption = Value;
  // Without a framework item the field is enough: BuildHandle takes the title from it later.
  if (FHandle == nullptr) return;
  if (WasLine != IsLine()) {
    // A separator and an item are different framework items: the list is
    // built again with a new one.
    FreeHandles();
    if (FParent != nullptr) FParent->ListChanged();
    return;
  }
  if (IsLine()) return;
  ObjectSetStringProp(FHandle, prMenuItemCaption, StripHotkey(FCaption));
  WriteMnemonic();
}

void TMenuItem::WriteMnemonic() {
  // The title is shown without its "&": the framework keeps the character,
  // so that Alt with it opens the item from the menu bar.
  const char Hotkey = GetHotkeyChar(FCaption);
  // Unsigned for the range test below: as a signed char the byte 0xE9 would be -23 and pass as
  // less than 0x80. Bytes from 0x80 up are written as 0.
  const auto Character = static_cast<unsigned char>(Hotkey);
  ObjectSetIntegerProp(FHandle, prMenuItemMnemonic, Character < 0x80 ? Character : 0);
}

void TMenuItem::TurnSiblingsOff() {
  if (FParent == nullptr) return;
  for (TMenuItem* Item : FParent->FItems)
    if (Item != this && Item->FRadioItem && Item->FGroupIndex == FGroupIndex && Item->FChecked) Item->SetChecked(false);
}

// Checking a radio item ends in TurnSiblingsOff, which calls back here with false; that path never
// reaches the siblings again, so the recursion stops. Unchecking a radio item does not check
// another, so a group may have none checked.
void TMenuItem::SetChecked(bool Value) {
  if (Value == FChecked) return;
  FChecked = Value;
  if (FHandle != nullptr) ObjectSetIntegerProp(FHandle, prMenuItemChecked, Value ? 1 : 0);
  if (Value && FRadioItem) TurnSiblingsOff();
}

void TMenuItem::SetRadioItem(bool Value) {
  if (Value == FRadioItem) return;
  FRadioItem = Value;
  if (FHandle != nullptr && !IsLine()) ObjectSetBoolProp(FHandle, prMenuItemRadio, Value);
  if (Value && FChecked) TurnSiblingsOff();
}

// With groups 0, 1, 1, 3, position 1 and value 2, the first item passes, the next two are raised
// to 2 and the last keeps 3. Value 0 at position 3 throws. The items before Position are tested
// first, so a refused call has changed no group.
void TMenuItem::VerifyGroupIndex(int32_t Position, uint8_t Value) {
  for (int32_t I = 0; I < GetCount(); ++I) {
    TMenuItem* Item = FItems[static_cast<size_t>(I)];
    if (I < Position) {
      if (Item->FGroupIndex > Value) throw EMenuError("GroupIndex cannot be less than a previous menu item's GroupIndex");
    } else if (Item->FGroupIndex < Value) {
      Item->FGroupIndex = Value;
    }
  }
}

void TMenuItem::SetGroupIndex(uint8_t Value) {
  if (Value == FGroupIndex) return;
  // Runs before the field is written, so a refused group leaves the item as it was. In a list with
  // groups 1 and 3 the second item may go down to 1, but not to 0.
  if (FParent != nullptr) FParent->VerifyGroupIndex(FParent->IndexOf(this), Value);
  FGroupIndex = Value;
  if (FRadioItem && FChecked) TurnSiblingsOff();
  // A top-level item's tag (and its siblings' ranks) follow the group.
  if (FParent != nullptr && FParent->FMenu != nullptr) FParent->ListChanged();
}

void TMenuItem::SetEnabled(bool Value) {
  if (Value == FEnabled) return;
  FEnabled = Value;
  if (FHandle != nullptr) ObjectSetBoolProp(FHandle, prMenuItemEnabled, Value);
}

void TMenuItem::SetVisible(bool Value) {
  if (Value == FVisible) return;
  FVisible = Value;
  if (FHandle != nullptr) ObjectSetBoolProp(FHandle, prMenuItemVisible, Value);
}

void TMenuItem::SetShortCut(TShortCut Value) {
  if (Value == FShortCut) return;
  FShortCut = Value;
  WriteShortCut();
}

void TMenuItem::WriteShortCut() {
  if (FHandle == nullptr || IsLine()) return;
  // No key equivalent is written as the empty one, which clears an earlier.
  OVKeyEvent Event{0, 0, 0};
  ShortCutToKeyEvent(FShortCut, Event);
  OVObjectSetProp(FHandle, prMenuItemShortCut, 0, &Event, sizeof Event);
}

TBasicAction* TMenuItem::GetAction() const { return FActionLink != nullptr ? FActionLink->GetAction() : nullptr; }

// Clearing the action drops the link only; the caption, states and shortcut taken from it stay on
// the item. A later action reuses an existing link.
void TMenuItem::SetAction(TBasicAction* Value) {
  if (Value == nullptr) {
    FActionLink.reset();
    return;
  }
  if (FActionLink == nullptr) FActionLink = std::make_unique<TMenuActionLink>(this);
  FActionLink->SetAction(Value);
}

TMenuItem* TMenuItem::GetItem(int32_t Index) const {
  if (Index < 0 || Index >= GetCount()) throw EMenuError("Menu index out of range");
  return FItems[static_cast<size_t>(Index)];
}

int32_t TMenuItem::IndexOf(const TMenuItem* Item) const {
  const auto Found = std::find(FItems.begin(), FItems.end(), Item);
  return Found == FItems.end() ? -1 : static_cast<int32_t>(Found - FItems.begin());
}

int32_t TMenuItem::GetMenuIndex() const { return FParent != nullptr ? FParent->IndexOf(this) : -1; }

void TMenuItem::Add(TMenuItem* Item) { Insert(GetCount(), Item); }

void TMenuItem::Insert(int32_t Index, TMenuItem* Item) {
  if (Item == nullptr) return;
  // A set FMenu marks the root item of a menu, which can never become an entry of another list.
  if (Item->FParent != nullptr || Item->FMenu != nullptr) throw EMenuError("Menu inserted twice");
  if (Index < 0 || Index > GetCount()) throw EMenuError("Menu index out of range");
  // Refuses a loop: Item may have no parent and still be the top of the tree that holds this list.
  // Inserting it would make the walks up the parents, such as GetMenu, run forever.
  for (const TMenuItem* Up = this; Up != nullptr; Up = Up->FParent)
    if (Up == Item) throw EMenuError("Menu inserted twice");
  // The last check that can throw, still ahead of the insertion, so a failed Insert leaves both
  // trees unchanged.
  VerifyGroupIndex(Index, Item->FGroupIndex);
  FItems.insert(FItems.begin() + Index, Item);
  Item->FParent = this;
  // An item that arrives checked takes the check from the radio items of its group already in the
  // list.
  if (Item->FRadioItem && Item->FChecked) Item->TurnSiblingsOff();
  ListChanged();
}

// GetItem does the range check. The item keeps its own framework handles and its subtree, so it
// can be inserted elsewhere; the rebuild takes it out of this list's framework menu.
void TMenuItem::Delete(int32_t Index) {
  TMenuItem* Item = GetItem(Index);
  FItems.erase(FItems.begin() + Index);
  Item->FParent = nullptr;
  ListChanged();
}

void TMenuItem::Remove(TMenuItem* Item) {
  const int32_t Index = IndexOf(Item);
  if (Index < 0) throw EMenuError("Menu index out of range");
  Delete(Index);
}

// Each delete shortens the list through the item's destructor, which calls Remove here; the loop
// depends on that.
void TMenuItem::Clear() {
  while (!FItems.empty()) delete FItems.back();
}

// Searches this list only, not the items' own lists. "&Open" finds "OPEN". Case is folded byte by
// byte, and the cast to unsigned char is needed because tolower is undefined for other negative
// values than EOF.
TMenuItem* TMenuItem::Find(const std::string& Caption) const {
  auto Lower = [](std::string S) {
    for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    return S;
  };
  const std::string Wanted = Lower(StripHotkey(Caption));
  for (TMenuItem* Item : FItems)
    if (Lower(StripHotkey(Item->FCaption)) == Wanted) return Item;
  return nullptr;
}

TMenu* TMenuItem::GetMenu() const {
  // Only a root item has FMenu set, so the menu is read at the top of the parent chain.
  const TMenuItem* Root = this;
  while (Root->FParent != nullptr) Root = Root->FParent;
  return Root->FMenu;
}

void TMenuItem::Click() {
  if (!FEnabled) return;
  // An item with an action does not turn its own check over: its checked state comes from the
  // action.
  if (FAutoCheck && GetAction() == nullptr) SetChecked(!FChecked);
  TBasicAction* Action = GetAction();
  // A handler that differs from the action's OnExecute runs instead of the action. When both are
  // the same, the click goes through the link, so the handler is not called directly.
  if (OnClick && Action != nullptr && !(OnClick == Action->OnExecute))
    OnClick(this);
  else if (Action != nullptr)
    FActionLink->Execute();
  else if (OnClick)
    OnClick(this);
}

void TMenuItem::InitiateAction() {
  if (FActionLink != nullptr) FActionLink->Update();
}

void TMenuItem::InitiateActions() {
  // Works on a copy because an action's update may change the list. IndexOf compares pointers
  // without following them, so an item removed or freed meanwhile is skipped.
  const std::vector<TMenuItem*> Items = FItems;
  for (TMenuItem* Item : Items)
    if (IndexOf(Item) >= 0) Item->InitiateAction();
}

int32_t TMenuItem::GetFrameworkTag() const {
  if (FParent == nullptr) return 0;
  const TMenu* Menu = GetMenu();
  if (Menu == nullptr || !Menu->IsMainMenu()) return 0;
  // A parent with FMenu is the root, so this is a top-level item. The third item of GroupIndex 1
  // has two of its group before it: 1000 x (1 + 1) + 2 = 2002. Its rank shifts when a sibling
  // comes or goes, which is why a rebuild writes the tags of the whole list again.
  if (FParent->FMenu != nullptr) {
    int32_t Rank = 0;
    for (const TMenuItem* Item : FParent->FItems) {
      if (Item == this) break;
      if (Item->FGroupIndex == FGroupIndex) ++Rank;
    }
    return 1000 * (FGroupIndex + 1) + Rank;
  }
  return StandardMenuItemTag(GetName());
}

void TMenuItem::SetName(const std::string& Value) {
  // Read before the name changes, so that only a rename that alters the tag costs a rebuild:
  // "CopyItem" to "Copy2" goes from 104 to 0.
  const int32_t OldTag = StandardMenuItemTag(GetName());
  TComponent::SetName(Value);
  // The standard names carry tags.
  if (FParent != nullptr && StandardMenuItemTag(GetName()) != OldTag) FParent->ListChanged();
}

OVHandle TMenuItem::ListHandle() const { return FMenu != nullptr ? FMenu->FHandle : FSubMenu; }

void TMenuItem::BuildHandle() {
  // An existing handle is kept, since the setters have kept its state up to date. The list below
  // is rebuilt in either case. When creation fails the handle stays nullptr and the next rebuild
  // tries again.
  if (FHandle == nullptr) {
    const CFStringHolder Title(MakeCFString(IsLine() ? std::string("-") : StripHotkey(FCaption)));
    FHandle = OVMenuItemCreate(Title.get());
    if (FHandle == nullptr) return;
    BindEventHandler(TEventMethod(this, &TMenuItem::HandleEvent), FHandle);
    WriteState();
  }
  RebuildList();
}

void TMenuItem::WriteState() {
  if (FHandle == nullptr) return;
  ObjectSetBoolProp(FHandle, prMenuItemEnabled, FEnabled);
  ObjectSetBoolProp(FHandle, prMenuItemVisible, FVisible);
  // A separator takes only the enabled and visible states. The title is missing here because the
  // item was created with it.
  if (IsLine()) return;
  ObjectSetIntegerProp(FHandle, prMenuItemChecked, FChecked ? 1 : 0);
  ObjectSetBoolProp(FHandle, prMenuItemRadio, FRadioItem);
  WriteShortCut();
  WriteMnemonic();
}

void TMenuItem::ListChanged() {
  if (Destroying()) return;
  // The root's list lives in the menu's handle, another item's list hangs on the item's own. While
  // that handle is missing there is nothing to update: the first build reads the tree as it is
  // then.
  if (FMenu != nullptr ? FMenu->FHandle != nullptr : FHandle != nullptr) RebuildList();
}

void TMenuItem::RebuildList() {
  if (FMenu == nullptr) {
    if (FHandle == nullptr) return;
    // An item that lost its last child gives up its submenu and becomes a plain item again.
    if (FItems.empty()) {
      if (FSubMenu != nullptr) {
        ObjectSetPointerProp(FHandle, prMenuItemSubMenu, nullptr);
        OVHandle Menu = FSubMenu;
        FSubMenu = nullptr;
        OVObjectDispose(Menu);
      }
      return;
    }
    if (FSubMenu == nullptr) {
      FSubMenu = OVMenuCreate();
      if (FSubMenu == nullptr) return;
      BindEventHandler(TEventMethod(this, &TMenuItem::HandleListEvent), FSubMenu);
    }
  }
  OVHandle List = ListHandle();
  if (List == nullptr) return;
  // Clearing and adding again gives the framework the order of the tree. The items' handles are
  // reused, because BuildHandle makes only those that are missing.
  OVMenuClear(List);
  for (TMenuItem* Item : FItems) {
    Item->BuildHandle();
    if (Item->FHandle == nullptr) continue;
    // Written before the item is added, because the menu bar places items by tag.
    ObjectSetIntegerProp(Item->FHandle, prMenuItemTag, Item->GetFrameworkTag());
    OVMenuAddItem(List, Item->FHandle);
  }
  // The submenu is attached once it holds its items, so that an item that
  // replaces a file item merges a complete menu into the file's.
  if (FMenu == nullptr) ObjectSetPointerProp(FHandle, prMenuItemSubMenu, FSubMenu);
}

void TMenuItem::HandleEvent(TEventData& Event) {
  if (Event.EventId == evMenuItemClick) Click();
}

void TMenuItem::HandleListEvent(TEventData& Event) {
  if (Event.EventId != evMenuUpdate) return;
  // The list is about to show: its items show their actions' states, and
  // the item that opens it hears its click.
  InitiateActions();
  Click();
}

// --- TMenu

TMenu::TMenu(TComponent* Owner) : TComponent(Owner), FItems(new TMenuItem(nullptr)) {
  // Makes the new item the root: ListHandle, RebuildList and GetMenu tell it from other items by
  // this pointer.
  FItems->FMenu = this;
  InstallActionUpdates();
}

TMenu::~TMenu() {
  // The items leave the framework menu before it goes.
  delete FItems;
  FItems = nullptr;
  // Withdraws the free notification, so that the image list does not later notify a menu that is
  // gone.
  SetImages(nullptr);
  if (FHandle != nullptr) {
    OVHandle Handle = FHandle;
    FHandle = nullptr;
    OVObjectDispose(Handle);
  }
}

// The menu does not own the image list. It asks to be told of its end, and Notification then
// clears the pointer.
void TMenu::SetImages(TCustomImageList* Value) {
  if (FImages == Value) return;
  if (FImages != nullptr) FImages->RemoveFreeNotification(this);
  FImages = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TMenu::Notification(TComponent* Component, TOperation Operation) {
  TComponent::Notification(Component, Operation);
  if (Operation == opRemove && Component == FImages) FImages = nullptr;
}

OVHandle TMenu::GetHandle() {
  if (FHandle == nullptr) {
    FHandle = OVMenuCreate();
    if (FHandle == nullptr) return nullptr;
    BindEventHandler(TEventMethod(this, &TMenu::HandleEvent), FHandle);
    // Needs FHandle to be set already, as ListHandle returns it for the root. From here the whole
    // tree below gets its framework items.
    FItems->RebuildList();
  }
  return FHandle;
}

void TMenu::HandleEvent(TEventData& Event) {
  // No item opens the root's list, so no click follows here, unlike in HandleListEvent.
  if (Event.EventId == evMenuUpdate) FItems->InitiateActions();
}

namespace {

TMenuItem* MenusFindShortCut(TMenuItem* List, TShortCut Value) {
  for (int32_t I = 0; I < List->GetCount(); ++I) {
    TMenuItem* Item = List->GetItem(I);
    // An item is tested before its children. 0 must not get here, because it would match the first
    // item without a shortcut; FindShortCut turns it away.
    if (Item->GetShortCut() == Value) return Item;
    if (TMenuItem* Found = MenusFindShortCut(Item, Value)) return Found;
  }
  return nullptr;
}

}  // namespace

TMenuItem* TMenu::FindShortCut(TShortCut Value) const {
  return Value == 0 ? nullptr : MenusFindShortCut(FItems, Value);
}

bool TMenu::IsShortCut(uint16_t ShortCut) {
  TMenuItem* Item = FindShortCut(ShortCut);
  if (Item == nullptr) return false;
  // The update comes first so that the enabled and visible tests below see the action's present
  // state. The second search compares pointers only, so an item freed by the update is not
  // touched.
  Item->InitiateAction();
  // The update may have changed the tree.
  if (FindShortCut(ShortCut) != Item) return false;
  // The first match decides: when it or an item above it is disabled or hidden, a later item with
  // the same shortcut is not tried. The root itself is not tested.
  for (TMenuItem* Up = Item; Up != nullptr && Up != FItems; Up = Up->GetParent())
    if (!Up->GetEnabled() || !Up->GetVisible()) return false;
  Item->Click();
  return true;
}

// --- TMainMenu

TMainMenu::~TMainMenu() {
  // Runs before the TMenu destructor disposes of the framework menu, so the bar lets go of it
  // while it still exists.
  if (MenusBarMenu != this) return;
  MenusBarMenu = nullptr;
  if (Application != nullptr && Application->GetHandle() != nullptr)
    OVApplicationSetMainMenu(Application->GetHandle(), nullptr, nullptr);
}

// --- TPopupMenu

TPopupMenu::TPopupMenu(TComponent* Owner) : TMenu(Owner) {}

TPopupMenu::~TPopupMenu() { SetPopupComponent(nullptr); }

void TPopupMenu::SetPopupComponent(TComponent* Value) {
  if (FPopupComponent == Value) return;
  if (FPopupComponent != nullptr) FPopupComponent->RemoveFreeNotification(this);
  FPopupComponent = Value;
  if (Value != nullptr) Value->FreeNotification(this);
}

void TPopupMenu::Notification(TComponent* Component, TOperation Operation) {
  TMenu::Notification(Component, Operation);
  if (Operation == opRemove && Component == FPopupComponent) FPopupComponent = nullptr;
}

void TPopupMenu::Popup(int32_t X, int32_t Y) {
  // Stored before OnPopup so that the handler can read it. The handler runs before the actions'
  // updates and the first build, so items it adds are updated and shown as well.
  FPopupPoint = Point(X, Y);
  if (OnPopup) OnPopup(this);
  GetItems()->InitiateActions();
  if (OVHandle Handle = GetHandle()) OVMenuPopup(Handle, X, Y);
}

TMenuItem* AddMenuItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                       TNotifyEvent OnClick) {
  auto* Item = new TMenuItem(Owner);
  // Name, caption and handler are set before Add, so the framework item is built once with its
  // final title and tag. The new item has GroupIndex 0, so Add throws when the list already holds
  // an item of a higher group.
  Item->SetName(Name);
  Item->SetCaption(Caption);
  Item->OnClick = OnClick;
  Parent->Add(Item);
  return Item;
}

bool ContextPopup(TControl* Control, TPoint Pos) {
  for (TControl* C = Control; C != nullptr; C = C->GetParent()) {
    // The cast gives nullptr both for a control without a menu and for a menu of another class, so
    // the search goes on to the parent in either case.
    auto* Menu = dynamic_cast<TPopupMenu*>(C->GetPopupMenu());
    if (Menu == nullptr || !Menu->GetAutoPopup()) continue;
    Menu->SetPopupComponent(C);
    // Both coordinates must be -1 to count as a keyboard request; a point with only one of them at
    // -1 is used as it is.
    if (Pos.X == -1 && Pos.Y == -1) Pos = C->ClientToScreen(Point(0, 0));
    Menu->Popup(Pos.X, Pos.Y);
    return true;
  }
  return false;
}

// --- the menu bar

namespace {

// The caller must make sure that Application and its handle exist. The file name follows the main
// form's actual class, even when Menu belongs to another form.
void MenusSetBar(TMainMenu* Menu) {
  TCustomForm* MainForm = Application->GetMainForm();
  OVHandle Handle = Menu != nullptr ? Menu->GetHandle() : nullptr;
  const std::string Name = MainForm != nullptr ? MainMenuNibName(typeid(*MainForm)) : std::string();
  const CFStringHolder File(Name.empty() ? nullptr : MakeCFString(Name));
  MenusBarMenu = Menu;
  MenusBarSet = true;
  OVApplicationSetMainMenu(Application->GetHandle(), Handle, File.get());
}

}  // namespace

void UpdateMenuBar() {
  if (Application == nullptr || Application->GetHandle() == nullptr) return;
  TCustomForm* MainForm = Application->GetMainForm();
  if (MainForm == nullptr) return;
  TCustomForm* Active = Screen != nullptr ? Screen->GetActiveForm() : nullptr;
  if (Active != nullptr && Active->IsToolWindow()) {
    // A tool window never takes the bar over: the form that is still active
    // behind it keeps it.
    Active = nullptr;
    for (int32_t I = 0; I < Screen->GetFormCount() && Active == nullptr; ++I) {
      TCustomForm* Form = Screen->GetForm(I);
      if (!Form->IsToolWindow() && Form->GetActive()) Active = Form;
    }
    // No other form is active behind the tool window, so the menu in the bar stays. With no menu
    // there, the main form's is tried below.
    if (Active == nullptr && MenusBarMenu != nullptr) return;
  }
  TMainMenu* Menu = Active != nullptr && Active->GetMenu() != nullptr ? Active->GetMenu() : MainForm->GetMenu();
  // Skips the framework call when nothing changes, as the forms call this often with the same
  // result.
  if (MenusBarSet && Menu == MenusBarMenu) return;
  MenusSetBar(Menu);
}

TMainMenu* GetMenuBarMenu() { return MenusBarMenu; }

void SetApplicationMenuItem(int32_t Index, TMenuItem* Item) {
  // TMenusAppSlot uses its index without a check, so this test keeps it within the two entries.
  if (Index < 0 || Index > 1) return;
  // Stored even without an application. The slot object made below carries the index, not the
  // item, and looks the item up here.
  MenusAppItems[Index] = Item;
  if (Application == nullptr) return;
  if (Item == nullptr)
    Application->SetMenuSlot(Index, nullptr);
  else
    Application->SetMenuSlot(Index, std::make_unique<TMenusAppSlot>(Index));
}

void RegisterMenusClasses() {
  // Binding the names to the setters gives a value written by name the same effect as a direct
  // call: the framework item follows, and GroupIndex can raise EMenuError. The menu classes below
  // add no properties of their own.
  RegisterClassInfo<TMenuItem, TComponent>("TMenuItem")
      .AddProperty("Caption", &TMenuItem::GetCaption, &TMenuItem::SetCaption)
      .AddProperty("Checked", &TMenuItem::GetChecked, &TMenuItem::SetChecked)
      .AddProperty("Enabled", &TMenuItem::GetEnabled, &TMenuItem::SetEnabled)
      .AddProperty("Visible", &TMenuItem::GetVisible, &TMenuItem::SetVisible)
      .AddProperty("GroupIndex", &TMenuItem::GetGroupIndex, &TMenuItem::SetGroupIndex)
      .AddProperty("RadioItem", &TMenuItem::GetRadioItem, &TMenuItem::SetRadioItem)
      .AddProperty("ImageIndex", &TMenuItem::GetImageIndex, &TMenuItem::SetImageIndex)
      .AddProperty("ShortCut", &TMenuItem::GetShortCut, &TMenuItem::SetShortCut);
  RegisterClassInfo<TMenu, TComponent>("TMenu");
  RegisterClassInfo<TMainMenu, TMenu>("TMainMenu");
  RegisterClassInfo<TPopupMenu, TMenu>("TPopupMenu");
}
