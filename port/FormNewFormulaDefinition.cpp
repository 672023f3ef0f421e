/*
 * Builds the dialog that asks for the title, symmetry and coloring options of a new formula. The
 * constructor binds the views of the interface file to the form's fields, SetProperties sets up
 * the controls and handlers, and SetReferences ties the labels to their inputs and picks the first
 * focus. FormCreate runs right after loading, so the symmetry list has to be filled and its first
 * entry selected by then.
 */
#include "port/FormNewFormulaDefinition.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/rtl/StringList.h"

TNewFormulaFormLoader::TNewFormulaFormLoader() : TFormDefinition<TNewFormulaForm>("FormNewFormula") {
  using F = TNewFormulaForm;
  AddComponent("TitleLabel", "TAdvLabel", &F::TitleLabel, true);
  AddComponent("SymmetryLabel", "TAdvLabel", &F::SymmetryLabel, true);
  AddComponent("TitleInput", "TAdvEdit", &F::TitleInput, true);
  AddComponent("SymmetryInput", "TAdvComboBox", &F::SymmetryInput, true);
  AddComponent("ColoringGroup", "TAdvGroupBox", &F::ColoringGroup, true);
  AddComponent("InsideRadio", "TAdvRadioButton", &F::InsideRadio, true);
  AddComponent("OutsideRadio", "TAdvRadioButton", &F::OutsideRadio, true);
  AddComponent("BothRadio", "TAdvRadioButton", &F::BothRadio, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("CommentsCheck", "TAdvCheckBox", &F::CommentsCheck, true);
  AddComponent("GlobalCheck", "TAdvCheckBox", &F::GlobalCheck, true);
}

void TNewFormulaFormLoader::SetProperties(TNewFormulaForm& Form) {
  using F = TNewFormulaForm;
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  // So FormCreate runs inside the constructor, right after loading.
  Form.SetOldCreateOrder(true);
  Form.SetPixelsPerInch(96);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.TitleInput->SetHelpContext(2600);
  Form.TitleInput->SetDoubleBuffered(true);
  // The edit keeps its own double buffering instead of following the form's setting.
  Form.TitleInput->SetParentDoubleBuffered(false);
  Form.TitleInput->SetTabOrder(0);

  TAdvComboBox* Symmetry = Form.SymmetryInput;
  for (const char* Item : SymmetryItems) Symmetry->GetItems().Add(Item);
  Symmetry->SetHelpContext(2601);
  Symmetry->SetAutoComplete(false);
  // In this style the user can pick an entry but not type one, so the text is always one of the
  // items or blank.
  Symmetry->SetStyle(csDropDownList);
  // Index 0 and SymmetryItems[0] below both need the table to have at least one entry.
  Symmetry->SetItemIndex(0);
  Symmetry->SetTabOrder(1);
  Symmetry->SetText(SymmetryItems[0]);
  Symmetry->SetDropDownOwnerDraw(false);
  // The item list once more, replaced as a whole: each item is held once.
  TStringList Items;
  for (const char* Item : SymmetryItems) Items.Add(Item);
  // Assign clears the old entries before it copies the new ones, so nothing is doubled, and the
  // local list may go out of scope afterwards.
  Symmetry->GetItems().Assign(Items);
  // Replacing the items drops the selection, so the first entry has to be chosen again.
  Symmetry->SetItemIndex(0);

  Form.ColoringGroup->SetTabOrder(2);
  // The radio buttons' tab orders count within the group.
  Form.InsideRadio->SetHelpContext(2602);
  Form.InsideRadio->SetTabOrder(0);
  Form.OutsideRadio->SetHelpContext(2603);
  Form.OutsideRadio->SetTabOrder(1);
  Form.BothRadio->SetHelpContext(2604);
  Form.BothRadio->SetTabOrder(2);
  // None of the three is checked here, so this tab stop is what lets Tab enter the group.
  Form.BothRadio->SetTabStop(true);

  Form.OkButton->SetHelpContext(2607);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(4);
  // A VCL button puts its modal result on the form before it calls OnClick, so the handler can
  // still clear it to keep the dialog open.
  Form.OkButton->OnClick = TNotifyEvent(&Form, &F::OkButtonClick);

  Form.CancelButton->SetHelpContext(2608);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(5);

  Form.CommentsCheck->SetHelpContext(2606);
  Form.CommentsCheck->SetTabOrder(3);
  Form.GlobalCheck->SetHelpContext(2605);
  // At 6 this box comes last in the tab sequence, after Cancel, although its help context precedes
  // that of CommentsCheck.
  Form.GlobalCheck->SetTabOrder(6);
}

void TNewFormulaFormLoader::SetReferences(TNewFormulaForm& Form) {
  // A label cannot take focus itself; its accelerator key, if the caption has one, moves focus to
  // the control named here.
  Form.TitleLabel->SetFocusControl(Form.TitleInput);
  Form.SymmetryLabel->SetFocusControl(Form.SymmetryInput);
  // Last of all.
  Form.SetActiveControl(Form.TitleInput);
}
