// Interface files: GtkBuilder XML in a module's Resources/, extension ".ui".
//
// GtkBuilder is given a file only after a scan of our own has read it whole:
// the scan refuses files that are not well-formed and an <object> inside a
// <property> (the newer toolkit's syntax, on which GtkBuilder 3 fails in its
// error path instead of reporting), and it lists the top-level objects in the
// file's order, which GtkBuilder's object table does not keep.

#include <cstring>
#include <string>
#include <vector>

#include "Cocoa/OVApplication.h"
#include "Cocoa/OVCustomControl.h"
#include "Cocoa/OVEventLoop.h"
#include "Cocoa/OVFrameView.h"
#include "Cocoa/OVImageGrid.h"
#include "Cocoa/OVMenuActions.h"
#include "Cocoa/OVOwnViews.h"
#include "Cocoa/OVTable.h"

namespace {

const char* const NibActionKey = "OVAppMenuAction";

// The application's actions, by item number.
const char* const NibAppActions[] = {"orderFrontAbout:", "orderFrontPreferences:", "actionForCustomMenuItem1:",
                                     "actionForCustomMenuItem2:"};

struct TNibScan {
  int Depth = 0;
  int InProperty = 0;
  // GtkBuilder names an object without an id "___object_<n>___", counting
  // such objects through the file.
  int Anonymous = 0;
  std::vector<std::string> TopLevel;
};

const char* NibAttribute(const gchar** Names, const gchar** Values, const char* Name) {
  for (int I = 0; Names[I] != nullptr; ++I)
    if (std::strcmp(Names[I], Name) == 0) return Values[I];
  return nullptr;
}

void NibScanStart(GMarkupParseContext*, const gchar* Element, const gchar** Names, const gchar** Values,
                  gpointer Data, GError** Error) {
  auto* Scan = static_cast<TNibScan*>(Data);
  if (std::strcmp(Element, "object") == 0) {
    if (Scan->InProperty > 0) {
      g_set_error_literal(Error, G_MARKUP_ERROR, G_MARKUP_ERROR_INVALID_CONTENT, "an object inside a property");
      return;
    }
    const char* Id = NibAttribute(Names, Values, "id");
    const std::string Name = Id != nullptr ? std::string(Id) : "___object_" + std::to_string(++Scan->Anonymous) + "___";
    if (Scan->Depth == 1) Scan->TopLevel.push_back(Name);
  } else if (std::strcmp(Element, "property") == 0) {
    ++Scan->InProperty;
  }
  ++Scan->Depth;
}

void NibScanEnd(GMarkupParseContext*, const gchar* Element, gpointer Data, GError**) {
  auto* Scan = static_cast<TNibScan*>(Data);
  --Scan->Depth;
  if (std::strcmp(Element, "property") == 0) --Scan->InProperty;
}

bool ScanNib(const std::string& Path, TNibScan& Scan) {
  gchar* Text = nullptr;
  gsize Length = 0;
  if (!g_file_get_contents(Path.c_str(), &Text, &Length, nullptr)) return false;
  const GMarkupParser Parser = {NibScanStart, NibScanEnd, nullptr, nullptr, nullptr};
  GMarkupParseContext* Context = g_markup_parse_context_new(&Parser, G_MARKUP_TREAT_CDATA_AS_TEXT, &Scan, nullptr);
  const bool Good = g_markup_parse_context_parse(Context, Text, static_cast<gssize>(Length), nullptr) &&
                    g_markup_parse_context_end_parse(Context, nullptr);
  g_markup_parse_context_free(Context);
  g_free(Text);
  return Good;
}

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
  TNibScan Scan;
  if (!ScanNib(Path, Scan)) return false;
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
  if (gtk_builder_add_from_file(Builder, Path.c_str(), &Error) == 0) {
    g_clear_error(&Error);
    DestroyNibToplevels(Builder);
    g_object_unref(Builder);
    return false;
  }
  gtk_builder_connect_signals_full(Builder, ConnectNibSignal, nullptr);
  OVNibContents Contents;
  Contents.Builder = Builder;
  for (const std::string& Id : Scan.TopLevel) {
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
