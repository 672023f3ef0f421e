/*
 * Builds the gradient tool window in code. The constructor ties component names to form fields,
 * SetProperties runs tables for the bars, panels, buttons and number inputs through loops and then
 * has the menu built, and SetReferences hands over the main window's images. The tables hold
 * pointers to members instead of pointers into one form, so they are static and are applied to
 * whichever form is being loaded. The components must be bound before the tables are applied.
 */
#include "port/ToolGradientDefinition.h"

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/ToolButtonRows.h"
#include "ui/FormMain.h"

TGradientToolFormLoader::TGradientToolFormLoader() : TFormDefinition<TGradientToolForm>("ToolGradient") {
  using F = TGradientToolForm;
  AddComponent("RotationTrackBar", "TTrackBar", &F::RotationTrackBar, true);
  AddComponent("ControlBar", "TAdvBar", &F::ControlBar, true);
  AddComponent("HSLPanel", "TPanel", &F::HSLPanel, true);
  AddComponent("HueLabel", "TAdvLabel", &F::HueLabel, true);
  AddComponent("SaturationLabel", "TAdvLabel", &F::SaturationLabel, true);
  AddComponent("LuminanceLabel", "TAdvLabel", &F::LuminanceLabel, true);
  AddComponent("HueInput", "TAdvEdit", &F::HueInput, true);
  AddComponent("HueUpDown", "TUpDown", &F::HueUpDown, true);
  AddComponent("SaturationUpDown", "TUpDown", &F::SaturationUpDown, true);
  AddComponent("SaturationInput", "TAdvEdit", &F::SaturationInput, true);
  AddComponent("LuminanceInput", "TAdvEdit", &F::LuminanceInput, true);
  AddComponent("LuminanceUpDown", "TUpDown", &F::LuminanceUpDown, true);
  AddComponent("RGBPanel", "TPanel", &F::RGBPanel, true);
  AddComponent("RedLabel", "TAdvLabel", &F::RedLabel, true);
  AddComponent("GreenLabel", "TAdvLabel", &F::GreenLabel, true);
  AddComponent("BlueLabel", "TAdvLabel", &F::BlueLabel, true);
  AddComponent("RedInput", "TAdvEdit", &F::RedInput, true);
  AddComponent("RedUpDown", "TUpDown", &F::RedUpDown, true);
  AddComponent("GreenUpDown", "TUpDown", &F::GreenUpDown, true);
  AddComponent("BlueInput", "TAdvEdit", &F::BlueInput, true);
  AddComponent("BlueUpDown", "TUpDown", &F::BlueUpDown, true);
  AddComponent("GreenInput", "TAdvEdit", &F::GreenInput, true);
  AddComponent("RPOPanel", "TPanel", &F::RPOPanel, true);
  AddComponent("RotationLabel", "TAdvLabel", &F::RotationLabel, true);
  AddComponent("OpacityLabel", "TAdvLabel", &F::OpacityLabel, true);
  AddComponent("PositionLabel", "TAdvLabel", &F::PositionLabel, true);
  AddComponent("RotationInput", "TAdvEdit", &F::RotationInput, true);
  AddComponent("RotationUpDown", "TUpDown", &F::RotationUpDown, true);
  AddComponent("PositionUpDown", "TUpDown", &F::PositionUpDown, true);
  AddComponent("PositionInput", "TAdvEdit", &F::PositionInput, true);
  AddComponent("OpacityInput", "TAdvEdit", &F::OpacityInput, true);
  AddComponent("OpacityUpDown", "TUpDown", &F::OpacityUpDown, true);
  AddComponent("ColorPanel", "TPanel", &F::ColorPanel, true);
  AddComponent("SelectedBox", "TAdvColorBox", &F::SelectedBox, true);
  AddComponent("InsertButton", "TAdvSpeedButton", &F::InsertButton, true);
  AddComponent("DeleteButton", "TAdvSpeedButton", &F::DeleteButton, true);
  AddComponent("AdvBevel1", "TAdvBevel", &F::AdvBevel1, true);
  AddComponent("MoreButton", "TAdvSpeedButton", &F::MoreButton, true);
  AddComponent("RGBColorBar", "TAdvBar", &F::RGBColorBar, true);
  AddComponent("HSLColorBar", "TAdvBar", &F::HSLColorBar, true);
  AddComponent("OpacityBar", "TAdvBar", &F::OpacityBar, true);
  // The one component here that is no control, hence false.
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
}

void TGradientToolFormLoader::SetProperties(TGradientToolForm& Form) {
  using F = TGradientToolForm;
  SetToolFormPreamble(Form, {.HideScrollBars = true});
  // The form gets key events before the focused control does, so its keys work while an input has
  // the focus.
  Form.SetKeyPreview(true);
  Form.OnConstrainedResize = TConstrainedResizeEvent(&Form, &F::FormConstrainedResize);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  TTrackBar* Track = Form.RotationTrackBar;
  Track->SetHelpContext(4219);
  // The wrapped rotation's range; the interface file's slider may say
  // otherwise.
  Track->SetMax(199);
  // From -200 to 199 there are 400 positions; 200 itself is left out.
  Track->SetMin(-200);
  Track->SetLineSize(-1);
  Track->SetPageSize(10);
  Track->SetTabOrder(3);
  Track->OnChange = TNotifyEvent(&Form, &F::RotationTrackBarChange);
  Track->OnKeyDown = TKeyEvent(&Form, &F::RotationTrackBarKeyDown);

  struct TBarRow {
    TAdvBar* F::*Field;
    const char* Caption;
    int32_t TabOrder;
    bool TabStop;
  };
  // The bars take tab orders 0, 1, 2 and 4; the rotation slider set above has the 3 between them.
  static const TBarRow Bars[] = {{&F::ControlBar, "Controls", 4, false},
                                 {&F::RGBColorBar, "Red/Green/Blue", 0, true},
                                 {&F::HSLColorBar, "Hue/Saturation/Luminance", 1, true},
                                 {&F::OpacityBar, "Opacity", 2, true}};
  for (const TBarRow& Row : Bars) {
    TAdvBar* Bar = Form.*Row.Field;
    Bar->SetCaption(Row.Caption);
    Bar->SetTabOrder(Row.TabOrder);
    // False leaves the bar's tab stop as it is; it doesn't switch it off.
    if (Row.TabStop) Bar->SetTabStop(true);
    // All four bars report rolling to the same two handlers.
    Bar->OnRollChange = TNotifyEvent(&Form, &F::BarRollChange);
    Bar->OnRollChanging = TNotifyEvent(&Form, &F::BarRollChanging);
  }
  struct TPanelRow {
    TPanel* F::*Field;
    TAlign Align;
    int32_t TabOrder;
  };
  // ColorPanel takes the width that the three right-aligned panels leave. It is first in tab
  // order, followed by RPOPanel, RGBPanel and HSLPanel, the reverse of the row order.
  static const TPanelRow Panels[] = {{&F::HSLPanel, alRight, 3},
                                     {&F::RGBPanel, alRight, 2},
                                     {&F::RPOPanel, alRight, 1},
                                     {&F::ColorPanel, alClient, 0}};
  for (const TPanelRow& Row : Panels) {
    TPanel* Panel = Form.*Row.Field;
    Panel->SetAlign(Row.Align);
    Panel->SetBevelOuter(bvNone);
    Panel->SetTabOrder(Row.TabOrder);
  }

  TAdvColorBox* Box = Form.SelectedBox;
  Box->SetHelpContext(4220);
  Box->SetCheckerSize(8);
  Box->SetDualView(true);
  Box->SetOpacity(128);
  // The box shows a colour of its own, which a change of the parent's colour must not replace.
  Box->SetParentColor(false);
  Box->OnClick = TNotifyEvent(&Form, &F::SelectItemClick);

  // Here both parts of the hint are given: the pop-up text before the bar and the longer
  // description after it.
  static const TToolButtonRow<F> Buttons[] = {
      {&F::InsertButton, "Insert (Ins)|Inserts a new control point.", 4210, 21, &F::InsertItemClick},
      {&F::DeleteButton, "Delete (Ctrl+Del)|Deletes the selected control points.", 4211, 22, &F::DeleteItemClick},
  };
  // Sets hint, help, image and click handler for both rows; what only Insert needs follows
  // separately.
  SetToolButtons(Form, Buttons);
  // Insert stays down until it is clicked again.
  Form.InsertButton->SetAllowAllUp(true);
  // The group is what lets the button stay down: in group 0 it would spring back and AllowAllUp
  // would have no effect. No other button here is put in group 3, so none releases it.
  Form.InsertButton->SetGroupIndex(3);
  Form.AdvBevel1->SetShape(bsLeftLine);
  // More opens the menu: no click handler of its own.
  TAdvSpeedButton* More = Form.MoreButton;
  // Set line by line instead of through a row, because SetToolButtons gives every button it
  // handles a click handler.
  More->SetHint("More|Opens a menu with more gradient commands.");
  More->SetHelpContext(4211);
  More->SetImageIndex(77);
  More->SetParentShowHint(false);
  More->SetShowHint(true);

  // One row ties together the label, the edit and the up-down arrows of a number, with the
  // handlers that differ between numbers.
  struct TInputRow {
    TAdvLabel* F::*Label;
    TAdvEdit* F::*Edit;
    TUpDown* F::*UpDown;
    int32_t HelpContext;
    int32_t TabOrder;
    void (F::*OnInput)(TObject*);
    void (F::*OnValidate)(TObject*, bool&);
  };
  // The six colour channels share ChannelInputInput, and hue alone among them has its own
  // validator. Rotation and position use IntInputValidate, while opacity uses the validator of the
  // other channels. The tab orders 0, 2, 4 start again for each group of three.
  static const TInputRow Inputs[] = {
      {&F::RedLabel, &F::RedInput, &F::RedUpDown, 4224, 0, &F::ChannelInputInput, &F::InputValidate},
      {&F::GreenLabel, &F::GreenInput, &F::GreenUpDown, 4225, 2, &F::ChannelInputInput, &F::InputValidate},
      {&F::BlueLabel, &F::BlueInput, &F::BlueUpDown, 4226, 4, &F::ChannelInputInput, &F::InputValidate},
      {&F::HueLabel, &F::HueInput, &F::HueUpDown, 4227, 0, &F::ChannelInputInput, &F::HueInputValidate},
      {&F::SaturationLabel, &F::SaturationInput, &F::SaturationUpDown, 4228, 2, &F::ChannelInputInput,
       &F::InputValidate},
      {&F::LuminanceLabel, &F::LuminanceInput, &F::LuminanceUpDown, 4229, 4, &F::ChannelInputInput,
       &F::InputValidate},
      {&F::RotationLabel, &F::RotationInput, &F::RotationUpDown, 4221, 0, &F::RotationInputInput,
       &F::IntInputValidate},
      {&F::PositionLabel, &F::PositionInput, &F::PositionUpDown, 4222, 2, &F::PositionInputInput,
       &F::IntInputValidate},
      {&F::OpacityLabel, &F::OpacityInput, &F::OpacityUpDown, 4223, 4, &F::OpacityInputInput, &F::InputValidate},
  };
  for (const TInputRow& Row : Inputs) {
    TAdvEdit* Edit = Form.*Row.Edit;
    Edit->SetHelpContext(Row.HelpContext);
    Edit->SetDoubleBuffered(true);
    // Keeps the edit's own double buffering whatever its parent uses.
    Edit->SetParentDoubleBuffered(false);
    Edit->SetTabOrder(Row.TabOrder);
    Edit->OnInput = TNotifyEvent(&Form, Row.OnInput);
    Edit->OnValidate = TValidateEvent(&Form, Row.OnValidate);
    TUpDown* UpDown = Form.*Row.UpDown;
    // Binds the arrows to the edit, so that clicking them changes the number shown in it.
    UpDown->SetAssociate(Edit);
    // Takes the odd number left free after the edit: green's edit is 2 and its arrows 3, so Tab
    // goes from a number to its arrows and then to the next number.
    UpDown->SetTabOrder(Row.TabOrder + 1);
    UpDown->OnClick = TUDClickEvent(&Form, &F::UpDownClick);
    (Form.*Row.Label)->SetFocusControl(Edit);
  }

  // Fills the menu before it is handed out. The More button and the window's right click share
  // this one object, so a change to its items shows in both.
  BuildGradientToolMenu(Form);
  More->SetMenu(Form.PopupMenu);
  // The window's menu, last.
  Form.SetPopupMenu(Form.PopupMenu);
}

void TGradientToolFormLoader::SetReferences(TGradientToolForm& Form) {
  // The main window is made first; without one (a window made alone) the
  // buttons and the menu have no images.
  if (TMainForm* Main = GetMainForm()) {
    // More belongs here too: it isn't in the button table, but its image number also refers to the
    // main window's list.
    for (TAdvSpeedButton* Button : {Form.InsertButton, Form.DeleteButton, Form.MoreButton})
      Button->SetImages(Main->MenuImages);
    // Menu items take their pictures from the list set on the menu that holds them.
    Form.PopupMenu->SetImages(Main->MenuImages);
  }
}
