#pragma once
// The about box (module FormAbout): version, build and copyright lines and
// two contact lines over a picture, without a title bar. Escape or a click
// anywhere on it closes it. Its components come from its form definition
// (port/); its texts are plain functions below, reached without a display.

#include <cstdint>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"

class TAdvLabel;
class TImage;
class TTimer;

// "Version 7.1.2 (64-bit)".
std::string AboutVersionText(const std::string& Version, const std::string& Platform);
// The fixed rights sentence, then the program's notice (when it has one).
std::string AboutCopyrightText(const std::string& Notice);
// The window's caption: Caption, with " Server" in server mode.
std::string AboutCaption(const std::string& Caption, bool ServerMode);

class TAboutForm : public TForm {
public:
  explicit TAboutForm(TComponent* Owner) : TForm(Owner) {}
  ~TAboutForm() override;

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormShortCut(uint16_t ShortCut, bool& Handled);
  void ImageClick(TObject* Sender);
  void CloseTimerTimer(TObject* Sender);

  // The timer has fired at least once; it closes nothing.
  bool GetTimerRan() const { return FTimerRan; }

  // The components, in the order the definition makes them.
  TImage* Image = nullptr;
  TAdvLabel* VersionLabel = nullptr;
  TAdvLabel* BuildLabel = nullptr;
  TAdvLabel* CopyrightLabel = nullptr;
  TAdvLabel* InternetLabel = nullptr;
  TAdvLabel* EMailLabel = nullptr;
  TTimer* CloseTimer = nullptr;

private:
  bool FTimerRan = false;
};

// Runs the about box modally, without owner.
void ShowAbout();

// Fills the shell's About and welcome entries (which the main window's
// commands call) with these windows.
void InstallAboutAndWelcome();
