/*
 * Builds the fractal window from tables: the constructor registers each component by name, class
 * and form field, SetProperties gives the bound components their settings and handlers, and
 * SetReferences attaches the menu images and the menu bar. The component list says nothing of the
 * menu hierarchy; that comes from the FillFractalMenu calls, which append items to their parents
 * row by row. A new menu item therefore needs a field in the form, a registration row and a
 * settings row. Handlers are bound to the form itself, some of them through its TDocumentForm
 * base. Images and the tool manager are taken from the main window, and each of these becomes null
 * when no main window is found.
 */
#include "port/FormFractalDefinition.h"

#include <initializer_list>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/vcl/DialogsCommon.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "port/FormDocumentDefinition.h"
#include "ui/FormMain.h"

namespace {

using F = TFractalForm;

// The class-library shortcut values of the tables (virtual key in the low
// byte, 0x2000 Shift, 0x4000 Ctrl).
constexpr TShortCut FractalKeyCtrl(uint16_t Key) { return static_cast<TShortCut>(scCtrl | Key); }

// One menu item's settings: caption, shortcut (0 none), image (-1 none),
// group, radio and checked flags, handler (nullptr none) and hint.
struct TFractalItem {
  // A pointer to member lets a row name an item without holding an object of one particular form.
  // FillFractalMenu resolves it against the form it is given and uses the result without a null
  // test, so the field must be bound by then.
  TMenuItem* F::*Field;
  const char* Caption;
  // The key alone or combined with modifier bits: 115 is 0x73, the virtual key of F4, while Ctrl+A
  // is 0x4000 | 0x41 = 0x4041.
  TShortCut ShortCut;
  // Uses -1 rather than 0 for no image, because 0 is a valid position in an image list.
  int32_t ImageIndex;
  // Menu items with the same parent and group form one radio set. Within each table here the
  // numbers never fall from one row to the next, which is the order VCL menus expect; keep to it
  // when inserting a row.
  uint8_t GroupIndex;
  bool RadioItem;
  bool Checked;
  // Takes a handler of the fractal form. A null leaves the item's event untouched, which suits
  // separators, items that only open a submenu, and an item whose handler is bound separately
  // after the fill.
  void (F::*OnClick)(TObject*);
  const char* Hint;
};

// Sets each row's item and appends it to Parent, in order.
void FillFractalMenu(F& Form, TMenuItem* Parent, std::initializer_list<TFractalItem> Rows) {
  // Row order is menu order, since each pass ends by appending its item. An item can stand in one
  // row only, because a menu item has a single parent.
  for (const TFractalItem& Row : Rows) {
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    // From here on, a row value that means "none" skips its setter, so the item keeps what it
    // already has. A row can switch the radio and checked flags on but cannot switch them off.
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.GroupIndex != 0) Item->SetGroupIndex(Row.GroupIndex);
    if (Row.RadioItem) Item->SetRadioItem(true);
    if (Row.Checked) Item->SetChecked(true);
    // Pairs the form with the member function, so the call reaches the form that owns the item.
    // The event holds a plain pointer to the form and is valid only while that form lives.
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    if (Row.Hint != nullptr) Item->SetHint(Row.Hint);
    // Joins the parent last, when caption, group and flags are already set, so the parent receives
    // a finished item.
    Parent->Add(Item);
  }
}

// Returns null in three cases: there is no application object, it has no main form yet, or the
// main form is of another class. dynamic_cast turns a null pointer into null, so the last two need
// no test of their own. Callers must check the result before reading image lists from it.
TMainForm* FractalMainWindow() {
  return Application != nullptr ? dynamic_cast<TMainForm*>(Application->GetMainForm()) : nullptr;
}

// Shared by the save and the export dialog: both ask before overwriting an existing file, refuse a
// folder that does not exist and can be resized.
constexpr TOpenOptions FractalSaveOptions{ofOverwritePrompt, ofHideReadOnly, ofPathMustExist, ofEnableSizing};

}  // namespace

// Only describes the form; no window exists yet, which is why fields are given as pointers to
// members. The last argument is true for a control that is a view of the interface file and false
// for a component made in code. The name and class strings are matched with the field by hand, so
// a changed field type needs a changed class string too.
TFractalFormLoader::TFractalFormLoader() : TFormDefinition<TFractalForm>("FormFractal") {
  AddComponent("StatusBar", "TAdvStatusBar", &F::StatusBar, true);
  AddComponent("ToolBar", "TAdvToolBar", &F::ToolBar, true);
  AddComponent("BrowseButton", "TAdvSpeedButton", &F::BrowseButton, true);
  AddComponent("SaveParamButton", "TAdvSpeedButton", &F::SaveParamButton, true);
  AddComponent("NormalButton", "TAdvSpeedButton", &F::NormalButton, true);
  AddComponent("SelectButton", "TAdvSpeedButton", &F::SelectButton, true);
  AddComponent("SwitchButton", "TAdvSpeedButton", &F::SwitchButton, true);
  AddComponent("RenderButton", "TAdvSpeedButton", &F::RenderButton, true);
  AddComponent("MouseModeLabel", "TAdvLabel", &F::MouseModeLabel, true);
  AddComponent("SaveParamsLabel", "TAdvLabel", &F::SaveParamsLabel, true);
  AddComponent("GradientLabel", "TAdvLabel", &F::GradientLabel, true);
  AddComponent("GradientButton", "TAdvSpeedButton", &F::GradientButton, true);
  AddComponent("RenderLabel", "TAdvLabel", &F::RenderLabel, true);
  AddComponent("BrowseLabel", "TAdvLabel", &F::BrowseLabel, true);
  AddComponent("UndoButton", "TAdvSpeedButton", &F::UndoButton, true);
  AddComponent("UndoLabel", "TAdvLabel", &F::UndoLabel, true);
  AddComponent("SaveLabel", "TAdvLabel", &F::SaveLabel, true);
  AddComponent("SaveButton", "TAdvSpeedButton", &F::SaveButton, true);
  AddComponent("RedoButton", "TAdvSpeedButton", &F::RedoButton, true);
  AddComponent("RedoLabel", "TAdvLabel", &F::RedoLabel, true);
  AddComponent("PasteLabel", "TAdvLabel", &F::PasteLabel, true);
  AddComponent("PasteButton", "TAdvSpeedButton", &F::PasteButton, true);
  AddComponent("CopyButton", "TAdvSpeedButton", &F::CopyButton, true);
  AddComponent("CopyLabel", "TAdvLabel", &F::CopyLabel, true);
  AddComponent("NewLabel", "TAdvLabel", &F::NewLabel, true);
  AddComponent("NewButton", "TAdvSpeedButton", &F::NewButton, true);
  AddComponent("FractalDockBar", "TAdvDockBar", &F::FractalDockBar, true);
  AddComponent("ClientPanel", "TPanel", &F::ClientPanel, true);
  AddComponent("ScrollBox", "TAdvScrollDisplay", &F::ScrollBox, true);
  AddComponent("DefaultDisplay", "TAdvPanel", &F::DefaultDisplay, true);
  // From the main menu on, the components are made in code, hence false. They have no counterpart
  // among the views, so their captions, shortcuts and filters come from SetProperties.
  AddComponent("MainMenu", "TMainMenu", &F::MainMenu, false);
  // Name and field are enough for a menu item, since the class string and the false flag are the
  // same for all of them and are supplied by the loops.
  struct TItemRow {
    const char* Name;
    TMenuItem* F::*Field;
  };
  // Lists the items in the order they appear on screen, each top-level menu ahead of its own
  // items. The order alone does not nest them: an item listed here but left out of the tables in
  // SetProperties would be created and never shown.
  static const TItemRow MainItems[] = {
      {"FileMenu", &F::FileMenu},
      {"N2", &F::N2},
      {"SaveParametersItem", &F::SaveParametersItem},
      {"N4", &F::N4},
      {"ExportImageItem", &F::ExportImageItem},
      {"PrintHelpItem", &F::PrintHelpItem},
      {"EditMenu", &F::EditMenu},
      {"UndoItem", &F::UndoItem},
      {"RedoItem", &F::RedoItem},
      {"N5", &F::N5},
      {"CopyItem", &F::CopyItem},
      {"CopyFormulasItem", &F::CopyFormulasItem},
      {"CopyImageItem", &F::CopyImageItem},
      {"PasteItem", &F::PasteItem},
      {"View1", &F::View1},
      {"ShowAnimationBarItem", &F::ShowAnimationBarItem},
      {"N6", &F::N6},
      {"FractalMenu", &F::FractalMenu},
      {"GradientItem", &F::GradientItem},
      {"N9", &F::N9},
      {"ResetItem", &F::ResetItem},
      {"ZoomInItem", &F::ZoomInItem},
      {"ZoomOutItem", &F::ZoomOutItem},
      {"N8", &F::N8},
      {"FullScreenItem", &F::FullScreenItem},
      {"N15", &F::N15},
      {"NormalItem", &F::NormalItem},
      {"SelectItem", &F::SelectItem},
      {"SwitchItem", &F::SwitchItem},
      {"N1", &F::N1},
      {"RenderItem", &F::RenderItem},
      {"AnimationMenu", &F::AnimationMenu},
      {"AnimateItem", &F::AnimateItem},
      {"N12", &F::N12},
      {"PlayItem", &F::PlayItem},
      {"RewindItem", &F::RewindItem},
      {"N26", &F::N26},
      {"PreviousKeyItem", &F::PreviousKeyItem},
      {"NextKeyItem", &F::NextKeyItem},
      {"N22", &F::N22},
      {"PreviousFrameItem", &F::PreviousFrameItem},
      {"NextFrameItem", &F::NextFrameItem},
      {"N18", &F::N18},
      {"TimeSettingsItem", &F::TimeSettingsItem},
      {"N27", &F::N27},
      {"ShowTimelineItem", &F::ShowTimelineItem},
  };
  for (const TItemRow& Row : MainItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  // The selection menu is registered before its items, and the general menu further down follows
  // the same pattern.
  AddComponent("SelectMenu", "TPopupMenu", &F::SelectMenu, false);
  static const TItemRow SelectItems[] = {
      {"SelectZoomInItem", &F::SelectZoomInItem}, {"SelectZoomOutItem", &F::SelectZoomOutItem},
      {"SelectCropItem", &F::SelectCropItem},     {"N7", &F::N7},
      {"SelectResetItem", &F::SelectResetItem},   {"N14", &F::N14},
      {"SelectResizeItem", &F::SelectResizeItem}, {"SelectStretchItem", &F::SelectStretchItem},
      {"N23", &F::N23},                           {"SelectCancelItem", &F::SelectCancelItem},
  };
  for (const TItemRow& Row : SelectItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("SaveDialog", "TSaveDialog", &F::SaveDialog, false);
  AddComponent("ExportDialog", "TSaveDialog", &F::ExportDialog, false);
  AddComponent("Timer", "TTimer", &F::Timer, false);
  AddComponent("GeneralMenu", "TPopupMenu", &F::GeneralMenu, false);
  // The gradient submenu and its commands are listed flat among the other items. PopupGradientMenu
  // is an ordinary TMenuItem that becomes a submenu only when SetProperties adds children to it.
  static const TItemRow GeneralItems[] = {
      {"PopupUndoItem", &F::PopupUndoItem},
      {"PopupRedoItem", &F::PopupRedoItem},
      {"N19", &F::N19},
      {"PopupNormalItem", &F::PopupNormalItem},
      {"PopupSelectItem", &F::PopupSelectItem},
      {"PopupSwitchItem", &F::PopupSwitchItem},
      {"N20", &F::N20},
      {"PopupFullScreenItem", &F::PopupFullScreenItem},
      {"N16", &F::N16},
      {"PopupCopyItem", &F::PopupCopyItem},
      {"PopupPasteItem", &F::PopupPasteItem},
      {"N17", &F::N17},
      {"PopupGradientMenu", &F::PopupGradientMenu},
      {"PopupRandomizeItem", &F::PopupRandomizeItem},
      {"PopupRandomizeBrightItem", &F::PopupRandomizeBrightItem},
      {"PopupRandomizeMistyItem", &F::PopupRandomizeMistyItem},
      {"PopupRandomizeCustomItem", &F::PopupRandomizeCustomItem},
      {"N24", &F::N24},
      {"PopupAdjustItem", &F::PopupAdjustItem},
      {"N25", &F::N25},
      {"PopupCycleForwardItem", &F::PopupCycleForwardItem},
      {"PopupCycleBackwardItem", &F::PopupCycleBackwardItem},
      {"N3", &F::N3},
      {"PopupReplaceItem", &F::PopupReplaceItem},
      {"PopupGradientDivider", &F::PopupGradientDivider},
      {"PopupDuplicateItem", &F::PopupDuplicateItem},
  };
  for (const TItemRow& Row : GeneralItems) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
}

// Runs when the registered components are bound, since it dereferences the form's fields without
// testing them. General document settings come first, then the bars, the window body, the menus
// and the dialogs.
void TFractalFormLoader::SetProperties(TFractalForm& Form) {
  // Looked up once for the whole method. Without a main window the lists stay null and the rest of
  // the settings are still applied, so loading goes on without icons.
  TMainForm* Main = FractalMainWindow();
  TAdvImageList* MenuImages = Main != nullptr ? Main->MenuImages : nullptr;
  TAdvImageList* ToolbarImages = Main != nullptr ? Main->ToolbarImages : nullptr;

  // The general window settings, then the fractal window's own; where both
  // set a property the second value stays.
  SetDocumentFormProperties(Form);
  Form.GetHorzScrollBar().SetTracking(true);
  Form.GetVertScrollBar().SetTracking(true);
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs after construction has finished.
  Form.SetOldCreateOrder(false);
  // Records the resolution the layout was designed at: positions and sizes are meant for 96 pixels
  // per inch.
  Form.SetPixelsPerInch(96);
  // Lets the form see keystrokes before the focused control does; without it FormKeyDown and
  // FormKeyUp would miss keys pressed while a child control has the focus.
  Form.SetKeyPreview(true);
  Form.OnActivate = TNotifyEvent(&Form, &F::FormActivate);
  Form.OnCanResize = TCanResizeEvent(&Form, &F::FormCanResize);
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  // Asked before OnClose, and able to refuse. FormClose runs only when this handler lets the
  // window close.
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &F::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnDeactivate = TNotifyEvent(&Form, &F::FormDeactivate);
  Form.OnKeyDown = TKeyEvent(&Form, &F::FormKeyDown);
  Form.OnKeyUp = TKeyEvent(&Form, &F::FormKeyUp);

  // Status bar and tool bar.
  SetDocumentStatusBar(Form, Form.StatusBar);
  Form.ToolBar->SetAlign(alTop);
  Form.ToolBar->SetBevelOuter(bvNone);
  // Tab order counts among the children of one parent. The tool bar, dock bar and client panel
  // take 0, 1 and 2, while the scroll box and the display start again at 0.
  Form.ToolBar->SetTabOrder(0);
  Form.ToolBar->SetOpenGL(false);
  // The large and small lists are separate image lists of the main window. An image index has to
  // mean the same picture in both, because a button stores just one index.
  Form.ToolBar->SetLargeImages(ToolbarImages);
  Form.ToolBar->SetSmallImages(Main != nullptr ? Main->ToolbarSmallImages : nullptr);
  Form.ToolBar->SetStyle(tbsLargeIconsWithText);
  // This handler is declared in the document base class; a pointer to the derived form serves as
  // its object.
  Form.ToolBar->OnChange = TNotifyEvent(&Form, &TDocumentForm::ToolBarChange);

  struct TButtonRow {
    // Resolved against the form in the loop, in the same way as the menu rows.
    TAdvSpeedButton* F::*Field;
    // Holds two texts split by a bar, as VCL hints do: the part before it is the short pop-up
    // hint, the part after it the longer description. For the undo button these are "Undo
    // (Ctrl+Z)" and "Undoes the last action."
    const char* Hint;
    int32_t HelpContext;
    // Chooses the list that ImageIndex refers to. The mode buttons use 18, 19 and 20 from the menu
    // images, the same numbers as their menu items. The other buttons index the toolbar list,
    // where numbering differs: undo is 7 there but 6 in the menu list.
    bool MenuImage;
    int32_t ImageIndex;
    bool Down;
    int32_t GroupIndex;
    // Exactly one of the two handler fields is set in each row: this one for a method named
    // through the fractal form, the next for one named through the document base. If both were set
    // this one would win; if neither were, the button would get an event with a null method.
    void (F::*OnClick)(TObject*);
    void (TDocumentForm::*BaseOnClick)(TObject*);
  };
  const TButtonRow Buttons[] = {
      {&F::BrowseButton, "Browse (Ctrl+B)|Opens a browser window to open and organize your documents.", 3802, false,
       3, false, 0, nullptr, &TDocumentForm::FileBrowseClick},
      {&F::SaveParamButton, "Save Parameters (Ctrl+A)|Saves a parameter set describing the fractal.", 4110, false, 1,
       false, 0, &F::SaveParametersItemClick, nullptr},
      {&F::NormalButton,
       "Normal Mode (F5)|Sets Normal Mode for zooming, panning and rotating by dragging the mouse", 4107, true, 18,
       true, 2, &F::NormalItemClick, nullptr},
      {&F::SelectButton, "Select Mode (F6)|Sets Select mode for zooming using a zoom box", 4108, true, 19, false, 2,
       &F::SelectItemClick, nullptr},
      {&F::SwitchButton,
       "Switch Mode (F7)|Sets Switch Mode for switching to a related fractal type (for example from Mandelbrot to "
       "Julia).",
       4109, true, 20, false, 2, &F::SwitchItemClick, nullptr},
      {&F::RenderButton, "Render to Disk (Ctrl+R)|Adds the fractal to the queue of render jobs.", 4111, false, 2,
       false, 0, &F::RenderItemClick, nullptr},
      {&F::GradientButton,
       "Gradient (F4)|Shows the gradient editor to edit the colors and opacity of the selected layer", 4106, false,
       0, false, 0, &F::GradientItemClick, nullptr},
      {&F::UndoButton, "Undo (Ctrl+Z)|Undoes the last action.", 4106, false, 7, false, 0, &F::UndoItemClick,
       nullptr},
      {&F::SaveButton, "Save (Ctrl+S)|Saves the fractal as an KXR file.", 4106, false, 11, false, 0, nullptr,
       &TDocumentForm::FileSaveClick},
      {&F::RedoButton, "Redo (Ctrl+Y)|Cancels the last Undo command.", 4106, false, 8, false, 0, &F::RedoItemClick,
       nullptr},
      {&F::PasteButton, "Paste (Ctrl+V)|Pastes the contents of the Clipboard into the fractal.", 4106, false, 10,
       false, 0, &F::PasteItemClick, nullptr},
      {&F::CopyButton, "Copy (Ctrl+C)|Copies the parameters of the fractal to the Clipboard.", 4106, false, 9, false,
       0, &F::CopyItemClick, nullptr},
      {&F::NewButton, "New Fractal (Ctrl+N)|Creates a new fractal.", 4106, false, 12, false, 0, nullptr,
       &TDocumentForm::FileNewFractalClick},
  };
  // In creation order.
  for (const TButtonRow& Row : Buttons) {
    // The table is rebuilt on each call, but its rows hold only constants and member pointers, so
    // they apply to whichever form is being loaded.
    TAdvSpeedButton* Button = Form.*Row.Field;
    Button->SetHint(Row.Hint);
    // Detaches the button from its parent's hint setting before switching its own on, so hints
    // appear even if the tool bar has them off.
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
    Button->SetHelpContext(Row.HelpContext);
    Button->SetImages(Row.MenuImage ? MenuImages : ToolbarImages);
    Button->SetImageIndex(Row.ImageIndex);
    // Down before the group: a loading button takes Down without one.
    if (Row.Down) Button->SetDown(true);
    // Group 2 ties the three mode buttons together, so pressing one releases the others, and
    // normal mode starts down. Rows with 0 are left as plain push buttons that do not stay down.
    if (Row.GroupIndex != 0) Button->SetGroupIndex(Row.GroupIndex);
    // The cast gives the event an object pointer of the class that BaseOnClick belongs to.
    Button->OnClick = Row.OnClick != nullptr ? TNotifyEvent(&Form, Row.OnClick)
                                              : TNotifyEvent(static_cast<TDocumentForm*>(&Form), Row.BaseOnClick);
  }
  // Centers the caption of each of the eleven tool bar labels, including those hidden just below.
  for (TAdvLabel* Label : {Form.MouseModeLabel, Form.SaveParamsLabel, Form.GradientLabel, Form.RenderLabel,
                           Form.BrowseLabel, Form.UndoLabel, Form.SaveLabel, Form.RedoLabel, Form.PasteLabel,
                           Form.CopyLabel, Form.NewLabel})
    Label->SetAlignment(taCenter);
  // Hides six labels and leaves five showing: mouse mode, save parameters, gradient, render and
  // browse. The buttons that go with the hidden labels are not touched here.
  for (TAdvLabel* Label :
       {Form.UndoLabel, Form.SaveLabel, Form.RedoLabel, Form.PasteLabel, Form.CopyLabel, Form.NewLabel})
    Label->SetVisible(false);

  // Window body.
  Form.FractalDockBar->SetAlign(alRight);
  // Joins the main window's tool manager, or none when there is no main window.
  Form.FractalDockBar->SetManager(Main != nullptr ? Main->ToolManager : nullptr);
  Form.FractalDockBar->SetTabOrder(1);
  // Lets the form accept or refuse a panel before it docks.
  Form.FractalDockBar->OnCanDock = TCanDockEvent(&Form, &F::FractalDockBarCanDock);
  // Takes the space left over once the tool bar on top and the dock bar on the right have claimed
  // theirs, and shrinks as the dock bar widens.
  Form.ClientPanel->SetAlign(alClient);
  Form.ClientPanel->SetBevelOuter(bvNone);
  // Keeps a resize from invalidating the whole panel, which would cause flicker.
  Form.ClientPanel->SetFullRepaint(false);
  Form.ClientPanel->SetTabOrder(2);
  Form.ScrollBox->GetHorzScrollBar().SetTracking(true);
  Form.ScrollBox->GetVertScrollBar().SetTracking(true);
  Form.ScrollBox->SetAlign(alClient);
  Form.ScrollBox->SetAutoScroll(true);
  Form.ScrollBox->SetBevelInner(bvNone);
  Form.ScrollBox->SetBevelKind(bkFlat);
  // The three color bytes are equal, 0x92 or 146 each, giving a neutral gray that reads the same
  // in TColor's blue-green-red order as in red-green-blue.
  Form.ScrollBox->SetColor(TColor(0x929292));
  // Keeps the gray from being replaced by the parent's color.
  Form.ScrollBox->SetParentColor(false);
  Form.ScrollBox->SetTabOrder(0);
  Form.ScrollBox->SetTabStop(true);
  Form.ScrollBox->OnResizing = TNotifyEvent(&Form, &F::ScrollBoxResizing);
  Form.DefaultDisplay->SetBevelOuter(bvNone);
  Form.DefaultDisplay->SetTabOrder(0);
  Form.DefaultDisplay->SetTabStop(true);
  Form.DefaultDisplay->SetOpenGL(false);
  // The panel leaves its inside unpainted and DisplayPaint, bound below, handles the painting; if
  // both drew, the picture would be painted over or flicker.
  Form.DefaultDisplay->SetPaintInterior(false);
  Form.DefaultDisplay->OnDragDrop = TDragDropEvent(&Form, &F::DisplayDragDrop);
  // Called repeatedly while something is dragged across the display, and decides whether it is
  // accepted. DisplayDragDrop runs only after an accepting answer here.
  Form.DefaultDisplay->OnDragOver = TDragOverEvent(&Form, &F::DisplayDragOver);
  Form.DefaultDisplay->OnMouseActivate = TMouseActivateEvent(&Form, &F::DisplayMouseActivate);
  // Down, move and up are bound as a set, because a drag on the display arrives as one sequence
  // through these three handlers.
  Form.DefaultDisplay->OnMouseDown = TMouseEvent(&Form, &F::DisplayMouseDown);
  Form.DefaultDisplay->OnMouseMove = TMouseMoveEvent(&Form, &F::DisplayMouseMove);
  Form.DefaultDisplay->OnMouseUp = TMouseEvent(&Form, &F::DisplayMouseUp);
  Form.DefaultDisplay->OnPaint = TNotifyEvent(&Form, &F::DisplayPaint);

  // The main menu.
  Form.MainMenu->SetAutoHotkeys(maManual);
  // Keeps separators exactly as the tables place them. Automatic reduction would hide lines at the
  // start or end of a menu, such as N2, the first entry of the File menu, and N6, the last entry
  // of the View menu.
  Form.MainMenu->SetAutoLineReduction(maManual);
  // The root item is never shown itself; its children are the top-level menus. The order of the
  // calls that pass Bar sets their order: File, Edit, View, Fractal, Animation.
  TMenuItem* Bar = Form.MainMenu->GetItems();
  // A table of one row adds the top-level item. Filling its submenu afterwards works because the
  // item object already exists.
  FillFractalMenu(Form, Bar, {{&F::FileMenu, "&File", 0, -1, 1, false, false, nullptr,
                               "Contains commands for working with files."}});
  FillFractalMenu(
      Form, Form.FileMenu,
      {{&F::N2, "-", 0, -1, 3, false, false, nullptr, nullptr},
       {&F::SaveParametersItem, "Save Parame&ters...", FractalKeyCtrl('A'), 4, 3, false, false,
        &F::SaveParametersItemClick, "Saves a parameter set describing the fractal."},
       {&F::N4, "-", 0, -1, 3, false, false, nullptr, nullptr},
       {&F::ExportImageItem, "&Export Image...", FractalKeyCtrl('E'), -1, 3, false, false, &F::ExportImageItemClick,
        "Exports the fractal as an image."},
       {&F::PrintHelpItem, "How to &Print", 0, -1, 3, false, false, &F::PrintHelpItemClick,
        "Opens the help file with information on how to print this fractal."}});
  FillFractalMenu(Form, Bar, {{&F::EditMenu, "&Edit", 0, -1, 2, false, false, nullptr, "Contains edit commands."}});
  // The group numbers rise down the menu as 0, 0, 0, 2, 3, 3, 4. None of these items is a radio
  // item, so the groups do not exclude one another.
  FillFractalMenu(
      Form, Form.EditMenu,
      {{&F::UndoItem, "&Undo", FractalKeyCtrl('Z'), 6, 0, false, false, &F::UndoItemClick, "Undoes the last action."},
       {&F::RedoItem, "&Redo", FractalKeyCtrl('Y'), 7, 0, false, false, &F::RedoItemClick,
        "Cancels the last Undo command."},
       {&F::N5, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::CopyItem, "&Copy", FractalKeyCtrl('C'), 9, 2, false, false, &F::CopyItemClick,
        "Copies the parameters of the fractal to the Clipboard."},
       {&F::CopyFormulasItem, "Copy &Formulas", 0, -1, 3, false, false, &F::CopyFormulasItemClick,
        "Copies the parameters and the formulas of the fractal to the Clipboard."},
       {&F::CopyImageItem, "Copy &Image", FractalKeyCtrl('I'), -1, 3, false, false, &F::CopyImageItemClick,
        "Copies the image of the fractal to the Clipboard."},
       {&F::PasteItem, "P&aste", FractalKeyCtrl('V'), 10, 4, false, false, &F::PasteItemClick,
        "Pastes the contents of the Clipboard into the fractal."}});
  FillFractalMenu(Form, Bar, {{&F::View1, "&View", 0, -1, 3, false, false, nullptr, nullptr}});
  // Ends with a separator. Add appends, so anything put into this menu later lands below that
  // line.
  FillFractalMenu(Form, Form.View1,
                  {{&F::ShowAnimationBarItem, "&Animation Bar", 0, -1, 0, false, false, &F::ShowAnimationBarItemClick,
                    nullptr},
                   {&F::N6, "-", 0, -1, 0, false, false, nullptr, nullptr}});
  FillFractalMenu(Form, Bar, {{&F::FractalMenu, "Fra&ctal", 0, -1, 4, false, false, nullptr,
                               "Contains commands for manipulating the fractal."}});
  FillFractalMenu(
      Form, Form.FractalMenu,
      {{&F::GradientItem, "&Gradient", 115, 13, 0, true, false, &F::GradientItemClick,
        "Shows the gradient editor to edit the colors of the fractal."},
       {&F::N9, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::ResetItem, "Reset &Location", 0, 15, 0, false, false, &F::ResetItemClick,
        "Resets the location of all layers to the default."},
       {&F::ZoomInItem, "&Zoom In", 73, 16, 0, false, false, &F::ZoomInItemClick, "Zooms in to the center."},
       {&F::ZoomOutItem, "Zoom &Out", 79, 17, 0, false, false, &F::ZoomOutItemClick, "Zooms out of the center."},
       {&F::N8, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::FullScreenItem, "&Full Screen", FractalKeyCtrl('F'), -1, 0, false, false, &F::FullScreenItemClick,
        "Shows the fractal in full screen mode."},
       {&F::N15, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::NormalItem, "&Normal Mode", 116, 18, 1, true, true, &F::NormalItemClick,
        "Sets Normal mode for zooming, panning and rotating by dragging the mouse."},
       {&F::SelectItem, "&Select Mode", 117, 19, 1, true, false, &F::SelectItemClick,
        "Sets Select mode for zooming using a zoom box."},
       {&F::SwitchItem, "S&witch Mode", 118, 20, 1, true, false, &F::SwitchItemClick,
        "Sets Switch Mode for switching to a related fractal type (for example from Mandelbrot to Julia)."},
       {&F::N1, "-", 0, -1, 1, false, false, nullptr, nullptr},
       {&F::RenderItem, "Render to &Disk...", FractalKeyCtrl('R'), 52, 1, false, false, &F::RenderItemClick,
        "Adds the fractal to the queue of render jobs."}});
  FillFractalMenu(Form, Bar, {{&F::AnimationMenu, "&Animation", 0, -1, 4, false, false, nullptr,
                               "Contains animation commands."}});
  // The larger numbers include modifiers. 16416 is 0x4000 + 32, Ctrl+Space. 16572 and 16574 are
  // 0x4000 + 188 and + 190, Ctrl with the comma and period keys. 24764 and 24766 add 0x2000 as
  // well, so holding Shift moves by key instead of by frame. 114 is F3.
  FillFractalMenu(
      Form, Form.AnimationMenu,
      {{&F::AnimateItem, "&Animate", 114, 82, 0, false, false, &F::AnimateItemClick,
        "Enables or disables Animate mode to record animation keys."},
       {&F::N12, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PlayItem, "&Play", 16416, 83, 0, false, false, &F::PlayItemClick, "Plays the animation."},
       {&F::RewindItem, "&Rewind", 0, -1, 0, false, false, &F::RewindItemClick,
        "Sets the current frame to the first frame."},
       {&F::N26, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PreviousKeyItem, "Pre&vious Key", 24764, 84, 0, false, false, &F::PreviousKeyItemClick,
        "Sets the current frame to the previous key, or to the first frame."},
       {&F::NextKeyItem, "&Next Key", 24766, 85, 0, false, false, &F::NextKeyItemClick,
        "Sets the current frame to the next key, or to the last frame."},
       {&F::N22, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PreviousFrameItem, "Previ&ous Frame", 16572, -1, 0, false, false, &F::PreviousFrameItemClick,
        "Sets the current frame to the previous frame."},
       {&F::NextFrameItem, "Ne&xt Frame", 16574, -1, 0, false, false, &F::NextFrameItemClick,
        "Sets the current frame to the next frame."},
       {&F::N18, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::TimeSettingsItem, "Time &Settings...", 0, 86, 0, false, false, &F::TimeSettingsItemClick,
        "Edits length and frame rate of the animation."},
       {&F::N27, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::ShowTimelineItem, "&Timeline", FractalKeyCtrl('T'), 95, 0, false, false, &F::ShowTimelineItemClick,
        "Shows the Timeline tool window to edit animation keys directly."}});

  // The selection menu.
  Form.SelectMenu->SetAutoPopup(false);
  // Runs just before the menu appears, which is the moment to bring its items up to date. With
  // automatic pop-up off, a right click does not open this menu; code has to call it up.
  Form.SelectMenu->OnPopup = TNotifyEvent(&Form, &F::SelectMenuPopup);
  // The zoom items share their handlers with the Fractal menu, so ZoomInItemClick and
  // ZoomOutItemClick serve both a zoom on the center and one on the selected region. Their keys
  // are 13, Enter, and 16397 = 0x4000 + 13, Ctrl+Enter; 27 is Esc for cancel. Resize and stretch
  // are a radio pair in group 1 that starts on resize.
  FillFractalMenu(
      Form, Form.SelectMenu->GetItems(),
      {{&F::SelectZoomInItem, "&Zoom In", 13, 16, 0, false, false, &F::ZoomInItemClick,
        "Zooms in to the selected region."},
       {&F::SelectZoomOutItem, "Zoom &Out", 16397, 17, 0, false, false, &F::ZoomOutItemClick,
        "Zooms out of the selected region."},
       {&F::SelectCropItem, "&Crop", 0, 57, 0, false, false, &F::SelectCropItemClick,
        "Reduces the fractal window to the selected region."},
       {&F::N7, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::SelectResetItem, "&Reset", 0, 15, 0, false, false, &F::SelectResetItemClick,
        "Resets the selection box to its original size and position."},
       {&F::N14, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::SelectResizeItem, "R&esize Fractal", 0, 67, 1, true, true, &F::SelectResizeItemClick,
        "Resizes the fractal to match the aspect ratio of the selection box."},
       {&F::SelectStretchItem, "&Stretch Fractal", 0, 68, 1, true, false, &F::SelectStretchItemClick,
        "Stretches the fractal to fit the selection box."},
       {&F::N23, "-", 0, -1, 1, false, false, nullptr, nullptr},
       {&F::SelectCancelItem, "C&ancel", 27, -1, 1, false, false, &F::SelectCancelItemClick,
        "Closes the selection box."}});

  // Dialogs and timer.
  Form.SaveDialog->SetDefaultExt("kxr");
  // A filter is a list of pairs, the shown text and then the pattern, split by bars. The extension
  // has to agree with the default one set above, which is added when the user types a name without
  // any.
  Form.SaveDialog->SetFilter("Fractal file (*.kxr)|*.kxr");
  Form.SaveDialog->SetOptions(FractalSaveOptions);
  Form.SaveDialog->SetTitle("Save Fractal");
  Form.ExportDialog->SetDefaultExt("png");
  Form.ExportDialog->SetFilter(
      "Bitmap image (*.bmp)|*.bmp|Photoshop image (*.psd)|*.psd|PNG image (*.png)|*.png|JPEG image (*.jpg; "
      "*.jpeg)|*.jpg;*.jpeg|Targa image (*.tga)|*.tga|TIFF image (*.tif; *.tiff)|*.tif;*.tiff");
  // Filter numbers start at 1 and count pairs: bitmap is 1, Photoshop 2 and PNG 3, which agrees
  // with the default extension. Inserting a format ahead of PNG means raising this number.
  Form.ExportDialog->SetFilterIndex(3);
  Form.ExportDialog->SetOptions(FractalSaveOptions);
  Form.ExportDialog->SetTitle("Export Image");
  // Starts switched off, so TimerTimer does not run until some code enables the timer; after that
  // it is called about four times a second, every 250 ms.
  Form.Timer->SetEnabled(false);
  Form.Timer->SetInterval(250);
  Form.Timer->SetOnTimer(TNotifyEvent(&Form, &F::TimerTimer));

  // The general pop-up menu.
  Form.GeneralMenu->OnPopup = TNotifyEvent(&Form, &F::GeneralMenuPopup);
  // Fills the submenu before its parent item is placed in the general menu below. Either order
  // works, since children hang on the item itself. Digits and letters use their character codes as
  // virtual keys, so Ctrl+1 is 0x4000 | 0x31. 0xDD and 0xDB are the bracket keys on a US keyboard:
  // the closing one cycles forward, the opening one backward.
  FillFractalMenu(
      Form, Form.PopupGradientMenu,
      {{&F::PopupRandomizeItem, "&Randomize", FractalKeyCtrl('1'), 24, 0, false, false, &F::PopupRandomizeItemClick,
        "Fills the gradient with random colors."},
       {&F::PopupRandomizeBrightItem, "Randomize &Bright", FractalKeyCtrl('2'), -1, 0, false, false,
        &F::PopupRandomizeBrightItemClick, "Fills the gradient with bright random colors."},
       {&F::PopupRandomizeMistyItem, "Randomize &Misty", FractalKeyCtrl('3'), -1, 0, false, false,
        &F::PopupRandomizeMistyItemClick, "Fills the gradient with misty random colors."},
       {&F::PopupRandomizeCustomItem, "Randomize &Custom...", FractalKeyCtrl('4'), -1, 0, false, false,
        &F::PopupRandomizeCustomItemClick, "Shows a dialog with various options to randomize the gradient."},
       {&F::N24, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PopupAdjustItem, "&Adjust Colors...", FractalKeyCtrl('J'), 26, 0, false, false,
        &F::PopupAdjustItemClick, "Adjusts the color balance and brightness of the gradient."},
       {&F::N25, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PopupCycleForwardItem, "Cycle Colors &Forward", FractalKeyCtrl(0xDD), 61, 0, false, false,
        &F::PopupCycleForwardItemClick, "Cycles the colors of the gradient from left to right."},
       {&F::PopupCycleBackwardItem, "Cycle Colors &Backward", FractalKeyCtrl(0xDB), 60, 0, false, false,
        &F::PopupCycleBackwardItemClick, "Cycles the colors of the gradient from right to left."},
       {&F::N3, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PopupReplaceItem, "R&eplace...", 0, -1, 0, false, false, &F::PopupReplaceItemClick,
        "Opens an existing gradient from file to replace the current gradient."}});
  // Undo, redo, the modes, full screen, copy and paste run the same handlers as in the main menu.
  // The items are separate objects, though, each with its own checked and enabled state. Normal
  // mode is checked here, in the Fractal menu and on the tool bar, so a change of mode has to
  // update all three places.
  FillFractalMenu(
      Form, Form.GeneralMenu->GetItems(),
      {{&F::PopupUndoItem, "&Undo", FractalKeyCtrl('Z'), 6, 0, false, false, &F::UndoItemClick,
        "Undoes the last action."},
       {&F::PopupRedoItem, "&Redo", FractalKeyCtrl('Y'), 7, 0, false, false, &F::RedoItemClick,
        "Cancels the last Undo command."},
       {&F::N19, "-", 0, -1, 0, false, false, nullptr, nullptr},
       {&F::PopupNormalItem, "&Normal Mode", 116, 18, 1, true, true, &F::NormalItemClick,
        "Sets Normal mode for zooming, panning and rotating by dragging the mouse."},
       {&F::PopupSelectItem, "&Select Mode", 117, 19, 1, true, false, &F::SelectItemClick,
        "Sets Select mode for zooming using a zoom box."},
       {&F::PopupSwitchItem, "S&witch Mode", 118, 20, 1, true, false, &F::SwitchItemClick,
        "Sets Switch Mode for switching to a related fractal type (for example from Mandelbrot to Julia)."},
       {&F::N20, "-", 0, -1, 1, false, false, nullptr, nullptr},
       {&F::PopupFullScreenItem, "&Full Screen", FractalKeyCtrl('F'), -1, 1, false, false, &F::FullScreenItemClick,
        "Shows the fractal in full screen mode."},
       {&F::N16, "-", 0, -1, 1, false, false, nullptr, nullptr},
       {&F::PopupCopyItem, "&Copy", FractalKeyCtrl('C'), 9, 1, false, false, &F::CopyItemClick,
        "Copies the parameters of the fractal to the Clipboard."},
       {&F::PopupPasteItem, "&Paste", FractalKeyCtrl('V'), 10, 1, false, false, &F::PasteItemClick,
        "Pastes the contents of the Clipboard into the fractal."},
       {&F::N17, "-", 0, -1, 1, false, false, nullptr, nullptr},
       {&F::PopupGradientMenu, "&Gradient", 0, -1, 1, false, false, nullptr,
        "Contains commands to change the gradient of the active layer."},
       {&F::PopupGradientDivider, "-", 0, -1, 1, false, false, nullptr, nullptr},
       {&F::PopupDuplicateItem, "&Duplicate", FractalKeyCtrl('D'), -1, 1, false, false, nullptr,
        "Duplicates the active document in a new window."}});
  // The row above passes a null handler, so the fill leaves this event alone. It is bound here
  // through the document base, as the button table does with BaseOnClick.
  Form.PopupDuplicateItem->OnClick =
      TNotifyEvent(static_cast<TDocumentForm*>(&Form), &TDocumentForm::FileDuplicateClick);
}

// Attaches the objects that connect components with one another or with the main window. It looks
// the main window up again because nothing is kept from SetProperties.
void TFractalFormLoader::SetReferences(TFractalForm& Form) {
  TMainForm* Main = FractalMainWindow();
  TAdvImageList* MenuImages = Main != nullptr ? Main->MenuImages : nullptr;
  // The three menus must share one list, because their rows use the same numbering: undo is image
  // 6 in both the Edit and the general menu. Without a main window the list is null and the stored
  // image indexes have nothing to draw.
  Form.MainMenu->SetImages(MenuImages);
  Form.SelectMenu->SetImages(MenuImages);
  Form.GeneralMenu->SetImages(MenuImages);
  // Last: the window never shows a partly built menu bar.
  Form.SetMenu(Form.MainMenu);
}
