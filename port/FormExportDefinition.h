#pragma once
// The form definition of the export options dialog (interface file
// "FormExport"): four top-aligned panels, from the top buttons, compressor,
// quality and options, which the window shows by the format's options.
// Every component is a view of the file.

#include "port/FormDefinitions.h"
#include "ui/FormExport.h"

class TExportFormLoader : public TFormDefinition<TExportForm> {
public:
  TExportFormLoader();

protected:
  void SetProperties(TExportForm& Form) override;
  void SetReferences(TExportForm& Form) override;
};
