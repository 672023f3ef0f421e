/*
 * Defines the browser window in code instead of reading its settings from a resource. Two static
 * tables describe the main menu and the popup menu; the loader's constructor registers a component
 * for each row, and FillBrowseMenu later walks the same rows to set up the items and hang them in
 * their menus. SetProperties gives the components their values and handlers, borrowing the shared
 * menu and tool bar pictures from the main window. SetReferences then connects the finished image
 * lists and the menu bar, so it has to come after SetProperties.
 */
#include "port/FormBrowseDefinition.h"

#include <cmath>
#include <vector>

#include "controls/AdvBars.h"
#include "controls/AdvButtons.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvCtrlsEdit.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsPanels.h"
#include "controls/AdvCtrlsStatus.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/StringList.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/ImgList.h"
#include "platform/vcl/Menus.h"
#include "platform/vcl/StdCtrls.h"
#include "port/CommandPictures.h"
#include "port/FormDocumentDefinition.h"
#include "port/FormPictures.h"
#include "port/OrvaneUtils.h"
#include "ui/FormMain.h"

namespace {

using B = TBrowseForm;

// --- the menus ---------------------------------------------------------------------------

// One menu item: name and field, the parent's field (nullptr: the menu's
// own items), caption, shortcut (0 none), image (-1 none), group, flags,
// hint and handler (nullptr none).
enum : uint8_t { mfChecked = 1, mfRadio = 2, mfDefault = 4 };
// Field and Parent are pointers to members, not to items, so one static table serves each form
// that is built: Form.*Row.Field finds that form's own item. ShortCut holds the VCL's number, a
// key code plus 16384 for Ctrl: 16460 is 16384 + 76, the code of L, hence Ctrl+L, while 116 alone
// is F5. Hint may be empty but not null, because FillBrowseMenu reads its first character. The
// flags combine as bits, so a checked radio item holds 1 | 2 = 3.
struct TBrowseItemRow {
  const char* Name;
  TMenuItem* B::*Field;
  TMenuItem* B::*Parent;
  const char* Caption;
  TShortCut ShortCut;
  int32_t ImageIndex;
  uint8_t GroupIndex;
  uint8_t Flags;
  const char* Hint;
  void (B::*OnClick)(TObject*);
};

// Builds the row of a separator, which the VCL draws for an item whose caption is a single dash.
// #Name turns the field's name into the component's name, so the two cannot differ: KX_DIVIDER(N2,
// &B::EditMenu, 4, 0) gives {"N2", &B::N2, &B::EditMenu, "-", 0, -1, 4, 0, "", nullptr}. Dividers
// have fields and names like other items, so they are registered as components too.
#define KX_DIVIDER(Name, Parent, Group, Flags) \
  { #Name, &B::Name, Parent, "-", 0, -1, Group, Flags, "", nullptr }

// The order of the rows is the order of the items within their parent, since FillBrowseMenu
// appends them one by one. Within one parent the group numbers stay equal or rise (1, 2, 4, 4, 6
// and so on in the Edit menu), which the VCL's menus demand of items added in turn; keep this when
// inserting a row. Rows without a parent become the menu bar's own entries. The list is built at
// the first call and then shared.
const std::vector<TBrowseItemRow>& BrowseMainItems() {
  static const std::vector<TBrowseItemRow> Rows = {
      {"FileMenu", &B::FileMenu, nullptr, "&File", 0, -1, 1, 0,
       "Contains commands for working with files and opening or closing windows", nullptr},
      {"EditMenu", &B::EditMenu, nullptr, "&Edit", 0, -1, 2, 0, "Contains commands for editing the selected items",
       nullptr},
      {"CutItem", &B::CutItem, &B::EditMenu, "Cu&t", 16472, 8, 1, 0,
       "Removes the selected items and copies them onto the Clipboard.", &B::CutItemClick},
      {"CopyItem", &B::CopyItem, &B::EditMenu, "&Copy", 16451, 9, 2, 0, "Copies the selected items to the Clipboard.",
       &B::CopyItemClick},
      {"PasteItem", &B::PasteItem, &B::EditMenu, "P&aste", 16470, 10, 4, 0,
       "Inserts the items you have copied or cut into the selected location.", &B::PasteItemClick},
      KX_DIVIDER(N2, &B::EditMenu, 4, 0),
      {"DeleteItem", &B::DeleteItem, &B::EditMenu, "&Delete", 16430, 11, 6, 0, "Removes the selected items.",
       &B::DeleteItemClick},
      {"RenameItem", &B::RenameItem, &B::EditMenu, "&Rename", 113, -1, 6, 0, "Renames the selected item.",
       &B::RenameItemClick},
      KX_DIVIDER(N3, &B::EditMenu, 6, 0),
      {"SelectAllItem", &B::SelectAllItem, &B::EditMenu, "Select &All", 16449, -1, 8, 0,
       "Selects all items in the window.", &B::SelectAllItemClick},
      {"InvertSelectionItem", &B::InvertSelectionItem, &B::EditMenu, "&Invert Selection", 16457, -1, 8, 0,
       "Reverses which items are selected and which are not.", &B::InvertSelectionItemClick},
      KX_DIVIDER(N1, &B::EditMenu, 8, 0),
      {"FindItem", &B::FindItem, &B::EditMenu, "&Find Entries...", 16454, 28, 8, 0, "Finds entries in files.",
       &B::FindItemClick},
      {"ViewMenu", &B::ViewMenu, nullptr, "&View", 0, -1, 3, 0, "Contains commands for manipulating the view",
       nullptr},
      {"FileTypesItem", &B::FileTypesItem, &B::ViewMenu, "&File Types", 0, -1, 0, 0, "Selects the visible file types.",
       nullptr},
      {"AllFilesItem", &B::AllFilesItem, &B::FileTypesItem, "&All Files", 0, 44, 1, mfChecked | mfRadio,
       "Shows all Korvexalinth files.", &B::AllFilesItemClick},
      KX_DIVIDER(N9, &B::FileTypesItem, 1, mfRadio),
      {"FractalFilesItem", &B::FractalFilesItem, &B::FileTypesItem, "&Fractal Files", 0, 37, 1, mfRadio,
       "Shows only fractal files (*.kxr).", &B::FractalFilesItemClick},
      {"ParameterFilesItem", &B::ParameterFilesItem, &B::FileTypesItem, "&Parameter Files", 0, 38, 1, mfRadio,
       "Show only parameter files (*.kpr).", &B::ParameterFilesItemClick},
      {"GradientFilesItem", &B::GradientFilesItem, &B::FileTypesItem, "&Gradient Files", 0, 39, 1, mfRadio,
       "Shows only gradient files (*.kgr).", &B::GradientFilesItemClick},
      {"TransformFilesItem", &B::TransformFilesItem, &B::FileTypesItem, "&Transformations", 0, 41, 1, mfRadio,
       "Shows only transformations files (*.kxf).", &B::TransformFilesItemClick},
      {"FormulaFilesItem", &B::FormulaFilesItem, &B::FileTypesItem, "Fractal F&ormulas", 0, 42, 1, mfRadio,
       "Shows only fractal formulas (*.kxm).", &B::FormulaFilesItemClick},
      {"ColoringFilesItem", &B::ColoringFilesItem, &B::FileTypesItem, "&Coloring Algorithms", 0, 43, 1, mfRadio,
       "Shows only coloring algorithms (*.kcl).", &B::ColoringFilesItemClick},
      {"ClassFilesItem", &B::ClassFilesItem, &B::FileTypesItem, "&Plug-ins", 0, 97, 1, mfRadio,
       "Shows only plug-in libraries (*.klb).", &B::ClassFilesItemClick},
      KX_DIVIDER(N8, &B::ViewMenu, 0, 0),
      {"ThumbnailsItem", &B::ThumbnailsItem, &B::ViewMenu, "&Thumbnails", 0, 102, 2, mfChecked | mfRadio,
       "Displays items as thumbnails with preview images.", &B::ThumbnailsItemClick},
      {"DetailsItem", &B::DetailsItem, &B::ViewMenu, "&Details", 0, 106, 2, mfRadio,
       "Displays information about each item in the window.", &B::DetailsItemClick},
      KX_DIVIDER(N6, &B::ViewMenu, 2, 0),
      {"GroupByRatingItem", &B::GroupByRatingItem, &B::ViewMenu, "&Group By Rating", 0, -1, 2, 0,
       "If enabled, items are grouped by rating, so recommended items appear first.", &B::GroupByRatingItemClick},
      KX_DIVIDER(GroupByRatingDivider, &B::ViewMenu, 2, 0),
      {"LibraryOnlyItem", &B::LibraryOnlyItem, &B::ViewMenu, "Library &Only", 16460, 63, 2, 0,
       "Shows the library folders only, or shows all folders.", &B::LibraryOnlyItemClick},
      KX_DIVIDER(N4, &B::ViewMenu, 2, 0),
      {"RefreshItem", &B::RefreshItem, &B::ViewMenu, "&Refresh", 116, -1, 2, 0,
       "Refreshes the contents of the browser window.", &B::RefreshItemClick},
      KX_DIVIDER(N5, &B::ViewMenu, 2, 0),
  };
  // Rows is static, so the reference and the string pointers in it stay valid after the call; the
  // constructor and SetProperties both read this same list.
  return Rows;
}

// The popup menu has its own items, since an item can hang in one menu only. The file type, view,
// grouping, library and refresh rows call the main menu's handlers, while editing, renaming and
// finding go through handlers of their own. A shared handler can therefore be called by an item of
// either menu and must not assume which one sent it. The checked defaults, all files and
// thumbnails, are given in both tables and have to be changed together.
const std::vector<TBrowseItemRow>& BrowsePopupItems() {
  static const std::vector<TBrowseItemRow> Rows = {
      {"PopupOpenItem", &B::PopupOpenItem, nullptr, "&Open", 0, -1, 0, mfDefault, "Opens the selected item.",
       &B::ListDblClick},
      {"PopupOpenTextItem", &B::PopupOpenTextItem, nullptr, "Open &as Text", 0, -1, 0, 0,
       "Opens the selected item in the formula editor.", &B::PopupOpenTextItemClick},
      KX_DIVIDER(PopupOpenDivider, nullptr, 0, 0),
      {"PopupRatingItem", &B::PopupRatingItem, nullptr, "Rat&ing", 0, -1, 0, 0, "", nullptr},
      {"RatingRecommendedItem", &B::RatingRecommendedItem, &B::PopupRatingItem, "&Recommended", 0, -1, 1, 0, "",
       &B::RatingRecommendedItemClick},
      {"RatingAverageItem", &B::RatingAverageItem, &B::PopupRatingItem, "&Average", 0, -1, 1, 0, "",
       &B::RatingAverageItemClick},
      {"RatingNotRecommendedItem", &B::RatingNotRecommendedItem, &B::PopupRatingItem, "&Not Recommended", 0, -1, 1, 0,
       "", &B::RatingNotRecommendedItemClick},
      KX_DIVIDER(PopupRatingDivider, nullptr, 0, 0),
      {"PopupRenderItem", &B::PopupRenderItem, nullptr, "R&ender to Disk...", 16466, 52, 0, 0,
       "Adds the selected item to the queue of render jobs.", &B::PopupRenderItemClick},
      KX_DIVIDER(PopupRenderDivider, nullptr, 0, 0),
      {"PopupCutItem", &B::PopupCutItem, nullptr, "Cu&t", 16472, 8, 0, 0,
       "Removes the selected items and copies them onto the Clipboard.", &B::PopupCutItemClick},
      {"PopupCopyItem", &B::PopupCopyItem, nullptr, "&Copy", 16451, 9, 0, 0,
       "Copies the selected items to the Clipboard.", &B::PopupCopyItemClick},
      {"PopupPasteItem", &B::PopupPasteItem, nullptr, "&Paste", 16470, 10, 0, 0,
       "Inserts the items you have copied or cut into the selected location.", &B::PopupPasteItemClick},
      KX_DIVIDER(N14, nullptr, 0, 0),
      {"PopupDeleteItem", &B::PopupDeleteItem, nullptr, "&Delete", 16430, 11, 0, 0, "Removes the selected items.",
       &B::PopupDeleteItemClick},
      {"PopupRenameItem", &B::PopupRenameItem, nullptr, "&Rename", 113, -1, 0, 0, "Renames the selected item.",
       &B::PopupRenameItemClick},
      KX_DIVIDER(N7, nullptr, 0, 0),
      {"PopupFindItem", &B::PopupFindItem, nullptr, "&Find Entries...", 16454, 28, 0, 0, "Finds entries in files.",
       &B::PopupFindItemClick},
      KX_DIVIDER(N16, nullptr, 0, 0),
      {"PopupNewItem", &B::PopupNewItem, nullptr, "&New", 0, -1, 0, 0, "Creates a new file or folder.", nullptr},
      {"PopupNewFolderItem", &B::PopupNewFolderItem, &B::PopupNewItem, "&Folder", 0, 35, 0, 0, "Creates a new folder.",
       &B::PopupNewFolderItemClick},
      KX_DIVIDER(N20, &B::PopupNewItem, 0, 0),
      {"PopupNewParametersItem", &B::PopupNewParametersItem, &B::PopupNewItem, "&Parameter File", 0, 38, 0, 0,
       "Creates a new parameter file.", &B::PopupNewParametersItemClick},
      {"PopupNewGradientItem", &B::PopupNewGradientItem, &B::PopupNewItem, "&Gradient File", 0, 39, 0, 0,
       "Creates a new gradient file.", &B::PopupNewGradientItemClick},
      {"PopupNewTransformItem", &B::PopupNewTransformItem, &B::PopupNewItem, "&Transformation File", 0, 41, 0, 0,
       "Creates a new transformation file.", &B::PopupNewTransformItemClick},
      {"PopupNewFormulaItem", &B::PopupNewFormulaItem, &B::PopupNewItem, "Fractal &Formula File", 0, 42, 0, 0,
       "Creates a new fractal formula file.", &B::PopupNewFormulaItemClick},
      {"PopupNewColoringItem", &B::PopupNewColoringItem, &B::PopupNewItem, "&Coloring Algorithm File", 0, 43, 0, 0,
       "Creates a new coloring algorithm file.", &B::PopupNewColoringItemClick},
      {"PopupNewClassItem", &B::PopupNewClassItem, &B::PopupNewItem, "Plug-In &Library", 0, 97, 0, 0,
       "Creates a new plug-in library file.", &B::PopupNewClassItemClick},
      KX_DIVIDER(PopupNewDivider, nullptr, 0, 0),
      {"PopupFileTypesItem", &B::PopupFileTypesItem, nullptr, "&File Types", 0, -1, 0, 0,
       "Selects the visible file types.", nullptr},
      {"PopupAllFilesItem", &B::PopupAllFilesItem, &B::PopupFileTypesItem, "&All Files", 0, 44, 1, mfChecked | mfRadio,
       "Shows all Korvexalinth files.", &B::AllFilesItemClick},
      KX_DIVIDER(N18, &B::PopupFileTypesItem, 1, mfRadio),
      {"PopupFractalFilesItem", &B::PopupFractalFilesItem, &B::PopupFileTypesItem, "&Fractal Files", 0, 37, 1, mfRadio,
       "Shows only fractal files (*.kxr).", &B::FractalFilesItemClick},
      {"PopupParameterFilesItem", &B::PopupParameterFilesItem, &B::PopupFileTypesItem, "&Parameter Files", 0, 38, 1,
       mfRadio, "Show only parameter files (*.kpr).", &B::ParameterFilesItemClick},
      {"PopupGradientFilesItem", &B::PopupGradientFilesItem, &B::PopupFileTypesItem, "&Gradient Files", 0, 39, 1,
       mfRadio, "Shows only gradient files (*.kgr).", &B::GradientFilesItemClick},
      {"PopupTransformFilesItem", &B::PopupTransformFilesItem, &B::PopupFileTypesItem, "&Transformations", 0, 41, 1,
       mfRadio, "Shows only transformations files (*.kxf).", &B::TransformFilesItemClick},
      {"PopupFormulaFilesItem", &B::PopupFormulaFilesItem, &B::PopupFileTypesItem, "Fractal F&ormulas", 0, 42, 1,
       mfRadio, "Shows only fractal formulas (*.kxm).", &B::FormulaFilesItemClick},
      {"PopupColoringFilesItem", &B::PopupColoringFilesItem, &B::PopupFileTypesItem, "&Coloring Algorithms", 0, 43, 1,
       mfRadio, "Shows only coloring algorithms (*.kcl).", &B::ColoringFilesItemClick},
      {"PopupClassFilesItem", &B::PopupClassFilesItem, &B::PopupFileTypesItem, "&Plug-Ins", 0, 97, 1, mfRadio,
       "Shows only plug-in libraries (*.klb).", &B::ClassFilesItemClick},
      KX_DIVIDER(PopupFileTypesDivider, nullptr, 0, 0),
      {"PopupViewItem", &B::PopupViewItem, nullptr, "&View", 0, -1, 0, 0, "Changes how items are shown.", nullptr},
      {"PopupThumbnailsItem", &B::PopupThumbnailsItem, &B::PopupViewItem, "&Thumbnails", 0, 102, 2,
       mfChecked | mfRadio, "Displays items as thumbnails with preview images.", &B::ThumbnailsItemClick},
      {"PopupDetailsItem", &B::PopupDetailsItem, &B::PopupViewItem, "&Details", 0, 106, 2, mfRadio,
       "Displays information about each item in the window.", &B::DetailsItemClick},
      KX_DIVIDER(PopupViewDivider, nullptr, 0, 0),
      {"PopupGroupByRatingItem", &B::PopupGroupByRatingItem, nullptr, "&Group By Rating", 0, -1, 2, 0,
       "If enabled, items are grouped by rating, so recommended items appear first.", &B::GroupByRatingItemClick},
      KX_DIVIDER(PopupGroupByRatingDivider, nullptr, 2, 0),
      {"PopupLibraryItem", &B::PopupLibraryItem, nullptr, "&Library Only", 16460, 63, 2, 0,
       "Shows the library folders only, or shows all folders.", &B::LibraryOnlyItemClick},
      KX_DIVIDER(N15, nullptr, 2, 0),
      {"PopupRefreshItem", &B::PopupRefreshItem, nullptr, "Refres&h", 116, -1, 2, 0, "", &B::RefreshItemClick},
  };
  // The same lifetime holds as for the main menu's rows: one list, built once and kept for the
  // whole run.
  return Rows;
}

#undef KX_DIVIDER

// Sets each row's item and appends it to its parent (Root for rows without
// one), in order: every item is appended right after it got its
// properties.
void FillBrowseMenu(B& Form, TMenuItem* Root, const std::vector<TBrowseItemRow>& Rows) {
  // The items must exist already, because the loop only reads them from the form's fields and uses
  // them at once. Only values that differ from the sentinels (0, -1, an empty hint, a null
  // handler) are set, so an item otherwise keeps the defaults it was created with.
  for (const TBrowseItemRow& Row : Rows) {
    // Row.Field is evaluated before .* is applied, so this reads the item from Form. The last
    // statement of the loop does the same with Row.Parent to find where to append, and falls back
    // to Root when it is null.
    TMenuItem* Item = Form.*Row.Field;
    Item->SetCaption(Row.Caption);
    if (Row.ShortCut != 0) Item->SetShortCut(Row.ShortCut);
    if (Row.ImageIndex >= 0) Item->SetImageIndex(Row.ImageIndex);
    if (Row.GroupIndex != 0) Item->SetGroupIndex(Row.GroupIndex);
    // The radio property goes before the check, so that the item is already a radio item of its
    // group when it becomes checked. At this point it has no parent yet, so the check cannot reach
    // any sibling; the table itself must mark at most one item of a radio group as checked.
    if ((Row.Flags & mfRadio) != 0) Item->SetRadioItem(true);
    if ((Row.Flags & mfChecked) != 0) Item->SetChecked(true);
    if ((Row.Flags & mfDefault) != 0) Item->SetDefault(true);
    if (Row.Hint[0] != '\0') Item->SetHint(Row.Hint);
    // The event binds the form as the object the handler is called on, so the form has to live as
    // long as its items can be clicked. Rows without a handler, such as submenu headings and
    // dividers, keep the event as it was.
    if (Row.OnClick != nullptr) Item->OnClick = TNotifyEvent(&Form, Row.OnClick);
    (Row.Parent != nullptr ? Form.*Row.Parent : Root)->Add(Item);
  }
}

// Returns null when there is no application object, no main form yet, or a main form of another
// class; dynamic_cast passes a null pointer through as null. Callers have to allow for each of
// these cases.
TMainForm* BrowseMainWindow() {
  return Application != nullptr ? dynamic_cast<TMainForm*>(Application->GetMainForm()) : nullptr;
}

// Brings a panel to the flat look shared by the window's layout panels: no outer bevel and no
// OpenGL. Alignment and border width are touched only when they differ from alNone and 0. The two
// numbers are easily swapped: SetPanel(Form.MiddlePanel, alClient, 0, 1) means tab order 0 and
// border width 1. Tab orders count within one parent, which is why several panels can use 0.
void SetPanel(TAdvPanel* Panel, TAlign Align, int32_t TabOrder, int32_t BorderWidth = 0) {
  if (Align != alNone) Panel->SetAlign(Align);
  Panel->SetBevelOuter(bvNone);
  if (BorderWidth != 0) Panel->SetBorderWidth(BorderWidth);
  Panel->SetTabOrder(TabOrder);
  Panel->SetOpenGL(false);
}

}  // namespace

// Ties each component's name and class to the form's field that holds it. Names and classes are
// plain text that the compiler cannot check against the field, so a rename has to be made in both
// places. The last argument is true for the controls that have a place in the window, and false
// for the menus, menu items, image lists and timers, which have none.
TBrowseFormLoader::TBrowseFormLoader() : TFormDefinition<TBrowseForm>("FormBrowse") {
  AddComponent("StatusBar", "TAdvStatusBar", &B::StatusBar, true);
  AddComponent("MainSplitter", "TSplitter", &B::MainSplitter, true);
  AddComponent("MiddlePanel", "TAdvPanel", &B::MiddlePanel, true);
  AddComponent("TopSplitter", "TSplitter", &B::TopSplitter, true);
  AddComponent("Tree", "TAdvTreeView", &B::Tree, true);
  AddComponent("List", "TAdvListView", &B::List, true);
  AddComponent("TopPanel", "TAdvPanel", &B::TopPanel, true);
  AddComponent("LocationPanel", "TAdvPanel", &B::LocationPanel, true);
  AddComponent("LocationLabel", "TAdvLabel", &B::LocationLabel, true);
  AddComponent("ToolUpButton", "TAdvSpeedButton", &B::ToolUpButton, true);
  AddComponent("LocationInput", "TAdvComboBox", &B::LocationInput, true);
  AddComponent("ToolButtonPanel", "TAdvPanel", &B::ToolButtonPanel, true);
  AddComponent("ToolLibraryOnlyButton", "TAdvSpeedButton", &B::ToolLibraryOnlyButton, true);
  AddComponent("Bevel5", "TAdvBevel", &B::Bevel5, true);
  AddComponent("Bevel6", "TAdvBevel", &B::Bevel6, true);
  AddComponent("ToolFindButton", "TAdvSpeedButton", &B::ToolFindButton, true);
  AddComponent("Bevel9", "TAdvBevel", &B::Bevel9, true);
  AddComponent("ToolThumbnailsButton", "TAdvSpeedButton", &B::ToolThumbnailsButton, true);
  AddComponent("ToolDetailsButton", "TAdvSpeedButton", &B::ToolDetailsButton, true);
  AddComponent("BottomPanel", "TAdvPanel", &B::BottomPanel, true);
  AddComponent("BottomSplitter", "TSplitter", &B::BottomSplitter, true);
  AddComponent("ScrollBox", "TAdvScrollDisplay", &B::ScrollBox, true);
  AddComponent("Display", "TAdvPanel", &B::Display, true);
  AddComponent("Memo", "TAdvMemo", &B::Memo, true);
  AddComponent("OpenPanel", "TAdvPanel", &B::OpenPanel, true);
  AddComponent("OpenOkButton", "TAdvButton", &B::OpenOkButton, true);
  AddComponent("OpenCancelButton", "TAdvButton", &B::OpenCancelButton, true);
  AddComponent("ToolBar", "TAdvToolBar", &B::ToolBar, true);
  AddComponent("LibraryOnlyButton", "TAdvSpeedButton", &B::LibraryOnlyButton, true);
  AddComponent("FindButton", "TAdvSpeedButton", &B::FindButton, true);
  AddComponent("ThumbnailsButton", "TAdvSpeedButton", &B::ThumbnailsButton, true);
  AddComponent("DetailsButton", "TAdvSpeedButton", &B::DetailsButton, true);
  AddComponent("LibraryOnlyLabel", "TAdvLabel", &B::LibraryOnlyLabel, true);
  AddComponent("ViewLabel", "TAdvLabel", &B::ViewLabel, true);
  AddComponent("FilterTypesLabel", "TAdvLabel", &B::FilterTypesLabel, true);
  AddComponent("FindEntriesLabel", "TAdvLabel", &B::FindEntriesLabel, true);
  AddComponent("CopyButton", "TAdvSpeedButton", &B::CopyButton, true);
  AddComponent("CopyLabel", "TAdvLabel", &B::CopyLabel, true);
  AddComponent("PasteButton", "TAdvSpeedButton", &B::PasteButton, true);
  AddComponent("PasteLabel", "TAdvLabel", &B::PasteLabel, true);
  AddComponent("CutLabel", "TAdvLabel", &B::CutLabel, true);
  AddComponent("CutButton", "TAdvSpeedButton", &B::CutButton, true);
  AddComponent("DeleteButton", "TAdvSpeedButton", &B::DeleteButton, true);
  AddComponent("DeleteLabel", "TAdvLabel", &B::DeleteLabel, true);
  AddComponent("FileTypeInput", "TAdvComboBox", &B::FileTypeInput, true);
  AddComponent("SavePanel", "TAdvPanel", &B::SavePanel, true);
  AddComponent("TitleLabel", "TAdvLabel", &B::TitleLabel, true);
  AddComponent("FileNameLabel", "TAdvLabel", &B::FileNameLabel, true);
  AddComponent("SaveFormulasCheck", "TAdvCheckBox", &B::SaveFormulasCheck, true);
  AddComponent("SaveColorCheck", "TAdvCheckBox", &B::SaveColorCheck, true);
  AddComponent("SaveOkButton", "TAdvButton", &B::SaveOkButton, true);
  AddComponent("SaveCancelButton", "TAdvButton", &B::SaveCancelButton, true);
  AddComponent("TitleInput", "TAdvEdit", &B::TitleInput, true);
  AddComponent("FileNameInput", "TAdvEdit", &B::FileNameInput, true);
  AddComponent("SaveOpacityCheck", "TAdvCheckBox", &B::SaveOpacityCheck, true);
  AddComponent("MainMenu", "TMainMenu", &B::MainMenu, false);
  // The items are registered from the table that FillBrowseMenu uses later. A new row is thus
  // registered and placed without a further change here, provided the form class has the field.
  // The menu itself is registered just before its items.
  for (const TBrowseItemRow& Row : BrowseMainItems()) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  AddComponent("SmallImages", "TAdvImageList", &B::SmallImages, false);
  AddComponent("LargeImages", "TAdvImageList", &B::LargeImages, false);
  AddComponent("ListTimer", "TTimer", &B::ListTimer, false);
  AddComponent("ScrollTimer", "TTimer", &B::ScrollTimer, false);
  AddComponent("PopupMenu", "TPopupMenu", &B::PopupMenu, false);
  for (const TBrowseItemRow& Row : BrowsePopupItems()) AddComponent(Row.Name, "TMenuItem", Row.Field, false);
  // This is a plain TImageList, unlike the two lists of kind pictures above, and SetProperties
  // puts no pictures into it; it only sets how the list grows.
  AddComponent("ThumbImages", "TImageList", &B::ThumbImages, false);
}

// Expects the components to exist already, since each one is used through its field without a test
// for null. Within a control the order can matter: items come before the index that selects one,
// and a group before the state that depends on it.
void TBrowseFormLoader::SetProperties(TBrowseForm& Form) {
  TMainForm* Main = BrowseMainWindow();
  // Without a main window both lists are null, and the menus and buttons are given no pictures.
  // Their image indexes are set all the same, and the rest of the window is built as usual.
  TAdvImageList* MenuImages = Main != nullptr ? Main->MenuImages : nullptr;
  TAdvImageList* ToolbarImages = Main != nullptr ? Main->ToolbarImages : nullptr;

  // The settings every document window shares, then the browser's own.
  SetDocumentFormProperties(Form);
  Form.SetActiveControl(Form.Tree);
  Form.SetBorderWidth(2);
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmMainForm);
  SetDesignedFont(Form.GetFont());
  // FormCreate runs after construction, once the constructors stored their
  // arguments.
  Form.SetOldCreateOrder(false);
  // The handlers are methods of this very form, so events and form share one lifetime. FormResize
  // is also the splitters' handler further down: dragging a splitter runs the same code as
  // resizing the window.
  Form.OnClose = TCloseEvent(&Form, &B::FormClose);
  Form.OnCloseQuery = TCloseQueryEvent(&Form, &B::FormCloseQuery);
  Form.OnCreate = TNotifyEvent(&Form, &B::FormCreate);
  Form.OnResize = TNotifyEvent(&Form, &B::FormResize);
  Form.OnShortCut = TShortCutEvent(&Form, &B::FormShortCut);
  Form.OnShow = TNotifyEvent(&Form, &B::FormShow);
  Form.SetPixelsPerInch(96);
  // A modal browser is a dialog: the system menu and help, no minimise or
  // maximise (and so no document window's menus).
  if (Form.GetModalStyle() != bmModeless) Form.SetBorderIcons({biSystemMenu, biHelp});

  SetDocumentStatusBar(Form, Form.StatusBar);
  // Aligned to the bottom, the splitter is a horizontal bar that is dragged up and down, hence the
  // crVSplit cursor. MinSize keeps the panes beside it from being dragged below 50 pixels, and
  // rsUpdate resizes them during the drag instead of at its end.
  Form.MainSplitter->SetCursor(crVSplit);
  Form.MainSplitter->SetAlign(alBottom);
  Form.MainSplitter->SetMinSize(50);
  Form.MainSplitter->SetResizeStyle(rsUpdate);
  Form.MainSplitter->OnMoved = TNotifyEvent(&Form, &B::FormResize);
  SetPanel(Form.MiddlePanel, alClient, 0, 1);
  // No alignment is set here: in the VCL a splitter starts out aligned to the left, which fits its
  // place beside the left-aligned tree.
  Form.TopSplitter->SetMinSize(50);
  Form.TopSplitter->SetResizeStyle(rsUpdate);
  Form.TopSplitter->OnMoved = TNotifyEvent(&Form, &B::FormResize);

  TAdvTreeView* Tree = Form.Tree;
  Tree->SetHelpContext(4610);
  Tree->SetAlign(alLeft);
  // OnChange waits until the selection has rested for 150 milliseconds, so running through the
  // nodes with the arrow keys does not call TreeChange for each node passed.
  Tree->SetChangeDelay(150);
  Tree->SetDragMode(dmAutomatic);
  // The selected folder stays marked when the focus moves to the list, so the user can still see
  // whose contents are shown.
  Tree->SetHideSelection(false);
  Tree->SetIndent(19);
  Tree->SetRightClickSelect(true);
  Tree->SetShowRoot(false);
  Tree->SetTabOrder(1);
  Tree->OnChange = TTVChangedEvent(&Form, &B::TreeChange);
  // Tree and list share one drop handler, though each has its own handler for dragging over it.
  // ListDragDrop therefore has to tell from its arguments which control received the drop. With
  // automatic drag mode a drag starts from the mouse alone, without a call to begin it.
  Tree->OnDragDrop = TDragDropEvent(&Form, &B::ListDragDrop);
  Tree->OnDragOver = TDragOverEvent(&Form, &B::TreeDragOver);
  Tree->OnEdited = TTVEditedEvent(&Form, &B::TreeEdited);
  Tree->OnEditing = TTVEditingEvent(&Form, &B::TreeEditing);
  Tree->OnEnter = TNotifyEvent(&Form, &B::TreeEnter);
  Tree->OnExpanding = TTVExpandingEvent(&Form, &B::TreeExpanding);
  Tree->OnMouseUp = TMouseEvent(&Form, &B::TreeMouseUp);
  Tree->OnStartDrag = TStartDragEvent(&Form, &B::TreeStartDrag);

  TAdvListView* List = Form.List;
  List->SetHelpContext(4611);
  List->SetAlign(alClient);
  // Leaves the list without columns at this point. BeginUpdate and EndUpdate must stay paired, or
  // the control would go on holding back its updates.
  List->GetColumns().BeginUpdate();
  List->GetColumns().Clear();
  List->GetColumns().EndUpdate();
  // The interface file's view is a report table: the control says so, and
  // the window's own view style (Thumbnails at first) then makes its icon
  // view, instead of taking the table for one.
  List->SetViewStyle(vsReport);
  List->SetDragMode(dmAutomatic);
  List->SetHideSelection(false);
  List->SetMultiSelect(true);
  // The list is virtual: it stores no items but asks ListData for the contents of a row when it
  // needs them, and ListDataFind when it searches for one, for instance while the user types a
  // name. The form must keep the list's item count in step with its own data, or rows would be
  // requested that do not exist.
  List->SetOwnerData(true);
  List->SetTabOrder(2);
  List->OnChange = TLVChangeEvent(&Form, &B::ListChange);
  List->OnColumnClick = TLVColumnClickEvent(&Form, &B::ListColumnClick);
  List->OnData = TLVOwnerDataEvent(&Form, &B::ListData);
  List->OnDataFind = TLVOwnerDataFindEvent(&Form, &B::ListDataFind);
  List->OnDblClick = TNotifyEvent(&Form, &B::ListDblClick);
  List->OnEdited = TLVEditedEvent(&Form, &B::ListEdited);
  List->OnEditing = TLVEditingEvent(&Form, &B::ListEditing);
  List->OnEnter = TNotifyEvent(&Form, &B::ListEnter);
  List->OnDragDrop = TDragDropEvent(&Form, &B::ListDragDrop);
  List->OnDragOver = TDragOverEvent(&Form, &B::ListDragOver);
  List->OnMouseUp = TMouseEvent(&Form, &B::ListMouseUp);
  List->OnStartDrag = TStartDragEvent(&Form, &B::ListStartDrag);

  SetPanel(Form.TopPanel, alTop, 0);
  SetPanel(Form.LocationPanel, alClient, 0);
  Form.LocationLabel->SetFocusControl(Form.LocationInput);
  SetPanel(Form.ToolButtonPanel, alRight, 1);
  // Only the left edge of these bevels is drawn, which turns each into a vertical line between
  // groups of buttons.
  for (TAdvBevel* Bevel : {Form.Bevel5, Form.Bevel6, Form.Bevel9}) Bevel->SetShape(bsLeftLine);

  TAdvComboBox* Location = Form.LocationInput;
  Location->SetHelpContext(4609);
  // The box must not complete what is typed by itself, since a path under way could then turn into
  // another entry of the list.
  Location->SetAutoComplete(false);
  Location->SetTabOrder(0);
  // Typing commits nothing; choosing an item or pressing Return does.
  Location->SetDelay(-1);
  Location->SetDropDownOwnerDraw(true);
  Location->OnDrawItem = TDrawItemEvent(&Form, &B::LocationInputDrawItem);
  Location->OnClose = TNotifyEvent(&Form, &B::LocationInputClose);
  // Closing the drop-down list and committing typed text end in the same handler, so both ways of
  // choosing a location act alike. The handler has to cope with being called for either event.
  Location->OnInput = TNotifyEvent(&Form, &B::LocationInputClose);

  SetPanel(Form.BottomPanel, alBottom, 1, 1);
  Form.BottomSplitter->SetAlign(alRight);
  Form.BottomSplitter->SetResizeStyle(rsUpdate);
  Form.BottomSplitter->OnMoved = TNotifyEvent(&Form, &B::FormResize);
  TAdvScrollDisplay* ScrollBox = Form.ScrollBox;
  ScrollBox->SetAlign(alRight);
  ScrollBox->SetBorderStyle(bsSingle);
  // The three bytes are equal, 146 each, so this is a neutral grey whichever way round red and
  // blue are stored. ParentColor is turned off so that the box does not take its parent's colour
  // instead.
  ScrollBox->SetColor(static_cast<TColor>(0x929292));
  ScrollBox->SetParentColor(false);
  ScrollBox->SetTabOrder(0);
  ScrollBox->OnResize = TNotifyEvent(&Form, &B::ScrollBoxResize);
  // Set by hand rather than through SetPanel, as it gets no alignment but needs its own painting
  // and hints. DisplayPaint draws the contents. ParentShowHint is off so that the parent's setting
  // cannot switch the hints off again.
  TAdvPanel* Display = Form.Display;
  Display->SetHelpContext(4613);
  Display->SetBevelOuter(bvNone);
  Display->SetParentShowHint(false);
  Display->SetShowHint(true);
  Display->SetTabOrder(0);
  Display->SetOpenGL(false);
  Display->OnResize = TNotifyEvent(&Form, &B::DisplayResize);
  Display->OnPaint = TNotifyEvent(&Form, &B::DisplayPaint);
  Form.Memo->SetAlign(alClient);
  Form.Memo->SetReadOnly(true);
  Form.Memo->SetScrollBars(ssBoth);
  Form.Memo->SetTabOrder(1);

  SetPanel(Form.OpenPanel, alBottom, 2);
  // The button has no modal result, so a click does not close the window by itself: it runs
  // ListDblClick, the same path as a double click in the list or Open in the popup menu. Cancel
  // needs no handler, since its modal result ends a modal browser with mrCancel.
  Form.OpenOkButton->SetHelpContext(4614);
  Form.OpenOkButton->SetDefault(true);
  Form.OpenOkButton->SetTabOrder(0);
  Form.OpenOkButton->SetUseDialogKeys(false);
  Form.OpenOkButton->OnClick = TNotifyEvent(&Form, &B::ListDblClick);
  Form.OpenCancelButton->SetHelpContext(4615);
  Form.OpenCancelButton->SetCancel(true);
  Form.OpenCancelButton->SetModalResult(mrCancel);
  Form.OpenCancelButton->SetTabOrder(1);
  Form.OpenCancelButton->SetUseDialogKeys(false);

  TAdvToolBar* Bar = Form.ToolBar;
  Bar->SetAlign(alTop);
  Bar->SetBevelOuter(bvNone);
  Bar->SetTabOrder(3);
  Bar->SetOpenGL(false);
  // The bar gets both sizes of the tool bar pictures so that it can change its style; it starts
  // with large icons and text. When the main window is absent, both are null.
  Bar->SetLargeImages(ToolbarImages);
  Bar->SetSmallImages(Main != nullptr ? Main->ToolbarSmallImages : nullptr);
  Bar->SetStyle(tbsLargeIconsWithText);
  // This handler belongs to TDocumentForm, not to the browser's own class, so a change to it is
  // not confined to the browser.
  Bar->OnChange = TNotifyEvent(&Form, &TDocumentForm::ToolBarChange);

  // ToolbarList chooses the image list that ImageIndex counts in: true for the tool bar pictures,
  // false for the menu pictures. In the VCL, speed buttons with the same parent and the same group
  // above 0 exclude each other, and AllowAllUp lets the pressed one be released again. That makes
  // Library Only, alone in group 1, an on/off switch, while Thumbnails and Details share group 2.
  struct TButtonRow {
    TAdvSpeedButton* B::*Field;
    int32_t HelpContext;
    int32_t ImageIndex;
    bool ToolbarList;
    int32_t GroupIndex;
    bool AllowAllUp;
    const char* Hint;
    void (B::*OnClick)(TObject*);
  };
  // Indexes cannot be carried over between the two lists: finding entries is 28 in the menu
  // pictures but 4 in the tool bar pictures, and cutting is 8 in one and 14 in the other. In a
  // hint, the part before the bar is the short tip shown at the button, and the part after it is
  // the long text meant for a status bar. Several commands appear twice, once for each of two sets
  // of buttons, with the same handler.
  static const TButtonRow Buttons[] = {
      {&B::ToolUpButton, 4605, 5, false, 0, false, "Up (Backspace)|Goes up one level.", &B::UpButtonClick},
      {&B::ToolLibraryOnlyButton, 4606, 63, false, 1, true,
       "Library Only (Ctrl+L)|Shows the library folders only, or shows all folders.", &B::LibraryOnlyItemClick},
      {&B::ToolFindButton, 4604, 28, false, 0, true, "Find Entries (Ctrl+F)|Finds entries in files.",
       &B::FindItemClick},
      {&B::ToolThumbnailsButton, 4621, 102, false, 2, true, "View|Changes how items are shown.",
       &B::ThumbnailsItemClick},
      {&B::ToolDetailsButton, 4621, 106, false, 2, true, "View|Changes how items are shown.", &B::DetailsItemClick},
      {&B::LibraryOnlyButton, 4606, 63, false, 1, true,
       "Library Only (Ctrl+L)|Shows the library folders only, or shows all folders.", &B::LibraryOnlyItemClick},
      {&B::FindButton, 4604, 4, true, 0, false, "Find Entries (Ctrl+F)|Finds entries in files.", &B::FindItemClick},
      {&B::ThumbnailsButton, 4621, 102, false, 2, true, "Thumbnails|Displays items as thumbnails with preview images.",
       &B::ThumbnailsItemClick},
      {&B::DetailsButton, 4621, 106, false, 2, true, "Details|Displays items in a list with detailed information.",
       &B::DetailsItemClick},
      {&B::CopyButton, 4106, 9, true, 0, false,
       "Copy (Ctrl+C)|Copies the parameters of the fractal to the Clipboard.", &B::CopyItemClick},
      {&B::PasteButton, 4106, 10, true, 0, false,
       "Paste (Ctrl+V)|Pastes the contents of the Clipboard into the fractal.", &B::PasteItemClick},
      {&B::CutButton, 4106, 14, true, 0, false,
       "Cut (Ctrl+X)|Removes the selected items and copies them onto the Clipboard.", &B::CutItemClick},
      {&B::DeleteButton, 4106, 15, true, 0, false, "Delete (Del)|Removes the selected items.", &B::DeleteItemClick},
  };
  for (const TButtonRow& Row : Buttons) {
    TAdvSpeedButton* Button = Form.*Row.Field;
    Button->SetHelpContext(Row.HelpContext);
    Button->SetImages(Row.ToolbarList ? ToolbarImages : MenuImages);
    Button->SetImageIndex(Row.ImageIndex);
    // Group 0 means an ordinary push button, so the group is left alone there.
    if (Row.GroupIndex != 0) Button->SetGroupIndex(Row.GroupIndex);
    if (Row.AllowAllUp) Button->SetAllowAllUp(true);
    // Detached from the parent's setting first, so that the hints show whatever the parent does.
    Button->SetParentShowHint(false);
    Button->SetShowHint(true);
    Button->SetHint(Row.Hint);
    Button->OnClick = TNotifyEvent(&Form, Row.OnClick);
  }
  for (TAdvLabel* Label : {Form.LibraryOnlyLabel, Form.ViewLabel, Form.FilterTypesLabel, Form.FindEntriesLabel})
    Label->SetAlignment(taCenter);
  // Unlike the four labels above, these start hidden and appear only when code makes them visible.
  for (TAdvLabel* Label : {Form.CopyLabel, Form.PasteLabel, Form.CutLabel, Form.DeleteLabel}) {
    Label->SetAlignment(taCenter);
    Label->SetVisible(false);
  }

  // The position in this list is the index of the file type, and it runs in the same order as the
  // File Types menus. The menus have a divider after the first item, though, so the numbers part
  // after it: Parameter Files is index 2 here but position 3 in the menu. A new type has to be
  // added in the same place in all of them.
  static const char* const FileTypeNames[] = {"All Files",       "Fractal Files",    "Parameter Files",
                                              "Gradient Files",  "Transformations",  "Fractal Formulas",
                                              "Coloring Algorithms", "Plug-Ins"};
  TAdvComboBox* Types = Form.FileTypeInput;
  for (const char* Name : FileTypeNames) Types->GetItems().Add(Name);
  Types->SetHelpContext(4607);
  Types->SetAutoComplete(false);
  Types->SetStyle(csOwnerDrawFixed);
  Types->SetItemHeight(17);
  // The items have to be in the box before one can be chosen. Index 0 is "All Files", matching the
  // text set below and the radio items that start checked in both menus.
  Types->SetItemIndex(0);
  Types->SetParentShowHint(false);
  Types->SetShowHint(true);
  Types->SetHint("File Types (Ctrl+T)|Selects the visible file types.");
  Types->SetTabOrder(0);
  Types->SetText("All Files");
  Types->SetDropDownOwnerDraw(false);
  Types->OnClick = TNotifyEvent(&Form, &B::FileTypeInputClick);
  Types->OnDrawItem = TDrawItemEvent(&Form, &B::FileTypeInputDrawItem);
  // The item list again, replaced in one step. The box keeps its text: a
  // box that is not editable shows its item of that text again.
  const std::string Shown = Types->GetText();
  // The text was saved before this point because replacing the items can drop the selection. Here
  // it is "All Files", which is also in the new list, so setting it afterwards selects index 0
  // again. The names come from the same array as before, and the box therefore cannot end up with
  // a text it has no item for.
  TStringList Names;
  for (const char* Name : FileTypeNames) Names.Add(Name);
  Types->GetItems().Assign(Names);
  Types->SetText(Shown);

  SetPanel(Form.SavePanel, alBottom, 4);
  Form.TitleLabel->SetFocusControl(Form.TitleInput);
  Form.FileNameLabel->SetFocusControl(Form.FileNameInput);
  // The tab orders on this panel do not follow the order of the statements. By number they run:
  // title 0, file name 1, formulas 2, OK 3, Cancel 4, colour 5, opacity 6. Adding a control in
  // between means renumbering the ones after it.
  Form.SaveFormulasCheck->SetHelpContext(4621);
  Form.SaveFormulasCheck->SetTabOrder(2);
  Form.SaveColorCheck->SetHelpContext(4619);
  Form.SaveColorCheck->SetChecked(true);
  Form.SaveColorCheck->SetTabOrder(5);
  Form.SaveOkButton->SetHelpContext(4618);
  Form.SaveOkButton->SetDefault(true);
  Form.SaveOkButton->SetTabOrder(3);
  Form.SaveOkButton->SetUseDialogKeys(false);
  // Saving is confirmed through the same handler as opening, so ListDblClick has to tell the two
  // uses of the window apart. As on the open panel, only Cancel carries a modal result.
  Form.SaveOkButton->OnClick = TNotifyEvent(&Form, &B::ListDblClick);
  Form.SaveCancelButton->SetHelpContext(4615);
  Form.SaveCancelButton->SetCancel(true);
  Form.SaveCancelButton->SetModalResult(mrCancel);
  Form.SaveCancelButton->SetTabOrder(4);
  Form.SaveCancelButton->SetUseDialogKeys(false);
  Form.TitleInput->SetHelpContext(4616);
  Form.TitleInput->SetTabOrder(0);
  // Title and file name report to one handler, which can thus judge both inputs together after a
  // change to either.
  Form.TitleInput->OnChange = TNotifyEvent(&Form, &B::FileInputChange);
  Form.FileNameInput->SetHelpContext(4617);
  Form.FileNameInput->SetTabOrder(1);
  Form.FileNameInput->OnChange = TNotifyEvent(&Form, &B::FileInputChange);
  Form.SaveOpacityCheck->SetHelpContext(4620);
  Form.SaveOpacityCheck->SetChecked(true);
  Form.SaveOpacityCheck->SetTabOrder(6);

  // Made in code: the menus, the kind pictures, the timers, the thumbnails.
  Form.MainMenu->SetImages(MenuImages);
  // Fills the menu while it is not yet attached to the window; SetReferences does that at the very
  // end.
  FillBrowseMenu(Form, Form.MainMenu->GetItems(), BrowseMainItems());
  // The numbers are size, capacity and growth: pictures of 16 x 16 with room for 24 images,
  // growing by 116. They are drawn in the button text colour of this moment, so a later change of
  // colours reaches them only if the lists are loaded again.
  LoadCommandImageList(Form.SmallImages, plBrowseSmall, 16, 24, 116);
  LoadCommandImageList(Form.LargeImages, plBrowseLarge, 32, 24, 104);
  // A VCL timer is enabled when created, so it is switched off before the interval and the handler
  // are set. Both timers stay idle until other code enables them; they then fire every 150 and 200
  // milliseconds.
  Form.ListTimer->SetEnabled(false);
  Form.ListTimer->SetInterval(150);
  Form.ListTimer->SetOnTimer(TNotifyEvent(&Form, &B::ListTimerTimer));
  Form.ScrollTimer->SetEnabled(false);
  Form.ScrollTimer->SetInterval(200);
  Form.ScrollTimer->SetOnTimer(TNotifyEvent(&Form, &B::ScrollTimerTimer));
  Form.PopupMenu->SetImages(MenuImages);
  // OnPopup is raised just before the menu opens, which makes its handler the place to bring the
  // items' state up to date.
  Form.PopupMenu->OnPopup = TNotifyEvent(&Form, &B::PopupMenuPopup);
  FillBrowseMenu(Form, Form.PopupMenu->GetItems(), BrowsePopupItems());
  // The list makes room for 32 more images at a time, so that adding thumbnails one by one does
  // not enlarge it at each step.
  Form.ThumbImages->SetAllocBy(32);
}

// Holds the links from one component to another. It needs the lists and the menu that
// SetProperties filled, so it must not run before it.
void TBrowseFormLoader::SetReferences(TBrowseForm& Form) {
  Form.Tree->SetImages(Form.SmallImages);
  // In icon view the list draws from its large images, here the thumbnails and not the 32 x 32
  // kind pictures of LargeImages. Details view uses the small kind pictures, the same list the
  // tree shows, so a change to SmallImages affects both controls.
  Form.List->SetLargeImages(Form.ThumbImages);
  Form.List->SetSmallImages(Form.SmallImages);
  // Last: the form's menu, so the window never shows a partly built menu
  // bar.
  Form.SetMenu(Form.MainMenu);
}
