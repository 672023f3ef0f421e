#pragma once
// The definitions of the window bases. The custom main window
// ("FormCustomMain") has no component. A document window's definition
// repeats the document base's run first: it adds "StatusBar" as its first
// component and calls these helpers before its own settings.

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

class TCustomMainFormLoader : public TFormDefinition<TCustomMainForm> {
public:
  TCustomMainFormLoader() : TFormDefinition<TCustomMainForm>("FormCustomMain") {}

protected:
  void SetProperties(TCustomMainForm& Form) override { SetCustomMainFormProperties(Form); }
};
