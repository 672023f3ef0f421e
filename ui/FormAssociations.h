#pragma once
// The file-association question (module FormAssociations): whether the
// program should become the handler of its file types, with a check box
// not to ask again. The program neither registers nor checks file
// associations, so nothing shows it; the class and its form definition
// keep the window's components for a caller that will.

#include "platform/vcl/Forms.h"

class TAdvButton;
class TAdvCheckBox;
class TAdvLabel;
class TImage;

class TAssociationsForm : public TForm {
public:
  explicit TAssociationsForm(TComponent* Owner) : TForm(Owner) {}
  ~TAssociationsForm() override { BeforeDestruction(); }

  // The components, in the order the definition makes them.
  TImage* Image = nullptr;
  TAdvLabel* DescriptionLabel = nullptr;
  TAdvLabel* QuestionLabel = nullptr;
  TAdvButton* YesButton = nullptr;
  TAdvButton* NoButton = nullptr;
  TAdvCheckBox* DontAskAgainCheck = nullptr;
};
