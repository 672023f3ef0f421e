#pragma once
// Row conversions from layer pixels to screen or file pixels: index rows
// through a layer's colour table, 2 x 2 averages for images calculated at
// twice the shown size, and packing to 3 bytes a pixel. Each works on Count
// output pixels, left to right; Count 0 or less does nothing. Pure; called
// from display, export and preview threads at once.
//
// A colour table has an entry for every index value of an index image:
// 0 .. 51199 gradient positions, 51200 inside, 51201 outside, 51202 the
// background (engine/FracLayerImage.h).
//
// The opposite of PackPixels24, UnpackPixels24, lives with the bitmap that
// reads 24-bit resources (general/GenBitmap.h) and is included here.

#include <cstdint>

#include "general/GenBitmap.h"  // UnpackPixels24
#include "general/GenColor.h"

// Dest[i] = ColorTable[Source[i]].
void ConvertIndexRow(const uint16_t* Source, TAlphaColor* Dest, int32_t Count, const TAlphaColor* ColorTable);
// Dest[i] = the average of the table colours of pixels 2i and 2i + 1 of
// both rows (each row holds 2 x Count indices).
void AverageIndexRows(const uint16_t* Row1, const uint16_t* Row2, TAlphaColor* Dest, int32_t Count,
                      const TAlphaColor* ColorTable);
// Every pixel is the background colour, ColorTable[51202].
void FillBackgroundRow(TAlphaColor* Dest, int32_t Count, const TAlphaColor* ColorTable);
// 3 bytes a pixel: the low three bytes of each 32-bit pixel, in memory
// order. Source and Dest must not overlap.
void PackPixels24(const TAlphaColor* Source, void* Dest, int32_t Count);
// Dest[i] = the average of pixels 2i and 2i + 1 of both rows.
void AverageColorRows(const TAlphaColor* Row1, const TAlphaColor* Row2, TAlphaColor* Dest, int32_t Count);

// The 2 x 2 average both averaging routines use: linear light, each colour
// with weight 255, transparent colours counted by their alpha
// (cbTransparent), so a fully transparent colour adds nothing to the
// colour channels.
TAlphaColor AverageFourColors(TAlphaColor A, TAlphaColor B, TAlphaColor C, TAlphaColor D);
