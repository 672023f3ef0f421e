#pragma once
// The class library's message dialog.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Types.h"

enum TMsgDlgType : uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : uint8_t {
  mbYes,
  mbNo,
  mbOK,
  mbCancel,
  mbAbort,
  mbRetry,
  mbIgnore,
  mbAll,
  mbNoToAll,
  mbYesToAll,
  mbHelp,
  mbClose
};
constexpr int32_t MsgDlgBtnCount = mbClose + 1;
using TMsgDlgButtons = TSet<TMsgDlgBtn, MsgDlgBtnCount>;

// Shows Msg in an alert of DlgType with Buttons; answers the pressed
// button's modal result (mrYes...), 0 when the alert was closed otherwise.
// The alert (OVRunAlert) shows the buttons in its own order (Yes, OK,
// Cancel, No, Abort, ...) with the first one as default; the Close button
// has no alert button and is left out. The help context is accepted and
// unused. The alert's owner window: the window of the form whose close
// query runs (GetCloseQueryForm), else the active form's while it is
// showing, else none (application-modal).
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
// The same with button titles of the caller's: Captions[k] titles the
// button with k buttons of lower ordinal in the set (Yes, No, OK, Cancel,
// ... order, not the shown order); buttons without one, or with an empty
// one, keep their default titles; surplus captions are ignored. The texts
// pass unchanged.
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx,
                   const std::vector<std::string>& Captions);

// The common dialogs and the input box.
#include "platform/vcl/DialogsCommon.h"
