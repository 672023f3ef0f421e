// The gradient adjust dialog's colour arithmetic, its preview on a gradient
// and its end on a document's gradient, without a window.
#include "ui/FormGradientAdjust.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fractal/FracGradient.h"
#include "fractal/FracLayer.h"
#include "tests/fractal/FracLayerTestSupport.h"
#include "tests/fractal/FracMainTestSupport.h"
#include "tests/fractal/GradientTestSupport.h"
#include "tests/support/SettingsTestSupport.h"

namespace {

struct TAdjustCase {
  const char* Name;
  TGradientAdjustment Adjustment;
  uint32_t Color;
  uint32_t Expected;
};

// Starts from the default adjustment, which is neutral, and lets Set change just the fields a case
// is about. Set is a plain function pointer, so the lambdas passed in cannot capture anything.
TGradientAdjustment Adjust(void (*Set)(TGradientAdjustment&)) {
  TGradientAdjustment A;
  Set(A);
  return A;
}

// The saved text serves as a snapshot: comparing two of them compares the stored gradient as a
// whole instead of node by node.
std::string GradientText(TGradient& G) { return G.SaveToText("Default"); }

}  // namespace

TEST(FormGradientAdjustTest, AdjustColorTable) {
  // Colours hold red in the lowest byte, then green, then blue. In the case with Red = -10 the
  // corrected shifts are -7 and +3: red is 128 * 93 / 100 = 119 (0x77), green and blue are 255 -
  // 127 * 97 / 100 = 132 (0x84). Equal shifts such as 30/30/30 cancel against their own mean and
  // leave the colour as it was.
  const TAdjustCase Cases[] = {
      // The fourth byte stays unless the HSL stage runs.
      {"neutral", TGradientAdjustment{}, 0x12336699, 0x12336699},
      {"brightness +100", Adjust([](TGradientAdjustment& A) { A.Brightness = 100; }), 0xFF336699, 0xFFFFFFFF},
      {"brightness -100", Adjust([](TGradientAdjustment& A) { A.Brightness = -100; }), 0xFF336699, 0xFF000000},
      {"contrast -100", Adjust([](TGradientAdjustment& A) { A.Contrast = -100; }), 0xFF10E0FF, 0xFF808080},
      // k > 0, f = 50: 100 -> 50, 200 -> 255 - 50 * 55 / 100 = 228.
      {"contrast +50", Adjust([](TGradientAdjustment& A) { A.Contrast = 50; }), 0x0000C864, 0x0000E432},
      // k <= 0, f = 50: 0 -> 128 - 64 = 64, 255 -> 127 * 50 / 100 + 128 = 191.
      {"contrast -50", Adjust([](TGradientAdjustment& A) { A.Contrast = -50; }), 0x0000FF00, 0x0040BF40},
      {"preserve 30/30/30", Adjust([](TGradientAdjustment& A) { A.Red = A.Green = A.Blue = 30; }), 0xFF336699,
       0xFF336699},
      // Without preserving: 255 * 50 / 100 = 127 (truncated), 255 - 255 * 50 / 100 = 128.
      {"balance unpreserved",
       Adjust([](TGradientAdjustment& A) {
         // Preserving is on by default, so it has to be switched off here to see the raw shifts:
         // red falls to 127 (0x7F) and green rises from 0 to 128 (0x80).
         A.PreserveLuminosity = false;
         A.Red = -50;
         A.Green = 50;
       }),
       0x000000FF, 0x0000807F},
      // m = -10 / 3 = -3 (toward zero): red -7, green and blue +3.
      {"preserve truncates the mean toward zero", Adjust([](TGradientAdjustment& A) { A.Red = -10; }), 0x00808080,
       0x00848477},
      {"gamma 50", Adjust([](TGradientAdjustment& A) { A.Gamma = 50; }), 0x00808080, 0x00808080},
      // 255 * (128 / 255) ^ 0.1 = 238.02; ^ 10 = 0.26.
      {"gamma 0", Adjust([](TGradientAdjustment& A) { A.Gamma = 0; }), 0x00808080, 0x00EEEEEE},
      {"gamma 100", Adjust([](TGradientAdjustment& A) { A.Gamma = 100; }), 0x00808080, 0x00000000},
  };
  for (const TAdjustCase& Case : Cases)
    EXPECT_EQ(AdjustColor(Case.Color, Case.Adjustment), Case.Expected)
        << Case.Name << ": " << std::hex << AdjustColor(Case.Color, Case.Adjustment);
}

TEST(FormGradientAdjustTest, HueHalfTurnsTurnRedIntoCyanAndSetTheFourthByte) {
  // Half a turn either way must end at the same hue, so a negative sum has to wrap round into the
  // circle.
  for (const int32_t Hue : {180, -180}) {
    TGradientAdjustment A;
    A.Hue = Hue;
    const uint32_t Cyan = AdjustColor(0x000000FF, A);
    EXPECT_EQ(Cyan >> 24, 255u) << Hue;
    // The HSL stage has set the fourth byte to 255, so it is masked off before the conversion. The
    // low 16 bits of the result are the hue in degrees.
    EXPECT_EQ(RGBToHSL(TColor(Cyan & 0xFFFFFF)) & 0xFFFF, 180u) << Hue << " " << std::hex << Cyan;
    EXPECT_EQ(Cyan & 0xFF, 0u) << Hue;
  }
}

// The three checks differ in more than their limits. Adjust and hue inputs take whole numbers, so
// "1.5" fails for both, while gamma takes fractions but neither 0 nor negatives. Gamma is not held
// to the slider's range either: "0.01" and "180" both pass.
TEST(FormGradientAdjustTest, InputsAreValidatedByRange) {
  struct TCase {
    const char* Text;
    bool Adjust, Hue, Gamma;
  };
  const TCase Cases[] = {
      {"0", true, true, false},      {"100", true, true, true},     {"-100", true, true, false},
      {"101", false, true, true},    {"180", false, true, true},    {"-181", false, false, false},
      {"abc", false, false, false},  {"", false, false, false},     {"1.5", false, false, true},
      {"0.01", false, false, true},  {"-0.5", false, false, false},
  };
  for (const TCase& Case : Cases) {
    EXPECT_EQ(IsValidAdjustInput(Case.Text), Case.Adjust) << '"' << Case.Text << '"';
    EXPECT_EQ(IsValidHueInput(Case.Text), Case.Hue) << '"' << Case.Text << '"';
    EXPECT_EQ(IsValidGammaInput(Case.Text), Case.Gamma) << '"' << Case.Text << '"';
  }
}

// The slider is logarithmic: position 0 is 0.1, the middle 50 is 1 and 100 is 10, so each 50 steps
// multiply gamma by ten.
TEST(FormGradientAdjustTest, GammaInputAndSliderMapOntoEachOther) {
  EXPECT_EQ(GammaInputText(0), "0.10");
  EXPECT_EQ(GammaInputText(50), "1.00");
  EXPECT_EQ(GammaInputText(100), "10.00");
  EXPECT_EQ(GammaPositionOfInput(0.1L), 0);
  EXPECT_EQ(GammaPositionOfInput(1), 50);
  EXPECT_EQ(GammaPositionOfInput(10), 100);
  EXPECT_EQ(GammaPositionOfInput(2), 65);  // ln 20 * 21.7147241 = 65.05
  // Going to gamma and back must give the same position at every step, even where floating point
  // lands slightly below the whole number; otherwise the slider would creep when its own text is
  // read back.
  for (int32_t P = 0; P <= 100; ++P) EXPECT_EQ(GammaPositionOfInput(GammaOfPosition(P)), P) << P;
}

TEST(FormGradientAdjustTest, ANeutralAdjustmentAfterAChangeRestoresTheGradientExactly) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x204060}, {133, 0xFF8000}, {267, 0x10F0A0}}, true);
  SetOpacityNodes(G, {{0, 255}, {200, 40}}, false);
  const std::string Before = GradientText(G);
  // The preview keeps working on G until End, so G is declared first and outlives it.
  TGradientPreview Preview(G);
  TGradientAdjustment Dark;
  Dark.Brightness = -100;
  ApplyGradientAdjustment(Preview, Dark, false);
  // The masks here and below drop the fourth byte, so just the blue, green and red parts are
  // compared.
  for (int32_t I = 0; I < G.GetColorItems()->GetCount(); ++I)
    EXPECT_EQ(G.GetColorItems()->GetNode(I)->GetColor() & 0xFFFFFF, 0u) << I;
  EXPECT_EQ(G.GetOpacityItems()->GetNode(1)->GetOpacity(), 40) << "opacity nodes never change";
  // Applied twice, the second starts from the original again.
  TGradientAdjustment Bright;
  Bright.Brightness = 50;
  ApplyGradientAdjustment(Preview, Bright, false);
  ApplyGradientAdjustment(Preview, Bright, false);
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetColor() & 0xFFFFFF, AdjustColor(0x204060, Bright) & 0xFFFFFF);
  // A neutral adjustment shows the untouched original. Had the earlier changes piled up, the
  // colours lost by going to black could not come back.
  ApplyGradientAdjustment(Preview, TGradientAdjustment{}, false);
  EXPECT_EQ(GradientText(G), Before);
  Preview.End(false, "");
}

// The last argument limits the adjustment to selected colour nodes. An empty selection then means
// no node at all, not the whole gradient.
TEST(FormGradientAdjustTest, SelectionOnlyAdjustsTheSelectedColourNodesAlone) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, 0x204060}, {200, 0x406080}}, false);
  const std::string Before = GradientText(G);
  TGradientAdjustment Dark;
  Dark.Brightness = -100;
  {
    // This preview gets its own scope and is ended before the second one opens on the same
    // gradient.
    TGradientPreview Preview(G);
    ApplyGradientAdjustment(Preview, Dark, true);
    ApplyGradientAdjustment(Preview, Dark, true);
    EXPECT_EQ(GradientText(G), Before) << "no node selected: nothing changes";
    Preview.End(false, "");
  }
  // The node is selected before the preview starts. The second application goes back to the
  // original first, so the selection has to survive that for node 1 to be darkened again.
  G.GetColorItems()->GetNode(1)->SetSelected(true);
  TGradientPreview Preview(G);
  ApplyGradientAdjustment(Preview, Dark, true);
  ApplyGradientAdjustment(Preview, Dark, true);
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetColor() & 0xFFFFFF, 0x204060u);
  EXPECT_EQ(G.GetColorItems()->GetNode(1)->GetColor() & 0xFFFFFF, 0u);
  Preview.End(false, "");
}

TEST(FormGradientAdjustTest, TheEndOnADocumentsGradientCancelsWithoutAStepOrKeepsOne) {
  TTempConfigHome Home;
  TFakeEngineInstaller Engines;
  auto Fractal = MakeFractal<TRecordingFractal>();
  TGradient& G = *Fractal->GetActiveLayer()->GetGradient();
  SetColorNodes(G, {{0, 0x204060}, {200, 0x406080}}, false);
  const std::string Before = GradientText(G);
  // Takes out the steps recorded while the gradient was set up, so that later calls return just
  // what the adjustment adds.
  Fractal->TakeSteps();
  TGradientAdjustment Adjustment;
  Adjustment.Hue = 90;
  Adjustment.Contrast = 20;

  {
    TGradientPreview Preview(G);
    ApplyGradientAdjustment(Preview, Adjustment, false);
    EXPECT_NE(GradientText(G), Before);
    // Cancel has to put the gradient back, leave preview mode and record nothing, which the three
    // checks after the block confirm.
    EndGradientAdjustment(Preview, mrCancel, Adjustment, false);
  }
  EXPECT_EQ(GradientText(G), Before);
  EXPECT_TRUE(Fractal->TakeSteps().empty());
  EXPECT_FALSE(G.IsPreviewing());

  TGradientPreview Preview(G);
  ApplyGradientAdjustment(Preview, Adjustment, false);
  // Two applications stand for a user trying values. The document must still get a single undo
  // step, recorded at the end and not once per preview.
  ApplyGradientAdjustment(Preview, Adjustment, false);
  EndGradientAdjustment(Preview, mrOk, Adjustment, false);
  const std::vector<TRecordedStep> Steps = Fractal->TakeSteps();
  ASSERT_EQ(Steps.size(), 1u);
  EXPECT_EQ(Steps[0].Caption, "Adjust colors");
  // Here the fourth byte is compared too. A hue of 90 runs the HSL stage, which sets that byte to
  // 255 on both sides.
  EXPECT_EQ(G.GetColorItems()->GetNode(0)->GetColor(), AdjustColor(0xFF204060, Adjustment));
}
