// Placeholder until the framework's own widgets land: every call does nothing.
#include "Cocoa/OVOwnViews.h"

GType OVComboViewGetType() { return GTK_TYPE_BOX; }
GtkWidget* OVComboViewNew(bool, bool) { return gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0); }
bool OVComboViewIsPopUp(GtkWidget*) { return false; }
bool OVComboViewIsTextured(GtkWidget*) { return false; }
GtkEntry* OVComboViewGetEntry(GtkWidget*) { return nullptr; }
int32_t OVComboViewGetCount(GtkWidget*) { return 0; }
void OVComboViewInsert(GtkWidget*, int32_t, const char*) {}
void OVComboViewDelete(GtkWidget*, int32_t) {}
std::string OVComboViewGetTitle(GtkWidget*, int32_t) { return {}; }
void OVComboViewSetImage(GtkWidget*, int32_t, GdkPixbuf*) {}
int32_t OVComboViewGetIndex(GtkWidget*) { return -1; }
void OVComboViewSetIndex(GtkWidget*, int32_t) {}
void OVComboViewDropDown(GtkWidget*) {}
bool OVComboViewIsDroppedDown(GtkWidget*) { return false; }
GtkWindow* OVComboViewGetListWindow(GtkWidget*) { return nullptr; }
GtkTreeView* OVComboViewGetListView(GtkWidget*) { return nullptr; }
void OVComboViewCloseUp(GtkWidget*) {}

GType OVStepperGetType() { return GTK_TYPE_BOX; }
GtkWidget* OVStepperNew() { return gtk_box_new(GTK_ORIENTATION_VERTICAL, 0); }
int32_t OVStepperGetValue(GtkWidget*) { return 0; }
void OVStepperSetValue(GtkWidget*, int32_t) {}
void OVStepperGetRange(GtkWidget*, int32_t* Min, int32_t* Max, int32_t* Increment) { *Min = *Max = *Increment = 0; }
void OVStepperSetRange(GtkWidget*, int32_t, int32_t, int32_t) {}
void OVStepperStep(GtkWidget*, int) {}

GType OVPathControlGetType() { return GTK_TYPE_BUTTON; }
GtkWidget* OVPathControlNew() { return gtk_button_new(); }
void OVPathControlSetPath(GtkWidget*, const std::string&) {}
std::string OVPathControlGetPath(GtkWidget*) { return {}; }
std::string OVPathControlGetClickedPath(GtkWidget*) { return {}; }
GtkMenu* OVPathControlGetMenu(GtkWidget*) { return nullptr; }
void OVPathControlChoose(GtkWidget*, int32_t) {}
