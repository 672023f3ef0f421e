#pragma once
// The form definition of the render dialog (interface file "FormRender"):
// the parameter-file and parameters groups (one of them shows), the size,
// anti-aliasing, animation and options groups, OK and Cancel are views of
// the file; the save and open dialogs are made in code.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormRender.h"

class TRenderFormLoader : public TFormDefinition<TRenderForm> {
public:
  TRenderFormLoader();

protected:
  void SetProperties(TRenderForm& Form) override;
  void SetReferences(TRenderForm& Form) override;
};

// The "Picture.Data" of the size-estimate warning: "TIcon" and an icon file
// of two images, 32 x 32 at 8 bits and 64 x 64 at 32 bits (an exclamation
// mark in a yellow triangle).
std::string RenderWarningPictureData();
// The "Picture.Data" of the bracket that joins the width and height to
// their unit: a 9 x 45 bitmap at 4 bits, its background (the bottom-left
// pixel) the transparent colour.
std::string RenderBracketPictureData();
