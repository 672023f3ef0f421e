#pragma once
// The class library's menus over the framework's menu and menu-item handles
// (Cocoa/OVMenuExport.h), and the menu bar.
//
// A menu (TMainMenu, TPopupMenu) holds a tree of TMenuItem below its root
// item (Items). Its framework menu is made when first asked for (GetHandle)
// and from then on follows the tree: a change of an item list, of an item's
// place in the tag scheme or of a caption between "-" and text rebuilds the
// framework menu of that list (OVMenuClear, then the items added in list
// order), so a menu merged into the menu bar is placed by tag again. Other
// changes (caption, checked, enabled, visible, shortcut) go to the
// framework item at once. Without a window server the handles stay nullptr
// and the tree works alone.
//
// Captions: "&" marks a mnemonic and "&&" stands for "&"; the framework's
// items have no mnemonics, so they show the caption without the marks. A
// caption "-" makes a separator.
//
// Shortcuts are words: the virtual key in the low byte, 0x2000 Shift, 0x4000
// Ctrl (the Command key), 0x8000 Alt (Option); other bits are kept but mean
// nothing. An F1 shortcut gives no key equivalent (the key stays the help
// key of the platform).
//
// Menu tags: the one scheme between the program's menus, the menu-bar
// interface files and the framework, which replaces a file item by the
// program item of equal tag (tag 0 never matches). A tag names the same
// command in every window.
//   - A top-level item of a main menu: 1000 x (GroupIndex + 1) + its rank
//     among that menu's top-level items of the same GroupIndex (0, 1, ...).
//     The program's menus give File 1, Edit 2, View 3, the document
//     windows' own menus 4, Window 6 and Help 7: Edit is 3000 and Window
//     7000 in every window.
//   - An inner item of a main menu named after a standard command: UndoItem
//     101, RedoItem 102, CutItem 103, CopyItem 104, PasteItem 105,
//     DeleteItem 106, SelectAllItem 107.
//   - Every other item, and every item of a pop-up menu: 0 (added in program
//     order, never matched).
//   - The component's Tag stays the program's (recent-file and preset
//     indexes) and never becomes the framework tag.
// The menu-bar files hold the application menu (tag 1: About, Preferences,
// the two custom items, Quit), an Edit menu (3000) with Undo, Redo, Cut,
// Copy, Paste, Delete and Select All (101-107, no key equivalents: the
// program's items bring theirs) and, in the main window's file, a Window
// menu (7000) with the standard window items (tag 0). Tags compare only
// within one menu level, so the application menu's 1 never meets 101-107.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVRecords.h"
#include "platform/rtl/Components.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/ControlsBase.h"

class TBitmap;
class TCustomImageList;
class TControl;
class TEventData;
class TMenu;
class TMenuItem;

// A menu operation that cannot be done (an item inserted twice, an index out
// of range).
KX_DECLARE_EXCEPTION(EMenuError, Exception);

using TShortCut = uint16_t;
constexpr TShortCut scShift = 0x2000, scCtrl = 0x4000, scAlt = 0x8000, scNone = 0;

// The shortcut word of a key and its modifiers (ssShift, ssCtrl, ssAlt).
TShortCut ShortCut(uint16_t Key, TShiftState Shift);
// The key (low byte) and modifiers of a shortcut word; other bits are dropped.
void ShortCutToKey(TShortCut Value, uint16_t& Key, TShiftState& Shift);
// Writes the key equivalent of Value into a framework key record: false
// (and nothing written) when the shortcut gives none (none, F1).
bool ShortCutToKeyEvent(TShortCut Value, OVKeyEvent& Event);
// Caption without mnemonic marks: "&" removed, "&&" giving "&".
std::string StripHotkey(const std::string& Caption);
// The standard command names with their fixed tags; 0 for other names.
int32_t StandardMenuItemTag(const std::string& Name);

class TMenuItem : public TComponent {
public:
  explicit TMenuItem(TComponent* Owner);
  // Frees the item's items and leaves its parent.
  ~TMenuItem() override;

  const std::string& GetCaption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // A separator: the caption "-".
  bool IsLine() const { return FCaption == "-"; }
  bool GetChecked() const { return FChecked; }
  // Checking a radio item unchecks the other radio items of its list with
  // the same GroupIndex.
  void SetChecked(bool Value);
  bool GetRadioItem() const { return FRadioItem; }
  void SetRadioItem(bool Value);
  uint8_t GetGroupIndex() const { return FGroupIndex; }
  // The items of a list keep GroupIndex order: a group lower than an
  // earlier item's is an EMenuError; the later items are raised to it.
  void SetGroupIndex(uint8_t Value);
  bool GetEnabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool GetVisible() const { return FVisible; }
  void SetVisible(bool Value);
  const std::string& GetHint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  TShortCut GetShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  // Stored only: the framework's items carry no image and no default mark.
  int32_t GetImageIndex() const { return FImageIndex; }
  void SetImageIndex(int32_t Value) { FImageIndex = Value; }
  bool GetDefault() const { return FDefault; }
  void SetDefault(bool Value) { FDefault = Value; }
  TBitmap& GetBitmap();
  bool GetAutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  int32_t GetHelpContext() const { return FHelpContext; }
  void SetHelpContext(int32_t Value) { FHelpContext = Value; }

  // The linked action (nullptr for none): the item takes its caption, hint,
  // shortcut, states, image and group, and a click executes it.
  TBasicAction* GetAction() const;
  void SetAction(TBasicAction* Value);

  int32_t GetCount() const { return static_cast<int32_t>(FItems.size()); }
  // EMenuError outside 0 .. count - 1.
  TMenuItem* GetItem(int32_t Index) const;
  TMenuItem* GetParent() const { return FParent; }
  int32_t IndexOf(const TMenuItem* Item) const;
  // The position in the parent's list; -1 without parent.
  int32_t GetMenuIndex() const;
  // Appends Item; EMenuError when it is in a list already (also this one).
  void Add(TMenuItem* Item);
  // Puts Item at Index (0 .. count); EMenuError as Add, outside, or with a
  // GroupIndex below an earlier item's (the later items are raised to it).
  // So a main menu's items are in tag order, which a rebuild in list order
  // needs.
  void Insert(int32_t Index, TMenuItem* Item);
  // Takes the item at Index out of the list (it is not freed).
  void Delete(int32_t Index);
  void Remove(TMenuItem* Item);
  // Frees every item of the list.
  void Clear();
  // The item of the list whose caption without marks is Caption's without
  // marks, ignoring case; nullptr when none.
  TMenuItem* Find(const std::string& Caption) const;
  // The menu whose tree holds the item; nullptr while it is in none.
  TMenu* GetMenu() const;

  // The item was chosen: OnClick, or the action when OnClick is not its
  // own; an AutoCheck item turns its check over first. Nothing while
  // disabled.
  virtual void Click();
  // The action's update, so that the item shows the action's state.
  void InitiateAction();
  // InitiateAction of every item of the list.
  void InitiateActions();

  // The framework tag of the scheme above.
  int32_t GetFrameworkTag() const;
  // The framework item (nullptr until its menu was built, or without a
  // window server) and the framework menu of its list (nullptr without
  // items).
  OVHandle GetHandle() const { return FHandle; }
  OVHandle GetSubMenuHandle() const { return FSubMenu; }

  TNotifyEvent OnClick;

  // A new name may give another framework tag.
  void SetName(const std::string& Value) override;

private:
  friend class TMenu;
  friend class TMenuActionLink;
  bool Destroying() const;
  // The framework menu that holds this item's list: the menu's for the root.
  OVHandle ListHandle() const;
  // Makes the framework item (and its list's menu) and writes its state.
  void BuildHandle();
  // Rebuilds the framework menu of the list when it exists.
  void ListChanged();
  void RebuildList();
  void WriteState();
  void WriteShortCut();
  void WriteMnemonic();
  void HandleEvent(TEventData& Event);
  void HandleListEvent(TEventData& Event);
  void FreeHandles();
  void TurnSiblingsOff();
  // The items of a list stay in GroupIndex order: an item at Position may
  // not have a lower group than the items before it (EMenuError), and the
  // items from Position on are raised to at least Value.
  void VerifyGroupIndex(int32_t Position, uint8_t Value);

  std::string FCaption;
  bool FChecked = false;
  bool FRadioItem = false;
  uint8_t FGroupIndex = 0;
  bool FEnabled = true;
  bool FVisible = true;
  std::string FHint;
  TShortCut FShortCut = 0;
  int32_t FImageIndex = -1;
  bool FDefault = false;
  bool FAutoCheck = false;
  int32_t FHelpContext = 0;
  std::unique_ptr<TBitmap> FBitmap;
  std::unique_ptr<TActionLink> FActionLink;

  TMenuItem* FParent = nullptr;
  std::vector<TMenuItem*> FItems;
  // The root item's menu.
  TMenu* FMenu = nullptr;
  OVHandle FHandle = nullptr;
  OVHandle FSubMenu = nullptr;
  bool FDestroying = false;
};

// How a menu sets its items' hot keys and drops redundant separators
// (AutoHotkeys, AutoLineReduction): stored only - the framework's menus
// show no access keys and keep every separator the program puts.
enum TMenuAutoFlag : uint8_t { maAutomatic, maManual, maParent };

class TMenu : public TComponent {
public:
  explicit TMenu(TComponent* Owner = nullptr);
  // Frees the items and the framework menu.
  ~TMenu() override;

  // The root item, whose list is the menu's items.
  TMenuItem* GetItems() const { return FItems; }
  // Stored only: the framework's items show no images.
  TCustomImageList* GetImages() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TMenuAutoFlag GetAutoHotkeys() const { return FAutoHotkeys; }
  void SetAutoHotkeys(TMenuAutoFlag Value) { FAutoHotkeys = Value; }
  TMenuAutoFlag GetAutoLineReduction() const { return FAutoLineReduction; }
  void SetAutoLineReduction(TMenuAutoFlag Value) { FAutoLineReduction = Value; }
  // The framework menu with the items in it, made at the first call;
  // nullptr without a window server.
  OVHandle GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  // A main menu's items take the tag scheme's tags; a pop-up menu's none.
  virtual bool IsMainMenu() const { return false; }

  // Runs the click of the item whose shortcut is ShortCut (the key with
  // 0x2000 Shift, 0x4000 Ctrl, 0x8000 Alt) after its action's update, when
  // it and its parents are enabled and visible; false when none has it or
  // it is disabled.
  virtual bool IsShortCut(uint16_t ShortCut);
  // The first item of the tree (depth first) with that shortcut; nullptr
  // when none has it (0 never matches).
  TMenuItem* FindShortCut(TShortCut Value) const;

protected:
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  friend class TMenuItem;
  void HandleEvent(TEventData& Event);
  TMenuItem* FItems;
  TCustomImageList* FImages = nullptr;
  OVHandle FHandle = nullptr;
  TMenuAutoFlag FAutoHotkeys = maAutomatic;
  TMenuAutoFlag FAutoLineReduction = maAutomatic;
};

class TMainMenu : public TMenu {
public:
  explicit TMainMenu(TComponent* Owner = nullptr) : TMenu(Owner) {}
  // Leaves the menu bar first when it is there.
  ~TMainMenu() override;
  bool IsMainMenu() const override { return true; }
};

enum TPopupAlignment : uint8_t { paLeft, paRight, paCenter };

class TPopupMenu : public TMenu {
public:
  explicit TPopupMenu(TComponent* Owner = nullptr);
  ~TPopupMenu() override;

  bool GetAutoPopup() const { return FAutoPopup; }
  void SetAutoPopup(bool Value) { FAutoPopup = Value; }
  TPopupAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TPopupAlignment Value) { FAlignment = Value; }
  // The component the menu was popped up for (set by the context request,
  // or by the program before Popup); cleared when that component goes.
  TComponent* GetPopupComponent() const { return FPopupComponent; }
  void SetPopupComponent(TComponent* Value);
  // Where the last Popup showed the menu (screen coordinates).
  TPoint GetPopupPoint() const { return FPopupPoint; }

  // OnPopup, the actions' updates, then the menu at the screen point (X, Y)
  // until it closes, after the chosen item's click.
  virtual void Popup(int32_t X, int32_t Y);

  TNotifyEvent OnPopup;

protected:
  void Notification(TComponent* Component, TOperation Operation) override;

private:
  bool FAutoPopup = true;
  TPopupAlignment FAlignment = paLeft;
  TComponent* FPopupComponent = nullptr;
  TPoint FPopupPoint;
};

// An item made in code: owned by Owner, named Name, added last under Parent;
// an empty OnClick (separators) leaves it without a handler.
TMenuItem* AddMenuItem(TComponent* Owner, TMenuItem* Parent, const std::string& Name, const std::string& Caption,
                       TNotifyEvent OnClick);

// A context request for Control at the screen point Pos: the pop-up menu of
// Control, else of the nearest parent that has one (an AutoPopup one), pops
// up with Control as its PopupComponent. A request from the keyboard comes
// at (-1, -1): the menu shows at the control's top-left corner. False when
// no menu popped up.
bool ContextPopup(TControl* Control, TPoint Pos);

// The menu bar follows the forms: the menu of the active form that is no
// tool window when it has one (while a tool window is active, the form
// that was active before it keeps the bar), else the main form's. The
// forms call it when the active form, a form's menu or the main form
// changes. The bar's file is the main form's menu-bar file
// (MainMenuNibName). Nothing without an application or a main form.
void UpdateMenuBar();
// The menu shown in the bar (nullptr for none).
TMainMenu* GetMenuBarMenu();

// Hands a menu item to the application menu: Index 0 About, 1 Preferences.
// Choosing the application-menu item clicks Item; the item's visibility
// and enabled state show there. nullptr clears the slot. The slot forgets
// an item that is freed.
void SetApplicationMenuItem(int32_t Index, TMenuItem* Item);

void RegisterMenusClasses();
