#include "platform/vcl/Dialogs.h"

#include "Cocoa/OVPanels.h"
#include "platform/vcl/OrvaneUtils.h"

int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons, int32_t) {
  CFStringHolder Text(MakeCFString(Msg));
  return OVRunAlert(nullptr, Text.get(), nullptr, DlgType == mtError ? 1 : 0, 4, nullptr);
}
