#pragma once
// Framework-internal: menu and menu-item handles over GtkMenuShell and
// GtkMenuItem (exported in Cocoa/OVMenuExport.h).
//
// A menu handle manages one shell (a GtkMenu, or the main menu bar while it
// is merged there) and is found from it; a program item is a
// GtkCheckMenuItem of our own subclass (a GtkSeparatorMenuItem for "-") that
// carries its handle, so every other item of a shell is an interface-file
// item. The check box of a program item (a radio for one of a group of
// choices) shows only while it is checked or mixed. The merging rules are
// Cocoa/OVMenuMerge.h.
//
// Every framework menu (one that a handle manages, or one up whose chain of
// submenus a handle's menu or the main menu bar is) is validated when it is
// about to show and raises the tracking flag (Cocoa/OVEventLoop.h) from
// showing until it hides.

#include <gtk/gtk.h>

#include <string>

#include "Cocoa/OVBase.h"
#include "Cocoa/OVMenuExport.h"
#include "Cocoa/OVMenuMerge.h"

class OVMenuItem;

class OVMenu : public OVObject, public OVMenuState {
public:
  // Takes a reference to Shell (sinking a floating one). Own: the handle
  // made it, so giving it up destroys it.
  OVMenu(GtkWidget* Shell, bool Own);
  void dispose() override;

  GtkMenuShell* shell() const { return Shell != nullptr ? GTK_MENU_SHELL(Shell) : nullptr; }
  void addItem(OVMenuItem* Item);
  void clear();
  void merge(GtkMenuShell* Into);
  void unmerge();
  void popup(double X, double Y);

  // The handle that manages Shell, nullptr when none does.
  static OVMenu* fromShell(GtkWidget* Shell);

protected:
  ~OVMenu() override = default;
};

class OVMenuItem : public OVObject, public OVMenuItemState {
public:
  explicit OVMenuItem(const std::string& Title);
  void dispose() override;
  void getProp(int32_t Id, int32_t Index, const PropWriter& Writer) override;
  void setProp(int32_t Id, int32_t Index, const PropReader& Reader) override;

  GtkWidget* widget() const { return static_cast<GtkWidget*>(Item); }
  int32_t tag() const { return fTag; }
  bool enabled() const { return fEnabled; }
  OVMenu* subMenu() const { return fSubMenu; }
  // The item was chosen: the replaced file item's action, else evMenuItemClick.
  void receiveAction();

  // The program item's handle of a platform item, nullptr for file items.
  static OVMenuItem* fromWidget(GtkWidget* Item);

protected:
  ~OVMenuItem() override = default;

private:
  void setChecked(int32_t State);

  bool fEnabled = true;
  int32_t fTag = 0;
  OVMenu* fSubMenu = nullptr;  // retained
};

// The standard action of a platform item: an OVNibMenuItem's, or the
// application-menu action a file wired it to; "" for none.
const char* OVMenuItemActionOf(GtkWidget* Item);
// Whether Item is in a pop-up menu: no menu up its chain is the main menu bar.
bool OVMenuItemInPopUp(GtkWidget* Item);
// Raises evMenuUpdate on the shell's handle and validates its items.
void OVMenuValidateShell(GtkMenuShell* Shell);
// Validates one item (program or file item); answers whether it is enabled.
bool OVMenuValidateItem(GtkWidget* Item);
// The main menu's key equivalent for a key press, validated first; true when
// an enabled item took it.
bool OVMenuPerformKeyEquivalent(GdkEventKey* Event);
// The item of the menu bar whose menu a key press opens when neither its
// window nor a key equivalent took it: for the menu-bar key (F10) the first
// shown, enabled item with a menu, for Alt with a letter the item of that
// mnemonic (a file item's first letter, see OVMenuBarMnemonicIndex);
// nullptr for none. The window's own mnemonics come before it.
GtkWidget* OVMenuBarItemForKey(GtkMenuShell* Bar, const GdkEventKey* Event);
// Installs the merger of the main menu and the key equivalents into the
// application (done when the framework loads).
void OVMenuRegister();
