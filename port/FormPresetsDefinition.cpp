/*
 * Builds the presets dialog in two stages. The constructor registers the buttons and the list by
 * name, class and member pointer; SetProperties then reaches them through those members to set
 * help contexts, tab order and handlers, so the components have to exist before it runs. The
 * handlers set here are methods of the form passed in.
 */
#include "port/FormPresetsDefinition.h"

TPresetsFormLoader::TPresetsFormLoader() : TFormDefinition("FormPresets") {
  using F = TPresetsForm;
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("AddButton", "TAdvButton", &F::AddButton, true);
  AddComponent("DeleteButton", "TAdvButton", &F::DeleteButton, true);
  AddComponent("RenameButton", "TAdvButton", &F::RenameButton, true);
  AddComponent("MoveUpButton", "TAdvButton", &F::MoveUpButton, true);
  AddComponent("MoveDownButton", "TAdvButton", &F::MoveDownButton, true);
  AddComponent("List", "TEditListBox", &F::List, true);
}

void TPresetsFormLoader::SetProperties(TPresetsForm& Form) {
  using F = TPresetsForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  // With the old order off, VCL calls FormCreate once the constructor has finished, not inside it.
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  // The dialog's shortcut handler sees Return and Escape first (it leaves
  // them to an edited line), so OK and Cancel do not answer the dialog
  // keys themselves; they keep Default and Cancel all the same.
  Form.OkButton->SetHelpContext(2806);
  Form.OkButton->SetDefault(true);
  // A nonzero ModalResult on a button ends the modal loop by itself, which is why OK gets no click
  // handler here.
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(6);
  Form.OkButton->SetUseDialogKeys(false);
  Form.CancelButton->SetHelpContext(2807);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(7);
  Form.CancelButton->SetUseDialogKeys(false);
  struct TButtonRow {
    TAdvButton* Button;
    int32_t HelpContext;
    void (F::*OnClick)(TObject*);
  };
  const TButtonRow Buttons[] = {
      {Form.AddButton, 2801, &F::AddButtonClick},       {Form.DeleteButton, 2802, &F::DeleteButtonClick},
      {Form.RenameButton, 2803, &F::RenameButtonClick}, {Form.MoveUpButton, 2804, &F::MoveUpButtonClick},
      {Form.MoveDownButton, 2805, &F::MoveDownButtonClick},
  };
  // Help contexts and tab order run together from the list (2800, 0).
  for (const TButtonRow& Row : Buttons) {
    Row.Button->SetHelpContext(Row.HelpContext);
    // The difference is the tab position: Add gets 2801 - 2800 = 1 and Move Down 2805 - 2800 = 5,
    // which leaves 6 and 7 for OK and Cancel. A help context outside this run would therefore also
    // move the button in the tab order.
    Row.Button->SetTabOrder(Row.HelpContext - 2800);
    Row.Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
  Form.List->SetHelpContext(2800);
  Form.List->SetStyle(lbOwnerDrawFixed);
  Form.List->SetTabOrder(0);
  Form.List->SetButtonCount(0);
  Form.List->SetGutter(0);
  Form.List->SetItemSeparators(false);
  Form.List->SetMargin(0);
  Form.List->OnClick = TNotifyEvent(&Form, &F::ListClick);
  Form.List->OnDragDrop = TDragDropEvent(&Form, &F::ListDragDrop);
  Form.List->OnDragOver = TDragOverEvent(&Form, &F::ListDragOver);
  Form.List->OnEdited = TEditListEditedEvent(&Form, &F::ListEdited);
}
