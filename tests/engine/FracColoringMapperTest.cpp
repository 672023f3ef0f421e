/*
 * Checks how a fractal index becomes a position in the gradient and then a colour. A mapper takes
 * density, transfer, offset, repeat and precision from a coloring when it is built, so the tests
 * set the keys first and construct it afterwards. MapValue turns a float into a position from 0 up
 * to, but not including, 1; MapIndex reads the index from a record of the mapper's precision and
 * has to agree with it. The later tests cover the floating-point control state around MapIndex and
 * the way to a colour, both directly and through the record's mapper pointers.
 */
#include "engine/FracColoringMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "animation/AnimController.h"
#include "animation/AnimGeneral.h"
#include "compiler/CompGeneral.h"
#include "fractal/FracColoring.h"
#include "fractal/FracGradient.h"
#include "fractal/FracGradientInterpolator.h"
#include "general/GenUtils.h"
#include "general/HugeMath.h"
#include "tests/support/FPUTestSupport.h"

namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float Inf = std::numeric_limits<float>::infinity();

// An inside coloring on a test owner, its keys set as a layer's would be.
class ColoringMapperTest : public ::testing::Test {
protected:
  void SetColoring(double Density, TColoringTransfer Transfer, int32_t Offset, bool Repeat) {
    Coloring.GetDensity()->SetValue(Density);
    Coloring.GetTransferFunction()->SetValue(Transfer);
    Coloring.GetOffset()->SetValue(Offset);
    Coloring.GetRepeat()->SetValue(Repeat ? 1 : 0);
  }

  // The order matters: the container points to the controller and the coloring to the container,
  // so they are built in this order and destroyed in reverse.
  TAnimationController Controller;
  TAnimationContainer Owner{&Controller};
  TInsideColoring Coloring{&Owner};
};

// A record of Precision whose colour index is Index.
struct TRecord {
  // The configuration is complete before CreateFractalVars gets it, and the cast that stores the
  // index must match its precision, as the three kinds of record keep the index in different
  // types.
  explicit TRecord(TFloatPrecision Precision, long double Index) {
    Configuration.SetPrecision(Precision);
    if (Precision == fpHuge) Configuration.SetDigits(30);
    Vars = CreateFractalVars(&Configuration);
    switch (Precision) {
      case fpDouble:
        reinterpret_cast<TDoubleFractalVars*>(Vars)->Fields.IndexValue = static_cast<double>(Index);
        break;
      case fpExtended:
        reinterpret_cast<TExtendedFractalVars*>(Vars)->Fields.IndexValue = Index;
        break;
      case fpHuge:
        reinterpret_cast<THugeFractalVars*>(Vars)->HugeIndex->SetExtended(Index);
        break;
    }
  }
  ~TRecord() { DestroyFractalVars(Vars); }
  // A copy would hold the same Vars and destroy them a second time.
  TRecord(const TRecord&) = delete;
  TRecord& operator=(const TRecord&) = delete;

  TFloatConfiguration Configuration;
  TCommonFractalVars* Vars = nullptr;
};

}  // namespace

TEST(ColoringTransferTest, TheTenTransfers) {
  struct TCase {
    TColoringTransfer Transfer;
    double A;
    double Expected;
  };
  // The expected values show the scale factors: trSqr is 2 * A^2 (3 gives 18), trSqrt half the
  // root (4 gives 1), trCube 3 * A^3 (2 gives 24), trCubeRoot 0.33 times the root (8 gives 0.66)
  // and trLog the logarithm of 1 + A. trExp caps its argument at 100.
  const TCase Cases[] = {
      {trNone, 0.7, 0.7},
      {trLinear, 0.7, 0.7},
      {trSqr, 0.5, 0.5},
      {trSqr, 3, 18},
      {trSqrt, 4, 1},
      {trCube, 0.5, 0.375},
      {trCube, 2, 24},
      {trCubeRoot, 8, 0.66},
      {trLog, std::exp(1.0) - 1, 1},
      {trExp, 0, 1},
      {trExp, 1, std::exp(1.0)},
      {trExp, 200, std::exp(100.0)},
      {trExp, 1e9, std::exp(100.0)},
      {trSin, 3 * M_PI / 2, 1},
      {trSin, M_PI / 6, 0.5},
      {trArcTan, 1, M_PI / 4},
      {trArcTan, 1e9, std::atan(1e9)},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(testing::Message() << "transfer " << int(Case.Transfer) << " of " << Case.A);
    // The tolerance is relative, since the results reach exp(100). An expected value of 0 would
    // leave no tolerance at all.
    EXPECT_NEAR(ApplyColoringTransfer(Case.Transfer, Case.A), Case.Expected, std::fabs(Case.Expected) * 1e-14);
  }
}

TEST(ColoringMapperOffsetTest, CountsInFourHundredthsOfTheGradient) {
  const struct {
    int32_t Setting;
    // Settings wrap modulo 400 into a fraction that is not negative: -100 becomes 300 / 400 =
    // 0.75, and 1300 leaves 100 / 400 = 0.25.
    float Offset;
  } Cases[] = {{0, 0}, {200, 0.5f}, {-100, 0.75f}, {400, 0}, {-400, 0}, {1300, 0.25f}, {-1, 0.9975f}, {399, 0.9975f}};
  for (const auto& Case : Cases) {
    EXPECT_FLOAT_EQ(TColoringMapper::OffsetFromSetting(Case.Setting), Case.Offset) << Case.Setting;
    EXPECT_GE(TColoringMapper::OffsetFromSetting(Case.Setting), 0);
  }
}

TEST_F(ColoringMapperTest, FieldsComeFromTheColoring) {
  SetColoring(2.5, trCube, -100, true);
  Coloring.GetFloatConfiguration()->SetPrecision(fpExtended);
  TColoringMapper Mapper(Coloring, nullptr);
  EXPECT_FLOAT_EQ(Mapper.GetDensity(), 2.5f);
  EXPECT_EQ(Mapper.GetTransfer(), trCube);
  EXPECT_FLOAT_EQ(Mapper.GetOffset(), 0.75f);
  EXPECT_TRUE(Mapper.GetRepeat());
  EXPECT_EQ(Mapper.GetPrecision(), fpExtended);
}

TEST_F(ColoringMapperTest, MapsIndicesToGradientPositions) {
  struct TCase {
    const char* Name;
    double Density;
    TColoringTransfer Transfer;
    int32_t Offset;
    bool Repeat;
    float Index;
    float Expected;
  };
  // Density and transfer come first, then holding or repeating, and the offset last, wrapped
  // again. Index 5 with offset 200 is held at 399 / 400 = 0.9975, and adding 0.5 gives 1.4975, so
  // 0.4975. Negative values and NaN count as 0 and leave just the offset. In the last case the
  // sine lies so close below 1 that single precision rounds it to 1, which has to wrap to 0 to
  // stay inside the range.
  const TCase Cases[] = {
      {"half way", 1, trLinear, 0, false, 0.5f, 0.5f},
      {"held at the last position", 1, trLinear, 0, false, 3, 0.9975f},
      {"exactly 1 is held too", 1, trLinear, 0, false, 1, 0.9975f},
      {"repeated", 1, trLinear, 0, true, 3.25f, 0.25f},
      {"offset 200, repeated", 1, trLinear, 200, true, 0.7f, 0.2f},
      {"offset -100", 1, trLinear, -100, true, 0, 0.75f},
      {"the offset after holding", 1, trLinear, 200, false, 5, 0.4975f},
      {"density", 0.25, trLinear, 0, false, 2, 0.5f},
      {"negative index", 1, trLinear, 100, false, -3, 0.25f},
      {"negative density", -1, trLinear, 100, true, 3, 0.25f},
      {"NaN index", 1, trLinear, 100, true, NaN, 0.25f},
      {"infinite index", 1, trLinear, 0, false, Inf, 0.9975f},
      {"minus infinity", 1, trLinear, 100, true, -Inf, 0.25f},
      {"trNone maps linearly", 1, trNone, 0, false, 0.3f, 0.3f},
      {"trSqr", 1, trSqr, 0, false, 0.5f, 0.5f},
      {"trSqrt", 1, trSqrt, 0, false, 0.25f, 0.25f},
      {"trCube, repeated", 1, trCube, 0, true, 1, 0},
      {"trCubeRoot", 1, trCubeRoot, 0, false, 1, 0.33f},
      {"trLog", 1, trLog, 0, false, 1, static_cast<float>(std::log(2.0))},
      {"trExp at 200, held", 1, trExp, 0, false, 200, 0.9975f},
      {"trSin", 1, trSin, 0, false, static_cast<float>(-M_PI / 6), 0},
      {"trArcTan", 1, trArcTan, 0, false, 1, static_cast<float>(M_PI / 4)},
      {"a huge index stops at 1e9", 1, trLinear, 0, true, 3e20f, 0},
      {"a fraction rounding up to 1 wraps to 0", 1, trSin, 0, true, static_cast<float>(M_PI / 2), 0},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    SetColoring(Case.Density, Case.Transfer, Case.Offset, Case.Repeat);
    TColoringMapper Mapper(Coloring, nullptr);
    const float Position = Mapper.MapValue(Case.Index);
    EXPECT_NEAR(Position, Case.Expected, 2e-7);
    EXPECT_TRUE(Position >= 0 && Position < 1);
    TRecord Record(fpDouble, Case.Index);
    // Exact equality is possible because a double holds any float index unchanged.
    EXPECT_EQ(Mapper.MapIndex(Record.Vars), Position);
  }
}

TEST_F(ColoringMapperTest, TrExpUsesExpOfAHundredAtTwoHundred) {
  // Repeated, the position is the fraction of exp(100) + offset, computed
  // without overflowing single precision: finite, and the same as at 100.
  SetColoring(1, trExp, 100, true);
  TColoringMapper Mapper(Coloring, nullptr);
  const float At200 = Mapper.MapValue(200);
  EXPECT_TRUE(std::isfinite(At200));
  EXPECT_EQ(At200, Mapper.MapValue(100));
  // exp(100) is about 2.7e43, beyond the largest float and far above 2^53, where doubles have no
  // fractional part. The 0.25 is lost in the sum, so the expected position is 0.
  const double Expected = 0.25 + std::exp(100.0);
  EXPECT_EQ(At200, static_cast<float>(Expected - std::floor(Expected)));
}

TEST_F(ColoringMapperTest, ReadsTheIndexOfEachPrecision) {
  SetColoring(1, trLinear, 0, true);
  for (TFloatPrecision Precision : {fpDouble, fpExtended, fpHuge}) {
    SCOPED_TRACE(testing::Message() << "precision " << int(Precision));
    Coloring.GetFloatConfiguration()->SetPrecision(Precision);
    TColoringMapper Mapper(Coloring, nullptr);
    // Stops here on a mismatch, since MapIndex would then read the record below as one of another
    // precision.
    ASSERT_EQ(Mapper.GetPrecision(), Precision);
    TRecord Record(Precision, 2.375L);
    EXPECT_FLOAT_EQ(Mapper.MapIndex(Record.Vars), 0.375f);
    // Beyond single precision: an infinity, then 1e9 (whose fraction is 0).
    TRecord Large(Precision, 1e300L);
    EXPECT_EQ(Mapper.MapIndex(Large.Vars), 0);
  }
}

TEST_F(ColoringMapperTest, MapIndexMasksExceptionsAndRestoresTheControlState) {
  SetColoring(1, trLinear, 0, false);
  TColoringMapper Mapper(Coloring, nullptr);
  TRecord Record(fpDouble, 0);
  // Stored as it is: a conversion on the way would make it quiet.
  reinterpret_cast<TDoubleFractalVars*>(Record.Vars)->Fields.IndexValue = std::numeric_limits<double>::signaling_NaN();
  TFPUState Before;
  // Saved and put back at once, just to learn the current state, from which the unmasked one is
  // derived.
  SaveAndMaskFPU(Before);
  RestoreFPU(Before);
  // Unmask the invalid-operation exception of SSE; a NaN read unmasked
  // would trap.
  const uint32_t Unmasked = Before.MXCSR & ~0x80u & ~0x3Fu;
  LoadMXCSR(Unmasked);
  const float Position = Mapper.MapIndex(Record.Vars);
  // Read straight after the mapping, before RestoreFPU overwrites it. The comparison leaves out
  // the low six bits, the sticky exception flags, which the mapping may set.
  const uint32_t After = ReadMXCSR();
  RestoreFPU(Before);
  EXPECT_EQ(Position, 0);
  EXPECT_EQ(After & ~0x3Fu, Unmasked);
}

TEST_F(ColoringMapperTest, MapIndexTakesTheMaskedX87StateAndGivesTheCallersBack) {
  // The calculation threads' control word (037F hex) serves as it is; one
  // that unmasks invalid operations and rounds toward zero in 53 bits is
  // replaced for the mapping (a third rounds apart in single precision, a
  // signaling NaN would trap) and comes back.
  SetColoring(3, trLinear, 0, true);
  Coloring.GetFloatConfiguration()->SetPrecision(fpExtended);
  TColoringMapper Mapper(Coloring, nullptr);
  TRecord Third(fpExtended, 1.0L / 3);
  TRecord Signaling(fpExtended, 0);
  reinterpret_cast<TExtendedFractalVars*>(Signaling.Vars)->Fields.IndexValue =
      std::numeric_limits<long double>::signaling_NaN();
  const uint16_t Caller = ReadControlWord();
  // Rounded to nearest, a third as a float is slightly too large, and times 3 it lands at or just
  // above 1, so the position is near 0. Rounded toward zero it gives about 0.99999994, a position
  // at the other end of the gradient.
  const float Expected = Mapper.MapValue(static_cast<float>(1.0L / 3));
  for (const uint16_t ControlWord : {uint16_t{0x037F}, uint16_t{0x0E7E}}) {
    SCOPED_TRACE(ControlWord);
    // Clears exception flags left from before; with one still set, loading a control word that
    // unmasks it would trap at a following x87 instruction.
    asm volatile("fnclex");
    LoadControlWord(ControlWord);
    const float Position = Mapper.MapIndex(Third.Vars);
    const float NaNPosition = Mapper.MapIndex(Signaling.Vars);
    const uint16_t After = ReadControlWord();
    // The caller's word returns before the expectations run, so that their own arithmetic is not
    // done under the test's control word.
    LoadControlWord(Caller);
    EXPECT_EQ(Position, Expected);
    EXPECT_EQ(NaNPosition, 0);
    EXPECT_EQ(After, ControlWord);
  }
}

TEST_F(ColoringMapperTest, GradientColorLooksUpTheMappedPosition) {
  SetColoring(1, trLinear, 200, true);
  TGradient Gradient(nullptr);
  TGradientInterpolator Interpolator;
  Interpolator.Build(Gradient);
  TColoringMapper Mapper(Coloring, &Interpolator);
  IGradientColorMapper* Interface = static_cast<IGradientColorMapper*>(&Mapper);
  // With offset 200 these cover a plain shift (0.1 to 0.6), wrapping (0.7 to 0.2) and the values
  // that count as 0 (-2 and NaN, both at 0.5).
  for (float Value : {0.0f, 0.1f, 0.7f, 1.3f, -2.0f, NaN}) {
    SCOPED_TRACE(Value);
    const TFloatColor Expected = Interpolator.GetColor(Mapper.MapValue(Value));
    for (const TFloatColor& Color : {Interface->GradientColor(Value), Interface->GradientColorMasked(Value)}) {
      EXPECT_EQ(Color.Red, Expected.Red);
      EXPECT_EQ(Color.Green, Expected.Green);
      EXPECT_EQ(Color.Blue, Expected.Blue);
      EXPECT_EQ(Color.Alpha, Expected.Alpha);
    }
  }
  // Without an interpolator there is nothing to look up, and the colour has to come back as zero.
  TColoringMapper Bare(Coloring, nullptr);
  const TFloatColor None = Bare.GradientColor(0.5f);
  EXPECT_EQ(None.Red + None.Green + None.Blue + None.Alpha, 0);
}

TEST_F(ColoringMapperTest, TheGradientRoutinesReachTheMapperThroughTheRecord) {
  SetColoring(1, trLinear, 0, true);
  TGradient Gradient(nullptr);
  TGradientInterpolator Interpolator;
  Interpolator.Build(Gradient);
  TColoringMapper Inside(Coloring, &Interpolator);
  SetColoring(1, trLinear, 100, true);
  // Inside was built before the offset changed and keeps offset 0, while this one takes 100, or
  // 0.25. The differing offsets show which mapper was used.
  TColoringMapper Outside(Coloring, &Interpolator);
  TRecord Record(fpDouble, 0);
  Record.Vars->InsideMapper = static_cast<IGradientColorMapper*>(&Inside);
  Record.Vars->OutsideMapper = static_cast<IGradientColorMapper*>(&Outside);
  for (int32_t Side = 0; Side < 2; ++Side) {
    SCOPED_TRACE(Side);
    // Red carries the index in and the colour replaces it. Side 0 goes to the inside mapper at
    // 0.6, side 1 to the outside one at 0.6 + 0.25 = 0.85.
    TFloatColor Color{0.6f, 0, 0, 0};
    kx_ColorGradient(Record.Vars, &Color, Side);
    const TFloatColor Expected = Interpolator.GetColor(Side == 0 ? 0.6f : 0.85f);
    EXPECT_FLOAT_EQ(Color.Red, Expected.Red);
    EXPECT_FLOAT_EQ(Color.Green, Expected.Green);
    EXPECT_FLOAT_EQ(Color.Blue, Expected.Blue);
    EXPECT_FLOAT_EQ(Color.Alpha, Expected.Alpha);
  }
}
