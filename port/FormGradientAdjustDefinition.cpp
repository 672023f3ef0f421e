/*
 * Builds the gradient adjustment dialog, with three pages of sliders for RGB, HSL and contrast,
 * brightness and gamma. The constructor registers the controls, which are all views of the
 * interface file, and SetProperties then wires them up. Nine adjustments share one layout, so they
 * are described as rows of a table and SetAdjustRow applies each to its label, slider, edit and
 * up-down. The buttons and check boxes are set one by one after the rows.
 */
#include "port/FormGradientAdjustDefinition.h"

// Pairs each control name with a form field and creates nothing itself. Each class string has to
// agree with the type of the field beside it.
TGradientAdjustFormLoader::TGradientAdjustFormLoader() : TFormDefinition("FormGradientAdjust") {
  using F = TGradientAdjustForm;
  AddComponent("PageControl", "TPageControl", &F::PageControl, true);
  // Names the control that the tab sheets registered below belong to. A page joins as soon as it
  // is made, so the page control has to come before the first sheet in the list.
  JoinPagesTo(&F::PageControl);
  AddComponent("RGBTab", "TTabSheet", &F::RGBTab, true);
  AddComponent("RedLabel", "TAdvLabel", &F::RedLabel, true);
  AddComponent("GreenLabel", "TAdvLabel", &F::GreenLabel, true);
  AddComponent("BlueLabel", "TAdvLabel", &F::BlueLabel, true);
  AddComponent("RedTrackBar", "TTrackBar", &F::RedTrackBar, true);
  AddComponent("RedInput", "TAdvEdit", &F::RedInput, true);
  AddComponent("RedUpDown", "TUpDown", &F::RedUpDown, true);
  AddComponent("GreenTrackBar", "TTrackBar", &F::GreenTrackBar, true);
  AddComponent("GreenInput", "TAdvEdit", &F::GreenInput, true);
  AddComponent("GreenUpDown", "TUpDown", &F::GreenUpDown, true);
  AddComponent("BlueTrackBar", "TTrackBar", &F::BlueTrackBar, true);
  AddComponent("BlueInput", "TAdvEdit", &F::BlueInput, true);
  AddComponent("BlueUpDown", "TUpDown", &F::BlueUpDown, true);
  AddComponent("RGBResetButton", "TAdvButton", &F::RGBResetButton, true);
  AddComponent("PreserveCheck", "TAdvCheckBox", &F::PreserveCheck, true);
  AddComponent("HSLTab", "TTabSheet", &F::HSLTab, true);
  AddComponent("HueLabel", "TAdvLabel", &F::HueLabel, true);
  AddComponent("SatLabel", "TAdvLabel", &F::SatLabel, true);
  AddComponent("LumLabel", "TAdvLabel", &F::LumLabel, true);
  AddComponent("LumTrackBar", "TTrackBar", &F::LumTrackBar, true);
  AddComponent("SatTrackBar", "TTrackBar", &F::SatTrackBar, true);
  AddComponent("HueTrackBar", "TTrackBar", &F::HueTrackBar, true);
  AddComponent("HueInput", "TAdvEdit", &F::HueInput, true);
  AddComponent("HueUpDown", "TUpDown", &F::HueUpDown, true);
  AddComponent("SatUpDown", "TUpDown", &F::SatUpDown, true);
  AddComponent("SatInput", "TAdvEdit", &F::SatInput, true);
  AddComponent("LumInput", "TAdvEdit", &F::LumInput, true);
  AddComponent("LumUpDown", "TUpDown", &F::LumUpDown, true);
  AddComponent("HSLResetButton", "TAdvButton", &F::HSLResetButton, true);
  AddComponent("CBTab", "TTabSheet", &F::CBTab, true);
  AddComponent("ContrastLabel", "TAdvLabel", &F::ContrastLabel, true);
  AddComponent("BrightnessLabel", "TAdvLabel", &F::BrightnessLabel, true);
  AddComponent("GammaLabel", "TAdvLabel", &F::GammaLabel, true);
  AddComponent("GammaTrackBar", "TTrackBar", &F::GammaTrackBar, true);
  AddComponent("BrightnessTrackBar", "TTrackBar", &F::BrightnessTrackBar, true);
  AddComponent("ContrastTrackBar", "TTrackBar", &F::ContrastTrackBar, true);
  AddComponent("ContrastInput", "TAdvEdit", &F::ContrastInput, true);
  AddComponent("ContrastUpDown", "TUpDown", &F::ContrastUpDown, true);
  AddComponent("BrightnessUpDown", "TUpDown", &F::BrightnessUpDown, true);
  AddComponent("BrightnessInput", "TAdvEdit", &F::BrightnessInput, true);
  // Gamma has a label, a slider and an edit but no up-down, which is why its table row ends in
  // nulls.
  AddComponent("GammaInput", "TAdvEdit", &F::GammaInput, true);
  AddComponent("CBResetButton", "TAdvButton", &F::CBResetButton, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("SelectCheck", "TAdvCheckBox", &F::SelectCheck, true);
}

namespace {

// One adjustment row: label, slider, edit and (but for gamma) up-down.
struct TAdjustRow {
  // Rows hold pointers to the controls of one form, not pointers to members, so the table can be
  // built only after the controls are bound.
  TAdvLabel* Label;
  int32_t LabelHelp;
  TTrackBar* Slider;
  // Used for the slider, the edit and the up-down alike; just the label has a help number of its
  // own. In each row the label's number is the slider's plus 4200, as in 6500 and 2300 for red.
  int32_t SliderHelp;
  int32_t SliderTabOrder;
  // Shared by the three sliders of a page, so the handler serves all three values, whereas each
  // edit has an input handler of its own.
  void (TGradientAdjustForm::*SliderChange)(TObject*);
  TAdvEdit* Input;
  int32_t InputTabOrder;
  void (TGradientAdjustForm::*InputInput)(TObject*);
  // Reports its verdict through the bool reference. The hue row passes its own validator in place
  // of IntValidate.
  void (TGradientAdjustForm::*InputValidate)(TObject*, bool&);
  // Null means the row has no up-down; the two fields after it are then ignored.
  TUpDown* UpDown;
  int32_t UpDownTabOrder;
  void (TGradientAdjustForm::*UpDownClick)(TObject*, TUDBtnType);
};

// Expects label, slider and edit to be non-null and tests only the up-down.
void SetAdjustRow(TGradientAdjustForm& Form, const TAdjustRow& Row) {
  Row.Label->SetHelpContext(Row.LabelHelp);
  // Sends the label's access key to the slider rather than to the edit, as a label cannot take the
  // focus itself.
  Row.Label->SetFocusControl(Row.Slider);
  Row.Slider->SetHelpContext(Row.SliderHelp);
  Row.Slider->SetTabOrder(Row.SliderTabOrder);
  Row.Slider->OnChange = TNotifyEvent(&Form, Row.SliderChange);
  Row.Input->SetHelpContext(Row.SliderHelp);
  Row.Input->SetDoubleBuffered(true);
  Row.Input->SetParentDoubleBuffered(false);
  Row.Input->SetTabOrder(Row.InputTabOrder);
  Row.Input->OnInput = TNotifyEvent(&Form, Row.InputInput);
  Row.Input->OnValidate = TValidateEvent(&Form, Row.InputValidate);
  // Must stay ahead of the lines below, which use the pointer; the gamma row leaves here.
  if (Row.UpDown == nullptr) return;
  Row.UpDown->SetHelpContext(Row.SliderHelp);
  // Ties the arrows to the edit, so a click on them steps the number shown in it.
  Row.UpDown->SetAssociate(Row.Input);
  Row.UpDown->SetTabOrder(Row.UpDownTabOrder);
  Row.UpDown->OnClick = TUDClickEvent(&Form, Row.UpDownClick);
}

// Covers only what the reset, OK and Cancel buttons have in common. Click handlers and modal
// results are set by the caller.
void SetAdjustButton(TAdvButton* Button, int32_t HelpContext, int32_t TabOrder) {
  Button->SetHelpContext(HelpContext);
  Button->SetTabOrder(TabOrder);
}

}  // namespace

// Handlers have to be in place when this returns, because FormCreate follows within the same
// construction; an OnCreate bound later would be missed.
void TGradientAdjustFormLoader::SetProperties(TGradientAdjustForm& Form) {
  using F = TGradientAdjustForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs inside the constructor, right after loading.
  Form.SetOldCreateOrder(true);
  Form.SetPixelsPerInch(96);
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  // Called while the window is being resized, so the form can limit its smallest and largest size.
  Form.OnConstrainedResize = TConstrainedResizeEvent(&Form, &F::FormConstrainedResize);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  // Each page joins the page control right after it is made and bound.
  Form.PageControl->SetActivePage(Form.RGBTab);
  // The page control comes first in the dialog's tab order, followed by OK, Cancel and the select
  // check box at 1, 2 and 3.
  Form.PageControl->SetTabOrder(0);

  // Tab order restarts on each page. The sliders take 0 to 2, then each edit is followed by its
  // up-down: 3 and 4, 5 and 6, 7 and 8. On the last page gamma uses only 7, so its reset button
  // takes 8 instead of 9.
  const TAdjustRow Rows[] = {
      {Form.RedLabel, 6500, Form.RedTrackBar, 2300, 0, &F::RGBTrackBarChange, Form.RedInput, 3, &F::RedInputInput,
       &F::IntValidate, Form.RedUpDown, 4, &F::RedUpDownClick},
      {Form.GreenLabel, 6501, Form.GreenTrackBar, 2301, 1, &F::RGBTrackBarChange, Form.GreenInput, 5,
       &F::GreenInputInput, &F::IntValidate, Form.GreenUpDown, 6, &F::GreenUpDownClick},
      {Form.BlueLabel, 6502, Form.BlueTrackBar, 2302, 2, &F::RGBTrackBarChange, Form.BlueInput, 7, &F::BlueInputInput,
       &F::IntValidate, Form.BlueUpDown, 8, &F::BlueUpDownClick},
      {Form.HueLabel, 6505, Form.HueTrackBar, 2305, 0, &F::HSLTrackBarChange, Form.HueInput, 3, &F::HueInputInput,
       &F::HueInputValidate, Form.HueUpDown, 4, &F::HueUpDownClick},
      {Form.SatLabel, 6506, Form.SatTrackBar, 2306, 1, &F::HSLTrackBarChange, Form.SatInput, 5, &F::SatInputInput,
       &F::IntValidate, Form.SatUpDown, 6, &F::SatUpDownClick},
      {Form.LumLabel, 6507, Form.LumTrackBar, 2307, 2, &F::HSLTrackBarChange, Form.LumInput, 7, &F::LumInputInput,
       &F::IntValidate, Form.LumUpDown, 8, &F::LumUpDownClick},
      {Form.ContrastLabel, 6509, Form.ContrastTrackBar, 2309, 0, &F::CBTrackBarChange, Form.ContrastInput, 3,
       &F::ContrastInputInput, &F::IntValidate, Form.ContrastUpDown, 4, &F::ContrastUpDownClick},
      {Form.BrightnessLabel, 6510, Form.BrightnessTrackBar, 2310, 1, &F::CBTrackBarChange, Form.BrightnessInput, 5,
       &F::BrightnessInputInput, &F::IntValidate, Form.BrightnessUpDown, 6, &F::BrightnessUpDownClick},
      // The gamma input is a real number and has no up-down.
      {Form.GammaLabel, 6511, Form.GammaTrackBar, 2311, 2, &F::CBTrackBarChange, Form.GammaInput, 7,
       &F::GammaInputInput, &F::IntValidate, nullptr, 0, nullptr},
  };
  for (const TAdjustRow& Row : Rows) SetAdjustRow(Form, Row);

  SetAdjustButton(Form.RGBResetButton, 2304, 9);
  Form.RGBResetButton->OnClick = TNotifyEvent(&Form, &F::RGBResetButtonClick);
  Form.PreserveCheck->SetHelpContext(2303);
  // Set before the click handler is bound, so that checking the box during loading does not call
  // PreserveCheckClick.
  Form.PreserveCheck->SetChecked(true);
  Form.PreserveCheck->SetTabOrder(10);
  Form.PreserveCheck->OnClick = TNotifyEvent(&Form, &F::PreserveCheckClick);
  SetAdjustButton(Form.HSLResetButton, 2308, 9);
  Form.HSLResetButton->OnClick = TNotifyEvent(&Form, &F::HSLResetButtonClick);
  SetAdjustButton(Form.CBResetButton, 2312, 8);
  Form.CBResetButton->OnClick = TNotifyEvent(&Form, &F::CBResetButtonClick);
  SetAdjustButton(Form.OkButton, 2314, 1);
  // Makes Enter press OK. The modal result closes the dialog and is what the modal call returns,
  // so the button needs no click handler here.
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  SetAdjustButton(Form.CancelButton, 2315, 2);
  // Makes Esc press Cancel, which ends the dialog with mrCancel.
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.SelectCheck->SetHelpContext(2313);
  Form.SelectCheck->SetTabOrder(3);
  Form.SelectCheck->OnClick = TNotifyEvent(&Form, &F::SelectCheckClick);
}
