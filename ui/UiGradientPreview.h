#pragma once
// A dialog's cancellable preview of a gradient (the adjust and randomize
// dialogs): every change starts from the gradient as the preview found it,
// Cancel restores it, OK keeps the result as one undo step.
//
// The gradient's text reader selects a list's first node when none is
// selected, so reverting to the kept text alone would change the selection
// (and with it what "the selected nodes" are): the preview keeps the
// selection of both lists by index and puts it back after every revert and
// after a cancel.

#include <string>
#include <vector>

class TGradient;

class TGradientPreview {
public:
  // BeginPreview on Gradient; the selection is kept.
  explicit TGradientPreview(TGradient& Gradient);
  TGradientPreview(const TGradientPreview&) = delete;
  TGradientPreview& operator=(const TGradientPreview&) = delete;

  TGradient& GetGradient() const { return FGradient; }
  // RevertPreview, then the kept selection.
  void Revert();
  // EndPreview with epApply and Caption when Apply, else with epCancel and
  // the kept selection after it. Once.
  void End(bool Apply, const std::string& Caption);
  bool GetEnded() const { return FEnded; }

private:
  void RestoreSelection();
  TGradient& FGradient;
  std::vector<bool> FColorSelection;
  std::vector<bool> FOpacitySelection;
  bool FEnded = false;
};
