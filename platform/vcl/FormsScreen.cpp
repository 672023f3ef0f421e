// The screen: the forms in activation order, the cursor, the monitors.

#include "platform/vcl/Forms.h"

TScreen* Screen = nullptr;

TScreen::TScreen(TComponent* Owner) : TComponent(Owner) {}

TScreen::~TScreen() {
  for (TMonitor* Monitor : FMonitors) delete Monitor;
}

int32_t TScreen::GetFormCount() const { return static_cast<int32_t>(FForms.size()); }
TCustomForm* TScreen::GetForm(int32_t Index) const { return FForms.at(static_cast<size_t>(Index)); }
TCustomForm* TScreen::GetActiveForm() const { return FActiveForm; }
TWinControl* TScreen::GetActiveControl() const { return nullptr; }
void TScreen::SetCursor(TCursor Value) { FCursor = Value; }
OVHandle TScreen::GetCursors(TCursor) { return nullptr; }
void TScreen::SetCursors(TCursor, OVHandle) {}
int32_t TScreen::GetMonitorCount() const { return 0; }
TMonitor* TScreen::GetMonitor(int32_t) const { return nullptr; }
std::vector<TRect> TScreen::GetWorkAreas() const { return {}; }
void TScreen::AddForm(TCustomForm* Form) { FForms.push_back(Form); }
void TScreen::RemoveForm(TCustomForm* Form) { std::erase(FForms, Form); }
void TScreen::FormActivated(TCustomForm* Form) { FActiveForm = Form; }
void TScreen::FormDeactivated(TCustomForm*) {}
void TScreen::RefreshMonitors() const {}

double GetControlBackingScale(TControl*) { return 1; }
