#include "ui/ExploreCtrlsSteps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"
#include "ui/ExploreCtrls.h"

namespace {

struct TRulerStepsCase {
  int32_t Length;
  int32_t Count;
  int32_t Minor, Medium, Label;
};

TEST(RulerStepsTest, StepsGrowAlongOneTwoFiveAndKeepTicksFivePixelsApart) {
  const TRulerStepsCase Cases[] = {
      // 79 ticks fit; 4000 / 50 = 80 needs no more than 80 positions.
      {400, 4000, 50, 100, 500},
      {400, 4001, 100, 500, 1000},
      // The series: each step is the first with ceil(N / step) <= M + 1.
      {51, 10, 1, 5, 10},
      {51, 11, 1, 5, 10},
      {51, 12, 2, 10, 20},
      {51, 22, 2, 10, 20},
      {51, 23, 5, 10, 50},
      {51, 55, 5, 10, 50},
      {51, 56, 10, 50, 100},
      {51, 111, 20, 100, 200},
      {51, 221, 50, 100, 500},
      {51, 551, 100, 500, 1000},
      // Below 2 pixels no second tick fits: one step covers all values.
      {1, 7, 10, 50, 100},
      {0, 1, 1, 5, 10},
      {-5, 300, 500, 1000, 5000},
      // 2 to 5 pixels: still one tick; 6 pixels make room for a second.
      {5, 3, 5, 10, 50},
      {6, 3, 2, 10, 20},
      {100, 0, 1, 5, 10},
      // Near the 32-bit limit the steps stay at it instead of wrapping.
      {1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX},
  };
  for (const TRulerStepsCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "length " << Case.Length << ", count " << Case.Count);
    const TRulerSteps Steps = CalculateRulerSteps(Case.Length, Case.Count);
    EXPECT_EQ(Steps.Minor, Case.Minor);
    EXPECT_EQ(Steps.Medium, Case.Medium);
    EXPECT_EQ(Steps.Label, Case.Label);
  }
}

// --- the plan

// Label texts by the position asked, 10 pixels a character.
struct TPlanLabels {
  std::map<int32_t, std::string> Texts;
  std::vector<int32_t> Asked;
  std::string Text(int32_t Pos) {
    Asked.push_back(Pos);
    const auto Found = Texts.find(Pos);
    return Found != Texts.end() ? Found->second : std::string();
  }
  static int32_t Width(const std::string& Text) { return 10 * static_cast<int32_t>(Text.size()); }
};

TExploreRulerPlan RulerPlanWith(const TExploreRulerGeometry& G, TPlanLabels& Labels) {
  return PlanExploreRuler(
      G, [&Labels](int32_t Pos) { return Labels.Text(Pos); }, &TPlanLabels::Width);
}

std::vector<int32_t> RulerLabelPositions(const TExploreRulerPlan& Plan) {
  std::vector<int32_t> Result;
  for (const TExploreRulerLabel& Label : Plan.Labels) Result.push_back(Label.Pos);
  return Result;
}

TEST(ExploreRulerPlanTest, TicksFollowTheStepsAndLabelsNeitherOverlapNorStickOut) {
  // 4000 units over 300 pixels: minor 100, medium 500, label 1000; label
  // ticks at u = 0, 1000, 2000, 3000, i.e. pixels 0, 75, 150, 225.
  const TExploreRulerGeometry G{300, 0, 0, 4000, 300};
  struct TCase {
    const char* Name;
    std::map<int32_t, std::string> Texts;
    std::vector<int32_t> Drawn;
  };
  const TCase Cases[] = {
      {"all fit", {{75, "aaaa"}, {150, "aaaa"}, {225, "aaaa"}}, {75, 150, 225}},
      // The first would start left of the ruler.
      {"sticks out at the start", {{0, "aa"}, {75, "aa"}}, {75}},
      // 225 + 80 reaches the end (300).
      {"sticks out at the end", {{150, "aa"}, {225, "aaaaaaaaaaaaaaaa"}}, {150}},
      // 75 + 50 + 10 = 135 > 150 - 20: too close; the next one fits again.
      {"overlap", {{75, "aaaaaaaaaa"}, {150, "aaaa"}, {225, "aa"}}, {75, 225}},
      {"10 pixels apart", {{75, "aaaaaaaaaa"}, {150, "aaa"}}, {75, 150}},
      {"empty texts are no labels", {{75, ""}, {150, "a"}}, {150}},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TPlanLabels Labels;
    Labels.Texts = Case.Texts;
    const TExploreRulerPlan Plan = RulerPlanWith(G, Labels);
    EXPECT_EQ(RulerLabelPositions(Plan), Case.Drawn);
    EXPECT_EQ(Labels.Asked, (std::vector<int32_t>{0, 75, 150, 225})) << "every label tick is asked";
    ASSERT_EQ(Plan.Ticks.size(), 40u) << "the label ticks stay when their labels are left out";
    // u = 0, 100, 500: a label, a minor and a medium tick; 100 x 300 / 4000
    // truncates to 7.
    EXPECT_EQ(Plan.Ticks[0].Pos, 0);
    EXPECT_EQ(Plan.Ticks[0].Length, 8);
    EXPECT_EQ(Plan.Ticks[1].Pos, 7);
    EXPECT_EQ(Plan.Ticks[1].Length, 2);
    EXPECT_EQ(Plan.Ticks[5].Pos, 37);
    EXPECT_EQ(Plan.Ticks[5].Length, 5);
  }
}

TEST(ExploreRulerPlanTest, OffsetMarginAndCentringPlaceTheUnits) {
  TPlanLabels Labels;
  // Offset 250: minor ticks from u = 50, labels where u + 1000 - 250 is a
  // multiple of 1000 (u = 250, 1250, ...); the odd length 301 counts as 300,
  // centred in 320 pixels: base 10.
  TExploreRulerPlan Plan = RulerPlanWith({320, 0, 250, 4000, 301}, Labels);
  ASSERT_FALSE(Plan.Ticks.empty());
  EXPECT_EQ(Plan.Ticks[0].Pos, 13);
  EXPECT_EQ(Labels.Asked, (std::vector<int32_t>{28, 103, 178, 253}));

  // A negative margin of 10: base (300 + 10) div 2 - 150 - 10 = -5, so u = 0
  // falls before the ruler; labels are asked at p + 10.
  Labels.Asked.clear();
  Plan = RulerPlanWith({300, -10, 0, 4000, 300}, Labels);
  ASSERT_FALSE(Plan.Ticks.empty());
  EXPECT_EQ(Plan.Ticks[0].Pos, 2);
  EXPECT_EQ(Labels.Asked, (std::vector<int32_t>{80, 155, 230}));

  // A positive margin leaves out the ticks before it.
  Plan = RulerPlanWith({300, 20, 0, 4000, 300}, Labels);
  ASSERT_FALSE(Plan.Ticks.empty());
  EXPECT_EQ(Plan.Ticks[0].Pos, 22);
}

TEST(ExploreRulerPlanTest, PositionsUse64BitProducts) {
  // 2 x 10^9 units over 2000 pixels: minor step 5 x 10^6, and u x Length
  // passes 32 bits from the second tick on.
  TPlanLabels Labels;
  const TExploreRulerPlan Plan = RulerPlanWith({2000, 0, 0, 2000000000, 2000}, Labels);
  ASSERT_EQ(Plan.Ticks.size(), 400u);
  EXPECT_EQ(Plan.Ticks[1].Pos, 5);
  EXPECT_EQ(Plan.Ticks.back().Pos, 1995);
}

// --- the drawn ruler

// Whether any pixel of the rectangle is dark (text or tick).
bool RulerAnyDark(TBitmap& Bitmap, int32_t Left, int32_t Top, int32_t Right, int32_t Bottom) {
  for (int32_t Y = std::max(Top, 0); Y < std::min(Bottom, Bitmap.GetHeight()); ++Y) {
    const uint32_t* Row = Bitmap.GetScanLine(Y);
    for (int32_t X = std::max(Left, 0); X < std::min(Right, Bitmap.GetWidth()); ++X) {
      const uint32_t P = Row[X];
      if ((P & 0xFF) + ((P >> 8) & 0xFF) + ((P >> 16) & 0xFF) < 3 * 100) return true;
    }
  }
  return false;
}

class TRulerLabels : public TObject {
public:
  std::map<int32_t, std::string> Texts;
  void Label(TObject*, int32_t Pos, std::string& S) {
    const auto Found = Texts.find(Pos);
    if (Found != Texts.end()) S = Found->second;
  }
};

TEST(ExploreRulerTest, TheDrawnStripShowsTheLabelsThatFitAndEveryTick) {
  TRulerLabels Labels;
  TExploreRuler Ruler;
  Ruler.OnLabel = TExploreLabelEvent(&Labels, &TRulerLabels::Label);
  Ruler.SetBounds(0, 0, 300, ExploreRulerDepth);
  Ruler.SetUnits(4000);
  Ruler.SetLength(300);
  // Labels at 75 and 150 (too close to the wide one before it) and 225.
  Labels.Texts = {{75, "-1.5"}, {150, "-1.000000000000000"}, {225, "0.5"}};
  TBitmap& Strip = Ruler.GetRulerBitmap(1);
  ASSERT_EQ(Strip.GetWidth(), 300);
  ASSERT_EQ(Strip.GetHeight(), ExploreRulerDepth);
  EXPECT_TRUE(RulerAnyDark(Strip, 0, 23, 300, 24)) << "the base line";
  EXPECT_FALSE(RulerAnyDark(Strip, 7, 0, 8, 21)) << "a minor tick is 2 pixels";
  EXPECT_TRUE(RulerAnyDark(Strip, 7, 21, 8, 23));
  EXPECT_TRUE(RulerAnyDark(Strip, 150, 15, 151, 23)) << "a label tick stays without its label";
  const int32_t TextBottom = 14;
  EXPECT_TRUE(RulerAnyDark(Strip, 60, 0, 90, TextBottom));
  EXPECT_TRUE(RulerAnyDark(Strip, 210, 0, 240, TextBottom));
  // The wide label would start before the first one's end plus 10 pixels.
  EXPECT_FALSE(RulerAnyDark(Strip, 100, 0, 200, TextBottom)) << "the overlapping label is left out";

  // The cache is drawn again only when something changed.
  Labels.Texts = {{75, "-1.5"}, {150, "1"}, {225, "0.5"}};
  EXPECT_FALSE(RulerAnyDark(Ruler.GetRulerBitmap(1), 140, 0, 160, TextBottom)) << "cached";
  Ruler.SetOffset(0);
  EXPECT_FALSE(RulerAnyDark(Ruler.GetRulerBitmap(1), 140, 0, 160, TextBottom)) << "an equal value keeps the cache";
  Ruler.InvalidateRuler();
  EXPECT_TRUE(RulerAnyDark(Ruler.GetRulerBitmap(1), 140, 0, 160, TextBottom));
  EXPECT_EQ(Ruler.GetRulerBitmap(2).GetWidth(), 600) << "another scale draws again at its pixel size";
}

TEST(ExploreRulerTest, TheVerticalRulerDrawsItsLabelsTurned) {
  TRulerLabels Labels;
  TExploreRuler Ruler;
  Ruler.SetOrientation(erVertical);
  Ruler.OnLabel = TExploreLabelEvent(&Labels, &TRulerLabels::Label);
  Ruler.SetBounds(0, 0, ExploreRulerDepth, 300);
  Ruler.SetUnits(4000);
  Ruler.SetLength(300);
  Labels.Texts = {{150, "0.25"}};
  TBitmap& Strip = Ruler.GetRulerBitmap(1);
  ASSERT_EQ(Strip.GetWidth(), ExploreRulerDepth);
  ASSERT_EQ(Strip.GetHeight(), 300);
  EXPECT_TRUE(RulerAnyDark(Strip, 23, 0, 24, 300)) << "the base line on the right";
  EXPECT_TRUE(RulerAnyDark(Strip, 15, 150, 23, 151)) << "the label tick from the inner edge";
  // The turned text is taller than wide and centred on its tick.
  EXPECT_TRUE(RulerAnyDark(Strip, 0, 135, 14, 150));
  EXPECT_TRUE(RulerAnyDark(Strip, 0, 151, 14, 165));
  EXPECT_FALSE(RulerAnyDark(Strip, 0, 0, 14, 120));
  EXPECT_FALSE(RulerAnyDark(Strip, 0, 180, 14, 300));
}

}  // namespace
