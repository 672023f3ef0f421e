#pragma once
// The form definition of the main window (interface file "FormMain"). It
// binds nothing: every component is non-visual and made in code - the main
// menu and its items, the image lists every other window's definition reads
// while loading, the open dialog, the tool manager, the action list and the
// actions, the application-events component.

#include <cstdint>
#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormMain.h"

class TMainFormLoader : public TFormDefinition<TMainForm> {
public:
  TMainFormLoader();

protected:
  void SetProperties(TMainForm& Form) override;
  void SetReferences(TMainForm& Form) override;
};

// The "IL" stream of the main window's image lists: Count project-drawn
// images of Size x Size, four a row as one 32-bit bitmap with a mask, the
// header's capacity and growth as given.
std::string MakeMainImageListStream(int32_t Count, int32_t Size, int32_t Capacity, int32_t Growth);
