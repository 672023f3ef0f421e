/*
 * Checks how a view's location (center, magnification, angle, stretch, skew) and its image size
 * turn pixels into points of the complex plane, and how points, corners and typed texts lead back.
 * Expected values come mostly from one rule: the upright view at magnification 1 covers at least 4
 * by 3 units around the center. Mapper tests fix the precision first, then location and size, and
 * create the calculation record last, because its layout follows the precision. Corner tests set
 * three corners between a begin and an end call and read the location that results. One controller
 * and owner serve the mappings of a test, and the motion test also steps through its frames.
 */
#include "fractal/FracMapping.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "animation/AnimController.h"
#include "general/CommonUtils.h"
#include "general/HugeFPU.h"
#include "general/HugeMath.h"

namespace {

// The layer stands in as a container with a real controller.
class MappingGeometryTest : public ::testing::Test {
protected:
  // Ten frames give the motion test a frame 2 to move to.
  MappingGeometryTest() : Owner(&Controller) { Controller.SetFrameCount(10); }

  // The defaults are the neutral values, so a caller that names just center and magnification gets
  // an upright view without distortion.
  void SetLocation(TMapping& M, const std::string& Re, const std::string& Im, const std::string& Magn,
                   const std::string& Angle = "0", const std::string& Stretch = "1",
                   const std::string& Skew = "0") {
    M.GetCenter()->SetText(Re, Im);
    M.GetMagnification()->SetText(Magn);
    M.GetAngle()->SetText(Angle);
    M.GetStretch()->SetText(Stretch);
    M.GetSkew()->SetText(Skew);
  }

  // Declared before Owner, whose constructor takes its address: members are built in this order
  // and destroyed in reverse, so the controller outlives the container that points to it.
  TAnimationController Controller;
  TAnimationContainer Owner;
};

// A calculation record of the mapping's precision, freed at the end.
struct TRecord {
  // The configuration is read here, so digits and precision must be final before a record is made.
  explicit TRecord(const TFloatConfiguration* Configuration) : Vars(CreateFractalVars(Configuration)) {}
  ~TRecord() { DestroyFractalVars(Vars); }
  // The record owns Vars; a copy would destroy the same pointer a second time.
  TRecord(const TRecord&) = delete;
  TRecord& operator=(const TRecord&) = delete;
  TCommonFractalVars* Vars;
};

// Runs the mapper of M on the pixel (X, Y) and gives the point as 80-bit values.
void MapWith(TMapping& M, double X, double Y, long double& Re, long double& Im) {
  // A new record for each call matches the mapping's present precision. The casts below rely on
  // that: each case reads the record through the layout that belongs to its precision.
  TRecord R(M.GetFloatConfiguration());
  switch (M.GetFloatConfiguration()->GetPrecision()) {
    case fpDouble: {
      auto& F = reinterpret_cast<TDoubleFractalVars*>(R.Vars)->Fields;
      F.ScreenPixel = {X, Y};
      EXPECT_EQ(M.MapPixel(R.Vars), 0);
      Re = F.Pixel.Re;
      Im = F.Pixel.Im;
      break;
    }
    case fpExtended: {
      auto& F = reinterpret_cast<TExtendedFractalVars*>(R.Vars)->Fields;
      F.ScreenPixel = {X, Y};
      EXPECT_EQ(M.MapPixel(R.Vars), 0);
      Re = F.Pixel.Re;
      Im = F.Pixel.Im;
      break;
    }
    case fpHuge: {
      auto* H = reinterpret_cast<THugeFractalVars*>(R.Vars);
      H->HugeScreenPixel[0]->SetExtended(X);
      H->HugeScreenPixel[1]->SetExtended(Y);
      EXPECT_EQ(M.MapPixel(R.Vars), 0);
      // The top counts down from RegisterCount as values are loaded, so equality means that the
      // mapper popped all it pushed.
      EXPECT_EQ(R.Vars->Processor->GetTop(), THugeProcessor::RegisterCount) << "the stack is left empty";
      Re = H->HugePixel[0]->GetExtended();
      Im = H->HugePixel[1]->GetExtended();
      break;
    }
  }
}

// The 50 digits are set for all three precisions, but PrecisionName mentions them for fpHuge
// alone.
void SetPrecision(TMapping& M, TFloatPrecision Precision) {
  M.GetFloatConfiguration()->SetDigits(50);
  M.GetFloatConfiguration()->SetPrecision(Precision);
}

const char* PrecisionName(TFloatPrecision P) {
  return P == fpDouble ? "double" : P == fpExtended ? "extended" : "50 digits";
}

}  // namespace

TEST_F(MappingGeometryTest, EdgeCasesThroughEveryMapper) {
  struct TCase {
    int32_t W, H;
    double PX, PY;
    long double Re, Im, Scale;
  } const Cases[] = {
      {640, 480, 0, 0, -2, 1.5L, 4.0L / 640},     // the top left corner
      {640, 480, 320, 240, 0, 0, 4.0L / 640},     // the pixel origin is the center
      {640, 480, 640, 480, 2, -1.5L, 4.0L / 640}, // the bottom right corner
      {480, 640, 0, 0, -2, 4.0L / 480 * 320, 4.0L / 480},  // width 4
      {800, 480, 0, 0, -3.0L / 480 * 400, 1.5L, 3.0L / 480},  // height 3
      {5, 4, 2, 2, 0, 0, 4.0L / 5},               // W div 2 = 2, not 2.5
      {5, 4, 0.5, 0, -1.5L * 4 / 5, 2 * 4.0L / 5, 4.0L / 5},  // a sub-pixel position
  };
  for (TFloatPrecision P : {fpDouble, fpExtended, fpHuge}) {
    for (const TCase& C : Cases) {
      SCOPED_TRACE(std::string(PrecisionName(P)) + " " + std::to_string(C.W) + "x" + std::to_string(C.H) +
                   " pixel " + std::to_string(C.PX) + "," + std::to_string(C.PY));
      TMapping M(&Owner);
      SetPrecision(M, P);
      M.SetImageWidth(C.W);
      M.SetImageHeight(C.H);
      // For the 5x4 image this is as strict as equality: doubles near 0.8 lie about 1.1e-16 apart,
      // far more than the tolerance.
      EXPECT_NEAR(static_cast<double>(M.GetScale()), static_cast<double>(C.Scale), 1e-18);
      long double Re, Im;
      MapWith(M, C.PX, C.PY, Re, Im);
      EXPECT_NEAR(static_cast<double>(Re), static_cast<double>(C.Re), 1e-12);
      EXPECT_NEAR(static_cast<double>(Im), static_cast<double>(C.Im), 1e-12);
    }
  }
}

// The corners are the outer edges of the image, not the centers of its last pixels: the right edge
// belongs to x = 640, and (640 - 320) * 4 / 640 = 2, while x = 639 would give 1.99375.
TEST_F(MappingGeometryTest, CornersOfTheUnchangedView) {
  TMapping M(&Owner);
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  EXPECT_EQ(M.GetLeftTop()->GetReal(), -2);
  EXPECT_EQ(M.GetLeftTop()->GetImag(), 1.5L);
  EXPECT_EQ(M.GetRightTop()->GetReal(), 2);
  EXPECT_EQ(M.GetRightTop()->GetImag(), 1.5L);
  EXPECT_EQ(M.GetRightBottom()->GetReal(), 2);
  EXPECT_EQ(M.GetRightBottom()->GetImag(), -1.5L);
  TComplexValue Point;
  M.PixelToPoint(&Point, 0, 0);
  EXPECT_EQ(Point.GetRealText(), "-2");
  EXPECT_EQ(Point.GetImagText(), "1.5");
}

// The three mappers agree with each other to their precision and with
// PixelToPoint (which works at the magnification's digits, 10 here), and
// PointToPixel undoes PixelToPoint, for rotated, stretched and skewed views
// off the origin.
TEST_F(MappingGeometryTest, RotationStretchAndSkewRoundTrip) {
  struct TCase {
    const char* Angle;
    const char* Stretch;
    const char* Skew;
    const char* Magn;
  } const Cases[] = {
      {"30", "1", "0", "1"},     {"0", "2.5", "0", "3"},      {"0", "1", "40", "1"},
      {"-75", "0.4", "-20", "7"}, {"350", "1.7", "85", "0.5"}, {"123.5", "3", "-60", "1E5"},
  };
  const double Pixels[][2] = {{0, 0}, {639, 0}, {17.25, 401.5}, {320, 240}, {639, 479}};
  for (const TCase& C : Cases) {
    // The width of the unstretched view, 4e-5 at 1E5. Dividing errors by it makes one tolerance
    // fit all magnifications.
    const long double Extent = 4 / StrToExtended(C.Magn);
    for (const auto& Pixel : Pixels) {
      SCOPED_TRACE(std::string("angle ") + C.Angle + " stretch " + C.Stretch + " skew " + C.Skew +
                   " pixel " + std::to_string(Pixel[0]) + "," + std::to_string(Pixel[1]));
      // Indexed by the precision itself, so the enumerators have to stay within 0 to 2.
      long double Re[3], Im[3];
      for (TFloatPrecision P : {fpDouble, fpExtended, fpHuge}) {
        TMapping M(&Owner);
        SetPrecision(M, P);
        SetLocation(M, "-0.75", "0.125", C.Magn, C.Angle, C.Stretch, C.Skew);
        M.SetImageWidth(640);
        M.SetImageHeight(480);
        MapWith(M, Pixel[0], Pixel[1], Re[P], Im[P]);
        // PixelToPoint is compared with the most precise mapper alone; the other two are tied to
        // that mapper after the loop, when all three results are filled in.
        if (P != fpHuge) continue;
        TComplexValue Point;
        M.PixelToPoint(&Point, Pixel[0], Pixel[1]);
        EXPECT_NEAR(static_cast<double>((Re[P] - Point.GetReal()) / Extent), 0, 1e-9);
        EXPECT_NEAR(static_cast<double>((Im[P] - Point.GetImag()) / Extent), 0, 1e-9);
        double X, Y;
        M.PointToPixel(&Point, X, Y);
        // Looser than the checks above because the unit is a pixel: 1e-5 of a pixel is about
        // 1.6e-8 of the image width.
        EXPECT_NEAR(X, Pixel[0], 1e-5);
        EXPECT_NEAR(Y, Pixel[1], 1e-5);
      }
      // Rounding errors of the center (0.75) and of the offset from it
      // (up to about 20 extents with the strongest skew).
      const double Size = static_cast<double>(0.75L + 20 * Extent);
      EXPECT_NEAR(static_cast<double>(Re[fpDouble] - Re[fpHuge]), 0, 4e-16 * Size);
      EXPECT_NEAR(static_cast<double>(Im[fpDouble] - Im[fpHuge]), 0, 4e-16 * Size);
      EXPECT_NEAR(static_cast<double>(Re[fpExtended] - Re[fpHuge]), 0, 2e-19 * Size);
      EXPECT_NEAR(static_cast<double>(Im[fpExtended] - Im[fpHuge]), 0, 2e-19 * Size);
    }
  }
}

// The offset is added before the center is subtracted, 220 + 100 - 320 = 0 and 200 + 40 - 240 = 0,
// and PointToPixel has to take it off again to return 220 and 200.
TEST_F(MappingGeometryTest, PixelPositionsAreInsideTheCalculatedArea) {
  TMapping M(&Owner);
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  M.SetOffsetX(100);
  M.SetOffsetY(40);
  TComplexValue Point;
  M.PixelToPoint(&Point, 220, 200);  // the whole image's pixel (320, 240)
  EXPECT_EQ(Point.GetRealText(), "0");
  EXPECT_EQ(Point.GetImagText(), "0");
  double X, Y;
  M.PointToPixel(&Point, X, Y);
  EXPECT_EQ(X, 220);
  EXPECT_EQ(Y, 200);
}

// A point beyond a double's digits: the center's text is added in
// arbitrary precision, not through a double.
TEST_F(MappingGeometryTest, DeepZoomPointsKeepTheCenterDigits) {
  // At 1E30 a pixel is 4 / 640 / 1e30 = 6.25e-33 wide, while doubles near 0.74 are about 1.1e-16
  // apart. Through a double, all pixels of this image would fall on one point.
  TMapping M(&Owner);
  const std::string Re = "-0.743643887037158704752191506114774";
  SetLocation(M, Re, "0.131825904205311970493132056385139", "1E30");
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  TComplexValue Point;
  M.PixelToPoint(&Point, 320, 240);
  // The 34 characters are the sign, "0." and 31 decimals, which leaves out the last two decimals
  // of the text.
  EXPECT_EQ(Point.GetRealText().substr(0, 34), Re.substr(0, 34));
  // Ten pixels right of the center, an offset of 6.25e-32, so the way back has to recover a
  // difference that sits behind some 31 equal decimals.
  M.PixelToPoint(&Point, 330, 240);
  double X, Y;
  M.PointToPixel(&Point, X, Y);
  EXPECT_NEAR(X, 330, 1e-6);
  EXPECT_NEAR(Y, 240, 1e-6);
  // The arbitrary-precision mapper gives the same point.
  M.GetFloatConfiguration()->SetDigits(60);
  M.GetFloatConfiguration()->SetPrecision(fpHuge);
  // Created after the change to 60 digits, since the record is built from the configuration as it
  // stands.
  TRecord R(M.GetFloatConfiguration());
  auto* H = reinterpret_cast<THugeFractalVars*>(R.Vars);
  H->HugeScreenPixel[0]->SetInteger(330);
  H->HugeScreenPixel[1]->SetInteger(240);
  M.MapPixel(R.Vars);
  // The subtraction runs at 60 digits and just the small rest becomes an 80-bit value. Converting
  // both sides first would keep about 19 digits of each and hide the difference. The limit of
  // 1e-38 is under two millionths of a pixel.
  THugeFloatMath Difference(60);
  Difference.SetText(Point.GetRealText());
  Difference.Sub(*H->HugePixel[0]);
  EXPECT_LT(std::fabs(static_cast<double>(Difference.GetExtended())), 1e-38);
  Difference.SetText(Point.GetImagText());
  Difference.Sub(*H->HugePixel[1]);
  EXPECT_LT(std::fabs(static_cast<double>(Difference.GetExtended())), 1e-38);
}

// The arbitrary-precision mapper of a view without rotation, stretch or
// skew leaves out its products with the exact 1 and 0 of cosine, sine,
// tangent and stretch (six of eight products a pixel), on the grounds that
// on its processor a product with 1 is the other factor, and a sum or
// difference with a product with 0 (of a value of either sign) is the other
// term, to the bit. Those grounds, for values of either sign, zero, tiny,
// and with many digits.
TEST_F(MappingGeometryTest, TheUprightMappingsShortcutKeepsEveryBit) {
  // Each of the ten values is multiplied by 1, then paired with all ten as y for a sum and a
  // difference, 200 results in total.
  constexpr int32_t Digits = 60;
  const THugeFloatMath One(Digits, 1);
  const THugeFloatMath Zero(Digits, 0);
  std::vector<THugeFloatMath> Values;
  for (const char* Text : {"0", "1", "-1", "2.5", "-320", "-0.7436438870371587047521915061147741903948271",
                           "0.131825904205311970493132056385139", "1E-300", "-3.25E-4000", "7E4000"}) {
    Values.emplace_back(Digits);
    Values.back().SetText(Text);
  }
  // Compares the stored form rather than the number, so a zero that changed its sign counts as a
  // difference. The limb counts are compared before std::equal runs, which keeps it from reading
  // past the shorter number.
  auto SameBits = [](const THugeFloatBase& A, const THugeFloatBase& B) {
    return A.GetKind() == B.GetKind() && A.GetNegative() == B.GetNegative() && A.GetCount() == B.GetCount() &&
           A.GetExponent() == B.GetExponent() &&
           std::equal(A.GetLimbs(), A.GetLimbs() + A.GetCount(), B.GetLimbs());
  };
  THugeProcessor Processor(Digits);
  THugeProcessor* P = &Processor;
  for (const THugeFloatMath& X : Values) {
    THugeProcessor::Load(P, &X);
    // The reference is x as it stands in the register, not X itself, so that a change made by
    // loading would not be blamed on the arithmetic.
    const THugeFloatMath Loaded(P->ST(0));
    THugeProcessor::MulValue(P, 0, &One);
    EXPECT_TRUE(SameBits(P->ST(0), Loaded)) << "x 1, x = " << X.GetText();
    THugeProcessor::Pop(P);
    for (const THugeFloatMath& Y : Values) {
      SCOPED_TRACE("x = " + X.GetText() + ", y = " + Y.GetText());
      // [y 0, x]: x + y 0 and x - y 0 into x's register.
      for (const bool Difference : {false, true}) {
        // x goes first and y on top of it: the product with 0 is then formed in ST(0), and the sum
        // or difference lands in register 1, which becomes ST(0) after the pop.
        THugeProcessor::Load(P, &X);
        THugeProcessor::Load(P, &Y);
        THugeProcessor::MulValue(P, 0, &Zero);
        if (Difference)
          THugeProcessor::SubPop(P, 1);
        else
          THugeProcessor::AddPop(P, 1);
        EXPECT_TRUE(SameBits(P->ST(0), Loaded)) << (Difference ? "x - y 0" : "x + y 0");
        // Removes the result so that the next round starts from the same depth; the final check of
        // the top depends on it.
        THugeProcessor::Pop(P);
      }
    }
  }
  EXPECT_EQ(P->GetTop(), THugeProcessor::RegisterCount) << "the stack is left empty";
}

// Ten digits plus the rounded decimal logarithm of the magnification, and never below 10: log10(3)
// = 0.48 adds nothing, log10(3.2) = 0.505 adds one, and 1e-20 stays at 10.
TEST_F(MappingGeometryTest, MagnificationToDigits) {
  EXPECT_EQ(MagnificationToDigits(1e-20L), 10);
  EXPECT_EQ(MagnificationToDigits(1), 10);
  EXPECT_EQ(MagnificationToDigits(3), 10);
  EXPECT_EQ(MagnificationToDigits(3.2L), 11);
  EXPECT_EQ(MagnificationToDigits(1e50L), 60);
  EXPECT_EQ(MagnificationToDigits(1e4000L), 4010);
}

TEST_F(MappingGeometryTest, PrecisionDigitsAndScale) {
  struct TCase {
    const char* Magn;
    int32_t W, H;
    int32_t Digits;
  } const Cases[] = {
      {"1", 640, 480, 5},         // log10(640) + 2 rounds to 5
      {"1E-10", 640, 480, 5},     // never below 5
      {"1E10", 640, 480, 15},
      {"1E50", 480, 640, 55},
  };
  for (const TCase& C : Cases) {
    TMapping M(&Owner);
    M.GetMagnification()->SetText(C.Magn);
    M.SetImageWidth(C.W);
    M.SetImageHeight(C.H);
    EXPECT_EQ(M.GetPrecisionDigits(), C.Digits) << C.Magn;
  }
}

// While one side is 0 there is no scale to compute. Before the first complete size it stays 0;
// afterwards the last valid scale is kept, even when the magnification changes.
TEST_F(MappingGeometryTest, UpdateScaleWithAZeroSizeChangesNothing) {
  TMapping M(&Owner);
  M.SetImageWidth(640);
  EXPECT_EQ(M.GetScale(), 0);
  TRecord R(M.GetFloatConfiguration());
  auto& F = reinterpret_cast<TDoubleFractalVars*>(R.Vars)->Fields;
  // Pixel (10, 10) lies off the center, so a prepared mapper would give a real part other than 0.
  F.ScreenPixel = {10, 10};
  M.GetMagnification()->SetText("2");
  M.MapPixel(R.Vars);
  EXPECT_EQ(F.Pixel.Re, 0) << "the mapper was never prepared";
  M.SetImageHeight(480);
  // 4 / 640 / 2 = 0.003125. With a valid size, magnification 4 would halve it, so an unchanged
  // value shows that the update was skipped.
  const long double Scale = M.GetScale();
  M.SetImageWidth(0);
  EXPECT_EQ(M.GetScale(), Scale);
  M.GetMagnification()->SetText("4");
  EXPECT_EQ(M.GetScale(), Scale);
}

TEST_F(MappingGeometryTest, FormatTrimmedFloat) {
  struct TCase {
    long double X;
    const char* Text;
  } const Cases[] = {
      {355, "355"},          {-5, "-5"},           {1.25L, "1.25"},        {0.00004L, "0"},
      {0.00005L, "0.0001"},  {-0.5L, "-0.5"},      {12.34567L, "12.3457"}, {1234567.891L, "1234567.9"},
      {0, "0"},              {1e12L, "1E12"},
  };
  for (const TCase& C : Cases) EXPECT_EQ(FormatTrimmedFloat(C.X), C.Text) << static_cast<double>(C.X);
}

// Of all angles that differ by full turns, the one nearest to the current value is stored, so an
// animated angle doesn't spin the long way round. From 179 to -179 the candidate 181 is 2 degrees
// away and -179 is 358, so 181 is stored.
TEST_F(MappingGeometryTest, SetNearestAngleKeepsTheTurn) {
  struct TCase {
    const char* Current;
    long double Angle;
    const char* Stored;
  } const Cases[] = {
      {"350", -5, "355"}, {"0", 90, "90"}, {"720", 10, "730"}, {"-350", 5, "-355"}, {"10", -5, "-5"},
      {"179", -179, "181"},
  };
  for (const TCase& C : Cases) {
    TMapping M(&Owner);
    M.GetAngle()->SetText(C.Current);
    TMapping::SetNearestAngle(M.GetAngle(), C.Angle);
    EXPECT_EQ(M.GetAngle()->GetText(), C.Stored) << C.Current << " to " << static_cast<double>(C.Angle);
  }
}

// Setting the corners of a view turns them into a location.
TEST_F(MappingGeometryTest, CornersToLocation) {
  struct TCase {
    const char* Name;
    // Left top, right top and right bottom. The center is the middle of the diagonal from LT to
    // RB, the magnification is 3 over the length of the right edge, and the angle is the direction
    // of the top edge. A width of 8 with a height of 3 keeps magnification 1 and gives stretch 4 /
    // 8 = 0.5.
    long double LT[2], RT[2], RB[2];
    const char* Center[2];
    // NAN in Angle or Skew means that the value isn't checked. Coinciding corners have no size to
    // divide by, so magnification and stretch are expected to be 1.
    long double Magn, Angle, Stretch, Skew;
  } const Cases[] = {
      {"a rectangle of the image's aspect", {0, 0.5L}, {2, 0.5L}, {2, -1}, {"1", "-0.25"}, 2, 0, 1, 0},
      // The direction of an edge of no length is the arc tangent's own.
      {"coinciding corners", {0.5L, 0.5L}, {0.5L, 0.5L}, {0.5L, 0.5L}, {"0.5", "0.5"}, 1, NAN, 1, NAN},
      {"twice as wide", {-4, 1.5L}, {4, 1.5L}, {4, -1.5L}, {"0", "0"}, 1, 0, 0.5L, 0},
      {"turned a quarter", {-1.5L, -2}, {-1.5L, 2}, {1.5L, 2}, {"0", "0"}, 1, 90, 1, 0},
  };
  for (const TCase& C : Cases) {
    SCOPED_TRACE(C.Name);
    TMapping M(&Owner);
    M.SetImageWidth(640);
    M.SetImageHeight(480);
    // The three corners form one edit: a location worked out from one new corner and two old ones
    // would describe a view that nobody set.
    M.BeginCornerUpdate();
    M.GetLeftTop()->SetText(ExtendedToStr(C.LT[0]), ExtendedToStr(C.LT[1]));
    M.GetRightTop()->SetText(ExtendedToStr(C.RT[0]), ExtendedToStr(C.RT[1]));
    M.GetRightBottom()->SetText(ExtendedToStr(C.RB[0]), ExtendedToStr(C.RB[1]));
    M.EndCornerUpdate();
    EXPECT_EQ(M.GetCenter()->GetRealText(), C.Center[0]);
    EXPECT_EQ(M.GetCenter()->GetImagText(), C.Center[1]);
    EXPECT_NEAR(static_cast<double>(M.GetMagnification()->GetValue()), static_cast<double>(C.Magn), 1e-7);
    if (!std::isnan(C.Angle)) {
      EXPECT_NEAR(static_cast<double>(M.GetAngle()->GetValue()), static_cast<double>(C.Angle), 1e-4);
    }
    EXPECT_NEAR(static_cast<double>(M.GetStretch()->GetValue()), static_cast<double>(C.Stretch), 1e-4);
    if (!std::isnan(C.Skew)) {
      EXPECT_NEAR(static_cast<double>(M.GetSkew()->GetValue()), static_cast<double>(C.Skew), 1e-4);
    }
  }
}

// Location -> corners -> location gives the location back (to the digits
// the corner texts keep).
TEST_F(MappingGeometryTest, LocationThroughTheCornersAndBack) {
  TMapping M(&Owner);
  SetLocation(M, "0.25", "-0.5", "3", "30", "1.5", "20");
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  const std::string RT = M.GetRightTop()->GetRealText();
  // Writing back what was read changes nothing; a real edit recomputes.
  M.GetRightTop()->SetText(RT, M.GetRightTop()->GetImagText());
  M.BeginCornerUpdate();
  M.GetLeftTop()->SetText(M.GetLeftTop()->GetRealText(), M.GetLeftTop()->GetImagText());
  M.EndCornerUpdate();
  // The copy starts from the default location, so what it ends up with can come from the corners
  // alone. It needs the same image size, because the aspect enters into stretch and magnification.
  TMapping Copy(&Owner);
  Copy.SetImageWidth(640);
  Copy.SetImageHeight(480);
  Copy.BeginCornerUpdate();
  Copy.GetLeftTop()->Assign(M.GetLeftTop());
  Copy.GetRightTop()->Assign(M.GetRightTop());
  Copy.GetRightBottom()->Assign(M.GetRightBottom());
  Copy.EndCornerUpdate();
  EXPECT_NEAR(static_cast<double>(Copy.GetCenter()->GetReal()), 0.25, 1e-9);
  EXPECT_NEAR(static_cast<double>(Copy.GetCenter()->GetImag()), -0.5, 1e-9);
  // These four are compared as text, so the errors of the way through the corners have to be
  // rounded off: "30", not 29.9999999.
  EXPECT_EQ(Copy.GetMagnification()->GetText(), "3");
  EXPECT_EQ(Copy.GetAngle()->GetText(), "30");
  EXPECT_EQ(Copy.GetStretch()->GetText(), "1.5");
  EXPECT_EQ(Copy.GetSkew()->GetText(), "20");
}

// The corners of a view turned by -5 and by 355 degrees are the same, so they can't tell which was
// meant. The angle M had before decides: 355 is 5 degrees from 350, while -5 is 355 away.
TEST_F(MappingGeometryTest, A350DegreeViewSetToMinus5Stores355) {
  TMapping M(&Owner);
  M.GetAngle()->SetText("350");
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  TMapping Turned(&Owner);
  Turned.GetAngle()->SetText("-5");
  Turned.SetImageWidth(640);
  Turned.SetImageHeight(480);
  M.BeginCornerUpdate();
  M.GetLeftTop()->Assign(Turned.GetLeftTop());
  M.GetRightTop()->Assign(Turned.GetRightTop());
  M.GetRightBottom()->Assign(Turned.GetRightBottom());
  M.EndCornerUpdate();
  EXPECT_EQ(M.GetAngle()->GetText(), "355");
}

// Corners closer than the largest magnification resolves leave the location
// as it was; the corners follow the location again.
TEST_F(MappingGeometryTest, CornersTooCloseLeaveTheLocation) {
  TMapping M(&Owner);
  SetLocation(M, "0.5", "0.25", "1E10", "12");
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  std::vector<std::string> Captions;
  struct TListener {
    void Caption(TObject*, const std::string& C) { Captions->push_back(C); }
    std::vector<std::string>* Captions;
  } Listener{&Captions};
  // Connected after the location and size are set, so a recorded caption can come from the corner
  // update alone.
  M.SetOnChangeCaption(TMappingCaptionEvent(&Listener, &TListener::Caption));
  const std::string Before = M.GetLeftTop()->GetRealText();
  // A right edge of 3e-4010 for the height of 3 would need a magnification
  // of 1e4010.
  M.BeginCornerUpdate();
  M.GetLeftTop()->SetText("0", "0");
  M.GetRightTop()->SetText("4E-4010", "0");
  M.GetRightBottom()->SetText("4E-4010", "-3E-4010");
  M.EndCornerUpdate();
  EXPECT_TRUE(Captions.empty());
  EXPECT_EQ(M.GetCenter()->GetRealText(), "0.5");
  EXPECT_EQ(M.GetMagnification()->GetText(), "1E10");
  EXPECT_EQ(M.GetAngle()->GetText(), "12");
  // Checked before a corner is read again. The read after it has to give the text that belongs to
  // the kept location, not the 0 written above.
  EXPECT_TRUE(M.GetCornersStale());
  EXPECT_EQ(M.GetLeftTop()->GetRealText(), Before);
}

// At 1E100 the 160 digits leave 60 beyond the magnification's own hundred. During a corner update
// the count is 4000 regardless of the old location, as new corners may lie far closer together
// than the old ones.
TEST_F(MappingGeometryTest, CornerDigits) {
  TMapping M(&Owner);
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  EXPECT_EQ(M.GetCornerDigits(), 80);
  M.GetMagnification()->SetText("1E100");
  EXPECT_EQ(M.GetCornerDigits(), 160);
  M.BeginCornerUpdate();
  M.GetLeftTop()->SetText("1", "1");
  M.GetRightTop()->SetText("1", "1");
  M.GetRightBottom()->SetText("1", "1");
  EXPECT_EQ(M.GetCornerDigits(), 4000);
  M.EndCornerUpdate();
}

// At the first frame the previous frame is frame 1 itself: the motion is
// half the move to the next frame.
TEST_F(MappingGeometryTest, CornerMotionAtTheFirstFrame) {
  TMapping M(&Owner);
  M.SetImageWidth(640);
  M.SetImageHeight(480);
  Controller.SetAnimate(true);
  M.GetCenter()->SetText("0", "0");
  // The center is fixed at 0 for frame 1 before the move to frame 2, where it gets a second value.
  dynamic_cast<IAnimatedObject*>(M.GetCenter())->SetKeyFrame(true);
  Controller.SetCurrentFrame(2);
  // Ten pixels in plane units, 10 * 0.00625 = 0.0625. With frame 1 also standing in as the
  // previous frame, the motion is (10 - 0) / 2 = 5 pixels.
  M.GetCenter()->SetText(ExtendedToStr(10 * M.GetScale()), "0");
  Controller.SetCurrentFrame(1);
  TMappingMotionField Motion;
  M.GetCornerMotion({0, 0, 640, 480}, Motion);
  // The motion depends on the view at neighbouring frames, but the controller has to be back at
  // the caller's frame afterwards.
  EXPECT_EQ(Controller.GetCurrentFrame(), 1);
  // A shift without zoom or turn moves all corners alike, so one expected vector serves for each
  // of them.
  for (const TMappingMotionVector& V : Motion) {
    EXPECT_NEAR(V.X, 5, 1e-6);
    EXPECT_NEAR(V.Y, 0, 1e-6);
  }
}
