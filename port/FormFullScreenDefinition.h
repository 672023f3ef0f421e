#pragma once
// The form definition of the full-screen window (interface file
// "FormFullScreen"): no border, and the display panel that shows the
// fractal.

#include "port/FormDefinitions.h"
#include "ui/FormFullScreen.h"

class TFullScreenFormLoader : public TFormDefinition<TFullScreenForm> {
public:
  TFullScreenFormLoader();

protected:
  void SetProperties(TFullScreenForm& Form) override;
};
