#include "port/FormMainDefinition.h"

#include "controls/AdvCtrls.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/Menus.h"

TMainFormLoader::TMainFormLoader() : TFormDefinition<TMainForm>("FormMain") {
  AddComponent("MainMenu", "TMainMenu", &TMainForm::MainMenu, false);
  struct TItemRow {
    const char* Name;
    TMenuItem* TMainForm::*Field;
  };
  static const TItemRow Items[] = {
      {"FileMenu", &TMainForm::FileMenu},
      {"NewItem", &TMainForm::NewItem},
      {"NewFractalItem", &TMainForm::NewFractalItem},
      {"N5", &TMainForm::N5},
      {"NewTransformItem", &TMainForm::NewTransformItem},
      {"NewFormulaItem", &TMainForm::NewFormulaItem},
      {"NewColoringItem", &TMainForm::NewColoringItem},
      {"NewClassItem", &TMainForm::NewClassItem},
      {"OpenItem", &TMainForm::OpenItem},
      {"OpenRecentItem", &TMainForm::OpenRecentItem},
      {"N13", &TMainForm::N13},
      {"BrowseItem", &TMainForm::BrowseItem},
      {"N11", &TMainForm::N11},
      {"UpdateFormulasItem", &TMainForm::UpdateFormulasItem},
      {"N4", &TMainForm::N4},
      {"ExitItem", &TMainForm::ExitItem},
      {"OptionsMenu", &TMainForm::OptionsMenu},
      {"ToolBarItem", &TMainForm::ToolBarItem},
      {"StatusBarItem", &TMainForm::StatusBarItem},
      {"N3", &TMainForm::N3},
      {"OptionsItem", &TMainForm::OptionsItem},
      {"WindowMenu", &TMainForm::WindowMenu},
      {"ToolsItem", &TMainForm::ToolsItem},
      {"ToolLayerItem", &TMainForm::ToolLayerItem},
      {"ToolFractalItem", &TMainForm::ToolFractalItem},
      {"ToolGradientItem", &TMainForm::ToolGradientItem},
      {"ToolModeItem", &TMainForm::ToolModeItem},
      {"ToolTimelineItem", &TMainForm::ToolTimelineItem},
      {"ToolStatisticsItem", &TMainForm::ToolStatisticsItem},
      {"ToolNetworkItem", &TMainForm::ToolNetworkItem},
      {"ToolRenderItem", &TMainForm::ToolRenderItem},
      {"ToolMessagesItem", &TMainForm::ToolMessagesItem},
      {"ToolCyclingItem", &TMainForm::ToolCyclingItem},
      {"N1", &TMainForm::N1},
      {"HelpMenu", &TMainForm::HelpMenu},
      {"HelpItem", &TMainForm::HelpItem},
      {"N15", &TMainForm::N15},
      {"WhatsNewItem", &TMainForm::WhatsNewItem},
      {"GettingHelpItem", &TMainForm::GettingHelpItem},
      {"TutorialsItem", &TMainForm::TutorialsItem},
      {"WorkspaceItem", &TMainForm::WorkspaceItem},
      {"AnimationItem", &TMainForm::AnimationItem},
      {"KeyboardShortcutsItem", &TMainForm::KeyboardShortcutsItem},
      {"SupportItem", &TMainForm::SupportItem},
      {"N14", &TMainForm::N14},
      {"HelpSiteItem", &TMainForm::HelpSiteItem},
      {"HelpSiteFormulasItem", &TMainForm::HelpSiteFormulasItem},
      {"HelpSiteFormulaReferenceItem", &TMainForm::HelpSiteFormulaReferenceItem},
      {"N16", &TMainForm::N16},
      {"AboutItem", &TMainForm::AboutItem},
  };
  for (const TItemRow& Row : Items) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("MenuImages", "TAdvImageList", &TMainForm::MenuImages, false);
  AddComponent("OpenDialog", "TOpenDialog", &TMainForm::OpenDialog, false);
  AddComponent("ToolManager", "TToolManager", &TMainForm::ToolManager, false);
  AddComponent("ActionList", "TActionList", &TMainForm::ActionList, false);
  struct TActionRow {
    const char* Name;
    TAction* TMainForm::*Field;
  };
  static const TActionRow Actions[] = {
      {"ToolbarAction", &TMainForm::ToolbarAction},
      {"ToolLayerAction", &TMainForm::ToolLayerAction},
      {"ToolFractalAction", &TMainForm::ToolFractalAction},
      {"ToolGradientAction", &TMainForm::ToolGradientAction},
      {"ToolModeAction", &TMainForm::ToolModeAction},
      {"ToolTimelineAction", &TMainForm::ToolTimelineAction},
      {"ToolStatisticsAction", &TMainForm::ToolStatisticsAction},
      {"ToolNetworkAction", &TMainForm::ToolNetworkAction},
      {"ToolRenderAction", &TMainForm::ToolRenderAction},
      {"ToolMessagesAction", &TMainForm::ToolMessagesAction},
      {"ToolCyclingAction", &TMainForm::ToolCyclingAction},
      {"StatusBarAction", &TMainForm::StatusBarAction},
  };
  for (const TActionRow& Row : Actions) AddComponent(Row.Name, "TAction", Row.Field, false);
  AddComponent("ApplicationEvents", "TApplicationEvents", &TMainForm::ApplicationEvents, false);
  AddComponent("ToolbarImages", "TAdvImageList", &TMainForm::ToolbarImages, false);
  AddComponent("ToolbarSmallImages", "TAdvImageList", &TMainForm::ToolbarSmallImages, false);
}

void TMainFormLoader::SetProperties(TMainForm& /*Form*/) {}

void TMainFormLoader::SetReferences(TMainForm& /*Form*/) {}
