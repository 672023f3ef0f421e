#pragma once
// The form definition of the main window (interface file "FormMain"). It
// binds nothing: every component is non-visual and made in code - the main
// menu and its items, the image lists every other window's definition reads
// while loading, the open dialog, the tool manager, the action list and the
// actions, the application-events component.

#include <cstdint>
#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormMain.h"

class TMainFormLoader : public TFormDefinition<TMainForm> {
public:
  TMainFormLoader();

protected:
  void SetProperties(TMainForm& Form) override;
  void SetReferences(TMainForm& Form) override;
};

