#pragma once
// The form definition of the connection dialog (interface file
// "FormConnection"): the host, port and password inputs with their labels,
// the default-port box, the picture and its information text, OK and
// Cancel. Every component is a view of the file.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormConnection.h"

class TConnectionFormLoader : public TFormDefinition<TConnectionForm> {
public:
  TConnectionFormLoader();

protected:
  void SetProperties(TConnectionForm& Form) override;
  void SetReferences(TConnectionForm& Form) override;
};

// The dialog's picture, "TBitmap" and a 32 x 32 BMP at 24 bits: a server
// box with a green light on the button face, linked to a blue globe.
std::string ConnectionPictureData();
