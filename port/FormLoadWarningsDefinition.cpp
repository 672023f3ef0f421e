#include "port/FormLoadWarningsDefinition.h"

#include <cmath>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "port/FormMissingFormulaDefinition.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"

namespace {

// An exclamation mark of Colour in a 16 x 16 cell at (X0, Y0): a bar from
// row 2 to 10 and a dot at rows 12 and 13, on a transparent ground.
void DrawExclamation(TBitmap& Picture, int32_t X0, uint32_t Colour) {
  for (int32_t Y = 0; Y < 16; ++Y) {
    uint32_t* Row = Picture.GetScanLine(Y) + X0;
    for (int32_t X = 0; X < 16; ++X) {
      const bool Bar = X >= 6 && X <= 9 && Y >= 1 && Y <= 10;
      const bool Dot = X >= 6 && X <= 9 && Y >= 12 && Y <= 14;
      Row[X] = Bar || Dot ? 0xFF000000u | Colour : 0;
    }
  }
}

}  // namespace

std::string LoadWarningsImageListData() {
  TBitmap Picture;
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(4 * 16, 16);
  for (int32_t Y = 0; Y < 16; ++Y) {
    uint32_t* Row = Picture.GetScanLine(Y);
    for (int32_t X = 0; X < 4 * 16; ++X) Row[X] = 0;
  }
  DrawExclamation(Picture, 0, 0xD11A1A);
  DrawExclamation(Picture, 16, 0xFF9A1E);
  return ImageListStreamData(Picture, 2, 16, 4, 20);
}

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
  SetBinaryProperty(Form.Icon, "Picture.Data", MissingFormulaWarningPictureData());
  Form.Icon->SetStretch(true);

  TAdvListView* List = Form.List;
  List->SetHelpContext(2400);
  TListColumns& Columns = List->GetColumns();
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

  SetBinaryProperty(Form.Images, "Bitmap", LoadWarningsImageListData());
}

void TLoadWarningsFormLoader::SetReferences(TLoadWarningsForm& Form) {
  Form.List->SetStateImages(Form.Images);
  Form.SetActiveControl(Form.OkButton);
}
