#include "engine/FracSymmetry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "engine/FracComputeDrivers.h"
#include "engine/FracComputeMethods.h"
#include "engine/FracComputeRects.h"
#include "engine/FracLayerImage.h"
#include "engine/FracStatistics.h"
#include "fractal/FracColoring.h"
#include "fractal/FracFormula.h"
#include "fractal/FracMapping.h"
#include "tests/fractal/FormulaSlotTestSupport.h"
#include "tests/support/fractal/BuiltInSlotsTestSupport.h"

namespace {

std::string RectText(const TRect& R) {
  return "(" + std::to_string(R.Left) + "," + std::to_string(R.Top) + "," + std::to_string(R.Right) + "," +
         std::to_string(R.Bottom) + ")";
}

bool IsEmpty(const TRect& R) { return R.Width() <= 0 || R.Height() <= 0; }

// Equal rectangles, or both empty (an empty part keeps no meaningful corners).
::testing::AssertionResult SameRect(const TRect& Expected, const TRect& Actual) {
  if ((IsEmpty(Expected) && IsEmpty(Actual)) || Expected == Actual) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "expected " << RectText(Expected) << ", got " << RectText(Actual);
}

bool Inside(const TRect& Inner, const TRect& Outer) {
  return IsEmpty(Inner) || (Inner.Left >= Outer.Left && Inner.Top >= Outer.Top && Inner.Right <= Outer.Right &&
                            Inner.Bottom <= Outer.Bottom);
}

bool Contains(const TRect& R, int32_t X, int32_t Y) {
  return X >= R.Left && X < R.Right && Y >= R.Top && Y < R.Bottom;
}

const TRect None{};

// A mapping of a layer (with a real controller) and a layer image of the
// mapping's size. 32 x 24 pixels give the scale 4 / 32 = 0.125 exactly, so
// the axis row is 12 + 8 Im(center) and the axis column 16 - 8 Re(center).
class FracSymmetryTest : public ::testing::Test {
protected:
  FracSymmetryTest() : Owner(&Controller), Mapping(&Owner), Symmetry(&Image, &Mapping) {
    Controller.SetFrameCount(10);
    Size(32, 24);
  }

  void Size(int32_t Width, int32_t Height) {
    Mapping.SetImageWidth(Width);
    Mapping.SetImageHeight(Height);
    Image.SetSize(Width, Height);
  }

  void Locate(const std::string& Re, const std::string& Im, const std::string& Magn = "1",
              const std::string& Stretch = "1") {
    Mapping.GetCenter()->SetText(Re, Im);
    Mapping.GetMagnification()->SetText(Magn);
    Mapping.GetStretch()->SetText(Stretch);
  }

  TAnimationController Controller;
  TAnimationContainer Owner;
  TMapping Mapping;
  TLayerImage Image;
  TFractalSymmetry Symmetry;
};

}  // namespace

// The axis row is H div 2 + Im(center) / Scale and the axis column
// W div 2 - Re(center) x Stretch / Scale, rounded with halves away from zero.
// 512 x 512 pixels give the scale 1 / 128 exactly, so halves are exact.
TEST_F(FracSymmetryTest, AxisRowAndColumn) {
  struct TCase {
    const char *Re, *Im, *Magn, *Stretch;
    int32_t Row, Column;
  } const Cases[] = {
      {"0", "0", "1", "1", 256, 256},
      {"0.01953125", "0.01953125", "1", "1", 259, 254},    // 258.5 and 253.5
      {"2.01953125", "-2.01953125", "1", "1", -3, -3},     // -2.5 both
      {"-0.0234375", "0.0234375", "1", "1", 259, 259},     // 259 exactly
      {"0.0390625", "0", "1", "2", 256, 246},              // the stretch widens the columns
      {"-1000", "1000", "1", "1", 256 + 128000, 256 + 128000},
      {"1e9", "-1e9", "1", "1", INT32_MIN, INT32_MIN},     // saturated
      // Far below the range of doubles: scale 7.8125e-403, offsets 3 and 1.3 pixels.
      {"1.015625e-402", "2.34375e-402", "1e400", "1", 259, 255},
  };
  Size(512, 512);
  for (const TCase& C : Cases) {
    SCOPED_TRACE(std::string(C.Re) + " " + C.Im + " magnification " + C.Magn + " stretch " + C.Stretch);
    Locate(C.Re, C.Im, C.Magn, C.Stretch);
    EXPECT_EQ(Symmetry.AxisRow(), C.Row);
    EXPECT_EQ(Symmetry.AxisColumn(), C.Column);
  }
}

// The image's pixel y is the mapping's pixel y + OffsetY: the axis moves up
// by the offset, as the crossing tests (through PixelToPoint) see it.
TEST_F(FracSymmetryTest, AxisFollowsTheMappingOffsets) {
  Mapping.SetOffsetX(5);
  Mapping.SetOffsetY(7);
  EXPECT_EQ(Symmetry.AxisRow(), 12 - 7);
  EXPECT_EQ(Symmetry.AxisColumn(), 16 - 5);
  EXPECT_TRUE(Symmetry.CrossesRealAxis(Rect(0, 4, 32, 7)));
  EXPECT_FALSE(Symmetry.CrossesRealAxis(Rect(0, 5, 32, 8)));
}

// Which parts GetCalculationRects leaves to calculate and ApplySymmetry
// fills, for the four kinds and the edges of the split.
TEST_F(FracSymmetryTest, SplitRules) {
  struct TCase {
    const char* Name;
    TSymmetry Kind;
    const char *Re, *Im;
    TRect R, Calc1, Calc2, Mirrored1, Mirrored2;
  } const Cases[] = {
      // Axis row 12 = (0 + 24) div 2: the upper part with the axis row.
      {"x axis at the middle", syXAxis, "0", "0", {0, 0, 32, 24}, {0, 0, 32, 13}, None, {0, 13, 32, 24}, None},
      // Axis row 11, above the middle: the lower part from the axis row.
      {"x axis above the middle", syXAxis, "0", "-0.125", {0, 0, 32, 24}, {0, 11, 32, 24}, None, {0, 0, 32, 11}, None},
      {"x axis in a band", syXAxis, "0", "0", {4, 5, 20, 18}, {4, 5, 20, 13}, None, {4, 13, 20, 18}, None},
      {"band above the x axis", syXAxis, "0", "0", {0, 0, 32, 10}, {0, 0, 32, 10}, None, None, None},
      // Axis at 8.25, in the top row: nothing to mirror.
      {"x axis at the top edge", syXAxis, "0", "-0.46875", {0, 8, 32, 24}, {0, 8, 32, 24}, None, None, None},
      // Axis row 9: the one row above it is mirrored.
      {"x axis below the top edge", syXAxis, "0", "-0.375", {0, 8, 32, 24}, {0, 9, 32, 24}, None, {0, 8, 32, 9}, None},
      // Axis at 11.75, in the bottom row 12.
      {"x axis at the bottom edge", syXAxis, "0", "-0.03125", {0, 0, 32, 13}, {0, 0, 32, 13}, None, None, None},
      // Pixel 12 lies on the axis: the band does not cross it.
      {"x axis on the last row", syXAxis, "0", "0", {0, 0, 32, 13}, {0, 0, 32, 13}, None, None, None},
      {"y axis at the middle", syYAxis, "0", "0", {0, 0, 32, 24}, {0, 0, 17, 24}, None, {17, 0, 32, 24}, None},
      {"y axis left of the middle", syYAxis, "0.5", "0", {0, 0, 32, 24}, {12, 0, 32, 24}, None, {0, 0, 12, 24}, None},
      {"y axis in a band", syYAxis, "0", "0", {0, 5, 32, 9}, {0, 5, 17, 9}, None, {17, 5, 32, 9}, None},
      {"left of the y axis", syYAxis, "0", "0", {0, 0, 10, 24}, {0, 0, 10, 24}, None, None, None},
      {"both axes", syXYAxis, "0", "0", {0, 0, 32, 24}, {0, 0, 17, 13}, None, {0, 13, 17, 24}, {17, 0, 32, 24}},
      // Only the imaginary axis crosses: the whole band is calculated and its
      // right columns are mirrored afterwards.
      {"xy, imaginary axis only", syXYAxis, "0", "0", {0, 0, 32, 10}, {0, 0, 32, 10}, None, None, {17, 0, 32, 10}},
      {"xy, real axis only", syXYAxis, "0", "0", {0, 0, 10, 24}, {0, 0, 10, 13}, None, {0, 13, 10, 24}, None},
      {"xy, neither", syXYAxis, "0", "0", {0, 0, 10, 10}, {0, 0, 10, 10}, None, None, None},
      // Column 0 has no point mirror in an even width (2 x 16 - 0 = 32).
      {"origin at the middle", syOrigin, "0", "0", {0, 0, 32, 24},
       {0, 0, 32, 13}, {0, 13, 1, 24}, {1, 13, 32, 24}, None},
      // Axis column 10, row 10: the lower rows and the columns right of 20
      // in the upper rows are calculated.
      {"origin off the middle", syOrigin, "0.75", "-0.25", {0, 0, 32, 24},
       {0, 10, 32, 24}, {21, 0, 32, 10}, {0, 0, 21, 10}, None},
      // Axis column 22: the columns left of 13 have no mirror.
      {"origin right of the middle", syOrigin, "-0.75", "0", {0, 0, 32, 24},
       {0, 0, 32, 13}, {0, 13, 13, 24}, {13, 13, 32, 24}, None},
      {"origin, real axis only", syOrigin, "0", "0", {0, 0, 10, 24}, {0, 0, 10, 24}, None, None, None},
      {"none", syNone, "0", "0", {0, 0, 32, 24}, {0, 0, 32, 24}, None, None, None},
      {"empty", syXYAxis, "0", "0", {16, 12, 16, 12}, None, None, None, None},
      {"origin, empty", syOrigin, "0", "0", {0, 0, 0, 0}, None, None, None, None},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    Locate(C.Re, C.Im);
    Symmetry.SetKind(C.Kind);
    TRect Calc1, Calc2, Mirrored1, Mirrored2;
    Symmetry.GetCalculationRects(C.R, Calc1, Calc2);
    EXPECT_TRUE(SameRect(C.Calc1, Calc1));
    EXPECT_TRUE(SameRect(C.Calc2, Calc2));
    Symmetry.ApplySymmetry(C.R, Mirrored1, Mirrored2);
    EXPECT_TRUE(SameRect(C.Mirrored1, Mirrored1));
    EXPECT_TRUE(SameRect(C.Mirrored2, Mirrored2));
  }
}

TEST_F(FracSymmetryTest, UnhandledKindsCalculateTheWholeRectangle) {
  Locate("0", "0");
  const TRect R{0, 0, 32, 24};
  for (TSymmetry Kind : {syNone, syXAxisNoParm, syXAxisNoReal, syXAxisNoImag, syYAxisNoParm, syXYAxisNoParm,
                         syOriginNoParm, syPi, syPiNoParm}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    Symmetry.SetKind(Kind);
    TRect Calc1, Calc2, Mirrored1, Mirrored2;
    Symmetry.GetCalculationRects(R, Calc1, Calc2);
    EXPECT_EQ(Calc1, R);
    EXPECT_EQ(Calc2, None);
    Image.SetPixelIndex(5, 20, 0.5);
    Symmetry.ApplySymmetry(R, Mirrored1, Mirrored2);
    EXPECT_EQ(Mirrored1, None);
    EXPECT_EQ(Mirrored2, None);
    EXPECT_EQ(Image.GetPixelIndex(5, 4), BackgroundColorIndex) << "nothing is copied";
  }
}

// A view turned by a hair (which the layer still calculates with symmetry)
// moves the rows' imaginary parts at column 0, where the crossing test looks,
// against the centre column, where the axis row is worked out: 100000 pixels
// left of the centre, -0.001 degrees make 1.745 rows. Here the test sees the
// axis between rows 0 and 1 while the axis row is -1. The parts stay inside
// the rectangle: no row above it is calculated, read or written.
TEST_F(FracSymmetryTest, AxisRowOutsideACrossedRectangleKeepsThePartsInside) {
  Size(200000, 4);  // scale 3 / 4
  Mapping.GetAngle()->SetText("-0.001");
  Locate("0", "-2.4");
  const TRect R{0, 0, 200000, 2};
  ASSERT_TRUE(Symmetry.CrossesRealAxis(R));
  ASSERT_EQ(Symmetry.AxisRow(), -1);
  for (TSymmetry Kind : {syXAxis, syXYAxis}) {
    SCOPED_TRACE(static_cast<int>(Kind));
    Symmetry.SetKind(Kind);
    TRect Calc1, Calc2, Mirrored1, Mirrored2;
    Symmetry.GetCalculationRects(R, Calc1, Calc2);
    // Every row calculated (the columns may still be halved).
    EXPECT_EQ(Calc1.Top, R.Top) << RectText(Calc1);
    EXPECT_EQ(Calc1.Bottom, R.Bottom) << RectText(Calc1);
    EXPECT_TRUE(Inside(Calc1, R)) << RectText(Calc1);
    Symmetry.ApplySymmetry(R, Mirrored1, Mirrored2);
    EXPECT_TRUE(IsEmpty(Mirrored1)) << RectText(Mirrored1);
    EXPECT_TRUE(Inside(Mirrored2, R)) << RectText(Mirrored2);
  }
}

namespace {

// A value that is the same at a pixel and at its mirror under the kind, for
// the axes (A row, C column), and distinct enough elsewhere.
uint32_t SymmetricKey(TSymmetry Kind, int32_t X, int32_t Y, int32_t A, int32_t C) {
  int32_t DX = X - C, DY = Y - A;
  switch (Kind) {
    case syXAxis:
      DX = X, DY = std::abs(DY);
      break;
    case syYAxis:
      DX = std::abs(DX), DY = Y;
      break;
    case syXYAxis:
      DX = std::abs(DX), DY = std::abs(DY);
      break;
    case syOrigin:
      if (DY < 0 || (DY == 0 && DX < 0)) DX = -DX, DY = -DY;
      break;
    default:
      DX = X, DY = Y;
      break;
  }
  return uint32_t(DX + 100) * 211u + uint32_t(DY + 100);
}

void WriteKey(TLayerImage& Image, int32_t X, int32_t Y, uint32_t Key) {
  if (Image.GetFormat() == lfIndex) {
    Image.SetPixelIndex(X, Y, (Key % GradientIndexCount) / double(GradientIndexCount));
    return;
  }
  const TFloatColor Color{(Key % 251) / 255.0f, (Key / 251 % 251) / 255.0f, (Key % 13) / 255.0f, 1.0f};
  Image.SetPixelColor(X, Y, Color);
}

bool SamePixel(const TLayerImage& A, const TLayerImage& B, int32_t X, int32_t Y) {
  return std::memcmp(A.GetPixelPtr(X, Y), B.GetPixelPtr(X, Y), A.GetBytesPerPixel()) == 0;
}

}  // namespace

// Writing a symmetric picture into the parts to calculate only, then
// mirroring, gives the whole picture over the rectangle and leaves the rest of
// the image alone, in every pixel format and for rectangles on and off the
// axes.
TEST_F(FracSymmetryTest, MirroringCompletesTheRectangleInEveryFormat) {
  struct TCentre {
    const char *Re, *Im;
  } const Centres[] = {{"0", "0"}, {"0.3", "-0.4"}, {"-0.9", "0.6"}, {"0.0625", "0.0625"}, {"0.125", "0.125"}};
  const TRect Rects[] = {{0, 0, 32, 24}, {0, 0, 32, 9},  {0, 5, 32, 20}, {3, 10, 29, 13},
                         {15, 0, 18, 24}, {0, 11, 32, 12}, {1, 1, 31, 23}, {20, 0, 32, 24}};
  for (TLayerImageFormat Format : {lfIndex, lfColor, lfFloatColor}) {
    Image.SetFormat(Format);
    TLayerImage Expected;
    Expected.SetFormat(Format);
    Expected.SetSize(32, 24);
    TLayerImage Blank;  // every pixel the background
    Blank.SetFormat(Format);
    Blank.SetSize(32, 24);
    for (const TCentre& Centre : Centres) {
      Locate(Centre.Re, Centre.Im);
      const int32_t A = Symmetry.AxisRow(), C = Symmetry.AxisColumn();
      for (TSymmetry Kind : {syXAxis, syYAxis, syXYAxis, syOrigin}) {
        Symmetry.SetKind(Kind);
        for (const TRect& R : Rects) {
          SCOPED_TRACE("format " + std::to_string(Format) + " centre " + Centre.Re + "," + Centre.Im + " kind " +
                       std::to_string(Kind) + " rect " + RectText(R));
          Image.Clear();
          for (int32_t Y = 0; Y < 24; ++Y)
            for (int32_t X = 0; X < 32; ++X) WriteKey(Expected, X, Y, SymmetricKey(Kind, X, Y, A, C));
          TRect Calc1, Calc2, Mirrored1, Mirrored2;
          Symmetry.GetCalculationRects(R, Calc1, Calc2);
          ASSERT_TRUE(Inside(Calc1, R) && Inside(Calc2, R));
          for (const TRect& Part : {Calc1, Calc2})
            for (int32_t Y = Part.Top; Y < Part.Bottom; ++Y)
              for (int32_t X = Part.Left; X < Part.Right; ++X) WriteKey(Image, X, Y, SymmetricKey(Kind, X, Y, A, C));
          Symmetry.ApplySymmetry(R, Mirrored1, Mirrored2);
          ASSERT_TRUE(Inside(Mirrored1, R) && Inside(Mirrored2, R));
          int32_t Wrong = 0;
          for (int32_t Y = 0; Y < 24; ++Y)
            for (int32_t X = 0; X < 32; ++X) {
              const bool In = Contains(R, X, Y);
              const bool Right = SamePixel(Image, In ? Expected : Blank, X, Y);
              if (!Right && Wrong++ == 0) ADD_FAILURE() << "pixel " << X << "," << Y << (In ? " inside" : " outside");
            }
          // The mirrored parts are the pixels not calculated.
          int64_t Calculated = 0, Filled = 0;
          for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
            for (int32_t X = R.Left; X < R.Right; ++X) {
              // Each pixel is calculated (and counted) once at most.
              EXPECT_FALSE(Contains(Calc1, X, Y) && Contains(Calc2, X, Y)) << X << "," << Y;
              const bool InCalc = Contains(Calc1, X, Y) || Contains(Calc2, X, Y);
              Calculated += InCalc;
              Filled += !InCalc && (Contains(Mirrored1, X, Y) || Contains(Mirrored2, X, Y));
            }
          EXPECT_EQ(Calculated + Filled, int64_t(R.Width()) * R.Height());
        }
      }
    }
  }
}

namespace {

// A layer of the built-in Mandelbrot set, calculated line by line.
class FracSymmetryLayerTest : public TSlotFixture {
protected:
  static constexpr int32_t MaxIterations = 50;

  FracSymmetryLayerTest() : TSlotFixture("com.korvexalinth.symmetry.1/") {}

  void SetUp() override {
    TSlotFixture::SetUp();
    RegisterComputeDrivers();
    Mapping = std::make_unique<TMapping>(&Owner);
    MakeBuiltInSlots(&Owner, *Mapping, MaxIterations, Inside, Outside, Formula);
    // 64 x 48 pixels: the scale 4 / 64 is exact, so rows at equal distances
    // from the axis get exactly opposite imaginary parts.
    Mapping->SetImageWidth(64);
    Mapping->SetImageHeight(48);
    Image.SetSize(64, 48);
  }

  void Calculate(const TRect& R) {
    if (IsEmpty(R)) return;
    Statistics.Reset(64 * 48, MaxIterations);
    std::unique_ptr<TCompute> Compute = CreateComputeForMethod(FracFormula::fmLinear, Mapping.get(), Formula.get(),
                                                               Inside.get(), Outside.get(), &Image, &Updates,
                                                               &Statistics);
    Compute->SetRect(R);
    Compute->Calculate();
  }

  std::vector<uint16_t> Pixels() const {
    std::vector<uint16_t> Result;
    for (int32_t Y = 0; Y < Image.GetHeight(); ++Y)
      for (int32_t X = 0; X < Image.GetWidth(); ++X) Result.push_back(Image.GetPixelIndex(X, Y));
    return Result;
  }

  std::unique_ptr<TMapping> Mapping;
  std::unique_ptr<TInsideColoring> Inside;
  std::unique_ptr<TOutsideColoring> Outside;
  std::unique_ptr<TFormula> Formula;
  TLayerImage Image;
  TLayerStatistics Statistics;
  TUpdateRectList Updates{nullptr};
};

}  // namespace

// The Mandelbrot set is symmetric about the real axis: calculating the parts
// symmetry asks for and mirroring gives the image calculated whole, for the
// whole image and for strips on, off and across the axis.
TEST_F(FracSymmetryLayerTest, MirroredMandelbrotEqualsTheWholeCalculation) {
  TFractalSymmetry Symmetry(&Image, Mapping.get());
  Symmetry.SetKind(syXAxis);
  // The axis at the middle row, 4 rows above it, 5 rows below it. (An axis
  // between two rows is mirrored about the row it is rounded to.)
  for (const char* Im : {"0", "-0.25", "0.3125"}) {
    Mapping->GetCenter()->SetText("-0.5", Im);
    Image.Clear();
    Calculate(Rect(0, 0, 64, 48));
    const std::vector<uint16_t> Whole = Pixels();
    for (const TRect& R : {Rect(0, 0, 64, 48), Rect(0, 10, 64, 40), Rect(0, 0, 64, 16), Rect(8, 20, 40, 31)}) {
      SCOPED_TRACE(std::string("centre -0.5,") + Im + " rect " + RectText(R));
      Image.Clear();
      // Outside the rectangle the whole calculation stands.
      Calculate(Rect(0, 0, 64, R.Top));
      Calculate(Rect(0, R.Bottom, 64, 48));
      Calculate(Rect(0, R.Top, R.Left, R.Bottom));
      Calculate(Rect(R.Right, R.Top, 64, R.Bottom));
      TRect Calc1, Calc2, Mirrored1, Mirrored2;
      Symmetry.GetCalculationRects(R, Calc1, Calc2);
      Calculate(Calc1);
      Calculate(Calc2);
      Symmetry.ApplySymmetry(R, Mirrored1, Mirrored2);
      EXPECT_TRUE(Pixels() == Whole);
    }
  }
}
