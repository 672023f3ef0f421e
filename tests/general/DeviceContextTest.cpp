/*
 * Uses a canvas's handle as a device context: while the bitmap lives, the text calls act on its
 * canvas, and once it is destroyed the same handle value gets failure results.
 */
#include <gtest/gtest.h>

#include <memory>

#include "general/OrvaneWinApi.h"
#include "platform/graphics/Graphics.h"

TEST(DeviceContextTest, LiveCanvasAnswersAndStaleHandleFails) {
  auto Bitmap = std::make_unique<TBitmap>();
  Bitmap->SetSize(100, 40);
  HDC DC = Bitmap->GetCanvas().GetHandle();
  TCanvas& Canvas = Bitmap->GetCanvas();

  // Answers the colour that was set before, here the font's initial black.
  EXPECT_EQ(SetTextColor(DC, RGB(1, 2, 3)), ColorToRGB(clBlack));
  EXPECT_EQ(GetTextColor(DC), RGB(1, 2, 3));
  EXPECT_EQ(Canvas.GetFont().GetColor(), RGB(1, 2, 3));
  TRect R = Rect(0, 0, 100, 40);
  const int32_t Height = DrawText(DC, "Korvex", -1, R, DT_SINGLELINE);
  EXPECT_EQ(Height, Canvas.TextHeight("Korvex"));
  TRect Calc = Rect(0, 0, 0, 0);
  // The count of 6 limits the measuring to the first six letters, "Korvex".
  EXPECT_EQ(DrawText(DC, "Korvexalinth", 6, Calc, DT_CALCRECT), Height);
  EXPECT_EQ(Calc.Width(), Canvas.TextWidth("Korvex"));
  EXPECT_EQ(SetBrushOrgEx(DC, 1, 1, nullptr), BOOL_TRUE);
  EXPECT_EQ(ExtTextOut(DC, 0, 0, 0, nullptr, "x", nullptr), 0);

  Bitmap.reset();
  TRect Any = Rect(0, 0, 10, 10);
  EXPECT_EQ(DrawText(DC, "Korvex", -1, Any, 0), 0);
  EXPECT_EQ(GetTextColor(DC), CLR_INVALID);
  EXPECT_EQ(SetTextColor(DC, 0), CLR_INVALID);
  // An address that never was a canvas handle must be refused too.
  int Unknown = 0;
  EXPECT_EQ(GetTextColor(&Unknown), CLR_INVALID);
  EXPECT_EQ(DrawText(nullptr, "Korvex", -1, Any, 0), 0);
}
