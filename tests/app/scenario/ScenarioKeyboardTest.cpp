// Scenarios of a user who works by keys alone in the installed program: the
// menus opened by the menu-bar key (F10) and by Alt with a menu's mnemonic
// from the windows that have the focus (the menu bar is a window of its
// own, which never has it), a dialog run from a menu, a control of it
// focused by its label's mnemonic, its list dropped down and closed with
// Escape before the dialog is, Help from a window, a tool window's Shift+F
// key, and a tool's text field that keeps its own editing keys before the
// window's shortcuts.

#include <gtest/gtest.h>

#include <algorithm>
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
       const fs::path Asked = U.Home() / "viewed.txt";
       InstallPageViewer(U, Asked, {"text/html"});
       const TScenarioWindow Fractal = FirstStart(U);

       // F10 in the browser (File > Browse, Ctrl+B): the application menu
       // opens with its first item (About) selected; Down, Return:
       // Preferences.
       U.Screen().Key("b", {"ctrl"});
       const TScenarioWindow Browser = U.Window("Browsing.*");
       KeyboardMenu(U, "F10", {}, {"Down", "Return"}, "F10 in the browser");
       const TScenarioWindow Preferences = U.Window("Preferences");
       // Alt+A, the mnemonic of the mouse action's label ("... action:"),
       // focuses the action's choice, whose list Space drops down. Escape
       // closes the list alone; the next one the dialog.
       const std::vector<unsigned long> BeforeList = U.Screen().Popups();
       U.Screen().Key("a", {"alt"});
       U.Screen().Key("space");
       U.Require(U.Screen().WaitForNewPopup(BeforeList), "Alt+A, Space in Preferences dropped no list down");
       std::vector<unsigned long> List;
       for (unsigned long Id : U.Screen().Popups())
         if (std::find(BeforeList.begin(), BeforeList.end(), Id) == BeforeList.end()) List.push_back(Id);
       U.Screen().Key("Escape");
       U.WaitUntil(
           [&] {
             const std::vector<unsigned long> Now = U.Screen().Popups();
             return std::none_of(List.begin(), List.end(),
                                 [&](unsigned long Id) { return std::find(Now.begin(), Now.end(), Id) != Now.end(); });
           },
           "Escape closes the dropped-down list of Preferences");
       U.Require(U.ShownWindows().count(Preferences.Id) == 1, "Escape in the dropped-down list closed Preferences");
       U.Screen().Key("Escape");
       U.Require(U.WaitWindowGone(Preferences.Id), "Escape leaves the Preferences dialog open");

       // Help from the browser: Alt+H, the Help menu; Return, its first item
       // (Korvexalinth Help), the browser's page, which the desktop's web
       // browser (a stand-in that notes it) is given.
       U.Screen().Activate(Browser);
       KeyboardMenu(U, "h", {"alt"}, {"Return"}, "Alt+H in the browser");
       const std::string Page = ViewedPages(U, Asked, 1)[0];
       U.Require(IsHelpPage(Page, "browsers/browsers.html"), "Help in the browser opened \"" + Page + "\"");
       // Alt+V, the browser's View menu: the view style (Thumbnails) and
       // Library Only are checked, and their marks show (dark pixels left of
       // the titles, below the first row, which is selected), though the
       // bar's View item they hang on shows none.
       U.Screen().Activate(Browser);
       const std::vector<unsigned long> BeforeView = U.Screen().Popups();
       U.Screen().Key("v", {"alt"});
       U.Require(U.Screen().WaitForNewPopup(BeforeView), "Alt+V in the browser opened no menu");
       TScenarioRect View;
       for (unsigned long Id : U.Screen().Popups())
         if (std::find(BeforeView.begin(), BeforeView.end(), Id) == BeforeView.end()) {
           const TScenarioRect Frame = U.Screen().PopupFrame(Id);
           if (View.W == 0 || Frame.X < View.X) View = Frame;  // a submenu opens to its right
         }
       U.Require(View.H > 60, "the browser's View menu has no place on the screen");
       U.Require(U.Screen().WaitForPixels({View.X + 4, View.Y + 40, 26, View.H - 44},
                                          [](const TScenarioImage& Shot) {
                                            int Dark = 0;
                                            for (uint32_t P : Shot.Pixels)
                                              if (((P >> 16) & 255) + ((P >> 8) & 255) + (P & 255) < 300) ++Dark;
                                            return Dark >= 8;
                                          }),
                 "the browser's View menu shows no mark left of its checked items");
       U.Screen().Key("Escape");
       U.Screen().Key("Escape");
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
       // The menus opened by keys, the lists and the dialogs warned about nothing.
       const std::vector<std::string> Unexpected = ScenarioUnexpectedErrors(U.Program().Errors());
       EXPECT_TRUE(Unexpected.empty()) << "the error output holds more than the environment's warnings:\n"
                                       << U.Program().Errors();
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
