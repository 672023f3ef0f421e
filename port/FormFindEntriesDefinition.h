#pragma once
// The form definition of the entry search (interface file
// "FormFindEntries"): the location panel (folder, file names, subfolders,
// type, browse), the criteria panel (title, comments, identifier, author,
// formula and its file, with the Find Now, Stop and Close buttons), the
// status bar and the hit list; the list's images are made in code. The
// dialog stays above the program's other windows.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormFindEntries.h"

class TFindEntriesFormLoader : public TFormDefinition<TFindEntriesForm> {
public:
  TFindEntriesFormLoader();

protected:
  void SetProperties(TFindEntriesForm& Form) override;
  void SetReferences(TFindEntriesForm& Form) override;
};
