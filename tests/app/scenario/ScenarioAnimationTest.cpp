// Scenarios of an animated document as a user meets it: parameters another
// program put on the clipboard paste into the document window, and the
// animation bar's time slider and frame input move the document's time,
// which the picture follows.

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/app/scenario/ScenarioUser.h"

using namespace scenario_test;

namespace {

constexpr int AnimationFrames = 50;

// The default document made animated: 50 frames over which the
// magnification grows from 1.1 (frame 1) to 8 (frame 50), as keys with
// times in ticks of 1/4800 s at 30 frames a second.
std::string AnimatedParameters(const std::string& Parameters) {
  std::string Text = std::regex_replace(Parameters, std::regex("layers=1"), "layers=1 frames=" +
                                                                                 std::to_string(AnimationFrames));
  Text = std::regex_replace(Text, std::regex("magn=[^ \r\n]+"),
                            "magn=\"1.1@#0LL8@#" + std::to_string((AnimationFrames - 1) * 160) + "\"");
  return std::regex_replace(Text, std::regex("title=\"[^\"]*\""), "title=\"Zoom\"");
}

// The magnification the document's copied parameters give: outside
// animation mode a copy holds the values at the current frame.
double Magnification(const std::string& Parameters) {
  std::smatch Magn;
  if (!std::regex_search(Parameters, Magn, std::regex("magn=([0-9.eE+-]+)"))) return 0;
  return std::stod(Magn[1].str());
}

// The thumb of the time slider: its dark mark, 3 pixels wide and 8 high, the
// only such block below the picture (whose bottom row is Below). Answers
// the mark's middle on the screen.
std::optional<std::pair<int, int>> SliderThumb(TScenarioUser& U, const TScenarioWindow& W, int Below) {
  const TScenarioRect Strip{W.Frame.X, Below, W.Frame.W, W.Frame.Y + W.Frame.H - Below};
  const TScenarioImage Shot = U.Screen().Shot(Strip);
  auto Dark = [&](int X, int Y) {
    const uint32_t P = Shot.At(X, Y);
    return ((P >> 16) & 0xFF) < 0x50 && ((P >> 8) & 0xFF) < 0x50 && (P & 0xFF) < 0x50;
  };
  for (int Y = 0; Y + 8 <= Shot.H; ++Y)
    for (int X = 1; X + 4 < Shot.W; ++X) {
      bool Block = true;
      for (int Row = Y; Row < Y + 8 && Block; ++Row)
        Block = Dark(X, Row) && Dark(X + 1, Row) && Dark(X + 2, Row) && !Dark(X - 1, Row) && !Dark(X + 3, Row);
      if (Block && (Y == 0 || !Dark(X + 1, Y - 1)) && (Y + 8 == Shot.H || !Dark(X + 1, Y + 8)))
        return std::pair{Strip.X + X + 1, Strip.Y + Y + 4};
    }
  return std::nullopt;
}

// Waits until the slider's thumb shows somewhere else than at From (no
// From: anywhere) and answers where it comes to rest: a drag's motions
// reach a busy program late, and its thumb passes the places between.
std::pair<int, int> ThumbMoved(TScenarioUser& U, const TScenarioWindow& W, int Below,
                               std::optional<std::pair<int, int>> From, const std::string& What) {
  std::optional<std::pair<int, int>> At;
  U.Screen().WaitForPixels(W.Frame, [&](const TScenarioImage&) {
    At = SliderThumb(U, W, Below);
    return At.has_value() && At != From;
  });
  U.Screen().WaitUntilSettled({W.Frame.X, Below, W.Frame.W, W.Frame.Y + W.Frame.H - Below},
                              std::chrono::milliseconds(300));
  At = SliderThumb(U, W, Below);
  if (!At || At == From) U.Stop(What + ": the time slider's thumb does not show where it should");
  return *At;
}

// The document's parameters once the thumb has moved (the document's time
// moves with it), with a magnification of at least Low and at most High.
std::string ParametersMagnified(TScenarioUser& U, const TScenarioWindow& W, double Low, double High,
                                const std::string& What) {
  const std::string Parameters = U.CopiedParameters(W);
  const double Magn = Magnification(Parameters);
  U.Require(Magn >= Low && Magn <= High, What + ": the document's magnification is " + std::to_string(Magn) +
                                             ", not from " + std::to_string(Low) + " to " + std::to_string(High));
  return Parameters;
}

const TScenario AnimationScenarios[] = {
    {"PastedAnimationMovesWithTheTimeSliderAndTheFrameInput",
     [](TScenarioUser& U) {
       const TScenarioWindow W = FirstStart(U);
       const std::string Parameters = U.CopiedParameters(W);
       const TScenarioImage Default = U.Render(Parameters);
       U.ExpectShown(W, Default, "the default document");
       const std::string Animated = AnimatedParameters(Parameters);
       U.Require(Animated.find("@#7840") != std::string::npos, "the default document has a magnification to animate");

       // Another program copies the parameters as text; Paste takes them
       // while this program stays in front.
       {
         TScenarioClipboardOwner Editor(Animated);
         U.Require(Editor.Open(), "another client could not take the clipboard");
         // The program reads the new text as it comes (the Paste command
         // follows the clipboard): the copy is then known as parameters.
         U.WaitUntil([&] { return Editor.Requests() > 0; },
                     "the program does not look at the text another program copied");
         U.Screen().Activate(W);
         U.Screen().Key("v", {"ctrl"});
         U.Require(U.Screen().WaitForWindow(U.Pid(), std::regex("Zoom")).has_value(),
                   "Edit > Paste did not take the other program's parameters (titled Zoom)");
       }
       const TScenarioImage First = U.ExpectPictureAsParameters(W, "the pasted animation at frame 1");
       U.Require(ScenarioImagesNear(First, Default, 1), "frame 1 of the animation is the default picture");
       const TScenarioRect Picture = U.PictureRect(W, First);
       const int Below = Picture.Y + Picture.H;
       const std::pair<int, int> Start = ThumbMoved(U, W, Below, std::nullopt, "frame 1");

       // A drag of the thumb past the slider's end goes to the last frame.
       U.Screen().Drag(Start.first, Start.second, W.Frame.X + W.Frame.W - 4, Start.second);
       // The copy (keys behind the drag) shows the drag done; then the
       // thumb rests at the end, where the frame input is measured from.
       const TScenarioImage End = U.Render(ParametersMagnified(U, W, 8, 8, "the thumb dragged past the end"));
       const std::pair<int, int> Finish = ThumbMoved(U, W, Below, Start, "the last frame");
       U.ExpectShown(W, End, "the last frame");
       U.Require(!ScenarioImagesNear(End, First, 8), "the last frame's picture is the first one's");

       // A click on the slider goes to the frame under the pointer.
       const int Middle = (AnimationFrames + 1) / 2;
       const int X = Start.first + (Finish.first - Start.first) * (Middle - 1) / (AnimationFrames - 1);
       U.Screen().Click(X, Start.second);
       ThumbMoved(U, W, Below, Finish, "the middle frame");
       U.ExpectShown(W, U.Render(ParametersMagnified(U, W, 1.5, 7.5, "a click on the slider's middle")),
                     "the middle frame");

       // A frame number typed into the frame input (right of the slider,
       // its buttons and two separators: 221 pixels from the last frame's
       // place to the input's middle) goes there with Return.
       const TScenarioRect Input{Finish.first + 193, Start.second - 16, 56, 24};
       // The pointer rests over the input first: the look it takes under
       // the pointer is not taken for the focus.
       U.Screen().MoveTo(Finish.first + 221, Start.second - 4);
       const TScenarioImage Unfocused = U.Screen().WaitUntilSettled(Input, std::chrono::milliseconds(300));
       U.Require(!Unfocused.Empty(), "the frame input does not settle under the pointer");
       U.Screen().Click(Finish.first + 221, Start.second - 4);
       // Focused, the input shows its blue focus ring (any other change
       // may be a window the click opened taking the look under the
       // pointer away).
       U.Require(WaitForFocusIn(U, Input), "the frame input does not take the focus from a click");
       U.Screen().Key("End");
       for (int I = 0; I < 4; ++I) U.Screen().Key("BackSpace");
       U.Screen().Type("10");
       U.Screen().Key("Return");
       const std::string Typed = std::regex_replace(Animated, std::regex("frames=50"), "frames=50 frame=10");
       U.ExpectShown(W, U.Render(Typed), "frame 10 typed into the frame input");

       // Quit asks about the changed document; the rightmost button (Don't
       // Save) lets it go.
       QuitWithoutSaving(U, "the pasted document");
     }},
};

class AnimationScenario : public testing::TestWithParam<TScenario> {};

TEST_P(AnimationScenario, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, AnimationScenario, testing::ValuesIn(AnimationScenarios), ScenarioName);

}  // namespace
