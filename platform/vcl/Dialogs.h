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
// The text is prepared first (PrepareMessageText): its headline is the
// alert's message, its details the informative text below it. The alert
// (OVRunAlert) shows the buttons in its own order (Yes, OK, Cancel, No,
// Abort, ...) with the first one as default; the Close button has no alert
// button and is left out. The help context is accepted and unused. The
// alert's owner window: the window of the form whose close query runs
// (GetCloseQueryForm), else the active form's while it is showing, else none
// (application-modal).
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
// The same with button titles of the caller's: Captions[k] titles the
// button with k buttons of lower ordinal in the set (Yes, No, OK, Cancel,
// ... order, not the shown order); buttons without one, or with an empty
// one, keep their default titles; surplus captions are ignored. The titles
// pass unchanged.
int32_t MessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx,
                   const std::vector<std::string>& Captions);

// --- the text of a message ---------------------------------------------------------
// Message texts separate lines with "\r" (a "\r\n" pair counts as one break);
// a blank line separates the headline from the details.

// Joins wrapped lines: a line break that no second one follows is removed,
// and a space takes its place unless a space precedes it or it starts the
// text. A blank line (a break followed by a second one) stays, as "\r\r"
// (the line feeds of its "\r\n" pairs are dropped, so that the headline
// split finds it).
std::string JoinMessageLines(const std::string& Text);
// Splits at the first of ". ", "? ", "! ", ".\r\r", "?\r\r", "!\r\r" (the
// smallest position wins): the headline ends with its punctuation mark, the
// details follow the whole separator. Without one, the whole text is the
// headline and the details are empty.
void SplitMessageText(const std::string& Text, std::string& Headline, std::string& Details);
// JoinMessageLines, then SplitMessageText: what every message box shows.
void PrepareMessageText(const std::string& Msg, std::string& Headline, std::string& Details);

// --- the buttons of a message ------------------------------------------------------

// One button of the alert: which, its title and the modal result it answers.
struct TMessageDlgButton {
  TMsgDlgBtn Button;
  std::string Title;
  int32_t ModalResult;
};
// The buttons as the alert shows them, in its order (Yes, OK, Cancel, No,
// Abort, Retry, Ignore, All, No to All, Yes to All, Help), titled as
// MessageDlg titles them; results Yes 6, No 7, OK 1, Cancel 2, Abort 3,
// Retry 4, Ignore 5, All 8, No to All 9, Yes to All 10, Help 0. A set without
// alert buttons gives one "OK" answering 0, as the alert shows it.
std::vector<TMessageDlgButton> MessageDlgButtonList(TMsgDlgButtons Buttons, const std::vector<std::string>& Captions);

// The common dialogs and the input box.
#include "platform/vcl/DialogsCommon.h"
