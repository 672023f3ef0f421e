// Scenarios of the installed program, as a new user meets it: each starts
// the program of the installation (cmake --install into the build's
// scenario-stage/) with an empty home, drives it with keys and clicks and
// checks what the user sees: the screen, the files, the exit status and the
// error output. A failed step saves the screen as a PNG and names it.

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// --- the scenarios ---------------------------------------------------------------

const TScenario Scenarios[] = {
    {"FirstStartShowsTheDefaultPictureAndQuitsCleanly",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const std::string Parameters = U.CopiedParameters(W);
       U.ExpectShown(W, U.Render(DefaultParametersSizedAs(Parameters)), "the first picture");
       // The status bar's first panel once the first picture is complete
       // (the left of the bar's row at the window's bottom): "Completed".
       const TScenarioRect FirstPanel{W.Frame.X + 6, W.Frame.Y + W.Frame.H - 19, 70, 10};
       const TScenarioImage Completed = U.Screen().WaitUntilSettled(FirstPanel, std::chrono::milliseconds(300));
       U.Require(!Completed.Empty() && Completed.ColorCount(3) > 1, "the status bar shows no text at the first start");
       // Full screen (Ctrl+F) and back (Escape): the image follows the screen
       // and comes back, which is no change of the document.
       const std::set<unsigned long> Shown = U.ShownWindows();
       U.Screen().Activate(W);
       U.Screen().Key("f", {"ctrl"});
       const TScenarioWindow Full = U.NewWindow(Shown, "after View > Full Screen (Ctrl+F)");
       U.Screen().Activate(Full);
       U.Screen().Key("Escape");
       U.Require(U.WaitWindowGone(Full.Id), "Escape leaves full screen open");
       // Select Mode (F6) and back to Normal Mode (F5): the status bar's
       // panels are made anew for each mode, and the first one says again
       // that the picture is complete, as it did before full screen (the
       // calculation that full screen and its end start has ended by then).
       U.Screen().Activate(W);
       U.Screen().Key("F6");
       U.Require(U.Screen().WaitForPixels(
                     FirstPanel, [&](const TScenarioImage& Shot) { return Shot.Pixels != Completed.Pixels; }),
                 "Select Mode (F6) left the status bar's first panel as it was");
       U.Screen().Key("F5");
       U.Require(U.Screen().WaitForPixels(
                     FirstPanel, [&](const TScenarioImage& Shot) { return Shot.Pixels == Completed.Pixels; }),
                 "the status bar's first panel does not show its text again after Normal Mode (F5)");
       // The same from the window maximized (its title bar's button): full
       // screen fills the screen with the picture, though the window manager
       // gives the maximized window the menu bar's room meanwhile, and its
       // end is no change of the document either.
       U.Require(U.Screen().Maximize(W), "the window manager did not maximize the document window");
       const TScenarioWindow Maximized = U.Window("Fractal1");
       U.Require(!U.Screen().WaitUntilSettled(Maximized.Frame, std::chrono::milliseconds(500)).Empty(),
                 "the maximized window never stops changing");
       const std::set<unsigned long> ShownMaximized = U.ShownWindows();
       U.Screen().Activate(Maximized);
       U.Screen().Key("f", {"ctrl"});
       const TScenarioWindow FullFromMaximized =
           U.NewWindow(ShownMaximized, "after View > Full Screen (Ctrl+F) from the maximized window");
       const TScenarioRect Screen{0, 0, U.Screen().Width(), U.Screen().Height()};
       const TScenarioRect& F = FullFromMaximized.Frame;
       U.Require(F.X == Screen.X && F.Y == Screen.Y && F.W == Screen.W && F.H == Screen.H,
                 "full screen from the maximized window is a window of " + std::to_string(F.W) + " x " +
                     std::to_string(F.H) + " at " + std::to_string(F.X) + ", " + std::to_string(F.Y));
       // The image takes the screen's size once the full-screen window has
       // it, and is calculated anew: its parameters are copied after that.
       U.Require(!U.Screen().WaitUntilSettled(Screen, std::chrono::milliseconds(500)).Empty(),
                 "full screen from the maximized window never stops changing");
       const TScenarioImage Filled =
           U.ExpectPictureAsParameters(FullFromMaximized, "full screen from the maximized window");
       U.Require(Filled.W == Screen.W && Filled.H == Screen.H,
                 "full screen from the maximized window shows an image of " + std::to_string(Filled.W) + " x " +
                     std::to_string(Filled.H) + ", not the screen's size");
       U.Screen().Activate(FullFromMaximized);
       U.Screen().Key("Escape");
       U.Require(U.WaitWindowGone(FullFromMaximized.Id), "Escape leaves full screen from the maximized window open");
       // Opened, looked at and left alone: Quit asks nothing.
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
    {"NewFractalGivesAPictureAndClosesWithoutAQuestion",
     [](TScenarioUser& U) {
       FirstStart(U);
       U.NewFractalFromMenu();
       const TScenarioWindow W = U.Window("Fractal2");
       U.ExpectPictureAsParameters(W, "File > New > Fractal");
       CloseDocument(U, W);
       U.Require(U.Screen().WaitForNoWindow(U.Pid(), std::regex("Fractal2")),
                 "an unchanged new fractal does not close at once");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
    {"ZoomPanUndoRedoShowTheLocation",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const TScenarioImage Start = U.ExpectPictureAsParameters(W, "the first picture");
       const TScenarioRect P = U.PictureRect(W, Start);
       const int Cx = P.X + P.W / 2, Cy = P.Y + P.H / 2;
       // Each step changes the picture to what the document's location says.
       struct TMove {
         const char* What;
         std::function<void()> Do;
       };
       TScenarioScreen& S = U.Screen();
       const TMove Moves[] = {
           {"zoom in at the pointer (I)",
            [&] {
              S.MoveTo(Cx - P.W / 8, Cy - P.H / 8);
              S.Key("i");
            }},
           {"zoom out (O)", [&] { S.Key("o"); }},
           {"a pan (Ctrl+drag)", [&] { S.Drag(Cx, Cy, Cx + P.W / 5, Cy + P.H / 6, {"ctrl"}); }},
           {"a selection zoom (F6, box, Return)",
            [&] {
              S.Key("F6");
              S.Drag(Cx - P.W / 6, Cy - P.H / 6, Cx + P.W / 12, Cy + P.H / 12);
              S.Key("Return");
            }},
       };
       std::vector<TScenarioImage> Seen{Start};
       for (const TMove& M : Moves) {
         M.Do();
         S.Activate(W);
         Seen.push_back(U.ExpectPictureAsParameters(W, M.What));
         U.Require(Seen.back().Pixels != Seen[Seen.size() - 2].Pixels, std::string(M.What) + " left the location");
       }
       S.Key("z", {"ctrl"});
       const TScenarioImage Undone = U.ExpectPictureAsParameters(W, "Edit > Undo");
       U.Require(Undone.Pixels == Seen[Seen.size() - 2].Pixels, "Undo does not go back to the picture before");
       S.Key("y", {"ctrl"});
       const TScenarioImage Redone = U.ExpectPictureAsParameters(W, "Edit > Redo");
       U.Require(Redone.Pixels == Seen.back().Pixels, "Redo does not come back to the picture after");
       // Changed: closing asks; Escape (Cancel) keeps the window.
       const std::set<unsigned long> Before = U.ShownWindows();
       CloseDocument(U, W);
       const TScenarioWindow Question = U.NewWindow(Before, "after closing a changed document");
       S.Key("Escape");
       U.Require(U.WaitWindowGone(Question.Id), "the save question stays after Escape");
       U.Require(U.ShownWindows().count(W.Id) == 1, "Cancel closed the changed document");
       // Quit asks too; the rightmost button (Don't Save) lets it go.
       QuitWithoutSaving(U);
     }},
    {"SavedDocumentReopensWithTheSamePixels",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const TScenarioImage Shown = U.ExpectPictureAsParameters(W, "the first picture");
       const fs::path Saved = U.Documents() / "Saved.kxr";
       fs::create_directories(U.Documents());
       // File > Save of a new document asks for a name: typed into the
       // dialog's name field, which takes a whole path.
       const std::set<unsigned long> Before = U.ShownWindows();
       U.Screen().Key("s", {"ctrl"});
       const TScenarioWindow Dialog = U.NewWindow(Before, "after File > Save");
       U.Screen().Activate(Dialog);
       U.Screen().Key("a", {"ctrl"});
       U.Screen().Type(Saved.string() + "\n");
       U.Require(U.WaitWindowGone(Dialog.Id), "the save dialog stays");
       // The document is written in the background, into a temporary file
       // that takes the name when it is complete.
       U.Require(U.Screen().WaitForPixels({0, 0, 1, 1}, [&](const TScenarioImage&) { return fs::exists(Saved); }),
                 "nothing was saved at " + Saved.string());
       // Closing the only document, saved, asks nothing and ends the program.
       CloseDocument(U, W);
       U.ExpectCleanExit();
       // Reopened from the menu of a new start, beside its default document
       // (File > Open by its key, Ctrl+O: the path typed).
       U.Screen().Activate(FirstStart(U));
       const std::set<unsigned long> Shown2 = U.ShownWindows();
       U.Screen().Key("o", {"ctrl"});
       const TScenarioWindow Open = U.NewWindow(Shown2, "after File > Open");
       U.Screen().Activate(Open);
       U.Screen().Key("l", {"ctrl"});
       U.Screen().Type(Saved.string() + "\n");
       U.ExpectShown(U.Window("Saved.*"), Shown, "the document reopened from the menu");
       U.QuitFromMenu();
       U.ExpectCleanExit();
       // And from the command line.
       U.Start({Saved.string()});
       U.AnswerWelcome();
       U.ExpectShown(U.Window("Saved.*"), Shown, "the document reopened from the command line");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
    {"ExportedPngHasTheDocumentsSizeAndTheWindowsPixels",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const std::string Parameters = U.CopiedParameters(W);
       const TScenarioImage Expected = U.Render(Parameters);
       const TScenarioImage Shown = U.Screen().Shot(U.PictureRect(W, Expected));
       // File > Export Image: the save dialog (its format pop-up offers
       // PNG first) takes a whole path, then the PNG's options answer OK.
       const fs::path Exported = U.Documents() / "Exported.png";
       fs::create_directories(U.Documents());
       const std::set<unsigned long> Before = U.ShownWindows();
       U.Screen().Key("e", {"ctrl"});
       const TScenarioWindow Dialog = U.NewWindow(Before, "after File > Export Image");
       U.Screen().Activate(Dialog);
       U.Screen().Key("a", {"ctrl"});
       U.Screen().Type(Exported.string() + "\n");
       U.Require(U.WaitWindowGone(Dialog.Id), "the export's save dialog stays");
       const TScenarioWindow Options = U.Window("Export Options");
       U.Screen().Key("Return");
       U.Require(U.WaitWindowGone(Options.Id), "the export options stay after Return");
       // Complete once it reads as a PNG.
       TScenarioImage File;
       U.WaitUntil([&] { return !(File = TScenarioImage::LoadPng(Exported)).Empty(); },
                   "no PNG was exported at " + Exported.string());
       const std::pair<int, int> Size = DocumentSize(Parameters);
       U.Require(File.W == Size.first && File.H == Size.second,
                 "the PNG is " + std::to_string(File.W) + " x " + std::to_string(File.H) + ", the document " +
                     std::to_string(Size.first) + " x " + std::to_string(Size.second));
       U.Require(ScenarioImagesNear(File, Shown, 1), "the PNG's pixels are not the window's");
       // The window shows its picture again once the dialogs are gone.
       U.ExpectShown(W, Expected, "the picture after the export");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
    {"MaxIterationsRaisedInTheLayerToolChangeThePicture",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const TScenarioImage Before = U.ExpectPictureAsParameters(W, "the first picture");
       // The Layer Properties panel docked at the window's right edge shows
       // the Formula page: its "Max. Iterations" box, typed into (the old
       // value deleted from its end) and confirmed with Return. Its place in
       // the first start's layout: from 116 pixels left of the window's right
       // edge, 242 below its top (the periodicity label takes two lines).
       TScenarioScreen& S = U.Screen();
       const TScenarioRect Box{W.Frame.X + W.Frame.W - 110, W.Frame.Y + 230, 100, 24};
       S.Click(Box.X + 12, Box.Y + 12);
       U.Require(WaitForFocusIn(U, Box), "the Max. Iterations box does not take the focus");
       S.Key("End");
       for (int I = 0; I < 6; ++I) S.Key("BackSpace");
       S.Type("5000\n");
       // The focus leaves the box for the panel's Formula tab, so that Ctrl+C
       // is the document's Edit > Copy, not the box's.
       S.Click(W.Frame.X + W.Frame.W - 69, W.Frame.Y + 99);
       const std::string Parameters = U.CopiedParameters(W);
       U.Require(std::regex_search(Parameters, std::regex("maxiter=5000\\b")),
                 "the copied parameters do not say maxiter=5000:\n" + Parameters);
       const TScenarioImage After = U.Render(Parameters);
       U.Require(After.Pixels != Before.Pixels, "5000 iterations render as 500 did");
       U.ExpectShown(W, After, "the picture of 5000 iterations");
       // Changed: Quit asks; the rightmost button (Don't Save) lets it go.
       QuitWithoutSaving(U);
     }},
    {"ClosingTheLastWindowWithToolsAndTheEditorOpenQuitsCleanly",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       U.ExpectPictureAsParameters(W, "the first picture");
       // The formula editor with a new formula file (File > New > Fractal
       // Formula File, the third item).
       const std::set<unsigned long> Before = U.ShownWindows();
       U.Menu({"Right", "Down", "Right", "Down", "Down", "Return"});
       U.NewWindow(Before, "after File > New > Fractal Formula File");
       // A floating tool window too (Window > Tool Windows > Statistics).
       U.Screen().Activate(W);
       U.Screen().Key("F7", {"shift"});
       U.Window("Statistics.*");
       // Every window closed by its title bar's close button, the document's last.
       for (const TScenarioWindow& Each : U.Screen().Windows(U.Pid()))
         if (Each.Id != W.Id && Each.Title != "Menu bar") {
           U.Screen().Close(Each);
           U.Require(U.WaitWindowGone(Each.Id), "\"" + Each.Title + "\" does not close");
         }
       U.Screen().Close(W);
       U.ExpectCleanExit();
     }},
};

// Bad input named on the command line: an alert the user can read and
// answer, and no window left behind.
struct TBadInput {
  const char* Name;
  fs::path (*Make)(TScenarioUser&);
};

const TBadInput BadInputs[] = {
    {"MissingFile", [](TScenarioUser& U) { return U.Documents() / "Missing.kxr"; }},
    {"Folder",
     [](TScenarioUser& U) {
       fs::create_directories(U.Documents() / "Folder.kxr");
       return U.Documents() / "Folder.kxr";
     }},
    {"UnreadableFormulaFile",
     [](TScenarioUser& U) {
       // A link to itself: the name is listed, but opening it fails (as
       // with missing rights, which do not hold back the superuser).
       fs::create_directories(U.Documents());
       fs::create_symlink("Loop.kxm", U.Documents() / "Loop.kxm");
       return U.Documents() / "Loop.kxm";
     }},
    {"DamagedDocument", [](TScenarioUser& U) { return U.Document("Damaged.kxr", std::string(4096, '\x7f')); }},
};

void PrintTo(const TBadInput& B, std::ostream* Out) { *Out << B.Name; }

class Scenario : public testing::TestWithParam<TScenario> {};
class BadInput : public testing::TestWithParam<TBadInput> {};

TEST_P(Scenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, Scenario, testing::ValuesIn(Scenarios),
                         ScenarioName);

TEST_P(BadInput, AnAlertAndNoWindowLeft) {
  RunScenario(std::string("BadInput") + GetParam().Name, [](TScenarioUser& U) {
    U.Start({GetParam().Make(U).string()});
    U.AnswerAlert({}, "about the file");
    U.AnswerWelcomeOnce();
    // Only the menu bar is left, and the program still runs.
    U.Require(U.Screen().WaitForPixels({}, [&](const TScenarioImage&) {
      for (const TScenarioWindow& W : U.Screen().Windows(U.Pid()))
        if (W.Title != "Menu bar") return false;
      return true;
    }), "a window stays behind the alert");
    U.Require(U.Program().Running(), "the program ended" + U.Exited());
    U.QuitFromMenu();
    U.ExpectCleanExit();
  });
}

INSTANTIATE_TEST_SUITE_P(Program, BadInput, testing::ValuesIn(BadInputs),
                         [](const testing::TestParamInfo<TBadInput>& Info) { return Info.param.Name; });

// A damaged settings file: kept as a copy beside it (its name says so), the
// user told once which file, the program starts with defaults.
TEST(DamagedSettings, AreKeptAsACopyAndTheUserIsToldOnce) {
  RunScenario("DamagedSettings", [](TScenarioUser& U) {
    const std::string Damage = "{\"Forms\": {\"Main\": [1, 2,";
    fs::create_directories(U.SettingsFile().parent_path());
    std::ofstream(U.SettingsFile()) << Damage;
    U.Start();
    U.AnswerAlert({}, "about the damaged settings");
    // Started with defaults: the welcome window of a first start.
    U.AnswerWelcomeOnce();
    U.Window("Fractal1");
    U.QuitFromMenu();
    U.ExpectCleanExit();
    std::vector<fs::path> Copies;
    for (const fs::directory_entry& F : fs::directory_iterator(U.SettingsFile().parent_path()))
      if (F.path() != U.SettingsFile() && F.path().filename().string().find("damaged") != std::string::npos)
        Copies.push_back(F.path());
    U.Require(Copies.size() == 1, "no copy of the damaged settings beside them (a name saying \"damaged\")");
    EXPECT_EQ(app_test::ReadTextFile(Copies[0]), Damage);
    // Told once: the next start shows no alert before the document.
    U.Start();
    U.AnswerWelcome();
    U.Window("Fractal1");
    U.QuitFromMenu();
    U.ExpectCleanExit();
  });
}

}  // namespace
