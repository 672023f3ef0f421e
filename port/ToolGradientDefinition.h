#pragma once
// The form definition of the "Gradient" tool window (interface file
// "ToolGradient"): the three bars of curves (the curves and the key panel
// join them in code), the rotation slider, the bar of inputs with its
// three panels of rows and the panel of the colour swatch and the insert,
// delete and more buttons. The popup menu and its 30 items are made in
// code. The buttons' and the menu's images are the main window's menu
// images, read while loading.

#include "port/FormDefinitions.h"
#include "ui/ToolGradient.h"

class TGradientToolFormLoader : public TFormDefinition<TGradientToolForm> {
public:
  TGradientToolFormLoader();

protected:
  void SetProperties(TGradientToolForm& Form) override;
  void SetReferences(TGradientToolForm& Form) override;
};
