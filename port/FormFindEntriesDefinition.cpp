/*
 * Sets up the entry search dialog: its two input panels, status bar, hit list and list images. The
 * constructor registers the components, and SetProperties configures them, using small tables
 * where several controls need the same calls. It also fills the image list, which SetReferences
 * then attaches to the hit list. Searching, sorting and closing are left to the form's own
 * methods, which are only bound to events here.
 */
#include "port/FormFindEntriesDefinition.h"

#include <cstdlib>

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/StdCtrls.h"
#include "port/CommandPictures.h"
#include "port/OrvaneUtils.h"

// Images is the one component registered with false, since it is made in code and is not a view of
// the interface file. SetProperties fills it later.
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
  // The two panels differ only in their tab order, set below: criteria 0, location 1, and the hit
  // list 2 further down. Tab therefore reaches the criteria before the location.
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
    // A pointer to a member names a field without naming a form, so the static table can be built
    // once and applied to whichever form is passed in.
    TAdvEdit* F::*Field;
    int32_t HelpContext;
    int32_t TabOrder;
  };
  // Tab orders count within a panel, so the rows form two series. The criteria inputs take 3 to 8,
  // after that panel's buttons at 0 to 2. In the location panel FilesInput has 0, TypeInput 1,
  // LocationInput 2, BrowseButton 3 and SubFoldersCheck 4. Help context 2207, missing between the
  // last two rows, belongs to TypeInput.
  static const TEditRow Edits[] = {
      {&F::TitleInput, 2200, 3},        {&F::CommentsInput, 2201, 4},    {&F::IdentifierInput, 2202, 5},
      {&F::AuthorInput, 2203, 6},       {&F::FormulaEntryInput, 2204, 7}, {&F::FormulaFileInput, 2205, 8},
      {&F::FilesInput, 2206, 0},        {&F::LocationInput, 2208, 2},
  };
  // The parentheses in the loop are needed because -> binds tighter than .* does. For the first
  // row the expression yields Form.TitleInput, which gets help context 2200 and tab order 3.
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
    // The field type admits TAdvButton members only; BrowseButton is a plain TButton and is
    // therefore set up on its own above.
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
    // Binds the row's method to this form, so a new button needs a handler taking a TObject* and
    // one more row.
    Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
  // Return finds, Escape closes; neither carries a modal result.
  Form.FindNowButton->SetDefault(true);
  Form.CloseButton->SetCancel(true);

  TStatusPanels& Panels = Form.StatusBar->GetPanels();
  // Every BeginUpdate needs its EndUpdate, or the panels would stay in the updating state. The
  // catch block ends the update and rethrows when Clear or Add fails; the call after it serves the
  // normal path, so just one of the two runs.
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
  // The order fixes the column numbers: Title is 0, Identifier 1 and Comments 2. In a VCL list
  // view column 0 shows the item's caption and column 1 its first subitem, so code that fills or
  // compares rows must follow the same order.
  SetListColumns(Columns, {"Title", "Identifier", "Comments"});
  List->SetReadOnly(true);
  List->SetRowSelect(true);
  List->SetTabOrder(2);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(&Form, &F::ListChange);
  List->OnColumnClick = TLVColumnClickEvent(&Form, &F::ListColumnClick);
  List->OnCompare = TLVCompareEvent(&Form, &F::ListCompare);
  List->OnDblClick = TNotifyEvent(&Form, &F::ListDblClick);

  // The pictures are loaded before SetReferences hands the list to the hit list; plFindEntries
  // selects which set is loaded.
  LoadCommandImageList(Form.Images, plFindEntries, 16, 9, 32);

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

// The small images are the ones a VCL list view draws in report style, the style SetProperties
// chooses.
void TFindEntriesFormLoader::SetReferences(TFindEntriesForm& Form) { Form.List->SetSmallImages(Form.Images); }
