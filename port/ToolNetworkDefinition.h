#pragma once
// The form definition of the "Network" tool window (interface file
// "ToolNetwork"): a panel with the Add and Delete buttons, the status, time,
// speed and error rows and the server list; the refresh timer and the
// list's pop-up menu are made in code.

#include "port/FormDefinitions.h"
#include "ui/ToolNetwork.h"

class TNetworkToolFormLoader : public TFormDefinition<TNetworkToolForm> {
public:
  TNetworkToolFormLoader();

protected:
  void SetProperties(TNetworkToolForm& Form) override;
  void SetReferences(TNetworkToolForm& Form) override;
};
