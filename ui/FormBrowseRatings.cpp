// Ratings in the browser: the overlay marks of rated files and entries,
// grouping by rating, and rating from the pop-up menu.

#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"

int32_t TBrowseForm::OverlayOfRating(int32_t /*Rating*/) { return -1; }

int32_t TBrowseForm::RatingGroup(const TVirtualListItem* /*Item*/) { return 1; }

void TBrowseForm::SetRating(int32_t /*Rating*/, TTreeNode* /*Node*/) {}

void TBrowseForm::CheckRatingItems(int32_t /*Overlay*/) {}

bool TBrowseForm::GroupingByRating() const { return false; }

void TBrowseForm::RatingRecommendedItemClick(TObject* /*Sender*/) {}

void TBrowseForm::RatingAverageItemClick(TObject* /*Sender*/) {}

void TBrowseForm::RatingNotRecommendedItemClick(TObject* /*Sender*/) {}

void TBrowseForm::GroupByRatingItemClick(TObject* /*Sender*/) {}
