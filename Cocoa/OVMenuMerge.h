#pragma once
// Framework-internal: the rules by which program menu items and interface-file
// menu items share one menu, apart from the toolkit.
//
// A shell is an ordered list of platform items (a GtkMenuShell, or the tests'
// model). An item belongs to the program when it has program state
// (OVMenuItemState); every other item is an interface-file item. Items carry
// tags; tag 0 gives no place and is never matched. A program item that takes
// the place of a file item with its own tag keeps that file item (NibItem)
// and gives it back at its own position when it leaves the menu.
//
// References: a shell holds its items. An item taken out of a shell is "in
// hand" (one reference that the taker owns) until it is inserted again
// (insert consumes the hand's reference) or dropped. A program item always
// has one more reference, its handle's; a file item kept as NibItem is held
// by that link's hand reference.

#include <cstdint>

struct OVMenuState;

// What a program item adds to its platform item.
struct OVMenuItemState {
  void* Item = nullptr;             // its own platform item
  void* NibItem = nullptr;          // the file item it replaced (in hand), or nullptr
  OVMenuState* SubMenu = nullptr;   // its submenu handle's state, or nullptr
  // The file submenu its SubMenu was merged into (the replaced item's own).
  void* MergedSubShell = nullptr;
};

// What a menu handle adds to its shell.
struct OVMenuState {
  void* Shell = nullptr;
  int32_t AddIndex = 0;
};

// The toolkit under the rules.
class OVMenuShellOps {
public:
  virtual int32_t count(void* Shell) = 0;
  virtual void* itemAt(void* Shell, int32_t Index) = 0;
  // Takes the item at Index out of Shell; the caller holds it in hand.
  virtual void takeOut(void* Shell, int32_t Index) = 0;
  // Inserts an item in hand at Index (Index == count appends); consumes the hand.
  virtual void insert(void* Shell, void* Item, int32_t Index) = 0;
  // Takes a hand reference to Item, or gives one up.
  virtual void hold(void* Item) = 0;
  virtual void drop(void* Item) = 0;
  virtual int32_t tag(void* Item) = 0;
  // The toolkit has no alternate items; the rules still skip them.
  virtual bool isAlternate(void* Item) = 0;
  virtual OVMenuItemState* programItem(void* Item) = 0;
  // The shell of Item's submenu, or nullptr; setting nullptr detaches it
  // (the submenu stays alive: whoever detaches holds it).
  virtual void* subShell(void* Item) = 0;
  virtual void setSubShell(void* Item, void* Shell) = 0;
  // A new empty shell (owned by the caller's menu state) and giving one up.
  virtual void* newShell() = 0;
  virtual void releaseShell(void* Shell) = 0;
  // Menu is now the delegate of its Shell (after a merge or an unmerge);
  // sets Menu.Shell. No reference changes hands.
  virtual void manage(OVMenuState& Menu, void* Shell) = 0;
  // The shell that holds Item (nullptr when none) and the menu state that
  // manages a shell (nullptr when no menu handle does).
  virtual void* shellOf(void* Item) = 0;
  virtual OVMenuState* managerOf(void* Shell) = 0;

protected:
  ~OVMenuShellOps() = default;
};

// Adds program item Item at the tag's place, starting at Menu.AddIndex; an
// item that is in a shell already is taken out of it first.
void OVMenuMergeAddItem(OVMenuShellOps& Ops, OVMenuState& Menu, OVMenuItemState& Item, int32_t Tag);
// Takes program item Item out of the shell that holds it, putting a replaced
// file item back at its place; the managing menu's AddIndex keeps pointing
// at the same neighbour. Nothing for an item in no shell.
void OVMenuMergeRemoveItem(OVMenuShellOps& Ops, OVMenuItemState& Item);
// Takes every program item out (last to first), putting replaced file items
// back; AddIndex becomes 0. A menu of file items only does not change.
void OVMenuMergeClear(OVMenuShellOps& Ops, OVMenuState& Menu);
// Moves the items of Menu into Shell by tag and makes Menu manage Shell; its
// own shell is given up.
void OVMenuMergeInto(OVMenuShellOps& Ops, OVMenuState& Menu, void* Shell);
// Moves the program items of Menu's shell into a new shell (in order),
// putting replaced file items back; Menu then manages the new shell.
void OVMenuMergeUnmerge(OVMenuShellOps& Ops, OVMenuState& Menu);
// Links Item to the file item Nib it replaced (in hand), merging Item's
// submenu into Nib's; and undoes that link (the file item is handed back to
// the caller, who inserts it).
void OVMenuMergeLinkNib(OVMenuShellOps& Ops, OVMenuItemState& Item, void* Nib);
void* OVMenuMergeUnlinkNib(OVMenuShellOps& Ops, OVMenuItemState& Item);
// Sets Item's submenu handle (nullptr removes it), merging it into the
// replaced file item's submenu when there is one.
void OVMenuMergeSetSubMenu(OVMenuShellOps& Ops, OVMenuItemState& Item, OVMenuState* SubMenu);

// --- validation ---------------------------------------------------------------------

struct OVMenuValidationFacts {
  bool Replacing = false;      // the item replaced a file item
  bool ActionTaken = false;    // something would take that item's action
  bool Enabled = true;         // the item's own enabled flag
  bool HasSubMenu = false;
  bool ModalRunning = false;
  bool InPopUp = false;        // no menu up its chain is the main menu
};
// Whether a program item is enabled. A replacing item that nothing takes
// goes on like any other item, so that a command of the program keeps its
// own handling where the file's action has no taker.
constexpr bool OVMenuItemValidates(const OVMenuValidationFacts& F) {
  if (F.Replacing && F.ActionTaken) return true;
  if (!F.Enabled) return false;
  if (F.HasSubMenu) return true;
  return !F.ModalRunning || F.InPopUp;
}
