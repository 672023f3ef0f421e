#include "animation/AnimClassesInterpolate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "general/HugeBase.h"

namespace {

// A key that is only a frame and two curves.
class TStubKey : public IAnimationKey {
public:
  TStubKey(int32_t Frame, TAnimationCurve In, TAnimationCurve Out)
      : FFrame(Frame), FIn(In), FOut(Out) {}
  int32_t GetFrame() override { return FFrame; }
  TAnimationCurve GetCurveIn() override { return FIn; }
  int32_t GetTime() override { return 0; }
  TAnimationCurve GetCurveOut() override { return FOut; }
  std::string GetValueText() override { return {}; }
  void SetFrame(int32_t) override {}
  void SetCurveIn(TAnimationCurve) override {}
  void SetTime(int32_t) override {}
  void SetCurveOut(TAnimationCurve) override {}
  void SetValueText(const std::string&) override {}

private:
  int32_t FFrame;
  TAnimationCurve FIn, FOut;
};

// Four keys at the given frames (0 = missing), all with one curve, and the
// search at Frame between the second and the third.
class TSearchFixture {
public:
  TSearchFixture(std::array<int32_t, 4> Frames, TAnimationCurve Curve, double Frame) {
    for (int I = 0; I < 4; ++I)
      if (Frames[I] != 0) FKeys[I] = std::make_unique<TStubKey>(Frames[I], Curve, Curve);
    Search.Key0 = FKeys[0].get();
    Search.Key1 = FKeys[1].get();
    Search.Key2 = FKeys[2].get();
    Search.Key3 = FKeys[3].get();
    if (Search.Key2 != nullptr)
      Search.Fraction = (Frame - Frames[1]) / double(Frames[2] - Frames[1]);
  }
  TAnimationKeySearch Search;

private:
  std::unique_ptr<TStubKey> FKeys[4];
};

constexpr double LinearHalf = 0.5000000111758709;

}  // namespace

// Extended and integer interpolation from one table: keys (frames, 0 for
// none), curve, exponential option, values, frame -> expected value.
TEST(AnimClassesInterpolateTest, ExtendedAndOrdinalTable) {
  struct TCase {
    const char* Name;
    std::array<int32_t, 4> Frames;
    TAnimationCurve Curve;
    bool Exponential;
    std::array<long double, 4> V;
    double Frame;
    long double Expected;
    int32_t ExpectedOrdinal;
  };
  const TCase Cases[] = {
      // The single-precision control values bend the straight line slightly.
      {"linear middle", {0, 1, 3, 0}, acLinear, false, {0, 0, 1, 1}, 2, LinearHalf, 1},
      {"integer 0..3", {0, 1, 3, 0}, acLinear, false, {0, 0, 3, 3}, 2, 3 * LinearHalf, 2},
      {"linear at the key", {0, 1, 5, 0}, acLinear, false, {7, 7, 11, 11}, 1, 7, 7},
      {"geometric 1..100", {0, 1, 3, 0}, acLinear, true, {1, 1, 100, 100}, 2,
       10.000000514667888L, 10},
      {"geometric across zero falls back", {0, 1, 3, 0}, acLinear, true, {-1, -1, 1, 1}, 2,
       -1 + 2 * LinearHalf, 0},
      {"geometric from zero falls back", {0, 1, 3, 0}, acLinear, true, {0, 0, 4, 4}, 2,
       4 * LinearHalf, 2},
      // Smooth keys on a straight line: e = f = 1/2 in the middle segment,
      // h(t) = t^3 - 1.5 t^2 + 1.5 t.
      {"smooth straight middle", {1, 11, 21, 31}, acSmooth, false, {0, 10, 20, 30}, 16, 15, 15},
      {"smooth straight quarter", {1, 11, 21, 31}, acSmooth, false, {0, 10, 20, 30}, 13.5,
       10 + 10 * 0.296875L, 13},
      // A turning point at Key1 (flat start), no Key3 (flat end):
      // h = -2t^3 + 3t^2.
      {"smooth turning point", {1, 5, 9, 0}, acSmooth, false, {0, 10, 6, 6}, 6,
       10 - 4 * 0.15625L, 9},
      // First segment of the list: no Key0, so the start is flat (e = 0);
      // G = 4 * 4 / 4, f = 1 - 4 / 8 = 1/2; h(1/2) = -0.5/8 + 1.5/4 = 0.3125.
      {"smooth first segment", {0, 1, 5, 9}, acSmooth, false, {2, 2, 6, 10}, 3,
       2 + 4 * 0.3125L, 3},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSearchFixture F(C.Frames, C.Curve, C.Frame);
    const long double R =
        InterpolateExtended(F.Search, C.Exponential, C.V[0], C.V[1], C.V[2], C.V[3]);
    const long double Expected = C.Expected;
    const int32_t ExpectedOrdinal = C.ExpectedOrdinal;
    EXPECT_NEAR(static_cast<double>(R), static_cast<double>(Expected),
                1e-15 * std::max(1.0, std::fabs(static_cast<double>(Expected))));
    EXPECT_EQ(InterpolateOrdinal(F.Search, C.Exponential, int32_t(C.V[0]), int32_t(C.V[1]),
                                 int32_t(C.V[2]), int32_t(C.V[3])),
              ExpectedOrdinal);
  }
}

TEST(AnimClassesInterpolateTest, LinearHalfIsTheSinglePrecisionCurve) {
  TSearchFixture F({0, 1, 3, 0}, acLinear, 2);
  EXPECT_EQ(static_cast<double>(InterpolateExtended(F.Search, false, 0, 0, 1, 1)), LinearHalf);
}

TEST(AnimClassesInterpolateTest, OrdinalHoldsOnStepsAndAfterTheLastKey) {
  TSearchFixture Step({0, 1, 3, 0}, acStep, 2);
  EXPECT_EQ(InterpolateOrdinal(Step.Search, false, 0, 5, 9, 0), 5);
  TSearchFixture Last({0, 4, 0, 0}, acLinear, 6);
  EXPECT_EQ(InterpolateOrdinal(Last.Search, false, 0, 5, 0, 0), 5);
  // Halves to even: 1 + 1.0000000223 would be 2; an exact half needs e = f.
  TSearchFixture Smooth({1, 11, 21, 31}, acSmooth, 16);
  EXPECT_EQ(InterpolateOrdinal(Smooth.Search, false, 0, 1, 2, 3), 2);  // 1.5 -> 2
  EXPECT_EQ(InterpolateOrdinal(Smooth.Search, false, 2, 3, 4, 5), 4);  // 3.5 -> 4
  EXPECT_EQ(InterpolateOrdinal(Smooth.Search, false, -1, 0, 5, 10), 2);  // 2.5 -> 2
}

TEST(AnimClassesInterpolateTest, OutCurveShapesTheStartInCurveTheEnd) {
  // Out-curve linear at Key1, in-curve smooth at Key2 without Key3: e = 1/3
  // (single), f = 1.
  auto K1 = std::make_unique<TStubKey>(1, acLinear, acLinear);
  auto K2 = std::make_unique<TStubKey>(3, acSmooth, acSmooth);
  TAnimationKeySearch S;
  S.Key1 = K1.get();
  S.Key2 = K2.get();
  S.Fraction = 0.5;
  const long double E = 1.0f / 3.0f;
  const long double H = (3 * E + 1 - 3) * 0.125L + (3 - 6 * E) * 0.25L + 3 * E * 0.5L;
  EXPECT_EQ(InterpolateExtended(S, false, 0, 0, 1, 1), H);
}

// Text interpolation: (keys, curve, exponential, texts, frame) -> text.
TEST(AnimClassesInterpolateTest, FloatAndHugeTextTable) {
  struct TCase {
    const char* Name;
    std::array<int32_t, 4> Frames;
    TAnimationCurve Curve;
    bool Exponential;
    std::array<const char*, 4> T;
    double Frame;
    const char* Expected;
  };
  const TCase Cases[] = {
      {"held text as written", {0, 1, 3, 0}, acStep, false, {"", "1.50", "9", ""}, 2, "1.50"},
      {"after the last key", {0, 1, 0, 0}, acLinear, false, {"", "2.0", "", ""}, 5, "2.0"},
      {"extended, 18 digits", {0, 1, 3, 0}, acLinear, false, {"", "0", "1", ""}, 2,
       "0.500000011175870895"},
      {"zero start stays extended", {0, 1, 3, 0}, acLinear, false, {"", "0", "1E-20", ""}, 2,
       "5.00000011175870895E-21"},
      {"geometric", {0, 1, 3, 0}, acLinear, true, {"", "1", "100", ""}, 2,
       "10.0000005146678877"},
      {"smooth straight", {1, 11, 21, 31}, acSmooth, false, {"0", "10", "20", "30"}, 16, "15"},
      // Twelve equal digits: arbitrary precision at 17 + 6 = 23 digits, so
      // the 0.5000000111758709 of the curve shows only beyond them.
      {"close keys", {0, 1, 3, 0}, acLinear, false,
       {"", "1.000000000000001", "1.000000000000002", ""}, 2, "1.0000000000000015"},
      {"close keys geometric", {0, 1, 3, 0}, acLinear, true,
       {"", "1.000000000000001", "1.000000000000002", ""}, 2, "1.0000000000000015"},
      {"close keys, longer texts", {0, 1, 3, 0}, acLinear, false,
       {"", "1.00000000000000100000", "1.00000000000000200000", ""}, 2,
       "1.000000000000001500000011176"},
      {"close smooth keys on a line", {1, 11, 21, 31}, acSmooth, false,
       {"1.00000000000000000000", "1.00000000000000000010", "1.00000000000000000020",
        "1.00000000000000000030"},
       16, "1.00000000000000000015"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TSearchFixture F(C.Frames, C.Curve, C.Frame);
    EXPECT_EQ(InterpolateFloatText(F.Search, C.Exponential, C.T[0], C.T[1], C.T[2], C.T[3]),
              C.Expected);
  }
}

TEST(AnimClassesInterpolateTest, BadKeyTextRaisesConversionError) {
  TSearchFixture F({0, 1, 3, 0}, acLinear, 2);
  EXPECT_THROW(InterpolateFloatText(F.Search, false, "", "1", "x", ""), EConvertError);
  EXPECT_THROW(InterpolateFloatText(F.Search, false, "", "", "1", ""), EConvertError);
  // A held segment does not read the texts at all.
  TSearchFixture Step({0, 1, 3, 0}, acStep, 2);
  EXPECT_EQ(InterpolateFloatText(Step.Search, false, "", "1", "x", ""), "1");
}

TEST(AnimClassesInterpolateTest, ShiftOfAllKeys) {
  struct TCase {
    bool Exponential;
    const char* Old;
    const char* New;
    const char* Scale;
    const char* Offset;
    const char* Value;
    const char* Shifted;
  } Cases[] = {
      {false, "1", "3", "1", "2", "5", "7"},
      {false, "0.5", "0.25", "1", "-0.25", "-1", "-1.25"},
      {true, "2", "6", "3", "0", "5", "15"},
      {true, "0", "6", "1", "6", "5", "11"},  // no ratio from zero
      // The difference is exact only to the working precision of its
      // operands; applied at the precision of the values it is exact again.
      {false, "1.0000000000000000000001", "1.0000000000000000000002", "1", nullptr, "3",
       "3.0000000000000000000001"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Old);
    std::string Scale, Offset;
    GetHugeOffset(C.Exponential, C.Old, C.New, Scale, Offset);
    EXPECT_EQ(Scale, C.Scale);
    if (C.Offset != nullptr) {
      EXPECT_EQ(Offset, C.Offset);
    }
    EXPECT_EQ(ApplyHugeOffset(C.Value, Scale, Offset), C.Shifted);
    // The key being edited lands on the new value.
    EXPECT_EQ(ApplyHugeOffset(C.Old, Scale, Offset), ApplyHugeOffset(C.New, "1", "0"));
  }
}
