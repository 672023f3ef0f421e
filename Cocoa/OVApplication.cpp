#include "Cocoa/OVApplication.h"

#include <string>
#include <unordered_map>

#include "Cocoa/OVBase.h"

namespace {

const char* const DelegateKey = "OVWindowEventDelegate";
GtkWindow* ModalWindow = nullptr;
std::unordered_map<const GtkWidget*, OVHandle>* Wrappers = nullptr;

}  // namespace

void OVAppSetWindowDelegate(GtkWindow* Window, OVWindowEventDelegate* Delegate) {
  if (Window != nullptr) g_object_set_data(G_OBJECT(Window), DelegateKey, Delegate);
}

OVWindowEventDelegate* OVAppGetWindowDelegate(GtkWindow* Window) {
  if (Window == nullptr) return nullptr;
  return static_cast<OVWindowEventDelegate*>(g_object_get_data(G_OBJECT(Window), DelegateKey));
}

GtkWindow* OVAppSetModalWindow(GtkWindow* Window) {
  GtkWindow* Previous = ModalWindow;
  ModalWindow = Window;
  return Previous;
}

GtkWindow* OVAppGetModalWindow() { return ModalWindow; }

void OVAppSetWrapperForView(GtkWidget* View, OVHandle Control) {
  if (View == nullptr || Control == nullptr) return;
  if (Wrappers == nullptr) Wrappers = new std::unordered_map<const GtkWidget*, OVHandle>();
  if (!Wrappers->emplace(View, Control).second) {
    OVReportAssertion("setWrapperForView", __FILE__, __LINE__, "Wrapper already in dictionary");
    return;
  }
  Control->retain();
}

OVHandle OVAppGetWrapperForView(GtkWidget* View) {
  if (View == nullptr || Wrappers == nullptr) return nullptr;
  auto Found = Wrappers->find(View);
  return Found != Wrappers->end() ? Found->second : nullptr;
}

void OVAppRemoveWrapperForView(GtkWidget* View) {
  if (View == nullptr || Wrappers == nullptr) return;
  auto Found = Wrappers->find(View);
  if (Found == Wrappers->end()) return;
  OVHandle Control = Found->second;
  Wrappers->erase(Found);
  Control->release();
}

bool OVAppLoadNibFile(OVHandle Module, const char* Name, OVNibContents& Out) {
  if (Name == nullptr) return false;
  if (Module == nullptr) {
    if (OVApp == nullptr) return false;
    OVObjectGetProp(OVApp, prAppModule, 0, &Module, sizeof(Module));
  }
  const std::string NameBytes(Name);
  CFStringHolder NameText(CFStringCreateWithBytes(NameBytes.data(), NameBytes.size(), kCFStringEncodingUTF8));
  CFStringHolder Type(CFStringCreateWithBytes("ui", 2, kCFStringEncodingUTF8));
  CFStringRef Path = OVModuleGetResourcePath(Module, NameText.get(), Type.get());
  if (Path == nullptr) return false;
  GtkBuilder* Builder = gtk_builder_new();
  GError* Error = nullptr;
  if (gtk_builder_add_from_file(Builder, CFStringGetUTF8Text(Path).c_str(), &Error) == 0) {
    g_clear_error(&Error);
    g_object_unref(Builder);
    return false;
  }
  OVNibContents Contents;
  Contents.Builder = Builder;
  GSList* Objects = gtk_builder_get_objects(Builder);
  for (GSList* Item = Objects; Item != nullptr; Item = Item->next) {
    if (GTK_IS_WINDOW(Item->data) && gtk_widget_get_parent(GTK_WIDGET(Item->data)) == nullptr)
      Contents.Window = GTK_WINDOW(Item->data);
    else if (GTK_IS_MENU_SHELL(Item->data) && gtk_widget_get_parent(GTK_WIDGET(Item->data)) == nullptr)
      Contents.Menu = GTK_WIDGET(Item->data);
  }
  g_slist_free(Objects);
  Out = Contents;
  return true;
}

void OVAppSetMenuStripHidden(bool) {}

bool OVAppIsAppearanceDark() { return false; }
