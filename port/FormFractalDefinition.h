#pragma once
// The form definition of the fractal window (interface file "FormFractal").
// The status bar, the tool bar with its speed buttons and labels, the dock
// bar, the client panel, the scroll box and the default display are views
// of the file; the menus and their items, the two save dialogs and the
// timer are made in code. The tool bar's and the menus' images come from
// the main window's image lists and the dock bar joins its tool manager, so
// the main window exists before a fractal window loads.

#include "port/FormDefinitions.h"
#include "ui/FormFractal.h"

class TFractalFormLoader : public TFormDefinition<TFractalForm> {
public:
  TFractalFormLoader();

protected:
  void SetProperties(TFractalForm& Form) override;
  void SetReferences(TFractalForm& Form) override;
};
