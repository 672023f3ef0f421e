#pragma once
// Symmetry of a layer's image: a formula that is symmetric about the real
// axis, the imaginary axis, both, or the origin needs only part of each
// rectangle calculated; the rest is filled by mirroring calculated pixels.
//
// The owner sets the kind before every calculation, asks which parts of a
// rectangle to calculate (GetCalculationRects), calculates them, and then
// asks for the mirroring (ApplySymmetry), which copies pixels within the
// same rectangle and names the parts it filled. Only syNone, syXAxis,
// syYAxis, syXYAxis and syOrigin are handled; every other kind calculates
// the whole rectangle. The owner chooses syNone for rotated or transformed
// views and resolves the parameter-dependent kinds before.
//
// Image coordinates: columns grow to the right, rows downwards; the top row
// has the larger imaginary part. Rectangles are Left, Top, Right, Bottom with
// Right and Bottom exclusive; an empty result is all zero. The calculated and
// mirrored parts always lie inside the given rectangle.
//
// Not thread-safe: the results live in fields; the owner calls while it holds
// the layer image.

#include <cstdint>

#include "fractal/FracFormula.h"
#include "platform/rtl/Types.h"

class TLayerImage;
class TMapping;

class TFractalSymmetry : public TObject {
public:
  // Neither is owned.
  TFractalSymmetry(TLayerImage* Image, TMapping* Mapping);

  // Rect1 and Rect2: the parts of Rect that must be calculated (Rect2 empty
  // unless the origin symmetry needs a strip without a point mirror).
  void GetCalculationRects(const TRect& Rect, TRect& Rect1, TRect& Rect2);
  // Fills the rest of Rect from its calculated parts (in every pixel format
  // of the image); Mirrored1 and Mirrored2 are the parts written, for the
  // caller's update rectangles.
  void ApplySymmetry(const TRect& Rect, TRect& Mirrored1, TRect& Mirrored2);

  // The point of pixel (0, Top) has a positive imaginary part and that of
  // pixel (0, Bottom - 1) a negative one.
  bool CrossesRealAxis(const TRect& Rect);
  // The point of pixel (Left, 0) has a negative real part and that of pixel
  // (Right - 1, 0) a positive one.
  bool CrossesImaginaryAxis(const TRect& Rect);
  // The image row whose points have imaginary part 0 and the image column
  // whose points have real part 0 in a view that is not turned, worked out
  // in arbitrary precision at the digits of the magnification and rounded to
  // the nearest integer, halves away from zero (saturated to 32 bits). Like
  // PixelToPoint they take the mapping's offsets and the stretch into
  // account: H div 2 - OffsetY + Im(center) / Scale and
  // W div 2 - OffsetX - Re(center) x Stretch / Scale.
  int32_t AxisRow();
  int32_t AxisColumn();

  TSymmetry GetKind() const { return FKind; }
  void SetKind(TSymmetry Value) { FKind = Value; }
  TLayerImage* GetImage() const { return FImage; }
  TMapping* GetMapping() const { return FMapping; }

private:
  void Process(const TRect& Rect);
  void SplitXAxis(const TRect& Rect);
  void SplitYAxis(const TRect& Rect);
  void SplitXYAxis(const TRect& Rect);
  void SplitOrigin(const TRect& Rect);
  void SplitRows(const TRect& Rect, TRect& Calculated, TRect& Other, int32_t& Axis);
  void SplitColumns(const TRect& Rect, TRect& Calculated, TRect& Other, int32_t& Axis);
  void MirrorRows(const TRect& Target, int32_t Axis);
  void MirrorColumns(const TRect& Target, int32_t AxisX);
  void MirrorPoints(const TRect& Target, int32_t AxisX, int32_t AxisY);

  bool FMirrorPixels = false;
  TRect FCalcRect1;
  TRect FCalcRect2;
  TLayerImage* FImage;
  TMapping* FMapping;
  TRect FMirroredRect1;
  TRect FMirroredRect2;
  TSymmetry FKind = syNone;
};
