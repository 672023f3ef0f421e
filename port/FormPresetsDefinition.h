#pragma once
// The form definition of the presets dialog (interface file
// "FormPresets"): the owner-drawn list of presets with the buttons that
// add, delete, rename and move them, OK and Cancel. Every component is a
// view of the file.

#include "port/FormDefinitions.h"
#include "ui/FormPresets.h"

class TPresetsFormLoader : public TFormDefinition<TPresetsForm> {
public:
  TPresetsFormLoader();

protected:
  void SetProperties(TPresetsForm& Form) override;
};
