#pragma once
// Support of the application shell's tests: fractal windows (built in code,
// without a display) whose documents calculate nothing, under the program's
// settings in a temporary store, with the fractal manager left as it was
// found.

#include <memory>
#include <vector>

#include "engine/FracThreads.h"
#include "fractal/FracEngine.h"
#include "general/GenSetup.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/VclStart.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/FormFractal.h"
#include "ui/UiFracManager.h"
#include "ui/UiSetup.h"

// A calculate engine that never calculates: the documents of these tests
// only change values. A started calculation stops at once when asked (the
// document's end waits for that).
class TIdleCalculateEngine : public ICalculateEngine {
public:
  void LoadResumeState(TStream& /*Stream*/) override {}
  void ResetResumeState() override {}
  void SaveResumeState(TStream& /*Stream*/) override {}
  void CropResumeState(const TRect& /*Kept*/) override {}
  void Start(const TRect& /*Region1*/, const TRect& /*Region2*/, TCalculateOptions /*Options*/) override {}
  bool Stop() override { return true; }
};

class TUiShellTestBase {
protected:
  TUiShellTestBase() {
    StartClassLibrary();
    FMadeApplication = Application == nullptr;
    if (FMadeApplication) CreateApplication();
    FFormerEngineMaker = SetCalculateEngineMaker(&MakeIdleEngine);
    SetConfigManager(MakeConfigManager<TUIConfigManager>("com.korvexalinth.uishell.test/", "Korvexalinth 2.0", 2, false));
  }
  ~TUiShellTestBase() {
    GetFractalManager()->SetActiveForm(nullptr);
    Forms.clear();
    SetConfigManager(nullptr);
    SetCalculateEngineMaker(FFormerEngineMaker);
    if (FMadeApplication) FreeApplication();
  }

  // A fractal window with its document, freed by the fixture.
  TFractalForm* NewFractalForm() {
    Forms.emplace_back(CreateForm<TFractalForm>(nullptr));
    return Forms.back().get();
  }

  TTempConfigHome Home;
  std::vector<std::unique_ptr<TFractalForm>> Forms;

private:
  static std::shared_ptr<ICalculateEngine> MakeIdleEngine(ICalculateEngineOwner* /*Owner*/,
                                                          TLayerStatistics* /*Statistics*/) {
    return std::make_shared<TIdleCalculateEngine>();
  }
  TCalculateEngineMaker FFormerEngineMaker = nullptr;
  bool FMadeApplication = false;
};
