// Interface files: GtkBuilder XML in a module's Resources/, extension ".ui".
//
// GtkBuilder is given a file only after a scan of our own has read it whole
// (Cocoa/OVNibCache.h, which keeps the text and the scan for the next load):
// the scan refuses files that are not well-formed and an <object> inside a
// <property>, and it lists the top-level objects in the file's order, which
// GtkBuilder's object table does not keep.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVMenuActions.h"
#include "Cocoa/OVNibCache.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVTable.h"

namespace {

const char* const NibActionKey = "OVAppMenuAction";

// The application's actions, by item number.
const char* const NibAppActions[] = {"orderFrontAbout:", "orderFrontPreferences:", "actionForCustomMenuItem1:",
                                     "actionForCustomMenuItem2:"};

bool IsNibMenu(GObject* Object) { return GTK_IS_MENU(Object) || GTK_IS_MENU_BAR(Object); }

// A load failed part way: the windows and menus built so far are toplevels
// that GTK keeps alive; nobody else will destroy them.
void DestroyNibToplevels(GtkBuilder* Builder) {
  GSList* Objects = gtk_builder_get_objects(Builder);
  std::vector<GtkWidget*> Doomed;
  for (GSList* Item = Objects; Item != nullptr; Item = Item->next) {
    GObject* Object = G_OBJECT(Item->data);
    if (GTK_IS_WINDOW(Object) || GTK_IS_MENU(Object)) Doomed.push_back(GTK_WIDGET(g_object_ref(Object)));
  }
  g_slist_free(Objects);
  for (GtkWidget* Widget : Doomed) {
    gtk_widget_destroy(Widget);
    g_object_unref(Widget);
  }
}

void OnNibAppAction(gpointer Instance) {
  int64_t Number = OVAppGetMenuItemAction(GTK_WIDGET(Instance));
  if (Number >= 0 && OVApp != nullptr) OVApp->sendEvent(evAppMenuItem, &Number);
}

void ConnectNibSignal(GtkBuilder*, GObject* Object, const gchar* Signal, const gchar* Handler, GObject*,
                      GConnectFlags Flags, gpointer) {
  for (size_t I = 0; I < G_N_ELEMENTS(NibAppActions); ++I) {
    if (std::strcmp(Handler, NibAppActions[I]) != 0 || !GTK_IS_WIDGET(Object)) continue;
    g_object_set_data(Object, NibActionKey, GINT_TO_POINTER(static_cast<int>(I) + 1));
    // The handler reads only the instance: it fits every signal's arguments.
    g_signal_connect_data(Object, Signal, G_CALLBACK(OnNibAppAction), nullptr, nullptr,
                          static_cast<GConnectFlags>(Flags & G_CONNECT_AFTER));
    return;
  }
}

}  // namespace

void OVAppDestroyNibContents(OVNibContents& Contents) {
  if (Contents.Builder != nullptr) {
    DestroyNibToplevels(Contents.Builder);
    g_object_unref(Contents.Builder);
  }
  Contents = OVNibContents();
}

int64_t OVAppGetMenuItemAction(GtkWidget* Item) {
  if (Item == nullptr) return -1;
  // A file's menu item names the application's action as its standard action.
  if (OVIsNibMenuItem(Item) && *OVNibMenuItemGetAction(Item) != 0)
    return OVMenuAppActionNumber(OVNibMenuItemGetAction(Item));
  return static_cast<int64_t>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(Item), NibActionKey))) - 1;
}

bool OVAppLoadNibFile(OVHandle Module, const char* Name, OVNibContents& Out) {
  if (Name == nullptr || !OVHasDisplay()) return false;
  if (Module == nullptr) {
    if (OVApp == nullptr) return false;
    OVObjectGetProp(OVApp, prAppModule, 0, &Module, sizeof(Module));
  }
  const std::string NameBytes(Name);
  const CFStringHolder NameText(CFStringCreateWithBytes(NameBytes.data(), NameBytes.size(), kCFStringEncodingUTF8));
  const CFStringHolder Type(CFStringCreateWithBytes("ui", 2, kCFStringEncodingUTF8));
  CFStringRef Found = OVModuleGetResourcePath(Module, NameText.get(), Type.get());
  if (Found == nullptr) return false;
  const std::string Path = CFStringGetUTF8Text(Found);
  const std::shared_ptr<const OVNibFile> File = OVNibCachedFile(Path);
  if (File == nullptr) return false;
  // Files name the framework's own classes: GtkBuilder finds only types
  // that are registered already.
  OVNibMenuItemGetType();
  OVFrameViewGetType();
  OVCustomControlGetType();
  OVComboViewGetType();
  OVStepperGetType();
  OVPathControlGetType();
  OVImageGridGetType();
  OVTableViewGetType();
  OVOutlineViewGetType();
  GtkBuilder* Builder = gtk_builder_new();
  GError* Error = nullptr;
  if (gtk_builder_add_from_string(Builder, File->Text.data(), File->Text.size(), &Error) == 0) {
    g_clear_error(&Error);
    DestroyNibToplevels(Builder);
    g_object_unref(Builder);
    return false;
  }
  gtk_builder_connect_signals_full(Builder, ConnectNibSignal, nullptr);
  OVNibContents Contents;
  Contents.Builder = Builder;
  for (const std::string& Id : File->TopLevel) {
    GObject* Object = gtk_builder_get_object(Builder, Id.c_str());
    if (Object == nullptr) continue;
    if (GTK_IS_WINDOW(Object))
      Contents.Window = GTK_WINDOW(Object);
    else if (IsNibMenu(Object))
      Contents.Menu = GTK_WIDGET(Object);
  }
  Out = Contents;
  return true;
}
