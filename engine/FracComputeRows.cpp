/*
 * Turns rows of stored layer pixels into rows of 32-bit colours, either one for one through the
 * colour table or by shrinking 2 x 2 source pixels to one, and packs such rows to 3 bytes a pixel.
 * Both shrinking loops pass their four colours to AverageFourColors, so index rows and colour rows
 * average by the same rule.
 */
#include "engine/FracComputeRows.h"

#include <cstring>

#include "engine/FracLayerImage.h"

TAlphaColor AverageFourColors(TAlphaColor A, TAlphaColor B, TAlphaColor C, TAlphaColor D) {
  TColorSum Sum;
  InitColorSum(Sum, cbTransparent);
  AddColor(Sum, A, 255);
  AddColor(Sum, B, 255);
  AddColor(Sum, C, 255);
  AddColor(Sum, D, 255);
  return GetColorAverage(Sum);
}

void ConvertIndexRow(const uint16_t* Source, TAlphaColor* Dest, int32_t Count, const TAlphaColor* ColorTable) {
  for (int32_t I = 0; I < Count; ++I) Dest[I] = ColorTable[Source[I]];
}

void AverageIndexRows(const uint16_t* Row1, const uint16_t* Row2, TAlphaColor* Dest, int32_t Count,
                      const TAlphaColor* ColorTable) {
  for (int32_t I = 0; I < Count; ++I) {
    const int64_t J = int64_t(I) * 2;
    Dest[I] = AverageFourColors(ColorTable[Row1[J]], ColorTable[Row1[J + 1]], ColorTable[Row2[J]],
                                ColorTable[Row2[J + 1]]);
  }
}

void FillBackgroundRow(TAlphaColor* Dest, int32_t Count, const TAlphaColor* ColorTable) {
  const TAlphaColor Background = ColorTable[BackgroundColorIndex];
  for (int32_t I = 0; I < Count; ++I) Dest[I] = Background;
}

void PackPixels24(const TAlphaColor* Source, void* Dest, int32_t Count) {
  uint8_t* D = static_cast<uint8_t*>(Dest);
  // D moves by 3 while Source moves by 4, so pixel 2 lands in bytes 6 to 8.
  for (int32_t I = 0; I < Count; ++I, D += 3) std::memcpy(D, &Source[I], 3);
}

void AverageColorRows(const TAlphaColor* Row1, const TAlphaColor* Row2, TAlphaColor* Dest, int32_t Count) {
  for (int32_t I = 0; I < Count; ++I) {
    const int64_t J = int64_t(I) * 2;
    Dest[I] = AverageFourColors(Row1[J], Row1[J + 1], Row2[J], Row2[J + 1]);
  }
}
