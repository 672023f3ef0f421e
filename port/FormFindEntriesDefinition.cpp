#include "port/FormFindEntriesDefinition.h"

#include <cstdlib>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"

namespace {

constexpr uint32_t FindEntriesRgb(uint32_t R, uint32_t G, uint32_t B) {
  return 0xFF000000u | (B << 16) | (G << 8) | R;
}

void FindEntriesPixel(TBitmap& Picture, int32_t Cell, int32_t X, int32_t Y, uint32_t Colour) {
  if (X < 0 || X > 15 || Y < 0 || Y > 15) return;
  Picture.GetScanLine((Cell / 4) * 16 + Y)[(Cell % 4) * 16 + X] = Colour;
}

// A page from (X0, Y0) to (X1, Y1): white with a grey border.
void FindEntriesPage(TBitmap& Picture, int32_t Cell, int32_t X0, int32_t Y0, int32_t X1, int32_t Y1) {
  for (int32_t Y = Y0; Y <= Y1; ++Y)
    for (int32_t X = X0; X <= X1; ++X) {
      const bool Border = X == X0 || X == X1 || Y == Y0 || Y == Y1;
      const uint32_t Colour = Border ? FindEntriesRgb(0x70, 0x70, 0x70) : FindEntriesRgb(0xFF, 0xFF, 0xFF);
      FindEntriesPixel(Picture, Cell, X, Y, Colour);
    }
}

// A sigma sign in the page's middle.
void FindEntriesSigma(TBitmap& Picture, int32_t Cell, uint32_t Colour) {
  for (int32_t X = 5; X <= 10; ++X) {
    FindEntriesPixel(Picture, Cell, X, 4, Colour);
    FindEntriesPixel(Picture, Cell, X, 11, Colour);
  }
  for (int32_t I = 0; I < 3; ++I) {
    FindEntriesPixel(Picture, Cell, 5 + I, 5 + I, Colour);
    FindEntriesPixel(Picture, Cell, 5 + I, 10 - I, Colour);
  }
}

// A five-pointed star of radius R around (Cx, Cy), filled.
void FindEntriesStar(TBitmap& Picture, int32_t Cell, double Cx, double Cy, double R, uint32_t Colour) {
  for (int32_t Y = 0; Y < 16; ++Y)
    for (int32_t X = 0; X < 16; ++X) {
      const double Dx = X + 0.5 - Cx, Dy = Y + 0.5 - Cy;
      // A diamond and a wide bar make a rough star at this size.
      const bool Diamond = std::abs(Dx) + std::abs(Dy) <= R;
      const bool Bar = std::abs(Dy + R * 0.15) <= R * 0.22 && std::abs(Dx) <= R;
      if (Diamond || Bar) FindEntriesPixel(Picture, Cell, X, Y, Colour);
    }
}

}  // namespace

std::string FindEntriesImageListData() {
  TBitmap Picture;
  Picture.SetPixelFormat(pf32bit);
  Picture.SetSize(4 * 16, 3 * 16);
  for (int32_t Y = 0; Y < 48; ++Y) {
    uint32_t* Row = Picture.GetScanLine(Y);
    for (int32_t X = 0; X < 64; ++X) Row[X] = 0;
  }
  // 0: a stack of documents (parameter files).
  FindEntriesPage(Picture, 0, 5, 0, 14, 11);
  FindEntriesPage(Picture, 0, 3, 2, 12, 13);
  FindEntriesPage(Picture, 0, 1, 4, 10, 15);
  // 1: a document with a colour gradient (gradients).
  FindEntriesPage(Picture, 1, 2, 0, 13, 15);
  for (int32_t X = 4; X <= 11; ++X)
    for (int32_t Y = 3; Y <= 12; ++Y)
      FindEntriesPixel(Picture, 1, X, Y, FindEntriesRgb(0x20 + 28 * (X - 4), 0x40, 0xE0 - 28 * (X - 4)));
  // 2: a document with a yellow circle, a red triangle and a blue square
  // (transformations).
  FindEntriesPage(Picture, 2, 2, 0, 13, 15);
  for (int32_t Y = 2; Y <= 6; ++Y)
    for (int32_t X = 4; X <= 8; ++X)
      if ((X - 6) * (X - 6) + (Y - 4) * (Y - 4) <= 5)
        FindEntriesPixel(Picture, 2, X, Y, FindEntriesRgb(0xF0, 0xD0, 0x10));
  for (int32_t Y = 8; Y <= 12; ++Y)
    for (int32_t X = 6 - (Y - 8); X <= 6 + (Y - 8); ++X)
      FindEntriesPixel(Picture, 2, X - 1, Y, FindEntriesRgb(0xD0, 0x20, 0x20));
  for (int32_t Y = 7; Y <= 11; ++Y)
    for (int32_t X = 8; X <= 11; ++X) FindEntriesPixel(Picture, 2, X, Y, FindEntriesRgb(0x20, 0x50, 0xE0));
  // 3: a document with a sigma sign (formulas).
  FindEntriesPage(Picture, 3, 2, 0, 13, 15);
  FindEntriesSigma(Picture, 3, FindEntriesRgb(0x10, 0x10, 0x10));
  // 4: a sigma over an orange gradient (colorings).
  FindEntriesPage(Picture, 4, 2, 0, 13, 15);
  for (int32_t Y = 2; Y <= 13; ++Y)
    for (int32_t X = 4; X <= 11; ++X)
      FindEntriesPixel(Picture, 4, X, Y, FindEntriesRgb(0xFF, 0x70 + 10 * (Y - 2), 0x10));
  FindEntriesSigma(Picture, 4, FindEntriesRgb(0x10, 0x10, 0x10));
  // 5: a document with a star (classes).
  FindEntriesPage(Picture, 5, 2, 0, 13, 15);
  FindEntriesStar(Picture, 5, 8, 8, 4.5, FindEntriesRgb(0x30, 0x30, 0xC0));
  // 6: a gold star (recommended), in the lower left corner as an overlay.
  FindEntriesStar(Picture, 6, 4.5, 11.5, 4.5, FindEntriesRgb(0xF0, 0xB4, 0x10));
  // 7: a checkered corner (not recommended).
  for (int32_t Y = 9; Y < 16; ++Y)
    for (int32_t X = 0; X <= Y - 9; ++X)
      FindEntriesPixel(Picture, 7, X, Y, (X + Y) % 2 == 0 ? FindEntriesRgb(0, 0, 0) : FindEntriesRgb(0xFF, 0xFF, 0xFF));
  Picture.Changed();
  return ImageListStreamData(Picture, 8, 16, 9, 32);
}

TFindEntriesFormLoader::TFindEntriesFormLoader() : TFormDefinition<TFindEntriesForm>("FormFindEntries") {
  using F = TFindEntriesForm;
  AddComponent("LocationPanel", "TAdvPanel", &F::LocationPanel, true);
  AddComponent("LocationLabel", "TAdvLabel", &F::LocationLabel, true);
  AddComponent("FilesLabel", "TAdvLabel", &F::FilesLabel, true);
  AddComponent("TypeLabel", "TAdvLabel", &F::TypeLabel, true);
  AddComponent("LocationInput", "TAdvEdit", &F::LocationInput, true);
  AddComponent("SubFoldersCheck", "TAdvCheckBox", &F::SubFoldersCheck, true);
  AddComponent("BrowseButton", "TButton", &F::BrowseButton, true);
  AddComponent("FilesInput", "TAdvEdit", &F::FilesInput, true);
  AddComponent("TypeInput", "TAdvComboBox", &F::TypeInput, true);
  AddComponent("CriteriaPanel", "TAdvPanel", &F::CriteriaPanel, true);
  AddComponent("TitleLabel", "TAdvLabel", &F::TitleLabel, true);
  AddComponent("CommentsLabel", "TAdvLabel", &F::CommentsLabel, true);
  AddComponent("IdentifierLabel", "TAdvLabel", &F::IdentifierLabel, true);
  AddComponent("AuthorLabel", "TAdvLabel", &F::AuthorLabel, true);
  AddComponent("FormulaEntryLabel", "TAdvLabel", &F::FormulaEntryLabel, true);
  AddComponent("FormulaFileLabel", "TAdvLabel", &F::FormulaFileLabel, true);
  AddComponent("TitleInput", "TAdvEdit", &F::TitleInput, true);
  AddComponent("CommentsInput", "TAdvEdit", &F::CommentsInput, true);
  AddComponent("IdentifierInput", "TAdvEdit", &F::IdentifierInput, true);
  AddComponent("FindNowButton", "TAdvButton", &F::FindNowButton, true);
  AddComponent("StopButton", "TAdvButton", &F::StopButton, true);
  AddComponent("CloseButton", "TAdvButton", &F::CloseButton, true);
  AddComponent("AuthorInput", "TAdvEdit", &F::AuthorInput, true);
  AddComponent("FormulaEntryInput", "TAdvEdit", &F::FormulaEntryInput, true);
  AddComponent("FormulaFileInput", "TAdvEdit", &F::FormulaFileInput, true);
  AddComponent("StatusBar", "TAdvStatusBar", &F::StatusBar, true);
  AddComponent("List", "TAdvListView", &F::List, true);
  AddComponent("Images", "TAdvImageList", &F::Images, false);
}

void TFindEntriesFormLoader::SetProperties(TFindEntriesForm& Form) {
  using F = TFindEntriesForm;
  for (TAdvPanel* Panel : {Form.LocationPanel, Form.CriteriaPanel}) {
    Panel->SetAlign(alTop);
    Panel->SetBevelOuter(bvNone);
    Panel->SetOpenGL(false);
  }
  Form.LocationPanel->SetTabOrder(1);
  Form.CriteriaPanel->SetTabOrder(0);
  Form.LocationLabel->SetFocusControl(Form.LocationInput);
  Form.FilesLabel->SetFocusControl(Form.FilesInput);
  Form.TypeLabel->SetFocusControl(Form.TypeInput);
  Form.TitleLabel->SetFocusControl(Form.TitleInput);
  Form.CommentsLabel->SetFocusControl(Form.CommentsInput);
  Form.IdentifierLabel->SetFocusControl(Form.IdentifierInput);
  Form.AuthorLabel->SetFocusControl(Form.AuthorInput);
  Form.FormulaEntryLabel->SetFocusControl(Form.FormulaEntryInput);
  // FormulaFileLabel leads to no input.

  // The criteria inputs' help contexts in the order title, comments,
  // identifier, author, formula entry, formula file, then the location's.
  struct TEditRow {
    TAdvEdit* F::*Field;
    int32_t HelpContext;
    int32_t TabOrder;
  };
  static const TEditRow Edits[] = {
      {&F::TitleInput, 2200, 3},        {&F::CommentsInput, 2201, 4},    {&F::IdentifierInput, 2202, 5},
      {&F::AuthorInput, 2203, 6},       {&F::FormulaEntryInput, 2204, 7}, {&F::FormulaFileInput, 2205, 8},
      {&F::FilesInput, 2206, 0},        {&F::LocationInput, 2208, 2},
  };
  for (const TEditRow& Row : Edits) {
    (Form.*Row.Field)->SetHelpContext(Row.HelpContext);
    (Form.*Row.Field)->SetTabOrder(Row.TabOrder);
  }
  Form.SubFoldersCheck->SetHelpContext(2209);
  Form.SubFoldersCheck->SetChecked(true);
  Form.SubFoldersCheck->SetTabOrder(4);
  Form.BrowseButton->SetHelpContext(2213);
  Form.BrowseButton->SetTabOrder(3);
  Form.BrowseButton->OnClick = TNotifyEvent(&Form, &F::BrowseButtonClick);
  TAdvComboBox* Type = Form.TypeInput;
  Type->SetHelpContext(2207);
  Type->SetAutoComplete(false);
  Type->SetStyle(csDropDownList);
  Type->SetTabOrder(1);
  Type->SetDropDownOwnerDraw(false);
  Type->OnClick = TNotifyEvent(&Form, &F::TypeInputClick);

  struct TButtonRow {
    TAdvButton* F::*Field;
    int32_t HelpContext;
    int32_t TabOrder;
    void (F::*OnClick)(TObject*);
  };
  static const TButtonRow Buttons[] = {
      {&F::FindNowButton, 2210, 0, &F::FindNowButtonClick},
      {&F::StopButton, 2211, 1, &F::StopButtonClick},
      {&F::CloseButton, 2212, 2, &F::CloseButtonClick},
  };
  for (const TButtonRow& Row : Buttons) {
    TAdvButton* Button = Form.*Row.Field;
    Button->SetHelpContext(Row.HelpContext);
    Button->SetTabOrder(Row.TabOrder);
    Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
  // Return finds, Escape closes; neither carries a modal result.
  Form.FindNowButton->SetDefault(true);
  Form.CloseButton->SetCancel(true);

  TStatusPanels& Panels = Form.StatusBar->GetPanels();
  Panels.BeginUpdate();
  try {
    Panels.Clear();
    Panels.Add()->SetWidth(180);
    Panels.Add()->SetWidth(50);
  } catch (...) {
    Panels.EndUpdate();
    throw;
  }
  Panels.EndUpdate();

  TAdvListView* List = Form.List;
  List->SetHelpContext(2214);
  List->SetAlign(alClient);
  TListColumns& Columns = List->GetColumns();
  SetListColumns(Columns, {"Title", "Identifier", "Comments"});
  List->SetReadOnly(true);
  List->SetRowSelect(true);
  List->SetTabOrder(2);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(&Form, &F::ListChange);
  List->OnColumnClick = TLVColumnClickEvent(&Form, &F::ListColumnClick);
  List->OnCompare = TLVCompareEvent(&Form, &F::ListCompare);
  List->OnDblClick = TNotifyEvent(&Form, &F::ListDblClick);

  SetBinaryProperty(Form.Images, "Bitmap", FindEntriesImageListData());

  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetFormStyle(fsStayOnTop);
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);
}

void TFindEntriesFormLoader::SetReferences(TFindEntriesForm& Form) { Form.List->SetSmallImages(Form.Images); }
