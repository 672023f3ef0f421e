/*
 * Asks how much of the formula library to fetch, downloads it on a thread and installs it.
 * FormCreate sets the temporary file's path and proposes a package; OkButtonClick disables the
 * choices, configures and starts the thread and turns on the timer. The ticks lead to
 * ShowProgress, which polls the thread and, once it is done, releases it and either installs the
 * file or reports the failure and closes. FThread is the shared state: it is null unless a
 * download is under way, and ReleaseThread is what clears it.
 */
#include "ui/FormUpdateFormulas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "Cocoa/OVWindowExport.h"
#include "controls/AdvCtrls.h"
#include "controls/AdvDlgs.h"
#include "general/GenSetup.h"
#include "general/GenUtils.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/OrvaneUtils.h"
#include "ui/UiSetup.h"

namespace {

// One source for the whole program, built at first use. The reference from GetFormulaUpdateSource
// stays bound to it and sees later changes.
TFormulaUpdateSource& Source() {
  static TFormulaUpdateSource Value;
  return Value;
}

// The status texts of the choice.
std::string DaysText(int32_t Days) { return Days == 1 ? std::string("1 day") : Format("%d days", {Days}); }

}  // namespace

TFormulaUpdateChoice ProposeFormulaUpdate(TDateTime LastUpdate, TDateTime Now) {
  // Round half to even, as the date arithmetic of the class library does.
  // A date in the future gives negative days and reads as never.
  const double Days = LastUpdate > 1 ? std::nearbyint(Now - LastUpdate) : -1;
  if (!(Days >= 0)) return {"You have never updated your formulas before.", dmFull};
  // The cap keeps the cast within 32 bits for absurdly old dates.
  const int32_t N = Days > 1e9 ? 1000000000 : static_cast<int32_t>(Days);
  // The limits apply to rounded days: 7.5 days become 8 and propose the monthly package, 30.5
  // become 30 and still do, and 31 propose the full one.
  const TDownloadFormulasMode Mode = N <= 7 ? dmWeekly : N > 30 ? dmFull : dmMonthly;
  return {Format("You have last updated your formulas %s ago.", {DaysText(N)}), Mode};
}

std::string RemainingTimeText(int32_t Seconds) {
  if (Seconds < 60) return Seconds == 1 ? std::string("1 second") : Format("%d seconds", {Seconds});
  // Minutes are cut, not rounded: 119 seconds read as "1 minute".
  const int32_t Minutes = Seconds / 60;
  return Minutes == 1 ? std::string("1 minute") : Format("%d minutes", {Minutes});
}

int32_t RemainingSeconds(uint32_t Elapsed, double Progress) {
  // The negated test refuses NaN as well as zero, so the division below has a positive divisor.
  if (!(Progress > 0) || Elapsed <= 3000) return -1;
  // The whole time the transfer takes at its pace so far, less what passed.
  const double Total = std::nearbyint(Elapsed / Progress);
  // A tiny Progress makes Total huge. The cap of 2e12 milliseconds is 2e9 seconds, which still
  // fits 32 bits.
  const double LeftMs = std::min(Total - Elapsed, 2e12);
  int64_t Seconds = static_cast<int64_t>(LeftMs) / 1000;
  // For example, 10000 ms at 0.3 make a total of 33333 ms; 23 seconds are left and 20 are
  // returned.
  if (Seconds > 10) Seconds -= Seconds % 5;
  return static_cast<int32_t>(std::clamp<int64_t>(Seconds, INT32_MIN, INT32_MAX));
}

std::string DownloadProgressText(TDownloadFormulasStatus Status, uint32_t Elapsed, double Progress) {
  if (Status == dsConnecting) return "Connecting...";
  std::string Text = "Downloading formulas";
  const int32_t Seconds = RemainingSeconds(Elapsed, Progress);
  // A negative number means no estimate, and the part in brackets is left out.
  if (Seconds >= 0) Text = Format("%s (%s remaining)", {Text, RemainingTimeText(Seconds)});
  return Text + "...";
}

void InstallDownloadedFormulas(const std::string& TempFile, const std::string& SingleFile, TDateTime Now) {
  {
    // The block destroys the installer before TempFile is deleted.
    TFormulaInstaller Installer;
    if (!SingleFile.empty())
      Installer.InstallSingle(TempFile, SingleFile);
    else
      Installer.InstallPackage(TempFile);
  }
  // Not reached when the installer throws, so the temporary file then stays on disk.
  std::remove(TempFile.c_str());
  // A single file says nothing about the age of the others. Recording its date would make
  // ProposeFormulaUpdate offer too small a package next time.
  if (SingleFile.empty())
    if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->GetGeneralConfig()->LastFormulaUpdate = Now;
}

TFormulaUpdateSource SetFormulaUpdateSource(const TFormulaUpdateSource& Value) {
  // Copied before the assignment, so that a caller can restore the former source by passing it in
  // again.
  TFormulaUpdateSource Former = Source();
  Source() = Value;
  return Former;
}

const TFormulaUpdateSource& GetFormulaUpdateSource() { return Source(); }

TUpdateFormulasForm::TUpdateFormulasForm(TComponent* Owner) : TForm(Owner) {}

// ReleaseThread can run both from FormDestroy and here; the second call finds FThread null and
// does nothing.
TUpdateFormulasForm::~TUpdateFormulasForm() {
  BeforeDestruction();
  // Also when the form goes without its OnDestroy (never loaded).
  ReleaseThread();
}

void TUpdateFormulasForm::SetSingleFile(const std::string& Name) {
  // An unchanged name returns early, since UpdateChoices would reset the radio the user has
  // picked.
  if (Name == FSingleFile) return;
  FSingleFile = Name;
  UpdateChoices();
}

// The full height has to be taken before UpdateChoices, which sizes the form from it.
void TUpdateFormulasForm::FormCreate(TObject*) {
  // The form reads its size back from its window only once that is shown;
  // the content's designed height is the window's now.
  FFullHeight = HasFormWindow() ? ObjectGetRectProp(GetWindowHandle(), prWindowClientRect).Height() : GetClientHeight();
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->RestoreForm(this);
  std::string Folder;
  if (TConfigManager* Manager = GetConfigManager()) Folder = Manager->GetFolder()->GetFolder(foSystem);
  // An empty folder gets no slash, so the file name stays relative instead of pointing at the
  // root.
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  FTempFile = Folder + "Kxdb.tmp";
  UpdateChoices();
}

void TUpdateFormulasForm::FormDestroy(TObject*) {
  ReleaseThread();
  if (TUIConfigManager* Manager = GetUIConfigManager()) Manager->SaveForm(this);
}

void TUpdateFormulasForm::UpdateChoices() {
  if (StatusLabel == nullptr) return;
  // Without a config manager this stays 0, which is read as never updated.
  TDateTime Last = 0;
  if (TUIConfigManager* Manager = GetUIConfigManager()) Last = Manager->GetGeneralConfig()->LastFormulaUpdate;
  const TFormulaUpdateChoice Choice = ProposeFormulaUpdate(Last, ::Now());
  StatusLabel->SetCaption(Choice.StatusText);
  (Choice.Mode == dmWeekly ? WeeklyRadio : Choice.Mode == dmMonthly ? MonthlyRadio : FullRadio)->SetChecked(true);
  // One option row, negative: the rows move up by it.
  const int32_t Row = WeeklyRadio->GetTop() - MonthlyRadio->GetTop();
  // With a file name the designed layout is used. Without one the single file's row is hidden, and
  // the rows below and the form's height give up its space: a Row of -24 moves them up by 24 and
  // makes the form 24 lower.
  if (!FSingleFile.empty()) {
    SingleRadio->SetVisible(true);
    SingleRadio->SetChecked(true);
    SingleRadio->SetCaption(Format("&Only the file '%s'", {FSingleFile}));
    ShiftRows(0);
    SetClientHeight(FFullHeight);
  } else {
    SingleRadio->SetVisible(false);
    ShiftRows(Row);
    SetClientHeight(FFullHeight + Row);
  }
}

void TUpdateFormulasForm::ShiftRows(int32_t Shift) {
  // Shift is absolute and FRowShift holds what is already applied, so repeated calls do not add
  // up: going from -24 to 0 moves the rows down by 24.
  const int32_t By = Shift - FRowShift;
  if (By == 0) return;
  // Everything below the single file's row takes its place.
  for (TControl* Control : std::initializer_list<TControl*>{WeeklyRadio, MonthlyRadio, FullRadio, StatusLabel,
                                                              ProgressBar, OkButton, CancelButton})
    Control->SetTop(Control->GetTop() + By);
  FRowShift = Shift;
}

void TUpdateFormulasForm::OkButtonClick(TObject*) {
  // A second click must not start another thread over the running one.
  if (FThread != nullptr) return;
  for (TControl* Control : std::initializer_list<TControl*>{QuestionLabel, WeeklyRadio, MonthlyRadio, FullRadio,
                                                              SingleRadio})
    Control->SetEnabled(false);
  StatusLabel->SetTop(FullRadio->GetTop() + ScaleDpiValue(28, this));
  ProgressBar->SetVisible(true);
  OkButton->SetVisible(false);

  const TFormulaUpdateSource& From = GetFormulaUpdateSource();
  auto* Thread = new TDownloadFormulasThread(From.ServerAddress);
  // C++ does not call AfterConstruction after new by itself, so it is called here.
  Thread->AfterConstruction();
  Thread->SetCertificateFile(From.CertificateFile);
  if (FullRadio->GetChecked()) {
    Thread->SetMode(dmFull);
  } else if (MonthlyRadio->GetChecked()) {
    Thread->SetMode(dmMonthly);
  } else if (WeeklyRadio->GetChecked()) {
    Thread->SetMode(dmWeekly);
  } else {
    // The single file is what remains when none of the three packages is checked.
    Thread->SetMode(dmSingleFile);
    Thread->SetSingleFile(FSingleFile);
  }
  Thread->SetTargetFile(FTempFile);
  FThread = Thread;
  // Started last, when mode, certificate file and target file are all set.
  FThread->Start();
  DownloadTimer->SetEnabled(true);
  // Shows the state at once instead of waiting for the first tick.
  ShowProgress();
}

void TUpdateFormulasForm::DownloadTimerTimer(TObject*) {
  if (FThread == nullptr) {
    DownloadTimer->SetEnabled(false);
    return;
  }
  const TDownloadFormulasStatus Status = FThread->GetStatus();
  // On a final status the timer stops before ShowProgress, which may open a modal message; ticks
  // arriving meanwhile would report the same result again.
  DownloadTimer->SetEnabled(Status == dsConnecting || Status == dsDownloading);
  ShowProgress();
}

void TUpdateFormulasForm::ShowProgress() {
  if (FThread == nullptr) return;
  const double Progress = FThread->GetProgress();
  // The clamp keeps the position within 0 to 100; 0.256 shows as 26.
  ProgressBar->SetPosition(static_cast<int32_t>(std::nearbyint(100 * std::clamp(Progress, 0.0, 1.0))));
  const TDownloadFormulasStatus Status = FThread->GetStatus();
  switch (Status) {
    case dsConnecting:
    case dsDownloading:
      StatusLabel->SetCaption(DownloadProgressText(Status, FThread->GetElapsed(), Progress));
      break;
    case dsSuccess:
      // Released before installing, so that FThread is already null if the installer throws and
      // the dialog stays open.
      ReleaseThread();
      Install();
      break;
    case dsFileNotFound:
      AdvMessageDlg("The file '" + FSingleFile + "' does not exist " + "in the online formula library.", mtWarning,
                    TMsgDlgButtons{mbOK}, 0);
      ReleaseThread();
      CloseFromCode();
      break;
    case dsError: {
      // Kept in a string of its own, as the thread may be gone after ReleaseThread.
      const std::string Error = FThread->GetErrorText();
      AdvMessageDlg("An error occurred while updating the formulas.\rPlease try again later.\r\r" + Error, mtWarning,
                    TMsgDlgButtons{mbOK}, 0);
      ReleaseThread();
      CloseFromCode();
      break;
    }
  }
}

// FThread is emptied before Terminate is called, so no later handler can reach a thread that frees
// itself.
void TUpdateFormulasForm::ReleaseThread() {
  if (FThread == nullptr) return;
  // The thread ends and frees itself; a transfer aborts at its next report.
  std::exchange(FThread, nullptr)->Terminate();
}

void TUpdateFormulasForm::Install() {
  DownloadTimer->SetEnabled(false);
  StatusLabel->SetCaption("Installing formulas...");
  // Drawn now, because the installation below keeps this thread busy and no paint message would be
  // handled meanwhile.
  StatusLabel->Repaint();
  {
    PushWaitCursor();
    // The destructor restores the cursor on an exception too.
    struct TPop {
      ~TPop() { PopWaitCursor(); }
    } Pop;
    // An installer error reaches the handler's error alert and leaves the
    // dialog open with the date unchanged.
    InstallDownloadedFormulas(FTempFile, SingleRadio->GetChecked() ? FSingleFile : std::string(), ::Now());
  }
  CloseFromCode();
}

void TUpdateFormulasForm::CloseFromCode() { Close(); }

void ShowUpdateFormulasDialog(TComponent* Owner, const std::string& SingleFile) {
  std::unique_ptr<TUpdateFormulasForm> Form(CreateForm<TUpdateFormulasForm>(Owner));
  // Set after creation, because the choices are laid out from the form's components and its full
  // height.
  Form->SetSingleFile(SingleFile);
  Form->ShowModal();
}
