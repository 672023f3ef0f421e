// The Layer tool window's Mapping page: the merged rows of the selected
// layers' transformations (TTransformRefs) and the list's commands. Until
// the merge is in place the list stays empty and its handlers do nothing;
// the rest of the window works without them.

#include "controls/EditListBox.h"
#include "ui/ToolLayer.h"

void TLayerToolForm::RebuildTransformRefs() {
  if (FTransformRefs != nullptr) FTransformRefs->Clear();
  TransformStride = 1;
}

void TLayerToolForm::UpdateTransformList() {
  if (MapTransformList != nullptr && MapTransformList->GetCount() > 0) MapTransformList->Clear();
}

void TLayerToolForm::AddTransformation(const std::string&, const std::string&) {}

void TLayerToolForm::MapListPanelResize(TObject*) {}
void TLayerToolForm::MapTransformListClick(TObject*) {}
void TLayerToolForm::MapTransformListStartDrag(TObject*, TDragObject*&) {}
void TLayerToolForm::MapTransformListAdvancedDrag(TObject*, TObject*, int32_t, TEditListPart&, bool, bool& Accept) {
  Accept = false;
}
void TLayerToolForm::MapTransformListButtonBeginUpdate(TObject*) {}
void TLayerToolForm::MapTransformListButtonClick(TObject*, int32_t, int32_t, TShiftState, bool&) {}
void TLayerToolForm::MapTransformListButtonEndUpdate(TObject*) {}
void TLayerToolForm::MapTransformListButtonGet(TObject*, int32_t, int32_t, int32_t&, bool&) {}
void TLayerToolForm::MapTransformListButtonSet(TObject*, int32_t, int32_t, bool) {}
void TLayerToolForm::MapTransformListEdited(TObject*, std::string&) {}
void TLayerToolForm::MapTransformListEditing(TObject*, std::string&, bool& AllowEdit) { AllowEdit = false; }
void TLayerToolForm::MapAddItemClick(TObject*) {}
void TLayerToolForm::MapRemoveItemClick(TObject*) {}
void TLayerToolForm::MapRemoveButtonDragOver(TObject*, TObject*, int32_t, int32_t, TDragState, bool& Accept) {
  Accept = false;
}
void TLayerToolForm::MapRemoveButtonDragDrop(TObject*, TObject*, int32_t, int32_t) {}
void TLayerToolForm::MapEnabledItemClick(TObject*) {}
void TLayerToolForm::MapRenameItemClick(TObject*) {}
void TLayerToolForm::MapMoveUpItemClick(TObject*) {}
void TLayerToolForm::MapMoveDownItemClick(TObject*) {}
void TLayerToolForm::MapMenuPopup(TObject*) {}
void TLayerToolForm::MapAddMenuPopup(TObject*) {}
