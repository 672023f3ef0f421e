#include "controls/AdvBars.h"

#include <algorithm>

#include "general/CommonUtilsFiles.h"
#include "platform/rtl/SysUtils.h"

// --- TAdvDockBar ------------------------------------------------------------------

TAdvDockBar::TAdvDockBar(TComponent* Owner) : TCustomToolDockBar(Owner) {
  FDockWidth = ScaleDpiValue(240);
  SetWidth(FDockWidth);
}

TAdvDockBar::~TAdvDockBar() {
  // TAdvDockBar's own SetManager even for a subclass: the subclass is gone.
  TAdvDockBar::SetManager(nullptr);
  FreePanels();
}

void TAdvDockBar::FreePanels() {
  // Each panel leaves both lists as it goes.
  while (!FPanels.empty()) delete FPanels.back();
  FRecentPanels.clear();
}

void TAdvDockBar::SetManager(TToolManager* Value) {
  if (Value == FManager) return;
  if (FManager != nullptr) {
    TToolManager* Former = FManager;
    FManager = nullptr;
    Former->RemoveDockBar(this);
  }
  FreePanels();
  if (Value == nullptr) return;
  FManager = Value;
  Value->AddDockBar(this);
  for (int32_t I = 0; I < Value->GetConfigCount(); ++I) new TToolPanel(this, Value->GetConfig(I));
  if (!GetComponentState().Contains(csLoading)) UpdatePanels();
}

void TAdvDockBar::UpdatePanels() {
  // A copy: a docked window's construction may reach back into the bar.
  const std::vector<TToolPanel*> Panels = FPanels;
  for (TToolPanel* Panel : Panels)
    if (IndexOfPanel(Panel) >= 0) Panel->UpdateForm();
}

void TAdvDockBar::MovePanel(int32_t CurIndex, int32_t NewIndex) {
  const int32_t Count = GetPanelCount();
  if (CurIndex < 0 || CurIndex >= Count || NewIndex < 0 || NewIndex >= Count) return;
  TToolPanel* Panel = FPanels[static_cast<size_t>(CurIndex)];
  FPanels.erase(FPanels.begin() + CurIndex);
  FPanels.insert(FPanels.begin() + NewIndex, Panel);
}

TToolPanel* TAdvDockBar::GetPanel(int32_t Index) const {
  if (Index < 0 || Index >= GetPanelCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FPanels[static_cast<size_t>(Index)];
}

int32_t TAdvDockBar::IndexOfPanel(const TToolPanel* Panel) const {
  const auto Found = std::find(FPanels.begin(), FPanels.end(), Panel);
  return Found != FPanels.end() ? static_cast<int32_t>(Found - FPanels.begin()) : -1;
}

TToolPanel* TAdvDockBar::PanelByClass(const TToolFormClass* ToolClass) const {
  for (TToolPanel* Panel : FPanels)
    if (Panel->GetConfig()->GetToolClass()->SameClass(ToolClass)) return Panel;
  throw Exception("Tool class not found");
}

// --- TToolPanel ---------------------------------------------------------------------

TToolPanel::TToolPanel(TAdvDockBar* DockBar, TToolConfig* Config)
    : TCustomToolPanel(DockBar, Config), FDockBar(DockBar) {
  SetVisible(false);
  SetParent(DockBar);
  SetHeight(ScaleDpiValue(22));
  DockBar->FPanels.push_back(this);
  DockBar->FRecentPanels.push_back(this);
}

TToolPanel::~TToolPanel() {
  std::erase(FDockBar->FPanels, this);
  std::erase(FDockBar->FRecentPanels, this);
}

void TToolPanel::UpdateForm() {
  TToolConfig* Config = GetConfig();
  if (!Config->GetDocked()) {
    delete GetForm();
  } else if (GetForm() == nullptr) {
    Config->GetToolClass()->Create(Config, this);
  }
  SetVisible(Config->GetDocked());
}
