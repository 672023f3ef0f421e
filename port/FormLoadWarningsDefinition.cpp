/*
 * Builds the dialog that lists load warnings from a definition held in code. The constructor ties
 * each component name to a form field, with true for the views of the interface file and false for
 * the image list made in code. SetProperties dereferences those fields unchecked, so all must be
 * bound by then, and SetReferences joins components to one another.
 */
#include "port/FormLoadWarningsDefinition.h"

#include <cmath>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormMissingFormulaDefinition.h"
#include "port/CommandPictures.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"

TLoadWarningsFormLoader::TLoadWarningsFormLoader() : TFormDefinition<TLoadWarningsForm>("FormLoadWarnings") {
  using F = TLoadWarningsForm;
  AddComponent("Icon", "TImage", &F::Icon, true);
  AddComponent("MessageLabel", "TAdvLabel", &F::MessageLabel, true);
  AddComponent("List", "TAdvListView", &F::List, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("Images", "TAdvImageList", &F::Images, false);
}

void TLoadWarningsFormLoader::SetProperties(TLoadWarningsForm& Form) {
  using F = TLoadWarningsForm;
  Form.SetColor(clBtnFace);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs once the form is built (after the constructor).
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  // Centred before the picture comes, stretched after it.
  Form.Icon->SetCenter(true);
  // The picture is the one the missing formula dialog shows, so a change to its data alters both
  // windows.
  SetBinaryProperty(Form.Icon, "Picture.Data", MissingFormulaWarningPictureData());
  Form.Icon->SetStretch(true);

  TAdvListView* List = Form.List;
  List->SetHelpContext(2400);
  TListColumns& Columns = List->GetColumns();
  // Report view needs a column to show its rows, so one is added even though the headers are
  // hidden.
  SetListColumns(Columns, {""});
  List->SetReadOnly(true);
  List->SetRowSelect(true);
  List->SetShowColumnHeaders(false);
  List->SetTabOrder(0);
  List->SetViewStyle(vsReport);

  Form.OkButton->SetHelpContext(2401);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(1);

  LoadCommandImageList(Form.Images, plLoadWarnings, 16, 4, 20);
}

void TLoadWarningsFormLoader::SetReferences(TLoadWarningsForm& Form) {
  Form.List->SetStateImages(Form.Images);
  // Focus starts on OK although the list comes first in the tab order, so Enter closes the dialog
  // at once.
  Form.SetActiveControl(Form.OkButton);
}
