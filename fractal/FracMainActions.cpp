/*
 * Per-item steps for walks over the layer tree; the returned bool tells the walk whether to
 * descend into a group.
 */
#include "fractal/FracMainActions.h"

bool TLayerBeginUpdateAction::VisitItem(TLayerItem* Item) {
  Item->BeginUpdate();
  return true;
}

bool TLayerEndUpdateAction::VisitItem(TLayerItem* Item) {
  Item->EndUpdate("");
  return true;
}

bool TLayerNotifyControllerChangeAction::VisitItem(TLayerItem* Item) {
  Item->EndUpdating(FFlag ? 1 : 0);
  return true;
}

bool TLayerEnumSelectedAction::VisitItem(TLayerItem* Item) {
  if (Item->GetSelected()) {
    FList.push_back(Item);
    // Listing a selected group's items too would make DropItems clone them twice.
    return false;
  }
  return true;
}

bool TLayerSaveSelectedAction::VisitItem(TLayerItem* Item) {
  if (Item->GetSelected()) {
    Item->SaveToParEx(FWriter, {lsSaveRelativePaths});
    // The section just written already holds the group's items.
    return false;
  }
  return true;
}

namespace FracMain {

bool TLayerResizeAction::VisitItem(TLayerItem* Item) {
  Item->SetSize(FWidth, FHeight);
  return true;
}

}  // namespace FracMain
