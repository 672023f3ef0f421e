/*
 * Builds the render server's main window: a client list above a log, a tool bar, a menu bar and a
 * tray icon with its own menu. The constructor binds the fields, SetProperties fills them in, and
 * SetReferences shares one image list among the buttons, the list and the main menu. Menus are
 * described as tables of rows that AddServerItems applies and appends. Picture numbers in those
 * rows and on the buttons count into that shared list.
 */
#include "port/FormServerDefinition.h"

#include <cmath>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/FormCustomMainDefinition.h"
#include "port/CommandPictures.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "ui/SystemTray.h"

// --- the definition ----------------------------------------------------------------

TServerFormLoader::TServerFormLoader() : TFormDefinition<TServerForm>("FormServer") {
  using F = TServerForm;
  // The tray component's published properties, which the definition sets.
  RegisterSystemTrayClasses();
  // The last argument tells views of the interface file (true) from components that are made in
  // code (false), such as the menus and the timer below.
  AddComponent("Splitter", "TAdvSplitter", &F::Splitter, true);
  AddComponent("ToolBar", "TAdvPanel", &F::ToolBar, true);
  AddComponent("OptionsButton", "TAdvSpeedButton", &F::OptionsButton, true);
  AddComponent("Bevel1", "TBevel", &F::Bevel1, true);
  AddComponent("HelpButton", "TAdvSpeedButton", &F::HelpButton, true);
  AddComponent("LogMemo", "TAdvMemo", &F::LogMemo, true);
  AddComponent("StatusBar", "TAdvStatusBar", &F::StatusBar, true);
  AddComponent("List", "TAdvListView", &F::List, true);
  AddComponent("MainMenu", "TMainMenu", &F::MainMenu, false);
  struct TItemRow {
    const char* Name;
    // A pointer to a member, so one loop can register all the menu items although each lives in
    // its own field of the form.
    TMenuItem* F::*Field;
  };
  static const TItemRow Items[] = {
      {"FileMenu", &F::FileMenu}, {"OptionsItem", &F::OptionsItem}, {"ClearLogItem", &F::ClearLogItem},
      {"N1", &F::N1},             {"HideItem", &F::HideItem},       {"N6", &F::N6},
      {"ExitItem", &F::ExitItem}, {"HelpMenu", &F::HelpMenu},       {"HelpItem", &F::HelpItem},
      {"N12", &F::N12},           {"AboutItem", &F::AboutItem},
  };
  for (const TItemRow& Row : Items) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("Images", "TAdvImageList", &F::Images, false);
  AddComponent("Timer", "TTimer", &F::Timer, false);
  AddComponent("SystemTray", "TSystemTray", &F::SystemTray, false);
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
  AddComponent("PopupShowItem", "TMenuItem", &F::PopupShowItem, false);
  AddComponent("N2", "TMenuItem", &F::N2, false);
  AddComponent("PopupExitItem", "TMenuItem", &F::PopupExitItem, false);
}

namespace {

// One menu item's settings; nullptr, -1 and 0 leave a setting alone.
struct TServerItem {
  TMenuItem* Item;
  const char* Caption;
  int32_t GroupIndex;
  const char* Hint;
  // Here 0 is a real value, the first picture; only a negative number leaves the picture unset.
  int32_t ImageIndex;
  // The virtual key code plus modifier bits, 0x4000 for Ctrl and 0x8000 for Alt. So 16456 is
  // 0x4000 + 72, Ctrl+H; 32883 is 0x8000 + 115, Alt+F4; and 112 alone is F1.
  TShortCut ShortCut;
  void (TServerForm::*OnClick)(TObject*);
};

// Applies each row to its existing item, then appends the item to Parent, so the order of the rows
// is the order in the menu. The caption is set without a test and must not be left out; a caption
// of "-" makes a separator line.
void AddServerItems(TServerForm& Form, TMenuItem* Parent, std::initializer_list<TServerItem> Rows) {
  for (const TServerItem& Row : Rows) {
    Row.Item->SetCaption(Row.Caption);
    if (Row.GroupIndex != 0) Row.Item->SetGroupIndex(uint8_t(Row.GroupIndex));
    if (Row.Hint != nullptr) Row.Item->SetHint(Row.Hint);
    if (Row.ImageIndex >= 0) Row.Item->SetImageIndex(Row.ImageIndex);
    if (Row.ShortCut != 0) Row.Item->SetShortCut(Row.ShortCut);
    if (Row.OnClick != nullptr) Row.Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    Parent->Add(Row.Item);
  }
}

}  // namespace

void TServerFormLoader::SetProperties(TServerForm& Form) {
  using F = TServerForm;
  // The base window's settings, with the border width; then the server
  // window's own.
  SetCustomMainFormProperties(Form);
  // Set after the shared settings, so where both touch a property the value given here stands.
  Form.SetBorderWidth(1);
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Splitter->SetCursor(crVSplit);
  // The splitter and the log both dock at the bottom and the list takes the remaining space, so
  // dragging the splitter trades height between list and log. With rsUpdate the panes follow
  // during the drag.
  Form.Splitter->SetAlign(alBottom);
  Form.Splitter->SetResizeStyle(rsUpdate);
  Form.Splitter->SetCanDisappear(false);

  Form.ToolBar->SetAlign(alTop);
  Form.ToolBar->SetBevelOuter(bvNone);
  Form.ToolBar->SetTabOrder(0);
  Form.ToolBar->SetOpenGL(false);

  // The text before the bar is the short pop-up hint, the text after it the long one for a status
  // display.
  Form.OptionsButton->SetHint("Options|Sets security and connection options.");
  Form.OptionsButton->SetImageIndex(0);
  // With the parent's setting switched off, the button shows its hint whatever the tool bar does.
  Form.OptionsButton->SetParentShowHint(false);
  Form.OptionsButton->SetShowHint(true);
  Form.OptionsButton->OnClick = TNotifyEvent(&Form, &F::OptionsItemClick);

  Form.Bevel1->SetShape(bsLeftLine);

  Form.HelpButton->SetHint("Help (F1)|Shows context-sensitive help.");
  Form.HelpButton->SetImageIndex(1);
  Form.HelpButton->SetParentShowHint(false);
  Form.HelpButton->SetShowHint(true);
  Form.HelpButton->OnClick = TNotifyEvent(&Form, &F::HelpItemClick);

  Form.LogMemo->SetAlign(alBottom);
  Form.LogMemo->SetDoubleBuffered(true);
  Form.LogMemo->SetParentDoubleBuffered(false);
  Form.LogMemo->SetReadOnly(true);
  Form.LogMemo->SetScrollBars(ssBoth);
  Form.LogMemo->SetTabOrder(2);
  Form.LogMemo->SetWordWrap(false);

  TStatusPanels& Panels = Form.StatusBar->GetPanels();
  // EndUpdate must match BeginUpdate on both paths, or the panels would stay locked against
  // repainting; hence the catch that unlocks and throws on.
  Panels.BeginUpdate();
  try {
    Panels.Clear();
  } catch (...) {
    Panels.EndUpdate();
    throw;
  }
  Panels.EndUpdate();

  TAdvListView* List = Form.List;
  List->SetAlign(alClient);
  TListColumns& Columns = List->GetColumns();
  // The column headings show only in the report style chosen below.
  SetListColumns(Columns, {"Address", "Status", "Time", "Pixels/sec"});
  List->SetReadOnly(true);
  List->SetTabOrder(1);
  List->SetViewStyle(vsReport);

  AddServerItems(
      Form, Form.FileMenu,
      {{Form.OptionsItem, "&Options...", 0, "Sets security and connection options.", 0, 0, &F::OptionsItemClick},
       {Form.ClearLogItem, "&Clear Log", 0, "Clears the server log.", -1, 0, &F::ClearLogItemClick},
       {Form.N1, "-", 0, nullptr, -1, 0, nullptr},
       {Form.HideItem, "&Hide", 0, "Minimizes to an icon in the system tray.", -1, 16456, &F::HideItemClick},
       {Form.N6, "-", 0, nullptr, -1, 0, nullptr},
       {Form.ExitItem, "E&xit", 0, "Closes Korvexalinth Server.", -1, 32883, &F::ExitItemClick}});
  // The top-level items carry ascending group numbers, File 1 and Help 7, which place them when
  // menus are merged.
  AddServerItems(Form, Form.MainMenu->GetItems(),
                 {{Form.FileMenu, "&File", 1, "Contains commands for working with files.", -1, 0, nullptr}});
  AddServerItems(Form, Form.HelpMenu,
                 {{Form.HelpItem, "Korvexalinth Server &Help", 1, "Shows context-sensitive help.", 1, 112,
                   &F::HelpItemClick},
                  {Form.N12, "-", 1, nullptr, -1, 0, nullptr},
                  {Form.AboutItem, "&About...", 1, "Shows copyright and version information.", 3, 0,
                   &F::AboutItemClick}});
  AddServerItems(Form, Form.MainMenu->GetItems(),
                 {{Form.HelpMenu, "&Help", 7, "Contains commands for displaying help.", -1, 0, nullptr}});

  // Fills the list that the picture numbers count into: 0 for options, 1 for help, 3 for about. A
  // change in the order of these pictures changes buttons and menu items together.
  LoadCommandImageList(Form.Images, plServer, 16, 4, 20);

  // A timer is enabled by default, so it is switched off here and does not tick every 2.5 seconds
  // until something enables it.
  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(2500);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));

  Form.SystemTray->SetText("Korvexalinth Server");
  Form.SystemTray->SetVisible(false);
  // A graphic defines no binary property: the design's tray picture reaches
  // nothing, and FormCreate sets the bundle's.
  static const uint32_t TrayColors[4] = {0x000000, 0x2F6FB5, 0xFFFFFF, 0x1E3A8A};
  // Picks a colour number by the distance R from the centre (16, 16), testing from the outside in.
  // At (16, 2) R is 14, which gives 3, the rim; at the centre R is 0, which gives 2, the inner
  // disc; between 5 and 13 it is 1.
  SetBinaryProperty(Form.SystemTray, "Icon.Data", IconPictureData([](double U, double V) {
                      const double R = std::hypot(U - 16, V - 16);
                      return R > 15 ? 0 : R > 13 ? 3 : R < 5 ? 2 : 1;
                    }, TrayColors));
  Form.SystemTray->OnClick = TNotifyEvent(&Form, &F::PopupShowItemClick);

  // The default item has the same handler as a click on the tray icon, so both ways bring up the
  // same action.
  Form.PopupShowItem->SetDefault(true);
  AddServerItems(Form, Form.PopupMenu->GetItems(),
                 {{Form.PopupShowItem, "&Show", 0, nullptr, -1, 0, &F::PopupShowItemClick},
                  {Form.N2, "-", 0, nullptr, -1, 0, nullptr},
                  {Form.PopupExitItem, "E&xit", 0, nullptr, -1, 0, &F::ExitItemClick}});
}

void TServerFormLoader::SetReferences(TServerForm& Form) {
  // The window's own pictures: server mode has no main window to lend
  // them.
  Form.OptionsButton->SetImages(Form.Images);
  // One list for buttons and menus keeps a number's meaning the same in both, so 0 is the options
  // picture on the button and in the File menu.
  Form.HelpButton->SetImages(Form.Images);
  Form.List->SetSmallImages(Form.Images);
  Form.MainMenu->SetImages(Form.Images);
  Form.SystemTray->SetPopupMenu(Form.PopupMenu);
  Form.SetMenu(Form.MainMenu);
}
