/*
 * Describes the layer tool window with its five pages and six pop-up menus, so that a form can be
 * built and wired from code. The constructor registers each component under a name, a class name
 * and the form member that is to hold it. SetProperties then fills in values, handlers and menu
 * structure, and SetReferences links components to one another and to the main window's images.
 * Both work through the form's members, so the components must exist before either runs. The menu
 * tables are read twice, once to register the items and once to set them up, which keeps the two
 * steps in agreement.
 */
#include "port/ToolLayerDefinition.h"

#include <initializer_list>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/EditListBox.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/OrvaneUtils.h"
#include "port/ToolButtonRows.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/FormMain.h"

namespace {

using TLayerWindow = TLayerToolForm;

// The menu items of the six menus, in creation order. Parent: the item
// whose submenu holds the row (nullptr: the menu of the Menu column).
// ShortCut 0: none; ImageIndex -1: none.
struct TLayerToolItem {
  // The name under which the constructor registers the item. Nothing checks it against Field, so a
  // new row must give the same component in both columns.
  const char* Name;
  // A pointer to member, not an object: the table is built without any form, and SetProperties
  // resolves it against the form at hand with Form.*Row.Field.
  TMenuItem* TLayerWindow::*Field;
  // The constructor selects rows by this column, so items of a submenu need it too. MapAddItem
  // names MapMenu here although it hangs under MapAddMenuItem; a row whose menu is not in
  // LayerToolMenus would never be registered.
  TPopupMenu* TLayerWindow::*Menu;
  // When set, it takes precedence over Menu in SetProperties, and the item is added to that parent
  // instead of to the top level of the menu.
  TMenuItem* TLayerWindow::*Parent;
  // An ampersand marks the access key and a lone "-" makes a separator. The access keys are
  // distinct within each menu, which is why MapMenu has "Edi&t" (E belongs to Enabled) and "Move
  // D&own" (D belongs to Delete).
  const char* Caption;
  // Key and modifiers in one 16-bit value. Ctrl+Alt+R is 0x4000 | 0x8000 | 0x52 = 0xC052, and the
  // browse items' key 13 (Enter) gives 0xC00D.
  TShortCut ShortCut;
  // Index into the main window's MenuImages, which SetReferences assigns to the menus. Zero is a
  // valid index, hence -1 for no image.
  int32_t ImageIndex;
  // Marks the menu's default item. The browse items and MapAddButtonAddItem have it, one in each
  // menu except TabMenu, which has none.
  bool Default;
  // Null for separators and for items that serve as headings, such as MapAddMenuItem, whose
  // submenu holds the commands. Several items may share one handler: TabReloadItem and
  // MapReloadItem both run ReloadClick.
  void (TLayerWindow::*OnClick)(TObject*);
  // Null leaves the item's hint as it is. The rows of TabMenu mostly have none.
  const char* Hint;
};

// These hint texts are used by two rows each, so both menus show the same wording for the same
// command.
const char* const LayerToolReloadHint = "Reloads the selected transformation.";
const char* const LayerToolEditHint = "Opens the selected transformation in the formula editor.";
const char* const LayerToolAddHint = "Adds a new transformation to the list.";
const char* const LayerToolDefineHint = "Opens a dialog box to edit the list of transformation presets.";
const char* const LayerToolBrowseColoringHint = "Opens the browser to select a different coloring algorithm.";

// Ctrl+Alt shortcuts: the key in the low byte, 0x4000 Ctrl, 0x8000 Alt.
constexpr TShortCut LayerToolCtrlAlt(uint16_t Key) { return static_cast<TShortCut>(scCtrl | scAlt | Key); }
// Virtual key code of F2. MapRenameItem uses it bare, without Ctrl or Alt, so the code alone is
// the whole shortcut.
constexpr TShortCut LayerToolF2 = 113;
// Virtual key code of F1. It is used only through LayerToolCtrlAlt: 112 is 0x70, so the help
// item's shortcut is 0xC070.
constexpr TShortCut LayerToolF1 = 112;

// Row order is also display order, because SetProperties appends the items one after another. To
// move an item within its menu, move its row; rows of different menus do not affect each other's
// order.
const TLayerToolItem LayerToolItems[] = {
    {"TabReloadItem", &TLayerWindow::TabReloadItem, &TLayerWindow::TabMenu, nullptr, "&Reload", LayerToolCtrlAlt('R'), 58, false, &TLayerWindow::ReloadClick,
     LayerToolReloadHint},
    {"TabEditItem", &TLayerWindow::TabEditItem, &TLayerWindow::TabMenu, nullptr, "&Edit", LayerToolCtrlAlt('E'), 59, false, &TLayerWindow::EditClick, LayerToolEditHint},
    {"TabTopDivider", &TLayerWindow::TabTopDivider, &TLayerWindow::TabMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"TabHelpItem", &TLayerWindow::TabHelpItem, &TLayerWindow::TabMenu, nullptr, "&Help", LayerToolCtrlAlt(LayerToolF1), 34, false, &TLayerWindow::HelpClick, nullptr},
    {"TabHelpDivider", &TLayerWindow::TabHelpDivider, &TLayerWindow::TabMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"TabCopyItem", &TLayerWindow::TabCopyItem, &TLayerWindow::TabMenu, nullptr, "&Copy", LayerToolCtrlAlt('C'), 9, false, &TLayerWindow::CopyClick, nullptr},
    {"TabPasteItem", &TLayerWindow::TabPasteItem, &TLayerWindow::TabMenu, nullptr, "&Paste", LayerToolCtrlAlt('V'), 10, false, &TLayerWindow::PasteClick,
     nullptr},
    {"N1", &TLayerWindow::N1, &TLayerWindow::TabMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"TabResetItem", &TLayerWindow::TabResetItem, &TLayerWindow::TabMenu, nullptr, "Re&set Parameters", LayerToolCtrlAlt('Z'), 15, false,
     &TLayerWindow::ResetClick, nullptr},
    {"MapBrowseItem", &TLayerWindow::MapBrowseItem, &TLayerWindow::MapMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true, &TLayerWindow::BrowseClick,
     "Opens the browser to select a different transformation."},
    {"MapEnabledItem", &TLayerWindow::MapEnabledItem, &TLayerWindow::MapMenu, nullptr, "&Enabled", LayerToolCtrlAlt('T'), 64, false,
     &TLayerWindow::MapEnabledItemClick, "Enables or disables the selected transformation."},
    {"N3", &TLayerWindow::N3, &TLayerWindow::MapMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapAddMenuItem", &TLayerWindow::MapAddMenuItem, &TLayerWindow::MapMenu, nullptr, "&Add", 0, 55, false, nullptr,
     "Adds a new transformation."},
    {"MapAddItem", &TLayerWindow::MapAddItem, &TLayerWindow::MapMenu, &TLayerWindow::MapAddMenuItem, "&Add Transformation", LayerToolCtrlAlt('A'), -1, false,
     &TLayerWindow::MapAddItemClick, LayerToolAddHint},
    {"N7", &TLayerWindow::N7, &TLayerWindow::MapMenu, &TLayerWindow::MapAddMenuItem, "-", 0, -1, false, nullptr, nullptr},
    {"N8", &TLayerWindow::N8, &TLayerWindow::MapMenu, &TLayerWindow::MapAddMenuItem, "-", 0, -1, false, nullptr, nullptr},
    {"MapDefineItem", &TLayerWindow::MapDefineItem, &TLayerWindow::MapMenu, &TLayerWindow::MapAddMenuItem, "D&efine...", 0, -1, false,
     &TLayerWindow::MapDefineItemClick, LayerToolDefineHint},
    {"MapRemoveItem", &TLayerWindow::MapRemoveItem, &TLayerWindow::MapMenu, nullptr, "&Delete", LayerToolCtrlAlt('D'), 56, false,
     &TLayerWindow::MapRemoveItemClick, "Deletes the selected transformation."},
    {"MapRenameItem", &TLayerWindow::MapRenameItem, &TLayerWindow::MapMenu, nullptr, "Re&name", LayerToolF2, -1, false, &TLayerWindow::MapRenameItemClick,
     "Renames the selected transformation."},
    {"MapMoveUpItem", &TLayerWindow::MapMoveUpItem, &TLayerWindow::MapMenu, nullptr, "Move &Up", 0, -1, false, &TLayerWindow::MapMoveUpItemClick,
     "Moves the selected transformation one place up."},
    {"MapMoveDownItem", &TLayerWindow::MapMoveDownItem, &TLayerWindow::MapMenu, nullptr, "Move D&own", 0, -1, false,
     &TLayerWindow::MapMoveDownItemClick, "Moves the selected transformation one place down."},
    {"N2", &TLayerWindow::N2, &TLayerWindow::MapMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapReloadItem", &TLayerWindow::MapReloadItem, &TLayerWindow::MapMenu, nullptr, "&Reload", LayerToolCtrlAlt('R'), 58, false, &TLayerWindow::ReloadClick,
     LayerToolReloadHint},
    {"MapEditItem", &TLayerWindow::MapEditItem, &TLayerWindow::MapMenu, nullptr, "Edi&t", LayerToolCtrlAlt('E'), 59, false, &TLayerWindow::EditClick, LayerToolEditHint},
    {"N4", &TLayerWindow::N4, &TLayerWindow::MapMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapCopyItem", &TLayerWindow::MapCopyItem, &TLayerWindow::MapMenu, nullptr, "&Copy", LayerToolCtrlAlt('C'), 9, false, &TLayerWindow::CopyClick,
     "Copies the selected transformation to the Clipboard."},
    {"MapPasteItem", &TLayerWindow::MapPasteItem, &TLayerWindow::MapMenu, nullptr, "&Paste", LayerToolCtrlAlt('V'), 10, false, &TLayerWindow::PasteClick,
     "Pastes the transformation on the Clipboard into the list of transformations."},
    {"MapAddButtonAddItem", &TLayerWindow::MapAddButtonAddItem, &TLayerWindow::MapAddMenu, nullptr, "&Add Transformation...", LayerToolCtrlAlt('A'),
     55, true, &TLayerWindow::MapAddItemClick, LayerToolAddHint},
    {"MapAddButtonRecentItem", &TLayerWindow::MapAddButtonRecentItem, &TLayerWindow::MapAddMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used transformations."},
    {"MenuItem1", &TLayerWindow::MenuItem1, &TLayerWindow::MapAddMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"N6", &TLayerWindow::N6, &TLayerWindow::MapAddMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapAddButtonDefineItem", &TLayerWindow::MapAddButtonDefineItem, &TLayerWindow::MapAddMenu, nullptr, "&Edit Presets...", 0, -1, false,
     &TLayerWindow::MapDefineItemClick, LayerToolDefineHint},
    {"FormBrowseItem", &TLayerWindow::FormBrowseItem, &TLayerWindow::FormButtonMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true,
     &TLayerWindow::BrowseClick, "Opens the browser to select a different fractal formula."},
    {"FormRecentItem", &TLayerWindow::FormRecentItem, &TLayerWindow::FormButtonMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used formulas."},
    {"MenuItem4", &TLayerWindow::MenuItem4, &TLayerWindow::FormButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MenuItem5", &TLayerWindow::MenuItem5, &TLayerWindow::FormButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"FormDefineItem", &TLayerWindow::FormDefineItem, &TLayerWindow::FormButtonMenu, nullptr, "&Edit Presets...", 0, -1, false,
     &TLayerWindow::FormDefineItemClick, "Opens a dialog box to edit the list of fractal formula presets."},
    {"InBrowseItem", &TLayerWindow::InBrowseItem, &TLayerWindow::InButtonMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true, &TLayerWindow::BrowseClick,
     LayerToolBrowseColoringHint},
    {"InRecentItem", &TLayerWindow::InRecentItem, &TLayerWindow::InButtonMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used inside coloring algorithms."},
    {"MenuItem3", &TLayerWindow::MenuItem3, &TLayerWindow::InButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MenuItem6", &TLayerWindow::MenuItem6, &TLayerWindow::InButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    // Without the others' ellipsis, as the window has always shown it.
    {"InDefineItem", &TLayerWindow::InDefineItem, &TLayerWindow::InButtonMenu, nullptr, "&Edit Presets", 0, -1, false,
     &TLayerWindow::InDefineItemClick, "Opens a dialog box to edit the list of inside coloring algorithm presets."},
    {"OutBrowseItem", &TLayerWindow::OutBrowseItem, &TLayerWindow::OutButtonMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true,
     &TLayerWindow::BrowseClick, LayerToolBrowseColoringHint},
    {"OutRecentItem", &TLayerWindow::OutRecentItem, &TLayerWindow::OutButtonMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used outside coloring algorithms."},
    {"MenuItem9", &TLayerWindow::MenuItem9, &TLayerWindow::OutButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MenuItem10", &TLayerWindow::MenuItem10, &TLayerWindow::OutButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"OutDefineItem", &TLayerWindow::OutDefineItem, &TLayerWindow::OutButtonMenu, nullptr, "&Edit Presets...", 0, -1, false,
     &TLayerWindow::OutDefineItemClick, "Opens a dialog box to edit the list of outside coloring algorithm presets."},
};

// The pop-up menus in creation order, each followed by its items.
struct TLayerToolMenu {
  // Registered by the constructor with the class name "TPopupMenu"; it has to name the same
  // component as Field.
  const char* Name;
  TPopupMenu* TLayerWindow::*Field;
};
// A new menu needs an entry here as well as its item rows, because the constructor looks for items
// only on behalf of the menus listed here.
const TLayerToolMenu LayerToolMenus[] = {
    {"TabMenu", &TLayerWindow::TabMenu},           {"MapMenu", &TLayerWindow::MapMenu},           {"MapAddMenu", &TLayerWindow::MapAddMenu},
    {"FormButtonMenu", &TLayerWindow::FormButtonMenu}, {"InButtonMenu", &TLayerWindow::InButtonMenu}, {"OutButtonMenu", &TLayerWindow::OutButtonMenu},
};

// Every combo box of the window: no completion, drawn by the system, the
// items in the given order.
void SetLayerToolCombo(TAnimationComboBox* Combo, int32_t HelpContext, int32_t TabOrder,
                 std::initializer_list<const char*> Items) {
  // Style, drop-down count and validation are not touched here; callers that need something other
  // than the default set those themselves.
  Combo->SetHelpContext(HelpContext);
  Combo->SetAutoComplete(false);
  // Items are appended, never cleared first, so a second call for the same combo box would leave
  // its entries in the list twice.
  for (const char* Item : Items) Combo->GetItems().Add(Item);
  // The position counts among the controls with the same parent, so numbers may repeat from one
  // page to another.
  Combo->SetTabOrder(TabOrder);
  Combo->SetDropDownOwnerDraw(false);
}

// Gives the top strip of the Formula, Inside and Outside pages one common look: docked to the
// upper edge, without an outer bevel.
void SetLayerToolHeader(TAdvPanel* Panel) {
  Panel->SetAlign(alTop);
  Panel->SetBevelOuter(bvNone);
  Panel->SetTabOrder(0);
  Panel->SetOpenGL(false);
}

// The bold title of a formula page, which takes browser entries dropped on
// it as the browse button does.
void SetLayerToolTitle(TLayerWindow& Form, TAdvLabel* Label, int32_t HelpContext) {
  Label->SetHelpContext(HelpContext);
  // Cuts the label loose from its parent's font first, so that a later change of the parent's font
  // does not replace the bold title font set below.
  Label->SetParentFont(false);
  // A reference to the label's own font, so the calls below change the label directly. Size 8
  // yields the height given below: 8 * 96 / 72 = 10.67, rounded to 11 pixels.
  TFont& Font = Label->GetFont();
  Font.SetColor(clWindowText);
  // Height -11: 11 pixels at 96 pixels per inch.
  Font.SetSize(8);
  Font.SetName("MS Sans Serif");
  Font.SetStyle({fsBold});
  // The title shows hints by its own setting, whatever the parent's ShowHint says.
  Label->SetParentShowHint(false);
  Label->SetShowHint(true);
  // A formula title too long for the label is cut at the end and finished with an ellipsis instead
  // of running on.
  Label->SetClipStyle(csEndEllipsis);
  // The same two handlers serve the three browse buttons in SetProperties, so a change to them
  // affects titles and buttons alike.
  Label->OnDragDrop = TDragDropEvent(&Form, &TLayerWindow::BrowseButtonDragDrop);
  Label->OnDragOver = TDragOverEvent(&Form, &TLayerWindow::BrowseButtonDragOver);
}

}  // namespace

// Registers the window's components in sequence: the page control, then each page followed by what
// belongs with it, then the menus with their items. Every entry pairs a name and a class name with
// a form member, and the compiler cannot check the strings, so a renamed member needs its string
// changed too. The last argument is true for the page control, pages and controls, and false for
// menus and menu items.
TLayerToolFormLoader::TLayerToolFormLoader() : TFormDefinition<TLayerToolForm>("ToolLayer") {
  AddComponent("PageControl", "TAdvPageControl", &TLayerWindow::PageControl, true);
  // Names the page control that the tab sheets belong to. It comes right after PageControl is
  // registered and before the first TTabSheet.
  JoinPagesTo(&TLayerWindow::PageControl);
  AddComponent("LocationTab", "TTabSheet", &TLayerWindow::LocationTab, true);
  AddComponent("LocCenterRealLabel", "TAdvLabel", &TLayerWindow::LocCenterRealLabel, true);
  AddComponent("LocCenterImagLabel", "TAdvLabel", &TLayerWindow::LocCenterImagLabel, true);
  AddComponent("LocMagnLabel", "TAdvLabel", &TLayerWindow::LocMagnLabel, true);
  AddComponent("LocAngleLabel", "TAdvLabel", &TLayerWindow::LocAngleLabel, true);
  AddComponent("LocStretchLabel", "TAdvLabel", &TLayerWindow::LocStretchLabel, true);
  AddComponent("LocSkewLabel", "TAdvLabel", &TLayerWindow::LocSkewLabel, true);
  AddComponent("LocCornersBevel", "TBevel", &TLayerWindow::LocCornersBevel, true);
  AddComponent("LocCornersGroup", "TAdvGroup", &TLayerWindow::LocCornersGroup, true);
  AddComponent("LocLTRealLabel", "TAdvLabel", &TLayerWindow::LocLTRealLabel, true);
  AddComponent("LocLTImagLabel", "TAdvLabel", &TLayerWindow::LocLTImagLabel, true);
  AddComponent("LocRTRealLabel", "TAdvLabel", &TLayerWindow::LocRTRealLabel, true);
  AddComponent("LocRTImagLabel", "TAdvLabel", &TLayerWindow::LocRTImagLabel, true);
  AddComponent("LocRBRealLabel", "TAdvLabel", &TLayerWindow::LocRBRealLabel, true);
  AddComponent("LocRBImagLabel", "TAdvLabel", &TLayerWindow::LocRBImagLabel, true);
  AddComponent("LocLTImagInput", "TAnimationImagEdit", &TLayerWindow::LocLTImagInput, true);
  AddComponent("LocLTRealInput", "TAnimationRealEdit", &TLayerWindow::LocLTRealInput, true);
  AddComponent("LocRTRealInput", "TAnimationRealEdit", &TLayerWindow::LocRTRealInput, true);
  AddComponent("LocRTImagInput", "TAnimationImagEdit", &TLayerWindow::LocRTImagInput, true);
  AddComponent("LocRBRealInput", "TAnimationRealEdit", &TLayerWindow::LocRBRealInput, true);
  AddComponent("LocRBImagInput", "TAnimationImagEdit", &TLayerWindow::LocRBImagInput, true);
  AddComponent("LocAngleInput", "TAnimationComboBox", &TLayerWindow::LocAngleInput, true);
  AddComponent("LocStretchInput", "TAnimationComboBox", &TLayerWindow::LocStretchInput, true);
  AddComponent("LocCenterRealInput", "TAnimationRealEdit", &TLayerWindow::LocCenterRealInput, true);
  AddComponent("LocCenterImagInput", "TAnimationImagEdit", &TLayerWindow::LocCenterImagInput, true);
  AddComponent("LocSkewInput", "TAnimationComboBox", &TLayerWindow::LocSkewInput, true);
  AddComponent("LocPanel", "TAdvPanel", &TLayerWindow::LocPanel, true);
  AddComponent("LocCopyButton", "TAdvSpeedButton", &TLayerWindow::LocCopyButton, true);
  AddComponent("LocPasteButton", "TAdvSpeedButton", &TLayerWindow::LocPasteButton, true);
  AddComponent("LocResetButton", "TAdvSpeedButton", &TLayerWindow::LocResetButton, true);
  AddComponent("LocMagnInput", "TAnimationEdit", &TLayerWindow::LocMagnInput, true);
  AddComponent("MappingTab", "TTabSheet", &TLayerWindow::MappingTab, true);
  AddComponent("MapSplitter", "TAdvSplitter", &TLayerWindow::MapSplitter, true);
  AddComponent("MapListPanel", "TAdvPanel", &TLayerWindow::MapListPanel, true);
  AddComponent("MapAddButton", "TAdvSpeedButton", &TLayerWindow::MapAddButton, true);
  AddComponent("MapRemoveButton", "TAdvSpeedButton", &TLayerWindow::MapRemoveButton, true);
  AddComponent("MapMenuButton", "TAdvSpeedButton", &TLayerWindow::MapMenuButton, true);
  AddComponent("MapSolidLabel", "TAdvLabel", &TLayerWindow::MapSolidLabel, true);
  AddComponent("MapSolidSelector", "TAnimationColorSelector", &TLayerWindow::MapSolidSelector, true);
  AddComponent("MapReloadButton", "TAdvSpeedButton", &TLayerWindow::MapReloadButton, true);
  AddComponent("MapEditButton", "TAdvSpeedButton", &TLayerWindow::MapEditButton, true);
  AddComponent("MapTransformList", "TEditListBox", &TLayerWindow::MapTransformList, true);
  AddComponent("FormulaTab", "TTabSheet", &TLayerWindow::FormulaTab, true);
  AddComponent("FormPanel", "TAdvPanel", &TLayerWindow::FormPanel, true);
  AddComponent("FormErrorButton", "TAdvSpeedButton", &TLayerWindow::FormErrorButton, true);
  AddComponent("FormMethodLabel", "TAdvLabel", &TLayerWindow::FormMethodLabel, true);
  AddComponent("FormPerCheckLabel", "TAdvLabel", &TLayerWindow::FormPerCheckLabel, true);
  AddComponent("FormPrecisionLabel", "TAdvLabel", &TLayerWindow::FormPrecisionLabel, true);
  AddComponent("FormMaxIterLabel", "TAdvLabel", &TLayerWindow::FormMaxIterLabel, true);
  AddComponent("FormMenuButton", "TAdvSpeedButton", &TLayerWindow::FormMenuButton, true);
  AddComponent("FormEditButton", "TAdvSpeedButton", &TLayerWindow::FormEditButton, true);
  AddComponent("FormReloadButton", "TAdvSpeedButton", &TLayerWindow::FormReloadButton, true);
  AddComponent("FormBrowseButton", "TAdvSpeedButton", &TLayerWindow::FormBrowseButton, true);
  AddComponent("FormTitleLabel", "TAdvLabel", &TLayerWindow::FormTitleLabel, true);
  AddComponent("FormHelpButton", "TAdvSpeedButton", &TLayerWindow::FormHelpButton, true);
  AddComponent("FormAdjustCheck", "TAnimationCheckBox", &TLayerWindow::FormAdjustCheck, true);
  AddComponent("FormMaxIterInput", "TAnimationComboBox", &TLayerWindow::FormMaxIterInput, true);
  AddComponent("FormPrecisionInput", "TAnimationComboBox", &TLayerWindow::FormPrecisionInput, true);
  AddComponent("FormPerCheckInput", "TAnimationComboBox", &TLayerWindow::FormPerCheckInput, true);
  AddComponent("FormMethodInput", "TAnimationComboBox", &TLayerWindow::FormMethodInput, true);
  AddComponent("InsideTab", "TTabSheet", &TLayerWindow::InsideTab, true);
  AddComponent("InPanel", "TAdvPanel", &TLayerWindow::InPanel, true);
  AddComponent("InErrorButton", "TAdvSpeedButton", &TLayerWindow::InErrorButton, true);
  AddComponent("InTitleLabel", "TAdvLabel", &TLayerWindow::InTitleLabel, true);
  AddComponent("InDirectLabel", "TAdvLabel", &TLayerWindow::InDirectLabel, true);
  AddComponent("InDensityLabel", "TAdvLabel", &TLayerWindow::InDensityLabel, true);
  AddComponent("InTransferLabel", "TAdvLabel", &TLayerWindow::InTransferLabel, true);
  AddComponent("InSolidLabel", "TAdvLabel", &TLayerWindow::InSolidLabel, true);
  AddComponent("InOffsetLabel", "TAdvLabel", &TLayerWindow::InOffsetLabel, true);
  AddComponent("InSolidSelector", "TAnimationColorSelector", &TLayerWindow::InSolidSelector, true);
  AddComponent("InMenuButton", "TAdvSpeedButton", &TLayerWindow::InMenuButton, true);
  AddComponent("InEditButton", "TAdvSpeedButton", &TLayerWindow::InEditButton, true);
  AddComponent("InReloadButton", "TAdvSpeedButton", &TLayerWindow::InReloadButton, true);
  AddComponent("InBrowseButton", "TAdvSpeedButton", &TLayerWindow::InBrowseButton, true);
  AddComponent("InHelpButton", "TAdvSpeedButton", &TLayerWindow::InHelpButton, true);
  AddComponent("InRepeatCheck", "TAnimationCheckBox", &TLayerWindow::InRepeatCheck, true);
  AddComponent("InOffsetInput", "TAnimationComboBox", &TLayerWindow::InOffsetInput, true);
  AddComponent("InTransferInput", "TAnimationComboBox", &TLayerWindow::InTransferInput, true);
  AddComponent("InDensityInput", "TAnimationComboBox", &TLayerWindow::InDensityInput, true);
  AddComponent("OutsideTab", "TTabSheet", &TLayerWindow::OutsideTab, true);
  AddComponent("OutPanel", "TAdvPanel", &TLayerWindow::OutPanel, true);
  AddComponent("OutErrorButton", "TAdvSpeedButton", &TLayerWindow::OutErrorButton, true);
  AddComponent("OutDirectLabel", "TAdvLabel", &TLayerWindow::OutDirectLabel, true);
  AddComponent("OutTitleLabel", "TAdvLabel", &TLayerWindow::OutTitleLabel, true);
  AddComponent("OutDensityLabel", "TAdvLabel", &TLayerWindow::OutDensityLabel, true);
  AddComponent("OutTransferLabel", "TAdvLabel", &TLayerWindow::OutTransferLabel, true);
  AddComponent("OutSolidLabel", "TAdvLabel", &TLayerWindow::OutSolidLabel, true);
  AddComponent("OutOffsetLabel", "TAdvLabel", &TLayerWindow::OutOffsetLabel, true);
  AddComponent("OutSolidSelector", "TAnimationColorSelector", &TLayerWindow::OutSolidSelector, true);
  AddComponent("OutMenuButton", "TAdvSpeedButton", &TLayerWindow::OutMenuButton, true);
  AddComponent("OutEditButton", "TAdvSpeedButton", &TLayerWindow::OutEditButton, true);
  AddComponent("OutReloadButton", "TAdvSpeedButton", &TLayerWindow::OutReloadButton, true);
  AddComponent("OutBrowseButton", "TAdvSpeedButton", &TLayerWindow::OutBrowseButton, true);
  AddComponent("OutHelpButton", "TAdvSpeedButton", &TLayerWindow::OutHelpButton, true);
  AddComponent("OutRepeatCheck", "TAnimationCheckBox", &TLayerWindow::OutRepeatCheck, true);
  AddComponent("OutOffsetInput", "TAnimationComboBox", &TLayerWindow::OutOffsetInput, true);
  AddComponent("OutTransferInput", "TAnimationComboBox", &TLayerWindow::OutTransferInput, true);
  AddComponent("OutDensityInput", "TAnimationComboBox", &TLayerWindow::OutDensityInput, true);
  // Goes through the whole item table once per menu and keeps the rows that match. With
  // MapAddMenu, for example, the inner loop registers the five rows from MapAddButtonAddItem to
  // MapAddButtonDefineItem and passes over the rest.
  for (const TLayerToolMenu& Menu : LayerToolMenus) {
    // The menu itself is registered before its items, giving the order menu, items, next menu.
    AddComponent(Menu.Name, "TPopupMenu", Menu.Field, false);
    for (const TLayerToolItem& Row : LayerToolItems)
      if (Row.Menu == Menu.Field) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  }
}

// Sets everything that concerns a component on its own or its handlers on the form, page by page,
// then buttons and menus. Tables and small helpers carry the repeated settings. Links from one
// component to another, such as a button's menu or a label's input, are left to SetReferences,
// except for the menu items, which are put into their menus here.
void TLayerToolFormLoader::SetProperties(TLayerToolForm& Form) {
  SetToolFormPreamble(Form, {.Tagged = true, .HideScrollBars = true, .OldCreateOrder = true});
  Form.OnCreate = TNotifyEvent(&Form, &TLayerWindow::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &TLayerWindow::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &TLayerWindow::FormResize);
  Form.OnShortCut = TShortCutEvent(&Form, &TLayerWindow::FormShortCut);

  // The window opens on the Mapping page. The page is chosen before OnChange and OnChanging are
  // attached below, so this first choice does not run those handlers.
  Form.PageControl->SetActivePage(Form.MappingTab);
  Form.PageControl->SetRaggedRight(true);
  Form.PageControl->SetTabOrder(0);
  Form.PageControl->OnChange = TNotifyEvent(&Form, &TLayerWindow::PageControlChange);
  Form.PageControl->OnChanging = TTabChangingEvent(&Form, &TLayerWindow::PageControlChanging);

  // The Location page.
  struct TEditRow {
    // A common base pointer, so that the real, imaginary and plain edits can share one table and
    // one loop.
    TAnimationEyedropEdit* Input;
    int32_t HelpContext;
    // Follows the reading order and not the row order: LocLTRealInput is 0 and LocLTImagInput 1,
    // although the imaginary edit is listed first. The centre and magnification edits take 0 to 2
    // on the page, and the combo boxes below continue with 3 to 5.
    int32_t TabOrder;
    // True for the six edits of the corner coordinates, false for centre and magnification.
    bool Corner;
  };
  const TEditRow Edits[] = {
      {Form.LocLTImagInput, 1010, 1, true},      {Form.LocLTRealInput, 1009, 0, true},
      {Form.LocRTRealInput, 1011, 2, true},      {Form.LocRTImagInput, 1012, 3, true},
      {Form.LocRBRealInput, 1013, 4, true},      {Form.LocRBImagInput, 1014, 5, true},
      {Form.LocCenterRealInput, 1000, 0, false}, {Form.LocCenterImagInput, 1001, 1, false},
      {Form.LocMagnInput, 1003, 2, false},
  };
  for (const TEditRow& Row : Edits) {
    Row.Input->SetHelpContext(Row.HelpContext);
    Row.Input->SetTabOrder(Row.TabOrder);
    // The corners carry Tag 1: their tab orders count within the group.
    if (Row.Corner) Row.Input->SetTag(1);
  }
  SetLayerToolCombo(Form.LocAngleInput, 1002, 3, {"0", "45", "90", "135", "180", "225", "270", "315"});
  // Nine entries follow, one more than the usual eight visible rows of a drop-down list, so the
  // count is raised to show them without scrolling.
  Form.LocStretchInput->SetDropDownCount(10);
  // The values come in reciprocal pairs around 1: 0.5 and 2, 2/3 and 1.5, 0.75 and 4/3, 0.8 and
  // 1.25. A new value should bring its reciprocal if the list is to stay symmetrical.
  SetLayerToolCombo(Form.LocStretchInput, 1004, 4,
              {"0.5", "0.666666666667", "0.75", "0.8", "1", "1.25", "1.33333333333", "1.5", "2"});
  SetLayerToolCombo(Form.LocSkewInput, 1005, 5, {"-45", "-30", "-15", "0", "15", "30", "45"});
  Form.LocCornersBevel->SetShape(bsBottomLine);
  // The group scrolls vertically over a fixed content height of 222. If rows of corner inputs are
  // added or moved further down, this range has to grow, or the lowest ones cannot be scrolled
  // into view.
  Form.LocCornersGroup->GetVertScrollBar().SetRange(222);
  // The content moves along while the scroll thumb is being dragged, not just on release.
  Form.LocCornersGroup->GetVertScrollBar().SetTracking(true);
  Form.LocPanel->SetBevelOuter(bvNone);
  // Comes after the inputs, which hold 0 to 5 on this page.
  Form.LocPanel->SetTabOrder(6);
  Form.LocPanel->SetOpenGL(false);

  // The Mapping page.
  Form.MapListPanel->SetAlign(alTop);
  TAdvSplitter* Splitter = Form.MapSplitter;
  Splitter->SetCursor(-15);
  // Under the list panel (top-aligned first), as thick as the interface
  // file has it.
  PlaceSplitterBelow(*Splitter, *Form.MapListPanel, 4);
  // Dragging cannot make the panes smaller than this, and with SetCanDisappear(false) below the
  // splitter does not collapse them either.
  Splitter->SetMinSize(82);
  // The list panel is resized continuously during the drag, so MapListPanelResize can run many
  // times in one drag.
  Splitter->SetResizeStyle(rsUpdate);
  Splitter->SetCanDisappear(false);
  Form.MapListPanel->SetBevelOuter(bvNone);
  Form.MapListPanel->SetTabOrder(0);
  Form.MapListPanel->SetOpenGL(false);
  Form.MapListPanel->OnResize = TNotifyEvent(&Form, &TLayerWindow::MapListPanelResize);
  // The solid colour labels use a handler where the other labels get a focus control in
  // SetReferences; InSolidLabel and OutSolidLabel do the same below.
  Form.MapSolidLabel->OnSetFocus = TNotifyEvent(&Form, &TLayerWindow::MapSolidLabelSetFocus);
  Form.MapSolidSelector->SetHelpContext(1018);
  Form.MapSolidSelector->OnSelect = TNotifyEvent(&Form, &TLayerWindow::MapSolidSelectorSelect);
  TEditListBox* List = Form.MapTransformList;
  List->SetHelpContext(1017);
  // Rows are drawn by code and all have the same height.
  List->SetStyle(lbOwnerDrawFixed);
  // Several transformations can be selected at once, so handlers that work on the selection must
  // not assume a single row.
  List->SetMultiSelect(true);
  List->SetTabOrder(0);
  // One button per row. Its state is not stored by this definition: the list asks for it through
  // OnButtonGet and reports changes through OnButtonSet, both handled by the form.
  List->SetButtonCount(1);
  List->SetGutter(25);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(&Form, &TLayerWindow::MapTransformListClick);
  // A double click runs the same handler as MapBrowseItem, the default item of the list's pop-up
  // menu, so the two should be changed together.
  List->OnDblClick = TNotifyEvent(&Form, &TLayerWindow::BrowseClick);
  List->OnStartDrag = TStartDragEvent(&Form, &TLayerWindow::MapTransformListStartDrag);
  List->OnAdvancedDrag = TEditListAdvancedDragEvent(&Form, &TLayerWindow::MapTransformListAdvancedDrag);
  List->OnButtonBeginUpdate = TNotifyEvent(&Form, &TLayerWindow::MapTransformListButtonBeginUpdate);
  List->OnButtonClick = TEditListButtonClickEvent(&Form, &TLayerWindow::MapTransformListButtonClick);
  List->OnButtonEndUpdate = TNotifyEvent(&Form, &TLayerWindow::MapTransformListButtonEndUpdate);
  List->OnButtonGet = TEditListButtonGetEvent(&Form, &TLayerWindow::MapTransformListButtonGet);
  List->OnButtonSet = TEditListButtonSetEvent(&Form, &TLayerWindow::MapTransformListButtonSet);
  List->OnEdited = TEditListEditedEvent(&Form, &TLayerWindow::MapTransformListEdited);
  List->OnEditing = TEditListEditingEvent(&Form, &TLayerWindow::MapTransformListEditing);

  // The Formula, Inside and Outside pages.
  for (TAdvPanel* Panel : {Form.FormPanel, Form.InPanel, Form.OutPanel}) SetLayerToolHeader(Panel);
  // Help numbers on the Outside page are those of the Inside page plus 9: the titles are 1032 and
  // 1041, the densities 1033 and 1042, the edit buttons 1040 and 1049. The help buttons break the
  // pattern with 1051 and 1052.
  SetLayerToolTitle(Form, Form.FormTitleLabel, 1023);
  SetLayerToolTitle(Form, Form.InTitleLabel, 1032);
  SetLayerToolTitle(Form, Form.OutTitleLabel, 1041);
  Form.InSolidLabel->OnSetFocus = TNotifyEvent(&Form, &TLayerWindow::InSolidLabelSetFocus);
  Form.OutSolidLabel->OnSetFocus = TNotifyEvent(&Form, &TLayerWindow::OutSolidLabelSetFocus);
  // The Inside and Outside pages have the same controls, so one row describes each page and the
  // loop below treats them alike. A setting meant for just one page must stay outside the loop.
  const struct {
    TAnimationColorSelector* Solid;
    int32_t SolidHelp;
    // The handler differs per page, so the loop binds it to the form from this column.
    void (TLayerWindow::*OnSelect)(TObject*);
    TAnimationCheckBox* Repeat;
    int32_t RepeatHelp;
    TAnimationComboBox* Offset;
    int32_t OffsetHelp;
    TAnimationComboBox* Transfer;
    int32_t TransferHelp;
    TAnimationComboBox* Density;
    int32_t DensityHelp;
  } Colorings[] = {
      {Form.InSolidSelector, 1035, &TLayerWindow::InSolidSelectorSelect, Form.InRepeatCheck, 1037, Form.InOffsetInput, 1036,
       Form.InTransferInput, 1034, Form.InDensityInput, 1033},
      {Form.OutSolidSelector, 1044, &TLayerWindow::OutSolidSelectorSelect, Form.OutRepeatCheck, 1046, Form.OutOffsetInput, 1045,
       Form.OutTransferInput, 1043, Form.OutDensityInput, 1042},
  };
  for (const auto& Row : Colorings) {
    Row.Solid->SetHelpContext(Row.SolidHelp);
    Row.Solid->SetParentShowHint(false);
    Row.Solid->SetShowHint(true);
    Row.Solid->OnSelect = TNotifyEvent(&Form, Row.OnSelect);
    Row.Repeat->SetHelpContext(Row.RepeatHelp);
    // Tab order on both coloring pages runs density 0, transfer 1, offset 2, repeat 3, which is
    // the reverse of the order in which the lines below set it.
    Row.Repeat->SetTabOrder(3);
    SetLayerToolCombo(Row.Offset, Row.OffsetHelp, 2, {"0", "100", "200", "300"});
    // The transfer function can only be picked from the list. Offset and density keep the default
    // style, so their entries are suggestions and other values can be typed.
    Row.Transfer->SetStyle(csDropDownList);
    // Matches the ten entries below, so the whole list shows without scrolling; adding an entry
    // calls for a higher count.
    Row.Transfer->SetDropDownCount(10);
    SetLayerToolCombo(Row.Transfer, Row.TransferHelp, 1,
                {"None", "Linear", "Sqr", "Sqrt", "Cube", "CubeRoot", "Log", "Exp", "Sin", "ArcTan"});
    SetLayerToolCombo(Row.Density, Row.DensityHelp, 0, {"0.1", "0.25", "0.5", "1", "2", "4", "8", "16"});
  }
  // Drawing method and periodicity check accept list entries only, while precision and maximum
  // iterations below can also be typed.
  Form.FormMethodInput->SetStyle(csDropDownList);
  SetLayerToolCombo(Form.FormMethodInput, 1024, 0, {"Guessing", "Multi-pass Linear", "One-pass Linear"});
  Form.FormPerCheckInput->SetStyle(csDropDownList);
  SetLayerToolCombo(Form.FormPerCheckInput, 1025, 1, {"Off", "Conservative", "Normal", "Rough"});
  SetLayerToolCombo(Form.FormPrecisionInput, 1026, 2, {"0", "10", "20", "30"});
  // The one input for which a validation handler is attached here.
  Form.FormPrecisionInput->OnValidate = TValidateEvent(&Form, &TLayerWindow::IntValidate);
  // Again ten entries and ten visible rows.
  Form.FormMaxIterInput->SetDropDownCount(10);
  SetLayerToolCombo(Form.FormMaxIterInput, 1027, 3,
              {"100", "250", "500", "1000", "2500", "5000", "10000", "25000", "50000", "100000"});
  Form.FormAdjustCheck->SetHelpContext(1028);
  // Last after the four combo boxes, which hold 0 to 3.
  Form.FormAdjustCheck->SetTabOrder(4);

  // The speed buttons; the "More..." buttons only open the tab menu.
  const TToolButtonRow<TLayerWindow> Buttons[] = {
      {&TLayerWindow::LocCopyButton, "Copy Location (Ctrl+Alt+C)|", 1006, 9, &TLayerWindow::LocCopyButtonClick},
      {&TLayerWindow::LocPasteButton, "Paste Location (Ctrl+Alt+V)|", 1007, 10, &TLayerWindow::LocPasteButtonClick},
      {&TLayerWindow::LocResetButton, "Reset Location (Ctrl+Alt+Z)|", 1008, 15, &TLayerWindow::LocResetButtonClick},
      {&TLayerWindow::MapAddButton, "Add...|", 1019, 55, &TLayerWindow::MapAddItemClick},
      {&TLayerWindow::MapRemoveButton, "Delete (Ctrl+Alt+D)|", 1020, 56, &TLayerWindow::MapRemoveItemClick},
      {&TLayerWindow::MapReloadButton, "Reload (Ctrl+Alt+R)|", 1021, 58, &TLayerWindow::ReloadClick},
      {&TLayerWindow::MapEditButton, "Edit (Ctrl+Alt+E)|", 1022, 59, &TLayerWindow::EditClick},
      {&TLayerWindow::FormErrorButton, "Trace Error (Ctrl+Alt+T)|", 1016, 40, &TLayerWindow::ErrorClick},
      {&TLayerWindow::FormEditButton, "Edit (Ctrl+Alt+E)|", 1031, 59, &TLayerWindow::EditClick},
      {&TLayerWindow::FormReloadButton, "Reload (Ctrl+Alt+R)|", 1030, 58, &TLayerWindow::ReloadClick},
      {&TLayerWindow::FormBrowseButton, "Browse... (Ctrl+Alt+Enter)|", 1029, 2, &TLayerWindow::BrowseClick},
      {&TLayerWindow::FormHelpButton, "Help (Ctrl+Alt+F1)|", 1050, 34, &TLayerWindow::HelpClick},
      {&TLayerWindow::InErrorButton, "Trace Error (Ctrl+Alt+T)|", 1016, 40, &TLayerWindow::ErrorClick},
      {&TLayerWindow::InEditButton, "Edit (Ctrl+Alt+E)|", 1040, 59, &TLayerWindow::EditClick},
      {&TLayerWindow::InReloadButton, "Reload (Ctrl+Alt+R)|", 1039, 58, &TLayerWindow::ReloadClick},
      {&TLayerWindow::InBrowseButton, "Browse... (Ctrl+Alt+Enter)|", 1038, 2, &TLayerWindow::BrowseClick},
      {&TLayerWindow::InHelpButton, "Help (Ctrl+Alt+F1)|", 1051, 34, &TLayerWindow::HelpClick},
      {&TLayerWindow::OutErrorButton, "Trace Error (Ctrl+Alt+T)|", 1016, 40, &TLayerWindow::ErrorClick},
      {&TLayerWindow::OutEditButton, "Edit (Ctrl+Alt+E)|", 1049, 59, &TLayerWindow::EditClick},
      {&TLayerWindow::OutReloadButton, "Reload (Ctrl+Alt+R)|", 1048, 58, &TLayerWindow::ReloadClick},
      {&TLayerWindow::OutBrowseButton, "Browse... (Ctrl+Alt+Enter)|", 1047, 2, &TLayerWindow::BrowseClick},
      {&TLayerWindow::OutHelpButton, "Help (Ctrl+Alt+F1)|", 1052, 34, &TLayerWindow::HelpClick},
  };
  // Applies the table above: button, hint, help number, image index and click handler. The text
  // before the bar in a hint is the pop-up hint, and the part after it, the long hint, is empty.
  // Shortcuts named in the hints are mere text, so changing a key in LayerToolItems means changing
  // the matching hints too.
  SetToolButtons(Form, Buttons);
  // These four are kept out of the table because they have no click handler; hint, help number and
  // image are the same on every page. Their menu is attached in SetReferences.
  for (TAdvSpeedButton* Button : {Form.MapMenuButton, Form.FormMenuButton, Form.InMenuButton, Form.OutMenuButton}) {
    Button->SetHint("More...|");
    Button->SetHelpContext(1015);
    Button->SetImageIndex(77);
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
  }
  // Entries can be dropped on the browse button as well as on the page title, with the same
  // result, because both use the same pair of handlers.
  for (TAdvSpeedButton* Button : {Form.FormBrowseButton, Form.InBrowseButton, Form.OutBrowseButton}) {
    Button->OnDragDrop = TDragDropEvent(&Form, &TLayerWindow::BrowseButtonDragDrop);
    Button->OnDragOver = TDragOverEvent(&Form, &TLayerWindow::BrowseButtonDragOver);
  }
  // The delete button is a drop target as well, but with handlers of its own, separate from those
  // of the browse buttons.
  Form.MapRemoveButton->OnDragDrop = TDragDropEvent(&Form, &TLayerWindow::MapRemoveButtonDragDrop);
  Form.MapRemoveButton->OnDragOver = TDragOverEvent(&Form, &TLayerWindow::MapRemoveButtonDragOver);

  // The menus.
  Form.TabMenu->SetAlignment(paRight);
  // TabMenu does not open by itself on a right click; the "More..." buttons bring it up.
  Form.TabMenu->SetAutoPopup(false);
  // Each of the six menus has its own popup handler, which runs just before the menu appears and
  // is the place to bring its items up to date.
  Form.TabMenu->OnPopup = TNotifyEvent(&Form, &TLayerWindow::TabMenuPopup);
  Form.MapMenu->OnPopup = TNotifyEvent(&Form, &TLayerWindow::MapMenuPopup);
  // Right-aligned like the other menus opened from buttons: the menu's right edge lies at the
  // popup point and it extends to the left. MapMenu, the list's context menu, keeps the default
  // alignment.
  Form.MapAddMenu->SetAlignment(paRight);
  Form.MapAddMenu->OnPopup = TNotifyEvent(&Form, &TLayerWindow::MapAddMenuPopup);
  Form.FormButtonMenu->SetAlignment(paRight);
  Form.FormButtonMenu->OnPopup = TNotifyEvent(&Form, &TLayerWindow::FormButtonMenuPopup);
  Form.InButtonMenu->SetAlignment(paRight);
  Form.InButtonMenu->OnPopup = TNotifyEvent(&Form, &TLayerWindow::InButtonMenuPopup);
  Form.OutButtonMenu->SetAlignment(paRight);
  Form.OutButtonMenu->OnPopup = TNotifyEvent(&Form, &TLayerWindow::OutButtonMenuPopup);
  // Second pass over the item table, now over all rows at once. Optional columns are applied only
  // when they hold something, so an item otherwise keeps its defaults.
  for (const TLayerToolItem& Row : LayerToolItems) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    // Tests for zero or more, since image 0 would be lost if zero were taken to mean none.
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.Default) Item->SetDefault(true);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    // Without a parent item, the row goes to the menu's root item. MapAddItem resolves to
    // MapAddMenuItem and becomes part of its submenu, while MapRemoveItem resolves to MapMenu's
    // root.
    TMenuItem* Parent = Row.Parent != nullptr ? Form.*Row.Parent : (Form.*Row.Menu)->GetItems();
    // Appends at the end, so separators land exactly where their rows stand between the commands.
    Parent->Add(Item);
  }
}

// Makes the links between components: labels to inputs, buttons and the list to their menus, and
// images from the main window. Every pointer copied here is read from the form, so a component
// that has not been created yet would be linked as null.
void TLayerToolFormLoader::SetReferences(TLayerToolForm& Form) {
  const struct {
    TAdvLabel* Label;
    // The base class of windowed controls, so edits and combo boxes fit in the same column.
    TWinControl* Control;
  } Focus[] = {
      {Form.LocCenterRealLabel, Form.LocCenterRealInput}, {Form.LocCenterImagLabel, Form.LocCenterImagInput},
      {Form.LocAngleLabel, Form.LocAngleInput},           {Form.LocStretchLabel, Form.LocStretchInput},
      {Form.LocSkewLabel, Form.LocSkewInput},             {Form.LocLTRealLabel, Form.LocLTRealInput},
      {Form.LocLTImagLabel, Form.LocLTImagInput},         {Form.LocRTRealLabel, Form.LocRTRealInput},
      {Form.LocRTImagLabel, Form.LocRTImagInput},         {Form.LocRBRealLabel, Form.LocRBRealInput},
      {Form.LocRBImagLabel, Form.LocRBImagInput},         {Form.FormMethodLabel, Form.FormMethodInput},
      {Form.FormPerCheckLabel, Form.FormPerCheckInput},   {Form.FormPrecisionLabel, Form.FormPrecisionInput},
      {Form.FormMaxIterLabel, Form.FormMaxIterInput},     {Form.InDensityLabel, Form.InDensityInput},
      {Form.InTransferLabel, Form.InTransferInput},       {Form.InOffsetLabel, Form.InOffsetInput},
      {Form.OutDensityLabel, Form.OutDensityInput},       {Form.OutTransferLabel, Form.OutTransferInput},
      {Form.OutOffsetLabel, Form.OutOffsetInput},
  };
  // The access key in a label's caption then moves the focus to the linked input, since a label
  // cannot take the focus itself.
  for (const auto& Row : Focus) Row.Label->SetFocusControl(Row.Control);
  Form.MapTransformList->SetPopupMenu(Form.MapMenu);
  // This button has both a click handler, MapAddItemClick, and a menu, so it can add directly or
  // offer the choices of MapAddMenu.
  Form.MapAddButton->SetMenu(Form.MapAddMenu);
  // All four "More..." buttons share the single TabMenu, so a change to its items shows on the
  // Mapping, Formula, Inside and Outside pages together.
  for (TAdvSpeedButton* Button : {Form.MapMenuButton, Form.FormMenuButton, Form.InMenuButton, Form.OutMenuButton})
    Button->SetMenu(Form.TabMenu);
  // Each browse button gets the menu of its own page, because the recent entries and presets
  // differ for formulas, inside and outside colorings.
  Form.FormBrowseButton->SetMenu(Form.FormButtonMenu);
  Form.InBrowseButton->SetMenu(Form.InButtonMenu);
  Form.OutBrowseButton->SetMenu(Form.OutButtonMenu);
  // The main window is made first; without one (a window made alone) the
  // list, buttons and menus have no images.
  if (TMainForm* Main = GetMainForm()) {
    // The list, the buttons and the menus are given the same image list. The image numbers in the
    // tables above are positions in it, so reordering MenuImages would change the pictures
    // throughout this window.
    Form.MapTransformList->SetImages(Main->MenuImages);
    // Walks all components instead of a list of names, so a speed button or pop-up menu added to
    // the constructor later gets its images without a change here.
    for (int32_t I = 0; I < Form.GetComponentCount(); ++I) {
      // The cast gives null for components of other classes, which are passed over. Menu items
      // need no case of their own, as they take their pictures from the menu they belong to.
      if (auto* Button = dynamic_cast<TAdvSpeedButton*>(Form.GetComponent(I))) Button->SetImages(Main->MenuImages);
      if (auto* Menu = dynamic_cast<TPopupMenu*>(Form.GetComponent(I))) Menu->SetImages(Main->MenuImages);
    }
  }
}
