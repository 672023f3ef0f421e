/*
 * Describes the render server's address filter dialog in three steps. The constructor ties each
 * control name and class to a field of the form, SetProperties works through those fields to set
 * colours, tab order, help numbers and handlers, and SetReferences links controls to one another.
 * Both later steps dereference the fields, so they need the controls in place first.
 */
#include "port/FormServerAddFilterDefinition.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"

TServerAddFilterFormLoader::TServerAddFilterFormLoader()
    : TFormDefinition<TServerAddFilterForm>("FormServerAddFilter") {
  using F = TServerAddFilterForm;
  AddComponent("FromLabel", "TAdvLabel", &F::FromLabel, true);
  AddComponent("ToLabel", "TAdvLabel", &F::ToLabel, true);
  AddComponent("AddSingleRadio", "TAdvRadioButton", &F::AddSingleRadio, true);
  AddComponent("AddRangeRadio", "TAdvRadioButton", &F::AddRangeRadio, true);
  AddComponent("FromInput", "TAdvEdit", &F::FromInput, true);
  AddComponent("ToInput", "TAdvEdit", &F::ToInput, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
}

void TServerAddFilterFormLoader::SetProperties(TServerAddFilterForm& Form) {
  using F = TServerAddFilterForm;
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.AddSingleRadio->SetHelpContext(3300);
  Form.AddSingleRadio->SetTabOrder(0);
  Form.AddSingleRadio->SetTabStop(true);
  // Both radio buttons share one handler, so a change to RadioClick affects the single and the
  // range mode alike.
  Form.AddSingleRadio->OnClick = TNotifyEvent(&Form, &F::RadioClick);
  Form.AddRangeRadio->SetHelpContext(3301);
  Form.AddRangeRadio->SetTabOrder(1);
  Form.AddRangeRadio->OnClick = TNotifyEvent(&Form, &F::RadioClick);

  struct TInputRow {
    TAdvEdit* Input;
    int32_t HelpContext;
    int32_t TabOrder;
  };
  // The two inputs differ only in help number and tab position, which continue the radio buttons'
  // 3301 and 1.
  for (const TInputRow& Row : {TInputRow{Form.FromInput, 3302, 2}, TInputRow{Form.ToInput, 3303, 3}}) {
    Row.Input->SetDoubleBuffered(true);
    Row.Input->SetParentDoubleBuffered(false);
    Row.Input->SetHelpContext(Row.HelpContext);
    Row.Input->SetTabOrder(Row.TabOrder);
  }

  Form.OkButton->SetHelpContext(3304);
  Form.OkButton->SetDefault(true);
  // In a modal dialog a nonzero modal result ends the loop, and the close query handler set above
  // can still refuse.
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(4);
  Form.CancelButton->SetHelpContext(3305);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(5);
}

void TServerAddFilterFormLoader::SetReferences(TServerAddFilterForm& Form) {
  // A label cannot take the focus itself, so its access key moves to the linked input.
  Form.FromLabel->SetFocusControl(Form.FromInput);
  Form.ToLabel->SetFocusControl(Form.ToInput);
  // Last of all.
  Form.SetActiveControl(Form.FromInput);
}
