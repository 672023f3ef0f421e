/*
 * Checks animated whole numbers, both plain ones with a range and ones whose values carry names,
 * such as enumerations and booleans. Texts go in through IAnimatedObject and numbers are read
 * through IOrdinalValue, two interfaces of the same object reached by dynamic_cast. The tests
 * separate two kinds of refusal: unreadable text throws, while a readable number outside the range
 * is silently ignored. The keyed tests show that named values hold and change one key, while plain
 * integers interpolate and shift their keys together.
 */
#include "animation/AnimOrdinals.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "tests/animation/AnimTestSupport.h"

namespace {

class AnimOrdinalsTest : public ::testing::Test {
protected:
  TAnimationFixtureDoubles D;
};

TEST_F(AnimOrdinalsTest, NamesIntegersAndErrors) {
  struct TCase {
    const char* Text;
    int32_t Value;  // -1: EAnimatedOrdinalError
  } Cases[] = {
      {"b", 1}, {"B", 1}, {"1", 1}, {"\"b\"", 1}, {"c", 2},
      {"3", 0},   // an integer outside the range is ignored
      {"-1", 0},
      {"d", -1}, {"", -1}, {"\"1\"", -1},
      {"+1", 1},  // decimal only: no hexadecimal, no blanks
      {"$1", -1}, {"0x1", -1}, {"0X2", -1}, {" 1", -1}, {"1 ", -1}, {"-", -1},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    std::shared_ptr<IOrdinalValue> V;
    // A new value starting at 0 for each case, so a 0 afterwards means that the text changed
    // nothing.
    CreateAnimatedEnumeration(V, &D.Owner, 0, "a,b,c");
    auto& A = dynamic_cast<IAnimatedObject&>(*V);
    if (C.Value < 0) {
      try {
        A.SetValueText(C.Text);
        ADD_FAILURE() << "no error";
      } catch (const EAnimatedOrdinalError& E) {
        // The message quotes the text exactly as given, so an empty text appears as two adjacent
        // quotes.
        EXPECT_EQ(E.GetMessage(), std::string("Invalid ordinal value: '") + C.Text + "'");
      }
      EXPECT_EQ(V->GetValue(), 0);
    } else {
      A.SetValueText(C.Text);
      EXPECT_EQ(V->GetValue(), C.Value);
    }
    // Holds after an exception as well: an update begun for the assignment must be ended even when
    // parsing throws.
    EXPECT_EQ(dynamic_cast<TAnimatedObject&>(A).GetUpdateCount(), 0);
  }
}

TEST_F(AnimOrdinalsTest, IntegersAreThirtyTwoBitDecimals) {
  struct TCase {
    const char* Text;
    bool Valid;
    int32_t Value;
  } Cases[] = {
      {"2147483647", true, INT32_MAX},   {"-2147483648", true, INT32_MIN}, {"007", true, 7},
      {"2147483648", false, 0},          {"-2147483649", false, 0},        {"99999999999999999999", false, 0},
      {"$7FFFFFFF", false, 0},           {"0xFFFFFFFF", false, 0},         {"1e3", false, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Text);
    std::shared_ptr<IOrdinalValue> V;
    // The range spans the whole 32-bit type, so a refusal here comes from reading the text and not
    // from the bounds.
    CreateAnimatedOrdinal(V, &D.Owner, 5, INT32_MIN, INT32_MAX);
    auto& A = dynamic_cast<IAnimatedObject&>(*V);
    if (C.Valid) {
      A.SetValueText(C.Text);
      EXPECT_EQ(V->GetValue(), C.Value);
    } else {
      EXPECT_THROW(A.SetValueText(C.Text), EAnimatedOrdinalError);
      EXPECT_EQ(V->GetValue(), 5);
    }
  }
}

TEST_F(AnimOrdinalsTest, TextsAndRanges) {
  std::shared_ptr<IOrdinalValue> V;
  CreateAnimatedBoolean(V, &D.Owner, 1);
  auto& A = dynamic_cast<IAnimatedObject&>(*V);
  EXPECT_EQ(A.GetValueText(), "yes");
  EXPECT_TRUE(V->IsValidValue(0));
  EXPECT_FALSE(V->IsValidValue(2));
  CreateAnimatedEnumeration(V, &D.Owner, 0, "\"two words\",b");
  // The quotes belong to the text of a name that contains a blank, both when read and when set.
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*V).GetValueText(), "\"two words\"");
  dynamic_cast<IAnimatedObject&>(*V).SetValueText("\"two words\"");
  EXPECT_EQ(V->GetValue(), 0);
  CreateAnimatedOrdinal(V, &D.Owner, -3, -5, 5);
  EXPECT_EQ(dynamic_cast<IAnimatedObject&>(*V).GetValueText(), "-3");
  // 6 is above the maximum of 5; the call is ignored without an exception and -3 stays.
  V->SetValue(6);
  EXPECT_EQ(V->GetValue(), -3);
}

TEST_F(AnimOrdinalsTest, KeysOfNamedValuesHoldAndIntegersInterpolate) {
  std::shared_ptr<IOrdinalValue> Named, Plain;
  CreateAnimatedBoolean(Named, &D.Owner, 0);
  CreateAnimatedOrdinal(Plain, &D.Owner, 0, 0, 10);
  auto& N = dynamic_cast<IAnimatedObject&>(*Named);
  auto& P = dynamic_cast<IAnimatedObject&>(*Plain);
  N.AddKey(1);
  N.GetKey(N.AddKey(11))->SetValueText("yes");
  P.AddKey(1);
  P.GetKey(P.AddKey(11))->SetValueText("3");
  EXPECT_EQ(N.GetKey(0)->GetCurveOut(), acStep);
  EXPECT_EQ(P.GetKey(0)->GetCurveOut(), acSmooth);
  P.GetKey(0)->SetCurveOut(acLinear);
  P.GetKey(1)->SetCurveIn(acLinear);
  D.Controller.SetCurrentFrame(6);
  // The default acStep curve keeps the first key's 0 until frame 11 is reached.
  EXPECT_EQ(Named->GetValue(), 0);
  EXPECT_EQ(Plain->GetValue(), 2);  // 1.50000003 rounds to 2
}

TEST_F(AnimOrdinalsTest, EditsWithKeysShiftIntegersButSetOneName) {
  TAnimatedOrdinal Plain(&D.Owner, 2, 0, 10, nullptr);
  Plain.AddKey(1);
  Plain.GetKey(Plain.AddKey(9))->SetValueText("9");
  // The difference is applied to each key: 2 + 2 = 4 fits, but 9 + 2 = 11 exceeds the maximum of
  // 10.
  Plain.SetValue(4);  // +2: the second key would leave the range and keeps 9
  EXPECT_EQ(Plain.GetKey(0)->GetValueText(), "4");
  EXPECT_EQ(Plain.GetKey(1)->GetValueText(), "9");
  Plain.SetValue(11);  // outside the range: nothing moves
  EXPECT_EQ(Plain.GetKey(0)->GetValueText(), "4");

  std::shared_ptr<IOrdinalValue> Named;
  CreateAnimatedEnumeration(Named, &D.Owner, 0, "a,b,c");
  auto& N = dynamic_cast<IAnimatedObject&>(*Named);
  N.AddKey(1);
  N.GetKey(N.AddKey(9))->SetValueText("b");
  // The new key takes the current value, "a" at frame 1, and not the "b" of the key before it.
  N.AddKey(20);
  D.Controller.SetCurrentFrame(12);  // governed by the key at frame 9
  // Frame 12 lies between the keys at 9 and 20, so the edit goes to the one at 9 and its
  // neighbours keep "a".
  Named->SetValue(2);
  EXPECT_EQ(N.GetKey(0)->GetValueText(), "a");
  EXPECT_EQ(N.GetKey(1)->GetValueText(), "c");
  EXPECT_EQ(N.GetKey(2)->GetValueText(), "a");
  EXPECT_EQ(Named->GetValue(), 2);
}

}  // namespace
