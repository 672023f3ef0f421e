#include "port/FormFullScreenDefinition.h"

#include "controls/AdvCtrlsPanels.h"

TFullScreenFormLoader::TFullScreenFormLoader() : TFormDefinition<TFullScreenForm>("FormFullScreen") {
  AddComponent("Display", "TAdvPanel", &TFullScreenForm::Display, true);
}

void TFullScreenFormLoader::SetProperties(TFullScreenForm& Form) {
  using F = TFullScreenForm;
  // First: no border or caption bar, whatever the interface file says.
  Form.SetBorderStyle(bsNone);
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmDesktop);
  SetDesignedFont(Form.GetFont());
  // So FormCreate runs inside the constructor, right after loading.
  Form.SetOldCreateOrder(true);
  Form.SetPixelsPerInch(96);
  Form.OnClose = TCloseEvent(&Form, &F::FormClose);
  Form.OnCreate = TNotifyEvent(&Form, &F::FormCreate);
  Form.OnKeyDown = TKeyEvent(&Form, &F::FormKeyDown);
  Form.OnMouseUp = TMouseEvent(&Form, &F::FormMouseUp);

  // The fractal window's code draws the panel's content.
  Form.Display->SetBevelOuter(bvNone);
  Form.Display->SetTabOrder(0);
  Form.Display->SetOpenGL(false);
  Form.Display->SetPaintInterior(false);
}
