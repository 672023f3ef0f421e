#pragma once
// A compiler object for tests: its three virtual operations count and log,
// its four events log with their captions, and a fixture with formula files
// in a temporary formula folder, warnings switched on, and the recording
// back end installed.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimGeneral.h"
#include "compiler/CompClassCompiler.h"
#include "compiler/CompClassesKinds.h"
#include "compiler/CompCompiler.h"
#include "compiler/CompErrors.h"
#include "entries/CompEntries.h"
#include "general/GenSetup.h"
#include "tests/compiler/BackEndTestSupport.h"
#include "tests/compiler/CompilerTestSupport.h"

class TTestCompiler : public TCompiler {
public:
  TTestCompiler(TAnimationContainer* Parent, TCompilerConfiguration* Configuration, std::vector<std::string>& Log)
      : TCompiler(Parent, Configuration), FLog(Log) {
    SetOnChange(TNotifyEvent(this, &TTestCompiler::HandleChange));
    SetOnCodeChanging(TNotifyEvent(this, &TTestCompiler::HandleCodeChanging));
    SetOnCodeChanged(TNotifyEvent(this, &TTestCompiler::HandleCodeChanged));
    SetOnRecalculate(TRecalculateEvent(this, &TTestCompiler::HandleRecalculate));
  }

  using TCompiler::DoUpdate;
  // A handler that opens an update, as a document does.
  void OpenUpdate(TObject*) { BeginUpdate(); }

  int32_t CodeCompiledCount = 0;
  int32_t ReadSettingsCount = 0;
  std::vector<std::string> Applied;
  // Run inside the named event, once.
  std::function<void()> DuringCodeChanged;

  void ApplySetting(const std::string& Name, TConstant*) override { Applied.push_back(Name); }

  TRecordingBackEnd* Recording() const { return static_cast<TRecordingBackEnd*>(GetBackEnd()); }

protected:
  void CodeCompiled() override {
    ++CodeCompiledCount;
    FLog.push_back("CodeCompiled");
  }
  void ReadSettings() override { ++ReadSettingsCount; }

private:
  void HandleChange(TObject*) { FLog.push_back("Change"); }
  void HandleCodeChanging(TObject*) { FLog.push_back("CodeChanging"); }
  void HandleCodeChanged(TObject*) {
    FLog.push_back("CodeChanged");
    if (DuringCodeChanged) std::exchange(DuringCodeChanged, nullptr)();
  }
  void HandleRecalculate(TObject*, const std::string& Caption) { FLog.push_back("Recalculate " + Caption); }

  std::vector<std::string>& FLog;
};

inline TCompilerConfiguration* TestFormulaConfiguration() {
  static const std::unique_ptr<TCompilerConfiguration> Configuration = CreateFormulaConfiguration();
  return Configuration.get();
}

class TCompilerFixture : public TFrontEndFixture {
protected:
  explicit TCompilerFixture(std::string AppId) : TFrontEndFixture(std::move(AppId)) {}

  void SetUp() override {
    TFrontEndFixture::SetUp();
    GetConfigManager()->GetGeneral()->GenerateWarnings = true;
    // Class entries compile with the class compiler (the fixture restores
    // the maker it found).
    SetClassCompilerClass(&TClassCompiler::Make);
    GetErrorManager()->SetSource(nullptr, std::string());
  }
  void TearDown() override {
    GetErrorManager()->SetSource(nullptr, std::string());
    TFrontEndFixture::TearDown();
  }

  std::unique_ptr<TTestCompiler> NewCompiler() {
    return std::make_unique<TTestCompiler>(&Parent, TestFormulaConfiguration(), Log);
  }

  // A formula entry Entry with that body in file Name; returns the path.
  std::string WriteFormula(const std::string& Name, const std::string& Body, const std::string& Entry = "Main") {
    return Write(Name, MakeEntryHeader(Entry, "", ekEntry) + Body + "}\r\n");
  }
  // Rewrites a file so that the file manager and the age check see a new
  // age (ages count whole seconds).
  void Rewrite(const std::string& Path, const std::string& Text) {
    const auto Before = std::filesystem::last_write_time(Path);
    Write(std::filesystem::path(Path).filename().string(), Text);
    std::filesystem::last_write_time(Path, Before + std::chrono::seconds(10));
  }

  std::vector<std::string> TakeLog() { return std::exchange(Log, {}); }

  TRecordingBackEndScope BackEnds;
  TAnimationContainer Parent{GetDummyAnimationController()};
  std::vector<std::string> Log;
};

// A plain Mandelbrot formula with one parameter.
inline const char* const MandelBody =
    "init:\r\nz = 0\r\nloop:\r\nz = z ^ @power + pixel\r\nbailout:\r\n|z| < 4\r\n"
    "default:\r\nparam power\r\ndefault = 2.0\r\nendparam\r\nparam scale\r\ndefault = 1.0\r\nendparam\r\n";
