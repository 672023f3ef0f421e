#pragma once
// Framework-internal: the framework's own widgets, where GTK's would not do.
//
// - OVComboView: an editable combo box (a GtkEntry with an arrow button) or
//   a pop-up button (a button showing the chosen entry), both dropping down
//   the framework's own list: a pop-up window under the control holding a
//   fixed-height GtkTreeView (GtkComboBox builds a widget per entry, which
//   100,000 entries cannot afford). The list closes on a click outside,
//   Escape or a choice; Up, Down and Return move and choose.
//   Signals: "drop-down" (the list opens), "close-up" (it closed),
//   "choice" (the user chose an entry; the index is then the chosen one).
//   Program calls raise none of them.
// - OVStepper: two small arrow buttons changing an integer value between a
//   minimum and a maximum by an increment, without wrapping. Signal
//   "value-changed" on a user's change.
// - OVPathControl: a button showing the last component of a file path; it
//   drops down a menu of the path's components. Signal "chosen" when the
//   user picks one; the clicked component is then readable.

#include <gtk/gtk.h>

#include <cstdint>
#include <string>

// --- OVComboView
GType OVComboViewGetType();
// PopUp: a pop-up button (Textured: centred text, arrow at the bottom).
GtkWidget* OVComboViewNew(bool PopUp, bool Textured);
bool OVComboViewIsPopUp(GtkWidget* Combo);
bool OVComboViewIsTextured(GtkWidget* Combo);
// The entry of an editable combo box (nullptr for a pop-up button).
GtkEntry* OVComboViewGetEntry(GtkWidget* Combo);
// The button that drops the list down: a combo box's arrow button, the
// pop-up button itself.
GtkButton* OVComboViewGetButton(GtkWidget* Combo);
int32_t OVComboViewGetCount(GtkWidget* Combo);
// Out-of-range indices are ignored (insert: 0..count).
void OVComboViewInsert(GtkWidget* Combo, int32_t Index, const char* Title);
// Inserting or deleting before the chosen entry keeps that entry chosen;
// deleting it chooses none (a pop-up button then shows an empty title, a
// combo box keeps its text). -1 removes every entry.
void OVComboViewDelete(GtkWidget* Combo, int32_t Index);
std::string OVComboViewGetTitle(GtkWidget* Combo, int32_t Index);
// Pop-up buttons: the entry's image (a reference is taken; nullptr removes it).
void OVComboViewSetImage(GtkWidget* Combo, int32_t Index, GdkPixbuf* Image);
// -1 for none. Setting shows the entry (a combo box: as its text; none for
// -1); an index out of range is ignored.
int32_t OVComboViewGetIndex(GtkWidget* Combo);
void OVComboViewSetIndex(GtkWidget* Combo, int32_t Index);
// The drop-down list (for tests and keys): open, its window, close. Opening
// and closing raise "drop-down" and "close-up" as the user's do (the list
// window exists from the first drop-down on; nullptr before).
void OVComboViewDropDown(GtkWidget* Combo);
bool OVComboViewIsDroppedDown(GtkWidget* Combo);
GtkWindow* OVComboViewGetListWindow(GtkWidget* Combo);
GtkTreeView* OVComboViewGetListView(GtkWidget* Combo);
void OVComboViewCloseUp(GtkWidget* Combo);

// --- OVStepper
GType OVStepperGetType();
GtkWidget* OVStepperNew();
int32_t OVStepperGetValue(GtkWidget* Stepper);
// Clamped to the range; raises nothing.
void OVStepperSetValue(GtkWidget* Stepper, int32_t Value);
void OVStepperGetRange(GtkWidget* Stepper, int32_t* Min, int32_t* Max, int32_t* Increment);
// A new stepper: 0..100 by 1, value 0. A maximum below the minimum becomes
// the minimum; the value is clamped to the new range (raising nothing).
void OVStepperSetRange(GtkWidget* Stepper, int32_t Min, int32_t Max, int32_t Increment);
// A user's step (+1 up, -1 down), as the arrow buttons make it.
void OVStepperStep(GtkWidget* Stepper, int Direction);
// The arrow button stepping up (Direction > 0) or down.
GtkButton* OVStepperGetButton(GtkWidget* Stepper, int Direction);

// --- OVPathControl
GType OVPathControlGetType();
GtkWidget* OVPathControlNew();
// A file path ("" clears); the components are its folders and the item. The
// menu lists the item first, then its folders up to the root ("/").
void OVPathControlSetPath(GtkWidget* Path, const std::string& FilePath);
std::string OVPathControlGetPath(GtkWidget* Path);
// The path up to the component the user chose last, "" when none was chosen
// since the path was set.
std::string OVPathControlGetClickedPath(GtkWidget* Path);
// The component menu (for tests) and a user's choice of component Index.
GtkMenu* OVPathControlGetMenu(GtkWidget* Path);
void OVPathControlChoose(GtkWidget* Path, int32_t Index);
