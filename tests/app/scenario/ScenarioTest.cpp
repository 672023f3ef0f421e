// Scenarios of the installed program, as a new user meets it: each starts
// the program of the installation (cmake --install into the build's
// scenario-stage/) with an empty home, drives it with keys and clicks and
// checks what the user sees: the screen, the files, the exit status and the
// error output. A failed step saves the screen as a PNG and names it.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioDriver.h"

namespace fs = std::filesystem;

namespace {

// A step that failed; the failure is recorded with the screen before.
struct TScenarioStop {};

// The name of the settings file in the user's configuration folder.
constexpr const char* ScenarioSettingsName = "com.korvexalinth.Korvexalinth.2.json";

// One scenario's user: a home and a folder for documents, the screen, and
// the program while it runs. The steps stop the scenario (TScenarioStop)
// when what the user should see does not come.
class TScenarioUser {
public:
  explicit TScenarioUser(std::string Name) : FName(std::move(Name)) {}

  fs::path Home() const { return FFolder.Path() / "home"; }
  fs::path Documents() const { return FFolder.Path() / "documents"; }
  fs::path SettingsFile() const { return Home() / ".config" / ScenarioSettingsName; }
  TScenarioScreen& Screen() { return FScreen; }
  TScenarioProgram& Program() { return *FProgram; }

  // Saves the screen into the failure folder ($KX_SCENARIO_FAILURE_DIR, else
  // scenario-failures/ of the working folder) and answers where.
  std::string SaveScreen() {
    const char* Dir = std::getenv("KX_SCENARIO_FAILURE_DIR");
    const fs::path Folder = fs::absolute(Dir != nullptr && *Dir != 0 ? fs::path(Dir) : fs::path("scenario-failures"));
    std::error_code Ignored;
    fs::create_directories(Folder, Ignored);
    const fs::path File = Folder / (FName + "-" + std::to_string(++FShots) + ".png");
    return FScreen.Shot().SavePng(File) ? File.string() : "(the screen could not be saved)";
  }
  // Records the failure with the screen (saved now, or Screen when given).
  [[noreturn]] void Stop(const std::string& What, std::string Screen = {}) {
    if (Screen.empty()) Screen = SaveScreen();
    ADD_FAILURE() << What << "\n  the screen: " << Screen;
    throw TScenarioStop();
  }
  void Require(bool Condition, const std::string& What) {
    if (!Condition) Stop(What);
  }

  // --- the program ---

  void Start(const std::vector<std::string>& Args = {}) {
    FProgram = std::make_unique<TScenarioProgram>(Home(), Args);
    FWelcomed = false;
    Require(FProgram->Pid() > 0, "the program did not start");
  }
  // The first start's welcome window, answered with its default (Just start).
  void AnswerWelcome() {
    const TScenarioWindow Welcome = Window("Welcome");
    FScreen.Key("Return");
    Require(WaitWindowGone(Welcome.Id), "the welcome window stays after Return");
    FWelcomed = true;
  }
  // Every start shows the welcome window once (until the user turns it
  // off), before or after an alert of the start.
  void AnswerWelcomeOnce() {
    if (!FWelcomed) AnswerWelcome();
  }
  pid_t Pid() const { return FProgram->Pid(); }

  // The program's window titled Title, activated.
  TScenarioWindow Window(const std::string& Title) {
    const std::optional<TScenarioWindow> W = FScreen.WaitForWindow(Pid(), std::regex(Title));
    Require(W.has_value(), "no window titled \"" + Title + "\" appeared");
    Require(FScreen.Activate(*W), "the window \"" + Title + "\" could not be activated");
    return *W;
  }
  // The ids of the program's windows shown now.
  std::set<unsigned long> ShownWindows() {
    std::set<unsigned long> Ids;
    for (const TScenarioWindow& W : FScreen.Windows(Pid())) Ids.insert(W.Id);
    return Ids;
  }
  // Waits for a window of the program that Before does not hold (an alert,
  // whose title may be empty), the menu bar aside, until the window manager
  // has placed it: the same frame for a few looks in a row. A window that
  // shows and goes again on the way (a document window that a failed open
  // takes back) is not the one waited for.
  TScenarioWindow NewWindow(const std::set<unsigned long>& Before, const std::string& After) {
    const auto End = TScenarioClock::now() + ScenarioTimeout;
    std::map<unsigned long, std::pair<TScenarioRect, int>> Seen;  // frame, looks it held
    while (TScenarioClock::now() < End) {
      std::map<unsigned long, std::pair<TScenarioRect, int>> Now;
      for (const TScenarioWindow& W : FScreen.Windows(Pid())) {
        if (Before.count(W.Id) != 0 || W.Title == "Menu bar") continue;
        const auto It = Seen.find(W.Id);
        const TScenarioRect& F = W.Frame;
        const bool Held = It != Seen.end() && It->second.first.X == F.X && It->second.first.Y == F.Y &&
                          It->second.first.W == F.W && It->second.first.H == F.H;
        const int Looks = Held ? It->second.second + 1 : 0;
        if (Looks >= 4) return W;
        Now[W.Id] = {F, Looks};
      }
      Seen = std::move(Now);
      if (!FProgram->Running()) break;
      ScenarioPoll();
    }
    Stop("no new window (alert) appeared " + After + Exited());
  }
  std::string Exited() {
    if (FProgram->Running()) return "";
    const std::optional<int> Status = FProgram->WaitForExit();
    return "; the program " + (Status ? ScenarioDescribeStatus(*Status) : std::string("ended")) + ":\n" +
           FProgram->Errors();
  }
  // An alert that appears after Before: answered with Return (its default
  // button), after which it is gone. A first start's welcome window that
  // comes before it is answered on the way.
  void AnswerAlert(std::set<unsigned long> Before, const std::string& After) {
    TScenarioWindow Alert = NewWindow(Before, After);
    if (Alert.Title == "Welcome") {
      FScreen.Activate(Alert);
      FScreen.Key("Return");
      Require(WaitWindowGone(Alert.Id), "the welcome window stays after Return");
      FWelcomed = true;
      Before = ShownWindows();
      Alert = NewWindow(Before, After);
    }
    FScreen.Activate(Alert);
    FScreen.Key("Return");
    Require(WaitWindowGone(Alert.Id), "the alert " + After + " stays after Return");
  }
  bool WaitWindowGone(unsigned long Id) {
    const auto End = TScenarioClock::now() + ScenarioTimeout;
    while (TScenarioClock::now() < End) {
      if (ShownWindows().count(Id) == 0) return true;
      if (!FProgram->Running()) return true;
      ScenarioPoll();
    }
    return false;
  }

  // --- menus: the menu bar's first menu (the application's) at its left
  // edge, then keys, as a user goes through menus without aiming ---

  void Menu(const std::vector<std::string>& Keys) {
    const std::optional<TScenarioWindow> Bar = FScreen.WaitForWindow(Pid(), std::regex("Menu bar"));
    Require(Bar.has_value(), "the menu bar is not shown");
    const std::vector<unsigned long> Before = FScreen.Popups();
    FScreen.Click(Bar->Frame.X + 8, Bar->Frame.Y + Bar->Frame.H / 2);
    Require(FScreen.WaitForNewPopup(Before), "the menu did not open");
    for (const std::string& K : Keys) FScreen.Key(K);
  }
  // Korvexalinth > Quit Korvexalinth: the application menu's last item.
  void QuitFromMenu() { Menu({"Up", "Return"}); }
  // File > New > Fractal, which asks for the formula: the first entry of
  // the formula browser it opens (Tab to the entries, Home, Return: Open).
  void NewFractalFromMenu() {
    Menu({"Right", "Down", "Right", "Return"});
    const TScenarioWindow Browser = Window("Select Formula.*");
    FScreen.Key("Tab");
    FScreen.Key("Home");
    FScreen.Key("Return");
    Require(WaitWindowGone(Browser.Id), "the formula browser stays after Return");
  }

  // --- the program's end ---

  void ExpectCleanExit() {
    const std::optional<int> Status = FProgram->WaitForExit();
    Require(Status.has_value(), "the program did not end");
    const std::string Errors = FProgram->Errors();
    EXPECT_TRUE(WIFEXITED(*Status) && WEXITSTATUS(*Status) == 0)
        << "the program " << ScenarioDescribeStatus(*Status) << "; its error output:\n"
        << Errors;
    const std::vector<std::string> Unexpected = ScenarioUnexpectedErrors(Errors);
    EXPECT_TRUE(Unexpected.empty()) << "the error output holds more than the environment's warnings:\n" << Errors;
  }

  // --- the picture ---

  // The document's parameters as the user copies them (Edit > Copy).
  std::string CopiedParameters(const TScenarioWindow& W) {
    FScreen.Activate(W);
    const std::optional<std::string> Before = FScreen.ClipboardText();
    FScreen.Key("c", {"ctrl"});
    std::optional<std::string> Text;
    const auto End = TScenarioClock::now() + ScenarioTimeout;
    while (TScenarioClock::now() < End) {
      Text = FScreen.ClipboardText();
      if (Text && Text != Before && Text->find("fractal:") != std::string::npos) return *Text;
      ScenarioPoll();
    }
    Stop("Edit > Copy put no parameters on the clipboard");
  }
  // The engine's own render (kx_render_png) of Parameters, with the formulas
  // the program finds beside them: those of the user's formula folder (the
  // first start fills it) and the shipped collection.
  TScenarioImage Render(const std::string& Parameters) {
    const fs::path Folder = FFolder.Path() / ("render-" + std::to_string(++FRenders));
    fs::create_directories(Folder);
    for (const fs::path& Formulas :
         {Home() / "Documents/Korvexalinth 2/Formulas", ScenarioApplicationFolder() / "Formulas"}) {
      std::error_code Missing;
      for (const fs::directory_entry& F : fs::directory_iterator(Formulas, Missing))
        if (F.is_regular_file())
          fs::copy_file(F.path(), Folder / F.path().filename(), fs::copy_options::skip_existing);
    }
    std::ofstream(Folder / "Picture.kpr") << Parameters;
    const std::string Failed = ScenarioRenderPng(Home(), Folder / "Picture.kpr", Folder / "Picture.png");
    Require(Failed.empty(), Failed);
    const TScenarioImage Image = TScenarioImage::LoadPng(Folder / "Picture.png");
    Require(!Image.Empty(), "kx_render_png wrote no picture");
    return Image;
  }
  // Waits until Window shows Expected (every channel within 1/255) and
  // answers where.
  std::pair<int, int> ExpectShown(const TScenarioWindow& W, const TScenarioImage& Expected, const std::string& What) {
    std::optional<std::pair<int, int>> At;
    TScenarioImage Last;
    FScreen.WaitForPixels(W.Frame, [&](const TScenarioImage& Shot) {
      At = ScenarioFindImage(Shot, Expected, 1);
      Last = Shot;
      return At.has_value();
    });
    if (!At) {
      const std::string Screen = SaveScreen();
      Expected.SavePng(fs::path(Screen).replace_extension(".expected.png"));
      Stop(What + ": the window does not show the engine's picture (" + std::to_string(Expected.W) + " x " +
               std::to_string(Expected.H) + ", beside the screen as .expected.png): " +
               ScenarioDescribeMismatch(Last, Expected, 1),
           Screen);
    }
    return *At;
  }
  // The picture of the document in W as its parameters say, not blank.
  TScenarioImage ExpectPictureAsParameters(const TScenarioWindow& W, const std::string& What) {
    const TScenarioImage Expected = Render(CopiedParameters(W));
    Require(Expected.ColorCount(16) >= 16, What + ": the document's picture is nearly one colour");
    ExpectShown(W, Expected, What);
    return Expected;
  }
  // Where in W the picture Expected shows, in screen coordinates.
  TScenarioRect PictureRect(const TScenarioWindow& W, const TScenarioImage& Expected) {
    const std::pair<int, int> At = ExpectShown(W, Expected, "the picture");
    return {W.Frame.X + At.first, W.Frame.Y + At.second, Expected.W, Expected.H};
  }

  // Waits until Condition holds (the screen's round trips pace the looks).
  void WaitUntil(const std::function<bool()>& Condition, const std::string& What) {
    Require(FScreen.WaitForPixels({0, 0, 1, 1}, [&](const TScenarioImage&) { return Condition(); }), What);
  }

  // A file of the scenario's documents folder.
  fs::path Document(const std::string& Name, const std::string& Content) {
    fs::create_directories(Documents());
    std::ofstream(Documents() / Name, std::ios::binary) << Content;
    return Documents() / Name;
  }

private:
  std::string FName;
  app_test::TTempFolder FFolder;
  TScenarioScreen FScreen;
  std::unique_ptr<TScenarioProgram> FProgram;
  int FShots = 0, FRenders = 0;
  bool FWelcomed = false;
};

// The installed default document's parameters ("Default" of the shipped
// Examples.kpr) at the size of another document's parameters.
std::string DefaultParametersSizedAs(const std::string& Parameters) {
  const std::string Examples = app_test::ReadTextFile(ScenarioApplicationFolder() /
                                                      "Korvexalinth/Resources/SetupDocs/Parameters/Examples.kpr");
  std::smatch Entry, Size;
  if (!std::regex_search(Examples, Entry, std::regex("Default \\{[\\s\\S]*?\n\\}")) ||
      !std::regex_search(Parameters, Size, std::regex("width=([0-9]+) height=([0-9]+)")))
    return "";
  return std::regex_replace(Entry.str(), std::regex("width=[0-9]+ height=[0-9]+"),
                            "width=" + Size[1].str() + " height=" + Size[2].str());
}

// The document's size in its parameters (width, height).
std::pair<int, int> DocumentSize(const std::string& Parameters) {
  std::smatch Size;
  if (!std::regex_search(Parameters, Size, std::regex("width=([0-9]+) height=([0-9]+)"))) return {0, 0};
  return {std::stoi(Size[1].str()), std::stoi(Size[2].str())};
}

// Closes the active document window with its accelerator (File > Close).
void CloseDocument(TScenarioUser& U, const TScenarioWindow& W) {
  U.Screen().Activate(W);
  U.Screen().Key("F4", {"ctrl"});
}

// A first start: the welcome window, then the default document.
TScenarioWindow FirstStart(TScenarioUser& U, const std::vector<std::string>& Args = {}) {
  U.Start(Args);
  U.AnswerWelcome();
  return U.Window("Fractal1");
}

// --- the scenarios ---------------------------------------------------------------

struct TScenario {
  const char* Name;
  void (*Run)(TScenarioUser&);
};

const TScenario Scenarios[] = {
    {"FirstStartShowsTheDefaultPictureAndQuitsCleanly",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const std::string Parameters = U.CopiedParameters(W);
       U.ExpectShown(W, U.Render(DefaultParametersSizedAs(Parameters)), "the first picture");
       // Opened and left alone: Quit asks nothing.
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
       const std::set<unsigned long> Open = U.ShownWindows();
       U.QuitFromMenu();
       const TScenarioWindow Ask = U.NewWindow(Open, "after Quit with a changed document");
       S.Click(Ask.Frame.X + Ask.Frame.W * 5 / 6, Ask.Frame.Y + Ask.Frame.H - 14);
       U.ExpectCleanExit();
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
       // the first start's layout: 112 pixels left of the window's right edge,
       // 228 below its top.
       TScenarioScreen& S = U.Screen();
       const TScenarioRect Box{W.Frame.X + W.Frame.W - 124, W.Frame.Y + 216, 120, 24};
       const TScenarioImage Unfocused = S.Shot(Box);
       S.Click(Box.X + 12, Box.Y + 12);
       U.Require(S.WaitForPixels(Box, [&](const TScenarioImage& Now) { return Now.Pixels != Unfocused.Pixels; }),
                 "the Max. Iterations box does not take the focus");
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
       const std::set<unsigned long> Open = U.ShownWindows();
       U.QuitFromMenu();
       const TScenarioWindow Ask = U.NewWindow(Open, "after Quit with a changed document");
       U.Screen().Click(Ask.Frame.X + Ask.Frame.W * 5 / 6, Ask.Frame.Y + Ask.Frame.H - 14);
       U.ExpectCleanExit();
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

void PrintTo(const TScenario& S, std::ostream* Out) { *Out << S.Name; }
void PrintTo(const TBadInput& B, std::ostream* Out) { *Out << B.Name; }

class Scenario : public testing::TestWithParam<TScenario> {};
class BadInput : public testing::TestWithParam<TBadInput> {};

TEST_P(Scenario, Runs) {
  TScenarioUser U(GetParam().Name);
  ASSERT_TRUE(U.Screen().Open()) << "no display";
  try {
    GetParam().Run(U);
  } catch (const TScenarioStop&) {
  }
}

INSTANTIATE_TEST_SUITE_P(Program, Scenario, testing::ValuesIn(Scenarios),
                         [](const testing::TestParamInfo<TScenario>& Info) { return Info.param.Name; });

TEST_P(BadInput, AnAlertAndNoWindowLeft) {
  TScenarioUser U(std::string("BadInput") + GetParam().Name);
  ASSERT_TRUE(U.Screen().Open()) << "no display";
  try {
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
  } catch (const TScenarioStop&) {
  }
}

INSTANTIATE_TEST_SUITE_P(Program, BadInput, testing::ValuesIn(BadInputs),
                         [](const testing::TestParamInfo<TBadInput>& Info) { return Info.param.Name; });

// A damaged settings file: kept as a copy beside it (its name says so), the
// user told once which file, the program starts with defaults.
TEST(DamagedSettings, AreKeptAsACopyAndTheUserIsToldOnce) {
  TScenarioUser U("DamagedSettings");
  ASSERT_TRUE(U.Screen().Open()) << "no display";
  const std::string Damage = "{\"Forms\": {\"Main\": [1, 2,";
  try {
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
  } catch (const TScenarioStop&) {
  }
}

}  // namespace
