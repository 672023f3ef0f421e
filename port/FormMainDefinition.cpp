/*
 * Builds the main window's menu bar, actions, image lists and open dialog entirely in code. The
 * constructor registers every component by name and form field, which creates them but places
 * none. SetProperties then writes captions, shortcuts and handlers from tables and hangs the items
 * into their menus, while SetReferences connects the menu and the action list to their pictures
 * and the menu to the window. The toolbar, status bar and tool window items carry no text of their
 * own: they are tied to actions, and what is set on an action reaches its item through that link.
 */
#include "port/FormMainDefinition.h"

#include <cstring>

#include "controls/AdvCtrls.h"
#include "platform/rtl/Classes.h"
#include "platform/vcl/ActnList.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/Menus.h"
#include "port/FormCustomMainDefinition.h"
#include "port/CommandPictures.h"
#include "port/OrvaneUtils.h"

// --- the definition ---------------------------------------------------------------

TMainFormLoader::TMainFormLoader() : TFormDefinition<TMainForm>("FormMain") {
  // The last argument is false throughout, since no component here is a view of an interface file.
  AddComponent("MainMenu", "TMainMenu", &TMainForm::MainMenu, false);
  struct TItemRow {
    const char* Name;
    // A pointer to member lets one loop bind all items, and the compiler rejects a field that is
    // not a TMenuItem. Nothing checks that Name and Field belong together, so keep each pair
    // matched by hand.
    TMenuItem* TMainForm::*Field;
  };
  // The order here does not shape the menus; the FillMainMenu calls do. A new item needs a row in
  // this table, which creates it, and a place in a menu in SetProperties, without which it exists
  // but is shown nowhere.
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
  // Every action bound here also needs a row in the Actions table of SetProperties, which gives it
  // its text and handlers.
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

namespace {

// One menu item's settings; nullptr, -1 and 0 leave a setting alone.
struct TMainItem {
  TMenuItem* Item;
  const char* Caption;
  // A TShortCut is a virtual key code plus modifier bits. For example, 16462 is 16384 (Ctrl) + 78
  // (N), 32883 is 32768 (Alt) + 115 (F4), and 112 alone is plain F1.
  TShortCut ShortCut;
  // An index into MenuImages, the list SetReferences gives to the menu. 0 is a real picture, used
  // by the New item, which is why "none" has to be -1 here.
  int32_t ImageIndex;
  const char* Hint;
  void (TMainForm::*OnClick)(TObject*);
};

// Writes just the settings a row supplies, so an item already tied to an action keeps the text it
// takes from there. The group index is a separate argument because FillMainMenu gives one value to
// all rows of a menu.
void SetMainItem(TMainForm& Form, const TMainItem& Row, int32_t GroupIndex) {
  if (Row.Caption != nullptr) Row.Item->SetCaption(Row.Caption);
  // The cast keeps the low byte, so a group index has to lie between 1 and 255; 0 skips the call
  // and leaves the item's default.
  if (GroupIndex != 0) Row.Item->SetGroupIndex(uint8_t(GroupIndex));
  if (Row.Hint != nullptr) Row.Item->SetHint(Row.Hint);
  if (Row.ImageIndex >= 0) Row.Item->SetImageIndex(Row.ImageIndex);
  if (Row.ShortCut != 0) Row.Item->SetShortCut(Row.ShortCut);
  if (Row.OnClick != nullptr) Row.Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
}

// Sets each row's item and appends it to Parent, in order.
void FillMainMenu(TMainForm& Form, TMenuItem* Parent, std::initializer_list<TMainItem> Rows, int32_t GroupIndex) {
  for (const TMainItem& Row : Rows) {
    // Settings come first and Add second: a VCL menu compares an item's group index with those of
    // its siblings on insertion, so the index must be in place by then.
    SetMainItem(Form, Row, GroupIndex);
    Parent->Add(Row.Item);
  }
}

}  // namespace

// Items are tied to their actions before the actions have any text; the Actions table near the end
// fills them in. All of it has to be complete on return, as FormCreate runs right after loading
// and may use any component.
void TMainFormLoader::SetProperties(TMainForm& Form) {
  // The settings shared with the custom main form come first, so where both set the same property
  // the value below wins.
  SetCustomMainFormProperties(Form);
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  SetDesignedFont(Form.GetFont());
  // With key preview the form receives keystrokes before the focused control does. OnShortCut,
  // bound below, is likewise asked before the menu and the actions look for a matching shortcut.
  Form.SetKeyPreview(true);
  // So FormCreate runs inside the constructor, right after loading.
  Form.SetOldCreateOrder(true);
  // Leaves both the size and the place of the new window to the system.
  Form.SetPosition(poDefault);
  Form.SetPixelsPerInch(96);
  Form.OnClose = TCloseEvent(&Form, &TMainForm::FormClose);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &TMainForm::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &TMainForm::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &TMainForm::FormDestroy);
  Form.OnShortCut = TShortCutEvent(&Form, &TMainForm::FormShortCut);

  // With manual hotkeys the VCL does not reassign the "&" letters, so they must be kept unique
  // within each menu by hand. That is why Color Cycling uses "o": Compiler Messages in the same
  // menu already has "C". Manual line reduction likewise leaves separators exactly where the
  // tables put them.
  Form.MainMenu->SetAutoHotkeys(maManual);
  Form.MainMenu->SetAutoLineReduction(maManual);
  using F = TMainForm;
  // File.
  FillMainMenu(
      Form, Form.NewItem,
      {{Form.NewFractalItem, "&Fractal", 16462, -1, "Creates a new fractal.", &F::NewFractalItemClick},
       {Form.N5, "-", 0, -1, nullptr, nullptr},
       {Form.NewTransformItem, "&Transformation File", 0, -1, "Creates a new transformation file.",
        &F::NewTransformItemClick},
       {Form.NewFormulaItem, "Fractal F&ormula File", 0, -1, "Creates a new fractal formula file.",
        &F::NewFormulaItemClick},
       {Form.NewColoringItem, "&Coloring Algorithm File", 0, -1, "Creates a new coloring algorithm file.",
        &F::NewColoringItemClick},
       {Form.NewClassItem, "Plug-In &Library", 0, -1, "Creates a new plug-in library file.", &F::NewClassItemClick}},
      0);
  // NewItem already holds its six entries and goes in here as a submenu, so it needs a caption but
  // no click handler. A row with the caption "-" is drawn as a separator line.
  FillMainMenu(Form, Form.FileMenu,
               {{Form.NewItem, "&New", 0, 0, "Creates a new document.", nullptr},
                {Form.OpenItem, "&Open...", 16463, 1, "Opens an existing document.", &F::OpenItemClick},
                {Form.OpenRecentItem, "Open &Recent", 0, -1, "Opens recent documents.", nullptr},
                {Form.N13, "-", 0, -1, nullptr, nullptr},
                {Form.BrowseItem, "&Browse...", 16450, 2, "Opens a browser window to open and organize your documents.",
                 &F::BrowseItemClick},
                {Form.N11, "-", 0, -1, nullptr, nullptr},
                {Form.UpdateFormulasItem, "&Update Public Formulas...", 0, -1,
                 "Copies new and updated formulas from the public formula collection on the Internet to your computer.",
                 &F::UpdateFormulasItemClick},
                {Form.N4, "-", 0, -1, nullptr, nullptr},
                {Form.ExitItem, "E&xit", 32883, -1, "Closes Korvexalinth.", &F::ExitItemClick}},
               0);
  // The menu bar groups rise as 1, 3, 6 and 7 for File, View, Window and Help. The VCL requires
  // group indexes that do not fall from one item to the next, and uses them to merge another
  // form's menu: an equal index replaces, a different one is slotted between. A menu added here
  // needs an index that fits its position.
  SetMainItem(Form, {Form.FileMenu, "&File", 0, -1, "Contains commands for working with files.", nullptr}, 1);
  Form.MainMenu->GetItems()->Add(Form.FileMenu);
  // View: the two bar items take caption and hint from their actions.
  Form.ToolBarItem->SetAction(Form.ToolbarAction);
  Form.StatusBarItem->SetAction(Form.StatusBarAction);
  // The first two rows serve only to place the items. Their captions must stay nullptr: a text
  // given here would differ from the action's, and the item would stop following it.
  FillMainMenu(Form, Form.OptionsMenu,
               {{Form.ToolBarItem, nullptr, 0, -1, nullptr, nullptr},
                {Form.StatusBarItem, nullptr, 0, -1, nullptr, nullptr},
                {Form.N3, "-", 0, -1, nullptr, nullptr},
                {Form.OptionsItem, "&Preferences...", 0, 30, "Opens the Preferences dialog to customize Korvexalinth.",
                 &F::OptionsItemClick}},
               4);
  SetMainItem(Form, {Form.OptionsMenu, "&View", 0, -1, "Contains commands for manipulating the view", nullptr}, 3);
  Form.MainMenu->GetItems()->Add(Form.OptionsMenu);
  // Window: the tool windows' items take everything from their actions.
  TMenuItem* const ToolItems[] = {Form.ToolLayerItem,   Form.ToolFractalItem,  Form.ToolGradientItem,
                                  Form.ToolModeItem,    Form.ToolTimelineItem, Form.ToolStatisticsItem,
                                  Form.ToolNetworkItem, Form.ToolRenderItem,   Form.ToolMessagesItem,
                                  Form.ToolCyclingItem};
  TAction* const ToolActions[] = {Form.ToolLayerAction,   Form.ToolFractalAction,  Form.ToolGradientAction,
                                  Form.ToolModeAction,    Form.ToolTimelineAction, Form.ToolStatisticsAction,
                                  Form.ToolNetworkAction, Form.ToolRenderAction,   Form.ToolMessagesAction,
                                  Form.ToolCyclingAction};
  // The two arrays are matched by position, so they must keep the same order and length: index 4,
  // for example, joins ToolTimelineItem to ToolTimelineAction. The loop counts ToolItems alone, so
  // a shorter ToolActions would be read past its end.
  for (size_t I = 0; I < std::size(ToolItems); ++I) {
    ToolItems[I]->SetAction(ToolActions[I]);
    Form.ToolsItem->Add(ToolItems[I]);
  }
  // ToolsItem already holds the ten tool window entries. The separator N1 ends this menu with
  // nothing after it, and it stays visible because automatic line reduction is off.
  FillMainMenu(Form, Form.WindowMenu,
               {{Form.ToolsItem, "&Tool Windows", 0, -1, "Shows or hides tool windows.", nullptr},
                {Form.N1, "-", 0, -1, nullptr, nullptr}},
               1);
  SetMainItem(Form, {Form.WindowMenu, "&Window", 0, -1, "Contains commands for managing windows.", nullptr}, 6);
  Form.MainMenu->GetItems()->Add(Form.WindowMenu);
  // Help.
  FillMainMenu(
      Form, Form.HelpMenu,
      {{Form.HelpItem, "Korvexalinth &Help", 112, 34, "Shows context-sensitive help.", &F::HelpItemClick},
       {Form.N15, "-", 0, -1, nullptr, nullptr},
       {Form.WhatsNewItem, "What's &New", 0, -1, "Shows what's new in this version of Korvexalinth.",
        &F::WhatsNewItemClick},
       {Form.GettingHelpItem, "&Getting Help", 0, -1, "Shows information on how to get help.",
        &F::GettingHelpItemClick},
       {Form.TutorialsItem, "&Tutorials", 0, -1, "Shows the available tutorials.", &F::TutorialsItemClick},
       {Form.WorkspaceItem, "&Workspace", 0, -1, "Shows help on the workspace and the tool windows.",
        &F::WorkspaceItemClick},
       {Form.AnimationItem, "&Animation", 0, -1, "Shows help on the animation features.", &F::AnimationItemClick},
       {Form.KeyboardShortcutsItem, "&Keyboard Shortcuts", 0, -1, "Shows help on keyboard shortcuts.",
        &F::KeyboardShortcutsItemClick},
       {Form.SupportItem, "S&upport", 0, -1, "Shows support information.", &F::SupportItemClick},
       {Form.N14, "-", 0, -1, nullptr, nullptr},
       {Form.HelpSiteItem, "Korvexalinth Web Site", 0, -1, "Opens the Korvexalinth web site.", &F::HelpSiteItemClick},
       {Form.HelpSiteFormulasItem, "Online Formula Database", 0, -1, "Opens the online formula database web site.",
        &F::HelpSiteFormulasItemClick},
       {Form.HelpSiteFormulaReferenceItem, "Online Formula Reference", 0, -1,
        "Opens the online formula reference for formulas in the database.", &F::HelpSiteFormulaReferenceItemClick},
       {Form.N16, "-", 0, -1, nullptr, nullptr},
       {Form.AboutItem, "A&bout...", 0, 12, "Shows copyright and version information.", &F::AboutItemClick}},
      1);
  SetMainItem(Form, {Form.HelpMenu, "&Help", 0, -1, "Contains commands for displaying help.", nullptr}, 7);
  Form.MainMenu->GetItems()->Add(Form.HelpMenu);

  // The image indexes in the tables above (0, 1, 2, 12, 30 and 34) count into this list, so
  // reordering its pictures changes the icons of those items.
  LoadCommandImageList(Form.MenuImages, plMenu, 16, 120, 280);
  // The extension is given without a dot, and the dialog adds it to a name typed without one. As
  // several files may be selected, code that reads the result has to go through Files; FileName
  // names just one.
  Form.OpenDialog->SetDefaultExt("kxr");
  // ofHideReadOnly, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist,
  // ofEnableSizing.
  Form.OpenDialog->SetOptions(TOpenOptions::FromBits(0x80344));
  Form.OpenDialog->SetTitle("Open");
  struct TMainAction {
    TAction* Action;
    // Caption and Hint are written without a null check, unlike those of TMainItem, so each row
    // must supply both. Only the shortcut can be left out, with 0.
    const char* Caption;
    const char* Hint;
    TShortCut ShortCut;
    void (TMainForm::*OnExecute)(TObject*);
    void (TMainForm::*OnUpdate)(TObject*);
  };
  // The tool window shortcuts run from Shift+F2 to Shift+F11 in the order of the Tool Windows
  // menu: 8305 is 8192 (Shift) + 113 (F2), and 8314 is 8192 + 122 (F11). The ten tool actions
  // share one pair of handlers, which can tell them apart by the sender they are passed.
  const TMainAction Actions[] = {
      {Form.ToolbarAction, "&Toolbar", "Shows or hides the toolbar.", 0, &F::ToolbarActionExecute,
       &F::ToolbarActionUpdate},
      {Form.ToolLayerAction, "&Layer Properties", "Shows or hides the Layer Properties tool window.", 8305,
       &F::ToolActionExecute, &F::ToolActionUpdate},
      {Form.ToolFractalAction, "&Fractal Properties", "Shows or hides the Fractal Properties tool window.", 8306,
       &F::ToolActionExecute, &F::ToolActionUpdate},
      {Form.ToolGradientAction, "&Gradient", "Shows or hides the Gradient tool window.", 8307, &F::ToolActionExecute,
       &F::ToolActionUpdate},
      {Form.ToolModeAction, "Fractal &Mode", "Shows or hides the Fractal Mode tool window.", 8308,
       &F::ToolActionExecute, &F::ToolActionUpdate},
      {Form.ToolTimelineAction, "&Timeline", "Shows or hides the Timeline tool window.", 8309, &F::ToolActionExecute,
       &F::ToolActionUpdate},
      {Form.ToolStatisticsAction, "&Statistics", "Shows or hides the Statistics tool window.", 8310,
       &F::ToolActionExecute, &F::ToolActionUpdate},
      {Form.ToolNetworkAction, "&Network", "Shows or hides the Network tool window.", 8311, &F::ToolActionExecute,
       &F::ToolActionUpdate},
      {Form.ToolRenderAction, "&Render to Disk", "Shows or hides the Render tool window.", 8312, &F::ToolActionExecute,
       &F::ToolActionUpdate},
      {Form.ToolMessagesAction, "&Compiler Messages", "Shows or hides the Compiler Messages tool window.", 8313,
       &F::ToolActionExecute, &F::ToolActionUpdate},
      {Form.ToolCyclingAction, "C&olor Cycling", "Shows or hides the Color Cycling tool window.", 8314,
       &F::ToolActionExecute, &F::ToolActionUpdate},
      {Form.StatusBarAction, "&Status Bar", "Shows or hides the status bar.", 0, &F::StatusBarActionExecute,
       &F::StatusBarActionUpdate},
  };
  for (const TMainAction& Row : Actions) {
    Row.Action->SetCaption(Row.Caption);
    Row.Action->SetHint(Row.Hint);
    if (Row.ShortCut != 0) Row.Action->SetShortCut(Row.ShortCut);
    Row.Action->OnExecute = TNotifyEvent(&Form, Row.OnExecute);
    // The VCL calls OnUpdate again and again in idle time to refresh an action's state, so these
    // handlers have to stay cheap and free of lasting side effects.
    Row.Action->OnUpdate = TNotifyEvent(&Form, Row.OnUpdate);
  }
  Form.ApplicationEvents->OnActivate = TNotifyEvent(&Form, &TMainForm::ApplicationActivate);
  // OnMessage sees the application's queued messages before they are dispatched to a window, so
  // slow work in its handler would hold up the whole interface.
  Form.ApplicationEvents->OnMessage = TMessageEvent(&Form, &TMainForm::ApplicationMessage);
  // Both toolbar lists are loaded from the same plToolbar set, one at 32 and the other at 16, so a
  // change to that set shows in both.
  LoadCommandImageList(Form.ToolbarImages, plToolbar, 32, 400, 268);
  LoadCommandImageList(Form.ToolbarSmallImages, plToolbar, 16, 192, 284);
}

// The menu and the action list share MenuImages, so an image index means the same picture in both.
// Attaching the menu to the form is what makes the bar appear in the window.
void TMainFormLoader::SetReferences(TMainForm& Form) {
  Form.MainMenu->SetImages(Form.MenuImages);
  Form.ActionList->SetImages(Form.MenuImages);
  Form.SetMenu(Form.MainMenu);
}
