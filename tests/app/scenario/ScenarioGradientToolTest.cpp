// Scenarios of the Gradient tool window as a user meets it: opened from the
// Fractal menu beside the default document, every row of its value inputs
// shows inside the window, and a node of a curve dragged with the mouse
// changes the document's picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

// A value input as the screen shows it: a white box between border lines.
struct TGradientScenarioBox {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;  // the white inside, inclusive
};

constexpr uint32_t GradientScenarioWhite = 0xFFFFFF;

bool GradientScenarioLineDark(const TScenarioImage& Shot, int Y, int X0, int X1) {
  if (Y < 0 || Y >= Shot.H) return false;
  for (int X = X0; X <= X1; ++X)
    if (Shot.At(X, Y) == GradientScenarioWhite) return false;
  return true;
}

// The white boxes of input size (24 to 70 wide, 20 to 40 high) that Shot
// shows whole: each white row of a box lies between border lines above and
// below it that cross its whole width (the text inside breaks no border
// line, and a box cut by the window's edge has no border below).
std::vector<TGradientScenarioBox> GradientScenarioInputBoxes(const TScenarioImage& Shot) {
  struct TRun {
    int X0, X1, Y;
  };
  std::vector<TRun> Tops, Bottoms;
  for (int Y = 1; Y + 1 < Shot.H; ++Y)
    for (int X = 0; X < Shot.W;) {
      if (Shot.At(X, Y) != GradientScenarioWhite) {
        ++X;
        continue;
      }
      int End = X;
      while (End + 1 < Shot.W && Shot.At(End + 1, Y) == GradientScenarioWhite) ++End;
      if (End - X + 1 >= 24 && End - X + 1 <= 70 && X > 0 && End + 1 < Shot.W) {
        // Rounded corners: the border lines are looked at inside them.
        if (GradientScenarioLineDark(Shot, Y - 1, X + 3, End - 3)) Tops.push_back({X, End, Y});
        if (GradientScenarioLineDark(Shot, Y + 1, X + 3, End - 3)) Bottoms.push_back({X, End, Y});
      }
      X = End + 1;
    }
  std::vector<TGradientScenarioBox> Boxes;
  for (const TRun& Top : Tops) {
    // The nearest bottom below of the same columns (a corner's rounding may
    // shift a run's ends by a few pixels).
    const TRun* Found = nullptr;
    for (const TRun& Bottom : Bottoms)
      if (Bottom.Y > Top.Y && std::abs(Bottom.X0 - Top.X0) <= 3 && std::abs(Bottom.X1 - Top.X1) <= 3 &&
          (Found == nullptr || Bottom.Y < Found->Y))
        Found = &Bottom;
    if (Found == nullptr) continue;
    const int Height = Found->Y - Top.Y + 1;
    if (Height >= 20 && Height <= 40) Boxes.push_back({Top.X0, Top.Y, Top.X1, Found->Y});
  }
  return Boxes;
}

// The rows of boxes: boxes whose tops lie within 3 pixels of each other.
std::vector<std::vector<TGradientScenarioBox>> GradientScenarioRows(std::vector<TGradientScenarioBox> Boxes) {
  std::sort(Boxes.begin(), Boxes.end(), [](const auto& A, const auto& B) { return A.Top < B.Top; });
  std::vector<std::vector<TGradientScenarioBox>> Rows;
  for (const TGradientScenarioBox& Box : Boxes) {
    if (Rows.empty() || Box.Top - Rows.back().front().Top > 3) Rows.emplace_back();
    Rows.back().push_back(Box);
  }
  return Rows;
}

// A node of the red curve: a 5-pixel square of pure red with a black
// outline; the one nearest the middle of Shot's width (the ends of a curve
// hold the wrapped nodes).
std::optional<std::pair<int, int>> GradientScenarioRedNode(const TScenarioImage& Shot) {
  std::optional<std::pair<int, int>> Best;
  for (int Y = 0; Y + 3 < Shot.H; ++Y)
    for (int X = 1; X + 5 < Shot.W; ++X) {
      bool Red = true;
      for (int DY = 0; DY < 4 && Red; ++DY)
        for (int DX = 0; DX < 5 && Red; ++DX) Red = Shot.At(X + DX, Y + DY) == 0xFF0000;
      if (!Red || Shot.At(X - 1, Y + 1) != 0 || Shot.At(X + 5, Y + 1) != 0) continue;
      const std::pair<int, int> Centre{X + 2, Y + 2};
      if (!Best || std::abs(Centre.first - Shot.W / 2) < std::abs(Best->first - Shot.W / 2)) Best = Centre;
    }
  return Best;
}

// The part of Rect on the screen.
TScenarioRect GradientScenarioOnScreen(const TScenarioRect& Rect, TScenarioScreen& Screen) {
  const int Left = std::max(0, Rect.X), Top = std::max(0, Rect.Y);
  const int Right = std::min(Screen.Width(), Rect.X + Rect.W), Bottom = std::min(Screen.Height(), Rect.Y + Rect.H);
  return {Left, Top, std::max(0, Right - Left), std::max(0, Bottom - Top)};
}

const TScenario GradientScenarios[] = {
    {"TheGradientToolShowsEveryInputRowAndANodeDragChangesThePicture",
     [](TScenarioUser& U) {
       TScenarioWindow W = FirstStart(U);
       // Fractal > Gradient, the Fractal menu's first item.
       U.Menu({"Right", "Right", "Right", "Right", "Down", "Return"});
       TScenarioWindow G = U.Window("Gradient - Fractal1.*");
       // The two windows side by side, as a user puts them, so that the
       // tool covers nothing of the picture (away from the screen's edge:
       // where the program first puts the tool is not this scenario's).
       U.Require(U.Screen().Move(G, 40, 200), "the Gradient window could not be moved");
       U.Require(U.Screen().Move(W, 40 + G.Frame.W + 16, W.Frame.Y), "the document window could not be moved");
       W = U.Window("Fractal1");
       G = U.Window("Gradient - Fractal1.*");
       const TScenarioImage Before = U.ExpectPictureAsParameters(W, "the first picture");
       const TScenarioRect PictureArea = U.PictureRect(W, Before);

       // Every row of value inputs (rotation, position, opacity; red,
       // green, blue; hue, saturation, luminance) whole inside the window.
       const TScenarioRect Area = GradientScenarioOnScreen(G.Frame, U.Screen());
       const TScenarioImage Shot = U.Screen().WaitUntilSettled(Area, std::chrono::milliseconds(300));
       U.Require(!Shot.Empty(), "the Gradient window does not settle");
       const std::vector<std::vector<TGradientScenarioBox>> Rows =
           GradientScenarioRows(GradientScenarioInputBoxes(Shot));
       std::string Found;
       for (const auto& Row : Rows)
         Found += " " + std::to_string(Row.size()) + " at " + std::to_string(Row.front().Top);
       U.Require(Rows.size() == 3 && std::all_of(Rows.begin(), Rows.end(), [](const auto& Row) { return Row.size() == 3; }),
                 "the Gradient window shows no three whole rows of three value inputs (rows:" + Found + ")");
       U.Require(Area.X == G.Frame.X && Area.W == G.Frame.W && Area.Y == G.Frame.Y && Area.H == G.Frame.H,
                 "the Gradient window lies partly off the screen");

       // A node of the red curve dragged to the right: the gradient, and
       // with it the picture, changes.
       const std::optional<std::pair<int, int>> Node = GradientScenarioRedNode(Shot);
       U.Require(Node.has_value(), "the red curve shows no node");
       const int X = Area.X + Node->first, Y = Area.Y + Node->second;
       U.Screen().Drag(X, Y, X + 60, Y);
       U.Require(U.Screen().WaitForPixels(PictureArea, [&](const TScenarioImage& Now) {
                   return !ScenarioImagesNear(Now, Before, 8);
                 }),
                 "the picture does not change after a node of the gradient was dragged");
       U.ExpectPictureAsParameters(W, "the picture after the node was dragged");
       QuitWithoutSaving(U);
     }},
};

class ScenarioGradientToolTest : public testing::TestWithParam<TScenario> {};

TEST_P(ScenarioGradientToolTest, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(GradientTool, ScenarioGradientToolTest, testing::ValuesIn(GradientScenarios), ScenarioName);

}  // namespace
