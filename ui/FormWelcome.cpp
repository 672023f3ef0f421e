/*
 * Shows a welcome window, stores whether to show it again and opens the chosen help page.
 * FormCreate finishes the loaded window with the shared font, a picture for the light or dark
 * appearance and the version number in the captions. ShowWelcome reads the controls after the
 * modal run, while the form still exists, and WelcomeResult turns them into the page to open.
 */
#include "ui/FormWelcome.h"

#include <memory>

#include "controls/AdvCtrls.h"
#include "general/windowing/CommonUtilsGraphics.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Menus.h"
#include "ui/FormMain.h"
#include "ui/UiProgram.h"
#include "ui/UiSetup.h"

TWelcomeResult WelcomeResult(int32_t ModalResult, bool ShowChecked, bool WhatsNew, bool Tutorials, bool Workspace) {
  TWelcomeChoice Choice = wcNothing;
  if (ModalResult == mrOk) {
    if (WhatsNew)
      Choice = wcWhatsNew;
    else if (Tutorials)
      Choice = wcTutorials;
    else if (Workspace)
      Choice = wcWorkspace;
  }
  return {ShowChecked, Choice};
}

std::string WithMajorVersion(const std::string& Text, int32_t Major) {
  static const std::string Key = "$VERSION";
  const std::string Version = std::to_string(Major);
  std::string Result;
  size_t From = 0;
  // The search goes on in Text behind each key, so inserted digits are not scanned again.
  for (size_t At = Text.find(Key); At != std::string::npos; At = Text.find(Key, From)) {
    Result.append(Text, From, At - From);
    Result += Version;
    From = At + Key.size();
  }
  // Adds what follows the last key, or the whole text when there was none.
  Result.append(Text, From, std::string::npos);
  return Result;
}

bool IsDarkWindowColor(TColor WindowColor) {
  const uint32_t C = static_cast<uint32_t>(WindowColor);
  // The window colour 0x2E2E30 adds up to 46 + 46 + 48 = 140 and is dark; three parts of 64 reach
  // 192 and are light.
  return (C & 0xFF) + ((C >> 8) & 0xFF) + ((C >> 16) & 0xFF) < 192;
}

void SetThemedImage(TCustomForm* Window, TImage* Image, const std::string& Resource) {
  // clWindow names a system colour, so it is resolved to RGB before its parts are added up.
  if (IsDarkWindowColor(ColorToRGB(clWindow))) {
    LoadRetinaPicture(Image->GetPicture(), Resource + "Dark");
    Window->SetColor(static_cast<TColor>(0x2E2E30));
    Window->GetFont().SetColor(clWhite);
  } else {
    LoadRetinaPicture(Image->GetPicture(), Resource);
    Window->GetFont().SetColor(clBlack);
  }
}

TWelcomeForm::~TWelcomeForm() { BeforeDestruction(); }

namespace {

// The bold flag is added to the present style, so other flags stay.
void MakeBold(TAdvLabel* Label) { Label->GetFont().SetStyle(TFontStyles(Label->GetFont().GetStyle() | fsBold)); }

}  // namespace

void TWelcomeForm::FormCreate(TObject*) {
  // Assign replaces the font's attributes, so it comes before the colour is set.
  GetFont().Assign(GetSharedFont());
  SetThemedImage(this, Image, "Welcome");
  const int32_t Major = GetProgramInformation()->GetVersion().GetMajor();
  MakeBold(WelcomeLabel);
  WelcomeLabel->SetCaption(WithMajorVersion(WelcomeLabel->GetCaption(), Major));
  WhatsNewLabel->SetCaption(WithMajorVersion(WhatsNewLabel->GetCaption(), Major));
  for (TAdvRadioButton* Radio : {StartRadio, WhatsNewRadio, TutorialsRadio, WorkspaceRadio})
    Radio->GetFont().SetStyle(TFontStyles(Radio->GetFont().GetStyle() | fsBold));
}

void ShowWelcome() {
  std::unique_ptr<TWelcomeForm> Form(CreateForm<TWelcomeForm>(nullptr));
  const int32_t Result = Form->ShowModal();
  const TWelcomeResult Outcome =
      WelcomeResult(Result, Form->ShowCheck->GetChecked(), Form->WhatsNewRadio->GetChecked(),
                    Form->TutorialsRadio->GetChecked(), Form->WorkspaceRadio->GetChecked());
  // Stored before the main window is looked up, so the option is kept even without one.
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->GetGeneralConfig()->StartupWelcome = Outcome.ShowAtLaunch;
  TMainForm* Main = GetMainForm();
  if (Main == nullptr) return;
  switch (Outcome.Choice) {
    case wcWhatsNew: Main->WhatsNewItem->Click(); break;
    case wcTutorials: Main->TutorialsItem->Click(); break;
    case wcWorkspace: Main->WorkspaceItem->Click(); break;
    case wcNothing: break;
  }
}
