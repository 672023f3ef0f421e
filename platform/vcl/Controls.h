#pragma once
// The class library's controls, as far as code below the windowing port needs
// them: a control is known by its framework handle, and a control canvas by
// its control. The windowing port derives the real controls and canvases from
// these; until then a control canvas draws nothing.

#include "Cocoa/OVBase.h"
#include "platform/vcl/Graphics.h"

class TControl : public TObject {
public:
  // The framework handle of the control, nullptr before its window exists.
  virtual OVHandle GetHandle() const { return FHandle; }
  void SetHandle(OVHandle Value) { FHandle = Value; }

private:
  OVHandle FHandle = nullptr;
};

// The canvas of a control: drawing goes to the control's window.
class TControlCanvas : public TCanvas {
public:
  TControl* GetControl() const { return FControl; }
  void SetControl(TControl* Value) { FControl = Value; }
  void DrawImage(const TRect&, const TBitmapImage&, const TRect&) override {}

private:
  TControl* FControl = nullptr;
};
