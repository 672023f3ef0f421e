/*
 * Tells the form loader how to build the templates dialog. The constructor ties each component
 * name and class to the form field that receives it, and SetProperties then sets colours, tab
 * orders, help contexts, list columns and event handlers through those fields, so they must be
 * filled before it runs. The handlers are methods of the form itself, which holds the dialog's
 * behaviour; nothing here fills the list or the memo.
 */
#include "port/FormTemplatesDefinition.h"

#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/vcl/ExtCtrls.h"

TTemplatesFormLoader::TTemplatesFormLoader() : TFormDefinition<TTemplatesForm>("FormTemplates") {
  using F = TTemplatesForm;
  AddComponent("Splitter", "TSplitter", &F::Splitter, true);
  AddComponent("TopPanel", "TAdvPanel", &F::TopPanel, true);
  AddComponent("OkButton", "TAdvButton", &F::OkButton, true);
  AddComponent("CancelButton", "TAdvButton", &F::CancelButton, true);
  AddComponent("List", "TListView", &F::List, true);
  AddComponent("BottomPanel", "TAdvPanel", &F::BottomPanel, true);
  AddComponent("Memo", "TAdvMemo", &F::Memo, true);
}

void TTemplatesFormLoader::SetProperties(TTemplatesForm& Form) {
  using F = TTemplatesForm;
  // Before any other form setting.
  Form.SetActiveControl(Form.List);
  Form.SetColor(clBtnFace);
  // The default character set needs no setting: fonts are chosen by name.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);

  Form.Splitter->SetCursor(crVSplit);
  Form.Splitter->SetAlign(alBottom);
  Form.Splitter->SetResizeStyle(rsUpdate);
  // Moving the splitter changes the panels but not the form's size, so FormResize is hooked here
  // as well as on the form's own OnResize.
  Form.Splitter->OnMoved = TNotifyEvent(&Form, &F::FormResize);

  Form.TopPanel->SetAlign(alClient);
  Form.TopPanel->SetBevelOuter(bvNone);
  // Tab orders count within one parent: the two panels take 0 and 1 on the form, while the buttons
  // and the list take 0, 1 and 2 inside this one.
  Form.TopPanel->SetTabOrder(0);
  Form.TopPanel->SetOpenGL(false);

  Form.OkButton->SetHelpContext(3502);
  Form.OkButton->SetDefault(true);
  Form.OkButton->SetModalResult(mrOk);
  Form.OkButton->SetTabOrder(0);

  Form.CancelButton->SetHelpContext(3503);
  Form.CancelButton->SetCancel(true);
  Form.CancelButton->SetModalResult(mrCancel);
  Form.CancelButton->SetTabOrder(1);

  TListView* List = Form.List;
  List->SetHelpContext(3500);
  TListColumns& Columns = List->GetColumns();
  // Each way out must end this update, or the list would go on holding back its redraws; hence the
  // catch that ends it and passes the exception on.
  Columns.BeginUpdate();
  try {
    Columns.Clear();
    Columns.Add()->SetCaption("Pattern");
    TListColumn* Description = Columns.Add();
    Description->SetCaption("Description");
    Description->SetAutoSize(true);
  } catch (...) {
    Columns.EndUpdate();
    throw;
  }
  Columns.EndUpdate();
  List->SetReadOnly(true);
  List->SetRowSelect(true);
  List->SetTabOrder(2);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(&Form, &F::ListChange);
  List->OnColumnClick = TLVColumnClickEvent(&Form, &F::ListColumnClick);
  List->OnCompare = TLVCompareEvent(&Form, &F::ListCompare);
  List->OnDblClick = TNotifyEvent(&Form, &F::ListDblClick);

  Form.BottomPanel->SetAlign(alBottom);
  Form.BottomPanel->SetBevelOuter(bvNone);
  Form.BottomPanel->SetTabOrder(1);
  Form.BottomPanel->SetOpenGL(false);

  TAdvMemo* Memo = Form.Memo;
  Memo->SetHelpContext(3501);
  Memo->SetColor(clBtnFace);
  Memo->SetDoubleBuffered(true);
  Memo->SetParentDoubleBuffered(false);
  // The ANSI character set needs no setting: fonts are chosen by name.
  Memo->GetFont().SetColor(clWindowText);
  // 13 pixels high at 96 pixels an inch: 10 points.
  Memo->GetFont().SetSize(10);
  Memo->GetFont().SetName("Courier New");
  Memo->GetFont().SetStyle(0);
  Memo->SetParentFont(false);
  Memo->SetReadOnly(true);
  Memo->SetScrollBars(ssBoth);
  Memo->SetTabOrder(0);
  // Long template lines stay whole and are reached with the horizontal scroll bar.
  Memo->SetWordWrap(false);
  Memo->SetDefaultColor(false);
}
