// Scenarios of the browser as the user meets it: a Fractint parameter file
// in the home folder opened with File > Open shows its entries as pictures
// in the browser's default (icon) view, and a double click on one opens it
// into the fractal window; the Layer Properties tool's formula button opens
// the formula browser at the layer's formula file with its entries, and a
// double click on another entry changes the layer's formula.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// Three small Fractint parameter sets; the import reads them into layers
// of the shipped Fractint.kxm formulas (the third with biomorphs, which
// escape at 100 when the entry gives no bailout).
const char* const FractintParameters =
    "first {\n"
    "  reset=2004 type=mandel center-mag=-0.5/0/1 maxiter=40\n"
    "}\n"
    "second {\n"
    "  reset=2004 type=julia params=-0.8/0.156 center-mag=0/0/1 maxiter=80\n"
    "}\n"
    "third { ; a comment\n"
    "  reset=2004 type=mandel center-mag=-0.75/0.1/8 maxiter=100 biomorph=1\n"
    "}\n";

// A pixel of the imported gradient's dark blue, which fills most of each
// entry's picture (nothing else of the window is that colour).
bool DeepBlue(uint32_t P) {
  const int R = int(P >> 16) & 255, G = int(P >> 8) & 255, B = int(P) & 255;
  return R < 60 && G < 60 && B > 110 && B - R > 80;
}

// The middles of the pictures in the first row of a browser's icon view,
// left to right, in screen coordinates: the topmost rows of dark blue
// right of the tree, cut into pictures at the gaps between them.
std::vector<std::pair<int, int>> FirstRowPictures(const TScenarioImage& Shot, const TScenarioRect& Frame) {
  const int Left = Shot.W / 5, Bottom = Shot.H * 6 / 10;
  int Top = -1;
  for (int Y = 0; Y < Bottom && Top < 0; ++Y) {
    int Blue = 0;
    for (int X = Left; X < Shot.W; ++X) Blue += DeepBlue(Shot.At(X, Y)) ? 1 : 0;
    if (Blue >= 40) Top = Y;
  }
  std::vector<std::pair<int, int>> Middles;
  if (Top < 0) return Middles;
  constexpr int Band = 30, Gap = 8, Width = 40;
  std::vector<bool> Column(size_t(Shot.W), false);
  for (int X = Left; X < Shot.W; ++X)
    for (int Y = Top; Y < std::min(Top + Band, Shot.H) && !Column[size_t(X)]; ++Y)
      Column[size_t(X)] = DeepBlue(Shot.At(X, Y));
  // Runs of blue columns, joined over gaps narrower than Gap (the white
  // parts of a picture).
  int Start = -1, End = -1;
  const auto Close = [&] {
    if (Start >= 0 && End - Start + 1 >= Width) Middles.emplace_back(Frame.X + (Start + End) / 2, Frame.Y + Top + Band);
    Start = -1;
  };
  for (int X = Left; X < Shot.W; ++X) {
    if (!Column[size_t(X)]) continue;
    if (Start >= 0 && X - End > Gap) Close();
    if (Start < 0) Start = X;
    End = X;
  }
  Close();
  return Middles;
}

// Waits until the browser W shows at least Count pictures in the first row
// of its list, and answers their middles.
std::vector<std::pair<int, int>> WaitForPictures(TScenarioUser& U, const TScenarioWindow& W, size_t Count,
                                                 const std::string& What) {
  std::vector<std::pair<int, int>> Middles;
  U.Require(U.Screen().WaitForPixels(W.Frame,
                                     [&](const TScenarioImage& Shot) {
                                       Middles = FirstRowPictures(Shot, W.Frame);
                                       return Middles.size() >= Count;
                                     }),
            What + ": the browser's icon view shows " + std::to_string(Middles.size()) + " of " +
                std::to_string(Count) + " entries as pictures");
  return Middles;
}

// File > Open of the file in the fractal window W: the browser opens at
// the file, its node selected (the window's title names it).
TScenarioWindow OpenInBrowser(TScenarioUser& U, const TScenarioWindow& W, const fs::path& File) {
  OpenTypedPath(U, W, File);
  return U.Window("Browsing - " + File.filename().string());
}

// The entry of the first formula section of copied parameters.
std::string FormulaEntry(const std::string& Parameters) {
  std::smatch Match;
  if (!std::regex_search(Parameters, Match, std::regex("formula:[\\s\\S]*?entry=\"([^\"]*)\""))) return "";
  return Match[1].str();
}

// A double click on the entry's picture, then the fractal window titled
// Entry (the start's untitled window takes it).
TScenarioWindow OpenEntry(TScenarioUser& U, const TScenarioWindow& Browser, const std::pair<int, int>& Picture,
                          const std::string& Entry) {
  U.Screen().Activate(Browser);
  U.Screen().DoubleClick(Picture.first, Picture.second);
  return U.Window("^" + Entry + "$");
}

// The first start, and Mine.par (the Fractint entries) opened by File >
// Open in the browser: the browser and its first row's three pictures.
struct TMineParBrowser {
  TScenarioWindow Browser;
  std::vector<std::pair<int, int>> Pictures;
};
TMineParBrowser OpenMineParInBrowser(TScenarioUser& U) {
  const TScenarioWindow W = FirstStart(U);
  const fs::path File = U.Home() / "Mine.par";
  std::ofstream(File, std::ios::binary) << FractintParameters;
  TMineParBrowser Open{OpenInBrowser(U, W, File), {}};
  Open.Pictures = WaitForPictures(U, Open.Browser, 3, "File > Open of Mine.par");
  return Open;
}

const TScenario BrowserScenarios[] = {
    {"AFractintFileOpenedWithFileOpenShowsItsEntriesAndOneOpensByDoubleClick",
     [](TScenarioUser& U) {
       const auto [Browser, Pictures] = OpenMineParInBrowser(U);
       U.Require(Pictures.size() == 3, "the browser shows " + std::to_string(Pictures.size()) +
                                           " pictures in its first row for the file's three entries");
       const TScenarioWindow Opened = OpenEntry(U, Browser, Pictures[2], "third");
       const std::string Parameters = U.CopiedParameters(Opened);
       std::smatch Bailout;
       const bool Found =
           std::regex_search(Parameters, Bailout, std::regex("formula:[^:]*?p_bailout=([0-9.eE+-]+)"));
       U.Require(Found && Bailout[1].str() == "100",
                 "the biomorph entry's formula escapes at " + (Found ? Bailout[1].str() : std::string("?")) +
                     ", not at the bailout of biomorphs (100)");
       const TScenarioImage Expected = U.Render(Parameters);
       U.Require(Expected.ColorCount(16) >= 16, "the biomorph entry's picture is nearly one colour");
       U.ExpectShown(Opened, Expected, "the entry opened from the browser");
     }},
    {"TheLayerToolsFormulaButtonListsTheFormulaFileAndAnotherEntryChangesTheFormula",
     [](TScenarioUser& U) {
       const auto [Browser, Pictures] = OpenMineParInBrowser(U);
       const TScenarioWindow Fractal = OpenEntry(U, Browser, Pictures[0], "first");
       // One copy: a second of the same text would leave the clipboard as
       // it was.
       const std::string Opened = U.CopiedParameters(Fractal);
       const TScenarioRect Picture = U.PictureRect(Fractal, U.Render(Opened));
       const TScenarioImage Shown = U.Screen().Shot(Picture);
       const std::string Before = FormulaEntry(Opened);
       U.Require(Before == "mandel", "the imported layer's formula is \"" + Before + "\", not Fractint's mandel");

       // The formula button: the first of the column of buttons at the
       // right edge of the Layer Properties tool, docked at the top right
       // of the fractal window, beside the formula's name.
       U.Screen().Activate(Fractal);
       U.Screen().Click(Fractal.Frame.X + Fractal.Frame.W - 16, Fractal.Frame.Y + 132);
       const TScenarioWindow Formulas = U.Window("Select Formula.*");
       const std::vector<std::pair<int, int>> Entries =
           WaitForPictures(U, Formulas, 3, "the formula browser of the layer's Fractint.kxm");
       U.Screen().DoubleClick(Entries[1].first, Entries[1].second);
       U.Require(U.WaitWindowGone(Formulas.Id), "the formula browser stays after a double click on an entry");

       U.Require(U.Screen().WaitForPixels(Picture, [&](const TScenarioImage& Now) { return Now.Pixels != Shown.Pixels; }),
                 "the picture stays as it was after another formula was chosen");
       // The keyboard comes back to the window some time after the modal
       // browser went: Edit > Copy waits for it.
       U.Screen().Activate(Fractal);
       U.Require(U.Screen().WaitForFocus(Fractal), "the fractal window does not get the keyboard back");
       const std::string Changed = U.CopiedParameters(Fractal);
       const std::string After = FormulaEntry(Changed);
       U.Require(After != Before, "the layer's formula stays \"" + Before +
                                      "\" after another entry was chosen in the formula browser");
       const std::string Shipped =
           app_test::ReadTextFile(ScenarioApplicationFolder() / "Formulas" / "Fractint.kxm");
       U.Require(Shipped.find("\n" + After + " {") != std::string::npos,
                 "the layer's formula \"" + After + "\" is no entry of Fractint.kxm");
       U.ExpectShown(Fractal, U.Render(Changed), "the layer with the chosen formula");
     }},
};

class BrowserScenario : public testing::TestWithParam<TScenario> {};

TEST_P(BrowserScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, BrowserScenario, testing::ValuesIn(BrowserScenarios), ScenarioName);

}  // namespace
