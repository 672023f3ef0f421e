// The colour bodies (called and copied in place, through the routine
// harness), the merge modes, and the arbitrary-precision colour handlers
// against the native bodies.

#include "compiler/CompRoutinesRunTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "general/HugeFPU.h"
#include "tests/compiler/RoutineHarness.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

std::string Text(const TFloatColor& C) {
  return "(" + std::to_string(C.Red) + ", " + std::to_string(C.Green) + ", " + std::to_string(C.Blue) + ", " +
         std::to_string(C.Alpha) + ")";
}

// Channel by channel within a few single-precision steps; NaN matches NaN.
::testing::AssertionResult Near(const TFloatColor& Actual, const TFloatColor& Expected, float Tolerance = 2e-7f) {
  const float A[4] = {Actual.Red, Actual.Green, Actual.Blue, Actual.Alpha};
  const float E[4] = {Expected.Red, Expected.Green, Expected.Blue, Expected.Alpha};
  for (int I = 0; I < 4; ++I) {
    const bool Same = std::isnan(E[I]) ? std::isnan(A[I]) : std::fabs(A[I] - E[I]) <= Tolerance;
    if (!Same) return ::testing::AssertionFailure() << Text(Actual) << " expected " << Text(Expected);
  }
  return ::testing::AssertionSuccess();
}

// Runs a colour body with the given colour addresses and checks its promises.
TRoutineRun RunColour(TRoutine Routine, const std::vector<long double>& Operands, const void* Rdi,
                      const void* Rsi = nullptr, const void* Rdx = nullptr, bool Inline = false,
                      TCommonFractalVars* Vars = nullptr) {
  TRoutineArguments Arguments;
  Arguments.Rdi = Rdi;
  Arguments.Rsi = Rsi;
  Arguments.Rdx = Rdx;
  Arguments.Vars = Vars;
  TRoutineRun Run = RunRoutineWith(Routine, Operands, Arguments, Inline);
  EXPECT_EQ(Run.Faults, "") << Routine;
  return Run;
}

TEST(CompRoutinesColorTest, ConstructionAndAccessCalledAndCopied) {
  for (const bool Inline : {false, true}) {
    SCOPED_TRACE(Inline);
    TFloatColor C{9, 9, 9, 9};
    RunColour(rtcolRGB, {0.25L, 0.5L, 0.75L}, &C, nullptr, nullptr, Inline);
    EXPECT_TRUE(Near(C, {0.25f, 0.5f, 0.75f, 1}));
    RunColour(rtcolRGBA, {0.125L, 0.5L, 0.75L, 0.375L}, &C, nullptr, nullptr, Inline);
    EXPECT_TRUE(Near(C, {0.125f, 0.5f, 0.75f, 0.375f}));

    const TRoutine Access[] = {rtcolRed, rtcolGreen, rtcolBlue, rtcolAlpha};
    const float Expected[] = {0.125f, 0.5f, 0.75f, 0.375f};
    for (int I = 0; I < 4; ++I) {
      const TRoutineRun Run = RunColour(Access[I], {}, &C, nullptr, nullptr, Inline);
      ASSERT_EQ(Run.Results.size(), 1u);
      EXPECT_EQ(Run.Results[0], Expected[I]);
    }

    // Source and result may be the same colour.
    TFloatColor M{0.5f, 1, 0.25f, 1};
    RunColour(rtcolMul, {2}, &M, &M, nullptr, Inline);
    EXPECT_TRUE(Near(M, {1, 2, 0.5f, 2}));
  }
}

TEST(CompRoutinesColorTest, DivisionCallsTheMultiplication) {
  EXPECT_EQ(GetRoutineInlineSize(rtcolDiv), -1);
  const TFloatColor Source{0.5f, 1, 0.25f, 1};
  TFloatColor Result{};
  RunColour(rtcolDiv, {4}, &Source, &Result);
  EXPECT_TRUE(Near(Result, {0.125f, 0.25f, 0.0625f, 0.25f}));
}

TEST(CompRoutinesColorTest, HSLSextants) {
  // Full saturation at lightness one half: one unit of hue per sextant.
  const struct {
    long double Hue;
    TFloatColor Expected;
  } Rows[] = {
      {0, {1, 0, 0, 1}},    {1, {1, 1, 0, 1}},    {2, {0, 1, 0, 1}},      {3, {0, 1, 1, 1}},
      {4, {0, 0, 1, 1}},    {5, {1, 0, 1, 1}},    {0.5L, {1, 0.5f, 0, 1}}, {4.5L, {0.5f, 0, 1, 1}},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(static_cast<double>(Row.Hue));
    TFloatColor C{};
    RunColour(rtcolHSL, {Row.Hue, 1, 0.5L}, &C);
    EXPECT_TRUE(Near(C, Row.Expected));
    RunColour(rtcolHSLA, {Row.Hue, 1, 0.5L, 0.25L}, &C);
    TFloatColor WithAlpha = Row.Expected;
    WithAlpha.Alpha = 0.25f;
    EXPECT_TRUE(Near(C, WithAlpha));
  }
  // Lightness 0 is black whatever the hue; saturation 0 is grey.
  TFloatColor C{};
  RunColour(rtcolHSL, {3, 1, 0}, &C);
  EXPECT_TRUE(Near(C, {0, 0, 0, 1}));
  RunColour(rtcolHSL, {3, 0, 0.25L}, &C);
  EXPECT_TRUE(Near(C, {0.25f, 0.25f, 0.25f, 1}));
}

TEST(CompRoutinesColorTest, HueSaturationLightness) {
  const struct {
    TFloatColor Color;
    float Hue, Saturation, Lightness;
  } Rows[] = {
      {{1, 0, 0, 1}, 0, 1, 0.5f},
      {{0, 0, 1, 1}, 4, 1, 0.5f},
      {{0.25f, 0.25f, 0.75f, 1}, 4, 0.5f, 0.5f},
      {{1, 1, 0, 0}, 1, 1, 0.5f},
      {{0.5f, 0.5f, 0.5f, 1}, 0, 0, 0.5f},
  };
  for (const auto& Row : Rows) {
    SCOPED_TRACE(Text(Row.Color));
    const TRoutineRun Hue = RunColour(rtcolHue, {}, &Row.Color);
    const TRoutineRun Sat = RunColour(rtcolSat, {}, &Row.Color);
    const TRoutineRun Lum = RunColour(rtcolLum, {}, &Row.Color);
    ASSERT_EQ(Hue.Results.size(), 1u);
    ASSERT_EQ(Sat.Results.size(), 1u);
    ASSERT_EQ(Lum.Results.size(), 1u);
    EXPECT_NEAR(static_cast<double>(Hue.Results[0]), Row.Hue, 1e-6);
    EXPECT_NEAR(static_cast<double>(Sat.Results[0]), Row.Saturation, 1e-6);
    EXPECT_NEAR(static_cast<double>(Lum.Results[0]), Row.Lightness, 1e-6);
  }
}

TEST(CompRoutinesColorTest, BlendWeighsAllFourChannels) {
  const TFloatColor A{0, 1, 0.5f, 0}, B{1, 0, 0.5f, 1};
  const struct {
    long double T;
    TFloatColor Expected;
  } Rows[] = {{0, A}, {1, B}, {0.25L, {0.25f, 0.75f, 0.5f, 0.25f}}, {2, {2, -1, 0.5f, 2}}};
  for (const auto& Row : Rows) {
    TFloatColor R{};
    RunColour(rtcolBlend, {Row.T}, &A, &B, &R);
    EXPECT_TRUE(Near(R, Row.Expected)) << static_cast<double>(Row.T);
  }
  // The result may be one of the operands.
  TFloatColor Same = A;
  RunColour(rtcolBlend, {0.5L}, &Same, &B, &Same);
  EXPECT_TRUE(Near(Same, {0.5f, 0.5f, 0.5f, 0.5f}));
}

struct TComposeRow {
  TFloatColor A, B;
  float T;
  TFloatColor Expected;
};

const TComposeRow ComposeRows[] = {
    // Both alphas 0: alpha 0 and the bottom colour.
    {{0.2f, 0.4f, 0.6f, 0}, {0.9f, 0.8f, 0.7f, 0}, 0.7f, {0.2f, 0.4f, 0.6f, 0}},
    // t = 1 over an opaque top colour: the top colour, whatever the bottom one.
    {{0.3f, 0.3f, 0.3f, 0.5f}, {0.9f, 0.1f, 0.2f, 1}, 1, {0.9f, 0.1f, 0.2f, 1}},
    // Half-transparent top over an opaque bottom: m = 1/2.
    {{1, 0, 0, 1}, {0, 0, 1, 0.5f}, 1, {0.5f, 0, 0.5f, 1}},
    // d = 0.25, A = 0.25: m = 1.
    {{1, 1, 1, 0}, {0, 0.5f, 0, 0.5f}, 0.5f, {0, 0.5f, 0, 0.25f}},
    // d = 0.25, A = 0.5 + 0.25 - 0.125 = 0.625: m = 0.4.
    {{1, 0, 0, 0.5f}, {0, 0, 1, 0.5f}, 0.5f, {0.6f, 0, 0.4f, 0.625f}},
};

TEST(CompRoutinesColorTest, ComposeTable) {
  for (const TComposeRow& Row : ComposeRows) {
    SCOPED_TRACE(Text(Row.A) + " " + Text(Row.B) + " " + std::to_string(Row.T));
    TFloatColor R{};
    RunColour(rtcolCompose, {Row.T}, &Row.A, &Row.B, &R);
    EXPECT_TRUE(Near(R, Row.Expected));
  }
}

// Distinct colours for the plain and the masked lookup, and for the two
// mappers (the index in red).
class TTestMapper : public IGradientColorMapper {
public:
  explicit TTestMapper(float Blue) : FBlue(Blue) {}
  TFloatColor GradientColor(float Value) override { return {Value, 1 - Value, FBlue, 1}; }
  TFloatColor GradientColorMasked(float Value) override { return {Value, 1 - Value, FBlue, 0.5f}; }

private:
  float FBlue;
};

TEST(CompRoutinesColorTest, GradientsAskTheirMapper) {
  TTestMapper Inside(0.25f), Outside(0.75f);
  TTestFractalVars Vars;
  Vars.Get()->InsideMapper = static_cast<IGradientColorMapper*>(&Inside);
  Vars.Get()->OutsideMapper = static_cast<IGradientColorMapper*>(&Outside);
  TFloatColor C{};
  RunColour(rtcolInsideGradient, {0.375L}, &C, nullptr, nullptr, false, Vars.Get());
  EXPECT_TRUE(Near(C, {0.375f, 0.625f, 0.25f, 1}));
  RunColour(rtcolOutsideGradient, {0.125L}, &C, nullptr, nullptr, false, Vars.Get());
  EXPECT_TRUE(Near(C, {0.125f, 0.875f, 0.75f, 1}));

  // Without a mapper the colour keeps the index in its first word.
  Vars.Get()->InsideMapper = nullptr;
  C = TFloatColor{0, 0.5f, 0.5f, 0.5f};
  RunColour(rtcolInsideGradient, {0.625L}, &C, nullptr, nullptr, false, Vars.Get());
  EXPECT_TRUE(Near(C, {0.625f, 0.5f, 0.5f, 0.5f}));
}

struct TMergeRow {
  TRoutine Routine;
  TFloatColor A, B;
  TFloatColor Expected;  // alpha: always B's
};

const TMergeRow MergeRows[] = {
    {rtcolMergeNormal, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.5f, 0.6f, 0.7f, 0.8f}},
    {rtcolMergeMultiply, {0.5f, 1, 0, 1}, {0.5f, 0.25f, 1, 0.5f}, {0.25f, 0.25f, 0, 0.5f}},
    {rtcolMergeScreen, {0.5f, 1, 0, 1}, {0.5f, 0.25f, 1, 0.5f}, {0.75f, 1, 1, 0.5f}},
    {rtcolMergeOverlay, {0.5f, 0.25f, 0.75f, 1}, {0.75f, 0.5f, 0.5f, 1}, {0.75f, 0.25f, 0.75f, 1}},
    {rtcolMergeOverlay, {0.5f, 0.5f, NaN, 1}, {0.75f, 0, 0.5f, 1}, {0.75f, 0, NaN, 1}},
    {rtcolMergeSoftLight, {0.5f, 0.2f, 0.8f, 1}, {0.5f, 0.25f, 1, 1}, {0.5f, 0.15f, 0.9f, 1}},
    {rtcolMergeSoftLight, {0.4f, 1, 0, 1}, {0.75f, 0, 0.5f, 1}, {0.55f, 0.5f, 0, 1}},
    {rtcolMergeHardLight, {0.5f, 0.5f, 0.2f, 1}, {0.5f, 0.75f, 0.25f, 1}, {0.5f, 0.75f, 0.1f, 1}},
    {rtcolMergeHardLight, {NaN, 0.5f, 0.2f, 1}, {NaN, 0, 0.25f, 1}, {NaN, 0, 0.1f, 1}},
    {rtcolMergeDarken, {0.5f, 0.5f, 0.2f, 1}, {0.5f, 0.25f, 0.75f, 0.5f}, {0.5f, 0.25f, 0.2f, 0.5f}},
    {rtcolMergeLighten, {0.5f, 0.5f, 0.2f, 1}, {0.5f, 0.25f, 0.75f, 0.5f}, {0.5f, 0.5f, 0.75f, 0.5f}},
    {rtcolMergeDifference, {0.5f, 0.25f, 1, 1}, {0.25f, 0.5f, 0, 1}, {0.25f, 0.25f, 1, 1}},
    {rtcolMergeAddition, {0.5f, 0.75f, NaN, 1}, {0.25f, 0.5f, 0.5f, 1}, {0.75f, 1, NaN, 1}},
    {rtcolMergeSubtraction, {0.5f, 0.25f, NaN, 1}, {0.25f, 0.5f, 0.5f, 1}, {0.25f, 0, NaN, 1}},
    // Hue of b (blue, 4) with saturation and lightness of a (grey 0.5, then red).
    {rtcolMergeHue, {1, 0, 0, 1}, {0, 0, 1, 0.5f}, {0, 0, 1, 0.5f}},
    {rtcolMergeHue, {0.75f, 0.25f, 0.25f, 1}, {0, 1, 0, 1}, {0.25f, 0.75f, 0.25f, 1}},
    // Saturation of b (0) with the rest of a: grey at a's lightness.
    {rtcolMergeSaturation, {1, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 1}, {0.5f, 0.5f, 0.5f, 1}},
    // Hue and saturation of b (green, 1) with lightness of a (0.25).
    {rtcolMergeColor, {0.25f, 0.25f, 0.25f, 1}, {0, 1, 0, 1}, {0, 0.5f, 0, 1}},
    // Lightness of b (0.75) with hue and saturation of a (red, 1).
    {rtcolMergeLuminance, {1, 0, 0, 1}, {0.75f, 0.75f, 0.75f, 1}, {1, 0.5f, 0.5f, 1}},
    // Hues 4 and 4 give 2; saturations 1 + 1 - 0.5 clamp to 1; lightness 0.5 + 0.5 - 0.5.
    {rtcolMergeHSLAddition, {0, 0, 1, 1}, {0, 0, 1, 0.25f}, {0, 1, 0, 0.25f}},
    {rtcolMergeRed, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.5f, 0.2f, 0.3f, 0.8f}},
    {rtcolMergeGreen, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.1f, 0.6f, 0.3f, 0.8f}},
    {rtcolMergeBlue, {0.1f, 0.2f, 0.3f, 0.4f}, {0.5f, 0.6f, 0.7f, 0.8f}, {0.1f, 0.2f, 0.7f, 0.8f}},
};

using TColorRoutine = void (*)(const TFloatColor*, const TFloatColor*, TFloatColor*);

TEST(CompRoutinesColorTest, MergeModes) {
  for (const TMergeRow& Row : MergeRows) {
    SCOPED_TRACE(Row.Routine);
    const auto Merge = reinterpret_cast<TColorRoutine>(GetRoutineAddress(Row.Routine));
    ASSERT_NE(Merge, nullptr);
    TFloatColor R{};
    Merge(&Row.A, &Row.B, &R);
    EXPECT_TRUE(Near(R, Row.Expected, 1e-6f));
    // The result may be the bottom colour itself.
    TFloatColor Same = Row.A;
    Merge(&Same, &Row.B, &Same);
    EXPECT_TRUE(Near(Same, Row.Expected, 1e-6f));
  }
}

TEST(CompRoutinesColorTest, BranchEdgesTakeTheFirstBranch) {
  // Both branches meet at the edge; only their rounding tells them apart:
  // with a tiny e, 1 - (1 - e) x 1 is 0 while the second branch gives e.
  const float E = 1e-10f;
  TFloatColor R{};
  const TFloatColor Half{0.5f, 0.5f, 0.5f, 1}, Tiny{E, E, E, 1};
  MergeOverlay(&Half, &Tiny, &R);
  EXPECT_EQ(R.Red, 0.0f);
  MergeSoftLight(&Tiny, &Half, &R);
  EXPECT_EQ(R.Red, 0.0f);
  MergeHardLight(&Tiny, &Half, &R);
  EXPECT_EQ(R.Red, 0.0f);
  // Just below the edge the second branch gives e x (2b) or (b + 0.5) x e.
  const TFloatColor Below{0.25f, 0.25f, 0.25f, 1};
  MergeSoftLight(&Tiny, &Below, &R);
  EXPECT_EQ(R.Red, 0.75f * E);
  MergeHardLight(&Tiny, &Below, &R);
  EXPECT_EQ(R.Red, 0.5f * E);
}

TEST(CompRoutinesColorTest, DarkenAndLightenKeepTheBottomChannelOnEquality) {
  // +0 and -0 are equal: the bottom channel's sign shows which one is kept.
  const TFloatColor A{-0.0f, 0.5f, 0, 1}, B{0.0f, 0.5f, -0.0f, 1};
  for (const TRoutine Routine : {rtcolMergeDarken, rtcolMergeLighten}) {
    TFloatColor R{};
    reinterpret_cast<TColorRoutine>(GetRoutineAddress(Routine))(&A, &B, &R);
    EXPECT_TRUE(std::signbit(R.Red)) << Routine;
    EXPECT_FALSE(std::signbit(R.Blue)) << Routine;
  }
}

TEST(CompRoutinesColorTest, AdditionAndSubtractionOfColours) {
  const TFloatColor A{0.5f, 1, 0, 1}, B{0.25f, 0.5f, 1, 0.5f};
  TFloatColor R{};
  reinterpret_cast<TColorRoutine>(GetRoutineAddress(rtcolAdd))(&A, &B, &R);
  EXPECT_TRUE(Near(R, {0.75f, 1.5f, 1, 1.5f}));
  reinterpret_cast<TColorRoutine>(GetRoutineAddress(rtcolSub))(&A, &B, &R);
  EXPECT_TRUE(Near(R, {0.25f, 0.5f, -1, 0.5f}));
}

// ---- Arbitrary-precision handlers ----

class HugeColorTest : public ::testing::Test {
protected:
  THugeProcessor FProcessor{20};
  THugeProcessor* P() { return &FProcessor; }
  // Values[0] ends on top.
  void Push(const std::vector<long double>& Values) {
    for (size_t I = Values.size(); I-- > 0;) THugeProcessor::LoadExtended(P(), Values[I]);
  }
  int32_t Depth() { return THugeProcessor::RegisterCount - FProcessor.GetTop(); }
  template <class TProc>
  TProc* Handler(TRoutine Routine) {
    return reinterpret_cast<TProc*>(reinterpret_cast<void*>(GetHugeRoutineAddress(Routine)));
  }
};

using THugeResultProc = void(THugeProcessor*, TFloatColor*);
using THugeAccessProc = void(THugeProcessor*, const TFloatColor*);
using THugeUnaryProc = void(THugeProcessor*, const TFloatColor*, TFloatColor*);
using THugeBinaryProc = void(THugeProcessor*, const TFloatColor*, const TFloatColor*, TFloatColor*);

TEST_F(HugeColorTest, ConstructionAgreesWithTheNativeBodies) {
  const std::vector<long double> Operands[] = {{0.1L, 0.7L, 1.0L / 3, 0.9L}, {2.5L, 0.25L, 0.6L, 0}};
  const struct {
    TRoutine Routine;
    size_t Count;
  } Rows[] = {{rtcolRGB, 3}, {rtcolRGBA, 4}, {rtcolHSL, 3}, {rtcolHSLA, 4}};
  for (const auto& Row : Rows)
    for (const auto& All : Operands) {
      SCOPED_TRACE(Row.Routine);
      const std::vector<long double> O(All.begin(), All.begin() + static_cast<ptrdiff_t>(Row.Count));
      TFloatColor Native{}, Huge{};
      RunColour(Row.Routine, O, &Native);
      Push(O);
      Handler<THugeResultProc>(Row.Routine)(P(), &Huge);
      EXPECT_EQ(Depth(), 0);
      EXPECT_TRUE(Near(Huge, Native, 0));
    }
}

TEST_F(HugeColorTest, AccessPushesTheChannel) {
  const TFloatColor C{0.25f, 0.2f, 0.6f, 0.875f};
  const TRoutine Routines[] = {rtcolRed, rtcolGreen, rtcolBlue, rtcolAlpha, rtcolHue, rtcolSat, rtcolLum};
  for (const TRoutine Routine : Routines) {
    SCOPED_TRACE(Routine);
    const TRoutineRun Native = RunColour(Routine, {}, &C);
    Handler<THugeAccessProc>(Routine)(P(), &C);
    ASSERT_EQ(Depth(), 1);
    EXPECT_EQ(THugeProcessor::StoreExtended(P()), Native.Results.at(0));
    THugeProcessor::Pop(P());
  }
}

TEST_F(HugeColorTest, ArithmeticAgreesWithTheNativeBodies) {
  const TFloatColor A{0.2f, 0.4f, 0.6f, 0.8f}, B{0.9f, 0.1f, 0.3f, 0.5f};
  for (const long double T : {0.3L, 2.0L, 0.7L}) {
    SCOPED_TRACE(static_cast<double>(T));
    for (const TRoutine Routine : {rtcolMul, rtcolDiv}) {
      TFloatColor Native{}, Huge{};
      RunColour(Routine, {T}, &A, &Native);
      Push({T});
      Handler<THugeUnaryProc>(Routine)(P(), &A, &Huge);
      EXPECT_EQ(Depth(), 0);
      // The native bodies round once from 80 bits, the handlers in single steps.
      EXPECT_TRUE(Near(Huge, Native, 3e-7f)) << Routine;
    }
    for (const TRoutine Routine : {rtcolBlend, rtcolCompose}) {
      TFloatColor Native{}, Huge{};
      RunColour(Routine, {T}, &A, &B, &Native);
      Push({T});
      Handler<THugeBinaryProc>(Routine)(P(), &A, &B, &Huge);
      EXPECT_EQ(Depth(), 0);
      EXPECT_TRUE(Near(Huge, Native, 1e-6f)) << Routine;
    }
  }
}

TEST_F(HugeColorTest, ComposeDividesOnlyForAPositiveAlpha) {
  // d = -0.5, A = -0.5: the native body divides (m = 1, the top colour),
  // the handler takes m = 0 (the bottom colour).
  const TFloatColor A{1, 0, 0, 0}, B{0, 0, 1, 1};
  TFloatColor Native{}, Huge{};
  RunColour(rtcolCompose, {-0.5L}, &A, &B, &Native);
  EXPECT_TRUE(Near(Native, {0, 0, 1, -0.5f}));
  Push({-0.5L});
  Handler<THugeBinaryProc>(rtcolCompose)(P(), &A, &B, &Huge);
  EXPECT_TRUE(Near(Huge, {1, 0, 0, -0.5f}));
  // The same where both agree: both alphas 0.
  const TFloatColor Clear{0.5f, 0.5f, 0.5f, 0};
  Push({0.5L});
  Handler<THugeBinaryProc>(rtcolCompose)(P(), &Clear, &Clear, &Huge);
  EXPECT_TRUE(Near(Huge, Clear));
}

TEST_F(HugeColorTest, GradientHandlersUseTheMaskedLookup) {
  TTestMapper Inside(0.25f), Outside(0.75f);
  TTestFractalVars Vars;
  Vars.Get()->InsideMapper = static_cast<IGradientColorMapper*>(&Inside);
  Vars.Get()->OutsideMapper = static_cast<IGradientColorMapper*>(&Outside);
  // Called as generated code calls it: the record in R14.
  for (const TRoutine Routine : {rtcolInsideGradient, rtcolOutsideGradient}) {
    SCOPED_TRACE(Routine);
    TFloatColor C{};
    Push({0.375L});
    TRoutineArguments Arguments;
    Arguments.Rdi = P();
    Arguments.Rsi = &C;
    Arguments.Vars = Vars.Get();
    const TRoutineShape Shape{0, 0, 0xFFFFFFFF & ~((1u << rrRBX) | (1u << rrRBP) | (0xFu << rrR12)), false, true};
    const TRoutineRun Run = RunCodeWith(reinterpret_cast<const void*>(GetHugeRoutineAddress(Routine)), Shape, 8, {},
                                        Arguments);
    EXPECT_EQ(Run.Faults, "");
    EXPECT_EQ(Depth(), 0);
    EXPECT_TRUE(Near(C, {0.375f, 0.625f, Routine == rtcolInsideGradient ? 0.25f : 0.75f, 0.5f}));
  }
}

}  // namespace
