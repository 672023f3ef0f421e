#pragma once
// The class library's path control: a file path shown as the platform's path
// control, whose components the user picks a folder from.
//
// The control keeps its path itself as well as in the view, so that a path
// set before the view exists (or before it is made again) is shown once it
// does. The view's action (event 1000: the user chose a component) is a
// click: the chosen folder becomes the whole path, then OnClick runs.

#include <string>

#include "platform/vcl/Controls.h"

class TCustomPathControl : public TWinControl {
public:
  explicit TCustomPathControl(TComponent* Owner = nullptr);

  const std::string& GetPath() const { return FPath; }
  // A new path is stored and, with a view, written to it; the same path
  // writes nothing.
  void SetPath(const std::string& Value);
  void BindToView() override;

protected:
  OVHandle CreateNativeView(const CGRect& Bounds) override;
  // The view shows the stored path, also an empty one.
  void UpdateView() override;
  // The view's path (the component chosen, or empty when that is no file
  // path) becomes the stored path; a non-empty one is written back so that
  // the view shows it whole. Then the click.
  void ActionEvent() override;

private:
  void WritePath();
  std::string FPath;
};

class TPathControl : public TCustomPathControl {
public:
  using TCustomPathControl::TCustomPathControl;
};

// Registers the path control classes (the class library's start).
void RegisterFileCtrlClasses();
