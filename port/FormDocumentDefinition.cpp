/*
 * Gives a document window its basic settings and empties its status bar, whose panel drawing it
 * routes to the window that is passed in as Form.
 */
#include "port/FormDocumentDefinition.h"

#include "controls/AdvCtrlsStatus.h"

void SetDocumentFormProperties(TDocumentForm& Form) {
  Form.SetColor(clBtnFace);
  Form.SetDefaultMonitor(dmMainForm);
  SetDesignedFont(Form.GetFont());
  Form.SetOldCreateOrder(true);
  Form.SetPixelsPerInch(96);
}

void SetDocumentStatusBar(TDocumentForm& Form, TAdvStatusBar* StatusBar) {
  StatusBar->GetPanels().BeginUpdate();
  StatusBar->GetPanels().Clear();
  StatusBar->GetPanels().EndUpdate();
  StatusBar->OnDrawPanel = TDrawPanelEvent(&Form, &TDocumentForm::StatusBarDrawPanel);
}
