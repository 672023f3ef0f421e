/*
 * Checks the two ways of evaluating a gradient against each other and against values worked out by
 * hand. Setting nodes fills the gradient's colour table, which the tests read directly;
 * TGradientInterpolator is built from the same gradient and computes a colour for any fraction of
 * a turn. Entry K of the table and the fraction K / GradientEntryCount mean the same place.
 * Positions run from 0 to 399 with 128 entries each, and the last node's segment wraps round to
 * the first node. An interpolator has to be built before it is asked for colours.
 */
#include "fractal/FracGradientInterpolator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "GradientTestSupport.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

constexpr uint32_t Black = 0x000000;
constexpr uint32_t White = 0xFFFFFF;

TEST(GradientTableTest, OneNodeFillsTheWholeTable) {
  for (bool Smooth : {false, true}) {
    TGradient G(nullptr);
    SetColorNodes(G, {{123, 0x336699}}, Smooth);
    SetOpacityNodes(G, {{7, 80}}, Smooth);
    // Opacity 80 is 0x50 and sits in the top byte, above the colour 0x336699.
    for (int32_t K = 0; K < GradientEntryCount; ++K)
      ASSERT_EQ(G.GetColorTable()[K], 0x50336699u) << "entry " << K << " smooth " << Smooth;
    TGradientInterpolator I;
    I.Build(G);
    // 0.3075 is 123 / 400, exactly the colour node's position; the others lie on either side of
    // it.
    for (float X : {0.0f, 0.1f, 0.3075f, 0.5f, 0.99f}) {
      const TFloatColor C = I.GetColor(X);
      // Red is the lowest byte of the colour, hence 0x99. Float channels run from 0 to 1.
      EXPECT_NEAR(C.Red * 255, 0x99, 1e-3);
      EXPECT_NEAR(C.Green * 255, 0x66, 1e-3);
      EXPECT_NEAR(C.Blue * 255, 0x33, 1e-3);
      EXPECT_NEAR(C.Alpha * 255, 80, 1e-3);
    }
  }
}

TEST(GradientTableTest, LinearBlackToWhiteAndBack) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, Black}, {200, White}}, false);
  EXPECT_EQ(G.GetColorTable()[0] & 0xFFFFFF, 0u);
  EXPECT_EQ(G.GetColorTable()[25600] & 0xFFFFFF, 0xFFFFFFu);
  for (int32_t Byte = 0; Byte < 3; ++Byte) {
    // Entry 12800 is position 100, half-way up to white: 127.5, which may round either way. Entry
    // 38400, position 300, is half-way down the wrapping segment from 200 to 400.
    EXPECT_GE(TableByte(G, 12800, Byte), 127);
    EXPECT_LE(TableByte(G, 12800, Byte), 128);
    EXPECT_GE(TableByte(G, 38400, Byte), 127);
    EXPECT_LE(TableByte(G, 38400, Byte), 128);
  }
  for (int32_t K = 1; K <= 25600; ++K) ASSERT_GE(TableByte(G, K, 0), TableByte(G, K - 1, 0)) << K;
  for (int32_t K = 25601; K < GradientEntryCount; ++K)
    ASSERT_LE(TableByte(G, K, 0), TableByte(G, K - 1, 0)) << K;
  // The last entry is one short of a full turn, so it has almost reached the black of node 0.
  EXPECT_LE(TableByte(G, GradientEntryCount - 1, 0), 1);
}

TEST(GradientTableTest, TwoNodesAtOnePositionMakeAStepAndWriteNothingBetween) {
  TGradient G(nullptr);
  SetColorNodes(G, {{0, Black}, {100, 0x0000FF}, {100, White}, {300, Black}}, false);
  TGradientColorItems* Items = G.GetColorItems();
  // Nodes at one position must keep the order they were given in, or the step would run the other
  // way.
  ASSERT_EQ(Items->GetNode(1)->GetColor() & 0xFFFFFF, 0x0000FFu);
  // The entry at the step holds the second node's colour; just before it
  // the first one's is reached.
  EXPECT_EQ(G.GetColorTable()[12800] & 0xFFFFFF, 0xFFFFFFu);
  // One entry before the step the value is 255 * 12799 / 12800, about 254.98, so truncation to 254
  // is allowed as well.
  EXPECT_GE(TableByte(G, 12799, 0), 254);
  EXPECT_EQ(TableByte(G, 12799, 1), 0);
  // The empty segment writes nothing.
  uint32_t* Table = G.GetColorTable();
  std::fill(Table, Table + GradientEntryCount, 0x12345678u);
  // Segment 1 runs from node 1 to node 2, both at position 100, so its length is zero. The marker
  // filled in above would reveal a single write.
  Items->ComputeSegment(1);
  for (int32_t K = 0; K < GradientEntryCount; ++K) ASSERT_EQ(Table[K], 0x12345678u) << K;
}

TEST(GradientTableTest, SmoothCurvesStayWithinTheirEndValuesAndAreFlatAtExtremes) {
  TGradient G(nullptr);
  // Red rises 0 -> 50 -> 255 (monotonic), then falls to 100 and back to 0.
  SetColorNodes(G, {{0, 0}, {100, 50}, {200, 255}, {300, 100}}, true);
  for (int32_t K = 0; K < GradientEntryCount; ++K) {
    const int32_t R = TableByte(G, K, 0);
    // The nodes are 100 positions apart, so each segment has 12800 entries. The fifth value in
    // Ends repeats node 0, where the segment from position 300 ends.
    const int32_t Segment = K / 12800;
    const int32_t Ends[5] = {0, 50, 255, 100, 0};
    ASSERT_GE(R, std::min(Ends[Segment], Ends[Segment + 1])) << K;
    ASSERT_LE(R, std::max(Ends[Segment], Ends[Segment + 1])) << K;
  }
  // Rising through 100: monotonic on both sides.
  for (int32_t K = 1; K < 25600; ++K) ASSERT_GE(TableByte(G, K, 0), TableByte(G, K - 1, 0)) << K;
  // Flat at the maximum: the tangent is 0, so a quarter position away the
  // value has barely moved.
  EXPECT_GE(TableByte(G, 25600 - 32, 0), 254);
  EXPECT_GE(TableByte(G, 25600 + 32, 0), 254);
}

// A random gradient of N colour and opacity nodes, some at equal positions.
void RandomGradient(TGradient& G, std::mt19937& Rng, int32_t N, bool Smooth) {
  std::vector<TColorNodeSpec> Colors;
  std::vector<TOpacityNodeSpec> Opacities;
  int32_t LastPosition = 0;
  for (int32_t I = 0; I < N; ++I) {
    // About one node in four repeats the previous position, which produces steps. The positions
    // are not sorted before they are handed over.
    const int32_t P = Rng() % 4 == 0 ? LastPosition : static_cast<int32_t>(Rng() % 400);
    LastPosition = P;
    Colors.push_back({P, static_cast<uint32_t>(Rng() & 0xFFFFFF)});
    Opacities.push_back({static_cast<int32_t>(Rng() % 400), static_cast<int32_t>(Rng() % 256)});
  }
  SetColorNodes(G, Colors, Smooth);
  // Opacity takes the opposite setting, so each gradient exercises smooth and linear curves
  // together.
  SetOpacityNodes(G, Opacities, !Smooth);
}

TEST(GradientTableTest, EntriesAtNodePositionsEqualTheNodeValues) {
  const TTestSeed Seed;
  std::mt19937 Rng(Seed);
  for (int32_t Round = 0; Round < 20; ++Round) {
    TGradient G(nullptr);
    RandomGradient(G, Rng, 1 + Rng() % 12, Round % 2 == 0);
    TGradientColorItems* Items = G.GetColorItems();
    for (int32_t I = 0; I < Items->GetCount(); ++I) {
      // Of nodes at one position the last one's segment starts there.
      if (I + 1 < Items->GetCount() && Items->GetNode(I + 1)->GetPosition() == Items->GetNode(I)->GetPosition())
        continue;
      // Position 100 gives entry 12800. The match must be exact here, as a segment starts with its
      // node's own value.
      const int32_t Entry = Items->GetNode(I)->GetPosition() * GradientEntriesPerPosition;
      ASSERT_EQ(G.GetColorTable()[Entry] & 0xFFFFFF, Items->GetNode(I)->GetColor() & 0xFFFFFF)
          << "round " << Round << " node " << I;
    }
  }
}

TEST(GradientInterpolatorTest, AgreesWithTheTable) {
  const TTestSeed Seed;
  std::mt19937 Rng(Seed);
  for (int32_t Round = 0; Round < 12; ++Round) {
    TGradient G(nullptr);
    RandomGradient(G, Rng, 1 + Rng() % 10, Round % 2 == 0);
    TGradientInterpolator Interpolator;
    Interpolator.Build(G);
    for (int32_t K = 0; K < GradientEntryCount; ++K) {
      const TFloatColor C = Interpolator.GetColor(static_cast<float>(K) / GradientEntryCount);
      const float Values[4] = {C.Red, C.Green, C.Blue, C.Alpha};
      // Even entries may differ by rounding only, half a step plus a little float error; odd ones
      // are allowed slightly more than one step.
      const double Tolerance = K % 2 == 0 ? 0.51 : 1.1;
      for (int32_t Byte = 0; Byte < 4; ++Byte)
        ASSERT_NEAR(Values[Byte] * 255, TableByte(G, K, Byte), Tolerance)
            << "round " << Round << " entry " << K << " byte " << Byte;
    }
  }
}

TEST(GradientInterpolatorTest, OutsideTheRangeReadsPositionZero) {
  TGradient G(nullptr);
  SetColorNodes(G, {{50, 0x0000FF}, {250, 0xFF0000}}, true);
  TGradientInterpolator I;
  I.Build(G);
  const TFloatColor Zero = I.GetColor(0);
  // Negative values are not wrapped: -0.25 reads position 0, not 0.75. 3e9 is beyond the int32_t
  // range and NaN has no integer value, so converting either unchecked would be undefined
  // behaviour.
  for (float X : {-0.25f, -3.0f, 1e9f, 3e9f, std::nanf("")}) {
    const TFloatColor C = I.GetColor(X);
    EXPECT_EQ(C.Red, Zero.Red) << X;
    EXPECT_EQ(C.Green, Zero.Green) << X;
    EXPECT_EQ(C.Blue, Zero.Blue) << X;
  }
  // Whole turns are dropped below 1e9.
  EXPECT_NEAR(I.GetColor(2.25f).Red, I.GetColor(0.25f).Red, 1e-6);
}

TEST(GradientInterpolatorTest, EmptyListsGiveBlackAndOpaque) {
  TGradient G(nullptr);
  G.GetColorItems()->Clear();
  G.GetOpacityItems()->Clear();
  // Without nodes the colour falls back to black and the opacity to 255, hence 0xFF in the top
  // byte.
  for (int32_t K = 0; K < GradientEntryCount; ++K) ASSERT_EQ(G.GetColorTable()[K], 0xFF000000u) << K;
  TGradientInterpolator I;
  I.Build(G);
  const TFloatColor C = I.GetColor(0.4f);
  EXPECT_EQ(C.Red, 0);
  EXPECT_EQ(C.Green, 0);
  EXPECT_EQ(C.Blue, 0);
  EXPECT_EQ(C.Alpha, 1);
  // Even an empty list yields one segment, so a lookup has something to evaluate.
  ASSERT_EQ(I.GetColorSegments().size(), 1u);
  ASSERT_EQ(I.GetOpacitySegments().size(), 1u);
}

TEST(GradientInterpolatorTest, ElementZeroWrapsFromTheLastNode) {
  TGradient G(nullptr);
  SetColorNodes(G, {{100, Black}, {300, White}}, false);
  TGradientInterpolator I;
  I.Build(G);
  const auto& S = I.GetColorSegments();
  // Two nodes give three segments: one per node, plus element 0, a copy of the last one shifted
  // back a full turn (0.75 - 1 = -0.25) to cover the positions before the first node.
  ASSERT_EQ(S.size(), 3u);
  EXPECT_FLOAT_EQ(S[1].Start, 0.25f);
  EXPECT_FLOAT_EQ(S[2].Start, 0.75f);
  EXPECT_FLOAT_EQ(S[0].Start, -0.25f);
  EXPECT_EQ(S[0].Red.C, S[2].Red.C);
  // Position 0 lies half-way from white (300) back to black (100).
  EXPECT_NEAR(I.GetColor(0).Red, 0.5f, 1e-5);
}

TEST(GradientInterpolatorTest, ScaleCurveDividesByPowersOfTheLength) {
  // 255 is first brought to 1, then the cubic, square and linear coefficients are divided by the
  // length cubed, squared and plain: 1 / 0.125 = 8, 1 / 0.25 = 4, 1 / 0.5 = 2. The constant stays
  // 1.
  const TGradientSegmentCurve C = TGradientInterpolator::ScaleCurve({255, 255, 255, 255}, 0.5f);
  EXPECT_FLOAT_EQ(C.A, 8);
  EXPECT_FLOAT_EQ(C.B, 4);
  EXPECT_FLOAT_EQ(C.C, 2);
  EXPECT_FLOAT_EQ(C.D, 1);
}

TEST(GradientTableTest, TheLayersEntriesAreNeverWritten) {
  TGradient G(nullptr);
  uint32_t* Table = G.GetColorTable();
  // The table is longer than the gradient's own entries; the marker in the tail reveals any write
  // past them.
  std::fill(Table + GradientEntryCount, Table + GradientTableSize, 0xA5A5A5A5u);
  // A node at 399, the highest position, and the wrap from it to 0 work right at the border of the
  // tail. Clearing and randomizing below rewrite the entries by other routes.
  SetColorNodes(G, {{399, 0xFFFFFF}, {0, 0}}, true);
  SetOpacityNodes(G, {{350, 3}}, true);
  G.GetColorItems()->Clear();
  G.GetOpacityItems()->Clear();
  G.GetColorItems()->Randomize();
  for (int32_t K = GradientEntryCount; K < GradientTableSize; ++K) ASSERT_EQ(Table[K], 0xA5A5A5A5u) << K;
}

}  // namespace
