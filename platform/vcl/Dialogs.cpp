#include "platform/vcl/Dialogs.h"

#include "Cocoa/OVPanels.h"
#include "platform/corefoundation/CFArray.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/OrvaneUtils.h"

namespace {

// The window the alert is modal on: the form whose close query runs, else
// the active form while it shows; nullptr for an application-modal alert.
OVHandle DialogsOwnerWindow() {
  if (TCustomForm* Form = GetCloseQueryForm())
    if (OVHandle Window = Form->GetWindowHandle()) return Window;
  TCustomForm* Active = Screen != nullptr ? Screen->GetActiveForm() : nullptr;
  if (Active != nullptr && Active->IsShowing()) return Active->GetWindowHandle();
  return nullptr;
}

}  // namespace

int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx) {
  return MessageDlg(Msg, DlgType, Buttons, HelpCtx, {});
}

int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t,
                   const std::vector<std::string>& Captions) {
  // The alert's button bits are the button ordinals (Yes 0 ... Help 10).
  int32_t Mask = 0;
  for (int32_t Bit = mbYes; Bit <= mbHelp; ++Bit)
    if (Buttons.Contains(static_cast<TMsgDlgBtn>(Bit))) Mask |= 1 << Bit;
  // Captions are matched to the set's buttons in ordinal order, as the
  // alert matches its titles: the strings pass through as they are.
  CFArrayHolder Titles;
  if (!Captions.empty()) {
    CFMutableArrayRef Array = CFArrayCreateMutable();
    for (const std::string& Caption : Captions) {
      const CFStringHolder Text(MakeCFString(Caption));
      if (Text == nullptr) break;
      CFArrayAppendValue(Array, Text.get());
    }
    Titles.reset(Array);
  }
  const CFStringHolder Text(MakeCFString(Msg));
  return OVRunAlert(DialogsOwnerWindow(), Text.get(), nullptr, static_cast<int32_t>(DlgType), Mask, Titles.get());
}
