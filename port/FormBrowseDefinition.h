#pragma once
// The form definition of the file browser (interface file "FormBrowse").
// The status bar, the splitters and panels, the tree, the list, the
// preview pane, the location and tool buttons, the tool bar and the open
// and save panels are views of the file; the main and pop-up menus with
// their items, the kind pictures (SmallImages, LargeImages), the two timers
// and the thumbnail list are made in code. The menus' and buttons' images
// come from the main window's image lists.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormBrowse.h"

class TBrowseFormLoader : public TFormDefinition<TBrowseForm> {
public:
  TBrowseFormLoader();

protected:
  void SetProperties(TBrowseForm& Form) override;
  void SetReferences(TBrowseForm& Form) override;
};
