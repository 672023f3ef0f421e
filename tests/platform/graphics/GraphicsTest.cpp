/*
 * Checks the bitmap's pixel memory and the canvas that draws into it. Scan lines give direct
 * access to the pixels, the canvas paints into the same memory, and GetImage shows a direct write
 * only once Changed has announced it. Code that writes through a scan line therefore calls Changed
 * before the bitmap is drawn or its image read.
 */
#include "platform/graphics/Graphics.h"

#include <gtest/gtest.h>

#include <cstdint>

// A pixel takes 4 bytes and a row is rounded up to 16: width 5 needs 20 bytes and gets 32, width 9
// needs 36 and gets 48.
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
  // A negative side counts as no area: the bitmap becomes empty and has no rows to point at.
  Bitmap.SetSize(-4, 3);
  EXPECT_TRUE(Bitmap.GetEmpty());
  EXPECT_EQ(Bitmap.GetScanLine(0), nullptr);
}

TEST(GraphicsTest, ImpossibleSizeRaisesAndKeepsTheBitmap) {
  TBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  // About 2 to the power of 64 bytes, too many for a signed 64-bit size. The old pixels must still
  // be there after the failure.
  EXPECT_THROW(Bitmap.SetSize(INT32_MAX, INT32_MAX), EOutOfResources);
  EXPECT_EQ(Bitmap.GetWidth(), 2);
  EXPECT_NE(Bitmap.GetScanLine(0), nullptr);
}

TEST(GraphicsTest, ImageShowsScanLineWritesOnlyAfterTheChangeNotification) {
  TBitmap Bitmap;
  Bitmap.SetSize(2, 1);
  // Reads the image once before the write, so the next read can show that it has not followed.
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0u);
  Bitmap.GetScanLine(0)[0] = 0xFF0000FF;
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0u);
  const int64_t Before = Bitmap.GetChangeCount();
  Bitmap.Changed();
  EXPECT_EQ(Bitmap.GetChangeCount(), Before + 1);
  EXPECT_EQ(Bitmap.GetImage().Pixels[0], 0xFF0000FFu);
}

TEST(GraphicsTest, TheCanvasDrawsIntoTheScanLinesMemory) {
  TBitmap Bitmap;
  Bitmap.SetSize(3, 2);
  uint32_t* const Row = Bitmap.GetScanLine(1);
  Bitmap.GetCanvas().FillRect(Rect(1, 1, 2, 2), clBlue);
  // Drawing has not moved the pixels, so a row pointer taken earlier remains usable.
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
  // Two pixels over the four columns 1 to 4, so each is doubled.
  Target.GetCanvas().StretchDraw(Rect(1, 0, 5, 1), Source);
  const uint32_t* Row = Target.GetImage().Pixels.data();
  EXPECT_EQ(Row[0], 0u);
  EXPECT_EQ(Row[1], 1u);
  EXPECT_EQ(Row[2], 1u);
  EXPECT_EQ(Row[3], 2u);
  EXPECT_EQ(Row[4], 2u);
  // Only column 4 exists in a width of 5; the source's second pixel is clipped.
  Target.GetCanvas().Draw(4, 1, Source);
  EXPECT_EQ(Target.GetScanLine(1)[4], 1u);
}

TEST(GraphicsTest, FillRectPaintsTheResolvedColourOpaque) {
  TBitmap Bitmap;
  Bitmap.SetSize(4, 3);
  // The bottom, 5, lies below the 3 rows and is clipped.
  Bitmap.GetCanvas().FillRect(Rect(1, 1, 3, 5), clBtnFace);
  Bitmap.GetCanvas().FillRect(Rect(0, 0, 1, 1), 0x123456);
  const uint32_t Face = 0xFF000000u | ColorToRGB(clBtnFace);
  const uint32_t Expected[3][4] = {{0xFF123456u, 0, 0, 0}, {0, Face, Face, 0}, {0, Face, Face, 0}};
  for (int32_t Y = 0; Y < 3; ++Y)
    for (int32_t X = 0; X < 4; ++X) EXPECT_EQ(Bitmap.GetScanLine(Y)[X], Expected[Y][X]) << X << "," << Y;
  EXPECT_EQ(ColorToRGB(0x80123456u), 0x123456u);
}
