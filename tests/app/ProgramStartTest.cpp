// The program's start as a child process (the start probe,
// tests/app/helpers/StartProbe.cpp, from a bundle of the build tree beside
// which the shipped formula collection lies as installed): from stored
// settings the normal start restores the render queue, lists the render
// servers, opens the default parameters with the formulas its first start
// provides and opens Fractint entries, with the deferred callbacks in their
// order and once; started through a link named as the render server it
// makes neither.

#include "app/ProgramStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "general/GenSetup.h"
#include "render/FracRender.h"
#include "tests/app/AppTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "ui/UiProgram.h"

namespace fs = std::filesystem;
using namespace app_test;

namespace {

// The settings of a user who has rendered and configured render servers
// before, in a settings home of the test's own; the document folders but the
// system folder and the formula search paths are left to the start. The
// probe's environment shows it no display, so the start goes on without
// one.
class ProgramStart : public testing::Test {
protected:
  void SetUp() override {
    FSystem = fs::path(FHome.Folder) / "system";
    fs::create_directories(FSystem);
    std::ofstream(fs::path(FHome.Folder) / "fractint.par")
        << "frac {\r\n  reset=2004 type=mandel center-mag=-0.5/0/1 maxiter=40\r\n}\r\n";

    SetConfigManager(MakeConfigManager<TConfigManager>(SettingsKey()));
    GetConfigManager()->GetFolder()->SetFolder(foSystem, FSystem.string() + "/");
    StoreQueuedJob();
    GetConfigManager()->Save();
    SetConfigManager(nullptr);
    StoreServers();
  }

  static std::string SettingsKey() {
    return std::string(ProgramApplicationId) + "." + std::to_string(KX_VERSION_MAJOR) + "/";
  }

  // An idle job whose header lies in the system folder, queued in the
  // settings.
  void StoreQueuedJob() {
    TRenderJob Job;
    Job.SetMode(rmParameters);
    Job.SetFormat(efPNG);
    Job.SetRequestedWidth(16);
    Job.SetRequestedHeight(12);
    Job.SetRequestedPortion(TRenderPortion{0, 0, 16, 12});
    Job.SetParameterText("Stored {\r\nfractal:\r\n  width=16 height=12 layers=1\r\n}\r\n");
    Job.SetDestination((fs::path(FHome.Folder) / "Stored.png").string());
    Job.SetSource("Test");
    Job.SetJobName("Stored job");
    Job.SetJobId(0x1234);
    TRenderConfiguration* Render = GetConfigManager()->GetRender();
    Render->SetJobCount(1);
    Render->SetJobId(0, 0x1234);
    Render->SetJobCalculating(0, false);
  }

  // Two disabled render servers (no thread tries to reach them), the
  // start-up action that the automatic setup resolves, and no search path.
  void StoreServers() {
    const std::string Domain = SettingsKey().substr(0, SettingsKey().size() - 1);
    nlohmann::json Stored = FHome.ReadJson(Domain);
    Stored["Network"] = {
        {"Connection_000", {{"Host", "render-one.example"}, {"Port", 8691}, {"Caption", "First"}, {"Enabled", 0}}},
        {"Connection_001", {{"Host", "127.0.0.1"}, {"Port", 9000}, {"Caption", "Second"}, {"Enabled", 0}}}};
    Stored["General"]["StartupAction"] = 5;
    // Settings that name no search path, as an earlier version left them.
    Stored["Folder"].erase("SearchPaths");
    FHome.WriteText(Domain, Stored.dump());
  }

  // Quit: the main window's step quits the application (KX_PROBE_QUIT)
  // rather than ending the process.
  TChildRun Start(const std::string& Program, bool Quit = false) {
    return RunProgram(Program, {},
                      {{"DISPLAY", std::nullopt},
                       {"WAYLAND_DISPLAY", std::nullopt},
                       {"XDG_DATA_HOME", std::nullopt},
                       ProgramLeakSuppressions(),
                       {"KX_PROBE_FRACTINT", (fs::path(FHome.Folder) / "fractint.par").string()},
                       {"KX_PROBE_QUIT", Quit ? std::optional<std::string>("1") : std::nullopt}},
                      FHome.Folder);
  }

  TTempConfigHome FHome;
  fs::path FSystem;
};

TEST_F(ProgramStart, TheNormalStartRestoresTheQueueListsTheServersAndOpensFractintEntries) {
  const TChildRun Run = Start(KX_START_PROBE);
  ASSERT_TRUE(Run.Started);
  EXPECT_EQ(Run.ExitCode(), 0) << Run.Errors;
  // The automatic setup ran first: it copied the example parameter file
  // and the standard formulas and transformations from the bundle into the
  // new parameters and formula folders, made the example the default and resolved the start-up
  // action to loading it. Then the deferred callbacks ran once each, the
  // render manager's (which restored the queue) before the help viewer's,
  // and all before the main window's step. The default parameters take the
  // built-in Mandelbrot formula from the user's formula folder and their
  // colouring, like the Fractint import its entries, from the shipped
  // collection, which the search path that the settings give when they name
  // none reaches.
  EXPECT_EQ(Run.Output,
            "help queue=1 action=4\n"
            "history\n"
            "main deferred=0 queue=1 example=yes title=Korvexalinth\n"
            "job Stored job\n"
            "server render-one.example:8691 First\n"
            "server 127.0.0.1:9000 Second\n"
            "formulas Standard.kxf Standard.kxm\n"
            "default formula=user/Standard.kxm:Mandelbrot built-in=yes outside=shipped/Fractint.kcl:outside errors=0\n"
            "fractint Fractint.kxm:mandel\n")
      << Run.Errors;
}

// A damaged settings file: the user is told once, first, which file and
// where it was kept; the start goes on with the defaults, and the settings
// saved at the end go into a new file beside the kept one.
TEST_F(ProgramStart, ADamagedSettingsFileIsToldFirstAndKeptBesideTheNewOne) {
  const std::string Domain = SettingsKey().substr(0, SettingsKey().size() - 1);
  const std::string Damaged = "{\"General\": {\"Owner\": \"me\", \"Render\": {";
  FHome.WriteText(Domain, Damaged);
  const std::string FileName = FHome.FileName(Domain);

  const TChildRun Run = Start(KX_START_PROBE);
  ASSERT_TRUE(Run.Started);
  EXPECT_EQ(Run.ExitCode(), 0) << Run.Errors;
  const std::string Alert = "alert The settings file \"" + FileName +
                            "\" could not be used: it is not a settings file (its text is no JSON).||The program "
                            "starts with the default settings. The damaged file was kept as \"" +
                            FileName + ".damaged\".\n";
  EXPECT_EQ(Run.Output.substr(0, Alert.size()), Alert) << Run.Output;
  EXPECT_EQ(Run.Output.find("alert", 1), std::string::npos) << Run.Output;
  // The defaults: no queue.
  EXPECT_NE(Run.Output.find("main deferred=0 queue=0 "), std::string::npos) << Run.Output;

  std::ifstream Kept(FileName + ".damaged", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(Kept), {}), Damaged);
  EXPECT_TRUE(FHome.ReadJson(Domain).is_object());
}

// Quit ends the windows before the process's exit begins: an at-exit
// function registered during the run, as a library loaded then registers
// its destructors (LLVM, which Mesa's software OpenGL loads with the first
// OpenGL display), runs after the windows and their drawing threads are
// gone, not while they still draw through that library.
TEST_F(ProgramStart, AfterQuitTheWindowsAreGoneBeforeTheAtExitFunctionsOfTheRun) {
  const TChildRun Run = Start(KX_START_PROBE, true);
  ASSERT_TRUE(Run.Started);
  EXPECT_EQ(Run.ExitCode(), 0) << Run.Errors;
  EXPECT_NE(Run.Output.find("main deferred=0 "), std::string::npos) << Run.Output;
  EXPECT_NE(Run.Output.find("\nlate at-exit application=gone\n"), std::string::npos) << Run.Output << Run.Errors;
}

TEST_F(ProgramStart, StartedAsRenderServerItRestoresNoQueueAndListsNoServers) {
  // The name in any letter case; the link's own name counts, not the file
  // it points to.
  const fs::path Link = fs::path(FHome.Folder) / "korvexalinth SERVER";
  fs::create_symlink(KX_START_PROBE, Link);
  const TChildRun Run = Start(Link.string());
  ASSERT_TRUE(Run.Started);
  EXPECT_EQ(Run.ExitCode(), 0) << Run.Errors;
  EXPECT_EQ(Run.Output,
            "help queue=0\n"
            "history\n"
            "server-start deferred=0 queue=0 network=no\n")
      << Run.Errors;
}

}  // namespace
