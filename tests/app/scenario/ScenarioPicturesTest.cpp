// Scenarios of the pictures a user meets on the program's buttons: the tool
// bar of a document window shows a picture on every button, and no two
// buttons look alike, so a user can tell the commands apart by sight.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

// Whether two colours differ clearly in some channel.
bool ColoursDiffer(uint32_t A, uint32_t B) {
  for (int Shift : {0, 8, 16})
    if (std::abs(int((A >> Shift) & 0xFF) - int((B >> Shift) & 0xFF)) > 32) return true;
  return false;
}

// The most common colour of Image (the ground of a strip or a button).
uint32_t GroundColour(const TScenarioImage& Image) {
  std::map<uint32_t, int> Counts;
  for (uint32_t P : Image.Pixels) ++Counts[P & 0xFFFFFF];
  return std::max_element(Counts.begin(), Counts.end(), [](auto& A, auto& B) { return A.second < B.second; })->first;
}

// The single buttons of a tool bar's strip: runs of columns that hold
// something besides the strip's ground, as wide as one button (a group of
// buttons that touch each other makes a wider run and is left out).
std::vector<TScenarioImage> ToolBarButtons(const TScenarioImage& Strip) {
  const uint32_t Ground = GroundColour(Strip);
  std::vector<bool> Used(size_t(Strip.W), false);
  for (int X = 0; X < Strip.W; ++X)
    for (int Y = 0; Y < Strip.H && !Used[size_t(X)]; ++Y) Used[size_t(X)] = ColoursDiffer(Strip.At(X, Y), Ground);
  std::vector<TScenarioImage> Buttons;
  for (int X = 0; X < Strip.W;) {
    if (!Used[size_t(X)]) {
      ++X;
      continue;
    }
    int End = X;
    while (End < Strip.W && Used[size_t(End)]) ++End;
    if (End - X >= 24 && End - X <= 48) Buttons.push_back(Strip.Crop(X, 0, End - X, Strip.H));
    X = End;
  }
  return Buttons;
}

// How many pixels inside the button's frame differ from its face: its
// picture.
int PicturePixels(const TScenarioImage& Button) {
  const TScenarioImage Inside = Button.Crop(4, 4, Button.W - 8, Button.H - 8);
  const uint32_t Face = GroundColour(Inside);
  return int(std::count_if(Inside.Pixels.begin(), Inside.Pixels.end(),
                           [Face](uint32_t P) { return ColoursDiffer(P, Face); }));
}

int DifferentPixels(const TScenarioImage& A, const TScenarioImage& B) {
  if (A.W != B.W || A.H != B.H) return A.W * A.H;
  int Count = 0;
  for (size_t I = 0; I < A.Pixels.size(); ++I) Count += ColoursDiffer(A.Pixels[I], B.Pixels[I]) ? 1 : 0;
  return Count;
}

const TScenario PictureScenarios[] = {
    {"TheDocumentWindowsToolBarShowsADifferentPictureOnEveryButton",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       // The tool bar's row of buttons, above their captions.
       const TScenarioRect Strip{W.Frame.X, W.Frame.Y, std::min(W.Frame.W, 1000), 40};
       std::string Found = "no tool bar buttons";
       const bool Shown = U.Screen().WaitForPixels(Strip, [&](const TScenarioImage& Image) {
         const std::vector<TScenarioImage> Buttons = ToolBarButtons(Image);
         if (Buttons.size() < 8) {
           Found = std::to_string(Buttons.size()) + " tool bar buttons";
           return false;
         }
         for (size_t I = 0; I < Buttons.size(); ++I) {
           if (PicturePixels(Buttons[I]) < 20) {
             Found = "button " + std::to_string(I + 1) + " shows no picture";
             return false;
           }
           for (size_t J = 0; J < I; ++J)
             if (DifferentPixels(Buttons[I], Buttons[J]) < 20) {
               Found = "buttons " + std::to_string(J + 1) + " and " + std::to_string(I + 1) + " look alike";
               return false;
             }
         }
         return true;
       });
       U.Require(Shown, "the tool bar's buttons each show a picture of their own (" + Found + ")");
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
};

class PictureScenario : public testing::TestWithParam<TScenario> {};

TEST_P(PictureScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, PictureScenario, testing::ValuesIn(PictureScenarios),
                         ScenarioName);

}  // namespace
