#pragma once
// Merge modes: how a layer's colour is combined with the colour below it, and
// what lies under the lowest merged layer.

#include <cstdint>

#include "general/GenColor.h"
#include "platform/rtl/Types.h"

// The order is stored in parameter text (by value name) and in fractal files
// (by ordinal): never reorder.
enum TMergeMode : uint8_t {
  mmPassThrough,  // layer groups only: their layers merge onto what lies below the group
  mmNormal,
  mmMultiply,
  mmScreen,
  mmOverlay,
  mmSoftLight,
  mmHardLight,
  mmDarken,
  mmLighten,
  mmDifference,
  mmHue,
  mmSaturation,
  mmColor,
  mmLuminance,
  mmAddition,
  mmSubtraction,
  mmHSLAddition,
  mmRed,
  mmGreen,
  mmBlue
};
constexpr int32_t MergeModeCount = mmBlue + 1;

enum TMergeBackgroundMode : uint8_t { mbTransparent, mbWhite, mbBlocks, mbPassThrough };
constexpr int32_t MergeBackgroundModeCount = mbPassThrough + 1;

enum TMergeOption : uint8_t { moUseMaskOnly, moFast, moEditable };
constexpr int32_t MergeOptionCount = moEditable + 1;
using TMergeOptions = TSet<TMergeOption, MergeOptionCount>;

// --- 8-bit colour rows ---------------------------------------------------------
//
// A row is Count pixels of four bytes, red, green, blue, alpha (a TAlphaColor
// with red in the low byte). L is the layer row, always the one written; B the
// row below; K a mask row of which only the alpha is read; P a saved copy of
// the layer row. Counts of 0 or less do nothing. Opacity, weight and alpha
// arguments are 0..255. No gamma: the stored values are merged as they are.
// Every product of two bytes divided by 255 is a look-up in MultiplyTable, so
// no result leaves 0..255.

// M(i, j) = i * j / 255 rounded to nearest; MultiplyTable[i][j].
extern uint8_t MultiplyTable[256][256];
// W(j, k): the weight of an upper pixel of alpha k over a lower pixel of alpha
// j, 255 k / (j + k - j k / 255) rounded; W(j, 0) = 0. AlphaBlendTable[j][k].
extern uint8_t AlphaBlendTable[256][256];
extern uint8_t Mod60Table[512];
extern uint8_t Div60Table[16384];

// Fills the four tables (done once at start-up; repeating it changes nothing).
void InitMergeTables();

// L.A = M(L.A, K.A).
void MultiplyAlphaColorRow(TAlphaColor* L, const TAlphaColor* K, int32_t Count);
// L.c = M(L.c, L.A) + M(B.c, 255 - L.A).
void BlendUnderColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count);
// L.c = M(L.c, K.A) + M(P.c, 255 - K.A).
void BlendWithMaskColorRow(const TAlphaColor* P, TAlphaColor* L, const TAlphaColor* K, int32_t Count);
// The layer composited over the row below, both with their alpha: the union
// alpha B.A + L.A - M(L.A, B.A), the colour weighted by W(B.A, L.A).
void BlendOverColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count);
// L.A = M(L.A, Opacity).
void ApplyOpacityColorRow(TAlphaColor* L, int32_t Count, int32_t Opacity);
// L.c = M(B.c, 255 - Weight) + M(L.c, Weight).
void CrossFadeColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count, int32_t Weight);
// The alpha as a grey level, opaque.
void AlphaToGrayColorRow(TAlphaColor* L, int32_t Count);
// The mbBlocks background for Count pixels from column X of row Y: 8 x 8 cells
// of display pixels, white where ((X + i + (Y and 8)) and 8) is 0, else grey
// 192; alpha 0. Fast rows stand for 2 x 2 display pixels each (4 x 4 cells).
void FillCheckerColorRow(TAlphaColor* L, int32_t X, int32_t Y, int32_t Count, bool Fast);
// Replaces the colour channels of L by the merge of L and B; both alphas stay.
void MergeColorRow(const TAlphaColor* B, TAlphaColor* L, int32_t Count, TMergeMode Mode);
void SetAlphaColorRow(TAlphaColor* L, int32_t Count, int32_t Alpha);
void FillColorRow(TAlphaColor* L, int32_t Count, TAlphaColor Color);

// The 8-bit HSL of the merge modes: hue in degrees 0..359, saturation and
// lightness 0..255, every division truncating.
struct TMergeHSL {
  int32_t Hue;
  int32_t Saturation;
  int32_t Lightness;
};
TMergeHSL MergeRGBToHSL(int32_t R, int32_t G, int32_t B);
// The colour (alpha 0) of a hue 0..359 and saturation and lightness 0..255.
TAlphaColor MergeHSLToRGB(const TMergeHSL& HSL);
