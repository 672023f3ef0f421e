/*
 * Builds the dialog that asks what to do about a missing formula, and supplies the warning sign
 * that the load warnings dialog shows too. The constructor binds the views of the interface file
 * to the form's fields, and SetProperties, which relies on those bindings, gives them their
 * behaviour. No component has an event handler: the choice leaves through the buttons' modal
 * results and the state of the radio buttons and the list.
 */
#include "port/FormMissingFormulaDefinition.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"

std::string MissingFormulaWarningPictureData() {
  // 0x00RRGGBB: the orange triangle, its darker rim and the black mark.
  static const uint32_t Colors[4] = {0x000000, 0xFF9A1E, 0xB05A00, 0x1A1A1A};
  // In this 0x00RRGGBB order 0xFF9A1E means red 255, green 154, blue 30. A VCL TColor holds red in
  // the lowest byte, so its constants cannot be pasted in unchanged.
  return IconPictureData(WarningSignPart, Colors);
}

TMissingFormulaFormLoader::TMissingFormulaFormLoader() : TFormDefinition<TMissingFormulaForm>("FormMissingFormula") {
  using F = TMissingFormulaForm;
  AddComponent("MessageLabel", "TAdvLabel", &F::MessageLabel, true);
  AddComponent("QuestionLabel", "TAdvLabel", &F::QuestionLabel, true);
  AddComponent("Icon", "TImage", &F::Icon, true);
  AddComponent("StatusLabel", "TAdvLabel", &F::StatusLabel, true);
  AddComponent("DownloadRadio", "TAdvRadioButton", &F::DownloadRadio, true);
  AddComponent("BrowseRadio", "TAdvRadioButton", &F::BrowseRadio, true);
  AddComponent("TryAgainRadio", "TAdvRadioButton", &F::TryAgainRadio, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("List", "TAdvListView", &F::List, true);
  AddComponent("UseSelectedRadio", "TAdvRadioButton", &F::UseSelectedRadio, true);
}

void TMissingFormulaFormLoader::SetProperties(TMissingFormulaForm& Form) {
  using F = TMissingFormulaForm;
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  // FormCreate runs once the form is built (after the constructor).
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  // The query runs for OK and Cancel alike, since either modal result closes the form through it,
  // and the handler can still keep the dialog open.
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  // Centred before the picture comes, stretched after it.
  Form.Icon->SetCenter(true);
  SetBinaryProperty(Form.Icon, "Picture.Data", MissingFormulaWarningPictureData());
  Form.Icon->SetStretch(true);

  // The numbers, not the order of these calls, set the tab sequence: list, use selected, browse,
  // download, try again, OK, Cancel. Each help context is 2500 plus the tab order, so browse has 2
  // and 2502.
  Form.DownloadRadio->SetHelpContext(2503);
  Form.DownloadRadio->SetTabOrder(3);
  Form.BrowseRadio->SetHelpContext(2502);
  Form.BrowseRadio->SetTabOrder(2);
  Form.TryAgainRadio->SetHelpContext(2504);
  Form.TryAgainRadio->SetTabOrder(4);

  Form.OkButton->SetHelpContext(2505);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(5);

  Form.CancelButton->SetHelpContext(2506);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(6);

  TAdvListView* List = Form.List;
  List->SetHelpContext(2500);
  TListColumns& Columns = List->GetColumns();
  SetListColumns(Columns, {"Formula", "File"});
  // Keeps the chosen row marked when focus moves from the list to the radio buttons or OK.
  List->SetHideSelection(false);
  List->SetReadOnly(true);
  List->SetRowSelect(true);
  List->SetTabOrder(0);
  List->SetViewStyle(vsReport);

  Form.UseSelectedRadio->SetHelpContext(2501);
  Form.UseSelectedRadio->SetTabOrder(1);
  // No radio button is checked here, and an unchecked one is normally no tab stop, so this lets
  // Tab reach the choices.
  Form.UseSelectedRadio->SetTabStop(true);
}
