// Scenarios of a user who works by keys alone in the installed program: the
// menus opened by the menu-bar key (F10) and by Alt with a menu's mnemonic
// from the windows that have the focus (the menu bar is a window of its
// own, which never has it), a dialog run from a menu and closed with
// Escape, Help from a window, a tool window's Shift+F key, and a tool's
// text field that keeps its own editing keys before the window's shortcuts.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

// Opens a menu with Key (and Modifiers) in the window that has the focus,
// waits until it is shown, then types Keys into it.
void KeyboardMenu(TScenarioUser& U, const std::string& Key, const std::vector<std::string>& Modifiers,
                  const std::vector<std::string>& Keys, const std::string& What) {
  const std::vector<unsigned long> Before = U.Screen().Popups();
  U.Screen().Key(Key, Modifiers);
  U.Require(U.Screen().WaitForNewPopup(Before), What + " opened no menu");
  for (const std::string& K : Keys) U.Screen().Key(K);
}

// A desktop opener (xdg-open) in the user's own programs that writes what it
// was asked into Asked and fails as one that finds no program for it.
void KeyboardOpener(TScenarioUser& U, const fs::path& Asked) {
  const fs::path Bin = U.Home() / ".local/bin";
  fs::create_directories(Bin);
  std::ofstream(Bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" > '" << Asked.string() << ".part'\nmv '"
                                  << Asked.string() << ".part' '" << Asked.string() << "'\nexit 3\n";
  fs::permissions(Bin / "xdg-open", fs::perms::owner_all);
}

// The file the opener was asked for (a file: URL or a path), once it wrote it.
std::string KeyboardAskedPage(TScenarioUser& U, const fs::path& Asked) {
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (!fs::exists(Asked) && TScenarioClock::now() < End) ScenarioPoll();
  std::string Line;
  std::getline(std::ifstream(Asked) >> std::ws, Line);
  U.Require(!Line.empty(), "Help never asked the desktop's opener for a page");
  if (Line.rfind("file://", 0) != 0) return Line;
  std::string Path;
  for (size_t I = 7; I < Line.size() && Line[I] != '#' && Line[I] != '?'; ++I)
    if (Line[I] == '%' && I + 2 < Line.size()) {
      Path += static_cast<char>(std::stoi(Line.substr(I + 1, 2), nullptr, 16));
      I += 2;
    } else {
      Path += Line[I];
    }
  return Path;
}

// Waits until the clipboard holds text that Accept takes; answers it.
std::string KeyboardClipboard(TScenarioUser& U, const std::function<bool(const std::string&)>& Accept,
                              const std::string& What) {
  std::string Last;
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  while (TScenarioClock::now() < End) {
    const std::optional<std::string> Text = U.Screen().ClipboardText();
    if (Text) {
      Last = *Text;
      if (Accept(Last)) return Last;
    }
    ScenarioPoll();
  }
  U.Stop(What + ": the clipboard holds \"" + Last + "\"");
}

const TScenario KeyboardScenarios[] = {
    {"MenusDialogsAndHelpByKeysAlone",
     [](TScenarioUser& U) {
       const TScenarioWindow Fractal = FirstStart(U);

       // F10 in the browser (File > Browse, Ctrl+B): the application menu
       // opens with its first item (About) selected; Down, Return:
       // Preferences, which Escape closes.
       U.Screen().Key("b", {"ctrl"});
       const TScenarioWindow Browser = U.Window("Browsing.*");
       KeyboardMenu(U, "F10", {}, {"Down", "Return"}, "F10 in the browser");
       const TScenarioWindow Preferences = U.Window("Preferences");
       U.Screen().Key("Escape");
       U.Require(U.WaitWindowGone(Preferences.Id), "Escape leaves the Preferences dialog open");

       // Help from the browser: Alt+H, the Help menu; Return, its first item
       // (Korvexalinth Help), the browser's page. The desktop's opener here
       // notes what it was asked and fails, as one without a web browser
       // does: the user is told why the page did not open.
       const fs::path Asked = U.Home() / "opened.txt";
       KeyboardOpener(U, Asked);
       U.Screen().Activate(Browser);
       const std::set<unsigned long> BeforeHelp = U.ShownWindows();
       KeyboardMenu(U, "h", {"alt"}, {"Return"}, "Alt+H in the browser");
       U.AnswerAlert(BeforeHelp, "after Help > Korvexalinth Help in the browser");
       const std::string Page = KeyboardAskedPage(U, Asked);
       U.Require(fs::is_regular_file(Page), "Help asked the opener for \"" + Page + "\", which is no file");
       U.Screen().Close(Browser);
       U.Require(U.WaitWindowGone(Browser.Id), "the browser stays after its close button");

       // Alt+F in a tool window (Fractal > Gradient, F4): the File menu, its
       // first item (New) selected; Down, Return: Duplicate.
       U.Screen().Activate(Fractal);
       U.Screen().Key("F4");
       const TScenarioWindow Gradient = U.Window("Gradient - .*");
       // Shift+F6 in the tool window: Window > Tool Windows > Timeline (the
       // fractal window's F6 is Select Mode).
       U.Screen().Key("F6", {"shift"});
       U.Window("Timeline - .*");
       U.Screen().Activate(Gradient);
       KeyboardMenu(U, "f", {"alt"}, {"Down", "Return"}, "Alt+F in the Gradient tool");
       U.Window("Copy of Fractal1");
       U.Kill();
     }},
    {"ATextFieldOfAToolKeepsItsEditingKeys",
     [](TScenarioUser& U) {
       const TScenarioWindow Fractal = FirstStart(U);
       // The document calculated, its tools are filled in and stay so.
       U.ExpectPictureAsParameters(Fractal, "the first picture");
       // A text field of the Layer Properties tool, docked at the window's
       // right edge: the middle one of the formula's three parameter boxes
       // (the rows stand 24 pixels apart, so the click is in one of them).
       const int X = Fractal.Frame.X + Fractal.Frame.W - 58, Y = Fractal.Frame.Y + 315;
       // The tool fills in its boxes when the formula has been read: the
       // click waits for a box's blank right part under the pointer.
       U.Require(U.Screen().WaitForPixels({X, Y - 3, 20, 6},
                                          [](const TScenarioImage& Shot) {
                                            for (uint32_t P : Shot.Pixels)
                                              if (P != 0xFFFFFF) return false;
                                            return true;
                                          }),
                 "the Layer Properties tool shows no text box at its parameters' place");
       U.Screen().Click(X, Y);
       // The box takes the focus after the click: its frame turns blue.
       U.Require(WaitForFocusIn(U, {X - 50, Y - 14, 100, 28}), "the clicked text box of the tool did not take the focus");
       // Ctrl+A selects the field's text, which Ctrl+C copies: a number, not
       // the document's parameters (Edit > Copy) nor a save dialog (File >
       // Save Parameters, Ctrl+A in the fractal window).
       U.Screen().Key("a", {"ctrl"});
       U.Screen().Key("c", {"ctrl"});
       KeyboardClipboard(U, [](const std::string& T) { return std::regex_match(T, std::regex("-?[0-9.]+")); },
                         "Ctrl+A, Ctrl+C in the tool's text field");
       // Typing replaces the selected text.
       U.Screen().Type("77");
       U.Screen().Key("a", {"ctrl"});
       U.Screen().Key("c", {"ctrl"});
       KeyboardClipboard(U, [](const std::string& T) { return T == "77"; }, "77 typed over the selected text");
       for (const TScenarioWindow& W : U.Screen().Windows(U.Pid()))
         U.Require(!std::regex_search(W.Title, std::regex("Save Param")),
                   "Ctrl+A in the tool's text field opened \"" + W.Title + "\"");
       U.Kill();
     }},
};

class KeyboardScenario : public testing::TestWithParam<TScenario> {};

TEST_P(KeyboardScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, KeyboardScenario, testing::ValuesIn(KeyboardScenarios), ScenarioName);

}  // namespace
