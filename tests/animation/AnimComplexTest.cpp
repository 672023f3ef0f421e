/*
 * Checks animated complex values, whose two parts share one text and one set of keys, and animated
 * centres, which follow a magnification. An edit is accepted or refused for both parts together,
 * and an accepted one shifts the keys. The centre tests compare decimal texts through
 * high-precision numbers, since the differences that matter lie far below the precision of a
 * double.
 */
#include "animation/AnimComplex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "general/HugeOper.h"
#include "tests/animation/AnimTestSupport.h"

namespace {

class AnimComplexTest : public ::testing::Test {
protected:
  TAnimationFixtureDoubles D;
};

// The value starts as 0.5/-1, so a row that ends with these numbers was refused as a whole: "x/1"
// does not take over its valid imaginary part. Accepted parts keep their spelling, as "+2.5"
// shows.
TEST_F(AnimComplexTest, ValueTextsSplitAtTheFirstSlash) {
  struct TCase {
    const char* Text;
    const char* Real;
    const char* Imag;
  } Cases[] = {
      {"1/2", "1", "2"},
      {"3", "3", "0"},          // no slash: imaginary part 0
      {"1/2/3", "0.5", "-1"},   // imaginary "2/3" is no number: nothing changes
      {"-1e5/+2.5", "-1e5", "+2.5"},
      {"x/1", "0.5", "-1"},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    TAnimatedComplex V(&D.Owner, "0.5", "-1", {}, 0, 0, 0, 0);
    V.SetValueText(C.Text);
    EXPECT_EQ(V.GetRealText(), C.Real);
    EXPECT_EQ(V.GetImagText(), C.Imag);
  }
}

TEST_F(AnimComplexTest, EachPartHasItsOwnBounds) {
  std::shared_ptr<IComplexValue> V;
  // The bounds come as both minimums, then both maximums: the real part runs from 0 to 1, the
  // imaginary part from -10 to 10.
  CreateAnimatedComplex(V, &D.Owner, "0", "0", {aoMinValid, aoMaxValid}, 0, -10, 1, 10);
  EXPECT_TRUE(V->IsValidRealText("1"));
  EXPECT_FALSE(V->IsValidRealText("2"));
  EXPECT_TRUE(V->IsValidImagText("-5"));
  // 5 alone would be valid, as the SetImag call below shows.
  V->SetText("2", "5");  // one invalid part: neither changes
  EXPECT_EQ(V->GetRealText(), "0");
  EXPECT_EQ(V->GetImagText(), "0");
  V->SetImag(5);
  EXPECT_EQ(V->GetImagText(), "5");
  V->SetRealText("0.25");
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*V).GetValueText(), "0.25/5");
  CreateAnimatedComplexValue(V, &D.Owner, {}, 1.5L, -2, 0, 0, 0, 0);
  EXPECT_EQ(V->GetRealText(), "1.5");
  EXPECT_EQ(V->GetImagText(), "-2");
}

// The value goes from 1/1 to 2/0, a difference of +1 and -1, so the key 3/5 becomes 4/4.
TEST_F(AnimComplexTest, AnEditShiftsBothPartsOfEveryKey) {
  TAnimatedComplex V(&D.Owner, "1", "1", {}, 0, 0, 0, 0);
  V.AddKey(1);
  V.GetKey(V.AddKey(9))->SetValueText("3/5");
  V.SetText("2", "0");
  EXPECT_EQ(V.GetKey(0)->GetValueText(), "2/0");
  EXPECT_EQ(V.GetKey(1)->GetValueText(), "4/4");
}

// Magnification keys 1, 1e15 and 1e30 at frames 1, 11 and 21.
class AnimCenterTest : public AnimComplexTest {
protected:
  // The centre tests add their own keys to a separate value, so this one only supplies the zoom.
  void SetUp() override {
    CreateAnimatedFloatFromText(Magnification, &D.Owner, "1", {}, 0, 0);
    auto& M = dynamic_cast<IAnimatedObject&>(*Magnification);
    M.AddKey(1);
    M.GetKey(M.AddKey(11))->SetValueText("1e15");
    M.GetKey(M.AddKey(21))->SetValueText("1e30");
  }
  std::shared_ptr<IFloatValue> Magnification;
};

// |Text - Expected| < 10^-Digits, compared at 60 digits.
bool CloseTo(const std::string& Text, const std::string& Expected, int Digits) {
  // 60 digits leave room for values near 1 that are compared to within 1e-30. Sub and Abs change A
  // in place.
  THugeFloatOper A(60), B(60), Tolerance(60);
  A.SetText(Text);
  B.SetText(Expected);
  A.Sub(B);
  A.Abs();
  Tolerance.SetText("1e-" + std::to_string(Digits));
  return A.Compare(Tolerance) < 0;
}

// At frame 11 the zoom has reached 1e15 of 1e30, and the centre is already all but at its second
// key: only 0.5e-15 of the way is left. The same fraction applies to both parts, so the imaginary
// part is 2 * (1 - 0.5e-15).
TEST_F(AnimCenterTest, TheCenterKeepsPaceWithTheZoom) {
  std::shared_ptr<IComplexValue> Center;
  CreateAnimatedCenter(Center, &D.Owner,
                       std::dynamic_pointer_cast<IAnimatedFloatValue>(Magnification));
  EXPECT_EQ(Center->GetRealText(), "0");
  auto& C = dynamic_cast<IAnimatedObject&>(*Center);
  C.AddKey(1);
  C.GetKey(C.AddKey(21))->SetValueText("1/2");
  D.Controller.SetCurrentFrame(11);
  // first + (second - first) * (1 - 0.5e-15)
  EXPECT_TRUE(CloseTo(Center->GetRealText(), "0.9999999999999995", 30)) << Center->GetRealText();
  EXPECT_TRUE(CloseTo(Center->GetImagText(), "1.999999999999999", 30)) << Center->GetImagText();
}

// With the same magnification at both keys the zoom gives no pace to follow, so the curves of the
// centre's own keys decide.
TEST_F(AnimCenterTest, EqualMagnificationsFollowTheComplexRule) {
  std::shared_ptr<IComplexValue> Center;
  CreateAnimatedCenter(Center, &D.Owner,
                       std::dynamic_pointer_cast<IAnimatedFloatValue>(Magnification));
  auto& C = dynamic_cast<IAnimatedObject&>(*Center);
  // Keys at frames 21 and 31: the magnification holds 1e30 there.
  C.GetKey(C.AddKey(21))->SetValueText("0/0");
  C.GetKey(C.AddKey(31))->SetValueText("10/20");
  C.GetKey(0)->SetCurveOut(acStep);
  D.Controller.SetCurrentFrame(26);
  EXPECT_EQ(Center->GetRealText(), "0");  // its own step curve holds
  // Changing the curves is enough to recalculate the value; the frame is not set again. Frame 26
  // is halfway from 21 to 31, so the real part is 10 times the midpoint weight 0.5000000111758709.
  C.GetKey(0)->SetCurveOut(acLinear);
  C.GetKey(1)->SetCurveIn(acLinear);
  EXPECT_TRUE(CloseTo(Center->GetRealText(), "5.000000111758709", 14)) << Center->GetRealText();
}

}  // namespace
