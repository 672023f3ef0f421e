#pragma once
// The form definition of the "Layer" tool window (interface file
// "ToolLayer"): a page control of five pages (the location inputs with the
// corners in a scrolling group and the copy, paste and reset buttons; the
// transformation list over its splitter with its buttons and the solid
// colour; the formula, inside and outside pages, each a header panel with
// the title row, its buttons and the calculation or coloring settings) and
// the six pop-up menus made in code. Each page joins the page control as
// soon as it is bound; the Mapping page is the active one after loading.

#include "port/FormDefinitions.h"
#include "ui/ToolLayer.h"

class TLayerToolFormLoader : public TFormDefinition<TLayerToolForm> {
public:
  TLayerToolFormLoader();

protected:
  void SetProperties(TLayerToolForm& Form) override;
  void SetReferences(TLayerToolForm& Form) override;
};
