/*
 * Tests zoom corners and the drawing of images through them, from the arithmetic down to single
 * pixels. The first tests check that TAnimatedCorners composes, decomposes, inverts and reports
 * changes consistently. The later ones follow the drawing path: ProjectCorners turns corners into
 * four display points tied to source pixels, SortQuadCorners orders them by row, and DrawImageRow
 * fills one row from the sorted quad. TNumberedImage makes a drawn value name its source pixel, so
 * rows can be checked with simple arithmetic or against ReferenceRow, a separate computation in
 * doubles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "engine/FracLayerImage.h"
#include "engine/FracUpdate.h"
#include "general/GenSetup.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// What Decompose should return for corners built by Compose; Angle and Skew are in radians.
struct TCase {
  double CX, CY, Size, Angle, Stretch, Skew;
};

// Corners built the way a zoom builds its last frame.
void Compose(TAnimatedCorners& C, const TCase& T) {
  C.Reset();
  C.Scale(T.Size);
  C.Skew(T.Skew);
  C.Stretch(T.Stretch);
  // Rotate comes last and turns the centre too, so the shift is the wanted centre turned back by
  // Angle. For (0.2, -0.1) and 0.3 it is about (0.1615, -0.1546), which the rotation brings back
  // to (0.2, -0.1).
  const double PX = T.CX * std::cos(T.Angle) + T.CY * std::sin(T.Angle);
  const double PY = T.CY * std::cos(T.Angle) - T.CX * std::sin(T.Angle);
  C.Translate(PX, PY);
  C.Rotate(T.Angle);
}

void ExpectCornersNear(const TAnimatedCorners& A, const TAnimatedCorners& B, double Tolerance) {
  for (int32_t I = 0; I < 3; ++I) {
    EXPECT_NEAR(A.GetCorner(I).X, B.GetCorner(I).X, Tolerance) << "corner " << I;
    EXPECT_NEAR(A.GetCorner(I).Y, B.GetCorner(I).Y, Tolerance) << "corner " << I;
  }
}

// Angles stay between -pi and pi, because the decomposed angle is compared directly, without
// allowing for whole turns.
const TCase Cases[] = {
    {0, 0, 1, 0, 1, 0},
    {0.2, -0.1, 0.25, 0.3, 1, 0},
    {-0.4, 0.3, 3, -2.5, 1.5, 0.4},
    {0.05, 0.02, 1.005, 0, 1, 0},
    {1.5, 2, 0.01, 3, 0.7, -0.9},
};

}  // namespace

TEST(FracUpdateCorners, AtRestDecomposesToTheNeutralView) {
  for (double Aspect : {1.0, 4.0 / 3, 0.5}) {
    TAnimatedCorners C(Aspect);
    EXPECT_TRUE(C.IsIdentity());
    const TCornerDecomposition D = C.Decompose();
    EXPECT_NEAR(D.CenterX, 0, 1e-12);
    EXPECT_NEAR(D.CenterY, 0, 1e-12);
    EXPECT_NEAR(D.Size, 1, 1e-12);
    EXPECT_NEAR(D.Angle, 0, 1e-12);
    EXPECT_NEAR(D.Stretch, 1, 1e-12);
    EXPECT_NEAR(D.Skew, 0, 1e-12);
    C.Invert();
    EXPECT_TRUE(C.IsIdentity());
  }
}

TEST(FracUpdateCorners, DecomposeGivesBackWhatComposedTheCorners) {
  for (const TCase& T : Cases) {
    TAnimatedCorners C(1.5);
    Compose(C, T);
    const TCornerDecomposition D = C.Decompose();
    EXPECT_NEAR(D.CenterX, T.CX, 1e-9);
    EXPECT_NEAR(D.CenterY, T.CY, 1e-9);
    EXPECT_NEAR(D.Size, T.Size, 1e-9);
    EXPECT_NEAR(D.Angle, T.Angle, 1e-9);
    EXPECT_NEAR(D.Stretch, T.Stretch, 1e-9);
    EXPECT_NEAR(D.Skew, T.Skew, 1e-9);
  }
}

TEST(FracUpdateCorners, InvertTwiceComesBack) {
  for (const TCase& T : Cases) {
    TAnimatedCorners C(1.25);
    Compose(C, T);
    auto Copy = TAnimatedCorners::CreateCopy(C);
    Copy->Invert();
    Copy->Invert();
    // Inverting magnifies rounding errors when Size is small, so the tolerance grows with the
    // centre's distance and with 1 / Size: the last case allows 1e-9 * 4.5 / 0.01 = 4.5e-7.
    ExpectCornersNear(*Copy, C, 1e-9 * (1 + std::fabs(T.CX) + std::fabs(T.CY)) / T.Size);
  }
}

TEST(FracUpdateCorners, InvertUndoesAScaleAndShift) {
  // Zoom by 2 about a point: the inverse zooms by 1/2 about the same point.
  TAnimatedCorners C(1);
  C.Scale(2);
  C.Translate(0.1, -0.2);
  C.Invert();
  TAnimatedCorners Expected(1);
  // The inverse of 2p + t is (p - t) / 2, so the opposite shift must come before the halving; in
  // the other order it would be twice as large.
  Expected.Translate(-0.1, 0.2);
  Expected.Scale(0.5);
  ExpectCornersNear(C, Expected, 1e-12);
}

TEST(FracUpdateCorners, IsIdentityAllowsAThousandth) {
  // Offsets just below and just above 0.001, spread over all three corners and both axes.
  const struct {
    int32_t Corner;
    double DX, DY;
    bool Identity;
  } Table[] = {{0, 0.0009, 0, true}, {1, 0, -0.0009, true}, {2, 0.0011, 0, false}, {0, 0, 0.0011, false}};
  for (const auto& Row : Table) {
    TAnimatedCorners C(2);
    const TFloatPoint P = C.GetCorner(Row.Corner);
    C.SetCorner(Row.Corner, P.X + Row.DX, P.Y + Row.DY);
    EXPECT_EQ(C.IsIdentity(), Row.Identity) << Row.Corner << " " << Row.DX << " " << Row.DY;
  }
}

namespace {
struct TChangeCounter : TObject {
  int32_t Count = 0;
  void Changed(TObject*) { ++Count; }
};
}  // namespace

TEST(FracUpdateCorners, EveryChangeFiresTheEvent) {
  TAnimatedCorners C(1);
  TChangeCounter Counter;
  C.OnChange = TNotifyEvent(&Counter, &TChangeCounter::Changed);
  C.Reset();
  C.Scale(2);
  C.Translate(1, 1);
  C.Rotate(0.1);
  C.Skew(0.1);
  C.Stretch(2);
  C.SetCorner(1, 0, 0);
  C.Assign(TAnimatedCorners(1));
  // One event for each of the eight calls above, Assign included; the two reads below must add
  // none.
  EXPECT_EQ(Counter.Count, 8);
  (void)C.Decompose();
  (void)C.IsIdentity();
  EXPECT_EQ(Counter.Count, 8);
  EXPECT_THROW(C.GetCorner(3), EListError);
  EXPECT_THROW(C.SetCorner(-1, 0, 0), EListError);
}

TEST(FracUpdateCorners, AnimationSettingsHaveTheirDefaultsAndLimits) {
  const TZoomAnimationSettings Defaults = GetZoomAnimationSettings();
  EXPECT_EQ(Defaults.Animation, animSingleLayer);
  EXPECT_EQ(Defaults.Duration, 1000);
  EXPECT_TRUE(Defaults.LimitSize);
  EXPECT_EQ(Defaults.MaxWidth, 1024);
  EXPECT_EQ(Defaults.MaxHeight, 768);
}

// --- projection and sorting

TEST(FracUpdateCorners, SortQuadCornersOrdersByRowThenColumn) {
  // In the third row 1.00005 and 1 differ by 0.00005, so X decides and record 0 (X 0) precedes
  // record 1 (X 9). In the fourth the gap is 0.0002, so the smaller Y goes first although its X is
  // larger.
  const struct {
    double Y[4];
    double X[4];
    int32_t Order[4];  // indexes of the input records, sorted
  } Table[] = {
      {{3, 1, 2, 0}, {0, 0, 0, 0}, {3, 1, 2, 0}},
      {{0, 0, 1, 1}, {5, 1, 7, 2}, {1, 0, 3, 2}},
      // Within 0.0001 counts as one row, ordered by X.
      {{1.00005, 1, 0, 2}, {0, 9, 0, 0}, {2, 0, 1, 3}},
      {{1, 1.0002, 0, 2}, {9, 0, 0, 0}, {2, 0, 1, 3}},
  };
  for (const auto& Row : Table) {
    TProjectedCorner Quad[4];
    // SourceX carries the input index, so the order can be read back after sorting.
    for (int32_t I = 0; I < 4; ++I) Quad[I] = TProjectedCorner{Row.X[I], Row.Y[I], I, 0};
    TUpdateManager::SortQuadCorners(Quad);
    for (int32_t I = 0; I < 4; ++I) EXPECT_EQ(Quad[I].SourceX, Row.Order[I]) << "place " << I;
  }
}

TEST(FracUpdateCorners, ProjectionAtRestCoversTheDisplayPixels) {
  TAnimatedCorners C(40.0 / 30);
  TProjectedCorner Quad[4];
  TUpdateManager::ProjectCorners(C, 40, 30, 80, 60, 2, Quad);
  // Corners land on pixel centres, so an image 80 pixels wide ends at 79, not 80. The factor 2
  // leads from the 40 by 30 display to the 80 by 60 image.
  const double Expected[4][2] = {{0, 0}, {79, 0}, {0, 59}, {79, 59}};
  const int32_t Sources[4][2] = {{0, 0}, {79, 0}, {0, 59}, {79, 59}};
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_NEAR(Quad[I].X, Expected[I][0], 1e-9) << I;
    EXPECT_NEAR(Quad[I].Y, Expected[I][1], 1e-9) << I;
    EXPECT_EQ(Quad[I].SourceX, Sources[I][0]);
    EXPECT_EQ(Quad[I].SourceY, Sources[I][1]);
  }
}

TEST(FracUpdateCorners, SkewBeyondTheLimitIsDrawnAtTheLimit) {
  TAnimatedCorners Steep(1), Limit(1);
  // 85 degrees is about 0.472 pi, beyond the limit of 0.45 pi (81 degrees), so both quads must
  // coincide.
  Steep.Skew(85 * M_PI / 180);
  Limit.Skew(0.45 * M_PI);
  TProjectedCorner A[4], B[4];
  TUpdateManager::ProjectCorners(Steep, 50, 50, 50, 50, 1, A);
  TUpdateManager::ProjectCorners(Limit, 50, 50, 50, 50, 1, B);
  for (int32_t I = 0; I < 4; ++I) {
    EXPECT_NEAR(A[I].X, B[I].X, 1e-9);
    EXPECT_NEAR(A[I].Y, B[I].Y, 1e-9);
  }
}

// --- the row sampler

namespace {

// An index image whose pixel (x, y) holds x + y * width, and a table that
// gives every index back as its colour, so that a drawn colour names the
// pixel it was taken from.
struct TNumberedImage {
  TNumberedImage(int32_t W, int32_t H) : Table(256 * 205) {
    for (size_t I = 0; I < Table.size(); ++I) Table[I] = TAlphaColor(I);
    Table[BackgroundColorIndex] = 0xFF000000u | 0x123456;
    Image.SetSize(W, H);
    Image.SetColorTable(Table.data());
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        // The number must fit both 16 bits and the table: the largest image of the random sampler
        // test, 194 by 154, ends at 29875.
        const uint16_t V = uint16_t(X + Y * W);
        std::memcpy(Image.GetPixelPtr(X, Y), &V, 2);
      }
  }
  // Declared before Image and so destroyed after it, which keeps the pointer given to
  // SetColorTable valid for as long as Image lives.
  std::vector<TAlphaColor> Table;
  TLayerImage Image;
};

// The row as the stated formula gives it, in doubles: the chains, the
// rounded ends, and in every column the floor of (left end + (column - XL)
// step + 0.5). -1 marks the background. Near marks columns whose exact
// position lies within 1e-6 of a pixel border, where the last bit decides.
void ReferenceRow(const TProjectedCorner (&P)[4], int32_t N, int32_t IW, int32_t IH, int32_t Y, bool Fast,
                  std::vector<int64_t>& Pixel, std::vector<bool>& Near) {
  const int32_t Count = Fast ? N / 2 : N;
  Pixel.assign(Count, -1);
  Near.assign(Count, false);
  const double y = Y;
  // The top edge belongs to the quad and the bottom edge does not; rows outside keep the -1 set
  // above.
  if (!(P[0].Y - 1e-9 < y && y < P[3].Y - 1e-9)) return;
  // Only the sign matters: it tells on which side of the line from P[0] to P[1] the point P[2]
  // lies. With P[0] (0, 0), P[1] (-5, 1) and P[2] (5, 2) the numerator is 10 + 5, so P[1] is the
  // left middle corner.
  const double G = ((P[0].Y - P[2].Y) * (P[1].X - P[0].X) - (P[0].X - P[2].X) * (P[1].Y - P[0].Y)) /
                   ((P[1].Y - P[0].Y) * (P[1].Y - P[0].Y) + (P[1].X - P[0].X) * (P[1].X - P[0].X));
  const TProjectedCorner& LM = G > 0 ? P[1] : P[2];
  const TProjectedCorner& RM = G > 0 ? P[2] : P[1];
  // Finds where one side, P[0] to M to P[3], crosses the row. At M's own row the lower edge is
  // taken, so a level upper edge, with M.Y equal to P[0].Y, does not lead to a division by zero.
  auto At = [&](const TProjectedCorner& M, double& X, double& SX, double& SY) {
    const TProjectedCorner& A = y > M.Y - 1e-9 ? M : P[0];
    const TProjectedCorner& B = y > M.Y - 1e-9 ? P[3] : M;
    const double T = (y - A.Y) / (B.Y - A.Y);
    X = A.X + T * (B.X - A.X);
    SX = std::clamp(A.SourceX + T * (B.SourceX - A.SourceX), 0.0, IW - 1.0);
    SY = std::clamp(A.SourceY + T * (B.SourceY - A.SourceY), 0.0, IH - 1.0);
  };
  double LX, LSX, LSY, RX, RSX, RSY;
  At(LM, LX, LSX, LSY);
  At(RM, RX, RSX, RSY);
  int64_t XL = std::llrint(LX), XR = std::llrint(RX);
  if (!(XL < N && XR >= 0 && XL <= XR)) return;
  // Clipping changes only the range drawn. XL itself stays, as the source position is counted from
  // the unclipped left end: with XL at -4, column 0 is already four steps into the span.
  int64_t A = std::clamp<int64_t>(XL, 0, N - 1), B = std::clamp<int64_t>(XR, 0, N - 1);
  if (Fast) XL /= 2, XR /= 2, A /= 2, B /= 2;
  // Halving can reach one past the end when N is odd: N = 9 gives Count 4, but column 8 halves to
  // 4.
  B = std::min<int64_t>(B, Count - 1);
  const double StepX = XR == XL ? 0 : (RSX - LSX) / (XR - XL);
  const double StepY = XR == XL ? 0 : (RSY - LSY) / (XR - XL);
  for (int64_t I = A; I <= B; ++I) {
    const double PX = LSX + (I - XL) * StepX + 0.5, PY = LSY + (I - XL) * StepY + 0.5;
    Pixel[I] = int64_t(std::floor(PX)) + int64_t(std::floor(PY)) * IW;
    const auto Border = [](double V) { return std::fabs(V - std::nearbyint(V)) < 1e-6; };
    Near[I] = Border(PX) || Border(PY);
  }
}

}  // namespace

TEST(FracUpdateCorners, SamplerTakesThePixelOfTheExactFormula) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<double> Unit(0, 1);
  int64_t Compared = 0;
  for (int32_t Round = 0; Round < 300; ++Round) {
    const int32_t W = 8 + int32_t(Random() % 90), H = 8 + int32_t(Random() % 70);
    const bool Index = Round % 3 == 2;
    // Index rounds use an image of one or two times the display size and draw at image size;
    // colour rounds use uaUpdate or uaUpdateFast at display size.
    const int32_t IW = Index ? W * (1 + Round % 2) : W, IH = Index ? H * (1 + Round % 2) : H;
    TNumberedImage Source(IW, IH);
    TAnimatedCorners C(double(W) / H);
    C.Scale(0.2 + 3 * Unit(Random));
    C.Skew(-1.2 + 2.4 * Unit(Random));
    C.Stretch(0.5 + 1.5 * Unit(Random));
    C.Translate(Unit(Random) - 0.5, Unit(Random) - 0.5);
    C.Rotate(-M_PI + 2 * M_PI * Unit(Random));
    const double Scale = Index ? double(IW / W) : 1;
    const int32_t N = Index ? IW : W, NH = Index ? IH : H;
    TProjectedCorner Quad[4];
    TUpdateManager::ProjectCorners(C, W, H, IW, IH, Scale, Quad);
    TUpdateManager::SortQuadCorners(Quad);
    const TTransformTarget Target{Quad, N, NH};
    const TAnimatedUpdateAction Action = Index ? uaUpdateIndex : (Round % 3 == 0 ? uaUpdate : uaUpdateFast);
    std::vector<uint32_t> Colors(N);
    std::vector<uint16_t> Indexes(N);
    std::vector<int64_t> Expected;
    std::vector<bool> Near;
    for (int32_t Y = 0; Y < NH; ++Y) {
      ReferenceRow(Quad, N, IW, IH, Y, Action == uaUpdateFast, Expected, Near);
      if (Index)
        TUpdateManager::DrawImageRow(Target, Source.Image, Y, Indexes.data(), Action, true);
      else
        TUpdateManager::DrawImageRow(Target, Source.Image, Y, Colors.data(), Action, true);
      // Expected has only N / 2 entries in a fast round, so the rest of Colors is not looked at.
      for (size_t I = 0; I < Expected.size(); ++I) {
        const int64_t Got = Index ? Indexes[I] : Colors[I];
        if (Expected[I] < 0) {
          ASSERT_EQ(Got, Index ? int64_t(BackgroundColorIndex) : int64_t(0xFF123456u))
              << "round " << Round << " row " << Y << " column " << I;
        } else if (!Near[I]) {
          ASSERT_EQ(Got, Expected[I]) << "round " << Round << " row " << Y << " column " << I;
          ++Compared;
        }
      }
    }
  }
  // Fails if the random quads miss the display, or lie near pixel borders, so often that hardly
  // any pixel was compared.
  EXPECT_GT(Compared, 10000);
}

TEST(FracUpdateCorners, CornersAtRestDrawTheStoredImage) {
  TNumberedImage Source(21, 13);
  TAnimatedCorners C(21.0 / 13);
  TProjectedCorner Quad[4];
  TUpdateManager::ProjectCorners(C, 21, 13, 21, 13, 1, Quad);
  TUpdateManager::SortQuadCorners(Quad);
  std::vector<uint32_t> Row(21);
  for (int32_t Y = 0; Y < 12; ++Y) {
    TUpdateManager::DrawImageRow(TTransformTarget{Quad, 21, 13}, Source.Image, Y, Row.data(), uaUpdate, true);
    for (int32_t X = 0; X < 21; ++X) ASSERT_EQ(Row[X], uint32_t(X + Y * 21)) << X << ", " << Y;
  }
  // The quad ends at the centre of the last row, which the half-open row
  // test leaves to the background.
  TUpdateManager::DrawImageRow(TTransformTarget{Quad, 21, 13}, Source.Image, 12, Row.data(), uaUpdate, true);
  for (uint32_t V : Row) EXPECT_EQ(V, 0xFF123456u);
}

TEST(FracUpdateCorners, AMovedImageLeavesBackgroundBesideIt) {
  TNumberedImage Source(20, 10);
  TAnimatedCorners C(2);
  C.Translate(0.5, 0.3);  // a quarter of the width to the right, 3 rows down
  TProjectedCorner Quad[4];
  TUpdateManager::ProjectCorners(C, 20, 10, 20, 10, 1, Quad);
  TUpdateManager::SortQuadCorners(Quad);
  std::vector<uint32_t> Row(20);
  const uint32_t Background = 0xFF123456u;
  // Row 1 lies above the moved quad, whose top edge is at row 3.
  TUpdateManager::DrawImageRow(TTransformTarget{Quad, 20, 10}, Source.Image, 1, Row.data(), uaUpdate, true);
  for (uint32_t V : Row) EXPECT_EQ(V, Background);
  TUpdateManager::DrawImageRow(TTransformTarget{Quad, 20, 10}, Source.Image, 5, Row.data(), uaUpdate, true);
  for (int32_t X = 0; X < 5; ++X) EXPECT_EQ(Row[X], Background) << X;
  // Row 5 shows stored row 5 - 3 = 2: column 7, for example, takes pixel 2 + 40 = 42.
  for (int32_t X = 5; X < 20; ++X) EXPECT_EQ(Row[X], uint32_t((X - 5) + 2 * 20)) << X;
}

TEST(FracUpdateCorners, UntransformedRowsScaleTheStoredImage) {
  // A layer three times the display (not the twice of anti-aliasing) and
  // one of the display's size.
  TNumberedImage Big(30, 21), Same(10, 7);
  std::vector<uint32_t> Row(10);
  const TTransformTarget Target{nullptr, 10, 7};
  TUpdateManager::DrawImageRow(Target, Big.Image, 4, Row.data(), uaRefine, false);
  // Positions scale by 30 / 10 and 21 / 7: column 2 of row 4 takes column 6 of row 12, which is
  // number 366.
  for (int32_t X = 0; X < 10; ++X) EXPECT_EQ(Row[X], uint32_t(X * 3 + (4 * 21 / 7) * 30)) << X;
  TUpdateManager::DrawImageRow(Target, Same.Image, 4, Row.data(), uaUpdate, false);
  for (int32_t X = 0; X < 10; ++X) EXPECT_EQ(Row[X], uint32_t(X + 4 * 10)) << X;
  // A filler that no expected colour equals, as those start at 40, so an untouched entry can be
  // told from a written one.
  std::fill(Row.begin(), Row.end(), 7u);
  TUpdateManager::DrawImageRow(Target, Same.Image, 4, Row.data(), uaUpdateFast, false);
  for (int32_t X = 0; X < 5; ++X) EXPECT_EQ(Row[X], uint32_t(2 * X + 4 * 10)) << X;
  EXPECT_EQ(Row[5], 7u);  // only Width div 2 pixels are written
}

TEST(FracUpdateCorners, ColourImagesAndImagesWithoutPixels) {
  TLayerImage Image;
  Image.SetFormat(lfColor);
  Image.SetSize(4, 3);
  for (int32_t X = 0; X < 4; ++X) {
    const uint32_t V = 0xFF000000u + X;
    std::memcpy(Image.GetPixelPtr(X, 1), &V, 4);
  }
  TAnimatedCorners C(4.0 / 3);
  TProjectedCorner Quad[4];
  TUpdateManager::ProjectCorners(C, 4, 3, 4, 3, 1, Quad);
  TUpdateManager::SortQuadCorners(Quad);
  std::vector<uint32_t> Row(4);
  // The image holds 32-bit colours instead of indexes, so they come out unchanged and without a
  // colour table, even under uaUpdateIndex.
  TUpdateManager::DrawImageRow(TTransformTarget{Quad, 4, 3}, Image, 1, Row.data(), uaUpdateIndex, true);
  for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Row[X], 0xFF000000u + X);
  // Without a table every colour reads as 0; without pixels the row is
  // the background.
  TLayerImage Empty;
  // The filler shows that the row is really written with 0 rather than skipped.
  std::fill(Row.begin(), Row.end(), 5u);
  TUpdateManager::DrawImageRow(TTransformTarget{Quad, 4, 3}, Empty, 0, Row.data(), uaUpdate, true);
  for (uint32_t V : Row) EXPECT_EQ(V, 0u);
}
