#pragma once
// The form definition of the templates chooser (interface file
// "FormTemplates"): a splitter between the top panel, with the template
// list and the two buttons, and the bottom panel with the read-only
// template text.

#include "port/FormDefinitions.h"
#include "ui/FormTemplates.h"

class TTemplatesFormLoader : public TFormDefinition<TTemplatesForm> {
public:
  TTemplatesFormLoader();

protected:
  void SetProperties(TTemplatesForm& Form) override;
};
