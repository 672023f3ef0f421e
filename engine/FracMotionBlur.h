#pragma once
// Motion blur of a float layer image: the motion of the frame is given as four
// vectors at its corners and interpolated bilinearly for every pixel; each
// pixel becomes a Gaussian-weighted average of samples along its motion
// vector, in both directions, averaged in linear light by the colour
// accumulators (channels limited to 0..1 and raised to 2.2 on the way in,
// 1/2.2 on the way out; with cbTransparent weighted by alpha).

#include <cstdint>
#include <memory>

#include "general/GenColor.h"
#include "platform/rtl/Types.h"

class TLayerImage;

struct TMotionVector {
  double X;
  double Y;
};

enum TMotionCorner : uint8_t { mcTopLeft, mcTopRight, mcBottomRight, mcBottomLeft };
constexpr int32_t MotionCornerCount = mcBottomLeft + 1;

// (Sender, pixels done, Width x Height).
using TMotionBlurProgressEvent = TMethod<void(TObject*, int64_t, int64_t)>;

class TMotionBlurEngine : public TObject {
public:
  TMotionBlurEngine();
  ~TMotionBlurEngine() override;

  // Blurs Width x Height pixels of Image into its anti-aliasing cells (the
  // pixels being read stay untouched); the caller provides the cells before
  // (NeedAntiAliasingData) and commits them afterwards. OnProgress, when
  // assigned, follows every pixel. An image without cells, or with fewer than
  // Width + 1 columns or Height + 1 rows, cannot take the results: it raises
  // EInvalidOperation and nothing is written.
  void Process(TLayerImage& Image);
  // The blurred colour of pixel (X, Y) moving by (VX, VY) pixels; while
  // Process runs (it reads the linear copy of the image that Process makes).
  TFloatColor BlurPixel(int32_t X, int32_t Y, double VX, double VY);
  // The bilinear sample at (X, Y) of the image of the last Process, averaged
  // by an accumulator; false when it lies outside 0..Width - 1, 0..Height - 1.
  bool SampleBilinear(double X, double Y, TFloatColor& Colour);

  TColorBlendMode GetBlendMode() const { return FBlendMode; }
  void SetBlendMode(TColorBlendMode Value) { FBlendMode = Value; }
  int32_t GetHeight() const { return FHeight; }
  void SetHeight(int32_t Value) { FHeight = Value; }
  int32_t GetWidth() const { return FWidth; }
  void SetWidth(int32_t Value) { FWidth = Value; }
  TLayerImage* GetImage() const { return FImage; }
  // A quarter of the smaller of Width and Height, set by Process.
  double GetMaxRadius() const { return FMaxRadius; }
  void SetMaxRadius(double Value) { FMaxRadius = Value; }
  double GetMotionScale() const { return FMotionScale; }
  void SetMotionScale(double Value) { FMotionScale = Value; }
  const TMotionVector& GetCornerMotion(TMotionCorner Corner) const { return FCornerMotion[Corner]; }
  void SetCornerMotion(TMotionCorner Corner, const TMotionVector& Value) { FCornerMotion[Corner] = Value; }
  const TMotionBlurProgressEvent& GetOnProgress() const { return FOnProgress; }
  void SetOnProgress(const TMotionBlurProgressEvent& Value) { FOnProgress = Value; }

private:
  struct TLinearPixel;
  struct TLinearSum;

  void AddPixel(TFloatColorSum& Sum, int32_t X, int32_t Y, double Weight);
  // The bilinear sample at (X, Y) added to Sum with Weight, in linear light;
  // false (nothing added) outside the frame.
  bool AddLinearSample(TLinearSum& Sum, double X, double Y, double Weight) const;

  TColorBlendMode FBlendMode = cbTransparent;
  int32_t FHeight = 0;
  TLayerImage* FImage = nullptr;
  double FMaxRadius = 0;
  double FMotionScale = 0;
  TMotionVector FCornerMotion[MotionCornerCount] = {};
  TMotionBlurProgressEvent FOnProgress;
  int32_t FWidth = 0;
  // The Width x Height pixels in linear light, made by Process.
  std::unique_ptr<TLinearPixel[]> FLinear;
};
