#pragma once
// The form definition of the "Fractal Mode" tool window (interface file
// "ToolMode"): the mode buttons beside a bevel, and a page control whose
// pages show the mouse drags (Normal), the selection's preview and its
// commands (Select), the switch or eyedropper preview (Preview) and the
// help text of the control under the pointer (Info). The three timers and
// the application-events component are made in code. The Info page is the
// active one after loading; the window's creation shows the Normal page.

#include "port/FormDefinitions.h"
#include "ui/ToolMode.h"

class TModeToolFormLoader : public TFormDefinition<TModeToolForm> {
public:
  TModeToolFormLoader();

protected:
  void SetProperties(TModeToolForm& Form) override;
  void SetReferences(TModeToolForm& Form) override;
};
