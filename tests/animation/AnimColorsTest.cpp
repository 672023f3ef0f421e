/*
 * Checks how an animated colour turns into text and back, how an edit moves its keys, and how it
 * is interpolated. The opaque form drops the top byte when writing and sets it to 255 when
 * reading, while the other form carries all 32 bits. Shifting and interpolation work on the four
 * bytes one by one, so no carry may pass from one byte to the next.
 */
#include "animation/AnimColors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "general/GenColor.h"
#include "tests/animation/AnimTestSupport.h"

namespace {

class AnimColorsTest : public ::testing::Test {
protected:
  TAnimationFixtureDoubles D;
};

TEST_F(AnimColorsTest, OpaqueColoursWriteOnlyTheColour) {
  TAnimatedColor V(&D.Owner, 0x80123456u, true);
  EXPECT_EQ(V.GetValueText(), "1193046");  // 0x123456
  TAnimatedColor W(&D.Owner, 0, true);
  W.SetValueText(V.GetValueText());
  EXPECT_EQ(W.GetValue(), 0xFF123456u);  // read back with opacity 255
  EXPECT_THROW(W.SetValueText("blue"), EConvertError);
  // The failed parse must leave the earlier colour in place and, as the next line checks, no
  // update open.
  EXPECT_EQ(W.GetValue(), 0xFF123456u);
  EXPECT_EQ(W.GetUpdateCount(), 0);
}

TEST_F(AnimColorsTest, ColoursWithOpacityUseTheColourText) {
  const uint32_t Color = 0xFF0000FFu;  // opaque red
  TAnimatedColor V(&D.Owner, Color, false);
  const std::string Text = V.GetValueText();
  EXPECT_EQ(Text, ColorToStr(Color));
  // 0xFF0000FF is 4278190335, above the signed 32-bit maximum. Less 2^32 it is -16776961, and both
  // spellings must read back to the same bits.
  EXPECT_GT(std::stoll(Text), 2147483647LL);  // the unsigned form
  TAnimatedColor W(&D.Owner, 0, false);
  W.SetValueText(Text);
  EXPECT_EQ(W.GetValue(), Color);
  // Clears the colour first, so that the signed text has to restore it.
  W.SetValue(0);
  W.SetValueText(std::to_string(std::stoll(Text) - 4294967296LL));  // the signed form
  EXPECT_EQ(W.GetValue(), Color);
}

// Setting the value moves each key by the same difference per byte. In the second key 0xF0 + 0x20
// would be 0x110 and stops at 0xFF, and 0x10 - 0x20 stops at 0.
TEST_F(AnimColorsTest, ShiftingKeysClampsEachByte) {
  TAnimatedColor V(&D.Owner, 0x80808080u, false);
  V.AddKey(1);
  V.GetKey(V.AddKey(9))->SetValueText(ColorToStr(0xF0F01010u));
  V.SetValue(0xA0A06060u);  // +0x20 in the two high bytes, -0x20 in the two low ones
  auto KeyColor = [&](int I) {
    return static_cast<TColorAnimationKey*>(V.GetListedKey(I))->GetValue();
  };
  EXPECT_EQ(KeyColor(0), 0xA0A06060u);
  EXPECT_EQ(KeyColor(1), 0xFFFF0000u);
}

TEST_F(AnimColorsTest, BytesInterpolateSeparately) {
  std::shared_ptr<IColorValue> V;
  CreateAnimatedColor(V, &D.Owner, 0x00000000u, false);
  auto& A = dynamic_cast<IAnimatedObject&>(*V);
  A.AddKey(1);
  A.GetKey(A.AddKey(11))->SetValueText(ColorToStr(0x0400FF03u));
  A.GetKey(0)->SetCurveOut(acLinear);
  A.GetKey(1)->SetCurveIn(acLinear);
  // Frame 6 is halfway between the keys at 1 and 11, so 0x04 gives 2 and the zero byte stays 0.
  D.Controller.SetCurrentFrame(6);
  // h(1/2) = 0.5000000111758709: 1.5000000335 rounds to 2, 127.50000285 to 128.
  EXPECT_EQ(V->GetValue(), 0x02008002u);
}

}  // namespace
