#include "ui/UiFracManager.h"

#include <algorithm>

#include "fractal/FracLayer.h"
#include "general/GenUtils.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"
#include "ui/FormFractal.h"
#include "ui/UiClipboard.h"

namespace {

// The fractal window that is Control's topmost parent; nullptr when the
// topmost parent is no fractal window.
TFractalForm* UiFracManagerTopmostFractalForm(TControl* Control) {
  if (Control == nullptr) return nullptr;
  while (Control->GetParent() != nullptr) Control = Control->GetParent();
  return dynamic_cast<TFractalForm*>(Control);
}

}  // namespace

void TFractalManager::AddListener(const TNotifyEvent& Method, TFractalEvents Events, TControl* Control) {
  FListeners.push_back({{UiFracManagerTopmostFractalForm(Control), Events, Method}, FNextSerial++});
}

void TFractalManager::RemoveListener(const TNotifyEvent& Method) {
  const auto It = std::find_if(FListeners.begin(), FListeners.end(),
                               [&](const TEntry& E) { return SameMethod(E.Listener.Method, Method); });
  if (It != FListeners.end()) FListeners.erase(It);
}

void TFractalManager::SetListenerMask(const TNotifyEvent& Method, TFractalEvents Events) {
  const auto It = std::find_if(FListeners.begin(), FListeners.end(),
                               [&](const TEntry& E) { return SameMethod(E.Listener.Method, Method); });
  if (It != FListeners.end()) It->Listener.Events = Events;
}

void TFractalManager::NotifyListeners(TFractalEvent Event, TFractalForm* Form) {
  FCurrentEvent = Event;
  if (FListeners.empty()) return;
  // Serials present at the start, in order; the list is sorted by serial,
  // so each one is found again by a search from where the last one was.
  const uint64_t Last = FListeners.back().Serial;
  uint64_t Next = FListeners.front().Serial;
  for (;;) {
    const auto It = std::lower_bound(FListeners.begin(), FListeners.end(), Next,
                                     [](const TEntry& E, uint64_t S) { return E.Serial < S; });
    if (It == FListeners.end() || It->Serial > Last) return;
    Next = It->Serial + 1;
    // Copied: the call may change the list.
    const TFractalListener Listener = It->Listener;
    if ((Form == nullptr || Listener.Form == nullptr || Listener.Form == Form) && Listener.Events.Contains(Event))
      Listener.Method(this);
  }
}

void TFractalManager::SetActiveForm(TFractalForm* Form) {
  if (Form == FActiveForm) return;
  FActiveForm = Form;
  NotifyListeners(feChange, nullptr);
  NotifyListeners(feFormChange, nullptr);
}

void TFractalManager::BeginUpdate() {
  if (FActiveForm != nullptr) FActiveForm->GetFractal()->BeginUpdate();
}

void TFractalManager::EndUpdate(const std::string& Caption) {
  if (FActiveForm != nullptr) FActiveForm->GetFractal()->EndUpdate(Caption);
}

std::vector<TFractalListener> TFractalManager::GetListeners() const {
  std::vector<TFractalListener> Result;
  for (const TEntry& E : FListeners) Result.push_back(E.Listener);
  return Result;
}

TFractalManager* GetFractalManager() {
  static TFractalManager Manager;
  return &Manager;
}

void InValuesUpdate(const std::vector<IAnimationController*>& Controllers, const std::string& Caption,
                    const std::function<void()>& Body) {
  // A document is found by its controller among the fractal windows; the
  // document's own bracket (not the controller's) gives the step Caption.
  std::vector<TCustomFractal*> Owners;
  for (int32_t I = 0; Screen != nullptr && I < Screen->GetFormCount(); ++I) {
    auto* Form = dynamic_cast<TFractalForm*>(Screen->GetForm(I));
    TCustomFractal* Document = Form != nullptr ? Form->GetFractal() : nullptr;
    if (Document == nullptr || std::find(Owners.begin(), Owners.end(), Document) != Owners.end()) continue;
    if (std::find(Controllers.begin(), Controllers.end(), Document->GetController()) != Controllers.end())
      Owners.push_back(Document);
  }
  if (Owners.empty()) {
    TFractalManager* Manager = GetFractalManager();
    Manager->BeginUpdate();
    try {
      Body();
    } catch (...) {
      Manager->EndUpdate(Caption);
      throw;
    }
    Manager->EndUpdate(Caption);
    return;
  }
  // Opened: the brackets begun so far, closed again whatever happens.
  size_t Opened = 0;
  const auto CloseOpened = [&] {
    while (Opened > 0) Owners[--Opened]->EndUpdate(Caption);
  };
  try {
    for (TCustomFractal* Owner : Owners) {
      Owner->BeginUpdate();
      ++Opened;
    }
    Body();
  } catch (...) {
    CloseOpened();
    throw;
  }
  CloseOpened();
}

TContextualToolForm::TContextualToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TToolForm(Config, Panel), FFixedForm(Panel != nullptr ? dynamic_cast<TFractalForm*>(GetParentForm(Panel)) : nullptr) {}

TFractalForm* TContextualToolForm::GetFractalForm() const {
  return FFixedForm != nullptr ? FFixedForm : GetFractalManager()->GetActiveForm();
}

TInteractiveFractal* TContextualToolForm::GetFractal() const {
  TFractalForm* Form = GetFractalForm();
  return Form != nullptr ? Form->GetFractal() : nullptr;
}

TLayer* TContextualToolForm::GetLayer() const {
  TInteractiveFractal* Fractal = GetFractal();
  if (Fractal == nullptr) return nullptr;
  // A group is no layer: the active layer is set only for a layer item.
  return dynamic_cast<TLayer*>(Fractal->GetActiveItem());
}

void TContextualToolForm::Activate() {
  TToolForm::Activate();
  GetClipboardManager()->Update();
}
