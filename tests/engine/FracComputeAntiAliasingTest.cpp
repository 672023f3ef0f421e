#include "engine/FracComputeAntiAliasing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/FracColoringMapper.h"
#include "fractal/FracGradientInterpolator.h"
#include "tests/engine/FracComputeMethodsTestSupport.h"

namespace MethodsTest {
namespace {

using TGridPosition = std::pair<int64_t, int64_t>;

class ComputeAntiAliasingTest : public TMethodsFixture {
protected:
  void SetUp() override {
    TMethodsFixture::SetUp();
    // Black at 0, white at 0.5: the counts of these tests (0.01 per count)
    // give greys 0.02 apart.
    SetColorNodes(Gradient, {{0, 0x000000}, {200, 0xFFFFFF}}, false);
  }

  // A float image with cells whose pixels the linear method computed; the
  // runs and statistics start afresh for the anti-aliasing pass, with the
  // statistics disabled as for that pass, so that only cells count.
  void ComputePixels(int32_t W, int32_t H) {
    Statistics.SetDisabled(false);
    MakeImage(W, H, lfFloatColor);
    Image->GetInterpolator().Build(Gradient);
    Image->AllocateCells();
    NewCompute(FracFormula::fmLinear, Rect(0, 0, W, H))->Calculate();
    Driver.Runs.clear();
    Statistics.Reset(W * H, MaxIterations);
    Statistics.SetDisabled(true);
  }

  struct TSettings {
    TAntiAliasingSubdivisions Sub;
    int32_t Depth;
    double Threshold;
  };
  static void Configure(TCompute& Compute, const TSettings& S) {
    TAntiAliasingSettings* Settings = Compute.GetSettings();
    Settings->SetAntiAliasPass(true);
    Settings->SetSubdivisions(S.Sub);
    Settings->SetDepth(S.Depth);
    Settings->SetThreshold(S.Threshold);
  }

  TRect CellGrid() const { return Rect(0, 0, Width - 1, Height - 1); }

  void AntiAlias(const TSettings& S) {
    auto Compute = NewCompute(FracFormula::fmLinear, CellGrid());
    Configure(*Compute, S);
    Compute->Calculate();
    EXPECT_FALSE(Compute->GetResuming());
    EXPECT_EQ(Compute->GetLevel(), 0);
  }

  std::vector<TFloatColor> Cells() const {
    TMemoryStream Stream;
    Image->WriteAntiAliasingRect(Stream, CellGrid());
    std::vector<TFloatColor> Result(size_t(Width - 1) * (Height - 1));
    Stream.SetPosition(0);
    Stream.ReadBuffer(Result.data(), int64_t(Result.size() * sizeof(TFloatColor)));
    return Result;
  }

  // The runs of the pass in sub-samples of 1/N pixel.
  static std::vector<TGridPosition> GridRuns(int32_t N) {
    std::vector<TGridPosition> Result;
    for (const auto& [X, Y] : Driver.Runs) {
      const TGridPosition P{std::llround(X * N), std::llround(Y * N)};
      EXPECT_NEAR(double(P.first) / N, X, 1e-9);
      EXPECT_NEAR(double(P.second) / N, Y, 1e-9);
      Result.push_back(P);
    }
    return Result;
  }

  // The colour a sample of this count takes.
  TFloatColor ColorOfCount(int32_t Count) {
    const TColoringMapper Mapper(*Outside, &Image->GetInterpolator());
    return Image->GetInterpolator().GetColor(Mapper.MapValue(static_cast<float>(Count / 100.0)));
  }

  TGradient Gradient{nullptr};
};

void ExpectSameColor(const TFloatColor& A, const TFloatColor& B, double Tolerance = 1e-6) {
  EXPECT_NEAR(A.Red, B.Red, Tolerance);
  EXPECT_NEAR(A.Green, B.Green, Tolerance);
  EXPECT_NEAR(A.Blue, B.Blue, Tolerance);
  EXPECT_NEAR(A.Alpha, B.Alpha, Tolerance);
}

// With Threshold 0 nothing is close: every cell of a uniform image is
// divided down to single sub-samples of 1/N pixel, N = Sub^clamp(Depth, 1,
// 4). Each sub-sample that is not a pixel centre runs exactly once: edges
// are shared with the previous cell and the cell above. The cells keep the
// uniform colour.
TEST_F(ComputeAntiAliasingTest, ThresholdZeroSubdividesEveryCellFully) {
  struct TCase {
    TAntiAliasingSubdivisions Sub;
    int32_t Depth;
    int32_t N;
  } const Cases[] = {{aa2x2, 1, 2}, {aa2x2, 0, 2}, {aa2x2, -3, 2}, {aa3x3, 1, 3}, {aa2x2, 3, 8},
                     {aa3x3, 2, 9}, {aa2x2, 4, 16}, {aa2x2, 6, 16}, {aa3x3, 6, 81}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::to_string(C.Sub) + " depth " + std::to_string(C.Depth));
    Driver = TDriverState();
    Driver.Pattern = ptField;
    Driver.Field = [](double, double) { return 10; };
    ComputePixels(3, 3);
    AntiAlias({C.Sub, C.Depth, 0});
    std::set<TGridPosition> Expected;
    for (int64_t Y = 0; Y <= 2 * C.N; ++Y)
      for (int64_t X = 0; X <= 2 * C.N; ++X)
        if (X % C.N != 0 || Y % C.N != 0) Expected.insert({X, Y});
    const std::vector<TGridPosition> Runs = GridRuns(C.N);
    EXPECT_EQ(Runs.size(), Expected.size());
    EXPECT_EQ(std::set<TGridPosition>(Runs.begin(), Runs.end()), Expected);
    for (const TFloatColor& Cell : Cells()) ExpectSameColor(Cell, Image->GetFloatPixel(0, 0), 1e-5);
    EXPECT_EQ(Statistics.GetDone(), 4);
  }
}

// Corners within Limit = Threshold x 4/3 of each other cost nothing more;
// corners just beyond it are subdivided.
TEST_F(ComputeAntiAliasingTest, LimitIsFourThirdsOfTheThreshold) {
  Driver.Pattern = ptPicture;
  Driver.Picture = [](int32_t X, int32_t) { return X == 0 ? 1 : 2; };
  ComputePixels(2, 2);
  const TFloatColor A = Image->GetFloatPixel(0, 0), B = Image->GetFloatPixel(1, 0);
  const double Distance = std::fabs(double(A.Red) - B.Red) + std::fabs(double(A.Green) - B.Green) +
                          std::fabs(double(A.Blue) - B.Blue) + std::fabs(double(A.Alpha) - B.Alpha);
  ASSERT_GT(Distance, 0.01);
  for (const double Factor : {1.001, 0.999}) {
    Driver.Runs.clear();
    AntiAlias({aa2x2, 2, Distance / 1.3333333333333333 * Factor});
    if (Factor > 1) {
      EXPECT_TRUE(Driver.Runs.empty());
      TFloatColorSum Sum;
      InitFloatColorSum(Sum, cbTransparent);
      for (const TFloatColor& C : {A, B, A, B}) AddFloatColor(Sum, C, 1);
      ExpectSameColor(Cells()[0], GetFloatColorAverage(Sum));
    } else {
      EXPECT_FALSE(Driver.Runs.empty());
    }
  }
}

// A cell divided once (2 x 2, depth 1): the four quarter cells, each the
// plain average of its corners, and the five points of the right column and
// bottom row, weighted by the bell curve of their distance from the centre
// of the weight grid, averaged in linear light.
TEST_F(ComputeAntiAliasingTest, WeightedAverageOfADividedCell) {
  Driver.Pattern = ptField;
  // Nine counts on the nine points of the half-pixel grid.
  auto CountAt = [](int64_t GX, int64_t GY) { return int32_t(1 + GX + 3 * GY); };
  Driver.Field = [CountAt](double X, double Y) { return CountAt(std::llround(X * 2), std::llround(Y * 2)); };
  ComputePixels(2, 2);
  ExpectSameColor(Image->GetFloatPixel(1, 1), ColorOfCount(CountAt(2, 2)));
  for (const TColorBlendMode Mode : {cbTransparent, cbOpaque}) {
    SCOPED_TRACE(int(Mode));
    Driver.Runs.clear();
    auto Compute = NewCompute(FracFormula::fmLinear, CellGrid());
    Configure(*Compute, {aa2x2, 1, 0});
    Compute->SetBlendMode(Mode);
    Compute->Calculate();
    EXPECT_EQ(Driver.Runs.size(), 5u) << "the corners are the pixels";
    auto Color = [&](int64_t GX, int64_t GY) { return ColorOfCount(CountAt(GX, GY)); };
    auto Weight = [](int32_t I, int32_t J) {
      const double D2 = (I / 2.0 - 0.5) * (I / 2.0 - 0.5) + (J / 2.0 - 0.5) * (J / 2.0 - 0.5);
      return std::clamp((1 - (1 - std::exp(-1.953 * D2)) / (1 - std::exp(-1.953))) * 0.918, 0.0, 10.0);
    };
    TFloatColorSum Sum;
    InitFloatColorSum(Sum, Mode);
    for (int32_t I = 0; I <= 2; ++I)
      for (int32_t J = 0; J <= 2; ++J) {
        TFloatColor C;
        if (I < 2 && J < 2) {
          TFloatColorSum Quarter;
          InitFloatColorSum(Quarter, Mode);
          for (const TFloatColor& Q : {Color(J, I), Color(J + 1, I), Color(J, I + 1), Color(J + 1, I + 1)})
            AddFloatColor(Quarter, Q, 1);
          C = GetFloatColorAverage(Quarter);
        } else {
          C = Color(J, I);
        }
        AddFloatColor(Sum, C, Weight(I, J));
      }
    ExpectSameColor(Cells()[0], GetFloatColorAverage(Sum), 1e-5);
  }
  // The curve: 0.918 at the centre, about half of it half a pixel away.
  EXPECT_NEAR(std::clamp((1 - (1 - std::exp(-1.953 * 0.25)) / 0.85815211103467726463) * 0.918, 0.0, 10.0),
              0.50476, 1e-4);
}

// On a smooth image only the cells along its one sharp edge are divided:
// Threshold 0.1 takes at most a quarter of the sub-samples of Threshold 0.
TEST_F(ComputeAntiAliasingTest, SmoothImageNeedsFewSamples) {
  Driver.Pattern = ptRings;
  Driver.CentreX = 16.3;
  Driver.CentreY = 12.2;
  ComputePixels(33, 25);
  std::map<double, size_t> Runs;
  for (const double Threshold : {0.0, 0.1}) {
    Driver.Runs.clear();
    AntiAlias({aa3x3, 2, Threshold});
    Runs[Threshold] = Driver.Runs.size();
  }
  std::printf("samples at threshold 0: %zu, at 0.1: %zu\n", Runs[0.0], Runs[0.1]);
  EXPECT_GT(Runs[0.1], 0u);
  EXPECT_LE(Runs[0.1] * 4, Runs[0.0]);
}

// Stopped at any sample and resumed by a fresh compute from the saved
// state, the pass gives the cells of an uninterrupted pass, each cell
// counted once.
TEST_F(ComputeAntiAliasingTest, ResumedPassGivesTheUninterruptedCells) {
  Driver.Pattern = ptRings;
  Driver.CentreX = 4.3;
  Driver.CentreY = 3.2;
  ComputePixels(9, 7);
  const TSettings Settings{aa2x2, 2, 0.01};
  AntiAlias(Settings);
  const std::vector<TFloatColor> Expected = Cells();
  const int64_t Total = int64_t(Driver.Runs.size());
  ASSERT_GT(Total, 300);
  const std::vector<std::vector<int64_t>> StopTables = {{1}, {2}, {50}, {7, 7, 7}, {200, 3}, {Total - 1}};
  for (const std::vector<int64_t>& Stops : StopTables) {
    SCOPED_TRACE("first stop " + std::to_string(Stops[0]) + " of " + std::to_string(Stops.size()));
    Image->AllocateCells();
    Statistics.Reset(Width * Height, MaxIterations);
    Driver.Runs.clear();
    RunWithStops(FracFormula::fmLinear, CellGrid(), Stops, [&](TCompute& C) { Configure(C, Settings); });
    const std::vector<TFloatColor> Actual = Cells();
    EXPECT_EQ(std::memcmp(Actual.data(), Expected.data(), Actual.size() * sizeof(TFloatColor)), 0);
    EXPECT_EQ(Statistics.GetDone(), (Width - 1) * (Height - 1));
  }
}

// The cache of the previous row's bottom edges covers 2 MiB of samples:
// 1618 columns at N = 81. A divided cell beyond them computes the edge it
// shares with the cell above again; one within them does not.
TEST_F(ComputeAntiAliasingTest, RowCacheCoversItsColumns) {
  struct TCase {
    int32_t Edge;
    bool Repeats;
  } const Cases[] = {{1618, false}, {1619, true}};
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Edge);
    Driver = TDriverState();
    Driver.Pattern = ptPicture;
    Driver.Picture = [Edge = C.Edge](int32_t X, int32_t) { return X >= Edge ? 30 : 1; };
    ComputePixels(1621, 3);
    AntiAlias({aa3x3, 4, 0.1});
    const std::vector<TGridPosition> Runs = GridRuns(81);
    const std::set<TGridPosition> Distinct(Runs.begin(), Runs.end());
    ASSERT_FALSE(Runs.empty());
    EXPECT_EQ(Distinct.size() < Runs.size(), C.Repeats);
    // Only the cell across the edge is divided.
    for (const TGridPosition& P : Distinct) {
      EXPECT_GE(P.first, int64_t(C.Edge - 1) * 81);
      EXPECT_LE(P.first, int64_t(C.Edge) * 81);
    }
  }
}

}  // namespace
}  // namespace MethodsTest
