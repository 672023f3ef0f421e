#pragma once
// The form definition of the new formula dialog (interface file
// "FormNewFormula"): the title, the symmetry list, the coloring group with
// its three radio buttons, the two options and the buttons.

#include "port/FormDefinitions.h"
#include "ui/FormNewFormula.h"

class TNewFormulaFormLoader : public TFormDefinition<TNewFormulaForm> {
public:
  TNewFormulaFormLoader();

protected:
  void SetProperties(TNewFormulaForm& Form) override;
  void SetReferences(TNewFormulaForm& Form) override;
};
