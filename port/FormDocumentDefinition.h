#pragma once
// The definitions of the window bases. The custom main window
// ("FormCustomMain") has no component; the document window ("FormDocument")
// has only its status bar. No window of exactly these classes is made by
// the program (the document base is abstract); a descendant's definition
// repeats its base's run first: a document window's adds "StatusBar" as its
// first component and calls these helpers before its own settings.

#include "controls/AdvCtrlsStatus.h"
#include "port/FormCustomMainDefinition.h"
#include "port/FormDefinitions.h"
#include "ui/FormCustomMain.h"
#include "ui/FormDocument.h"

// Button-face colour, the designed font, the main window's monitor,
// OldCreateOrder true, 96 pixels per inch.
void SetDocumentFormProperties(TDocumentForm& Form);
// The status bar: its panels emptied inside one update, drawn by the
// window's handler.
void SetDocumentStatusBar(TDocumentForm& Form, TAdvStatusBar* StatusBar);

class TDocumentFormLoader : public TFormDefinition<TDocumentForm> {
public:
  TDocumentFormLoader() : TFormDefinition<TDocumentForm>("FormDocument") {
    AddComponent("StatusBar", "TAdvStatusBar", &TDocumentForm::StatusBar, true);
  }

protected:
  void SetProperties(TDocumentForm& Form) override {
    SetDocumentFormProperties(Form);
    SetDocumentStatusBar(Form, Form.StatusBar);
  }
};

class TCustomMainFormLoader : public TFormDefinition<TCustomMainForm> {
public:
  TCustomMainFormLoader() : TFormDefinition<TCustomMainForm>("FormCustomMain") {}

protected:
  void SetProperties(TCustomMainForm& Form) override { SetCustomMainFormProperties(Form); }
};
