#pragma once
// Orvanekit: menu and menu-item handles, exported to the program (no toolkit
// types here).
//
// The program builds its menus as handles; interface files bring menus of
// their own (above all the main menu with the standard items). A program
// item whose tag equals a file item's tag takes that item's place and
// inherits its standard action: choosing it performs the action (copy in the
// focused text field, say) and raises evMenuItemClick only when nothing took
// the action. Tag 0 never matches. Before a menu shows, the menu raises
// evMenuUpdate and its items are validated:
//   1. an item that replaced a file item is enabled when something would
//      take that item's action; otherwise it goes on with 2 to 4;
//   2. it is disabled when prMenuItemEnabled is false;
//   3. else enabled when it has a submenu;
//   4. else enabled unless a modal window runs and the item is in the main
//      menu (items of pop-up menus stay usable).
// Key equivalents of the main menu work from every framework window whose
// handler did not consume the key. Everything belongs to the main thread.

#include <cstdint>

#include "Cocoa/OVRecords.h"
#include "platform/corefoundation/CFString.h"

// Menu item properties (value kinds of Cocoa/OVRecords.h).
enum : int32_t {
  prMenuItemEnabled = 1000,   // boolean: the item's own enabled flag (see validation)
  prMenuItemVisible = 1001,   // boolean
  prMenuItemChecked = 1002,   // integer: 0 off, 1 on, -1 mixed; written as 32 bits
  prMenuItemCaption = 1003,   // object: the title (also the submenu's)
  prMenuItemSubMenu = 1004,   // handle: the submenu (0 for none); not retained when read
  prMenuItemShortCut = 1005,  // key, write only: the key equivalent from an OVKeyEvent
  prMenuItemTag = 1006,       // integer, write only: the tag, as 32 bits
  prMenuItemMnemonic = 1007,  // integer, write only: the character (Unicode) that Alt
                              // with it opens a menu-bar item by, 0 for none
  prMenuItemRadio = 1008      // boolean: the item is one of a group of choices, its mark
                              // a radio's rather than a check box's
};

extern "C" {

// A new empty menu; nullptr without a window server.
OVHandle OVMenuCreate();
// A separator for the title "-", else an item with that title (a plain
// label: no mnemonics), no key equivalent, tag 0; nullptr without a window
// server.
OVHandle OVMenuItemCreate(CFStringRef Title);
// Adds Item at its tag's place: from where the last addition stopped, before
// the first item that is not an alternate and has tag 0 or a higher tag; a
// file item of an equal tag (not 0) is replaced. An item that is in another
// menu already is moved.
void OVMenuAddItem(OVHandle Menu, OVHandle Item);
// Takes every program item out; replaced file items come back at their
// places. A menu of file items only does not change.
void OVMenuClear(OVHandle Menu);
// Shows Menu as a context menu at the screen point (X, Y) (top left of the
// first monitor, y down; a point outside every monitor is moved onto the
// nearest one) for the key window, else the front-most window, else the
// window of the event being handled (a status icon's), and returns when it
// closes, after the chosen item's action.
void OVMenuPopup(OVHandle Menu, double X, double Y);
// The interface-file menu of Window with a reference for the caller
// (OVObjectDispose), or nullptr when the file had none.
OVHandle OVMenuCreateFromWindow(OVHandle Window);
}
