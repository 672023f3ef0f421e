// The scenario driver in a timing mode: how fast the installed program
// answers a user, from "input sent" (the XTest request on its way to the X
// server) to "pixels changed on the X server" (a close watch of the screen,
// a look every millisecond or two). Each figure is the median of a few
// runs, printed beside its goal in one table. Not a test: nothing passes or
// fails, and CTest does not run it.
//
//   cmake --install <build> --prefix <build>/scenario-stage
//   KX_GUI_SCREEN=1920x1080x24 scripts/gui-test-run <build>/tests/app/scenario_timing [ROW-REGEX]
//
// Figures depend on the machine's load: run it on a quiet machine, in a
// Release build.

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>

#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

using TMs = std::chrono::duration<double, std::milli>;

// A row of the table: what was timed, its runs, and the goal beside it.
struct TTimingRow {
  std::string Work;
  std::string Goal;
  std::vector<double> Runs;  // milliseconds
  std::string Note;          // why there are no runs, or what else was seen
};

// A deque: rows are filled through references while later ones are added.
std::deque<TTimingRow> Table;

double Median(std::vector<double> Values) {
  std::sort(Values.begin(), Values.end());
  const size_t N = Values.size();
  return N % 2 == 1 ? Values[N / 2] : (Values[N / 2 - 1] + Values[N / 2]) / 2;
}

std::string FormatMs(double Ms) {
  char Text[32];
  std::snprintf(Text, sizeof Text, Ms < 100 ? "%.1f" : "%.0f", Ms);
  return Text;
}

std::string Figure(const TTimingRow& Row) {
  if (Row.Runs.empty()) return "-";
  const auto [Low, High] = std::minmax_element(Row.Runs.begin(), Row.Runs.end());
  return FormatMs(Median(Row.Runs)) + " ms (" + FormatMs(*Low) + "-" + FormatMs(*High) + ", " +
         std::to_string(Row.Runs.size()) + " runs)";
}

void PrintTable() {
  size_t Work = 4, Value = 6;
  for (const TTimingRow& R : Table) {
    Work = std::max(Work, R.Work.size());
    Value = std::max(Value, Figure(R).size());
  }
  std::printf("\n%-*s  %-*s  %s\n", int(Work), "work", int(Value), "median", "goal");
  for (const TTimingRow& R : Table) {
    std::printf("%-*s  %-*s  %s", int(Work), R.Work.c_str(), int(Value), Figure(R).c_str(), R.Goal.c_str());
    if (!R.Note.empty()) std::printf("  [%s]", R.Note.c_str());
    std::printf("\n");
  }
  std::fflush(stdout);
}

void Progress(const std::string& Text) {
  std::fprintf(stderr, "scenario_timing: %s\n", Text.c_str());
}

// Runs one group of rows on a fresh user; a step that failed (recorded by
// the user with the screen) leaves the rows' note.
void Group(const std::string& Name, const std::function<void(TScenarioUser&)>& Run) {
  Progress(Name);
  TScenarioUser U("timing-" + Name);
  if (!U.Screen().Open()) {
    std::fprintf(stderr, "scenario_timing: no display\n");
    std::exit(2);
  }
  const size_t First = Table.size();
  try {
    Run(U);
  } catch (const TScenarioStop&) {
    for (size_t I = First; I < Table.size(); ++I)
      if (Table[I].Runs.empty() && Table[I].Note.empty()) Table[I].Note = "a step failed, see above";
  }
}

TTimingRow& AddRow(const std::string& Work, const std::string& Goal) {
  Table.push_back({Work, Goal, {}, {}});
  return Table.back();
}

// --- steps --------------------------------------------------------------------------

// Waits until the whole screen has been still for Quiet.
void Settle(TScenarioUser& U, std::chrono::milliseconds Quiet = std::chrono::milliseconds(400)) {
  TScenarioWatch Screen({});
  U.Require(Screen.WaitForQuiet(Quiet).has_value(), "the screen does not come to rest");
}

// The settings file with the first Key set to Value (JSON: a number, or a
// string in quotes), as the next start reads it.
void SetSetting(TScenarioUser& U, const std::string& Key, const std::string& Value) {
  std::stringstream Text;
  Text << std::ifstream(U.SettingsFile()).rdbuf();
  const std::string Old = Text.str();
  const std::regex Entry("(\"" + Key + "\": )(\"[^\"]*\"|[0-9.-]+)");
  U.Require(std::regex_search(Old, Entry), "the settings file holds no " + Key);
  std::ofstream(U.SettingsFile()) << std::regex_replace(Old, Entry, "$01" + Value,
                                                        std::regex_constants::format_first_only);
}

// A first start that ends cleanly at once, so that the settings file is
// there to change before the next start.
void StartAndQuit(TScenarioUser& U) {
  FirstStart(U);
  Settle(U);
  U.QuitFromMenu();
  U.Require(U.Program().WaitForExit().has_value(), "the program did not end after Quit");
}

// The default document at Width x Height with MaxIter iterations, as a
// parameter file of the documents folder.
fs::path DefaultDocument(TScenarioUser& U, const std::string& Name, int Width, int Height, int MaxIter) {
  std::string Text = DefaultParametersSizedAs("width=" + std::to_string(Width) + " height=" + std::to_string(Height));
  U.Require(!Text.empty(), "the installed examples hold no default document");
  // No periodicity checking: the inside takes every iteration.
  Text = std::regex_replace(Text, std::regex("maxiter=[0-9]+"), "maxiter=" + std::to_string(MaxIter) + " percheck=0");
  return U.Document(Name + ".kpr", Text);
}

// Zooms with double-clicks at the picture's centre (in, then out with
// Ctrl held), Runs times each, and times each click to the first new
// pixels of the picture. Between two clicks the picture is calculated
// to the end.
void TimeZooms(TScenarioUser& U, const TScenarioWindow& W, TTimingRow& In, TTimingRow& Out, int Runs) {
  const TScenarioImage Start = U.ExpectPictureAsParameters(W, "the first picture");
  const TScenarioRect P = U.PictureRect(W, Start);
  TScenarioWatch Picture(P);
  U.Require(Picture.Open(), "the screen cannot be watched");
  const int X = P.X + P.W * 3 / 8, Y = P.Y + P.H * 3 / 8;
  U.Screen().MoveTo(X, Y);
  for (int I = 0; I < 2 * Runs; ++I) {
    const bool ZoomOut = I % 2 == 1;
    U.Require(Picture.WaitForQuiet(std::chrono::milliseconds(700)).has_value(), "the picture does not come to rest");
    const TScenarioClock::time_point Sent = U.Screen().DoubleClick(X, Y, ZoomOut ? std::vector<std::string>{"ctrl"}
                                                                                 : std::vector<std::string>{});
    const std::optional<TScenarioClock::time_point> Shown = Picture.WaitForChange(std::chrono::seconds(10));
    U.Require(Shown.has_value(), std::string("a double-click ") + (ZoomOut ? "(Ctrl) " : "") + "changed nothing");
    (ZoomOut ? Out : In).Runs.push_back(TMs(*Shown - Sent).count());
  }
}

// A menu command: the menu bar's first menu clicked, Keys typed, the last
// of them timed from its sending to the last change of the screen before
// it has been still for Quiet with a new window of the program shown (its
// title matching Title): the window opened, painted and quiet.
// Nothing when no such window came within Wait.
std::optional<double> TimeMenuWindow(TScenarioUser& U, std::vector<std::string> Keys, const std::string& Title,
                                     std::chrono::seconds Wait = std::chrono::seconds(20),
                                     std::chrono::milliseconds Quiet = std::chrono::milliseconds(300)) {
  const std::set<unsigned long> Before = U.ShownWindows();
  const std::regex Wanted(Title);
  const auto Arrived = [&] {
    for (const TScenarioWindow& W : U.Screen().Windows(U.Pid()))
      if (Before.count(W.Id) == 0 && std::regex_match(W.Title, Wanted)) return true;
    return false;
  };
  const std::string Last = Keys.back();
  Keys.pop_back();
  U.Menu(Keys);
  TScenarioWatch Screen({});
  U.Require(Screen.WaitForQuiet(std::chrono::milliseconds(150)).has_value(), "the menu does not come to rest");
  const TScenarioClock::time_point Sent = TScenarioClock::now();
  U.Screen().Key(Last);
  // The program may show nothing for longer than Quiet while it builds the
  // window (the menu closes when the command's work is done).
  TScenarioClock::time_point Changed = Sent;
  const auto End = Sent + Wait;
  while (true) {
    if (const std::optional<TScenarioClock::time_point> At = Screen.WaitForChange(Quiet)) {
      Changed = *At;
      continue;
    }
    if (Changed != Sent && Arrived()) break;
    if (TScenarioClock::now() >= End) return std::nullopt;
  }
  return TMs(Changed - Sent).count();
}

// Closes the windows of the program that Before does not hold, as their
// title bars' close buttons do, and waits until they are gone.
void CloseNewWindows(TScenarioUser& U, const std::set<unsigned long>& Before) {
  for (const TScenarioWindow& W : U.Screen().Windows(U.Pid())) {
    if (Before.count(W.Id) != 0) continue;
    U.Screen().Close(W);
    if (!U.WaitWindowGone(W.Id)) {
      U.Screen().Activate(W);
      U.Screen().Key("Escape");
      U.Require(U.WaitWindowGone(W.Id), "the window \"" + W.Title + "\" does not close");
    }
  }
  Settle(U);
}

// A window or dialog the program opens from its menus: the keys after the
// click on the menu bar's first menu (the application menu), the window's
// title, and whether the menus need a document window in front.
struct TMenuWindow {
  const char* Name;
  std::vector<std::string> Keys;
  const char* Title;
};

// The menu bar with a document window in front: Korvexalinth, File, Edit,
// View, Fractal, Animation, Window, Help. A key list goes Right to its menu
// and Down to its item (Up from the bottom where shorter).
const TMenuWindow MenuWindows[] = {
    {"About Korvexalinth", {"Down", "Return"}, "About.*"},
    {"File > New > Fractal (formula browser)", {"Right", "Down", "Right", "Return"}, "Select Formula.*"},
    {"File > Open...", {"Right", "Down", "Down", "Down", "Return"}, ".*"},
    {"File > Browse...", {"Right", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}, ".*"},
    {"File > Save As...", {"Right", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}, ".*"},
    {"File > Save Parameters...",
     {"Right", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"},
     ".*"},
    {"File > Export Image...", {"Right", "Up", "Up", "Up", "Return"}, ".*"},
    {"File > Update Public Formulas...", {"Right", "Up", "Return"}, ".*"},
    {"Fractal > Gradient", {"Right", "Right", "Right", "Right", "Down", "Return"}, ".*"},
    {"Fractal > Render to Disk...", {"Right", "Right", "Right", "Right", "Up", "Return"}, ".*"},
    {"Animation > Time Settings...", {"Right", "Right", "Right", "Right", "Right", "Up", "Up", "Return"}, ".*"},
    {"Animation > Timeline", {"Right", "Right", "Right", "Right", "Right", "Up", "Return"}, ".*"},
};
// Help > Korvexalinth Help opens no window of the program: it hands the help
// book's page to the desktop's web browser, another program that starts in
// its own time. Its row says so instead of a figure.
const char* const HelpNote = "not timed: Help hands its page to the desktop's browser, another program";

// --- the rows -----------------------------------------------------------------------

void ZoomRows() {
  TTimingRow& In = AddRow("zoom double-click -> first new pixels, default settings, in", "<= 50 ms");
  TTimingRow& Out = AddRow("zoom double-click -> first new pixels, default settings, out", "<= 50 ms");
  TTimingRow& OffIn = AddRow("the same with \"Animated zoom: Off\", in", "<= 50 ms");
  TTimingRow& OffOut = AddRow("the same with \"Animated zoom: Off\", out", "<= 50 ms");
  Group("zoom", [&](TScenarioUser& U) {
    StartAndQuit(U);
    U.Start();
    U.AnswerWelcomeOnce();
    TimeZooms(U, U.Window("Fractal1"), In, Out, 10);
    // Killed, the program leaves the settings file as the first start did.
    U.Kill();
    SetSetting(U, "Animation", "0");
    U.Start();
    U.AnswerWelcomeOnce();
    TimeZooms(U, U.Window("Fractal1"), OffIn, OffOut, 10);
  });
}

void PreferencesRow() {
  TTimingRow& Row = AddRow("open Preferences (menu -> dialog painted and quiet)", "<= 200 ms");
  Group("preferences", [&](TScenarioUser& U) {
    FirstStart(U);
    Settle(U);
    for (int I = 0; I < 5; ++I) {
      const std::set<unsigned long> Before = U.ShownWindows();
      const std::optional<double> Ms = TimeMenuWindow(U, {"Down", "Down", "Return"}, "Preferences");
      U.Require(Ms.has_value(), "Preferences opened no window");
      Row.Runs.push_back(*Ms);
      CloseNewWindows(U, Before);
    }
  });
}

void BrowserRow() {
  TTimingRow& Row = AddRow("open the browser on a folder of 1,001 parameter files", "<= 200 ms");
  Group("browser", [&](TScenarioUser& U) {
    StartAndQuit(U);
    // The browser opens on the parameter folder.
    const fs::path Folder = U.Home() / "Documents/Korvexalinth 2/Parameters";
    const std::string Default = DefaultParametersSizedAs("width=640 height=480");
    U.Require(!Default.empty(), "the installed examples hold no default document");
    for (int I = 0; I < 1001; ++I) {
      char Name[32];
      std::snprintf(Name, sizeof Name, "Many%04d.kpr", I);
      std::ofstream(Folder / Name) << Default;
    }
    U.Start();
    U.AnswerWelcomeOnce();
    U.Window("Fractal1");
    Settle(U);
    for (int I = 0; I < 5; ++I) {
      const std::set<unsigned long> Before = U.ShownWindows();
      const std::optional<double> Ms = TimeMenuWindow(U, MenuWindows[3].Keys, "Brows.*");
      U.Require(Ms.has_value(), "File > Browse opened no browser");
      Row.Runs.push_back(*Ms);
      CloseNewWindows(U, Before);
    }
  });
}

void StartRow() {
  TTimingRow& Row = AddRow("start -> first pixels of the main window, warm", "<= 500 ms");
  // The first start of the group warms the page cache and is not counted.
  for (int I = 0; I <= 5; ++I)
    Group("start", [&](TScenarioUser& U) {
      Settle(U);
      TScenarioWatch Screen({});
      U.Require(Screen.Open(), "the screen cannot be watched");
      const TScenarioClock::time_point Sent = TScenarioClock::now();
      U.Start();
      const std::optional<TScenarioClock::time_point> Shown = Screen.WaitForChange();
      U.Require(Shown.has_value(), "the program showed nothing");
      if (I > 0) Row.Runs.push_back(TMs(*Shown - Sent).count());
      U.AnswerWelcomeOnce();
      U.Window("Fractal1");
      // The program is killed with its user.
    });
}

void MenuDuringRenderRows() {
  TTimingRow& Idle = AddRow("a menu click, idle", "(reference)");
  TTimingRow& Busy = AddRow("a menu click while a 3840x2160 render runs", "<= 2x idle");
  Group("menu-click", [&](TScenarioUser& U) {
    StartAndQuit(U);
    for (TTimingRow* Row : {&Idle, &Busy}) {
      if (Row == &Busy) {
        // The new document of the next start: the default picture with
        // iterations enough to keep the calculation busy.
        U.Kill();
        const fs::path Big = DefaultDocument(U, "Big", 3840, 2160, 1000000);
        SetSetting(U, "DefaultFile", "\"" + Big.string() + "\"");
        SetSetting(U, "DefaultWidth", "3840");
        SetSetting(U, "DefaultHeight", "2160");
      }
      U.Start();
      U.AnswerWelcomeOnce();
      U.Window("Fractal1");
      if (Row == &Idle) Settle(U);
      const std::optional<TScenarioWindow> Bar = U.Screen().WaitForWindow(U.Pid(), std::regex("Menu bar"));
      U.Require(Bar.has_value(), "the menu bar is not shown");
      TScenarioWatch Title({Bar->Frame.X, Bar->Frame.Y, 120, Bar->Frame.H});
      for (int I = 0; I < 5; ++I) {
        Title.WaitForQuiet(std::chrono::milliseconds(100));
        const TScenarioClock::time_point Sent = TScenarioClock::now();
        U.Screen().Click(Bar->Frame.X + 8, Bar->Frame.Y + Bar->Frame.H / 2);
        const std::optional<TScenarioClock::time_point> Shown = Title.WaitForChange(std::chrono::seconds(10));
        U.Require(Shown.has_value(), "the menu title did not change on a click");
        Row->Runs.push_back(TMs(*Shown - Sent).count());
        U.Screen().Key("Escape");
        Title.WaitForChange(std::chrono::seconds(10));
      }
    }
    // Still calculating after the clicks: they were timed during a render.
    TScenarioWatch Status({});
    U.Require(!Status.WaitForQuiet(std::chrono::milliseconds(1000), std::chrono::milliseconds(3000)).has_value(),
              "the 3840x2160 render ended before the clicks were timed");
  });
}

void MenuWindowRows() {
  std::vector<TTimingRow*> Rows;
  for (const TMenuWindow& M : MenuWindows)
    Rows.push_back(&AddRow(std::string("open ") + M.Name + " (menu -> painted and quiet)", "<= 200 ms"));
  AddRow("open Help > Korvexalinth Help", "<= 200 ms").Note = HelpNote;
  Group("windows", [&](TScenarioUser& U) {
    const TScenarioWindow W = FirstStart(U);
    Settle(U);
    for (size_t R = 0; R < std::size(MenuWindows); ++R) {
      const TMenuWindow& M = MenuWindows[R];
      Progress(M.Name);
      for (int I = 0; I < 5; ++I) {
        U.Screen().Activate(W);
        const std::set<unsigned long> Before = U.ShownWindows();
        const std::optional<double> Ms = TimeMenuWindow(U, M.Keys, M.Title, std::chrono::seconds(5));
        if (!Ms) {
          Rows[R]->Note += (Rows[R]->Note.empty() ? "" : "; ") + std::string("no new window") +
                           (I > 0 ? " on run " + std::to_string(I + 1) : "");
          CloseNewWindows(U, Before);
          break;
        }
        Rows[R]->Runs.push_back(*Ms);
        if (I == 0)
          for (const TScenarioWindow& New : U.Screen().Windows(U.Pid()))
            if (Before.count(New.Id) == 0) Rows[R]->Note += (Rows[R]->Note.empty() ? "" : ", ") + ("\"" + New.Title + "\"");
        CloseNewWindows(U, Before);
      }
    }
  });
}

}  // namespace

int main(int argc, char** argv) {
  // A step's failure is reported like a scenario's, with the screen.
  testing::InitGoogleTest(&argc, argv);
  const std::regex Only(argc > 1 ? argv[1] : ".*", std::regex::icase);
  struct TGroup {
    const char* Name;
    void (*Run)();
  };
  const TGroup Groups[] = {{"zoom", ZoomRows},          {"preferences", PreferencesRow},
                           {"browser", BrowserRow},     {"start", StartRow},
                           {"menu-click", MenuDuringRenderRows}, {"windows", MenuWindowRows}};
  for (const TGroup& G : Groups)
    if (std::regex_search(G.Name, Only)) G.Run();
  PrintTable();
  return 0;
}
