// Scenarios of the Fractal tool as the default layout docks it beside the
// first document: its Layers page worked by real clicks and drags (the
// layer buttons under the list, the list's eye buttons, its menu, its rows
// dragged to reorder them, the opacity bar above it), each change read back from the document's copied
// parameters, and the picture the window shows at the end as the engine
// draws those parameters.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

// One layer as the parameters give it, in their order.
struct TToolLayer {
  std::string Caption;
  int Opacity = 0;
  bool Visible = true;
};

std::vector<TToolLayer> ToolLayers(const std::string& Parameters) {
  std::vector<TToolLayer> Layers;
  const std::regex Keys("layer:\\s*caption=\"([^\"]*)\"\\s+opacity=(-?[0-9]+)(\\s+visible=no)?");
  for (std::sregex_iterator It(Parameters.begin(), Parameters.end(), Keys), End; It != End; ++It)
    Layers.push_back({(*It)[1].str(), std::stoi((*It)[2].str()), !(*It)[3].matched});
  return Layers;
}

std::string ToolCaptions(const std::vector<TToolLayer>& Layers) {
  std::string Text;
  for (const TToolLayer& L : Layers) Text += (Text.empty() ? "" : ", ") + L.Caption;
  return Text;
}

// Where the Layers page's parts show on the screen, found from the list's
// selected row (the selection's colour over the text column) and the list's
// bottom frame below it.
struct TLayersPage {
  int GutterLeft = 0;  // the list's first column inside its frame
  int TextLeft = 0, TextRight = 0;
  int RowTop = 0, RowHeight = 0;  // the first row
  int ListBottom = 0;             // the frame's bottom line
  int ButtonY = 0;                // the layer buttons' middle
};

constexpr uint32_t ToolSelection = 0x3584E4;  // the theme's selected row

bool ToolDark(uint32_t P) { return ((P >> 16) & 0xFF) < 230 && ((P >> 8) & 0xFF) < 230 && (P & 0xFF) < 230; }

TLayersPage FindLayersPageIn(const TScenarioImage& Shot, const TScenarioRect& Dock);

// The page in W's dock (within its right-hand 480 pixels: the dock is as
// wide as its widest tab strip needs); nothing found: RowHeight 0.
TLayersPage FindLayersPage(TScenarioUser& U, const TScenarioWindow& W) {
  const TScenarioRect Dock{W.Frame.X + W.Frame.W - 480, W.Frame.Y, 480, W.Frame.H};
  // After the dock's last relayout (the tool panels take their widths
  // after the first picture shows); on a slow machine the window may not
  // have drawn its dock when the picture's parameters could be copied, so
  // the dock is looked at again until the list shows.
  const auto End = TScenarioClock::now() + ScenarioTimeout;
  for (;;) {
    const TLayersPage Page = FindLayersPageIn(U.Screen().WaitUntilSettled(Dock, std::chrono::milliseconds(500)), Dock);
    if ((Page.RowHeight > 10 && Page.ListBottom > Page.RowTop) || TScenarioClock::now() >= End) return Page;
  }
}

TLayersPage FindLayersPageIn(const TScenarioImage& Shot, const TScenarioRect& Dock) {
  TLayersPage Page;
  // The first row: the top line holding a run of the selection's colour
  // wider than any tab's mark.
  for (int Y = 0; Y < Shot.H && Page.RowHeight == 0; ++Y) {
    int Run = 0;
    for (int X = 0; X < Shot.W; ++X) {
      Run = Shot.At(X, Y) == ToolSelection ? Run + 1 : 0;
      if (Run < 130) continue;
      int Left = X - Run + 1, Right = X;
      while (Right + 1 < Shot.W && Shot.At(Right + 1, Y) == ToolSelection) ++Right;
      int Bottom = Y;
      while (Bottom + 1 < Shot.H && Shot.At(Right - 2, Bottom + 1) == ToolSelection) ++Bottom;
      // The selected row's frame may reach over the gutter too: then its
      // middle line is not the selection's colour at its left, and the text
      // column starts past the gutter.
      const bool OverGutter = Shot.At(Left + 2, (Y + Bottom) / 2) != ToolSelection;
      Page.TextLeft = Dock.X + Left + (OverGutter ? 65 : 0);
      Page.TextRight = Dock.X + Right;
      Page.RowTop = Dock.Y + Y;
      Page.RowHeight = Bottom - Y + 2;  // with the separator under it
      // The bottom frame: a line of one dark colour below the rows (a
      // dotted separator alternates), looked for in the middle of the rows,
      // away from the list's side frame and its scroll bar.
      const int FX = (Left + Right) / 2;
      const auto FrameLine = [&](int FY) {
        if (Shot.At(FX, FY) == ToolSelection) return false;  // the selected row's frame
        for (int I = 0; I < 6; ++I)
          if (!ToolDark(Shot.At(FX + I, FY)) || Shot.At(FX + I, FY) != Shot.At(FX, FY)) return false;
        return true;
      };
      for (int FY = Bottom + 2; FY < Shot.H; ++FY)
        if (FrameLine(FY)) {
          Page.ListBottom = Dock.Y + FY;
          break;
        }
      break;
    }
  }
  // The gutter is 65 pixels wide; the buttons stand 4 pixels under the
  // list, 24 high.
  Page.GutterLeft = Page.TextLeft - 65;
  Page.ButtonY = Page.ListBottom + 5 + 12;
  return Page;
}

// The pointer moved over the picture, a place without tips, until no
// pop-up but those of Resting (the screen's own before any tip) shows: a
// hand leaving a control hides its tooltip before it reaches the next one.
void ToolRest(TScenarioUser& U, const TScenarioWindow& W, const std::vector<unsigned long>& Resting) {
  U.Screen().MoveTo(W.Frame.X + 40, W.Frame.Y + W.Frame.H / 2);
  U.WaitUntil(
      [&] {
        for (unsigned long P : U.Screen().Popups())
          if (std::find(Resting.begin(), Resting.end(), P) == Resting.end()) return false;
        return true;
      },
      "a tooltip stays after the pointer left");
}

// A click from rest, so that no tooltip of the control passed last lies
// under it.
void ToolClick(TScenarioUser& U, const TScenarioWindow& W, const std::vector<unsigned long>& Resting, int X, int Y) {
  ToolRest(U, W, Resting);
  U.Screen().Click(X, Y);
}

// The layers of the parameters copied after a change (the program takes
// the click before the copy's keys, and the copy waits for new text), which
// Accept must take.
std::vector<TToolLayer> ChangedLayers(TScenarioUser& U, const TScenarioWindow& W,
                                      const std::function<bool(const std::vector<TToolLayer>&)>& Accept,
                                      const std::string& What, std::string* Copied = nullptr) {
  const std::string Text = U.CopiedParameters(W);
  if (Copied != nullptr) *Copied = Text;
  const std::vector<TToolLayer> Layers = ToolLayers(Text);
  if (!Accept(Layers)) U.Stop(What + ": the document's layers are " + ToolCaptions(Layers));
  return Layers;
}

const TScenario FractalToolScenarios[] = {
    {"FractalToolLayersByClicks",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       std::vector<TToolLayer> Layers = ToolLayers(U.CopiedParameters(W));
       U.Require(Layers.size() == 1, "the first document has not one layer: " + ToolCaptions(Layers));
       U.Screen().MoveTo(W.Frame.X + 40, W.Frame.Y + W.Frame.H / 2);
       const std::vector<unsigned long> Resting = U.Screen().Popups();
       const TLayersPage Page = FindLayersPage(U, W);
       U.Require(Page.RowHeight > 10 && Page.ListBottom > Page.RowTop,
                 "the Fractal tool's layer list is not found in the dock");
       const int AddX = Page.GutterLeft + 11, RemoveX = AddX + 26;
       const int RowMiddle = Page.RowTop + Page.RowHeight / 2;

       // Add (its click duplicates the selected layer, above it).
       ToolClick(U, W, Resting, AddX, Page.ButtonY);
       Layers = ChangedLayers(U, W, [](const auto& L) { return L.size() == 2; }, "the Add button");
       const std::string Added = Layers.front().Caption == "Background" ? Layers.back().Caption : Layers.front().Caption;
       const std::string Before = ToolCaptions(Layers);

       // Reorder: the top row's menu (a right click on it), Move Down.
       const std::vector<unsigned long> NoMenu = U.Screen().Popups();
       ToolRest(U, W, Resting);
       U.Screen().Click(Page.TextLeft + 80, RowMiddle, 3);
       U.Require(U.Screen().WaitForNewPopup(NoMenu), "a right click on the layer list opens no menu");
       // The menu opens at the pointer; Move Down is its eighth item (after
       // Visible, Editable, Transparent, Add, Delete, Rename, Move Up), the
       // theme's menu items 25 pixels high below a 5-pixel border.
       const int MenuX = Page.TextLeft + 80, MenuY = RowMiddle;
       U.Require(!U.Screen().WaitUntilSettled({MenuX, MenuY, 150, 260}, std::chrono::milliseconds(300)).Empty(),
                 "the layer menu does not settle");
       U.Screen().Click(MenuX + 60, MenuY + 5 + 7 * 25 + 12);
       U.WaitUntil([&] { return U.Screen().Popups().size() <= NoMenu.size(); }, "the layer menu stays open");
       std::string Parameters;
       Layers = ChangedLayers(U, W, [&](const auto& L) { return L.size() == 2 && ToolCaptions(L) != Before; },
                              "Move Down of the top row's menu", &Parameters);
       // Reorder by dragging: the top row dropped on the second one goes
       // below it (a drag downwards drops after its target). Twice, so that
       // the order is Move Down's again, with the moved layer selected; the
       // second press lies apart from the first, which it may follow within
       // the double-click time (a double click starts no drag).
       const std::string Wanted[] = {Before, ToolCaptions(Layers)};
       for (int Drag = 0; Drag < 2; ++Drag) {
         const int X = Page.TextLeft + 80 - 50 * Drag;
         ToolRest(U, W, Resting);
         U.Screen().Drag(X, RowMiddle, X, RowMiddle + Page.RowHeight);
         Layers = ChangedLayers(U, W, [&](const auto& L) { return L.size() == 2 && ToolCaptions(L) == Wanted[Drag]; },
                                "a drag of the top row onto the second");
       }
       // Both layers opaque: the window shows what the engine draws.
       const TScenarioImage Opaque = U.Render(Parameters);
       const TScenarioRect Picture = U.PictureRect(W, Opaque);

       // Hide the layer now on the top row (its eye in the gutter).
       const std::string Top = Layers.front().Caption == Added ? Layers.back().Caption : Layers.front().Caption;
       ToolClick(U, W, Resting, Page.GutterLeft + 3 + 9, RowMiddle);
       Layers = ChangedLayers(
           U, W,
           [&](const auto& L) {
             for (const TToolLayer& Layer : L)
               if (Layer.Caption == Top) return !Layer.Visible;
             return false;
           },
           "the eye of the top row (" + Top + ")");

       // The opacity bar's middle: the selected (added) layer at about half.
       ToolClick(U, W, Resting, (Page.GutterLeft + Page.TextRight) / 2, Page.RowTop - 16);
       Layers = ChangedLayers(
           U, W,
           [&](const auto& L) {
             for (const TToolLayer& Layer : L)
               if (Layer.Caption == Added) return Layer.Opacity >= 35 && Layer.Opacity <= 65;
             return false;
           },
           "a click on the middle of the opacity bar");
       // The one layer shown lets half of the window's transparency
       // pattern through: the picture is no longer the opaque one.
       U.Require(U.Screen().WaitForPixels(Picture, [&](const TScenarioImage& Now) {
         return !ScenarioImagesNear(Now, Opaque, 8);
       }), "the picture stays opaque with one layer hidden and the other at half opacity");

       // Delete the selected layer.
       ToolClick(U, W, Resting, RemoveX, Page.ButtonY);
       Layers = ChangedLayers(U, W, [](const auto& L) { return L.size() == 1; }, "the Delete button");
       U.Require(Layers.front().Caption == Top, "Delete removed another layer than the selected one");
     }},
};

class FractalToolScenario : public testing::TestWithParam<TScenario> {};

TEST_P(FractalToolScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, FractalToolScenario, testing::ValuesIn(FractalToolScenarios), ScenarioName);

}  // namespace
