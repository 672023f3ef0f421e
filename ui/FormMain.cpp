/*
 * Carries out the main window's work: it registers and lays out the tool windows, turns menu items
 * and actions into calls, and answers launch, open-file, shortcut and closing events. The File and
 * About commands go through the entries of ShellCommands and FormulaLibraryOperations, which are
 * tested before each call, so an empty entry makes its command do nothing. FormCreate hooks the
 * window into those entries and into the application; FormDestroy takes the hooks out again and
 * saves the tools' state. Tool classes have to be registered before SetupToolWindows runs, because
 * it passes over absent ones. That method leaves the hidden floating windows to an idle hook.
 */
#include "ui/FormMain.h"

#include <map>
#include <string_view>

#include "controls/AdvBars.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/OrvaneShellApi.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/rtl/Messages.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/Menus.h"
#include "ui/FormFractal.h"
#include "ui/UiClipboard.h"
#include "ui/UiHelp.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"
#include "ui/UiUpdateFormulas.h"

// --- the tool window classes -----------------------------------------------------

namespace {

// The map is made at the first call and never deleted, so a module can register from a static
// initialiser, and lookups stay valid while static objects are destroyed at exit.
std::map<std::string, const TToolFormClass*>& ToolWindowClasses() {
  static auto* const Classes = new std::map<std::string, const TToolFormClass*>();
  return *Classes;
}

}  // namespace

// The index ties a name to its action: ToolAction lists its ten actions in this same order, so a
// change here has to be made there too. Index 2, for example, pairs "TGradientToolForm" with
// ToolGradientAction.
const char* const ToolWindowClassNames[10] = {
    "TLayerToolForm",      "TFractalToolForm", "TGradientToolForm", "TModeToolForm",     "TTimelineToolForm",
    "TStatisticsToolForm", "TNetworkToolForm", "TRenderToolForm",   "TMessagesToolForm", "TCyclingToolForm"};

// Only the pointer is kept, so the class object must live as long as it stays registered. A null
// Class is ignored.
void RegisterToolWindowClass(const TToolFormClass* Class) {
  if (Class != nullptr) ToolWindowClasses()[Class->ClassName()] = Class;
}

// Uses find, not the index operator, so that asking for an unknown name does not leave an empty
// entry in the map.
const TToolFormClass* FindToolWindowClass(const std::string& Name) {
  const auto Found = ToolWindowClasses().find(Name);
  return Found != ToolWindowClasses().end() ? Found->second : nullptr;
}

// Erasing a name that is not registered does nothing.
void UnregisterToolWindowClass(const std::string& Name) { ToolWindowClasses().erase(Name); }

// --- help and web pages ---------------------------------------------------------

const char* const ProductWebSite = "https://korvexalinth.org/";

// "reference/" is appended without a separator, so the result is a proper path only while
// FormulaServerAddress ends in a slash.
std::string FormulaReferenceWebPage() { return std::string(FormulaServerAddress) + "reference/"; }

// The first string is the key that the click handlers pass to MainShowHelpPage. A name changed on
// one side only makes its menu item open nothing, without any error.
const TMainHelpPage MainHelpPages[7] = {
    {"WhatsNewItem", "Html/whatsnew/newfeatures.html"}, {"GettingHelpItem", "Html/help/gettinghelp.html"},
    {"TutorialsItem", "Html/tutorials/tutorials.html"}, {"WorkspaceItem", "Html/workspace/workspace.html"},
    {"AnimationItem", "Html/animation/animation.html"}, {"KeyboardShortcutsItem", "Html/keyboard/general.html"},
    {"SupportItem", "Html/support/support.html"},
};

namespace {

// Compares the text and not the pointers, since equal literals need not share an address.
void MainShowHelpPage(const char* Item) {
  for (const TMainHelpPage& Page : MainHelpPages)
    if (std::string(Item) == Page.Item) GetHelpViewer()->ShowTopic(Page.Page);
}

// A failure to open is told to the user there.
void MainOpenWebPage(const std::string& Address) { OpenDocument(Address); }

// Null while there is no configuration manager, so each caller tests the result before using it.
TGeneralUIConfiguration* MainGeneralConfig() {
  TUIConfigManager* Manager = GetUIConfigManager();
  return Manager != nullptr ? Manager->GetGeneralConfig() : nullptr;
}

// The view commands' captions: "Hide &Toolbar" while it shows.
std::string MainViewCaption(bool Shown, const char* Name) { return Format("%s %s", {Shown ? "Hide" : "Show", Name}); }

// One modal form anywhere in the screen's list is enough; FormShortCut then leaves the key alone.
bool MainModalWindowOpen() {
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I)
    if (Screen->GetForm(I)->GetFormState().Contains(fsModal)) return true;
  return false;
}

}  // namespace

// In a menu of Open, a separator and Exit, taking out Exit (index 2) hides the separator at index
// 1, so that no line is left dangling. The item is removed but not freed: FormCreate still hands
// About and Options to the application menu afterwards.
void TakeOutOfMenu(TMenuItem* Item) {
  TMenuItem* Parent = Item != nullptr ? Item->GetParent() : nullptr;
  if (Parent == nullptr) return;
  // The index has to be read before the removal, as it is what finds the two neighbours.
  const int32_t Index = Parent->IndexOf(Item);
  if (Index > 0 && Parent->GetItem(Index - 1)->IsLine())
    Parent->GetItem(Index - 1)->SetVisible(false);
  else if (Index + 1 < Parent->GetCount() && Parent->GetItem(Index + 1)->IsLine())
    Parent->GetItem(Index + 1)->SetVisible(false);
  Parent->Remove(Item);
}

// The cast gives nullptr when the application's main form is of another class, so callers need
// only one test for both cases.
TMainForm* GetMainForm() {
  return Application != nullptr ? dynamic_cast<TMainForm*>(Application->GetMainForm()) : nullptr;
}

// --- the window ------------------------------------------------------------------

TMainForm::TMainForm(TComponent* Owner) : TCustomMainForm(Owner) {}

TMainForm::~TMainForm() {
  // FormDestroy uses the components, which the base destructor frees first.
  BeforeDestruction();
}

// The array is filled at each call, so it holds the component pointers as they are now; before the
// form definition has made them, a known name gives nullptr too.
TAction* TMainForm::ToolAction(const std::string& Name) const {
  TAction* const Actions[10] = {ToolLayerAction,    ToolFractalAction,    ToolGradientAction, ToolModeAction,
                                ToolTimelineAction, ToolStatisticsAction, ToolNetworkAction,  ToolRenderAction,
                                ToolMessagesAction, ToolCyclingAction};
  for (int I = 0; I < 10; ++I)
    if (Name == ToolWindowClassNames[I]) return Actions[I];
  return nullptr;
}

// The null test on Action matters: while the actions are not made yet, ToolAction returns nullptr
// for known names, and a null Action would match the first of them. A nullptr result has two
// causes, an object that is no tool action or a tool whose class is not registered.
const TToolFormClass* TMainForm::ToolClassOf(TObject* Action) const {
  for (const char* Name : ToolWindowClassNames)
    if (Action != nullptr && ToolAction(Name) == Action) return FindToolWindowClass(Name);
  return nullptr;
}

namespace {

// One pending tool window per idle time, so that input and drawing come
// between them; the hook leaves when none is pending.
void MainMakePendingTool() {
  // The window is looked up at each run instead of being captured, and a missing window or tool
  // manager ends the hook like an empty queue does.
  TMainForm* Main = GetMainForm();
  if (Main != nullptr && Main->ToolManager != nullptr && Main->ToolManager->MakePendingForm()) {
    // One window was made and more may be pending, so the hook stays and asks for another idle
    // call.
    Application->RequestIdle();
    return;
  }
  Application->RemoveIdleHook(&MainMakePendingTool);
}

}  // namespace

// Works in two passes: the first registers the tools in the order of ToolWindowClassNames, the
// second applies the defaults, so ConfigByClass is asked only for classes the manager already
// knows. ToolManager is used without a test and must exist by now.
void TMainForm::SetupToolWindows() {
  // The default layout, then the saved one over it. Fractions of the work
  // area: left, top, right, bottom.
  struct TDefault {
    const char* Name;
    bool Docked;
    // Read only for docked tools: the Mode tool, for instance, is docked by default but not made
    // visible.
    bool Visible;
    // Read only for floating tools, so the docked rows leave them at 0. On a work area of 2000 by
    // 1000 pixels the Gradient tool's row gives left 0, top 300, right 500 and bottom 650, before
    // the bottom edge is moved up to 648.
    float L, T, R, B;
  };
  // The Cycling tool's rectangle has equal top and bottom: its height is
  // left to the least its window's constraints allow.
  static const TDefault Defaults[] = {
      {"TLayerToolForm", true, true, 0, 0, 0, 0},
      {"TFractalToolForm", true, true, 0, 0, 0, 0},
      {"TModeToolForm", true, false, 0, 0, 0, 0},
      {"TGradientToolForm", false, false, 0, 0.3f, 0.25f, 0.65f},
      {"TRenderToolForm", false, false, 0.83f, 0, 1, 0.3f},
      {"TStatisticsToolForm", false, false, 0.83f, 0.3f, 1, 0.5f},
      {"TCyclingToolForm", false, false, 0.83f, 0.5f, 1, 0.5f},
      {"TMessagesToolForm", false, false, 0.7f, 0.9f, 1, 1},
      {"TTimelineToolForm", false, false, 0.6f, 0.55f, 1, 1},
      {"TNetworkToolForm", false, false, 0.83f, 0.6f, 1, 0.8f},
  };
  // Tools docked by default are registered docked: their floating windows
  // would be built only to be freed (the document windows' dock bars make
  // the docked ones). The hidden floating windows of the others are made
  // in idle time, one at a time, after the first windows have shown (or
  // when first needed: a dock bar, a shortcut, showing the tool).
  for (const char* Name : ToolWindowClassNames) {
    const TToolFormClass* Class = FindToolWindowClass(Name);
    if (Class == nullptr) continue;
    TToolStart Start = tsFloatingLater;
    // The string_view makes this a comparison of text. A name without a docked row keeps
    // tsFloatingLater.
    for (const TDefault& Default : Defaults)
      if (std::string_view(Default.Name) == Name && Default.Docked) Start = tsDocked;
    ToolManager->RegisterTool(Class, Start);
  }
  for (const TDefault& Default : Defaults) {
    const TToolFormClass* Class = FindToolWindowClass(Default.Name);
    if (Class == nullptr) continue;
    TToolConfig* Config = ToolManager->ConfigByClass(Class);
    if (Default.Docked) {
      if (Default.Visible) Config->SetVisible(true);
    } else {
      // The bottom edge moves 2 pixels up: a rectangle of equal top and
      // bottom comes out inverted, which the window takes at its minimum.
      Config->SetFloatingFractions(Default.L, Default.T, Default.R, Default.B);
    }
  }
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreTools(ToolManager);
  // Without an application there is no idle time, and the pending windows are left to be made when
  // first needed.
  if (Application != nullptr) {
    Application->AddIdleHook(&MainMakePendingTool);
    Application->RequestIdle();
  }
}

// The items show the entries as they are at the time of the call: an entry filled later enables
// its item only when this runs again.
void TMainForm::UpdateCommandItems() {
  const TShellCommands& Shell = ShellCommands();
  const TFormulaLibraryOperations& Library = FormulaLibraryOperations();
  NewFractalItem->SetEnabled(static_cast<bool>(Shell.NewFractal));
  for (TMenuItem* Item : {NewTransformItem, NewFormulaItem, NewColoringItem, NewClassItem})
    Item->SetEnabled(static_cast<bool>(Library.NewEditWindow));
  OpenItem->SetEnabled(static_cast<bool>(Shell.ExecuteOpenDialog));
  BrowseItem->SetEnabled(static_cast<bool>(Library.NewBrowseWindow));
  UpdateFormulasItem->SetEnabled(static_cast<bool>(Library.ShowUpdateFormulas));
  OptionsItem->SetEnabled(static_cast<bool>(Shell.CreateOptionsForm));
  AboutItem->SetEnabled(static_cast<bool>(Shell.ShowAbout));
}

// Restores the window's settings first, then hooks it up. What is set here with a pointer to this
// window has to be undone in FormDestroy, or it would be called on a freed object.
void TMainForm::FormCreate(TObject* /*Sender*/) {
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  // The application menu's own About, Preferences and Quit stand for these.
  TakeOutOfMenu(AboutItem);
  TakeOutOfMenu(OptionsItem);
  TakeOutOfMenu(ExitItem);
  SetApplicationMenuItem(0, AboutItem);
  SetApplicationMenuItem(1, OptionsItem);
  if (Application != nullptr) {
    SetCaption(Application->GetTitle());
    Application->OnOpenFile = TOpenFileEvent(this, &TMainForm::ApplicationOpenFile);
    Application->OnFinishedLaunching = TNotifyEvent(this, &TMainForm::ApplicationFinishedLaunching);
    if (TGeneralUIConfiguration* General = MainGeneralConfig()) Application->SetShowHint(General->ShowHints);
  }
  TShellCommands& Shell = ShellCommands();
  if (Shell.AddHistoryListener) {
    // The window is the listener's key, by which FormDestroy removes it. The lambda looks up
    // FillRecentMenu when it runs, so a filler that was replaced or emptied in the meantime is
    // respected.
    Shell.AddHistoryListener(this, [this] {
      if (ShellCommands().FillRecentMenu) ShellCommands().FillRecentMenu(OpenRecentItem);
    });
    // Remembers that the listener really was added, so that FormDestroy does not remove one that
    // never was.
    FHistoryListener = true;
  }
  // The listener answers later changes of the history; this call gives the menu its first
  // contents.
  if (Shell.FillRecentMenu) Shell.FillRecentMenu(OpenRecentItem);
  // The document windows' File menu runs the formula update through here.
  Shell.UpdateFormulas = [this] { UpdateFormulasItemClick(this); };
  // Tells FormDestroy that the entry was set by this window and is its to empty.
  FUpdateFormulasHooked = true;
  UpdateCommandItems();
}

// Both flags are reset once used, so a second run does not touch the shell's hooks again.
void TMainForm::FormDestroy(TObject* /*Sender*/) {
  TShellCommands& Shell = ShellCommands();
  if (FHistoryListener && Shell.RemoveHistoryListener) Shell.RemoveHistoryListener(this);
  FHistoryListener = false;
  if (FUpdateFormulasHooked) Shell.UpdateFormulas = nullptr;
  FUpdateFormulasHooked = false;
  if (Application != nullptr) {
    // The two events are cleared only while they still point at this window; a handler set by
    // someone else since then stays.
    if (Application->OnOpenFile == TOpenFileEvent(this, &TMainForm::ApplicationOpenFile))
      Application->OnOpenFile = TOpenFileEvent();
    if (Application->OnFinishedLaunching == TNotifyEvent(this, &TMainForm::ApplicationFinishedLaunching))
      Application->OnFinishedLaunching = TNotifyEvent();
  }
  // Has to happen while ToolManager still exists, as it is one of the components the base
  // destructor frees.
  if (TUIConfigManager* Manager = GetUIConfigManager(); Manager != nullptr && ToolManager != nullptr)
    Manager->SaveTools(ToolManager);
}

// Leaves Action as the caller set it; the question whether to close is asked in FormCloseQuery.
void TMainForm::FormClose(TObject* /*Sender*/, TCloseAction& /*Action*/) {}

// The first refusal ends the round: with three documents and a refusal by the second, the third is
// not asked. CanClose is written only on a refusal, so a false value set before the call is kept.
void TMainForm::FormCloseQuery(TObject* /*Sender*/, bool& CanClose) {
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
    auto* Document = dynamic_cast<TDocumentForm*>(Screen->GetForm(I));
    // A window closed for good has had its question; it only awaits its release.
    if (Document == nullptr || Document->GetClosedForGood()) continue;
    if (!Document->CloseQuery()) {
      CanClose = false;
      return;
    }
  }
}

// Offers the key in a fixed order and stops at the first taker: the active document, the tools
// docked in a fractal window, the tool manager, then the help search. When none takes it, Handled
// keeps its value.
void TMainForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  if (MainModalWindowOpen()) return;
  TCustomForm* Active = Screen->GetActiveForm();
  TDocumentForm* Document = GetActiveDocumentForm();
  // While another sizeable window is in front, the document behind it is not offered the key, but
  // the docked tools and the tool manager still are. An active window with a fixed border does not
  // hold the document back.
  const bool OtherSizeable = Active != nullptr && Active != Document &&
                             (Active->GetBorderStyle() == bsSizeable || Active->GetBorderStyle() == bsSizeToolWin);
  if (Document != nullptr && !OtherSizeable && Document->IsShortCut(ShortCut)) {
    Handled = true;
    return;
  }
  // Only the first fractal window in the screen's list is tried: the break at the end of the body
  // leaves the loop even when no docked tool took the key.
  for (int32_t I = 0; I < Screen->GetFormCount(); ++I) {
    if (dynamic_cast<TFractalForm*>(Screen->GetForm(I)) == nullptr) continue;
    auto* Fractal = dynamic_cast<TDocumentForm*>(Screen->GetForm(I));
    TCustomToolDockBar* DockBar = Fractal != nullptr ? Fractal->GetDockBar() : nullptr;
    if (DockBar != nullptr)
      for (int32_t P = 0; P < DockBar->GetToolPanelCount(); ++P)
        if (TToolForm* Tool = DockBar->GetToolPanel(P)->GetForm(); Tool != nullptr && Tool->IsShortCut(ShortCut)) {
          Handled = true;
          return;
        }
    break;
  }
  if (ToolManager != nullptr && ToolManager->IsShortCut(ShortCut)) {
    Handled = true;
    return;
  }
  // 191 is the virtual key code of the "/" key on a US keyboard. With an empty InfoTopic the key
  // stays unhandled.
  if (!InfoTopic.empty() && ShortCut == (scShift | scCtrl | 191)) {
    GetHelpViewer()->Search(InfoTopic);
    Handled = true;
  }
}

// Another program may have changed the clipboard while this one was in the background, so its
// state is taken anew on return.
void TMainForm::ApplicationActivate(TObject* /*Sender*/) { GetClipboardManager()->Update(); }

// Leaves the message and Handled untouched, so messages go their normal way.
void TMainForm::ApplicationMessage(TMessage& /*Msg*/, bool& /*Handled*/) {}

// The setting is flipped even without a document window. With one, only the active document's bar
// follows at once.
void TMainForm::StatusBarActionExecute(TObject* /*Sender*/) {
  TGeneralUIConfiguration* General = MainGeneralConfig();
  if (General == nullptr) return;
  General->ShowStatusBar = !General->ShowStatusBar;
  if (TDocumentForm* Document = GetActiveDocumentForm(); Document != nullptr && Document->GetStatusBar() != nullptr)
    Document->SetBarVisible(Document->GetStatusBar(), General->ShowStatusBar);
}

// The caption names what a click will do, so it reads "Hide &Status Bar" while the setting is on,
// and "Show" when there is no configuration.
void TMainForm::StatusBarActionUpdate(TObject* /*Sender*/) {
  const TGeneralUIConfiguration* General = MainGeneralConfig();
  StatusBarAction->SetCaption(MainViewCaption(General != nullptr && General->ShowStatusBar, "&Status Bar"));
}

void TMainForm::ToolbarActionExecute(TObject* /*Sender*/) {
  TGeneralUIConfiguration* General = MainGeneralConfig();
  if (General == nullptr) return;
  General->ShowToolbar = !General->ShowToolbar;
  if (TDocumentForm* Document = GetActiveDocumentForm(); Document != nullptr && Document->GetToolBar() != nullptr)
    Document->SetBarVisible(Document->GetToolBar(), General->ShowToolbar);
}

// Unlike the status bar's update, this one writes the setting: it is taken from the active
// document's toolbar, so that a bar shown or hidden by other means gives the right caption and the
// next click toggles from what is really on screen.
void TMainForm::ToolbarActionUpdate(TObject* /*Sender*/) {
  TGeneralUIConfiguration* General = MainGeneralConfig();
  if (General != nullptr)
    if (TDocumentForm* Document = GetActiveDocumentForm(); Document != nullptr && Document->GetToolBar() != nullptr)
      General->ShowToolbar = Document->GetToolBar()->GetVisible();
  ToolbarAction->SetCaption(MainViewCaption(General != nullptr && General->ShowToolbar, "&Toolbar"));
}

// A floating tool has one visibility, kept in its configuration, which is simply flipped. A docked
// tool is shown as a panel in the active document's dock bar, so without such a document nothing
// happens.
void TMainForm::ToolActionExecute(TObject* Sender) {
  const TToolFormClass* Class = ToolClassOf(Sender);
  if (Class == nullptr) return;
  TToolConfig* Config = ToolManager->ConfigByClass(Class);
  if (!Config->GetDocked()) {
    Config->SetVisible(!Config->GetVisible());
    return;
  }
  TDocumentForm* Document = GetActiveDocumentForm();
  auto* DockBar = Document != nullptr ? dynamic_cast<TAdvDockBar*>(Document->GetDockBar()) : nullptr;
  if (DockBar == nullptr) return;
  TToolPanel* Panel = DockBar->PanelByClass(Class);
  // A rolled-up bar hides even its open panels, so the tool is then shown whatever its state. With
  // the bar unrolled, an open panel is closed and a closed one opened.
  Panel->SetToolVisible(DockBar->GetRolledUp() || !Panel->GetOpen());
}

// Keeps the action's state in step with ToolActionExecute, by the same split into floating and
// docked tools.
void TMainForm::ToolActionUpdate(TObject* Sender) {
  auto* Action = dynamic_cast<TAction*>(Sender);
  if (Action == nullptr) return;
  const TToolFormClass* Class = ToolClassOf(Sender);
  if (Class == nullptr) {
    Action->SetEnabled(false);
    Action->SetVisible(false);
    return;
  }
  TToolConfig* Config = ToolManager->ConfigByClass(Class);
  if (!Config->GetDocked()) {
    Action->SetEnabled(true);
    Action->SetChecked(Config->GetVisible());
    return;
  }
  TDocumentForm* Document = GetActiveDocumentForm();
  auto* DockBar = Document != nullptr ? dynamic_cast<TAdvDockBar*>(Document->GetDockBar()) : nullptr;
  Action->SetEnabled(DockBar != nullptr);
  // The exact opposite of what ToolActionExecute passes to SetToolVisible: the action is checked
  // just when the next click would hide the tool.
  Action->SetChecked(DockBar != nullptr && !DockBar->GetRolledUp() && DockBar->PanelByClass(Class)->GetOpen());
}

void TMainForm::NewFractalItemClick(TObject* /*Sender*/) {
  // Tested again at the click, since the item's enabled state dates from the last
  // UpdateCommandItems.
  if (ShellCommands().NewFractal) ShellCommands().NewFractal();
}

namespace {

void MainNewEditWindow(TFileTypeId FileType) {
  if (FormulaLibraryOperations().NewEditWindow) FormulaLibraryOperations().NewEditWindow(FileType);
}

}  // namespace

void TMainForm::NewTransformItemClick(TObject* /*Sender*/) { MainNewEditWindow(fiTransform); }
void TMainForm::NewFormulaItemClick(TObject* /*Sender*/) { MainNewEditWindow(fiFormula); }
void TMainForm::NewColoringItemClick(TObject* /*Sender*/) { MainNewEditWindow(fiColoring); }
void TMainForm::NewClassItemClick(TObject* /*Sender*/) { MainNewEditWindow(fiClass); }

void TMainForm::OpenItemClick(TObject* /*Sender*/) {
  if (ShellCommands().ExecuteOpenDialog) ShellCommands().ExecuteOpenDialog();
}

void TMainForm::BrowseItemClick(TObject* /*Sender*/) {
  if (FormulaLibraryOperations().NewBrowseWindow) FormulaLibraryOperations().NewBrowseWindow();
}

void TMainForm::UpdateFormulasItemClick(TObject* /*Sender*/) {
  if (FormulaLibraryOperations().ShowUpdateFormulas) FormulaLibraryOperations().ShowUpdateFormulas(this, "");
}

void TMainForm::OptionsItemClick(TObject* /*Sender*/) {
  if (!ShellCommands().CreateOptionsForm) return;
  TCustomForm* Options = ShellCommands().CreateOptionsForm(this);
  // Released, not freed: messages the dialog posted during its run are
  // handled before it goes.
  try {
    Options->ShowModal();
  } catch (...) {
    // An exception from the modal run must not leave the dialog behind, so it is released here
    // before the exception goes on.
    Options->Release();
    throw;
  }
  Options->Release();
}

void TMainForm::ExitItemClick(TObject* /*Sender*/) {
  // WndProc comes this way too, when the closing of a document ends the program.
  if (Application != nullptr) Application->Terminate();
}

void TMainForm::HelpItemClick(TObject* /*Sender*/) {
  // Without a document window the book opens at its contents.
  if (TDocumentForm* Document = GetActiveDocumentForm())
    Document->ShowHelp();
  else
    GetHelpViewer()->ShowTopic("Html/index.html");
}

void TMainForm::WhatsNewItemClick(TObject* /*Sender*/) { MainShowHelpPage("WhatsNewItem"); }
void TMainForm::GettingHelpItemClick(TObject* /*Sender*/) { MainShowHelpPage("GettingHelpItem"); }
void TMainForm::TutorialsItemClick(TObject* /*Sender*/) { MainShowHelpPage("TutorialsItem"); }
void TMainForm::WorkspaceItemClick(TObject* /*Sender*/) { MainShowHelpPage("WorkspaceItem"); }
void TMainForm::AnimationItemClick(TObject* /*Sender*/) { MainShowHelpPage("AnimationItem"); }
void TMainForm::KeyboardShortcutsItemClick(TObject* /*Sender*/) { MainShowHelpPage("KeyboardShortcutsItem"); }
void TMainForm::SupportItemClick(TObject* /*Sender*/) { MainShowHelpPage("SupportItem"); }

void TMainForm::HelpSiteItemClick(TObject* /*Sender*/) { MainOpenWebPage(ProductWebSite); }
void TMainForm::HelpSiteFormulasItemClick(TObject* /*Sender*/) { MainOpenWebPage(FormulaServerAddress); }
void TMainForm::HelpSiteFormulaReferenceItemClick(TObject* /*Sender*/) { MainOpenWebPage(FormulaReferenceWebPage()); }

void TMainForm::AboutItemClick(TObject* /*Sender*/) {
  if (ShellCommands().ShowAbout) ShellCommands().ShowAbout();
}

void TMainForm::ApplicationFinishedLaunching(TObject* /*Sender*/) {
  // Without the welcome window (not built) launching goes straight on.
  const TGeneralUIConfiguration* General = MainGeneralConfig();
  if (General != nullptr && General->StartupWelcome && ShellCommands().ShowWelcome) ShellCommands().ShowWelcome();
  // DocumentOpened is read after the welcome call, so an open-file event that arrived during it
  // still keeps the start-up action from running.
  if (!DocumentOpened && ShellCommands().ExecuteStartupAction) ShellCommands().ExecuteStartupAction();
}

void TMainForm::ApplicationOpenFile(TObject* /*Sender*/, const std::string& FileName, bool& Opened) {
  // Set before the file is tried, so a file that fails to open also keeps the start-up action from
  // running afterwards.
  DocumentOpened = true;
  if (!FileName.empty()) {
    // False when the entry is empty as well as when opening fails.
    Opened = ShellCommands().OpenDocument && ShellCommands().OpenDocument(FileName);
  } else {
    // An event without a name stands for a plain start: the start-up action runs here instead, and
    // the event counts as answered even if that entry is empty.
    if (ShellCommands().ExecuteStartupAction) ShellCommands().ExecuteStartupAction();
    Opened = true;
  }
}

void TMainForm::DocumentWindowClosed() {
  // Posted: the closing window's Close is still on the stack.
  if (HandleAllocated()) PostMessage(GetHandle(), WM_MAINDOCUMENTCLOSED, 0, 0);
}

void TMainForm::WndProc(TMessage& Message) {
  if (Message.Msg == WM_MAINDOCUMENTCLOSED) {
    // A missing application counts as one that is already ending.
    const bool Ending = Application == nullptr || Application->GetTerminated();
    if (DocumentClosedEndsProgram(ScreenOpenWindows(), Ending)) ExitItemClick(this);
    return;
  }
  if (Message.Msg == CM_DIALOGCHAR) {
    TWinControl* Control = Screen->GetActiveControl();
    // Without an active control the character is dropped and Result stays as it came.
    if (Control == nullptr) return;
    TCustomForm* Form = GetParentForm(Control);
    // The test against this window prevents endless recursion: Perform on itself would come
    // straight back here. Its own characters go on to the base class.
    if (Form != nullptr && Form != this) {
      Message.Result = Form->Perform(Message.Msg, Message.WParam, Message.LParam);
      return;
    }
  }
  TCustomMainForm::WndProc(Message);
}
