#pragma once
// The form definition of the load-warnings dialog (interface file
// "FormLoadWarnings"): the warning sign, the message, the list of messages
// and OK, with the image list of the list's two state images made in code.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormLoadWarnings.h"


class TLoadWarningsFormLoader : public TFormDefinition<TLoadWarningsForm> {
public:
  TLoadWarningsFormLoader();

protected:
  void SetProperties(TLoadWarningsForm& Form) override;
  void SetReferences(TLoadWarningsForm& Form) override;
};
