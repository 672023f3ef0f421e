#pragma once
// The update formulas dialog (module FormUpdateFormulas): proposes how much
// of the online formula library to download from the time since the last
// update (the weekly, monthly or full package, or one named file), runs the
// download thread while it shows the progress and an estimate of the time
// left, then installs what came and records the date of a package update.
// Its components come from its form definition (port/); the choice, the
// progress texts and the installation are plain functions below, so that
// they are reached without a display.

#include <cstdint>
#include <string>

#include "platform/rtl/DateUtils.h"
#include "platform/vcl/Forms.h"
#include "ui/UiUpdateFormulas.h"

class TAdvButton;
class TAdvLabel;
class TAdvRadioButton;
class TProgressBar;
class TTimer;

// What the dialog proposes from the date of the last package update (0 or
// anything up to 1 for never) at Now: the status text and the package.
struct TFormulaUpdateChoice {
  std::string StatusText;
  TDownloadFormulasMode Mode;
};
TFormulaUpdateChoice ProposeFormulaUpdate(TDateTime LastUpdate, TDateTime Now);

// "1 second", "%d seconds" under a minute, else "1 minute" / "%d minutes".
std::string RemainingTimeText(int32_t Seconds);
// The seconds left after Elapsed milliseconds at Progress (0 to 1), above
// 10 rounded down to a multiple of 5; -1 while there is no estimate yet (no
// progress, or 3 seconds not passed).
int32_t RemainingSeconds(uint32_t Elapsed, double Progress);
// The status line of a running download: "Connecting..." or
// "Downloading formulas (2 minutes remaining)...".
std::string DownloadProgressText(TDownloadFormulasStatus Status, uint32_t Elapsed, double Progress);

// Installs TempFile (SingleFile's content when SingleFile is not empty,
// else a package), deletes TempFile and, after a package only, sets
// "LastFormulaUpdate" to Now. Installer errors pass with the date unchanged.
void InstallDownloadedFormulas(const std::string& TempFile, const std::string& SingleFile, TDateTime Now);

// Where the download thread fetches the index: the formula server and the
// system's trust anchors, unless a test points it at a local server.
struct TFormulaUpdateSource {
  std::string ServerAddress = FormulaServerAddress;
  std::string CertificateFile;
};
// Answers the source set before.
TFormulaUpdateSource SetFormulaUpdateSource(const TFormulaUpdateSource& Source);
const TFormulaUpdateSource& GetFormulaUpdateSource();

class TUpdateFormulasForm : public TForm {
public:
  explicit TUpdateFormulasForm(TComponent* Owner);
  // Releases the thread and stores the placement while the components exist.
  ~TUpdateFormulasForm() override;

  // A different name is stored and the choices are made anew; empty for a
  // package update.
  void SetSingleFile(const std::string& Name);
  const std::string& GetSingleFile() const { return FSingleFile; }
  const std::string& GetTempFile() const { return FTempFile; }

  // Handlers (bound by the form definition).
  void FormCreate(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void OkButtonClick(TObject* Sender);
  void DownloadTimerTimer(TObject* Sender);

  // The components, in the order the definition makes them.
  TAdvLabel* QuestionLabel = nullptr;
  TAdvLabel* InfoLabel = nullptr;
  TAdvLabel* StatusLabel = nullptr;
  TAdvRadioButton* WeeklyRadio = nullptr;
  TAdvRadioButton* MonthlyRadio = nullptr;
  TAdvRadioButton* FullRadio = nullptr;
  TProgressBar* ProgressBar = nullptr;
  TAdvButton* OkButton = nullptr;
  TAdvButton* CancelButton = nullptr;
  TAdvRadioButton* SingleRadio = nullptr;
  TTimer* DownloadTimer = nullptr;

private:
  void UpdateChoices();
  // Moves the rows below the single file's by Shift from where the
  // interface file put them.
  void ShiftRows(int32_t Shift);
  void ShowProgress();
  void ReleaseThread();
  void Install();
  // Ends the modal run as Cancel would.
  void CloseFromCode();

  std::string FTempFile;
  int32_t FFullHeight = 0;
  int32_t FRowShift = 0;
  std::string FSingleFile;
  // Frees itself once told to terminate; nil when none runs.
  TDownloadFormulasThread* FThread = nullptr;
};

// Runs the dialog modally with Owner, for SingleFile or (empty) a package.
void ShowUpdateFormulasDialog(TComponent* Owner, const std::string& SingleFile);
