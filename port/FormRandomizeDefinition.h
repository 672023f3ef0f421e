#pragma once
// The form definition of the gradient randomize dialog (interface file
// "FormRandomize"): a group for the node count and spacing, a group for the
// ranges of hue, saturation, luminance (even and odd nodes) and opacity,
// each range a minimum and a maximum edit with an up-down, the switches,
// Generate, OK and Cancel. Every component is a view of the file.

#include "port/FormDefinitions.h"
#include "ui/FormRandomize.h"

class TRandomizeFormLoader : public TFormDefinition<TRandomizeForm> {
public:
  TRandomizeFormLoader();

protected:
  void SetProperties(TRandomizeForm& Form) override;
};
