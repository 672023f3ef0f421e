/*
 * Lets a dialog try out gradient changes and then keep or drop them. The constructor records which
 * nodes are selected in both lists before it opens the preview. A revert or a cancel first lets
 * the gradient go back and then writes those flags again, in that order because going back can
 * alter the selection.
 */
#include "ui/UiGradientPreview.h"

#include <algorithm>

#include "fractal/FracGradient.h"

namespace {

std::vector<bool> GradientPreviewSelection(const TGradientItems& Items) {
  std::vector<bool> Result;
  for (int32_t I = 0; I < Items.GetCount(); ++I) Result.push_back(Items.GetNode(I)->GetSelected());
  return Result;
}

void GradientPreviewSelect(TGradientItems& Items, const std::vector<bool>& Selection) {
  // The shorter length bounds the loop, so differing counts stay in range: 5 nodes against 3 flags
  // sets nodes 0 to 2.
  const int32_t Count = std::min<int32_t>(Items.GetCount(), static_cast<int32_t>(Selection.size()));
  for (int32_t I = 0; I < Count; ++I)
    if (Items.GetNode(I)->GetSelected() != Selection[I]) Items.GetNode(I)->SetSelected(Selection[I]);
}

}  // namespace

TGradientPreview::TGradientPreview(TGradient& Gradient)
    : FGradient(Gradient),
      FColorSelection(GradientPreviewSelection(*Gradient.GetColorItems())),
      FOpacitySelection(GradientPreviewSelection(*Gradient.GetOpacityItems())) {
  FGradient.BeginPreview();
}

void TGradientPreview::RestoreSelection() {
  GradientPreviewSelect(*FGradient.GetColorItems(), FColorSelection);
  // Linked lists share their selection through the colour list.
  if (!FGradient.GetLinked()) GradientPreviewSelect(*FGradient.GetOpacityItems(), FOpacitySelection);
}

void TGradientPreview::Revert() {
  FGradient.RevertPreview();
  RestoreSelection();
}

void TGradientPreview::End(bool Apply, const std::string& Caption) {
  if (FEnded) return;
  // Set before the gradient is told, so a nested call returns at once.
  FEnded = true;
  if (Apply) {
    FGradient.EndPreview(epApply, Caption);
  } else {
    FGradient.EndPreview(epCancel, "");
    RestoreSelection();
  }
}
