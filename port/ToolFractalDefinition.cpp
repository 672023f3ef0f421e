/*
 * Builds the Fractal tool window in code, mostly from tables of rows run through loops. The
 * constructor ties component names to form fields, SetProperties sets looks, values and handlers
 * and puts the menus together, and SetReferences links components to one another and to the main
 * window's images. The later two steps use the bound fields without a null test, so a control must
 * be registered before it can be given properties. A new button or menu item therefore needs an
 * entry in more than one table.
 */
#include "port/ToolFractalDefinition.h"

#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "controls/CreditsList.h"
#include "controls/EditListBox.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/AnimCtrls.h"
#include "ui/AnimCtrlsControls.h"
#include "ui/AnimCtrlsEdit.h"
#include "ui/FormMain.h"

namespace {

// Class-library shortcuts: the key in the low byte, 0x2000 Shift, 0x8000 Alt.
constexpr TShortCut FractalToolShiftAlt(uint16_t Key) { return static_cast<TShortCut>(scShift | scAlt | Key); }

// One menu item: caption, shortcut (0 none), image (-1 none), handler
// (nullptr none), hint (nullptr none).
struct TFractalToolItem {
  // A pointer to member, so a row names an item without naming a form; FillFractalToolMenu applies
  // it to the form it is given, where the field must already be bound.
  TMenuItem* TFractalToolForm::*Field;
  const char* Caption;
  TShortCut ShortCut;
  int32_t ImageIndex;
  void (TFractalToolForm::*OnClick)(TObject*);
  const char* Hint;
};

// Sets each row's item and appends it to Parent, in order.
void FillFractalToolMenu(TFractalToolForm& Form, TMenuItem* Parent, std::initializer_list<TFractalToolItem> Rows) {
  // Since rows are only appended, several calls for one parent build its menu in the order of the
  // calls.
  for (const TFractalToolItem& Row : Rows) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    // The markers for "none" skip the setter, so the item keeps the value it already has instead
    // of being cleared.
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    // Zero is a real position in the image list, which is why "none" is -1 here and not 0 as for
    // the shortcut.
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    // A menu item has one parent at a time, so a command that appears in two menus needs two
    // items, such as LayerDuplicateItem and ButtonDuplicateItem.
    Parent->Add(Item);
  }
}

// These three hints are each used twice, in the layer menu's Add submenu and in the add button's
// menu. The hints of the two Duplicate items differ in wording and stay in their rows.
const char* const FractalToolDuplicateMaskHint = "Makes a copy of the selected layer and turns it into a mask.";
const char* const FractalToolNewGroupHint = "Inserts a new group into the layers list.";
const char* const FractalToolDefinePresetsHint = "Opens a dialog box to edit the list of layer presets.";

}  // namespace

// Draws the brace by rule instead of storing its pixels: the lambda answers for one pixel at a
// time with an index into Palette, not with a colour.
std::string FractalToolBracketPictureData() {
  // The standard 16-colour palette (0x00RRGGBB): 0 black, 15 white.
  static const uint32_t Palette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                       0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                       0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
  // The shape mirrors about row 22, row Y matching row 44 - Y. Going down, the stroke runs from x
  // 0..2 in row 0 over x 3 in row 1 to the stem, leaves it at x 5 in row 21, reaches x 6..8 in row
  // 22, and comes back the same way. A new height needs all these row numbers changed together.
  return BitmapPictureData(
      9, 45,
      [](int32_t X, int32_t Y) {
        // "}" from the width's row to the height's: arms at the ends, the
        // stem at x 4, the point at the middle row.
        const bool Arm = ((Y == 0 || Y == 44) && X <= 2) || ((Y == 1 || Y == 43) && X == 3);
        // Rows 21 to 23 are left out of the stem because the stroke bends out to the point there:
        // pixel (4, 10) is black, but (4, 22) is white.
        const bool Stem = X == 4 && ((Y >= 2 && Y <= 20) || (Y >= 24 && Y <= 42));
        // X has no upper test because the width of 9 ends the point at x 8.
        const bool Point = ((Y == 21 || Y == 23) && X == 5) || (Y == 22 && X >= 6);
        // The conditional operator binds more loosely than ||, so all three parts together choose
        // between 0 and 15.
        return Arm || Stem || Point ? 0 : 15;
      },
      Palette);
}

// Registers the components by the names and classes of the interface file. The last argument is
// true for the controls and false for the timer, the menus and their items, which take no place on
// the window.
TFractalToolFormLoader::TFractalToolFormLoader() : TFormDefinition<TFractalToolForm>("ToolFractal") {
  using F = TFractalToolForm;
  AddComponent("PageControl", "TAdvPageControl", &F::PageControl, true);
  // Stands after the page control's own row and before the first tab sheet, because the pages join
  // the control as they are bound and need to know which one.
  JoinPagesTo(&F::PageControl);
  AddComponent("LayersTab", "TTabSheet", &F::LayersTab, true);
  AddComponent("LayerPanel", "TAdvPanel", &F::LayerPanel, true);
  AddComponent("LayerOpacityTrackBar", "TAnimationTrackBar", &F::LayerOpacityTrackBar, true);
  AddComponent("LayerAddButton", "TAdvSpeedButton", &F::LayerAddButton, true);
  AddComponent("LayerRemoveButton", "TAdvSpeedButton", &F::LayerRemoveButton, true);
  AddComponent("LayerMaskButton", "TAdvSpeedButton", &F::LayerMaskButton, true);
  AddComponent("LayerMaskOnlyButton", "TAdvSpeedButton", &F::LayerMaskOnlyButton, true);
  AddComponent("LayerNewGroupButton", "TAdvSpeedButton", &F::LayerNewGroupButton, true);
  AddComponent("LayerMergeInput", "TAnimationComboBox", &F::LayerMergeInput, true);
  AddComponent("LayerList", "TEditListBox", &F::LayerList, true);
  AddComponent("ImageTab", "TTabSheet", &F::ImageTab, true);
  AddComponent("ImgWidthLabel", "TAdvLabel", &F::ImgWidthLabel, true);
  AddComponent("ImgHeightLabel", "TAdvLabel", &F::ImgHeightLabel, true);
  AddComponent("ImgResolutionLabel", "TAdvLabel", &F::ImgResolutionLabel, true);
  AddComponent("ImgMemoryLabel", "TAdvLabel", &F::ImgMemoryLabel, true);
  AddComponent("ImgMemoryValue", "TAdvLabel", &F::ImgMemoryValue, true);
  AddComponent("ImgUnitImage", "TImage", &F::ImgUnitImage, true);
  AddComponent("ImgWidthInput", "TAdvComboBox", &F::ImgWidthInput, true);
  AddComponent("ImgResolutionUnitInput", "TAdvComboBox", &F::ImgResolutionUnitInput, true);
  AddComponent("ImgHeightInput", "TAdvComboBox", &F::ImgHeightInput, true);
  AddComponent("ImgUnitInput", "TAdvComboBox", &F::ImgUnitInput, true);
  AddComponent("ImgAspectCheck", "TAdvCheckBox", &F::ImgAspectCheck, true);
  AddComponent("ImgResolutionInput", "TAdvComboBox", &F::ImgResolutionInput, true);
  AddComponent("ImgResizeCheck", "TAdvCheckBox", &F::ImgResizeCheck, true);
  AddComponent("ImgAntiAliasingCheck", "TAdvCheckBox", &F::ImgAntiAliasingCheck, true);
  AddComponent("HistoryTab", "TTabSheet", &F::HistoryTab, true);
  AddComponent("HistoryList", "TAdvListBox", &F::HistoryList, true);
  AddComponent("CommentsTab", "TTabSheet", &F::CommentsTab, true);
  AddComponent("ComSplitter", "TAdvSplitter", &F::ComSplitter, true);
  AddComponent("ComCreditsPanel", "TAdvPanel", &F::ComCreditsPanel, true);
  AddComponent("ComResetCreditsButton", "TAdvSpeedButton", &F::ComResetCreditsButton, true);
  AddComponent("ComCreditsList", "TCreditsList", &F::ComCreditsList, true);
  AddComponent("ComCommentsPanel", "TAdvPanel", &F::ComCommentsPanel, true);
  AddComponent("ComCopyrightButton", "TAdvSpeedButton", &F::ComCopyrightButton, true);
  AddComponent("ComResetCommentsButton", "TAdvSpeedButton", &F::ComResetCommentsButton, true);
  AddComponent("ComCommentsMemo", "TAdvMemo", &F::ComCommentsMemo, true);
  AddComponent("PreviewTimer", "TTimer", &F::PreviewTimer, false);
  // Menu items share one class and one flag, so a row needs just the name and the field.
  struct TItemRow {
    const char* Name;
    TMenuItem* F::*Field;
  };
  AddComponent("LayerMenu", "TPopupMenu", &F::LayerMenu, false);
  // Holds only names and member pointers, nothing of a particular form, so one static copy serves.
  // Each item here also has a row in a FillFractalToolMenu call in SetProperties, which gives it
  // its caption and its place; add or remove the two together.
  static const TItemRow LayerItems[] = {
      {"LayerVisibleItem", &F::LayerVisibleItem},
      {"LayerEditableItem", &F::LayerEditableItem},
      {"LayerTransparentItem", &F::LayerTransparentItem},
      {"N3", &F::N3},
      {"LayerAddItem", &F::LayerAddItem},
      {"LayerDuplicateItem", &F::LayerDuplicateItem},
      {"LayerDuplicateMaskItem", &F::LayerDuplicateMaskItem},
      {"N10", &F::N10},
      {"LayerNewGroupItem", &F::LayerNewGroupItem},
      {"N7", &F::N7},
      {"N8", &F::N8},
      {"LayerDefineItem", &F::LayerDefineItem},
      {"LayerRemoveItem", &F::LayerRemoveItem},
      {"LayerRenameItem", &F::LayerRenameItem},
      {"LayerMoveUpItem", &F::LayerMoveUpItem},
      {"LayerMoveDownItem", &F::LayerMoveDownItem},
      {"N4", &F::N4},
      {"LayerCopyItem", &F::LayerCopyItem},
      {"LayerPasteItem", &F::LayerPasteItem},
      {"N5", &F::N5},
      {"LayerMaskItem", &F::LayerMaskItem},
      {"LayerMaskOnlyItem", &F::LayerMaskOnlyItem},
  };
  // Items of the Add submenu are registered in the same flat list as the rest; the nesting comes
  // later, from the parent passed to FillFractalToolMenu.
  for (const TItemRow& Row : LayerItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("HistoryMenu", "TPopupMenu", &F::HistoryMenu, false);
  static const TItemRow HistoryItems[] = {
      {"HistoryUndoItem", &F::HistoryUndoItem},
      {"HistoryRedoItem", &F::HistoryRedoItem},
      {"N1", &F::N1},
      {"HistoryClearItem", &F::HistoryClearItem},
  };
  for (const TItemRow& Row : HistoryItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  // The add button's menu has items of its own, though they run the same handlers as their twins
  // in the layer menu.
  AddComponent("LayerAddMenu", "TPopupMenu", &F::LayerAddMenu, false);
  static const TItemRow AddItems[] = {
      {"ButtonDuplicateItem", &F::ButtonDuplicateItem},
      {"ButtonDuplicateMaskItem", &F::ButtonDuplicateMaskItem},
      {"N9", &F::N9},
      {"ButtonNewGroupItem", &F::ButtonNewGroupItem},
      {"N2", &F::N2},
      {"N6", &F::N6},
      {"ButtonDefineItem", &F::ButtonDefineItem},
  };
  for (const TItemRow& Row : AddItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
}

// Sets up everything that lies within the form. Later parts lean on earlier ones: the splitter is
// placed against a panel already aligned, and the submenu's parent item is in the layer menu
// before its children are added.
void TFractalToolFormLoader::SetProperties(TFractalToolForm& Form) {
  using F = TFractalToolForm;
  SetToolFormPreamble(Form, {.Tagged = true, .HideScrollBars = true, .OldCreateOrder = true});
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDestroy = TNotifyEvent(&Form, &F::FormDestroy);
  Form.OnResize = TNotifyEvent(&Form, &F::FormResize);
  Form.OnShortCut = TShortCutEvent(&Form, &F::FormShortCut);

  // A page can be made active only once it belongs to the control, which the constructor's joining
  // has seen to.
  Form.PageControl->SetActivePage(Form.LayersTab);
  Form.PageControl->SetTabOrder(0);
  Form.PageControl->OnChange = TNotifyEvent(&Form, &F::PageControlChange);
  // The numbers are image positions, not page positions: the second page has image 2 and the third
  // has image 1. The value -1 leaves the Layers tab without an image.
  Form.LayersTab->SetImageIndex(-1);
  Form.ImageTab->SetImageIndex(2);
  Form.HistoryTab->SetImageIndex(1);
  Form.CommentsTab->SetImageIndex(3);

  // The edge first: a panel without a bevel takes its children's distances
  // to its edges anew, which must be those of the file's layout, not those
  // of a panel squeezed for a moment by its aligning.
  for (TAdvPanel* Panel : {Form.LayerPanel, Form.ComCreditsPanel, Form.ComCommentsPanel}) {
    Panel->SetBevelOuter(bvNone);
    // The credits panel keeps its height at the top of its page and the comments panel fills what
    // is left; the layer panel fills a page alone.
    Panel->SetAlign(Panel == Form.ComCreditsPanel ? alTop : alClient);
    // Tab order counts within one parent, so the layer panel and the credits panel can both be 0,
    // while the comments panel comes after the credits as 1.
    Panel->SetTabOrder(Panel == Form.ComCommentsPanel ? 1 : 0);
    Panel->SetOpenGL(false);
  }

  TAnimationTrackBar* Opacity = Form.LayerOpacityTrackBar;
  // The keys named here belong to none of the menu rows below, so the hint and the code that
  // handles these keys must be kept in step by hand.
  Opacity->SetHint("Opacity (Shift+Alt+1..9, 0, Left, Right)|");
  Opacity->SetHelpContext(1101);
  Opacity->SetMax(100);
  Opacity->SetMin(0);
  Opacity->SetParentShowHint(false);
  // Set after the range, so that 100 already lies within 0..100 and isn't cut down to a smaller
  // maximum.
  Opacity->SetPosition(100);
  Opacity->SetShowHint(true);
  Opacity->SetIndicatorSpacing(1);
  Opacity->OnPaintInterior = TPaintInteriorEvent(&Form, &F::LayerOpacityTrackBarPaintInterior);

  // GroupIndex 0 means a plain push button; another value makes a button that stays down.
  struct TButtonRow {
    TAdvSpeedButton* Button;
    const char* Hint;
    int32_t HelpContext;
    int32_t ImageIndex;
    int32_t GroupIndex;
    void (F::*OnClick)(TObject*);
  };
  // Buttons and menu items share handlers, so both ways of giving a command run the same code. The
  // keys in the hints are only text: "Shift+Alt+D" works through the shortcut of LayerRemoveItem
  // below, and a changed shortcut must be changed here too.
  const TButtonRow Buttons[] = {
      {Form.LayerAddButton, "Add...|", 1103, 55, 0, &F::LayerDuplicateItemClick},
      {Form.LayerRemoveButton, "Delete (Shift+Alt+D)|", 1104, 56, 0, &F::LayerRemoveItemClick},
      {Form.LayerMaskButton, "Use as Mask (Shift+Alt+K)|", 1105, 53, 1, &F::LayerMaskItemClick},
      {Form.LayerMaskOnlyButton, "Show Mask Only (Shift+Alt+O)|", 1106, 51, 2, &F::LayerMaskOnlyItemClick},
      {Form.LayerNewGroupButton, "New Group (Shift+Alt+G)|", 1120, 101, 0, &F::LayerNewGroupItemClick},
      {Form.ComResetCreditsButton, "Reset Credits|", 1115, 15, 0, &F::ComResetCreditsButtonClick},
      {Form.ComCopyrightButton, "Insert Copyright|", 1117, 76, 0, &F::ComCopyrightButtonClick},
      {Form.ComResetCommentsButton, "Reset Comments|", 1118, 15, 0, &F::ComResetCommentsButtonClick},
  };
  for (const TButtonRow& Row : Buttons) {
    Row.Button->SetHint(Row.Hint);
    Row.Button->SetHelpContext(Row.HelpContext);
    // The two mask buttons have groups 1 and 2, so one can be down whatever the state of the
    // other. In a common group, pressing one would release the other.
    if (Row.GroupIndex != 0) {
      // Alone in its group, the button goes down and up by itself.
      Row.Button->SetAllowAllUp(true);
      Row.Button->SetGroupIndex(Row.GroupIndex);
    }
    Row.Button->SetImageIndex(Row.ImageIndex);
    Row.Button->SetParentShowHint(false);
    Row.Button->SetShowHint(true);
    Row.Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
  // The delete button is a drop target as well: the drag-over handler decides whether a dragged
  // thing is accepted, and the drop handler runs when it is let go.
  Form.LayerRemoveButton->OnDragDrop = TDragDropEvent(&Form, &F::LayerRemoveButtonDragDrop);
  Form.LayerRemoveButton->OnDragOver = TDragOverEvent(&Form, &F::LayerRemoveButtonDragOver);

  TAnimationComboBox* Merge = Form.LayerMergeInput;
  Merge->SetHint("Merge Mode (Shift+Alt+PgUp/PgDn)|");
  Merge->SetHelpContext(1100);
  Merge->SetAutoComplete(false);
  // Only listed merge modes can be chosen; the box takes no typed text.
  Merge->SetStyle(csDropDownList);
  Merge->SetDropDownCount(20);
  Merge->SetParentShowHint(false);
  Merge->SetShowHint(true);
  Merge->SetTabOrder(0);
  Merge->SetDropDownOwnerDraw(false);
  Merge->SetIndicatorPosition(ipRight);

  TEditListBox* List = Form.LayerList;
  List->SetHelpContext(1102);
  // Rows have one fixed height and are drawn by code, with the form's drawing handlers below
  // taking part.
  List->SetStyle(lbOwnerDrawFixed);
  // Several layers can be selected at once, so the handlers can't count on a single selected row.
  List->SetMultiSelect(true);
  List->SetTabOrder(1);
  List->SetButtonCount(3);
  List->SetGutter(65);
  List->SetItemSeparators(true);
  List->SetMargin(0);
  List->OnClick = TNotifyEvent(&Form, &F::LayerListClick);
  List->OnMouseMove = TMouseMoveEvent(&Form, &F::LayerListMouseMove);
  List->OnStartDrag = TStartDragEvent(&Form, &F::LayerListStartDrag);
  List->OnMouseAllow = TMouseAllowEvent(&Form, &F::LayerListMouseAllow);
  // From here on the list leaves what it shows and allows to the form: the state and drawing of
  // the row buttons, margins, separators, text, and the start and end of editing a name.
  List->OnAdvancedButtonGet = TEditListAdvancedButtonGetEvent(&Form, &F::LayerListAdvancedButtonGet);
  List->OnAdvancedDrag = TEditListAdvancedDragEvent(&Form, &F::LayerListAdvancedDrag);
  List->OnButtonBeginUpdate = TNotifyEvent(&Form, &F::LayerListButtonBeginUpdate);
  List->OnButtonClick = TEditListButtonClickEvent(&Form, &F::LayerListButtonClick);
  List->OnButtonDraw = TEditListButtonDrawEvent(&Form, &F::LayerListButtonDraw);
  List->OnButtonEndUpdate = TNotifyEvent(&Form, &F::LayerListButtonEndUpdate);
  List->OnButtonSet = TEditListButtonSetEvent(&Form, &F::LayerListButtonSet);
  List->OnDrawMargin = TEditListDrawMarginEvent(&Form, &F::LayerListDrawMargin);
  List->OnDrawSeparator = TEditListDrawSeparatorEvent(&Form, &F::LayerListDrawSeparator);
  List->OnDrawText = TEditListDrawTextEvent(&Form, &F::LayerListDrawText);
  List->OnEdited = TEditListEditedEvent(&Form, &F::LayerListEdited);
  List->OnEditing = TEditListEditingEvent(&Form, &F::LayerListEditing);
  List->OnGetItemMargin = TEditListItemMarginEvent(&Form, &F::LayerListGetItemMargin);
  List->OnScroll = TNotifyEvent(&Form, &F::LayerListScroll);

  // The Image page: editable size inputs showing "0", unit lists on their
  // first item.
  struct TComboRow {
    TAdvComboBox* Input;
    int32_t HelpContext;
    int32_t TabOrder;
    // True for a box that only picks from its list and starts on the first item; false for one
    // that also takes typed numbers, with the items as suggestions.
    bool List;
    // A view of the braces' array, not a container. The array lives as long as Combos because the
    // row is a plain aggregate; with a constructor taking the list, it could be gone before the
    // loop reads it.
    std::initializer_list<const char*> Items;
  };
  // The rows don't stand in tab order. With the check boxes below, the numbers run from 0 to 7
  // without a gap: width, height, unit, aspect, resolution, its unit, resize, anti-aliasing.
  const TComboRow Combos[] = {
      {Form.ImgWidthInput, 1107, 0, false, {"320", "640", "800", "1024", "1280", "1600", "2048"}},
      {Form.ImgResolutionUnitInput, 1111, 5, true, {"pixels / inch", "pixels / cm"}},
      {Form.ImgHeightInput, 1108, 1, false, {"200", "240", "480", "600", "768", "1024", "1200", "2048"}},
      {Form.ImgUnitInput, 1109, 2, true, {"pixels", "inch", "cm"}},
      {Form.ImgResolutionInput, 1110, 4, false, {"72", "150", "180", "300", "360", "600", "720"}},
  };
  for (const TComboRow& Row : Combos) {
    TAdvComboBox* Input = Row.Input;
    Input->SetHelpContext(Row.HelpContext);
    Input->SetAutoComplete(false);
    if (Row.List) Input->SetStyle(csDropDownList);
    for (const char* Item : Row.Items) Input->GetItems().Add(Item);
    if (Row.List) {
      // Needs the items added just before, as an index into an empty list selects nothing.
      Input->SetItemIndex(0);
      // Reads the first item without a test, so a row with List set must have at least one.
      // ImgUnitInput starts as "pixels" and ImgResolutionUnitInput as "pixels / inch".
      Input->SetText(*Row.Items.begin());
    } else {
      // An editable box may show text that isn't among its suggestions; none of the three lists
      // holds "0".
      Input->SetText("0");
    }
    Input->SetTabOrder(Row.TabOrder);
    Input->SetDropDownOwnerDraw(false);
  }
  Form.ImgWidthInput->OnInput = TNotifyEvent(&Form, &F::ImgWidthInputInput);
  Form.ImgWidthInput->OnValidate = TValidateEvent(&Form, &F::ImgWidthInputValidate);
  Form.ImgHeightInput->OnInput = TNotifyEvent(&Form, &F::ImgHeightInputInput);
  Form.ImgHeightInput->OnValidate = TValidateEvent(&Form, &F::ImgHeightInputValidate);
  Form.ImgResolutionInput->OnInput = TNotifyEvent(&Form, &F::ImgResolutionInputInput);
  Form.ImgResolutionInput->OnValidate = TValidateEvent(&Form, &F::ImgResolutionInputValidate);
  // A change of either unit, of size or of resolution, goes to the same handler.
  Form.ImgUnitInput->OnChange = TNotifyEvent(&Form, &F::ImgUnitInputChange);
  Form.ImgResolutionUnitInput->OnChange = TNotifyEvent(&Form, &F::ImgUnitInputChange);
  struct TCheckRow {
    TAdvCheckBox* Check;
    int32_t TabOrder;
    void (F::*OnClick)(TObject*);
  };
  // Tab orders 3, 6 and 7 are the ones the combo rows leave free.
  const TCheckRow Checks[] = {
      {Form.ImgAspectCheck, 3, &F::ImgAspectCheckClick},
      {Form.ImgResizeCheck, 6, &F::ImgResizeCheckClick},
      {Form.ImgAntiAliasingCheck, 7, &F::ImgAntiAliasingCheckClick},
  };
  for (const TCheckRow& Row : Checks) {
    // All three boxes open the same help topic, so the number isn't part of the row.
    Row.Check->SetHelpContext(1119);
    Row.Check->SetTabOrder(Row.TabOrder);
    Row.Check->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
  // Keeps the 9 by 45 brace in the middle when the image control is larger than it.
  Form.ImgUnitImage->SetCenter(true);
  Form.ImgUnitImage->SetTransparent(true);
  // The picture is handed over as the bytes of a binary property, class name first and then the
  // bitmap, as FractalToolBracketPictureData makes them.
  SetBinaryProperty(Form.ImgUnitImage, "Picture.Data", FractalToolBracketPictureData());

  TAdvListBox* History = Form.HistoryList;
  History->SetHelpContext(1113);
  // The list calls OnDrawItem only in an owner-drawn style; with the standard style
  // HistoryListDrawItem would not run.
  History->SetStyle(lbOwnerDrawFixed);
  History->SetTabOrder(0);
  History->OnClick = TNotifyEvent(&Form, &F::HistoryListClick);
  History->OnDrawItem = TDrawItemEvent(&Form, &F::HistoryListDrawItem);
  History->OnMouseUp = TMouseEvent(&Form, &F::HistoryListMouseUp);

  // A splitter resizes the neighbour aligned to the same side, so this has to follow the panel
  // loop, where the credits panel was aligned to the top.
  TAdvSplitter* Splitter = Form.ComSplitter;
  Splitter->SetCursor(-15);
  // Under the credits panel, as thick as the interface file has it.
  PlaceSplitterBelow(*Splitter, *Form.ComCreditsPanel, 4);
  // The panels follow the mouse during the drag instead of jumping when it is released.
  Splitter->SetResizeStyle(rsUpdate);
  Splitter->SetCanDisappear(false);
  Splitter->OnCanResize = TSplitterCanResizeEvent(&Form, &F::ComSplitterCanResize);
  TCreditsList* Credits = Form.ComCreditsList;
  Credits->SetHelpContext(1114);
  // The credits scroll while the thumb is dragged, not only after it is let go.
  Credits->GetVertScrollBar().SetTracking(true);
  Credits->SetColor(clBtnFace);
  // Keeps the button-face colour even if the parent's colour changes later.
  Credits->SetParentColor(false);
  Credits->SetTabOrder(0);
  TAdvMemo* Memo = Form.ComCommentsMemo;
  Memo->SetHelpContext(1116);
  // Unlike the buttons, the memo has its own setting switched off, so it shows no hint even where
  // its parent does.
  Memo->SetParentShowHint(false);
  Memo->SetScrollBars(ssBoth);
  Memo->SetShowHint(false);
  Memo->SetTabOrder(0);
  Memo->OnChange = TNotifyEvent(&Form, &F::ComCommentsMemoChange);

  // A timer is enabled by default, so it is stopped before it gets an interval and a handler. The
  // interval is in milliseconds: once enabled, it fires every 3 seconds until it is stopped.
  Form.PreviewTimer->SetEnabled(false);
  Form.PreviewTimer->SetInterval(3000);
  Form.PreviewTimer->SetOnTimer(TNotifyEvent(&Form, &F::PreviewTimerTimer));

  // Runs each time the menu is about to open, so the form can bring the items up to date first.
  Form.LayerMenu->OnPopup = TNotifyEvent(&Form, &F::LayerMenuPopup);
  TMenuItem* Root = Form.LayerMenu->GetItems();
  // The first of two calls for the root: its five items end with Add, and the second call goes on
  // from there with Delete. Letters must be capitals, because a capital's character code is also
  // its key code: 'F' is 0x46, which gives 0xA046 for Visible, while 'f' would be 0x66, a key of
  // the number pad. V is taken by Paste.
  FillFractalToolMenu(
      Form, Root,
      {{&F::LayerVisibleItem, "&Visible", FractalToolShiftAlt('F'), 12, &F::LayerVisibleItemClick,
        "Shows or hides the selected layer."},
       {&F::LayerEditableItem, "&Editable", FractalToolShiftAlt('E'), 16, &F::LayerEditableItemClick,
        "Makes the selected layer editable or not editable."},
       {&F::LayerTransparentItem, "&Transparent", FractalToolShiftAlt('T'), 54, &F::LayerTransparentItemClick,
        "Turns layer transparency on or off. This does not affect the merge mode or opacity settings."},
       {&F::N3, "-", 0, -1, nullptr, nullptr},
       {&F::LayerAddItem, "&Add", 0, 55, nullptr, "Adds a new layer."}});
  // Goes under the Add item instead of the root. Add has no handler because choosing it only opens
  // this submenu.
  FillFractalToolMenu(Form, Form.LayerAddItem,
               {{&F::LayerDuplicateItem, "&Duplicate", FractalToolShiftAlt('A'), -1, &F::LayerDuplicateItemClick,
                 "Makes a copy of the selected layer or group and inserts it into the layers list."},
                {&F::LayerDuplicateMaskItem, "Duplicate as &Mask", 0, -1, &F::LayerDuplicateMaskItemClick,
                 FractalToolDuplicateMaskHint},
                {&F::N10, "-", 0, -1, nullptr, nullptr},
                {&F::LayerNewGroupItem, "New Group", FractalToolShiftAlt('G'), -1, &F::LayerNewGroupItemClick, FractalToolNewGroupHint},
                {&F::N7, "-", 0, -1, nullptr, nullptr},
                {&F::N8, "-", 0, -1, nullptr, nullptr},
                {&F::LayerDefineItem, "D&efine...", 0, -1, &F::LayerDefineItemClick, FractalToolDefinePresetsHint}});
  // Back to the root, after Add. Rename's key has no Shift or Alt bits, so its number stands in
  // the row without FractalToolShiftAlt.
  FillFractalToolMenu(
      Form, Root,
      {{&F::LayerRemoveItem, "&Delete", FractalToolShiftAlt('D'), 56, &F::LayerRemoveItemClick, "Deletes the selected layer."},
       {&F::LayerRenameItem, "&Rename", 113 /* F2 */, -1, &F::LayerRenameItemClick, "Renames the selected layer."},
       {&F::LayerMoveUpItem, "Move &Up", FractalToolShiftAlt(VK_UP), -1, &F::LayerMoveUpItemClick,
        "Moves the selected layer one place up."},
       {&F::LayerMoveDownItem, "Move D&own", FractalToolShiftAlt(VK_DOWN), -1, &F::LayerMoveDownItemClick,
        "Moves the selected layer one place down."},
       {&F::N4, "-", 0, -1, nullptr, nullptr},
       {&F::LayerCopyItem, "&Copy", FractalToolShiftAlt('C'), 9, &F::LayerCopyItemClick,
        "Copies the selected layer to the Clipboard."},
       {&F::LayerPasteItem, "&Paste", FractalToolShiftAlt('V'), 10, &F::LayerPasteItemClick,
        "Pastes the layer on the Clipboard into the layers list."},
       {&F::N5, "-", 0, -1, nullptr, nullptr},
       {&F::LayerMaskItem, "Use as &Mask", FractalToolShiftAlt('K'), 53, &F::LayerMaskItemClick,
        "Turns the selected layer into a mask for the layer above it, or turns it into a normal layer again."},
       {&F::LayerMaskOnlyItem, "Show Mask O&nly", FractalToolShiftAlt('O'), 51, &F::LayerMaskOnlyItemClick,
        "Shows the transparency of the layer in grayscale, making it easier to edit the mask."}});

  // These two shortcuts use Ctrl, bit 0x4000, instead of Shift and Alt: 'Z' is 0x5A, so Undo is
  // 0x405A.
  FillFractalToolMenu(Form, Form.HistoryMenu->GetItems(),
               {{&F::HistoryUndoItem, "&Undo", static_cast<TShortCut>(scCtrl | 'Z'), 6, &F::HistoryUndoItemClick,
                 "Undoes the last action."},
                {&F::HistoryRedoItem, "&Redo", static_cast<TShortCut>(scCtrl | 'Y'), 7, &F::HistoryRedoItemClick,
                 "Cancels the last Undo command."},
                {&F::N1, "-", 0, -1, nullptr, nullptr},
                {&F::HistoryClearItem, "&Clear History", 0, -1, &F::HistoryClearItemClick,
                 "Clears the fractal history list. This will free memory and disk space occupied by the history "
                 "list."}});

  // The menu's right edge is put at the point where it opens, so it extends to the left.
  Form.LayerAddMenu->SetAlignment(paRight);
  Form.LayerAddMenu->OnPopup = TNotifyEvent(&Form, &F::LayerAddMenuPopup);
  // Duplicate and New Group carry the same shortcuts as their twins in the layer menu. Each pair
  // also has the same handler, so the outcome is the same whichever menu answers the key; keep
  // both halves of a pair alike.
  FillFractalToolMenu(Form, Form.LayerAddMenu->GetItems(),
               {{&F::ButtonDuplicateItem, "&Duplicate", FractalToolShiftAlt('A'), 55, &F::LayerDuplicateItemClick,
                 "Makes a copy of the selected layer and inserts it into the layers list."},
                {&F::ButtonDuplicateMaskItem, "Duplicate as &Mask", 0, -1, &F::LayerDuplicateMaskItemClick,
                 FractalToolDuplicateMaskHint},
                {&F::N9, "-", 0, -1, nullptr, nullptr},
                {&F::ButtonNewGroupItem, "New Group", FractalToolShiftAlt('G'), 101, &F::LayerNewGroupItemClick, FractalToolNewGroupHint},
                {&F::N2, "-", 0, -1, nullptr, nullptr},
                {&F::N6, "-", 0, -1, nullptr, nullptr},
                {&F::ButtonDefineItem, "&Edit Presets...", 0, -1, &F::LayerDefineItemClick, FractalToolDefinePresetsHint}});
  // The default item is shown in bold. It runs LayerDuplicateItemClick, the same handler as a
  // click on the add button itself.
  Form.ButtonDuplicateItem->SetDefault(true);
}

// Makes the links from one component to another, for which both ends must exist.
void TFractalToolFormLoader::SetReferences(TFractalToolForm& Form) {
  // An access key in a label's caption moves the focus to the control named here, since a label
  // can't take it.
  Form.ImgWidthLabel->SetFocusControl(Form.ImgWidthInput);
  Form.ImgHeightLabel->SetFocusControl(Form.ImgHeightInput);
  Form.ImgResolutionLabel->SetFocusControl(Form.ImgResolutionInput);
  Form.LayerList->SetPopupMenu(Form.LayerMenu);
  // Gives the button a menu in addition to its own click handler.
  Form.LayerAddButton->SetMenu(Form.LayerAddMenu);
  // The main window is made first; without one (a window made alone) the
  // list, buttons and menus have no images.
  if (TMainForm* Main = GetMainForm()) {
    // The image numbers set in SetProperties are positions in this list and show nothing until it
    // is assigned.
    Form.LayerList->SetImages(Main->MenuImages);
    // Names all eight buttons of the table in SetProperties; a button added there must be added
    // here too, or it has a number but no image.
    for (TAdvSpeedButton* Button : {Form.LayerAddButton, Form.LayerRemoveButton, Form.LayerMaskButton,
                                    Form.LayerMaskOnlyButton, Form.LayerNewGroupButton, Form.ComResetCreditsButton,
                                    Form.ComCopyrightButton, Form.ComResetCommentsButton})
      Button->SetImages(Main->MenuImages);
    for (TPopupMenu* Menu : {Form.LayerMenu, Form.HistoryMenu, Form.LayerAddMenu}) Menu->SetImages(Main->MenuImages);
  }
}
