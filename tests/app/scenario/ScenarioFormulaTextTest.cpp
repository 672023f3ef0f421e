// Scenarios of the formula editor's text as a user meets it: a formula file
// opened from the command line, scrolled with the mouse wheel, clicked and
// typed into with real keys, saved with Ctrl+S; the file on disk is what
// the user did and nothing else.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>

#include "tests/app/AppTestSupport.h"
#include "tests/app/scenario/ScenarioUser.h"

namespace fs = std::filesystem;

using namespace scenario_test;

namespace {

// A formula file of comment lines (some in UTF-8 beyond ASCII, one with a
// Latin-1 byte) and, far down (on the last page), one line of a dark run
// of letters that the user finds on the screen.
constexpr int MarkedLine = 150;
const std::string MarkRun(40, 'M');

std::string ScrollFileLine(int Line) {
  if (Line == MarkedLine) return "  " + MarkRun;
  if (Line == 7) return "; caf\xE9 in Latin-1";
  if (Line % 10 == 0) return "; Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 line " + std::to_string(Line);
  return "; line " + std::to_string(Line);
}

std::string ScrollFile(const std::string& Marked) {
  std::string Text;
  for (int Line = 1; Line <= 170; ++Line) Text += (Line == MarkedLine ? Marked : ScrollFileLine(Line)) + "\r\n";
  return Text;
}

// The band of rows of Shot in which the marked line's letters show: rows
// with many grey ink pixels (the text outside an entry is a comment's grey)
// in the left part of the window (the scroll bar aside), at least a few
// rows high (a control's border is one or two), not cut by the window's
// edge. Answers the leftmost ink column and the middle row, if it shows.
std::optional<std::pair<int, int>> MarkedRowOnScreen(const TScenarioImage& Shot) {
  auto Ink = [](uint32_t C) {
    const int R = (C >> 16) & 0xFF, G = (C >> 8) & 0xFF, B = C & 0xFF;
    return std::max({R, G, B}) < 200 && std::max({R, G, B}) - std::min({R, G, B}) < 12;
  };
  int First = -1, Left = Shot.W;
  for (int Y = 0; Y <= Shot.H; ++Y) {
    int Count = 0, RowLeft = Shot.W;
    for (int X = 0; Y < Shot.H && X < Shot.W * 6 / 10; ++X)
      if (Ink(Shot.At(X, Y))) {
        ++Count;
        RowLeft = std::min(RowLeft, X);
      }
    if (Count >= 100) {
      if (First < 0) First = Y;
      Left = std::min(Left, RowLeft);
      continue;
    }
    if (First > 0 && Y - First >= 5 && Y < Shot.H) return std::make_pair(Left, (First + Y - 1) / 2);
    First = -1;
    Left = Shot.W;
  }
  return std::nullopt;
}

const TScenario FormulaTextScenarios[] = {
    {"AClickAfterScrollingTypesIntoTheLineShownAndSavesOnlyThat",
     [](TScenarioUser& U) {
       const std::string Original = ScrollFile(ScrollFileLine(MarkedLine));
       const fs::path File = U.Document("Scroll.kxm", Original);
       U.Start({File.string()});
       U.AnswerWelcome();
       const TScenarioWindow W = U.Window("Scroll\\.kxm");
       // The wheel over the text until the marked line shows, whole.
       const int Cx = W.Frame.X + W.Frame.W / 2, Cy = W.Frame.Y + W.Frame.H / 2;
       std::optional<std::pair<int, int>> Mark;
       for (int Notch = 0; Notch < 60 && !Mark; ++Notch) {
         U.Screen().Click(Cx, Cy, 5);
         Mark = MarkedRowOnScreen(U.Screen().WaitUntilSettled(W.Frame, std::chrono::milliseconds(100)));
       }
       U.Require(Mark.has_value(), "the marked line does not show after scrolling down");
       // Just left of its first letter: the caret goes before it.
       U.Screen().Click(W.Frame.X + Mark->first - 2, W.Frame.Y + Mark->second);
       // The caret (black, unlike the grey text) shows there before the
       // user types.
       const int CaretX = Mark->first, CaretY = Mark->second;
       U.Require(U.Screen().WaitForPixels(W.Frame,
                                          [&](const TScenarioImage& Shot) {
                                            for (int X = CaretX - 4; X <= CaretX + 1; ++X)
                                              if (X >= 0 && X < Shot.W && (Shot.At(X, CaretY) & 0xC0C0C0) == 0)
                                                return true;
                                            return false;
                                          }),
                 "the caret does not show before the marked line's first letter after the click");
       U.Screen().Type("X\xC3\xA9");
       U.Screen().Key("s", {"ctrl"});
       const std::string Expected = ScrollFile("  X\xC3\xA9" + MarkRun);
       std::string Saved;
       U.WaitUntil(
           [&] {
             Saved = app_test::ReadTextFile(File);
             return Saved != Original;
           },
           "Ctrl+S does not save the file");
       // A save is written whole before it replaces the file.
       EXPECT_EQ(Saved, Expected) << "the typed text is not (only) at the start of the marked line " << MarkedLine;
       U.QuitFromMenu();
       U.ExpectCleanExit();
     }},
};

class FormulaText : public testing::TestWithParam<TScenario> {};

TEST_P(FormulaText, Runs) { RunScenario(GetParam().Name, GetParam().Run); }

INSTANTIATE_TEST_SUITE_P(Program, FormulaText, testing::ValuesIn(FormulaTextScenarios),
                         ScenarioName);

}  // namespace
