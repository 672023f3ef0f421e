/*
 * Draws bitmaps pixel for pixel on canvases of backing scale 2 and fills thumbnails by sampling a
 * source that a descendant supplies. UpdatePreview asks for the source size, averages the samples
 * around each pixel and blends a checkerboard under what is not opaque, then reports the change.
 */
#include "general/GenClassesBitmaps.h"

#include <cmath>

void TBackingBitmap::Draw(TCanvas& Canvas, const TRect& Rect) {
  TRect Target = Rect;
  // Only a rectangle of exactly the bitmap's size is halved, 200 x 100 to 100 x 50; a rectangle of
  // another size is kept.
  if (Canvas.GetBackingScaleFactor() == 2 && Rect.Width() == GetWidth() && Rect.Height() == GetHeight()) {
    Target.Right = Target.Left + GetWidth() / 2;
    Target.Bottom = Target.Top + GetHeight() / 2;
  }
  TBitmap::Draw(Canvas, Target);
}

TPreviewBitmap::TPreviewBitmap() { SetPixelFormat(pf32bit); }

void TPreviewBitmap::UpdatePreview() {
  const int32_t W = GetWidth(), H = GetHeight();
  if (W == 0 || H == 0) return;
  int32_t SW = 0, SH = 0;
  GetSourceSize(SW, SH);
  // A step is a third of a thumbnail pixel: 300 source columns on 100 pixels give 1, so pixel 0
  // samples columns -1, 0 and 1, and -1 is skipped.
  const double DX = double(SW) / (3.0 * W);
  const double DY = double(SH) / (3.0 * H);
  // std::nearbyint rounds halves to even in the default rounding mode.
  auto Nearest = [](double Position) { return static_cast<int64_t>(std::nearbyint(Position)); };
  double RowPosition = -DY;
  for (int32_t Y = 0; Y < H; ++Y) {
    int64_t Rows[3];
    for (int64_t& Row : Rows) {
      Row = Nearest(RowPosition);
      RowPosition += DY;
    }
    uint32_t* Line = GetScanLine(Y);
    double ColumnPosition = -DX;
    for (int32_t X = 0; X < W; ++X) {
      TColorSum Sum;
      InitColorSum(Sum, cbTransparent);
      for (int I = 0; I < 3; ++I) {
        const int64_t Column = Nearest(ColumnPosition);
        ColumnPosition += DX;
        if (Column < 0 || Column >= SW) continue;
        for (int64_t Row : Rows)
          if (Row >= 0 && Row < SH)
            AddColor(Sum, GetSourcePixel(static_cast<int32_t>(Column), static_cast<int32_t>(Row)), 255);
      }
      TAlphaColor Pixel = GetColorAverage(Sum);
      if (GetAlphaValue(Pixel) < 255) {
        const uint8_t Gray = (((Y & 4) + X) & 4) == 0 ? 255 : 192;
        Pixel = BlendAlphaColor(Pixel, uint32_t(Gray) * 0x010101u);
      }
      Line[X] = Pixel;
    }
  }
  Changed();
}
