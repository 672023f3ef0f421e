#pragma once
// The form definition of the missing formula dialog (interface file
// "FormMissingFormula"): the labels, the warning sign, the list of possible
// matches, the four choices and the buttons. Every component is a view of
// the file and no component event is bound: the window fills and reads them
// itself.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormMissingFormula.h"

// The warning sign: an orange triangle with an exclamation mark, as a TIcon
// of 32 x 32 and 64 x 64 ("Picture.Data").
std::string MissingFormulaWarningPictureData();

class TMissingFormulaFormLoader : public TFormDefinition<TMissingFormulaForm> {
public:
  TMissingFormulaFormLoader();

protected:
  void SetProperties(TMissingFormulaForm& Form) override;
};
