/*
 * Checks the row helpers that turn colour indices into colours, average 2 x 2 blocks into single
 * pixels, fill background and pack pixels into 24 bits. Averages are compared with fixed colours
 * and with a plain floating point reference, within a small tolerance per byte. The index version
 * is then held to exactly the result of converting first and averaging after. Spare elements
 * behind the destinations show whether a helper writes past its count.
 */
#include "engine/FracComputeRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "engine/FracLayerImage.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// The 2 x 2 average done plainly in floating point: channels in linear light
// (gamma 2.2), each colour weighted by its alpha; the alpha is the plain
// mean. A block without any alpha has colour 0.
TAlphaColor ReferenceAverage(const TAlphaColor (&Colors)[4]) {
  double Sum[3] = {0, 0, 0};
  double AlphaSum = 0;
  for (TAlphaColor C : Colors) {
    // The alpha is the top byte, and the three colour channels are the bytes below it.
    const double A = (C >> 24) / 255.0;
    for (int32_t Ch = 0; Ch < 3; ++Ch) Sum[Ch] += std::pow(((C >> (8 * Ch)) & 0xFF) / 255.0, 2.2) * A;
    AlphaSum += A;
  }
  // The cast truncates: one opaque sample among four gives 0.25 * 255 = 63.75, so 63 or 0x3F.
  TAlphaColor Result = static_cast<TAlphaColor>(AlphaSum / 4 * 255) << 24;
  // Without any alpha the division below would be 0 / 0, so the colour bytes stay 0.
  if (AlphaSum > 0)
    for (int32_t Ch = 0; Ch < 3; ++Ch)
      Result |= static_cast<TAlphaColor>(std::lround(std::pow(Sum[Ch] / AlphaSum, 1 / 2.2) * 255)) << (8 * Ch);
  return Result;
}

// Channels within Tolerance of each other (the integer accumulator rounds
// its linear values).
::testing::AssertionResult NearColor(TAlphaColor Actual, TAlphaColor Expected, int32_t Tolerance) {
  for (int32_t Ch = 0; Ch < 4; ++Ch) {
    const int32_t A = (Actual >> (8 * Ch)) & 0xFF;
    const int32_t E = (Expected >> (8 * Ch)) & 0xFF;
    // The alpha byte is held to the same tolerance as the colours. The difference is taken on
    // signed values so that it may be negative before abs.
    if (std::abs(A - E) > Tolerance)
      return ::testing::AssertionFailure() << std::hex << Actual << " differs from " << Expected << " in byte "
                                           << Ch;
  }
  return ::testing::AssertionSuccess();
}

// The background index is the last entry, hence the size of one more. The entries are full 32-bit
// random values, so their alphas vary too.
std::vector<TAlphaColor> MakeColorTable(std::mt19937& Random) {
  std::vector<TAlphaColor> Table(BackgroundColorIndex + 1);
  for (TAlphaColor& C : Table) C = Random();
  return Table;
}

}  // namespace

TEST(ComputeRowsTest, AverageOfFourColorsCases) {
  struct TCase {
    const char* Name;
    TAlphaColor Colors[4];
    TAlphaColor Expected;
  };
  // For black and white the linear mean is 0.5, and 0.5 ^ (1 / 2.2) * 255 is about 186, or 0xBA.
  // In the third case only the white sample has weight, so the colour stays white while the alpha
  // drops to a quarter. In the last, the colours of samples with alpha 0 must not show through.
  const TCase Cases[] = {
      {"four equal opaque colours", {0xFF336699, 0xFF336699, 0xFF336699, 0xFF336699}, 0xFF336699},
      {"black and white in linear light, not 127",
       {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF},
       0xFFBABABA},
      {"transparent samples do not darken the colour",
       {0xFFFFFFFF, 0x00000000, 0x00000000, 0x00000000},
       0x3FFFFFFF},
      {"all transparent", {0x00FFFFFF, 0x00123456, 0x00000000, 0x00FFFFFF}, 0x00000000},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_TRUE(NearColor(AverageFourColors(Case.Colors[0], Case.Colors[1], Case.Colors[2], Case.Colors[3]),
                          Case.Expected, 1));
  }
}

TEST(ComputeRowsTest, AveragesMatchTheFloatingPointReference) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  constexpr int32_t Count = 200;
  std::vector<TAlphaColor> Row1(2 * Count), Row2(2 * Count);
  for (int32_t I = 0; I < 2 * Count; ++I) {
    // Mostly opaque pixels, some partly and some fully transparent.
    const uint32_t Kind = Random() % 4;
    // At most one of the two rows loses opacity in a column, so each block has at least two opaque
    // pixels. The block without any alpha is left to the fixed cases above.
    const uint32_t Alpha1 = Kind == 0 ? Random() % 256 : 255, Alpha2 = Kind == 1 ? 0 : 255;
    Row1[I] = (Random() & 0xFFFFFF) | (Alpha1 << 24);
    Row2[I] = (Random() & 0xFFFFFF) | (Alpha2 << 24);
  }
  // The extra last element must keep its value, which shows that exactly Count pixels are written.
  std::vector<TAlphaColor> Dest(Count + 1, 0xDEADBEEF);
  AverageColorRows(Row1.data(), Row2.data(), Dest.data(), Count);
  for (int32_t I = 0; I < Count; ++I) {
    const TAlphaColor Block[4] = {Row1[2 * I], Row1[2 * I + 1], Row2[2 * I], Row2[2 * I + 1]};
    // Low alphas weigh colours coarsely in the integer accumulator.
    EXPECT_TRUE(NearColor(Dest[I], ReferenceAverage(Block), 3)) << "block " << I;
  }
  EXPECT_EQ(Dest[Count], 0xDEADBEEF);
}

TEST(ComputeRowsTest, IndexRowsGoThroughTheColorTable) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  const std::vector<TAlphaColor> Table = MakeColorTable(Random);
  constexpr int32_t Count = 64;
  std::vector<uint16_t> Row1(2 * Count), Row2(2 * Count);
  for (int32_t I = 0; I < 2 * Count; ++I) {
    // The remainder keeps each index inside the table, with the background entry as the highest
    // possible one.
    Row1[I] = static_cast<uint16_t>(Random() % (BackgroundColorIndex + 1));
    Row2[I] = static_cast<uint16_t>(Random() % (BackgroundColorIndex + 1));
  }
  // The special indices at the ends of the rows.
  Row1[0] = InsideColorIndex;
  Row1[1] = OutsideColorIndex;
  Row1[2 * Count - 1] = BackgroundColorIndex;

  std::vector<TAlphaColor> Converted1(2 * Count), Converted2(2 * Count);
  ConvertIndexRow(Row1.data(), Converted1.data(), 2 * Count, Table.data());
  ConvertIndexRow(Row2.data(), Converted2.data(), 2 * Count, Table.data());
  for (int32_t I = 0; I < 2 * Count; ++I) {
    EXPECT_EQ(Converted1[I], Table[Row1[I]]);
    EXPECT_EQ(Converted2[I], Table[Row2[I]]);
  }

  std::vector<TAlphaColor> FromIndices(Count), FromColors(Count);
  AverageIndexRows(Row1.data(), Row2.data(), FromIndices.data(), Count, Table.data());
  AverageColorRows(Converted1.data(), Converted2.data(), FromColors.data(), Count);
  // No tolerance here: both ways must round alike, so averaging indices directly can stand in for
  // converting them first.
  EXPECT_EQ(FromIndices, FromColors);
}

TEST(ComputeRowsTest, BackgroundPackAndUnpack) {
  std::vector<TAlphaColor> Table(BackgroundColorIndex + 1, 0);
  // The other entries are 0, so a fill from the wrong index would show.
  Table[BackgroundColorIndex] = 0x80A0B0C0;
  std::vector<TAlphaColor> Row(5, 1);
  FillBackgroundRow(Row.data(), 4, Table.data());
  EXPECT_EQ(Row, (std::vector<TAlphaColor>{0x80A0B0C0, 0x80A0B0C0, 0x80A0B0C0, 0x80A0B0C0, 1}));

  const TAlphaColor Pixels[3] = {0x11223344, 0xFF000000, 0x00ABCDEF};
  // Three pixels take nine bytes; the tenth is a guard that must stay 0x5A.
  uint8_t Packed[10];
  std::fill(std::begin(Packed), std::end(Packed), 0x5A);
  PackPixels24(Pixels, Packed, 3);
  // Bytes go out lowest first and the alpha is dropped: 0x11223344 becomes 44 33 22.
  const uint8_t Expected[10] = {0x44, 0x33, 0x22, 0x00, 0x00, 0x00, 0xEF, 0xCD, 0xAB, 0x5A};
  EXPECT_TRUE(std::equal(std::begin(Packed), std::end(Packed), std::begin(Expected)));
  TAlphaColor Unpacked[3];
  UnpackPixels24(Packed, Unpacked, 3);
  // Packing lost the alpha, so unpacking makes each pixel opaque, whether it started with 0x11,
  // 0xFF or 0x00.
  EXPECT_EQ(Unpacked[0], 0xFF223344u);
  EXPECT_EQ(Unpacked[1], 0xFF000000u);
  EXPECT_EQ(Unpacked[2], 0xFFABCDEFu);

  // Count 0 touches nothing.
  PackPixels24(Pixels, Packed, 0);
  FillBackgroundRow(Row.data(), 0, Table.data());
  AverageColorRows(Pixels, Pixels, Row.data(), 0);
  EXPECT_EQ(Packed[0], 0x44);
  EXPECT_EQ(Row[0], 0x80A0B0C0u);
}
