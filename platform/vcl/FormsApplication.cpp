// The application object and the application events.

#include "platform/vcl/Forms.h"

TApplication* Application = nullptr;

TApplication::TApplication(TComponent* Owner) : TComponent(Owner) {}
TApplication::~TApplication() = default;
void TApplication::SetShowHint(bool Value) { FShowHint = Value; }
void TApplication::SetHint(const std::string& Value) { FHint = Value; }
void TApplication::Run() {}
void TApplication::Terminate() { FTerminated = true; }
void TApplication::ProcessMessages() { OVApplicationProcessMessages(); }
void TApplication::HandleException(TObject*, const Exception&) {}
bool TApplication::HelpCommand(int32_t, intptr_t) { return false; }
void TApplication::SetMenuSlot(int32_t Index, std::unique_ptr<IApplicationMenuSlot> Slot) {
  if (Index == 0 || Index == 1) FMenuSlots[Index] = std::move(Slot);
}
IApplicationMenuSlot* TApplication::GetMenuSlot(int32_t Index) const {
  return Index == 0 || Index == 1 ? FMenuSlots[Index].get() : nullptr;
}
TApplication::TIdleHook TApplication::SetIdleHook(TIdleHook Hook) { return std::exchange(FIdleHook, Hook); }
void TApplication::FormCreated(TCustomForm* Form, const std::type_info&) {
  if (FMainForm == nullptr) FMainForm = Form;
}
void TApplication::HandleAppEvent(TEventData&) {}

TApplication* CreateApplication() {
  if (Application == nullptr) Application = new TApplication(nullptr);
  return Application;
}

void FreeApplication() {
  delete Application;
  Application = nullptr;
}

TApplicationEvents::TApplicationEvents(TComponent* Owner) : TComponent(Owner) {}
TApplicationEvents::~TApplicationEvents() = default;
