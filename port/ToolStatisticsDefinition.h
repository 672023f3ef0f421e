#pragma once
// The form definition of the "Statistics" tool window (interface file
// "ToolStatistics"): a page control with the Fractal page (the progress
// and the layer's values as label pairs, a bevel, a progress bar) and the
// Iterations page (the histogram panel the window paints, the display
// choice and the hover label), and the hover timer made in code. Each page
// joins the page control as soon as it is bound; the Iterations page is the
// active one after loading.

#include "port/FormDefinitions.h"
#include "ui/ToolStatistics.h"

class TStatisticsToolFormLoader : public TFormDefinition<TStatisticsToolForm> {
public:
  TStatisticsToolFormLoader();

protected:
  void SetProperties(TStatisticsToolForm& Form) override;
};

// The display choice's items, in index order.
extern const char* const IterationsDisplayItems[2];
