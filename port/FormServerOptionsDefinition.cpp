/*
 * Describes the server's options dialog, whose two pages cover log, port and priority on one side
 * and address filter and password on the other. The constructor binds the controls page by page,
 * SetProperties gives them order, help numbers, handlers and list entries, and SetReferences ties
 * labels to their inputs. Tab positions count within a parent, so they start again at 0 in each
 * group. Help numbers instead run through the whole dialog, from 3400 for the priority to 3414 for
 * Cancel, following the tab order.
 */
#include "port/FormServerOptionsDefinition.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/Dialogs.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"

TServerOptionsFormLoader::TServerOptionsFormLoader() : TFormDefinition<TServerOptionsForm>("FormServerOptions") {
  using F = TServerOptionsForm;
  AddComponent("PageControl", "TAdvPageControl", &F::PageControl, true);
  // Stands after the page control and before the first tab sheet, naming the field whose control
  // the sheets belong to.
  JoinPagesTo(&F::PageControl);
  AddComponent("GeneralTab", "TTabSheet", &F::GeneralTab, true);
  AddComponent("PortInfoImage", "TImage", &F::PortInfoImage, true);
  AddComponent("PortInfoLabel", "TAdvLabel", &F::PortInfoLabel, true);
  AddComponent("LogGroup", "TAdvGroupBox", &F::LogGroup, true);
  AddComponent("LogFileLabel", "TAdvLabel", &F::LogFileLabel, true);
  AddComponent("LogEnabledCheck", "TAdvCheckBox", &F::LogEnabledCheck, true);
  AddComponent("LogFileInput", "TAdvEdit", &F::LogFileInput, true);
  AddComponent("LogBrowseButton", "TAdvButton", &F::LogBrowseButton, true);
  AddComponent("PortGroup", "TAdvGroupBox", &F::PortGroup, true);
  AddComponent("PortLabel", "TAdvLabel", &F::PortLabel, true);
  AddComponent("PortInput", "TAdvEdit", &F::PortInput, true);
  AddComponent("PortDefaultCheck", "TAdvCheckBox", &F::PortDefaultCheck, true);
  AddComponent("CalculationsGroup", "TAdvGroupBox", &F::CalculationsGroup, true);
  AddComponent("PriorityLabel", "TAdvLabel", &F::PriorityLabel, true);
  AddComponent("PriorityInput", "TAdvComboBox", &F::PriorityInput, true);
  AddComponent("FilterTab", "TTabSheet", &F::FilterTab, true);
  AddComponent("FilterGroup", "TAdvGroupBox", &F::FilterGroup, true);
  AddComponent("FilterAddButton", "TAdvButton", &F::FilterAddButton, true);
  AddComponent("FilterRemoveButton", "TAdvButton", &F::FilterRemoveButton, true);
  AddComponent("FilterEnabledCheck", "TAdvCheckBox", &F::FilterEnabledCheck, true);
  AddComponent("FilterList", "TAdvListBox", &F::FilterList, true);
  AddComponent("PasswordGroup", "TAdvGroupBox", &F::PasswordGroup, true);
  AddComponent("PasswordLabel", "TAdvLabel", &F::PasswordLabel, true);
  AddComponent("PasswordConfirmLabel", "TAdvLabel", &F::PasswordConfirmLabel, true);
  AddComponent("PasswordRequiredCheck", "TAdvCheckBox", &F::PasswordRequiredCheck, true);
  AddComponent("PasswordInput", "TAdvEdit", &F::PasswordInput, true);
  AddComponent("PasswordConfirmInput", "TAdvEdit", &F::PasswordConfirmInput, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  // The one component here that is no view of the interface file, hence the false.
  AddComponent("LogSaveDialog", "TSaveDialog", &F::LogSaveDialog, false);
}

namespace {

// Gives an edit field the settings that all four inputs of the dialog share. The field keeps its
// own double buffering because following the parent is switched off; only the help number and the
// tab position within its group differ from call to call.
void SetServerOptionsInput(TAdvEdit& Input, int32_t HelpContext, int32_t TabOrder) {
  Input.SetDoubleBuffered(true);
  Input.SetParentDoubleBuffered(false);
  Input.SetHelpContext(HelpContext);
  Input.SetTabOrder(TabOrder);
}

}  // namespace

void TServerOptionsFormLoader::SetProperties(TServerOptionsForm& Form) {
  using F = TServerOptionsForm;
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  // The dialog opens on the general page, whichever page was showing when the interface file was
  // saved.
  Form.PageControl->SetActivePage(Form.GeneralTab);
  Form.PageControl->SetTabOrder(0);

  // With automatic size on, the image takes its dimensions from the picture loaded next.
  Form.PortInfoImage->SetAutoSize(true);
  SetBinaryProperty(Form.PortInfoImage, "Picture.Data", InfoSignPictureData());

  // The groups are not set up in tab order: calculations has 0, log 1 and port 2, so the Tab key
  // reaches the priority first.
  Form.LogGroup->SetTabOrder(1);
  Form.LogEnabledCheck->SetHelpContext(3401);
  Form.LogEnabledCheck->SetTabOrder(0);
  Form.LogEnabledCheck->OnClick = TNotifyEvent(&Form, &F::LogEnabledCheckClick);
  SetServerOptionsInput(*Form.LogFileInput, 3402, 1);
  Form.LogBrowseButton->SetHelpContext(3403);
  Form.LogBrowseButton->SetTabOrder(2);
  Form.LogBrowseButton->OnClick = TNotifyEvent(&Form, &F::LogBrowseButtonClick);

  Form.PortGroup->SetTabOrder(2);
  SetServerOptionsInput(*Form.PortInput, 3404, 0);
  // The port field is the one input here with handlers of its own, one for input and one for
  // validation; the check box beside it has a separate click handler.
  Form.PortInput->OnInput = TNotifyEvent(&Form, &F::PortInputInput);
  Form.PortInput->OnValidate = TValidateEvent(&Form, &F::PortInputValidate);
  Form.PortDefaultCheck->SetHelpContext(3405);
  Form.PortDefaultCheck->SetTabOrder(1);
  Form.PortDefaultCheck->OnClick = TNotifyEvent(&Form, &F::PortDefaultCheckClick);

  Form.CalculationsGroup->SetTabOrder(0);
  TAdvComboBox* Priority = Form.PriorityInput;
  // The entries go in as the array lists them, so an entry's index is its place in
  // ServerPriorityItems. Inserting one in the middle shifts the index of those after it.
  for (const char* Item : ServerPriorityItems) Priority->GetItems().Add(Item);
  Priority->SetHelpContext(3400);
  Priority->SetAutoComplete(false);
  // A drop-down list accepts no typed text, so the choice is limited to the entries added above.
  Priority->SetStyle(csDropDownList);
  Priority->SetTabOrder(0);
  Priority->SetDropDownOwnerDraw(false);

  Form.FilterTab->SetImageIndex(1);
  Form.FilterGroup->SetTabOrder(0);
  // Add and Remove come after the check box (0) and the list (1) in tab order, although they are
  // set up first.
  Form.FilterAddButton->SetHelpContext(3408);
  Form.FilterAddButton->SetTabOrder(2);
  Form.FilterAddButton->OnClick = TNotifyEvent(&Form, &F::FilterAddButtonClick);
  Form.FilterRemoveButton->SetHelpContext(3409);
  Form.FilterRemoveButton->SetTabOrder(3);
  Form.FilterRemoveButton->OnClick = TNotifyEvent(&Form, &F::FilterRemoveButtonClick);
  Form.FilterEnabledCheck->SetHelpContext(3406);
  Form.FilterEnabledCheck->SetTabOrder(0);
  Form.FilterEnabledCheck->OnClick = TNotifyEvent(&Form, &F::FilterEnabledCheckClick);
  Form.FilterList->SetHelpContext(3407);
  Form.FilterList->SetTabOrder(1);

  Form.PasswordGroup->SetTabOrder(1);
  Form.PasswordRequiredCheck->SetHelpContext(3410);
  Form.PasswordRequiredCheck->SetTabOrder(0);
  Form.PasswordRequiredCheck->OnClick = TNotifyEvent(&Form, &F::PasswordRequiredCheckClick);
  SetServerOptionsInput(*Form.PasswordInput, 3411, 1);
  // Masks the display only; reading the field still gives the text as typed. The confirmation
  // field needs the same mask, or it would show the password.
  Form.PasswordInput->SetPasswordChar('*');
  SetServerOptionsInput(*Form.PasswordConfirmInput, 3412, 2);
  Form.PasswordConfirmInput->SetPasswordChar('*');

  Form.OkButton->SetHelpContext(3413);
  Form.OkButton->SetDefault(true);
  // Either button ends the modal loop with its result, after which FormCloseQuery can still keep
  // the dialog open. Enter presses the default button and Esc the cancel button.
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(1);
  Form.CancelButton->SetHelpContext(3414);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(2);

  TSaveDialog* Save = Form.LogSaveDialog;
  // Added when a name is entered without an extension, so "server" becomes "server.log".
  Save->SetDefaultExt("log");
  // Pairs of description and pattern separated by bars, two choices in all; the first is the one
  // offered at the start.
  Save->SetFilter("Log files (*.log)|*.log|All files (*.*)|*.*");
  // The assignment replaces the whole option set, so an option left out here is off, even one that
  // is on by default. ofPathMustExist refuses a folder that does not exist.
  Save->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  Save->SetTitle("Browse");
}

void TServerOptionsFormLoader::SetReferences(TServerOptionsForm& Form) {
  // The access key of a label moves the focus to the linked control. PortInfoLabel gets no link,
  // as it belongs to no input.
  Form.LogFileLabel->SetFocusControl(Form.LogFileInput);
  Form.PortLabel->SetFocusControl(Form.PortInput);
  Form.PriorityLabel->SetFocusControl(Form.PriorityInput);
  Form.PasswordLabel->SetFocusControl(Form.PasswordInput);
  Form.PasswordConfirmLabel->SetFocusControl(Form.PasswordConfirmInput);
}
