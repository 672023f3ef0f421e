#pragma once
// The form definition of the "Messages" tool window (interface file
// "ToolMessages"): a panel with the Go to Source, Help and Clear buttons
// over the header-less message list; the state images, the rebuild timer
// and the list's pop-up menu are made in code.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/ToolMessages.h"

class TMessagesToolFormLoader : public TFormDefinition<TMessagesToolForm> {
public:
  TMessagesToolFormLoader();

protected:
  void SetProperties(TMessagesToolForm& Form) override;
  void SetReferences(TMessagesToolForm& Form) override;
};

