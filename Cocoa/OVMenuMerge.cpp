/*
 * Merges program items into a shell of interface-file items by tag and can take them apart again.
 * Adding an item or merging a menu may replace a file item; the link functions then keep that item
 * and join the two submenus, which calls the merge again one level down. Removing, clearing and
 * unmerging go through the unlink function, which splits the submenus and hands the file item back
 * for reinsertion. Each step must keep the hand references balanced.
 */
#include "Cocoa/OVMenuMerge.h"

void OVMenuMergeAddItem(OVMenuShellOps& Ops, OVMenuState& Menu, OVMenuItemState& Item, int32_t Tag) {
  // An item has one place: adding it again moves it.
  OVMenuMergeRemoveItem(Ops, Item);
  void* Shell = Menu.Shell;
  const int32_t Count = Ops.count(Shell);
  // Read after the removal above, which may have shortened this shell and moved AddIndex. An index
  // out of range means append.
  if (Menu.AddIndex < 0 || Menu.AddIndex > Count) Menu.AddIndex = Count;
  while (Menu.AddIndex < Ops.count(Shell)) {
    void* Existing = Ops.itemAt(Shell, Menu.AddIndex);
    const int32_t E = Ops.tag(Existing);
    // With shell tags 1 and 3, AddIndex 0 and Tag 3, the loop passes tag 1, replaces the file item
    // at index 1 and leaves AddIndex at 2.
    if (!Ops.isAlternate(Existing) && (E == 0 || Tag < E)) break;
    // Only a file item is replaced; a program item of the same tag stays
    // before the new one.
    if (E != 0 && E == Tag && Ops.programItem(Existing) == nullptr && Item.NibItem == nullptr) {
      Ops.takeOut(Shell, Menu.AddIndex);
      OVMenuMergeLinkNib(Ops, Item, Existing);
      break;
    }
    ++Menu.AddIndex;
  }
  // The insert uses up this reference, so the handle's own one remains.
  Ops.hold(Item.Item);
  Ops.insert(Shell, Item.Item, Menu.AddIndex);
  ++Menu.AddIndex;
}

void OVMenuMergeRemoveItem(OVMenuShellOps& Ops, OVMenuItemState& Item) {
  void* Shell = Ops.shellOf(Item.Item);
  if (Shell == nullptr) return;
  int32_t I = 0;
  while (I < Ops.count(Shell) && Ops.itemAt(Shell, I) != Item.Item) ++I;
  if (I == Ops.count(Shell)) return;
  Ops.takeOut(Shell, I);
  Ops.drop(Item.Item);
  // A returned file item fills the gap, so later indexes don't move. Otherwise AddIndex follows:
  // removing index 1 turns 3 into 2.
  if (void* Nib = OVMenuMergeUnlinkNib(Ops, Item)) {
    Ops.insert(Shell, Nib, I);
  } else if (OVMenuState* Manager = Ops.managerOf(Shell); Manager != nullptr && I < Manager->AddIndex) {
    --Manager->AddIndex;
  }
}

void OVMenuMergeClear(OVMenuShellOps& Ops, OVMenuState& Menu) {
  void* Shell = Menu.Shell;
  for (int32_t I = Ops.count(Shell) - 1; I >= 0; --I) {
    void* Candidate = Ops.itemAt(Shell, I);
    OVMenuItemState* Program = Ops.programItem(Candidate);
    if (Program == nullptr) continue;
    Ops.takeOut(Shell, I);
    Ops.drop(Candidate);
    if (void* Nib = OVMenuMergeUnlinkNib(Ops, *Program)) Ops.insert(Shell, Nib, I);
  }
  Menu.AddIndex = 0;
}

void OVMenuMergeInto(OVMenuShellOps& Ops, OVMenuState& Menu, void* Shell) {
  void* Own = Menu.Shell;
  if (Own == Shell) return;
  int32_t Base = 0;
  while (Ops.count(Own) > 0) {
    void* Q = Ops.itemAt(Own, 0);
    Ops.takeOut(Own, 0);
    OVMenuItemState* Program = Ops.programItem(Q);
    const int32_t D = Ops.tag(Q);
    // Starting after the previous item keeps the menu's own order. Program tags 5 and 7 merged
    // into file tags 1, 5, 9 give 1, 5, 7, 9, with the file's 5 replaced.
    int32_t I = Base;
    while (I < Ops.count(Shell)) {
      void* Existing = Ops.itemAt(Shell, I);
      const int32_t E = Ops.tag(Existing);
      if (Ops.isAlternate(Existing) || (E != 0 && E < D)) {
        ++I;
        continue;
      }
      break;
    }
    if (I < Ops.count(Shell) && D != 0 && Program != nullptr && Program->NibItem == nullptr) {
      void* Existing = Ops.itemAt(Shell, I);
      if (Ops.tag(Existing) == D && Ops.programItem(Existing) == nullptr) {
        Ops.takeOut(Shell, I);
        OVMenuMergeLinkNib(Ops, *Program, Existing);
      }
    }
    Ops.insert(Shell, Q, I);
    Base = I + 1;
  }
  // The menu's own reference to its new shell, since manage transfers none; the unmerge drops it.
  Ops.hold(Shell);
  Ops.manage(Menu, Shell);
  Ops.releaseShell(Own);
  Menu.AddIndex = Ops.count(Shell);
}

void OVMenuMergeUnmerge(OVMenuShellOps& Ops, OVMenuState& Menu) {
  void* Merged = Menu.Shell;
  void* Fresh = Ops.newShell();
  int32_t I = 0;
  while (I < Ops.count(Merged)) {
    void* Candidate = Ops.itemAt(Merged, I);
    OVMenuItemState* Program = Ops.programItem(Candidate);
    if (Program == nullptr) {
      ++I;
      continue;
    }
    Ops.takeOut(Merged, I);
    Ops.insert(Fresh, Candidate, Ops.count(Fresh));
    if (void* Nib = OVMenuMergeUnlinkNib(Ops, *Program)) {
      Ops.insert(Merged, Nib, I);
      ++I;
    }
  }
  Ops.manage(Menu, Fresh);
  Ops.drop(Merged);
  Menu.AddIndex = Ops.count(Fresh);
}

void OVMenuMergeLinkNib(OVMenuShellOps& Ops, OVMenuItemState& Item, void* Nib) {
  Item.NibItem = Nib;
  void* FileSub = Ops.subShell(Nib);
  // Unless both sides have a submenu there is nothing to merge, and MergedSubShell stays nullptr
  // so that unlinking leaves the submenus alone.
  if (FileSub == nullptr || Item.SubMenu == nullptr) return;
  // The file's submenu moves to the program item with the program's submenu
  // items merged into it; the link keeps it alive while it is detached.
  Ops.hold(FileSub);
  Ops.setSubShell(Nib, nullptr);
  Ops.setSubShell(Item.Item, nullptr);
  OVMenuMergeInto(Ops, *Item.SubMenu, FileSub);
  Ops.setSubShell(Item.Item, FileSub);
  Item.MergedSubShell = FileSub;
}

void* OVMenuMergeUnlinkNib(OVMenuShellOps& Ops, OVMenuItemState& Item) {
  void* Nib = Item.NibItem;
  if (Nib == nullptr) return nullptr;
  if (void* FileSub = Item.MergedSubShell) {
    Ops.setSubShell(Item.Item, nullptr);
    if (Item.SubMenu != nullptr) {
      // Must come before the file's submenu is reattached, so that it returns without program
      // items. It also gives SubMenu a new shell, which the next line reads.
      OVMenuMergeUnmerge(Ops, *Item.SubMenu);
      Ops.setSubShell(Item.Item, Item.SubMenu->Shell);
    }
    Ops.setSubShell(Nib, FileSub);
    Ops.drop(FileSub);
    Item.MergedSubShell = nullptr;
  }
  Item.NibItem = nullptr;
  return Nib;
}

void OVMenuMergeSetSubMenu(OVMenuShellOps& Ops, OVMenuItemState& Item, OVMenuState* SubMenu) {
  // Undo a merge of the previous submenu first, so that the file's submenu
  // goes back to the file item and can take the new one.
  void* Nib = Item.NibItem;
  // Unlinking clears NibItem, so the local Nib carries the hand reference until the link is made
  // again.
  if (Nib != nullptr) OVMenuMergeUnlinkNib(Ops, Item);
  Ops.setSubShell(Item.Item, nullptr);
  Item.SubMenu = SubMenu;
  if (SubMenu != nullptr) Ops.setSubShell(Item.Item, SubMenu->Shell);
  if (Nib != nullptr) OVMenuMergeLinkNib(Ops, Item, Nib);
}
