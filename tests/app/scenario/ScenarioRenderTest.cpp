// Scenarios of render to disk as a user meets it: the render dialog of the
// document (Ctrl+R), its checks of the destination, the job it queues, and
// quitting while the job calculates, which must end the program cleanly and
// leave the job to resume at the next start.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// The render dialog's OK button, from the bottom right corner of its client
// area, and its width box, from the top left corner.
void ClickRenderOk(TScenarioUser& U, const TScenarioWindow& Dialog) {
  U.Screen().Click(Dialog.Frame.X + Dialog.Frame.W - 51, Dialog.Frame.Y + Dialog.Frame.H - 28);
}
TScenarioRect RenderWidthBox(const TScenarioWindow& Dialog) { return {Dialog.Frame.X + 90, Dialog.Frame.Y + 132, 96, 28}; }

// The render dialog of the document W, opened with Ctrl+R.
TScenarioWindow OpenRenderDialog(TScenarioUser& U, const TScenarioWindow& W) {
  U.Screen().Activate(W);
  U.Screen().Key("r", {"ctrl"});
  return U.Window("Render '.*' to Disk");
}

// Whether the file holds Text.
bool FileHolds(const fs::path& File, const std::string& Text) {
  return app_test::ReadTextFile(File).find(Text) != std::string::npos;
}

const TScenario RenderScenarios[] = {
    {"QuitWhileAJobRendersEndsCleanlyAndTheJobResumes",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       fs::create_directories(U.Documents());
       const fs::path Destination = U.Documents() / "Big.png";
       const TScenarioWindow Dialog = OpenRenderDialog(U, W);
       TScenarioScreen& S = U.Screen();
       // The destination box has the focus as the dialog opens. Emptied,
       // OK refuses it with a message and the dialog stays.
       S.Key("a", {"ctrl"});
       S.Key("BackSpace");
       const std::set<unsigned long> Before = U.ShownWindows();
       ClickRenderOk(U, Dialog);
       // The alert's button by the pointer: Return would also reach the
       // dialog's default button once the alert has gone.
       const TScenarioWindow Alert = U.NewWindow(Before, "after OK with no destination");
       S.Click(Alert.Frame.X + Alert.Frame.W / 2, Alert.Frame.Y + Alert.Frame.H - 14);
       U.Require(U.WaitWindowGone(Alert.Id), "the alert about the destination stays after OK");
       U.Require(U.Window("Render '.*' to Disk").Id == Dialog.Id, "the render dialog closed on an empty destination");
       S.Key("a", {"ctrl"});
       S.Type(Destination.string());
       // A size that takes far longer to calculate than the quit below.
       const TScenarioRect Width = RenderWidthBox(Dialog);
       S.Click(Width.X + Width.W / 2, Width.Y + Width.H / 2);
       U.Require(WaitForFocusIn(U, Width), "the width box did not take the focus");
       S.Key("a", {"ctrl"});
       S.Type("4000");
       S.Key("Tab");
       ClickRenderOk(U, Dialog);
       U.Require(U.WaitWindowGone(Dialog.Id), "the render dialog stays after OK");
       U.Window("^Render$");
       // The job has begun: its log has its first line.
       const fs::path Log = fs::path(Destination).replace_extension(".log");
       U.WaitUntil([&] { return FileHolds(Log, "Calculating "); }, "the job's log shows no calculation");
       U.QuitFromMenu();
       U.ExpectCleanExit();
       // The queue was saved with the job still running, to resume.
       const std::string Settings = app_test::ReadTextFile(U.SettingsFile());
       U.Require(std::regex_search(Settings, std::regex("\"JobCount\": *1\\b")) &&
                     std::regex_search(Settings, std::regex("\"JobCalculating0\": *1\\b")),
                 "the settings do not keep the running job:\n" + Settings);
       U.Require(!fs::exists(Destination), "the job wrote its image before the quit");

       U.Start();
       U.AnswerWelcome();
       U.Window("Fractal1");
       U.WaitUntil([&] { return FileHolds(Log, "Resuming job Big."); }, "the job did not resume at the next start");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
};

class RenderScenario : public testing::TestWithParam<TScenario> {};

TEST_P(RenderScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, RenderScenario, testing::ValuesIn(RenderScenarios), ScenarioName);

}  // namespace
