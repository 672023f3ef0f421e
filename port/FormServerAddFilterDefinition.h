#pragma once
// The form definition of the render server's address filter dialog
// (interface file "FormServerAddFilter"): the two mode buttons, the From
// and To fields with their labels, OK and Cancel.

#include "port/FormDefinitions.h"
#include "ui/FormServerAddFilter.h"

class TServerAddFilterFormLoader : public TFormDefinition<TServerAddFilterForm> {
public:
  TServerAddFilterFormLoader();

protected:
  void SetProperties(TServerAddFilterForm& Form) override;
  void SetReferences(TServerAddFilterForm& Form) override;
};
