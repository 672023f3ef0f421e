/*
 * Checks animated floating-point values: which texts they accept, when they notify their owner,
 * how the factories fill a shared pointer, and what lies between two keys. The values hang on the
 * fixture's recording controller and owner, so notifications can be read from one log, and moving
 * that controller to another frame makes a keyed value take its interpolated text.
 */
#include "animation/AnimFloats.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "general/CommonUtils.h"
#include "tests/animation/AnimTestSupport.h"

namespace {

class AnimFloatsTest : public ::testing::Test {
protected:
  TAnimationFixtureDoubles D;
};

TEST_F(AnimFloatsTest, ValidityFollowsSyntaxAndBounds) {
  struct TCase {
    TAnimatedOptions Options;
    long double Minimum, Maximum;
    const char* Text;
    bool Valid;
  } Cases[] = {
      {{}, 0, 0, "-5", true},  // without bounds every number is valid
      {{}, 0, 0, "1e-300", true},
      {{}, 0, 0, "abc", false},
      {{}, 0, 0, "", false},
      {{}, 0, 0, "1 ", false},
      {{aoMinValid, aoMinExclusive}, 0, 0, "0", false},
      {{aoMinValid, aoMinExclusive}, 0, 0, "1e-300", true},
      {{aoMinValid}, 0, 0, "0", true},
      {{aoMinValid}, 0, 0, "-1e-300", false},
      {{aoMaxValid}, 0, 1, "1", true},
      {{aoMaxValid, aoMaxExclusive}, 0, 1, "1", false},
      {{aoMaxValid, aoMaxExclusive}, 0, 1, "0.999", true},
      {{aoMinValid, aoMaxValid}, -1, 1, "2", false},
      {{aoMinExclusive}, 0, 0, "0", true},  // exclusive alone bounds nothing
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TAnimatedFloat V(&D.Owner, "0.5", C.Options, C.Minimum, C.Maximum);
    EXPECT_EQ(V.IsValidText(C.Text), C.Valid);
    // A refused text raises nothing and leaves the starting 0.5, so rejection shows as an
    // unchanged text.
    V.SetText(C.Text);
    EXPECT_EQ(V.GetText(), C.Valid ? C.Text : "0.5");
  }
}

TEST_F(AnimFloatsTest, TextsAreComparedExactly) {
  TAnimatedFloat V(&D.Owner, "1", {}, 0, 0);
  V.SetText("1");
  // ValueChanging is sent even for an equal text; only ValueChanged depends on a real difference.
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Owner.ValueChanging"}));
  D.Log.clear();
  V.SetText("1.0");  // the same number written differently is a change
  EXPECT_EQ(D.Log, (std::vector<std::string>{"Owner.ValueChanging", "Owner.ValueChanged"}));
  EXPECT_EQ(V.GetText(), "1.0");
  V.SetValue(2.5L);
  EXPECT_EQ(V.GetText(), "2.5");
  EXPECT_EQ(V.GetValue(), 2.5L);
}

TEST_F(AnimFloatsTest, Factories) {
  std::shared_ptr<IFloatValue> V;
  CreateAnimatedFloatFromText(V, &D.Owner, "1.50", {aoExponential}, 0, 0);
  EXPECT_EQ(V->GetText(), "1.50");
  EXPECT_TRUE(dynamic_cast<IAnimatedObject&>(*V).GetExponential());
  CreateAnimatedFloat(V, &D.Owner, {aoMinValid}, 0.1L, 0, 0);
  // 0.1 has no exact binary form, so the expected text comes from ExtendedToStr instead of a
  // literal.
  EXPECT_EQ(V->GetText(), ExtendedToStr(0.1L));
  EXPECT_FALSE(V->IsValidText("-1"));
  // The replaced value is gone from its owner.
  EXPECT_EQ(D.Owner.Children.size(), 1u);
  CreateAnimatedFloatValue(V, &D.Owner, {}, 3);
  EXPECT_EQ(V->GetText(), "3");
  EXPECT_TRUE(V->IsValidText("-1"));
}

TEST_F(AnimFloatsTest, InterpolatesBetweenKeys) {
  TAnimatedFloat V(&D.Owner, "1", {aoExponential}, 0, 0);
  V.AddKey(1);
  V.GetKey(V.AddKey(11))->SetValueText("100");
  V.GetKey(0)->SetCurveOut(acLinear);
  V.GetKey(1)->SetCurveIn(acLinear);
  // Frame 6 is (6 - 1) / (11 - 1) = 0.5 of the way. With aoExponential that gives 1 * 100^0.5 =
  // 10, where a plain linear blend would give 50.5.
  D.Controller.SetCurrentFrame(6);
  // The geometric middle, shifted by the single-precision control values.
  EXPECT_NEAR(StrToExtended(V.GetText()), 10.000000514667888L, 1e-13L);
  // Asking for another frame changes nothing.
  EXPECT_EQ(V.GetTextAtFrame(11), "100");
  EXPECT_NEAR(StrToExtended(V.GetText()), 10.000000514667888L, 1e-13L);
}

TEST_F(AnimFloatsTest, KeysAgreeingToTwelveDigitsKeepTheirDigits) {
  TAnimatedFloat V(&D.Owner, "1.00000000000000000000001", {}, 0, 0);
  V.AddKey(1);
  V.GetKey(V.AddKey(3))->SetValueText("1.00000000000000000000003");
  // Frame 2 is midway between the keys at 1 and 3, so the last digits 1 and 3 must meet at 2.
  D.Controller.SetCurrentFrame(2);
  // Far beyond what an extended value holds.
  EXPECT_EQ(V.GetText().substr(0, 25), "1.00000000000000000000002") << V.GetText();
}

}  // namespace
