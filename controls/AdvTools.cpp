#include "controls/AdvTools.h"

#include <cxxabi.h>

#include <algorithm>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "Cocoa/OVWindowExport.h"
#include "general/CommonUtils.h"
#include "general/CommonUtilsFiles.h"
#include "general/CommonUtilsWindows.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// The design's opacity range: 31 keeps a window visible.
constexpr int32_t ToolMinOpacity = 31;
constexpr int32_t ToolMaxOpacity = 255;

int32_t ToolsClampToInt32(int64_t Value) {
  return static_cast<int32_t>(std::clamp<int64_t>(Value, INT32_MIN, INT32_MAX));
}

// Round to the nearest integer, ties to even (the processor's default
// rounding). Products of a screen size and a single-precision fraction are
// exact in double precision.
int32_t ToolsRoundEven(double Value) {
  return ToolsClampToInt32(static_cast<int64_t>(std::nearbyint(std::clamp(Value, -4e9, 4e9))));
}

// Sets a floating window's NoActivate flag for a scope and clears it again,
// also when showing raises.
class TToolsNoActivateGuard {
public:
  explicit TToolsNoActivateGuard(TToolForm* Form) : FForm(Form) {
    if (FForm != nullptr) FForm->SetNoActivate(true);
  }
  ~TToolsNoActivateGuard() {
    if (FForm != nullptr) FForm->SetNoActivate(false);
  }
  TToolsNoActivateGuard(const TToolsNoActivateGuard&) = delete;
  TToolsNoActivateGuard& operator=(const TToolsNoActivateGuard&) = delete;

private:
  TToolForm* FForm;
};

// One config's sub-section of the "Tools" section.
class TToolLayoutItem : public TObject {
public:
  TToolLayoutItem(TToolConfig* Config, int32_t& StoredIndex) : FConfig(Config), FStoredIndex(StoredIndex) {}

  void Serialize(TSettingSerializer* S) {
    FStoredIndex = S->SerializeIntegerValue("Index", FConfig->GetIndex());
    FConfig->SetHeight(S->SerializeIntegerValue("Height", FConfig->GetHeight()));
    FConfig->SetOpacity(S->SerializeIntegerValue("Opacity", FConfig->GetOpacity()));
    const TRect Current = FConfig->GetFloatingBounds();
    const int32_t CurrentWidth = ToolsClampToInt32(int64_t{Current.Right} - Current.Left);
    const int32_t CurrentHeight = ToolsClampToInt32(int64_t{Current.Bottom} - Current.Top);
    const int32_t Left = S->SerializeIntegerValue("FloatingLeft", Current.Left);
    const int32_t Top = S->SerializeIntegerValue("FloatingTop", Current.Top);
    const int32_t Width = S->SerializePixelsValue("FloatingWidth", CurrentWidth);
    const int32_t Height = S->SerializePixelsValue("FloatingHeight", CurrentHeight);
    // Only a rectangle that was read is fitted: a writer, or a reader
    // without these keys, leaves the current bounds exactly as they are (a
    // default layout may place a window partly off the work area, or
    // inverted, on purpose).
    if (Left != Current.Left || Top != Current.Top || Width != CurrentWidth || Height != CurrentHeight) {
      TRect Bounds{Left, Top, ToolsClampToInt32(int64_t{Left} + Width), ToolsClampToInt32(int64_t{Top} + Height)};
      FitRectToWorkArea(Bounds, GetPlacementWorkAreas());
      FConfig->SetFloatingBounds(Bounds);
    }
    FConfig->SetDocked(S->SerializeBoolValue("Docked", FConfig->GetDocked()));
    FConfig->SetVisible(S->SerializeBoolValue("Visible", FConfig->GetVisible()));
  }

private:
  TToolConfig* FConfig;
  int32_t& FStoredIndex;
};

}  // namespace

// --- TToolFormClass ---------------------------------------------------------

std::string TToolFormClass::ClassName() const {
  int Status = 0;
  const std::unique_ptr<char, decltype(&std::free)> Demangled(
      abi::__cxa_demangle(Type->name(), nullptr, nullptr, &Status), &std::free);
  std::string Name = Status == 0 && Demangled ? std::string(Demangled.get()) : std::string(Type->name());
  const size_t Scope = Name.rfind("::");
  return Scope != std::string::npos ? Name.substr(Scope + 2) : Name;
}

// --- TCustomToolPanel ---------------------------------------------------------

TCustomToolPanel::~TCustomToolPanel() { delete FForm; }

// --- TToolForm ------------------------------------------------------------------

TToolForm::TToolForm(TToolConfig* Config, TCustomToolPanel* Panel)
    : TForm(Panel != nullptr ? static_cast<TComponent*>(Panel) : static_cast<TComponent*>(Config)),
      FConfig(Config),
      FPanel(Panel) {
  if (FPanel != nullptr) {
    FPanel->FForm = this;
  } else {
    FConfig->FForm = this;
    // Floating tool windows stay above the document windows.
    SetFormStyle(fsStayOnTop);
  }
}

TToolForm::~TToolForm() {
  if (FPanel != nullptr) {
    if (FPanel->FForm == this) FPanel->FForm = nullptr;
  } else if (FConfig->FForm == this) {
    FConfig->FForm = nullptr;
  }
}

void TToolForm::Construct() {
  TForm::Construct();
  SetKeyPreview(true);
  if (FPanel != nullptr) SetParent(FPanel);
}

void TToolForm::AfterConstruction() {
  const TRect Bounds = FConfig->GetFloatingBounds();
  TForm::AfterConstruction();
  if (FPanel == nullptr) {
    if (Bounds != TRect{}) SetWindowBounds(Bounds);
    UpdateOpacity();
  }
  if (FConfig->GetHeight() == 0)
    FConfig->SetHeight(ScaleDpiValue(22) + GetHeight() + ScaleDpiValue(4) + ScaleDpiValue(2));
}

void TToolForm::SetWindowBounds(const TRect& Value) {
  if (!HasFormWindow()) {
    SetBounds(Value.Left, Value.Top, ToolsClampToInt32(int64_t{Value.Right} - Value.Left),
              ToolsClampToInt32(int64_t{Value.Bottom} - Value.Top));
    return;
  }
  OVHandle Window = GetWindowHandle();
  const TRect Frame = ObjectGetRectProp(Window, prWindowBounds);
  const TRect Client = ObjectGetRectProp(Window, prWindowClientRect);
  const int64_t ExtraWidth = int64_t{Frame.Right} - Frame.Left - (int64_t{Client.Right} - Client.Left);
  const int64_t ExtraHeight = int64_t{Frame.Bottom} - Frame.Top - (int64_t{Client.Bottom} - Client.Top);
  int32_t Width = ToolsClampToInt32(int64_t{Value.Right} - Value.Left - ExtraWidth);
  int32_t Height = ToolsClampToInt32(int64_t{Value.Bottom} - Value.Top - ExtraHeight);
  if (!CheckNewSize(Width, Height)) {
    Width = GetClientWidth();
    Height = GetClientHeight();
  }
  ObjectSetRectProp(Window, prWindowBounds,
                    TRect{Value.Left, Value.Top, ToolsClampToInt32(int64_t{Value.Left} + Width + ExtraWidth),
                          ToolsClampToInt32(int64_t{Value.Top} + Height + ExtraHeight)});
}

void TToolForm::UpdateOpacity() {
  const int32_t Opacity = FConfig->GetOpacity();
  SetAlphaBlendValue(static_cast<uint8_t>(ClampInteger(Opacity, 0, 255)));
  SetAlphaBlend(Opacity < 255);
}

void TToolForm::VisibleChanged() {
  // The class library shows a window without activation while its
  // activate-on-show property is off.
  if (GetVisible() && HasFormWindow()) ObjectSetBoolProp(GetWindowHandle(), prWindowActivateOnShow, !FNoActivate);
  TForm::VisibleChanged();
}

// --- TToolConfig ------------------------------------------------------------------

TToolConfig::TToolConfig(TToolManager* Manager, const TToolFormClass* ToolClass)
    : TComponent(Manager), FManager(Manager), FToolClass(ToolClass) {
  assert(ToolClass != nullptr && "a tool is registered with its window class");
  FIndex = Manager->GetConfigCount();
  Manager->FConfigs.push_back(this);
  try {
    FToolClass->Create(this, nullptr);
  } catch (...) {
    Manager->FConfigs.pop_back();
    throw;
  }
  FVisible = FForm != nullptr && FForm->GetVisible();
}

TToolConfig::~TToolConfig() {
  // The floating window reaches back into the config while it goes.
  DestroyComponents();
}

void TToolConfig::SetIndex(int32_t NewIndex) {
  std::vector<TToolConfig*>& Configs = FManager->FConfigs;
  if (NewIndex < 0 || NewIndex >= static_cast<int32_t>(Configs.size()))
    throw EListError(Format("List index out of bounds (%d)", {NewIndex}));
  const int32_t CurIndex = FIndex;
  Configs.erase(Configs.begin() + CurIndex);
  Configs.insert(Configs.begin() + NewIndex, this);
  for (TCustomToolDockBar* DockBar : FManager->FDockBars) DockBar->MovePanel(CurIndex, NewIndex);
  for (size_t I = 0; I < Configs.size(); ++I) Configs[I]->FIndex = static_cast<int32_t>(I);
  FManager->UpdateDockBars();
}

void TToolConfig::SetDocked(bool Value) {
  if (Value == FDocked) return;
  FDocked = Value;
  if (Value) {
    delete FForm;
    FForm = nullptr;
  }
  FManager->UpdateDockBars();
  if (Value) return;
  try {
    FToolClass->Create(this, nullptr);
    FForm->SetVisible(FVisible);
  } catch (...) {
    // Without a floating window the tool stays docked: the dock bars make
    // their windows again.
    delete FForm;
    FForm = nullptr;
    FDocked = true;
    FManager->UpdateDockBars();
    throw;
  }
}

void TToolConfig::SetVisible(bool Value) {
  if (Value == FVisible) return;
  if (FForm != nullptr) FForm->SetVisible(Value);
  FVisible = Value;
}

void TToolConfig::ShowInactive() {
  const TToolsNoActivateGuard Guard(FForm);
  Show();
}

void TToolConfig::SetOpacity(int32_t Value) {
  Value = ClampInteger(Value, ToolMinOpacity, ToolMaxOpacity);
  if (Value == FOpacity) return;
  FOpacity = Value;
  if (FForm != nullptr) FForm->UpdateOpacity();
}

void TToolConfig::SetFloatingBounds(const TRect& Value) {
  if (Value == FFloatingBounds) return;
  FFloatingBounds = Value;
  if (FForm != nullptr) FForm->SetWindowBounds(Value);
}

void TToolConfig::SetFloatingFractions(float L, float T, float R, float B) {
  const std::vector<TRect> Areas = GetPlacementWorkAreas();
  const TRect Area = Areas.empty() ? TRect{} : Areas.front();
  const double W = int64_t{Area.Right} - Area.Left, H = int64_t{Area.Bottom} - Area.Top;
  const int64_t X0 = Area.Left, Y0 = Area.Top;
  SetFloatingBounds(TRect{ToolsClampToInt32(X0 + ToolsRoundEven(W * L)), ToolsClampToInt32(Y0 + ToolsRoundEven(H * T)),
                          ToolsClampToInt32(X0 + ToolsRoundEven(W * R)),
                          ToolsClampToInt32(Y0 + int64_t{ToolsRoundEven(H * B)} - ScaleDpiValue(2))});
}

// --- TToolManager --------------------------------------------------------------------

TToolManager::TToolManager(TComponent* Owner) : TComponent(Owner) {}

TToolManager::~TToolManager() {
  // A dock bar leaves the list in its SetManager; one that did not would
  // otherwise be asked again.
  while (!FDockBars.empty()) {
    TCustomToolDockBar* DockBar = FDockBars.back();
    DockBar->SetManager(nullptr);
    if (!FDockBars.empty() && FDockBars.back() == DockBar) FDockBars.pop_back();
  }
  DestroyComponents();
  FConfigs.clear();
}

TToolConfig* TToolManager::RegisterTool(const TToolFormClass* ToolClass) { return new TToolConfig(this, ToolClass); }

TToolConfig* TToolManager::ConfigByClass(const TToolFormClass* ToolClass) const {
  for (TToolConfig* Config : FConfigs)
    if (Config->GetToolClass()->SameClass(ToolClass)) return Config;
  throw Exception("Tool class not found");
}

TToolConfig* TToolManager::GetConfig(int32_t Index) const {
  if (Index < 0 || Index >= GetConfigCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FConfigs[static_cast<size_t>(Index)];
}

TCustomToolDockBar* TToolManager::GetDockBar(int32_t Index) const {
  if (Index < 0 || Index >= GetDockBarCount()) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FDockBars[static_cast<size_t>(Index)];
}

void TToolManager::AddDockBar(TCustomToolDockBar* DockBar) { FDockBars.push_back(DockBar); }

void TToolManager::RemoveDockBar(TCustomToolDockBar* DockBar) {
  const auto Found = std::find(FDockBars.begin(), FDockBars.end(), DockBar);
  if (Found != FDockBars.end()) FDockBars.erase(Found);
}

bool TToolManager::IsShortCut(uint16_t ShortCut) {
  for (TToolConfig* Config : FConfigs)
    if (Config->GetForm() != nullptr && Config->GetForm()->IsShortCut(ShortCut)) return true;
  return false;
}

void TToolManager::ShowFloatingTools(bool Show) {
  for (TToolConfig* Config : FConfigs) {
    TToolForm* Form = Config->GetForm();
    if (Form == nullptr) continue;
    const TToolsNoActivateGuard Guard(Form);
    Form->SetVisible(Show && Config->GetVisible());
  }
}

void TToolManager::UpdateDockBars() {
  // A copy: a dock bar may leave the manager while it updates.
  const std::vector<TCustomToolDockBar*> DockBars = FDockBars;
  for (TCustomToolDockBar* DockBar : DockBars)
    if (std::find(FDockBars.begin(), FDockBars.end(), DockBar) != FDockBars.end()) DockBar->UpdatePanels();
}

void TToolManager::SerializeLayout(TStructuredSerializer* Serializer) {
  // Visiting order is the index order before anything moves.
  const std::vector<TToolConfig*> Visited = FConfigs;
  std::vector<int32_t> StoredIndex(Visited.size(), -1);
  for (size_t I = 0; I < Visited.size(); ++I) {
    TToolLayoutItem Item(Visited[I], StoredIndex[I]);
    Serializer->SerializeObject(Visited[I]->GetToolClass()->ClassName(),
                                TSerializeMethod(&Item, &TToolLayoutItem::Serialize));
  }
  for (int32_t Position = 0; Position < GetConfigCount(); ++Position) {
    const auto Named = std::find(StoredIndex.begin(), StoredIndex.end(), Position);
    if (Named == StoredIndex.end()) continue;
    TToolConfig* Config = Visited[static_cast<size_t>(Named - StoredIndex.begin())];
    if (Config->GetIndex() != Position) Config->SetIndex(Position);
  }
}
