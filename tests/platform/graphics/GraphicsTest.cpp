#include "platform/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <cstdint>

TEST(GraphicsTest, RowsAreTopDownInOneBlockSixteenByteRows) {
  const struct {
    int32_t Width, Stride;
  } Cases[] = {{1, 16}, {4, 16}, {5, 32}, {8, 32}, {9, 48}};
  for (const auto& Case : Cases) {
    TBitmap Bitmap;
    Bitmap.SetSize(Case.Width, 3);
    EXPECT_EQ(Bitmap.GetRowStride(), Case.Stride) << Case.Width;
    const auto* Row0 = reinterpret_cast<uint8_t*>(Bitmap.GetScanLine(0));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(Row0) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(Bitmap.GetScanLine(2)), Row0 + 2 * Case.Stride);
  }
}

TEST(GraphicsTest, ResizeKeepsOverlapAndClearsTheRest) {
  TBitmap Bitmap;
  Bitmap.SetSize(2, 2);
  Bitmap.GetScanLine(1)[1] = 7;
  Bitmap.SetSize(3, 3);
  EXPECT_EQ(Bitmap.GetScanLine(1)[1], 7u);
  EXPECT_EQ(Bitmap.GetScanLine(2)[2], 0u);
  Bitmap.SetSize(-4, 3);
  EXPECT_TRUE(Bitmap.GetEmpty());
  EXPECT_EQ(Bitmap.GetScanLine(0), nullptr);
}

TEST(GraphicsTest, ImpossibleSizeRaisesAndKeepsTheBitmap) {
  TBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  EXPECT_THROW(Bitmap.SetSize(INT32_MAX, INT32_MAX), EOutOfResources);
  EXPECT_EQ(Bitmap.GetWidth(), 2);
  EXPECT_NE(Bitmap.GetScanLine(0), nullptr);
}

TEST(GraphicsTest, ImageShowsScanLineWritesOnlyAfterTheChangeNotification) {
  TBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0u);
  Bitmap.GetScanLine(0)[0] = 0xFF0000FF;
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0u);
  const int64_t Before = Bitmap.GetChangeCount();
  Bitmap.Changed();
  EXPECT_EQ(Bitmap.GetChangeCount(), Before + 1);
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0xFF0000FFu);
}

TEST(GraphicsTest, ANotificationOfPiecesRefreshesOnlyThoseInTheImage) {
  // Pieces across chunk edges and overlapping; the write at (0, 0) is not
  // announced and stays hidden until a whole notification.
  TBitmap Bitmap;
  Bitmap.SetSize(20, 3);
  Bitmap.GetImage();
  auto Write = [&](int32_t X, int32_t Y, uint32_t Value) { Bitmap.GetScanLine(Y)[X] = Value; };
  Write(0, 0, 0xFF000001);
  Write(7, 1, 0xFF000002);
  Write(8, 1, 0xFF000003);
  Write(19, 2, 0xFF000004);
  Write(3, 2, 0xFF000005);
  Bitmap.Changed(std::vector<TRect>{Rect(6, 1, 9, 2), Rect(7, 1, 8, 3), Rect(15, 2, 25, 9), Rect(3, 2, 3, 3)});
  const std::vector<uint32_t>& Pixels = Bitmap.GetImage().Pixels;
  EXPECT_EQ(Pixels[0], 0u);
  EXPECT_EQ(Pixels[20 + 7], 0xFF000002u);
  EXPECT_EQ(Pixels[20 + 8], 0xFF000003u);
  EXPECT_EQ(Pixels[40 + 19], 0xFF000004u);
  EXPECT_EQ(Pixels[40 + 3], 0u);  // an empty piece announces nothing
  // Drawing reads the memory: it shows the announced piece at once.
  TBitmap Copy;
  Copy.SetSize(20, 3);
  Copy.GetCanvas().Draw(0, 0, Bitmap);
  EXPECT_EQ(Copy.GetScanLine(1)[8], 0xFF000003u);
  Bitmap.Changed();
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0xFF000001u);
  EXPECT_EQ(Bitmap.GetImage().Pixels[40 + 3], 0xFF000005u);
}

TEST(GraphicsTest, APieceOfATransparentBitmapShowsItsKeyColourAsNothing) {
  TBitmap Bitmap;
  Bitmap.SetSize(4, 1);
  Bitmap.SetTransparentColor(clRed);
  Bitmap.SetTransparent(true);
  Bitmap.GetImage();
  // Red in either byte order: one of the two is the key.
  Bitmap.GetScanLine(0)[1] = 0xFFFF0000;
  Bitmap.GetScanLine(0)[2] = 0xFF0000FF;
  Bitmap.Changed(std::vector<TRect>{Rect(0, 0, 4, 1)});
  TBitmap Whole;
  Whole.SetSize(4, 1);
  Whole.SetTransparentColor(clRed);
  Whole.SetTransparent(true);
  std::memcpy(Whole.GetScanLine(0), Bitmap.GetScanLine(0), 16);
  Whole.Changed();
  EXPECT_EQ(Bitmap.GetImage().Pixels, Whole.GetImage().Pixels);
  EXPECT_TRUE(Bitmap.GetImage().HasAlpha);
}

TEST(GraphicsTest, TheCanvasDrawsIntoTheScanLinesMemory) {
  TBitmap Bitmap;
  Bitmap.SetSize(3, 2);
  uint32_t* const Row = Bitmap.GetScanLine(1);
  Bitmap.GetCanvas().FillRect(Rect(1, 1, 2, 2), clBlue);
  EXPECT_EQ(Bitmap.GetScanLine(1), Row);
  EXPECT_EQ(Row[1], 0xFFFF0000u);
  EXPECT_EQ(Row[0], 0u);
  // Written through the scan line and announced: drawing the bitmap reads it.
  Row[2] = 0xFF00FF00u;
  Bitmap.Changed();
  TBitmap Copy;
  Copy.SetSize(3, 2);
  Copy.GetCanvas().Draw(0, 0, Bitmap);
  EXPECT_EQ(Copy.GetScanLine(1)[2], 0xFF00FF00u);
  EXPECT_EQ(Copy.GetScanLine(1)[1], 0xFFFF0000u);
}

TEST(GraphicsTest, BitmapCanvasDrawsTheNativeImageScaledAndClipped) {
  TBitmap Source;
  Source.SetSize(2, 1);
  Source.GetScanLine(0)[0] = 1;
  Source.GetScanLine(0)[1] = 2;
  Source.Changed();
  TBitmap Target;
  Target.SetSize(5, 2);
  Target.GetCanvas().StretchDraw(Rect(1, 0, 5, 1), Source);
  const uint32_t* Row = Target.GetImage().Pixels.data();
  EXPECT_EQ(Row[0], 0u);
  EXPECT_EQ(Row[1], 1u);
  EXPECT_EQ(Row[2], 1u);
  EXPECT_EQ(Row[3], 2u);
  EXPECT_EQ(Row[4], 2u);
  Target.GetCanvas().Draw(4, 1, Source);
  EXPECT_EQ(Target.GetScanLine(1)[4], 1u);
}

TEST(GraphicsTest, FillRectPaintsTheResolvedColourOpaque) {
  TBitmap Bitmap;
  Bitmap.SetSize(4, 3);
  Bitmap.GetCanvas().FillRect(Rect(1, 1, 3, 5), clBtnFace);
  Bitmap.GetCanvas().FillRect(Rect(0, 0, 1, 1), 0x123456);
  const uint32_t Face = 0xFF000000u | ColorToRGB(clBtnFace);
  const uint32_t Expected[3][4] = {{0xFF123456u, 0, 0, 0}, {0, Face, Face, 0}, {0, Face, Face, 0}};
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Bitmap.GetScanLine(Y)[X], Expected[Y][X]) << X << "," << Y;
  EXPECT_EQ(ColorToRGB(0x80123456u), 0x123456u);
}
