// The browser's list: the listings of folders and entry files in the list
// model, the sort order, the selection helpers and the status bar.

#include "ui/FormBrowse.h"
#include "ui/UiBrowseClasses.h"

void TBrowseForm::FillList(TTreeNode* Node) { FListNode = Node; }

void TBrowseForm::SetListStyle(TBrowseListStyle Style) { FListStyle = Style; }

void TBrowseForm::SerializeColumns(TSettingSerializer* /*Serializer*/) {}

void TBrowseForm::ListCompare(TObject* /*Sender*/, TVirtualListItem* /*Item1*/, TVirtualListItem* /*Item2*/,
                              int32_t& Compare) {
  Compare = 0;
}

void TBrowseForm::SelectionChanged() {}

void TBrowseForm::SelectItemByCaption(const std::string& /*Caption*/) {}

void TBrowseForm::SelectEntryItem(const std::string& /*Identifier*/) {}

void TBrowseForm::SelectEntryByName(const std::string& /*Identifier*/) {}

void TBrowseForm::SelectListIndex(TMessage& /*Message*/) {}

void TBrowseForm::SetViewStyle(TBrowseViewStyle Style) { FViewStyle = Style; }

void TBrowseForm::UpdateSortIndicator() {}

void TBrowseForm::UpdateStatusBar() {}

void TBrowseForm::FillFolderList(TTreeNode* /*Node*/) {}

void TBrowseForm::FillParametersList(TTreeNode* /*Node*/) {}

void TBrowseForm::FillGradientList(TTreeNode* /*Node*/) {}

void TBrowseForm::FillFormulaList(TTreeNode* /*Node*/) {}

void TBrowseForm::AddEntryItem(TEntryData* /*Entry*/, const TFileType* /*Type*/, int32_t /*Kind*/) {}

void TBrowseForm::ListData(TObject* /*Sender*/, TListItem* /*Item*/) {}

void TBrowseForm::ListDataFind(TObject* /*Sender*/, TItemFind /*Find*/, const std::string& /*FindString*/,
                               const TPoint& /*FindPosition*/, void* /*FindData*/, int32_t /*StartIndex*/,
                               TSearchDirection /*Direction*/, bool /*Wrap*/, int32_t& Index) {
  Index = -1;
}

void TBrowseForm::ListColumnClick(TObject* /*Sender*/, TListColumn* /*Column*/) {}

void TBrowseForm::ListChange(TObject* /*Sender*/, TListItem* /*Item*/, TItemChange /*Change*/) {}

void TBrowseForm::ListEnter(TObject* /*Sender*/) {}

void TBrowseForm::SelectAllItemClick(TObject* /*Sender*/) {}

void TBrowseForm::InvertSelectionItemClick(TObject* /*Sender*/) {}

void TBrowseForm::ThumbnailsItemClick(TObject* /*Sender*/) { SetViewStyle(bvThumbnails); }

void TBrowseForm::DetailsItemClick(TObject* /*Sender*/) { SetViewStyle(bvReport); }

void TBrowseForm::ArrangeIconsItemClick(TObject* /*Sender*/) {}

void TBrowseForm::LineUpIconsItemClick(TObject* /*Sender*/) {}
