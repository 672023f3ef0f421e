/*
 * Checks the row operations that merge a layer's pixels with the pixels below, in packed 8-bit and
 * in float colours. The blends and modes work in place: the layer row goes in and the result comes
 * out in the same memory, so a test copies the layer first when it still needs it. Expected values
 * come from pixels worked out by hand, from plain formulas run over many inputs, and from the
 * engine's own HSL helpers. The merge modes pass the layer's alpha through; a later step such as
 * BlendOver brings the two alphas together.
 */
#include "engine/FracMerge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "engine/FracMergeFloat.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// Red goes into the lowest byte and alpha into the highest: MergeRGBA(1, 2, 3, 4) is 0x04030201.
// Nothing is masked, so an argument above 255 would spill into the next channel.
TAlphaColor MergeRGBA(uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
  return R | (G << 8) | (B << 16) | (A << 24);
}
uint32_t Channel(TAlphaColor C, int I) { return (C >> (8 * I)) & 0xFF; }

// i j / 255 rounded, in plain arithmetic.
int32_t Mul(int32_t I, int32_t J) { return static_cast<int32_t>(std::lround(I * J / 255.0)); }

}  // namespace

// The asserted edges of AlphaBlendTable fit a weight for the layer, indexed by the alpha below and
// then the layer's alpha: with nothing below the layer counts in full (255), over an opaque pixel
// it counts by its own alpha.
TEST(FracMergeTest, Tables) {
  for (int32_t X = 0; X < 256; ++X) {
    EXPECT_EQ(MultiplyTable[255][X], X);
    EXPECT_EQ(MultiplyTable[0][X], 0);
    EXPECT_EQ(AlphaBlendTable[X][0], 0);
    // X = 0 is left out because entry [0][0] belongs to both edges: the line above wants 0 there,
    // while the edge for nothing below would want 255.
    if (X >= 1) {
      EXPECT_EQ(AlphaBlendTable[0][X], 255);
      EXPECT_EQ(AlphaBlendTable[255][X], X);
    }
    for (int32_t Y = 0; Y < 256; ++Y) {
      // ASSERT stops at the first wrong entry; EXPECT could report 65536 of them.
      ASSERT_EQ(MultiplyTable[X][Y], MultiplyTable[Y][X]);
      // Rounding to nearest is unambiguous here: 255 is odd, so a whole product divided by it
      // can't end in exactly one half.
      ASSERT_EQ(MultiplyTable[X][Y], Mul(X, Y));
    }
  }
  EXPECT_EQ(MultiplyTable[128][128], 64);
  EXPECT_EQ(Mod60Table[511], 511 % 60);
  // 16383 / 60 is 273, which doesn't fit a byte; the entry holds 273 - 256 = 17. Only quotients up
  // to 255 can be read back from this table as they are.
  EXPECT_EQ(Div60Table[16383], uint8_t(16383 / 60)) << "kept in a byte";
  // 359 is the last whole degree of hue and falls into the last of the six sectors, 0 to 5.
  EXPECT_EQ(Div60Table[359], 5);
}

TEST(FracMergeTest, BlendOverOfTransparentAndOpaquePixels) {
  // The second pixel has alpha 0 but a colour of its own. Under a transparent layer both alphas
  // are then 0, and the result must still be this pixel, colour included, though the usual weight
  // would be 0 / 0.
  const TAlphaColor Below[] = {MergeRGBA(10, 200, 30, 77), MergeRGBA(255, 0, 128, 0), MergeRGBA(1, 2, 3, 255)};
  for (TAlphaColor B : Below) {
    // The layer's colour differs from the pixels below in each channel, so any share of it left in
    // the result shows up.
    TAlphaColor L = MergeRGBA(90, 91, 92, 0);
    BlendOverColorRow(&B, &L, 1);
    EXPECT_EQ(L, B);
    L = MergeRGBA(90, 91, 92, 255);
    BlendOverColorRow(&B, &L, 1);
    EXPECT_EQ(L, MergeRGBA(90, 91, 92, 255));
  }
  const TFloatColor FBelow[] = {{0.1f, 0.8f, 0.3f, 0.3f}, {1, 0, 0.5f, 0}, {0.2f, 0.4f, 0.6f, 1}};
  for (const TFloatColor& B : FBelow) {
    TFloatColor L{0.9f, 0.7f, 0.5f, 0};
    BlendOverFloatColorRow(&B, &L, 1);
    EXPECT_EQ(L.Red, B.Red);
    EXPECT_EQ(L.Green, B.Green);
    EXPECT_EQ(L.Blue, B.Blue);
    EXPECT_EQ(L.Alpha, B.Alpha);
    L = TFloatColor{0.9f, 0.7f, 0.5f, 1};
    BlendOverFloatColorRow(&B, &L, 1);
    // An opaque layer's colour may pick up a rounding step on its way through the weights, hence
    // the comparison within a few units in the last place; its alpha has to be exactly 1.
    EXPECT_FLOAT_EQ(L.Red, 0.9f);
    EXPECT_FLOAT_EQ(L.Blue, 0.5f);
    EXPECT_EQ(L.Alpha, 1.0f);
  }
}

// Every 8-bit row operation on pixels worked out by hand, M(i, j) = i j / 255
// rounded to nearest. The weights 51 = 255 / 5 and 102 make most products
// exact; the rounding cases are named.
TEST(FracMergeTest, RowOperationsOnHandComputedPixels) {
  // Apply runs one operation with a count of 1 on the pixel it is given. The rows and masks an
  // operation needs besides are captured by the lambda or built inside it.
  struct TCase {
    const char* Name;
    std::function<void(TAlphaColor& L)> Apply;
    TAlphaColor Layer;
    TAlphaColor Expected;
  };
  // Alpha 9 is there to be ignored: BlendUnder, BlendWithMask and CrossFade keep the layer's
  // alpha, so a 9 in their results would mean that the wrong alpha was copied.
  const TAlphaColor Below = MergeRGBA(0, 255, 100, 9);
  const TAlphaColor Mask = MergeRGBA(5, 5, 5, 102);
  const TCase Cases[] = {
      // M(200, 200) = 156.9 -> 157: rounded, not truncated.
      {"MultiplyAlpha", [&](TAlphaColor& L) { const TAlphaColor K = MergeRGBA(1, 2, 3, 200); MultiplyAlphaColorRow(&L, &K, 1); },
       MergeRGBA(10, 20, 30, 200), MergeRGBA(10, 20, 30, 157)},
      // Weights 51 and 204: red M(255, 51) = 51, green M(255, 204) = 204,
      // blue M(200, 51) + M(100, 204) = 40 + 80.
      {"BlendUnder", [&](TAlphaColor& L) { BlendUnderColorRow(&Below, &L, 1); }, MergeRGBA(255, 0, 200, 51),
       MergeRGBA(51, 204, 120, 51)},
      // The mask's alpha 102 weighs, not the layer's 77: red 102, green
      // M(255, 153) = 153, blue M(200, 102) + M(100, 153) = 80 + 60.
      {"BlendWithMask", [&](TAlphaColor& L) { BlendWithMaskColorRow(&Below, &L, &Mask, 1); }, MergeRGBA(255, 0, 200, 77),
       MergeRGBA(102, 153, 140, 77)},
      // Alphas 153 over 102: a = 102 + 153 - M(153, 102) = 255 - 61 = 194;
      // w = 153 / (255 - 61.2) * 255 = 201.3 -> 201; red M(255, 201) = 201,
      // blue M(255, 54) = 54.
      {"BlendOver", [&](TAlphaColor& L) { const TAlphaColor B = MergeRGBA(0, 0, 255, 102); BlendOverColorRow(&B, &L, 1); },
       MergeRGBA(255, 0, 0, 153), MergeRGBA(201, 0, 54, 194)},
      {"ApplyOpacity 51", [&](TAlphaColor& L) { ApplyOpacityColorRow(&L, 1, 51); }, MergeRGBA(1, 2, 3, 200),
       MergeRGBA(1, 2, 3, 40)},
      // M(3, 128) = 1.506 -> 2.
      {"ApplyOpacity 128", [&](TAlphaColor& L) { ApplyOpacityColorRow(&L, 1, 128); }, MergeRGBA(1, 2, 3, 3),
       MergeRGBA(1, 2, 3, 2)},
      // Weight 51 for the layer, 204 for the row below; the layer's alpha
      // stays: red M(255, 51) = 51, green M(255, 204) = 204, blue 80 + 40.
      {"CrossFade", [&](TAlphaColor& L) { CrossFadeColorRow(&Below, &L, 1, 51); }, MergeRGBA(255, 0, 200, 77),
       MergeRGBA(51, 204, 120, 77)},
      {"AlphaToGray", [&](TAlphaColor& L) { AlphaToGrayColorRow(&L, 1); }, MergeRGBA(1, 2, 3, 77),
       MergeRGBA(77, 77, 77, 255)},
      {"SetAlpha", [&](TAlphaColor& L) { SetAlphaColorRow(&L, 1, 9); }, MergeRGBA(1, 2, 3, 77), MergeRGBA(1, 2, 3, 9)},
      {"FillColor", [&](TAlphaColor& L) { FillColorRow(&L, 1, MergeRGBA(16, 32, 64, 128)); }, MergeRGBA(1, 2, 3, 77),
       MergeRGBA(16, 32, 64, 128)},
  };
  for (const TCase& Case : Cases) {
    // The pixel alone and inside a longer row: every pixel gets the same.
    std::vector<TAlphaColor> Row(5, Case.Layer);
    // Only the first of five equal pixels is handed over; the other four lie behind it to catch an
    // operation that writes past its count.
    Case.Apply(Row[0]);
    EXPECT_EQ(Row[0], Case.Expected) << Case.Name;
    for (size_t I = 1; I < Row.size(); ++I) EXPECT_EQ(Row[I], Case.Layer) << Case.Name << ": a count of one";
  }
}

// Each merge mode on one pair of pixels worked out by hand from the modes'
// definitions: the layer (60, 150, 255) over (200, 100, 50). The channels
// take both branches of overlay (by the colour below) and of soft and hard
// light (by the layer). In 8-bit HSL the layer is hue 212, saturation 255,
// lightness 157, the colour below hue 20, saturation 153, lightness 125.
TEST(FracMergeTest, MergeModesOnHandComputedPixels) {
  // The two alphas differ so that the result shows which one was kept: each expected pixel ends in
  // the layer's 77, none in 201.
  const TAlphaColor Below = MergeRGBA(200, 100, 50, 201);
  const TAlphaColor Layer = MergeRGBA(60, 150, 255, 77);
  // Indexed by the mode's number, so the entries must stand in the order of TMergeMode. A mode
  // inserted in the middle of the enumeration needs its pixel at the same place here, or the later
  // ones are compared with the wrong mode.
  const TAlphaColor Expected[MergeModeCount] = {
      /* mmPassThrough */ MergeRGBA(60, 150, 255, 77),
      /* mmNormal */ MergeRGBA(60, 150, 255, 77),
      // M(60, 200) = 47.06, M(150, 100) = 58.8, M(255, 50).
      /* mmMultiply */ MergeRGBA(47, 59, 50, 77),
      // 255 - M(195, 55) = 255 - 42, 255 - M(105, 155) = 255 - 64, 255 - 0.
      /* mmScreen */ MergeRGBA(213, 191, 255, 77),
      // Below 200: 255 - M(195, 110) = 255 - 84; below 100: M(150, 200) =
      // 117.6; below 50: M(255, 100).
      /* mmOverlay */ MergeRGBA(171, 118, 100, 77),
      // Layer 60: M(187, 200) = 146.7; layer 150: 255 - M(232, 155) = 255 -
      // 141; layer 255: 255 - M(127, 205) = 255 - 102.
      /* mmSoftLight */ MergeRGBA(147, 114, 153, 77),
      // Layer 60: M(120, 200) = 94.1; layer 150: 255 - M(210, 155) = 255 -
      // 128; layer 255: 255 - M(0, 205).
      /* mmHardLight */ MergeRGBA(94, 127, 255, 77),
      /* mmDarken */ MergeRGBA(60, 100, 50, 77),
      /* mmLighten */ MergeRGBA(200, 150, 255, 77),
      /* mmDifference */ MergeRGBA(140, 50, 205, 77),
      // (212, 153, 125): v = 125 * 408 / 255 = 200, m = 50, sector 3,
      // f = 150 * 32 / 60 = 80: (m, v - f, v).
      /* mmHue */ MergeRGBA(50, 120, 200, 77),
      // (20, 255, 125): v = 250, m = 0, sector 0, f = 250 * 20 / 60 = 83:
      // (v, m + f, m).
      /* mmSaturation */ MergeRGBA(250, 83, 0, 77),
      // (212, 255, 125): v = 250, m = 0, sector 3, f = 250 * 32 / 60 = 133.
      /* mmColor */ MergeRGBA(0, 117, 250, 77),
      // (20, 153, 157): v = 157 + 153 - M(157, 153) = 310 - 94 = 216,
      // m = 98, sector 0, f = 118 * 20 / 60 = 39.
      /* mmLuminance */ MergeRGBA(216, 137, 98, 77),
      /* mmAddition */ MergeRGBA(255, 250, 255, 77),
      // Below minus layer.
      /* mmSubtraction */ MergeRGBA(140, 0, 0, 77),
      // Hue 212 + 20 = 232, saturation 255 + 153 - 128 limited to 255,
      // lightness 157 + 125 - 128 = 154: v = 154 + 255 - 154 = 255, m = 53,
      // sector 3, f = 202 * 52 / 60 = 175.
      /* mmHSLAddition */ MergeRGBA(53, 80, 255, 77),
      /* mmRed */ MergeRGBA(60, 100, 50, 77),
      /* mmGreen */ MergeRGBA(200, 150, 50, 77),
      /* mmBlue */ MergeRGBA(200, 100, 255, 77),
  };
  for (int32_t Mode = 0; Mode < MergeModeCount; ++Mode) {
    TAlphaColor L = Layer;
    MergeColorRow(&Below, &L, 1, TMergeMode(Mode));
    // The mode is printed before std::hex takes effect and so stays decimal. The pixel reads as
    // alpha, blue, green, red from the left: 77 shows up as a leading 4d.
    EXPECT_EQ(L, Expected[Mode]) << "mode " << Mode << ": " << std::hex << L;
  }
}

// What the merge engine does with a merged layer row, in every mode and both
// precisions: at opacity 0 the row below comes through unchanged (an opaque
// layer cross-faded with weight 0; a transparent one composited over it with
// alpha 0), and an opaque layer in normal mode replaces the row below.
TEST(FracMergeTest, OpacityZeroLeavesTheBaseAndAnOpaqueNormalLayerReplacesIt) {
  // Opaque, half transparent and fully transparent pixels on both sides, so that the composite
  // meets each combination of alphas, also 0 over 0.
  const TAlphaColor Belows[] = {MergeRGBA(200, 100, 50, 255), MergeRGBA(0, 255, 7, 128), MergeRGBA(33, 66, 99, 0)};
  const TAlphaColor Layers[] = {MergeRGBA(60, 150, 255, 255), MergeRGBA(255, 0, 128, 77), MergeRGBA(1, 2, 3, 0)};
  auto Float = [](TAlphaColor C) { return AlphaColorToFloatColor(C); };
  // Exact equality on purpose: a weight of 0 or 1 must not leave even a rounding error, or a
  // hidden layer would change the picture slightly.
  auto SameFloat = [](const TFloatColor& X, const TFloatColor& Y) {
    return X.Red == Y.Red && X.Green == Y.Green && X.Blue == Y.Blue && X.Alpha == Y.Alpha;
  };
  for (TAlphaColor B : Belows)
    for (TAlphaColor Layer : Layers)
      for (int32_t Mode = 0; Mode < MergeModeCount; ++Mode) {
        SCOPED_TRACE(testing::Message() << "mode " << Mode << " below " << std::hex << B << " layer " << Layer);
        TAlphaColor L = Layer;
        MergeColorRow(&B, &L, 1, TMergeMode(Mode));
        // Both ways of applying opacity start from the same merged pixel, so each works on a copy
        // of its own.
        TAlphaColor Faded = L;
        CrossFadeColorRow(&B, &Faded, 1, 0);
        // The cross-fade mixes colours only and leaves the layer's alpha in place, so the top byte
        // is masked out on both sides.
        EXPECT_EQ(Faded & 0xFFFFFF, B & 0xFFFFFF);
        TAlphaColor Over = L;
        // Opacity 0 brings the alpha to 0 but keeps the merged colour in the pixel. The composite
        // has to drop that colour and restore the alpha below as well, hence the comparison of the
        // whole pixel.
        ApplyOpacityColorRow(&Over, 1, 0);
        BlendOverColorRow(&B, &Over, 1);
        EXPECT_EQ(Over, B);

        const TFloatColor FB = Float(B);
        TFloatColor FL = Float(Layer);
        MergeFloatColorRow(&FB, &FL, 1, TMergeMode(Mode));
        TFloatColor FFaded = FL;
        CrossFadeFloatColorRow(&FB, &FFaded, 1, 0);
        // The colour comes from below, the alpha from the merged layer, as in the 8-bit form where
        // the alpha was masked out.
        EXPECT_TRUE(SameFloat(FFaded, {FB.Red, FB.Green, FB.Blue, FL.Alpha}));
        TFloatColor FOver = FL;
        ApplyOpacityFloatColorRow(&FOver, 1, 0);
        BlendOverFloatColorRow(&FB, &FOver, 1);
        EXPECT_TRUE(SameFloat(FOver, FB));
      }
  // The opposite end of the scale: cross-fade weight 255 and layer alpha 255 both give the layer a
  // share of exactly one, so the two ways agree and nothing of B may remain, in float as well.
  for (TAlphaColor B : Belows) {
    const TAlphaColor Layer = MergeRGBA(60, 150, 255, 255);
    TAlphaColor L = Layer;
    MergeColorRow(&B, &L, 1, mmNormal);
    TAlphaColor Over = L, Faded = L;
    BlendOverColorRow(&B, &Over, 1);
    CrossFadeColorRow(&B, &Faded, 1, 255);
    EXPECT_EQ(Over, Layer);
    EXPECT_EQ(Faded, Layer);

    const TFloatColor FB = Float(B);
    TFloatColor FL = Float(Layer);
    MergeFloatColorRow(&FB, &FL, 1, mmNormal);
    TFloatColor FOver = FL, FFaded = FL;
    BlendOverFloatColorRow(&FB, &FOver, 1);
    CrossFadeFloatColorRow(&FB, &FFaded, 1, 255);
    EXPECT_TRUE(SameFloat(FOver, Float(Layer)));
    EXPECT_TRUE(SameFloat(FFaded, Float(Layer)));
  }
}

TEST(FracMergeTest, CountsOfZeroOrLessDoNothing) {
  // -1 would send a loop that counts down to zero on a long run through memory, and INT32_MIN
  // overflows when it is negated or reduced by one.
  for (int32_t Count : {0, -1, INT32_MIN}) {
    TAlphaColor B = MergeRGBA(1, 2, 3, 4), L = MergeRGBA(200, 100, 50, 25), K = MergeRGBA(0, 0, 0, 9);
    // L goes through the whole series of calls and is compared once at the end. A failure
    // therefore names the count but not the function that wrote.
    const TAlphaColor Before = L;
    MultiplyAlphaColorRow(&L, &K, Count);
    BlendUnderColorRow(&B, &L, Count);
    BlendWithMaskColorRow(&B, &L, &K, Count);
    BlendOverColorRow(&B, &L, Count);
    ApplyOpacityColorRow(&L, Count, 3);
    CrossFadeColorRow(&B, &L, Count, 3);
    AlphaToGrayColorRow(&L, Count);
    FillCheckerColorRow(&L, 0, 0, Count, false);
    for (int32_t M = 0; M < MergeModeCount; ++M) MergeColorRow(&B, &L, Count, TMergeMode(M));
    SetAlphaColorRow(&L, Count, 0);
    FillColorRow(&L, Count, 0);
    EXPECT_EQ(L, Before) << Count;

    TFloatColor FB{0.1f, 0.2f, 0.3f, 0.4f}, FL{0.5f, 0.6f, 0.7f, 0.8f};
    const TFloatColor FBefore = FL;
    MultiplyAlphaFloatColorRow(&FL, &FB, Count);
    // The row below serves as the mask too; with such a count neither may have any effect.
    BlendWithMaskFloatColorRow(&FB, &FL, &FB, Count);
    BlendOverFloatColorRow(&FB, &FL, Count);
    ApplyOpacityFloatColorRow(&FL, Count, 3);
    CrossFadeFloatColorRow(&FB, &FL, Count, 3);
    AlphaToGrayFloatColorRow(&FL, Count);
    FillCheckerFloatColorRow(&FL, 0, 0, Count, true);
    for (int32_t M = 0; M < MergeModeCount; ++M) MergeFloatColorRow(&FB, &FL, Count, TMergeMode(M));
    SetAlphaFloatColorRow(&FL, Count, 0);
    FillFloatColorRow(&FL, Count, 0, 0, 0, 0);
    // Compares the bytes, so that the pixel has to be untouched and not merely equal in value.
    EXPECT_EQ(std::memcmp(&FL, &FBefore, sizeof FL), 0) << Count;
  }
}

// The modes computed channel by channel, against their formulas over every
// pair of bytes.
TEST(FracMergeTest, ChannelModesOverEveryPair) {
  // Expected takes the layer's value first and the value below second, which matters for overlay,
  // the lights and subtraction. The HSL and channel copy modes can't be stated this way, since
  // their result depends on more than one pair of bytes.
  struct TCase {
    TMergeMode Mode;
    std::function<int32_t(int32_t L, int32_t B)> Expected;
  };
  // The doubling happens before the division, so there is one rounding: hard light with layer 1
  // over 100 is Mul(2, 100) = 0.78 -> 1, whereas 2 * Mul(1, 100) would give 0. Factors such as L +
  // 127 and 382 - L stay at 254 or less in their own branch.
  const TCase Cases[] = {
      {mmPassThrough, [](int32_t L, int32_t) { return L; }},
      {mmNormal, [](int32_t L, int32_t) { return L; }},
      {mmMultiply, [](int32_t L, int32_t B) { return Mul(L, B); }},
      {mmScreen, [](int32_t L, int32_t B) { return 255 - Mul(255 - L, 255 - B); }},
      {mmOverlay, [](int32_t L, int32_t B) { return B < 128 ? Mul(L, 2 * B) : 255 - Mul(255 - L, 2 * (255 - B)); }},
      {mmSoftLight, [](int32_t L, int32_t B) { return L < 128 ? Mul(L + 127, B) : 255 - Mul(382 - L, 255 - B); }},
      {mmHardLight, [](int32_t L, int32_t B) { return L < 128 ? Mul(2 * L, B) : 255 - Mul(2 * (255 - L), 255 - B); }},
      {mmDarken, [](int32_t L, int32_t B) { return std::min(L, B); }},
      {mmLighten, [](int32_t L, int32_t B) { return std::max(L, B); }},
      {mmDifference, [](int32_t L, int32_t B) { return std::abs(L - B); }},
      {mmAddition, [](int32_t L, int32_t B) { return std::min(L + B, 255); }},
      {mmSubtraction, [](int32_t L, int32_t B) { return std::max(B - L, 0); }},
  };
  std::vector<TAlphaColor> Below(256 * 256), Layer(256 * 256);
  for (int32_t L = 0; L < 256; ++L)
    for (int32_t B = 0; B < 256; ++B) {
      // The index L * 256 + B encodes the pair. Green carries the complements, so it sees the pair
      // (255 - L, 255 - B) while red sees (L, B); a mode that mixed up its channels would fail on
      // one of them.
      Below[L * 256 + B] = MergeRGBA(B, 255 - B, B, 17);
      Layer[L * 256 + B] = MergeRGBA(L, 255 - L, L, 200);
    }
  for (const TCase& Case : Cases) {
    // The merge overwrites its layer row, so each mode starts from a fresh copy.
    std::vector<TAlphaColor> R = Layer;
    MergeColorRow(Below.data(), R.data(), static_cast<int32_t>(R.size()), Case.Mode);
    for (int32_t L = 0; L < 256; ++L)
      for (int32_t B = 0; B < 256; ++B) {
        const TAlphaColor C = R[L * 256 + B];
        ASSERT_EQ(Channel(C, 0), Case.Expected(L, B)) << int(Case.Mode) << " " << L << " " << B;
        ASSERT_EQ(Channel(C, 1), Case.Expected(255 - L, 255 - B)) << int(Case.Mode);
        ASSERT_EQ(C >> 24, 200u) << "the layer's alpha stays";
      }
  }
}

TEST(FracMergeTest, SubtractionTakesTheLayerFromBelow) {
  // The zero in blue makes sure that a difference below zero is cut off at 0 and doesn't wrap
  // round to a large byte.
  TAlphaColor B = MergeRGBA(200, 100, 0, 255), L = MergeRGBA(255, 255, 255, 128);
  MergeColorRow(&B, &L, 1, mmSubtraction);
  EXPECT_EQ(L, MergeRGBA(0, 0, 0, 128));
  // 200 - 50 = 150, 100 - 50 = 50, and 0 - 50 is held at 0. The result replaces the layer although
  // the layer is what gets subtracted.
  L = MergeRGBA(50, 50, 50, 1);
  MergeColorRow(&B, &L, 1, mmSubtraction);
  EXPECT_EQ(L, MergeRGBA(150, 50, 0, 1));
  TFloatColor FB{0.8f, 0.4f, 0, 1}, FL{1, 1, 1, 0.5f};
  MergeFloatColorRow(&FB, &FL, 1, mmSubtraction);
  EXPECT_EQ(FL.Red, 0);
  EXPECT_EQ(FL.Alpha, 0.5f);
}

TEST(FracMergeTest, SoftLightAtTheMiddle) {
  // A byte has no exact middle. 128 takes the upper branch with the factor 382 - 128 = 254 in
  // place of 255, so the result may be one off: over 0 it is 255 - Mul(254, 255) = 1.
  for (uint32_t B = 0; B < 256; ++B) {
    TAlphaColor Below = MergeRGBA(B, B, B, 255), Layer = MergeRGBA(128, 128, 128, 255);
    MergeColorRow(&Below, &Layer, 1, mmSoftLight);
    EXPECT_EQ(Channel(Layer, 0), uint32_t(255 - Mul(254, 255 - B)));
    EXPECT_LE(std::abs(int32_t(Channel(Layer, 0)) - int32_t(B)), 1);
    TFloatColor FB{B / 255.0f, 0, 1, 1}, FL{0.5f, 0.5f, 0.5f, 1};
    MergeFloatColorRow(&FB, &FL, 1, mmSoftLight);
    // In float 0.5 is the exact middle, and the colour below must come back to the last bit.
    // Working it out as 1 - (1 - B) in single precision would lose the low bits of a small B.
    EXPECT_EQ(FL.Red, FB.Red);
    EXPECT_EQ(FL.Green, 0);
    EXPECT_EQ(FL.Blue, 1);
  }
}

TEST(FracMergeTest, HSLConversion) {
  struct TCase {
    // Hue is in whole degrees, saturation and lightness run from 0 to 255.
    int32_t R, G, B, Hue, Saturation, Lightness;
  };
  // Divisions truncate: pure yellow has lightness 255 / 2 = 127, and (192, 64, 64) has lightness
  // 128 and saturation 255 * 128 / (510 - 256) = 128.5 -> 128. Greys have neither hue nor
  // saturation and are given 0 for both.
  const TCase Cases[] = {
      {0, 0, 0, 0, 0, 0},         {128, 128, 128, 0, 0, 128}, {255, 255, 255, 0, 0, 255},
      {255, 255, 0, 60, 255, 127}, {0, 0, 255, 240, 255, 127}, {255, 0, 0, 0, 255, 127},
      {192, 64, 64, 0, 128, 128},  {0, 255, 0, 120, 255, 127}, {255, 0, 255, 300, 255, 127},
  };
  for (const TCase& C : Cases) {
    const TMergeHSL HSL = MergeRGBToHSL(C.R, C.G, C.B);
    EXPECT_EQ(HSL.Hue, C.Hue) << C.R << " " << C.G << " " << C.B;
    EXPECT_EQ(HSL.Saturation, C.Saturation) << C.R << " " << C.G << " " << C.B;
    EXPECT_EQ(HSL.Lightness, C.Lightness) << C.R << " " << C.G << " " << C.B;
  }
  // Back and forth loses at most the truncations.
  for (uint32_t R = 0; R < 256; R += 15)
    for (uint32_t G = 0; G < 256; G += 15)
      for (uint32_t B = 0; B < 256; B += 15) {
        // Steps of 15 reach 255 exactly (17 * 15), so the corners and the grey axis of the colour
        // cube are among the colours tried.
        const TAlphaColor C = MergeHSLToRGB(MergeRGBToHSL(R, G, B));
        EXPECT_LE(std::abs(int32_t(Channel(C, 0)) - int32_t(R)), 6) << R << " " << G << " " << B;
        EXPECT_LE(std::abs(int32_t(Channel(C, 1)) - int32_t(G)), 6) << R << " " << G << " " << B;
        EXPECT_LE(std::abs(int32_t(Channel(C, 2)) - int32_t(B)), 6) << R << " " << G << " " << B;
      }
}

TEST(FracMergeTest, HSLModes) {
  // Hue, saturation, lightness and colour take their parts as the names say.
  const TAlphaColor Below = MergeRGBA(64, 128, 192, 90);
  // Below is roughly (210, 128, 128) and the layer (0, 170, 120) in hue, saturation and lightness.
  // No part is equal in both, so a mode that took one from the wrong pixel would give another
  // colour.
  const TMergeHSL Down = MergeRGBToHSL(64, 128, 192);
  const TMergeHSL Up = MergeRGBToHSL(200, 40, 40);
  struct TCase {
    TMergeMode Mode;
    TMergeHSL Expected;
  };
  const TCase Cases[] = {
      {mmHue, {Up.Hue, Down.Saturation, Down.Lightness}},
      {mmSaturation, {Down.Hue, Up.Saturation, Down.Lightness}},
      {mmColor, {Up.Hue, Up.Saturation, Down.Lightness}},
      {mmLuminance, {Down.Hue, Down.Saturation, Up.Lightness}},
  };
  for (const TCase& Case : Cases) {
    TAlphaColor L = MergeRGBA(200, 40, 40, 33);
    MergeColorRow(&Below, &L, 1, Case.Mode);
    // Putting the alpha in with an OR relies on MergeHSLToRGB leaving the top byte zero.
    EXPECT_EQ(L, MergeHSLToRGB(Case.Expected) | (33u << 24)) << int(Case.Mode);
  }
  // (192, 64, 64) is hue 0, saturation 128, lightness 128: adding it changes
  // nothing but rounding.
  for (TAlphaColor B : {MergeRGBA(64, 128, 192, 255), MergeRGBA(10, 200, 90, 255), MergeRGBA(250, 250, 10, 0)}) {
    // Saturation and lightness are added with 128 taken off, so 128 is the neutral value for both,
    // and hue 0 turns nothing.
    TAlphaColor L = MergeRGBA(192, 64, 64, 255);
    MergeColorRow(&B, &L, 1, mmHSLAddition);
    for (int C = 0; C < 3; ++C) EXPECT_LE(std::abs(int32_t(Channel(L, C)) - int32_t(Channel(B, C))), 3);
  }
  // A grey layer lowers the saturation below by 128.
  TAlphaColor B = MergeRGBA(0, 0, 255, 255), L = MergeRGBA(128, 128, 128, 255);
  // Blue is (240, 255, 127) and the grey layer (0, 0, 128): the saturation becomes 255 + 0 - 128 =
  // 127, the lightness 127 + 128 - 128 stays 127.
  MergeColorRow(&B, &L, 1, mmHSLAddition);
  EXPECT_EQ(L, MergeHSLToRGB(TMergeHSL{240, 255 - 128, 127}) | 0xFF000000u);
}

TEST(FracMergeTest, ChannelCopyModes) {
  const TAlphaColor B = MergeRGBA(1, 2, 3, 4);
  const TAlphaColor Expected[] = {MergeRGBA(10, 2, 3, 40), MergeRGBA(1, 20, 3, 40), MergeRGBA(1, 2, 30, 40)};
  for (int32_t I = 0; I < 3; ++I) {
    TAlphaColor L = MergeRGBA(10, 20, 30, 40);
    MergeColorRow(&B, &L, 1, TMergeMode(mmRed + I));
    EXPECT_EQ(L, Expected[I]);
    const TFloatColor FB{0.1f, 0.2f, 0.3f, 0.4f};
    TFloatColor FL{0.5f, 0.6f, 0.7f, 0.8f};
    MergeFloatColorRow(&FB, &FL, 1, TMergeMode(mmRed + I));
    // Plain equality, because these modes copy floats and do no arithmetic on them.
    EXPECT_EQ(FL.Red, I == 0 ? 0.5f : 0.1f);
    EXPECT_EQ(FL.Green, I == 1 ? 0.6f : 0.2f);
    EXPECT_EQ(FL.Blue, I == 2 ? 0.7f : 0.3f);
    EXPECT_EQ(FL.Alpha, 0.8f);
  }
}

TEST(FracMergeTest, Checkerboard) {
  // Both checker colours have alpha 0, so a fill also clears the alpha of the row.
  constexpr TAlphaColor Light = 0x00FFFFFF, Grey = 0x00C0C0C0;
  std::vector<TAlphaColor> Row(32);
  FillCheckerColorRow(Row.data(), 0, 0, 32, false);
  // Cells are 8 pixels wide and the first one is light. A cell is grey when its column and row
  // numbers add up to an odd number.
  for (int32_t I = 0; I < 32; ++I) EXPECT_EQ(Row[I], (I / 8) % 2 == 0 ? Light : Grey) << I;
  FillCheckerColorRow(Row.data(), 0, 8, 1, false);
  EXPECT_EQ(Row[0], Grey);
  // Starts at x = 5 in display row 15, the second band: x = 5 to 7 lie in cell 0, 0 + 1 is odd,
  // grey; x = 8 opens cell 1, 1 + 1 is even, light.
  FillCheckerColorRow(Row.data(), 5, 15, 4, false);
  EXPECT_EQ(Row[0], Grey);
  EXPECT_EQ(Row[3], Light);
  // Half resolution: cells of 4 row pixels, rows 0..7 of the display one band.
  FillCheckerColorRow(Row.data(), 0, 0, 8, true);
  for (int32_t I = 0; I < 8; ++I) EXPECT_EQ(Row[I], I < 4 ? Light : Grey) << I;
  // Only x is halved. The row number still counts display rows, so the colour changes between rows
  // 7 and 8 as at full resolution.
  FillCheckerColorRow(Row.data(), 0, 7, 1, true);
  EXPECT_EQ(Row[0], Light);
  FillCheckerColorRow(Row.data(), 0, 8, 1, true);
  EXPECT_EQ(Row[0], Grey);

  std::vector<TFloatColor> FRow(16);
  FillCheckerFloatColorRow(FRow.data(), 0, 0, 16, false);
  EXPECT_EQ(FRow[0].Red, 1.0f);
  EXPECT_EQ(FRow[0].Alpha, 0.0f);
  // The float grey is exactly 0.75 and not the converted byte, which would be 192 / 255 = 0.753.
  EXPECT_EQ(FRow[8].Green, 0.75f);
  EXPECT_EQ(FRow[8].Alpha, 0.0f);
  FillCheckerFloatColorRow(FRow.data(), 0, 8, 1, false);
  EXPECT_EQ(FRow[0].Blue, 0.75f);
  FillCheckerFloatColorRow(FRow.data(), 4, 0, 1, true);
  EXPECT_EQ(FRow[0].Blue, 0.75f);
}

// The float forms against their formulas in double precision; the results
// come from a few single-precision steps.
TEST(FracMergeTest, FloatFormsWithinTheirSinglePrecisionSteps) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Unit(0, 1);
  constexpr int32_t N = 500;
  std::vector<TFloatColor> B(N), L(N), K(N);
  for (int32_t I = 0; I < N; ++I) {
    B[I] = {Unit(Random), Unit(Random), Unit(Random), Unit(Random)};
    L[I] = {Unit(Random), Unit(Random), Unit(Random), Unit(Random)};
    K[I] = {Unit(Random), Unit(Random), Unit(Random), Unit(Random)};
  }
  // Reads the channels as an array that starts at Red, which depends on Red, Green, Blue and Alpha
  // lying in this order without gaps.
  auto Get = [](const TFloatColor& C, int I) { return (&C.Red)[I]; };
  // Expected is asked for each pixel and channel, channel 3 being alpha. The ASSERT leaves only
  // this lambda, so after a mismatch the test goes on with the next operation. The tolerance is
  // about 17 times the float epsilon.
  auto Check = [&](const std::vector<TFloatColor>& R, const char* Name,
                   const std::function<double(int32_t, int)>& Expected) {
    for (int32_t I = 0; I < N; ++I)
      for (int C = 0; C < 4; ++C) ASSERT_NEAR(Get(R[I], C), Expected(I, C), 2e-6) << Name << " " << I << " " << C;
  };
  struct TModeCase {
    TMergeMode Mode;
    std::function<double(double, double)> F;
  };
  // F takes the layer first, then the colour below. The two branches of overlay and of the lights
  // meet at 0.5 (hard light gives Bc from either side), so it doesn't matter to which of them the
  // middle belongs.
  const TModeCase Modes[] = {
      {mmNormal, [](double Lc, double) { return Lc; }},
      {mmMultiply, [](double Lc, double Bc) { return Lc * Bc; }},
      {mmScreen, [](double Lc, double Bc) { return 1 - (1 - Bc) * (1 - Lc); }},
      {mmOverlay, [](double Lc, double Bc) { return Bc >= 0.5 ? 1 - (1 - Bc) * 2 * (1 - Lc) : 2 * Lc * Bc; }},
      {mmSoftLight, [](double Lc, double Bc) { return Lc >= 0.5 ? 1 - (1 - Bc) * (1.5 - Lc) : (Lc + 0.5) * Bc; }},
      {mmHardLight, [](double Lc, double Bc) { return Lc >= 0.5 ? 1 - (1 - Bc) * 2 * (1 - Lc) : 2 * Lc * Bc; }},
      {mmDarken, [](double Lc, double Bc) { return std::min(Lc, Bc); }},
      {mmLighten, [](double Lc, double Bc) { return std::max(Lc, Bc); }},
      {mmDifference, [](double Lc, double Bc) { return std::fabs(Lc - Bc); }},
      {mmAddition, [](double Lc, double Bc) { return std::min(Lc + Bc, 1.0); }},
      {mmSubtraction, [](double Lc, double Bc) { return std::max(Bc - Lc, 0.0); }},
  };
  for (const TModeCase& M : Modes) {
    std::vector<TFloatColor> R = L;
    MergeFloatColorRow(B.data(), R.data(), N, M.Mode);
    Check(R, "merge", [&](int32_t I, int C) { return C == 3 ? Get(L[I], 3) : M.F(Get(L[I], C), Get(B[I], C)); });
  }
  std::vector<TFloatColor> R = L;
  BlendOverFloatColorRow(B.data(), R.data(), N);
  Check(R, "BlendOver", [&](int32_t I, int C) {
    // The layer's share is its alpha over the combined alpha: 0.6 over 0.4 gives A = 0.76 and W =
    // 0.79. Two transparent pixels would divide by zero, so W is 0 then and the colour below
    // stays.
    const double LA = L[I].Alpha, BA = B[I].Alpha, A = LA + BA - LA * BA, W = A > 0 ? LA / A : 0;
    return C == 3 ? A : Get(L[I], C) * W + Get(B[I], C) * (1 - W);
  });
  R = L;
  BlendWithMaskFloatColorRow(B.data(), R.data(), K.data(), N);
  Check(R, "BlendWithMask", [&](int32_t I, int C) {
    return C == 3 ? Get(L[I], 3) : Get(L[I], C) * K[I].Alpha + Get(B[I], C) * (1 - K[I].Alpha);
  });
  R = L;
  // The layer row serves as its own mask, which gives the float counterpart of BlendUnder. This
  // works because the operation leaves the alpha alone: the weight is read from the same pixel
  // that is being written.
  BlendWithMaskFloatColorRow(B.data(), R.data(), R.data(), N);
  Check(R, "BlendUnder", [&](int32_t I, int C) {
    return C == 3 ? Get(L[I], 3) : Get(L[I], C) * L[I].Alpha + Get(B[I], C) * (1 - L[I].Alpha);
  });
  R = L;
  MultiplyAlphaFloatColorRow(R.data(), K.data(), N);
  Check(R, "MultiplyAlpha", [&](int32_t I, int C) { return C == 3 ? L[I].Alpha * K[I].Alpha : Get(L[I], C); });
  R = L;
  // 51 / 255 = 0.2.
  ApplyOpacityFloatColorRow(R.data(), N, 51);
  Check(R, "ApplyOpacity", [&](int32_t I, int C) { return C == 3 ? L[I].Alpha * 0.2 : Get(L[I], C); });
  R = L;
  // The weight is the layer's share: 204 / 255 = 0.8, which leaves 0.2 for the row below.
  CrossFadeFloatColorRow(B.data(), R.data(), N, 204);
  Check(R, "CrossFade", [&](int32_t I, int C) {
    return C == 3 ? Get(L[I], 3) : Get(B[I], C) * 0.2 + Get(L[I], C) * 0.8;
  });
  R = L;
  AlphaToGrayFloatColorRow(R.data(), N);
  Check(R, "AlphaToGray", [&](int32_t I, int C) { return C == 3 ? 1.0 : L[I].Alpha; });
  R = L;
  SetAlphaFloatColorRow(R.data(), N, 255);
  Check(R, "SetAlpha", [&](int32_t I, int C) { return C == 3 ? 1.0 : Get(L[I], C); });
  FillFloatColorRow(R.data(), N, 0, 51, 102, 255);
  // The bytes 0, 51, 102, 255 are 0, 0.2, 0.4 and 1; the formula gives alpha 3 * 0.2 + 0.4 = 1.
  Check(R, "FillColor", [&](int32_t, int C) { return C * 0.2 + (C == 3 ? 0.4 : 0); });

  // The HSL modes follow the float HSL helpers; against the 8-bit forms they
  // agree within the 8-bit truncations.
  for (int32_t M = mmHue; M <= mmLuminance; ++M) {
    std::vector<TFloatColor> FR = L;
    MergeFloatColorRow(B.data(), FR.data(), N, TMergeMode(M));
    std::vector<TAlphaColor> B8(N), L8(N);
    // L8 holds the converted layer here and the 8-bit result after the merge.
    for (int32_t I = 0; I < N; ++I) B8[I] = FloatColorToAlphaColor(B[I]), L8[I] = FloatColorToAlphaColor(L[I]);
    MergeColorRow(B8.data(), L8.data(), N, TMergeMode(M));
    // Hue and saturation of nearly grey, black or white pixels are
    // ill-conditioned in 8 bits: such pixels are left out.
    auto WellDefined = [](const TFloatColor& X) {
      const float Mx = std::max({X.Red, X.Green, X.Blue}), Mn = std::min({X.Red, X.Green, X.Blue});
      // Hue is divided by the spread of the channels, saturation by their sum or by 2 minus it.
      // Keeping all three at 0.3 or more stops a byte's rounding error from being blown up past
      // the tolerance.
      return Mx - Mn >= 0.3f && Mx + Mn >= 0.3f && Mx + Mn <= 1.7f;
    };
    for (int32_t I = 0; I < N; ++I) {
      if (!WellDefined(L[I]) || !WellDefined(B[I])) continue;
      for (int C = 0; C < 3; ++C)
        EXPECT_NEAR(Get(FR[I], C) * 255, Channel(L8[I], C), 8) << M << " " << I << " " << C;
    }
  }
}

TEST(FracMergeTest, FloatHSLAddition) {
  // Hue 0, saturation and lightness 0.5 add nothing.
  const TFloatColor B{0.25f, 0.5f, 0.75f, 1};
  // In float the neutral value is 0.5: this colour has lightness (0.75 + 0.25) / 2 = 0.5 and
  // saturation 0.5 / 1 = 0.5, so the colour below comes back.
  TFloatColor L{0.75f, 0.25f, 0.25f, 0.5f};
  MergeFloatColorRow(&B, &L, 1, mmHSLAddition);
  EXPECT_NEAR(L.Red, 0.25f, 1e-6);
  EXPECT_NEAR(L.Green, 0.5f, 1e-6);
  EXPECT_NEAR(L.Blue, 0.75f, 1e-6);
  EXPECT_EQ(L.Alpha, 0.5f);
  // Hues add modulo 6: blue (4) plus green (2) is red.
  const TFloatColor Blue{0, 0, 1, 1};
  TFloatColor Green{0, 1, 0, 1};
  MergeFloatColorRow(&Blue, &Green, 1, mmHSLAddition);
  // 4 + 2 = 6 wraps to 0. Converting the result back tests the hue alone, whatever saturation and
  // lightness became.
  const TFloatHSL H = FloatRGBToHSL(TFloatRGB{Green.Red, Green.Green, Green.Blue});
  EXPECT_NEAR(H.Hue, 0, 1e-6);
}

// The float HSL modes give exactly what the colour helpers give, also for
// greys, black, values outside 0..1 and NaN.
TEST(FracMergeTest, FloatHSLModesAreTheHelpersToTheBit) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Unit(-0.2f, 1.2f);
  // Drawn for about a quarter of the colour channels. So few values make equal channels frequent,
  // and with them the ties for the largest and smallest channel; random floats would hardly ever
  // tie.
  const float Specials[] = {0.0f, 1.0f, 0.5f, -0.0f, std::numeric_limits<float>::quiet_NaN(), 0.25f};
  auto Pick = [&]() { return Random() % 4 == 0 ? Specials[Random() % 6] : Unit(Random); };
  constexpr int32_t N = 4000;
  std::vector<TFloatColor> B(N), L(N);
  for (int32_t I = 0; I < N; ++I) {
    B[I] = {Pick(), Pick(), Pick(), Unit(Random)};
    L[I] = {Pick(), Pick(), Pick(), Unit(Random)};
    if (I % 10 == 0) L[I].Green = L[I].Blue = L[I].Red;  // greys
  }
  for (int32_t M = mmHue; M <= mmHSLAddition; ++M) {
    // The two channel modes lie between mmLuminance and mmHSLAddition in the enumeration and don't
    // go through HSL.
    if (M == mmAddition || M == mmSubtraction) continue;
    std::vector<TFloatColor> R = L;
    MergeFloatColorRow(B.data(), R.data(), N, TMergeMode(M));
    for (int32_t I = 0; I < N; ++I) {
      const TFloatRGB Up{L[I].Red, L[I].Green, L[I].Blue}, Down{B[I].Red, B[I].Green, B[I].Blue};
      // H starts as the colour below, and each mode replaces the parts it takes from the layer.
      // What a case leaves alone is therefore from below.
      TFloatHSL H = FloatRGBToHSL(Down);
      const TFloatHSL U = FloatRGBToHSL(Up);
      // Takes the half of GetFloatSaturationLightness's result that the mode has no use for.
      float Unused;
      switch (M) {
        case mmHue: GetFloatHue(Up, H.Hue); break;
        case mmSaturation: GetFloatSaturationLightness(Up, H.Saturation, Unused); break;
        case mmColor: H.Hue = U.Hue, H.Saturation = U.Saturation; break;
        case mmLuminance: GetFloatSaturationLightness(Up, Unused, H.Lightness); break;
        default:
          H.Hue = U.Hue + H.Hue;
          // One subtraction is enough for two hues below 6, whose sum stays below 12. A NaN fails
          // the comparison and is left as it is.
          if (H.Hue >= 6) H.Hue -= 6;
          H.Saturation = std::clamp(U.Saturation + H.Saturation - 0.5f, 0.0f, 1.0f);
          H.Lightness = std::clamp(U.Lightness + H.Lightness - 0.5f, 0.0f, 1.0f);
          break;
      }
      const TFloatRGB E = FloatHSLToRGB(H);
      const TFloatColor Expected{E.Red, E.Green, E.Blue, L[I].Alpha};
      // Bytes are compared because == would call a NaN different from itself and would take -0 and
      // 0 for the same.
      ASSERT_EQ(std::memcmp(&Expected, &R[I], sizeof Expected), 0)
          << "mode " << M << " pixel " << I << ": " << R[I].Red << " " << E.Red;
    }
  }
}
