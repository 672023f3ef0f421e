#pragma once
// The form definition of the "Color Cycling" tool window (interface file
// "ToolCycling"): a panel filling the window, the two cycling buttons of one
// group in which both may be up, and the speed slider, whose range the
// interface file gives. The buttons' images are the main window's menu
// images, read while loading.

#include "port/FormDefinitions.h"
#include "ui/ToolCycling.h"

class TCyclingToolFormLoader : public TFormDefinition<TCyclingToolForm> {
public:
  TCyclingToolFormLoader();

protected:
  void SetProperties(TCyclingToolForm& Form) override;
  void SetReferences(TCyclingToolForm& Form) override;
};
