#pragma once
// The form definition of the render server's window (interface file
// "FormServer"; as the first form of server mode it also names the menu-bar
// file "FormServerMenu"). It binds the tool bar with its two buttons and
// bevel, the splitter, the log, the status bar and the client list; the
// menus, the image list, the timer, the tray icon and its menu are made in
// code.

#include <string>

#include "port/FormDefinitions.h"
#include "ui/FormServer.h"

class TServerFormLoader : public TFormDefinition<TServerForm> {
public:
  TServerFormLoader();

protected:
  void SetProperties(TServerForm& Form) override;
  void SetReferences(TServerForm& Form) override;
};

