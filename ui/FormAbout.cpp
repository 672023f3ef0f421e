/*
 * Fills the about box from the program information, shows it modally and enters it, with the
 * welcome window, in the shell's command table. FormCreate sizes the window to its picture and
 * words the labels through the plain text functions. Callers reach ShowAbout through ShellCommands
 * once InstallAboutAndWelcome has run.
 */
#include "ui/FormAbout.h"

#include <memory>

#include "controls/AdvCtrls.h"
#include "general/CommonUtils.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/UITypes.h"
#include "platform/vcl/ExtCtrls.h"
#include "ui/FormWelcome.h"
#include "ui/UiProgram.h"
#include "ui/UiSetup.h"
#include "ui/UiShellHooks.h"

std::string AboutVersionText(const std::string& Version, const std::string& Platform) {
  return Format("Version %s (%s)", {Version, Platform});
}

std::string AboutCopyrightText(const std::string& Notice) {
  std::string Text = "All rights reserved.";
  if (!Notice.empty()) Text += " " + Notice;
  return Text;
}

std::string AboutCaption(const std::string& Caption, bool ServerMode) {
  return ServerMode ? Caption + " Server" : Caption;
}

// Called here while the object is still a TAboutForm; in the base's destructor this part would
// already be gone.
TAboutForm::~TAboutForm() { BeforeDestruction(); }

void TAboutForm::FormCreate(TObject*) {
  SetBorderStyle(bsDialog);
  TUIConfigManager* Manager = GetUIConfigManager();
  SetCaption(AboutCaption(GetCaption(), Manager != nullptr && Manager->GetServerMode()));

  // The picture fills the window with one pixel cut at each edge; the image
  // was bound first, so it lies under the labels.
  LoadRetinaPicture(Image->GetPicture(), "Splash");
  Image->SetAlign(alNone);
  const int32_t Width = Image->GetPicture().GetWidth(), Height = Image->GetPicture().GetHeight();
  // A 400 x 300 picture gives a client area of 398 x 298 with the image at -1, -1. Without a
  // usable picture the designed size stays.
  if (Width > 2 && Height > 2) {
    SetClientWidth(Width - 2);
    SetClientHeight(Height - 2);
    Image->SetBounds(-1, -1, Width, Height);
  }

  TProgramInformation* Info = GetProgramInformation();
  VersionLabel->SetCaption(AboutVersionText(Info->GetVersion().ToText(), Info->GetPlatformText()));
  VersionLabel->GetFont().SetStyle(TFontStyles(VersionLabel->GetFont().GetStyle() | fsBold));
  BuildLabel->SetCaption(DateToEnglishText(Info->GetBuildDate()));
  CopyrightLabel->SetCaption(AboutCopyrightText(Info->GetCopyright()));

  GetFont().Assign(GetSharedFont());
  GetFont().SetColor(clBlack);
}

// Handled is set for Escape alone, so other keys go on to their usual targets.
void TAboutForm::FormShortCut(uint16_t ShortCut, bool& Handled) {
  if (ShortCut != VK_ESCAPE) return;
  Handled = true;
  Close();
}

void TAboutForm::ImageClick(TObject*) { Close(); }

void TAboutForm::CloseTimerTimer(TObject*) { FTimerRan = true; }

// The form has no owner, so the smart pointer frees it once the modal loop ends.
void ShowAbout() {
  std::unique_ptr<TAboutForm> Form(CreateForm<TAboutForm>(nullptr));
  Form->ShowModal();
}

void InstallAboutAndWelcome() {
  ShellCommands().ShowAbout = [] { ShowAbout(); };
  ShellCommands().ShowWelcome = [] { ShowWelcome(); };
}
