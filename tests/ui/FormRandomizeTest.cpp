// The gradient randomize dialog's settings, generation and enabling,
// without a window, from seeded random numbers.
#include "ui/FormRandomize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fractal/FracGradient.h"
#include "fractal/FracLayer.h"
#include "general/GenColor.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/fractal/GradientTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"
#include "tests/support/SettingsTestSupport.h"
#include "tests/support/general/RecordingSerializerTestSupport.h"

namespace {

std::vector<int32_t> Positions(const TGradientItems& Items) {
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < Items.GetCount(); ++I) Result.push_back(Items.GetNode(I)->GetPosition());
  return Result;
}

std::vector<uint32_t> Colors(const TGradientColorItems& Items) {
  std::vector<uint32_t> Result;
  for (int32_t I = 0; I < Items.GetCount(); ++I) Result.push_back(Items.GetNode(I)->GetColor());
  return Result;
}

std::vector<int32_t> Opacities(const TGradientOpacityItems& Items) {
  std::vector<int32_t> Result;
  for (int32_t I = 0; I < Items.GetCount(); ++I) Result.push_back(Items.GetNode(I)->GetOpacity());
  return Result;
}

// A gradient of three colour nodes and two opacity nodes, colour list active.
void FillRandomizeGradient(TGradient& G) {
  // Three colour nodes and two opacity nodes: differing counts let a test see which list was
  // rebuilt. Three is also the count that is kept when not everything is random.
  SetColorNodes(G, {{0, 0x204060}, {120, 0xFF8000}, {250, 0x10F0A0}}, false);
  SetOpacityNodes(G, {{0, 255}, {200, 40}}, false);
}

// Answers Value for every integer and true for every flag.
class TConstantReader : public TStructuredSerializer {
public:
  explicit TConstantReader(int32_t Value) : FValue(Value) {}
  // Name and default are ignored, so a single reader pushes the integer settings out of range
  // together.
  int32_t SerializeInteger(const std::string&, int32_t, int32_t) override { return FValue; }
  std::string SerializeString(const std::string&, const std::string&, const std::string& Default) override {
    return Default;
  }
  void SerializeList(const std::string&, TSerializeListCallback) override {}

private:
  int32_t FValue;
};

}  // namespace

TEST(FormRandomizeTest, EverythingRandomKeepsTheCountInRangeAndTheFirstNodeAtZero) {
  const TTestSeed Seed(7);
  TSeededGradientRandom Random(Seed);
  TGradient G(nullptr);
  FillRandomizeGradient(G);
  TRandomizeSettings S;
  S.MinCount = 3;
  S.MaxCount = 12;
  // The preview works on G itself, so a generated result can be read from G's lists straight away.
  TGradientPreview Preview(G);
  for (int32_t Run = 0; Run < 40; ++Run) {
    S.SpaceRandomly = Run % 2 == 0;
    GenerateRandomGradient(Preview, S);
    const std::vector<int32_t> P = Positions(*G.GetColorItems());
    ASSERT_GE(P.size(), 3u) << Run;
    ASSERT_LE(P.size(), 12u) << Run;
    EXPECT_EQ(P.front(), 0) << Run;
    EXPECT_TRUE(std::is_sorted(P.begin(), P.end())) << Run;
    EXPECT_LE(P.back(), 399) << Run;
  }
  Preview.End(false, "");
}

TEST(FormRandomizeTest, EvenSpacingOfFourNodesAndASingleNode) {
  const TTestSeed Seed(8);
  TSeededGradientRandom Random(Seed);
  TGradient G(nullptr);
  FillRandomizeGradient(G);
  TGradientPreview Preview(G);
  TRandomizeSettings S;
  S.SpaceRandomly = false;
  S.MinCount = S.MaxCount = 4;
  GenerateRandomGradient(Preview, S);
  // Even spacing divides the 400 positions by the count: 400 / 4 gives steps of 100 from 0, and
  // the end position stays free.
  EXPECT_EQ(Positions(*G.GetColorItems()), (std::vector<int32_t>{0, 100, 200, 300}));
  // A single node has nothing to be spaced from, so it must land on 0 even with random spacing.
  S.MinCount = S.MaxCount = 1;
  S.SpaceRandomly = true;
  GenerateRandomGradient(Preview, S);
  EXPECT_EQ(Positions(*G.GetColorItems()), std::vector<int32_t>{0});
  Preview.End(false, "");
}

TEST(FormRandomizeTest, ManyRandomlySpacedNodesTakeStepsOfOne) {
  const TTestSeed Seed(9);
  TSeededGradientRandom Random(Seed);
  TGradient G(nullptr);
  FillRandomizeGradient(G);
  TGradientPreview Preview(G);
  TRandomizeSettings S;
  // As many nodes as positions: the steps have to be exactly one for the last node to land on 399.
  // A larger step would push later nodes past the end.
  S.MinCount = S.MaxCount = 400;
  GenerateRandomGradient(Preview, S);
  const std::vector<int32_t> P = Positions(*G.GetColorItems());
  ASSERT_EQ(P.size(), 400u);
  EXPECT_EQ(P.front(), 0);
  EXPECT_EQ(P.back(), 399) << "positions end at the last one";
  Preview.End(false, "");
}

TEST(FormRandomizeTest, PositionsOffKeepCountAndPositionsColorOffKeepsValues) {
  const TTestSeed Seed(10);
  TSeededGradientRandom Random(Seed);
  TGradient G(nullptr);
  FillRandomizeGradient(G);
  const std::vector<int32_t> OldPositions = Positions(*G.GetColorItems());
  const std::vector<uint32_t> OldColors = Colors(*G.GetColorItems());
  TGradientPreview Preview(G);
  TRandomizeSettings S;
  S.Position = false;
  GenerateRandomGradient(Preview, S);
  EXPECT_EQ(Positions(*G.GetColorItems()), OldPositions);
  EXPECT_NE(Colors(*G.GetColorItems()), OldColors);

  S.Position = true;
  S.Color = false;
  S.SpaceRandomly = false;
  GenerateRandomGradient(Preview, S);
  // Color is off, so not everything is random and the count stays at three. The steps are 400 / 3
  // = 133.33, cut to whole positions: 0, 133 and 266, not 267.
  EXPECT_EQ(Positions(*G.GetColorItems()), (std::vector<int32_t>{0, 133, 266}));
  // The first run replaced these colours in G. Getting the old ones back shows that a run starts
  // from the gradient as it was when the preview was opened, not from the previous result.
  EXPECT_EQ(Colors(*G.GetColorItems()), OldColors) << "values start from the opened gradient again";
  Preview.End(false, "");
}

TEST(FormRandomizeTest, AnInactiveColourListLeavesOnlyOpacityRandomized) {
  const TTestSeed Seed(11);
  TSeededGradientRandom Random(Seed);
  TGradient G(nullptr);
  FillRandomizeGradient(G);
  // Randomizing acts on the active list, so the flags are swapped after the helper has made the
  // colour list active.
  G.GetColorItems()->SetActive(false);
  G.GetOpacityItems()->SetActive(true);
  const std::vector<uint32_t> OldColors = Colors(*G.GetColorItems());
  const std::vector<int32_t> OldColorPositions = Positions(*G.GetColorItems());
  TGradientPreview Preview(G);
  TRandomizeSettings S;
  // Equal ends turn a range into a fixed value, which makes a random result exact: five nodes,
  // each with opacity 77.
  S.MinOpac = S.MaxOpac = 77;
  S.MinCount = S.MaxCount = 5;
  ASSERT_TRUE(RandomizeAllRandom(G, S));
  GenerateRandomGradient(Preview, S);
  EXPECT_EQ(Colors(*G.GetColorItems()), OldColors);
  EXPECT_EQ(Positions(*G.GetColorItems()), OldColorPositions);
  EXPECT_EQ(Opacities(*G.GetOpacityItems()), (std::vector<int32_t>(5, 77)));
  Preview.End(false, "");
}

TEST(FormRandomizeTest, RandomColoursDrawFromTheirRanges) {
  const TTestSeed Seed(12);
  TSeededGradientRandom Random(Seed);
  TRandomizeSettings S;
  S.MinHue = S.MaxHue = 120;
  S.MinSat = S.MaxSat = 255;
  S.MinEvenLum = S.MaxEvenLum = 60;
  S.MinOddLum = S.MaxOddLum = 200;
  for (int32_t K = 0; K < 4; ++K) {
    // K is the node index, and its parity picks the luminance range: 0 and 2 draw from the even
    // range (60), 1 and 3 from the odd one (200).
    const uint32_t Color = RandomizeColor(0x00123456, K, S);
    EXPECT_EQ(Color >> 24, 255u);
    // RGBToHSL packs luminance in the top byte and hue in the low 16 bits; the mask removes the
    // colour's own top byte first.
    EXPECT_EQ(RGBToHSL(TColor(Color & 0xFFFFFF)) >> 24, K % 2 == 0 ? 60u : 200u) << K;
  }
  S.Luminance = false;
  S.Hue = false;
  const uint32_t Kept = RandomizeColor(0x000000FF, 0, S);
  EXPECT_EQ(RGBToHSL(TColor(Kept & 0xFFFFFF)) & 0xFFFF, RGBToHSL(0x0000FF) & 0xFFFF) << "hue kept";
  S.Color = false;
  // Color off returns the input as it is, its zero top byte included.
  EXPECT_EQ(RandomizeColor(0x00123456, 1, S), 0x00123456u);
}

TEST(FormRandomizeTest, RangeEndsPushEachOtherAndAChangeOfNothingIsNone) {
  TRandomizeSettings S;
  S.MinHue = 20;
  // The maximum goes below the minimum of 20, so the minimum is pulled down with it and the range
  // stays ordered. The result tells whether anything changed, so repeating the call gives false.
  EXPECT_TRUE(S.SetMaximum(rrHue, 10));
  EXPECT_EQ(S.MinHue, 10);
  EXPECT_EQ(S.MaxHue, 10);
  EXPECT_FALSE(S.SetMaximum(rrHue, 10));
  EXPECT_TRUE(S.SetMinimum(rrCount, 50));
  EXPECT_EQ(S.MaxCount, 50);
  EXPECT_FALSE(S.SetMinimum(rrCount, 50));
  struct TCase {
    TRandomizeRange Range;
    const char* Text;
    bool Valid;
  };
  // Both sides of the limits: counts from 1 to 400, hues up to 359, opacities up to 255 and not
  // negative. Text that is not a number is refused, and so is empty text.
  const TCase Cases[] = {{rrCount, "0", false},      {rrCount, "1", true},      {rrCount, "400", true},
                         {rrCount, "401", false},    {rrHue, "359", true},      {rrHue, "360", false},
                         {rrOpacity, "255", true},   {rrOpacity, "256", false}, {rrOpacity, "-1", false},
                         {rrSaturation, "x", false}, {rrSaturation, "", false}};
  for (const TCase& Case : Cases)
    EXPECT_EQ(IsValidRandomizeInput(Case.Range, Case.Text), Case.Valid) << Case.Range << " " << Case.Text;
}

TEST(FormRandomizeTest, SettingsKeysAndUntrustedStoredRanges) {
  TRandomizeSettings S;
  TRecordingWriter Writer;
  S.Serialize(&Writer);
  // The keys are what stored settings are found by, so a renamed key would lose the user's saved
  // value.
  EXPECT_EQ(Writer.Names, (std::vector<std::string>{"Position", "SpaceRandomly", "Color", "Hue", "Saturation",
                                                    "Luminance", "Opacity", "MinCount", "MaxCount", "MinHue",
                                                    "MaxHue", "MinSat", "MaxSat", "MinEvenLum", "MaxEvenLum",
                                                    "MinOddLum", "MaxOddLum", "MinOpac", "MaxOpac"}));
  // Stored values are clamped to the setting's own limits: 100000 ends at 400, 359 or 255, and -5
  // at 1 for counts and 0 for saturation.
  TConstantReader Huge(100000);
  S.Serialize(&Huge);
  EXPECT_EQ(S.MinCount, 400);
  EXPECT_EQ(S.MaxHue, 359);
  EXPECT_EQ(S.MinOpac, 255);
  TConstantReader Negative(-5);
  S.Serialize(&Negative);
  EXPECT_EQ(S.MinCount, 1);
  EXPECT_EQ(S.MaxCount, 1);
  EXPECT_EQ(S.MaxSat, 0);
}

TEST(FormRandomizeTest, EnablingFollowsTheSwitchesAndTheActiveLists) {
  TGradient G(nullptr);
  FillRandomizeGradient(G);
  TRandomizeSettings S;
  TRandomizeEnabling E = RandomizeEnabling(G, S);
  EXPECT_TRUE(E.Count && E.Spacing && E.HSLChecks && E.Hue && E.Luminance);
  EXPECT_FALSE(E.OpacityCheck || E.Opacity) << "the opacity list is inactive";
  // One switch off is enough to fix the count. The hue range goes with its switch, but the checks
  // stay usable so that it can be turned on again.
  S.Hue = false;
  E = RandomizeEnabling(G, S);
  EXPECT_FALSE(E.Count) << "counts only when everything is random";
  EXPECT_FALSE(E.Hue);
  EXPECT_TRUE(E.HSLChecks);
  // Saturation and Luminance are still on in S, yet their ranges are disabled: Color takes
  // precedence over the parts of a colour.
  S.Color = false;
  E = RandomizeEnabling(G, S);
  EXPECT_FALSE(E.HSLChecks || E.Saturation || E.Luminance);
  S.Position = false;
  EXPECT_FALSE(RandomizeEnabling(G, S).Spacing);
}

TEST(FormRandomizeTest, CancelRestoresADocumentsGradientAndOkKeepsOneStep) {
  const TTestSeed Seed(13);
  TSeededGradientRandom Random(Seed);
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingFractal>();
  TGradient& G = *Fractal->GetActiveLayer()->GetGradient();
  const std::string Before = G.SaveToText("Default");
  // Empties the steps recorded while the document was made, so that later counts cover just the
  // randomizing.
  Fractal->TakeSteps();
  TRandomizeSettings S;
  {
    TGradientPreview Preview(G);
    GenerateRandomGradient(Preview, S);
    // Two runs before Cancel show that the original comes back, not the result of the run before.
    GenerateRandomGradient(Preview, S);
    EXPECT_NE(G.SaveToText("Default"), Before);
    EndRandomizeGradient(Preview, mrCancel);
  }
  EXPECT_EQ(G.SaveToText("Default"), Before);
  EXPECT_EQ(Fractal->TakeSteps(), std::vector<TRecordedStep>());

  TGradientPreview Preview(G);
  GenerateRandomGradient(Preview, S);
  const std::string Generated = G.SaveToText("Default");
  EndRandomizeGradient(Preview, mrOk);
  const std::vector<TRecordedStep> Steps = Fractal->TakeSteps();
  ASSERT_EQ(Steps.size(), 1u);
  EXPECT_EQ(Steps[0].Caption, "Randomize Gradient");
  EXPECT_EQ(G.SaveToText("Default"), Generated);
}
