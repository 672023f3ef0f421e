#pragma once
// The form definition of the gradient adjust dialog (interface file
// "FormGradientAdjust"): a page control of three pages holding nine rows of
// label, slider, edit and up-down (gamma has no up-down), three reset
// buttons, the preserve and selection check boxes, OK and Cancel. Every
// component is a view of the file.

#include "port/FormDefinitions.h"
#include "ui/FormGradientAdjust.h"

class TGradientAdjustFormLoader : public TFormDefinition<TGradientAdjustForm> {
public:
  TGradientAdjustFormLoader();

protected:
  void SetProperties(TGradientAdjustForm& Form) override;
};
