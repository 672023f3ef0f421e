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

using F = TLayerToolForm;

// The menu items of the six menus, in creation order. Parent: the item
// whose submenu holds the row (nullptr: the menu of the Menu column).
// ShortCut 0: none; ImageIndex -1: none.
struct TLayerToolItem {
  const char* Name;
  TMenuItem* F::*Field;
  TPopupMenu* F::*Menu;
  TMenuItem* F::*Parent;
  const char* Caption;
  TShortCut ShortCut;
  int32_t ImageIndex;
  bool Default;
  void (F::*OnClick)(TObject*);
  const char* Hint;
};

const char* const LayerToolReloadHint = "Reloads the selected transformation.";
const char* const LayerToolEditHint = "Opens the selected transformation in the formula editor.";
const char* const LayerToolAddHint = "Adds a new transformation to the list.";
const char* const LayerToolDefineHint = "Opens a dialog box to edit the list of transformation presets.";
const char* const LayerToolBrowseColoringHint = "Opens the browser to select a different coloring algorithm.";

// Ctrl+Alt shortcuts: the key in the low byte, 0x4000 Ctrl, 0x8000 Alt.
constexpr TShortCut LayerToolCtrlAlt(uint16_t Key) { return static_cast<TShortCut>(scCtrl | scAlt | Key); }
constexpr TShortCut LayerToolF2 = 113;
constexpr TShortCut LayerToolF1 = 112;

const TLayerToolItem LayerToolItems[] = {
    {"TabReloadItem", &F::TabReloadItem, &F::TabMenu, nullptr, "&Reload", LayerToolCtrlAlt('R'), 58, false, &F::ReloadClick,
     LayerToolReloadHint},
    {"TabEditItem", &F::TabEditItem, &F::TabMenu, nullptr, "&Edit", LayerToolCtrlAlt('E'), 59, false, &F::EditClick, LayerToolEditHint},
    {"TabTopDivider", &F::TabTopDivider, &F::TabMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"TabHelpItem", &F::TabHelpItem, &F::TabMenu, nullptr, "&Help", LayerToolCtrlAlt(LayerToolF1), 34, false, &F::HelpClick, nullptr},
    {"TabHelpDivider", &F::TabHelpDivider, &F::TabMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"TabCopyItem", &F::TabCopyItem, &F::TabMenu, nullptr, "&Copy", LayerToolCtrlAlt('C'), 9, false, &F::CopyClick, nullptr},
    {"TabPasteItem", &F::TabPasteItem, &F::TabMenu, nullptr, "&Paste", LayerToolCtrlAlt('V'), 10, false, &F::PasteClick,
     nullptr},
    {"N1", &F::N1, &F::TabMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"TabResetItem", &F::TabResetItem, &F::TabMenu, nullptr, "Re&set Parameters", LayerToolCtrlAlt('Z'), 15, false,
     &F::ResetClick, nullptr},
    {"MapBrowseItem", &F::MapBrowseItem, &F::MapMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true, &F::BrowseClick,
     "Opens the browser to select a different transformation."},
    {"MapEnabledItem", &F::MapEnabledItem, &F::MapMenu, nullptr, "&Enabled", LayerToolCtrlAlt('T'), 64, false,
     &F::MapEnabledItemClick, "Enables or disables the selected transformation."},
    {"N3", &F::N3, &F::MapMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapAddMenuItem", &F::MapAddMenuItem, &F::MapMenu, nullptr, "&Add", 0, 55, false, nullptr,
     "Adds a new transformation."},
    {"MapAddItem", &F::MapAddItem, &F::MapMenu, &F::MapAddMenuItem, "&Add Transformation", LayerToolCtrlAlt('A'), -1, false,
     &F::MapAddItemClick, LayerToolAddHint},
    {"N7", &F::N7, &F::MapMenu, &F::MapAddMenuItem, "-", 0, -1, false, nullptr, nullptr},
    {"N8", &F::N8, &F::MapMenu, &F::MapAddMenuItem, "-", 0, -1, false, nullptr, nullptr},
    {"MapDefineItem", &F::MapDefineItem, &F::MapMenu, &F::MapAddMenuItem, "D&efine...", 0, -1, false,
     &F::MapDefineItemClick, LayerToolDefineHint},
    {"MapRemoveItem", &F::MapRemoveItem, &F::MapMenu, nullptr, "&Delete", LayerToolCtrlAlt('D'), 56, false,
     &F::MapRemoveItemClick, "Deletes the selected transformation."},
    {"MapRenameItem", &F::MapRenameItem, &F::MapMenu, nullptr, "Re&name", LayerToolF2, -1, false, &F::MapRenameItemClick,
     "Renames the selected transformation."},
    {"MapMoveUpItem", &F::MapMoveUpItem, &F::MapMenu, nullptr, "Move &Up", 0, -1, false, &F::MapMoveUpItemClick,
     "Moves the selected transformation one place up."},
    {"MapMoveDownItem", &F::MapMoveDownItem, &F::MapMenu, nullptr, "Move D&own", 0, -1, false,
     &F::MapMoveDownItemClick, "Moves the selected transformation one place down."},
    {"N2", &F::N2, &F::MapMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapReloadItem", &F::MapReloadItem, &F::MapMenu, nullptr, "&Reload", LayerToolCtrlAlt('R'), 58, false, &F::ReloadClick,
     LayerToolReloadHint},
    {"MapEditItem", &F::MapEditItem, &F::MapMenu, nullptr, "Edi&t", LayerToolCtrlAlt('E'), 59, false, &F::EditClick, LayerToolEditHint},
    {"N4", &F::N4, &F::MapMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapCopyItem", &F::MapCopyItem, &F::MapMenu, nullptr, "&Copy", LayerToolCtrlAlt('C'), 9, false, &F::CopyClick,
     "Copies the selected transformation to the Clipboard."},
    {"MapPasteItem", &F::MapPasteItem, &F::MapMenu, nullptr, "&Paste", LayerToolCtrlAlt('V'), 10, false, &F::PasteClick,
     "Pastes the transformation on the Clipboard into the list of transformations."},
    {"MapAddButtonAddItem", &F::MapAddButtonAddItem, &F::MapAddMenu, nullptr, "&Add Transformation...", LayerToolCtrlAlt('A'),
     55, true, &F::MapAddItemClick, LayerToolAddHint},
    {"MapAddButtonRecentItem", &F::MapAddButtonRecentItem, &F::MapAddMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used transformations."},
    {"MenuItem1", &F::MenuItem1, &F::MapAddMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"N6", &F::N6, &F::MapAddMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MapAddButtonDefineItem", &F::MapAddButtonDefineItem, &F::MapAddMenu, nullptr, "&Edit Presets...", 0, -1, false,
     &F::MapDefineItemClick, LayerToolDefineHint},
    {"FormBrowseItem", &F::FormBrowseItem, &F::FormButtonMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true,
     &F::BrowseClick, "Opens the browser to select a different fractal formula."},
    {"FormRecentItem", &F::FormRecentItem, &F::FormButtonMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used formulas."},
    {"MenuItem4", &F::MenuItem4, &F::FormButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MenuItem5", &F::MenuItem5, &F::FormButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"FormDefineItem", &F::FormDefineItem, &F::FormButtonMenu, nullptr, "&Edit Presets...", 0, -1, false,
     &F::FormDefineItemClick, "Opens a dialog box to edit the list of fractal formula presets."},
    {"InBrowseItem", &F::InBrowseItem, &F::InButtonMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true, &F::BrowseClick,
     LayerToolBrowseColoringHint},
    {"InRecentItem", &F::InRecentItem, &F::InButtonMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used inside coloring algorithms."},
    {"MenuItem3", &F::MenuItem3, &F::InButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MenuItem6", &F::MenuItem6, &F::InButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    // Without the others' ellipsis, as the window has always shown it.
    {"InDefineItem", &F::InDefineItem, &F::InButtonMenu, nullptr, "&Edit Presets", 0, -1, false,
     &F::InDefineItemClick, "Opens a dialog box to edit the list of inside coloring algorithm presets."},
    {"OutBrowseItem", &F::OutBrowseItem, &F::OutButtonMenu, nullptr, "&Browse...", LayerToolCtrlAlt(13), 2, true,
     &F::BrowseClick, LayerToolBrowseColoringHint},
    {"OutRecentItem", &F::OutRecentItem, &F::OutButtonMenu, nullptr, "&Recent", 0, -1, false, nullptr,
     "Provides quick access to recently used outside coloring algorithms."},
    {"MenuItem9", &F::MenuItem9, &F::OutButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"MenuItem10", &F::MenuItem10, &F::OutButtonMenu, nullptr, "-", 0, -1, false, nullptr, nullptr},
    {"OutDefineItem", &F::OutDefineItem, &F::OutButtonMenu, nullptr, "&Edit Presets...", 0, -1, false,
     &F::OutDefineItemClick, "Opens a dialog box to edit the list of outside coloring algorithm presets."},
};

// The pop-up menus in creation order, each followed by its items.
struct TLayerToolMenu {
  const char* Name;
  TPopupMenu* F::*Field;
};
const TLayerToolMenu LayerToolMenus[] = {
    {"TabMenu", &F::TabMenu},           {"MapMenu", &F::MapMenu},           {"MapAddMenu", &F::MapAddMenu},
    {"FormButtonMenu", &F::FormButtonMenu}, {"InButtonMenu", &F::InButtonMenu}, {"OutButtonMenu", &F::OutButtonMenu},
};

// Every combo box of the window: no completion, drawn by the system, the
// items in the given order.
void SetLayerToolCombo(TAnimationComboBox* Combo, int32_t HelpContext, int32_t TabOrder,
                 std::initializer_list<const char*> Items) {
  Combo->SetHelpContext(HelpContext);
  Combo->SetAutoComplete(false);
  for (const char* Item : Items) Combo->GetItems().Add(Item);
  Combo->SetTabOrder(TabOrder);
  Combo->SetDropDownOwnerDraw(false);
}

void SetLayerToolHeader(TAdvPanel* Panel) {
  Panel->SetAlign(alTop);
  Panel->SetBevelOuter(bvNone);
  Panel->SetTabOrder(0);
  Panel->SetOpenGL(false);
}

// The bold title of a formula page, which takes browser entries dropped on
// it as the browse button does.
void SetLayerToolTitle(F& Form, TAdvLabel* Label, int32_t HelpContext) {
  Label->SetHelpContext(HelpContext);
  Label->SetParentFont(false);
  TFont& Font = Label->GetFont();
  Font.SetColor(clWindowText);
  // Height -11: 11 pixels at 96 pixels per inch.
  Font.SetSize(8);
  Font.SetName("MS Sans Serif");
  Font.SetStyle({fsBold});
  Label->SetParentShowHint(false);
  Label->SetShowHint(true);
  Label->SetClipStyle(csEndEllipsis);
  Label->OnDragDrop = TDragDropEvent(&Form, &F::BrowseButtonDragDrop);
  Label->OnDragOver = TDragOverEvent(&Form, &F::BrowseButtonDragOver);
}

}  // namespace

TLayerToolFormLoader::TLayerToolFormLoader() : TFormDefinition<TLayerToolForm>("ToolLayer") {
  AddComponent("PageControl", "TAdvPageControl", &F::PageControl, true);
  JoinPagesTo(&F::PageControl);
  AddComponent("LocationTab", "TTabSheet", &F::LocationTab, true);
  AddComponent("LocCenterRealLabel", "TAdvLabel", &F::LocCenterRealLabel, true);
  AddComponent("LocCenterImagLabel", "TAdvLabel", &F::LocCenterImagLabel, true);
  AddComponent("LocMagnLabel", "TAdvLabel", &F::LocMagnLabel, true);
  AddComponent("LocAngleLabel", "TAdvLabel", &F::LocAngleLabel, true);
  AddComponent("LocStretchLabel", "TAdvLabel", &F::LocStretchLabel, true);
  AddComponent("LocSkewLabel", "TAdvLabel", &F::LocSkewLabel, true);
  AddComponent("LocCornersBevel", "TBevel", &F::LocCornersBevel, true);
  AddComponent("LocCornersGroup", "TAdvGroup", &F::LocCornersGroup, true);
  AddComponent("LocLTRealLabel", "TAdvLabel", &F::LocLTRealLabel, true);
  AddComponent("LocLTImagLabel", "TAdvLabel", &F::LocLTImagLabel, true);
  AddComponent("LocRTRealLabel", "TAdvLabel", &F::LocRTRealLabel, true);
  AddComponent("LocRTImagLabel", "TAdvLabel", &F::LocRTImagLabel, true);
  AddComponent("LocRBRealLabel", "TAdvLabel", &F::LocRBRealLabel, true);
  AddComponent("LocRBImagLabel", "TAdvLabel", &F::LocRBImagLabel, true);
  AddComponent("LocLTImagInput", "TAnimationImagEdit", &F::LocLTImagInput, true);
  AddComponent("LocLTRealInput", "TAnimationRealEdit", &F::LocLTRealInput, true);
  AddComponent("LocRTRealInput", "TAnimationRealEdit", &F::LocRTRealInput, true);
  AddComponent("LocRTImagInput", "TAnimationImagEdit", &F::LocRTImagInput, true);
  AddComponent("LocRBRealInput", "TAnimationRealEdit", &F::LocRBRealInput, true);
  AddComponent("LocRBImagInput", "TAnimationImagEdit", &F::LocRBImagInput, true);
  AddComponent("LocAngleInput", "TAnimationComboBox", &F::LocAngleInput, true);
  AddComponent("LocStretchInput", "TAnimationComboBox", &F::LocStretchInput, true);
  AddComponent("LocCenterRealInput", "TAnimationRealEdit", &F::LocCenterRealInput, true);
  AddComponent("LocCenterImagInput", "TAnimationImagEdit", &F::LocCenterImagInput, true);
  AddComponent("LocSkewInput", "TAnimationComboBox", &F::LocSkewInput, true);
  AddComponent("LocPanel", "TAdvPanel", &F::LocPanel, true);
  AddComponent("LocCopyButton", "TAdvSpeedButton", &F::LocCopyButton, true);
  AddComponent("LocPasteButton", "TAdvSpeedButton", &F::LocPasteButton, true);
  AddComponent("LocResetButton", "TAdvSpeedButton", &F::LocResetButton, true);
  AddComponent("LocMagnInput", "TAnimationEdit", &F::LocMagnInput, true);
  AddComponent("MappingTab", "TTabSheet", &F::MappingTab, true);
  AddComponent("MapSplitter", "TAdvSplitter", &F::MapSplitter, true);
  AddComponent("MapListPanel", "TAdvPanel", &F::MapListPanel, true);
  AddComponent("MapAddButton", "TAdvSpeedButton", &F::MapAddButton, true);
  AddComponent("MapRemoveButton", "TAdvSpeedButton", &F::MapRemoveButton, true);
  AddComponent("MapMenuButton", "TAdvSpeedButton", &F::MapMenuButton, true);
  AddComponent("MapSolidLabel", "TAdvLabel", &F::MapSolidLabel, true);
  AddComponent("MapSolidSelector", "TAnimationColorSelector", &F::MapSolidSelector, true);
  AddComponent("MapReloadButton", "TAdvSpeedButton", &F::MapReloadButton, true);
  AddComponent("MapEditButton", "TAdvSpeedButton", &F::MapEditButton, true);
  AddComponent("MapTransformList", "TEditListBox", &F::MapTransformList, true);
  AddComponent("FormulaTab", "TTabSheet", &F::FormulaTab, true);
  AddComponent("FormPanel", "TAdvPanel", &F::FormPanel, true);
  AddComponent("FormErrorButton", "TAdvSpeedButton", &F::FormErrorButton, true);
  AddComponent("FormMethodLabel", "TAdvLabel", &F::FormMethodLabel, true);
  AddComponent("FormPerCheckLabel", "TAdvLabel", &F::FormPerCheckLabel, true);
  AddComponent("FormPrecisionLabel", "TAdvLabel", &F::FormPrecisionLabel, true);
  AddComponent("FormMaxIterLabel", "TAdvLabel", &F::FormMaxIterLabel, true);
  AddComponent("FormMenuButton", "TAdvSpeedButton", &F::FormMenuButton, true);
  AddComponent("FormEditButton", "TAdvSpeedButton", &F::FormEditButton, true);
  AddComponent("FormReloadButton", "TAdvSpeedButton", &F::FormReloadButton, true);
  AddComponent("FormBrowseButton", "TAdvSpeedButton", &F::FormBrowseButton, true);
  AddComponent("FormTitleLabel", "TAdvLabel", &F::FormTitleLabel, true);
  AddComponent("FormHelpButton", "TAdvSpeedButton", &F::FormHelpButton, true);
  AddComponent("FormAdjustCheck", "TAnimationCheckBox", &F::FormAdjustCheck, true);
  AddComponent("FormMaxIterInput", "TAnimationComboBox", &F::FormMaxIterInput, true);
  AddComponent("FormPrecisionInput", "TAnimationComboBox", &F::FormPrecisionInput, true);
  AddComponent("FormPerCheckInput", "TAnimationComboBox", &F::FormPerCheckInput, true);
  AddComponent("FormMethodInput", "TAnimationComboBox", &F::FormMethodInput, true);
  AddComponent("InsideTab", "TTabSheet", &F::InsideTab, true);
  AddComponent("InPanel", "TAdvPanel", &F::InPanel, true);
  AddComponent("InErrorButton", "TAdvSpeedButton", &F::InErrorButton, true);
  AddComponent("InTitleLabel", "TAdvLabel", &F::InTitleLabel, true);
  AddComponent("InDirectLabel", "TAdvLabel", &F::InDirectLabel, true);
  AddComponent("InDensityLabel", "TAdvLabel", &F::InDensityLabel, true);
  AddComponent("InTransferLabel", "TAdvLabel", &F::InTransferLabel, true);
  AddComponent("InSolidLabel", "TAdvLabel", &F::InSolidLabel, true);
  AddComponent("InOffsetLabel", "TAdvLabel", &F::InOffsetLabel, true);
  AddComponent("InSolidSelector", "TAnimationColorSelector", &F::InSolidSelector, true);
  AddComponent("InMenuButton", "TAdvSpeedButton", &F::InMenuButton, true);
  AddComponent("InEditButton", "TAdvSpeedButton", &F::InEditButton, true);
  AddComponent("InReloadButton", "TAdvSpeedButton", &F::InReloadButton, true);
  AddComponent("InBrowseButton", "TAdvSpeedButton", &F::InBrowseButton, true);
  AddComponent("InHelpButton", "TAdvSpeedButton", &F::InHelpButton, true);
  AddComponent("InRepeatCheck", "TAnimationCheckBox", &F::InRepeatCheck, true);
  AddComponent("InOffsetInput", "TAnimationComboBox", &F::InOffsetInput, true);
  AddComponent("InTransferInput", "TAnimationComboBox", &F::InTransferInput, true);
  AddComponent("InDensityInput", "TAnimationComboBox", &F::InDensityInput, true);
  AddComponent("OutsideTab", "TTabSheet", &F::OutsideTab, true);
  AddComponent("OutPanel", "TAdvPanel", &F::OutPanel, true);
  AddComponent("OutErrorButton", "TAdvSpeedButton", &F::OutErrorButton, true);
  AddComponent("OutDirectLabel", "TAdvLabel", &F::OutDirectLabel, true);
  AddComponent("OutTitleLabel", "TAdvLabel", &F::OutTitleLabel, true);
  AddComponent("OutDensityLabel", "TAdvLabel", &F::OutDensityLabel, true);
  AddComponent("OutTransferLabel", "TAdvLabel", &F::OutTransferLabel, true);
  AddComponent("OutSolidLabel", "TAdvLabel", &F::OutSolidLabel, true);
  AddComponent("OutOffsetLabel", "TAdvLabel", &F::OutOffsetLabel, true);
  AddComponent("OutSolidSelector", "TAnimationColorSelector", &F::OutSolidSelector, true);
  AddComponent("OutMenuButton", "TAdvSpeedButton", &F::OutMenuButton, true);
  AddComponent("OutEditButton", "TAdvSpeedButton", &F::OutEditButton, true);
  AddComponent("OutReloadButton", "TAdvSpeedButton", &F::OutReloadButton, true);
  AddComponent("OutBrowseButton", "TAdvSpeedButton", &F::OutBrowseButton, true);
  AddComponent("OutHelpButton", "TAdvSpeedButton", &F::OutHelpButton, true);
  AddComponent("OutRepeatCheck", "TAnimationCheckBox", &F::OutRepeatCheck, true);
  AddComponent("OutOffsetInput", "TAnimationComboBox", &F::OutOffsetInput, true);
  AddComponent("OutTransferInput", "TAnimationComboBox", &F::OutTransferInput, true);
  AddComponent("OutDensityInput", "TAnimationComboBox", &F::OutDensityInput, true);
  for (const TLayerToolMenu& Menu : LayerToolMenus) {
    AddComponent(Menu.Name, "TPopupMenu", Menu.Field, false);
    for (const TLayerToolItem& Row : LayerToolItems)
      if (Row.Menu == Menu.Field) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  }
}

void TLayerToolFormLoader::SetProperties(TLayerToolForm& Form) {
  Form.SetTag(1);
  Form.GetHorzScrollBar().SetVisible(false);
  Form.GetVertScrollBar().SetVisible(false);
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(true);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);
  Form.SetPixelsPerInch(96);

  Form.PageControl->SetActivePage(Form.MappingTab);
  Form.PageControl->SetRaggedRight(true);
  Form.PageControl->SetTabOrder(0);
  Form.PageControl->OnChange = TNotifyEvent(&Form, &F::PageControlChange);
  Form.PageControl->OnChanging = TTabChangingEvent(&Form, &F::PageControlChanging);

  // The Location page.
  struct TEditRow {
    TAnimationEyedropEdit* Input;
    int32_t HelpContext;
    int32_t TabOrder;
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
  Form.LocStretchInput->SetDropDownCount(10);
  SetLayerToolCombo(Form.LocStretchInput, 1004, 4,
              {"0.5", "0.666666666667", "0.75", "0.8", "1", "1.25", "1.33333333333", "1.5", "2"});
  SetLayerToolCombo(Form.LocSkewInput, 1005, 5, {"-45", "-30", "-15", "0", "15", "30", "45"});
  Form.LocCornersBevel->SetShape(bsBottomLine);
  Form.LocCornersGroup->GetVertScrollBar().SetRange(157);
  Form.LocCornersGroup->GetVertScrollBar().SetTracking(true);
  Form.LocPanel->SetBevelOuter(bvNone);
  Form.LocPanel->SetTabOrder(6);
  Form.LocPanel->SetOpenGL(false);

  // The Mapping page.
  TAdvSplitter* Splitter = Form.MapSplitter;
  Splitter->SetCursor(-15);
  Splitter->SetAlign(alTop);
  Splitter->SetMinSize(82);
  Splitter->SetResizeStyle(rsUpdate);
  Splitter->SetCanDisappear(false);
  Form.MapListPanel->SetAlign(alTop);
  Form.MapListPanel->SetBevelOuter(bvNone);
  Form.MapListPanel->SetTabOrder(0);
  Form.MapListPanel->SetOpenGL(false);
  Form.MapListPanel->OnResize = TNotifyEvent(&Form, &F::MapListPanelResize);
  Form.MapSolidLabel->OnSetFocus = TNotifyEvent(&Form, &F::MapSolidLabelSetFocus);
  Form.MapSolidSelector->SetHelpContext(1018);
  Form.MapSolidSelector->OnSelect = TNotifyEvent(&Form, &F::MapSolidSelectorSelect);
  TEditListBox* List = Form.MapTransformList;
  List->SetHelpContext(1017);
  List->SetStyle(lbOwnerDrawFixed);
  List->SetMultiSelect(true);
  List->SetTabOrder(0);
  List->SetButtonCount(1);
  List->SetGutter(25);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(&Form, &F::MapTransformListClick);
  List->OnDblClick = TNotifyEvent(&Form, &F::BrowseClick);
  List->OnStartDrag = TStartDragEvent(&Form, &F::MapTransformListStartDrag);
  List->OnAdvancedDrag = TEditListAdvancedDragEvent(&Form, &F::MapTransformListAdvancedDrag);
  List->OnButtonBeginUpdate = TNotifyEvent(&Form, &F::MapTransformListButtonBeginUpdate);
  List->OnButtonClick = TEditListButtonClickEvent(&Form, &F::MapTransformListButtonClick);
  List->OnButtonEndUpdate = TNotifyEvent(&Form, &F::MapTransformListButtonEndUpdate);
  List->OnButtonGet = TEditListButtonGetEvent(&Form, &F::MapTransformListButtonGet);
  List->OnButtonSet = TEditListButtonSetEvent(&Form, &F::MapTransformListButtonSet);
  List->OnEdited = TEditListEditedEvent(&Form, &F::MapTransformListEdited);
  List->OnEditing = TEditListEditingEvent(&Form, &F::MapTransformListEditing);

  // The Formula, Inside and Outside pages.
  for (TAdvPanel* Panel : {Form.FormPanel, Form.InPanel, Form.OutPanel}) SetLayerToolHeader(Panel);
  SetLayerToolTitle(Form, Form.FormTitleLabel, 1023);
  SetLayerToolTitle(Form, Form.InTitleLabel, 1032);
  SetLayerToolTitle(Form, Form.OutTitleLabel, 1041);
  Form.InSolidLabel->OnSetFocus = TNotifyEvent(&Form, &F::InSolidLabelSetFocus);
  Form.OutSolidLabel->OnSetFocus = TNotifyEvent(&Form, &F::OutSolidLabelSetFocus);
  const struct {
    TAnimationColorSelector* Solid;
    int32_t SolidHelp;
    void (F::*OnSelect)(TObject*);
    TAnimationCheckBox* Repeat;
    int32_t RepeatHelp;
    TAnimationComboBox* Offset;
    int32_t OffsetHelp;
    TAnimationComboBox* Transfer;
    int32_t TransferHelp;
    TAnimationComboBox* Density;
    int32_t DensityHelp;
  } Colorings[] = {
      {Form.InSolidSelector, 1035, &F::InSolidSelectorSelect, Form.InRepeatCheck, 1037, Form.InOffsetInput, 1036,
       Form.InTransferInput, 1034, Form.InDensityInput, 1033},
      {Form.OutSolidSelector, 1044, &F::OutSolidSelectorSelect, Form.OutRepeatCheck, 1046, Form.OutOffsetInput, 1045,
       Form.OutTransferInput, 1043, Form.OutDensityInput, 1042},
  };
  for (const auto& Row : Colorings) {
    Row.Solid->SetHelpContext(Row.SolidHelp);
    Row.Solid->SetParentShowHint(false);
    Row.Solid->SetShowHint(true);
    Row.Solid->OnSelect = TNotifyEvent(&Form, Row.OnSelect);
    Row.Repeat->SetHelpContext(Row.RepeatHelp);
    Row.Repeat->SetTabOrder(3);
    SetLayerToolCombo(Row.Offset, Row.OffsetHelp, 2, {"0", "100", "200", "300"});
    Row.Transfer->SetStyle(csDropDownList);
    Row.Transfer->SetDropDownCount(10);
    SetLayerToolCombo(Row.Transfer, Row.TransferHelp, 1,
                {"None", "Linear", "Sqr", "Sqrt", "Cube", "CubeRoot", "Log", "Exp", "Sin", "ArcTan"});
    SetLayerToolCombo(Row.Density, Row.DensityHelp, 0, {"0.1", "0.25", "0.5", "1", "2", "4", "8", "16"});
  }
  Form.FormMethodInput->SetStyle(csDropDownList);
  SetLayerToolCombo(Form.FormMethodInput, 1024, 0, {"Guessing", "Multi-pass Linear", "One-pass Linear"});
  Form.FormPerCheckInput->SetStyle(csDropDownList);
  SetLayerToolCombo(Form.FormPerCheckInput, 1025, 1, {"Off", "Conservative", "Normal", "Rough"});
  SetLayerToolCombo(Form.FormPrecisionInput, 1026, 2, {"0", "10", "20", "30"});
  Form.FormPrecisionInput->OnValidate = TValidateEvent(&Form, &F::IntValidate);
  Form.FormMaxIterInput->SetDropDownCount(10);
  SetLayerToolCombo(Form.FormMaxIterInput, 1027, 3,
              {"100", "250", "500", "1000", "2500", "5000", "10000", "25000", "50000", "100000"});
  Form.FormAdjustCheck->SetHelpContext(1028);
  Form.FormAdjustCheck->SetTabOrder(4);

  // The speed buttons; the "More..." buttons only open the tab menu.
  const TToolButtonRow<F> Buttons[] = {
      {&F::LocCopyButton, "Copy Location (Ctrl+Alt+C)|", 1006, 9, &F::LocCopyButtonClick},
      {&F::LocPasteButton, "Paste Location (Ctrl+Alt+V)|", 1007, 10, &F::LocPasteButtonClick},
      {&F::LocResetButton, "Reset Location (Ctrl+Alt+Z)|", 1008, 15, &F::LocResetButtonClick},
      {&F::MapAddButton, "Add...|", 1019, 55, &F::MapAddItemClick},
      {&F::MapRemoveButton, "Delete (Ctrl+Alt+D)|", 1020, 56, &F::MapRemoveItemClick},
      {&F::MapReloadButton, "Reload (Ctrl+Alt+R)|", 1021, 58, &F::ReloadClick},
      {&F::MapEditButton, "Edit (Ctrl+Alt+E)|", 1022, 59, &F::EditClick},
      {&F::FormErrorButton, "Trace Error (Ctrl+Alt+T)|", 1016, 40, &F::ErrorClick},
      {&F::FormEditButton, "Edit (Ctrl+Alt+E)|", 1031, 59, &F::EditClick},
      {&F::FormReloadButton, "Reload (Ctrl+Alt+R)|", 1030, 58, &F::ReloadClick},
      {&F::FormBrowseButton, "Browse... (Ctrl+Alt+Enter)|", 1029, 2, &F::BrowseClick},
      {&F::FormHelpButton, "Help (Ctrl+Alt+F1)|", 1050, 34, &F::HelpClick},
      {&F::InErrorButton, "Trace Error (Ctrl+Alt+T)|", 1016, 40, &F::ErrorClick},
      {&F::InEditButton, "Edit (Ctrl+Alt+E)|", 1040, 59, &F::EditClick},
      {&F::InReloadButton, "Reload (Ctrl+Alt+R)|", 1039, 58, &F::ReloadClick},
      {&F::InBrowseButton, "Browse... (Ctrl+Alt+Enter)|", 1038, 2, &F::BrowseClick},
      {&F::InHelpButton, "Help (Ctrl+Alt+F1)|", 1051, 34, &F::HelpClick},
      {&F::OutErrorButton, "Trace Error (Ctrl+Alt+T)|", 1016, 40, &F::ErrorClick},
      {&F::OutEditButton, "Edit (Ctrl+Alt+E)|", 1049, 59, &F::EditClick},
      {&F::OutReloadButton, "Reload (Ctrl+Alt+R)|", 1048, 58, &F::ReloadClick},
      {&F::OutBrowseButton, "Browse... (Ctrl+Alt+Enter)|", 1047, 2, &F::BrowseClick},
      {&F::OutHelpButton, "Help (Ctrl+Alt+F1)|", 1052, 34, &F::HelpClick},
  };
  SetToolButtons(Form, Buttons);
  for (TAdvSpeedButton* Button : {Form.MapMenuButton, Form.FormMenuButton, Form.InMenuButton, Form.OutMenuButton}) {
    Button->SetHint("More...|");
    Button->SetHelpContext(1015);
    Button->SetImageIndex(77);
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
  }
  for (TAdvSpeedButton* Button : {Form.FormBrowseButton, Form.InBrowseButton, Form.OutBrowseButton}) {
    Button->OnDragDrop = TDragDropEvent(&Form, &F::BrowseButtonDragDrop);
    Button->OnDragOver = TDragOverEvent(&Form, &F::BrowseButtonDragOver);
  }
  Form.MapRemoveButton->OnDragDrop = TDragDropEvent(&Form, &F::MapRemoveButtonDragDrop);
  Form.MapRemoveButton->OnDragOver = TDragOverEvent(&Form, &F::MapRemoveButtonDragOver);

  // The menus.
  Form.TabMenu->SetAlignment(paRight);
  Form.TabMenu->SetAutoPopup(false);
  Form.TabMenu->OnPopup = TNotifyEvent(&Form, &F::TabMenuPopup);
  Form.MapMenu->OnPopup = TNotifyEvent(&Form, &F::MapMenuPopup);
  Form.MapAddMenu->SetAlignment(paRight);
  Form.MapAddMenu->OnPopup = TNotifyEvent(&Form, &F::MapAddMenuPopup);
  Form.FormButtonMenu->SetAlignment(paRight);
  Form.FormButtonMenu->OnPopup = TNotifyEvent(&Form, &F::FormButtonMenuPopup);
  Form.InButtonMenu->SetAlignment(paRight);
  Form.InButtonMenu->OnPopup = TNotifyEvent(&Form, &F::InButtonMenuPopup);
  Form.OutButtonMenu->SetAlignment(paRight);
  Form.OutButtonMenu->OnPopup = TNotifyEvent(&Form, &F::OutButtonMenuPopup);
  for (const TLayerToolItem& Row : LayerToolItems) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.Default) Item->SetDefault(true);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    TMenuItem* Parent = Row.Parent != nullptr ? Form.*Row.Parent : (Form.*Row.Menu)->GetItems();
    Parent->Add(Item);
  }
}

void TLayerToolFormLoader::SetReferences(TLayerToolForm& Form) {
  const struct {
    TAdvLabel* Label;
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
  for (const auto& Row : Focus) Row.Label->SetFocusControl(Row.Control);
  Form.MapTransformList->SetPopupMenu(Form.MapMenu);
  Form.MapAddButton->SetMenu(Form.MapAddMenu);
  for (TAdvSpeedButton* Button : {Form.MapMenuButton, Form.FormMenuButton, Form.InMenuButton, Form.OutMenuButton})
    Button->SetMenu(Form.TabMenu);
  Form.FormBrowseButton->SetMenu(Form.FormButtonMenu);
  Form.InBrowseButton->SetMenu(Form.InButtonMenu);
  Form.OutBrowseButton->SetMenu(Form.OutButtonMenu);
  // The main window is made first; without one (a window made alone) the
  // list, buttons and menus have no images.
  if (TMainForm* Main = GetMainForm()) {
    Form.MapTransformList->SetImages(Main->MenuImages);
    for (int32_t I = 0; I < Form.GetComponentCount(); ++I) {
      if (auto* Button = dynamic_cast<TAdvSpeedButton*>(Form.GetComponent(I))) Button->SetImages(Main->MenuImages);
      if (auto* Menu = dynamic_cast<TPopupMenu*>(Form.GetComponent(I))) Menu->SetImages(Main->MenuImages);
    }
  }
}
