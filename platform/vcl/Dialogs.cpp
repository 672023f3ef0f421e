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

// The alert's order of the buttons.
constexpr TMsgDlgBtn DialogsShownOrder[] = {mbYes,   mbOK,  mbCancel, mbNo,      mbAbort,    mbRetry,
                                            mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp};
const char* const DialogsDefaultTitles[] = {"Yes",   "No",  "OK",        "Cancel",     "Abort", "Retry",
                                            "Ignore", "All", "No to All", "Yes to All", "Help"};
constexpr int32_t DialogsModalResults[] = {6, 7, 1, 2, 3, 4, 5, 8, 9, 10, 0};

}  // namespace

std::string JoinMessageLines(const std::string& Text) {
  std::string Result;
  Result.reserve(Text.size());
  const size_t N = Text.size();
  size_t I = 0;
  // The end of a break starting with the carriage return at Pos: after its
  // line feed, if any.
  const auto BreakEnd = [&](size_t Pos) { return Pos + 1 < N && Text[Pos + 1] == '\n' ? Pos + 2 : Pos + 1; };
  while (I < N) {
    if (Text[I] != '\r') {
      Result += Text[I++];
      continue;
    }
    const size_t Next = BreakEnd(I);
    if (Next < N && Text[Next] == '\r') {
      // A blank line: both breaks stay, without their line feeds.
      Result += "\r\r";
      I = BreakEnd(Next);
      continue;
    }
    if (I > 0 && Text[I - 1] != ' ') Result += ' ';
    I = Next;
  }
  return Result;
}

void SplitMessageText(const std::string& Text, std::string& Headline, std::string& Details) {
  static const char* const Separators[] = {". ", "? ", "! ", ".\r\r", "?\r\r", "!\r\r"};
  size_t Best = std::string::npos;
  size_t BestLength = 0;
  for (const char* Separator : Separators) {
    const size_t Pos = Text.find(Separator);
    if (Pos < Best) {
      Best = Pos;
      BestLength = std::char_traits<char>::length(Separator);
    }
  }
  if (Best == std::string::npos) {
    Headline = Text;
    Details.clear();
    return;
  }
  // Copies first: Text may be one of the results.
  std::string Head = Text.substr(0, Best + 1);
  std::string Rest = Text.substr(Best + BestLength);
  Headline = std::move(Head);
  Details = std::move(Rest);
}

void PrepareMessageText(const std::string& Msg, std::string& Headline, std::string& Details) {
  SplitMessageText(JoinMessageLines(Msg), Headline, Details);
}

std::vector<TMessageDlgButton> MessageDlgButtonList(TMsgDlgButtons Buttons, const std::vector<std::string>& Captions) {
  std::vector<TMessageDlgButton> Result;
  for (const TMsgDlgBtn Button : DialogsShownOrder) {
    if (!Buttons.Contains(Button)) continue;
    size_t Below = 0;
    for (int32_t Other = mbYes; Other < Button; ++Other)
      if (Buttons.Contains(static_cast<TMsgDlgBtn>(Other))) ++Below;
    std::string Title = Below < Captions.size() ? Captions[Below] : std::string();
    if (Title.empty()) Title = DialogsDefaultTitles[Button];
    Result.push_back({Button, std::move(Title), DialogsModalResults[Button]});
  }
  if (Result.empty()) Result.push_back({mbOK, "OK", 0});
  return Result;
}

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
  std::string Headline, Details;
  PrepareMessageText(Msg, Headline, Details);
  const CFStringHolder Text(MakeCFString(Headline));
  const CFStringHolder Informative(Details.empty() ? nullptr : MakeCFString(Details));
  return OVRunAlert(DialogsOwnerWindow(), Text.get(), Informative.get(), static_cast<int32_t>(DlgType), Mask,
                    Titles.get());
}
