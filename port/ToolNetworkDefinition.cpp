/*
 * Defines how the Network tool window is put together. The list's menu is described by one table
 * that is read twice: the constructor registers the items from it, and SetProperties sets them up
 * and adds them to the menu. Buttons, menu items and the list's double click share the form's
 * handlers. SetReferences comes down to two kinds of link: images, which need the main window, and
 * the list's menu, which does not.
 */
#include "port/ToolNetworkDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/EditListBox.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/OrvaneUtils.h"
#include "port/ToolButtonRows.h"
#include "ui/FormMain.h"

namespace {

// One item of the list's menu, in menu order: caption, image (-1 none),
// shortcut (0 none), handler (nullptr for a separator). No item has a hint.
struct TNetworkToolItem {
  // The name under which the constructor registers the item; SetProperties uses the other fields.
  const char* Name;
  TMenuItem* TNetworkToolForm::*Field;
  const char* Caption;
  int32_t ImageIndex;
  TShortCut ShortCut;
  void (TNetworkToolForm::*OnClick)(TObject*);
};

// A new row is enough to have an item registered, set up and placed in the menu, provided the form
// has the member and the handler. The row's position decides its place in the menu.
const TNetworkToolItem NetworkToolItems[] = {
    {"ActiveItem", &TNetworkToolForm::ActiveItem, "A&ctive", NetworkImageDisabled, 0, &TNetworkToolForm::ActiveItemClick},
    {"N1", &TNetworkToolForm::N1, "-", -1, 0, nullptr},
    {"AddItem", &TNetworkToolForm::AddItem, "&Add...", 80, 0, &TNetworkToolForm::AddItemClick},
    {"DeleteItem", &TNetworkToolForm::DeleteItem, "&Delete", 81, 0, &TNetworkToolForm::DeleteItemClick},
    {"N3", &TNetworkToolForm::N3, "-", -1, 0, nullptr},
    {"MoveUpItem", &TNetworkToolForm::MoveUpItem, "Move &Up", -1, 0, &TNetworkToolForm::MoveUpItemClick},
    {"MoveDownItem", &TNetworkToolForm::MoveDownItem, "&Move Down", -1, 0, &TNetworkToolForm::MoveDownItemClick},
    {"N2", &TNetworkToolForm::N2, "-", -1, 0, nullptr},
    {"EditItem", &TNetworkToolForm::EditItem, "&Edit...", -1, 0, &TNetworkToolForm::EditItemClick},
    // F2, the class library's shortcut of the bare key.
    {"RenameItem", &TNetworkToolForm::RenameItem, "&Rename", -1, 113, &TNetworkToolForm::RenameItemClick},
};

}  // namespace

TNetworkToolFormLoader::TNetworkToolFormLoader() : TFormDefinition("ToolNetwork") {
  using F = TNetworkToolForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("ErrorValue", "TAdvLabel", &F::ErrorValue, true);
  AddComponent("ErrorLabel", "TAdvLabel", &F::ErrorLabel, true);
  AddComponent("AddButton", "TAdvSpeedButton", &F::AddButton, true);
  AddComponent("DeleteButton", "TAdvSpeedButton", &F::DeleteButton, true);
  AddComponent("StatusLabel", "TAdvLabel", &F::StatusLabel, true);
  AddComponent("TimeLabel", "TAdvLabel", &F::TimeLabel, true);
  AddComponent("PixelsLabel", "TAdvLabel", &F::PixelsLabel, true);
  AddComponent("StatusValue", "TAdvLabel", &F::StatusValue, true);
  AddComponent("TimeValue", "TAdvLabel", &F::TimeValue, true);
  AddComponent("PixelsValue", "TAdvLabel", &F::PixelsValue, true);
  AddComponent("List", "TEditListBox", &F::List, true);
  AddComponent("Timer", "TTimer", &F::Timer, false);
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
  // Registers the ten menu items as made in code, separators included, since they too are form
  // members.
  for (const TNetworkToolItem& Row : NetworkToolItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
}

void TNetworkToolFormLoader::SetProperties(TNetworkToolForm& Form) {
  using F = TNetworkToolForm;
  SetToolFormPreamble(Form, {});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  Form.ErrorValue->SetHelpContext(1506);
  Form.ErrorValue->SetClipStyle(csPathEllipsis);

  // The same handlers as the Add and Delete menu items, so both ways run the same code.
  static const TToolButtonRow<F> Buttons[] = {
      {&F::AddButton, "Add Connection|", 1501, 80, &F::AddItemClick},
      {&F::DeleteButton, "Delete Connection|", 1502, 81, &F::DeleteItemClick},
  };
  SetToolButtons(Form, Buttons);
  // The button is also a drop target. A drop is delivered only if the drag-over handler accepts
  // it, so the two events belong together.
  Form.DeleteButton->OnDragDrop = TDragDropEvent(&Form, &F::DeleteButtonDragDrop);
  Form.DeleteButton->OnDragOver = TDragOverEvent(&Form, &F::DeleteButtonDragOver);

  Form.StatusValue->SetHelpContext(1503);
  Form.TimeValue->SetHelpContext(1504);
  Form.PixelsValue->SetHelpContext(1505);

  TEditListBox* List = Form.List;
  List->SetHelpContext(1500);
  // The form library's fixed owner-draw style gives every row the same height.
  List->SetStyle(lbOwnerDrawFixed);
  List->SetTabOrder(0);
  // One button for each row; its state is read and changed through OnButtonGet and OnButtonSet
  // below.
  List->SetButtonCount(1);
  List->SetGutter(25);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(&Form, &F::ListClick);
  List->OnDblClick = TNotifyEvent(&Form, &F::EditItemClick);
  // The list can be both the source and the target of a drag: OnStartDrag begins it, and these two
  // take it when it ends over the list.
  List->OnDragDrop = TDragDropEvent(&Form, &F::ListDragDrop);
  List->OnDragOver = TDragOverEvent(&Form, &F::ListDragOver);
  List->OnStartDrag = TStartDragEvent(&Form, &F::ListStartDrag);
  List->OnButtonGet = TEditListButtonGetEvent(&Form, &F::ListButtonGet);
  List->OnButtonSet = TEditListButtonSetEvent(&Form, &F::ListButtonSet);
  List->OnEdited = TEditListEditedEvent(&Form, &F::ListEdited);

  // Starts stopped; once enabled it ticks every 2.5 seconds.
  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(2500);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));

  for (const TNetworkToolItem& Row : NetworkToolItems) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    // The skipped values leave the defaults alone. RenameItem has image -1 and shortcut 113, so it
    // gets a shortcut but no image; N1 gets only its caption.
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    // Adding inside the loop is what makes the menu follow the table's order.
    Form.PopupMenu->GetItems()->Add(Item);
  }
}

void TNetworkToolFormLoader::SetReferences(TNetworkToolForm& Form) {
  // The main window is made first; without one (a window made alone) the
  // buttons, the list and the menu have no images.
  if (TMainForm* Main = GetMainForm()) {
    // The image indexes set earlier, such as 80 for AddButton and AddItem alike, count into this
    // one shared list.
    Form.AddButton->SetImages(Main->MenuImages);
    Form.DeleteButton->SetImages(Main->MenuImages);
    Form.List->SetImages(Main->MenuImages);
    Form.PopupMenu->SetImages(Main->MenuImages);
  }
  // Kept outside the test, so the list has its menu even when there is no main window.
  Form.List->SetPopupMenu(Form.PopupMenu);
}
