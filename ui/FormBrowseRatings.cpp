// Ratings in the browser: the overlay marks of rated files and entries,
// grouping by rating, and rating from the pop-up menu.

#include "controls/AdvCtrlsLists.h"
#include "general/GenFormulaRatings.h"
#include "general/GenSetup.h"
#include "platform/vcl/Menus.h"
#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"
#include "ui/UiBrowseListing.h"

namespace {

// Ratings are kept under the bare file name, so the folder is cut off: "a/b.frm" gives "b.frm".
std::string RatedFileName(const std::string& Path) {
  const size_t Slash = Path.rfind('/');
  return Slash == std::string::npos ? Path : Path.substr(Slash + 1);
}

}  // namespace

int32_t TBrowseForm::OverlayOfRating(int32_t Rating) {
  return BrowseOverlayOfRating(static_cast<TFormulaRating>(Rating));
}

// A missing item counts as one without a mark, -1, the value CheckRatingItems takes for average.
int32_t TBrowseForm::RatingGroup(const TVirtualListItem* Item) {
  return BrowseRatingGroup(Item != nullptr ? Item->OverlayIndex : -1);
}

// The focused control decides what is rated: one node in the tree or every selected row in the
// list. With the focus elsewhere nothing happens.
void TBrowseForm::SetRating(int32_t Rating, TTreeNode* Node) {
  TFormulaRatings* Ratings = GetFormulaRatings();
  if (Ratings == nullptr) return;
  const auto Value = static_cast<TFormulaRating>(Rating);
  if (Tree->Focused()) {
    // A node passed in, such as the one under the pop-up menu, goes before the selected one.
    if (Node == nullptr) Node = Tree->GetSelected();
    if (Node == nullptr) return;
    // Stored in the user's ratings file at once.
    Ratings->SetRating(Value, Node->GetText(), std::string());
    Node->SetOverlayIndex(OverlayOfRating(Rating));
    // The list is refilled for the selected node, which need not be the node just rated.
    FillList(Tree->GetSelected());
  } else if (List->Focused()) {
    const bool Folder = FListStyle == lsFolder;
    for (int32_t I = 0; I < FListModel->GetCount(); ++I) {
      if (!List->IsItemStateOn(I, isSelected)) continue;
      TVirtualListItem* Item = FListModel->GetItem(I);
      // In a folder listing each row is a file, rated with an empty entry name. Otherwise the rows
      // are entries of the current file, named by their first sub-item.
      if (Folder)
        Ratings->SetRating(Value, Item->Caption, std::string());
      else
        Ratings->SetRating(Value, RatedFileName(FCurrentFileName),
                           Item->SubItems->GetCount() > 0 ? (*Item->SubItems)[0] : std::string());
      Item->OverlayIndex = OverlayOfRating(Rating);
      List->UpdateItems(I, I);
    }
    // The tree's marks and groups follow.
    BuildTree();
  }
}

// Average has no overlay picture, so it goes with -1.
void TBrowseForm::CheckRatingItems(int32_t Overlay) {
  if (RatingRecommendedItem != nullptr) RatingRecommendedItem->SetChecked(Overlay == 0);
  if (RatingAverageItem != nullptr) RatingAverageItem->SetChecked(Overlay == -1);
  if (RatingNotRecommendedItem != nullptr) RatingNotRecommendedItem->SetChecked(Overlay == 1);
}

bool TBrowseForm::GroupingByRating() const { return GroupByRatingItem != nullptr && GroupByRatingItem->GetChecked(); }

void TBrowseForm::RatingRecommendedItemClick(TObject* /*Sender*/) { SetRating(frRecommended, FPopupNode); }

void TBrowseForm::RatingAverageItemClick(TObject* /*Sender*/) { SetRating(frAverage, FPopupNode); }

void TBrowseForm::RatingNotRecommendedItemClick(TObject* /*Sender*/) { SetRating(frNotRecommended, FPopupNode); }

void TBrowseForm::GroupByRatingItemClick(TObject* /*Sender*/) {
  const bool Checked = !GroupByRatingItem->GetChecked();
  // Both menu items are set before the refresh, because GroupingByRating reads the check mark.
  GroupByRatingItem->SetChecked(Checked);
  if (PopupGroupByRatingItem != nullptr) PopupGroupByRatingItem->SetChecked(Checked);
  // Reloads the ratings, rebuilds the tree and refills the list.
  if (RefreshItem != nullptr) RefreshItem->Click();
}
