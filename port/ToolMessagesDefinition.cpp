/*
 * Defines how the Messages tool window is put together. The constructor pairs component names with
 * form members, and the two overrides then work through those members: SetProperties sets plain
 * values and events, SetReferences links components to each other and to the main window's images.
 * The buttons, the menu items and the list's double click share handlers, so each command behaves
 * the same however it is started.
 */
#include "port/ToolMessagesDefinition.h"

#include <cstdlib>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "platform/graphics/Graphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/CommandPictures.h"
#include "port/OrvaneUtils.h"
#include "port/ToolButtonRows.h"
#include "ui/FormMain.h"

// The last argument is true for a control from the interface file and false for a component made
// in code. SetProperties uses each member listed here, so the two must change together.
TMessagesToolFormLoader::TMessagesToolFormLoader() : TFormDefinition<TMessagesToolForm>("ToolMessages") {
  using F = TMessagesToolForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("TraceButton", "TAdvSpeedButton", &F::TraceButton, true);
  AddComponent("HelpButton", "TAdvSpeedButton", &F::HelpButton, true);
  AddComponent("ClearButton", "TAdvSpeedButton", &F::ClearButton, true);
  AddComponent("List", "TAdvListView", &F::List, true);
  AddComponent("Images", "TAdvImageList", &F::Images, false);
  AddComponent("Timer", "TTimer", &F::Timer, false);
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
  AddComponent("TraceItem", "TMenuItem", &F::TraceItem, false);
  AddComponent("HelpItem", "TMenuItem", &F::HelpItem, false);
  AddComponent("N1", "TMenuItem", &F::N1, false);
  AddComponent("CopyItem", "TMenuItem", &F::CopyItem, false);
  AddComponent("N2", "TMenuItem", &F::N2, false);
  AddComponent("ClearItem", "TMenuItem", &F::ClearItem, false);
}

void TMessagesToolFormLoader::SetProperties(TMessagesToolForm& Form) {
  using F = TMessagesToolForm;
  SetToolFormPreamble(Form, {});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  // In a hint, the text before the bar is the short pop-up hint and the text after it, empty here,
  // is the long one.
  static const TToolButtonRow<F> Buttons[] = {
      {&F::TraceButton, "Go to Source|", 1301, 66, &F::TraceItemClick},
      {&F::HelpButton, "Help on Error|", 1302, 34, &F::HelpItemClick},
      {&F::ClearButton, "Clear Run-Time Messages|", 1303, 65, &F::ClearItemClick},
  };
  SetToolButtons(Form, Buttons);

  TAdvListView* List = Form.List;
  List->SetHelpContext(1300);
  List->SetBiDiMode(bdLeftToRight);
  List->SetParentBiDiMode(false);
  TListColumns& Columns = List->GetColumns();
  // Report view shows items through columns, so one column without a caption is added and the
  // header row is hidden.
  SetListColumns(Columns, {""});
  List->SetHideSelection(false);
  List->SetReadOnly(true);
  List->SetShowColumnHeaders(false);
  List->SetTabOrder(0);
  List->SetViewStyle(vsReport);
  List->OnChange = TLVChangeEvent(&Form, &F::ListChange);
  List->OnDblClick = TNotifyEvent(&Form, &F::TraceItemClick);

  LoadCommandImageList(Form.Images, plMessages, 16, 9, 4);

  // Starts stopped; once enabled it ticks every 250 ms, four times a second.
  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(250);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));

  struct TItemRow {
    TMenuItem* F::*Field;
    const char* Caption;
    const char* Hint;
    int32_t ImageIndex;
    void (F::*OnClick)(TObject*);
  };
  // Table order is menu order. The fields are pointers to members, so the static table is not tied
  // to one form.
  static const TItemRow Items[] = {
      {&F::TraceItem, "&Go to Source",
       "Opens the formula in the formula editor at the location of the selected error message.", 66,
       &F::TraceItemClick},
      {&F::HelpItem, "&Help on Error", "Shows help on the selected error message.", 34, &F::HelpItemClick},
      {&F::N1, "-", nullptr, -1, nullptr},
      {&F::CopyItem, "&Copy Run-Time Messages", "Copies all run-time messages to the Clipboard.", 9,
       &F::CopyItemClick},
      {&F::N2, "-", nullptr, -1, nullptr},
      {&F::ClearItem, "&Clear Run-Time Messages", "Removes all run-time messages from the list.", 65,
       &F::ClearItemClick},
  };
  for (const TItemRow& Row : Items) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    // Zero is a valid image index, so only negative values are skipped: N1 with -1 keeps its
    // default, CopyItem gets image 9.
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    Form.PopupMenu->GetItems()->Add(Item);
  }
}

void TMessagesToolFormLoader::SetReferences(TMessagesToolForm& Form) {
  // These two links need no main window, so they stay outside the test below.
  Form.List->SetPopupMenu(Form.PopupMenu);
  Form.List->SetStateImages(Form.Images);
  // The main window is made first; without one (a window made alone) the
  // buttons and the menu have no images.
  if (TMainForm* Main = GetMainForm()) {
    for (TAdvSpeedButton* Button : {Form.TraceButton, Form.HelpButton, Form.ClearButton})
      Button->SetImages(Main->MenuImages);
    Form.PopupMenu->SetImages(Main->MenuImages);
  }
}
