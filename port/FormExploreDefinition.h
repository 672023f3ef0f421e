#pragma once
// The form definition of the explore window (interface file
// "FormExplore", the scalar window's too): a window above the others with
// the vertical ruler on the left, the tool panel on top (range, zoom
// buttons and the horizontal ruler at its bottom) and the panel that paints
// the plane. Every component is a view of the file.

#include "port/FormDefinitions.h"
#include "ui/FormExplore.h"

class TExploreFormLoader : public TFormDefinition<TExploreForm> {
public:
  TExploreFormLoader();

protected:
  void SetProperties(TExploreForm& Form) override;
  void SetReferences(TExploreForm& Form) override;
};
