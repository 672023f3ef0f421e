#pragma once
// The common base of the program's main windows: the interactive program's
// (TMainForm, ui/FormMain.h) and the render server's. A main window is the
// application's first form: it stays hidden, its main menu is the menu bar
// whenever no document window is active, and it lives until the application
// ends.

#include "platform/vcl/Forms.h"

class TCustomMainForm : public TForm {
public:
  explicit TCustomMainForm(TComponent* Owner) : TForm(Owner) {}
};
