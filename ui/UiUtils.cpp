/*
 * Mostly independent helpers over forms, controls and lists, each working from its arguments and,
 * for untitled names, the screen's current forms. The one piece of state kept between calls is the
 * alert answerer: SetShellAlert swaps it, ShellAlert reads it, and AskSaveChanges asks its
 * question through ShellAlert, so a replaced answerer also decides the save question.
 */
#include "ui/UiUtils.h"

#include <algorithm>
#include <cctype>

#include "controls/AdvDlgs.h"
#include "general/windowing/OrvaneWinApiWindows.h"
#include "platform/graphics/Graphics.h"
#include "platform/rtl/FileSearch.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrlsLists.h"
#include "platform/vcl/Controls.h"
#include "platform/vcl/Forms.h"

namespace {

// The static is built on the first call, so it is ready even for code that runs during start-up.
// It begins as an empty function, which ShellAlert takes as "use the default dialog".
TShellAlert& UiUtilsShellAlert() {
  static TShellAlert Alert;
  return Alert;
}

}  // namespace

TMenuItem* NewImageMenuItem(const std::string& Caption, const std::string& Hint, const TNotifyEvent& OnClick,
                            TShortCut ShortCut, int32_t ImageIndex) {
  auto* Item = new TMenuItem(nullptr);
  Item->SetCaption(Caption);
  Item->SetShortCut(ShortCut);
  Item->OnClick = OnClick;
  Item->SetChecked(false);
  Item->SetEnabled(true);
  Item->SetHelpContext(0);
  Item->SetImageIndex(ImageIndex);
  Item->SetHint(Hint);
  return Item;
}

LRESULT PostControlMessage(TControl* Control, uint32_t Msg, WPARAM WParam, LPARAM LParam) {
  auto* Windowed = dynamic_cast<TWinControl*>(Control);
  // HandleAllocated is asked before GetHandle because in the VCL reading the handle creates the
  // window if there is none yet.
  if (Windowed == nullptr || !Windowed->HandleAllocated()) return 0;
  return PostMessage(Windowed->GetHandle(), Msg, WParam, LParam);
}

void SetCaptionTitle(TCustomForm* Form, const std::string& Text, const std::string& Title) {
  const std::string Caption = Title.empty() ? Text : Format("%s - %s", {Text, Title});
  if (Form->GetCaption() != Caption) Form->SetCaption(Caption);
}

std::string MakeUntitledName(const std::string& BaseName) {
  // The loop ends because each form rules out at most one number: with n forms open, a free one
  // turns up by n + 1.
  for (int32_t Number = 1;; ++Number) {
    const std::string Name = BaseName + std::to_string(Number);
    bool Taken = false;
    for (int32_t I = 0; I < Screen->GetFormCount() && !Taken; ++I) Taken = Screen->GetForm(I)->GetCaption() == Name;
    if (!Taken) return Name;
  }
}

int32_t AskSaveChanges(const std::string& DocumentName, const std::string& FileName) {
  const std::string Msg = Format(
      "Do you want to save the changes you made in the document \u201c%s\u201d?\r\r"
      "Your changes will be lost if you don\u2019t save them.",
      {DocumentName});
  // Captions go in button order (Yes, No, ...); Cancel keeps its own title.
  const std::vector<std::string> Captions{FileName.empty() ? "Save..." : "Save", "Don\u2019t Save"};
  return ShellAlert(Msg, mtConfirmation, TMsgDlgButtons{mbYes, mbNo, mbCancel}, Captions);
}

void FitListColumn(TListView* ListView) {
  TBitmap Measure;
  // The bitmap only lends a canvas for measuring text, so one pixel is enough.
  Measure.SetSize(1, 1);
  TCanvas& Canvas = Measure.GetCanvas();
  Canvas.GetFont().Assign(ListView->GetFont());
  int32_t Widest = 0;
  TListItems& Items = ListView->GetItems();
  for (int32_t I = 0; I < Items.GetCount(); ++I)
    Widest = std::max(Widest, Canvas.TextWidth(Items.GetItem(I)->GetCaption()));
  // Column 0 must already exist. An empty list leaves Widest at 0 and the column 32 wide.
  ListView->GetColumns().GetItem(0)->SetWidth(Widest + 32);
}

std::string ResolveNameCase(const std::string& Folder, const std::string& Name) {
  if (Folder.empty() && Name.size() >= 2 && Name[1] == ':') {
    std::string Result = Name;
    // The cast to unsigned char matters, since toupper is undefined for negative char values. "c:"
    // becomes "C:".
    Result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Result[0])));
    return Result;
  }
  TSearchRec Found;
  // The two parts are joined as they stand, so Folder must bring its own trailing separator. The
  // search is closed only after a successful find.
  if (FindFirst(Folder + Name, faAnyFile, Found) != 0) return Name;
  std::string Result = Found.Name;
  FindClose(Found);
  return Result;
}

std::string ShortenPath(const std::string& Path, int32_t /*Width*/) { return Path; }

TShellAlert SetShellAlert(TShellAlert Alert) {
  // The old answerer is moved out before the new one is stored, otherwise it would be lost to the
  // caller.
  TShellAlert Former = std::move(UiUtilsShellAlert());
  UiUtilsShellAlert() = std::move(Alert);
  return Former;
}

int32_t ShellAlert(const std::string& Msg, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                   const std::vector<std::string>& Captions) {
  if (const TShellAlert& Alert = UiUtilsShellAlert()) return Alert(Msg, DlgType, Buttons, Captions);
  return AdvMessageDlgCaptions(Msg, DlgType, Buttons, Captions);
}
