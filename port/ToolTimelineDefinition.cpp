/*
 * Defines the timeline window: the constructor registers the components, SetProperties configures
 * the tree, panels, buttons and popup menu, and SetReferences supplies the main window's images.
 * Buttons and menu items share their click handlers, so a command behaves alike from either place.
 * The tree is virtual: it is given a node count and handlers here, and asks for its contents
 * later.
 */
#include "port/ToolTimelineDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/ToolButtonRows.h"
#include "ui/FormMain.h"

// PopupMenu is registered but its items are not; SetProperties creates them and fills their form
// fields itself.
TTimelineToolFormLoader::TTimelineToolFormLoader() : TFormDefinition<TTimelineToolForm>("ToolTimeline") {
  using F = TTimelineToolForm;
  AddComponent("Panel", "TAdvPanel", &F::Panel, true);
  AddComponent("Splitter", "TAdvSplitter", &F::Splitter, true);
  AddComponent("Tree", "TVirtualStringTree", &F::Tree, true);
  AddComponent("TopPanel", "TAdvPanel", &F::TopPanel, true);
  AddComponent("ZoomInButton", "TAdvSpeedButton", &F::ZoomInButton, true);
  AddComponent("ZoomOutButton", "TAdvSpeedButton", &F::ZoomOutButton, true);
  AddComponent("Bevel1", "TBevel", &F::Bevel1, true);
  AddComponent("InsertButton", "TAdvSpeedButton", &F::InsertButton, true);
  AddComponent("DeleteButton", "TAdvSpeedButton", &F::DeleteButton, true);
  AddComponent("ResetViewButton", "TAdvSpeedButton", &F::ResetViewButton, true);
  AddComponent("BottomPanel", "TAdvPanel", &F::BottomPanel, true);
  AddComponent("CaptionLabel", "TAdvLabel", &F::CaptionLabel, true);
  AddComponent("PopupMenu", "TPopupMenu", &F::PopupMenu, false);
}

void TTimelineToolFormLoader::SetProperties(TTimelineToolForm& Form) {
  using F = TTimelineToolForm;
  SetToolFormPreamble(Form, {});
  // The form sees key presses before the focused control does, so FormKeyDown also works while the
  // tree has the focus.
  Form.SetKeyPreview(true);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnKeyDown = TKeyEvent(&Form, &F::FormKeyDown);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);

  Form.Panel->SetAlign(alClient);
  Form.Panel->SetBevelOuter(bvNone);
  Form.Panel->SetBorderStyle(bsSingle);
  Form.Panel->SetTabOrder(0);
  Form.Panel->SetOpenGL(false);

  Form.Splitter->SetColor(clBtnFace);
  Form.Splitter->SetParentColor(false);
  // The neighbours are resized while the splitter is being dragged, not only when it is released.
  Form.Splitter->SetResizeStyle(rsUpdate);
  // Moving the splitter changes the widths inside the window without resizing the form, so the
  // resize handler is called for it too.
  Form.Splitter->OnMoved = TNotifyEvent(&Form, &F::FormResize);

  TVirtualStringTree* Tree = Form.Tree;
  Tree->SetHelpContext(3705);
  Tree->SetAlign(alLeft);
  // In milliseconds; it applies to the expanding and collapsing that toAnimatedToggle turns on
  // below.
  Tree->SetAnimationDuration(100);
  // Before the view is made: the outline shows no border.
  Tree->SetBorderStyle(bsNone);
  TVTHeader& Header = Tree->GetHeader();
  Header.SetAutoSizeIndex(0);
  SetDesignedFont(Header.GetFont());
  // Set after the designed font, so this size is the one that stays: 8 * 96 / 72 = 10.67, rounded
  // to 11.
  Header.GetFont().SetSize(8);  // a height of 11 pixels at 96 per inch
  Header.SetMainColumn(NoColumn);
  // Without hoVisible: the header is hidden.
  Header.SetOptions({hoColumnResize, hoDrag});
  Tree->SetHintAnimation(hatNone);
  // The node's data is a raw block of this size, so whatever TreeInitNode stores there has to fit
  // into 8 bytes, the size of a 64-bit pointer.
  Tree->SetNodeDataSize(8);  // one reference per node
  // Only the count is given. The root is initialised through OnInitNode and its children through
  // OnInitChildren when they are first needed, so both handlers, attached further down, must be in
  // place before anything asks for a node.
  Tree->SetRootNodeCount(1);
  // The bar along the bottom always, as the view beside it has one: the
  // rows of the two end at the same height.
  Tree->GetScrollBarOptions().SetAlwaysVisible(true);
  Tree->GetScrollBarOptions().SetScrollBars(ssHorizontal);
  Tree->SetTabOrder(0);
  TStringTreeOptions& Options = Tree->GetTreeOptions();
  Options.SetAnimationOptions({toAnimatedToggle});
  Options.SetAutoOptions(
      {toAutoDropExpand, toAutoScrollOnExpand, toAutoTristateTracking, toAutoDeleteMovedNodes, toAutoChangeScale});
  Options.SetPaintOptions({toShowButtons, toShowDropmark, toShowTreeLines, toThemeAware});
  // Last: no columns, the tree's one text per node.
  TVirtualTreeColumns& Columns = Header.GetColumns();
  Columns.BeginUpdate();
  Columns.Clear();
  Columns.EndUpdate();
  Tree->OnInitNode = TVTInitNodeEvent(&Form, &F::TreeInitNode);
  Tree->OnInitChildren = TVTInitChildrenEvent(&Form, &F::TreeInitChildren);
  Tree->OnGetImageIndex = TVTGetImageEvent(&Form, &F::TreeGetImageIndex);
  Tree->OnChange = TVTChangeEvent(&Form, &F::TreeChange);
  Tree->OnExpanded = TVTChangeEvent(&Form, &F::TreeExpanded);
  Tree->OnCollapsed = TVTChangeEvent(&Form, &F::TreeCollapsed);
  Tree->OnScroll = TVTScrollEvent(&Form, &F::TreeScroll);

  Form.TopPanel->SetAlign(alTop);
  Form.TopPanel->SetBevelOuter(bvNone);
  Form.TopPanel->SetTabOrder(1);
  Form.TopPanel->SetOpenGL(false);

  // The help contexts 3700 to 3704 belong to the buttons and 3705 to the tree. Insert, delete and
  // the zoom commands use the same image indexes as their menu rows; Reset View has an image only
  // on its button.
  static const TToolButtonRow<F> Buttons[] = {
      {&F::ZoomInButton, "Zoom In|", 3702, 16, &F::ZoomInItemClick},
      {&F::ZoomOutButton, "Zoom Out|", 3703, 17, &F::ZoomOutItemClick},
      {&F::InsertButton, "Insert Key (Ins)|", 3700, 93, &F::InsertButtonClick},
      {&F::DeleteButton, "Delete Selection (Del)|", 3701, 94, &F::DeleteButtonClick},
      {&F::ResetViewButton, "Reset View|", 3704, 15, &F::ResetViewItemClick},
  };
  SetToolButtons(Form, Buttons);
  // Insert is a toggle that may be up.
  Form.InsertButton->SetAllowAllUp(true);
  // A group other than 0 makes the button stay down when clicked. It is the only one of these
  // buttons given a group here, and AllowAllUp lets a second click release it.
  Form.InsertButton->SetGroupIndex(1);
  Form.Bevel1->SetShape(bsLeftLine);

  Form.BottomPanel->SetAlign(alBottom);
  Form.BottomPanel->SetBevelOuter(bvNone);
  Form.BottomPanel->SetTabOrder(2);
  Form.BottomPanel->SetOpenGL(false);
  Form.CaptionLabel->SetLayout(tlCenter);
  Form.CaptionLabel->SetClipStyle(csEndEllipsis);

  // The menu's items, in the menu's order, without shortcuts or hints.
  struct TItemRow {
    TMenuItem* F::*Field;
    const char* Name;
    const char* Caption;
    int32_t ImageIndex;
    void (F::*OnClick)(TObject*);
  };
  // Items are appended in this order, so moving a row moves the menu entry. The "-" rows are
  // separators and have neither image nor handler.
  static const TItemRow Items[] = {
      {&F::InsertItem, "InsertItem", "&Insert Key", 93, &F::InsertButtonClick},
      {&F::DeleteItem, "DeleteItem", "&Delete Selection", 94, &F::DeleteButtonClick},
      {&F::N2, "N2", "-", -1, nullptr},
      {&F::CopyItem, "CopyItem", "&Copy", 9, &F::CopyItemClick},
      {&F::PasteItem, "PasteItem", "&Paste", 10, &F::PasteItemClick},
      {&F::N1, "N1", "-", -1, nullptr},
      {&F::ZoomInItem, "ZoomInItem", "&Zoom In", 16, &F::ZoomInItemClick},
      {&F::ZoomOutItem, "ZoomOutItem", "Zoom &Out", 17, &F::ZoomOutItemClick},
      {&F::ResetViewItem, "ResetViewItem", "&Reset View", -1, &F::ResetViewItemClick},
  };
  for (const TItemRow& Row : Items) {
    // The form is passed as owner and frees the item with itself; the field set below is only a
    // reference and must not delete it.
    auto* Item = new TMenuItem(&Form);
    // Component names must be unique within one owner, so a new row needs a name that no other
    // component of the form uses.
    Item->SetName(Row.Name);
    Item->SetCaption(Row.Caption);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    Form.PopupMenu->GetItems()->Add(Item);
    // Until this assignment the field does not point to its item, so code that uses InsertItem or
    // the others has to run after the loop.
    Form.*Row.Field = Item;
  }
  // Runs just before the menu is shown, which gives the window a chance to bring the items up to
  // date.
  Form.PopupMenu->OnPopup = TNotifyEvent(&Form, &F::PopupMenuPopup);
  // The window's menu, last.
  Form.SetPopupMenu(Form.PopupMenu);
}

void TTimelineToolFormLoader::SetReferences(TTimelineToolForm& Form) {
  // The main window is made first; without one (a window made alone) the
  // buttons, the menu and the tree have no images.
  if (TMainForm* Main = GetMainForm()) {
    for (TAdvSpeedButton* Button :
         {Form.ZoomInButton, Form.ZoomOutButton, Form.InsertButton, Form.DeleteButton, Form.ResetViewButton})
      Button->SetImages(Main->MenuImages);
    Form.PopupMenu->SetImages(Main->MenuImages);
    // The tree gets its indexes into these images from TreeGetImageIndex, not from a fixed number
    // as the buttons do.
    Form.Tree->SetImages(Main->MenuImages);
  }
}
