#include "port/FormCustomMainDefinition.h"

#include "port/FormDefinitions.h"
#include "ui/FormCustomMain.h"

void SetCustomMainFormProperties(TCustomMainForm& Form) {
  Form.SetColor(clBtnFace);
  // The font's character set (default) has no counterpart here: every font
  // is Unicode.
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(false);
  Form.SetPixelsPerInch(96);
}
