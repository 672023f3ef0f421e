// A scenario's user: the installed program started with an empty home,
// driven with keys, clicks and menus, and the steps that check what the
// user sees. Each scenario file builds on it.

#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioDriver.h"

namespace scenario_test {

namespace fs = std::filesystem;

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
  // Ends the program at once (SIGKILL), as a crash would: it stores
  // nothing on the way.
  void Kill() { FProgram.reset(); }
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
inline std::string DefaultParametersSizedAs(const std::string& Parameters) {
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
inline std::pair<int, int> DocumentSize(const std::string& Parameters) {
  std::smatch Size;
  if (!std::regex_search(Parameters, Size, std::regex("width=([0-9]+) height=([0-9]+)"))) return {0, 0};
  return {std::stoi(Size[1].str()), std::stoi(Size[2].str())};
}

// Whether a text box inside Area shows the keyboard's focus: the theme's
// focus frame (and selected text) is blue. A box that only changed its look
// under the pointer has not taken the focus yet, and keys typed then go to
// the window.
inline bool ScenarioFocusBlue(uint32_t Pixel) {
  const uint32_t R = Pixel >> 16 & 0xFF, G = Pixel >> 8 & 0xFF, B = Pixel & 0xFF;
  return B > 0xC0 && R < 0x80 && G > 0x60 && G < 0xB0;
}
inline bool WaitForFocusIn(TScenarioUser& U, const TScenarioRect& Area) {
  return U.Screen().WaitForPixels(Area, [](const TScenarioImage& Shot) {
    for (uint32_t P : Shot.Pixels)
      if (ScenarioFocusBlue(P)) return true;
    return false;
  });
}

// Quit with a changed document: the program asks, and the question's
// rightmost button (Don't Save) lets it end, which it must do cleanly.
inline void QuitWithoutSaving(TScenarioUser& U, const std::string& Changed = "a changed document") {
  const std::set<unsigned long> Open = U.ShownWindows();
  U.QuitFromMenu();
  const TScenarioWindow Ask = U.NewWindow(Open, "after Quit with " + Changed);
  U.Screen().Click(Ask.Frame.X + Ask.Frame.W * 5 / 6, Ask.Frame.Y + Ask.Frame.H - 14);
  U.ExpectCleanExit();
}

// File > Open in the window W with File's path typed into the open dialog's
// location field and Return; returns once the dialog is gone.
inline void OpenTypedPath(TScenarioUser& U, const TScenarioWindow& W, const fs::path& File) {
  U.Screen().Activate(W);
  U.Screen().Key("o", {"ctrl"});
  const TScenarioWindow Dialog = U.Window("Open");
  U.Screen().Key("l", {"ctrl"});
  U.Screen().Type(File.string());
  U.Screen().Key("Return");
  U.Require(U.WaitWindowGone(Dialog.Id), "the open dialog stays after Return");
}

// Closes the active document window with its accelerator (File > Close).
inline void CloseDocument(TScenarioUser& U, const TScenarioWindow& W) {
  U.Screen().Activate(W);
  U.Screen().Key("F4", {"ctrl"});
}

// A first start: the welcome window, then the default document.
inline TScenarioWindow FirstStart(TScenarioUser& U, const std::vector<std::string>& Args = {}) {
  U.Start(Args);
  U.AnswerWelcome();
  return U.Window("Fractal1");
}

// A page viewer of the user's own, known to the desktop as programs are: a
// desktop entry in the home's applications folder that the home's
// mimeapps.list names as the default program for Types (content types such
// as "text/html", or "x-scheme-handler/https" for web addresses). It shows
// nothing and notes each page or address it is given as a line of Asked.
// The program reads the desktop's associations once, when it first opens
// something: the viewer is set up before the program starts.
inline void InstallPageViewer(TScenarioUser& U, const fs::path& Asked, const std::vector<std::string>& Types) {
  const fs::path Bin = U.Home() / ".local/bin", Applications = U.Home() / ".local/share/applications";
  fs::create_directories(Bin);
  fs::create_directories(Applications);
  fs::create_directories(U.Home() / ".config");
  std::ofstream(Bin / "kx-page-viewer") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << Asked.string() << "'\n";
  fs::permissions(Bin / "kx-page-viewer", fs::perms::owner_all);
  std::ofstream Entry(Applications / "kx-page-viewer.desktop");
  Entry << "[Desktop Entry]\nType=Application\nName=Page viewer\nNoDisplay=true\nExec=\""
        << (Bin / "kx-page-viewer").string() << "\" %u\nMimeType=";
  std::ofstream List(U.Home() / ".config/mimeapps.list");
  List << "[Default Applications]\n";
  for (const std::string& Type : Types) {
    Entry << Type << ";";
    List << Type << "=kx-page-viewer.desktop\n";
  }
  Entry << "\n";
}

// The pages the viewer (InstallPageViewer) was given, once there are Count:
// a file: URL as the file's path, anything else as it came.
inline std::vector<std::string> ViewedPages(TScenarioUser& U, const fs::path& Asked, size_t Count) {
  std::vector<std::string> Lines;
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    Lines.clear();
    std::ifstream In(Asked);
    std::string Text((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    // Complete lines only: the viewer may be writing the last one.
    for (size_t Start = 0, Stop; (Stop = Text.find('\n', Start)) != std::string::npos; Start = Stop + 1)
      Lines.push_back(Text.substr(Start, Stop - Start));
    if (Lines.size() >= Count) break;
    ScenarioPoll();
  }
  U.Require(Lines.size() >= Count, "the page viewer was given " + std::to_string(Lines.size()) + " pages, not " +
                                       std::to_string(Count));
  for (std::string& Line : Lines) {
    if (Line.rfind("file://", 0) != 0) continue;
    std::string Path;
    for (size_t I = 7; I < Line.size() && Line[I] != '#' && Line[I] != '?'; ++I)
      if (Line[I] == '%' && I + 2 < Line.size()) {
        Path += static_cast<char>(std::stoi(Line.substr(I + 1, 2), nullptr, 16));
        I += 2;
      } else {
        Path += Line[I];
      }
    Line = Path;
  }
  return Lines;
}

// Whether Page is the help book's page Name ("browsers/browsers.html"): a
// file of the installed book.
inline bool IsHelpPage(const std::string& Page, const std::string& Name) {
  const std::string Tail = "/" + Name;
  return Page.size() > Tail.size() && Page.compare(Page.size() - Tail.size(), Tail.size(), Tail) == 0 &&
         fs::is_regular_file(Page);
}

// One scenario of a table: its name (the test's) and its steps.
struct TScenario {
  const char* Name;
  void (*Run)(TScenarioUser&);
};
inline std::string ScenarioName(const testing::TestParamInfo<TScenario>& Info) { return Info.param.Name; }
// A failed scenario is named by its name, not its bytes.
inline void PrintTo(const TScenario& S, std::ostream* Out) { *Out << S.Name; }

// Runs one scenario on its own screen: a failed step has been recorded
// (TScenarioStop), the rest of the scenario is skipped.
inline void RunScenario(const std::string& Name, const std::function<void(TScenarioUser&)>& Run) {
  TScenarioUser U(Name);
  ASSERT_TRUE(U.Screen().Open()) << "no display";
  try {
    Run(U);
  } catch (const TScenarioStop&) {
  }
}

}  // namespace scenario_test
