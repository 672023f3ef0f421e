/*
 * Paints on small bitmaps and on cairo image surfaces and compares the resulting pixels word by
 * word. A bitmap's pixel word holds red in its low byte and blue in bits 16-23, while a cairo
 * ARGB32 word holds them the other way round, so many of the tests come down to where red and blue
 * end up. Test pixels are written straight through the scan lines and then announced with Changed
 * before a canvas uses them; the results are read back the same way, or from the surface's data
 * after a flush. Tests on text compare measurements with each other instead of fixed numbers,
 * because these depend on the fonts at hand. The system colour source is global, so the test that
 * replaces it puts the earlier one back.
 */
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/Graphics.h"

namespace {

// White and black read the same when red and blue are exchanged, so they serve as background and
// ink but cannot show a mistake in channel order; tests of the order need red or blue pixels.
constexpr uint32_t CanvasWhite = 0xFFFFFFFFu;
constexpr uint32_t CanvasBlack = 0xFF000000u;

// A bitmap of Width x Height filled with Word through its scan lines.
void CanvasFill(TBitmap& Bitmap, int32_t Width, int32_t Height, uint32_t Word) {
  Bitmap.SetSize(Width, Height);
  for (int32_t Y = 0; Y < Height; ++Y)
    for (int32_t X = 0; X < Width; ++X) Bitmap.GetScanLine(Y)[X] = Word;
  // Writing through the scan lines goes past the canvas, which would announce its own drawing, so
  // the change is announced here once all rows are filled.
  Bitmap.Changed();
}

std::vector<uint32_t> CanvasPixels(TBitmap& Bitmap) {
  // Rows follow each other from the top without padding, so pixel (X, Y) lies at Y * Width + X: in
  // a bitmap 9 wide, (2, 1) is element 11.
  std::vector<uint32_t> Result;
  for (int32_t Y = 0; Y < Bitmap.GetHeight(); ++Y)
    Result.insert(Result.end(), Bitmap.GetScanLine(Y), Bitmap.GetScanLine(Y) + Bitmap.GetWidth());
  return Result;
}

// Counts pixels of the rectangle that are not white.
int CanvasInk(TBitmap& Bitmap, const TRect& R) {
  // Right and bottom are exclusive and nothing is clipped, so the rectangle must lie inside the
  // bitmap. The alpha byte is masked away: a white pixel counts as blank whatever its alpha.
  int Count = 0;
  for (int32_t Y = R.Top; Y < R.Bottom; ++Y)
    for (int32_t X = R.Left; X < R.Right; ++X) Count += (Bitmap.GetScanLine(Y)[X] & 0xFFFFFF) != 0xFFFFFF;
  return Count;
}

}  // namespace

TEST(CanvasTest, RedThroughTheCanvasIsATAlphaColorWord) {
  TBitmap Bitmap;
  Bitmap.SetPixelFormat(pf32bit);
  Bitmap.SetSize(3, 2);
  Bitmap.GetCanvas().GetBrush().SetColor(clRed);
  Bitmap.GetCanvas().FillRect(Rect(0, 0, 3, 2));
  for (uint32_t P : CanvasPixels(Bitmap)) EXPECT_EQ(P, 0xFF0000FFu);
  // Drawing into a bitmap announces the change, so its image shows it.
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0xFF0000FFu);
}

TEST(CanvasTest, AlphaColorWordDrawsAsThatColourOnACairoSurface) {
  TBitmap Source;
  Source.SetSize(2, 1);
  Source.GetScanLine(0)[0] = 0xFF0000FFu;  // red
  Source.GetScanLine(0)[1] = 0xFFFF0000u;  // blue
  Source.Changed();
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  cairo_t* Cr = cairo_create(Surface);
  {
    // The block ends the canvas before the context it draws through is destroyed.
    TCairoCanvas Canvas(Cr);
    Canvas.Draw(0, 0, Source);
  }
  cairo_destroy(Cr);
  // Cairo may hold drawing back, so the surface is flushed before its memory is read directly.
  cairo_surface_flush(Surface);
  const auto* Data = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(Surface));
  EXPECT_EQ(Data[0], 0xFFFF0000u);  // cairo: red in bits 16-23
  EXPECT_EQ(Data[1], 0xFF0000FFu);
  cairo_surface_destroy(Surface);
}

TEST(CanvasTest, AlphaIsIgnoredUnlessDefinedAndTransparentColourIsSkipped) {
  TBitmap Source;
  Source.SetSize(2, 1);
  Source.GetScanLine(0)[0] = 0x000000FFu;  // red, alpha 0
  Source.GetScanLine(0)[1] = 0xFF00FF00u;  // green
  Source.Changed();
  TBitmap Target;
  CanvasFill(Target, 2, 1, CanvasWhite);
  Target.GetCanvas().Draw(0, 0, Source);
  // Without defined alpha the words replace the target's as they are: the red pixel arrives
  // although its alpha is 0, and its alpha byte arrives as 0 too.
  EXPECT_EQ(CanvasPixels(Target), (std::vector<uint32_t>{0x000000FFu, 0xFF00FF00u}));

  CanvasFill(Target, 2, 1, CanvasWhite);
  Source.SetAlphaFormat(TBitmap::afDefined);
  Target.GetCanvas().Draw(0, 0, Source);
  // With defined alpha the same red pixel is fully transparent, so the white below it stays.
  EXPECT_EQ(CanvasPixels(Target), (std::vector<uint32_t>{CanvasWhite, 0xFF00FF00u}));

  CanvasFill(Target, 2, 1, CanvasWhite);
  Source.SetAlphaFormat(TBitmap::afIgnored);
  Source.SetTransparentColor(clLime);
  Source.SetTransparent(true);
  Target.GetCanvas().Draw(0, 0, Source);
  // With a transparent colour the lime pixel is left out. The red one is drawn opaque, so its
  // alpha byte becomes 0xFF here, unlike in the plain copy above, which kept 0.
  EXPECT_EQ(CanvasPixels(Target), (std::vector<uint32_t>{0xFF0000FFu, CanvasWhite}));
}

// The system colours a source was asked for, in order.
std::vector<TColor> CanvasAskedColours;

TColor CanvasRecordingColourSource(TColor Color) {
  CanvasAskedColours.push_back(Color);
  // Spreads the low byte over the three channels, so the answer tells which colour was asked for,
  // and sets a top byte that the caller has to clear: a low byte of 0x0D gives 0xAB0D0D0D, which
  // ColorToRGB turns into 0x0D0D0D.
  return 0xAB000000u | (Color & 0xFF) * 0x010101u;
}

TEST(CanvasTest, SystemColoursComeFromTheInstalledSourceAndAreBlackWithoutOne) {
  // The source is shared by the whole process. Removing it first gives a known start, and the
  // saved one must go back at the end or later tests would draw with the recording source.
  const TSystemColorSource Saved = SetSystemColorSource(nullptr);
  EXPECT_EQ(ColorToRGB(clBtnFace), clBlack);
  // A set top bit alone does not make a system colour: this value just loses its top byte, both
  // here without a source and below with one.
  EXPECT_EQ(ColorToRGB(0x80123456u), 0x123456u);

  CanvasAskedColours.clear();
  EXPECT_EQ(SetSystemColorSource(&CanvasRecordingColourSource), nullptr);
  // The source hears the whole value; its top byte is cleared, and plain
  // colours never ask it.
  EXPECT_EQ(ColorToRGB(clBtnFace), 0x0F0F0Fu);
  EXPECT_EQ(ColorToRGB(clHighlight), 0x0D0D0Du);
  EXPECT_EQ(ColorToRGB(0x80123456u), 0x123456u);
  EXPECT_EQ(CanvasAskedColours, (std::vector<TColor>{clBtnFace, clHighlight}));
  // Drawing resolves them the same way.
  TBitmap B;
  CanvasFill(B, 1, 1, CanvasWhite);
  // The fill asks the source as well and would add to the recorded list, so it comes after the
  // comparison of that list.
  B.GetCanvas().FillRect(Rect(0, 0, 1, 1), clWindowText);
  EXPECT_EQ(B.GetScanLine(0)[0], 0xFF080808u);

  EXPECT_EQ(SetSystemColorSource(Saved), &CanvasRecordingColourSource);
}

TEST(CanvasTest, DottedPenAlternatesAndLinesStopBeforeTheirEnd) {
  TBitmap B;
  CanvasFill(B, 10, 3, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetPen().SetStyle(psDot);
  C.MoveTo(0, 1);
  C.LineTo(8, 1);
  // The dots fall on 0, 2, 4 and 6. Pixel 8 would be next, but the end point is not drawn; the pen
  // still moves there, so a following LineTo would begin on it.
  for (int32_t X = 0; X < 10; ++X)
    EXPECT_EQ(B.GetScanLine(1)[X], X < 8 && X % 2 == 0 ? CanvasBlack : CanvasWhite) << X;
  EXPECT_EQ(CanvasInk(B, Rect(0, 0, 10, 1)) + CanvasInk(B, Rect(0, 2, 10, 3)), 0);
  EXPECT_EQ(C.GetPenPos(), Point(8, 1));
}

TEST(CanvasTest, PatternBrushStartsAtTheBrushOrigin) {
  TBitmap Pattern;
  Pattern.SetSize(2, 1);
  Pattern.GetScanLine(0)[0] = 0xFF0000FFu;
  Pattern.GetScanLine(0)[1] = 0xFFFF0000u;
  Pattern.Changed();
  TBitmap B;
  CanvasFill(B, 4, 1, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetBrush().SetBitmap(&Pattern);
  // The pattern's column is (X - 1) modulo 2: pixel 0 takes column 1, blue, and pixel 1 takes
  // column 0, red. An origin that was ignored would start with red.
  C.SetBrushOrigin(Point(1, 0));
  C.FillRect(Rect(0, 0, 4, 1));
  EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u, 0xFF0000FFu}));
  // The dot brush: a checkerboard of its two colours.
  C.GetBrush().SetDotPattern(clBlack, clWhite);
  C.SetBrushOrigin(Point(0, 0));
  C.FillRect(Rect(0, 0, 4, 1));
  EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{CanvasBlack, CanvasWhite, CanvasBlack, CanvasWhite}));
}

TEST(CanvasTest, ClippingAndSavedStates) {
  TBitmap B;
  CanvasFill(B, 6, 6, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetBrush().SetColor(clBlack);
  C.SaveState();
  C.IntersectClipRect(Rect(1, 1, 5, 5));
  // Clips intersect, they do not replace each other: (1, 1, 5, 5) and (2, 0, 6, 3) leave (2, 1, 5,
  // 3), which is 3 x 2 pixels, the 6 counted below.
  C.IntersectClipRect(Rect(2, 0, 6, 3));
  C.GetBrush().SetColor(clRed);
  C.FillRect(Rect(0, 0, 6, 6));
  EXPECT_EQ(CanvasInk(B, Rect(0, 0, 6, 6)), 6);
  EXPECT_EQ(B.GetScanLine(1)[2], 0xFF0000FFu);
  EXPECT_EQ(B.GetScanLine(3)[2], CanvasWhite);
  C.RestoreState();
  TRect Clip;
  // False means that no clip is set: the state was saved before the first one. The brush colour
  // belongs to the saved state too, so black returns although red was set in between.
  EXPECT_FALSE(C.GetClipRect(Clip));
  EXPECT_EQ(C.GetBrush().GetColor(), clBlack);
  C.FillRect(Rect(0, 5, 6, 6));
  EXPECT_EQ(B.GetScanLine(5)[0], CanvasBlack);
}

TEST(CanvasTest, FocusRectAndXorFrameDrawnTwiceRestoreThePixels) {
  TBitmap B;
  B.SetSize(9, 7);
  // Gives each pixel its own colour, since X * 20 + Y * 7 takes no value twice in 9 x 7 pixels.
  // Over a plain background, drawing that merely painted the background back would pass as
  // restoring it.
  for (int32_t Y = 0; Y < 7; ++Y)
    for (int32_t X = 0; X < 9; ++X) B.GetScanLine(Y)[X] = 0xFF000000u | uint32_t(X * 20 + Y * 7) * 0x010203u % 0xFFFFFF;
  B.Changed();
  const std::vector<uint32_t> Before = CanvasPixels(B);
  TCanvas& C = B.GetCanvas();
  C.DrawFocusRect(Rect(1, 1, 8, 6));
  const std::vector<uint32_t> Once = CanvasPixels(B);
  EXPECT_NE(Once, Before);
  // Every other frame pixel inverted, the inside untouched.
  EXPECT_EQ(Once[1 * 9 + 1], Before[1 * 9 + 1] ^ 0xFFFFFF);
  EXPECT_EQ(Once[1 * 9 + 2], Before[1 * 9 + 2]);
  EXPECT_EQ(Once[3 * 9 + 4], Before[3 * 9 + 4]);
  C.DrawFocusRect(Rect(1, 1, 8, 6));
  EXPECT_EQ(CanvasPixels(B), Before);

  C.GetPen().SetColor(clWhite);
  C.GetPen().SetMode(pmXor);
  C.GetBrush().SetStyle(bsClear);
  // Exclusive-or with a white pen inverts the colour channels and leaves alpha alone. The clear
  // brush keeps the inside untouched, and since right and bottom are exclusive the frame's last
  // pixel is (7, 5).
  C.Rectangle(Rect(1, 1, 8, 6));
  const std::vector<uint32_t> Framed = CanvasPixels(B);
  EXPECT_EQ(Framed[1 * 9 + 2], Before[1 * 9 + 2] ^ 0xFFFFFF);
  EXPECT_EQ(Framed[5 * 9 + 7], Before[5 * 9 + 7] ^ 0xFFFFFF);
  EXPECT_EQ(Framed[3 * 9 + 4], Before[3 * 9 + 4]);
  // The two closed polylines cancel each other, even where a corner is touched more than once in
  // one pass. That leaves the frame from above, which the last Rectangle takes away.
  C.Polyline({Point(1, 1), Point(7, 1), Point(7, 5), Point(1, 5), Point(1, 1)});
  C.Polyline({Point(1, 1), Point(7, 1), Point(7, 5), Point(1, 5), Point(1, 1)});
  C.Rectangle(Rect(1, 1, 8, 6));
  EXPECT_EQ(CanvasPixels(B), Before);
}

TEST(CanvasTest, TextExtentsAreStableAndFollowTheFont) {
  TBitmap B;
  CanvasFill(B, 200, 60, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetFont().SetName("DejaVu Sans");
  C.GetFont().SetSize(14);
  const TSize A = C.TextExtent("Korvex");
  EXPECT_GT(A.cx, 0);
  EXPECT_GT(A.cy, 0);
  EXPECT_EQ(C.TextExtent("Korvex"), A);
  EXPECT_GT(C.TextWidth("Korvexalinth"), A.cx);
  C.GetFont().SetSize(28);
  EXPECT_GT(C.TextHeight("Korvex"), A.cy);
  // Going back to the first size must give the first extents again, so a measurement kept from
  // size 28 would show here.
  C.GetFont().SetSize(14);
  EXPECT_EQ(C.TextExtent("Korvex"), A);

  C.GetBrush().SetStyle(bsClear);
  C.TextOut(2, 2, "Korvex");
  EXPECT_GT(CanvasInk(B, Rect(2, 2, 2 + A.cx, 2 + A.cy)), 10);
  // One column right of the measured width is left out for soft glyph edges; beyond it nothing may
  // be drawn.
  EXPECT_EQ(CanvasInk(B, Rect(2 + A.cx + 1, 0, 200, 60)), 0);
  EXPECT_EQ(C.GetPenPos(), Point(2 + A.cx, 2));

  TRect Calc = Rect(10, 10, 10, 10);
  // With DT_CALCRECT the rectangle is an output: its left top corner stays and its right and
  // bottom are set from the text, so it can start empty. The return value is the text's height.
  EXPECT_EQ(C.TextRect(Calc, "Korvex", DT_CALCRECT | DT_SINGLELINE), A.cy);
  EXPECT_EQ(Calc, Rect(10, 10, 10 + A.cx, 10 + A.cy));
  // "&&" shows one ampersand, "&K" only K.
  EXPECT_EQ(C.TextRect(Calc, "&Korvex", DT_CALCRECT), A.cy);
  // The single ampersand only marks the next letter and adds no width.
  EXPECT_EQ(Calc.Width(), A.cx);

  CanvasFill(B, 200, 60, CanvasWhite);
  TRect Box = Rect(0, 0, 200, 30);
  C.TextRect(Box, "Korvex", DT_RIGHT | DT_SINGLELINE);
  EXPECT_EQ(CanvasInk(B, Rect(0, 0, 200 - A.cx - 1, 60)), 0);
  EXPECT_GT(CanvasInk(B, Rect(200 - A.cx, 0, 200, 30)), 10);
  // Clipped to the rectangle.
  CanvasFill(B, 200, 60, CanvasWhite);
  C.TextRect(Rect(0, 0, 5, 60), 0, 0, "Korvex");
  EXPECT_EQ(CanvasInk(B, Rect(5, 0, 200, 60)), 0);
}

TEST(CanvasTest, DrawTextFlagsPlaceWrapAndShortenTheText) {
  TBitmap B;
  CanvasFill(B, 200, 60, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetFont().SetName("DejaVu Sans");
  C.GetFont().SetSize(14);
  C.GetBrush().SetStyle(bsClear);
  const TSize A = C.TextExtent("Korvex");
  // Placement: the same pixels as TextOut at the corner the flags compute.
  struct TPlace {
    uint32_t Flags;
    int32_t X, Y;
  };
  const TPlace Places[] = {
      {DT_CENTER | DT_VCENTER | DT_SINGLELINE, (200 - A.cx) / 2, (60 - A.cy) / 2},
      {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 200 - A.cx, 60 - A.cy},
      {DT_LEFT | DT_TOP, 0, 0},
  };
  // TextOut serves as the reference, so the whole bitmaps can be compared whatever the font's size
  // is. With a text 70 wide, centring in 200 means X = 65. TextRect returns the height of the
  // text, not that of the box.
  for (const TPlace& P : Places) {
    CanvasFill(B, 200, 60, CanvasWhite);
    TRect Box = Rect(0, 0, 200, 60);
    EXPECT_EQ(C.TextRect(Box, "Korvex", P.Flags), A.cy) << P.Flags;
    const std::vector<uint32_t> Placed = CanvasPixels(B);
    CanvasFill(B, 200, 60, CanvasWhite);
    C.TextOut(P.X, P.Y, "Korvex");
    EXPECT_EQ(Placed, CanvasPixels(B)) << P.Flags;
  }
  // Measuring: line breaks, word wrapping, the ellipsis and prefix marks.
  const std::string Long = "Korvexalinth renders fractals";
  // Measures with a rectangle of zero height, so the height it returns comes from the text alone,
  // and checks that the returned height and the changed rectangle agree. It uses the canvas's
  // current font.
  auto Calc = [&](const std::string& Text, int32_t Width, uint32_t Flags) {
    TRect R = Rect(0, 0, Width, 0);
    const int32_t Height = C.TextRect(R, Text, Flags | DT_CALCRECT);
    EXPECT_EQ(R.Height(), Height) << Text << " " << Flags;
    return R;
  };
  // Two lines may be up to two pixels lower than twice one line's height, as line spacing need not
  // equal the measured extent.
  EXPECT_GE(Calc("Korvex\nKorvex", 200, 0).Height(), 2 * A.cy - 2);
  EXPECT_EQ(Calc("Korvex\nKorvex", 200, DT_SINGLELINE).Height(), A.cy);
  EXPECT_EQ(Calc(Long, 60, DT_SINGLELINE).Height(), A.cy);
  EXPECT_GE(Calc(Long, 60, DT_WORDBREAK).Height(), 2 * A.cy - 2);
  EXPECT_LE(Calc(Long, 60, DT_WORDBREAK).Width(), 60 + A.cx);  // a word may stick out
  EXPECT_GT(Calc(Long, 60, DT_SINGLELINE).Width(), 60);
  EXPECT_LE(Calc(Long, 60, DT_SINGLELINE | DT_END_ELLIPSIS).Width(), 60);
  EXPECT_GT(Calc("&Korvex", 200, DT_NOPREFIX).Width(), A.cx);
  // With prefixes on, a doubled ampersand must measure like one literal ampersand.
  EXPECT_EQ(Calc("&&", 200, 0).Width(), Calc("&", 200, DT_NOPREFIX).Width());
  // Measuring draws nothing.
  CanvasFill(B, 200, 60, CanvasWhite);
  Calc(Long, 200, 0);
  EXPECT_EQ(CanvasInk(B, Rect(0, 0, 200, 60)), 0);
}

// The shadow's blur against three plain box passes each way over every
// pixel, on sparse planes (dots, lines, nothing) and dense ones touching the
// borders, with rows longer than the plane.
TEST(CanvasTest, ShadowBlurMatchesPlainBoxPasses) {
  // The planes differ from run to run; the seed is part of the failure message, so a failing run
  // can be repeated with it.
  const uint32_t Seed = std::random_device()();
  std::mt19937 Random(Seed);
  auto Reference = [](std::vector<uint8_t> P, int32_t Stride, int32_t W, int32_t H, int32_t R) {
    // Even passes run along rows and odd ones along columns, three of each, and each reads a copy
    // so that it never sees its own results. Cells outside the plane count as 0 but the divisor
    // stays 2 * R + 1, so borders fade. Division truncates in each pass: with R = 1 the row 0,
    // 255, 0 becomes 85, 85, 85 and then 56, 85, 56. Rounding just once at the end would give
    // other bytes.
    for (int Pass = 0; Pass < 6; ++Pass) {
      const std::vector<uint8_t> In = P;
      for (int32_t Y = 0; Y < H; ++Y)
        for (int32_t X = 0; X < W; ++X) {
          int64_t Sum = 0;
          for (int32_t K = -R; K <= R; ++K) {
            const int32_t SX = Pass % 2 == 0 ? X + K : X, SY = Pass % 2 == 0 ? Y : Y + K;
            if (SX >= 0 && SX < W && SY >= 0 && SY < H) Sum += In[size_t(SY * Stride + SX)];
          }
          P[size_t(Y * Stride + X)] = uint8_t(Sum / (2 * R + 1));
        }
    }
    return P;
  };
  for (int Case = 0; Case < 60; ++Case) {
    const int32_t W = 1 + int32_t(Random() % 90), H = 1 + int32_t(Random() % 70), Stride = W + int32_t(Random() % 5);
    // The first case takes a radius larger than any plane here (at most 90 x 70), so the window
    // reaches past both borders at once; the others use 1 to 8.
    const int32_t R = Case == 0 ? 130 : 1 + int32_t(Random() % 8);
    std::vector<uint8_t> Plane(size_t(Stride) * size_t(H), 0);
    const int Kind = Case % 4;  // 0 nothing, 1 dots, 2 a line, 3 dense
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = 0; X < W; ++X) {
        uint8_t& V = Plane[size_t(Y * Stride + X)];
        if (Kind == 1 && Random() % 60 == 0) V = uint8_t(Random());
        // The line falls from a quarter of the height to about three quarters: in a plane of 80 x
        // 40 it runs from row 10 at the left to row 29 at the right.
        if (Kind == 2 && Y == (X * H) / (2 * W) + H / 4) V = 255;
        if (Kind == 3) V = uint8_t(Random() % 3 == 0 ? 255 : Random());
      }
    // Padding bytes past a row's width are not the plane's and stay.
    for (int32_t Y = 0; Y < H; ++Y)
      for (int32_t X = W; X < Stride; ++X) Plane[size_t(Y * Stride + X)] = 77;
    // The reference copies the padding and does not write to it, so comparing the whole buffers
    // also proves that the blur left those bytes alone.
    const std::vector<uint8_t> Expected = Reference(Plane, Stride, W, H, R);
    BlurAlphaBoxes(Plane.data(), Stride, W, H, R);
    ASSERT_EQ(Plane, Expected) << "seed " << Seed << " case " << Case << ": " << W << " x " << H << " radius " << R;
  }
}

TEST(CanvasTest, OpacityShadowAndCopyRect) {
  TBitmap B;
  CanvasFill(B, 20, 20, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetBrush().SetColor(clBlack);
  C.SetOpacity(0.5);
  C.FillRect(Rect(0, 0, 2, 2));
  const uint32_t Half = B.GetScanLine(0)[0] & 0xFF;
  EXPECT_NEAR(double(Half), 127.5, 2);
  C.SetOpacity(1);
  // An offset of 4 and no blur put the shadow of (5, 5, 8, 8) at (9, 9, 12, 12): pixel (11, 11) is
  // its last black one and (12, 12) is white again. It is cleared after the fill because it would
  // apply to later drawing too.
  C.SetShadow(4, 4, 0, clBlack, 1);
  C.FillRect(Rect(5, 5, 8, 8));
  C.ClearShadow();
  EXPECT_EQ(B.GetScanLine(6)[6], CanvasBlack);
  EXPECT_EQ(B.GetScanLine(11)[11], CanvasBlack);  // the shadow
  EXPECT_EQ(B.GetScanLine(12)[12], CanvasWhite);
  C.SetShadow(4, 4, 4, clBlack, 1);
  C.FillRect(Rect(14, 0, 16, 2));
  C.ClearShadow();
  // The unblurred shadow would cover (18, 4, 20, 6). This pixel lies inside it, yet two pixels of
  // width are too few to stay black under a blur of 4, so a grey is expected.
  const uint32_t Blurred = B.GetScanLine(5)[18] & 0xFF;
  EXPECT_GT(Blurred, 0u);
  EXPECT_LT(Blurred, 255u);

  TBitmap Copy;
  CanvasFill(Copy, 4, 4, CanvasWhite);
  Copy.GetCanvas().CopyRect(Rect(0, 0, 4, 4), C, Rect(5, 5, 9, 9));
  EXPECT_EQ(Copy.GetScanLine(0)[0], CanvasBlack);
  // This pixel comes from (8, 8), just between the square, which ends at 8, and its shadow, which
  // starts at 9.
  EXPECT_EQ(Copy.GetScanLine(3)[3], CanvasWhite);
}

TEST(CanvasTest, ShapesFillAndOutline) {
  TBitmap B;
  CanvasFill(B, 10, 10, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetBrush().SetColor(clRed);
  C.Rectangle(1, 1, 9, 9);
  EXPECT_EQ(B.GetScanLine(1)[1], CanvasBlack);
  EXPECT_EQ(B.GetScanLine(8)[8], CanvasBlack);
  EXPECT_EQ(B.GetScanLine(4)[4], 0xFF0000FFu);
  EXPECT_EQ(B.GetScanLine(9)[9], CanvasWhite);
  CanvasFill(B, 10, 10, CanvasWhite);
  C.GetBrush().SetColor(clBlue);
  // FrameRect takes the brush's colour, not the pen's, and is one pixel wide.
  C.FrameRect(Rect(0, 0, 10, 10));
  EXPECT_EQ(B.GetScanLine(0)[5], 0xFFFF0000u);
  EXPECT_EQ(B.GetScanLine(1)[5], CanvasWhite);
  CanvasFill(B, 10, 10, CanvasWhite);
  C.GetPen().SetStyle(psClear);
  C.Ellipse(Rect(0, 0, 10, 10));
  EXPECT_EQ(B.GetScanLine(5)[5], 0xFFFF0000u);
  EXPECT_EQ(B.GetScanLine(0)[0], CanvasWhite);
  EXPECT_EQ(B.GetScanLine(9)[9], CanvasWhite);
  C.Polygon({Point(0, 9), Point(9, 9), Point(9, 0)});
  EXPECT_EQ(B.GetScanLine(8)[8], 0xFFFF0000u);
}

TEST(CanvasTest, ScaleTwoCanvasDrawsPointsAsTwoPixels) {
  TBitmap B;
  CanvasFill(B, 8, 8, CanvasWhite);
  B.SetScaleFactor(2);
  TCanvas& C = B.GetCanvas();
  EXPECT_EQ(C.GetBackingScaleFactor(), 2);
  C.GetBrush().SetColor(clBlack);
  // One square point becomes the pixels (2, 2, 4, 4). The scale changes the canvas's units only;
  // the bitmap keeps its 8 x 8 pixels.
  C.FillRect(Rect(1, 1, 2, 2));
  EXPECT_EQ(CanvasInk(B, Rect(0, 0, 8, 8)), 4);
  EXPECT_EQ(B.GetScanLine(3)[3], CanvasBlack);
}

TEST(CanvasTest, FontPenAndBrushAnnounceTheirChanges) {
  struct TCounter {
    int Count = 0;
    void Changed(TObject*) { ++Count; }
  } Counter;
  TFont Font;
  Font.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
  Font.SetSize(20);
  Font.SetSize(20);  // no change, no event
  Font.SetStyle(fsBold | fsItalic);
  Font.SetName("DejaVu Serif");
  EXPECT_EQ(Counter.Count, 3);
  TPen Pen;
  Pen.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
  Pen.SetMode(pmXor);
  TBrush Brush;
  Brush.OnChange = TNotifyEvent(&Counter, &TCounter::Changed);
  Brush.SetStyle(bsClear);
  // Setting the colour changes the style as well but announces just once: three events from the
  // font, one from the pen and two from the brush make the 6 below.
  Brush.SetColor(clRed);  // a colour makes a clear brush solid
  EXPECT_EQ(Brush.GetStyle(), bsSolid);
  EXPECT_EQ(Counter.Count, 6);
  // A bold font measures at least as wide as the plain one.
  TBitmap B;
  B.SetSize(1, 1);
  B.GetCanvas().GetFont().SetName("DejaVu Sans");
  const int32_t Plain = B.GetCanvas().TextWidth("Korvexalinth");
  B.GetCanvas().GetFont().SetStyle(fsBold);
  EXPECT_GE(B.GetCanvas().TextWidth("Korvexalinth"), Plain);
}

TEST(CanvasTest, ToolkitDrawingOnABitmapKeepsItsColours) {
  // What the toolkit draws through the context (theme elements) is in
  // cairo's own order; on a bitmap it lands as TAlphaColor words.
  TBitmap B;
  CanvasFill(B, 4, 1, CanvasWhite);
  B.GetCanvas().DrawWithContext([](_cairo* Cr) {
    cairo_set_source_rgb(Cr, 1, 0, 0);
    cairo_rectangle(Cr, 0, 0, 2, 1);
    cairo_fill(Cr);
  });
  EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{0xFF0000FFu, 0xFF0000FFu, CanvasWhite, CanvasWhite}));
}

TEST(CanvasTest, CopiesBetweenABitmapAndACairoSurfaceKeepTheirColours) {
  cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 2, 1);
  // Cairo asks for a flush before its pixels are changed directly and for mark_dirty afterwards;
  // otherwise it may go on using what it knew of them.
  cairo_surface_flush(Surface);
  auto* Data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(Surface));
  Data[0] = 0xFFFF0000u;  // cairo: red
  Data[1] = 0xFF0000FFu;  // blue
  cairo_surface_mark_dirty(Surface);
  cairo_t* Cr = cairo_create(Surface);
  {
    TCairoCanvas Canvas(Cr);
    TBitmap B;
    CanvasFill(B, 2, 1, CanvasWhite);
    B.GetCanvas().CopyRect(Rect(0, 0, 2, 1), Canvas, Rect(0, 0, 2, 1));
    EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{0xFF0000FFu, 0xFFFF0000u}));
    // Paints over the pixels first, so the checks below cannot pass on what the surface held from
    // the start.
    Canvas.FillRect(Rect(0, 0, 2, 1), clBlack);
    Canvas.CopyRect(Rect(0, 0, 2, 1), B.GetCanvas(), Rect(0, 0, 2, 1));
    cairo_surface_flush(Surface);
    EXPECT_EQ(Data[0], 0xFFFF0000u);
    EXPECT_EQ(Data[1], 0xFF0000FFu);
    // A pattern brush of bitmap words fills the surface in its colours too.
    Canvas.GetBrush().SetBitmap(&B);
    Canvas.SetBrushOrigin(Point(1, 0));
    Canvas.FillRect(Rect(0, 0, 2, 1));
    cairo_surface_flush(Surface);
    EXPECT_EQ(Data[0], 0xFF0000FFu);
    EXPECT_EQ(Data[1], 0xFFFF0000u);
    // B was declared after Canvas and is destroyed before it, so the brush lets go of the bitmap
    // while it still exists.
    Canvas.GetBrush().SetBitmap(nullptr);
  }
  cairo_destroy(Cr);
  cairo_surface_destroy(Surface);
}

// An opaque bitmap drawn onto an image in cairo's own order: each device
// pixel inside the clip and the destination shows the image pixel under its
// centre, red and blue exchanged and opaque whatever the alpha bytes; the
// rest keeps its pixels. Whole-pixel placements, a placement cairo scales,
// and a group's surface with its own origin.
TEST(CanvasTest, AnOpaqueBitmapLandsOnCairoPixelsUnderTheClip) {
  struct TCase {
    const char* Name;
    double Scale;  // device pixels per point
    double TranslateX, TranslateY;  // points
    TRect Dest;  // points
    TRect Source;  // image pixels
    std::vector<TRect> Clip;  // points, after the translation; none: unclipped
    bool Group;
  };
  const TCase Cases[] = {
      {"whole pixels", 1, 0, 0, Rect(3, 2, 9, 6), Rect(0, 0, 6, 4), {}, false},
      {"two pixels a point", 2, 0, 0, Rect(1, 1, 4, 3), Rect(0, 0, 6, 4), {}, false},
      {"translated under two clip rectangles", 1, 2, 1, Rect(0, 0, 6, 4), Rect(0, 0, 6, 4),
       {Rect(0, 0, 3, 2), Rect(4, 1, 6, 3)}, false},
      {"source beyond the image", 1, 0, 0, Rect(0, 0, 6, 4), Rect(-2, -1, 4, 3), {}, false},
      {"scaled up", 1, 0, 0, Rect(0, 0, 12, 8), Rect(0, 0, 6, 4), {}, false},
      {"in a group", 1, 0, 0, Rect(3, 2, 9, 6), Rect(0, 0, 6, 4), {Rect(4, 3, 12, 7)}, true},
  };
  constexpr int32_t Width = 16, Height = 12;
  // A half transparent word whose channels stay below its alpha, so it is valid premultiplied
  // cairo data. It differs from every opaque result, so an untouched pixel can be told from a
  // drawn one.
  constexpr uint32_t Before = 0x80102030u;
  TBitmap Image;
  Image.SetSize(6, 4);
  // Each pixel gets a different word, and no alpha byte reaches 255: they run from 0 at the corner
  // to 160. A pixel taken from the wrong place, or an alpha that is not ignored, therefore changes
  // the result.
  for (int32_t J = 0; J < 4; ++J)
    for (int32_t I = 0; I < 6; ++I)
      Image.GetScanLine(J)[I] = uint32_t(J * 16 + I + 1) | uint32_t(I * 40) << 8 | uint32_t(J * 60 + 5) << 16 |
                                uint32_t((I + J) * 20) << 24;
  Image.Changed();
  for (const TCase& Case : Cases) {
    cairo_surface_t* Surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, Width, Height);
    auto* Data = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(Surface));
    const int32_t Stride = cairo_image_surface_get_stride(Surface) / 4;
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) Data[Y * Stride + X] = Before;
    cairo_surface_mark_dirty(Surface);
    cairo_surface_set_device_scale(Surface, Case.Scale, Case.Scale);
    cairo_t* Cr = cairo_create(Surface);
    // The translation comes before the clip rectangles, so these are in the same moved points as
    // the destination. The group is pushed after the clip, which lets cairo give it a smaller
    // surface with an origin of its own.
    cairo_translate(Cr, Case.TranslateX, Case.TranslateY);
    for (const TRect& R : Case.Clip) cairo_rectangle(Cr, R.Left, R.Top, R.Width(), R.Height());
    if (!Case.Clip.empty()) cairo_clip(Cr);
    if (Case.Group) cairo_push_group(Cr);
    {
      TCairoCanvas Canvas(Cr, Case.Scale);
      Canvas.DrawBitmap(Case.Dest, Image, Case.Source);
    }
    if (Case.Group) {
      // Drawing inside a group reaches the surface only when the group is painted back; where the
      // group stayed transparent, the old pixels remain.
      cairo_pop_group_to_source(Cr);
      cairo_paint(Cr);
    }
    cairo_destroy(Cr);
    cairo_surface_flush(Surface);
    // The expected pixels, from the centres of the device pixels.
    const TRect Part = Rect(std::max(Case.Source.Left, 0), std::max(Case.Source.Top, 0),
                            std::min(Case.Source.Right, 6), std::min(Case.Source.Bottom, 4));
    // Points per image pixel: 2 when 6 pixels fill 12 points, 0.5 when they fill 3.
    const double SX = double(Case.Dest.Width()) / Case.Source.Width(),
                 SY = double(Case.Dest.Height()) / Case.Source.Height();
    int32_t Drawn = 0;
    for (int32_t Y = 0; Y < Height; ++Y)
      for (int32_t X = 0; X < Width; ++X) {
        // Takes the device pixel's centre back to points and then into the image. At two pixels a
        // point, X = 2 gives U = 1.25 and image column 0.5, so column 0; X = 7 gives 5.5, column
        // 5; X = 8 gives 6.5 and lies outside. Centres keep the samples off the edges between
        // image pixels.
        const double U = (X + 0.5) / Case.Scale - Case.TranslateX, V = (Y + 0.5) / Case.Scale - Case.TranslateY;
        bool Inside = Case.Clip.empty();
        for (const TRect& R : Case.Clip) Inside = Inside || (U >= R.Left && U < R.Right && V >= R.Top && V < R.Bottom);
        const double ImageX = Case.Source.Left + (U - Case.Dest.Left) / SX,
                     ImageY = Case.Source.Top + (V - Case.Dest.Top) / SY;
        Inside = Inside && ImageX >= Part.Left && ImageX < Part.Right && ImageY >= Part.Top && ImageY < Part.Bottom;
        uint32_t Expected = Before;
        if (Inside) {
          const uint32_t Word = Image.GetScanLine(int32_t(ImageY))[int32_t(ImageX)];
          // Exchanges red and blue, keeps green and forces alpha: the image's first word
          // 0x00050001 becomes 0xFF010005.
          Expected = 0xFF000000u | (Word & 0xFF00u) | (Word & 0xFFu) << 16 | (Word >> 16 & 0xFFu);
          ++Drawn;
        }
        ASSERT_EQ(Data[Y * Stride + X], Expected) << Case.Name << " at " << X << ", " << Y;
      }
    // Without a drawn pixel a case would pass by comparing the background with itself.
    EXPECT_GT(Drawn, 0) << Case.Name;
    cairo_surface_destroy(Surface);
  }
}

TEST(CanvasTest, ABitmapDrawnOntoItselfMovesItsOldPixels) {
  TBitmap B;
  B.SetSize(4, 1);
  for (int32_t X = 0; X < 4; ++X) B.GetScanLine(0)[X] = 0xFF000000u | uint32_t(X + 1);
  B.Changed();
  // Source and target overlap by three pixels. Copying in place from the left would spread the
  // first pixel over the whole row; the old pixels 1, 2, 3 must arrive instead.
  B.GetCanvas().Draw(1, 0, B);
  EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{0xFF000001u, 0xFF000001u, 0xFF000002u, 0xFF000003u}));
  // The same where cairo blends (a clip).
  B.GetCanvas().IntersectClipRect(Rect(0, 0, 4, 1));
  B.GetCanvas().Draw(1, 0, B);
  EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{0xFF000001u, 0xFF000001u, 0xFF000001u, 0xFF000002u}));
}

TEST(CanvasTest, ABitmapDrawsItsPixelsWhateverItsScaleFactor) {
  TBitmap Source;
  Source.SetSize(2, 1);
  Source.GetScanLine(0)[0] = 0xFF0000FFu;
  Source.GetScanLine(0)[1] = 0xFFFF0000u;
  Source.Changed();
  Source.SetScaleFactor(2);
  Source.GetCanvas().FillRect(Rect(0, 0, 0, 0), clBlack);  // the canvas's target takes the scale
  TBitmap Target;
  CanvasFill(Target, 4, 2, CanvasWhite);
  Target.GetCanvas().StretchDraw(Rect(0, 0, 4, 2), Source);
  for (int32_t Y = 0; Y < 2; ++Y)
    EXPECT_EQ(std::vector<uint32_t>(Target.GetScanLine(Y), Target.GetScanLine(Y) + 4),
              (std::vector<uint32_t>{0xFF0000FFu, 0xFF0000FFu, 0xFFFF0000u, 0xFFFF0000u}))
        << Y;
  // Blended (the alpha bytes ignored, as the bitmap's format says).
  Source.GetScanLine(0)[0] = 0x000000FFu;
  Source.Changed();
  CanvasFill(Target, 4, 2, CanvasWhite);
  Target.GetCanvas().SetOpacity(0.5);
  Target.GetCanvas().StretchDraw(Rect(0, 0, 4, 2), Source);
  // Half of opaque red over white: red stays full, green drops to about 127.5. Had the alpha byte
  // of 0 been used, the pixel would have stayed white.
  const uint32_t Pink = Target.GetScanLine(1)[0];
  EXPECT_EQ(Pink & 0xFF, 0xFFu) << std::hex << Pink;
  EXPECT_NEAR(double((Pink >> 8) & 0xFF), 127.5, 2) << std::hex << Pink;
  EXPECT_EQ(Pink >> 24, 0xFFu) << std::hex << Pink;
}

TEST(CanvasTest, DrawingOnABitmapWithDefinedAlphaKeepsStraightAlpha) {
  TBitmap B;
  B.SetSize(3, 1);
  B.GetScanLine(0)[0] = 0x800000FFu;  // red at half alpha, straight
  B.GetScanLine(0)[1] = 0x01FFFFFFu;  // nearly transparent white: no premultiplied word keeps it
  B.GetScanLine(0)[2] = 0x00000000u;
  B.SetAlphaFormat(TBitmap::afDefined);
  B.GetCanvas().FillRect(Rect(2, 0, 3, 1), clLime);
  EXPECT_EQ(CanvasPixels(B), (std::vector<uint32_t>{0x800000FFu, 0x01FFFFFFu, 0xFF00FF00u}));
  // Black at half opacity over the red: alpha 0.75, red a third of full.
  B.GetCanvas().SetOpacity(0.5);
  B.GetCanvas().FillRect(Rect(0, 0, 1, 1), clBlack);
  // Fill and pixel each have about half alpha: 0.5 + 0.5 * 0.5 = 0.75, near 191. The red left is
  // 0.5 * 0.5 = 0.25 premultiplied, and stored straight it is 0.25 / 0.75, near 85.
  const uint32_t Over = B.GetScanLine(0)[0];
  EXPECT_NEAR(double(Over >> 24), 191.5, 2) << std::hex << Over;
  EXPECT_NEAR(double(Over & 0xFF), 85, 2) << std::hex << Over;
  EXPECT_EQ(Over & 0xFFFF00, 0u) << std::hex << Over;
  EXPECT_EQ(B.GetScanLine(0)[1], 0x01FFFFFFu);
}

TEST(CanvasTest, BezierSegmentsAreSeparatePiecesOfOneStroke) {
  TBitmap B;
  CanvasFill(B, 40, 20, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetPen().SetColor(clBlack);
  // Two straight segments with a gap between them; a short group of three
  // points after them draws nothing.
  C.PolyBezierSegments({Point(2, 5), Point(5, 5), Point(8, 5), Point(12, 5), Point(20, 5), Point(24, 5),
                        Point(28, 5), Point(32, 5), Point(2, 15), Point(20, 15), Point(38, 15)});
  // Four points make one segment: start, two controls and end, so the strokes run from 2 to 12 and
  // from 20 to 32. The counted ranges stay inside these ends, where a stroke's cap could add or
  // lack a pixel.
  EXPECT_GT(CanvasInk(B, Rect(3, 5, 11, 6)), 6);
  EXPECT_EQ(CanvasInk(B, Rect(14, 0, 19, 20)), 0);
  EXPECT_GT(CanvasInk(B, Rect(21, 5, 31, 6)), 8);
  EXPECT_EQ(CanvasInk(B, Rect(0, 10, 40, 20)), 0);
  // The pen stops at the end of the last whole segment, not at the leftover points.
  EXPECT_EQ(C.GetPenPos(), Point(32, 5));
}

TEST(CanvasTest, DottedPolylineDotsCoverWholePixels) {
  TBitmap B;
  CanvasFill(B, 10, 3, CanvasWhite);
  TCanvas& C = B.GetCanvas();
  C.GetPen().SetStyle(psDot);
  // Here the dots fall on 1, 3, 5 and 7, the opposite of MoveTo with LineTo, which starts on pixel
  // 0. Both phases are pinned by tests, so the two ways of drawing a dotted line cannot simply be
  // merged.
  C.Polyline({Point(0, 1), Point(8, 1)});
  for (int32_t X = 0; X < 10; ++X)
    EXPECT_EQ(B.GetScanLine(1)[X], X < 8 && X % 2 == 1 ? CanvasBlack : CanvasWhite) << X;
}
