/*
 * Checks a blur that averages each pixel with samples along its motion vector, weighted by a
 * Gaussian and mixed in linear light. A test builds a float image one pixel larger than the frame
 * each way, sets size, blend mode and corner motions, and calls Process. The results wait in the
 * image's anti-aliasing data until CommitAntiAliasingData moves them to the pixels, so the source
 * can still be read in between. Besides single cases worked out by hand, a plain reference loop in
 * double precision is compared with the engine on random input.
 */
#include "engine/FracMotionBlur.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/FracLayerImage.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/rtl/TestSeed.h"

namespace {

// A float image of (Width + 1) x (Height + 1) pixels, all Fill, with cells.
void MakeImage(TLayerImage& Image, int32_t Width, int32_t Height, const TFloatColor& Fill) {
  Image.SetFormat(lfFloatColor);
  Image.SetSize(Width + 1, Height + 1);
  for (int32_t Y = 0; Y <= Height; ++Y)
    for (int32_t X = 0; X <= Width; ++X) Image.SetPixelColor(X, Y, Fill);
  // Process puts its results into this data and refuses an image without it. Pixels may still be
  // set afterwards, as the tests do.
  Image.NeedAntiAliasingData();
}

// Equal vectors at the corners give each pixel the same motion. The scale is reset to 1 here, so a
// test that wants another has to set it after this call.
void Uniform(TMotionBlurEngine& Engine, double VX, double VY) {
  for (int32_t C = 0; C < MotionCornerCount; ++C) Engine.SetCornerMotion(TMotionCorner(C), TMotionVector{VX, VY});
  Engine.SetMotionScale(1);
}

// The blur written plainly over the accumulator functions.
TFloatColor ReferenceSample(const TLayerImage& Image, int32_t W, int32_t H, TColorBlendMode Mode, double X, double Y,
                            bool& Inside) {
  // Positions run from pixel centre to pixel centre, so W - 1 is the last valid one. The extra
  // column and row of the image are not part of the frame.
  Inside = X >= 0 && X <= W - 1 && Y >= 0 && Y <= H - 1;
  if (!Inside) return {};
  // The cast truncates towards zero, which is rounding down only because negative positions have
  // been turned away above.
  const int32_t IX = int32_t(X), IY = int32_t(Y);
  const double FX = X - IX, FY = Y - IY;
  // On the last column FX is 0 and the neighbour would lie outside the frame. With W = 4 and X = 3
  // the limit makes NX 3 again, with weight 0.
  const int32_t NX = std::min(IX + 1, W - 1), NY = std::min(IY + 1, H - 1);
  TFloatColorSum Sum;
  InitFloatColorSum(Sum, Mode);
  AddFloatColor(Sum, Image.GetFloatPixel(IX, IY), (1 - FX) * (1 - FY));
  AddFloatColor(Sum, Image.GetFloatPixel(NX, IY), FX * (1 - FY));
  AddFloatColor(Sum, Image.GetFloatPixel(IX, NY), (1 - FX) * FY);
  AddFloatColor(Sum, Image.GetFloatPixel(NX, NY), FX * FY);
  return GetFloatColorAverage(Sum);
}

TFloatColor ReferencePixel(const TLayerImage& Image, int32_t W, int32_t H, TColorBlendMode Mode, int32_t X,
                           int32_t Y, double VX, double VY) {
  const double L = std::sqrt(VX * VX + VY * VY), Sigma = L / 2;
  // Samples reach three sigmas but at most a quarter of the smaller side: length 4 gives sigma 2
  // and N = 6. A zero vector gives N = 0, so the loop with its divisions by L and Sigma is never
  // entered.
  const int32_t N = int32_t(std::nearbyint(std::min(3 * Sigma, std::min(W, H) * 0.25)));
  TFloatColorSum Sum;
  InitFloatColorSum(Sum, Mode);
  AddFloatColor(Sum, Image.GetFloatPixel(X, Y), 1);
  for (int32_t I = 1; I <= N; ++I) {
    const double Wt = std::exp(-double(I * I) / (2 * Sigma * Sigma));
    for (int32_t Sign : {1, -1}) {
      bool Inside;
      const TFloatColor C = ReferenceSample(Image, W, H, Mode, X + Sign * I * VX / L, Y + Sign * I * VY / L, Inside);
      // A sample outside adds neither colour nor weight, so the average near an edge is taken over
      // the remaining ones and doesn't darken.
      if (Inside) AddFloatColor(Sum, C, Wt);
    }
  }
  return GetFloatColorAverage(Sum);
}

void ExpectNear(const TFloatColor& A, const TFloatColor& B, float Tolerance, const std::string& Where) {
  EXPECT_NEAR(A.Red, B.Red, Tolerance) << Where;
  EXPECT_NEAR(A.Green, B.Green, Tolerance) << Where;
  EXPECT_NEAR(A.Blue, B.Blue, Tolerance) << Where;
  EXPECT_NEAR(A.Alpha, B.Alpha, Tolerance) << Where;
}

class TProgressCount : public TObject {
public:
  int64_t Calls = 0, LastDone = 0, LastTotal = 0;
  void Progress(TObject*, int64_t Done, int64_t Total) {
    ++Calls;
    LastDone = Done;
    LastTotal = Total;
  }
};

}  // namespace

TEST(FracMotionBlurTest, ZeroVectorsKeepThePixels) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Unit(0, 1);
  for (TColorBlendMode Mode : {cbTransparent, cbOpaque}) {
    TLayerImage Image;
    MakeImage(Image, 8, 6, {});
    std::vector<TFloatColor> Before;
    for (int32_t Y = 0; Y < 7; ++Y)
      for (int32_t X = 0; X < 9; ++X) {
        // Alpha is kept at 0.1 or more: with cbTransparent a colour counts by its alpha, and a
        // pixel of alpha near 0 couldn't give its colour back.
        const TFloatColor C{Unit(Random), Unit(Random), Unit(Random), std::max(Unit(Random), 0.1f)};
        Image.SetPixelColor(X, Y, C);
        Before.push_back(C);
      }
    TMotionBlurEngine Engine;
    Engine.SetWidth(8);
    Engine.SetHeight(6);
    Engine.SetBlendMode(Mode);
    Uniform(Engine, 0, 0);
    Engine.Process(Image);
    Image.CommitAntiAliasingData();
    for (int32_t Y = 0; Y < 7; ++Y)
      for (int32_t X = 0; X < 9; ++X)
        ExpectNear(Image.GetFloatPixel(X, Y), Before[Y * 9 + X], 2e-6f, std::to_string(X) + " " + std::to_string(Y));
  }
}

TEST(FracMotionBlurTest, HorizontalLengthFourTakesSixSamplesEachSide) {
  for (int32_t Distance : {6, 7, -6, -7}) {
    TLayerImage Image;
    MakeImage(Image, 40, 40, TFloatColor{0, 0, 0, 1});
    Image.SetPixelColor(20 + Distance, 20, TFloatColor{1, 1, 1, 1});
    TMotionBlurEngine Engine;
    Engine.SetWidth(40);
    Engine.SetHeight(40);
    Engine.SetBlendMode(cbOpaque);
    Uniform(Engine, 2, 0);
    // Has to follow Uniform, which sets the scale to 1.
    Engine.SetMotionScale(2);  // (2, 0) x 2: length 4, sigma 2
    Engine.Process(Image);
    // The limit is 40 * 0.25 = 10, so here three sigmas = 6 decide: a white pixel 6 away is just
    // reached, one 7 away is not.
    EXPECT_EQ(Engine.GetMaxRadius(), 10);
    Image.CommitAntiAliasingData();
    const TFloatColor C = Image.GetFloatPixel(20, 20);
    if (std::abs(Distance) == 7) {
      EXPECT_EQ(C.Red, 0) << Distance;
    } else {
      double Weights = 1;
      // With sigma 2 the exponent is I * I / 8. The weights add up to about 5.01, the white pixel
      // has 0.0111 of them, and the gamma 1 / 2.2 turns that share into about 0.062.
      for (int32_t I = 1; I <= 6; ++I) Weights += 2 * std::exp(-I * I / 8.0);
      EXPECT_NEAR(C.Red, std::pow(std::exp(-36 / 8.0) / Weights, 1 / 2.2), 1e-5) << Distance;
    }
  }
  // The radius is limited to a quarter of the smaller side: 9 x 0.25 rounds
  // to 2, so a white pixel 3 away adds nothing.
  TLayerImage Image;
  MakeImage(Image, 40, 9, TFloatColor{0, 0, 0, 1});
  Image.SetPixelColor(23, 4, TFloatColor{1, 1, 1, 1});
  TMotionBlurEngine Engine;
  Engine.SetWidth(40);
  Engine.SetHeight(9);
  Uniform(Engine, 4, 0);
  Engine.Process(Image);
  // The limit is reported before rounding; the number of samples comes from the rounded value.
  EXPECT_EQ(Engine.GetMaxRadius(), 2.25);
  Image.CommitAntiAliasingData();
  EXPECT_EQ(Image.GetFloatPixel(20, 4).Red, 0);
  EXPECT_GT(Image.GetFloatPixel(21, 4).Red, 0);
}

TEST(FracMotionBlurTest, SamplesOutsideAreSkipped) {
  TLayerImage Image;
  const TFloatColor Grey{0.5f, 0.25f, 0.75f, 1};
  MakeImage(Image, 16, 12, Grey);
  TMotionBlurEngine Engine;
  Engine.SetWidth(16);
  Engine.SetHeight(12);
  Engine.SetBlendMode(cbOpaque);
  Uniform(Engine, 3, 1.5);
  Engine.Process(Image);
  Image.CommitAntiAliasingData();
  for (int32_t Y = 0; Y < 12; ++Y)
    for (int32_t X = 0; X < 16; ++X) ExpectNear(Image.GetFloatPixel(X, Y), Grey, 1e-5f, std::to_string(X));
}

TEST(FracMotionBlurTest, TransparentSamplesAddNoColour) {
  TLayerImage Image;
  // The surroundings are pure green but fully transparent. Any green in the result would mean that
  // colours were added without their alpha.
  MakeImage(Image, 20, 5, TFloatColor{0, 1, 0, 0});
  Image.SetPixelColor(10, 2, TFloatColor{1, 0, 0, 1});
  TMotionBlurEngine Engine;
  Engine.SetWidth(20);
  Engine.SetHeight(5);
  Engine.SetBlendMode(cbTransparent);
  Uniform(Engine, 4, 0);
  Engine.Process(Image);
  Image.CommitAntiAliasingData();
  const TFloatColor C = Image.GetFloatPixel(10, 2);
  EXPECT_NEAR(C.Red, 1, 1e-6);
  EXPECT_EQ(C.Green, 0);
  EXPECT_LT(C.Alpha, 1);
  EXPECT_GT(C.Alpha, 0);
}

TEST(FracMotionBlurTest, MatchesThePlainAccumulatorLoop) {
  const TTestSeed Seed;
  std::mt19937 Random(Seed);
  std::uniform_real_distribution<float> Unit(-0.1f, 1.1f);
  std::uniform_real_distribution<double> Motion(-6, 6);
  for (TColorBlendMode Mode : {cbTransparent, cbOpaque}) {
    const int32_t W = 23, H = 17;
    TLayerImage Image;
    MakeImage(Image, W, H, {});
    for (int32_t Y = 0; Y <= H; ++Y)
      for (int32_t X = 0; X <= W; ++X) Image.SetPixelColor(X, Y, {Unit(Random), Unit(Random), Unit(Random), Unit(Random)});
    TMotionBlurEngine Engine;
    Engine.SetWidth(W);
    Engine.SetHeight(H);
    Engine.SetBlendMode(Mode);
    TMotionVector Corners[4];
    for (int32_t C = 0; C < 4; ++C) {
      Corners[C] = {Motion(Random), Motion(Random)};
      Engine.SetCornerMotion(TMotionCorner(C), Corners[C]);
    }
    Engine.SetMotionScale(1.5);
    TProgressCount Progress;
    Engine.SetOnProgress(TMotionBlurProgressEvent(&Progress, &TProgressCount::Progress));
    Engine.Process(Image);
    // Progress is reported once for each pixel of the frame, the extra column and row not counted.
    EXPECT_EQ(Progress.Calls, W * H);
    EXPECT_EQ(Progress.LastDone, W * H);
    EXPECT_EQ(Progress.LastTotal, W * H);
    // Copies the source before the commit, while Image still returns the unblurred pixels. After
    // the commit they would be gone and the reference would blur the result again.
    TLayerImage Source;
    MakeImage(Source, W, H, {});
    for (int32_t Y = 0; Y <= H; ++Y)
      for (int32_t X = 0; X <= W; ++X) Source.SetPixelColor(X, Y, Image.GetFloatPixel(X, Y));
    Image.CommitAntiAliasingData();
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        // Divides by W and H, not by W - 1 and H - 1: the right and bottom corner vectors belong
        // to the edge just past the last pixel. The corners go clockwise from the top left, so
        // index 2 is the bottom right.
        const double U = double(X) / W, V = double(Y) / H;
        auto At = [&](double TL, double TR, double BR, double BL) {
          return ((1 - V) * ((1 - U) * TL + U * TR) + V * ((1 - U) * BL + U * BR)) * 1.5;
        };
        const double VX = At(Corners[0].X, Corners[1].X, Corners[2].X, Corners[3].X);
        const double VY = At(Corners[0].Y, Corners[1].Y, Corners[2].Y, Corners[3].Y);
        const TFloatColor Expected = ReferencePixel(Source, W, H, Mode, X, Y, VX, VY);
        // The engine adds each sample in linear light without taking it
        // through the gamma and back: equal up to single-precision rounding.
        ExpectNear(Image.GetFloatPixel(X, Y), Expected, 1e-5f,
                   std::to_string(X) + " " + std::to_string(Y) + " mode " + std::to_string(Mode));
      }
  }
}

TEST(FracMotionBlurTest, RefusesImagesThatCannotTakeTheResults) {
  TMotionBlurEngine Engine;
  Engine.SetWidth(8);
  Engine.SetHeight(8);
  TLayerImage NoCells;
  NoCells.SetFormat(lfFloatColor);
  NoCells.SetSize(9, 9);
  EXPECT_THROW(Engine.Process(NoCells), EInvalidOperation);
  TLayerImage Small;
  // This makes 9 x 8 pixels, one row short: a frame of 8 x 8 needs 9 x 9.
  MakeImage(Small, 8, 7, {});
  EXPECT_THROW(Engine.Process(Small), EInvalidOperation);
  TLayerImage Enough;
  MakeImage(Enough, 8, 8, {});
  EXPECT_NO_THROW(Engine.Process(Enough));
}

TEST(FracMotionBlurTest, SampleBilinear) {
  TLayerImage Image;
  MakeImage(Image, 4, 3, TFloatColor{0, 0, 0, 1});
  Image.SetPixelColor(1, 1, TFloatColor{1, 0.5f, 0, 1});
  Image.SetPixelColor(4, 3, TFloatColor{1, 1, 1, 1});  // beyond the frame
  TMotionBlurEngine Engine;
  Engine.SetWidth(4);
  Engine.SetHeight(3);
  Engine.SetBlendMode(cbOpaque);
  // The sampler reads the image given to Process, so this call comes first; no commit is needed.
  Engine.Process(Image);
  TFloatColor C;
  ASSERT_TRUE(Engine.SampleBilinear(1, 1, C));
  EXPECT_NEAR(C.Red, 1, 1e-6);
  EXPECT_NEAR(C.Green, 0.5, 1e-6);
  ASSERT_TRUE(Engine.SampleBilinear(0.5, 1, C));
  // Half white and half black is 0.5 in linear light, about 0.73 after the gamma; mixing the
  // stored values would give 0.5.
  EXPECT_NEAR(C.Red, std::pow(0.5, 1 / 2.2), 1e-6) << "halfway in linear light";
  // The last column and row take their own pixel again.
  ASSERT_TRUE(Engine.SampleBilinear(3, 2, C));
  EXPECT_EQ(C.Red, 0);
  EXPECT_FALSE(Engine.SampleBilinear(3.0001, 1, C));
  EXPECT_FALSE(Engine.SampleBilinear(-0.0001, 1, C));
  EXPECT_FALSE(Engine.SampleBilinear(1, 2.5, C));
  // Comparisons with NaN are false, so the range has to be tested as being inside; a test for
  // being outside would let NaN through to the conversion to an integer.
  EXPECT_FALSE(Engine.SampleBilinear(std::nan(""), 1, C));
}
