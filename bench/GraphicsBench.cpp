// The bitmap canvas beside cairo on the same kind of surface, in the same
// run: a fill of a 1920 x 1080 bitmap beside cairo_paint, a 10-pixel line on
// 1920 x 1080 beside the same line on 64 x 36 (a call costs what it draws,
// not the bitmap's size), and Draw of a 1920 x 1080 bitmap beside a cairo
// blit of one image surface onto another; Draw onto a canvas in cairo's own
// order (a window's) beside the same blit.

#include <benchmark/benchmark.h>
#include <cairo.h>

#include "platform/graphics/Graphics.h"

namespace {

constexpr int32_t FullWidth = 1920, FullHeight = 1080;

// A bitmap of the size, filled through its canvas.
void GraphicsBenchBitmap(TBitmap& Bitmap, int32_t Width, int32_t Height, TColor Color) {
  Bitmap.SetPixelFormat(pf32bit);
  Bitmap.SetSize(Width, Height);
  Bitmap.GetCanvas().FillRect(Rect(0, 0, Width, Height), Color);
}

void BM_BitmapCanvasFill(benchmark::State& State) {
  TBitmap Bitmap;
  GraphicsBenchBitmap(Bitmap, FullWidth, FullHeight, clWhite);
  TCanvas& Canvas = Bitmap.GetCanvas();
  int I = 0;
  for (auto _ : State) {
    Canvas.GetBrush().SetColor(++I % 2 == 0 ? clRed : clBlue);
    Canvas.FillRect(Rect(0, 0, FullWidth, FullHeight));
  }
  benchmark::DoNotOptimize(Bitmap.GetScanLine(0)[0]);
}
BENCHMARK(BM_BitmapCanvasFill)->Unit(benchmark::kMicrosecond);

// The reference: cairo_paint of a colour over a surface of the same size.
void BM_CairoPaint(benchmark::State& State) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FullWidth, FullHeight);
  cairo_t* Cr = cairo_create(Surface);
  int I = 0;
  for (auto _ : State) {
    if (++I % 2 == 0) cairo_set_source_rgb(Cr, 1, 0, 0);
    else cairo_set_source_rgb(Cr, 0, 0, 1);
    cairo_paint(Cr);
  }
  cairo_surface_flush(Surface);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(Surface)[0]);
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
}
BENCHMARK(BM_CairoPaint)->Unit(benchmark::kMicrosecond);

// A 10-pixel diagonal line on a bitmap of Width x Height (the arguments).
void BM_BitmapCanvasLine(benchmark::State& State) {
  const auto Width = static_cast<int32_t>(State.range(0)), Height = static_cast<int32_t>(State.range(1));
  TBitmap Bitmap;
  GraphicsBenchBitmap(Bitmap, Width, Height, clWhite);
  TCanvas& Canvas = Bitmap.GetCanvas();
  Canvas.GetPen().SetColor(clBlack);
  for (auto _ : State) {
    Canvas.MoveTo(20, 10);
    Canvas.LineTo(28, 16);
  }
  benchmark::DoNotOptimize(Bitmap.GetScanLine(10)[20]);
}
BENCHMARK(BM_BitmapCanvasLine)->Args({64, 36})->Args({FullWidth, FullHeight})->Unit(benchmark::kMicrosecond);

void BM_BitmapCanvasDraw(benchmark::State& State) {
  TBitmap Source, Target;
  GraphicsBenchBitmap(Source, FullWidth, FullHeight, clRed);
  GraphicsBenchBitmap(Target, FullWidth, FullHeight, clWhite);
  TCanvas& Canvas = Target.GetCanvas();
  for (auto _ : State) Canvas.Draw(0, 0, Source);
  benchmark::DoNotOptimize(Target.GetScanLine(0)[0]);
}
BENCHMARK(BM_BitmapCanvasDraw)->Unit(benchmark::kMicrosecond);

// The bitmap onto a canvas in cairo's own order, as a window's paint.
void BM_BitmapDrawOntoCairoCanvas(benchmark::State& State) {
  TBitmap Source;
  GraphicsBenchBitmap(Source, FullWidth, FullHeight, clRed);
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FullWidth, FullHeight);
  cairo_t* Cr = cairo_create(Surface);
  {
    TCairoCanvas Canvas(Cr);
    for (auto _ : State) Canvas.Draw(0, 0, Source);
  }
  cairo_surface_flush(Surface);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(Surface)[0]);
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
}
BENCHMARK(BM_BitmapDrawOntoCairoCanvas)->Unit(benchmark::kMicrosecond);

// The reference: one image surface painted onto another of the same size.
void BM_CairoBlit(benchmark::State& State) {
  cairo_surface_t* Source = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FullWidth, FullHeight);
  cairo_surface_t* Target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, FullWidth, FullHeight);
  // Painted first: cairo skips copying a surface it knows to be clear.
  cairo_t* Fill = cairo_create(Source);
  cairo_set_source_rgb(Fill, 1, 0, 0);
  cairo_paint(Fill);
  cairo_destroy(Fill);
  cairo_t* Cr = cairo_create(Target);
  cairo_set_operator(Cr, CAIRO_OPERATOR_SOURCE);
  for (auto _ : State) {
    cairo_set_source_surface(Cr, Source, 0, 0);
    cairo_paint(Cr);
  }
  cairo_surface_flush(Target);
  benchmark::DoNotOptimize(cairo_image_surface_get_data(Target)[0]);
  cairo_destroy(Cr);
  cairo_surface_destroy(Target);
  cairo_surface_destroy(Source);
}
BENCHMARK(BM_CairoBlit)->Unit(benchmark::kMicrosecond);

}  // namespace
