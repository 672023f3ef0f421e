#pragma once
// The program's message boxes (module AdvDlgs). Every message box of the
// program goes through AdvMessageDlg or AdvMessageDlgCaptions, which show the
// class library's message dialog (platform/vcl/Dialogs.h): the text split
// into a headline and details, the buttons in the alert's order, and the
// modal result of the pressed button (mrYes 6, mrNo 7, mrOK 1, mrCancel 2, ...;
// 0 for Help and for a button that cannot be matched).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/vcl/Dialogs.h"

// The message with the default button titles. The help context is accepted
// and not used (the dialog is shown with 0).
int32_t AdvMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t HelpCtx);
// The message with Captions on the set's buttons in ordinal order (Yes, No,
// OK, Cancel, ...: not the shown order); surplus captions are ignored, a
// button without one keeps its default title.
int32_t AdvMessageDlgCaptions(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              const std::vector<std::string>& Captions);
