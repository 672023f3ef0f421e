#pragma once
// A tool window of one colour with its own title bar (the framework's panel):
// docked, the form fills its background itself, so a shot shows where it is.
// Tests register subclasses that fix the colour and caption, one class per
// tool.

#include "controls/AdvTools.h"
#include "platform/rtl/UITypes.h"

class TColorToolForm : public TToolForm {
public:
  TColorToolForm(TToolConfig* Config, TCustomToolPanel* Panel, TColor Color, const char* Caption)
      : TToolForm(Config, Panel) {
    SetBorderStyle(bsSizeToolWin);
    SetBounds(0, 0, 200, 150);
    SetColor(Color);
    SetCaption(Caption);
  }
};
