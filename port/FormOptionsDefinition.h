#pragma once
// The form definition of the preferences dialog (interface file
// "FormOptions"): the page control with its nine pages, OK and Cancel are
// views of the file; the open, font and colour dialogs are made in code.

#include <string>
#include <vector>

#include "port/FormDefinitions.h"
#include "ui/FormOptions.h"

class TOptionsFormLoader : public TFormDefinition<TOptionsForm> {
public:
  TOptionsFormLoader();

protected:
  void SetProperties(TOptionsForm& Form) override;
  void SetReferences(TOptionsForm& Form) override;
};

// The "Picture.Data" of the dialog's information images: "TIcon" and an
// icon file of two images, 32 x 32 at 8 bits and 64 x 64 at 32 bits (an
// "i" in a light-blue speech balloon).
std::string OptionsInfoPictureData();

// The item lists the dialog's code reads back by index: the mouse actions
// (TMouseAction), the preview kinds (TPreviewCacheUsage), the first five
// startup actions (TStartupAction) and the syntax elements (TTokenKind
// tkComment to tkInvalid).
extern const std::vector<std::string> OptionsMouseActionItems;
extern const std::vector<std::string> OptionsPreviewTypeItems;
extern const std::vector<std::string> OptionsStartupActionItems;
extern const std::vector<std::string> OptionsSyntaxItems;
