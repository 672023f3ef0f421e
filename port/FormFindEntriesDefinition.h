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

// The hit list's images: eight 16 x 16 images (room for 9, growing by 32)
// in a 64 x 48 bitmap with a mask: the six type pictures (a stack of
// documents, a document with a gradient, with three shapes, with a sigma,
// with a sigma over an orange gradient, with a star), then the two rating
// overlays (a gold star, a checkered corner).
std::string FindEntriesImageListData();
