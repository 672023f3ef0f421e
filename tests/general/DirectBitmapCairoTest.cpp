#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>

#include "general/GenBitmap.h"
#include "general/GenClassesBitmaps.h"

namespace {

uint32_t DirectCairoPixel(cairo_surface_t* Surface, int X, int Y) {
  cairo_surface_flush(Surface);
  const uint8_t* Data = cairo_image_surface_get_data(Surface);
  return reinterpret_cast<const uint32_t*>(Data + Y * cairo_image_surface_get_stride(Surface))[X];
}

}  // namespace

// The display path: words written as TAlphaColor (alpha 0, as the engine
// writes them) show in their colours on a paint event's cairo canvas, the
// alpha byte ignored; a scale-2 canvas halves the backing bitmap.
TEST(DirectBitmapCairoTest, TAlphaColorWordsShowInTheirColoursOnACairoCanvas) {
  TDirectBitmap Bitmap;
  Bitmap.SetSize(2, 2);
  const TAlphaColor Row[2] = {0x000000FFu, 0x00FF0000u};  // red, blue
  Bitmap.WritePixels(0, 0, 2, Row);
  Bitmap.WritePixels(0, 1, 2, Row);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 2);
  cairo_t* Cr = cairo_create(Surface);
  {
    TCairoCanvas Canvas(Cr);
    Bitmap.Draw(Canvas);
  }
  EXPECT_EQ(DirectCairoPixel(Surface, 0, 0), 0xFFFF0000u);  // cairo: red in bits 16-23
  EXPECT_EQ(DirectCairoPixel(Surface, 1, 1), 0xFF0000FFu);
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);

  TBackingBitmap Backing;
  Backing.SetSize(4, 4);
  for (int32_t Y = 0; Y < 4; ++Y)
    for (int32_t X = 0; X < 4; ++X) Backing.GetScanLine(Y)[X] = 0x0000FF00u;  // green
  Backing.Changed();
  cairo_surface_t* Retina = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
  cairo_surface_set_device_scale(Retina, 2, 2);
  cairo_t* RetinaCr = cairo_create(Retina);
  {
    TCairoCanvas Canvas(RetinaCr, 2);
    Canvas.Draw(0, 0, Backing);
  }
  EXPECT_EQ(DirectCairoPixel(Retina, 3, 3), 0xFF00FF00u);  // 2 x 2 points cover all 4 x 4 pixels
  cairo_destroy(RetinaCr);
  cairo_surface_destroy(Retina);
}
