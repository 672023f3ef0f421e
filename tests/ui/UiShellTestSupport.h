#pragma once
// Support of the application shell's tests: fractal windows (built in code,
// without a display) whose documents calculate nothing, under the program's
// settings in a temporary store, with the fractal manager left as it was
// found.

#include <memory>
#include <string>
#include <vector>

#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/fractal/IdleCalculateEngineTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"
#include "ui/UiUtils.h"

class TUiShellTestBase {
protected:
  TUiShellTestBase() {
    StartClassLibrary();
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.uishell.test/", "Korvexalinth 2.0", 2, false));
    // The windows draw through the processor's display: a shown window would
    // otherwise try OpenGL, whose shaders the test programs' bundles lack,
    // and tell the user so in an alert.
    GetUIConfigManager()->GetFractalConfig()->OpenGL = false;
  }
  ~TUiShellTestBase() {
    GetFractalManager()->SetActiveForm(nullptr);
    Forms.clear();
    SetConfigManager(nullptr);
    if (FMadeApplication) FreeApplication();
  }

  // A fractal window with its document, freed by the fixture.
  TFractalForm* NewFractalForm() {
    Forms.emplace_back(CreateForm<TFractalForm>(nullptr));
    return Forms.back().get();
  }

  TIdleCalculateEngines IdleEngines;
  TTempConfigHome Home;
  std::vector<std::unique_ptr<TFractalForm>> Forms;

private:
  bool FMadeApplication = false;
};

// The shell's alerts answered from a queue (OK when it is empty), each
// question recorded; the former answerer put back.
class TShellAlertRecorder {
public:
  TShellAlertRecorder() {
    FFormer =
        SetShellAlert([this](const std::string& Msg, TMsgDlgType, TMsgDlgButtons, const std::vector<std::string>&) {
          Questions.push_back(Msg);
          if (Answers.empty()) return static_cast<int32_t>(mrOk);
          const int32_t Answer = Answers.front();
          Answers.erase(Answers.begin());
          return Answer;
        });
  }
  ~TShellAlertRecorder() { SetShellAlert(FFormer); }
  TShellAlertRecorder(const TShellAlertRecorder&) = delete;
  TShellAlertRecorder& operator=(const TShellAlertRecorder&) = delete;

  std::vector<std::string> Questions;
  std::vector<int32_t> Answers;

private:
  TShellAlert FFormer;
};
