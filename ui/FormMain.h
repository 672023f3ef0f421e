#pragma once
// The interactive program's main window (module FormMain): hidden, the only
// window made at start. It owns the tool manager with which the tool windows
// are registered, receives the platform's launch and open-file events,
// answers the quit question by asking the document windows, routes keyboard
// shortcuts, and carries the commands of the File, View, Window and Help
// menus. Its components come from its form definition (port/), which makes
// every one of them in code; the window builds none itself.
//
// The tool windows are classes of later modules: each registers its class
// here (RegisterToolWindowClass) by its class name, and the main window
// registers the classes present, in its fixed order, with its tool manager;
// the action of a tool window whose class is absent is disabled and hidden.

#include <cstdint>
#include <string>

#include "controls/AdvTools.h"
#include "platform/rtl/Messages.h"
#include "ui/FormCustomMain.h"
#include "ui/FormDocument.h"

class TAction;
class TActionList;
class TAdvImageList;
class TApplicationEvents;
class TMainMenu;
class TMenuItem;
class TOpenDialog;

// --- the tool window classes -----------------------------------------------------

// Registers the tool window class Class under its ClassName() (a later
// registration of the same name replaces the earlier one). The tool windows'
// modules call it at their start, before the main window is made.
void RegisterToolWindowClass(const TToolFormClass* Class);
// The class registered under Name ("TLayerToolForm"); nullptr when none is.
const TToolFormClass* FindToolWindowClass(const std::string& Name);
// Forgets Name's class (tests).
void UnregisterToolWindowClass(const std::string& Name);

// The tool windows in the order of their registration with the tool
// manager (Layer first, Cycling last), and each one's action in the main
// window, by class name.
extern const char* const ToolWindowClassNames[10];

// --- help and web pages ---------------------------------------------------------

// The pages of the help book that the Help menu's items open.
struct TMainHelpPage {
  const char* Item;
  const char* Page;
};
extern const TMainHelpPage MainHelpPages[7];
// The product's web site and the formula database's reference page (its
// home page is FormulaServerAddress, ui/UiUpdateFormulas.h).
extern const char* const ProductWebSite;
std::string FormulaReferenceWebPage();

// Takes Item out of its menu (nothing when it is in none) and hides a
// neighbouring separator: the item just before it when that is one,
// otherwise the item just after it when that is one.
void TakeOutOfMenu(TMenuItem* Item);

// Posted to the main window by DocumentWindowClosed.
constexpr uint32_t WM_MAINDOCUMENTCLOSED = WM_APP + 0;

// --- the window ------------------------------------------------------------------

class TMainForm : public TCustomMainForm, public IMainWindow {
public:
  explicit TMainForm(TComponent* Owner);
  ~TMainForm() override;

  // Registers the tool window classes present with ToolManager in the fixed
  // order, applies the default layout, then restores the saved one.
  void SetupToolWindows();

  // IMainWindow.
  TMainMenu* GetMainWindowMenu() override { return MainMenu; }
  TToolManager* GetMainToolManager() override { return ToolManager; }
  // Looks, once the closing has finished, whether the program ends with
  // that window (DocumentClosedEndsProgram); it then ends as Quit does.
  void DocumentWindowClosed() override;

  // A help-book search term for Shift+Ctrl+"/" (the Mode tool window sets
  // it); empty at start.
  std::string InfoTopic;
  // Set when an open-file event arrived (with or without a name): the
  // start-up action then does not run when launching finishes.
  bool DocumentOpened = false;

  // The published components, in the form definition's order.
  TMainMenu* MainMenu = nullptr;
  TMenuItem* FileMenu = nullptr;
  TMenuItem* NewItem = nullptr;
  TMenuItem* NewFractalItem = nullptr;
  TMenuItem* N5 = nullptr;
  TMenuItem* NewTransformItem = nullptr;
  TMenuItem* NewFormulaItem = nullptr;
  TMenuItem* NewColoringItem = nullptr;
  TMenuItem* NewClassItem = nullptr;
  TMenuItem* OpenItem = nullptr;
  TMenuItem* OpenRecentItem = nullptr;
  TMenuItem* N13 = nullptr;
  TMenuItem* BrowseItem = nullptr;
  TMenuItem* N11 = nullptr;
  TMenuItem* UpdateFormulasItem = nullptr;
  TMenuItem* N4 = nullptr;
  TMenuItem* ExitItem = nullptr;
  TMenuItem* OptionsMenu = nullptr;
  TMenuItem* ToolBarItem = nullptr;
  TMenuItem* StatusBarItem = nullptr;
  TMenuItem* N3 = nullptr;
  TMenuItem* OptionsItem = nullptr;
  TMenuItem* WindowMenu = nullptr;
  TMenuItem* ToolsItem = nullptr;
  TMenuItem* ToolLayerItem = nullptr;
  TMenuItem* ToolFractalItem = nullptr;
  TMenuItem* ToolGradientItem = nullptr;
  TMenuItem* ToolModeItem = nullptr;
  TMenuItem* ToolTimelineItem = nullptr;
  TMenuItem* ToolStatisticsItem = nullptr;
  TMenuItem* ToolNetworkItem = nullptr;
  TMenuItem* ToolRenderItem = nullptr;
  TMenuItem* ToolMessagesItem = nullptr;
  TMenuItem* ToolCyclingItem = nullptr;
  TMenuItem* N1 = nullptr;
  TMenuItem* HelpMenu = nullptr;
  TMenuItem* HelpItem = nullptr;
  TMenuItem* N15 = nullptr;
  TMenuItem* WhatsNewItem = nullptr;
  TMenuItem* GettingHelpItem = nullptr;
  TMenuItem* TutorialsItem = nullptr;
  TMenuItem* WorkspaceItem = nullptr;
  TMenuItem* AnimationItem = nullptr;
  TMenuItem* KeyboardShortcutsItem = nullptr;
  TMenuItem* SupportItem = nullptr;
  TMenuItem* N14 = nullptr;
  TMenuItem* HelpSiteItem = nullptr;
  TMenuItem* HelpSiteFormulasItem = nullptr;
  TMenuItem* HelpSiteFormulaReferenceItem = nullptr;
  TMenuItem* N16 = nullptr;
  TMenuItem* AboutItem = nullptr;
  TAdvImageList* MenuImages = nullptr;
  TOpenDialog* OpenDialog = nullptr;
  TToolManager* ToolManager = nullptr;
  TActionList* ActionList = nullptr;
  TAction* ToolbarAction = nullptr;
  TAction* ToolLayerAction = nullptr;
  TAction* ToolFractalAction = nullptr;
  TAction* ToolGradientAction = nullptr;
  TAction* ToolModeAction = nullptr;
  TAction* ToolTimelineAction = nullptr;
  TAction* ToolStatisticsAction = nullptr;
  TAction* ToolNetworkAction = nullptr;
  TAction* ToolRenderAction = nullptr;
  TAction* ToolMessagesAction = nullptr;
  TAction* ToolCyclingAction = nullptr;
  TAction* StatusBarAction = nullptr;
  TApplicationEvents* ApplicationEvents = nullptr;
  TAdvImageList* ToolbarImages = nullptr;
  TAdvImageList* ToolbarSmallImages = nullptr;

  // The published handlers.
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormCloseQuery(TObject* Sender, bool& CanClose);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void ApplicationActivate(TObject* Sender);
  void ApplicationMessage(TMessage& Msg, bool& Handled);
  void StatusBarActionExecute(TObject* Sender);
  void StatusBarActionUpdate(TObject* Sender);
  void ToolbarActionExecute(TObject* Sender);
  void ToolbarActionUpdate(TObject* Sender);
  void ToolActionExecute(TObject* Sender);
  void ToolActionUpdate(TObject* Sender);
  void NewFractalItemClick(TObject* Sender);
  void NewTransformItemClick(TObject* Sender);
  void NewFormulaItemClick(TObject* Sender);
  void NewColoringItemClick(TObject* Sender);
  void NewClassItemClick(TObject* Sender);
  void OpenItemClick(TObject* Sender);
  void BrowseItemClick(TObject* Sender);
  void UpdateFormulasItemClick(TObject* Sender);
  void OptionsItemClick(TObject* Sender);
  void ExitItemClick(TObject* Sender);
  void HelpItemClick(TObject* Sender);
  void WhatsNewItemClick(TObject* Sender);
  void GettingHelpItemClick(TObject* Sender);
  void TutorialsItemClick(TObject* Sender);
  void WorkspaceItemClick(TObject* Sender);
  void AnimationItemClick(TObject* Sender);
  void KeyboardShortcutsItemClick(TObject* Sender);
  void SupportItemClick(TObject* Sender);
  void HelpSiteItemClick(TObject* Sender);
  void HelpSiteFormulasItemClick(TObject* Sender);
  void HelpSiteFormulaReferenceItemClick(TObject* Sender);
  void AboutItemClick(TObject* Sender);

  // The application's events that FormCreate sets.
  void ApplicationFinishedLaunching(TObject* Sender);
  void ApplicationOpenFile(TObject* Sender, const std::string& FileName, bool& Opened);

  // The action of the tool window class Name (one of ToolWindowClassNames);
  // nullptr for another name.
  TAction* ToolAction(const std::string& Name) const;

  // The tool window class of a tool action (nullptr for another object, or
  // while the class is not registered).
  const TToolFormClass* ToolClassOf(TObject* Action) const;
  // The commands whose entries are empty (ui/UiShellHooks.h) are disabled.
  void UpdateCommandItems();

  // CM_DIALOGCHAR goes to the form of the screen's active control;
  // WM_MAINDOCUMENTCLOSED is DocumentWindowClosed's look.
  void WndProc(TMessage& Message) override;

private:
  bool FHistoryListener = false;
  bool FUpdateFormulasHooked = false;
};

// The application's main form as the main window; nullptr when there is
// none or it is another window (the render server's). Other windows'
// definitions read its image lists while they load.
TMainForm* GetMainForm();
