#pragma once
// The form definition of the time settings dialog (interface file
// "FormTimeSettings"): the lock and keys groups with their radio buttons,
// the frame and rate inputs with their labels, the duration panel and the
// OK and Cancel buttons. Every component is a view of the file.

#include "port/FormDefinitions.h"
#include "ui/FormTimeSettings.h"

class TTimeSettingsFormLoader : public TFormDefinition<TTimeSettingsForm> {
public:
  TTimeSettingsFormLoader();

protected:
  void SetProperties(TTimeSettingsForm& Form) override;
  void SetReferences(TTimeSettingsForm& Form) override;
};
