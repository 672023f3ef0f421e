#pragma once
// The form definition of the "Render" tool window (interface file
// "ToolRender"): the Pause/Start, Add and Delete buttons over the job list,
// the status rows of the selected job and its progress bar; the status
// timer, the list's and the Add button's menus and the four file dialogs
// are made in code.

#include "port/FormDefinitions.h"
#include "ui/ToolRender.h"

class TRenderToolFormLoader : public TFormDefinition<TRenderToolForm> {
public:
  TRenderToolFormLoader();

protected:
  void SetProperties(TRenderToolForm& Form) override;
  void SetReferences(TRenderToolForm& Form) override;
};
