#pragma once
// The form definition of the colour dialog (interface file "FormColor"): a
// panel holding the swatch, the three command buttons, seven channel rows of
// slider, label, edit and up-down, two bevels, OK and Cancel; the colour
// panel, the redraw timer and the pop-up menu are made in code. The
// buttons' and the menu's images are the main window's menu images, read
// while loading.

#include "port/FormDefinitions.h"
#include "ui/FormColor.h"

class TColorFormLoader : public TFormDefinition<TColorForm> {
public:
  TColorFormLoader();

protected:
  void SetProperties(TColorForm& Form) override;
  void SetReferences(TColorForm& Form) override;
};
