#include "ui/FormMain.h"

#include <map>

#include "platform/rtl/Messages.h"
#include "platform/vcl/ActnList.h"

// --- the tool window classes -----------------------------------------------------

namespace {

std::map<std::string, const TToolFormClass*>& ToolWindowClasses() {
  static auto* const Classes = new std::map<std::string, const TToolFormClass*>();
  return *Classes;
}

}  // namespace

const char* const ToolWindowClassNames[10] = {
    "TLayerToolForm",      "TFractalToolForm", "TGradientToolForm", "TModeToolForm",     "TTimelineToolForm",
    "TStatisticsToolForm", "TNetworkToolForm", "TRenderToolForm",   "TMessagesToolForm", "TCyclingToolForm"};

void RegisterToolWindowClass(const TToolFormClass* Class) {
  if (Class != nullptr) ToolWindowClasses()[Class->ClassName()] = Class;
}

const TToolFormClass* FindToolWindowClass(const std::string& Name) {
  const auto Found = ToolWindowClasses().find(Name);
  return Found != ToolWindowClasses().end() ? Found->second : nullptr;
}

void UnregisterToolWindowClass(const std::string& Name) { ToolWindowClasses().erase(Name); }

// --- the window ------------------------------------------------------------------

TMainForm::TMainForm(TComponent* Owner) : TCustomMainForm(Owner) {}

TMainForm::~TMainForm() {
  // FormDestroy uses the components, which the base destructor frees first.
  BeforeDestruction();
}

TAction* TMainForm::ToolAction(const std::string& Name) const {
  TAction* const Actions[10] = {ToolLayerAction,      ToolFractalAction, ToolGradientAction, ToolModeAction,
                                ToolTimelineAction,   ToolStatisticsAction, ToolNetworkAction, ToolRenderAction,
                                ToolMessagesAction,   ToolCyclingAction};
  for (int I = 0; I < 10; ++I)
    if (Name == ToolWindowClassNames[I]) return Actions[I];
  return nullptr;
}

void TMainForm::WndProc(TMessage& Message) { TCustomMainForm::WndProc(Message); }
