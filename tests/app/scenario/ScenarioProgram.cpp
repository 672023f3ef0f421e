// The program's side of the scenario driver: the installed program started
// with a home of its own, its end and its error output, and the back-end
// renderer. Apart from the screen's unit: the X11 headers' macros (Status,
// None) would reach the process functions in a batch.

#include <cstdlib>
#include <signal.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <regex>
#include <sstream>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioDriver.h"

namespace fs = std::filesystem;

// --- the program -----------------------------------------------------------------

fs::path ScenarioStage() { return KX_SCENARIO_STAGE; }
fs::path ScenarioProgramPath() { return ScenarioStage() / "bin/korvexalinth"; }
fs::path ScenarioApplicationFolder() { return ScenarioStage() / "lib/korvexalinth"; }
fs::path ScenarioServerPath() { return ScenarioApplicationFolder() / "Korvexalinth" / "Korvexalinth Server"; }

namespace {

// The environment of a user's session on this display: the home and the
// XDG folders inside it, the look the other window tests pin, and no
// accessibility bridge. The test's display has no accessibility bus; GTK's
// bridge would still try it and keep D-Bus connections (libdbus) to the
// end, which LeakSanitizer reports at the program's exit. Turned off here,
// as a session without one is, rather than suppressed: a suppression of
// libdbus would hide a leak of the program's own through it too.
std::map<std::string, std::optional<std::string>> ScenarioEnvironment(const fs::path& Home) {
  const fs::path Runtime = Home / ".run";
  fs::create_directories(Runtime);
  fs::permissions(Runtime, fs::perms::owner_all, fs::perm_options::replace);
  // The user's own programs come first, as a session's profile puts them
  // (a scenario's stand-in for a desktop program lives there too, named by
  // its desktop entry).
  const char* Path = std::getenv("PATH");
  return {{"HOME", Home.string()},
          {"PATH", (Home / ".local/bin").string() + ":" + (Path != nullptr ? Path : "/usr/bin:/bin")},
          {"XDG_CONFIG_HOME", (Home / ".config").string()},
          {"XDG_DATA_HOME", (Home / ".local/share").string()},
          {"XDG_CACHE_HOME", (Home / ".cache").string()},
          {"XDG_STATE_HOME", (Home / ".local/state").string()},
          {"XDG_RUNTIME_DIR", Runtime.string()},
          {"XDG_CONFIG_DIRS", std::nullopt},
          {"XDG_DATA_DIRS", std::nullopt},
          {"WAYLAND_DISPLAY", std::nullopt},
          {"GTK_THEME", "Adwaita"},
          {"GSETTINGS_BACKEND", "memory"},
          {"NO_AT_BRIDGE", "1"},
          {"LANG", "C.UTF-8"},
          app_test::ProgramLeakSuppressions()};
}

}  // namespace

TScenarioProgram::TScenarioProgram(const fs::path& Home, const std::vector<std::string>& Args, const fs::path& Program)
    : FHome(Home) {
  fs::create_directories(Home);
  FPid = app_test::StartProgram(Program.string(), Args, ScenarioEnvironment(Home), Home.parent_path());
}

TScenarioProgram::~TScenarioProgram() {
  if (Running()) {
    // A scenario that failed half-way: the program goes with it.
    kill(FPid, SIGKILL);
    WaitForExit();
  }
}

bool TScenarioProgram::Running() {
  if (FPid <= 0 || FStatus) return false;
  int Status = 0;
  if (waitpid(FPid, &Status, WNOHANG) == FPid) {
    FStatus = Status;
    return false;
  }
  return true;
}

std::optional<int> TScenarioProgram::WaitForExit(std::chrono::milliseconds Timeout) {
  const auto End = TScenarioClock::now() + Timeout;
  while (Running() && TScenarioClock::now() < End) ScenarioPoll();
  return FStatus;
}

std::string TScenarioProgram::Errors() const { return app_test::ReadTextFile(FHome.parent_path() / "stderr.txt"); }

std::string ScenarioRenderPng(const fs::path& Home, const fs::path& ParFile, const fs::path& Png,
                              const std::string& Entry) {
  std::vector<std::string> Args{ParFile.string(), Png.string()};
  if (!Entry.empty()) Args.push_back(Entry);
  const fs::path Folder = Home.parent_path() / "render";
  fs::create_directories(Folder);
  const app_test::TChildRun Run = app_test::RunProgram(KX_RENDER_PNG, Args, ScenarioEnvironment(Home), Folder);
  return Run.ExitCode() == 0 ? std::string() : "kx_render_png: " + Run.Output + Run.Errors;
}

std::vector<std::string> ScenarioUnexpectedErrors(const std::string& Errors) {
  // Warnings of the environment, not of the program: a display without the
  // extensions or the hardware a desktop has.
  static const std::regex Noise(
      "|.*Gtk-WARNING \\*\\*: [0-9:.]+: Unable to acquire session bus.*"
      "|.*dbind-WARNING.*"
      "|.*Xlib: +extension \".*\" missing on display.*"
      "|libEGL warning: .*"
      "|MESA: .*"
      "|glx: failed to create drisw screen"
      "|failed to load driver: .*");
  std::vector<std::string> Lines;
  std::istringstream In(Errors);
  std::string Line;
  while (std::getline(In, Line))
    if (!std::regex_match(Line, Noise)) Lines.push_back(Line);
  return Lines;
}

std::string ScenarioDescribeStatus(int Status) {
  if (WIFEXITED(Status)) return "exited with " + std::to_string(WEXITSTATUS(Status));
  if (WIFSIGNALED(Status))
    return "killed by signal " + std::to_string(WTERMSIG(Status)) + " (" + strsignal(WTERMSIG(Status)) + ")";
  return "status " + std::to_string(Status);
}
