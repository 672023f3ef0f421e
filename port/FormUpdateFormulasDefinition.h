#pragma once
// The form definition of the update formulas dialog (interface file
// "FormUpdateFormulas"): the labels, the four option radio buttons, the
// progress bar (hidden until a download starts), OK (which starts the
// download and leaves the dialog open) and Cancel, and the download timer,
// the only component made in code.

#include "port/FormDefinitions.h"
#include "ui/FormUpdateFormulas.h"

class TUpdateFormulasFormLoader : public TFormDefinition<TUpdateFormulasForm> {
public:
  TUpdateFormulasFormLoader();

protected:
  void SetProperties(TUpdateFormulasForm& Form) override;
  void SetReferences(TUpdateFormulasForm& Form) override;
};
