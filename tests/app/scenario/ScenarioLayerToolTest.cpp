// Scenarios of the Layer Properties tool docked in the first start's
// document window, by clicks and keys: a transformation added through the
// Mapping page's Add... button changes the document and the picture, its
// key Ctrl+Alt+A opens the same browser; the Location page is reached
// by its tab and a deep centre shows its exponent.
//
// The tool's places are those of the first start's layout at 1920x1080,
// from the document window's right edge and top (as in ScenarioTest.cpp):
// its tab strip shows all five tabs, Formula in front. On a 1280x720 screen
// the tool starts rolled up at the top of the dock bar; its caption's
// button opens it, with the Formula page in front and all five tabs.

#include <gtest/gtest.h>

#include <regex>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// A point of the tool, Right pixels left of W's right edge and Down below
// its top.
std::pair<int, int> ToolPoint(const TScenarioWindow& W, int Right, int Down) {
  return {W.Frame.X + W.Frame.W - Right, W.Frame.Y + Down};
}

constexpr int TabRow = 99;
constexpr int LocationTab = 324;
constexpr int MappingTab = 248;
constexpr int FormulaTab = 174;

// The tool's area under its tab strip.
TScenarioRect PageArea(const TScenarioWindow& W) { return {W.Frame.X + W.Frame.W - 236, W.Frame.Y + 112, 232, 200}; }

// Clicks at P and waits until Area shows something else.
void ClickAndWaitForChange(TScenarioUser& U, std::pair<int, int> P, const TScenarioRect& Area, const std::string& What) {
  const TScenarioImage Before = U.Screen().Shot(Area);
  U.Screen().Click(P.first, P.second);
  U.Require(U.Screen().WaitForPixels(Area, [&](const TScenarioImage& Now) { return Now.Pixels != Before.Pixels; }),
            What + " changes nothing in the tool");
}

// Changed: Quit asks; the rightmost button (Don't Save) lets it go.
// The browser's icon view: the Nth icon of its first row (0 first), in
// screen coordinates.
std::pair<int, int> BrowserIcon(const TScenarioWindow& Browser, int N) {
  return {Browser.Frame.X + 281 + 145 * N, Browser.Frame.Y + 85};
}

const TScenario LayerToolScenarios[] = {
    {"ATransformationAddedOnTheMappingPageChangesThePicture",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const TScenarioImage Before = U.ExpectPictureAsParameters(W, "the first picture");
       // The transformations are those a new user has: the standard ones
       // that the first start put into the formula folder.
       TScenarioScreen& S = U.Screen();
       const auto [TabX, TabY] = ToolPoint(W, MappingTab, TabRow);
       ClickAndWaitForChange(U, {TabX, TabY}, PageArea(W), "a click on the Mapping tab");
       // Add...: the button at the top of the list's button column.
       const std::set<unsigned long> Shown = U.ShownWindows();
       const auto [AddX, AddY] = ToolPoint(W, 17, 132);
       S.Click(AddX, AddY);
       const TScenarioWindow Browser = U.NewWindow(Shown, "after a click on the Mapping page's Add...");
       U.Require(std::regex_search(Browser.Title, std::regex("Transformation")),
                 "Add... opened \"" + Browser.Title + "\", not the transformation browser");
       // The library's folder first, then the file: its entries, in order.
       const TScenarioImage Files = S.WaitUntilSettled(Browser.Frame, std::chrono::milliseconds(300));
       S.DoubleClick(BrowserIcon(Browser, 1).first, BrowserIcon(Browser, 1).second);
       U.Require(S.WaitForPixels(Browser.Frame, [&](const TScenarioImage& Now) { return Now.Pixels != Files.Pixels; }),
                 "a double click on Standard.kxf shows nothing else");
       S.WaitUntilSettled(Browser.Frame, std::chrono::milliseconds(300));
       // "Inversion", the first entry, opened.
       S.DoubleClick(BrowserIcon(Browser, 0).first, BrowserIcon(Browser, 0).second);
       U.Require(U.WaitWindowGone(Browser.Id), "the browser stays after a double click on an entry");

       // Its key opens the same browser; Escape cancels it.
       const std::set<unsigned long> Again = U.ShownWindows();
       S.Key("a", {"ctrl", "alt"});
       const TScenarioWindow Second = U.NewWindow(Again, "after Ctrl+Alt+A on the Mapping page");
       U.Require(std::regex_search(Second.Title, std::regex("Transformation")),
                 "Ctrl+Alt+A opened \"" + Second.Title + "\", not the transformation browser");
       S.Key("Escape");
       U.Require(U.WaitWindowGone(Second.Id), "the browser stays after Escape");

       // The Formula tab takes the focus from the page's fields, so that
       // Ctrl+C is the document's Edit > Copy.
       ClickAndWaitForChange(U, ToolPoint(W, FormulaTab, TabRow), PageArea(W), "a click on the Formula tab");
       const std::string Parameters = U.CopiedParameters(W);
       U.Require(std::regex_search(Parameters, std::regex("transform:[\\s\\S]*filename=\"?Standard\\.kxf\"?[\\s\\S]*"
                                                          "entry=\"?Inversion\\b")),
                 "the copied parameters name no transformation Inversion of Standard.kxf:\n" + Parameters);
       U.Require(std::regex_search(Parameters, std::regex("transforms=1\\b")),
                 "the document holds other than one transformation (the cancelled browser added one?):\n" +
                     Parameters);
       const TScenarioImage After = U.Render(Parameters);
       U.Require(After.Pixels != Before.Pixels, "the inversion renders as the picture before it");
       U.ExpectShown(W, After, "the picture with the inversion");
       QuitWithoutSaving(U);
     }},
    {"TheLocationPageIsReachedAndADeepCentreShowsItsExponent",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       U.ExpectPictureAsParameters(W, "the first picture");
       TScenarioScreen& S = U.Screen();
       // The Location tab is in sight beside the others.
       ClickAndWaitForChange(U, ToolPoint(W, LocationTab, TabRow), PageArea(W), "a click on the Location tab");
       // Center X, the page's first field: a deep centre typed over its
       // text, confirmed with Return.
       const TScenarioRect Field{W.Frame.X + W.Frame.W - 125, W.Frame.Y + 123, 119, 35};
       // The page has been laid out and painted when it holds still.
       S.WaitUntilSettled(PageArea(W), std::chrono::milliseconds(300));
       S.Click(Field.X + Field.W / 2, Field.Y + Field.H / 2);
       U.Require(WaitForFocusIn(U, Field), "Center X does not take the focus");
       S.Key("End");
       S.Key("Home", {"shift"});
       S.Type("4.6848712345678901234567e-301\n");
       // The focus goes to Center Y, the field below.
       const TScenarioImage Focused = S.Shot(Field);
       S.Click(Field.X + Field.W / 3, Field.Y + Field.H + 10);
       U.Require(S.WaitForPixels(Field, [&](const TScenarioImage& Now) { return Now.Pixels != Focused.Pixels; }),
                 "Center X looks the same after the focus left it");
       // The whole text shows: its ink ends short of the field's right
       // padding (a cut text runs into it).
       const TScenarioImage Shown = S.WaitUntilSettled(Field, std::chrono::milliseconds(200));
       const uint32_t Background = Shown.At(Shown.W - 4, Shown.H / 2);
       int Last = -1;
       for (int X = 4; X < Shown.W - 2; ++X)
         for (int Y = 6; Y < Shown.H - 6; ++Y) {
           const uint32_t P = Shown.At(X, Y);
           const int Dark = 255 - std::min({int(P >> 16) & 255, int(P >> 8) & 255, int(P) & 255});
           if (P != Background && Dark > 96) Last = std::max(Last, X);
         }
       U.Require(Last > Shown.W / 2, "Center X shows hardly any text");
       U.Require(Last < Shown.W - 12, "the text of Center X runs to the field's edge (its exponent is cut off)");
       // The document holds the whole centre (the Mapping tab takes the
       // focus from the fields first).
       ClickAndWaitForChange(U, ToolPoint(W, MappingTab, TabRow), PageArea(W), "a click on the Mapping tab");
       const std::string Parameters = U.CopiedParameters(W);
       U.Require(std::regex_search(Parameters, std::regex("center=4\\.6848712345678901234567e-301/")),
                 "the copied parameters do not hold the typed centre:\n" + Parameters);
       QuitWithoutSaving(U);
     }},
};

class LayerToolScenario : public testing::TestWithParam<TScenario> {};

TEST_P(LayerToolScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, LayerToolScenario, testing::ValuesIn(LayerToolScenarios), ScenarioName);

// The rows meant for a small screen (the test entry of that screen runs
// them by their names); on another screen they are skipped.
const TScenario SmallScreenLayerToolScenarios[] = {
    {"AddOnTheMappingPageOpensTheBrowserAt1280x720",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       U.ExpectPictureAsParameters(W, "the first picture");
       // The tool's caption button opens it: its pages come below. The
       // button (16 pixels) is clicked near its middle: the dock bar's width
       // follows the widest tool's tabs in the theme's font.
       const TScenarioRect Tool{W.Frame.X + W.Frame.W - 236, W.Frame.Y + 80, 232, 200};
       ClickAndWaitForChange(U, ToolPoint(W, 362, 71), Tool, "a click on the Layer Properties caption's button");
       U.Screen().WaitUntilSettled(Tool, std::chrono::milliseconds(300));
       // Every tab is in sight: the first, then the second.
       ClickAndWaitForChange(U, ToolPoint(W, LocationTab, 102), Tool, "a click on the Location tab");
       U.Screen().WaitUntilSettled(Tool, std::chrono::milliseconds(300));
       ClickAndWaitForChange(U, ToolPoint(W, MappingTab, 102), Tool, "a click on the Mapping tab");
       U.Screen().WaitUntilSettled(Tool, std::chrono::milliseconds(300));
       // Add...: the button at the top of the list's button column.
       const std::set<unsigned long> Shown = U.ShownWindows();
       const auto [AddX, AddY] = ToolPoint(W, 16, 138);
       U.Screen().Click(AddX, AddY);
       const TScenarioWindow Browser = U.NewWindow(Shown, "after a click on the Mapping page's Add...");
       U.Require(std::regex_search(Browser.Title, std::regex("Transformation")),
                 "Add... opened \"" + Browser.Title + "\", not the transformation browser");
       U.Screen().Key("Escape");
       U.Require(U.WaitWindowGone(Browser.Id), "the browser stays after Escape");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
};

class SmallScreenLayerToolScenario : public testing::TestWithParam<TScenario> {};

TEST_P(SmallScreenLayerToolScenario, Runs) {
  {
    TScenarioScreen Screen;
    ASSERT_TRUE(Screen.Open()) << "no display";
    if (Screen.Width() != 1280 || Screen.Height() != 720)
      GTEST_SKIP() << "meant for a 1280 x 720 screen (KX_GUI_SCREEN=1280x720x24)";
  }
  RunScenario(GetParam().Name, GetParam().Run);
}

INSTANTIATE_TEST_SUITE_P(Program, SmallScreenLayerToolScenario, testing::ValuesIn(SmallScreenLayerToolScenarios),
                         ScenarioName);

}  // namespace
