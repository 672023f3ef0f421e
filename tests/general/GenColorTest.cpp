/*
 * Checks the colour arithmetic: gamma tables, weighted averages in linear light, colour text, HSL
 * and HSV conversion, float channels and blending. Most tests run tables of inputs and expected
 * values through free functions and compare packed results bit for bit, so rounding, clamping and
 * byte order are all pinned down. Averages follow a fixed order: initialise a sum for opaque or
 * transparent mode, add weighted samples, then ask for the average. The red and blue exchange flag
 * is the one setting a test changes and must put back.
 */
#include "general/GenColor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "platform/rtl/SysUtils.h"

namespace {

// Red sits in the lowest byte and alpha in the highest. Arguments must be 0 to 255, since a larger
// one would spill into the next channel.
TAlphaColor RGBA(uint32_t R, uint32_t G, uint32_t B, uint32_t A) {
  return R | (G << 8) | (B << 16) | (A << 24);
}

const float ColorNaN = std::numeric_limits<float>::quiet_NaN();
const float ColorInf = std::numeric_limits<float>::infinity();

}  // namespace

TEST(GenColorTest, GammaTableSpotValues) {
  // GammaTable is indexed by a quarter of the linear value: 29 / 4 is 7 and GammaTable[7] is 7,
  // while 65280 / 4 = 16320 leads back to 255.
  const int32_t Start[] = {0, 5, 9, 13, 17, 21, 25, 29, 33, 42, 53, 65};
  for (int I = 0; I < 12; ++I) EXPECT_EQ(LinearTable[I], Start[I]) << I;
  EXPECT_EQ(LinearTable[254], 64718);
  EXPECT_EQ(LinearTable[255], 65280);
  for (int I = 0; I < 8; ++I) EXPECT_EQ(GammaTable[I], I);
  EXPECT_EQ(GammaTable[16320], 255);
  // Half the linear range is 0.5^(1/2.2) of full brightness.
  EXPECT_EQ(GammaTable[8160], 186);
  // Strict growth keeps neighbouring bytes apart in linear light; two equal entries could not both
  // convert back to their own byte.
  for (int I = 1; I < 256; ++I) EXPECT_GT(LinearTable[I], LinearTable[I - 1]) << I;
}

TEST(GenColorTest, SingleColourWithWeight256IsUnchanged) {
  for (uint32_t C = 0; C < 256; ++C) {
    const TAlphaColor Sample = RGBA(C, 255 - C, C / 2, 255);
    TColorSum Opaque, Transparent;
    InitColorSum(Opaque, cbOpaque);
    InitColorSum(Transparent, cbTransparent);
    AddColor(Opaque, Sample, 256);
    AddColor(Transparent, Sample, 256);
    EXPECT_EQ(GetColorAverage(Opaque), Sample) << C;
    EXPECT_EQ(GetColorAverage(Transparent), Sample) << C;
    // Opaque mode keeps the colour whatever the alpha.
    TColorSum Half;
    InitColorSum(Half, cbOpaque);
    AddColor(Half, RGBA(C, C, C, 77), 256);
    EXPECT_EQ(GetColorAverage(Half), RGBA(C, C, C, 77)) << C;
  }
}

TEST(GenColorTest, AveragesInLinearLight) {
  TColorSum S;
  InitColorSum(S, cbOpaque);
  // With no weight added the average is 0 instead of a division by zero.
  EXPECT_EQ(GetColorAverage(S), 0u);
  AddColor(S, RGBA(255, 255, 255, 255), 256);
  AddColor(S, RGBA(0, 0, 0, 255), 256);
  // The linear mean is 65280 * 256 / 512 = 32640, and a quarter of that, 8160, is the table index
  // that gives 186.
  EXPECT_EQ(GetColorAverage(S), RGBA(186, 186, 186, 255));
  EXPECT_EQ(S.Weight, 512);
  EXPECT_EQ(S.Alpha, 255 * 512);

  // A transparent sample adds nothing to colour and alpha but counts in the
  // weight, so the colour stays and the opacity halves.
  TColorSum T;
  InitColorSum(T, cbTransparent);
  EXPECT_EQ(GetColorAverage(T), 0u);
  AddColor(T, RGBA(255, 255, 255, 255), 256);
  AddColor(T, RGBA(0, 0, 0, 0), 256);
  EXPECT_EQ(T.Red, 65280);
  // Colour is divided by the summed opacity and stays white, while opacity is divided by the full
  // weight: 255 * 256 / 512 is 127.5, truncated to 127.
  EXPECT_EQ(GetColorAverage(T), RGBA(255, 255, 255, 127));

  TColorSum Clear;
  InitColorSum(Clear, cbTransparent);
  AddColor(Clear, RGBA(200, 10, 30, 0), 256);
  AddColor(Clear, RGBA(20, 100, 3, 0), 100);
  // Without any opacity there is nothing to divide the colour by, so the result is 0, although the
  // weight still counts 256 + 100.
  EXPECT_EQ(GetColorAverage(Clear), 0u);
  EXPECT_EQ(Clear.Weight, 356);

  // Sums no set of non-negative weights gives stay inside the table.
  TColorSum Odd;
  InitColorSum(Odd, cbOpaque);
  // The weights add up to 1 while the red sum stays 65280 * 256, so the quotient is 256 times the
  // largest linear value and has to be clamped before the table lookup.
  AddColor(Odd, RGBA(255, 0, 0, 255), 256);
  AddColor(Odd, RGBA(0, 0, 0, 255), -255);
  EXPECT_EQ(GetColorAverage(Odd) & 0xFF, 255u);
}

TEST(GenColorTest, FloatAverages) {
  TFloatColorSum S;
  InitFloatColorSum(S, cbOpaque);
  const TFloatColor Empty = GetFloatColorAverage(S);
  EXPECT_EQ(Empty.Red, 0.0f);
  EXPECT_EQ(Empty.Alpha, 0.0f);
  AddFloatColor(S, TFloatColor{1, 0, 2, 1}, 1);
  // Blue 2 and -1 are clamped to 1 and 0 before they are summed, which makes its average equal to
  // that of red.
  AddFloatColor(S, TFloatColor{0, 0, -1, 1}, 1);
  const TFloatColor A = GetFloatColorAverage(S);
  EXPECT_NEAR(A.Red, std::pow(0.5, 0.4545454545454545), 1e-6);
  EXPECT_EQ(A.Green, 0.0f);
  EXPECT_NEAR(A.Blue, A.Red, 1e-6) << "channels clamped to 0..1";
  EXPECT_FLOAT_EQ(A.Alpha, 1.0f);

  TFloatColorSum T;
  InitFloatColorSum(T, cbTransparent);
  AddFloatColor(T, TFloatColor{1, 1, 1, 1}, 1);
  AddFloatColor(T, TFloatColor{0, 0, 0, 0}, 1);
  const TFloatColor B = GetFloatColorAverage(T);
  EXPECT_FLOAT_EQ(B.Red, 1.0f);
  EXPECT_FLOAT_EQ(B.Alpha, 0.5f);
}

TEST(GenColorTest, ColorTextTable) {
  // The text holds the number with red and blue swapped: 0x000000FF is written as 0xFF0000, which
  // is 16711680. Alpha stays in the top byte.
  const struct {
    uint32_t Color;
    const char* Text;
  } Written[] = {
      {0x000000FF, "16711680"},     // pure red
      {0xFF0000FF, "4294901760"},   // opaque red: unsigned above 2147483647
      {0x80123456, "2153133074"},   // alpha 128
      {0x00000000, "0"},
      {0xFFFFFFFF, "4294967295"},
  };
  for (const auto& W : Written) {
    EXPECT_EQ(ColorToStr(W.Color), W.Text);
    EXPECT_EQ(StrToColor(W.Text), W.Color) << W.Text;
  }
  // The signed text of the same colour reads back alike.
  EXPECT_EQ(StrToColor("-65536"), 0xFF0000FFu);
  EXPECT_EQ(StrToColor("-2147483648"), 0x80000000u);
  // Accepted numbers run from -2147483648 to 4294967295, the signed and unsigned 32-bit ranges
  // together; the list holds the first value beyond each end.
  for (const char* Bad : {"", "red", "1.5", "4294967296", "-2147483649", "99999999999999999999"})
    EXPECT_THROW(StrToColor(Bad), EConvertError) << Bad;

  // With the flag set, the number is taken over without swapping the two channels.
  SetExchangeRedBlue(true);
  EXPECT_EQ(StrToColor("16711680"), 16711680u);
  // The flag belongs to this thread only.
  uint32_t Other = 0;
  std::thread([&] { Other = StrToColor("16711680"); }).join();
  EXPECT_EQ(Other, 255u);
  // Put back because later tests on this thread would otherwise read colour text unswapped.
  SetExchangeRedBlue(false);
  EXPECT_EQ(StrToColor("16711680"), 255u);
}

TEST(GenColorTest, IntegerHSLAndHSV) {
  // Hue is in degrees in the low 16 bits, saturation in bits 16 to 23, lightness in the top byte.
  // For (200, 150, 100) the lightness is (200 + 100) / 2 = 150, the saturation 100 * 255 / (510 -
  // 300) = 121 and the hue 60 * 50 / 100 = 30.
  const struct {
    uint32_t R, G, B;
    uint32_t H, S, L;
  } Cases[] = {
      {255, 0, 0, 0, 255, 127},    // the computed 360 wraps to 0
      {255, 255, 0, 60, 255, 127},
      {0, 255, 0, 120, 255, 127},
      {0, 0, 255, 240, 255, 127},
      {255, 0, 255, 300, 255, 127},
      {0, 0, 0, 0, 0, 0},
      {1, 0, 0, 0, 0, 0},          // the lightness rounds down to 0
      {100, 100, 100, 0, 0, 100},
      {200, 150, 100, 30, 121, 150},
  };
  for (const auto& C : Cases) {
    const uint32_t HSL = RGBToHSL(RGBA(C.R, C.G, C.B, 0));
    EXPECT_EQ(HSL, C.H | (C.S << 16) | (C.L << 24)) << C.R << "," << C.G << "," << C.B;
  }
  // Pure red comes back as 254, not 255: its lightness of 127.5 was cut to 127, and twice 127 is
  // 254.
  EXPECT_EQ(HSLToRGB(0 | (255u << 16) | (127u << 24)), RGBA(254, 0, 0, 0));
  EXPECT_EQ(HSLToRGB(120 | (255u << 16) | (127u << 24)), RGBA(0, 254, 0, 0));
  // Hue 360 and beyond take the last row.
  EXPECT_EQ(HSLToRGB(360 | (255u << 16) | (127u << 24)), RGBA(254, 0, 254, 0));
  EXPECT_EQ(HSLToRGB(65535 | (255u << 16) | (127u << 24)) & 0xFF, 254u);
  EXPECT_EQ(HSLToRGB(100u << 24), RGBA(100, 100, 100, 0));
  EXPECT_EQ(HSLToRGB(40 | (255u << 16)), 0u);

  EXPECT_EQ(RGBToHSV(RGBA(255, 0, 0, 0)), 0 | (255u << 16) | (255u << 24));
  EXPECT_EQ(RGBToHSV(RGBA(0, 0, 0, 0)), 0u);
  EXPECT_EQ(RGBToHSV(RGBA(90, 90, 90, 0)), 90u << 24);
  // These round trips are exact, since the value of HSV is the largest channel itself and loses
  // nothing to halving.
  for (uint32_t Color : {RGBA(255, 0, 0, 0), RGBA(0, 255, 255, 0), RGBA(255, 255, 0, 0)})
    EXPECT_EQ(HSVToRGB(RGBToHSV(Color)), Color);
  EXPECT_EQ(HSVToRGB(0), 0u);
}

TEST(GenColorTest, FloatHSL) {
  // Hue counts sextants from 0 up to 6 here, not degrees, so green is 2 and blue is 4. For (0.25,
  // 0.5, 0.25) the lightness is 0.75 / 2 = 0.375 and the saturation 0.25 / 0.75 = 1/3.
  const struct {
    TFloatRGB RGB;
    float H, S, L;
  } Cases[] = {
      {{1, 0, 0}, 0, 1, 0.5f},
      {{1, 0, 1}, 5, 1, 0.5f},
      {{0, 0, 1}, 4, 1, 0.5f},
      {{0, 1, 0}, 2, 1, 0.5f},
      {{1, 1, 0}, 1, 1, 0.5f},
      {{0.5f, 0.5f, 0.5f}, 0, 0, 0.5f},
      {{0, 0, 0}, 0, 0, 0},
      {{1, 0.5f, 0.5f}, 0, 1, 0.75f},
      {{0.25f, 0.5f, 0.25f}, 2, 1.0f / 3.0f, 0.375f},
  };
  for (const auto& C : Cases) {
    const TFloatHSL HSL = FloatRGBToHSL(C.RGB);
    SCOPED_TRACE(testing::Message() << C.RGB.Red << "," << C.RGB.Green << "," << C.RGB.Blue);
    EXPECT_FLOAT_EQ(HSL.Hue, C.H);
    EXPECT_FLOAT_EQ(HSL.Saturation, C.S);
    EXPECT_FLOAT_EQ(HSL.Lightness, C.L);
    // Starting at -1, which no case expects, reveals an output that was left unwritten. The
    // partial functions must match the full conversion exactly.
    float Hue = -1, S = -1, L = -1;
    GetFloatHue(C.RGB, Hue);
    GetFloatSaturationLightness(C.RGB, S, L);
    EXPECT_EQ(Hue, HSL.Hue);
    EXPECT_EQ(S, HSL.Saturation);
    EXPECT_EQ(L, HSL.Lightness);
    if (HSL.Lightness > 0) {
      const TFloatRGB Back = FloatHSLToRGB(HSL);
      EXPECT_NEAR(Back.Red, C.RGB.Red, 1e-6);
      EXPECT_NEAR(Back.Green, C.RGB.Green, 1e-6);
      EXPECT_NEAR(Back.Blue, C.RGB.Blue, 1e-6);
    }
  }
  const TFloatRGB Dark = FloatHSLToRGB(TFloatHSL{3, 1, 0});
  EXPECT_EQ(Dark.Red, 0.0f);
  EXPECT_EQ(Dark.Green, 0.0f);
  EXPECT_EQ(Dark.Blue, 0.0f);
  // Negative sextants and hues that are no number take the last row.
  const TFloatRGB Neg = FloatHSLToRGB(TFloatHSL{-2, 1, 0.5f});
  EXPECT_EQ(Neg.Red, 1.0f);
  EXPECT_EQ(Neg.Green, 0.0f);
  EXPECT_EQ(Neg.Blue, 1.0f);
  const TFloatRGB Bad = FloatHSLToRGB(TFloatHSL{ColorNaN, 1, 0.5f});
  EXPECT_EQ(Bad.Red, 1.0f);
  // The hue that is no number still picks a row, but its fraction carries through into blue.
  EXPECT_TRUE(std::isnan(Bad.Blue));
  EXPECT_EQ(FloatHSLToRGB(TFloatHSL{1e30f, 1, 0.5f}).Red, 1.0f);
}

TEST(GenColorTest, FloatAndAlphaColors) {
  // Infinity gives 0 like NaN, while finite values are clamped to 0..1. Ties round to the even
  // byte: 2.5 becomes 2, 3.5 becomes 4, and 0.5 * 255 = 127.5 becomes 128.
  const struct {
    float In;
    uint32_t Byte;
  } Cases[] = {{ColorNaN, 0}, {ColorInf, 0}, {-ColorInf, 0}, {1.5f, 255}, {0.5f, 128}, {-0.2f, 0},
               {1, 255}, {0.998f, 254}, {2.5f / 255, 2}, {3.5f / 255, 4}};
  for (const auto& C : Cases) {
    const TAlphaColor A = FloatColorToAlphaColor(TFloatColor{C.In, 0, 1, C.In});
    EXPECT_EQ(A & 0xFF, C.Byte) << C.In;
    EXPECT_EQ(A >> 24, C.Byte) << C.In;
    EXPECT_EQ((A >> 16) & 0xFF, 255u);
  }
  const TFloatColor F = AlphaColorToFloatColor(RGBA(0, 128, 255, 51));
  EXPECT_EQ(F.Red, 0.0f);
  EXPECT_EQ(F.Green, static_cast<float>(128 / 255.0));
  EXPECT_EQ(F.Blue, 1.0f);
  EXPECT_EQ(F.Alpha, 0.2f);
  // Each of the 256 bytes must survive the trip through float unchanged.
  for (uint32_t C = 0; C < 256; ++C)
    EXPECT_EQ(FloatColorToAlphaColor(AlphaColorToFloatColor(RGBA(C, C, C, C))), RGBA(C, C, C, C));
  EXPECT_EQ(ClampFloatChannel(0.25f), 0.25f);
  EXPECT_EQ(ClampFloatChannel(1), 1.0f);
}

TEST(GenColorTest, BlendAndSmallHelpers) {
  // 255 * 128 / 255 is 128, and the background's share in the next case is 255 * 127 / 255 = 127.
  // The result has alpha 0 whatever alpha the background had.
  EXPECT_EQ(BlendAlphaColor(RGBA(255, 255, 255, 128), 0), RGBA(128, 128, 128, 0));
  EXPECT_EQ(BlendAlphaColor(RGBA(0, 0, 0, 128), RGBA(255, 255, 255, 0)), RGBA(127, 127, 127, 0));
  EXPECT_EQ(BlendAlphaColor(RGBA(9, 9, 9, 0), RGBA(1, 2, 3, 77)), RGBA(1, 2, 3, 0));
  EXPECT_EQ(BlendAlphaColor(RGBA(9, 8, 7, 255), RGBA(1, 2, 3, 0)), RGBA(9, 8, 7, 0));
  EXPECT_EQ(SwapRedBlue(0x11223344), 0x11443322u);
  EXPECT_EQ(MakeAlphaColor(0x99123456, 0x80), 0x80123456u);
  EXPECT_EQ(MakeGrayAlphaColor(0x40, 0xFF), 0xFF404040u);
  EXPECT_EQ(AlphaColorToColor(0x80123456), 0x123456u);
  EXPECT_EQ(GetAlphaValue(0x80123456), 0x80);
  const TRGBRec Rec = ColorToRGBRec(0xAA332211);
  EXPECT_EQ(Rec.Red, 0x11);
  EXPECT_EQ(Rec.Green, 0x22);
  EXPECT_EQ(Rec.Blue, 0x33);
  EXPECT_EQ(RGBRecToColor(Rec), 0x332211u);
  EXPECT_TRUE(SameColor(5, 5));
  // The top byte takes part in the comparison, so equal colour channels are not enough.
  EXPECT_FALSE(SameColor(5, 0x01000005));
}

TEST(GenColorTest, BlendColorOverWeighsByOpacityTruncating) {
  // Opacity 0 keeps the background, 255 the colour; 128 of (0 over 255)
  // is 255 - 128 = 127, of (255 over 0) 0 + 128 = 128; the quotient truncates
  // toward zero on both sides (-400 / 255 is -1); the top byte is dropped.
  EXPECT_EQ(BlendColorOver(0x00123456u, 0xC0C0C0), TColor(0xC0C0C0));
  EXPECT_EQ(BlendColorOver(0xFF123456u, 0xC0C0C0), TColor(0x123456));
  EXPECT_EQ(BlendColorOver(0x80FF0000u, 0x0000FF), TColor(0x80007F));
  // 200 * 2 / 255 is 1.57, cut to 1 in both directions: 0 rises to 1, and 200 falls to 199 (0xC7)
  // where rounding down would give 198.
  EXPECT_EQ(BlendColorOver(0x020000C8u, 0x000000), TColor(0x000001));
  EXPECT_EQ(BlendColorOver(0x02000000u, 0x0000C8), TColor(0x0000C7));
}
