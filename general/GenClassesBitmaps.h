#pragma once
// Bitmaps whose pixels are backing-store (device) pixels, and thumbnails that
// compute themselves from a source image.

#include <cstdint>

#include "general/GenColor.h"
#include "platform/graphics/Graphics.h"

// A bitmap drawn at its own pixel size on a canvas of backing scale 2 fills
// half the rectangle in each direction: one bitmap pixel per device pixel.
class TBackingBitmap : public TBitmap {
public:
  void Draw(TCanvas& Canvas, const TRect& Rect) override;
};

// A thumbnail of a source image: each pixel averages 3 x 3 samples of the
// source in linear light, and transparency shows over a checkerboard of 4 x 4
// squares, white and light gray.
class TPreviewBitmap : public TBackingBitmap {
public:
  // An empty 32-bit bitmap.
  TPreviewBitmap();

  // Recomputes every pixel from the source at the bitmap's current size and
  // announces the change.
  void UpdatePreview();

protected:
  // Called only with X inside 0 .. width - 1 and Y inside 0 .. height - 1 of
  // the source size.
  virtual TAlphaColor GetSourcePixel(int32_t X, int32_t Y) = 0;
  virtual void GetSourceSize(int32_t& Width, int32_t& Height) = 0;
};
