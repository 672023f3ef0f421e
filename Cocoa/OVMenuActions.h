#pragma once
// Framework-internal: the menu items of interface files and the standard
// actions they name.
//
// Interface files name OVNibMenuItem, a GtkMenuItem with the properties
// "tag" (int: where program items of the same tag take its place; 0 never
// matches), "standard-action" (one of the names below) and
// "key-equivalent" (GTK's accelerator syntax, "<Primary>c"). Choosing one
// that no program item replaced performs its standard action.
//
// Standard actions act on the focused widget of the key window (the active
// toplevel), walking up to the first widget that takes them:
//   copy, cut, paste    the widget's copy-clipboard, cut-clipboard,
//                       paste-clipboard signals
//   select-all          a GtkEditable selects its whole text; a GtkTextView
//                       and a GtkTreeView emit their "select-all"
//   delete              a GtkEditable or GtkTextView deletes its selection
//   undo, redo          a widget with an "undo" or "redo" signal (GTK's own
//                       entries have none)
//   minimize, close     the key window itself (close asks like its title
//                       bar's button)
//   about, preferences, app-item-2, app-item-3
//                       the application-menu actions: the application
//                       raises evAppMenuItem with 0 to 3
//   quit                the application terminates (asking first)

#include <gtk/gtk.h>

#include <cstdint>

GType OVNibMenuItemGetType();
bool OVIsNibMenuItem(GtkWidget* Item);
// The file's tag and standard action ("" when none) of an OVNibMenuItem; 0
// and "" for every other widget.
int32_t OVNibMenuItemGetTag(GtkWidget* Item);
const char* OVNibMenuItemGetAction(GtkWidget* Item);

// The application-menu item number (0 to 3) of a standard action, -1 for the
// others, and back (nullptr outside 0 to 3).
int64_t OVMenuAppActionNumber(const char* Action);
const char* OVMenuAppActionName(int64_t Number);

// The key window: the active toplevel that is shown, else nullptr.
GtkWindow* OVMenuKeyWindow();
// Whether something takes Action now. With Perform it also does it; the
// answer is then whether it was done. An unknown or empty action is taken
// by nothing.
bool OVMenuPerformAction(const char* Action, bool Perform);

// A menu item's key equivalent: an accelerator keyval (0 for none) and its
// modifiers, kept on the item and shown by its label.
void OVMenuItemSetKeyEquivalent(GtkWidget* Item, guint Keyval, GdkModifierType Modifiers);
bool OVMenuItemGetKeyEquivalent(GtkWidget* Item, guint& Keyval, GdkModifierType& Modifiers);
// Shows the item's key equivalent in its label (the label may come later
// than the key; validation calls this again).
void OVMenuItemShowKeyEquivalent(GtkWidget* Item);
