#pragma once
// The class library's message dialog.

#include <cstdint>
#include <string>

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
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);

// The common dialogs and the input box.
#include "platform/vcl/DialogsCommon.h"
