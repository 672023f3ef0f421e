#pragma once
// The form definition of the formula editor window (interface file
// "FormEditor"). The status bar, the text control, the tool bar with its
// speed buttons and labels and the entry box are views of the file; the
// menus and their items, the save, print and find dialogs, the timer and
// the printer are made in code, the items from tables. The tool bar's and
// the menus' images come from the main window's image lists.

#include "port/FormDefinitions.h"
#include "ui/FormEditor.h"

class TEditFormLoader : public TFormDefinition<TEditForm> {
public:
  TEditFormLoader();

protected:
  void SetProperties(TEditForm& Form) override;
  void SetReferences(TEditForm& Form) override;
};
