#include "controls/AdvDlgs.h"

int32_t AdvMessageDlg(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons, int32_t) {
  return AdvMessageDlgCaptions(Msg, DlgType, Buttons, {});
}

int32_t AdvMessageDlgCaptions(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                              const std::vector<std::string>& Captions) {
  // The class library's message dialog prepares the text, picks the owner
  // window and answers 0 for Help and for what it cannot match.
  return MessageDlg(Msg, DlgType, Buttons, 0, Captions);
}
