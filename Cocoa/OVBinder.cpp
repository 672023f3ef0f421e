// Form binders: the classes the program registers, one per interface file,
// and their instances, which hold the file's views by outlet name.
#include <map>

#include "Cocoa/OVWindow.h"

namespace {

// Registering stores a list of outlets under a class name, and creating a binder copies the list
// held at that moment, so later registrations leave existing binders unchanged. connect then fills
// the binder's views from a GtkBuilder, and outlet looks them up.
std::map<std::string, std::vector<OVFormBinderOutletInfo>>& BinderClasses() {
  // Never deleted, so the map stays usable while static objects are destroyed at exit.
  static auto* const Classes = new std::map<std::string, std::vector<OVFormBinderOutletInfo>>();
  return *Classes;
}

}  // namespace

void OVFormBinderRegister(const char* Name, const OVBinderOutlet* Outlets, int32_t Count) {
  if (Name == nullptr || Count < 0 || (Count > 0 && Outlets == nullptr)) return;
  std::vector<OVFormBinderOutletInfo> List;
  for (int32_t I = 0; I < Count; ++I)
    List.push_back({Outlets[I].name != nullptr ? Outlets[I].name : "", Outlets[I].visual != 0});
  // A second registration under the same name replaces the first list.
  BinderClasses()[Name] = std::move(List);
}

void OVFormBinderUnregister(const char* Name) {
  if (Name != nullptr) BinderClasses().erase(Name);
}

OVFormBinder* OVFormBinderCreate(const std::string& Name) {
  auto Found = BinderClasses().find(Name);
  return Found != BinderClasses().end() ? new OVFormBinder(Name, Found->second) : nullptr;
}

// Sized from the member, since the parameter is already moved from: fOutlets must be declared
// before fValues.
OVFormBinder::OVFormBinder(std::string ClassName, std::vector<OVFormBinderOutletInfo> Outlets)
    : fClassName(std::move(ClassName)), fOutlets(std::move(Outlets)), fValues(fOutlets.size(), nullptr) {}

OVFormBinder::~OVFormBinder() {
  for (GtkWidget* View : fValues)
    if (View != nullptr) g_object_unref(View);
}

void OVFormBinder::connect(GtkBuilder* Builder) {
  for (size_t I = 0; I < fOutlets.size(); ++I) {
    // A filled slot keeps its first view, so connecting again takes no second reference.
    if (!fOutlets[I].Visual || fValues[I] != nullptr) continue;
    GObject* Object = gtk_builder_get_object(Builder, fOutlets[I].Name.c_str());
    // The reference keeps the view alive after the builder is gone; the destructor drops it.
    if (Object != nullptr && GTK_IS_WIDGET(Object)) fValues[I] = GTK_WIDGET(g_object_ref(Object));
  }
}

bool OVFormBinder::hasOutlet(const std::string& Name) const {
  for (const auto& Outlet : fOutlets)
    if (Outlet.Name == Name) return true;
  return false;
}

// nullptr means either an unknown name or an outlet without a view; hasOutlet tells them apart.
GtkWidget* OVFormBinder::outlet(const std::string& Name) const {
  for (size_t I = 0; I < fOutlets.size(); ++I)
    if (fOutlets[I].Name == Name) return fValues[I];
  return nullptr;
}
