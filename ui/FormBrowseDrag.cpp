// Drag and drop in the browser: the drag objects of the list and the tree,
// the drop targets (the paste rules) and the drop itself.

#include "ui/FormBrowse.h"

void TBrowseForm::ListStartDrag(TObject* /*Sender*/, TDragObject*& /*DragObject*/) {}

void TBrowseForm::TreeStartDrag(TObject* /*Sender*/, TDragObject*& /*DragObject*/) {}

void TBrowseForm::ListDragOver(TObject* /*Sender*/, TObject* /*Source*/, int32_t /*X*/, int32_t /*Y*/,
                               TDragState /*State*/, bool& Accept) {
  Accept = false;
}

void TBrowseForm::TreeDragOver(TObject* /*Sender*/, TObject* /*Source*/, int32_t /*X*/, int32_t /*Y*/,
                               TDragState /*State*/, bool& Accept) {
  Accept = false;
}

void TBrowseForm::ListDragDrop(TObject* /*Sender*/, TObject* /*Source*/, int32_t /*X*/, int32_t /*Y*/) {}

void TBrowseForm::ScrollTimerTimer(TObject* /*Sender*/) {}

void TBrowseForm::DropItems(TBrowseDragObject* /*Source*/, const std::string& /*Target*/, bool /*Copy*/) {}

void TBrowseForm::DragScroll(TDragState /*State*/) {}

bool TBrowseForm::IsControlDown() const { return false; }
