#pragma once
// The form definition of the "Fractal" tool window (interface file
// "ToolFractal"): a page control of four pages (the layer list with its
// merge mode box, opacity bar and speed buttons; the image size inputs; the
// history list; the credits and the comments below a splitter), the preview
// timer and the three pop-up menus made in code. Each page joins the page
// control as soon as it is bound; the Layers page is the active one after
// loading.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/ToolFractal.h"

class TFractalToolFormLoader : public TFormDefinition<TFractalToolForm> {
public:
  TFractalToolFormLoader();

protected:
  void SetProperties(TFractalToolForm& Form) override;
  void SetReferences(TFractalToolForm& Form) override;
};

// The bracket beside the width and height inputs: "TBitmap" and a 9 x 45
// bitmap of 4 bits per pixel, a black right brace on white.
std::string FractalToolBracketPictureData();
