// The browser's list: the listings of folders and entry files in the list
// model, the sort order, the selection helpers and the status bar. The
// rules themselves are plain functions (ui/UiBrowseListing.h); this file
// applies them to the window's controls.

#include <cmath>
#include <cstdint>
#include <string>

#include "controls/AdvButtons.h"
#include "controls/AdvCtrlsLists.h"
#include "controls/AdvCtrlsStatus.h"
#include "general/CommonUtilsFiles.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiBrowseListing.h"
#include "ui/UiUtils.h"

namespace {

// The wait cursor for one scope.
class TListWaitCursor {
public:
  TListWaitCursor() { PushWaitCursor(); }
  ~TListWaitCursor() { PopWaitCursor(); }
  TListWaitCursor(const TListWaitCursor&) = delete;
  TListWaitCursor& operator=(const TListWaitCursor&) = delete;
};

// One begin-update of a list's items or columns.
template <class T>
class TListUpdateScope {
public:
  // The target must outlive the scope. EndUpdate runs on every way out, an exception included, so
  // a fill that throws does not leave the control frozen.
  explicit TListUpdateScope(T& Target) : FTarget(Target) { FTarget.BeginUpdate(); }
  ~TListUpdateScope() { FTarget.EndUpdate(); }
  TListUpdateScope(const TListUpdateScope&) = delete;
  TListUpdateScope& operator=(const TListUpdateScope&) = delete;

private:
  T& FTarget;
};

// Menu items and buttons may be null here and are then skipped, so SetViewStyle can name them all
// without testing each one.
void CheckListItem(TMenuItem* Item, bool Value) {
  if (Item != nullptr) Item->SetChecked(Value);
}

void PressListButton(TAdvSpeedButton* Button, bool Value) {
  if (Button != nullptr) Button->SetDown(Value);
}

// These are the styles whose rows stand for entries inside a file. lsFolder and lsNone are not
// among them, and SelectEntryByName does nothing in those two.
bool IsEntryListStyle(TBrowseListStyle Style) {
  return Style == lsParameters || Style == lsGradient || Style == lsFormula;
}

}  // namespace

// --- filling -----------------------------------------------------------------------

void TBrowseForm::FillList(TTreeNode* Node) {
  // A null node means the first node of the tree. With an empty tree the present listing stays as
  // it is.
  if (Node == nullptr) Node = Tree->GetItems().GetFirstNode();
  if (Node == nullptr) return;
  // Declared outside the inner block, so the wait cursor also covers the status bar and the
  // thumbnails, while the update of the items ends before both.
  TListWaitCursor Wait;
  {
    TListUpdateScope Update(List->GetItems());
    const int32_t Kind = Node->GetImageIndex();
    const TBrowseListStyle Style = BrowseListStyleOfKind(Kind, Node == FComputerNode);
    if (Style == lsFolder) {
      // A folder listing has no current file. The other styles set both fields before their fill
      // method runs, because the fills read the file from these fields and not from the node.
      FCurrentFileName.clear();
      FCurrentFileType = nullptr;
    } else {
      std::string Path = NodePath(Node);
      while (!Path.empty() && Path.back() == '/') Path.pop_back();
      FCurrentFileName = Path;
      FCurrentFileType = BrowseEntryFileType(Path, Kind);
    }
    // The control drops its rows before the model does, so it holds no count that reaches past the
    // model during the refill. The new count is set only after the fill and the sort.
    List->GetItems().SetCount(0);
    FListModel->Clear();
    // This has to come before the sort below: a change of style also loads that style's sort
    // column and direction, which ListCompare reads.
    SetListStyle(Style);
    switch (Style) {
      case lsParameters:
        FillParametersList(Node);
        break;
      case lsGradient:
        FillGradientList(Node);
        break;
      case lsFormula:
        FillFormulaList(Node);
        break;
      default:
        FillFolderList(Node);
        break;
    }
    FListModel->Sort();
    List->GetItems().SetCount(FListModel->GetCount());
    List->ScrollToTop();
    UpdateClipboardControls(bcNormalControls, nullptr);
    MarkCutListItems();
    // Set last, so a fill that throws leaves the node of the former listing here.
    FListNode = Node;
  }
  UpdateStatusBar();
  RestartThumbnails();
}

// Moves the columns from one style to another: save the old layout, switch, build the default
// columns, load the saved layout over them. A refill in the same style returns at once, so widths
// the user has dragged and the sort order stay.
void TBrowseForm::SetListStyle(TBrowseListStyle Style) {
  if (Style == lsNone || Style == FListStyle) return;
  TConfigManager* Config = GetConfigManager();
  // Must run before FListStyle changes, since SerializeColumns builds its setting names from that
  // field. On the first listing the style is still lsNone and there is nothing to save.
  if (FListStyle != lsNone && Config != nullptr)
    if (std::shared_ptr<IStructuredSerializer> Writer = Config->CreateWriter("Browser"))
      SerializeColumns(Writer->GetSerializer());
  FListStyle = Style;
  TListUpdateScope Update(List->GetItems());
  SetColumns(Style);
  // Reading follows SetColumns because the widths just set from the table are handed to the
  // serializer as the defaults.
  if (Config != nullptr)
    if (std::shared_ptr<IStructuredSerializer> Reader = Config->CreateReader("Browser"))
      SerializeColumns(Reader->GetSerializer());
  UpdateSortIndicator();
}

// Reuses the columns that exist and adds or deletes only at the end. Going from five columns to
// three deletes index 4, then index 3, and then rewrites 0 to 2.
void TBrowseForm::SetColumns(TBrowseListStyle Style) {
  const std::span<const TBrowseListColumn> Table = BrowseListColumns(Style);
  TListColumns& Columns = List->GetColumns();
  TListUpdateScope Update(Columns);
  const int32_t Count = static_cast<int32_t>(Table.size());
  while (Columns.GetCount() < Count) Columns.Add();
  while (Columns.GetCount() > Count) Columns.Delete(Columns.GetCount() - 1);
  for (int32_t I = 0; I < Count; ++I) {
    TListColumn* Column = Columns[I];
    Column->SetCaption(Table[static_cast<size_t>(I)].Caption);
    // The table holds unscaled widths; they are fitted to the screen's resolution here.
    Column->SetWidth(ScaleDpiValue(Table[static_cast<size_t>(I)].Width));
    Column->SetAlignment(Table[static_cast<size_t>(I)].Alignment);
  }
}

// One routine serves both loading and saving: each value goes through the serializer and what
// comes back is stored again. The names are the prefix plus the column's index, "Sort" or
// "SortDir", so the columns must already match FListStyle when this is called.
void TBrowseForm::SerializeColumns(TSettingSerializer* Serializer) {
  if (Serializer == nullptr || FListStyle == lsNone) return;
  const std::string Prefix = BrowseColumnPrefix(FModalStyle, FListStyle);
  TListColumns& Columns = List->GetColumns();
  for (int32_t I = 0; I < Columns.GetCount(); ++I) {
    TListColumn* Column = Columns[I];
    const int32_t Width = Column->GetWidth();
    Column->SetWidth(Serializer->SerializePixels(Prefix + IntToStr(I), Width, Width));
  }
  FSortColumn = Serializer->SerializeInteger(Prefix + "Sort", FSortColumn, 0);
  FSortAscending = Serializer->SerializeBool(Prefix + "SortDir", FSortAscending, true);
}

void TBrowseForm::FillFolderList(TTreeNode* Node) {
  // The listing function knows nothing of the form; these two callbacks bring in the form's own
  // filters. Accepts also hands back the file type and the image kind through its reference
  // parameters.
  TBrowseFolderRules Rules;
  Rules.IsShown = [this](const std::string& Path, TFileExtendedAttributes Attributes) {
    return IsShownItem(Path, Attributes);
  };
  Rules.Accepts = [this](const std::string& Extension, const TFileType*& Type, int32_t& Kind) {
    return AcceptsFile(Extension, Type, Kind);
  };
  FillBrowseFolderListing(*FListModel, NodePath(Node), Rules);
}

void TBrowseForm::FillParametersList(TTreeNode* /*Node*/) {
  // The node is not needed: FillList has already put the path and the type into the two fields.
  FillBrowseParametersListing(*FListModel, FCurrentFileName, FCurrentFileType);
}

void TBrowseForm::FillGradientList(TTreeNode* /*Node*/) {
  FillBrowseGradientListing(*FListModel, FCurrentFileName, FCurrentFileType);
}

void TBrowseForm::FillFormulaList(TTreeNode* Node) {
  FillBrowseFormulaListing(*FListModel, FCurrentFileName, FCurrentFileType, FFileTypeFilter, FBaseClassName,
                           Node != nullptr ? Node->GetImageIndex() : KindOfFileType(FCurrentFileType));
}

void TBrowseForm::AddEntryItem(TEntryData* Entry, const TFileType* Type, int32_t Kind) {
  if (Entry != nullptr) AddBrowseEntryItem(*FListModel, FCurrentFileName, *Entry, Type, Kind);
}

// --- order -------------------------------------------------------------------------

void TBrowseForm::ListCompare(TObject* /*Sender*/, TVirtualListItem* Item1, TVirtualListItem* Item2, int32_t& Compare) {
  // The order is read from the form's fields at each comparison, so a change to the sort column or
  // direction shows only after the model is sorted again.
  TBrowseListOrder Order;
  Order.Style = FListStyle;
  Order.SortColumn = FSortColumn;
  Order.SortAscending = FSortAscending;
  Order.GroupByRating = GroupingByRating();
  Compare = CompareBrowseItems(Order, *Item1, *Item2);
}

// A click on the sorted column turns the direction round; another column starts ascending. From
// column 0 ascending, clicks on 0, 2 and 0 give 0 descending, 2 ascending and 0 ascending.
void TBrowseForm::ListColumnClick(TObject* /*Sender*/, TListColumn* Column) {
  if (Column == nullptr) return;
  std::string Caption;
  bool Remembered = false;
  // The caption is kept, not the index, because after the sort the same index names another row.
  // Only one row is remembered, so a multiple selection shrinks to a single row.
  if (TListItem* Selected = List->GetSelected()) {
    const int32_t Index = Selected->GetIndex();
    if (Index >= 0 && Index < FListModel->GetCount()) {
      Caption = FListModel->GetItem(Index)->Caption;
      Remembered = true;
    }
  }
  if (Column->GetIndex() == FSortColumn) {
    FSortAscending = !FSortAscending;
  } else {
    FSortColumn = Column->GetIndex();
    FSortAscending = true;
  }
  FListModel->Sort();
  // The range includes both ends; an empty model would give 0 to -1, hence the test.
  if (FListModel->GetCount() > 0) List->UpdateItems(0, FListModel->GetCount() - 1);
  UpdateSortIndicator();
  if (Remembered) {
    List->ClearSelection();
    SelectItemByCaption(Caption);
  }
}

void TBrowseForm::UpdateSortIndicator() {
  if (FListStyle == lsNone) return;
  List->SetSortColumn(FSortColumn, FSortAscending ? soAscending : soDescending);
}

// --- rows ----------------------------------------------------------------------------

void TBrowseForm::ListData(TObject* /*Sender*/, TListItem* Item) {
  // The control keeps no text of its own and asks for each row when it needs it. An index outside
  // the model leaves the item untouched.
  const int32_t Index = Item->GetIndex();
  if (Index < 0 || Index >= FListModel->GetCount()) return;
  const TVirtualListItem* Row = FListModel->GetItem(Index);
  Item->SetCaption(Row->Caption);
  Item->SetImageIndex(Row->ImageIndex);
  Item->SetOverlayIndex(Row->OverlayIndex);
  Item->SetData(reinterpret_cast<void*>(Row->Data));
  TStringList& SubItems = Item->GetSubItems();
  // Without the clear, a second request for the same item would append its columns again.
  SubItems.Clear();
  for (int32_t I = 0; I < Row->SubItems->GetCount(); ++I) SubItems.Add((*Row->SubItems)[I]);
}

void TBrowseForm::ListDataFind(TObject* /*Sender*/, TItemFind Find, const std::string& FindString,
                               const TPoint& /*FindPosition*/, void* /*FindData*/, int32_t StartIndex,
                               TSearchDirection /*Direction*/, bool Wrap, int32_t& Index) {
  // Only searches by text are answered. For other kinds Index keeps the value it came with, and
  // the direction and position are ignored throughout.
  if (Find != ifPartialString && Find != ifExactString) return;
  Index = FindBrowseCaption(*FListModel, FindString, StartIndex, Wrap);
}

// --- selection -------------------------------------------------------------------------

void TBrowseForm::SelectionChanged() {
  // The entry is cleared first, so a folder row, or a list with nothing selected, leaves no entry
  // from an earlier listing. The file name stays until a folder row replaces it.
  FSelectedEntryName.clear();
  FSelectedEntryType = nullptr;
  if (TListItem* Selected = List->GetSelected()) {
    const int32_t Index = Selected->GetIndex();
    if (Index >= 0 && Index < FListModel->GetCount()) {
      const TVirtualListItem* Row = FListModel->GetItem(Index);
      // In fractal files and map palettes the rows do not become the selected entry; the title
      // also stays as it was.
      const bool WholeFile = FCurrentFileType != nullptr &&
                             (FCurrentFileType->Id == fiFractal || FCurrentFileType->Id == fiMapPalette);
      if (FListStyle == lsFolder) {
        FSelectedFileName = JoinBrowsePath(FLocation, Row->Caption);
      } else if (!WholeFile) {
        FSelectedTitle = Row->Caption;
        FSelectedEntryName = Row->SubItems->GetCount() > 0 ? (*Row->SubItems)[0] : std::string();
        FSelectedEntryType = Row->FileType;
      }
    }
  }
  // The pane follows 150 ms after the last change, not at every step of
  // the cursor.
  ListTimer->SetEnabled(false);
  // Off and on again restarts the countdown: changes at 0 and at 100 ms bring one update of the
  // pane, at 250 ms.
  ListTimer->SetEnabled(true);
}

void TBrowseForm::ListChange(TObject* /*Sender*/, TListItem* Item, TItemChange Change) {
  // A move of the cursor also reports the row that is left; only the row that now has the focus
  // sets the selection. The status bar follows every change, since the number of selected rows can
  // change without the focus.
  if (Change == ctState && Item != nullptr && Item->GetFocused()) {
    UpdateClipboardControls(bcNormalControls, nullptr);
    SelectionChanged();
  }
  UpdateStatusBar();
}

void TBrowseForm::ListEnter(TObject* /*Sender*/) {
  UpdateClipboardControls(bcNormalControls, nullptr);
  SelectionChanged();
}

// Takes the first row whose caption matches, ignoring case. It does not clear an earlier
// selection, which is why ListColumnClick does so first. Without a match nothing changes.
void TBrowseForm::SelectItemByCaption(const std::string& Caption) {
  for (int32_t I = 0; I < FListModel->GetCount(); ++I)
    if (SameText(FListModel->GetItem(I)->Caption, Caption)) {
      TListItem* Item = List->GetItems()[I];
      Item->SetSelected(true);
      Item->SetFocused(true);
      Item->MakeVisible(false);
      return;
    }
}

// Looks for the identifier in the first subitem and, unlike SelectEntryByName, respects case. It
// does not scroll; RenameListItem does that afterwards.
void TBrowseForm::SelectEntryItem(const std::string& Identifier) {
  for (int32_t I = 0; I < FListModel->GetCount(); ++I) {
    const TVirtualListItem* Row = FListModel->GetItem(I);
    if (Row->SubItems->GetCount() > 0 && (*Row->SubItems)[0] == Identifier) {
      TListItem* Item = List->GetItems()[I];
      Item->SetSelected(true);
      Item->SetFocused(true);
      return;
    }
  }
}

// Selects through a posted message, so the row is chosen once the message loop runs; the entry
// points call this before ShowModal. The name is stored even when no row has it, so the name of an
// entry yet to be made is kept.
void TBrowseForm::SelectEntryByName(const std::string& Identifier) {
  if (Identifier == FSelectedEntryName || !IsEntryListStyle(FListStyle)) return;
  int32_t Found = -1;
  for (int32_t I = 0; I < FListModel->GetCount() && Found < 0; ++I) {
    const TVirtualListItem* Row = FListModel->GetItem(I);
    if (Row->SubItems->GetCount() > 0 && SameText((*Row->SubItems)[0], Identifier)) Found = I;
  }
  FSelectedEntryName = Identifier;
  if (Found >= 0) PostControlMessage(this, WM_BROWSESELECTITEM, static_cast<WPARAM>(Found), 0);
}

void TBrowseForm::SelectListIndex(TMessage& Message) {
  const int64_t Index = static_cast<int64_t>(Message.WParam);
  // Checked again here, because the list may have been refilled between the posting and this call.
  if (Index < 0 || Index >= FListModel->GetCount()) return;
  if (List->CanFocus()) List->SetFocus();
  List->ClearSelection();
  TListItem* Item = List->GetItems()[static_cast<int32_t>(Index)];
  Item->SetFocused(true);
  Item->SetSelected(true);
  Item->MakeVisible(false);
}

void TBrowseForm::SelectAllItemClick(TObject* /*Sender*/) {
  if (List->CanFocus()) List->SetFocus();
  TListUpdateScope Update(List->GetItems());
  List->SelectAll();
}

void TBrowseForm::InvertSelectionItemClick(TObject* /*Sender*/) {
  if (List->CanFocus()) List->SetFocus();
  TListUpdateScope Update(List->GetItems());
  // Each row is flipped on its own: of four rows with only row 1 selected, rows 0, 2 and 3 end up
  // selected.
  for (int32_t I = 0; I < List->GetItems().GetCount(); ++I)
    List->SetItemState(I, isSelected, !List->IsItemStateOn(I, isSelected));
}

// --- view --------------------------------------------------------------------------------

void TBrowseForm::SetViewStyle(TBrowseViewStyle Style) {
  const TViewStyle Platform = Style == bvThumbnails ? vsIcon : vsReport;
  // Both the field and the control must agree before the call is skipped; a control that stands in
  // another view is still corrected.
  if (Style == FViewStyle && List->GetViewStyle() == Platform) return;
  // True when only the control had to be brought into line. The listing is then still right and is
  // not filled again.
  const bool DetailsToDetails = FViewStyle == bvReport && Style == bvReport;
  FViewStyle = Style;
  List->SetViewStyle(Platform);
  const bool Thumbnails = Style == bvThumbnails;
  CheckListItem(ThumbnailsItem, Thumbnails);
  CheckListItem(PopupThumbnailsItem, Thumbnails);
  CheckListItem(DetailsItem, !Thumbnails);
  CheckListItem(PopupDetailsItem, !Thumbnails);
  PressListButton(ThumbnailsButton, Thumbnails);
  PressListButton(ToolThumbnailsButton, Thumbnails);
  PressListButton(DetailsButton, !Thumbnails);
  PressListButton(ToolDetailsButton, !Thumbnails);
  if (Thumbnails) List->SetLargeImages(ThumbImages);
  if (!FCreating && !DetailsToDetails) FillList(Tree->GetSelected());
}

void TBrowseForm::ThumbnailsItemClick(TObject* /*Sender*/) { SetViewStyle(bvThumbnails); }

void TBrowseForm::DetailsItemClick(TObject* /*Sender*/) { SetViewStyle(bvReport); }

// The platform's icon view lays its icons out itself: no item binds these.
void TBrowseForm::ArrangeIconsItemClick(TObject* /*Sender*/) {}

void TBrowseForm::LineUpIconsItemClick(TObject* /*Sender*/) {}

// --- status bar ---------------------------------------------------------------------------

void TBrowseForm::UpdateStatusBar() {
  // The code below writes panels 0 and 1, so a bar with fewer than two is left alone.
  if (StatusBar == nullptr || StatusBar->GetPanels().GetCount() <= 1) return;
  const int32_t Selected = List->GetSelCount();
  StatusBar->GetPanels()[0]->SetText(BrowseItemCountText(FListModel->GetCount(), Selected));
  StatusBar->FitPanelToText(0);
  std::string Sizes;
  if (FListStyle == lsFolder) {
    int64_t SelectedSize = 0, TotalSize = 0;
    for (int32_t I = 0; I < FListModel->GetCount(); ++I) {
      // Value1 holds the size as a floating-point number. With sizes 100, 250 and 50 and only the
      // second selected, the sums are 250 selected and 400 in total.
      const int64_t Size = std::llround(FListModel->GetItem(I)->Value1);
      TotalSize += Size;
      if (Selected > 0 && List->IsItemStateOn(I, isSelected)) SelectedSize += Size;
    }
    // The free disk space is looked up only when nothing is selected; otherwise 0 is passed in its
    // place.
    Sizes = BrowseSizeText(SelectedSize, Selected > 0, TotalSize, Selected > 0 ? 0 : BrowseDiskFreeSpace(FLocation));
  }
  // For entry listings the text is empty, which wipes the sizes left by a folder listing.
  StatusBar->GetPanels()[1]->SetText(Sizes);
  StatusBar->FitPanelToText(1);
}
