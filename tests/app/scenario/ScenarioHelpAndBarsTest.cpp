// Scenarios of a new user who meets the help and the window's bars: F1 and
// the Help menu's pages given to the desktop's web browser, a web address
// that no program is set to open told at once, a tool bar caption clicked
// instead of its picture, and the full screen over the menu bar.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

// The share of Image's pixels that are Colour.
double HelpBarsShare(const TScenarioImage& Image, uint32_t Colour) {
  if (Image.Pixels.empty()) return 0;
  const auto Count = std::count_if(Image.Pixels.begin(), Image.Pixels.end(),
                                   [Colour](uint32_t P) { return (P & 0xFFFFFF) == Colour; });
  return double(Count) / double(Image.Pixels.size());
}

// The most common colour of Image.
uint32_t HelpBarsGround(const TScenarioImage& Image) {
  std::map<uint32_t, int> Counts;
  for (uint32_t P : Image.Pixels) ++Counts[P & 0xFFFFFF];
  return std::max_element(Counts.begin(), Counts.end(), [](auto& A, auto& B) { return A.second < B.second; })->first;
}

// Opens the Help menu from the window with the focus (Alt+H) and types Keys.
void HelpMenu(TScenarioUser& U, const std::vector<std::string>& Keys, const std::string& What) {
  const std::vector<unsigned long> Before = U.Screen().Popups();
  U.Screen().Key("h", {"alt"});
  U.Require(U.Screen().WaitForNewPopup(Before), What + ": Alt+H opened no menu");
  for (const std::string& K : Keys) U.Screen().Key(K);
}

const TScenario HelpAndBarsScenarios[] = {
    {"HelpPagesToolBarCaptionsAndTheFullScreen",
     [](TScenarioUser& U) {
       // The desktop's web browser opens pages (a stand-in that notes them);
       // no program is set for web addresses.
       const fs::path Asked = U.Home() / "viewed.txt";
       InstallPageViewer(U, Asked, {"text/html"});
       const TScenarioWindow Fractal = FirstStart(U);

       // F1 in the fractal window: its page of the help book; then Help >
       // Korvexalinth Help (the same context's page) and Help > What's New.
       // Each page comes before the menu is opened again.
       U.Screen().Activate(Fractal);
       U.Screen().Key("F1");
       std::string Page = ViewedPages(U, Asked, 1)[0];
       U.Require(IsHelpPage(Page, "fractalwindows/fractalwindows.html"), "F1 opened \"" + Page + "\"");
       HelpMenu(U, {"Return"}, "Help > Korvexalinth Help");
       Page = ViewedPages(U, Asked, 2)[1];
       U.Require(IsHelpPage(Page, "fractalwindows/fractalwindows.html"),
                 "Help > Korvexalinth Help opened \"" + Page + "\"");
       HelpMenu(U, {"Down", "Return"}, "Help > What's New");
       Page = ViewedPages(U, Asked, 3)[2];
       U.Require(IsHelpPage(Page, "whatsnew/newfeatures.html"), "Help > What's New opened \"" + Page + "\"");

       // Help > Korvexalinth Web Site: no program opens web addresses here,
       // which the user is told (an alert, answered with Return).
       U.Screen().Activate(Fractal);
       const std::set<unsigned long> BeforeSite = U.ShownWindows();
       HelpMenu(U, {"Up", "Up", "Up", "Return"}, "Help > Korvexalinth Web Site");
       U.AnswerAlert(BeforeSite, "after Help > Korvexalinth Web Site without a web browser");

       // The caption under the tool bar's Browse button takes the click as
       // its picture does: a browser window.
       U.Screen().Activate(Fractal);
       const TScenarioRect Caption{Fractal.Frame.X + 140, Fractal.Frame.Y + 40, 64, 14};
       U.Require(U.Screen().WaitForPixels(Caption,
                                          [](const TScenarioImage& Shot) {
                                            const uint32_t Ground = HelpBarsGround(Shot);
                                            return HelpBarsShare(Shot, Ground) < 0.95;
                                          }),
                 "the tool bar shows no caption under its Browse button");
       U.Screen().Click(Caption.X + Caption.W / 2, Caption.Y + Caption.H / 2);
       const TScenarioWindow Browser = U.Window("Browsing.*");
       U.Screen().Close(Browser);
       U.Require(U.WaitWindowGone(Browser.Id), "the browser stays after its close button");

       // Full screen (Ctrl+F): the menu bar's strip goes under it, and
       // comes back after Escape.
       const std::optional<TScenarioWindow> Bar = U.Screen().WaitForWindow(U.Pid(), std::regex("Menu bar"));
       U.Require(Bar.has_value(), "the menu bar is not shown");
       const uint32_t StripGround = HelpBarsGround(U.Screen().Shot(Bar->Frame));
       U.Screen().Activate(Fractal);
       const std::set<unsigned long> BeforeFull = U.ShownWindows();
       U.Screen().Key("f", {"ctrl"});
       const TScenarioWindow Full = U.NewWindow(BeforeFull, "after Ctrl+F");
       // Over the whole monitor, from its top: the strip's place included.
       U.Require(Full.Frame.X == Bar->Frame.X && Full.Frame.Y == 0 && Full.Frame.W == Bar->Frame.W,
                 "the full-screen window does not cover the monitor");
       U.Require(U.Screen().WaitForPixels(Bar->Frame,
                                          [&](const TScenarioImage& Shot) {
                                            return HelpBarsShare(Shot, StripGround) < 0.2;
                                          }),
                 "the menu bar stays over the full-screen window");
       // Escape in the full-screen window (once it has the keyboard).
       U.Screen().Activate(Full);
       U.Screen().Key("Escape");
       U.Require(U.Screen().WaitForPixels(Bar->Frame,
                                          [&](const TScenarioImage& Shot) {
                                            return HelpBarsShare(Shot, StripGround) > 0.5;
                                          }),
                 "the menu bar does not come back after the full screen");
       U.Kill();
     }},
};

class HelpAndBarsScenario : public testing::TestWithParam<TScenario> {};

TEST_P(HelpAndBarsScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, HelpAndBarsScenario, testing::ValuesIn(HelpAndBarsScenarios), ScenarioName);

}  // namespace
