/*
 * Builds the gradient randomize dialog. The constructor registers the components, and
 * SetProperties fills them in through the form's members, so they must exist by then. The repeated
 * parts go through two helpers: SetRandomizeCheck for the check boxes and SetRandomizeField for
 * the pairs of edit and up-down, the latter driven by a table with one row for each minimum or
 * maximum. The handlers are methods of the form, and the radio buttons share theirs with the
 * Generate button.
 */
#include "port/FormRandomizeDefinition.h"

// Each call pairs a component's name and class with the member it belongs to, so a renamed
// component needs its string and its member pointer changed together.
TRandomizeFormLoader::TRandomizeFormLoader() : TFormDefinition("FormRandomize") {
  using F = TRandomizeForm;
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("PositionGroup", "TAdvGroupBox", &F::PositionGroup, true);
  AddComponent("MinimumNumberLabel", "TAdvLabel", &F::MinimumNumberLabel, true);
  AddComponent("MaximumNumberLabel", "TAdvLabel", &F::MaximumNumberLabel, true);
  AddComponent("MinimumNumberInput", "TAdvEdit", &F::MinimumNumberInput, true);
  AddComponent("MaximumNumberInput", "TAdvEdit", &F::MaximumNumberInput, true);
  AddComponent("SpaceRandomlyRadio", "TAdvRadioButton", &F::SpaceRandomlyRadio, true);
  AddComponent("SpaceEvenlyRadio", "TAdvRadioButton", &F::SpaceEvenlyRadio, true);
  AddComponent("MinimumNumberUpDown", "TUpDown", &F::MinimumNumberUpDown, true);
  AddComponent("MaximumNumberUpDown", "TUpDown", &F::MaximumNumberUpDown, true);
  AddComponent("PositionCheck", "TAdvCheckBox", &F::PositionCheck, true);
  AddComponent("ColorGroup", "TAdvGroupBox", &F::ColorGroup, true);
  AddComponent("LumEvenMinimumLabel", "TAdvLabel", &F::LumEvenMinimumLabel, true);
  AddComponent("LumEvenMaximumLabel", "TAdvLabel", &F::LumEvenMaximumLabel, true);
  AddComponent("LumEvenLabel", "TAdvLabel", &F::LumEvenLabel, true);
  AddComponent("HueMinimumLabel", "TAdvLabel", &F::HueMinimumLabel, true);
  AddComponent("HueMaximumLabel", "TAdvLabel", &F::HueMaximumLabel, true);
  AddComponent("SatMinimumLabel", "TAdvLabel", &F::SatMinimumLabel, true);
  AddComponent("SatMaximumLabel", "TAdvLabel", &F::SatMaximumLabel, true);
  AddComponent("LumOddMinimumLabel", "TAdvLabel", &F::LumOddMinimumLabel, true);
  AddComponent("LumOddMaximumLabel", "TAdvLabel", &F::LumOddMaximumLabel, true);
  AddComponent("LumOddLabel", "TAdvLabel", &F::LumOddLabel, true);
  AddComponent("OpacMinimumLabel", "TAdvLabel", &F::OpacMinimumLabel, true);
  AddComponent("OpacMaximumLabel", "TAdvLabel", &F::OpacMaximumLabel, true);
  AddComponent("HueCheck", "TAdvCheckBox", &F::HueCheck, true);
  AddComponent("LumEvenMinimumInput", "TAdvEdit", &F::LumEvenMinimumInput, true);
  AddComponent("LumEvenMaximumInput", "TAdvEdit", &F::LumEvenMaximumInput, true);
  AddComponent("LuminanceCheck", "TAdvCheckBox", &F::LuminanceCheck, true);
  AddComponent("LumEvenMinimumUpDown", "TUpDown", &F::LumEvenMinimumUpDown, true);
  AddComponent("LumEvenMaximumUpDown", "TUpDown", &F::LumEvenMaximumUpDown, true);
  AddComponent("HueMinimumInput", "TAdvEdit", &F::HueMinimumInput, true);
  AddComponent("HueMinimumUpDown", "TUpDown", &F::HueMinimumUpDown, true);
  AddComponent("HueMaximumInput", "TAdvEdit", &F::HueMaximumInput, true);
  AddComponent("HueMaximumUpDown", "TUpDown", &F::HueMaximumUpDown, true);
  AddComponent("SatMinimumInput", "TAdvEdit", &F::SatMinimumInput, true);
  AddComponent("SatMinimumUpDown", "TUpDown", &F::SatMinimumUpDown, true);
  AddComponent("SatMaximumInput", "TAdvEdit", &F::SatMaximumInput, true);
  AddComponent("SatMaximumUpDown", "TUpDown", &F::SatMaximumUpDown, true);
  AddComponent("SaturationCheck", "TAdvCheckBox", &F::SaturationCheck, true);
  AddComponent("LumOddMinimumInput", "TAdvEdit", &F::LumOddMinimumInput, true);
  AddComponent("LumOddMinimumUpDown", "TUpDown", &F::LumOddMinimumUpDown, true);
  AddComponent("LumOddMaximumInput", "TAdvEdit", &F::LumOddMaximumInput, true);
  AddComponent("LumOddMaximumUpDown", "TUpDown", &F::LumOddMaximumUpDown, true);
  AddComponent("OpacityCheck", "TAdvCheckBox", &F::OpacityCheck, true);
  AddComponent("OpacMinimumInput", "TAdvEdit", &F::OpacMinimumInput, true);
  AddComponent("OpacMinimumUpDown", "TUpDown", &F::OpacMinimumUpDown, true);
  AddComponent("OpacMaximumInput", "TAdvEdit", &F::OpacMaximumInput, true);
  AddComponent("OpacMaximumUpDown", "TUpDown", &F::OpacMaximumUpDown, true);
  AddComponent("ColorCheck", "TAdvCheckBox", &F::ColorCheck, true);
  AddComponent("GenerateButton", "TAdvButton", &F::GenerateButton, true);
}

namespace {

// One range field: its edit and up-down share a help context; the
// minimum's label focuses the minimum edit.
struct TRandomizeField {
  TAdvEdit* Input;
  TUpDown* UpDown;
  TAdvLabel* Label;  // nullptr for a maximum
  int32_t HelpContext;
  // The up-down takes the number after this one, so two rows in the same group must lie at least 2
  // apart.
  int32_t InputTabOrder;
  void (TRandomizeForm::*InputInput)(TObject*);
  // The bool is passed by reference, so the validator can hand a result back to the edit that
  // raised the event.
  void (TRandomizeForm::*Validate)(TObject*, bool&);
};

// Applies one row of the table. The input handler differs from field to field, the validator may
// be shared, and UpDownClick serves every up-down in the table.
void SetRandomizeField(TRandomizeForm& Form, const TRandomizeField& Field) {
  Field.Input->SetHelpContext(Field.HelpContext);
  Field.Input->SetDoubleBuffered(true);
  // A control that follows its parent's double buffering would take the parent's value, so the
  // link is switched off to keep the setting above.
  Field.Input->SetParentDoubleBuffered(false);
  Field.Input->SetTabOrder(Field.InputTabOrder);
  Field.Input->OnInput = TNotifyEvent(&Form, Field.InputInput);
  Field.Input->OnValidate = TValidateEvent(&Form, Field.Validate);
  Field.UpDown->SetHelpContext(Field.HelpContext);
  // The associate ties the arrows to this edit: a click on them changes the number it shows.
  Field.UpDown->SetAssociate(Field.Input);
  // For the hue minimum the edit gets 1 and the up-down 2; the maximum follows with 3 and 4, and
  // the saturation check box takes 5.
  Field.UpDown->SetTabOrder(Field.InputTabOrder + 1);
  Field.UpDown->OnClick = TUDClickEvent(&Form, &TRandomizeForm::UpDownClick);
  // Rows for a maximum carry nullptr, and without this test they would dereference it.
  if (Field.Label != nullptr) Field.Label->SetFocusControl(Field.Input);
}

void SetRandomizeCheck(TRandomizeForm& Form, TAdvCheckBox* Check, int32_t HelpContext, int32_t TabOrder) {
  Check->SetHelpContext(HelpContext);
  Check->SetTabOrder(TabOrder);
  Check->OnClick = TNotifyEvent(&Form, &TRandomizeForm::ControlClick);
}

}  // namespace

void TRandomizeFormLoader::SetProperties(TRandomizeForm& Form) {
  using F = TRandomizeForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs inside the constructor, right after loading.
  Form.SetOldCreateOrder(true);
  Form.SetPixelsPerInch(96);
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.OkButton->SetHelpContext(3121);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(5);
  Form.CancelButton->SetHelpContext(3122);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(6);
  // VCL counts tab order within a parent, so the numbers in this method repeat. They fall into
  // three runs without a gap: 0 to 6 for the position check, its group, the color check, its group
  // and the three buttons; 0 to 5 for the count fields and radio buttons; 0 to 23 for the color
  // ranges and their check boxes.
  Form.PositionGroup->SetTabOrder(1);
  Form.SpaceRandomlyRadio->SetHelpContext(3103);
  Form.SpaceRandomlyRadio->SetTabOrder(4);
  Form.SpaceRandomlyRadio->SetTabStop(true);
  // A click on either radio button runs the Generate button's handler, so a change of spacing
  // needs no separate press.
  Form.SpaceRandomlyRadio->OnClick = TNotifyEvent(&Form, &F::GenerateButtonClick);
  Form.SpaceEvenlyRadio->SetHelpContext(3104);
  Form.SpaceEvenlyRadio->SetTabOrder(5);
  Form.SpaceEvenlyRadio->OnClick = TNotifyEvent(&Form, &F::GenerateButtonClick);
  SetRandomizeCheck(Form, Form.PositionCheck, 3100, 0);
  Form.ColorGroup->SetTabOrder(3);
  SetRandomizeCheck(Form, Form.HueCheck, 3106, 0);
  SetRandomizeCheck(Form, Form.SaturationCheck, 3109, 5);
  // One check box covers both luminance ranges: it takes 10, the edits and up-downs of the even
  // and odd nodes take 11 to 18, and opacity starts at 19.
  SetRandomizeCheck(Form, Form.LuminanceCheck, 3112, 10);
  SetRandomizeCheck(Form, Form.OpacityCheck, 3117, 19);
  SetRandomizeCheck(Form, Form.ColorCheck, 3105, 2);
  Form.GenerateButton->SetHelpContext(3120);
  Form.GenerateButton->SetTabOrder(4);
  Form.GenerateButton->OnClick = TNotifyEvent(&Form, &F::GenerateButtonClick);

  // The rows copy component pointers out of the form, so the table is built here, after the
  // components exist, and not as a file-level constant. Counts and hues have validators of their
  // own; saturation, luminance and opacity share ByteValidate. A new range needs a row for each
  // end and tab numbers that leave room for both up-downs.
  const TRandomizeField Fields[] = {
      {Form.MinimumNumberInput, Form.MinimumNumberUpDown, Form.MinimumNumberLabel, 3101, 0,
       &F::MinimumNumberInputInput, &F::CountValidate},
      {Form.MaximumNumberInput, Form.MaximumNumberUpDown, nullptr, 3102, 2, &F::MaximumNumberInputInput,
       &F::CountValidate},
      {Form.HueMinimumInput, Form.HueMinimumUpDown, Form.HueMinimumLabel, 3107, 1, &F::HueMinimumInputInput,
       &F::HueValidate},
      {Form.HueMaximumInput, Form.HueMaximumUpDown, nullptr, 3108, 3, &F::HueMaximumInputInput, &F::HueValidate},
      {Form.SatMinimumInput, Form.SatMinimumUpDown, Form.SatMinimumLabel, 3110, 6, &F::SatMinimumInputInput,
       &F::ByteValidate},
      {Form.SatMaximumInput, Form.SatMaximumUpDown, nullptr, 3111, 8, &F::SatMaximumInputInput, &F::ByteValidate},
      {Form.LumEvenMinimumInput, Form.LumEvenMinimumUpDown, Form.LumEvenMinimumLabel, 3113, 11,
       &F::LumEvenMinimumInputInput, &F::ByteValidate},
      {Form.LumEvenMaximumInput, Form.LumEvenMaximumUpDown, nullptr, 3114, 13, &F::LumEvenMaximumInputInput,
       &F::ByteValidate},
      {Form.LumOddMinimumInput, Form.LumOddMinimumUpDown, Form.LumOddMinimumLabel, 3115, 15,
       &F::LumOddMinimumInputInput, &F::ByteValidate},
      {Form.LumOddMaximumInput, Form.LumOddMaximumUpDown, nullptr, 3116, 17, &F::LumOddMaximumInputInput,
       &F::ByteValidate},
      {Form.OpacMinimumInput, Form.OpacMinimumUpDown, Form.OpacMinimumLabel, 3118, 20, &F::OpacMinimumInputInput,
       &F::ByteValidate},
      {Form.OpacMaximumInput, Form.OpacMaximumUpDown, nullptr, 3119, 22, &F::OpacMaximumInputInput,
       &F::ByteValidate},
  };
  for (const TRandomizeField& Field : Fields) SetRandomizeField(Form, Field);
}
