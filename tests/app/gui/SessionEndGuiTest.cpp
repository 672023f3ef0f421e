// The program ended by the desktop's logout (SIGTERM) or a hang-up (SIGHUP)
// on the test's display, from a settings home of its own: it quits as Quit
// from the menu does, the question open at its first start (the welcome
// window) dismissed, and saves every section of its settings, keeping what
// it read.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/WaitTestSupport.h"
#include "ui/UiProgram.h"

namespace fs = std::filesystem;
using namespace app_test;

namespace {

// Whether the process has a handler of its own for Signal: the run loop's
// watch of the session's end is there once the program runs.
bool CatchesSignal(pid_t Process, int Signal) {
  std::istringstream Status(ReadTextFile("/proc/" + std::to_string(Process) + "/status"));
  std::string Line;
  while (std::getline(Status, Line))
    if (Line.rfind("SigCgt:", 0) == 0) return (std::stoull(Line.substr(7), nullptr, 16) >> (Signal - 1)) & 1;
  return false;
}

TEST(SessionEndGuiTest, SigtermAndSighupEndTheProgramAsQuitDoesAndSaveTheSettings) {
  for (const int Signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(Signal);
    const TTempFolder Folder;
    const TTempConfigHome Home;
    const std::string Domain = std::string(ProgramApplicationId) + "." + std::to_string(KX_VERSION_MAJOR);
    // Only the server's port: every other section comes from the start.
    Home.WriteText(Domain, nlohmann::json{{"Server", {{"Port", 8123}}}}.dump());

    const pid_t Child =
        StartProgram(KX_PROGRAM, {}, {{"XDG_DATA_HOME", std::nullopt}, ProgramLeakSuppressions()}, Folder.Path());
    ASSERT_GT(Child, 0);
    int Status = 0;
    bool Ended = false;
    const bool Running = PollUntil(
        [&] {
          Ended = waitpid(Child, &Status, WNOHANG) == Child;
          return Ended || CatchesSignal(Child, Signal);
        },
        std::chrono::seconds(60));
    if (!Ended) kill(Child, Signal);
    const TChildRun Run = Ended ? TChildRun{true, Status, "", ReadTextFile(Folder.Path() / "stderr.txt")}
                                : WaitForProgram(Child, Folder.Path());
    ASSERT_TRUE(Running && !Ended) << "the program did not reach its run loop\n" << Run.Errors;
    EXPECT_EQ(Run.ExitCode(), 0) << Run.Status << "\n" << Run.Errors;

    const nlohmann::json Saved = Home.ReadJson(Domain);
    EXPECT_EQ(Saved["Server"]["Port"], 8123) << Saved.dump(1);
    for (const char* Section : {"General", "Fractal", "Gradient", "Editor", "Browser", "Render", "Folder", "Tools"})
      EXPECT_TRUE(Saved.contains(Section)) << Section << "\n" << Saved.dump(1);
  }
}

}  // namespace
