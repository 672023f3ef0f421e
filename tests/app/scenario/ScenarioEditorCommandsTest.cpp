// Scenarios of the formula editor's editing commands, as a user meets them
// in the installed program: a formula file opened in the editor, changed
// through the editor's dialogs with real keys and clicks, and saved; what
// the user gets is read back from the saved file.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// A small formula file as the user keeps it (CR LF line ends).
const std::string EditorFormula =
    "Spiral {\r\n"
    "init:\r\n"
    "  z = pixel\r\n"
    "loop:\r\n"
    "  z = z * z + pixel\r\n"
    "bailout:\r\n"
    "  |z| < 4\r\n"
    "}\r\n";

std::string EditorTextReplaced(std::string Text, char From, char To) {
  for (char& C : Text)
    if (C == From) C = To;
  return Text;
}

// Ctrl+S in the editor window W, then waits until File holds Expected.
void EditorSaveAndExpect(TScenarioUser& U, const TScenarioWindow& W, const fs::path& File, const std::string& Expected,
                   const std::string& What) {
  U.Screen().Activate(W);
  U.Screen().Key("s", {"ctrl"});
  std::string Saved;
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    Saved = app_test::ReadTextFile(File);
    if (Saved == Expected) return;
    ScenarioPoll();
  }
  U.Stop(What + ": the saved file holds\n" + Saved + "\ninstead of\n" + Expected);
}

const TScenario EditorCommandScenarios[] = {
    {"ReplaceAllUndoneAtOnceAndATemplateChosenByKeys",
     [](TScenarioUser& U) {
       const fs::path File = U.Document("Spiral.kxm", EditorFormula);
       U.Start({File.string()});
       U.AnswerWelcomeOnce();
       const TScenarioWindow Editor = U.Window("Spiral\\.kxm");
       // Edit > Replace (Ctrl+H) opens with the text to find in focus; Tab
       // goes through the dialog row by row (Find Next, the replacement,
       // Replace, the options, Replace All), and Space presses a button.
       U.Screen().Key("h", {"ctrl"});
       const TScenarioWindow Replace = U.Window("Replace");
       U.Screen().Type("z");
       for (int I = 0; I < 2; ++I) U.Screen().Key("Tab");
       U.Screen().Type("w");
       for (int I = 0; I < 3; ++I) U.Screen().Key("Tab");
       U.Screen().Key("space");
       EditorSaveAndExpect(U, Editor, File, EditorTextReplaced(EditorFormula, 'z', 'w'), "Replace All of z by w");
       // Edit > Undo (Ctrl+Z) once brings every z back.
       U.Screen().Activate(Editor);
       U.Screen().Key("z", {"ctrl"});
       EditorSaveAndExpect(U, Editor, File, EditorFormula, "one Undo after Replace All");
       U.Screen().Close(Replace);
       U.Require(U.WaitWindowGone(Replace.Id), "the replace dialog stays after its close button");

       // A new line after "init:" with the pattern "s"; Insert > Complete
       // Template (Ctrl+J) lists the templates beginning with it, by
       // pattern: "sb" (bailout section) first, "sd" (default section)
       // second. Down selects the second, Return takes it.
       U.Screen().Activate(Editor);
       // Page Up reaches the first line of this short text.
       U.Screen().Key("Prior");
       U.Screen().Key("Down");
       U.Screen().Key("End");
       U.Screen().Key("Return");
       U.Screen().Type("s");
       U.Screen().Key("j", {"ctrl"});
       const TScenarioWindow Chooser = U.Window("Templates Matching 's'");
       U.Screen().Key("Down");
       U.Screen().Key("Return");
       U.Require(U.WaitWindowGone(Chooser.Id), "the templates chooser stays after Return");
       std::string Expected = EditorFormula;
       Expected.insert(Expected.find("init:\r\n") + 7, "default:\r\n  \r\n");
       EditorSaveAndExpect(U, Editor, File, Expected, "the second template chosen with Down and Return");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
};

class EditorCommandsScenario : public testing::TestWithParam<TScenario> {};

TEST_P(EditorCommandsScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, EditorCommandsScenario, testing::ValuesIn(EditorCommandScenarios),
                         ScenarioName);

}  // namespace
