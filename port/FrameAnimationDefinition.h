#pragma once
// The form definition of the animation bar (interface file
// "FrameAnimation"), a frame that each fractal window places along its
// bottom: the speed buttons, bevels, the time label and the frame input
// are views of the file; the frame slider is made by the bar itself. The
// buttons' images come from the main window's menu images, so the main
// window exists before a fractal window loads.

#include "port/FormDefinitions.h"
#include "ui/FrameAnimation.h"

class TAnimationFrameLoader : public TFormDefinition<TAnimationFrame> {
public:
  TAnimationFrameLoader();

protected:
  void SetProperties(TAnimationFrame& Frame) override;
  void SetReferences(TAnimationFrame& Frame) override;
};
