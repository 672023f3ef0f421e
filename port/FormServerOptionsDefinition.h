#pragma once
// The form definition of the render server's options dialog (interface
// file "FormServerOptions"): a page control whose general page holds the
// port information, the log, port and calculations groups and whose filter
// page holds the filter and password groups, then OK and Cancel. The log
// file's save dialog is made in code.

#include "port/FormDefinitions.h"
#include "ui/FormServerOptions.h"

class TServerOptionsFormLoader : public TFormDefinition<TServerOptionsForm> {
public:
  TServerOptionsFormLoader();

protected:
  void SetProperties(TServerOptionsForm& Form) override;
  void SetReferences(TServerOptionsForm& Form) override;
};
