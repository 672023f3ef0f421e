/*
 * Defines the render queue window in stages that depend on each other. The constructor registers
 * the components under their names and ties each to a form field; SetProperties then uses those
 * fields without null checks, so the components must exist by the time it runs. SetReferences adds
 * what comes from elsewhere: the main window's images and the links from controls to menus. The
 * RenderToolItems table serves both the constructor and SetProperties, which keeps registration
 * and menu building in step.
 */
#include "port/ToolRenderDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/EditListBox.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/OrvaneUtils.h"
#include "port/ToolButtonRows.h"
#include "ui/FormMain.h"

namespace {

using F = TRenderToolForm;

// The menu items of both menus, in creation order. Parent: the item whose
// submenu holds the row (nullptr: the menu of the Menu column).
struct TRenderToolItem {
  const char* Name;
  // A pointer to a member, not to an item: the table is shared by all instances and is applied to
  // one window with Form.*Row.Field.
  TMenuItem* F::*Field;
  // Read only when Parent is null. For the rows under AddItem it merely records which menu they
  // end up in.
  TPopupMenu* F::*Menu;
  TMenuItem* F::*Parent;
  const char* Caption;
  const char* Hint;
  // A negative value means no image; SetProperties then leaves the item's image index as it was.
  int32_t ImageIndex;
  // Null for the separators and for AddItem, which only opens its submenu.
  void (F::*OnClick)(TObject*);
};

// Row order is display order within a parent, because SetProperties appends each item as it meets
// it. Commands found in both menus have one row per menu and share the handler: ListAddFractalItem
// and AddFractalItem both run AddFractalItemClick. A changed image or hint therefore has to be
// made in both rows.
const TRenderToolItem RenderToolItems[] = {
    {"PauseItem", &F::PauseItem, &F::ListMenu, nullptr, "&Pause", "Pauses the selected render job.", 72,
     &F::PauseItemClick},
    {"StartItem", &F::StartItem, &F::ListMenu, nullptr, "&Start", "Starts or resumes the selected render job.", 71,
     &F::StartItemClick},
    {"N2", &F::N2, &F::ListMenu, nullptr, "-", nullptr, -1, nullptr},
    {"AddItem", &F::AddItem, &F::ListMenu, nullptr, "&Add", "Adds a new job.", 69, nullptr},
    {"ListAddParametersItem", &F::ListAddParametersItem, &F::ListMenu, &F::AddItem, "Parameter &Set...",
     "Adds a parameter set to the queue of render jobs.", 37, &F::AddParametersItemClick},
    {"ListAddFractalItem", &F::ListAddFractalItem, &F::ListMenu, &F::AddItem, "&Fractal...",
     "Adds a fractal file (*.kxr) to the queue of render jobs.", -1, &F::AddFractalItemClick},
    {"N3", &F::N3, &F::ListMenu, &F::AddItem, "-", nullptr, -1, nullptr},
    {"ListAddParameterFileItem", &F::ListAddParameterFileItem, &F::ListMenu, &F::AddItem, "&Parameter File...",
     "Adds a parameter file (*.kpr) to the queue of render jobs.", 38, &F::AddParameterFileItemClick},
    {"N4", &F::N4, &F::ListMenu, &F::AddItem, "-", nullptr, -1, nullptr},
    {"RestoreItem", &F::RestoreItem, &F::ListMenu, &F::AddItem, "&Restore Job...",
     "Restores a previously backed up render job.", -1, &F::RestoreItemClick},
    {"DeleteItem", &F::DeleteItem, &F::ListMenu, nullptr, "&Delete", "Deletes the selected job.", 70,
     &F::DeleteItemClick},
    {"MoveUpItem", &F::MoveUpItem, &F::ListMenu, nullptr, "Move &Up",
     "Moves the selected job up, so it will be rendered sooner.", -1, &F::MoveUpItemClick},
    {"MoveDownItem", &F::MoveDownItem, &F::ListMenu, nullptr, "Move D&own",
     "Moves the selected job down, so it will be rendered later.", -1, &F::MoveDownItemClick},
    {"N6", &F::N6, &F::ListMenu, nullptr, "-", nullptr, -1, nullptr},
    {"BackupItem", &F::BackupItem, &F::ListMenu, nullptr, "&Backup Job...",
     "Creates a backup copy of the selected job.", -1, &F::BackupItemClick},
    {"AddParametersItem", &F::AddParametersItem, &F::AddMenu, nullptr, "Add Parameter &Set...",
     "Adds a parameter set to the queue of render jobs.", 37, &F::AddParametersItemClick},
    {"AddFractalItem", &F::AddFractalItem, &F::AddMenu, nullptr, "Add &Fractal...",
     "Adds a fractal file (*.kxr) to the queue of render jobs.", -1, &F::AddFractalItemClick},
    {"N1", &F::N1, &F::AddMenu, nullptr, "-", nullptr, -1, nullptr},
    {"AddParameterFileItem", &F::AddParameterFileItem, &F::AddMenu, nullptr, "Add &Parameter File...",
     "Adds a parameter file (*.kpr) to the queue of render jobs.", 38, &F::AddParameterFileItemClick},
    {"N5", &F::N5, &F::AddMenu, nullptr, "-", nullptr, -1, nullptr},
    {"AddRestoreItem", &F::AddRestoreItem, &F::AddMenu, nullptr, "&Restore Job...",
     "Restores a previously backed up render job.", -1, &F::RestoreItemClick},
};

}  // namespace

// The last argument splits the components in two groups: it is true for the controls placed on the
// window and false for the timer, the menus, their items and the dialogs, which are the parts made
// in code.
TRenderToolFormLoader::TRenderToolFormLoader() : TFormDefinition<TRenderToolForm>("ToolRender") {
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("StatusLabel", "TAdvLabel", &F::StatusLabel, true);
  AddComponent("ElapsedLabel", "TAdvLabel", &F::ElapsedLabel, true);
  AddComponent("RemainingLabel", "TAdvLabel", &F::RemainingLabel, true);
  AddComponent("PixelsLabel", "TAdvLabel", &F::PixelsLabel, true);
  AddComponent("SourceLabel", "TAdvLabel", &F::SourceLabel, true);
  AddComponent("DestinationLabel", "TAdvLabel", &F::DestinationLabel, true);
  AddComponent("RemainingValue", "TAdvLabel", &F::RemainingValue, true);
  AddComponent("StatusValue", "TAdvLabel", &F::StatusValue, true);
  AddComponent("ElapsedValue", "TAdvLabel", &F::ElapsedValue, true);
  AddComponent("PixelsValue", "TAdvLabel", &F::PixelsValue, true);
  AddComponent("SourceValue", "TAdvLabel", &F::SourceValue, true);
  AddComponent("DestinationValue", "TAdvLabel", &F::DestinationValue, true);
  AddComponent("PauseButton", "TAdvSpeedButton", &F::PauseButton, true);
  AddComponent("Bevel", "TBevel", &F::Bevel, true);
  AddComponent("AddButton", "TAdvSpeedButton", &F::AddButton, true);
  AddComponent("DeleteButton", "TAdvSpeedButton", &F::DeleteButton, true);
  AddComponent("StartButton", "TAdvSpeedButton", &F::StartButton, true);
  AddComponent("List", "TEditListBox", &F::List, true);
  AddComponent("ProgressBar", "TProgressBar", &F::ProgressBar, true);
  AddComponent("Timer", "TTimer", &F::Timer, false);
  AddComponent("ListMenu", "TPopupMenu", &F::ListMenu, false);
  AddComponent("AddMenu", "TPopupMenu", &F::AddMenu, false);
  // One registration per table row, so a new menu item needs a form field and a row but no further
  // line here.
  for (const TRenderToolItem& Row : RenderToolItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("OpenParameterFileDialog", "TOpenDialog", &F::OpenParameterFileDialog, false);
  AddComponent("OpenFractalDialog", "TOpenDialog", &F::OpenFractalDialog, false);
  AddComponent("OpenBackupDialog", "TOpenDialog", &F::OpenBackupDialog, false);
  AddComponent("SaveBackupDialog", "TSaveDialog", &F::SaveBackupDialog, false);
}

// Each handler is stored as a pair of the form and one of its methods, so events always reach the
// instance that is being loaded here.
void TRenderToolFormLoader::SetProperties(TRenderToolForm& Form) {
  SetToolFormPreamble(Form, {});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  // The help contexts of this window run without a gap from 1600 for the list to 1611 for the
  // destination. The calls follow the order of the components, not of the numbers, so look through
  // the whole method before giving out a new one.
  Form.RemainingValue->SetHelpContext(1608);
  Form.StatusValue->SetHelpContext(1606);
  Form.StatusValue->SetClipStyle(csEndEllipsis);
  Form.ElapsedValue->SetHelpContext(1607);
  Form.PixelsValue->SetHelpContext(1609);
  Form.SourceValue->SetHelpContext(1610);
  // Source and destination are shortened in path style, unlike the status text above, which is cut
  // at its end.
  Form.SourceValue->SetClipStyle(csPathEllipsis);
  Form.DestinationValue->SetHelpContext(1611);
  Form.DestinationValue->SetClipStyle(csPathEllipsis);

  // Each button uses the same image index as its menu command, for example 72 for both PauseButton
  // and PauseItem. The bar that ends each text follows the VCL hint form, short part before it and
  // long part after it, with the long part left empty.
  static const TToolButtonRow<F> Buttons[] = {
      {&F::PauseButton, "Pause|", 1601, 72, &F::PauseItemClick},
      {&F::AddButton, "Add...|", 1603, 69, &F::AddParametersItemClick},
      {&F::DeleteButton, "Delete|", 1604, 70, &F::DeleteItemClick},
      {&F::StartButton, "Start|", 1602, 71, &F::StartItemClick},
  };
  SetToolButtons(Form, Buttons);
  // The button table has no column for drag events, so they are set here. In the VCL a drop
  // arrives only where the drag-over handler accepted it, so the two handlers work as a pair.
  Form.DeleteButton->OnDragDrop = TDragDropEvent(&Form, &F::DeleteButtonDragDrop);
  Form.DeleteButton->OnDragOver = TDragOverEvent(&Form, &F::DeleteButtonDragOver);
  Form.Bevel->SetShape(bsTopLine);

  TEditListBox* List = Form.List;
  List->SetHelpContext(1600);
  List->SetStyle(lbOwnerDrawFixed);
  List->SetTabOrder(0);
  List->SetButtonBevels(false);
  List->SetButtonCount(2);
  List->SetGutter(45);
  List->SetGutterBevel(false);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(&Form, &F::ListClick);
  // The list is the source of a drag through OnStartDrag and also a target through OnDragOver and
  // OnDragDrop. DeleteButton is the second target.
  List->OnDragDrop = TDragDropEvent(&Form, &F::ListDragDrop);
  List->OnDragOver = TDragOverEvent(&Form, &F::ListDragOver);
  List->OnStartDrag = TStartDragEvent(&Form, &F::ListStartDrag);
  List->OnButtonGet = TEditListButtonGetEvent(&Form, &F::ListButtonGet);
  List->OnEditing = TEditListEditingEvent(&Form, &F::ListEditing);

  Form.ProgressBar->SetHelpContext(1605);
  Form.ProgressBar->SetTabOrder(1);

  // Off while loading, so TimerTimer cannot run before the window's own code enables it. At 400 ms
  // it then ticks two and a half times a second.
  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(400);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));

  // Lines up the menu's right edge with the point where it pops up, so it opens towards the left.
  Form.AddMenu->SetAlignment(paRight);
  // Walks the table a second time, now that the items exist, to fill each one and hang it into its
  // menu. The row N3 shows the sparse case: a "-" caption makes it a separator, the three checks
  // skip hint, image and handler, and it becomes the third child of AddItem.
  for (const TRenderToolItem& Row : RenderToolItems) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    // Without a parent the item goes to the top level of its menu, otherwise into the parent's
    // submenu. AddItem itself lands in ListMenu this way, and ListAddParametersItem lands in
    // AddItem.
    TMenuItem* Parent = Row.Parent != nullptr ? Form.*Row.Parent : (Form.*Row.Menu)->GetItems();
    Parent->Add(Item);
  }
  // The default item is drawn in bold. It runs the same handler as a plain click on AddButton, so
  // the two should be changed together.
  Form.AddParametersItem->SetDefault(true);

  // Shared by the parameter and fractal dialogs, where several files may be picked at once.
  const TOpenOptions OpenMany{ofHideReadOnly, ofAllowMultiSelect, ofPathMustExist, ofFileMustExist, ofEnableSizing};
  Form.OpenParameterFileDialog->SetDefaultExt("kpr");
  Form.OpenParameterFileDialog->SetFilter("Parameter files (*.kpr; *.par)|*.kpr;*.par|All files (*.*)|*.*");
  Form.OpenParameterFileDialog->SetOptions(OpenMany);
  Form.OpenParameterFileDialog->SetTitle("Render Parameter File");
  Form.OpenFractalDialog->SetDefaultExt("kxr");
  Form.OpenFractalDialog->SetFilter("Fractal files (*.kxr)|*.kxr|All files (*.*)|*.*");
  Form.OpenFractalDialog->SetOptions(OpenMany);
  Form.OpenFractalDialog->SetTitle("Render Fractal");
  Form.OpenBackupDialog->SetDefaultExt("krj");
  Form.OpenBackupDialog->SetFilter("Render jobs (*.krj)|*.krj|All files (*.*)|*.*");
  // As above but without ofAllowMultiSelect: one backup is restored at a time.
  Form.OpenBackupDialog->SetOptions(TOpenOptions{ofHideReadOnly, ofPathMustExist, ofFileMustExist, ofEnableSizing});
  Form.OpenBackupDialog->SetTitle("Restore Job");
  Form.SaveBackupDialog->SetDefaultExt("krj");
  Form.SaveBackupDialog->SetFilter("Render job (*.krj)|*.krj");
  // The file need not exist when saving, so ofFileMustExist is absent and ofOverwritePrompt asks
  // before an existing one is replaced.
  Form.SaveBackupDialog->SetOptions(TOpenOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing});
  Form.SaveBackupDialog->SetTitle("Backup Job");
}

// The image indexes given in SetProperties, such as 69 to 72, count into MenuImages. Reordering
// that list changes the pictures of buttons and menu items alike.
void TRenderToolFormLoader::SetReferences(TRenderToolForm& Form) {
  // The main window is made first; without one (a window made alone) the
  // buttons, the list and the menus have no images.
  if (TMainForm* Main = GetMainForm()) {
    for (TAdvSpeedButton* Button : {Form.PauseButton, Form.AddButton, Form.DeleteButton, Form.StartButton})
      Button->SetImages(Main->MenuImages);
    Form.List->SetImages(Main->MenuImages);
    Form.ListMenu->SetImages(Main->MenuImages);
    Form.AddMenu->SetImages(Main->MenuImages);
  }
  // Set last, once both menus exist.
  Form.AddButton->SetMenu(Form.AddMenu);
  Form.List->SetPopupMenu(Form.ListMenu);
}
