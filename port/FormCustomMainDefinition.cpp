#include "port/FormCustomMainDefinition.h"

#include "ui/FormCustomMain.h"

void SetCustomMainFormProperties(TCustomMainForm& Form) {
  Form.SetColor(clBtnFace);
  // The font's character set (default) has no counterpart here: every font
  // is Unicode.
  Form.GetFont().SetColor(clWindowText);
  Form.GetFont().SetName("MS Sans Serif");
  Form.GetFont().SetStyle(0);
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
}
