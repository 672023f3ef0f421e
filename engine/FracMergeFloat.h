#pragma once
// The merge arithmetic on floating-point colour rows (render to disk): the same
// operations as the 8-bit rows of FracMerge, on four singles a pixel (red,
// green, blue, alpha; nominally 0..1). Opacity, weight and alpha arguments are
// still 0..255: a / 255 is computed in double and used in single precision.
// Counts of 0 or less do nothing. No gamma, no clamping unless a mode says so.
// Placing a layer under the row below (BlendUnder) is BlendWithMask with the
// layer row as its own mask: BlendWithMaskFloatColorRow(B, L, L, Count).

#include <cstdint>

#include "engine/FracMerge.h"
#include "general/GenColor.h"

// L.A = L.A * K.A.
void MultiplyAlphaFloatColorRow(TFloatColor* L, const TFloatColor* K, int32_t Count);
// L.c = L.c * K.A + P.c * (1 - K.A). K may be L itself.
void BlendWithMaskFloatColorRow(const TFloatColor* P, TFloatColor* L, const TFloatColor* K, int32_t Count);
// a = L.A + B.A - L.A * B.A (an opaque layer stays exactly opaque); w = L.A / a (0 when a is 0); L.c = L.c * w +
// B.c * (1 - w); L.A = a.
void BlendOverFloatColorRow(const TFloatColor* B, TFloatColor* L, int32_t Count);
void ApplyOpacityFloatColorRow(TFloatColor* L, int32_t Count, int32_t Opacity);
void CrossFadeFloatColorRow(const TFloatColor* B, TFloatColor* L, int32_t Count, int32_t Weight);
void AlphaToGrayFloatColorRow(TFloatColor* L, int32_t Count);
// White and grey 0.75 (not 192 / 255), alpha 0, in the cells of the 8-bit row.
void FillCheckerFloatColorRow(TFloatColor* L, int32_t X, int32_t Y, int32_t Count, bool Fast);
void MergeFloatColorRow(const TFloatColor* B, TFloatColor* L, int32_t Count, TMergeMode Mode);
void SetAlphaFloatColorRow(TFloatColor* L, int32_t Count, int32_t Alpha);
void FillFloatColorRow(TFloatColor* L, int32_t Count, int32_t R, int32_t G, int32_t B, int32_t A);
